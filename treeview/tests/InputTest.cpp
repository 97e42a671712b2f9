// Keyboard, mouse and check boxes of a tree in a real (off-screen) window, driven by the window's own
// messages; modifier keys come from the thread's keyboard state.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/Forms.h"
#include "framework/testing/BothHeaps.h"
#include "framework/tests/OwnWindows.h"
#include "treeview/DataTreeHeader.h"
#include "treeview/tests/PaintProbe.h"

namespace {

// Fixture for the tests that need no form of their own: a host window far off the screen with one
// tree filling its upper left part. SendMessageW returns after the message has been handled, so a
// test can look at focus, selection or states straight after Key, KeyUp or Click. With rows of 18
// pixels, row N begins at client Y 18 * N while the tree is unscrolled.
struct TInputTree {
    TWinControl Host{nullptr};
    TPaintProbeTree* Tree = new TPaintProbeTree(nullptr); // the host frees it
    explicit TInputTree(uint32_t Count)
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetBounds(-3000, -3000, 600, 500);
        Tree->SetParent(&Host);
        Tree->SetBorderStyle(bsNone);
        Tree->SetBounds(0, 0, 300, 180); // ten rows
        Host.HandleNeeded();
        Tree->SetRootNodeCount(Count);
        // A fixed caption width makes the hit points computable: with an indentation of 18 and a
        // margin of 4, root captions run from X 22 to 62. Changing it moves the edges that the
        // rubber band tests aim at.
        Tree->ContentWidth = 40;
    }
    // The keyboard state belongs to the thread and outlives the tree, so Shift or Ctrl left down
    // here would reach the next test. Being a destructor, this also runs when a failed ASSERT
    // leaves a test early.
    ~TInputTree() { Modifiers(false, false); }
    PDataNode Row(uint32_t I)
    {
        PDataNode n = Tree->GetFirst();
        while (I--)
            n = Tree->GetNextVisible(n);
        return n;
    }
    // The 1 is the repeat count; with bit 30 clear the message is a fresh press, not an
    // auto-repeat.
    void Key(WORD Vk) { SendMessageW(Tree->Handle(), WM_KEYDOWN, Vk, 1); }
    // Bits 30 and 31 say that the key was down before and is now going up, as the system sets them
    // for a real release; the low word is again a repeat count of 1.
    void KeyUp(WORD Vk) { SendMessageW(Tree->Handle(), WM_KEYUP, Vk, 0xC0000001); }
    // Holds Shift and Ctrl in this thread's keyboard state, as the key messages read it.
    static void Modifiers(bool Shift, bool Ctrl)
    {
        BYTE state[256];
        // The whole table is read first, so that just Shift and Ctrl change when it is written
        // back. The high bit, 0x80, marks a key as down.
        GetKeyboardState(state);
        state[VK_SHIFT] = Shift ? 0x80 : 0;
        state[VK_CONTROL] = Ctrl ? 0x80 : 0;
        SetKeyboardState(state);
    }
    // X and Y are client coordinates. Keys takes MK_CONTROL or MK_SHIFT and goes into both
    // messages, whereas MK_LBUTTON is in the press alone, because the button is already up when
    // the release arrives. Mouse tests thus hold modifiers through these flags and not through
    // Modifiers.
    void Click(int X, int Y, WPARAM Keys = 0)
    {
        SendMessageW(Tree->Handle(), WM_LBUTTONDOWN, MK_LBUTTON | Keys, MAKELPARAM(X, Y));
        SendMessageW(Tree->Handle(), WM_LBUTTONUP, Keys, MAKELPARAM(X, Y));
    }
    // The nodes come in row order, top first, whatever order they were selected in, so tests
    // compare them with a list of rows written from top to bottom.
    std::vector<PDataNode> Selected() { return Tree->GetSortedSelection(false); }
};

} // namespace

TEST(Keyboard, ArrowsMoveFocusAndSelectionAndCtrlOnlyScrolls)
{
    TInputTree t(30);
    t.Key(VK_DOWN);
    EXPECT_EQ(t.Tree->FocusedNode(), t.Row(0)) << "no focus yet: the first row";
    t.Key(VK_DOWN);
    t.Key(VK_DOWN);
    EXPECT_EQ(t.Tree->FocusedNode(), t.Row(2));
    EXPECT_EQ(t.Selected(), std::vector<PDataNode>{t.Row(2)});
    // The view is 180 pixels high, ten rows, and a page is one row less: from row 2 the focus goes
    // 9 rows on to row 11. That row ends at 12 * 18 = 216, which is 36 pixels below the view, so
    // the tree scrolls by two rows.
    t.Key(VK_NEXT);
    EXPECT_EQ(t.Tree->FocusedNode(), t.Row(11)) << "a page: as many rows as fit below the focused one";
    EXPECT_EQ(t.Tree->OffsetY(), -2 * 18) << "the focused row scrolled into view at the bottom";
    t.Key(VK_END);
    EXPECT_EQ(t.Tree->FocusedNode(), t.Row(29));
    t.Key(VK_DOWN);
    EXPECT_EQ(t.Tree->FocusedNode(), t.Row(29)) << "the last row keeps the focus";
    t.Key(VK_HOME);
    EXPECT_EQ(t.Tree->FocusedNode(), t.Row(0));
    EXPECT_EQ(t.Tree->OffsetY(), 0);
    // With Ctrl down the same key moves the view by one row, 18 pixels, and leaves both the focus
    // and the selection on row 0, even though that row is scrolled out of sight.
    TInputTree::Modifiers(false, true);
    t.Key(VK_DOWN);
    EXPECT_EQ(t.Tree->OffsetY(), -18);
    EXPECT_EQ(t.Tree->FocusedNode(), t.Row(0));
    EXPECT_EQ(t.Selected(), std::vector<PDataNode>{t.Row(0)});
}

