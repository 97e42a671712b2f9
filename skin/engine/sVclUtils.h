#pragma once
// sVclUtils: the skin engine's window-level helpers and form animations: a form fading (or zooming) in on
// a layered cover window when it is shown, out when it is hidden (on the shared hide timer), and the
// cross-fade of a skin change; plus small helpers for control trees, text flags and window rects.

#include <windows.h>

#include <functional>
#include <memory>

#include "framework/Forms.h"
#include "framework/Graphics.h"
#include "skin/engine/acThdTimer.h"
#include "skin/engine/sSkinProps.h"

// Animations step every 12 ms; the number of steps is the time divided by it.
constexpr int AnimStepMs = 12;

// The pause after every step of the blocking animations (Sleep by default). Tests put their own clock
// here; the hide animation's steps come from the shared hide timer instead.
extern std::function<void(DWORD Ms)> AnimationPause;
// How one frame reaches a layered cover window (UpdateLayeredWindow with per-pixel alpha and the
// constant alpha by default).
extern std::function<void(HWND Wnd, TBitmap* Frame, uint8_t Alpha)> AnimationPush;

// The stepping shared by every animation: alpha and, for atAero, the zoom rectangle of each frame.
class TacAnimStepper {
public:
    // Show: the alpha rises from 0 to Target by Target / StepCount per step (Target / (StepCount + 1) for
    // dialogs); atAero grows from the central three-quarter rectangle.
    void InitShow(int Time, uint8_t Target, TacAnimType Mode, int Width, int Height, bool Dialog = false);
    // Hide: the alpha falls from Start to 0; atAero shrinks by an eighth of the size on every side.
    void InitHide(int Time, uint8_t Start, TacAnimType Mode, int Width, int Height);
    // The next frame's alpha and, with Src and Dst, its picture in Dst.
    void Next(TBitmap* Src, TBitmap* Dst);
    void Advance();
    uint8_t Alpha() const;
    int StepCount = 0;
    double Trans = 0, p = 0;
    double dx = 0, dy = 0, l = 0, t = 0, r = 0, b = 0;
    TacAnimType AnimType = atFading;

private:
    bool FHide = false;
    bool FCleared = false;
    double FTarget = 0;
};

// A layered, never-activated tool window of its own class that animations show their frames in.
class TacCoverWindow {
public:
    TacCoverWindow(const TRect& ScreenRect, bool TopMost, HWND InsertAfter);
    // Takes over a layered form prepared elsewhere (a border window, a cover form); freed with the cover.
    explicit TacCoverWindow(TForm* Adopted);
    ~TacCoverWindow();
    TacCoverWindow(const TacCoverWindow&) = delete;
    TacCoverWindow& operator=(const TacCoverWindow&) = delete;
    HWND Handle() const { return FHandle; }
    void Show();

private:
    HWND FHandle = nullptr;
    std::unique_ptr<TForm> FAdopted;
};

// The one hide animation running at a time: its cover, snapshot and frame buffer belong to it.
class TacHideTimer : public TacThreadedTimer {
public:
    explicit TacHideTimer(TComponent* AOwner);
    ~TacHideTimer() override;
    void Anim_Init();
    void Anim_DoNext();
    void Anim_GoToNext();
    // One tick: the next frame, or the end (timer stopped, everything freed) after the last.
    void OnTimerProc(TObject* Sender);
    // Frees what an earlier hide still holds.
    void FreeObjects();
    bool Running() const { return Form != nullptr; }

    std::unique_ptr<TacCoverWindow> Form;
    std::unique_ptr<TBitmap> SrcBmp;
    std::unique_ptr<TBitmap> DstBmp;
    TacAnimStepper Steps;
    int StartBlendValue = 255;
    int i = 0;
    int StepCount = 0;
    TacAnimType AnimType = atFading;
};

// Created on first use, owned by the Application.
extern TacHideTimer* SharedHideTimer;

