// A node handed to a tree that does not hold it: every method that takes a node refuses it with the tree's
// own error and leaves both trees and their handlers untouched, while the same call with the tree's own
// node goes through, and nodes still move and copy between two trees. Each run once with freed memory
// filled, once on the ordinary heap.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/Graphics.h"
#include "framework/Streams.h"
#include "framework/testing/BothHeaps.h"
#include "treeview/DataStringTree.h"
#include "treeview/tests/DeepChain.h"
#include "treeview/tests/TreeChecker.h"

namespace {

// The tests compare messages as whole strings, so these two texts must match the trees' own word
// for word. The second one is expected only when the refused node is the source of MoveTo or
// CopyTo.
const String OwnError = L"The tree must contain the node.";
const String SourceError = L"The source tree must contain the source node.";

// A string tree whose range selections a test can ask for as the keyboard and the mouse do.
struct TRangeTree : TDataStringTree {
    using TBaseDataTree::SelectRange;
    using TBaseDataTree::ToggleRange;
    using TBaseDataTree::UnselectRange;
    using TDataStringTree::TDataStringTree;
};

// Two string trees. A's node Child stands under the expanded Top and says it has children that are not
// made yet; both trees' handlers count every node of the other tree they are handed.
struct TTwoTrees {
    TRangeTree A{nullptr}, B{nullptr};
    PDataNode Top = nullptr, Child = nullptr, Other = nullptr;
    // Raised by the handlers below whenever a tree passes them a node that belongs elsewhere.
    // Tests that read it expect 0, even after a refused call, so a refusal has to come before an
    // event is raised for the foreign node.
    int ForeignSeen = 0;

