// Expanding and collapsing: toggling a node with its animation and the view's adjustment afterwards, and
// expanding or collapsing whole subtrees. Part of TBaseDataTree (BaseDataTree.h).
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "framework/Forms.h"
#include "treeview/BaseDataTree.h"
#include "treeview/DataTreeHeader.h"

namespace {

// One toggle animation: up to two areas of the client whose pixels slide by their distances in steps.
struct TToggleAnimationData {
    HWND Window;
    HDC DC;
    HBRUSH Brush;
    TBaseDataTree* Tree;
    struct TArea {
        RECT R;
        int Distance; // pixels still to move; positive moves down
        TToggleAnimationMode Mode;
    } Areas[2];
    double ScaleFactor; // the second area's distance per pixel of the first
    double CarriedPart; // the second area's rounding remainder, carried to the next step
};

// Fills the strip a scroll uncovered: with the tree's brush, or column by column in each column's colour.
void FillUncovered(TToggleAnimationData& D, const RECT& Strip)
{
    TVTHeader& header = D.Tree->Header();
    if (!(header.Options() & hoVisible) || !header.HasColumns()) {
        FillRect(D.DC, &Strip, D.Brush);
        return;
    }
    TDataTreeColumns& columns = header.Columns();
    for (TColumnIndex c = columns.GetFirstVisibleColumn(); c > NoColumn;
         c = columns.GetNextVisibleColumn(c)) {
        int left, right;
        columns.GetColumnBounds(c, left, right);
        if (!(columns[c].Options() & coFixed)) {
            left -= D.Tree->EffectiveOffsetX();
            right -= D.Tree->EffectiveOffsetX();
        }
        RECT r{std::max<LONG>(Strip.left, left), Strip.top, std::min<LONG>(Strip.right, right), Strip.bottom};
        if (r.left >= r.right)
            continue;
        if (columns[c].Options() & coParentColor)
            FillRect(D.DC, &r, D.Brush);
        else {
            HBRUSH brush = CreateSolidBrush(ColorToColorRef(ColumnColorToColor(columns[c].Color())));
            FillRect(D.DC, &r, brush);
            DeleteObject(brush);
        }
    }
}

void ScrollArea(TToggleAnimationData& D, TToggleAnimationData::TArea& A, int Step)
{
    if (A.Mode == tamNoScroll || Step <= 0 || A.R.bottom <= A.R.top)
        return;
    int dy = A.Mode == tamScrollDown ? Step : -Step;
    ScrollDC(D.DC, 0, dy, &A.R, &A.R, nullptr, nullptr);
    RECT strip = A.R;
    if (A.Mode == tamScrollUp)
        strip.top = std::max<LONG>(strip.top, strip.bottom - Step - 1);
    else
        strip.bottom = std::min<LONG>(strip.bottom, strip.top + Step + 1);
    FillUncovered(D, strip);
}

} // namespace

void TBaseDataTree::RunAnimation(int Steps, unsigned Duration, const TAnimationCallback& Callback)
{
    if (HasState(tsInAnimation) || !Duration || Steps <= 0)
        return;
    DoStateChange(TS(tsInAnimation));
    struct TLeave {
        TBaseDataTree* Tree;
        ~TLeave() { Tree->DoStateChange(0, TS(tsCancelHintAnimation) | TS(tsInAnimation)); }
    } leave{this};
    auto terminating = [] { return Application && Application->Terminated(); };
    int stepSize = int(std::lround(std::max(1.0, double(Steps) / Duration)));
    int remainingSteps = Steps / stepSize;
    int64_t remainingTime = Duration;
    int currentStep = 0;
    while (remainingSteps > 0 && remainingTime > 0 && !terminating()) {
        uint32_t start = AnimationClock();
        if (!Callback(currentStep, stepSize))
            break;
        int64_t wait = remainingTime / remainingSteps;
        // The steps are paced by the clock; a clock set by a test moves on its own.
        while (int64_t(AnimationClock() - start) < wait)
            Sleep(0);
        int64_t taken = int64_t(AnimationClock() - start);
        if (taken > remainingTime) {
            remainingTime = 0;
            remainingSteps = 0;
        } else {
            remainingTime -= taken;
            --remainingSteps;
        }
        while (remainingSteps > 0 && remainingTime / remainingSteps == 0) {
            ++stepSize;
            remainingSteps = int(remainingTime / stepSize);
        }
        currentStep = Steps - remainingSteps;
    }
    if (!terminating())
        Callback(0, 0);
}

