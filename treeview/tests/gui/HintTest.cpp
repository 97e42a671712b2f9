// The tree's hints on a shown form, driven by the real mouse: a cut-off cell shows its full text over the
// cell and a fitting one shows nothing, column hints over the header, node hints and the control's hint in
// the empty area, no hint while another window holds the capture, and a hint at the screen's edge stays
// on the desktop.

#include <gtest/gtest.h>

#include <windows.h>

#include "treeview/DataDrawTree.h"
#include "treeview/tests/ExchangeFixture.h"
#include "framework/tests/gui/GuiInput.h"

namespace {

// Drives the tree's hints with the real pointer and checks the hint window's text and place, the
// tree's states and the pixels on the screen. The fixture puts a tree with one short and one
// overlong caption on a borderless form; the tests hover a cell, the header or the empty area,
// pump messages until a hint shows, and then read its window. The hint window belongs to
// Application, not to the tree, so the tests share it and cancel it at both ends. A draw tree that
// sizes and paints its own hints is tested apart, on a form of its own.
struct HintForm : ::testing::Test {
    TForm* Form = nullptr;
    TExchangeTree* Tree = nullptr;
    PDataNode Short = nullptr, Long = nullptr;
    // Has to stay wider than column 0 even at the 170 pixels of the screen edge test, and fit once
    // that column is widened to 390.
    const String LongText = L"a caption far too long for its narrow column";

    void SetUp() override
    {
        Application->CancelHint();
        Form = new TForm(Application);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(60, 60, 420, 220);
        Tree = new TExchangeTree(Form);
        Tree->SetParent(Form);
        Tree->SetBounds(10, 10, 400, 200);
        Tree->SetShowHint(true);
        Tree->HintMode = hmTooltip;
        Tree->HintAnimation = hatNone;
        // Added first, so its Index is 0, which the node hint test expects in "hint of row 0".
        Short = Tree->Add(nullptr, L"short", L"1");
        Long = Tree->Add(nullptr, LongText, L"2");
        Form->Show();
        SetForegroundWindow(Form->Handle());
        Tree->SetFocus();
        gui::PumpFor(50);
    }
    void TearDown() override
    {
        // The hint goes before the form does; the tree was made with Form as its owner and is not
        // deleted separately.
        Application->CancelHint();
        delete Form;
    }
    // Null unless the application's current hint window is the tree's own class, has a handle and
    // is visible. An ordinary hint therefore counts as none here.
    TDataTreeHintWindow* ShownHint()
    {
        auto* w = dynamic_cast<TDataTreeHintWindow*>(Application->HintWindow());
        return w && w->HandleAllocated() && IsWindowVisible(w->Handle()) ? w : nullptr;
    }
    // Accepts a hint window of whatever class, so a test that expects silence also fails on an
    // ordinary hint.
    THintWindow* AnyShownHint()
    {
        THintWindow* w = Application->HintWindow();
        return w && w->HandleAllocated() && IsWindowVisible(w->Handle()) ? w : nullptr;
    }
    // X and Y are client coordinates of the tree; a negative Y reaches the header, which lies
    // above the client area. The pointer first goes to the screen's corner and messages are
    // pumped, so each hover comes to its target from outside the tree.
    void Hover(int X, int Y)
    {
        gui::MoveTo(POINT{0, 0});
        gui::PumpFor(30);
        POINT p{X, Y};
        ClientToScreen(Tree->Handle(), &p);
        gui::MoveTo(p);
        // A second small move, as a resting hand makes: the request comes from a mouse move.
        p.x += 1;
        gui::MoveTo(p);
    }
    void HoverText(PDataNode Node, TColumnIndex Column)
    {
        TRect r = Tree->GetDisplayRect(Node, Column, true);
        Hover(r.left + 6, (r.top + r.bottom) / 2);
    }
    // Hovers until the hint shows. On a loaded machine the display can take the pointer's move before it has
    // put a window just moved or shown at its place, and the tree then never hears of the mouse: the hand
    // rests again, as a user's would.
    bool HoverTextUntilHint(PDataNode Node, TColumnIndex Column)
    {
        // Six tries of up to five seconds each, ending at the first visible hint. True says only
        // that some tree hint shows; the callers check which one.
        for (int attempt = 0; attempt < 6; ++attempt) {
            HoverText(Node, Column);
            if (gui::PumpUntil([&] { return ShownHint() != nullptr; }, 5000))
                return true;
        }
        return false;
    }
};

} // namespace

