// The tree's side of OLE drag and drop: starting a drag of its selection through the system's loop, and,
// as a drop target, tracking the node and mode under the pointer, scrolling near the edges, expanding a
// hovered node and suggesting an effect; the drop itself goes to OnDragDrop. Part of TBaseDataTree; the
// drag manager and the drag image live in TreeDragDrop.

#include <windows.h>

#include "treeview/BaseDataTreeExchange.h"
#include "treeview/DataTreeHeader.h"

namespace {

// The system's key state as a shift state; the mouse buttons come from the tree's own button states.
TShiftState DragShiftState(TBaseDataTree& Tree, DWORD KeyState)
{
    TShiftState shift = 0;
    if (KeyState & MK_SHIFT)
        shift |= ssShift;
    if (KeyState & MK_CONTROL)
        shift |= ssCtrl;
    if (KeyState & MK_ALT)
        shift |= ssAlt;
    // These states belong to the tree under the pointer, so a drag that began in another window
    // shows no button here unless this tree itself has one marked as down.
    if (Tree.HasState(tsLeftButtonDown))
        shift |= ssLeft;
    if (Tree.HasState(tsMiddleButtonDown))
        shift |= ssMiddle;
    if (Tree.HasState(tsRightButtonDown))
        shift |= ssRight;
    return shift;
}

// The source tree whose own drag image this target keeps up: one of this process whose image the system
// does not draw. (The system's target helper may exist while its source half could not take the picture;
// then only the tree's own image shows anything.)
TBaseDataTree* OwnImageSource(TObject* Source)
{
    // A null source, or one that is no tree, casts to null; callers then take the path that needs
    // no image upkeep.
    auto* tree = dynamic_cast<TBaseDataTree*>(Source);
    return tree && !(tree->DragImage()->States() & TVTDragImage::disSystemSupport) ? tree : nullptr;
}

} // namespace

// ============================================================================================ properties

IVTDragManager* TBaseDataTree::DragManager()
{
    // Created on first use and then kept: the application's handler is asked first, and the
    // built-in manager steps in when it supplies none.
    if (!FExchange->DragManager) {
        IVTDragManager* manager = DoCreateDragManager();
        if (!manager)
            manager = new TVTDragManager(this);
        *FExchange->DragManager.Out() = manager;
    }
    return FExchange->DragManager.Get();
}

IVTDragManager* TBaseDataTree::DoCreateDragManager()
{
    IVTDragManager* result = nullptr;
    if (OnCreateDragManager)
        Fire(OnCreateDragManager, this, result);
    return result;
}

TVTDragImage* TBaseDataTree::DragImage() const
{
    return FExchange->DragImage.get();
}

const std::vector<PDataNode>& TBaseDataTree::DragSelection() const
{
    return FExchange->DragSelection;
}

// Does nothing without a window, when already registered, or when the tree does not accept drops.
// The flag is set only if the system took the registration, so a failed attempt can be repeated by
// the next call.
void TBaseDataTree::RegisterDropTarget()
{
    if (!FHandle || FExchange->DropTargetRegistered || !(FOptions->MiscOptions() & toAcceptOLEDrop))
        return;
    TComPtr<IDropTarget> target;
    if (SUCCEEDED(DragManager()->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(target.Out()))))
        FExchange->DropTargetRegistered = RegisterDragDrop(FHandle, target.Get()) == S_OK;
}

void TBaseDataTree::RevokeDropTarget()
{
    if (FHandle && FExchange->DropTargetRegistered)
        RevokeDragDrop(FHandle);
    // Cleared even without a window, because a registration belongs to one window handle and the
    // next handle has to register anew.
    FExchange->DropTargetRegistered = false;
}

// ============================================================================================== as source

bool TBaseDataTree::DoDragAllowed(PDataNode Node, TColumnIndex Column)
{
    // Without a handler the answer is no, so in manual mode a press starts no drag.
    bool allowed = false;
    if (OnDragAllowed)
        Fire(OnDragAllowed, this, Node, Column, allowed);
    return allowed;
}

