// Check boxes, radio buttons and push buttons of the nodes: the next state of a click, the events that
// may refuse or follow a change, and the cascades through tri-state parents and children.
// Part of TBaseDataTree (BaseDataTree.h).
#include <windows.h>

#include <vector>

#include "treeview/BaseDataTree.h"

namespace {

bool IsBox(PDataNode Node)
{
    return Node->CheckType == ctCheckBox || Node->CheckType == ctTriStateCheckBox;
}

// The state a tri-state parent takes from its box children, with NewState standing for Node's own.
TCheckState ParentStateOf(PDataNode Node, TCheckState NewState)
{
    unsigned boxes = 0, checked = 0;
    bool partial = false;
    for (PDataNode s = Node->Parent->FirstChild; s; s = s->NextSibling) {
        if (!IsBox(s))
            continue;
        TCheckState state = s == Node ? NewState : s->CheckState;
        ++boxes;
        if (state == csCheckedNormal || state == csCheckedPressed)
            ++checked;
        partial |= state == csMixedNormal;
    }
    return (!checked && !partial) ? csUncheckedNormal : checked < boxes ? csMixedNormal : csCheckedNormal;
}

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
    // The node is asked about a change its caller is about to make to it.
    TWalkGuard walk(*this);
    bool allowed = true;
    if (OnChecking)
        Fire(OnChecking, this, Node, NewState, allowed);
    return allowed;
}

void TBaseDataTree::DoChecked(PDataNode Node)
{
    if (OnChecked)
        Fire(OnChecked, this, Node);
    NotifyAccessibleEvent(EVENT_OBJECT_STATECHANGE);
}

void TBaseDataTree::CommitCheckState(PDataNode Node, TCheckState NewState)
{
    // The cascade holds the nodes it passes, and the node checked is repainted after its OnChecked.
    TWalkGuard walk(*this);
    if (SetCheckStateCascade(Node, NewState))
        DoChecked(Node);
}

void TBaseDataTree::SetNodeCheckState(PDataNode Node, TCheckState Value)
{
    CheckOwnNode(Node);
    if (!Node || Node == FRoot || Node->CheckState == Value || (Node->States & vsDisabled))
        return;
    if (DoChecking(Node, Value))
        CommitCheckState(Node, Value);
}

void TBaseDataTree::SetNodeCheckType(PDataNode Node, TCheckType Value)
{
    CheckOwnNode(Node);
    if (!Node || Node == FRoot || Node->CheckType == Value)
        return;
    Node->CheckType = Value;
    Node->CheckState = csUncheckedNormal;
    InvalidateNode(Node);
}

// A cascade runs down through tri-state children and up through tri-state parents as deep as the tree
// goes. It keeps its own stack of open nodes instead of recursing, so no tree shape can exhaust the
// machine stack; the events come in the order a nested walk would fire them.
bool TBaseDataTree::SetCheckStateCascade(PDataNode Node, TCheckState Value)
{
    struct TOpen {
        PDataNode Node;
        TCheckState Value;
        bool FireChecked; // committed on behalf of a caller that fires OnChecked when the cascade succeeds
        bool Down;        // walking the children
        PDataNode NextChild;
        bool Result;
        bool Settled; // the node has its state; what is left is its parent's turn and the end
    };
    std::vector<TOpen> open;
    bool tracking = (FOptions->AutoOptions() & toAutoTristateTracking) != 0;

    // Steps into a node's cascade; false when the node is already in one (a cascade never loops back).
    auto enter = [&](PDataNode N, TCheckState V, bool FireChecked) {
        if (N->States & vsChecking)
            return false;
        N->States |= vsChecking;
        InitIfNeeded(N);
        if (FCheckPropagationCount++ == 0)
            DoStateChange(TS(tsCheckPropagation));
        bool down = N->CheckType == ctTriStateCheckBox && tracking &&
                    (V == csUncheckedNormal || V == csCheckedNormal) && N->ChildCount;
        open.push_back({N, V, FireChecked, down, down ? N->FirstChild : nullptr, true, false});
        CountWalkSteps(1);
        return true;
    };
    auto leave = [&](PDataNode N) {
        N->States &= ~vsChecking;
        if (--FCheckPropagationCount == 0)
            DoStateChange(0, TS(tsCheckPropagation));
    };

    if (!enter(Node, Value, false))
        return false;
    bool result = true;
    int repainted = 0;
    try {
        while (!open.empty()) {
            TOpen& top = open.back();
            if (top.Down) {
                // Each box child is set to the value through the setter's rules, so each may refuse.
                PDataNode c = top.NextChild;
                if (c) {
                    top.NextChild = c->NextSibling;
                    TCheckState v = top.Value;
                    // A child already in a cascade keeps its state (enter refuses it).
                    if (IsBox(c) && c->CheckState != v && !(c->States & vsDisabled) && DoChecking(c, v))
                        enter(c, v, true);
                    continue;
                }
                top.Down = false;
                bool mixed = false, checked = false, unchecked = false;
                for (PDataNode k = top.Node->FirstChild; k; k = k->NextSibling) {
                    if (!IsBox(k))
                        continue;
                    mixed |= k->CheckState == csMixedNormal;
                    checked |= k->CheckState == csCheckedNormal;
                    unchecked |= k->CheckState == csUncheckedNormal;
                }
                if (mixed || (checked && unchecked))
                    top.Value = csMixedNormal;
                else if (checked)
                    top.Value = csCheckedNormal;
            }
            PDataNode n = top.Node;
            if (!top.Settled) {
                top.Settled = true;
                if (n->CheckType == ctRadioButton && top.Value == csCheckedNormal) {
                    for (PDataNode s = n->Parent->FirstChild; s; s = s->NextSibling)
                        if (s->CheckType == ctRadioButton)
                            s->CheckState = csUncheckedNormal;
                    Invalidate();
                }
                n->CheckState = top.Value;
                PDataNode parent = n->Parent;
                if (parent != FRoot) {
                    InitIfNeeded(parent);
                    if (tracking && !(parent->States & (vsChecking | vsDisabled)) && IsBox(n) &&
                        parent->CheckType == ctTriStateCheckBox) {
                        TCheckState state = ParentStateOf(n, top.Value);
                        if (!DoChecking(parent, state))
                            top.Result = false;
                        else
                            enter(parent, state, true); // the parent's outcome does not change ours
                        continue;
                    }
                }
            }
            TOpen done = open.back();
            open.pop_back();
            InvalidateNodeOfMany(done.Node, repainted);
            leave(done.Node);
            if (open.empty())
                result = done.Result;
            else if (done.FireChecked && done.Result)
                DoChecked(done.Node);
        }
    } catch (...) {
        for (size_t i = open.size(); i-- > 0;)
            leave(open[i].Node);
        throw;
    }
    return result;
}

bool TBaseDataTree::PropagateCheckToParent(PDataNode Node, TCheckState NewState)
{
    PDataNode parent = Node->Parent;
    TCheckState state = ParentStateOf(Node, NewState);
    if (!DoChecking(parent, state))
        return false;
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
    for (PDataNode n = GetFirstNoInit(); n; n = GetNextNoInit(n)) {
        TCheckState unchecked = csUncheckedNormal;
        if (n->CheckState != unchecked && !(n->States & vsDisabled) && DoChecking(n, unchecked))
            CommitCheckState(n, unchecked);
    }
}
