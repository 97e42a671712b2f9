// The tree's side of in-place editing: when an edit may start, starting it through an edit link, keeping
// the editor over its cell, and ending it with accept or cancel. Part of TBaseDataTree; the string
// tree's own editor lives in TreeEditLink.

#include <windows.h>

#include "treeview/BaseDataTreeExchange.h"
#include "treeview/DataTreeHeader.h"

IVTEditLink* TBaseDataTree::EditLink() const
{
    return FExchange->EditLink.Get();
}

unsigned TBaseDataTree::EditDelay() const
{
    return FExchange->EditDelay;
}

void TBaseDataTree::SetEditDelay(unsigned Value)
{
    FExchange->EditDelay = Value;
}

void TBaseDataTree::DoEditing(PDataNode Node, TColumnIndex Column, bool& Allowed)
{
    if (OnEditing)
        Fire(OnEditing, this, Node, Column, Allowed);
}

bool TBaseDataTree::CanEdit(PDataNode Node, TColumnIndex Column)
{
    CheckOwnNode(Node);
    bool allowed = (FOptions->MiscOptions() & toEditable) && Enabled() && !IsReadOnly();
    DoEditing(Node, Column, allowed);
    return allowed;
}

bool TBaseDataTree::EditNode(PDataNode Node, TColumnIndex Column)
{
    CheckOwnNode(Node);
    TreeAssert(Node != nullptr, L"Node must not be nil.");
    TreeAssert(Column >= NoColumn && Column < FHeader->Columns().Count(),
               L"Column must be a valid column index (-1 if no header is shown).");
    if (HasState(tsEditing) || IsReadOnly())
        return HasState(tsEditing);
    // The focus, editing and init handlers may delete the node: then there is nothing to edit.
    TNodeWatch watch(*this, Node);
    SetFocusedNode(Node);
    if (watch.Gone() || FFocusedNode != Node || !CanEdit(Node, Column) || watch.Gone())
        return false;
    FEditColumn = Column;
    InitIfNeeded(Node);
    if (watch.Gone())
        return false;
    StartEdit();
    return IsEditing();
}

IVTEditLink* TBaseDataTree::DoCreateEditor(PDataNode Node, TColumnIndex Column)
{
    IVTEditLink* result = nullptr;
    if (OnCreateEditor) {
        Fire(OnCreateEditor, this, Node, Column, result);
        if (!result)
            RaiseTreeError(L"Edit link must not be nil.", 2000);
    }
    return result;
}

void TBaseDataTree::StartEdit()
{
    if (Application)
        Application->CancelHint();
    StopTimer(ScrollTimer);
    StopTimer(EditTimer);
    DoStateChange(0, TS(tsEditPending));
    PDataNode node = FFocusedNode;
    if (!node || (node->States & vsDisabled) || IsReadOnly() || FExchange->EditLink)
        return;
    // The handlers on the way (making the editor, scrolling the node into view, preparing the editor) may
    // delete the node or end the edit: the edit goes on only while both stand.
    TNodeWatch watch(*this, node);
    *FExchange->EditLink.Out() = DoCreateEditor(node, FEditColumn);
    if (!FExchange->EditLink)
        return;
    if (watch.Gone()) {
        FExchange->EditLink.Reset();
        return;
    }
    // An edit ends every mouse gesture in progress.
    DoStateChange(TS(tsEditing),
                  TS(tsDrawSelecting, tsDrawSelPending, tsToggleFocusedSelection, tsOLEDragPending,
                     tsOLEDragging, tsClearPending, tsScrollPending, tsScrolling, tsMouseCheckPending));
    ScrollIntoView(node, (FOptions->SelectionOptions() & toCenterScrollIntoView) != 0,
                   !(FOptions->AutoOptions() & toDisableAutoscrollOnEdit));
    // The link may end the edit from inside its own calls: keep it alive until this is done.
    TComPtr<IVTEditLink> link = FExchange->EditLink;
    auto lost = [&] {
        return watch.Gone() || !HasState(tsEditing) || FExchange->EditLink.Get() != link.Get();
    };
    bool prepared = !lost() && link->PrepareEdit(this, node, FEditColumn);
    if (lost()) {
        // The node went (or the edit ended) on the way: the editor is let go unseen.
        if (HasState(tsEditing))
            AbandonEdit();
        return;
    }
    if (!prepared)
        DoStateChange(0, TS(tsEditing));
    else {
        UpdateEditBounds();
        // The selection and the cell's text vanish under the editor.
        RepaintNode(node);
        if (!link->BeginEdit())
            DoStateChange(0, TS(tsEditing));
    }
    if (!HasState(tsEditing))
        FExchange->EditLink.Reset();
}

