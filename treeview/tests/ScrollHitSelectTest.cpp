// Scrolling, hit testing, selection and focus of a tree in a real (off-screen) window, driven through its
// own messages where the system delivers them.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include "treeview/DataTreeHeader.h"
#include "treeview/tests/PaintProbe.h"

namespace {

// Count top-level rows of 18 pixels on a shown, off-screen host; the tree's client area is known.
struct TListTree {
    TWinControl Host{nullptr};
    TPaintProbeTree* Tree = new TPaintProbeTree(nullptr); // the host frees it
    explicit TListTree(uint32_t Count, int Width = 300, int Height = 200)
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetBounds(-3000, -3000, 600, 500);
        Tree->SetParent(&Host);
        Tree->SetBorderStyle(bsNone);
        Tree->SetBounds(0, 0, Width, Height);
        Host.HandleNeeded();
        Tree->SetRootNodeCount(Count);
        Tree->ContentWidth = 40;
    }
    PDataNode Row(uint32_t I)
    {
        PDataNode n = Tree->GetFirst();
        while (I--)
            n = Tree->GetNextVisible(n);
        return n;
    }
    LRESULT Send(UINT Msg, WPARAM W = 0, LPARAM L = 0) { return SendMessageW(Tree->Handle(), Msg, W, L); }
};

} // namespace

TEST(Scrolling, OffsetsAreClampedToTheContentAndReportedOnlyWhenTheyChange)
{
    TListTree t(100);
    int scrolls = 0;
    t.Tree->OnScroll = [&](TBaseDataTree*, int, int) { ++scrolls; };
    int lowest = t.Tree->ClientHeight() - 100 * 18;
    t.Tree->SetOffsetY(1000000);
    EXPECT_EQ(t.Tree->OffsetY(), 0);
    EXPECT_EQ(scrolls, 0);
    t.Tree->SetOffsetY(-1000000);
    EXPECT_EQ(t.Tree->OffsetY(), lowest);
    EXPECT_EQ(scrolls, 1);
    t.Tree->SetOffsetY(lowest);
    EXPECT_EQ(scrolls, 1);
    // Content narrower than the window never scrolls sideways.
    t.Tree->SetOffsetX(-50);
    EXPECT_EQ(t.Tree->OffsetX(), 0);
}

TEST(Scrolling, ScrollBarMessagesMoveTheViewAsTheTableSays)
{
    TListTree t(100);
    int h = t.Tree->ClientHeight();
    struct {
        WORD Code;
        int Start, Expected;
    } cases[] = {
        {SB_LINEDOWN, 0, -20},   {SB_LINEUP, -100, -80},   {SB_PAGEDOWN, 0, -h},
        {SB_PAGEUP, -h - 5, -5}, {SB_BOTTOM, 0, h - 1800}, {SB_TOP, -300, 0},
    };
    for (auto& c : cases) {
        t.Tree->SetOffsetY(c.Start);
        t.Send(WM_VSCROLL, c.Code);
        EXPECT_EQ(t.Tree->OffsetY(), c.Expected) << "code " << c.Code;
    }
    SCROLLINFO info{sizeof(info), SIF_ALL};
    GetScrollInfo(t.Tree->Handle(), SB_VERT, &info);
    EXPECT_EQ(info.nMax, 1800);
    EXPECT_EQ(int(info.nPage), h + 1);
}