void TBaseDataTree::AnimateToggle(PDataNode Node, const TRect& RowRect, int Height, bool Expanding)
{
    if (!FHandle || RowRect.top < 0 || RowRect.top >= ClientHeight() || Height <= 0)
        return;
    if (Application)
        Application->CancelHint();
    UpdateWindow(FHandle);
    int clientHeight = ClientHeight(), clientWidth = ClientWidth();
    int rowTop = RowRect.top, rowBottom = RowRect.bottom;
    bool above = (FOptions->PaintOptions() & toChildrenAbove) != 0;
    bool advanced = (FOptions->AnimationOptions() & toAdvancedAnimatedToggle) != 0;
    TToggleAnimationData data{};
    data.Window = FHandle;
    data.Tree = this;
    data.Areas[0].Mode = data.Areas[1].Mode = tamNoScroll;
    if (!Expanding) {
        if (above) {
            // The children above the row disappear: the rows above it move down over them.
            data.Areas[0] = {{0, 0, clientWidth, rowTop}, std::min(Height, rowTop), tamScrollDown};
        } else if (advanced && rowTop > 0 && FOffsetY < 0) {
            // Room above: the rows above come down, so the node and what follows stay in place.
            data.Areas[0] = {{0, 0, clientWidth, rowTop},
                             int(std::min<int64_t>({Height, rowTop, -FOffsetY})),
                             tamScrollDown};
        } else
            data.Areas[0] = {{0, rowBottom, clientWidth, clientHeight}, Height, tamScrollUp};
    } else {
        if (above)
            data.Areas[0] = {{0, 0, clientWidth, rowTop}, std::min(Height, rowTop), tamScrollUp};
        else
            data.Areas[0] = {{0, rowBottom, clientWidth, clientHeight},
                             std::min(Height, clientHeight - rowBottom),
                             tamScrollDown};
    }
    int steps = std::max(data.Areas[0].Distance, data.Areas[1].Distance);
    if (steps <= 0)
        return;
    if (data.Areas[1].Distance > data.Areas[0].Distance)
        std::swap(data.Areas[0], data.Areas[1]);
    data.ScaleFactor = data.Areas[0].Distance ? double(data.Areas[1].Distance) / data.Areas[0].Distance : 0;
    struct TDC {
        HWND Wnd;
        HDC DC;
        HBRUSH Brush;
        ~TDC()
        {
            DeleteObject(Brush);
            ReleaseDC(Wnd, DC);
        }
    } dc{FHandle, GetDC(FHandle), CreateSolidBrush(ColorToColorRef(Color()))};
    data.DC = dc.DC;
    data.Brush = dc.Brush;
    RunAnimation(steps, FAnimationDuration, [&](int, int StepSize) {
        if (!StepSize)
            return false;
        ScrollArea(data, data.Areas[0], StepSize);
        if (data.Areas[1].Mode != tamNoScroll) {
            double exact = StepSize * data.ScaleFactor + data.CarriedPart;
            int second = int(std::lround(exact));
            data.CarriedPart = exact - second;
            ScrollArea(data, data.Areas[1], second);
        }
        return true;
    });
}

bool TBaseDataTree::AdjustViewAfterToggle(PDataNode Node, const TRect& RowRect, int64_t Delta, bool Expanded)
{
    int clientHeight = ClientHeight();
    bool above = (FOptions->PaintOptions() & toChildrenAbove) != 0;
    bool autoScroll = (FOptions->AutoOptions() & toAutoScrollOnExpand) != 0;
    int rowHeight = RowRect.Height();
    if (!Expanded || (!autoScroll && !above)) {
        if (above)
            SetOffsetY(FOffsetY - Delta);
        return true;
    }
    bool fits = rowHeight + Delta <= clientHeight;
    if (above) {
        if (!autoScroll ||
            (fits && RangeY() >= clientHeight && Delta <= RowRect.top && RowRect.bottom <= clientHeight))
            SetOffsetY(FOffsetY - Delta);
        else if (fits && RowRect.bottom <= clientHeight) {
            if (PDataNode first = GetFirstVisibleChild(Node))
                SetTopNode(first);
        } else
            SetBottomNode(Node);
        return true;
    }
    if (fits) {
        if (PDataNode last = GetLastVisible(Node, true))
            return ScrollIntoView(last, false, false);
        return false;
    }
    SetTopNode(Node);
    return true;
}

void TBaseDataTree::ToggleNode(PDataNode Node)
{
    TTreeCall call(*this);
    TreeAssert(Node != nullptr, L"Node must not be nil.");
    CheckOwnNode(Node);
    ToggleOwnNode(Node);
}

