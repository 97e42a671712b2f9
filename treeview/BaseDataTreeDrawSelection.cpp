// The rubber band: nodes are selected by dragging a rectangle over their captions, step by step touching
// only the rows that entered or left it; and the auto-scroll and wheel that move the view meanwhile.
// Part of TBaseDataTree (BaseDataTree.h).
#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <cmath>

#include "framework/Forms.h"
#include "treeview/BaseDataTree.h"
#include "treeview/BaseDataTreeExchange.h"
#include "treeview/DataTreeHeader.h"
#include "treeview/TreeDragDrop.h"

namespace {

// A band dragged up or to the left has its right edge before its left one or its bottom above its
// top, and the overlap tests need ordered edges: (50, 30, 10, 5) becomes (10, 5, 50, 30).
TRect NormalizeRect(const TRect& R)
{
    return TRect(std::min(R.left, R.right), std::min(R.top, R.bottom), std::max(R.left, R.right),
                 std::max(R.top, R.bottom));
}

} // namespace

// Moves the free corner of the band to the pointer and tells whether the band now differs from the
// last one. It has to run before UpdateDrawSelection, which takes both of its rectangles from the
// fields set here.
bool TBaseDataTree::UpdateSelectionRect(int X, int Y)
{
    // While the drag is still pending the last rectangle stays as it was, so the first real step
    // compares the whole new band with the starting one and misses no row.
    if (HasState(tsDrawSelecting))
        FLastSelRect = FNewSelRect;
    // Sideways the band is kept in content coordinates, limited to the content or the client area,
    // whichever is wider.
    FNewSelRect.right = std::clamp(X + FEffectiveOffsetX, 0, std::max(ClientWidth(), RangeX()));
    // The offset is zero or negative, so subtracting it gives the height within the whole tree, in
    // 64 bits. The rectangle stores it relative to the origin: Y 50 at offset -1000 is 1050, and
    // with an origin of 900 the bottom becomes 150.
    int64_t bottom = int64_t(Y) - FOffsetY;
    bottom = std::clamp<int64_t>(bottom, 0, std::max<int64_t>(ClientHeight(), RangeY()));
    FNewSelRect.bottom = SaturatedInt(bottom - FSelRectOriginY);
    return !(FNewSelRect == FLastSelRect);
}

// Compares the last band with the new one and brings the selection in line with the difference.
// The result is true when at least one node changed, which tells the caller that more than the
// band itself needs painting.
bool TBaseDataTree::UpdateDrawSelection(int, int)
{
    if (!FRoot->FirstChild || !HasState(tsDrawSelecting))
        return false;
    TRect oldRect = NormalizeRect(FLastSelRect), newRect = NormalizeRect(FNewSelRect);
    // The walk below gathers newly covered nodes in this cache, so it must start empty or nodes of
    // an earlier step would be added as well.
    ClearNodeCache();
    TDataTreeColumns& columns = FHeader->Columns();
    TColumnIndex main = FHeader->MainColumn();
    TAlignment alignment = FAlignment;
    // Without columns the captions read in the tree's own direction.
    TBiDiMode bidi = BiDiMode();
    int nodeLeft = 0, nodeRight = ClientWidth();
    if (FHeader->HasColumns() && columns.IsValidColumn(main)) {
        alignment = columns[main].Alignment();
        bidi = columns[main].BiDiMode();
        int left, right;
        columns.GetColumnBounds(main, left, right);
        // Both the captions and the rectangles are in tree coordinates.
        nodeLeft = left;
        nodeRight = right;
    }
    bool changed =
        CollectDrawSelection(main, nodeLeft, nodeRight, alignment, bidi != bdLeftToRight, oldRect, newRect);
    // The walk only marks the nodes to drop and caches those to add. The selection itself is
    // brought up to date here, in one go and with one change notification for the whole step.
    if (changed) {
        CompactSelection();
        if (!FTempNodeCache.empty())
            AddNodesToSelection(FTempNodeCache.data(), int(FTempNodeCache.size()), false);
        ClearNodeCache();
        NotifyChange(nullptr);
    }
    return changed;
}

