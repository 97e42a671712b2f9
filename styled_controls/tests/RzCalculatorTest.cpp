// The calculator panel on its own: key sequences and what the display shows, the size it takes, its mouse
// buttons pressed and released through its window's messages, and its painting.

#include <gtest/gtest.h>

#include <memory>

#include "framework/Forms.h"
#include "framework/Strings.h"
#include "styled_controls/RzPopup.h"
#include "styled_controls/tests/PixelProbe.h"

namespace {

// A calculator on a hidden 300 by 300 host window, driven without a visible form or real input.
// Tests send it keys or mouse messages, then read its display, result and areas. Changes counts
// the OnChange calls; that handler captures this, so a TCalcHost must stay where it was built and
// not be copied.
struct TCalcHost {
    TWinControl Host{nullptr};
    TRzCalculator* Calc;
    int Changes = 0;
    TCalcHost()
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetVisible(false);
        Host.SetBounds(0, 0, 300, 300);
        Host.HandleNeeded();
        Calc = new TRzCalculator(&Host);
        Calc->SetParent(&Host);
        // The font is fixed because the automatic size follows the height of its characters.
        Calc->Font()->SetName(L"Tahoma");
        Calc->Font()->SetHeight(-11);
        Calc->OnChange = [this](TObject*) { ++Changes; };
    }
    // One key press as the keyboard reports it: the virtual key, with Shift held when asked.
    void Key(WORD Vk, bool Shift = false)
    {
        // Shift is not part of a key-down message, so it has to be set in the thread's keyboard
        // state before the message goes out. Only the VK_SHIFT entry is changed, and it is put
        // back afterwards so that one key cannot affect the next.
        BYTE state[256] = {};
        GetKeyboardState(state);
        BYTE old = state[VK_SHIFT];
        state[VK_SHIFT] = Shift ? 0x80 : 0;
        SetKeyboardState(state);
        Calc->Perform(WM_KEYDOWN, Vk, 1);
        state[VK_SHIFT] = old;
        SetKeyboardState(state);
    }
    // Characters typed on the main keyboard: digits, "+-*/=.", "C" and Enter as "\r".
    void Keys(const String& S)
    {
        for (wchar_t c : S) {
            if (c == L'\r') {
                Key(VK_RETURN);
                continue;
            }
            // VkKeyScanW gives the virtual key in the low byte and, in bit 0 of the high byte,
            // whether Shift is needed. On a US layout "*" becomes '8' with Shift. The answer
            // follows the active keyboard layout, and a character with no key there comes back as
            // -1.
            SHORT vk = VkKeyScanW(c);
            Key(LOBYTE(vk), (HIBYTE(vk) & 1) != 0);
        }
    }
    // Presses at the centre of A, drags to the centre of ReleaseOver and lets go there. The move
    // is sent even when both are the same area. The release carries 0 because no button is down
    // any more.
    void Press(TRzCalculatorArea A, TRzCalculatorArea ReleaseOver)
    {
        TRect a = Calc->AreaRect(A), b = Calc->AreaRect(ReleaseOver);
        Calc->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM((a.left + a.right) / 2, (a.top + a.bottom) / 2));
        Calc->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((b.left + b.right) / 2, (b.top + b.bottom) / 2));
        Calc->Perform(WM_LBUTTONUP, 0, MAKELPARAM((b.left + b.right) / 2, (b.top + b.bottom) / 2));
    }
    void Click(TRzCalculatorArea A) { Press(A, A); }
};

// Expected texts are written with "." and turned into the current locale's separator here, so the
// comparisons do not depend on regional settings.
String Dec(const String& S)
{
    String r = S;
    for (wchar_t& c : r)
        if (c == L'.')
            c = FormatSettings().DecimalSeparator;
    return r;
}

} // namespace

