// Handlers that change the tree under the tree's own code: every handler call passes one entry, a node
// freed meanwhile is unlinked and marked gone at once and its memory waits for the outermost call, and the
// code that called the handler stops, refuses or starts over. Each table runs on both heaps (freed memory
// filled, where a use after free faults, and the ordinary heap, where a refill reuses freed blocks), beside
// the ordinary uses that pass the same places.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/Streams.h"
#include "framework/testing/BothHeaps.h"
#include "treeview/DataTreeHeader.h"
#include "treeview/tests/PaintProbe.h"
#include "treeview/tests/TreeChecker.h"

// The tree's events can be set and tested by anyone but called only through the tree's entry.
static_assert(!std::is_invocable_v<const TBaseDataTree::TVTChangeEvent&, TBaseDataTree*, PDataNode>);
// Both checks work at compile time, so an event type that became callable from outside would stop
// the build. This second one shows that assigning a plain function pointer still compiles.
static_assert(std::is_assignable_v<TBaseDataTree::TVTChangeEvent&, void (*)(TBaseDataTree*, PDataNode)>);

namespace {

// A tree in an off-screen window with rows of 18 pixels.
struct THostedTree {
    TWinControl Host{nullptr};
    TPaintProbeTree* Tree = new TPaintProbeTree(nullptr); // the host frees it
    THostedTree()
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetBounds(-3000, -3000, 600, 500);
        Tree->SetParent(&Host);
        // Without a border the client area starts at the control's corner. Row 1 then covers y
        // from 18 to 35, and the tests reach it with 18 + 5 = 23.
        Tree->SetBorderStyle(bsNone);
        Tree->SetBounds(0, 0, 400, 300);
        // The windows must exist before a test sends its first message.
        Host.HandleNeeded();
        Tree->ContentWidth = 40;
    }
    // SendMessageW returns after the message has been handled, so a test can check the tree on the
    // next line without pumping a queue.
    void Send(UINT Msg, int X, int Y, WPARAM Keys = 0)
    {
        SendMessageW(Tree->Handle(), Msg, Keys, MAKELPARAM(X, Y));
    }
    // Sends the key press alone, with a repeat count of 1 in the last parameter; no key-up message
    // or character message follows.
    void Key(WORD Vk) { SendMessageW(Tree->Handle(), WM_KEYDOWN, Vk, 1); }
    PDataNode Row(uint32_t I)
    {
        PDataNode n = Tree->GetFirst();
        while (n && I--)
            n = Tree->GetNextVisible(n);
        return n;
    }
    // Every node a walk without initialisation meets is this tree's, and the totals add up.
    ::testing::AssertionResult Sound() { return TreeIsConsistent(*Tree); }
    // Null passes, because having no focus, anchor or hot node is a valid outcome. Otherwise the
    // node itself must lead back to this very tree.
    bool Owns(PDataNode N) const { return !N || TBaseDataTree::TreeOfNode(N) == Tree; }
};

// What a handler does to the tree when it meets its node.
enum class TAct { DeleteNode, DeleteParent, DeleteNext, Clear, Refill, MoveNext };
// The text goes into the trace of a failing case, so that the act can be told from the others in
// its table.
const char* ActName(TAct A)
{
    switch (A) {
    case TAct::DeleteNode:
        return "delete the node";
    case TAct::DeleteParent:
        return "delete its parent";
    case TAct::DeleteNext:
        return "delete the next sibling";
    case TAct::Clear:
        return "clear";
    case TAct::Refill:
        return "refill";
    case TAct::MoveNext:
        return "move the next sibling";
    }
    return "";
}

// The refill gives the tree two new top nodes of two children each: on the ordinary heap they take the
// blocks just freed, so a gone node mistaken for one of them shows as a wrong child count.
void Refill(TBaseDataTree& Tree, std::set<PDataNode>& Made)
{
    // Clearing first releases the old blocks before the new nodes ask for memory. The result is 2
    // top nodes and 4 children.
    Tree.Clear();
    for (int i = 0; i < 2; ++i) {
        PDataNode top = Tree.AddChild(nullptr);
        // The top node is recorded before its children are added, so an init handler asked about
        // it meanwhile already finds it in Made and can leave it alone.
        Made.insert(top);
        for (int j = 0; j < 2; ++j)
            Made.insert(Tree.AddChild(top));
    }
}

// Walks the top level without initialising anything and checks the child count of recorded nodes.
// With an act other than the refill the set stays empty and the check passes.
bool RefillIntact(TBaseDataTree& Tree, const std::set<PDataNode>& Made)
{
    for (PDataNode n = Tree.GetFirstNoInit(); n; n = n->NextSibling)
        if (Made.count(n) && n->ChildCount != 2)
            return false;
    return true;
}

// Runs one act on the node a handler was given. After the call the node may be gone, so a handler
// must do its reading and writing on it beforehand. Made changes only with the refill.
void Act(TBaseDataTree& Tree, TAct A, PDataNode Node, std::set<PDataNode>& Made)
{
    switch (A) {
    case TAct::DeleteNode:
        Tree.DeleteNode(Node);
        break;
    case TAct::DeleteParent:
        Tree.DeleteNode(Node->Parent);
        break;
    case TAct::DeleteNext:
        // A node without a next sibling makes this act do nothing, so a test that relies on it
        // must pick a node that has one. The same holds for the move.
        if (Node->NextSibling)
            Tree.DeleteNode(Node->NextSibling);
        break;
    case TAct::Clear:
        Tree.Clear();
        break;
    case TAct::Refill:
        Refill(Tree, Made);
        break;
    case TAct::MoveNext:
        if (Node->NextSibling)
            Tree.MoveTo(Node->NextSibling, PDataNode(nullptr), amAddChildLast, false);
        break;
    }
}

// ------------------------------------------------------------------------------------------- lazy init

// Two collapsed top nodes, each with one child P (expanded once made) that has three children; the first
// grandchild N has three lazy children of its own. Nothing below the top is made before a caller asks.
struct TLazyTree : THostedTree {
    // Holds the nodes a refill made. Both init handlers skip them, since their child counts must
    // stay as the refill set them.
    std::set<PDataNode> Made;
    bool OnChildren = false; // act in OnInitChildren of N rather than its OnInitNode
    TAct What = TAct::DeleteNode;
    // Lets the handler act once. It is switched on by the test after construction, and a test that
    // finds it still on knows that the node was not met.
    bool Armed = false;

    // N has the path 0, 0, 0. The level is tested first because only then are a parent and a
    // grandparent certain to exist. The parent's own index needs no test, as a top node has a
    // single child.
    static bool IsN(TBaseDataTree& T, PDataNode Node)
    {
        return T.GetNodeLevel(Node) == 2 && Node->Index == 0 && Node->Parent->Parent->Index == 0;
    }
    TLazyTree()
    {
        Tree->OnInitNode = [this](TBaseDataTree* T, PDataNode, PDataNode Node, TDataNodeInitStates& S) {
            if (Made.count(Node))
                return;
            unsigned level = T->GetNodeLevel(Node);
            // Levels 0 and 1 and N itself announce children, so the other grandchildren stay
            // leaves. Fully made, the tree has 2 + 2 + 6 + 3 = 13 nodes.
            if (level < 2 || IsN(*T, Node))
                S |= ivsHasChildren;
            if (level == 1)
                S |= ivsExpanded;
            if (Armed && !OnChildren && IsN(*T, Node)) {
                // Disarming comes before the act, because the act can make the tree call handlers
                // again before it returns.
                Armed = false;
                Act(*T, What, Node, Made);
            }
        };
        Tree->OnInitChildren = [this](TBaseDataTree* T, PDataNode Node, uint32_t& Count) {
            if (Made.count(Node))
                return;
            unsigned level = T->GetNodeLevel(Node);
            // A top node gets its one child P; P and N get three children each.
            Count = level == 0 ? 1 : 3;
            if (Armed && OnChildren && IsN(*T, Node)) {
                Armed = false;
                Act(*T, What, Node, Made);
            }
        };
        Tree->SetRootNodeCount(2);
    }
};

