// Right-to-left geometry of a tree with columns: where the columns lie, how the view scrolls and which way
// the scroll bar and the keys move it, the header's splitters, and a printed picture of the rows.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <windows.h>

#include "treeview/DataTreeHeader.h"
#include "treeview/tests/PaintProbe.h"

namespace {

// Mirrored alignment needs a system that reads right to left; the tests claim one for their duration.
class RightToLeft : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSavedMiddleEast = SysLocale.MiddleEast;
        SysLocale.MiddleEast = true;
    }
    void TearDown() override { SysLocale.MiddleEast = FSavedMiddleEast; }

private:
    bool FSavedMiddleEast = false;
};

// Three columns of ColumnWidth pixels under a visible header in a 400-pixel wide, borderless window on a
// shown, off-screen host; five rows, so no vertical scroll bar.
struct TColumnTree {
    TWinControl Host{nullptr};
    TPaintProbeTree* Tree = new TPaintProbeTree(nullptr); // the host frees it
    explicit TColumnTree(int ColumnWidth, TBiDiMode Mode = bdRightToLeft,
                         TVTAutoOptions Auto = DefaultAutoOptions)
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetBounds(-3000, -3000, 600, 500);
        Tree->SetParent(&Host);
        Tree->SetBorderStyle(bsNone);
        Tree->SetBounds(0, 0, 400, 200);
        Host.HandleNeeded();
        Tree->TreeOptions().SetAutoOptions(Auto);
        TDataTreeColumns& columns = Tree->Header().Columns();
        for (int i = 0; i < 3; ++i)
            columns.Add()->SetWidth(ColumnWidth);
        Tree->Header().SetOptions(Tree->Header().Options() | hoVisible);
        Tree->SetRootNodeCount(5);
        Tree->SetBiDiMode(Mode);
        Tree->UpdateScrollBars(true);
    }
    LRESULT Send(UINT Msg, WPARAM W = 0, LPARAM L = 0) { return SendMessageW(Tree->Handle(), Msg, W, L); }
    TColumnIndex ColumnAt(int X)
    {
        THitInfo hit;
        Tree->GetHitTestInfoAt(X, 5, true, hit);
        return hit.HitColumn;
    }
    int BarPosition()
    {
        SCROLLINFO info{sizeof(info), SIF_POS};
        GetScrollInfo(Tree->Handle(), SB_HORZ, &info);
        return info.nPos;
    }
    void SendNC(UINT Msg, int X, int Y)
    {
        TPoint s = Tree->ClientToScreen(TPoint(X, Y));
        SendMessageW(Tree->Handle(), Msg, HTBORDER, MAKELPARAM(s.x, s.y));
    }
    void Key(WORD Vk) { Send(WM_KEYDOWN, Vk, 1); }
    static void HoldCtrl(bool Ctrl)
    {
        BYTE state[256];
        GetKeyboardState(state);
        state[VK_CONTROL] = Ctrl ? 0x80 : 0;
        SetKeyboardState(state);
    }
};

} // namespace

TEST_F(RightToLeft, NarrowColumnsSitAtTheRightEdgeForHitTestsAndBounds)
{
    struct {
        TBiDiMode Mode;
        TVTAutoOptions Auto;
        TColumnIndex At[4]; // the columns under x = 50, 150, 250, 350
    } cases[] = {
        {bdLeftToRight, DefaultAutoOptions, {0, 1, 2, InvalidColumn}},
        {bdRightToLeft, DefaultAutoOptions, {InvalidColumn, 0, 1, 2}},
        // Following the reading order, the first column reads first, at the right.
        {bdRightToLeft,
         TVTAutoOptions(DefaultAutoOptions | toAutoBidiColumnOrdering),
         {InvalidColumn, 2, 1, 0}},
    };
    for (auto& c : cases) {
        TColumnTree t(100, c.Mode, c.Auto);
        EXPECT_EQ(t.Tree->UseRightToLeftReading(), c.Mode != bdLeftToRight);
        EXPECT_EQ(t.Tree->OffsetX(), 0);
        EXPECT_EQ(t.Tree->EffectiveOffsetX(), 0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(t.ColumnAt(50 + 100 * i), c.At[i]) << "mode " << c.Mode << " x " << 50 + 100 * i;
            if (c.At[i] >= 0) {
                int left, right;
                t.Tree->Header().Columns().GetColumnBounds(c.At[i], left, right);
                EXPECT_EQ(left, 100 * i);
                EXPECT_EQ(right, 100 * i + 100);
                EXPECT_EQ(t.Tree->GetDisplayRect(t.Tree->GetFirst(), c.At[i], false).left, 100 * i);
            }
        }
    }
}

