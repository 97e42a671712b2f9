// The tree's scrolling: the two offsets and ranges, the system scroll bars with 32-bit thumb tracking,
// scrolling nodes and columns into view, and sizing. Part of TBaseDataTree (BaseDataTree.h).
#include <windows.h>

#include <algorithm>
#include <climits>

#include "treeview/BaseDataTree.h"
#include "treeview/DataTreeHeader.h"

namespace {

// Setting a bar to what it already holds still has the system draw the bar again, over whatever a skin drew
// there, and nothing tells the skin: a repainting set is made only when something changed. A bar that is to
// be disabled when it cannot scroll is always set, since the values alone do not say whether it is.
void SetBar(HWND Handle, int Bar, const SCROLLINFO& Info, bool Repaint)
{
    SCROLLINFO now{sizeof(now), SIF_RANGE | SIF_PAGE | SIF_POS};
    if (Repaint && !(Info.fMask & SIF_DISABLENOSCROLL) && GetScrollInfo(Handle, Bar, &now) &&
        now.nMin == Info.nMin && now.nMax == Info.nMax && now.nPage == Info.nPage && now.nPos == Info.nPos)
        return;
    SetScrollInfo(Handle, Bar, &Info, Repaint);
}

} // namespace

// ============================================================================================== options

void TScrollBarOptions::SetAlwaysVisible(bool Value)
{
    if (Value == FAlwaysVisible)
        return;
    FAlwaysVisible = Value;
    if (!(FOwner->ComponentState() & csLoading) && FOwner->HandleAllocated())
        FOwner->RecreateWnd();
}

void TScrollBarOptions::SetScrollBars(TScrollStyle Value)
{
    if (Value == FScrollBars)
        return;
    FScrollBars = Value;
    if (!(FOwner->ComponentState() & csLoading) && FOwner->HandleAllocated())
        FOwner->RecreateWnd();
}

void TScrollBarOptions::SetScrollBarStyle(TScrollBarStyle Value)
{
    TreeAssert(Value == sbmRegular, L"Flat scrollbars styles are disabled. Enable UseFlatScrollbars in the "
                                    L"build configuration for flat scrollbar support.");
    FScrollBarStyle = Value;
}

void TScrollBarOptions::Assign(TPersistent* Source)
{
    if (auto* other = dynamic_cast<TScrollBarOptions*>(Source)) {
        SetAlwaysVisible(other->FAlwaysVisible);
        SetHorizontalIncrement(other->FHorizontalIncrement);
        SetScrollBars(other->FScrollBars);
        SetScrollBarStyle(other->FScrollBarStyle);
        SetVerticalIncrement(other->FVerticalIncrement);
    } else
        TPersistent::Assign(Source);
}

// ============================================================================================== offsets

void TBaseDataTree::SetOffsetX(int Value)
{
    ApplyScrollOffsets(Value, FOffsetY, AllScrollUpdateFlags, nullptr);
}

void TBaseDataTree::SetOffsetY(int64_t Value)
{
    ApplyScrollOffsets(FOffsetX, Value, AllScrollUpdateFlags, nullptr);
}

TPoint TBaseDataTree::OffsetXY() const
{
    return TPoint(FOffsetX, SaturatedInt(FOffsetY));
}

void TBaseDataTree::SetOffsetXY(TPoint Value)
{
    ApplyScrollOffsets(Value, AllScrollUpdateFlags, nullptr);
}

int TBaseDataTree::EffectiveOffsetFromOffsetX() const
{
    // Right to left the content is anchored at the window's right edge: offset 0 shows its right end.
    int64_t shift =
        UseRightToLeftAlignment() ? int64_t(RangeX()) + FOffsetX - ClientWidth() : -int64_t(FOffsetX);
    return int(std::clamp<int64_t>(shift, 0, INT_MAX));
}

int TBaseDataTree::OffsetXFromEffective(int Effective) const
{
    if (UseRightToLeftAlignment())
        return SaturatedInt(int64_t(ClientWidth()) + Effective - int64_t(RangeX()));
    return -Effective;
}

