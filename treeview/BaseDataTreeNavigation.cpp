// Walking the tree: first, last, next and previous nodes, visible, selected, checked or at a level, with
// and without initializing them. Part of TBaseDataTree (BaseDataTree.h).
#include "treeview/BaseDataTree.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

// ============================================================================================== navigation

PDataNode TBaseDataTree::StopNodeAfterSubtree(PDataNode Node) const
{
    // Climbs until a node with a next sibling turns up; that sibling is the first node after the
    // whole subtree in parent-first order. If Node is the last child of A and A is followed by B,
    // the result is B. A null result means the subtree reaches the end of the tree, so a walk
    // bounded by it simply runs until it has no more nodes.
    uint64_t steps = 0;
    PDataNode n = Node;
    while (n && n != FRoot && !n->NextSibling) {
        n = n->Parent;
        ++steps;
    }
    CountWalkSteps(steps);
    return n && n != FRoot ? n->NextSibling : nullptr;
}

// With children above their parents, the first node is the deepest one along the chain of first
// children, so every level on that chain is initialized on the way down. In the usual order it is
// just the first top-level node.
PDataNode TBaseDataTree::GetFirst(bool ConsiderChildrenAbove)
{
    if (ChildrenAboveOrder(ConsiderChildrenAbove)) {
        PDataNode n = FRoot;
        for (;;) {
            // Initializing the children can create them, so it has to come before FirstChild is
            // read; otherwise the descent would stop too early.
            InitChildrenIfNeeded(n);
            if (!n->FirstChild)
                break;
            n = InitIfNeeded(n->FirstChild);
        }
        // The descent starts at the hidden root, and ending there means the tree is empty. The
        // root is never handed to callers.
        return n == FRoot ? nullptr : n;
    }
    return InitIfNeeded(FRoot->FirstChild);
}

// Follows the links as they are, so children that have not been created yet are not found. An
// empty tree gives null in both orders.
PDataNode TBaseDataTree::GetFirstNoInit(bool ConsiderChildrenAbove)
{
    PDataNode n = FRoot->FirstChild;
    if (n && ChildrenAboveOrder(ConsiderChildrenAbove))
        while (n->FirstChild)
            n = n->FirstChild;
    return n;
}

PDataNode TBaseDataTree::GetFirstChild(PDataNode Node)
{
    CheckOwnNode(Node);
    // Null stands for the hidden root, which makes the first top-level node the answer.
    if (!Node)
        Node = FRoot;
    InitIfNeeded(Node);
    InitChildrenIfNeeded(Node);
    return InitIfNeeded(Node->FirstChild);
}

PDataNode TBaseDataTree::GetFirstChildNoInit(PDataNode Node)
{
    CheckOwnNode(Node);
    return (Node ? Node : FRoot)->FirstChild;
}

// One step forward in either order, shared by the initializing and the plain variant. For A with
// children B and C, followed by D, parent-first order gives A, B, C, D and children-above order
// gives B, C, A, D. Null in gives null out, which lets loops feed a result straight back in.
PDataNode TBaseDataTree::NextImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init)
{
    if (!Node)
        return nullptr;
    TreeAssert(Node != FRoot, L"Node must not be the hidden root node.");
    PDataNode result;
    if (ChildrenAboveOrder(ConsiderChildrenAbove)) {
        // In children-above order this node's own children have already been passed, so the walk
        // goes into the next sibling and down its first children to the deepest one. Without a
        // next sibling the parent is due, as all its children are done.
        if (Node->NextSibling) {
            result = Node->NextSibling;
            if (Init)
                InitIfNeeded(result);
            for (;;) {
                // Children must exist before FirstChild is tested, or an initializing walk would
                // return a parent ahead of children that were still to be created.
                if (Init)
                    InitChildrenIfNeeded(result);
                if (!result->FirstChild)
                    break;
                result = result->FirstChild;
                if (Init)
                    InitIfNeeded(result);
            }
        } else {
            result = Node->Parent;
            // The parent of a top-level node is the hidden root, which here means the end of the
            // walk.
            if (result == FRoot)
                result = nullptr;
        }
    } else {
        if (Init)
            InitChildrenIfNeeded(Node);
        if (Node->FirstChild)
            result = Node->FirstChild;
        else {
            result = nullptr;
            // A node without children is followed by the next sibling of the closest node on its
            // ancestor chain that has one, itself included. Reaching the root without finding one
            // ends the walk.
            for (PDataNode n = Node; n != FRoot; n = n->Parent)
                if (n->NextSibling) {
                    result = n->NextSibling;
                    break;
                }
        }
    }
    return Init ? InitIfNeeded(result) : result;
}

PDataNode TBaseDataTree::GetNext(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    return NextImpl(Node, C, true);
}
PDataNode TBaseDataTree::GetNextNoInit(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    return NextImpl(Node, C, false);
}

