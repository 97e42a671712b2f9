// The skinned system menu as a person meets it: opened, its skin list walked with the keyboard and a skin
// chosen, read from the screen (screens/skinned_sysmenu.png, screens/skinned_sysmenu_skins.png).

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "firewall_ui/tests/gui/Screens.h"
#include "framework/Forms.h"
#include "skin/engine/sCommonData.h"
#include "skin/window_skinning/sSkinMenus.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/sSysMenu.h"
#include "skin/window_skinning/tests/MenuTestSkin.h"

using namespace menuskin;

namespace {

// Opens the skinned system menu and walks it from a timer, since Popup holds the thread until the
// menu closes. The test prepares the menu, resets this shared record, fills in the target and the
// row height, and starts the timer. Step then advances one stage at a time: it reads pixels of the
// open menus, stores what it saw here, and sends the next key only when the expected colour shows.
// After Popup returns the test compares the record and checks that the chosen skin is loaded.
struct TWalk {
    int Step = 0;
    int Ticks = 0;
    int Row = 0;
    int Target = 0; // the chosen skin's place in the list
    std::vector<HWND> Windows;
    RECT Root{}, Skins{};
    // Starts as a value no painted pixel gives, so a stage that was never reached fails its
    // comparison.
    COLORREF ListLit = CLR_INVALID;
    COLORREF FirstSkinLit = CLR_INVALID;
    int SkinRowsPainted = 0;
} Walk;

COLORREF ScreenPixel(int X, int Y)
{
    auto bmp = CaptureScreen(TRect(X, Y, X + 1, Y + 1));
    // The mask drops the top byte, so the result compares directly with the plain skin colours.
    return GetPixel(bmp->Canvas()->Handle(), 0, 0) & 0xFFFFFF;
}

// Queues a press and a release for each key, all in a single SendInput call so that other input
// cannot slip in between.
void PressKeys(std::initializer_list<WORD> Keys)
{
    std::vector<INPUT> in;
    for (WORD k : Keys)
        for (DWORD flags : {DWORD(0), DWORD(KEYEVENTF_KEYUP)}) {
            INPUT i{};
            i.type = INPUT_KEYBOARD;
            i.ki.wVk = k;
            i.ki.dwFlags = flags;
            in.push_back(i);
        }
    SendInput(UINT(in.size()), in.data(), sizeof(INPUT));
}

BOOL CALLBACK CollectMenuWindows(HWND W, LPARAM P)
{
    wchar_t cls[16] = {};
    GetClassNameW(W, cls, 16);
    if (lstrcmpW(cls, L"#32768") == 0 && IsWindowVisible(W))
        reinterpret_cast<std::vector<HWND>*>(P)->push_back(W);
    return TRUE;
}

std::vector<HWND> OpenMenus()
{
    std::vector<HWND> found;
    EnumThreadWindows(GetCurrentThreadId(), CollectMenuWindows, LPARAM(&found));
    return found;
}

// A stage whose picture is not there yet simply returns and is tried again on the next tick.
void CALLBACK Step(HWND, UINT, UINT_PTR, DWORD)
{
    // 400 ticks of 50 ms are about 20 seconds; ending the menu then lets Popup return, and the
    // test fails instead of hanging.
    if (++Walk.Ticks > 400) {
        EndMenu();
        return;
    }
    const auto menus = OpenMenus();
    switch (Walk.Step) {
    case 0: // the menu is open and skinned: light its first item, the skin list
        if (menus.size() != 1)
            return;
        GetWindowRect(menus[0], &Walk.Root);
        if (ScreenPixel(Walk.Root.right - 8, Walk.Root.top + 5) != Item)
            return;
        SaveScreen(L"skinned_sysmenu", TRect(Walk.Root.left - 10, Walk.Root.top - 10, Walk.Root.right + 10,
                                             Walk.Root.bottom + 10));
        PressKeys({VK_DOWN});
        Walk.Step = 1;
        break;
    case 1: // lit: open the list
        // Stored before the comparison, so a failure reports the last colour actually seen.
        Walk.ListLit = ScreenPixel(Walk.Root.right - 8, Walk.Root.top + 5);
        if (Walk.ListLit != HotItem)
            return;
        PressKeys({VK_RIGHT});
        Walk.Step = 2;
        break;
    case 2: { // the list is open with its first skin lit: read it, then choose the target
        if (menus.size() != 2)
            return;
        RECT first;
        GetWindowRect(menus[0], &first);
        // The enumeration order does not tell which menu is which; the one still at the root's
        // remembered corner is the root, the other is the list.
        const HWND list = (first.left == Walk.Root.left && first.top == Walk.Root.top) ? menus[1] : menus[0];
        GetWindowRect(list, &Walk.Skins);
        Walk.FirstSkinLit = ScreenPixel(Walk.Skins.right - 8, Walk.Skins.top + 5);
        if (Walk.FirstSkinLit != HotItem)
            return;
        // Row 0 is lit, so only rows 1 and 2 are looked at. With rows of 20 pixels they are read
        // 25 and 45 pixels below the top, and each match adds one.
        for (int row = 1; row < 3; ++row)
            Walk.SkinRowsPainted +=
                ScreenPixel(Walk.Skins.right - 8, Walk.Skins.top + 5 + row * Walk.Row) == Item;
        SaveScreen(L"skinned_sysmenu_skins",
                   TRect(Walk.Root.left - 10, Walk.Root.top - 10, Walk.Skins.right + 10,
                         std::max(Walk.Root.bottom, Walk.Skins.bottom) + 10));
        // The first skin is already lit, so its index is the number of steps: a target of 2 takes
        // two presses.
        for (int i = 0; i < Walk.Target; ++i)
            PressKeys({VK_DOWN});
        PressKeys({VK_RETURN});
        // No case handles 3, so ticks that still come only count towards the limit.
        Walk.Step = 3;
        break;
    }
    default:
        break;
    }
}

} // namespace

