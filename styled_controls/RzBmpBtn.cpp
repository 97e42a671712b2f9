// The state-bitmap push button: its shared state pictures, the size rules, mouse, key and group handling,
// and painting the chosen picture with the caption over it.

#include "styled_controls/RzBmpBtn.h"

#include <algorithm>
#include <cwctype>

#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "styled_controls/RzCommon.h"
#include "styled_controls/RzGrafx.h"

namespace {

// Stores a new value; false when it is the one already held.
template <class T> bool Change(T& Field, T Value)
{
    // The setters repaint only when this returns true, so storing an equal value costs no
    // painting.
    if (Field == Value)
        return false;
    Field = Value;
    return true;
}

// The checked pattern of stay-down buttons, shared by all buttons while any exists.
std::unique_ptr<TBitmap> SharedDownPattern;
// Counts the living buttons: the constructor raises it, and the destructor that brings it back to
// 0 frees the pattern.
int ButtonCount = 0;

// Runs at the first painting that needs the pattern; later calls find it and return.
void CreateDownPattern()
{
    if (SharedDownPattern)
        return;
    auto bmp = std::make_unique<TBitmap>(8, 8, pf32bit);
    bmp->Canvas()->Brush()->SetColor(clBtnFace);
    bmp->Canvas()->FillRect(TRect(0, 0, 8, 8));
    // Starting at y % 2 shifts every other row by one: row 0 gets white at 0, 2, 4, 6 and row 1 at
    // 1, 3, 5, 7.
    for (int y = 0; y < 8; ++y)
        for (int x = y % 2; x < 8; x += 2)
            bmp->Canvas()->SetPixels(x, y, clWhite);
    SharedDownPattern = std::move(bmp);
}

// Whether Key is the caption's accelerator: the character after a single "&".
bool IsAccel(wchar_t Key, const String& Caption)
{
    // Stops one short of the end, so a trailing "&" marks nothing. The first single "&" decides:
    // in "A&&B&C" the pair is skipped and only C matches, in either case.
    for (size_t i = 0; i + 1 < Caption.size(); ++i) {
        if (Caption[i] != L'&')
            continue;
        if (Caption[i + 1] == L'&') {
            ++i;
            continue;
        }
        return std::towupper(Caption[i + 1]) == std::towupper(Key);
    }
    return false;
}

// Works only on 32-bit bitmaps, as it indexes the row in whole 32-bit words, and it checks no
// bounds.
uint32_t& Pixel(TBitmap& Bmp, int X, int Y)
{
    return static_cast<uint32_t*>(Bmp.ScanLine(Y))[X];
}

// A COLORREF keeps red in its lowest byte, a 32-bit bitmap pixel keeps blue there. RGB(0x11, 0x22,
// 0x33) is the COLORREF 0x332211 and becomes the pixel 0x112233.
uint32_t PixelOf(TColor Color)
{
    COLORREF c = ColorToColorRef(Color);
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// The disabled look made from the up picture: its black pixels in the button shadow colour with a white
// copy one pixel to the lower right, on the button face.
std::unique_ptr<TBitmap> SynthesiseDisabled(TBitmap* Up)
{
    int w = Up->Width(), h = Up->Height();
    // The picture is copied to a 32-bit bitmap because Up may have another pixel format, which
    // Pixel could not read.
    TBitmap source(w, h, pf32bit);
    BitBlt(source.Canvas()->Handle(), 0, 0, w, h, Up->Canvas()->Handle(), 0, 0, SRCCOPY);
    auto result = std::make_unique<TBitmap>(w, h, pf32bit);
    result->Canvas()->Brush()->SetColor(clBtnFace);
    result->Canvas()->FillRect(TRect(0, 0, w, h));
    // GDI may still hold the fill and the copy in its batch; they must be finished before the
    // pixels are touched directly.
    GdiFlush();
    const uint32_t white = 0xFFFFFF, shadow = PixelOf(clBtnShadow);
    // The top byte is masked off since it carries no colour in these pixels.
    auto shape = [&](int X, int Y) { return (Pixel(source, X, Y) & 0xFFFFFF) == 0; };
    // Starts at 1 because it looks up and to the left. The white copy goes first so that the
    // shadow pass covers it where the two overlap.
    for (int y = 1; y < h; ++y)
        for (int x = 1; x < w; ++x)
            if (shape(x - 1, y - 1))
                Pixel(*result, x, y) = white;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (shape(x, y))
                Pixel(*result, x, y) = shadow;
    return result;
}

// The 3-D push-button face of the bordered look; returns the rectangle inside its bevel.
TRect DrawButtonFace(TCanvas* Canvas, const TRect& Client, int BevelWidth, bool Pressed, bool Focused)
{
    TRect r = Client;
    if (Focused) {
        Canvas->Brush()->SetColor(clBlack);
        Canvas->FrameRect(r);
        r = TRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    }
    DrawFrameControl(Canvas->Handle(), &r, DFC_BUTTON, DFCS_BUTTONPUSH | (Pressed ? DFCS_PUSHED : 0));
    // For an 80 x 30 client with focus and a bevel of 1, the black frame leaves (1, 1, 79, 29) and
    // the inset of 2 returns (3, 3, 77, 27).
    int inset = BevelWidth + 1;
    return TRect(r.left + inset, r.top + inset, r.right - inset, r.bottom - inset);
}

} // namespace

// --- TRzButtonBitmaps -------------------------------------------------------------------------------------

TRzButtonBitmaps::TRzButtonBitmaps() = default;

TRzButtonBitmaps::~TRzButtonBitmaps() = default;

// Never returns null, and a promised picture is made by this call. The slot keeps ownership: the
// pointer is good only until the slot gets another picture.
TBitmap* TRzButtonBitmaps::Bitmap(TButtonBitmapSlot Slot) const
{
    // Callers ask an empty slot for its size and emptiness; one empty bitmap answers for all of them. It is
    // never freed, so it outlives every button, whatever order the program ends in.
    static TBitmap* const none = new TBitmap;
    const std::shared_ptr<TBitmap>& held = Shared(Slot);
    return held ? held.get() : none;
}

// Gives the slot's picture, or null when it has none, and first redeems a pending promise. All
// reading of slots goes through here, so a promised picture costs nothing until somebody asks.
const std::shared_ptr<TBitmap>& TRzButtonBitmaps::Shared(TButtonBitmapSlot Slot) const
{
    auto& promised = FPromised[size_t(Slot)];
    if (promised) {
        // The promise is taken out before it is called, so it runs once at most. A maker that asks
        // for this same slot sees it empty instead of recursing without end.
        auto make = std::move(promised);
        promised = nullptr;
        std::shared_ptr<TBitmap> picture = make();
        // An empty picture is stored as null, here as in Share, so a held pointer always means a
        // picture with content when stored.
        if (picture && picture->Empty())
            picture.reset();
        FSlots[size_t(Slot)] = std::move(picture);
    }
    return FSlots[size_t(Slot)];
}

void TRzButtonBitmaps::Promise(TButtonBitmapSlot Slot, std::function<std::shared_ptr<TBitmap>()> Make)
{
    // The old picture goes at once and the promise is in place before Changed runs, because the
    // listener may ask for the new picture straight away.
    FSlots[size_t(Slot)].reset();
    FPromised[size_t(Slot)] = std::move(Make);
    Changed();
}

// Copies the graphic, so the caller keeps its own. Null empties the slot.
void TRzButtonBitmaps::SetBitmap(TButtonBitmapSlot Slot, TGraphic* Value)
{
    std::shared_ptr<TBitmap> copy;
    if (Value) {
        copy = std::make_shared<TBitmap>();
        copy->Assign(Value);
    }
    Share(Slot, std::move(copy));
}

// Takes the picture without copying it, so several buttons can hold the same one.
void TRzButtonBitmaps::Share(TButtonBitmapSlot Slot, std::shared_ptr<TBitmap> Picture)
{
    if (Picture && Picture->Empty())
        Picture.reset();
    FSlots[size_t(Slot)] = std::move(Picture);
    // A promise left pending would replace this picture at the next reading of the slot.
    FPromised[size_t(Slot)] = nullptr;
    Changed();
}

void TRzButtonBitmaps::SetTransparentColor(TColor Value)
{
    if (Value == FTransparentColor)
        return;
    FTransparentColor = Value;
    Changed();
}

void TRzButtonBitmaps::Changed()
{
    THandlerEntry::Call(OnChange, this);
}

// --- TRzBmpButton -----------------------------------------------------------------------------------------

TRzBmpButton::TRzBmpButton(TComponent* AOwner)
    : TCustomControl(AOwner), FBitmaps(std::make_unique<TRzButtonBitmaps>())
{
    ++ButtonCount;
    // No click events from the framework (the button decides itself what counts as a click), and the
    // caption does not start as the component's name.
    ControlStyle = csCaptureMouse | csOpaque | csDoubleClicks;
    // The handler captures this button, so the destructor has to detach it.
    FBitmaps->OnChange = [this](TObject* Sender) { BitmapsChanged(Sender); };
    // Runs the size rule, which can ask for the up picture; the picture set therefore has to exist
    // already, made in the initialiser list.
    SetBounds(FLeft, FTop, 80, 30);
    SetColor(clBtnFace);
    SetParentFont(true);
    SetTabStop(true);
}

TRzBmpButton::~TRzBmpButton()
{
    // FBitmaps is destroyed only after this body, so the handler is detached while the button is
    // still whole.
    FBitmaps->OnChange = nullptr;
    if (--ButtonCount == 0)
        SharedDownPattern.reset();
}

// Null until a stay-down button that shows the pattern has been painted.
TBitmap* TRzBmpButton::DownPattern()
{
    return SharedDownPattern.get();
}

void TRzBmpButton::Click()
{
    TCustomForm* form = GetParentForm(this);
    if (!form) {
        TCustomControl::Click();
        return;
    }
    // As the framework's button: a handler that refuses by raising keeps the dialog open.
    const TModalResult before = form->ModalResult();
    // Set before the click handlers run, so that a handler can still put another result in its
    // place.
    form->SetModalResult(FModalResult);
    // A handler may destroy the form and then raise; the old result is put back only if the form
    // still exists.
    TFreeWatch formWatch(form);
    try {
        TCustomControl::Click();
    } catch (...) {
        if (!formWatch.Gone())
            form->SetModalResult(before);
        throw;
    }
}

bool TRzBmpButton::NewStyle() const
{
    // Every supported system draws the new-style controls.
    return FButtonStyle != bsWin31;
}

bool TRzBmpButton::Inside(int X, int Y) const
{
    // The bottom edge counts as inside, as it always has for these buttons.
    return X >= 0 && X < ClientWidth() && Y >= 0 && Y <= ClientHeight();
}

namespace {

// The thread's measuring DC with a font selected for the scope. Text is measured there rather than on a
// bitmap of each button's own: that was a DIB section, a memory DC and a font handle per button.
class TMeasuring {
public:
    // FDC must be declared before FOld: members are initialised in that order, and selecting the
    // font needs the DC.
    explicit TMeasuring(TFont* Font) : FDC(MeasuringDC()), FOld(SelectObject(FDC, Font->Handle())) {}
    // The DC is shared by the thread, so the former font goes back in; otherwise this button's
    // font would stay selected beyond its use.
    ~TMeasuring() { SelectObject(FDC, FOld); }
    // A copy would restore the old font a second time, possibly in the middle of another
    // measurement.
    TMeasuring(const TMeasuring&) = delete;
    TMeasuring& operator=(const TMeasuring&) = delete;
    operator HDC() const { return FDC; }

private:
    HDC FDC;
    HGDIOBJ FOld;
};

// The caption's width on one line as DrawTextInRect inks it, accelerator ampersands left out.
int CaptionLineWidth(TFont* Font, const String& Caption)
{
    // The temporary lives until the end of the full expression, so the font stays selected for the
    // whole measurement.
    return TextLineWidth(TMeasuring(Font), Caption, 0);
}

} // namespace

// --- size rules -------------------------------------------------------------------------------------------

void TRzBmpButton::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    ApplySizeRule();
}

