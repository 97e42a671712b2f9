#pragma once
// File routines with Windows path rules. The search record carries the system's own find data, so this
// header brings in <windows.h>; it then drops the DeleteFile and CopyFile macros so that these names mean
// the routines below in every file that includes it.

#include <windows.h>

#include <cstdint>

#include "framework/Strings.h"

#undef DeleteFile
#undef CopyFile

// Attribute bits of files and search filters.
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faNormal = 0x80;
constexpr int faAnyFile = 0x3F;

bool FileExists(const String& FileName); // true for files only, not for folders
bool DirectoryExists(const String& Directory);
bool CreateDir(const String& Dir);
bool RemoveDir(const String& Dir); // the folder must be empty
// Creates Dir and every missing folder above it; true when the folder exists afterwards. An empty name
// gives false.
bool ForceDirectories(const String& Dir);
bool DeleteFile(const String& FileName);
bool RenameFile(const String& OldName, const String& NewName);
bool CopyFile(const String& ExistingName, const String& NewName, bool FailIfExists);
String GetCurrentDir();
bool SetCurrentDir(const String& Dir);

// Times are MS-DOS date and time in local time (date in the high word), the form archives store.
// FileAge gives -1 when the file does not exist.
int FileAge(const String& FileName);
// Sets the file's modification time; 0 on success, otherwise the system's error code.
int FileSetDate(const String& FileName, int Age);
// -1 when the file does not exist.
int FileGetAttr(const String& FileName);
// 0 on success, otherwise the system's error code.
int FileSetAttr(const String& FileName, int Attr);
// The size in bytes, -1 when the file does not exist.
int64_t FileSize(const String& FileName);

// One entry of a folder listing. The record owns the search handle: FindClose releases it early, the
// destructor in any case.
struct TSearchRec {
    TSearchRec() = default;
    ~TSearchRec();
    TSearchRec(const TSearchRec&) = delete;
    TSearchRec& operator=(const TSearchRec&) = delete;

    int Time = 0; // MS-DOS date and time, local
    int64_t Size = 0;
    int Attr = 0;
    String Name;
    int ExcludeAttr = 0;
    HANDLE FindHandle = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW FindData{};
};

// Lists Path (a folder and a mask). Entries without the hidden, system, volume or directory bits always
// match; entries with any of them only when Attr asks for every one they carry. Returns 0 when an entry
// was found, otherwise the system's error code (ERROR_FILE_NOT_FOUND, ERROR_NO_MORE_FILES, ...).
int FindFirst(const String& Path, int Attr, TSearchRec& F);
int FindNext(TSearchRec& F);
void FindClose(TSearchRec& F);