bool TBaseDataTree::DoEdited()
{
    StopTimer(EditTimer);
    bool result = false;
    if (HasState(tsEditing) && FExchange->EditLink) {
        TComPtr<IVTEditLink> link = FExchange->EditLink;
        if (link->EndEdit()) {
            result = true;
            DoStateChange(0, TS(tsEditing));
            FExchange->EditLink.Reset();
            if (OnEdited)
                Fire(OnEdited, this, FFocusedNode, FEditColumn);
        }
    }
    DoStateChange(0, TS(tsEditPending));
    return result;
}

bool TBaseDataTree::DoEditCancelled()
{
    StopTimer(EditTimer);
    DoStateChange(0, TS(tsEditPending));
    if (!HasState(tsEditing) || !FExchange->EditLink)
        return false;
    TComPtr<IVTEditLink> link = FExchange->EditLink;
    if (!link->CancelEdit())
        return false;
    DoStateChange(0, TS(tsEditing));
    if (OnEditCancelled)
        Fire(OnEditCancelled, this, FEditColumn);
    if (!FDestroying)
        FExchange->EditLink.Reset();
    return true;
}

void TBaseDataTree::AbandonEdit()
{
    if (!HasState(tsEditing)) {
        StopTimer(EditTimer);
        DoStateChange(0, TS(tsEditPending));
        return;
    }
    DoEditCancelled();
    // A link that refuses (or is ending already, inside its own EndEdit) is no longer the tree's: whatever
    // it calls back finds no edit, and nothing it holds outlives the tree through the tree.
    DoStateChange(0, TS(tsEditing, tsEditPending));
    FExchange->EditLink.Reset();
}

void TBaseDataTree::EndEditBeforeWindowGoes()
{
    // The editor's window is a child of the tree's and goes with it (the tree's window remade, the tree
    // taken off its form): the edit ends first, as it does when the editor loses the focus, and nothing of
    // it is left to a window that no longer exists.
    auto* strings = dynamic_cast<TCustomStringTreeOptions*>(FOptions.get());
    if (HasState(tsEditing) && strings && (strings->StringOptions() & toAutoAcceptEditChange)) {
        struct TLeave {
            TBaseDataTree* Tree;
            ~TLeave() { Tree->AbandonEdit(); }
        } leave{this};
        DoEdited();
        return;
    }
    AbandonEdit();
}

void TBaseDataTree::AbandonEditBeforeLoss(PDataNode Node, bool ChildrenOnly)
{
    // The edit belongs to the focused node: a focus move ends it.
    if (!(TreeStates() & TS(tsEditing, tsEditPending)) || !FFocusedNode)
        return;
    if ((!ChildrenOnly && FFocusedNode == Node) || HasAsParent(FFocusedNode, Node))
        AbandonEdit();
}

bool TBaseDataTree::EndEditNode()
{
    if (TreeStates() & TS(tsEditing, tsEditPending))
        return DoEdited();
    return true;
}

bool TBaseDataTree::CancelEditNode()
{
    if (!HandleAllocated())
        return true;
    if (TreeStates() & TS(tsEditing, tsEditPending))
        return DoEditCancelled();
    return true;
}

void TBaseDataTree::UpdateEditBounds()
{
    if (!HasState(tsEditing) || !FExchange->EditLink || !FFocusedNode)
        return;
    bool multiline = (FFocusedNode->States & vsMultiline) != 0;
    TRect r = GetDisplayRect(FFocusedNode, FEditColumn, true, !multiline, false);
    TDataTreeColumns& columns = FHeader->Columns();
    if (FOptions->MiscOptions() & toGridExtensions) {
        TAlignment alignment = FAlignment;
        bool rightToLeft = false;
        if (columns.IsValidColumn(FEditColumn)) {
            alignment = columns[FEditColumn].Alignment();
            rightToLeft = columns[FEditColumn].BiDiMode() != bdLeftToRight;
        }
        if (rightToLeft && alignment != taCenter)
            alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
        int left = 0, right = ClientWidth();
        if (columns.IsValidColumn(FEditColumn))
            columns.GetColumnBounds(FEditColumn, left, right);
        if (alignment == taLeftJustify)
            r.right = right;
        else
            r.left = left;
    }
    if (FOptions->PaintOptions() & toShowHorzGridLines)
        --r.bottom;
    FExchange->EditLink->SetBounds(r);
}