void TRzBmpButton::ApplySizeRule()
{
    // While loading, border and pictures may not all be set yet, so Loaded applies the rule
    // afterwards. FSizing stops the WM_SIZE caused by the resizing below from starting it again.
    if (FSizing || (ComponentState() & csLoading) || FButtonSize == bszNeither)
        return;
    if (FButtonSize == bszButtonToBitmap) {
        // Only this rule needs the picture itself: the others leave a promised picture to the first painting.
        if (!BitmapPresent(FBitmaps->Up()))
            return;
        // The border's width on each side. A 16 x 16 picture gives a button of 16 x 16 without a
        // border, 18 x 18 with bbSingle and 20 x 20 with bbButton, or 22 x 22 in the bsWin31
        // style.
        int a = 0;
        switch (FButtonBorder) {
        case bbSingle:
            a = 1;
            break;
        case bbButton:
            a = NewStyle() ? 2 : 3;
            break;
        default:
            break;
        }
        FSizing = true;
        // Calls the inherited version, as this class's own would apply the rule once more.
        TCustomControl::SetBounds(FLeft, FTop, FBitmaps->Up()->Width() + 2 * a,
                                  FBitmaps->Up()->Height() + 2 * a);
        FSizing = false;
    }
    Invalidate();
}

void TRzBmpButton::BitmapsChanged(TObject*)
{
    // The other size rules do not depend on the picture's size, so a promised picture is not made
    // here on their account.
    if (FButtonSize == bszButtonToBitmap)
        ApplySizeRule();
    AdjustBounds(false);
    Invalidate();
}

