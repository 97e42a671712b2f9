// The archiver's file-system helpers: paths made relative, resolved and stored as entry names, case
// mapping, file attributes and times, the folder walk's small tools, what a replaced archive keeps, and the
// files of our own an update and an extraction make beside others (made new, held, swapped in by handle).

#include "zip/ZFFileSys.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include <aclapi.h>

#include "framework/Files.h"
#include "framework/HostCalls.h"
#include "zip/ZFStrFunc.h"
#include "zip/ZFZipFormat.h"

namespace {

bool IsSeparator(wchar_t C)
{
    return C == L'\\' || C == L'/';
}

// The folder components of a path (what lies before its last separator or drive colon), in order; empty
// ones (doubled separators) are skipped.
class TPathWalk {
public:
    explicit TPathWalk(std::wstring_view Path) : FRest(Path.substr(0, Path.find_last_of(L"\\/:") + 1)) {}
    // The next component; empty when there is none left.
    std::wstring_view Next()
    {
        while (!FRest.empty() && IsSeparator(FRest.front()))
            FRest.remove_prefix(1);
        size_t End = 0;
        while (End < FRest.size() && !IsSeparator(FRest[End]))
            ++End;
        std::wstring_view Part = FRest.substr(0, End);
        FRest.remove_prefix(End);
        return Part;
    }

private:
    std::wstring_view FRest;
};

} // namespace

String ZFAddTrailingBackslash(const String& Path)
{
    if (!Path.empty() && Path.back() == L'\\')
        return Path;
    return Path + L'\\';
}

String ZFRemoveTrailingBackslash(const String& Path)
{
    if (!Path.empty() && Path.back() == L'\\')
        return Path.substr(0, Path.size() - 1);
    return Path;
}