    // The handlers are set before the first node is added, so events raised while the trees are
    // being filled are counted too.
    TTwoTrees()
    {
        for (TDataStringTree* t : {&A, &B}) {
            // Each handler carries the address of this object and of its own tree, so a TTwoTrees
            // must stay where it was built and must not be copied or moved.
            auto seen = [this, t](PDataNode N) {
                // A null N is passed over, so an event that names no node does not count as
                // foreign.
                if (N && TBaseDataTree::TreeOfNode(N) != t)
                    ++ForeignSeen;
            };
            // The misc options are added to those already set, while the selection options on the
            // next line replace the earlier ones. Check support, editing and multiple selection
            // are switched on for the check, edit and range calls in the tables below.
            t->TreeOptions().SetMiscOptions(t->TreeOptions().MiscOptions() | toCheckSupport | toEditable);
            t->TreeOptions().SetSelectionOptions(toMultiSelect);
            t->OnInitNode = [seen](TBaseDataTree*, PDataNode, PDataNode N, TDataNodeInitStates&) { seen(N); };
            t->OnInitChildren = [seen](TBaseDataTree*, PDataNode N, uint32_t& Count) {
                seen(N);
                // A count that is already set is kept; only zero becomes 2. Child starts with no
                // children made, so initialising them gives it exactly two, a number the move and
                // copy test relies on.
                if (!Count)
                    Count = 2;
            };
            t->OnMeasureItem = [seen](TBaseDataTree*, TCanvas*, PDataNode N, int&) { seen(N); };
            t->OnCompareNodes = [seen](TBaseDataTree*, PDataNode N1, PDataNode N2, TColumnIndex, int&) {
                seen(N1);
                seen(N2);
            };
            t->OnGetText = [seen](TBaseDataTree*, PDataNode N, TColumnIndex, TVSTTextType, String&) { seen(N); };
            t->OnNewText = [seen](TBaseDataTree*, PDataNode N, TColumnIndex, const String&) { seen(N); };
            t->OnHotChange = [seen](TBaseDataTree*, PDataNode, PDataNode N) { seen(N); };
            t->OnChecking = [seen](TBaseDataTree*, PDataNode N, TCheckState&, bool&) { seen(N); };
            t->OnFreeNode = [seen](TBaseDataTree*, PDataNode N) { seen(N); };
            t->OnStructureChange = [seen](TBaseDataTree*, PDataNode N, TChangeReason) { seen(N); };
        }
        Top = A.AddChild(nullptr);
        Child = A.AddChild(Top);
        Other = A.AddChild(nullptr);
        // With Top expanded, Child is not hidden under a collapsed parent. Its own children stay
        // unmade, so a call that starts initialising them before refusing the node changes Child's
        // count or states, and the snapshot shows it.
        A.SetNodeExpanded(Top, true);
        A.SetNodeHasChildren(Child, true);
        // B gets a top node with one child, so it has a live node of its own to act as target, and
        // a node appended under that one is not its only child.
        PDataNode b = B.AddChild(nullptr);
        B.AddChild(b);
    }
};

// What a refused call must leave as it was.
struct TSnapshot {
    // The fields cover both sides of a wrong call: the counts and heights of the trees, Child's
    // own data, which a foreign tree might write to, and B's selection, focus, hot node and drop
    // target, which might end up pointing at a node of A.
    uint32_t TotalA, TotalB, ShownA, ShownB, SelectedB;
    uint64_t HeightA;
    TDataNodeStates ChildStates;
    uint32_t ChildCount;
    uint16_t ChildHeight;
    TCheckState ChildCheck;
    TCheckType ChildCheckType;
    PDataNode FocusB, HotB, DropB;
    // The defaulted comparison goes member by member, so a field added here takes part by itself,
    // but it must also be filled in Take at the same position.
    bool operator==(const TSnapshot&) const = default;
};

// Child is read through its pointer, so it must still be alive. That is why the tests take a
// second snapshot only after a call that had to be refused: an accepted DeleteNode, for example,
// would have freed Child.
TSnapshot Take(TTwoTrees& T)
{
    return {T.A.RootNode()->TotalCount, T.B.RootNode()->TotalCount, T.A.VisibleCount(), T.B.VisibleCount(),
            T.B.SelectedCount(),        T.A.RootNode()->TotalHeight, T.Child->States,    T.Child->ChildCount,
            T.Child->NodeHeight,        T.Child->CheckState,         T.Child->CheckType, T.B.FocusedNode(),
            T.B.HotNode(),              T.B.DropTargetNode()};
}

// A stream of one node, as a tree saves it.
void FillNodeStream(TMemoryStream& Stream)
{
    TDataStringTree source(nullptr);
    source.AddChild(nullptr);
    source.SaveToStream(Stream);
    // Saving leaves the position at the end of the data, and a reader starting there would find
    // nothing, so it goes back to the start.
    Stream.SetPosition(0);
}

// One method call with the node left open. Results are dropped, because the tests judge a call by
// the exception it throws and by the state it leaves behind.
struct TNodeCall {
    const char* Method;
    std::function<void(TDataStringTree& Tree, PDataNode Node)> Run;
    // Points at one of the constants above rather than holding a copy. Entries that name no error
    // expect the general one; MoveTo and CopyTo override it, since their node is the source.
    const String* Error = &OwnError;
};

const std::vector<TNodeCall>& EveryNodeCall()
{
    // Built once, on the first call, and shared by the tests that walk it. Each entry has to work
    // in two ways: refuse a foreign or deleted node, and go through without an exception for A's
    // own Child. The other arguments must therefore be valid for a live node, or the second run
    // fails for a reason unrelated to ownership.
    static const std::vector<TNodeCall> calls = {
        // node store
        {"AddChild", [](TDataStringTree& T, PDataNode N) { T.AddChild(N); }},
        {"InsertNode", [](TDataStringTree& T, PDataNode N) { T.InsertNode(N, amInsertAfter); }},
        {"DeleteNode", [](TDataStringTree& T, PDataNode N) { T.DeleteNode(N); }},
        {"DeleteChildren", [](TDataStringTree& T, PDataNode N) { T.DeleteChildren(N); }},
        {"SetNodeChildCount", [](TDataStringTree& T, PDataNode N) { T.SetNodeChildCount(N, 5); }},
        {"ResetNode", [](TDataStringTree& T, PDataNode N) { T.ResetNode(N); }},
        {"ValidateNode", [](TDataStringTree& T, PDataNode N) { T.ValidateNode(N, true); }},
        {"ValidateChildren", [](TDataStringTree& T, PDataNode N) { T.ValidateChildren(N, true); }},
        {"ReinitNode", [](TDataStringTree& T, PDataNode N) { T.ReinitNode(N, true); }},
        {"ReinitChildren", [](TDataStringTree& T, PDataNode N) { T.ReinitChildren(N, true); }},
        {"MoveTo (source)", [](TDataStringTree& T, PDataNode N) { T.MoveTo(N, &T, amAddChildLast, false); },
         &SourceError},
        {"CopyTo (source)", [](TDataStringTree& T, PDataNode N) { T.CopyTo(N, &T, amAddChildLast, false); },
         &SourceError},
        {"SetNodeExpanded", [](TDataStringTree& T, PDataNode N) { T.SetNodeExpanded(N, false); }},
        {"ToggleNode", [](TDataStringTree& T, PDataNode N) { T.ToggleNode(N); }},
        {"FullExpand", [](TDataStringTree& T, PDataNode N) { T.FullExpand(N); }},
        {"FullCollapse", [](TDataStringTree& T, PDataNode N) { T.FullCollapse(N); }},
        {"SetNodeVisible", [](TDataStringTree& T, PDataNode N) { T.SetNodeVisible(N, false); }},
        {"GetNodeVisible", [](TDataStringTree& T, PDataNode N) { T.GetNodeVisible(N); }},
        {"GetNodeFullyVisible", [](TDataStringTree& T, PDataNode N) { T.GetNodeFullyVisible(N); }},
        {"SetNodeHasChildren", [](TDataStringTree& T, PDataNode N) { T.SetNodeHasChildren(N, false); }},
        {"GetNodeHeight", [](TDataStringTree& T, PDataNode N) { T.GetNodeHeight(N); }},
        {"SetNodeHeight", [](TDataStringTree& T, PDataNode N) { T.SetNodeHeight(N, 40); }},
        {"MeasureItemHeight", [](TDataStringTree& T, PDataNode N) { T.MeasureItemHeight(nullptr, N); }},
        {"Sort", [](TDataStringTree& T, PDataNode N) { T.Sort(N, NoColumn, sdAscending); }},
        // navigation
        {"GetFirstChild", [](TDataStringTree& T, PDataNode N) { T.GetFirstChild(N); }},
        {"GetFirstChildNoInit", [](TDataStringTree& T, PDataNode N) { T.GetFirstChildNoInit(N); }},
        {"GetLastChild", [](TDataStringTree& T, PDataNode N) { T.GetLastChild(N); }},
        {"GetNext", [](TDataStringTree& T, PDataNode N) { T.GetNext(N); }},
        {"GetNextNoInit", [](TDataStringTree& T, PDataNode N) { T.GetNextNoInit(N); }},
        {"GetPrevious", [](TDataStringTree& T, PDataNode N) { T.GetPrevious(N); }},
        {"GetLast", [](TDataStringTree& T, PDataNode N) { T.GetLast(N); }},
        {"GetNextSibling", [](TDataStringTree& T, PDataNode N) { T.GetNextSibling(N); }},
        {"GetFirstVisible", [](TDataStringTree& T, PDataNode N) { T.GetFirstVisible(N); }},
        {"GetNextVisible", [](TDataStringTree& T, PDataNode N) { T.GetNextVisible(N); }},
        {"GetPreviousVisible", [](TDataStringTree& T, PDataNode N) { T.GetPreviousVisible(N); }},
        {"GetLastVisibleChild", [](TDataStringTree& T, PDataNode N) { T.GetLastVisibleChild(N); }},
        {"GetNextLevel", [](TDataStringTree& T, PDataNode N) { T.GetNextLevel(N, 0); }},
        {"GetNextSelected", [](TDataStringTree& T, PDataNode N) { T.GetNextSelected(N); }},
        {"GetNodeLevel", [](TDataStringTree& T, PDataNode N) { T.GetNodeLevel(N); }},
        {"AbsoluteIndex", [](TDataStringTree& T, PDataNode N) { T.AbsoluteIndex(N); }},
        {"GetVisibleParent", [](TDataStringTree& T, PDataNode N) { T.GetVisibleParent(N); }},
        {"HasAsParent", [](TDataStringTree& T, PDataNode N) { T.HasAsParent(N, T.RootNode()); }},
        {"IterateSubtree",
         [](TDataStringTree& T, PDataNode N) {
             // The callback does nothing, as the entry is only about whether the starting node is
             // accepted.
             T.IterateSubtree(
                 N, [](TBaseDataTree*, PDataNode, void*, bool&) {}, nullptr);
         }},
        // selection, checks, focus and scrolling
        {"SetNodeSelected", [](TDataStringTree& T, PDataNode N) { T.SetNodeSelected(N, true); }},
        {"SetNodeCheckState", [](TDataStringTree& T, PDataNode N) { T.SetNodeCheckState(N, csCheckedNormal); }},
        {"SetNodeCheckType", [](TDataStringTree& T, PDataNode N) { T.SetNodeCheckType(N, ctCheckBox); }},
        {"SetFocusedNode", [](TDataStringTree& T, PDataNode N) { T.SetFocusedNode(N); }},
        {"SetHotNode", [](TDataStringTree& T, PDataNode N) { T.SetHotNode(N); }},
        {"SetDropTarget", [](TDataStringTree& T, PDataNode N) { T.SetDropTarget(N, dmOnNode); }},
        {"ScrollIntoView", [](TDataStringTree& T, PDataNode N) { T.ScrollIntoView(N, false); }},
        {"SetTopNode", [](TDataStringTree& T, PDataNode N) { T.SetTopNode(N); }},
        {"SetBottomNode", [](TDataStringTree& T, PDataNode N) { T.SetBottomNode(N); }},
        // painting and places
        {"InvalidateNode", [](TDataStringTree& T, PDataNode N) { T.InvalidateNode(N); }},
        {"InvalidateChildren", [](TDataStringTree& T, PDataNode N) { T.InvalidateChildren(N, true); }},
        {"InvalidateToBottom", [](TDataStringTree& T, PDataNode N) { T.InvalidateToBottom(N); }},
        {"RepaintNode", [](TDataStringTree& T, PDataNode N) { T.RepaintNode(N); }},
        {"GetDisplayRect", [](TDataStringTree& T, PDataNode N) { T.GetDisplayRect(N, NoColumn, false); }},
        {"GetNodeTop", [](TDataStringTree& T, PDataNode N) { T.GetNodeTop(N); }},
        // text and editing
        {"Text", [](TDataStringTree& T, PDataNode N) { T.Text(N, NoColumn); }},
        {"SetText", [](TDataStringTree& T, PDataNode N) { T.SetText(N, NoColumn, L"new"); }},
        {"Path", [](TDataStringTree& T, PDataNode N) { T.Path(N, NoColumn, ttNormal, L'/'); }},
        {"ComputeNodeHeight",
         [](TDataStringTree& T, PDataNode N) {
             // The bitmap supplies a canvas to measure on and lives until the lambda returns, so
             // the canvas stays valid for the whole call.
             TBitmap scratch;
             T.ComputeNodeHeight(scratch.Canvas(), N, NoColumn);
         }},
        {"CanEdit", [](TDataStringTree& T, PDataNode N) { T.CanEdit(N, NoColumn); }},
        // streams and data exchange
        {"SaveToStream",
         [](TDataStringTree& T, PDataNode N) {
             TMemoryStream stream;
             T.SaveToStream(stream, N);
         }},
        {"AddFromStream",
         [](TDataStringTree& T, PDataNode N) {
             TMemoryStream stream;
             // The stream is filled with one saved node first, so that the run with the tree's own
             // node has something to load and a refusal can only be about N.
             FillNodeStream(stream);
             T.AddFromStream(stream, N);
         }},
        {"ProcessOLEData",
         [](TDataStringTree& T, PDataNode N) {
             T.ProcessOLEData(nullptr, ChainData(2).Get(), N, amAddChildLast, false);
         }},
        {"ProcessDrop",
         [](TDataStringTree& T, PDataNode N) {
             DWORD effect = DROPEFFECT_COPY;
             T.ProcessDrop(ChainData(2).Get(), N, effect, amAddChildLast);
         }},
    };
    return calls;
}

} // namespace

