// The tree's selection and focus: the array of selected nodes (a run sorted by address, then the nodes added
// since), ranges from the anchor, selecting all or inverting, and moving the focused node and column. Part of
// TBaseDataTree (BaseDataTree.h).
#include <windows.h>

#include <algorithm>

#include "treeview/BaseDataTree.h"
#include "treeview/DataTreeHeader.h"

namespace {

bool IsMarked(PDataNode Node)
{
    return (reinterpret_cast<uintptr_t>(Node) & 1) != 0;
}

PDataNode Marked(PDataNode Node)
{
    return reinterpret_cast<PDataNode>(reinterpret_cast<uintptr_t>(Node) | 1);
}

bool AddressLess(PDataNode A, PDataNode B)
{
    return reinterpret_cast<uintptr_t>(A) < reinterpret_cast<uintptr_t>(B);
}

} // namespace

void TBaseDataTree::CompactSelection()
{
    if (!FMarkedInSelection)
        return;
    // The sorted run keeps its unmarked entries, in their order, at the front.
    size_t sorted = FSortedInSelection;
    sorted -= size_t(std::count_if(FSelection.begin(), FSelection.begin() + ptrdiff_t(sorted), IsMarked));
    CountWalkSteps(FSelection.size());
    FSelection.erase(std::remove_if(FSelection.begin(), FSelection.end(), IsMarked), FSelection.end());
    FSortedInSelection = sorted;
    FMarkedInSelection = 0;
}

void TBaseDataTree::SortSelection()
{
    if (FSortedInSelection == FSelection.size())
        return;
    auto middle = FSelection.begin() + ptrdiff_t(FSortedInSelection);
    std::sort(middle, FSelection.end(), AddressLess);
    std::inplace_merge(FSelection.begin(), middle, FSelection.end(), AddressLess);
    CountWalkSteps(FSelection.size());
    FSortedInSelection = FSelection.size();
}

bool TBaseDataTree::LocateInSelection(PDataNode Node, int& Index)
{
    // A short unsorted run is searched as it stands: a node selected and unselected again in turn does not
    // sort the whole selection each time.
    constexpr size_t ShortRun = 32;
    size_t run = FSelection.size() - FSortedInSelection;
    if (run > ShortRun)
        SortSelection();
    int low = 0;
    int high = int(FSortedInSelection) - 1;
    bool found = false;
    while (low <= high) {
        int mid = (low + high) / 2;
        if (AddressLess(FSelection[size_t(mid)], Node))
            low = mid + 1;
        else {
            high = mid - 1;
            if (FSelection[size_t(mid)] == Node) {
                low = mid;
                found = true;
            }
        }
    }
    Index = low;
    for (size_t i = FSortedInSelection; !found && i < FSelection.size(); ++i)
        if (FSelection[i] == Node) {
            Index = int(i);
            found = true;
        }
    return found;
}

bool TBaseDataTree::AdmitToSelection(PDataNode Node, bool ForceInsert)
{
    // Nodes are collected before they are selected, and the handlers that initialise the next ones (a
    // range, select all, a load) may free those already collected: a gone node never gets an entry.
    if (!Stands(Node))
        return false;
    if (ForceInsert)
        return true;
    TVTSelectionOptions opts = FOptions->SelectionOptions();
    return !(Node->States & (vsSelected | vsDisabled)) &&
           !((opts & toLevelSelectConstraint) && int(GetNodeLevel(Node)) != FLastSelectionLevel) &&
           !((opts & toSiblingSelectConstraint) && Node->Parent != FRangeAnchor->Parent);
}

