// Handlers that change the tree's structure or release its form inside the tree's own walks (sorting,
// check cascades, full expands and collapses, painting, export, taking an edit's text) and inside its own
// freeing: a deletion, a move or a new data size is refused before anything changes, an addition is
// refused where the walk fixes the structure (a sort's merge, the freeing) and carried out whole elsewhere,
// and every node's OnFreeNode fires once; a released form goes once the walk is over. A single toggle is
// no walk: its handlers refresh, free or delete the node's children or the node itself. The handlers a move,
// a copy or an addition tells of its nodes may delete them: nobody is handed a freed node. Each case runs
// with freed memory filled, then on the ordinary heap.

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <utility>

#include "framework/Component.h"
#include "framework/testing/BothHeaps.h"
#include "treeview/tests/ExchangeFixture.h"
#include "treeview/tests/TreeChecker.h"

namespace {

// Both texts are compared word for word with the message a refused change reports. Deletions and
// new data sizes are expected to give this one, additions and moves the one below. A reworded
// message in the tree has to be matched here.
const String IterationError = L"Deleting nodes during tree iteration leads to invalid pointers.";
const String MoveError = L"Adding or moving nodes during tree iteration leads to invalid pointers.";

// What a handler tries from inside a walk. The expected outcome follows from Adds() and
// WalksTheTree() below. A value in neither group counts as a removal or a move and is expected to
// be refused in every walk. A new value needs its place in AllActs, ActName() and Fire() as well.
enum class TAct {
    DeleteEventNode,
    DeleteTop,
    Clear,
    ReleaseForm,
    MoveChild,
    NewDataSize,
    AddChild,
    InsertAfter,
    RaiseRootCount,
    CollapseFreeing,
    FullExpand,
    FullCollapse
};
// This list is kept by hand: a value left out of it is not tested, and nothing reports that. The
// walk test crosses it with WalkCases, so its twelve entries against sixteen walks build 192
// fixtures on each heap.
const TAct AllActs[] = {TAct::DeleteEventNode, TAct::DeleteTop,       TAct::Clear,      TAct::ReleaseForm,
                        TAct::MoveChild,       TAct::NewDataSize,     TAct::AddChild,   TAct::InsertAfter,
                        TAct::RaiseRootCount,  TAct::CollapseFreeing, TAct::FullExpand, TAct::FullCollapse};

const char* ActName(TAct Act)
{
    // FullCollapse has no case of its own and takes the default, so a value added to TAct but
    // forgotten here would be traced as a full collapse.
    switch (Act) {
    case TAct::DeleteEventNode:
        return "deleting the event's node";
    case TAct::DeleteTop:
        return "deleting the top node";
    case TAct::Clear:
        return "clearing";
    case TAct::ReleaseForm:
        return "releasing the form";
    case TAct::MoveChild:
        return "moving a child of the top node";
    case TAct::NewDataSize:
        return "setting a new NodeDataSize";
    case TAct::AddChild:
        return "adding a child to the event's node";
    case TAct::InsertAfter:
        return "inserting a node after the event's node";
    case TAct::RaiseRootCount:
        return "raising RootNodeCount";
    case TAct::CollapseFreeing:
        return "collapsing the top node with toAutoFreeOnCollapse";
    case TAct::FullExpand:
        return "expanding the whole tree";
    default:
        return "collapsing the whole tree";
    }
}

// Each of these acts adds exactly one node when it is carried out, which is why the walk test
// expects the old total plus one. Raising RootNodeCount belongs here because the higher count
// makes the tree create a root node.
bool Adds(TAct Act)
{
    return Act == TAct::AddChild || Act == TAct::InsertAfter || Act == TAct::RaiseRootCount;
}

// Acts that walk the whole tree and settle its totals: they need whole lists, nothing else.
bool WalksTheTree(TAct Act)
{
    return Act == TAct::FullExpand || Act == TAct::FullCollapse;
}

// A shown form with a string tree: Top holds A and B, B holds C; every box is tri-state.
struct TWalkFixture {
    // The form is declared ahead of the tree because the tree's initialiser takes it as owner.
    // Deleting the form therefore takes the tree along, and the destructor frees only the form.
    TForm* Form = new TForm(nullptr);
    TExchangeTree* Tree = new TExchangeTree(Form);
    PDataNode Top, A, B, C;
    PDataNode Other;
    // Besides choosing what Fire() does, the act matters to the constructor, which expands Top for
    // CollapseFreeing. Tests that arm their own handlers pass ReleaseForm and leave Fire()
    // uncalled, so for them it is just a value with no effect on the setup.
    TAct Act;
    bool Acted = false;
    // OnFreeNode calls per node, counted from Counting on.
    std::map<PDataNode, int> Freed;
    bool Counting = false;

    explicit TWalkFixture(TAct AAct) : Act(AAct)
    {
        Form->SetBounds(-2000, 0, 400, 300);
        Tree->SetParent(Form);
        Tree->SetBounds(0, 0, 380, 280);
        // With tristate tracking on, checking one box also changes its relatives, and that gives
        // the check cases a cascade to interrupt.
        Tree->TreeOptions().SetAutoOptions(Tree->TreeOptions().AutoOptions() | toAutoTristateTracking);
        Top = Tree->Add(nullptr, L"top");
        // The node b goes in ahead of a, so an ascending sort of Top's children has a pair to
        // swap. The finished tree counts five nodes: Top, B, A, C and Other.
        B = Tree->Add(Top, L"b");
        A = Tree->Add(Top, L"a");
        C = Tree->Add(B, L"c");
        Other = Tree->Add(nullptr, L"other");
        for (PDataNode n : {Top, A, B, C})
            Tree->SetNodeCheckType(n, ctTriStateCheckBox);
        // Something for the collapse to free.
        if (Act == TAct::CollapseFreeing)
            Tree->SetNodeExpanded(Top, true);
        // The handler uses the node as a map key and does not read it. Until Counting is set it
        // ignores what is freed, so deletions made by a handler under test stay out of the tally
        // taken from the final Clear().
        Tree->OnFreeNode = [this](TBaseDataTree*, PDataNode N) {
            if (Counting)
                ++Freed[N];
        };
        // The form is shown only after the nodes exist. Its position left of the screen keeps it
        // out of sight, while the tree still gets a window that the paint, key and mouse cases can
        // address.
        Form->Show();
    }
    // The form may have gone (released); otherwise it goes with its tree.
    ~TWalkFixture() { delete Form; }