TEST(Keyboard, ShiftArrowsGrowAndShrinkTheRangeAndCtrlASelectsAll)
{
    TInputTree t(10);
    t.Tree->TreeOptions().SetSelectionOptions(toMultiSelect);
    t.Key(VK_DOWN);
    t.Key(VK_DOWN);
    // Two plain presses have put focus and anchor on row 1. Shift extends from that anchor: two
    // presses down give rows 1 to 3, then three presses up take the focus from row 3 to row 0,
    // past the anchor, so the range turns over and becomes rows 0 to 1.
    TInputTree::Modifiers(true, false);
    t.Key(VK_DOWN);
    t.Key(VK_DOWN);
    EXPECT_EQ(t.Selected(), (std::vector<PDataNode>{t.Row(1), t.Row(2), t.Row(3)}));
    t.Key(VK_UP);
    t.Key(VK_UP);
    t.Key(VK_UP);
    EXPECT_EQ(t.Selected(), (std::vector<PDataNode>{t.Row(0), t.Row(1)}));
    TInputTree::Modifiers(false, true);
    t.Key('A');
    EXPECT_EQ(t.Tree->SelectedCount(), 10u);
    TInputTree::Modifiers(false, false);
    t.Tree->TreeOptions().SetSelectionOptions(0);
    // The first Ctrl+A left ten rows selected. They must be cleared, or the count below could not
    // tell an ignored Ctrl+A from one that worked.
    t.Tree->ClearSelection();
    TInputTree::Modifiers(false, true);
    t.Key('A');
    EXPECT_EQ(t.Tree->SelectedCount(), 0u) << "select all needs multi-selection";
}

TEST(Keyboard, LeftAndRightCollapseExpandAndWalkTheLevels)
{
    TInputTree t(3);
    PDataNode parent = t.Row(0);
    PDataNode child = t.Tree->AddChild(parent);
    // The new child's parent is still collapsed here. The first Right therefore expands it and
    // keeps the focus, and the second steps to the child. Left goes the same way back: from the
    // childless node to its parent, then it collapses the parent.
    t.Tree->SetFocusedNode(parent);
    t.Key(VK_RIGHT);
    EXPECT_TRUE(t.Tree->GetNodeExpanded(parent));
    t.Key(VK_RIGHT);
    EXPECT_EQ(t.Tree->FocusedNode(), child);
    t.Key(VK_LEFT);
    EXPECT_EQ(t.Tree->FocusedNode(), parent);
    t.Key(VK_LEFT);
    EXPECT_FALSE(t.Tree->GetNodeExpanded(parent));
}

TEST(Keyboard, KeyDownHandlerThatClearsTheKeyStopsTheTree)
{
    TInputTree t(3);
    // The key is passed by reference, and setting it to 0 tells the tree that it has been used up.
    // Without the handler this press would focus the first row, so a focus that is still null
    // shows that the tree did nothing.
    t.Tree->OnKeyDown = [](TObject*, WORD& Key, TShiftState) { Key = 0; };
    t.Key(VK_DOWN);
    EXPECT_EQ(t.Tree->FocusedNode(), nullptr);
}

namespace {

// A tree in a form of its own, off-screen, with its rows made.
struct TTreeInForm {
    // The form has no owner and is deleted by the destructor below; the tree is owned by the form
    // and goes with it.
    TForm* Form = new TForm(nullptr);
    TPaintProbeTree* Tree = new TPaintProbeTree(Form);
    TTreeInForm()
    {
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(-3000, -3000, 400, 300);
        Tree->SetParent(Form);
        Tree->SetBounds(0, 0, 300, 180);
        Tree->SetRootNodeCount(3);
        // A focused first row gives Down a visible effect: the focus leaves this row if the tree
        // handles the key and stays if it does not.
        Tree->SetFocusedNode(Tree->GetFirst());
    }
    // Just the form is deleted, never the tree directly, so a test may have freed the tree before
    // this runs.
    ~TTreeInForm() { delete Form; }
    void Key(WORD Vk) { SendMessageW(Tree->Handle(), WM_KEYDOWN, Vk, 1); }
};

} // namespace