// The last node below Node, or of the whole tree for null. With children above, that is simply the
// last child, since it comes after its own subtree; otherwise the walk follows last children down
// to the deepest. The result is null when Node has no children; Node itself is not returned.
PDataNode TBaseDataTree::LastImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init)
{
    if (!Node)
        Node = FRoot;
    if (Init)
        InitChildrenIfNeeded(Node);
    PDataNode result = Node->LastChild;
    if (!ChildrenAboveOrder(ConsiderChildrenAbove))
        while (result) {
            if (Init) {
                // The node is initialized before its children, and both before LastChild decides
                // whether to go deeper.
                InitIfNeeded(result);
                InitChildrenIfNeeded(result);
            }
            if (!result->LastChild)
                break;
            result = result->LastChild;
        }
    return Init ? InitIfNeeded(result) : result;
}

PDataNode TBaseDataTree::GetLast(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    return LastImpl(Node, C, true);
}
PDataNode TBaseDataTree::GetLastNoInit(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    return LastImpl(Node, C, false);
}

PDataNode TBaseDataTree::GetLastChild(PDataNode Node)
{
    CheckOwnNode(Node);
    if (!Node)
        Node = FRoot;
    InitIfNeeded(Node);
    InitChildrenIfNeeded(Node);
    return InitIfNeeded(Node->LastChild);
}

PDataNode TBaseDataTree::GetLastChildNoInit(PDataNode Node)
{
    CheckOwnNode(Node);
    if (!Node)
        Node = FRoot;
    // The flag is asked before the link: a node not marked as having children gives null without
    // LastChild being read.
    return (Node->States & vsHasChildren) ? Node->LastChild : nullptr;
}

// Mirror image of NextImpl: where that one goes to a first child or next sibling, this one goes to
// a last child or previous sibling.
PDataNode TBaseDataTree::PreviousImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init)
{
    if (!Node)
        return nullptr;
    TreeAssert(Node != FRoot, L"Node must not be the hidden root node.");
    PDataNode result = nullptr;
    if (ChildrenAboveOrder(ConsiderChildrenAbove)) {
        // Children-above order read backwards puts a node's last child directly before it, so the
        // children have to be there before the link is looked at.
        if (Init)
            InitChildrenIfNeeded(Node);
        if (Node->LastChild)
            result = Node->LastChild;
        else
            for (PDataNode n = Node; n != FRoot; n = n->Parent)
                if (n->PrevSibling) {
                    result = n->PrevSibling;
                    break;
                }
    } else {
        if (Node->PrevSibling) {
            // The predecessor is the deepest last node under the previous sibling. LastImpl gives
            // null for a sibling without children, and then the sibling itself is the predecessor.
            result = LastImpl(Node->PrevSibling, false, Init);
            if (!result)
                result = Node->PrevSibling;
        } else {
            // A first child is preceded by its parent in this order, and a first top-level node by
            // nothing.
            result = Node->Parent;
            if (result == FRoot)
                result = nullptr;
        }
    }
    return Init ? InitIfNeeded(result) : result;
}

PDataNode TBaseDataTree::GetPrevious(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    return PreviousImpl(Node, C, true);
}
PDataNode TBaseDataTree::GetPreviousNoInit(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    return PreviousImpl(Node, C, false);
}

PDataNode TBaseDataTree::GetNextSibling(PDataNode Node)
{
    CheckOwnNode(Node);
    if (!Node)
        return nullptr;
    TreeAssert(Node != FRoot, L"Node must not be the hidden root node.");
    return InitIfNeeded(Node->NextSibling);
}

PDataNode TBaseDataTree::GetPreviousSibling(PDataNode Node)
{
    CheckOwnNode(Node);
    if (!Node)
        return nullptr;
    TreeAssert(Node != FRoot, L"Node must not be the hidden root node.");
    return InitIfNeeded(Node->PrevSibling);
}

PDataNode TBaseDataTree::GetNextVisibleSibling(PDataNode Node)
{
    CheckOwnNode(Node);
    TreeAssert(Node && Node != FRoot, L"Invalid parameter.");
    for (PDataNode s = Node->NextSibling; s; s = s->NextSibling) {
        // Initialization comes before the visibility test, so that the flag is read in the state
        // initialization leaves it in. If no node comes back, the search ends.
        if (!InitIfNeeded(s))
            return nullptr;
        if (s->States & vsVisible)
            return s;
    }
    return nullptr;
}

PDataNode TBaseDataTree::GetNextVisibleSiblingNoInit(PDataNode Node)
{
    CheckOwnNode(Node);
    TreeAssert(Node && Node != FRoot, L"Invalid parameter.");
    for (PDataNode s = Node->NextSibling; s; s = s->NextSibling)
        if (s->States & vsVisible)
            return s;
    return nullptr;
}

PDataNode TBaseDataTree::GetPreviousVisibleSibling(PDataNode Node)
{
    CheckOwnNode(Node);
    TreeAssert(Node && Node != FRoot, L"Invalid parameter.");
    for (PDataNode s = Node->PrevSibling; s; s = s->PrevSibling) {
        if (!InitIfNeeded(s))
            return nullptr;
        if (s->States & vsVisible)
            return s;
    }
    return nullptr;
}

