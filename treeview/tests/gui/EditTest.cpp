// In-place editing on a shown form, driven by real clicks and keys: a second click on the focused caption
// starts the editor after the edit delay, F2 starts it at once, Enter stores, Escape cancels, leaving the
// editor accepts or cancels by the string options, the editor's size follows its text, an edit ends
// without storing when its node or its tree goes and as leaving it does when the tree's window goes, and
// an editor handler that deletes the node starts no edit.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "treeview/tests/ExchangeFixture.h"
#include "framework/tests/gui/GuiInput.h"

namespace {

// Shared fixture: a borderless form holding an editable tree with two top-level nodes, and a
// second edit that gives the focus somewhere else to go. The tree's handlers record how each edit
// ended, and the tests compare those records. Tests that run several cases in one body reset the
// records they check themselves.
struct TreeEditForm : ::testing::Test {
    TForm* Form = nullptr;
    TExchangeTree* Tree = nullptr;
    TEdit* Other = nullptr;
    PDataNode Alpha = nullptr, Beta = nullptr;
    // Each text handed to OnNewText, in order; an empty list means that no edit stored anything.
    std::vector<String> NewTexts;
    int Edited = 0, Cancelled = 0;

    void SetUp() override
    {
        Form = new TForm(Application);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(40, 40, 360, 240);
        Tree = new TExchangeTree(Form, false);
        Tree->SetParent(Form);
        Tree->SetBounds(10, 10, 300, 160);
        Tree->TreeOptions().SetMiscOptions(Tree->TreeOptions().MiscOptions() | toEditable | toEditOnClick);
        // Kept short so that tests can outwait it: a pump of 150 ms is enough to show that no
        // delayed edit is pending.
        Tree->SetEditDelay(100);
        Alpha = Tree->Add(nullptr, L"alpha");
        Beta = Tree->Add(nullptr, L"beta");
        // The handler writes the text into the node's row itself; the typing test then expects
        // Cell(Alpha, 0) to give it back.
        Tree->OnNewText = [this](TBaseDataTree* Sender, PDataNode Node, TColumnIndex, const String& Text) {
            NewTexts.push_back(Text);
            auto* row = Sender->GetNodeData<TExchangeRow>(Node);
            wcsncpy(row->Cells[0], Text.c_str(), 47);
        };
        Tree->OnEdited = [this](TBaseDataTree*, PDataNode, TColumnIndex) { ++Edited; };
        Tree->OnEditCancelled = [this](TBaseDataTree*, TColumnIndex) { ++Cancelled; };
        Other = new TEdit(Form);
        Other->SetParent(Form);
        Other->SetBounds(10, 190, 120, 21);
        Form->Show();
        // Keys sent as real input go to the foreground window's focus, so the form has to be in
        // front before a test types.
        SetForegroundWindow(Form->Handle());
        gui::PumpFor(50);
    }
    // The form was passed to the tree and the other edit as their owner, so deleting it frees
    // both.
    void TearDown() override { delete Form; }

    // Gives null while there is no edit link, when the link is not a TStringEditLink, or when it
    // has no edit yet. Tests that need the handle after a window is destroyed must fetch it
    // beforehand.
    HWND EditorWindow()
    {
        auto* link = dynamic_cast<TStringEditLink*>(Tree->EditLink());
        return link && link->Edit() ? link->Edit()->Handle() : nullptr;
    }
    void ClickCaption(PDataNode Node)
    {
        TRect r = Tree->GetDisplayRect(Node, NoColumn, true);
        // Aims 8 pixels into the caption, or at its middle when it is narrower than 16: a caption
        // 10 pixels wide is clicked at 5, so the point never falls past a short text.
        gui::Click(Tree->Handle(), r.left + std::min(8, r.Width() / 2), (r.top + r.bottom) / 2);
    }
    // Each wait guards the next input: F2 must reach the tree, and what the caller types must
    // reach the editor, so the focus is checked before and after the start. The function returns
    // void because the ASSERT macros leave it with a plain return.
    void StartWithF2(PDataNode Node)
    {
        ClickCaption(Node);
        ASSERT_TRUE(gui::PumpUntil([&] { return GetFocus() == Tree->Handle(); }));
        gui::Press(VK_F2);
        ASSERT_TRUE(gui::PumpUntil([&] { return Tree->IsEditing(); }));
        ASSERT_TRUE(gui::PumpUntil([&] { return GetFocus() == EditorWindow(); }));
    }
};

} // namespace

