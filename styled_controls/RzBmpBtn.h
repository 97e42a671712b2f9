#pragma once
// The push button every window is built from: it paints itself entirely from a set of state bitmaps (up,
// down, hot, disabled, their focused variants and a stay-down picture) fitted to the button in one of six
// ways, with its caption drawn over the picture. It works as a plain push button or, with a GroupIndex, as
// one toggle of a group of which at most one is down.

#include <array>
#include <functional>
#include <memory>

#include "framework/Controls.h"
#include "framework/Graphics.h"

enum TBtnSize {
    bszNeither,
    bszSmartScale,
    bszButtonToBitmap,
    bszStretchToButton,
    bszTileToButton,
    bszCheckBox
};
enum TButtonBorder { bbNone, bbSingle, bbButton };
// Scoped: the tree's header names its own glyph layouts the same way.
enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonStyle { bsAutoDetect, bsWin31, bsNew };
// bsDown is pressed while the mouse or space bar holds it; bsExclusive is down inside a group.
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

// Sent among the bitmap buttons of one parent when one of a group goes down (WParam the group, LParam the
// button).
constexpr UINT GroupPressMessage = 0x2420;

using TOnDrawText =
    TFrameworkEvent<void(TObject* Sender, TCanvas* ACanvas, TRect& APaintRect, TRect& ATextRect)>;
using TOnAfterDraw = TOnDrawText;

// The bitmaps a button keeps, by what it uses them for.
enum class TButtonBitmapSlot {
    Up,
    UpAndFocused,
    Disabled,
    Down,
    DownAndFocused,
    StayDown,
    Hot,
    HotAndFocused,
    GlyphUp,
    GlyphDisabled,
    GlyphDown,
    GlyphHot,
    BevelUp
};
constexpr size_t ButtonBitmapSlotCount = size_t(TButtonBitmapSlot::BevelUp) + 1;

// A button's state bitmaps, its key colour, and five pictures the button never draws (its owners do). A
// bitmap counts as present when it holds an image. Every change fires OnChange once per bitmap touched.
//
// The bitmaps are read-only pictures that many buttons may show at once: a window shows the same button
// picture over the same colour in dozens of places, and a copy per button and state cost megabytes. A change
// replaces a slot's bitmap and never writes into the one it held, so no button ever sees another's change;
// nobody writes into a bitmap the getters hand out. An empty slot gives an empty bitmap.
class TRzButtonBitmaps : public TPersistent {
public:
    TRzButtonBitmaps();
    ~TRzButtonBitmaps() override;
    TRzButtonBitmaps(const TRzButtonBitmaps&) = delete;
    TRzButtonBitmaps& operator=(const TRzButtonBitmaps&) = delete;

    TBitmap* Bitmap(TButtonBitmapSlot Slot) const;
    // The slot's bitmap as shared with whoever else shows it (null while the slot is empty).
    const std::shared_ptr<TBitmap>& Shared(TButtonBitmapSlot Slot) const;
    // The slot shows a copy of Value of its own (nullptr empties it); the caller keeps its object.
    void SetBitmap(TButtonBitmapSlot Slot, TGraphic* Value);
    // The slot shows Picture itself, shared with its other holders (null or an empty bitmap empties it).
    void Share(TButtonBitmapSlot Slot, std::shared_ptr<TBitmap> Picture);
    // The slot shows what Make returns, made when the slot is first asked for: most states of most buttons
    // (hot, pressed, focused, disabled) are never shown in a session, and a picture nobody asks for costs
    // nothing. Writing the slot before then drops the promise.
    void Promise(TButtonBitmapSlot Slot, std::function<std::shared_ptr<TBitmap>()> Make);

    TBitmap* Up() const { return Bitmap(TButtonBitmapSlot::Up); }
    TBitmap* UpAndFocused() const { return Bitmap(TButtonBitmapSlot::UpAndFocused); }
    TBitmap* Disabled() const { return Bitmap(TButtonBitmapSlot::Disabled); }
    TBitmap* Down() const { return Bitmap(TButtonBitmapSlot::Down); }
    TBitmap* DownAndFocused() const { return Bitmap(TButtonBitmapSlot::DownAndFocused); }
    TBitmap* StayDown() const { return Bitmap(TButtonBitmapSlot::StayDown); }
    TBitmap* Hot() const { return Bitmap(TButtonBitmapSlot::Hot); }
    TBitmap* HotAndFocused() const { return Bitmap(TButtonBitmapSlot::HotAndFocused); }
    TBitmap* GlyphUP() const { return Bitmap(TButtonBitmapSlot::GlyphUp); }
    TBitmap* GlyphDisabled() const { return Bitmap(TButtonBitmapSlot::GlyphDisabled); }
    TBitmap* GlyphDown() const { return Bitmap(TButtonBitmapSlot::GlyphDown); }
    TBitmap* GlyphHot() const { return Bitmap(TButtonBitmapSlot::GlyphHot); }
    TBitmap* BevelUp() const { return Bitmap(TButtonBitmapSlot::BevelUp); }