TEST(Scrolling, TallTreeScrollsToItsLastRowWithThirtyTwoBitPositions)
{
    // 100,000 rows: 1.8 million pixels, far beyond the 16 bits of a scroll message.
    TListTree t(100000);
    t.Send(WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(t.Tree->OffsetY(), t.Tree->ClientHeight() - 1800000);
    SCROLLINFO info{sizeof(info), SIF_ALL};
    GetScrollInfo(t.Tree->Handle(), SB_VERT, &info);
    EXPECT_EQ(info.nMax, 1800000);
    EXPECT_EQ(info.nPos, 1800000 - t.Tree->ClientHeight());
    t.Send(WM_VSCROLL, SB_ENDSCROLL);
    THitInfo hit;
    t.Tree->GetHitTestInfoAt(5, t.Tree->ClientHeight() - 1, true, hit);
    EXPECT_EQ(hit.HitNode, t.Tree->GetLastVisible());
}

// 70,000 rows of 65,535 pixels: 4.6 billion pixels, more than 32 bits count, let alone the int positions
// of a scroll bar. Narrow, so that painting one of its rows stays cheap.
struct TTallTree : TListTree {
    static constexpr uint32_t Rows = 70000;
    static constexpr int64_t RowHeight = 65535;
    TTallTree() : TListTree(0, 120, 200)
    {
        Tree->SetDefaultNodeHeight(unsigned(RowHeight));
        Tree->SetRootNodeCount(Rows);
        Tree->WaitForCacheValidation();
    }
    int64_t Lowest() const { return Tree->ClientHeight() - Rows * RowHeight; }
    PDataNode At(int Y)
    {
        THitInfo hit;
        Tree->GetHitTestInfoAt(5, Y, true, hit);
        return hit.HitNode;
    }
    void Key(WORD Vk) { Send(WM_KEYDOWN, Vk, 1); }
    SCROLLINFO Bar()
    {
        SCROLLINFO info{sizeof(info), SIF_ALL};
        GetScrollInfo(Tree->Handle(), SB_VERT, &info);
        return info;
    }
};

TEST(TallTree, EndHomeAndScrollIntoViewReachEveryRow)
{
    TTallTree t;
    ASSERT_TRUE(t.Tree->HasState(tsUseCache));
    EXPECT_EQ(t.Tree->RangeY(), TTallTree::Rows * TTallTree::RowHeight);
    EXPECT_EQ(t.Tree->PositionCache().back().AbsoluteTop, 68000ull * 65535ull);
    PDataNode last = t.Tree->GetLastVisible();

    t.Key(VK_END);
    EXPECT_EQ(t.Tree->FocusedNode(), last);
    EXPECT_EQ(t.Tree->OffsetY(), t.Lowest());
    EXPECT_EQ(t.Tree->GetDisplayRect(last, NoColumn, false).bottom, t.Tree->ClientHeight());
    EXPECT_EQ(t.At(t.Tree->ClientHeight() - 1), last);
    EXPECT_EQ(t.Tree->GetNodeAt(0, t.Tree->ClientHeight() - 1), last);
    EXPECT_EQ(t.At(t.Tree->ClientHeight() + 1), nullptr) << "nothing below the last row";
    EXPECT_EQ(t.Tree->BottomNode(), last);
    // The thumb sits at the bottom of a bar whose range fits an int.
    SCROLLINFO bar = t.Bar();
    EXPECT_GT(bar.nMax, 0);
    EXPECT_EQ(bar.nPos, bar.nMax - int(bar.nPage) + 1);

    t.Key(VK_HOME);
    EXPECT_EQ(t.Tree->OffsetY(), 0);
    EXPECT_EQ(t.At(0), t.Tree->GetFirst());
    EXPECT_EQ(t.Bar().nPos, 0);

    EXPECT_TRUE(t.Tree->ScrollIntoView(last, false));
    EXPECT_EQ(t.Tree->OffsetY(), t.Lowest());
    // A row in the middle, 2.6 billion pixels down, centred: coming from below, its top goes to the centre.
    PDataNode middle = t.Row(40000);
    EXPECT_EQ(t.Tree->GetNodeTop(middle), 40000 * TTallTree::RowHeight);
    EXPECT_TRUE(t.Tree->ScrollIntoView(middle, true));
    EXPECT_EQ(t.Tree->GetDisplayRect(middle, NoColumn, false).top, t.Tree->ClientHeight() / 2);
    EXPECT_EQ(t.At(t.Tree->ClientHeight() / 2), middle);
    EXPECT_EQ(t.At(t.Tree->ClientHeight() / 2 - 1), t.Tree->GetPreviousVisible(middle));
    t.Tree->SetTopNode(middle);
    EXPECT_EQ(t.Tree->OffsetY(), -40000 * TTallTree::RowHeight);
    EXPECT_EQ(t.Tree->TopNode(), middle);
}

TEST(TallTree, ThumbAndPageStepsMoveThroughTheWholeTree)
{
    TTallTree t;
    PDataNode last = t.Tree->GetLastVisible();
    // A thumb dragged to the end: the bar's last position stands for the last page exactly.
    SCROLLINFO bar = t.Bar();
    SCROLLINFO pos{sizeof(pos), SIF_POS};
    pos.nPos = bar.nMax - int(bar.nPage) + 1;
    SetScrollInfo(t.Tree->Handle(), SB_VERT, &pos, FALSE);
    t.Send(WM_VSCROLL, SB_THUMBTRACK);
    EXPECT_EQ(t.Tree->OffsetY(), t.Lowest());
    t.Send(WM_VSCROLL, SB_ENDSCROLL);
    EXPECT_EQ(t.Tree->OffsetY(), t.Lowest()) << "the bar's coarser unit does not move the view";
    EXPECT_EQ(t.At(t.Tree->ClientHeight() - 1), last);
    // Half way down the bar is half way down the tree.
    pos.nPos = bar.nMax / 2;
    SetScrollInfo(t.Tree->Handle(), SB_VERT, &pos, FALSE);
    t.Send(WM_VSCROLL, SB_THUMBPOSITION);
    t.Send(WM_VSCROLL, SB_ENDSCROLL);
    PDataNode top = t.At(0);
    ASSERT_NE(top, nullptr);
    EXPECT_NEAR(double(top->Index), TTallTree::Rows / 2.0, 2.0);

    // Page steps of the bar move by the client height; SB_BOTTOM reaches the last page.
    t.Tree->SetOffsetY(-3000000000LL);
    t.Send(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(t.Tree->OffsetY(), -3000000000LL - t.Tree->ClientHeight());
    t.Send(WM_VSCROLL, SB_PAGEUP);
    EXPECT_EQ(t.Tree->OffsetY(), -3000000000LL);
    t.Send(WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(t.Tree->OffsetY(), t.Lowest());

    // Page Down and Page Up move the focus a row at a time here (each row is taller than the window) and
    // keep it in view.
    PDataNode deep = t.Row(50000);
    t.Tree->SetFocusedNode(deep);
    t.Key(VK_NEXT);
    EXPECT_EQ(t.Tree->FocusedNode(), t.Tree->GetNextVisible(deep));
    EXPECT_EQ(t.At(t.Tree->ClientHeight() - 1), t.Tree->FocusedNode());
    t.Key(VK_PRIOR);
    t.Key(VK_PRIOR);
    EXPECT_EQ(t.Tree->FocusedNode(), t.Tree->GetPreviousVisible(deep));
    EXPECT_EQ(t.At(0), t.Tree->FocusedNode());
}

TEST(TallTree, TheLastRowsArePaintedAndTakenByTheRubberBand)
{
    TTallTree t;
    t.Key(VK_END);
    std::vector<PDataNode> painted;
    t.Tree->OnBeforeItemPaint = [&](TBaseDataTree*, TCanvas*, PDataNode Node, TRect, bool&) {
        painted.push_back(Node);
    };
    TBitmap bitmap(t.Tree->ClientWidth(), t.Tree->ClientHeight(), pf32bit);
    t.Send(WM_PRINTCLIENT, WPARAM(bitmap.Canvas()->Handle()), PRF_CLIENT);
    EXPECT_EQ(painted, (std::vector<PDataNode>{t.Tree->GetLastVisible()}));

    // A band drawn over the last two rows, far beyond what an int counts from the top.
    t.Tree->TreeOptions().SetSelectionOptions(toMultiSelect | toSimpleDrawSelection);
    t.Tree->SetOffsetY(100 - (TTallTree::Rows - 1) * TTallTree::RowHeight);
    PDataNode upper = t.At(0), lower = t.At(t.Tree->ClientHeight() - 1);
    ASSERT_NE(upper, lower);
    HWND w = t.Tree->Handle();
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 5));
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(80, t.Tree->ClientHeight() - 5));
    SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(80, t.Tree->ClientHeight() - 5));
    EXPECT_EQ(t.Tree->SelectedCount(), 2u);
    EXPECT_TRUE(t.Tree->GetNodeSelected(upper));
    EXPECT_TRUE(t.Tree->GetNodeSelected(lower));
}