struct TCaller {
    const char* Name;
    std::function<void(TLazyTree&)> Run;
};

// Every node a caller hands back must be the tree's own.
void ExpectOwned(TLazyTree& T, PDataNode N)
{
    EXPECT_TRUE(T.Owns(N)) << "a gone node handed back";
}

const TCaller InitCallers[] = {
    {"ValidateNode", [](TLazyTree& T) { T.Tree->ValidateNode(nullptr, true); }},
    {"ValidateChildren", [](TLazyTree& T) { T.Tree->ValidateChildren(nullptr, true); }},
    {"ReinitChildren", [](TLazyTree& T) { T.Tree->ReinitChildren(nullptr, true); }},
    {"GetFirstChild",
     [](TLazyTree& T) {
         // Three steps down from the top node reach P, then N, then N's first child, so both the
         // initialisation of N and the request for its children take place.
         PDataNode n = T.Tree->GetFirst();
         for (int i = 0; n && i < 3; ++i) {
             n = T.Tree->GetFirstChild(n);
             ExpectOwned(T, n);
         }
     }},
    {"GetNext loop",
     [](TLazyTree& T) {
         // A complete walk has 13 nodes at most, so the limit of 100 is there to end a walk that
         // would go in circles.
         int steps = 0;
         for (PDataNode n = T.Tree->GetFirst(); n && steps < 100; n = T.Tree->GetNext(n), ++steps)
             ExpectOwned(T, n);
     }},
    {"GetNextSibling loop",
     [](TLazyTree& T) {
         PDataNode p = T.Tree->GetFirstChild(T.Tree->GetFirst());
         for (PDataNode n = p ? T.Tree->GetFirstChild(p) : nullptr; n; n = T.Tree->GetNextSibling(n)) {
             ExpectOwned(T, n);
             // Walking along the siblings initialises them but does not ask for their children.
             // This call does, so that the OnInitChildren cases meet N here too.
             T.Tree->ValidateChildren(n, false);
         }
     }},
    {"GetLastChild and GetPreviousSibling",
     [](TLazyTree& T) {
         PDataNode p = T.Tree->GetFirstChild(T.Tree->GetFirst());
         for (PDataNode n = p ? T.Tree->GetLastChild(p) : nullptr; n; n = T.Tree->GetPreviousSibling(n)) {
             ExpectOwned(T, n);
             // Asking for the last child makes the tree request n's children, which the sibling
             // walk alone would not do.
             ExpectOwned(T, T.Tree->GetLastChild(n));
         }
     }},
    {"GetPrevious loop from the last, asking each node's last child",
     [](TLazyTree& T) {
         int steps = 0;
         for (PDataNode n = T.Tree->GetLast(); n && steps < 100; n = T.Tree->GetPrevious(n), ++steps) {
             ExpectOwned(T, n);
             ExpectOwned(T, T.Tree->GetLastChild(n));
         }
     }},
    {"GetNextVisible loop, asking each node's last child",
     [](TLazyTree& T) {
         // The top nodes start collapsed, so without this the visible walk would pass over the
         // branch that holds N. P needs no such call, as its init handler marks it expanded.
         T.Tree->SetNodeExpanded(T.Tree->GetFirst(), true);
         int steps = 0;
         for (PDataNode n = T.Tree->GetFirstVisible(nullptr, true); n && steps < 100;
              n = T.Tree->GetNextVisible(n, true), ++steps) {
             ExpectOwned(T, n);
             ExpectOwned(T, T.Tree->GetLastChild(n));
         }
     }},
    {"TotalCount", [](TLazyTree& T) { T.Tree->TotalCount(); }},
    {"FullExpand", [](TLazyTree& T) { T.Tree->FullExpand(); }},
    {"expand and keys",
     [](TLazyTree& T) {
         // With the first top node open, the keys can walk down into its branch. The numeric plus
         // key then opens the focused node, which is what asks for its children.
         T.Tree->SetNodeExpanded(T.Tree->GetFirst(), true);
         for (int i = 0; i < 3; ++i)
             T.Key(VK_DOWN);
         T.Key(VK_ADD);
         T.Key(VK_DOWN);
         ExpectOwned(T, T.Tree->FocusedNode());
     }},
    {"SaveToStream",
     [](TLazyTree& T) {
         // Saving has to initialise the lazy nodes here, or the handler would not meet N and the
         // case would prove nothing.
         T.Tree->TreeOptions().SetMiscOptions(T.Tree->TreeOptions().MiscOptions() | toInitOnSave);
         TMemoryStream s;
         T.Tree->SaveToStream(s);
     }},
};

} // namespace

// Combines 2 handlers, 4 acts and 13 callers into 104 cases on each heap, each with a tree of its
// own. After the call the tree must be consistent, hold no foreign focus and still be able to
// initialise all that is left.
TEST(HandlerEntry, InitHandlersThatTakeTheirNodeAwayLeaveNoGoneNodeInUse)
{
    OnBothHeaps([&] {
        for (bool onChildren : {false, true})
            for (TAct act : {TAct::DeleteNode, TAct::DeleteParent, TAct::Clear, TAct::Refill})
                for (const TCaller& caller : InitCallers) {
                    SCOPED_TRACE(std::string(onChildren ? "OnInitChildren " : "OnInitNode ") + ActName(act) +
                                 ", " + caller.Name);
                    TLazyTree t;
                    t.OnChildren = onChildren;
                    t.What = act;
                    // Armed last, so that nothing done while the tree is set up can trigger the
                    // act.
                    t.Armed = true;
                    try {
                        caller.Run(t);
                    } catch (const Exception&) {
                        // A refusal is an answer; what counts is what the tree is left as.
                    }
                    // Without this check a caller that does not reach N would pass with nothing
                    // tested.
                    EXPECT_FALSE(t.Armed) << "the handler never met its node";
                    EXPECT_TRUE(t.Sound());
                    EXPECT_TRUE(t.Owns(t.Tree->FocusedNode()));
                    EXPECT_TRUE(RefillIntact(*t.Tree, t.Made));
                    // The tree goes on working.
                    t.Tree->ValidateNode(nullptr, true);
                    EXPECT_TRUE(t.Sound());
                }
    });
}

TEST(HandlerEntry, LazyLoadingInOnExpandingAndOnInitChildrenStillWorks)
{
    OnBothHeaps([&] {
        THostedTree t;
        t.Tree->OnInitNode = [](TBaseDataTree* T, PDataNode, PDataNode Node, TDataNodeInitStates& S) {
            if (T->GetNodeLevel(Node) == 0)
                S |= ivsHasChildren;
        };
        // Only top nodes announce children, so this count of 2 applies to them and the second
        // level stays without children.
        t.Tree->OnInitChildren = [](TBaseDataTree*, PDataNode, uint32_t& Count) { Count = 2; };
        // The second top node gets its children from OnExpanding instead, replacing what it had.
        t.Tree->OnExpanding = [](TBaseDataTree* T, PDataNode Node, bool&) {
            if (Node->Index == 1) {
                // Removes children that may already have been made from the count of 2; if they
                // stayed, the node would end with 6 rather than 4.
                T->DeleteChildren(Node);
                for (int i = 0; i < 4; ++i)
                    T->AddChild(Node);
            }
        };
        t.Tree->SetRootNodeCount(2);
        t.Tree->SetNodeExpanded(t.Tree->GetFirst(), true);
        t.Tree->SetNodeExpanded(t.Tree->GetNextSibling(t.Tree->GetFirst()), true);
        EXPECT_EQ(t.Tree->GetFirst()->ChildCount, 2u);
        EXPECT_EQ(t.Tree->GetNextSibling(t.Tree->GetFirst())->ChildCount, 4u);
        // Both top nodes are expanded, so the total of 2 + 2 + 4 = 8 is also the visible count.
        EXPECT_EQ(t.Tree->TotalCount(), 2u + 2 + 4);
        EXPECT_EQ(t.Tree->VisibleCount(), 8u);
        EXPECT_TRUE(t.Sound());
    });
}

