// acSkinFiles: opening a skin's files with device names refused, and the skin folder that opens only the
// files lying inside it, checked on the handle it returns; see acSkinFiles.h.

#include "skin/engine/acSkinFiles.h"

#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cwctype>
#include <utility>
#include <vector>

#include "framework/Exceptions.h"
#include "framework/Files.h"

namespace {

bool SameLetters(std::wstring_view A, std::wstring_view B)
{
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                              [](wchar_t X, wchar_t Y) { return std::towupper(X) == Y; });
}

// One part of a path: the system looks at the name before its first dot (or a stream's colon), blanks at
// its end dropped, so "com1", "COM1.BMP", "Com1 .x.y" and "COM1:s" all name the first serial port.
bool IsDeviceName(std::wstring_view Part)
{
    std::wstring_view base = Part.substr(0, std::min(Part.find_first_of(L".:"), Part.size()));
    while (!base.empty() && base.back() == L' ')
        base.remove_suffix(1);
    static constexpr std::array<std::wstring_view, 6> Plain = {L"CON", L"PRN",    L"AUX",
                                                               L"NUL", L"CONIN$", L"CONOUT$"};
    for (std::wstring_view name : Plain)
        if (SameLetters(base, name))
            return true;
    if (base.size() != 4 ||
        !(SameLetters(base.substr(0, 3), L"COM") || SameLetters(base.substr(0, 3), L"LPT")))
        return false;
    const wchar_t n = base[3];
    return (n >= L'0' && n <= L'9') || n == L'\u00B9' || n == L'\u00B2' || n == L'\u00B3';
}

} // namespace

bool NamesDevice(std::wstring_view Path)
{
    size_t start = 0;
    for (size_t i = 0; i <= Path.size(); ++i)
        if (i == Path.size() || Path[i] == L'\\' || Path[i] == L'/') {
            if (IsDeviceName(Path.substr(start, i - start)))
                return true;
            start = i + 1;
        }
    return false;
}

bool SkinFileExists(const String& Path)
{
    return !NamesDevice(Path) && FileExists(Path);
}

std::unique_ptr<TFileStream> OpenSkinFile(const String& Path)
{
    if (!SkinFileExists(Path))
        return nullptr;
    return std::make_unique<TFileStream>(Path, fmOpenRead | fmShareDenyWrite);
}

