/*
 * Checks how the tree behaves as a window control: its creation under a parent, its border and
 * client size, delayed change reports, the worker's hand-over, and the string tree's defaults and
 * per-node data. Two tests wrap WindowProc: they keep the previous handler, note the messages of
 * interest and pass each one on, so the tree still handles them as before. Timer behaviour is
 * driven by hand, with KillTimer as a probe and Perform as the tick.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <vector>

#include "treeview/DataStringTree.h"
#include "treeview/DataTreeHeader.h"

namespace {

// A hidden top-level window for trees to live in.
struct THost {
    TWinControl Host{nullptr};
    THost()
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetVisible(false);
        Host.SetBounds(0, 0, 400, 300);
    }
};

} // namespace

TEST(ControlShell, TreeOnAParentGetsAChildWindowWithTheBorderOfItsStyle)
{
    THost host;
    auto* tree = new TDataStringTree(nullptr); // the host frees its children
    tree->SetParent(&host.Host);
    // The host has no window yet, so setting the parent creates none for the tree; HandleNeeded on
    // the host then brings up both.
    EXPECT_FALSE(tree->HandleAllocated());
    host.Host.HandleNeeded();
    ASSERT_TRUE(tree->HandleAllocated());
    HWND wnd = tree->Handle();
    EXPECT_EQ(GetParent(wnd), host.Host.Handle());
    EXPECT_TRUE(GetWindowLongPtrW(wnd, GWL_STYLE) & WS_CHILD);
    EXPECT_TRUE(GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_EQ(tree->Width(), 200);
    EXPECT_EQ(tree->Height(), 100);

    // From here the handle is asked for again instead of reusing wnd, so the checks hold even if
    // the border change replaces the window.
    tree->SetBorderStyle(bsNone);
    ASSERT_TRUE(tree->HandleAllocated());
    EXPECT_FALSE(GetWindowLongPtrW(tree->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_EQ(tree->ClientWidth(), 200);
    tree->Header().SetOptions(tree->Header().Options() | hoVisible);
    EXPECT_EQ(tree->ClientHeight(), 100 - tree->Header().Height());
}

TEST(ControlShell, DelayedStructureChangeRunsOnTimerSixOfTheTreeWindowThroughWindowProc)
{
    TBaseDataTree tree(nullptr);
    std::vector<UINT> seen;
    // Copied before the replacement, because calling tree.WindowProc from inside the lambda would
    // recurse without end.
    TWndMethod inherited = tree.WindowProc;
    tree.WindowProc = [&](TMessage& M) {
        seen.push_back(M.Msg);
        inherited(M);
    };
    int reports = 0;
    tree.OnStructureChange = [&](TBaseDataTree*, PDataNode, TChangeReason) { ++reports; };
    // A minute outlasts the test, so the report can only come from the tick sent below.
    tree.SetChangeDelay(60000);
    tree.CreateHandle();
    tree.AddChild(nullptr);
    EXPECT_EQ(reports, 0);
    // The timer runs on the tree's own window: stopping it there succeeds once, then restart it.
    EXPECT_TRUE(KillTimer(tree.Handle(), StructureChangeTimer));
    tree.AddChild(nullptr);
    tree.Perform(WM_TIMER, StructureChangeTimer);
    // Two nodes were added but one report arrives: changes made before the tick are reported
    // together.
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(KillTimer(tree.Handle(), StructureChangeTimer)) << "the tick stops the timer";
    EXPECT_NE(std::find(seen.begin(), seen.end(), UINT(WM_TIMER)), seen.end());

    // A change left pending when the window goes must not tick into a destroyed tree later.
    tree.AddChild(nullptr);
    // Kept from before the destruction, since IsWindow has to be asked about the old window.
    HWND wnd = tree.Handle();
    tree.DestroyHandle();
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_EQ(reports, 1);
}

TEST(ControlShell, WorkerHandsItsStatesOverThroughTheControlsWindowProc)
{
    TBaseDataTree tree(nullptr);
    int handOvers = 0;
    TWndMethod inherited = tree.WindowProc;
    tree.WindowProc = [&](TMessage& M) {
        if (M.Msg == WM_TREESTATES)
            ++handOvers;
        inherited(M);
    };
    tree.CreateHandle();
    tree.SetRootNodeCount(4500);
    tree.WaitForCacheValidation();
    EXPECT_TRUE(tree.HasState(tsUseCache));
    EXPECT_GT(handOvers, 0);
}

TEST(ControlShell, StringTreeCarriesStringOptionsAndAnInternalValuePerNode)
{
    TDataStringTree tree(nullptr);
    EXPECT_EQ(tree.TreeOptions().StringOptions(), toSaveCaptions | toAutoAcceptEditChange);
    EXPECT_EQ(tree.TreeOptions().PaintOptions(), DefaultPaintOptions);
    tree.SetNodeDataSize(sizeof(int));
    PDataNode n = tree.AddChild(nullptr);
    // User data follows the internal value, so writing one never touches the other.
    auto* internal = reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(n) + tree.InternalDataOffset());
    *internal = 0xA5A5A5A5u;
    *tree.GetNodeData<int>(n) = 7;
    EXPECT_EQ(*internal, 0xA5A5A5A5u);
    // The user data may start no earlier than the end of the four-byte internal value: with that
    // at offset 80, at 84 or later.
    EXPECT_GE(reinterpret_cast<char*>(tree.GetNodeData(n)), reinterpret_cast<char*>(internal + 1));
}
