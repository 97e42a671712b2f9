// The calculator's colour set and the four-function calculator panel: its layout, painting, mouse and keys
// and its arithmetic. The pop-up that shows it under another control is in RzPopupWindow.cpp.

#include "styled_controls/RzPopup.h"

#include <cmath>
#include <cstdio>

#include "framework/Strings.h"

#include <uxtheme.h>
#include <vssym32.h>

namespace {

// Implements a four-function calculator control and the colour set it paints with. Mouse clicks
// and keys both end in the same entry methods, which build the typed number in FNumber, accumulate
// in FResult and keep one pending operation between them. The display and every button take their
// rectangles from one layout calculation, shared by painting and mouse hit tests. A button looks
// pressed, and acts when clicked, only while the pressed area and the area under the mouse agree.
// An error blocks further entry until the state is reset. Event handlers may free the control, so
// code that runs after them first checks that it still exists.
constexpr int CalcGap = 4;

// An open theme handle, closed when it goes out of scope.
class TThemeHandle {
public:
    // OpenThemeData returns null when no theme data matches the class, so callers test the object
    // before drawing and the destructor closes only a real handle.
    TThemeHandle(HWND Wnd, const wchar_t* ClassList) : FTheme(OpenThemeData(Wnd, ClassList)) {}
    ~TThemeHandle()
    {
        if (FTheme)
            CloseThemeData(FTheme);
    }
    // Copying is barred because two owners of one handle would close it twice.
    TThemeHandle(const TThemeHandle&) = delete;
    TThemeHandle& operator=(const TThemeHandle&) = delete;
    explicit operator bool() const { return FTheme != nullptr; }
    HTHEME Get() const { return FTheme; }

private:
    HTHEME FTheme;
};

wchar_t DecimalSeparator()
{
    return FormatSettings().DecimalSeparator;
}

// Halves go to the even neighbour, as the calculator's and the numeric edit's integer readings do.
long long RoundHalfEven(long double X)
{
    // Floor keeps diff in the range 0 to 1 for negative values too. 2.5 gives i = 2, which is even
    // and stays 2; 3.5 gives 3, which is odd and becomes 4; -2.5 gives -3, which is odd and
    // becomes -2.
    long double f = std::floor(X), diff = X - f;
    long long i = (long long)f;
    if (diff > 0.5L || (diff == 0.5L && (i & 1)))
        ++i;
    return i;
}

const wchar_t* AreaCaption(TRzCalculatorArea Area)
{
    // Indexed directly by the area's value, so the order must match the enumeration. The last two
    // entries are empty because the Set button gets its symbol in DrawButton and the display gets
    // its text in DrawDisplay.
    static const wchar_t* const captions[] = {L"0", L"1", L"2", L"3", L"4",      L"5", L"6", L"7", L"8", L"9",
                                              L".", L"+", L"-", L"*", L"\u00F7", L"C", L"=", L"",  L""};
    return captions[Area];
}

bool IsFramedStyle(TFrameStyleEx S)
{
    // Styles listed here make LayoutAreas start the grid two pixels further in; with any other
    // style the grid starts at the gap alone.
    switch (S) {
    case fsGroove:
    case fsBump:
    case fsLowered:
    case fsButtonDown:
    case fsRaised:
    case fsButtonUp:
    case fsFlatBold:
    case fsFlatRounded:
        return true;
    default:
        return false;
    }
}

} // namespace

// --- colours ----------------------------------------------------------------------------------------------

