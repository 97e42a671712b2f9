#pragma once
// Shell folder objects for skinned shell browsing: item identifier lists kept with the shell's allocator,
// TacShellFolder (one shell item: names, attributes, rename, default action), the desktop object and the
// system small-icon list as a TsAlphaImageList. Stands on the shell namespace (shell32, OLE).

#include <windows.h>
// after windows.h, which they need
#include <shlobj.h>

#include <cstddef>
#include <set>

#include "framework/ComPtr.h"
#include "framework/StringList.h"

class TsAlphaImageList;

// --- identifier lists -------------------------------------------------------------------------------------
// Every list handed to these functions comes from the shell or from them, so it is read as outside input:
// its walk never leaves the block the shell's allocator gave it (or MaxPidlBytes when the allocator does
// not know the block), and an item size that cannot be (1) or runs past the bound raises EOleSysError.

inline constexpr size_t MaxPidlBytes = 0x100000;

// Size bytes, zero-filled, from the shell's allocator; nullptr when it has none to give.
LPITEMIDLIST PidlAlloc(size_t Size);
void PidlFree(LPCITEMIDLIST Pidl);
// The item after the first one; nullptr after the last one.
LPCITEMIDLIST PidlNext(LPCITEMIDLIST Pidl);
// 0 for nullptr; otherwise the bytes of all items and the terminating zero size.
size_t PidlSize(LPCITEMIDLIST Pidl);
LPITEMIDLIST PidlCopy(LPCITEMIDLIST Pidl);
// A new list: A's items (A may be nullptr or empty) followed by B's.
LPITEMIDLIST PidlConcat(LPCITEMIDLIST A, LPCITEMIDLIST B);

// The desktop's shell folder (a new reference) and its identifier list (owned by the caller); failures
// raise EOleSysError.
TComPtr<IShellFolder> ShellDesktopFolder();
LPITEMIDLIST ShellDesktopPidl();
// The system image list's icon index of an absolute list.
int ShellIconIndex(LPCITEMIDLIST Pidl, bool Large, bool Open);

// --- attributes of one item in its parent folder
// ------------------------------------------------------------

enum TacShellFolderCapability {
    fcCanCopy,
    fcCanDelete,
    fcCanLink,
    fcCanMove,
    fcCanRename,
    fcDropTarget,
    fcHasPropSheet
};
using TacShellFolderCapabilities = std::set<TacShellFolderCapability>;
enum TacShellFolderProperty {
    fpCut,
    fpIsLink,
    fpReadOnly,
    fpShared,
    fpFileSystem,
    fpFileSystemAncestor,
    fpRemovable,
    fpValidate
};
using TacShellFolderProperties = std::set<TacShellFolderProperty>;
enum TacShowExtension { seSystem, seShow, seHide };

bool ShellIsFolder(IShellFolder* Parent, LPCITEMIDLIST Pidl);
bool ShellHasSubFolder(IShellFolder* Parent, LPCITEMIDLIST Pidl);
bool ShellIsLink(IShellFolder* Parent, LPCITEMIDLIST Pidl);
bool ShellIsReadOnly(IShellFolder* Parent, LPCITEMIDLIST Pidl);
bool ShellIsFileFolder(IShellFolder* Parent, LPCITEMIDLIST Pidl);
bool ShellIsFile(IShellFolder* Parent, LPCITEMIDLIST Pidl);
TacShellFolderCapabilities ShellCapabilities(IShellFolder* Parent, LPCITEMIDLIST Pidl);
TacShellFolderProperties ShellProperties(IShellFolder* Parent, LPCITEMIDLIST Pidl);

// The name of Pidl in Folder as GetDisplayNameOf gives it with Flags, cleaned and with the extension shown
// or hidden as ShowExt asks; "parentfolder = nil" without a folder.
String ShellDisplayName(IShellFolder* Folder, LPCITEMIDLIST Pidl, DWORD Flags, TacShowExtension ShowExt);
// A name that starts with "?" and a digit loses every "?"; any other comes back as it is.
String CleanShellName(const String& Name);

// --- one shell item ---------------------------------------------------------------------------------------

class TacShellFolder : public TObject {
public:
    // ID is copied; SF is the item's own folder interface (nullptr for an item that is no folder).
    TacShellFolder(TacShellFolder* AParent, LPCITEMIDLIST ID, IShellFolder* SF);
    ~TacShellFolder() override;
    TacShellFolder(const TacShellFolder&) = delete;
    TacShellFolder& operator=(const TacShellFolder&) = delete;

    // The parent's folder interface, or the desktop's when there is no parent.
    TComPtr<IShellFolder> ParenTacShellFolder();
    TacShellFolderCapabilities Capabilities();
    TacShellFolderProperties Properties();
    bool SubFolders();
    bool IsFileFolder();
    bool IsReadOnly();
    // A ".zip" archive is a file, not a folder, unless OpenZipFiles asks the shell to open it as one.
    bool IsFolder(const String& Name, bool OpenZipFiles);
    bool IsFile(const String& Name, bool OpenZipFiles);
    String DisplayName(TacShowExtension ShowExt = seSystem);
    String PathName();
    // False without the rename capability; a rename the shell refuses raises Exception.
    bool Rename(const String& NewName);
    int ImageIndex(bool LargeIcon);
    bool ExecuteDefault();
    // The column-detail interfaces, looked up on first use.
    IShellDetails* ShellDetails();
    IShellFolder2* ShellFolder2();

    LPCITEMIDLIST PIDL() const { return FPIDL; }
    LPCITEMIDLIST FullPIDL() const { return FFullPIDL; }
    TacShellFolder* Parent() const { return FParent; }
    IShellFolder* ShellFolder() const { return FIShellFolder.Get(); }
    int Level() const { return FLevel; }
    TStrings* Details() { return &FDetails; }
    HWND FViewHandle = nullptr;

private:
    void LoadDetailInterface();
    LPITEMIDLIST FPIDL = nullptr;
    LPITEMIDLIST FFullPIDL = nullptr;
    TacShellFolder* FParent = nullptr;
    TComPtr<IShellFolder> FIShellFolder;
    TComPtr<IShellFolder2> FIShellFolder2;
    TComPtr<IShellDetails> FIShellDetails;
    IUnknown* FDetailInterface = nullptr; // one of the two above, not a reference of its own
    int FLevel = 0;
    TStringList FDetails;
};

// --- the layer's process-wide objects
// ------------------------------------------------------------------------

// The desktop object and the system small-icon list; nullptr before InitShellCtrls, or when the shell
// gave none.
extern TacShellFolder* DesktopShellFolder;
extern TsAlphaImageList* ShellSmallImages;

// Start-up before any form exists: the system image list, the desktop object, OLE. A second call does
// nothing. DoneShellCtrls undoes it at exit.
void InitShellCtrls();
void DoneShellCtrls();