TEST(RzCalculator, AutoSizeIsASquareOfFiveCharacterHeightsAndRoomForTheGaps)
{
    TCalcHost h;
    HDC dc = GetDC(nullptr);
    // Measures "0" in the calculator's own font, so the expected size follows the font Windows
    // really supplies. The old font goes back into the DC before its release.
    HGDIOBJ old = SelectObject(dc, h.Calc->Font()->Handle());
    SIZE s{};
    GetTextExtentPoint32W(dc, L"0", 1, &s);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(h.Calc->Width(), 5 * s.cy + 84);
    EXPECT_EQ(h.Calc->Height(), 5 * s.cy + 84);
    // A character height of 13 gives 5 * 13 + 84 = 149. The literal is checked only at that
    // height, since another display scale or font may measure differently.
    if (s.cy == 13)
        EXPECT_EQ(h.Calc->Width(), 149);
    h.Calc->SetBounds(0, 0, 300, 40);
    EXPECT_EQ(h.Calc->Width(), 5 * s.cy + 84) << "an auto-sized calculator keeps its square";
    h.Calc->Font()->SetHeight(-20);
    EXPECT_GT(h.Calc->Width(), 5 * s.cy + 84) << "a larger font makes a larger square";
}

TEST(RzCalculator, KeySequencesAndTheDisplay)
{
    // Whole numbers are shown with a trailing separator, as in "15.", while typed fractions keep
    // their zeros, as in "1.50". Changes counts finished calculations: the second "*" in "2*3*"
    // already shows 6 but reports nothing. Division by zero counts once, and the keys after it are
    // ignored until C.
    struct TCase {
        const wchar_t* Keys;
        const wchar_t* Shown;
        int Changes;
    };
    const TCase cases[] = {
        {L"12+3=", L"15.", 1},
        {L"12+3\r", L"15.", 1},
        {L"7/0=", L"E", 1},
        {L"7/0=5+1=", L"E", 1},
        {L"7/0=C", L"0.", 1},
        {L".5", L"0.5", 0},
        {L".5.", L"0.5", 0},
        {L"1.50", L"1.50", 0},
        {L"9-12=", L"-3.", 1},
        {L"2*3*4=", L"24.", 1},
        {L"2*3*", L"6.", 0},
        {L"6/4=", L"1.5", 1},
        {L"12C", L"0.", 0},
        // After "=" a digit begins a new calculation; an operator goes on from the result.
        {L"12+3=4", L"4.", 1},
        {L"12+3=4+1=", L"5.", 2},
        {L"12+3=+1=", L"16.", 2},
        {L"12+3=*2=", L"30.", 2},
    };
    for (const TCase& c : cases) {
        // A new calculator for each row, so no pending operator or error carries over.
        TCalcHost h;
        h.Keys(c.Keys);
        EXPECT_EQ(h.Calc->DisplayText(), Dec(c.Shown)) << String(c.Keys);
        EXPECT_EQ(h.Changes, c.Changes) << String(c.Keys);
    }
}

TEST(RzCalculator, KeypadKeysAndShiftedOperators)
{
    TCalcHost h;
    h.Key(VK_NUMPAD4);
    h.Key('8', true); // Shift+8 multiplies
    h.Key(VK_NUMPAD2);
    h.Key(VK_DECIMAL);
    h.Key(VK_NUMPAD5);
    h.Key(VK_RETURN);
    EXPECT_EQ(h.Calc->DisplayText(), Dec(L"10."));
    EXPECT_EQ(h.Calc->Result(), 10);
    // Goes on from the result 10 without clearing, so 10 + 1 gives 11. The same key without Shift
    // is "=".
    h.Key(VK_OEM_PLUS, true); // Shift+= adds
    h.Key('1');
    h.Key(VK_OEM_PLUS);
    EXPECT_EQ(h.Calc->Result(), 11);
}

TEST(RzCalculator, ResultWrittenFromOutsideStartsAFreshEntry)
{
    TCalcHost h;
    h.Keys(L"7/0=");
    // Writing a result also ends the error state left by 7/0, and the written number serves as the
    // left operand: 2.5 * 4 = 10.
    h.Calc->SetResult(2.5L);
    EXPECT_EQ(h.Calc->DisplayText(), Dec(L"2.5"));
    h.Keys(L"*4=");
    EXPECT_EQ(h.Calc->Result(), 10);
    h.Calc->SetResult(2.5L);
    // Halves round to the even neighbour. Rounding up would turn 2.5 into 3, and cutting off would
    // turn 3.5 into 3, so the two values together rule out both.
    EXPECT_EQ(h.Calc->IntResult(), 2);
    h.Calc->SetResult(3.5L);
    EXPECT_EQ(h.Calc->IntResult(), 4);
}