// Shows Form with Snapshot (its new look, 32-bit, the form's window size) stepping in on a cover window;
// blocks until done. The form ends visible, redrawn and, with AlphaBlend, at BlendValue. A form freed or
// hidden meanwhile ends the animation at once (a hidden one stays hidden).
void AnimShowForm(TCustomForm* Form, TBitmap* Snapshot, int Time, uint8_t BlendValue, TacAnimType Mode);
// Starts the hide animation of a form about to be hidden; Snapshot is its current look. Returns at once.
void AnimHideForm(TCustomForm* Form, const TBitmap* Snapshot, int Time, TacAnimType Mode);
// Hands Cover and Snapshot over to the shared hide timer; with no steps both are freed at once.
void StartHideAnimation(std::unique_ptr<TacCoverWindow> Cover, std::unique_ptr<TBitmap> Snapshot, int Time,
                        TacAnimType Mode, uint8_t BlendValue);
// The cross-fade of a skin change: NewLook steps in over the form's old image, then the form redraws.
void AnimChangeSkin(TCustomForm* Form, TBitmap* NewLook, int Time, uint8_t BlendValue, TacAnimType Mode);

// Where there are no layered windows, the skin change is shown on a plain window over the form, painted
// through its window DC: it erases and frames nothing itself.
class TOutputWindow : public TCustomControl {
public:
    explicit TOutputWindow(TComponent* AOwner);

protected:
    void CreateParams(TCreateParams& Params) override;
    void WndProc(TMessage& Message) override;
};
// The one output window and the screen image under the form it covers; nullptr while none is shown.
extern TOutputWindow* SharedOutputWindow;
extern std::unique_ptr<TBitmap> SharedSnapshot;
// Takes the screen image under Form into SharedSnapshot and shows SharedOutputWindow in the form's place.
void ShowOutputWindow(TCustomForm* Form);
// Moves Control in its parent's child order to just after Sibling; nothing when Sibling is not a child of
// that parent.
void PlaceAfterSibling(TControl* Control, TControl* Sibling);

// The look of a form as its skin provider paints it, animated in or out with the manager's settings.
class TsSkinProvider;
void AnimShowForm(TsSkinProvider* Provider, int Time, uint8_t BlendValue, TacAnimType Mode);
// With an extended-border window, that window itself fades out (handed back to its own owner and window
// procedure first, so it outlives the form); otherwise a prepared cover form, or a new cover.
void AnimHideForm(TsSkinProvider* Provider);
// The skin change of a form with a provider: its frame repainted in the new skin, its new look stepping in
// over the old image, then the form redrawn (redrawing switched back on).
void AnimChangeSkin(TCustomForm* Form, int Time, uint8_t BlendValue, TacAnimType Mode);
// The look of a skinned system dialog: its frame cache with its child windows painted in, stepping in on a
// cover window over the dialog's place (blocks until done, stops when the dialog goes meanwhile), or
// fading out on the shared hide timer with the manager's DialogHide settings.
class TacDialogWnd;
void AnimShowDialog(TacDialogWnd* Dialog, int Time, uint8_t BlendValue, TacAnimType Mode);
void AnimHideDialog(TacDialogWnd* Dialog);
// The dialog's client area put into Bitmap (a picture of the dialog's whole window) at the client offset:
// FromScreen copies what the window shows and makes it opaque; otherwise its child windows paint into it.
void PaintDialogToBitmap(TacDialogWnd* Dialog, TBitmap* Bitmap, bool FromScreen);
// Control (with its windowed children) painted into Bitmap at (X, Y); a hidden control with a parent shows
// what lies behind it there.
void PaintControlToBitmap(TBitmap* Bitmap, TControl* Control, int X, int Y, TsSkinProvider* Provider);
// Where Child stands in a picture of its parent whose client area starts at (X, Y): at its place as the
// parent is seen, which in a parent laid out right to left is its own place mirrored.
TPoint ChildInPicture(TWinControl* Parent, TControl* Child, int X, int Y);

// Small helpers.
void GetMouseCursorPos(TPoint& Point);
TCustomForm* OwnerFormOf(TComponent* Component);
// Alignment 0 left, 1 right, 2 centre, as the control is seen (left and right swap in a mirrored window);
// each with DT_EXPANDTABS and DT_VCENTER.
UINT AlignedTextFlags(TControl* Control, int Alignment);
// The client area in the window's picture, as the window is seen (a mirrored window's own client origin
// lies at its right edge, the picture's at its left).
void ClientRectInWindow(HWND Wnd, TRect& Rect);
int SumAlignedChildSizes(TWinControl* Parent, TAlign Align, bool IncludeGraphic);
