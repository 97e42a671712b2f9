// Keyboard and mouse of the tree: key navigation and selection, button presses, clicks and double clicks,
// hot tracking, pending checks, and focus changes of the window. Part of TBaseDataTree (BaseDataTree.h).
#include <windows.h>

#include <ole2.h>

#include <algorithm>
#include <cstdlib>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "treeview/BaseDataTree.h"
#include "treeview/DataTreeHeader.h"

namespace {

// Turns key, mouse, focus and cursor messages of the window into changes of focus, selection,
// check state, editing and row height. A press often just raises a pending bit and fills fields
// such as FCheckNode; a later move, release, timer or loss of focus then completes or drops the
// action. Mouse buttons pass through WMMouseButton, which hit tests the point and hands the result
// to the press, release or double click method. Event handlers can delete nodes on the way, so
// node pointers are tested with Stands or held in a watch before further use. The two helpers at
// the top set and clear the lowest bit of a check state, which marks it as pressed while the
// choice is still open.
TCheckState Pressed(TCheckState S)
{
    return TCheckState((S & ~1u) | 1u);
}

// Check states come in pairs that differ in the lowest bit: 2 becomes 3 when pressed and 2 again
// here. Clearing the bit twice does no harm, so a cancelled check gets its old state back without
// having stored it.
TCheckState Unpressed(TCheckState S)
{
    return TCheckState(S & ~1u);
}

} // namespace

// ============================================================================================== focus

void TBaseDataTree::WMSetFocusTree(TMessage& Message)
{
    TCustomControl::Dispatch(Message);
    // With ghosting on and nothing selected the whole window is not repainted for a focus change;
    // WMKillFocusTree then repaints just the focused row.
    if (!(!SelectedCount() && (FOptions->PaintOptions() & toGhostedIfUnfocused)))
        Invalidate();
}

void TBaseDataTree::WMKillFocusTree(TMessage& Message)
{
    TCustomControl::Dispatch(Message);
    if (Application)
        Application->CancelHint();
    // Losing the focus abandons what was under way. The timers stop together with the bits that
    // belong to them, so a waiting edit, scroll or search does not go on in a window without the
    // focus.
    EndWheelPanning();
    for (unsigned id : {ExpandTimer, EditTimer, HeaderTimer, ScrollTimer, SearchTimer})
        StopTimer(id);
    ResetSearch();
    DoStateChange(0, TS(tsEditPending, tsNodeHeightTracking, tsNodeHeightTrackPending, tsIncrementalSearching,
                        tsLeftButtonDown, tsMiddleButtonDown, tsOLEDragPending, tsRightButtonDown,
                        tsScrolling, tsScrollPending, tsVCLDragPending));
    if (!SelectedCount() && (FOptions->PaintOptions() & toGhostedIfUnfocused)) {
        if (FFocusedNode)
            InvalidateNode(FFocusedNode);
    } else
        Invalidate();
    HandOverFocusToOleControl();
}

// An embedded OLE control takes the focus into windows the framework does not know. Were the tree left as
// its form's active control, the form would pull the focus back to the tree when it is next activated.
void TBaseDataTree::HandOverFocusToOleControl()
{
    TCustomForm* form = GetParentForm(this);
    if (!form || form->ActiveControl() != this)
        return;
    // GetMessagePos gives the screen point of the message last taken from the queue, so the lookup
    // uses the place that was clicked even if the pointer has moved on.
    DWORD pos = GetMessagePos();
    TWinControl* target = FindControlWindow(POINT{LParamX(LPARAM(pos)), LParamY(LPARAM(pos))});
    // The cast is the test for an OLE control; for another kind of control the form's active
    // control stays as it is.
    if (target && target != this && dynamic_cast<IOleWindow*>(target))
        form->SetActiveControl(nullptr);
}

// ============================================================================================== keyboard

bool TBaseDataTree::DoKeyAction(WORD& CharCode, TShiftState& Shift)
{
    // This starts true, so without a handler the tree acts on the key. A handler that clears it
    // makes WMKeyDown stop before it touches a pending check, the focus or the selection.
    bool doDefault = true;
    if (OnKeyAction)
        Fire(OnKeyAction, this, CharCode, Shift, doDefault);
    return doDefault;
}

void TBaseDataTree::WMKeyDown(TMessage& Message)
{
    // The framework first: form key preview and OnKeyDown, which may swallow the key or free the tree.
    WORD key = WORD(Message.WParam);
    TShiftState shift = KeyDataToShiftState(Message.LParam);
    if (!DoKeyDown(key, shift))
        return;
    // Other bits, such as mouse buttons, are dropped because the key methods compare the whole
    // value, as in !Shift or Shift == ssCtrl.
    shift &= ssShift | ssAlt | ssCtrl;
    if (!DoKeyAction(key, shift))
        return;
    // Another key pressed while Space is held cancels the check: the node loses its pressed look
    // and FPendingCheckState is not committed. With the bit gone, the later release of Space does
    // nothing in WMKeyUp.
    if (HasState(tsKeyCheckPending) && key != VK_SPACE) {
        DoStateChange(0, TS(tsKeyCheckPending));
        if (FCheckNode) {
            FCheckNode->CheckState = Unpressed(FCheckNode->CheckState);
            RepaintNode(FCheckNode);
        }
        FCheckNode = nullptr;
    }
    switch (key) {
    case VK_BACK:
    case VK_TAB:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        HandleNavigationKey(key, shift);
        break;
    default:
        HandleOtherKey(key, shift);
        break;
    }
    Message.Result = 0;
}

