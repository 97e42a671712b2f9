// Skinned right-to-left windows read from the screen beside their unskinned twins: a dialog's composite
// controls (tool bar, tabs, track bar, check and radio boxes, group box, list header, label) drawn where the
// controls keep their items and answering clicks there, their edge columns kept, and a framed form with a
// menu line and a status bar mirrored whole, and a memo's own scroll bars at the left and running from the
// right, clicks on their drawn arrows scrolling the way they point, and up-downs showing their arrows where
// the system's stand and stepping as they do. Screenshots: screens/rtl_controls_system.png,
// screens/rtl_controls_skinned.png, screens/rtl_form_skinned.png, screens/rtl_form_menu.png,
// screens/rtl_scroll_bars.png, screens/rtl_up_downs.png.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "firewall_ui/tests/gui/Screens.h"
#include "framework/ComCtrlsBars.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/tests/MirroredForm.h"
#include "framework/tests/gui/GuiInput.h"
#include "framework/tests/gui/GuiWait.h"
#include "skin/window_skinning/acDials.h"
#include "skin/window_skinning/acEditWnd.h"
#include "skin/window_skinning/sDialogs.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"
#include "skin/window_skinning/tests/DialogTemplate.h"
#include "skin/window_skinning/tests/MenuFrameSkin.h"
#include "skin/window_skinning/tests/ScreenProbe.h"
#include "skin/window_skinning/tests/ScrollTestSkin.h"

using namespace probe;

namespace {

constexpr int DialogX = 100, DialogY = 80;
constexpr WORD ToolBarId = 200, TabsId = 201, TrackId = 202, CheckId = 203, RadioId = 204, GroupId = 205,
               ListId = 206, LabelId = 207, ButtonId = 208;
constexpr int CommandOne = 1001;
const wchar_t* const ToolTexts[] = {L"One", L"Two", L"Three"};
const wchar_t* const TabTexts[] = {L"Tab 0", L"Tab 1", L"Tab 2"};

int LastCommand = 0;
WNDPROC DialogPrev = nullptr;

LRESULT CALLBACK CountCommands(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == WM_COMMAND && LOWORD(WParam) >= CommandOne && LOWORD(WParam) < CommandOne + 3)
        LastCommand = LOWORD(WParam);
    return CallWindowProcW(DialogPrev, Wnd, Msg, WParam, LParam);
}