PDataNode TBaseDataTree::GetPreviousVisibleSiblingNoInit(PDataNode Node)
{
    CheckOwnNode(Node);
    TreeAssert(Node && Node != FRoot, L"Invalid parameter.");
    for (PDataNode s = Node->PrevSibling; s; s = s->PrevSibling)
        if (s->States & vsVisible)
            return s;
    return nullptr;
}

// Finds the first visible node below Node, or in the whole tree for null. Only the start's
// vsHasChildren flag is needed to begin; its expanded state is not asked.
PDataNode TBaseDataTree::FirstVisibleImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init)
{
    if (!Node)
        Node = FRoot;
    if (!(Node->States & vsHasChildren))
        return nullptr;
    if (Init)
        InitChildrenIfNeeded(Node);
    PDataNode c = Node->FirstChild;
    if (!c)
        return nullptr;
    if (Init)
        InitIfNeeded(c);
    if (!ChildrenAboveOrder(ConsiderChildrenAbove)) {
        // A hidden node takes its subtree with it: the step goes to its next sibling, or to that
        // of an ancestor, and never into its children, even if those carry vsVisible themselves.
        while (c && !(c->States & vsVisible)) {
            PDataNode next = nullptr;
            for (PDataNode n = c; n != FRoot; n = n->Parent)
                if (n->NextSibling) {
                    next = n->NextSibling;
                    break;
                }
            c = next;
            if (c && Init)
                InitIfNeeded(c);
        }
        return c;
    }
    for (;;) {
        // Looks for the first visible node on this level. The last sibling is only reached here if
        // none before it was visible, so with no child left to show, the parent is next in
        // children-above order.
        if (!(c->States & vsVisible)) {
            if (c->NextSibling) {
                c = c->NextSibling;
                if (Init)
                    InitIfNeeded(c);
                continue;
            }
            c = c->Parent;
            return c == FRoot ? nullptr : c;
        }
        if (Init)
            InitChildrenIfNeeded(c);
        // A visible, expanded node comes after its children, so the search goes down a level
        // first. A collapsed or childless one is the result itself.
        if ((c->States & vsExpanded) && c->FirstChild) {
            c = c->FirstChild;
            if (Init)
                InitIfNeeded(c);
            continue;
        }
        return c;
    }
}

PDataNode TBaseDataTree::GetFirstVisible(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    return FirstVisibleImpl(Node, C, true);
}
PDataNode TBaseDataTree::GetFirstVisibleNoInit(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    return FirstVisibleImpl(Node, C, false);
}

PDataNode TBaseDataTree::GetFirstVisibleChild(PDataNode Node)
{
    CheckOwnNode(Node);
    // Each sibling is initialized as it is reached, so vsVisible is current when tested. The
    // variant without initialization below reads the flag as stored.
    PDataNode c = GetFirstChild(Node);
    while (c && !(c->States & vsVisible))
        c = GetNextSibling(c);
    return c;
}

PDataNode TBaseDataTree::GetFirstVisibleChildNoInit(PDataNode Node)
{
    CheckOwnNode(Node);
    PDataNode c = (Node ? Node : FRoot)->FirstChild;
    while (c && !(c->States & vsVisible))
        c = c->NextSibling;
    return c;
}

// The last visible direct child. The hidden root needs no expansion test, while another node must
// be expanded and shown itself, because otherwise none of its children appear.
PDataNode TBaseDataTree::LastVisibleChildImpl(PDataNode Node, bool Init)
{
    PDataNode c;
    if (!Node || Node == FRoot) {
        if (Init)
            InitChildrenIfNeeded(FRoot);
        c = FRoot->LastChild;
    } else {
        if (!(Node->States & vsExpanded) || !GetNodeFullyVisible(Node))
            return nullptr;
        return LastShownChild(Node, Init);
    }
    while (c && !(c->States & vsVisible))
        c = c->PrevSibling;
    return Init ? InitIfNeeded(c) : c;
}

// Does the same as LastVisibleChildImpl for a node the caller already knows to be shown. It checks
// only the expanded state, so calling it for a node under a collapsed or hidden ancestor would
// return a child that is not on display.
PDataNode TBaseDataTree::LastShownChild(PDataNode Node, bool Init)
{
    if (!(Node->States & vsExpanded))
        return nullptr;
    if (Init)
        InitChildrenIfNeeded(Node);
    PDataNode c = Node->LastChild;
    while (c && !(c->States & vsVisible))
        c = c->PrevSibling;
    return Init ? InitIfNeeded(c) : c;
}

PDataNode TBaseDataTree::GetLastVisibleChild(PDataNode Node)
{
    CheckOwnNode(Node);
    return LastVisibleChildImpl(Node, true);
}
PDataNode TBaseDataTree::GetLastVisibleChildNoInit(PDataNode Node)
{
    CheckOwnNode(Node);
    return LastVisibleChildImpl(Node, false);
}