TEST_F(TreeEditForm, SecondClickOnTheFocusedCaptionEdits_TypingAndEnterStoreTheText)
{
    ClickCaption(Alpha);
    ASSERT_EQ(Tree->FocusedNode(), Alpha);
    EXPECT_FALSE(Tree->IsEditing()) << "the first click only focuses";
    // Slower than a double click: a second, separate click.
    gui::PumpFor(int(GetDoubleClickTime()) + 100);
    // With a double click time of 500 ms the pump has run for 600 ms, well past the 100 ms edit
    // delay. A timer set by the first click would have opened the editor by now.
    EXPECT_FALSE(Tree->IsEditing());
    ClickCaption(Alpha);
    ASSERT_TRUE(gui::PumpUntil([&] { return Tree->IsEditing(); })) << "the edit timer starts the editor";
    HWND editor = EditorWindow();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(IsWindowVisible(editor));
    EXPECT_EQ(GetParent(editor), Tree->Handle());
    // A window that does not handle this message answers 0, so a positive limit shows that a real
    // EDIT control is behind the handle.
    EXPECT_GT(SendMessageW(editor, EM_GETLIMITTEXT, 0, 0), 0) << "the system's EDIT window answers";
    // Windows lets a program set the formatting rectangle only in a multiline edit control.
    EXPECT_TRUE(GetWindowLongW(editor, GWL_STYLE) & ES_MULTILINE) << "for its formatting rectangle";
    ASSERT_TRUE(gui::PumpUntil([&] { return GetFocus() == editor; }));

    // The whole text is selected first, so typing replaces it; the edit grows with the text.
    RECT before{};
    GetWindowRect(editor, &before);
    gui::Type(L"renamed node text");
    // "renamed node text" has 17 characters. Had the typing been added to "alpha" instead of
    // replacing it, the length would reach 22. The width is measured only after this wait, when
    // all keys have arrived.
    ASSERT_TRUE(gui::PumpUntil([&] { return GetWindowTextLengthW(editor) == 17; }));
    RECT after{};
    GetWindowRect(editor, &after);
    EXPECT_GT(after.right - after.left, before.right - before.left);
    gui::SaveScreen(L"TreeView_InPlaceEdit", gui::ScreenRectOf(Form->Handle()));

    gui::Press(VK_RETURN);
    ASSERT_TRUE(gui::PumpUntil([&] { return !Tree->IsEditing(); }));
    EXPECT_EQ(NewTexts, std::vector<String>{L"renamed node text"});
    EXPECT_EQ(Edited, 1);
    EXPECT_EQ(Cancelled, 0);
    EXPECT_EQ(Tree->Cell(Alpha, 0), L"renamed node text");
    EXPECT_TRUE(gui::PumpUntil([&] { return GetFocus() == Tree->Handle(); })) << "the focus goes back";
    // False for a hidden window and for a destroyed one, so the check holds whichever way the
    // editor is put away.
    EXPECT_FALSE(IsWindowVisible(editor));
}

