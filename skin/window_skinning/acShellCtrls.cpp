// Shell folder objects over the shell namespace: identifier lists read within their allocated blocks,
// TacShellFolder's names, attributes, rename and default action, and the layer's start-up and shut-down.

#include "skin/window_skinning/acShellCtrls.h"

#include <shellapi.h>

#include <cstring>
#include <memory>

#include "framework/Exceptions.h"
#include "framework/Files.h"
#include "framework/Forms.h"
#include "skin/engine/acAlphaImageList.h"

// Wraps items of the shell namespace as objects that carry two identifier lists: FPIDL, relative
// to the parent folder, and FFullPIDL, counted from the desktop. Questions about attributes and
// names go to the parent's IShellFolder with the relative list, while icons, path names and
// execution use the full one. The free functions below do the work and the TacShellFolder methods
// mostly pick the right folder and list for them. List blocks come from and go back to the shell's
// allocator, which is cached here together with the desktop folder. InitShellCtrls makes the root
// object and the small image list, and DoneShellCtrls takes them down again.
TacShellFolder* DesktopShellFolder = nullptr;
TsAlphaImageList* ShellSmallImages = nullptr;

namespace {

// The two interfaces the layer keeps for the life of the process, released at shut-down.
TComPtr<IMalloc> CachedMalloc;
TComPtr<IShellFolder> CachedDesktop;

struct TShellLayerState {
    bool Started = false;
    bool OleStarted = false;
    CRITICAL_SECTION Lock{};
} LayerState;

// Fetched on first use and kept, so callers borrow the pointer and must not release it. OleCheck
// turns a failure into an exception, so the result needs no null test.
IMalloc* ShellMalloc()
{
    if (!CachedMalloc)
        OleCheck(SHGetMalloc(CachedMalloc.Out()));
    return CachedMalloc.Get();
}

// The headers declare the interface but give its identifier no definition.
constexpr GUID ShellDetailsIid = {
    0x000214EC, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

[[noreturn]] void RaiseBadPidl()
{
    throw EOleSysError(L"Invalid item identifier list", E_INVALIDARG);
}

// How many bytes at P may be read: the block the shell's allocator gave, when P starts one it knows.
size_t ReadableBytes(const void* P)
{
    // Only a pointer to the very start of an allocator block has a known size. For other pointers
    // the answer is just the MaxPidlBytes ceiling, which stops a runaway walk but does not prove
    // that so many bytes exist.
    IMalloc* malloc = ShellMalloc();
    if (malloc->DidAlloc(const_cast<void*>(P)) == 1) {
        const SIZE_T size = malloc->GetSize(const_cast<void*>(P));
        if (size != SIZE_T(-1))
            return size < MaxPidlBytes ? size_t(size) : MaxPidlBytes;
    }
    return MaxPidlBytes;
}

// Items are packed byte by byte, so a size field can stand at an odd address; memcpy reads it
// without an alignment demand.
uint16_t ItemSizeAt(const void* P)
{
    uint16_t cb;
    std::memcpy(&cb, P, sizeof cb);
    return cb;
}

struct TPidlFree {
    void operator()(ITEMIDLIST* P) const { PidlFree(P); }
};
using TPidlPtr = std::unique_ptr<ITEMIDLIST, TPidlFree>;

// Mask is what the folder is asked about. A missing argument or a failed call gives 0, so the
// tests built on this answer "no" instead of raising. Callers test the bits again because a folder
// may set more than it was asked for.
SFGAOF AttributesOf(IShellFolder* Parent, LPCITEMIDLIST Pidl, SFGAOF Mask)
{
    if (!Parent || !Pidl)
        return 0;
    SFGAOF attrs = Mask;
    LPCITEMIDLIST items[1] = {Pidl};
    if (FAILED(Parent->GetAttributesOf(1, items, &attrs)))
        return 0;
    return attrs;
}

String ExtensionOf(const String& Name)
{
    return ExtractFileExt(Name);
}

bool IsZipName(const String& Name)
{
    // The extension keeps its dot, and lowering the case makes "A.ZIP" match too.
    return LowerCase(ExtensionOf(Name)) == L".zip";
}

// The text of a STRRET; a wide string is freed here. Every length is bounded by the block it lies in.
String StrRetText(STRRET& Ret, LPCITEMIDLIST Pidl)
{
    switch (Ret.uType) {
    case STRRET_WSTR: {
        if (!Ret.pOleStr)
            return String();
        // The block size is in bytes, so it is halved to bound the search for the terminator: a
        // 20-byte block is searched for at most 10 characters. The text must be copied before the
        // block is freed.
        const size_t chars = ReadableBytes(Ret.pOleStr) / sizeof(wchar_t);
        String text(Ret.pOleStr, wcsnlen(Ret.pOleStr, chars));
        CoTaskMemFree(Ret.pOleStr);
        Ret.pOleStr = nullptr;
        return text;
    }
    case STRRET_OFFSET: {
        // The characters lie inside the item, before its terminating zero size.
        const size_t size = PidlSize(Pidl);
        // With a list of 52 bytes the last two are the terminator, so an offset must be below 50,
        // and a text at offset 40 is read for at most 10 bytes. The first test also covers a null
        // list, whose size is 0, and keeps size - 2 from wrapping.
        if (size < 2 || Ret.uOffset >= size - 2)
            return String();
        const char* start = reinterpret_cast<const char*>(Pidl) + Ret.uOffset;
        const int len = int(strnlen(start, size - 2 - Ret.uOffset));
        return AnsiToWide(std::string(start, size_t(len)));
    }
    // The text sits in the structure's own array, so nothing is freed; the array's size bounds a
    // text without a terminator.
    case STRRET_CSTR:
        return AnsiToWide(std::string(Ret.cStr, strnlen(Ret.cStr, sizeof Ret.cStr)));
    default:
        return String();
    }
}

// Folder must not be null, as it is called without a test. A null list or a refusal by the folder
// gives an empty string, so callers can't tell a failure from an empty name.
String RawDisplayName(IShellFolder* Folder, LPCITEMIDLIST Pidl, DWORD Flags)
{
    if (!Pidl)
        return String();
    STRRET ret{};
    if (FAILED(Folder->GetDisplayNameOf(Pidl, Flags, &ret)))
        return String();
    return CleanShellName(StrRetText(ret, Pidl));
}

// Answers 0 when the version can't be read, which makes every "at least" test on it fail.
int SystemMajorVersion()
{
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExW(&info) ? int(info.dwMajorVersion) : 0;
}

} // namespace

// --- identifier lists -------------------------------------------------------------------------------------

LPITEMIDLIST PidlAlloc(size_t Size)
{
    // Zeroing makes a new block of two or more bytes read as an empty list, and PidlConcat relies
    // on it for its terminator. A failed allocation is returned as nullptr, not raised.
    void* p = ShellMalloc()->Alloc(Size);
    if (p)
        std::memset(p, 0, Size);
    return static_cast<LPITEMIDLIST>(p);
}

// Takes lists made here as well as those the shell hands out, since both come from the same
// allocator. Null is accepted.
void PidlFree(LPCITEMIDLIST Pidl)
{
    if (Pidl)
        ShellMalloc()->Free(const_cast<LPITEMIDLIST>(Pidl));
}

// Steps over one item by its size field. After the last item the result points at the terminator,
// not at null: for a single 20-byte item the first call gives the address 20 bytes on, and the
// next call gives nullptr. A walk must therefore check for a zero size before using an item. The
// block's bounds are not checked here, unlike in PidlSize.
LPCITEMIDLIST PidlNext(LPCITEMIDLIST Pidl)
{
    if (!Pidl)
        return nullptr;
    const uint16_t cb = ItemSizeAt(Pidl);
    if (cb == 0)
        return nullptr;
    if (cb < sizeof(uint16_t))
        RaiseBadPidl();
    return reinterpret_cast<LPCITEMIDLIST>(reinterpret_cast<const BYTE*>(Pidl) + cb);
}

// Counts the bytes of all items plus the two of the terminator: items of 20 and 30 bytes give 52.
// An empty list gives 2 and a null one 0, so the two can be told apart. A list that doesn't end
// within its bound raises EOleSysError.
size_t PidlSize(LPCITEMIDLIST Pidl)
{
    if (!Pidl)
        return 0;
    const size_t bound = ReadableBytes(Pidl);
    const BYTE* base = reinterpret_cast<const BYTE*>(Pidl);
    size_t total = 0;
    for (;;) {
        // total never exceeds bound, because each item is checked against the rest before it is
        // added; the unsigned subtraction can't wrap.
        if (bound - total < sizeof(uint16_t))
            RaiseBadPidl();
        const uint16_t cb = ItemSizeAt(base + total);
        if (cb == 0)
            return total + sizeof(uint16_t);
        // An item of one byte would never reach the next size field; one past the block is not ours.
        if (cb < sizeof(uint16_t) || cb > bound - total)
            RaiseBadPidl();
        total += cb;
    }
}

// The caller owns the copy. Null gives null, and so does a failed allocation.
LPITEMIDLIST PidlCopy(LPCITEMIDLIST Pidl)
{
    const size_t size = PidlSize(Pidl);
    if (size == 0)
        return nullptr;
    LPITEMIDLIST copy = PidlAlloc(size);
    if (copy)
        std::memcpy(copy, Pidl, size);
    return copy;
}

LPITEMIDLIST PidlConcat(LPCITEMIDLIST A, LPCITEMIDLIST B)
{
    // A missing or empty first part adds no items; a missing second part still needs the terminator.
    const size_t sizeA = A ? PidlSize(A) - sizeof(uint16_t) : 0;
    const size_t sizeB = B ? PidlSize(B) : sizeof(uint16_t);
    // Each part may be within the limit while their sum is not, so the sum is checked before
    // anything is allocated.
    if (sizeA + sizeB > MaxPidlBytes)
        RaiseBadPidl();
    LPITEMIDLIST result = PidlAlloc(sizeA + sizeB);
    if (!result)
        return nullptr;
    auto* out = reinterpret_cast<BYTE*>(result);
    if (sizeA)
        std::memcpy(out, A, sizeA);
    if (B)
        std::memcpy(out + sizeA, B, sizeB);
    return result;
}

TComPtr<IShellFolder> ShellDesktopFolder()
{
    if (!CachedDesktop)
        OleCheck(SHGetDesktopFolder(CachedDesktop.Out()));
    return CachedDesktop;
}

// The caller owns the list and frees it with PidlFree.
LPITEMIDLIST ShellDesktopPidl()
{
    LPITEMIDLIST pidl = nullptr;
    OleCheck(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &pidl));
    return pidl;
}

