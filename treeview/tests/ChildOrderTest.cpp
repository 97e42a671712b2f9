// Totals, shown rows, row tops and hits after every operation that walks or toggles, with the children
// drawn below their parent and above it: each is checked against a plain recursive count of the tree.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/Forms.h"
#include "treeview/BaseDataTree.h"

namespace {

// A tree in an off-screen window, its rows of several heights.
struct TOrderTree {
    TWinControl Host{nullptr};
    TBaseDataTree* Tree = new TBaseDataTree(nullptr); // the host frees it
    unsigned Added = 0;
    explicit TOrderTree(bool Above)
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetBounds(-3000, -3000, 600, 500);
        Tree->SetParent(&Host);
        Tree->SetBounds(0, 0, 300, 180);
        Host.HandleNeeded();
        SetAbove(Above);
    }
    void SetAbove(bool Above)
    {
        TVTPaintOptions o = Tree->TreeOptions().PaintOptions();
        Tree->TreeOptions().SetPaintOptions(Above ? o | toChildrenAbove : o & ~toChildrenAbove);
    }
    PDataNode Add(PDataNode Parent)
    {
        PDataNode n = Tree->AddChild(Parent);
        Tree->SetNodeHeight(n, 14 + (Added++ * 7) % 11);
        return n;
    }
    // Four top-level nodes of three children each, with one to three grandchildren and a few great-
    // grandchildren; all expanded except two, and one grandchild hidden.
    void Build()
    {
        for (int a = 0; a < 4; ++a) {
            PDataNode top = Add(nullptr);
            for (int b = 0; b < 3; ++b) {
                PDataNode child = Add(top);
                for (int c = 0; c < (a + b) % 3 + 1; ++c) {
                    PDataNode grandchild = Add(child);
                    if (c == 1) {
                        Add(grandchild);
                        Add(grandchild);
                    }
                }
            }
        }
        Tree->FullExpand();
        Tree->SetNodeExpanded(At({3, 1}), false);
        Tree->SetNodeExpanded(At({0, 2, 1}), false);
        Tree->SetNodeVisible(At({2, 0, 0}), false);
    }
    // The node reached by child indices from the root.
    PDataNode At(std::initializer_list<int> Path)
    {
        PDataNode n = Tree->RootNode();
        for (int i : Path) {
            n = n->FirstChild;
            while (n && i--)
                n = n->NextSibling;
            if (!n)
                return nullptr;
        }
        return n;
    }
};

// The tree's counts, every node's total height, and every row's top and hit, against a count made here:
// rows in the order they are drawn, each node's total its own row plus, when expanded, its shown children's.
void ExpectAsCounted(TBaseDataTree& T, const std::string& What)
{
    SCOPED_TRACE(What);
    const bool above = (T.TreeOptions().PaintOptions() & toChildrenAbove) != 0;
    std::vector<PDataNode> rows;
    uint32_t total = 0;
    int wrongTotals = 0;
    std::function<uint64_t(PDataNode, bool)> count = [&](PDataNode Parent, bool Shown) {
        uint64_t shownHeight = 0;
        for (PDataNode c = Parent->FirstChild; c; c = c->NextSibling) {
            ++total;
            const bool visible = (c->States & vsVisible) != 0, expanded = (c->States & vsExpanded) != 0;
            const bool rowShown = Shown && visible;
            if (rowShown && !above)
                rows.push_back(c);
            uint64_t below = count(c, rowShown && expanded);
            if (rowShown && above)
                rows.push_back(c);
            uint64_t height = c->NodeHeight + (expanded ? below : 0);
            if (c->TotalHeight != height && ++wrongTotals <= 3)
                ADD_FAILURE() << "a node's total height is " << c->TotalHeight << ", its rows sum to " << height;
            if (visible)
                shownHeight += height;
        }
        return shownHeight;
    };
    PDataNode root = T.RootNode();
    const bool rootShown = (root->States & vsExpanded) != 0;
    uint64_t rowsHeight = count(root, rootShown);
    EXPECT_EQ(wrongTotals, 0);
    EXPECT_EQ(T.TotalCount(), total);
    EXPECT_EQ(root->TotalHeight, root->NodeHeight + rowsHeight);
    EXPECT_EQ(T.VisibleCount(), uint32_t(rows.size()));
    uint64_t top = 0;
    int wrongRows = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        PDataNode n = rows[i];
        int64_t hitTop = -1;
        PDataNode hit = T.GetNodeAt(0, int64_t(top + n->NodeHeight / 2), false, hitTop);
        int64_t nodeTop = T.GetNodeTop(n);
        if ((hit != n || hitTop != int64_t(top) || nodeTop != int64_t(top)) && ++wrongRows <= 3)
            ADD_FAILURE() << "row " << i << " of " << rows.size() << " should start at " << top << ": its top reads "
                          << nodeTop << ", a hit at its middle lands on " << (hit == n ? "it" : "another row")
                          << " starting at " << hitTop;
        top += n->NodeHeight;
    }
    EXPECT_EQ(wrongRows, 0);
    // Asked from the last row up, as a check cascade repaints its rows: each row's rectangle from the
    // figures of the row asked before.
    int wrongRects = 0;
    for (size_t i = rows.size(); i-- > 0;) {
        top -= rows[i]->NodeHeight;
        int64_t rectTop = T.GetDisplayRect(rows[i], NoColumn, false).top;
        if (rectTop != int64_t(top) + T.OffsetY() && ++wrongRects <= 3)
            ADD_FAILURE() << "asked from below, row " << i << " should start at " << top << ", its rectangle at "
                          << rectTop - T.OffsetY();
    }
    EXPECT_EQ(wrongRects, 0);
    for (PDataNode n : rows)
        top += n->NodeHeight;
    int64_t below = -1;
    EXPECT_EQ(T.GetNodeAt(0, int64_t(top), false, below), nullptr) << "a hit below the last row";
}

