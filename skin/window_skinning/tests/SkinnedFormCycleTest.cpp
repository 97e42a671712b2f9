// The leak check of the window skinning as a whole: skinned forms made and freed by the hundred, with a
// control of every adapter kind on them, caption repaints, a drop-down, and the skin taken off and put on;
// the process's GDI objects, windows and subclassing entry points must come back to where they started.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "framework/ComCtrls.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/acButtonWnd.h"
#include "skin/window_skinning/acCheckBoxWnd.h"
#include "skin/window_skinning/acComboWnd.h"
#include "skin/window_skinning/acGroupBoxWnd.h"
#include "skin/window_skinning/acListViewWnd.h"
#include "skin/window_skinning/acShellCtrls.h"
#include "skin/window_skinning/acStaticWnd.h"
#include "skin/window_skinning/acStatusBarWnd.h"
#include "skin/window_skinning/acTabWnd.h"
#include "skin/window_skinning/acToolBarWnd.h"
#include "skin/window_skinning/acTrackBarWnd.h"
#include "skin/window_skinning/acTreeViewWnd.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/FrameTestSkin.h"
#include "skin/window_skinning/tests/GuiCounts.h"
#include "treeview/DataStringTree.h"

namespace {

// Four rounds of six in the suite (a skinned form takes two to four seconds to make, exercise and free
// under Wine on a loaded machine); ZV_FORM_CYCLES sets another count per round for a long run by hand.
constexpr int Rounds = 4;
int CyclesPerRound()
{
    const char* n = std::getenv("ZV_FORM_CYCLES");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 6;
}

struct TCycleSkin : TFrameSkin {
    TCycleSkin()
    {
        M->SetAllowGlowing(false);
        for (auto& l : M->ThirdLists)
            l->SetText(L" ");
        M->ThirdLists[tpEdit]->SetText(L"TEdit\r\nTMemo");
        M->ThirdLists[tpComboBox]->SetText(L"TComboBox");
        M->ThirdLists[tpButton]->SetText(L"TButton");
        M->ThirdLists[tpPanel]->SetText(L"TPanel");
        M->ThirdLists[tpPageControl]->SetText(L"TPageControl");
        M->ThirdLists[tpVirtualTrees]->SetText(L"TDataStringTree");
        for (const wchar_t* s :
             {L"EDIT", L"COMBOBOX", L"BUTTON", L"CHECKBOX", L"GROUPBOX", L"PANEL", L"PAGECONTROL",
              L"TABSHEET", L"TRACKBAR", L"BAR", L"STATUSBAR", L"TOOLBUTTON"})
            Section(s, 0xE0E0E0, 0);
    }
};

// One form of the cycle: framework controls that its control adapter adopts, and the system's own
// controls with the adapters a skinned dialog gives them.
class TCycleForm {
public:
    explicit TCycleForm(TsSkinManager* M) : Manager(M)
    {
        F = std::make_unique<TForm>(nullptr);
        F->SetBorderStyle(bsSizeable);
        F->SetBounds(-3000, -3000, 420, 320);
        F->SetCaption(L"Cycle");
        P = new TsSkinProvider(F.get());
        P->FCommonData->SetSkinSection(L"FRAMEFORM");
        auto place = [&](TWinControl* C, TWinControl* Parent, int X, int Y, int W, int H) {
            C->SetParent(Parent);
            C->SetBounds(X, Y, W, H);
        };
        place(new TEdit(F.get()), F.get(), 4, 4, 80, 20);
        auto* memo = new TMemo(F.get());
        memo->ScrollBars = ssVertical;
        place(memo, F.get(), 90, 4, 80, 60);
        for (int i = 0; i < 20; ++i)
            memo->Lines()->Add(L"line " + std::to_wstring(i));
        Combo = new TComboBox(F.get());
        place(Combo, F.get(), 180, 4, 80, 24);
        for (int i = 0; i < 12; ++i)
            Combo->Items()->Add(L"item " + std::to_wstring(i));
        place(new TButton(F.get()), F.get(), 270, 4, 60, 24);
        auto* panel = new TPanel(F.get());
        place(panel, F.get(), 4, 70, 120, 60);
        place(new TEdit(F.get()), panel, 4, 4, 60, 20);
        auto* pages = new TPageControl(F.get());
        place(pages, F.get(), 130, 70, 140, 80);
        auto* sheet = new TTabSheet(F.get());
        sheet->SetPageControl(pages);
        sheet->SetCaption(L"Page");
        auto* tree = new TDataStringTree(F.get());
        place(tree, F.get(), 280, 40, 120, 110);
        tree->SetRootNodeCount(100);
        F->HandleNeeded();
        AnnounceSkin(F.get(), Manager);
        SetWindowPos(F->Handle(), nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        AddSystemControls();
    }
    ~TCycleForm()
    {
        for (TacMainWnd* a : Plain)
            delete a;
        if (F->HandleAllocated())
            F->Hide();
        delete P;
        F.reset();
    }
    void Exercise()
    {
        const HWND h = F->Handle();
        for (int i = 0; i < 3; ++i) {
            P->FCommonData->BGChanged = true;
            SendMessageW(h, WM_NCPAINT, 1, 0);
        }
        RedrawWindow(h, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Combo->SetDroppedDown(true);
        COMBOBOXINFO info{sizeof info};
        GetComboBoxInfo(Combo->Handle(), &info);
        RedrawWindow(info.hwndList, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
        Combo->SetDroppedDown(false);
        SendMessageW(h, SM_ALPHACMD, MakeSkinWParam(scSkinRemoved), LPARAM(Manager));
        for (TacMainWnd* a : Plain)
            SendMessageW(a->CtrlHandle, SM_ALPHACMD, MakeSkinWParam(scSkinRemoved), LPARAM(Manager));
        UpdateWindow(h);
        AnnounceSkin(F.get(), Manager);
        RedrawWindow(h, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    int Adopted() const { return P->Adapter ? P->Adapter->Count() : 0; }

private:
    HWND Child(const wchar_t* Class, DWORD Style, int X, int Y, int W, int H, const wchar_t* Text = L"x")
    {
        return CreateWindowExW(0, Class, Text, WS_CHILD | WS_VISIBLE | Style, X, Y, W, H, F->Handle(),
                               nullptr, nullptr, nullptr);
    }
    void AddSystemControls()
    {
        TsSkinManager* m = Manager;
        Plain.push_back(new TacCheckBoxWnd(Child(L"BUTTON", BS_AUTOCHECKBOX, 4, 160, 80, 16), nullptr, m,
                                           L"CHECKBOX", true));
        Plain.push_back(new TacCheckBoxWnd(Child(L"BUTTON", BS_AUTORADIOBUTTON, 4, 180, 80, 16), nullptr, m,
                                           L"CHECKBOX", true));
        Plain.push_back(new TacGroupBoxWnd(Child(L"BUTTON", BS_GROUPBOX, 90, 160, 80, 60), nullptr, m,
                                           L"GROUPBOX", true));
        Plain.push_back(
            new TacBtnWnd(Child(L"BUTTON", BS_PUSHBUTTON, 4, 200, 60, 20), nullptr, m, L"BUTTON", true));
        Plain.push_back(
            new TacStaticWnd(Child(L"STATIC", SS_LEFT, 180, 160, 60, 14), nullptr, m, L"CHECKBOX", true));
        Plain.push_back(
            new TacEdgeWnd(Child(L"STATIC", SS_ETCHEDFRAME, 180, 180, 60, 14), nullptr, m, L"EDIT", true));
        Plain.push_back(new TacListViewWnd(Child(WC_LISTVIEWW, LVS_REPORT | WS_BORDER, 250, 160, 80, 60),
                                           nullptr, m, L"EDIT", true));
        Plain.push_back(
            new TacTreeViewWnd(Child(WC_TREEVIEWW, WS_BORDER, 340, 160, 70, 60), nullptr, m, L"EDIT", true));
        Plain.push_back(
            new TacTrackWnd(Child(TRACKBAR_CLASSW, 0, 4, 230, 120, 24), nullptr, m, L"TRACKBAR", true));
        Plain.push_back(new TacSpinWnd(Child(UPDOWN_CLASSW, 0, 130, 230, 16, 24), nullptr, m,
                                       L"SPEEDBUTTON_SMALL", true));
        Plain.push_back(
            new TacToolBarWnd(Child(TOOLBARCLASSNAMEW, CCS_NORESIZE | CCS_NOPARENTALIGN, 150, 230, 120, 24),
                              nullptr, m, L"BAR", true));
        Plain.push_back(new TacTabControlWnd(Child(WC_TABCONTROLW, 0, 280, 230, 120, 40), nullptr, m,
                                             L"PAGECONTROL", true));
        Plain.push_back(new TacEditWnd(Child(L"LISTBOX", WS_VSCROLL | WS_BORDER, 4, 260, 80, 40), nullptr, m,
                                       L"EDIT", true));
        Plain.push_back(new TacStatusBarWnd(Child(STATUSCLASSNAMEW, CCS_BOTTOM, 0, 0, 0, 0), nullptr, m,
                                            L"STATUSBAR", true));
    }

    TsSkinManager* Manager;
    std::unique_ptr<TForm> F;
    TsSkinProvider* P = nullptr;
    TComboBox* Combo = nullptr;
    std::vector<TacMainWnd*> Plain;
};

// The cycles run in rounds, one process each: a round's counts must come back to where they stood after
// its first form, so each round is a leak check of its own.
class SkinnedFormCycle : public ::testing::TestWithParam<int> {};

TEST_P(SkinnedFormCycle, FormsWithEveryAdapterKindLeaveNoGdiObjectsOrWindowsBehind)
{
    InitAdapters();
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    TCycleSkin skin;
    // One form first: what stays for good (fonts, brushes and classes made once) is made then.
    {
        TCycleForm f(skin.M.get());
        EXPECT_GE(f.Adopted(), 8) << "every framework control kind is adopted";
        f.Exercise();
    }
    const int gdi = GdiObjectCount(), windows = ThreadWindowCount(), entries = AdapterEntriesInUse();
    ASSERT_GT(gdi, 0);
    for (int i = 0, n = CyclesPerRound(); i < n; ++i) {
        TCycleForm f(skin.M.get());
        f.Exercise();
    }
    EXPECT_LE(GdiObjectCount(), gdi + 8) << "GDI objects at the start: " << gdi;
    EXPECT_EQ(ThreadWindowCount(), windows);
    // Every window a form subclassed is gone with it: its entry point must be free again.
    EXPECT_EQ(AdapterEntriesInUse(), entries);
}

INSTANTIATE_TEST_SUITE_P(Rounds, SkinnedFormCycle, ::testing::Range(0, Rounds));

} // namespace