// Starts with the last visible child of Node and, in parent-first order, keeps taking last visible
// children until there are none. With children above, the first of these is already the last node,
// as it follows its own subtree. Null means Node shows no children, and callers then fall back to
// Node.
PDataNode TBaseDataTree::LastVisibleImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init)
{
    PDataNode result = LastVisibleChildImpl(Node, Init);
    // Each step down from a shown node stays shown: its ancestors need not be asked again, which in a deep
    // chain would cost its depth squared.
    if (!ChildrenAboveOrder(ConsiderChildrenAbove))
        while (result) {
            PDataNode deeper = LastShownChild(result, Init);
            if (!deeper)
                break;
            result = deeper;
        }
    return result;
}

PDataNode TBaseDataTree::GetLastVisible(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    return LastVisibleImpl(Node, C, true);
}
PDataNode TBaseDataTree::GetLastVisibleNoInit(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    return LastVisibleImpl(Node, C, false);
}

// The closest ancestor of Node that is shown, or the hidden root when none is.
PDataNode TBaseDataTree::NearestShownAncestor(PDataNode Node)
{
    PDataNode a = Node->Parent;
    while (a != FRoot && !GetNodeFullyVisible(a))
        a = a->Parent;
    return a;
}

// One step forward through the shown nodes. KnownShown saves the ancestor check for callers that
// already hold a shown node; passing it for a hidden one breaks the assumption that each ancestor
// reached by climbing is shown.
PDataNode TBaseDataTree::NextVisibleImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init,
                                         bool KnownShown)
{
    if (!Node)
        return nullptr;
    TreeAssert(Node != FRoot, L"Node must not be the hidden root node.");
    // A start node that is not shown is replaced by its nearest shown ancestor.
    if (!KnownShown && !GetNodeFullyVisible(Node)) {
        PDataNode a = NearestShownAncestor(Node);
        // With no shown ancestor there is no place to continue from, so the walk starts again at
        // the first visible node.
        if (a == FRoot)
            return FirstVisibleImpl(nullptr, ConsiderChildrenAbove, Init);
        Node = a;
    }
    if (ChildrenAboveOrder(ConsiderChildrenAbove)) {
        for (;;) {
            PDataNode s = Node->NextSibling;
            if (!s) {
                // No sibling follows, so the parent is next. It needs no visibility test, because
                // the ancestors of a shown node are shown.
                PDataNode p = Node->Parent;
                return p == FRoot ? nullptr : p;
            }
            if (Init)
                InitIfNeeded(s);
            // A hidden sibling is passed over together with its subtree by making it the new
            // starting point for the sibling step.
            if (!(s->States & vsVisible)) {
                Node = s;
                continue;
            }
            // Down to the first shown child, level by level: a hidden first child hides only itself,
            // its shown siblings still come before their parent.
            for (;;) {
                if (Init)
                    InitChildrenIfNeeded(s);
                if (!(s->States & vsExpanded))
                    break;
                PDataNode c = s->FirstChild;
                if (c && Init)
                    InitIfNeeded(c);
                while (c && !(c->States & vsVisible)) {
                    c = c->NextSibling;
                    if (c && Init)
                        InitIfNeeded(c);
                }
                // All children are hidden or there are none, so s itself is the next node although
                // it is expanded.
                if (!c)
                    break;
                s = c;
            }
            return s;
        }
    }
    if (Node->States & vsExpanded) {
        if (Init)
            InitChildrenIfNeeded(Node);
        if (Node->FirstChild) {
            PDataNode c = Node->FirstChild;
            if (Init)
                InitIfNeeded(c);
            if (c->States & vsVisible)
                return c;
            // The hidden first child only serves as the starting point: the loop below moves to
            // its siblings without entering its subtree, and climbs back through the parent if
            // none of them is visible.
            Node = c;
            // fall through to sibling walk from the hidden first child
        }
    }
    for (;;) {
        // Climbs until a sibling follows. Parents passed on the way are not returned, since they
        // came before their children in this order.
        while (!Node->NextSibling) {
            Node = Node->Parent;
            if (Node == FRoot)
                return nullptr;
        }
        Node = Node->NextSibling;
        if (Init)
            InitIfNeeded(Node);
        if (Node->States & vsVisible)
            return Node;
    }
}

PDataNode TBaseDataTree::GetNextVisible(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    return NextVisibleImpl(Node, C, true);
}
PDataNode TBaseDataTree::GetNextVisibleNoInit(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    return NextVisibleImpl(Node, C, false);
}