namespace {

// An open file or folder handle, closed when it goes.
class TOpenHandle {
public:
    explicit TOpenHandle(HANDLE H = INVALID_HANDLE_VALUE) : FHandle(H) {}
    TOpenHandle(TOpenHandle&& Other) noexcept : FHandle(std::exchange(Other.FHandle, INVALID_HANDLE_VALUE)) {}
    TOpenHandle& operator=(TOpenHandle&& Other) noexcept
    {
        std::swap(FHandle, Other.FHandle);
        return *this;
    }
    TOpenHandle(const TOpenHandle&) = delete;
    TOpenHandle& operator=(const TOpenHandle&) = delete;
    ~TOpenHandle()
    {
        if (Valid())
            CloseHandle(FHandle);
    }
    bool Valid() const { return FHandle != INVALID_HANDLE_VALUE && FHandle != nullptr; }
    HANDLE Get() const { return FHandle; }
    HANDLE Release() { return std::exchange(FHandle, INVALID_HANDLE_VALUE); }

private:
    HANDLE FHandle;
};

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens a file or folder (backup semantics let a folder be opened at all) only to ask about it.
TOpenHandle OpenToAsk(const String& Path, DWORD Access = FILE_READ_ATTRIBUTES)
{
    return TOpenHandle(CreateFileW(Path.c_str(), Access, ShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Which file an open handle holds: its volume and its number on the volume. Unlike a name, the answer
// comes from the open file itself.
struct TFileIdentity {
    uint64_t Volume = 0;
    std::array<uint8_t, 16> Id{};
    bool operator==(const TFileIdentity&) const = default;
};

bool IdentityOf(HANDLE Handle, TFileIdentity& Identity)
{
    // The 128-bit identity newer systems give (older headers lack its class and record).
    struct {
        ULONGLONG VolumeSerialNumber;
        struct {
            BYTE Identifier[16];
        } FileId;
    } info{};
    constexpr auto FileIdInfoClass = FILE_INFO_BY_HANDLE_CLASS(18);
    if (GetFileInformationByHandleEx(Handle, FileIdInfoClass, &info, sizeof info)) {
        Identity.Volume = info.VolumeSerialNumber;
        std::copy(std::begin(info.FileId.Identifier), std::end(info.FileId.Identifier), Identity.Id.begin());
        return true;
    }
    BY_HANDLE_FILE_INFORMATION old{};
    if (!GetFileInformationByHandle(Handle, &old))
        return false;
    Identity.Volume = old.dwVolumeSerialNumber;
    Identity.Id = {};
    const uint64_t index = (uint64_t(old.nFileIndexHigh) << 32) | old.nFileIndexLow;
    std::copy_n(reinterpret_cast<const uint8_t*>(&index), sizeof index, Identity.Id.begin());
    return true;
}

// Where an open file or folder lies, every link on its way followed, as a full path that can be opened
// again ("\\?\C:\...", a root with its backslash); empty when the system cannot tell.
String FinalPathOf(HANDLE Handle)
{
    std::vector<wchar_t> buf(MAX_PATH);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD n = GetFinalPathNameByHandleW(Handle, buf.data(), DWORD(buf.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
            break;
        if (n < buf.size())
            return String(buf.data(), n);
        buf.resize(size_t(n) + 1);
    }
    return String();
}

// Whether Path names something below Folder, both final paths. Names are compared exactly, letter case
// included: in a case-sensitive folder (and on this program's hosts), "Skin" and "SKIN" are two folders,
// and a final path spells every name the way the folder holds it.
bool Below(const String& Path, const String& Folder)
{
    const size_t n = Folder.size();
    return n > 0 && Path.size() > n + 1 && Path[n] == L'\\' && Path.compare(0, n, Folder) == 0;
}

// The file's final path, trusted only when the file that path names now is the file the handle holds:
// some systems answer with the name the file was opened by, links resolved at another moment than the
// open, so a name swapped for a link meanwhile would give the handle a path it does not lie at. Asked
// twice, the path must name the same file each time.
String CheckedFinalPath(HANDLE File)
{
    TFileIdentity held;
    if (!IdentityOf(File, held))
        return String();
    const String path = FinalPathOf(File);
    if (path.empty())
        return String();
    for (int round = 0; round < 2; ++round) {
        TOpenHandle again = OpenToAsk(path);
        TFileIdentity there;
        if (!again.Valid() || !IdentityOf(again.Get(), there) || !(there == held) ||
            FinalPathOf(again.Get()) != path)
            return String();
    }
    // Compared without the backslash a root ends with: "\\?\D:\" holds "\\?\D:\PIC.BMP".
    String trimmed = path;
    while (!trimmed.empty() && trimmed.back() == L'\\')
        trimmed.pop_back();
    return trimmed;
}

using TNtCreateFile = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                   ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using TNtQueryDirectoryFile = LONG(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG, int,
                                           BOOLEAN, PUNICODE_STRING, BOOLEAN);

template <typename T> T NtFunction(const char* Name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), Name)));
}

UNICODE_STRING Counted(const String& Text)
{
    UNICODE_STRING u;
    u.Buffer = const_cast<wchar_t*>(Text.c_str());
    u.Length = u.MaximumLength = USHORT(std::min<size_t>(Text.size(), 0x7FFF) * sizeof(wchar_t));
    return u;
}

// The folder Name of the open folder Parent, opened from Parent's handle itself (not by a path that could
// lead elsewhere by now).
TOpenHandle OpenChildFolder(HANDLE Parent, const String& Name)
{
    static const auto create = NtFunction<TNtCreateFile>("NtCreateFile");
    if (!create || Name.size() > 255)
        return TOpenHandle();
    UNICODE_STRING u = Counted(Name);
    OBJECT_ATTRIBUTES oa{};
    oa.Length = sizeof oa;
    oa.RootDirectory = Parent;
    oa.ObjectName = &u;
    oa.Attributes = OBJ_CASE_INSENSITIVE;
    IO_STATUS_BLOCK io{};
    HANDLE h = nullptr;
    constexpr ULONG FileOpen = 1, DirectoryFile = 0x1, SynchronousIo = 0x20;
    const LONG status = create(&h, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &oa, &io,
                               nullptr, 0, ShareAll, FileOpen, DirectoryFile | SynchronousIo, nullptr, 0);
    return status >= 0 ? TOpenHandle(h) : TOpenHandle();
}

// The real folders (no links of any kind: symbolic links, junctions, mount points) that the open folder
// Parent lists, with the number of the folder each entry stands for; false when it cannot be listed.
struct TListedFolder {
    String Name;
    LARGE_INTEGER FileId{};
};

bool ListRealFolders(HANDLE Parent, std::vector<TListedFolder>& Folders)
{
    static const auto query = NtFunction<TNtQueryDirectoryFile>("NtQueryDirectoryFile");
    Folders.clear();
    if (!query)
        return false;
    TOpenHandle list(
        ReOpenFile(Parent, FILE_LIST_DIRECTORY | SYNCHRONIZE, ShareAll, FILE_FLAG_BACKUP_SEMANTICS));
    if (!list.Valid())
        return false;
    struct TIdBothDirInfo {
        ULONG NextEntryOffset, FileIndex;
        LARGE_INTEGER Created, Accessed, Written, Changed, EndOfFile, Allocation;
        ULONG Attributes, NameLength, EaSize;
        CCHAR ShortNameLength;
        WCHAR ShortName[12];
        LARGE_INTEGER FileId;
        WCHAR FileName[1];
    };
    constexpr int FileIdBothDirectoryInformation = 37;
    std::vector<uint64_t> buf(8192);
    for (;;) {
        IO_STATUS_BLOCK io{};
        const LONG status = query(list.Get(), nullptr, nullptr, nullptr, &io, buf.data(),
                                  ULONG(buf.size() * sizeof(uint64_t)), FileIdBothDirectoryInformation, FALSE,
                                  nullptr, FALSE);
        if (status < 0) // the end of the listing too
            return true;
        const auto* at = reinterpret_cast<const uint8_t*>(buf.data());
        for (;;) {
            const auto* info = reinterpret_cast<const TIdBothDirInfo*>(at);
            const String name(info->FileName, info->NameLength / sizeof(wchar_t));
            if ((info->Attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(info->Attributes & FILE_ATTRIBUTE_REPARSE_POINT) && name != L"." && name != L"..")
                Folders.push_back({name, info->FileId});
            if (!info->NextEntryOffset)
                break;
            at += info->NextEntryOffset;
        }
    }
}

// Folders below a skin's folder that are looked at, at most: real skins hold a handful.
constexpr size_t MaxSkinFolders = 1024;

// The parts of Name as a path below a folder ("." and empty parts dropped, ".." steps taken); false for a
// name that leaves the folder: a drive or stream, a root, a step above the top, or a part of dots and blanks
// alone (Windows drops those, so "..." could step up too).
bool PartsBelow(std::wstring_view Name, std::vector<String>& Parts)
{
    Parts.clear();
    if (Name.empty() || Name.find(L':') != Name.npos || Name[0] == L'\\' || Name[0] == L'/')
        return false;
    for (size_t start = 0; start <= Name.size();) {
        const size_t end = std::min(Name.find_first_of(L"\\/", start), Name.size());
        const std::wstring_view part = Name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == L".")
            continue;
        if (part == L"..") {
            if (Parts.empty())
                return false;
            Parts.pop_back();
        } else if (part.find_first_not_of(L". ") == part.npos) {
            return false;
        } else {
            Parts.emplace_back(part);
        }
    }
    return !Parts.empty();
}

} // namespace

