// Trees and streams far deeper than any machine stack: loading, saving, moving, counting and clearing
// must walk them without recursion.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include <windows.h>

#include "framework/Forms.h"
#include "treeview/BaseDataTree.h"
#include "treeview/DataStringTree.h"
#include "treeview/TreeDataObject.h"
#include "treeview/tests/DeepChain.h"

namespace {

constexpr int Depth = 60000;
// Building a chain node by node costs time in the depth squared (every add updates all ancestors).
constexpr int BuiltDepth = 20000;

// The chain as a tree stream: header, node count and the chain.
TMemoryStream* ChainStream(int Levels)
{
    std::vector<uint8_t> b;
    const uint16_t magic[6] = {0x2045, 'V', 'T', 2, ' ', 0x2046};
    b.insert(b.end(), reinterpret_cast<const uint8_t*>(magic), reinterpret_cast<const uint8_t*>(magic) + 12);
    Put32(b, 1);
    PutChain(b, Levels);
    auto* s = new TMemoryStream;
    s->WriteBuffer(b.data(), int32_t(b.size()));
    s->SetPosition(0);
    return s;
}

// The chain as pasted tree data, which the data object must take.
TComPtr<IDataObject> CheckedChainData(int Levels, bool Collapsed = false)
{
    TComPtr<IDataObject> data = ChainData(Levels, Collapsed);
    EXPECT_TRUE(data) << "the data object refused the chain";
    return data;
}

PDataNode Deepest(TBaseDataTree& Tree)
{
    PDataNode n = Tree.RootNode();
    while (n->FirstChild)
        n = n->FirstChild;
    return n;
}

} // namespace

TEST(DeepTree, ChainStreamLoadsSavesAndClearsWithoutRecursion)
{
    std::unique_ptr<TMemoryStream> in(ChainStream(Depth));
    TBaseDataTree tree(nullptr);
    tree.LoadFromStream(*in);
    EXPECT_EQ(tree.TotalCount(), uint32_t(Depth));
    EXPECT_EQ(tree.VisibleCount(), uint32_t(Depth));
    EXPECT_EQ(tree.RootNode()->FirstChild->TotalHeight, uint32_t(Depth) * 18);
    EXPECT_EQ(tree.GetNodeLevel(Deepest(tree)), unsigned(Depth - 1));

    TMemoryStream out;
    tree.SaveToStream(out);
    EXPECT_EQ(out.GetSize(), in->GetSize());
    EXPECT_EQ(std::memcmp(out.Memory(), in->Memory(), size_t(in->GetSize())), 0);

    // Moving the chain into another tree goes through the same writer and reader.
    TBaseDataTree other(nullptr);
    tree.MoveTo(tree.RootNode()->FirstChild, &other, amAddChildLast, false);
    EXPECT_EQ(tree.TotalCount(), 0u);
    EXPECT_EQ(other.TotalCount(), uint32_t(Depth));
    other.ToggleNode(other.RootNode()->FirstChild);
    EXPECT_EQ(other.VisibleCount(), 1u);
    other.Clear();
    EXPECT_EQ(other.TotalCount(), 0u);
}

TEST(DeepTree, ChainBuiltByTheApplicationCountsExpandsAndFrees)
{
    TBaseDataTree tree(nullptr);
    int freed = 0;
    tree.OnFreeNode = [&](TBaseDataTree*, PDataNode) { ++freed; };
    PDataNode n = nullptr;
    for (int i = 0; i < BuiltDepth; ++i)
        n = tree.AddChild(n);
    tree.FullExpand();
    EXPECT_EQ(tree.VisibleCount(), uint32_t(BuiltDepth));
    tree.ValidateNode(nullptr, true);
    tree.ReinitNode(tree.RootNode()->FirstChild, true);
    tree.InvalidateChildren(nullptr, true);
    TMemoryStream s;
    tree.SaveToStream(s);
    s.SetPosition(0);
    tree.AddFromStream(s, nullptr);
    EXPECT_EQ(tree.TotalCount(), uint32_t(2 * BuiltDepth));
    tree.Clear();
    EXPECT_EQ(freed, 2 * BuiltDepth);
    EXPECT_EQ(tree.TotalCount(), 0u);
}

TEST(DeepTree, HandlerThatRaisesWhileFreeingStillFreesEveryNode)
{
    TBaseDataTree tree(nullptr);
    int freed = 0;
    tree.OnFreeNode = [&](TBaseDataTree*, PDataNode) {
        if (++freed == 3)
            throw Exception(L"handler failed");
    };
    PDataNode n = nullptr;
    for (int i = 0; i < 10; ++i)
        n = tree.AddChild(n);
    tree.ValidateNode(nullptr, true);
    EXPECT_THROW(tree.Clear(), Exception);
    EXPECT_EQ(freed, 10);
    EXPECT_EQ(tree.RootNode()->ChildCount, 0u);
    EXPECT_EQ(tree.TotalCount(), 0u);
}