TEST_F(HintForm, CutOffCellShowsItsFullTextOverTheCell_FittingCellShowsNothing)
{
    ASSERT_TRUE(HoverTextUntilHint(Long, 0)) << "a tooltip for the cut-off text";
    TDataTreeHintWindow* hint = ShownHint();
    EXPECT_EQ(hint->HintData().HintText, LongText);
    EXPECT_TRUE(Tree->HasState(tsHint));
    RECT window{};
    GetWindowRect(hint->Handle(), &window);
    TRect text = Tree->GetDisplayRect(Long, 0, true, true, true);
    TPoint textTopLeft = Tree->ClientToScreen(TPoint(text.left, text.top));
    // The window starts one pixel left of and above the text, so a text at screen point (100, 80)
    // has its tooltip at (99, 79).
    EXPECT_EQ(window.left, textTopLeft.x - 1) << "the tooltip lies over the cell's text";
    EXPECT_EQ(window.top, textTopLeft.y - 1);
    EXPECT_GT(window.right - window.left, Tree->Header().Columns()[0].Width()) << "the whole text shows";
    gui::SaveScreen(L"TreeView_Tooltip", gui::ScreenRectOf(Form->Handle()));

    HoverText(Short, 0);
    // An absent hint gives no event to wait for, so a fixed time is pumped before looking.
    gui::PumpFor(300);
    EXPECT_EQ(ShownHint(), nullptr) << "a text that fits needs no tooltip";
    EXPECT_FALSE(Tree->HasState(tsHint));

    Tree->Header().Columns()[0].SetWidth(390);
    gui::PumpFor(50);
    HoverText(Long, 0);
    gui::PumpFor(300);
    EXPECT_EQ(ShownHint(), nullptr) << "widened, the column shows the text itself";
}

TEST_F(HintForm, HeaderShowsColumnHintsOnlyWhereAColumnHasOne)
{
    Tree->Header().SetOptions(Tree->Header().Options() | hoShowHint);
    Tree->Header().Columns()[1].Hint = L"Values of the rows";
    int headerY = -Tree->Header().Height() / 2;
    TDataTreeColumn& second = Tree->Header().Columns()[1];
    Hover(second.Left() + 20, headerY);
    ASSERT_TRUE(gui::PumpUntil([&] { return ShownHint() != nullptr; }));
    EXPECT_EQ(ShownHint()->HintData().HintText, L"Values of the rows");
    RECT window{};
    GetWindowRect(ShownHint()->Handle(), &window);
    // Client y 0 is the header's lower edge.
    EXPECT_GE(window.top, Tree->ClientToScreen(TPoint(0, 0)).y) << "below the header";
    gui::SaveScreen(L"TreeView_HeaderHint", gui::ScreenRectOf(Form->Handle()));

    Hover(Tree->Header().Columns()[0].Left() + 20, headerY);
    gui::PumpFor(300);
    EXPECT_EQ(ShownHint(), nullptr) << "a column without a hint";
}

