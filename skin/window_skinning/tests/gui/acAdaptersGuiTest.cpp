// The button and check box adapters under the real mouse, read from the screen: hovering moves the hot
// look from one button to the next, a click checks a check box whose glyph shows it at once, and the
// space bar presses and unchecks it, each shown at once.
// Screenshot: screens/adapter_buttons.png.

#include <gtest/gtest.h>

#include "firewall_ui/tests/gui/Screens.h"
#include "skin/window_skinning/acButtonWnd.h"
#include "skin/window_skinning/acCheckBoxWnd.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"
#include "framework/tests/gui/GuiInput.h"

namespace {

uint32_t ScreenPx(HWND Wnd, int X, int Y)
{
    POINT p{X, Y};
    ClientToScreen(Wnd, &p);
    return Rgb(*CaptureScreen(TRect(p.x, p.y, p.x + 1, p.y + 1)), 0, 0);
}

POINT CentreOf(HWND Wnd)
{
    RECT r{};
    GetWindowRect(Wnd, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

} // namespace

TEST(AdaptersGui, HoverMovesTheHotLookAndAClickChecksTheBox)
{
    InitAdapters();
    TAdapterSkin skin;
    skin.TwoState(L"BUTTON");
    skin.TwoState(L"CHECKBOX");
    skin.Section(L"GLOBALINFO", 0x000000, 0);
    skin.M->ConstData.IndexGLobalInfo = int16_t(skin.Index(L"GLOBALINFO"));
    skin.Strip(L"GLOBALINFO", L"BOXUNCHECKED", {0xFF101010, 0xFF111111, 0xFF121212}, 12, 12);
    skin.Strip(L"GLOBALINFO", L"BOXCHECKED", {0xFF00FF00, 0xFF00EE00, 0xFF00DD00}, 12, 12);

    TBackgroundParent parent(320, 120);
    SetWindowPos(parent.Wnd, HWND_TOP, 60, 60, 320, 120, SWP_SHOWWINDOW);
    SetForegroundWindow(parent.Wnd);
    HWND a = parent.Child(L"BUTTON", L"First", BS_PUSHBUTTON, 10, 10, 90, 30);
    HWND b = parent.Child(L"BUTTON", L"Second", BS_PUSHBUTTON, 120, 10, 90, 30);
    HWND box = parent.Child(L"BUTTON", L"Check me", BS_AUTOCHECKBOX, 10, 60, 120, 20);
    TacBtnWnd aa(a, nullptr, skin.M.get(), L"BUTTON");
    TacBtnWnd ab(b, nullptr, skin.M.get(), L"BUTTON");
    TacCheckBoxWnd abox(box, nullptr, skin.M.get(), L"CHECKBOX");
    RedrawWindow(parent.Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    gui::MoveTo({5, 5});
    ASSERT_TRUE(
        gui::PumpUntil([&] { return Near(ScreenPx(a, 3, 3), PxRed) && Near(ScreenPx(b, 3, 3), PxRed); }));

    // Each hot look follows a move the system reports: the mouse is put there again until it shows.
    EXPECT_TRUE(guiwait::MoveUntil(CentreOf(a), [&] { return Near(ScreenPx(a, 3, 3), PxBlue); }))
        << std::hex << ScreenPx(a, 3, 3);
    EXPECT_TRUE(guiwait::MoveUntil(CentreOf(b), [&] { return Near(ScreenPx(b, 3, 3), PxBlue); }))
        << std::hex << ScreenPx(b, 3, 3);
    // The button the mouse left shows its normal look again.
    EXPECT_TRUE(gui::PumpUntil([&] { return Near(ScreenPx(a, 3, 3), PxRed); }))
        << std::hex << ScreenPx(a, 3, 3);

    gui::Click(box, 6, 10);
    EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    // The checked glyph in whichever of its frames the box's state picks.
    EXPECT_TRUE(gui::PumpUntil([&] {
        const uint32_t p = ScreenPx(box, 6, 10);
        return (p & 0xFF00FF) == 0 && ((p >> 8) & 0xFF) >= 0xDD;
    })) << std::hex
        << ScreenPx(box, 6, 10);
    SaveScreen(L"adapter_buttons", TRect(60, 60, 380, 180));

    // The space bar on the focused box: pressed at once on key down, unchecked at once on key up.
    ASSERT_EQ(GetFocus(), box);
    gui::Key(VK_SPACE);
    EXPECT_TRUE(gui::PumpUntil([&] { return ScreenPx(box, 6, 10) == 0x00DD00; }))
        << std::hex << ScreenPx(box, 6, 10);
    gui::Key(VK_SPACE, true);
    EXPECT_TRUE(gui::PumpUntil([&] { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));
    EXPECT_TRUE(gui::PumpUntil([&] { return (ScreenPx(box, 6, 10) & 0xFF00) < 0x2000; }))
        << std::hex << ScreenPx(box, 6, 10);
    gui::MoveTo({5, 5});
    DestroyWindow(box);
    DestroyWindow(b);
    DestroyWindow(a);
}