void TBaseDataTree::ToggleOwnNode(PDataNode Node)
{
    bool bulk = std::exchange(FBulkToggle, false);
    TreeAssert(Node != nullptr, L"Node must not be nil.");
    CheckOwnNode(Node);
    if (Node->States & (vsToggling | vsDeleting))
        return;
    // A full expand or collapse steps around the children its own toggles free; any other walk may stand
    // on them, so a collapse that frees them is refused there before anything changes.
    unsigned ownWalks = bulk ? 1 : 0;
    auto freesOnCollapse = [&] {
        return (FOptions->AutoOptions() & toAutoFreeOnCollapse) && Node->ChildCount && !IsReadOnly();
    };
    if ((Node->States & vsExpanded) && freesOnCollapse())
        RefuseRemovalDuringWalk(ownWalks);
    // A sort's merge holds children outside their list: a toggle would count heights and shown rows from a
    // list that is not whole.
    RefuseChangeDuringMerge();
    // One toggle is no walk: its handlers may refresh the node's children, free them or delete the node
    // itself. The toggle goes on from what they left, and stops where the node went.
    TNodeWatch watch(*this, Node);
    bool wasToggling = HasState(tsToggling);
    DoStateChange(TS(tsToggling));
    Node->States |= vsToggling;
    struct TLeave {
        TBaseDataTree* Tree;
        PDataNode Node;
        const TNodeWatch& Watch;
        bool WasToggling;
        ~TLeave()
        {
            if (!Watch.Gone())
                Node->States &= ~vsToggling;
            if (!WasToggling)
                Tree->DoStateChange(0, TS(tsToggling));
        }
    } leave{this, Node, watch, wasToggling};

    // The row as it stood before the toggle decides how the view follows.
    bool viewed = !FUpdateCount && FHandle && GetNodeFullyVisible(Node);
    TRect rowRect = viewed ? GetDisplayRect(Node, NoColumn, false) : TRect();
    bool animate = viewed && (FOptions->AnimationOptions() & toAnimatedToggle) && FAnimationDuration;
    bool changed = false, expanded = false;
    int64_t delta = 0;
    if (Node->States & vsExpanded) {
        if (!DoCollapsing(Node) || watch.Gone())
            return;
        StopCacheValidation();
        bool shown = !bulk && GetNodeFullyVisible(Node);
        uint32_t hidden = shown ? CountVisibleChildren(Node) : 0;
        delta = int64_t(Node->NodeHeight) - int64_t(Node->TotalHeight);
        if (animate && !HasState(tsCollapsing) && shown)
            AnimateToggle(Node, rowRect, int(std::min<int64_t>(-delta, INT_MAX)), false);
        // A bulk toggle leaves every total alone: its settling measures the subtree once and hands the
        // difference to the ancestors, which still count the height the top node had before.
        if (!bulk)
            PropagateTotalHeight(Node, Node->NodeHeight, false);
        FVisibleCount -= hidden;
        Node->States &= ~vsExpanded;
        ShapeChanged();
        changed = true;
        DoCollapsed(Node);
        if (watch.Gone())
            return;
        if (freesOnCollapse()) {
            FreeChildren(Node, false, ownWalks);
            Node->States |= vsHasChildren;
        }
    } else {
        if (!DoExpanding(Node) || watch.Gone())
            return;
        InitIfNeeded(Node);
        if (watch.Gone())
            return;
        InitChildrenIfNeeded(Node);
        if (watch.Gone())
            return;
        changed = true;
        if (Node->ChildCount) {
            StopCacheValidation();
            uint64_t added = 0;
            for (PDataNode c = Node->FirstChild; c; c = c->NextSibling)
                if (c->States & vsVisible)
                    added += c->TotalHeight;
            delta = int64_t(added);
            if (animate && !HasState(tsExpanding) && !HasState(tsPainting) && GetNodeFullyVisible(Node))
                AnimateToggle(Node, rowRect, int(std::min<uint64_t>(added, INT_MAX)), true);
            Node->States |= vsExpanded;
            ShapeChanged();
            expanded = true;
            if (!bulk) {
                PropagateTotalHeight(Node, int64_t(added), true);
                if (GetNodeFullyVisible(Node))
                    FVisibleCount += CountVisibleChildren(Node);
            }
            DoExpanded(Node);
            if (watch.Gone())
                return;
        }
    }
    if (!changed)
        return;
    if (!bulk)
        ++FShownCountChanges;
    InvalidatePositionCache();
    if (FUpdateCount) {
        UpdateRanges();
        return;
    }
    ValidatePositionCache();
    if (!Node->ChildCount && !expanded && delta == 0) {
        InvalidateNode(Node);
        return;
    }
    UpdateRanges();
    bool fullRepaint = false;
    if (viewed && !HasState(tsExpanding) && !HasState(tsPainting))
        fullRepaint = AdjustViewAfterToggle(Node, rowRect, delta, expanded);
    UpdateScrollBars(true);
    if (fullRepaint || watch.Gone())
        Invalidate();
    else
        InvalidateToBottom(Node);
}