TEST_F(RightToLeft, WideContentStartsAtItsRightEndAndTheBarMovesTheWayItPoints)
{
    TColumnTree t(300); // 900 pixels of columns in a 400-pixel window
    // Offset 0 shows the right end: 500 pixels of content lie to the left.
    EXPECT_EQ(t.Tree->OffsetX(), 0);
    EXPECT_EQ(t.Tree->EffectiveOffsetX(), 500);
    EXPECT_EQ(t.BarPosition(), 500);
    EXPECT_EQ(t.ColumnAt(50), 1);  // 550 in the content
    EXPECT_EQ(t.ColumnAt(350), 2); // 850

    struct {
        WORD Code;
        int StartEffective, Effective;
    } cases[] = {
        {SB_LINELEFT, 500, 480}, {SB_LINERIGHT, 480, 500}, {SB_PAGELEFT, 500, 100},
        {SB_PAGERIGHT, 0, 400},  {SB_LEFT, 300, 0},        {SB_RIGHT, 200, 500},
    };
    for (auto& c : cases) {
        t.Tree->SetOffsetX(400 + c.StartEffective - 900);
        ASSERT_EQ(t.Tree->EffectiveOffsetX(), c.StartEffective);
        t.Send(WM_HSCROLL, c.Code);
        EXPECT_EQ(t.Tree->EffectiveOffsetX(), c.Effective) << "code " << c.Code;
        EXPECT_EQ(t.Tree->OffsetX(), 400 + c.Effective - 900) << "code " << c.Code;
        EXPECT_EQ(t.BarPosition(), c.Effective) << "code " << c.Code;
    }

    // The thumb's position counts from the content's left end as well.
    SetScrollPos(t.Tree->Handle(), SB_HORZ, 123, FALSE);
    t.Send(WM_HSCROLL, SB_THUMBPOSITION);
    t.Send(WM_HSCROLL, SB_ENDSCROLL);
    EXPECT_EQ(t.Tree->EffectiveOffsetX(), 123);
    EXPECT_EQ(t.BarPosition(), 123);
    EXPECT_EQ(t.ColumnAt(0), 0);
    EXPECT_EQ(t.ColumnAt(200), 1); // 323

    // A view moving towards the content's right end moves the picture left: OnScroll hears a negative step.
    int deltaX = 0;
    t.Tree->OnScroll = [&](TBaseDataTree*, int DX, int) { deltaX = DX; };
    t.Send(WM_HSCROLL, SB_LINERIGHT);
    EXPECT_EQ(deltaX, -20);

    // Scrolling a column into view lands where the left-to-right rule would land.
    EXPECT_TRUE(t.Tree->ScrollIntoView(TColumnIndex(0), false));
    EXPECT_EQ(t.Tree->EffectiveOffsetX(), 0);
    EXPECT_TRUE(t.Tree->ScrollIntoView(TColumnIndex(2), false));
    EXPECT_EQ(t.Tree->EffectiveOffsetX(), 500);
    EXPECT_EQ(t.Tree->OffsetX(), 0);

    // Back to left to right the same offset means the left end.
    t.Tree->SetBiDiMode(bdLeftToRight);
    EXPECT_EQ(t.Tree->EffectiveOffsetX(), 0);
}

