// The program's windows as a user meets them, with the real main window, settings and network pages and a
// stand-in dialog host: the tray icon opened and its menu driven with the real mouse, every page in three
// languages photographed into screens/, the advert strip collapsed and restored across a restart, the
// window dragged by its surface, and the language switch reaching every window.

#include <gtest/gtest.h>

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "Captions.h"
#include "Screens.h"
#include "firewall_ui/MainForm.h"
#include "firewall_ui/SharedPictures.h"
#include "firewall_ui/frTrafficChart.h"
#include "firewall_ui/uFrAdvert.h"
#include "firewall_ui/uFrmNetwork.h"
#include "firewall_ui/uFrmSettings.h"
#include "framework/DateTime.h"
#include "framework/Registry.h"
#include "framework/StdCtrls.h"
#include "framework/tests/gui/GuiWait.h"
#include "popup_menus/AdvMenus.h"
#include "service_link/FirewallUnit.h"
#include "service_link/uCommon.h"
#include "service_link/uLang.h"
#include "service_link/uThreadUpdate.h"
#include "skin/engine/sMessages.h"
#include "skin/window_skinning/sSkinProvider.h"

namespace {

// The dialog host as the main window and the pages reach it: no page shows unless a test says so.
class TFakeDialogs : public TFrmDialogsLink {
public:
    TDlgType ActiveDlg() const override { return Active; }
    bool SetActiveDlg(TDlgType ADlg) override
    {
        if (Active != dlgNone)
            return false;
        Active = ADlg;
        return true;
    }
    void Show_() override {}
    void ChangeLanguage(int Idx) override { Languages.push_back(Idx); }
    TLabel& LbApp14() override { return Label; }
    TLabel& LbAppPath14() override { return Label; }
    TLabel& LbIP14() override { return Label; }
    TLabel& LbPort14() override { return Label; }
    TLabel& lbMsg14_2() override { return Label; }
    TDlgType Active = dlgNone;
    std::vector<int> Languages;
    TLabel Label{nullptr};
};

bool PumpUntil(const std::function<bool()>& Done, int TimeoutMs = int(guiwait::LimitMs))
{
    const DWORD end = GetTickCount() + DWORD(TimeoutMs);
    while (!Done()) {
        if (int(end - GetTickCount()) <= 0)
            return false;
        PumpFor(20);
    }
    return true;
}

void MouseTo(POINT P)
{
    SetCursorPos(P.x, P.y);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in.mi.dx = LONG(P.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1));
    in.mi.dy = LONG(P.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1));
    SendInput(1, &in, sizeof in);
}

void Button(DWORD Flags)
{
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = Flags;
    SendInput(1, &in, sizeof in);
}

