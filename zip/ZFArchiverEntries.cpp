// Entry records, finding entries, changing them, adding from and extracting into memory, and the batches
// over tagged entries.

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "framework/Files.h"
#include "zip/ZFArchiveStream.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFDirManager.h"
#include "zip/ZFExcept.h"
#include "zip/ZFFileSys.h"
#include "zip/ZFStrFunc.h"
#include "zip/ZFZipFormat.h"

namespace {

constexpr uint32_t DirectoryAttr = 0x10;

String Slashed(String Name)
{
    std::replace(Name.begin(), Name.end(), L'\\', L'/');
    return Name;
}

String Backslashed(String Name)
{
    std::replace(Name.begin(), Name.end(), L'/', L'\\');
    return Name;
}

String Lower(const String& S)
{
    return ZFLowerCase(S);
}

bool StartsWithNoCase(const String& S, const String& Prefix)
{
    return S.size() >= Prefix.size() && Lower(S.substr(0, Prefix.size())) == Lower(Prefix);
}

// Names that would land outside the target folder (a drive, a leading separator or a ".." step), or that
// Windows cannot hold or takes for something else: control characters (the system would stop reading a
// name at a NUL that our checks looked past), wildcard and reserved characters, a component ending in a
// dot or a blank (Windows drops them, so the file lands under another name and cannot be removed), and
// device names, which open the device instead of a file.
bool UnsafeName(const String& Name)
{
    if (!Name.empty() && (Name[0] == L'\\' || Name[0] == L'/'))
        return true;
    for (wchar_t C : Name)
        if (C < 0x20 || C == 0x7F || wcschr(L":*?\"<>|", C))
            return true;
    static const wchar_t* const Devices[] = {L"con",  L"prn",  L"aux",  L"nul",  L"com1",   L"com2",
                                             L"com3", L"com4", L"com5", L"com6", L"com7",   L"com8",
                                             L"com9", L"lpt1", L"lpt2", L"lpt3", L"lpt4",   L"lpt5",
                                             L"lpt6", L"lpt7", L"lpt8", L"lpt9", L"conin$", L"conout$"};
    size_t Start = 0;
    for (;;) {
        size_t End = Name.find_first_of(L"\\/", Start);
        String Part = Name.substr(Start, End == String::npos ? String::npos : End - Start);
        if (Part == L"..")
            return true;
        if (!Part.empty() && Part != L"." && (Part.back() == L'.' || Part.back() == L' '))
            return true;
        // "nul.txt" and "nul .txt" open the device as well.
        String Stem = ZFLowerCase(Part.substr(0, Part.find(L'.')));
        while (!Stem.empty() && Stem.back() == L' ')
            Stem.pop_back();
        for (const wchar_t* Device : Devices)
            if (Stem == Device)
                return true;
        if (End == String::npos)
            return false;
        Start = End + 1;
    }
}

// A name as a message shows it: control characters are written as \xNN so that nothing cuts the text.
String Printable(const String& Name)
{
    String Out;
    for (wchar_t C : Name) {
        if (C < 0x20 || C == 0x7F) {
            wchar_t Code[8];
            swprintf(Code, 8, L"\\x%02X", unsigned(C));
            Out += Code;
        } else
            Out += C;
    }
    return Out;
}

// The longest path the system takes: about 32,767 characters in the long form ("\\?\" and a full path),
// which a longer plain path is given in.
bool PathTooLong(const String& Path)
{
    return Path.size() >= size_t(32767 - 8);
}

struct TOwnedHandle {
    HANDLE H;
    explicit TOwnedHandle(HANDLE Handle) : H(Handle) {}
    TOwnedHandle(const TOwnedHandle&) = delete;
    TOwnedHandle& operator=(const TOwnedHandle&) = delete;
    ~TOwnedHandle() { Reset(INVALID_HANDLE_VALUE); }
    bool Valid() const { return H != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE Handle)
    {
        if (Valid())
            CloseHandle(H);
        H = Handle;
    }
};

// A mask without wildcards names an entry; one with them selects a set, which may well be empty.
bool NamesAnEntry(const String& FileMask)
{
    return FileMask.find_first_of(L"*?") == String::npos;
}

bool AnyTagged(TZFDirArray& Dir)
{
    for (int32_t I = 0; I < Dir.Count(); ++I)
        if (Dir.ItemPtr(I)->Tagged)
            return true;
    return false;
}

struct TArchiverLockGuard {
    TArchiverLockGuard() { TZFBaseArchiver::LockArchiver(); }
    ~TArchiverLockGuard() { TZFBaseArchiver::UnlockArchiver(); }
};

} // namespace

// --- entry records ---------------------------------------------------------------------------------------

void TZFBaseArchiver::FillNewItem(int32_t Index, const String& FileName, TDateTime DateTime, int32_t Attr)
{
    TDirItem& Item = *DMHandle->CDir.ItemPtr(Index);
    // A record taken again (a replaced entry, or one counted out and in again) must not carry old bytes.
    Item.StoredName.clear();
    Item.NameStored = false;
    Item.Zip64Missing = 0;
    bool IsDir = (Attr & DirectoryAttr) != 0;
    if (FileName.empty())
        return;
    // The stored name's length: its separators become '/', and a folder's name ends with one.
    const size_t NameSize =
        FileName.size() + (IsDir && FileName.back() != L'/' && FileName.back() != L'\\' ? 1 : 0);
    uint32_t Dos = DateTimeToFileDate(DateTime);
    Item.Modified = true;
    Item.Password = FPassword;
    Item.SrcFileName.clear();
    Item.CompressionMode = IsDir ? 0 : FCompressionMode;
    TZFZipCentralDir& CD = Item.CentralDir;
    CD = TZFZipCentralDir();
    CD.compMethod = FCompressionMethod == 0xFFFF ? 0 : FCompressionMethod;
    Item.CompressionMethod = CD.compMethod;
    CD.extractVersion = CD.versionMadeBy = FOptions->OEMFileNames ? ZipVersionOEM : ZipVersionDefault;
    if (!FPassword.empty())
        CD.genPurposeFlag |= ZipFlagEncrypted;
    CD.lastModTime = uint16_t(Dos & 0xFFFF);
    CD.lastModDate = uint16_t(Dos >> 16);
    CD.crc32 = 0xFFFFFFFF;
    CD.nameLength = uint16_t(std::min<size_t>(NameSize, 0xFFFF));
    CD.externalAttr = uint32_t(Attr);
    if (IsDir) {
        CD.compMethod = 0;
        Item.CompressionMethod = 0;
        CD.crc32 = 0;
        CD.genPurposeFlag = 2;
    }
    Item.Zip64ExtInfo = TZFZip64ExtendedInfo();
    Item.bHugeFile = false;
}

