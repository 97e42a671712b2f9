// Tests of the list view, grid and tree view adapters: list colours and the report view's header painted
// from the skin (pressed column, divider), thumb tracking as list scrolling, the grid's colour properties
// swapped by name and given back, and the tree view's background colour.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <vector>

#include "framework/StdCtrls.h"
#include "framework/TypInfo.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/window_skinning/acGridWnd.h"
#include "skin/window_skinning/acListViewWnd.h"
#include "skin/window_skinning/acTreeViewWnd.h"
#include "skin/window_skinning/tests/ScrollTestSkin.h"

namespace {

struct TPopup {
    HWND Wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, -3000, -3000, 500, 400, nullptr,
                               nullptr, nullptr, nullptr);
    ~TPopup() { DestroyWindow(Wnd); }
};

HWND MakeList(HWND Parent)
{
    InitCommonControls();
    HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 10,
                                10, 300, 200, Parent, nullptr, nullptr, nullptr);
    const wchar_t* names[] = {L"Program", L"Address", L"Port"};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNW c{};
        c.mask = LVCF_TEXT | LVCF_WIDTH;
        c.cx = 80;
        c.pszText = const_cast<wchar_t*>(names[i]);
        SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(i), LPARAM(&c));
    }
    for (int i = 0; i < 200; ++i) {
        String t = L"item " + std::to_wstring(i);
        LVITEMW it{};
        it.mask = LVIF_TEXT;
        it.iItem = i;
        it.pszText = t.data();
        SendMessageW(list, LVM_INSERTITEMW, 0, LPARAM(&it));
    }
    return list;
}

uint32_t ColumnPixel(TacListViewWnd* A, int Column, int X, int Y)
{
    const TRect r = A->GetHeaderColumnRect(Column);
    auto b = Bitmap32(r.Width(), r.Height(), 0xFF000000u);
    A->ColumnSkinPaint(TRect(0, 0, r.Width(), r.Height()), Column, b->Canvas()->Handle());
    GdiFlush();
    return Px(*b, X, Y) | 0xFF000000u;
}

TEST(ListViewAdapter, SkinsColoursHeaderColumnsAndScrollsByTheDraggedThumb)
{
    TScrollTestSkin skin;
    InitAdapters();
    TPopup p;
    HWND list = MakeList(p.Wnd);
    const COLORREF ownBack = COLORREF(SendMessageW(list, LVM_GETBKCOLOR, 0, 0));
    HWND header = FindWindowExW(list, nullptr, L"SysHeader32", nullptr);
    ASSERT_NE(header, nullptr);
    const LONG_PTR headerProc = GetWindowLongPtrW(header, GWLP_WNDPROC);

    auto* a = new TacListViewWnd(list, nullptr, skin.M.get(), L"EDIT");
    a->SetSkinParams();
    EXPECT_EQ(COLORREF(SendMessageW(list, LVM_GETBKCOLOR, 0, 0)), Rgb(EditColor));
    EXPECT_EQ(COLORREF(SendMessageW(list, LVM_GETTEXTCOLOR, 0, 0)), Rgb(EditFontColor));
    EXPECT_EQ(a->FhWndHeader, header);
    EXPECT_EQ(a->ViewStyle(), vsReport);

    // Columns from the skin: the last pixel row is the frame, the middle the state's colour.
    EXPECT_EQ(ColumnPixel(a, 0, 2, 2), PixelOf(HeaderColors[0]));
    // Pressing column 1 shows it pressed and leaves the others normal; a press on a divider marks none.
    const TRect c1 = a->GetHeaderColumnRect(1);
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c1.left + 20, c1.top + 5));
    EXPECT_EQ(a->FPressedColumn, 1);
    EXPECT_EQ(ColumnPixel(a, 1, 2, 2), PixelOf(HeaderColors[2]));
    EXPECT_EQ(ColumnPixel(a, 0, 2, 2), PixelOf(HeaderColors[0]));
    SendMessageW(header, WM_LBUTTONUP, 0, MAKELPARAM(c1.left + 20, c1.top + 5));
    ReleaseCapture();
    EXPECT_EQ(a->FPressedColumn, -1);
    SendMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c1.right, c1.top + 5));
    EXPECT_EQ(a->FPressedColumn, -1);
    SendMessageW(header, WM_LBUTTONUP, 0, MAKELPARAM(c1.right, c1.top + 5));
    ReleaseCapture();

    // A dragged thumb scrolls the list by the difference of positions, counted in rows.
    ASSERT_TRUE(a->sBarVert->fScrollVisible);
    ReloadScrollBars(a, false);
    const TRect bar = a->BarRect(a->sBarVert);
    const int A = ScrollMetric(a->sBarVert, false, false);
    const TacThumbGeometry g =
        ThumbGeometry(a->sBarVert->ScrollInfo, bar.Height(), A, a->sBarVert->nMinThumbSize);
    const int x = (bar.left + bar.right) / 2, y = bar.top + A + g.Offset + g.Size / 2;
    SendMessageW(list, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(x, y));
    POINT to{x, y + (bar.Height() - 2 * A) / 2};
    ScreenToClient(list, &to);
    SendMessageW(list, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    const LRESULT top = SendMessageW(list, LVM_GETTOPINDEX, 0, 0);
    EXPECT_GT(top, 60);
    EXPECT_LT(top, 140);
    SendMessageW(list, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));

    delete a;
    EXPECT_EQ(GetWindowLongPtrW(header, GWLP_WNDPROC), headerProc) << "the header's procedure is back";
    EXPECT_EQ(COLORREF(SendMessageW(list, LVM_GETBKCOLOR, 0, 0)), ownBack);
}

