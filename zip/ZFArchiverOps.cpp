// The archiver's operations: opening and closing, the update transaction and its commit, adding from
// memory, finding, renaming, and the batches that delete, test and extract entries.

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include <zlib.h>

#include "framework/Files.h"
#include "zip/ZFArchiveStream.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFCrc32.h"
#include "zip/ZFDirManager.h"
#include "zip/ZFExcept.h"
#include "zip/ZFFileSys.h"
#include "zip/ZFItemPipeline.h"
#include "zip/ZFStrFunc.h"
#include "zip/ZFZipFormat.h"
#include "zip/ZFZlib.h"

namespace {

constexpr uint16_t ZipFlagDataDescriptor = 0x0008;
constexpr uint32_t DirectoryAttr = 0x10;
// Entries up to this size are assembled in memory and written with one call.
constexpr int64_t SmallEntryLimit = 1 << 20;

// True when anything but "." and ".." is left in the folder.
bool HoldsFiles(const String& Folder)
{
    TSearchRec F;
    if (ZFFindFirst(ZFAddTrailingBackslash(Folder) + L"*", faAnyFile & ~faVolumeID, F) != 0)
        return false;
    bool Found = false;
    do
        Found = F.Name != L"." && F.Name != L"..";
    while (!Found && ZFFindNext(F) == 0);
    ZFFindClose(F);
    return Found;
}

// Bytes [Start, Start + Length) of another stream, seen as a stream of their own from position 0.
class TZFRangeStream : public TStream {
public:
    TZFRangeStream(TStream& Base, int64_t Start, int64_t Length) : FBase(Base), FStart(Start), FLength(Length)
    {
    }
    int32_t Read(void* Buffer, int32_t Count) override
    {
        int64_t N = std::clamp<int64_t>(FLength - FPos, 0, Count);
        if (N == 0)
            return 0;
        FBase.SetPosition(FStart + FPos);
        int32_t Got = FBase.Read(Buffer, int32_t(N));
        FPos += std::max(Got, 0);
        return Got;
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override
    {
        int64_t Base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPos : FLength;
        FPos = std::clamp<int64_t>(Base + Offset, 0, FLength);
        return FPos;
    }
    int64_t GetSize() override { return FLength; }

private:
    TStream& FBase;
    int64_t FStart, FLength, FPos = 0;
};

// A file that is deleted when it goes out of scope unless released.
struct TTempFileGuard {
    String Name;
    ~TTempFileGuard()
    {
        if (!Name.empty())
            DeleteFileW(Name.c_str());
    }
};

// Lends one of the archiver's scratch streams to an entry: empty when lent, and when given back emptied but
// keeping its memory for the next entry, unless a large entry grew it past what is worth keeping. A small
// entry's source and its assembled bytes are always kept: taken afresh for each file of a tree, their memory
// came from the system as new pages every time and grew through every size, copying as it went.
class TScratchLoan {
public:
    explicit TScratchLoan(TMemoryStream& S) : FStream(S) { FStream.SetSize(0); }
    ~TScratchLoan()
    {
        if (FStream.Bytes().capacity() > KeepLimit)
            FStream.Clear();
        else
            FStream.SetSize(0);
    }
    TScratchLoan(const TScratchLoan&) = delete;
    TScratchLoan& operator=(const TScratchLoan&) = delete;
    TMemoryStream& Stream() { return FStream; }

private:
    static constexpr size_t KeepLimit = 2 * SmallEntryLimit;
    TMemoryStream& FStream;
};

// zlib's worst case for deflate output, so a local header can reserve its Zip64 field in time.
uint64_t WorstCompressedSize(uint64_t Size)
{
    return Size + (Size >> 12) + (Size >> 14) + (Size >> 25) + 13 + 64;
}

// What a piece of a copy is: a kept entry of megabytes then costs one read and one write per megabyte, as
// a plain copy of the file does, instead of dozens of small ones.
constexpr int64_t CopyPieceSize = 1 << 20;

// Copies Count bytes from Source's position to Dest's through Buffer, grown as far as a piece needs. An
// archive file is copied from through its own read window instead.
void CopyInPieces(TStream& Source, TStream& Dest, int64_t Count, std::vector<uint8_t>& Buffer)
{
    if (auto* Archive = dynamic_cast<TZFArchiveStream*>(&Source); Archive && &Source != &Dest) {
        Archive->CopyTo(Dest, Count);
        return;
    }
    const size_t Wanted = size_t(std::min(Count, CopyPieceSize));
    if (Buffer.size() < Wanted)
        Buffer.resize(Wanted);
    while (Count > 0) {
        const int32_t N = int32_t(std::min<int64_t>(Count, int64_t(Buffer.size())));
        Source.ReadBuffer(Buffer.data(), N);
        Dest.WriteBuffer(Buffer.data(), N);
        Count -= N;
    }
}

} // namespace

String DescribeSystemError(uint32_t Code, const String& Fallback)
{
    switch (Code) {
    case 0:
        return Fallback.empty() ? String(L"unknown error") : Fallback;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return L"disk full";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return L"the file is in use by another process (sharing violation)";
    case ERROR_ACCESS_DENIED:
        return L"access denied (the file may be read-only)";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return L"there is no such file";
    default:
        break;
    }
    String Text = SysErrorMessage(Code);
    return Text.empty() ? L"system error " + std::to_wstring(Code) : Text;
}

struct TZFCodecCache {
    z_stream Deflate{};
    bool DeflateReady = false;
    int DeflateLevel = -1;
    z_stream Inflate{};
    bool InflateReady = false;
    std::vector<uint8_t> In, Out;
    // A small file's bytes, and its entry as assembled before it goes to the archive in one write.
    TMemoryStream SourceBytes, EntryBytes;
    // The pieces kept entries are copied in during a commit; let go at its end.
    std::vector<uint8_t> Copy;

    TZFCodecCache() = default;
    TZFCodecCache(const TZFCodecCache&) = delete;
    TZFCodecCache& operator=(const TZFCodecCache&) = delete;
    ~TZFCodecCache()
    {
        if (DeflateReady)
            deflateEnd(&Deflate);
        if (InflateReady)
            inflateEnd(&Inflate);
    }

    z_stream& DeflateAt(int Level)
    {
        if (DeflateReady && DeflateLevel == Level) {
            deflateReset(&Deflate);
            return Deflate;
        }
        if (DeflateReady)
            deflateEnd(&Deflate);
        DeflateReady = false;
        Deflate = z_stream{};
        if (deflateInit2(&Deflate, Level, Z_DEFLATED, -ZFDeflateWindowBits, ZFDeflateMemLevel,
                         Z_DEFAULT_STRATEGY) != Z_OK)
            throw ECompressionError(L"error");
        DeflateReady = true;
        DeflateLevel = Level;
        return Deflate;
    }

    z_stream& RawInflate()
    {
        if (InflateReady) {
            inflateReset(&Inflate);
            return Inflate;
        }
        Inflate = z_stream{};
        if (inflateInit2(&Inflate, -ZFDeflateWindowBits) != Z_OK)
            throw EDecompressionError(L"error");
        InflateReady = true;
        return Inflate;
    }

    uint8_t* InBuffer(size_t Size)
    {
        if (In.size() < Size)
            In.resize(Size);
        return In.data();
    }

    uint8_t* OutBuffer(size_t Size)
    {
        if (Out.size() < Size)
            Out.resize(Size);
        return Out.data();
    }
};

TZFCodecCache& TZFBaseArchiver::CodecCache()
{
    if (!FCodecCache)
        FCodecCache = std::make_shared<TZFCodecCache>();
    return *FCodecCache;
}

// --- helpers ---------------------------------------------------------------------------------------------

int64_t THackMemoryStream::CopyFrom(TStream& Source, int64_t Count)
{
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.GetSize();
    }
    std::vector<uint8_t> Buffer(size_t(std::min<int64_t>(Count, 10000)));
    int64_t Done = 0;
    while (Done < Count) {
        int32_t N = int32_t(std::min<int64_t>(Count - Done, int64_t(Buffer.size())));
        Source.ReadBuffer(Buffer.data(), N);
        WriteBuffer(Buffer.data(), N);
        Done += N;
    }
    return Done;
}

int32_t TZFBaseArchiver::DirectoryItemCount() const
{
    return DMHandle ? DMHandle->CDir.Count() : 0;
}

String TZFBaseArchiver::TempFileName() const
{
    String Folder = TempDir;
    if (Folder.empty()) {
        std::vector<wchar_t> Dir(GetTempPathW(0, nullptr) + 1);
        const DWORD N = GetTempPathW(DWORD(Dir.size()), Dir.data());
        Folder.assign(Dir.data(), N < Dir.size() ? N : 0);
    }
    // Made and closed here, like the system's own temporary names; no cleaning of ours touches "FC" files.
    String Name;
    HANDLE Made = ZFCreateUniqueFile(Folder, L"FC", Name);
    if (Made == INVALID_HANDLE_VALUE)
        throw EZFException(19, const_cast<TZFBaseArchiver*>(this), {Folder});
    CloseHandle(Made);
    return Name;
}

void* TZFBaseArchiver::TempFileHandle() const
{
    String Folder = TempDir;
    if (Folder.empty()) {
        std::vector<wchar_t> Dir(GetTempPathW(0, nullptr) + 1);
        const DWORD N = GetTempPathW(DWORD(Dir.size()), Dir.data());
        Folder.assign(Dir.data(), N < Dir.size() ? N : 0);
    }
    // Made in the form of an extraction's new files and held locked: the system does not always take a
    // marked file away with a killed process, and such files that nobody holds go here first.
    ZFRemoveLeftoverReplacements(Folder, ZFExtractionPrefix);
    String Name;
    HANDLE Made = ZFCreateReplacement(Folder, Name, ZFExtractionPrefix);
    if (Made != INVALID_HANDLE_VALUE)
        ZFDeleteByHandle(Made);
    return Made;
}