int32_t TZFBaseArchiver::AddItem(const String& FileName, TDateTime DateTime, int32_t Attr)
{
    // A trailing backslash goes; a trailing '/' stays and makes the entry a folder, whatever its
    // attributes, as readers take such a name.
    String Name = FileName;
    while (!Name.empty() && Name.back() == L'\\' && !(Attr & DirectoryAttr))
        Name.pop_back();
    Name = Slashed(std::move(Name));
    RawByteString Comment;
    DoOnStoreFile(Name, Attr, Comment, FileName);
    Name = Slashed(std::move(Name));
    if ((Attr & DirectoryAttr) && !Name.empty() && Name.back() != L'/')
        Name += L'/';
    TZFDirArray& CDir = DMHandle->CDir;
    int32_t Index = -1;
    if (CDir.FileExists(Name, Index)) {
        TDirItem& Item = *CDir.ItemPtr(Index);
        uint32_t Old = (uint32_t(Item.CentralDir.lastModDate) << 16) | Item.CentralDir.lastModTime;
        uint32_t New = DateTimeToFileDate(DateTime);
        bool Replace = false;
        switch (FOptions->OverwriteMode) {
        case omPrompt: {
            String Dest = Name;
            DoOnConfirmOverwrite(FileName, Dest, Replace);
            break;
        }
        case omAlways:
            Replace = true;
            break;
        case omNever:
            break;
        case omIfNewer:
            Replace = New > Old;
            break;
        case omIfOlder:
            Replace = New < Old;
            break;
        }
        if (!Replace)
            return -1;
        Item.Modified = true;
        Item.Operation = poUpdate;
    } else {
        Index = CDir.Count();
        CDir.SetCount(Index + 1);
        CDir.ItemPtr(Index)->Operation = poAdd;
        CDir.ItemPtr(Index)->Origin = -1;
    }
    TZFProcessOperation Operation = CDir.ItemPtr(Index)->Operation;
    FillNewItem(Index, Name, DateTime, Attr);
    TDirItem& Item = *CDir.ItemPtr(Index);
    Item.Operation = Operation;
    CDir.SetItemName(Index, std::move(Name));
    Item.CentralDir.externalAttr = uint32_t(Attr);
    Item.Comment = Comment;
    Item.CentralDir.commentLength = uint16_t(Comment.size());
    Item.UseOldRijndael = false;
    Item.ExtraFields.clear();
    return Index;
}

void TZFBaseArchiver::DeleteItemAt(int32_t Index)
{
    if (FUpdateCount <= 0)
        throw EZFException(22, this);
    if (Index < 0 || Index >= DMHandle->CDir.Count())
        throw EZFException(21, this);
    DMHandle->CDir.DeleteItem(Index);
}

// --- adding from memory ----------------------------------------------------------------------------------

void TZFBaseArchiver::AddFromStream(const String& FileName, TStream& Stream, bool CopyToBuffer,
                                    int64_t Position, int64_t Count, int32_t Attr, TDateTime DateTime)
{
    CheckActive();
    CheckSpanningChange();
    FProgressEnabled = false;
    WithinUpdate([&] {
        if (DateTime == 0)
            DateTime = Now();
        int32_t Index = AddItem(FileName, DateTime, Attr);
        if (Index >= 0) {
            TDirItem& Item = *DMHandle->CDir.ItemPtr(Index);
            Item.CentralDir.externalAttr = uint32_t(Attr);
            uint32_t Dos = DateTimeToFileDate(DateTime);
            Item.CentralDir.lastModTime = uint16_t(Dos & 0xFFFF);
            Item.CentralDir.lastModDate = uint16_t(Dos >> 16);
            Item.Stream.reset();
            if (!CopyToBuffer) {
                Item.Stream = std::shared_ptr<TStream>(&Stream, [](TStream*) {});
                Item.Position = Position;
                Item.Count = Count > 0 ? Count : -1;
                Item.bDestroyStream = false;
            } else {
                auto Copy = std::make_shared<THackMemoryStream>();
                int64_t Saved = Stream.GetPosition();
                if (Count > 0) {
                    Copy->SetSize(Count);
                    Copy->SetPosition(0);
                    Stream.SetPosition(Position);
                }
                Copy->CopyFrom(Stream, Count > 0 ? Count : 0);
                Stream.SetPosition(Saved);
                Copy->SetPosition(0);
                Item.Stream = Copy;
                Item.Position = 0;
                Item.Count = -1;
                Item.bDestroyStream = true;
            }
            int64_t S = Item.Stream->GetSize();
            if (S >= int64_t(Zip64Marker32) || FZip64Mode == zmAlways) {
                Item.bHugeFile = true;
                Item.CentralDir.unCompSize = Zip64Marker32;
                Item.Zip64ExtInfo.uncompSize = uint64_t(S);
            } else
                Item.CentralDir.unCompSize = uint32_t(S);
        }
    });
}

void TZFBaseArchiver::AddFromBuffer(const String& FileName, const void* Buffer, int32_t Count, int32_t Attr,
                                    TDateTime DateTime)
{
    TMemoryStream Copy;
    if (Count > 0)
        Copy.WriteBuffer(Buffer, Count);
    Copy.SetPosition(0);
    AddFromStream(FileName, Copy, true, 0, 0, Attr, DateTime);
}

void TZFBaseArchiver::AddFromString(const String& FileName, const String& Text, int32_t Attr,
                                    TDateTime DateTime)
{
    AnsiString Bytes = WideToAnsi(Text);
    AddFromBuffer(FileName, Bytes.data(), int32_t(Bytes.size()), Attr, DateTime);
}

// --- finding ---------------------------------------------------------------------------------------------