void TRzCalculatorColors::Assign(TPersistent* Source)
{
    // A source of another type, or null, fails the cast and is left to the base class.
    auto* src = dynamic_cast<TRzCalculatorColors*>(Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    // Going through SetColor also repaints the calculator that this set belongs to.
    for (int i = cciNumberFont; i <= cciDisplay; ++i)
        SetColor(i, src->GetColor(i));
}

TColor TRzCalculatorColors::GetColor(int Index) const
{
    // The range check protects the array; an index outside it reads as clNone, and SetColor
    // ignores it.
    return Index >= cciNumberFont && Index <= cciDisplay ? FColors[Index] : clNone;
}

void TRzCalculatorColors::SetColor(int Index, TColor Value)
{
    if (Index < cciNumberFont || Index > cciDisplay)
        return;
    FColors[Index] = Value;
    // The link is null once the calculator's destructor has detached the set, and a colour change
    // then only stores the value.
    if (FCalculator)
        FCalculator->Invalidate();
}

// --- calculator -------------------------------------------------------------------------------------------

TRzCalculator::TRzCalculator(TComponent* AOwner)
    : TRzCustomPanel(AOwner), FCalculatorColors(std::make_unique<TRzCalculatorColors>(this))
{
    // A fast second click is a click of its own, and nothing is dropped onto the calculator.
    ControlStyle &= ~(csAcceptsControls | csSetCaption | csDoubleClicks);
    SetColor(clWindow);
    SetFlatColorAdjustment(0);
    SetBorderOuter(fsLowered);
    SetTabStop(true);
    DoubleBuffered = true;
    // The qualified call sets a starting size without the auto-size rule, which needs a character
    // height that is first measured on the next line.
    TRzCustomPanel::SetBounds(Left(), Top(), 147, 159);
    MeasureCharSize();
    Clear();
}

TRzCalculator::~TRzCalculator()
{
    // The colour set is a member and outlives this destructor body, so it is detached first and
    // cannot try to repaint a calculator that is going away.
    FCalculatorColors->SetCalculator(nullptr);
}

void TRzCalculator::CreateParams(TCreateParams& Params)
{
    TRzCustomPanel::CreateParams(Params);
    // Without this class style Windows reports the second press of a fast pair as an ordinary
    // button-down message, so typing 55 quickly with the mouse enters both digits. The style
    // belongs to the window class, hence the separate class name below.
    Params.WindowClass.style &= ~CS_DBLCLKS;
    Params.WinClassName = L"TRzCalculator";
}

void TRzCalculator::SetResult(Extended Value)
{
    if (Value == FResult)
        return;
    FResult = Value;
    // The value goes into both numbers: FResult is what is shown, and FNumber is what
    // TakeFirstOperand copies when an operator key follows. Setting 8 and then entering + 2 =
    // therefore gives 10.
    FNumber = Value;
    FCurrentOperation = calcNone;
    StartNewNumber();
    FFirstNumber = true;
    SetError(false);
    SetShowResult(true);
    Invalidate();
}

int TRzCalculator::IntResult() const
{
    return int(RoundHalfEven(FResult));
}

void TRzCalculator::SetIsPopup(bool Value)
{
    if (Value == FIsPopup)
        return;
    FIsPopup = Value;
    // Repainting is enough to add or remove the Set button, because LayoutAreas works out the
    // rectangles afresh on each call.
    Invalidate();
}

void TRzCalculator::SetBoldButtons(bool Value)
{
    if (Value == FBoldButtons)
        return;
    FBoldButtons = Value;
    Invalidate();
}

void TRzCalculator::SetCalculatorColors(TRzCalculatorColors* Value)
{
    FCalculatorColors->Assign(Value);
}

void TRzCalculator::SetThemeAware(bool Value)
{
    if (Value == FThemeAware)
        return;
    FThemeAware = Value;
    Invalidate();
}

void TRzCalculator::SetAutoSize(bool Value)
{
    if (Value == FAutoSize)
        return;
    FAutoSize = Value;
    // Passing the current bounds back through SetBounds applies the computed size at once.
    if (Value)
        SetBounds(Left(), Top(), Width(), Height());
}

bool TRzCalculator::CanAutoSize(int& NewWidth, int& NewHeight) const
{
    // The control is square and depends only on the character height: a height of 13 gives 5 * 13
    // + 84 = 149 pixels each way.
    NewWidth = NewHeight = 5 * FCharSize.y + 84;
    return true;
}

void TRzCalculator::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // With auto-size on, the requested width and height are replaced and only the position is
    // taken from the caller. Until a character height has been measured the request is used as it
    // is.
    if (FAutoSize && FCharSize.y > 0)
        CanAutoSize(AWidth, AHeight);
    TRzCustomPanel::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TRzCalculator::MeasureCharSize()
{
    // A screen device context serves here because the font must be measured even before the
    // control has a window.
    HDC dc = GetDC(nullptr);
    HFONT old = HFONT(SelectObject(dc, Font()->Handle()));
    SIZE s{};
    GetTextExtentPoint32W(dc, L"0", 1, &s);
    // The old font must be back in the context before it is released.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    FCharSize = TPoint(s.cx, s.cy);
    // The character height feeds the auto-size rule, so the bounds are applied again after each
    // measurement.
    SetBounds(Left(), Top(), Width(), Height());
    Invalidate();
}

TRzCalculator::TLayout TRzCalculator::LayoutAreas() const
{
    TLayout l;
    TRect r = ClientRect();
    AdjustForBorders(r, false);
    // Five cells have six gaps around them, 24 pixels in all, and the rest is divided among the
    // cells. With r 139 wide, b is 115 / 5 + 1 = 24, and under a framed border the columns start
    // at 6, 34, 62, 90 and 118. Rows use the same steps, so the height plays no part.
    const int b = (r.Width() - 24) / 5 + 1;
    const int o = IsFramedStyle(BorderOuter()) ? 2 : 0;
    auto p = [&](int k) { return o + CalcGap + k * (b + CalcGap); };
    // Cells from (col0, row0) to (col1, row1), both inclusive.
    auto span = [&](int col0, int row0, int col1, int row1) {
        return TRect(p(col0), p(row0), p(col1) + b, p(row1) + b);
    };
    // In a pop-up the display gives up its last column to the Set button. Otherwise Set has an
    // empty rectangle, which no point can hit.
    l.Areas[ccValue] = span(0, 0, FIsPopup ? 3 : 4, 0);
    l.Areas[ccSet] = FIsPopup ? span(4, 0, 4, 0) : TRect();
    l.Areas[ccBtn7] = span(0, 1, 0, 1);
    l.Areas[ccBtn8] = span(1, 1, 1, 1);
    l.Areas[ccBtn9] = span(2, 1, 2, 1);
    l.Areas[ccDivide] = span(3, 1, 3, 1);
    l.Areas[ccClear] = span(4, 1, 4, 2);
    l.Areas[ccBtn4] = span(0, 2, 0, 2);
    l.Areas[ccBtn5] = span(1, 2, 1, 2);
    l.Areas[ccBtn6] = span(2, 2, 2, 2);
    l.Areas[ccMultiply] = span(3, 2, 3, 2);
    l.Areas[ccBtn1] = span(0, 3, 0, 3);
    l.Areas[ccBtn2] = span(1, 3, 1, 3);
    l.Areas[ccBtn3] = span(2, 3, 2, 3);
    l.Areas[ccSubtract] = span(3, 3, 3, 3);
    l.Areas[ccEqual] = span(4, 3, 4, 4);
    l.Areas[ccBtn0] = span(0, 4, 1, 4);
    l.Areas[ccDecimal] = span(2, 4, 2, 4);
    l.Areas[ccAdd] = span(3, 4, 3, 4);
    return l;
}

TRect TRzCalculator::AreaRect(TRzCalculatorArea Area) const
{
    return LayoutAreas().Areas[Area];
}

TRzCalculatorArea TRzCalculator::HitTest(int X, int Y) const
{
    TLayout l = LayoutAreas();
    POINT pt{X, Y};
    for (int a = ccBtn0; a <= ccValue; ++a)
        if (PtInRect(&l.Areas[a], pt))
            return TRzCalculatorArea(a);
    // ccValue stands both for the display and for no button at all, so a point in a gap between
    // buttons is reported the same way as one on the display.
    return ccValue;
}

TRzCalculatorArea TRzCalculator::AreaUnderMouse(int X, int Y) const
{
    TLayout l = LayoutAreas();
    POINT pt{X, Y};
    if (PtInRect(&l.Areas[ccValue], pt))
        return ccValue;
    for (int a = ccSet; a >= ccBtn0; --a)
        if (PtInRect(&l.Areas[a], pt))
            return TRzCalculatorArea(a);
    return ccValue;
}

// --- painting ---------------------------------------------------------------------------------------------

String TRzCalculator::DisplayText() const
{
    if (FErrorOccurred)
        return L"E";
    const wchar_t dec = DecimalSeparator();
    // The display shows the result after a calculation and the typed number during entry.
    long double v = FShowResult ? FResult : FNumber;
    String text;
    // FDecimalPlaces is 0 before the decimal point, 1 right after it, and one more for each digit
    // that follows. From 2 on, exactly the typed decimals are printed, so entering 1.50 leaves it
    // at 3 and shows two decimals, including the trailing zero.
    if (FDecimalPlaces < 2) {
        text = FloatToStr(double(v));
    } else {
        wchar_t buf[128];
        swprintf(buf, std::size(buf), L"%.*Lf", FDecimalPlaces - 1, v);
        text = buf;
        for (wchar_t& ch : text)
            if (ch == L'.')
                ch = dec;
    }
    // A whole number also ends in the separator: 5 is shown as "5." where the separator is a
    // point.
    if (text.find(dec) == String::npos)
        text += dec;
    return text;
}

void TRzCalculator::Paint()
{
    TCanvas* c = Canvas();
    TColor frame;
    if (FThemeAware && ThemesActive()) {
        frame = ThemedSystemColor(0);
        TRect all(0, 0, Width(), Height());
        TRect inside = PaintFrameRect(c, all, frame);
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(Color());
        c->FillRect(inside);
    } else {
        // Its OnPaint may free the pop-up.
        TFreeWatch self(this);
        TRzCustomPanel::Paint();
        if (self.Gone())
            return;
        frame = FlatColor();
    }
    // The canvas gets a copy, so bold buttons leave the control's own font unchanged. DrawDisplay
    // and DrawButton both rely on the canvas font set up here.
    c->Font()->Assign(Font());
    if (FBoldButtons)
        c->Font()->SetStyle(c->Font()->Style() | fsBold);
    TLayout l = LayoutAreas();
    for (int a = ccBtn0; a <= ccValue; ++a) {
        // Without the pop-up there is no Set button, and its rectangle is empty.
        if (a == ccSet && !FIsPopup)
            continue;
        if (a == ccValue)
            DrawDisplay(l.Areas[a], frame);
        else
            DrawButton(l.Areas[a], TRzCalculatorArea(a));
    }
}

void TRzCalculator::DrawDisplay(const TRect& R, TColor FrameColor)
{
    TCanvas* c = Canvas();
    TRect inside = PaintFrameRect(c, R, FrameColor);
    String text = DisplayText();
    HDC dc = c->Handle();
    c->Font()->SetColor(FCalculatorColors->DisplayFont());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(FCalculatorColors->Display());
    c->FillRect(inside);
    HFONT old = HFONT(SelectObject(dc, c->Font()->Handle()));
    // With right alignment the x coordinate passed to ExtTextOutW is the right edge of the text. A
    // number too long for the display is clipped at the left, so its last digits stay visible.
    UINT oldAlign = SetTextAlign(dc, TA_RIGHT | TA_TOP);
    SetTextColor(dc, ColorToColorRef(FCalculatorColors->DisplayFont()));
    SetBkColor(dc, ColorToColorRef(FCalculatorColors->Display()));
    RECT clip = inside;
    ExtTextOutW(dc, inside.right - 2, inside.top + (inside.Height() - FCharSize.y) / 2, ETO_CLIPPED, &clip,
                text.c_str(), UINT(text.size()), nullptr);
    // Alignment is a setting of the device context that later text output shares, so it is put
    // back after use.
    SetTextAlign(dc, oldAlign);
    SelectObject(dc, old);
    // The focus frame comes last, on top of the filled display; DoEnter and DoExit invalidate the
    // control so that it appears and disappears.
    if (Focused())
        PaintFrameRect(c, inside, LightenColor(FrameColor, 40));
}

void TRzCalculator::DrawButton(const TRect& R, TRzCalculatorArea Area)
{
    TCanvas* c = Canvas();
    const bool flat =
        BorderOuter() == fsFlat || BorderOuter() == fsFlatBold || BorderOuter() == fsFlatRounded;
    const bool themed = FThemeAware && ThemesActive();
    TRect r = R;
    // A themed button is drawn one pixel larger on each side than its layout cell; the
    // invalidation in SetOverArea and SetPressedArea includes that pixel.
    if (themed)
        InflateRect(&r, 1, 1);
    TColor face = clBtnFace, font = clWindowText;
    // The comparisons depend on the order of the areas: digits and the decimal point first, then
    // the four operators, then the command buttons.
    if (Area <= ccDecimal) {
        face = FCalculatorColors->NumberBtns();
        font = FCalculatorColors->NumberFont();
    } else if (Area <= ccDivide) {
        face = FCalculatorColors->OperatorBtns();
        font = FCalculatorColors->OperatorFont();
    } else if (Area <= ccSet) {
        face = FCalculatorColors->CommandBtns();
        font = FCalculatorColors->CommandFont();
    }
    // Both must match, so a held button springs up when the mouse leaves it and goes down again
    // when the mouse returns.
    const bool pressed = Area == FPressedArea && Area == FOverArea;

    TRect inside = r;
    bool drawnThemed = false;
    if (themed) {
        TThemeHandle theme(FHandle, L"BUTTON");
        if (theme) {
            RECT tr = r;
            DrawThemeBackground(theme.Get(), c->Handle(), BP_PUSHBUTTON, pressed ? PBS_PRESSED : PBS_NORMAL,
                                &tr, nullptr);
            c->Brush()->SetStyle(bsClear);
            drawnThemed = true;
        }
    }
    if (!drawnThemed) {
        // Without the platform's button element the pressed and normal looks come from the border painters.
        if (face == clBtnFace) {
            if (pressed)
                inside = PaintButtonBorder(c, r, true);
            else if (flat)
                inside = PaintFrameBorder(c, r, fsFlat);
            else
                inside = PaintCtl3DBorder(c, r, false);
        } else {
            if (pressed)
                inside = PaintColorButtonBorder(c, r, face, true);
            else if (flat)
                inside = PaintColorFrameBorder(c, r, face, fsFlat);
            else
                inside = PaintColorButtonBorder(c, r, face, false);
        }
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(face);
        c->FillRect(inside);
    }
    TRect caption = inside;
    if (pressed)
        OffsetRect(&caption, 2, 2);
    c->Font()->SetColor(font);
    c->Brush()->SetStyle(bsClear);
    DrawTextCenteredInRect(c, AreaCaption(Area), caption);
    c->Brush()->SetStyle(bsSolid);

    if (Area == ccSet) {
        // The upward arrow of the symbol font.
        c->Font()->SetName(L"Marlett");
        c->Font()->SetSize(Font()->Size() + 4);
        c->Font()->SetStyle(0);
        c->Brush()->SetStyle(bsClear);
        DrawTextCenteredInRect(c, L"5", caption);
        c->Brush()->SetStyle(bsSolid);
        // The display is painted after the Set button from the same canvas font, so the symbol
        // font, its size and its style must not remain in place.
        c->Font()->Assign(Font());
        c->Font()->SetColor(font);
        if (FBoldButtons)
            c->Font()->SetStyle(c->Font()->Style() | fsBold);
    }
}

// --- mouse and keys ---------------------------------------------------------------------------------------

void TRzCalculator::SetOverArea(TRzCalculatorArea Value)
{
    if (Value == FOverArea)
        return;
    // Hovering alone does not change how a button looks; only entering or leaving the pressed one
    // does. After pressing 7 and moving to 8, FOverArea still equals FPressedArea here, so 7 is
    // redrawn raised.
    bool touchesPressed = FOverArea == FPressedArea || Value == FPressedArea;
    FOverArea = Value;
    if (touchesPressed && FHandle && !IsRectEmpty(&FMouseOverRect)) {
        // FMouseOverRect holds the button that was last pressed, not the one now under the mouse.
        RECT r = FMouseOverRect;
        InflateRect(&r, 1, 1);
        InvalidateRect(FHandle, &r, FALSE);
    }
}

void TRzCalculator::SetPressedArea(TRzCalculatorArea Value)
{
    if (Value == FPressedArea)
        return;
    FPressedArea = Value;
    if (FHandle && !IsRectEmpty(&FMouseOverRect)) {
        RECT r = FMouseOverRect;
        InflateRect(&r, 1, 1);
        InvalidateRect(FHandle, &r, FALSE);
    }
}

void TRzCalculator::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // OnMouseDown, OnEnter, OnMouseMove and OnMouseUp may free the calculator.
    TFreeWatch self(this);
    TRzCustomPanel::MouseDown(Button, Shift, X, Y);
    if (self.Gone() || Button != mbLeft)
        return;
    if (!FIsPopup && Visible() && CanFocus() && !Focused()) {
        SetFocus();
        if (self.Gone())
            return;
    }
    TRect client(0, 0, Width(), Height());
    POINT pt{X, Y};
    // A press outside the buttons yields ccValue, which leaves the rectangle empty and no button
    // pressed.
    SetOverArea(PtInRect(&client, pt) ? AreaUnderMouse(X, Y) : ccValue);
    // The rectangle has to be stored before SetPressedArea, which invalidates it to show the
    // button down.
    FMouseOverRect = FOverArea == ccValue ? TRect() : AreaRect(FOverArea);
    SetPressedArea(FOverArea);
    // Moving off the button and back before letting go must be seen, also outside the window.
    if (FHandle)
        SetCapture(FHandle);
}

