// The header's mouse and message handling: hot and pressed cells, clicks, column width tracking on the
// splitters and the header timer. Part of TVTHeader (DataTreeHeader.h); the tree hands it its messages.
#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "treeview/BaseDataTree.h"
#include "treeview/DataTreeHeader.h"

namespace {

// Passed to StartTimer for HeaderTimer, which polls the cursor because no mouse message reports
// that it has left the header.
constexpr unsigned HeaderTimerPeriod = 50;

// The result is in screen coordinates for the WM_NC mouse messages and in client coordinates for
// the others, so callers must convert by message.
TPoint MessagePoint(const TMessage& M)
{
    return TPoint(LParamX(M.LParam), LParamY(M.LParam));
}

} // namespace

TShiftState TVTHeader::CurrentShiftState()
{
    TShiftState s = 0;
    // GetKeyState sets the high bit of its result while a key is down, which makes the value
    // negative.
    if (GetKeyState(VK_SHIFT) < 0)
        s |= ssShift;
    if (GetKeyState(VK_MENU) < 0)
        s |= ssAlt;
    if (GetKeyState(VK_CONTROL) < 0)
        s |= ssCtrl;
    return s;
}

// P is in client coordinates, where y 0 is the first line below the header. The band covers y from
// -2 to 1, so it straddles the border and part of it lies in the client area.
bool TVTHeader::InHeaderSplitterArea(TPoint P) const
{
    if (!(FOptions & hoVisible) || P.y < -2 || P.y > 1)
        return false;
    return P.x >= 0 && P.x < std::max(FOwner->ClientWidth(), FOwner->RangeX());
}

// The height splitter is tested first and wins where both splitters meet. Asking about the column
// splitter is not a pure query: it rewrites TrackIndex and may move TrackPoint, so this must not
// run while a column is being sized.
HCURSOR TVTHeader::CursorAt(TPoint P)
{
    TBaseDataTree& tree = *FOwner;
    HCURSOR cursor = TreeCursorHandle(tree.Cursor());
    if ((FOptions & hoHeightResize) && InHeaderSplitterArea(P))
        cursor = TreeCursorHandle(crVertSplit);
    else if (IsInColumnSplitter(P))
        cursor = TreeCursorHandle(crHeaderSplit);
    if (tree.OnGetHeaderCursor)
        tree.Fire(tree.OnGetHeaderCursor, this, cursor);
    return cursor;
}

// Returns null unless an OnGetPopupMenu handler supplies a menu. The node argument is null because
// the click belongs to a column header and not to a row.
TPopupMenu* TVTHeader::DoGetHeaderPopupMenu(TColumnIndex Column, TPoint P)
{
    TPopupMenu* menu = nullptr;
    bool askParent = true;
    if (FOwner->OnGetPopupMenu)
        FOwner->Fire(FOwner->OnGetPopupMenu, FOwner, nullptr, Column, P, askParent, menu);
    return menu;
}