TEST(RzCalculator, LayoutPlacesTheButtonsOnTheGrid)
{
    TCalcHost h;
    h.Calc->SetBounds(0, 0, 149, 149);
    // Client 149 less the lowered border twice (2 + 2 on each side) leaves 141; buttons (141 - 24) / 5 + 1.
    TRect seven = h.Calc->AreaRect(ccBtn7);
    // One column or row step is a 24 pixel button and a 4 pixel gap, 28 in all. The 7 is in the
    // first column, one row below the display: left 6, top 34, right 30, bottom 58.
    EXPECT_EQ(seven, TRect(2 + 4, 2 + 4 + 28, 2 + 4 + 24, 2 + 4 + 28 + 24));
    TRect zero = h.Calc->AreaRect(ccBtn0);
    EXPECT_EQ(zero.Width(), 2 * 24 + 4) << "0 spans two columns";
    EXPECT_EQ(h.Calc->AreaRect(ccClear).Height(), 2 * 24 + 4) << "C spans two rows";
    TRect set = h.Calc->AreaRect(ccSet);
    EXPECT_TRUE(IsRectEmpty(&set)) << "no Set button outside a pop-up";
    EXPECT_EQ(h.Calc->AreaRect(ccValue).right, h.Calc->AreaRect(ccClear).right);
    h.Calc->SetIsPopup(true);
    // In a pop-up the display gives up its last column, and Set takes that place above C.
    EXPECT_EQ(h.Calc->AreaRect(ccValue).right, h.Calc->AreaRect(ccDivide).right);
    EXPECT_EQ(h.Calc->AreaRect(ccSet).left, h.Calc->AreaRect(ccClear).left);
    EXPECT_EQ(h.Calc->HitTest(seven.left + 1, seven.top + 1), ccBtn7);
    // The point (1, 1) lies in the border, outside the grid, and is reported as the display.
    EXPECT_EQ(h.Calc->HitTest(1, 1), ccValue);
}

TEST(RzCalculator, MouseClicksOnlyWhereItWasPressedAndReleased)
{
    TCalcHost h;
    h.Click(ccBtn4);
    EXPECT_EQ(h.Calc->DisplayText(), Dec(L"4."));
    // Neither digit is entered: not the 5 that was pressed, nor the 6 under the release.
    h.Press(ccBtn5, ccBtn6);
    EXPECT_EQ(h.Calc->DisplayText(), Dec(L"4.")) << "released over another button";
    // Off the button and back before letting go: it clicks.
    TRect five = h.Calc->AreaRect(ccBtn5), six = h.Calc->AreaRect(ccBtn6);
    h.Calc->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(five.left + 3, five.top + 3));
    h.Calc->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(six.left + 3, six.top + 3));
    h.Calc->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(five.left + 3, five.top + 3));
    h.Calc->Perform(WM_LBUTTONUP, 0, MAKELPARAM(five.left + 3, five.top + 3));
    EXPECT_EQ(h.Calc->DisplayText(), Dec(L"45."));
    EXPECT_NE(GetCapture(), h.Calc->Handle()) << "the capture ends with the release";
    // A quick second click is one more digit: the window class asks for no double clicks.
    EXPECT_EQ(GetClassLongPtrW(h.Calc->Handle(), GCL_STYLE) & CS_DBLCLKS, 0u);
    h.Click(ccBtn7);
    h.Click(ccBtn7);
    EXPECT_EQ(h.Calc->DisplayText(), Dec(L"4577."));
    h.Click(ccAdd);
    h.Click(ccBtn3);
    h.Click(ccEqual);
    EXPECT_EQ(h.Calc->DisplayText(), Dec(L"4580."));
    EXPECT_EQ(h.Changes, 1);
    // Clicking the display changes nothing.
    h.Click(ccValue);
    EXPECT_EQ(h.Calc->DisplayText(), Dec(L"4580."));
}