TEST(Scrolling, ScrollIntoViewExpandsParentsAndCentresWhenAsked)
{
    TListTree t(50);
    PDataNode parent = t.Row(30);
    PDataNode child = t.Tree->AddChild(parent);
    EXPECT_FALSE(t.Tree->GetNodeExpanded(parent));
    EXPECT_TRUE(t.Tree->ScrollIntoView(child, false));
    EXPECT_TRUE(t.Tree->GetNodeExpanded(parent));
    TRect r = t.Tree->GetDisplayRect(child, NoColumn, false);
    EXPECT_EQ(r.bottom, t.Tree->ClientHeight());
    // Centring also moves a node that is already in view.
    PDataNode visible = t.Row(29);
    EXPECT_TRUE(t.Tree->ScrollIntoView(visible, true));
    r = t.Tree->GetDisplayRect(visible, NoColumn, false);
    EXPECT_EQ(r.top, t.Tree->ClientHeight() / 2 - 18);
    EXPECT_FALSE(t.Tree->ScrollIntoView(t.Tree->RootNode(), false));
}

TEST(HitTesting, PointsOutsideTheRowsAndAroundTheButtonAreClassified)
{
    TListTree t(3);
    t.Tree->TreeOptions().SetPaintOptions(t.Tree->TreeOptions().PaintOptions() | toShowButtons | toShowRoot);
    PDataNode r0 = t.Row(0);
    t.Tree->AddChild(r0);
    int indent = int(t.Tree->Indent()), margin = t.Tree->Margin();
    struct {
        int X, Y;
        THitPositions Expected;
        bool Node;
    } cases[] = {
        {-1, 5, HP(hiToLeft), false},
        {-1, -1, HP(hiToLeft, hiAbove), false},
        {5, 3 * 18 + 2, HP(hiNowhere), false},                                    // below the last row
        {indent - 2, 5, HP(hiOnItem, hiOnItemButton, hiOnItemButtonExact), true}, // the button
        {1, 5, HP(hiOnItem, hiOnItemButton), true},                               // the last indentation step
        {1, 18 + 5, HP(hiOnItem, hiOnItemIndent), true}, // a leaf has no button there
        {indent + margin + 10, 5, HP(hiOnItem, hiOnItemLabel), true},
        {indent + margin + 45, 5, HP(hiOnItem, hiOnItemRight), true},
    };
    for (auto& c : cases) {
        THitInfo hit;
        t.Tree->GetHitTestInfoAt(c.X, c.Y, true, hit);
        EXPECT_EQ(hit.HitPositions, c.Expected) << c.X << "," << c.Y;
        EXPECT_EQ(hit.HitNode != nullptr, c.Node) << c.X << "," << c.Y;
        EXPECT_EQ(hit.HitColumn, NoColumn);
    }
}

TEST(HitTesting, ColumnsScrollButFixedColumnsStay)
{
    TListTree t(3, 200);
    TDataTreeColumns& columns = t.Tree->Header().Columns();
    for (int i = 0; i < 3; ++i)
        columns.Add()->SetWidth(100);
    columns[0].SetOptions(columns[0].Options() | coFixed);
    t.Tree->UpdateScrollBars(true);
    t.Tree->SetOffsetX(-50);
    EXPECT_EQ(t.Tree->EffectiveOffsetX(), 50);
    THitInfo hit;
    t.Tree->GetHitTestInfoAt(60, 5, true, hit);
    EXPECT_EQ(hit.HitColumn, 0) << "a fixed column is not shifted";
    t.Tree->GetHitTestInfoAt(120, 5, true, hit);
    EXPECT_EQ(hit.HitColumn, 1) << "120 + 50 lies in the second column";
    t.Tree->SetOffsetX(0);
    columns[2].SetOptions(columns[2].Options() & ~coVisible);
    // Right of the last visible column the row is still hit, but no column.
    columns[1].SetWidth(20);
    t.Tree->GetHitTestInfoAt(150, 5, true, hit);
    EXPECT_EQ(hit.HitColumn, InvalidColumn);
    EXPECT_EQ(hit.HitPositions, HP(hiNowhere));
    EXPECT_EQ(hit.HitNode, t.Row(0));
}

TEST(HitTesting, EmptyTreeAndZeroHeightRowsAnswerNoNode)
{
    TListTree t(0);
    THitInfo hit;
    t.Tree->GetHitTestInfoAt(10, 10, true, hit);
    EXPECT_EQ(hit.HitNode, nullptr);
    EXPECT_EQ(hit.HitPositions, HP(hiNowhere));
    t.Tree->SetRootNodeCount(2);
    t.Tree->SetNodeHeight(t.Row(0), 0);
    t.Tree->GetHitTestInfoAt(10, 0, true, hit);
    EXPECT_EQ(hit.HitNode, t.Row(1));
    t.Tree->GetHitTestInfoAt(10, 18, true, hit);
    EXPECT_EQ(hit.HitNode, nullptr);
}