void TRzCalculator::MouseMove(TShiftState Shift, int X, int Y)
{
    TFreeWatch self(this);
    TRzCustomPanel::MouseMove(Shift, X, Y);
    if (self.Gone())
        return;
    TRect client(0, 0, Width(), Height());
    POINT pt{X, Y};
    // While the mouse is captured, positions outside the control arrive too; they count as
    // ccValue, which raises the held button.
    SetOverArea(PtInRect(&client, pt) ? AreaUnderMouse(X, Y) : ccValue);
}

void TRzCalculator::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TFreeWatch self(this);
    TRzCustomPanel::MouseUp(Button, Shift, X, Y);
    if (self.Gone() || Button != mbLeft)
        return;
    // Click compares the pressed area with the one under the mouse, so it finds a button only if
    // it runs before this reset.
    SetPressedArea(ccValue);
    if (FHandle && GetCapture() == FHandle)
        ReleaseCapture();
}

void TRzCalculator::Click()
{
    // Letting go over a different area than the one pressed cancels the click.
    if (FPressedArea != FOverArea)
        return;
    TRzCalculatorArea a = FPressedArea;
    if (a == ccValue)
        return;
    // OnChange and OnSetBtnClick may free the calculator (with the pop-up's owner).
    TFreeWatch self(this);
    if (a <= ccBtn9)
        EnterDigit(a - ccBtn0);
    else if (a == ccDecimal)
        EnterDecimalPoint();
    else if (a == ccAdd)
        EnterOperator(calcAdd);
    else if (a == ccSubtract)
        EnterOperator(calcSubtract);
    else if (a == ccMultiply)
        EnterOperator(calcMultiply);
    else if (a == ccDivide)
        EnterOperator(calcDivide);
    else if (a == ccClear)
        Clear();
    else if (a == ccEqual)
        Equals();
    else if (a == ccSet)
        AcceptFromPopup();
    // The action may have run a handler that freed the control, so no member may be touched before
    // this check.
    if (self.Gone())
        return;
    // The Set button may have closed the pop-up, and with it freed the calculator's window.
    if (FHandle)
        Update();
    TRzCustomPanel::Click();
}