// Down pressed in the tree: a form with KeyPreview hears it first and, taking it, keeps the tree's focused row
// where it was; without KeyPreview (or with it, the key not taken) the tree moves down a row.
TEST(Keyboard, FormWithKeyPreviewHearsTheTreesKeysFirst)
{
    // FormHears is the number of calls the form's handler should get, TreeMoves whether the focus
    // should leave the first row. The handler is installed in all three cases, so the 0 of the
    // first one comes from KeyPreview being off.
    struct TCase {
        bool Preview, FormTakes;
        int FormHears;
        bool TreeMoves;
    } cases[] = {{false, false, 0, true}, {true, false, 1, true}, {true, true, 1, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Preview ? "KeyPreview" : "no KeyPreview") + (c.FormTakes ? ", taken" : ""));
        TTreeInForm t;
        t.Form->KeyPreview = c.Preview;
        int formHears = 0;
        t.Form->OnKeyDown = [&](TObject*, WORD& Key, TShiftState) {
            ++formHears;
            if (c.FormTakes)
                Key = 0;
        };
        PDataNode first = t.Tree->GetFirst();
        t.Key(VK_DOWN);
        EXPECT_EQ(formHears, c.FormHears);
        EXPECT_EQ(t.Tree->FocusedNode() != first, c.TreeMoves);
    }
}

// The form's previewing OnKeyDown, or the tree's own, frees the tree as Down is pressed: nothing of the tree is
// touched afterwards, on both heaps.
TEST(Keyboard, KeyDownHandlerThatFreesTheTreeEndsTheKey)
{
    OnBothHeaps([] {
        for (bool byForm : {true, false}) {
            SCOPED_TRACE(byForm ? "the form's handler" : "the tree's handler");
            TTreeInForm t;
            // Preview stays on for both rounds. In the second round the form has no handler, so
            // the key passes through it to the tree's own.
            t.Form->KeyPreview = true;
            TPaintProbeTree* tree = t.Tree;
            // Read while the tree is alive and before a handler can run, so that the test itself
            // needs nothing from the tree object once the key has been sent.
            const HWND window = tree->Handle();
            // The handler clears the captured pointer before it deletes the tree. In the second
            // round the tree itself holds the handler that is running, so the delete can take the
            // closure and its captures away; the local copy is what remains usable. The null also
            // makes a second call do nothing.
            TKeyEvent freeIt = [&](TObject*, WORD&, TShiftState) {
                if (tree) {
                    TPaintProbeTree* doomed = tree;
                    tree = nullptr;
                    delete doomed;
                }
            };
            if (byForm)
                t.Form->OnKeyDown = freeIt;
            else
                tree->OnKeyDown = freeIt;
            SendMessageW(window, WM_KEYDOWN, VK_DOWN, 1);
            // A null pointer proves that the handler ran and the tree was freed during the
            // message. That the message then came back is the other half of the test.
            EXPECT_EQ(tree, nullptr);
        }
    });
}

TEST(Keyboard, SpaceChecksOnReleaseAndAnotherKeyCancels)
{
    TInputTree t(3);
    // The option is added to those already set, since SetMiscOptions replaces the whole set.
    t.Tree->TreeOptions().SetMiscOptions(t.Tree->TreeOptions().MiscOptions() | toCheckSupport);
    PDataNode n = t.Row(1);
    t.Tree->SetNodeCheckType(n, ctCheckBox);
    t.Tree->SetFocusedNode(n);
    // Pressing Space merely shows the box as pressed, and the new state is taken on when the key
    // comes up. This is what lets another key call the change off in between.
    t.Key(VK_SPACE);
    EXPECT_EQ(n->CheckState, csUncheckedPressed);
    t.KeyUp(VK_SPACE);
    EXPECT_EQ(n->CheckState, csCheckedNormal);
    t.Key(VK_SPACE);
    // Left arrives while the box is pressed, so the box returns to checked. The release of Space
    // that follows finds no pending press and changes nothing; otherwise the node would end up
    // unchecked.
    t.Key(VK_LEFT);
    EXPECT_EQ(n->CheckState, csCheckedNormal) << "another key restores the box unchanged";
    t.KeyUp(VK_SPACE);
    EXPECT_EQ(n->CheckState, csCheckedNormal);
    // A node without a box starts an incremental search instead.
    t.Tree->SetFocusedNode(t.Row(0));
    t.Key(VK_SPACE);
    EXPECT_TRUE(t.Tree->HasState(tsIncrementalSearchPending));
}

TEST(Mouse, FullRowClickSelectsAndFocusesAndBelowTheRowsClears)
{
    TInputTree t(5);
    t.Tree->TreeOptions().SetSelectionOptions(toFullRowSelect);
    std::vector<int> downs;
    t.Tree->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int Y) { downs.push_back(Y); };
    // X 250 is far right of the caption, which ends at 62, and counts as the row only because of
    // full row selection. Y is 41, inside row 2, which covers 36 to 53. The second click, at X 5,
    // tries the indentation on the left in the same way.
    t.Click(250, 18 * 2 + 5);
    EXPECT_EQ(t.Tree->FocusedNode(), t.Row(2));
    EXPECT_EQ(t.Selected(), std::vector<PDataNode>{t.Row(2)});
    t.Click(5, 18 * 3 + 5);
    EXPECT_EQ(t.Selected(), std::vector<PDataNode>{t.Row(3)});
    EXPECT_EQ(downs, (std::vector<int>{41, 59})) << "OnMouseDown fires for every press";
    t.Tree->TreeOptions().SetSelectionOptions(toFullRowSelect | toMultiSelect);
    // Five rows end at Y 90, so 144 is in the empty area below them. Row 3 is still selected from
    // the click before, which gives this click something to clear.
    t.Click(100, 18 * 8);
    EXPECT_EQ(t.Tree->SelectedCount(), 0u);
}