void TRzBmpButton::Loaded()
{
    TCustomControl::Loaded();
    ApplySizeRule();
    AdjustBounds(false);
}

void TRzBmpButton::AdjustBounds(bool AAlways)
{
    // AAlways overrides a switched-off FAutoSize but not csReading: during reading the width is
    // left to Loaded.
    if ((ComponentState() & csReading) || (!AAlways && !FAutoSize))
        return;
    int width = CalcAutoWidthRect(Caption()).Width() + 1;
    if (width != Width())
        SetWidth(width);
}

TRect TRzBmpButton::CalcAutoWidthRect(const String& ATxt)
{
    TRect client = ClientRect();
    LayoutContent(client, nullptr);
    int text = CaptionLineWidth(Font(), ATxt);
    // Caption and margins, where a negative margin counts as 10: a caption 50 wide with both
    // margins at -1 gives 70, and AdjustBounds adds 1.
    if (FButtonSize != bszCheckBox) {
        TRect r = BoundsRect();
        r.right = r.left + (FMargin < 0 ? 10 : FMargin) + text + (FMargin2 < 0 ? 10 : FMargin2);
        return r;
    }
    TRect r = ClientRect();
    // The check box keeps its picture at the left edge, so picture and spacing take the place of
    // the left margin. A picture 13 wide, spacing 4, a caption of 50 and the default 5 at the
    // right give 72.
    int lead = BitmapPresent(FBitmaps->Up()) ? FBitmaps->Up()->Width() + FSpacing : std::max(FMargin, 0);
    r.right = lead + text + (FMargin2 < 0 ? 5 : FMargin2);
    return r;
}