// Both halves share one set of counters without a reset, so the later expectations are totals over
// the two edits.
TEST_F(TreeEditForm, EnterWithoutAChangeOnlyReportsTheEnd_EscapeCancels)
{
    StartWithF2(Beta);
    gui::Press(VK_RETURN);
    ASSERT_TRUE(gui::PumpUntil([&] { return !Tree->IsEditing(); }));
    EXPECT_TRUE(NewTexts.empty());
    EXPECT_EQ(Edited, 1);

    StartWithF2(Beta);
    gui::Type(L"zzz");
    gui::Press(VK_ESCAPE);
    ASSERT_TRUE(gui::PumpUntil([&] { return !Tree->IsEditing(); }));
    EXPECT_TRUE(NewTexts.empty()) << "a cancelled edit stores nothing";
    EXPECT_EQ(Cancelled, 1);
    EXPECT_EQ(Tree->Cell(Beta, 0), L"beta");
    // Still the 1 from the Enter above: Escape must raise OnEditCancelled and not OnEdited as
    // well.
    EXPECT_EQ(Edited, 1);
}

TEST_F(TreeEditForm, LeavingTheEditorAcceptsOnlyWithAutoAccept)
{
    for (bool autoAccept : {false, true}) {
        SCOPED_TRACE(autoAccept ? "auto accept" : "no auto accept");
        NewTexts.clear();
        Edited = Cancelled = 0;
        TVTStringOptions options = Tree->TreeOptions().StringOptions();
        // Only the one flag changes; the other string options stay as they were.
        Tree->TreeOptions().SetStringOptions(autoAccept ? options | toAutoAcceptEditChange
                                                        : options & ~toAutoAcceptEditChange);
        StartWithF2(Alpha);
        gui::Type(autoAccept ? L"kept" : L"lost");
        // The other edit covers x 10 to 130 and y 190 to 211 of the form, so this point lies
        // inside it and takes the focus from the editor.
        gui::Click(Form->Handle(), 20, 200); // into the other edit
        ASSERT_TRUE(gui::PumpUntil([&] { return !Tree->IsEditing(); }));
        EXPECT_EQ(Edited, autoAccept ? 1 : 0);
        EXPECT_EQ(Cancelled, autoAccept ? 0 : 1);
        EXPECT_EQ(NewTexts, autoAccept ? std::vector<String>{L"kept"} : std::vector<String>{});
    }
}

TEST_F(TreeEditForm, EditorIsAtLeastThirtyPixelsWideAndStaysInsideTheTree)
{
    PDataNode tiny = Tree->Add(nullptr, L"i");
    PDataNode deep = Tree->Add(nullptr, L"a long caption that runs past the right edge of the tree view");
    StartWithF2(tiny);
    RECT r{};
    GetWindowRect(EditorWindow(), &r);
    // A single "i" is far narrower than this, so the minimum width decides and not the text.
    EXPECT_EQ(r.right - r.left, 30);
    gui::Press(VK_ESCAPE);
    ASSERT_TRUE(gui::PumpUntil([&] { return !Tree->IsEditing(); }));

    ASSERT_TRUE(Tree->EditNode(deep, NoColumn));
    ASSERT_TRUE(gui::PumpUntil([&] { return EditorWindow() && IsWindowVisible(EditorWindow()); }));
    RECT editor{};
    GetWindowRect(EditorWindow(), &editor);
    // The window rectangle is in screen coordinates while ClientWidth counts from the tree's own
    // left edge. The 2 converts both corners of the RECT as two points.
    MapWindowPoints(nullptr, Tree->Handle(), reinterpret_cast<POINT*>(&editor), 2);
    EXPECT_LE(editor.right, Tree->ClientWidth());
    // A true result therefore does not mean that Alpha is being edited; the focus check below
    // shows that the edit stayed on the first node.
    EXPECT_TRUE(Tree->EditNode(Alpha, NoColumn)) << "while editing, EditNode reports the running edit";
    EXPECT_EQ(Tree->FocusedNode(), deep);
    EXPECT_TRUE(Tree->CancelEditNode());
}