// Works in three stages: the conditions for the selection are read first, the switch then moves
// the focus or scrolls, and the shared end compares the old focus with the new one to settle the
// selection. A new key therefore needs just its own move in the switch, unless it takes rows out
// of a range.
void TBaseDataTree::HandleNavigationKey(WORD Key, TShiftState Shift)
{
    TDataTreeColumns& columns = FHeader->Columns();
    TVTSelectionOptions selOpts = FOptions->SelectionOptions();
    bool multi = (selOpts & toMultiSelect) != 0;
    bool ctrl = (Shift & ssCtrl) != 0;
    bool handleMultiSelect = (Shift & ssShift) && multi && !HasState(tsEditing);
    // With Shift, the paging and Home or End keys can pass many rows, so the whole stretch is
    // toggled at the end. Arrow keys pass one row and add or remove just that; Left can switch to
    // a range as well, when it jumps over siblings.
    bool doRangeSelect =
        (Key == VK_PRIOR || Key == VK_NEXT || Key == VK_END || Key == VK_HOME) && handleMultiSelect;
    // Read before the move, since the old count tells whether several rows will lose their
    // selected look.
    bool needInvalidate = doRangeSelect || SelectedCount() > 1;
    bool actAsGrid = (FOptions->MiscOptions() & toGridExtensions) != 0;
    int rtlFactor = UseRightToLeftAlignment() ? -1 : 1;
    // Decides whether the key replaces the selection. In a multi-select tree without grid
    // extensions Ctrl+Down gives false, so scrolling with Ctrl leaves the selected rows alone.
    bool clearPending =
        !Shift || (actAsGrid && !(Shift & ssShift)) || !multi || Key == VK_TAB || Key == VK_BACK;
    // Where a range from the key starts: the handlers the key runs may free that node, and then it reads
    // as nil.
    TNodeWatch lastFocused(*this, FFocusedNode ? FFocusedNode
                                  : Shift      ? GetFirstVisible(nullptr, true)
                                               : nullptr);
    // A Shift range needs a fixed end. If no anchor is set, the first selected node serves, or the
    // first node of the tree when nothing is selected.
    if (!FRangeAnchor) {
        CompactSelection();
        FRangeAnchor = FSelection.empty() ? GetFirst() : GetFirstSelected();
    }
    bool forceSelection = false;
    PDataNode f = FFocusedNode;
    // A handler run on the way (a toggle, an ended edit) may have freed the node a key aimed at.
    auto focus = [&](PDataNode N) {
        if (!N || Stands(N))
            SetFocusedNode(N);
    };
    int height = ClientHeight();
    switch (Key) {
    // During a search Backspace belongs to the search text, and the pending bit makes WMChar pass
    // it on. Otherwise it moves to the parent; a top-level node has FRoot as parent, which must
    // not get the focus.
    case VK_BACK:
        if (HasState(tsIncrementalSearching))
            DoStateChange(TS(tsIncrementalSearchPending));
        else if (f && f->Parent != FRoot)
            focus(f->Parent);
        break;
    case VK_TAB:
        if ((selOpts & toExtendedFocus) && FHeader->HasColumns()) {
            bool back = (Shift & ssShift) != 0;
            PDataNode node = f ? f : GetFirstVisible(nullptr, true);
            TColumnIndex column = FFocusedColumn;
            // Walks cell by cell until DoFocusChanging accepts one. Past the last column the walk
            // goes on in the first column of the next row, and backwards in the last column of the
            // row before. If the rows run out, the focus stays where it was.
            while (node) {
                column = back ? columns.GetPreviousVisibleColumn(column, true)
                              : columns.GetNextVisibleColumn(column, true);
                if (column < 0) {
                    node = back ? GetPreviousVisible(node, true) : GetNextVisible(node, true);
                    column = back ? columns.GetLastVisibleColumn(true) : columns.GetFirstVisibleColumn(true);
                    if (!node || column < 0)
                        break;
                }
                if (DoFocusChanging(f, node, FFocusedColumn, column)) {
                    FocusCell(node, column);
                    break;
                }
            }
        }
        break;
    case VK_PRIOR:
        // Ctrl moves the view by one window height and leaves the focus alone. The offset is
        // negative further down, so adding the height scrolls up.
        if (ctrl)
            SetOffsetY(FOffsetY + height);
        else if (!f)
            focus(GetFirstVisible(nullptr, true));
        else {
            int offset = 0;
            PDataNode n = f;
            // The first step is always taken: a focused row taller than the window would hold the focus
            // for good otherwise.
            for (;;) {
                // The walk ends when one more row would fill the window. With a height of 100 and
                // rows of 20, offset goes 20, 40, 60, 80 and then 80 + 20 reaches 100, so the
                // focus moves up four rows. At the top of the tree it stops at the first row.
                PDataNode prev = GetPreviousVisible(n, true);
                if (!prev || (n != f && offset + int(GetNodeHeight(n)) >= height))
                    break;
                n = prev;
                offset += int(GetNodeHeight(n));
            }
            focus(n);
        }
        break;
    case VK_NEXT:
        if (ctrl)
            SetOffsetY(FOffsetY - height);
        else if (!f)
            focus(GetLastVisible(nullptr, true));
        else {
            int offset = 0;
            PDataNode n = f;
            for (;;) {
                // Here offset counts the rows left behind, beginning with the focused one. A
                // height of 100 and rows of 20 again give four rows. As in the other direction,
                // the first step is taken whatever the row's height.
                PDataNode next = GetNextVisible(n, true);
                if (!next || (n != f && offset + int(GetNodeHeight(n)) >= height))
                    break;
                offset += int(GetNodeHeight(n));
                n = next;
            }
            focus(n);
        }
        break;
    case VK_HOME:
    case VK_END: {
        bool home = Key == VK_HOME;
        PDataNode node = home ? GetFirstVisible(nullptr, true) : GetLastVisible(nullptr, true);
        // Home goes to where reading starts: the leftmost column, or the rightmost one right to left.
        // Rows run top to bottom in either reading order, so the node follows the key alone.
        bool leftmost = home != UseRightToLeftAlignment();
        TColumnIndex newColumn = NoColumn;
        if (FHeader->HasColumns()) {
            newColumn = leftmost ? columns.GetFirstVisibleColumn() : columns.GetLastVisibleColumn();
            // Columns that DoFocusChanging refuses are skipped inwards from the chosen edge until
            // one is accepted or none is left.
            while (newColumn > NoColumn && !DoFocusChanging(f, f, FFocusedColumn, newColumn))
                newColumn = leftmost ? columns.GetNextVisibleColumn(newColumn)
                                     : columns.GetPreviousVisibleColumn(newColumn);
        }
        // NoColumn passes this test, so Home and End still move by row in a tree without columns.
        // A column search that ran out does not pass, and the key then does nothing.
        if (newColumn > InvalidColumn) {
            if (Shift == ssCtrl && !actAsGrid) {
                ScrollIntoView(node, (selOpts & toCenterScrollIntoView) != 0,
                               !(FOptions->AutoOptions() & toDisableAutoscrollOnFocus));
                // Offset 0 is the reading start in either order (the right end right to left).
                SetOffsetX(home ? 0 : -2147483647);
            } else {
                // With grid extensions Home and End alone stay in the row and change the column;
                // Ctrl adds the move to the first or last row.
                if (!actAsGrid || ctrl)
                    focus(node);
                if (actAsGrid && !(selOpts & toFullRowSelect))
                    SetFocusedColumn(newColumn);
            }
        }
        break;
    }
    // The cases go by priority: Ctrl scrolls, a grid moves by column, an expanded node collapses,
    // and just then does the focus climb to the parent. A first press on an open node thus closes
    // it and a second one leaves it.
    case VK_LEFT:
        // Left means towards lower offsets or higher ones depending on the reading order, so
        // rtlFactor turns the sign around right to left.
        if (ctrl)
            SetOffsetX(FOffsetX + rtlFactor * columns.GetScrollWidth());
        else if ((selOpts & toExtendedFocus) && actAsGrid) {
            TColumnIndex c = columns.GetPreviousVisibleColumn(FFocusedColumn, true);
            if (c >= 0)
                SetFocusedColumn(c);
        } else if (f && (f->States & vsExpanded) && f->ChildCount && !Shift)
            ToggleOwnNode(f);
        else if (!f)
            focus(GetFirstVisible(nullptr, true));
        else if (f->Parent != FRoot) {
            PDataNode parent = f->Parent;
            if (handleMultiSelect) {
                // A node that is not the first child has siblings between it and its parent, so
                // the whole stretch must be toggled. The first child lies directly below its
                // parent; there it is enough to take the child out when the parent is still after
                // the anchor, which means the range is shrinking.
                if (f->Index > 0)
                    doRangeSelect = true;
                else if (FRangeAnchor && CompareNodeOrder(parent, FRangeAnchor, true) > 0)
                    RemoveNodeFromSelection(f);
            }
            focus(parent);
        }
        break;
    // The mirror of Left: a collapsed node with children expands first, and a further press goes
    // to its first visible child.
    case VK_RIGHT:
        if (ctrl)
            SetOffsetX(FOffsetX - rtlFactor * columns.GetScrollWidth());
        else if ((selOpts & toExtendedFocus) && actAsGrid) {
            TColumnIndex c = columns.GetNextVisibleColumn(FFocusedColumn, true);
            if (c >= 0)
                SetFocusedColumn(c);
        } else if (f && !(f->States & vsExpanded) && (f->States & vsHasChildren) && !Shift)
            ToggleOwnNode(f);
        else if (!f)
            focus(GetFirstVisible(nullptr, true));
        else if (PDataNode child = GetFirstVisibleChild(f)) {
            // The child still lies before the anchor, so this move brings the focus closer to it
            // and the row being left drops out of the range.
            if (handleMultiSelect && FRangeAnchor && CompareNodeOrder(child, FRangeAnchor, true) < 0)
                RemoveNodeFromSelection(f);
            focus(child);
        }
        break;
    case VK_UP:
    case VK_DOWN: {
        bool up = Key == VK_UP;
        if (ctrl) {
            // Ctrl scrolls by one default row height and leaves through the break, so no focus
            // move follows.
            SetOffsetY(FOffsetY + (up ? 1 : -1) * int(FDefaultNodeHeight));
            break;
        }
        // With nothing focused, Up enters the tree from the bottom and Down from the top.
        PDataNode target = f ? (up ? GetPreviousVisible(f, true) : GetNextVisible(f, true))
                             : (up ? GetLastVisible(nullptr, true) : GetFirstVisible(nullptr, true));
        if (target) {
            CancelEditNode();
            // The edit's handlers may have taken the target (or the focused node) away: step from what
            // the tree holds now, never to a gone node.
            if (!Stands(target)) {
                f = FFocusedNode;
                target = f ? (up ? GetPreviousVisible(f, true) : GetNextVisible(f, true))
                           : (up ? GetLastVisible(nullptr, true) : GetFirstVisible(nullptr, true));
                if (!target)
                    break;
            }
            // A step towards the anchor shrinks the range. With the anchor on row 3 and the focus
            // on row 6, Shift+Up finds row 6 after the anchor, takes it out of the selection and
            // moves to row 5. The watch is asked because the ended edit may have freed the old
            // node.
            if (handleMultiSelect && f && FRangeAnchor && lastFocused.Node() &&
                CompareNodeOrder(lastFocused.Node(), FRangeAnchor, true) * (up ? 1 : -1) > 0)
                RemoveNodeFromSelection(f);
            // The row keys need a focused cell as well as a row; without one the main column is
            // taken.
            if (FFocusedColumn < 0)
                FFocusedColumn = FHeader->MainColumn();
            focus(target);
        } else if (f)
            InvalidateNode(f);
        break;
    }
    }
    // If the focus did not move and a single node is selected, there is nothing to replace.
    // Otherwise the selection is emptied, and forceSelection makes sure that the focused node is
    // added again even when the focus stayed put, as at the end of the tree.
    if (clearPending && (lastFocused.Node() != FFocusedNode || SelectedCount() != 1)) {
        ClearSelection();
        forceSelection = true;
    }
    // A key without modifiers moves the anchor along with the focus. With Shift the anchor stays,
    // so repeated presses extend one range from the same row.
    if (!Shift && FFocusedNode) {
        FRangeAnchor = FFocusedNode;
        FLastSelectionLevel = int(GetNodeLevel(FFocusedNode));
    }
    // Both ends must still exist. If a handler freed the old focused node, the watch reads null
    // and no range is toggled; the new focused node is still added below.
    if (doRangeSelect && FFocusedNode && lastFocused.Node())
        ToggleRange(lastFocused.Node(), FFocusedNode);
    if (FFocusedNode && (lastFocused.Node() != FFocusedNode || forceSelection))
        AddNodeToSelection(FFocusedNode);
    if (needInvalidate)
        Invalidate();
}