int TRzBmpButton::CalcAutoSizeWidth(const String& ATxt)
{
    // Measured with the button's own font even before the first paint.
    return CaptionLineWidth(Font(), ATxt) + (FMargin < 0 ? 10 : FMargin) + (FMargin2 < 0 ? 10 : FMargin2);
}

// --- property writers -------------------------------------------------------------------------------------

void TRzBmpButton::SetAutoSize(bool Value)
{
    FAutoSize = Value;
    AdjustBounds(false);
}

void TRzBmpButton::SetSpacing(int Value)
{
    if (Change(FSpacing, Value))
        Invalidate();
}

void TRzBmpButton::SetLayout(TButtonLayout Value)
{
    if (Change(FLayout, Value))
        Invalidate();
}

void TRzBmpButton::SetWordWrap(bool Value)
{
    if (Change(FWordWrap, Value))
        Invalidate();
}

void TRzBmpButton::SetCaptionDownOffset(int Value)
{
    if (Change(FCaptionDownOffset, Value))
        Invalidate();
}

void TRzBmpButton::SetShowDownPattern(bool Value)
{
    if (Change(FShowDownPattern, Value))
        Invalidate();
}

void TRzBmpButton::SetShowFocus(bool Value)
{
    if (Change(FShowFocus, Value))
        Invalidate();
}

void TRzBmpButton::SetMargin(int Value)
{
    // -1 asks LayoutContent for an automatic margin; smaller values are ignored.
    if (Value < -1 || Value == FMargin)
        return;
    FMargin = Value;
    Invalidate();
}

void TRzBmpButton::SetMargin2(int Value)
{
    if (Value < -1 || Value == FMargin2)
        return;
    FMargin2 = Value;
    Invalidate();
}

void TRzBmpButton::SetMarginV(int Value)
{
    // -1 keeps the caption where the layout puts it; from 0 up the value is its distance from the
    // top.
    if (Value < -1 || Value == FMarginV)
        return;
    FMarginV = Value;
    Invalidate();
}

void TRzBmpButton::SetButtonBorder(TButtonBorder Value)
{
    FButtonBorder = Value;
    ApplySizeRule();
    // Needed besides the size rule, which returns without repainting for bszNeither.
    Invalidate();
}

void TRzBmpButton::SetButtonSize(TBtnSize Value)
{
    FButtonSize = Value;
    ApplySizeRule();
    Invalidate();
}

void TRzBmpButton::SetButtonStyle(TButtonStyle Value)
{
    // The style counts for the size too: the border of a bsWin31 button is one pixel wider on each
    // side.
    FButtonStyle = Value;
    ApplySizeRule();
    Invalidate();
}

void TRzBmpButton::SetGroupIndex(int Value)
{
    if (Value == FGroupIndex)
        return;
    FGroupIndex = Value;
    // Lets the new group settle: members that are down while this button is down are released, and
    // all take over its FAllowAllUp. With index 0 the button only returns to the up state.
    NotifyGroup();
}

void TRzBmpButton::SetAllowAllUp(bool Value)
{
    if (Value == FAllowAllUp)
        return;
    FAllowAllUp = Value;
    NotifyGroup();
}

// --- group logic ------------------------------------------------------------------------------------------

void TRzBmpButton::SetDown(bool Value)
{
    // Without a group there is no stay-down state, so a request for it becomes a release.
    if (FGroupIndex == 0)
        Value = false;
    // A down button of a group that must keep one down cannot be released directly.
    if (Value == FDown || (FDown && !FAllowAllUp))
        return;
    // State and flag change before the broadcast, because the siblings read the sender's FDown. A
    // release is not announced, as it frees no other button.
    FDown = Value;
    FState = Value ? bsExclusive : bsUp;
    Invalidate();
    if (Value)
        NotifyGroup();
}

void TRzBmpButton::NotifyGroup()
{
    if (FGroupIndex != 0 && FParent) {
        // The message goes through the parent, so equal group numbers under different parents do
        // not affect each other.
        TMessage m{GroupPressMessage, WPARAM(FGroupIndex), LPARAM(this), 0};
        FParent->Broadcast(m);
    } else {
        FState = bsUp;
    }
}

