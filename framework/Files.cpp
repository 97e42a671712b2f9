/*
 * Wraps the Windows file calls behind String arguments and turns their results into true or false,
 * -1, or a system error code. Existence, age, size and attributes are read by path without opening
 * the file, while setting a date opens a handle that closes itself on return. A folder search
 * keeps its state in the caller's record: FindFirst resets it and opens the handle, FindFirst and
 * FindNext pass entries through the same filter, and FindClose or the destructor gives the handle
 * back.
 */
#include "framework/Files.h"

#include <vector>

namespace {

constexpr DWORD InvalidAttributes = INVALID_FILE_ATTRIBUTES;

// Gives -1 when the time has no MS-DOS form, for example before 1980. The year field reaches the
// sign bit from 2044 on, so test for -1 itself and not for a negative number.
int DosTime(const FILETIME& Utc)
{
    FILETIME local;
    WORD date = 0, time = 0;
    if (!FileTimeToLocalFileTime(&Utc, &local) || !FileTimeToDosDateTime(&local, &date, &time))
        return -1;
    return int((DWORD(date) << 16) | time);
}

// RAII for a handle from CreateFileW.
class TFileHandle {
public:
    explicit TFileHandle(HANDLE AHandle) : FHandle(AHandle) {}
    ~TFileHandle()
    {
        // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null.
        if (FHandle != INVALID_HANDLE_VALUE)
            CloseHandle(FHandle);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    HANDLE Get() const { return FHandle; }
    bool Valid() const { return FHandle != INVALID_HANDLE_VALUE; }

private:
    HANDLE FHandle;
};

bool IsDriveOrRoot(const String& Dir)
{
    // "C:", "C:\" and "\\server\share" have no parent to create.
    String d = ExcludeTrailingPathDelimiter(Dir);
    if (d.size() <= 2 && (d.empty() || d.back() == L':'))
        return true;
    if (d.size() >= 2 && d[0] == L'\\' && d[1] == L'\\') {
        // Finds the end of the server name, then looks for one more separator: "\\srv\share" has
        // none after position 5 and is a root, "\\srv\share\dir" is not.
        size_t slash = d.find(L'\\', 2);
        return slash == String::npos || d.find(L'\\', slash + 1) == String::npos;
    }
    return false;
}

} // namespace

bool FileExists(const String& FileName)
{
    DWORD attr = GetFileAttributesW(FileName.c_str());
    return attr != InvalidAttributes && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const String& Directory)
{
    DWORD attr = GetFileAttributesW(Directory.c_str());
    // The failure value has all bits set, the directory bit among them, so without the first test
    // a missing path would count as a folder.
    return attr != InvalidAttributes && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDir(const String& Dir)
{
    return CreateDirectoryW(Dir.c_str(), nullptr) != 0;
}

bool RemoveDir(const String& Dir)
{
    return RemoveDirectoryW(Dir.c_str()) != 0;
}

bool ForceDirectories(const String& Dir)
{
    if (Dir.empty())
        return false;
    String d = ExcludeTrailingPathDelimiter(Dir);
    // Ends the recursion. The delimiter goes back on because "C:" alone names the current folder
    // of that drive, not its root.
    if (DirectoryExists(d) || IsDriveOrRoot(d))
        return DirectoryExists(IncludeTrailingPathDelimiter(d));
    String parent = ExtractFileDir(d);
    // A relative name of one part has an empty parent and is created directly; parent != d stops a
    // recursion that makes no progress.
    if (!parent.empty() && parent != d && !ForceDirectories(parent))
        return false;
    // CreateDir also fails when the folder appeared in the meantime, for instance made by another
    // process, and that still counts as success.
    return CreateDir(d) || DirectoryExists(d);
}

bool DeleteFile(const String& FileName)
{
    return DeleteFileW(FileName.c_str()) != 0;
}

bool RenameFile(const String& OldName, const String& NewName)
{
    return MoveFileW(OldName.c_str(), NewName.c_str()) != 0;
}

bool CopyFile(const String& ExistingName, const String& NewName, bool FailIfExists)
{
    return CopyFileW(ExistingName.c_str(), NewName.c_str(), FailIfExists) != 0;
}

String GetCurrentDir()
{
    // With no buffer the call returns the size needed, terminator included. The second call
    // returns the length without it, or a larger size if the folder changed to a longer one in
    // between; that gives an empty string.
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::vector<wchar_t> buffer(n + 1);
    DWORD len = GetCurrentDirectoryW(DWORD(buffer.size()), buffer.data());
    return String(buffer.data(), len < buffer.size() ? len : 0);
}

bool SetCurrentDir(const String& Dir)
{
    return SetCurrentDirectoryW(Dir.c_str()) != 0;
}

int FileAge(const String& FileName)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(FileName.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return DosTime(data.ftLastWriteTime);
}

int FileSetDate(const String& FileName, int Age)
{
    FILETIME local, utc;
    // Reverses DosTime: the high word is the date, the low word the time.
    if (!DosDateTimeToFileTime(WORD(unsigned(Age) >> 16), WORD(Age & 0xFFFF), &local) ||
        !LocalFileTimeToFileTime(&local, &utc))
        return ERROR_INVALID_PARAMETER;
    // Backup semantics let the call open folders as well as files.
    TFileHandle file(CreateFileW(FileName.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid())
        return int(GetLastError());
    if (!SetFileTime(file.Get(), nullptr, nullptr, &utc))
        return int(GetLastError());
    return 0;
}

int FileGetAttr(const String& FileName)
{
    DWORD attr = GetFileAttributesW(FileName.c_str());
    return attr == InvalidAttributes ? -1 : int(attr);
}

int FileSetAttr(const String& FileName, int Attr)
{
    return SetFileAttributesW(FileName.c_str(), DWORD(Attr)) ? 0 : int(GetLastError());
}

int64_t FileSize(const String& FileName)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(FileName.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    // The high half must be widened before the shift: high 1 and low 0 give 4294967296.
    return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// --- search -----------------------------------------------------------------------------------------------

namespace {

// Skips entries the filter excludes and fills the record's fields from the first one it keeps.
int FindMatching(TSearchRec& F)
{
    // Expects FindData to hold an entry already. When the entries run out, Time, Size, Attr and
    // Name keep their former values.
    while (F.FindData.dwFileAttributes & F.ExcludeAttr) {
        if (!FindNextFileW(F.FindHandle, &F.FindData))
            return int(GetLastError());
    }
    F.Time = DosTime(F.FindData.ftLastWriteTime);
    F.Size = (int64_t(F.FindData.nFileSizeHigh) << 32) | F.FindData.nFileSizeLow;
    F.Attr = int(F.FindData.dwFileAttributes);
    F.Name = F.FindData.cFileName;
    return 0;
}

} // namespace

TSearchRec::~TSearchRec()
{
    FindClose(*this);
}

int FindFirst(const String& Path, int Attr, TSearchRec& F)
{
    constexpr int special = faHidden | faSysFile | faVolumeID | faDirectory;
    FindClose(F);
    // Holds the special bits the caller did not ask for. With Attr = faDirectory, hidden, system
    // and volume remain excluded, so a hidden folder is skipped.
    F.ExcludeAttr = ~Attr & special;
    F.FindHandle = FindFirstFileW(Path.c_str(), &F.FindData);
    if (F.FindHandle == INVALID_HANDLE_VALUE)
        return int(GetLastError());
    // The error code is saved before FindClose, which could change the thread's last error.
    int result = FindMatching(F);
    if (result != 0)
        FindClose(F);
    return result;
}

int FindNext(TSearchRec& F)
{
    if (F.FindHandle == INVALID_HANDLE_VALUE)
        return ERROR_NO_MORE_FILES;
    if (!FindNextFileW(F.FindHandle, &F.FindData))
        return int(GetLastError());
    return FindMatching(F);
}

void FindClose(TSearchRec& F)
{
    // The HANDLE argument selects the system's function over this overload. Resetting the handle
    // turns a second call, such as the destructor's, into a no-op.
    if (F.FindHandle != INVALID_HANDLE_VALUE) {
        ::FindClose(F.FindHandle);
        F.FindHandle = INVALID_HANDLE_VALUE;
    }
}