// Visits each row between the smaller top and the larger bottom of the two bands once, and flips or follows
// every node whose caption one band covers and the other does not. Captions start at the main column's
// left edge, or at its right edge when it reads right to left; the alignment then counts from that edge.
bool TBaseDataTree::CollectDrawSelection(int MainColumn, int NodeLeft, int NodeRight, TAlignment Alignment,
                                         bool RightToLeft, const TRect& OldRect, const TRect& NewRect)
{
    // Left and right swap when the column reads right to left; centred captions are the same
    // either way.
    if (RightToLeft && Alignment != taCenter)
        Alignment = Alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    // The caption's own edge at the reading start: with this alignment it stays there whatever its width.
    TAlignment startAlignment = RightToLeft ? taRightJustify : taLeftJustify;
    int maxValue = std::max(OldRect.bottom, NewRect.bottom);
    bool withCtrl = (FDrawSelShiftState & ssCtrl) != 0;
    // Without check support there is no image list and the offset is 0, so check boxes then take
    // no room in the lead of a caption. The 2 added to each image width is the gap behind the
    // image.
    TCustomImageList* checks = (FOptions->MiscOptions() & toCheckSupport) ? CheckImages() : nullptr;
    int checkOffset = checks ? checks->Width() + 2 : 0;
    int imageOffset = FImages ? FImages->Width() + 2 : 0;
    int stateImageOffset = FStateImages ? FStateImages->Width() + 2 : 0;
    TDataTreeColumns& columns = FHeader->Columns();
    bool autoSpan = FHeader->HasColumns() && (FOptions->AutoOptions() & toAutoSpanColumns);
    bool simple = (FOptions->SelectionOptions() & toSimpleDrawSelection) != 0;
    int64_t firstTop;
    // The lookup needs a height in the whole tree, while the rectangles count from the origin.
    // With an origin of 5000 and a band top of -40 it asks for 4960; if that row starts at 4950,
    // the walk begins at -50.
    PDataNode node = GetNodeAt(0, FSelRectOriginY + std::min(OldRect.top, NewRect.top), false, firstTop);
    if (!node)
        return false;
    // The band lies near its origin, so the rows it touches are within an int of it.
    int currentTop = int(firstTop - FSelRectOriginY);
    bool result = false;
    // How far the node's content starts from the reading-start edge of the column.
    int indent =
        FMargin + int(GetNodeLevel(node) + ((FOptions->PaintOptions() & toShowRoot) ? 1 : 0)) * int(FIndent);
    while (node && currentTop <= maxValue) {
        int nextTop = currentTop + int(GetNodeHeight(node));
        // Sideways touching edges count as covered, but vertically they do not. For a row from 20
        // to 38, a band from 38 to 60 misses it, and so does one that ends at 20.
        auto inside = [&](const TRect& R, int Left, int Right) {
            return R.left <= Right && R.right >= Left && R.top < nextTop && currentTop < R.bottom;
        };
        bool inOld, inNew;
        // In the simple mode only the height of the band matters: a row is covered even where the
        // band passes beside its caption, and no images or widths need to be looked up.
        if (simple) {
            inOld = OldRect.top < nextTop && currentTop < OldRect.bottom;
            inNew = NewRect.top < nextTop && currentTop < NewRect.bottom;
        } else {
            int lead = indent;
            if (node->CheckType != ctNone)
                lead += checkOffset;
            // The offset is tested first, so a node is not asked for an image when there is no
            // image list to draw it from.
            if (imageOffset && HasImage(node, ikNormal, MainColumn))
                lead += imageOffset;
            if (stateImageOffset && HasImage(node, ikState, MainColumn))
                lead += stateImageOffset;
            // The room for the caption: from behind the images to the column's far end, which reaches over
            // the empty cells that follow in reading order when the caption may span them.
            int roomLeft = NodeLeft, roomRight = NodeRight;
            if (autoSpan && MainColumn >= 0) {
                auto following = [&](TColumnIndex C) {
                    return RightToLeft ? columns.GetPreviousVisibleColumn(C)
                                       : columns.GetNextVisibleColumn(C);
                };
                // The span ends at the first column that has content for this node or reads in the
                // other direction, and when no visible column is left.
                for (TColumnIndex next = following(MainColumn);
                     next >= 0 && ColumnIsEmpty(node, next) &&
                     (columns[next].BiDiMode() != bdLeftToRight) == RightToLeft;
                     next = following(next)) {
                    int l, r;
                    columns.GetColumnBounds(next, l, r);
                    if (RightToLeft)
                        roomLeft = l;
                    else
                        roomRight = r;
                }
            }
            if (RightToLeft)
                roomRight = NodeRight - lead;
            else
                roomLeft = NodeLeft + lead;
            // Until the width is known the caption is taken to fill its whole room. This also
            // stays the result when the caption is as wide as the room or wider.
            int textLeft = roomLeft, textRight = roomRight;
            // A band that reaches past the caption's start on the far side needs no caption width to decide.
            bool bandsPastStart = RightToLeft ? roomRight <= OldRect.right && roomRight <= NewRect.right
                                              : roomLeft >= OldRect.left && roomLeft >= NewRect.left;
            // Measuring the width is skipped where it cannot alter the outcome. Reading left to
            // right with the caption starting at 40 and both bands starting at 10, the caption's
            // right edge is beyond 10 whatever its width, so only whether a band reaches 40
            // counts.
            if (!(bandsPastStart && Alignment == startAlignment)) {
                int nodeWidth = GetNodeWidth(nullptr, node, MainColumn);
                if (nodeWidth < roomRight - roomLeft) {
                    if (Alignment == taLeftJustify)
                        textRight = roomLeft + nodeWidth;
                    else if (Alignment == taRightJustify)
                        textLeft = roomRight - nodeWidth;
                    else {
                        // In a room from 40 to 140, a centred caption 30 wide runs from (180 - 30)
                        // / 2 = 75 to 105.
                        textLeft = (roomLeft + roomRight - nodeWidth) / 2;
                        textRight = textLeft + nodeWidth;
                    }
                }
            }
            inOld = inside(OldRect, textLeft, textRight);
            inNew = inside(NewRect, textLeft, textRight);
        }
        // A node covered by both bands or by neither is left alone. That is what makes the Ctrl
        // flip happen once on entering and once on leaving, not at every mouse move.
        if (inOld != inNew) {
            result = true;
            ToggleDrawSelection(node, inNew, withCtrl);
        }
        currentTop = nextTop;
        PDataNode next = GetNextShownNoInit(node, true);
        // The indent is carried along from row to row, which saves finding the level of each node
        // anew. A difference of -2 with an FIndent of 18 takes 36 pixels off.
        if (next)
            indent += LevelDifference(node, next) * int(FIndent);
        node = next;
    }
    return result;
}