HWND MakeDialog()
{
    TDialogTemplate t(WS_POPUP | WS_CAPTION | DS_MODALFRAME, L"Mirrored", WS_EX_LAYOUTRTL);
    t.Add(0, TOOLBARCLASSNAMEW, L"", CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER | TBSTYLE_LIST, 4, 4,
          190, 16, ToolBarId);
    t.Add(0, WC_TABCONTROLW, L"", 0, 4, 24, 120, 30, TabsId);
    t.Add(0, TRACKBAR_CLASSW, L"", TBS_NOTICKS, 4, 58, 120, 16, TrackId);
    t.Add(0x80, nullptr, L"Check me", BS_AUTOCHECKBOX, 130, 24, 66, 12, CheckId);
    t.Add(0x80, nullptr, L"Radio me", BS_AUTORADIOBUTTON, 130, 38, 66, 12, RadioId);
    t.Add(0x80, nullptr, L"Group", BS_GROUPBOX, 130, 52, 66, 30, GroupId);
    t.Add(0, WC_LISTVIEWW, L"", LVS_REPORT | WS_BORDER, 4, 80, 120, 36, ListId);
    t.Add(0x82, nullptr, L"Label x", SS_LEFT, 130, 86, 66, 10, LabelId);
    t.Add(0x80, nullptr, L"Push", BS_PUSHBUTTON, 130, 100, 66, 14, ButtonId);
    HWND d = t.Create();
    HWND bar = GetDlgItem(d, ToolBarId);
    SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(bar, TB_SETBITMAPSIZE, 0, MAKELPARAM(0, 0));
    TBBUTTON b[3]{};
    for (int i = 0; i < 3; ++i) {
        b[i].iBitmap = I_IMAGENONE;
        b[i].idCommand = CommandOne + i;
        b[i].fsState = TBSTATE_ENABLED;
        b[i].fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE;
        b[i].iString = INT_PTR(ToolTexts[i]);
    }
    SendMessageW(bar, TB_ADDBUTTONSW, 3, LPARAM(b));
    HWND tabs = GetDlgItem(d, TabsId);
    for (int i = 0; i < 3; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(TabTexts[i]);
        SendMessageW(tabs, TCM_INSERTITEMW, WPARAM(i), LPARAM(&item));
    }
    HWND track = GetDlgItem(d, TrackId);
    SendMessageW(track, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    SendMessageW(track, TBM_SETPOS, TRUE, 20);
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.cx = 70;
    c.pszText = const_cast<wchar_t*>(L"Header");
    SendMessageW(GetDlgItem(d, ListId), LVM_INSERTCOLUMNW, 0, LPARAM(&c));
    DialogPrev = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(d, GWLP_WNDPROC, LONG_PTR(&CountCommands)));
    SetWindowPos(d, HWND_TOP, DialogX, DialogY, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    RedrawWindow(d, nullptr, nullptr,
                 RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return d;
}

// An item and the screen area its text stands in.
struct TItem {
    std::string Name;
    TRect Area;
};

// Every item the dialog's controls report, where they report it: the tool buttons, the tabs, the list
// header's column, and the texts of the check box and radio button (their boxes, at the right of a mirrored
// control, left out), the group box caption band and the label.
std::vector<TItem> Items(HWND D)
{
    std::vector<TItem> items;
    HWND bar = GetDlgItem(D, ToolBarId), tabs = GetDlgItem(D, TabsId);
    for (int i = 0; i < 3; ++i) {
        RECT r{};
        SendMessageW(bar, TB_GETITEMRECT, WPARAM(i), LPARAM(&r));
        TRect s = ScreenRect(bar, r);
        InflateRect(&s, -2, -2);
        items.push_back({"tool button " + std::to_string(i), s});
        SendMessageW(tabs, TCM_GETITEMRECT, WPARAM(i), LPARAM(&r));
        s = ScreenRect(tabs, r);
        InflateRect(&s, -3, -2);
        items.push_back({"tab " + std::to_string(i), s});
    }
    for (WORD id : {CheckId, RadioId}) {
        TRect s = WindowOnScreen(GetDlgItem(D, id));
        s.right -= 18;
        items.push_back({id == CheckId ? "check box" : "radio button", s});
    }
    const TRect g = WindowOnScreen(GetDlgItem(D, GroupId));
    items.push_back({"group box", TRect(g.left + 3, g.top, g.right - 3, g.top + 12)});
    HWND header = FindWindowExW(GetDlgItem(D, ListId), nullptr, WC_HEADERW, nullptr);
    RECT h{};
    SendMessageW(header, HDM_GETITEMRECT, 0, LPARAM(&h));
    TRect hs = ScreenRect(header, h);
    InflateRect(&hs, -3, -3);
    items.push_back({"header column", hs});
    items.push_back({"label", WindowOnScreen(GetDlgItem(D, LabelId))});
    return items;
}

std::map<std::string, std::pair<int, int>> Spans(HWND D)
{
    auto screen = WholeScreen();
    std::map<std::string, std::pair<int, int>> spans;
    for (const TItem& i : Items(D))
        spans[i.Name] = InkSpan(*screen, i.Area);
    return spans;
}

// Alike when both hold ink and their middles and widths differ by a few pixels at most: the skin keeps its
// own margins, an item drawn at another item's place is off by that item's width.
bool SameSpan(std::pair<int, int> A, std::pair<int, int> B)
{
    if (A.first < 0 || B.first < 0)
        return false;
    return std::abs((A.first + A.second) - (B.first + B.second)) <= 16 &&
           std::abs((A.second - A.first) - (B.second - B.first)) <= 6;
}

// The dialog test skin: plain sections, the thumb yellow, check and radio boxes black.
struct TDialogSkin : TAdapterSkin {
    TDialogSkin()
    {
        Section(L"DIALOG", 0x308030, 0);
        TwoState(L"BUTTON");
        TwoState(L"CHECKBOX");
        Section(L"GROUPBOX", 0x308030, 0);
        Section(L"EDIT", 0xFFFFFF, 0);
        Section(L"COLHEADER", 0xE0E0E0, 0);
        TwoState(L"TOOLBUTTON");
        TwoState(L"TRACKBAR");
        Section(L"PAGECONTROL", 0x0000FF, 0);
        for (const wchar_t* name : {L"TABTOP", L"TABBOTTOM", L"TABLEFT", L"TABRIGHT"}) {
            TsGeneralData& g = Section(name, 0x00A000, 0);
            g.States = 3;
            g.Props[1].Color = g.HotColor = 0xA0A000;
            g.Props[0].FontColor.Color = g.Props[1].FontColor.Color = 0xFFFFFF;
            TsMaskData& m =
                M->ma[size_t(Strip(name, L"BORDERSMASK", {0xFF00A000, 0xFF00A0A0, 0xFF00A0A0}, 3, 3))];
            m.WL = m.WT = m.WR = m.WB = 1;
        }
        Strip(L"TRACKBAR", L"SLIDERMASK", {0xFFFFFF00, 0xFFFFFF00}, 10, 20);
        Section(L"GLOBALINFO", 0x000000, 0);
        for (const wchar_t* name : {L"BOXUNCHECKED", L"BOXCHECKED", L"RADIOUNCHECKED", L"RADIOCHECKED"})
            Strip(L"GLOBALINFO", name, {0xFF000000, 0xFF000000, 0xFF000000}, 13, 13);
        auto& title = Section(L"FORMTITLE", 0x802020, 0);
        title.FontColor.Color = title.Props[0].FontColor.Color = 0xFFFFFF;
        M->InitConstantIndexes();
        M->SetSkinningRules(srStdDialogs);
        M->InstallHook();
    }
    ~TDialogSkin()
    {
        FreeDestroyedProviders();
        M->UnInstallHook();
    }
};

// A skinned dialog once its adapters paint it.
HWND SkinnedDialog()
{
    HWND d = MakeDialog();
    EXPECT_TRUE(guiwait::PumpUntil([&] { return GetPropW(d, AdapterProp) != nullptr; }));
    RedrawWindow(d, nullptr, nullptr,
                 RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return d;
}

void ClickAt(POINT P)
{
    gui::MoveTo(P);
    gui::Button(MOUSEEVENTF_LEFTDOWN);
    gui::PumpFor(20);
    gui::Button(MOUSEEVENTF_LEFTUP);
    gui::PumpFor(30);
}

} // namespace

TEST(RightToLeftGui, SkinnedMirroredDialogDrawsEveryItemWhereItsControlKeepsIt)
{
    InitAdapters();
    InitCommonControls();
    HWND plain = MakeDialog();
    ASSERT_NE(plain, nullptr);
    std::map<std::string, std::pair<int, int>> system;
    guiwait::PumpUntil([&] {
        system = Spans(plain);
        return std::all_of(system.begin(), system.end(), [](const auto& e) { return e.second.first >= 0; });
    });
    SaveScreen(L"rtl_controls_system", WindowOnScreen(plain));
    DestroyWindow(plain);

    TDialogSkin skin;
    HWND skinned = SkinnedDialog();
    ASSERT_NE(skinned, nullptr);
    std::map<std::string, std::pair<int, int>> seen;
    guiwait::PumpUntil([&] {
        seen = Spans(skinned);
        return std::all_of(seen.begin(), seen.end(),
                           [&](const auto& e) { return SameSpan(e.second, system[e.first]); });
    });
    SaveScreen(L"rtl_controls_skinned", WindowOnScreen(skinned));
    for (const auto& [name, span] : seen)
        EXPECT_TRUE(SameSpan(span, system[name]))
            << name << ": skinned ink at " << span.first << ".." << span.second << ", the system's at "
            << system[name].first << ".." << system[name].second;

    // The thumb stands where the track bar has it: 20 % of the way from its right end.
    RECT t{};
    HWND track = GetDlgItem(skinned, TrackId);
    SendMessageW(track, TBM_GETTHUMBRECT, 0, LPARAM(&t));
    const POINT thumb = Middle(ScreenRect(track, t));
    EXPECT_EQ(ScreenRgb(thumb.x, thumb.y), 0xFFFF00u) << "the skin's thumb at the control's thumb";
    DestroyWindow(skinned);
}

TEST(RightToLeftGui, ClicksOnTheDrawnItemsOfASkinnedMirroredDialogReachThoseItems)
{
    InitAdapters();
    InitCommonControls();
    TDialogSkin skin;
    HWND d = SkinnedDialog();
    ASSERT_NE(d, nullptr);
    SetForegroundWindow(d);
    HWND bar = GetDlgItem(d, ToolBarId), tabs = GetDlgItem(d, TabsId), track = GetDlgItem(d, TrackId);
    auto toolButton = [&](int I) {
        RECT r{};
        SendMessageW(bar, TB_GETITEMRECT, WPARAM(I), LPARAM(&r));
        return ScreenRect(bar, r);
    };
    // Each tool button shows the skin's button look and its own caption where it is, and a click there
    // fires its command.
    for (int i = 0; i < 3; ++i) {
        const TRect r = toolButton(i);
        EXPECT_TRUE(guiwait::PumpUntil([&] { return ScreenRgb(r.left + 2, r.top + 2) == PxRed; }))
            << ToolTexts[i] << std::hex << " shows " << ScreenRgb(r.left + 2, r.top + 2);
        LastCommand = 0;
        ClickAt(Middle(r));
        EXPECT_TRUE(guiwait::PumpUntil([&] { return LastCommand == CommandOne + i; }))
            << ToolTexts[i] << " fired " << LastCommand;
    }

    // A click on the drawn third tab selects it; the tab before it is still drawn where it is.
    RECT r{};
    SendMessageW(tabs, TCM_GETITEMRECT, 2, LPARAM(&r));
    ClickAt(Middle(ScreenRect(tabs, r)));
    EXPECT_TRUE(guiwait::PumpUntil([&] { return SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == 2; }));
    SendMessageW(tabs, TCM_GETITEMRECT, 1, LPARAM(&r));
    TRect tab1 = ScreenRect(tabs, r);
    InflateRect(&tab1, -3, -2);
    EXPECT_TRUE(guiwait::PumpUntil([&] { return InkSpan(*WholeScreen(), tab1).first >= 0; }))
        << "Tab 1's caption after Tab 2 was selected";

    // A click on the drawn thumb takes the thumb: the position stays.
    SendMessageW(track, TBM_GETTHUMBRECT, 0, LPARAM(&r));
    const POINT thumb = Middle(ScreenRect(track, r));
    ASSERT_EQ(ScreenRgb(thumb.x, thumb.y), 0xFFFF00u);
    ClickAt(thumb);
    gui::PumpFor(100);
    EXPECT_EQ(SendMessageW(track, TBM_GETPOS, 0, 0), 20);
    DestroyWindow(d);
}

TEST(RightToLeftGui, SkinnedControlsOfAMirroredDialogShowTheirEdgeColumns)
{
    InitAdapters();
    InitCommonControls();
    TDialogSkin skin;
    HWND d = SkinnedDialog();
    ASSERT_NE(d, nullptr);
    gui::MoveTo(POINT{5, 5}); // no control hot
    for (WORD id : {ButtonId, LabelId, TrackId}) {
        const TRect r = WindowOnScreen(GetDlgItem(d, id));
        const int y = r.top + 1;
        EXPECT_TRUE(guiwait::PumpUntil([&] {
            return ScreenRgb(r.left, y) == PxRed && ScreenRgb(r.right - 1, y) == PxRed;
        })) << "control "
            << id << std::hex << ": leftmost column " << ScreenRgb(r.left, y) << ", rightmost "
            << ScreenRgb(r.right - 1, y);
    }
    DestroyWindow(d);
}

namespace {

// What the step inside the menu loop saw: the menu the click dropped.
struct TDropped {
    HWND Form = nullptr;
    HMENU Menu = nullptr;
    int Ticks = 0;
    bool Found = false, Done = false;
} Dropped;

void CALLBACK WatchDropped(HWND, UINT, UINT_PTR, DWORD)
{
    if (Dropped.Done)
        return;
    const HWND w = ShownMenuWindow();
    if (w) {
        Dropped.Menu = reinterpret_cast<HMENU>(SendMessageW(w, MN_GETHMENU, 0, 0));
        // The menu painted by the tick after the one that found it.
        if (!Dropped.Found) {
            Dropped.Found = true;
            return;
        }
        TRect shot;
        const TRect form = WindowOnScreen(Dropped.Form), menu = WindowOnScreen(w);
        UnionRect(&shot, &form, &menu);
        SaveScreen(L"rtl_form_menu", shot);
    }
    if (w || ++Dropped.Ticks > 200) {
        Dropped.Done = true;
        EndMenu();
    }
}

// The words on the menu line, left to right: runs of columns inked in the band (dark pixels that are not
// the line's own colour), apart by more than a blank.
std::vector<std::pair<int, int>> LineWords(const TRect& Band)
{
    auto band = CaptureScreen(Band);
    std::vector<std::pair<int, int>> words;
    for (int x = 0; x < band->Width(); ++x) {
        bool ink = false;
        for (int y = 0; y < band->Height() && !ink; ++y) {
            const uint32_t c = Rgb(*band, x, y);
            ink = c != menuframe::LineColour && Luma(c) < 110;
        }
        if (!ink)
            continue;
        if (!words.empty() && Band.left + x - words.back().second <= 6)
            words.back().second = Band.left + x;
        else
            words.push_back({Band.left + x, Band.left + x});
    }
    return words;
}

} // namespace

TEST(RightToLeftGui, SkinnedMirroredFormShowsItsFrameAndItsMenuLineDropsTheClickedMenu)
{
    menuframe::TMenuFrameSkin skin;
    TMirroredForm form(nullptr);
    form.SetBorderStyle(bsSizeable);
    form.SetBounds(150, 150, 320, 220);
    form.SetCaption(L"Mirrored form");
    auto* menu = new TMainMenu(&form);
    // Captions of clearly different widths tell the drawn items apart.
    for (const wchar_t* caption : {L"&File", L"&Edit", L"&Window list"}) {
        auto* item = new TMenuItem(&form);
        item->SetCaption(caption);
        auto* sub = new TMenuItem(&form);
        sub->SetCaption(L"First");
        item->Add(sub);
        menu->Items()->Add(item);
    }
    form.SetMenu(menu);
    auto* bar = new TStatusBar(&form);
    bar->SetParent(&form);
    bar->SetSimplePanel(true);
    bar->SetSimpleText(L"Status");
    bar->SetAlign(alBottom);
    auto* provider = new TsSkinProvider(&form);
    provider->FCommonData->SetSkinSection(L"FRAMEFORM");
    form.HandleNeeded();
    AnnounceSkin(&form, skin.M.get());
    form.Show();
    const HWND h = form.Handle();
    SetForegroundWindow(h);
    const TRect w = WindowOnScreen(h);
    WINDOWINFO info{};
    info.cbSize = sizeof info;
    GetWindowInfo(h, &info);
    const int clientTop = info.rcClient.top;
    const int titleY = w.top + 8;
    const TRect line(w.left + 4, clientTop - 17, w.right - 4, clientTop - 3);
    // Title, frame and the three items, the close button at the left end of the title.
    auto frameShows = [&] {
        return ScreenRgb(w.left + w.Width() / 2, titleY) == TFrameSkin::TitleActive &&
               ScreenRgb(w.left + 1, w.top + w.Height() / 2) != 0 &&
               ScreenRgb(w.left + w.Width() / 2, w.bottom - 2) != 0 &&
               ScreenRgb(w.left + 12, titleY) == TFrameSkin::Look(TFrameSkin::CloseBase, 0) &&
               LineWords(line).size() == 3;
    };
    EXPECT_TRUE(guiwait::PumpUntil(frameShows))
        << std::hex << "title " << ScreenRgb(w.left + w.Width() / 2, titleY) << ", left border "
        << ScreenRgb(w.left + 1, w.top + w.Height() / 2) << ", bottom border "
        << ScreenRgb(w.left + w.Width() / 2, w.bottom - 2) << ", left end of the title "
        << ScreenRgb(w.left + 12, titleY) << std::dec << ", words on the line " << LineWords(line).size();
    SaveScreen(L"rtl_form_skinned", TRect(w.left - 4, w.top - 4, w.right + 4, w.bottom + 4));

    // The status bar shows, its text against its right end.
    TRect status = WindowOnScreen(bar->Handle());
    InflateRect(&status, -3, -3);
    std::pair<int, int> ink;
    EXPECT_TRUE(guiwait::PumpUntil([&] {
        ink = InkSpan(*WholeScreen(), status);
        return ink.first > status.left + status.Width() / 2;
    })) << "the status text at "
        << ink.first;

    // The items run from the right: the long "Window list" is drawn leftmost, and a click on it drops its
    // menu.
    const auto words = LineWords(line);
    ASSERT_EQ(words.size(), 3u);
    const auto widest = std::max_element(words.begin(), words.end(), [](const auto& A, const auto& B) {
        return A.second - A.first < B.second - B.first;
    });
    EXPECT_EQ(widest, words.begin()) << "the widest caption at " << widest->first;
    Dropped = TDropped{};
    Dropped.Form = h;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, WatchDropped);
    ClickAt(POINT{(widest->first + widest->second) / 2, (line.top + line.bottom) / 2});
    for (int i = 0; i < 400 && !Dropped.Done; ++i) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        Application->ProcessMessages();
    }
    KillTimer(nullptr, timer);
    EXPECT_EQ(Dropped.Menu, GetSubMenu(GetMenu(h), 2))
        << "the menu dropped by a click on the drawn Window list";
    form.Hide();
    delete provider;
}

