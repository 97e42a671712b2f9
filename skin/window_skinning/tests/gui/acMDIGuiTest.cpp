// The skinned MDI parent as a person sees it: its client shows the form's skin around the children, read
// from the screen (screens/skinned_mdi_parent.png).

#include <gtest/gtest.h>

#include "firewall_ui/tests/gui/Screens.h"
#include "skin/window_skinning/tests/MDITestKit.h"

namespace {

COLORREF ScreenPixel(int X, int Y)
{
    auto bmp = CaptureScreen(TRect(X, Y, X + 1, Y + 1));
    return GetPixel(bmp->Canvas()->Handle(), 0, 0) & 0xFFFFFF;
}

// Handles messages until the screen shows Colour at (X, Y), for at most LimitMs.
bool WaitForPixel(int X, int Y, COLORREF Colour, DWORD LimitMs = 5000)
{
    const DWORD start = GetTickCount();
    while (ScreenPixel(X, Y) != Colour) {
        if (GetTickCount() - start > LimitMs)
            return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

TEST(MDIGui, ClientShowsTheFormsSkinAroundItsChildren)
{
    TFormSkin skin;
    TMDIParent p(skin, WS_EX_CLIENTEDGE, L"PLAINFORM");
    p.AddChild(L"One", 10, 10, 90, 70);
    SetWindowPos(p.Form->Handle(), HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    p.Form->Show();
    // The client works out its bars from a message it posts itself once the child is placed.
    const DWORD start = GetTickCount();
    while ((GetWindowLongW(p.Client, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)) &&
           GetTickCount() - start < 5000) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    RedrawWindow(p.Form->Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    RECT c{};
    GetClientRect(p.Client, &c);
    POINT probe{c.right - 10, c.bottom - 10}; // right of and below the child
    ClientToScreen(p.Client, &probe);
    const COLORREF red = RGB(0xFF, 0, 0);
    EXPECT_TRUE(WaitForPixel(probe.x, probe.y, red)) << std::hex << ScreenPixel(probe.x, probe.y);
    RECT w{};
    GetWindowRect(p.Form->Handle(), &w);
    SaveScreen(L"skinned_mdi_parent", TRect(w.left, w.top, w.right, w.bottom));
    p.Form->Hide();
}

} // namespace
