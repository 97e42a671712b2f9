// Growth of the tree's bulk operations: adding under one update bracket, sorting with an application
// comparison, finding the node at a vertical position with and without the position cache, painting one
// screen of rows, the tree in use: hit testing, Ctrl+A, End then Home, and paging down; a deep chain
// pasted into a shown tree or loaded into one from a stream, and what a user does to such a chain:
// expanding and collapsing it whole, showing its deepest node, selecting all, End and Shift+End, exporting
// it as text, and freeing it (also with check boxes and everything selected), one selection or check call
// per level and one expand of its deepest level; the check-box pictures drawn; a list made with its window
// and never shown, as the program's pages make theirs before its splash; a header stream asking for a huge
// header loaded into a shown tree.

#include <benchmark/benchmark.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "framework/Forms.h"
#include "treeview/BaseDataTree.h"
#include "treeview/DataStringTree.h"
#include "treeview/DataTreeHeader.h"
#include "treeview/TreeDataObject.h"
#include "treeview/TreePaintTypes.h"
#include "treeview/tests/DeepChain.h"

namespace {

void FillTree(TBaseDataTree& Tree, int64_t Count)
{
    Tree.OnGetNodeDataSize = [](TBaseDataTree*, int& Size) { Size = sizeof(uint32_t); };
    std::mt19937 random(42);
    Tree.BeginUpdate();
    for (int64_t i = 0; i < Count; ++i)
        *Tree.GetNodeData<uint32_t>(Tree.AddChild(nullptr)) = random();
    Tree.EndUpdate();
}

void BM_AddUnderUpdate(benchmark::State& State)
{
    for (auto _ : State) {
        TBaseDataTree tree(nullptr);
        FillTree(tree, State.range(0));
        State.PauseTiming();
        tree.Clear();
        State.ResumeTiming();
    }
    State.SetComplexityN(State.range(0));
}

void BM_SortTree(benchmark::State& State)
{
    TBaseDataTree tree(nullptr);
    FillTree(tree, State.range(0));
    tree.OnCompareNodes = [](TBaseDataTree* T, PDataNode A, PDataNode B, TColumnIndex, int& R) {
        uint32_t a = *T->GetNodeData<uint32_t>(A), b = *T->GetNodeData<uint32_t>(B);
        R = a < b ? -1 : a > b;
    };
    std::mt19937 random(43);
    for (auto _ : State) {
        // Every pass sorts fresh random keys: sorting an already sorted list would flatter the small sizes,
        // which run many passes, against the large ones, which run one.
        State.PauseTiming();
        for (PDataNode n = tree.GetFirstNoInit(); n; n = n->NextSibling)
            *tree.GetNodeData<uint32_t>(n) = random();
        State.ResumeTiming();
        tree.SortTree(0, sdAscending);
    }
    State.SetComplexityN(State.range(0));
}

void BM_GetNodeAt(benchmark::State& State, bool UseCache)
{
    TBaseDataTree tree(nullptr);
    if (UseCache)
        tree.CreateHandle();
    FillTree(tree, State.range(0));
    tree.WaitForCacheValidation();
    if (UseCache && !tree.HasState(tsUseCache))
        State.SkipWithError("the position cache was not built");
    std::mt19937 random(7);
    std::uniform_int_distribution<int> y(0, int(tree.RootNode()->TotalHeight) - 1);
    int top;
    for (auto _ : State)
        benchmark::DoNotOptimize(tree.GetNodeAt(0, y(random), false, top));
    State.SetComplexityN(State.range(0));
}

// One screen of rows at a random place: only the rows in view are visited, so the cost should not grow
// with the tree.
void BM_PaintScreen(benchmark::State& State)
{
    TBaseDataTree tree(nullptr);
    tree.SetBounds(0, 0, 400, 600);
    tree.CreateHandle();
    FillTree(tree, State.range(0));
    tree.WaitForCacheValidation();
    TBitmap target(400, 600, pf32bit);
    std::mt19937 random(11);
    std::uniform_int_distribution<int> y(0, std::max(0, int(tree.RootNode()->TotalHeight) - 600));
    for (auto _ : State) {
        int top = y(random);
        tree.PaintTree(target.Canvas(), TRect(0, top, 400, top + 600), TPoint(0, 0),
                       poGridLines | poDrawSelection | poColumnColor);
    }
    State.SetComplexityN(State.range(0));
}

// A tree of Count top-level rows in a window of 400 x 600 pixels, driven by the window's own key messages.
struct TWindowTree {
    TBaseDataTree Tree{nullptr};
    explicit TWindowTree(int64_t Count, TVTSelectionOptions Selection = 0)
    {
        Tree.SetBounds(0, 0, 400, 600);
        Tree.CreateHandle();
        Tree.TreeOptions().SetSelectionOptions(Selection);
        FillTree(Tree, Count);
        Tree.WaitForCacheValidation();
    }
    void Key(WORD Vk) { SendMessageW(Tree.Handle(), WM_KEYDOWN, Vk, 1); }
    // Holds Ctrl in this thread's keyboard state, as the key messages read it.
    static void Ctrl(bool Down)
    {
        BYTE state[256];
        GetKeyboardState(state);
        state[VK_CONTROL] = Down ? 0x80 : 0;
        SetKeyboardState(state);
    }
};

// A random point anywhere in the tree, resolved into node, column and part of the row.
void BM_HitTest(benchmark::State& State)
{
    TWindowTree t(State.range(0));
    std::mt19937 random(5);
    std::uniform_int_distribution<int> y(0, int(t.Tree.RootNode()->TotalHeight) - 1);
    std::uniform_int_distribution<int> x(0, 399);
    THitInfo hit;
    for (auto _ : State) {
        t.Tree.GetHitTestInfoAt(x(random), y(random), false, hit);
        benchmark::DoNotOptimize(hit.HitNode);
    }
    State.SetComplexityN(State.range(0));
}

void BM_CtrlASelectAll(benchmark::State& State)
{
    TWindowTree t(State.range(0), toMultiSelect);
    for (auto _ : State) {
        TWindowTree::Ctrl(true);
        t.Key('A');
        TWindowTree::Ctrl(false);
        if (t.Tree.SelectedCount() != uint32_t(State.range(0)))
            State.SkipWithError("Ctrl+A did not select every node");
        State.PauseTiming();
        t.Tree.ClearSelection();
        State.ResumeTiming();
    }
    State.SetComplexityN(State.range(0));
}

void BM_EndThenHome(benchmark::State& State)
{
    TWindowTree t(State.range(0));
    t.Key(VK_DOWN);
    for (auto _ : State) {
        t.Key(VK_END);
        t.Key(VK_HOME);
    }
    if (t.Tree.FocusedNode() != t.Tree.GetFirst())
        State.SkipWithError("Home did not reach the first node");
    State.SetComplexityN(State.range(0));
}

// One page step at a time, starting over at the top when the last row is reached: the whole tree of a
// million rows is paged through in the largest run.
void BM_PageDown(benchmark::State& State)
{
    TWindowTree t(State.range(0));
    t.Key(VK_DOWN);
    PDataNode last = t.Tree.GetLastVisible();
    int64_t pages = 0;
    for (auto _ : State) {
        t.Key(VK_NEXT);
        ++pages;
        if (t.Tree.FocusedNode() == last) {
            State.PauseTiming();
            t.Key(VK_HOME);
            State.ResumeTiming();
        }
    }
    State.counters["pages"] = double(pages);
    State.SetComplexityN(State.range(0));
}

// A chain of Levels nodes (60,000 levels make a record of 2 MB) pasted into a shown tree, expanded, its
// position cache built and its first screen painted.
void BM_PasteDeepChain(benchmark::State& State)
{
    TComPtr<IDataObject> data = ChainData(int(State.range(0)));
    for (auto _ : State) {
        State.PauseTiming();
        TWinControl host(nullptr);
        host.ControlStyle |= csAcceptsControls;
        host.SetBounds(-3000, -3000, 500, 700);
        auto* tree = new TBaseDataTree(nullptr); // the host frees it
        tree->SetParent(&host);
        tree->SetBounds(0, 0, 400, 600);
        host.HandleNeeded();
        State.ResumeTiming();
        tree->ProcessOLEData(nullptr, data.Get(), nullptr, amAddChildLast, false);
        tree->WaitForCacheValidation();
        UpdateWindow(tree->Handle());
        State.PauseTiming();
        if (tree->VisibleCount() != uint32_t(State.range(0)))
            State.SkipWithError("the chain was not pasted whole");
        tree->Clear();
        State.ResumeTiming();
    }
    State.SetComplexityN(State.range(0));
}

// A string tree on a form shown on the screen, holding a pasted chain, with multiple selection and the first
// node focused.
struct TShownChain {
    TForm* Host = new TForm(nullptr);
    TDataStringTree* Tree = new TDataStringTree(nullptr); // the host frees it
    TShownChain(IDataObject* Chain)
    {
        Host->SetBounds(0, 0, 500, 700);
        Tree->SetParent(Host);
        Tree->SetBounds(0, 0, 400, 600);
        Tree->TreeOptions().SetSelectionOptions(toMultiSelect);
        Host->Show();
        Tree->ProcessOLEData(nullptr, Chain, nullptr, amAddChildLast, false);
        Tree->WaitForCacheValidation();
        Tree->SetFocusedNode(Tree->GetFirst());
        UpdateWindow(Tree->Handle());
    }
    ~TShownChain() { delete Host; }
    void Key(WORD Vk, BYTE Modifier = 0)
    {
        BYTE state[256];
        GetKeyboardState(state);
        if (Modifier)
            state[Modifier] = 0x80;
        SetKeyboardState(state);
        SendMessageW(Tree->Handle(), WM_KEYDOWN, Vk, 1);
        if (Modifier)
            state[Modifier] = 0;
        SetKeyboardState(state);
    }
};

enum class TChainAction {
    FullExpand,
    FullCollapse,
    SelectAll,
    End,
    ShiftEnd,
    Free,
    FreeChecked,
    ScrollIntoView,
    CheckTop,
    UncheckBottom,
    UncheckBottomShown
};

// One action on a shown chain of range(0) levels; items per second is nodes per second, flat when the
// action is linear in the depth.
void BM_DeepChain(benchmark::State& State, TChainAction Action)
{
    int levels = int(State.range(0));
    bool collapsed = Action == TChainAction::FullExpand || Action == TChainAction::ScrollIntoView;
    TComPtr<IDataObject> data = ChainData(levels, collapsed);
    for (auto _ : State) {
        State.PauseTiming();
        auto* chain = new TShownChain(data.Get());
        PDataNode deepest = chain->Tree->RootNode();
        while (deepest->FirstChild)
            deepest = deepest->FirstChild;
        if (Action == TChainAction::FreeChecked) {
            // Every level with a check box, and every level selected.
            TDataStringTree& t = *chain->Tree;
            t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() | toCheckSupport);
            // In one update, as a program changes many nodes: each change alone repaints its row.
            t.BeginUpdate();
            for (PDataNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n))
                t.SetNodeCheckType(n, ctCheckBox);
            for (PDataNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n))
                t.SetNodeCheckState(n, csCheckedNormal);
            t.EndUpdate();
            chain->Key('A', VK_CONTROL);
            UpdateWindow(t.Handle());
        } else if (Action == TChainAction::CheckTop || Action == TChainAction::UncheckBottom ||
                   Action == TChainAction::UncheckBottomShown) {
            // Every level with a tri-state box that follows its children: one click changes them all.
            TDataStringTree& t = *chain->Tree;
            t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() | toCheckSupport);
            t.BeginUpdate();
            const TCheckState state = Action == TChainAction::CheckTop ? csUncheckedNormal : csCheckedNormal;
            for (PDataNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n)) {
                t.SetNodeCheckType(n, ctTriStateCheckBox);
                n->CheckState = state;
            }
            t.EndUpdate();
            // Clicked as a user clicks it: the deepest rows on the screen, repainted after the click.
            if (Action == TChainAction::UncheckBottomShown) {
                t.ScrollIntoView(deepest, false);
                t.WaitForCacheValidation();
            }
            UpdateWindow(t.Handle());
        }
        State.ResumeTiming();
        switch (Action) {
        case TChainAction::FullExpand:
            chain->Tree->FullExpand();
            break;
        case TChainAction::FullCollapse:
            chain->Tree->FullCollapse();
            break;
        case TChainAction::SelectAll:
            chain->Key('A', VK_CONTROL);
            break;
        case TChainAction::End:
            chain->Key(VK_END);
            break;
        case TChainAction::ShiftEnd:
            chain->Key(VK_END, VK_SHIFT);
            break;
        case TChainAction::Free:
        case TChainAction::FreeChecked:
            delete chain;
            chain = nullptr;
            break;
        case TChainAction::ScrollIntoView:
            chain->Tree->ScrollIntoView(deepest, false);
            break;
        case TChainAction::CheckTop:
            chain->Tree->SetNodeCheckState(chain->Tree->GetFirst(), csCheckedNormal);
            break;
        case TChainAction::UncheckBottom:
        case TChainAction::UncheckBottomShown:
            chain->Tree->SetNodeCheckState(deepest, csUncheckedNormal);
            break;
        }
        if (chain)
            UpdateWindow(chain->Tree->Handle());
        State.PauseTiming();
        bool done = true;
        if (chain) {
            TDataStringTree& t = *chain->Tree;
            switch (Action) {
            case TChainAction::FullExpand:
                done = t.VisibleCount() == uint32_t(levels);
                break;
            case TChainAction::FullCollapse:
                done = t.VisibleCount() == 1;
                break;
            case TChainAction::SelectAll:
            case TChainAction::ShiftEnd:
                done = t.SelectedCount() == uint32_t(levels);
                break;
            case TChainAction::End:
                done = t.FocusedNode() && !t.FocusedNode()->FirstChild;
                break;
            case TChainAction::ScrollIntoView:
                done = t.VisibleCount() == uint32_t(levels) && t.BottomNode() == deepest;
                break;
            case TChainAction::CheckTop:
                done = deepest->CheckState == csCheckedNormal;
                break;
            case TChainAction::UncheckBottom:
            case TChainAction::UncheckBottomShown:
                done = t.GetFirst()->CheckState == csUncheckedNormal;
                break;
            default:
                break;
            }
        }
        delete chain;
        if (!done)
            State.SkipWithError("the action did not reach every level");
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * levels);
    State.SetComplexityN(levels);
}

