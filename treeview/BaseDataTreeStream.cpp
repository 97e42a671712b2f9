// The tree stream: saving and loading nodes in chunks without recursion, with every size checked against
// the stream before anything is allocated. Part of TBaseDataTree (BaseDataTree.h).
#include "treeview/BaseDataTree.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "treeview/DataTreeHeader.h"

namespace {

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
constexpr uint16_t TreeStreamMagic[6] = {0x2045, 'V', 'T', TreeStreamVersion, ' ', 0x2046};

// The smallest node chunk a stream of the given version can hold: node header, base header and body.
int64_t MinNodeChunkSize(int Version)
{
    return 2 * ChunkHeaderSize + (Version >= 2 ? BaseChunkBodySize : OldBaseChunkBodySize);
}

void WriteInt32(TStream& S, int32_t V)
{
    S.WriteBuffer(&V, 4);
}

} // namespace

// ============================================================================================== stream

void TBaseDataTree::SaveToStream(TStream& Stream, PDataNode Node)
{
    TTreeCall call(*this);
    CheckOwnNode(Node);
    // The stream holds counts and sizes written before the nodes they describe: OnSaveNode may not take
    // away or move a node the writing still has to reach (refused before anything changes).
    TWalkGuard saving(*this);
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
    TTreeCall call(*this);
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
    TTreeCall call(*this);
    CheckOwnNode(TargetNode);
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
    uint64_t oldHeight = Node->TotalHeight;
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
        // The reader holds the node and its open parents across OnLoadNode: taking any of them away (or
        // clearing the tree) is refused before anything changes, and the load stops with that error.
        TWalkGuard reading(*this);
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
    ShapeChanged();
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
    ShapeChanged();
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