void TRzCalculator::KeyDown(WORD& Key, TShiftState Shift)
{
    TFreeWatch self(this);
    TRzCustomPanel::KeyDown(Key, Shift);
    if (self.Gone())
        return;
    // Each entry call in this method ends its path, because Equals and AcceptFromPopup can run
    // handlers that free the calculator.
    if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD9) {
        EnterDigit(Key - VK_NUMPAD0);
        return;
    }
    if (Key == VK_RETURN) {
        if (FIsPopup)
            AcceptFromPopup();
        else
            Equals();
        return;
    }
    if (Key == VK_DECIMAL) {
        EnterDecimalPoint();
        return;
    }
    // The mapping yields the key's unshifted character, so Shift is tested separately below:
    // Shift+8 multiplies and Shift+= adds. The mask drops the high bit that marks a dead key.
    wchar_t ch = wchar_t(MapVirtualKeyW(Key, MAPVK_VK_TO_CHAR) & 0xFFFF);
    const bool shift = Shift & ssShift;
    if (ch == L'-')
        EnterOperator(calcSubtract);
    else if (ch == L'/')
        EnterOperator(calcDivide);
    else if (ch >= L'0' && ch <= L'9') {
        if (shift && ch == L'8')
            EnterOperator(calcMultiply);
        else
            EnterDigit(ch - L'0');
    } else if (ch == L'*')
        EnterOperator(calcMultiply);
    else if (ch == L'=') {
        if (shift)
            EnterOperator(calcAdd);
        else
            Equals();
    } else if (ch == L'+')
        EnterOperator(calcAdd);
    else if (ch == L'C' || ch == L'c')
        Clear();
    else if (ch != 0 && ch == DecimalSeparator())
        EnterDecimalPoint();
}