    // What an armed handler does, once.
    void Fire(PDataNode EventNode)
    {
        // The flag is raised before the act runs. Acts such as FullExpand fire the same events
        // again from inside, and those nested calls must return here instead of acting a second
        // time. It also stays raised when the act throws, so the test can tell a refused act from
        // an event that did not fire.
        if (std::exchange(Acted, true))
            return;
        switch (Act) {
        case TAct::DeleteEventNode:
            Tree->DeleteNode(EventNode);
            break;
        case TAct::DeleteTop:
            Tree->DeleteNode(Top);
            break;
        case TAct::Clear:
            Tree->Clear();
            break;
        case TAct::ReleaseForm:
            // Release() only asks for the form to be freed later; deleting it here would take away
            // the tree whose code is still running further up the stack.
            Form->Release();
            break;
        case TAct::MoveChild:
            // A leaves Top for Other if this is carried out. The test therefore compares A's
            // parent with Top to see that a refused move left the node in place.
            Tree->MoveTo(A, Other, amAddChildLast, false);
            break;
        case TAct::NewDataSize:
            // The new size differs from the current one and is still larger than a TExchangeRow,
            // so the request is a real change and not a repeat of the size already set.
            Tree->SetNodeDataSize(int(sizeof(TExchangeRow)) + 64);
            break;
        case TAct::AddChild:
            Tree->Add(EventNode, L"added");
            break;
        case TAct::InsertAfter:
            Tree->InsertNode(EventNode, amInsertAfter);
            break;
        case TAct::RaiseRootCount:
            // The fixture has two root nodes, so this asks for a third.
            Tree->SetRootNodeCount(Tree->RootNodeCount() + 1);
            break;
        case TAct::CollapseFreeing: {
            TCustomDataTreeOptions& options = Tree->TreeOptions();
            TVTAutoOptions saved = options.AutoOptions();
            options.SetAutoOptions(saved | toAutoFreeOnCollapse);
            // The collapse is expected to throw inside every walk, so the options are put back by
            // a destructor, which also runs during unwinding. Left on, toAutoFreeOnCollapse would
            // change how the tree behaves for the rest of the case.
            struct TRestore {
                TCustomDataTreeOptions& Options;
                TVTAutoOptions Saved;
                ~TRestore() { Options.SetAutoOptions(Saved); }
            } restore{options, saved};
            // The constructor expanded Top for this act. On a collapsed node the call would have
            // nothing to collapse and no children to free, and so nothing to refuse.
            Tree->SetNodeExpanded(Top, false);
            break;
        }
        case TAct::FullExpand:
            Tree->FullExpand();
            break;
        case TAct::FullCollapse:
            Tree->FullCollapse();
            break;
        }
    }
};

// One way of getting the tree to call a handler from inside a walk. Run is a plain function
// pointer, so its lambdas capture nothing and take everything from F. The handlers they install
// hold a reference to F and stay on the tree after Run returns, so the fixture has to outlive the
// tree's last event.
struct TWalkCase {
    const char* Walk;
    // Arms the walk's event with Fire and runs the walk.
    void (*Run)(TWalkFixture& F);
    // The walk's nodes hang outside whole lists while it calls out: additions are refused too.
    bool FixesStructure = false;
};

// UpdateWindow() has the paint message handled before it returns, so the handlers run inside Run
// and not at some later message loop. An exception thrown during that painting is reported through
// the application instead of reaching the caller, and TReported picks it up.
void Paint(TWalkFixture& F)
{
    F.Tree->Invalidate();
    UpdateWindow(F.Tree->Handle());
}

const TWalkCase WalkCases[] = {
    {"OnCompareNodes under SortTree",
     [](TWalkFixture& F) {
         // The act comes before the comparison. When it is refused, the exception leaves the
         // handler with R unset and the sort has to give up there. When it only asks for the
         // form's release, the handler goes on to a real comparison and the sort finishes.
         F.Tree->OnCompareNodes = [&F](TBaseDataTree*, PDataNode N1, PDataNode N2, TColumnIndex, int& R) {
             F.Fire(N1);
             R = F.Tree->Cell(N1, 0).compare(F.Tree->Cell(N2, 0));
         };
         F.Tree->SortTree(0, sdAscending);
     },
     true},
    {"OnCompareNodes under Sort",
     [](TWalkFixture& F) {
         F.Tree->OnCompareNodes = [&F](TBaseDataTree*, PDataNode N1, PDataNode, TColumnIndex, int& R) {
             F.Fire(N1);
             // The order does not matter in this case, only that the sort asks. Top has two
             // children, which is enough for one comparison.
             R = -1;
         };
         F.Tree->Sort(F.Top, 0, sdDescending);
     },
     true},
    {"OnChecked in a check cascade",
     [](TWalkFixture& F) {
         F.Tree->OnChecked = [&F](TBaseDataTree*, PDataNode N) { F.Fire(N); };
         F.Tree->SetNodeCheckState(F.Top, csCheckedNormal);
     }},
    {"OnChecked of the node a cascade started from",
     [](TWalkFixture& F) {
         F.Tree->OnChecked = [&F](TBaseDataTree*, PDataNode N) {
             // C is a leaf, so its cascade runs up to B and Top instead of down. The filter holds
             // the act back until the event of C itself, the node whose check state the caller is
             // setting.
             if (N == F.C)
                 F.Fire(N);
         };
         F.Tree->SetNodeCheckState(F.C, csCheckedNormal);
     }},
    {"OnChecking in a check cascade",
     [](TWalkFixture& F) {
         F.Tree->OnChecking = [&F](TBaseDataTree*, PDataNode N, TCheckState&, bool&) {
             // Top is where the cascade starts. Skipping it makes the act happen once the walk has
             // reached one of the nodes below.
             if (N != F.Top)
                 F.Fire(N);
         };
         F.Tree->SetNodeCheckState(F.Top, csCheckedNormal);
     }},
    {"OnCollapsed under FullCollapse",
     [](TWalkFixture& F) {
         // The tree is expanded before the handler is set, so that there is something to collapse
         // and the events counted are those of the collapse alone.
         F.Tree->FullExpand();
         F.Tree->OnCollapsed = [&F](TBaseDataTree*, PDataNode N) { F.Fire(N); };
         F.Tree->FullCollapse();
     }},
    {"OnCollapsed under FullCollapse of the top node",
     [](TWalkFixture& F) {
         F.Tree->FullExpand();
         F.Tree->OnCollapsed = [&F](TBaseDataTree*, PDataNode N) { F.Fire(N); };
         F.Tree->FullCollapse(F.Top);
     }},
    {"OnExpanded under FullExpand",
     [](TWalkFixture& F) {
         F.Tree->OnExpanded = [&F](TBaseDataTree*, PDataNode N) { F.Fire(N); };
         F.Tree->FullExpand();
     }},
    {"OnExpanded under FullExpand of the top node",
     [](TWalkFixture& F) {
         // With the CollapseFreeing act Top is already expanded at this point. B is still
         // collapsed and has a child, so the walk has at least one node left to expand and the
         // event still comes.
         F.Tree->OnExpanded = [&F](TBaseDataTree*, PDataNode N) { F.Fire(N); };
         F.Tree->FullExpand(F.Top);
     }},
    {"OnCompareNodes under the sort a new sort column starts",
     [](TWalkFixture& F) {
         F.Tree->OnCompareNodes = [&F](TBaseDataTree*, PDataNode N1, PDataNode N2, TColumnIndex, int& R) {
             F.Fire(N1);
             R = F.Tree->Cell(N1, 0).compare(F.Tree->Cell(N2, 0));
         };
         // The comparison handler is in place before these two steps. With toAutoSort on, choosing
         // the sort column is itself what starts the sort, so no sort call follows.
         F.Tree->TreeOptions().SetAutoOptions(F.Tree->TreeOptions().AutoOptions() | toAutoSort);
         F.Tree->Header().SetSortColumn(0);
     },
     true},
    {"IterateSubtree's callback",
     [](TWalkFixture& F) {
         F.Tree->IterateSubtree(
             nullptr, [&F](TBaseDataTree*, PDataNode N, void*, bool&) { F.Fire(N); }, nullptr);
     }},
    {"OnGetText while painting",
     [](TWalkFixture& F) {
         F.Tree->OnGetText = [&F](TBaseDataTree*, PDataNode N, TColumnIndex C, TVSTTextType, String& S) {
             // The text is read before the act, while the node is known to be there. A column
             // below zero, meaning no column, reads cell 0. Others wrap into the range 0 to 2, so
             // column 4 reads cell 1.
             S = F.Tree->Cell(N, C < 0 ? 0 : C % 3);
             F.Fire(N);
         };
         Paint(F);
     }},
    {"OnPaintText while painting",
     [](TWalkFixture& F) {
         F.Tree->OnPaintText = [&F](TBaseDataTree*, TCanvas*, PDataNode N, TColumnIndex, TVSTTextType) {
             F.Fire(N);
         };
         Paint(F);
     }},
    {"OnBeforeCellPaint while painting",
     [](TWalkFixture& F) {
         F.Tree->OnBeforeCellPaint = [&F](TBaseDataTree*, TCanvas*, PDataNode N, TColumnIndex,
                                          TVTCellPaintMode, TRect, TRect&) { F.Fire(N); };
         Paint(F);
     }},
    {"OnGetText under ContentToText",
     [](TWalkFixture& F) {
         F.Tree->OnGetText = [&F](TBaseDataTree*, PDataNode N, TColumnIndex C, TVSTTextType, String& S) {
             S = F.Tree->Cell(N, C < 0 ? 0 : C % 3);
             F.Fire(N);
         };
         F.Tree->ContentToText(tstAll, "\t");
     }},
    {"OnNewText under SetText",
     [](TWalkFixture& F) {
         // The event is raised by SetText() while it is still working on A, so deleting the
         // event's node would pull A away from under the call.
         F.Tree->OnNewText = [&F](TBaseDataTree*, PDataNode N, TColumnIndex, const String&) { F.Fire(N); };
         F.Tree->SetText(F.A, 0, L"renamed");
     }},
};

// The message of the last exception the application was told of while this lives; the application's own
// handler is put back at its end. Message handlers (painting among them) report through the application.
struct TReported {
    String Message;
    // The application's handler is saved by this initialiser, which runs before the constructor
    // body replaces it. The installed lambda holds this object's address, so copying is ruled out:
    // a copy would restore the handler a second time and the lambda would still write to the first
    // object.
    TExceptionEvent Saved = Application->OnException;
    TReported()
    {
        Application->OnException = [this](TObject*, const Exception& E) { Message = E.Message; };
    }
    ~TReported() { Application->OnException = Saved; }
    TReported(const TReported&) = delete;
    TReported& operator=(const TReported&) = delete;
};

} // namespace