bool InSubtree(PDataNode N, PDataNode Top)
{
    for (; N; N = N->Parent)
        if (N == Top)
            return true;
    return false;
}

// The expanded flag of every node outside Top's subtree.
std::vector<std::pair<PDataNode, bool>> ExpansionOutside(TBaseDataTree& T, PDataNode Top)
{
    std::vector<std::pair<PDataNode, bool>> flags;
    for (PDataNode n = T.GetFirstNoInit(); n; n = T.GetNextNoInit(n))
        if (!InSubtree(n, Top))
            flags.emplace_back(n, (n->States & vsExpanded) != 0);
    return flags;
}

struct TTreeOperation {
    const char* Name;
    void (*Act)(TBaseDataTree& T, PDataNode N);
};

const TTreeOperation Operations[] = {
    {"FullCollapse of the node", [](TBaseDataTree& T, PDataNode N) { T.FullCollapse(N); }},
    {"FullExpand of the node", [](TBaseDataTree& T, PDataNode N) { T.FullExpand(N); }},
    {"FullCollapse of all", [](TBaseDataTree& T, PDataNode) { T.FullCollapse(); }},
    {"FullExpand of all", [](TBaseDataTree& T, PDataNode) { T.FullExpand(); }},
    {"collapse", [](TBaseDataTree& T, PDataNode N) { T.SetNodeExpanded(N, false); }},
    {"expand", [](TBaseDataTree& T, PDataNode N) { T.SetNodeExpanded(N, true); }},
    {"toggle", [](TBaseDataTree& T, PDataNode N) { T.ToggleNode(N); }},
    {"hide", [](TBaseDataTree& T, PDataNode N) { T.SetNodeVisible(N, false); }},
    {"hide and show", [](TBaseDataTree& T, PDataNode N) {
         T.SetNodeVisible(N, false);
         T.SetNodeVisible(N, true);
     }},
    {"delete", [](TBaseDataTree& T, PDataNode N) { T.DeleteNode(N); }},
    {"add a child", [](TBaseDataTree& T, PDataNode N) { T.SetNodeHeight(T.AddChild(N), 23); }},
    {"add a sibling before", [](TBaseDataTree& T, PDataNode N) { T.SetNodeHeight(T.InsertNode(N, amInsertBefore), 9); }},
    {"delete the children", [](TBaseDataTree& T, PDataNode N) { T.DeleteChildren(N); }},
};

struct TSubject {
    const char* Name;
    std::initializer_list<int> Path;
};

