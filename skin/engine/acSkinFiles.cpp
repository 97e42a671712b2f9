// acSkinFiles: opening a skin's files with device names refused, and the skin folder that opens only the
// files lying inside it, decided from the handle it returns up to the folder; see acSkinFiles.h.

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
#include "framework/HostCalls.h"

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

namespace {
String LongForm(const String& Path);
} // namespace

bool SkinFileExists(const String& Path)
{
    return !NamesDevice(Path) && FileExists(LongForm(Path));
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

// A stream over a skin file the folder opened; the stream owns the handle.
class TSkinFileStream : public THandleStream {
public:
    explicit TSkinFileStream(HANDLE File) : THandleStream(File) {}
    ~TSkinFileStream() override { CloseHandle(FHandle); }
};

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD FolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// Which file an open handle holds: its volume and its number on the volume, the same number a folder's
// listing gives for its entries. Unlike a name, the answer comes from the open file itself. The identity
// record is asked first: some systems find the volume of the older record by the file's name, and have
// none for a file whose folder was renamed meanwhile.
bool IdentityOf(HANDLE Handle, uint32_t& Volume, uint64_t& Index)
{
    struct {
        ULONGLONG VolumeSerialNumber;
        BYTE FileId[16];
    } id{};
    constexpr auto FileIdInfoClass = FILE_INFO_BY_HANDLE_CLASS(18); // older headers lack its name
    if (GetFileInformationByHandleEx(Handle, FileIdInfoClass, &id, sizeof id)) {
        Volume = uint32_t(id.VolumeSerialNumber);
        std::memcpy(&Index, id.FileId, sizeof Index);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(Handle, &info))
        return false;
    Volume = info.dwVolumeSerialNumber;
    Index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// Whether two volume numbers name one volume. A serial of 0 is what some systems answer for a volume they
// cannot tell (a memory file system, a folder renamed away): it matches nothing, not even another 0.
bool SameVolume(uint32_t A, uint32_t B)
{
    return A == B && A != 0;
}

using TNtCreateFile = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                   ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using TNtQueryDirectoryFile = LONG(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG, int,
                                           BOOLEAN, PUNICODE_STRING, BOOLEAN);
using TNtQueryObject = LONG(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);

template <typename T> T NtFunction(const char* Name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), Name)));
}