// Columns without width: points over them and scrolling to them neither divide by zero nor find a column
// the point is not in; an empty tree scrolls nowhere.
TEST(HitTesting, ZeroWidthColumnsAndAnEmptyTreeAreHandledCalmly)
{
    TListTree t(3);
    TDataTreeColumns& columns = t.Tree->Header().Columns();
    for (int i = 0; i < 3; ++i) {
        TDataTreeColumn* c = columns.Add();
        c->SetMinWidth(0);
        c->SetWidth(i == 1 ? 100 : 0);
    }
    THitInfo hit;
    t.Tree->GetHitTestInfoAt(0, 5, true, hit);
    EXPECT_EQ(hit.HitNode, t.Row(0));
    EXPECT_EQ(hit.HitColumn, 1);
    t.Tree->GetHitTestInfoAt(150, 5, true, hit);
    EXPECT_EQ(hit.HitNode, t.Row(0));
    EXPECT_EQ(hit.HitColumn, InvalidColumn) << "right of the last column";
    EXPECT_EQ(hit.HitPositions, HP(hiNowhere));
    EXPECT_TRUE(t.Tree->ScrollIntoView(TColumnIndex(2), true));
    EXPECT_EQ(t.Tree->OffsetX(), 0);
    t.Tree->Clear();
    for (WORD code : {SB_LINEDOWN, SB_PAGEDOWN, SB_BOTTOM, SB_THUMBTRACK})
        t.Send(WM_VSCROLL, code);
    EXPECT_EQ(t.Tree->OffsetY(), 0);
    t.Tree->GetHitTestInfoAt(10, 10, true, hit);
    EXPECT_EQ(hit.HitNode, nullptr);
}

// Rows measured while the tree is not painting: the handler is handed a canvas with the tree's font (it
// used to get nil from hit tests, display rectangles and the position cache).
TEST(HitTesting, RowsMeasuredOutsidePaintingGetACanvasWithTheTreesFont)
{
    TListTree t(0);
    t.Tree->TreeOptions().SetMiscOptions(t.Tree->TreeOptions().MiscOptions() | toVariableNodeHeight);
    int calls = 0, nilCanvases = 0;
    t.Tree->OnMeasureItem = [&](TBaseDataTree*, TCanvas* Canvas, PDataNode, int& Height) {
        ++calls;
        if (!Canvas) {
            ++nilCanvases;
            return;
        }
        Height = Canvas->TextHeight(L"Wg") * 2;
    };
    t.Tree->SetRootNodeCount(3);
    int expected = 0;
    {
        TBitmap probe(1, 1, pf32bit);
        probe.Canvas()->Font()->Assign(t.Tree->Font());
        expected = probe.Canvas()->TextHeight(L"Wg") * 2;
    }
    THitInfo hit;
    t.Tree->GetHitTestInfoAt(10, expected + 1, true, hit);
    EXPECT_EQ(hit.HitNode, t.Row(1));
    EXPECT_EQ(t.Tree->GetDisplayRect(t.Row(2), NoColumn, false).top, expected * 2);
    EXPECT_GE(calls, 3);
    EXPECT_EQ(nilCanvases, 0);
}

TEST(Selection, SingleSelectionReplacesAndMultiSelectionMerges)
{
    TListTree t(10);
    t.Tree->SetNodeSelected(t.Row(2), true);
    t.Tree->SetNodeSelected(t.Row(5), true);
    EXPECT_EQ(t.Tree->SelectedCount(), 1u);
    EXPECT_TRUE(t.Tree->GetNodeSelected(t.Row(5)));
    EXPECT_FALSE(t.Tree->GetNodeSelected(t.Row(2)));

    // Other selection rules start from an empty selection.
    t.Tree->TreeOptions().SetSelectionOptions(toMultiSelect);
    EXPECT_EQ(t.Tree->SelectedCount(), 0u);
    t.Tree->SetNodeSelected(t.Row(5), true);
    int changes = 0;
    t.Tree->OnChange = [&](TBaseDataTree*, PDataNode) { ++changes; };
    t.Tree->SetNodeSelected(t.Row(5), true);
    EXPECT_EQ(changes, 0) << "selecting a selected node reports nothing";
    t.Tree->SelectAll(false);
    EXPECT_EQ(t.Tree->SelectedCount(), 10u);
    t.Tree->SetNodeSelected(t.Row(3), false);
    t.Tree->InvertSelection(false);
    EXPECT_EQ(t.Tree->GetSortedSelection(false), std::vector<PDataNode>{t.Row(3)});
    t.Tree->ClearSelection();
    EXPECT_EQ(t.Tree->SelectedCount(), 0u);
    EXPECT_EQ(t.Tree->GetFirstSelected(), nullptr);
}

TEST(Selection, RangesFromTheAnchorAndResolvedSortedSelection)
{
    TListTree t(10);
    t.Tree->TreeOptions().SetSelectionOptions(toMultiSelect);
    PDataNode child = t.Tree->AddChild(t.Row(4));
    t.Tree->SetNodeExpanded(t.Row(4), true);
    t.Tree->SetNodeSelected(t.Row(2), true);
    EXPECT_EQ(t.Tree->RangeAnchor(), t.Row(2));
    // Row(5) is the child now; ranges walk the shown rows in order.
    t.Tree->SelectRange(t.Tree->RangeAnchor(), t.Row(6), false);
    EXPECT_EQ(t.Tree->SelectedCount(), 5u);
    EXPECT_TRUE(t.Tree->GetNodeSelected(child));
    EXPECT_EQ(t.Tree->GetSortedSelection(true).size(), 4u) << "the child goes with its selected parent";
    // Toggling down and back up leaves the anchor selected.
    t.Tree->ClearSelection();
    t.Tree->SetNodeSelected(t.Row(2), true);
    t.Tree->ToggleRange(t.Row(2), t.Row(4));
    t.Tree->ToggleRange(t.Row(4), t.Row(2));
    EXPECT_TRUE(t.Tree->GetNodeSelected(t.Row(2)));
    // With the level constraint the first node fixes the level.
    t.Tree->ClearSelection();
    t.Tree->TreeOptions().SetSelectionOptions(toMultiSelect | toLevelSelectConstraint);
    t.Tree->SetNodeSelected(t.Row(3), true);
    t.Tree->SelectRange(t.Row(3), t.Row(6), true);
    EXPECT_FALSE(t.Tree->GetNodeSelected(child));
    EXPECT_EQ(t.Tree->SelectedCount(), 3u);
}