TEST(RzCalculator, SetAppliesThePendingOperationAndAcceptsOnlyInAPopup)
{
    TCalcHost h;
    int accepted = 0;
    h.Calc->OnSetBtnClick = [&](TObject*) { ++accepted; };
    h.Keys(L"4*5\r");
    EXPECT_EQ(accepted, 0) << "outside a pop-up Enter is =";
    EXPECT_EQ(h.Calc->Result(), 20);
    h.Calc->SetIsPopup(true);
    // C drops the earlier 20, and 4*5 is left without "=", so the 20 checked below can only come
    // from Set finishing the multiplication.
    h.Keys(L"C4*5");
    h.Click(ccSet);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(h.Calc->Result(), 20);
    h.Keys(L"7/0=");
    // In a pop-up Enter acts as Set, while the "=" just before it only calculates and accepts
    // nothing.
    h.Key(VK_RETURN);
    EXPECT_EQ(accepted, 2) << "Set still accepts in the error state";
}

TEST(RzCalculator, SetAppliesTheNumberTypedAfterAResult)
{
    TCalcHost h;
    h.Calc->SetIsPopup(true);
    struct Case {
        const wchar_t* Keys;
        long double Want;
    } cases[] = {
        {L"7", 7},     // the edit's value replaced by a plain number
        {L"12", 12},   // more than one digit
        {L"", 1205},   // nothing typed: the value stays
        {L"2+3=", 5},  // a finished calculation
        {L"2+3=9", 9}, // a number typed after a finished calculation replaces it
        {L"C", 0},
    };
    for (const Case& c : cases) {
        // One calculator serves all the rows here. Writing 0 first makes 1205 a different value
        // each time, even after the row that leaves 1205 standing.
        h.Calc->SetResult(0);
        h.Calc->SetResult(1205); // as the numeric edit opens it
        int accepted = 0;
        h.Calc->OnSetBtnClick = [&](TObject*) { ++accepted; };
        h.Keys(c.Keys);
        h.Click(ccSet);
        EXPECT_EQ(accepted, 1) << WideToUtf8(c.Keys);
        EXPECT_EQ(h.Calc->Result(), c.Want) << WideToUtf8(c.Keys);
    }
}

TEST(RzCalculator, PaintsTheDisplayAndThePressedButtonInTheirColours)
{
    TCalcHost h;
    h.Calc->SetThemeAware(false);
    h.Calc->CalculatorColors()->SetColor(cciDisplay, clYellow);
    h.Calc->CalculatorColors()->SetColor(cciNumberBtns, clAqua);
    h.Calc->CalculatorColors()->SetColor(cciOperatorBtns, clLime);
    h.Keys(L"8");
    auto render = [&] {
        // Each call paints into a new bitmap, passing its DC in the message, so the images before
        // and after the press can be compared. The fuchsia ground matches none of the colours set
        // above, so an unpainted spot cannot pass for a painted one.
        auto bmp = SolidBitmap(h.Calc->Width(), h.Calc->Height(), clFuchsia);
        h.Calc->Perform(WM_PAINT, WPARAM(bmp->Canvas()->Handle()));
        return bmp;
    };
    auto bmp = render();
    TRect value = h.Calc->AreaRect(ccValue), nine = h.Calc->AreaRect(ccBtn9), plus = h.Calc->AreaRect(ccAdd);
    // The sample points keep off the edge lines and the captions, where other colours are drawn.
    EXPECT_EQ(PixelAt(*bmp, value.left + 3, value.top + 2), clYellow);
    EXPECT_EQ(PixelAt(*bmp, nine.left + 3, nine.bottom - 4), clAqua);
    EXPECT_EQ(PixelAt(*bmp, plus.left + 3, plus.bottom - 4), clLime);
    // The shown 8 stands at the display's right end.
    int darkRight = -1;
    for (int x = value.left; x < value.right; ++x)
        for (int y = value.top + 2; y < value.bottom - 2; ++y)
            if (ChannelDistance(PixelAt(*bmp, x, y), clBlack) < 80)
                darkRight = std::max(darkRight, x);
    EXPECT_GT(darkRight, value.right - 12);
    // Pressed, the button's top-left line turns dark.
    TRect four = h.Calc->AreaRect(ccBtn4);
    TColor upCorner = PixelAt(*bmp, four.left, four.top);
    h.Calc->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(four.left + 5, four.top + 5));
    // Painted while the button is still held, as the pressed look lasts only until the release.
    auto pressed = render();
    EXPECT_NE(PixelAt(*pressed, four.left, four.top), upCorner);
    h.Calc->Perform(WM_LBUTTONUP, 0, MAKELPARAM(four.left + 5, four.top + 5));
}