void Click(POINT P, bool Right = false)
{
    MouseTo(P);
    Button(Right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
    Button(Right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
}

POINT Center(const RECT& R)
{
    return {(R.left + R.right) / 2, (R.top + R.bottom) / 2};
}

POINT ClientPoint(TControl* C, int X, int Y)
{
    const TPoint p = C->ClientToScreen(TPoint(X, Y));
    return {p.x, p.y};
}

// Where the tray shows the (only) icon on the screen; an empty rectangle when no tray shows up. Without a
// desktop, Wine's tray is a small window of its own that holds the icons in a row of square cells.
RECT TrayIconRect()
{
    RECT r = {};
    HWND tray = nullptr;
    if (!PumpUntil([&] { return (tray = FindWindowW(nullptr, L"Wine System Tray")) != nullptr; }))
        return r;
    RECT client;
    GetClientRect(tray, &client);
    POINT origin = {0, 0};
    ClientToScreen(tray, &origin);
    return {origin.x, origin.y, origin.x + client.bottom, origin.y + client.bottom};
}

// The visible pop-up menu windows, first opened first.
std::vector<HWND> MenuWindows()
{
    std::vector<HWND> found;
    EnumWindows(
        [](HWND W, LPARAM P) CALLBACK -> BOOL {
            wchar_t cls[32];
            if (GetClassNameW(W, cls, 32) && wcscmp(cls, L"#32768") == 0 && IsWindowVisible(W))
                reinterpret_cast<std::vector<HWND>*>(P)->insert(
                    reinterpret_cast<std::vector<HWND>*>(P)->begin(), W);
            return TRUE;
        },
        LPARAM(&found));
    return found;
}

bool WaitFor(const std::function<bool()>& Done, int TimeoutMs = int(guiwait::LimitMs))
{
    for (int t = 0; t < TimeoutMs; t += 20) {
        if (Done())
            return true;
        Sleep(20);
    }
    return Done();
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        Key = L"SOFTWARE\\ZorvaneMainWindow_" + std::to_wstring(GetCurrentProcessId());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, Key.c_str());
        SetProductKeyPath(Key);
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        reg.OpenKey(Key, true);
        LangIndex = 0;
        LangIsEnglish = true;
    }
    void TearDown() override
    {
        Close();
        SetProductKeyPath(L"");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, Key.c_str());
    }

    // The windows as the program creates them: main window, settings page, network page, dialog host.
    void Open()
    {
        Main = new TMainFrm(Application);
        Application->SetMainForm(Main);
        Main->AfterConstruction();
        Settings = new TfrmSettings(Application);
        Settings->AfterConstruction();
        Network = new TfrmNetwork(Application);
        Network->AfterConstruction();
        Network->TimerCon->SetEnabled(false);
        Main->Dialogs = &Dialogs;
        PumpFor(100);
    }
    void Close()
    {
        delete Network;
        delete Settings;
        delete Main;
        Application->SetMainForm(nullptr);
        Network = nullptr;
        Settings = nullptr;
        Main = nullptr;
        PumpFor(50);
    }
    // Shows the window as the tray does and waits until it has painted.
    void ShowMain()
    {
        Main->RestoreFromTray(false);
        PumpUntil([this] { return Main->Visible(); });
        PumpFor(300);
    }
    TRect WindowRect() const
    {
        RECT r;
        GetWindowRect(Main->Handle(), &r);
        return TRect(r.left, r.top, r.right, r.bottom);
    }
    // The window photographed, and every caption it shows checked to be whole.
    void Shot(const String& Name)
    {
        SaveScreen(Name, WindowRect());
        ExpectCaptionsWhole(Main, Name);
    }

    // Some rules, connections and chart points, so the pages show what a user would see.
    void FillData()
    {
        const int64_t now = DateTimeToUnixLocal(Now());
        struct {
            const wchar_t *Path, *Ip;
            int PType, Port;
            const wchar_t* Text;
            bool Allow;
        } rules[] = {{L"C:\\Program Files\\Browser\\browser.exe", L"", 0, 0, L"", true},
                     {L"C:\\Program Files\\Mail\\mail.exe", L"", 0, 0, L"", true},
                     {L"", L"192.168.1.20", 1, 8080, L"", true},
                     {L"C:\\Games\\game.exe", L"", 0, 0, L"", false},
                     {L"", L"10.0.0.66", 1, 0, L"", false},
                     {L"", L"", 2, 0, L"ads.example", false}};
        int i = 0;
        for (const auto& r : rules) {
            const String source = r.PType == 0   ? String(r.Path)
                                  : r.PType == 1 ? String(r.Ip) + L":" + IntToStr(r.Port)
                                                 : String(r.Text);
            SetRegistryRules(source, true, r.PType, r.Ip, r.Port, r.Path, r.Text, now - 86400 * (10 - i++),
                             r.Allow);
        }
        auto con = [](uint32_t Socket, const wchar_t* Ip, int Port, int Type, int Protocol) {
            TMyConInfo c;
            c.socket = Socket;
            c.ip = Ip;
            c.port = Port;
            c.conType = Type;
            c.sokProtocol = Protocol;
            c.dtunix = DateTimeToUnixLocal(Now()) - Socket;
            return c;
        };
        NetTable = {{L"browser.exe",
                     L"C:\\Program Files\\Browser",
                     {con(101, L"93.184.216.34", 443, 0, 6), con(102, L"151.101.1.69", 443, 0, 6)}},
                    {L"mail.exe", L"C:\\Program Files\\Mail", {con(201, L"10.0.0.5", 993, 0, 6)}},
                    {L"dns.exe", L"C:\\Windows\\System32", {con(301, L"0.0.0.0", 53, 2, 17)}}};
    }
    void FeedCharts()
    {
        for (int t = 0; t < 120; ++t) {
            const double in = 40000 + 30000 * std::sin(t / 9.0), out = 15000 + 12000 * std::cos(t / 7.0);
            for (TTrafficChartFrame* f : {Main->FTrafficChartFrame, Main->FTrafficChartFrame2}) {
                const double k = f == Main->FTrafficChartFrame ? 1 : 0.0005;
                f->AddArrayValues({in * k}, {out * k});
                f->DeleteHintValues(hlFirst, 0, 1);
                f->DeleteHintValues(hlSecond, 0, 1);
                f->AddHintProcesses({}, {}, int64_t(in * k), int64_t(out * k), f == Main->FTrafficChartFrame);
            }
        }
        Main->LbTrafNum1->SetCaption(L"39.1");
        Main->LbTrafNum2->SetCaption(L"14.6");
        Main->LbConNum1->SetCaption(L"1");
        Main->LbConNum2->SetCaption(L"3");
    }
    void SetLanguage(int Idx)
    {
        Settings->CBLang->SetItemIndex(Idx);
        Settings->CBLangChange(nullptr);
        PumpFor(100);
    }

    String Key;
    TMainFrm* Main = nullptr;
    TfrmSettings* Settings = nullptr;
    TfrmNetwork* Network = nullptr;
    TFakeDialogs Dialogs;
};

TEST_F(MainWindow, TrayIconOpensTheWindowAndItsMenuSetsTheModeAndPage)
{
    Open();
    EXPECT_FALSE(Main->Visible()); // the program starts in the tray
    EXPECT_FALSE(Main->HandleAllocated()) << "its windows are made when it is first needed";
    const RECT icon = TrayIconRect();
    ASSERT_GT(icon.right, icon.left) << "no tray icon on the screen";

    // A double click on the icon opens the window in front, on the Overview.
    MouseTo(Center(icon));
    PumpFor(50);
    for (int i = 0; i < 2; ++i) {
        Button(MOUSEEVENTF_LEFTDOWN);
        Button(MOUSEEVENTF_LEFTUP);
    }
    ASSERT_TRUE(PumpUntil([this] { return Main->Visible(); }));
    EXPECT_EQ(Main->ActiveTab(), 1);
    EXPECT_TRUE(PumpUntil([this] { return GetForegroundWindow() == Main->Handle(); })) << "in front";
    EXPECT_NE(SendMessageW(Main->Handle(), WM_GETICON, ICON_BIG, 0), 0) << "the program's icon";
    EXPECT_NE(SendMessageW(Main->Handle(), WM_GETICON, ICON_SMALL, 0), 0) << "the program's icon";
    SaveScreen(L"main_from_tray", TRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));

    // The right button opens the styled menu; "Firewall mode" > "Block all" is chosen with the mouse while
    // another thread watches the menu windows (the menu runs its own loop on this one).
    std::atomic<int> step{0};
    RECT menuRect = {};
    std::thread user([&] {
        if (!WaitFor([] { return MenuWindows().size() == 1; }))
            return;
        HWND menu = MenuWindows()[0];
        GetWindowRect(menu, &menuRect);
        Sleep(300);
        SaveScreen(L"tray_menu_en", TRect(menuRect.left, menuRect.top, menuRect.right, menuRect.bottom));
        HMENU hmenu = HMENU(SendMessageW(menu, MN_GETHMENU, 0, 0));
        RECT item;
        if (!GetMenuItemRect(nullptr, hmenu, 0, &item))
            return;
        step = 1;
        // The sub-menu opens on a move over its item: a move the menu loop missed is made again, a pixel
        // aside every other time, as a still hand would not.
        const POINT over = Center(item);
        int moves = 0;
        if (!WaitFor([&] {
                if (MenuWindows().size() == 2)
                    return true;
                if (moves++ % 12 == 0)
                    MouseTo(POINT{over.x + (moves / 12 & 1), over.y});
                return false;
            }))
            return;
        Sleep(300);
        HWND sub = MenuWindows()[1];
        RECT subRect;
        GetWindowRect(sub, &subRect);
        SaveScreen(L"tray_submenu_en", TRect(menuRect.left, menuRect.top, subRect.right,
                                             std::max(menuRect.bottom, subRect.bottom)));
        HMENU hsub = HMENU(SendMessageW(sub, MN_GETHMENU, 0, 0));
        if (!GetMenuItemRect(nullptr, hsub, 2, &item))
            return;
        step = 2;
        MouseTo(Center(item));
        Sleep(200);
        Button(MOUSEEVENTF_LEFTDOWN);
        Button(MOUSEEVENTF_LEFTUP);
        step = 3;
    });
    Click(Center(icon), true);
    PumpUntil([&] { return step == 3 && MenuWindows().empty(); }, 2 * int(guiwait::LimitMs));
    user.join();
    ASSERT_EQ(step, 3);
    // The chosen item's command comes once the menu has closed.
    String mode;
    EXPECT_TRUE(PumpUntil([&] {
        GetSetingsRegistry(L"TrafBlockMode", L"", mode);
        return mode == L"0";
    })) << mode;
    EXPECT_EQ(Main->ButtonAllBlock->Tag, 1);
    EXPECT_EQ(Main->ButtonTraining->Tag, 0);
    EXPECT_TRUE(Main->PopupItem1_3->Checked());
    EXPECT_FALSE(Main->PopupItem1_1->Checked());

    // The page items switch the page; "Settings" on the Settings page changes nothing else.
    Main->PopupItem4->Click();
    EXPECT_EQ(Main->ActiveTab(), 3);
    Main->PopupItem4->Click();
    EXPECT_EQ(Main->ActiveTab(), 3);
    EXPECT_EQ(Main->RzBtnSettings->Tag, 1);
}

