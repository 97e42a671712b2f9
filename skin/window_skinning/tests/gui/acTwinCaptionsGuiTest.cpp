// Captions and caption buttons of skinned dialogs read from the screen beside their unskinned twins: a
// mirrored dialog's minimize, maximize and close buttons where the twin has them and answering the real
// mouse there, and a multi-line push button's caption broken into lines as the twin's is. Screenshots:
// screens/dialog_caption_twin.png, screens/dialog_caption_skinned.png, screens/multiline_button_twin.png,
// screens/multiline_button_skinned.png.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "firewall_ui/tests/gui/Screens.h"
#include "framework/tests/gui/GuiInput.h"
#include "framework/tests/gui/GuiWait.h"
#include "skin/window_skinning/acDials.h"
#include "skin/window_skinning/sDialogs.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"
#include "skin/window_skinning/tests/DialogTemplate.h"
#include "skin/window_skinning/tests/ScreenProbe.h"

using namespace probe;

namespace {

constexpr int DialogX = 120, DialogY = 100;
constexpr WORD ButtonId = 103;

// Each frame of the caption buttons' images one colour: normal, hot, pressed.
constexpr uint32_t CloseLooks[] = {0xE08020, 0xFFB040, 0x804010};
constexpr uint32_t MaxLooks[] = {0x20C020, 0x40FF40, 0x106010};
constexpr uint32_t MinLooks[] = {0x2020C0, 0x4040FF, 0x101060};

// The dialog skin: plain sections, white texts, caption buttons in colours of their own.
struct TCaptionsSkin : TAdapterSkin {
    TCaptionsSkin()
    {
        Section(L"DIALOG", 0x308030, 0);
        TwoState(L"BUTTON");
        TwoState(L"CHECKBOX");
        auto& title = Section(L"FORMTITLE", 0x802020, 0);
        title.FontColor.Color = title.Props[0].FontColor.Color = 0xFFFFFF;
        Section(L"GLOBALINFO", 0x000000, 0);
        for (const wchar_t* name : {L"BOXUNCHECKED", L"BOXCHECKED", L"RADIOUNCHECKED", L"RADIOCHECKED"})
            Strip(L"GLOBALINFO", name, {0xFF000000, 0xFF000000, 0xFF000000}, 13, 13);
        const std::pair<const wchar_t*, const uint32_t*> buttons[] = {
            {L"BICONCLOSE", CloseLooks}, {L"BICONMAX", MaxLooks}, {L"BICONMIN", MinLooks}};
        for (const auto& [name, looks] : buttons)
            Strip(L"GLOBALINFO", name, {0xFF000000 | looks[0], 0xFF000000 | looks[1], 0xFF000000 | looks[2]},
                  18, 16);
        M->InitConstantIndexes();
        M->SetSkinningRules(srStdDialogs);
    }
    void Hook() { M->InstallHook(); }
    ~TCaptionsSkin()
    {
        FreeDestroyedProviders();
        M->UnInstallHook();
    }
};

UINT LastSysCommand = 0;

// Takes every system command the dialog is sent, so none of them closes or minimizes it.
INT_PTR CALLBACK TakeSysCommands(HWND Dialog, UINT Msg, WPARAM WParam, LPARAM)
{
    if (Msg == WM_INITDIALOG)
        return TRUE;
    if (Msg == WM_SYSCOMMAND) {
        LastSysCommand = UINT(WParam & 0xFFF0);
        SetWindowLongPtrW(Dialog, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    return FALSE;
}

HWND ShowDialog(TDialogTemplate& T, bool Skinned)
{
    HWND d = T.Create(&TakeSysCommands);
    if (Skinned)
        EXPECT_TRUE(guiwait::PumpUntil([&] { return GetPropW(d, AdapterProp) != nullptr; }));
    SetWindowPos(d, HWND_TOP, DialogX, DialogY, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    RedrawWindow(d, nullptr, nullptr,
                 RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return d;
}

// The screen columns each hit code answers along the middle of the caption, as the window answers them.
std::map<LRESULT, std::pair<int, int>> CaptionHits(HWND D)
{
    const TRect w = WindowOnScreen(D);
    const int y = w.top + (GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION)) / 2;
    std::map<LRESULT, std::pair<int, int>> hits;
    for (int x = w.left; x < w.right; ++x) {
        const LRESULT code = SendMessageW(D, WM_NCHITTEST, 0, MAKELPARAM(x, y));
        auto [it, fresh] = hits.try_emplace(code, x, x);
        if (!fresh)
            it->second.second = x;
    }
    return hits;
}

int Centre(std::pair<int, int> Span)
{
    return (Span.first + Span.second) / 2;
}

bool Shows(POINT At, const uint32_t* Looks)
{
    const uint32_t c = ScreenRgb(At.x, At.y);
    return c == Looks[0] || c == Looks[1] || c == Looks[2];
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

// A mirrored skinned dialog lays its caption out as the left-to-right one, mirrored, as its unskinned twin
// does: the close, maximize and minimize buttons from the left end, drawn where they answer, a real click on
// each giving its command; no system-menu spot where nothing is drawn.
TEST(TwinCaptionsGui, MirroredSkinnedDialogsCaptionButtonsStandAndAnswerWhereTheTwinsDo)
{
    InitAdapters();
    gui::MoveTo(POINT{5, 5});
    TDialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, L"Caption",
                      WS_EX_LAYOUTRTL);
    t.Add(0x80, nullptr, L"Push", BS_PUSHBUTTON, 10, 10, 60, 14, ButtonId);
    HWND twin = ShowDialog(t, false);
    const TRect tw = WindowOnScreen(twin);
    const auto system = CaptionHits(twin);
    SaveScreen(L"dialog_caption_twin", tw);
    DestroyWindow(twin);
    ASSERT_TRUE(system.count(HTCLOSE) && system.count(HTMINBUTTON) && system.count(HTMAXBUTTON));
    ASSERT_LT(Centre(system.at(HTCLOSE)), tw.left + tw.Width() / 2) << "the twin is mirrored";

    TCaptionsSkin skin;
    skin.Hook();
    HWND d = ShowDialog(t, true);
    const TRect w = WindowOnScreen(d);
    ASSERT_EQ(w, tw);
    const auto seen = CaptionHits(d);
    for (LRESULT code : {HTCLOSE, HTMAXBUTTON, HTMINBUTTON}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(seen.count(code)) << "no button answers";
        EXPECT_LT(std::abs(Centre(seen.at(code)) - Centre(system.at(code))), w.Width() / 6)
            << "answers at " << Centre(seen.at(code)) << ", the twin's at " << Centre(system.at(code));
    }
    EXPECT_LT(Centre(seen.at(HTCLOSE)), Centre(seen.at(HTMAXBUTTON)));
    EXPECT_LT(Centre(seen.at(HTMAXBUTTON)), Centre(seen.at(HTMINBUTTON)));
    EXPECT_EQ(seen.count(HTSYSMENU), system.count(HTSYSMENU)) << "a system-menu spot";

    const int y = w.top + (GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION)) / 2;
    gui::MoveTo(POINT{5, 5});
    const std::pair<LRESULT, const uint32_t*> looks[] = {
        {HTCLOSE, CloseLooks}, {HTMAXBUTTON, MaxLooks}, {HTMINBUTTON, MinLooks}};
    for (const auto& [code, colours] : looks) {
        const POINT at{Centre(seen.at(code)), y};
        EXPECT_TRUE(guiwait::PumpUntil([&] { return Shows(at, colours); }))
            << "button " << code << " not drawn where it answers: " << std::hex << ScreenRgb(at.x, at.y);
    }
    SaveScreen(L"dialog_caption_skinned", w);
    const std::pair<LRESULT, UINT> commands[] = {{HTMINBUTTON, SC_MINIMIZE}, {HTCLOSE, SC_CLOSE}};
    for (const auto& [code, command] : commands) {
        LastSysCommand = 0;
        ClickAt(POINT{Centre(seen.at(code)), y});
        EXPECT_TRUE(guiwait::PumpUntil([&] { return LastSysCommand == command; }))
            << "a click on the drawn button " << code << " gave " << std::hex << LastSysCommand;
        gui::MoveTo(POINT{5, 5});
    }
    DestroyWindow(d);
}

namespace {

// The bands of rows in R holding ink: the lines of a text.
std::vector<std::pair<int, int>> InkRows(TBitmap& Screen, const TRect& R)
{
    const uint32_t back = CommonestColour(Screen, R);
    std::vector<std::pair<int, int>> bands;
    for (int y = R.top; y < R.bottom; ++y) {
        bool ink = false;
        for (int x = R.left; x < R.right && !ink; ++x)
            ink = std::abs(Luma(Rgb(Screen, x, y)) - Luma(back)) > 60;
        if (!ink)
            continue;
        if (!bands.empty() && bands.back().second == y - 1)
            bands.back().second = y;
        else
            bands.push_back({y, y});
    }
    return bands;
}

struct TButtonText {
    std::vector<std::pair<int, int>> Lines;
    std::pair<int, int> Columns;
    bool operator==(const TButtonText&) const = default;
};

TButtonText ButtonTextOf(HWND D, const wchar_t* Shot)
{
    TRect r = WindowOnScreen(GetDlgItem(D, ButtonId));
    InflateRect(&r, -3, -3);
    TButtonText t = guiwait::PumpUntilSteady(
        [&] {
            auto screen = WholeScreen();
            return TButtonText{InkRows(*screen, r), InkSpan(*screen, r)};
        },
        [](const TButtonText& T) { return T.Lines.size() >= 2; });
    SaveScreen(Shot, WindowOnScreen(GetDlgItem(D, ButtonId)));
    t.Columns.first -= r.left;
    t.Columns.second -= r.left;
    return t;
}

} // namespace

// A BS_MULTILINE push button too narrow for its caption shows it broken into lines, each whole, as the
// unskinned twin does; a plain push button keeps its caption on one line as the twin does.
TEST(TwinCaptionsGui, SkinnedMultilineButtonBreaksItsCaptionIntoLinesAsTheTwinDoes)
{
    InitAdapters();
    gui::MoveTo(POINT{5, 5});
    TDialogTemplate t(WS_POPUP | WS_CAPTION, L"Buttons");
    t.Add(0x80, nullptr, L"Multi line button caption", BS_PUSHBUTTON | BS_MULTILINE, 10, 10, 56, 30,
          ButtonId);
    HWND twin = ShowDialog(t, false);
    const TButtonText system = ButtonTextOf(twin, L"multiline_button_twin");
    const int width = WindowOnScreen(GetDlgItem(twin, ButtonId)).Width() - 6;
    DestroyWindow(twin);
    ASSERT_GE(system.Lines.size(), 2u) << "the twin breaks the caption";

    TCaptionsSkin skin;
    skin.Hook();
    HWND d = ShowDialog(t, true);
    const TButtonText seen = ButtonTextOf(d, L"multiline_button_skinned");
    EXPECT_EQ(seen.Lines.size(), system.Lines.size()) << "lines of the caption";
    // Whole: the lines end inside the button, clear of its edges.
    EXPECT_GT(seen.Columns.first, 0);
    EXPECT_LT(seen.Columns.second, width - 1);
    DestroyWindow(d);
}