// Each entry gets two fresh pairs of trees, because an accepted call may alter or delete the nodes
// that the next check would need. First B is handed A's Child and must refuse it, then A is handed
// the same node and must accept it.
TEST(NodeOwnership, EveryMethodRefusesANodeOfAnotherTreeAndTakesItsOwn)
{
    OnBothHeaps([] {
        for (const TNodeCall& call : EveryNodeCall()) {
            SCOPED_TRACE(call.Method);
            {
                TTwoTrees t;
                TSnapshot before = Take(t);
                // Stays empty when nothing is thrown. A method that silently accepts the foreign
                // node therefore fails the comparison with the expected message, just as one that
                // throws a different message does.
                String reported;
                try {
                    call.Run(t.B, t.Child);
                } catch (const Exception& E) {
                    reported = E.Message;
                }
                EXPECT_EQ(reported, *call.Error);
                EXPECT_TRUE(Take(t) == before);
                EXPECT_EQ(t.ForeignSeen, 0);
                EXPECT_TRUE(TreeIsConsistent(t.A));
                EXPECT_TRUE(TreeIsConsistent(t.B));
            }
            {
                TTwoTrees t;
                String reported;
                try {
                    call.Run(t.A, t.Child);
                } catch (const Exception& E) {
                    reported = E.Message;
                }
                // Comparing with the empty string instead of a flag makes a failure print the
                // message of the unexpected refusal. No snapshot is compared here, since an
                // accepted call is free to change the tree.
                EXPECT_EQ(reported, L"") << "with the tree's own node";
                EXPECT_EQ(t.ForeignSeen, 0);
                EXPECT_TRUE(TreeIsConsistent(t.A));
            }
        }
    });
}