TEST(Mouse, ButtonTogglesWithoutTouchingFocusOrSelection)
{
    TInputTree t(3);
    t.Tree->TreeOptions().SetPaintOptions(t.Tree->TreeOptions().PaintOptions() | toShowButtons | toShowRoot);
    PDataNode parent = t.Row(1);
    t.Tree->AddChild(parent);
    t.Tree->SetFocusedNode(t.Row(0));
    // With an indentation of 18 this is X 14, inside the root's indentation where the button is
    // drawn, and Y 27, the middle of row 1. Focus was set to row 0 beforehand so that a click
    // leaking through to row 1 would show.
    t.Click(int(t.Tree->Indent()) - 4, 18 + 9);
    EXPECT_TRUE(t.Tree->GetNodeExpanded(parent));
    EXPECT_EQ(t.Tree->FocusedNode(), t.Row(0));
    EXPECT_EQ(t.Tree->SelectedCount(), 0u);
}

TEST(Mouse, CtrlClickTogglesAndShiftClickSelectsTheRange)
{
    TInputTree t(6);
    // X 100 lies right of the captions, so full row selection is needed for these clicks to hit a
    // node. Draw selection is turned off because a press beside a caption could otherwise begin a
    // rubber band.
    t.Tree->TreeOptions().SetSelectionOptions(toMultiSelect | toFullRowSelect | toDisableDrawSelection);
    t.Click(100, 5);
    t.Click(100, 18 * 2 + 5, MK_CONTROL);
    EXPECT_EQ(t.Selected(), (std::vector<PDataNode>{t.Row(0), t.Row(2)}));
    t.Click(100, 18 * 2 + 5, MK_CONTROL);
    EXPECT_EQ(t.Selected(), std::vector<PDataNode>{t.Row(0)});
    // The plain click makes row 0 the anchor again after the Ctrl clicks on row 2. The Shift click
    // on row 3 then spans rows 0 to 3, four nodes.
    t.Click(100, 5);
    t.Click(100, 18 * 3 + 5, MK_SHIFT);
    EXPECT_EQ(t.Selected().size(), 4u);
}

TEST(Mouse, CheckCommitsOnlyWhenReleasedOnItsRow)
{
    TInputTree t(3);
    t.Tree->TreeOptions().SetMiscOptions(t.Tree->TreeOptions().MiscOptions() | toCheckSupport);
    PDataNode n = t.Row(0);
    t.Tree->SetNodeCheckType(n, ctCheckBox);
    int checked = 0;
    t.Tree->OnChecked = [&](TBaseDataTree*, PDataNode) { ++checked; };
    // With the usual 18 and 4 this gives X 25, three pixels into the check box.
    int boxX = int(t.Tree->Indent()) + t.Tree->Margin() + 3; // behind the root's indentation
    t.Click(boxX, 5);
    EXPECT_EQ(n->CheckState, csCheckedNormal);
    EXPECT_EQ(checked, 1);
    // Press and release are sent separately here, because Click would release at the point of the
    // press. The release at Y 41 is over row 2, so the pressed look is taken back: the node stays
    // checked and OnChecked keeps its count of 1.
    SendMessageW(t.Tree->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(boxX, 5));
    EXPECT_EQ(n->CheckState, csCheckedPressed);
    SendMessageW(t.Tree->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(boxX, 18 * 2 + 5));
    EXPECT_EQ(n->CheckState, csCheckedNormal);
    EXPECT_EQ(checked, 1);
}