// A chain of range(0) levels in a tree stream saved by a string tree (a caption a node), loaded into a tree
// on a form shown on the screen, its position cache built and its first screen painted.
void BM_LoadDeepChainIntoShownTree(benchmark::State& State)
{
    int levels = int(State.range(0));
    std::vector<uint8_t> bytes;
    const uint16_t magic[6] = {0x2045, 'V', 'T', 2, ' ', 0x2046};
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(magic),
                 reinterpret_cast<const uint8_t*>(magic) + sizeof(magic));
    Put32(bytes, 1);
    PutChain(bytes, levels);
    TMemoryStream stream;
    {
        TMemoryStream bare;
        bare.WriteBuffer(bytes.data(), int32_t(bytes.size()));
        bare.SetPosition(0);
        TDataStringTree hidden(nullptr);
        hidden.LoadFromStream(bare);
        hidden.SaveToStream(stream);
    }
    for (auto _ : State) {
        State.PauseTiming();
        TForm host(nullptr);
        host.SetBounds(0, 0, 500, 700);
        auto* tree = new TDataStringTree(nullptr); // the host frees it
        tree->SetParent(&host);
        tree->SetBounds(0, 0, 400, 600);
        host.Show();
        UpdateWindow(tree->Handle());
        stream.SetPosition(0);
        State.ResumeTiming();
        tree->LoadFromStream(stream);
        tree->WaitForCacheValidation();
        UpdateWindow(tree->Handle());
        State.PauseTiming();
        if (tree->VisibleCount() != uint32_t(levels))
            State.SkipWithError("the chain was not loaded whole");
        tree->Clear();
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * levels);
    State.SetComplexityN(levels);
}