void TBaseDataTree::UpdateRanges()
{
    if (FRoot->TotalHeight < FDefaultNodeHeight)
        FRoot->TotalHeight = FDefaultNodeHeight;
}

bool TBaseDataTree::ApplyScrollOffsets(int X, int64_t Y, TScrollUpdateFlags Flags, const TRect* ClipRect)
{
    // Lower bound first, then 0: content smaller than the window always sits at offset 0.
    int64_t x = std::min<int64_t>(std::max<int64_t>(X, int64_t(ClientWidth()) - RangeX()), 0);
    int64_t y = std::min<int64_t>(std::max<int64_t>(Y, int64_t(ClientHeight()) - RangeY()), 0);
    int deltaX = int(x - FOffsetX);
    // Right to left, a larger offset shows content further right, which moves the picture left.
    if (UseRightToLeftAlignment())
        deltaX = -deltaX;
    // A jump through a tall tree may be longer than an int: the window and OnScroll hear of a jump that
    // is still far larger than the window, which repaints it whole just the same.
    int deltaY = SaturatedInt(y - FOffsetY);
    if (!deltaX && y == FOffsetY)
        return false;
    FOffsetX = int(x);
    FOffsetY = y;
    FEffectiveOffsetX = EffectiveOffsetFromOffsetX();
    if (Application)
        Application->CancelHint();
    if (!FUpdateCount && FHandle) {
        if ((Flags & sufScrollClientArea) && !HasState(tsToggling)) {
            int fixed = FHeader->Columns().GetVisibleFixedWidth();
            RECT client{0, 0, ClientWidth(), ClientHeight()};
            // Any step longer than the window repaints it whole; a bounded one keeps the system's
            // rectangle arithmetic clear of overflow.
            int windowDeltaY = std::clamp(deltaY, -(1 << 24), 1 << 24);
            const RECT* clip = ClipRect ? reinterpret_cast<const RECT*>(ClipRect) : nullptr;
            if ((FOptions->PaintOptions() & toShowBackground) && FBackground->Graphic()) {
                InvalidateRect(FHandle, nullptr, FALSE);
            } else if (deltaX && fixed > 0) {
                RECT scrolled{fixed, 0, client.right, client.bottom};
                ScrollWindowEx(FHandle, deltaX, 0, &scrolled, &scrolled, nullptr, nullptr, SW_INVALIDATE);
                if (deltaY)
                    ScrollWindowEx(FHandle, 0, windowDeltaY, clip, clip, nullptr, nullptr, SW_INVALIDATE);
            } else
                ScrollWindowEx(FHandle, deltaX, windowDeltaY, clip, clip, nullptr, nullptr,
                               SW_INVALIDATE | SW_SCROLLCHILDREN);
        }
        if (Flags & sufUpdateScrollBars) {
            if (deltaX) {
                if ((Flags & sufRepaintHeader) && (FHeader->Options() & hoVisible))
                    RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
                if (!HasState(tsSizing) && FScrollBarOptions->HasHorizontal())
                    UpdateHorizontalScrollBar((Flags & sufRepaintScrollBars) != 0);
            }
            if (deltaY && !HasState(tsSizing) && !HasState(tsThumbTracking)) {
                UpdateVerticalScrollBar((Flags & sufRepaintScrollBars) != 0);
                if (!FHeader->HasColumns() && !HasState(tsDrawSelecting) &&
                    FScrollBarOptions->HasHorizontal())
                    UpdateHorizontalScrollBar((Flags & sufRepaintScrollBars) != 0);
            }
        }
    }
    DoScroll(deltaX, deltaY);
    return true;
}

void TBaseDataTree::DoScroll(int DeltaX, int DeltaY)
{
    // An open editor moves with its cell.
    UpdateEditBounds();
    if (OnScroll)
        Fire(OnScroll, this, DeltaX, DeltaY);
}

void TBaseDataTree::DoShowScrollbar(int Bar, bool Show)
{
    if (FHandle)
        ShowScrollBar(FHandle, Bar, Show);
    if (OnShowScrollbar)
        Fire(OnShowScrollbar, this, Bar, Show);
}