// ------------------------------------------------------------------------------------------- focus

TEST(HandlerEntry, FocusChangingThatTakesTheNewNodeAwayLeavesTheKeyboardWorking)
{
    // Three ways to move the focus from row 0 to row 1. Only the direct call uses the target it is
    // given; the key gets there by one step down and the click by its position.
    struct TTrigger {
        const char* Name;
        std::function<void(THostedTree&, PDataNode Target)> Run;
    };
    const TTrigger triggers[] = {
        {"SetFocusedNode", [](THostedTree& T, PDataNode N) { T.Tree->SetFocusedNode(N); }},
        {"key Down", [](THostedTree& T, PDataNode) { T.Key(VK_DOWN); }},
        {"click",
         [](THostedTree& T, PDataNode) {
             T.Send(WM_LBUTTONDOWN, 40, 18 + 5, MK_LBUTTON);
             T.Send(WM_LBUTTONUP, 40, 18 + 5);
         }},
    };
    OnBothHeaps([&] {
        for (TAct act : {TAct::DeleteNode, TAct::Clear, TAct::Refill})
            for (const TTrigger& trigger : triggers) {
                SCOPED_TRACE(std::string(ActName(act)) + " by " + trigger.Name);
                THostedTree t;
                std::set<PDataNode> made;
                t.Tree->SetRootNodeCount(5);
                PDataNode first = t.Row(0), second = t.Row(1);
                // The focus is set before the handler is installed, so the handler first sees the
                // change that the trigger causes.
                t.Tree->SetFocusedNode(first);
                bool armed = true;
                t.Tree->OnFocusChanging = [&](TBaseDataTree* T, PDataNode, PDataNode New, TColumnIndex,
                                              TColumnIndex, bool&) {
                    // The flag matters beyond the first call: a refill can place a new node at the
                    // address of second, and without the flag that node would be acted on too.
                    if (armed && New == second) {
                        armed = false;
                        Act(*T, act, New, made);
                    }
                };
                trigger.Run(t, second);
                EXPECT_FALSE(armed);
                EXPECT_TRUE(t.Owns(t.Tree->FocusedNode()));
                EXPECT_TRUE(t.Sound());
                EXPECT_TRUE(RefillIntact(*t.Tree, made));
                // The keyboard still moves the focus.
                t.Key(VK_DOWN);
                t.Key(VK_DOWN);
                // After a clear there are no rows left to focus, so the check for a focused node
                // applies only when rows remain. The delete leaves four and the refill two.
                if (t.Tree->RootNodeCount())
                    EXPECT_NE(t.Tree->FocusedNode(), nullptr);
                EXPECT_TRUE(t.Owns(t.Tree->FocusedNode()));
            }
        // Beside it, the ordinary focus change goes through with the handler asked once.
        THostedTree t;
        t.Tree->SetRootNodeCount(3);
        int asked = 0;
        // The handler leaves the decision untouched, so the change must go through, and a count of
        // 1 shows that it was not asked again on the way.
        t.Tree->OnFocusChanging = [&](TBaseDataTree*, PDataNode, PDataNode, TColumnIndex, TColumnIndex,
                                      bool&) { ++asked; };
        t.Tree->SetFocusedNode(t.Row(1));
        EXPECT_EQ(t.Tree->FocusedNode(), t.Row(1));
        EXPECT_EQ(asked, 1);
    });
}

// ------------------------------------------------------------------------------------------- menus

namespace {
struct TRecordingMenu : TPopupMenu {
    TRecordingMenu() : TPopupMenu(nullptr) {}
    int Shown = 0;
    // Counts the request instead of opening a real menu, which would wait for a user's choice.
    void Popup(int, int) override { ++Shown; }
};
} // namespace

TEST(HandlerEntry, PopupMenuHandlerThatDeletesItsNodeShowsNoMenuOverIt)
{
    OnBothHeaps([&] {
        for (TAct act : {TAct::DeleteNode, TAct::DeleteParent, TAct::Clear, TAct::Refill}) {
            SCOPED_TRACE(ActName(act));
            THostedTree t;
            std::set<PDataNode> made;
            PDataNode top = t.Tree->AddChild(nullptr);
            PDataNode child = t.Tree->AddChild(top);
            t.Tree->SetNodeExpanded(top, true);
            TRecordingMenu menu;
            std::vector<PDataNode> asked;
            t.Tree->OnGetPopupMenu = [&](TBaseDataTree* T, PDataNode Node, TColumnIndex, TPoint,
                                         bool& AskParent, TPopupMenu*&) {
                asked.push_back(Node);
                // The parent is asked for before the act. A climb that went on would therefore
                // call the handler again and lengthen the list, even where the parent is still
                // standing.
                AskParent = true;
                if (Node == child)
                    Act(*T, act, Node, made);
            };
            // The top node is expanded, so y = 23 falls on the child in row 1.
            t.Send(WM_RBUTTONDOWN, 20, 18 + 5, MK_RBUTTON);
            t.Send(WM_RBUTTONUP, 20, 18 + 5);
            EXPECT_EQ(menu.Shown, 0);
            // The vectors compare node addresses and do not read the nodes, so the check works
            // although the child is gone by now.
            EXPECT_EQ(asked, std::vector<PDataNode>{child}) << "the climb stopped at the gone node";
            EXPECT_TRUE(t.Sound());
            EXPECT_TRUE(RefillIntact(*t.Tree, made));
        }
        // The ordinary climb asks the parent and shows its menu.
        THostedTree t;
        PDataNode top = t.Tree->AddChild(nullptr);
        PDataNode child = t.Tree->AddChild(top);
        t.Tree->SetNodeExpanded(top, true);
        TRecordingMenu menu;
        std::vector<PDataNode> asked;
        t.Tree->OnGetPopupMenu = [&](TBaseDataTree*, PDataNode Node, TColumnIndex, TPoint, bool& AskParent,
                                     TPopupMenu*& Menu) {
            asked.push_back(Node);
            AskParent = true;
            // The child supplies no menu and passes the question on; the top node supplies one.
            // The expected result is two questions in that order and one menu.
            if (Node == top)
                Menu = &menu;
        };
        t.Send(WM_RBUTTONDOWN, 20, 18 + 5, MK_RBUTTON);
        t.Send(WM_RBUTTONUP, 20, 18 + 5);
        EXPECT_EQ(asked, (std::vector<PDataNode>{child, top}));
        EXPECT_EQ(menu.Shown, 1);
    });
}

// ------------------------------------------------------------------------------------------- row height