// The chain as tab-separated text: each line is indented by its level, so the text grows with the depth
// squared; bytes per second is flat when the export is linear in what it writes.
void BM_DeepChainAsText(benchmark::State& State)
{
    TComPtr<IDataObject> data = ChainData(int(State.range(0)));
    TShownChain chain(data.Get());
    size_t bytes = 0;
    for (auto _ : State)
        bytes += chain.Tree->ContentToText(tstAll, "\t").size();
    State.SetBytesProcessed(int64_t(bytes));
    State.SetComplexityN(State.range(0));
}

// One call per node of a chain of range(0) levels inside one update, as a program marks many nodes at once:
// selecting each, or checking each. Items per second is flat when a call costs the same at any depth.
enum class TPerNodeCall { Select, Check, Unselect };

// Bracketed: the loop runs inside BeginUpdate/EndUpdate, as a program changing many nodes would; without,
// each call pays its own repaint and notification.
void BM_DeepChainPerNode(benchmark::State& State, TPerNodeCall Call, bool Collapsed, bool Bracketed = true)
{
    int levels = int(State.range(0));
    TComPtr<IDataObject> data = ChainData(levels, Collapsed);
    for (auto _ : State) {
        State.PauseTiming();
        TShownChain chain(data.Get());
        TDataStringTree& t = *chain.Tree;
        t.TreeOptions().SetMiscOptions(t.TreeOptions().MiscOptions() | toCheckSupport);
        std::vector<PDataNode> nodes;
        for (PDataNode n = t.GetFirstNoInit(); n; n = t.GetNextNoInit(n))
            nodes.push_back(n);
        if (Call == TPerNodeCall::Check) {
            t.BeginUpdate();
            for (PDataNode n : nodes)
                t.SetNodeCheckType(n, ctCheckBox);
            t.EndUpdate();
        }
        if (Call == TPerNodeCall::Unselect) {
            t.BeginUpdate();
            for (PDataNode n : nodes)
                t.SetNodeSelected(n, true);
            t.EndUpdate();
        }
        State.ResumeTiming();
        if (Bracketed)
            t.BeginUpdate();
        for (PDataNode n : nodes)
            if (Call == TPerNodeCall::Select)
                t.SetNodeSelected(n, true);
            else if (Call == TPerNodeCall::Unselect)
                t.SetNodeSelected(n, false);
            else
                t.SetNodeCheckState(n, csCheckedNormal);
        if (Bracketed)
            t.EndUpdate();
        State.PauseTiming();
        bool done = Call == TPerNodeCall::Select     ? t.SelectedCount() == uint32_t(levels)
                    : Call == TPerNodeCall::Unselect ? t.SelectedCount() == 0
                                                     : t.CheckedCount() == uint32_t(levels);
        if (!done)
            State.SkipWithError("the calls did not reach every level");
        State.ResumeTiming();
    }
    State.SetItemsProcessed(State.iterations() * levels);
    State.SetComplexityN(levels);
}