TEST_F(RightToLeft, HomeAndEndStartAtTheRightColumnAndCtrlArrowsScrollTheMirroredWay)
{
    for (TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        TColumnTree t(300, mode);
        bool rtl = mode == bdRightToLeft;
        t.Tree->TreeOptions().SetMiscOptions(t.Tree->TreeOptions().MiscOptions() | toGridExtensions);
        t.Tree->SetFocusedNode(t.Tree->GetFirst());
        t.Tree->SetFocusedColumn(1);
        t.Key(VK_HOME);
        EXPECT_EQ(t.Tree->FocusedColumn(), rtl ? 2 : 0) << mode;
        t.Key(VK_END);
        EXPECT_EQ(t.Tree->FocusedColumn(), rtl ? 0 : 2) << mode;
        // Rows run downwards in either reading order.
        t.Tree->TreeOptions().SetMiscOptions(t.Tree->TreeOptions().MiscOptions() & ~toGridExtensions);
        t.Key(VK_END);
        EXPECT_EQ(t.Tree->FocusedNode(), t.Tree->GetLastVisible()) << mode;
        t.Key(VK_HOME);
        EXPECT_EQ(t.Tree->FocusedNode(), t.Tree->GetFirst()) << mode;

        // Ctrl+Left shows content further left by the columns' scroll width, Ctrl+Home the reading start.
        TColumnTree::HoldCtrl(true);
        t.Tree->SetOffsetX(rtl ? 400 + 400 - 900 : -400);
        ASSERT_EQ(t.Tree->EffectiveOffsetX(), 400);
        t.Key(VK_LEFT);
        EXPECT_EQ(t.Tree->EffectiveOffsetX(), 100) << mode;
        t.Key(VK_RIGHT);
        EXPECT_EQ(t.Tree->EffectiveOffsetX(), 400) << mode;
        t.Key(VK_HOME);
        EXPECT_EQ(t.Tree->EffectiveOffsetX(), rtl ? 500 : 0) << mode;
        t.Key(VK_END);
        EXPECT_EQ(t.Tree->EffectiveOffsetX(), rtl ? 0 : 500) << mode;
        TColumnTree::HoldCtrl(false);
    }
}

TEST_F(RightToLeft, AColumnIsSizedAtItsLeftEdge)
{
    TColumnTree t(100); // columns at 100, 200 and 300
    TVTHeader& header = t.Tree->Header();
    struct {
        int X;
        bool Tracks;
    } cases[] = {{95, false}, {96, true}, {102, true}, {103, false}, {250, false}};
    for (auto& c : cases) {
        t.SendNC(WM_NCLBUTTONDOWN, c.X, -5);
        EXPECT_EQ((header.States() & hsColumnWidthTrackPending) != 0, c.Tracks) << c.X;
        t.Send(WM_LBUTTONUP, 0, MAKELPARAM(c.X, -5));
    }
    // Dragging the left edge further left widens the column; its right edge stays put.
    t.SendNC(WM_NCLBUTTONDOWN, 100, -5);
    t.Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, -5)); // the first move only starts the tracking
    t.Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(70, -5));
    t.Send(WM_LBUTTONUP, 0, MAKELPARAM(70, -5));
    EXPECT_EQ(header.Columns()[0].Width(), 130);
    int left, right;
    header.Columns().GetColumnBounds(0, left, right);
    EXPECT_EQ(left, 70);
    EXPECT_EQ(right, 200);
}

TEST_F(RightToLeft, PrintedRowsShowTheColumnsAtTheRightEdge)
{
    TColumnTree t(100, bdRightToLeft, TVTAutoOptions(DefaultAutoOptions | toAutoBidiColumnOrdering));
    const TColor colors[3] = {clRed, clLime, clBlue};
    t.Tree->OnBeforeCellPaint = [&](TBaseDataTree*, TCanvas* Canvas, PDataNode, TColumnIndex Column,
                                    TVTCellPaintMode, TRect CellRect, TRect&) {
        Canvas->Brush()->SetColor(colors[Column]);
        Canvas->FillRect(CellRect);
    };
    // Printed and painted (a paint message may bring its own device context) alike.
    for (UINT message : {WM_PRINTCLIENT, WM_PAINT}) {
        TBitmap bitmap(t.Tree->ClientWidth(), t.Tree->ClientHeight(), pf32bit);
        t.Send(message, WPARAM(bitmap.Canvas()->Handle()), PRF_CLIENT);
        // The first row's cells show the colours their columns painted; the first column reads first, at
        // the right end.
        HDC dc = bitmap.Canvas()->Handle();
        int y = 5;
        EXPECT_EQ(GetPixel(dc, 50, y), ColorToColorRef(t.Tree->Color())) << message;
        EXPECT_EQ(GetPixel(dc, 150, y), ColorToColorRef(clBlue)) << message;
        EXPECT_EQ(GetPixel(dc, 250, y), ColorToColorRef(clLime)) << message;
        EXPECT_EQ(GetPixel(dc, 350, y), ColorToColorRef(clRed)) << message;
    }
}

