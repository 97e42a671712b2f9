// The menu line of a skinned form as a person meets it: the strip below the caption and its items painted
// from the skin, an item clicked with the real mouse drops its skinned menu, and F10 lights the first item;
// read from the screen (screens/skinned_menu_line.png); a maximized MDI child's buttons on the parent's line
// light under the real mouse and restore the child when clicked (screens/skinned_mdi_buttons.png).

#include <gtest/gtest.h>

#include "firewall_ui/tests/gui/Screens.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/tests/gui/GuiWait.h"
#include "skin/engine/sCommonData.h"
#include "skin/window_skinning/sMenuLine.h"
#include "skin/window_skinning/sSkinMenus.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/MDITestKit.h"
#include "skin/window_skinning/tests/MenuFrameSkin.h"
#include "skin/window_skinning/tests/ScreenProbe.h"

using namespace menuframe;
using namespace probe;

namespace {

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

void SendKey(WORD Key)
{
    INPUT in[2]{};
    for (int i = 0; i < 2; ++i) {
        in[i].type = INPUT_KEYBOARD;
        in[i].ki.wVk = Key;
        in[i].ki.dwFlags = i ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(2, in, sizeof in[0]);
}

// What the steps inside the menu loop saw.
struct TRun {
    int Ticks = 0;
    bool Done = false;
    HWND Form = nullptr;
    TRect Item;    // the bar item on the screen
    TRect Dropped; // the dropped menu's window
    bool ItemLit = false;
    int DroppedItemPixels = 0;
} Seen;

// Dropped by the click: waits until the menu window shows skinned items and the clicked bar item its
// selected look, takes the picture and closes the menu.
void CALLBACK WatchDropped(HWND, UINT, UINT_PTR, DWORD)
{
    if (Seen.Done)
        return;
    if (++Seen.Ticks > 200) {
        Seen.Done = true;
        EndMenu();
        return;
    }
    const HWND w = ShownMenuWindow();
    if (!w)
        return;
    RECT r{};
    GetWindowRect(w, &r);
    Seen.Dropped = TRect(r.left, r.top, r.right, r.bottom);
    const TRect inner(r.left + 4, r.top + 4, r.right - 4, r.bottom - 4);
    Seen.DroppedItemPixels = ScreenCount(inner, ItemColour);
    Seen.ItemLit = ScreenCount(Seen.Item, HotItemColour) > Seen.Item.Width() * Seen.Item.Height() / 2;
    if (Seen.DroppedItemPixels < inner.Width() * inner.Height() / 3 || !Seen.ItemLit)
        return;
    RECT f{};
    GetWindowRect(Seen.Form, &f);
    SaveScreen(L"skinned_menu_line", TRect(f.left - 10, f.top - 10, std::max(f.right, r.right) + 10,
                                           std::max(f.bottom, r.bottom) + 10));
    Seen.Done = true;
    EndMenu();
}

// F10 lit the first bar item: seen, the menu mode ends.
void CALLBACK WatchKeyboard(HWND, UINT, UINT_PTR, DWORD)
{
    if (Seen.Done)
        return;
    Seen.ItemLit = ScreenCount(Seen.Item, HotItemColour) > Seen.Item.Width() * Seen.Item.Height() / 2;
    if (Seen.ItemLit || ++Seen.Ticks > 200) {
        Seen.Done = true;
        EndMenu();
    }
}

bool RunLoopUntilDone()
{
    for (int i = 0; i < 400 && !Seen.Done; ++i) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        Application->ProcessMessages();
    }
    return Seen.Done;
}

TRect BarItemOnScreen(HWND Form, int Index)
{
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(Form, GetMenu(Form), UINT(Index), &r));
    return TRect(r.left, r.top, r.right, r.bottom);
}

} // namespace