// Pidl must be a full list from the desktop, since SHGetFileInfoW has no parent folder to read it
// against. The result is an index into the system image list, or -1 for a null list or a failed
// query; no icon handle is created, so there is nothing to destroy.
int ShellIconIndex(LPCITEMIDLIST Pidl, bool Large, bool Open)
{
    if (!Pidl)
        return -1;
    UINT flags = SHGFI_PIDL | SHGFI_SYSICONINDEX;
    if (Open)
        flags |= SHGFI_OPENICON;
    if (!Large)
        flags |= SHGFI_SMALLICON;
    SHFILEINFOW info{};
    if (!SHGetFileInfoW(reinterpret_cast<LPCWSTR>(Pidl), 0, &info, sizeof info, flags))
        return -1;
    return info.iIcon;
}

// --- attributes
// ---------------------------------------------------------------------------------------------

bool ShellIsFolder(IShellFolder* Parent, LPCITEMIDLIST Pidl)
{
    return AttributesOf(Parent, Pidl, SFGAO_FOLDER) & SFGAO_FOLDER;
}

bool ShellHasSubFolder(IShellFolder* Parent, LPCITEMIDLIST Pidl)
{
    return AttributesOf(Parent, Pidl, SFGAO_HASSUBFOLDER) & SFGAO_HASSUBFOLDER;
}

