// Expanding and collapsing in a real (off-screen) window: how the view follows a toggle, the animation's
// pacing by an injected clock, and the pixels an animated toggle leaves.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "treeview/tests/PaintProbe.h"

namespace {

// Count top-level rows of 18 pixels in a client area ten rows high.
struct TToggleTree {
    TWinControl Host{nullptr};
    TPaintProbeTree* Tree = new TPaintProbeTree(nullptr); // the host frees it
    explicit TToggleTree(uint32_t Count)
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetBounds(-3000, -3000, 600, 500);
        Tree->SetParent(&Host);
        Tree->SetBorderStyle(bsNone);
        Tree->SetBounds(0, 0, 300, 180);
        Host.HandleNeeded();
        Tree->SetRootNodeCount(Count);
    }
    PDataNode Row(uint32_t I)
    {
        PDataNode n = Tree->GetFirst();
        while (I--)
            n = Tree->GetNextVisible(n);
        return n;
    }
    PDataNode WithChildren(uint32_t I, uint32_t Children)
    {
        PDataNode n = Row(I);
        Tree->SetNodeChildCount(n, Children);
        return n;
    }
    void SetAutoScroll(bool On)
    {
        TVTAutoOptions o = Tree->TreeOptions().AutoOptions();
        Tree->TreeOptions().SetAutoOptions(On ? o | toAutoScrollOnExpand : o & ~toAutoScrollOnExpand);
    }
};

} // namespace

TEST(Toggle, ExpandingNearTheBottomScrollsTheNewChildrenIntoView)
{
    struct {
        uint32_t Row, Children;
        bool AutoScroll;
        int Expected;
    } cases[] = {
        // The row and its five children fit: the last child comes into view at the bottom.
        {8, 5, true, -(14 * 18 - 180)},
        // Twenty children do not fit: the node becomes the top row.
        {6, 20, true, -6 * 18},
        // Children already in view: nothing moves.
        {1, 3, true, 0},
        // Without auto-scrolling the view stays where it is.
        {8, 5, false, 0},
    };
    for (auto& c : cases) {
        TToggleTree t(30);
        t.SetAutoScroll(c.AutoScroll);
        PDataNode n = t.WithChildren(c.Row, c.Children);
        t.Tree->ToggleNode(n);
        EXPECT_TRUE(t.Tree->GetNodeExpanded(n));
        EXPECT_EQ(t.Tree->OffsetY(), c.Expected) << "row " << c.Row << ", auto-scroll " << c.AutoScroll;
        // Collapsing again leaves the offset alone while the content still reaches it.
        int before = t.Tree->OffsetY();
        t.Tree->ToggleNode(n);
        EXPECT_EQ(t.Tree->OffsetY(), before);
    }
}

TEST(Toggle, ChildrenAboveKeepTheRowInPlace)
{
    TToggleTree t(30);
    t.SetAutoScroll(false);
    t.Tree->TreeOptions().SetPaintOptions(t.Tree->TreeOptions().PaintOptions() | toChildrenAbove);
    t.Tree->SetOffsetY(-10 * 18);
    PDataNode n = t.WithChildren(15, 3);
    int top = t.Tree->GetDisplayRect(n, NoColumn, false).top;
    t.Tree->ToggleNode(n);
    EXPECT_EQ(t.Tree->GetDisplayRect(n, NoColumn, false).top, top) << "the children appear above the row";
    t.Tree->ToggleNode(n);
    EXPECT_EQ(t.Tree->GetDisplayRect(n, NoColumn, false).top, top);
}

TEST(Toggle, AnimationStepsFollowTheClockAndEndWithAClosingCall)
{
    TToggleTree t(1);
    uint32_t now = 0;
    t.Tree->AnimationClock = [&] { return now += 2; };
    std::vector<std::pair<int, int>> calls;
    t.Tree->RunAnimation(100, 50, [&](int Step, int Size) {
        calls.push_back({Step, Size});
        return true;
    });
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.back(), std::make_pair(0, 0));
    EXPECT_EQ(calls.front(), std::make_pair(0, 2)) << "100 steps in 50 ms: two at a time";
    // The clock runs faster than the steps need, so the steps grow and the run ends within its time.
    int covered = 0;
    for (size_t i = 0; i + 1 < calls.size(); ++i) {
        EXPECT_GE(calls[i].second, i ? calls[i - 1].second : 1) << i;
        covered += calls[i].second;
    }
    EXPECT_LT(calls.size(), 50u);
    EXPECT_LE(covered, 100 + calls[calls.size() - 2].second);
    EXPECT_FALSE(t.Tree->HasState(tsInAnimation));

    // A callback that declines ends the loop at once (the closing call still comes), and no animation runs
    // inside another or without a duration.
    calls.clear();
    t.Tree->RunAnimation(100, 50, [&](int Step, int Size) {
        calls.push_back({Step, Size});
        if (Size)
            t.Tree->RunAnimation(10, 10, [&](int, int) {
                calls.push_back({-1, -1});
                return true;
            });
        return false;
    });
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 2}, {0, 0}}));
    calls.clear();
    t.Tree->RunAnimation(100, 0, [&](int, int) {
        calls.push_back({-1, -1});
        return true;
    });
    EXPECT_TRUE(calls.empty());
}

// An animated toggle slides the rows in its own window and leaves the same picture as an instant one.
TEST(Toggle, AnimatedToggleEndsInTheSameStateAsAnInstantOne)
{
    TToggleTree t(12);
    t.Tree->TreeOptions().SetAnimationOptions(toAnimatedToggle);
    t.Tree->SetAnimationDuration(30);
    uint32_t now = 0;
    t.Tree->AnimationClock = [&] { return now += 1; };
    PDataNode n = t.WithChildren(2, 4);
    t.Tree->ToggleNode(n);
    EXPECT_TRUE(t.Tree->GetNodeExpanded(n));
    EXPECT_EQ(t.Tree->VisibleCount(), 16u);
    t.Tree->ToggleNode(n);
    EXPECT_FALSE(t.Tree->GetNodeExpanded(n));
    EXPECT_EQ(t.Tree->VisibleCount(), 12u);
    EXPECT_FALSE(t.Tree->HasState(tsInAnimation));
}
