// The skinned MDI parent as a person sees it: its client shows the form's skin around the children, read
// from the screen (screens/skinned_mdi_parent.png).

#include <gtest/gtest.h>

#include "firewall_ui/tests/gui/Screens.h"
#include "framework/Menus.h"
#include "framework/tests/gui/GuiWait.h"
#include "skin/window_skinning/sMenuLine.h"
#include "skin/window_skinning/tests/MDITestKit.h"

namespace {

COLORREF ScreenPixel(int X, int Y)
{
    auto bmp = CaptureScreen(TRect(X, Y, X + 1, Y + 1));
    return GetPixel(bmp->Canvas()->Handle(), 0, 0) & 0xFFFFFF;
}

// Handles messages until the screen shows Colour at (X, Y), for at most LimitMs.
bool WaitForPixel(int X, int Y, COLORREF Colour, DWORD LimitMs = guiwait::LimitMs)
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
           GetTickCount() - start < guiwait::LimitMs) {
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

// While a menu of the parent is open, a cover over the right end of its menu line shows the part of the
// form's image it lies over (where the maximized child's buttons are drawn) from the form's cache.
TEST(MDIGui, CoverOverTheMaximizedChildsButtonsShowsTheFormsImage)
{
    TFormSkin skin;
    TMDIParent p(skin, WS_EX_CLIENTEDGE, L"FORM");
    auto* menu = new TMainMenu(p.Form.get());
    auto* file = new TMenuItem(p.Form.get());
    file->SetCaption(L"&File");
    menu->Items()->Add(file);
    p.Form->SetMenu(menu);
    const HWND child = p.AddChild(L"One");
    SendMessageW(p.Client, WM_MDIMAXIMIZE, WPARAM(child), 0);
    SetWindowPos(p.Form->Handle(), HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    p.Form->Show();
    MarkCache(p.Provider);
    SendMessageW(p.Form->Handle(), WM_ENTERMENULOOP, 0, 0);
    ASSERT_NE(MDIIconsForm, nullptr);
    RECT cover{};
    GetWindowRect(MDIIconsForm->Handle(), &cover);
    RedrawWindow(MDIIconsForm->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // The block is the form's image where the cover lies over the form's window.
    RECT form{};
    GetWindowRect(p.Form->Handle(), &form);
    const int x0 = cover.left - form.left, y0 = cover.top - form.top;
    for (POINT at : {POINT{2, 2}, POINT{40, 10}}) {
        const uint32_t mark = CacheMark(x0 + at.x, y0 + at.y);
        const COLORREF expect = RGB((mark >> 16) & 0xFF, (mark >> 8) & 0xFF, mark & 0xFF);
        EXPECT_TRUE(WaitForPixel(cover.left + at.x, cover.top + at.y, expect))
            << at.x << "," << at.y << " " << std::hex << ScreenPixel(cover.left + at.x, cover.top + at.y);
    }
    RECT w{};
    GetWindowRect(p.Form->Handle(), &w);
    SaveScreen(L"skinned_mdi_menu_cover", TRect(w.left, w.top, w.right, w.bottom));
    SendMessageW(p.Form->Handle(), WM_EXITMENULOOP, 0, 0);
    EXPECT_EQ(MDIIconsForm, nullptr);
    p.Form->Hide();
}

} // namespace
