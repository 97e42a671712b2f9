// The tree control's core: options, construction, the node store, heights, sorting, notifications, the
// update bracket, the position cache and the window. Walking, streams, cells, painting, toggling, input and
// scrolling live in files of their own (BaseDataTreeNavigation.cpp, BaseDataTreeStream.cpp, ...).
#include "treeview/BaseDataTree.h"

#include <windows.h>

#include <mmsystem.h>
#include <ole2.h>
#include <uxtheme.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>

#include "framework/WindowParking.h"
#include "treeview/AlphaBlend.h"
#include "treeview/DataTreeHeader.h"
#include "treeview/TreePrinter.h"
#include "treeview/WorkerThread.h"

namespace {

constexpr size_t NodeRecordAlignment = 16;
constexpr size_t AlignUp(size_t Value, size_t To)
{
    return (Value + To - 1) / To * To;
}

// Worker state bits of WM_TREESTATES.
constexpr unsigned WsStop = 1, WsUseCache = 2, WsValidating = 4, WsNeeded = 8;

TDataTreeStates StatesFromBits(uintptr_t Bits)
{
    TDataTreeStates S = 0;
    if (Bits & WsStop)
        S |= TS(tsStopValidation);
    if (Bits & WsUseCache)
        S |= TS(tsUseCache);
    if (Bits & WsValidating)
        S |= TS(tsValidating);
    if (Bits & WsNeeded)
        S |= TS(tsValidationNeeded);
    return S;
}

} // namespace

void RaiseTreeError(const String& Msg, int HelpContext)
{
    throw EDataTreeError(Msg, HelpContext);
}

// ============================================================================================== options

TCustomDataTreeOptions::TCustomDataTreeOptions(TBaseDataTree* AOwner) : FOwner(AOwner) {}

void TCustomDataTreeOptions::SetPaintOptions(TVTPaintOptions Value)
{
    if (FPaintOptions == Value)
        return;
    TVTPaintOptions toBeSet = Value & ~FPaintOptions, toBeCleared = FPaintOptions & ~Value;
    FPaintOptions = Value;
    if (FOwner && ((toBeSet | toBeCleared) & toChildrenAbove))
        FOwner->ChildOrderChanged();
    if (FOwner && FOwner->HandleAllocated())
        FOwner->UpdateThemeState(toBeSet, toBeCleared);
}

void TCustomDataTreeOptions::SetAutoOptions(TVTAutoOptions Value)
{
    if (FAutoOptions == Value)
        return;
    bool spanChanged = (FAutoOptions ^ Value) & toAutoSpanColumns;
    FAutoOptions = Value;
    if (spanChanged && FOwner && FOwner->HandleAllocated())
        FOwner->Invalidate();
}

void TCustomDataTreeOptions::SetSelectionOptions(TVTSelectionOptions Value)
{
    if (FSelectionOptions == Value)
        return;
    TVTSelectionOptions toBeSet = Value & ~FSelectionOptions, toBeCleared = FSelectionOptions & ~Value;
    FSelectionOptions = Value;
    if (FOwner)
        FOwner->SelectionOptionsChanged(toBeSet, toBeCleared);
}

void TCustomDataTreeOptions::SetMiscOptions(TVTMiscOptions Value)
{
    if (FMiscOptions == Value)
        return;
    TVTMiscOptions changed = FMiscOptions ^ Value;
    FMiscOptions = Value;
    if (!FOwner || !FOwner->HandleAllocated() || (FOwner->ComponentState() & csLoading))
        return;
    if (changed & toCheckSupport)
        FOwner->Invalidate();
    // The window class's redraw styles follow this option, so the window is made anew.
    if ((changed & toFullRepaintOnResize) && !(FOwner->ComponentState() & csDesigning))
        FOwner->RecreateWnd();
    if (changed & toAcceptOLEDrop) {
        if (Value & toAcceptOLEDrop)
            FOwner->RegisterDropTarget();
        else
            FOwner->RevokeDropTarget();
    }
}

void TCustomDataTreeOptions::AssignTo(TPersistent* Dest)
{
    auto* other = dynamic_cast<TCustomDataTreeOptions*>(Dest);
    if (!other) {
        TPersistent::AssignTo(Dest);
        return;
    }
    other->SetPaintOptions(FPaintOptions);
    other->SetAnimationOptions(FAnimationOptions);
    other->SetAutoOptions(FAutoOptions);
    other->SetSelectionOptions(FSelectionOptions);
    other->SetMiscOptions(FMiscOptions);
}

void TCustomStringTreeOptions::SetStringOptions(TVTStringOptions Value)
{
    TVTStringOptions changed = FStringOptions ^ Value;
    FStringOptions = Value;
    TBaseDataTree* tree = Owner();
    if ((changed & toShowStaticText) && tree && !(tree->ComponentState() & csLoading) &&
        tree->HandleAllocated())
        tree->Invalidate();
}

void TCustomStringTreeOptions::AssignTo(TPersistent* Dest)
{
    TCustomDataTreeOptions::AssignTo(Dest);
    if (auto* other = dynamic_cast<TCustomStringTreeOptions*>(Dest))
        other->SetStringOptions(FStringOptions);
}

// ============================================================================================== construction

namespace {

TTreeGlobals Globals;

// Runs the clean-up when the process unloads the tree code, if a tree ever set it up.
struct TTreeGlobalsFinalizer {
    ~TTreeGlobalsFinalizer() { FreeTreeGlobals(); }
} GlobalsFinalizer;

bool ThemesEnabled()
{
    return IsAppThemed() && IsThemeActive();
}

} // namespace

const TTreeGlobals& TreeGlobals()
{
    return Globals;
}

void InitTreeGlobals()
{
    if (Globals.Initialized)
        return;
    Globals.Initialized = true;
    Globals.MMXAvailable = CpuHasMMX();
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExW(&info);
#pragma GCC diagnostic pop
    Globals.IsWinNT = info.dwPlatformId == VER_PLATFORM_WIN32_NT;
    Globals.IsWin2K = info.dwMajorVersion == 5 && info.dwMinorVersion == 0;
    Globals.IsWinXP = info.dwMajorVersion == 5 && info.dwMinorVersion == 1;
    Globals.IsWinVistaOrAbove = info.dwMajorVersion > 5;
    HRESULT ole = OleInitialize(nullptr);
    Globals.NeedToUninitialize = SUCCEEDED(ole);
    Globals.CF_VTREFERENCE = RegisterClipboardFormatW(L"Tree View Reference");
    // Expanding animations and the cache hand-over time themselves in milliseconds.
    timeBeginPeriod(1);
    // Check images, cursors and the clipboard formats arrive with painting and data exchange.
    RegisterDataTreeProperties();
}

void FreeTreeGlobals()
{
    if (!Globals.Initialized)
        return;
    timeEndPeriod(1);
    FreeCheckImageLists();
    if (Globals.NeedToUninitialize)
        OleUninitialize();
    Globals = TTreeGlobals{};
}

TBaseDataTree::TBaseDataTree(TComponent* AOwner) : TCustomControl(AOwner)
{
    InitTreeGlobals();
    // The tree paints every pixel itself and sets no caption.
    ControlStyle = (ControlStyle & ~csSetCaption) | csCaptureMouse | csOpaque | csReplicatable |
                   csDisplayDragImage | csReflector;
    FOptions = std::make_unique<TCustomDataTreeOptions>(this);
    FHeader = std::make_unique<TVTHeader>(this);
    for (TChangeLink* link : {&FImageChangeLink, &FStateChangeLink, &FCustomCheckChangeLink})
        link->OnChange = [this](TObject* Sender) { HandleImageListChange(Sender); };
    FScrollBarOptions = std::make_unique<TScrollBarOptions>(this);
    // After the options and the header: the framework asks for the window styles when the bounds change.
    SetBounds(0, 0, 200, 100);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    FColors = std::make_unique<TVTColors>(this);
    FBackground = std::make_unique<TPicture>();
    PrepareButtonBitmaps(true, true);
    AllocateRootNode(0);
    AcquireWorkerThread();
}

TBaseDataTree::~TBaseDataTree()
{
    FOptions->SetMiscOptions(FOptions->MiscOptions() & ~toReadOnly);
    ReleaseWorkerThread(this);
    // The editor is a child of this window and its link names this tree: both go while the tree is whole.
    AbandonEdit();
    FDestroying = true;
    // What this tree cut or copied stays on the clipboard after it; a derived tree renders its own formats
    // from its own destructor, while its part still exists.
    FlushClipboard();
    try {
        Clear();
    } catch (...) {
        // An OnFreeNode handler raised while the tree goes away; nothing is left to report it to.
    }
    DestroyHandle();
    FHeader.reset();
    FreeNodeMemory(FRoot);
    FRoot = nullptr;
    // Freed inside a handler that also frees the tree: the calls still on the stack see the tree gone and
    // touch none of its nodes.
    ReleaseDeferredNodes();
}

void TBaseDataTree::operator delete(TBaseDataTree* Tree, std::destroying_delete_t)
{
    if (Tree->FGoing || Tree->FDestroying)
        return; // freed again (an OnFreeNode handler of its own clearing) while it goes: it goes once
    if (Tree->FCallDepth) {
        Tree->BeginGoing();
        return;
    }
    void* block = dynamic_cast<void*>(Tree);
    Tree->~TBaseDataTree();
    ::operator delete(block);
}

void TBaseDataTree::BeginGoing()
{
    // What the application sees of a freed tree happens now, while the application's own state is as the
    // handler left it: the editor closes, OnFreeNode runs for every node (whose memory waits as usual).
    AbandonEdit();
    FDestroying = true;
    try {
        Clear();
    } catch (...) {
        // An OnFreeNode handler raised while the tree goes away; nothing is left to report it to.
    }
    FGoing = true;
    // Nothing reaches the tree any more: its watchers and those that refer to it read it as gone, its owner
    // and its parent forget it (the parent's removal destroys the window, parked if the system's own code
    // for it still runs). The code still on the stack finds a tree without window, owner or nodes; a window
    // it asks for is a hidden one of its own, gone with the tree.
    Withdraw();
    ForgetControl(this);
    if (TWinControl* parent = Parent())
        parent->RemoveControl(this);
    DestroyHandle();
}

void TBaseDataTree::FinishGoingLater() noexcept
{
    if (FFinishPosted)
        return;
    FFinishPosted = true;
    CallWhenIdle(
        [](void* Tree) {
            auto* tree = static_cast<TBaseDataTree*>(Tree);
            tree->FFinishPosted = false;
            // A call opened meanwhile finishes the job when it returns.
            if (!tree->FCallDepth)
                tree->FinishGoing();
        },
        this);
}

void TBaseDataTree::FinishGoing() noexcept
{
    if (FFinishPosted)
        CancelIdleCall(this);
    // The destructor's own calls stay nested in this one, so none of them comes back here; the nodes they
    // hold back go at the destructor's end.
    ++FCallDepth;
    void* block = dynamic_cast<void*>(this);
    this->~TBaseDataTree();
    ::operator delete(block);
}

size_t TBaseDataTree::UserDataOffset() const
{
    return AlignUp(sizeof(TDataNode) + FTotalInternalDataSize, NodeRecordAlignment);
}

size_t TBaseDataTree::NodeAllocSize() const
{
    return UserDataOffset() + size_t(std::max(FNodeDataSize, 0));
}

void TBaseDataTree::FreeNodeMemory(PDataNode Node)
{
    if (!Node)
        return;
    ShapeChanged();
    for (TNodeWatch* w = FNodeWatches; w; w = w->FNext)
        if (w->FNode == Node)
            w->FNode = nullptr;
    for (TNodesWatch* w = FNodesWatches; w; w = w->FNext)
        w->FNodes.erase(Node);
    if (Node != FRoot)
        ForgetNode(Node);
    Node->Tree = nullptr;
    // Code of the tree on the stack may still hold the node: it finds it gone, and the block is not given
    // to a new node while that code could mistake one for the other.
    if (FCallDepth) {
        FDeferredNodes.push_back(Node);
        return;
    }
    ::operator delete(Node, std::align_val_t(NodeRecordAlignment));
}

void TBaseDataTree::ReleaseDeferredNodes() noexcept
{
    std::vector<PDataNode> nodes;
    nodes.swap(FDeferredNodes);
    for (PDataNode n : nodes)
        ::operator delete(n, std::align_val_t(NodeRecordAlignment));
}

void TBaseDataTree::ForgetNode(PDataNode Node)
{
    if (Node == FLastChangedNode)
        FLastChangedNode = nullptr;
    if (Node == FCurrentHotNode)
        FCurrentHotNode = nullptr;
    if (Node == FDropTargetNode)
        FDropTargetNode = nullptr;
    if (Node == FLastStructureChangeNode)
        FLastStructureChangeNode = nullptr;
    if (Node == FFocusedNode)
        FFocusedNode = nullptr;
    if (Node == FRangeAnchor)
        FRangeAnchor = nullptr;
    if (Node == FLastSearchNode)
        FLastSearchNode = nullptr;
    // Freeing takes a selected node out of the selection first; whatever road missed that, the selection
    // keeps no entry that would read or write the node's block once it is released.
    if (Node->States & vsSelected)
        MarkUnselected(Node);
    if (Node == FCheckNode) {
        FCheckNode = nullptr;
        FStates.fetch_and(~TS(tsKeyCheckPending, tsMouseCheckPending));
    }
    if (Node == FHeightTrackNode) {
        FHeightTrackNode = nullptr;
        FStates.fetch_and(~TS(tsNodeHeightTracking, tsNodeHeightTrackPending));
    }
    ForgetExchangeNode(Node);
}