bool ZFDirectoryExists(const String& Dir)
{
    return DirectoryExists(Dir);
}
bool ZFFileExists(const String& FileName)
{
    return FileExists(FileName);
}
bool ZFForceDirectories(const String& Dir)
{
    // A loop, not recursion: the depth comes from names in an archive, and one existence check per level
    // from the deepest folder upwards stops at the first folder that is there.
    String D = Dir;
    while (D.size() > 1 && IsSeparator(D.back()))
        D.pop_back();
    if (D.empty())
        return false;
    std::vector<size_t> Missing;
    size_t End = D.size();
    for (;;) {
        String Prefix = D.substr(0, End);
        DWORD Attr = GetFileAttributesW(Prefix.c_str());
        if (Attr != INVALID_FILE_ATTRIBUTES)
            break;
        Missing.push_back(End);
        size_t Cut = D.find_last_of(L"\\/", End - 1);
        // Stop at a drive ("C:"), a root or the "\\?\" and server prefixes: they cannot be created.
        if (Cut == String::npos || Cut == 0 || (Cut > 0 && D[Cut - 1] == L':') || D[Cut - 1] == L'?' ||
            IsSeparator(D[Cut - 1]))
            break;
        End = Cut;
    }
    for (size_t I = Missing.size(); I-- > 0;) {
        String Prefix = D.substr(0, Missing[I]);
        if (!CreateDirectoryW(Prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    DWORD Attr = GetFileAttributesW(D.c_str());
    return Attr != INVALID_FILE_ATTRIBUTES && (Attr & FILE_ATTRIBUTE_DIRECTORY);
}
// The user's case mapping, as the window library's lower-casing applies it, but asked of the base
// library: a console program of the archiver then never loads the window library.
static String ZFMapCase(const String& S, DWORD Flags)
{
    String Out = S;
    // Plain ASCII maps the same under every locale's default (non-linguistic) casing; asking the system
    // is the larger part of lower-casing the name of each entry added.
    if (std::all_of(S.begin(), S.end(), [](wchar_t C) { return C < 0x80; })) {
        const wchar_t From = Flags == LCMAP_LOWERCASE ? L'A' : L'a';
        for (wchar_t& C : Out)
            if (C >= From && C <= From + 25)
                C = wchar_t(C ^ 0x20);
        return Out;
    }
    if (!Out.empty())
        LCMapStringW(LOCALE_USER_DEFAULT, Flags, S.data(), int(S.size()), Out.data(), int(Out.size()));
    return Out;
}
String ZFLowerCase(const String& S)
{
    return ZFMapCase(S, LCMAP_LOWERCASE);
}
String ZFUpperCase(const String& S)
{
    return ZFMapCase(S, LCMAP_UPPERCASE);
}

String ZFReplace(const String& S, const String& Old, const String& New, bool All)
{
    return StringReplace(S, Old, New, All ? TReplaceFlags(rfReplaceAll) : TReplaceFlags(0));
}

int64_t ZFByteLength(const String& S)
{
    return int64_t(S.size()) * 2;
}
bool ZFDeleteFile(const String& FileName)
{
    return DeleteFile(FileName);
}
bool ZFRenameFile(const String& OldName, const String& NewName)
{
    return RenameFile(OldName, NewName);
}
bool ZFCopyFile(const String& Source, const String& Dest)
{
    return CopyFile(Source, Dest, true);
}
int ZFFindFirst(const String& Path, int Attr, TSearchRec& F)
{
    return FindFirst(Path, Attr, F);
}
int ZFFindNext(TSearchRec& F)
{
    return FindNext(F);
}
void ZFFindClose(TSearchRec& F)
{
    FindClose(F);
}

int ZFFileGetAttr(const String& FileName)
{
    DWORD Attr = GetFileAttributesW(FileName.c_str());
    if (Attr != INVALID_FILE_ATTRIBUTES)
        return int(Attr);
    // A file we may not query still exists: report it as a system file rather than as missing.
    WIN32_FIND_DATAW Data;
    HANDLE Find = FindFirstFileW(FileName.c_str(), &Data);
    if (Find != INVALID_HANDLE_VALUE) {
        ::FindClose(Find);
        return FILE_ATTRIBUTE_SYSTEM;
    }
    return -1;
}

bool ZFFileSetAttr(const String& FileName, int Attr)
{
    return SetFileAttributesW(FileName.c_str(), DWORD(Attr)) != 0;
}

String ZFExtractRelativePath(const String& BaseDir, const String& FileName)
{
    if (!SameText(ExtractFileDrive(BaseDir), ExtractFileDrive(FileName)))
        return FileName;
    // Walked in place, component by component: this runs once for every file added to an archive.
    const size_t NameAt = FileName.find_last_of(L"\\/:") + 1; // npos + 1 is 0: no folder
    TPathWalk Base(BaseDir), File(std::wstring_view(FileName).substr(0, NameAt));
    std::wstring_view B = Base.Next(), F = File.Next();
    while (!B.empty() && !F.empty() && (B == F || AnsiSameText(String(B), String(F)))) {
        B = Base.Next();
        F = File.Next();
    }
    String Result;
    Result.reserve(FileName.size());
    for (; !B.empty(); B = Base.Next())
        Result += L"..\\";
    for (; !F.empty(); F = File.Next()) {
        Result += F;
        Result += L'\\';
    }
    Result.append(FileName, NameAt);
    return Result;
}

String ZFExtractFileName(const String& FileName)
{
    return ExtractFileName(FileName);
}
String ZFExtractFilePath(const String& FileName)
{
    return ExtractFilePath(FileName);
}
String ZFExtractFileExt(const String& FileName)
{
    return ExtractFileExt(FileName);
}
String ZFExpandFileName(const String& FileName)
{
    return ExpandFileName(FileName);
}
String ZFGetCurrentDir()
{
    return GetCurrentDir();
}
int ZFFileAge(const String& FileName)
{
    return FileAge(FileName);
}

RawByteString ZFEncodeName(const String& Name, bool& IsUtf8)
{
    uint16_t Flags = 0;
    RawByteString Bytes = EncodeZipName(Name, false, Flags);
    IsUtf8 = (Flags & ZipFlagUtf8) != 0;
    return Bytes;
}

String ZFDecodeName(const RawByteString& Bytes)
{
    return DecodeZipName(Bytes, false, 0);
}

String ZFLastPathComponent(const String& Path)
{
    return ExtractFileName(ZFRemoveTrailingBackslash(Path));
}

String DirOrDefault(const String& Dir, const String& Default)
{
    return ZFAddTrailingBackslash(Dir.empty() ? Default : Dir);
}

String ResolvePath(const String& BaseDir, const String& FileName, const String& CurrentDir)
{
    // The answers that need no current folder come first: adding files asks this for every one of them.
    if (FileName.find(L':') != String::npos || FileName.rfind(L"\\\\", 0) == 0)
        return FileName;
    if (!FileName.empty() && FileName[0] == L'\\')
        return ZFExpandFileName(FileName);
    if (FileName.empty() && BaseDir.find(L':') != String::npos)
        return BaseDir;
    String B = DirOrDefault(BaseDir, CurrentDir.empty() ? ZFGetCurrentDir() : CurrentDir);
    if (!FileName.empty())
        return ZFExpandFileName(B + FileName);
    if (!ZFDirectoryExists(B) && !BaseDir.empty())
        return BaseDir;
    if (B == L"\\")
        return ZFAddTrailingBackslash(ZFGetCurrentDir());
    return ZFExpandFileName(B);
}

String BuildStoredName(const String& FileName, const String& BaseDir, TZFStorePathMode StorePath,
                       const String& CurrentDir)
{
    String D = ResolvePath(BaseDir, L"", CurrentDir);
    String P = ResolvePath(D, FileName, CurrentDir);
    if (!P.empty() && IsSeparator(P.back()))
        P.pop_back();
    if (!P.empty() && P.back() == L'.')
        P.pop_back();

    String Name;
    switch (StorePath) {
    case spNoPath:
        Name = ZFExtractFileName(P);
        break;
    case spRelativePath:
        Name = ZFExtractRelativePath(DirOrDefault(D, CurrentDir), P);
        // A file outside the base folder keeps its whole path.
        if (Name.find(L"..\\") != String::npos || Name.find(L"../") != String::npos)
            Name = P;
        break;
    case spFullPath:
        Name = P;
        break;
    case spFullPathWithDrive:
        Name = ZFExpandFileName(P);
        break;
    }

    if (StorePath != spFullPathWithDrive) {
        size_t Colon = Name.find(L':');
        if (Colon != String::npos) {
            Name.erase(0, Colon + 1);
        } else {
            for (size_t I = 0; I + 1 < Name.size(); ++I) {
                if (IsSeparator(Name[I]) && IsSeparator(Name[I + 1])) {
                    // Drop the server of a UNC name; the share stays.
                    size_t Next = I + 2;
                    while (Next < Name.size() && !IsSeparator(Name[Next]))
                        ++Next;
                    Name.erase(0, std::min(Next + 1, Name.size()));
                    break;
                }
            }
        }
        if (!Name.empty() && IsSeparator(Name[0]))
            Name.erase(0, 1);
    }
    for (wchar_t& C : Name)
        if (C == L'\\')
            C = L'/';
    return Name;
}

bool RemoveDirTree(const String& Dir)
{
    TSearchRec F;
    const int AllButVolume = faAnyFile & ~faVolumeID;
    if (ZFFindFirst(Dir + L"*", AllButVolume, F) == 0) {
        do {
            if ((F.Attr & faDirectory) && F.Name != L"." && F.Name != L"..") {
                if (!RemoveDirTree(Dir + F.Name + L"\\")) {
                    ZFFindClose(F);
                    return false;
                }
            }
        } while (ZFFindNext(F) == 0);
        ZFFindClose(F);
    }
    if (RemoveDirectoryW(ZFRemoveTrailingBackslash(Dir).c_str()))
        return true;
    return !ZFDirectoryExists(Dir);
}

// --- what a replaced file keeps ---------------------------------------------------------------------------

const wchar_t* const ZFReplacementPrefix = L"~zf";
const wchar_t* const ZFExtractionPrefix = L"FC";

namespace {
String LinkTargetUnderWine(const String& FileName);
} // namespace

String ZFFinalPath(void* Handle, const String& FileName)
{
    std::vector<wchar_t> Buffer(MAX_PATH + 1);
    DWORD N = GetFinalPathNameByHandleW(Handle, Buffer.data(), DWORD(Buffer.size()), FILE_NAME_NORMALIZED);
    if (N >= Buffer.size() && N < 0x8000) {
        Buffer.resize(N + 1);
        N = GetFinalPathNameByHandleW(Handle, Buffer.data(), DWORD(Buffer.size()), FILE_NAME_NORMALIZED);
    }
    // Wine cannot name a file past about 264 characters this way; a link there is still followed, through
    // the host's own links, so that the update still goes to the file it names.
    if (N == 0 || N >= Buffer.size())
        return LinkTargetUnderWine(FileName);
    String Path(Buffer.data(), N);
    // The long-path forms go back to the plain ones the rest of the archiver builds names from, where
    // the plain one is short enough for every call.
    if (Path.starts_with(L"\\\\?\\UNC\\") && Path.size() < MAX_PATH - 20)
        return L"\\" + Path.substr(7);
    if (Path.starts_with(L"\\\\?\\") && Path.size() > 6 && Path[5] == L':' && Path.size() < MAX_PATH - 20)
        return Path.substr(4);
    return Path;
}

uint32_t ZFLinkCount(void* Handle)
{
    BY_HANDLE_FILE_INFORMATION Info{};
    if (!GetFileInformationByHandle(Handle, &Info) || Info.nNumberOfLinks == 0)
        return 1;
    return Info.nNumberOfLinks;
}

namespace {

// Wine maps a file's Unix mode to an access list and back only roughly (the group always gets what the
// owner gets, reading brings executing): a 0600 file given its own list comes out 0770. Where the
// program runs under Wine on Linux, the mode is therefore carried over by the kernel itself.
#if defined(__x86_64__)
// The Unix path of a file under Wine; empty when there is none.
std::string UnixName(const String& FileName)
{
    using TUnixName = char*(CDECL*)(const wchar_t*);
    const auto Convert = reinterpret_cast<TUnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* Name = Convert ? Convert(FileName.c_str()) : nullptr;
    if (!Name)
        return std::string();
    std::string Out(Name);
    HeapFree(GetProcessHeap(), 0, Name);
    return Out;
}

String LinkTargetUnderWine(const String& FileName)
{
    if (!HostAnswers())
        return FileName;
    std::string Path = UnixName(FileName);
    if (Path.empty())
        return FileName;
    std::vector<char> Target(4096); // the host's longest path
    int Hops = 0;
    for (; Hops < HostMostLinks; ++Hops) {
        const long long N = HostCall(SysReadlink, reinterpret_cast<long long>(Path.c_str()),
                                     reinterpret_cast<long long>(Target.data()), (long long)Target.size());
        if (N <= 0 || N >= (long long)Target.size())
            break;
        std::string Next(Target.data(), size_t(N));
        if (Next[0] != '/')
            Next = Path.substr(0, Path.rfind('/') + 1) + Next;
        Path = Next;
    }
    if (Hops == 0 || Hops == HostMostLinks)
        return FileName;
    using TDosName = wchar_t*(CDECL*)(const char*);
    const auto Convert = reinterpret_cast<TDosName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    wchar_t* Dos = Convert ? Convert(Path.c_str()) : nullptr;
    if (!Dos)
        return FileName;
    String Out(Dos);
    HeapFree(GetProcessHeap(), 0, Dos);
    return Out;
}

// Wine's own record of a file's DOS attributes, which the new file gets from its handle already.
constexpr std::string_view WineAttributesName = "user.DOSATTRIB";

// Gives Target the extended attributes of Source: the access list (system.posix_acl_access) is one of them.
// False when one that Source has could not be given.
bool CopyHostAttributes(const std::string& Source, const std::string& Target)
{
    long long Size = HostCall(SysListxattr, reinterpret_cast<long long>(Source.c_str()), 0, 0);
    if (Size <= 0)
        return Size == 0 || Size == ErrorNotSupported; // none, or a file system without them
    std::vector<char> Names(size_t(Size) + 1);
    Size = HostCall(SysListxattr, reinterpret_cast<long long>(Source.c_str()),
                    reinterpret_cast<long long>(Names.data()), (long long)Names.size());
    if (Size < 0)
        return false;
    bool All = true;
    std::vector<char> Value;
    for (size_t At = 0; At < size_t(Size);) {
        const std::string_view Name(Names.data() + At);
        At += Name.size() + 1;
        if (Name.empty() || Name == WineAttributesName)
            continue;
        const std::string Key(Name);
        long long Length = HostCall(SysGetxattr, reinterpret_cast<long long>(Source.c_str()),
                                    reinterpret_cast<long long>(Key.c_str()), 0, 0, 0);
        if (Length < 0 || Length > (64 << 10)) { // the host's own limit for one value
            All = false;
            continue;
        }
        Value.resize(size_t(Length) + 1);
        Length = HostCall(SysGetxattr, reinterpret_cast<long long>(Source.c_str()),
                          reinterpret_cast<long long>(Key.c_str()), reinterpret_cast<long long>(Value.data()),
                          (long long)Value.size(), 0);
        if (Length < 0 || HostCall(SysSetxattr, reinterpret_cast<long long>(Target.c_str()),
                                   reinterpret_cast<long long>(Key.c_str()),
                                   reinterpret_cast<long long>(Value.data()), Length, 0) != 0)
            All = false;
    }
    return All;
}

// The file's security as Linux keeps it: its owner and group where the user may give them, its extended
// attributes (the access list among them), and its mode, set last since a change of owner can clear bits.
bool CopyUnixSecurity(const String& From, const String& To)
{
    const std::string Source = UnixName(From), Target = UnixName(To);
    THostFile Old;
    if (Source.empty() || Target.empty() || HostFileAt(Source.c_str(), Old) != 0)
        return false;
    THostFile New;
    bool Done = true;
    if (HostFileAt(Target.c_str(), New) == 0 && (New.Owner != Old.Owner || New.Group != Old.Group)) {
        // Only the superuser gives a file away; anybody may give his own file a group he belongs to.
        const long long Path = reinterpret_cast<long long>(Target.c_str());
        if (HostCall(SysChown, Path, Old.Owner, Old.Group) != 0 &&
            HostCall(SysChown, Path, -1, Old.Group) != 0)
            Done = false;
    }
    if (!CopyHostAttributes(Source, Target))
        Done = false;
    return HostCall(SysChmod, reinterpret_cast<long long>(Target.c_str()), Old.Mode & ModePermissions) == 0 &&
           Done;
}

TZFFileIdentity HostIdentity(const THostFile& Stat)
{
    TZFFileIdentity Id;
    Id.Volume = Stat.Device;
    Id.File = Stat.Inode;
    Id.Known = true;
    return Id;
}
#else
bool CopyUnixSecurity(const String&, const String&)
{
    return false;
}
String LinkTargetUnderWine(const String& FileName)
{
    return FileName;
}
#endif

bool CopyAccessList(const String& From, const String& To)
{
    PACL Dacl = nullptr;
    PSECURITY_DESCRIPTOR Descriptor = nullptr;
    if (GetNamedSecurityInfoW(From.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &Dacl, nullptr, &Descriptor) != ERROR_SUCCESS)
        return false;
    SECURITY_DESCRIPTOR_CONTROL Control = 0;
    DWORD Revision = 0;
    GetSecurityDescriptorControl(Descriptor, &Control, &Revision);
    // A list that takes nothing from its folder stays so; one that does takes the new folder's share.
    const SECURITY_INFORMATION What =
        DACL_SECURITY_INFORMATION | ((Control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                   : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const bool Done = SetNamedSecurityInfoW(const_cast<wchar_t*>(To.c_str()), SE_FILE_OBJECT, What, nullptr,
                                            nullptr, Dacl, nullptr) == ERROR_SUCCESS;
    LocalFree(Descriptor);
    return Done;
}

} // namespace

bool ZFCopyPermissions(const String& From, const String& To)
{
    // Under Wine the Windows view of the permissions is made from the mode; a list set through it would
    // be kept beside the file and no longer follow the mode a Linux user changes.
    if (HostAnswers())
        return CopyUnixSecurity(From, To);
    return CopyAccessList(From, To);
}

namespace {

struct THandleOf {
    HANDLE H;
    explicit THandleOf(HANDLE Handle) : H(Handle) {}
    THandleOf(const THandleOf&) = delete;
    THandleOf& operator=(const THandleOf&) = delete;
    ~THandleOf()
    {
        if (H != INVALID_HANDLE_VALUE)
            CloseHandle(H);
    }
};

} // namespace

TZFFileIdentity ZFFileIdentity(void* Handle)
{
#if defined(__x86_64__)
    // Wine's volume serial reads 0 on tmpfs and while a folder is renamed away, and its file number alone is
    // the inode of whichever file system: the host's device and inode are what tell two files apart.
    if (HostAnswers()) {
        const THostFd Fd = HostFdOf(Handle);
        THostFile Stat;
        return Fd.Valid() && HostFileOf(Fd.Get(), Stat) ? HostIdentity(Stat) : TZFFileIdentity{};
    }
#endif
    BY_HANDLE_FILE_INFORMATION Info{};
    TZFFileIdentity Id;
    if (!GetFileInformationByHandle(Handle, &Info))
        return Id;
    Id.Volume = Info.dwVolumeSerialNumber;
    Id.File = (uint64_t(Info.nFileIndexHigh) << 32) | Info.nFileIndexLow;
    Id.Known = true;
    return Id;
}

TZFPathLeads ZFPathLeadsTo(const String& Path, const TZFFileIdentity& Id)
{
    if (!Id.Known)
        return plCannotTell;
#if defined(__x86_64__)
    if (HostAnswers()) {
        const std::string Unix = UnixName(ZFLongPath(Path));
        THostFile Stat;
        const long long Result = Unix.empty() ? -1 : HostFileAt(Unix.c_str(), Stat);
        if (Result == ErrorNoEntry)
            return plNothing;
        if (Result != 0)
            return plCannotTell;
        return HostIdentity(Stat) == Id ? plThatFile : plAnotherFile;
    }
#endif
    // Opened for no access at all: nothing that holds the file is disturbed, and its number can be read.
    THandleOf File(CreateFileW(ZFLongPath(Path).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (File.H == INVALID_HANDLE_VALUE) {
        const DWORD Error = GetLastError();
        return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND ? plNothing : plCannotTell;
    }
    const TZFFileIdentity There = ZFFileIdentity(File.H);
    if (!There.Known)
        return plCannotTell;
    return There == Id ? plThatFile : plAnotherFile;
}

// --- files of our own beside others ----------------------------------------------------------------------

namespace {

// A replacement's name: the prefix, 32 hexadecimal digits of random bytes, 8 more that check them, and
// ".tmp". Nobody types such a name, no other update draws the same one, and a user's "~zf12.tmp" or
// "~zfbeef.tmp" is never taken for one.
constexpr size_t RandomBytes = 16;
constexpr size_t NameDigits = 2 * RandomBytes + 8;
constexpr uint32_t NameCheckSeed = 0x5A46D00Du;
// Where an update holds its byte-range lock on its replacement: far past any data, so readers of the
// archive it becomes are never in its way. Under Wine the lock is also a lock of the host's, which a
// cleaning in another prefix (where no Windows sharing reaches) sees.
constexpr uint64_t OwnerLockOffset = uint64_t(1) << 60;

uint32_t NameCheck(const uint8_t* Bytes)
{
    // FNV-1a over the random bytes, seeded with our own constant: a check no user's name satisfies by
    // chance, not a secret.
    uint32_t H = NameCheckSeed ^ 0x811C9DC5u;
    for (size_t I = 0; I < RandomBytes; ++I)
        H = (H ^ Bytes[I]) * 0x01000193u;
    return H;
}

String Hex(const uint8_t* Bytes, size_t Count)
{
    static const wchar_t Digits[] = L"0123456789abcdef";
    String Out;
    for (size_t I = 0; I < Count; ++I) {
        Out += Digits[Bytes[I] >> 4];
        Out += Digits[Bytes[I] & 15];
    }
    return Out;
}

bool RandomFill(uint8_t* Bytes, size_t Count)
{
    using TGenRandom = BOOLEAN(WINAPI*)(PVOID, ULONG);
    static const auto GenRandom = reinterpret_cast<TGenRandom>(
        reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"advapi32.dll"), "SystemFunction036")));
    return GenRandom && GenRandom(Bytes, ULONG(Count));
}

String RandomName(const wchar_t* Prefix, bool Checked)
{
    uint8_t Bytes[RandomBytes + 4];
    if (!RandomFill(Bytes, RandomBytes))
        return String();
    const uint32_t Check = NameCheck(Bytes);
    for (int K = 0; K < 4; ++K)
        Bytes[RandomBytes + K] = uint8_t(Check >> (24 - 8 * K));
    return Prefix + Hex(Bytes, Checked ? RandomBytes + 4 : RandomBytes) + L".tmp";
}

bool IsLowerHex(wchar_t C)
{
    return (C >= L'0' && C <= L'9') || (C >= L'a' && C <= L'f');
}

bool IsReplacementName(std::wstring_view Name, std::wstring_view Prefix)
{
    const std::wstring_view Ext(L".tmp");
    if (Name.size() != Prefix.size() + NameDigits + Ext.size() || !Name.starts_with(Prefix) ||
        !Name.ends_with(Ext))
        return false;
    const std::wstring_view Digits = Name.substr(Prefix.size(), NameDigits);
    if (!std::all_of(Digits.begin(), Digits.end(), IsLowerHex))
        return false;
    uint8_t Bytes[RandomBytes + 4];
    for (size_t I = 0; I < RandomBytes + 4; ++I) {
        auto Value = [](wchar_t C) { return C <= L'9' ? C - L'0' : C - L'a' + 10; };
        Bytes[I] = uint8_t(Value(Digits[2 * I]) << 4 | Value(Digits[2 * I + 1]));
    }
    const uint32_t Check = NameCheck(Bytes);
    for (int K = 0; K < 4; ++K)
        if (Bytes[RandomBytes + K] != uint8_t(Check >> (24 - 8 * K)))
            return false;
    return true;
}

bool LockOwner(HANDLE H)
{
    OVERLAPPED At{};
    At.Offset = DWORD(OwnerLockOffset & 0xFFFFFFFF);
    At.OffsetHigh = DWORD(OwnerLockOffset >> 32);
    return LockFileEx(H, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &At) != 0;
}

struct THandle {
    HANDLE H;
    explicit THandle(HANDLE Handle) : H(Handle) {}
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    ~THandle()
    {
        if (H != INVALID_HANDLE_VALUE)
            CloseHandle(H);
    }
    bool Valid() const { return H != INVALID_HANDLE_VALUE; }
};

// A replacement made so recently that it may still be on its way to its writer's lock: under Wine an
// update in another prefix has created it, and takes the lock a moment later. Until then it is empty.
constexpr uint64_t YoungEmpty = 60ull * 10000000ull;

bool YoungAndEmpty(HANDLE H)
{
    FILE_STANDARD_INFO Standard{};
    FILE_BASIC_INFO Basic{};
    if (!GetFileInformationByHandleEx(H, FileStandardInfo, &Standard, sizeof(Standard)) ||
        !GetFileInformationByHandleEx(H, FileBasicInfo, &Basic, sizeof(Basic)))
        return true;
    if (Standard.EndOfFile.QuadPart != 0)
        return false;
    FILETIME Now{};
    GetSystemTimeAsFileTime(&Now);
    const uint64_t NowTicks = (uint64_t(Now.dwHighDateTime) << 32) | Now.dwLowDateTime;
    const uint64_t Made = uint64_t(std::max(Basic.CreationTime.QuadPart, Basic.LastWriteTime.QuadPart));
    return NowTicks < Made + YoungEmpty;
}

} // namespace

String ZFLongPath(const String& Path)
{
    if (Path.size() < MAX_PATH - 14 || Path.starts_with(L"\\\\?\\") || Path.starts_with(L"\\\\.\\"))
        return Path;
    DWORD N = GetFullPathNameW(Path.c_str(), 0, nullptr, nullptr);
    if (N == 0)
        return Path;
    std::vector<wchar_t> Buffer(N + 1);
    N = GetFullPathNameW(Path.c_str(), DWORD(Buffer.size()), Buffer.data(), nullptr);
    if (N == 0 || N >= Buffer.size())
        return Path;
    String Full(Buffer.data(), N);
    if (Full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + Full.substr(2);
    return L"\\\\?\\" + Full;
}

void* ZFCreateUniqueFile(const String& Folder, const wchar_t* Prefix, String& Name)
{
    const String Base = ZFAddTrailingBackslash(Folder.empty() ? String(L".") : Folder);
    for (int Tries = 0; Tries < 16; ++Tries) {
        const String Leaf = RandomName(Prefix, false);
        if (Leaf.empty())
            break;
        const String Candidate = ZFLongPath(Base + Leaf);
        HANDLE H = CreateFileW(Candidate.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (H != INVALID_HANDLE_VALUE) {
            Name = Candidate;
            return H;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

void* ZFCreateReplacement(const String& Folder, String& Name, const wchar_t* Prefix)
{
    const String Base = ZFAddTrailingBackslash(Folder.empty() ? String(L".") : Folder);
    for (int Tries = 0; Tries < 16; ++Tries) {
        const String Leaf = RandomName(Prefix, true);
        if (Leaf.empty())
            break;
        const String Candidate = ZFLongPath(Base + Leaf);
        // Readers may look; nobody else may write it or take it away while this handle lives, and the
        // handle itself may put it in the archive's place.
        HANDLE H = CreateFileW(Candidate.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (H != INVALID_HANDLE_VALUE) {
            // Locked, then given a byte (the archive's first bytes overwrite it): a file of this form
            // that is empty may be one whose maker has not yet taken its lock, and is left alone for a
            // while; one with a byte that nobody locks is a left-over.
            const uint8_t Claimed = 0;
            DWORD Written = 0;
            if (!LockOwner(H) || !WriteFile(H, &Claimed, 1, &Written, nullptr) || Written != 1) {
                // Someone outside this system's sharing took it in the instant after it was made.
                const DWORD Error = GetLastError();
                ZFDeleteByHandle(H);
                CloseHandle(H);
                SetLastError(Error ? Error : ERROR_LOCK_VIOLATION);
                continue;
            }
            Name = Candidate;
            return H;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return INVALID_HANDLE_VALUE;
    }
    if (GetLastError() == 0)
        SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

uint32_t ZFPutInPlace(void* Handle, const String& Target)
{
    const String Full = ZFLongPath(Target);
    String Nt;
    if (Full.starts_with(L"\\\\?\\"))
        Nt = L"\\??\\" + Full.substr(4);
    else {
        DWORD N = GetFullPathNameW(Full.c_str(), 0, nullptr, nullptr);
        std::vector<wchar_t> Buffer(N + 1);
        if (N == 0 ||
            (N = GetFullPathNameW(Full.c_str(), DWORD(Buffer.size()), Buffer.data(), nullptr)) == 0 ||
            N >= Buffer.size())
            return GetLastError() ? GetLastError() : ERROR_INVALID_NAME;
        String Whole(Buffer.data(), N);
        Nt = Whole.starts_with(L"\\\\") ? L"\\??\\UNC\\" + Whole.substr(2) : L"\\??\\" + Whole;
    }
    std::vector<uint8_t> Info(sizeof(FILE_RENAME_INFO) + Nt.size() * sizeof(wchar_t));
    auto* Rename = reinterpret_cast<FILE_RENAME_INFO*>(Info.data());
    Rename->ReplaceIfExists = TRUE;
    Rename->RootDirectory = nullptr;
    Rename->FileNameLength = DWORD(Nt.size() * sizeof(wchar_t));
    std::memcpy(Rename->FileName, Nt.data(), Nt.size() * sizeof(wchar_t));
    if (!SetFileInformationByHandle(Handle, FileRenameInfo, Rename, DWORD(Info.size())))
        return GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
    return 0;
}

bool ZFDeleteByHandle(void* Handle)
{
    FILE_DISPOSITION_INFO Dispose{TRUE};
    return SetFileInformationByHandle(Handle, FileDispositionInfo, &Dispose, sizeof(Dispose)) != 0;
}

bool ZFKeepByHandle(void* Handle)
{
    FILE_DISPOSITION_INFO Dispose{FALSE};
    return SetFileInformationByHandle(Handle, FileDispositionInfo, &Dispose, sizeof(Dispose)) != 0;
}

int ZFRemoveLeftoverReplacements(const String& Folder, const wchar_t* Prefix)
{
    const String Base = ZFAddTrailingBackslash(ZFLongPath(ZFAddTrailingBackslash(Folder)));
    WIN32_FIND_DATAW Found{};
    HANDLE Find = FindFirstFileW((Base + Prefix + L"*.tmp").c_str(), &Found);
    if (Find == INVALID_HANDLE_VALUE)
        return 0;
    int Removed = 0;
    do {
        if ((Found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
            !IsReplacementName(Found.cFileName, Prefix))
            continue;
        // Held by nobody: opened with no sharing (a running update of this system's holds it open), then
        // locked where its writer keeps its own lock (one of another prefix holds that). What is removed
        // is the file so opened, by its handle, not whatever the name leads to a moment later.
        THandle File(CreateFileW((Base + Found.cFileName).c_str(), GENERIC_READ | DELETE, 0, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!File.Valid() || !LockOwner(File.H) || YoungAndEmpty(File.H))
            continue;
        if (ZFDeleteByHandle(File.H))
            ++Removed;
    } while (FindNextFileW(Find, &Found));
    FindClose(Find);
    return Removed;
}
