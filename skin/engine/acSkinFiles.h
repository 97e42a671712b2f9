#pragma once
// acSkinFiles: the one door through which the skin engine reaches a skin's files on disk (options files,
// packed skins, pictures): names the system keeps for its devices never get as far as an open, and a skin's
// folder opens only files that really lie inside it, once the links on their way are followed.

#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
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

// What a skin folder found for a name: the file (inside), no such file, a file lying elsewhere, or a file
// of which the system cannot say where it lies (never taken for either of the others).
enum class TSkinFileWhere { Inside, Missing, Outside, CannotTell };

// A skin's folder, held open while a skin is read, and the one way to its files: a name is taken as a path
// below the folder (its "." and ".." steps taken; a drive, a root or a step above the folder refused) and
// opened from the folder's handle, once, and the file that open reached must lie inside the folder,
// whatever links, junctions or drive letters lie on its way. Where it lies is a fact about the handle
// that is read, decided from the file up by identity, climbing one real parent at a time, so the cost
// follows the file's depth. Under Wine on Linux the host answers (Wine names a handle by its path resolved
// again and gives memory file systems the volume 0): the asked path is walked from the folder's own host
// descriptor without following links, its entry must be the handle's file (device and inode), and the
// entry's folder is climbed to the skin's. Elsewhere the folder the system names for the open file is
// climbed; what a load has learnt about a folder serves the next file in it.
class TSkinFolder {
public:
    // Dir: the folder, with or without a trailing backslash; itself it may be reached through a link.
    explicit TSkinFolder(const String& Dir);
    TSkinFolder(const TSkinFolder&) = delete;
    TSkinFolder& operator=(const TSkinFolder&) = delete;
    ~TSkinFolder();
    // The file Name of the folder opened for reading (others may read it too); null unless Where (when
    // given) is Inside.
    std::unique_ptr<THandleStream> Open(const String& Name, TSkinFileWhere* Where = nullptr) const;

private:
    struct TKnownFolder;
    // Where the file a handle holds lies: asked of the host under Wine, else of the system's names.
    TSkinFileWhere Place(void* File, const String& Path) const;
    TSkinFileWhere Locate(void* File, const String& Path) const;
    TSkinFileWhere FolderWhere(const String& Folder, const String& Path) const;
    // The system's name ("\\?\...\") of the folder on the way of Path below the skin's folder that is
    // the folder Index of Volume; empty when none is.
    String AskedFolderNamed(const String& Path, uint32_t Volume, uint64_t Index) const;
    bool HoldsTheSkin(uint32_t Volume, uint64_t Index) const;
    void* FHandle;
    uint32_t FVolume = 0;
    uint64_t FIndex = 0;
    String FFinal; // where the folder lies as the system names it ("\\?\C:\...\"); empty when it cannot tell
    // Under Wine, the host's descriptor of the folder and the file it is (device and inode); -1 elsewhere.
    int FHostFd = -1;
    uint64_t FHostDevice = 0, FHostInode = 0;
    // Folders named by the system for files of this load, with what was found about each.
    mutable std::unordered_map<String, std::shared_ptr<TKnownFolder>> FKnown;
    // The real folders that hold the skin's folder, found once per load when a climb first needs them: a
    // climb that reaches one of them has left the skin.
    mutable bool FHoldersFound = false;
    mutable std::vector<std::pair<uint32_t, uint64_t>> FHolders;
};