// Runs every act inside every walk and checks three outcomes: a released form goes after the walk,
// a refused act changes nothing, and a permitted one is carried out completely. In the last two
// the tree must then still be consistent and able to free all its nodes.
TEST(WalkReentrancy, HandlerChangingTheTreeInsideAWalkIsRefusedOrCarriedOutWhole)
{
    TReported reported;
    OnBothHeaps([&] {
        for (const TWalkCase& walk : WalkCases)
            for (TAct act : AllActs) {
                SCOPED_TRACE(std::string(walk.Walk) + ", " + ActName(act));
                auto* f = new TWalkFixture(act);
                // The watch is taken before the walk starts, because afterwards the form may be
                // gone and its pointer could no longer be asked.
                TFreeWatch form(f->Form);
                uint32_t total = f->Tree->TotalCount();
                int dataSize = f->Tree->NodeDataSize();
                // The reporter is shared by all cases, so an earlier message has to be cleared
                // first. A refusal arrives either as an exception out of Run or, from painting,
                // through the application. Both end up in this one string, and the checks below
                // need not know which way it came.
                reported.Message.clear();
                try {
                    walk.Run(*f);
                } catch (const Exception& E) {
                    reported.Message = E.Message;
                }
                EXPECT_TRUE(f->Acted) << "the walk never fired the event";
                if (act == TAct::ReleaseForm) {
                    EXPECT_EQ(reported.Message, String());
                    // The release waits for the messages already queued: a bounded poll, not a sleep.
                    for (int i = 0; i < 200 && !form.Gone(); ++i) {
                        // Each round waits at most 10 ms for input and then handles what is
                        // queued. Two hundred rounds therefore limit the wait to about two
                        // seconds, and the loop ends as soon as the form is gone.
                        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
                        Application->ProcessMessages();
                    }
                    EXPECT_TRUE(form.Gone());
                    // The fixture's destructor deletes Form. After a completed release the pointer
                    // is dangling and must be cleared first, or the form would be freed twice. If
                    // the release did not happen, the pointer stays and the destructor frees the
                    // form.
                    if (form.Gone())
                        f->Form = nullptr;
                    delete f;
                    // The tree was owned by the form, so none of the checks below may touch it.
                    continue;
                }
                // Removals and moves are refused in every walk; additions and whole-tree walks
                // only where the structure is fixed. AddChild while painting gives false and must
                // raise the total from 5 to 6. AddChild under SortTree gives true and must leave
                // it at 5. DeleteTop gives true in both.
                bool refused = !(Adds(act) || WalksTheTree(act)) || walk.FixesStructure;
                if (refused) {
                    // FullExpand and FullCollapse neither add nor move a node, yet where they are
                    // refused they are expected to give the same message as additions. Collapsing
                    // with toAutoFreeOnCollapse frees nodes and so falls under the deletion
                    // message.
                    bool moveError = Adds(act) || WalksTheTree(act) || act == TAct::MoveChild;
                    EXPECT_EQ(reported.Message, moveError ? MoveError : IterationError);
                    EXPECT_EQ(f->Tree->TotalCount(), total) << "nothing was added or deleted";
                    EXPECT_EQ(f->A->Parent, f->Top) << "nothing was moved";
                    EXPECT_EQ(f->Tree->NodeDataSize(), dataSize);
                } else if (WalksTheTree(act)) {
                    EXPECT_EQ(reported.Message, String());
                    EXPECT_EQ(f->Tree->TotalCount(), total);
                } else {
                    EXPECT_EQ(reported.Message, String());
                    EXPECT_EQ(f->Tree->TotalCount(), total + 1) << "the new node is linked whole";
                }
                EXPECT_TRUE(TreeIsConsistent(*f->Tree));
                // Every node the tree counts is freed once, and nothing else is.
                uint32_t nodes = f->Tree->TotalCount();
                f->Counting = true;
                // This Clear() is also a check of its own. Inside a walk it would be refused, so
                // it succeeds only if the walk ended its protection even when an exception cut it
                // short. Comparing the map's size finds nodes that were missed, and the counts of
                // one find nodes freed twice.
                f->Tree->Clear();
                EXPECT_EQ(f->Freed.size(), nodes);
                for (const auto& [node, calls] : f->Freed)
                    EXPECT_EQ(calls, 1);
                f->Counting = false;
                delete f;
            }
    });
}