TEST_F(HintForm, NodeHintsAndTheControlsHintBelowTheNodes)
{
    Tree->HintMode = hmHintAndDefault;
    // The bar parts the short hint from the long one; only "The tree" is expected in the window.
    Tree->Hint = L"The tree|and its long help";
    Tree->OnGetHint = [](TBaseDataTree*, PDataNode Node, TColumnIndex Column, TVTTooltipLineBreakStyle&,
                         String& HintText) { HintText = L"hint of row " + std::to_wstring(Node->Index); };
    ASSERT_TRUE(HoverTextUntilHint(Short, 1));
    EXPECT_EQ(ShownHint()->HintData().HintText, L"hint of row 0");
    RECT window{};
    GetWindowRect(ShownHint()->Handle(), &window);
    TRect row = Tree->GetDisplayRect(Short, 1, false);
    EXPECT_GE(window.top, Tree->ClientToScreen(TPoint(0, row.bottom)).y) << "below the row";

    // A point below both rows. The wait compares the text as well, since the row's hint may still
    // be up when it begins.
    Hover(100, 150);
    ASSERT_TRUE(gui::PumpUntil([&] {
        return ShownHint() && ShownHint()->HintData().HintText == L"The tree";
    })) << "the short part of the control's hint where no node is";
}

TEST_F(HintForm, NoHintWhileAnotherWindowHoldsTheCapture)
{
    SetCapture(Form->Handle());
    HoverText(Long, 0);
    gui::PumpFor(400);
    // An EXPECT, not an ASSERT, so that a failure still reaches the release of the capture.
    EXPECT_EQ(AnyShownHint(), nullptr);
    ReleaseCapture();
}

TEST_F(HintForm, HintAtTheScreensEdgeStaysOnTheDesktop)
{
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    // On a screen 1920 wide the form spans 1720 to 1910, leaving ten pixels to its right for a
    // text wider than the 170 pixel column.
    Form->SetBounds(screenWidth - 200, 60, 190, 120);
    Tree->SetBounds(0, 0, 190, 120);
    Tree->Header().Columns()[0].SetWidth(170);
    gui::PumpFor(50);
    ASSERT_TRUE(HoverTextUntilHint(Long, 0));
    RECT window{};
    GetWindowRect(ShownHint()->Handle(), &window);
    EXPECT_LE(window.right, screenWidth);
    EXPECT_GT(window.right - window.left, 170) << "the whole text, moved left to fit";
}

TEST_F(HintForm, FadingHintEndsFullyDrawn_SystemSettingsChooseTheAnimation)
{
    Tree->HintAnimation = hatFade;
    Tree->SetAnimationDuration(40);
    ASSERT_TRUE(HoverTextUntilHint(Long, 0));
    EXPECT_TRUE(gui::PumpUntil([&] { return !Tree->HasState(tsInAnimation); })) << "the fade ends";
    gui::SaveScreen(L"TreeView_FadedTooltip", gui::ScreenRectOf(Form->Handle()));
    ASSERT_NE(ShownHint(), nullptr);
    RECT window{};
    GetWindowRect(ShownHint()->Handle(), &window);
    // Starting values that both miss their expected colours, so neither check can pass without a
    // probe having read the screen.
    COLORREF inside = 0, frame = 1;
    auto probe = [&] {
        HDC screen = GetDC(nullptr);
        // Right and bottom lie just outside the window, so minus 3 is two pixels in from its last
        // column and row: within the frame, on the background.
        inside = GetPixel(screen, window.right - 3, window.bottom - 3);
        frame = GetPixel(screen, window.left, window.top);
        ReleaseDC(nullptr, screen);
        return inside == ColorToColorRef(clInfoBk);
    };
    // Polled because the screen may show the last step later than the tree's state reports it;
    // frame keeps the value of the same final probe.
    EXPECT_TRUE(gui::PumpUntil(probe)) << "the last step shows the picture itself: " << inside;
    EXPECT_EQ(frame, RGB(0, 0, 0));

    // These two settings are system-wide, so they are read first and put back at the end. The
    // checks between are EXPECTs, which let the restoring calls run even after a failure.
    BOOL animation = FALSE, fade = FALSE;
    SystemParametersInfoW(SPI_GETTOOLTIPANIMATION, 0, &animation, 0);
    SystemParametersInfoW(SPI_GETTOOLTIPFADE, 0, &fade, 0);
    Tree->HintAnimation = hatSystemDefault;
    // The SET calls take the value itself in the pointer argument, not its address. With animation
    // off the result is no animation, whatever the fade setting; with it on, fade chooses between
    // fading and sliding.
    SystemParametersInfoW(SPI_SETTOOLTIPANIMATION, 0, LongToPtr(FALSE), 0);
    EXPECT_EQ(Tree->EffectiveHintAnimation(), hatNone);
    SystemParametersInfoW(SPI_SETTOOLTIPANIMATION, 0, LongToPtr(TRUE), 0);
    SystemParametersInfoW(SPI_SETTOOLTIPFADE, 0, LongToPtr(TRUE), 0);
    EXPECT_EQ(Tree->EffectiveHintAnimation(), hatFade);
    SystemParametersInfoW(SPI_SETTOOLTIPFADE, 0, LongToPtr(FALSE), 0);
    EXPECT_EQ(Tree->EffectiveHintAnimation(), hatSlide);
    SystemParametersInfoW(SPI_SETTOOLTIPANIMATION, 0, LongToPtr(animation), 0);
    SystemParametersInfoW(SPI_SETTOOLTIPFADE, 0, LongToPtr(fade), 0);
}

