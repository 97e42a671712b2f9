// The tree control's core: options, node store, walking, sorting, the tree stream, the position cache,
// expanding, the update bracket and notifications, and the window's painting; input and scrolling live in
// the files of their own (BaseDataTreeInput.cpp, BaseDataTreeScroll.cpp, ...).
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

// Node states that a stream carries; the others describe transient work of the tree that wrote it.
constexpr uint16_t StreamStatesMask = 0xDDE9;
// States a reader accepts from a stream: the same, without the transient clearing and toggling marks.
constexpr uint16_t LoadStatesMask = StreamStatesMask & ~(vsClearing | vsToggling);

constexpr int NodeChunk = 1;
constexpr int BaseChunk = 2;
constexpr int CaptionChunk = 3;
constexpr int UserChunk = 4;
constexpr int ChunkHeaderSize = 8;
constexpr int BaseChunkBodySize = 17;
constexpr int OldBaseChunkBodySize = 12;
constexpr uint16_t TreeStreamVersion = 2;
constexpr uint16_t TreeStreamMagic[6] = {0x2045, 'V', 'T', TreeStreamVersion, ' ', 0x2046};

// The smallest node chunk a stream of the given version can hold: node header, base header and body.
int64_t MinNodeChunkSize(int Version)
{
    return 2 * ChunkHeaderSize + (Version >= 2 ? BaseChunkBodySize : OldBaseChunkBodySize);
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

void WriteInt32(TStream& S, int32_t V)
{
    S.WriteBuffer(&V, 4);
}

// Raises the update count without the bracket's side effects and restores it on every exit.
class TDirectUpdate {
public:
    explicit TDirectUpdate(uint32_t& Count) : FCount(Count) { ++FCount; }
    ~TDirectUpdate() { --FCount; }
    TDirectUpdate(const TDirectUpdate&) = delete;
    TDirectUpdate& operator=(const TDirectUpdate&) = delete;

private:
    uint32_t& FCount;
};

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
    FSelectionOptions = Value;
}

void TCustomDataTreeOptions::SetMiscOptions(TVTMiscOptions Value)
{
    if (FMiscOptions == Value)
        return;
    bool checkChanged = (FMiscOptions ^ Value) & toCheckSupport;
    bool dropChanged = (FMiscOptions ^ Value) & toAcceptOLEDrop;
    FMiscOptions = Value;
    if (checkChanged && FOwner && FOwner->HandleAllocated())
        FOwner->Invalidate();
    if (dropChanged && FOwner && FOwner->HandleAllocated()) {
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
    FScrollBarOptions = std::make_unique<TScrollBarOptions>(this);
    // After the options and the header: the framework asks for the window styles when the bounds change.
    SetBounds(0, 0, 200, 100);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    FColors = std::make_unique<TVTColors>(this);
    FBackground = std::make_unique<TPicture>();
    FCheckImages = GetCheckImageList(FCheckImageKind);
    PrepareButtonBitmaps(true, true);
    AllocateRootNode(0);
    AcquireWorkerThread();
}

TBaseDataTree::~TBaseDataTree()
{
    FOptions->SetMiscOptions(FOptions->MiscOptions() & ~toReadOnly);
    ReleaseWorkerThread(this);
    FDestroying = true;
    try {
        Clear();
    } catch (...) {
        // An OnFreeNode handler raised while the tree goes away; nothing is left to report it to.
    }
    DestroyHandle();
    FHeader.reset();
    FreeNodeMemory(FRoot);
    FRoot = nullptr;
}

size_t TBaseDataTree::UserDataOffset() const
{
    return sizeof(TDataNode) + AlignUp(FTotalInternalDataSize, NodeRecordAlignment);
}

size_t TBaseDataTree::NodeAllocSize() const
{
    return UserDataOffset() + size_t(std::max(FNodeDataSize, 0));
}

void TBaseDataTree::FreeNodeMemory(PDataNode Node)
{
    if (Node)
        ::operator delete(Node, std::align_val_t(NodeRecordAlignment));
}

PDataNode TBaseDataTree::AllocateNode()
{
    if (FNodeDataSize == -1) {
        int size = 0;
        DoGetNodeDataSize(size);
        FNodeDataSize = std::max(size, 0);
    }
    size_t bytes = NodeAllocSize();
    auto* node = static_cast<PDataNode>(::operator new(bytes, std::align_val_t(NodeRecordAlignment)));
    std::memset(static_cast<void*>(node), 0, bytes);
    node->TotalCount = 1;
    node->TotalHeight = node->NodeHeight = uint16_t(FDefaultNodeHeight);
    node->States = vsVisible;
    node->Align = 50;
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
    while (Node->NextSibling != Node)
        Node = Node->Parent;
    return reinterpret_cast<TBaseDataTree*>(Node->Parent);
}

// ============================================================================================== totals

void TBaseDataTree::PropagateTotalCount(PDataNode Node, int64_t Value, bool Relative)
{
    if (!Relative)
        Value -= Node->TotalCount;
    if (!Value)
        return;
    for (;;) {
        Node->TotalCount = uint32_t(int64_t(Node->TotalCount) + Value);
        if (Node == FRoot)
            break;
        Node = Node->Parent;
    }
}

void TBaseDataTree::PropagateTotalHeight(PDataNode Node, int64_t Value, bool Relative)
{
    if (!Relative)
        Value -= Node->TotalHeight;
    if (!Value)
        return;
    for (;;) {
        Node->TotalHeight = uint32_t(int64_t(Node->TotalHeight) + Value);
        if (!(Node->States & vsVisible) || Node == FRoot || !Node->Parent ||
            !(Node->Parent->States & vsExpanded))
            break;
        Node = Node->Parent;
    }
}

// The subtree walks below run without recursion: a tree may be as deep as the stream or the application
// made it, and the stack must not decide how deep that can be.

void TBaseDataTree::RecountSubtree(PDataNode Node)
{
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
    if (GetNodeFullyVisible(Node))
        FVisibleCount += CountVisibleChildren(Node) + 1;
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
    if (Node == FFocusedNode && !KeepFocus)
        FFocusedNode = nullptr;
    PDataNode parent = Node->Parent;
    if (Node->States & vsDeleting)
        return;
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
    Node->States |= vsInitialized;
    TDataNodeInitStates init = 0;
    DoInitNode(Node->Parent == FRoot ? nullptr : Node->Parent, Node, init);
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
            ToggleNode(Node);
        else if (Node->States & vsHasChildren)
            InitChildren(Node);
    }
}

void TBaseDataTree::InitChildren(PDataNode Node)
{
    if (!Node || Node == FRoot || !(Node->States & vsHasChildren))
        return;
    uint32_t count = Node->ChildCount;
    DoInitChildren(Node, count);
    if (count == 0) {
        DeleteChildren(Node, false);
        Node->States &= ~vsHasChildren;
    } else
        SetNodeChildCount(Node, count);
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
    if (!Node)
        Node = FRoot;
    InitChildrenIfNeeded(Node);
    for (PDataNode c = Node->FirstChild; c; c = c->NextSibling)
        ValidateNode(c, Recursive);
}

void TBaseDataTree::ReinitNode(PDataNode Node, bool Recursive)
{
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
    if (!Node)
        Node = FRoot;
    InitChildren(Node);
    for (PDataNode c = Node->FirstChild; c; c = c->NextSibling)
        ReinitNode(c, Recursive);
}

void TBaseDataTree::ResetNode(PDataNode Node)
{
    CancelEditNode();
    if (!Node || Node == FRoot) {
        Clear();
        return;
    }
    DoResetNode(Node);
    DeleteChildren(Node, false);
    Node->States &= ~(vsInitialized | vsChecking | vsCutOrCopy | vsDeleting | vsExpanded | vsHasChildren |
                      vsHeightMeasured);
    InvalidateNode(Node);
}

// ============================================================================================== node store

void TBaseDataTree::SetNodeChildCount(PDataNode Node, uint32_t NewCount)
{
    if (IsReadOnly())
        return;
    if (!Node)
        Node = FRoot;
    if (NewCount == 0) {
        DeleteChildren(Node, false);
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
            if (GetNodeFullyVisible(Node))
                FVisibleCount += added;
        }
        PropagateTotalCount(Node, added, true);
        Node->ChildCount = NewCount;
        if (!FUpdateCount && (FOptions->AutoOptions() & toAutoSort) && FHeader->SortColumn() > InvalidColumn)
            Sort(Node, FHeader->SortColumn(), FHeader->SortDirection(), true);
        InvalidatePositionCache();
    } else {
        while (Node->ChildCount > NewCount)
            DeleteNode(Node->LastChild, true);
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
    BeginUpdate();
    try {
        StopCacheValidation();
        SetNodeChildCount(FRoot, Value);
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
    if (IsReadOnly())
        return nullptr;
    CancelEditNode();
    if (!Parent)
        Parent = FRoot;
    InitIfNeeded(Parent);
    {
        TDirectUpdate guard(FUpdateCount);
        SetNodeChildCount(Parent, Parent->ChildCount + 1);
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
        // The change recorded while the count was raised is delivered as it stands; recording it a second
        // time would turn a single addition into an accumulated change.
        if (HasState(tsStructureChangePending)) {
            if (FChangeDelay == 0 || HasState(tsSynchMode) || !FHandle)
                DoStructureChange(FLastStructureChangeNode, FLastStructureChangeReason);
            else
                StartTimer(StructureChangeTimer, FChangeDelay);
        }
        if ((FOptions->AutoOptions() & toAutoSort) && FHeader->SortColumn() > InvalidColumn)
            Sort(Parent, FHeader->SortColumn(), FHeader->SortDirection(), true);
        InvalidateToBottom(Parent);
        UpdateScrollBars(true);
    }
    return result;
}

PDataNode TBaseDataTree::InsertNode(PDataNode Node, TVTNodeAttachMode Mode, void* UserData)
{
    if (Mode == amNoWhere)
        return nullptr;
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
    NotifyStructureChange(result, crNodeAdded);
    return result;
}

void TBaseDataTree::DeleteNode(PDataNode Node, bool Reindex)
{
    if (!Node || Node == FRoot || IsReadOnly())
        return;
    TreeAssert(!HasState(tsIterating), L"Deleting nodes during tree iteration leads to invalid pointers.");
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
    DeleteChildren(Node, false);
    DisconnectNode(Node, false, Reindex);
    DoFreeNode(Node);
    if (!parentClearing) {
        UpdateHiddenChildrenFlag(parent);
        InvalidatePositionCache();
        if (!FUpdateCount) {
            ValidatePositionCache();
            UpdateScrollBars(true);
        }
    }
}

void TBaseDataTree::DoFreeNode(PDataNode Node)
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
    if (Node == FCheckNode) {
        FCheckNode = nullptr;
        DoStateChange(0, TS(tsKeyCheckPending, tsMouseCheckPending));
    }
    // The record is freed even when the application's handler raises, so nothing leaks.
    struct TFree {
        TBaseDataTree* Tree;
        PDataNode Node;
        ~TFree() { Tree->FreeNodeMemory(Node); }
    } guard{this, Node};
    if ((Node->States & (vsInitialized | vsInitialUserData)) && OnFreeNode)
        OnFreeNode(this, Node);
}

void TBaseDataTree::DeleteChildren(PDataNode Node, bool ResetHasChildren)
{
    if (!Node)
        Node = FRoot;
    if (!Node->ChildCount || IsReadOnly())
        return;
    TreeAssert(!HasState(tsIterating), L"Deleting nodes during tree iteration leads to invalid pointers.");
    {
        TDirectUpdate guard(FUpdateCount);
        StopCacheValidation();
        DeleteChildrenInternal(Node, ResetHasChildren, true);
    }
    InvalidatePositionCache();
    if (!FUpdateCount) {
        ValidatePositionCache();
        UpdateScrollBars(true);
        InvalidateToBottom(Node);
    }
    NotifyStructureChange(Node == FRoot ? nullptr : Node, crChildDeleted);
}