// One expand of the deepest collapsed level of a chain: one call, whose cost must not grow faster than the
// depth (its ancestors are asked once whether they show).
void BM_ExpandDeepestLevel(benchmark::State& State)
{
    int levels = int(State.range(0));
    TComPtr<IDataObject> data = ChainData(levels, true);
    for (auto _ : State) {
        State.PauseTiming();
        auto tree = std::make_unique<TBaseDataTree>(nullptr);
        tree->ProcessOLEData(nullptr, data.Get(), nullptr, amAddChildLast, false);
        PDataNode parent = tree->RootNode();
        while (parent->FirstChild && parent->FirstChild->FirstChild)
            parent = parent->FirstChild;
        State.ResumeTiming();
        tree->SetNodeExpanded(parent, true);
        State.PauseTiming();
        if (!tree->GetNodeExpanded(parent))
            State.SkipWithError("the level did not expand");
        tree.reset();
        State.ResumeTiming();
    }
    State.SetComplexityN(levels);
}

} // namespace

BENCHMARK_CAPTURE(BM_DeepChain, FullExpand, TChainAction::FullExpand)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_DeepChain, FullCollapse, TChainAction::FullCollapse)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_DeepChain, CtrlA, TChainAction::SelectAll)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_DeepChain, End, TChainAction::End)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_DeepChain, ShiftEnd, TChainAction::ShiftEnd)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(BM_DeepChain, Free, TChainAction::Free)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
// The deep-chain rows measured by doubling the depth: a row is linear when its time about doubles from one
// depth to the next (items per second flat).
struct TDoublingRow {
    const char* Name;
    void (*Run)(benchmark::State&);
    int First, Last;
};

