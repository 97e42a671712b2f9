#pragma once
// The archiver's only road to the file system, and the rules that turn disk paths into stored entry
// names. Routines take and return UTF-16 strings and raise nothing of their own.

#include <cstdint>

#include "framework/Strings.h"
#include "zip/ZFTypes.h"

struct TSearchRec;

String ZFAddTrailingBackslash(const String& Path); // "" becomes "\"
String ZFRemoveTrailingBackslash(const String& Path);
bool ZFDirectoryExists(const String& Dir);
bool ZFFileExists(const String& FileName);
bool ZFForceDirectories(const String& Dir);
String ZFLowerCase(const String& S);
String ZFUpperCase(const String& S);
String ZFReplace(const String& S, const String& Old, const String& New, bool All);
int64_t ZFByteLength(const String& S);
bool ZFDeleteFile(const String& FileName);
bool ZFRenameFile(const String& OldName, const String& NewName);
bool ZFCopyFile(const String& Source, const String& Dest); // fails when Dest exists
int ZFFindFirst(const String& Path, int Attr, TSearchRec& F);
int ZFFindNext(TSearchRec& F);
void ZFFindClose(TSearchRec& F);
// The attributes; 4 when a file that exists cannot be read, -1 for a missing file.
int ZFFileGetAttr(const String& FileName);
bool ZFFileSetAttr(const String& FileName, int Attr);
// The path of FileName relative to the folder BaseDir; FileName itself when the drives differ.
String ZFExtractRelativePath(const String& BaseDir, const String& FileName);
String ZFExtractFileName(const String& FileName);
String ZFExtractFilePath(const String& FileName);
String ZFExtractFileExt(const String& FileName);
String ZFExpandFileName(const String& FileName);
String ZFGetCurrentDir();
// Last-write time as an MS-DOS date-time in local time; -1 when unavailable.
int ZFFileAge(const String& FileName);
RawByteString ZFEncodeName(const String& Name, bool& IsUtf8);
String ZFDecodeName(const RawByteString& Bytes);
String ZFLastPathComponent(const String& Path);

// Dir when it is not empty, else Default, with a trailing '\'.
String DirOrDefault(const String& Dir, const String& Default);
// The disk path of a name, resolved against BaseDir (or CurrentDir, or the process's current folder).
String ResolvePath(const String& BaseDir, const String& FileName, const String& CurrentDir);
// The stored entry name of a disk path under the StorePath rule.
String BuildStoredName(const String& FileName, const String& BaseDir, TZFStorePathMode StorePath,
                       const String& CurrentDir);
// Removes a folder (ending in '\') and its empty subfolders; files are never deleted.
bool RemoveDirTree(const String& Dir);

// What a file replaced by a new one must keep of itself. Handle is an open handle on the file.
// The path of the file itself once links are followed: a new file meant to take its place is written
// beside it and swapped in there, so a link to it stays a link. FileName when the system cannot say.
String ZFFinalPath(void* Handle, const String& FileName);
// How many names (hard links) the file has; 1 when the system cannot say.
uint32_t ZFLinkCount(void* Handle);
// Gives To the permissions of From: its access control list, and under Wine on Linux what the host keeps
// instead (owner and group as far as the user may give them, extended attributes with the access list,
// the mode), which that list cannot express exactly. False when they could not all be read or set.
bool ZFCopyPermissions(const String& From, const String& To);
// What tells a file from every other whatever it is named (the volume and the file number); not Known
// when the system cannot say.
struct TZFFileIdentity {
    uint64_t Volume = 0;
    uint64_t File = 0;
    bool Known = false;
    bool operator==(const TZFFileIdentity&) const = default;
};
TZFFileIdentity ZFFileIdentity(void* Handle);
enum TZFPathLeads { plThatFile, plAnotherFile, plNothing, plCannotTell };
// Where Path leads now (links followed), compared with the file of identity Id.
TZFPathLeads ZFPathLeadsTo(const String& Path, const TZFFileIdentity& Id);
// The name prefix of the files an update writes beside its archive before the swap.
extern const wchar_t* const ZFReplacementPrefix;
// The name prefix of the files an extraction writes beside a file it replaces.
extern const wchar_t* const ZFExtractionPrefix;
// Path in the "\\?\" form when it is too long for the plain one, as is otherwise.
String ZFLongPath(const String& Path);
// A new empty file in Folder named Prefix, random hexadecimal digits and ".tmp", made and opened for
// reading, writing and deletion by no one else (a HANDLE); its path in Name. INVALID_HANDLE_VALUE, the
// system's error set, when none could be made. No path length is too long.
void* ZFCreateUniqueFile(const String& Folder, const wchar_t* Prefix, String& Name);
// The file an update writes its new archive into: made new in Folder under a name of a form only updates
// use and no other update draws, open for reading to others but for writing and deleting to nobody,
// and locked for as long as the handle lives. It holds one byte, and the handle's position is after it.
// An extraction makes its own under its Prefix. INVALID_HANDLE_VALUE with the system's error when none
// could be made.
void* ZFCreateReplacement(const String& Folder, String& Name, const wchar_t* Prefix = ZFReplacementPrefix);
// Puts the file open by Handle (with delete access) in Target's place in one step, replacing it: no name
// is looked up in between. 0, or the system's error code when Target stays as it was.
uint32_t ZFPutInPlace(void* Handle, const String& Target);
// Marks the file open by Handle for deletion when the handle closes.
bool ZFDeleteByHandle(void* Handle);
// Takes back that mark: the file outlives the handle.
bool ZFKeepByHandle(void* Handle);
// Removes from Folder the replacement files that interrupted updates left: only files of the
// replacements' own form that nobody holds, neither a running update of this process's system nor one
// under another system sharing the folder. Prefix chooses the extraction's files instead. Returns how many
// were removed.
int ZFRemoveLeftoverReplacements(const String& Folder, const wchar_t* Prefix = ZFReplacementPrefix);