TEST(CheckBoxes, TriStateParentsFollowTheirChildrenAndRadioButtonsExcludeEachOther)
{
    TInputTree t(2);
    t.Tree->TreeOptions().SetAutoOptions(t.Tree->TreeOptions().AutoOptions() | toAutoTristateTracking);
    // The branch is top, then mid, then the two leaves a and b. Being the single child of top, mid
    // passes its own state up unchanged, so the two tri-state nodes are expected to agree
    // throughout.
    PDataNode top = t.Row(0);
    t.Tree->SetNodeCheckType(top, ctTriStateCheckBox);
    PDataNode mid = t.Tree->AddChild(top);
    t.Tree->SetNodeCheckType(mid, ctTriStateCheckBox);
    PDataNode a = t.Tree->AddChild(mid), b = t.Tree->AddChild(mid);
    t.Tree->SetNodeCheckType(a, ctCheckBox);
    t.Tree->SetNodeCheckType(b, ctCheckBox);
    // One checked and one unchecked leaf make mid mixed, and a mixed child makes its parent mixed
    // too. When b is checked as well, both levels turn to fully checked.
    t.Tree->SetNodeCheckState(a, csCheckedNormal);
    EXPECT_EQ(mid->CheckState, csMixedNormal);
    EXPECT_EQ(top->CheckState, csMixedNormal);
    t.Tree->SetNodeCheckState(b, csCheckedNormal);
    EXPECT_EQ(mid->CheckState, csCheckedNormal);
    EXPECT_EQ(top->CheckState, csCheckedNormal);
    // Unchecking the top unchecks everything below, except a child that refuses.
    t.Tree->OnChecking = [&](TBaseDataTree*, PDataNode N, TCheckState&, bool& Allowed) { Allowed = N != b; };
    // The top is asked to become unchecked, but b refuses and stays checked. With a unchecked and
    // b checked, mid works out as mixed, and so does top: the children's real states win over the
    // state that was requested.
    t.Tree->SetNodeCheckState(top, csUncheckedNormal);
    EXPECT_EQ(a->CheckState, csUncheckedNormal);
    EXPECT_EQ(b->CheckState, csCheckedNormal);
    EXPECT_EQ(mid->CheckState, csMixedNormal);
    EXPECT_EQ(top->CheckState, csMixedNormal);
    t.Tree->OnChecking = nullptr;

    // Row counts visible nodes. The first root has not been expanded, so its descendants are
    // skipped and row 1 is the second root.
    PDataNode r1 = t.Row(1);
    PDataNode x = t.Tree->AddChild(r1), y = t.Tree->AddChild(r1);
    t.Tree->SetNodeCheckType(x, ctRadioButton);
    t.Tree->SetNodeCheckType(y, ctRadioButton);
    t.Tree->SetNodeCheckState(x, csCheckedNormal);
    // x and y share a parent, so checking y must uncheck x without a call for x.
    t.Tree->SetNodeCheckState(y, csCheckedNormal);
    EXPECT_EQ(x->CheckState, csUncheckedNormal);
    EXPECT_EQ(y->CheckState, csCheckedNormal);
    // Read-only trees refuse every change.
    t.Tree->TreeOptions().SetMiscOptions(t.Tree->TreeOptions().MiscOptions() | toReadOnly);
    t.Tree->SetNodeCheckState(x, csCheckedNormal);
    EXPECT_EQ(x->CheckState, csUncheckedNormal);
}

TEST(CheckBoxes, TriStateCascadesReachEveryLevelOfADeepChain)
{
    TInputTree t(1);
    t.Tree->TreeOptions().SetAutoOptions(t.Tree->TreeOptions().AutoOptions() | toAutoTristateTracking);
    std::vector<PDataNode> chain{t.Row(0)};
    // Each node is the one child of the node before it, so the index in chain is also the depth:
    // chain[0] is the root row and chain[1199] the leaf. A cascade has to pass through all 1200
    // levels.
    for (int i = 1; i < 1200; ++i)
        chain.push_back(t.Tree->AddChild(chain.back()));
    for (PDataNode n : chain)
        t.Tree->SetNodeCheckType(n, ctTriStateCheckBox);
    std::vector<PDataNode> fired;
    t.Tree->OnChecked = [&](TBaseDataTree*, PDataNode N) { fired.push_back(N); };
    // Up: checking the leaf checks every ancestor, the leaf's own event last as a nested walk fires them.
    t.Tree->SetNodeCheckState(chain.back(), csCheckedNormal);
    // ASSERT stops at the first wrong node, where EXPECT could report more than a thousand of
    // them.
    for (PDataNode n : chain)
        ASSERT_EQ(n->CheckState, csCheckedNormal);
    // One event for each node is expected, with the root's first although the change began at the
    // leaf.
    ASSERT_EQ(fired.size(), chain.size());
    EXPECT_EQ(fired.front(), chain.front());
    EXPECT_EQ(fired.back(), chain.back());
    // Down: unchecking the top unchecks every descendant, and every row shown is repainted however many
    // rows the cascade changed.
    RECT client, update{};
    GetClientRect(t.Tree->Handle(), &client);
    // Marks the window as fully painted, so that the update area read after the cascade comes from
    // the cascade alone.
    ValidateRect(t.Tree->Handle(), nullptr);
    t.Tree->SetNodeCheckState(chain.front(), csUncheckedNormal);
    for (PDataNode n : chain)
        ASSERT_EQ(n->CheckState, csUncheckedNormal);
    // The call returns zero when nothing waits to be painted, which would leave the rectangle
    // unset for the comparison. FALSE asks for the area without erasing the background.
    ASSERT_TRUE(GetUpdateRect(t.Tree->Handle(), &update, FALSE));
    EXPECT_TRUE(EqualRect(&update, &client));
    ValidateRect(t.Tree->Handle(), nullptr);
    // Starting again from a painted window, a null node with the recursive flag is expected to
    // mark the whole client area as well.
    t.Tree->InvalidateChildren(nullptr, true);
    ASSERT_TRUE(GetUpdateRect(t.Tree->Handle(), &update, FALSE));
    EXPECT_TRUE(EqualRect(&update, &client));
    // The state that marks a running check cascade has to be gone once the outermost change
    // returns.
    EXPECT_FALSE(t.Tree->TreeStates() & TS(tsCheckPropagation));
    // A refusal half way up stops there: the node below it keeps its change but hears no event.
    fired.clear();
    // All nodes are unchecked at this point. The handler refuses for chain[600] and allows the
    // rest, so the way up from the leaf is cut in the middle.
    t.Tree->OnChecking = [&](TBaseDataTree*, PDataNode N, TCheckState&, bool& Allowed) {
        Allowed = N != chain[600];
    };
    t.Tree->SetNodeCheckState(chain.back(), csCheckedNormal);
    EXPECT_EQ(chain[601]->CheckState, csCheckedNormal);
    EXPECT_EQ(chain[600]->CheckState, csUncheckedNormal);
    // Events come from chain[602] to chain[1199], which is 1200 - 602 = 598. Node 601 changed
    // without an event, node 600 refused, and the 600 nodes above it were never reached.
    EXPECT_EQ(fired.size(), chain.size() - 602);
    EXPECT_EQ(std::count(fired.begin(), fired.end(), chain[601]), 0);
}