TEST(Selection, DeletingSelectedNodesInsideAnUpdateKeepsTheArraySorted)
{
    TListTree t(20);
    t.Tree->TreeOptions().SetSelectionOptions(toMultiSelect);
    t.Tree->SelectAll(false);
    t.Tree->BeginUpdate();
    for (int i = 0; i < 10; ++i)
        t.Tree->DeleteNode(t.Row(uint32_t(i)));
    t.Tree->EndUpdate();
    EXPECT_EQ(t.Tree->SelectedCount(), 10u);
    EXPECT_EQ(t.Tree->GetSortedSelection(false).size(), 10u);
    t.Tree->InvertSelection(false);
    EXPECT_EQ(t.Tree->SelectedCount(), 0u);
}

TEST(Focus, RootClearsTheFocusAndColumnsThatMayNotTakeItAreRefused)
{
    TListTree t(5);
    TDataTreeColumns& columns = t.Tree->Header().Columns();
    columns.Add()->SetWidth(100);
    columns.Add()->SetWidth(100);
    columns[1].SetOptions(columns[1].Options() & ~coAllowFocus);
    std::vector<PDataNode> changed;
    t.Tree->OnFocusChanged = [&](TBaseDataTree*, PDataNode N, TColumnIndex) { changed.push_back(N); };
    t.Tree->SetFocusedNode(t.Row(3));
    EXPECT_EQ(t.Tree->FocusedNode(), t.Row(3));
    EXPECT_EQ(t.Tree->FocusedColumn(), 0) << "a focused node gets the main column";
    t.Tree->SetFocusedColumn(1);
    EXPECT_EQ(t.Tree->FocusedColumn(), 0);
    t.Tree->OnFocusChanging = [](TBaseDataTree*, PDataNode, PDataNode, TColumnIndex, TColumnIndex, bool& A) {
        A = true;
    };
    t.Tree->SetFocusedColumn(1);
    EXPECT_EQ(t.Tree->FocusedColumn(), 1) << "the handler may allow it";
    t.Tree->SetFocusedNode(t.Tree->RootNode());
    EXPECT_EQ(t.Tree->FocusedNode(), nullptr);
    EXPECT_EQ(changed.front(), t.Row(3));
}

// New selection rules take effect at once: switching multi-selection or a level constraint empties the
// selection, losing extended focus returns the focus to the main column, and the full-repaint option
// makes the window anew (its class styles depend on it).
TEST(Selection, NewOptionsResetWhatTheyNoLongerAllow)
{
    TListTree t(5);
    t.Tree->TreeOptions().SetSelectionOptions(toMultiSelect | toExtendedFocus);
    t.Tree->SetNodeSelected(t.Row(1), true);
    t.Tree->SetNodeSelected(t.Row(2), true);
    t.Tree->TreeOptions().SetSelectionOptions(toMultiSelect | toExtendedFocus | toLevelSelectConstraint);
    EXPECT_EQ(t.Tree->SelectedCount(), 0u);
    t.Tree->SetNodeSelected(t.Row(1), true);
    t.Tree->TreeOptions().SetSelectionOptions(toExtendedFocus | toLevelSelectConstraint);
    EXPECT_EQ(t.Tree->SelectedCount(), 0u);

    TDataTreeColumns& columns = t.Tree->Header().Columns();
    columns.Add()->SetWidth(100);
    columns.Add()->SetWidth(100);
    t.Tree->SetFocusedNode(t.Row(0));
    t.Tree->SetFocusedColumn(1);
    ASSERT_EQ(t.Tree->FocusedColumn(), 1);
    t.Tree->TreeOptions().SetSelectionOptions(toLevelSelectConstraint);
    EXPECT_EQ(t.Tree->FocusedColumn(), 0);

    HWND before = t.Tree->Handle();
    t.Tree->TreeOptions().SetMiscOptions(t.Tree->TreeOptions().MiscOptions() ^ toFullRepaintOnResize);
    EXPECT_TRUE(t.Tree->HandleAllocated());
    EXPECT_NE(t.Tree->Handle(), before);
    EXPECT_EQ(t.Tree->RootNodeCount(), 5u);
}

