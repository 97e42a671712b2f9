// The system's message box and open dialog shown with dialog skinning on: their buttons and edits adopted
// while they are open, each given back (no adapter property, its own procedure) as it goes; and the skin
// engine's error box for a skin that fails to load. A timer of the test thread drives the modal loops.
// Screenshots: screens/dialog_msgbox.png, screens/dialog_open.png, screens/dialog_skin_error.png,
// screens/dialog_extended_borders.png (a message box under a skin with extended borders and a shadow).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "firewall_ui/tests/gui/Screens.h"
#include "skin/engine/tests/SkinTestKit.h"
#include "skin/window_skinning/acDials.h"
#include "skin/window_skinning/sDialogs.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"

namespace {

String Lower(String S)
{
    for (wchar_t& c : S)
        c = wchar_t(towlower(c));
    return S;
}

bool Adopted(HWND W)
{
    return GetPropW(W, AdapterProp) != nullptr;
}

// The visible top-level dialog of this thread, whose caption is Caption when one is given.
HWND ThreadDialog(const wchar_t* Caption)
{
    struct TFind {
        const wchar_t* Caption;
        HWND Found;
    } f{Caption, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND W, LPARAM P) CALLBACK -> BOOL {
            auto* f = reinterpret_cast<TFind*>(P);
            if (GetWndClassName(W) == L"#32770" && IsWindowVisible(W) &&
                (!f->Caption || ReadWindowText(W) == f->Caption)) {
                f->Found = W;
                return FALSE;
            }
            return TRUE;
        },
        LPARAM(&f));
    return f.Found;
}

std::vector<HWND> Descendants(HWND W)
{
    std::vector<HWND> v;
    EnumChildWindows(
        W,
        [](HWND C, LPARAM P) CALLBACK -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(P)->push_back(C);
            return TRUE;
        },
        LPARAM(&v));
    return v;
}

// The test's step run on every tick of a thread timer (so also inside a modal loop) until it returns true.
std::function<bool()> Step;
int Ticks = 0;
void CALLBACK Tick(HWND, UINT, UINT_PTR Id, DWORD)
{
    ++Ticks;
    if (!Step || Step()) {
        Step = nullptr;
        KillTimer(nullptr, Id);
    } else if (Ticks > 600) { // 30 s: close whatever is open rather than hang the run
        ADD_FAILURE() << "the dialog never became ready";
        if (HWND d = ThreadDialog(nullptr))
            PostMessageW(d, WM_CLOSE, 0, 0);
    }
}
void Drive(std::function<bool()> S)
{
    Step = std::move(S);
    Ticks = 0;
    SetTimer(nullptr, 0, 50, &Tick);
}

// What each watched window looked like once its WM_DESTROY was handled: its adapter property gone and,
// when asked for, the procedure back that the adapter replaced.
struct TRelease {
    bool CheckProc = false;
    LONG_PTR Before = 0;
    bool Seen = false;
    bool PropGone = false;
    bool ProcBack = false;
};
std::map<HWND, TRelease> Watched;
HHOOK RetHook = nullptr;
LRESULT CALLBACK AfterMessage(int Code, WPARAM WParam, LPARAM LParam)
{
    if (Code == HC_ACTION) {
        auto* m = reinterpret_cast<CWPRETSTRUCT*>(LParam);
        auto it = Watched.find(m->hwnd);
        if (m->message == WM_DESTROY && it != Watched.end()) {
            it->second.Seen = true;
            it->second.PropGone = !Adopted(m->hwnd);
            it->second.ProcBack = GetWindowLongPtrW(m->hwnd, GWLP_WNDPROC) == it->second.Before;
        }
    }
    return CallNextHookEx(RetHook, Code, WParam, LParam);
}

// Watches every adopted button, edit and static of the dialog; true when each visible button and edit is
// adopted.
bool WatchAdopted(HWND Dlg, int& Count)
{
    bool all = true;
    Count = 0;
    for (HWND c : Descendants(Dlg)) {
        const String cls = Lower(GetWndClassName(c));
        const bool wanted = cls == L"button" || cls == L"edit";
        if (wanted && IsWindowVisible(c) && !Adopted(c))
            all = false;
        TacMainWnd* a = AdapterOfWindow(c);
        if (a && a->OldProc && (wanted || cls == L"static")) {
            Watched[c].CheckProc = true;
            Watched[c].Before = LONG_PTR(a->OldProc);
            ++Count;
        }
    }
    return all;
}