void TBaseDataTree::SettleBulkToggle(PDataNode Top, bool TopShown, uint32_t ShownBefore, bool OthersToggled)
{
    uint64_t kept = Top->TotalHeight;
    RemeasureSubtree(Top);
    uint64_t measured = Top->TotalHeight;
    Top->TotalHeight = kept;
    PropagateTotalHeight(Top, int64_t(measured), false);
    // A handler's own toggles kept the count themselves: then only counting all over is sure.
    if (Top == FRoot || OthersToggled)
        FVisibleCount = CountVisibleChildren(FRoot);
    else if (TopShown)
        FVisibleCount += CountVisibleChildren(Top) - ShownBefore;
    // A full expand or collapse around this one (started it from a handler) counted its rows before: it
    // must count again.
    ++FShownCountChanges;
}

template <class Walk> void TBaseDataTree::BulkToggle(PDataNode Top, TDataTreeStates State, Walk&& W)
{
    bool topShown = GetNodeFullyVisible(Top);
    uint32_t shownBefore = topShown ? CountVisibleChildren(Top) : 0;
    uint64_t changes = FShownCountChanges;
    auto settle = [&] {
        FBulkToggle = false;
        SettleBulkToggle(Top, topShown, shownBefore, FShownCountChanges != changes);
        EndUpdate();
        DoStateChange(0, State);
    };
    DoStateChange(State);
    BeginUpdate();
    try {
        W();
    } catch (...) {
        settle();
        throw;
    }
    settle();
}

void TBaseDataTree::FullExpand(PDataNode Node)
{
    TTreeCall call(*this);
    CheckOwnNode(Node);
    // Walking and settling the totals needs whole lists: not while a sort's merge or a freeing holds nodes
    // outside them.
    RefuseAdditionDuringWalk();
    if (FRoot->TotalCount < 2)
        return;
    if (Node == FRoot)
        Node = nullptr;
    TWalkGuard walk(*this);
    PDataNode stop = Node ? StopNodeAfterSubtree(InitIfNeeded(Node)) : nullptr;
    PDataNode run = Node ? Node : GetFirst();
    // Expanding top down, each toggle would hand its rows up through every expanded ancestor and ask them
    // all whether it is shown: a deep chain would cost its depth squared. The totals are settled once.
    BulkToggle(Node ? Node : FRoot, TS(tsExpanding), [&] {
        for (; run && run != stop; run = GetNext(run))
            if (!(run->States & vsExpanded)) {
                FBulkToggle = true;
                ToggleOwnNode(run);
            }
    });
}

void TBaseDataTree::FullCollapse(PDataNode Node)
{
    TTreeCall call(*this);
    CheckOwnNode(Node);
    RefuseAdditionDuringWalk();
    if (FRoot->TotalCount < 2)
        return;
    if (Node == FRoot)
        Node = nullptr;
    TWalkGuard walk(*this);
    BulkToggle(Node ? Node : FRoot, TS(tsCollapsing), [&] {
        const TDataNodeStates both = vsExpanded | vsHasChildren;
        // Backwards in the tree's own order, whatever order the rows are drawn in: from the last shown
        // node below Node, every step back lands on an earlier sibling's last node or on a parent, so the
        // walk stays inside Node's subtree and meets Node last. Walked in the drawn order with the children
        // above their parent, Node comes first and the walk ran on through the nodes before its subtree.
        PDataNode run = GetLastVisibleNoInit(Node, false);
        // The step back is taken after the toggle, and never onto the collapsed node's children: the walk
        // has passed them, so its OnCollapsed may free them, as a single collapse allows.
        struct TCollapsing {
            PDataNode& Slot;
            TCollapsing(PDataNode& S, PDataNode N) : Slot(S) { Slot = N; }
            ~TCollapsing() { Slot = nullptr; }
        };
        while (run && run != Node) {
            if ((run->States & both) == both) {
                FBulkToggle = true;
                TCollapsing collapsing(FBulkCollapseNode, run);
                ToggleOwnNode(run);
            }
            run = GetPreviousNoInit(run, false);
        }
        if (Node && (Node->States & both) == both) {
            FBulkToggle = true;
            TCollapsing collapsing(FBulkCollapseNode, Node);
            ToggleOwnNode(Node);
        }
    });
}