void TRzBmpButton::GroupPressed(TMessage& M)
{
    auto* sender = reinterpret_cast<TRzBmpButton*>(M.LParam);
    // The broadcast reaches the sender as well, which must not release itself.
    if (int(M.WParam) != FGroupIndex || sender == this || !sender)
        return;
    // An announcement from a button that is up releases nobody and only passes on FAllowAllUp.
    if (sender->FDown && FDown) {
        // Written directly, since SetDown would refuse the release in a group that must keep one
        // button down.
        FDown = false;
        FState = bsUp;
        Invalidate();
    }
    FAllowAllUp = sender->FAllowAllUp;
}

void TRzBmpButton::FinishPress(bool Counts)
{
    // Outside a group both callers have already set the state to up, so only the repaint remains.
    if (FGroupIndex == 0) {
        Invalidate();
    } else if (Counts) {
        SetDown(!FDown);
    } else {
        // A press that missed leaves the button as it was before it.
        FState = FDown ? bsExclusive : bsUp;
        Invalidate();
    }
    // Comes last because a click handler may free the button; nothing may touch its fields after
    // this.
    if (Counts)
        Click();
}

// --- input ------------------------------------------------------------------------------------------------

void TRzBmpButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // Each handler on the way (OnEnter, OnMouseDown, ...) may free the button; the framework stops at once
    // after its own calls, the button after each of its own.
    TFreeWatch self(this);
    if (Enabled() && !FIsFocused && HandleAllocated() && IsWindowVisible(FHandle)) {
        SetFocus();
        if (self.Gone())
            return;
    }
    // FIsFocused is set by WM_SETFOCUS, which arrives during SetFocus. If the focus did not come,
    // there is no press.
    if (Button == mbLeft && Enabled() && FIsFocused) {
        // A button that is already down keeps its stay-down look during the press.
        if (!FDown) {
            FState = bsDown;
            Repaint();
        }
        FDragging = true;
        // A mouse press takes over from one begun with the space bar, so letting go of the bar no
        // longer clicks.
        FSpacePressed = false;
        // The release may happen outside the button: keep the mouse until then.
        if (HandleAllocated())
            SetCapture(FHandle);
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TRzBmpButton::MouseMove(TShiftState Shift, int X, int Y)
{
    TFreeWatch self(this);
    TCustomControl::MouseMove(Shift, X, Y);
    if (self.Gone() || !FDragging)
        return;
    // The look follows the pointer during a press: up once it leaves, pressed again when it
    // returns. A stay-down button shows bsExclusive in both cases.
    TButtonState state = FDown ? bsExclusive : bsUp;
    if (Inside(X, Y))
        state = FDown ? bsExclusive : bsDown;
    if (state != FState) {
        FState = state;
        Repaint();
    }
}

void TRzBmpButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TFreeWatch self(this);
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (self.Gone() || !FDragging)
        return;
    FDragging = false;
    // Another window may have taken the capture meanwhile, and it must not lose it here.
    if (HandleAllocated() && GetCapture() == FHandle)
        ReleaseCapture();
    bool counts = Inside(X, Y);
    // Returns an ungrouped button to the up state before FinishPress paints it. In a group the
    // toggle itself follows in FinishPress.
    NotifyGroup();
    FinishPress(counts);
}

void TRzBmpButton::KeyDown(WORD& Key, TShiftState Shift)
{
    TFreeWatch self(this);
    TCustomControl::KeyDown(Key, Shift);
    if (self.Gone())
        return;
    // Key is a reference and tested after the inherited call, so a change made there decides what
    // happens. Enter clicks on the way down, without a pressed look.
    if (Key == VK_RETURN) {
        Click();
    } else if (Key == VK_SPACE && Enabled()) {
        // Holding the bar repeats this message; the repeats set the same state again, and the
        // click waits for KeyUp.
        if (!FDown) {
            FState = bsDown;
            Repaint();
        }
        FDragging = true;
        FSpacePressed = true;
    }
}

void TRzBmpButton::KeyUp(WORD& Key, TShiftState Shift)
{
    TFreeWatch self(this);
    TCustomControl::KeyUp(Key, Shift);
    if (self.Gone())
        return;
    // Only the key that pressed the button releases it: letting go of Shift or any other key in between
    // must not click.
    if (Key != VK_SPACE || !FSpacePressed || !FDragging)
        return;
    FSpacePressed = false;
    FDragging = false;
    // FinishPress leaves the state of an ungrouped button alone, so it is set to up here. The
    // release always counts, as there is no pointer position to check.
    FState = bsUp;
    FinishPress(true);
}