bool TBaseDataTree::MergeIntoSelection(PDataNode* NewItems, int NewLength, bool ForceInsert)
{
    CompactSparseSelection();
    TVTSelectionOptions opts = FOptions->SelectionOptions();
    PDataNode first = nullptr;
    for (int i = 0; i < NewLength && !first; ++i)
        if (Stands(NewItems[i]))
            first = NewItems[i];
    if (!ForceInsert && first) {
        if ((opts & toLevelSelectConstraint) && FLastSelectionLevel < 0)
            FLastSelectionLevel = int(GetNodeLevel(first));
        if ((opts & toSiblingSelectConstraint) && !FRangeAnchor)
            FRangeAnchor = first;
    }
    if (NewLength == 1) {
        // One node joins the unsorted run at the end: selecting node after node costs no shift of the
        // entries, and the run is sorted in once a lookup needs the order.
        PDataNode n = NewItems[0];
        if (!AdmitToSelection(n, ForceInsert))
            return false;
        n->States |= vsSelected;
        FSelection.push_back(n);
        return true;
    }
    std::vector<PDataNode> items;
    items.reserve(size_t(NewLength));
    for (int i = 0; i < NewLength; ++i)
        if (AdmitToSelection(NewItems[i], ForceInsert)) {
            NewItems[i]->States |= vsSelected;
            items.push_back(NewItems[i]);
        }
    if (items.empty())
        return false;
    std::sort(items.begin(), items.end(), AddressLess);
    // A node handed in twice counts once.
    items.erase(std::unique(items.begin(), items.end()), items.end());
    SortSelection();
    // One backward merge: every old entry moves at most once.
    size_t oldCount = FSelection.size();
    FSelection.resize(oldCount + items.size());
    CountWalkSteps(FSelection.size());
    ptrdiff_t j = ptrdiff_t(items.size()) - 1, end = ptrdiff_t(oldCount) - 1,
              out = ptrdiff_t(FSelection.size()) - 1;
    while (j >= 0) {
        if (end >= 0 && AddressLess(items[size_t(j)], FSelection[size_t(end)]))
            FSelection[size_t(out--)] = FSelection[size_t(end--)];
        else
            FSelection[size_t(out--)] = items[size_t(j--)];
    }
    FSortedInSelection = FSelection.size();
    return true;
}

void TBaseDataTree::AddNodeToSelection(PDataNode Node)
{
    if (FSelectionLocked)
        return;
    TreeAssert(Node != nullptr, L"Node must not be nil!");
    PDataNode one[1] = {Node};
    if (MergeIntoSelection(one, 1, false)) {
        InvalidateNode(Node);
        NotifyChange(Node);
    }
}

void TBaseDataTree::AddNodesToSelection(PDataNode* NewItems, int NewLength, bool ForceInsert)
{
    if (!NewLength || !MergeIntoSelection(NewItems, NewLength, ForceInsert))
        return;
    if (NewLength == 1) {
        InvalidateNode(NewItems[0]);
        NotifyChange(NewItems[0]);
    } else {
        Invalidate();
        NotifyChange(nullptr);
    }
}

void TBaseDataTree::AddNodeToSelectionSilently(PDataNode Node, bool ForceInsert)
{
    TreeAssert(Node != nullptr, L"Node must not be nil!");
    PDataNode one[1] = {Node};
    MergeIntoSelection(one, 1, ForceInsert);
}

void TBaseDataTree::RemoveNodeFromSelection(PDataNode Node)
{
    if (FSelectionLocked)
        return;
    TreeAssert(Node != nullptr, L"Node must not be nil!");
    if (!(Node->States & vsSelected))
        return;
    // The entry is only marked (found in O(log n)): unselecting node after node does not shift the whole
    // array per node. Inside an update the selection is compacted when the update ends.
    MarkUnselected(Node);
    if (!FUpdateCount)
        CompactSparseSelection();
    if (!SelectedCount())
        RestartRange();
    NotifyChange(Node);
}

void TBaseDataTree::MarkUnselected(PDataNode Node)
{
    int index;
    if (LocateInSelection(Node, index)) {
        Node->States &= ~vsSelected;
        FSelection[size_t(index)] = Marked(Node);
        ++FMarkedInSelection;
    }
}

void TBaseDataTree::ClearSelectionSilently()
{
    for (size_t i = FSelection.size(); i-- > 0;)
        if (!IsMarked(FSelection[i]))
            FSelection[i]->States &= ~vsSelected;
    FSelection.clear();
    FSelection.shrink_to_fit();
    FSortedInSelection = 0;
    FMarkedInSelection = 0;
    RestartRange();
    DoStateChange(0, TS(tsClearPending));
}