// Keys that type text are not searched for here. They raise tsIncrementalSearchPending, and the
// WM_CHAR that follows the key press brings the translated character, which WMChar hands to the
// search.
void TBaseDataTree::HandleOtherKey(WORD Key, TShiftState Shift)
{
    // The main keyboard's "*", "+", "-" and "/" act like the numeric pad's.
    BYTE state[256];
    if (GetKeyboardState(state)) {
        // With Ctrl held ToAscii would give a control character or nothing, and Ctrl with plus or
        // minus would not be recognised. The modifier itself is still read from Shift further
        // down.
        state[VK_CONTROL] = state[VK_LCONTROL] = state[VK_RCONTROL] = 0;
        WORD ch = 0;
        // A result of 1 means exactly one character. Dead keys and keys without a character give
        // other results and keep their key code.
        if (ToAscii(Key, MapVirtualKeyW(Key, MAPVK_VK_TO_VSC), state, &ch, 0) == 1) {
            switch (char(ch)) {
            case '*':
                Key = VK_MULTIPLY;
                break;
            case '+':
                Key = VK_ADD;
                break;
            case '-':
                Key = VK_SUBTRACT;
                break;
            case '/':
                Key = VK_DIVIDE;
                break;
            }
        }
    }
    bool searching = HasState(tsIncrementalSearching);
    bool ctrl = (Shift & ssCtrl) != 0, shift = (Shift & ssShift) != 0;
    PDataNode f = FFocusedNode;
    switch (Key) {
    // A selection band in progress is dropped first; an edit is cancelled just when there is no
    // band.
    case VK_ESCAPE:
        if (HasState(tsDrawSelPending) || HasState(tsDrawSelecting)) {
            DoStateChange(0, TS(tsDrawSelPending, tsDrawSelecting));
            Invalidate();
        } else if (HasState(tsEditing))
            CancelEditNode();
        break;
    case VK_SPACE:
        if ((FOptions->MiscOptions() & toCheckSupport) && f && f->CheckType != ctNone) {
            // Mouse and keyboard share FCheckNode and FPendingCheckState, so no second check may
            // start while either is pending. The press shows the pressed look and keeps the next
            // state; WMKeyUp commits it.
            if (!HasState(tsKeyCheckPending) && !HasState(tsMouseCheckPending) && !(f->States & vsDisabled)) {
                TCheckState next = NextCheckState(f->CheckType, f->CheckState);
                if (DoChecking(f, next)) {
                    DoStateChange(TS(tsKeyCheckPending));
                    FCheckNode = f;
                    FPendingCheckState = next;
                    f->CheckState = Pressed(f->CheckState);
                    RepaintNode(f);
                }
            }
        } else
            DoStateChange(TS(tsIncrementalSearchPending));
        break;
    case 'A':
    case 'a':
        if (ctrl)
            SelectAll(true);
        else
            DoStateChange(TS(tsIncrementalSearchPending));
        break;
    case VK_APPS:
        // The keyboard's menu key opens the focused node's menu over the middle of its text.
        if (f) {
            TRect r = GetDisplayRect(f, FFocusedColumn, true);
            int width = GetNodeWidth(nullptr, f, FFocusedColumn);
            TDataTreeColumns& columns = FHeader->Columns();
            // Text wider than its column must not push the menu out of the cell: a text of 300 in
            // a column of 120 puts the menu 60 from the left of the text rectangle.
            width = std::min(width, columns.IsValidColumn(FFocusedColumn) ? columns[FFocusedColumn].Width()
                                                                          : ClientWidth());
            ShowNodePopupMenu(f, FFocusedColumn, TPoint(r.left + width / 2, (r.top + r.bottom) / 2));
        }
        break;
    case VK_F2:
        if (!Shift && f && CanEdit(f, FFocusedColumn)) {
            FEditColumn = FFocusedColumn;
            StartEdit();
        }
        break;
    // During a search the four operator keys are part of the text, so they are passed on to WMChar
    // instead of opening or closing nodes.
    case VK_MULTIPLY:
        if (searching)
            DoStateChange(TS(tsIncrementalSearchPending));
        else if (f)
            FullExpand(f);
        break;
    // Just a collapsed node is toggled here and just an expanded one under VK_SUBTRACT, so
    // repeating either key does not undo its effect.
    case VK_ADD:
        if (searching)
            DoStateChange(TS(tsIncrementalSearchPending));
        else if (ctrl && shift)
            FullExpand();
        else if (ctrl)
            FHeader->AutoFitColumns(true, smaUseColumnOption);
        else if (f && !(f->States & vsExpanded))
            ToggleOwnNode(f);
        break;
    case VK_SUBTRACT:
        if (searching)
            DoStateChange(TS(tsIncrementalSearchPending));
        else if (ctrl && shift)
            FullCollapse();
        else if (ctrl)
            FHeader->RestoreColumns();
        else if (f && (f->States & vsExpanded))
            ToggleOwnNode(f);
        break;
    case VK_DIVIDE:
        if (searching)
            DoStateChange(TS(tsIncrementalSearchPending));
        else if (f)
            FullCollapse(f);
        break;
    default:
        // Key codes below 32 and presses with Ctrl or Alt are commands rather than text and start
        // no search.
        if (!(Shift & (ssCtrl | ssAlt)) && Key >= 32)
            DoStateChange(TS(tsIncrementalSearchPending));
        break;
    }
}