// Pasting a chain into a shown tree expands it, measures it, builds the position cache and paints the first
// rows: the visibility of each node must not be asked of all its ancestors again, which made this take
// time in the depth squared (60,000 levels: 1.8 billion steps, some 17 seconds).
TEST(DeepTree, ChainPastedIntoAShownTreeIsWalkedInStepsProportionalToItsRows)
{
    TWinControl host(nullptr);
    host.ControlStyle |= csAcceptsControls;
    host.SetBounds(-3000, -3000, 500, 400);
    auto* tree = new TBaseDataTree(nullptr); // the host frees it
    tree->SetParent(&host);
    tree->SetBounds(0, 0, 400, 300);
    host.HandleNeeded();
    tree->AddChild(nullptr);

    TComPtr<IDataObject> data = CheckedChainData(Depth);
    ASSERT_FALSE(HasFailure());

    uint64_t before = tree->WalkStepCount();
    ASSERT_TRUE(tree->ProcessOLEData(nullptr, data.Get(), nullptr, amAddChildLast, false));
    tree->WaitForCacheValidation();
    UpdateWindow(tree->Handle());
    uint64_t steps = tree->WalkStepCount() - before;
    EXPECT_EQ(tree->VisibleCount(), uint32_t(Depth) + 1);
    EXPECT_TRUE(tree->HasState(tsUseCache));
    EXPECT_LT(steps, uint64_t(Depth) * 20) << "steps grow with the rows, not with their depth squared";
    // The cache it built leads to the right rows: the last one is the deepest node.
    int64_t rows = int64_t(tree->RootNode()->TotalHeight) - tree->RootNode()->NodeHeight, top;
    PDataNode last = tree->GetNodeAt(0, rows - 1, false, top);
    PDataNode deepest = tree->RootNode()->LastChild;
    while (deepest->FirstChild)
        deepest = deepest->FirstChild;
    EXPECT_EQ(last, deepest);
    EXPECT_EQ(top, rows - 18);
}

namespace {

// A string tree in a window, multiple selection on, holding a pasted chain with its first node focused.
struct TShownChain {
    TWinControl Host{nullptr};
    TDataStringTree* Tree = new TDataStringTree(nullptr); // the host frees it
    uint64_t FreeSteps = 0;
    TShownChain(int Levels, bool Collapsed)
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetBounds(-3000, -3000, 500, 400);
        Tree->SetParent(&Host);
        Tree->SetBounds(0, 0, 400, 300);
        Tree->TreeOptions().SetSelectionOptions(toMultiSelect);
        Host.HandleNeeded();
        Tree->ProcessOLEData(nullptr, CheckedChainData(Levels, Collapsed).Get(), nullptr, amAddChildLast,
                             false);
        Tree->WaitForCacheValidation();
        Tree->SetFocusedNode(Tree->GetFirst());
        UpdateWindow(Tree->Handle());
        // The last node freed tells how far the tree got: the count goes with the tree.
        Tree->OnFreeNode = [this](TBaseDataTree* T, PDataNode) { FreeSteps = T->WalkStepCount(); };
    }
    void Key(WORD Vk, BYTE Modifier = 0)
    {
        BYTE state[256];
        GetKeyboardState(state);
        state[Modifier] = Modifier ? 0x80 : state[Modifier];
        SetKeyboardState(state);
        SendMessageW(Tree->Handle(), WM_KEYDOWN, Vk, 1);
        state[Modifier] = 0;
        SetKeyboardState(state);
    }
};

PDataNode DeepestOf(TBaseDataTree& Tree)
{
    PDataNode n = Tree.RootNode();
    while (n->FirstChild)
        n = n->FirstChild;
    return n;
}

struct TChainAction {
    const char* Name;
    bool Collapsed;
    // Acts on the chain and answers whether the action reached its deepest level.
    bool (*Act)(TShownChain& C, int Levels);
};

