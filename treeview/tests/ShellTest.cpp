/*
 * Checks the tree's basic behaviour: its defaults, the bracketing of updates, delayed change
 * reports and the cache that maps vertical positions to nodes. The update tests record events in a
 * log and compare the whole sequence, so a missing, extra or misplaced event fails. The cache
 * tests go through a helper that creates the window, sets the rows and then waits for the worker
 * thread, because the cache is built in the background and may be read only once that has
 * finished.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "treeview/BaseDataTree.h"
#include "treeview/DataTreeHeader.h"
#include "treeview/tests/TreeChecker.h"

TEST(Shell, DefaultsOfANewTree)
{
    TBaseDataTree tree(nullptr);
    // The option masks are compared whole, so a change to a single default bit fails here.
    EXPECT_EQ(tree.TreeOptions().PaintOptions(), 0x1B60u);
    EXPECT_EQ(tree.TreeOptions().AutoOptions(), 0x149u);
    EXPECT_EQ(tree.TreeOptions().MiscOptions(), 0x41A9u);
    EXPECT_EQ(tree.NodeDataSize(), -1);
    EXPECT_EQ(tree.DefaultNodeHeight(), 18u);
    EXPECT_EQ(tree.Header().Height(), 17);
    EXPECT_FALSE(tree.Header().Options() & hoVisible);
}

TEST(Shell, NestedUpdatesReportTheStructureChangeOnceAtTheEnd)
{
    TBaseDataTree tree(nullptr);
    std::vector<int> log; // updating states, and 100 + reason for structure changes
    tree.OnUpdating = [&](TBaseDataTree*, TVTUpdateState S) { log.push_back(S); };
    tree.OnStructureChange = [&](TBaseDataTree*, PDataNode, TChangeReason R) { log.push_back(100 + R); };
    tree.BeginUpdate();
    tree.BeginUpdate();
    tree.AddChild(nullptr);
    tree.AddChild(nullptr);
    tree.EndUpdate();
    tree.EndUpdate();
    // The inner BeginUpdate and the inner EndUpdate each log usUpdate. Only the outer EndUpdate
    // reports the two added nodes, as one accumulated change, and it does so before usEnd.
    EXPECT_EQ(log, (std::vector<int>{usBegin, usUpdate, usUpdate, 100 + crAccumulated, usEnd}));
}

TEST(Shell, AddOutsideAnUpdateReportsAtOnce)
{
    TBaseDataTree tree(nullptr);
    std::vector<TChangeReason> reasons;
    tree.OnStructureChange = [&](TBaseDataTree*, PDataNode N, TChangeReason R) {
        EXPECT_EQ(N, nullptr);
        reasons.push_back(R);
    };
    tree.AddChild(nullptr);
    EXPECT_EQ(reasons, std::vector<TChangeReason>{crChildAdded});
}

TEST(Shell, UnmatchedEndUpdateStaysAtZero)
{
    TBaseDataTree tree(nullptr);
    std::vector<TVTUpdateState> log;
    tree.OnUpdating = [&](TBaseDataTree*, TVTUpdateState S) { log.push_back(S); };
    tree.EndUpdate();
    // The count is unsigned, so going below zero would wrap to a huge value and leave the tree
    // locked in an update. The end event is still sent.
    EXPECT_EQ(tree.UpdateCount(), 0u);
    EXPECT_EQ(log, std::vector<TVTUpdateState>{usEnd});
}

TEST(Shell, StateChangeFiresOnlyForRealChanges)
{
    TBaseDataTree tree(nullptr);
    int fired = 0;
    tree.BeginUpdate();
    // The handler is attached after the first BeginUpdate, so the change that sets tsUpdating is
    // not counted.
    tree.OnStateChange = [&](TBaseDataTree*, TDataTreeStates, TDataTreeStates) { ++fired; };
    tree.BeginUpdate(); // tsUpdating is already set
    EXPECT_EQ(fired, 0);
    tree.EndUpdate();
    tree.EndUpdate();
    EXPECT_GT(fired, 0);
}

TEST(Shell, DelayedChangeArrivesOnTheTimer)
{
    TBaseDataTree tree(nullptr);
    // The delay runs on a window timer, so the handle must exist before the nodes are added.
    tree.CreateHandle();
    tree.SetChangeDelay(20);
    int reports = 0;
    tree.OnStructureChange = [&](TBaseDataTree*, PDataNode, TChangeReason) { ++reports; };
    tree.AddChild(nullptr);
    tree.AddChild(nullptr);
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(tree.HasState(tsStructureChangePending));
    DWORD start = GetTickCount();
    MSG msg;
    // The timer message arrives only while messages are pumped. The unsigned subtraction stays
    // right when the tick count wraps, and the two-second limit keeps a lost timer from hanging
    // the test.
    while (reports == 0 && GetTickCount() - start < 2000) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(5);
    }
    // Both additions fall within one delay and are merged into a single report.
    EXPECT_EQ(reports, 1);
    // Inside a synch bracket the same change is reported at once.
    tree.BeginSynch();
    tree.AddChild(nullptr);
    tree.EndSynch();
    EXPECT_EQ(reports, 2);
}

TEST(Shell, VisibleHeaderTakesItsHeightFromTheClientArea)
{
    TBaseDataTree tree(nullptr);
    tree.CreateHandle();
    int before = tree.ClientHeight();
    tree.Header().SetOptions(tree.Header().Options() | hoVisible);
    // 17 is the default header height.
    EXPECT_EQ(tree.ClientHeight(), before - 17);
}

namespace {

// A windowed tree with the given number of shown fixed-height rows and a finished cache.
struct TCachedTree {
    TBaseDataTree Tree{nullptr};
    explicit TCachedTree(uint32_t Rows)
    {
        Tree.CreateHandle();
        Tree.SetRootNodeCount(Rows);
        Tree.WaitForCacheValidation();
    }
};

} // namespace

TEST(PositionCache, SmallTreesBuildNoCache)
{
    // 2000 rows are still too few; the tests below see a cache at 2500.
    TCachedTree t(2000);
    EXPECT_FALSE(t.Tree.HasState(tsUseCache));
}

TEST(PositionCache, EntriesEveryTwoThousandShownNodes)
{
    TCachedTree t(4500);
    ASSERT_TRUE(t.Tree.HasState(tsUseCache));
    const auto& cache = t.Tree.PositionCache();
    // The entries stand at rows 0, 2000 and 4000; the remaining 500 rows are reached by walking on
    // from the last one.
    ASSERT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache[0].AbsoluteTop, 0u);
    EXPECT_EQ(cache[1].AbsoluteTop, 2000u * 18u);
    EXPECT_EQ(cache[2].AbsoluteTop, 4000u * 18u);
    EXPECT_EQ(cache[2].Node->Index, 4000u);
    uint64_t top;
    EXPECT_EQ(t.Tree.FindCacheEntryByTop(0, top), cache[0].Node);
    // The whole tree is 4500 * 18 = 81000 pixels high, so a position far below it gets the last
    // entry.
    EXPECT_EQ(t.Tree.FindCacheEntryByTop(1000000, top), cache[2].Node);
    int nodeTop;
    // Five pixels into row 3000: the node is found and its top comes back as 54000, not the 54005
    // asked for.
    PDataNode n = t.Tree.GetNodeAt(0, 3000 * 18 + 5, false, nodeTop);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Index, 3000u);
    EXPECT_EQ(nodeTop, 3000 * 18);
    // Rows end at pixel 80999, so 81000 is the first position without a node.
    EXPECT_EQ(t.Tree.GetNodeAt(0, 4500 * 18, false, nodeTop), nullptr);
}

TEST(PositionCache, NeverUsedAfterAStructureChange)
{
    TCachedTree t(4500);
    ASSERT_TRUE(t.Tree.HasState(tsUseCache));
    // Hiding rows above a cached entry moves every later row up; a stale cache would answer wrongly.
    t.Tree.BeginUpdate();
    for (PDataNode n = t.Tree.GetFirstNoInit(); n && n->Index < 100; n = n->NextSibling)
        t.Tree.SetNodeVisible(n, false);
    EXPECT_FALSE(t.Tree.HasState(tsUseCache));
    int nodeTop;
    PDataNode n = t.Tree.GetNodeAt(0, 2000 * 18, false, nodeTop);
    ASSERT_NE(n, nullptr);
    // Position 36000 is the 2000th shown row counted from zero; with 100 hidden rows above it,
    // that is the node with index 2100.
    EXPECT_EQ(n->Index, 2100u);
    t.Tree.EndUpdate();
    t.Tree.WaitForCacheValidation();
    EXPECT_TRUE(t.Tree.HasState(tsUseCache));
    // The rebuilt cache must give the same answer as the walk without one.
    EXPECT_EQ(t.Tree.GetNodeAt(0, 2000 * 18, false, nodeTop)->Index, 2100u);
}

TEST(PositionCache, DeletingWhileTheWorkerBuildsWaitsForIt)
{
    TCachedTree t(0);
    // Clear may meet the worker at a different stage in each round, so the sequence is repeated.
    for (int round = 0; round < 20; ++round) {
        t.Tree.SetRootNodeCount(30000);
        t.Tree.Clear(); // stops the build that was just queued, whatever state it is in
        EXPECT_FALSE(t.Tree.HasState(tsValidating));
        EXPECT_FALSE(t.Tree.HasState(tsUseCache));
    }
    EXPECT_TRUE(TreeIsConsistent(t.Tree));
}

TEST(PositionCache, TheWorkerStartsWithTheFirstCacheAndEndsWithTheLastTree)
{
    {
        TCachedTree small(100); // too few rows for a cache: no thread for it
        EXPECT_EQ(GetWorkerThread(), nullptr);
        TCachedTree t(2500);
        EXPECT_NE(GetWorkerThread(), nullptr);
        EXPECT_TRUE(t.Tree.HasState(tsUseCache));
    }
    // Both trees of the block are gone here. The check needs every other tree in the process to be
    // gone as well.
    EXPECT_EQ(GetWorkerThread(), nullptr);
    TCachedTree t(2500); // a new first tree starts a new one
    EXPECT_TRUE(t.Tree.HasState(tsUseCache));
}