void TBaseDataTree::UpdateScrollBars(bool DoRepaint)
{
    if (!FHandle)
        return;
    UpdateVerticalScrollBar(DoRepaint);
    UpdateHorizontalScrollBar(DoRepaint);
}

void TBaseDataTree::UpdateVerticalScrollBar(bool DoRepaint)
{
    UpdateRanges();
    if (HasState(tsUpdating) || !FHandle)
        return;
    if (!FScrollBarOptions->HasVertical()) {
        DoShowScrollbar(SB_VERT, false);
        SetOffsetY(FOffsetY);
        return;
    }
    SCROLLINFO info{sizeof(info), SIF_ALL};
    int64_t range = RangeY();
    int set = 0;
    if (ClientHeight() < range || FScrollBarOptions->AlwaysVisible()) {
        DoShowScrollbar(SB_VERT, true);
        ScaleVerticalBar(range);
        info.nMin = 0;
        info.nMax = int(range / FVScrollDivisor);
        info.nPos = set = VerticalBarPosition(-FOffsetY);
        info.nPage = UINT(FVScrollDivisor == 1 ? std::max(ClientHeight() + 1, 0) : FVScrollPage);
        info.fMask = SIF_ALL | (FScrollBarOptions->AlwaysVisible() ? SIF_DISABLENOSCROLL : 0);
        SetBar(FHandle, SB_VERT, info, DoRepaint);
    } else {
        ScaleVerticalBar(0);
        info.nMin = info.nMax = info.nPos = 0;
        info.nPage = 0;
        DoShowScrollbar(SB_VERT, false);
        SetScrollInfo(FHandle, SB_VERT, &info, FALSE);
    }
    SCROLLINFO now{sizeof(now), SIF_POS};
    GetScrollInfo(FHandle, SB_VERT, &now);
    // A scaled bar holds the offset only to its step: the position it was given back leaves it whole.
    if (FVScrollDivisor > 1 && now.nPos == set)
        SetOffsetY(FOffsetY);
    else
        SetOffsetY(-OffsetFromVerticalBar(now.nPos));
}

// The system's scroll bar counts in ints. Content taller than that is shown on a bar of a coarser unit
// (Divisor pixels each); the bar's last position stands for the last page exactly, so the thumb at the
// bottom always shows the last row.
void TBaseDataTree::ScaleVerticalBar(int64_t Range)
{
    if (Range <= INT_MAX) {
        FVScrollDivisor = 1;
        FVScrollPage = 0;
        FVScrollLast = 0;
        FVScrollLastOffset = 0;
        return;
    }
    // Well inside the int range: the system adds the page and 1 to the maximum.
    FVScrollDivisor = (Range >> 30) + 1;
    int barMax = int(Range / FVScrollDivisor);
    FVScrollPage = std::max<int>(1, int((int64_t(ClientHeight()) + 1) / FVScrollDivisor));
    FVScrollLast = std::max(barMax - FVScrollPage + 1, 0);
    FVScrollLastOffset = std::max<int64_t>(Range - ClientHeight(), 0);
}

int TBaseDataTree::VerticalBarPosition(int64_t Position) const
{
    if (FVScrollDivisor == 1)
        return SaturatedInt(Position);
    if (Position >= FVScrollLastOffset)
        return FVScrollLast;
    return int(std::min<int64_t>(std::max<int64_t>(Position, 0) / FVScrollDivisor, FVScrollLast));
}

int64_t TBaseDataTree::OffsetFromVerticalBar(int Position) const
{
    if (FVScrollDivisor == 1)
        return Position;
    if (Position >= FVScrollLast)
        return FVScrollLastOffset;
    return int64_t(std::max(Position, 0)) * FVScrollDivisor;
}