// Hidden to the tray, where it may stay for hours, the window lets its big backgrounds go; shown again, it
// decodes and paints them as before.
TEST_F(MainWindow, ModePicturesComeWithTheWindowAndKeepAModeAppliedBefore)
{
    using S = TButtonBitmapSlot;
    // The pictures each slot shows: as drawn with the window, or as a mode applied before it left them.
    struct TCase {
        bool ModeBefore;
        TRzBmpButton* TMainFrm::*Button;
        S Slot;
        const wchar_t* Picture;
    } cases[] = {{false, &TMainFrm::ButtonTraining, S::Up, L"o_RES"},
                 {false, &TMainFrm::ButtonTraining, S::Down, L"o_n_RES"},
                 {false, &TMainFrm::ButtonAllow, S::Hot, L"r_k_RES"},
                 {false, &TMainFrm::PanelButton11, S::Disabled, L"b2_RES"},
                 {false, &TMainFrm::PanelButton12, S::Down, L"r2_n_RES"},
                 {true, &TMainFrm::ButtonAllow, S::Up, L"r_n_RES"},
                 {true, &TMainFrm::ButtonTraining, S::Up, L"o_RES"},
                 {true, &TMainFrm::ButtonTraining, S::Down, L"o_k_RES"},
                 {true, &TMainFrm::PanelButton12, S::Hot, L"r2_k_RES"}};
    for (bool modeBefore : {false, true}) {
        Open();
        // The window is made when it first shows, long after the program's start: its buttons wait for it.
        ASSERT_FALSE(Main->HandleAllocated());
        for (TRzBmpButton* b : {Main->ButtonTraining, Main->ButtonAllow, Main->ButtonAllBlock,
                                Main->PanelButton11, Main->PanelButton12})
            EXPECT_FALSE(BitmapPresent(b->Bitmaps()->Up())) << b->Name();
        // The tray's items apply a mode while the window is still unmade; its making must not undo that.
        if (modeBefore)
            Main->ButtonAllow->Click();
        Main->Handle();
        // The hot and pressed looks show only under the pointer: nothing has decoded them yet.
        std::weak_ptr<TBitmap> hot = SharedPngBitmap(modeBefore ? L"o_k_RES" : L"r_k_RES");
        EXPECT_TRUE(hot.expired()) << modeBefore;
        for (const TCase& c : cases) {
            if (c.ModeBefore != modeBefore)
                continue;
            const TBitmap* shown = (Main->*c.Button)->Bitmaps()->Bitmap(c.Slot);
            EXPECT_TRUE(BitmapPresent(shown)) << c.Picture;
            EXPECT_EQ(shown, SharedPngBitmap(c.Picture).get()) << modeBefore << " " << c.Picture;
        }
        Close();
    }
}

// The tabs and the About button wait for the window for their pictures. A language chosen before it lays
// them out as one chosen after, and they show the pictures a button skinned at once with their family shows.
TEST_F(MainWindow, TabPicturesComeWithTheWindowAndALanguageBeforeItLaysThemOutAlike)
{
    using S = TButtonBitmapSlot;
    TRzBmpButton on(nullptr), off(nullptr), about(nullptr);
    SkinBmpButton(&on, L"tabbtnon", TColor(0xFEFEFE));
    SkinBmpButton(&off, L"tabbtn", TColor(0xFEFEFE));
    SkinBmpButton(&about, L"btnaboutblack", TColor(0x4C4C4C));
    for (int lang : {1, 2}) {
        std::vector<TRect> laidOut[2];
        for (bool langBefore : {false, true}) {
            Open();
            SetLanguage(0);
            ASSERT_FALSE(Main->HandleAllocated());
            TRzBmpButton* buttons[] = {Main->RzMainBtn, Main->RzNetworkBtn, Main->RzBtnSettings,
                                       Main->RzAboutBtn, Main->RzBtnAbout3};
            for (TRzBmpButton* b : buttons)
                EXPECT_FALSE(BitmapPresent(b->Bitmaps()->Up())) << b->Name();
            if (langBefore)
                SetLanguage(lang);
            Main->Handle();
            if (!langBefore)
                SetLanguage(lang);
            for (TRzBmpButton* b : buttons) {
                laidOut[langBefore].push_back(b->BoundsRect());
                TRzBmpButton* alike = b == Main->RzMainBtn ? &on : b == Main->RzBtnAbout3 ? &about : &off;
                for (S slot : {S::Up, S::Hot, S::Down}) {
                    EXPECT_TRUE(BitmapPresent(b->Bitmaps()->Bitmap(slot))) << b->Name();
                    EXPECT_EQ(b->Bitmaps()->Bitmap(slot), alike->Bitmaps()->Bitmap(slot)) << b->Name();
                }
            }
            Close();
        }
        EXPECT_EQ(laidOut[0], laidOut[1]) << lang;
    }
}

