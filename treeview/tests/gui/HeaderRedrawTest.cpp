// The header of a shown tree as the screen shows it when the client width changes without the window's
// size changing: the vertical scroll bar coming or going moves the columns, and the header must follow.

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "framework/tests/gui/GuiInput.h"
#include "treeview/tests/ExchangeFixture.h"

namespace {

// The screen's pixels of the tree's header strip.
std::vector<uint32_t> HeaderPixels(TBaseDataTree* Tree)
{
    RECT r;
    GetWindowRect(Tree->Handle(), &r);
    const int w = r.right - r.left, h = int(Tree->Header().Height());
    TBitmap bmp(w, h, pf32bit);
    HDC screen = GetDC(nullptr);
    BitBlt(bmp.Canvas()->Handle(), 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.push_back(uint32_t(bmp.Canvas()->Pixels(x, y)));
    return pixels;
}

} // namespace

// A list whose middle column takes what the others leave: when rows go and the scroll bar with them, the
// columns right of it move by the bar's width. The header on the screen shows them where they are now, as a
// full repaint of the window draws it, without waiting for the mouse to pass over it.
TEST(HeaderRedraw, FollowsTheColumnsWhenTheScrollBarComesAndGoes)
{
    gui::MoveTo(POINT{0, 0});
    auto* form = new TForm(Application);
    form->SetBorderStyle(bsNone);
    form->SetBounds(60, 60, 420, 260);
    auto* tree = new TExchangeTree(form);
    tree->SetParent(form);
    tree->SetBounds(10, 10, 400, 240);
    tree->Header().SetHeight(24);
    tree->Header().SetAutoSizeIndex(1);
    tree->Header().SetOptions(tree->Header().Options() | hoAutoResize);
    form->Show();
    gui::PumpFor(100);

    auto fill = [&](int Rows) {
        tree->Clear();
        for (int i = 0; i < Rows; ++i)
            tree->Add(nullptr, L"row " + IntToStr(i), L"value", L"note");
    };
    auto repainted = [&] {
        RedrawWindow(tree->Handle(), nullptr, nullptr,
                     RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        gui::PumpFor(50);
        return HeaderPixels(tree);
    };
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    for (int rows : {40, 2, 40}) {
        const int before = tree->ClientWidth();
        fill(rows);
        gui::PumpFor(100);
        ASSERT_EQ(tree->ClientWidth(), before + (rows == 2 ? bar : -bar)) << rows << " rows";
        const std::vector<uint32_t> shown = HeaderPixels(tree);
        EXPECT_TRUE(shown == repainted()) << "the header after the change to " << rows << " rows";
    }
    if (HasFailure())
        gui::SaveScreen(L"header-redraw-failed", gui::ScreenRectOf(form->Handle()));
    delete form;
}