void TBaseDataTree::WMKeyUp(TMessage& Message)
{
    TCustomControl::Dispatch(Message);
    if (Message.WParam == VK_SPACE && HasState(tsKeyCheckPending)) {
        // The bit and FCheckNode are both cleared before the commit, so code that the commit runs
        // finds no check in progress and may start another.
        DoStateChange(0, TS(tsKeyCheckPending));
        if (PDataNode node = FCheckNode) {
            FCheckNode = nullptr;
            // The check holds just if the focus is still on the node where Space went down;
            // otherwise its old state comes back.
            if (node == FFocusedNode)
                CommitCheckState(node, FPendingCheckState);
            else
                node->CheckState = Unpressed(node->CheckState);
            InvalidateNode(node);
        }
    }
}

void TBaseDataTree::WMChar(TMessage& Message)
{
    // The bit was raised by the key press that produced this character. A character without it,
    // such as one typed with Alt, goes to the framework and leaves the search alone.
    if (HasState(tsIncrementalSearchPending)) {
        // The character arrives as the UTF-16 unit the system produced for the keyboard layout.
        ProcessSearchKey(wchar_t(Message.WParam));
        DoStateChange(0, TS(tsIncrementalSearchPending));
    }
    TCustomControl::Dispatch(Message);
}

// ============================================================================================== mouse

void TBaseDataTree::DoHotChange(PDataNode Old, PDataNode New)
{
    if (OnHotChange)
        Fire(OnHotChange, this, Old, New);
}

void TBaseDataTree::DoColumnClick(TColumnIndex Column, TShiftState Shift)
{
    if (OnColumnClick)
        Fire(OnColumnClick, this, Column, Shift);
}

void TBaseDataTree::DoColumnDblClick(TColumnIndex Column, TShiftState Shift)
{
    if (OnColumnDblClick)
        Fire(OnColumnDblClick, this, Column, Shift);
}

void TBaseDataTree::WMMouseButton(TMessage& Message)
{
    UINT msg = Message.Msg;
    int x = LParamX(Message.LParam), y = LParamY(Message.LParam);
    THitInfo hit;
    // The hit is taken at the moment it is needed: after the framework has handled a press, since
    // its handlers may have changed the rows, but before the framework sees a left release.
    auto hitTest = [&] { GetHitTestInfoAt(x, y, true, hit); };
    TVTSelectionOptions sel = FOptions->SelectionOptions();
    switch (msg) {
    case WM_LBUTTONDOWN:
        DoStateChange(TS(tsLeftButtonDown));
        TCustomControl::Dispatch(Message);
        hitTest();
        MouseButtonDown(Message, mbLeft, hit);
        break;
    case WM_LBUTTONUP:
        DoStateChange(0, TS(tsNodeHeightTracking, tsNodeHeightTrackPending, tsLeftButtonDown));
        hitTest();
        MouseButtonUp(Message, mbLeft, hit);
        TCustomControl::Dispatch(Message);
        break;
    case WM_LBUTTONDBLCLK:
        // The bit covers the whole of the double click, so code run by the framework or the tree
        // in between can tell it from a plain press.
        DoStateChange(TS(tsLeftDblClick));
        TCustomControl::Dispatch(Message);
        hitTest();
        MouseDoubleClick(Message, mbLeft, hit);
        DoStateChange(0, TS(tsLeftDblClick));
        break;
    case WM_MBUTTONDOWN: {
        DoStateChange(TS(tsMiddleButtonDown));
        if (FHeader->States())
            break;
        TCustomControl::Dispatch(Message);
        // A middle press while panning ends it. Panning starts just when the tree is wider or
        // higher than the window; otherwise the press may still select.
        bool panning = HasState(tsWheelPanning) || HasState(tsWheelScrolling);
        if ((FOptions->MiscOptions() & toWheelPanning) && !panning &&
            (RangeX() > ClientWidth() || RangeY() > ClientHeight())) {
            BeginWheelPanning(TPoint(x, y));
            break;
        }
        EndWheelPanning();
        if (sel & toMiddleClickSelect) {
            hitTest();
            MouseButtonDown(Message, mbMiddle, hit);
        }
        break;
    }
    case WM_MBUTTONUP:
        DoStateChange(0, TS(tsMiddleButtonDown));
        if (HasState(tsWheelPanning) || HasState(tsWheelScrolling)) {
            // A click without a move keeps scrolling until the next press; a drag ends with its release.
            if (HasState(tsWheelScrolling))
                DoStateChange(0, TS(tsWheelPanning));
            else
                EndWheelPanning();
            break;
        }
        if (FHeader->States())
            break;
        TCustomControl::Dispatch(Message);
        if (sel & toMiddleClickSelect) {
            hitTest();
            MouseButtonUp(Message, mbMiddle, hit);
        }
        break;
    case WM_MBUTTONDBLCLK:
        DoStateChange(TS(tsMiddleDblClick));
        TCustomControl::Dispatch(Message);
        if (sel & toMiddleClickSelect) {
            hitTest();
            MouseDoubleClick(Message, mbMiddle, hit);
        }
        DoStateChange(0, TS(tsMiddleDblClick));
        break;
    case WM_RBUTTONDOWN:
        DoStateChange(TS(tsRightButtonDown));
        if (FHeader->States())
            break;
        TCustomControl::Dispatch(Message);
        if (sel & toRightClickSelect) {
            hitTest();
            MouseButtonDown(Message, mbRight, hit);
        }
        break;
    case WM_RBUTTONUP:
        // The menu bit is reset so that WMContextMenuTree does not take a menu from an earlier
        // click for one shown now.
        DoStateChange(0, TS(tsRightButtonDown, tsPopupMenuShown));
        if (FHeader->States())
            break;
        if (Application)
            Application->CancelHint();
        // The control's own menu opens on this release: a band in progress would be left half drawn.
        if (PopupMenu() && IsMouseSelecting()) {
            DoStateChange(0, TS(tsDrawSelPending, tsDrawSelecting));
            Invalidate();
        }
        TCustomControl::Dispatch(Message);
        hitTest();
        if (sel & toRightClickSelect)
            MouseButtonUp(Message, mbRight, hit);
        // A menu assigned to the control goes before the menus that OnGetPopupMenu supplies for
        // nodes. The hit is needed for the latter even where a right click does not select.
        if (!PopupMenu())
            ShowNodePopupMenu(hit.HitNode, hit.HitColumn, TPoint(x, y));
        break;
    case WM_RBUTTONDBLCLK:
        DoStateChange(TS(tsRightDblClick));
        TCustomControl::Dispatch(Message);
        if (sel & toRightClickSelect) {
            hitTest();
            MouseDoubleClick(Message, mbRight, hit);
        }
        DoStateChange(0, TS(tsRightDblClick));
        break;
    }
}