const TChainAction ChainActions[] = {
    {"FullExpand", true,
     [](TShownChain& C, int Levels) {
         C.Tree->FullExpand();
         return C.Tree->VisibleCount() == uint32_t(Levels) &&
                C.Tree->RootNode()->TotalHeight == uint64_t(Levels + 1) * 18;
     }},
    {"FullCollapse", false,
     [](TShownChain& C, int) {
         C.Tree->FullCollapse();
         return C.Tree->VisibleCount() == 1 && C.Tree->RootNode()->TotalHeight == 2 * 18;
     }},
    {"Ctrl+A", false,
     [](TShownChain& C, int Levels) {
         C.Key('A', VK_CONTROL);
         return C.Tree->SelectedCount() == uint32_t(Levels);
     }},
    {"End", false,
     [](TShownChain& C, int) {
         C.Key(VK_END);
         return C.Tree->FocusedNode() && !C.Tree->FocusedNode()->FirstChild;
     }},
    {"Shift+End", false,
     [](TShownChain& C, int Levels) {
         C.Key(VK_END, VK_SHIFT);
         return C.Tree->SelectedCount() == uint32_t(Levels);
     }},
    {"freeing", false,
     [](TShownChain& C, int) {
         C.Tree->SetSelected(C.Tree->GetFirst(), true);
         delete C.Tree;
         C.Tree = nullptr;
         return true;
     }},
    // One call per node outside an update: each repaints its own row, whose place must not be climbed for.
    {"select each", false,
     [](TShownChain& C, int Levels) {
         for (PDataNode n = C.Tree->GetFirstNoInit(); n; n = C.Tree->GetNextNoInit(n))
             C.Tree->SetNodeSelected(n, true);
         return C.Tree->SelectedCount() == uint32_t(Levels);
     }},
    // Checked right after the update that gave the boxes, while the position cache is being rebuilt.
    {"check each", false,
     [](TShownChain& C, int Levels) {
         TDataStringTree& t = *C.Tree;
         t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() | toCheckSupport);
         t.BeginUpdate();
         for (PDataNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n))
             t.SetNodeCheckType(n, ctCheckBox);
         t.EndUpdate();
         for (PDataNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n))
             t.SetNodeCheckState(n, csCheckedNormal);
         return t.CheckedCount() == uint32_t(Levels);
     }},
    // Right after an update the position cache is being rebuilt: each row repainted meanwhile must still be
    // placed without passing the rows above it.
    {"unselect each after an update", false,
     [](TShownChain& C, int) {
         TDataStringTree& t = *C.Tree;
         t.BeginUpdate();
         for (PDataNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n))
             t.SetNodeSelected(n, true);
         t.EndUpdate();
         for (PDataNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n))
             t.SetNodeSelected(n, false);
         return t.SelectedCount() == 0 && !t.GetFirstSelected();
     }},
    // Each node joins the selection without moving the entries already in it.
    {"select each inside an update", false,
     [](TShownChain& C, int Levels) {
         TDataStringTree& t = *C.Tree;
         t.BeginUpdate();
         for (PDataNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n))
             t.SetNodeSelected(n, true);
         t.EndUpdate();
         return t.SelectedCount() == uint32_t(Levels) && t.GetFirstSelected() == t.GetFirst();
     }},
    {"scroll to the deepest", true,
     [](TShownChain& C, int Levels) {
         C.Tree->ScrollIntoView(DeepestOf(*C.Tree), false);
         return C.Tree->VisibleCount() == uint32_t(Levels) && C.Tree->BottomNode() == DeepestOf(*C.Tree);
     }},
    {"tri-state click on the top", false,
     [](TShownChain& C, int) {
         TDataStringTree& t = *C.Tree;
         t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() | toCheckSupport);
         t.BeginUpdate();
         for (PDataNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n))
             t.SetNodeCheckType(n, ctTriStateCheckBox);
         t.EndUpdate();
         t.SetNodeCheckState(t.GetFirst(), csCheckedNormal);
         return DeepestOf(t)->CheckState == csCheckedNormal;
     }},
    // A click on the deepest node's tri-state box changes every level above it, each repainting its row,
    // and the screen of deep rows is painted again.
    {"tri-state click on the deepest", false,
     [](TShownChain& C, int) {
         TDataStringTree& t = *C.Tree;
         t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() | toCheckSupport);
         t.BeginUpdate();
         for (PDataNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n)) {
             // Set as a load would: through the tree each level would cascade over the levels below it.
             t.SetNodeCheckType(n, ctTriStateCheckBox);
             n->CheckState = csCheckedNormal;
         }
         t.EndUpdate();
         // On the screen, as a user clicks it: the rows shown are the deepest levels.
         t.ScrollIntoView(DeepestOf(t), false);
         UpdateWindow(t.Handle());
         t.SetNodeCheckState(DeepestOf(t), csUncheckedNormal);
         return t.GetFirst()->CheckState == csUncheckedNormal;
     }},
    {"collapse and expand above the deepest", false,
     [](TShownChain& C, int Levels) {
         PDataNode parent = DeepestOf(*C.Tree)->Parent;
         C.Tree->SetNodeExpanded(parent, false);
         C.Tree->SetNodeExpanded(parent, true);
         return C.Tree->VisibleCount() == uint32_t(Levels);
     }},
};

