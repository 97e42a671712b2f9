// Adding, moving and refreshing entries from files on disk: masks resolved against the base folder, the
// folder walk, exclusions and no-compression masks.

#include <windows.h>

#include <algorithm>

#include "framework/DateTime.h"
#include "framework/Files.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFDirManager.h"
#include "zip/ZFExcept.h"
#include "zip/ZFFileSys.h"
#include "zip/ZFStrFunc.h"
#include "zip/ZFZipFormat.h"

namespace {

// The directory bit, tested both in attributes that come from a disk listing and in an entry's
// externalAttr.
constexpr int32_t FolderAttr = 0x10;

bool IsSep(wchar_t C)
{
    return C == L'\\' || C == L'/';
}

bool HasWildcard(const String& S)
{
    return S.find_first_of(L"*?") != String::npos;
}

String Backslashed(String Name)
{
    std::replace(Name.begin(), Name.end(), L'/', L'\\');
    return Name;
}

// Cutting S to the prefix's length before the case mapping is sound because the mapping keeps a
// string's length. An empty Prefix matches every S.
bool StartsWithNoCase(const String& S, const String& Prefix)
{
    return S.size() >= Prefix.size() && ZFLowerCase(S.substr(0, Prefix.size())) == ZFLowerCase(Prefix);
}

bool ContainsNoCase(const String& S, const String& Part)
{
    return ZFLowerCase(S).find(ZFLowerCase(Part)) != String::npos;
}

// Releases the archiver lock on each way out of a scope, exceptions from event handlers and disk
// helpers included.
struct TLockGuard {
    TLockGuard() { TZFBaseArchiver::LockArchiver(); }
    ~TLockGuard() { TZFBaseArchiver::UnlockArchiver(); }
};

// Create it only after ZFFindFirst has returned 0, since its destructor closes the search. It
// keeps a reference, so the record must be declared before the guard and outlive it.
struct TFindGuard {
    TSearchRec& F;
    explicit TFindGuard(TSearchRec& R) : F(R) {}
    ~TFindGuard() { ZFFindClose(F); }
};

} // namespace

// --- where masks point --------------------------------------------------------------------------------

String TZFBaseArchiver::ResolveMaskPath(const String& Mask, const String& Folder, bool& Relative) const
{
    // With Folder "C:\Data", the mask "*.txt" gives "C:\Data\*.txt" and sets Relative;
    // "\docs\*.txt" and ".\docs\*.txt" both give "C:\Data\docs\*.txt" but leave Relative false,
    // which ties them to that one place. Masks with a drive, a leading double separator or a step
    // upwards come back unchanged.
    String F = ResolvePath(Folder, L"", FCurrentDir);
    Relative = false;
    if (!Mask.empty() && IsSep(Mask[0])) {
        // This test has to come before the look at Mask[1]: a lone separator has no second
        // character and stands for the base folder itself.
        if (Mask.size() == 1)
            return F;
        if (IsSep(Mask[1]))
            return Mask;
        // A leading separator means the base folder, never the drive's root.
        return ZFAddTrailingBackslash(F) + Mask.substr(1);
    }
    if (Mask.rfind(L".\\", 0) == 0)
        return ZFAddTrailingBackslash(F) + Mask.substr(2);
    if (Mask.find(L':') != String::npos || Mask.find(L"..\\") != String::npos ||
        Mask.find(L"../") != String::npos)
        return Mask;
    Relative = true;
    return ZFAddTrailingBackslash(F) + Mask;
}