bool TZFBaseArchiver::MatchesMask(const String& Name, const String& Mask)
{
    if (Mask.empty())
        return false;
    String M = Mask;
    size_t Star = M.find(L"*.*");
    if (Star != String::npos)
        M.replace(Star, 3, L"*");
    bool DotEnd = Mask.back() == L'.';
    if (DotEnd && !M.empty() && M.back() == L'.')
        M.pop_back();
    String N = Name;
    if (!N.empty() && N.back() == L'.')
        N.pop_back();
    bool Matched = WildcardMatch(N, M, true);
    if (Matched && DotEnd) {
        String Ext = ZFExtractFileExt(N);
        return Ext.empty() || Ext == L".";
    }
    return Matched;
}

bool TZFBaseArchiver::AttrMatches(int32_t Attr, int32_t SearchAttr)
{
    return (Attr & 0x1E & ~SearchAttr) == 0;
}

bool TZFBaseArchiver::ItemMatches(int32_t Index, const TZFArchiveItem& F)
{
    const TDirItem& Item = *DMHandle->CDir.ItemPtr(Index);
    if (F.Handle.UseProperties) {
        String Name = Backslashed(Item.Name);
        bool Any = false;
        for (const String& M : FFileMasks)
            if (MatchesMask(Name, Backslashed(M))) {
                Any = true;
                break;
            }
        if (!Any)
            return false;
        for (const String& M : FExclusionMasks)
            if (MatchesMask(Name, Backslashed(M)))
                return false;
        return true;
    }
    String Name = Item.Name;
    while (!Name.empty() && (Name.back() == L'/' || Name.back() == L'\\'))
        Name.pop_back();
    String Mask = F.Handle.CFindMask;
    String Last = Backslashed(Name);
    size_t Cut = Last.find_last_of(L'\\');
    if (Cut != String::npos)
        Last = Last.substr(Cut + 1);
    if (!MatchesMask(Name, Mask) && !MatchesMask(Last, Mask))
        return false;
    return F.Handle.ExclusionMask.empty() || !MatchesMask(Item.Name, F.Handle.ExclusionMask);
}

bool TZFBaseArchiver::FindNextItem(TZFArchiveItem& F)
{
    if (!DMHandle)
        return false;
    TZFDirArray& CDir = DMHandle->CDir;
    int32_t Found = -1;
    String Mask = F.Handle.CFindMask;
    if (F.Handle.UseProperties || F.Handle.FWildCards || FOptions->Recurse) {
        String MaskFolder = Lower(Backslashed(ZFExtractFilePath(Backslashed(Mask))));
        for (int32_t I = std::max(F.Handle.ItemNo, 0); I < CDir.Count(); ++I) {
            const TDirItem& Item = *CDir.ItemPtr(I);
            if (!FOptions->Recurse && !F.Handle.UseProperties) {
                String Name = Backslashed(Item.Name);
                while (!Name.empty() && Name.back() == L'\\')
                    Name.pop_back();
                if (Lower(ZFExtractFilePath(Name)) != MaskFolder)
                    continue;
            }
            if (ItemMatches(I, F) && AttrMatches(int32_t(Item.CentralDir.externalAttr), F.Handle.FFindAttr)) {
                Found = I;
                break;
            }
        }
    } else {
        int32_t Index = -1;
        if (CDir.FileExists(Mask, Index) && Index >= F.Handle.ItemNo)
            Found = Index;
    }
    if (Found < 0)
        return false;
    F.Handle.ItemNo = Found;
    const TDirItem& Item = *CDir.ItemPtr(Found);
    String Name = Backslashed(Item.Name);
    while (!Name.empty() && Name.back() == L'\\')
        Name.pop_back();
    size_t Cut = Name.find_last_of(L'\\');
    F.FileName = Cut == String::npos ? Name : Name.substr(Cut + 1);
    F.StoredPath = Cut == String::npos ? String() : Name.substr(0, Cut + 1);
    F.CompressedSize = TZFDirManager::CompressedSizeOf(Item);
    F.UncompressedSize = TZFDirManager::UncompressedSizeOf(Item);
    F.CompressionRate =
        F.UncompressedSize == 0 ? 100 : (1 - double(F.CompressedSize) / double(F.UncompressedSize)) * 100;
    if (F.CompressionRate < 0)
        F.CompressionRate = 0;
    F.Encrypted = (Item.CentralDir.genPurposeFlag & ZipFlagEncrypted) != 0;
    F.LastModFileDate = Item.CentralDir.lastModDate;
    F.LastModFileTime = Item.CentralDir.lastModTime;
    F.CRC = int32_t(Item.CentralDir.crc32);
    F.ExternalFileAttributes = Item.CentralDir.externalAttr;
    F.Comment = Item.Comment;
    return true;
}

bool TZFBaseArchiver::FindFirst(TZFArchiveItem& F)
{
    CheckActive();
    F = TZFArchiveItem();
    F.Handle.UseProperties = true;
    F.Handle.FFindAttr = FOptions->SearchAttr;
    F.Handle.ItemNo = 0;
    return FindNextItem(F);
}

bool TZFBaseArchiver::FindFirst(const String& FileMask, TZFArchiveItem& F, int32_t SearchAttr,
                                const String& ExclusionMask)
{
    CheckActive();
    F = TZFArchiveItem();
    String Mask = Slashed(FileMask);
    // A drive and leading separators are cut from a disk path given as a mask, as stored names have none;
    // but a name that an entry bears as it stands ("x:y.txt", "C:notes.txt", "/etc.txt", all valid names
    // of other tools) names that entry.
    int32_t Stored = -1;
    const bool AsStored =
        Mask.find_first_of(L"*?") == String::npos && DMHandle && DMHandle->CDir.FileExists(Mask, Stored);
    if (FOptions->StorePath != spFullPathWithDrive && !AsStored) {
        if (Mask.size() >= 2 && Mask[1] == L':')
            Mask = Mask.substr(2);
        while (!Mask.empty() && Mask[0] == L'/')
            Mask.erase(0, 1);
    }
    // A mask cut at a NUL, as a fixed buffer of characters would read it.
    F.Handle.CFindMask = Mask.substr(0, Mask.find(L'\0'));
    F.Handle.FWildCards = Mask.find_first_of(L"*?") != String::npos;
    F.Handle.FFindAttr = SearchAttr;
    F.Handle.ExclusionMask = Slashed(ExclusionMask);
    F.Handle.ItemNo = 0;
    return FindNextItem(F);
}