TEST_F(RightToLeft, HeaderCellsArePaintedAboveTheirColumns)
{
    for (TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        TColumnTree t(100, mode);
        t.Tree->Header().SetOptions(t.Tree->Header().Options() | hoOwnerDraw);
        for (int i = 0; i < 3; ++i)
            t.Tree->Header().Columns()[i].SetStyle(vsOwnerDraw);
        int lefts[3] = {-1, -1, -1};
        t.Tree->OnHeaderDraw = [&](TVTHeader*, TCanvas*, TDataTreeColumn* Column, const TRect& R, bool, bool,
                                   TVTDropMarkMode) { lefts[Column->Index()] = R.left; };
        TBitmap bitmap(t.Tree->Width(), t.Tree->Height(), pf32bit);
        t.Send(WM_PRINT, WPARAM(bitmap.Canvas()->Handle()), PRF_NONCLIENT);
        for (int i = 0; i < 3; ++i) {
            int left, right;
            t.Tree->Header().Columns().GetColumnBounds(i, left, right);
            EXPECT_EQ(lefts[i], left) << "mode " << mode << " column " << i;
            EXPECT_EQ(left, 100 * i + (mode == bdRightToLeft ? 100 : 0));
        }
    }
}

TEST_F(RightToLeft, TheVerticalBarMovesLeftSoTheHeaderStaysAboveTheColumns)
{
    TColumnTree t(100);
    t.Tree->SetRootNodeCount(50);
    int bar = GetSystemMetrics(SM_CXVSCROLL);
    ASSERT_EQ(t.Tree->ClientWidth(), 400 - bar);
    RECT window;
    GetWindowRect(t.Tree->Handle(), &window);
    EXPECT_EQ(t.Tree->ClientToScreen(TPoint(0, 0)).x - window.left, bar);
    t.Tree->Header().SetOptions(t.Tree->Header().Options() | hoOwnerDraw);
    for (int i = 0; i < 3; ++i)
        t.Tree->Header().Columns()[i].SetStyle(vsOwnerDraw);
    int lefts[3] = {-1, -1, -1};
    t.Tree->OnHeaderDraw = [&](TVTHeader*, TCanvas*, TDataTreeColumn* Column, const TRect& R, bool, bool,
                               TVTDropMarkMode) { lefts[Column->Index()] = R.left; };
    TBitmap bitmap(t.Tree->Width(), t.Tree->Height(), pf32bit);
    t.Send(WM_PRINT, WPARAM(bitmap.Canvas()->Handle()), PRF_NONCLIENT);
    for (int i = 0; i < 3; ++i) {
        int left, right;
        t.Tree->Header().Columns().GetColumnBounds(i, left, right);
        EXPECT_EQ(left, 100 * i + 100 - bar);
        EXPECT_EQ(lefts[i], left + bar) << "column " << i; // the header starts at the window's left edge
    }
}

TEST_F(RightToLeft, TheAreaBelowTheRowsContinuesTheColumnsAboveIt)
{
    struct {
        TBiDiMode Mode;
        int ColumnWidth, EffectiveOffset;
    } cases[] = {
        {bdLeftToRight, 300, 0},   {bdLeftToRight, 300, 250}, {bdRightToLeft, 100, 0},
        {bdRightToLeft, 300, 500}, {bdRightToLeft, 300, 250},
    };
    const TColor colors[3] = {clRed, clLime, clBlue};
    for (auto& c : cases) {
        std::string name = (c.Mode == bdLeftToRight ? "left to right at " : "right to left at ") +
                           std::to_string(c.EffectiveOffset);
        TColumnTree t(c.ColumnWidth, c.Mode);
        TVTPaintOptions paint = t.Tree->TreeOptions().PaintOptions();
        paint &= ~(toShowTreeLines | toShowButtons | toShowRoot);
        t.Tree->TreeOptions().SetPaintOptions(paint | toShowVertGridLines | toFullVertGridLines);
        for (int i = 0; i < 3; ++i)
            t.Tree->Header().Columns()[i].SetColor(ColorToRGB(colors[i]));
        // Right to left a row draws the grid line of cells with content only.
        t.Tree->OnGetCellIsEmpty = [](TBaseDataTree*, PDataNode, TColumnIndex, bool& IsEmpty) {
            IsEmpty = false;
        };
        int total = 3 * c.ColumnWidth, width = t.Tree->ClientWidth();
        t.Tree->SetOffsetX(c.Mode == bdLeftToRight ? -c.EffectiveOffset : width + c.EffectiveOffset - total);
        ASSERT_EQ(t.Tree->EffectiveOffsetX(), c.EffectiveOffset) << name;
        int rowY = 4, belowY = t.Tree->ClientHeight() - 4;
        ASSERT_GT(belowY, int(t.Tree->RangeY())) << name;

        // Painted (a printed copy leaves the column colours out of its rows).
        TBitmap bitmap(width, t.Tree->ClientHeight(), pf32bit);
        t.Send(WM_PAINT, WPARAM(bitmap.Canvas()->Handle()));
        HDC dc = bitmap.Canvas()->Handle();
        // Two lines each, as the grid lines are dotted: the colours seen in the first row and below the last
        // one match pixel column by pixel column.
        auto seen = [&](int X, int Y) {
            return std::set<COLORREF>{GetPixel(dc, X, Y), GetPixel(dc, X, Y + 1)};
        };
        int mismatches = 0, firstMismatch = -1;
        std::set<COLORREF> rowColors;
        for (int x = 0; x < width; ++x) {
            rowColors.insert(GetPixel(dc, x, rowY));
            if (seen(x, rowY) != seen(x, belowY) && mismatches++ == 0)
                firstMismatch = x;
        }
        EXPECT_EQ(mismatches, 0) << name << ", first at x = " << firstMismatch;
        // Two columns at least and a grid line show in the row, so the comparison means something.
        EXPECT_GE(rowColors.size(), 3u) << name;
    }
}