namespace {

// A mirrored form with a memo that needs both bars, the bars at their start.
struct TMirroredMemo {
    TMirroredForm Form{nullptr};
    TMemo* Memo = new TMemo(&Form);

    TMirroredMemo()
    {
        gui::MoveTo(POINT{5, 5}); // no bar hot
        Form.SetBorderStyle(bsNone);
        Form.SetBounds(120, 120, 360, 260);
        Memo->SetParent(&Form);
        Memo->ScrollBars = ssBoth;
        Memo->WordWrap = false;
        Memo->SetBounds(30, 30, 240, 160);
        for (int i = 0; i < 40; ++i)
            Memo->Lines()->Add(L"connection " + std::to_wstring(i) +
                               L" from a program far away to a port of this machine, allowed");
        Form.Show();
        SendMessageW(Memo->Handle(), WM_HSCROLL, SB_LEFT, 0);
        SendMessageW(Memo->Handle(), WM_VSCROLL, SB_TOP, 0);
    }
    HWND Handle() const { return Memo->Handle(); }
    // The memo's client area on the screen, as the system places it.
    TRect Client() const
    {
        RECT c{};
        GetClientRect(Handle(), &c);
        return ScreenRect(Handle(), c);
    }
};

// Where the bars lie around the client area: the vertical one on the side the system left room on.
struct TBars {
    TRect Window, Client;
    bool VerticalOnLeft = false;
    int Arrow = GetSystemMetrics(SM_CXHSCROLL);