bool ShellIsLink(IShellFolder* Parent, LPCITEMIDLIST Pidl)
{
    return AttributesOf(Parent, Pidl, SFGAO_LINK) & SFGAO_LINK;
}

bool ShellIsReadOnly(IShellFolder* Parent, LPCITEMIDLIST Pidl)
{
    return AttributesOf(Parent, Pidl, SFGAO_READONLY) & SFGAO_READONLY;
}

// A shortcut is neither a file folder nor a file here, even when its target is one: both this test
// and ShellIsFile reject the link bit. When the attributes can't be read both answer false, so
// "not a folder" doesn't imply "a file".
bool ShellIsFileFolder(IShellFolder* Parent, LPCITEMIDLIST Pidl)
{
    const SFGAOF a = AttributesOf(Parent, Pidl, SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_LINK);
    return (a & SFGAO_FILESYSTEM) && (a & SFGAO_FOLDER) && !(a & SFGAO_LINK);
}

bool ShellIsFile(IShellFolder* Parent, LPCITEMIDLIST Pidl)
{
    const SFGAOF a = AttributesOf(Parent, Pidl, SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_LINK);
    return (a & SFGAO_FILESYSTEM) && !(a & SFGAO_FOLDER) && !(a & SFGAO_LINK);
}

TacShellFolderCapabilities ShellCapabilities(IShellFolder* Parent, LPCITEMIDLIST Pidl)
{
    static const struct {
        SFGAOF Bit;
        TacShellFolderCapability Cap;
    } map[] = {{SFGAO_CANCOPY, fcCanCopy},      {SFGAO_CANMOVE, fcCanMove},
               {SFGAO_CANLINK, fcCanLink},      {SFGAO_CANRENAME, fcCanRename},
               {SFGAO_CANDELETE, fcCanDelete},  {SFGAO_HASPROPSHEET, fcHasPropSheet},
               {SFGAO_DROPTARGET, fcDropTarget}};
    // The folder is asked only for the bits of this mask, so a new row in the map needs its bit
    // here as well.
    const SFGAOF a = AttributesOf(Parent, Pidl, 0x177);
    TacShellFolderCapabilities result;
    for (const auto& m : map)
        if (a & m.Bit)
            result.insert(m.Cap);
    return result;
}

