// The tree's side of the clipboard: the formats it offers, rendering its nodes into a data object's
// medium, cut, copy and paste through the system's OLE clipboard, and inserting tree data from any data
// object (paste and drop). Part of TBaseDataTree; the data object itself lives in TreeDataObject.

#include <windows.h>

#include <cstring>
#include <utility>
#include <vector>

#include "treeview/BaseDataTreeExchange.h"

// =========================================================================================== exchange data

TBaseDataTree::TExchangeData* TBaseDataTree::NewExchangeData(TBaseDataTree* Tree)
{
    RegisterLiveTree(Tree);
    return new TExchangeData(Tree);
}

void TBaseDataTree::TExchangeDeleter::operator()(TExchangeData* Data) const
{
    TBaseDataTree* tree = Data->ClipboardFormats.Owner();
    // A cut or copy on the clipboard names this tree: the clipboard is emptied so that it never refers to
    // a tree that is gone. The tree leaves the live set first, so the data object's release finds no owner.
    bool ownsClipboard = false;
    if (tree->TreeStates() & TS(tsCutPending, tsCopyPending)) {
        IDataObject* current = nullptr;
        if (OleGetClipboard(&current) == S_OK) {
            ownsClipboard = tree->GetTreeFromDataObject(current) == tree;
            current->Release();
        }
    }
    UnregisterLiveTree(tree);
    if (ownsClipboard)
        OleSetClipboard(nullptr);
    delete Data;
}

TClipboardFormats& TBaseDataTree::ClipboardFormats() const
{
    return FExchange->ClipboardFormats;
}

void TBaseDataTree::SetClipboardFormats(const TStrings& Value)
{
    TClipboardFormats& formats = FExchange->ClipboardFormats;
    formats.Clear();
    for (int i = 0; i < Value.Count(); ++i)
        formats.Add(Value.Get(i));
}

// ================================================================================================ formats

void TBaseDataTree::GetNativeClipboardFormats(TFormatEtcArray& Formats)
{
    ClipboardFormatRegistry().EnumerateFormats(this, Formats, &FExchange->ClipboardFormats);
    DoGetUserClipboardFormats(Formats);
}

void TBaseDataTree::DoGetUserClipboardFormats(TFormatEtcArray& Formats)
{
    if (OnGetUserClipboardFormats)
        Fire(OnGetUserClipboardFormats, this, Formats);
}

HRESULT TBaseDataTree::DoRenderOLEData(const FORMATETC& FormatEtcIn, STGMEDIUM& Medium, bool ForClipboard)
{
    HRESULT result = E_FAIL;
    if (OnRenderOLEData)
        Fire(OnRenderOLEData, this, FormatEtcIn, Medium, ForClipboard, result);
    return result;
}

IDataObject* TBaseDataTree::DoCreateDataObject()
{
    IDataObject* result = nullptr;
    if (OnCreateDataObject)
        Fire(OnCreateDataObject, this, result);
    return result;
}

namespace {

// The nodes of a tree in pre-order that carry Flag; with Resolve the subtree of a found node is skipped.
// The walk initializes nothing.
template <class Tree> std::vector<PDataNode> CollectMarked(Tree& T, TDataNodeStates Flag, bool Resolve)
{
    std::vector<PDataNode> result;
    PDataNode run = T.GetFirstNoInit();
    while (run) {
        if (run->States & Flag) {
            // Grows by a tenth, at least to 100 entries, as marked sets tend to be either tiny or huge.
            if (result.size() == result.capacity())
                result.reserve(result.size() < 100 ? 100 : result.size() + result.size() / 10);
            result.push_back(run);
            if (Resolve) {
                // Next node after this subtree: the next sibling of the node or of its nearest ancestor.
                PDataNode n = run;
                while (n != T.RootNode() && !n->NextSibling)
                    n = n->Parent;
                run = n == T.RootNode() ? nullptr : n->NextSibling;
                continue;
            }
        }
        run = T.GetNextNoInit(run);
    }
    return result;
}

} // namespace

std::vector<PDataNode> TBaseDataTree::GetSortedCutCopySet(bool Resolve)
{
    return CollectMarked(*this, vsCutOrCopy, Resolve);
}