bool TZFBaseArchiver::DiskFileMatchesMask(const String& FileName, const String& Mask, bool IsFolder) const
{
    if (Mask == L"*.*")
        return true;
    // A plain full path (the archive itself is excluded from every run) matches only a file name of its
    // own length: most files are told apart here, without copying either name.
    if (!IsFolder && Mask.size() != FileName.size() && Mask.find(L':') != String::npos && !HasWildcard(Mask))
        return false;
    String Name = Backslashed(FileName);
    String M = Backslashed(Mask);
    // Folders are compared with a closing backslash on both sides, so the exclusion "tmp" becomes
    // "tmp\" and meets "C:\Data\tmp\". A mask ending in an asterisk is left alone, as a backslash
    // after it would change what it matches.
    if (IsFolder) {
        Name = ZFAddTrailingBackslash(Name);
        if (!M.empty() && M.back() != L'*' && M.back() != L'\\')
            M += L'\\';
    }
    if (M.empty())
        return false;
    // Stays false for a mask with a drive, which skips ResolveMaskPath and goes straight to the
    // folder comparison at the end.
    bool Relative = false;
    String P = M.find(L':') != String::npos ? M : ResolveMaskPath(M, FCurrentDir, Relative);
    if (Relative) {
        // Relative masks are measured from FCurrentDir, which AddFilesFromDisk sets to the base
        // folder for the length of a run. A mask without a backslash is compared with the bare
        // name, so "*.tmp" matches "C:\Data\a\b.tmp" through "b.tmp", at whatever depth the file
        // lies.
        String Current = ZFAddTrailingBackslash(FCurrentDir.empty() ? ZFGetCurrentDir() : FCurrentDir);
        String N = ZFExtractRelativePath(Current, Name);
        if (M.find(L'\\') == String::npos)
            N = ZFExtractFileName(N);
        // A folder's name ends in a backslash, so taking its file name leaves nothing. For
        // "C:\Data\tmp\" and the mask "tm*", the last component "tmp" is compared instead.
        if (N.empty())
            N = ZFLastPathComponent(Name);
        if (WildcardMatch(N, M, true))
            return true;
        // Second chance for a relative mask: its resolved path is expressed from BaseDir, which
        // can differ from FCurrentDir outside a disk run.
        String FromBase = ZFExtractRelativePath(DirOrDefault(BaseDir, Current), P);
        return WildcardMatch(N, FromBase, true);
    }
    String NameDir = ZFExtractFilePath(Name), MaskDir = ZFExtractFilePath(P);
    // Lower-casing keeps a name's length: folders of different lengths differ without asking the system.
    if (NameDir.size() == MaskDir.size() && ZFLowerCase(NameDir) == ZFLowerCase(MaskDir))
        return WildcardMatch(Name, P, true);
    // "folder\*.*" also covers what lies in the folder's subfolders.
    return ZFExtractFileName(P) == L"*.*" && StartsWithNoCase(NameDir, MaskDir);
}

// --- the walk -------------------------------------------------------------------------------------------

TZFBaseArchiver::TZFFoundEntry TZFBaseArchiver::FoundEntryOf(const TSearchRec& F)
{
    TZFFoundEntry E;
    E.IsFolder = (F.Attr & FolderAttr) != 0;
    // Folders carry no data, so their size is fixed at 0 whatever the listing reports.
    E.Size = E.IsFolder ? 0 : F.Size;
    E.Attr = F.Attr;
    E.Age = F.Time;
    return E;
}

// Runs each mask through SearchDisk, which hands what it finds to AcceptDiskEntry for the
// exclusions and then to AddFoundFile for the entry itself. This only fills the directory and
// marks moves; the callers wrap it in WithinUpdate. Exclusions is taken by value because the
// archive's own paths are appended to it.
void TZFBaseArchiver::AddFilesFromDisk(const std::vector<String>& Masks, int32_t SearchAttr, bool Recurse,
                                       bool Move, std::vector<String> Exclusions)
{
    TLockGuard Lock;
    // A run never takes the archive, nor its open volume, as a source: a move would delete it.
    if (!FInMemory && !IsCustomStream && !FileName.empty())
        Exclusions.push_back(ZFExpandFileName(FileName));
    if (!VolumeFileName.empty())
        Exclusions.push_back(ZFExpandFileName(VolumeFileName));
    // One run record serves all masks, so the exclusions, the move flag and the last resolved
    // folder are shared through every level of the walk.
    TZFDiskSearchRun Run;
    Run.Attr = SearchAttr;
    Run.Move = Move;
    Run.Exclusions = std::move(Exclusions);
    String Saved = FCurrentDir;
    // Puts FCurrentDir back even when a handler or a disk helper throws. It is declared after
    // Lock, so it is destroyed first and the restoring happens while the lock is still held.
    struct TRestore {
        String& Dir;
        String Value;
        ~TRestore() { Dir = Value; }
    } Restore{FCurrentDir, Saved};
    // From here to the end of the run the current folder is the base folder, which makes relative
    // masks and relative exclusions count from the same place.
    FCurrentDir = ZFAddTrailingBackslash(ResolvePath(BaseDir, L"", FCurrentDir));
    const String Folder = FCurrentDir;
    for (const String& Mask : Masks)
        if (!Mask.empty())
            SearchDisk(Folder, Folder, Mask, Folder, Recurse, Run);
}