TEST_F(TreeEditForm, ReadOnlyTreesAndRefusingHandlersStartNoEditor)
{
    // Index counts from 0 among the siblings, so this refuses Beta and still lets Alpha through.
    // The refusals of Alpha further down can then come only from toReadOnly.
    Tree->OnEditing = [](TBaseDataTree*, PDataNode Node, TColumnIndex, bool& Allowed) {
        Allowed = Allowed && Node->Index != 1;
    };
    EXPECT_FALSE(Tree->EditNode(Beta, NoColumn)) << "OnEditing refused";
    EXPECT_FALSE(Tree->IsEditing());
    Tree->TreeOptions().SetMiscOptions(Tree->TreeOptions().MiscOptions() | toReadOnly);
    EXPECT_FALSE(Tree->EditNode(Alpha, NoColumn));
    ClickCaption(Alpha);
    gui::Press(VK_F2);
    // Longer than the 100 ms edit delay, so an edit started by the click as well as one started by
    // F2 would be seen.
    gui::PumpFor(150);
    EXPECT_FALSE(Tree->IsEditing());
    Tree->TreeOptions().SetMiscOptions(Tree->TreeOptions().MiscOptions() & ~toReadOnly);
    EXPECT_TRUE(Tree->EditNode(Alpha, NoColumn));
    // Leaves the link as it was passed in. The edit already running has its editor, so this
    // handler first matters at the next EditNode.
    Tree->OnCreateEditor = [](TBaseDataTree*, PDataNode, TColumnIndex, IVTEditLink*&) {};
    EXPECT_TRUE(Tree->CancelEditNode());
    try {
        Tree->EditNode(Alpha, NoColumn);
        ADD_FAILURE() << "a handler that makes no editor is an error";
    } catch (const EDataTreeError& E) {
        EXPECT_EQ(E.Message, L"Edit link must not be nil.");
    }
    EXPECT_FALSE(Tree->IsEditing());
}

TEST_F(TreeEditForm, EditorFollowsItsCellWhenTheTreeScrolls)
{
    PDataNode node = nullptr;
    for (int i = 0; i < 30; ++i) {
        PDataNode added = Tree->Add(nullptr, L"row " + std::to_wstring(i));
        if (i == 5)
            node = added;
    }
    ASSERT_TRUE(Tree->EditNode(node, NoColumn));
    ASSERT_TRUE(gui::PumpUntil([&] { return EditorWindow() && IsWindowVisible(EditorWindow()); }));
    RECT before{}, after{};
    GetWindowRect(EditorWindow(), &before);
    // A negative offset moves the content up, here by two rows. The 32 nodes give the tree enough
    // height to scroll, and the edited one, eighth from the top, still has rows above it
    // afterwards.
    Tree->SetOffsetY(-int(Tree->DefaultNodeHeight()) * 2);
    gui::PumpFor(30);
    GetWindowRect(EditorWindow(), &after);
    EXPECT_EQ(after.top, before.top - 2 * int(Tree->DefaultNodeHeight()));
    EXPECT_TRUE(Tree->CancelEditNode());
}