void TRzCalculator::DoEnter()
{
    TRzCustomPanel::DoEnter();
    Invalidate();
}

void TRzCalculator::DoExit()
{
    TRzCustomPanel::DoExit();
    Invalidate();
}

void TRzCalculator::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case WM_NCHITTEST: {
        TRzCustomPanel::Dispatch(M);
        // The message carries screen coordinates. The casts to short keep them signed, as monitors
        // to the left of or above the primary one have negative positions.
        TPoint p = ScreenToClient(TPoint(short(LOWORD(M.LParam)), short(HIWORD(M.LParam))));
        SetOverArea(AreaUnderMouse(p.x, p.y));
        return;
    }
    case WM_GETDLGCODE:
        // In a dialog the arrow keys then reach the calculator instead of moving the focus.
        M.Result = DLGC_WANTARROWS;
        return;
    case WM_ERASEBKGND:
        // Reports the background as erased, leaving all drawing to Paint, which avoids flicker.
        M.Result = 1;
        return;
    case WM_CREATE:
        TRzCustomPanel::Dispatch(M);
        // A press begun in an earlier window must not leave a button down in the new one.
        FPressedArea = ccValue;
        return;
    case CM_FONTCHANGED:
        TRzCustomPanel::Dispatch(M);
        MeasureCharSize();
        return;
    default:
        TRzCustomPanel::Dispatch(M);
        return;
    }
}