TEST(DrawSelection, RubberBandInARightToLeftColumnSelectsTheCaptionsAtItsRightEdge)
{
    TInputTree t(8);
    t.Tree->TreeOptions().SetSelectionOptions(toMultiSelect);
    TDataTreeColumn* column = t.Tree->Header().Columns().Add();
    // The column is as wide as the tree, so its right edge is the edge of the view and the caption
    // positions below can be given in client coordinates.
    column->SetWidth(300);
    column->SetBiDiMode(bdRightToLeft);
    HWND w = t.Tree->Handle();
    // The captions hang from the right: 300 - 4 - 18 = 278 back to 238.
    auto band = [&](int X0, int X1, int Rows) {
        // Each band starts in row 0 at X0 and ends in row Rows - 1 at X1; with Rows at 3 the last
        // Y is 41, inside row 2.
        SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X0, 5));
        SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(X1, 18 * (Rows - 1) + 5));
        // The selection is read while the button is still down, so it shows what the band itself
        // covers. The release then ends the band and lets the next call start afresh.
        std::vector<PDataNode> selected = t.Selected();
        SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(X1, 18 * (Rows - 1) + 5));
        return selected;
    };
    // X 20 to 60 is where left-to-right captions would be, so this band would select rows if the
    // column's direction were ignored. The next one reaches 250, past the caption's left edge at
    // 238, and the last one stops at 236, two pixels short of it.
    EXPECT_EQ(band(20, 60, 4), std::vector<PDataNode>{}) << "the empty left part holds no caption";
    EXPECT_EQ(band(20, 250, 3), (std::vector<PDataNode>{t.Row(0), t.Row(1), t.Row(2)}));
    EXPECT_EQ(band(230, 236, 3), std::vector<PDataNode>{}) << "just left of the captions";
}

TEST(DrawSelection, RubberBandSelectsCaptionsItCoversAndReleasesThoseItLeaves)
{
    TInputTree t(8);
    t.Tree->TreeOptions().SetSelectionOptions(toMultiSelect);
    HWND w = t.Tree->Handle();
    // Pressed right of the captions (which end at 18 + 4 + 40 = 62): no caption, so a rubber band.
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 5));
    // The press alone leaves the band pending; the first move turns it into a running one.
    EXPECT_TRUE(t.Tree->HasState(tsDrawSelPending));
    // The band spans X 30 to 150 and Y 5 to 59, which crosses the captions of rows 0 to 3.
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, 18 * 3 + 5));
    EXPECT_TRUE(t.Tree->HasState(tsDrawSelecting));
    EXPECT_EQ(t.Selected(), (std::vector<PDataNode>{t.Row(0), t.Row(1), t.Row(2), t.Row(3)}));
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, 18 + 5));
    EXPECT_EQ(t.Selected(), (std::vector<PDataNode>{t.Row(0), t.Row(1)})) << "rows left behind are released";
    // A band that stays right of the captions touches nothing.
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 18 * 5));
    EXPECT_EQ(t.Tree->SelectedCount(), 0u);
    SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(100, 18 * 5));
    EXPECT_FALSE(t.Tree->IsMouseSelecting());

    // Simple draw selection takes whole rows; Ctrl toggles what the band crosses.
    t.Tree->TreeOptions().SetSelectionOptions(toMultiSelect | toSimpleDrawSelection);
    // X 200 to 250 touches no caption, yet rows 0 and 1 are taken, since the simple mode looks at
    // the vertical extent alone.
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(250, 5));
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 18 + 5));
    SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(200, 18 + 5));
    EXPECT_EQ(t.Selected(), (std::vector<PDataNode>{t.Row(0), t.Row(1)}));
    // The Ctrl band crosses rows 1 and 2. Row 1 was selected and is released, row 2 was not and is
    // added, and row 0 lies outside the band and keeps its state.
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(250, 18 + 5));
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, MAKELPARAM(200, 18 * 2 + 5));
    SendMessageW(w, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(200, 18 * 2 + 5));
    EXPECT_EQ(t.Selected(), (std::vector<PDataNode>{t.Row(0), t.Row(2)}));
}