// A node the band has just covered or uncovered: with Ctrl its selection flips, else it follows the band.
void TBaseDataTree::ToggleDrawSelection(PDataNode Node, bool InNew, bool WithCtrl)
{
    // A flip on entering and another on leaving cancel out, so a node the band has only passed
    // over gets its former state back.
    if (WithCtrl) {
        if (Node->States & vsSelected)
            MarkUnselected(Node);
        else
            CacheNode(Node);
    } else if (InNew) {
        // A node that is selected already is not cached, so it is not added a second time.
        if (!(Node->States & vsSelected))
            CacheNode(Node);
    } else if (Node->States & vsSelected)
        MarkUnselected(Node);
}

// The drag has two phases: while pending, the band is only drawn; once it exceeds the system's
// drag distance, each move also updates the selection.
void TBaseDataTree::DrawSelectionMouseMove(int X, int Y)
{
    if (HasState(tsDrawSelPending)) {
        if (UpdateSelectionRect(X, Y)) {
            TRect r = NormalizeRect(FNewSelRect);
            // From band to client coordinates: sideways the scroll offset is taken off, vertically
            // the origin and the offset are added. An origin of 5000 with an offset of -4900
            // shifts the band down by 100.
            r.Offset(-FEffectiveOffsetX, SaturatedInt(FSelRectOriginY + FOffsetY));
            // Windows leaves out the right and bottom edges of a rectangle, so one pixel is added
            // to repaint the border of the band.
            RECT rr{r.left, r.top, r.right + 1, r.bottom + 1};
            InvalidateRect(FHandle, &rr, FALSE);
            UpdateWindow(FHandle);
        }
        if (std::abs(FNewSelRect.Width()) > GetSystemMetrics(SM_CXDRAG) ||
            std::abs(FNewSelRect.Height()) > GetSystemMetrics(SM_CYDRAG)) {
            // The old selection goes only when the drag really begins. It must go before the first
            // update, as nodes still selected then would not be cached and would be lost with the
            // clearing.
            if (HasState(tsClearPending)) {
                DoStateChange(0, TS(tsClearPending));
                ClearSelection();
            }
            // UpdateDrawSelection does nothing without this state, so it has to be set before the
            // call below.
            DoStateChange(TS(tsDrawSelecting), TS(tsDrawSelPending));
            if (FHeader->HasColumns())
                FFocusedColumn = FHeader->MainColumn();
            if (UpdateDrawSelection(X, Y))
                Invalidate();
        }
        return;
    }
    // During auto-scroll AutoScrollStep moves the band itself, from the current pointer position,
    // so mouse moves are ignored here.
    if (!HasState(tsDrawSelecting) || HasState(tsScrolling))
        return;
    if (UpdateSelectionRect(X, Y)) {
        if (UpdateDrawSelection(X, Y))
            Invalidate();
        else {
            // No node changed, so repainting the area that the old and the new band take up
            // together is enough.
            TRect a = NormalizeRect(FLastSelRect), b = NormalizeRect(FNewSelRect);
            int shift = SaturatedInt(FSelRectOriginY + FOffsetY);
            RECT u{std::min(a.left, b.left) - FEffectiveOffsetX, std::min(a.top, b.top) + shift,
                   std::max(a.right, b.right) - FEffectiveOffsetX + 1,
                   std::max(a.bottom, b.bottom) + shift + 1};
            InvalidateRect(FHandle, &u, FALSE);
        }
        UpdateWindow(FHandle);
    }
}