void TRzCalculator::Change()
{
    THandlerEntry::Call(OnChange, this);
}

void TRzCalculator::SetBtnClick()
{
    if (FIsPopup)
        THandlerEntry::Call(OnSetBtnClick, this);
}

// --- arithmetic -------------------------------------------------------------------------------------------

void TRzCalculator::SetShowResult(bool Value)
{
    // The repaint is unconditional on purpose: EnterDigit changes FNumber while the flag often
    // stays false, and the display still has to follow.
    FShowResult = Value;
    Invalidate();
}

void TRzCalculator::SetError(bool Value)
{
    FErrorOccurred = Value;
    Invalidate();
}

void TRzCalculator::StartNewNumber()
{
    // FNumber keeps its value; the flag makes the next digit replace it instead of being appended.
    FFirstDigit = true;
    FDecimalPlaces = 0;
}

void TRzCalculator::EnterDigit(int Digit)
{
    if (FErrorOccurred)
        return;
    if (FFirstDigit) {
        FNumber = Digit;
        FFirstDigit = false;
    } else if (FDecimalPlaces == 0) {
        // Before the decimal point each digit shifts the number one place: 12 followed by 3
        // becomes 12 * 10 + 3 = 123. A number that grows beyond the floating-point range becomes
        // an error.
        FNumber = std::fabs(FNumber) * 10 + Digit;
        if (!std::isfinite(FNumber)) {
            SetError(true);
            return;
        }
    } else {
        // FDecimalPlaces is the position of the digit now being typed. After "1." it is 1, so 5
        // adds 5 / 10 and raises it to 2; a following 7 adds 7 / 100, giving 1.57.
        FNumber = std::fabs(FNumber) + Digit / std::pow(10.0L, FDecimalPlaces);
        ++FDecimalPlaces;
    }
    SetShowResult(false);
}