void TBaseDataTree::UpdateHorizontalScrollBar(bool DoRepaint)
{
    if (!FHeader->HasColumns())
        FRangeX = VisibleContentWidth();
    if (HasState(tsUpdating) || !FHandle)
        return;
    FEffectiveOffsetX = EffectiveOffsetFromOffsetX();
    if (!FScrollBarOptions->HasHorizontal()) {
        DoShowScrollbar(SB_HORZ, false);
        SetOffsetX(FOffsetX);
        return;
    }
    SCROLLINFO info{sizeof(info), SIF_ALL};
    int range = RangeX();
    if (ClientWidth() < range || FScrollBarOptions->AlwaysVisible()) {
        DoShowScrollbar(SB_HORZ, true);
        info.nMin = 0;
        info.nMax = range;
        info.nPos = FEffectiveOffsetX;
        info.nPage = UINT(std::max(ClientWidth() + 1, 0));
        info.fMask = SIF_ALL | (FScrollBarOptions->AlwaysVisible() ? SIF_DISABLENOSCROLL : 0);
        SetBar(FHandle, SB_HORZ, info, DoRepaint);
    } else {
        info.nMin = info.nMax = info.nPos = 0;
        info.nPage = 0;
        DoShowScrollbar(SB_HORZ, false);
        SetScrollInfo(FHandle, SB_HORZ, &info, FALSE);
    }
    SCROLLINFO now{sizeof(now), SIF_POS};
    GetScrollInfo(FHandle, SB_HORZ, &now);
    FEffectiveOffsetX = now.nPos;
    SetOffsetX(OffsetXFromEffective(now.nPos));
}

int TBaseDataTree::VisibleContentWidth()
{
    int top;
    PDataNode node = GetNodeAt(0, 0, true, top);
    if (!node)
        return 0;
    TVTPaintOptions paint = FOptions->PaintOptions();
    int offset = int(GetNodeLevel(node) + ((paint & toShowRoot) ? 1 : 0)) * int(FIndent);
    if (FStateImages)
        offset += FStateImages->Width() + 2;
    if (FImages)
        offset += FImages->Width() + 2;
    TCustomImageList* checks = (FOptions->MiscOptions() & toCheckSupport) ? CheckImages() : nullptr;
    int checkWidth = checks ? checks->Width() + 2 : 0;
    int maxRight = 0;
    int bottomLimit = Height();
    for (;;) {
        // Each row is shown, as the rows after it: unless a handler reshaped the tree while the row was
        // measured, the next one is found without asking its ancestors again, which a screen of a deep
        // chain's rows paid once per row.
        const uint64_t shape = FShapeChanges;
        InitIfNeeded(node);
        int check = (checks && node->CheckType != ctNone) ? checkWidth : 0;
        maxRight = std::max(maxRight, offset + check + GetNodeWidth(nullptr, node, NoColumn));
        top += int(GetNodeHeight(node));
        PDataNode next = FShapeChanges == shape ? GetNextShown(node, true) : GetNextVisible(node, true);
        if (!next || top > bottomLimit)
            break;
        offset += LevelDifference(node, next) * int(FIndent);
        node = next;
    }
    return maxRight + FMargin;
}

// ============================================================================================== messages

void TBaseDataTree::WMVScroll(TMessage& Message)
{
    Message.Result = 0;
    switch (LOWORD(Message.WParam)) {
    case SB_LINEUP:
        SetOffsetY(FOffsetY + int(FScrollBarOptions->VerticalIncrement()));
        break;
    case SB_LINEDOWN:
        SetOffsetY(FOffsetY - int(FScrollBarOptions->VerticalIncrement()));
        break;
    case SB_PAGEUP:
        SetOffsetY(FOffsetY + ClientHeight());
        break;
    case SB_PAGEDOWN:
        SetOffsetY(FOffsetY - ClientHeight());
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        DoStateChange(TS(tsThumbTracking));
        // The message carries only 16 bits of the position: tall trees need the bar's own 32-bit value.
        SCROLLINFO info{sizeof(info), SIF_TRACKPOS};
        GetScrollInfo(FHandle, SB_VERT, &info);
        SetOffsetY(-OffsetFromVerticalBar(info.nTrackPos));
        break;
    }
    case SB_TOP:
        SetOffsetY(0);
        break;
    case SB_BOTTOM:
        SetOffsetY(-int64_t(FRoot->TotalHeight));
        break;
    case SB_ENDSCROLL:
        DoStateChange(0, TS(tsThumbTracking));
        UpdateScrollBars(true);
        RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_NOCHILDREN | RDW_NOERASE | RDW_INVALIDATE);
        break;
    }
}