// A row's place as the tree reports it, against the rows counted one by one from the top, in random trees
// large enough for the position cache: hidden and collapsed nodes, rows of several heights, wide levels
// and deep paths, in both orders.
TEST(Scrolling, NodeTopsAgreeWithTheRowsAboveThemInRandomCachedTrees)
{
    for (bool above : {false, true}) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            TListTree t(0);
            TBaseDataTree& tree = *t.Tree;
            if (above)
                tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | toChildrenAbove);
            std::srand(seed);
            std::vector<PDataNode> nodes;
            tree.BeginUpdate();
            // A chain, then a wide level, then random branches: deep paths and long sibling runs both.
            PDataNode chain = nullptr;
            for (int i = 0; i < 3000; ++i)
                nodes.push_back(chain = tree.AddChild(chain));
            for (int i = 0; i < 4000; ++i)
                nodes.push_back(tree.AddChild(nodes[1500]));
            for (int i = 0; i < 4000; ++i)
                nodes.push_back(tree.AddChild(nodes[size_t(std::rand()) % nodes.size()]));
            // The chain stays whole but for its last levels; the rest loses a node in forty.
            for (size_t i = 0; i < nodes.size(); ++i) {
                tree.SetNodeHeight(nodes[i], unsigned(10 + std::rand() % 20));
                if (i >= 2990 && std::rand() % 40 == 0)
                    tree.SetNodeVisible(nodes[i], false);
            }
            tree.SetNodeVisible(nodes[2995], false);
            tree.EndUpdate();
            tree.FullExpand();
            for (int i = 0; i < 30; ++i)
                tree.SetNodeExpanded(nodes[3000 + size_t(std::rand()) % (nodes.size() - 3000)], false);
            tree.WaitForCacheValidation();
            ASSERT_TRUE(tree.HasState(tsUseCache));
            std::vector<std::pair<PDataNode, int64_t>> rows;
            int64_t top = 0;
            for (PDataNode n = tree.GetFirstVisible(nullptr, true); n; n = tree.GetNextVisible(n, true)) {
                rows.emplace_back(n, top);
                top += n->NodeHeight;
            }
            ASSERT_GT(rows.size(), 2 * CacheSpacing);
            ASSERT_EQ(rows.size(), tree.VisibleCount());
            size_t back = rows.size();
            for (PDataNode n = rows.back().first; n; n = tree.GetPreviousVisible(n, true))
                ASSERT_EQ(n, rows[--back].first) << "backwards, row " << back;
            EXPECT_EQ(back, 0u);
            for (size_t i = 0; i < rows.size(); i += 1 + size_t(std::rand()) % 7)
                ASSERT_EQ(tree.GetNodeTop(rows[i].first), rows[i].second)
                    << "row " << i << " seed " << seed << (above ? " children above" : "");
        }
    }
}

// Right after an update the position cache is being rebuilt: a row's place is then summed along its path
// (deep paths) or taken from a cache built at once (long sibling runs). Either must agree with the rows
// counted one by one from the top.
TEST(Scrolling, NodeTopsRightAfterAnUpdateAgreeWithTheRowsAboveThem)
{
    for (int wide : {300, 3000}) {
        TListTree t(0);
        TBaseDataTree& tree = *t.Tree;
        std::srand(5);
        std::vector<PDataNode> nodes;
        tree.BeginUpdate();
        PDataNode chain = nullptr;
        for (int i = 0; i < 1000; ++i)
            nodes.push_back(chain = tree.AddChild(chain));
        for (int i = 0; i < wide; ++i)
            nodes.push_back(tree.AddChild(nodes[500]));
        for (PDataNode n : nodes)
            tree.SetNodeHeight(n, unsigned(10 + std::rand() % 20));
        tree.FullExpand();
        tree.EndUpdate();
        std::vector<std::pair<PDataNode, int64_t>> asked;
        for (PDataNode n = tree.GetFirstVisible(nullptr, true); n; n = tree.GetNextVisible(n, true))
            if (std::rand() % 5 == 0)
                asked.emplace_back(n, tree.GetNodeTop(n));
        int64_t top = 0;
        size_t next = 0;
        for (PDataNode n = tree.GetFirstVisible(nullptr, true); n && next < asked.size();
             n = tree.GetNextVisible(n, true)) {
            if (asked[next].first == n)
                EXPECT_EQ(asked[next++].second, top) << wide << " siblings, row at " << top;
            top += n->NodeHeight;
        }
        EXPECT_EQ(next, asked.size());
        if (wide > int(CacheSpacing))
            EXPECT_TRUE(tree.HasState(tsUseCache)) << "the cache a long sibling run needs was built";
    }
}

// Rows that measure themselves get their height when first asked for it, in whatever order the tree or the
// application reaches them: while the position cache is built, while rows are walked to a top, while
// painting. A row's top must always be the sum of the measured rows shown above it.
TEST(Scrolling, MeasuredRowTopsAgreeWithTheRowsAboveThemWhateverOrderTheyAreMeasuredIn)
{
    // Orders 0-2: in order, backwards, at random; order 3: in order, and each child measured makes its parent
    // a pixel taller (a row already passed by whoever is measuring).
    for (int order = 0; order < 4; ++order) {
        TListTree t(0);
        TBaseDataTree& tree = *t.Tree;
        tree.TreeOptions().SetMiscOptions(tree.TreeOptions().MiscOptions() | toVariableNodeHeight);
        std::mt19937 rng(unsigned(11 + order));
        std::unordered_map<PDataNode, int> heights;
        auto truth = [&](PDataNode N) { return heights.try_emplace(N, 12 + int(rng() % 30)).first->second; };
        tree.OnMeasureItem = [&](TBaseDataTree*, TCanvas*, PDataNode N, int& Height) {
            Height = truth(N);
            if (PDataNode parent = N->Parent; parent != tree.RootNode() && order == 3)
                tree.SetNodeHeight(parent, unsigned(heights[parent] = truth(parent) + 1));
        };
        std::vector<PDataNode> nodes;
        tree.BeginUpdate();
        for (int i = 0; i < 2600; ++i) {
            PDataNode top = tree.AddChild(nullptr);
            nodes.push_back(top);
            if (i % 40 == 7)
                for (int k = 0; k < 4; ++k)
                    nodes.push_back(tree.AddChild(top));
        }
        tree.FullExpand();
        tree.EndUpdate();
        auto check = [&](const char* When) {
            std::vector<PDataNode> shown;
            for (PDataNode n = tree.GetFirstVisibleNoInit(nullptr, true); n;
                 n = tree.GetNextVisibleNoInit(n, true))
                shown.push_back(n);
            std::vector<size_t> asked(shown.size());
            for (size_t i = 0; i < asked.size(); ++i)
                asked[i] = i;
            if (order == 1)
                std::reverse(asked.begin(), asked.end());
            else if (order == 2)
                std::shuffle(asked.begin(), asked.end(), rng);
            asked.resize(asked.size() / 9);
            std::vector<std::pair<size_t, int64_t>> tops;
            for (size_t i : asked)
                tops.emplace_back(i, tree.GetNodeTop(shown[i]));
            std::vector<int64_t> expected(shown.size() + 1, 0);
            for (size_t i = 0; i < shown.size(); ++i)
                expected[i + 1] = expected[i] + truth(shown[i]);
            for (auto [i, top] : tops)
                ASSERT_EQ(top, expected[i]) << When << ", order " << order << ", row " << i;
            for (size_t i = 0; i < shown.size(); i += 97)
                ASSERT_EQ(tree.GetNodeTop(shown[i]), expected[i])
                    << When << " asked again, order " << order << ", row " << i;
        };
        check("right after the update");
        tree.SetOffsetY(-40000);
        UpdateWindow(tree.Handle());
        check("after scrolling");
        tree.BeginUpdate();
        for (int i = 0; i < 200; ++i)
            tree.SetNodeExpanded(nodes[size_t(rng() % nodes.size())], false);
        for (int i = 0; i < 200; ++i)
            tree.AddChild(nodes[size_t(rng() % nodes.size())]);
        tree.FullExpand();
        tree.EndUpdate();
        check("after a second update");
    }
}