// --- opening and closing ---------------------------------------------------------------------------------

void TZFBaseArchiver::OpenArchive()
{
    FUpdated = false;
    if (!FInMemory && ExtractFileName(FileName).empty())
        throw EZFException(9, this);
    uint16_t Mode = fmCreate;
    uint32_t Cause = 0;
    if (!FInMemory && FileExists(FileName)) {
        HANDLE Probe = CreateFileW(FileName.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (Probe != INVALID_HANDLE_VALUE) {
            CloseHandle(Probe);
            Mode = fmOpenReadWrite | fmShareDenyWrite;
        } else {
            // Kept for the update that is refused later: it says why the file can only be read.
            Cause = GetLastError();
            Mode = fmOpenRead | fmShareDenyNone;
        }
    }
    OpenArchive(Mode);
    FReadOnlyCause = Cause;
}

void TZFBaseArchiver::OpenArchive(uint16_t Mode)
{
    FUpdated = false;
    if (!FInMemory && ExtractFileName(FileName).empty())
        throw EZFException(10, this);
    if (Mode != fmCreate && !FInMemory && !FileExists(FileName) && FSpanningMode != smSpanning &&
        !IsRemovableDrive(FileName))
        throw EZFException(12, this, {FileName});
    if (Mode != fmCreate && FInMemory)
        throw EZFException(28, this, {FileName});
    CloseArchive();
    IsCustomStream = false;
    FileOpenMode = Mode;
    FReadOnlyCause = 0;
    InternalOpen();
}

void TZFBaseArchiver::OpenArchive(TStream& Stream, bool Create)
{
    if (FSpanningMode != smNone)
        throw EZFException(51, this);
    CloseArchive();
    IsCustomStream = true;
    if (Create)
        Stream.SetSize(0);
    FCompressedStream = &Stream;
    try {
        DMHandle = new TZFDirManager(&Stream, Create, this);
        DMHandle->FIsCustomStream = true;
        if (Create)
            DMHandle->SaveDir(true);
        else
            DMHandle->LoadDir();
    } catch (...) {
        FreeArchive();
        throw;
    }
    FStubSize = DMHandle->StubSize;
    FComment = DMHandle->ArchiveComment;
    FActive = true;
    THandlerEntry::Call(AfterOpen, this);
}

void TZFBaseArchiver::InternalOpen()
{
    // Volumes are files on a drive: a memory archive has none to cut its bytes into.
    if (FInMemory && FSpanningMode != smNone)
        throw EZFException(51, this);
    try {
        if (FileOpenMode == fmCreate || FInMemory) {
            if (FInMemory)
                FCompressedStream = new TMemoryStream();
            else {
                FVolumeNumberInfo->Init();
                FCreatedVolumes.clear();
                TZFVolumeNumberInfo First;
                First.SetFirstVolume(true);
                OpenVolume(First);
            }
            DMHandle = new TZFDirManager(FCompressedStream, true, this);
        } else {
            FSpanningMode = smNone;
            FVolumeNumberInfo->Init();
            if (IsExeFileName(FileName))
                OpenSelfExtracting();
            else
                OpenLastVolume();
            if (!DMHandle->HasCentralDirEnd())
                throw EZFException(48, this);
            DMHandle->LoadDir();
        }
    } catch (...) {
        FreeArchive();
        throw;
    }
    FStubSize = DMHandle->StubSize;
    FComment = DMHandle->ArchiveComment;
    FActive = true;
    THandlerEntry::Call(AfterOpen, this);
}

void TZFBaseArchiver::FreeArchive()
{
    delete DMHandle;
    DMHandle = nullptr;
    if (!IsCustomStream)
        delete FCompressedStream;
    FCompressedStream = nullptr;
    IsCustomStream = false;
    FActive = false;
    FUpdateCount = 0;
}

void TZFBaseArchiver::CloseArchive()
{
    if (!FActive) {
        FreeArchive();
        return;
    }
    std::exception_ptr Failure;
    try {
        InternalUpdate();
        if (FCompressedStream && DMHandle && FCompressedStream->GetSize() == DMHandle->StubSize)
            DMHandle->SaveDir(true);
    } catch (...) {
        Failure = std::current_exception();
    }
    FreeArchive();
    // The caller learns that its last changes did not reach the file; the archive is closed either way.
    if (Failure)
        std::rethrow_exception(Failure);
}

// --- the update transaction ------------------------------------------------------------------------------

void TZFBaseArchiver::BeginUpdate()
{
    if (FSpanningMode != smNone && FUpdated)
        throw EZFException(62, nullptr);
    if (FUpdateCount == 0) {
        if (!FActive)
            OpenArchive();
        // Volumes are written once, as a new archive: rewriting one in place would cut the last volume at
        // positions that belong to the others.
        if (FSpanningMode != smNone && FileOpenMode != fmCreate)
            throw EZFException(62, nullptr);
        RaiseIfReadOnly();
        // The directory of a damaged archive holds only what could be read: a commit would drop the rest
        // for good. Repairing writes the readable part to a new file instead.
        RaiseIfDamagedForUpdate(*DMHandle, FileName);
        RaiseIfMisplaced(*DMHandle, FileName);
        for (int32_t I = 0; I < DMHandle->CDir.Count(); ++I) {
            TDirItem& Item = *DMHandle->CDir.ItemPtr(I);
            Item.Modified = false;
            Item.Origin = I;
        }
        DMHandle->RBCDir.Assign(DMHandle->CDir);
    }
    ++FUpdateCount;
}

void TZFBaseArchiver::RaiseIfReadOnly()
{
    if (IsCustomStream || FInMemory || (FileOpenMode & 0xFF03) != 0)
        return;
    // Opened for reading by the caller's choice: that is all there is to say. Opened so because writing
    // was refused: the refusal's reason names what stands in the way (another program holding the file).
    if (FReadOnlyCause == 0)
        throw EZFException(32, this);
    throw EZFException(72, this, {FileName, DescribeSystemError(FReadOnlyCause, String())});
}

void TZFBaseArchiver::EndUpdate()
{
    if (FUpdateCount <= 0)
        return;
    if (FUpdateCount > 1) {
        --FUpdateCount;
        return;
    }
    FUpdated = true;
    InternalUpdate();
    if (FSpanningMode != smNone && FileOpenMode == fmCreate)
        FileOpenMode = fmOpenReadWrite | fmShareDenyWrite;
}

void TZFBaseArchiver::CancelUpdate()
{
    if (FUpdateCount <= 0)
        return;
    FUpdateCount = 0;
    // Entries added since BeginUpdate have no data in the file; keeping them would let a later commit
    // copy bytes that were never written.
    if (DMHandle) {
        DMHandle->CDir.Assign(DMHandle->RBCDir);
        ReleaseItemStreams();
    }
}

void TZFBaseArchiver::ReleaseItemStreams()
{
    for (int32_t I = 0; I < DMHandle->CDir.Count(); ++I) {
        TDirItem& Item = *DMHandle->CDir.ItemPtr(I);
        Item.Stream.reset();
        Item.bDestroyStream = false;
    }
    for (int32_t I = 0; I < DMHandle->RBCDir.Count(); ++I)
        DMHandle->RBCDir.ItemPtr(I)->Stream.reset();
}

// --- the commit ------------------------------------------------------------------------------------------

void TZFBaseArchiver::InternalUpdate()
{
    if (FUpdateCount == 0 || !DMHandle)
        return;
    FUpdateCount = 0;
    // A megabyte is not worth holding from one update to the next.
    struct TCopyRelease {
        std::vector<uint8_t>& Buffer;
        ~TCopyRelease() { Buffer = std::vector<uint8_t>(); }
    } CopyRelease{CodecCache().Copy};
    FProcessedFileNo = FProcessedFileCount = 0;
    FProcessedFilesTotalSize = FProcessedFilesSize = 0;
    FProgress = FProgressMax = 0;
    FProgressCancel = false;
    FProgressEnabled = true;
    TZFDirArray& CDir = DMHandle->CDir;
    TZFDirArray& RBCDir = DMHandle->RBCDir;

    int32_t F = -1;
    for (int32_t I = 0; I < CDir.Count(); ++I) {
        const TDirItem& Item = *CDir.ItemPtr(I);
        if (!Item.Modified)
            continue;
        FProcessedFilesTotalSize += TZFDirManager::UncompressedSizeOf(Item);
        ++FProcessedFileCount;
        if (F < 0)
            F = I;
    }
    // The file is cut where the first entry that goes or changes lies, counted in the file's order: the
    // directory may list its entries in any order. Every entry from there on is written again; those in
    // front of the cut stay where they are, untouched.
    std::vector<bool> Unchanged(size_t(RBCDir.Count()), false);
    for (int32_t I = 0; I < CDir.Count(); ++I) {
        const TDirItem& Item = *CDir.ItemPtr(I);
        const int32_t Old = OldIndexOf(Item);
        if (Old >= 0 && !Item.Modified && Item.Name == RBCDir.ItemPtr(Old)->Name)
            Unchanged[size_t(Old)] = true;
    }
    int32_t First = -1; // the old entry at the cut
    for (int32_t J = 0; J < RBCDir.Count(); ++J)
        if (!Unchanged[size_t(J)] &&
            (First < 0 || TZFDirManager::LocalHeaderOffset(*RBCDir.ItemPtr(J)) <
                              TZFDirManager::LocalHeaderOffset(*RBCDir.ItemPtr(First))))
            First = J;
    TZFProcessOperation Operation = F >= 0 ? CDir.ItemPtr(F)->Operation : poDelete;
    bool Cancel = false;
    DoOnOverallProgress(0, Operation, ppStart, Cancel);
    if (Cancel) {
        // Nothing was written: the directory goes back to what the file holds.
        CDir.Assign(RBCDir);
        ReleaseItemStreams();
        return;
    }

    // A file of our own is never written in place: the new archive is written beside it, in the same
    // folder, and takes its place in one step once it is complete, so that whenever the process ends the
    // path holds the whole old archive or the whole new one. A caller's stream (or memory) has no place to
    // swap: it is rewritten from the cut on and put back from a snapshot of its tail when that fails.
    const bool Beside = !IsCustomStream && !FInMemory && FSpanningMode == smNone;
    TStream* const OldArchive = FCompressedStream;
    if (First >= 0)
        FCutPosition = TZFDirManager::LocalHeaderOffset(*RBCDir.ItemPtr(First));
    else if (RBCDir.Count() == 0)
        FCutPosition = DMHandle->StubSize;
    else
        // Where the directory was read, which a stub in front of the archive leaves out of the stored one.
        FCutPosition = DMHandle->CentralDirOffset;

    // What the directory manager learns from writing a directory, for a commit that ends without the new
    // file: the old one is still what it describes.
    struct TDirState {
        TStream* Stream;
        int64_t CentralDirOffset, CentralDirEndPosition;
        TZFZipCentralDirEnd End;
        TZFZip64CentralDirEnd End64;
        TZFZip64CentralDirEndLocator Locator;
        bool Zip64, PlacesChecked;
        RawByteString Comment;
    } const Saved{DMHandle->FCompressedStream,
                  DMHandle->CentralDirOffset,
                  DMHandle->CentralDirEndPosition,
                  DMHandle->CentralDirEnd,
                  DMHandle->Zip64CentralDirEnd,
                  DMHandle->Zip64CentralDirEndLocator,
                  DMHandle->FZip64,
                  DMHandle->PlacesChecked,
                  DMHandle->ArchiveComment};
    std::unique_ptr<TStream> Fresh;
    // The handle that made the new file; Fresh owns it. The file is ours from its making to the swap:
    // nothing opens it by name, and a commit that ends without the swap deletes it through this handle.
    HANDLE FreshHandle = nullptr;
    String FreshPath;
    struct TFreshGuard {
        HANDLE& H;
        ~TFreshGuard()
        {
            if (H)
                ZFDeleteByHandle(H);
        }
    } FreshGuard{FreshHandle};
    TTempFileGuard Tail;
    std::unique_ptr<TFileStream> TailStream;
    // Where kept entries are copied from, and the archive position of its byte 0.
    TStream* KeptSource = nullptr;
    int64_t KeptBase = 0;
    FTailSnapshot.clear();
    // The directory manager and the directory as they were before the commit, on Stream.
    auto RestoreDir = [&](TStream* Stream) {
        FCompressedStream = Stream;
        DMHandle->FCompressedStream = Saved.Stream == OldArchive ? Stream : Saved.Stream;
        DMHandle->CentralDirOffset = Saved.CentralDirOffset;
        DMHandle->CentralDirEndPosition = Saved.CentralDirEndPosition;
        DMHandle->CentralDirEnd = Saved.End;
        DMHandle->Zip64CentralDirEnd = Saved.End64;
        DMHandle->Zip64CentralDirEndLocator = Saved.Locator;
        DMHandle->FZip64 = Saved.Zip64;
        DMHandle->PlacesChecked = Saved.PlacesChecked;
        DMHandle->ArchiveComment = Saved.Comment;
        FVolumeBuffer.reset();
        CDir.Assign(RBCDir);
        ReleaseItemStreams();
    };
    // Ends a commit whose new file will not be used: the old archive, untouched, stays the open one.
    auto DiscardFresh = [&] {
        RestoreDir(OldArchive);
        if (FreshHandle)
            ZFDeleteByHandle(FreshHandle);
        FreshHandle = nullptr;
        Fresh.reset();
    };
    // Kept entries are read from the old file a copy piece at a time, headers and data alike: one read
    // serves many small entries, and a large one costs what a plain copy of it does. The window goes with
    // the commit.
    struct TWindowGuard {
        TZFArchiveStream* Stream;
        ~TWindowGuard()
        {
            if (Stream)
                Stream->SetReadWindow(0);
        }
    } Window{Beside ? dynamic_cast<TZFArchiveStream*>(OldArchive) : nullptr};
    if (Window.Stream)
        Window.Stream->SetReadWindow(int32_t(CopyPieceSize));
    // The file the new archive takes the place of: the one a link names, so that the link stays a link.
    String SwapPath = FileName;
    // The file the update read, which the swap must still find at its path.
    TZFFileIdentity Opened;
    if (Beside) {
        if (auto* File = dynamic_cast<THandleStream*>(OldArchive)) {
            Opened = ZFFileIdentity(File->Handle());
            // A file of several names would be split by the swap: the others would keep the old archive.
            // Rewriting it in place could be interrupted half-way, so it is refused before anything is
            // written.
            const uint32_t Names = ZFLinkCount(File->Handle());
            if (Names > 1) {
                CDir.Assign(RBCDir);
                ReleaseItemStreams();
                RaiseManyNames(Names, L"new");
            }
            SwapPath = ZFFinalPath(File->Handle(), FileName);
        }
        // Files of updates that were interrupted are of no use to anyone; their room is needed now.
        ZFRemoveLeftoverReplacements(ExtractFilePath(ExpandFileName(SwapPath)));
        // The entries behind the cut are copied to the new file as they are; without room for them as
        // well as for what stays in front, the update cannot be done and nothing is begun.
        int64_t Need = FCutPosition;
        for (int32_t I = 0; I < CDir.Count(); ++I) {
            const TDirItem& Item = *CDir.ItemPtr(I);
            const int32_t J = OldIndexOf(Item);
            const bool Rewritten = Item.Modified && Item.Operation != poRename &&
                                   Item.Operation != poChangeComment && Item.Operation != poChangeAttr;
            if (J >= 0 && !Rewritten && TZFDirManager::LocalHeaderOffset(*RBCDir.ItemPtr(J)) >= FCutPosition)
                Need += int64_t(sizeof(TZFZipLocalHeader)) + RBCDir.ItemPtr(J)->CentralDir.nameLength +
                        std::max<int64_t>(TZFDirManager::CompressedSizeOf(*RBCDir.ItemPtr(J)), 0);
        }
        if (VolumeFreeSpace(SwapPath) < Need) {
            CDir.Assign(RBCDir);
            ReleaseItemStreams();
            RaiseWriteFailure(ERROR_DISK_FULL, String());
        }
        String FreshName;
        HANDLE Made = ZFCreateReplacement(ExtractFilePath(ExpandFileName(SwapPath)), FreshName);
        if (Made == INVALID_HANDLE_VALUE) {
            const uint32_t Cause = GetLastError();
            CDir.Assign(RBCDir);
            ReleaseItemStreams();
            RaiseWriteFailure(Cause, String());
        }
        FreshHandle = Made;
        try {
            Fresh.reset(CreateReplacementFile(Made));
        } catch (const Exception& E) {
            const uint32_t Cause = GetLastError();
            ZFDeleteByHandle(Made);
            CloseHandle(Made);
            FreshHandle = nullptr;
            DiscardFresh();
            RaiseWriteFailure(Cause, E.Message);
        }
        FreshPath = FreshName;
        // The part in front of the cut is the old file's, byte for byte.
        try {
            OldArchive->SetPosition(0);
            CopyInPieces(*OldArchive, *Fresh, FCutPosition, CodecCache().Copy);
            // The byte that claimed the new file is the archive's first only when something was copied
            // over it: an archive cut at its start (every entry deleted) would keep it in front of the
            // directory, where no reader looks for it.
            Fresh->SetSize(FCutPosition);
        } catch (const EStreamError& E) {
            const bool Writing = dynamic_cast<const EWriteError*>(&E) != nullptr;
            const uint32_t Cause = TZFArchiveStream::WriteErrorOf(Fresh.get());
            const int32_t Unreadable = Writing ? -1 : UnreadableEntry(0, First >= 0 ? First : 0);
            const String Entry =
                Unreadable >= 0 && Unreadable < RBCDir.Count() ? RBCDir.ItemPtr(Unreadable)->Name : String();
            DiscardFresh();
            if (Writing)
                RaiseWriteFailure(Cause, E.Message);
            RaiseUnreadableInUpdate(Entry, E.Message);
        }
        FCompressedStream = Fresh.get();
        DMHandle->FCompressedStream = Fresh.get();
        if (First >= 0)
            KeptSource = OldArchive;
    } else {
        TStream& Archive = *FCompressedStream;
        if (First >= 0) {
            Tail.Name = TempFileName();
            TailStream = std::make_unique<TFileStream>(Tail.Name, fmCreate);
            try {
                Archive.SetPosition(FCutPosition);
                TailStream->CopyFrom(Archive, Archive.GetSize() - FCutPosition);
            } catch (const EStreamError& E) {
                if (dynamic_cast<const EWriteError*>(&E))
                    RaiseWriteFailure(TZFArchiveStream::WriteErrorOf(TailStream.get()), E.Message);
                RaiseUnreadableInUpdate(RBCDir.ItemPtr(UnreadableEntry(FCutPosition, First))->Name,
                                        E.Message);
            }
            FTailSnapshot = Tail.Name;
            KeptSource = TailStream.get();
            KeptBase = FCutPosition;
        }
        Archive.SetSize(FCutPosition);
        Archive.SetPosition(FCutPosition);
    }
    FVolumeNumberInfo->SetFirstVolume(true);

    // An entry whose old bytes lie in front of the cut and that nothing changed stays as it is.
    auto StaysInPlace = [&](const TDirItem& Item) {
        const int32_t Old = OldIndexOf(Item);
        return Old >= 0 && Unchanged[size_t(Old)] &&
               TZFDirManager::LocalHeaderOffset(*RBCDir.ItemPtr(Old)) < FCutPosition;
    };
    TZFAction Action = fxaIgnore;
    // The entry being written, for an error that names it.
    String Current;
    auto CopyKept = [&](int32_t I) {
        // Only a directory that disagrees with itself has a kept entry behind the cut without a snapshot.
        if (!KeptSource)
            throw EZFException(70, this, {FileName, CDir.ItemPtr(I)->Name});
        CopyKeptItem(I, *KeptSource, KeptBase);
    };
    // Ends a commit that failed or was cancelled: the old archive, as it was, is what the path holds.
    // On a caller's stream that means writing the old bytes back; when that fails too, the stream is left
    // damaged, and the error says so.
    auto RollbackAndClean = [&](const String& Reason) {
        if (Beside) {
            DiscardFresh();
            return;
        }
        TailStream.reset();
        FVolumeBuffer.reset();
        try {
            Rollback();
        } catch (const Exception& E) {
            FTailSnapshot.clear();
            RaiseStreamLeftDamaged(Current, Reason.empty() ? E.Message : Reason);
        }
        FTailSnapshot.clear();
    };
    bool FlushToDisk = FOptions->FlushBuffers;
    for (int32_t I = 0; I < CDir.Count() && !FlushToDisk; ++I)
        FlushToDisk = CDir.ItemPtr(I)->Modified && CDir.ItemPtr(I)->Operation == poMove;
    try {
        // A floppy is slow to write in small pieces: what goes to it collects in memory first.
        if (FSpanningMode == smSpanning && IsFloppyDrive(FileName))
            FVolumeBuffer = std::make_unique<TMemoryStream>();
        for (int32_t I = 0; I < CDir.Count() && !FProgressCancel;) {
            if (StaysInPlace(*CDir.ItemPtr(I))) {
                ++I;
                continue;
            }
            bool Written = false;
            do {
                Action = fxaIgnore;
                TDirItem& Item = *CDir.ItemPtr(I);
                Current = Item.Name;
                if (Item.Modified && Item.Operation != poRename && Item.Operation != poChangeComment &&
                    Item.Operation != poChangeAttr) {
                    int64_t Start = FCompressedStream->GetPosition();
                    Written = WriteNewItem(I);
                    if (!Written) {
                        // Whatever a failed entry left behind goes before the next one is written. An
                        // entry bound for volumes reaches them only once it is complete.
                        if (FSpanningMode == smNone) {
                            FCompressedStream->SetSize(Start);
                            FCompressedStream->SetPosition(Start);
                        }
                        if (FLastFailureAction != fxaIgnore)
                            Action = FLastFailureAction;
                    }
                } else {
                    CopyKept(I);
                    Written = true;
                }
            } while (Action == fxaRetry);
            if (Action == fxaAbort || FProgressCancel)
                break;
            if (Written)
                ++FProcessedFileNo;
            else {
                // The entry keeps its old record and data; a new one (also a moved file that was not in
                // the archive before) has none and goes.
                TDirItem* Item = CDir.ItemPtr(I);
                const int32_t J = Item->Operation != poAdd ? OldIndexOf(*Item) : -1;
                if (J < 0) {
                    CDir.DeleteItem(I);
                    continue;
                }
                TDirItem Old = *RBCDir.ItemPtr(J);
                Old.Name = Item->Name;
                *Item = Old;
                Item->Modified = false;
                Item->Operation = poRename;
                Current = Item->Name;
                CopyKept(I);
            }
            ++I;
        }
        if (Action != fxaAbort && !FProgressCancel) {
            if (FVolumeBuffer && FVolumeBuffer->GetSize() > 0)
                FCompressedStream->WriteBuffer(FVolumeBuffer->Memory(), int32_t(FVolumeBuffer->GetSize()));
            FVolumeBuffer.reset();
            DMHandle->ArchiveComment = FComment;
            Current.clear();
            DMHandle->SaveDir(true, FCompressedStream);
            // The new file is complete on the disk before it takes the old one's place: a power cut after
            // the swap must not find a name pointing at data that never reached the disk.
            TZFArchiveStream::FlushStream(FCompressedStream);
            if (Beside && FlushToDisk)
                if (auto* File = dynamic_cast<THandleStream*>(FCompressedStream))
                    if (!FlushFileBuffers(File->Handle()))
                        RaiseWriteFailure(GetLastError(), String());
        }
        FVolumeBuffer.reset();
    } catch (const EStreamError& E) {
        // A stream's own words ("Stream write error") say nothing of which archive or entry failed, nor
        // why: a failed write is the archive's (a full disk), a failed read the entry's being copied.
        const bool Writing = dynamic_cast<const EWriteError*>(&E) != nullptr;
        const uint32_t Cause = TZFArchiveStream::WriteErrorOf(FCompressedStream);
        RollbackAndClean(Writing ? DescribeSystemError(Cause, E.Message) : E.Message);
        if (Writing)
            RaiseWriteFailure(Cause, E.Message);
        RaiseUnreadableInUpdate(Current, E.Message);
    } catch (...) {
        RollbackAndClean(String());
        throw;
    }
    if (Action != fxaAbort && !FProgressCancel) {
        // The old archive outlives the last event: a cancel there still keeps it, and so does an exception
        // out of its handler, which must not leave the archiver on the new file it is about to drop.
        Cancel = false;
        try {
            DoOnOverallProgress(100, Operation, ppEnd, Cancel);
        } catch (...) {
            RollbackAndClean(String());
            throw;
        }
        if (Cancel)
            FProgressCancel = true;
    }
    if (Action == fxaAbort || FProgressCancel) {
        RollbackAndClean(String());
        return;
    }
    if (Beside) {
        uint64_t Created = 0;
        if (auto* File = dynamic_cast<THandleStream*>(OldArchive)) {
            FILETIME Time{};
            if (GetFileTime(File->Handle(), &Time, nullptr, nullptr))
                Created = (uint64_t(Time.dwHighDateTime) << 32) | Time.dwLowDateTime;
        }
        const uint32_t Attributes = GetFileAttributesW(SwapPath.c_str());
        // Done through the handle that made the new file, which also puts it in the old one's place: no
        // other update, here or under another system sharing the folder, can take it in between.
        PrepareReplacement(FreshHandle, FreshPath, SwapPath, Attributes, Created);
        FCompressedStream = nullptr;
        DMHandle->FCompressedStream = nullptr;
        Window.Stream = nullptr;
        delete OldArchive;
        const uint32_t Failure = ReplaceArchiveFile(FreshHandle, SwapPath, Attributes, Opened);
        if (!Failure)
            FreshHandle = nullptr;
        Fresh.reset();
        FreshHandle = nullptr;
        const String ReopenFailure = ReopenArchiveFile();
        if (Failure) {
            if (ReopenFailure.empty())
                RestoreDir(FCompressedStream);
            else
                FreeArchive();
            RaiseNotReplaced(Failure);
        }
        if (!ReopenFailure.empty()) {
            // The new archive is in its place; it only cannot be held open. Moved files stay on the disk
            // too: the archive holds their copies, but nobody has checked that it can be read again.
            FreeArchive();
            throw EZFException(76, this, {FileName, ReopenFailure});
        }
    }
    TailStream.reset();
    FTailSnapshot.clear();
    // Sources of moved entries go only now that the archive holds their data; what is deleted last
    // (folders) comes after the files they held.
    std::vector<std::pair<String, bool>> Moved;
    for (int32_t I = 0; I < CDir.Count(); ++I) {
        TDirItem& Item = *CDir.ItemPtr(I);
        if (Item.Modified && Item.Operation == poMove && !Item.SrcFileName.empty())
            Moved.push_back({Item.SrcFileName, (Item.CentralDir.externalAttr & DirectoryAttr) != 0});
        Item.Modified = false;
    }
    ReleaseItemStreams();
    FStubSize = DMHandle->StubSize;
    if (!Beside) {
        TZFArchiveStream::FlushStream(FCompressedStream);
        if (auto* File = dynamic_cast<THandleStream*>(FCompressedStream))
            if (FlushToDisk)
                FlushFileBuffers(File->Handle());
    }
    std::stable_partition(Moved.begin(), Moved.end(), [](const auto& M) { return !M.second; });
    for (const auto& [Source, IsFolder] : Moved) {
        TZFAction MoveAction;
        do {
            MoveAction = fxaIgnore;
            try {
                if (IsFolder) {
                    // A folder that still holds files the move left out (excluded or not matched) stays
                    // where it is: that is the expected outcome, not a failure.
                    if (!RemoveDirTree(ZFAddTrailingBackslash(Source)) && !HoldsFiles(Source))
                        throw EZFException(60, this, {Source});
                } else if (!ZFDeleteFile(Source)) {
                    ZFFileSetAttr(Source, 0);
                    if (!ZFDeleteFile(Source))
                        throw EZFException(27, this, {Source});
                }
            } catch (const EZFException& E) {
                DoOnProcessFileFailure(Source, poMove, E.NativeError, E.ErrorCode, E.Message, MoveAction);
            }
        } while (MoveAction == fxaRetry);
        // The archive is committed: stopping here leaves the remaining sources on disk, both copies safe.
        if (MoveAction == fxaAbort)
            break;
    }
}

TStream* TZFBaseArchiver::CreateReplacementFile(void* Handle)
{
    auto* Stream = new TZFArchiveStream(Handle);
    Stream->SetWriteBehind(true);
    return Stream;
}

namespace {

// What callers see of an archive file and keep when it is replaced.
constexpr uint32_t KeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

} // namespace

void TZFBaseArchiver::PrepareReplacement(void* Handle, const String& Replacement, const String& Target,
                                         uint32_t Attributes, uint64_t Created)
{
    // What callers see of the file stays as it was: its attributes and when it was made.
    const bool Known = Attributes != INVALID_FILE_ATTRIBUTES;
    const uint32_t Wanted = Known ? Attributes & KeptAttributes & ~FILE_ATTRIBUTE_READONLY : 0;
    if (Created || Wanted) {
        // Zero leaves a value as it is.
        FILE_BASIC_INFO Basic{};
        Basic.CreationTime.QuadPart = LONGLONG(Created);
        Basic.FileAttributes = Wanted;
        SetFileInformationByHandle(Handle, FileBasicInfo, &Basic, sizeof(Basic));
    }
    // Who may read the archive does not change with its content: a private archive stays private. The
    // system's own replace call leaves this out under Wine, so it is done here, last, as attributes can
    // touch the mode there. A file whose permissions cannot be read keeps the folder's. The file's mode
    // can only be set through its name; the name is still the one its handle made, which nobody else
    // writes or removes.
    ZFCopyPermissions(Target, Replacement);
}

uint32_t TZFBaseArchiver::ReplaceArchiveFile(void* Handle, const String& Target, uint32_t Attributes,
                                             const TZFFileIdentity& Opened)
{
    // Another program may have put a file of its own under the archive's name meanwhile (a host rename,
    // which nothing of ours can forbid): the new archive would destroy it. Checked as late as can be; what
    // the system cannot tell does not stop the swap.
    const TZFPathLeads Leads = ZFPathLeadsTo(Target, Opened);
    if (Leads == plAnotherFile || Leads == plNothing) {
        ZFDeleteByHandle(Handle);
        return Leads == plAnotherFile ? ArchiveReplacedMeanwhile : ArchiveGoneMeanwhile;
    }
    const uint32_t Wanted = Attributes != INVALID_FILE_ATTRIBUTES ? Attributes & KeptAttributes : 0;
    // A read-only file is not replaced by the system: the flag goes for the swap and comes back after it.
    const bool ReadOnly = (Wanted & FILE_ATTRIBUTE_READONLY) != 0;
    if (ReadOnly)
        SetFileAttributesW(Target.c_str(), Attributes & ~FILE_ATTRIBUTE_READONLY);
    if (const uint32_t Failure = ZFPutInPlace(Handle, Target)) {
        if (ReadOnly)
            SetFileAttributesW(Target.c_str(), Attributes);
        ZFDeleteByHandle(Handle);
        return Failure;
    }
    if (ReadOnly)
        SetFileAttributesW(Target.c_str(), Wanted);
    return 0;
}

String TZFBaseArchiver::ReopenArchiveFile()
{
    // Opened as before, except that a file made by this archiver is not made again.
    const uint16_t Mode = uint16_t(fmOpenReadWrite | (FileOpenMode & 0x00F0));
    try {
        auto* Stream = new TZFArchiveStream(FileName, Mode);
        Stream->SetWriteBehind(true);
        FCompressedStream = Stream;
    } catch (const Exception& E) {
        return E.Message;
    }
    VolumeFileName = FileName;
    FileOpenMode = Mode;
    if (DMHandle)
        DMHandle->FCompressedStream = FCompressedStream;
    return String();
}

[[noreturn]] void TZFBaseArchiver::RaiseWriteFailure(uint32_t SystemError, const String& Reason)
{
    throw EZFException(73, this, {FileName, DescribeSystemError(SystemError, Reason)});
}

[[noreturn]] void TZFBaseArchiver::RaiseManyNames(uint32_t Names, const wchar_t* What)
{
    throw EZFException(72, this,
                       {FileName, L"the file has " + std::to_wstring(Names) + L" names (hard links), and a " +
                                      What +
                                      L" archive put in its place would leave the other names with the old "
                                      L"one; it is unchanged"});
}

[[noreturn]] void TZFBaseArchiver::RaiseNotReplaced(uint32_t Failure)
{
    if (Failure == ArchiveReplacedMeanwhile)
        throw EZFException(72, this,
                           {FileName,
                            L"another file was put under its name while it was being changed (moved or "
                            L"renamed onto it); that file is left as it is, and the change was not "
                            L"saved"});
    if (Failure == ArchiveGoneMeanwhile)
        throw EZFException(72, this,
                           {FileName,
                            L"the file was removed or moved away while it was being changed; nothing "
                            L"was put in its place, and the change was not saved"});
    // A file that cannot be replaced while it exists is, nearly always, open in another program.
    const bool Held = Failure == ERROR_ACCESS_DENIED || Failure == ERROR_SHARING_VIOLATION;
    throw EZFException(74, this,
                       {FileName, Held ? String(L"the file is in use by another process, or access to it is "
                                                L"denied")
                                       : DescribeSystemError(Failure, String())});
}

void TZFBaseArchiver::Rollback()
{
    TZFDirArray& CDir = DMHandle->CDir;
    CDir.Assign(DMHandle->RBCDir);
    ReleaseItemStreams();
    if (FSpanningMode == smSplitting && FileOpenMode == fmCreate)
        ReturnToFirstVolume();
    if (!FCompressedStream)
        return;
    TStream& Archive = *FCompressedStream;
    Archive.SetSize(FCutPosition);
    Archive.SetPosition(FCutPosition);
    if (!FTailSnapshot.empty()) {
        TFileStream Tail(FTailSnapshot, fmOpenRead | fmShareDenyNone);
        Archive.CopyFrom(Tail, Tail.GetSize());
    } else
        DMHandle->SaveDir(true, &Archive);
}

bool TZFBaseArchiver::WriteNewItem(int32_t Index)
{
    FLastFailureAction = fxaIgnore;
    UpdateCompressionMethod();
    TDirItem& Item = *DMHandle->CDir.ItemPtr(Index);
    const String& ProgressName =
        (Item.Operation == poAdd || Item.Operation == poMove) && !Item.SrcFileName.empty() ? Item.SrcFileName
                                                                                           : Item.Name;
    bool Cancel = false;
    DoOnFileProgress(ProgressName, 0, Item.Operation, ppStart, Cancel);
    if (Cancel) {
        FProgressCancel = true;
        return false;
    }
    std::optional<TFileStream> File;
    std::unique_ptr<TStream> Range;
    TStream* Source = nullptr;
    int64_t SavedPosition = 0;
    TStream* Lent = nullptr;
    // An entry bound for volumes is written whole first (in memory when small, else to a temporary file):
    // only then are its sizes known, and earlier volumes may be gone by the time they are.
    const bool Volumes = FSpanningMode != smNone;
    // A tree of small files would otherwise allocate these buffers afresh for every entry.
    TScratchLoan SourceBytes(CodecCache().SourceBytes), EntryBytes(CodecCache().EntryBytes);
    TMemoryStream& Small = EntryBytes.Stream();
    TTempFileGuard TempGuard;
    std::unique_ptr<TFileStream> Temp;
    TStream* Whole = nullptr;
    int64_t H = 0;
    auto Release = [&] {
        Range.reset();
        File.reset();
        if (Lent)
            Lent->SetPosition(SavedPosition);
        Lent = nullptr;
        Temp.reset();
    };
    try {
        TZFZipCentralDir& CD = Item.CentralDir;
        bool OEM = FOptions->OEMFileNames;
        RawByteString Name = EncodeEntryName(Item.Name, CD.genPurposeFlag);
        Item.bHugeFile = false;
        bool IsDir = (CD.externalAttr & DirectoryAttr) != 0;
        // A folder has no data, whatever stream it was added with.
        if (Item.Stream && !IsDir) {
            Lent = Item.Stream.get();
            SavedPosition = Lent->GetPosition();
            int64_t Total = Lent->GetSize();
            int64_t Start = std::clamp<int64_t>(Item.Position, 0, Total);
            int64_t Length = Item.Count < 0 ? Total - Start : std::min(Item.Count, Total - Start);
            Range = std::make_unique<TZFRangeStream>(*Lent, Start, Length);
            Source = Range.get();
        } else if (!IsDir && !Item.SrcFileName.empty()) {
            if (Item.SrcFileName.size() >= size_t(32767 - 8))
                throw EZFException(61, this, {Item.SrcFileName});
            static constexpr uint16_t Share[] = {0x00, 0x10, 0x20, 0x30, 0x40};
            try {
                File.emplace(ZFLongPath(Item.SrcFileName), fmOpenRead | Share[FOptions->ShareMode]);
                Source = &*File;
                // A small file found on disk is read whole by one call, its size as the listing gave it
                // and one byte more to see it did not grow: asking its size and moving its position would
                // double the calls that adding a tree of small files makes per file.
                const int64_t Listed = TZFDirManager::UncompressedSizeOf(Item);
                if (!Item.bHugeFile && Listed < SmallEntryLimit) {
                    TMemoryStream& Bytes = SourceBytes.Stream();
                    Bytes.SetSize(Listed + 1);
                    const int32_t Got = File->Read(Bytes.Memory(), int32_t(Listed + 1));
                    if (Got <= Listed) {
                        Bytes.SetSize(Got);
                        Source = &Bytes;
                        File.reset();
                    } else
                        File->SetPosition(0);
                }
            } catch (const EZFException&) {
                throw;
            } catch (const Exception&) {
                throw EZFException(33, this, {Item.SrcFileName});
            }
        }
        TStream& Archive = *FCompressedStream;
        int64_t HeaderPos = Archive.GetPosition();
        if (HeaderPos >= int64_t(Zip64Marker32) || FZip64Mode == zmAlways) {
            Item.bHugeFile = true;
            CD.relOffsetLH = Zip64Marker32;
        } else
            CD.relOffsetLH = uint32_t(HeaderPos);
        Item.Zip64ExtInfo = TZFZip64ExtendedInfo();
        Item.Zip64ExtInfo.relOffsetLH = uint64_t(HeaderPos);
        int64_t SourceSize = Source ? Source->GetSize() : 0;
        // The compressed size can pass 4 GiB although the source is smaller: the header reserves its
        // Zip64 field whenever the worst case of deflate would need it.
        bool LocalZip64 = uint64_t(SourceSize) >= Zip64Marker32 || FZip64Mode == zmAlways ||
                          WorstCompressedSize(uint64_t(SourceSize)) + 28 >= Zip64Marker32;
        uint16_t Version = Item.bHugeFile || LocalZip64 ? ZipVersionZip64
                           : OEM                        ? ZipVersionOEM
                                                        : ZipVersionDefault;
        CD.versionMadeBy = CD.extractVersion = Version;
        if (LocalZip64)
            Item.bHugeFile = true;
        if (Item.bHugeFile && FZip64Mode == zmDisabled)
            throw EZFException(43, this, {Item.SrcFileName.empty() ? Item.Name : Item.SrcFileName});

        TZFZipLocalHeader LH;
        LH.extractVersion = Version;
        LH.genPurposeFlag = CD.genPurposeFlag;
        LH.compMethod = CD.compMethod;
        LH.lastModTime = CD.lastModTime;
        LH.lastModDate = CD.lastModDate;
        LH.crc32 = CD.crc32;
        // With a Zip64 field both sizes live there, also for an entry without data.
        LH.compSize = LocalZip64 ? Zip64Marker32 : 0;
        LH.unCompSize = LocalZip64 ? Zip64Marker32 : uint32_t(SourceSize);
        LH.nameLength = uint16_t(Name.size());
        std::vector<uint8_t> Extra;
        if (LocalZip64)
            Extra = LocalZip64ExtraField(0, 0);
        // Blocks of the entry's last life are rebuilt below when they still apply.
        Item.ExtraFields.erase(std::remove_if(Item.ExtraFields.begin(), Item.ExtraFields.end(),
                                              [](const TZFExtraFieldDataBlock& B) {
                                                  return B.headerID == UnicodeExtraFieldID ||
                                                         B.headerID == Zip64ExtraFieldID ||
                                                         B.headerID == AesExtraFieldID;
                                              }),
                               Item.ExtraFields.end());
        if (FUnicodeFilenames) {
            std::vector<uint8_t> Field = UnicodeNameExtraField(Item.Name);
            Extra.insert(Extra.end(), Field.begin(), Field.end());
            TZFExtraFieldDataBlock Block;
            Block.headerID = UnicodeExtraFieldID;
            Block.pData.assign(Field.begin() + 4, Field.end());
            Block.dataSize = uint16_t(Block.pData.size());
            Item.ExtraFields.push_back(std::move(Block));
        }
        TZFCryptoAlgorithm Crypto = FZFCryptoAlgorithm;
        if (IsDir)
            CD.genPurposeFlag &= uint16_t(~ZipFlagEncrypted);
        if ((CD.genPurposeFlag & ZipFlagEncrypted) && Crypto != caPkzipClassic &&
            CD.extractVersion < ZipVersionPrivateLayout) {
            std::vector<uint8_t> Field =
                AesExtraField(Crypto, SourceSize == 0 ? ZipMethodStored : Item.CompressionMethod);
            Extra.insert(Extra.end(), Field.begin(), Field.end());
            TZFExtraFieldDataBlock Block;
            Block.headerID = AesExtraFieldID;
            Block.pData.assign(Field.begin() + 4, Field.end());
            Block.dataSize = uint16_t(Block.pData.size());
            Item.ExtraFields.push_back(std::move(Block));
            LH.compMethod = ZipMethodAes;
        }
        // Only a very long name's UTF-16 field can take the extra fields past their 16-bit length.
        if (Extra.size() > ZipMaxExtraBytes)
            RaiseNameTooLong(Item.Name);
        LH.extraLength = uint16_t(Extra.size());
        H = 30 + int64_t(Name.size()) + int64_t(Extra.size());
        Item.StoredName = Name;
        Item.NameStored = true;

        // Small entries are assembled in memory and go to the file in one write.
        bool InMemory = SourceSize <= SmallEntryLimit;
        if (Volumes && !InMemory) {
            TempGuard.Name = TempFileName();
            Temp = std::make_unique<TFileStream>(TempGuard.Name, fmCreate);
        }
        TStream& Target = InMemory ? static_cast<TStream&>(Small) : Volumes ? *Temp : Archive;
        const int64_t TargetStart = InMemory || Volumes ? 0 : HeaderPos;
        Target.WriteBuffer(&LH, sizeof(LH));
        if (!Name.empty())
            Target.WriteBuffer(Name.data(), int32_t(Name.size()));
        if (!Extra.empty())
            Target.WriteBuffer(Extra.data(), int32_t(Extra.size()));
        if (Source) {
            if (!CompressItem(*Source, Target, Item)) {
                Release();
                if (FProgressCancel)
                    return false;
                throw EZFException(34, this, {SourceSize, int64_t(0)});
            }
            LH.crc32 = CD.crc32;
            LH.compMethod = CD.compMethod;
            LH.compSize = LocalZip64 ? Zip64Marker32 : CD.compSize;
            int64_t End = Target.GetPosition();
            Target.SetPosition(TargetStart);
            Target.WriteBuffer(&LH, sizeof(LH));
            if (LocalZip64) {
                Target.SetPosition(TargetStart + 30 + int64_t(Name.size()));
                std::vector<uint8_t> Z64 = LocalZip64ExtraField(
                    uint64_t(SourceSize), uint64_t(TZFDirManager::CompressedSizeOf(Item)));
                Target.WriteBuffer(Z64.data(), int32_t(Z64.size()));
            }
            Target.SetPosition(End);
        } else {
            CD.crc32 = 0;
            CD.compSize = CD.unCompSize = 0;
            if (Item.bHugeFile) {
                CD.compSize = CD.unCompSize = Zip64Marker32;
                Item.Zip64ExtInfo.compSize = Item.Zip64ExtInfo.uncompSize = 0;
            }
            if (!IsDir)
                CD.compMethod = Item.CompressionMethod = 0;
        }
        if (FZip64Mode == zmAlways) {
            CD.compSize = CD.unCompSize = CD.relOffsetLH = Zip64Marker32;
            Item.bHugeFile = true;
        }
        if (Volumes)
            Whole = &Target;
        else {
            if (InMemory)
                Archive.WriteBuffer(Small.Memory(), int32_t(Small.GetSize()));
            Release();
            Cancel = false;
            DoOnFileProgress(ProgressName, 100, Item.Operation, ppEnd, Cancel);
            if (Cancel)
                FProgressCancel = true;
            return !FProgressCancel;
        }
    } catch (const EZFException& E) {
        Release();
        if (!FCompressedStream) {
            FLastFailureAction = fxaAbort;
            return false;
        }
        TZFAction Action = fxaIgnore;
        DoOnProcessFileFailure(Item.Operation == poUpdate || Item.SrcFileName.empty() ? Item.Name
                                                                                      : Item.SrcFileName,
                               Item.Operation, E.NativeError, E.ErrorCode, E.Message, Action);
        FLastFailureAction = Action;
        return false;
    } catch (...) {
        Release();
        throw;
    }
    // On volumes a failure is not one entry's: what came before may already be on a disk, so it ends
    // the commit with its error.
    try {
        if (FProgressCancel) {
            Release();
            return false;
        }
        PlaceOnVolumes(*Whole, H, Item);
    } catch (...) {
        Release();
        throw;
    }
    Release();
    if (FLastFailureAction == fxaAbort)
        return false;
    Cancel = false;
    DoOnFileProgress(ProgressName, 100, Item.Operation, ppEnd, Cancel);
    if (Cancel)
        FProgressCancel = true;
    return !FProgressCancel;
}

void TZFBaseArchiver::PlaceOnVolumes(TStream& Whole, int64_t H, TDirItem& Item)
{
    TZFZipCentralDir& CD = Item.CentralDir;
    std::vector<uint8_t> Header(static_cast<size_t>(H));
    Whole.SetPosition(0);
    Whole.ReadBuffer(Header.data(), int32_t(H));
    TStream* Volume = FCompressedStream;
    TMemoryStream* Buffer = FVolumeBuffer.get();
    // The local header with its name and extra fields stays on one volume; the data may run over.
    TZFVolumePlace Start;
    WriteToVolumesChecked(Header.data(), H, Buffer, 0, *FVolumeNumberInfo, Volume, &Start);
    int64_t Here = Start.Position;
    int32_t Disk = Start.Volume;
    if (Disk > 0xFFFE) {
        CD.diskNumberStart = Zip64Marker16;
        Item.bHugeFile = true;
    } else
        CD.diskNumberStart = uint16_t(Disk);
    Item.Zip64ExtInfo.diskNumberStart = uint32_t(Disk);
    Item.Zip64ExtInfo.relOffsetLH = uint64_t(Here);
    if (Here >= int64_t(Zip64Marker32) || FZip64Mode == zmAlways) {
        Item.bHugeFile = true;
        CD.relOffsetLH = Zip64Marker32;
    } else
        CD.relOffsetLH = uint32_t(Here);
    bool Cancel = false;
    CopyToVolumes(Whole, Volume, true, Buffer, -1, -1, Cancel, *FVolumeNumberInfo);
    if (Cancel)
        FLastFailureAction = fxaAbort;
}

int32_t TZFBaseArchiver::UnreadableEntry(int64_t From, int32_t Fallback)
{
    // Only on the way to an error: each entry from From on is read again, in the file's order, until one
    // fails, so the error names it rather than the entry where a large copy began.
    TZFDirArray& RBCDir = DMHandle->RBCDir;
    TStream& Archive = *FCompressedStream;
    std::vector<std::pair<int64_t, int32_t>> Places;
    for (int32_t J = 0; J < RBCDir.Count(); ++J)
        if (TZFDirManager::LocalHeaderOffset(*RBCDir.ItemPtr(J)) >= From)
            Places.push_back({TZFDirManager::LocalHeaderOffset(*RBCDir.ItemPtr(J)), J});
    std::sort(Places.begin(), Places.end());
    std::vector<uint8_t> Buffer(1 << 16);
    try {
        const int64_t Size = Archive.GetSize();
        for (size_t K = 0; K < Places.size(); ++K) {
            const int64_t End = K + 1 < Places.size() ? Places[K + 1].first : Size;
            Archive.SetPosition(Places[K].first);
            for (int64_t At = Places[K].first; At < End;) {
                const int32_t N = int32_t(std::min<int64_t>(End - At, int64_t(Buffer.size())));
                if (Archive.Read(Buffer.data(), N) != N)
                    return Places[K].second;
                At += N;
            }
        }
    } catch (const EStreamError&) {
    }
    return Fallback;
}

int32_t TZFBaseArchiver::OldIndexOf(const TDirItem& Item)
{
    TZFDirArray& RBCDir = DMHandle->RBCDir;
    if (Item.Origin >= 0 && Item.Origin < RBCDir.Count())
        return Item.Origin;
    // An entry the update did not count in (none should be) is looked for by its old name.
    const String& Wanted = Item.Modified && Item.Operation == poRename ? Item.OldName : Item.Name;
    for (int32_t I = 0; I < RBCDir.Count(); ++I)
        if (RBCDir.ItemPtr(I)->Name == Wanted)
            return I;
    return -1;
}

void TZFBaseArchiver::CopyKeptItem(int32_t Index, TStream& Source, int64_t Base)
{
    TZFDirArray& CDir = DMHandle->CDir;
    TZFDirArray& RBCDir = DMHandle->RBCDir;
    TDirItem& Item = *CDir.ItemPtr(Index);
    bool Renamed = Item.Modified && Item.Operation == poRename;
    const int32_t J = OldIndexOf(Item);
    if (J < 0)
        throw EZFException(7, this);
    const TDirItem& Old = *RBCDir.ItemPtr(J);
    if (Item.Modified && Item.Operation == poUpdate) {
        String Name = Item.Name;
        Item = Old;
        Item.Name = Name;
    }
    int64_t S = TZFDirManager::LocalHeaderOffset(Old) - Base;
    TZFZipLocalHeader LH;
    Source.SetPosition(S);
    Source.ReadBuffer(&LH, sizeof(LH));
    if (LH.signature != ZipLocalHeaderSignature)
        throw EZFException(70, this, {FileName, Old.Name});
    int64_t OldCompSize = TZFDirManager::CompressedSizeOf(Old);
    int64_t DataStart = S + 30 + LH.nameLength + LH.extraLength;
    // The local header's own extra fields, read only where they matter: they say whether its sizes (or
    // its data descriptor's) have the Zip64 form, and a renamed entry's new header keeps them.
    std::vector<uint8_t> LocalExtra;
    const bool Descriptored = (LH.genPurposeFlag & ZipFlagDataDescriptor) != 0;
    if ((Descriptored || Renamed) && LH.extraLength > 0) {
        LocalExtra.resize(LH.extraLength);
        Source.SetPosition(S + 30 + LH.nameLength);
        Source.ReadBuffer(LocalExtra.data(), LH.extraLength);
    }

    // A data descriptor written by a streaming tool follows the data; it travels with the entry so that
    // readers that walk local headers still find where the entry ends.
    int64_t Descriptor = 0;
    if (Descriptored) {
        bool LocalZip64 = false;
        ForEachExtraField(LocalExtra, [&](uint16_t Id, const uint8_t*, size_t) {
            LocalZip64 = LocalZip64 || Id == Zip64ExtraFieldID;
        });
        uint32_t Sig = 0;
        Source.SetPosition(DataStart + OldCompSize);
        bool Signed = Source.Read(&Sig, 4) == 4 && Sig == ZipDataDescriptorSignature;
        Descriptor = (Signed ? 4 : 0) + 4 + (LocalZip64 ? 16 : 8);
        Descriptor = std::min<int64_t>(Descriptor, Source.GetSize() - (DataStart + OldCompSize));
    }

    TStream& Archive = *FCompressedStream;
    int64_t Here = Archive.GetPosition();
    // A record whose Zip64 field lacks a size it marks has no room for a place behind it: the place stays
    // in the record itself while it fits there.
    const bool Room = (Item.Zip64Missing & (Zip64Uncompressed | Zip64Compressed)) == 0;
    if (Here >= int64_t(Zip64Marker32) || (Item.CentralDir.unCompSize == Zip64Marker32 && Room)) {
        if (Here >= int64_t(Zip64Marker32) && FZip64Mode == zmDisabled)
            throw EZFException(43, this, {Item.Name});
        if (!Room)
            throw EZFException(70, this, {FileName, Item.Name});
        Item.Zip64Missing &= uint8_t(~Zip64Offset);
        Item.bHugeFile = true;
        Item.CentralDir.relOffsetLH = Zip64Marker32;
    } else
        Item.CentralDir.relOffsetLH = uint32_t(Here);
    Item.Zip64ExtInfo.relOffsetLH = uint64_t(Here);

    if (Renamed) {
        TZFZipLocalHeader NewLH = LH;
        uint16_t Flags = Item.CentralDir.genPurposeFlag;
        RawByteString Name = EncodeEntryName(Item.Name, Flags);
        Item.CentralDir.genPurposeFlag = Flags;
        Item.StoredName = Name;
        Item.NameStored = true;
        NewLH.genPurposeFlag = uint16_t((LH.genPurposeFlag & ~ZipFlagUtf8) | (Flags & ZipFlagUtf8));
        NewLH.nameLength = uint16_t(Name.size());
        // The header keeps its own fields, its Zip64 field with them: whether that field is needed is
        // the header's matter (sizes kept in it while the central record has them plain are common).
        // Only the UTF-16 name changes with the name.
        std::vector<uint8_t> Extra;
        ForEachExtraField(LocalExtra, [&](uint16_t Id, const uint8_t* Data, size_t Size) {
            std::vector<uint8_t> Field = Id == UnicodeExtraFieldID
                                             ? UnicodeNameExtraField(Item.Name)
                                             : ExtraFieldBytes(Id, std::vector<uint8_t>(Data, Data + Size));
            Extra.insert(Extra.end(), Field.begin(), Field.end());
        });
        if (Extra.size() > ZipMaxExtraBytes)
            RaiseNameTooLong(Item.Name);
        NewLH.extraLength = uint16_t(Extra.size());
        TMemoryStream Header;
        Header.WriteBuffer(&NewLH, sizeof(NewLH));
        if (!Name.empty())
            Header.WriteBuffer(Name.data(), int32_t(Name.size()));
        if (!Extra.empty())
            Header.WriteBuffer(Extra.data(), int32_t(Extra.size()));
        Archive.WriteBuffer(Header.Memory(), int32_t(Header.GetSize()));
        Source.SetPosition(DataStart);
        CopyInPieces(Source, Archive, OldCompSize + Descriptor, CodecCache().Copy);
    } else {
        Source.SetPosition(S);
        CopyInPieces(Source, Archive, DataStart - S + OldCompSize + Descriptor, CodecCache().Copy);
    }
}

// --- one item's data -------------------------------------------------------------------------------------

bool TZFBaseArchiver::RunPipeline(const std::function<bool(TZFItemPipeline&)>& Work)
{
    TZFPipelineState State;
    State.Progress = FProgress, State.ProgressMax = FProgressMax;
    State.ProcessedFilesSize = FProcessedFilesSize, State.ProcessedFilesTotalSize = FProcessedFilesTotalSize;
    State.ProcessedFileNo = FProcessedFileNo, State.ProcessedFileCount = FProcessedFileCount;
    State.ProgressEnabled = FProgressEnabled, State.ProgressCancel = FProgressCancel;
    State.SkipFile = FSkipFile, State.SuppressPasswordEvent = FSuppressPasswordEvent;
    auto* ZipArchiver = dynamic_cast<TZipArchiver*>(this);
    std::unique_ptr<TZFItemPipeline> Pipeline = ZipArchiver
                                                    ? std::make_unique<TZFItemPipeline>(*ZipArchiver, State)
                                                    : std::make_unique<TZFItemPipeline>(*this, State);
    Pipeline->Zip64Mode = FZip64Mode;
    Pipeline->MultiVolume = FSpanningMode != smNone && !IsCustomStream;
    if (Pipeline->MultiVolume)
        Pipeline->OpenNextVolume = [this] { return OpenNextVolume(); };
    Pipeline->CentralDirOffset = DMHandle ? DMHandle->CentralDirOffset : -1;
    bool Result = false;
    try {
        Result = Work(*Pipeline);
    } catch (...) {
        FProgressCancel = State.ProgressCancel;
        throw;
    }
    FProgress = State.Progress, FProgressMax = State.ProgressMax;
    FProcessedFilesSize = State.ProcessedFilesSize;
    FProgressCancel = State.ProgressCancel;
    FSkipFile = State.SkipFile;
    return Result;
}

bool TZFBaseArchiver::CompressItem(TStream& Source, TStream& Output, TDirItem& Item)
{
    // Encrypted items take the full pipeline; plain ones the path below, which keeps its deflate state
    // and buffers from item to item (archives of many small items spend most time setting them up).
    if (!Item.Password.empty())
        return RunPipeline([&](TZFItemPipeline& P) { return P.CompressItem(Source, Output, Item); });
    TZFZipCentralDir& CD = Item.CentralDir;
    Source.SetPosition(0);
    int64_t Size = Source.GetSize();
    int Mode = Item.CompressionMode;
    uint16_t Method = Size == 0 ? 0 : Item.CompressionMethod;
    if (Method != 0 && Method != 8)
        Method = Mode ? 8 : 0;
    size_t B = Mode == 0 ? 1048576 : Mode <= 3 ? 524288 : Mode <= 6 ? 1048576 : 1572864;
    TZFCodecCache& Cache = CodecCache();
    // A source already in memory (a small file read whole) is compressed where it lies, not copied first.
    auto* Held = dynamic_cast<TMemoryStream*>(&Source);
    uint8_t* In = Held ? nullptr : Cache.InBuffer(size_t(std::min<int64_t>(Size, int64_t(B))));
    constexpr size_t OutSize = 65536;
    uint8_t* Out = Method == 8 ? Cache.OutBuffer(OutSize) : nullptr;
    z_stream* ZP = Method == 8 ? &Cache.DeflateAt(Mode) : nullptr;
    uint32_t Crc = 0;
    int64_t Read = 0, Written = 0;
    FProgressMax = Size;
    bool Cancelled = false;
    while (Read < Size) {
        FProgress = Read;
        if (FProgressEnabled && Size > int64_t(B)) {
            bool Cancel = false;
            DoOnFileProgress(Item.SrcFileName, double(FProgress) / double(FProgressMax) * 100, Item.Operation,
                             ppProcess, Cancel);
            if (!Cancel) {
                double Overall = FProcessedFilesTotalSize > 0 ? double(FProcessedFilesSize + FProgress) /
                                                                    double(FProcessedFilesTotalSize) * 100
                                                              : 50;
                DoOnOverallProgress(Overall, Item.Operation, ppProcess, Cancel);
            }
            if (Cancel) {
                FProgressCancel = Cancelled = true;
                break;
            }
        }
        int32_t Chunk = int32_t(std::min<int64_t>(int64_t(B), Size - Read));
        if (Held) {
            In = Held->Memory() + Read;
            Held->Seek(Chunk, soCurrent);
        } else if (Source.Read(In, Chunk) != Chunk)
            break;
        Crc = ZFCrc32(Crc, In, size_t(Chunk));
        bool Last = Read + Chunk == Size;
        if (Method == 8) {
            z_stream& Z = *ZP;
            Z.next_in = In;
            Z.avail_in = uInt(Chunk);
            int Result;
            do {
                Z.next_out = Out;
                Z.avail_out = uInt(OutSize);
                Result = deflate(&Z, Last ? Z_FINISH : Z_NO_FLUSH);
                if (Result < 0 && Result != Z_BUF_ERROR)
                    throw ECompressionError(L"error " + std::to_wstring(Result));
                int32_t Produced = int32_t(OutSize - Z.avail_out);
                if (Produced > 0)
                    Output.WriteBuffer(Out, Produced);
                Written += Produced;
            } while (Z.avail_out == 0 || (Last && Result != Z_STREAM_END));
        } else {
            Output.WriteBuffer(In, Chunk);
            Written += Chunk;
        }
        Read += Chunk;
    }
    FProcessedFilesSize += Size;
    if (Read != Size) {
        if (Cancelled)
            return false;
        throw EZFException(34, this, {Size, Read});
    }
    CD.crc32 = Crc;
    CD.compMethod = Method;
    Item.CompressionMethod = Method;
    if (uint64_t(Written) >= Zip64Marker32 || FZip64Mode == zmAlways) {
        Item.bHugeFile = true;
        CD.compSize = Zip64Marker32;
    } else
        CD.compSize = uint32_t(Written);
    Item.Zip64ExtInfo.compSize = uint64_t(Written);
    if (uint64_t(Size) >= Zip64Marker32 || FZip64Mode == zmAlways) {
        Item.bHugeFile = true;
        CD.unCompSize = Zip64Marker32;
    } else
        CD.unCompSize = uint32_t(Size);
    Item.Zip64ExtInfo.uncompSize = uint64_t(Size);
    if (Item.bHugeFile && FZip64Mode == zmDisabled)
        throw EZFException(41, this, {Item.SrcFileName});
    return true;
}

bool TZFBaseArchiver::ExtractItem(TStream& Archive, TStream& Output, int64_t StartPosition, int32_t Count,
                                  TDirItem& Item)
{
    FSkipFile = false;
    const TZFZipCentralDir& CD = Item.CentralDir;
    // The pipeline reads across volume ends; the path below reads one file.
    if ((CD.genPurposeFlag & ZipFlagEncrypted) || FSpanningMode != smNone)
        return RunPipeline(
            [&](TZFItemPipeline& P) { return P.ExtractItem(Archive, Output, StartPosition, Count, Item); });
    TZFZipLocalHeader LH;
    if (Archive.Read(&LH, sizeof(LH)) != int32_t(sizeof(LH)) || LH.signature != ZipLocalHeaderSignature)
        return false;
    Archive.Seek(LH.nameLength + LH.extraLength, soCurrent);
    int64_t CompSize = TZFDirManager::CompressedSizeOf(Item);
    int64_t UncompSize = TZFDirManager::UncompressedSizeOf(Item);
    int64_t DataPos = Archive.GetPosition();
    int64_t DirPos = DMHandle ? DMHandle->CentralDirOffset : Archive.GetSize();
    if (DataPos + CompSize > DirPos && DataPos <= DirPos)
        CompSize = DirPos - DataPos;
    int64_t Limit = Count > 0 ? StartPosition + Count : 0;
    FProgressMax = Limit ? Limit : UncompSize ? UncompSize : 2;
    uint16_t Method = Item.CompressionMethod;
    if (Method == ZipMethodDeflate64)
        throw EZFException(55, this);
    if (Method != 0 && Method != 8)
        return false;

    uint32_t Crc = 0;
    int64_t Consumed = 0, Produced = 0;
    TZFCodecCache& Cache = CodecCache();
    const size_t InSize = size_t(std::clamp<int64_t>(CompSize, 1, 1048576));
    uint8_t* In = Cache.InBuffer(InSize);
    constexpr size_t OutSize = 1048576;
    uint8_t* Out = Method == 8 ? Cache.OutBuffer(OutSize) : nullptr;
    z_stream* ZP = Method == 8 ? &Cache.RawInflate() : nullptr;
    bool StreamEnd = false;
    while (Consumed < CompSize && !StreamEnd) {
        if (Limit && Produced >= Limit)
            break;
        if (FProgressEnabled && Item.CompressionMethod == 8 && CompSize > 1048576) {
            bool Cancel = false;
            FProgress = Produced;
            DoOnFileProgress(Item.Name, double(FProgress) / double(FProgressMax) * 100, poExtract, ppProcess,
                             Cancel);
            if (Cancel) {
                FProgressCancel = true;
                return false;
            }
        }
        int32_t Piece = int32_t(std::min<int64_t>(int64_t(InSize), CompSize - Consumed));
        if (Archive.Read(In, Piece) != Piece)
            return false;
        Consumed += Piece;
        if (Method == 0) {
            // Never more than the entry declares: a damaged or hostile size ends the entry here.
            if (Produced + Piece > UncompSize)
                return false;
            Crc = ZFCrc32(Crc, In, size_t(Piece));
            Output.WriteBuffer(In, Piece);
            Produced += Piece;
            continue;
        }
        z_stream& Z = *ZP;
        Z.next_in = In;
        Z.avail_in = uInt(Piece);
        do {
            Z.next_out = Out;
            Z.avail_out = uInt(OutSize);
            int Result = inflate(&Z, Z_NO_FLUSH);
            if (Result == Z_BUF_ERROR && Z.avail_in == 0)
                break;
            if (Result < 0 || Result == Z_NEED_DICT)
                return false;
            int32_t N = int32_t(OutSize - Z.avail_out);
            // An entry that inflates past its declared size is damaged or hostile (a small entry that
            // unpacks to gigabytes): it ends before the surplus reaches the output.
            if (Produced + N > UncompSize)
                return false;
            if (N > 0) {
                Crc = ZFCrc32(Crc, Out, size_t(N));
                Output.WriteBuffer(Out, N);
                Produced += N;
            }
            if (Result == Z_STREAM_END) {
                StreamEnd = true;
                break;
            }
        } while (Z.avail_out == 0 || Z.avail_in > 0);
    }
    if (Count > 0)
        return true;
    if (Produced != UncompSize)
        return false;
    return Crc == CD.crc32;
}
