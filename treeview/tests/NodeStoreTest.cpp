/*
 * Checks how TBaseDataTree stores its nodes: per-node data, initialization on first access, counts
 * and heights, and what inserting, moving, copying, sorting and deleting do to them. Tests of the
 * structure mostly use TTaggedTree, whose tags let a node be recognised after it has moved, and
 * RunScript, which replays named steps on one tree and has TreeIsConsistent check it after each.
 * Other tests use a bare tree and count the calls its event handlers receive. Nodes are
 * initialized when something reaches them, so the order of calls and checks inside a test matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "treeview/BaseDataTree.h"
#include "treeview/tests/TreeChecker.h"

namespace {

// A tree whose node data is one int tag, handed out in creation order.
struct TTaggedTree {
    TBaseDataTree Tree{nullptr};
    int NextTag = 0;
    TTaggedTree()
    {
        // Set in the constructor, so the handler is in place before Add or Insert writes the first
        // tag into a node's data.
        Tree.OnGetNodeDataSize = [](TBaseDataTree*, int& Size) { Size = sizeof(int); };
    }
    PDataNode Add(PDataNode Parent)
    {
        PDataNode n = Tree.AddChild(Parent);
        *Tree.GetNodeData<int>(n) = NextTag++;
        return n;
    }
    PDataNode Insert(PDataNode Node, TVTNodeAttachMode Mode)
    {
        PDataNode n = Tree.InsertNode(Node, Mode);
        *Tree.GetNodeData<int>(n) = NextTag++;
        return n;
    }
    PDataNode Top(int I)
    {
        // Starts without initializing the node, so that looking one up does not change the state
        // under test.
        PDataNode n = Tree.GetFirstChildNoInit(nullptr);
        // Follows the plain sibling links without looking at visibility. Top(2) takes two steps
        // and returns the third node; past the end n becomes null, which stops the loop and is
        // returned.
        while (n && I--)
            n = n->NextSibling;
        return n;
    }
};

// One named change to the tree. Run looks its nodes up by position when it is called, because
// earlier steps may have moved or deleted them.
struct TStep {
    const char* Name;
    std::function<void(TTaggedTree&)> Run;
};

// Runs all steps on one tree, so each step builds on what the earlier ones left. A failed
// ASSERT_TRUE returns from this function only: the rest of the script is skipped, but the caller
// goes on with the next script.
void RunScript(const std::vector<TStep>& Script)
{
    TTaggedTree t;
    for (const TStep& step : Script) {
        SCOPED_TRACE(step.Name);
        step.Run(t);
        ASSERT_TRUE(TreeIsConsistent(t.Tree));
    }
}

} // namespace

TEST(NodeStore, NewTreeHasOnlyTheHiddenRoot)
{
    TBaseDataTree tree(nullptr);
    EXPECT_EQ(tree.RootNode()->ChildCount, 0u);
    // The root's own TotalCount includes the root itself, while the tree's TotalCount() below
    // leaves it out.
    EXPECT_EQ(tree.RootNode()->TotalCount, 1u);
    EXPECT_EQ(tree.RootNode()->TotalHeight, tree.DefaultNodeHeight());
    EXPECT_EQ(tree.TotalCount(), 0u);
    EXPECT_EQ(tree.VisibleCount(), 0u);
    EXPECT_EQ(TBaseDataTree::TreeOfNode(tree.RootNode()), &tree);
}

TEST(NodeStore, NodeDataIsAlignedForAnyType)
{
    TBaseDataTree tree(nullptr);
    tree.OnGetNodeDataSize = [](TBaseDataTree*, int& Size) { Size = 32; };
    PDataNode n = tree.AddChild(nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tree.GetNodeData(n)) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(tree.GetNodeData(nullptr), nullptr);
}

TEST(NodeStore, StringsInNodeDataAreConstructedAndDestroyed)
{
    // Static because the member functions of a local struct cannot use an automatic variable of
    // the enclosing function.
    static int live = 0;
    struct TRow {
        String Text;
        TRow(String T) : Text(std::move(T)) { ++live; }
        ~TRow() { --live; }
    };
    {
        TBaseDataTree tree(nullptr);
        // Asks for the size while no handler is set. The handler assigned next must still take
        // effect, or the nodes would have no room for a TRow.
        tree.NodeDataSize();
        tree.OnGetNodeDataSize = [](TBaseDataTree*, int& Size) { Size = sizeof(TRow); };
        tree.OnInitNode = [](TBaseDataTree* T, PDataNode, PDataNode Node, TDataNodeInitStates&) {
            ConstructNodeData<TRow>(*T, Node, String(200, L'x'));
        };
        tree.OnFreeNode = [](TBaseDataTree* T, PDataNode Node) { DestroyNodeData<TRow>(*T, Node); };
        tree.SetRootNodeCount(10);
        EXPECT_EQ(live, 0); // nothing reached yet, nothing constructed
        // This call is what reaches the nodes: counting them all initializes them, so live goes
        // from 0 to 10 between the two checks around it.
        EXPECT_EQ(tree.TotalCount(), 10u);
        EXPECT_EQ(live, 10);
        tree.DeleteNode(tree.GetFirst());
        EXPECT_EQ(live, 9);
    }
    // The end of the block destroys the tree, which must fire OnFreeNode for the nine nodes still
    // in it.
    EXPECT_EQ(live, 0);
}

TEST(NodeStore, RootNodeCountCreatesUninitializedNodes)
{
    TBaseDataTree tree(nullptr);
    int inits = 0;
    tree.OnInitNode = [&](TBaseDataTree*, PDataNode, PDataNode, TDataNodeInitStates&) { ++inits; };
    tree.SetRootNodeCount(1000);
    // Checked before any of the calls below, so it covers the effect of SetRootNodeCount alone.
    EXPECT_EQ(inits, 0);
    EXPECT_EQ(tree.VisibleCount(), 1000u);
    // The root's own 18 pixels plus 1000 nodes of 18 each, 18018 in all; the heights must add up
    // although no node was initialized.
    EXPECT_EQ(tree.RootNode()->TotalHeight, 18u + 1000u * 18u);
    EXPECT_TRUE(TreeIsConsistent(tree));
}

TEST(NodeStore, InitialUserDataNeedsRoomForAPointer)
{
    TBaseDataTree tree(nullptr);
    int value = 0;
    try {
        // No OnGetNodeDataSize handler is set, so the node has no space in which to keep the
        // pointer.
        tree.AddChild(nullptr, &value);
        FAIL() << "expected error 2008";
    } catch (const EDataTreeError& e) {
        EXPECT_EQ(e.HelpContext, 2008);
    }
    EXPECT_EQ(tree.RootNodeCount(), 1u); // the node stays added
}

TEST(NodeStore, FreeNodeFiresOnlyForReachedNodes)
{
    TBaseDataTree tree(nullptr);
    int freed = 0;
    tree.OnFreeNode = [&](TBaseDataTree*, PDataNode) { ++freed; };
    tree.SetRootNodeCount(5);
    // Initializes the first of the five nodes. Clear then removes all five, but the event is
    // expected for this one alone.
    tree.GetFirst();
    tree.Clear();
    EXPECT_EQ(freed, 1);
}

// Every script starts with an empty tree. The steps within one depend on each other, so inserting,
// removing or reordering a step changes which nodes Top finds in the later ones.
TEST(NodeStore, ScriptsKeepEveryTotalConsistent)
{
    // Each script runs step by step; the checker walks the whole tree after every step.
    const std::vector<std::vector<TStep>> scripts = {
        {
            {"add three top-level nodes",
             [](TTaggedTree& t) {
                 for (int i = 0; i < 3; ++i)
                     t.Add(nullptr);
             }},
            {"add children to the first",
             [](TTaggedTree& t) {
                 for (int i = 0; i < 4; ++i)
                     t.Add(t.Top(0));
             }},
            {"expand the first", [](TTaggedTree& t) { t.Tree.ToggleNode(t.Top(0)); }},
            {"add a grandchild", [](TTaggedTree& t) { t.Add(t.Top(0)->FirstChild); }},
            {"expand the child", [](TTaggedTree& t) { t.Tree.ToggleNode(t.Top(0)->FirstChild); }},
            {"hide the child", [](TTaggedTree& t) { t.Tree.SetNodeVisible(t.Top(0)->FirstChild, false); }},
            {"height of hidden child",
             [](TTaggedTree& t) { t.Tree.SetNodeHeight(t.Top(0)->FirstChild, 40); }},
            {"add below hidden child", [](TTaggedTree& t) { t.Add(t.Top(0)->FirstChild); }},
            {"show the child", [](TTaggedTree& t) { t.Tree.SetNodeVisible(t.Top(0)->FirstChild, true); }},
            {"collapse the first", [](TTaggedTree& t) { t.Tree.ToggleNode(t.Top(0)); }},
            {"delete the second child",
             [](TTaggedTree& t) { t.Tree.DeleteNode(t.Top(0)->FirstChild->NextSibling); }},
            {"full expand", [](TTaggedTree& t) { t.Tree.FullExpand(); }},
            {"full collapse", [](TTaggedTree& t) { t.Tree.FullCollapse(); }},
            {"clear", [](TTaggedTree& t) { t.Tree.Clear(); }},
        },
        {
            {"insert first at root", [](TTaggedTree& t) { t.Insert(nullptr, amInsertBefore); }},
            {"insert after it", [](TTaggedTree& t) { t.Insert(t.Top(0), amInsertAfter); }},
            {"insert before it", [](TTaggedTree& t) { t.Insert(t.Top(0), amInsertBefore); }},
            {"add child first", [](TTaggedTree& t) { t.Insert(t.Top(1), amAddChildFirst); }},
            {"add child last", [](TTaggedTree& t) { t.Insert(t.Top(1), amAddChildLast); }},
            {"hide a child in a collapsed parent",
             [](TTaggedTree& t) { t.Tree.SetNodeVisible(t.Top(1)->FirstChild, false); }},
            {"expand the parent", [](TTaggedTree& t) { t.Tree.ToggleNode(t.Top(1)); }},
            {"insert a hidden node",
             [](TTaggedTree& t) {
                 // The node is connected while visible and hidden afterwards, so the totals must
                 // first take it in and then give it up again, under a parent that is expanded by
                 // now.
                 PDataNode n = t.Tree.InsertNode(t.Top(1)->LastChild, amInsertAfter);
                 *t.Tree.GetNodeData<int>(n) = t.NextTag++;
                 t.Tree.SetNodeVisible(n, false);
             }},
            {"move a subtree into another",
             [](TTaggedTree& t) { t.Tree.MoveTo(t.Top(1), t.Top(0), amAddChildLast, false); }},
            {"move it back",
             [](TTaggedTree& t) { t.Tree.MoveTo(t.Top(0)->FirstChild, t.Top(0), amInsertAfter, false); }},
            {"copy a subtree",
             [](TTaggedTree& t) { t.Tree.CopyTo(t.Top(1), t.Top(2), amAddChildFirst, false); }},
            {"sort the top level",
             [](TTaggedTree& t) {
                 t.Tree.OnCompareNodes = [](TBaseDataTree* T, PDataNode A, PDataNode B, TColumnIndex,
                                            int& R) {
                     // B minus A puts larger tags first in an ascending sort. The top level stands
                     // at 2, 0, 1 here and should become 2, 1, 0, so the sort has real work to do.
                     R = *T->GetNodeData<int>(B) - *T->GetNodeData<int>(A);
                 };
                 t.Tree.SortTree(0, sdAscending);
             }},
            {"hide a top-level node", [](TTaggedTree& t) { t.Tree.SetNodeVisible(t.Top(0), false); }},
            {"delete children", [](TTaggedTree& t) { t.Tree.DeleteChildren(t.Top(1)); }},
            {"delete a hidden node", [](TTaggedTree& t) { t.Tree.DeleteNode(t.Top(0)); }},
        },
        {
            {"bulk add in an update",
             [](TTaggedTree& t) {
                 t.Tree.BeginUpdate();
                 // Every fifth pass, starting with i = 0, adds a top-level node, so Top(0) exists
                 // before the first child needs it. The result is 10 top-level nodes, the first of
                 // them with 40 children.
                 for (int i = 0; i < 50; ++i)
                     t.Add(i % 5 ? t.Top(0) : nullptr);
                 // Must come before the step ends, as the checker runs right after it and should
                 // see the tree outside the update.
                 t.Tree.EndUpdate();
             }},
            {"expand everything", [](TTaggedTree& t) { t.Tree.FullExpand(); }},
            {"grow child count", [](TTaggedTree& t) { t.Tree.SetNodeChildCount(t.Top(1), 7); }},
            {"full expand of one node", [](TTaggedTree& t) { t.Tree.FullExpand(t.Top(1)); }},
            {"full collapse of one node", [](TTaggedTree& t) { t.Tree.FullCollapse(t.Top(0)); }},
            {"full expand of it again", [](TTaggedTree& t) { t.Tree.FullExpand(t.Top(0)); }},
            {"shrink child count", [](TTaggedTree& t) { t.Tree.SetNodeChildCount(t.Top(0), 3); }},
            {"select and delete selected",
             [](TTaggedTree& t) {
                 t.Tree.SetSelected(t.Top(0), true);
                 // FirstChild is valid because the step before left the first node three children.
                 t.Tree.SetSelected(t.Top(0)->FirstChild, true);
                 t.Tree.SetSelected(t.Top(2), true);
                 t.Tree.DeleteSelectedNodes();
             }},
            {"move children only after node",
             [](TTaggedTree& t) { t.Tree.MoveTo(t.Top(0), t.Top(0), amInsertAfter, true); }},
            {"reset a node", [](TTaggedTree& t) { t.Tree.ResetNode(t.Top(0)); }},
        },
    };
    for (size_t i = 0; i < scripts.size(); ++i) {
        SCOPED_TRACE("script " + std::to_string(i));
        RunScript(scripts[i]);
    }
}

TEST(NodeStore, HiddenNodesAddNoHeightToTheirParent)
{
    TTaggedTree t;
    PDataNode parent = t.Add(nullptr);
    PDataNode a = t.Add(parent);
    t.Add(parent);
    // Expanded first, because the children of a collapsed node would add no height and the check
    // below would prove nothing about hiding.
    t.Tree.ToggleNode(parent);
    t.Tree.SetNodeVisible(a, false);
    // The parent's own 18 pixels plus 18 for the one child still shown; the hidden one adds
    // nothing.
    EXPECT_EQ(parent->TotalHeight, 2u * 18u);
    EXPECT_EQ(t.Tree.VisibleCount(), 2u);
    // A node connected while hidden, under a parent that is itself hidden, is still counted right.
    t.Tree.SetNodeVisible(parent, false);
    // Goes in while both its neighbour and its parent are hidden, then the three are shown or
    // hidden one by one, so a total missed at insertion would surface in the later checks.
    PDataNode b = t.Tree.InsertNode(a, amInsertAfter);
    EXPECT_TRUE(TreeIsConsistent(t.Tree));
    t.Tree.SetNodeVisible(parent, true);
    t.Tree.SetNodeVisible(a, true);
    t.Tree.SetNodeVisible(b, false);
    EXPECT_TRUE(TreeIsConsistent(t.Tree));
    // The parent, a and the untouched second child; b is hidden.
    EXPECT_EQ(t.Tree.VisibleCount(), 3u);
}

TEST(NodeStore, DeletingTheOnlyVisibleChildMarksAllChildrenHidden)
{
    TTaggedTree t;
    PDataNode parent = t.Add(nullptr);
    PDataNode shown = t.Add(parent);
    PDataNode hidden = t.Add(parent);
    t.Tree.SetNodeVisible(hidden, false);
    EXPECT_FALSE(parent->States & vsAllChildrenHidden);
    // No visibility changes here, only the set of children, so deletion itself has to bring the
    // parent's flag up to date.
    t.Tree.DeleteNode(shown);
    EXPECT_TRUE(parent->States & vsAllChildrenHidden);
}

TEST(NodeStore, MoveIntoOwnSubtreeIsRefused)
{
    TTaggedTree t;
    PDataNode parent = t.Add(nullptr);
    PDataNode child = t.Add(parent);
    try {
        t.Tree.MoveTo(parent, child, amAddChildLast, false);
        FAIL() << "expected error 2001";
    } catch (const EDataTreeError& e) {
        EXPECT_EQ(e.HelpContext, 2001);
    }
    // The refusal has to come before any link is changed: a parent placed under its own child
    // would form a cycle cut off from the root.
    EXPECT_EQ(child->Parent, parent);
    EXPECT_TRUE(TreeIsConsistent(t.Tree));
}

// One way to transfer nodes: where they attach, whether the target lies in a second tree, and
// whether they are copied or moved.
struct TAttachCase {
    TVTNodeAttachMode Mode;
    bool OtherTree;
    bool Copy;
};

class MoveCopyOrder : public ::testing::TestWithParam<TAttachCase> {};

// Transfers the children of one node, without the node itself, and checks that they arrive in
// their old order. Attaching them one after another at a fixed spot, as amInsertAfter or
// amAddChildFirst might suggest, would turn 1, 2, 3, 4 into 4, 3, 2, 1.
TEST_P(MoveCopyOrder, ChildrenKeepTheirSourceOrder)
{
    const TAttachCase c = GetParam();
    TTaggedTree source, other;
    // Otherwise the second tree's own nodes would carry tags 0 to 2 and pass the filter below as
    // transferred ones.
    other.NextTag = 100; // tags stay unique across both trees
    PDataNode from = source.Add(nullptr);
    for (int i = 0; i < 4; ++i)
        source.Add(from);
    // Taken before the transfer, since a move empties the source node. The parent has tag 0, so
    // this is 1, 2, 3, 4.
    std::vector<int> expected = ChildTags(source.Tree, from);
    TTaggedTree& dest = c.OtherTree ? other : source;
    PDataNode anchorParent = dest.Add(nullptr);
    PDataNode anchor = dest.Add(anchorParent);
    // A second sibling, so that amInsertAfter has to fit the nodes between two existing ones.
    dest.Add(anchorParent);
    // Writing the tag here and reading it back in OnLoadNode gives copied nodes the tags of their
    // originals, by which they are recognised below.
    dest.Tree.OnSaveNode = source.Tree.OnSaveNode = [](TBaseDataTree* T, PDataNode N, TStream& S) {
        S.WriteBuffer(T->GetNodeData<int>(N), sizeof(int));
    };
    dest.Tree.OnLoadNode = [](TBaseDataTree* T, PDataNode N, TStream& S) {
        S.ReadBuffer(T->GetNodeData<int>(N), sizeof(int));
    };
    // The child modes attach to the parent and the sibling modes to one of its children, so in
    // every mode the nodes land below anchorParent.
    PDataNode target = (c.Mode == amAddChildFirst || c.Mode == amAddChildLast) ? anchorParent : anchor;
    if (c.Copy)
        source.Tree.CopyTo(from, target, c.Mode, true);
    else
        source.Tree.MoveTo(from, target, c.Mode, true);
    std::vector<int> got = ChildTags(dest.Tree, anchorParent);
    // Drops the nodes that were there before. For a move within one tree with amInsertAfter, got
    // is 6, 1, 2, 3, 4, 7 and landed is 1, 2, 3, 4.
    std::vector<int> landed;
    for (int tag : got)
        if (std::find(expected.begin(), expected.end(), tag) != expected.end())
            landed.push_back(tag);
    EXPECT_EQ(landed, expected);
    EXPECT_TRUE(TreeIsConsistent(source.Tree));
    EXPECT_TRUE(TreeIsConsistent(other.Tree));
}

// Moves cover the four modes both within a tree and across two. Copies cover each mode once, with
// amAddChildLast as the one that crosses trees.
INSTANTIATE_TEST_SUITE_P(
    AllModes, MoveCopyOrder,
    ::testing::Values(TAttachCase{amInsertBefore, false, false}, TAttachCase{amInsertAfter, false, false},
                      TAttachCase{amAddChildFirst, false, false}, TAttachCase{amAddChildLast, false, false},
                      TAttachCase{amInsertBefore, true, false}, TAttachCase{amInsertAfter, true, false},
                      TAttachCase{amAddChildFirst, true, false}, TAttachCase{amAddChildLast, true, false},
                      TAttachCase{amInsertBefore, false, true}, TAttachCase{amInsertAfter, false, true},
                      TAttachCase{amAddChildFirst, false, true}, TAttachCase{amAddChildLast, true, true}));

TEST(NodeStore, CopyIntoReadOnlyTreeChangesNothing)
{
    TTaggedTree a, b;
    PDataNode n = a.Add(nullptr);
    b.Tree.TreeOptions().SetMiscOptions(b.Tree.TreeOptions().MiscOptions() | toReadOnly);
    // The target is the tree itself, not a node in it. A refusal shows as a null result here, not
    // as an exception.
    EXPECT_EQ(a.Tree.CopyTo(n, &b.Tree, amAddChildLast, false), nullptr);
    EXPECT_EQ(b.Tree.RootNodeCount(), 0u);
}

TEST(NodeStore, DeleteDuringIterationIsAnAssertion)
{
    TTaggedTree t;
    t.Add(nullptr);
    EXPECT_THROW(t.Tree.IterateSubtree(
                     nullptr, [](TBaseDataTree* T, PDataNode N, void*, bool&) { T->DeleteNode(N); }, nullptr),
                 EDataTreeAssertion);
    // The exception leaves the iteration halfway, so the state has to be cleared on that path too,
    // or the tree would go on counting as being iterated.
    EXPECT_FALSE(t.Tree.HasState(tsIterating));
}

TEST(NodeStore, ExpandingANodeWithoutChildrenLeavesItCollapsed)
{
    TBaseDataTree tree(nullptr);
    int expanded = 0;
    tree.OnInitNode = [](TBaseDataTree*, PDataNode, PDataNode, TDataNodeInitStates& S) {
        S |= ivsHasChildren;
    };
    // Takes back what OnInitNode promised: the node claims to have children, but none turn up when
    // it is expanded. Both flags must then be off and OnExpanded must stay silent.
    tree.OnInitChildren = [](TBaseDataTree*, PDataNode, uint32_t& Count) { Count = 0; };
    tree.OnExpanded = [&](TBaseDataTree*, PDataNode) { ++expanded; };
    tree.SetRootNodeCount(1);
    PDataNode n = tree.GetFirst();
    tree.ToggleNode(n);
    EXPECT_FALSE(n->States & vsExpanded);
    EXPECT_FALSE(n->States & vsHasChildren);
    EXPECT_EQ(expanded, 0);
}

TEST(NodeStore, AutoFreeOnCollapseAsksForChildrenAgain)
{
    TBaseDataTree tree(nullptr);
    int asked = 0;
    tree.TreeOptions().SetAutoOptions(tree.TreeOptions().AutoOptions() | toAutoFreeOnCollapse);
    tree.OnInitNode = [](TBaseDataTree*, PDataNode P, PDataNode, TDataNodeInitStates& S) {
        // Top-level nodes get a null parent here, so the root node alone claims children and the
        // three below it are leaves.
        if (!P)
            S |= ivsHasChildren;
    };
    tree.OnInitChildren = [&](TBaseDataTree*, PDataNode, uint32_t& Count) {
        ++asked;
        Count = 3;
    };
    tree.SetRootNodeCount(1);
    PDataNode n = tree.GetFirst();
    tree.ToggleNode(n);
    // The first toggle expanded the node and asked once; this one collapses it and must free its
    // three children. The third has to ask again, which makes two.
    tree.ToggleNode(n);
    EXPECT_EQ(n->ChildCount, 0u);
    tree.ToggleNode(n);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(TreeIsConsistent(tree));
}