HRESULT TBaseDataTree::RenderOLEData(const FORMATETC& FormatEtcIn, STGMEDIUM& Medium, bool ForClipboard)
{
    Medium = STGMEDIUM{};
    if (FormatEtcIn.cfFormat != TreeClipboardFormats().TreeData ||
        !(FormatEtcIn.tymed & (TYMED_ISTREAM | TYMED_HGLOBAL)))
        return DoRenderOLEData(FormatEtcIn, Medium, ForClipboard);
    std::vector<PDataNode> nodes =
        ForClipboard ? GetSortedCutCopySet(true) : CollectMarked(*this, vsSelected, true);
    if (FormatEtcIn.tymed & TYMED_ISTREAM) {
        IStream* stream = nullptr;
        HRESULT result = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        if (FAILED(result))
            return result;
        try {
            TIStreamAdapter adapter(stream);
            for (PDataNode node : nodes)
                WriteNode(adapter, node);
            adapter.Seek(0, soBeginning);
        } catch (...) {
            stream->Release();
            throw;
        }
        Medium.tymed = TYMED_ISTREAM;
        Medium.pstm = stream;
        return S_OK;
    }
    TMemoryStream data;
    for (PDataNode node : nodes)
        WriteNode(data, node);
    if (data.GetSize() == 0)
        return E_FAIL;
    uint32_t size = uint32_t(data.GetSize());
    HGLOBAL block = GlobalAlloc(GMEM_SHARE | GMEM_MOVEABLE | GMEM_ZEROINIT, size + 4);
    if (!block)
        return E_OUTOFMEMORY;
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    std::memcpy(bytes, &size, 4);
    std::memcpy(bytes + 4, data.Memory(), size);
    GlobalUnlock(block);
    Medium.tymed = TYMED_HGLOBAL;
    Medium.hGlobal = block;
    return S_OK;
}

TBaseDataTree* TBaseDataTree::GetTreeFromDataObject(IDataObject* DataObject)
{
    if (!DataObject)
        return nullptr;
    FORMATETC format{TreeClipboardFormats().TreeReference, nullptr, DVASPECT_CONTENT, -1,
                     TYMED_HGLOBAL | TYMED_ISTREAM};
    STGMEDIUM medium{};
    if (DataObject->GetData(&format, &medium) != S_OK)
        return nullptr;
    TBaseDataTree* result = nullptr;
    if (medium.tymed == TYMED_HGLOBAL && GlobalSize(medium.hGlobal) >= 8) {
        if (auto* record = static_cast<const uint32_t*>(GlobalLock(medium.hGlobal))) {
            // Another process's tree is never touched, and a stale address of ours names no tree.
            if (record[0] == GetCurrentProcessId())
                result = FindLiveTree(record[1]);
            GlobalUnlock(medium.hGlobal);
        }
    }
    ReleaseStgMedium(&medium);
    return result;
}

// ======================================================================================= cut, copy, paste

void TBaseDataTree::MarkCutCopyNodes()
{
    if (!SelectedCount())
        return;
    for (PDataNode node : CollectMarked(*this, vsSelected, false))
        if (!(node->States & vsDisabled))
            node->States |= vsCutOrCopy;
}

void TBaseDataTree::CopyToClipBoard()
{
    if (!SelectedCount())
        return;
    auto* data = new TVTDataObject(this, true);
    // Taking the clipboard releases the object it held, whose release clears the marks of an earlier cut
    // or copy; only then are the new marks set.
    HRESULT result = OleSetClipboard(data);
    data->Release();
    if (result != S_OK)
        return;
    MarkCutCopyNodes();
    DoStateChange(TS(tsCopyPending));
    Invalidate();
}

void TBaseDataTree::CutToClipBoard()
{
    if (!SelectedCount() || IsReadOnly())
        return;
    auto* data = new TVTDataObject(this, true);
    HRESULT result = OleSetClipboard(data);
    data->Release();
    if (result != S_OK)
        return;
    MarkCutCopyNodes();
    DoStateChange(TS(tsCutPending), TS(tsCopyPending));
    Invalidate();
}

bool TBaseDataTree::PasteFromClipboard()
{
    if (IsReadOnly())
        return false;
    IDataObject* data = nullptr;
    if (OleGetClipboard(&data) != S_OK || !data)
        RaiseTreeError(L"Clipboard operation failed.", 2007);
    TComPtr<IDataObject> holder(data);
    TBaseDataTree* source = GetTreeFromDataObject(data);
    bool moving = source && source->HasState(tsCutPending);
    bool result = ProcessOLEData(source, data, FocusedNode(), FDefaultPasteMode, moving);
    // A cut pasted in this process moves its nodes themselves, so the source deletes nothing afterwards:
    // a node that went left it with its move, and one that stayed (refused, or unable to go) is still the
    // only copy of its data. A paste that moved nothing leaves the cut pending.
    if (moving && result && source == this)
        DoStateChange(0, TS(tsCutPending));
    return result;
}

void TBaseDataTree::CancelCutOrCopy()
{
    if (TreeStates() & TS(tsCutPending, tsCopyPending))
        for (PDataNode run = GetFirstNoInit(); run; run = GetNextNoInit(run))
            run->States &= ~vsCutOrCopy;
    DoStateChange(0, TS(tsCutPending, tsCopyPending));
}