PDataNode TBaseDataTree::AllocateNode()
{
    if (FNodeDataSize == -1) {
        int size = 0;
        DoGetNodeDataSize(size);
        FNodeDataSize = std::max(size, 0);
    }
    ShapeChanged();
    size_t bytes = NodeAllocSize();
    auto* node = static_cast<PDataNode>(::operator new(bytes, std::align_val_t(NodeRecordAlignment)));
    std::memset(static_cast<void*>(node), 0, bytes);
    node->TotalCount = 1;
    node->TotalHeight = node->NodeHeight = uint16_t(FDefaultNodeHeight);
    node->States = vsVisible;
    node->Align = 50;
    node->Tree = this;
    return node;
}

void TBaseDataTree::AllocateRootNode(size_t OldInternalSize)
{
    size_t bytes = UserDataOffset();
    auto* root = static_cast<PDataNode>(::operator new(bytes, std::align_val_t(NodeRecordAlignment)));
    std::memset(static_cast<void*>(root), 0, bytes);
    if (FRoot) {
        std::memcpy(static_cast<void*>(root), FRoot, sizeof(TDataNode) + OldInternalSize);
        FreeNodeMemory(FRoot);
    }
    FRoot = root;
    root->States = vsInitialized | vsExpanded | vsHasChildren | vsVisible;
    root->TotalCount = 1;
    root->TotalHeight = root->NodeHeight = uint16_t(FDefaultNodeHeight);
    root->Align = 50;
    root->Parent = reinterpret_cast<PDataNode>(this);
    root->PrevSibling = root->NextSibling = root;
    root->Tree = this;
}

uint32_t TBaseDataTree::ReserveInternalData(uint32_t Size)
{
    TreeAssert(!FRoot || !FRoot->ChildCount,
               L"Internal data allocation must be done before any node is created.");
    uint32_t offset = uint32_t(sizeof(TDataNode)) + FTotalInternalDataSize;
    size_t old = FTotalInternalDataSize;
    FTotalInternalDataSize += (Size + 3) & ~3u;
    AllocateRootNode(old);
    return offset;
}

TBaseDataTree* TBaseDataTree::TreeOfNode(PDataNode Node)
{
    TreeAssert(Node != nullptr, L"Node must not be nil.");
    return Node->Tree;
}

// ============================================================================================== totals

void TBaseDataTree::PropagateTotalCount(PDataNode Node, int64_t Value, bool Relative)
{
    CheckOwnNode(Node);
    if (!Relative)
        Value -= Node->TotalCount;
    if (!Value)
        return;
    ShapeChanged();
    uint64_t steps = 0;
    for (;;) {
        Node->TotalCount = uint32_t(int64_t(Node->TotalCount) + Value);
        if (Node == FRoot)
            break;
        Node = Node->Parent;
        ++steps;
    }
    CountWalkSteps(steps);
}

void TBaseDataTree::PropagateTotalHeight(PDataNode Node, int64_t Value, bool Relative)
{
    CheckOwnNode(Node);
    if (!Relative)
        Value -= Node->TotalHeight;
    if (!Value)
        return;
    ShapeChanged();
    uint64_t steps = 0;
    for (;;) {
        Node->TotalHeight = uint64_t(int64_t(Node->TotalHeight) + Value);
        if (!(Node->States & vsVisible) || Node == FRoot || !Node->Parent ||
            !(Node->Parent->States & vsExpanded))
            break;
        Node = Node->Parent;
        ++steps;
    }
    CountWalkSteps(steps);
}

// The subtree walks below run without recursion: a tree may be as deep as the stream or the application
// made it, and the stack must not decide how deep that can be.

void TBaseDataTree::RecountSubtree(PDataNode Node)
{
    ShapeChanged();
    PDataNode n = Node;
    for (;;) {
        n->TotalCount = 1;
        if (n->FirstChild) {
            n = n->FirstChild;
            continue;
        }
        // n is complete: hand its count up and move on to its next sibling or finish its parent.
        for (;;) {
            if (n == Node)
                return;
            PDataNode parent = n->Parent;
            parent->TotalCount += n->TotalCount;
            if (n->NextSibling) {
                n = n->NextSibling;
                break;
            }
            n = parent;
        }
    }
}

void TBaseDataTree::RemeasureSubtree(PDataNode Node)
{
    ShapeChanged();
    PDataNode n = Node;
    for (;;) {
        n->TotalHeight = n->NodeHeight;
        if (n->FirstChild) {
            n = n->FirstChild;
            continue;
        }
        for (;;) {
            if (n == Node)
                return;
            PDataNode parent = n->Parent;
            if ((parent->States & vsExpanded) && (n->States & vsVisible))
                parent->TotalHeight += n->TotalHeight;
            if (n->NextSibling) {
                n = n->NextSibling;
                break;
            }
            n = parent;
        }
    }
}

uint32_t TBaseDataTree::CountVisibleChildren(PDataNode Node) const
{
    if (!(Node->States & vsExpanded) || !Node->FirstChild)
        return 0;
    uint32_t count = 0;
    PDataNode n = Node->FirstChild;
    for (;;) {
        if (n->States & vsVisible) {
            ++count;
            if ((n->States & vsExpanded) && n->FirstChild) {
                n = n->FirstChild;
                continue;
            }
        }
        while (!n->NextSibling) {
            n = n->Parent;
            if (n == Node)
                return count;
        }
        n = n->NextSibling;
    }
}

void TBaseDataTree::UpdateHiddenChildrenFlag(PDataNode Node)
{
    if (!Node->ChildCount) {
        if (Node->States & vsHasChildren)
            Node->States &= ~vsAllChildrenHidden;
        else
            Node->States |= vsAllChildrenHidden;
        return;
    }
    bool anyVisible = false;
    for (PDataNode c = Node->FirstChild; c && !anyVisible; c = c->NextSibling)
        anyVisible = (c->States & vsVisible) != 0;
    if (anyVisible)
        Node->States &= ~vsAllChildrenHidden;
    else
        Node->States |= vsAllChildrenHidden;
}

void TBaseDataTree::UpdateAllHiddenChildrenFlags()
{
    for (PDataNode n = GetFirstNoInit(); n; n = GetNextNoInit(n))
        UpdateHiddenChildrenFlag(n);
}

// ============================================================================================== linking

void TBaseDataTree::ConnectNode(PDataNode Node, PDataNode Destination, TVTNodeAttachMode Mode, TBaseDataTree*)
{
    if (Mode == amNoWhere)
        return;
    CheckOwnNode(Node);
    CheckOwnNode(Destination);
    ShapeChanged();
    // The cache worker may walk the tree at any moment it runs: the node knows its parent before any
    // sibling or parent link makes it reachable.
    PDataNode parent =
        (Mode == amAddChildFirst || Mode == amAddChildLast) ? Destination : Destination->Parent;
    Node->Parent = parent;
    switch (Mode) {
    case amNoWhere:
        return;
    case amInsertBefore:
        Node->PrevSibling = Destination->PrevSibling;
        Node->NextSibling = Destination;
        Destination->PrevSibling = Node;
        if (Node->PrevSibling)
            Node->PrevSibling->NextSibling = Node;
        else
            parent->FirstChild = Node;
        Node->Index = Destination->Index;
        for (PDataNode s = Destination; s; s = s->NextSibling)
            ++s->Index;
        break;
    case amInsertAfter:
        Node->NextSibling = Destination->NextSibling;
        Node->PrevSibling = Destination;
        Destination->NextSibling = Node;
        if (Node->NextSibling)
            Node->NextSibling->PrevSibling = Node;
        else
            parent->LastChild = Node;
        Node->Index = Destination->Index + 1;
        for (PDataNode s = Node->NextSibling; s; s = s->NextSibling)
            ++s->Index;
        break;
    case amAddChildFirst: {
        Node->PrevSibling = nullptr;
        Node->NextSibling = parent->FirstChild;
        if (parent->FirstChild)
            parent->FirstChild->PrevSibling = Node;
        else
            parent->LastChild = Node;
        parent->FirstChild = Node;
        uint32_t i = 0;
        for (PDataNode s = Node; s; s = s->NextSibling)
            s->Index = i++;
        break;
    }
    case amAddChildLast:
        Node->NextSibling = nullptr;
        Node->PrevSibling = parent->LastChild;
        Node->Index = parent->LastChild ? parent->LastChild->Index + 1 : 0;
        if (parent->LastChild)
            parent->LastChild->NextSibling = Node;
        else
            parent->FirstChild = Node;
        parent->LastChild = Node;
        break;
    }
    ++parent->ChildCount;
    parent->States |= vsHasChildren;
    PropagateTotalCount(parent, Node->TotalCount, true);
    // A hidden node adds nothing to the rows of its parent, whether or not the parent is shown itself.
    if ((parent->States & vsExpanded) && (Node->States & vsVisible))
        PropagateTotalHeight(parent, Node->TotalHeight, true);
    if (GetNodeFullyVisible(Node)) {
        FVisibleCount += CountVisibleChildren(Node) + 1;
        ++FShownCountChanges;
    }
    Node->States &= ~(vsChecking | vsCutOrCopy | vsDeleting | vsClearing);
    if (parent != FRoot) {
        if (Node->States & vsVisible)
            parent->States &= ~vsAllChildrenHidden;
        else if (parent->ChildCount == 1)
            parent->States |= vsAllChildrenHidden;
    }
}

void TBaseDataTree::DisconnectNode(PDataNode Node, bool KeepFocus, bool Reindex)
{
    TreeAssert(Node && Node != FRoot, L"Node must neither be nil nor the root node.");
    CheckOwnNode(Node);
    if (Node == FFocusedNode && !KeepFocus)
        FFocusedNode = nullptr;
    PDataNode parent = Node->Parent;
    if (Node->States & vsDeleting)
        return;
    ShapeChanged();
    bool wasShown = GetNodeFullyVisible(Node);
    uint32_t shownBelow = wasShown ? CountVisibleChildren(Node) : 0;
    bool parentExpanded = (parent->States & vsExpanded) != 0;

    Node->States &= ~vsChecking;
    if (--parent->ChildCount == 0) {
        parent->States &= ~(vsAllChildrenHidden | vsHasChildren);
        if (parent != FRoot)
            parent->States &= ~vsExpanded;
    }
    PropagateTotalCount(parent, -int64_t(Node->TotalCount), true);
    if (parentExpanded && (Node->States & vsVisible))
        PropagateTotalHeight(parent, -int64_t(Node->TotalHeight), true);
    if (wasShown)
        FVisibleCount -= shownBelow + 1;

    if (Node->PrevSibling)
        Node->PrevSibling->NextSibling = Node->NextSibling;
    else
        parent->FirstChild = Node->NextSibling;
    if (Node->NextSibling) {
        Node->NextSibling->PrevSibling = Node->PrevSibling;
        if (Reindex) {
            uint32_t i = Node->Index;
            for (PDataNode s = Node->NextSibling; s; s = s->NextSibling)
                s->Index = i++;
        }
    } else
        parent->LastChild = Node->PrevSibling;

    if (parent != FRoot && !(parent->States & vsClearing)) {
        if (FUpdateCount > 0)
            FStates.fetch_or(TS(tsUpdateHiddenChildrenNeeded));
        else
            UpdateHiddenChildrenFlag(parent);
    }
}

// ============================================================================================== init

void TBaseDataTree::InitNode(PDataNode Node)
{
    CheckOwnNode(Node);
    Node->States |= vsInitialized;
    TDataNodeInitStates init = 0;
    DoInitNode(Node->Parent == FRoot ? nullptr : Node->Parent, Node, init);
    // A handler that freed the node (or its parent, or cleared the tree) leaves nothing to initialise.
    if (!Stands(Node))
        return;
    if (init & ivsDisabled)
        Node->States |= vsDisabled;
    if (init & ivsHasChildren)
        Node->States |= vsHasChildren;
    if (init & ivsSelected)
        SetSelected(Node, true);
    if (init & ivsMultiline)
        Node->States |= vsMultiline;
    bool expanded = (Node->States & vsExpanded) != 0;
    if (expanded != bool(init & ivsExpanded)) {
        if (init & ivsExpanded)
            ToggleOwnNode(Node);
        else if (Node->States & vsHasChildren)
            InitChildren(Node);
    }
}

void TBaseDataTree::InitChildren(PDataNode Node)
{
    CheckOwnNode(Node);
    if (!Node || Node == FRoot || !(Node->States & vsHasChildren))
        return;
    // A new child count cannot be carried while a merge holds the children outside their list.
    RefuseChangeDuringMerge();
    uint32_t count = Node->ChildCount;
    DoInitChildren(Node, count);
    if (!Stands(Node))
        return;
    if (count == 0) {
        DeleteOwnChildren(Node, false);
        Node->States &= ~vsHasChildren;
    } else
        ChangeChildCount(Node, count);
}

// The next node of a pre-order walk that stays inside Top's subtree (nil after its last node).
static PDataNode NextInSubtree(PDataNode Node, PDataNode Top)
{
    if (Node->FirstChild)
        return Node->FirstChild;
    while (Node != Top) {
        if (Node->NextSibling)
            return Node->NextSibling;
        Node = Node->Parent;
    }
    return nullptr;
}