TacShellFolderProperties ShellProperties(IShellFolder* Parent, LPCITEMIDLIST Pidl)
{
    TacShellFolderProperties result;
    const SFGAOF a = AttributesOf(Parent, Pidl, 0xFC000);
    if (a & SFGAO_GHOSTED)
        result.insert(fpCut);
    if (a & SFGAO_LINK)
        result.insert(fpIsLink);
    if (a & SFGAO_READONLY)
        result.insert(fpReadOnly);
    if (a & SFGAO_SHARE)
        result.insert(fpShared);
    // These four must be asked for by name: a folder answering an empty request may answer nothing.
    const SFGAOF b = AttributesOf(
        Parent, Pidl, SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_REMOVABLE | SFGAO_VALIDATE);
    if (b & SFGAO_FILESYSTEM)
        result.insert(fpFileSystem);
    if (b & SFGAO_FILESYSANCESTOR)
        result.insert(fpFileSystemAncestor);
    if (b & SFGAO_REMOVABLE)
        result.insert(fpRemovable);
    if (b & SFGAO_VALIDATE)
        result.insert(fpValidate);
    return result;
}

// --- display names
// ------------------------------------------------------------------------------------------

String CleanShellName(const String& Name)
{
    // Question marks are removed only when the name starts with one followed by a digit: "?12?5"
    // becomes "125", while "?ab" and "a?1" come back unchanged.
    if (Name.size() < 2 || Name[0] != L'?' || Name[1] < L'0' || Name[1] > L'9')
        return Name;
    String result;
    for (wchar_t c : Name)
        if (c != L'?')
            result += c;
    return result;
}