// The order decides what a press means: ending panning or an edit, sizing a row, toggling a node,
// checking a box, and after those selection, band, focus and drag. The earlier actions return, so
// a press on a button or check box leaves selection and focus alone. HitInfo is not const because
// it is taken again when the focus arrives or the node has gone.
void TBaseDataTree::MouseButtonDown(TMessage& Message, TMouseButton Button, THitInfo& HitInfo)
{
    int x = LParamX(Message.LParam), y = LParamY(Message.LParam);
    if (HasState(tsWheelPanning) || HasState(tsWheelScrolling)) {
        EndWheelPanning();
        return;
    }
    // A press during the wait for an edit cancels it; the code further down prepares a new one if
    // this press qualifies too.
    if (HasState(tsEditPending)) {
        StopTimer(EditTimer);
        DoStateChange(0, TS(tsEditPending));
    }
    if (HasState(tsEditing))
        CancelEditNode();
    // Ending the edit (or taking the focus) ran handlers that may have taken the clicked node away: the
    // click then goes to what is under the pointer now.
    if ((FHandle && GetFocus() != FHandle && CanFocus()) || (HitInfo.HitNode && !Stands(HitInfo.HitNode))) {
        if (FHandle && GetFocus() != FHandle && CanFocus())
            ::SetFocus(FHandle);
        GetHitTestInfoAt(x, y, true, HitInfo);
    }
    TDataTreeColumns& columns = FHeader->Columns();
    // Remembered for the release: MouseButtonUp reports a column click just when the pointer is
    // still over the same column.
    columns.ClickIndex = HitInfo.HitColumn;
    TVTSelectionOptions sel = FOptions->SelectionOptions();
    TVTMiscOptions misc = FOptions->MiscOptions();
    bool newColumn;
    TColumnIndex column;
    // The focused column follows the click when the text was hit or when whole cells count as
    // targets. Beside the text in a plain tree it stays as it was.
    if (HitInfo.Has(hiOnItemLabel) || (sel & toFullRowSelect) || (misc & toGridExtensions)) {
        newColumn = HitInfo.HitColumn != FFocusedColumn;
        column = (sel & toExtendedFocus) ? HitInfo.HitColumn : FHeader->MainColumn();
    } else {
        newColumn = false;
        column = FFocusedColumn;
    }
    // A column that refuses the focus leaves the focused column unchanged, but the row can still
    // get the focus.
    if (newColumn && !FHeader->AllowFocus(column)) {
        newColumn = false;
        column = FFocusedColumn;
    }
    PDataNode node = HitInfo.HitNode;
    bool newNode = node != FFocusedNode;
    TShiftState shift = KeysToShiftState(Message.WParam) & (ssShift | ssAlt | ssCtrl);
    bool altPressed = (shift & ssAlt) != 0;
    // Alt has its own meaning here: it turns off label and cell hits, so a band can be started on
    // top of a text. Taking it out of shift keeps such a press from counting as one that extends a
    // selection.
    shift &= ~ssAlt;
    bool isLabelHit = !altPressed && !(sel & toSimpleDrawSelection) &&
                      (HitInfo.Has(hiOnItemLabel) || HitInfo.Has(hiOnNormalIcon));
    bool isCellHit = !altPressed && !isLabelHit && node && !HitInfo.Has(hiOnItemButton) &&
                     !HitInfo.Has(hiOnItemCheckbox) &&
                     ((sel & toFullRowSelect) || ((misc & toGridExtensions) && HitInfo.HitColumn > NoColumn));
    bool isAnyHit = isLabelHit || isCellHit;
    bool multiSelect = (sel & toMultiSelect) != 0;
    bool shiftEmpty = shift == 0;
    // A label hit implies a node, and a cell hit tests for one, so isAnyHit guards this access.
    bool nodeSelected = isAnyHit && (node->States & vsSelected);
    bool fullRowDrag = (misc & toFullRowDrag) != 0;
    bool autoDrag = PressStartsDrag(node, column, isCellHit);
    // OnDragAllowed took the node away: the press acts on nothing.
    if (node && !Stands(node))
        return;
    bool isHeightTracking = Button == mbLeft && (misc & toNodeHeightResize) && HitInfo.Has(hiOnItem) &&
                            (HitInfo.Has(hiUpperSplitter) || HitInfo.Has(hiLowerSplitter)) &&
                            HitInfo.HitColumn > NoColumn && columns.IsValidColumn(HitInfo.HitColumn) &&
                            (columns[HitInfo.HitColumn].Options() & coFixed);

    if (isHeightTracking) {
        // The upper splitter sizes the row above. The first row has none above it, so tracked is
        // null and the press goes on as an ordinary click.
        PDataNode tracked = SplitterNode(HitInfo);
        if (tracked && tracked != FRoot) {
            FHeightTrackNode = tracked;
            FHeightTrackColumn = HitInfo.HitColumn;
            TRect cell = GetDisplayRect(tracked, FHeightTrackColumn, false);
            // The top of the row is kept, and WMMouseMove takes the new height as the distance
            // from it to the pointer.
            FHeightTrackPoint = cell.TopLeft();
            DoStateChange(TS(tsNodeHeightTrackPending));
            return;
        }
    }
    if (HitInfo.Has(hiOnItemButton) && node && (node->States & vsHasChildren)) {
        ToggleOwnNode(node);
        return;
    }
    if (HitInfo.Has(hiOnItemCheckbox)) {
        // As with Space, the press just shows the pressed look. MouseButtonUp commits the state if
        // the button is released over the same node.
        if (!HasState(tsKeyCheckPending) && !HasState(tsMouseCheckPending) && !(node->States & vsDisabled)) {
            TCheckState next = NextCheckState(node->CheckType, node->CheckState);
            if (DoChecking(node, next)) {
                DoStateChange(TS(tsMouseCheckPending));
                FCheckNode = node;
                FPendingCheckState = next;
                node->CheckState = Pressed(node->CheckState);
                InvalidateNode(node);
            }
        }
        return;
    }
    CompactSelection();
    if ((FRoot->ChildCount && shiftEmpty) || FSelection.empty()) {
        PDataNode levelNode = node ? node : GetLastVisible(nullptr, true);
        FLastSelectionLevel = levelNode ? int(GetNodeLevel(levelNode)) : -1;
    }
    // Pressing one of several selected rows may begin a drag of them all, so the selection is not
    // reduced yet. If no drag follows, the release leaves just the focused node selected.
    if (multiSelect && shiftEmpty && isAnyHit && autoDrag && nodeSelected && !FSelectionLocked)
        DoStateChange(TS(tsClearPending));
    // A right press that will open a menu keeps the selection the menu acts on.
    bool clearAllowed = !autoDrag && !(HasState(tsRightButtonDown) &&
                                       PopupMenuAvailable(node, HitInfo.HitColumn, TPoint(x, y)));
    // The selection goes at once in two cases: a press beside the nodes without modifiers in a
    // multi-select tree, and a press on a node that replaces the selection. A node that is already
    // selected and can be dragged is left to the release instead.
    if (!FSelectionLocked &&
        ((!isAnyHit && !fullRowDrag && multiSelect && shiftEmpty) ||
         (isAnyHit && (!nodeSelected || clearAllowed) && (shiftEmpty || !multiSelect)))) {
        if (nodeSelected || (altPressed && node && HitInfo.HitColumn == FHeader->MainColumn())) {
            bool several = SelectedCount() > 1;
            // The node stays selected, so clearing and adding are done silently and reported as
            // one change. If it was the only one selected, nothing has changed and no notice is
            // sent.
            ClearSelectionSilently();
            if (node)
                AddNodeToSelectionSilently(node, true);
            if (several) {
                Invalidate();
                NotifyChange(nullptr);
            }
        } else
            ClearSelection();
    }
    // A click on the caption of the selected, focused cell prepares an edit (started on release).
    if (FHandle && GetFocus() == FHandle &&
        (HitInfo.Has(hiOnItemLabel) || ((misc & toGridExtensions) && HitInfo.Has(hiOnItem))) &&
        nodeSelected && !newColumn && shiftEmpty)
        DoStateChange(TS(tsEditPending));
    if (!(sel & toDisableDrawSelection) && !isLabelHit && !fullRowDrag && multiSelect) {
        // With the mouse captured, moves and the release still arrive when the pointer leaves the
        // window during the band.
        if (FHandle)
            SetCapture(FHandle);
        DoStateChange(TS(tsDrawSelPending));
        FDrawSelShiftState = shift;
        // The band counts from the top of the row at the top of the view: near enough for an int however
        // tall the tree, and no row straddles it, so the empty last rectangle covers no row.
        int64_t rowTop = 0;
        FSelRectOriginY = GetNodeAt(0, 0, true, rowTop) ? rowTop - FOffsetY : 0;
        // With FOffsetY -1000 and the top row beginning 10 pixels above the window, the origin is
        // -10 + 1000 = 990. A press at y 5 then gives 5 + 1000 - 990 = 15, the distance from the
        // top of that row.
        int bandY = int(y - FOffsetY - FSelRectOriginY);
        FNewSelRect = TRect(x + FEffectiveOffsetX, bandY, x + FEffectiveOffsetX, bandY);
        FLastSelRect = TRect();
        // A press on a cell goes on to focus and select its row while the band waits; beside the
        // cells there is nothing to focus.
        if (!isCellHit)
            return;
    }
    FLastClickPos = TPoint(x, y);
    if (isAnyHit && DoFocusChanging(FFocusedNode, node, FFocusedColumn, column)) {
        if (!Stands(node))
            return;
        if (newColumn) {
            // The old column is repainted while FFocusedColumn still names it.
            InvalidateColumn(FFocusedColumn);
            InvalidateColumn(column);
            FFocusedColumn = column;
        }
        // Read before MoveFocus replaces it, because ClickSelection needs both the old and the new
        // row.
        PDataNode lastFocused = FFocusedNode;
        if (newNode)
            MoveFocus(node, false);
        // The focus move's handlers (a collapse, a scroll) may take the node away: no anchor on it.
        if (!Stands(node))
            return;
        if (multiSelect && !shiftEmpty)
            ClickSelection(lastFocused, node, shift, autoDrag);
        else if (shiftEmpty) {
            FRangeAnchor = node;
            if (!(node->States & vsSelected))
                AddNodeToSelection(node);
        }
        if (newNode || newColumn) {
            ScrollIntoView(FFocusedNode, (sel & toCenterScrollIntoView) != 0,
                           !(FOptions->AutoOptions() & toDisableAutoscrollOnFocus));
            DoFocusChanged(FFocusedNode, FFocusedColumn);
        }
    }
    // The handlers above may have run long enough for the button to be released, and a drag may
    // start just while one is still held.
    if (autoDrag && isAnyHit && (TreeStates() & TS(tsLeftButtonDown, tsMiddleButtonDown, tsRightButtonDown)))
        BeginDrag(false);
}

