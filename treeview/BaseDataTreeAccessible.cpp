// The tree's answers to accessibility clients: the object model through the providers registered with
// the process's factory (WM_GETOBJECT), and the standard tree-view messages that read items, their
// rectangles and their neighbours, with node pointers standing in for item handles. Part of TBaseDataTree.

#include <windows.h>

#include <commctrl.h>

#include <algorithm>

#include "treeview/BaseDataTreeExchange.h"
#include "treeview/TreeAccessibility.h"

// {618736E0-3C3D-11CF-810C-00AA00389B71}
const IID TreeIID_IAccessible = {
    0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The item state the tree-view headers do not name: the item has the focus.
constexpr UINT TVIS_FOCUSED = 1;

// ================================================================================================ factory

void TVTAccessibilityFactory::RegisterAccessibleProvider(IVTAccessibleProvider* AProvider)
{
    // A provider is listed once however often it registers. The order of registration counts,
    // because CreateIAccessible gives the first provider a role of its own.
    if (AProvider && std::find(FAccessibleProviders.begin(), FAccessibleProviders.end(), AProvider) ==
                         FAccessibleProviders.end())
        FAccessibleProviders.push_back(AProvider);
}

void TVTAccessibilityFactory::UnRegisterAccessibleProvider(IVTAccessibleProvider* AProvider)
{
    auto it = std::find(FAccessibleProviders.begin(), FAccessibleProviders.end(), AProvider);
    if (it != FAccessibleProviders.end())
        FAccessibleProviders.erase(it);
}

// What the tree already holds decides who is asked. A tree without a main object gets one from the
// first provider. After that the stored item object is handed out again, and if there is none, the
// later providers are tried from the newest back, with the first one as the last resort.
IAccessible* TVTAccessibilityFactory::CreateIAccessible(TBaseDataTree* ATree)
{
    if (!ATree)
        return nullptr;
    if (!ATree->Accessible() && !FAccessibleProviders.empty())
        return FAccessibleProviders.front()->CreateIAccessible(ATree);
    if (IAccessible* item = ATree->AccessibleItem()) {
        // The tree keeps its own reference, so the caller receives another one that it must
        // release.
        item->AddRef();
        return item;
    }
    if (FAccessibleProviders.empty())
        return nullptr;
    // With three providers the loop tries index 2, then 1, and stops before 0, which the line
    // after the loop handles.
    for (size_t i = FAccessibleProviders.size(); i-- > 1;)
        if (IAccessible* result = FAccessibleProviders[i]->CreateIAccessible(ATree))
            return result;
    return FAccessibleProviders.front()->CreateIAccessible(ATree);
}

TVTAccessibilityFactory& GetAccessibilityFactory()
{
    // Allocated and not deleted, so code that unregisters a provider while static objects are
    // being destroyed still finds a live factory.
    static TVTAccessibilityFactory* factory = new TVTAccessibilityFactory; // lives as long as the program
    return *factory;
}

// =============================================================================================== messages

IAccessible* TBaseDataTree::Accessible() const
{
    return FExchange->Accessible.Get();
}

void TBaseDataTree::NotifyAccessibleEvent(DWORD Event)
{
    // Only a client that asked for the tree's object listens for its changes.
    if (FHandle && Accessible())
        NotifyWinEvent(Event, FHandle, OBJID_CLIENT, CHILDID_SELF);
}

void TBaseDataTree::MainColumnChanged()
{
    // An editor belongs to a cell of the old main column.
    if (HasState(tsEditing))
        CancelEditNode();
    NotifyAccessibleEvent(EVENT_OBJECT_NAMECHANGE);
}

IAccessible* TBaseDataTree::AccessibleItem() const
{
    return FExchange->AccessibleItem.Get();
}

void TBaseDataTree::WMGetObject(TMessage& Message)
{
    TVTAccessibilityFactory& factory = GetAccessibilityFactory();
    // The main object has to come first: the factory looks at Accessible() to choose, so the
    // second call below can ask for an item object once this one is stored.
    if (!FExchange->Accessible)
        *FExchange->Accessible.Out() = factory.CreateIAccessible(this);
    if (!FExchange->AccessibleItem)
        *FExchange->AccessibleItem.Out() = factory.CreateIAccessible(this);
    Message.Result = 0;
    // OBJID_CLIENT is a negative 32-bit value, so LParam is cut to LONG before the two are
    // compared.
    if (LONG(Message.LParam) == OBJID_CLIENT && FExchange->Accessible)
        Message.Result = LresultFromObject(TreeIID_IAccessible, Message.WParam, FExchange->Accessible.Get());
}

bool TBaseDataTree::IsNodeOfTree(PDataNode Node)
{
    // The root is the internal parent of the top-level nodes and not an item, so it is refused
    // like a null handle.
    if (!Node || Node == FRoot)
        return false;
    // Handles arrive from other processes: compare before touching anything behind the pointer.
    for (PDataNode run = GetFirstNoInit(); run; run = GetNextNoInit(run))
        if (run == Node)
            return true;
    return false;
}

namespace {

// Whether Size bytes at Address are committed, writable memory of this process: the records of the
// tree-view messages are written where another process pointed.
bool IsWritableMemory(const void* Address, size_t Size)
{
    if (!Address || !Size)
        return false;
    auto start = reinterpret_cast<uintptr_t>(Address);
    // Without this test a block reaching past the top of the address space would wrap to a small
    // end, the loop would not run and the answer would be true.
    if (start + Size < start)
        return false;
    uintptr_t end = start + Size;
    while (start < end) {
        MEMORY_BASIC_INFORMATION info{};
        if (!VirtualQuery(reinterpret_cast<const void*>(start), &info, sizeof(info)) ||
            info.State != MEM_COMMIT)
            return false;
        const DWORD writable =
            PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
        // A guard page can carry a writable flag too, but the first touch of it raises an
        // exception, so it is refused.
        if (!(info.Protect & writable) || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)))
            return false;
        // Continues at the end of the region just examined, since the next one may have other
        // protection. A block of 40 bytes with 16 of them before the boundary takes two rounds.
        start = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    }
    return true;
}

} // namespace

