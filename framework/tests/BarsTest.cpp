// Tests of the framework's bars and speed button over the system's windows: the status bar gives the
// window its parts, texts, alignment and owner-drawn parts; the tool bar its buttons with their states,
// clicks through the window's commands and custom-draw events; speed buttons of a group keep one down.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "framework/Buttons.h"
#include "framework/ComCtrlsBars.h"
#include "framework/Forms.h"
#include "framework/TypInfo.h"

namespace {

// The window paints itself into a bitmap: windows off screen paint nothing visible on their own.
void PaintIntoBitmap(HWND Wnd)
{
    TBitmap b(320, 40, pf32bit);
    SendMessageW(Wnd, WM_PAINT, WPARAM(b.Canvas()->Handle()), 0);
}

String PartTextOf(HWND Bar, int Index)
{
    wchar_t buf[256] = {};
    SendMessageW(Bar, SB_GETTEXTW, WPARAM(Index), LPARAM(buf));
    return buf;
}

class Bars : public ::testing::Test {
protected:
    void SetUp() override { Form.SetBounds(-3000, -3000, 320, 200); }
    TForm Form{nullptr};
};

TEST_F(Bars, StatusBarGivesTheWindowItsPartsTextsAndAlignment)
{
    auto* bar = new TStatusBar(&Form);
    bar->SetParent(&Form);
    bar->SetBounds(0, 170, 300, 22);
    const struct {
        int Width;
        const wchar_t* Text;
        TAlignment Align;
        const wchar_t* Shown;
    } panels[] = {
        {80, L"One", taLeftJustify, L"One"},
        {90, L"Two", taCenter, L"\tTwo"},
        {50, L"Three", taRightJustify, L"\t\tThree"},
    };
    for (const auto& p : panels) {
        TStatusPanel* sp = bar->Panels()->Add();
        sp->SetWidth(p.Width);
        sp->SetText(p.Text);
        sp->SetAlignment(p.Align);
    }
    const HWND h = bar->Handle();
    int edges[4] = {};
    ASSERT_EQ(SendMessageW(h, SB_GETPARTS, 4, LPARAM(edges)), 3);
    EXPECT_EQ(edges[0], 80);
    EXPECT_EQ(edges[1], 170);
    EXPECT_EQ(edges[2], -1); // the last part reaches the bar's end
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(PartTextOf(h, i), panels[i].Shown) << i;

    // A text set later reaches the window, and the simple mode shows the simple text.
    bar->Panels()->Items(0)->SetText(L"Changed");
    EXPECT_EQ(PartTextOf(h, 0), L"Changed");
    bar->SetSimpleText(L"Simple");
    bar->SetSimplePanel(true);
    EXPECT_EQ(SendMessageW(h, SB_ISSIMPLE, 0, 0), 1);
    bar->SetSimplePanel(false);
    EXPECT_EQ(SendMessageW(h, SB_ISSIMPLE, 0, 0), 0);
    EXPECT_EQ(PartTextOf(h, 0), L"Changed");
    EXPECT_THROW(bar->Panels()->Items(3), EListError);
}

TEST_F(Bars, StatusBarOwnerDrawnPanelsArePaintedByOnDrawPanel)
{
    auto* bar = new TStatusBar(&Form);
    bar->SetParent(&Form);
    bar->SetBounds(0, 170, 300, 22);
    bar->Panels()->Add()->SetWidth(100);
    TStatusPanel* owner = bar->Panels()->Add();
    owner->SetStyle(psOwnerDraw);
    std::vector<TStatusPanel*> drawn;
    bar->OnDrawPanel = [&](TStatusBar* Sender, TStatusPanel* Panel, const TRect& R) {
        EXPECT_EQ(Sender, bar);
        EXPECT_GT(R.Width(), 0);
        drawn.push_back(Panel);
    };
    // The status bar window paints nothing while it is hidden.
    Form.Show();
    PaintIntoBitmap(bar->Handle());
    Form.Hide();
    ASSERT_FALSE(drawn.empty());
    for (TStatusPanel* p : drawn)
        EXPECT_EQ(p, owner);
}

TEST_F(Bars, ToolBarButtonsCarryTheirStatesAndClickThroughTheWindow)
{
    auto* bar = new TToolBar(&Form);
    bar->SetParent(&Form);
    bar->SetBounds(0, 0, 300, 30);
    bar->SetButtonSize(30, 24); // before the window exists
    TToolButton* b[3];
    for (auto& x : b) {
        x = new TToolButton(&Form);
        x->SetToolBar(bar);
    }
    b[1]->SetStyle(tbsSeparator);
    b[2]->SetStyle(tbsCheck);
    const HWND h = bar->Handle();
    ASSERT_EQ(SendMessageW(h, TB_BUTTONCOUNT, 0, 0), 3);
    for (int i = 0; i < 3; ++i) {
        TBBUTTON t{};
        ASSERT_TRUE(SendMessageW(h, TB_GETBUTTON, WPARAM(i), LPARAM(&t)));
        EXPECT_EQ(bar->ButtonOfData(t.dwData), b[i]);
        EXPECT_EQ(b[i]->Index(), i);
        EXPECT_GT(b[i]->Width(), 0);
    }
    // Buttons take the bar's button size, given before or after the window was made.
    EXPECT_EQ(b[0]->Width(), 30);
    EXPECT_EQ(b[0]->Height(), 24);
    bar->SetButtonSize(40, 26);
    EXPECT_EQ(b[2]->Width(), 40);
    EXPECT_EQ(b[2]->Height(), 26);
    b[0]->SetEnabled(false);
    EXPECT_FALSE(SendMessageW(h, TB_ISBUTTONENABLED, 1, 0));
    b[2]->SetDown(true);
    EXPECT_TRUE(SendMessageW(h, TB_ISBUTTONCHECKED, 3, 0));

    // The window's command for a check button reads its state back and clicks it.
    int clicks = 0;
    b[2]->OnClick = [&](TObject*) { ++clicks; };
    SendMessageW(h, TB_CHECKBUTTON, 3, FALSE);
    SendMessageW(Form.Handle(), WM_COMMAND, MAKEWPARAM(3, BN_CLICKED), LPARAM(h));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(b[2]->Down());

    // A button freed leaves the bar.
    delete b[0];
    EXPECT_EQ(SendMessageW(h, TB_BUTTONCOUNT, 0, 0), 2);
    EXPECT_EQ(b[2]->Index(), 1);
}

TEST_F(Bars, ToolBarAsksTheCustomDrawEventsForTheBarAndEveryButton)
{
    auto* bar = new TToolBar(&Form);
    bar->SetParent(&Form);
    bar->SetBounds(0, 0, 300, 30);
    for (int i = 0; i < 2; ++i)
        (new TToolButton(&Form))->SetToolBar(bar);
    int bars = 0;
    std::vector<TToolButton*> buttons;
    bar->OnAdvancedCustomDraw = [&](TToolBar*, const TRect&, TCustomDrawStage Stage, bool&) {
        if (Stage == cdPrePaint)
            ++bars;
    };
    bar->OnAdvancedCustomDrawButton = [&](TToolBar*, TToolButton* B, TCustomDrawState, TCustomDrawStage,
                                          TTBCustomDrawFlags&, bool& DefaultDraw) {
        buttons.push_back(B);
        DefaultDraw = false;
    };
    PaintIntoBitmap(bar->Handle());
    EXPECT_GE(bars, 1);
    ASSERT_GE(buttons.size(), 2u);
    EXPECT_EQ(buttons[0], bar->Buttons(0));
    EXPECT_EQ(buttons[1], bar->Buttons(1));
}

TEST_F(Bars, SpeedButtonsOfAGroupKeepOneDown)
{
    TSpeedButton* b[3];
    for (auto& x : b) {
        x = new TSpeedButton(&Form);
        x->SetParent(&Form);
        x->SetGroupIndex(1);
    }
    auto* single = new TSpeedButton(&Form);
    single->SetParent(&Form);
    single->SetDown(true);
    EXPECT_FALSE(single->Down()); // outside a group a button never stays down

    b[0]->SetDown(true);
    b[1]->SetDown(true);
    EXPECT_FALSE(b[0]->Down());
    EXPECT_TRUE(b[1]->Down());
    EXPECT_EQ(b[1]->FState, TSpeedButton::bsExclusive);
    b[1]->SetDown(false); // the last one down stays down
    EXPECT_TRUE(b[1]->Down());
    b[1]->SetAllowAllUp(true);
    b[1]->SetDown(false);
    EXPECT_FALSE(b[1]->Down());

    // Its look properties are published by name.
    b[2]->SetLayout(TSpeedButton::blGlyphTop);
    EXPECT_EQ(GetOrdProp(b[2], L"Layout"), TSpeedButton::blGlyphTop);
    SetOrdProp(b[2], L"Margin", 3);
    EXPECT_EQ(b[2]->Margin(), 3);
    EXPECT_EQ(GetObjectProp(b[2], L"Glyph"), b[2]->Glyph());
}

TEST_F(Bars, SpeedButtonPressesAndClicksWithTheMouse)
{
    auto* b = new TSpeedButton(&Form);
    b->SetParent(&Form);
    b->SetBounds(10, 10, 60, 24);
    int clicks = 0;
    b->OnClick = [&](TObject*) { ++clicks; };
    b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(b->FState, TSpeedButton::bsDown);
    b->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 5));
    EXPECT_EQ(b->FState, TSpeedButton::bsUp);
    b->Perform(WM_LBUTTONUP, 0, MAKELPARAM(100, 5));
    EXPECT_EQ(clicks, 0); // released off the button
    b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    b->Perform(WM_LBUTTONUP, 0, MAKELPARAM(6, 6));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(b->FState, TSpeedButton::bsUp);
}

} // namespace