String ShellDisplayName(IShellFolder* Folder, LPCITEMIDLIST Pidl, DWORD Flags, TacShowExtension ShowExt)
{
    if (!Folder)
        return L"parentfolder = nil";
    String name = RawDisplayName(Folder, Pidl, Flags);
    if (ShowExt != seSystem) {
        // The parsing name supplies the real extension. It is used only when it names an existing
        // file, so folders and virtual items keep the name the shell gave.
        const String parsing = RawDisplayName(Folder, Pidl, SHGDN_FORPARSING);
        if (!parsing.empty() && FileExists(parsing)) {
            const String ext = ExtensionOf(name);
            // Extensions are compared, not just tested for presence: "v1.2" for the file
            // "v1.2.txt" has the extension ".2", which differs, so ".txt" is added. A name that
            // already ends in ".TXT" is left alone.
            if (ShowExt == seShow && !SameText(ext, ExtensionOf(parsing)))
                name += ExtensionOf(parsing);
            else if (ShowExt == seHide && !ext.empty())
                name.resize(name.size() - ext.size());
        }
    }
    // A class identifier is no name for a person.
    if (name.starts_with(L"::{"))
        name = RawDisplayName(Folder, Pidl, SHGDN_NORMAL);
    return name;
}

// --- TacShellFolder
// -----------------------------------------------------------------------------------------

TacShellFolder::TacShellFolder(TacShellFolder* AParent, LPCITEMIDLIST ID, IShellFolder* SF)
    : FParent(AParent), FIShellFolder(SF, true)
{
    // Both lists stay in smart pointers until the two are built. If PidlConcat raises, the
    // destructor of this unfinished object doesn't run, and the pointers free what was already
    // made.
    TPidlPtr pidl(PidlCopy(ID));
    TPidlPtr full;
    if (AParent) {
        full.reset(PidlConcat(AParent->FFullPIDL, ID));
    } else {
        TPidlPtr desktop(ShellDesktopPidl());
        full.reset(PidlConcat(desktop.get(), ID));
    }
    FPIDL = pidl.release();
    FFullPIDL = full.release();
    if (!AParent)
        FParent = DesktopShellFolder; // nullptr while the desktop object itself is made
    // Counts from AParent, not from FParent, so an object made without a parent adds nothing. A
    // child of the desktop object adds nothing either, since the desktop has no parent; a child of
    // that child adds 1.
    for (TacShellFolder* p = AParent; p && p->FParent; p = p->FParent)
        ++FLevel;
}

TacShellFolder::~TacShellFolder()
{
    PidlFree(FPIDL);
    PidlFree(FFullPIDL);
}

// Gives the folder that FPIDL is relative to; the two must be used as a pair. Without a parent
// object the shell's desktop folder stands in.
TComPtr<IShellFolder> TacShellFolder::ParenTacShellFolder()
{
    if (FParent)
        return FParent->FIShellFolder;
    return ShellDesktopFolder();
}

TacShellFolderCapabilities TacShellFolder::Capabilities()
{
    return ShellCapabilities(ParenTacShellFolder().Get(), FPIDL);
}

TacShellFolderProperties TacShellFolder::Properties()
{
    return ShellProperties(ParenTacShellFolder().Get(), FPIDL);
}

bool TacShellFolder::SubFolders()
{
    return ShellHasSubFolder(ParenTacShellFolder().Get(), FPIDL);
}

bool TacShellFolder::IsFileFolder()
{
    return ShellIsFileFolder(ParenTacShellFolder().Get(), FPIDL);
}

bool TacShellFolder::IsReadOnly()
{
    return ShellIsReadOnly(ParenTacShellFolder().Get(), FPIDL);
}

