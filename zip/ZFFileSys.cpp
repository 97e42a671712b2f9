// The archiver's file-system helpers: paths made relative, resolved and stored as entry names, case
// mapping, file attributes and times, and the folder walk's small tools.

#include "zip/ZFFileSys.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <windows.h>

#include "framework/Files.h"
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