// In a scrolled tree the band covers the rows under the mouse: the scroll position counts once.
TEST(DrawSelection, RubberBandInAScrolledTreeSelectsTheRowsUnderIt)
{
    TInputTree t(40);
    t.Tree->TreeOptions().SetSelectionOptions(toMultiSelect);
    // Scrolls by 90 pixels, so row 5 is at the top of the view. Client Y 5 is then content Y 95,
    // in row 5, and Y 41 is 131, in row 7. Adding the offset twice would start the band at 185, in
    // row 10.
    t.Tree->SetOffsetY(-5 * 18);
    HWND w = t.Tree->Handle();
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 5));
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, 18 * 2 + 5));
    EXPECT_EQ(t.Selected(), (std::vector<PDataNode>{t.Row(5), t.Row(6), t.Row(7)}));
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(30, 5));
    EXPECT_EQ(t.Selected(), (std::vector<PDataNode>{t.Row(5)}));
    SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(30, 5));
    EXPECT_EQ(t.Selected(), (std::vector<PDataNode>{t.Row(5)}));
}

// The view stops part way into row 5, which is selected: a Ctrl band below it adds the whole rows it
// crosses and leaves row 5 as it was.
TEST(DrawSelection, CtrlBandInAViewStoppedInsideARowLeavesThatRowAlone)
{
    TInputTree t(40);
    t.Tree->TreeOptions().SetSelectionOptions(toMultiSelect | toSimpleDrawSelection);
    // Row 5 starts at 90 and the view at 97, so 11 of its pixels remain visible. Client Y 40 is
    // content Y 137, in row 7, and 80 is 177, in row 9. The band adds rows 7 to 9, and row 6
    // between it and the selected row stays out.
    t.Tree->SetOffsetY(-(5 * 18 + 7));
    t.Tree->SetNodeSelected(t.Row(5), true);
    HWND w = t.Tree->Handle();
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(150, 40));
    SendMessageW(w, WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, MAKELPARAM(30, 80));
    SendMessageW(w, WM_LBUTTONUP, MK_CONTROL, MAKELPARAM(30, 80));
    EXPECT_EQ(t.Selected(), (std::vector<PDataNode>{t.Row(5), t.Row(7), t.Row(8), t.Row(9)}));
}

TEST(Wheel, NotchesScrollLinesPagesAndSidewaysByTheirOwnSettings)
{
    TInputTree t(100);
    TDataTreeColumns& columns = t.Tree->Header().Columns();
    // Four columns make the content 600 pixels wide against a tree of 300, so there is something
    // to scroll sideways. The bars are updated before the test relies on that range.
    for (int i = 0; i < 4; ++i)
        columns.Add()->SetWidth(150);
    t.Tree->UpdateScrollBars(true);
    HWND w = t.Tree->Handle();
    // The amounts per notch are settings of the user's system, so the expected offsets are
    // computed from them. The values here stand if a query fails.
    UINT lines = 3, chars = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    SystemParametersInfoW(SPI_GETWHEELSCROLLCHARS, 0, &chars, 0);
    // The high word holds the turn of the wheel; -120 is one notch towards the user, which scrolls
    // down. With 3 lines a notch the offset becomes -54.
    SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0);
    EXPECT_EQ(t.Tree->OffsetY(), -int(lines) * 18);
    t.Tree->SetOffsetY(0);
    SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WORD(-120)), 0);
    // The client height is asked for instead of taken as 180, because a horizontal scroll bar
    // takes its share of the window.
    EXPECT_EQ(t.Tree->OffsetY(), -t.Tree->ClientHeight()) << "Ctrl scrolls a page";
    SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, WORD(-120)), 0);
    // Offsets are negative, so the larger value is the shorter way. The second term is the end of
    // the content: a client area 280 wide could scroll no further than 280 - 600 = -320.
    int expected = std::max(-int(chars) * columns.GetScrollWidth(), t.Tree->ClientWidth() - 600);
    EXPECT_EQ(t.Tree->OffsetX(), expected) << "Shift scrolls sideways by characters";
    bool handled = false;
    // The handler sets the test's own flag and the tree's argument together. As the offset was put
    // back to 0 just before, it stays there only if the tree leaves the wheel to the handler.
    t.Tree->OnMouseWheel = [&](TObject*, TShiftState, int, POINT, bool& Handled) {
        Handled = handled = true;
    };
    t.Tree->SetOffsetY(0);
    SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0);
    EXPECT_TRUE(handled);
    EXPECT_EQ(t.Tree->OffsetY(), 0);
}