TEST(MenuLineGui, ClickOnTheSkinnedMenuLineDropsItsSkinnedMenuAndF10LightsTheFirstItem)
{
    ClearMenuBackgrounds();
    TMenuFrameSkin skin;
    TForm form(nullptr);
    form.SetBorderStyle(bsSizeable);
    form.SetBounds(150, 150, 320, 220);
    form.SetCaption(L"Menu line");
    auto* menu = new TMainMenu(&form);
    int chosen = 0;
    for (const wchar_t* caption : {L"&File", L"&Edit", L"&View"}) {
        auto* item = new TMenuItem(&form);
        item->SetCaption(caption);
        for (const wchar_t* sub : {L"First", L"Second"}) {
            auto* s = new TMenuItem(&form);
            s->SetCaption(sub);
            s->OnClick = [&chosen](TObject*) { ++chosen; };
            item->Add(s);
        }
        menu->Items()->Add(item);
    }
    form.SetMenu(menu);
    auto* provider = new TsSkinProvider(&form);
    provider->FCommonData->SetSkinSection(L"FRAMEFORM");
    form.HandleNeeded();
    AnnounceSkin(&form, skin.M.get());
    form.Show();
    const HWND h = form.Handle();
    SetForegroundWindow(h);
    const TRect edit = BarItemOnScreen(h, 1);
    const TRect last = BarItemOnScreen(h, 2);
    RECT wr{};
    GetWindowRect(h, &wr);
    // The strip and its items as the screen shows them, once it does.
    guiwait::PumpUntil([&] {
        return ScreenCount(edit, ItemColour) > edit.Width() * edit.Height() / 2 &&
               ScreenCount(edit, ItemFont) > 5 &&
               ScreenRgb((last.right + wr.right) / 2, (last.top + last.bottom) / 2) == LineColour;
    });
    EXPECT_GT(ScreenCount(edit, ItemColour), edit.Width() * edit.Height() / 2)
        << "the item in its normal look";
    EXPECT_GT(ScreenCount(edit, ItemFont), 5) << "its caption in the strip's font colour";
    EXPECT_EQ(ScreenRgb((last.right + wr.right) / 2, (last.top + last.bottom) / 2), LineColour)
        << "the strip right of the items";

    // A real click on "Edit" drops its menu, skinned, with the bar item in its selected look.
    Seen = TRun{};
    Seen.Form = h;
    Seen.Item = edit;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, WatchDropped);
    SendMouse((edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2,
              MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_LEFTUP << 8);
    EXPECT_TRUE(RunLoopUntilDone());
    KillTimer(nullptr, timer);
    EXPECT_TRUE(Seen.ItemLit) << "the clicked item lit on the strip";
    EXPECT_GT(Seen.DroppedItemPixels, Seen.Dropped.Width() * Seen.Dropped.Height() / 3)
        << "the dropped menu's items painted from the skin";
    EXPECT_GE(Seen.Dropped.top, edit.bottom - 2) << "dropped below the item";
    EXPECT_EQ(chosen, 0) << "closing the menu runs nothing";
    PumpFor(100);

    // F10 lights the first item of the strip.
    Seen = TRun{};
    Seen.Form = h;
    Seen.Item = BarItemOnScreen(h, 0);
    SetForegroundWindow(h);
    timer = SetTimer(nullptr, 0, 50, WatchKeyboard);
    SendKey(VK_F10);
    EXPECT_TRUE(RunLoopUntilDone());
    KillTimer(nullptr, timer);
    EXPECT_TRUE(Seen.ItemLit) << "F10 lit the first item";

    form.Hide();
    delete provider;
    ClearMenuBackgrounds();
}

TEST(MenuLineGui, MaximizedMDIChildsButtonLightsUnderTheMouseAndRestoresTheChildWhenClicked)
{
    ClearMenuBackgrounds();
    TMenuFrameSkin skin;
    TMDIParent p(skin, 0, L"FRAMEFORM", 320, 240);
    auto* menu = new TMainMenu(p.Form.get());
    auto* file = new TMenuItem(p.Form.get());
    file->SetCaption(L"&File");
    menu->Items()->Add(file);
    p.Form->SetMenu(menu);
    // A skinned child form activated once makes the parent show a maximized child's buttons.
    auto childForm = OffScreenForm(bsSizeable);
    childForm->SetFormStyle(fsMDIChild);
    childForm->HandleNeeded();
    auto* childProvider = new TsSkinProvider(childForm.get());
    AnnounceSkin(childForm.get(), skin.M.get());
    SendMessageW(childForm->Handle(), WM_MDIACTIVATE, 0, 0);
    const HWND child = p.AddChild(L"Child");
    SendMessageW(p.Client, WM_MDIMAXIMIZE, WPARAM(child), 0);
    const HWND h = p.Form->Handle();
    SetWindowPos(h, HWND_TOP, 150, 150, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    p.Form->Show();
    SetForegroundWindow(h);
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);

    RECT w{};
    GetWindowRect(h, &w);
    const TacMenuLineState& s = MenuLineState(p.Provider);
    const auto centre = [&w](const TsCaptionButton& B) {
        return TPoint(w.left + (B.Rect.left + B.Rect.right) / 2, w.top + B.Rect.top + 2);
    };
    ASSERT_GE(s.MDIMax.Rect.left, 0) << "the buttons were laid out";
    const TPoint restore = centre(s.MDIMax);
    EXPECT_TRUE(WaitForScreen(centre(s.MDIClose), TFrameSkin::Look(TFrameSkin::CloseBase, 0)));
    EXPECT_TRUE(WaitForScreen(restore, TFrameSkin::Look(TFrameSkin::MaxBase, 0)));

    // The button lights on a move the system reports over it: moved again until it does.
    EXPECT_TRUE(guiwait::MoveUntil(restore, [&] {
        return ScreenRgb(restore.x, restore.y) == TFrameSkin::Look(TFrameSkin::MaxBase, 1);
    })) << "hot under the mouse";
    SaveScreen(L"skinned_mdi_buttons", TRect(w.left, w.top, w.right, w.bottom));
    SendMouse(restore.x, restore.y, MOUSEEVENTF_LEFTDOWN);
    EXPECT_TRUE(WaitForScreen(restore, TFrameSkin::Look(TFrameSkin::MaxBase, 2))) << "pressed";
    SendMouse(restore.x, restore.y, MOUSEEVENTF_LEFTUP);
    const DWORD until = GetTickCount() + guiwait::LimitMs;
    while (IsZoomed(child) && int(until - GetTickCount()) > 0)
        PumpFor(30);
    EXPECT_FALSE(IsZoomed(child)) << "the click restored the child";
    EXPECT_EQ(GetCapture(), nullptr);

    SendMouse(w.left - 20, w.top - 20, 0);
    p.Form->Hide();
    delete childProvider;
    p.Form->SetMenu(nullptr);
    ClearMenuBackgrounds();
}
