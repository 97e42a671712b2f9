// Handlers that delete nodes, clear the tree or release its form inside the tree's own walks (sorting,
// check cascades, toggles, painting, export, taking an edit's text): a deletion is refused with the
// iteration error and the walk ends on a whole tree; a released form goes once the walk is over. Each case
// runs with freed memory filled, then on the ordinary heap.

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <utility>

#include "framework/Component.h"
#include "framework/testing/FreedFill.h"
#include "treeview/tests/ExchangeFixture.h"
#include "treeview/tests/TreeChecker.h"

namespace {

const String IterationError = L"Deleting nodes during tree iteration leads to invalid pointers.";

enum class TAct { DeleteEventNode, DeleteTop, Clear, ReleaseForm };

const char* ActName(TAct Act)
{
    switch (Act) {
    case TAct::DeleteEventNode:
        return "deleting the event's node";
    case TAct::DeleteTop:
        return "deleting the top node";
    case TAct::Clear:
        return "clearing";
    default:
        return "releasing the form";
    }
}

// A shown form with a string tree: Top holds A and B, B holds C; every box is tri-state.
struct TWalkFixture {
    TForm* Form = new TForm(nullptr);
    TExchangeTree* Tree = new TExchangeTree(Form);
    PDataNode Top, A, B, C;
    TAct Act;
    bool Acted = false;

    explicit TWalkFixture(TAct AAct) : Act(AAct)
    {
        Form->SetBounds(-2000, 0, 400, 300);
        Tree->SetParent(Form);
        Tree->SetBounds(0, 0, 380, 280);
        Tree->TreeOptions().SetAutoOptions(Tree->TreeOptions().AutoOptions() | toAutoTristateTracking);
        Top = Tree->Add(nullptr, L"top");
        B = Tree->Add(Top, L"b");
        A = Tree->Add(Top, L"a");
        C = Tree->Add(B, L"c");
        Tree->Add(nullptr, L"other");
        for (PDataNode n : {Top, A, B, C})
            Tree->SetNodeCheckType(n, ctTriStateCheckBox);
        Form->Show();
    }
    // The form may have gone (released); otherwise it goes with its tree.
    ~TWalkFixture() { delete Form; }

    // What an armed handler does, once.
    void Fire(PDataNode EventNode)
    {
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
            Form->Release();
            break;
        }
    }
};

struct TWalkCase {
    const char* Walk;
    // Arms the walk's event with Fire and runs the walk.
    void (*Run)(TWalkFixture& F);
};

void Paint(TWalkFixture& F)
{
    F.Tree->Invalidate();
    UpdateWindow(F.Tree->Handle());
}