// Frame repaints (WM_NCPAINT) a window of this thread is sent while the counter lives.
struct TFrameRepaintCounter {
    static inline HWND Watched = nullptr;
    static inline int Count = 0;
    HHOOK Hook;
    explicit TFrameRepaintCounter(HWND Wnd)
    {
        Watched = Wnd;
        Count = 0;
        Hook = SetWindowsHookExW(WH_CALLWNDPROC, Proc, nullptr, GetCurrentThreadId());
    }
    ~TFrameRepaintCounter()
    {
        UnhookWindowsHookEx(Hook);
        Watched = nullptr;
    }
    TFrameRepaintCounter(const TFrameRepaintCounter&) = delete;
    TFrameRepaintCounter& operator=(const TFrameRepaintCounter&) = delete;
    static LRESULT CALLBACK Proc(int Code, WPARAM WParam, LPARAM LParam)
    {
        const auto* m = reinterpret_cast<const CWPSTRUCT*>(LParam);
        if (Code == HC_ACTION && m->hwnd == Watched && m->message == WM_NCPAINT)
            ++Count;
        return CallNextHookEx(nullptr, Code, WParam, LParam);
    }
};

// Rows added one by one, each with its two sub-items, and the paint that shows them: the frame repaints the
// list was sent.
int FrameRepaintsOfAFill(HWND List)
{
    constexpr int Rows = 60;
    TFrameRepaintCounter counter(List);
    for (int i = 0; i < Rows; ++i) {
        String t = L"row " + std::to_wstring(i);
        LVITEMW it{};
        it.mask = LVIF_TEXT;
        it.iItem = i;
        it.pszText = t.data();
        const int at = int(SendMessageW(List, LVM_INSERTITEMW, 0, LPARAM(&it)));
        it.iItem = at;
        for (int sub = 1; sub < 3; ++sub) {
            it.iSubItem = sub;
            SendMessageW(List, LVM_SETITEMTEXTW, WPARAM(at), LPARAM(&it));
        }
    }
    UpdateWindow(List);
    return TFrameRepaintCounter::Count;
}

TEST(ListViewAdapter, FillingRowsRepaintsTheFrameNoMoreThanTheSystemListAndLeavesTheBarsCurrent)
{
    TScrollTestSkin skin;
    InitAdapters();
    TPopup p;
    HWND plain = MakeList(p.Wnd);
    SendMessageW(plain, LVM_DELETEALLITEMS, 0, 0);
    UpdateWindow(plain);
    const int systems = FrameRepaintsOfAFill(plain);

    HWND list = MakeList(p.Wnd);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    auto a = std::make_unique<TacListViewWnd>(list, nullptr, skin.M.get(), L"EDIT");
    UpdateWindow(list);
    // The list lays its header out again at every row, to where it already is: that alone repaints nothing.
    EXPECT_LE(FrameRepaintsOfAFill(list), systems + 2);
    ASSERT_TRUE(a->sBarVert->fScrollVisible) << "60 rows overflow the list";
    EXPECT_FALSE(a->ScrollStateChanged()) << "the skinned bar shows the list's last range and position";
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE;
    GetScrollInfo(list, SB_VERT, &si);
    EXPECT_EQ(a->sBarVert->ScrollInfo.nMax, si.nMax);
}