// ============================================================================================== auto-scroll

bool TBaseDataTree::IsOleDropTarget()
{
    return FExchange->DragManager && FExchange->DragManager->IsDropTarget();
}

// Panning scrolls even when the auto-scroll option is off. Any state set in the header blocks
// both.
bool TBaseDataTree::AutoScrollAllowed()
{
    bool panning = HasState(tsWheelPanning) || HasState(tsWheelScrolling);
    return ((FOptions->AutoOptions() & toAutoScroll) || panning) && !FHeader->States() &&
           (IsMouseSelecting() || IsOleDropTarget() || HasState(tsVCLDragging) || panning);
}

unsigned TBaseDataTree::AutoScrollDirections(int X, int Y)
{
    if (!AutoScrollAllowed())
        return 0;
    unsigned result = 0;
    // While panning, the distance from the starting point decides, not the edges of the window. Up
    // to 8 pixels either way is a resting zone: dx 12 gives right, dx -8 gives nothing.
    if (HasState(tsWheelPanning) || HasState(tsWheelScrolling)) {
        int dx = X - FLastClickPos.x, dy = Y - FLastClickPos.y;
        if (dx < -8)
            result |= sdLeft;
        else if (dx > 8)
            result |= sdRight;
        if (dy < -8)
            result |= sdUp;
        else if (dy > 8)
            result |= sdDown;
        return result;
    }
    // The edge zone is one default node high or wide, and a direction counts only while content is
    // hidden on that side. With a client height of 400, an offset of -600 and a range of 1000 the
    // end is in view, so down is not set.
    int zone = int(FDefaultNodeHeight);
    if (X < zone && FEffectiveOffsetX != 0)
        result |= sdLeft;
    if (ClientWidth() + FEffectiveOffsetX < RangeX() && X > ClientWidth() - zone)
        result |= sdRight;
    if (Y < zone && FOffsetY != 0)
        result |= sdUp;
    if (ClientHeight() - FOffsetY < RangeY() && Y > ClientHeight() - zone)
        result |= sdDown;
    // A drag that only passes an edge on its way must not scroll the view away from under it: the pointer
    // has to rest near the edge for a while first.
    if (result && (IsOleDropTarget() || (HasState(tsVCLDragging) && FHandle &&
                                         FindDragTarget(ClientToScreen(TPoint(X, Y)), false) == this))) {
        DWORD now = timeGetTime();
        // Zero means that no wait has begun, so a clock reading of 0 is stored as 1. The unsigned
        // subtraction below stays right when the clock wraps round.
        if (!FDragScrollStart)
            FDragScrollStart = std::max<DWORD>(now, 1);
        if (now - FDragScrollStart < AutoScrollDelay)
            result = 0;
    }
    return result;
}