TEST(HandlerEntry, HeightTrackingForgetsARowThatGoes)
{
    // The tracked row goes either inside the tracking handler or between two mouse moves, when the
    // application clears or refills the tree.
    enum class TWhen { InHandler, AppClears, AppRefills };
    OnBothHeaps([&] {
        for (TWhen when : {TWhen::InHandler, TWhen::AppClears, TWhen::AppRefills}) {
            SCOPED_TRACE(int(when));
            THostedTree t;
            std::set<PDataNode> made;
            TDataTreeColumns& columns = t.Tree->Header().Columns();
            columns.Add()->SetWidth(100);
            columns.Add()->SetWidth(100);
            // The drag at x = 50 lies in this 100-pixel column, which is made fixed along with the
            // height-resize option so that rows can be sized there.
            columns[0].SetOptions(columns[0].Options() | coFixed);
            t.Tree->TreeOptions().SetMiscOptions(t.Tree->TreeOptions().MiscOptions() | toNodeHeightResize);
            t.Tree->SetRootNodeCount(4);
            int foreign = 0, calls = 0;
            t.Tree->OnNodeHeightTracking = [&](TBaseDataTree* T, PDataNode Node, TColumnIndex, TShiftState,
                                               TPoint&, TPoint, bool&) {
                ++calls;
                // A node that is no longer the tree's is counted and not touched, so a stale call
                // shows up as a failed expectation.
                if (!t.Owns(Node))
                    ++foreign;
                else if (when == TWhen::InHandler)
                    T->DeleteNode(Node);
            };
            // y = 18 * 2 = 36 is the border between rows 1 and 2, where a press begins a height
            // drag.
            t.Send(WM_LBUTTONDOWN, 50, 18 * 2, MK_LBUTTON);
            // This first move may call the handler once. The moves that follow come after the row
            // has gone and must not call it again.
            t.Send(WM_MOUSEMOVE, 50, 40, MK_LBUTTON);
            if (when == TWhen::AppClears)
                t.Tree->Clear();
            else if (when == TWhen::AppRefills)
                Refill(*t.Tree, made);
            for (int y : {50, 60, 70})
                t.Send(WM_MOUSEMOVE, 50, y, MK_LBUTTON);
            t.Send(WM_LBUTTONUP, 50, 70);
            EXPECT_EQ(foreign, 0);
            EXPECT_LE(calls, 1) << "no row is tracked once it went";
            // A drag that had passed to a neighbouring row would show up as a height other than
            // the default. The walk initialises nothing.
            for (PDataNode n = t.Tree->GetFirstNoInit(); n; n = t.Tree->GetNextNoInit(n))
                EXPECT_EQ(t.Tree->GetNodeHeight(n), t.Tree->DefaultNodeHeight()) << "no other row sized";
            EXPECT_TRUE(t.Sound());
        }
    });
}

// ------------------------------------------------------------------------------------------- hit tests

TEST(HandlerEntry, HandlersRunByAHitTestThatDeleteTheHitNodeLeaveNothingOnIt)
{
    // One of the three In flags is set in each row of the table and picks the handler that
    // deletes. The other handlers still run and check the nodes they are given.
    struct TCase {
        const char* Name;
        bool Hover; // a mouse move instead of a click
        bool InImage, InHot, InDragAllowed;
    };
    const TCase cases[] = {
        {"OnGetImageIndex, click", false, true, false, false},
        {"OnGetImageIndex, hover", true, true, false, false},
        {"OnHotChange, hover", true, false, true, false},
        {"OnDragAllowed, click", false, false, false, true},
    };
    OnBothHeaps([&] {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            THostedTree t;
            TCustomImageList images(nullptr);
            FillSolidImages(images, 16, {clRed});
            t.Tree->SetImages(&images);
            t.Tree->TreeOptions().SetPaintOptions(t.Tree->TreeOptions().PaintOptions() | toHotTrack);
            // Editing is switched off so that a click on the row cannot open an editor.
            t.Tree->TreeOptions().SetMiscOptions(t.Tree->TreeOptions().MiscOptions() & ~toEditable);
            t.Tree->SetRootNodeCount(4);
            // Serves as target and as flag. It is set to null before the delete, so that handlers
            // called during the delete do not act again, and a null at the end proves that the act
            // took place.
            PDataNode victim = t.Row(1);
            int foreign = 0;
            // Null is accepted, since a hot change may have no old or no new node.
            auto seen = [&](PDataNode N) {
                if (!t.Owns(N))
                    ++foreign;
            };
            t.Tree->OnGetImageIndex = [&](TBaseDataTree* T, PDataNode N, TVTImageKind, TColumnIndex, bool&,
                                          int& Index) {
                seen(N);
                Index = 0;
                if (c.InImage && N == victim) {
                    victim = nullptr;
                    T->DeleteNode(N);
                }
            };
            t.Tree->OnHotChange = [&](TBaseDataTree* T, PDataNode Old, PDataNode New) {
                seen(Old);
                seen(New);
                // The test for null is needed because victim becomes null after the act; without
                // it a later change to no hot node would equal victim and ask for a null node to
                // be deleted.
                if (c.InHot && New && New == victim) {
                    victim = nullptr;
                    T->DeleteNode(New);
                }
            };
            t.Tree->OnDragAllowed = [&](TBaseDataTree* T, PDataNode N, TColumnIndex, bool&) {
                seen(N);
                if (c.InDragAllowed && N == victim) {
                    victim = nullptr;
                    T->DeleteNode(N);
                }
            };
            if (c.Hover)
                t.Send(WM_MOUSEMOVE, 40, 18 + 5);
            else {
                t.Send(WM_LBUTTONDOWN, 40, 18 + 5, MK_LBUTTON);
                t.Send(WM_LBUTTONUP, 40, 18 + 5);
            }
            EXPECT_EQ(victim, nullptr) << "the handler met its node";
            // The mouse now goes to row 2 and then to row 0. A tree that had kept the deleted node
            // as hot would pass it to OnHotChange as the old node, and it would be counted.
            t.Send(WM_MOUSEMOVE, 40, 18 * 2 + 5);
            t.Send(WM_MOUSEMOVE, 40, 5);
            EXPECT_EQ(foreign, 0);
            EXPECT_TRUE(t.Owns(t.Tree->HotNode()));
            EXPECT_TRUE(t.Owns(t.Tree->FocusedNode()));
            EXPECT_TRUE(t.Sound());
            // The image list is declared after the tree's host and so destroyed before it.
            // Detaching it here leaves the tree without a pointer to it.
            t.Tree->SetImages(nullptr);
        }
    });
}

// ------------------------------------------------------------------------------------------- streams

namespace {
// Top nodes A, B, C; A has children A1..A3. Each node's stream data is its own number.
struct TStreamTree : THostedTree {
    TStreamTree()
    {
        Tree->SetNodeDataSize(sizeof(int));
        // The numbers follow tree order: A is 0, A1 to A3 are 1 to 3, B is 4 and C is 5.
        int next = 0;
        for (int i = 0; i < 3; ++i) {
            PDataNode top = Tree->AddChild(nullptr);
            *Tree->GetNodeData<int>(top) = next++;
            if (i == 0)
                for (int j = 0; j < 3; ++j)
                    *Tree->GetNodeData<int>(Tree->AddChild(top)) = next++;
        }
        Tree->OnSaveNode = [this](TBaseDataTree* T, PDataNode N, TStream& S) {
            S.WriteBuffer(T->GetNodeData(N), sizeof(int));
        };
        // Must read exactly as many bytes as the save handler wrote, or the stream would be out of
        // step for what follows the node.
        Tree->OnLoadNode = [this](TBaseDataTree* T, PDataNode N, TStream& S) {
            S.ReadBuffer(T->GetNodeData(N), sizeof(int));
        };
    }
    // Lists the data in tree order without initialising nodes. A lost, added or moved node changes
    // the list, but a change of level alone does not have to.
    std::vector<int> Numbers()
    {
        std::vector<int> v;
        for (PDataNode n = Tree->GetFirstNoInit(); n; n = Tree->GetNextNoInit(n))
            v.push_back(*Tree->GetNodeData<int>(n));
        return v;
    }
};
} // namespace