bool TZFBaseArchiver::FindNext(TZFArchiveItem& F)
{
    CheckActive();
    ++F.Handle.ItemNo;
    return FindNextItem(F);
}

bool TZFBaseArchiver::FindItemIndex(const String& Name, int32_t& Index)
{
    if (DMHandle->CDir.FileExists(Slashed(Name), Index))
        return true;
    TZFArchiveItem F;
    bool SavedRecurse = FOptions->Recurse;
    bool Found = FindFirst(Name, F, ZFDefaultSearchAttr, String());
    FOptions->Recurse = SavedRecurse;
    Index = Found ? F.Handle.ItemNo : -1;
    return Found;
}

void TZFBaseArchiver::TagItems(const String& FileMask, int32_t SearchAttr, const String& ExclusionMask)
{
    DMHandle->CDir.ClearTags();
    TZFArchiveItem F;
    for (bool Ok = FindFirst(FileMask, F, SearchAttr, ExclusionMask); Ok; Ok = FindNext(F))
        DMHandle->CDir.ItemPtr(F.Handle.ItemNo)->Tagged = true;
}

void TZFBaseArchiver::TagItemsByMasks()
{
    DMHandle->CDir.ClearTags();
    TZFArchiveItem F;
    for (bool Ok = FindFirst(F); Ok; Ok = FindNext(F))
        DMHandle->CDir.ItemPtr(F.Handle.ItemNo)->Tagged = true;
}

// --- changing entries ------------------------------------------------------------------------------------

RawByteString TZFBaseArchiver::EncodeEntryName(const String& Name, uint16_t& Flags)
{
    RawByteString Bytes = EncodeZipName(Name, FOptions->OEMFileNames, Flags);
    if (Bytes.size() > ZipMaxNameBytes)
        RaiseNameTooLong(Name);
    return Bytes;
}

void TZFBaseArchiver::RaiseNameTooLong(const String& Name)
{
    throw EZFException(61, this, {Backslashed(Name)});
}

void TZFBaseArchiver::RenameFile(const String& OldName, const String& NewName)
{
    CheckActive();
    WithinUpdate([&] {
        TZFArchiveItem F;
        if (!FindFirst(OldName, F, ZFDefaultSearchAttr, String()))
            throw EZFException(30, this, {OldName});
        TZFDirArray& CDir = DMHandle->CDir;
        String From = Slashed(OldName), To = Slashed(NewName);
        const TDirItem& First = *CDir.ItemPtr(F.Handle.ItemNo);
        bool IsFolder = (First.CentralDir.externalAttr & DirectoryAttr) != 0;
        // The prefix that is replaced is the matched item's own name, so a mask never renames a part in
        // the middle of a longer name.
        String OldPrefix = First.Name;
        if (IsFolder) {
            while (!From.empty() && From.back() == L'/')
                From.pop_back();
            while (!To.empty() && To.back() == L'/')
                To.pop_back();
            OldPrefix = From + L"/";
        }
        std::vector<int32_t> Targets;
        if (IsFolder) {
            for (int32_t I = 0; I < CDir.Count(); ++I)
                if (StartsWithNoCase(CDir.ItemPtr(I)->Name, OldPrefix) ||
                    Lower(CDir.ItemPtr(I)->Name) == Lower(From))
                    Targets.push_back(I);
        } else
            Targets.push_back(F.Handle.ItemNo);
        // Work out every new name first: a rename that would give two entries one name is refused whole.
        std::vector<String> NewNames;
        for (int32_t I : Targets) {
            const String& Name = CDir.ItemPtr(I)->Name;
            String New;
            if (IsFolder)
                New = (To.empty() ? String() : To + L"/") +
                      (Name.size() > OldPrefix.size() ? Name.substr(OldPrefix.size()) : String());
            else
                New = To;
            if (New.empty())
                throw EZFException(19, this, {NewName});
            NewNames.push_back(New);
        }
        for (size_t T = 0; T < Targets.size(); ++T) {
            uint16_t Flags = 0;
            EncodeEntryName(NewNames[T], Flags);
            int32_t Existing = -1;
            if (CDir.FileExists(NewNames[T], Existing) &&
                std::find(Targets.begin(), Targets.end(), Existing) == Targets.end())
                throw EZFException(19, this, {Backslashed(NewNames[T])});
        }
        for (size_t T = 0; T < Targets.size(); ++T) {
            TDirItem& Item = *CDir.ItemPtr(Targets[T]);
            if (!(Item.Modified && Item.Operation == poRename))
                Item.OldName = Item.Name;
            CDir.SetItemName(Targets[T], NewNames[T]);
            Item.StoredName.clear();
            Item.NameStored = false;
            Item.CentralDir.nameLength = uint16_t(std::min<size_t>(NewNames[T].size(), 0xFFFF));
            if (!Item.Modified || Item.Operation == poChangeAttr || Item.Operation == poChangeComment) {
                Item.Modified = true;
                Item.Operation = poRename;
            }
            for (TZFExtraFieldDataBlock& Block : Item.ExtraFields)
                if (Block.headerID == UnicodeExtraFieldID) {
                    std::vector<uint8_t> Field = UnicodeNameExtraField(Item.Name);
                    Block.pData.assign(Field.begin() + 4, Field.end());
                    Block.dataSize = uint16_t(Block.pData.size());
                }
        }
    });
}

void TZFBaseArchiver::ChangeFilesAttr(const String& FileMask, uint32_t NewAttr)
{
    CheckActive();
    WithinUpdate([&] {
        TZFArchiveItem F;
        bool Any = false;
        for (bool Ok = FindFirst(FileMask, F, ZFDefaultSearchAttr, String()); Ok; Ok = FindNext(F)) {
            TDirItem& Item = *DMHandle->CDir.ItemPtr(F.Handle.ItemNo);
            Item.CentralDir.externalAttr = NewAttr | (Item.CentralDir.externalAttr & DirectoryAttr);
            if (!Item.Modified) {
                Item.Modified = true;
                Item.Operation = poChangeAttr;
            }
            Any = true;
        }
        if (!Any)
            throw EZFException(31, this, {FileMask});
    });
}