const TSubject Subjects[] = {
    {"a top-level node", {1}},
    {"the last top-level node", {3}},
    {"a child with grandchildren", {2, 2}},
    {"a grandchild with children", {1, 1, 1}},
    {"the first child", {0, 0}},
};

} // namespace

// Every operation that walks or toggles, on nodes at several levels, expanded and collapsed, in both orders
// of drawing the children: the counts, totals, tops and hits stay those of the tree as it now stands, and
// a full collapse of a node changes nothing outside its subtree.
TEST(ChildOrder, EveryWalkOrToggleKeepsTotalsTopsAndHitsInBothOrders)
{
    for (bool above : {false, true})
        for (const TSubject& subject : Subjects)
            for (bool collapsedFirst : {false, true})
                for (const TTreeOperation& op : Operations) {
                    std::string what = std::string(op.Name) + " on " + subject.Name +
                                       (collapsedFirst ? " (collapsed)" : " (expanded)") +
                                       (above ? ", children above" : ", children below");
                    TOrderTree t(above);
                    t.Build();
                    PDataNode n = t.At(subject.Path);
                    ASSERT_TRUE(n) << what;
                    if (collapsedFirst)
                        t.Tree->SetNodeExpanded(n, false);
                    ExpectAsCounted(*t.Tree, what + ", before");
                    auto outside = ExpansionOutside(*t.Tree, n);
                    const bool bulkOfNode = op.Act == Operations[0].Act || op.Act == Operations[1].Act;
                    op.Act(*t.Tree, n);
                    ExpectAsCounted(*t.Tree, what);
                    if (bulkOfNode) {
                        EXPECT_EQ(ExpansionOutside(*t.Tree, n), outside) << what << ": a node outside changed";
                        EXPECT_EQ((n->States & vsExpanded) != 0, op.Act == Operations[1].Act) << what;
                    }
                }
}

// A full collapse of an expanded node with the children drawn above it collapsed nodes before it in the
// tree and left the root's total counting rows no longer shown.
TEST(ChildOrder, FullCollapseOfANodeWithChildrenAboveCollapsesExactlyItsSubtree)
{
    TOrderTree t(true);
    t.Build();
    PDataNode n = t.At({2});
    auto outside = ExpansionOutside(*t.Tree, n);
    t.Tree->FullCollapse(n);
    EXPECT_EQ(ExpansionOutside(*t.Tree, n), outside);
    for (PDataNode d = t.Tree->GetFirstNoInit(); d; d = t.Tree->GetNextNoInit(d))
        if (InSubtree(d, n) && (d->States & vsVisible) && d->ChildCount)
            EXPECT_FALSE(d->States & vsExpanded) << "a node inside the subtree stayed expanded";
    ExpectAsCounted(*t.Tree, "after the full collapse");
    // And back: expanding it whole shows every row below it again.
    t.Tree->FullExpand(n);
    ExpectAsCounted(*t.Tree, "after the full expand");
}

// Switching the order of drawing children moves every row but no node: the position cache and any top
// remembered in the old order must not answer for the new one.
TEST(ChildOrder, SwitchingTheOrderOfAShownTreeMovesEveryRowAndHit)
{
    TOrderTree t(false);
    t.Tree->BeginUpdate();
    for (int a = 0; a < 60; ++a) {
        PDataNode top = t.Add(nullptr);
        for (int b = 0; b < 10; ++b) {
            PDataNode child = t.Add(top);
            for (int c = 0; c < 9; ++c)
                t.Add(child);
        }
    }
    t.Tree->EndUpdate();
    t.Tree->FullExpand();
    t.Tree->WaitForCacheValidation();
    ASSERT_GT(t.Tree->VisibleCount(), 2 * CacheSpacing);
    for (bool above : {true, false, true}) {
        // A row's top asked just before the switch is remembered with it.
        PDataNode probe = t.At({30, 5, 4});
        ASSERT_GE(t.Tree->GetNodeTop(probe), 0);
        t.SetAbove(above);
        ExpectAsCounted(*t.Tree, above ? "switched to children above" : "switched to children below");
        t.Tree->WaitForCacheValidation();
        ExpectAsCounted(*t.Tree, above ? "children above, cache rebuilt" : "children below, cache rebuilt");
    }
}