TEST_F(MainWindow, HiddenToTheTrayItLetsItsBackgroundsGoAndPaintsThemAgain)
{
    Open();
    auto backgrounds = [this] {
        return std::vector<TGraphic*>{Main->ImgFon->Picture()->Graphic(), Main->Image5->Picture()->Graphic()};
    };
    auto shown = [&] {
        for (TGraphic* g : backgrounds())
            if (!g)
                return false;
        return true;
    };
    ShowMain();
    ASSERT_TRUE(PumpUntil(shown)) << "painted with its backgrounds";
    auto edge = [this] {
        HDC dc = GetDC(Main->Handle());
        const COLORREF outline = GetPixel(dc, 0, 300), inside = GetPixel(dc, 1, 300);
        ReleaseDC(Main->Handle(), dc);
        return std::pair(outline, inside);
    };
    const auto before = edge();
    Main->Hide();
    PumpFor(50);
    for (TGraphic* g : backgrounds())
        EXPECT_EQ(g, nullptr) << "a hidden window keeps no decoded background";
    ShowMain();
    EXPECT_TRUE(PumpUntil(shown)) << "decoded again at its painting";
    EXPECT_TRUE(PumpUntil([&] { return edge() == before; })) << "and drawn as before";
}

// The Overview page's head picture is decoded when the page first paints, not at the program's start, and
// shows on the screen as the picture is.
TEST_F(MainWindow, OverviewHeadPictureWaitsForThePageToPaint)
{
    Open();
    EXPECT_EQ(Main->Image2->Picture()->Graphic(), nullptr);
    ShowMain();
    ASSERT_TRUE(PumpUntil([this] { return Main->Image2->Picture()->Graphic() != nullptr; }));
    auto png = SharedPng(L"tabmain");
    auto matches = [&] {
        HDC dc = GetDC(Main->PanelMain->Handle());
        bool same = true;
        // Above the mode buttons, which stand on the picture from its eighth row down.
        for (int x : {0, 100, 363, 600, 726})
            for (int y : {0, 3, 7}) {
                const uint32_t p = png->ScanLine(y)[x];
                const COLORREF expected = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
                same = same && GetPixel(dc, Main->Image2->Left() + x, Main->Image2->Top() + y) == expected;
            }
        ReleaseDC(Main->PanelMain->Handle(), dc);
        return same;
    };
    EXPECT_TRUE(PumpUntil(matches));
}

TEST_F(MainWindow, TrayMenuItemsMeasureAndDrawAsStyled)
{
    Open();
    TBitmap bmp(200, 40, pf32bit);
    int w = 0, h = 0;
    Main->Open1MeasureItem(Main->PopupItem6, bmp.Canvas(), w, h);
    EXPECT_EQ(h, 13);
    Main->Open1MeasureItem(Main->PopupItem2, bmp.Canvas(), w, h);
    EXPECT_EQ(h, 30);
    bmp.Canvas()->TextExtent(L"Overview"); // selects the font into the DC
    EXPECT_EQ(w, TextLineWidth(bmp.Canvas()->Handle(), L"Overview", DT_NOPREFIX) + 50)
        << "as wide as it is inked";
    // A selected item is dark with white text; the captions follow the language.
    Main->Open1DrawItem(Main->PopupItem2, bmp.Canvas(), TRect(0, 0, 200, 30), true);
    EXPECT_EQ(bmp.Canvas()->Pixels(2, 2), TColor(RGB(76, 76, 76)));
    Main->Open1DrawItem(Main->PopupItem2, bmp.Canvas(), TRect(0, 0, 200, 30), false);
    EXPECT_EQ(bmp.Canvas()->Pixels(2, 2), clWhite);
    Main->ChangeMenuLanguage(2);
    EXPECT_EQ(Main->PopupItem4->Caption(), String(LangTrayMenuTexts[8 * 3 + 2]));
    Main->ChangeMenuLanguage(-1);
    EXPECT_EQ(Main->PopupItem4->Caption(), String(LangTrayMenuTexts[8 * 3 + 2]));
}

TEST_F(MainWindow, TrayMenuStylerCarriesEveryFontOfTheForm)
{
    Open();
    TAdvMenuStyler* s = Main->AdvMenuStyler1;
    const struct {
        const char* Name;
        TFont* Font;
        int Height;
        TColor Color;
        TFontStyles Style;
    } fonts[] = {
        {"Font", s->Font(), -16, clMenuText, 0},
        {"NotesFont", s->NotesFont(), -8, clGray, 0},
        {"SelectedItem.Font", s->SelectedItem()->Font(), -11, clWindowText, 0},
        {"SelectedItem.NotesFont", s->SelectedItem()->NotesFont(), -8, clWindowText, 0},
        {"RootItem.Font", s->RootItem()->Font(), -11, clMenuText, 0},
        {"SideBar.Font", s->SideBar()->Font(), -19, clWhite, fsBold | fsItalic},
        {"ButtonAppearance.CaptionFont", s->ButtonAppearance()->CaptionFont(), -11, clWindowText, 0},
    };
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.Name);
        EXPECT_EQ(f.Font->Name(), L"Tahoma");
        EXPECT_EQ(f.Font->Height(), f.Height);
        EXPECT_EQ(f.Font->Color(), f.Color);
        EXPECT_EQ(f.Font->Style(), f.Style);
    }
    EXPECT_EQ(s->MenuBorderColor(), clGray);
    EXPECT_EQ(s->SideBar()->SplitterColorTo(), clBlack);
}