TEST(SystemMenuGui, SkinListIsWalkedWithTheKeyboardAndSwitchesTheSkin)
{
    ClearMenuBackgrounds();
    TMenuSkinFixture skin;
    TForm form(nullptr);
    form.SetBounds(200, 200, 320, 240);
    auto* provider = new TsSkinProvider(&form);
    provider->FCommonData->SetSkinManager(skin.M.get());
    form.Show();
    PumpFor(100);

    auto* menu = new TsSystemMenu(provider);
    menu->UpdateItems(false);
    menu->MakeSkinItems();
    TMenuItem* list = menu->Items()->Items(0);
    // The walk reads exactly two unlit rows, so it relies on a list of three.
    ASSERT_EQ(3, list->Count());
    // Reset before Target and Row are filled in; doing it later would wipe them.
    Walk = TWalk{};
    for (int i = 0; i < list->Count(); ++i)
        if (list->Items(i)->Caption() == L"Other")
            Walk.Target = i;
    skin.M->SkinableMenus()->HookPopupMenu(menu, true);
    {
        TBitmap probe(1, 1, pf32bit);
        int w = 0;
        // Asks the item's own measure handler for the row height, which goes into Walk.Row; the
        // bitmap only lends a canvas and the width is not used.
        THandlerEntry::Call(list->Items(0)->OnMeasureItem, list->Items(0), probe.Canvas(), w, Walk.Row);
    }
    ClearMenuBackgrounds();

    // Has to run before Popup, which does not return while the menu is open.
    UINT_PTR timer = SetTimer(nullptr, 0, 50, Step);
    menu->Popup(240, 240);
    KillTimer(nullptr, timer);

    EXPECT_EQ(HotItem, Walk.ListLit) << "the skin list lit by the keyboard";
    EXPECT_EQ(HotItem, Walk.FirstSkinLit) << "the list opened skinned with its first skin lit";
    EXPECT_EQ(2, Walk.SkinRowsPainted) << "the other skins in the item colour";
    EXPECT_EQ(L"Other", skin.M->SkinName());
    // The name alone could change without the data; this colour shows that the chosen skin's
    // sections were loaded.
    EXPECT_EQ(TColor(RGB(0x11, 0x22, 0x33)), skin.M->gd[size_t(skin.M->GetSkinIndex(L"MENUITEM"))].Color);
    ClearMenuBackgrounds();
}