// Searches one folder level and calls itself for subfolders. Folder changes with each level, while
// BaseFolder and CurrentFolder are passed down unchanged, so stored names stay relative to the
// base of the run however deep the walk goes.
void TZFBaseArchiver::SearchDisk(const String& Folder, const String& BaseFolder, const String& Mask,
                                 const String& CurrentFolder, bool Recurse, TZFDiskSearchRun& Run)
{
    bool Relative = false;
    String P = ResolveMaskPath(Mask, Folder, Relative);
    String PFolder = ZFExtractFilePath(P);
    // Only masks that ResolveMaskPath returns unchanged can get here, such as "D:\x\a.txt". A bare
    // "a.txt" becomes "C:\Data\a.txt" and goes on to the search below, where recursion can look
    // for it in subfolders too.
    if (P == Mask && !HasWildcard(Mask)) {
        // A plain name: that one file (or folder, when the run asks for folders).
        TSearchRec F;
        // The closing backslash is removed so that "D:\x\docs\" finds the folder itself rather
        // than asking for a name inside it.
        if (ZFFindFirst(ZFRemoveTrailingBackslash(P), Run.Attr, F) == 0) {
            TFindGuard G(F);
            AcceptDiskEntry(F.Name, FoundEntryOf(F), PFolder, BaseFolder, CurrentFolder, Run);
        }
        return;
    }

    constexpr int32_t PlainKinds = 0x01 | 0x02 | 0x04 | 0x20;
    // Kinds that a listing returns only when they are asked for. With FileAttr 0x20, an entry of
    // 0x22 leaves 0x02 in the test below and is dropped, although TakeFile alone would accept it
    // for its 0x20 bit.
    constexpr int32_t SpecialKinds = 0x02 | 0x04 | 0x08 | FolderAttr;
    constexpr int32_t FolderSearch = 0x16;
    const int32_t FileAttr = Run.Attr & ~FolderAttr;
    auto TakeFile = [&](const TSearchRec& F) {
        if (F.Attr & FolderAttr)
            return;
        // Bit 0x80 is ignored. An entry of 0x21 passes a search for 0x20 because one common bit is
        // enough; an entry of 0x80 becomes Kind 0, shares no bit with anything, and is taken only
        // when all of PlainKinds were asked for.
        int32_t Kind = F.Attr & ~0x80;
        if ((Kind & FileAttr) != 0 || (Kind == 0 && (FileAttr & PlainKinds) == PlainKinds))
            AcceptDiskEntry(F.Name, FoundEntryOf(F), PFolder, BaseFolder, CurrentFolder, Run);
    };
    // Subfolders have to be listed when folders are wanted as entries, even if Recurse is off.
    const bool Walk = (Run.Attr & FolderAttr) || Recurse;
    // R is the folder whose subfolders are visited, normally the mask's own: "docs\*.txt" under
    // "C:\Data\" walks "C:\Data\docs\". A relative mask whose resolved folder does not contain
    // Folder falls back to Folder.
    String R = PFolder;
    if (!ContainsNoCase(ResolvePath(R, L"", FCurrentDir), Folder) && Relative)
        R = ZFAddTrailingBackslash(Folder);
    R = ZFAddTrailingBackslash(R);
    // Subfolders are collected first and entered after the listing is closed, so a deep tree does
    // not keep one search handle open per level, and a folder's files are added before those of
    // its subfolders.
    std::vector<std::pair<String, TZFFoundEntry>> Subfolders;
    auto TakeFolder = [&](const TSearchRec& F) {
        // A link back up the tree would make the walk endless.
        if ((F.Attr & FolderAttr) && F.Name != L"." && F.Name != L".." &&
            !(F.FindData.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            Subfolders.push_back({F.Name, FoundEntryOf(F)});
    };
    // Every name of a folder lists every entry, its subfolders too: one listing then serves the files and
    // the walk, instead of the system reading the folder and asking after each entry twice.
    const String MaskName = ZFExtractFileName(P);
    // The shared listing needs a mask that covers every name and the same folder for both passes.
    // With "*.txt", subfolders would be missing from the file listing, so the other branch lists
    // twice.
    if (Walk && (MaskName == L"*" || MaskName == L"*.*") &&
        ZFLowerCase(ZFAddTrailingBackslash(PFolder)) == ZFLowerCase(R)) {
        TSearchRec F;
        // Asks for the union of what both passes want; the two tests in the loop then narrow it
        // again for each pass.
        if (ZFFindFirst(R + L"*", FileAttr | FolderSearch, F) == 0) {
            TFindGuard G(F);
            do {
                // Each pass keeps what a listing of its own would have returned.
                if (!(F.Attr & ~FileAttr & SpecialKinds))
                    TakeFile(F);
                if (!(F.Attr & ~FolderSearch & SpecialKinds))
                    TakeFolder(F);
            } while (ZFFindNext(F) == 0);
        }
    } else {
        {
            TSearchRec F;
            if (ZFFindFirst(P, FileAttr, F) == 0) {
                TFindGuard G(F);
                do
                    TakeFile(F);
                while (ZFFindNext(F) == 0);
            }
        }
        if (!Walk)
            return;
        TSearchRec F;
        if (ZFFindFirst(R + L"*", FolderSearch, F) == 0) {
            TFindGuard G(F);
            do
                TakeFolder(F);
            while (ZFFindNext(F) == 0);
        }
    }
    // An excluded folder is skipped with everything below it, also when it would merely have been
    // walked through and not added.
    for (const auto& [Name, Entry] : Subfolders) {
        String Sub = R + Name;
        bool Excluded = false;
        for (const String& E : Run.Exclusions)
            if (DiskFileMatchesMask(Sub, E, true)) {
                Excluded = true;
                break;
            }
        if (Excluded)
            continue;
        // The second try with a dot lets a name without an extension meet "*.*": "C:\Data\docs" is
        // tested as "C:\Data\docs." as well. An accepted folder is entered even when Recurse is
        // off, because a folder taken as an entry brings its contents along.
        if ((Run.Attr & FolderAttr) && (WildcardMatch(Sub, P, true) || WildcardMatch(Sub + L".", P, true))) {
            if (AcceptDiskEntry(Name, Entry, R, BaseFolder, CurrentFolder, Run))
                SearchDisk(Sub, BaseFolder, ZFExtractFileName(P), CurrentFolder, true, Run);
        } else if (Recurse) {
            // Sub already lies below the mask's folder, so only the name part goes down:
            // "docs\*.txt" continues as "*.txt". A mask with a folder but no wildcard names one
            // place and is not looked for deeper.
            if (Mask.find_first_of(L"\\/") != String::npos) {
                if (HasWildcard(Mask))
                    SearchDisk(Sub, BaseFolder, ZFExtractFileName(P), CurrentFolder, true, Run);
            } else
                SearchDisk(Sub, BaseFolder, Mask, CurrentFolder, true, Run);
        }
    }
}

bool TZFBaseArchiver::AcceptDiskEntry(const String& EntryName, const TZFFoundEntry& Found,
                                      const String& Folder, const String& BaseFolder,
                                      const String& CurrentFolder, TZFDiskSearchRun& Run)
{
    // Every file of a folder comes with the same folder: it is resolved once, not once per file.
    if (Folder != Run.LastFolder || Run.LastFolderResolved.empty()) {
        // Key and resolved folder are replaced together. The cached value depends on FCurrentDir
        // too, which AddFilesFromDisk sets once for the whole run.
        Run.LastFolder = Folder;
        Run.LastFolderResolved = DirOrDefault(ResolvePath(Folder, L"", FCurrentDir), CurrentFolder);
    }
    String Full;
    Full.reserve(Run.LastFolderResolved.size() + EntryName.size() + 1);
    Full += Run.LastFolderResolved;
    Full += EntryName;
    // The closing backslash marks a folder for the exclusions and the confirm event; AddDiskItem
    // takes it off again.
    if (Found.IsFolder)
        Full += L'\\';
    for (const String& E : Run.Exclusions)
        if (DiskFileMatchesMask(Full, E, Found.IsFolder))
            return false;
    // The result reports exclusions only. If the confirm event declines a folder, true is still
    // returned and SearchDisk goes on into its contents.
    AddFoundFile(Full, BaseFolder, Found, Run);
    return true;
}

void TZFBaseArchiver::AddFoundFile(const String& FileName, const String& BaseFolder,
                                   const TZFFoundEntry& Found, TZFDiskSearchRun& Run)
{
    bool Confirm = true;
    DoOnConfirmProcessFile(FileName, Run.Move ? poMove : poAdd, Confirm);
    if (!Confirm)
        return;
    int64_t Size = Found.Size;
    int32_t Index = AddDiskItem(FileName, BaseFolder, Found);
    if (Index < 0)
        return;
    TDirItem& Item = *DMHandle->CDir.ItemPtr(Index);
    // Only marks the entry as a move; the source file is not touched here.
    if (Run.Move)
        Item.Operation = poMove;
    bool IsFolder = (Item.CentralDir.externalAttr & FolderAttr) != 0;
    if (!IsFolder)
        for (const String& M : FNoCompressionMasks)
            if (DiskFileMatchesMask(FileName, M, false)) {
                Item.CompressionMode = 0;
                // 0xFFFF counts as 0. Methods 0 and 8 then both give a stored entry with method 0,
                // while another one, such as 12, gives 255 in both fields. The first matching mask
                // decides.
                uint16_t Method = FCompressionMethod == 0xFFFF ? 0 : FCompressionMethod;
                Item.CompressionMethod = Method == 0 || Method == 8 ? 0 : 255;
                Item.CentralDir.compMethod = Item.CompressionMethod;
                break;
            }
    if (IsFolder)
        Size = 0;
    // A size equal to the marker must take the Zip64 way as well, since that value in the 32-bit
    // field tells a reader to look in the extra field. With zmAlways even an empty file goes
    // there.
    if (Size >= int64_t(Zip64Marker32) || FZip64Mode == zmAlways) {
        Item.bHugeFile = true;
        Item.CentralDir.unCompSize = Zip64Marker32;
        Item.Zip64ExtInfo.uncompSize = uint64_t(Size);
    } else
        Item.CentralDir.unCompSize = uint32_t(Size);
}

int32_t TZFBaseArchiver::AddDiskItem(const String& FileName, const String& BaseFolder,
                                     const TZFFoundEntry& Found)
{
    // The listing that found the file already gave its kind, attributes and time: asking the disk again
    // costs a path lookup each, which is most of the time spent on a tree of small files.
    String Source = FileName;
    // A negative Attr means that no listing supplied the details, and kind, attributes and time
    // are then asked of the disk.
    const bool Known = Found.Attr >= 0;
    bool IsFolder = Known ? Found.IsFolder : ZFDirectoryExists(Source);
    if (IsFolder)
        Source = ZFRemoveTrailingBackslash(Source);
    // With relative paths, "C:\Data\docs\a.txt" under "C:\Data\" is stored as "docs/a.txt".
    // BuildStoredName drops a closing separator, so a folder gets its slash back below; that slash
    // is how UpdateItemFromDisk can tell a folder by name.
    String Stored = BuildStoredName(Source, BaseFolder, FOptions->StorePath, FCurrentDir);
    if (IsFolder && (Stored.empty() || Stored.back() != L'/'))
        Stored += L'/';
    int32_t Attr = Known ? Found.Attr : ZFFileGetAttr(Source);
    if (Attr < 0)
        Attr = 0x20;
    if (IsFolder)
        Attr |= FolderAttr;
    // A folder's time is not taken (as before): its entry gets the time of adding.
    int Age = IsFolder ? -1 : Known ? Found.Age : ZFFileAge(Source);
    // An unknown age or one that does not convert to a date falls back to the present time, so the
    // entry still gets a valid stamp.
    TDateTime Stamp = 0;
    if (Age == -1 || !TryFileDateToDateTime(uint32_t(Age), Stamp))
        Stamp = Now();
    int32_t Index = AddItem(Stored, Stamp, Attr);
    if (Index < 0)
        return -1;
    TDirItem& Item = *DMHandle->CDir.ItemPtr(Index);
    Item.SrcFileName = std::move(Source);
    // The entry is read from SrcFileName, so a stream attached to it is let go.
    Item.Stream.reset();
    Item.bDestroyStream = false;
    Item.Position = 0;
    Item.Count = -1;
    return Index;
}

// --- public entry points --------------------------------------------------------------------------------

void TZFBaseArchiver::AddFiles()
{
    CheckActive();
    CheckSpanningChange();
    WithinUpdate([&] {
        AddFilesFromDisk(FFileMasks, FOptions->SearchAttr, FOptions->Recurse, false, FExclusionMasks);
    });
}

// The mask, the attributes and the single exclusion replace the component's own lists for this
// call; FExclusionMasks is not applied, but Recurse still comes from FOptions.
void TZFBaseArchiver::AddFiles(const String& FileMask, int32_t SearchAttr, const String& ExclusionMask)
{
    CheckActive();
    CheckSpanningChange();
    WithinUpdate([&] {
        std::vector<String> Exclusions;
        if (!ExclusionMask.empty())
            Exclusions.push_back(ExclusionMask);
        AddFilesFromDisk({FileMask}, SearchAttr, FOptions->Recurse, false, Exclusions);
    });
}

void TZFBaseArchiver::MoveFiles()
{
    CheckActive();
    CheckSpanningChange();
    WithinUpdate([&] {
        AddFilesFromDisk(FFileMasks, FOptions->SearchAttr, FOptions->Recurse, true, FExclusionMasks);
    });
}

// Uses the caller's mask, attributes and exclusion in place of the component's lists, while
// Recurse still comes from FOptions.
void TZFBaseArchiver::MoveFiles(const String& FileMask, int32_t SearchAttr, const String& ExclusionMask)
{
    CheckActive();
    // Moving is adding: a spanned set cannot be changed afterwards either.
    CheckSpanningChange();
    WithinUpdate([&] {
        std::vector<String> Exclusions;
        if (!ExclusionMask.empty())
            Exclusions.push_back(ExclusionMask);
        AddFilesFromDisk({FileMask}, SearchAttr, FOptions->Recurse, true, Exclusions);
    });
}

// --- refreshing entries from their files ----------------------------------------------------------------

void TZFBaseArchiver::UpdateItemFromDisk(int32_t Index, const String& BaseFolder)
{
    TZFDirArray& CDir = DMHandle->CDir;
    if (Index < 0 || Index >= CDir.Count())
        throw EZFException(24, this);
    // The entry is changed in the directory only, so an update must already be open; UpdateFiles
    // provides it through WithinUpdate.
    if (FUpdateCount <= 0)
        throw EZFException(25, this);
    TDirItem& Item = *CDir.ItemPtr(Index);
    if ((Item.CentralDir.externalAttr & FolderAttr) || (!Item.Name.empty() && Item.Name.back() == L'/'))
        return;
    // The entry "docs/a.txt" with the base "C:\Data\" is looked for at "C:\Data\docs\a.txt". An
    // entry without such a file stays as it is.
    String Disk = ResolvePath(BaseFolder, Backslashed(Item.Name), FCurrentDir);
    if (!ZFFileExists(Disk))
        return;
    if (!FOptions->ReplaceReadOnly && (Item.CentralDir.externalAttr & 0x01))
        return;
    // Date in the high word and time in the low word make one number that grows with time: 0x5A21
    // and 0x6000 give 0x5A216000. DOS times step by two seconds, so a change within the same step
    // compares as equal and replaces nothing under omIfNewer or omIfOlder.
    uint32_t EntryAge = (uint32_t(Item.CentralDir.lastModDate) << 16) | Item.CentralDir.lastModTime;
    int DiskAge = ZFFileAge(Disk);
    bool Replace = false;
    switch (FOptions->OverwriteMode) {
    case omPrompt: {
        // The handler gets a copy of the name; whatever it writes there does not rename the entry.
        String Dest = Item.Name;
        DoOnConfirmOverwrite(Disk, Dest, Replace);
        break;
    }
    case omAlways:
        Replace = true;
        break;
    case omNever:
        break;
    case omIfNewer:
        Replace = DiskAge != -1 && uint32_t(DiskAge) > EntryAge;
        break;
    case omIfOlder:
        Replace = DiskAge != -1 && uint32_t(DiskAge) < EntryAge;
        break;
    }
    if (!Replace)
        return;
    int32_t Attr = ZFFileGetAttr(Disk);
    if (Attr < 0)
        Attr = 0x20;
    TDateTime Stamp = 0;
    if (DiskAge == -1 || !TryFileDateToDateTime(uint32_t(DiskAge), Stamp))
        Stamp = Now();
    // Name and comment are copied out before FillNewItem refills the same slot, and the item is
    // fetched afresh afterwards. The comment and its length are then put back together, as the two
    // must agree.
    String Name = Item.Name;
    RawByteString Comment = Item.Comment;
    FillNewItem(Index, Name, Stamp, Attr);
    TDirItem& Fresh = *CDir.ItemPtr(Index);
    Fresh.Operation = poUpdate;
    Fresh.SrcFileName = Disk;
    Fresh.Stream.reset();
    Fresh.Position = 0;
    Fresh.Count = -1;
    Fresh.Comment = Comment;
    Fresh.CentralDir.commentLength = uint16_t(Comment.size());
    Fresh.ExtraFields.clear();
    // Stays 0 if the file can no longer be found by the time it is listed.
    int64_t Size = 0;
    {
        TSearchRec F;
        if (ZFFindFirst(Disk, ZFDefaultSearchAttr, F) == 0) {
            TFindGuard G(F);
            Size = F.Size;
        }
    }
    if (Size >= int64_t(Zip64Marker32) || FZip64Mode == zmAlways) {
        Fresh.bHugeFile = true;
        Fresh.CentralDir.unCompSize = Zip64Marker32;
        Fresh.Zip64ExtInfo.uncompSize = uint64_t(Size);
    } else
        Fresh.CentralDir.unCompSize = uint32_t(Size);
}

void TZFBaseArchiver::UpdateTaggedItems()
{
    TLockGuard Lock;
    TZFDirArray& CDir = DMHandle->CDir;
    if (FCurrentDir.empty())
        FCurrentDir = ZFGetCurrentDir();
    String Base = ZFAddTrailingBackslash(ResolvePath(BaseDir, L"", FCurrentDir));
    // Counts the entries handled without an exception, including those that UpdateItemFromDisk
    // chose to leave unchanged.
    FProcessedFileNo = 0;
    for (int32_t I = 0; I < CDir.Count(); ++I) {
        if (!CDir.ItemPtr(I)->Tagged)
            continue;
        String Name = Backslashed(CDir.ItemPtr(I)->Name);
        bool Confirm = true;
        DoOnConfirmProcessFile(Name, poUpdate, Confirm);
        if (!Confirm)
            continue;
        TZFAction Action;
        do {
            // Reset before each try: after a failure answered with fxaRetry, a successful second
            // try leaves fxaIgnore and ends the loop. Without the reset the old answer would
            // repeat it forever.
            Action = fxaIgnore;
            try {
                UpdateItemFromDisk(I, Base);
                ++FProcessedFileNo;
            } catch (const EZFException& E) {
                // Only EZFException reaches the failure event; other exceptions leave the method
                // and end the batch.
                DoOnProcessFileFailure(Name, poUpdate, E.NativeError, E.ErrorCode, E.Message, Action);
            }
        } while (Action == fxaRetry);
        if (Action == fxaAbort) {
            // Nothing of an aborted batch is written.
            CDir.Assign(DMHandle->RBCDir);
            CancelUpdate();
            return;
        }
    }
}

void TZFBaseArchiver::UpdateFiles()
{
    CheckActive();
    CheckSpanningChange();
    WithinUpdate([&] {
        // UpdateTaggedItems looks at nothing but the Tagged flags, so the tagging has to come
        // first.
        TagItemsByMasks();
        UpdateTaggedItems();
    });
}

void TZFBaseArchiver::UpdateFiles(const String& FileMask, int32_t SearchAttr, const String& ExclusionMask)
{
    CheckActive();
    CheckSpanningChange();
    WithinUpdate([&] {
        TagItems(FileMask, SearchAttr, ExclusionMask);
        UpdateTaggedItems();
    });
}