void TRzBmpButton::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        TFreeWatch self(this);
        TCustomControl::Dispatch(M);
        if (self.Gone())
            return;
        // MouseDown tests this flag right after SetFocus, and painting uses it for the focus look.
        FIsFocused = M.Msg == WM_SETFOCUS;
        // A press of the space bar ends with the focus, without a click: its release goes elsewhere.
        if (!FIsFocused && FSpacePressed) {
            FSpacePressed = false;
            FDragging = false;
            FState = FDown ? bsExclusive : bsUp;
        }
        Invalidate();
        return;
    }
    case WM_SIZE:
        TCustomControl::Dispatch(M);
        // Brings back the picture's size however the window came to be resized.
        ApplySizeRule();
        return;
    case WM_LBUTTONDBLCLK: {
        // The second press of a double click is a press; only a down button reports the double click.
        TControlStyle saved = ControlStyle;
        // Without this style the inherited code handles the message as a plain press. The style is
        // restored below only if the button survived the handlers.
        ControlStyle &= ~csDoubleClicks;
        TFreeWatch self(this);
        TCustomControl::Dispatch(M);
        if (self.Gone())
            return;
        ControlStyle = saved;
        if (FDown)
            DblClick();
        return;
    }
    case WM_ERASEBKGND:
        // Tells Windows that the background is done: Paint covers the whole button from its
        // off-screen bitmap, and erasing first would only flicker.
        M.Result = 1;
        return;
    case WM_GETDLGCODE:
        // A push button to its form: while it has the focus Enter presses it, not the default button.
        M.Result = DLGC_UNDEFPUSHBUTTON;
        return;
    case CM_ENABLEDCHANGED:
        TCustomControl::Dispatch(M);
        // Paint itself moves FState into and out of bsDisabled, so a repaint is enough.
        Repaint();
        return;
    case CM_SYSCOLORCHANGE:
        Invalidate();
        return;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
        TCustomControl::Dispatch(M);
        // Both font and caption change the width that an auto-sized button needs.
        AdjustBounds(false);
        Invalidate();
        return;
    case CM_DIALOGCHAR:
        if (IsAccel(wchar_t(M.WParam), Caption()) && Enabled()) {
            Click();
            // Marks the character as handled; one that is not this caption's accelerator goes on
            // to the inherited code.
            M.Result = 1;
            return;
        }
        TCustomControl::Dispatch(M);
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        // Notifications about child controls are none of the button's business.
        if (M.LParam != 0 && M.LParam != LPARAM(this)) {
            TCustomControl::Dispatch(M);
            return;
        }
        // Set before the inherited call, so a repaint started by a handler already shows the right
        // picture.
        FMouseOverButton = M.Msg == CM_MOUSEENTER;
        {
            TFreeWatch self(this);
            TCustomControl::Dispatch(M);
            if (self.Gone())
                return;
        }
        // Only a hot picture makes the look depend on the mouse. Asking for it also makes a
        // promised one, at the first entry of the mouse.
        if (BitmapPresent(FBitmaps->Hot()))
            Invalidate();
        return;
    case GroupPressMessage:
        GroupPressed(M);
        return;
    default:
        TCustomControl::Dispatch(M);
        return;
    }
}

// --- painting ---------------------------------------------------------------------------------------------

TBitmap* TRzBmpButton::ChooseImage(std::unique_ptr<TBitmap>& Synthesised)
{
    // The caller does not own the returned picture: it belongs to a slot or to Synthesised, which
    // has to outlive the drawing. Null means there is nothing to draw.
    const TRzButtonBitmaps& b = *FBitmaps;
    bool focused = FIsFocused && FShowFocus;
    // Takes the first candidate with content, so the lists below run from the most special picture
    // to the up picture. With only Hot and Up filled, a focused button under the mouse shows Hot.
    auto first = [](std::initializer_list<TBitmap*> Candidates) -> TBitmap* {
        for (TBitmap* c : Candidates)
            if (c && BitmapPresent(c))
                return c;
        return nullptr;
    };
    switch (FState) {
    case bsDisabled:
        if (BitmapPresent(b.Disabled()))
            return b.Disabled();
        if (!BitmapPresent(b.Up()))
            return nullptr;
        // Made anew at each painting and never stored, so it always matches the current up
        // picture.
        Synthesised = SynthesiseDisabled(b.Up());
        return Synthesised.get();
    case bsDown:
        return first({focused ? b.DownAndFocused() : nullptr, b.Down(), b.Up()});
    case bsExclusive:
        return first({b.StayDown(), b.Down(), b.Up()});
    default:
        return first({FMouseOverButton && focused ? b.HotAndFocused() : nullptr,
                      FMouseOverButton ? b.Hot() : nullptr, focused ? b.UpAndFocused() : nullptr, b.Up()});
    }
}