TEST_F(MainWindow, EveryPageInEveryLanguage)
{
    FillData();
    Open();
    Settings->FillRuleGrid(Settings->VST1, 2, L"");
    Settings->FillRuleGrid(Settings->VST2, 1, L"");
    ShowMain();
    FeedCharts();
    Network->FillNetworkGrid();
    for (PDataNode n = Network->VST3->GetFirstChild(nullptr); n; n = Network->VST3->GetNextSibling(n))
        Network->VST3->SetNodeExpanded(n, true);

    // Borderless, fixed width, rounded: the corner pixel lies outside the window's region.
    EXPECT_EQ(Main->ClientWidth(), MainFormWidth);
    EXPECT_EQ(GetWindowLongW(Main->Handle(), GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0);
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(Main->Handle(), rgn), ERROR);
    EXPECT_FALSE(PtInRegion(rgn, 0, 0));
    EXPECT_TRUE(PtInRegion(rgn, 10, 10));
    DeleteObject(rgn);

    const wchar_t* langs[] = {L"en", L"ru", L"de"};
    for (int lang = 0; lang < 3; ++lang) {
        SetLanguage(lang);
        const String suffix = String(L"_") + langs[lang];
        EXPECT_EQ(Main->RzMainBtn->Caption(), String(LangMainTexts[0 * 3 + size_t(lang)]));
        EXPECT_EQ(Main->PopupItem1->Caption(), String(LangTrayMenuTexts[size_t(lang)]));
        // The age under the newest points speaks the new language at once, not from the next point on.
        for (TTrafficChartFrame* f : {Main->FTrafficChartFrame, Main->FTrafficChartFrame2})
            EXPECT_TRUE(f->l1hrAgo->Caption().ends_with(LangTimeUnits[3 * 3 + size_t(lang)]))
                << f->l1hrAgo->Caption();
        // The tabs stay in the top row and on the window.
        EXPECT_GE(Main->RzMainBtn->Left(), 185);
        EXPECT_LE(Main->RzAboutBtn->Left() + Main->RzAboutBtn->Width(), MainFormWidth);

        Main->RzMainBtnClick(Main->RzMainBtn);
        PumpFor(300);
        Shot(L"main_overview" + suffix);
        Main->RzMainBtnClick(Main->RzNetworkBtn);
        PumpFor(300);
        EXPECT_EQ(Main->ActiveTab(), 2);
        Shot(L"main_network" + suffix);
        Main->RzMainBtnClick(Main->RzBtnSettings);
        Settings->SetActiveTool(stMain);
        PumpFor(300);
        Shot(L"main_settings" + suffix);
        Settings->BtnViewList1Click(nullptr);
        Settings->VST2->SetFocusedNode(Settings->VST2->GetFirstChild(nullptr));
        Settings->VST2->SetSelected(Settings->VST2->GetFirstChild(nullptr), true);
        PumpFor(300);
        EXPECT_TRUE(Settings->BtnEdit2->Visible());
        Shot(L"main_trusted" + suffix);
        Settings->btnViewList2Click(nullptr);
        PumpFor(300);
        Shot(L"main_blocked" + suffix);
        Settings->RzBtnBlocked1Click(nullptr);
        Main->RzMainBtnClick(Main->RzAboutBtn);
        PumpFor(300);
        Shot(L"main_about" + suffix);
    }
    // The dialog host was re-captioned with every switch (and at the first show).
    EXPECT_EQ(Dialogs.Languages.back(), 2);
    EXPECT_EQ(Network->VST3->Header().Columns()[1].Text(), String(LangNetworkTexts[1 * 3 + 2]));
}

// The mode and trust-filter buttons draw their texts in points over pictures of a fixed size, so a text
// grows with the screen's resolution and its room does not: at each resolution a user can set, in every
// language, the trust-filter text fits its room with the font it was drawn in, both trust-filter buttons
// draw in one font, and the mode title's ink stays above the description's band (row 74 of the picture).
TEST_F(MainWindow, ButtonTextsStayWholeAtEveryResolution)
{
    Open();
    for (int dpi : {96, 120, 144})
        for (int lang = 0; lang < 3; ++lang) {
            LangIndex = lang;
            std::vector<int> filterFonts;
            for (TRzBmpButton* b : {Main->PanelButton11, Main->PanelButton12}) {
                TBitmap bmp(183, 50, pf32bit);
                TCanvas* c = bmp.Canvas();
                c->Font()->PixelsPerInch = dpi;
                TRect paint(0, 0, 183, 50), text = paint;
                Main->DrawFilterButtonText(b, c, paint, text);
                filterFonts.push_back(c->Font()->Height());
                const TRect room(52, 11, 178, 48);
                const String caption = LangStr(LangTrustFilterTexts, b == Main->PanelButton11 ? 0 : 1);
                const SIZE need = MeasuredText(c->Font(), caption, room.Width(), 0);
                EXPECT_LE(need.cx, room.Width()) << dpi << " dpi: " << WideToUtf8(caption);
                EXPECT_LE(need.cy, room.Height()) << dpi << " dpi: " << WideToUtf8(caption);
            }
            EXPECT_EQ(filterFonts[0], filterFonts[1]) << dpi << " dpi, language " << lang;
            for (TRzBmpButton* b : {Main->ButtonTraining, Main->ButtonAllow, Main->ButtonAllBlock}) {
                TBitmap bmp(151, 125, pf32bit);
                TCanvas* c = bmp.Canvas();
                c->Brush()->SetColor(clBlack);
                c->FillRect(TRect(0, 0, 151, 125));
                c->Font()->PixelsPerInch = dpi;
                TRect paint(0, 0, 151, 125), text = paint;
                Main->DrawModeButtonText(b, c, paint, text);
                // The title is white, the description grey (166): white ink counts for the title.
                int above = 0, below = 0;
                for (int y = 0; y < 125; ++y)
                    for (int x = 0; x < 151; ++x) {
                        const TColor p = c->Pixels(x, y);
                        if (GetRValue(p) > 200 && GetGValue(p) > 200 && GetBValue(p) > 200)
                            ++(y < 74 ? above : below);
                    }
                EXPECT_GT(above, 20) << dpi << " dpi, " << WideToUtf8(b->Name()) << ", language " << lang;
                EXPECT_EQ(below, 0) << dpi << " dpi, " << WideToUtf8(b->Name()) << ", language " << lang;
            }
        }
    LangIndex = 0;
}