void ExpectAllReleased()
{
    for (const auto& [w, r] : Watched) {
        EXPECT_TRUE(r.Seen);
        EXPECT_TRUE(r.PropGone);
        if (r.CheckProc) {
            EXPECT_TRUE(r.ProcBack) << GetWndClassName(w).c_str();
        }
    }
}

TRect WindowBox(HWND W)
{
    RECT r{};
    GetWindowRect(W, &r);
    return TRect(r.left, r.top, r.right, r.bottom);
}

class DialogsGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapters();
        Skin.Section(L"DIALOG", 0x308030, 0);
        Skin.TwoState(L"BUTTON");
        Skin.TwoState(L"CHECKBOX");
        Skin.Section(L"EDIT", 0xFFFFFF, 0);
        Skin.Section(L"COMBOBOX", 0xFFFFFF, 0);
        Skin.Section(L"GROUPBOX", 0x308030, 0);
        auto& title = Skin.Section(L"FORMTITLE", 0x802020, 0);
        title.FontColor.Color = title.Props[0].FontColor.Color = 0xFFFFFF;
        Skin.Section(L"GLOBALINFO", 0x000000, 0);
        Skin.M->ConstData.IndexGLobalInfo = int16_t(Skin.Index(L"GLOBALINFO"));
        Skin.Strip(L"GLOBALINFO", L"BICONCLOSE", {0xFFE08020, 0xFFFFB040, 0xFF804010}, 18, 16);
        Skin.M->SetSkinningRules(srStdDialogs);
        Baseline = AdapterEntriesInUse();
        Skin.M->InstallHook();
        RetHook = SetWindowsHookExW(WH_CALLWNDPROCRET, &AfterMessage, nullptr, GetCurrentThreadId());
        Watched.clear();
    }
    void TearDown() override
    {
        UnhookWindowsHookEx(RetHook);
        RetHook = nullptr;
        FreeDestroyedProviders();
        for (TObject* o : HookedDialogList)
            EXPECT_EQ(o, nullptr);
        Skin.M->UnInstallHook();
        EXPECT_EQ(AdapterEntriesInUse(), Baseline);
    }
    TAdapterSkin Skin;
    int Baseline = 0;
};

} // namespace

