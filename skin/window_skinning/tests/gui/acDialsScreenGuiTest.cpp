// Skinned dialogs read from the screen: a right-to-left dialog (WS_EX_LAYOUTRTL) whose title and control
// texts read the same way round as the unskinned dialog's, not mirror-imaged; a group box whose top band
// shows the skin's caption alone. Screenshots: screens/dialog_rtl_system.png, screens/dialog_rtl_skinned.png.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "firewall_ui/tests/gui/Screens.h"
#include "framework/tests/gui/GuiWait.h"
#include "skin/window_skinning/acDials.h"
#include "skin/window_skinning/acGroupBoxWnd.h"
#include "skin/window_skinning/sDialogs.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"
#include "skin/window_skinning/tests/DialogTemplate.h"
#include "skin/window_skinning/tests/ScreenProbe.h"

using namespace probe;

namespace {

// A word whose ink reads differently mirrored.
const wchar_t Word[] = L"Fjord 27";
constexpr int DialogX = 120, DialogY = 100;

enum TPart { ptTitle, ptButton, ptCheck, ptRadio, ptLabel, ptGroup, ptHeader, ptPartCount };
const char* const PartNames[ptPartCount] = {"title", "button", "check box", "radio button",
                                            "label",  "group box", "list header"};

HWND MakeDialog()
{
    TDialogTemplate t(WS_POPUP | WS_CAPTION | DS_MODALFRAME, Word, WS_EX_LAYOUTRTL);
    t.Add(0x80, nullptr, Word, BS_PUSHBUTTON, 10, 8, 70, 14, 100);
    t.Add(0x80, nullptr, Word, BS_AUTOCHECKBOX, 10, 28, 70, 12, 101);
    t.Add(0x80, nullptr, Word, BS_AUTORADIOBUTTON, 10, 44, 70, 12, 102);
    t.Add(0x82, nullptr, Word, SS_LEFT, 10, 60, 70, 10, 103);
    t.Add(0x80, nullptr, Word, BS_GROUPBOX, 100, 8, 90, 40, 104);
    t.Add(0, WC_LISTVIEWW, L"", LVS_REPORT | WS_BORDER, 100, 56, 90, 50, 105);
    HWND d = t.Create();
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH;
    c.cx = 120;
    c.pszText = const_cast<wchar_t*>(Word);
    SendMessageW(GetDlgItem(d, 105), LVM_INSERTCOLUMNW, 0, LPARAM(&c));
    SetWindowPos(d, HWND_TOP, DialogX, DialogY, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    RedrawWindow(d, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return d;
}

// Where each part's text lies on the screen: the title band, the controls' insides (a check or radio box
// and the group's frame line left out as far as they can be, wherever each look puts them).
std::map<TPart, TRect> TextAreas(HWND D)
{
    std::map<TPart, TRect> a;
    RECT w{}, c{};
    GetWindowRect(D, &w);
    POINT origin{0, 0};
    ClientToScreen(D, &origin);
    GetClientRect(D, &c);
    a[ptTitle] = TRect(w.left + 8, w.top + 4, w.right - 8, origin.y - 3);
    auto inside = [&](int Id, int Left, int Right, int Bottom) {
        RECT r{};
        GetWindowRect(GetDlgItem(D, Id), &r);
        return TRect(r.left + Left, r.top + 3, r.right - Right, r.bottom - Bottom);
    };
    a[ptButton] = inside(100, 4, 4, 3);
    // The boxes sit at the right of a mirrored control, skinned or not.
    a[ptCheck] = inside(101, 2, 16, 1);
    a[ptRadio] = inside(102, 2, 16, 1);
    a[ptLabel] = inside(103, 0, 0, 0);
    RECT g{};
    GetWindowRect(GetDlgItem(D, 104), &g);
    a[ptGroup] = TRect(g.left + 3, g.top, g.right - 3, g.top + 14);
    HWND header = FindWindowExW(GetDlgItem(D, 105), nullptr, L"SysHeader32", nullptr);
    RECT h{};
    GetWindowRect(header, &h);
    a[ptHeader] = TRect(h.left + 3, h.top + 3, h.right - 3, h.bottom - 3);
    return a;
}

// How alike two profiles are once stretched to one length (Pearson's correlation).
double Alike(const std::vector<double>& A, const std::vector<double>& B)
{
    const size_t n = std::min(A.size(), B.size());
    if (n < 4)
        return -2;
    auto at = [n](const std::vector<double>& V, size_t I) { return V[I * V.size() / n]; };
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; ++i)
        ma += at(A, i), mb += at(B, i);
    ma /= double(n), mb /= double(n);
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        const double a = at(A, i) - ma, b = at(B, i) - mb;
        ab += a * b, aa += a * a, bb += b * b;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : -2;
}

// The ink profiles of every part's text as the screen shows the dialog, once each part has ink and the
// screen shows the same twice.
std::map<TPart, std::vector<double>> ReadDialog(HWND D, const wchar_t* Shot)
{
    RECT w{};
    GetWindowRect(D, &w);
    const TRect box(w.left, w.top, w.right, w.bottom);
    const auto p = guiwait::PumpUntilSteady(
        [&] {
            auto screen = WholeScreen();
            std::map<TPart, std::vector<double>> read;
            for (const auto& [part, r] : TextAreas(D))
                read[part] = InkProfile(*screen, r);
            return read;
        },
        [](const std::map<TPart, std::vector<double>>& Read) {
            return std::all_of(Read.begin(), Read.end(), [](const auto& e) { return e.second.size() >= 8; });
        });
    SaveScreen(Shot, box);
    return p;
}

} // namespace

TEST(DialogsScreenGui, TextsOfASkinnedRightToLeftDialogReadAsTheSystemsDo)
{
    InitAdapters();
    InitCommonControls();
    HWND plain = MakeDialog();
    ASSERT_NE(plain, nullptr);
    const auto system = ReadDialog(plain, L"dialog_rtl_system");
    DestroyWindow(plain);

    TAdapterSkin skin;
    skin.Section(L"DIALOG", 0x308030, 0);
    skin.TwoState(L"BUTTON");
    skin.TwoState(L"CHECKBOX");
    skin.Section(L"GROUPBOX", 0x308030, 0);
    skin.Section(L"EDIT", 0xFFFFFF, 0);
    skin.Section(L"COLHEADER", 0xE0E0E0, 0);
    auto& title = skin.Section(L"FORMTITLE", 0x802020, 0);
    title.FontColor.Color = title.Props[0].FontColor.Color = 0xFFFFFF;
    skin.M->SetSkinningRules(srStdDialogs);
    skin.M->InstallHook();
    HWND skinned = MakeDialog();
    ASSERT_NE(skinned, nullptr);
    EXPECT_TRUE(guiwait::PumpUntil([&] { return GetPropW(skinned, AdapterProp) != nullptr; }));
    RedrawWindow(skinned, nullptr, nullptr,
                 RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const auto seen = ReadDialog(skinned, L"dialog_rtl_skinned");
    for (int i = 0; i < ptPartCount; ++i) {
        const TPart part = TPart(i);
        const auto s = seen.find(part), u = system.find(part);
        ASSERT_TRUE(s != seen.end() && u != system.end());
        std::vector<double> mirrored(u->second.rbegin(), u->second.rend());
        const double same = Alike(s->second, u->second), turned = Alike(s->second, mirrored);
        EXPECT_GT(same, turned) << PartNames[i] << ": reads mirrored (alike " << same << ", mirrored "
                                << turned << ")";
    }
    DestroyWindow(skinned);
    FreeDestroyedProviders();
    skin.M->UnInstallHook();
}

TEST(DialogsScreenGui, GroupBoxTopBandShowsTheSkinsCaptionAlone)
{
    InitAdapters();
    TAdapterSkin skin;
    skin.Section(L"DIALOG", 0x308030, 0);
    skin.Section(L"GROUPBOX", 0x308030, 0).FontColor.Color = 0xFFFFFF;
    skin.M->SetSkinningRules(srStdDialogs);
    skin.M->InstallHook();
    TDialogTemplate t(WS_POPUP | WS_CAPTION | DS_MODALFRAME, L"Group");
    t.Add(0x80, nullptr, L"Connections and ports", BS_GROUPBOX, 10, 10, 180, 60, 104);
    HWND d = t.Create();
    ASSERT_NE(d, nullptr);
    SetWindowPos(d, HWND_TOP, DialogX, DialogY, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    HWND group = GetDlgItem(d, 104);
    ASSERT_TRUE(guiwait::PumpUntil([&] { return GetPropW(group, AdapterProp) != nullptr; }));
    auto* a = dynamic_cast<TacGroupBoxWnd*>(AdapterOfWindow(group));
    ASSERT_NE(a, nullptr);
    RECT g{};
    GetWindowRect(group, &g);
    const TRect caption = a->CaptionRect();
    // Right of the skin's caption, up to the frame: the skin's colours only, none of the system's black
    // text nor its grey and white frame line.
    const TRect band(g.left + caption.right + 1, g.top, g.right - 4, g.top + caption.Height() / 2);
    int foreign = -1;
    guiwait::PumpUntil([&] {
        RedrawWindow(d, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        auto screen = CaptureScreen(band);
        foreign = 0;
        for (int y = 0; y < band.Height(); ++y)
            for (int x = 0; x < band.Width(); ++x) {
                const uint32_t c = Rgb(*screen, x, y);
                foreign += c != 0x308030 && c != 0x303080;
            }
        return foreign == 0;
    });
    EXPECT_EQ(foreign, 0) << "pixels of the system's caption or frame in the band";
    SaveScreen(L"dialog_group_caption", TRect(g.left, g.top, g.right, g.bottom));
    DestroyWindow(d);
    FreeDestroyedProviders();
    skin.M->UnInstallHook();
}