// The advert tiles' captions keep their design size at every resolution, as every other caption of the
// window does (their picture's room does not grow): each tile's state line and button, in each state and
// language, are drawn at the design height, whole, clear of each other, and photographed.
TEST_F(MainWindow, AdvertTilesCaptionAtTheirDesignSize)
{
    const auto saved = AdvertTypes;
    Open();
    ShowMain();
    const wchar_t* langs[] = {L"en", L"ru", L"de"};
    for (int lang = 0; lang < 3; ++lang) {
        SetLanguage(lang);
        for (int state : {0, 1, 2, 3, 4, 6, 7, 8}) {
            for (TFrAdvert* tile : {Main->frAdvert1, Main->frAdvert2, Main->frAdvert3}) {
                AdvertTypes[size_t(tile->AdvertIdx)].state = state;
                tile->AdvertChanged();
                const std::string at = std::to_string(ScreenPixelsPerInch()) + " dpi, language " +
                                       std::to_string(lang) + ", state " + std::to_string(state);
                EXPECT_EQ(tile->LbAdvState->Font()->Height(), TFrAdvert::CaptionHeight) << at;
                EXPECT_FALSE(tile->LbAdvState->EndEllipsis) << at;
                if (tile->RzBtnAdv->Visible()) {
                    EXPECT_EQ(tile->RzBtnAdv->Font()->Height(), TFrAdvert::CaptionHeight) << at;
                    EXPECT_LE(tile->LbAdvState->Left() + tile->LbAdvState->Width() + 4,
                              tile->RzBtnAdv->Left())
                        << at;
                }
            }
            // The current program and the one a user would install, side by side.
            if (state == 0 || state == 4) {
                PumpFor(200);
                const TPoint p = Main->frAdvert1->ClientToScreen(TPoint(0, 0));
                const TFrAdvert* last = Main->frAdvert3;
                const TPoint q = last->ClientToScreen(TPoint(last->Width(), last->Height()));
                SaveScreen(String(L"advert_tiles_state") + IntToStr(state) + L"_" + langs[lang],
                           TRect(p.x, p.y, q.x, q.y));
            }
        }
    }
    AdvertTypes = saved;
    for (TFrAdvert* tile : {Main->frAdvert1, Main->frAdvert2, Main->frAdvert3})
        tile->AdvertChanged();
}

// Each caption of the overview's buttons and the language box as the screen shows it, at the resolution the
// test runs at (scripts/at-dpi runs it at 120 and 144 dpi too), in every language: the ink lies inside its
// room and is as high and wide as the caption's whole ink, so nothing of it is cut or covered. The mode
// titles stay above the description's band, the descriptions inside it; the trust-filter buttons share one
// font.
TEST_F(MainWindow, CaptionInkStaysInsideItsBox)
{
    Open();
    ShowMain();
    auto white = [](COLORREF C) { return GetRValue(C) > 200 && GetGValue(C) > 200 && GetBValue(C) > 200; };
    auto grey = [](COLORREF C) {
        return std::abs(GetRValue(C) - 166) < 24 && std::abs(GetGValue(C) - 166) < 24 &&
               std::abs(GetBValue(C) - 166) < 24;
    };
    auto shotOf = [](TControl* C) {
        const TPoint p = C->ClientToScreen(TPoint(0, 0));
        return CaptureScreen(TRect(p.x, p.y, p.x + C->Width(), p.y + C->Height()));
    };
    for (int lang = 0; lang < 3; ++lang) {
        SetLanguage(lang);
        Main->RzMainBtnClick(Main->RzMainBtn);
        PumpFor(300);
        const std::string where = std::to_string(ScreenPixelsPerInch()) + " dpi, language " + std::to_string(lang);

        TBitmap fonts(1, 1, pf32bit);
        TCanvas* fc = fonts.Canvas();
        TFont title;
        Main->SetModeTitleFont(fc, Main->ButtonTraining->Width());
        title.Assign(fc->Font());
        int n = 0;
        for (TRzBmpButton* b : {Main->ButtonTraining, Main->ButtonAllow, Main->ButtonAllBlock}) {
            auto shot = shotOf(b);
            const int w = b->Width(), h = b->Height();
            const std::string at = where + ", " + WideToUtf8(b->Name());
            // Below the circle (whose mark is white too) down to the bottom: ink covered by the band is lost.
            ExpectInkWhole(InkIn(shot.get(), TRect(0, 54, w, h), white),
                           WholeInk(&title, LangStr(LangModeTexts, n), w - 10, clBlack, white),
                           TRect(5, 54, w - 5, 74), at + ", title");
            // The description is flowed anew where its own lines would not fit: its whole ink is the button's
            // own drawing off the screen, and its last line keeps a row of the band free beneath it (a line
            // cut at the bottom inks down to the last row).
            TBitmap drawn(w, h, pf32bit);
            drawn.Canvas()->Brush()->SetColor(clBlack);
            drawn.Canvas()->FillRect(TRect(0, 0, w, h));
            TRect paint(0, 0, w, h), text = paint;
            Main->DrawModeButtonText(b, drawn.Canvas(), paint, text);
            ExpectInkWhole(InkIn(shot.get(), TRect(0, 74, w, h), grey), InkIn(&drawn, TRect(0, 74, w, h), grey),
                           TRect(5, 75, w - 5, h - 2), at + ", description");
            ++n;
        }
        n = 0;
        int heights[2] = {};
        for (TRzBmpButton* b : {Main->PanelButton11, Main->PanelButton12}) {
            TBitmap drawn(b->Width(), b->Height(), pf32bit);
            TRect paint(0, 0, b->Width(), b->Height()), text = paint;
            Main->DrawFilterButtonText(b, drawn.Canvas(), paint, text);
            TFont font;
            font.Assign(drawn.Canvas()->Font());
            heights[n] = font.Height();
            auto shot = shotOf(b);
            const String caption = LangStr(LangTrustFilterTexts, n);
            const TInk whole = WholeInk(&font, caption, b->Width() - 57, clBlack, white);
            const TInk shown = InkIn(shot.get(), TRect(48, 0, b->Width(), b->Height()), white);
            const std::string at = where + ", " + WideToUtf8(b->Name());
            // Lines left-aligned: the whole ink, centred, is compared by its size alone.
            ASSERT_GT(shown.Count, 0) << at;
            EXPECT_GE(shown.Box.left, 52) << at;
            EXPECT_LE(shown.Box.right, b->Width() - 3) << at;
            EXPECT_LE(shown.Box.bottom, b->Height() - 2) << at;
            EXPECT_EQ(shown.Box.Height(), whole.Box.Height()) << at;
            EXPECT_NEAR(shown.Box.Width(), whole.Box.Width(), 2) << at;
            ++n;
        }
        EXPECT_EQ(heights[0], heights[1]) << where << ": the trust-filter buttons' fonts";

        Main->RzMainBtnClick(Main->RzBtnSettings);
        Settings->SetActiveTool(stMain);
        PumpFor(300);
        TRzComboBox* box = Settings->CBLang;
        const bool focused = GetFocus() == box->Handle();
        const COLORREF ink = ColorToRGB(focused ? clHighlightText : clWindowText);
        auto inked = [ink](COLORREF C) {
            return std::abs(GetRValue(C) - GetRValue(ink)) < 60 && std::abs(GetGValue(C) - GetGValue(ink)) < 60 &&
                   std::abs(GetBValue(C) - GetBValue(ink)) < 60;
        };
        auto shot = shotOf(box);
        const int text = box->Width() - GetSystemMetrics(SM_CXVSCROLL) - 4;
        TFont font;
        font.Assign(box->Font());
        font.SetColor(TColor(ink));
        ExpectInkWhole(InkIn(shot.get(), TRect(2, 2, text, box->Height() - 2), inked),
                       WholeInk(&font, box->Text(), 0, focused ? clBlack : clWhite, inked),
                       TRect(3, 3, text, box->Height() - 3), where + ", language box");
    }
}