void TBaseDataTree::WMHScroll(TMessage& Message)
{
    Message.Result = 0;
    // The bar always counts from the content's left end; right to left the offset counts from its right end.
    int factor = UseRightToLeftAlignment() ? -1 : 1;
    int page = ClientWidth() - FHeader->Columns().GetVisibleFixedWidth();
    int line = int(FScrollBarOptions->HorizontalIncrement());
    switch (LOWORD(Message.WParam)) {
    case SB_LINELEFT:
        SetOffsetX(FOffsetX + factor * line);
        break;
    case SB_LINERIGHT:
        SetOffsetX(FOffsetX - factor * line);
        break;
    case SB_PAGELEFT:
        SetOffsetX(FOffsetX + factor * page);
        break;
    case SB_PAGERIGHT:
        SetOffsetX(FOffsetX - factor * page);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        DoStateChange(TS(tsThumbTracking));
        SCROLLINFO info{sizeof(info), SIF_TRACKPOS};
        GetScrollInfo(FHandle, SB_HORZ, &info);
        SetOffsetX(OffsetXFromEffective(info.nTrackPos));
        break;
    }
    // The ends are the content's left and right ends in either reading order, as the bar shows them.
    case SB_LEFT:
        SetOffsetX(OffsetXFromEffective(0));
        break;
    case SB_RIGHT:
        SetOffsetX(OffsetXFromEffective(RangeX()));
        break;
    case SB_ENDSCROLL:
        DoStateChange(0, TS(tsThumbTracking));
        UpdateHorizontalScrollBar(false);
        break;
    }
}

