#pragma once
// The minimize animation of a skinned form: a picture of the form shrinks and fades towards the taskbar in
// a layered cover window that the animation owns and frees with itself, or in the form's extended-border
// window when it has one.

#include "framework/ExtCtrls.h"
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
    // The window showing the picture: the border window of the provider's border form while OnBorder (looked
    // up at every use, since the border form may free or renew it), else the animation's own cover.
    TForm* AnimForm() const;
    bool OnBorder = false;
    std::unique_ptr<TForm> Cover;
    unsigned TBPosition = 0; // where the taskbar lies: 1 left, 2 top, 4 right, 8 bottom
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

// The fade of one caption button between its looks: the button's new picture is shown in a layered window
// over the frame, its opacity rising (or falling) a step at every tick of a 12 ms timer. The frame itself
// keeps the normal look underneath while the fade runs. Tests call OnAnimTimer to step it.
class TacSBAnimation : public TTimer {
public:
    TacSBAnimation(TsSkinProvider* Owner, TsCaptionButton* Button, int Steps);
    // The fade of a skinned dialog's title button: SP is nullptr, the picture lies over the window that
    // shows the dialog's title (its border window while it has one).
    TacSBAnimation(TacDialogWnd* Owner, TsCaptionButton* Button, int Steps);
    ~TacSBAnimation() override;
    int Step() const { return MaxIterations > 0 ? 255 / MaxIterations : 0; }
    void StartAnimation(int State, bool FadeIn);
    void OnAnimTimer();
    void UpdateForm(int Blend);
    // The glow margin of a hot minimize, maximize or close button when the skin has a glow for it.
    int Offset();
    TRect GetFormBounds(); // on the screen
    void MakeImg();
    void MakeForm();
    void FreePicture();
    // Keeps the title bar under the button as the frame painting leaves it, before the button is drawn.
    void SaveBackground(TBitmap* Cache, const TRect& R);
    std::unique_ptr<TBitmap> Background;

    TsSkinProvider* SP;
    HWND FormHandle = nullptr;
    TsCaptionButton* PBtnData;
    int CurrentLevel = 0;
    int CurrentState = 0; // 0 normal, 1 hot, 2 pressed; -1 after a finished fade-out
    bool Up = true;
    int MaxIterations = 10; // -1 once a fade-in has finished
    std::unique_ptr<TForm> AForm;
    std::unique_ptr<TBitmap> ABmp;
    int LastBlend = -1; // the constant alpha last shown
    TacDialogWnd* Dlg = nullptr;

private:
    void CheckMouseLeave();
    int GlowMask(); // the skin's glow picture for the button, -1 when it has none
    // What differs between a form's and a dialog's fade: the skin, the window and its border window.
    TsSkinManager* Manager() const;
    HWND OwnerWindow() const;
    TacBorderForm* Border() const;
    // HTMINBUTTON, HTMAXBUTTON or HTCLOSE when B is one of the owner's system buttons, else 0.
    int SystemButton(const TsCaptionButton& B) const;
};

// Fades a caption button to State in Steps ticks (hot 10 in, pressed 1 in, normal 10 out).
void AnimateCaptionButton(TsCaptionButton* Button, int State, int Steps, TsSkinProvider* P, bool FadeIn);

// The same for a skinned dialog's title button; a button going back to normal that never faded needs none.
void AnimateDialogButton(TsCaptionButton* Button, int State, int Steps, TacDialogWnd* D, bool FadeIn);

// Frees the fades of the caption buttons and of every title button (moving, hiding, closing, destroying).
void StopButtonAnimations(TsSkinProvider* P);