TEST(HandlerEntry, LoadHandlerThatChangesTheTreeStopsTheLoadWithTheTreeSound)
{
    OnBothHeaps([&] {
        for (bool add : {false, true})
            for (TAct act : {TAct::DeleteNode, TAct::DeleteParent, TAct::Clear, TAct::Refill}) {
                SCOPED_TRACE(std::string(add ? "AddFromStream, " : "LoadFromStream, ") + ActName(act));
                TStreamTree t;
                TMemoryStream s;
                // Saved while the plain handlers are still set. The load handler is replaced
                // afterwards, so the stream itself is an ordinary one.
                t.Tree->SaveToStream(s);
                std::set<PDataNode> made;
                int read = 0;
                t.Tree->OnLoadNode = [&](TBaseDataTree* T, PDataNode N, TStream& S) {
                    S.ReadBuffer(T->GetNodeData(N), sizeof(int));
                    // The third node read is A2, a child of A.
                    if (++read == 3)
                        Act(*T, act, N, made);
                };
                // Saving leaves the position at the end of the data, so the stream must be rewound
                // before it is read.
                s.SetPosition(0);
                bool raised = false;
                try {
                    if (add)
                        t.Tree->AddFromStream(s, nullptr);
                    else
                        t.Tree->LoadFromStream(s);
                } catch (const Exception&) {
                    raised = true;
                }
                EXPECT_TRUE(raised) << "the change cannot be carried: the load stops with an error";
                // An update bracket left open by the error would keep the count above zero.
                EXPECT_EQ(t.Tree->UpdateCount(), 0u) << "the update bracket is closed";
                EXPECT_TRUE(t.Sound());
                // The tree holds 6 nodes, and adding the stream to it brings at most 6 more. The
                // limit of 20 therefore catches a total that has gone wild without fixing how much
                // of the load is kept.
                EXPECT_LT(t.Tree->TotalCount(), 20u);
                // The refill records its first node after its clear and its first insertion have
                // returned, so an empty set shows that it was stopped before that.
                EXPECT_TRUE(made.empty()) << "nothing was refilled";
            }
    });
}

TEST(HandlerEntry, SaveHandlerThatChangesTheTreeIsRefusedAndAPlainSaveRoundTrips)
{
    OnBothHeaps([&] {
        // A1 has both a parent and a next sibling, so each of these acts would change the tree if
        // it were let through.
        for (TAct act : {TAct::DeleteNext, TAct::DeleteParent, TAct::Clear, TAct::MoveNext}) {
            SCOPED_TRACE(ActName(act));
            TStreamTree t;
            std::vector<int> before = t.Numbers();
            std::set<PDataNode> made;
            int saved = 0;
            t.Tree->OnSaveNode = [&](TBaseDataTree* T, PDataNode N, TStream& S) {
                S.WriteBuffer(T->GetNodeData(N), sizeof(int));
                // The first node written whole is A1, the first child of A.
                if (++saved == 1)
                    Act(*T, act, N, made);
            };
            TMemoryStream s;
            EXPECT_THROW(t.Tree->SaveToStream(s), Exception);
            // The order is compared as well as the numbers, so a moved A2 would be noticed
            // although no node is lost.
            EXPECT_EQ(t.Numbers(), before) << "nothing changed";
            EXPECT_TRUE(t.Sound());
        }
        // The ordinary save and load carry every node and its data.
        TStreamTree t;
        TMemoryStream s;
        t.Tree->SaveToStream(s);
        TStreamTree u;
        // The second tree starts with the same numbers as the first. Emptying it makes sure that
        // the equal lists below come from the stream.
        u.Tree->Clear();
        s.SetPosition(0);
        u.Tree->LoadFromStream(s);
        EXPECT_EQ(u.Numbers(), t.Numbers());
        EXPECT_TRUE(u.Sound());
    });
}

// ------------------------------------------------------------------------------------------- collapse

TEST(HandlerEntry, ChildrenFreedInOnCollapsedAlsoByAFullCollapse)
{
    // Four routes to the same collapse. Two of them work through nested nodes as well, so the
    // handler can free children while the tree is still on its way through them.
    struct TTrigger {
        const char* Name;
        std::function<void(THostedTree&, PDataNode Top)> Run;
    };
    const TTrigger triggers[] = {
        {"FullCollapse", [](THostedTree& T, PDataNode) { T.Tree->FullCollapse(); }},
        {"FullCollapse of the node", [](THostedTree& T, PDataNode Top) { T.Tree->FullCollapse(Top); }},
        {"the '/' key",
         [](THostedTree& T, PDataNode Top) {
             // The key acts on the focused node, so the focus goes there first.
             T.Tree->SetFocusedNode(Top);
             T.Key(VK_DIVIDE);
         }},
        {"SetNodeExpanded", [](THostedTree& T, PDataNode Top) { T.Tree->SetNodeExpanded(Top, false); }},
    };
    OnBothHeaps([&] {
        for (const TTrigger& trigger : triggers) {
            SCOPED_TRACE(trigger.Name);
            THostedTree t;
            PDataNode top = t.Tree->AddChild(nullptr);
            PDataNode mid = t.Tree->AddChild(top);
            for (int i = 0; i < 3; ++i)
                t.Tree->AddChild(mid);
            t.Tree->AddChild(top);
            t.Tree->AddChild(nullptr);
            t.Tree->FullExpand();
            // Frees the children as soon as their parent has collapsed, the usual way to drop data
            // that can be loaded again.
            t.Tree->OnCollapsed = [](TBaseDataTree* T, PDataNode N) { T->DeleteChildren(N, true); };
            trigger.Run(t, top);
            EXPECT_EQ(top->ChildCount, 0u);
            // Of 7 nodes, the collapsed top node loses its 2 children and the 3 below mid. The two
            // top nodes remain.
            EXPECT_EQ(t.Tree->TotalCount(), 2u);
            EXPECT_EQ(t.Tree->VisibleCount(), 2u);
            EXPECT_TRUE(t.Sound());
        }
    });
}

TEST(HandlerEntry, DeleteInOnNodeMovedTakesEffect)
{
    OnBothHeaps([&] {
        THostedTree t;
        PDataNode a = t.Tree->AddChild(nullptr);
        PDataNode b = t.Tree->AddChild(nullptr);
        t.Tree->AddChild(a);
        t.Tree->OnNodeMoved = [](TBaseDataTree* T, PDataNode N) { T->DeleteNode(N); };
        // The node a moves below b together with its child, and the handler then deletes it there.
        // Of 3 nodes only b is left, with no children.
        t.Tree->MoveTo(a, b, amAddChildLast, false);
        EXPECT_EQ(b->ChildCount, 0u);
        EXPECT_EQ(t.Tree->TotalCount(), 1u);
        EXPECT_TRUE(t.Sound());
    });
}

// ------------------------------------------------------------------------------------------- sort