// Where an open file or folder lies as the system names it, every link on its way followed, in the long
// form ("\\?\C:\..."), asked at whatever length the system reports; empty when it cannot tell. Some
// systems refuse the usual question for long paths whatever the buffer, and answer the object's own name.
String FinalNameOf(HANDLE Handle)
{
    std::vector<wchar_t> buf(MAX_PATH + 1);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD n = GetFinalPathNameByHandleW(Handle, buf.data(), DWORD(buf.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
            break;
        if (n < buf.size())
            return String(buf.data(), n);
        buf.resize(size_t(n) + 1);
    }
    static const auto query = NtFunction<TNtQueryObject>("NtQueryObject");
    if (!query)
        return String();
    constexpr int ObjectNameInformation = 1;
    constexpr LONG BufferOverflow = LONG(0x80000005), LengthMismatch = LONG(0xC0000004),
                   BufferTooSmall = LONG(0xC0000023);
    std::vector<uint64_t> name(128);
    for (int attempt = 0; attempt < 3; ++attempt) {
        ULONG need = 0;
        const LONG status =
            query(Handle, ObjectNameInformation, name.data(), ULONG(name.size() * sizeof(uint64_t)), &need);
        if (status >= 0) {
            const auto* u = reinterpret_cast<const UNICODE_STRING*>(name.data());
            const std::wstring_view text(u->Buffer, u->Length / sizeof(wchar_t));
            // Only a name of the form a path takes can be compared with the skin's folder.
            if (text.substr(0, 4) != L"\\??\\")
                return String();
            return L"\\\\?\\" + String(text.substr(4));
        }
        if ((status != BufferOverflow && status != LengthMismatch && status != BufferTooSmall) ||
            need <= name.size() * sizeof(uint64_t))
            return String();
        name.resize(need / sizeof(uint64_t) + 2);
    }
    return String();
}

// Path as a full path in the long form, which reaches past the usual length limit.
String LongForm(const String& Path)
{
    if (Path.rfind(L"\\\\?\\", 0) == 0)
        return Path;
    std::vector<wchar_t> buf(MAX_PATH + 1);
    DWORD n = GetFullPathNameW(Path.c_str(), DWORD(buf.size()), buf.data(), nullptr);
    if (n >= buf.size()) {
        buf.resize(size_t(n) + 1);
        n = GetFullPathNameW(Path.c_str(), DWORD(buf.size()), buf.data(), nullptr);
    }
    if (n == 0 || n >= buf.size())
        return Path;
    const String full(buf.data(), n);
    return full.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
}

// The file or folder Name below the open folder Root, reached from Root's handle itself, so a folder
// renamed away and back, or a name swapped on the way to Root, does not lead elsewhere.
TOpenHandle OpenBelow(HANDLE Root, const String& Name, ACCESS_MASK Access, ULONG Share, bool Folder)
{
    static const auto create = NtFunction<TNtCreateFile>("NtCreateFile");
    if (!create || Name.size() > 0x7FFF)
        return TOpenHandle();
    UNICODE_STRING u;
    u.Buffer = const_cast<wchar_t*>(Name.c_str());
    u.Length = u.MaximumLength = USHORT(Name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES oa{};
    oa.Length = sizeof oa;
    oa.RootDirectory = Root;
    oa.ObjectName = &u;
    oa.Attributes = OBJ_CASE_INSENSITIVE;
    IO_STATUS_BLOCK io{};
    HANDLE h = nullptr;
    constexpr ULONG FileOpen = 1, DirectoryFile = 0x1, SynchronousIo = 0x20, NonDirectoryFile = 0x40;
    const LONG status = create(&h, Access | SYNCHRONIZE, &oa, &io, nullptr, 0, Share, FileOpen,
                               (Folder ? DirectoryFile : NonDirectoryFile) | SynchronousIo, nullptr, 0);
    return status >= 0 ? TOpenHandle(h) : TOpenHandle();
}

// The number of the real folder that holds the open folder Folder, as Folder's own ".." entry gives it:
// the folder it really lies in, whatever name led to it. Asked on a handle no listing has used yet.
bool ParentIndexOf(HANDLE Folder, uint64_t& Index)
{
    static const auto query = NtFunction<TNtQueryDirectoryFile>("NtQueryDirectoryFile");
    if (!query)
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
    std::array<uint64_t, 96> buf{};
    String dots = L"..";
    UNICODE_STRING mask;
    mask.Buffer = dots.data();
    mask.Length = mask.MaximumLength = USHORT(dots.size() * sizeof(wchar_t));
    IO_STATUS_BLOCK io{};
    const LONG status = query(Folder, nullptr, nullptr, nullptr, &io, buf.data(), ULONG(sizeof buf),
                              FileIdBothDirectoryInformation, TRUE, &mask, TRUE);
    if (status < 0)
        return false;
    const auto* info = reinterpret_cast<const TIdBothDirInfo*>(buf.data());
    if (std::wstring_view(info->FileName, info->NameLength / sizeof(wchar_t)) != L".." ||
        info->FileId.QuadPart == 0)
        return false;
    Index = uint64_t(info->FileId.QuadPart);
    return true;
}

// The folder that holds Folder (a final name ending in a backslash), by name; empty for a root: a drive
// ("\\?\C:\"), a share ("\\?\UNC\server\share\") or a volume ("\\?\Volume{...}\").
String ParentFolder(const String& Folder)
{
    size_t root;
    if (Folder.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        const size_t server = Folder.find(L'\\', 8);
        root = server == Folder.npos ? Folder.npos : Folder.find(L'\\', server + 1);
    } else {
        root = Folder.find(L'\\', 4);
    }
    if (root == Folder.npos || Folder.size() <= root + 1)
        return String();
    const size_t cut = Folder.rfind(L'\\', Folder.size() - 2);
    return cut < root ? String() : Folder.substr(0, cut + 1);
}

bool SameNameAnyCase(const String& A, const String& B)
{
    return A.size() == B.size() &&
           CompareStringOrdinal(A.c_str(), int(A.size()), B.c_str(), int(B.size()), TRUE) == CSTR_EQUAL;
}

// The parts of Name as a path below a folder ("." and empty parts dropped, ".." steps taken) joined by
// backslashes; false for a name that leaves the folder: a drive or stream, a root, a step above the top,
// or a part of dots and blanks alone (Windows drops those, so "..." could step up too).
bool PathBelow(std::wstring_view Name, String& Path)
{
    std::vector<String> parts;
    if (Name.empty() || Name.find(L':') != Name.npos || Name[0] == L'\\' || Name[0] == L'/')
        return false;
    for (size_t start = 0; start <= Name.size();) {
        const size_t end = std::min(Name.find_first_of(L"\\/", start), Name.size());
        const std::wstring_view part = Name.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == L".")
            continue;
        if (part == L"..") {
            if (parts.empty())
                return false;
            parts.pop_back();
        } else if (part.find_first_not_of(L". ") == part.npos) {
            return false;
        } else {
            parts.emplace_back(part);
            // Opened by a path, a name loses what the system drops from it: one dot at the end of a folder's
            // name, every dot and blank at the end of the last name ("IN.BMP. ." opens IN.BMP).
            if (start > Name.size()) {
                const size_t keep = parts.back().find_last_not_of(L". ");
                parts.back().resize(keep + 1);
            } else if (parts.back().back() == L'.') {
                parts.back().pop_back();
            }
        }
    }
    Path.clear();
    for (const String& p : parts)
        Path += (Path.empty() ? L"" : L"\\") + p;
    return !Path.empty();
}

// --- where a file lies, asked of the host under Wine
// --------------------------------------------------------
//
// Wine names a handle by resolving its path again after the open, gives files on tmpfs the volume serial 0
// and a bare inode as their number, and names a folder from whichever drive letter the prefix maps onto it:
// none of that is a fact about the handle. Where the program runs under Wine on Linux, the host itself
// answers: the handle's file is the host's (device, inode) of the descriptor Wine holds for it, and where
// it lies is found by walking the asked path from the skin folder's own descriptor, one entry at a time,
// never following a link but resolving it here, and then climbing the real parents of the folder that
// holds the entry. The walk's entry must be the handle's file, or the answer is "cannot tell".

#if defined(__x86_64__)

// Deeper than any real folder: a climb that has not met a root by then goes round.
constexpr int MostLevels = 4096;

long long HostOpenAt(int Dir, const char* Name, long long Flags)
{
    long long fd;
    do
        fd = HostCall(SysOpenat, Dir, reinterpret_cast<long long>(Name), Flags | OpenCloseOnExec, 0);
    while (fd == ErrorInterrupted);
    return fd;
}

std::string HostName(const String& Name)
{
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, Name.data(), int(Name.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, Name.data(), int(Name.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The entry of the folder Dir whose name is Name in another case, as Wine finds a name it was asked
// for when no entry is spelt exactly so; empty when there is none.
std::string HostNameAnyCase(int Dir, const std::string& Name)
{
    THostFd list(HostOpenAt(Dir, ".", OpenDirectory));
    if (!list.Valid())
        return std::string();
    const int wanted = MultiByteToWideChar(CP_UTF8, 0, Name.data(), int(Name.size()), nullptr, 0);
    std::vector<wchar_t> asked(size_t(std::max(wanted, 0)) + 1);
    MultiByteToWideChar(CP_UTF8, 0, Name.data(), int(Name.size()), asked.data(), wanted);
    std::vector<wchar_t> seen(asked.size());
    alignas(8) std::array<char, 8192> buf;
    for (;;) {
        const long long n = HostCall(SysGetdents64, list.Get(), reinterpret_cast<long long>(buf.data()),
                                     static_cast<long long>(buf.size()));
        if (n <= 0)
            return std::string();
        for (long long at = 0; at < n;) {
            uint16_t size;
            std::memcpy(&size, buf.data() + at + 16, 2);
            const char* entry = buf.data() + at + 19;
            at += size;
            const int len = int(strnlen(entry, size_t(size) - 19));
            // Only a name as long long in the wide form can be the same name in another case.
            if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, entry, len, nullptr, 0) != wanted)
                continue;
            MultiByteToWideChar(CP_UTF8, 0, entry, len, seen.data(), wanted);
            if (CompareStringOrdinal(seen.data(), wanted, asked.data(), wanted, TRUE) == CSTR_EQUAL)
                return std::string(entry, size_t(len));
        }
    }
}

// Where the file a Windows handle holds lies, the host asked: the entry Path (backslashes) reached from
// the folder Skin without following a link on the way (each resolved here), the folder holding that entry
// climbed by its real parents to the skin's folder (inside) or to a root (outside).
TSkinFileWhere HostPlace(int Skin, const THostFile& SkinFile, HANDLE Handle, const String& Path)
{
    THostFile held;
    {
        const THostFd fd = HostFdOf(Handle);
        if (!fd.Valid() || !HostFileOf(fd.Get(), held))
            return TSkinFileWhere::CannotTell;
    }
    // The steps still to take, nearest first; a link's target goes in front of what follows it. Names the
    // skin asked for are found as Wine finds them, in any case; names in a link are the host's own.
    struct TStep {
        std::string Name;
        bool Asked;
    };
    std::vector<TStep> todo; // taken from the back
    for (size_t end = Path.size(), cut;; end = cut) {
        cut = Path.rfind(L'\\', end == 0 ? 0 : end - 1);
        const size_t start = cut == Path.npos ? 0 : cut + 1;
        todo.push_back({HostName(Path.substr(start, end - start)), true});
        if (cut == Path.npos)
            break;
    }
    THostFd dir(HostOpenAt(Skin, ".", OpenPath | OpenDirectory));
    int links = 0;
    THostFile entry;
    bool found = false;
    while (dir.Valid() && !todo.empty()) {
        const TStep step = todo.back();
        todo.pop_back();
        const bool last = todo.empty();
        if (step.Name.empty() || step.Name == ".") {
            if (last)
                break; // a folder, not a file
            continue;
        }
        if (step.Name == "..") {
            dir = THostFd(HostOpenAt(dir.Get(), "..", OpenPath | OpenDirectory));
            if (last)
                break;
            continue;
        }
        long long fd = HostOpenAt(dir.Get(), step.Name.c_str(), OpenPath | OpenNoFollow);
        if (fd == ErrorNoEntry && step.Asked) {
            const std::string other = HostNameAnyCase(dir.Get(), step.Name);
            if (!other.empty())
                fd = HostOpenAt(dir.Get(), other.c_str(), OpenPath | OpenNoFollow);
        }
        THostFd next(fd);
        THostFile file;
        if (!next.Valid() || !HostFileOf(next.Get(), file))
            break;
        if ((file.Mode & ModeType) == ModeLink) {
            std::array<char, 4097> target{};
            const long long n = HostCall(SysReadlinkat, next.Get(), reinterpret_cast<long long>(""),
                                         reinterpret_cast<long long>(target.data()),
                                         static_cast<long long>(target.size() - 1));
            if (++links > HostMostLinks || n <= 0 || n >= static_cast<long long>(target.size() - 1))
                break;
            const std::string_view text(target.data(), size_t(n));
            for (size_t end = text.size(), cut;; end = cut) {
                cut = text.rfind('/', end == 0 ? 0 : end - 1);
                const size_t start = cut == text.npos ? 0 : cut + 1;
                if (end > start)
                    todo.push_back({std::string(text.substr(start, end - start)), false});
                else if (todo.empty() || end == text.size())
                    todo.push_back({".", false}); // "dir/" or "/" names the folder itself
                if (cut == text.npos || cut == 0)
                    break;
            }
            if (text[0] == '/')
                dir = THostFd(HostOpenAt(int(AtFdCwd), "/", OpenPath | OpenDirectory));
            continue;
        }
        if (last) {
            entry = file;
            found = (file.Mode & ModeType) == ModeFile;
            break;
        }
        if ((file.Mode & ModeType) != ModeFolder)
            break;
        dir = std::move(next);
    }
    // An entry that is not the handle's file changed under the load, or is a name only Wine could find.
    if (!found || !(entry == held))
        return TSkinFileWhere::CannotTell;
    THostFile at;
    for (int level = 0; dir.Valid() && HostFileOf(dir.Get(), at) && level < MostLevels; ++level) {
        if (at == SkinFile)
            return TSkinFileWhere::Inside;
        THostFd up(HostOpenAt(dir.Get(), "..", OpenPath | OpenDirectory));
        THostFile parent;
        if (!up.Valid() || !HostFileOf(up.Get(), parent))
            break;
        if (parent == at)
            return TSkinFileWhere::Outside; // a root holds itself
        dir = std::move(up);
    }
    return TSkinFileWhere::CannotTell;
}

#endif

} // namespace

// A folder the system named for a file of this load: its handle (opened by that name), its number, and
// where it lies; a folder whose place could not be told is not kept.
struct TSkinFolder::TKnownFolder {
    TOpenHandle Handle;
    uint64_t Index = 0;
    TSkinFileWhere Where = TSkinFileWhere::CannotTell;
};

TSkinFolder::TSkinFolder(const String& Dir) : FHandle(INVALID_HANDLE_VALUE)
{
    if (Dir.empty() || NamesDevice(Dir))
        return;
    TOpenHandle folder(CreateFileW(LongForm(Dir).c_str(), FolderAccess, ShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.Valid() || !IdentityOf(folder.Get(), FVolume, FIndex))
        return;
    FFinal = FinalNameOf(folder.Get());
    if (!FFinal.empty() && FFinal.back() != L'\\')
        FFinal += L'\\';
#if defined(__x86_64__)
    if (HostAnswers()) {
        THostFd fd = HostFdOf(folder.Get());
        THostFile file;
        if (fd.Valid() && HostFileOf(fd.Get(), file)) {
            FHostDevice = file.Device;
            FHostInode = file.Inode;
            FHostFd = fd.Release();
        }
    }
#endif
    FHandle = folder.Release();
}

TSkinFolder::~TSkinFolder()
{
#if defined(__x86_64__)
    if (FHostFd >= 0)
        THostFd close(FHostFd);
#endif
    FKnown.clear();
    if (FHandle != INVALID_HANDLE_VALUE)
        CloseHandle(FHandle);
}

std::unique_ptr<THandleStream> TSkinFolder::Open(const String& Name, TSkinFileWhere* Where) const
{
    TSkinFileWhere where = TSkinFileWhere::Missing;
    std::unique_ptr<THandleStream> stream;
    String path;
    if (FHandle == INVALID_HANDLE_VALUE) {
        // No folder: no file of it either.
    } else if (!PathBelow(Name, path)) {
        where = TSkinFileWhere::Outside;
    } else if (!NamesDevice(path)) {
        // A place that cannot be told is asked again: a folder on the way renamed away and back, or a link
        // changed between the open and the naming, gives a clear answer another time. Each try costs an open,
        // and only a file being changed under the load needs more than one.
        for (int attempt = 0; attempt < 16; ++attempt) {
            TOpenHandle file = OpenBelow(FHandle, path, GENERIC_READ, FILE_SHARE_READ, false);
            if (!file.Valid()) {
                where = TSkinFileWhere::Missing;
                break;
            }
            where = Place(file.Get(), path);
            if (where == TSkinFileWhere::Inside)
                stream = std::make_unique<TSkinFileStream>(file.Release());
            if (where != TSkinFileWhere::CannotTell)
                break;
        }
    }
    if (Where)
        *Where = where;
    return stream;
}

TSkinFileWhere TSkinFolder::Place(void* File, const String& Path) const
{
#if defined(__x86_64__)
    // Where the host can say, its answer is the only one: a name or a serial Wine gives proves nothing.
    if (HostAnswers())
        return FHostFd < 0 ? TSkinFileWhere::CannotTell
                           : HostPlace(FHostFd, THostFile{FHostDevice, FHostInode, 0}, File, Path);
#endif
    return Locate(File, Path);
}

TSkinFileWhere TSkinFolder::Locate(void* File, const String& Path) const
{
    const String named = FinalNameOf(File);
    const size_t cut = named.rfind(L'\\');
    if (named.empty() || cut == named.npos || cut + 1 == named.size())
        return TSkinFileWhere::CannotTell;
    const String folder = named.substr(0, cut + 1);
    const String asked = FFinal.empty() ? String() : FFinal + Path;
    const TSkinFileWhere where = FolderWhere(folder, Path);
    // Named just as it was asked, no link was followed: the name is the file's own. Otherwise the system
    // names the file where a link led it, and that file must be the one the handle holds: a link changed
    // between the open and the naming would name another.
    if (where == TSkinFileWhere::CannotTell || (!asked.empty() && SameNameAnyCase(named, asked)))
        return where;
    const auto known = FKnown.find(folder);
    if (known == FKnown.end())
        return TSkinFileWhere::CannotTell;
    TOpenHandle again =
        OpenBelow(known->second->Handle.Get(), named.substr(cut + 1), FILE_READ_ATTRIBUTES, ShareAll, false);
    uint32_t heldVolume, namedVolume;
    uint64_t held, there;
    if (!again.Valid() || !IdentityOf(File, heldVolume, held) ||
        !IdentityOf(again.Get(), namedVolume, there) || !SameVolume(heldVolume, namedVolume) || held != there)
        return TSkinFileWhere::CannotTell;
    return where;
}

TSkinFileWhere TSkinFolder::FolderWhere(const String& Folder, const String& Path) const
{
    if (const auto known = FKnown.find(Folder); known != FKnown.end())
        return known->second->Where;
    // From the folder up, one real parent at a time: each folder is opened by the name the system gave,
    // and must be the folder its child's ".." entry names, so no name swapped meanwhile is believed. The
    // climb ends at the skin's folder, at a real root, or at a folder this load already placed.
    struct TStep {
        String Name;
        std::shared_ptr<TKnownFolder> Known;
        uint64_t Parent = 0;
    };
    std::vector<TStep> climbed;
    TSkinFileWhere where = TSkinFileWhere::CannotTell;
    // Each root passed leads to a real folder higher up, so a climb passes few; the bound only guards
    // against a system whose answers go round.
    constexpr int MostRoots = 64;
    String at = Folder;
    for (int roots = 0; !at.empty();) {
        if (const auto known = FKnown.find(at); known != FKnown.end()) {
            if (!climbed.empty() && climbed.back().Parent == known->second->Index)
                where = known->second->Where;
            break;
        }
        auto step = std::make_shared<TKnownFolder>();
        step->Handle = TOpenHandle(CreateFileW(at.c_str(), FolderAccess, ShareAll, nullptr, OPEN_EXISTING,
                                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        uint32_t volume;
        if (!step->Handle.Valid() || !IdentityOf(step->Handle.Get(), volume, step->Index) ||
            (!climbed.empty() && climbed.back().Parent != step->Index))
            break;
        climbed.push_back({at, step, 0});
        if (SameVolume(volume, FVolume) && step->Index == FIndex) {
            where = TSkinFileWhere::Inside;
            break;
        }
        if (!ParentIndexOf(step->Handle.Get(), climbed.back().Parent))
            break;
        const uint64_t parent = climbed.back().Parent;
        if (SameVolume(volume, FVolume) && parent == FIndex) {
            where = TSkinFileWhere::Inside;
            break;
        }
        // A root holds itself; a folder holding the skin lies outside it.
        if (parent == step->Index || HoldsTheSkin(volume, step->Index)) {
            where = TSkinFileWhere::Outside;
            break;
        }
        at = ParentFolder(at);
        if (!at.empty())
            continue;
        // A drive letter or mount point names this folder from its root, so its parent has no name from
        // here; its real parent may still be known: one of the skin's folders, or a folder holding the skin.
        if (HoldsTheSkin(volume, parent)) {
            where = TSkinFileWhere::Outside;
            break;
        }
        for (const auto& [name, known] : FKnown)
            if (known->Index == parent && known->Where == TSkinFileWhere::Inside)
                where = TSkinFileWhere::Inside;
        if (where != TSkinFileWhere::CannotTell || ++roots > MostRoots)
            break;
        // Not yet placed: the real parent is one of the folders the file was asked through (unless a link
        // on the way led elsewhere), and the climb goes on from the name the system gives it.
        at = AskedFolderNamed(Path, volume, parent);
    }
    if (where != TSkinFileWhere::CannotTell)
        for (TStep& s : climbed) {
            s.Known->Where = where;
            FKnown[s.Name] = s.Known;
        }
    return where;
}

String TSkinFolder::AskedFolderNamed(const String& Path, uint32_t Volume, uint64_t Index) const
{
    // Nearest first: a drive letter is most often given to a folder near the file. Each is opened from the
    // skin's own handle, so the cost follows the file's depth and nothing beside the way is listed.
    for (size_t cut = Path.rfind(L'\\'); cut != Path.npos && cut > 0; cut = Path.rfind(L'\\', cut - 1)) {
        TOpenHandle folder = OpenBelow(FHandle, Path.substr(0, cut), FolderAccess, ShareAll, true);
        uint32_t volume;
        uint64_t index;
        if (!folder.Valid() || !IdentityOf(folder.Get(), volume, index))
            continue;
        if (index == Index && SameVolume(volume, Volume)) {
            String name = FinalNameOf(folder.Get());
            if (!name.empty() && name.back() != L'\\')
                name += L'\\';
            return name;
        }
    }
    return String();
}

bool TSkinFolder::HoldsTheSkin(uint32_t Volume, uint64_t Index) const
{
    if (!FHoldersFound && !FFinal.empty()) {
        // Climbed as a file's folders are, each folder the one its child's ".." entry names; a climb that
        // cannot go on leaves the list shorter, which only makes later climbs longer.
        FHoldersFound = true;
        uint64_t expected;
        bool more = ParentIndexOf(FHandle, expected);
        for (String at = ParentFolder(FFinal); more; at = ParentFolder(at)) {
            if (at.empty()) {
                // The real parent of the root the skin's name starts from.
                FHolders.emplace_back(FVolume, expected);
                break;
            }
            TOpenHandle folder(CreateFileW(at.c_str(), FolderAccess, ShareAll, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            uint32_t volume;
            uint64_t index;
            if (!folder.Valid() || !IdentityOf(folder.Get(), volume, index) || index != expected)
                break;
            FHolders.emplace_back(volume, index);
            more = ParentIndexOf(folder.Get(), expected) && expected != index;
        }
    }
    return std::any_of(FHolders.begin(), FHolders.end(), [&](const std::pair<uint32_t, uint64_t>& Holder) {
        return SameVolume(Holder.first, Volume) && Holder.second == Index;
    });
}
