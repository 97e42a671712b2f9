#pragma once
// acSkinFiles: the one door through which the skin engine reaches a skin's files on disk (options files,
// packed skins, pictures): names the system keeps for its devices never get as far as an open, and a skin's
// folder opens only files that really lie inside it, once the links on their way are followed.

#include <memory>
#include <string_view>
#include <vector>

#include "framework/Streams.h"

// True when a part of Path is a name the system gives to a device (CON, PRN, AUX, NUL, COM0 to COM9, LPT0
// to LPT9, also with the superscript digits 1 to 3, CONIN$ and CONOUT$), in any case, with any extension
// and with trailing dots and blanks: opening such a path opens the device, wherever the folder is.
bool NamesDevice(std::wstring_view Path);
// Whether the skin file exists; false for a device name.
bool SkinFileExists(const String& Path);
// The skin file opened for reading (others may read it too); null when there is no such file or Path
// names a device.
std::unique_ptr<TFileStream> OpenSkinFile(const String& Path);
// A skin's folder, held open while a skin is read, and the one way to its files: a name is taken as a path
// below the folder (its "." and ".." steps taken; a drive, a root or a step above the folder refused), and
// the file the open reached must lie inside the folder, whatever links, junctions or drive letters lie on
// its way. The check is made on the handle the caller then reads from, so a name swapped for a link
// between the check and the read cannot lead elsewhere.
class TSkinFolder {
public:
    // Dir: the folder, with or without a trailing backslash; itself it may be reached through a link.
    explicit TSkinFolder(const String& Dir);
    TSkinFolder(const TSkinFolder&) = delete;
    TSkinFolder& operator=(const TSkinFolder&) = delete;
    ~TSkinFolder();
    // The file Name of the folder opened for reading (others may read it too); null when there is no such
    // file, the name leaves the folder or names a device, or the file reached lies elsewhere (then Outside,
    // when given, is set).
    std::unique_ptr<TFileStream> Open(const String& Name, bool* Outside = nullptr) const;

private:
    void FindNamedElsewhere();
    bool LiesInside(void* File) const;
    void* FHandle;
    String FDir;   // the folder's name as given, with a trailing backslash
    String FFinal; // where it really lies, without a trailing backslash; empty when the system cannot tell
    // Final paths of the real folders below it that the system names from another volume (a drive letter
    // or mount point given to them): what lies below those lies inside too.
    std::vector<String> FNamedElsewhere;
};