void TBaseDataTree::MouseButtonUp(TMessage& Message, TMouseButton Button, const THitInfo& HitInfo)
{
    if (GetCapture() == FHandle && FHandle)
        ReleaseCapture();
    if (HasState(tsDrawSelPending) || HasState(tsDrawSelecting)) {
        // The toggle bit goes together with the band, so a release that ends a band does not also
        // toggle the focused node below.
        DoStateChange(0, TS(tsToggleFocusedSelection, tsDrawSelPending, tsDrawSelecting));
        Invalidate();
    }
    if (HasState(tsClearPending)) {
        // Read first, since ClearSelection takes the selected mark away. This completes the press
        // on a selected row that did not become a drag.
        bool wasSelected = FFocusedNode && (FFocusedNode->States & vsSelected);
        ClearSelection();
        if (wasSelected)
            AddNodeToSelection(FFocusedNode);
    }
    // The toggle was put off by the press and takes effect just if the release is on the focused
    // node.
    if (HasState(tsToggleFocusedSelection) && HitInfo.HitNode == FFocusedNode && FFocusedNode) {
        if (FFocusedNode->States & vsSelected)
            RemoveNodeFromSelection(FFocusedNode);
        else
            AddNodeToSelection(FFocusedNode);
        InvalidateNode(FFocusedNode);
    }
    DoStateChange(0, TS(tsToggleFocusedSelection, tsClearPending, tsDrawSelPending, tsOLEDragging,
                        tsOLEDragPending, tsScrolling, tsScrollPending));
    StopTimer(ScrollTimer);
    if (HasState(tsMouseCheckPending)) {
        DoStateChange(0, TS(tsMouseCheckPending));
        if (PDataNode node = FCheckNode) {
            // Cleared before the commit so that its handlers find no pending node. A release on
            // another row, or off the rows, cancels the check and restores the look.
            FCheckNode = nullptr;
            if (HitInfo.HitNode == node && HitInfo.Has(hiOnItem))
                CommitCheckState(node, FPendingCheckState);
            else
                node->CheckState = Unpressed(node->CheckState);
            InvalidateNode(node);
        }
    }
    TDataTreeColumns& columns = FHeader->Columns();
    if (columns.ClickIndex > NoColumn && columns.ClickIndex == HitInfo.HitColumn)
        DoColumnClick(HitInfo.HitColumn, KeysToShiftState(Message.WParam));
    if (HasState(tsEditPending) && HitInfo.HitNode && HitInfo.HitNode == FFocusedNode &&
        HitInfo.Has(hiOnItem) && CanEdit(FFocusedNode, HitInfo.HitColumn) &&
        (FOptions->MiscOptions() & toEditOnClick)) {
        // The edit waits for a delay instead of starting at once, so that a second click can still
        // turn it into a double click, which stops the timer.
        FEditColumn = FFocusedColumn;
        StartTimer(EditTimer, EditDelay());
    } else
        DoStateChange(0, TS(tsEditPending));
}

