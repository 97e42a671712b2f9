/*
 * Checks how header columns get their widths: fitted to their content, shared out when the window
 * is resized, or limited to a percentage of the client width. The fitting tests build on a fixture
 * whose row widths are known in advance and whose handlers write each event to a log, so both the
 * resulting widths and the order of events can be compared. Tests of resizing and of the fixed
 * area use a plain tree and create its window first, because those widths depend on a real client
 * area.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "treeview/BaseDataTree.h"
#include "treeview/DataTreeHeader.h"

namespace {

// A tree whose content width is 10 pixels per index and column number, so the widest row is known.
class TMeasuredTree : public TBaseDataTree {
public:
    TMeasuredTree() : TBaseDataTree(nullptr) {}

protected:
    // NoColumn is negative, so the lower bound of 0 makes it measure like column 0. With five root
    // nodes the last has index 4, giving 10 * 5 = 50 plus the column number.
    int GetNodeWidth(TCanvas*, PDataNode Node, TColumnIndex Column) override
    {
        return 10 * int(Node->Index + 1) + std::max(Column, 0);
    }
};

struct TFitFixture {
    TMeasuredTree Tree;
    // Both references are bound through the member declared before them, so Tree, Header and
    // Columns must stay in this order.
    TVTHeader& Header = Tree.Header();
    TDataTreeColumns& Columns = Header.Columns();
    std::vector<std::string> Log;
    TFitFixture()
    {
        for (int i = 0; i < 3; ++i)
            Columns.Add()->SetWidth(20);
        Header.SetMainColumn(0);
        Tree.SetRootNodeCount(5); // widest row in column c: 50 + c
        // The handlers capture this, so a copied fixture would still log into the original one.
        Tree.OnBeforeAutoFitColumns = [this](TVTHeader*, TSmartAutoFitType&) { Log.push_back("before all"); };
        Tree.OnBeforeAutoFitColumn = [this](TVTHeader*, TColumnIndex C, TSmartAutoFitType&, bool&) {
            Log.push_back("before " + std::to_string(C));
        };
        Tree.OnAfterAutoFitColumn = [this](TVTHeader*, TColumnIndex C) {
            Log.push_back("after " + std::to_string(C));
        };
        Tree.OnAfterAutoFitColumns = [this](TVTHeader*) { Log.push_back("after all"); };
    }
};

} // namespace

TEST(AutoFit, FitsResizableShownColumnsInDisplayOrder)
{
    TFitFixture f;
    f.Columns[2].SetPosition(0); // display order 2, 0, 1
    // Column 1 stays at 20 and must also be missing from the log: a column that cannot be resized
    // raises no per-column events.
    f.Columns[1].SetOptions(f.Columns[1].Options() & ~coResizable);
    f.Header.AutoFitColumns(false, smaNoColumn);
    // The main column also reserves the margin and, with a root line, one indent.
    int rootIndent = (f.Tree.TreeOptions().PaintOptions() & toShowRoot) ? int(f.Tree.Indent()) : 0;
    EXPECT_EQ(f.Columns[0].Width(), 50 + rootIndent + f.Tree.Margin());
    EXPECT_EQ(f.Columns[1].Width(), 20);
    EXPECT_EQ(f.Columns[2].Width(), 52 + f.Tree.Margin());
    EXPECT_EQ(f.Log, (std::vector<std::string>{"before all", "before 2", "after 2", "before 0", "after 0",
                                               "after all"}));
}

TEST(AutoFit, RangeCountsDisplayPositionsAndIsClamped)
{
    TFitFixture f;
    f.Columns[2].SetPosition(0);
    f.Header.AutoFitColumns(false, smaNoColumn, 1, 99); // positions 1 and 2: columns 0 and 1
    EXPECT_EQ(f.Columns[2].Width(), 20);
    // Only inequality is checked, because the main column's width also depends on the root indent.
    EXPECT_NE(f.Columns[0].Width(), 20);
    EXPECT_EQ(f.Columns[1].Width(), 51 + f.Tree.Margin());
    f.Log.clear();
    // A start beyond the end is an empty range, which does not even raise the events around the
    // whole run.
    f.Header.AutoFitColumns(false, smaNoColumn, 2, 1);
    EXPECT_TRUE(f.Log.empty());
}

TEST(AutoFit, RefusedColumnsKeepTheirWidthButTheRunIsStillAnnounced)
{
    TFitFixture f;
    // This replaces the fixture's logging handler, while the one for "after" stays in place. Its
    // absence from the log shows that a refused column gets no closing event.
    f.Tree.OnBeforeAutoFitColumn = [](TVTHeader*, TColumnIndex, TSmartAutoFitType&, bool& Allowed) {
        Allowed = false;
    };
    f.Header.AutoFitColumns(true, smaAllColumns);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.Columns[i].Width(), 20);
    EXPECT_EQ(f.Log, (std::vector<std::string>{"before all", "after all"}));
}

TEST(AutoFit, CancellingStopsTheRestAndTheOperationEnds)
{
    TFitFixture f;
    // Cancelling happens once column 0 already has its new width, so that width stays and only the
    // later columns are skipped.
    f.Tree.OnAfterAutoFitColumn = [&](TVTHeader*, TColumnIndex) { f.Tree.CancelOperation(); };
    f.Header.AutoFitColumns(false, smaNoColumn);
    EXPECT_NE(f.Columns[0].Width(), 20);
    EXPECT_EQ(f.Columns[1].Width(), 20);
    EXPECT_EQ(f.Columns[2].Width(), 20);
    EXPECT_FALSE(f.Tree.OperationCanceled()); // the operation is over, so nothing stays cancelled
}

TEST(AutoFit, AnimatedFitRespectsTheColumnLimits)
{
    TFitFixture f;
    // Content alone needs 51 pixels here and is cut to 30; column 2 needs 52 plus the margin and
    // is raised to 200.
    f.Columns[1].SetMaxWidth(30);
    f.Columns[2].SetMinWidth(200);
    f.Header.AutoFitColumns(true, smaNoColumn);
    EXPECT_EQ(f.Columns[1].Width(), 30);
    EXPECT_EQ(f.Columns[2].Width(), 200);
}

TEST(MaxColumnWidth, MainColumnIndentsByLevel)
{
    TMeasuredTree tree;
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | toShowRoot);
    PDataNode top = tree.AddChild(nullptr);
    tree.AddChild(top);
    tree.FullExpand();
    // Index 0 everywhere: the content is 10 wide, the child sits one indent deeper.
    int margin = tree.Margin();
    // The child decides the width: 36 is two indents of 18, one for the root level and one for its
    // own.
    EXPECT_EQ(tree.GetMaxColumnWidth(NoColumn), 36 + margin + 10);
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | toFixedIndent);
    // A fixed indent counts one step of 18 whatever the level.
    EXPECT_EQ(tree.GetMaxColumnWidth(NoColumn), 18 + margin + 10);
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | toShowVertGridLines);
    // Vertical grid lines take one more pixel.
    EXPECT_EQ(tree.GetMaxColumnWidth(NoColumn), 18 + margin + 10 + 1);
}

TEST(MaxColumnWidth, HandlersMayChangeTheAnswerAndACancelledRunKeepsTheWidth)
{
    TFitFixture f;
    f.Tree.OnAfterGetMaxColumnWidth = [](TVTHeader*, TColumnIndex, int& W) { W = 77; };
    EXPECT_EQ(f.Tree.GetMaxColumnWidth(1), 77);
    f.Tree.OnAfterAutoFitColumn = [&](TVTHeader*, TColumnIndex C) {
        f.Tree.CancelOperation();
        // While the run is cancelled the current width of 20 comes back, not the handler's 77.
        EXPECT_EQ(f.Tree.GetMaxColumnWidth(1), f.Columns[1].Width());
    };
    f.Header.AutoFitColumns(false, smaNoColumn, 0, 0);
    // The handler's value is final: no margin or indent is added to it.
    EXPECT_EQ(f.Columns[0].Width(), 77);
}

namespace {

// Sizes the window so that its client area gets the given width, adding the frame measured
// beforehand and keeping the height. A failed ASSERT leaves only this helper, not the calling
// test.
void SetClientWidth(TBaseDataTree& Tree, int Width)
{
    RECT w, c;
    GetWindowRect(Tree.Handle(), &w);
    GetClientRect(Tree.Handle(), &c);
    int frame = (w.right - w.left) - (c.right - c.left);
    SetWindowPos(Tree.Handle(), nullptr, 0, 0, Width + frame, w.bottom - w.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_EQ(Tree.ClientWidth(), Width);
}

} // namespace

TEST(SpringColumns, WidthChangesAreSharedAndFractionsCarriedOver)
{
    TBaseDataTree tree(nullptr);
    tree.CreateHandle();
    TDataTreeColumns& columns = tree.Header().Columns();
    for (int i = 0; i < 3; ++i)
        columns.Add()->SetWidth(50);
    columns[0].SetOptions(columns[0].Options() | coAutoSpring);
    columns[2].SetOptions(columns[2].Options() | coAutoSpring);
    tree.Header().SetOptions(tree.Header().Options() | hoAutoSpring);
    // Sizing the window hands each change out from the width it had before.
    SetClientWidth(tree, 300);
    // The widths are set again because the first sizing may already have changed the spring
    // columns.
    for (int i = 0; i < 3; ++i)
        columns[i].SetWidth(50);
    // Five extra pixels over two spring columns make 2.5 each: 52 now, with 0.5 kept for the next
    // change.
    SetClientWidth(tree, 305);
    // 2.5 each
    EXPECT_EQ(columns[0].Width(), 52);
    EXPECT_EQ(columns[1].Width(), 50);
    EXPECT_EQ(columns[2].Width(), 52);
    SetClientWidth(tree, 306);
    // 0.5 + 0.5 each
    EXPECT_EQ(columns[0].Width(), 53);
    EXPECT_EQ(columns[2].Width(), 53);
    // Ten pixels less take 5 from each spring column: 53 - 5 = 48.
    SetClientWidth(tree, 296);
    EXPECT_EQ(columns[0].Width(), 48);
    EXPECT_EQ(columns[2].Width(), 48);
}

TEST(FixedArea, FixedColumnsShrinkToTheirShareOfTheClientWidth)
{
    TBaseDataTree tree(nullptr);
    tree.CreateHandle();
    TDataTreeColumns& columns = tree.Header().Columns();
    for (int i = 0; i < 3; ++i)
        columns.Add()->SetWidth(100);
    columns[0].SetOptions(columns[0].Options() | coFixed);
    columns[1].SetOptions(columns[1].Options() | coFixed);
    SetClientWidth(tree, 200);
    TVTHeader& header = tree.Header();
    header.MaxHeightPercent = 90; // the width limits only take effect with a height limit
    header.MaxWidthPercent = 50;
    header.ApplyFixedAreaConstraints();
    // Half of the 200 pixel client width is 100, so the two fixed columns shrink from 200 to 100
    // together.
    EXPECT_EQ(columns.GetVisibleFixedWidth(), 100);
    EXPECT_EQ(columns[2].Width(), 100);
    // Column positions must follow the new widths, so column 2 starts right after the shrunken
    // pair.
    EXPECT_EQ(columns[2].Left() - columns[0].Left(), 100);
    EXPECT_FALSE(header.States() & (hsScaling | hsNeedScaling));
}

TEST(FixedArea, NothingHappensWithoutAWindow)
{
    // CreateHandle is left out on purpose: with no client width to take a percentage of, the
    // column keeps its 100 pixels.
    TBaseDataTree tree(nullptr);
    TDataTreeColumns& columns = tree.Header().Columns();
    columns.Add()->SetWidth(100);
    columns[0].SetOptions(columns[0].Options() | coFixed);
    tree.Header().MaxHeightPercent = 90;
    tree.Header().MaxWidthPercent = 10;
    tree.Header().ApplyFixedAreaConstraints();
    EXPECT_EQ(columns[0].Width(), 100);
}