TEST(HandlerEntry, CompareHandlerCannotReshapeTheNodeWhoseChildrenAreMerged)
{
    // Each case is an act on p, the node whose children are being sorted, run from inside the
    // first comparison and once more after the sort.
    struct TCase {
        const char* Name;
        std::function<void(TBaseDataTree&, PDataNode)> Run;
    };
    const TCase cases[] = {
        {"expand", [](TBaseDataTree& T, PDataNode P) { T.ToggleNode(P); }},
        {"toggle twice",
         [](TBaseDataTree& T, PDataNode P) {
             T.ToggleNode(P);
             T.ToggleNode(P);
         }},
        {"hide", [](TBaseDataTree& T, PDataNode P) { T.SetNodeVisible(P, false); }},
        {"ReinitChildren", [](TBaseDataTree& T, PDataNode P) { T.ReinitChildren(P, false); }},
        {"ReinitNode", [](TBaseDataTree& T, PDataNode P) { T.ReinitNode(P, true); }},
    };
    OnBothHeaps([&] {
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            THostedTree t;
            t.Tree->SetNodeDataSize(sizeof(int));
            PDataNode p = t.Tree->AddChild(nullptr);
            for (int v : {3, 1, 4, 2})
                *t.Tree->GetNodeData<int>(t.Tree->AddChild(p)) = v;
            // The node is initialised before the OnInitChildren handler below is set, so it keeps
            // its 4 children.
            t.Tree->ValidateNode(p, true);
            // The count differs from the present 4 on purpose: a reinitialisation that got through
            // during the merge would show up as 6 children.
            t.Tree->OnInitChildren = [](TBaseDataTree*, PDataNode, uint32_t& Count) { Count = 6; };
            bool acted = false;
            t.Tree->OnCompareNodes = [&](TBaseDataTree* T, PDataNode A, PDataNode B, TColumnIndex, int& R) {
                if (!acted) {
                    // Set before the act, because the act raises and leaves the handler at once. A
                    // line placed after it would not be reached.
                    acted = true;
                    c.Run(*T, p);
                }
                // A negative result puts A first. The values run from 1 to 4, so the subtraction
                // cannot overflow.
                R = *T->GetNodeData<int>(A) - *T->GetNodeData<int>(B);
            };
            uint32_t total = t.Tree->TotalCount();
            EXPECT_THROW(t.Tree->Sort(p, NoColumn, sdAscending, false), Exception);
            EXPECT_EQ(p->ChildCount, 4u);
            EXPECT_EQ(t.Tree->TotalCount(), total) << "no node made or freed";
            EXPECT_TRUE(t.Sound());
            // Outside the merge the same acts go through, and the sort sorts.
            acted = true;
            t.Tree->Sort(p, NoColumn, sdAscending, false);
            std::vector<int> order;
            for (PDataNode n = p->FirstChild; n; n = n->NextSibling)
                order.push_back(*t.Tree->GetNodeData<int>(n));
            EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
            // Only consistency is checked after this, since the act is allowed now and may change
            // the number of children.
            c.Run(*t.Tree, p);
            EXPECT_TRUE(t.Sound());
        }
    });
}

// ------------------------------------------------------------------------------------------- ownership

TEST(HandlerEntry, NodeDataAndHintTextRefuseAnotherTreesNode)
{
    THostedTree a, b;
    // The data sizes differ, so a tree that accepted the other's node would apply the wrong size
    // to it.
    a.Tree->SetNodeDataSize(64);
    b.Tree->SetNodeDataSize(4);
    PDataNode na = a.Tree->AddChild(nullptr);
    PDataNode nb = b.Tree->AddChild(nullptr);
    EXPECT_THROW(b.Tree->GetNodeData(na), Exception);
    EXPECT_NE(b.Tree->GetNodeData(nb), nullptr);
    TVTTooltipLineBreakStyle style;
    EXPECT_THROW(b.Tree->NodeHintText(na, NoColumn, style), Exception);
    EXPECT_NO_THROW(b.Tree->NodeHintText(nb, NoColumn, style));
}

// ------------------------------------------------------------------------------------------- selection

TEST(Selection, UnselectingInsideAnUpdateCountsAtOnceAndKeepsTheRest)
{
    THostedTree t;
    t.Tree->TreeOptions().SetSelectionOptions(toMultiSelect);
    t.Tree->SetRootNodeCount(6);
    std::vector<PDataNode> rows;
    for (uint32_t i = 0; i < 6; ++i)
        rows.push_back(t.Row(i));
    for (PDataNode n : rows)
        t.Tree->SetNodeSelected(n, true);
    t.Tree->BeginUpdate();
    t.Tree->SetNodeSelected(rows[1], false);
    t.Tree->SetNodeSelected(rows[4], false);
    // The count drops from 6 to 4 at once, not when the update ends.
    EXPECT_EQ(t.Tree->SelectedCount(), 4u);
    // The node is selected again inside the same update. It must be counted once, and the end of
    // the update must not change the 5.
    t.Tree->SetNodeSelected(rows[4], true);
    EXPECT_EQ(t.Tree->SelectedCount(), 5u);
    t.Tree->EndUpdate();
    EXPECT_EQ(t.Tree->SelectedCount(), 5u);
    // Row 4 was selected last but stands in its tree position, because the list is sorted.
    EXPECT_EQ(t.Tree->GetSortedSelection(false),
              (std::vector<PDataNode>{rows[0], rows[2], rows[3], rows[4], rows[5]}));
}

TEST(HandlerEntry, ClickWhoseScrollHandlerDeletesTheRowLeavesNoAnchorOnIt)
{
    OnBothHeaps([&] {
        THostedTree t;
        t.Tree->TreeOptions().SetSelectionOptions(toMultiSelect);
        t.Tree->SetRootNodeCount(40);
        // The client holds 16 full rows and a part of the 17th: a click on it scrolls it into view.
        PDataNode partial = t.Row(16);
        bool deleted = false;
        t.Tree->OnScroll = [&](TBaseDataTree* T, int, int) {
            if (!deleted) {
                // The flag is set first because deleting a row can scroll again, and the same node
                // must not be deleted twice.
                deleted = true;
                T->DeleteNode(partial);
            }
        };
        t.Send(WM_LBUTTONDOWN, 40, 16 * 18 + 5, MK_LBUTTON);
        t.Send(WM_LBUTTONUP, 40, 16 * 18 + 5);
        EXPECT_TRUE(deleted) << "the click scrolled";
        EXPECT_TRUE(t.Owns(t.Tree->RangeAnchor()));
        EXPECT_TRUE(t.Owns(t.Tree->FocusedNode()));
        t.Key(VK_DOWN);
        EXPECT_TRUE(t.Owns(t.Tree->FocusedNode()));
        EXPECT_TRUE(t.Sound());
    });
}

// ------------------------------------------------------------------------------------------- editing

namespace {
// An editor without a window: it takes every edit and ends or cancels whenever asked.
class TQuietLink final : public IVTEditLink {
public:
    unsigned long AddRef() override { return ++FRefs; }
    unsigned long Release() override
    {
        // The count is kept in a local variable, since the member no longer exists once the object
        // has deleted itself.
        unsigned long refs = --FRefs;
        if (!refs)
            delete this;
        return refs;
    }
    // This and the other answers are all true, so an edit is not refused at its start or its end
    // and the outcome depends on the tree alone.
    bool BeginEdit() override { return true; }
    bool CancelEdit() override { return true; }
    bool EndEdit() override { return true; }
    bool PrepareEdit(TBaseDataTree*, PDataNode, TColumnIndex) override { return true; }
    TRect GetBounds() override { return TRect(); }
    void ProcessMessage(TMessage&) override {}
    void SetBounds(TRect) override {}

private:
    unsigned long FRefs = 1; // the tree takes the first reference
};
} // namespace