void TBaseDataTree::UpdateAutoScroll(int X, int Y)
{
    FScrollDirections = AutoScrollDirections(X, Y);
    // Panning runs on a timer of its own pace, started by BeginWheelPanning, so the scroll states
    // and the timer are left alone.
    if (HasState(tsWheelPanning) || HasState(tsWheelScrolling))
        return;
    if (FScrollDirections) {
        // The timer is started once; further moves within the zone do not restart the delay.
        if (!HasState(tsScrolling) && !HasState(tsScrollPending)) {
            DoStateChange(TS(tsScrollPending));
            StartTimer(ScrollTimer, AutoScrollDelay);
        }
    } else if (HasState(tsScrolling) || HasState(tsScrollPending)) {
        StopTimer(ScrollTimer);
        DoStateChange(0, TS(tsScrollPending, tsScrolling));
    }
}

void TBaseDataTree::AutoScrollStep()
{
    // The position is asked from the system because the tree must keep scrolling while the pointer
    // rests and no mouse messages arrive.
    POINT p;
    GetCursorPos(&p);
    TPoint clientP = ScreenToClient(TPoint(p.x, p.y));
    TRect r(0, 0, ClientWidth(), ClientHeight());
    TPoint topLeft = ClientToScreen(TPoint(0, 0));
    r.Offset(topLeft.x, topLeft.y);
    bool inRect = r.Contains(TPoint(p.x, p.y));
    bool panning = HasState(tsWheelPanning) || HasState(tsWheelScrolling);
    if (IsMouseSelecting() || inRect || panning) {
        int dx = 0, dy = 0;
        // Outside the window the step is multiplied by the distance to the edge, so the view moves
        // faster the further the pointer is away: a step of 18 at 5 pixels makes 90.
        int step = std::min(int(FScrollBarOptions->VerticalIncrement()), ClientHeight());
        int hstep = int(FScrollBarOptions->HorizontalIncrement());
        if (FScrollDirections & sdUp) {
            // Panning takes the resting zone off the distance, so movement starts slowly: 20
            // pixels above the starting point scroll by 12. A positive dy moves the view up, a
            // negative one down.
            dy = panning ? FLastClickPos.y - clientP.y - 8 : inRect ? step : step * std::abs(r.top - p.y);
            // A direction whose end is reached is dropped, which lets the check at the end of this
            // method stop the timer when none is left.
            if (FOffsetY == 0)
                FScrollDirections &= ~sdUp;
        }
        if (FScrollDirections & sdDown) {
            dy = panning  ? FLastClickPos.y - clientP.y + 8
                 : inRect ? -step
                          : -step * std::abs(p.y - r.bottom);
            if (ClientHeight() - FOffsetY == RangeY())
                FScrollDirections &= ~sdDown;
        }
        if (FScrollDirections & sdLeft) {
            dx = panning ? FLastClickPos.x - clientP.x - 8 : inRect ? hstep : hstep * std::abs(r.left - p.x);
            if (FEffectiveOffsetX == 0)
                FScrollDirections &= ~sdLeft;
        }
        if (FScrollDirections & sdRight) {
            dx = panning  ? FLastClickPos.x - clientP.x + 8
                 : inRect ? -hstep
                          : -hstep * std::abs(p.x - r.right);
            if (ClientWidth() + FEffectiveOffsetX == RangeX())
                FScrollDirections &= ~sdRight;
        }
        // dx counts towards the content's left end; right to left the offset counts from its right end.
        if (UseRightToLeftAlignment())
            dx = -dx;
        if (IsMouseSelecting()) {
            // The content moves under a resting pointer, so the band's free corner has to be
            // worked out again after the scroll, and the selection after that.
            if (ApplyScrollOffsets(FOffsetX + dx, FOffsetY + dy, AllScrollUpdateFlags, nullptr)) {
                bool rectChanged = UpdateSelectionRect(clientP.x, clientP.y);
                if (UpdateDrawSelection(clientP.x, clientP.y) || rectChanged)
                    Invalidate();
            }
        } else if (dx || dy)
            ApplyScrollOffsets(FOffsetX + dx, FOffsetY + dy, AllScrollUpdateFlags, nullptr);
        if (FHandle)
            UpdateWindow(FHandle);
    }
    // While panning the timer keeps running without a direction, since the pointer may leave the
    // resting zone again; EndWheelPanning stops it.
    if (!FScrollDirections && !panning) {
        StopTimer(ScrollTimer);
        DoStateChange(0, TS(tsScrollPending, tsScrolling));
    }
}