void TZFBaseArchiver::ChangeFilesIntAttr(const String& FileMask, uint16_t NewAttr)
{
    CheckActive();
    WithinUpdate([&] {
        TZFArchiveItem F;
        bool Any = false;
        for (bool Ok = FindFirst(FileMask, F, ZFDefaultSearchAttr, String()); Ok; Ok = FindNext(F)) {
            TDirItem& Item = *DMHandle->CDir.ItemPtr(F.Handle.ItemNo);
            Item.CentralDir.internalAttr = NewAttr;
            if (!Item.Modified) {
                Item.Modified = true;
                Item.Operation = poChangeAttr;
            }
            Any = true;
        }
        if (!Any)
            throw EZFException(38, this, {FileMask});
    });
}

void TZFBaseArchiver::ChangeFilesComment(const String& FileMask, const RawByteString& NewComment)
{
    CheckActive();
    WithinUpdate([&] {
        TZFArchiveItem F;
        bool Any = false;
        for (bool Ok = FindFirst(FileMask, F, ZFDefaultSearchAttr, String()); Ok; Ok = FindNext(F)) {
            TDirItem& Item = *DMHandle->CDir.ItemPtr(F.Handle.ItemNo);
            Item.Comment = NewComment.substr(0, 0xFFFF);
            Item.CentralDir.commentLength = uint16_t(Item.Comment.size());
            if (!Item.Modified) {
                Item.Modified = true;
                Item.Operation = poChangeComment;
            }
            Any = true;
        }
        if (!Any)
            throw EZFException(31, this, {FileMask});
    });
}

// --- extracting ------------------------------------------------------------------------------------------

bool TZFBaseArchiver::OnRemovableDrive(const String& FileName)
{
    String Full = ExpandFileName(FileName);
    if (Full.size() < 2 || Full[1] != L':')
        return false;
    String Drive = ZFUpperCase(Full.substr(0, 2));
    if (Drive == L"A:" || Drive == L"B:")
        return true;
    // Asking the system for the drive type costs about a millisecond under some loaders: once per batch
    // and drive is enough, as a drive does not change its kind while files are written to it.
    for (const auto& [Root, Removable] : FRemovableRoots)
        if (Root == Drive)
            return Removable;
    bool Removable = GetDriveTypeW((Drive + L"\\").c_str()) == DRIVE_REMOVABLE;
    FRemovableRoots.push_back({Drive, Removable});
    return Removable;
}

bool TZFBaseArchiver::ExtractItemChecked(TStream& Archive, TStream& Output, int64_t StartPosition,
                                         int32_t Count, TDirItem& Item)
{
    // An archive that ends inside an entry is the entry's damage, reported as the archiver's own error so
    // that a batch goes on with the next entry.
    try {
        return ExtractItem(Archive, Output, StartPosition, Count, Item);
    } catch (const EReadError&) {
        throw EZFException(8, this);
    }
}

void TZFBaseArchiver::ExtractItemToStream(int32_t Index, TStream& Stream)
{
    if (Index < 0 || Index >= DMHandle->CDir.Count())
        throw EZFException(16, this);
    TDirItem Item = *DMHandle->CDir.ItemPtr(Index);
    RaiseIfUnreadable(Item);
    TStream& Archive = SeekLocalHeader(Item);
    FSkipFile = false;
    if (!ExtractItemChecked(Archive, Stream, 0, 0, Item) && !FProgressCancel && !ExtractCorruptedFiles &&
        !FSkipFile)
        throw EZFException(8, this);
}

void TZFBaseArchiver::TestItem(int32_t Index)
{
    // A folder has no data to check, but a record repeated or lost is reported whatever its kind.
    const TDirItem& Item = *DMHandle->CDir.ItemPtr(Index);
    RaiseIfUnreadable(Item);
    if (!TZFDirManager::IsFolder(Item)) {
        TNullStream Null;
        ExtractItemToStream(Index, Null);
    }
    RaiseIfLocalNameDisagrees(Item);
}

void TZFBaseArchiver::RaiseIfLocalNameDisagrees(const TDirItem& Item)
{
    // Two names for one entry let two readers see two files in one archive. Extraction goes by the
    // directory's name, which the listing shows; the test reports the other one. A header that cannot be
    // read is the data check's to report: a folder, which has no data, is not refused for it here either.
    TStream* Archive = nullptr;
    try {
        Archive = &SeekLocalHeader(Item);
    } catch (const EZFException&) {
        return;
    }
    TZFZipLocalHeader LH;
    if (Archive->Read(&LH, sizeof(LH)) != int32_t(sizeof(LH)) || LH.signature != ZipLocalHeaderSignature)
        return;
    RawByteString Name(LH.nameLength, '\0');
    if (LH.nameLength && Archive->Read(Name.data(), LH.nameLength) != LH.nameLength)
        return;
    if (ZipNamesDisagree(Name, LH.genPurposeFlag, Item.StoredName, Item.CentralDir.genPurposeFlag))
        throw EZFException(69, this, {Printable(Backslashed(Item.Name))});
}