TEST(TreeViewAdapter, TakesTheSkinsBackgroundAndGivesTheWindowColourBack)
{
    TScrollTestSkin skin;
    InitAdapters();
    TPopup p;
    InitCommonControls();
    HWND tree = CreateWindowExW(WS_EX_CLIENTEDGE, WC_TREEVIEWW, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 10,
                                10, 200, 150, p.Wnd, nullptr, nullptr, nullptr);
    auto* a = new TacTreeViewWnd(tree, nullptr, skin.M.get(), L"EDIT");
    a->SetSkinParams();
    EXPECT_EQ(COLORREF(SendMessageW(tree, TVM_GETBKCOLOR, 0, 0)), Rgb(EditColor));
    delete a;
    EXPECT_EQ(COLORREF(SendMessageW(tree, TVM_GETBKCOLOR, 0, 0)), ColorToRGB(clWindow) & 0xFFFFFF);
}

// A grid with a few of the colour properties grids publish, and none of the others.
class TTestGrid : public TEdit {
public:
    using TEdit::TEdit;
    TColor Fixed = clBtnFace, Footer = clWindow, Title = clBtnFace;
    // Every value its scroll-bar setting was given, in order.
    std::vector<int64_t> ScrollBarSettings;
    int64_t Bars = 3; // both
};

void RegisterTestGrid()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterOrdProperty<TTestGrid>(
        L"FixedColor", tkInteger, [](TTestGrid* G) { return int64_t(G->Fixed); },
        [](TTestGrid* G, int64_t V) { G->Fixed = TColor(V); });
    RegisterOrdProperty<TTestGrid>(
        L"FooterColor", tkInteger, [](TTestGrid* G) { return int64_t(G->Footer); },
        [](TTestGrid* G, int64_t V) { G->Footer = TColor(V); });
    RegisterOrdProperty<TTestGrid>(
        L"TitleColor", tkInteger, [](TTestGrid* G) { return int64_t(G->Title); },
        [](TTestGrid* G, int64_t V) { G->Title = TColor(V); });
    RegisterOrdProperty<TTestGrid>(
        L"ScrollBars", tkInteger, [](TTestGrid* G) { return G->Bars; },
        [](TTestGrid* G, int64_t V) {
            G->Bars = V;
            G->ScrollBarSettings.push_back(V);
        });
}

// A skin, the adapters, and a test grid on an off-screen host with its adapter made.
struct TGridOnHost {
    TScrollTestSkin Skin;
    TWinControl Host{nullptr};
    TTestGrid* Grid;
    std::unique_ptr<TsCommonData> Data;
    TacGridWnd* Adapter;
    TGridOnHost()
    {
        InitAdapters();
        RegisterTestGrid();
        Host.SetBounds(-3000, -3000, 300, 200);
        Grid = new TTestGrid(nullptr);
        Grid->SetParent(&Host);
        Grid->SetBounds(0, 0, 200, 100);
        Grid->HandleNeeded();
        Data = std::make_unique<TsCommonData>(Grid, false);
        Adapter = new TacGridWnd(Grid->Handle(), Data.get(), Skin.M.get(), L"EDIT");
    }
    ~TGridOnHost()
    {
        delete Adapter;
        delete Grid;
    }
};

TEST(GridAdapter, SwapsTheColourPropertiesItHasAndGivesTheSavedOnesBack)
{
    TGridOnHost t;
    EXPECT_EQ(t.Adapter->FixedColor, ColorToRGB(clBtnFace));
    t.Adapter->SetSkinParams();
    EXPECT_EQ(t.Grid->Fixed, t.Skin.M->GetGlobalColor());
    EXPECT_EQ(t.Grid->Footer, GlobalColor);
    EXPECT_EQ(t.Grid->Title, GlobalColor);
    // Properties the grid does not have were neither read nor written.
    EXPECT_EQ(t.Adapter->SelectionColor, 0);
    delete t.Adapter;
    t.Adapter = nullptr;
    EXPECT_EQ(t.Grid->Fixed, ColorToRGB(clBtnFace));
    EXPECT_EQ(t.Grid->Footer, ColorToRGB(clWindow));
    EXPECT_EQ(t.Grid->Title, ColorToRGB(clBtnFace));
}

TEST(GridAdapter, SkinRemovedMakesTheGridSetItsScrollBarsAgainSoTheSystemsReturn)
{
    TGridOnHost t;
    // Any other value in LParam stands for another manager.
    SendMessageW(t.Grid->Handle(), SM_ALPHACMD, MakeSkinWParam(scSkinRemoved), LPARAM(&t.Host));
    EXPECT_TRUE(t.Grid->ScrollBarSettings.empty()) << "another manager's skin is none of its business";
    SendMessageW(t.Grid->Handle(), SM_ALPHACMD, MakeSkinWParam(scSkinRemoved), LPARAM(t.Skin.M.get()));
    EXPECT_EQ(t.Grid->ScrollBarSettings, (std::vector<int64_t>{0, 3}));
    EXPECT_EQ(t.Grid->Bars, 3);
}

} // namespace