// The skin reaches the window's and its pages' listed controls through the window's provider: the rule
// and connection lists and the language box each get a window adapter once shown.
TEST_F(MainWindow, SkinAdoptsTheListedControlsOfTheWindowAndItsPages)
{
    Open();
    ShowMain();
    TacCtrlAdapter* adapter = Main->sSkinProvider1->Adapter;
    ASSERT_NE(adapter, nullptr);
    for (TWinControl* w :
         {static_cast<TWinControl*>(Network->VST3), static_cast<TWinControl*>(Settings->VST1),
          static_cast<TWinControl*>(Settings->VST2), static_cast<TWinControl*>(Settings->CBLang)}) {
        EXPECT_GE(adapter->IndexOf(w), 0) << WideToAnsi(w->Name());
        EXPECT_EQ(SendMessageW(w->Handle(), SM_ALPHACMD, MakeSkinWParam(scIsHandled), 0), 1);
    }
    const int count = adapter->Count();
    Main->RzMainBtnClick(Main->RzNetworkBtn);
    Main->RzMainBtnClick(Main->RzBtnSettings);
    PumpFor(100);
    EXPECT_EQ(adapter->Count(), count) << "showing a page again adopts nothing twice";
}

TEST_F(MainWindow, AdvertStripCollapsesExpandsAndKeepsItsStateAcrossARestart)
{
    Open();
    ShowMain();
    const int expandedHeight = Main->Height();
    ASSERT_EQ(expandedHeight, Main->frAdvert1->Top() + Main->frAdvert1->Height() + 40);
    Click(Center([&] {
        RECT r;
        GetWindowRect(Main->RzBtnSplit->Handle(), &r);
        return r;
    }()));
    ASSERT_TRUE(PumpUntil([this] { return Main->RzBtnSplit->Tag == 0; }));
    EXPECT_TRUE(PumpUntil([this] { return Main->Height() == Main->frAdvert1->Top() + 40; }))
        << Main->Height();
    EXPECT_FALSE(Main->frAdvert1->Visible());
    EXPECT_FALSE(Main->RzBtnArrowL->Visible());
    EXPECT_EQ(Main->PanelBotLabels->Color(), TColor(RGB(236, 236, 236)));
    // The region follows the new height.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    GetWindowRgn(Main->Handle(), rgn);
    RECT box;
    GetRgnBox(rgn, &box);
    DeleteObject(rgn);
    EXPECT_LE(box.bottom, Main->ClientHeight() + 1);
    EXPECT_GE(box.bottom, Main->ClientHeight() - 1);
    Shot(L"main_strip_collapsed");
    String stored;
    GetRegistryRoot(L"advertexpand", L"", stored);
    EXPECT_EQ(stored, L"0");

    Main->RzBtnSplitClick(nullptr);
    EXPECT_EQ(Main->Height(), expandedHeight);
    EXPECT_TRUE(Main->frAdvert3->Visible());
    GetRegistryRoot(L"advertexpand", L"", stored);
    EXPECT_EQ(stored, L"1");
}

TEST_F(MainWindow, AdvertStripStartsCollapsedWhenItWasLeftSo)
{
    SetRegistryRoot(L"advertexpand", L"0", L"");
    Open();
    EXPECT_EQ(Main->RzBtnSplit->Tag, 0);
    ShowMain();
    EXPECT_EQ(Main->Height(), Main->frAdvert1->Top() + 40);
    EXPECT_FALSE(Main->frAdvert2->Visible());
}

TEST_F(MainWindow, LastCheckTimeIsTakenOnlyFromAPlainDecimalNumber)
{
    // "$59682F00" and " 1500000000" are the same second count written in ways no decimal reading takes:
    // they are replaced by the time of the start.
    const struct {
        const wchar_t* Stored;
        bool Kept;
    } cases[] = {{L"1500000000", true}, {L"$59682F00", false}, {L" 1500000000", false}};
    for (const auto& c : cases) {
        SetRegistryRoot(L"timeupdate", c.Stored, UpdateKeyName);
        Open();
        String stored;
        GetRegistryRoot(L"timeupdate", UpdateKeyName, stored);
        if (c.Kept) {
            EXPECT_EQ(stored, c.Stored);
            EXPECT_EQ(MyUpdater->LastUpdateTime, UnixLocalToDateTime(1500000000));
        } else {
            EXPECT_NE(stored, c.Stored);
            EXPECT_LT(std::abs(double(MyUpdater->LastUpdateTime - Now())), 1.0 / 24) << c.Stored;
        }
        Close();
    }
}