TEST(NodeOwnership, NodesMovedOrCopiedToAnotherTreeBelongToIt)
{
    struct {
        const char* Operation;
        bool Move, ChildrenOnly;
    } cases[] = {{"move", true, false}, {"move children", true, true}, {"copy", false, false},
                 {"copy children", false, true}};
    OnBothHeaps([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Operation);
            TTwoTrees t;
            // The children have to exist before the transfer, so that the number of nodes that
            // arrive is fixed beforehand.
            PDataNode grand = t.A.GetFirstChild(t.Child); // the children are made here
            ASSERT_NE(grand, nullptr);
            PDataNode target = t.B.GetFirst();
            uint32_t before = t.B.RootNode()->TotalCount;
            if (c.Move)
                EXPECT_TRUE(t.A.MoveTo(t.Child, target, amAddChildLast, c.ChildrenOnly));
            else
                EXPECT_NE(t.A.CopyTo(t.Child, target, amAddChildLast, c.ChildrenOnly), nullptr);
            // OnInitChildren turned Child's zero count into 2. Moving or copying the whole node
            // therefore adds Child and its two children, 3 in all, while the children-only cases
            // add just the 2.
            EXPECT_EQ(t.B.RootNode()->TotalCount, before + (c.ChildrenOnly ? 2 : 3));
            EXPECT_TRUE(TreeIsConsistent(t.A));
            EXPECT_TRUE(TreeIsConsistent(t.B));
            // B now works on what arrived, and A refuses it.
            PDataNode arrived = t.B.GetLastChild(target);
            ASSERT_NE(arrived, nullptr);
            // The arrived node may be one that A itself held a moment ago, so A must go by the
            // present owner. The throw also has to come before anything is selected, or the count
            // of 1 below would not prove that B did the selecting.
            EXPECT_THROW(t.A.SetNodeSelected(arrived, true), EDataTreeAssertion);
            t.B.SetNodeSelected(arrived, true);
            t.B.SetNodeCheckState(arrived, csCheckedNormal);
            EXPECT_EQ(t.B.SelectedCount(), 1u);
            // Deleted while selected and checked, so B has to drop it from its selection as well.
            // In the whole-node cases its two children go with it; in the children-only cases it
            // is just the last of the two.
            t.B.DeleteNode(arrived);
            EXPECT_TRUE(TreeIsConsistent(t.B));
            // Read at the end, so it covers the transfer, the work on the arrived node and its
            // deletion in both trees.
            EXPECT_EQ(t.ForeignSeen, 0);
        }
    });
}

