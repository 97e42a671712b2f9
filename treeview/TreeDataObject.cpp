// The tree view's clipboard formats, the live-tree set that data objects check their trees against, the
// data object that renders a tree's nodes on demand and its format enumerator. COM calls never let an
// exception escape: they answer with result codes.

#include "treeview/TreeDataObject.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "treeview/BaseDataTree.h"
#include "treeview/DataStringTree.h"

// ============================================================================================ live trees

namespace {

// The live trees of this process, each under its address with the serial it got on registering.
// Lock guards both the map and the counter, so every access takes it first. Serials start at 1 and
// are not handed out twice, which leaves 0 free to mean "not registered" in TTreeLink.
struct TLiveTrees {
    std::mutex Lock;
    std::map<const void*, uint64_t> Serials;
    uint64_t NextSerial = 1;
};
TLiveTrees& LiveTrees()
{
    static TLiveTrees* trees = new TLiveTrees; // lives to the very end: trees may die in static destructors
    return *trees;
}

} // namespace

// Registering an address again overwrites its serial, so links made under the earlier one stop
// answering. A tree has to be registered before a TTreeLink to it is built, or that link stays
// empty.
uint64_t RegisterLiveTree(TBaseDataTree* Tree)
{
    TLiveTrees& trees = LiveTrees();
    std::lock_guard lock(trees.Lock);
    uint64_t serial = trees.NextSerial++;
    trees.Serials[Tree] = serial;
    return serial;
}

void UnregisterLiveTree(TBaseDataTree* Tree)
{
    TLiveTrees& trees = LiveTrees();
    std::lock_guard lock(trees.Lock);
    trees.Serials.erase(Tree);
}

// Turns the 32 address bits of a tree reference back into a tree by comparing them with the live
// addresses, without dereferencing anything. The bits mean something only in the process that
// wrote them, which is why GetData stores the process id beside them. Where pointers have 64 bits,
// trees at 0x100402000 and 0x200402000 both reduce to 0x00402000, and the answer is nullptr rather
// than a guess.
TBaseDataTree* FindLiveTree(uint32_t AddressBits)
{
    TLiveTrees& trees = LiveTrees();
    std::lock_guard lock(trees.Lock);
    TBaseDataTree* found = nullptr;
    for (const auto& [address, serial] : trees.Serials)
        if (uint32_t(reinterpret_cast<uintptr_t>(address)) == AddressBits) {
            // Two trees sharing the stored bits (only possible where addresses are wider) name no tree.
            if (found)
                return nullptr;
            found = static_cast<TBaseDataTree*>(const_cast<void*>(address));
        }
    return found;
}

// Remembers the tree together with its current serial. A tree that is not registered at this
// moment gives an empty link, the same as passing nullptr, and registering it later does not
// revive the link.
TTreeLink::TTreeLink(TBaseDataTree* Tree) : FTree(Tree)
{
    if (Tree) {
        TLiveTrees& trees = LiveTrees();
        std::lock_guard lock(trees.Lock);
        auto it = trees.Serials.find(Tree);
        FSerial = it == trees.Serials.end() ? 0 : it->second;
        if (!FSerial)
            FTree = nullptr;
    }
}

// Looks the address up again on each call and compares serials, so a stale FTree is used as a map
// key only and is not followed. Callers must be ready for nullptr whenever the tree has gone since
// the link was made.
TBaseDataTree* TTreeLink::Get() const
{
    if (!FTree)
        return nullptr;
    TLiveTrees& trees = LiveTrees();
    std::lock_guard lock(trees.Lock);
    auto it = trees.Serials.find(FTree);
    // A new tree at the same address has another serial: the link never answers it.
    return it != trees.Serials.end() && it->second == FSerial ? FTree : nullptr;
}

// ============================================================================================= registry

const TDataTreeClass* BaseTreeClass()
{
    return TreeClassOf<TBaseDataTree>(L"TBaseDataTree");
}

const TDataTreeClass* StringTreeClass()
{
    return TreeClassOf<TCustomDataStringTree>(L"TCustomDataStringTree");
}