namespace {

constexpr wchar_t PanningWindowClass[] = L"VTPanningWindow";

LRESULT CALLBACK PanningWindowProcedure(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg != WM_PAINT)
        return DefWindowProcW(Wnd, Msg, WParam, LParam);
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even without a picture, because they validate the window;
    // otherwise Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(Wnd, &ps);
    auto image = reinterpret_cast<HBITMAP>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
    if (HDC source = image ? CreateCompatibleDC(dc) : nullptr) {
        HGDIOBJ old = SelectObject(source, image);
        BitBlt(dc, 0, 0, 32, 32, source, 0, 0, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
    }
    EndPaint(Wnd, &ps);
    return 0;
}

// The picture's shape: every run of pixels in a row that is not the key colour magenta.
HRGN RegionFromPicture(HBITMAP Image)
{
    BITMAP info{};
    GetObjectW(Image, sizeof(info), &info);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Image);
    for (int y = 0; y < info.bmHeight; ++y)
        for (int x = 0; x < info.bmWidth;) {
            // Skips the magenta pixels, then takes the others as one run: 3 magenta pixels
            // followed by 10 others give a strip from 3 to 13, one pixel high. A row that ends in
            // magenta leaves an empty run, which is not added.
            while (x < info.bmWidth && GetPixel(dc, x, y) == RGB(255, 0, 255))
                ++x;
            int start = x;
            while (x < info.bmWidth && GetPixel(dc, x, y) != RGB(255, 0, 255))
                ++x;
            if (x > start) {
                HRGN run = CreateRectRgn(start, y, x, y + 1);
                CombineRgn(region, region, run, RGN_OR);
                DeleteObject(run);
            }
        }
    // The picture has to leave this device context before the paint procedure can select it into
    // another. The region returned belongs to the caller.
    SelectObject(dc, old);
    DeleteDC(dc);
    return region;
}

} // namespace