TEST(NodeOwnership, PastedAndLoadedNodesBelongToTheTreeTheyWentInto)
{
    OnBothHeaps([] {
        TTwoTrees t;
        // The pasted nodes go in beside B's first node, so the stream saved next holds nodes B
        // made itself together with nodes that came from outside.
        EXPECT_TRUE(t.B.ProcessOLEData(nullptr, ChainData(50).Get(), t.B.GetFirst(), amInsertAfter, false));
        TMemoryStream stream;
        t.B.SaveToStream(stream);
        stream.SetPosition(0);
        // Loading replaces what A held, as the equal totals below require. Top, Child and Other
        // must not be used from here on.
        t.A.LoadFromStream(stream);
        // Validation comes before the counts are compared, so nodes that initialising might add to
        // A would show up as a difference.
        t.A.ValidateNode(nullptr, true);
        EXPECT_EQ(t.A.RootNode()->TotalCount, t.B.RootNode()->TotalCount);
        EXPECT_TRUE(TreeIsConsistent(t.A));
        EXPECT_TRUE(TreeIsConsistent(t.B));
        // A new data size makes every node anew.
        t.A.SetNodeDataSize(64);
        EXPECT_TRUE(TreeIsConsistent(t.A));
    });
}

// ------------------------------------------------------------------------------------ a node gone meanwhile