// While panning the pointer shows the way the view moves: every direction the content can scroll in
// near the origin, then the one the pointer points to; back to the tree's own pointer when panning ends.
TEST(Panning, ThePointerShowsTheDirectionsTheViewMovesIn)
{
    // Wide tells whether the content can also scroll sideways; DX and DY are the distance of the
    // pointer from the point where panning began.
    struct TCase {
        bool Wide;
        int DX, DY;
        const wchar_t* Cursor;
    };
    // Small distances such as 5, -7 keep the picture for all scrollable directions. A tree that
    // scrolls only up and down ignores the sideways part: -30, 2 is far enough out, and the slight
    // downward part picks the south pointer. In a wide tree the small part is dropped instead, so
    // -20, 3 is plain west.
    const TCase cases[] = {
        {false, 0, 0, L"VT_MOVENS"},   {false, 5, -7, L"VT_MOVENS"},   {false, 0, -20, L"VT_MOVEN"},
        {false, 0, 20, L"VT_MOVES"},   {false, 30, -30, L"VT_MOVEN"},  {false, -30, 2, L"VT_MOVES"},
        {true, 0, 0, L"VT_MOVEALL"},   {true, -20, -20, L"VT_MOVENW"}, {true, -20, 3, L"VT_MOVEW"},
        {true, -20, 20, L"VT_MOVESW"}, {true, 3, -20, L"VT_MOVEN"},    {true, 3, 20, L"VT_MOVES"},
        {true, 20, -20, L"VT_MOVENE"}, {true, 20, 0, L"VT_MOVEE"},     {true, 20, 20, L"VT_MOVESE"},
    };
    HINSTANCE module = GetModuleHandleW(nullptr);
    for (const TCase& c : cases) {
        TInputTree t(100);
        HWND w = t.Tree->Handle();
        if (c.Wide) {
            // A content width of 1000 exceeds the 300 pixels of the tree and opens the sideways
            // directions. The hundred rows already provide the vertical ones in each case.
            t.Tree->ContentWidth = 1000;
            t.Tree->UpdateScrollBars(true);
        }
        // Loading the same cursor resource again yields the same shared handle, so comparing
        // handles is enough to tell which picture is shown.
        HCURSOR expected = LoadCursorW(module, c.Cursor);
        ASSERT_NE(expected, nullptr) << "the program carries the panning pointers";
        SendMessageW(w, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(100, 50));
        SendMessageW(w, WM_MOUSEMOVE, MK_MBUTTON, MAKELPARAM(100 + c.DX, 50 + c.DY));
        EXPECT_EQ(GetCursor(), expected) << (c.Wide ? "wide " : "") << c.DX << "," << c.DY;
        SendMessageW(w, WM_MBUTTONUP, 0, MAKELPARAM(100 + c.DX, 50 + c.DY));
        // After the case 0, 0 panning goes on past the release of the middle button, so a left
        // click follows to end it. The arrow can then be checked alike for all cases.
        SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 50));
        SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(100, 50));
        ASSERT_FALSE(t.Tree->HasState(tsWheelPanning));
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
    }
}

// A middle click in a tree that can scroll starts panning: a mark shaped by its picture stands at the
// origin, owned by the tree, until the next press ends panning and takes it away.
TEST(Panning, MiddleClickShowsTheOriginMarkUntilTheNextPress)
{
    TInputTree t(100);
    HWND w = t.Tree->Handle();
    // Looks the window up anew at each call, so the same helper shows that the mark is there and,
    // later, that it is gone.
    auto mark = [&] { return ownwindows::Find(L"VTPanningWindow"); };
    SendMessageW(w, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(100, 50));
    EXPECT_TRUE(t.Tree->HasState(tsWheelPanning));
    HWND m = mark();
    ASSERT_NE(m, nullptr);
    // A child window cannot own another: the system makes the tree's top-level window the owner.
    EXPECT_EQ(GetWindow(m, GW_OWNER), GetAncestor(w, GA_ROOT));
    EXPECT_TRUE(IsWindowVisible(m));
    RECT shape{};
    // GetWindowRgn copies into a region that must already exist, hence the empty one. The copy
    // belongs to the test, which deletes it after measuring. A result of ERROR would mean that the
    // mark has no shape of its own.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(m, region), ERROR);
    GetRgnBox(region, &shape);
    DeleteObject(region);
    EXPECT_GT(shape.right - shape.left, 20) << "the round plate, without the key colour around it";
    EXPECT_LT(shape.right - shape.left, 32);
    POINT origin{100, 50};
    // GetWindowRect reports screen coordinates, so the pressed point is converted before
    // comparing. The mark is centred on it: its corner is 16 pixels further left and up, at client
    // 84, 34.
    ClientToScreen(w, &origin);
    RECT placed;
    GetWindowRect(m, &placed);
    EXPECT_EQ(placed.left, origin.x - 16);
    EXPECT_EQ(placed.top, origin.y - 16);
    // Released without moving: panning goes on until the next press.
    SendMessageW(w, WM_MBUTTONUP, 0, MAKELPARAM(100, 50));
    EXPECT_TRUE(t.Tree->HasState(tsWheelScrolling));
    EXPECT_NE(mark(), nullptr);
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 50));
    SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(100, 50));
    EXPECT_FALSE(t.Tree->HasState(tsWheelScrolling));
    EXPECT_EQ(mark(), nullptr);
}
