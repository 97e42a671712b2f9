/*
 * Checks on exact pixels which rectangles the tree reports for rows, cells and texts, what its
 * invalidation calls mark for repainting, and how its border and default row height behave. Most
 * tests start from TSmallTree, change one thing through the tree and ask GetDisplayRect again, so
 * each expected number follows from the row order, the 18 pixel rows and the fixed content width
 * of 50. The invalidation test reads the window's update region instead, which is why it needs a
 * visible window and empties that region before each step. The font test works on a bitmap's
 * canvas and a tree without a host.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "treeview/tests/PaintProbe.h"

namespace {

// r0 { a { a1 } }, r1 on a hidden host window, r0 and a expanded, every row 18 pixels high.
struct TSmallTree {
    TWinControl Host{nullptr};
    TPaintProbeTree* Tree = new TPaintProbeTree(nullptr); // the host frees it
    PDataNode R0, A, A1, R1;
    TSmallTree()
    {
        Host.ControlStyle |= csAcceptsControls;
        // Shown (off screen): windows that are not visible keep no update region.
        Host.SetBounds(-3000, -3000, 400, 300);
        Tree->SetParent(&Host);
        Tree->SetBounds(0, 0, 300, 200);
        Host.HandleNeeded();
        R0 = Tree->AddChild(nullptr);
        A = Tree->AddChild(R0);
        A1 = Tree->AddChild(A);
        R1 = Tree->AddChild(nullptr);
        // With both expanded the rows start at 0 (R0), 18 (A), 36 (A1) and 54 (R1), the tops
        // expected throughout the tests.
        Tree->SetNodeExpanded(R0, true);
        Tree->SetNodeExpanded(A, true);
        // Fixes the text width, so the expected text rectangles do not depend on a font: R0's text
        // runs from 22 to 72.
        Tree->ContentWidth = 50;
    }
};

// Returns the message of the assertion GetDisplayRect raises for Node, so that a test can tell one
// failed precondition from another. Exceptions of other types pass through and fail the test.
String AssertionOf(TPaintProbeTree& Tree, PDataNode Node)
{
    try {
        Tree.GetDisplayRect(Node, NoColumn, false);
    } catch (const EDataTreeAssertion& E) {
        return E.Message;
    }
    return L"";
}

} // namespace

TEST(DisplayRect, RowsAndTextWithoutColumnsFollowMarginIndentAndContentWidth)
{
    TSmallTree t;
    TPaintProbeTree& tree = *t.Tree;
    // Without columns a row is as wide as the larger of client area and scroll range, so its right
    // edge is computed here rather than written as a number.
    int width = std::max(tree.ClientWidth(), tree.RangeX());
    EXPECT_EQ(tree.GetDisplayRect(t.R0, NoColumn, false), TRect(0, 0, width, 18));
    EXPECT_EQ(tree.GetDisplayRect(t.R1, NoColumn, false), TRect(0, 54, width, 72));
    // A1, two levels down, starts at 4 + 18 + 2 * 18 = 58 and ends 50 pixels further, at 108.
    struct TCase {
        PDataNode Node;
        bool Unclipped;
        TRect Expected;
    } cases[] = {
        // Margin 4 + root indent 18, one indent more per level; the unclipped text is one pixel shorter.
        {t.R0, false, TRect(22, 0, 72, 18)},  {t.R0, true, TRect(22, 0, 71, 18)},
        {t.A, false, TRect(40, 18, 90, 36)},  {t.A1, false, TRect(58, 36, 108, 54)},
        {t.R1, false, TRect(22, 54, 72, 72)},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(tree.GetDisplayRect(c.Node, NoColumn, true, c.Unclipped), c.Expected) << c.Expected.left;

    // Without root lines the top level starts at the margin.
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() & ~toShowRoot);
    EXPECT_EQ(tree.GetDisplayRect(t.R0, NoColumn, true).left, 4);
    // One level down still adds one indent: 4 + 18 = 22, where it was 40 with root lines.
    EXPECT_EQ(tree.GetDisplayRect(t.A, NoColumn, true).left, 22);
}

// A node that is merely not shown gives an empty rectangle, while nil and the hidden root are
// caller errors and raise.
TEST(DisplayRect, HiddenOrCollapsedNodesHaveNoRectangleAndNilOrRootAssert)
{
    TSmallTree t;
    TPaintProbeTree& tree = *t.Tree;
    // Takes only A1 out of the rows, so R1 moves up from 54 to 36. Hiding A below takes out one
    // more row and R1 lands on 18.
    tree.SetNodeExpanded(t.A, false);
    EXPECT_TRUE(tree.GetDisplayRect(t.A1, NoColumn, false) == TRect());
    EXPECT_EQ(tree.GetDisplayRect(t.R1, NoColumn, false).top, 36);
    tree.SetNodeVisible(t.A, false);
    EXPECT_TRUE(tree.GetDisplayRect(t.A, NoColumn, true) == TRect());
    EXPECT_EQ(tree.GetDisplayRect(t.R1, NoColumn, false).top, 18);
    EXPECT_EQ(AssertionOf(tree, nullptr), L"Node must not be nil.");
    EXPECT_EQ(AssertionOf(tree, tree.RootNode()), L"Node must not be the hidden root node.");
}

TEST(DisplayRect, CellsEndOnePixelBeforeTheColumnBoundAndAlignTheirText)
{
    TSmallTree t;
    TPaintProbeTree& tree = *t.Tree;
    TDataTreeColumns& columns = tree.Header().Columns();
    columns.Add()->SetWidth(100);
    columns.Add()->SetWidth(80);
    tree.Header().SetMainColumn(0);
    // Column 1 covers 100 to 180, and the reported cell ends one pixel earlier, at 179.
    EXPECT_EQ(tree.GetDisplayRect(t.A, 1, false), TRect(100, 18, 179, 36));
    // Only the main column is indented.
    EXPECT_EQ(tree.GetDisplayRect(t.A, 0, true), TRect(40, 18, 90, 36));
    // The text starts after the margin of 4 and takes the content width: 104 to 154.
    EXPECT_EQ(tree.GetDisplayRect(t.A, 1, true), TRect(104, 18, 154, 36));
    columns[1].SetAlignment(taRightJustify);
    // Aligned right, the text ends at the cell's 179 and starts 50 before it.
    EXPECT_EQ(tree.GetDisplayRect(t.A, 1, true), TRect(129, 18, 179, 36));
    columns[1].SetAlignment(taCenter);
    // The space from 104 to 179 is 75 wide, and half of the remaining 25, rounded down, is 12: the
    // text starts at 116.
    EXPECT_EQ(tree.GetDisplayRect(t.A, 1, true), TRect(116, 18, 166, 36));
    // Too wide for the cell: clipped keeps the space, unclipped starts left and runs past the cell.
    tree.ContentWidth = 100;
    EXPECT_EQ(tree.GetDisplayRect(t.A, 1, true), TRect(104, 18, 179, 36));
    EXPECT_EQ(tree.GetDisplayRect(t.A, 1, true, true), TRect(104, 18, 203, 36));
    // Exactly as wide as the space: the clipped rectangle keeps the full space.
    tree.ContentWidth = 75;
    EXPECT_EQ(tree.GetDisplayRect(t.A, 1, true), TRect(104, 18, 179, 36));
    // Right to left: the offset comes off the right side and a centred text that does not fit goes right.
    columns[1].SetBiDiMode(bdRightToLeft);
    tree.ContentWidth = 100;
    // Here the margin comes off the right side, 179 - 4 = 175, and the 100 pixels run left from
    // there to 75, past the cell's own left edge at 100.
    EXPECT_EQ(tree.GetDisplayRect(t.A, 1, true, true), TRect(75 - 1 + 1, 18, 175, 36));
}

TEST(DisplayRect, ImagesAndCheckBoxesMoveTheTextRight)
{
    TSmallTree t;
    TPaintProbeTree& tree = *t.Tree;
    TImageList images(nullptr, 16, 16), states(nullptr, 12, 12);
    tree.SetImages(&images);
    tree.SetStateImages(&states);
    EXPECT_EQ(tree.GetDisplayRect(t.R0, NoColumn, true).left, 22) << "no index asked, no image";
    // Answers index 0 for each image kind asked, so both the state and the normal image now take
    // space.
    tree.OnGetImageIndex = [](TBaseDataTree*, PDataNode, TVTImageKind, TColumnIndex, bool&, int& Index) {
        Index = 0;
    };
    // The 12 pixel state image and the 16 pixel normal image each bring 2 pixels of gap, hence 14
    // and 18.
    EXPECT_EQ(tree.GetDisplayRect(t.R0, NoColumn, true).left, 22 + 14 + 18);
    tree.TreeOptions().SetMiscOptions(tree.TreeOptions().MiscOptions() | toCheckSupport);
    t.R0->CheckType = ctCheckBox;
    EXPECT_EQ(tree.GetDisplayRect(t.R0, NoColumn, true).left, 22 + 14 + 18 + tree.CheckImages()->Width() + 2);
    EXPECT_EQ(tree.GetDisplayRect(t.R1, NoColumn, true).left, 22 + 14 + 18) << "no check type, no box";
}

TEST(DisplayRect, UnclippedTextOfLowRowsGrowsToTheFontHeight)
{
    TSmallTree t;
    TPaintProbeTree& tree = *t.Tree;
    // R1 is the last row, so its new height moves no other row and it covers 54 to 60.
    tree.SetNodeHeight(t.R1, 6);
    TBitmap measure(1, 1, pf32bit);
    measure.Canvas()->Font()->Assign(tree.Font());
    TEXTMETRICW tm{};
    // The metrics are read from the device context, so the font must be selected into it first.
    SelectObject(measure.Canvas()->Handle(), measure.Canvas()->Font()->Handle());
    GetTextMetricsW(measure.Canvas()->Handle(), &tm);
    // Capped by the cell height, so a row lower than the font keeps its own height.
    TRect r = tree.GetDisplayRect(t.R1, NoColumn, true, true);
    EXPECT_EQ(r.top, 54);
    EXPECT_EQ(r.bottom, 60);
    // Keeps the test meaningful: only with a font taller than 6 pixels does the bottom of 60 show
    // that the cell height won.
    ASSERT_GT(tm.tmHeight, 6);
}

TEST(DisplayRect, InvalidationMarksRowsOrNothingInsideAnUpdate)
{
    TSmallTree t;
    TPaintProbeTree& tree = *t.Tree;
    HWND wnd = tree.Handle();
    // Empties the update region, so what GetUpdateRect finds next comes from the one call under
    // test.
    ValidateRect(wnd, nullptr);
    TRect r = tree.InvalidateNode(t.A);
    EXPECT_EQ(r, TRect(0, 18, std::max(tree.ClientWidth(), tree.RangeX()), 36));
    RECT update;
    ASSERT_TRUE(GetUpdateRect(wnd, &update, FALSE));
    EXPECT_EQ(update.top, 18);
    EXPECT_EQ(update.bottom, 36);

    ValidateRect(wnd, nullptr);
    tree.InvalidateToBottom(t.A);
    ASSERT_TRUE(GetUpdateRect(wnd, &update, FALSE));
    EXPECT_EQ(update.top, 18);
    EXPECT_EQ(update.bottom, tree.ClientHeight());

    ValidateRect(wnd, nullptr);
    // Inside an update neither call may mark anything, so GetUpdateRect must find an empty region.
    tree.BeginUpdate();
    tree.InvalidateNode(t.R1);
    tree.InvalidateToBottom(nullptr);
    EXPECT_FALSE(GetUpdateRect(wnd, &update, FALSE));
    ValidateRect(wnd, nullptr);
    tree.EndUpdate();
    EXPECT_TRUE(IsWindowVisible(wnd));
    EXPECT_TRUE(GetUpdateRect(wnd, &update, FALSE)) << "the update's end repaints";

    // A node below the client area changes nothing; the root repaints everything.
    ValidateRect(wnd, nullptr);
    // A1 starts at 36, so R1 now starts at 536, far below the tree's 200 pixels. The height change
    // may mark rows itself, so the region is emptied again before the call under test.
    tree.SetNodeHeight(t.A1, 500);
    ValidateRect(wnd, nullptr);
    tree.InvalidateToBottom(t.R1);
    EXPECT_FALSE(GetUpdateRect(wnd, &update, FALSE));
    tree.InvalidateToBottom(tree.RootNode());
    ASSERT_TRUE(GetUpdateRect(wnd, &update, FALSE));
    EXPECT_EQ(update.top, 0);
}

TEST(DisplayRect, FontChangesOfPaintHandlersAreNoticedAndTheOldHandlerStillRuns)
{
    TPaintProbeTree tree(nullptr);
    TBitmap bitmap(10, 10, pf32bit);
    TCanvas* canvas = bitmap.Canvas();
    int oldCalls = 0;
    canvas->Font()->OnChange = [&](TObject*) { ++oldCalls; };
    tree.FFontChanged = false;
    tree.RedirectFontChange(canvas);
    // Were the redirecting handler itself saved here, the original one would be lost and oldCalls
    // would not count up.
    tree.RedirectFontChange(canvas); // a second redirect keeps the first saved handler
    canvas->Font()->SetStyle(fsBold);
    EXPECT_TRUE(tree.FFontChanged);
    EXPECT_EQ(oldCalls, 1);
    tree.RestoreFontChange(canvas);
    tree.FFontChanged = false;
    // The flag must stay false while the count goes up: the redirection is gone and the original
    // handler is back in place.
    canvas->Font()->SetStyle(0);
    EXPECT_FALSE(tree.FFontChanged);
    EXPECT_EQ(oldCalls, 2);
}

TEST(DisplayRect, BorderPaintsOnlyTheBandInsideTheBevel)
{
    TSmallTree t;
    TPaintProbeTree& tree = *t.Tree;
    tree.SetBorderStyle(bsNone);
    tree.Colors().Set(TVTColors::BorderColorIndex, clRed);
    TBitmap bitmap(tree.Width(), tree.Height(), pf32bit);
    // White marks what PaintBorder left alone, as it paints in other colours.
    FillBitmap(bitmap, clWhite);
    tree.PaintBorder(bitmap.Canvas()->Handle());
    EXPECT_EQ(bitmap.Canvas()->Pixels(0, 0), clWhite) << "nothing without bevel and border width";
    tree.SetBorderWidth(3);
    tree.SetBevelKind(bkFlat);
    tree.SetBevelInner(bvNone);
    tree.SetBevelOuter(bvRaised);
    tree.PaintBorder(bitmap.Canvas()->Handle());
    // At row 10, clear of the band along the top, the bevel takes column 0, the border width of 3
    // takes columns 1 to 3, and column 4 already belongs to the inside.
    EXPECT_NE(bitmap.Canvas()->Pixels(0, 10), clWhite) << "the bevel";
    for (int x = 1; x <= 3; ++x)
        EXPECT_EQ(bitmap.Canvas()->Pixels(x, 10), clRed) << x;
    EXPECT_EQ(bitmap.Canvas()->Pixels(4, 10), clWhite);
    EXPECT_EQ(bitmap.Canvas()->Pixels(tree.Width() / 2, tree.Height() / 2), clWhite);
}

TEST(DisplayRect, DefaultNodeHeightOfZeroMeansEighteenAndNewRowsTakeTheNewHeight)
{
    TSmallTree t;
    TPaintProbeTree& tree = *t.Tree;
    tree.SetDefaultNodeHeight(30);
    PDataNode added = tree.AddChild(nullptr);
    // The four older rows keep 18 pixels each, so the new one starts at 4 * 18 = 72 and ends 30
    // further, at 102.
    EXPECT_EQ(tree.GetDisplayRect(added, NoColumn, false),
              TRect(0, 72, std::max(tree.ClientWidth(), tree.RangeX()), 102));
    tree.SetDefaultNodeHeight(0);
    EXPECT_EQ(tree.DefaultNodeHeight(), 18u);
    EXPECT_EQ(tree.GetDisplayRect(added, NoColumn, false).top, 72) << "existing rows keep their heights";
}