namespace {

// Runs Body inside Holder's OnChange (set off by selecting Holder's first node), after the handler deleted
// a node of Holder made for it: the node is gone, its memory held back while the handler runs. Body gets
// nil when Gone is false, and then makes its own call with a live node.
void InsideAHandler(TDataStringTree& Holder, bool Gone, const std::function<void(PDataNode Victim)>& Body)
{
    // Holder must already have a node, and its first one must not be selected yet. The victim is
    // added behind it at the top level, so GetFirst below returns another node and selecting it
    // does not touch the victim.
    PDataNode victim = Holder.AddChild(nullptr);
    bool ran = false;
    Holder.OnChange = [&](TBaseDataTree*, PDataNode) {
        // Deleting the victim or running Body may change the selection and raise OnChange again.
        // The flag is set before either happens, so a nested call returns at once instead of
        // deleting the victim twice or running Body inside itself.
        if (ran)
            return;
        ran = true;
        if (Gone)
            Holder.DeleteNode(victim);
        Body(Gone ? victim : nullptr);
    };
    Holder.SetNodeSelected(Holder.GetFirst(), true);
    // The handler refers to locals of this function, so it must be removed before returning; a
    // later change in Holder would otherwise run it on variables that no longer exist.
    Holder.OnChange = nullptr;
    // Without this check, a selection that raised no event would skip Body and its expectations,
    // and the test would pass without testing anything.
    EXPECT_TRUE(ran);
}

// Returns the message of the exception, or an empty string when the call goes through, so one
// comparison serves both the refused and the accepted case.
String Refusal(const std::function<void()>& Call)
{
    try {
        Call();
    } catch (const Exception& E) {
        return E.Message;
    }
    return L"";
}

// A call with the node under test in one role and nodes of tree A that stand in every other role.
struct TRoleCall {
    const char* Role;
    std::function<void(TTwoTrees& T, PDataNode Node)> Run;
    // When set, the victim is created and deleted in B and the live node is B's first, though the
    // method is still called on A.
    bool NodeOfB = false; // the role may hold the other tree's node
    // No entry in the table below overrides this: a bad target, ancestor or range end is reported
    // with the general message, not with the one for the source.
    const String* Error = &OwnError;
};

const std::vector<TRoleCall>& EveryOtherRole()
{
    // Every other role is filled with a live node of A, so a refusal can only concern N. In the
    // live run N is Top or B's first node and each call must be valid with it: the children-only
    // move then takes Top's children out and puts them after Top, and SelectRange (end) covers
    // just Top. The ancestor entry for another tree shows that HasAsParent accepts a live foreign
    // node there and refuses only a deleted one.
    static const std::vector<TRoleCall> calls = {
        {"MoveTo (target)", [](TTwoTrees& T, PDataNode N) { T.A.MoveTo(T.Other, N, amAddChildLast, false); }},
        {"MoveTo (target, children only)",
         [](TTwoTrees& T, PDataNode N) { T.A.MoveTo(T.Top, N, amInsertAfter, true); }},
        {"MoveTo (target in another tree)",
         [](TTwoTrees& T, PDataNode N) { T.A.MoveTo(T.Other, N, amAddChildLast, false); }, true},
        {"CopyTo (target)", [](TTwoTrees& T, PDataNode N) { T.A.CopyTo(T.Other, N, amAddChildLast, false); }},
        {"CopyTo (target, children only)",
         [](TTwoTrees& T, PDataNode N) { T.A.CopyTo(T.Top, N, amInsertBefore, true); }},
        {"CopyTo (target in another tree)",
         [](TTwoTrees& T, PDataNode N) { T.A.CopyTo(T.Other, N, amInsertAfter, false); }, true},
        {"HasAsParent (ancestor)", [](TTwoTrees& T, PDataNode N) { T.A.HasAsParent(T.Child, N); }},
        {"HasAsParent (ancestor in another tree)",
         [](TTwoTrees& T, PDataNode N) { T.A.HasAsParent(T.Child, N); }, true},
        {"SelectRange (start)", [](TTwoTrees& T, PDataNode N) { T.A.SelectRange(N, T.Other, false); }},
        {"SelectRange (end)", [](TTwoTrees& T, PDataNode N) { T.A.SelectRange(T.Top, N, true); }},
        {"ToggleRange (start)", [](TTwoTrees& T, PDataNode N) { T.A.ToggleRange(N, T.Other); }},
        {"ToggleRange (end)", [](TTwoTrees& T, PDataNode N) { T.A.ToggleRange(T.Top, N); }},
        {"UnselectRange (start)", [](TTwoTrees& T, PDataNode N) { T.A.UnselectRange(N, T.Other); }},
        {"UnselectRange (end)", [](TTwoTrees& T, PDataNode N) { T.A.UnselectRange(T.Top, N); }},
    };
    return calls;
}

} // namespace