TEST(HandlerEntry, EditEndedByAFocusMoveWhoseHandlerDeletesANodeLeavesTheKeyboardWorking)
{
    struct TTrigger {
        const char* Name;
        std::function<void(THostedTree&, PDataNode Target)> Run;
    };
    const TTrigger triggers[] = {
        {"SetFocusedNode", [](THostedTree& T, PDataNode N) { T.Tree->SetFocusedNode(N); }},
        {"key Down", [](THostedTree& T, PDataNode) { T.Key(VK_DOWN); }},
        {"click",
         [](THostedTree& T, PDataNode) {
             T.Send(WM_LBUTTONDOWN, 40, 18 + 5, MK_LBUTTON);
             T.Send(WM_LBUTTONUP, 40, 18 + 5);
         }},
        {"double click",
         [](THostedTree& T, PDataNode) {
             T.Send(WM_LBUTTONDBLCLK, 40, 18 + 5, MK_LBUTTON);
             T.Send(WM_LBUTTONUP, 40, 18 + 5);
         }},
    };
    // Which node the cancelled edit's handler acts on: the edited one, the one the focus moves to, or
    // one the move does not touch (the ordinary use: the move still lands where it aimed).
    enum TVictim { Edited, Target, Other };
    // Indexed by the enumeration's value, so the names must stay in the order of TVictim.
    const char* victimNames[] = {"edited node", "new focus", "other node"};
    OnBothHeaps([&] {
        for (TVictim victim : {Edited, Target, Other})
            for (TAct act : {TAct::DeleteNode, TAct::Clear, TAct::Refill})
                for (const TTrigger& trigger : triggers) {
                    // This leaves three acts for the new focus and one for each of the other two
                    // victims: 5 combinations with 4 triggers, 20 cases on each heap.
                    if (victim != Target && act != TAct::DeleteNode)
                        continue; // a clear takes every node alike
                    SCOPED_TRACE(std::string(ActName(act)) + " (" + victimNames[victim] + ") by " +
                                 trigger.Name);
                    THostedTree t;
                    std::set<PDataNode> made;
                    // Editing must be allowed for the edit to start, and the toggle option gives
                    // the double click something to do on the row.
                    t.Tree->TreeOptions().SetMiscOptions(t.Tree->TreeOptions().MiscOptions() | toEditable |
                                                         toToggleOnDblClick);
                    t.Tree->SetRootNodeCount(5);
                    PDataNode first = t.Row(0), second = t.Row(1), other = t.Row(3);
                    t.Tree->SetFocusedNode(first);
                    t.Tree->OnCreateEditor = [](TBaseDataTree*, PDataNode, TColumnIndex, IVTEditLink*& Link) {
                        Link = new TQuietLink;
                    };
                    // Without a running edit the rest of the case would mean nothing, so the check
                    // leaves the test body here, before the application's handler has been
                    // replaced.
                    ASSERT_TRUE(t.Tree->EditNode(first, NoColumn));
                    bool armed = true;
                    // Chosen before the trigger runs, while the three nodes are certain to exist.
                    PDataNode acted = victim == Edited ? first : victim == Target ? second : other;
                    // Shared by both ends of an edit, cancelled and accepted, so the case does not
                    // depend on which of them the focus move causes. The flag lets it act once.
                    auto act1 = [&](TBaseDataTree* T) {
                        if (armed) {
                            armed = false;
                            Act(*T, act, acted, made);
                        }
                    };
                    t.Tree->OnEditCancelled = [&](TBaseDataTree* T, TColumnIndex) { act1(T); };
                    t.Tree->OnEdited = [&](TBaseDataTree* T, PDataNode, TColumnIndex) { act1(T); };
                    // Message handlers report what they raise through the application.
                    String reported;
                    TExceptionEvent saved = Application->OnException;
                    Application->OnException = [&](TObject*, const Exception& E) { reported = E.Message; };
                    // Puts the application's handler back however the case ends. It is declared
                    // after the string the temporary handler writes to, so the handler is removed
                    // before that string is destroyed.
                    struct TRestore {
                        TExceptionEvent& Saved;
                        ~TRestore() { Application->OnException = Saved; }
                    } restore{saved};
                    try {
                        // An error from the direct call arrives here, while one from a message
                        // handler ends up in the reported text. Both must stay away.
                        trigger.Run(t, second);
                    } catch (const Exception& e) {
                        ADD_FAILURE() << "raised: " << e.what();
                    }
                    EXPECT_FALSE(armed) << "the edit did not end";
                    EXPECT_FALSE(t.Tree->IsEditing());
                    EXPECT_TRUE(t.Owns(t.Tree->FocusedNode()));
                    EXPECT_TRUE(t.Owns(t.Tree->RangeAnchor()));
                    EXPECT_TRUE(t.Sound());
                    EXPECT_TRUE(RefillIntact(*t.Tree, made));
                    if (victim == Other && std::string(trigger.Name) != "double click")
                        EXPECT_EQ(t.Tree->FocusedNode(), second);
                    // The keyboard still moves the focus.
                    try {
                        t.Key(VK_DOWN);
                        t.Key(VK_DOWN);
                    } catch (const Exception& e) {
                        ADD_FAILURE() << "raised: " << e.what();
                    }
                    if (t.Tree->RootNodeCount())
                        EXPECT_NE(t.Tree->FocusedNode(), nullptr);
                    // The two key presses must not bring the focus to a node that went during the
                    // edit.
                    EXPECT_TRUE(t.Owns(t.Tree->FocusedNode()));
                    EXPECT_TRUE(t.Sound());
                    EXPECT_TRUE(reported.empty()) << "a message handler raised";
                }
    });
}

// ------------------------------------------------------------------------------------------- search

TEST(HandlerEntry, SearchHandlerThatTakesNodesAwayEndsTheSearchOnNoGoneNode)
{
    // Which node the handler acts on at its second call: the one asked then, or the one the search asked
    // first (the mark its walk round the tree stops at). None matches unless the case names a match.
    struct TCase {
        TAct What;
        bool FirstAsked;
        int Match; // row index that answers 0, or -1
    };
    const TCase cases[] = {
        {TAct::DeleteNode, false, -1}, {TAct::DeleteNode, true, -1}, {TAct::Clear, false, -1},
        {TAct::Refill, false, -1},     {TAct::DeleteNode, false, 3}, {TAct::DeleteNode, true, 3},
    };
    OnBothHeaps([&] {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(ActName(c.What)) + (c.FirstAsked ? " (first asked)" : " (asked)") +
                         ", match " + std::to_string(c.Match));
            THostedTree t;
            std::set<PDataNode> made;
            t.Tree->SetRootNodeCount(6);
            t.Tree->SetIncrementalSearch(TBaseDataTree::isAll);
            // Taken before the search, while row numbers still refer to the original nodes.
            PDataNode match = c.Match >= 0 ? t.Row(uint32_t(c.Match)) : nullptr;
            t.Tree->SetFocusedNode(t.Row(0));
            int calls = 0;
            PDataNode firstAsked = nullptr;
            t.Tree->OnIncrementalSearch = [&](TBaseDataTree* T, PDataNode N, const String&, int& R) {
                // Zero reports a match and ends the search. With no match named, match is null and
                // equals no node that is asked.
                R = N == match ? 0 : 1;
                if (++calls == 1)
                    firstAsked = N;
                else if (calls == 2)
                    Act(*T, c.What, c.FirstAsked ? firstAsked : N, made);
                // Six rows need far fewer calls than this. The false match stops the loop so that
                // the limit below can report it.
                if (calls >= 100)
                    R = 0; // ends a search that would otherwise go round for good
            };
            SendMessageW(t.Tree->Handle(), WM_KEYDOWN, 'X', 1);
            // A key sent directly to the window does not pass through the message loop that would
            // turn it into a character, so the character message is sent as well.
            SendMessageW(t.Tree->Handle(), WM_CHAR, L'x', 1);
            // The act happens at the second call, so fewer calls would leave the case untested.
            EXPECT_GE(calls, 2);
            EXPECT_LT(calls, 100) << "the search does not end";
            EXPECT_TRUE(t.Owns(t.Tree->FocusedNode()));
            EXPECT_TRUE(t.Sound());
            EXPECT_TRUE(RefillIntact(*t.Tree, made));
            // A match the handler left standing is found beside the removal of another node.
            if (match && c.FirstAsked)
                EXPECT_EQ(t.Tree->FocusedNode(), match);
            t.Key(VK_DOWN);
            EXPECT_TRUE(t.Owns(t.Tree->FocusedNode()));
        }
    });
}

