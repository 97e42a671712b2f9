// What the program does with its tray icon in quick succession (showing it, hiding it, another picture,
// another hint, the component's end) reaches the shell in order, and nothing turns up afterwards.

#include <gtest/gtest.h>

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <memory>

#include "framework/ExtCtrls.h"
#include "framework/tests/gui/GuiWait.h"

namespace {

// Whether the shell holds the icon: it accepts a change only to an icon it has.
bool ShellHolds(HWND Wnd, UINT Id)
{
    NOTIFYICONDATAW d{};
    d.cbSize = sizeof(d);
    d.hWnd = Wnd;
    d.uID = Id;
    return Shell_NotifyIconW(NIM_MODIFY, &d) != FALSE;
}

// Whether the shell comes to hold the icon within half a second: an add arriving late, after a removal,
// would reach the shell within that on any machine the tests run on.
bool LaterHolds(HWND Wnd, UINT Id)
{
    return guiwait::PumpUntil([&] { return ShellHolds(Wnd, Id); }, 500);
}

HICON SystemIcon(LPCWSTR Id)
{
    return CopyIcon(LoadIconW(nullptr, Id));
}

} // namespace

TEST(TrayIconGui, ChangesMadeWhileTheShellTakesTheIconReachItAfterwardsInOrder)
{
    TTrayIcon tray(nullptr);
    tray.Icon()->SetHandle(SystemIcon(IDI_APPLICATION));
    tray.SetHint(L"First");

    // Hidden as soon as shown: no icon turns up afterwards.
    tray.SetVisible(true);
    tray.SetVisible(false);
    EXPECT_FALSE(LaterHolds(tray.WindowHandle(), tray.IconId()));

    // Shown, then at once another picture (the first one destroyed with it) and another hint: the shell
    // holds the icon as soon as the change returns.
    tray.SetVisible(true);
    tray.Icon()->SetHandle(SystemIcon(IDI_WARNING));
    tray.SetHint(L"Second");
    EXPECT_TRUE(ShellHolds(tray.WindowHandle(), tray.IconId()));
    tray.SetVisible(false);
    EXPECT_FALSE(LaterHolds(tray.WindowHandle(), tray.IconId()));
}

TEST(TrayIconGui, TheShellTakesTheIconWithoutAnyLaterChangeAndLosesItWithTheComponent)
{
    HWND wnd = nullptr;
    UINT id = 0;
    {
        auto tray = std::make_unique<TTrayIcon>(nullptr);
        tray->Icon()->SetHandle(SystemIcon(IDI_APPLICATION));
        tray->SetVisible(true);
        wnd = tray->WindowHandle();
        id = tray->IconId();
        EXPECT_TRUE(guiwait::PumpUntil([&] { return ShellHolds(wnd, id); }));
        // Shown again and freed at once: the component's end takes the icon with it.
        tray->SetVisible(false);
        tray->SetVisible(true);
    }
    EXPECT_FALSE(LaterHolds(wnd, id));
}