PDataNode TBaseDataTree::PreviousVisibleImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init)
{
    if (!Node)
        return nullptr;
    TreeAssert(Node != FRoot, L"Node must not be the hidden root node.");
    // A start node that is not shown is replaced by the last visible node under its nearest shown
    // ancestor, or by that ancestor if it shows no children. Without such an ancestor there is no
    // previous node.
    if (!GetNodeFullyVisible(Node)) {
        PDataNode a = NearestShownAncestor(Node);
        if (a == FRoot)
            return nullptr;
        PDataNode deepest = LastVisibleImpl(a, ConsiderChildrenAbove, Init);
        return deepest ? deepest : a;
    }
    if (ChildrenAboveOrder(ConsiderChildrenAbove)) {
        PDataNode n = Node;
        for (;;) {
            if (Init)
                InitChildrenIfNeeded(n);
            PDataNode cand = nullptr;
            // Backwards in children-above order, the last child of an expanded node comes first. A
            // collapsed node's children are left out, and the search goes to the closest previous
            // sibling up the ancestor chain.
            if ((n->States & vsExpanded) && n->LastChild)
                cand = n->LastChild;
            else
                for (PDataNode a = n; a != FRoot; a = a->Parent)
                    if (a->PrevSibling) {
                        cand = a->PrevSibling;
                        break;
                    }
            if (!cand)
                return nullptr;
            if (Init)
                InitIfNeeded(cand);
            if (cand->States & vsVisible)
                return cand;
            // a hidden candidate: skip it and its subtree
            n = cand;
            // From here on only previous siblings of n or its ancestors are taken, never last
            // children, so nothing below a hidden node can be returned.
            while (true) {
                PDataNode prev = nullptr;
                for (PDataNode a = n; a != FRoot; a = a->Parent)
                    if (a->PrevSibling) {
                        prev = a->PrevSibling;
                        break;
                    }
                if (!prev)
                    return nullptr;
                if (Init)
                    InitIfNeeded(prev);
                if (prev->States & vsVisible)
                    return prev;
                n = prev;
            }
        }
    }
    for (PDataNode s = Node->PrevSibling; s; s = s->PrevSibling) {
        if (Init)
            InitIfNeeded(s);
        if (s->States & vsVisible) {
            // The visible previous sibling may show children, and the deepest last one of them
            // lies directly before Node. Null means it shows none, so the sibling itself is the
            // answer.
            PDataNode deepest = LastVisibleImpl(s, false, Init);
            return deepest ? deepest : s;
        }
    }
    PDataNode p = Node->Parent;
    return p == FRoot ? nullptr : p;
}

PDataNode TBaseDataTree::GetPreviousVisible(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    return PreviousVisibleImpl(Node, C, true);
}
PDataNode TBaseDataTree::GetPreviousVisibleNoInit(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    return PreviousVisibleImpl(Node, C, false);
}

PDataNode TBaseDataTree::GetFirstInitialized(bool C)
{
    PDataNode n = GetFirstNoInit(C);
    // The first node may itself be uninitialized; only then is the search carried on. Nothing is
    // initialized by this walk.
    return (n && !(n->States & vsInitialized)) ? GetNextInitialized(n, C) : n;
}

PDataNode TBaseDataTree::GetNextInitialized(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    // Steps before testing, so the given node is never its own result. A null start ends at once
    // with null.
    do
        Node = GetNextNoInit(Node, C);
    while (Node && !(Node->States & vsInitialized));
    return Node;
}

PDataNode TBaseDataTree::GetPreviousInitialized(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    do
        Node = GetPreviousNoInit(Node, C);
    while (Node && !(Node->States & vsInitialized));
    return Node;
}

PDataNode TBaseDataTree::GetLastInitialized(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    PDataNode n = GetLastNoInit(Node, C);
    return (n && !(n->States & vsInitialized)) ? GetPreviousInitialized(n, C) : n;
}

PDataNode TBaseDataTree::GetFirstLeaf()
{
    return GetNextLeaf(nullptr);
}

PDataNode TBaseDataTree::GetNextLeaf(PDataNode Node)
{
    CheckOwnNode(Node);
    // Null or the hidden root starts at the first node, which may be a leaf itself and is
    // therefore tested below. Any other node is left first, so repeated calls move on.
    Node = (!Node || Node == FRoot) ? GetFirst() : GetNext(Node);
    while (Node && (Node->States & vsHasChildren))
        Node = GetNext(Node);
    return Node;
}

PDataNode TBaseDataTree::GetPreviousLeaf(PDataNode Node)
{
    CheckOwnNode(Node);
    Node = (!Node || Node == FRoot) ? InitIfNeeded(FRoot->LastChild) : GetPrevious(Node);
    while (Node && (Node->States & vsHasChildren))
        Node = GetPrevious(Node);
    return Node;
}

PDataNode TBaseDataTree::GetFirstChecked(TCheckState State, bool C)
{
    return GetNextChecked(nullptr, State, C);
}