const TDoublingRow DoublingRows[] = {
    // Opening a chain's collapsed ancestors to show its deepest node, one tri-state click that changes every
    // level, and freeing a chain whose levels all have check boxes and are all selected.
    {"BM_DeepChain/ScrollIntoView",
     [](benchmark::State& S) { BM_DeepChain(S, TChainAction::ScrollIntoView); }, 7500, 240000},
    {"BM_DeepChain/CheckTop", [](benchmark::State& S) { BM_DeepChain(S, TChainAction::CheckTop); }, 7500,
     240000},
    {"BM_DeepChain/UncheckBottom", [](benchmark::State& S) { BM_DeepChain(S, TChainAction::UncheckBottom); },
     7500, 240000},
    {"BM_DeepChain/UncheckBottomShown",
     [](benchmark::State& S) { BM_DeepChain(S, TChainAction::UncheckBottomShown); }, 7500, 240000},
    {"BM_DeepChain/FreeChecked", [](benchmark::State& S) { BM_DeepChain(S, TChainAction::FreeChecked); },
     7500, 240000},
    // One call per level inside an update, collapsed and expanded.
    {"BM_DeepChainPerNode/SelectEachCollapsed",
     [](benchmark::State& S) { BM_DeepChainPerNode(S, TPerNodeCall::Select, true); }, 7500, 240000},
    {"BM_DeepChainPerNode/SelectEachExpanded",
     [](benchmark::State& S) { BM_DeepChainPerNode(S, TPerNodeCall::Select, false); }, 7500, 240000},
    {"BM_DeepChainPerNode/CheckEachCollapsed",
     [](benchmark::State& S) { BM_DeepChainPerNode(S, TPerNodeCall::Check, true); }, 7500, 240000},
    {"BM_DeepChainPerNode/CheckEachExpanded",
     [](benchmark::State& S) { BM_DeepChainPerNode(S, TPerNodeCall::Check, false); }, 7500, 240000},
    // Unselecting level after level inside an update marks each entry instead of shifting the selection.
    {"BM_DeepChainPerNode/UnselectEachExpanded",
     [](benchmark::State& S) { BM_DeepChainPerNode(S, TPerNodeCall::Unselect, false); }, 30000, 240000},
    // The same calls without an update bracket: each repaints its row and notifies on its own. The check and
    // unselect rows start right after the update that set them up, while the position cache is rebuilt.
    {"BM_DeepChainPerNode/SelectEachExpandedUnbracketed",
     [](benchmark::State& S) { BM_DeepChainPerNode(S, TPerNodeCall::Select, false, false); }, 7500, 240000},
    {"BM_DeepChainPerNode/CheckEachExpandedUnbracketed",
     [](benchmark::State& S) { BM_DeepChainPerNode(S, TPerNodeCall::Check, false, false); }, 7500, 240000},
    {"BM_DeepChainPerNode/UnselectEachExpandedUnbracketed",
     [](benchmark::State& S) { BM_DeepChainPerNode(S, TPerNodeCall::Unselect, false, false); }, 7500, 240000},
};