void TBaseDataTree::ValidateNode(PDataNode Node, bool Recursive)
{
    TTreeCall call(*this);
    CheckOwnNode(Node);
    if (!Node)
        Node = FRoot;
    else if (!(Node->States & vsInitialized))
        InitNode(Node);
    if (!Recursive)
        return;
    for (PDataNode n = Node; n; n = NextInSubtree(n, Node)) {
        InitIfNeeded(n);
        InitChildrenIfNeeded(n);
    }
}

void TBaseDataTree::ValidateChildren(PDataNode Node, bool Recursive)
{
    TTreeCall call(*this);
    CheckOwnNode(Node);
    if (!Node)
        Node = FRoot;
    InitChildrenIfNeeded(Node);
    for (PDataNode c = Node->FirstChild; c; c = c->NextSibling)
        ValidateNode(c, Recursive);
}

void TBaseDataTree::ReinitNode(PDataNode Node, bool Recursive)
{
    TTreeCall call(*this);
    CheckOwnNode(Node);
    if (!Node || Node == FRoot)
        return;
    if (!Recursive) {
        Node->States &= ~(vsChecking | vsCutOrCopy | vsDeleting | vsHeightMeasured);
        InitNode(Node);
        return;
    }
    for (PDataNode n = Node; n; n = NextInSubtree(n, Node)) {
        n->States &= ~(vsChecking | vsCutOrCopy | vsDeleting | vsHeightMeasured);
        InitNode(n);
        InitChildren(n);
    }
}

void TBaseDataTree::ReinitChildren(PDataNode Node, bool Recursive)
{
    TTreeCall call(*this);
    CheckOwnNode(Node);
    if (!Node)
        Node = FRoot;
    InitChildren(Node);
    for (PDataNode c = Node->FirstChild; c; c = c->NextSibling)
        ReinitNode(c, Recursive);
}

void TBaseDataTree::ResetNode(PDataNode Node)
{
    CheckOwnNode(Node);
    if (Node && Node != FRoot && Node->ChildCount && !IsReadOnly())
        RefuseRemovalDuringWalk();
    CancelEditNode();
    if (!Node || Node == FRoot) {
        Clear();
        return;
    }
    DoResetNode(Node);
    DeleteOwnChildren(Node, false);
    ShapeChanged();
    Node->States &= ~(vsInitialized | vsChecking | vsCutOrCopy | vsDeleting | vsExpanded | vsHasChildren |
                      vsHeightMeasured);
    InvalidateNode(Node);
}

// ============================================================================================== node store

void TBaseDataTree::SetNodeChildCount(PDataNode Node, uint32_t NewCount)
{
    CheckOwnNode(Node);
    if (IsReadOnly())
        return;
    uint32_t count = (Node ? Node : FRoot)->ChildCount;
    if (NewCount < count)
        RefuseRemovalDuringWalk();
    else if (NewCount > count)
        RefuseAdditionDuringWalk();
    ChangeChildCount(Node, NewCount);
}

void TBaseDataTree::ChangeChildCount(PDataNode Node, uint32_t NewCount)
{
    CheckOwnNode(Node);
    if (IsReadOnly())
        return;
    if (!Node)
        Node = FRoot;
    if (NewCount == 0) {
        DeleteOwnChildren(Node, false);
        return;
    }
    uint32_t count = Node->ChildCount;
    if (NewCount == count)
        return;
    StopCacheValidation();
    if (NewCount > count) {
        uint32_t index = Node->LastChild ? Node->LastChild->Index + 1 : 0;
        if (!Node->LastChild)
            Node->States |= vsHasChildren;
        Node->States &= ~(vsAllChildrenHidden | vsHeightMeasured);
        uint64_t heights = 0;
        for (uint32_t i = count; i < NewCount; ++i) {
            PDataNode child = AllocateNode();
            child->Index = index++;
            child->Parent = Node;
            child->PrevSibling = Node->LastChild;
            if (Node->LastChild)
                Node->LastChild->NextSibling = child;
            else
                Node->FirstChild = child;
            Node->LastChild = child;
            heights += child->NodeHeight;
        }
        uint32_t added = NewCount - count;
        if (Node->States & vsExpanded) {
            PropagateTotalHeight(Node, int64_t(heights), true);
            if (GetNodeFullyVisible(Node)) {
                FVisibleCount += added;
                ++FShownCountChanges;
            }
        }
        PropagateTotalCount(Node, added, true);
        Node->ChildCount = NewCount;
        if (!FUpdateCount && (FOptions->AutoOptions() & toAutoSort) && FHeader->SortColumn() > InvalidColumn)
            Sort(Node, FHeader->SortColumn(), FHeader->SortDirection(), true);
        InvalidatePositionCache();
    } else {
        while (Node->ChildCount > NewCount)
            DeleteOwnNode(Node->LastChild, true);
    }
    if (!FUpdateCount) {
        ValidatePositionCache();
        UpdateScrollBars(true);
        Invalidate();
    }
    NotifyStructureChange(Node == FRoot ? nullptr : Node, crChildAdded);
}