PDataNode TBaseDataTree::GetNextChecked(PDataNode Node, TCheckState State, bool C)
{
    CheckOwnNode(Node);
    // The search compares the stored check state without initializing the nodes it passes; only
    // the match is initialized, which keeps a long search from initializing the whole tree.
    Node = (!Node || Node == FRoot) ? GetFirstNoInit(C) : GetNextNoInit(Node, C);
    while (Node && Node->CheckState != State)
        Node = GetNextNoInit(Node, C);
    return InitIfNeeded(Node);
}

PDataNode TBaseDataTree::GetPreviousChecked(PDataNode Node, TCheckState State, bool C)
{
    CheckOwnNode(Node);
    Node = (!Node || Node == FRoot) ? GetLastNoInit(nullptr, C) : GetPreviousNoInit(Node, C);
    while (Node && Node->CheckState != State)
        Node = GetPreviousNoInit(Node, C);
    return InitIfNeeded(Node);
}

PDataNode TBaseDataTree::GetFirstCutCopy(bool C)
{
    return GetNextCutCopy(nullptr, C);
}

PDataNode TBaseDataTree::GetNextCutCopy(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    // With neither a cut nor a copy pending the answer is null at once, without walking all nodes
    // for the flag.
    if (!(TreeStates() & TS(tsCutPending, tsCopyPending)))
        return nullptr;
    Node = (!Node || Node == FRoot) ? GetFirstNoInit(C) : GetNextNoInit(Node, C);
    while (Node && !(Node->States & vsCutOrCopy))
        Node = GetNextNoInit(Node, C);
    return InitIfNeeded(Node);
}

PDataNode TBaseDataTree::GetPreviousCutCopy(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    if (!(TreeStates() & TS(tsCutPending, tsCopyPending)))
        return nullptr;
    Node = (!Node || Node == FRoot) ? GetLastNoInit(nullptr, C) : GetPreviousNoInit(Node, C);
    while (Node && !(Node->States & vsCutOrCopy))
        Node = GetPreviousNoInit(Node, C);
    return InitIfNeeded(Node);
}

PDataNode TBaseDataTree::GetFirstSelected(bool C)
{
    return GetNextSelected(nullptr, C);
}

PDataNode TBaseDataTree::GetNextSelected(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    // An empty selection is answered from the count, which spares a walk through the whole tree.
    if (!SelectedCount())
        return nullptr;
    Node = (!Node || Node == FRoot) ? GetFirstNoInit(C) : GetNextNoInit(Node, C);
    while (Node && !(Node->States & vsSelected))
        Node = GetNextNoInit(Node, C);
    return InitIfNeeded(Node);
}

PDataNode TBaseDataTree::GetPreviousSelected(PDataNode Node, bool C)
{
    CheckOwnNode(Node);
    if (!SelectedCount())
        return nullptr;
    Node = (!Node || Node == FRoot) ? FRoot->LastChild : GetPreviousNoInit(Node, C);
    while (Node && !(Node->States & vsSelected))
        Node = GetPreviousNoInit(Node, C);
    return InitIfNeeded(Node);
}

PDataNode TBaseDataTree::GetFirstLevel(unsigned NodeLevel)
{
    // Both orders meet the nodes of one level in the same left-to-right sequence, so the first
    // match is the same in either. Top-level nodes are level 0.
    PDataNode n = GetFirstNoInit(true);
    while (n && GetNodeLevel(n) != NodeLevel)
        n = GetNextNoInit(n, true);
    return InitIfNeeded(n);
}

PDataNode TBaseDataTree::GetNextLevel(PDataNode Node, unsigned NodeLevel)
{
    CheckOwnNode(Node);
    while (Node && Node != FRoot) {
        unsigned level = GetNodeLevel(Node);
        // A start deeper than wanted is first lifted to its ancestor on that level. From level 3
        // with level 1 wanted, two steps up lead there, and the search continues with what follows
        // that ancestor.
        if (level > NodeLevel) {
            Node = Node->Parent;
            continue;
        }
        if (level == NodeLevel) {
            if (Node->NextSibling)
                return InitIfNeeded(Node->NextSibling);
            PDataNode s = nullptr;
            // The sibling group is exhausted, so the search moves to the next sibling of the
            // closest ancestor that has one; it lies above the wanted level, and the walk below
            // goes down from there.
            for (PDataNode a = Node->Parent; a != FRoot; a = a->Parent)
                if (a->NextSibling) {
                    s = a->NextSibling;
                    break;
                }
            if (!s)
                return nullptr;
            Node = s;
            if (GetNodeLevel(Node) == NodeLevel)
                return InitIfNeeded(Node);
            // continue below the wanted level from there
        }
        // below the wanted level: step in tree order until the level matches
        do
            Node = GetNext(Node);
        while (Node && GetNodeLevel(Node) != NodeLevel);
        return Node;
    }
    return nullptr;
}

PDataNode TBaseDataTree::GetPreviousLevel(PDataNode Node, unsigned NodeLevel)
{
    CheckOwnNode(Node);
    if (!Node || Node == FRoot)
        return nullptr;
    for (PDataNode n = GetPreviousNoInit(Node); n; n = GetPreviousNoInit(n))
        if (GetNodeLevel(n) == NodeLevel)
            return InitIfNeeded(n);
    return nullptr;
}