namespace {

// What an OnFreeNode handler tries while the tree frees a subtree, and the error that refuses it.
struct TFreeingAct {
    const char* Name;
    void (*Act)(TExchangeTree& Tree, PDataNode Freed, PDataNode Other);
    const String* Error;
};

// Each entry runs from the first OnFreeNode of a freeing, with N the node just being freed and O
// the root node Other. Depending on the operation O may stay or be on its way out too, and apart
// from the collapse the expected error is the same in both situations.
const TFreeingAct FreeingActs[] = {
    {"clearing the tree", [](TExchangeTree& T, PDataNode, PDataNode) { T.Clear(); }, &IterationError},
    {"deleting the freed node's parent",
     [](TExchangeTree& T, PDataNode N, PDataNode) { T.DeleteNode(N->Parent); }, &IterationError},
    {"deleting another node", [](TExchangeTree& T, PDataNode, PDataNode O) { T.DeleteNode(O); },
     &IterationError},
    {"deleting the children of another node",
     [](TExchangeTree& T, PDataNode, PDataNode O) { T.DeleteChildren(O); }, &IterationError},
    {"setting a new NodeDataSize",
     [](TExchangeTree& T, PDataNode, PDataNode) { T.SetNodeDataSize(int(sizeof(TExchangeRow)) + 8); },
     &IterationError},
    {"adding a node", [](TExchangeTree& T, PDataNode, PDataNode) { T.Add(nullptr, L"late"); }, &MoveError},
    {"adding a child to the freed node", [](TExchangeTree& T, PDataNode N, PDataNode) { T.AddChild(N); },
     &MoveError},
    {"moving another node",
     [](TExchangeTree& T, PDataNode, PDataNode O) {
         T.MoveTo(O, PDataNode(nullptr), amAddChildFirst, false);
     },
     &MoveError},
    {"collapsing another node with toAutoFreeOnCollapse",
     [](TExchangeTree& T, PDataNode, PDataNode O) {
         // The option is left on, since each case has a tree of its own. Other was expanded by the
         // test and holds D, so this collapse would have a node to free.
         T.TreeOptions().SetAutoOptions(T.TreeOptions().AutoOptions() | toAutoFreeOnCollapse);
         T.SetNodeExpanded(O, false);
     },
     &IterationError},
};

struct TFreeingOp {
    const char* Name;
    // Frees part of Top(B(C), A), Other(D).
    void (*Run)(TExchangeTree& Tree, PDataNode Top, PDataNode A);
    // The number of nodes the operation must free, counted on the six-node tree. Deleting Top
    // takes Top, B, C and A, which makes 4; its children alone make 3; Clear takes all 6.
    size_t Going;
};

const TFreeingOp FreeingOps[] = {
    {"DeleteNode of a subtree", [](TExchangeTree& T, PDataNode Top, PDataNode) { T.DeleteNode(Top); }, 4},
    {"DeleteNode of a leaf", [](TExchangeTree& T, PDataNode, PDataNode A) { T.DeleteNode(A); }, 1},
    {"DeleteChildren", [](TExchangeTree& T, PDataNode Top, PDataNode) { T.DeleteChildren(Top); }, 3},
    {"Clear", [](TExchangeTree& T, PDataNode, PDataNode) { T.Clear(); }, 6},
};

} // namespace