    explicit TBars(const TMirroredMemo& M) : Window(WindowOnScreen(M.Handle())), Client(M.Client())
    {
        VerticalOnLeft = Client.left - Window.left > Window.right - Client.right;
    }
    int VerticalX() const
    {
        return VerticalOnLeft ? Client.left - GetSystemMetrics(SM_CXVSCROLL) / 2
                              : Client.right + GetSystemMetrics(SM_CXVSCROLL) / 2;
    }
    int HorizontalY() const { return Client.bottom + GetSystemMetrics(SM_CYHSCROLL) / 2; }
};

} // namespace

TEST(RightToLeftGui, SkinnedScrollBarsOfAMirroredMemoStandWhereTheSystemKeepsThemAndScrollTheWayTheyPoint)
{
    InitAdapters();
    TRect systemClient;
    {
        TMirroredMemo plain;
        ASSERT_TRUE(GetWindowLongW(plain.Handle(), GWL_EXSTYLE) & WS_EX_LAYOUTRTL) << "the memo mirrored";
        const TBars bars(plain);
        EXPECT_TRUE(bars.VerticalOnLeft) << "the system's vertical bar at the left of a mirrored memo";
        systemClient = bars.Client;
        plain.Form.Hide();
    }

    TScrollTestSkin skin;
    TMirroredMemo m;
    auto data = std::make_unique<TsCommonData>(m.Memo, false);
    auto* adapter = new TacEditWnd(m.Handle(), data.get(), skin.M.get(), L"EDIT");
    adapter->SetSkinParams();
    RedrawWindow(m.Form.Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const TBars bars(m);
    EXPECT_TRUE(bars.VerticalOnLeft) << "the skinned memo's client area leaves the room at the left";
    EXPECT_EQ(bars.Client.Width(), systemClient.Width());
    EXPECT_EQ(bars.Client.Height(), systemClient.Height());

    // Vertical: both arrows at the left, top and bottom; horizontal: the first arrow (towards the start)
    // at the right end with the thumb beside it, the second at the left end.
    const int vx = bars.VerticalX(), hy = bars.HorizontalY(), a = bars.Arrow;
    const struct {
        const char* Name;
        POINT At;
        TColor Colour;
    } parts[] = {{"vertical bar's up arrow", {vx, bars.Client.top + a / 2}, ArrowColors[0]},
                 {"vertical bar's down arrow", {vx, bars.Client.bottom - a / 2}, ArrowColors[0]},
                 {"vertical bar's thumb", {vx, bars.Client.top + a + 3}, ThumbColors[0]},
                 {"horizontal bar's first arrow", {bars.Client.right - a / 2, hy}, ArrowColors[0]},
                 {"horizontal bar's thumb", {bars.Client.right - a - 3, hy}, ThumbColors[0]},
                 {"horizontal bar's second arrow", {bars.Client.left + a / 2, hy}, ArrowColors[0]}};
    for (const auto& p : parts)
        EXPECT_TRUE(guiwait::PumpUntil([&] {
            return ScreenRgb(p.At.x, p.At.y) == (PixelOf(p.Colour) & 0xFFFFFF);
        })) << p.Name
            << std::hex << ": the screen shows " << ScreenRgb(p.At.x, p.At.y) << " at " << std::dec
            << p.At.x - bars.Window.left << ", " << p.At.y - bars.Window.top;
    SaveScreen(L"rtl_scroll_bars", bars.Window);

    // A click on the drawn left arrow of the horizontal bar scrolls towards the end, as the system's does;
    // one on the drawn down arrow scrolls down.
    SetForegroundWindow(m.Form.Handle());
    gui::MoveTo(parts[5].At);
    gui::Button(MOUSEEVENTF_LEFTDOWN);
    gui::Button(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(guiwait::PumpUntil([&] { return GetScrollPos(m.Handle(), SB_HORZ) > 0; }))
        << "the horizontal position after a click on the left arrow";
    gui::MoveTo(parts[1].At);
    gui::Button(MOUSEEVENTF_LEFTDOWN);
    gui::Button(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(guiwait::PumpUntil([&] { return GetScrollPos(m.Handle(), SB_VERT) > 0; }))
        << "the vertical position after a click on the down arrow";
    gui::MoveTo(POINT{5, 5});
    delete adapter;
    m.Form.Hide();
}

namespace {

constexpr WORD SpinEditId = 300, SpinVId = 301, SpinHId = 302;

// A mirrored dialog with an edit and the up-down that sits at its end, and a horizontal up-down of its own;
// both at 50 of 0..100.
HWND MakeSpinDialog()
{
    TDialogTemplate t(WS_POPUP | WS_CAPTION | DS_MODALFRAME, L"Spins", WS_EX_LAYOUTRTL);
    HWND d = t.Create();
    CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_LEFT, 20, 20, 100, 24, d,
                    HMENU(UINT_PTR(SpinEditId)), nullptr, nullptr);
    // The first takes its place from the edit, at the edit's end.
    const struct {
        WORD Id;
        DWORD Style;
        RECT At;
    } spins[] = {{SpinVId, UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ARROWKEYS, {}},
                 {SpinHId, UDS_HORZ, {20, 80, 84, 108}}};
    for (const auto& s : spins) {
        HWND spin = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | s.Style, s.At.left,
                                    s.At.top, s.At.right - s.At.left, s.At.bottom - s.At.top, d,
                                    HMENU(UINT_PTR(s.Id)), nullptr, nullptr);
        SendMessageW(spin, UDM_SETRANGE32, 0, 100);
        SendMessageW(spin, UDM_SETPOS32, 0, 50);
    }
    SetWindowPos(d, HWND_TOP, DialogX, DialogY, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    RedrawWindow(d, nullptr, nullptr,
                 RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return d;
}

// An up-down's halves as the screen shows them, the first towards the top or the left.
std::pair<TRect, TRect> SeenHalves(HWND Spin)
{
    const TRect r = WindowOnScreen(Spin);
    if (GetWindowLongW(Spin, GWL_STYLE) & UDS_HORZ)
        return {TRect(r.left, r.top, (r.left + r.right) / 2, r.bottom),
                TRect((r.left + r.right) / 2, r.top, r.right, r.bottom)};
    return {TRect(r.left, r.top, r.right, (r.top + r.bottom) / 2),
            TRect(r.left, (r.top + r.bottom) / 2, r.right, r.bottom)};
}

// Where a click on each seen half takes an up-down at 50.
std::pair<int, int> StepsOfClicks(HWND Spin)
{
    const auto [first, second] = SeenHalves(Spin);
    int after[2] = {};
    for (int i = 0; i < 2; ++i) {
        SendMessageW(Spin, UDM_SETPOS32, 0, 50);
        ClickAt(Middle(i == 0 ? first : second));
        guiwait::PumpUntil([&] { return SendMessageW(Spin, UDM_GETPOS32, 0, 0) != 50; });
        after[i] = int(SendMessageW(Spin, UDM_GETPOS32, 0, 0));
    }
    return {after[0], after[1]};
}

// Arrow glyphs of their own colours, so that a half tells which arrow it shows.
constexpr uint32_t ArrowLeftPx = 0x00FFFF, ArrowRightPx = 0xFFFF00, ArrowUpPx = 0xFF00A0,
                   ArrowDownPx = 0xA000FF;

struct TSpinSkin : TDialogSkin {
    TSpinSkin()
    {
        TwoState(L"SPEEDBUTTON_SMALL");
        const std::pair<const wchar_t*, uint32_t> arrows[] = {{L"SCROLLBTNLEFT", ArrowLeftPx},
                                                              {L"SCROLLBTNRIGHT", ArrowRightPx},
                                                              {L"SCROLLBTNTOP", ArrowUpPx},
                                                              {L"SCROLLBTNBOTTOM", ArrowDownPx}};
        for (const auto& [name, px] : arrows) {
            Section(name, 0x808080, 0);
            const uint32_t f = 0xFF000000 | px;
            Strip(name, L"GLYPHMASK", {f, f, f}, 4, 4);
        }
        M->InitConstantIndexes();
    }
};

} // namespace

TEST(RightToLeftGui, SkinnedUpDownsOfAMirroredDialogShowTheirArrowsWhereTheSystemsStandAndStepAsTheyDo)
{
    InitAdapters();
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&icc);
    std::map<WORD, std::pair<int, int>> system;
    {
        HWND plain = MakeSpinDialog();
        ASSERT_NE(plain, nullptr);
        SetForegroundWindow(plain);
        for (WORD id : {SpinVId, SpinHId})
            system[id] = StepsOfClicks(GetDlgItem(plain, id));
        DestroyWindow(plain);
    }

    TSpinSkin skin;
    HWND d = MakeSpinDialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(guiwait::PumpUntil([&] { return GetPropW(d, AdapterProp) != nullptr; }));
    gui::MoveTo(POINT{5, 5}); // no half hot
    RedrawWindow(d, nullptr, nullptr,
                 RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    HWND vertical = GetDlgItem(d, SpinVId), horizontal = GetDlgItem(d, SpinHId);
    const struct {
        const char* Name;
        HWND Spin;
        uint32_t First, Second; // the arrows of the first and second seen halves
    } spins[] = {{"the edit's up-down", vertical, ArrowUpPx, ArrowDownPx},
                 {"the horizontal up-down", horizontal, ArrowLeftPx, ArrowRightPx}};
    for (const auto& s : spins) {
        const auto [first, second] = SeenHalves(s.Spin);
        EXPECT_TRUE(guiwait::PumpUntil([&] {
            return ScreenCount(first, s.First) > 0 && ScreenCount(second, s.Second) > 0;
        })) << s.Name
            << ": the first half shows " << ScreenCount(first, s.First) << " pixels of its arrow, the "
            << "second " << ScreenCount(second, s.Second);
    }
    // The strip the up-down leaves of its buttons is at its side towards the edit, as in a left-to-right
    // dialog mirrored: the edit lies at its left there, at its right here.
    const TRect v = WindowOnScreen(vertical);
    const int y = v.top + 3;
    EXPECT_TRUE(guiwait::PumpUntil([&] {
        return ScreenRgb(v.left, y) == PxRed && ScreenRgb(v.right - 1, y) == 0x308030;
    })) << std::hex
        << "the up-down's seen left column " << ScreenRgb(v.left, y) << ", its seen right column "
        << ScreenRgb(v.right - 1, y);
    SaveScreen(L"rtl_up_downs", WindowOnScreen(d));

    // The half under the mouse is drawn hot, and a click on each half steps the way the system's does.
    SetForegroundWindow(d);
    const auto [left, right] = SeenHalves(horizontal);
    gui::MoveTo(Middle(left));
    EXPECT_TRUE(guiwait::PumpUntil([&] {
        return ScreenRgb(left.left + 1, left.top + 1) == PxBlue &&
               ScreenRgb(right.right - 2, right.top + 1) == PxRed;
    })) << "the seen left half hot";
    for (WORD id : {SpinVId, SpinHId})
        EXPECT_EQ(StepsOfClicks(GetDlgItem(d, id)), system[id]) << "up-down " << id;
    gui::MoveTo(POINT{5, 5});
    DestroyWindow(d);
}

namespace {

// A drag by a hand on another thread: the system's sizing loop runs on the test's thread once it takes the
// press, and the hand waits for the loop before it moves. Should the test's thread not come back once the
// hand has let go (a loop that took the press after the release, on a loaded machine, or one waiting for a
// release it missed), the hand ends what holds it as a user would, by Escape, a release and the capture's
// cancel, so that the test fails on what it reads instead of waiting for good.
void Drag(POINT From, POINT To)
{
    gui::MoveTo(From);
    gui::PumpFor(30);
    const DWORD thread = GetCurrentThreadId();
    const auto info = [thread] {
        GUITHREADINFO g{};
        g.cbSize = sizeof g;
        GetGUIThreadInfo(thread, &g);
        return g;
    };
    const auto sizing = [&] { return (info().flags & GUI_INMOVESIZE) != 0; };
    std::atomic<bool> released{false}, back{false};
    std::thread hand([&] {
        const auto send = [](DWORD Flags, WORD Key) {
            INPUT in{};
            in.type = Key ? INPUT_KEYBOARD : INPUT_MOUSE;
            if (Key) {
                in.ki.wVk = Key;
                in.ki.dwFlags = Flags;
            } else {
                in.mi.dwFlags = Flags;
            }
            SendInput(1, &in, sizeof in);
        };
        send(MOUSEEVENTF_LEFTDOWN, 0);
        const ULONGLONG limit = GetTickCount64() + guiwait::LimitMs;
        while (GetTickCount64() < limit && !sizing())
            Sleep(10);
        for (int i = 1; i <= 6; ++i) {
            SetCursorPos(From.x + (To.x - From.x) * i / 6, From.y + (To.y - From.y) * i / 6);
            Sleep(30);
        }
        Sleep(100);
        send(MOUSEEVENTF_LEFTUP, 0);
        released = true;
        const ULONGLONG nudge = GetTickCount64() + 5000, end = GetTickCount64() + guiwait::LimitMs;
        while (!back && GetTickCount64() < end) {
            Sleep(100);
            if (GetTickCount64() < nudge) // the loop's own time to take the release
                continue;
            send(0, VK_ESCAPE);
            send(KEYEVENTF_KEYUP, VK_ESCAPE);
            send(MOUSEEVENTF_LEFTUP, 0);
            if (const HWND capture = info().hwndCapture)
                PostMessageW(capture, WM_CANCELMODE, 0, 0);
        }
    });
    guiwait::PumpUntil([&] { return released.load() && !sizing(); });
    back = true;
    hand.join();
    gui::PumpFor(50);
}

// The skin's grip image made to face its corner: the frame's left half the transparent key, so that the
// image's ink stands against the corner it sizes from.
void GripFacesItsCorner(TsSkinManager* M)
{
    const TsMaskData& g = M->ma[size_t(M->GetMaskIndex(L"GLOBALINFO", L"GRIPIMAGE"))];
    TBitmap& b = g.Bmp ? *g.Bmp : *M->MasterBitmap;
    for (int y = g.R.top; y < g.R.top + MaskFrameHeight(g); ++y)
        for (int x = g.R.left; x < g.R.left + MaskFrameWidth(g) / 2; ++x)
            Px(b, x, y) = 0x00FF00FF;
}

// A sizeable dialog with the system's size grip control in its client area's bottom corner.
HWND SizeGripDialog(DWORD ExStyle)
{
    TDialogTemplate t(WS_POPUP | WS_CAPTION | WS_THICKFRAME, L"Sizer", ExStyle);
    HWND d = t.Create();
    RECT c{};
    GetClientRect(d, &c);
    const int g = GetSystemMetrics(SM_CXVSCROLL);
    CreateWindowExW(0, L"SCROLLBAR", L"", WS_CHILD | WS_VISIBLE | SBS_SIZEGRIP, c.right - g, c.bottom - g, g,
                    g, d, HMENU(UINT_PTR(400)), nullptr, nullptr);
    SetWindowPos(d, HWND_TOP, DialogX, DialogY, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    return d;
}

} // namespace

// A grip sizes its window from the corner it stands in; in a mirrored window that is the bottom-left one,
// the image facing it, as the system's own grip does.
TEST(RightToLeftGui, SkinnedSizeGripsStandInTheCornerTheySizeFromAndSizeTheirWindow)
{
    InitAdapters();
    for (const bool mirrored : {false, true})
        for (const bool dialog : {false, true}) {
            SCOPED_TRACE(std::string(mirrored ? "mirrored " : "") +
                         (dialog ? "dialog's grip" : "form's grip"));
            std::unique_ptr<TAdapterSkin> dialogSkin;
            std::unique_ptr<TFrameSkin> formSkin;
            std::unique_ptr<TForm> form;
            TsSkinProvider* provider = nullptr;
            HWND window = nullptr;
            TRect area; // where the grip stands: the size grip control, or the form's client area
            int gripWidth = 0;
            uint32_t gripColour = 0;
            if (dialog) {
                auto* skin = new TSpinSkin;
                dialogSkin.reset(skin);
                skin->Strip(L"GLOBALINFO", L"GRIPIMAGE", {0xFF808080}, 8, 8);
                GripFacesItsCorner(skin->M.get());
                gripWidth = 8, gripColour = 0x808080;
                window = SizeGripDialog(mirrored ? WS_EX_LAYOUTRTL : 0);
                ASSERT_TRUE(guiwait::PumpUntil([&] { return GetPropW(window, AdapterProp) != nullptr; }));
                RedrawWindow(window, nullptr, nullptr,
                             RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
                area = WindowOnScreen(GetDlgItem(window, 400));
            } else {
                formSkin = std::make_unique<TFrameSkin>();
                GripFacesItsCorner(formSkin->M.get());
                gripWidth = TFrameSkin::ButtonW, gripColour = TFrameSkin::GripBase;
                form.reset(mirrored ? new TMirroredForm(nullptr) : new TForm(nullptr));
                form->SetBorderStyle(bsSizeable);
                form->SetBounds(150, 150, 320, 220);
                provider = new TsSkinProvider(form.get());
                provider->FCommonData->SetSkinSection(L"FRAMEFORM");
                provider->GripMode = TsSkinProvider::gmRightBottom;
                form->HandleNeeded();
                AnnounceSkin(form.get(), formSkin->M.get());
                form->Show();
                window = form->Handle();
                WINDOWINFO info{};
                info.cbSize = sizeof info;
                GetWindowInfo(window, &info);
                area = TRect(info.rcClient);
            }
            ASSERT_NE(window, nullptr);
            SetForegroundWindow(window);
            gui::MoveTo(POINT{5, 5});
            const int y = area.bottom - 2;
            const int corner = mirrored ? area.left : area.right - 1;
            const int inner = mirrored ? area.left + gripWidth - 1 : area.right - gripWidth;
            EXPECT_TRUE(guiwait::PumpUntil([&] {
                return ScreenRgb(corner, y) == gripColour && ScreenRgb(inner, y) != gripColour;
            })) << std::hex
                << "the grip's column at the corner shows " << ScreenRgb(corner, y)
                << ", its column away from it " << ScreenRgb(inner, y);
            SaveScreen(String(L"grip_") + (mirrored ? L"rtl_" : L"ltr_") + (dialog ? L"dialog" : L"form"),
                       WindowOnScreen(window));
            const HWND hit = dialog ? GetDlgItem(window, 400) : window;
            EXPECT_EQ(SendMessageW(hit, WM_NCHITTEST, 0, MAKELPARAM(corner, y)),
                      mirrored ? HTBOTTOMLEFT : HTBOTTOMRIGHT);

            // Dragged 30 pixels out of the corner, the window follows at that corner alone.
            const TRect before = WindowOnScreen(window);
            const int dx = mirrored ? -30 : 30;
            Drag(POINT{corner, y}, POINT{corner + dx, y + 30});
            const TRect after = WindowOnScreen(window);
            EXPECT_EQ(after.bottom, before.bottom + 30);
            EXPECT_EQ(after.left, before.left + (mirrored ? dx : 0));
            EXPECT_EQ(after.right, before.right + (mirrored ? 0 : dx));
            EXPECT_EQ(after.top, before.top);
            if (dialog)
                DestroyWindow(window);
            else
                form->Hide();
            delete provider;
        }
    gui::MoveTo(POINT{5, 5});
}

namespace {

// What the screen showed while a click on a menu line's first item had its menu dropped.
struct TMenuShown {
    std::unique_ptr<TBitmap> Screen;
    TRect Form, Menu;
    String ShotName;
    bool Found = false, Done = false;
    int Ticks = 0;
} MenuShown;

void CALLBACK TakeMenuShown(HWND, UINT, UINT_PTR, DWORD)
{
    if (MenuShown.Done)
        return;
    const HWND w = ShownMenuWindow();
    // The menu painted by the tick after the one that found it.
    if (w && !MenuShown.Found) {
        MenuShown.Found = true;
        return;
    }
    if (w) {
        MenuShown.Menu = WindowOnScreen(w);
        MenuShown.Screen = WholeScreen();
        TRect shot;
        UnionRect(&shot, &MenuShown.Form, &MenuShown.Menu);
        SaveScreen(MenuShown.ShotName, shot);
    }
    if (w || ++MenuShown.Ticks > 200) {
        MenuShown.Done = true;
        EndMenu();
    }
}

// The ink of the texts a skinned form's menu shows, left to right as the screen has them: the first item
// of the line, hot while its menu is dropped, and that menu's item.
struct TMenuInk {
    std::vector<double> LineItem, MenuItem;
    std::pair<int, int> MenuItemSpan{-1, -1}; // the menu item's ink, from the menu's left edge
    int MenuWidth = 0;
};

TMenuInk MenuInk(bool Mirrored)
{
    menuframe::TMenuFrameSkin skin;
    std::unique_ptr<TForm> form(Mirrored ? new TMirroredForm(nullptr) : new TForm(nullptr));
    form->SetBorderStyle(bsSizeable);
    form->SetBounds(150, 150, 320, 220);
    form->SetCaption(L"Menus");
    auto* menu = new TMainMenu(form.get());
    auto* file = new TMenuItem(form.get());
    file->SetCaption(L"Fjle");
    auto* first = new TMenuItem(form.get());
    first->SetCaption(L"Kept rules");
    file->Add(first);
    // A wide menu, so that the first item's text stands well to one side.
    auto* second = new TMenuItem(form.get());
    second->SetCaption(L"Rules that ask every time a program starts");
    file->Add(second);
    menu->Items()->Add(file);
    form->SetMenu(menu);
    TsSkinProvider* provider = ShowFrameSkinned(form.get(), skin.M.get());
    const HWND h = form->Handle();
    WINDOWINFO info{};
    info.cbSize = sizeof info;
    GetWindowInfo(h, &info);
    const TRect w = WindowOnScreen(h);
    const TRect line(w.left + 4, info.rcClient.top - 17, w.right - 4, info.rcClient.top - 3);
    std::vector<std::pair<int, int>> words;
    guiwait::PumpUntil([&] { return (words = LineWords(line)).size() == 1; });
    TMenuInk ink;
    if (words.size() != 1)
        return ink;
    const TRect item(words[0].first - 6, line.top, words[0].second + 7, line.bottom);
    MenuShown = TMenuShown{};
    MenuShown.Form = w;
    MenuShown.ShotName = Mirrored ? L"rtl_form_menu_texts" : L"ltr_form_menu_texts";
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, TakeMenuShown);
    ClickAt(Middle(item));
    for (int i = 0; i < 400 && !MenuShown.Done; ++i) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        Application->ProcessMessages();
    }
    KillTimer(nullptr, timer);
    if (MenuShown.Screen) {
        ink.LineItem = InkProfile(*MenuShown.Screen, item);
        // The first item's band, inside the menu's frame.
        const TRect& m = MenuShown.Menu;
        const TRect inside(m.left + 5, m.top + 5, m.right - 5, m.top + 20);
        ink.MenuItem = InkProfile(*MenuShown.Screen, inside);
        const auto span = InkSpan(*MenuShown.Screen, inside);
        ink.MenuItemSpan = {span.first - MenuShown.Menu.left, span.second - MenuShown.Menu.left};
        ink.MenuWidth = MenuShown.Menu.Width();
    }
    form->Hide();
    delete provider;
    return ink;
}

} // namespace

// The texts of a mirrored form's skinned menus read as written, at the mirrored twin's places: the line's
// item hot while its menu is dropped, and the dropped menu's item.
TEST(RightToLeftGui, SkinnedMenusOfAMirroredFormReadAsWrittenWhereTheirTwinsStandMirrored)
{
    const TMenuInk twin = MenuInk(false), mirrored = MenuInk(true);
    ASSERT_FALSE(twin.LineItem.empty());
    ASSERT_FALSE(twin.MenuItem.empty());
    EXPECT_EQ(mirrored.LineItem, twin.LineItem) << "the line's item reads as its twin's";
    EXPECT_EQ(mirrored.MenuItem, twin.MenuItem) << "the menu's item reads as its twin's";
    EXPECT_EQ(mirrored.MenuWidth, twin.MenuWidth);
    const int w = twin.MenuWidth;
    // Mirrored as the system mirrors a text: its advance, a few pixels wider than its ink, is what turns.
    EXPECT_NEAR(mirrored.MenuItemSpan.first, w - 1 - twin.MenuItemSpan.second, 10)
        << "the menu's item where its twin's stands, mirrored";
    EXPECT_NEAR(mirrored.MenuItemSpan.second, w - 1 - twin.MenuItemSpan.first, 10);
    EXPECT_GT(mirrored.MenuItemSpan.first, w / 2) << "the item's text at the mirrored menu's right end";
}