void TBaseDataTree::FinishCutOrCopy()
{
    if (!HasState(tsCutPending))
        return;
    // The cut nodes go from here, but the clipboard keeps them for whoever pastes next.
    std::vector<PDataNode> nodes = GetSortedCutCopySet(true);
    FlushClipboard();
    BeginUpdate();
    try {
        for (PDataNode node : nodes)
            DeleteNode(node, true);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    DoStateChange(0, TS(tsCutPending));
}

void TBaseDataTree::FlushClipboard()
{
    if (!(TreeStates() & TS(tsCutPending, tsCopyPending)))
        return;
    DoStateChange(TS(tsClipboardFlushing));
    // Another program may hold the clipboard open for a moment (while it pastes). Without the flush the
    // clipboard would keep an object whose nodes are about to go, so it waits for the clipboard a bounded
    // while, answering the messages other programs send meanwhile.
    constexpr DWORD FlushPatienceMs = 500, FlushRetryMs = 10;
    DWORD start = GetTickCount();
    while (OleFlushClipboard() == CLIPBRD_E_CANT_OPEN && GetTickCount() - start < FlushPatienceMs) {
        MsgWaitForMultipleObjectsEx(0, nullptr, FlushRetryMs, QS_SENDMESSAGE, 0);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    CancelCutOrCopy();
    DoStateChange(0, TS(tsClipboardFlushing));
}

void TBaseDataTree::FlushClipboardBeforeLoss(PDataNode Node, bool ChildrenOnly)
{
    if (!(TreeStates() & TS(tsCutPending, tsCopyPending)) || HasState(tsClipboardFlushing))
        return;
    // Only the subtree is looked at: what goes is all the caller walks anyway.
    bool marked = !ChildrenOnly && (Node->States & vsCutOrCopy);
    for (PDataNode n = Node->FirstChild; n && !marked;) {
        marked = (n->States & vsCutOrCopy) != 0;
        if (n->FirstChild) {
            n = n->FirstChild;
            continue;
        }
        while (n != Node && !n->NextSibling)
            n = n->Parent;
        n = n == Node ? nullptr : n->NextSibling;
    }
    if (marked)
        FlushClipboard();
}

uint32_t TBaseDataTree::CutCopyCount()
{
    uint32_t count = 0;
    for (PDataNode run = GetFirstCutCopy(); run; run = GetNextCutCopy(run))
        ++count;
    return count;
}

bool TBaseDataTree::ExecuteAction(TVTEditAction Action)
{
    switch (Action) {
    case eaSelectAll:
        SelectAll(false);
        return true;
    case eaCopy:
        CopyToClipBoard();
        return true;
    default:
        break;
    }
    if (IsReadOnly())
        return false;
    switch (Action) {
    case eaCut:
        CutToClipBoard();
        return true;
    case eaPaste:
        PasteFromClipboard();
        return true;
    case eaDelete:
        DeleteSelectedNodes();
        return true;
    default:
        return false;
    }
}

bool TBaseDataTree::UpdateAction(TVTEditAction Action, bool& Enabled)
{
    if (!Focused())
        return false;
    switch (Action) {
    case eaCut:
    case eaCopy:
    case eaDelete:
        Enabled = SelectedCount() > 0 && (Action == eaDelete || FExchange->ClipboardFormats.Count() > 0);
        return true;
    case eaPaste:
        Enabled = true;
        return true;
    case eaSelectAll:
        Enabled = (FOptions->SelectionOptions() & toMultiSelect) && VisibleCount() > 0;
        return true;
    }
    return false;
}

// ============================================================================================ inserting

bool TBaseDataTree::ProcessOLEData(TBaseDataTree* Source, IDataObject* DataObject, PDataNode TargetNode,
                                   TVTNodeAttachMode Mode, bool Optimized)
{
    CheckOwnNode(TargetNode);
    if (!DataObject)
        return false;
    FORMATETC format{TreeClipboardFormats().TreeData, nullptr, DVASPECT_CONTENT, -1,
                     TYMED_HGLOBAL | TYMED_ISTREAM};
    bool result = DataObject->QueryGetData(&format) == S_OK;
    if (!result || IsReadOnly())
        return result;
    BeginUpdate();
    result = false;
    try {
        if (!TargetNode)
            TargetNode = FRoot;
        if (TargetNode == FRoot) {
            if (Mode == amInsertBefore)
                Mode = amAddChildFirst;
            else if (Mode == amInsertAfter)
                Mode = amAddChildLast;
        }
        if (Optimized && Source) {
            std::vector<PDataNode> nodes =
                Source->HasState(tsOLEDragging) ? Source->DragSelection() : Source->GetSortedCutCopySet(true);
            bool moved = false;
            auto move = [&](PDataNode node) {
                // A node cannot go into its own subtree: it stays where it is.
                if (!HasAsParent(TargetNode, node) && TargetNode != node)
                    moved |= Source->MoveTo(node, TargetNode, Mode, false);
            };
            if (Mode == amInsertBefore || Mode == amAddChildLast)
                for (PDataNode node : nodes)
                    move(node);
            else
                for (size_t i = nodes.size(); i-- > 0;)
                    move(nodes[i]);
            // Nodes that all stayed where they were (refused, or with nowhere to go) are no paste.
            result = moved;
        } else {
            TChangeReason reason = Source == this ? crNodeCopied : crNodeAdded;
            STGMEDIUM medium{};
            if (DataObject->GetData(&format, &medium) == S_OK) {
                std::unique_ptr<TStream> stream;
                const uint8_t* locked = nullptr;
                if (medium.tymed == TYMED_ISTREAM && medium.pstm)
                    stream = std::make_unique<TIStreamAdapter>(medium.pstm);
                else if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
                    locked = static_cast<const uint8_t*>(GlobalLock(medium.hGlobal));
                    SIZE_T blockSize = GlobalSize(medium.hGlobal);
                    uint32_t count = 0;
                    if (locked && blockSize >= 4)
                        std::memcpy(&count, locked, 4);
                    // The stored count comes from whoever filled the block: it must lie inside the block.
                    if (locked && blockSize >= 4 && count <= blockSize - 4)
                        stream = std::make_unique<TOLEMemoryStream>(locked + 4, count);
                }
                try {
                    if (stream) {
                        // A paste is all or nothing: every node is read before anyone hears of one, and
                        // damaged data takes the nodes read before it away again.
                        int64_t size = stream->GetSize();
                        PDataNode dest = TargetNode;
                        std::vector<std::pair<PDataNode, PDataNode>> added; // node, where it went
                        try {
                            while (stream->GetPosition() < size) {
                                PDataNode node = AllocateNode();
                                ConnectNode(node, dest, Mode, this);
                                added.emplace_back(node, dest);
                                AddNodeFromStream(*stream, 2, node);
                                // Later nodes go after the one placed before them, so they keep their
                                // order in every mode that inserts in front of something.
                                if (Mode == amInsertAfter || Mode == amAddChildFirst) {
                                    dest = node;
                                    Mode = amInsertAfter;
                                }
                            }
                        } catch (...) {
                            for (size_t i = added.size(); i-- > 0;)
                                DeleteNode(added[i].first, true);
                            throw;
                        }
                        // Data that holds no node pastes nothing: that is no success.
                        result = !added.empty();
                        PDataNode refused = nullptr, refusedAt = nullptr;
                        for (auto [node, at] : added) {
                            // A node placed after one that was refused stands where that one would have.
                            if (at == refused)
                                at = refusedAt;
                            bool allowed = DoNodeCopying(node, at == FRoot ? nullptr : at);
                            if (allowed)
                                DoNodeCopied(node);
                            else {
                                DeleteNode(node, true);
                                refused = node;
                                refusedAt = at;
                            }
                            NotifyStructureChange(allowed ? node : nullptr, reason);
                        }
                    }
                } catch (...) {
                    if (locked)
                        GlobalUnlock(medium.hGlobal);
                    ReleaseStgMedium(&medium);
                    throw;
                }
                stream.reset();
                if (locked)
                    GlobalUnlock(medium.hGlobal);
                ReleaseStgMedium(&medium);
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    return result;
}

bool TBaseDataTree::ProcessDrop(IDataObject* DataObject, PDataNode TargetNode, DWORD& Effect,
                                TVTNodeAttachMode Mode)
{
    CheckOwnNode(TargetNode);
    if (Mode == amNoWhere) {
        Effect = DROPEFFECT_NONE;
        return false;
    }
    bool result = false;
    BeginUpdate();
    TBaseDataTree* source = GetTreeFromDataObject(DataObject);
    if (source)
        source->BeginUpdate();
    try {
        if ((Effect & DROPEFFECT_MOVE) && source) {
            result = ProcessOLEData(source, DataObject, TargetNode, Mode, !(Effect & DROPEFFECT_COPY));
            // The data is where it belongs: the source must not delete anything after the drag.
            Effect = DROPEFFECT_NONE;
        } else if (Effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE))
            result = ProcessOLEData(source, DataObject, TargetNode, Mode, false);
    } catch (...) {
        // A drop that failed is reported as none, never as a success.
        Effect = DROPEFFECT_NONE;
        result = false;
    }
    if (source)
        source->EndUpdate();
    EndUpdate();
    return result;
}
