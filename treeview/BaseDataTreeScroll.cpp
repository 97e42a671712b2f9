// The tree's scrolling: the two offsets and ranges, the system scroll bars with 32-bit thumb tracking,
// scrolling nodes and columns into view, and sizing. Part of TBaseDataTree (BaseDataTree.h).
#include <windows.h>

#include <algorithm>
#include <climits>

#include "treeview/BaseDataTree.h"
#include "treeview/DataTreeHeader.h"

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
    ApplyScrollOffsets(TPoint(Value, FOffsetY), AllScrollUpdateFlags, nullptr);
}

void TBaseDataTree::SetOffsetY(int Value)
{
    ApplyScrollOffsets(TPoint(FOffsetX, Value), AllScrollUpdateFlags, nullptr);
}

void TBaseDataTree::SetOffsetXY(TPoint Value)
{
    ApplyScrollOffsets(Value, AllScrollUpdateFlags, nullptr);
}

void TBaseDataTree::UpdateRanges()
{
    if (FRoot->TotalHeight < FDefaultNodeHeight)
        FRoot->TotalHeight = FDefaultNodeHeight;
}

bool TBaseDataTree::ApplyScrollOffsets(TPoint Value, TScrollUpdateFlags Flags, const TRect* ClipRect)
{
    // Lower bound first, then 0: content smaller than the window always sits at offset 0.
    int64_t x = std::min<int64_t>(std::max<int64_t>(Value.x, int64_t(ClientWidth()) - RangeX()), 0);
    int64_t y = std::min<int64_t>(std::max<int64_t>(Value.y, int64_t(ClientHeight()) - RangeY()), 0);
    int deltaX = int(x - FOffsetX);
    int deltaY = int(y - FOffsetY);
    if (!deltaX && !deltaY)
        return false;
    FOffsetX = int(x);
    FOffsetY = int(y);
    FEffectiveOffsetX = -FOffsetX;
    if (Application)
        Application->CancelHint();
    if (!FUpdateCount && FHandle) {
        if ((Flags & sufScrollClientArea) && !HasState(tsToggling)) {
            int fixed = FHeader->Columns().GetVisibleFixedWidth();
            RECT client{0, 0, ClientWidth(), ClientHeight()};
            const RECT* clip = ClipRect ? reinterpret_cast<const RECT*>(ClipRect) : nullptr;
            if ((FOptions->PaintOptions() & toShowBackground) && FBackground->Graphic()) {
                InvalidateRect(FHandle, nullptr, FALSE);
            } else if (deltaX && fixed > 0) {
                RECT scrolled{fixed, 0, client.right, client.bottom};
                ScrollWindowEx(FHandle, deltaX, 0, &scrolled, &scrolled, nullptr, nullptr, SW_INVALIDATE);
                if (deltaY)
                    ScrollWindowEx(FHandle, 0, deltaY, clip, clip, nullptr, nullptr, SW_INVALIDATE);
            } else
                ScrollWindowEx(FHandle, deltaX, deltaY, clip, clip, nullptr, nullptr,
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
        OnScroll(this, DeltaX, DeltaY);
}

void TBaseDataTree::DoShowScrollbar(int Bar, bool Show)
{
    if (FHandle)
        ShowScrollBar(FHandle, Bar, Show);
    if (OnShowScrollbar)
        OnShowScrollbar(this, Bar, Show);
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
    int range = RangeY();
    if (ClientHeight() < range || FScrollBarOptions->AlwaysVisible()) {
        DoShowScrollbar(SB_VERT, true);
        info.nMin = 0;
        info.nMax = range;
        info.nPos = -FOffsetY;
        info.nPage = UINT(std::max(ClientHeight() + 1, 0));
        info.fMask = SIF_ALL | (FScrollBarOptions->AlwaysVisible() ? SIF_DISABLENOSCROLL : 0);
        SetScrollInfo(FHandle, SB_VERT, &info, DoRepaint);
    } else {
        info.nMin = info.nMax = info.nPos = 0;
        info.nPage = 0;
        DoShowScrollbar(SB_VERT, false);
        SetScrollInfo(FHandle, SB_VERT, &info, FALSE);
    }
    SCROLLINFO now{sizeof(now), SIF_POS};
    GetScrollInfo(FHandle, SB_VERT, &now);
    SetOffsetY(-now.nPos);
}

void TBaseDataTree::UpdateHorizontalScrollBar(bool DoRepaint)
{
    if (!FHeader->HasColumns())
        FRangeX = VisibleContentWidth();
    if (HasState(tsUpdating) || !FHandle)
        return;
    FEffectiveOffsetX = std::max(-FOffsetX, 0);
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
        SetScrollInfo(FHandle, SB_HORZ, &info, DoRepaint);
    } else {
        info.nMin = info.nMax = info.nPos = 0;
        info.nPage = 0;
        DoShowScrollbar(SB_HORZ, false);
        SetScrollInfo(FHandle, SB_HORZ, &info, FALSE);
    }
    SCROLLINFO now{sizeof(now), SIF_POS};
    GetScrollInfo(FHandle, SB_HORZ, &now);
    SetOffsetX(-now.nPos);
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
    bool checks = (FOptions->MiscOptions() & toCheckSupport) && FCheckImages;
    int checkWidth = checks ? FCheckImages->Width() + 2 : 0;
    int maxRight = 0;
    int bottomLimit = Height();
    for (;;) {
        InitIfNeeded(node);
        int check = (checks && node->CheckType != ctNone) ? checkWidth : 0;
        maxRight = std::max(maxRight, offset + check + GetNodeWidth(nullptr, node, NoColumn));
        top += int(GetNodeHeight(node));
        PDataNode next = GetNextVisible(node, true);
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
        SetOffsetY(-info.nTrackPos);
        break;
    }
    case SB_TOP:
        SetOffsetY(0);
        break;
    case SB_BOTTOM:
        SetOffsetY(-int(std::min<uint32_t>(FRoot->TotalHeight, INT_MAX)));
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
    int page = ClientWidth() - FHeader->Columns().GetVisibleFixedWidth();
    switch (LOWORD(Message.WParam)) {
    case SB_LINELEFT:
        SetOffsetX(FOffsetX + int(FScrollBarOptions->HorizontalIncrement()));
        break;
    case SB_LINERIGHT:
        SetOffsetX(FOffsetX - int(FScrollBarOptions->HorizontalIncrement()));
        break;
    case SB_PAGELEFT:
        SetOffsetX(FOffsetX + page);
        break;
    case SB_PAGERIGHT:
        SetOffsetX(FOffsetX - page);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
        DoStateChange(TS(tsThumbTracking));
        SCROLLINFO info{sizeof(info), SIF_TRACKPOS};
        GetScrollInfo(FHandle, SB_HORZ, &info);
        SetOffsetX(-info.nTrackPos);
        break;
    }
    case SB_LEFT:
        SetOffsetX(0);
        break;
    case SB_RIGHT:
        SetOffsetX(-RangeX());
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
    FHeader->ApplyFixedAreaConstraints();
    FHeader->DistributeSpringWidth();
    UpdateScrollBars(true);
}

// ============================================================================================== into view

bool TBaseDataTree::ScrollIntoView(PDataNode Node, bool Center, bool Horizontally)
{
    if (!Node || Node == FRoot)
        return false;
    // Expanding an ancestor may already move the view (it follows new children): that counts as scrolled.
    int before = FOffsetY;
    for (PDataNode p = Node->Parent; p && p != FRoot; p = p->Parent)
        if (!(p->States & vsExpanded))
            ToggleNode(p);
    TColumnIndex column =
        FHeader->HasColumns() && FHeader->Columns().IsValidColumn(FFocusedColumn) ? FFocusedColumn : NoColumn;
    TRect r = GetDisplayRect(Node, column, !(FOptions->MiscOptions() & toGridExtensions));
    bool scrolled = false;
    int height = ClientHeight();
    if (r.top < 0) {
        SetOffsetY(FOffsetY - r.top + (Center ? height / 2 : 0));
        scrolled = true;
    } else if (r.bottom > height || Center) {
        bool hadBar = FScrollBarOptions->HasHorizontal() &&
                      (FScrollBarOptions->AlwaysVisible() || ClientWidth() < RangeX());
        int newOffset = FOffsetY - r.bottom + (Center ? height / 2 : height);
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
        SetOffsetX(-newOffset);
    return true;
}

void TBaseDataTree::SetTopNode(PDataNode Node)
{
    if (!Node || Node == FRoot)
        return;
    for (PDataNode p = Node->Parent; p && p != FRoot; p = p->Parent)
        if (!(p->States & vsExpanded))
            ToggleNode(p);
    TRect r = GetDisplayRect(Node, FHeader->MainColumn(), true);
    SetOffsetY(FOffsetY - r.top);
}

void TBaseDataTree::SetBottomNode(PDataNode Node)
{
    if (!Node || Node == FRoot)
        return;
    for (PDataNode p = Node->Parent; p && p != FRoot; p = p->Parent)
        if (!(p->States & vsExpanded))
            ToggleNode(p);
    TRect r = GetDisplayRect(Node, FHeader->MainColumn(), true);
    // Repainted as well: the rows move, and a view that does not follow them would show stale rows.
    ApplyScrollOffsets(TPoint(FOffsetX, FOffsetY + ClientHeight() - r.top - int(GetNodeHeight(Node))),
                       sufRepaintScrollBars | sufUpdateScrollBars | sufScrollClientArea, nullptr);
}