void TBaseDataTree::MouseDoubleClick(TMessage& Message, TMouseButton Button, const THitInfo& HitInfo)
{
    TShiftState shift = KeysToShiftState(Message.WParam);
    bool mayEdit = !HasState(tsEditing) && (FOptions->MiscOptions() & toEditOnDblClick);
    struct TEditAfter {
        TBaseDataTree* Tree;
        const THitInfo& Hit;
        bool& MayEdit;
        // The destructor runs on each way out of the method, so the edit is decided after all
        // handlers and toggles. It holds mayEdit by reference, and a branch that used the double
        // click for something else clears it.
        ~TEditAfter()
        {
            if (MayEdit && Hit.HitNode && Hit.HitNode == Tree->FFocusedNode &&
                Hit.HitColumn == Tree->FFocusedColumn && Tree->CanEdit(Hit.HitNode, Hit.HitColumn)) {
                Tree->DoStateChange(TS(tsEditPending));
                Tree->FEditColumn = Tree->FFocusedColumn;
                Tree->StartTimer(EditTimer, Tree->EditDelay());
            }
        }
    } editAfter{this, HitInfo, mayEdit};
    if (HasState(tsEditPending)) {
        StopTimer(EditTimer);
        DoStateChange(0, TS(tsEditPending));
    }
    if (HasState(tsEditing))
        CancelEditNode();
    // ClickIndex comes from the press before, so a double click whose two clicks fell on different
    // columns is not reported.
    if (HitInfo.HitColumn == FHeader->Columns().ClickIndex)
        DoColumnDblClick(HitInfo.HitColumn, shift);
    PDataNode node = HitInfo.HitNode;
    // The cancelled edit's or the column's handlers may have deleted the row that was hit: nothing is
    // left to toggle, check or edit.
    if (!node || !Stands(node)) {
        mayEdit = false;
        return;
    }
    TDataTreeColumns& columns = FHeader->Columns();
    if (HitInfo.Has(hiOnItem) && HitInfo.HitColumn > NoColumn && columns.IsValidColumn(HitInfo.HitColumn) &&
        (columns[HitInfo.HitColumn].Options() & coFixed) &&
        (HitInfo.Has(hiUpperSplitter) || HitInfo.Has(hiLowerSplitter))) {
        PDataNode sized = SplitterNode(HitInfo);
        if (sized && sized != FRoot && (FOptions->MiscOptions() & toNodeHeightDblClickResize) &&
            DoNodeHeightDblClickResize(sized, HitInfo.HitColumn, shift,
                                       TPoint(LParamX(Message.LParam), LParamY(Message.LParam)))) {
            // A double click on the splitter gives the row its default height again, provided the
            // option is on and the handler does not object.
            SetNodeHeight(sized, FDefaultNodeHeight);
            if (FHandle)
                UpdateWindow(FHandle);
            mayEdit = false;
        }
    } else if (HitInfo.Has(hiOnItemCheckbox)) {
        // Windows sends this message in place of the second press, so it must act as one. Without
        // it every other click of a quick series on a check box would be lost. The release that
        // follows commits the state.
        if (!HasState(tsKeyCheckPending) && !HasState(tsMouseCheckPending) && !(node->States & vsDisabled)) {
            TCheckState next = NextCheckState(node->CheckType, node->CheckState);
            if (DoChecking(node, next)) {
                DoStateChange(TS(tsMouseCheckPending));
                FCheckNode = node;
                FPendingCheckState = next;
                node->CheckState = Pressed(node->CheckState);
                InvalidateNode(node);
                mayEdit = false;
            }
        }
    } else if (HitInfo.Has(hiOnItemButton) ||
               ((FOptions->MiscOptions() & toToggleOnDblClick) &&
                (HitInfo.Has(hiOnItemLabel) || HitInfo.Has(hiOnNormalIcon) || HitInfo.Has(hiOnStateIcon) ||
                 (FOptions->SelectionOptions() & toFullRowSelect)))) {
        // On the button the first click of the pair has already toggled the node, so this toggles
        // it back and two quick clicks count as two.
        ToggleOwnNode(node);
        mayEdit = false;
    }
}

// The hot node is the one whose text or check box lies under the pointer, or with the Explorer
// theme also its button. With full row selection the position within the row does not matter.
void TBaseDataTree::UpdateHotNode(int X, int Y)
{
    THitInfo hit;
    GetHitTestInfoAt(X, Y, true, hit);
    THitPositions hot = HP(hiOnItemLabel, hiOnItemCheckbox);
    if (HasState(tsUseThemes) && (FOptions->PaintOptions() & toUseExplorerTheme))
        hot |= HP(hiOnItemButtonExact);
    PDataNode node = hit.HitNode;
    if (!(hit.HitPositions & hot) && !(FOptions->SelectionOptions() & toFullRowSelect))
        node = nullptr;
    bool doInvalidate = false;
    if (node != FCurrentHotNode || hit.HitColumn != FCurrentHotColumn) {
        // Hot state is visible just with hot tracking or check boxes; without them the change is
        // still reported and stored, but nothing is repainted.
        doInvalidate = (FOptions->PaintOptions() & toHotTrack) || (FOptions->MiscOptions() & toCheckSupport);
        DoHotChange(FCurrentHotNode, node);
        // OnHotChange took the new hot node away: nothing is hot.
        if (node && !Stands(node))
            node = nullptr;
        if (FCurrentHotNode && doInvalidate)
            InvalidateNode(FCurrentHotNode);
        FCurrentHotNode = node;
        FCurrentHotColumn = hit.HitColumn;
    }
    bool buttonIsHit = hit.Has(hiOnItemButtonExact) && (FOptions->PaintOptions() & toHotTrack);
    if (FCurrentHotNode) {
        // Entering or leaving the button within one row does not change the hot node, so this
        // difference alone must also cause a repaint.
        if (buttonIsHit != FHotNodeButtonHit || doInvalidate) {
            FHotNodeButtonHit = buttonIsHit;
            InvalidateNode(FCurrentHotNode);
        }
    } else
        FHotNodeButtonHit = false;
}

// Row sizing takes the move for itself and returns. After it come panning, the start of a drag and
// automatic scrolling, and at the end either the band or the hot node follows the pointer, not
// both.
void TBaseDataTree::WMMouseMove(TMessage& Message)
{
    int x = LParamX(Message.LParam), y = LParamY(Message.LParam);
    if (HasState(tsNodeHeightTrackPending)) {
        // The first move after a press on a row's splitter: from now on the mouse sizes that row.
        if (Application)
            Application->CancelHint();
        EndWheelPanning();
        for (unsigned id : {ExpandTimer, EditTimer, HeaderTimer, ScrollTimer, SearchTimer})
            StopTimer(id);
        ResetSearch();
        DoStateChange(TS(tsNodeHeightTracking),
                      TS(tsEditPending, tsNodeHeightTrackPending, tsIncrementalSearching, tsOLEDragPending,
                         tsScrolling, tsScrollPending, tsVCLDragPending));
    }
    if (HasState(tsNodeHeightTracking)) {
        // The height is the distance from the row's top to the pointer, at least 1. With the top
        // at 40, y 65 gives 25, and y 30 gives -10, which is raised to 1.
        if (FHeightTrackNode &&
            DoNodeHeightTracking(FHeightTrackNode, FHeightTrackColumn, FHeader->CurrentShiftState(),
                                 FHeightTrackPoint, TPoint(x, y)) &&
            FHeightTrackNode) // the handler may have freed the row, which ends the tracking
            SetNodeHeight(FHeightTrackNode, unsigned(std::max<long>(1, y - FHeightTrackPoint.y)));
        // Painted at once, so that the row keeps up with the pointer while move messages go on
        // arriving.
        if (FHandle)
            UpdateWindow(FHandle);
        return;
    }
    // Panning begins with both bits set. Moving by at least the system's drag distance clears
    // tsWheelScrolling, which tells the release that this was a drag and ends the panning.
    if (HasState(tsWheelPanning) && HasState(tsWheelScrolling) &&
        (std::abs(x - FLastClickPos.x) >= GetSystemMetrics(SM_CXDRAG) ||
         std::abs(y - FLastClickPos.y) >= GetSystemMetrics(SM_CYDRAG)))
        DoStateChange(0, TS(tsWheelScrolling));
    if (MouseMoveStartsDrag(x, y))
        return;
    if (AutoScrollAllowed())
        UpdateAutoScroll(x, y);
    if (HasState(tsWheelPanning) || HasState(tsWheelScrolling))
        UpdatePanningCursor(x, y);
    if (IsMouseSelecting())
        DrawSelectionMouseMove(x, y);
    else
        UpdateHotNode(x, y);
    TCustomControl::Dispatch(Message);
}

// ============================================================================================== menus

TPopupMenu* TBaseDataTree::DoGetPopupMenu(PDataNode Node, TColumnIndex Column, TPoint Position)
{
    TPopupMenu* menu = nullptr;
    if (!OnGetPopupMenu)
        return nullptr;
    // Stays true unless the handler clears it. A node without a menu of its own thus takes the
    // nearest one from its parents, up to but not including FRoot.
    bool askParent = true;
    if (!Node) {
        // A point beside the nodes is asked about once, with no node and no column.
        Fire(OnGetPopupMenu, this, nullptr, NoColumn, Position, askParent, menu);
        return menu;
    }
    for (PDataNode run = Node; run && run != FRoot; run = run->Parent) {
        // A handler that took the node (or the tree) away gets no menu shown over it, and the climb stops
        // before it reads the gone node's parent.
        if (!Fire(OnGetPopupMenu, this, run, Column, Position, askParent, menu))
            return nullptr;
        if (menu || !askParent)
            break;
    }
    return menu;
}