// A height set while the worker is still summing the cache stops that build: the cache taken into use
// afterwards must place the rows below with the new height.
TEST(PositionCache, HeightSetWhileTheWorkerBuildsIsInTheCacheTakenIntoUse)
{
    constexpr size_t Rows = 200000; // long enough a build that the change lands inside it
    TListTree t{uint32_t(Rows)};
    TBaseDataTree& tree = *t.Tree;
    std::vector<PDataNode> rows;
    for (PDataNode n = tree.GetFirst(); n; n = tree.GetNextSibling(n))
        rows.push_back(n);
    for (int round = 0; round < 8; ++round) {
        tree.BeginUpdate();
        tree.SetNodeHeight(rows.back(), unsigned(18 + round));
        tree.EndUpdate();
        // The worker tells the window when it starts; from then on it may have passed the row changed. On a
        // loaded machine its start and end may come in one go: the row is then changed after the build,
        // which the cache must follow as well.
        auto told = [&] { return tree.HasState(tsValidating) || tree.HasState(tsUseCache); };
        for (int poll = 0; poll < 5000 && !told(); ++poll) {
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
            if (!told())
                Sleep(1);
        }
        tree.SetNodeHeight(rows[size_t(round)], unsigned(20 + round));
        tree.WaitForCacheValidation();
        int64_t top = 0;
        for (size_t i = 0; i + 1 < Rows; ++i)
            top += rows[i]->NodeHeight;
        ASSERT_EQ(tree.GetNodeTop(rows.back()), top) << "round " << round;
        int64_t hitTop = -1;
        ASSERT_EQ(tree.GetNodeAt(0, top + 1, false, hitTop), rows.back()) << "round " << round;
        EXPECT_EQ(hitTop, top);
    }
}

// A row's rectangle is worked out from the row asked about before it when that row is an ancestor: every
// change to the tree in between must be seen. Rows are counted one by one from the top for the expected
// place, and levels climbed for the expected indent.
TEST(Scrolling, DisplayRectsFollowEveryChangeMadeBetweenTwoRowsAsked)
{
    TListTree t(2500);
    TBaseDataTree& tree = *t.Tree;
    PDataNode k1 = tree.AddChild(t.Row(5));
    tree.AddChild(k1);
    PDataNode c1 = tree.AddChild(t.Row(10)), c2 = tree.AddChild(c1), c3 = tree.AddChild(c2),
              c4 = tree.AddChild(c3);
    tree.FullExpand();
    auto expectedTop = [&](PDataNode Node) {
        int64_t top = 0;
        for (PDataNode n = tree.GetFirstVisible(nullptr, true); n && n != Node;
             n = tree.GetNextVisible(n, true))
            top += n->NodeHeight;
        return top;
    };
    const int left0 = tree.GetDisplayRect(tree.GetFirst(), NoColumn, true).left;
    struct TChange {
        const char* Name;
        std::function<void()> Act;
    } changes[] = {
        {"a taller row above", [&] { tree.SetNodeHeight(t.Row(3), 40); }},
        {"a collapse above", [&] { tree.SetNodeExpanded(t.Row(5), false); }},
        {"a row above hidden", [&] { tree.SetNodeVisible(t.Row(7), false); }},
        {"a row above deleted", [&] { tree.DeleteNode(t.Row(8)); }},
        {"a row inserted above", [&] { tree.InsertNode(t.Row(9), amInsertBefore); }},
        {"an expand above", [&] { tree.SetNodeExpanded(k1->Parent, true); }},
        {"the rows moved a level down", [&] { tree.MoveTo(c2, k1, amAddChildLast, false); }},
        {"the rows moved up the list", [&] { tree.MoveTo(k1, t.Row(1), amInsertBefore, false); }},
        {"the rows moved back to the top level", [&] { tree.MoveTo(c2, t.Row(0), amInsertBefore, false); }},
        {"the parent's own height", [&] { tree.SetNodeHeight(c2, 30); }},
        {"children drawn above their parents",
         [&] { tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | toChildrenAbove); }},
        {"children drawn below again",
         [&] { tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() & ~toChildrenAbove); }},
    };
    for (const TChange& change : changes) {
        SCOPED_TRACE(change.Name);
        tree.WaitForCacheValidation();
        ASSERT_TRUE(tree.HasState(tsUseCache));
        tree.GetDisplayRect(c2, NoColumn, true);
        change.Act();
        tree.WaitForCacheValidation();
        for (PDataNode n : {c3, c4}) {
            ASSERT_TRUE(tree.GetNodeFullyVisible(n));
            TRect r = tree.GetDisplayRect(n, NoColumn, true);
            EXPECT_EQ(r.top, expectedTop(n));
            EXPECT_EQ(r.left, left0 + int(tree.GetNodeLevel(n) * tree.Indent()));
        }
    }
}