void TBaseDataTree::ClearSelection()
{
    CompactSelection();
    if (FSelectionLocked || FSelection.empty() || FDestroying)
        return;
    if (!FUpdateCount && FHandle && FVisibleCount) {
        // Only the selected rows on screen are repainted.
        int top;
        PDataNode run = GetNodeAt(0, 0, true, top);
        size_t left = FSelection.size();
        int height = ClientHeight();
        while (run && top < height && left) {
            int h = int(GetNodeHeight(run));
            if (run->States & vsSelected) {
                RECT r{0, top, std::max(ClientWidth(), RangeX()), top + h};
                InvalidateRect(FHandle, &r, FALSE);
                --left;
            }
            top += h;
            run = GetNextShownNoInit(run, true);
        }
    }
    ClearSelectionSilently();
    NotifyChange(nullptr);
}

void TBaseDataTree::RestartRange()
{
    FRangeAnchor = FFocusedNode;
    FLastSelectionLevel = -1;
}

void TBaseDataTree::SetNodeSelected(PDataNode Node, bool Value)
{
    CheckOwnNode(Node);
    if (FSelectionLocked || !Node || Node == FRoot || bool(Node->States & vsSelected) == Value)
        return;
    if (Value) {
        if (!SelectedCount())
            FRangeAnchor = Node;
        else if (!(FOptions->SelectionOptions() & toMultiSelect))
            ClearSelection();
        AddNodeToSelection(Node);
        TDataTreeColumns& columns = FHeader->Columns();
        TColumnIndex main = FHeader->MainColumn();
        if ((FFocusedColumn < 0 || !columns.IsValidColumn(FFocusedColumn) ||
             !(columns[FFocusedColumn].Options() & coVisible)) &&
            main >= 0) {
            const TVTColumnOptions need = coVisible | coAllowFocus;
            if ((columns[main].Options() & need) == need)
                FFocusedColumn = main;
            else
                FFocusedColumn = columns.GetFirstVisibleColumn(true);
        }
        if (!FRangeAnchor)
            FRangeAnchor = Node;
    } else {
        RemoveNodeFromSelection(Node);
        if (!SelectedCount())
            RestartRange();
    }
    // Inside an update nothing is repainted row by row. Outside, whether the row shows is taken from the
    // path figures, whose climb ends at the node asked about before: a loop over the nodes in their order
    // pays one step per node, not its depth.
    if (!FUpdateCount && FHandle && (Node->States & vsVisible) && PathFigures(Node).PathShown)
        InvalidateNode(Node);
}

void TBaseDataTree::SelectRange(PDataNode StartNode, PDataNode EndNode, bool AddOnly)
{
    TreeAssert(EndNode != nullptr, L"EndNode must not be nil!");
    CheckOwnNode(StartNode);
    CheckOwnNode(EndNode);
    if (FSelectionLocked)
        return;
    ClearNodeCache();
    if (!StartNode || !GetNodeFullyVisible(StartNode)) {
        PDataNode prev = StartNode ? GetPreviousVisible(StartNode, true) : nullptr;
        StartNode = prev ? prev : GetFirstVisible(nullptr, true);
    }
    if (!StartNode)
        return;
    if (CompareNodeOrder(StartNode, EndNode, true) > 0)
        std::swap(StartNode, EndNode);
    // The walk initialises the nodes it meets; their handlers may free the anchor or the range's end.
    TNodeWatch anchor(*this, FRangeAnchor), end(*this, EndNode);
    if (!AddOnly)
        ClearSelectionSilently();
    // Every step after the first starts from a shown node, whose ancestors need not be asked again: in a
    // deep chain that would cost its depth squared.
    for (PDataNode n = StartNode; n && !end.Gone();
         n = n == StartNode ? GetNextVisible(n, true) : GetNextShown(n, true)) {
        CacheNode(n);
        if (n == EndNode)
            break;
    }
    AddNodesToSelection(FTempNodeCache.data(), int(FTempNodeCache.size()), false);
    ClearNodeCache();
    if (anchor.Node() && (anchor.Node()->States & vsSelected))
        FRangeAnchor = anchor.Node();
}