namespace {

// Indexed by format number minus one, as the predefined formats count from 1: CF_TEXT (1) reads
// entry 0 and CF_UNICODETEXT (13) reads entry 12. The order of the names must therefore follow the
// Windows numbering.
const wchar_t* const StandardFormatNames[16] = {
    L"Plain text",
    L"Windows bitmap",
    L"Windows metafile",
    L"Symbolic link",
    L"Data interchange format",
    L"Tiff image",
    L"OEM text",
    L"DIB image",
    L"Palette data",
    L"Pen data",
    L"Riff audio data",
    L"Wav audio data",
    L"Unicode text",
    L"Enhanced metafile image",
    L"File name(s)",
    L"Locale descriptor",
};

// Filled by RegisterDefaultFormats. Read it through TreeClipboardFormats(), which makes sure that
// has happened; before that the identifiers are not set.
TTreeClipboardFormats Formats;

// The bare list, without the default formats being ensured. The registering functions use this one
// because they also run inside the call_once of ClipboardFormatRegistry, and entering the same
// once flag again from there would deadlock.
TClipboardFormatList& RegistryInstance()
{
    static TClipboardFormatList* list = new TClipboardFormatList;
    return *list;
}

void RegisterDefaultFormats()
{
    // This format is registered with Windows only and gets no entry in the list, so neither
    // EnumerateFormats nor FindFormat reports it. TVTDataObject::GetData answers it in a branch of
    // its own.
    Formats.TreeReference = CLIPFORMAT(RegisterClipboardFormatW(L"Tree View Reference"));
    Formats.TreeData = RegisterTreeClipboardFormat(L"Tree View Data", BaseTreeClass(), 50);
    Formats.Html = RegisterTreeClipboardFormat(L"HTML Format", StringTreeClass(), 80);
    Formats.RtfNoObjects =
        RegisterTreeClipboardFormat(L"Rich Text Format Without Objects", StringTreeClass(), 84);
    Formats.Rtf = RegisterTreeClipboardFormat(L"Rich Text Format", StringTreeClass(), 85);
    Formats.Csv = RegisterTreeClipboardFormat(L"CSV", StringTreeClass(), 90);
    RegisterStandardTreeFormat(CF_TEXT, StringTreeClass(), 100);
    RegisterStandardTreeFormat(CF_UNICODETEXT, StringTreeClass(), 95);
}

std::once_flag DefaultsOnce;

} // namespace

// The entry point for readers of the list: the first call adds the defaults, and other threads
// arriving meanwhile wait in call_once until they are complete.
TClipboardFormatList& ClipboardFormatRegistry()
{
    TClipboardFormatList& list = RegistryInstance();
    std::call_once(DefaultsOnce, RegisterDefaultFormats);
    return list;
}

const TTreeClipboardFormats& TreeClipboardFormats()
{
    ClipboardFormatRegistry();
    return Formats;
}

// Windows gives the same number for the same name in every process of the session, so calling this
// twice with one description yields one identifier. The list still gets a second entry, since Add
// does not look for duplicates.
CLIPFORMAT RegisterTreeClipboardFormat(const String& Description, const TDataTreeClass* TreeClass,
                                       uint32_t Priority, DWORD tymed, DVTARGETDEVICE* ptd, DWORD dwAspect,
                                       LONG lindex)
{
    FORMATETC format{};
    format.cfFormat = CLIPFORMAT(RegisterClipboardFormatW(Description.c_str()));
    format.ptd = ptd;
    format.dwAspect = dwAspect;
    format.lindex = lindex;
    format.tymed = tymed;
    RegistryInstance().Add(Description, TreeClass, Priority, format);
    return format.cfFormat;
}