void TBaseDataTree::DeleteChildrenInternal(PDataNode Node, bool ResetHasChildren, bool CountShown)
{
    // Only the outermost call counts shown rows: it takes each child's shown subtree off in one step.
    bool shown = CountShown && (Node == FRoot || ((Node->States & vsExpanded) && GetNodeFullyVisible(Node)));
    Node->States |= vsClearing;
    // Whatever an OnFreeNode handler does, the list is left empty and the totals consistent.
    struct TFinish {
        TBaseDataTree* Tree;
        PDataNode Node;
        bool Reset;
        ~TFinish()
        {
            Node->States &= ~vsClearing;
            if (Reset)
                Node->States &= ~vsHasChildren;
            if (Node != Tree->FRoot)
                Node->States &= ~vsExpanded;
            Node->ChildCount = 0;
            Node->FirstChild = Node->LastChild = nullptr;
            if (Node == Tree->FRoot) {
                Node->TotalCount = 1;
                Node->TotalHeight = uint32_t(Tree->FDefaultNodeHeight);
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
    if (FSelection.empty() || IsReadOnly())
        return;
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
            DeleteNode(nodes[i], nodes[i]->Parent != nodes[i - 1]->Parent);
        DeleteNode(nodes[0], true);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TBaseDataTree::Clear()
{
    if (IsReadOnly() && !FDestroying)
        return;
    BeginUpdate();
    try {
        StopCacheValidation();
        CancelEditNode();
        DoStateChange(0, TS(tsCutPending, tsCopyPending));
        ClearSelectionSilently();
        FFocusedNode = FCurrentHotNode = FDropTargetNode = FLastChangedNode = nullptr;
        DeleteChildren(FRoot, true);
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

void TBaseDataTree::MoveTo(PDataNode Source, PDataNode Target, TVTNodeAttachMode Mode, bool ChildrenOnly)
{
    if (!Source || Source == FRoot)
        return;
    TreeAssert(TreeOfNode(Source) == this, L"The source tree must contain the source node.");
    bool allowed = Source != Target || (ChildrenOnly && (Mode == amInsertBefore || Mode == amInsertAfter));
    if (!allowed || Mode == amNoWhere || IsReadOnly())
        return;
    TBaseDataTree* targetTree = this;
    if (!Target) {
        Target = FRoot;
        Mode = amAddChildFirst;
    } else
        targetTree = TreeOfNode(Target);
    if (Target == targetTree->FRoot) {
        if (Mode == amInsertBefore)
            Mode = amAddChildFirst;
        else if (Mode == amInsertAfter)
            Mode = amAddChildLast;
    }
    if (targetTree->IsReadOnly())
        return;
    if (!(Target->States & vsInitialized))
        targetTree->InitNode(Target);
    else
        targetTree->InitChildrenIfNeeded(Target);

    if (targetTree == this) {
        if (!DoNodeMoving(Source, Target == FRoot ? nullptr : Target))
            return;
        if (Source != Target && HasAsParent(Target, Source))
            RaiseTreeError(L"Target node cannot be a child node of the node to be moved.", 2001);
        StopCacheValidation();
        if (!ChildrenOnly) {
            DisconnectNode(Source, true, true);
            ConnectNode(Source, Target, Mode, this);
            DoNodeMoved(Source);
        } else {
            // Every attach mode keeps the children's order: after the first one lands, the next ones follow
            // the one placed before them.
            std::vector<PDataNode> children;
            for (PDataNode c = Source->FirstChild; c; c = c->NextSibling)
                children.push_back(c);
            PDataNode dest = Target;
            for (PDataNode c : children) {
                DisconnectNode(c, true, false);
                ConnectNode(c, dest, Mode, this);
                if (Mode == amInsertAfter || Mode == amAddChildFirst) {
                    dest = c;
                    Mode = amInsertAfter;
                }
                DoNodeMoved(c);
            }
            // The children were taken out without renumbering; what is left is renumbered once.
            uint32_t i = 0;
            for (PDataNode c = Source->FirstChild; c; c = c->NextSibling)
                c->Index = i++;
        }
    } else {
        if (!DoNodeMoving(Source, Target == targetTree->FRoot ? nullptr : Target))
            return;
        PDataNode last = nullptr;
        CopyOrMoveAcross(Source, Target, targetTree, Mode, ChildrenOnly, false, last);
        BeginUpdate();
        try {
            if (ChildrenOnly)
                DeleteChildren(Source, false);
            else
                DeleteNode(Source, true);
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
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
    NotifyStructureChange(ChildrenOnly || targetTree == this ? Source : nullptr, crNodeMoved);
}

void TBaseDataTree::MoveTo(PDataNode Node, TBaseDataTree* Tree, TVTNodeAttachMode Mode, bool ChildrenOnly)
{
    if (Tree)
        MoveTo(Node, Tree->FRoot, Mode, ChildrenOnly);
}

void TBaseDataTree::CopyOrMoveAcross(PDataNode Source, PDataNode Target, TBaseDataTree* TargetTree,
                                     TVTNodeAttachMode Mode, bool ChildrenOnly, bool IsCopy,
                                     PDataNode& LastCopy)
{
    TMemoryStream stream;
    uint32_t count = 0;
    if (ChildrenOnly) {
        for (PDataNode c = Source->FirstChild; c; c = c->NextSibling, ++count)
            WriteNode(stream, c);
    } else {
        WriteNode(stream, Source);
        count = 1;
    }
    stream.SetPosition(0);
    // The target's worker must not walk its lists while nodes are linked into them.
    TargetTree->StopCacheValidation();
    TargetTree->BeginUpdate();
    try {
        PDataNode dest = Target;
        for (uint32_t i = 0; i < count; ++i) {
            PDataNode node = TargetTree->AllocateNode();
            TargetTree->ConnectNode(node, dest, Mode, TargetTree);
            try {
                TargetTree->AddNodeFromStream(stream, TreeStreamVersion, node);
            } catch (...) {
                TargetTree->DeleteNode(node, true);
                throw;
            }
            if (IsCopy && !DoNodeCopying(node, Target == TargetTree->FRoot ? nullptr : Target)) {
                TargetTree->DeleteNode(node, true);
                LastCopy = nullptr;
                continue;
            }
            // Later nodes follow the one placed before them, so the source order survives every mode.
            if (Mode == amInsertAfter || Mode == amAddChildFirst) {
                dest = node;
                Mode = amInsertAfter;
            }
            LastCopy = node;
            if (IsCopy)
                DoNodeCopied(node);
            else
                DoNodeMoved(node);
        }
    } catch (...) {
        TargetTree->EndUpdate();
        throw;
    }
    TargetTree->EndUpdate();
}

PDataNode TBaseDataTree::CopyTo(PDataNode Source, PDataNode Target, TVTNodeAttachMode Mode, bool ChildrenOnly)
{
    if (Mode == amNoWhere || !Source || Source == FRoot)
        return nullptr;
    TreeAssert(TreeOfNode(Source) == this, L"The source tree must contain the source node.");
    TBaseDataTree* targetTree = this;
    if (!Target) {
        Target = FRoot;
        Mode = amAddChildFirst;
    } else
        targetTree = TreeOfNode(Target);
    if (targetTree->IsReadOnly())
        return nullptr;
    if (Target == targetTree->FRoot) {
        if (Mode == amInsertBefore)
            Mode = amAddChildFirst;
        else if (Mode == amInsertAfter)
            Mode = amAddChildLast;
    }
    targetTree->StopCacheValidation();
    PDataNode last = nullptr;
    CopyOrMoveAcross(Source, Target, targetTree, Mode, ChildrenOnly, true, last);
    targetTree->InvalidatePositionCache();
    if (!targetTree->FUpdateCount) {
        targetTree->ValidatePositionCache();
        targetTree->UpdateScrollBars(true);
        targetTree->Invalidate();
    }
    targetTree->NotifyStructureChange(Source, crNodeCopied);
    return ChildrenOnly ? Target : last;
}

PDataNode TBaseDataTree::CopyTo(PDataNode Source, TBaseDataTree* Tree, TVTNodeAttachMode Mode,
                                bool ChildrenOnly)
{
    return Tree ? CopyTo(Source, Tree->FRoot, Mode, ChildrenOnly) : nullptr;
}

// ============================================================================================== heights,
// visibility

unsigned TBaseDataTree::GetNodeHeight(PDataNode Node)
{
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
    if (Node->States & vsHeightMeasured)
        return;
    Node->States |= vsHeightMeasured;
    int height = Node->NodeHeight;
    DoMeasureItem(Canvas, Node, height);
    if (height != Node->NodeHeight)
        SetNodeHeight(Node, unsigned(std::max(height, 0)));
}

void TBaseDataTree::SetNodeHeight(PDataNode Node, unsigned Value)
{
    if (!Node || Node == FRoot || Value == Node->NodeHeight || IsReadOnly())
        return;
    if (Value > 0xFFFF)
        Value = 0xFFFF;
    int64_t diff = int64_t(Value) - Node->NodeHeight;
    bool building = HasState(tsValidating);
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
    TreeAssert(Node && Node != FRoot, L"Invalid parameters.");
    for (PDataNode p = Node->Parent; p != FRoot; p = p->Parent)
        if ((p->States & (vsExpanded | vsVisible)) != (vsExpanded | vsVisible))
            return false;
    return true;
}

bool TBaseDataTree::GetNodeFullyVisible(PDataNode Node) const
{
    TreeAssert(Node != nullptr, L"Invalid parameter.");
    return (Node->States & vsVisible) && (Node == FRoot || GetNodeVisiblePath(Node));
}

bool TBaseDataTree::GetNodeVisible(PDataNode Node)
{
    if (!Node)
        Node = FRoot;
    InitIfNeeded(Node);
    return (Node->States & vsVisible) != 0;
}

void TBaseDataTree::SetNodeVisible(PDataNode Node, bool Value)
{
    if (!Node || Node == FRoot || bool(Node->States & vsVisible) == Value)
        return;
    StopCacheValidation();
    PDataNode parent = Node->Parent;
    bool pathShown = GetNodeVisiblePath(Node);
    if (!Value) {
        if (pathShown)
            FVisibleCount -= 1 + CountVisibleChildren(Node);
        if (parent->States & vsExpanded)
            PropagateTotalHeight(parent, -int64_t(Node->TotalHeight), true);
        Node->States &= ~vsVisible;
    } else {
        Node->States |= vsVisible;
        if (parent->States & vsExpanded)
            PropagateTotalHeight(parent, Node->TotalHeight, true);
        if (pathShown)
            FVisibleCount += 1 + CountVisibleChildren(Node);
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
    if (!Node || Node == FRoot)
        return;
    if (Value) {
        Node->States |= vsHasChildren;
        Node->States &= ~vsAllChildrenHidden;
    } else {
        DeleteChildren(Node, true);
        Node->States &= ~vsHasChildren;
    }
    InvalidateNode(Node);
}

void TBaseDataTree::SetNodeExpanded(PDataNode Node, bool Value)
{
    if (Node && Node != FRoot && bool(Node->States & vsExpanded) != Value)
        ToggleNode(Node);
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

void TBaseDataTree::ToggleNode(PDataNode Node)
{
    TreeAssert(Node != nullptr, L"Node must not be nil.");
    if (Node->States & (vsToggling | vsDeleting))
        return;
    bool wasToggling = HasState(tsToggling);
    DoStateChange(TS(tsToggling));
    Node->States |= vsToggling;
    struct TLeave {
        TBaseDataTree* Tree;
        PDataNode Node;
        bool WasToggling;
        ~TLeave()
        {
            Node->States &= ~vsToggling;
            if (!WasToggling)
                Tree->DoStateChange(0, TS(tsToggling));
        }
    } leave{this, Node, wasToggling};

    bool changed = false;
    if (Node->States & vsExpanded) {
        if (!DoCollapsing(Node))
            return;
        StopCacheValidation();
        bool shown = GetNodeFullyVisible(Node);
        uint32_t hidden = shown ? CountVisibleChildren(Node) : 0;
        PropagateTotalHeight(Node, Node->NodeHeight, false);
        FVisibleCount -= hidden;
        Node->States &= ~vsExpanded;
        changed = true;
        DoCollapsed(Node);
        if ((FOptions->AutoOptions() & toAutoFreeOnCollapse) && Node->ChildCount) {
            DeleteChildren(Node, false);
            Node->States |= vsHasChildren;
        }
    } else {
        if (!DoExpanding(Node))
            return;
        InitIfNeeded(Node);
        InitChildrenIfNeeded(Node);
        changed = true;
        if (Node->ChildCount) {
            StopCacheValidation();
            uint64_t added = 0;
            for (PDataNode c = Node->FirstChild; c; c = c->NextSibling)
                if (c->States & vsVisible)
                    added += c->TotalHeight;
            Node->States |= vsExpanded;
            PropagateTotalHeight(Node, int64_t(added), true);
            if (GetNodeFullyVisible(Node))
                FVisibleCount += CountVisibleChildren(Node);
            DoExpanded(Node);
        }
    }
    if (changed) {
        InvalidatePositionCache();
        if (!FUpdateCount) {
            ValidatePositionCache();
            UpdateScrollBars(true);
            InvalidateToBottom(Node);
        }
    }
}

void TBaseDataTree::FullExpand(PDataNode Node)
{
    if (FRoot->TotalCount < 2)
        return;
    if (Node == FRoot)
        Node = nullptr;
    PDataNode stop = Node ? StopNodeAfterSubtree(InitIfNeeded(Node)) : nullptr;
    PDataNode run = Node ? Node : GetFirst();
    DoStateChange(TS(tsExpanding));
    BeginUpdate();
    try {
        for (; run && run != stop; run = GetNext(run))
            if (!(run->States & vsExpanded))
                ToggleNode(run);
    } catch (...) {
        EndUpdate();
        DoStateChange(0, TS(tsExpanding));
        throw;
    }
    EndUpdate();
    DoStateChange(0, TS(tsExpanding));
}

void TBaseDataTree::FullCollapse(PDataNode Node)
{
    if (FRoot->TotalCount < 2)
        return;
    if (Node == FRoot)
        Node = nullptr;
    DoStateChange(TS(tsCollapsing));
    BeginUpdate();
    try {
        const TDataNodeStates both = vsExpanded | vsHasChildren;
        PDataNode run = GetLastVisibleNoInit(Node, true);
        while (run && run != Node) {
            PDataNode prev = GetPreviousNoInit(run, true);
            if ((run->States & both) == both)
                ToggleNode(run);
            run = prev;
        }
        if (Node && (Node->States & both) == both)
            ToggleNode(Node);
    } catch (...) {
        EndUpdate();
        DoStateChange(0, TS(tsCollapsing));
        throw;
    }
    EndUpdate();
    DoStateChange(0, TS(tsCollapsing));
}

// ============================================================================================== navigation

PDataNode TBaseDataTree::StopNodeAfterSubtree(PDataNode Node) const
{
    for (PDataNode n = Node; n && n != FRoot; n = n->Parent)
        if (n->NextSibling)
            return n->NextSibling;
    return nullptr;
}

PDataNode TBaseDataTree::GetFirst(bool ConsiderChildrenAbove)
{
    if (ChildrenAboveOrder(ConsiderChildrenAbove)) {
        PDataNode n = FRoot;
        for (;;) {
            InitChildrenIfNeeded(n);
            if (!n->FirstChild)
                break;
            n = InitIfNeeded(n->FirstChild);
        }
        return n == FRoot ? nullptr : n;
    }
    return InitIfNeeded(FRoot->FirstChild);
}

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
    if (!Node)
        Node = FRoot;
    InitIfNeeded(Node);
    InitChildrenIfNeeded(Node);
    return InitIfNeeded(Node->FirstChild);
}

PDataNode TBaseDataTree::GetFirstChildNoInit(PDataNode Node)
{
    return (Node ? Node : FRoot)->FirstChild;
}

PDataNode TBaseDataTree::NextImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init)
{
    if (!Node)
        return nullptr;
    TreeAssert(Node != FRoot, L"Node must not be the hidden root node.");
    PDataNode result;
    if (ChildrenAboveOrder(ConsiderChildrenAbove)) {
        if (Node->NextSibling) {
            result = Node->NextSibling;
            if (Init)
                InitIfNeeded(result);
            for (;;) {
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
    return NextImpl(Node, C, true);
}
PDataNode TBaseDataTree::GetNextNoInit(PDataNode Node, bool C)
{
    return NextImpl(Node, C, false);
}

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
    return LastImpl(Node, C, true);
}
PDataNode TBaseDataTree::GetLastNoInit(PDataNode Node, bool C)
{
    return LastImpl(Node, C, false);
}

PDataNode TBaseDataTree::GetLastChild(PDataNode Node)
{
    if (!Node)
        Node = FRoot;
    InitIfNeeded(Node);
    InitChildrenIfNeeded(Node);
    return InitIfNeeded(Node->LastChild);
}

PDataNode TBaseDataTree::GetLastChildNoInit(PDataNode Node)
{
    if (!Node)
        Node = FRoot;
    return (Node->States & vsHasChildren) ? Node->LastChild : nullptr;
}

PDataNode TBaseDataTree::PreviousImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init)
{
    if (!Node)
        return nullptr;
    TreeAssert(Node != FRoot, L"Node must not be the hidden root node.");
    PDataNode result = nullptr;
    if (ChildrenAboveOrder(ConsiderChildrenAbove)) {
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
            result = LastImpl(Node->PrevSibling, false, Init);
            if (!result)
                result = Node->PrevSibling;
        } else {
            result = Node->Parent;
            if (result == FRoot)
                result = nullptr;
        }
    }
    return Init ? InitIfNeeded(result) : result;
}

PDataNode TBaseDataTree::GetPrevious(PDataNode Node, bool C)
{
    return PreviousImpl(Node, C, true);
}
PDataNode TBaseDataTree::GetPreviousNoInit(PDataNode Node, bool C)
{
    return PreviousImpl(Node, C, false);
}

PDataNode TBaseDataTree::GetNextSibling(PDataNode Node)
{
    if (!Node)
        return nullptr;
    TreeAssert(Node != FRoot, L"Node must not be the hidden root node.");
    return InitIfNeeded(Node->NextSibling);
}

PDataNode TBaseDataTree::GetPreviousSibling(PDataNode Node)
{
    if (!Node)
        return nullptr;
    TreeAssert(Node != FRoot, L"Node must not be the hidden root node.");
    return InitIfNeeded(Node->PrevSibling);
}

PDataNode TBaseDataTree::GetNextVisibleSibling(PDataNode Node)
{
    TreeAssert(Node && Node != FRoot, L"Invalid parameter.");
    for (PDataNode s = Node->NextSibling; s; s = s->NextSibling)
        if (InitIfNeeded(s)->States & vsVisible)
            return s;
    return nullptr;
}

PDataNode TBaseDataTree::GetNextVisibleSiblingNoInit(PDataNode Node)
{
    TreeAssert(Node && Node != FRoot, L"Invalid parameter.");
    for (PDataNode s = Node->NextSibling; s; s = s->NextSibling)
        if (s->States & vsVisible)
            return s;
    return nullptr;
}

PDataNode TBaseDataTree::GetPreviousVisibleSibling(PDataNode Node)
{
    TreeAssert(Node && Node != FRoot, L"Invalid parameter.");
    for (PDataNode s = Node->PrevSibling; s; s = s->PrevSibling)
        if (InitIfNeeded(s)->States & vsVisible)
            return s;
    return nullptr;
}

PDataNode TBaseDataTree::GetPreviousVisibleSiblingNoInit(PDataNode Node)
{
    TreeAssert(Node && Node != FRoot, L"Invalid parameter.");
    for (PDataNode s = Node->PrevSibling; s; s = s->PrevSibling)
        if (s->States & vsVisible)
            return s;
    return nullptr;
}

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
    return FirstVisibleImpl(Node, C, true);
}
PDataNode TBaseDataTree::GetFirstVisibleNoInit(PDataNode Node, bool C)
{
    return FirstVisibleImpl(Node, C, false);
}

PDataNode TBaseDataTree::GetFirstVisibleChild(PDataNode Node)
{
    PDataNode c = GetFirstChild(Node);
    while (c && !(c->States & vsVisible))
        c = GetNextSibling(c);
    return c;
}

PDataNode TBaseDataTree::GetFirstVisibleChildNoInit(PDataNode Node)
{
    PDataNode c = (Node ? Node : FRoot)->FirstChild;
    while (c && !(c->States & vsVisible))
        c = c->NextSibling;
    return c;
}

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
        if (Init)
            InitChildrenIfNeeded(Node);
        c = Node->LastChild;
    }
    while (c && !(c->States & vsVisible))
        c = c->PrevSibling;
    return Init ? InitIfNeeded(c) : c;
}

PDataNode TBaseDataTree::GetLastVisibleChild(PDataNode Node)
{
    return LastVisibleChildImpl(Node, true);
}
PDataNode TBaseDataTree::GetLastVisibleChildNoInit(PDataNode Node)
{
    return LastVisibleChildImpl(Node, false);
}

PDataNode TBaseDataTree::LastVisibleImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init)
{
    PDataNode result = LastVisibleChildImpl(Node, Init);
    if (!ChildrenAboveOrder(ConsiderChildrenAbove))
        while (result) {
            PDataNode deeper = LastVisibleChildImpl(result, Init);
            if (!deeper)
                break;
            result = deeper;
        }
    return result;
}

PDataNode TBaseDataTree::GetLastVisible(PDataNode Node, bool C)
{
    return LastVisibleImpl(Node, C, true);
}
PDataNode TBaseDataTree::GetLastVisibleNoInit(PDataNode Node, bool C)
{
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

PDataNode TBaseDataTree::NextVisibleImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init)
{
    if (!Node)
        return nullptr;
    TreeAssert(Node != FRoot, L"Node must not be the hidden root node.");
    // A start node that is not shown is replaced by its nearest shown ancestor.
    if (!GetNodeFullyVisible(Node)) {
        PDataNode a = NearestShownAncestor(Node);
        if (a == FRoot)
            return FirstVisibleImpl(nullptr, ConsiderChildrenAbove, Init);
        Node = a;
    }
    if (ChildrenAboveOrder(ConsiderChildrenAbove)) {
        for (;;) {
            PDataNode s = Node->NextSibling;
            if (!s) {
                PDataNode p = Node->Parent;
                return p == FRoot ? nullptr : p;
            }
            if (Init)
                InitIfNeeded(s);
            if (!(s->States & vsVisible)) {
                Node = s;
                continue;
            }
            for (;;) {
                if (Init)
                    InitChildrenIfNeeded(s);
                if (!(s->States & vsExpanded) || !s->FirstChild)
                    break;
                PDataNode c = s->FirstChild;
                if (Init)
                    InitIfNeeded(c);
                if (!(c->States & vsVisible))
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
            Node = c;
            // fall through to sibling walk from the hidden first child
        }
    }
    for (;;) {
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
    return NextVisibleImpl(Node, C, true);
}
PDataNode TBaseDataTree::GetNextVisibleNoInit(PDataNode Node, bool C)
{
    return NextVisibleImpl(Node, C, false);
}

PDataNode TBaseDataTree::PreviousVisibleImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init)
{
    if (!Node)
        return nullptr;
    TreeAssert(Node != FRoot, L"Node must not be the hidden root node.");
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
            PDataNode deepest = LastVisibleImpl(s, false, Init);
            return deepest ? deepest : s;
        }
    }
    PDataNode p = Node->Parent;
    return p == FRoot ? nullptr : p;
}

PDataNode TBaseDataTree::GetPreviousVisible(PDataNode Node, bool C)
{
    return PreviousVisibleImpl(Node, C, true);
}
PDataNode TBaseDataTree::GetPreviousVisibleNoInit(PDataNode Node, bool C)
{
    return PreviousVisibleImpl(Node, C, false);
}

PDataNode TBaseDataTree::GetFirstInitialized(bool C)
{
    PDataNode n = GetFirstNoInit(C);
    return (n && !(n->States & vsInitialized)) ? GetNextInitialized(n, C) : n;
}

PDataNode TBaseDataTree::GetNextInitialized(PDataNode Node, bool C)
{
    do
        Node = GetNextNoInit(Node, C);
    while (Node && !(Node->States & vsInitialized));
    return Node;
}

PDataNode TBaseDataTree::GetPreviousInitialized(PDataNode Node, bool C)
{
    do
        Node = GetPreviousNoInit(Node, C);
    while (Node && !(Node->States & vsInitialized));
    return Node;
}

PDataNode TBaseDataTree::GetLastInitialized(PDataNode Node, bool C)
{
    PDataNode n = GetLastNoInit(Node, C);
    return (n && !(n->States & vsInitialized)) ? GetPreviousInitialized(n, C) : n;
}

PDataNode TBaseDataTree::GetFirstLeaf()
{
    return GetNextLeaf(nullptr);
}

PDataNode TBaseDataTree::GetNextLeaf(PDataNode Node)
{
    Node = (!Node || Node == FRoot) ? GetFirst() : GetNext(Node);
    while (Node && (Node->States & vsHasChildren))
        Node = GetNext(Node);
    return Node;
}

PDataNode TBaseDataTree::GetPreviousLeaf(PDataNode Node)
{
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
    Node = (!Node || Node == FRoot) ? GetFirstNoInit(C) : GetNextNoInit(Node, C);
    while (Node && Node->CheckState != State)
        Node = GetNextNoInit(Node, C);
    return InitIfNeeded(Node);
}

PDataNode TBaseDataTree::GetPreviousChecked(PDataNode Node, TCheckState State, bool C)
{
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
    if (!(TreeStates() & TS(tsCutPending, tsCopyPending)))
        return nullptr;
    Node = (!Node || Node == FRoot) ? GetFirstNoInit(C) : GetNextNoInit(Node, C);
    while (Node && !(Node->States & vsCutOrCopy))
        Node = GetNextNoInit(Node, C);
    return InitIfNeeded(Node);
}

PDataNode TBaseDataTree::GetPreviousCutCopy(PDataNode Node, bool C)
{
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
    if (FSelection.empty())
        return nullptr;
    Node = (!Node || Node == FRoot) ? GetFirstNoInit(C) : GetNextNoInit(Node, C);
    while (Node && !(Node->States & vsSelected))
        Node = GetNextNoInit(Node, C);
    return InitIfNeeded(Node);
}

PDataNode TBaseDataTree::GetPreviousSelected(PDataNode Node, bool C)
{
    if (FSelection.empty())
        return nullptr;
    Node = (!Node || Node == FRoot) ? FRoot->LastChild : GetPreviousNoInit(Node, C);
    while (Node && !(Node->States & vsSelected))
        Node = GetPreviousNoInit(Node, C);
    return InitIfNeeded(Node);
}

PDataNode TBaseDataTree::GetFirstLevel(unsigned NodeLevel)
{
    PDataNode n = GetFirstNoInit(true);
    while (n && GetNodeLevel(n) != NodeLevel)
        n = GetNextNoInit(n, true);
    return InitIfNeeded(n);
}

PDataNode TBaseDataTree::GetNextLevel(PDataNode Node, unsigned NodeLevel)
{
    while (Node && Node != FRoot) {
        unsigned level = GetNodeLevel(Node);
        if (level > NodeLevel) {
            Node = Node->Parent;
            continue;
        }
        if (level == NodeLevel) {
            if (Node->NextSibling)
                return InitIfNeeded(Node->NextSibling);
            PDataNode s = nullptr;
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

PDataNode TBaseDataTree::GetNodeAt(int, int Y, bool Relative, int& NodeTop)
{
    if (Y < 0)
        Y = 0;
    int64_t absolute = Relative ? int64_t(Y) - FOffsetY : Y;
    uint32_t top = 0;
    PDataNode node = nullptr;
    if (HasState(tsUseCache))
        node = FindCacheEntryByTop(uint32_t(absolute), top);
    if (!node) {
        node = GetFirstVisibleNoInit(nullptr, true);
        top = 0;
    }
    while (node) {
        unsigned h = GetNodeHeight(node);
        if (absolute < int64_t(top) + h)
            break;
        top += h;
        node = GetNextVisibleNoInit(node, true);
    }
    NodeTop = node ? (Relative ? int(top) + FOffsetY : int(top)) : 0;
    return node;
}

void* TBaseDataTree::GetNodeData(PDataNode Node) const
{
    TreeAssert(FNodeDataSize > 0, L"NodeDataSize not initialized.");
    if (!Node || Node == FRoot)
        return nullptr;
    return reinterpret_cast<uint8_t*>(Node) + UserDataOffset();
}

unsigned TBaseDataTree::GetNodeLevel(PDataNode Node) const
{
    unsigned level = 0;
    if (Node && Node != FRoot)
        for (PDataNode p = Node->Parent; p != FRoot; p = p->Parent)
            ++level;
    return level;
}

uint32_t TBaseDataTree::AbsoluteIndex(PDataNode Node)
{
    uint32_t result = 0;
    while (Node && Node != FRoot) {
        InitIfNeeded(Node);
        if (Node->PrevSibling) {
            Node = Node->PrevSibling;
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
    TreeAssert(Node != nullptr, L"Node must not be nil.");
    TreeAssert(Node != FRoot, L"Node must not be the hidden root node.");
    PDataNode p = Node->Parent;
    while (p != FRoot && !GetNodeFullyVisible(p))
        p = p->Parent;
    return p;
}

bool TBaseDataTree::HasAsParent(PDataNode Node, PDataNode PotentialParent) const
{
    if (!Node || !PotentialParent || Node == PotentialParent)
        return false;
    for (PDataNode p = Node->Parent; p; p = p->Parent) {
        if (p == PotentialParent)
            return true;
        if (p == FRoot)
            break;
    }
    return false;
}

PDataNode TBaseDataTree::IterateSubtree(PDataNode Node, const TVTGetNodeProc& Callback, void* Data,
                                        TDataNodeStates Filter, bool DoInit, bool ChildNodesOnly)
{
    TreeAssert(Node != FRoot, L"Node must not be the hidden root node.");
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
        if ((run->States & Filter) == Filter) {
            bool abort = false;
            Callback(this, run, Data, abort);
            if (abort)
                return run;
        }
        run = DoInit ? GetNext(run) : GetNextNoInit(run);
    }
    return nullptr;
}

int TBaseDataTree::CompareNodeOrder(PDataNode Node1, PDataNode Node2, bool ConsiderChildrenAbove)
{
    TreeAssert(Node1 && Node2, L"Nodes must never be nil.");
    if (Node1 == Node2)
        return 0;
    bool above = ChildrenAboveOrder(ConsiderChildrenAbove);
    if (HasAsParent(Node1, Node2))
        return above ? -1 : 1;
    if (HasAsParent(Node2, Node1))
        return above ? 1 : -1;
    unsigned l1 = GetNodeLevel(Node1), l2 = GetNodeLevel(Node2);
    for (; l1 > l2; --l1)
        Node1 = Node1->Parent;
    for (; l2 > l1; --l2)
        Node2 = Node2->Parent;
    while (Node1->Parent != Node2->Parent) {
        Node1 = Node1->Parent;
        Node2 = Node2->Parent;
    }
    return int(int64_t(Node1->Index) - int64_t(Node2->Index));
}

int TBaseDataTree::LevelDifference(PDataNode Node1, PDataNode Node2) const
{
    TreeAssert(Node1 && Node2, L"Both nodes must be Assigned.");
    return int(GetNodeLevel(Node2)) - int(GetNodeLevel(Node1));
}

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
}

void TBaseDataTree::Sort(PDataNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit)
{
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
        try {
            PDataNode chain = Node->FirstChild;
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

// ============================================================================================== stream

void TBaseDataTree::SaveToStream(TStream& Stream, PDataNode Node)
{
    Stream.WriteBuffer(TreeStreamMagic, sizeof(TreeStreamMagic));
    if (Node && Node != FRoot) {
        WriteInt32(Stream, 1);
        WriteNode(Stream, Node);
    } else {
        WriteInt32(Stream, int32_t(FRoot->ChildCount));
        for (PDataNode c = FRoot->FirstChild; c; c = c->NextSibling)
            WriteNode(Stream, c);
    }
}

void TBaseDataTree::SaveToFile(const String& FileName)
{
    TFileStream stream(FileName, fmCreate);
    SaveToStream(stream);
}

// Writing and reading keep their own stack of open nodes instead of recursing: a stream or a tree of any
// depth is handled with the same few bytes of machine stack.

int64_t TBaseDataTree::WriteBaseChunkHead(TStream& Stream, PDataNode Node)
{
    int64_t start = Stream.GetPosition();
    uint8_t chunk[ChunkHeaderSize + BaseChunkBodySize] = {};
    int32_t type = BaseChunk;
    uint32_t childCount = (Node->States & vsInitialized) ? Node->ChildCount : 0;
    uint32_t height = Node->NodeHeight;
    uint16_t states = Node->States & StreamStatesMask;
    std::memcpy(chunk, &type, 4);
    std::memcpy(chunk + 8, &childCount, 4);
    std::memcpy(chunk + 12, &height, 4);
    std::memcpy(chunk + 16, &states, 2);
    chunk[18] = Node->Align;
    chunk[19] = Node->CheckState;
    chunk[20] = Node->CheckType;
    Stream.WriteBuffer(chunk, sizeof(chunk));
    return start;
}

void TBaseDataTree::WriteNode(TStream& Stream, PDataNode Node)
{
    struct TOpenNode {
        PDataNode Node;
        int64_t NodeStart, BaseStart;
        PDataNode NextChild;
    };
    std::vector<TOpenNode> open;
    auto begin = [&](PDataNode N) {
        if (FOptions->MiscOptions() & toInitOnSave) {
            InitIfNeeded(N);
            InitChildrenIfNeeded(N);
        }
        int64_t nodeStart = Stream.GetPosition();
        WriteInt32(Stream, NodeChunk);
        WriteInt32(Stream, 0);
        int64_t baseStart = WriteBaseChunkHead(Stream, N);
        open.push_back({N, nodeStart, baseStart, (N->States & vsInitialized) ? N->FirstChild : nullptr});
    };
    begin(Node);
    while (!open.empty()) {
        if (PDataNode child = open.back().NextChild) {
            open.back().NextChild = child->NextSibling;
            begin(child);
            continue;
        }
        TOpenNode done = open.back();
        open.pop_back();
        PatchChunkSize(Stream, done.BaseStart, Stream.GetPosition());
        WriteChunksAfterChildren(Stream, done.Node);
        PatchChunkSize(Stream, done.NodeStart, Stream.GetPosition());
    }
}

void TBaseDataTree::WriteChunks(TStream& Stream, PDataNode Node)
{
    int64_t start = WriteBaseChunkHead(Stream, Node);
    if (Node->States & vsInitialized)
        for (PDataNode c = Node->FirstChild; c; c = c->NextSibling)
            WriteNode(Stream, c);
    PatchChunkSize(Stream, start, Stream.GetPosition());
    WriteChunksAfterChildren(Stream, Node);
}

void TBaseDataTree::WriteChunksAfterChildren(TStream& Stream, PDataNode Node)
{
    int64_t userStart = Stream.GetPosition();
    WriteInt32(Stream, UserChunk);
    WriteInt32(Stream, 0);
    DoSaveNode(Node, Stream);
    int64_t end = Stream.GetPosition();
    if (end == userStart + ChunkHeaderSize) {
        Stream.SetPosition(userStart);
        Stream.SetSize(userStart);
    } else
        PatchChunkSize(Stream, userStart, end);
}

void TBaseDataTree::PatchChunkSize(TStream& Stream, int64_t StartPos, int64_t EndPos)
{
    Stream.SetPosition(StartPos + 4);
    WriteInt32(Stream, int32_t(EndPos - StartPos - ChunkHeaderSize));
    Stream.SetPosition(EndPos);
}

// Reads and checks the signature and (version 2) the node count before anything in the tree changes.
PDataNode TBaseDataTree::LoadHeaderAndCount(TStream& Stream, bool Exact, int& Version, int64_t& Count)
{
    uint16_t magic[6];
    if (Exact)
        Stream.ReadBuffer(magic, sizeof(magic));
    else if (Stream.Read(magic, sizeof(magic)) < int32_t(sizeof(magic)))
        RaiseTreeError(L"Unable to load tree structure, not enough data available.", 2004);
    if (magic[0] != TreeStreamMagic[0] || magic[1] != TreeStreamMagic[1] || magic[2] != TreeStreamMagic[2] ||
        magic[5] != TreeStreamMagic[5])
        RaiseTreeError(L"Unable to load tree structure, the format is wrong.", 2002);
    Version = magic[3];
    if (Version > TreeStreamVersion)
        RaiseTreeError(L"Unable to load tree structure, the version is unknown.", 2003);
    Count = -1;
    if (Version == 2) {
        uint32_t count;
        Stream.ReadBuffer(&count, 4);
        int64_t remaining = Stream.GetSize() - Stream.GetPosition();
        // A count the remaining bytes cannot hold would only make us allocate nodes for garbage.
        if (int64_t(count) * MinNodeChunkSize(Version) > remaining)
            RaiseTreeError(L"Unable to load tree structure, not enough data available.", 2004);
        Count = count;
    }
    return nullptr;
}

void TBaseDataTree::ReadNodesInto(TStream& Stream, PDataNode Target, int Version, int64_t Count)
{
    // The worker must not walk lists that are being relinked under it.
    StopCacheValidation();
    BeginUpdate();
    try {
        int64_t size = Stream.GetSize();
        while (Stream.GetPosition() < size && (Count < 0 || Count-- > 0)) {
            PDataNode node = AllocateNode();
            ConnectNode(node, Target, amAddChildLast, this);
            try {
                AddNodeFromStream(Stream, Version, node);
            } catch (...) {
                // The partly read node goes again; the tree keeps what was read completely.
                DeleteNode(node, true);
                throw;
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TBaseDataTree::LoadFromStream(TStream& Stream)
{
    if (IsReadOnly())
        return;
    int version;
    int64_t count;
    LoadHeaderAndCount(Stream, false, version, count);
    Clear();
    ReadNodesInto(Stream, FRoot, version, count);
    DoNodeCopied(nullptr);
}

void TBaseDataTree::LoadFromFile(const String& FileName)
{
    TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TBaseDataTree::AddFromStream(TStream& Stream, PDataNode TargetNode)
{
    if (!TargetNode)
        TargetNode = FRoot;
    int version;
    int64_t count;
    LoadHeaderAndCount(Stream, true, version, count);
    ReadNodesInto(Stream, TargetNode, version, count);
    DoNodeCopied(TargetNode == FRoot ? nullptr : TargetNode);
}

void TBaseDataTree::AddNodeFromStream(TStream& Stream, int Version, PDataNode Node)
{
    TreeAssert(Node != FRoot, L"The root node cannot be loaded from stream.");
    uint32_t oldHeight = Node->TotalHeight;
    bool wasShown = GetNodeFullyVisible(Node);
    bool parentExpanded = (Node->Parent->States & vsExpanded) != 0;
    bool wasVisible = (Node->States & vsVisible) != 0;
    // Whether the read completes or fails, the totals above the node are brought in line with what was
    // linked below it, so a failed load never leaves counts wrong.
    auto repair = [&] {
        RecountSubtree(Node);
        PropagateTotalCount(Node->Parent, int64_t(Node->TotalCount) - 1, true);
        RemeasureSubtree(Node);
        bool visible = (Node->States & vsVisible) != 0;
        if (parentExpanded) {
            int64_t before = wasVisible ? oldHeight : 0;
            int64_t after = visible ? Node->TotalHeight : 0;
            PropagateTotalHeight(Node->Parent, after - before, true);
        }
        bool shown = GetNodeFullyVisible(Node);
        if (shown && wasShown)
            FVisibleCount += CountVisibleChildren(Node);
        else if (shown)
            FVisibleCount += 1 + CountVisibleChildren(Node);
        else if (wasShown)
            FVisibleCount -= 1;
    };
    try {
        ReadNode(Stream, Version, Node, Stream.GetSize());
    } catch (...) {
        repair();
        throw;
    }
    repair();
    if (!(FOptions->SelectionOptions() & toMultiSelect)) {
        PDataNode stop = StopNodeAfterSubtree(Node);
        for (PDataNode n = Node; n && n != stop; n = GetNextNoInit(n))
            n->States &= ~vsSelected;
    } else {
        ClearNodeCache();
        PDataNode stop = StopNodeAfterSubtree(Node);
        int index;
        for (PDataNode n = Node; n && n != stop; n = GetNextNoInit(n))
            if ((n->States & vsSelected) && !LocateInSelection(n, index))
                CacheNode(n);
        if (!FTempNodeCache.empty())
            AddNodesToSelection(FTempNodeCache.data(), int(FTempNodeCache.size()), true);
        ClearNodeCache();
    }
}

// Reads a node chunk's header and answers where the chunk ends; the end must lie within Limit.
static int64_t ReadNodeChunkHeader(TStream& Stream, int64_t Limit)
{
    int32_t header[2];
    Stream.ReadBuffer(header, sizeof(header));
    if (header[0] != NodeChunk)
        RaiseTreeError(L"Stream data corrupt. A node's anchor chunk is missing.", 2005);
    int64_t end = Stream.GetPosition() + header[1];
    if (header[1] < 0 || end > Limit)
        RaiseTreeError(L"Stream data corrupt. Unexpected data after node's end position.", 2006);
    return end;
}

PDataNode TBaseDataTree::AppendStreamChild(PDataNode Node)
{
    PDataNode child = AllocateNode();
    child->Index = Node->LastChild ? Node->LastChild->Index + 1 : 0;
    child->Parent = Node;
    child->PrevSibling = Node->LastChild;
    if (Node->LastChild)
        Node->LastChild->NextSibling = child;
    else
        Node->FirstChild = child;
    Node->LastChild = child;
    ++Node->ChildCount;
    return child;
}

void TBaseDataTree::ReadNode(TStream& Stream, int Version, PDataNode Node, int64_t Limit)
{
    struct TOpenNode {
        PDataNode Node;
        int64_t End;
        int64_t ChildLimit; // end of the base chunk whose children are being read, -1 when none
        uint32_t ChildrenLeft;
    };
    std::vector<TOpenNode> open;
    open.push_back({Node, ReadNodeChunkHeader(Stream, Limit), -1, 0});
    while (!open.empty()) {
        TOpenNode& top = open.back();
        if (top.ChildrenLeft) {
            --top.ChildrenLeft;
            int64_t limit = top.ChildLimit;
            // Children are counted as they are linked, so an error part-way leaves a consistent list.
            PDataNode child = AppendStreamChild(top.Node);
            open.push_back({child, ReadNodeChunkHeader(Stream, limit), -1, 0});
            continue;
        }
        if (top.ChildLimit >= 0) {
            if (top.Node->ChildCount)
                top.Node->States |= vsHasChildren;
            top.ChildLimit = -1;
        }
        int64_t pos = Stream.GetPosition();
        if (pos < top.End) {
            int32_t header[2];
            if (pos + ChunkHeaderSize > top.End)
                RaiseTreeError(L"Stream data corrupt. Unexpected data after node's end position.", 2006);
            Stream.ReadBuffer(header, sizeof(header));
            // A negative or overlong chunk would move the reader backwards or past its node.
            if (header[1] < 0 || Stream.GetPosition() + header[1] > top.End)
                RaiseTreeError(L"Stream data corrupt. Unexpected data after node's end position.", 2006);
            if (header[0] == BaseChunk) {
                int64_t chunkEnd = Stream.GetPosition() + header[1];
                top.ChildrenLeft = ReadBaseChunkBody(Stream, Version, top.Node, header[1]);
                top.ChildLimit = chunkEnd;
            } else
                ReadChunk(Stream, Version, top.Node, header[0], header[1]);
            continue;
        }
        if (pos != top.End)
            RaiseTreeError(L"Stream data corrupt. Unexpected data after node's end position.", 2006);
        open.pop_back();
    }
}

uint32_t TBaseDataTree::ReadBaseChunkBody(TStream& Stream, int Version, PDataNode Node, int ChunkSize)
{
    uint32_t childCount, height;
    uint16_t states;
    uint8_t align, checkState, checkType;
    int bodySize = Version < 2 ? OldBaseChunkBodySize : BaseChunkBodySize;
    if (ChunkSize < bodySize)
        RaiseTreeError(L"Stream data corrupt. Unexpected data after node's end position.", 2006);
    uint8_t body[BaseChunkBodySize];
    Stream.ReadBuffer(body, bodySize);
    std::memcpy(&childCount, body, 4);
    std::memcpy(&height, body + 4, 4);
    if (Version < 2) {
        uint8_t old = body[8];
        states = uint16_t((old & 0x7F) | vsVisible);
        if (old & 0x80)
            states |= vsSelected;
        align = body[9];
        checkState = body[10];
        checkType = body[11];
    } else {
        std::memcpy(&states, body + 8, 2);
        align = body[10];
        checkState = body[11];
        checkType = body[12];
    }
    if (int64_t(childCount) * MinNodeChunkSize(Version) > ChunkSize - bodySize)
        RaiseTreeError(L"Stream data corrupt. Unexpected data after node's end position.", 2006);
    Node->States = states & LoadStatesMask;
    Node->NodeHeight = uint16_t(height);
    Node->TotalHeight = height & 0xFFFF;
    Node->Align = align;
    Node->CheckState = TCheckState(checkState);
    Node->CheckType = TCheckType(checkType);
    return childCount;
}

bool TBaseDataTree::ReadChunk(TStream& Stream, int Version, PDataNode Node, int ChunkType, int ChunkSize)
{
    int64_t chunkEnd = Stream.GetPosition() + ChunkSize;
    switch (ChunkType) {
    case BaseChunk: {
        uint32_t childCount = ReadBaseChunkBody(Stream, Version, Node, ChunkSize);
        for (uint32_t i = 0; i < childCount; ++i)
            ReadNode(Stream, Version, AppendStreamChild(Node), chunkEnd);
        if (Node->ChildCount)
            Node->States |= vsHasChildren;
        return true;
    }
    case UserChunk:
        if (ChunkSize > 0) {
            int64_t start = Stream.GetPosition();
            DoLoadNode(Node, Stream);
            int64_t pos = Stream.GetPosition();
            if (pos != start && pos == chunkEnd)
                return true;
            Stream.SetPosition(chunkEnd);
            return pos != start;
        }
        return true;
    default:
        Stream.Seek(ChunkSize, soCurrent);
        return false;
    }
}

void TBaseDataTree::SkipNode(TStream& Stream)
{
    int32_t header[2];
    Stream.ReadBuffer(header, sizeof(header));
    if (header[0] != NodeChunk)
        RaiseTreeError(L"Stream data corrupt. A node's anchor chunk is missing.", 2005);
    if (header[1] < 0)
        RaiseTreeError(L"Stream data corrupt. Unexpected data after node's end position.", 2006);
    Stream.Seek(header[1], soCurrent);
}

// ============================================================================================== events

void TBaseDataTree::DoGetNodeDataSize(int& Size)
{
    if (OnGetNodeDataSize)
        OnGetNodeDataSize(this, Size);
}
void TBaseDataTree::DoInitNode(PDataNode Parent, PDataNode Node, TDataNodeInitStates& InitStates)
{
    if (OnInitNode)
        OnInitNode(this, Parent, Node, InitStates);
}
void TBaseDataTree::DoInitChildren(PDataNode Node, uint32_t& ChildCount)
{
    if (OnInitChildren)
        OnInitChildren(this, Node, ChildCount);
}
void TBaseDataTree::DoResetNode(PDataNode Node)
{
    if (OnResetNode)
        OnResetNode(this, Node);
}
void TBaseDataTree::DoMeasureItem(TCanvas* Canvas, PDataNode Node, int& NodeHeight)
{
    if (OnMeasureItem)
        OnMeasureItem(this, Canvas, Node, NodeHeight);
}
bool TBaseDataTree::DoExpanding(PDataNode Node)
{
    bool allowed = true;
    if (OnExpanding)
        OnExpanding(this, Node, allowed);
    return allowed;
}
void TBaseDataTree::DoExpanded(PDataNode Node)
{
    if (OnExpanded)
        OnExpanded(this, Node);
}
bool TBaseDataTree::DoCollapsing(PDataNode Node)
{
    bool allowed = true;
    if (OnCollapsing)
        OnCollapsing(this, Node, allowed);
    return allowed;
}
void TBaseDataTree::DoCollapsed(PDataNode Node)
{
    if (OnCollapsed)
        OnCollapsed(this, Node);
}
bool TBaseDataTree::DoNodeMoving(PDataNode Node, PDataNode Target)
{
    bool allowed = true;
    if (OnNodeMoving)
        OnNodeMoving(this, Node, Target, allowed);
    return allowed;
}
void TBaseDataTree::DoNodeMoved(PDataNode Node)
{
    if (OnNodeMoved)
        OnNodeMoved(this, Node);
}
bool TBaseDataTree::DoNodeCopying(PDataNode Node, PDataNode Target)
{
    bool allowed = true;
    if (OnNodeCopying)
        OnNodeCopying(this, Node, Target, allowed);
    return allowed;
}
void TBaseDataTree::DoNodeCopied(PDataNode Node)
{
    if (OnNodeCopied)
        OnNodeCopied(this, Node);
}
int TBaseDataTree::DoCompareNodes(PDataNode Node1, PDataNode Node2, TColumnIndex Column)
{
    int result = 0;
    if (OnCompareNodes)
        OnCompareNodes(this, Node1, Node2, Column, result);
    return result;
}
void TBaseDataTree::DoSaveNode(PDataNode Node, TStream& Stream)
{
    if (OnSaveNode)
        OnSaveNode(this, Node == FRoot ? nullptr : Node, Stream);
}
void TBaseDataTree::DoLoadNode(PDataNode Node, TStream& Stream)
{
    if (OnLoadNode)
        OnLoadNode(this, Node == FRoot ? nullptr : Node, Stream);
}
void TBaseDataTree::DoUpdating(TVTUpdateState State)
{
    if (OnUpdating)
        OnUpdating(this, State);
}

void TBaseDataTree::DoStateChange(TDataTreeStates Enter, TDataTreeStates Leave)
{
    TDataTreeStates cur = TreeStates();
    if (OnStateChange && ((Enter & ~cur) || (Leave & cur)))
        OnStateChange(this, Enter, Leave);
    // One atomic step, so that a reader on the worker thread never sees a half-applied change.
    TDataTreeStates old = FStates.load(std::memory_order_relaxed);
    while (!FStates.compare_exchange_weak(old, (old | Enter) & ~Leave, std::memory_order_acq_rel))
        ;
}

void TBaseDataTree::DoChange(PDataNode Node)
{
    StopTimer(ChangeTimer);
    if (OnChange)
        OnChange(this, Node);
    DoStateChange(0, TS(tsChangePending));
    FLastChangedNode = nullptr;
}

void TBaseDataTree::DoStructureChange(PDataNode Node, TChangeReason Reason)
{
    StopTimer(StructureChangeTimer);
    if (OnStructureChange)
        OnStructureChange(this, Node, Reason);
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
    } else if (On && FRedrawOff) {
        SendMessageW(FHandle, WM_SETREDRAW, 1, 0);
        FRedrawOff = false;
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
    DoStateChange(TS(tsValidationNeeded), TS(tsUseCache));
}

void TBaseDataTree::ValidatePositionCache()
{
    StopCacheValidation();
    if (!HasState(tsValidationNeeded))
        return;
    if (FOptions->MiscOptions() & toVariableNodeHeight) {
        // Measuring calls into the application, so variable-height trees build their cache right here.
        DoStateChange(TS(tsValidating), TS(tsStopValidation, tsUseCache));
        bool done = BuildPositionCache();
        DoStateChange(done ? TS(tsUseCache) : 0, TS(tsValidating, tsValidationNeeded));
        return;
    }
    if (FVisibleCount <= CacheSpacing) {
        // Too few rows for a cache: the worker would only report that it built none, at the price of two
        // thread hand-overs on every change of a small tree.
        FPositionCache.clear();
        DoStateChange(0, TS(tsStopValidation));
        return;
    }
    if (TWorkerThread* worker = GetWorkerThread()) {
        worker->AddTree(this);
        SignalWorkEvent();
    }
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
    if (HasState(tsStopValidation))
        return false;
    if (FVisibleCount <= CacheSpacing) {
        FPositionCache.clear();
        return false;
    }
    size_t entries = (FVisibleCount + CacheSpacing - 1) / CacheSpacing;
    FPositionCache.assign(entries, TCacheEntry{nullptr, 0});
    uint32_t top = 0, number = 0;
    size_t filled = 0;
    bool stepped = false;
    for (PDataNode n = GetFirstVisibleNoInit(nullptr, true); n; n = GetNextVisibleNoInit(n, true)) {
        if (HasState(tsStopValidation))
            return false;
        stepped = true;
        if (number % CacheSpacing == 0) {
            FPositionCache[filled++] = TCacheEntry{n, top};
            if (filled == entries)
                break;
        }
        top += GetNodeHeight(n);
        ++number;
    }
    FPositionCache.resize(filled);
    bool done = stepped && !HasState(tsStopValidation);
    if (done && (FOptions->MiscOptions() & toVariableNodeHeight))
        UpdateScrollBars(true);
    return done;
}

PDataNode TBaseDataTree::FindCacheEntryByTop(uint32_t Position, uint32_t& CurrentPos)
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

PDataNode TBaseDataTree::FindCacheEntryByNode(PDataNode Node, uint32_t& CurrentPos)
{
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
    if (OnColumnResize && !(FHeader->States() & hsResizing))
        OnColumnResize(FHeader.get(), Column);
}

void TBaseDataTree::DoBeforeAutoFitColumn(TColumnIndex Column, TSmartAutoFitType SmartAutoFitType,
                                          bool& Allowed)
{
    if (OnBeforeAutoFitColumn)
        OnBeforeAutoFitColumn(FHeader.get(), Column, SmartAutoFitType, Allowed);
}

void TBaseDataTree::DoAfterAutoFitColumn(TColumnIndex Column)
{
    if (OnAfterAutoFitColumn)
        OnAfterAutoFitColumn(FHeader.get(), Column);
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
        OnBeforeGetMaxColumnWidth(FHeader.get(), Column, UseSmartColumnWidth);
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
        OnAfterGetMaxColumnWidth(FHeader.get(), Column, result);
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
    RevokeDropTarget();
    FRedrawOff = false;
}

void TBaseDataTree::DestroyWnd()
{
    // The framework detaches the window from us before destroying it, so WM_NCDESTROY would not reach us.
    if (FHandle)
        ReleaseWindowResources();
    TCustomControl::DestroyWnd();
}

void TBaseDataTree::WndProc(TMessage& Message)
{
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
    c.CheckState = (c.CheckState == csCheckedNormal || c.CheckState == csCheckedPressed) ? csUncheckedNormal
                                                                                         : csCheckedNormal;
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
    SetChangeDelay(source->ChangeDelay());
    SetDefaultNodeHeight(source->DefaultNodeHeight());
    FHeader->Assign(source->FHeader.get());
    SetIndent(source->Indent());
    SetMargin(source->Margin());
    SetNodeDataSize(source->NodeDataSize());
    SetTreeOptions(source->FOptions.get());
    SetRootNodeCount(source->RootNodeCount());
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
        FHeader->FStates &= ~hsLoading;
        if (FHeader->Options() & hoAutoResize)
            columns.AdjustAutoSizeColumn(true);
    } catch (...) {
        columns.EndUpdate();
        throw;
    }
    columns.EndUpdate();
}

// ============================================================================================== cell parts

namespace {

// Parts and states of the visual-styles tree-view class.
constexpr int TVP_GLYPH_PART = 2, TVP_HOTGLYPH_PART = 4;
constexpr int GLPS_CLOSED_STATE = 1, GLPS_OPENED_STATE = 2;
constexpr int BP_PUSHBUTTON_PART = 1, BP_RADIOBUTTON_PART = 2, BP_CHECKBOX_PART = 3;

// 8 x 8 line patterns, one word per row with the pixels in the low byte: 0 bits take the line colour.
const uint16_t DottedPattern[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
const uint16_t SolidPattern[8] = {0, 0, 0, 0, 0, 0, 0, 0};

constexpr TColor ButtonTransparentColor = 0xFF00FF;

} // namespace

int TBaseDataTree::RangeX() const
{
    return FHeader->HasColumns() ? FHeader->Columns().TotalWidth() : FRangeX;
}

void TBaseDataTree::ComputeNodeAlignment(bool ImagesPresent, bool StateImagesPresent, PDataNode Node,
                                         int& VAlign, int& ButtonY)
{
    int nodeHeight = int(GetNodeHeight(Node));
    switch (FNodeAlignment) {
    case naFromBottom:
        VAlign = nodeHeight - Node->Align;
        break;
    case naFromTop:
        VAlign = Node->Align;
        break;
    default:
        if ((ImagesPresent && FImages) || (StateImagesPresent && FStateImages)) {
            int h = (ImagesPresent && FImages) ? FImages->Height() : FStateImages->Height();
            VAlign = MulDiv(nodeHeight - h, Node->Align, 100) + h / 2;
        } else if (FOptions->PaintOptions() & toShowButtons) {
            int h = FPlusBM->Height();
            VAlign = MulDiv(nodeHeight - h, Node->Align, 100) + h / 2;
        } else
            VAlign = MulDiv(Node->NodeHeight, Node->Align, 100);
        break;
    }
    ButtonY = VAlign - FPlusBM->Height() / 2;
}

void TBaseDataTree::PlaceCellImage(TCustomImageList* ImageList, bool RightToLeft, TCellImageInfo& Info,
                                   TRect& ContentRect, int VAlign)
{
    if (!RightToLeft) {
        Info.Left = ContentRect.left;
        ContentRect.left += ImageList->Width() + 2;
    } else {
        Info.Left = ContentRect.right - ImageList->Width();
        ContentRect.right -= ImageList->Width() + 2;
    }
    Info.Top = ContentRect.top + VAlign - ImageList->Height() / 2;
}

void TBaseDataTree::ShiftContentByIndent(TVTPaintInfo& PaintInfo, int Levels)
{
    int d = Levels * int(FIndent);
    if (PaintInfo.BidiMode != bdLeftToRight)
        d = -d;
    if (d > 0)
        PaintInfo.ContentRect.left += d;
    else
        PaintInfo.ContentRect.right += d;
    for (TCellImageSlot slot : {cisNormal, cisState, cisCheck})
        PaintInfo.ImageInfo[slot].Left += d;
}

void TBaseDataTree::GetImageIndex(TVTPaintInfo& PaintInfo, TVTImageKind Kind, TCellImageSlot Slot,
                                  TCustomImageList* DefaultImages)
{
    TCellImageInfo& info = PaintInfo.ImageInfo[Slot];
    info.ImageIndex = -1;
    info.Ghosted = false;
    TCustomImageList* list =
        DoGetImageIndex(PaintInfo.Node, Kind, PaintInfo.Column, info.Ghosted, info.ImageIndex);
    info.ImageList = list ? list : DefaultImages;
}

TCustomImageList* TBaseDataTree::DoGetImageIndex(PDataNode Node, TVTImageKind Kind, TColumnIndex Column,
                                                 bool& Ghosted, int& Index)
{
    TCustomImageList* list = nullptr;
    if (OnGetImageIndexEx)
        OnGetImageIndexEx(this, Node, Kind, Column, Ghosted, Index, list);
    else if (OnGetImageIndex)
        OnGetImageIndex(this, Node, Kind, Column, Ghosted, Index);
    return list;
}

void TBaseDataTree::DoGetImageText(PDataNode Node, TVTImageKind Kind, TColumnIndex Column, String& ImageText)
{
    if (OnGetImageText)
        OnGetImageText(this, Node, Kind, Column, ImageText);
}

bool TBaseDataTree::HasImage(PDataNode Node, TVTImageKind Kind, TColumnIndex Column)
{
    int index = -1;
    bool ghosted = false;
    DoGetImageIndex(Node, Kind, Column, ghosted, index);
    return index >= 0;
}

void TBaseDataTree::PaintImage(TVTPaintInfo& PaintInfo, TCellImageSlot Slot, bool DoOverlay)
{
    PDataNode node = PaintInfo.Node;
    TVTPaintOptions paint = FOptions->PaintOptions();
    bool cutNode = (node->States & vsCutOrCopy) && HasState(tsCutPending);
    bool paintFocused = Focused() || (paint & toGhostedIfUnfocused);
    if (DoOverlay)
        GetImageIndex(PaintInfo, ikOverlay, cisOverlay, FImages);
    else
        PaintInfo.ImageInfo[cisOverlay].ImageIndex = -1;
    const TCellImageInfo& info = PaintInfo.ImageInfo[Slot];
    const TCellImageInfo& overlay = PaintInfo.ImageInfo[cisOverlay];
    bool enabled = !(node->States & vsDisabled) && Enabled();
    bool selected = (node->States & vsSelected) != 0;
    TColor blend = selected && !info.Ghosted ? clDefault : Color();
    UINT style = ILD_TRANSPARENT;
    if (overlay.ImageIndex >= 0 && overlay.ImageIndex < 15)
        style |= UINT((overlay.ImageIndex + 1) << 8) & 0xF00;
    if ((paint & toUseBlendedImages) && paintFocused &&
        (info.Ghosted ||
         (selected && !(FOptions->SelectionOptions() & toFullRowSelect) &&
          !(FOptions->MiscOptions() & toGridExtensions)) ||
         cutNode))
        style |= ILD_BLEND50;
    auto draw = [&](TCustomImageList* List, int Index) {
        if (!List)
            return;
        if (enabled)
            ImageList_DrawEx(List->Handle(), Index, PaintInfo.Canvas->Handle(), info.Left, info.Top, 0, 0,
                             CLR_NONE, ToImageListColor(blend), style);
        else
            List->Draw(PaintInfo.Canvas, info.Left, info.Top, Index, false);
    };
    draw(info.ImageList, info.ImageIndex);
    // Overlay masks stop at 15; higher overlay images are drawn as images of their own.
    if (overlay.ImageIndex >= 15) {
        style &= ~0xF00u;
        draw(overlay.ImageList, overlay.ImageIndex);
    }
}

int TBaseDataTree::GetCheckImageIndex(PDataNode Node, TCheckType ImgCheckType, TCheckState ImgCheckState,
                                      bool ImgEnabled)
{
    if (!Node)
        return CheckImageIndexFor(ImgCheckType, ImgCheckState, ImgEnabled, false);
    if (Node->CheckType == ctNone)
        return -1;
    TCheckType type = Node->CheckType == ctTriStateCheckBox ? ctCheckBox : Node->CheckType;
    return CheckImageIndexFor(type, Node->CheckState, !(Node->States & vsDisabled) && Enabled(),
                              Node == FCurrentHotNode);
}

TCustomImageList* TBaseDataTree::GetCheckImageList(TCheckImageKind Kind)
{
    return GlobalCheckImageList(Kind);
}

void TBaseDataTree::PaintCheckImage(const TVTPaintInfo& PaintInfo)
{
    const TCellImageInfo& info = PaintInfo.ImageInfo[cisCheck];
    int index = info.ImageIndex;
    HDC dc = PaintInfo.Canvas->Handle();
    if (HasState(tsUseThemes) && FCheckImageKind == ckSystemDefault && FHandle) {
        if (HTHEME theme = OpenThemeData(FHandle, L"BUTTON")) {
            int part = 0, state = 0;
            if (index < 9)
                part = BP_RADIOBUTTON_PART, state = index;
            else if (index <= 20)
                part = BP_CHECKBOX_PART, state = index - 8;
            else if (index <= 24)
                part = BP_PUSHBUTTON_PART, state = index - 20;
            RECT r{info.Left - 1, info.Top, info.Left + 16, info.Top + 16};
            DrawThemeBackground(theme, dc, part, state, &r, nullptr);
            CloseThemeData(theme);
            return;
        }
    }
    TCustomImageList* list = FCheckImages;
    if (!list || index < 0)
        return;
    COLORREF foreground = CLR_NONE;
    if ((PaintInfo.Node->States & vsSelected) && !info.Ghosted)
        foreground = ColorToColorRef(Focused() || (FOptions->PaintOptions() & toPopupMode)
                                         ? FColors->FocusedSelectionColor()
                                         : FColors->UnfocusedSelectionColor());
    ImageList_DrawEx(list->Handle(), index, dc, info.Left, info.Top, 0, 0, ToImageListColor(list->BkColor),
                     foreground, ILD_TRANSPARENT);
}

int TBaseDataTree::BuildLineImage(PDataNode Node, TLineImage& LineImage)
{
    TVTPaintOptions paint = FOptions->PaintOptions();
    int count = (paint & toShowRoot) ? 1 : 0, selectLevel = 0;
    for (PDataNode run = Node->Parent; run != FRoot; run = run->Parent) {
        ++count;
        if (run->States & vsSelected)
            ++selectLevel;
    }
    LineImage.assign(size_t(count), ltNone);
    if (!(paint & toShowTreeLines))
        return selectLevel;
    bool topLevel = Node->Parent == FRoot;
    if (paint & toChildrenAbove) {
        if (count > 0) {
            int i = count - 1;
            bool lastTop = topLevel && !HasVisibleNextSibling(Node);
            if (HasVisiblePreviousSibling(Node))
                LineImage[i] = lastTop ? ltTopRight : ltTopDownRight;
            else
                LineImage[i] = lastTop ? ltRight : ltBottomRight;
            for (PDataNode run = Node->Parent; run != FRoot && --i >= 0; run = run->Parent)
                if (HasVisiblePreviousSibling(run))
                    LineImage[i] = ltTopDown;
        }
        return selectLevel;
    }
    if (!topLevel) {
        int i = count - 1;
        LineImage[i] = HasVisibleNextSibling(Node) ? ltTopDownRight : ltTopRight;
        for (PDataNode run = Node->Parent; run->Parent != FRoot; run = run->Parent)
            LineImage[--i] = HasVisibleNextSibling(run) ? ltTopDown : ltNone;
    }
    if (paint & toShowRoot) {
        PDataNode top = Node;
        while (top->Parent != FRoot)
            top = top->Parent;
        if (top == Node) {
            bool first = !HasVisiblePreviousSibling(Node), last = !HasVisibleNextSibling(Node);
            LineImage[0] = first && last ? ltRight
                           : first       ? ltBottomRight
                           : last        ? ltTopRight
                                         : ltTopDownRight;
        } else
            LineImage[0] = HasVisibleNextSibling(top) ? ltTopDown : ltNone;
    }
    return selectLevel;
}

void TBaseDataTree::PaintTreeLines(const TVTPaintInfo& PaintInfo, int VAlignment, int IndentSize,
                                   const TLineImage& LineImage)
{
    bool rtl = PaintInfo.BidiMode != bdLeftToRight;
    int step = rtl ? -int(FIndent) : int(FIndent);
    int x0 = rtl ? PaintInfo.CellRect.right - int(FIndent) : PaintInfo.CellRect.left;
    int count = std::min<int>(IndentSize, int(LineImage.size()));
    int nodeHeight = PaintInfo.Node->NodeHeight;
    if (FLineMode == lmNormal) {
        PaintInfo.Canvas->Font()->SetColor(FColors->TreeLineColor());
        for (int i = 0, x = x0; i < count; ++i, x += step)
            DrawLineSegment(PaintInfo, x, PaintInfo.CellRect.top, nodeHeight, VAlignment,
                            LineImage[size_t(i)], rtl);
        return;
    }
    if (!(PaintInfo.PaintOptions & poGridLines))
        return;
    TLineImage band(size_t(count), ltNone);
    bool expandedWithChildren = (PaintInfo.Node->States & (vsExpanded | vsAllChildrenHidden)) == vsExpanded;
    for (int i = count - 1; i >= 0; --i) {
        if (i == count - 1 && expandedWithChildren) {
            band[size_t(i)] = ltLeft;
            continue;
        }
        switch (LineImage[size_t(i)]) {
        case ltNone:
        case ltTopDown:
            // The last level has no next level to follow; it closes its band on the left.
            if (i + 1 < count &&
                (LineImage[size_t(i + 1)] == ltNone || LineImage[size_t(i + 1)] == ltTopRight))
                band[size_t(i)] = band[size_t(i + 1)];
            else
                band[size_t(i)] = ltLeft;
            break;
        case ltBottomRight:
        case ltTopDownRight:
        case ltRight:
        case ltTopRight:
            band[size_t(i)] = ltLeftBottom;
            break;
        default:
            band[size_t(i)] = ltNone;
            break;
        }
    }
    PaintInfo.Canvas->Font()->SetColor(FColors->GridLineColor());
    for (int i = 0, x = x0; i < count; ++i, x += step)
        DrawLineSegment(PaintInfo, x, PaintInfo.CellRect.top, nodeHeight - 1, VAlignment, band[size_t(i)],
                        rtl);
}

void TBaseDataTree::DrawLineSegment(const TVTPaintInfo& PaintInfo, int X, int Y, int H, int VAlign,
                                    TVTLineType Style, bool Reverse)
{
    int indent = int(FIndent), half = indent / 2;
    int farX = Reverse ? X : X + indent;
    switch (Style) {
    case ltBottomRight:
        DrawDottedVLine(PaintInfo, Y + VAlign, Y + H, X + half);
        DrawDottedHLine(PaintInfo, X + half, farX, Y + VAlign);
        break;
    case ltTopDown:
        DrawDottedVLine(PaintInfo, Y, Y + H, X + half);
        break;
    case ltTopDownRight:
        DrawDottedVLine(PaintInfo, Y, Y + H, X + half);
        DrawDottedHLine(PaintInfo, X + half, farX, Y + VAlign);
        break;
    case ltRight:
        DrawDottedHLine(PaintInfo, X + half, farX, Y + VAlign);
        break;
    case ltTopRight:
        DrawDottedVLine(PaintInfo, Y, Y + VAlign, X + half);
        DrawDottedHLine(PaintInfo, X + half, farX, Y + VAlign);
        break;
    case ltLeft:
        DrawDottedVLine(PaintInfo, Y, Y + H, Reverse ? X + indent : X);
        break;
    case ltLeftBottom:
        DrawDottedVLine(PaintInfo, Y, Y + H, Reverse ? X + indent : X);
        DrawDottedHLine(PaintInfo, X, X + indent, Y + H);
        break;
    default:
        break;
    }
}

namespace {

// Fills R with the tree's line brush: its 0 bits in the canvas font colour, its 1 bits in Background.
void FillWithLineBrush(TCanvas* Canvas, HBRUSH Brush, const RECT& R, TColor Background)
{
    Canvas->Brush()->SetColor(Background);
    HDC dc = Canvas->Handle();
    SetTextColor(dc, ColorToColorRef(Canvas->Font()->Color()));
    SetBkColor(dc, ColorToColorRef(Background));
    FillRect(dc, &R, Brush);
}

} // namespace

void TBaseDataTree::DrawDottedHLine(const TVTPaintInfo& PaintInfo, int Left, int Right, int Top)
{
    RECT r{std::min(Left, Right), Top, std::max(Left, Right) + 1, Top + 1};
    FillWithLineBrush(PaintInfo.Canvas, FDottedBrush.get(), r, Color());
}

void TBaseDataTree::DrawDottedVLine(const TVTPaintInfo& PaintInfo, int Top, int Bottom, int Left)
{
    RECT r{Left, std::min(Top, Bottom), Left + 1, std::max(Top, Bottom) + 1};
    FillWithLineBrush(PaintInfo.Canvas, FDottedBrush.get(), r, Color());
}

void TBaseDataTree::DoGetLineStyle(const void*& Bits)
{
    if (OnGetLineStyle)
        OnGetLineStyle(this, Bits);
}

void TBaseDataTree::PrepareButtonBitmaps(bool NeedButtons, bool NeedLines)
{
    TVTPaintOptions paint = FOptions->PaintOptions();
    bool explorerLook = Globals.IsWinVistaOrAbove && HasState(tsUseThemes) && (paint & toUseExplorerTheme);
    HTHEME theme = HasState(tsUseThemes) && FHandle ? OpenThemeData(FHandle, L"TREEVIEW") : nullptr;
    struct TCloseTheme {
        HTHEME Theme;
        ~TCloseTheme()
        {
            if (Theme)
                CloseThemeData(Theme);
        }
    } closeTheme{theme};
    TSize size(9, 9);
    if (theme && explorerLook) {
        RECT r{0, 0, 100, 100};
        SIZE s{};
        if (SUCCEEDED(GetThemePartSize(theme, nullptr, TVP_GLYPH_PART, GLPS_OPENED_STATE, &r, TS_TRUE, &s)) &&
            s.cx > 0 && s.cy > 0)
            size = TSize(s);
    }
    if (NeedButtons) {
        for (auto* bm : {&FPlusBM, &FMinusBM, &FHotPlusBM, &FHotMinusBM})
            if (!*bm)
                *bm = std::make_unique<TBitmap>();
        auto fill = [&](TBitmap& Bitmap) {
            Bitmap.SetPixelFormat(pf32bit);
            Bitmap.SetSize(size.cx, size.cy);
            TColor color = ButtonTransparentColor;
            if (explorerLook) {
                TColumnIndex main = FHeader->MainColumn();
                color = Color();
                if (FHeader->Columns().IsValidColumn(main) &&
                    !(FHeader->Columns()[main].Options() & coParentColor))
                    color = ColumnColorToColor(FHeader->Columns()[main].Color());
                Bitmap.SetTransparent(false);
            } else {
                Bitmap.SetTransparentColor(ButtonTransparentColor);
                Bitmap.SetTransparentMode(tmFixed);
                Bitmap.SetTransparent(true);
            }
            TCanvas* c = Bitmap.Canvas();
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(color);
            c->FillRect(TRect(0, 0, size.cx, size.cy));
        };
        auto draw = [&](TBitmap& Bitmap, bool Plus) {
            TCanvas* c = Bitmap.Canvas();
            int w = size.cx;
            if (FButtonStyle == bsTriangle) {
                c->Brush()->SetColor(clBlack);
                c->Pen()->SetColor(clBlack);
                if (Plus)
                    c->Polygon({TPoint(2, 0), TPoint(6, 4), TPoint(2, 8)});
                else
                    c->Polygon({TPoint(0, 2), TPoint(8, 2), TPoint(4, 6)});
                return;
            }
            // The shaded look has no pictures of its own in this program; it is drawn like the window-
            // coloured rectangle.
            switch (FButtonFillMode) {
            case fmTreeColor:
                c->Brush()->SetColor(Color());
                break;
            case fmWindowColor:
            case fmShaded:
                c->Brush()->SetColor(clWindow);
                break;
            case fmTransparent:
                c->Brush()->SetStyle(bsClear);
                break;
            }
            c->Pen()->SetColor(FColors->TreeLineColor());
            c->Rectangle(0, 0, w, size.cy);
            c->Pen()->SetColor(Font()->Color());
            c->MoveTo(2, w / 2);
            c->LineTo(w - 2, w / 2);
            if (Plus) {
                c->MoveTo(w / 2, 2);
                c->LineTo(w / 2, w - 2);
            }
            c->Brush()->SetStyle(bsSolid);
        };
        for (bool plus : {false, true}) {
            TBitmap& normal = plus ? *FPlusBM : *FMinusBM;
            TBitmap& hot = plus ? *FHotPlusBM : *FHotMinusBM;
            fill(normal);
            fill(hot);
            if (!explorerLook) {
                draw(normal, plus);
                // The hot picture repeats the normal one (a hot triangle drawn as bare fill would make the
                // button vanish under the mouse).
                hot.Assign(&normal);
            }
        }
        if (theme) {
            RECT r{0, 0, size.cx, size.cy};
            DrawThemeBackground(theme, FPlusBM->Canvas()->Handle(), TVP_GLYPH_PART, GLPS_CLOSED_STATE, &r,
                                nullptr);
            DrawThemeBackground(theme, FMinusBM->Canvas()->Handle(), TVP_GLYPH_PART, GLPS_OPENED_STATE, &r,
                                nullptr);
            if (explorerLook) {
                DrawThemeBackground(theme, FHotPlusBM->Canvas()->Handle(), TVP_HOTGLYPH_PART,
                                    GLPS_CLOSED_STATE, &r, nullptr);
                DrawThemeBackground(theme, FHotMinusBM->Canvas()->Handle(), TVP_HOTGLYPH_PART,
                                    GLPS_OPENED_STATE, &r, nullptr);
            } else {
                FHotPlusBM->Assign(FPlusBM.get());
                FHotMinusBM->Assign(FMinusBM.get());
            }
        }
    }
    if (NeedLines) {
        const void* bits = FLineStyle == lsSolid ? SolidPattern : DottedPattern;
        if (FLineStyle == lsCustomStyle)
            DoGetLineStyle(bits);
        HBITMAP pattern = CreateBitmap(8, 8, 1, 1, bits);
        FDottedBrush.reset(CreatePatternBrush(pattern));
        DeleteObject(pattern);
    }
}

void TBaseDataTree::PaintNodeButton(TCanvas* Canvas, PDataNode Node, TColumnIndex, const TRect& R,
                                    int ButtonX, int ButtonY, TBiDiMode BidiMode)
{
    bool hot = (FOptions->PaintOptions() & toHotTrack) && Node == FCurrentHotNode && FHotNodeButtonHit;
    TBitmap* bitmap = (Node->States & vsExpanded) ? (hot ? FHotMinusBM.get() : FMinusBM.get())
                                                  : (hot ? FHotPlusBM.get() : FPlusBM.get());
    int x = BidiMode == bdLeftToRight ? R.left + ButtonX : R.right - ButtonX - bitmap->Width();
    Canvas->Draw(x, R.top + ButtonY, bitmap);
}

void TBaseDataTree::SetHotNode(PDataNode Node, bool OverButton)
{
    FCurrentHotNode = Node;
    FHotNodeButtonHit = Node && OverButton;
}

void TBaseDataTree::DoBeforeCellPaint(TCanvas* Canvas, PDataNode Node, TColumnIndex Column,
                                      TVTCellPaintMode CellPaintMode, TRect CellRect, TRect& ContentRect)
{
    if (!OnBeforeCellPaint)
        return;
    if (CellPaintMode == cpmPaint || !FHandle) {
        OnBeforeCellPaint(this, Canvas, Node, Column, CellPaintMode, CellRect, ContentRect);
        return;
    }
    // Asked for a margin only: whatever the handler paints now must leave no trace on the screen.
    RECT update{};
    GetUpdateRect(FHandle, &update, FALSE);
    SetRedrawState(false);
    struct TRestore {
        TBaseDataTree* Tree;
        RECT Update;
        ~TRestore()
        {
            Tree->SetRedrawState(true);
            InvalidateRect(Tree->FHandle, &Update, FALSE);
        }
    } restore{this, update};
    OnBeforeCellPaint(this, Canvas, Node, Column, CellPaintMode, CellRect, ContentRect);
}

TCanvas* TBaseDataTree::MarginCanvas(TBitmap& Scratch)
{
    // Outside painting the control's canvas has no device context; a handler that draws while asked for
    // a margin then draws into a scratch picture, which leaves no trace either.
    if (Canvas()->HandleAllocated())
        return Canvas();
    Scratch.SetPixelFormat(pf32bit);
    Scratch.SetSize(1, 1);
    Scratch.Canvas()->Font()->Assign(Font());
    return Scratch.Canvas();
}

TBaseDataTree::TCellMargin TBaseDataTree::GetCellContentMargin(PDataNode Node, TColumnIndex Column,
                                                               TVTCellContentMarginType CellContentMarginType,
                                                               TCanvas* ACanvas)
{
    TCellMargin result;
    if (!OnBeforeCellPaint)
        return result;
    TBitmap scratch;
    TCanvas* canvas = ACanvas ? ACanvas : MarginCanvas(scratch);
    TRect cell = GetDisplayRect(Node, Column, true, false, false);
    TRect content = cell;
    DoBeforeCellPaint(canvas, Node, Column, cpmGetContentMargin, cell, content);
    switch (CellContentMarginType) {
    case ccmtAllSides:
        result.X = cell.Width() - content.Width();
        result.Y = cell.Height() - content.Height();
        break;
    case ccmtTopLeftOnly:
        result.X = content.left - cell.left;
        result.Y = content.top - cell.top;
        break;
    case ccmtBottomRightOnly:
        result.X = cell.right - content.right;
        result.Y = cell.bottom - content.bottom;
        break;
    }
    return result;
}

void TBaseDataTree::Notification(TComponent* AComponent, TOperation Operation)
{
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    if (AComponent == FImages)
        FImages = nullptr;
    if (AComponent == FStateImages)
        FStateImages = nullptr;
    if (AComponent == FCustomCheckImages) {
        if (FCheckImages == FCustomCheckImages)
            FCheckImages = nullptr;
        FCustomCheckImages = nullptr;
    }
}

void TBaseDataTree::SetImages(TCustomImageList* Value)
{
    if (Value == FImages)
        return;
    if (FImages)
        FImages->RemoveFreeNotification(this);
    FImages = Value;
    if (FImages)
        FImages->FreeNotification(this);
    if (!(ComponentState() & csLoading))
        Invalidate();
}

void TBaseDataTree::SetStateImages(TCustomImageList* Value)
{
    if (Value == FStateImages)
        return;
    if (FStateImages)
        FStateImages->RemoveFreeNotification(this);
    FStateImages = Value;
    if (FStateImages)
        FStateImages->FreeNotification(this);
    if (FHandle && !(ComponentState() & csLoading))
        Invalidate();
}

void TBaseDataTree::SetCustomCheckImages(TCustomImageList* Value)
{
    if (Value == FCustomCheckImages)
        return;
    if (FCustomCheckImages) {
        FCustomCheckImages->RemoveFreeNotification(this);
        if (FCheckImages == FCustomCheckImages)
            FCheckImages = nullptr;
    }
    FCustomCheckImages = Value;
    if (FCustomCheckImages) {
        FCustomCheckImages->FreeNotification(this);
        if (FCheckImageKind == ckCustom)
            FCheckImages = FCustomCheckImages;
    }
    if (!(ComponentState() & csLoading))
        Invalidate();
}

void TBaseDataTree::SetCheckImageKind(TCheckImageKind Value)
{
    if (Value == FCheckImageKind)
        return;
    FCheckImageKind = Value;
    FCheckImages = GetCheckImageList(Value);
    if (!FCheckImages)
        FCheckImages = FCustomCheckImages;
    if (FHandle && FUpdateCount == 0 && !(ComponentState() & csLoading))
        InvalidateRect(FHandle, nullptr, FALSE);
}

void TBaseDataTree::SetButtonStyle(TVTButtonStyle Value)
{
    if (Value == FButtonStyle)
        return;
    FButtonStyle = Value;
    if (!(ComponentState() & csLoading)) {
        PrepareButtonBitmaps(true, false);
        Invalidate();
    }
}

void TBaseDataTree::SetButtonFillMode(TVTButtonFillMode Value)
{
    if (Value == FButtonFillMode)
        return;
    FButtonFillMode = Value;
    if (!(ComponentState() & csLoading)) {
        PrepareButtonBitmaps(true, false);
        Invalidate();
    }
}

void TBaseDataTree::SetLineStyle(TVTLineStyle Value)
{
    if (Value == FLineStyle)
        return;
    FLineStyle = Value;
    if (!(ComponentState() & csLoading)) {
        PrepareButtonBitmaps(false, true);
        Invalidate();
    }
}

void TBaseDataTree::SetLineMode(TVTLineMode Value)
{
    if (Value == FLineMode)
        return;
    FLineMode = Value;
    if (!(ComponentState() & csLoading))
        Invalidate();
}

void TBaseDataTree::SetNodeAlignment(TVTNodeAlignment Value)
{
    if (Value == FNodeAlignment)
        return;
    FNodeAlignment = Value;
    if (!(ComponentState() & csReading))
        Invalidate();
}

void TBaseDataTree::SetSelectionCurveRadius(unsigned Value)
{
    if (Value == FSelectionCurveRadius)
        return;
    FSelectionCurveRadius = Value;
    if (!(ComponentState() & csLoading))
        Invalidate();
}

// ============================================================================================== display
// rectangles

void TBaseDataTree::SetAlignment(TAlignment Value)
{
    if (Value == FAlignment)
        return;
    FAlignment = Value;
    if (!(ComponentState() & csLoading))
        Invalidate();
}

void TBaseDataTree::SetTextMargin(int Value)
{
    if (Value == FTextMargin)
        return;
    FTextMargin = Value;
    if (!(ComponentState() & csLoading))
        Invalidate();
}

int TBaseDataTree::TreeFontHeight()
{
    // Measured in a memory DC: the control's own canvas has a DC only while it paints.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    return tm.tmHeight;
}

TRect TBaseDataTree::GetDisplayRect(PDataNode Node, TColumnIndex Column, bool TextOnly, bool Unclipped,
                                    bool ApplyCellContentMargin)
{
    TreeAssert(Node != nullptr, L"Node must not be nil.");
    TreeAssert(Node != FRoot, L"Node must not be the hidden root node.");
    TDataTreeColumns& columns = FHeader->Columns();
    bool isMainColumn = Column == FHeader->MainColumn() || Column == NoColumn;
    InitIfNeeded(Node);
    TRect result;
    if (!(Node->States & vsVisible))
        return result;
    int indentSum = 0;
    for (PDataNode run = Node->Parent;; run = run->Parent) {
        if (!(run->States & vsExpanded))
            return result;
        if (run == FRoot)
            break;
        if (!(run->States & vsVisible))
            return result;
        if (isMainColumn)
            indentSum += int(FIndent);
    }

    uint32_t top = 0;
    PDataNode run = HasState(tsUseCache) ? FindCacheEntryByNode(Node, top) : nullptr;
    if (!run)
        run = GetFirstVisibleNoInit(nullptr, true), top = 0;
    while (run && run != Node) {
        top += GetNodeHeight(run);
        run = GetNextVisibleNoInit(run, true);
    }
    int maxRight = std::max(ClientWidth(), RangeX());
    result = TRect(0, int(top), maxRight, int(top) + int(GetNodeHeight(Node)));
    if (Column < 0)
        result.Offset(-FEffectiveOffsetX, FOffsetY);
    else {
        int left, right;
        columns.GetColumnBounds(Column, left, right);
        result.left = left;
        result.right = right - 1;
        result.Offset(0, FOffsetY);
    }
    if (!TextOnly)
        return result;

    int offset = FMargin + indentSum;
    TBiDiMode bidi = bdLeftToRight;
    TAlignment alignment = FAlignment;
    if (Column >= 0 && columns.IsValidColumn(Column)) {
        bidi = columns[Column].BiDiMode();
        alignment = columns[Column].Alignment();
    }
    if (isMainColumn) {
        if (FOptions->PaintOptions() & toShowRoot)
            offset += int(FIndent);
        if ((FOptions->MiscOptions() & toCheckSupport) && FCheckImages && Node->CheckType != ctNone)
            offset += FCheckImages->Width() + 2;
    }
    if (FStateImages && HasImage(Node, ikState, Column))
        offset += FStateImages->Width() + 2;
    if (FImages && HasImage(Node, ikNormal, Column))
        offset += FImages->Width() + 2;
    if (bidi == bdLeftToRight)
        result.left += offset;
    else {
        result.right -= offset;
        if (alignment == taLeftJustify)
            alignment = taRightJustify;
        else if (alignment == taRightJustify)
            alignment = taLeftJustify;
    }
    int textWidth = GetNodeWidth(nullptr, Node, Column);
    int cellHeight = result.Height();
    if (ApplyCellContentMargin) {
        TBitmap scratch;
        DoBeforeCellPaint(MarginCanvas(scratch), Node, Column, cpmGetContentMargin, result, result);
    }
    if (Unclipped) {
        if (result.Width() < textWidth - 1)
            alignment = bidi == bdLeftToRight ? taLeftJustify : taRightJustify;
        int h = std::min(TreeFontHeight(), cellHeight);
        int d = h - result.Height();
        if (d > 0) {
            result.top -= (d + 1) / 2;
            result.bottom += (d + 1) / 2;
        }
        switch (alignment) {
        case taRightJustify:
            result.left = result.right - textWidth;
            break;
        case taCenter:
            result.left = (result.left + result.right - textWidth) / 2;
            result.right = result.left + textWidth;
            break;
        default:
            result.right = result.left + textWidth - 1;
            break;
        }
    } else if (textWidth < result.Width()) {
        switch (alignment) {
        case taRightJustify:
            result.left = result.right - textWidth;
            break;
        case taCenter:
            result.left = (result.left + result.right - textWidth) / 2;
            result.right = result.left + textWidth;
            break;
        default:
            result.right = result.left + textWidth;
            break;
        }
    }
    return result;
}

// ============================================================================================== invalidation

TRect TBaseDataTree::InvalidateNode(PDataNode Node)
{
    TRect r;
    if (FUpdateCount || !FHandle || !Node || Node == FRoot)
        return r;
    r = GetDisplayRect(Node, NoColumn, false);
    InvalidateRect(FHandle, &r, FALSE);
    return r;
}

void TBaseDataTree::InvalidateChildren(PDataNode Node, bool Recursive)
{
    PDataNode top = Node ? Node : FRoot;
    if (Node) {
        InitIfNeeded(Node);
        InvalidateNode(Node);
        InitChildrenIfNeeded(Node);
    }
    if (!Recursive) {
        for (PDataNode run = top->FirstChild; run; run = run->NextSibling)
            InvalidateNode(run);
        return;
    }
    for (PDataNode run = top->FirstChild; run; run = NextInSubtree(run, top)) {
        InitIfNeeded(run);
        InvalidateNode(run);
        InitChildrenIfNeeded(run);
    }
}

void TBaseDataTree::InvalidateColumn(TColumnIndex Column)
{
    if (FUpdateCount || !FHandle || !FHeader->Columns().IsValidColumn(Column))
        return;
    TRect r = ClientRect();
    int left, right;
    FHeader->Columns().GetColumnBounds(Column, left, right);
    r.left = left - FEffectiveOffsetX;
    r.right = right - FEffectiveOffsetX;
    InvalidateRect(FHandle, &r, FALSE);
}

void TBaseDataTree::InvalidateToBottom(PDataNode Node)
{
    if (FUpdateCount || !FHandle)
        return;
    if (!Node || Node == FRoot) {
        Invalidate();
        return;
    }
    if ((Node->States & (vsInitialized | vsVisible)) != (vsInitialized | vsVisible))
        return;
    TRect r = GetDisplayRect(Node, NoColumn, false);
    if (r.top >= ClientHeight())
        return;
    if ((FOptions->PaintOptions() & toChildrenAbove) && (Node->States & vsExpanded))
        r.top -= int(Node->NodeHeight) + int(Node->TotalHeight);
    r.bottom = ClientHeight();
    InvalidateRect(FHandle, &r, FALSE);
}

void TBaseDataTree::RepaintNode(PDataNode Node)
{
    if (!Node || Node == FRoot || !FHandle)
        return;
    TRect r = GetDisplayRect(Node, NoColumn, false);
    RedrawWindow(FHandle, &r, nullptr,
                 RDW_INVALIDATE | RDW_VALIDATE | RDW_NOERASE | RDW_NOCHILDREN | RDW_UPDATENOW);
}

void TBaseDataTree::GetTextInfo(PDataNode, TColumnIndex, TFont* AFont, TRect& R, String& Text)
{
    R = TRect();
    Text.clear();
    if (AFont)
        AFont->Assign(Font());
}

bool TBaseDataTree::ColumnIsEmpty(PDataNode Node, TColumnIndex Column)
{
    bool isEmpty = true;
    if (OnGetCellIsEmpty)
        OnGetCellIsEmpty(this, Node, Column, isEmpty);
    return isEmpty;
}

void TBaseDataTree::AdjustPaintCellRect(TVTPaintInfo& PaintInfo, TColumnIndex& NextNonEmpty)
{
    NextNonEmpty = FHeader->Columns().GetNextVisibleColumn(PaintInfo.Column);
}

// ============================================================================================== font changes

void TBaseDataTree::RedirectFontChange(TCanvas* Canvas)
{
    if (FFontRedirected)
        return;
    FOldFontChange = Canvas->Font()->OnChange;
    Canvas->Font()->OnChange = [this](TObject* Sender) { HandleFontChange(Sender); };
    FFontRedirected = true;
}

void TBaseDataTree::HandleFontChange(TObject* Sender)
{
    FFontChanged = true;
    if (FOldFontChange)
        FOldFontChange(Sender);
}

void TBaseDataTree::RestoreFontChange(TCanvas* Canvas)
{
    if (!FFontRedirected)
        return;
    Canvas->Font()->OnChange = FOldFontChange;
    FOldFontChange = nullptr;
    FFontRedirected = false;
}

// ============================================================================================== frame

void TBaseDataTree::SetBevelKind(TBevelKind Value)
{
    if (Value != FBevelKind) {
        FBevelKind = Value;
        RecreateWnd();
    }
}

void TBaseDataTree::SetBevelInner(TBevelCut Value)
{
    if (Value != FBevelInner) {
        FBevelInner = Value;
        RecreateWnd();
    }
}

void TBaseDataTree::SetBevelOuter(TBevelCut Value)
{
    if (Value != FBevelOuter) {
        FBevelOuter = Value;
        RecreateWnd();
    }
}

void TBaseDataTree::SetBevelEdges(TBevelEdges Value)
{
    if (Value != FBevelEdges) {
        FBevelEdges = Value;
        RecreateWnd();
    }
}

void TBaseDataTree::SetBevelWidth(int Value)
{
    if (Value != FBevelWidth) {
        FBevelWidth = Value;
        RecreateWnd();
    }
}

void TBaseDataTree::SetBorderWidth(int Value)
{
    if (Value != FBorderWidth) {
        FBorderWidth = Value;
        RecreateWnd();
    }
}

TSize TBaseDataTree::GetBorderDimensions()
{
    TSize result;
    LONG_PTR style = FHandle ? GetWindowLongPtrW(FHandle, GWL_STYLE) : 0;
    LONG_PTR exStyle = FHandle ? GetWindowLongPtrW(FHandle, GWL_EXSTYLE) : 0;
    if (style & WS_BORDER)
        result.cx -= 1, result.cy -= 1;
    if (style & WS_THICKFRAME)
        result.cx -= GetSystemMetrics(SM_CXDLGFRAME), result.cy -= GetSystemMetrics(SM_CYDLGFRAME);
    if (exStyle & WS_EX_CLIENTEDGE)
        result.cx -= GetSystemMetrics(SM_CXEDGE), result.cy -= GetSystemMetrics(SM_CYEDGE);
    return result;
}

void TBaseDataTree::PaintBorder(HDC DC)
{
    if (FBevelKind == bkNone && FBorderWidth == 0)
        return;
    TSize border = GetBorderDimensions();
    TRect rc(0, 0, Width(), Height());
    InflateRect(&rc, border.cx, border.cy);
    TRect whole = rc;
    if (FBevelKind != bkNone) {
        auto cut = [](TBevelCut Cut, UINT Lowered, UINT Raised) {
            return Cut == bvLowered ? Lowered : Cut == bvRaised ? Raised : 0u;
        };
        UINT edge = cut(FBevelInner, BDR_SUNKENINNER, BDR_RAISEDINNER) |
                    cut(FBevelOuter, BDR_SUNKENOUTER, BDR_RAISEDOUTER);
        UINT flags = (FBevelEdges & beLeft ? BF_LEFT : 0) | (FBevelEdges & beTop ? BF_TOP : 0) |
                     (FBevelEdges & beRight ? BF_RIGHT : 0) | (FBevelEdges & beBottom ? BF_BOTTOM : 0);
        if (FBevelKind == bkSoft)
            flags |= BF_SOFT;
        else if (FBevelKind == bkFlat)
            flags |= BF_FLAT;
        DrawEdge(DC, &rc, edge, flags);
        int w = (FBevelInner != bvNone ? FBevelWidth : 0) + (FBevelOuter != bvNone ? FBevelWidth : 0);
        if (FBevelEdges & beLeft)
            rc.left += w;
        if (FBevelEdges & beTop)
            rc.top += w;
        if (FBevelEdges & beRight)
            rc.right -= w;
        if (FBevelEdges & beBottom)
            rc.bottom -= w;
    }
    // Only the band of the border width inside the bevel takes the border colour.
    int saved = SaveDC(DC);
    IntersectClipRect(DC, rc.left, rc.top, rc.right, rc.bottom);
    InflateRect(&rc, -FBorderWidth, -FBorderWidth);
    ExcludeClipRect(DC, rc.left, rc.top, rc.right, rc.bottom);
    HBRUSH brush = CreateSolidBrush(ColorToColorRef(FColors->BorderColor()));
    FillRect(DC, &whole, brush);
    DeleteObject(brush);
    RestoreDC(DC, saved);
}

void TBaseDataTree::WMNCPaint(TMessage& Message)
{
    HRGN messageRegion = reinterpret_cast<HRGN>(Message.WParam);
    bool themed = HasState(tsUseThemes) && (GetWindowLongPtrW(FHandle, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    if (themed) {
        RECT wr;
        GetWindowRect(FHandle, &wr);
        InflateRect(&wr, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
        HRGN region = CreateRectRgnIndirect(&wr);
        if (messageRegion != reinterpret_cast<HRGN>(1))
            CombineRgn(region, region, messageRegion, RGN_AND);
        DefWindowProcW(FHandle, Message.Msg, reinterpret_cast<WPARAM>(region), 0);
        DeleteObject(region);
    } else
        DefaultHandler(Message);
    DWORD flags = DCX_WINDOW | DCX_CACHE | DCX_CLIPSIBLINGS | DCX_VALIDATE;
    HRGN clip = nullptr;
    if (messageRegion != reinterpret_cast<HRGN>(1) && messageRegion) {
        // The DC takes ownership of the region it intersects with: it gets a copy.
        clip = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(clip, messageRegion, nullptr, RGN_COPY);
        flags |= DCX_INTERSECTRGN;
    }
    if (HDC dc = GetDCEx(FHandle, clip, flags)) {
        if (FHeader->Options() & hoVisible)
            PaintHeader(dc, FHeaderRect, -FEffectiveOffsetX);
        PaintBorder(dc);
        ReleaseDC(FHandle, dc);
    } else if (clip)
        DeleteObject(clip);
    if (themed)
        PaintThemedBorder();
    Message.Result = 0;
}

void TBaseDataTree::PaintHeader(HDC DC, const TRect& R, int DX)
{
    FHeader->Columns().PaintHeader(DC, R, DX);
}

void TBaseDataTree::DoHeaderDrawQueryElements(THeaderPaintInfo& PaintInfo, THeaderPaintElements& Elements)
{
    if (OnHeaderDrawQueryElements)
        OnHeaderDrawQueryElements(FHeader.get(), PaintInfo, Elements);
}

void TBaseDataTree::DoAdvancedHeaderDraw(THeaderPaintInfo& PaintInfo, THeaderPaintElements Elements)
{
    if (OnAdvancedHeaderDraw)
        OnAdvancedHeaderDraw(FHeader.get(), PaintInfo, Elements);
}

void TBaseDataTree::DoHeaderDraw(TCanvas* Canvas, TDataTreeColumn* Column, const TRect& R, bool Hover,
                                 bool Pressed, TVTDropMarkMode DropMark)
{
    if (OnHeaderDraw)
        OnHeaderDraw(FHeader.get(), Canvas, Column, R, Hover, Pressed, DropMark);
}

void TBaseDataTree::WMPrint(TMessage& Message)
{
    if (!((Message.LParam & PRF_CHECKVISIBLE) && !IsWindowVisible(FHandle)) &&
        (FHeader->Options() & hoVisible))
        PaintHeader(reinterpret_cast<HDC>(Message.WParam), FHeaderRect, -FEffectiveOffsetX);
    DefaultHandler(Message);
}

void TBaseDataTree::WMThemeChanged(TMessage& Message)
{
    DefaultHandler(Message);
    if (ThemesEnabled() && (FOptions->PaintOptions() & toThemeAware))
        DoStateChange(TS(tsUseThemes));
    else
        DoStateChange(0, TS(tsUseThemes));
    RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_VALIDATE | RDW_FRAME);
}

void TBaseDataTree::CMColorChanged(TMessage& Message)
{
    TCustomControl::CMColorChanged(Message);
    if (ComponentState() & csLoading)
        return;
    PrepareButtonBitmaps(true, false);
    if (FHandle)
        Invalidate();
}

void TBaseDataTree::CMFontChanged(TMessage& Message)
{
    TCustomControl::CMFontChanged(Message);
    if (!(ComponentState() & csLoading)) {
        PrepareButtonBitmaps(true, false);
        if (FHandle)
            Invalidate();
    }
    // The header seam follows the parent font with its own message handling.
}

void TBaseDataTree::CMSysColorChange(TMessage& Message)
{
    TCustomControl::CMSysColorChange(Message);
    // The system check images are drawn by the frame controls of the moment they were made, and the
    // picture strips are not carried: nothing to reload here. The buttons take the new colours.
    PrepareButtonBitmaps(true, false);
}

void TBaseDataTree::CMEnabledChanged(TMessage& Message)
{
    TCustomControl::CMEnabledChanged(Message);
    if (FHandle)
        RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_NOCHILDREN | RDW_FRAME);
}

void TBaseDataTree::PaintThemedBorder()
{
    HTHEME theme = OpenThemeData(FHandle, L"EDIT");
    if (!theme)
        return;
    HDC dc = GetWindowDC(FHandle);
    RECT wr, cr;
    GetWindowRect(FHandle, &wr);
    OffsetRect(&wr, -wr.left, -wr.top);
    // Only the edge: the client area and the header keep their own pixels.
    cr = wr;
    InflateRect(&cr, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
    ExcludeClipRect(dc, cr.left, cr.top, cr.right, cr.bottom);
    constexpr int EP_EDITTEXT_PART = 1, ETS_NORMAL_STATE = 1, ETS_DISABLED_STATE = 4;
    DrawThemeBackground(theme, dc, EP_EDITTEXT_PART, Enabled() ? ETS_NORMAL_STATE : ETS_DISABLED_STATE, &wr,
                        nullptr);
    ReleaseDC(FHandle, dc);
    CloseThemeData(theme);
}

void TBaseDataTree::UpdateHeaderRect()
{
    FHeaderRect = TRect();
    if (!FHandle || !(FHeader->Options() & hoVisible))
        return;
    // Window coordinates: inside the frame, above the client area.
    TSize border = GetBorderDimensions();
    RECT wr;
    GetWindowRect(FHandle, &wr);
    FHeaderRect =
        TRect(-border.cx, -border.cy, wr.right - wr.left + border.cx, -border.cy + FHeader->Height());
}

// ============================================================================================== painting

namespace {

constexpr TVTInternalPaintOptions WindowPaintOptions =
    poBackground | poColumnColor | poDrawFocusRect | poDrawSelection | poDrawDropMark | poGridLines;
constexpr TVTInternalPaintOptions PrintClientPaintOptions = WindowPaintOptions & ~poColumnColor;

// Theme states of a tree item.
constexpr int TVP_TREEITEM_PART = 1;
constexpr int TREIS_HOT = 2, TREIS_SELECTED = 3, TREIS_SELECTEDNOTFOCUS = 5, TREIS_HOTSELECTED = 6;

TRect Normalized(const TRect& R)
{
    return TRect(std::min(R.left, R.right), std::min(R.top, R.bottom), std::max(R.left, R.right),
                 std::max(R.top, R.bottom));
}

TAlignment Mirrored(TAlignment A)
{
    return A == taLeftJustify ? taRightJustify : A == taRightJustify ? taLeftJustify : A;
}

void FillColor(TCanvas* Canvas, const TRect& R, TColor Color)
{
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(Color);
    Canvas->FillRect(R);
}

} // namespace

void TBaseDataTree::SetBackground(TPicture* Value)
{
    FBackground->Assign(Value);
    Invalidate();
}

void TBaseDataTree::SetBackgroundOffset(int Index, int Value)
{
    int& field = Index == 0 ? FBackgroundOffsetX : FBackgroundOffsetY;
    if (field == Value)
        return;
    field = Value;
    Invalidate();
}

void TBaseDataTree::SetDropTarget(PDataNode Node, TVTDropMode Mode)
{
    FDropTargetNode = Node == FRoot ? nullptr : Node;
    FLastDropMode = Mode;
    Invalidate();
}

void TBaseDataTree::DoBeforePaint(TCanvas* Canvas)
{
    if (OnBeforePaint)
        OnBeforePaint(this, Canvas);
}

bool TBaseDataTree::DoBeforeItemPaint(TCanvas* Canvas, PDataNode Node, const TRect& ItemRect)
{
    bool customDraw = false;
    if (OnBeforeItemPaint)
        OnBeforeItemPaint(this, Canvas, Node, ItemRect, customDraw);
    return customDraw;
}

void TBaseDataTree::DoBeforeItemErase(TCanvas* Canvas, PDataNode Node, const TRect& ItemRect, TColor& Color,
                                      TItemEraseAction& EraseAction)
{
    if (OnBeforeItemErase)
        OnBeforeItemErase(this, Canvas, Node, ItemRect, Color, EraseAction);
}

void TBaseDataTree::DoAfterItemErase(TCanvas* Canvas, PDataNode Node, const TRect& ItemRect)
{
    if (OnAfterItemErase)
        OnAfterItemErase(this, Canvas, Node, ItemRect);
}

void TBaseDataTree::DoAfterCellPaint(TCanvas* Canvas, PDataNode Node, TColumnIndex Column,
                                     const TRect& CellRect)
{
    if (OnAfterCellPaint)
        OnAfterCellPaint(this, Canvas, Node, Column, CellRect);
}

void TBaseDataTree::DoAfterItemPaint(TCanvas* Canvas, PDataNode Node, const TRect& ItemRect)
{
    if (OnAfterItemPaint)
        OnAfterItemPaint(this, Canvas, Node, ItemRect);
}

bool TBaseDataTree::DoPaintBackground(TCanvas* Canvas, const TRect& R)
{
    bool handled = false;
    if (OnPaintBackground)
        OnPaintBackground(this, Canvas, R, handled);
    return handled;
}

void TBaseDataTree::DoAfterPaint(TCanvas* Canvas)
{
    if (OnAfterPaint)
        OnAfterPaint(this, Canvas);
}

int TBaseDataTree::GetRTLAlignmentShift(bool ExcludeScrollBar)
{
    bool scrollBarVisible =
        ClientHeight() < int(FRoot->TotalHeight) && (GetWindowLongPtrW(FHandle, GWL_STYLE) & WS_VSCROLL);
    int result = scrollBarVisible ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    int headerWidth = FHeaderRect.Width();
    if (RangeX() + result <= headerWidth)
        result = headerWidth - RangeX();
    if (ExcludeScrollBar && scrollBarVisible)
        result -= GetSystemMetrics(SM_CXVSCROLL);
    return result;
}

void TBaseDataTree::RestrictPaintArea(TCanvas* Canvas, const TRect& ClipRect, HRGN VisibleRegion)
{
    HDC dc = Canvas->Handle();
    POINT corners[2] = {{ClipRect.left, ClipRect.top}, {ClipRect.right, ClipRect.bottom}};
    LPtoDP(dc, corners, 2);
    HRGN region = CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    if (VisibleRegion)
        CombineRgn(region, region, VisibleRegion, RGN_AND);
    SelectClipRgn(dc, region);
    DeleteObject(region);
}

void TBaseDataTree::DrawStaticBackground(TBitmap* Source, TCanvas* Target, TPoint Offset, const TRect& R)
{
    FillColor(Target, R, Color());
    TRect picRect = Bounds(FBackgroundOffsetX, FBackgroundOffsetY, Source->Width(), Source->Height());
    TRect areaRect = R;
    areaRect.Offset(Offset.x, Offset.y);
    TRect drawRect;
    if (!IntersectRect(&drawRect, &picRect, &areaRect))
        return;
    HDC dst = Target->Handle(), src = Source->Canvas()->Handle();
    int x = drawRect.left - Offset.x, y = drawRect.top - Offset.y;
    int sx = drawRect.left - picRect.left, sy = drawRect.top - picRect.top;
    if (Source->Transparent()) {
        // Keep the destination where the picture's transparent colour lies, copy the picture elsewhere.
        TransparentBlt(dst, x, y, drawRect.Width(), drawRect.Height(), src, sx, sy, drawRect.Width(),
                       drawRect.Height(), ColorToColorRef(Source->TransparentColor()));
    } else
        BitBlt(dst, x, y, drawRect.Width(), drawRect.Height(), src, sx, sy, SRCCOPY);
}

void TBaseDataTree::DrawTiledBackground(TBitmap* Source, TCanvas* Target, TPoint Offset, TRect R)
{
    int width = Source->Width(), height = Source->Height();
    if (width <= 0 || height <= 0)
        return;
    HDC dst = Target->Handle(), src = Source->Canvas()->Handle();
    int sourceY = (R.top + Offset.y + FBackgroundOffsetY) % height;
    if (sourceY < 0)
        sourceY += height;
    while (R.top < R.bottom) {
        int sourceX = (R.left + Offset.x + FBackgroundOffsetX) % width;
        if (sourceX < 0)
            sourceX += width;
        int deltaY = std::min(int(R.bottom - R.top), height - sourceY);
        for (int x = R.left; x < R.right;) {
            BitBlt(dst, x, R.top, std::min(int(R.right) - x, width - sourceX), deltaY, src, sourceX, sourceY,
                   SRCCOPY);
            x += width - sourceX;
            sourceX = 0;
        }
        R.top += height - sourceY;
        sourceY = 0;
    }
}

void TBaseDataTree::EraseNodeBackground(TVTPaintInfo& PaintInfo, bool UseBackground, bool Floating, TRect R)
{
    TItemEraseAction action = eaDefault;
    TColor backColor = Color();
    TPoint offset;
    if (Floating) {
        offset = TPoint(-FEffectiveOffsetX, R.top);
        R.Offset(0, -R.top);
    }
    TCanvas* canvas = PaintInfo.Canvas;
    PDataNode node = PaintInfo.Node;
    DoBeforeItemErase(canvas, node, R, backColor, action);
    switch (action) {
    case eaColor:
        FillColor(canvas, R, backColor);
        break;
    case eaDefault: {
        TVTPaintOptions paint = FOptions->PaintOptions();
        bool explorerLook =
            HasState(tsUseThemes) && (paint & toUseExplorerTheme) && Globals.IsWinVistaOrAbove;
        if (UseBackground) {
            TBitmap* picture = FBackground->Bitmap();
            if (paint & toStaticBackground)
                DrawStaticBackground(picture, canvas, offset, R);
            else
                DrawTiledBackground(picture, canvas, offset, R);
        } else if ((PaintInfo.PaintOptions & poDrawSelection) &&
                   (FOptions->SelectionOptions() & toFullRowSelect) && (node->States & vsSelected) &&
                   !(paint & toUseBlendedSelection) && !explorerLook) {
            if (paint & toShowHorzGridLines)
                --R.bottom;
            bool focusedLook = Focused() || (paint & toPopupMode);
            canvas->Brush()->SetStyle(bsSolid);
            canvas->Brush()->SetColor(focusedLook ? FColors->FocusedSelectionColor()
                                                  : FColors->UnfocusedSelectionColor());
            canvas->Pen()->SetColor(focusedLook ? FColors->FocusedSelectionBorderColor()
                                                : FColors->UnfocusedSelectionBorderColor());
            canvas->RoundRect(R.left, R.top, R.right, R.bottom, int(FSelectionCurveRadius),
                              int(FSelectionCurveRadius));
        } else
            FillColor(canvas, R, Color());
        break;
    }
    case eaNone:
        break;
    }
    DoAfterItemErase(canvas, node, R);
}

void TBaseDataTree::PrepareCell(TVTPaintInfo& PaintInfo, int WindowOrgX, int MaxWidth)
{
    TCanvas* canvas = PaintInfo.Canvas;
    PDataNode node = PaintInfo.Node;
    TVTPaintOptions paint = FOptions->PaintOptions();
    bool fullRow = (FOptions->SelectionOptions() & toFullRowSelect) != 0;
    bool gridExtensions = (FOptions->MiscOptions() & toGridExtensions) != 0;
    bool selected = (node->States & vsSelected) != 0;
    HTHEME theme = nullptr;
    TRect rowRect;
    if (Globals.IsWinVistaOrAbove && HasState(tsUseThemes) && (paint & toUseExplorerTheme) && FHandle) {
        rowRect = TRect(0, PaintInfo.CellRect.top, RangeX(), PaintInfo.CellRect.bottom);
        if (paint & toShowVertGridLines)
            --rowRect.right;
        theme = OpenThemeData(FHandle, L"TREEVIEW");
    }
    struct TCloseTheme {
        HTHEME Theme;
        ~TCloseTheme()
        {
            if (Theme)
                CloseThemeData(Theme);
        }
    } closeTheme{theme};

    if (PaintInfo.PaintOptions & poColumnColor)
        FillColor(canvas, PaintInfo.CellRect,
                  ColumnColorToColor(FHeader->Columns()[PaintInfo.Column].Color()));
    DoBeforeCellPaint(canvas, node, PaintInfo.Column, cpmPaint, PaintInfo.CellRect, PaintInfo.ContentRect);

    TRect inner = PaintInfo.ContentRect;
    if (!gridExtensions) {
        int w = PaintInfo.NodeWidth;
        switch (PaintInfo.Alignment) {
        case taLeftJustify:
            if (inner.left + w < inner.right)
                inner.right = inner.left + w;
            break;
        case taRightJustify:
            if (w < inner.Width())
                inner.left = inner.right - w;
            break;
        case taCenter:
            if (w < inner.Width()) {
                inner.left = (inner.left + inner.right - w) / 2;
                inner.right = inner.left + w;
            }
            break;
        }
    }
    auto drawThemedItem = [&](int State) {
        TRect r = (gridExtensions || fullRow) ? rowRect : inner;
        RECT clip = PaintInfo.CellRect;
        DrawThemeBackground(theme, canvas->Handle(), TVP_TREEITEM_PART, State, &r, &clip);
    };
    auto blendSelection = [&](TColor Color) {
        TRect r = inner;
        r.Offset(-WindowOrgX, 0);
        r.left = std::max<LONG>(r.left, 0);
        r.right = std::min<LONG>(r.right, MaxWidth);
        AlphaBlendRect(nullptr, canvas->Handle(), r, POINT{0, 0}, abmMasterAlphaAndColor,
                       FSelectionBlendFactor, int(ColorToColorRef(Color)));
    };
    auto roundRect = [&](const TRect& R) {
        canvas->RoundRect(R.left, R.top, R.right, R.bottom, int(FSelectionCurveRadius),
                          int(FSelectionCurveRadius));
    };
    bool blended = Globals.MMXAvailable && (paint & toUseBlendedSelection);
    bool hotDraws = theme && (paint & toHotTrack) && node == FCurrentHotNode &&
                    (PaintInfo.Column == FCurrentHotColumn || fullRow);

    if ((PaintInfo.Column == FFocusedColumn || fullRow) && (PaintInfo.PaintOptions & poDrawSelection)) {
        canvas->Brush()->SetStyle(bsSolid);
        if (node == FDropTargetNode) {
            if (FLastDropMode == dmOnNode || selected) {
                canvas->Brush()->SetColor(FColors->DropTargetColor());
                canvas->Pen()->SetColor(FColors->DropTargetBorderColor());
                if (gridExtensions || fullRow)
                    inner = PaintInfo.CellRect;
                if (!inner.IsEmpty()) {
                    if (blended)
                        blendSelection(FColors->DropTargetColor());
                    else
                        roundRect(inner);
                }
            } else
                canvas->Brush()->SetStyle(bsClear);
        } else if (selected) {
            bool focusedLook = Focused() || (paint & toPopupMode);
            TColor brush =
                focusedLook ? FColors->FocusedSelectionColor() : FColors->UnfocusedSelectionColor();
            canvas->Brush()->SetColor(brush);
            canvas->Pen()->SetColor(focusedLook ? FColors->FocusedSelectionBorderColor()
                                                : FColors->UnfocusedSelectionBorderColor());
            if (gridExtensions || fullRow)
                inner = PaintInfo.CellRect;
            if (!inner.IsEmpty()) {
                if (theme) {
                    if (!hotDraws)
                        drawThemedItem(Focused() ? TREIS_SELECTED : TREIS_SELECTEDNOTFOCUS);
                } else if (blended)
                    blendSelection(brush);
                else
                    roundRect(inner);
            }
        }
    }
    if (hotDraws)
        drawThemedItem(selected && !(paint & toAlwaysHideSelection) ? TREIS_HOTSELECTED : TREIS_HOT);

    bool extendedFocus = (FOptions->SelectionOptions() & toExtendedFocus) != 0;
    if ((PaintInfo.Column == FFocusedColumn || fullRow) && (PaintInfo.PaintOptions & poDrawFocusRect) &&
        (Focused() || (paint & toPopupMode)) && node == FFocusedNode &&
        (PaintInfo.Column == FFocusedColumn || (!extendedFocus && fullRow && theme))) {
        TRect focusRect = (!extendedFocus && fullRow && theme) ? rowRect
                          : gridExtensions                     ? PaintInfo.CellRect
                                                               : inner;
        if (theme)
            InflateRect(&focusRect, -1, -1);
        HDC dc = canvas->Handle();
        COLORREF oldText = SetTextColor(dc, RGB(255, 255, 255)), oldBack = SetBkColor(dc, RGB(0, 0, 0));
        DrawFocusRect(dc, &focusRect);
        SetTextColor(dc, oldText);
        SetBkColor(dc, oldBack);
    }
}

void TBaseDataTree::PaintDropMark(TCanvas* Canvas, PDataNode, const TRect& R)
{
    if (FLastDropMode != dmAbove && FLastDropMode != dmBelow)
        return;
    TPenStyle oldPen = Canvas->Pen()->Style();
    TColor oldBrush = Canvas->Brush()->Color();
    Canvas->Pen()->SetStyle(psClear);
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(FColors->DropMarkColor());
    int l = R.left, t = R.top, r = R.right, b = R.bottom;
    if (FLastDropMode == dmAbove)
        Canvas->Polygon({TPoint(l + 2, t), TPoint(r - 2, t), TPoint(r - 2, t + 6), TPoint(r - 6, t + 2),
                         TPoint(l + 6, t + 2), TPoint(l + 2, t + 6)});
    else
        Canvas->Polygon({TPoint(l + 2, b - 1), TPoint(r - 2, b - 1), TPoint(r - 2, b - 8),
                         TPoint(r - 7, b - 3), TPoint(l + 7, b - 3), TPoint(l + 2, b - 8)});
    Canvas->Pen()->SetStyle(oldPen);
    Canvas->Brush()->SetColor(oldBrush);
}

void TBaseDataTree::PaintSelectionRectangle(TCanvas* Target, int WindowOrgX, const TRect& SelectionRect,
                                            TRect TargetRect)
{
    if ((FDrawSelectionMode == smBlendedRectangle || HasState(tsUseThemes)) && Globals.MMXAvailable) {
        TargetRect.Offset(WindowOrgX, 0);
        TRect normal = Normalized(SelectionRect), blendRect;
        if (!IntersectRect(&blendRect, &normal, &TargetRect))
            return;
        blendRect.Offset(-WindowOrgX, 0);
        AlphaBlendRect(nullptr, Target->Handle(), blendRect, POINT{0, 0}, abmMasterAlphaAndColor,
                       FSelectionBlendFactor, int(ColorToColorRef(FColors->SelectionRectangleBlendColor())));
        Target->Brush()->SetStyle(bsSolid);
        Target->Brush()->SetColor(FColors->SelectionRectangleBorderColor());
        Target->FrameRect(SelectionRect);
        return;
    }
    HDC dc = Target->Handle();
    COLORREF oldText = SetTextColor(dc, RGB(255, 255, 255)), oldBack = SetBkColor(dc, RGB(0, 0, 0));
    RECT r = SelectionRect;
    DrawFocusRect(dc, &r);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
}

void TBaseDataTree::PaintTree(TCanvas* TargetCanvas, TRect Window, TPoint Target,
                              TVTInternalPaintOptions PaintOptions, TPixelFormat PixelFormat)
{
    if (HasState(tsPainting))
        return;
    DoStateChange(TS(tsPainting));
    try {
        PaintRows(TargetCanvas, Window, Target, PaintOptions, PixelFormat);
    } catch (...) {
        // The painting's own error is the one the caller hears of; the closing event still runs.
        try {
            DoAfterPaint(TargetCanvas);
        } catch (...) {
        }
        DoStateChange(0, TS(tsPainting));
        throw;
    }
    struct TLeave {
        TBaseDataTree* Tree;
        ~TLeave() { Tree->DoStateChange(0, TS(tsPainting)); }
    } leave{this};
    DoAfterPaint(TargetCanvas);
}

void TBaseDataTree::PaintRows(TCanvas* TargetCanvas, TRect Window, TPoint Target,
                              TVTInternalPaintOptions PaintOptions, TPixelFormat PixelFormat)
{
    DoBeforePaint(TargetCanvas);
    TVTPaintOptions paint = FOptions->PaintOptions();
    TDataTreeColumns& columns = FHeader->Columns();
    HDC targetDC = TargetCanvas->Handle();

    TBitmap buffer;
    bool need32 = Globals.MMXAvailable && (FDrawSelectionMode == smBlendedRectangle ||
                                           HasState(tsUseThemes) || (paint & toUseBlendedSelection));
    buffer.SetPixelFormat(need32 ? pf32bit : PixelFormat);
    TVTPaintInfo pi;
    pi.Canvas = buffer.Canvas();

    TRect selectionRect = Normalized(FNewSelRect);
    bool drawSelectionRect = HasState(tsDrawSelecting) && !selectionRect.IsEmpty();
    int maxRight = std::max(ClientWidth(), RangeX());
    TRect r(0, 0, maxRight, 0);
    int bufferWidth = Window.Width();
    bool useBackground = (paint & toShowBackground) && dynamic_cast<TBitmap*>(FBackground->Graphic()) &&
                         (PaintOptions & poBackground);
    bool showImages = FImages != nullptr, showStateImages = FStateImages != nullptr;
    bool showCheckImages = FCheckImages && (FOptions->MiscOptions() & toCheckSupport);
    bool useColumns = FHeader->HasColumns();
    bool fixedIndent = (paint & toFixedIndent) != 0;
    if ((paint & toAlwaysHideSelection) || (!Focused() && (paint & toHideSelection)))
        PaintOptions &= ~poDrawSelection;
    if (paint & toHideFocusRect)
        PaintOptions &= ~poDrawFocusRect;

    int nodeTop = 0;
    PDataNode node = GetNodeAt(0, Window.top, false, nodeTop);
    if (!node)
        nodeTop = Window.top;
    if (drawSelectionRect)
        selectionRect.Offset(0, -nodeTop);
    int maximumRight = Target.x + Window.Width(), maximumBottom = Target.y + Window.Height();
    int firstTop = Target.y - (Window.top - nodeTop);
    TRect targetRect(Target.x, firstTop, maximumRight, firstTop);
    TColumnIndex firstColumn = InvalidColumn;
    // Halves go to the even neighbour, the default rounding of the floating-point unit.
    int baseButtonX = node ? int(std::nearbyint((int(FIndent) - FPlusBM->Width()) / 2.0)) : 0;

    HDC dc = nullptr;
    TLineImage lineImage; // reused row after row
    while (node) {
        int selectLevel = BuildLineImage(node, lineImage);
        int indentSize = int(lineImage.size());
        int buttonX = fixedIndent ? baseButtonX : baseButtonX + (indentSize - 1) * int(FIndent);
        InitIfNeeded(node);
        if ((node->States & vsSelected) && !(paint & toChildrenAbove))
            ++selectLevel;
        MeasureItemHeight(pi.Canvas, node);
        int nodeHeight = node->NodeHeight;
        pi.BrushOrigin = TPoint(Window.left & 1, nodeTop & 1);
        nodeTop += nodeHeight;
        targetRect.bottom = targetRect.top + nodeHeight;

        if (selectLevel > 0 || !(PaintOptions & poSelectedOnly)) {
            if (buffer.Height() != nodeHeight || buffer.Width() != bufferWidth) {
                buffer.SetSize(bufferWidth, 0);
                buffer.SetSize(bufferWidth, nodeHeight);
                dc = buffer.Canvas()->Handle();
                SetMapMode(dc, GetMapMode(targetDC));
                SetWindowOrgEx(dc, Window.left, 0, nullptr);
                r.bottom = nodeHeight;
            }
            SetBrushOrgEx(dc, pi.BrushOrigin.x, pi.BrushOrigin.y, nullptr);
            int vAlign, buttonY;
            ComputeNodeAlignment(showImages, showStateImages, node, vAlign, buttonY);
            pi.Node = node;
            if (!DoBeforeItemPaint(pi.Canvas, node, r)) {
                pi.PaintOptions = PaintOptions;
                EraseNodeBackground(pi, useBackground, true,
                                    TRect(Window.left, targetRect.top, Window.right, targetRect.bottom));
                pi.CellRect = r;
                if (useColumns) {
                    pi.Column = columns.GetFirstVisibleColumn();
                    if (columns.IsValidColumn(pi.Column)) {
                        pi.CellRect.right = pi.CellRect.left + columns[pi.Column].Width();
                        pi.Position = columns[pi.Column].Position();
                    } else
                        pi.Position = 0;
                }
                TColumnIndex nextNonEmpty = InvalidColumn;
                bool selected = (node->States & vsSelected) != 0;
                while ((pi.Column > InvalidColumn || !useColumns) && pi.CellRect.left < Window.right) {
                    TDataTreeColumn* column = nullptr;
                    if (useColumns) {
                        pi.Column = columns.ColumnFromPosition(pi.Position);
                        column = &columns[pi.Column];
                        if (firstColumn == InvalidColumn)
                            firstColumn = pi.Column;
                        pi.BidiMode = column->BiDiMode();
                        pi.Alignment = column->Alignment();
                    } else {
                        pi.Column = NoColumn;
                        pi.BidiMode = bdLeftToRight;
                        pi.Alignment = FAlignment;
                    }
                    bool editedCell = HasState(tsEditing) && node == FFocusedNode &&
                                      (pi.Column == FEditColumn || !useColumns);
                    pi.PaintOptions = PaintOptions;
                    if (editedCell)
                        pi.PaintOptions &= ~poDrawSelection;
                    if (!useColumns ||
                        (selected && (FOptions->SelectionOptions() & toFullRowSelect) &&
                         (pi.PaintOptions & poDrawSelection)) ||
                        (column->Options() & coParentColor))
                        pi.PaintOptions &= ~poColumnColor;
                    bool isMainColumn = pi.Column == FHeader->MainColumn();
                    bool rtl = pi.BidiMode != bdLeftToRight;
                    if (rtl)
                        pi.Alignment = Mirrored(pi.Alignment);
                    bool visible = !useColumns || (column->Options() & coVisible);
                    if (visible && (!(PaintOptions & poMainOnly) || isMainColumn)) {
                        AdjustPaintCellRect(pi, nextNonEmpty);
                        if (pi.CellRect.right > Window.left) {
                            pi.NodeWidth = GetNodeWidth(pi.Canvas, node, pi.Column);
                            pi.ContentRect = pi.CellRect;
                            if (rtl)
                                pi.ContentRect.right -= FMargin;
                            else
                                pi.ContentRect.left += FMargin;
                            TCellImageInfo& check = pi.ImageInfo[cisCheck];
                            TCellImageInfo& state = pi.ImageInfo[cisState];
                            TCellImageInfo& normal = pi.ImageInfo[cisNormal];
                            check.ImageIndex = -1;
                            if (showCheckImages && isMainColumn) {
                                check.ImageIndex = GetCheckImageIndex(node);
                                if (check.ImageIndex >= 0) {
                                    check.ImageList = FCheckImages;
                                    check.Ghosted = false;
                                    PlaceCellImage(FCheckImages, rtl, check, pi.ContentRect, vAlign);
                                }
                            }
                            state.ImageIndex = -1;
                            if (showStateImages) {
                                GetImageIndex(pi, ikState, cisState, FStateImages);
                                if (state.ImageIndex >= 0)
                                    PlaceCellImage(state.ImageList, rtl, state, pi.ContentRect, vAlign);
                            }
                            normal.ImageIndex = -1;
                            if (showImages) {
                                GetImageIndex(pi, selected ? ikSelected : ikNormal, cisNormal, FImages);
                                if (normal.ImageIndex >= 0)
                                    PlaceCellImage(normal.ImageList, rtl, normal, pi.ContentRect, vAlign);
                            }
                            int levels = fixedIndent ? 1 : indentSize;
                            if (isMainColumn)
                                ShiftContentByIndent(pi, levels);
                            if (useColumns)
                                RestrictPaintArea(pi.Canvas, pi.CellRect);
                            if ((pi.PaintOptions & poGridLines) && (paint & toShowHorzGridLines)) {
                                pi.Canvas->Font()->SetColor(FColors->GridLineColor());
                                int bottom = pi.CellRect.bottom - 1;
                                if (isMainColumn && FLineMode == lmBands) {
                                    if (rtl)
                                        DrawDottedHLine(pi, pi.CellRect.left,
                                                        pi.CellRect.right - levels * int(FIndent) - 1,
                                                        bottom);
                                    else
                                        DrawDottedHLine(pi, pi.CellRect.left + levels * int(FIndent),
                                                        pi.CellRect.right - 1, bottom);
                                } else
                                    DrawDottedHLine(pi, pi.CellRect.left, pi.CellRect.right, bottom);
                                --pi.CellRect.bottom;
                                --pi.ContentRect.bottom;
                            }
                            if (useColumns && (pi.PaintOptions & poGridLines) &&
                                (paint & toShowVertGridLines) &&
                                (!(FHeader->Options() & hoAutoResize) ||
                                 int(pi.Position) < columns.Count() - 1)) {
                                if (!(rtl && ColumnIsEmpty(node, pi.Column))) {
                                    pi.Canvas->Font()->SetColor(FColors->GridLineColor());
                                    DrawDottedVLine(pi, pi.CellRect.top, pi.CellRect.bottom,
                                                    pi.CellRect.right - 1);
                                }
                                --pi.CellRect.right;
                                --pi.ContentRect.right;
                            }
                            PrepareCell(pi, Window.left, bufferWidth);
                            if (isMainColumn) {
                                if (paint & toShowTreeLines)
                                    PaintTreeLines(pi, vAlign, levels, lineImage);
                                if ((paint & toShowButtons) && (node->States & vsHasChildren) &&
                                    !((node->States & vsAllChildrenHidden) &&
                                      (FOptions->AutoOptions() & toAutoHideButtons)))
                                    PaintNodeButton(pi.Canvas, node, pi.Column, pi.CellRect, buttonX, buttonY,
                                                    pi.BidiMode);
                                if (check.ImageIndex >= 0)
                                    PaintCheckImage(pi);
                            }
                            if (state.ImageIndex >= 0)
                                PaintImage(pi, cisState, false);
                            if (normal.ImageIndex >= 0)
                                PaintImage(pi, cisNormal, true);
                            if (!editedCell)
                                PaintNode(pi);
                            DoAfterCellPaint(pi.Canvas, node, pi.Column, pi.CellRect);
                        }
                    } else if (useColumns)
                        nextNonEmpty = columns.GetNextVisibleColumn(pi.Column);
                    if (!useColumns)
                        break;
                    SelectClipRgn(pi.Canvas->Handle(), nullptr);
                    if (pi.CellRect.left >= Window.right || nextNonEmpty == InvalidColumn)
                        break;
                    pi.Column = nextNonEmpty;
                    pi.Position = columns[nextNonEmpty].Position();
                    if (columns[nextNonEmpty].Options() & coVisible) {
                        int left, right;
                        columns.GetColumnBounds(nextNonEmpty, left, right);
                        pi.CellRect.left = left;
                        pi.CellRect.right = right;
                        pi.CellRect.bottom = nodeHeight;
                        pi.ContentRect.bottom = nodeHeight;
                    }
                }
                DoAfterItemPaint(pi.Canvas, node, r);
                if (node == FDropTargetNode && (paint & toShowDropmark) && (pi.PaintOptions & poDrawDropMark))
                    PaintDropMark(pi.Canvas, node, r);
            }
            if (drawSelectionRect)
                PaintSelectionRectangle(pi.Canvas, Window.left, selectionRect,
                                        TRect(0, 0, bufferWidth, nodeHeight));
            GdiFlush();
            BitBlt(targetDC, targetRect.left, targetRect.top, bufferWidth, nodeHeight, dc, Window.left, 0,
                   SRCCOPY);
        }
        targetRect.top += nodeHeight;
        if (targetRect.top >= maximumBottom)
            break;
        if (drawSelectionRect)
            selectionRect.Offset(0, -nodeHeight);
        node = GetNextVisible(node, true);
    }

    if (targetRect.top >= maximumBottom)
        return;
    // The area below the last row.
    int baseOffset = Target.x;
    Target = targetRect.TopLeft();
    TRect rest(Target.x, 0, Target.x, maximumBottom - Target.y);
    targetRect = TRect(0, 0, maximumRight - Target.x, maximumBottom - Target.y);
    buffer.SetPixelFormat(pf32bit);
    buffer.SetSize(targetRect.right, targetRect.bottom);
    dc = buffer.Canvas()->Handle();
    SetWindowOrgEx(dc, Target.x, 0, nullptr);
    if (!DoPaintBackground(pi.Canvas, targetRect)) {
        if (useBackground) {
            SetWindowOrgEx(dc, 0, 0, nullptr);
            if (paint & toStaticBackground)
                DrawStaticBackground(FBackground->Bitmap(), pi.Canvas, Target, targetRect);
            else
                DrawTiledBackground(FBackground->Bitmap(), pi.Canvas, Target, targetRect);
        } else if (useColumns) {
            if (firstColumn == InvalidColumn) {
                for (TColumnIndex c = columns.GetFirstVisibleColumn(); c > InvalidColumn;
                     c = columns.GetNextVisibleColumn(c))
                    if (columns[c].Left() + columns[c].Width() > targetRect.left) {
                        firstColumn = c;
                        break;
                    }
            }
            if (firstColumn > InvalidColumn) {
                rest.left = columns[firstColumn].Left();
                rest.right = rest.left + columns[firstColumn].Width();
            }
            pi.Canvas->Font()->SetColor(FColors->GridLineColor());
            bool gridLines = (PaintOptions & poGridLines) && (paint & toFullVertGridLines) &&
                             (paint & toShowVertGridLines);
            bool autoResize = (FHeader->Options() & hoAutoResize) != 0;
            int limit = targetRect.right + Target.x;
            while (firstColumn > InvalidColumn && rest.left < limit) {
                const TDataTreeColumn& column = columns[firstColumn];
                if (gridLines && (!autoResize || firstColumn < columns.Count() - 1)) {
                    DrawDottedVLine(pi, rest.top, rest.bottom, rest.right - 1);
                    --rest.right;
                }
                FillColor(pi.Canvas, rest,
                          (column.Options() & coParentColor) ? Color() : ColumnColorToColor(column.Color()));
                firstColumn = columns.GetNextVisibleColumn(firstColumn);
                if (firstColumn > InvalidColumn) {
                    rest.left = columns[firstColumn].Left();
                    rest.right = rest.left + columns[firstColumn].Width();
                }
            }
            if (rest.right < limit) {
                int from = rest.right + (gridLines && !autoResize ? 1 : 0);
                FillColor(pi.Canvas, TRect(from, rest.top, limit, rest.bottom), Color());
            }
            SetWindowOrgEx(dc, 0, 0, nullptr);
        } else
            FillColor(pi.Canvas, targetRect, Color());
    }
    SetWindowOrgEx(dc, 0, 0, nullptr);
    if (drawSelectionRect) {
        TRect band = Normalized(FNewSelRect);
        band.Offset(baseOffset - Target.x - Window.left, FOffsetY - Target.y);
        SetBrushOrgEx(dc, 0, Target.x & 1, nullptr);
        PaintSelectionRectangle(pi.Canvas, 0, band, targetRect);
    }
    GdiFlush();
    BitBlt(targetDC, Target.x, Target.y, targetRect.Width(), targetRect.Height(), dc, 0, 0, SRCCOPY);
}

void TBaseDataTree::Paint()
{
    if (FUpdateRect.IsEmpty())
        return;
    TCanvas* canvas = Canvas();
    TDataTreeColumns& columns = FHeader->Columns();
    int fixedWidth = FHeader->HasColumns() ? columns.GetVisibleFixedWidth() : 0;
    if (fixedWidth == 0) {
        TRect window = FUpdateRect;
        TPoint target = window.TopLeft();
        window.Offset(FEffectiveOffsetX, -FOffsetY);
        PaintTree(canvas, window, target, WindowPaintOptions, pfDevice);
        return;
    }
    // Fixed columns do not scroll horizontally: they are painted on their own.
    TRect client = ClientRect();
    TRect window = client;
    window.right = fixedWidth;
    TPoint target = window.TopLeft();
    window.Offset(0, -FOffsetY);
    PaintTree(canvas, window, target, WindowPaintOptions, pfDevice);
    if (fixedWidth <= client.right) {
        window = client;
        window.left = fixedWidth;
        target = window.TopLeft();
        window.Offset(FEffectiveOffsetX, -FOffsetY);
        PaintTree(canvas, window, target, WindowPaintOptions, pfDevice);
    }
}

void TBaseDataTree::WMPaint(TMessage& Message)
{
    // A drag image over the tree would be painted over and then restored with stale pixels.
    bool dragging = HasState(tsVCLDragging);
    if (dragging)
        ImageList_DragShowNolock(FALSE);
    if (Message.WParam)
        FUpdateRect = ClientRect();
    else if (!GetUpdateRect(FHandle, &FUpdateRect, TRUE))
        FUpdateRect = TRect();
    struct TShowAgain {
        bool Dragging;
        ~TShowAgain()
        {
            if (Dragging)
                ImageList_DragShowNolock(TRUE);
        }
    } showAgain{dragging};
    TCustomControl::Dispatch(Message);
}

void TBaseDataTree::WMPrintClient(TMessage& Message)
{
    if ((Message.LParam & PRF_CHECKVISIBLE) && !IsWindowVisible(FHandle))
        return;
    TRect window = ClientRect();
    window.Offset(FEffectiveOffsetX, -FOffsetY);
    TCanvas canvas;
    canvas.SetHandle(reinterpret_cast<HDC>(Message.WParam));
    struct TDetach {
        TCanvas& Canvas;
        ~TDetach() { Canvas.SetHandle(nullptr); }
    } detach{canvas};
    PaintTree(&canvas, window, TPoint(0, 0), PrintClientPaintOptions, pfDevice);
    Message.Result = 0;
}

// ============================================================================================== printing

int TBaseDataTree::RangeY() const
{
    int64_t range = int64_t(FRoot->TotalHeight) + FBottomSpace - FRoot->NodeHeight;
    return int(std::clamp<int64_t>(range, 0, INT_MAX));
}

TRect TBaseDataTree::GetTreeRect()
{
    return TRect(0, 0, std::max(ClientWidth(), RangeX()), std::max(ClientHeight(), RangeY()));
}

void TBaseDataTree::SetBottomSpace(unsigned Value)
{
    if (Value == FBottomSpace)
        return;
    FBottomSpace = Value;
    UpdateScrollBars(true);
}

void TBaseDataTree::SetAnimationDuration(unsigned Value)
{
    FAnimationDuration = Value;
    TVTAnimationOptions options = FOptions->AnimationOptions();
    FOptions->SetAnimationOptions(Value ? options | toAnimatedToggle : options & ~toAnimatedToggle);
}

void TBaseDataTree::Print(TTreePrinter* Printer, bool PrintHeader)
{
    if (!Printer)
        return;
    BeginUpdate();
    TFont savedFont;
    savedFont.Assign(Font());
    TColor savedColor = Color();
    // Font, colour and the update bracket come back whatever happens on the way.
    struct TRestore {
        TBaseDataTree* Tree;
        TFont& Font;
        TColor Color;
        ~TRestore()
        {
            Tree->Font()->Assign(&Font);
            Tree->SetColor(Color);
            Tree->EndUpdate();
        }
    } restore{this, savedFont, savedColor};
    Font()->SetQuality(fqAntialiased);

    TRect treeRect = GetTreeRect();
    bool withHeader = PrintHeader && (FHeader->Options() & hoVisible);
    int headerHeight = withHeader ? FHeader->Height() : 0;
    TBitmap image(treeRect.Width(), treeRect.Height() + headerHeight, pf32bit);
    SetColor(clWhite);
    if (withHeader)
        PaintHeader(image.Canvas()->Handle(), TRect(0, 0, image.Width(), headerHeight), 0);
    PaintTree(image.Canvas(), TRect(0, 0, image.Width(), image.Height()), TPoint(0, headerHeight),
              poGridLines, pf32bit);
    SetColor(savedColor);

    Printer->BeginDoc();
    TCanvas* printerCanvas = Printer->Canvas();
    printerCanvas->Font()->Assign(Font());
    TBitmap measure(1, 1, pf32bit);
    measure.Canvas()->Font()->Assign(Font());
    double scale =
        double(printerCanvas->TextHeight(L"Tj")) / std::max(1, measure.Canvas()->TextHeight(L"Tj"));
    if (scale <= 0)
        scale = 1;
    // A page is at least one image pixel, so a printer that reports no page size cannot stall the loop.
    int pageWidth = std::max(1, int(std::nearbyint(Printer->PageWidth() / scale)));
    int pageHeight = std::max(1, int(std::nearbyint(Printer->PageHeight() / scale)));
    // Pages that would hold nothing of the image are not printed.
    int lastColumn = (image.Width() - 1) / pageWidth, lastRow = (image.Height() - 1) / pageHeight;
    TBitmap page(pageWidth, pageHeight, pf32bit);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = pageWidth;
    info.bmiHeader.biHeight = pageHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    for (int y = 0; y <= lastRow; ++y) {
        for (int x = 0; x <= lastColumn; ++x) {
            FillColor(page.Canvas(), TRect(0, 0, pageWidth, pageHeight), clWhite);
            // The last pages of a row or column take only what is left of the image; the rest stays white.
            int w = std::min(pageWidth, image.Width() - x * pageWidth);
            int h = std::min(pageHeight, image.Height() - y * pageHeight);
            BitBlt(page.Canvas()->Handle(), 0, 0, w, h, image.Canvas()->Handle(), x * pageWidth,
                   y * pageHeight, SRCCOPY);
            GdiFlush();
            StretchDIBits(printerCanvas->Handle(), 0, 0, Printer->PageWidth(), Printer->PageHeight() - 1, 0,
                          0, pageWidth, pageHeight, page.ScanLine(pageHeight - 1), &info, DIB_RGB_COLORS,
                          SRCCOPY);
            if (x < lastColumn)
                Printer->NewPage();
        }
        if (y < lastRow)
            Printer->NewPage();
    }
    Printer->EndDoc();
}