void TBaseDataTree::ToggleRange(PDataNode StartNode, PDataNode EndNode)
{
    TreeAssert(EndNode != nullptr, L"EndNode must not be nil!");
    CheckOwnNode(StartNode);
    CheckOwnNode(EndNode);
    if (FSelectionLocked)
        return;
    if (!StartNode)
        StartNode = GetFirstNoInit();
    else if (!GetNodeFullyVisible(StartNode)) {
        PDataNode prev = GetPreviousVisible(StartNode, true);
        StartNode = prev ? prev : GetFirstVisible(nullptr, true);
    }
    if (!StartNode || StartNode == EndNode)
        return;
    CompactSelection();
    ClearNodeCache();
    PDataNode from = StartNode, to = EndNode;
    if (CompareNodeOrder(from, to, true) > 0)
        std::swap(from, to);
    auto toggle = [&](PDataNode n) {
        if (n->States & vsSelected)
            MarkUnselected(n);
        else
            CacheNode(n);
    };
    // The walk initialises the nodes it meets; their handlers may free the anchor or the range's end.
    TNodeWatch anchor(*this, FRangeAnchor), last(*this, to);
    if (anchor.Node() && CompareNodeOrder(from, anchor.Node(), true) < 0)
        toggle(from);
    for (PDataNode n = GetNextVisible(from, true); n && n != to && !last.Gone(); n = GetNextShown(n, true))
        toggle(n);
    if (anchor.Node() && last.Node() && CompareNodeOrder(to, anchor.Node(), true) > 0)
        toggle(to);
    CompactSelection();
    // The anchor always ends selected.
    if (PDataNode a = anchor.Node();
        a && !(a->States & vsSelected) &&
        std::find(FTempNodeCache.begin(), FTempNodeCache.end(), a) == FTempNodeCache.end())
        CacheNode(a);
    AddNodesToSelection(FTempNodeCache.data(), int(FTempNodeCache.size()), false);
    ClearNodeCache();
    Invalidate();
}

void TBaseDataTree::UnselectRange(PDataNode StartNode, PDataNode EndNode)
{
    TreeAssert(EndNode != nullptr, L"EndNode must not be nil!");
    CheckOwnNode(StartNode);
    CheckOwnNode(EndNode);
    if (FSelectionLocked)
        return;
    if (!StartNode)
        StartNode = GetFirstNoInit();
    else if (!GetNodeFullyVisible(StartNode)) {
        PDataNode prev = GetPreviousVisible(StartNode, true);
        StartNode = prev ? prev : GetFirstNoInit();
    }
    if (!StartNode)
        return;
    if (CompareNodeOrder(StartNode, EndNode, true) > 0)
        std::swap(StartNode, EndNode);
    CompactSelection();
    TNodeWatch end(*this, EndNode);
    for (PDataNode n = StartNode; n && !end.Gone();
         n = n == StartNode ? GetNextVisible(n, true) : GetNextShown(n, true)) {
        if (n->States & vsSelected)
            MarkUnselected(n);
        if (n == EndNode)
            break;
    }
    CompactSelection();
}

void TBaseDataTree::SelectAll(bool VisibleOnly)
{
    TTreeCall call(*this);
    if (!(FOptions->SelectionOptions() & toMultiSelect) || FSelectionLocked)
        return;
    ClearNodeCache();
    for (PDataNode n = VisibleOnly ? GetFirstVisible(nullptr, true) : GetFirst(); n;
         n = VisibleOnly ? GetNextShown(n, true) : GetNext(n))
        if (!(n->States & vsSelected))
            CacheNode(n);
    AddNodesToSelection(FTempNodeCache.data(), int(FTempNodeCache.size()), false);
    ClearNodeCache();
    Invalidate();
}