// Both points are in screen coordinates: P is where the mouse is now and Start is where the button
// went down.
void TVTHeader::BeginColumnDrag(TPoint P, TPoint Start)
{
    TBaseDataTree& tree = *FOwner;
    FColumns->DropTarget = NoColumn;
    TPoint start = tree.ScreenToClient(Start);
    // The column comes from the press point. By now the mouse has passed the drag threshold and
    // may already be over a neighbour.
    FColumns->DragIndex = ColumnAtClientPoint(start);
    if (!FColumns->IsValidColumn(FColumns->DragIndex))
        return;
    TDataTreeColumn& column = (*FColumns)[FColumns->DragIndex];
    // Only the dragged cell lands in the picture: the whole unscrolled header is painted with the origin
    // moved to the column's left edge.
    TBitmap image(std::max(1, column.Width()), std::max(1, FHeight), pf32bit);
    HDC dc = image.Canvas()->Handle();
    image.Canvas()->Brush()->SetColor(clBtnFace);
    image.Canvas()->FillRect(TRect(0, 0, image.Width(), image.Height()));
    POINT oldOrigin;
    // A column whose Left is 120 gets the origin -120, so its first pixel lands at 0 and the
    // bitmap's edges cut off the other columns.
    SetViewportOrgEx(dc, -column.Left(), 0, &oldOrigin);
    bool rtl = tree.UseRightToLeftAlignment();
    // The header paints its cells shifted right to left; the area moves back so the cell lands at 0.
    TRect area(0, 0, FColumns->TotalWidth(), FHeight);
    if (rtl)
        area.Offset(-tree.GetRTLAlignmentShift(false), 0);
    tree.PaintHeader(dc, area, 0);
    // The old origin goes back before the bitmap is handed to the drag image, so later drawing on
    // this canvas is not displaced.
    SetViewportOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
    // Left ignores scrolling, so a scrolling column moves by the offset to match the screen: Left
    // 300 at offset 120 gives 180. Fixed columns do not scroll and keep their Left.
    int left = column.Left();
    if (!(column.Options() & coFixed))
        left -= tree.EffectiveOffsetX();
    if (rtl)
        left += tree.GetRTLAlignmentShift(true);
    TPoint position = tree.ClientToScreen(TPoint(left, -FHeight));
    // The drag image is created on the first drag and reused afterwards. The move restriction is
    // therefore set again for each drag, as hoRestrictDrag may have changed.
    if (!FDragImage)
        FDragImage = std::make_unique<TVTDragImage>(FOwner);
    FDragImage->MoveRestriction = (FOptions & hoRestrictDrag) ? dmrHorizontalOnly : dmrNone;
    FDragImage->PrepareDrag(&image, position, P, nullptr);
    FDragImage->ShowDragImage();
}

// Follows the mouse during a drag. P is in screen coordinates, and only its x picks the column, so
// the drop target still changes while the mouse is above or below the header.
void TVTHeader::DragColumnTo(TPoint P)
{
    TPoint client = FOwner->ScreenToClient(P);
    TColumnIndex column = ColumnAtClientPoint(client);
    // Over no column this stays false and DropTarget keeps the last column that was hit.
    bool forceRepaint = column > NoColumn && column != FColumns->DropTarget;
    if (FColumns->IsValidColumn(column)) {
        int left, right;
        FColumns->GetColumnBounds(column, left, right);
        int x = client.x;
        // The column bounds are unscrolled, so a point right of the fixed columns gets the scroll
        // offset added before it is compared with them.
        if (x >= FColumns->GetVisibleFixedWidth())
            x += FOwner->EffectiveOffsetX();
        // The column's middle decides the side: with bounds 100 to 200, x 140 drops before the
        // column and x 150 drops after it.
        bool before = x < (left + right) / 2;
        if (before != FColumns->DropBefore) {
            FColumns->DropBefore = before;
            forceRepaint = true;
        }
    }
    if (forceRepaint) {
        if (column > NoColumn)
            FColumns->DropTarget = column;
        RepaintHeader();
    }
    if (FDragImage)
        FDragImage->DragTo(P, forceRepaint);
}

void TVTHeader::EndColumnDragImage()
{
    if (FDragImage)
        FDragImage->EndDrag();
}

// P is in screen coordinates, to match GetWindowRect. The drag image ends first, before the
// columns move and the header is repainted.
void TVTHeader::DropColumn(TPoint P)
{
    EndColumnDragImage();
    TColumnIndex dragged = FColumns->DragIndex, target = FColumns->DropTarget;
    // Without a window handle the rectangle stays empty, so no point counts as inside and the
    // order cannot change.
    RECT window{};
    if (FOwner->HandleAllocated())
        GetWindowRect(FOwner->Handle(), &window);
    bool inside = P.x >= window.left && P.x < window.right && P.y >= window.top && P.y < window.bottom;
    // A valid dragged column that fails one of the other tests is reported to OnHeaderDraggedOut
    // and keeps its position.
    if (FColumns->IsValidColumn(dragged) && FColumns->IsValidColumn(target) && target != dragged && inside) {
        TDataTreeColumn& column = (*FColumns)[dragged];
        int oldPosition = int(column.Position());
        int targetPosition = int((*FColumns)[target].Position());
        // Taking the dragged column out moves the columns behind it one place forward, so the new
        // position depends on the direction. From 1 to a target at 4, before gives 3 and after
        // gives 4. From 4 to a target at 1, before gives 1 and after gives 2.
        int newPosition;
        if (FColumns->DropBefore)
            newPosition = targetPosition > oldPosition ? std::max(targetPosition - 1, 0) : targetPosition;
        else
            newPosition = targetPosition > oldPosition ? targetPosition : targetPosition + 1;
        column.SetPosition(unsigned(newPosition));
        if (FOwner->OnHeaderDragged)
            FOwner->Fire(FOwner->OnHeaderDragged, this, dragged, oldPosition);
    } else if (FColumns->IsValidColumn(dragged) && FOwner->OnHeaderDraggedOut)
        FOwner->Fire(FOwner->OnHeaderDraggedOut, this, dragged, P);
    // Cleared before the repaint, so the header is no longer painted with a drop target.
    FColumns->DropTarget = NoColumn;
    RepaintHeader();
}