// A tree without columns has one cell as wide as its window, read in the tree's own direction: right to
// left, the indentation lies at the right edge and the caption hangs left of it, for the hit test, the
// painted selection and the rubber band alike.
TEST_F(RightToLeft, ATreeWithoutColumnsReadsItsRowsFromTheRightEdge)
{
    for (TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        bool rtl = mode == bdRightToLeft;
        TWinControl host(nullptr);
        host.ControlStyle |= csAcceptsControls;
        host.SetBounds(-3000, -3000, 600, 500);
        auto* tree = new TPaintProbeTree(nullptr); // the host frees it
        tree->SetParent(&host);
        tree->SetBorderStyle(bsNone);
        tree->SetBounds(0, 0, 400, 200);
        host.HandleNeeded();
        tree->SetColor(clWhite);
        tree->TreeOptions().SetPaintOptions(tree->TreeOptions().PaintOptions() & ~toThemeAware);
        tree->TreeOptions().SetSelectionOptions(tree->TreeOptions().SelectionOptions() | toMultiSelect);
        tree->Colors().Set(TVTColors::UnfocusedSelectionColorIndex, clNavy);
        tree->Colors().Set(TVTColors::UnfocusedSelectionBorderColorIndex, clNavy);
        tree->ContentWidth = 40;
        PDataNode parent = tree->AddChild(nullptr);
        PDataNode child = tree->AddChild(parent);
        tree->SetNodeExpanded(parent, true);
        tree->SetBiDiMode(mode);
        ASSERT_EQ(tree->ClientWidth(), 400);

        // The child's caption: two indentation steps (the root's and its own) and the margin from the
        // reading start.
        int lead = 2 * int(tree->Indent()) + tree->Margin();
        int captionLeft = rtl ? 400 - lead - 40 : lead, captionRight = captionLeft + 40;
        int y = int(tree->DefaultNodeHeight()) + 5;
        const char* name = rtl ? "right to left" : "left to right";
        struct TProbe {
            int X;
            THitPosition Expected;
        };
        const TProbe probes[] = {
            {captionLeft + 20, hiOnItemLabel},
            {rtl ? 400 - 5 : 5, hiOnItemIndent},
            {rtl ? 20 : 380, rtl ? hiOnItemLeft : hiOnItemRight},
        };
        for (const TProbe& probe : probes) {
            THitInfo hit;
            tree->GetHitTestInfoAt(probe.X, y, true, hit);
            EXPECT_EQ(hit.HitNode, child) << name << " x " << probe.X;
            EXPECT_TRUE(hit.Has(probe.Expected))
                << name << " x " << probe.X << " positions " << hit.HitPositions;
        }
        TRect text = tree->GetDisplayRect(child, NoColumn, true);
        EXPECT_EQ(rtl ? text.right : text.left, rtl ? captionRight : captionLeft) << name;

        // The selected caption is painted where the hit test finds it.
        tree->SetSelected(child, true);
        TBitmap bitmap(tree->ClientWidth(), tree->ClientHeight(), pf32bit);
        SendMessageW(tree->Handle(), WM_PRINTCLIENT, WPARAM(bitmap.Canvas()->Handle()), PRF_CLIENT);
        EXPECT_EQ(bitmap.Canvas()->Pixels(captionLeft + 20, y), clNavy) << name;
        EXPECT_EQ(bitmap.Canvas()->Pixels(rtl ? 20 : 380, y), clWhite) << name;
    }
}