TSkinFolder::TSkinFolder(const String& Dir) : FHandle(INVALID_HANDLE_VALUE), FDir(Dir)
{
    if (!FDir.empty() && FDir.back() != L'\\' && FDir.back() != L'/')
        FDir += L'\\';
    if (Dir.empty() || NamesDevice(Dir))
        return;
    TOpenHandle folder = OpenToAsk(FDir, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE);
    if (!folder.Valid())
        return;
    FFinal = CheckedFinalPath(folder.Get());
    FHandle = folder.Release();
    if (!FFinal.empty())
        FindNamedElsewhere();
}

TSkinFolder::~TSkinFolder()
{
    if (FHandle != INVALID_HANDLE_VALUE)
        CloseHandle(FHandle);
}

std::unique_ptr<TFileStream> TSkinFolder::Open(const String& Name, bool* Outside) const
{
    if (Outside)
        *Outside = false;
    std::vector<String> parts;
    if (FHandle == INVALID_HANDLE_VALUE || !PartsBelow(Name, parts)) {
        if (Outside)
            *Outside = FHandle != INVALID_HANDLE_VALUE;
        return nullptr;
    }
    String path = FDir;
    for (size_t i = 0; i < parts.size(); ++i)
        path += (i ? L"\\" : L"") + parts[i];
    if (!SkinFileExists(path))
        return nullptr;
    std::unique_ptr<TFileStream> file;
    try {
        file = std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyWrite);
    } catch (const EFOpenError&) {
        // Gone (or made a folder) since it was seen: no such file, as if it had never been there.
        return nullptr;
    }
    if (!LiesInside(file->Handle())) {
        if (Outside)
            *Outside = true;
        return nullptr;
    }
    return file;
}