// The header lies above the client area, so its client y values are negative: with FHeight 20 it
// spans -20 to -1, and y 0 already belongs to the rows.
bool TVTHeader::InHeader(TPoint P) const
{
    if (!(FOptions & hoVisible))
        return false;
    return P.y >= -FHeight && P.y < 0 && P.x >= 0 && P.x < std::max(FOwner->ClientWidth(), FOwner->RangeX());
}

// Looks at x alone. Callers that care whether the point is on the header must ask InHeader as
// well.
TColumnIndex TVTHeader::ColumnAtClientPoint(TPoint P) const
{
    int left, right;
    return FColumns->FindColumnAndBounds(P.x, left, right, true);
}

void TVTHeader::RepaintHeader()
{
    // The header belongs to the window's frame, which RedrawWindow repaints only with RDW_FRAME,
    // and that flag needs RDW_INVALIDATE beside it.
    if (FOwner->HandleAllocated())
        RedrawWindow(FOwner->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

void TVTHeader::RepaintColumn(TColumnIndex)
{
    // The header is one strip of the frame; repainting it whole is cheap and keeps neighbours right.
    RepaintHeader();
}

// The column must be both resizable and visible. The handler is given that answer and can overrule
// it either way.
bool TVTHeader::CanSplitterResize(TPoint P, TColumnIndex Column)
{
    bool allowed = FColumns->IsValidColumn(Column) &&
                   ((*FColumns)[Column].Options() & (coResizable | coVisible)) == (coResizable | coVisible);
    if (FOwner->OnCanSplitterResizeColumn)
        FOwner->Fire(FOwner->OnCanSplitterResizeColumn, this, P, Column, allowed);
    return allowed;
}

// Finds the column whose sizing edge is near P and leaves the result in TrackIndex. TrackPoint
// gets the column's opposite edge, which stays put during sizing, so the new width is simply the
// distance from it to the mouse. The first match that may be resized wins.
bool TVTHeader::FindSplitterColumn(TPoint P)
{
    FColumns->TrackIndex = NoColumn;
    if (!HasColumns())
        return false;
    int fixed = FColumns->GetVisibleFixedWidth();
    int offset = FOwner->EffectiveOffsetX();
    const std::vector<int>& positions = FColumns->PositionToIndex();
    if (FOwner->UseRightToLeftAlignment()) {
        // Right to left a column is sized at its left edge; columns narrower than the window sit at its
        // right end.
        int edge = -offset;
        if (FOwner->RangeX() < FOwner->ClientWidth())
            edge += FOwner->ClientWidth() - FOwner->RangeX();
        for (int index : positions) {
            TDataTreeColumn& column = (*FColumns)[index];
            if (!(column.Options() & coVisible))
                continue;
            // The running edge has the scroll offset taken off, so a fixed column adds it back to
            // get its true place on screen.
            bool isFixed = (column.Options() & coFixed) != 0;
            bool onSplitter = isFixed ? (P.x > edge + offset - 5 && P.x < edge + offset + 3)
                                      : (P.x > fixed && P.x > edge - 5 && P.x < edge + 3);
            if (onSplitter && CanSplitterResize(P, index)) {
                FColumns->TrackIndex = index;
                TrackPoint = TPoint(edge + column.Width() + (isFixed ? offset : 0), P.y);
                return true;
            }
            edge += column.Width();
        }
        return false;
    }
    int edge = FOwner->RangeX() - offset;
    // Walking from the last column back lets a column of zero width be found before the neighbour
    // that shares its edge, so it can be dragged open again.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        TDataTreeColumn& column = (*FColumns)[*it];
        if (!(column.Options() & coVisible))
            continue;
        bool isFixed = (column.Options() & coFixed) != 0;
        // The grip runs from 2 pixels before the edge to 4 past it: an edge at 500 answers to 498
        // through 504. Scrolling columns must also lie right of the fixed ones, or a splitter
        // scrolled beneath them could be grabbed.
        bool onSplitter = isFixed ? (P.x > edge + offset - 3 && P.x < edge + offset + 5)
                                  : (P.x > fixed && P.x > edge - 3 && P.x < edge + 5);
        if (onSplitter && CanSplitterResize(P, *it)) {
            FColumns->TrackIndex = *it;
            // With the edge at 500 and a width of 100 this stores x 400, so a mouse at 530 later
            // gives a width of 130.
            TrackPoint = TPoint(edge - column.Width() + (isFixed ? offset : 0), P.y);
            return true;
        }
        edge -= column.Width();
    }
    return false;
}

// Go by the return value and not by TrackIndex, which the search may have set even when the answer
// is false.
bool TVTHeader::IsInColumnSplitter(TPoint P)
{
    if (!(FOptions & hoColumnResize) || !FindSplitterColumn(P))
        return false;
    if (InHeader(P))
        return true;
    // In the rows, only the splitter between the fixed and the scrolling columns reaches down.
    TColumnIndex tracked = FColumns->TrackIndex;
    // No visible column after the tracked one gives a negative index, and the splitter then does
    // not reach into the rows.
    TColumnIndex next = FColumns->GetNextVisibleColumn(tracked);
    return ((*FColumns)[tracked].Options() & coFixed) && next >= 0 &&
           !((*FColumns)[next].Options() & coFixed) && P.y <= FOwner->RangeY();
}

// True only when the column under the mouse changed. The header is repainted just then, which
// spares a repaint on each mouse move.
bool TVTHeader::UpdateHoverIndex(TPoint P)
{
    TColumnIndex column = ColumnAtClientPoint(P);
    if (column == FColumns->HoverIndex)
        return false;
    FColumns->HoverIndex = column;
    RepaintHeader();
    return true;
}

// Returns the column under P even when it does not take the press. DownIndex changes only for a
// column that is enabled and allows clicks.
TColumnIndex TVTHeader::UpdateDownIndex(TPoint P)
{
    TColumnIndex column = ColumnAtClientPoint(P);
    if (column >= 0 && column != FColumns->DownIndex) {
        TVTColumnOptions need = coAllowClick | coEnabled;
        if (((*FColumns)[column].Options() & need) == need) {
            FColumns->DownIndex = column;
            RepaintHeader();
        }
    }
    return column;
}

// P is in client coordinates, while handlers get y measured from the header's top: y -5 with
// FHeight 20 becomes 15. Without Force the click counts only on the column that was pressed. Force
// is for right and middle buttons and double clicks, which leave no pressed column behind.
void TVTHeader::ProcessHeaderClick(TPoint P, TMouseButton Button, bool Force, bool DblClick)
{
    TPoint hp(P.x, P.y + FHeight);
    TColumnIndex column = ColumnAtClientPoint(P);
    if (column < 0 || !((*FColumns)[column].Options() & coAllowClick) ||
        !(Force || column == FColumns->DownIndex)) {
        FColumns->ClickIndex = NoColumn;
        return;
    }
    FColumns->ClickIndex = column;
    TShiftState shift = CurrentShiftState() | (DblClick ? ssDouble : 0);
    TDataTreeColumn& c = (*FColumns)[column];
    // The image rectangle is kept in the header's own coordinates of the last paint.
    bool onImage = c.HasImage() && c.ImageRect().Contains(TPoint(P.x, hp.y));
    // A check box takes the click for itself, even with no handler assigned. A plain image without
    // an image handler falls through to OnHeaderClick.
    if (onImage && c.CheckBox) {
        FOwner->ToggleHeaderCheckBox(column);
        if (FOwner->OnHeaderCheckBoxClick)
            FOwner->Fire(FOwner->OnHeaderCheckBoxClick, this, column, Button, shift, hp.x, hp.y);
    } else if (onImage && FOwner->OnHeaderImageClick)
        FOwner->Fire(FOwner->OnHeaderImageClick, this, column, Button, shift, hp.x, hp.y);
    else if (FOwner->OnHeaderClick)
        FOwner->Fire(FOwner->OnHeaderClick, this, column, Button, shift, hp.x, hp.y);
    RepaintColumn(column);
}

// Drives the states set by the button press. Returns true when a sizing or drag state used up the
// move, and false when the header is idle.
bool TVTHeader::HeaderMouseMove(TMessage& Message)
{
    TPoint p = MessagePoint(Message);
    TShiftState shift = CurrentShiftState();
    // The first move only turns the pending state into tracking. The size changes from the next
    // move on, so a plain click on a splitter resizes nothing.
    if (FStates & hsColumnWidthTrackPending) {
        FOwner->StopTimer(HeaderTimer);
        FStates = (FStates & ~hsColumnWidthTrackPending) | hsColumnWidthTracking;
    } else if (FStates & hsHeightTrackPending) {
        FOwner->StopTimer(HeaderTimer);
        FStates = (FStates & ~hsHeightTrackPending) | hsHeightTracking;
    } else if (FStates & hsColumnWidthTracking) {
        TColumnIndex tracked = FColumns->TrackIndex;
        bool allowed = true;
        if (FOwner->OnColumnWidthTracking)
            FOwner->Fire(FOwner->OnColumnWidthTracking, this, tracked, shift, TrackPoint, p, allowed);
        // TrackPoint holds the fixed edge: the left one normally, the right one in right to left
        // mode, hence the swapped subtraction.
        if (allowed && FColumns->IsValidColumn(tracked))
            (*FColumns)[tracked].SetWidth(FOwner->UseRightToLeftAlignment() ? TrackPoint.x - p.x
                                                                            : p.x - TrackPoint.x);
    } else if (FStates & hsHeightTracking) {
        bool allowed = true;
        if (FOwner->OnHeaderHeightTracking)
            FOwner->Fire(FOwner->OnHeaderHeightTracking, this, p, shift, allowed);
        // Client y 0 is the header's lower edge, so p.y is the distance still to go: height 20
        // with the mouse at 6 gives 26, and at -6 gives 14.
        if (allowed)
            SetHeight(FHeight + p.y);
    } else if (FStates & hsDragPending) {
        TPoint sp = FOwner->ClientToScreen(p);
        if (FOptions & hoDrag) {
            bool allowed = true;
            if (FOwner->OnHeaderDragging)
                FOwner->Fire(FOwner->OnHeaderDragging, this, FColumns->DownIndex, allowed);
            // DragStart is in screen coordinates, so the distance is measured there. The handler
            // above is asked on each move until the system's drag threshold is passed.
            if (allowed && (std::abs(sp.x - DragStart.x) > GetSystemMetrics(SM_CXDRAG) ||
                            std::abs(sp.y - DragStart.y) > GetSystemMetrics(SM_CYDRAG))) {
                FOwner->StopTimer(HeaderTimer);
                // With DownIndex cleared, the button release that ends the drag is not taken for a
                // click on the column.
                FColumns->DownIndex = FColumns->HoverIndex = NoColumn;
                RepaintHeader();
                BeginColumnDrag(sp, DragStart);
                FStates = (FStates & ~hsDragPending) | hsDragging;
            }
        }
    } else if (FStates & hsDragging)
        DragColumnTo(FOwner->ClientToScreen(p));
    else
        return false;
    Message.Result = 0;
    return true;
}

// Returns true when the header has used the message up. Sizing and dragging pass through FStates:
// a press sets a pending state, a move makes it active, and a release, Escape or loss of focus
// ends it.
bool TVTHeader::DispatchHeaderMessage(TMessage& Message)
{
    TBaseDataTree& tree = *FOwner;
    const THeaderStates tracking =
        hsColumnWidthTracking | hsColumnWidthTrackPending | hsHeightTracking | hsHeightTrackPending;
    switch (Message.Msg) {
    case WM_KILLFOCUS:
    case WM_KEYDOWN: {
        if (Message.Msg == WM_KEYDOWN && Message.WParam != VK_ESCAPE)
            return false;
        if (FStates & hsDragging) {
            // A cancelled column drag changes no order and tells nobody.
            ReleaseCapture();
            EndColumnDragImage();
            FStates &= ~hsDragging;
            FColumns->DropTarget = NoColumn;
            RepaintHeader();
            Message.Result = 0;
            return true;
        }
        bool result = false;
        // Sizing is ended here but not undone: the width or height reached so far stays, so the
        // handlers fire just as after a button release.
        if (FStates & (hsColumnWidthTracking | hsHeightTracking)) {
            ReleaseCapture();
            if ((FStates & hsColumnWidthTracking) && tree.OnAfterColumnWidthTracking)
                tree.Fire(tree.OnAfterColumnWidthTracking, this, FColumns->TrackIndex);
            if ((FStates & hsHeightTracking) && tree.OnAfterHeaderHeightTracking)
                tree.Fire(tree.OnAfterHeaderHeightTracking, this);
            Message.Result = 0;
            result = true;
        }
        FStates &= ~tracking;
        return result;
    }
    case WM_SETCURSOR: {
        // The cursor stays as it is during sizing or dragging. Skipping CursorAt also protects
        // TrackIndex, which its splitter search would overwrite.
        if (FStates) {
            Message.Result = 1;
            return true;
        }
        POINT sp;
        GetCursorPos(&sp);
        HCURSOR cursor = CursorAt(tree.ScreenToClient(TPoint(sp.x, sp.y)));
        if (!cursor || cursor == TreeCursorHandle(crDefault))
            return false;
        ::SetCursor(cursor);
        Message.Result = 1;
        return true;
    }
    case WM_NCMOUSEMOVE: {
        TPoint p = tree.ScreenToClient(MessagePoint(Message));
        if (tree.OnHeaderMouseMove)
            tree.Fire(tree.OnHeaderMouseMove, this, CurrentShiftState(), p.x, p.y + FHeight);
        // UpdateHoverIndex has to run first, because the second test compares DownIndex with the
        // hover index it has just set.
        if (InHeader(p) && (UpdateHoverIndex(p) || FColumns->DownIndex != FColumns->HoverIndex))
            tree.StartTimer(HeaderTimer, HeaderTimerPeriod);
        return false;
    }
    case WM_TIMER: {
        if (Message.WParam != HeaderTimer)
            return false;
        // WM_TIMER carries no mouse position, so the cursor is asked directly.
        POINT sp;
        GetCursorPos(&sp);
        TPoint p = tree.ScreenToClient(TPoint(sp.x, sp.y));
        // The hover follows the cursor here too: a press must not be dropped for a hover index that a
        // message of the client area cleared while the mouse stayed on the column.
        if (InHeader(p)) {
            UpdateHoverIndex(p);
            // The timer keeps running while nothing is pressed or the mouse is on the pressed
            // column. Once the mouse is over another column or off the header, the code below
            // drops hover and press and stops the timer.
            if (FColumns->DownIndex < 0 || FColumns->DownIndex == FColumns->HoverIndex)
                return false;
        }
        tree.StopTimer(HeaderTimer);
        FColumns->HoverIndex = FColumns->ClickIndex = FColumns->DownIndex = NoColumn;
        Message.Result = 0;
        RepaintHeader();
        return true;
    }
    // The client message matters too, since the height splitter and the splitter after the fixed
    // columns reach into the client area.
    case WM_NCLBUTTONDOWN:
    case WM_LBUTTONDOWN: {
        if (Application)
            Application->CancelHint();
        tree.StopTimer(ScrollTimer);
        tree.StopTimer(EditTimer);
        // A scroll or edit that was waiting or running must not go on once the button is pressed
        // here.
        tree.DoStateChange(0, TS(tsScrollPending, tsScrolling, tsEditPending));
        TPoint p = MessagePoint(Message);
        if (Message.Msg == WM_NCLBUTTONDOWN) {
            // Kept in screen coordinates, before p is converted, because the drag threshold and
            // BeginColumnDrag work with screen points.
            DragStart = p;
            p = tree.ScreenToClient(p);
        }
        TShiftState shift = CurrentShiftState();
        bool result = false;
        // The order sets the priority: height splitter, then column splitter, then a press on the
        // column itself.
        if ((FOptions & hoHeightResize) && InHeaderSplitterArea(p)) {
            TrackStart = p;
            FColumns->HoverIndex = NoColumn;
            if (tree.OnBeforeHeaderHeightTracking)
                tree.Fire(tree.OnBeforeHeaderHeightTracking, this, shift);
            FStates |= hsHeightTrackPending;
            // The capture turns the following moves and the release into client messages,
            // WM_MOUSEMOVE and WM_LBUTTONUP, even when the mouse is over the header or outside the
            // window.
            SetCapture(tree.Handle());
            Message.Result = 0;
            result = true;
        } else if (IsInColumnSplitter(p)) {
            TrackStart = p;
            FColumns->HoverIndex = NoColumn;
            if (tree.OnBeforeColumnWidthTracking)
                tree.Fire(tree.OnBeforeColumnWidthTracking, this, FColumns->TrackIndex, shift);
            FStates |= hsColumnWidthTrackPending;
            SetCapture(tree.Handle());
            Message.Result = 0;
            result = true;
        } else if (InHeader(p)) {
            // A press that cannot become a drag takes no capture, so its release over the header
            // arrives as WM_NCLBUTTONUP.
            TColumnIndex pressed = UpdateDownIndex(p);
            if ((FOptions & hoDrag) && FColumns->IsValidColumn(pressed) &&
                ((*FColumns)[pressed].Options() & coDraggable)) {
                FStates |= hsDragPending;
                SetCapture(tree.Handle());
                Message.Result = 0;
                result = true;
            }
        }
        if (InHeader(p) && tree.OnHeaderMouseDown)
            tree.Fire(tree.OnHeaderMouseDown, this, mbLeft, shift, p.x, p.y + FHeight);
        return result;
    }
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN: {
        // These buttons set no pressed column, which is why their release forces the click.
        TPoint p = tree.ScreenToClient(MessagePoint(Message));
        if (InHeader(p) && tree.OnHeaderMouseDown)
            tree.Fire(tree.OnHeaderMouseDown, this, Message.Msg == WM_NCRBUTTONDOWN ? mbRight : mbMiddle,
                      CurrentShiftState(), p.x, p.y + FHeight);
        return false;
    }
    case WM_MOUSEMOVE:
        return HeaderMouseMove(Message);
    case WM_NCLBUTTONUP:
    case WM_LBUTTONUP: {
        if (Application)
            Application->CancelHint();
        bool result = false;
        if (FStates) {
            ReleaseCapture();
            if (FStates & hsDragging) {
                TPoint drop = MessagePoint(Message);
                // With the capture held the release carries client coordinates, but DropColumn
                // expects screen ones.
                if (Message.Msg == WM_LBUTTONUP)
                    drop = tree.ClientToScreen(drop);
                DropColumn(drop);
            }
            Message.Result = 0;
            result = true;
        }
        if (Message.Msg == WM_NCLBUTTONUP) {
            TPoint p = tree.ScreenToClient(MessagePoint(Message));
            // The click must be handled before DownIndex is reset below, since it counts only if
            // the mouse is still on the pressed column.
            ProcessHeaderClick(p, mbLeft, false, false);
            if (tree.OnHeaderMouseUp)
                tree.Fire(tree.OnHeaderMouseUp, this, mbLeft, CurrentShiftState(), p.x, p.y + FHeight);
        } else {
            TPoint p = MessagePoint(Message);
            if (FColumns->DownIndex >= 0)
                ProcessHeaderClick(p, mbLeft, false, false);
            if (FStates && tree.OnHeaderMouseUp)
                tree.Fire(tree.OnHeaderMouseUp, this, mbLeft, KeysToShiftState(Message.WParam), p.x, p.y);
        }
        if (FColumns->TrackIndex >= 0) {
            if ((FStates & hsColumnWidthTracking) && tree.OnAfterColumnWidthTracking)
                tree.Fire(tree.OnAfterColumnWidthTracking, this, FColumns->TrackIndex);
            RepaintColumn(FColumns->TrackIndex);
            FColumns->TrackIndex = NoColumn;
        }
        if (FColumns->DownIndex >= 0) {
            RepaintColumn(FColumns->DownIndex);
            FColumns->DownIndex = NoColumn;
        }
        if ((FStates & hsHeightTracking) && tree.OnAfterHeaderHeightTracking)
            tree.Fire(tree.OnAfterHeaderHeightTracking, this);
        // Cleared last, because the handlers above are chosen by the state that is just ending.
        FStates &= ~(hsDragging | hsDragPending | tracking);
        return result;
    }
    case WM_NCRBUTTONUP:
    case WM_NCMBUTTONUP: {
        if (Application)
            Application->CancelHint();
        TPoint p = tree.ScreenToClient(MessagePoint(Message));
        TMouseButton button = Message.Msg == WM_NCRBUTTONUP ? mbRight : mbMiddle;
        bool inHeader = InHeader(p);
        if (inHeader) {
            ProcessHeaderClick(p, button, true, false);
            if (tree.OnHeaderMouseUp)
                tree.Fire(tree.OnHeaderMouseUp, this, button, CurrentShiftState(), p.x, p.y + FHeight);
        }
        FColumns->DownIndex = FColumns->TrackIndex = NoColumn;
        if (button == mbRight && inHeader) {
            // The header's own menu comes first. The handler is asked for one only when none is
            // assigned.
            TPopupMenu* menu = FPopupMenu ? FPopupMenu.Get() : DoGetHeaderPopupMenu(ColumnAtClientPoint(p), p);
            if (menu) {
                tree.StopTimer(ScrollTimer);
                tree.StopTimer(HeaderTimer);
                FColumns->HoverIndex = NoColumn;
                tree.DoStateChange(0, TS(tsScrollPending, tsScrolling));
                menu->PopupComponent = &tree;
                // The message already holds screen coordinates, which the menu takes, so nothing
                // is converted.
                TPoint sp = MessagePoint(Message);
                menu->Popup(sp.x, sp.y);
            }
        }
        return Message.Msg == WM_NCRBUTTONUP && inHeader;
    }
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDBLCLK:
    case WM_LBUTTONDBLCLK: {
        TPoint p = MessagePoint(Message);
        if (Message.Msg != WM_LBUTTONDBLCLK)
            p = tree.ScreenToClient(p);
        bool left = Message.Msg == WM_NCLBUTTONDBLCLK || Message.Msg == WM_LBUTTONDBLCLK;
        if ((FOptions & hoHeightDblClickResize) && InHeaderSplitterArea(p) && FDefaultHeight > 0) {
            bool allowed = true;
            if (tree.OnHeaderHeightDblClickResize)
                tree.Fire(tree.OnHeaderHeightDblClickResize, this, p, CurrentShiftState(), allowed);
            if (allowed && FDefaultHeight > 0)
                SetHeight(FMinHeight);
            Message.Result = 0;
            return true;
        }
        // The splitter test runs first, so TrackIndex belongs to this double click and not to an
        // earlier search.
        if (IsInColumnSplitter(p) && left && (FOptions & hoDblClickResize) && FColumns->TrackIndex >= 0) {
            bool allowed = true;
            if (tree.OnColumnWidthDblClickResize)
                tree.Fire(tree.OnColumnWidthDblClickResize, this, FColumns->TrackIndex, CurrentShiftState(),
                          p, allowed);
            if (allowed) {
                // The range is given in positions, not column indices. Using the same position for
                // both ends limits the fit to this column.
                int pos = int((*FColumns)[FColumns->TrackIndex].Position());
                AutoFitColumns(true, smaUseColumnOption, pos, pos);
            }
            Message.Result = 0;
            return true;
        }
        // Windows sends the double click in place of the second press, so DownIndex is unset and
        // the click has to be forced. The release that follows finds no pressed column and raises
        // no further click.
        if (InHeader(p) && Message.Msg != WM_LBUTTONDBLCLK)
            ProcessHeaderClick(p,
                               Message.Msg == WM_NCRBUTTONDBLCLK   ? mbRight
                               : Message.Msg == WM_NCMBUTTONDBLCLK ? mbMiddle
                                                                   : mbLeft,
                               true, true);
        return false;
    }
    }
    return false;
}