// The handler's act throws in the middle of a freeing. The freeing must still run to its end and
// only then let the error out, so the number of freed nodes is checked in full even where an
// exception was reported.
TEST(WalkReentrancy, OnFreeNodeChangingTheTreeWhileASubtreeIsFreedIsRefusedAndEachNodeFreedOnce)
{
    OnBothHeaps([&] {
        for (const TFreeingOp& op : FreeingOps)
            for (const TFreeingAct& act : FreeingActs) {
                SCOPED_TRACE(std::string(op.Name) + ", OnFreeNode " + act.Name);
                TExchangeTree tree(nullptr);
                PDataNode top = tree.Add(nullptr, L"top");
                PDataNode b = tree.Add(top, L"b");
                PDataNode a = tree.Add(top, L"a");
                tree.Add(b, L"c");
                PDataNode other = tree.Add(nullptr, L"other");
                tree.Add(other, L"d");
                // Other has to be expanded, or the act that collapses it would find nothing to do
                // and no error could be expected.
                tree.FullExpand();
                uint32_t total = tree.TotalCount();
                int dataSize = tree.NodeDataSize();
                std::map<PDataNode, int> freed;
                int handedFreed = 0;
                bool acted = false;
                tree.OnFreeNode = [&](TBaseDataTree*, PDataNode N) {
                    // The node is recorded before the act is tried. If the act raises
                    // OnStructureChange with this same node, the handler below already sees it as
                    // freed.
                    ++freed[N];
                    if (!std::exchange(acted, true))
                        act.Act(tree, N, other);
                };
                tree.OnStructureChange = [&](TBaseDataTree*, PDataNode N, TChangeReason) {
                    // Adds one when the event names a node that is in the map. A null node is a
                    // permitted argument and counts as nothing.
                    handedFreed += N && freed.count(N);
                };
                String reported;
                try {
                    op.Run(tree, top, a);
                } catch (const Exception& E) {
                    reported = E.Message;
                }
                EXPECT_TRUE(acted);
                // Where the other node goes in the same freeing, it is not toggled at all.
                bool othersGoing = op.Going == 6 && act.Error == &IterationError &&
                                   std::string(act.Name).find("collapsing") != std::string::npos;
                EXPECT_EQ(reported, othersGoing ? String() : *act.Error);
                for (const auto& [node, calls] : freed)
                    EXPECT_EQ(calls, 1) << "OnFreeNode fired more than once for one node";
                EXPECT_EQ(freed.size(), op.Going) << "the nodes that go are freed whole";
                EXPECT_EQ(handedFreed, 0) << "OnStructureChange was handed a freed node";
                EXPECT_TRUE(TreeIsConsistent(tree));
                EXPECT_EQ(tree.NodeDataSize(), dataSize);
                // What the handler tried had no part: exactly the freed nodes left.
                EXPECT_EQ(tree.TotalCount() + freed.size(), total);
                // The map and counters these handlers refer to were declared after the tree and
                // are destroyed before it. The tree still frees its remaining nodes in its
                // destructor, so the handlers have to be detached first.
                tree.OnFreeNode = nullptr;
                tree.OnStructureChange = nullptr;
            }
    });
}