void TSkinFolder::FindNamedElsewhere()
{
    // Each folder is opened from its parent's handle and must be the folder the parent lists (so no link,
    // and none swapped in meanwhile); the walk is breadth first with a bounded count, never recursion.
    std::vector<TOpenHandle> pending;
    pending.emplace_back(ReOpenFile(FHandle, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                    ShareAll, FILE_FLAG_BACKUP_SEMANTICS));
    size_t seen = 0;
    std::vector<TListedFolder> folders;
    for (size_t next = 0; next < pending.size(); ++next) {
        TOpenHandle parent = std::move(pending[next]);
        if (!parent.Valid() || !ListRealFolders(parent.Get(), folders))
            continue;
        for (const TListedFolder& f : folders) {
            if (++seen > MaxSkinFolders)
                return;
            TOpenHandle child = OpenChildFolder(parent.Get(), f.Name);
            TFileIdentity id;
            if (!child.Valid() || !IdentityOf(child.Get(), id) ||
                std::memcmp(id.Id.data(), &f.FileId, sizeof f.FileId) != 0)
                continue;
            const String final = CheckedFinalPath(child.Get());
            if (!final.empty() && !Below(final, FFinal) &&
                std::find(FNamedElsewhere.begin(), FNamedElsewhere.end(), final) == FNamedElsewhere.end())
                FNamedElsewhere.push_back(final);
            pending.push_back(std::move(child));
        }
    }
}

bool TSkinFolder::LiesInside(void* File) const
{
    const String path = CheckedFinalPath(File);
    if (path.empty() || FFinal.empty())
        return false;
    if (Below(path, FFinal))
        return true;
    // A drive letter or mount point given to a real folder of the skin names what lies below that folder
    // from there: the same file, inside the skin however it was reached.
    return std::any_of(FNamedElsewhere.begin(), FNamedElsewhere.end(),
                       [&](const String& Folder) { return Below(path, Folder); });
}