void TBaseDataTree::InvertSelection(bool VisibleOnly)
{
    if (!(FOptions->SelectionOptions() & toMultiSelect) || FSelectionLocked)
        return;
    CompactSelection();
    ClearNodeCache();
    size_t before = FSelection.size();
    PDataNode first = GetFirstNoInit();
    for (PDataNode n = first; n; n = !VisibleOnly ? GetNextNoInit(n)
                                     : n == first ? GetNextVisibleNoInit(n, true)
                                                  : GetNextShownNoInit(n, true)) {
        if (n->States & vsSelected)
            MarkUnselected(n);
        else
            CacheNode(n);
    }
    CompactSelection();
    bool removed = FSelection.size() != before;
    bool added = false;
    if (!FTempNodeCache.empty()) {
        size_t count = FSelection.size();
        AddNodesToSelection(FTempNodeCache.data(), int(FTempNodeCache.size()), false);
        added = FSelection.size() != count;
    }
    ClearNodeCache();
    Invalidate();
    if (removed && !added)
        NotifyChange(nullptr);
}

std::vector<PDataNode> TBaseDataTree::GetSortedSelection(bool Resolve)
{
    CompactSelection();
    std::vector<PDataNode> result;
    result.reserve(FSelection.size());
    PDataNode n = GetFirstNoInit();
    while (n && result.size() < FSelection.size()) {
        if (n->States & vsSelected) {
            result.push_back(n);
            if (Resolve) {
                n = StopNodeAfterSubtree(n);
                continue;
            }
        }
        n = GetNextNoInit(n);
    }
    return result;
}

void TBaseDataTree::ClickSelection(PDataNode LastFocused, PDataNode NewNode, TShiftState Shift,
                                   bool DragPending)
{
    CheckOwnNode(NewNode);
    bool ctrl = (Shift & ssCtrl) != 0, shift = (Shift & ssShift) != 0;
    if (ctrl && shift) {
        SelectRange(FRangeAnchor, NewNode, true);
        Invalidate();
    } else if (ctrl) {
        if (!(FOptions->SelectionOptions() & toSiblingSelectConstraint))
            FRangeAnchor = NewNode;
        if (DragPending)
            DoStateChange(TS(tsToggleFocusedSelection));
        else if (NewNode->States & vsSelected)
            RemoveNodeFromSelection(NewNode);
        else
            AddNodeToSelection(NewNode);
        InvalidateNode(NewNode);
    } else if (shift) {
        if (!FRangeAnchor)
            FRangeAnchor = FRoot->FirstChild;
        if (FRangeAnchor) {
            SelectRange(FRangeAnchor, NewNode, false);
            Invalidate();
        }
    } else {
        if (!(NewNode->States & vsSelected)) {
            AddNodeToSelection(NewNode);
            InvalidateNode(NewNode);
        }
        FRangeAnchor = NewNode;
    }
}

// ============================================================================================== focus

bool TBaseDataTree::DoFocusChanging(PDataNode OldNode, PDataNode NewNode, TColumnIndex OldColumn,
                                    TColumnIndex NewColumn)
{
    bool allowed = OldColumn == NewColumn || FHeader->AllowFocus(NewColumn);
    if (OnFocusChanging)
        Fire(OnFocusChanging, this, OldNode, NewNode, OldColumn, NewColumn, allowed);
    return allowed;
}

void TBaseDataTree::DoFocusChanged(PDataNode Node, TColumnIndex Column)
{
    if (OnFocusChanged)
        Fire(OnFocusChanged, this, Node, Column);
}