    // Each writer copies the picture (nullptr empties the bitmap); the caller keeps its object.
    virtual void SetUp(TGraphic* Value) { SetBitmap(TButtonBitmapSlot::Up, Value); }
    virtual void SetUpAndFocused(TGraphic* Value) { SetBitmap(TButtonBitmapSlot::UpAndFocused, Value); }
    virtual void SetDisabled(TGraphic* Value) { SetBitmap(TButtonBitmapSlot::Disabled, Value); }
    virtual void SetDown(TGraphic* Value) { SetBitmap(TButtonBitmapSlot::Down, Value); }
    virtual void SetDownAndFocused(TGraphic* Value) { SetBitmap(TButtonBitmapSlot::DownAndFocused, Value); }
    virtual void SetStayDown(TGraphic* Value) { SetBitmap(TButtonBitmapSlot::StayDown, Value); }
    virtual void SetHot(TGraphic* Value) { SetBitmap(TButtonBitmapSlot::Hot, Value); }
    virtual void SetHotAndFocused(TGraphic* Value) { SetBitmap(TButtonBitmapSlot::HotAndFocused, Value); }
    TColor TransparentColor() const { return FTransparentColor; }
    virtual void SetTransparentColor(TColor Value);
    virtual void SetGlyphUP(TGraphic* Value) { SetBitmap(TButtonBitmapSlot::GlyphUp, Value); }
    virtual void SetBevelUp(TGraphic* Value) { SetBitmap(TButtonBitmapSlot::BevelUp, Value); }
    void SetGlyphDisabled(TGraphic* Value) { SetBitmap(TButtonBitmapSlot::GlyphDisabled, Value); }
    void SetGlyphDown(TGraphic* Value) { SetBitmap(TButtonBitmapSlot::GlyphDown, Value); }
    void SetGlyphHot(TGraphic* Value) { SetBitmap(TButtonBitmapSlot::GlyphHot, Value); }

    TNotifyEvent OnChange;

protected:
    void Changed();

private:
    // Kept by the const readers too: a promised picture is made on its first reading.
    mutable std::array<std::shared_ptr<TBitmap>, ButtonBitmapSlotCount> FSlots;
    mutable std::array<std::function<std::shared_ptr<TBitmap>()>, ButtonBitmapSlotCount> FPromised;
    TColor FTransparentColor = clOlive;
};

// Whether a bitmap holds an image.
inline bool BitmapPresent(const TBitmap* Bitmap)
{
    return Bitmap && !Bitmap->Empty();
}

class TRzBmpButton : public TCustomControl {
public:
    explicit TRzBmpButton(TComponent* AOwner);
    ~TRzBmpButton() override;

    // Sets the parent form's ModalResult to the button's (also 0), then fires OnClick.
    void Click() override;
    void AdjustBounds(bool AAlways);
    // The width a caption needs: text width plus the two margins (10 each when negative).
    int CalcAutoSizeWidth(const String& ATxt);
    TRect CalcAutoWidthRect(const String& ATxt);
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;

    TRzButtonBitmaps* Bitmaps() const { return FBitmaps.get(); }
    TButtonState State() const { return FState; }
    bool IsFocused() const { return FIsFocused; }
    bool MouseOverButton() const { return FMouseOverButton; }
    bool Dragging() const { return FDragging; }