void TBaseDataTree::BeginWheelPanning(TPoint Position)
{
    // The same timer serves auto-scroll and panning, so a running one is stopped first and
    // restarted below at the panning pace.
    StopTimer(ScrollTimer);
    FLastClickPos = Position;
    // The states are set before the picture is loaded because EndWheelPanning, which cleans up on
    // failure, returns at once without them.
    DoStateChange(TS(tsWheelPanning, tsWheelScrolling));
    if (FHandle) {
        HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW existing{};
        // A class left under this name with another window procedure is unregistered, so that the
        // check below registers it anew with the default one.
        if (GetClassInfoW(instance, PanningWindowClass, &existing) && existing.lpfnWndProc != DefWindowProcW)
            UnregisterClassW(PanningWindowClass, instance);
        if (!GetClassInfoW(instance, PanningWindowClass, &existing)) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = instance;
            wc.lpszClassName = PanningWindowClass;
            RegisterClassW(&wc);
        }
        // The mark shows the directions the tree can scroll in.
        bool wide = RangeX() > ClientWidth(), tall = RangeY() > ClientHeight();
        const wchar_t* name = wide && tall ? L"VT_MOVEALL" : wide ? L"VT_MOVEEW" : L"VT_MOVENS";
        FPanningImage = static_cast<HBITMAP>(LoadImageW(instance, name, IMAGE_BITMAP, 0, 0, 0));
        BITMAP info{};
        if (!FPanningImage || !GetObjectW(FPanningImage, sizeof(info), &info) || info.bmHeight < 1) {
            EndWheelPanning();
            throw EDataTreeAssertion(L"Invalid wheel panning image.");
        }
        // The window is 32 pixels square and is moved back by 16 both ways, so that its middle
        // lies on the starting point.
        POINT origin{Position.x, Position.y};
        ::ClientToScreen(FHandle, &origin);
        FPanningWindow =
            CreateWindowExW(WS_EX_TOOLWINDOW, PanningWindowClass, nullptr, WS_POPUP, origin.x - 16,
                            origin.y - 16, 32, 32, FHandle, nullptr, instance, nullptr);
        if (FPanningWindow) {
            // The system takes over the region with this call, so it is not deleted here. The
            // picture stays with the tree and is deleted in EndWheelPanning.
            SetWindowRgn(FPanningWindow, RegionFromPicture(FPanningImage), FALSE);
            // The picture is stored before the procedure is exchanged, since the procedure reads
            // it from there when painting.
            SetWindowLongPtrW(FPanningWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(FPanningImage));
            SetWindowLongPtrW(FPanningWindow, GWLP_WNDPROC,
                              reinterpret_cast<LONG_PTR>(&PanningWindowProcedure));
            ShowWindow(FPanningWindow, SW_SHOWNOACTIVATE);
        }
        UpdateWindow(FHandle);
        // With the capture the tree also gets the mouse moves made outside its window.
        SetCapture(FHandle);
        UpdatePanningCursor(Position.x, Position.y);
    }
    StartTimer(ScrollTimer, 20);
}

// The pointer shows which way the view moves, or the directions it can move in while it rests near the
// origin.
void TBaseDataTree::UpdatePanningCursor(int X, int Y)
{
    int dx = X - FLastClickPos.x, dy = Y - FLastClickPos.y;
    bool wide = RangeX() > ClientWidth(), tall = RangeY() > ClientHeight();
    const wchar_t* name;
    if (std::abs(dx) > 7 || std::abs(dy) > 7) {
        auto band = [dy](const wchar_t* Up, const wchar_t* Level, const wchar_t* Down) {
            return dy < -8 ? Up : dy < 9 ? Level : Down;
        };
        // Only a tree that scrolls both ways shows diagonals: dx -20 with dy -20 gives VT_MOVENW,
        // dx -20 with dy 0 gives VT_MOVEW. Otherwise the pointer keeps to the one axis.
        if (wide && tall) {
            if (dx < -8)
                name = band(L"VT_MOVENW", L"VT_MOVEW", L"VT_MOVESW");
            else if (dx < 9)
                name = Y < FLastClickPos.y ? L"VT_MOVEN" : L"VT_MOVES";
            else
                name = band(L"VT_MOVENE", L"VT_MOVEE", L"VT_MOVESE");
        } else if (wide)
            name = X < FLastClickPos.x ? L"VT_MOVEW" : L"VT_MOVEE";
        else
            name = Y < FLastClickPos.y ? L"VT_MOVEN" : L"VT_MOVES";
    } else
        name = !wide ? L"VT_MOVENS" : tall ? L"VT_MOVEALL" : L"VT_MOVEEW";
    HCURSOR cursor = LoadCursorW(GetModuleHandleW(nullptr), name);
    // Loading the same cursor resource again yields the same handle, so the pointer is set only
    // when the direction has changed.
    if (cursor != FPanningCursor) {
        FPanningCursor = cursor;
        ::SetCursor(cursor);
    }
}

