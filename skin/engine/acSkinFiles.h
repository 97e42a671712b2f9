#pragma once
// acSkinFiles: the one door through which the skin engine reaches a skin's files on disk (options files,
// packed skins, pictures): names the system keeps for its devices never get as far as an open, and a file
// can be asked where it really lies once the links on its way are followed.

#include <memory>
#include <string_view>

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
// Where the folder Dir really lies once every symbolic link and junction on its way is followed, in the
// system's own form of a path; empty when it cannot be opened or the system cannot tell.
String FolderFinalPath(const String& Dir);
// Whether the open file File lies inside the folder whose final path (FolderFinalPath) is FolderFinal, every
// link on its way followed; false when the system cannot tell. A name inside a folder may be a link to any
// file of the machine: only the file the open reached says where it is.
bool FileLiesInside(const TFileStream& File, const String& FolderFinal);