    int UnFocusMargin() const { return FUnFocusMargin; }
    void SetUnFocusMargin(int Value) { FUnFocusMargin = Value; }
    int SmartBorderWidth() const { return FSmartBorderWidth; }
    void SetSmartBorderWidth(int Value) { FSmartBorderWidth = Value; }
    bool AutoSize() const { return FAutoSize; }
    virtual void SetAutoSize(bool Value);
    TColor GraveTextColor() const { return FGraveTextColor; }
    void SetGraveTextColor(TColor Value) { FGraveTextColor = Value; }
    bool GraveText() const { return FGraveText; }
    void SetGraveText(bool Value) { FGraveText = Value; }
    bool GraveOffsetDown() const { return FGraveOffsetDown; }
    void SetGraveOffsetDown(bool Value) { FGraveOffsetDown = Value; }
    int Margin2() const { return FMargin2; }
    virtual void SetMargin2(int Value);
    int MarginV() const { return FMarginV; }
    virtual void SetMarginV(int Value);
    bool AllowAllUp() const { return FAllowAllUp; }
    virtual void SetAllowAllUp(bool Value);
    TButtonBorder ButtonBorder() const { return FButtonBorder; }
    virtual void SetButtonBorder(TButtonBorder Value);
    TBtnSize ButtonSize() const { return FButtonSize; }
    virtual void SetButtonSize(TBtnSize Value);
    TButtonStyle ButtonStyle() const { return FButtonStyle; }
    virtual void SetButtonStyle(TButtonStyle Value);
    bool Down() const { return FDown; }
    virtual void SetDown(bool Value);
    int CaptionDownOffset() const { return FCaptionDownOffset; }
    virtual void SetCaptionDownOffset(int Value);
    int GroupIndex() const { return FGroupIndex; }
    virtual void SetGroupIndex(int Value);
    TButtonLayout Layout() const { return FLayout; }
    virtual void SetLayout(TButtonLayout Value);
    int Margin() const { return FMargin; }
    virtual void SetMargin(int Value);
    bool ShowDownPattern() const { return FShowDownPattern; }
    virtual void SetShowDownPattern(bool Value);
    bool ShowFocus() const { return FShowFocus; }
    virtual void SetShowFocus(bool Value);
    int Spacing() const { return FSpacing; }
    virtual void SetSpacing(int Value);
    bool WordWrap() const { return FWordWrap; }
    virtual void SetWordWrap(bool Value);
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult Value) { FModalResult = Value; }

    TOnDrawText OnDrawText;
    TOnAfterDraw OnAfterDraw;

    // The down pattern all buttons share, or nullptr before the first stay-down paint and after the last
    // button went.
    static TBitmap* DownPattern();

protected:
    void Loaded() override;
    void Paint() override;
    void Dispatch(TMessage& Message) override;
    void KeyDown(WORD& Key, TShiftState Shift) override;
    void KeyUp(WORD& Key, TShiftState Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

    // Lays the caption (and, in bszNeither and bszCheckBox, the image) out in Client; Client becomes the
    // image's rectangle when an image takes part. Returns the caption's rectangle.
    TRect LayoutContent(TRect& Client, TBitmap* Image);
    void NotifyGroup();

private:
    void BitmapsChanged(TObject* Sender);
    void ApplySizeRule();
    void FinishPress(bool Counts);
    void GroupPressed(TMessage& Message);
    TBitmap* ChooseImage(std::unique_ptr<TBitmap>& Synthesised);
    bool NewStyle() const;
    bool Inside(int X, int Y) const;

    int FUnFocusMargin = 0;
    int FSmartBorderWidth = -1;
    bool FAutoSize = false;
    TColor FGraveTextColor = clGray;
    bool FGraveText = false;
    bool FGraveOffsetDown = false;
    int FMargin2 = -1;
    int FMarginV = -1;
    int FGroupIndex = 0;
    std::unique_ptr<TRzButtonBitmaps> FBitmaps;
    bool FDown = false;
    int FCaptionDownOffset = 1;
    bool FDragging = false;
    bool FSpacePressed = false; // the press was made with the space bar
    bool FAllowAllUp = false;
    TButtonLayout FLayout = TButtonLayout::blGlyphLeft;
    int FSpacing = 4;
    int FMargin = -1;
    TButtonStyle FButtonStyle = bsAutoDetect;
    TButtonBorder FButtonBorder = bbNone;
    TBtnSize FButtonSize = bszButtonToBitmap;
    bool FShowFocus = true;
    bool FShowDownPattern = true;
    bool FWordWrap = false;
    bool FIsFocused = false;
    TModalResult FModalResult = mrNone;
    TButtonState FState = bsUp;
    bool FMouseOverButton = false;
    bool FSizing = false;
};