// A press on a cell counts only with toFullRowDrag. Automatic mode, or a drag already running,
// decides without the application; in manual mode OnDragAllowed decides, and it fires before the
// cell test. With a cell hit and full row drag off, the handler is therefore still called, but the
// result is false whatever it answers.
bool TBaseDataTree::PressStartsDrag(PDataNode Node, TColumnIndex Column, bool IsCellHit)
{
    if (DragType != dtOLE)
        return false;
    bool fullRowDrag = (FOptions->MiscOptions() & toFullRowDrag) != 0;
    bool autoDrag = (DragMode == dmAutomatic || Dragging()) && (!IsCellHit || fullRowDrag);
    if (Node && !autoDrag && DragMode == dmManual)
        autoDrag = DoDragAllowed(Node, Column) && (!IsCellHit || fullRowDrag);
    return autoDrag;
}

void TBaseDataTree::BeginDrag(bool Immediate, int Threshold)
{
    // The framework's own dragging of controls does not exist here: only system drags run.
    if (DragType != dtOLE || Dragging())
        return;
    // A negative threshold means the system's horizontal drag distance, which then serves both
    // axes. With 0 the first mouse move starts the drag, since no distance is below 0.
    FExchange->DragThreshold = Threshold < 0 ? GetSystemMetrics(SM_CXDRAG) : Threshold;
    if (Immediate)
        StartOleDrag(FLastClickPos);
    else
        DoStateChange(TS(tsOLEDragPending));
}

// Turns a pending drag into a real one once the pointer is far enough from the click on either
// axis. With a threshold of 4, a move by (3, 3) still waits, while (3, 4) starts the drag.
bool TBaseDataTree::MouseMoveStartsDrag(int X, int Y)
{
    if (!HasState(tsOLEDragPending))
        return false;
    int threshold = FExchange->DragThreshold;
    if (std::abs(X - FLastClickPos.x) < threshold && std::abs(Y - FLastClickPos.y) < threshold)
        return false;
    // The drag starts from the clicked point, not the current one, so the image is built around
    // what was pressed.
    StartOleDrag(FLastClickPos);
    return true;
}