// Returns the caption's rectangle and narrows Client to the picture's place. When no picture takes
// part in the layout, Client stays as it was.
TRect TRzBmpButton::LayoutContent(TRect& Client, TBitmap* Image)
{
    TSize clientSize(Client.Width(), Client.Height());
    TSize glyphSize;
    // In the other size modes the picture covers the whole face, so the caption is placed as if
    // there were none.
    if (BitmapPresent(Image) && (FButtonSize == bszNeither || FButtonSize == bszCheckBox))
        glyphSize = TSize(Image->Width(), Image->Height());

    String caption = Caption();
    TRect text;
    if (!caption.empty()) {
        // DrawText needs the width to wrap within and fills in the height. A single line without
        // tabs or breaks then gets its width from TextLineWidth, the measure that auto-sizing uses
        // too.
        text = TRect(0, 0, clientSize.cx, 0);
        TMeasuring dc(Font());
        DrawTextW(dc, caption.c_str(), int(caption.size()), &text,
                  DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : 0));
        if (!FWordWrap && caption.find_first_of(L"\t\r\n") == String::npos)
            text.right = text.left + TextLineWidth(dc, caption, 0);
    }
    TSize textSize(text.Width(), text.Height());
    TPoint glyphPos, textPos;

    if (FButtonSize == bszCheckBox) {
        glyphPos = TPoint(0, (clientSize.cy - glyphSize.cy) / 2);
        textPos = TPoint(glyphSize.cx + FSpacing, (clientSize.cy - textSize.cy) / 2);
    } else {
        bool horizontal = FLayout == TButtonLayout::blGlyphLeft || FLayout == TButtonLayout::blGlyphRight;
        if (horizontal) {
            glyphPos.y = clientSize.cy / 2 - glyphSize.cy / 2;
            textPos.y = clientSize.cy / 2 - textSize.cy / 2;
        } else {
            glyphPos.x = clientSize.cx / 2 - glyphSize.cx / 2;
            textPos.x = clientSize.cx / 2 - textSize.cx / 2;
        }
        // Client, picture and caption extents along the layout's direction, so one calculation
        // serves both rows and columns.
        int cs = horizontal ? clientSize.cx : clientSize.cy;
        int gs = horizontal ? glyphSize.cx : glyphSize.cy;
        int ts = horizontal ? textSize.cx : textSize.cy;
        int spacing = FSpacing, margin = FMargin;
        if (textSize.cx == 0 || glyphSize.cx == 0)
            spacing = 0;
        // With 100 of room, a picture of 16 and a caption of 44, spacing 4 gives the margin 50 -
        // 32 = 18 and centres the pair. Spacing -1 splits the free 40 in three, so margin and gap
        // are 13.
        if (margin == -1) {
            if (spacing == -1) {
                margin = (cs - (gs + ts)) / 3;
                spacing = margin;
            } else {
                margin = cs / 2 - (gs + spacing + ts) / 2;
            }
            // Also catches the negative margin of content too large for the button.
            if (margin < 4)
                margin = 10;
        } else if (spacing == -1) {
            // Centres the caption in what the picture leaves: with the sizes above and margin 10,
            // the spacing is 37 - 22 = 15 and the caption runs from 41 to 85 within 26 to 100.
            spacing = (cs - margin - gs) / 2 - ts / 2;
        }
        int glyphAt, textAt;
        if (FLayout == TButtonLayout::blGlyphLeft || FLayout == TButtonLayout::blGlyphTop) {
            glyphAt = margin;
            textAt = margin + gs + spacing;
        } else {
            // For right and bottom layouts the margin counts from the far edge: margin 10 and
            // spacing 4 put the picture at 74 and the caption at 26.
            glyphAt = cs - margin - gs;
            textAt = glyphAt - spacing - ts;
        }
        if (horizontal) {
            glyphPos.x = glyphAt;
            textPos.x = textAt;
        } else {
            glyphPos.y = glyphAt;
            textPos.y = textAt;
        }
    }
    if (FMarginV >= 0)
        textPos.y = FMarginV;

    // Has to come before Client is narrowed below, since the offset and the right limit refer to
    // the full area.
    text.Offset(Client.left + textPos.x, Client.top + textPos.y);
    if (FButtonSize != bszCheckBox)
        text.right = std::min<LONG>(text.right, Client.right - 5);
    if (glyphSize.cx != 0 && glyphSize.cy != 0)
        Client = Bounds(Client.left + glyphPos.x, Client.top + glyphPos.y, glyphSize.cx, glyphSize.cy);
    return text;
}

