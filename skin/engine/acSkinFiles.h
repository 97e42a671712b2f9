#pragma once
// acSkinFiles: the one door through which the skin engine reaches a skin's files on disk (options files,
// packed skins, pictures): names the system keeps for its devices never get as far as an open.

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