TEST(NodeOwnership, EveryMethodRefusesANodeFreedInAHandlerAndTakesALiveOne)
{
    // Each entry runs twice on fresh trees, with a deleted node and with A's Child. Both calls are
    // made from inside the handler, so the live run shows that a refusal comes from the node being
    // gone and not from calling during an event.
    OnBothHeaps([] {
        for (const TNodeCall& call : EveryNodeCall()) {
            SCOPED_TRACE(call.Method);
            for (bool gone : {true, false}) {
                SCOPED_TRACE(gone ? "a gone node" : "a live node");
                TTwoTrees t;
                InsideAHandler(t.A, gone, [&](PDataNode Victim) {
                    // Taken after the victim has been deleted, so the deletion itself is not
                    // mistaken for a change made by the refused call.
                    TSnapshot before = Take(t);
                    String reported = Refusal([&] { call.Run(t.A, gone ? Victim : t.Child); });
                    // For a deleted node the entry's own message is expected, such as the source
                    // error for MoveTo; for the live node it is the empty string.
                    EXPECT_EQ(reported, gone ? *call.Error : String());
                    if (gone)
                        EXPECT_TRUE(Take(t) == before);
                });
                EXPECT_EQ(t.ForeignSeen, 0);
                // Checked once the handler has returned and the selection change is finished, so
                // work the tree does after its event is covered as well.
                EXPECT_TRUE(TreeIsConsistent(t.A));
                EXPECT_TRUE(TreeIsConsistent(t.B));
            }
        }
    });
}