void TBaseDataTree::TVMGetItem(TMessage& Message)
{
    Message.Result = 0;
    auto* item = reinterpret_cast<TVITEMW*>(Message.LParam);
    if (!IsWritableMemory(item, sizeof(TVITEMW)) || !(item->mask & TVIF_HANDLE) || !item->hItem)
        return;
    auto node = reinterpret_cast<PDataNode>(item->hItem);
    if (!IsNodeOfTree(node))
        return;
    Message.Result = 1;
    if (item->mask & TVIF_CHILDREN)
        item->cChildren = int(node->ChildCount);
    bool ghosted = false;
    // The index starts at -1, so a node for which no event answers is reported as having no image.
    // The ghosted flag is needed for the call and not used afterwards.
    auto imageIndex = [&](TVTImageKind Kind) {
        int index = -1;
        DoGetImageIndex(node, Kind, NoColumn, ghosted, index);
        return index;
    };
    if (item->mask & TVIF_IMAGE)
        item->iImage = imageIndex(ikNormal);
    if (item->mask & TVIF_SELECTEDIMAGE)
        item->iSelectedImage = imageIndex(ikSelected);
    if (item->mask & TVIF_STATE) {
        // Replaces the mask the client sent: 0x2F covers the five flags set below, 0xFF00 the two
        // four-bit image fields.
        item->stateMask = 0xFF2F;
        UINT state = 0;
        if (node == FocusedNode())
            state |= TVIS_FOCUSED;
        if (node->States & vsSelected)
            state |= TVIS_SELECTED;
        if (node->States & vsCutOrCopy)
            state |= TVIS_CUT;
        if (node == DropTargetNode())
            state |= TVIS_DROPHILITED;
        if (node->States & vsExpanded)
            state |= TVIS_EXPANDED;
        // Image indexes are stored plus one, so that 0 means none.
        state |= UINT((imageIndex(ikState) + 1) & 0xF) << 12;
        state |= UINT((imageIndex(ikOverlay) + 1) & 0xF) << 8;
        item->state = state;
    }
    // The length must be above 0 before it is converted: a negative value would become a huge
    // size, and 0 would make the subtraction below wrap.
    if ((item->mask & TVIF_TEXT) && item->cchTextMax > 0 &&
        IsWritableMemory(item->pszText, size_t(item->cchTextMax) * sizeof(wchar_t))) {
        TFont font;
        font.Assign(Font());
        TRect r;
        String text;
        GetTextInfo(node, NoColumn, &font, r, text);
        // One place is kept for the terminator: with room for 10, a text of 25 characters is cut
        // to 9 and the zero goes to index 9.
        size_t count = std::min<size_t>(text.size(), size_t(item->cchTextMax) - 1);
        std::copy_n(text.data(), count, item->pszText);
        item->pszText[count] = 0;
    }
}

void TBaseDataTree::TVMGetItemRect(TMessage& Message)
{
    Message.Result = 0;
    auto* rect = reinterpret_cast<RECT*>(Message.LParam);
    if (!IsWritableMemory(rect, sizeof(RECT)))
        return;
    // On input the start of the rectangle holds the item handle, so it has to be read before the
    // rectangle is overwritten.
    PDataNode node = *reinterpret_cast<PDataNode*>(rect);
    if (!IsNodeOfTree(node) || !GetNodeVisible(node))
        return;
    Message.Result = 1;
    *rect = GetDisplayRect(node, NoColumn, Message.WParam != 0, false, false);
}

void TBaseDataTree::TVMGetNextItem(TMessage& Message)
{
    PDataNode item = reinterpret_cast<PDataNode>(Message.LParam);
    // An unknown handle counts as none: relations that start from an item then answer null, while
    // the root, the caret, the drop target and the first or last visible item can still be asked
    // for.
    if (item && !IsNodeOfTree(item))
        item = nullptr;
    PDataNode result = nullptr;
    switch (Message.WParam) {
    case TVGN_ROOT:
        result = GetFirst();
        break;
    case TVGN_NEXT:
        if (item)
            result = GetNextSibling(item);
        break;
    case TVGN_PREVIOUS:
        if (item)
            result = GetPreviousSibling(item);
        break;
    case TVGN_PARENT:
        // The parent of a top-level node is the internal root, which clients must not see, so the
        // answer stays null.
        if (item && item->Parent != FRoot)
            result = item->Parent;
        break;
    case TVGN_CHILD:
        if (item)
            result = GetFirstChild(item);
        break;
    case TVGN_FIRSTVISIBLE:
        result = GetFirstVisible(nullptr, true);
        break;
    case TVGN_NEXTVISIBLE:
        if (item)
            result = GetNextVisible(item, true);
        break;
    case TVGN_PREVIOUSVISIBLE:
        if (item)
            result = GetPreviousVisible(item, true);
        break;
    case TVGN_DROPHILITE:
        result = DropTargetNode();
        break;
    case TVGN_CARET:
        result = FocusedNode();
        break;
    case TVGN_LASTVISIBLE:
        result = GetLastVisible(nullptr, true);
        break;
    }
    Message.Result = reinterpret_cast<LRESULT>(result);
}