TEST_F(MainWindow, DraggedByItsFreeSurfaceAndHiddenByItsCloseButton)
{
    Open();
    ShowMain();
    const TRect before = WindowRect();
    // A spot of the top row no child covers.
    const POINT from = {before.left + 230, before.top + 12};
    ASSERT_EQ(WindowFromPoint(from), Main->Handle()) << [&] {
        wchar_t cls[64] = {};
        HWND w = WindowFromPoint(from);
        GetClassNameW(w, cls, 64);
        RECT r;
        GetWindowRect(w, &r);
        return std::wstring(cls) + L" " + std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L" " +
               std::to_wstring(r.right) + L"," + std::to_wstring(r.bottom) + L" main " +
               std::to_wstring(before.left) + L"," + std::to_wstring(before.top);
    }();
    EXPECT_EQ(SendMessageW(Main->Handle(), WM_NCHITTEST, 0, MAKELPARAM(from.x, from.y)), HTCAPTION);
    MouseTo(from);
    std::vector<POINT> path;
    for (int i = 1; i <= 10; ++i)
        path.push_back({from.x + 4 * i, from.y + 3 * i});
    EXPECT_TRUE(guiwait::DragThroughMoveSizeLoop(path))
        << "the press on the free surface starts the move loop";
    EXPECT_TRUE(PumpUntil([&] {
        const TRect after = WindowRect();
        return after.left - before.left == 40 && after.top - before.top == 30;
    })) << "moved with the pointer";

    // The close button hides the window to the tray; the tray brings it back.
    Click(Center([&] {
        RECT r;
        GetWindowRect(Main->RzBtnClose->Handle(), &r);
        return r;
    }()));
    EXPECT_TRUE(PumpUntil([this] { return !IsWindowVisible(Main->Handle()); }));
    Main->TrayIcon1DblClick(nullptr);
    EXPECT_TRUE(PumpUntil([this] { return IsWindowVisible(Main->Handle()); }));
}

TEST_F(MainWindow, TrayRestoresOnlyBeepWhileAnUpdateDialogShows)
{
    Open();
    Dialogs.Active = dlgUpdate;
    Main->TrayIcon1DblClick(nullptr);
    PumpFor(100);
    EXPECT_FALSE(Main->Visible());
    Main->PopupItem3->Click();
    EXPECT_FALSE(Main->Visible());
    // The connection prompt does not keep the window away.
    Dialogs.Active = dlgAccess;
    Main->PopupItem3->Click();
    EXPECT_TRUE(PumpUntil([this] { return Main->Visible(); }));
    EXPECT_EQ(Main->ActiveTab(), 2);
}

// A counter stands at its design place while its number fits there; a wider number moves it left, so that
// every digit stays inside the page.
TEST_F(MainWindow, CountersKeepEveryDigitInsideThePage)
{
    Open();
    const int page = Main->PanelMain->ClientWidth();
    for (TRzLabel* lb : {Main->LbTrafNum1, Main->LbTrafNum2, Main->LbConNum1, Main->LbConNum2}) {
        for (const wchar_t* number : {L"4294967", L"123456", L"12345", L"0"}) {
            lb->SetCaption(number);
            EXPECT_LE(lb->Left() + lb->Width(), page - 5)
                << WideToUtf8(lb->Name()) << " " << WideToUtf8(number);
        }
        EXPECT_EQ(lb->Left(), 694) << WideToUtf8(lb->Name()) << ": back at its place once the number fits";
    }
}

TEST_F(MainWindow, SplashClosingLeavesTheFrontToAShowingDialogPage)
{
    Open();
    ShowMain();
    // Another window holds the front, as the dialog host's page would.
    HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(other);
    SetForegroundWindow(other);
    ASSERT_TRUE(PumpUntil([other] { return GetForegroundWindow() == other; }));
    Dialogs.Active = dlgUpdateNo;
    Main->Link().BringToFront();
    PumpFor(100);
    EXPECT_EQ(GetForegroundWindow(), other);
    Dialogs.Active = dlgNone;
    Main->Link().BringToFront();
    EXPECT_TRUE(PumpUntil([this] { return GetForegroundWindow() == Main->Handle(); }));
    DestroyWindow(other);
}

// A stored mode, the trust-filter button it needs (or none) and its base button.
struct TStoredMode {
    const wchar_t* Stored;
    TRzBmpButton* TMainFrm::*Base;
    TRzBmpButton* TMainFrm::*Filter;
};

class StoredMode : public MainWindow, public ::testing::WithParamInterface<TStoredMode> {};

TEST_P(StoredMode, IsRestoredFromBothDigitsAndKeptOnTheNextShow)
{
    const TStoredMode& c = GetParam();
    SetSetingsRegistry(L"TrafBlockMode", c.Stored, L"");
    Open();
    // Shown, hidden to the tray and shown again: the mode stays what was stored (clicking an active trust
    // filter once more would switch it off).
    for (int show = 0; show < 2; ++show) {
        ShowMain();
        EXPECT_EQ((Main->*c.Base)->Tag, 1);
        for (TRzBmpButton* TMainFrm::*f : {&TMainFrm::PanelButton11, &TMainFrm::PanelButton12})
            EXPECT_EQ((Main->*f)->Tag != -1, f == c.Filter);
        String stored;
        GetSetingsRegistry(L"TrafBlockMode", L"", stored);
        EXPECT_EQ(stored, c.Stored) << show;
        Main->Hide();
        PumpFor(50);
    }
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, StoredMode,
    ::testing::Values(TStoredMode{L"12", &TMainFrm::ButtonAllow, &TMainFrm::PanelButton11},
                      TStoredMode{L"20", &TMainFrm::ButtonAllBlock, &TMainFrm::PanelButton12},
                      TStoredMode{L"2", &TMainFrm::ButtonAllow, nullptr}),
    [](const ::testing::TestParamInfo<TStoredMode>& Info) {
        const String stored = Info.param.Stored;
        return "Stored" + std::string(stored.begin(), stored.end());
    });

} // namespace