TEST(DrawTreeHint, DrawTreeSizesAndDrawsItsOwnHints)
{
    Application->CancelHint();
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(80, 300, 300, 150);
    auto* tree = new TDataDrawTree(&form);
    tree->SetParent(&form);
    tree->SetBounds(0, 0, 300, 150);
    tree->SetShowHint(true);
    tree->HintMode = hmHint;
    tree->HintAnimation = hatNone;
    tree->SetRootNodeCount(2);
    // Row 0 asks for a hint of 60 by 20 pixels, and row 1 returns an empty rectangle, which must
    // suppress the hint.
    tree->OnGetHintSize = [](TBaseDataTree*, PDataNode Node, TColumnIndex, TRect& R) {
        R = Node->Index == 0 ? TRect(0, 0, 60, 20) : TRect();
    };
    tree->OnDrawHint = [](TBaseDataTree*, TCanvas* Canvas, PDataNode, const TRect& R, TColumnIndex) {
        Canvas->Brush()->SetColor(clRed);
        Canvas->FillRect(R);
    };
    form.Show();
    SetForegroundWindow(form.Handle());
    tree->SetFocus();
    gui::PumpFor(50);
    auto shown = [] {
        auto* w = dynamic_cast<TDataTreeHintWindow*>(Application->HintWindow());
        return w && w->HandleAllocated() && IsWindowVisible(w->Handle()) ? w : nullptr;
    };
    auto hover = [&](int Row) {
        gui::MoveTo(POINT{0, 0});
        // Eight pixels below the top of the row: with rows 18 high, row 1 is hovered at y 26. No
        // header is set up, so row 0 is taken to start at client y 0.
        POINT p{40, Row * int(tree->DefaultNodeHeight()) + 8};
        ClientToScreen(tree->Handle(), &p);
        gui::MoveTo(p);
        p.x += 1;
        gui::MoveTo(p);
    };
    hover(0);
    ASSERT_TRUE(gui::PumpUntil([&] { return shown() != nullptr; }));
    RECT window{};
    GetWindowRect(shown()->Handle(), &window);
    EXPECT_EQ(window.right - window.left, 60);
    EXPECT_EQ(window.bottom - window.top, 20);
    // The window can be visible before its painting reaches the screen, so the middle pixel of the
    // 60 by 20 area is read until it turns red.
    EXPECT_TRUE(gui::PumpUntil([&] {
        HDC screen = GetDC(nullptr);
        COLORREF c = GetPixel(screen, window.left + 30, window.top + 10);
        ReleaseDC(nullptr, screen);
        return c == RGB(255, 0, 0);
    })) << "the tree drew the hint";
    hover(1);
    gui::PumpFor(400);
    EXPECT_EQ(shown(), nullptr) << "an empty size is no hint";
    Application->CancelHint();
}
