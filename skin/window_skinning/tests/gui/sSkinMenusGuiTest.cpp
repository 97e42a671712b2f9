// The skinned pop-up as a person meets it: opened with a right click on a form, its window shaped and
// painted from the skin, an item lit under the mouse and chosen with a click; read from the screen
// (screens/skinned_popup.png, screens/skinned_popup_hot.png).

#include <gtest/gtest.h>

#include "firewall_ui/tests/gui/Screens.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "skin/window_skinning/sSkinMenus.h"
#include "skin/window_skinning/tests/MenuTestSkin.h"

using namespace menuskin;

namespace {

struct TRun {
    int Step = 0;
    int Ticks = 0;
    int Row = 0;
    HWND Menu = nullptr;
    RECT Window{};
    POINT Client{};
    bool CornerCut = false;
    bool CentreKept = false;
    COLORREF FirstItem = CLR_INVALID;
    COLORREF SecondBefore = CLR_INVALID;
    COLORREF SecondHot = CLR_INVALID;
    COLORREF TopEdge = CLR_INVALID;
} Seen;

// The screen is read through a copy: the display's own device context answers no pixel queries here.
COLORREF ScreenPixel(int X, int Y)
{
    auto bmp = CaptureScreen(TRect(X, Y, X + 1, Y + 1));
    return GetPixel(bmp->Canvas()->Handle(), 0, 0) & 0xFFFFFF;
}

void SendMouse(int X, int Y, DWORD Buttons)
{
    const int sw = GetSystemMetrics(SM_CXSCREEN) - 1, sh = GetSystemMetrics(SM_CYSCREEN) - 1;
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = LONG(X * 65535 / sw);
    in.mi.dy = LONG(Y * 65535 / sh);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof in);
    for (DWORD b : {Buttons & 0xFF, Buttons >> 8}) {
        if (!b)
            continue;
        in.mi.dwFlags = b;
        SendInput(1, &in, sizeof in);
    }
}

BOOL CALLBACK TakeMenuWindow(HWND W, LPARAM P)
{
    wchar_t cls[16] = {};
    GetClassNameW(W, cls, 16);
    if (lstrcmpW(cls, L"#32768") == 0 && IsWindowVisible(W)) {
        *reinterpret_cast<HWND*>(P) = W;
        return FALSE;
    }
    return TRUE;
}

// Runs inside the menu's own loop, one step per tick once the screen shows what the step waits for.
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (++Seen.Ticks > 400) {
        EndMenu();
        return;
    }
    if (Seen.Step == 0) {
        HWND w = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), TakeMenuWindow, LPARAM(&w));
        if (!w)
            return;
        Seen.Menu = w;
        GetWindowRect(w, &Seen.Window);
        // Items start inside the menu window's 3-pixel border (its client mapping is not reliable here).
        Seen.Client = {Seen.Window.left + 3, Seen.Window.top + 3};
        const int width = Seen.Window.right - Seen.Window.left;
        // Wait until the border and the first two items show the skin: the menu paints its frame and its
        // items one after another, and on a loaded machine the screen can show the first item while the
        // second is still blank.
        Seen.FirstItem = ScreenPixel(Seen.Window.right - 8, Seen.Client.y + 2);
        Seen.SecondBefore = ScreenPixel(Seen.Window.right - 8, Seen.Client.y + Seen.Row + 2);
        Seen.TopEdge = ScreenPixel(Seen.Window.left + width / 2, Seen.Window.top);
        if (Seen.FirstItem != Item || Seen.SecondBefore != Item || Seen.TopEdge != MenuBorder)
            return;
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        if (GetWindowRgn(w, rgn) != ERROR) {
            Seen.CornerCut = !PtInRegion(rgn, 0, 0);
            Seen.CentreKept = PtInRegion(rgn, width / 2, 10);
        }
        DeleteObject(rgn);
        SaveScreen(L"skinned_popup", TRect(Seen.Window.left - 20, Seen.Window.top - 20, Seen.Window.right + 20,
                                           Seen.Window.bottom + 20));
        SendMouse(Seen.Client.x + 20, Seen.Client.y + Seen.Row + Seen.Row / 2, 0);
        Seen.Step = 1;
    } else if (Seen.Step == 1) {
        Seen.SecondHot = ScreenPixel(Seen.Window.right - 8, Seen.Client.y + Seen.Row + 2);
        if (Seen.SecondHot != HotItem) {
            // The item lights on a move the menu loop sees: a move it missed is made again, a pixel aside
            // every other time.
            const int aside = Seen.Ticks / 12 & 1;
            if (Seen.Ticks % 12 == 0)
                SendMouse(Seen.Client.x + 20 + aside, Seen.Client.y + Seen.Row + Seen.Row / 2, 0);
            return;
        }
        SaveScreen(L"skinned_popup_hot", TRect(Seen.Window.left - 20, Seen.Window.top - 20,
                                               Seen.Window.right + 20, Seen.Window.bottom + 20));
        SendMouse(Seen.Client.x + 20, Seen.Client.y + Seen.Row + Seen.Row / 2,
                  MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP << 8);
        Seen.Step = 2;
    }
}

} // namespace

TEST(SkinnedMenusGui, RightClickOpensASkinnedPopupThatLightsAndRunsTheItemUnderTheMouse)
{
    ClearMenuBackgrounds();
    TMenuSkinFixture skin;
    TForm form(nullptr);
    form.SetBounds(200, 200, 320, 240);
    TPopupMenu menu(&form);
    int chosen = 0;
    for (const wchar_t* caption : {L"Open", L"Settings", L"-", L"Exit"}) {
        auto* item = new TMenuItem(&form);
        item->SetCaption(caption);
        item->OnClick = [&chosen, caption](TObject*) { chosen = caption == String(L"Settings") ? 2 : 1; };
        menu.Items()->Add(item);
    }
    form.SetPopupMenu(&menu);
    skin.M->SkinableMenus()->HookPopupMenu(&menu, true);
    {
        TBitmap probe(1, 1, pf32bit);
        int w = 0;
        THandlerEntry::Call(menu.Items()->Items(0)->OnMeasureItem, menu.Items()->Items(0), probe.Canvas(), w,
                            Seen.Row);
    }
    ClearMenuBackgrounds();
    form.Show();
    PumpFor(200);

    const int row = Seen.Row;
    Seen = TRun{};
    Seen.Row = row;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, Tick);
    SendMouse(300, 300, MOUSEEVENTF_RIGHTDOWN | MOUSEEVENTF_RIGHTUP << 8);
    for (int i = 0; i < 400 && !chosen && Seen.Ticks <= 400; ++i) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        Application->ProcessMessages();
    }
    KillTimer(nullptr, timer);

    ASSERT_NE(nullptr, Seen.Menu) << "no menu opened";

    EXPECT_EQ(Item, Seen.FirstItem);
    EXPECT_TRUE(Seen.CornerCut) << "the border mask's corner is cut from the window";
    EXPECT_TRUE(Seen.CentreKept);
    EXPECT_EQ(MenuBorder, Seen.TopEdge & 0xFFFFFF) << "the top strip comes from the skin's border";
    EXPECT_EQ(Item, Seen.SecondBefore);
    EXPECT_EQ(HotItem, Seen.SecondHot) << "the item under the mouse in the skin's hot colour";
    EXPECT_EQ(2, chosen);
    ClearMenuBackgrounds();
}