// ------------------------------------------------------------------------------ selecting lazily made nodes

namespace {

// A tree without a window, so that nothing but the call under test makes its nodes; the keyboard's
// navigation is asked directly.
struct TSelectProbeTree : TPaintProbeTree {
    using TBaseDataTree::HandleNavigationKey;
    using TPaintProbeTree::TPaintProbeTree;
};

// Four top nodes made on demand, each expanded with three children made on demand. When the third top node
// is initialised (its node or its children, as chosen) the handler acts; by then the walk of a select all or
// a range has collected the first two top nodes and their children.
enum class TSelectAct { OnlyAdd, Clear, DeleteCollectedParent, NoRootNodes };
// The tree is a direct member without a host window, unlike the hosted trees above, so no painting
// or message handling can initialise nodes behind the test's back.
struct TSelectTree {
    TSelectProbeTree Tree{nullptr};
    TSelectAct What = TSelectAct::OnlyAdd;
    bool OnChildren = false;
    bool Acted = false;

    void Act(PDataNode Node)
    {
        // Index 2 below the root is the third top node. The flag also protects a new third top
        // node made later in the test from being acted on.
        if (Acted || Node->Parent != Tree.RootNode() || Node->Index != 2)
            return;
        Acted = true;
        switch (What) {
        case TSelectAct::OnlyAdd:
            break;
        case TSelectAct::Clear:
            Tree.Clear();
            break;
        case TSelectAct::DeleteCollectedParent:
            // Removes the first top node and its three children, which the walk has already
            // collected.
            Tree.DeleteNode(Tree.RootNode()->FirstChild);
            break;
        case TSelectAct::NoRootNodes:
            Tree.SetRootNodeCount(0);
            break;
        }
    }
    TSelectTree(TSelectAct A, bool Children) : What(A), OnChildren(Children)
    {
        Tree.TreeOptions().SetSelectionOptions(toMultiSelect);
        Tree.OnInitNode = [this](TBaseDataTree*, PDataNode Parent, PDataNode Node, TDataNodeInitStates& S) {
            // A top node is reported with a null parent. The flags are set before the act, because
            // the act may take the node away.
            if (!Parent)
                S |= ivsHasChildren | ivsExpanded;
            if (!OnChildren)
                Act(Node);
        };
        Tree.OnInitChildren = [this](TBaseDataTree*, PDataNode Node, uint32_t& Count) {
            Count = 3;
            if (OnChildren)
                Act(Node);
        };
        Tree.SetRootNodeCount(4);
    }
    ::testing::AssertionResult Sound() { return TreeIsConsistent(Tree); }
    // The nodes that really carry the selected mark, walked without making any.
    uint32_t MarkedSelected()
    {
        uint32_t count = 0;
        for (PDataNode n = Tree.GetFirstNoInit(); n; n = Tree.GetNextNoInit(n))
            count += (n->States & vsSelected) != 0;
        return count;
    }
};

const char* SelectActName(TSelectAct A)
{
    switch (A) {
    case TSelectAct::OnlyAdd:
        return "the handler only makes nodes";
    case TSelectAct::Clear:
        return "clear";
    case TSelectAct::DeleteCollectedParent:
        return "delete the parent of collected nodes";
    case TSelectAct::NoRootNodes:
        return "root node count 0";
    }
    return "";
}

// The table holds plain function pointers, so its lambdas must not capture anything.
const struct {
    const char* Name;
    void (*Run)(TSelectTree& T);
} SelectCallers[] = {
    {"SelectAll", [](TSelectTree& T) { T.Tree.SelectAll(false); }},
    {"SelectAll of the visible", [](TSelectTree& T) { T.Tree.SelectAll(true); }},
    {"Shift+End",
     [](TSelectTree& T) {
         T.Tree.SetFocusedNode(T.Tree.GetFirstNoInit());
         // Shift extends the selection from the focused first node, so the key has to walk and
         // make the nodes in between.
         T.Tree.HandleNavigationKey(VK_END, ssShift);
     }},
    {"SelectRange to the last",
     [](TSelectTree& T) {
         PDataNode first = T.Tree.GetFirst();
         PDataNode last = T.Tree.GetLast();
         T.Tree.SelectRange(first, last, false);
     }},
};

} // namespace

// Runs 4 callers with 4 acts in 2 handlers, 32 cases on each heap. Nodes deleted after the walk
// collected them must not be selected or counted, and the tree must be able to select everything
// again afterwards.
TEST(HandlerEntry, SelectingNodesWhoseInitHandlersTakeCollectedOnesAwayCountsOnlyWhatStands)
{
    OnBothHeaps([] {
        for (const auto& caller : SelectCallers)
            for (TSelectAct act : {TSelectAct::OnlyAdd, TSelectAct::Clear, TSelectAct::DeleteCollectedParent,
                                   TSelectAct::NoRootNodes})
                for (bool onChildren : {false, true}) {
                    SCOPED_TRACE(std::string(caller.Name) + ", " + SelectActName(act) +
                                 (onChildren ? ", in OnInitChildren" : ", in OnInitNode"));
                    TSelectTree t(act, onChildren);
                    caller.Run(t);
                    EXPECT_TRUE(t.Acted) << "the walk never made the third top node";
                    EXPECT_TRUE(t.Sound());
                    // The tree's own count must agree with the marks; an entry for a released node
                    // would make it too high.
                    EXPECT_EQ(t.Tree.SelectedCount(), t.MarkedSelected());
                    // 4 top nodes and 4 * 3 children make 16. The two acts that empty the tree
                    // must leave a count of 0.
                    if (act == TSelectAct::OnlyAdd)
                        EXPECT_EQ(t.Tree.SelectedCount(), 16u) << "every node made on the way is selected";
                    else if (act == TSelectAct::DeleteCollectedParent)
                        EXPECT_GT(t.Tree.SelectedCount(), 0u);
                    else
                        EXPECT_EQ(t.Tree.SelectedCount(), 0u);
                    // The released nodes left no entry: clearing writes through none of them, and the nodes
                    // made anew (on the ordinary heap in their blocks) are selected and counted once.
                    t.Tree.ClearSelection();
                    EXPECT_EQ(t.Tree.SelectedCount(), 0u);
                    // Brings the tree back to four top nodes, whether the act left none, three or
                    // all of them. The act has already been used, so the handler now only makes
                    // nodes.
                    t.Tree.SetRootNodeCount(4);
                    t.Tree.SelectAll(false);
                    EXPECT_EQ(t.Tree.SelectedCount(), t.MarkedSelected());
                    EXPECT_EQ(t.Tree.SelectedCount(), t.Tree.TotalCount());
                    EXPECT_TRUE(t.Sound());
                }
    });
}
