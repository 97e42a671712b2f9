// Skinned right-to-left list-like controls read from the screen beside their unskinned twins: a mirrored
// dialog's tree view, report and icon list views and list box, and a mirrored form's data tree and a data
// tree skinned as a grid, their scroll bars standing where the system keeps them and their drawn arrows
// scrolling the way they point. Screenshots: screens/rtl_lists_system.png, screens/rtl_lists_skinned.png,
// screens/rtl_trees_plain.png, screens/rtl_trees_skinned.png.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "firewall_ui/tests/gui/Screens.h"
#include "framework/tests/MirroredForm.h"
#include "framework/tests/gui/GuiInput.h"
#include "framework/tests/gui/GuiWait.h"
#include "skin/window_skinning/acDataTreeWnd.h"
#include "skin/window_skinning/acDials.h"
#include "skin/window_skinning/acGridWnd.h"
#include "skin/window_skinning/sDialogs.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"
#include "skin/window_skinning/tests/DialogTemplate.h"
#include "skin/window_skinning/tests/ScreenProbe.h"
#include "treeview/DataStringTree.h"
#include "treeview/DataTreeHeader.h"

using namespace probe;

namespace {

constexpr WORD TreeId = 300, ReportId = 301, IconsId = 302, ListBoxId = 303;

// Colours of the skin's scroll bar parts, as the screen shows them.
constexpr uint32_t ArrowPx = 0xC00000, ThumbPx = 0x0000C0, TrackPx = 0x00A000;

// The skin for the list-like controls: white fields, grey dialogs, the scroll bars' arrows red, thumbs blue
// and tracks green.
struct TListsSkin : TAdapterSkin {
    TListsSkin()
    {
        Section(L"DIALOG", 0xC0C0C0, 0);
        Section(L"EDIT", 0xFFFFFF, 0);
        Section(L"COLHEADER", 0xE0E0E0, 0);
        const auto bgr = [](uint32_t Px) { return TColor(((Px & 0xFF) << 16) | (Px & 0xFF00) | (Px >> 16)); };
        for (const wchar_t* n : {L"SCROLLBTNLEFT", L"SCROLLBTNRIGHT", L"SCROLLBTNTOP", L"SCROLLBTNBOTTOM"})
            Section(n, bgr(ArrowPx), 0);
        for (const wchar_t* n : {L"SCROLLSLIDERH", L"SCROLLSLIDERV"})
            Section(n, bgr(ThumbPx), 0);
        for (const wchar_t* n : {L"SCROLLBAR1H", L"SCROLLBAR1V", L"SCROLLBAR2H", L"SCROLLBAR2V"})
            Section(n, bgr(TrackPx), 0);
        Section(L"GLOBALINFO", 0xC0C0C0, 0);
        M->InitConstantIndexes();
        M->SetSkinningRules(srStdDialogs);
        M->InstallHook();
    }
    ~TListsSkin()
    {
        FreeDestroyedProviders();
        M->UnInstallHook();
    }
};

HWND MakeListsDialog(DWORD ExStyle)
{
    TDialogTemplate t(WS_POPUP | WS_CAPTION | DS_MODALFRAME, L"Lists", ExStyle);
    t.Add(0, WC_TREEVIEWW, L"",
          TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES | TVS_SHOWSELALWAYS | WS_BORDER, 4,
          4, 92, 64, TreeId);
    t.Add(0, WC_LISTVIEWW, L"", LVS_REPORT | LVS_SHOWSELALWAYS | WS_BORDER, 102, 4, 94, 64, ReportId);
    t.Add(0, WC_LISTVIEWW, L"", LVS_ICON | LVS_SHOWSELALWAYS | WS_BORDER, 4, 72, 92, 44, IconsId);
    t.Add(0x83, nullptr, L"", LBS_NOTIFY | WS_VSCROLL | WS_BORDER, 102, 72, 94, 44, ListBoxId);
    HWND d = t.Create();
    HWND tree = GetDlgItem(d, TreeId);
    for (int i = 0; i < 12; ++i) {
        const std::wstring text = L"Rule " + std::to_wstring(i);
        TVINSERTSTRUCTW in{};
        in.hParent = TVI_ROOT;
        in.hInsertAfter = TVI_LAST;
        in.item.mask = TVIF_TEXT;
        in.item.pszText = const_cast<wchar_t*>(text.c_str());
        auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&in)));
        if (i < 2) {
            in.hParent = item;
            in.item.pszText = const_cast<wchar_t*>(L"Port");
            SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&in));
            if (i == 0)
                SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(item));
        }
        if (i == 1)
            SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(item));
    }
    HWND report = GetDlgItem(d, ReportId);
    SendMessageW(report, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    for (int c = 0; c < 2; ++c) {
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = 90;
        col.pszText = const_cast<wchar_t*>(c == 0 ? L"Program" : L"Port");
        SendMessageW(report, LVM_INSERTCOLUMNW, WPARAM(c), LPARAM(&col));
    }
    HWND icons = GetDlgItem(d, IconsId);
    HWND box = GetDlgItem(d, ListBoxId);
    for (int i = 0; i < 20; ++i) {
        const std::wstring text = L"Item " + std::to_wstring(i);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<wchar_t*>(text.c_str());
        SendMessageW(report, LVM_INSERTITEMW, 0, LPARAM(&item));
        const std::wstring port = std::to_wstring(1000 + i);
        item.iSubItem = 1;
        item.pszText = const_cast<wchar_t*>(port.c_str());
        SendMessageW(report, LVM_SETITEMTEXTW, WPARAM(i), LPARAM(&item));
        if (i < 4) {
            item.iSubItem = 0;
            item.pszText = const_cast<wchar_t*>(text.c_str());
            SendMessageW(icons, LVM_INSERTITEMW, 0, LPARAM(&item));
        }
        SendMessageW(box, LB_ADDSTRING, 0, LPARAM(text.c_str()));
    }
    LVITEMW sel{};
    sel.stateMask = sel.state = LVIS_SELECTED;
    SendMessageW(report, LVM_SETITEMSTATE, 1, LPARAM(&sel));
    SendMessageW(icons, LVM_SETITEMSTATE, 1, LPARAM(&sel));
    SendMessageW(box, LB_SETCURSEL, 1, 0);
    SetWindowPos(d, HWND_TOP, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    RedrawWindow(d, nullptr, nullptr,
                 RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return d;
}

// A form with a data tree (tree lines, buttons, check boxes, two columns) and a data tree laid out as a
// grid, each with more rows than it shows.
struct TTreeForm {
    std::unique_ptr<TForm> Form;
    TDataStringTree* Tree;
    TDataStringTree* Grid;
    explicit TTreeForm(bool Mirrored) : Form(Mirrored ? new TMirroredForm(nullptr) : new TForm(nullptr))
    {
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(440, 80, 520, 220);
        Tree = Make(10, false);
        Grid = Make(265, true);
        Form->Show();
    }
    TDataStringTree* Make(int X, bool AsGrid)
    {
        auto* t = new TDataStringTree(Form.get());
        t->SetParent(Form.get());
        t->SetBounds(X, 10, 245, 200);
        TDataTreeColumns& columns = t->Header().Columns();
        for (const wchar_t* text : {L"Program", L"Port"}) {
            auto* c = columns.Add();
            c->SetText(text);
            c->SetWidth(140);
        }
        t->Header().SetOptions(t->Header().Options() | hoVisible);
        auto& o = t->TreeOptions();
        o.SetMiscOptions(o.MiscOptions() | toCheckSupport | (AsGrid ? toGridExtensions : 0));
        o.SetPaintOptions(o.PaintOptions() | toShowButtons | toShowRoot | toShowTreeLines |
                          (AsGrid ? toShowHorzGridLines | toShowVertGridLines : 0));
        if (AsGrid)
            o.SetSelectionOptions(o.SelectionOptions() | toExtendedFocus);
        t->OnInitNode = [AsGrid](TBaseDataTree* T, PDataNode Parent, PDataNode N, TDataNodeInitStates& S) {
            if (!Parent && N->Index < 2 && !AsGrid)
                S |= ivsHasChildren | (N->Index == 0 ? ivsExpanded : 0);
            if (!AsGrid)
                T->SetNodeCheckType(N, ctCheckBox);
        };
        t->OnInitChildren = [](TBaseDataTree*, PDataNode, uint32_t& Count) { Count = 2; };
        t->OnGetText = [](TBaseDataTree*, PDataNode N, TColumnIndex C, TVSTTextType, String& S) {
            S = C == 0 ? L"Rule " + std::to_wstring(N->Index) : std::to_wstring(1000 + N->Index);
        };
        t->SetRootNodeCount(30);
        return t;
    }
};

// A mirrored dialog and a mirrored form with every list-like control, skinned (or not) by their adapters.
struct TMirroredLists {
    std::unique_ptr<TListsSkin> Skin;
    HWND Dialog = nullptr;
    TTreeForm Trees{true};
    std::unique_ptr<TsCommonData> TreeData, GridData;
    TacDataTreeViewWnd* TreeSkin = nullptr;
    TacGridWnd* GridSkin = nullptr;

    explicit TMirroredLists(bool Skinned)
    {
        InitAdapters();
        InitCommonControls();
        gui::MoveTo(POINT{5, 5}); // no bar hot
        if (Skinned)
            Skin = std::make_unique<TListsSkin>();
        Dialog = MakeListsDialog(WS_EX_LAYOUTRTL);
        if (!Skinned)
            return;
        EXPECT_TRUE(guiwait::PumpUntil([&] { return GetPropW(Dialog, AdapterProp) != nullptr; }));
        TreeData = std::make_unique<TsCommonData>(Trees.Tree, false);
        GridData = std::make_unique<TsCommonData>(Trees.Grid, false);
        TreeSkin = new TacDataTreeViewWnd(Trees.Tree->Handle(), TreeData.get(), Skin->M.get(), L"EDIT");
        GridSkin = new TacGridWnd(Trees.Grid->Handle(), GridData.get(), Skin->M.get(), L"EDIT");
        TreeSkin->SetSkinParams();
        GridSkin->SetSkinParams();
        for (HWND w : {Dialog, Trees.Form->Handle()})
            RedrawWindow(w, nullptr, nullptr,
                         RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    ~TMirroredLists()
    {
        delete TreeSkin;
        delete GridSkin;
        DestroyWindow(Dialog);
        Trees.Form->Hide();
    }
    struct TKind {
        const char* Name;
        HWND Wnd;
    };
    std::vector<TKind> Kinds() const
    {
        return {{"tree view", GetDlgItem(Dialog, TreeId)},
                {"report list view", GetDlgItem(Dialog, ReportId)},
                {"icon list view", GetDlgItem(Dialog, IconsId)},
                {"list box", GetDlgItem(Dialog, ListBoxId)},
                {"data tree", Trees.Tree->Handle()},
                {"grid", Trees.Grid->Handle()}};
    }
};

// Where a control's bar stands on the screen, as the system leaves room for it around the client area:
// the vertical bar beside the client area on the side with room, the horizontal one below it.
struct TBarPlaces {
    TRect Client;
    bool Vertical = false, Horizontal = false, VerticalOnLeft = false;
    explicit TBarPlaces(HWND W)
    {
        RECT c{};
        GetClientRect(W, &c);
        Client = ScreenRect(W, c);
        const LONG style = GetWindowLongW(W, GWL_STYLE);
        Vertical = style & WS_VSCROLL;
        Horizontal = style & WS_HSCROLL;
        const TRect w = WindowOnScreen(W);
        VerticalOnLeft = Client.left - w.left > w.right - Client.right;
    }
    // The middle of the arrow towards the end: the vertical bar's bottom one; the horizontal bar's left one
    // in a mirrored window, whose bar runs from the right.
    POINT EndArrow(bool OfVertical) const
    {
        const int a = GetSystemMetrics(SM_CXHSCROLL);
        if (OfVertical)
            return POINT{VerticalOnLeft ? Client.left - a / 2 : Client.right + a / 2, Client.bottom - a / 2};
        return POINT{Client.left + a / 2, Client.bottom + a / 2};
    }
};

int BarPos(HWND W, int Bar)
{
    SCROLLINFO si{sizeof si, SIF_POS};
    GetScrollInfo(W, Bar, &si);
    return si.nPos;
}

} // namespace

// Each list-like control of a mirrored dialog and form keeps its scroll bars where the system puts them:
// the vertical one at the left, its arrows drawn at both ends, and the horizontal one's thumb at its start,
// the right end.
TEST(RightToLeftListsGui, SkinnedListsOfMirroredWindowsShowTheirBarsWhereTheSystemKeepsThem)
{
    std::map<std::string, bool> systemLeft;
    {
        TMirroredLists plain(false);
        gui::PumpFor(100);
        for (const auto& k : plain.Kinds())
            systemLeft[k.Name] = TBarPlaces(k.Wnd).VerticalOnLeft;
        SaveScreen(L"rtl_lists_system", WindowOnScreen(plain.Dialog));
        SaveScreen(L"rtl_trees_plain", WindowOnScreen(plain.Trees.Form->Handle()));
    }
    TMirroredLists lists(true);
    for (const auto& k : lists.Kinds()) {
        SCOPED_TRACE(k.Name);
        const TBarPlaces bars(k.Wnd);
        ASSERT_TRUE(bars.Vertical);
        EXPECT_TRUE(systemLeft[k.Name]) << "the system's vertical bar at the left";
        EXPECT_EQ(bars.VerticalOnLeft, systemLeft[k.Name]);
        const int a = GetSystemMetrics(SM_CXHSCROLL);
        const int x = bars.EndArrow(true).x;
        EXPECT_TRUE(guiwait::PumpUntil([&] {
            return ScreenRgb(x, bars.Client.top + a / 2) == ArrowPx &&
                   ScreenRgb(x, bars.Client.bottom - a / 2) == ArrowPx;
        })) << std::hex
            << "the vertical bar's arrows show " << ScreenRgb(x, bars.Client.top + a / 2) << " and "
            << ScreenRgb(x, bars.Client.bottom - a / 2);
        if (bars.Horizontal) {
            const int y = bars.Client.bottom + a / 2;
            EXPECT_TRUE(guiwait::PumpUntil([&] {
                return ScreenRgb(bars.Client.right - a - 3, y) == ThumbPx;
            })) << std::hex
                << "beside the right arrow: " << ScreenRgb(bars.Client.right - a - 3, y);
        }
    }
    SaveScreen(L"rtl_lists_skinned", WindowOnScreen(lists.Dialog));
    SaveScreen(L"rtl_trees_skinned", WindowOnScreen(lists.Trees.Form->Handle()));
}

// A click on a skinned bar's drawn arrow towards the end scrolls each control towards its end, as the
// system's arrow there does.
TEST(RightToLeftListsGui, ClicksOnTheDrawnArrowsOfSkinnedMirroredListsScrollTheWayTheyPoint)
{
    TMirroredLists lists(true);
    for (const auto& k : lists.Kinds()) {
        const TBarPlaces bars(k.Wnd);
        for (const bool vertical : {true, false}) {
            if (!(vertical ? bars.Vertical : bars.Horizontal))
                continue;
            SCOPED_TRACE(std::string(k.Name) + (vertical ? ", vertical bar" : ", horizontal bar"));
            SetForegroundWindow(GetAncestor(k.Wnd, GA_ROOT));
            const int bar = vertical ? SB_VERT : SB_HORZ;
            const int before = BarPos(k.Wnd, bar);
            const POINT at = bars.EndArrow(vertical);
            ASSERT_TRUE(guiwait::PumpUntil([&] { return ScreenRgb(at.x, at.y) == ArrowPx; }))
                << std::hex << "the arrow's place shows " << ScreenRgb(at.x, at.y);
            gui::MoveTo(at);
            gui::Button(MOUSEEVENTF_LEFTDOWN);
            gui::PumpFor(20);
            gui::Button(MOUSEEVENTF_LEFTUP);
            EXPECT_TRUE(guiwait::PumpUntil([&] { return BarPos(k.Wnd, bar) > before; }))
                << "the position stays at " << BarPos(k.Wnd, bar) << " (was " << before << ")";
        }
    }
    gui::MoveTo(POINT{5, 5});
}