PDataNode TBaseDataTree::GetNodeAt(int X, int Y)
{
    int top;
    return GetNodeAt(X, Y, true, top);
}

// Works in 64 bits and narrows at the end, with the top limited to the int range instead of
// wrapping around in a very tall tree.
PDataNode TBaseDataTree::GetNodeAt(int X, int Y, bool Relative, int& NodeTop)
{
    int64_t top;
    PDataNode node = GetNodeAt(X, int64_t(Y), Relative, top);
    NodeTop = SaturatedInt(top);
    return node;
}

// Finds the row covering Y by adding up heights; the horizontal position plays no part. Without a
// node NodeTop is 0.
PDataNode TBaseDataTree::GetNodeAt(int, int64_t Y, bool Relative, int64_t& NodeTop)
{
    if (Y < 0)
        Y = 0;
    // Relative positions are turned into positions from the top of the tree. With FOffsetY at
    // -100, Y 30 becomes 130; rows of height 18 put it in the one starting at 126, whose relative
    // top is 26.
    uint64_t absolute = uint64_t(Relative ? Y - FOffsetY : Y);
    uint64_t top = 0;
    PDataNode node = nullptr;
    // A cache entry gives a node and its top near the position, so that only the rows from there
    // on are added up. Without one the walk begins at the first visible node with top 0.
    if (HasState(tsUseCache))
        node = FindCacheEntryByTop(absolute, top);
    if (!node) {
        node = GetFirstVisibleNoInit(nullptr, true);
        top = 0;
    }
    while (node) {
        unsigned h = GetNodeHeight(node);
        // A row covers its top but not its bottom edge: at top 18 and height 18 it takes positions
        // 18 to 35, and 36 belongs to the next.
        if (absolute < top + h)
            break;
        top += h;
        node = GetNextShownNoInit(node, true);
    }
    NodeTop = node ? (Relative ? int64_t(top) + FOffsetY : int64_t(top)) : 0;
    return node;
}

void* TBaseDataTree::GetNodeData(PDataNode Node) const
{
    TreeAssert(FNodeDataSize > 0, L"NodeDataSize not initialized.");
    // Another tree's record has its data at that tree's offset, past the end of what this one would read.
    CheckOwnNode(Node);
    if (!Node || Node == FRoot)
        return nullptr;
    // The user data lies in the same memory as the node record, so the pointer is valid only as
    // long as the node is.
    return reinterpret_cast<uint8_t*>(Node) + UserDataOffset();
}

unsigned TBaseDataTree::GetNodeLevel(PDataNode Node) const
{
    CheckOwnNode(Node);
    unsigned level = 0;
    // Counts the ancestors below the hidden root. A top-level node gives 0, and so do null and the
    // root itself.
    if (Node && Node != FRoot)
        for (PDataNode p = Node->Parent; p != FRoot; p = p->Parent)
            ++level;
    CountWalkSteps(level);
    return level;
}

uint32_t TBaseDataTree::AbsoluteIndex(PDataNode Node)
{
    CheckOwnNode(Node);
    uint32_t result = 0;
    while (Node && Node != FRoot) {
        InitIfNeeded(Node);
        if (Node->PrevSibling) {
            Node = Node->PrevSibling;
            // Each earlier sibling adds its whole subtree, itself included, and each step up adds
            // one for the parent. If A has two children and B follows A, then B's second child
            // gets 1 for its sibling, 1 for B and 3 for A: index 5.
            result += Node->TotalCount;
        } else {
            Node = Node->Parent;
            if (Node != FRoot)
                ++result;
        }
    }
    return result;
}

PDataNode TBaseDataTree::GetVisibleParent(PDataNode Node)
{
    CheckOwnNode(Node);
    TreeAssert(Node != nullptr, L"Node must not be nil.");
    TreeAssert(Node != FRoot, L"Node must not be the hidden root node.");
    PDataNode p = Node->Parent;
    // The hidden root ends the climb and is returned when no ancestor is shown, so callers have to
    // tell it from a real node.
    while (p != FRoot && !GetNodeFullyVisible(p))
        p = p->Parent;
    return p;
}

bool TBaseDataTree::HasAsParent(PDataNode Node, PDataNode PotentialParent) const
{
    CheckOwnNode(Node);
    // Another tree's node is no ancestor of this one's; a gone one is refused.
    HolderOfNode(PotentialParent);
    if (!Node || !PotentialParent || Node == PotentialParent)
        return false;
    uint64_t steps = 0;
    bool found = false;
    // The hidden root is compared before the loop leaves, so it counts as an ancestor of every
    // other node in the tree. A node is not its own ancestor.
    for (PDataNode p = Node->Parent; p && !found; p = p->Parent, ++steps) {
        found = p == PotentialParent;
        if (p == FRoot)
            break;
    }
    CountWalkSteps(steps);
    return found;
}