// Whichever way the edited node goes, the edit ends first and stores nothing; an Enter afterwards finds no
// editor. The last case frees the tree itself in the middle of an edit.
TEST_F(TreeEditForm, EditEndsWithoutStoringWhenItsNodeOrTheTreeGoes)
{
    // With auto accept on, an edit that ended by merely losing the focus would store its text. The
    // empty NewTexts below thus shows that removal takes a different path.
    Tree->TreeOptions().SetStringOptions(Tree->TreeOptions().StringOptions() | toAutoAcceptEditChange);
    struct TCase {
        const char* Name;
        bool Child; // the edited node is a child of a top-level node
        std::function<void(TExchangeTree&, PDataNode Edited)> Remove;
    };
    // The case that frees the tree has to stay last, because every case starts by adding nodes to
    // Tree. Each adds its own, since some removals empty the tree, alpha and beta included.
    const TCase cases[] = {
        {"DeleteNode of the node", false, [](TExchangeTree& T, PDataNode N) { T.DeleteNode(N); }},
        {"DeleteNode of its parent", true, [](TExchangeTree& T, PDataNode N) { T.DeleteNode(N->Parent); }},
        {"DeleteChildren of its parent", true,
         [](TExchangeTree& T, PDataNode N) { T.DeleteChildren(N->Parent); }},
        {"RootNodeCount 0", false, [](TExchangeTree& T, PDataNode) { T.SetRootNodeCount(0); }},
        {"Clear", true, [](TExchangeTree& T, PDataNode) { T.Clear(); }},
        {"the tree freed", false, [](TExchangeTree& T, PDataNode) { delete &T; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        NewTexts.clear();
        Edited = Cancelled = 0;
        PDataNode parent = c.Child ? Tree->Add(nullptr, L"parent") : nullptr;
        PDataNode node = Tree->Add(parent, L"edited");
        // A child under a collapsed parent would not be shown, so the parent is opened before the
        // edit starts.
        Tree->FullExpand();
        ASSERT_TRUE(Tree->EditNode(node, NoColumn));
        HWND editor = EditorWindow();
        ASSERT_TRUE(gui::PumpUntil([&] { return GetFocus() == editor; }));
        gui::Type(L"q");
        // An unchanged text is not stored on Enter either, so without this check the empty
        // NewTexts would prove nothing.
        ASSERT_TRUE(SendMessageW(editor, EM_GETMODIFY, 0, 0));
        // Recognized by the case's name: renaming that case means changing this text too, or the
        // checks below would use a deleted tree.
        bool freesTree = std::string(c.Name) == "the tree freed";
        c.Remove(*Tree, node);
        if (freesTree)
            Tree = nullptr;
        else {
            EXPECT_FALSE(Tree->IsEditing());
            EXPECT_EQ(Tree->EditLink(), nullptr);
        }
        EXPECT_FALSE(IsWindow(editor) && IsWindowVisible(editor));
        gui::Press(VK_RETURN);
        gui::PumpFor(50);
        EXPECT_TRUE(NewTexts.empty());
        EXPECT_EQ(Edited, 0);
    }
}

TEST_F(TreeEditForm, AnEditorHandlerThatDeletesTheNodeOrClearsTheTreeStartsNoEdit)
{
    struct TCase {
        const char* Name;
        bool InCreateEditor; // else in OnEditing
        bool Clears;
    };
    const TCase cases[] = {
        {"OnCreateEditor deletes the node", true, false},
        {"OnCreateEditor clears the tree", true, true},
        {"OnEditing deletes the node", false, false},
        {"OnEditing clears the tree", false, true},
    };
    // Addresses of the nodes freed in the current case. They are only compared, never followed.
    std::vector<PDataNode> freed;
    int initializedAfterFree = 0;
    Tree->OnFreeNode = [&](TBaseDataTree*, PDataNode N) { freed.push_back(N); };
    Tree->OnInitNode = [&](TBaseDataTree*, PDataNode, PDataNode N, TDataNodeInitStates&) {
        // The comparison is made before the addition, so each call adds 0 or 1.
        initializedAfterFree += std::count(freed.begin(), freed.end(), N) != 0;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        freed.clear();
        initializedAfterFree = 0;
        Cancelled = 0;
        PDataNode node = Tree->Add(nullptr, L"edited");
        // Copies the case but is itself captured by reference in the handlers below, so those must
        // be taken off the tree before this round of the loop ends.
        auto drop = [&, c](TBaseDataTree* T, PDataNode N) {
            if (c.Clears)
                T->Clear();
            else
                T->DeleteNode(N);
        };
        if (c.InCreateEditor)
            Tree->OnCreateEditor = [&](TBaseDataTree* T, PDataNode N, TColumnIndex, IVTEditLink*& Link) {
                // The node goes first and a valid link is still handed back, so the tree cannot
                // rely on a missing link to notice that there is nothing left to edit. AddRef
                // counts the reference given out through Link.
                drop(T, N);
                Link = new TStringEditLink;
                Link->AddRef();
            };
        else
            Tree->OnEditing = [&](TBaseDataTree* T, PDataNode N, TColumnIndex, bool&) { drop(T, N); };
        EXPECT_FALSE(Tree->EditNode(node, NoColumn));
        EXPECT_FALSE(Tree->IsEditing());
        EXPECT_EQ(Tree->EditLink(), nullptr);
        // Exactly one free: 0 would mean the node survived, 2 that it was freed twice. Clearing
        // the tree records other nodes too, so only this one is counted.
        EXPECT_EQ(std::count(freed.begin(), freed.end(), node), 1);
        EXPECT_EQ(initializedAfterFree, 0) << "the freed node was initialized again";
        // A new node may get the address of a freed one; emptying the list first keeps its normal
        // initialization from being counted.
        freed.clear();
        Tree->OnCreateEditor = nullptr;
        Tree->OnEditing = nullptr;
        // The tree edits as before.
        PDataNode next = Tree->Add(nullptr, L"next");
        ASSERT_TRUE(Tree->EditNode(next, NoColumn));
        EXPECT_TRUE(Tree->CancelEditNode());
        EXPECT_FALSE(Tree->IsEditing());
    }
    // Both handlers refer to locals of this test, while the tree lives until TearDown and frees
    // its remaining nodes there, so they must be removed before the test returns.
    Tree->OnFreeNode = nullptr;
    Tree->OnInitNode = nullptr;
}

TEST_F(TreeEditForm, AnOpenEditorEndsWhenTheTreesWindowIsRemadeOrTheTreeLeavesItsForm)
{
    struct TCase {
        const char* Name;
        bool AutoAccept;
        void (*Act)(TreeEditForm& F);
    };
    const TCase cases[] = {
        {"RecreateWnd", false, [](TreeEditForm& F) { F.Tree->RecreateWnd(); }},
        {"RecreateWnd with toAutoAcceptEditChange", true, [](TreeEditForm& F) { F.Tree->RecreateWnd(); }},
        {"taken off its form", false, [](TreeEditForm& F) { F.Tree->SetParent(nullptr); }},
        {"taken off its form with toAutoAcceptEditChange", true,
         [](TreeEditForm& F) { F.Tree->SetParent(nullptr); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        NewTexts.clear();
        // The flag is cleared before it is set as the case asks, because the previous case may
        // have left it on.
        TVTStringOptions options = Tree->TreeOptions().StringOptions() & ~toAutoAcceptEditChange;
        Tree->TreeOptions().SetStringOptions(options | (c.AutoAccept ? toAutoAcceptEditChange : 0));
        ASSERT_TRUE(Tree->EditNode(Alpha, NoColumn));
        // Taken before the action, as the link is gone afterwards and the old handle is what must
        // prove dead.
        HWND editor = EditorWindow();
        ASSERT_TRUE(gui::PumpUntil([&] { return GetFocus() == editor; }));
        gui::Type(L"q");
        ASSERT_TRUE(gui::PumpUntil([&] { return SendMessageW(editor, EM_GETMODIFY, 0, 0) != 0; }));
        c.Act(*this);
        gui::PumpFor(50);
        EXPECT_FALSE(Tree->IsEditing());
        EXPECT_EQ(Tree->EditLink(), nullptr);
        // Stricter than in the deletion test: the window itself must be destroyed, not just
        // hidden.
        EXPECT_FALSE(IsWindow(editor));
        // The second case already stores "q" in Alpha, so the fourth types the same text over it
        // and must still store: what counts is that the text was typed, not that it differs.
        EXPECT_EQ(NewTexts, c.AutoAccept ? std::vector<String>{L"q"} : std::vector<String>{});
        // Back on its form, the tree edits again; nothing the old editor left gets in the way.
        Tree->SetParent(Form);
        gui::PumpFor(50);
        ASSERT_TRUE(Tree->EditNode(Beta, NoColumn));
        EXPECT_TRUE(Tree->CancelEditNode());
        // Waits for the count instead of reading it once, so an editor that is released only while
        // messages run is allowed for.
        EXPECT_TRUE(gui::PumpUntil([&] { return Tree->ControlCount() == 0; })) << "an editor was left behind";
    }
}