bool TacShellFolder::IsFolder(const String& Name, bool OpenZipFiles)
{
    // With OpenZipFiles off, Name alone decides and the shell isn't asked, because the shell may
    // report an archive as a folder. IsFile gives the matching answer, so an archive is then a
    // file and not a folder.
    if (!OpenZipFiles && IsZipName(Name))
        return false;
    return ShellIsFolder(ParenTacShellFolder().Get(), FPIDL);
}

bool TacShellFolder::IsFile(const String& Name, bool OpenZipFiles)
{
    if (!OpenZipFiles && IsZipName(Name))
        return true;
    return ShellIsFile(ParenTacShellFolder().Get(), FPIDL);
}

String TacShellFolder::DisplayName(TacShowExtension ShowExt)
{
    TComPtr<IShellFolder> folder = ParenTacShellFolder();
    if (!folder)
        return L"?";
    return ShellDisplayName(folder.Get(), FPIDL, SHGDN_INFOLDER, ShowExt);
}

String TacShellFolder::PathName()
{
    return ShellDisplayName(ShellDesktopFolder().Get(), FFullPIDL, SHGDN_FORPARSING, seSystem);
}

// Fails in two ways: false when the item doesn't allow renaming, an exception when the attempt
// itself fails or brings back no new list.
bool TacShellFolder::Rename(const String& NewName)
{
    if (!Capabilities().contains(fcCanRename))
        return false;
    TComPtr<IShellFolder> folder = ParenTacShellFolder();
    LPITEMIDLIST renamed = nullptr;
    const HRESULT hr =
        folder ? folder->SetNameOf(nullptr, FPIDL, NewName.c_str(), SHGDN_NORMAL, &renamed) : E_NOINTERFACE;
    // Owned before the result is tested, so a list handed back is freed on the raising path too.
    TPidlPtr pidl(renamed);
    if (FAILED(hr) || !pidl)
        throw Exception(Format(L"Rename to %s failed", {NewName}));
    // A rename changes the item's identifier, so both lists must be replaced. The new full list is
    // built before the old ones are freed; if that raises, the object still holds its old pair.
    TPidlPtr full(FParent ? PidlConcat(FParent->FFullPIDL, pidl.get()) : PidlCopy(pidl.get()));
    PidlFree(FPIDL);
    PidlFree(FFullPIDL);
    FPIDL = pidl.release();
    FFullPIDL = full.release();
    return true;
}

int TacShellFolder::ImageIndex(bool LargeIcon)
{
    return ShellIconIndex(FFullPIDL, LargeIcon, false);
}

bool TacShellFolder::ExecuteDefault()
{
    // The structure's own size: the 60 bytes of a 32-bit process are too few for a 64-bit one.
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // This mask makes the call take the item from lpIDList, so items without a file path can be
    // run as well. No verb is set, which selects the item's default one.
    info.fMask = SEE_MASK_INVOKEIDLIST;
    info.hwnd = Application ? Application->Handle() : nullptr;
    info.lpIDList = FFullPIDL;
    info.nShow = SW_SHOW;
    return ShellExecuteExW(&info);
}