void TRzBmpButton::Paint()
{
    int w = Width(), h = Height();
    if (w <= 0 || h <= 0)
        return;
    // Everything is drawn here and copied to the screen once at the end, so no half-finished state
    // shows.
    TBitmap offscreen(w, h, pf32bit);
    TCanvas* c = offscreen.Canvas();

    if (!Enabled()) {
        FState = bsDisabled;
        // Disabling ends a press in progress: a later release finds FDragging false and does not
        // click.
        FDragging = false;
    } else if (FState == bsDisabled) {
        // Back from disabled: a toggled button shows its stay-down look again, not a press.
        FState = FDown ? bsExclusive : bsUp;
    }
    bool newStyle = NewStyle();
    int bevel = newStyle ? 1 : 2;
    TRect paintRect = ClientRect();
    c->Brush()->SetColor(Color());

    switch (FButtonBorder) {
    case bbNone:
        // A borderless button shows its parent around and through the picture.
        PaintParentBackgroundOnCanvas(this, c, false);
        break;
    case bbSingle:
        c->FillRect(paintRect);
        c->Brush()->SetColor(clBlack);
        c->FrameRect(paintRect);
        c->Brush()->SetColor(Color());
        paintRect = TRect(paintRect.left + 1, paintRect.top + 1, paintRect.right - 1, paintRect.bottom - 1);
        break;
    case bbButton: {
        TRect inner = DrawButtonFace(c, paintRect, bevel, FState == bsDown || FState == bsExclusive,
                                     FIsFocused && FShowFocus);
        c->Brush()->SetColor(Color());
        paintRect = TRect(inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1);
        break;
    }
    }

    if (FState == bsExclusive) {
        if (FShowDownPattern) {
            CreateDownPattern();
            c->Brush()->SetBitmap(SharedDownPattern.get());
        }
        // Undoes part of the inset so the fill reaches the bevel: for an unfocused 80 x 30
        // new-style button (3, 3, 77, 27) becomes (2, 2, 76, 26). Without a border the parent's
        // background stays.
        if (FButtonBorder != bbNone) {
            int k = newStyle ? 2 : 1;
            c->FillRect(TRect(paintRect.left - bevel, paintRect.top - bevel, paintRect.right - k + bevel,
                              paintRect.bottom - k + bevel));
        }
        c->Brush()->SetBitmap(nullptr);
    }

    std::unique_ptr<TBitmap> synthesised;
    TBitmap* image = ChooseImage(synthesised);
    // The up picture is the condition for drawing any other: with only a hot or down picture the
    // button shows just its caption. A disabled picture alone is still drawn while disabled.
    bool drawImage =
        BitmapPresent(FBitmaps->Up()) || (FState == bsDisabled && BitmapPresent(FBitmaps->Disabled()));
    if (!drawImage)
        image = nullptr;

    // From here on paintRect is the picture's place when the layout includes one, and the drawing
    // handlers receive it in that form.
    TRect textRect = LayoutContent(paintRect, image);
    if (image) {
        TRect src(0, 0, image->Width(), image->Height());
        TColor key = FBitmaps->TransparentColor();
        switch (FButtonSize) {
        case bszNeither:
            DrawTransparentBitmap(c, image, paintRect, src, key);
            break;
        case bszSmartScale:
        case bszStretchToButton:
            DrawSmartScaledBitmap(c, image, paintRect, src, key, FSmartBorderWidth);
            break;
        case bszButtonToBitmap:
            DrawStretchedTransparentBitmap(c, image, paintRect, src, key);
            break;
        case bszTileToButton:
            TileTransparentBitmap(c, image, paintRect, key);
            break;
        case bszCheckBox:
            DrawCheckBoxBitmap(c, image, paintRect, src, key);
            break;
        }
    }

    // The off-screen canvas does not start with the button's font, and the OnDrawText handler
    // should find it set.
    c->Font()->Assign(Font());
    // A drawing handler that raises or frees the button ends this paint.
    if (!THandlerEntry::Fire(TStandsOn{this, nullptr}, OnDrawText, this, c, paintRect, textRect))
        return;

    String caption = Caption();
    if (!caption.empty()) {
        UINT flags = FWordWrap ? DT_WORDBREAK | DT_VCENTER : DT_SINGLELINE | DT_VCENTER;
        // Keeps the text from painting a background box over the picture.
        c->Brush()->SetStyle(bsClear);
        if (FState == bsDisabled) {
            // The white copy one pixel to the lower right goes first, so the gray text lies on top
            // and looks engraved.
            TRect r = textRect;
            r.Offset(1, 1);
            c->Font()->SetColor(clWhite);
            DrawTextInRect(c, caption, r, flags);
            r = textRect;
            c->Font()->SetColor(clGray);
            DrawTextInRect(c, caption, r, flags);
        } else {
            if (FState == bsDown || FState == bsExclusive)
                textRect.Offset(FCaptionDownOffset, FCaptionDownOffset);
            if (FGraveText) {
                TRect r = textRect;
                int d = FGraveOffsetDown ? 1 : -1;
                r.Offset(d, d);
                c->Font()->SetColor(FGraveTextColor);
                DrawTextInRect(c, caption, r, flags);
                // Takes the engraving colour off again before the caption itself is drawn over the
                // shifted copy.
                c->Font()->Assign(Font());
            }
            TRect r = textRect;
            DrawTextInRect(c, caption, r, flags);
            c->Font()->SetColor(clWindowText);
        }
        c->Brush()->SetStyle(bsSolid);
    }

    if (!THandlerEntry::Fire(TStandsOn{this, nullptr}, OnAfterDraw, this, c, paintRect, textRect))
        return;
    // Runs after OnAfterDraw so that the handler's drawing reaches the screen in the same copy.
    BitBlt(Canvas()->Handle(), 0, 0, w, h, c->Handle(), 0, 0, SRCCOPY);
}
