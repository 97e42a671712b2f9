#pragma once
// The dialog host's one-line text field: a windowed frame that paints a bevel bitmap (another one while the
// text inside has the focus) around a borderless framed edit. DrawBevelBitmap fits such a bevel to any
// size; TFwBevelFrame holds the bevels, margin and painting shared with the address edit (FwBmpEditIP.h).

#include <memory>

#include "framework/Controls.h"
#include "service_link/FirewallWindows.h"

class TRzEdit;

// Draws Bitmap into Rect on Canvas: unchanged when the sizes match, otherwise with its corners (10 x 6 when
// both are large enough) kept and only the edges and the middle stretched.
void DrawBevelBitmap(TCanvas* Canvas, TBitmap* Bitmap, const TRect& Rect);

// What both framed edits share: the bevel picture and its focused variant, the margin the unfocused bevel
// keeps from the edges, and the painting of the frame. The edit inside decides when the frame is active.
class TFwBevelFrame : public TCustomControl, public TFwBmpEditLink {
public:
    int UnFocusMargin() const { return FUnFocusMargin; }
    void SetUnFocusMargin(int Value);
    TBitmap* BmpBevel() const { return FBmpBevel.get(); }
    void SetBmpBevel(TGraphic* Value);
    TBitmap* BmpBevelFocused() const { return FBmpBevelFocused.get(); }
    void SetBmpBevelFocused(TGraphic* Value);
    void AssignBevel(bool Focused, TGraphic* Picture) override;

    // The typing goes into the edit (or one of the edits) inside.
    virtual bool IsActive() const = 0;
    bool FirstPaint = true;

protected:
    explicit TFwBevelFrame(TComponent* AOwner);
    void Paint() override;
    void Resize() override;
    virtual void PaintBevel();
    // Places the edit(s) inside; called whenever the frame's size or font changes.
    virtual void AdjustInnerBounds() {}
    void DoExit() override;

private:
    std::unique_ptr<TBitmap> FBmpBevel;
    std::unique_ptr<TBitmap> FBmpBevelFocused;
    int FUnFocusMargin = 0;
};

class TFwBmpEdit : public TFwBevelFrame {
public:
    explicit TFwBmpEdit(TComponent* AOwner);
    ~TFwBmpEdit() override;

    TRzEdit* Edit() const { return FEdit; }
    // Only the digits 0 to 9 (and the editing keys: Backspace) reach the text.
    bool OnlyDigits() const { return FOnlyDigits; }
    void SetOnlyDigits(bool Value) { FOnlyDigits = Value; }
    // With OnlyDigits, the largest number the text may become (a port: 65535); 0 sets no limit.
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int Value) { FMaxValue = Value; }

    // The inner edit is the active control of the form (or, without a form, has the focus).
    bool IsActive() const override;

protected:
    void CreateWnd() override;
    void AdjustInnerBounds() override;
    void DoEnter() override;
    void Dispatch(TMessage& Message) override;

private:
    void EditKeyPress(TObject* Sender, wchar_t& Key);
    void EditWndProc(TMessage& Message);

    TRzEdit* FEdit = nullptr;
    bool FOnlyDigits = false;
    int FMaxValue = 0;
    TWndMethod FOldWindowProcEdit;
};

// Shared by both framed edits: whether Control (or, for a form-less control, the window with the focus) is
// where the typing goes.
bool IsInnerActive(const TControl* Owner, const TWinControl* Inner);