void TBaseDataTree::MoveFocus(PDataNode Node, bool Ask)
{
    if (Node == FRoot)
        Node = nullptr;
    if (HasState(tsEditing)) {
        CancelEditNode();
        // The edit's handlers took the new node away: the focus stays where it is (or nowhere).
        if (Node && !Stands(Node))
            return;
    }
    if (Node != FFocusedNode &&
        (!Ask || DoFocusChanging(FFocusedNode, Node, FFocusedColumn, FFocusedColumn))) {
        // OnFocusChanging freed the node it was asked about: nothing to move to.
        if (Node && !Stands(Node))
            return;
        PDataNode old = FFocusedNode;
        if (old) {
            if ((FOptions->AutoOptions() & toAutoExpand) && Node && Node->Parent == old->Parent &&
                (old->States & vsExpanded)) {
                // The collapse's handlers may take the new node away with the old one's children.
                TNodeWatch watch(*this, Node);
                ToggleOwnNode(old);
                if (watch.Gone())
                    Node = nullptr;
            } else
                InvalidateNode(old);
        }
        FFocusedNode = Node;
    }
    if (FFocusedNode) {
        if (FHeader->HasColumns() && !FHeader->Columns().IsValidColumn(FFocusedColumn))
            FFocusedColumn = FHeader->MainColumn();
        if ((FOptions->AutoOptions() & toAutoExpand) && !(FFocusedNode->States & vsExpanded) &&
            (FFocusedNode->States & vsHasChildren))
            ToggleOwnNode(FFocusedNode);
    }
    // The toggle's handlers may have deleted the focused node (freeing it takes the focus away).
    if (FFocusedNode) {
        InvalidateNode(FFocusedNode);
        if (!FUpdateCount && !(FOptions->AutoOptions() & toDisableAutoscrollOnFocus)) {
            // Only keyboard moves centre: a row under the mouse stays where it was clicked.
            bool mouse =
                HasState(tsLeftButtonDown) || HasState(tsMiddleButtonDown) || HasState(tsRightButtonDown);
            ScrollIntoView(FFocusedNode, (FOptions->SelectionOptions() & toCenterScrollIntoView) && !mouse,
                           true);
        }
    }
    if (!SelectedCount())
        RestartRange();
}

void TBaseDataTree::SetFocusedNode(PDataNode Node)
{
    TTreeCall call(*this);
    CheckOwnNode(Node);
    PDataNode old = FFocusedNode;
    MoveFocus(Node, true);
    if (old != FFocusedNode && FFocusedNode == (Node == FRoot ? nullptr : Node))
        DoFocusChanged(FFocusedNode, FFocusedColumn);
}

void TBaseDataTree::SetFocusedColumn(TColumnIndex Value)
{
    if (Value == FFocusedColumn || !DoFocusChanging(FFocusedNode, FFocusedNode, FFocusedColumn, Value))
        return;
    CancelEditNode();
    InvalidateColumn(FFocusedColumn);
    InvalidateColumn(Value);
    FFocusedColumn = Value;
    if (FFocusedNode && !(FOptions->AutoOptions() & toDisableAutoscrollOnFocus)) {
        if (ScrollIntoView(FFocusedNode, (FOptions->SelectionOptions() & toCenterScrollIntoView) != 0, true))
            InvalidateNode(FFocusedNode);
    }
    if (FDropTargetNode)
        InvalidateNode(FDropTargetNode);
    DoFocusChanged(FFocusedNode, FFocusedColumn);
}

void TBaseDataTree::FocusCell(PDataNode Node, TColumnIndex Column)
{
    if (!FHeader->AllowFocus(Column))
        Column = FFocusedColumn;
    bool changed = Node != FFocusedNode || Column != FFocusedColumn;
    TColumnIndex previous = FFocusedColumn;
    FFocusedColumn = Column;
    MoveFocus(Node, true);
    if (FFocusedNode == Node) {
        CancelEditNode();
        if (changed)
            DoFocusChanged(FFocusedNode, FFocusedColumn);
    } else
        FFocusedColumn = previous;
}

void TBaseDataTree::SelectionOptionsChanged(TVTSelectionOptions ToBeSet, TVTSelectionOptions ToBeCleared)
{
    // A selection made under other rules (several nodes, several levels) may break the new ones.
    if (((ToBeSet | ToBeCleared) & toMultiSelect) ||
        (ToBeSet & (toLevelSelectConstraint | toSiblingSelectConstraint)))
        ClearSelection();
    TColumnIndex main = FHeader->MainColumn();
    if ((ToBeCleared & toExtendedFocus) && FFocusedColumn > 0 && FHandle) {
        FFocusedColumn = main;
        Invalidate();
    } else if (!(FOptions->SelectionOptions() & toExtendedFocus))
        FFocusedColumn = main;
}
