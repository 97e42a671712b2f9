// Check boxes, radio buttons and push buttons of the nodes: the next state of a click, the events that
// may refuse or follow a change, and the cascades through tri-state parents and children.
// Part of TBaseDataTree (BaseDataTree.h).
#include <windows.h>

#include "treeview/BaseDataTree.h"

namespace {

bool IsBox(PDataNode Node)
{
    return Node->CheckType == ctCheckBox || Node->CheckType == ctTriStateCheckBox;
}

// A cascade follows the tree's depth up and down; beyond this many nested levels it stops, so no tree
// shape can exhaust the stack.
constexpr unsigned MaxCheckPropagationDepth = 1000;

} // namespace

TCheckState TBaseDataTree::NextCheckState(TCheckType CheckType, TCheckState CheckState)
{
    switch (CheckType) {
    case ctTriStateCheckBox:
    case ctCheckBox:
        return CheckState == csCheckedNormal ? csUncheckedNormal : csCheckedNormal;
    case ctRadioButton:
        return csCheckedNormal;
    case ctButton:
        return csUncheckedNormal;
    default:
        return csMixedNormal;
    }
}

bool TBaseDataTree::DoChecking(PDataNode Node, TCheckState& NewState)
{
    if (IsReadOnly())
        return false;
    bool allowed = true;
    if (OnChecking)
        OnChecking(this, Node, NewState, allowed);
    return allowed;
}

void TBaseDataTree::DoChecked(PDataNode Node)
{
    if (OnChecked)
        OnChecked(this, Node);
    NotifyAccessibleEvent(EVENT_OBJECT_STATECHANGE);
}

void TBaseDataTree::CommitCheckState(PDataNode Node, TCheckState NewState)
{
    if (SetCheckStateCascade(Node, NewState))
        DoChecked(Node);
}

void TBaseDataTree::SetNodeCheckState(PDataNode Node, TCheckState Value)
{
    if (!Node || Node == FRoot || Node->CheckState == Value || (Node->States & vsDisabled))
        return;
    if (DoChecking(Node, Value))
        CommitCheckState(Node, Value);
}

void TBaseDataTree::SetNodeCheckType(PDataNode Node, TCheckType Value)
{
    if (!Node || Node == FRoot || Node->CheckType == Value)
        return;
    Node->CheckType = Value;
    Node->CheckState = csUncheckedNormal;
    InvalidateNode(Node);
}

bool TBaseDataTree::SetCheckStateCascade(PDataNode Node, TCheckState Value)
{
    if ((Node->States & vsChecking) || FCheckPropagationCount >= MaxCheckPropagationDepth)
        return false;
    Node->States |= vsChecking;
    InitIfNeeded(Node);
    if (FCheckPropagationCount++ == 0)
        DoStateChange(TS(tsCheckPropagation));
    struct TLeave {
        TBaseDataTree* Tree;
        PDataNode Node;
        ~TLeave()
        {
            Node->States &= ~vsChecking;
            if (--Tree->FCheckPropagationCount == 0)
                Tree->DoStateChange(0, TS(tsCheckPropagation));
        }
    } leave{this, Node};
    bool tracking = (FOptions->AutoOptions() & toAutoTristateTracking) != 0;
    if (Node->CheckType == ctTriStateCheckBox && tracking &&
        (Value == csUncheckedNormal || Value == csCheckedNormal) && Node->ChildCount) {
        for (PDataNode c = Node->FirstChild; c; c = c->NextSibling)
            if (IsBox(c))
                SetNodeCheckState(c, Value);
        bool mixed = false, checked = false, unchecked = false;
        for (PDataNode c = Node->FirstChild; c; c = c->NextSibling) {
            if (!IsBox(c))
                continue;
            mixed |= c->CheckState == csMixedNormal;
            checked |= c->CheckState == csCheckedNormal;
            unchecked |= c->CheckState == csUncheckedNormal;
        }
        if (mixed || (checked && unchecked))
            Value = csMixedNormal;
        else if (checked)
            Value = csCheckedNormal;
    }
    if (Node->CheckType == ctRadioButton && Value == csCheckedNormal) {
        for (PDataNode s = Node->Parent->FirstChild; s; s = s->NextSibling)
            if (s->CheckType == ctRadioButton)
                s->CheckState = csUncheckedNormal;
        Invalidate();
    }
    Node->CheckState = Value;
    PDataNode parent = Node->Parent;
    bool result = true;
    if (parent != FRoot) {
        InitIfNeeded(parent);
        if (tracking && !(parent->States & (vsChecking | vsDisabled)) && IsBox(Node) &&
            parent->CheckType == ctTriStateCheckBox)
            result = PropagateCheckToParent(Node, Value);
    }
    InvalidateNode(Node);
    return result;
}

bool TBaseDataTree::PropagateCheckToParent(PDataNode Node, TCheckState NewState)
{
    PDataNode parent = Node->Parent;
    unsigned boxes = 0, checked = 0;
    bool partial = false;
    for (PDataNode s = parent->FirstChild; s; s = s->NextSibling) {
        if (!IsBox(s))
            continue;
        TCheckState state = s == Node ? NewState : s->CheckState;
        ++boxes;
        if (state == csCheckedNormal || state == csCheckedPressed)
            ++checked;
        partial |= state == csMixedNormal;
    }
    TCheckState state = (!checked && !partial) ? csUncheckedNormal
                        : checked < boxes      ? csMixedNormal
                                               : csCheckedNormal;
    if (!DoChecking(parent, state))
        return false;
    // The parent's own cascade carries the change on to its tri-state parent.
    CommitCheckState(parent, state);
    return true;
}

uint32_t TBaseDataTree::CheckedCount()
{
    uint32_t count = 0;
    for (PDataNode n = GetFirstChecked(csCheckedNormal); n; n = GetNextChecked(n, csCheckedNormal))
        ++count;
    return count;
}

void TBaseDataTree::ClearChecked()
{
    for (PDataNode n = GetFirstNoInit(); n; n = GetNextNoInit(n))
        if (n->CheckState != csUncheckedNormal)
            SetNodeCheckState(n, csUncheckedNormal);
}