// Unselecting outside an update marks the entry and compacts later: the count, the order callers walk and
// selecting again must not show it.
TEST(Selection, UnselectingOutsideAnUpdateKeepsCountOrderAndReselection)
{
    TListTree t(8);
    TBaseDataTree& tree = *t.Tree;
    tree.TreeOptions().SetSelectionOptions(toMultiSelect);
    std::vector<PDataNode> rows;
    for (uint32_t i = 0; i < 8; ++i)
        rows.push_back(t.Row(i));
    auto selected = [&] {
        std::vector<PDataNode> walked;
        for (PDataNode n = tree.GetFirstSelected(); n; n = tree.GetNextSelected(n))
            walked.push_back(n);
        EXPECT_EQ(walked.size(), tree.SelectedCount());
        EXPECT_EQ(walked, tree.GetSortedSelection(false));
        return walked;
    };
    for (PDataNode n : rows)
        tree.SetNodeSelected(n, true);
    for (int i : {1, 3, 5})
        tree.SetNodeSelected(rows[size_t(i)], false);
    EXPECT_EQ(selected(), (std::vector<PDataNode>{rows[0], rows[2], rows[4], rows[6], rows[7]}));
    tree.SetNodeSelected(rows[3], true);
    EXPECT_EQ(selected(), (std::vector<PDataNode>{rows[0], rows[2], rows[3], rows[4], rows[6], rows[7]}));
    // A node unselected and then freed leaves no entry a new node could be taken for.
    tree.SetNodeSelected(rows[2], false);
    tree.DeleteNode(rows[2]);
    PDataNode added = tree.AddChild(nullptr);
    tree.SetNodeSelected(added, true);
    tree.SetNodeSelected(added, false);
    tree.SetNodeSelected(added, true);
    EXPECT_EQ(selected(), (std::vector<PDataNode>{rows[0], rows[3], rows[4], rows[6], rows[7], added}));
    for (PDataNode n : {rows[0], rows[3], rows[4], added})
        tree.SetNodeSelected(n, false);
    EXPECT_EQ(selected(), (std::vector<PDataNode>{rows[6], rows[7]}));
    tree.SetNodeSelected(rows[6], false);
    tree.SetNodeSelected(rows[7], false);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(tree.GetFirstSelected(), nullptr);
    tree.SetNodeSelected(rows[1], true);
    EXPECT_EQ(selected(), std::vector<PDataNode>{rows[1]});
}

// Nodes selected one by one join the selection unsorted and are sorted in when a lookup needs the order: a
// long random run of selecting, unselecting, reselecting, deleting (the block may go to the next node added),
// ranges and inversions, inside and outside updates, must keep the count and the walk to what was done.
TEST(Selection, RandomChangesKeepCountAndWalkedOrder)
{
    TListTree t(0);
    TPaintProbeTree& tree = *t.Tree;
    tree.TreeOptions().SetSelectionOptions(toMultiSelect);
    std::vector<PDataNode> nodes;
    for (int i = 0; i < 300; ++i)
        nodes.push_back(tree.AddChild(nullptr));
    std::set<PDataNode> model;
    // A long unsorted run to begin with, whose first lookup sorts it in.
    for (size_t i = nodes.size(); i-- > 0;)
        if (i % 3 == 0) {
            tree.SetNodeSelected(nodes[i], true);
            model.insert(nodes[i]);
        }
    std::mt19937 random(17);
    auto inTreeOrder = [&](auto Keep) {
        std::vector<PDataNode> result;
        for (PDataNode n = tree.GetFirst(); n; n = tree.GetNext(n))
            if (Keep(n))
                result.push_back(n);
        return result;
    };
    for (int step = 0; step < 1500; ++step) {
        PDataNode n = nodes[random() % nodes.size()];
        // Long runs of selections, where the unsorted entries pile up, alternate with mixed runs.
        unsigned selectShare = (step / 150) % 2 ? 45 : 92, r = random() % 100;
        const char* act;
        if (r < selectShare) {
            act = "select";
            tree.SetNodeSelected(n, true);
            model.insert(n);
        } else if (r < selectShare + (100 - selectShare) / 2) {
            act = "unselect";
            tree.SetNodeSelected(n, false);
            model.erase(n);
        } else if (r % 5 == 0) {
            act = "delete";
            model.erase(n);
            tree.DeleteNode(n);
            nodes.erase(std::find(nodes.begin(), nodes.end(), n));
            nodes.push_back(tree.InsertNode(nodes[random() % nodes.size()], amInsertBefore));
        } else if (r % 5 == 1) {
            act = "range";
            PDataNode to = nodes[random() % nodes.size()];
            bool inside = false;
            for (PDataNode m : inTreeOrder([&](PDataNode m) {
                     bool edge = m == n || m == to, keep = inside || edge;
                     inside = edge ? !inside && n != to : inside;
                     return keep;
                 }))
                model.insert(m);
            tree.SelectRange(n, to, true);
        } else if (r % 5 == 2 && step % 7 == 0) {
            act = "invert";
            tree.InvertSelection(false);
            std::set<PDataNode> inverted;
            for (PDataNode m : nodes)
                if (!model.count(m))
                    inverted.insert(m);
            model.swap(inverted);
        } else {
            act = "update";
            if (tree.UpdateCount())
                tree.EndUpdate();
            else
                tree.BeginUpdate();
        }
        std::vector<PDataNode> walked;
        for (PDataNode m = tree.GetFirstSelected(); m; m = tree.GetNextSelected(m))
            walked.push_back(m);
        ASSERT_EQ(walked, inTreeOrder([&](PDataNode m) { return model.count(m) != 0; }))
            << "step " << step << " after " << act;
        ASSERT_EQ(tree.SelectedCount(), model.size()) << "step " << step << " after " << act;
    }
    while (tree.UpdateCount())
        tree.EndUpdate();
    EXPECT_EQ(tree.GetSortedSelection(false).size(), model.size());
    tree.ClearSelection();
    EXPECT_EQ(tree.SelectedCount(), 0u);
}