// The ancestor links one action follows on a shown chain of Levels nodes.
uint64_t StepsOf(const TChainAction& Action, int Levels)
{
    TShownChain chain(Levels, Action.Collapsed);
    uint64_t before = chain.Tree->WalkStepCount();
    EXPECT_TRUE(Action.Act(chain, Levels)) << Levels << " levels";
    if (chain.Tree)
        UpdateWindow(chain.Tree->Handle());
    return (chain.Tree ? chain.Tree->WalkStepCount() : chain.FreeSteps) - before;
}

} // namespace

// What a user does to a deep chain (one press of a key, one command) must walk it in steps that grow with
// its depth: asking every node's ancestors made each of these take 10 to 30 seconds at 60,000 levels.
// Four times the depth may take four times the steps, never sixteen.
TEST(DeepTree, ActionsOnAShownChainGrowWithItsDepthNotItsSquare)
{
    constexpr int Small = 2000, Large = 8000;
    for (const TChainAction& action : ChainActions) {
        SCOPED_TRACE(action.Name);
        uint64_t small = StepsOf(action, Small), large = StepsOf(action, Large);
        EXPECT_LE(large, 5 * small + 2 * Large) << small << " steps at " << Small << " levels";
    }
}

// The text export indents each node by its level, so the text itself grows with the depth squared; the
// walk behind it must grow with the text, not faster.
TEST(DeepTree, ChainAsTextTakesStepsInProportionToItsText)
{
    for (int levels : {2000, 8000}) {
        TShownChain chain(levels, false);
        uint64_t before = chain.Tree->WalkStepCount();
        std::string text = chain.Tree->ContentToText(tstAll, "\t");
        uint64_t steps = chain.Tree->WalkStepCount() - before;
        EXPECT_EQ(text.size(), size_t(levels) * (levels - 1) / 2 + size_t(levels) * 6) << levels;
        EXPECT_LE(steps, 2 * text.size()) << levels << " levels";
    }
}

// A click on the top node's tri-state box changes every level below it; the rows are repainted from the
// deepest up, each placed from the figures of its child's row rather than by a climb of the whole chain
// (32 such climbs made the click cost 33 steps a level).
TEST(DeepTree, CheckCascadeRepaintsItsRowsUpTheChainWithoutClimbingItForEach)
{
    constexpr int Levels = 8000;
    TShownChain chain(Levels, false);
    TDataStringTree& t = *chain.Tree;
    t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() | toCheckSupport);
    t.BeginUpdate();
    for (PDataNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n))
        t.SetNodeCheckType(n, ctTriStateCheckBox);
    t.EndUpdate();
    UpdateWindow(t.Handle());
    uint64_t before = t.WalkStepCount();
    t.SetNodeCheckState(t.GetFirst(), csCheckedNormal);
    uint64_t steps = t.WalkStepCount() - before;
    EXPECT_EQ(DeepestOf(t)->CheckState, csCheckedNormal);
    EXPECT_LT(steps, uint64_t(4) * Levels);
    // The rows repainted on the way are where the chain shows them.
    PDataNode n = t.GetFirst();
    for (int level = 0; level < 20; ++level, n = n->FirstChild)
        EXPECT_EQ(t.GetDisplayRect(n, NoColumn, false).top, level * 18 + t.OffsetY()) << level;
}

// A screen of the deepest rows of a chain is painted, and its content width measured, in steps that grow
// with the depth once, not once per row shown: each row asked its ancestors whether it was shown.
TEST(DeepTree, AScreenOfTheDeepestRowsIsPaintedWithoutClimbingTheChainForEachRow)
{
    constexpr int Levels = 8000;
    TShownChain chain(Levels, false);
    TDataStringTree& t = *chain.Tree;
    t.ScrollIntoView(DeepestOf(t), false);
    UpdateWindow(t.Handle());
    ASSERT_EQ(t.BottomNode(), DeepestOf(t));
    uint64_t before = t.WalkStepCount();
    t.UpdateHorizontalScrollBar(true);
    uint64_t middle = t.WalkStepCount();
    InvalidateRect(t.Handle(), nullptr, FALSE);
    UpdateWindow(t.Handle());
    uint64_t steps = t.WalkStepCount() - before;
    EXPECT_LT(steps, uint64_t(6) * Levels) << "a screen holds " << t.ClientHeight() / 18 << " rows; width "
                                           << middle - before << " steps";
}