PDataNode TBaseDataTree::IterateSubtree(PDataNode Node, const TVTGetNodeProc& Callback, void* Data,
                                        TDataNodeStates Filter, bool DoInit, bool ChildNodesOnly)
{
    TreeAssert(Node != FRoot, L"Node must not be the hidden root node.");
    CheckOwnNode(Node);
    TWalkGuard walk(*this);
    // A nested iteration finds the state already set and leaves it alone; only the outermost one
    // clears it. The destructor does so on every way out, including an abort and an exception from
    // the callback.
    bool wasIterating = HasState(tsIterating);
    DoStateChange(TS(tsIterating));
    struct TLeave {
        TBaseDataTree* Tree;
        bool Was;
        ~TLeave()
        {
            if (!Was)
                Tree->DoStateChange(0, TS(tsIterating));
        }
    } leave{this, wasIterating};
    PDataNode stop = nullptr;
    PDataNode run;
    if (Node) {
        if (DoInit)
            InitIfNeeded(Node);
        // The end of the walk is fixed before the first callback. Null here means going on to the
        // end of the tree.
        stop = StopNodeAfterSubtree(Node);
        run = Node;
        if (ChildNodesOnly) {
            if (!Node->ChildCount)
                return nullptr;
            run = DoInit ? GetNext(Node) : GetNextNoInit(Node);
        }
    } else
        run = DoInit ? GetFirst() : GetFirstNoInit();
    while (run && run != stop) {
        // All bits of Filter must be set in the node; an empty filter lets every node through.
        // Nodes that fail are skipped, but their children are still visited.
        if ((run->States & Filter) == Filter) {
            bool abort = false;
            Callback(this, run, Data, abort);
            // The node at which the callback stopped is the result, so null tells the caller that
            // the walk ran to its end.
            if (abort)
                return run;
        }
        // The next node is found from run after the callback, so the callback must leave run in
        // the tree.
        run = DoInit ? GetNext(run) : GetNextNoInit(run);
    }
    return nullptr;
}

int TBaseDataTree::CompareNodeOrder(PDataNode Node1, PDataNode Node2, bool ConsiderChildrenAbove)
{
    TreeAssert(Node1 && Node2, L"Nodes must never be nil.");
    CheckOwnNode(Node1);
    CheckOwnNode(Node2);
    if (Node1 == Node2)
        return 0;
    bool above = ChildrenAboveOrder(ConsiderChildrenAbove);
    // Ancestor pairs are settled first: brought to the same level below, both would become the
    // same node and compare as equal.
    if (HasAsParent(Node1, Node2))
        return above ? -1 : 1;
    if (HasAsParent(Node2, Node1))
        return above ? 1 : -1;
    unsigned l1 = GetNodeLevel(Node1), l2 = GetNodeLevel(Node2);
    for (; l1 > l2; --l1)
        Node1 = Node1->Parent;
    for (; l2 > l1; --l2)
        Node2 = Node2->Parent;
    // On equal levels both sides climb together until they are siblings, whose Index then gives
    // the order of the branches. The difference is taken in 64 bits because an unsigned
    // subtraction would wrap.
    while (Node1->Parent != Node2->Parent) {
        Node1 = Node1->Parent;
        Node2 = Node2->Parent;
    }
    return int(int64_t(Node1->Index) - int64_t(Node2->Index));
}

int TBaseDataTree::LevelDifference(PDataNode Node1, PDataNode Node2) const
{
    TreeAssert(Node1 && Node2, L"Both nodes must be Assigned.");
    // Walks ask this of rows next to each other: one of them stands beside an ancestor of the other, found
    // by climbing both sides in turn after as many steps as the levels differ, not after the depth.
    if (Node1 != FRoot && Node2 != FRoot) {
        if (Node1->Parent == Node2->Parent)
            return 0;
        uint64_t steps = 0;
        PDataNode a = Node1, b = Node2;
        // The result is the level of Node2 minus that of Node1. If Node1 is on level 4 and Node2
        // stands beside its ancestor on level 1, a gets there in three steps and the result is -3.
        // Climbing from Node2 instead gives the positive value.
        for (int i = 1; a != FRoot || b != FRoot; ++i) {
            if (a != FRoot) {
                a = a->Parent;
                ++steps;
                if (a == Node2 || (a != FRoot && a->Parent == Node2->Parent)) {
                    CountWalkSteps(steps);
                    return -i;
                }
            }
            if (b != FRoot) {
                b = b->Parent;
                ++steps;
                if (b == Node1 || (b != FRoot && b->Parent == Node1->Parent)) {
                    CountWalkSteps(steps);
                    return i;
                }
            }
        }
        CountWalkSteps(steps);
    }
    // Reached when one node is the hidden root or when neither branch meets the other's siblings,
    // as with cousins; then both depths are counted in full.
    return int(GetNodeLevel(Node2)) - int(GetNodeLevel(Node1));
}
