// Growth of the tree's bulk operations: adding under one update bracket, sorting with an application
// comparison, finding the node at a vertical position with and without the position cache, and painting
// one screen of rows.

#include <benchmark/benchmark.h>

#include <windows.h>

#include <algorithm>
#include <random>

#include "treeview/BaseDataTree.h"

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

} // namespace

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

BENCHMARK_MAIN();
