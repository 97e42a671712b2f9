#pragma once
// The minimize animation of a skinned form: a picture of the form shrinks and fades towards the taskbar in
// a layered cover window that the animation owns and frees with itself.

#include "skin/engine/acThdTimer.h"
#include "skin/window_skinning/sSkinProvider.h"

class TacMinTimer : public TacThreadedTimer {
public:
    explicit TacMinTimer(TsSkinProvider* Owner);
    ~TacMinTimer() override;
    void InitData();
    void UpdateDstRect();
    TRect GetRectTo();
    void TimeHandler() override;

    TRect RectFrom, RectTo;
    double CurLeft = 0, CurTop = 0, CurRight = 0, CurBottom = 0, DeltaX = 0, DeltaY = 0, DeltaW = 0,
           DeltaH = 0;
    int XFrom = 0, XTo = 0, YFrom = 0, YTo = 0;
    uint8_t AlphaOrigin = 255, AlphaFrom = 255, AlphaTo = 0, CurrentAlpha = 255;
    double BlendStep = 0;
    TForm* AnimForm = nullptr; // the cover window showing the picture, owned
    unsigned TBPosition = 0;   // where the taskbar lies: 1 left, 2 top, 4 right, 8 bottom
    TsSkinProvider* sp;
    HWND FormHandle = nullptr;
    std::unique_ptr<TBitmap> SavedImage; // the picture of the form
    std::unique_ptr<TBitmap> AlphaBmp;   // the frame being shown
    bool Minimized = false;
    int StepCount = 1;

private:
    void DrawFrame();
    bool FirstInit = true;
};

// The point a minimizing form shrinks to, from the taskbar's window rectangle alone (no other process is
// looked into): the middle of the taskbar's inner edge on the line of the form's centre From. Position
// gets the taskbar's side (1 left, 2 top, 4 right, 8 bottom).
TPoint MinimizeTarget(const RECT& Taskbar, TPoint From, unsigned& Position);

// A restore while the form still shrinks: the animation stops and the form is shown opaque again.
void StopMinimizeAnimation(TsSkinProvider* P);

// Blend while moving: while the form is dragged by its caption it fades to the manager's BlendValue and is
// opaque again when the drag ends. The fading steps come from a window timer, which the system's move loop
// keeps delivering. Returns when the drag has ended; false when the effect is off.
bool StartBlendOnMoving(TsSkinProvider* P);