void TZFBaseArchiver::ExtractItemToFile(int32_t Index, const String& EntryName, const String& BaseDir)
{
    const TDirItem& Entry = *DMHandle->CDir.ItemPtr(Index);
    String Name = EntryName;
    uint32_t Attr = Entry.CentralDir.externalAttr;
    DoOnExtractFile(Name, Attr, Entry.Comment);
    Name = Backslashed(Name);
    // The archive decides only names below the target folder, and only names that Windows stores as they
    // are; anything else is refused before the disk is touched.
    if (UnsafeName(Name))
        throw EZFException(19, this, {Printable(Name)});
    // Folders too: a repeated folder record is the same damage as a repeated file record.
    RaiseIfUnreadable(Entry);
    // A name ending in a separator makes a folder, and so does the folder attribute (as the event handler
    // leaves it) on an entry without data: tools that keep folders by their attribute store them without
    // the slash. An entry with data stays a file whatever its attribute: its data never goes missing.
    bool IsFolder = (!Name.empty() && Name.back() == L'\\') ||
                    ((Attr & DirectoryAttr) && TZFDirManager::CompressedSizeOf(Entry) == 0 &&
                     TZFDirManager::UncompressedSizeOf(Entry) == 0);
    if (!FOptions->CreateDirs) {
        String Trimmed = Name;
        while (!Trimmed.empty() && Trimmed.back() == L'\\')
            Trimmed.pop_back();
        Name = ZFExtractFileName(Trimmed);
        if (IsFolder)
            return;
    }
    String Target = BaseDir + Name;
    if (PathTooLong(Target))
        throw EZFException(61, this, {Target});
    // A path past what plain names reach is given to the system in its long form; messages and events
    // keep the name as the caller built it.
    const String Disk = ZFLongPath(Target);
    if (FOptions->CreateDirs) {
        // Files of one folder usually follow each other: the folder is looked for once, not per file.
        String Folder = BaseDir + (IsFolder ? Name : ZFExtractFilePath(Name));
        if (!Folder.empty() && Folder != FExistingFolder) {
            if (!ZFDirectoryExists(ZFLongPath(Folder)) && !ZFForceDirectories(ZFLongPath(Folder)))
                throw EZFException(20, this, {Folder});
            FExistingFolder = Folder;
        }
    }
    if (IsFolder)
        return;
    uint32_t EntryAge = (uint32_t(Entry.CentralDir.lastModDate) << 16) | Entry.CentralDir.lastModTime;
    // A new file is written in place; creating it exclusively also tells whether one was there, which
    // saves a lookup per file (costly in folders of many files).
    auto CreateNew = [&] {
        return CreateFileW(Disk.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    TOwnedHandle Out(CreateNew());
    // A folder taken as existing may have gone since (removed by an event handler): made again once.
    if (!Out.Valid() && GetLastError() == ERROR_PATH_NOT_FOUND && FOptions->CreateDirs &&
        !FExistingFolder.empty()) {
        FExistingFolder.clear();
        if (ZFForceDirectories(ZFExtractFilePath(Disk)))
            Out.Reset(CreateNew());
        else
            SetLastError(ERROR_PATH_NOT_FOUND);
    }
    String WriteTo = Disk;
    if (!Out.Valid()) {
        DWORD Error = GetLastError();
        if (Error != ERROR_FILE_EXISTS && Error != ERROR_ALREADY_EXISTS)
            throw EZFException(19, this, {Target});
        int TargetAttr = ZFFileGetAttr(Disk);
        if (!FOptions->ReplaceReadOnly && TargetAttr >= 0 && (TargetAttr & FILE_ATTRIBUTE_READONLY))
            return;
        bool Confirm = true;
        switch (FOptions->OverwriteMode) {
        case omPrompt:
            DoOnConfirmOverwrite(Backslashed(Entry.Name), Target, Confirm);
            break;
        case omNever:
            Confirm = false;
            break;
        case omIfNewer:
            Confirm = int64_t(EntryAge) > int64_t(uint32_t(ZFFileAge(Disk)));
            break;
        case omIfOlder:
            Confirm = int64_t(EntryAge) < int64_t(uint32_t(ZFFileAge(Disk)));
            break;
        case omAlways:
            break;
        }
        if (!Confirm)
            return;
        // The data goes to a new file beside the existing one, which is replaced only once the data
        // checked out: a wrong password, a damaged entry or a cancel never costs the file that was there.
        // Such files that an extraction ended by a kill left here (the moment between keeping the file and
        // its swap) go first, once a batch per folder: only files of that form that nobody holds.
        const String Folder = ZFExtractFilePath(Disk);
        if (Folder != FCleanedFolder) {
            ZFRemoveLeftoverReplacements(Folder, ZFExtractionPrefix);
            FCleanedFolder = Folder;
        }
        Out.Reset(ZFCreateReplacement(Folder, WriteTo, ZFExtractionPrefix));
        if (!Out.Valid()) {
            const DWORD Cause = GetLastError();
            if (Cause == ERROR_DISK_FULL || Cause == ERROR_HANDLE_DISK_FULL)
                throw EZFException(78, this, {Target, L"no room for its new file beside it: disk full"});
            throw EZFException(19, this, {Target});
        }
        // Until it has checked out and takes the old file's place it goes with its handle, whenever the
        // process ends; its lock tells a cleaning that it is held. Its claiming byte is written over.
        ZFDeleteByHandle(Out.H);
        LARGE_INTEGER Start{};
        SetFilePointerEx(Out.H, Start, nullptr, FILE_BEGIN);
    }
    bool Done = false;
    try {
        TZFOutputStream Stream(Out.H);
        FSkipFile = false;
        FProgressCancel = false;
        TDirItem Item = Entry;
        RaiseIfUnreadable(Item);
        bool Ok = false;
        try {
            Ok = ExtractItemChecked(SeekLocalHeader(Item), Stream, 0, 0, Item);
        } catch (const EWriteError& E) {
            // The stream's own words name neither the file nor the cause.
            throw EZFException(
                78, this, {Target, L"cannot write: " + DescribeSystemError(Stream.WriteError(), E.Message)});
        }
        if (!Ok && !FProgressCancel && !ExtractCorruptedFiles && !FSkipFile)
            throw EZFException(8, this);
        Done = Ok || (ExtractCorruptedFiles && !FProgressCancel && !FSkipFile);
        FILETIME Local, Utc;
        if (DosDateTimeToFileTime(Entry.CentralDir.lastModDate, Entry.CentralDir.lastModTime, &Local) &&
            LocalFileTimeToFileTime(&Local, &Utc))
            SetFileTime(Out.H, nullptr, nullptr, &Utc);
        // Only a removable disk may be pulled out before the system writes its cache back.
        if (FOptions->FlushBuffers && OnRemovableDrive(Target))
            FlushFileBuffers(Out.H);
        // The new file takes the old one's place, or goes, through the handle that wrote it: it is never
        // closed and looked up again by name, so nothing else can be swapped in under that name meanwhile.
        if (!Done)
            ZFDeleteByHandle(Out.H);
        else if (WriteTo != Disk) {
            // An empty entry leaves the claiming byte behind otherwise.
            SetEndOfFile(Out.H);
            // A read-only file refuses to be replaced; when the swap fails anyway (the file is held open),
            // the user's file stays as it was, attributes included.
            const DWORD Before = GetFileAttributesW(Disk.c_str());
            SetFileAttributesW(Disk.c_str(), FILE_ATTRIBUTE_NORMAL);
            const uint32_t Failure = ZFKeepByHandle(Out.H) ? ZFPutInPlace(Out.H, Disk)
                                     : GetLastError()       ? GetLastError()
                                                            : ERROR_GEN_FAILURE;
            if (Failure) {
                if (Before != INVALID_FILE_ATTRIBUTES)
                    SetFileAttributesW(Disk.c_str(), Before);
                SetLastError(Failure);
                throw EZFException(19, this, {Target});
            }
        }
        Out.Reset(INVALID_HANDLE_VALUE);
        if (Done && FOptions->SetAttributes && (Attr & 0x07))
            SetFileAttributesW(Disk.c_str(), Attr & 0x27);
    } catch (...) {
        if (Out.Valid())
            ZFDeleteByHandle(Out.H);
        Out.Reset(INVALID_HANDLE_VALUE);
        throw;
    }
}

// --- batches ---------------------------------------------------------------------------------------------

void TZFBaseArchiver::ProcessTaggedItems(TZFProcessOperation Operation, int32_t Index)
{
    TArchiverLockGuard Lock;
    TZFDirArray& CDir = DMHandle->CDir;
    FProcessedFileNo = 0;
    FProcessedFilesSize = FProcessedFilesTotalSize = 0;
    FProgressCancel = false;
    FProcessedFileCount = 0;
    if (Index >= 0)
        FProcessedFileCount = 1;
    else
        for (int32_t I = 0; I < CDir.Count(); ++I)
            FProcessedFileCount += CDir.ItemPtr(I)->Tagged ? 1 : 0;
    bool Cancel = false;
    bool Reading = Operation == poExtract || Operation == poTest;
    if (Reading) {
        DoOnOverallProgress(0, Operation, ppStart, Cancel);
        if (Cancel)
            return;
    }
    if (FCurrentDir.empty())
        FCurrentDir = ZFGetCurrentDir();
    String Base = BaseDir.empty() ? ZFAddTrailingBackslash(FCurrentDir) : ZFAddTrailingBackslash(BaseDir);
    FRemovableRoots.clear();
    FExistingFolder.clear();
    FCleanedFolder.clear();
    TZFAction Action = fxaIgnore;
    std::vector<bool> Doomed;
    for (int32_t I = Index >= 0 ? Index : 0; I < CDir.Count();) {
        TDirItem& Item = *CDir.ItemPtr(I);
        if (Index < 0 && !Item.Tagged) {
            ++I;
            continue;
        }
        Item.Operation = Operation;
        do {
            Action = fxaIgnore;
            String Name = Backslashed(CDir.ItemPtr(I)->Name);
            bool Confirm = true;
            DoOnConfirmProcessFile(Name, Operation, Confirm);
            if (!Confirm)
                break;
            if (Reading) {
                DoOnFileProgress(Name, 0, Operation, ppStart, Cancel);
                if (Cancel) {
                    FProgressCancel = true;
                    break;
                }
            }
            try {
                switch (Operation) {
                case poDelete:
                    // Collected and removed together after the walk, so a large batch stays linear.
                    if (FUpdateCount <= 0)
                        throw EZFException(22, this);
                    Doomed.resize(size_t(CDir.Count()));
                    Doomed[size_t(I)] = true;
                    break;
                case poExtract:
                    ExtractItemToFile(I, Name, Base);
                    break;
                case poTest:
                    TestItem(I);
                    break;
                default:
                    break;
                }
                if (Reading) {
                    DoOnFileProgress(Name, 100, Operation, ppEnd, Cancel);
                    if (Cancel)
                        FProgressCancel = true;
                }
                ++FProcessedFileNo;
            } catch (const EZFException& E) {
                DoOnProcessFileFailure(Name, Operation, E.NativeError, E.ErrorCode, E.Message, Action);
            }
        } while (Action == fxaRetry);
        if (Action == fxaAbort || FProgressCancel || Index >= 0)
            break;
        ++I;
    }
    if (!Doomed.empty() && Action != fxaAbort && !FProgressCancel)
        CDir.DeleteItems(Doomed);
    if (Reading && Action != fxaAbort && !FProgressCancel) {
        Cancel = false;
        DoOnOverallProgress(100, Operation, ppEnd, Cancel);
    }
    if (Action == fxaAbort || FProgressCancel)
        CancelUpdate();
}

void TZFBaseArchiver::DeleteFiles()
{
    CheckActive();
    CheckSpanningChange();
    WithinUpdate([&] {
        TagItemsByMasks();
        ProcessTaggedItems(poDelete, -1);
    });
}

void TZFBaseArchiver::DeleteFiles(const String& FileMask, int32_t SearchAttr, const String& ExclusionMask)
{
    CheckActive();
    CheckSpanningChange();
    WithinUpdate([&] {
        TagItems(FileMask, SearchAttr, ExclusionMask);
        // A name that no entry answers to deletes nothing: that is no delete done.
        if (NamesAnEntry(FileMask) && !AnyTagged(DMHandle->CDir))
            throw EZFException(31, this, {FileMask});
        ProcessTaggedItems(poDelete, -1);
    });
}

void TZFBaseArchiver::TestFiles()
{
    CheckActive();
    CheckNotInUpdate();
    TagItemsByMasks();
    ProcessTaggedItems(poTest, -1);
    RaiseIfDamaged();
}

void TZFBaseArchiver::TestFiles(const String& FileMask, int32_t SearchAttr, const String& ExclusionMask)
{
    CheckActive();
    CheckNotInUpdate();
    TagItems(FileMask, SearchAttr, ExclusionMask);
    if (NamesAnEntry(FileMask) && !AnyTagged(DMHandle->CDir))
        throw EZFException(15, this, {FileMask});
    ProcessTaggedItems(poTest, -1);
    RaiseIfDamaged();
}

void TZFBaseArchiver::RaiseIfUnreadable(const TDirItem& Item)
{
    // A header whose data could not be found: the entry is lost, and extracting it says so.
    if (Item.Lost)
        throw EZFException(35, this);
    if (Item.Overlapping)
        throw EZFException(68, this, {Printable(Backslashed(Item.Name))});
}

void TZFBaseArchiver::RaiseIfMisplaced(TZFDirManager& Manager, const String& ArchiveName)
{
    const int32_t Index = Manager.MisplacedEntry();
    if (Index < 0)
        return;
    const String Entry = Printable(Backslashed(Manager.CDir.ItemPtr(Index)->Name));
    if (!Manager.MisplacedReason.empty())
        throw EZFException(71, this, {ArchiveName, Entry, Manager.MisplacedReason});
    throw EZFException(70, this, {ArchiveName, Entry});
}

void TZFBaseArchiver::RaiseIfDamagedForUpdate(TZFDirManager& Manager, const String& ArchiveName)
{
    if (!Manager.Damaged)
        return;
    // The entry to blame, where there is one: its header lies outside the file or inside another entry.
    const int64_t Size = Manager.FCompressedStream ? Manager.FCompressedStream->GetSize() : -1;
    for (int32_t I = 0; I < Manager.CDir.Count(); ++I) {
        const TDirItem& Item = *Manager.CDir.ItemPtr(I);
        const int64_t Offset = TZFDirManager::LocalHeaderOffset(Item);
        if (Item.Overlapping || Item.Lost || Offset < 0 ||
            (Size >= 0 && Offset > Size - int64_t(sizeof(TZFZipLocalHeader))))
            throw EZFException(70, this, {ArchiveName, Printable(Backslashed(Item.Name))});
    }
    throw EZFException(
        72, this,
        {ArchiveName, Manager.Rebuilt ? String(L"the archive is damaged: its directory is missing or cut "
                                               L"short, and what it listed cannot all be found")
                                      : String(L"the archive is damaged: its directory does not agree with "
                                               L"its end record")});
}

void TZFBaseArchiver::RaiseStreamLeftDamaged(const String& EntryName, const String& Reason)
{
    const String Entry = EntryName.empty() ? String(L"the directory") : Printable(Backslashed(EntryName));
    throw EZFException(75, this, {FileName, Entry, Reason});
}

void TZFBaseArchiver::RaiseUnreadableInUpdate(const String& EntryName, const String& Reason)
{
    throw EZFException(71, this, {FileName, Printable(Backslashed(EntryName)), Reason});
}

void TZFBaseArchiver::RaiseIfRebuilt()
{
    // Entries whose local headers were lost went with them: an extraction cannot take them out, nor name
    // them, so it ends with the error a test gives, rather than with success.
    if (DMHandle && DMHandle->Rebuilt && !FProgressCancel)
        throw EZFException(35, this);
}

void TZFBaseArchiver::RaiseIfDamaged()
{
    // Every entry that reads well may have passed, yet the archive is not what its directory says: its
    // directory was rebuilt, or entries lie outside it or inside each other. A test says so.
    if (DMHandle && DMHandle->Damaged && !FProgressCancel)
        throw EZFException(35, this);
}

void TZFBaseArchiver::ExtractFiles()
{
    CheckActive();
    CheckNotInUpdate();
    TagItemsByMasks();
    ProcessTaggedItems(poExtract, -1);
    RaiseIfRebuilt();
}

void TZFBaseArchiver::ExtractFiles(const String& FileMask, int32_t SearchAttr, const String& ExclusionMask)
{
    CheckActive();
    CheckNotInUpdate();
    if (!FOptions->Recurse && FileMask.find_first_of(L"*?") == String::npos && ExclusionMask.empty() &&
        SearchAttr == ZFDefaultSearchAttr) {
        TZFArchiveItem F;
        if (!FindFirst(FileMask, F, SearchAttr, ExclusionMask))
            throw EZFException(15, this, {FileMask});
        DMHandle->CDir.ClearTags();
        DMHandle->CDir.ItemPtr(F.Handle.ItemNo)->Tagged = true;
        ProcessTaggedItems(poExtract, F.Handle.ItemNo);
        return;
    }
    TagItems(FileMask, SearchAttr, ExclusionMask);
    if (NamesAnEntry(FileMask) && !AnyTagged(DMHandle->CDir))
        throw EZFException(15, this, {FileMask});
    ProcessTaggedItems(poExtract, -1);
    RaiseIfRebuilt();
}

// --- extracting into memory ------------------------------------------------------------------------------

void TZFBaseArchiver::ExtractToStream(const String& FileName, TStream& Stream)
{
    CheckActive();
    CheckNotInUpdate();
    FProgressEnabled = true;
    bool SavedRecurse = FOptions->Recurse;
    FOptions->Recurse = false;
    FProcessedFileNo = 0;
    FProgressCancel = false;
    bool Cancel = false;
    try {
        DoOnOverallProgress(0, poExtract, ppStart, Cancel);
        int32_t Index = -1;
        if (!FindItemIndex(FileName, Index))
            throw EZFException(15, this, {FileName});
        FProcessedFileCount = 1;
        ExtractItemToStream(Index, Stream);
        DoOnFileProgress(DMHandle->CDir.ItemPtr(Index)->SrcFileName, 100, poExtract, ppEnd, Cancel);
        DoOnOverallProgress(100, poExtract, ppEnd, Cancel);
    } catch (...) {
        FOptions->Recurse = SavedRecurse;
        throw;
    }
    FOptions->Recurse = SavedRecurse;
}

void TZFBaseArchiver::ExtractToBuffer(const String& FileName, void* Buffer, int32_t Count,
                                      int64_t StartPosition)
{
    CheckActive();
    CheckNotInUpdate();
    FProgressEnabled = false;
    int32_t Index = -1;
    bool SavedRecurse = FOptions->Recurse;
    FOptions->Recurse = false;
    bool Found = FindItemIndex(FileName, Index);
    FOptions->Recurse = SavedRecurse;
    if (!Found)
        throw EZFException(15, this, {FileName});
    TMemoryStream Out;
    TDirItem Item = *DMHandle->CDir.ItemPtr(Index);
    RaiseIfUnreadable(Item);
    TStream& Archive = SeekLocalHeader(Item);
    FSkipFile = false;
    FProgressCancel = false;
    if (!ExtractItemChecked(Archive, Out, StartPosition, Count, Item) && !ExtractCorruptedFiles &&
        !FSkipFile && !FProgressCancel)
        throw EZFException(8, this);
    // Asked for bytes past the entry's end: the entry cannot give them.
    if (StartPosition < 0 || Count < 0 || Out.GetSize() < StartPosition + Count)
        throw EZFException(8, this);
    Out.SetPosition(StartPosition);
    Out.ReadBuffer(Buffer, Count);
}

void TZFBaseArchiver::ExtractToString(const String& FileName, String& Text)
{
    TMemoryStream Out;
    bool SavedProgress = FProgressEnabled;
    ExtractToStream(FileName, Out);
    FProgressEnabled = SavedProgress;
    Text = AnsiToWide(AnsiString(reinterpret_cast<const char*>(Out.Memory()), size_t(Out.GetSize())));
}