const bool DoublingRowsRegistered = [] {
    for (const TDoublingRow& row : DoublingRows) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(row.Name, row.Run);
        for (int levels = row.First; levels <= row.Last; levels *= 2)
            b->Arg(levels);
        b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
    }
    return true;
}();

BENCHMARK(BM_ExpandDeepestLevel)
    ->Arg(60000)
    ->Arg(120000)
    ->Arg(240000)
    ->Arg(480000)
    ->Iterations(5) // each iteration pastes and frees the whole chain untimed
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_LoadDeepChainIntoShownTree)
    ->RangeMultiplier(2)
    ->Range(62500, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
// 16,000 levels write 128 million tab characters.
BENCHMARK(BM_DeepChainAsText)
    ->RangeMultiplier(2)
    ->Range(1000, 16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNSquared);
BENCHMARK(BM_PasteDeepChain)
    ->RangeMultiplier(2)
    ->Range(7500, 60000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
// The system look's check-box pictures, which the first tree of a process draws.
void BM_SystemCheckImages(benchmark::State& State)
{
    for (auto _ : State) {
        TCustomImageList list(nullptr);
        CreateFrameControlCheckImages(list, State.range(0) != 0);
        benchmark::DoNotOptimize(list.Count());
    }
}

BENCHMARK(BM_SystemCheckImages)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
// A list made, given its window and freed without being shown; another tree keeps the process's tree-wide
// set-up alive, so each round is what one more list of a page costs.
void BM_MakeHiddenList(benchmark::State& State)
{
    TForm form(nullptr);
    TDataStringTree keeper(nullptr);
    for (auto _ : State) {
        TDataStringTree list(nullptr);
        list.SetParent(&form);
        list.SetBounds(0, 0, 685, 298);
        benchmark::DoNotOptimize(list.Handle());
    }
}

BENCHMARK(BM_MakeHiddenList)->Unit(benchmark::kMicrosecond);
// A header stream of a few hundred bytes that asks for a header and a column Extent pixels tall and wide,
// loaded into a shown tree: what its clamped values cost must not follow the numbers it asks for.
void BM_LoadHeaderAskingForExtent(benchmark::State& State)
{
    int extent = int(State.range(0));
    TMemoryStream stream;
    {
        TDataStringTree source(nullptr);
        TDataTreeColumn* column = source.Header().Columns().Add();
        column->SetMaxWidth(extent);
        column->SetWidth(extent);
        column->SetText(L"caption");
        source.Header().SetMaxHeight(extent);
        source.Header().SetDefaultHeight(extent);
        source.Header().SetHeight(extent);
        source.Header().SetOptions(source.Header().Options() | hoVisible);
        source.Header().SaveToStream(stream);
    }
    TForm form(nullptr);
    form.SetBounds(-2000, 0, 400, 300);
    auto* tree = new TDataStringTree(&form); // the form frees it
    tree->SetParent(&form);
    tree->SetBounds(0, 0, 380, 280);
    form.Show();
    for (auto _ : State) {
        stream.SetPosition(0);
        tree->Header().LoadFromStream(stream);
        UpdateWindow(tree->Handle());
        State.PauseTiming();
        tree->Header().Columns().Clear();
        tree->Header().SetHeight(20);
        UpdateWindow(tree->Handle());
        State.ResumeTiming();
    }
    State.counters["stream bytes"] = double(stream.GetSize());
}

BENCHMARK(BM_LoadHeaderAskingForExtent)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScreen)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::o1);
BENCHMARK(BM_AddUnderUpdate)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_SortTree)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_CAPTURE(BM_GetNodeAt, WithCache, true)->RangeMultiplier(10)->Range(10000, 1000000)->Complexity();
BENCHMARK_CAPTURE(BM_GetNodeAt, WithoutCache, false)
    ->RangeMultiplier(10)
    ->Range(10000, 1000000)
    ->Complexity();

BENCHMARK(BM_HitTest)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity(benchmark::oLogN);
BENCHMARK(BM_CtrlASelectAll)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_EndThenHome)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();
BENCHMARK(BM_PageDown)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oLogN);

BENCHMARK_MAIN();