TEST(NodeOwnership, EveryOtherRoleRefusesANodeFreedInAHandlerAndTakesALiveOne)
{
    OnBothHeaps([] {
        for (const TRoleCall& call : EveryOtherRole()) {
            SCOPED_TRACE(call.Role);
            for (bool gone : {true, false}) {
                SCOPED_TRACE(gone ? "a gone node" : "a live node");
                TTwoTrees t;
                // The live node of the role: A's Top, or B's first node where the role reaches another tree.
                PDataNode live = call.NodeOfB ? t.B.GetFirst() : t.Top;
                // The holder is the tree that owns the node under test. For the roles that reach
                // another tree, the event therefore runs in B while the method is called on A, so
                // A has to recognise a node that B has deleted.
                InsideAHandler(call.NodeOfB ? static_cast<TDataStringTree&>(t.B) : t.A, gone,
                               [&](PDataNode Victim) {
                                   TSnapshot before = Take(t);
                                   String reported = Refusal([&] { call.Run(t, gone ? Victim : live); });
                                   // A live node is accepted in every role, including those where
                                   // it belongs to B, because a target or ancestor may stand in
                                   // the other tree.
                                   EXPECT_EQ(reported, gone ? *call.Error : String());
                                   if (gone)
                                       EXPECT_TRUE(Take(t) == before);
                               });
                EXPECT_EQ(t.ForeignSeen, 0);
                EXPECT_TRUE(TreeIsConsistent(t.A));
                EXPECT_TRUE(TreeIsConsistent(t.B));
            }
        }
    });
}

TEST(NodeOwnership, MovesAndCopiesToALiveTargetStillLand)
{
    // The ordinary use beside the refusals above: each lands where it was sent, in this tree or the other.
    OnBothHeaps([] {
        TTwoTrees t;
        // The starting totals are kept so that the checks below count only the nodes that were
        // added or taken away.
        uint32_t a = t.A.RootNode()->TotalCount, b = t.B.RootNode()->TotalCount;
        EXPECT_TRUE(t.A.MoveTo(t.Other, t.Top, amAddChildLast, false));
        // A move inside one tree keeps the node itself, so the old pointer is still valid and is
        // now Top's last child.
        EXPECT_EQ(t.A.GetLastChild(t.Top), t.Other);
        EXPECT_NE(t.A.CopyTo(t.Other, t.B.GetFirst(), amAddChildLast, false), nullptr);
        // Other has no children, so the copy adds exactly one node to B and leaves the original in
        // A.
        EXPECT_EQ(t.B.RootNode()->TotalCount, b + 1);
        // The same node now leaves A for good: A ends one below its start, and B ends two above,
        // one from the copy and one from this move.
        EXPECT_TRUE(t.A.MoveTo(t.Other, t.B.GetFirst(), amInsertAfter, false));
        EXPECT_EQ(t.A.RootNode()->TotalCount, a - 1);
        EXPECT_EQ(t.B.RootNode()->TotalCount, b + 2);
        EXPECT_TRUE(TreeIsConsistent(t.A));
        EXPECT_TRUE(TreeIsConsistent(t.B));
    });
}