// Runs a whole drag and returns only when it is over: it settles the selection, fixes the dragged
// nodes, runs the system's loop, and then cleans up in the same order on success and on failure.
void TBaseDataTree::StartOleDrag(TPoint P)
{
    DoEditCancelled();
    if (FCurrentHotNode) {
        InvalidateNode(FCurrentHotNode);
        FCurrentHotNode = nullptr;
    }
    // What is dragged is the selection, so a focused node outside it is added first; otherwise the
    // pressed node could be left behind.
    if (FFocusedNode && !(FFocusedNode->States & vsSelected)) {
        AddNodeToSelectionSilently(FFocusedNode, false);
        InvalidateNode(FFocusedNode);
    }
    // Pending repaints are carried out now, before the image is prepared and the system's loop
    // takes over.
    if (FHandle)
        UpdateWindow(FHandle);
    // ProcessOLEData reads this list from the source tree while tsOLEDragging is set. It is
    // therefore filled before the state is entered and emptied only after the state is left.
    FExchange->DragSelection = GetSortedSelection(true);
    DoStateChange(TS(tsOLEDragging), TS(tsOLEDragPending, tsClearPending));
    if (OnStartDrag)
        Fire(OnStartDrag, this);
    DWORD effect = DROPEFFECT_NONE;
    // The manager may go with an application handler during the drag: hold it until the end.
    TComPtr<IVTDragManager> manager(DragManager(), true);
    TComPtr<IDataObject> data(manager->DataObject());
    // OnEndDrag comes first, with the pointer in client coordinates (screen coordinates if there
    // is no window), then the missing button release, and the drag image ends last.
    auto finish = [&] {
        POINT pos{};
        GetCursorPos(&pos);
        if (FHandle)
            ::ScreenToClient(FHandle, &pos);
        if (OnEndDrag)
            Fire(OnEndDrag, this, pos.x, pos.y);
        OleDragFinished();
        FExchange->DragImage->EndDrag();
    };
    // The system's loop dispatches messages: a form released from a target's handler frees this tree
    // before the loop returns, and then nothing of it is left to finish.
    TFreeWatch tree(this);
    try {
        PrepareDragImage(P, data.Get());
        FLastDropMode = dmOnNode;
        // With no operations configured, copy, move and link are all offered to the target.
        DWORD allowed = DragOperations ? DragOperations : DWORD(doCopy | doMove | doLink);
        RunOleDragDrop(data.Get(), allowed, effect);
        manager->ForceDragLeave();
    } catch (...) {
        // The tree has been freed, so no member may be touched any more, and that rules out finish
        // as well; the exception just travels on.
        if (tree.Gone())
            throw;
        finish();
        DoStateChange(0, TS(tsOLEDragging));
        FExchange->DragSelection.clear();
        throw;
    }
    if (tree.Gone())
        return;
    finish();
    // The target moved nothing itself (it would have answered no effect): the source deletes what moved.
    if (effect == DROPEFFECT_MOVE && (FOptions->AutoOptions() & toAutoDeleteMovedNodes)) {
        BeginUpdate();
        try {
            // Handlers ran during the drag and may have removed some of these nodes, so each
            // pointer is checked against the tree before it is deleted.
            for (PDataNode node : FExchange->DragSelection)
                if (IsNodeOfTree(node))
                    DeleteNode(node, true);
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
    }
    DoStateChange(0, TS(tsOLEDragging));
    FExchange->DragSelection.clear();
}

// Effect is set to none before anything can fail, so an early return reads as a drag that did
// nothing. The data object and the manager's drop source interface are both required.
void TBaseDataTree::RunOleDragDrop(IDataObject* DataObject, DWORD AllowedEffects, DWORD& Effect)
{
    TComPtr<IDropSource> source;
    Effect = DROPEFFECT_NONE;
    if (!DataObject ||
        FAILED(DragManager()->QueryInterface(IID_IDropSource, reinterpret_cast<void**>(source.Out()))))
        return;
    // Blocks until the drop or the cancel. The leading :: picks the system function; without it
    // the name would find the tree's own DoDragDrop, which fires the drop event.
    HRESULT result = ::DoDragDrop(DataObject, source.Get(), AllowedEffects, &Effect);
    // A cancelled or failed drag reports no effect, whatever the target left in it.
    if (result != DRAGDROP_S_DROP)
        Effect = DROPEFFECT_NONE;
}

void TBaseDataTree::OleDragFinished()
{
    DoStateChange(0, TS(tsVCLDragPending, tsVCLDragging, tsUserDragObject));
    if (!FHandle)
        return;
    POINT pos{};
    GetCursorPos(&pos);
    ::ScreenToClient(FHandle, &pos);
    // Right is tested before middle, and left is the fallback when neither is marked as down.
    UINT message = HasState(tsRightButtonDown)    ? WM_RBUTTONUP
                   : HasState(tsMiddleButtonDown) ? WM_MBUTTONUP
                                                  : WM_LBUTTONUP;
    // The drag loop swallowed the release: the mouse handling ends its button state with this one.
    SendMessageW(FHandle, message, 0, MAKELPARAM(pos.x, pos.y));
}

void TBaseDataTree::PrepareDragImage(TPoint HotSpot, IDataObject* DataObject)
{
    if (!CanShowDragImage())
        return;
    // Horizontally in tree coordinates, vertically in client ones counted from the view's top row OriginY:
    // a view far down a tall tree lies beyond an int.
    int64_t originY = -FOffsetY;
    // Adding the horizontal offset turns the client x into a tree x; the y stays a client one and
    // is combined with originY where needed.
    TPoint p(HotSpot.x + FEffectiveOffsetX, HotSpot.y);
    // The image is centred on the hot spot. With a size of 200 by 50 and p at (30, 100), it spans
    // x from -70 to 130 and y from 75 to 125.
    TRect treeRect(p.x - DragWidth / 2, p.y - DragHeight / 2, p.x + DragWidth / 2, p.y + DragHeight / 2);
    TRect paintRect = treeRect;
    TPoint paintTarget(0, 0);
    // Nothing exists left of the content, so painting starts at 0 and is shifted inside the
    // bitmap. In the example left is -70: paintTarget.x becomes 70, and the hot spot stays at x
    // 100, the middle of the image.
    if (paintRect.left < 0) {
        paintTarget.x = -treeRect.left;
        paintRect.left = 0;
    }
    // The same for the space above the first row. In an unscrolled tree with top at -15, painting
    // starts at row 0 and lands 15 pixels down in the bitmap.
    if (originY + treeRect.top < 0) {
        paintTarget.y = int(-(originY + treeRect.top));
        paintRect.top = int(-originY);
    }
    TBitmap image(treeRect.Width(), treeRect.Height(), pf32bit);
    // The bitmap is filled with the colour later given as ColorKey, so areas where no node is
    // painted can be told from the nodes.
    image.Canvas()->Brush()->SetColor(Color());
    image.Canvas()->FillRect(TRect(0, 0, treeRect.Width(), treeRect.Height()));
    TVTInternalPaintOptions options = poDrawSelection | poSelectedOnly;
    if (DragImageKind == diMainColumnOnly)
        options |= poMainOnly;
    PaintTreeAt(image.Canvas(), paintRect, originY, paintTarget, options, pf32bit);
    // Back from tree to client x by taking the offset off again; both points then become screen
    // coordinates, which PrepareDrag receives.
    POINT position{treeRect.left - FEffectiveOffsetX, treeRect.top};
    POINT hot{HotSpot.x, HotSpot.y};
    if (FHandle) {
        ::ClientToScreen(FHandle, &position);
        ::ClientToScreen(FHandle, &hot);
    }
    TVTDragImage& dragImage = *FExchange->DragImage;
    dragImage.ColorKey = Color();
    dragImage.PrepareDrag(&image, TPoint(position.x, position.y), TPoint(hot.x, hot.y), DataObject);
}

// ============================================================================================== as target

DWORD TBaseDataTree::SuggestDropEffect(TObject* Source, TShiftState Shift, TPoint, DWORD AllowedEffects)
{
    // Within one tree the default is a move, from elsewhere a copy. If that effect is not allowed,
    // the whole allowed mask is returned, which may hold several bits: a source of this tree
    // allowing copy and link (1 | 4) gives 5.
    DWORD result;
    if (Source == this)
        result = (AllowedEffects & DROPEFFECT_MOVE) ? DROPEFFECT_MOVE : AllowedEffects;
    else
        result = (AllowedEffects & DROPEFFECT_COPY) ? DROPEFFECT_COPY : AllowedEffects;
    bool ctrl = Shift & ssCtrl, shift = Shift & ssShift, alt = Shift & ssAlt;
    // The pair is tested first, since either key alone would otherwise claim it. Where the effect
    // a key asks for is not allowed, the default above stands. Alt counts only without Ctrl and
    // Shift.
    if (ctrl && shift) {
        if (AllowedEffects & DROPEFFECT_LINK)
            result = DROPEFFECT_LINK;
    } else if (ctrl) {
        if (AllowedEffects & DROPEFFECT_COPY)
            result = DROPEFFECT_COPY;
    } else if (shift) {
        if (AllowedEffects & DROPEFFECT_MOVE)
            result = DROPEFFECT_MOVE;
    } else if (alt && (AllowedEffects & DROPEFFECT_LINK))
        result = DROPEFFECT_LINK;
    return result;
}

bool TBaseDataTree::DoDragOver(TObject* Source, TShiftState Shift, TDragState State, TPoint Pt,
                               TVTDropMode Mode, DWORD& Effect)
{
    // Refusal is the default: without a handler the callers turn the effect into none, so the tree
    // takes no drops.
    bool accept = false;
    if (OnDragOver)
        Fire(OnDragOver, this, Source, Shift, State, Pt, Mode, Effect, accept);
    return accept;
}

void TBaseDataTree::DoDragDrop(TObject* Source, IDataObject* DataObject, const TFormatArray& Formats,
                               TShiftState Shift, TPoint Pt, DWORD& Effect, TVTDropMode Mode)
{
    // Effect goes by reference: what the handler leaves in it decides the result of OleDragDrop
    // and what the source is told.
    if (OnDragDrop)
        Fire(OnDragDrop, this, Source, DataObject, Formats, Shift, Pt, Effect, Mode);
}

HRESULT TBaseDataTree::OleDragEnter(DWORD KeyState, TPoint Pt, DWORD& Effect)
{
    // The system calls in through COM, where a C++ exception must not escape, so a failure becomes
    // a result code.
    try {
        FDragScrollStart = 0;
        POINT client{Pt.x, Pt.y};
        if (FHandle)
            ::ScreenToClient(FHandle, &client);
        TShiftState shift = DragShiftState(*this, KeyState);
        TBaseDataTree* source = DragManager()->DragSource();
        Effect = SuggestDropEffect(source, shift, TPoint(client.x, client.y), Effect);
        // The handler is asked before the hit test, so it sees the drop mode of the previous
        // tracking. The target node and mode are set only if it accepts.
        if (!DoDragOver(source, shift, dsDragEnter, TPoint(client.x, client.y), FLastDropMode, Effect))
            Effect = DROPEFFECT_NONE;
        else {
            THitInfo hit;
            GetHitTestInfoAt(client.x, client.y, true, hit);
            if (hit.HitNode) {
                FDropTargetNode = hit.HitNode;
                // Off the label, the row's middle decides. For a row from 40 to 60, y 49 means
                // above and y 50 means below.
                TRect r = GetDisplayRect(hit.HitNode, FHeader->MainColumn(), false);
                if (hit.Has(hiOnItemLabel))
                    FLastDropMode = dmOnNode;
                else
                    FLastDropMode = client.y < (r.top + r.bottom) / 2 ? dmAbove : dmBelow;
            } else
                FLastDropMode = dmNowhere;
        }
        if (TBaseDataTree* imageSource = OwnImageSource(source))
            imageSource->DragImage()->ShowDragImage();
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Scrolls if needed, finds the node and mode under the pointer, repaints what changed, moves the
// image and only then asks the application. OleDragDrop calls it once more for the final point.
HRESULT TBaseDataTree::OleDragOver(TObject* Source, DWORD KeyState, TDragState DragState, TPoint Pt,
                                   DWORD& Effect)
{
    try {
        TBaseDataTree* sourceTree = OwnImageSource(Source);
        // With a source image to keep up, scrolling is limited to updating the scroll bars; the
        // content is repainted further down by UpdateWindowAndDragImage, which works around the
        // image.
        TScrollUpdateFlags flags = sourceTree ? sufUpdateScrollBars : AllScrollUpdateFlags;
        TPoint dragPos = Pt;
        POINT client{Pt.x, Pt.y};
        if (FHandle)
            ::ScreenToClient(FHandle, &client);
        // Near an edge the content scrolls under the pointer.
        int deltaX = 0, deltaY = 0;
        bool windowScrolled = false;
        FScrollDirections = AutoScrollDirections(client.x, client.y);
        int clientHeight = ClientHeight(), clientWidth = ClientWidth();
        // FOffsetY is 0 at the top and negative further down, so a positive delta scrolls up. A
        // step is at most one client height, so no row is jumped over.
        if (FScrollDirections & sdUp)
            deltaY =
                FOffsetY == 0 ? 0 : std::min<int>(clientHeight, int(FScrollBarOptions->VerticalIncrement()));
        // With a client height of 300 and a range of 1000, the bottom is reached at offset -700:
        // 300 + 700 equals the range and the delta is 0.
        if (FScrollDirections & sdDown)
            deltaY = clientHeight - FOffsetY == RangeY()
                         ? 0
                         : -std::min<int>(clientHeight, int(FScrollBarOptions->VerticalIncrement()));
        if (FScrollDirections & sdLeft)
            deltaX = FEffectiveOffsetX == 0 ? 0 : int(FScrollBarOptions->HorizontalIncrement());
        if (FScrollDirections & sdRight)
            deltaX = clientWidth + FEffectiveOffsetX == RangeX()
                         ? 0
                         : -int(FScrollBarOptions->HorizontalIncrement());
        // deltaX counts towards the content's left end; right to left the offset counts from its right end.
        if (UseRightToLeftAlignment())
            deltaX = -deltaX;
        if (deltaX || deltaY)
            windowScrolled = ApplyScrollOffsets(FOffsetX + deltaX, FOffsetY + deltaY, flags, nullptr);

        TShiftState shift = DragShiftState(*this, KeyState);
        THitInfo hit;
        // Tested after scrolling, so the hit is the node now under the pointer and not the one
        // that moved away.
        GetHitTestInfoAt(client.x, client.y, true, hit);
        bool onMark = hit.Has(hiOnItemLabel) || hit.Has(hiOnNormalIcon) || hit.Has(hiOnStateIcon);
        PDataNode node = hit.HitNode;
        // In report mode only the label or an icon in the main column is a target; elsewhere in
        // the row counts as no node, which gives dmNowhere.
        if ((FOptions->MiscOptions() & toReportMode) && !(onMark && hit.HitColumn == FHeader->MainColumn()))
            node = nullptr;
        TVTDropMode mode = dmNowhere;
        TRect r;
        if (node) {
            r = GetDisplayRect(node, NoColumn, false);
            mode = dmOnNode;
            if (!onMark && (FOptions->PaintOptions() & toShowDropmark))
                mode = client.y < (r.top + r.bottom) / 2 ? dmAbove : dmBelow;
        }
        // Asked before repainting: if the image is about to move, the repaint need not show it
        // again at its old place, because DragTo follows.
        bool imageMoves = sourceTree && sourceTree->DragImage()->WillMove(dragPos);
        auto repaint = [&](TRect Area) {
            if (!FHandle)
                return;
            if (!sourceTree)
                InvalidateRect(FHandle, &Area, FALSE);
            else
                UpdateWindowAndDragImage(sourceTree, windowScrolled ? ClientRect() : Area, windowScrolled,
                                         !imageMoves);
        };
        // Nothing is repainted for the marks while both node and mode stay the same. The new mode
        // is stored before the handler is asked, so it sees the current one.
        if (node != FDropTargetNode || mode != FLastDropMode) {
            FLastDropMode = mode;
            if (node == FDropTargetNode)
                repaint(r);
            else {
                // Each change of node restarts the hover delay, so only a node the pointer rests
                // on is expanded.
                StopTimer(ExpandTimer);
                PDataNode old = FDropTargetNode;
                FDropTargetNode = node;
                if (FFocusedColumn <= NoColumn)
                    FFocusedColumn = FHeader->MainColumn();
                // The old target may have been deleted since the last call, so its rectangle is
                // computed only if it still belongs to the tree.
                TRect oldRect = old && IsNodeOfTree(old) ? GetDisplayRect(old, NoColumn, false) : TRect();
                // One repaint of the joined area removes the old mark and draws the new one.
                if (old && node) {
                    TRect both;
                    UnionRect(&both, &oldRect, &r);
                    repaint(both);
                } else
                    repaint(old ? oldRect : r);
                if ((FOptions->AutoOptions() & toAutoDropExpand) && node && (node->States & vsHasChildren))
                    StartTimer(ExpandTimer, AutoExpandDelay);
            }
        } else if (sourceTree && (deltaX || deltaY))
            UpdateWindowAndDragImage(sourceTree, ClientRect(), windowScrolled, !imageMoves);
        // The window is brought up to date before the image moves over it.
        if (FHandle)
            UpdateWindow(FHandle);
        if (imageMoves)
            sourceTree->DragImage()->DragTo(dragPos, false);

        // Effect comes in as the mask of allowed effects and goes out as the single answer for the
        // source.
        Effect = SuggestDropEffect(Source, shift, TPoint(client.x, client.y), Effect);
        if (!DoDragOver(Source, shift, DragState, TPoint(client.x, client.y), FLastDropMode, Effect))
            Effect = DROPEFFECT_NONE;
        // Added even to a refusal, so callers must mask this bit out before testing for none.
        if (windowScrolled)
            Effect |= DROPEFFECT_SCROLL;
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

// Undoes the tracking: timer, image and target mark go before the handler hears of it. The
// handler's answer and effect are discarded, as there is nothing left to accept.
void TBaseDataTree::OleDragLeave()
{
    StopTimer(ExpandTimer);
    if (TBaseDataTree* source = OwnImageSource(DragManager()->DragSource()))
        source->DragImage()->HideDragImage();
    if (FDropTargetNode) {
        InvalidateNode(FDropTargetNode);
        FDropTargetNode = nullptr;
    }
    if (FHandle)
        UpdateWindow(FHandle);
    DWORD effect = DROPEFFECT_NONE;
    DoDragOver(nullptr, 0, dsDragLeave, TPoint(0, 0), FLastDropMode, effect);
}

HRESULT TBaseDataTree::OleDragDrop(IDataObject* DataObject, DWORD KeyState, TPoint Pt, DWORD& Effect)
{
    StopTimer(ExpandTimer);
    StopTimer(ScrollTimer);
    DoStateChange(0, TS(tsScrollPending, tsScrolling));
    TBaseDataTree* source = DragManager()->DragSource();
    // The last move may lie elsewhere, so target, mode and acceptance are worked out again for the
    // exact point of the drop.
    HRESULT result = OleDragOver(source, KeyState, dsDragMove, Pt, Effect);
    // The destructor clears the target mark on each way out, but only after OnDragDrop has run, so
    // the handler can still read the target node.
    struct TClearTarget {
        TBaseDataTree* Tree;
        ~TClearTarget()
        {
            if (Tree->FDropTargetNode) {
                Tree->InvalidateNode(Tree->FDropTargetNode);
                Tree->FDropTargetNode = nullptr;
            }
        }
    } clear{this};
    // The scroll bit alone is no acceptance: an effect of only DROPEFFECT_SCROLL counts as none.
    if (FAILED(result) || (Effect & ~DROPEFFECT_SCROLL) == DROPEFFECT_NONE) {
        Effect = DROPEFFECT_NONE;
        return E_FAIL;
    }
    try {
        TShiftState shift = DragShiftState(*this, KeyState);
        POINT client{Pt.x, Pt.y};
        if (FHandle)
            ::ScreenToClient(FHandle, &client);
        TFormatArray formats;
        TComPtr<IEnumFORMATETC> enumerator;
        if (!DataObject || FAILED(DataObject->EnumFormatEtc(DATADIR_GET, enumerator.Out())) || !enumerator ||
            FAILED(enumerator->Reset())) {
            Effect = DROPEFFECT_NONE;
            return E_UNEXPECTED;
        }
        FORMATETC format{};
        // Bounded: an enumerator of another process could answer for ever.
        while (formats.size() < 4096 && enumerator->Next(1, &format, nullptr) == S_OK) {
            formats.push_back(format.cfFormat);
            // The enumerator hands over the device description it allocated, and the caller has to
            // free it.
            if (format.ptd)
                CoTaskMemFree(format.ptd);
        }
        Effect &= ~DROPEFFECT_SCROLL;
        DoDragDrop(source, DataObject, formats, shift, TPoint(client.x, client.y), Effect, FLastDropMode);
    } catch (...) {
        Effect = DROPEFFECT_NONE;
        // The user learns of a handler's error through the application; the source only gets a
        // failure code and no effect.
        if (Application)
            Application->HandleException(this);
        return E_UNEXPECTED;
    }
    // A drop the handler refused, or that failed, is never reported as done.
    return Effect == DROPEFFECT_NONE ? E_FAIL : S_OK;
}

void TBaseDataTree::ExpandOnDragHover()
{
    // The timer would otherwise fire again; a hover expands at most once.
    StopTimer(ExpandTimer);
    PDataNode node = FDropTargetNode;
    if (!node || !IsNodeOfTree(node) || !(node->States & vsHasChildren) || (node->States & vsExpanded))
        return;
    TBaseDataTree* source = OwnImageSource(DragManager()->DragSource());
    // The image is off the screen while the rows below the node shift, and returns only after
    // UpdateWindow has painted them.
    if (source)
        source->DragImage()->HideDragImage();
    ToggleOwnNode(node);
    if (FHandle)
        UpdateWindow(FHandle);
    if (source)
        source->DragImage()->ShowDragImage();
}

// Repaints part of this window while the drag image of Tree lies over it. The image first takes in
// the new background for its own area, then everything around it is redrawn, so the image does not
// flicker.
void TBaseDataTree::UpdateWindowAndDragImage(TBaseDataTree* Tree, TRect TreeRect, bool UpdateNCArea,
                                             bool ReshowDragImage)
{
    if (!FHandle || !Tree)
        return;
    TRect client = ClientRect();
    if (!IntersectRect(&TreeRect, &TreeRect, &client))
        return;
    HDC dc = GetDCEx(FHandle, nullptr, DCX_CACHE | DCX_WINDOW | DCX_CLIPSIBLINGS | DCX_CLIPCHILDREN);
    HRGN visible = CreateRectRgn(0, 0, 0, 0);
    // A result of 1 means the region was filled. Otherwise it is dropped, and the recapture gets
    // null in its place.
    if (GetRandomRgn(dc, visible, SYSRGN) != 1) {
        DeleteObject(visible);
        visible = nullptr;
    }
    ReleaseDC(FHandle, dc);
    Tree->DragImage()->RecaptureBackground(this, TreeRect, visible, UpdateNCArea, ReshowDragImage);
    TRect image = Tree->DragImage()->GetDragImageRect();
    POINT corners[2] = {{image.left, image.top}, {image.right, image.bottom}};
    // The image's rectangle is in screen coordinates; the regions below are built in client ones.
    MapWindowPoints(nullptr, FHandle, corners, 2);
    HRGN dragRegion = CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    // After a scroll the scroll bars in the frame have changed too. With the window at (100, 100)
    // and its client area at (104, 130), the frame region starts at (-4, -30).
    if (UpdateNCArea) {
        RECT window{};
        GetWindowRect(FHandle, &window);
        POINT origin{0, 0};
        ::ClientToScreen(FHandle, &origin);
        // The frame region in client coordinates: the window rectangle less the client area and the image.
        HRGN frame = CreateRectRgn(window.left - origin.x, window.top - origin.y, window.right - origin.x,
                                   window.bottom - origin.y);
        HRGN inner = CreateRectRgn(client.left, client.top, client.right, client.bottom);
        CombineRgn(frame, frame, inner, RGN_DIFF);
        CombineRgn(frame, frame, dragRegion, RGN_DIFF);
        RedrawWindow(FHandle, nullptr, frame,
                     RDW_FRAME | RDW_UPDATENOW | RDW_NOCHILDREN | RDW_NOERASE | RDW_VALIDATE |
                         RDW_INVALIDATE);
        DeleteObject(inner);
        DeleteObject(frame);
    }
    HRGN rest = CreateRectRgn(TreeRect.left, TreeRect.top, TreeRect.right, TreeRect.bottom);
    CombineRgn(rest, rest, dragRegion, RGN_DIFF);
    RedrawWindow(FHandle, nullptr, rest,
                 RDW_UPDATENOW | RDW_NOCHILDREN | RDW_NOERASE | RDW_VALIDATE | RDW_INVALIDATE);
    // RedrawWindow does not take over the region, so each one created here is deleted here.
    DeleteObject(rest);
    DeleteObject(dragRegion);
    if (visible)
        DeleteObject(visible);
}