// Adds a format that already has a number, so only its name has to be found: from the table for 1
// to 16, from Windows above that. Zero is no format and is ignored.
void RegisterStandardTreeFormat(CLIPFORMAT Format, const TDataTreeClass* TreeClass, uint32_t Priority)
{
    if (Format == 0)
        return;
    String name;
    if (Format <= 16)
        name = StandardFormatNames[Format - 1];
    else {
        wchar_t buffer[2049];
        int length = GetClipboardFormatNameW(Format, buffer, 2049);
        // The call answers 0 when it has no name for the format, which leaves the description
        // empty; the entry is added all the same and can then be found by number.
        name.assign(buffer, std::max(length, 0));
    }
    RegistryInstance().Add(name, TreeClass, Priority,
                           FORMATETC{Format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
}

void TClipboardFormatList::Add(const String& FormatString, const TDataTreeClass* AClass, uint32_t Priority,
                               const FORMATETC& AFormatEtc)
{
    FList.push_back(std::make_unique<TClipboardFormatListEntry>(
        TClipboardFormatListEntry{FormatString, AClass, Priority, AFormatEtc}));
    // Keeps the list in ascending priority number after every addition. With the defaults, Tree
    // View Data (50) comes first, HTML Format (80) next, and CF_UNICODETEXT (95) stands before
    // CF_TEXT (100). Entries with equal numbers have no promised order, as std::sort is not
    // stable. The entries are held by unique_ptr, so pointers given out by FindFormat survive both
    // the sorting and the growth of the list.
    std::sort(FList.begin(), FList.end(),
              [](const auto& A, const auto& B) { return A->Priority < B->Priority; });
}

// Appends to the given array the formats whose registered class the tree is an instance of, in
// priority order, without clearing what the array already holds. A null AllowedFormats means no
// further filter, while an empty one lets nothing through. The parameter Formats hides the global
// of the same name here.
void TClipboardFormatList::EnumerateFormats(const TBaseDataTree* Tree, TFormatEtcArray& Formats,
                                            const TClipboardFormats* AllowedFormats) const
{
    for (const auto& entry : FList)
        if (entry->TreeClass->IsInstance(Tree) &&
            (!AllowedFormats || AllowedFormats->IndexOf(entry->Description) >= 0))
            Formats.push_back(entry->FormatEtc);
}

void TClipboardFormatList::EnumerateFormats(const TBaseDataTree* Tree, TStrings& Formats) const
{
    for (const auto& entry : FList)
        if (entry->TreeClass->IsInstance(Tree))
            Formats.Add(entry->Description);
}

// Searches from the end, so if a name is registered more than once, the entry with the highest
// priority number answers. Letter case does not matter.
const TClipboardFormatListEntry* TClipboardFormatList::FindFormat(const String& FormatString) const
{
    for (size_t i = FList.size(); i-- > 0;)
        if (SameText(FList[i]->Description, FormatString))
            return FList[i].get();
    return nullptr;
}

// Fmt is written only on success; after a nullptr answer it still holds whatever the caller put
// there.
const TDataTreeClass* TClipboardFormatList::FindFormat(const String& FormatString, CLIPFORMAT& Fmt) const
{
    const TClipboardFormatListEntry* entry = FindFormat(FormatString);
    if (!entry)
        return nullptr;
    Fmt = entry->FormatEtc.cfFormat;
    return entry->TreeClass;
}

const TDataTreeClass* TClipboardFormatList::FindFormat(CLIPFORMAT Fmt, String& Description) const
{
    for (size_t i = FList.size(); i-- > 0;)
        if (FList[i]->FormatEtc.cfFormat == Fmt) {
            Description = FList[i]->Description;
            return FList[i]->TreeClass;
        }
    return nullptr;
}

// ============================================================================ a tree's list of formats

TClipboardFormats::TClipboardFormats(TBaseDataTree* AOwner) : FOwner(AOwner)
{
    SetSorted(true);
    Duplicates = dupIgnore;
    ClipboardFormatRegistry();
}

// A name counts only if it is registered and its class fits the owner tree. Just the one entry
// FindFormat picks is tested, not others under the same name.
bool TClipboardFormats::Acceptable(const String& S) const
{
    const TClipboardFormatListEntry* entry = ClipboardFormatRegistry().FindFormat(S);
    return entry && entry->TreeClass->IsInstance(FOwner);
}

int TClipboardFormats::Add(const String& S)
{
    if (!Acceptable(S))
        return -1;
    // The registry's spelling, so a name given in other letter case reads back as registered.
    return TStringList::Add(ClipboardFormatRegistry().FindFormat(S)->Description);
}

void TClipboardFormats::Insert(int Index, const String& S)
{
    if (Acceptable(S))
        TStringList::Insert(Index, ClipboardFormatRegistry().FindFormat(S)->Description);
}

// ============================================================================================= enumerator

TEnumFormatEtc::TEnumFormatEtc(TBaseDataTree* Tree, const TFormatEtcArray& AFormatEtcArray)
    : FTree(Tree), FFormatEtcArray(AFormatEtcArray)
{
}

HRESULT STDMETHODCALLTYPE TEnumFormatEtc::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumFORMATETC)) {
        *ppv = static_cast<IEnumFORMATETC*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE TEnumFormatEtc::AddRef()
{
    return ++FRefCount;
}

ULONG STDMETHODCALLTYPE TEnumFormatEtc::Release()
{
    ULONG count = --FRefCount;
    if (count == 0)
        delete this;
    return count;
}

// Copies up to celt formats from the current position and moves past them. With 5 formats and the
// position at 3, asking for 4 gives min(4, 2) = 2, leaves the position at 5 and answers S_FALSE. A
// null elt is accepted only when nothing is asked for.
HRESULT STDMETHODCALLTYPE TEnumFormatEtc::Next(ULONG celt, FORMATETC* elt, ULONG* pceltFetched)
{
    if (!elt && celt)
        return E_POINTER;
    // The subtraction is unsigned, so FCurrentIndex must not be greater than the array's size;
    // otherwise the remainder would wrap to a huge count.
    ULONG count = ULONG(std::min<size_t>(celt, FFormatEtcArray.size() - FCurrentIndex));
    for (ULONG i = 0; i < count; ++i)
        elt[i] = FFormatEtcArray[FCurrentIndex + i];
    FCurrentIndex += count;
    if (pceltFetched)
        *pceltFetched = count;
    // Fewer than asked is S_FALSE even when some came: callers loop until they get S_FALSE.
    return count == celt && celt > 0 ? S_OK : S_FALSE;
}

// All or nothing: with 5 formats and the position at 3, Skip(2) moves to the end and answers S_OK,
// while Skip(3) answers S_FALSE and leaves the position at 3.
HRESULT STDMETHODCALLTYPE TEnumFormatEtc::Skip(ULONG celt)
{
    if (FCurrentIndex + celt > FFormatEtcArray.size())
        return S_FALSE;
    FCurrentIndex += celt;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TEnumFormatEtc::Reset()
{
    FCurrentIndex = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TEnumFormatEtc::Clone(IEnumFORMATETC** Enum)
{
    if (!Enum)
        return E_POINTER;
    try {
        // The clone continues from the same position but moves independently afterwards. It goes
        // out without an AddRef, so the count a new object starts with has to be the caller's
        // reference.
        auto* clone = new TEnumFormatEtc(nullptr, FFormatEtcArray);
        clone->FCurrentIndex = FCurrentIndex;
        *Enum = clone;
        return S_OK;
    } catch (...) {
        *Enum = nullptr;
        return E_FAIL;
    }
}

// ============================================================================================ data object

namespace {

// The tymed fields are masks and need only overlap: an offer of TYMED_HGLOBAL | TYMED_ISTREAM (1 |
// 4 = 5) matches a request for TYMED_HGLOBAL (1). The target device is compared by pointer, not by
// content.
bool SameFormatEtc(const FORMATETC& A, const FORMATETC& B)
{
    return A.cfFormat == B.cfFormat && A.ptd == B.ptd && A.dwAspect == B.dwAspect && A.lindex == B.lindex &&
           (A.tymed & B.tymed) != 0;
}

} // namespace

// The tree's native formats are gathered once, here. Afterwards the array changes only through
// SetData, so a data object keeps offering what the tree offered when it was made.
TVTDataObject::TVTDataObject(TBaseDataTree* AOwner, bool ForClipboard)
    : FOwner(AOwner), FForClipboard(ForClipboard)
{
    if (AOwner)
        AOwner->GetNativeClipboardFormats(FFormatEtcArray);
}

TVTDataObject::~TVTDataObject()
{
    // Null if the tree was destroyed first, which is normal for an object still lying on the
    // clipboard; then there are no marks left to cancel.
    TBaseDataTree* owner = FOwner.Get();
    // The clipboard let go of this object: the marks of the cut or copy it stood for go too.
    if (FForClipboard && owner && !owner->HasState(tsClipboardFlushing))
        owner->CancelCutOrCopy();
    for (TInternalStgMedium& stored : FInternalStgMediumArray)
        if (stored.Medium.tymed != TYMED_NULL)
            ReleaseStgMedium(&stored.Medium);
    if (FAdviseHolder)
        FAdviseHolder->Release();
}

HRESULT STDMETHODCALLTYPE TVTDataObject::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
        *ppv = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE TVTDataObject::AddRef()
{
    return ++FRefCount;
}

ULONG STDMETHODCALLTYPE TVTDataObject::Release()
{
    ULONG count = --FRefCount;
    if (count == 0) {
        try {
            delete this;
        } catch (...) {
            // Releasing runs inside the clipboard's and the drag loop's calls: nothing may escape.
        }
    }
    return count;
}

int TVTDataObject::FindFormatEtc(const FORMATETC& Test) const
{
    for (size_t i = 0; i < FFormatEtcArray.size(); ++i)
        if (SameFormatEtc(FFormatEtcArray[i], Test))
            return int(i);
    return -1;
}

// Looks by clipboard format alone, so aspect and index play no part in which medium is found. The
// answer points into the array and must not be kept across an insertion, which may move the
// elements.
STGMEDIUM* TVTDataObject::FindInternalStgMedium(CLIPFORMAT Format)
{
    for (TInternalStgMedium& stored : FInternalStgMediumArray)
        if (stored.Format == Format)
            return &stored.Medium;
    return nullptr;
}

// Makes an independent copy that the receiver owns. The new block is movable, so both handles have
// to be locked to get addresses, and each lock is paired with an unlock. On E_OUTOFMEMORY Result
// is null.
HRESULT TVTDataObject::HGlobalClone(HGLOBAL Source, HGLOBAL& Result)
{
    SIZE_T size = GlobalSize(Source);
    Result = GlobalAlloc(GHND, size);
    if (!Result)
        return E_OUTOFMEMORY;
    void* from = GlobalLock(Source);
    void* to = GlobalLock(Result);
    if (from && to)
        std::memcpy(to, from, size);
    GlobalUnlock(Result);
    GlobalUnlock(Source);
    return S_OK;
}

// Fills OutStg from InStg in one of two ways. With CopyInMedium false, as GetData calls it, the
// stored medium is lent to a consumer; with true, as SetData calls it, the caller keeps its medium
// and this object needs one of its own. On failure OutStg may already carry a tymed without valid
// content, so callers reset it or discard it.
HRESULT TVTDataObject::StgMediumIncRef(const STGMEDIUM& InStg, STGMEDIUM& OutStg, bool CopyInMedium)
{
    HRESULT result = S_OK;
    OutStg.tymed = InStg.tymed;
    OutStg.pUnkForRelease = nullptr;
    switch (InStg.tymed) {
    case TYMED_HGLOBAL:
        if (CopyInMedium) {
            result = HGlobalClone(InStg.hGlobal, OutStg.hGlobal);
            return result;
        }
        OutStg.hGlobal = InStg.hGlobal;
        // The consumer gets the very handle stored here. With pUnkForRelease set, its
        // ReleaseStgMedium releases that reference instead of freeing the memory, and the
        // reference keeps this object, and so the handle, alive until then.
        OutStg.pUnkForRelease = static_cast<IDataObject*>(this);
        break;
    case TYMED_GDI:
    case TYMED_MFPICT:
    case TYMED_ENHMF:
        // Graphics handles are not duplicated, so SetData can take them only with DoRelease set,
        // when ownership passes over.
        if (CopyInMedium)
            return DV_E_TYMED;
        OutStg.hBitmap = InStg.hBitmap; // the handles share their place in the union
        OutStg.pUnkForRelease = static_cast<IDataObject*>(this);
        break;
    case TYMED_FILE: {
        size_t length = InStg.lpszFileName ? wcslen(InStg.lpszFileName) : 0;
        // The name is always duplicated, because ReleaseStgMedium frees it with CoTaskMemFree. The
        // extra character is for the terminator: "a.txt" has 5 characters and takes 12 bytes. A
        // null name becomes an empty string.
        OutStg.lpszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc((length + 1) * sizeof(wchar_t)));
        if (!OutStg.lpszFileName)
            return E_OUTOFMEMORY;
        if (length)
            std::memcpy(OutStg.lpszFileName, InStg.lpszFileName, length * sizeof(wchar_t));
        OutStg.lpszFileName[length] = 0;
        break;
    }
    // Streams and storages are shared by reference in both directions, not copied, so both holders
    // work on the same object and, for a stream, on the same seek position.
    case TYMED_ISTREAM:
        OutStg.pstm = InStg.pstm;
        if (OutStg.pstm)
            OutStg.pstm->AddRef();
        break;
    case TYMED_ISTORAGE:
        OutStg.pstg = InStg.pstg;
        if (OutStg.pstg)
            OutStg.pstg->AddRef();
        break;
    default:
        return DV_E_TYMED;
    }
    // Reached with no release object for lent files, streams and storages: these pass on the one
    // the stored medium came with, if it had one.
    if (!CopyInMedium && !OutStg.pUnkForRelease)
        OutStg.pUnkForRelease = InStg.pUnkForRelease;
    if (OutStg.pUnkForRelease)
        OutStg.pUnkForRelease->AddRef();
    return result;
}

// Tries three sources in turn: the tree reference, a medium stored by SetData, and rendering by
// the tree. Only the first and the last need the tree, so stored data can still be fetched after
// it is gone.
HRESULT STDMETHODCALLTYPE TVTDataObject::GetData(FORMATETC* FormatEtcIn, STGMEDIUM* Medium)
{
    if (!FormatEtcIn || !Medium)
        return E_POINTER;
    try {
        *Medium = STGMEDIUM{};
        TBaseDataTree* owner = FOwner.Get();
        if (FormatEtcIn->cfFormat == TreeClipboardFormats().TreeReference) {
            // A tree that is gone, or that puts its data on the clipboard for good, names no source tree.
            if (!owner || owner->HasState(tsClipboardFlushing))
                return E_FAIL;
            HGLOBAL data = GlobalAlloc(GMEM_SHARE | GMEM_MOVEABLE | GMEM_ZEROINIT, 8);
            if (!data)
                return E_OUTOFMEMORY;
            auto* record = static_cast<uint32_t*>(GlobalLock(data));
            record[0] = GetCurrentProcessId();
            // The record has room for 32 bits of address; the reader only compares it with live trees.
            record[1] = uint32_t(reinterpret_cast<uintptr_t>(owner));
            GlobalUnlock(data);
            Medium->tymed = TYMED_HGLOBAL;
            Medium->hGlobal = data;
            return S_OK;
        }
        HRESULT result = QueryGetData(FormatEtcIn);
        if (result != S_OK)
            return result;
        // QueryGetData does not look at the target device but FindFormatEtc does, so the index can
        // be -1 although the format was just accepted. Such a request goes on to rendering.
        int index = FindFormatEtc(*FormatEtcIn);
        STGMEDIUM* stored =
            index >= 0 ? FindInternalStgMedium(FFormatEtcArray[size_t(index)].cfFormat) : nullptr;
        // An entry whose medium was emptied stays in the array with TYMED_NULL and counts as not
        // stored.
        if (stored && stored->tymed != TYMED_NULL)
            return StgMediumIncRef(*stored, *Medium, false);
        if (!owner)
            return E_FAIL;
        return owner->RenderOLEData(*FormatEtcIn, *Medium, FForClipboard);
    } catch (...) {
        *Medium = STGMEDIUM{};
        return E_FAIL;
    }
}

HRESULT STDMETHODCALLTYPE TVTDataObject::GetDataHere(FORMATETC*, STGMEDIUM*)
{
    return E_NOTIMPL;
}

// A format may be offered several times with different media or aspects, so a mismatch does not
// end the search. If nothing fits, the code tells why the last offer of that clipboard format
// failed: with a wrong tymed in the first and a wrong lindex in the second, the answer is
// DV_E_LINDEX. DV_E_FORMATETC means the format is not offered at all.
HRESULT STDMETHODCALLTYPE TVTDataObject::QueryGetData(FORMATETC* FormatEtc)
{
    if (!FormatEtc)
        return E_POINTER;
    HRESULT result = DV_E_FORMATETC;
    for (const FORMATETC& offered : FFormatEtcArray) {
        if (offered.cfFormat != FormatEtc->cfFormat)
            continue;
        if (!(offered.tymed & FormatEtc->tymed))
            result = DV_E_TYMED;
        else if (offered.dwAspect != FormatEtc->dwAspect)
            result = DV_E_DVASPECT;
        else if (offered.lindex != FormatEtc->lindex)
            result = DV_E_LINDEX;
        else
            return S_OK;
    }
    return result;
}

HRESULT STDMETHODCALLTYPE TVTDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC*)
{
    return DATA_S_SAMEFORMATETC;
}

// Stores a medium under its format, releasing any earlier one first. A format that was not offered
// before is added to the offers, so QueryGetData and EnumFormatEtc report it from then on.
HRESULT STDMETHODCALLTYPE TVTDataObject::SetData(FORMATETC* FormatEtc, STGMEDIUM* Medium, BOOL DoRelease)
{
    if (!FormatEtc || !Medium)
        return E_POINTER;
    try {
        STGMEDIUM* stored = nullptr;
        int index = FindFormatEtc(*FormatEtc);
        if (index >= 0) {
            stored = FindInternalStgMedium(FFormatEtcArray[size_t(index)].cfFormat);
            if (stored && stored->tymed != TYMED_NULL) {
                ReleaseStgMedium(stored);
                *stored = STGMEDIUM{};
            }
        } else {
            FFormatEtcArray.push_back(*FormatEtc);
            FFormatEtcArray.back().ptd = nullptr; // the caller keeps its target device
        }
        // A natively offered format gets a stored medium of its own, which then answers before rendering.
        if (!stored) {
            FInternalStgMediumArray.push_back(TInternalStgMedium{FormatEtc->cfFormat, STGMEDIUM{}});
            // Taken after the insertion, since growing the array may move its elements and leave
            // an earlier pointer dangling.
            stored = &FInternalStgMediumArray.back().Medium;
        }
        HRESULT result = S_OK;
        // DoRelease hands ownership over: the structure is copied as it is, without new
        // references, and this object releases it later. The caller must not release it once this
        // has succeeded.
        if (DoRelease)
            *stored = *Medium;
        else {
            result = StgMediumIncRef(*Medium, *stored, true);
            if (FAILED(result)) {
                *stored = STGMEDIUM{};
                return result;
            }
            // Holding a reference on ourselves would keep this object alive for good.
            if (stored->pUnkForRelease) {
                IUnknown* self = nullptr;
                IUnknown* other = nullptr;
                QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self));
                stored->pUnkForRelease->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&other));
                if (self && self == other) {
                    stored->pUnkForRelease->Release();
                    stored->pUnkForRelease = nullptr;
                }
                if (self)
                    self->Release();
                if (other)
                    other->Release();
            }
        }
        // Comes after the medium is in place, because the advise holder may call GetData on this
        // object to fetch the new data for its sinks.
        if (FAdviseHolder)
            FAdviseHolder->SendOnDataChange(this, 0, 0);
        return result;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT STDMETHODCALLTYPE TVTDataObject::EnumFormatEtc(DWORD Direction, IEnumFORMATETC** EnumFormatEtc)
{
    if (!EnumFormatEtc)
        return E_POINTER;
    *EnumFormatEtc = nullptr;
    // OLE_S_USEREG is a success code, yet the enumerator stays null: it refers the caller to the
    // registry. Callers have to test for S_OK before using the pointer.
    if (Direction != DATADIR_GET)
        return OLE_S_USEREG;
    try {
        *EnumFormatEtc = new TEnumFormatEtc(FOwner.Get(), FFormatEtcArray);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT STDMETHODCALLTYPE TVTDataObject::DAdvise(FORMATETC* FormatEtc, DWORD advf, IAdviseSink* advSink,
                                                 DWORD* dwConnection)
{
    // The holder is created on the first subscription and does all the bookkeeping of connections.
    // While there is none, SetData notifies nobody and DUnadvise and EnumDAdvise answer with error
    // codes.
    if (!FAdviseHolder) {
        HRESULT result = CreateDataAdviseHolder(&FAdviseHolder);
        if (FAILED(result))
            return result;
    }
    return FAdviseHolder->Advise(this, FormatEtc, advf, advSink, dwConnection);
}

HRESULT STDMETHODCALLTYPE TVTDataObject::DUnadvise(DWORD dwConnection)
{
    return FAdviseHolder ? FAdviseHolder->Unadvise(dwConnection) : E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE TVTDataObject::EnumDAdvise(IEnumSTATDATA** enumAdvise)
{
    if (!FAdviseHolder) {
        if (enumAdvise)
            *enumAdvise = nullptr;
        return OLE_E_ADVISENOTSUPPORTED;
    }
    return FAdviseHolder->EnumAdvise(enumAdvise);
}

// ================================================================================================ streams

int32_t TOLEMemoryStream::Read(void* Buffer, int32_t Count)
{
    if (Count <= 0 || FPosition >= int64_t(FSize))
        return 0;
    // Limits the request to what is left: with 10 bytes and the position at 7, asking for 8 copies
    // 3. The minimum is taken in 64 bits and fits back into 32 because it cannot exceed Count.
    int32_t n = int32_t(std::min<int64_t>(Count, int64_t(FSize) - FPosition));
    std::memcpy(Buffer, FData + FPosition, size_t(n));
    FPosition += n;
    return n;
}

int32_t TOLEMemoryStream::Write(const void*, int32_t)
{
    throw EStreamError(L"Can't write to a read-only resource stream");
}

int64_t TOLEMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : int64_t(FSize);
    // A target before the start is raised to 0: with 10 bytes, an offset of -12 from the end gives
    // 10 - 12 = -2 and so 0. A target beyond the end is kept, and Read then answers 0.
    FPosition = std::max<int64_t>(0, base + Offset);
    return FPosition;
}

int32_t TIStreamAdapter::Read(void* Buffer, int32_t Count)
{
    ULONG done = 0;
    // Reaching the end early is no failure in COM terms, so a short read still reports the bytes
    // that came. A failed call counts as 0 bytes, which the caller cannot tell from the end of the
    // stream.
    if (Count <= 0 || FAILED(FStream->Read(Buffer, ULONG(Count), &done)))
        return 0;
    return int32_t(done);
}

int32_t TIStreamAdapter::Write(const void* Buffer, int32_t Count)
{
    ULONG done = 0;
    if (Count <= 0 || FAILED(FStream->Write(Buffer, ULONG(Count), &done)))
        return 0;
    return int32_t(done);
}

int64_t TIStreamAdapter::Seek(int64_t Offset, TSeekOrigin Origin)
{
    LARGE_INTEGER move;
    move.QuadPart = Offset;
    ULARGE_INTEGER position{};
    // The origin is passed on by its number, so TSeekOrigin must keep the values of
    // STREAM_SEEK_SET, STREAM_SEEK_CUR and STREAM_SEEK_END (0, 1, 2). Unlike Read and Write, a
    // failure here throws, as no returned position could express it.
    if (FAILED(FStream->Seek(move, DWORD(Origin), &position)))
        throw EStreamError(L"Seek failed in the data stream");
    return int64_t(position.QuadPart);
}