void TBaseDataTree::SetRootNodeCount(uint32_t Value)
{
    if (Value == FRoot->ChildCount)
        return;
    if (ComponentState() & csLoading) {
        // The nodes are created once the whole form is read (Loaded), when the options are final.
        FRoot->ChildCount = Value;
        DoStateChange(TS(tsNeedRootCountUpdate));
        return;
    }
    if (Value < FRoot->ChildCount)
        RefuseRemovalDuringWalk();
    else
        RefuseAdditionDuringWalk();
    BeginUpdate();
    try {
        StopCacheValidation();
        ChangeChildCount(FRoot, Value);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TBaseDataTree::SetNodeDataSize(int Value)
{
    if (Value < -1)
        Value = -1;
    if (Value == FNodeDataSize)
        return;
    // Every node is made anew with the new size: refused while a walk holds them, before the size is taken.
    if (FRoot->ChildCount)
        RefuseRemovalDuringWalk();
    FNodeDataSize = Value;
    uint32_t count = FRoot->ChildCount;
    Clear();
    SetRootNodeCount(count);
}

void TBaseDataTree::SetDefaultNodeHeight(unsigned Value)
{
    if (!Value)
        Value = 18;
    if (Value == FDefaultNodeHeight)
        return;
    int64_t diff = int64_t(Value) - FDefaultNodeHeight;
    ShapeChanged();
    FDefaultNodeHeight = Value;
    FRoot->NodeHeight = uint16_t(Value);
    PropagateTotalHeight(FRoot, diff, true);
    FStates.fetch_or(TS(tsNeedScale));
    InvalidatePositionCache();
    if (!FUpdateCount && FHandle && !(ComponentState() & csLoading)) {
        ValidatePositionCache();
        UpdateScrollBars(true);
        Invalidate();
    }
}

uint32_t TBaseDataTree::TotalCount()
{
    {
        TDirectUpdate guard(FUpdateCount);
        ValidateNode(FRoot, true);
    }
    return FRoot->TotalCount - 1;
}

PDataNode TBaseDataTree::AddChild(PDataNode Parent, void* UserData)
{
    TTreeCall call(*this);
    CheckOwnNode(Parent);
    if (IsReadOnly())
        return nullptr;
    RefuseAdditionDuringWalk();
    CancelEditNode();
    if (!Parent)
        Parent = FRoot;
    InitIfNeeded(Parent);
    {
        TDirectUpdate guard(FUpdateCount);
        ChangeChildCount(Parent, Parent->ChildCount + 1);
    }
    Parent->States &= ~vsAllChildrenHidden;
    PDataNode result = Parent->LastChild;
    if (UserData) {
        if (FNodeDataSize < int(sizeof(void*)))
            RaiseTreeError(
                L"Cannot set initial user data because there is not enough user data space allocated.", 2008);
        *static_cast<void**>(GetNodeData(result)) = UserData;
        result->States |= vsInitialUserData;
    }
    InvalidatePositionCache();
    if (!FUpdateCount) {
        ValidatePositionCache();
        // The structure-change handler may delete the new node or its parent: the caller gets nil then,
        // never a freed node to fill.
        TNodeWatch parentWatch(*this, Parent), resultWatch(*this, result);
        // The change recorded while the count was raised is delivered as it stands; recording it a second
        // time would turn a single addition into an accumulated change.
        if (HasState(tsStructureChangePending)) {
            if (FChangeDelay == 0 || HasState(tsSynchMode) || !FHandle)
                DoStructureChange(FLastStructureChangeNode, FLastStructureChangeReason);
            else
                StartTimer(StructureChangeTimer, FChangeDelay);
        }
        if (parentWatch.Gone()) {
            Invalidate();
            UpdateScrollBars(true);
            return nullptr;
        }
        if ((FOptions->AutoOptions() & toAutoSort) && FHeader->SortColumn() > InvalidColumn)
            Sort(Parent, FHeader->SortColumn(), FHeader->SortDirection(), true);
        InvalidateToBottom(Parent);
        UpdateScrollBars(true);
        if (resultWatch.Gone())
            return nullptr;
    }
    return result;
}

PDataNode TBaseDataTree::InsertNode(PDataNode Node, TVTNodeAttachMode Mode, void* UserData)
{
    TTreeCall call(*this);
    if (Mode == amNoWhere)
        return nullptr;
    CheckOwnNode(Node);
    RefuseAdditionDuringWalk();
    CancelEditNode();
    if (!Node)
        Node = FRoot;
    if (Node == FRoot) {
        if (Mode == amInsertBefore)
            Mode = amAddChildFirst;
        else if (Mode == amInsertAfter)
            Mode = amAddChildLast;
    }
    if (Mode == amAddChildFirst || Mode == amAddChildLast)
        InitIfNeeded(Node);
    StopCacheValidation();
    PDataNode result = AllocateNode();
    ConnectNode(result, Node, Mode, this);
    if (UserData) {
        if (FNodeDataSize < int(sizeof(void*)))
            RaiseTreeError(
                L"Cannot set initial user data because there is not enough user data space allocated.", 2008);
        *static_cast<void**>(GetNodeData(result)) = UserData;
        result->States |= vsInitialUserData;
    }
    if (!FUpdateCount) {
        if ((FOptions->AutoOptions() & toAutoSort) && FHeader->SortColumn() > InvalidColumn)
            Sort(result->Parent, FHeader->SortColumn(), FHeader->SortDirection(), true);
        UpdateScrollBars(true);
        InvalidateToBottom(Mode == amInsertBefore ? result : Node);
    }
    InvalidatePositionCache();
    if (!FUpdateCount)
        ValidatePositionCache();
    TNodeWatch watch(*this, result);
    NotifyStructureChange(result, crNodeAdded);
    return watch.Gone() ? nullptr : result;
}

void TBaseDataTree::DeleteNode(PDataNode Node, bool Reindex)
{
    TTreeCall call(*this);
    CheckOwnNode(Node);
    DeleteOwnNode(Node, Reindex);
}

void TBaseDataTree::DeleteOwnNode(PDataNode Node, bool Reindex)
{
    CheckOwnNode(Node);
    if (!Node || Node == FRoot || IsReadOnly())
        return;
    RefuseRemovalDuringWalk();
    // What the deletion calls out to (the structure and selection notifications, OnFreeNode) takes no node
    // from the tree meanwhile; it may add nodes while the node still stands whole in its list.
    std::exception_ptr failure;
    {
        TWalkGuard deleting(*this);
        failure = TakeDownNode(Node, Reindex);
    }
    if (failure)
        std::rethrow_exception(failure);
}

std::exception_ptr TBaseDataTree::TakeDownNode(PDataNode Node, bool Reindex)
{
    AbandonEditBeforeLoss(Node, false);
    FlushClipboardBeforeLoss(Node, false);
    PDataNode parent = Node->Parent;
    bool parentClearing = (parent->States & vsClearing) != 0;
    if (!parentClearing) {
        StopCacheValidation();
        NotifyStructureChange(parent == FRoot ? nullptr : parent, crChildDeleted);
    }
    if (Node->States & vsSelected) {
        if (FUpdateCount)
            MarkUnselected(Node);
        else {
            bool synch = HasState(tsSynchMode);
            FStates.fetch_or(TS(tsSynchMode));
            RemoveNodeFromSelection(Node);
            if (!synch)
                FStates.fetch_and(~TS(tsSynchMode));
            InvalidateToBottom(parent);
        }
    } else if (!FUpdateCount)
        InvalidateToBottom(parent);
    if (HasState(tsHint))
        DoStateChange(0, TS(tsHint));
    // The node goes whole even when an OnFreeNode handler raises; the first error is passed on at the end.
    // A child a structure-change handler gave the dying node goes with it.
    std::exception_ptr failure;
    while (Node->ChildCount) {
        try {
            FreeChildren(Node, false, 1);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    {
        // Unlinked, the node hangs in no list until it is freed: nothing is added or taken meanwhile.
        TWalkGuard freeing(*this, true);
        DisconnectNode(Node, false, Reindex);
        try {
            DoFreeNode(Node);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (!parentClearing) {
        UpdateHiddenChildrenFlag(parent);
        InvalidatePositionCache();
        if (!FUpdateCount) {
            ValidatePositionCache();
            UpdateScrollBars(true);
        }
    }
    return failure;
}

void TBaseDataTree::DoFreeNode(PDataNode Node)
{
    // The tree lets go of the node (focus, hot, anchor, ...) in FreeNodeMemory, after the handler. The record
    // is freed even when the application's handler raises, so nothing leaks.
    struct TFree {
        TBaseDataTree* Tree;
        PDataNode Node;
        ~TFree() { Tree->FreeNodeMemory(Node); }
    } guard{this, Node};
    if ((Node->States & (vsInitialized | vsInitialUserData)) && OnFreeNode)
        Fire(OnFreeNode, this, Node);
}

void TBaseDataTree::RefuseRemovalDuringWalk(unsigned OwnWalks) const
{
    TreeAssert(FWalks <= OwnWalks, L"Deleting nodes during tree iteration leads to invalid pointers.");
}

void TBaseDataTree::RefuseChangeDuringMerge() const
{
    TreeAssert(!FMerges, L"Adding or moving nodes during tree iteration leads to invalid pointers.");
}

void TBaseDataTree::RefuseMoveDuringWalk() const
{
    TreeAssert(!FWalks, L"Adding or moving nodes during tree iteration leads to invalid pointers.");
}

void TBaseDataTree::RefuseAdditionDuringWalk() const
{
    TreeAssert(!FFixedWalks, L"Adding or moving nodes during tree iteration leads to invalid pointers.");
}

void TBaseDataTree::DeleteChildren(PDataNode Node, bool ResetHasChildren)
{
    TTreeCall call(*this);
    CheckOwnNode(Node);
    DeleteOwnChildren(Node, ResetHasChildren);
}

void TBaseDataTree::DeleteOwnChildren(PDataNode Node, bool ResetHasChildren)
{
    CheckOwnNode(Node);
    if (!Node)
        Node = FRoot;
    if (!Node->ChildCount || IsReadOnly())
        return;
    FreeChildren(Node, ResetHasChildren);
}

void TBaseDataTree::FreeChildren(PDataNode Node, bool ResetHasChildren, unsigned OwnWalks)
{
    CheckOwnNode(Node);
    if (Node && Node == FBulkCollapseNode)
        ++OwnWalks;
    RefuseRemovalDuringWalk(OwnWalks);
    {
        // Handing a pending edit or cut over calls out while the children are still whole.
        TWalkGuard leaving(*this);
        AbandonEditBeforeLoss(Node, true);
        FlushClipboardBeforeLoss(Node, true);
    }
    // An OnFreeNode handler that raises (or tried to change the tree) still leaves the list empty; its
    // error is passed on once the tree is settled.
    std::exception_ptr failure;
    {
        TWalkGuard freeing(*this, true);
        TDirectUpdate guard(FUpdateCount);
        StopCacheValidation();
        try {
            DeleteChildrenInternal(Node, ResetHasChildren, true);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    InvalidatePositionCache();
    if (!FUpdateCount) {
        // The freed children's places in the selection were only marked; the count must not include them.
        CompactSelection();
        ValidatePositionCache();
        UpdateScrollBars(true);
        InvalidateToBottom(Node);
    }
    NotifyStructureChange(Node == FRoot ? nullptr : Node, crChildDeleted);
    if (failure)
        std::rethrow_exception(failure);
}

void TBaseDataTree::DeleteChildrenInternal(PDataNode Node, bool ResetHasChildren, bool CountShown)
{
    // Only the outermost call counts shown rows: it takes each child's shown subtree off in one step.
    bool shown = CountShown && (Node == FRoot || ((Node->States & vsExpanded) && GetNodeFullyVisible(Node)));
    ShapeChanged();
    Node->States |= vsClearing;
    // Whatever an OnFreeNode handler does, the list is left empty and the totals consistent.
    struct TFinish {
        TBaseDataTree* Tree;
        PDataNode Node;
        bool Reset;
        ~TFinish()
        {
            Tree->ShapeChanged();
            Node->States &= ~vsClearing;
            if (Reset)
                Node->States &= ~vsHasChildren;
            if (Node != Tree->FRoot)
                Node->States &= ~vsExpanded;
            Node->ChildCount = 0;
            Node->FirstChild = Node->LastChild = nullptr;
            if (Node == Tree->FRoot) {
                Node->TotalCount = 1;
                Node->TotalHeight = Tree->FDefaultNodeHeight;
                Tree->FVisibleCount = 0;
            } else if (!(Node->States & vsDeleting)) {
                Tree->PropagateTotalHeight(Node, Node->NodeHeight, false);
                Tree->PropagateTotalCount(Node, 1, false);
            }
        }
    } finish{this, Node, ResetHasChildren};
    // Each child's subtree is taken down last node first without recursion. Every node is freed even when
    // an OnFreeNode handler raises; the first such error is passed on once the list is empty.
    std::exception_ptr failure;
    while (PDataNode child = Node->LastChild) {
        if (shown && (child->States & vsVisible))
            FVisibleCount -= 1 + CountVisibleChildren(child);
        child->States |= vsDeleting;
        Node->LastChild = child->PrevSibling;
        if (Node->LastChild)
            Node->LastChild->NextSibling = nullptr;
        else
            Node->FirstChild = nullptr;
        if (child->States & vsSelected)
            MarkUnselected(child);
        PDataNode n = child;
        for (;;) {
            if (PDataNode last = n->LastChild) {
                n->States |= vsClearing;
                n->LastChild = last->PrevSibling;
                if (n->LastChild)
                    n->LastChild->NextSibling = nullptr;
                else
                    n->FirstChild = nullptr;
                last->States |= vsDeleting;
                if (last->States & vsSelected)
                    MarkUnselected(last);
                n = last;
                continue;
            }
            n->States &= ~(vsClearing | vsExpanded);
            n->ChildCount = 0;
            PDataNode parent = n == child ? nullptr : n->Parent;
            try {
                DoFreeNode(n);
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
            if (!parent)
                break;
            n = parent;
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TBaseDataTree::DeleteSelectedNodes()
{
    TTreeCall call(*this);
    if (!SelectedCount() || IsReadOnly())
        return;
    RefuseRemovalDuringWalk();
    BeginUpdate();
    try {
        std::vector<PDataNode> nodes;
        for (PDataNode n = GetFirstNoInit(); n; n = GetNextNoInit(n)) {
            if (!(n->States & vsSelected))
                continue;
            nodes.push_back(n);
            // Its subtree goes with it.
            PDataNode stop = StopNodeAfterSubtree(n);
            PDataNode last = n;
            while (GetNextNoInit(last) != stop)
                last = GetNextNoInit(last);
            n = last;
        }
        for (size_t i = nodes.size(); i-- > 1;)
            DeleteOwnNode(nodes[i], nodes[i]->Parent != nodes[i - 1]->Parent);
        DeleteOwnNode(nodes[0], true);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TBaseDataTree::Clear()
{
    TTreeCall call(*this);
    if (IsReadOnly() && !FDestroying)
        return;
    // Refused before anything of the tree changes.
    if (FRoot->ChildCount)
        RefuseRemovalDuringWalk();
    BeginUpdate();
    try {
        StopCacheValidation();
        CancelEditNode();
        // A pending cut or copy is rendered onto the clipboard while its nodes still exist: the clipboard
        // must not keep a data object that can no longer render them.
        if (!FDestroying)
            FlushClipboard();
        DoStateChange(0, TS(tsCutPending, tsCopyPending));
        ClearSelectionSilently();
        FFocusedNode = FCurrentHotNode = FDropTargetNode = FLastChangedNode = nullptr;
        DeleteOwnChildren(FRoot, true);
        FOffsetY = 0;
        FOffsetX = 0;
        FEffectiveOffsetX = 0;
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// ============================================================================================== move, copy

bool TBaseDataTree::MoveTo(PDataNode Source, PDataNode Target, TVTNodeAttachMode Mode, bool ChildrenOnly)
{
    TTreeCall call(*this);
    if (!Source || Source == FRoot)
        return false;
    TreeAssert(TreeOfNode(Source) == this, L"The source tree must contain the source node.");
    // A target freed in a handler (its memory held back) is refused before anything reads its tree.
    TBaseDataTree* targetTree = Target ? HolderOfNode(Target) : this;
    bool allowed = Source != Target || (ChildrenOnly && (Mode == amInsertBefore || Mode == amInsertAfter));
    if (!allowed || Mode == amNoWhere || IsReadOnly())
        return false;
    if (!Target) {
        Target = FRoot;
        Mode = amAddChildFirst;
    }
    if (Target == targetTree->FRoot) {
        if (Mode == amInsertBefore)
            Mode = amAddChildFirst;
        else if (Mode == amInsertAfter)
            Mode = amAddChildLast;
    }
    if (targetTree->IsReadOnly())
        return false;
    // A move unlinks the node from where it stands and links it anew: refused while a walk of either
    // tree holds nodes, before anything moves.
    RefuseMoveDuringWalk();
    if (targetTree != this)
        targetTree->RefuseAdditionDuringWalk();
    // The handlers asked before the move may delete either end: then nothing moves.
    TNodeWatch sourceWatch(*this, Source), targetWatch(*targetTree, Target);
    if (!(Target->States & vsInitialized))
        targetTree->InitNode(Target);
    else
        targetTree->InitChildrenIfNeeded(Target);
    if (sourceWatch.Gone() || targetWatch.Gone())
        return false;

    if (targetTree == this) {
        if (!DoNodeMoving(Source, Target == FRoot ? nullptr : Target) || sourceWatch.Gone() ||
            targetWatch.Gone())
            return false;
        if (Source != Target && HasAsParent(Target, Source))
            RaiseTreeError(L"Target node cannot be a child node of the node to be moved.", 2001);
        StopCacheValidation();
        std::vector<PDataNode> moved;
        if (!ChildrenOnly) {
            DisconnectNode(Source, true, true);
            ConnectNode(Source, Target, Mode, this);
            moved.push_back(Source);
        } else {
            // Every attach mode keeps the children's order: after the first one lands, the next ones follow
            // the one placed before them.
            for (PDataNode c = Source->FirstChild; c; c = c->NextSibling)
                moved.push_back(c);
            PDataNode dest = Target;
            for (PDataNode c : moved) {
                DisconnectNode(c, true, false);
                ConnectNode(c, dest, Mode, this);
                if (Mode == amInsertAfter || Mode == amAddChildFirst) {
                    dest = c;
                    Mode = amInsertAfter;
                }
            }
            // The children were taken out without renumbering; what is left is renumbered once.
            uint32_t i = 0;
            for (PDataNode c = Source->FirstChild; c; c = c->NextSibling)
                c->Index = i++;
        }
        AnnounceMoved(*this, moved, false);
    } else {
        if (!DoNodeMoving(Source, Target == targetTree->FRoot ? nullptr : Target) || sourceWatch.Gone() ||
            targetWatch.Gone())
            return false;
        PDataNode last = nullptr;
        CopyOrMoveAcross(Source, Target, targetTree, Mode, ChildrenOnly, false, last);
        // A handler that was told of the new nodes may have deleted the source already.
        if (!sourceWatch.Gone()) {
            BeginUpdate();
            try {
                if (ChildrenOnly)
                    DeleteOwnChildren(Source, false);
                else
                    DeleteOwnNode(Source, true);
            } catch (...) {
                EndUpdate();
                throw;
            }
            EndUpdate();
        }
    }
    InvalidatePositionCache();
    if (!FUpdateCount) {
        ValidatePositionCache();
        UpdateScrollBars(true);
        Invalidate();
    }
    if (targetTree != this) {
        targetTree->InvalidatePositionCache();
        if (!targetTree->FUpdateCount) {
            targetTree->ValidatePositionCache();
            targetTree->UpdateScrollBars(true);
            targetTree->Invalidate();
        }
    }
    NotifyStructureChange((ChildrenOnly || targetTree == this) && !sourceWatch.Gone() ? Source : nullptr,
                          crNodeMoved);
    return true;
}

PDataNode TBaseDataTree::AnnounceMoved(TBaseDataTree& Owner, const std::vector<PDataNode>& Nodes, bool IsCopy)
{
    // Every node stands in its place before the first handler hears of it; a handler may delete any of
    // them (or clear the tree), and a node gone meanwhile is not announced.
    TNodesWatch watch(Owner);
    for (PDataNode n : Nodes)
        watch.Add(n);
    for (PDataNode n : Nodes) {
        if (watch.Gone(n))
            continue;
        if (IsCopy)
            DoNodeCopied(n);
        else
            DoNodeMoved(n);
    }
    for (size_t i = Nodes.size(); i-- > 0;)
        if (!watch.Gone(Nodes[i]))
            return Nodes[i];
    return nullptr;
}

bool TBaseDataTree::MoveTo(PDataNode Node, TBaseDataTree* Tree, TVTNodeAttachMode Mode, bool ChildrenOnly)
{
    TTreeCall call(*this);
    return Tree && MoveTo(Node, Tree->FRoot, Mode, ChildrenOnly);
}

void TBaseDataTree::CopyOrMoveAcross(PDataNode Source, PDataNode Target, TBaseDataTree* TargetTree,
                                     TVTNodeAttachMode Mode, bool ChildrenOnly, bool IsCopy,
                                     PDataNode& LastCopy)
{
    TMemoryStream stream;
    uint32_t count = 0;
    {
        // Writing calls the save handlers while the source's children are walked.
        TWalkGuard writing(*this);
        if (ChildrenOnly) {
            for (PDataNode c = Source->FirstChild; c; c = c->NextSibling, ++count)
                WriteNode(stream, c);
        } else {
            WriteNode(stream, Source);
            count = 1;
        }
    }
    stream.SetPosition(0);
    // The target's worker must not walk its lists while nodes are linked into them.
    TargetTree->StopCacheValidation();
    TargetTree->BeginUpdate();
    try {
        std::vector<PDataNode> placed, refused;
        std::exception_ptr failure;
        {
            // Placing holds the place and the stream: the handlers it asks (loading a node's data, whether a
            // copy may go there) may add nodes, not take any away.
            TWalkGuard placing(*TargetTree);
            try {
                PDataNode dest = Target;
                for (uint32_t i = 0; i < count; ++i) {
                    PDataNode node = TargetTree->AllocateNode();
                    TargetTree->ConnectNode(node, dest, Mode, TargetTree);
                    refused.push_back(node);
                    TargetTree->AddNodeFromStream(stream, TreeStreamVersion, node);
                    if (IsCopy && !DoNodeCopying(node, Target == TargetTree->FRoot ? nullptr : Target))
                        continue;
                    refused.pop_back();
                    placed.push_back(node);
                    // Later nodes follow the one placed before them, so the source order survives every mode.
                    if (Mode == amInsertAfter || Mode == amAddChildFirst) {
                        dest = node;
                        Mode = amInsertAfter;
                    }
                }
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // A failed load or a refused act takes back what was placed: all of it or nothing goes over.
        if (failure)
            refused.insert(refused.end(), placed.begin(), placed.end());
        for (size_t i = refused.size(); i-- > 0;)
            TargetTree->DeleteNode(refused[i], true);
        if (failure)
            std::rethrow_exception(failure);
        // The handlers are this tree's; the nodes they are told of are the target's.
        LastCopy = AnnounceMoved(*TargetTree, placed, IsCopy);
    } catch (...) {
        TargetTree->EndUpdate();
        throw;
    }
    TargetTree->EndUpdate();
}

PDataNode TBaseDataTree::CopyTo(PDataNode Source, PDataNode Target, TVTNodeAttachMode Mode, bool ChildrenOnly)
{
    TTreeCall call(*this);
    if (Mode == amNoWhere || !Source || Source == FRoot)
        return nullptr;
    TreeAssert(TreeOfNode(Source) == this, L"The source tree must contain the source node.");
    TBaseDataTree* targetTree = Target ? HolderOfNode(Target) : this;
    if (!Target) {
        Target = FRoot;
        Mode = amAddChildFirst;
    }
    if (targetTree->IsReadOnly())
        return nullptr;
    targetTree->RefuseAdditionDuringWalk();
    if (Target == targetTree->FRoot) {
        if (Mode == amInsertBefore)
            Mode = amAddChildFirst;
        else if (Mode == amInsertAfter)
            Mode = amAddChildLast;
    }
    targetTree->StopCacheValidation();
    // The copies' handlers may delete the source or the target on their way.
    TNodeWatch sourceWatch(*this, Source), targetWatch(*targetTree, Target);
    PDataNode last = nullptr;
    CopyOrMoveAcross(Source, Target, targetTree, Mode, ChildrenOnly, true, last);
    TNodeWatch lastWatch(*targetTree, last);
    targetTree->InvalidatePositionCache();
    if (!targetTree->FUpdateCount) {
        targetTree->ValidatePositionCache();
        targetTree->UpdateScrollBars(true);
        targetTree->Invalidate();
    }
    // Another tree is told of a node of its own, the copy: the source, kept there as the pending change's
    // node (ChangeDelay), would be freed by its own tree behind the target's back.
    PDataNode announced = nullptr;
    if (targetTree == this)
        announced = sourceWatch.Gone() ? nullptr : Source;
    else if (ChildrenOnly)
        announced = targetWatch.Gone() || Target == targetTree->FRoot ? nullptr : Target;
    else
        announced = lastWatch.Gone() ? nullptr : last;
    targetTree->NotifyStructureChange(announced, crNodeCopied);
    if (ChildrenOnly)
        return targetWatch.Gone() ? nullptr : Target;
    return last;
}

PDataNode TBaseDataTree::CopyTo(PDataNode Source, TBaseDataTree* Tree, TVTNodeAttachMode Mode,
                                bool ChildrenOnly)
{
    TTreeCall call(*this);
    return Tree ? CopyTo(Source, Tree->FRoot, Mode, ChildrenOnly) : nullptr;
}

// ============================================================================================== heights,
// visibility

unsigned TBaseDataTree::GetNodeHeight(PDataNode Node)
{
    CheckOwnNode(Node);
    if (!Node || Node == FRoot)
        return 0;
    if (FOptions->MiscOptions() & toVariableNodeHeight) {
        InitIfNeeded(Node);
        MeasureItemHeight(nullptr, Node);
    }
    return Node->NodeHeight;
}

void TBaseDataTree::MeasureItemHeight(TCanvas* Canvas, PDataNode Node)
{
    CheckOwnNode(Node);
    if (Node->States & vsHeightMeasured)
        return;
    Node->States |= vsHeightMeasured;
    int height = Node->NodeHeight;
    // Heights are also asked for outside painting (hit tests, display rectangles, the position cache): a
    // handler then measures on a scratch canvas that carries the tree's font, never on nil.
    TBitmap scratch;
    if (!Canvas)
        Canvas = MarginCanvas(scratch);
    DoMeasureItem(Canvas, Node, height);
    if (height != Node->NodeHeight)
        SetNodeHeight(Node, unsigned(std::max(height, 0)));
}

void TBaseDataTree::SetNodeHeight(PDataNode Node, unsigned Value)
{
    CheckOwnNode(Node);
    if (!Node || Node == FRoot || Value == Node->NodeHeight || IsReadOnly())
        return;
    if (Value > 0xFFFF)
        Value = 0xFFFF;
    int64_t diff = int64_t(Value) - Node->NodeHeight;
    // Measured while the cache is built on this thread: the build sums the row it is measuring itself, any
    // other row makes it sum again. A build on the worker is stopped like for any other change.
    const bool building = FBuildingHere;
    if (building && Node != FBuildRow)
        FBuildHeightsChanged = true;
    if (!building)
        StopCacheValidation();
    Node->NodeHeight = uint16_t(Value);
    PropagateTotalHeight(Node, diff, true);
    if (!building && GetNodeFullyVisible(Node)) {
        InvalidatePositionCache();
        if (!FUpdateCount) {
            ValidatePositionCache();
            InvalidateToBottom(Node);
            UpdateScrollBars(true);
        }
    }
}

bool TBaseDataTree::GetNodeVisiblePath(PDataNode Node) const
{
    CheckOwnNode(Node);
    TreeAssert(Node && Node != FRoot, L"Invalid parameters.");
    uint64_t steps = 0;
    bool shown = true;
    for (PDataNode p = Node->Parent; p != FRoot && shown; p = p->Parent, ++steps)
        shown = (p->States & (vsExpanded | vsVisible)) == (vsExpanded | vsVisible);
    CountWalkSteps(steps);
    return shown;
}

bool TBaseDataTree::GetNodeFullyVisible(PDataNode Node) const
{
    CheckOwnNode(Node);
    TreeAssert(Node != nullptr, L"Invalid parameter.");
    return (Node->States & vsVisible) && (Node == FRoot || GetNodeVisiblePath(Node));
}

bool TBaseDataTree::GetNodeVisible(PDataNode Node)
{
    CheckOwnNode(Node);
    if (!Node)
        Node = FRoot;
    InitIfNeeded(Node);
    return (Node->States & vsVisible) != 0;
}

void TBaseDataTree::SetNodeVisible(PDataNode Node, bool Value)
{
    CheckOwnNode(Node);
    if (!Node || Node == FRoot || bool(Node->States & vsVisible) == Value)
        return;
    // Not while a merge holds children outside their list: the shown count is taken from the lists.
    RefuseChangeDuringMerge();
    StopCacheValidation();
    PDataNode parent = Node->Parent;
    bool pathShown = GetNodeVisiblePath(Node);
    if (!Value) {
        if (pathShown) {
            FVisibleCount -= 1 + CountVisibleChildren(Node);
            ++FShownCountChanges;
        }
        if (parent->States & vsExpanded)
            PropagateTotalHeight(parent, -int64_t(Node->TotalHeight), true);
        Node->States &= ~vsVisible;
        ShapeChanged();
    } else {
        Node->States |= vsVisible;
        ShapeChanged();
        if (parent->States & vsExpanded)
            PropagateTotalHeight(parent, Node->TotalHeight, true);
        if (pathShown) {
            FVisibleCount += 1 + CountVisibleChildren(Node);
            ++FShownCountChanges;
        }
    }
    if (parent != FRoot) {
        if (FUpdateCount)
            FStates.fetch_or(TS(tsUpdateHiddenChildrenNeeded));
        else
            UpdateHiddenChildrenFlag(parent);
    }
    InvalidatePositionCache();
    if (!FUpdateCount) {
        ValidatePositionCache();
        UpdateScrollBars(true);
        Invalidate();
    }
}

void TBaseDataTree::SetNodeHasChildren(PDataNode Node, bool Value)
{
    CheckOwnNode(Node);
    if (!Node || Node == FRoot)
        return;
    if (Value) {
        Node->States |= vsHasChildren;
        Node->States &= ~vsAllChildrenHidden;
    } else {
        DeleteOwnChildren(Node, true);
        Node->States &= ~vsHasChildren;
    }
    InvalidateNode(Node);
}

void TBaseDataTree::SetNodeExpanded(PDataNode Node, bool Value)
{
    TTreeCall call(*this);
    CheckOwnNode(Node);
    if (Node && Node != FRoot && bool(Node->States & vsExpanded) != Value)
        ToggleOwnNode(Node);
}

bool TBaseDataTree::HasVisibleNextSibling(PDataNode Node) const
{
    for (PDataNode s = Node->NextSibling; s; s = s->NextSibling)
        if (s->States & vsVisible)
            return true;
    return false;
}

bool TBaseDataTree::HasVisiblePreviousSibling(PDataNode Node) const
{
    for (PDataNode s = Node->PrevSibling; s; s = s->PrevSibling)
        if (s->States & vsVisible)
            return true;
    return false;
}

bool TBaseDataTree::NodeIsFirstVisibleChild(PDataNode Parent, PDataNode Node) const
{
    for (PDataNode c = Parent->FirstChild; c; c = c->NextSibling)
        if (c->States & vsVisible)
            return c == Node;
    return false;
}

bool TBaseDataTree::NodeIsLastVisibleChild(PDataNode Parent, PDataNode Node) const
{
    for (PDataNode c = Parent->LastChild; c; c = c->PrevSibling)
        if (c->States & vsVisible)
            return c == Node;
    return false;
}

// ============================================================================================== expanding

// ============================================================================================== sorting

PDataNode TBaseDataTree::MergeSortChain(PDataNode& Chain, uint32_t Count, TColumnIndex Column,
                                        TSortDirection Direction)
{
    if (Count == 1) {
        PDataNode n = Chain;
        Chain = n->NextSibling;
        n->NextSibling = nullptr;
        return n;
    }
    PDataNode left = MergeSortChain(Chain, Count / 2, Column, Direction);
    PDataNode right = MergeSortChain(Chain, (Count + 1) / 2, Column, Direction);
    PDataNode head = nullptr;
    PDataNode* tail = &head;
    while (left && right) {
        int r = DoCompareNodes(left, right, Column);
        bool takeRight = Direction == sdAscending ? r > 0 : r < 0;
        PDataNode& from = takeRight ? right : left;
        *tail = from;
        tail = &from->NextSibling;
        from = from->NextSibling;
    }
    *tail = left ? left : right;
    return head;
}

void TBaseDataTree::LinkChildrenChain(PDataNode Node)
{
    PDataNode prev = nullptr;
    uint32_t i = 0;
    for (PDataNode c = Node->FirstChild; c; c = c->NextSibling) {
        c->PrevSibling = prev;
        c->Index = i++;
        prev = c;
    }
    Node->LastChild = prev;
    ShapeChanged();
}

void TBaseDataTree::Sort(PDataNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit)
{
    TTreeCall call(*this);
    CheckOwnNode(Node);
    // A sort relinks nodes: not from inside a merge or the tree's own freeing.
    RefuseAdditionDuringWalk();
    TWalkGuard walk(*this);
    StopCacheValidation();
    if (HasState(tsEditPending)) {
        StopTimer(EditTimer);
        DoStateChange(0, TS(tsEditPending));
    }
    if (!Node)
        Node = FRoot;
    if (!(Node->States & vsHasChildren))
        return;
    if (DoInit) {
        InitChildrenIfNeeded(Node);
        ValidateChildren(Node, false);
    }
    if (Node->ChildCount > 1) {
        // The chain is relinked only as the merge goes; keep the old order so that a comparison that
        // raises leaves the list exactly as it was.
        std::vector<PDataNode> old;
        old.reserve(Node->ChildCount);
        for (PDataNode c = Node->FirstChild; c; c = c->NextSibling)
            old.push_back(c);
        // While the merge runs the children hang in chains of their own, outside any whole list.
        TWalkGuard merging(*this, true);
        TDirectUpdate mergingCount(FMerges);
        try {
            PDataNode chain = Node->FirstChild;
            ShapeChanged();
            Node->FirstChild = MergeSortChain(chain, Node->ChildCount, Column, Direction);
        } catch (...) {
            for (size_t i = 0; i < old.size(); ++i)
                old[i]->NextSibling = i + 1 < old.size() ? old[i + 1] : nullptr;
            Node->FirstChild = old.front();
            LinkChildrenChain(Node);
            throw;
        }
        LinkChildrenChain(Node);
        InvalidatePositionCache();
    }
    if (!FUpdateCount) {
        ValidatePositionCache();
        Invalidate();
    }
}

void TBaseDataTree::SortTree(TColumnIndex Column, TSortDirection Direction, bool DoInit)
{
    TTreeCall call(*this);
    struct TRestore {
        TBaseDataTree* Tree;
        ~TRestore()
        {
            if (--Tree->FUpdateCount == 0) {
                Tree->ValidatePositionCache();
                Tree->Invalidate();
            }
        }
    };
    ++FUpdateCount;
    TRestore restore{this};
    TWalkGuard walk(*this);
    if (Column > InvalidColumn) {
        std::vector<PDataNode> pending{FRoot};
        while (!pending.empty()) {
            PDataNode n = pending.back();
            pending.pop_back();
            Sort(n, Column, Direction, DoInit);
            for (PDataNode c = n->LastChild; c; c = c->PrevSibling) {
                if (DoInit)
                    InitIfNeeded(c);
                if (c->States & vsInitialized)
                    pending.push_back(c);
            }
        }
    }
    InvalidatePositionCache();
}

// ============================================================================================== events

void TBaseDataTree::DoGetNodeDataSize(int& Size)
{
    if (OnGetNodeDataSize)
        Fire(OnGetNodeDataSize, this, Size);
}
void TBaseDataTree::DoInitNode(PDataNode Parent, PDataNode Node, TDataNodeInitStates& InitStates)
{
    if (OnInitNode)
        Fire(OnInitNode, this, Parent, Node, InitStates);
}
void TBaseDataTree::DoInitChildren(PDataNode Node, uint32_t& ChildCount)
{
    if (OnInitChildren)
        Fire(OnInitChildren, this, Node, ChildCount);
}
void TBaseDataTree::DoResetNode(PDataNode Node)
{
    if (OnResetNode)
        Fire(OnResetNode, this, Node);
}
void TBaseDataTree::DoMeasureItem(TCanvas* Canvas, PDataNode Node, int& NodeHeight)
{
    if (OnMeasureItem)
        Fire(OnMeasureItem, this, Canvas, Node, NodeHeight);
}
bool TBaseDataTree::DoExpanding(PDataNode Node)
{
    bool allowed = true;
    if (OnExpanding)
        Fire(OnExpanding, this, Node, allowed);
    return allowed;
}
void TBaseDataTree::DoExpanded(PDataNode Node)
{
    if (OnExpanded)
        Fire(OnExpanded, this, Node);
    NotifyAccessibleEvent(EVENT_OBJECT_STATECHANGE);
}
bool TBaseDataTree::DoCollapsing(PDataNode Node)
{
    bool allowed = true;
    if (OnCollapsing)
        Fire(OnCollapsing, this, Node, allowed);
    return allowed;
}
void TBaseDataTree::DoCollapsed(PDataNode Node)
{
    if (OnCollapsed)
        Fire(OnCollapsed, this, Node);
    NotifyAccessibleEvent(EVENT_OBJECT_STATECHANGE);
}
bool TBaseDataTree::DoNodeMoving(PDataNode Node, PDataNode Target)
{
    bool allowed = true;
    if (OnNodeMoving)
        Fire(OnNodeMoving, this, Node, Target, allowed);
    return allowed;
}
void TBaseDataTree::DoNodeMoved(PDataNode Node)
{
    if (OnNodeMoved)
        Fire(OnNodeMoved, this, Node);
}
bool TBaseDataTree::DoNodeCopying(PDataNode Node, PDataNode Target)
{
    bool allowed = true;
    if (OnNodeCopying)
        Fire(OnNodeCopying, this, Node, Target, allowed);
    return allowed;
}
void TBaseDataTree::DoNodeCopied(PDataNode Node)
{
    if (OnNodeCopied)
        Fire(OnNodeCopied, this, Node);
}
int TBaseDataTree::DoCompareNodes(PDataNode Node1, PDataNode Node2, TColumnIndex Column)
{
    int result = 0;
    if (OnCompareNodes)
        Fire(OnCompareNodes, this, Node1, Node2, Column, result);
    return result;
}
void TBaseDataTree::DoSaveNode(PDataNode Node, TStream& Stream)
{
    if (OnSaveNode)
        Fire(OnSaveNode, this, Node == FRoot ? nullptr : Node, Stream);
}
void TBaseDataTree::DoLoadNode(PDataNode Node, TStream& Stream)
{
    if (OnLoadNode)
        Fire(OnLoadNode, this, Node == FRoot ? nullptr : Node, Stream);
}
void TBaseDataTree::DoUpdating(TVTUpdateState State)
{
    if (OnUpdating)
        Fire(OnUpdating, this, State);
}

void TBaseDataTree::DoStateChange(TDataTreeStates Enter, TDataTreeStates Leave)
{
    TDataTreeStates cur = TreeStates();
    if (OnStateChange && ((Enter & ~cur) || (Leave & cur)))
        Fire(OnStateChange, this, Enter, Leave);
    // One atomic step, so that a reader on the worker thread never sees a half-applied change.
    TDataTreeStates old = FStates.load(std::memory_order_relaxed);
    while (!FStates.compare_exchange_weak(old, (old | Enter) & ~Leave, std::memory_order_acq_rel))
        ;
}

void TBaseDataTree::DoChange(PDataNode Node)
{
    StopTimer(ChangeTimer);
    if (OnChange)
        Fire(OnChange, this, Node);
    DoStateChange(0, TS(tsChangePending));
    FLastChangedNode = nullptr;
}

void TBaseDataTree::DoStructureChange(PDataNode Node, TChangeReason Reason)
{
    StopTimer(StructureChangeTimer);
    if (OnStructureChange)
        Fire(OnStructureChange, this, Node, Reason);
    DoStateChange(0, TS(tsStructureChangePending));
    FLastStructureChangeNode = nullptr;
    FLastStructureChangeReason = crIgnore;
}

// ============================================================================================== update,
// notify

void TBaseDataTree::SetRedrawState(bool On)
{
    // Turning redrawing off hides the window from the system's view, so whether to turn it on again is
    // remembered rather than read back from the window.
    if (!FHandle || FUpdateCount)
        return;
    if (!On && IsWindowVisible(FHandle) && !FRedrawOff) {
        SendMessageW(FHandle, WM_SETREDRAW, 0, 0);
        FRedrawOff = true;
        FRedrawOffClientWidth = ClientWidth();
    } else if (On && FRedrawOff) {
        SendMessageW(FHandle, WM_SETREDRAW, 1, 0);
        FRedrawOff = false;
        // The hidden window kept no invalid region, so the header repaint that a new client width asked for
        // meanwhile (the scroll bar came or went and the columns moved) was lost: ask for it again.
        if ((FHeader->Options() & hoVisible) && ClientWidth() != FRedrawOffClientWidth)
            RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
    }
}

void TBaseDataTree::BeginUpdate()
{
    if (FDestroying)
        return;
    if (FUpdateCount == 0) {
        DoUpdating(usBegin);
        SetRedrawState(false);
    } else
        DoUpdating(usUpdate);
    ++FUpdateCount;
    DoStateChange(TS(tsUpdating));
}

void TBaseDataTree::EndUpdate()
{
    if (FUpdateCount > 0)
        --FUpdateCount;
    if (FDestroying)
        return;
    if (FUpdateCount == 0)
        CompactSelection();
    if (FUpdateCount == 0 && HasState(tsUpdating)) {
        if (HasState(tsUpdateHiddenChildrenNeeded)) {
            UpdateAllHiddenChildrenFlags();
            DoStateChange(0, TS(tsUpdateHiddenChildrenNeeded));
        }
        DoStateChange(0, TS(tsUpdating));
        InvalidatePositionCache();
        ValidatePositionCache();
        if (FHandle)
            UpdateScrollBars(false);
        if (HasState(tsStructureChangePending))
            DoStructureChange(FLastStructureChangeNode, FLastStructureChangeReason);
        // Sorting, redraw and repaint happen even when the OnChange handler raises.
        struct TFinish {
            TBaseDataTree* Tree;
            ~TFinish()
            {
                if ((Tree->FOptions->AutoOptions() & toAutoSort) &&
                    Tree->FHeader->SortColumn() > InvalidColumn)
                    Tree->SortTree(Tree->FHeader->SortColumn(), Tree->FHeader->SortDirection(), true);
                Tree->SetRedrawState(true);
                if (Tree->FHandle)
                    Tree->Invalidate();
                Tree->NotifyDesigner();
            }
        };
        {
            TFinish finish{this};
            if (HasState(tsChangePending))
                DoChange(FLastChangedNode);
        }
    }
    DoUpdating(FUpdateCount == 0 ? usEnd : usUpdate);
}

void TBaseDataTree::BeginSynch()
{
    if (FDestroying)
        return;
    if (FSynchUpdateCount == 0) {
        DoUpdating(usBeginSynch);
        for (unsigned id : {ChangeTimer, StructureChangeTimer, ExpandTimer, EditTimer, HeaderTimer,
                            ScrollTimer, SearchTimer})
            StopTimer(id);
        DoStateChange(0, TS(tsEditPending, tsIncrementalSearching, tsScrollPending, tsScrolling));
        if (HasState(tsStructureChangePending))
            DoStructureChange(FLastStructureChangeNode, FLastStructureChangeReason);
        if (HasState(tsChangePending))
            DoChange(FLastChangedNode);
    } else
        DoUpdating(usSynch);
    ++FSynchUpdateCount;
    DoStateChange(TS(tsSynchMode));
}

void TBaseDataTree::EndSynch()
{
    if (FSynchUpdateCount > 0)
        --FSynchUpdateCount;
    if (FDestroying)
        return;
    if (FSynchUpdateCount == 0) {
        DoStateChange(0, TS(tsSynchMode));
        DoUpdating(usEndSynch);
    } else
        DoUpdating(usSynch);
}

void TBaseDataTree::RecordPendingChange(bool StructureChange, PDataNode Node, TChangeReason Reason)
{
    if (StructureChange) {
        if (HasState(tsStructureChangePending))
            StopTimer(StructureChangeTimer);
        else
            DoStateChange(TS(tsStructureChangePending));
        FLastStructureChangeNode = Node;
        if (FLastStructureChangeReason == crIgnore)
            FLastStructureChangeReason = Reason;
        else if (Reason != crIgnore)
            FLastStructureChangeReason = crAccumulated;
    } else {
        if (HasState(tsChangePending))
            StopTimer(ChangeTimer);
        else
            DoStateChange(TS(tsChangePending));
        FLastChangedNode = Node;
    }
}

void TBaseDataTree::NotifyChange(PDataNode Node)
{
    RecordPendingChange(false, Node, crIgnore);
    if (FUpdateCount)
        return;
    if (FChangeDelay == 0 || HasState(tsSynchMode) || !FHandle)
        DoChange(Node);
    else
        StartTimer(ChangeTimer, FChangeDelay);
}

void TBaseDataTree::NotifyStructureChange(PDataNode Node, TChangeReason Reason)
{
    RecordPendingChange(true, Node, Reason);
    if (FUpdateCount)
        return;
    if (FChangeDelay == 0 || HasState(tsSynchMode) || !FHandle)
        DoStructureChange(Node, FLastStructureChangeReason);
    else
        StartTimer(StructureChangeTimer, FChangeDelay);
}

void TBaseDataTree::BeginOperation()
{
    if (FOperationCount++ == 0)
        FOperationCanceled = false;
}

void TBaseDataTree::EndOperation()
{
    TreeAssert(FOperationCount > 0, L"EndOperation must not be called when no operation in progress.");
    --FOperationCount;
}

void TBaseDataTree::CancelOperation()
{
    if (FOperationCount > 0)
        FOperationCanceled = true;
}

// ============================================================================================== position
// cache

void TBaseDataTree::InvalidatePositionCache()
{
    ShapeChanged();
    DoStateChange(TS(tsValidationNeeded), TS(tsUseCache));
}

void TBaseDataTree::ChildOrderChanged()
{
    // Every row moves and no node does: the position cache, a build under way and the tops remembered
    // for the last node asked all describe the order before.
    StopCacheValidation();
    InvalidatePositionCache();
    if (FHandle && !FUpdateCount)
        ValidatePositionCache();
}

void TBaseDataTree::ValidatePositionCache()
{
    StopCacheValidation();
    if (!HasState(tsValidationNeeded))
        return;
    if (FOptions->MiscOptions() & toVariableNodeHeight) {
        // Measuring calls into the application, so variable-height trees build their cache right here.
        BuildPositionCacheHere();
        return;
    }
    if (FVisibleCount <= CacheSpacing) {
        // Too few rows for a cache: the worker would only report that it built none, at the price of two
        // thread hand-overs on every change of a small tree.
        FPositionCache.clear();
        DoStateChange(0, TS(tsStopValidation));
        return;
    }
    if (TWorkerThread* worker = WorkerThreadForWork()) {
        worker->AddTree(this);
        SignalWorkEvent();
    }
}

void TBaseDataTree::BuildPositionCacheHere()
{
    DoStateChange(TS(tsValidating), TS(tsStopValidation, tsUseCache));
    struct TBuildingHere {
        TBaseDataTree& Tree;
        explicit TBuildingHere(TBaseDataTree& T) : Tree(T) { Tree.FBuildingHere = true; }
        ~TBuildingHere() { Tree.FBuildingHere = false, Tree.FBuildRow = nullptr; }
    };
    bool done;
    {
        TBuildingHere here(*this);
        done = BuildPositionCache();
    }
    DoStateChange(done ? TS(tsUseCache) : 0, TS(tsValidating, tsValidationNeeded));
}

void TBaseDataTree::StopCacheValidation()
{
    DoStateChange(TS(tsStopValidation), TS(tsUseCache));
    if (TWorkerThread* worker = GetWorkerThread()) {
        bool wasValidating = HasState(tsValidating) || worker->IsQueuedOrBusy(this);
        worker->RemoveTree(this);
        if (wasValidating)
            DoStateChange(TS(tsValidationNeeded), TS(tsUseCache, tsValidating));
    }
}

bool TBaseDataTree::BuildPositionCache()
{
    // Rows that measure themselves are all measured on the way, also those after the last entry: with the
    // cache in use a top is summed from the total heights, which must then hold no row's default height.
    const bool measured = (FOptions->MiscOptions() & toVariableNodeHeight) != 0;
    for (int pass = 0;; ++pass) {
        if (HasState(tsStopValidation))
            return false;
        if (FVisibleCount <= CacheSpacing) {
            FPositionCache.clear();
            return false;
        }
        size_t entries = (FVisibleCount + CacheSpacing - 1) / CacheSpacing;
        FPositionCache.assign(entries, TCacheEntry{nullptr, 0});
        uint64_t top = 0;
        uint32_t number = 0;
        size_t filled = 0;
        bool stepped = false;
        if (measured)
            FBuildHeightsChanged = false;
        for (PDataNode n = GetFirstVisibleNoInit(nullptr, true); n; n = GetNextShownNoInit(n, true)) {
            if (HasState(tsStopValidation))
                return false;
            stepped = true;
            if (number % CacheSpacing == 0 && filled < entries) {
                FPositionCache[filled++] = TCacheEntry{n, top};
                if (filled == entries && !measured)
                    break;
            }
            if (measured)
                FBuildRow = n;
            top += GetNodeHeight(n);
            ++number;
        }
        FPositionCache.resize(filled);
        if (!stepped || HasState(tsStopValidation))
            return false;
        if (measured && FBuildHeightsChanged) {
            // A handler changed rows the walk may have passed. Every row is measured now, so another pass
            // calls no handler and sums the heights as they stand; one that still sees changes gives up,
            // and tops are then found by walking the rows.
            if (pass == 2)
                return false;
            continue;
        }
        if (measured)
            UpdateScrollBars(true);
        return true;
    }
}

PDataNode TBaseDataTree::FindCacheEntryByTop(uint64_t Position, uint64_t& CurrentPos)
{
    int low = 0, high = int(FPositionCache.size()) - 1;
    while (high >= low) {
        int middle = (low + high) / 2;
        if (Position < FPositionCache[middle].AbsoluteTop)
            high = middle - 1;
        else
            low = middle + 1;
    }
    if (low == 0) {
        CurrentPos = 0;
        return nullptr;
    }
    CurrentPos = FPositionCache[low - 1].AbsoluteTop;
    return FPositionCache[low - 1].Node;
}

PDataNode TBaseDataTree::FindCacheEntryByNode(PDataNode Node, uint64_t& CurrentPos)
{
    CheckOwnNode(Node);
    int low = 0, high = int(FPositionCache.size()) - 1;
    while (high >= low) {
        int middle = (low + high) / 2;
        if (CompareNodeOrder(FPositionCache[middle].Node, Node, true) > 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    if (low == 0) {
        CurrentPos = 0;
        return nullptr;
    }
    CurrentPos = FPositionCache[low - 1].AbsoluteTop;
    return FPositionCache[low - 1].Node;
}

void TBaseDataTree::HandleAsyncStateChange(uintptr_t WParam, intptr_t LParam)
{
    TDataTreeStates enter = StatesFromBits(WParam);
    TDataTreeStates leave = StatesFromBits(uintptr_t(LParam));
    // A build that finished just as a stop was asked for describes a tree that is about to change: it is
    // never taken into use, and the cache stays marked for rebuilding instead.
    if ((enter & TS(tsUseCache)) && HasState(tsStopValidation)) {
        enter = (enter & ~TS(tsUseCache)) | TS(tsValidationNeeded);
        leave &= ~TS(tsValidationNeeded, tsStopValidation);
    }
    DoStateChange(enter, leave);
}

void TBaseDataTree::WaitForCacheValidation()
{
    if (TWorkerThread* worker = GetWorkerThread())
        worker->WaitForTree(this, true);
}

// ============================================================================================== window

void TBaseDataTree::Invalidate()
{
    if (FHandle)
        InvalidateRect(FHandle, nullptr, FALSE);
}

void TBaseDataTree::DoColumnResize(TColumnIndex Column)
{
    if ((ComponentState() & csLoading) || !FHandle)
        return;
    // Wrapped text takes another number of lines in a column of another width.
    for (PDataNode n = GetFirstNoInit(); n; n = GetNextNoInit(n))
        if ((n->States & (vsInitialized | vsMultiline)) == (vsInitialized | vsMultiline))
            n->States &= ~vsHeightMeasured;
    UpdateHorizontalScrollBar(true);
    TDataTreeColumns& columns = FHeader->Columns();
    if (Column > NoColumn && columns.IsValidColumn(Column)) {
        RECT r;
        ::GetClientRect(FHandle, &r);
        if (!(FOptions->AutoOptions() & toAutoSpanColumns)) {
            int offset = (columns[Column].Options() & coFixed) ? 0 : FEffectiveOffsetX;
            if (UseRightToLeftAlignment()) {
                // Right to left the columns left of the resized one move: all up to its right edge changes.
                int right = columns[Column].Left() + columns[Column].Width() - offset;
                r.right = std::min<LONG>(r.right, right + GetRTLAlignmentShift(false));
            } else {
                int left, right;
                columns.GetColumnBounds(Column, left, right);
                r.left = std::max<LONG>(r.left, left - offset);
            }
        }
        InvalidateRect(FHandle, &r, FALSE);
        FHeader->RepaintColumn(Column);
    }
    if ((FHeader->States() & hsColumnWidthTracking) && !(FHeader->States() & hsResizing))
        UpdateWindow(FHandle);
    if (OnColumnResize && !(FHeader->States() & hsResizing))
        Fire(OnColumnResize, FHeader.get(), Column);
}

void TBaseDataTree::DoBeforeAutoFitColumn(TColumnIndex Column, TSmartAutoFitType SmartAutoFitType,
                                          bool& Allowed)
{
    if (OnBeforeAutoFitColumn)
        Fire(OnBeforeAutoFitColumn, FHeader.get(), Column, SmartAutoFitType, Allowed);
}

void TBaseDataTree::DoAfterAutoFitColumn(TColumnIndex Column)
{
    if (OnAfterAutoFitColumn)
        Fire(OnAfterAutoFitColumn, FHeader.get(), Column);
}

PDataNode TBaseDataTree::TopNode()
{
    int top;
    return GetNodeAt(0, 0, true, top);
}

PDataNode TBaseDataTree::BottomNode()
{
    int top;
    PDataNode n = GetNodeAt(0, std::max(ClientHeight() - 1, 0), true, top);
    return n ? n : GetLastVisibleNoInit(nullptr, true);
}

int TBaseDataTree::GetMaxColumnWidth(TColumnIndex Column, bool UseSmartColumnWidth)
{
    if (OperationCanceled())
        return FHeader->Columns().IsValidColumn(Column) ? FHeader->Columns()[Column].Width() : 0;
    int result = 0;
    BeginOperation();
    struct TEnd {
        TBaseDataTree* Tree;
        ~TEnd() { Tree->EndOperation(); }
    } end{this};
    if (OnBeforeGetMaxColumnWidth)
        Fire(OnBeforeGetMaxColumnWidth, FHeader.get(), Column, UseSmartColumnWidth);
    // Image lists and check images arrive with painting: until then no row carries their offsets.
    PDataNode node = UseSmartColumnWidth ? TopNode() : GetFirstVisible(nullptr, true);
    bool main = Column == FHeader->MainColumn() || (!FHeader->HasColumns() && Column <= 0);
    bool fixedIndent = (FOptions->PaintOptions() & toFixedIndent) != 0;
    int offset = 0;
    if (main && node) {
        if (fixedIndent)
            offset = int(FIndent);
        else
            offset =
                int(GetNodeLevel(node) + ((FOptions->PaintOptions() & toShowRoot) ? 1 : 0)) * int(FIndent);
    }
    offset += FMargin;
    PDataNode stop = nullptr;
    if (UseSmartColumnWidth)
        if (PDataNode bottom = BottomNode())
            stop = GetNextVisible(bottom, true);
    while (node && node != stop && !OperationCanceled()) {
        int width = GetNodeWidth(nullptr, node, Column) + GetCellContentMargin(node, Column).X;
        result = std::max(result, offset + width);
        PDataNode next = GetNextVisible(node, true);
        if (main && !fixedIndent && next)
            offset += int(FIndent) * LevelDifference(node, next);
        node = next;
    }
    if (FOptions->PaintOptions() & toShowVertGridLines)
        ++result;
    if (OnAfterGetMaxColumnWidth)
        Fire(OnAfterGetMaxColumnWidth, FHeader.get(), Column, result);
    return result;
}

void TBaseDataTree::StartTimer(unsigned Id, unsigned Delay)
{
    if (FHandle && SetTimer(FHandle, Id, Delay, nullptr))
        FRunningTimers |= 1u << Id;
}

void TBaseDataTree::StopTimer(unsigned Id)
{
    // Only timers we started are stopped: every change inside a bulk update asks for this, and a system
    // call per node would dominate the cost of adding nodes.
    if (FHandle && (FRunningTimers & (1u << Id)))
        KillTimer(FHandle, Id);
    FRunningTimers &= ~(1u << Id);
}

void TBaseDataTree::CreateHandle()
{
    if (FHandle)
        return;
    if (Parent() && !Parent()->HandleAllocated()) {
        // The parent's creation makes ours as well.
        Parent()->HandleNeeded();
        if (FHandle)
            return;
    }
    TCustomControl::CreateHandle();
}

void TBaseDataTree::SetBorderStyle(TFormBorderStyle Value)
{
    if (Value == FBorderStyle)
        return;
    FBorderStyle = Value;
    RecreateWnd();
}

void TBaseDataTree::CreateParams(TCreateParams& Params)
{
    TCustomControl::CreateParams(Params);
    Params.Style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    if (FScrollBarOptions->HasVertical())
        Params.Style |= WS_VSCROLL;
    if (FScrollBarOptions->HasHorizontal())
        Params.Style |= WS_HSCROLL;
    // Right to left the columns end at the right edge below the header's end, so the vertical bar moves
    // to the left side.
    if (UseRightToLeftAlignment())
        Params.ExStyle |= WS_EX_LEFTSCROLLBAR;
    if (!Params.WndParent) {
        // Without a parent the window is only a surface for timers, the cache hand-over and measuring.
        Params.Style = (Params.Style & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP;
    }
    if (FOptions->MiscOptions() & toFullRepaintOnResize)
        Params.WindowClass.style |= CS_HREDRAW | CS_VREDRAW;
    else
        Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
    if (FBorderStyle == bsSingle) {
        Params.Style &= ~WS_BORDER;
        Params.ExStyle |= WS_EX_CLIENTEDGE;
    } else
        Params.Style &= ~WS_BORDER;
    Params.WinClassName = WindowClassName();
}

void TBaseDataTree::CreateWnd()
{
    DoStateChange(TS(tsWindowCreating));
    try {
        TCustomControl::CreateWnd();
    } catch (...) {
        DoStateChange(0, TS(tsWindowCreating));
        throw;
    }
    DoStateChange(0, TS(tsWindowCreating));
    if (ThemesEnabled() && (FOptions->PaintOptions() & toThemeAware)) {
        DoStateChange(TS(tsUseThemes));
        if ((FOptions->PaintOptions() & toUseExplorerTheme) && Globals.IsWinVistaOrAbove)
            SetWindowTheme(FHandle, L"explorer", nullptr);
    } else
        DoStateChange(0, TS(tsUseThemes));
    PrepareButtonBitmaps(true, true);
    if (FHeader->States() & hsNeedScaling)
        FHeader->ApplyFixedAreaConstraints();
    if (FHeader->Options() & hoAutoResize)
        FHeader->Columns().AdjustAutoSizeColumn(false);
    RegisterDropTarget();
    UpdateScrollBars(true);
    UpdateHeaderRect();
}

void TBaseDataTree::ReleaseWindowResources()
{
    StopCacheValidation();
    StopTimer(ChangeTimer);
    StopTimer(StructureChangeTimer);
    // The panning mark is owned by this window and goes with it.
    EndWheelPanning();
    RevokeDropTarget();
    FRedrawOff = false;
}

void TBaseDataTree::DestroyWnd()
{
    // The framework detaches the window from us before destroying it, so WM_NCDESTROY would not reach us.
    if (FHandle) {
        EndEditBeforeWindowGoes();
        ReleaseWindowResources();
    }
    TCustomControl::DestroyWnd();
}

void TBaseDataTree::WndProc(TMessage& Message)
{
    // A message is the outermost call of the tree's own code: what its handlers free goes when it returns.
    TTreeCall call(*this);
    // While the header tracks, drags or presses, it sees every message first.
    if (FHeader->States() && FHeader->DispatchHeaderMessage(Message))
        return;
    switch (Message.Msg) {
    case WM_NCHITTEST:
        TCustomControl::WndProc(Message);
        if (FHeader->InHeader(ScreenToClient(TPoint(LParamX(Message.LParam), LParamY(Message.LParam)))))
            Message.Result = HTBORDER;
        return;
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        if (!FHeader->States() && FHeader->DispatchHeaderMessage(Message))
            return;
        // A click on the header or a scroll bar focuses the tree, as a click into its rows does.
        if (!Focused() && CanFocus())
            SetFocus();
        break;
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONUP:
    case WM_NCMBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDBLCLK:
    case WM_NCMOUSEMOVE:
    case WM_SETCURSOR:
    case WM_KILLFOCUS:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (!FHeader->States() && FHeader->DispatchHeaderMessage(Message))
            return;
        break;
    case WM_TIMER:
        if (Message.WParam == HeaderTimer && FHeader->DispatchHeaderMessage(Message))
            return;
        break;
    }
    TCustomControl::WndProc(Message);
}

void TBaseDataTree::ToggleHeaderCheckBox(TColumnIndex Column)
{
    TDataTreeColumns& columns = FHeader->Columns();
    if (!columns.IsValidColumn(Column))
        return;
    TDataTreeColumn& c = columns[Column];
    // A header check box follows the same rules as a node's: a radio button stays checked, and so on.
    c.CheckState = NextCheckState(c.CheckType, c.CheckState);
    InvalidateColumn(Column);
}

void TBaseDataTree::Dispatch(TMessage& Message)
{
    if (DispatchExchange(Message))
        return;
    switch (Message.Msg) {
    case WM_TREESTATES:
        HandleAsyncStateChange(Message.WParam, Message.LParam);
        Message.Result = 0;
        return;
    case WM_TIMER:
        WMTimer(Message);
        return;
    case WM_VSCROLL:
        WMVScroll(Message);
        return;
    case WM_KEYDOWN:
        WMKeyDown(Message);
        return;
    case WM_KEYUP:
        WMKeyUp(Message);
        return;
    case WM_CHAR:
        WMChar(Message);
        return;
    case WM_CANCELMODE:
        for (unsigned id : {ExpandTimer, EditTimer, HeaderTimer, ScrollTimer, SearchTimer})
            StopTimer(id);
        ResetSearch();
        DoStateChange(0, TS(tsClearPending, tsDrawSelPending, tsDrawSelecting, tsEditPending,
                            tsIncrementalSearching, tsOLEDragPending, tsVCLDragPending));
        break;
    case WM_ENABLE:
        TCustomControl::Dispatch(Message);
        if (FHandle)
            RedrawWindow(FHandle, nullptr, nullptr,
                         RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE | RDW_NOCHILDREN);
        return;
    case 0xB7D0:
        Message.Result = 1;
        return;
    case WM_GETDLGCODE:
        Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (WantTabs ? DLGC_WANTTAB : 0);
        return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        WMMouseButton(Message);
        return;
    case WM_MOUSEMOVE:
        WMMouseMove(Message);
        return;
    case WM_CONTEXTMENU:
        WMContextMenuTree(Message);
        return;
    case WM_SETCURSOR:
        WMSetCursorTree(Message);
        return;
    case CM_MOUSELEAVE:
        CMMouseLeaveTree(Message);
        return;
    case CM_BIDIMODECHANGED:
    case CM_PARENTBIDIMODECHANGED:
    case CM_COLORCHANGED:
    case CM_PARENTCOLORCHANGED: {
        TCustomControl::Dispatch(Message);
        // Columns that follow the tree take its new reading order or colour.
        TDataTreeColumns& columns = FHeader->Columns();
        for (int i = 0; i < columns.Count(); ++i) {
            columns[i].ParentBiDiModeChanged();
            columns[i].ParentColorChanged();
        }
        if (Message.Msg == CM_BIDIMODECHANGED) {
            if (FHandle) {
                LONG_PTR ex = GetWindowLongPtrW(FHandle, GWL_EXSTYLE);
                LONG_PTR wanted =
                    UseRightToLeftAlignment() ? ex | WS_EX_LEFTSCROLLBAR : ex & ~WS_EX_LEFTSCROLLBAR;
                if (wanted != ex) {
                    SetWindowLongPtrW(FHandle, GWL_EXSTYLE, wanted);
                    SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                }
            }
            FEffectiveOffsetX = EffectiveOffsetFromOffsetX();
            if (FOptions->AutoOptions() & toAutoBidiColumnOrdering)
                columns.ResetColumnOrder(UseRightToLeftAlignment());
            if (FHandle)
                RedrawWindow(FHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
        }
        return;
    }
    case WM_SETFOCUS:
        WMSetFocusTree(Message);
        return;
    case WM_KILLFOCUS:
        WMKillFocusTree(Message);
        return;
    case WM_HSCROLL:
        WMHScroll(Message);
        return;
    case WM_SIZE:
        WMSize(Message);
        return;
    case WM_NCCALCSIZE:
        WMNCCalcSize(Message);
        return;
    case WM_NCPAINT:
        WMNCPaint(Message);
        return;
    case WM_PAINT:
        WMPaint(Message);
        return;
    case WM_ERASEBKGND:
        // Painting covers every pixel of the client area.
        Message.Result = 1;
        return;
    case WM_PRINTCLIENT:
        WMPrintClient(Message);
        return;
    case WM_PRINT:
        WMPrint(Message);
        return;
    case WM_THEMECHANGED:
        WMThemeChanged(Message);
        return;
    case WM_NCDESTROY:
        // The system destroys the window (with its parent window, for example).
        ReleaseWindowResources();
        break;
    }
    TCustomControl::Dispatch(Message);
}

void TBaseDataTree::WMTimer(TMessage& Message)
{
    switch (Message.WParam) {
    case ChangeTimer:
        DoChange(FLastChangedNode);
        break;
    case StructureChangeTimer:
        DoStructureChange(FLastStructureChangeNode, FLastStructureChangeReason);
        break;
    case ScrollTimer:
        if (HasState(tsScrollPending)) {
            if (Application)
                Application->CancelHint();
            StartTimer(ScrollTimer, AutoScrollInterval);
            DoStateChange(TS(tsScrolling), TS(tsScrollPending));
        }
        AutoScrollStep();
        break;
    case SearchTimer:
        DoStateChange(0, TS(tsIncrementalSearching));
        StopTimer(SearchTimer);
        ResetSearch();
        break;
    default:
        DefaultHandler(Message);
        return;
    }
    Message.Result = 0;
}

void TBaseDataTree::WMNCCalcSize(TMessage& Message)
{
    RECT* r = Message.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam)->rgrc[0]
                             : reinterpret_cast<RECT*>(Message.LParam);
    int windowWidth = r->right - r->left;
    DefaultHandler(Message);
    // The header lives in the non-client area, on top of the client rectangle. Its place follows every
    // new size and frame of the window, which all pass through here.
    if (FHeader->Options() & hoVisible) {
        r->top = std::min<LONG>(r->top + FHeader->Height(), r->bottom);
        TSize border = GetBorderDimensions();
        FHeaderRect = TRect(-border.cx, -border.cy, windowWidth + border.cx, -border.cy + FHeader->Height());
    } else
        FHeaderRect = TRect();
}

void TBaseDataTree::UpdateThemeState(TVTPaintOptions ToBeSet, TVTPaintOptions ToBeCleared)
{
    if (HasState(tsUseThemes) || (ToBeSet & toThemeAware)) {
        bool explorer = (ToBeSet & toUseExplorerTheme) && Globals.IsWinVistaOrAbove;
        SetWindowTheme(FHandle, explorer ? L"explorer" : L"", nullptr);
    }
    if (ComponentState() & csLoading)
        return;
    if ((ToBeSet | ToBeCleared) & (toThemeAware | toUseExplorerTheme)) {
        if ((ToBeSet & toThemeAware) && ThemesEnabled())
            DoStateChange(TS(tsUseThemes));
        else if (ToBeCleared & toThemeAware)
            DoStateChange(0, TS(tsUseThemes));
        PrepareButtonBitmaps(true, false);
        RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_VALIDATE | RDW_FRAME);
    } else
        Invalidate();
}

void TBaseDataTree::SetIndent(unsigned Value)
{
    if (Value == FIndent)
        return;
    FIndent = Value;
    Invalidate();
}

void TBaseDataTree::SetMargin(int Value)
{
    if (Value == FMargin)
        return;
    FMargin = Value;
    Invalidate();
}

void TBaseDataTree::Assign(TPersistent* Source)
{
    auto* source = dynamic_cast<TBaseDataTree*>(Source);
    if (!source || IsReadOnly()) {
        TCustomControl::Assign(Source);
        return;
    }
    // The look and behaviour are copied; nodes, their data and the handlers stay the tree's own (the
    // target gets as many uninitialized top-level nodes as the source has).
    SetAlign(source->Align());
    SetAnchors(source->Anchors());
    AutoScrollDelay = source->AutoScrollDelay;
    AutoScrollInterval = source->AutoScrollInterval;
    SetBackground(source->Background());
    SetBevelEdges(source->BevelEdges());
    SetBevelInner(source->BevelInner());
    SetBevelKind(source->BevelKind());
    SetBevelOuter(source->BevelOuter());
    SetBevelWidth(source->BevelWidth());
    SetBiDiMode(source->BiDiMode());
    SetBorderStyle(source->BorderStyle());
    SetBorderWidth(source->BorderWidth());
    SetChangeDelay(source->ChangeDelay());
    SetCheckImageKind(source->CheckImageKind());
    SetColor(source->Color());
    SetColors(&source->Colors());
    Constraints = source->Constraints;
    SetDefaultNodeHeight(source->DefaultNodeHeight());
    SetDefaultPasteMode(source->DefaultPasteMode());
    DragImageKind = source->DragImageKind;
    DragMode = source->DragMode;
    SetEnabled(source->Enabled());
    SetFont(source->Font());
    FHeader->Assign(source->FHeader.get());
    HintAnimation = source->HintAnimation;
    HintMode = source->HintMode;
    HotCursor = source->HotCursor;
    SetImages(source->Images());
    SetIndent(source->Indent());
    SetMargin(source->Margin());
    SetNodeAlignment(source->NodeAlignment());
    SetNodeDataSize(source->NodeDataSize());
    SetTreeOptions(source->FOptions.get());
    SetParentBiDiMode(source->ParentBiDiMode());
    SetParentColor(source->ParentColor());
    SetParentFont(source->ParentFont());
    SetParentShowHint(source->ParentShowHint());
    SetPopupMenu(source->PopupMenu());
    SetRootNodeCount(source->RootNodeCount());
    SetScrollBarOptions(&source->ScrollBarOptions());
    SetShowHint(source->ShowHint());
    SetStateImages(source->StateImages());
    if (source->TabOrder() >= 0)
        SetTabOrder(source->TabOrder());
    SetTabStop(source->TabStop());
    SetVisible(source->Visible());
    SetSelectionCurveRadius(source->SelectionCurveRadius());
    SetSelectionBlendFactor(source->SelectionBlendFactor());
}

void TBaseDataTree::Loaded()
{
    TCustomControl::Loaded();
    if (HasState(tsNeedRootCountUpdate) && FRoot->ChildCount) {
        DoStateChange(0, TS(tsNeedRootCountUpdate));
        TVTMiscOptions misc = FOptions->MiscOptions();
        FOptions->SetMiscOptions(misc & ~toReadOnly);
        struct TRestore {
            TCustomDataTreeOptions& Options;
            TVTMiscOptions Misc;
            ~TRestore() { Options.SetMiscOptions(Misc); }
        } restore{*FOptions, misc};
        uint32_t count = FRoot->ChildCount;
        FRoot->ChildCount = 0;
        BeginUpdate();
        try {
            SetNodeChildCount(FRoot, count);
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
    }
    TDataTreeColumns& columns = FHeader->Columns();
    columns.BeginUpdate();
    try {
        if (FHeader->HasColumns() && !columns.IsValidColumn(FHeader->FMainColumn))
            FHeader->SetMainColumn(std::clamp(FHeader->FMainColumn, 0, columns.Count() - 1));
        columns.RebuildPositions();
        if (FOptions->AutoOptions() & toAutoBidiColumnOrdering)
            columns.ResetColumnOrder(UseRightToLeftAlignment());
        FHeader->FStates &= ~hsLoading;
        if (FHeader->Options() & hoAutoResize)
            columns.AdjustAutoSizeColumn(true);
    } catch (...) {
        columns.EndUpdate();
        throw;
    }
    columns.EndUpdate();
}