bool TBaseDataTree::PopupMenuAvailable(PDataNode Node, TColumnIndex Column, TPoint Position)
{
    // Nothing is shown here, but the handler is asked. OnGetPopupMenu can thus run on the press
    // and again on the release, and should give the same answer both times.
    return PopupMenu() || DoGetPopupMenu(Node, Column, Position);
}

void TBaseDataTree::ShowNodePopupMenu(PDataNode Node, TColumnIndex Column, TPoint Position)
{
    TPopupMenu* menu = DoGetPopupMenu(Node, Column, Position);
    if (!menu)
        return;
    // The bit is set before the menu opens, so messages handled while it is open can see it. The
    // edit timer stops as well, or an editor could open behind the menu.
    DoStateChange(TS(tsPopupMenuShown));
    StopTimer(EditTimer);
    menu->PopupComponent = this;
    // The position is in client coordinates, while the menu is placed in screen coordinates.
    TPoint p = ClientToScreen(Position);
    menu->Popup(p.x, p.y);
}

void TBaseDataTree::WMContextMenuTree(TMessage& Message)
{
    DoStateChange(0, TS(tsClearPending, tsEditPending, tsOLEDragPending, tsVCLDragPending));
    // The menu of the node was shown on the right button's release already.
    if (HasState(tsPopupMenuShown)) {
        Message.Result = 1;
        return;
    }
    TCustomControl::Dispatch(Message);
}

PDataNode TBaseDataTree::SplitterNode(const THitInfo& HitInfo)
{
    if (!HitInfo.HitNode)
        return nullptr;
    // The line above a row sizes the row before it. For the first visible row the result is null,
    // and the callers test for that.
    return HitInfo.Has(hiUpperSplitter) ? GetPreviousVisible(HitInfo.HitNode, true) : HitInfo.HitNode;
}

bool TBaseDataTree::DoNodeHeightTracking(PDataNode Node, TColumnIndex Column, TShiftState Shift,
                                         TPoint& TrackPoint, TPoint P)
{
    // True without a handler, so sizing works by default. A handler that clears it holds back the
    // change for this one move.
    bool allowed = true;
    if (OnNodeHeightTracking)
        Fire(OnNodeHeightTracking, this, Node, Column, Shift, TrackPoint, P, allowed);
    return allowed;
}

bool TBaseDataTree::DoNodeHeightDblClickResize(PDataNode Node, TColumnIndex Column, TShiftState Shift,
                                               TPoint P)
{
    bool allowed = true;
    if (OnNodeHeightDblClickResize)
        Fire(OnNodeHeightDblClickResize, this, Node, Column, Shift, P, allowed);
    return allowed;
}

void TBaseDataTree::DoGetCursor(TCursor& Cursor)
{
    if (OnGetCursor)
        Fire(OnGetCursor, this, Cursor);
}

HCURSOR TreeCursorHandle(TCursor Cursor)
{
    HCURSOR handle = Screen ? Screen->Cursors(Cursor) : nullptr;
    // The program carries no splitter cursors of its own: the system's sizing cursors stand in unless
    // the application registered others under these numbers.
    if (!handle && Cursor == crVertSplit)
        handle = LoadCursorW(nullptr, IDC_SIZENS);
    if (!handle && Cursor == crHeaderSplit)
        handle = LoadCursorW(nullptr, IDC_SIZEWE);
    return handle ? handle : LoadCursorW(nullptr, IDC_ARROW);
}

// The cursor is chosen by priority: row splitter, then HotCursor over a hot node, then the
// control's own cursor. OnGetCursor comes last and can replace any of them.
TCursor TBaseDataTree::ClientCursorAt(TPoint P)
{
    TCursor cursor = crDefault;
    if (FOptions->MiscOptions() & toNodeHeightResize) {
        THitInfo hit;
        GetHitTestInfoAt(P.x, P.y, true, hit);
        TDataTreeColumns& columns = FHeader->Columns();
        // These conditions match the ones in MouseButtonDown for the start of row sizing. They
        // should change together, or the cursor would promise a sizing that the press does not
        // begin.
        if (hit.Has(hiOnItem) && (hit.Has(hiUpperSplitter) || hit.Has(hiLowerSplitter)) &&
            columns.IsValidColumn(hit.HitColumn) && (columns[hit.HitColumn].Options() & coFixed)) {
            PDataNode node = SplitterNode(hit);
            if (node && node != FRoot)
                cursor = crVertSplit;
        }
    }
    if (cursor == crDefault) {
        if ((FOptions->PaintOptions() & toHotTrack) && FCurrentHotNode && HotCursor != crDefault)
            cursor = HotCursor;
        else
            cursor = Cursor();
    }
    DoGetCursor(cursor);
    return cursor;
}

void TBaseDataTree::WMSetCursorTree(TMessage& Message)
{
    // Over the scroll bars and the border the system chooses; while panning the panning cursor stays.
    if (HWND(Message.WParam) != FHandle || LOWORD(Message.LParam) != HTCLIENT ||
        (ComponentState() & csDesigning) || HasState(tsWheelPanning) || HasState(tsWheelScrolling) ||
        (Screen && Screen->Cursor() != crDefault)) {
        TCustomControl::Dispatch(Message);
        return;
    }
    // WM_SETCURSOR carries no position, so the pointer is asked for and brought into client
    // coordinates.
    POINT sp;
    GetCursorPos(&sp);
    ::SetCursor(TreeCursorHandle(ClientCursorAt(ScreenToClient(TPoint(sp.x, sp.y)))));
    // A non-zero result ends the handling of the message, so the default handling does not set the
    // class cursor over this one.
    Message.Result = 1;
}

void TBaseDataTree::CMMouseLeaveTree(TMessage& Message)
{
    // A leave that names another control does not concern the tree's own hot row and timers, so it
    // is just passed on.
    if (Message.LParam != 0 && Message.LParam != LPARAM(this)) {
        TCustomControl::Dispatch(Message);
        return;
    }
    // A band or a drag that holds the mouse keeps scrolling outside the window.
    if (!HasState(tsWheelPanning) && !HasState(tsWheelScrolling) && !HasState(tsOLEDragging) &&
        !(FHandle && GetCapture() == FHandle)) {
        StopTimer(ScrollTimer);
        DoStateChange(0, TS(tsScrollPending, tsScrolling));
    }
    if (FCurrentHotNode) {
        PDataNode old = FCurrentHotNode;
        DoHotChange(old, nullptr);
        if ((FOptions->PaintOptions() & toHotTrack) || (FOptions->MiscOptions() & toCheckSupport))
            InvalidateNode(old);
        FCurrentHotNode = nullptr;
    }
    // Reset even without a hot node, so the next row entered does not start with a stale button
    // state.
    FHotNodeButtonHit = false;
    // Moving from the rows up into the header leaves the client area but not the tree: the header keeps
    // the column under the mouse and the one pressed, or a click held across that move would be lost.
    POINT cursor;
    if (!FHandle || !GetCursorPos(&cursor) ||
        !FHeader->InHeader(ScreenToClient(TPoint(cursor.x, cursor.y)))) {
        TDataTreeColumns& columns = FHeader->Columns();
        columns.DownIndex = columns.HoverIndex = NoColumn;
    }
    TCustomControl::Dispatch(Message);
}