const TWalkCase WalkCases[] = {
    {"OnCompareNodes under SortTree",
     [](TWalkFixture& F) {
         F.Tree->OnCompareNodes = [&F](TBaseDataTree*, PDataNode N1, PDataNode N2, TColumnIndex, int& R) {
             F.Fire(N1);
             R = F.Tree->Cell(N1, 0).compare(F.Tree->Cell(N2, 0));
         };
         F.Tree->SortTree(0, sdAscending);
     }},
    {"OnCompareNodes under Sort",
     [](TWalkFixture& F) {
         F.Tree->OnCompareNodes = [&F](TBaseDataTree*, PDataNode N1, PDataNode, TColumnIndex, int& R) {
             F.Fire(N1);
             R = -1;
         };
         F.Tree->Sort(F.Top, 0, sdDescending);
     }},
    {"OnChecked in a check cascade",
     [](TWalkFixture& F) {
         F.Tree->OnChecked = [&F](TBaseDataTree*, PDataNode N) { F.Fire(N); };
         F.Tree->SetNodeCheckState(F.Top, csCheckedNormal);
     }},
    {"OnChecked of the node a cascade started from",
     [](TWalkFixture& F) {
         F.Tree->OnChecked = [&F](TBaseDataTree*, PDataNode N) {
             if (N == F.C)
                 F.Fire(N);
         };
         F.Tree->SetNodeCheckState(F.C, csCheckedNormal);
     }},
    {"OnChecking in a check cascade",
     [](TWalkFixture& F) {
         F.Tree->OnChecking = [&F](TBaseDataTree*, PDataNode N, TCheckState&, bool&) {
             if (N != F.Top)
                 F.Fire(N);
         };
         F.Tree->SetNodeCheckState(F.Top, csCheckedNormal);
     }},
    {"OnCollapsed under FullCollapse",
     [](TWalkFixture& F) {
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
    {"OnExpanded of a node toggled in view",
     [](TWalkFixture& F) {
         F.Tree->OnExpanded = [&F](TBaseDataTree*, PDataNode N) { F.Fire(N); };
         F.Tree->SetFocusedNode(F.Top);
         F.Tree->Perform(WM_KEYDOWN, VK_RIGHT, 0);
     }},
    {"OnGetText while painting",
     [](TWalkFixture& F) {
         auto text = F.Tree->OnGetText;
         F.Tree->OnGetText = [&F, text](TBaseDataTree* T, PDataNode N, TColumnIndex C, TVSTTextType Type,
                                        String& S) {
             text(T, N, C, Type, S);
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
    {"OnGetText under ContentToText",
     [](TWalkFixture& F) {
         auto text = F.Tree->OnGetText;
         F.Tree->OnGetText = [&F, text](TBaseDataTree* T, PDataNode N, TColumnIndex C, TVSTTextType Type,
                                        String& S) {
             text(T, N, C, Type, S);
             F.Fire(N);
         };
         F.Tree->ContentToText(tstAll, "\t");
     }},
    {"OnNewText under SetText",
     [](TWalkFixture& F) {
         F.Tree->OnNewText = [&F](TBaseDataTree*, PDataNode N, TColumnIndex, const String&) { F.Fire(N); };
         F.Tree->SetText(F.A, 0, L"renamed");
     }},
};

} // namespace

TEST(WalkReentrancy, HandlerDeletingInsideAWalkIsRefusedAndAReleasedFormGoesAfterIt)
{
    String reported;
    TExceptionEvent oldHandler = Application->OnException;
    // Painting reports through the application, as every message handler does.
    Application->OnException = [&](TObject*, const Exception& E) { reported = E.Message; };
    for (bool filled : {true, false}) {
        std::optional<TFreedFillScope> fill;
        if (filled)
            fill.emplace();
        for (const TWalkCase& walk : WalkCases)
            for (TAct act : {TAct::DeleteEventNode, TAct::DeleteTop, TAct::Clear, TAct::ReleaseForm}) {
                SCOPED_TRACE(std::string(walk.Walk) + ", " + ActName(act) +
                             (filled ? ", freed memory filled" : ", ordinary heap"));
                auto* f = new TWalkFixture(act);
                TFreeWatch form(f->Form);
                uint32_t total = f->Tree->TotalCount();
                reported.clear();
                try {
                    walk.Run(*f);
                } catch (const Exception& E) {
                    reported = E.Message;
                }
                EXPECT_TRUE(f->Acted) << "the walk never fired the event";
                if (act == TAct::ReleaseForm) {
                    EXPECT_EQ(reported, String());
                    // The release waits for the messages already queued: a bounded poll, not a sleep.
                    for (int i = 0; i < 200 && !form.Gone(); ++i) {
                        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
                        Application->ProcessMessages();
                    }
                    EXPECT_TRUE(form.Gone());
                    if (form.Gone())
                        f->Form = nullptr;
                } else {
                    EXPECT_EQ(reported, IterationError);
                    EXPECT_EQ(f->Tree->TotalCount(), total) << "nothing was deleted";
                    EXPECT_TRUE(TreeIsConsistent(*f->Tree));
                }
                delete f;
            }
    }
    Application->OnException = oldHandler;
}