void TRzCalculator::EnterDecimalPoint()
{
    // Once a decimal has been typed, a further point is ignored; a point repeated before that just
    // sets the same state again.
    if (FErrorOccurred || FDecimalPlaces > 1)
        return;
    // A number that begins with the point starts from zero, so .5 is entered as 0.5 and does not
    // continue the old value.
    if (FFirstDigit) {
        FNumber = 0;
        SetShowResult(false);
    }
    FDecimalPlaces = 1;
    FFirstDigit = false;
    Invalidate();
}

void TRzCalculator::TakeFirstOperand()
{
    // With an operand already taken, the pending operation is carried out first. Operators thus
    // work from left to right without precedence: 2 + 3 * 4 = adds to 5 and then multiplies to 20.
    if (!FFirstNumber) {
        Calculate();
        return;
    }
    FFirstNumber = false;
    if (FCurrentOperation == calcNone)
        FResult = FNumber;
}

void TRzCalculator::EnterOperator(TRzCalculatorOperation Operation)
{
    if (FErrorOccurred)
        return;
    // The pending operation must be completed before the new operator overwrites it.
    TakeFirstOperand();
    FCurrentOperation = Operation;
    StartNewNumber();
}

void TRzCalculator::Equals()
{
    if (FErrorOccurred)
        return;
    Calculate();
    StartNewNumber();
    FFirstNumber = true;
    // The calculation is complete: digits typed next begin a new one, and an operator goes on from the
    // result shown rather than from the last operand.
    if (!FErrorOccurred) {
        FCurrentOperation = calcNone;
        // After 2 + 3 = both numbers are 5, so a following + 4 = gives 9. Pressing = again finds
        // no operation pending and leaves 5 in place.
        FNumber = FResult;
    }
    // This stays the last statement, since the handler may free the calculator.
    Change();
}