void TBaseDataTree::WMSize(TMessage& Message)
{
    TCustomControl::Dispatch(Message);
    if (!FHandle || HasState(tsSizing) || HasState(tsWindowCreating) || ClientHeight() <= 0)
        return;
    DoStateChange(TS(tsSizing));
    struct TLeave {
        TBaseDataTree* Tree;
        ~TLeave() { Tree->DoStateChange(0, TS(tsSizing)); }
    } leave{this};
    // The auto-size column takes up what the other columns leave of the new width.
    if ((FHeader->Options() & hoAutoResize) && !(FHeader->States() & hsAutoSizing))
        FHeader->Columns().AdjustAutoSizeColumn(false);
    else
        FHeader->ApplyFixedAreaConstraints();
    FHeader->DistributeSpringWidth();
    UpdateScrollBars(true);
    if (FHeader->Options() & hoVisible)
        RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

// ============================================================================================== into view

bool TBaseDataTree::ExpandAncestors(PDataNode Node)
{
    PDataNode p = Node->Parent;
    while (p && p != FRoot && (p->States & vsExpanded))
        p = p->Parent;
    if (!p || p == FRoot)
        return true;
    // Each toggle is a single one: an ancestor's handlers may refresh its children and so free Node. The
    // climb follows Node's ancestors as they stand after each toggle, and ends when Node went.
    TNodeWatch watch(*this, Node);
    // Toggled one by one, each ancestor would settle the view and the scroll bars, which costs a deep
    // chain its depth squared. Inside one update, bottom up, each toggle hands its rows only to the
    // ancestor above it, still collapsed, and the view is settled once at the end.
    {
        TDirectUpdate update(FUpdateCount);
        for (; p && p != FRoot && !watch.Gone(); p = p->Parent)
            if (!(p->States & vsExpanded)) {
                TNodeWatch ancestor(*this, p);
                ToggleOwnNode(p);
                if (ancestor.Gone())
                    break;
            }
    }
    if (!FUpdateCount) {
        ValidatePositionCache();
        UpdateScrollBars(true);
        Invalidate();
    }
    return !watch.Gone();
}

bool TBaseDataTree::ScrollIntoView(PDataNode Node, bool Center, bool Horizontally)
{
    TTreeCall call(*this);
    CheckOwnNode(Node);
    if (!Node || Node == FRoot)
        return false;
    // Expanding an ancestor may already move the view (it follows new children): that counts as scrolled.
    int64_t before = FOffsetY;
    if (!ExpandAncestors(Node))
        return FOffsetY != before;
    TColumnIndex column =
        FHeader->HasColumns() && FHeader->Columns().IsValidColumn(FFocusedColumn) ? FFocusedColumn : NoColumn;
    TRect r = GetDisplayRect(Node, column, !(FOptions->MiscOptions() & toGridExtensions));
    // The rectangle's rows are the node's own; a row far down a tall tree is placed by its 64-bit top.
    int64_t top = r.top, bottom = r.bottom;
    if (std::abs(r.top) >= FarRowTop) {
        top = GetNodeTop(Node) + FOffsetY;
        bottom = top + r.Height();
    }
    bool scrolled = false;
    int height = ClientHeight();
    if (top < 0) {
        SetOffsetY(FOffsetY - top + (Center ? height / 2 : 0));
        scrolled = true;
    } else if (bottom > height || Center) {
        bool hadBar = FScrollBarOptions->HasHorizontal() &&
                      (FScrollBarOptions->AlwaysVisible() || ClientWidth() < RangeX());
        int64_t newOffset = FOffsetY - bottom + (Center ? height / 2 : height);
        if (!FHeader->HasColumns() && !hadBar && FScrollBarOptions->HasHorizontal() &&
            ClientWidth() < RangeX())
            newOffset -= GetSystemMetrics(SM_CYHSCROLL);
        SetOffsetY(newOffset);
        scrolled = true;
    }
    bool columnScrolled = Horizontally && ScrollIntoView(FFocusedColumn, Center);
    return scrolled || columnScrolled || FOffsetY != before;
}

bool TBaseDataTree::ScrollIntoView(TColumnIndex Column, bool Center)
{
    TTreeCall call(*this);
    TDataTreeColumns& columns = FHeader->Columns();
    if (!FHeader->HasColumns() || !columns.IsValidColumn(Column))
        return false;
    int fixed = columns.GetVisibleFixedWidth();
    TDataTreeColumn& col = columns[Column];
    int left, right;
    columns.GetColumnBounds(Column, left, right);
    int columnLeft = (col.Options() & coFixed) ? left : left - FEffectiveOffsetX;
    int width = right - left;
    int columnRight = columnLeft + width;
    int newOffset = FEffectiveOffsetX;
    if (Center)
        newOffset = FEffectiveOffsetX + columnLeft - fixed / 2 - ClientWidth() / 2 + width / 2;
    else if (columnRight > ClientWidth())
        newOffset = FEffectiveOffsetX + columnRight - ClientWidth();
    else if (columnLeft < fixed)
        newOffset = FEffectiveOffsetX - (fixed - columnLeft);
    if (newOffset != FEffectiveOffsetX)
        SetOffsetX(OffsetXFromEffective(newOffset));
    return true;
}

void TBaseDataTree::SetTopNode(PDataNode Node)
{
    CheckOwnNode(Node);
    if (!Node || Node == FRoot || !ExpandAncestors(Node))
        return;
    SetOffsetY(FOffsetY - NodeClientTop(Node));
}

void TBaseDataTree::SetBottomNode(PDataNode Node)
{
    CheckOwnNode(Node);
    if (!Node || Node == FRoot || !ExpandAncestors(Node))
        return;
    // Repainted as well: the rows move, and a view that does not follow them would show stale rows.
    ApplyScrollOffsets(FOffsetX, FOffsetY + ClientHeight() - NodeClientTop(Node) - int(GetNodeHeight(Node)),
                       sufRepaintScrollBars | sufUpdateScrollBars | sufScrollClientArea, nullptr);
}

// The top of Node's text rectangle in the main column, in client coordinates of 64 bits.
int64_t TBaseDataTree::NodeClientTop(PDataNode Node)
{
    TRect r = GetDisplayRect(Node, FHeader->MainColumn(), true);
    if (std::abs(r.top) < FarRowTop)
        return r.top;
    return GetNodeTop(Node) + FOffsetY;
}