namespace {

// The ways a user or a program toggles one node.
struct TToggleTrigger {
    const char* Name;
    void (*Run)(TWalkFixture& F, PDataNode N, bool Expand);
};

// A point on the node's expand button, in client coordinates.
POINT ButtonPoint(TBaseDataTree& Tree, PDataNode N)
{
    // Tries the points along the middle line of the node's row from the left and returns the first
    // one the tree itself reports as the button. A row from 18 to 36, for example, is searched at
    // height 27. This avoids repeating the tree's indent and margin sizes here.
    TRect r = Tree.GetDisplayRect(N, NoColumn, false);
    int y = (r.top + r.bottom) / 2;
    for (int x = 0; x < r.right; ++x) {
        THitInfo hit;
        Tree.GetHitTestInfoAt(x, y, true, hit);
        if (hit.HitNode == N && hit.Has(hiOnItemButton))
            return {x, y};
    }
    // This marks the test as failed without stopping it, so a point is still returned and the
    // caller goes on to click at the left edge.
    ADD_FAILURE() << "no button found";
    return {0, y};
}

const TToggleTrigger ToggleTriggers[] = {
    {"SetNodeExpanded",
     [](TWalkFixture& F, PDataNode N, bool Expand) { F.Tree->SetNodeExpanded(N, Expand); }},
    {"ToggleNode", [](TWalkFixture& F, PDataNode N, bool) { F.Tree->ToggleNode(N); }},
    {"the arrow key",
     [](TWalkFixture& F, PDataNode N, bool Expand) {
         // Arrow keys act on the focused node, so the node gets the focus first. Right expands it
         // and left collapses it.
         F.Tree->SetFocusedNode(N);
         F.Tree->Perform(WM_KEYDOWN, Expand ? VK_RIGHT : VK_LEFT, 0);
     }},
    {"a click on the button",
     [](TWalkFixture& F, PDataNode N, bool) {
         POINT p = ButtonPoint(*F.Tree, N);
         F.Tree->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
         F.Tree->Perform(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
     }},
    {"a double click on the caption",
     [](TWalkFixture& F, PDataNode N, bool) {
         F.Tree->TreeOptions().SetMiscOptions(F.Tree->TreeOptions().MiscOptions() | toToggleOnDblClick);
         TRect r = F.Tree->GetDisplayRect(N, NoColumn, true);
         LPARAM at = MAKELPARAM(r.left + 4, (r.top + r.bottom) / 2);
         // The messages follow the order Windows uses for a double click: down, up, double click,
         // up. The handler may have deleted the node by the time the last one arrives, so that
         // button release also tests a click whose node is gone.
         F.Tree->Perform(WM_LBUTTONDOWN, MK_LBUTTON, at);
         F.Tree->Perform(WM_LBUTTONUP, 0, at);
         F.Tree->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
         F.Tree->Perform(WM_LBUTTONUP, 0, at);
     }},
};

// A handler's use of one toggle of Top, and what the tree shows afterwards.
struct TToggleUse {
    const char* Name;
    bool Expand;
    void (*Arm)(TWalkFixture& F);
    void (*Check)(TWalkFixture& F, uint32_t TotalBefore);
};

const TToggleUse ToggleUses[] = {
    {"OnCollapsed frees the children and keeps the button", false,
     [](TWalkFixture& F) {
         F.Tree->OnCollapsed = [&F](TBaseDataTree* T, PDataNode N) {
             T->DeleteChildren(N);
             // The mark is set after the deletion, so the node ends up without child nodes but
             // still shows a button and can be expanded again.
             T->SetNodeHasChildren(N, true);
         };
     },
     [](TWalkFixture& F, uint32_t Total) {
         EXPECT_FALSE(F.Tree->GetNodeExpanded(F.Top));
         EXPECT_EQ(F.Top->ChildCount, 0u);
         EXPECT_TRUE(F.Tree->GetNodeHasChildren(F.Top));
         // The next expansion asks for the children again.
         F.Tree->OnInitChildren = [](TBaseDataTree*, PDataNode, uint32_t& Count) { Count = 2; };
         F.Tree->SetNodeExpanded(F.Top, true);
         EXPECT_TRUE(F.Tree->GetNodeExpanded(F.Top));
         EXPECT_EQ(F.Top->ChildCount, 2u);
         // A, B and C went with the collapse and two new children came with the expansion: 5 - 3 +
         // 2 = 4.
         EXPECT_EQ(F.Tree->TotalCount(), Total - 3 + 2);
     }},
    {"OnCollapsed frees one child and toAutoFreeOnCollapse the others", false,
     [](TWalkFixture& F) {
         F.Tree->TreeOptions().SetAutoOptions(F.Tree->TreeOptions().AutoOptions() | toAutoFreeOnCollapse);
         // The first child is B and takes C with it, which leaves A to the automatic freeing.
         // Whichever side frees a node, the total must drop by 3 and not count any of them twice.
         F.Tree->OnCollapsed = [&F](TBaseDataTree* T, PDataNode N) { T->DeleteNode(N->FirstChild); };
     },
     [](TWalkFixture& F, uint32_t Total) {
         EXPECT_FALSE(F.Tree->GetNodeExpanded(F.Top));
         EXPECT_EQ(F.Top->ChildCount, 0u);
         EXPECT_TRUE(F.Tree->GetNodeHasChildren(F.Top));
         EXPECT_EQ(F.Tree->TotalCount(), Total - 3);
     }},
    {"OnExpanding refreshes the children", true,
     [](TWalkFixture& F) {
         F.Tree->OnExpanding = [&F](TBaseDataTree* T, PDataNode N, bool&) {
             T->DeleteChildren(N);
             for (const wchar_t* text : {L"x", L"y", L"z"})
                 F.Tree->Add(N, text);
         };
     },
     [](TWalkFixture& F, uint32_t Total) {
         EXPECT_TRUE(F.Tree->GetNodeExpanded(F.Top));
         ASSERT_EQ(F.Top->ChildCount, 3u);
         EXPECT_EQ(F.Tree->Cell(F.Top->FirstChild, 0), L"x");
         // Three nodes went (A, B, C) and three came (x, y, z), so the total is unchanged. The
         // visible rows are Top, x, y, z and Other, which shows that the expansion counted the new
         // children and not the ones it started with.
         EXPECT_EQ(F.Tree->TotalCount(), Total);
         EXPECT_EQ(F.Tree->VisibleCount(), 5u);
     }},
    {"OnCollapsing deletes the node", false,
     [](TWalkFixture& F) {
         F.Tree->OnCollapsing = [](TBaseDataTree* T, PDataNode N, bool&) { T->DeleteNode(N); };
     },
     [](TWalkFixture& F, uint32_t Total) { EXPECT_EQ(F.Tree->TotalCount(), Total - 4); }},
    {"OnCollapsed deletes the node", false,
     [](TWalkFixture& F) { F.Tree->OnCollapsed = [](TBaseDataTree* T, PDataNode N) { T->DeleteNode(N); }; },
     [](TWalkFixture& F, uint32_t Total) { EXPECT_EQ(F.Tree->TotalCount(), Total - 4); }},
    {"OnExpanding deletes the node", true,
     [](TWalkFixture& F) {
         F.Tree->OnExpanding = [](TBaseDataTree* T, PDataNode N, bool&) { T->DeleteNode(N); };
     },
     [](TWalkFixture& F, uint32_t Total) { EXPECT_EQ(F.Tree->TotalCount(), Total - 4); }},
    {"OnExpanded deletes the node", true,
     [](TWalkFixture& F) { F.Tree->OnExpanded = [](TBaseDataTree* T, PDataNode N) { T->DeleteNode(N); }; },
     [](TWalkFixture& F, uint32_t Total) { EXPECT_EQ(F.Tree->TotalCount(), Total - 4); }},
    {"OnExpanded clears the tree", true,
     [](TWalkFixture& F) { F.Tree->OnExpanded = [](TBaseDataTree* T, PDataNode) { T->Clear(); }; },
     [](TWalkFixture& F, uint32_t) { EXPECT_EQ(F.Tree->TotalCount(), 0u); }},
};

} // namespace

// Crosses each use with each trigger, since the key and mouse paths have work of their own to do
// after the toggle and could touch a node the handler has deleted.
TEST(WalkReentrancy, ASingleToggleLetsItsHandlersChangeTheNodesChildrenOrDeleteIt)
{
    TReported reported;
    OnBothHeaps([&] {
        for (const TToggleUse& use : ToggleUses)
            for (const TToggleTrigger& trigger : ToggleTriggers) {
                SCOPED_TRACE(std::string(use.Name) + ", by " + trigger.Name);
                TWalkFixture f(TAct::ReleaseForm);
                // The node is put in the opposite state while no toggle handler is set yet. This
                // gives the flipping triggers the right direction and keeps the setup from firing
                // the handler under test.
                f.Tree->SetNodeExpanded(f.Top, !use.Expand);
                uint32_t total = f.Tree->TotalCount();
                use.Arm(f);
                reported.Message.clear();
                try {
                    trigger.Run(f, f.Top, use.Expand);
                } catch (const Exception& E) {
                    reported.Message = E.Message;
                }
                EXPECT_EQ(reported.Message, String());
                EXPECT_TRUE(TreeIsConsistent(*f.Tree));
                use.Check(f, total);
                EXPECT_TRUE(TreeIsConsistent(*f.Tree));
                // Whatever the handlers freed went once; what is left goes once now.
                f.Tree->OnCollapsed = nullptr;
                uint32_t nodes = f.Tree->TotalCount();
                f.Counting = true;
                f.Tree->Clear();
                // After the use that clears the tree both numbers are 0. After the ones that
                // delete Top it is one node on each side.
                EXPECT_EQ(f.Freed.size(), nodes);
                f.Counting = false;
            }
    });
}

// Here the toggled node is B while the handler deletes Top, so the node disappears as part of its
// parent's subtree and not by a call that names it.
TEST(WalkReentrancy, AToggleWhoseHandlerDeletesTheParentLeavesNoTraceOfTheNodeInTheSelection)
{
    const struct {
        const char* Name;
        bool Expand;
        void (*Arm)(TWalkFixture& F);
    } uses[] = {
        {"OnCollapsing", false,
         [](TWalkFixture& F) {
             F.Tree->OnCollapsing = [&F](TBaseDataTree* T, PDataNode, bool&) { T->DeleteNode(F.Top); };
         }},
        {"OnExpanded", true,
         [](TWalkFixture& F) {
             F.Tree->OnExpanded = [&F](TBaseDataTree* T, PDataNode) { T->DeleteNode(F.Top); };
         }},
    };
    OnBothHeaps([&] {
        for (const auto& use : uses)
            for (const TToggleTrigger& trigger : ToggleTriggers) {
                SCOPED_TRACE(std::string(use.Name) + " deletes the parent, by " + trigger.Name);
                TWalkFixture f(TAct::ReleaseForm);
                // Top has to be open for B to have a row on screen; the two mouse triggers need
                // one to aim at. B is then given the state opposite to the one the trigger should
                // produce.
                f.Tree->SetNodeExpanded(f.Top, true);
                f.Tree->SetNodeExpanded(f.B, !use.Expand);
                // Focus and selection both make the tree keep hold of B outside its child lists.
                // The checks after the toggle see that neither still refers to the freed node.
                f.Tree->SetFocusedNode(f.B);
                f.Tree->SetSelected(f.B, true);
                uint32_t total = f.Tree->TotalCount();
                use.Arm(f);
                trigger.Run(f, f.B, use.Expand);
                EXPECT_EQ(f.Tree->TotalCount(), total - 4);
                EXPECT_EQ(f.Tree->SelectedCount(), 0u);
                EXPECT_EQ(f.Tree->GetFirstSelected(), nullptr);
                EXPECT_EQ(f.Tree->FocusedNode(), nullptr);
                EXPECT_TRUE(TreeIsConsistent(*f.Tree));
            }
    });
}

TEST(WalkReentrancy, ScrollingIntoViewStopsWhereAnAncestorsHandlerFreedTheNode)
{
    OnBothHeaps([&] {
        TWalkFixture f(TAct::ReleaseForm);
        // B's expansion refreshes its children: C, the node asked for, goes on the way.
        f.Tree->OnExpanding = [&f](TBaseDataTree* T, PDataNode N, bool&) {
            // Top is collapsed too, so its expansion comes through this handler as well and passes
            // unchanged. Only at B are the children replaced, and by then the scroll is already
            // under way with C as its target.
            if (N == f.B) {
                T->DeleteChildren(N);
                f.Tree->Add(N, L"new c");
            }
        };
        f.Tree->ScrollIntoView(f.C, false);
        // B's expansion itself is completed; only the scrolling to C is given up. B must hold the
        // one replacement child and no leftover of the old one.
        EXPECT_TRUE(f.Tree->GetNodeExpanded(f.B));
        ASSERT_EQ(f.B->ChildCount, 1u);
        EXPECT_EQ(f.Tree->Cell(f.B->FirstChild, 0), L"new c");
        EXPECT_TRUE(TreeIsConsistent(*f.Tree));
    });
}

namespace {

// The handler a move or a copy announces its nodes to.
enum class TMoveHandler { Moved, Copied, Copying };

struct TMoveOp {
    const char* Name;
    TMoveHandler Handler;
    // Decides which tree Dst is created in, and with it which tree owns the nodes the handler is
    // told of.
    bool ToOtherTree;
    // Moves or copies Src(a, b, c) to Dst; answers what the call returned.
    PDataNode (*Run)(TExchangeTree& Tree, PDataNode Src, PDataNode Dst);
};

const TMoveOp MoveOps[] = {
    {"MoveTo of a node", TMoveHandler::Moved, false,
     [](TExchangeTree& T, PDataNode S, PDataNode D) {
         T.MoveTo(S, D, amAddChildLast, false);
         // MoveTo() returns nothing, so a null stands in for the result. It has to be typed,
         // because a bare nullptr would give the lambda another return type and it would no longer
         // convert to Run's pointer type.
         return PDataNode(nullptr);
     }},
    {"MoveTo of the children", TMoveHandler::Moved, false,
     [](TExchangeTree& T, PDataNode S, PDataNode D) {
         T.MoveTo(S, D, amAddChildFirst, true);
         return PDataNode(nullptr);
     }},
    {"MoveTo of the children into another tree", TMoveHandler::Moved, true,
     [](TExchangeTree& T, PDataNode S, PDataNode D) {
         T.MoveTo(S, D, amAddChildLast, true);
         return PDataNode(nullptr);
     }},
    {"CopyTo of a node", TMoveHandler::Copied, false,
     [](TExchangeTree& T, PDataNode S, PDataNode D) { return T.CopyTo(S, D, amInsertAfter, false); }},
    {"CopyTo of the children into another tree", TMoveHandler::Copied, true,
     [](TExchangeTree& T, PDataNode S, PDataNode D) { return T.CopyTo(S, D, amAddChildFirst, true); }},
    {"CopyTo asking OnNodeCopying", TMoveHandler::Copying, false,
     [](TExchangeTree& T, PDataNode S, PDataNode D) { return T.CopyTo(S, D, amAddChildLast, true); }},
};

// What the handler does with the node it is told of (N, of tree NT); Source is the tree moved from.
struct TMoveAct {
    const char* Name;
    void (*Act)(TExchangeTree& NT, PDataNode N, TExchangeTree& Source);
};

// The test recognises the second entry by its position in this array, so reordering the entries or
// inserting one ahead of it changes which case is expected to pass without an error.
const TMoveAct MoveActs[] = {
    {"deletes the node", [](TExchangeTree& NT, PDataNode N, TExchangeTree&) { NT.DeleteNode(N); }},
    {"deletes the node still to come after it",
     [](TExchangeTree& NT, PDataNode N, TExchangeTree&) {
         // A node placed last has no next sibling, and then the act does nothing.
         if (N->NextSibling)
             NT.DeleteNode(N->NextSibling);
     }},
    {"deletes the node's parent",
     [](TExchangeTree& NT, PDataNode N, TExchangeTree&) {
         // A node at the top level has the tree's hidden root as parent, which is not a node to
         // delete. A copy of Src inserted after Dst is such a node, so there this act does
         // nothing.
         if (N->Parent != NT.RootNode())
             NT.DeleteNode(N->Parent);
     }},
    {"clears the node's tree", [](TExchangeTree& NT, PDataNode, TExchangeTree&) { NT.Clear(); }},
    {"clears the source tree", [](TExchangeTree&, PDataNode, TExchangeTree& S) { S.Clear(); }},
    {"sets a new NodeDataSize",
     [](TExchangeTree& NT, PDataNode, TExchangeTree&) { NT.SetNodeDataSize(int(sizeof(TExchangeRow)) + 8); }},
};

} // namespace

TEST(WalkReentrancy, HandlersOfAMoveOrCopyChangingEitherTreeAreCarriedOutWholeOrRefusedBeforeTheChange)
{
    OnBothHeaps([&] {
        for (const TMoveOp& op : MoveOps)
            for (const TMoveAct& act : MoveActs) {
                SCOPED_TRACE(std::string(op.Name) + ", the handler " + act.Name);
                // With both ends in one tree it holds six nodes: src, a, b, c, dst and last. Where
                // the target is the other tree, dst is created there and this one holds five.
                TExchangeTree tree(nullptr), other(nullptr);
                PDataNode src = tree.Add(nullptr, L"src");
                for (const wchar_t* text : {L"a", L"b", L"c"})
                    tree.Add(src, text);
                PDataNode dst = op.ToOtherTree ? other.Add(nullptr, L"dst") : tree.Add(nullptr, L"dst");
                tree.Add(nullptr, L"last");
                std::map<PDataNode, int> freed;
                int handedFreed = 0, told = 0;
                for (TExchangeTree* t : {&tree, &other}) {
                    t->OnFreeNode = [&](TBaseDataTree*, PDataNode N) { ++freed[N]; };
                    t->OnStructureChange = [&](TBaseDataTree*, PDataNode N, TChangeReason) {
                        handedFreed += N && freed.count(N);
                    };
                }
                auto fire = [&](PDataNode N) {
                    // Only the first call acts; later ones are still checked for a freed node. How
                    // many follow depends on what the act took away, so the test asks for at least
                    // one call and not for an exact number.
                    ++told;
                    EXPECT_EQ(freed.count(N), 0u) << "a handler was told of a freed node";
                    if (told == 1) {
                        TExchangeTree& owner = op.ToOtherTree ? other : tree;
                        act.Act(owner, N, tree);
                    }
                };
                // The handlers are set on the source tree alone, even where the nodes arrive in
                // the other one, because that is the tree the move or copy is called on.
                if (op.Handler == TMoveHandler::Moved)
                    tree.OnNodeMoved = [&](TBaseDataTree*, PDataNode N) { fire(N); };
                else if (op.Handler == TMoveHandler::Copied)
                    tree.OnNodeCopied = [&](TBaseDataTree*, PDataNode N) { fire(N); };
                else
                    tree.OnNodeCopying = [&](TBaseDataTree*, PDataNode N, PDataNode, bool&) { fire(N); };
                String reported;
                PDataNode result = nullptr;
                try {
                    result = op.Run(tree, src, dst);
                } catch (const Exception& E) {
                    reported = E.Message;
                }
                EXPECT_GE(told, 1);
                // Asked whether a copy may go, the handler holds a place being filled: taking nodes away is
                // refused there, and the copy is taken back whole. Told of a node already placed, the
                // handler may do anything. (The first copy has no node after it.)
                bool removes = &act != &MoveActs[1];
                if (op.Handler == TMoveHandler::Copying && removes) {
                    EXPECT_EQ(reported, IterationError);
                    EXPECT_EQ(tree.TotalCount(), 6u) << "the copy was taken back";
                } else
                    EXPECT_EQ(reported, String());
                // A copy whose node was deleted by its handler has to answer null. A returned
                // pointer is accepted only if that node has not been freed.
                EXPECT_TRUE(result == nullptr || !freed.count(result)) << "the call returned a freed node";
                EXPECT_EQ(handedFreed, 0) << "OnStructureChange was handed a freed node";
                EXPECT_TRUE(TreeIsConsistent(tree));
                EXPECT_TRUE(TreeIsConsistent(other));
                // OnFreeNode stays attached while the trees are cleared, so the nodes that
                // survived are counted too and each must have been freed once. Both trees are
                // empty afterwards, and their destructors have no node left to report to a map
                // that is destroyed before them.
                for (TExchangeTree* t : {&tree, &other}) {
                    t->OnNodeMoved = nullptr;
                    t->OnNodeCopied = nullptr;
                    t->OnNodeCopying = nullptr;
                    t->OnStructureChange = nullptr;
                    t->Clear();
                }
                for (const auto& [node, calls] : freed)
                    EXPECT_EQ(calls, 1) << "a node was freed more than once";
            }
    });
}

TEST(WalkReentrancy, AdditionWhoseStructureChangeHandlerDeletesTheNewNodeOrItsParentAnswersNil)
{
    OnBothHeaps([&] {
        for (bool insert : {false, true})
            for (bool parent : {false, true}) {
                SCOPED_TRACE(std::string(insert ? "InsertNode" : "AddChild") +
                             (parent ? ", the parent deleted" : ", the new node deleted"));
                TExchangeTree tree(nullptr);
                PDataNode top = tree.Add(nullptr, L"top");
                tree.Add(top, L"first");
                // Without a delay the structure event fires during the addition itself, before the
                // call returns. That is the moment at which the handler can delete the node the
                // call is about to answer.
                tree.SetChangeDelay(0);
                bool acted = false;
                tree.OnStructureChange = [&](TBaseDataTree* T, PDataNode N, TChangeReason) {
                    if (std::exchange(acted, true))
                        return;
                    // The event may name the new node, its parent or no node. In the last two
                    // situations the new node is found as Top's last child, since both ways of
                    // adding put it there.
                    if (parent)
                        T->DeleteNode(top);
                    else if (N && N != top)
                        T->DeleteNode(N);
                    else
                        T->DeleteNode(top->LastChild);
                };
                PDataNode result = insert ? tree.InsertNode(top, amAddChildLast) : tree.AddChild(top);
                tree.OnStructureChange = nullptr;
                EXPECT_EQ(result, nullptr);
                // Deleting Top takes the first child and the new node along and leaves 0. Deleting
                // only the new node leaves Top and its first child, 2.
                EXPECT_EQ(tree.TotalCount(), parent ? 0u : 2u);
                EXPECT_TRUE(TreeIsConsistent(tree));
                // The ordinary addition still answers its node.
                PDataNode kept = tree.AddChild(nullptr);
                ASSERT_NE(kept, nullptr);
                EXPECT_EQ(kept->Parent, tree.RootNode());
            }
    });
}