TEST_F(DialogsGui, MessageBoxIsSkinnedWhereAskedAndGivenBackWhenItCloses)
{
    int adopted = 0;
    bool allAdopted = false;
    TRect box;
    Drive([&] {
        HWND d = ThreadDialog(L"Skinned box");
        if (!d || !Adopted(d))
            return false;
        Watched[d];
        allAdopted = WatchAdopted(d, adopted);
        box = WindowBox(d);
        RedrawWindow(d, nullptr, nullptr,
                     RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        SaveScreen(L"dialog_msgbox", box);
        PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    const int result = MessageBoxPos(L"Skinned box", L"A question for the skinned box.", mtConfirmation,
                                     mbOK | mbCancel, 0, 90, 70);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(allAdopted);
    EXPECT_GE(adopted, 2); // OK and Cancel at least
    EXPECT_EQ(box.left, 90);
    EXPECT_EQ(box.top, 70);
    EXPECT_EQ(DialogPosX, -1);
    EXPECT_EQ(DialogPosY, -1);
    ExpectAllReleased();
}

TEST_F(DialogsGui, OpenDialogIsSkinnedAndGivenBackWhenItCloses)
{
    int adopted = 0;
    bool allAdopted = false;
    Drive([&] {
        HWND d = ThreadDialog(nullptr);
        if (!d || !Adopted(d) || !GetDlgItem(d, IDOK) || !Adopted(GetDlgItem(d, IDOK)))
            return false;
        Watched[d];
        allAdopted = WatchAdopted(d, adopted);
        RedrawWindow(d, nullptr, nullptr,
                     RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        SaveScreen(L"dialog_open", WindowBox(d));
        PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    TsOpenDialog od(nullptr);
    od.Filter = L"exe|*.exe|All files|*.*";
    od.Options = ofEnableSizing;
    od.SetZipShowing(zsAsFile);
    EXPECT_FALSE(od.Execute());
    EXPECT_TRUE(allAdopted);
    EXPECT_GE(adopted, 3);
    ExpectAllReleased();
}

TEST_F(DialogsGui, SkinEngineErrorBoxForAFailedLoad)
{
    TTempSkinDir skins;
    skins.Folder(L"Broken", SkinOptions("SHADOW1OFFSET=abc"), MasterBmpBytes(16, 16, 0xFF808080));
    String text;
    Drive([&] {
        HWND d = ThreadDialog(L"Error");
        if (!d || !Adopted(d))
            return false;
        HWND ok = GetDlgItem(d, IDOK);
        EXPECT_TRUE(ok && Adopted(ok));
        for (HWND c : Descendants(d))
            if (Lower(GetWndClassName(c)) == L"static" && !ReadWindowText(c).empty())
                text = ReadWindowText(c);
        SaveScreen(L"dialog_skin_error", WindowBox(d));
        PostMessageW(d, WM_COMMAND, IDOK, 0);
        return true;
    });
    ASSERT_FALSE(SkinMessageBox);
    Skin.M->SetSkinDirectory(skins.Dir);
    Skin.M->SetSkinName(L"Broken");
    EXPECT_FALSE(Step) << "the box was shown and closed";
    EXPECT_NE(text.find(L"abc"), String::npos) << WideToAnsi(text);
}

TEST_F(DialogsGui, MessageBoxWithExtendedBordersShowsThemAroundItOnTheScreen)
{
    constexpr int ExBorder = 7, ExTitle = 28;
    Skin.M->SkinData->Active = false; // switched without the skin reloading itself
    Skin.M->SetExtendedBorders(true);
    Skin.M->SkinData->Active = true;
    Skin.M->SkinData->ExBorderWidth = ExBorder;
    Skin.M->SkinData->ExTitleHeight = ExTitle;
    Skin.M->FormShadowSize = TRect(6, 6, 8, 8);
    // A shadow that darkens towards the frame.
    auto shadow = std::make_unique<TBitmap>(24, 24, pf32bit);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const int edge = std::min({x, y, 23 - x, 23 - y});
            const uint32_t a = uint32_t(std::min(edge, 8) * 0x14);
            Px(*shadow, x, y) = a << 24;
        }
    Skin.M->ShdaTemplate = std::move(shadow);
    TRect box, border;
    uint32_t left = 0, title = 0, ok = 0;
    int looks = 0;
    Drive([&] {
        HWND d = ThreadDialog(L"Extended box");
        if (!d || !Adopted(d))
            return false;
        TacDialogWnd* a = FindHookedProvider(d)->ListSW;
        if (!a->BorderForm || !a->BorderForm->AForm || !IsWindowVisible(a->BorderForm->AForm->Handle()))
            return false;
        RedrawWindow(d, nullptr, nullptr,
                     RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        box = WindowBox(d);
        border = WindowBox(a->BorderForm->AForm->Handle());
        auto shot = CaptureScreen(border);
        left = Rgb(*shot, 6 + 2, border.Height() / 2);
        title = Rgb(*shot, border.Width() / 2, 6 + 3);
        const TRect button = WindowBox(GetDlgItem(d, IDOK));
        ok = Rgb(*shot, (button.left + button.right) / 2 - border.left, button.top + 3 - border.top);
        // The display shows a new layered window a moment later: looked at again on the next ticks (for
        // three seconds at most) until the frame is there.
        if ((left != 0x308030u || title != 0x202080u) && ++looks < 60)
            return false;
        SaveScreen(L"dialog_extended_borders", border);
        PostMessageW(d, WM_COMMAND, IDCANCEL, 0);
        return true;
    });
    const int result = MessageBoxPos(L"Extended box", L"A box with extended borders.", mtConfirmation,
                                     mbOK | mbCancel, 0, 90, 70);
    Skin.M->SkinData->Active = false;
    Skin.M->SetExtendedBorders(false);
    Skin.M->SkinData->Active = true;
    EXPECT_EQ(result, IDCANCEL);
    // The border window lies around the box, its wide frame and title in the skin's colours on the screen.
    EXPECT_LT(border.left, box.left);
    EXPECT_LT(border.top, box.top);
    EXPECT_GT(border.right, box.right);
    EXPECT_GT(border.bottom, box.bottom);
    EXPECT_EQ(left, 0x308030u);
    EXPECT_EQ(title, 0x202080u);
    // Wine stacks the border window above the box and draws its picture whatever its region: the box's
    // own controls still show through it.
    EXPECT_NE(ok, 0x308030u);
    EXPECT_NE(ok, 0u);
}