void TBaseDataTree::EndWheelPanning()
{
    // Calling this without panning does nothing, which lets CMMouseWheel call it for every turn of
    // the wheel.
    if (!HasState(tsWheelPanning) && !HasState(tsWheelScrolling))
        return;
    StopTimer(ScrollTimer);
    if (FHandle && GetCapture() == FHandle)
        ReleaseCapture();
    DoStateChange(0, TS(tsWheelPanning, tsWheelScrolling));
    if (FPanningWindow) {
        // The window goes before its picture, as its paint procedure still draws from that bitmap.
        DestroyWindow(FPanningWindow);
        FPanningWindow = nullptr;
    }
    if (FPanningImage) {
        DeleteObject(FPanningImage);
        FPanningImage = nullptr;
    }
    // Cursors loaded from resources are shared: forgetting the handle is all their release takes.
    FPanningCursor = nullptr;
    if (FHandle)
        ::SetCursor(TreeCursorHandle(Cursor()));
}

void TBaseDataTree::CMMouseWheel(TMessage& Message)
{
    EndWheelPanning();
    TShiftState shift = KeysToShiftState(GET_KEYSTATE_WPARAM(Message.WParam));
    int delta = GET_WHEEL_DELTA_WPARAM(Message.WParam);
    POINT p{LParamX(Message.LParam), LParamY(Message.LParam)};
    // When DoMouseWheel reports the turn as handled, the tree does not scroll by itself.
    if (DoMouseWheel(shift, delta, p)) {
        Message.Result = 1;
        return;
    }
    Message.Result = 1;
    // One notch of the wheel is 120; finer wheels send parts of it, which the fraction keeps.
    double factor = delta / 120.0;
    // The wheel moves the view sideways with Shift held, or when all rows fit into the window.
    if (RangeY() > ClientHeight() && !(shift & ssShift)) {
        double amount;
        // The preset value stays in force if the system setting cannot be read. One notch towards
        // the user with 3 lines of 18 pixels gives -54, which moves the view down.
        UINT lines = 3;
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        if ((shift & ssCtrl) || lines == WHEEL_PAGESCROLL)
            amount = ClientHeight() * factor;
        else
            amount = lines * factor * FDefaultNodeHeight;
        SetOffsetY(FOffsetY + int64_t(amount));
    } else {
        double amount;
        if (shift & ssCtrl)
            amount = (ClientWidth() - FHeader->Columns().GetVisibleFixedWidth()) * factor;
        else {
            // Sideways the wheel moves by the system's own setting for characters, not the one for lines.
            UINT chars = 3;
            SystemParametersInfoW(SPI_GETWHEELSCROLLCHARS, 0, &chars, 0);
            // Columns supply their own scroll width, and without them the scroll bar's increment
            // is used. A width of 50 with 3 characters and half a notch moves by 75.
            int width = FHeader->HasColumns() ? FHeader->Columns().GetScrollWidth()
                                              : int(FScrollBarOptions->HorizontalIncrement());
            amount = width * (chars * factor);
        }
        SetOffsetX(FOffsetX + int(amount));
    }
}