void TRzCalculator::Calculate()
{
    switch (FCurrentOperation) {
    case calcNone:
        // With no operation pending, the number just entered becomes the result.
        FResult = FNumber;
        StartNewNumber();
        FFirstNumber = true;
        break;
    case calcAdd:
        FResult = FResult + FNumber;
        break;
    case calcSubtract:
        FResult = FResult - FNumber;
        break;
    case calcMultiply:
        FResult = FResult * FNumber;
        break;
    case calcDivide:
        // A divisor this close to zero counts as zero; the method returns with FResult unchanged
        // and the display shows the error.
        if (std::fabs(FNumber) <= 1E-16L) {
            SetError(true);
            return;
        }
        FResult = FResult / FNumber;
        break;
    }
    // Catches overflow in all the operations, so an infinite or undefined value is shown as an
    // error and not as a number.
    if (!std::isfinite(FResult)) {
        SetError(true);
        return;
    }
    SetShowResult(true);
}

void TRzCalculator::AcceptFromPopup()
{
    // Set applies the number on the display: a pending operation is completed with it, and a number typed
    // after a result replaces that result, as a calculator's user expects.
    if (!FErrorOccurred && (!FFirstNumber || !FShowResult))
        Calculate();
    // For 2 + 3 the result is now 5; for a 7 typed after a finished result no operation is
    // pending, so the result becomes 7. The handler may free the calculator, so nothing follows
    // this call.
    SetBtnClick();
}

void TRzCalculator::Clear()
{
    // Resets operands, pending operation and entry state together with the error, which makes
    // entry possible again.
    FResult = 0;
    FNumber = 0;
    FCurrentOperation = calcNone;
    FFirstDigit = true;
    FFirstNumber = true;
    FDecimalPlaces = 0;
    SetError(false);
    SetShowResult(true);
}