void TacShellFolder::LoadDetailInterface()
{
    // The search runs until something is found; a failed one leaves FDetailInterface empty and is
    // repeated at the next call.
    if (FDetailInterface || !FIShellFolder)
        return;
    TComPtr<IShellFolder> desktop = ShellDesktopFolder();
    LPCITEMIDLIST own[1] = {FPIDL};
    // Success with a null pointer counts as a failure in both helpers, so the chains below go on
    // to the next source.
    auto tryBind = [&](IShellFolder* Folder, LPCITEMIDLIST Pidl, REFIID Iid, void** Out) {
        return Folder && Pidl && SUCCEEDED(Folder->BindToObject(Pidl, nullptr, Iid, Out)) && *Out;
    };
    auto tryUI = [&](REFIID Iid, void** Out) {
        return FPIDL && SUCCEEDED(FIShellFolder->GetUIObjectOf(FViewHandle, 1, own, Iid, nullptr, Out)) &&
               *Out;
    };
    void* out = nullptr;
    // The sources are tried in order and the first that answers ends the chain.
    if (tryBind(FIShellFolder.Get(), FFullPIDL, ShellDetailsIid, &out) || tryUI(ShellDetailsIid, &out) ||
        (SUCCEEDED(FIShellFolder->CreateViewObject(FViewHandle, ShellDetailsIid, &out)) && out) ||
        tryBind(desktop.Get(), FFullPIDL, ShellDetailsIid, &out))
        FIShellDetails = TComPtr<IShellDetails>(static_cast<IShellDetails*>(out));
    out = nullptr;
    // IShellFolder2 is sought only when no IShellDetails was found. A null from ShellDetails
    // therefore doesn't mean there are no details; ShellFolder2 has to be asked too.
    if (!FIShellDetails && SystemMajorVersion() >= 5) {
        if (tryBind(desktop.Get(), FFullPIDL, IID_IShellFolder2, &out) || tryUI(IID_IShellFolder2, &out) ||
            tryBind(FIShellFolder.Get(), FPIDL, IID_IShellFolder2, &out) ||
            (SUCCEEDED(FIShellFolder->QueryInterface(IID_IShellFolder2, &out)) && out))
            FIShellFolder2 = TComPtr<IShellFolder2>(static_cast<IShellFolder2*>(out));
    }
    if (FIShellFolder2)
        FDetailInterface = FIShellFolder2.Get();
    else
        FDetailInterface = FIShellDetails.Get();
}

IShellDetails* TacShellFolder::ShellDetails()
{
    LoadDetailInterface();
    return FIShellDetails.Get();
}

IShellFolder2* TacShellFolder::ShellFolder2()
{
    LoadDetailInterface();
    return FIShellFolder2.Get();
}

// --- start-up and shut-down
// -----------------------------------------------------------------------------------

void InitShellCtrls()
{
    if (LayerState.Started)
        return;
    LayerState.Started = true;
    SHFILEINFOW info{};
    auto list = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (list && !ShellSmallImages) {
        ShellSmallImages = new TsAlphaImageList(nullptr);
        // The system image list belongs to the shell and must not be destroyed with this object,
        // so sharing is switched on before the handle is given.
        ShellSmallImages->ShareImages = true;
        ShellSmallImages->SetHandle(list);
        ShellSmallImages->AcEndUpdate(true);
        ShellSmallImages->BkColor = clNone;
    }
    try {
        TPidlPtr desktop(ShellDesktopPidl());
        // DesktopShellFolder is still null while the constructor runs, which leaves the root
        // without a parent and ends the parent chain there.
        DesktopShellFolder = new TacShellFolder(nullptr, desktop.get(), ShellDesktopFolder().Get());
    } catch (const EOleSysError&) {
        // A shell without a desktop leaves the layer without its root; objects then have no parent.
        DesktopShellFolder = nullptr;
    }
    InitializeCriticalSection(&LayerState.Lock);
    // OleInitialize also succeeds when the thread was already initialised, and each success needs
    // its own OleUninitialize; the flag records whether one is owed.
    LayerState.OleStarted = SUCCEEDED(OleInitialize(nullptr));
}

void DoneShellCtrls()
{
    if (!LayerState.Started)
        return;
    // Objects made without a parent point at this one, so they must not be used after this. Its
    // destructor frees its lists through the cached allocator, which is why CachedMalloc is reset
    // only later.
    delete DesktopShellFolder;
    DesktopShellFolder = nullptr;
    DeleteCriticalSection(&LayerState.Lock);
    if (LayerState.OleStarted)
        OleUninitialize();
    delete ShellSmallImages;
    ShellSmallImages = nullptr;
    CachedDesktop.Reset();
    CachedMalloc.Reset();
    // Clears Started, so InitShellCtrls can start the layer again and a second shut-down does
    // nothing.
    LayerState = TShellLayerState{};
}
