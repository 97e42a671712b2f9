// Operations on whole archives: checking a password or a file, rebuilding a damaged archive, putting a
// self-extracting stub in front of an archive and merging another archive into the open one.

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/DateTime.h"
#include "framework/Files.h"
#include "zip/ZFArchiveStream.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFDirManager.h"
#include "zip/ZFExcept.h"
#include "zip/ZFFileSys.h"

namespace {

constexpr int64_t CopyPieceSize = 1048576;
constexpr uint32_t FolderAttr = 0x10;

bool SameFile(const String& A, const String& B)
{
    String X = ZFExpandFileName(A), Y = ZFExpandFileName(B);
    return !X.empty() && lstrcmpiW(X.c_str(), Y.c_str()) == 0;
}

// Removes a file we made when the operation that made it fails; a file that cannot be removed is left.
struct TOutputGuard {
    String Name;
    bool Keep = false;
    ~TOutputGuard()
    {
        if (!Keep && !Name.empty())
            ZFDeleteFile(Name);
    }
};

// The file a rebuilt archive is written into before it takes the damaged one's place. The stream over it
// closes the handle; until the swap is done, whatever ends the repair takes the file away with it.
struct THeldReplacement {
    void* H = INVALID_HANDLE_VALUE;
    bool Swapped = false;
    ~THeldReplacement()
    {
        if (H != INVALID_HANDLE_VALUE && !Swapped)
            ZFDeleteByHandle(H);
    }
};

struct TScratchFile {
    void* H;
    explicit TScratchFile(void* Handle) : H(Handle) {}
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;
    ~TScratchFile()
    {
        if (H != INVALID_HANDLE_VALUE)
            CloseHandle(H);
    }
};

String ToBackslashes(String Name)
{
    std::replace(Name.begin(), Name.end(), L'/', L'\\');
    return Name;
}

} // namespace

// Copies Count bytes of In from From onto Out's position in pieces, with the progress events of Operation.
// False on a short read or write or on a cancel (FProgressCancel tells which).
bool TZFBaseArchiver::CopyWithProgress(TStream& Out, TStream& In, int64_t From, int64_t Count,
                                       const String& Name, TZFProcessOperation Operation, bool Progress)
{
    FProgressCancel = false;
    bool Cancel = false;
    if (Progress) {
        DoOnFileProgress(Name, 0, Operation, ppStart, Cancel);
        if (!Cancel)
            DoOnOverallProgress(0, Operation, ppStart, Cancel);
        if (Cancel) {
            FProgressCancel = true;
            return false;
        }
    }
    In.SetPosition(From);
    std::vector<uint8_t> Buffer(size_t(std::min<int64_t>(CopyPieceSize, std::max<int64_t>(Count, 1))));
    int64_t Done = 0;
    while (Done < Count) {
        if (Progress) {
            double Share = Count > 0 ? double(Done) * 100.0 / double(Count) : 0;
            DoOnFileProgress(Name, Share, Operation, ppProcess, Cancel);
            if (!Cancel)
                DoOnOverallProgress(Share, Operation, ppProcess, Cancel);
            if (Cancel) {
                FProgressCancel = true;
                return false;
            }
        }
        int32_t N = int32_t(std::min<int64_t>(CopyPieceSize, Count - Done));
        if (In.Read(Buffer.data(), N) != N)
            return false;
        if (Out.Write(Buffer.data(), N) != N)
            return false;
        Done += N;
    }
    if (Progress) {
        DoOnFileProgress(Name, 100, Operation, ppEnd, Cancel);
        DoOnOverallProgress(100, Operation, ppEnd, Cancel);
    }
    return true;
}

bool TZFBaseArchiver::FastFileAppend(TStream& OutFileStream, TStream& InFileStream, const String& FileName)
{
    OutFileStream.Seek(0, soEnd);
    return CopyWithProgress(OutFileStream, InFileStream, 0, InFileStream.GetSize(), FileName, poMakeSFX,
                            true);
}

// --- checking ---------------------------------------------------------------------------------------------

bool TZFBaseArchiver::IsFilePasswordValid(const String& Name, const RawByteString& ThePassword)
{
    CheckActive();
    TZFArchiveItem F;
    if (!FindFirst(Name, F, ZFDefaultSearchAttr, String()))
        throw EZFException(42, this, {Name});
    const TDirItem& Item = *DMHandle->CDir.ItemPtr(F.Handle.ItemNo);
    if (!(Item.CentralDir.genPurposeFlag & ZipFlagEncrypted))
        return true;
    if (TZFDirManager::IsFolder(Item))
        return true;
    // The header check alone passes a wrong traditional password one time in 256: the item is decrypted
    // in full and its CRC decides.
    RawByteString Saved = FPassword;
    bool SavedSuppress = FSuppressPasswordEvent;
    bool SavedCorrupted = ExtractCorruptedFiles;
    FSuppressPasswordEvent = true;
    ExtractCorruptedFiles = false;
    bool Result = false;
    try {
        SetPassword(ThePassword);
        TNullStream Null;
        ExtractItemToStream(F.Handle.ItemNo, Null);
        Result = !FSkipFile && !FProgressCancel;
    } catch (...) {
        Result = false;
    }
    FSuppressPasswordEvent = SavedSuppress;
    ExtractCorruptedFiles = SavedCorrupted;
    SetPassword(Saved);
    return Result;
}

bool TZFBaseArchiver::IsValidArchiveFile()
{
    if (FActive)
        return true;
    if (FInMemory || !ZFFileExists(FileName))
        return false;
    const bool SavedCorrupted = OpenCorruptedArchives;
    const TZFSpanningMode SavedSpanning = FSpanningMode;
    bool Candidate = false;
    OpenCorruptedArchives = false;
    try {
        TFileStream Stream(FileName, fmOpenRead | fmShareDenyNone);
        TZFDirManager DM(&Stream, false, this);
        TZFZipCentralDirEnd End;
        int64_t Position = -1;
        if (DM.FindCentralDirEnd(End, Position, ZipCentralDirEndSignature)) {
            OpenCorruptedArchives = SavedCorrupted;
            return true;
        }
        // Without an end record: a volume of a set, or entries whose directory can be rebuilt.
        FSpanningMode = smSplitting;
        try {
            DM.LoadDir();
            Candidate = true;
        } catch (...) {
            FSpanningMode = smNone;
            try {
                DM.LoadDir();
                Candidate = DM.CDir.Count() > 0;
            } catch (...) {
            }
        }
    } catch (...) {
    }
    bool Result = false;
    if (Candidate) {
        // The rebuilt entries decide: valid when every one of them tests clean. A failure ends the test
        // instead of asking anyone what to do about it.
        auto SavedFailure = OnProcessFileFailure;
        bool Failed = false;
        OnProcessFileFailure = [&](TObject*, const String&, TZFProcessOperation, int32_t, int32_t,
                                   const String&, TZFAction& Action) {
            Failed = true;
            Action = fxaAbort;
        };
        OpenCorruptedArchives = true;
        try {
            OpenArchive(fmOpenRead | fmShareDenyNone);
            TagItems(L"*.*", ZFDefaultSearchAttr, String());
            ProcessTaggedItems(poTest, -1);
            Result = !Failed && !FProgressCancel;
        } catch (...) {
        }
        FreeArchive();
        OnProcessFileFailure = SavedFailure;
    }
    FSpanningMode = SavedSpanning;
    OpenCorruptedArchives = SavedCorrupted;
    return Result;
}

// --- self-extracting archives ----------------------------------------------------------------------------

void TZFBaseArchiver::MakeSFX(const String& SFXFileName)
{
    if (SFXStub.empty())
        throw EZFException(17, this);
    if (!ZFFileExists(SFXStub))
        throw EZFException(18, this, {SFXStub});
    if (FSpanningMode != smNone)
        throw EZFException(49, this);
    if (SFXFileName.empty() || SameFile(SFXFileName, FileName) || SameFile(SFXFileName, SFXStub))
        throw EZFException(36, this, {SFXFileName});
    if (FActive)
        CheckNotInUpdate();

    // Everything is checked before the output exists, so a refused call leaves no file behind.
    // Whatever the stub holds goes in front as it is: a program, a script or a header of the caller's own.
    TFileStream Stub(SFXStub, fmOpenRead | fmShareDenyNone);
    std::unique_ptr<TStream> OwnArchive;
    TStream* Archive = FCompressedStream;
    int64_t ArchiveStub = FStubSize;
    if (!FActive) {
        if (!ZFFileExists(FileName))
            throw EZFException(12, this, {FileName});
        OwnArchive = std::make_unique<TFileStream>(FileName, fmOpenRead | fmShareDenyNone);
        TZFDirManager DM(OwnArchive.get(), false, this);
        DM.LoadDir();
        ArchiveStub = DM.StubSize;
        Archive = OwnArchive.get();
    }
    if (ArchiveStub != 0)
        throw EZFException(50, this);

    TOutputGuard Guard{SFXFileName};
    {
        TFileStream Out(SFXFileName, fmCreate);
        Stub.SetPosition(0);
        if (!CopyWithProgress(Out, Stub, 0, Stub.GetSize(), SFXFileName, poMakeSFX, false))
            throw EZFException(56, this);
        if (!FastFileAppend(Out, *Archive, FileName))
            throw EZFException(56, this);
        // The entries now stand behind the stub: the directory is written again with their true positions.
        TZFDirManager DM(&Out, false, this);
        bool SavedCorrupted = OpenCorruptedArchives;
        OpenCorruptedArchives = false;
        try {
            DM.LoadDir();
        } catch (...) {
            OpenCorruptedArchives = SavedCorrupted;
            throw;
        }
        OpenCorruptedArchives = SavedCorrupted;
        DM.SaveDir(false);
    }
    Guard.Keep = true;
}

// --- repairing ---------------------------------------------------------------------------------------------

bool TZFBaseArchiver::RepairArchive(const String& OutputFileName)
{
    if (FActive)
        throw EZFException(37, this);
    FRepairSkipped.clear();
    String ErrorName = OutputFileName.empty() ? FileName : OutputFileName;
    if (!OutputFileName.empty() && SameFile(OutputFileName, FileName))
        throw EZFException(36, this, {ErrorName});
    String Target = OutputFileName;
    // In place, the rebuilt archive is written into a file of our own beside the one it replaces (the
    // file a link names), held by the handle that made it until that handle swaps it in: a kill leaves
    // the damaged original or the whole rebuilt archive, never a half-copied one.
    String SwapPath = FileName;
    // The file the repair read, which the swap must still find at that path.
    TZFFileIdentity Opened;
    std::unique_ptr<TZFArchiveStream> Fresh;
    THeldReplacement Held;
    try {
        if (!OutputFileName.empty()) {
            if (ZFFileExists(OutputFileName) && !ZFDeleteFile(OutputFileName))
                throw EZFException(36, this, {ErrorName});
            {
                TFileStream Probe(OutputFileName, fmCreate);
            }
            ZFDeleteFile(OutputFileName);
        } else {
            HANDLE H = CreateFileW(ZFLongPath(FileName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (H == INVALID_HANDLE_VALUE)
                RaiseRepairFailure(L"cannot open it: " + DescribeSystemError(GetLastError(), String()));
            const uint32_t Names = ZFLinkCount(H);
            SwapPath = ZFFinalPath(H, FileName);
            Opened = ZFFileIdentity(H);
            CloseHandle(H);
            // Its other names would keep the damaged archive.
            if (Names > 1)
                RaiseManyNames(Names, L"rebuilt");
            const String Folder = ZFExtractFilePath(ZFExpandFileName(SwapPath));
            ZFRemoveLeftoverReplacements(Folder);
            Held.H = ZFCreateReplacement(Folder, Target);
            if (Held.H == INVALID_HANDLE_VALUE)
                RaiseRepairFailure(L"cannot make the file for the rebuilt archive beside it: " +
                                   DescribeSystemError(GetLastError(), String()) +
                                   L"; the archive is unchanged");
            Fresh = std::make_unique<TZFArchiveStream>(Held.H);
            Fresh->SetWriteBehind(true);
        }
    } catch (const EZFException&) {
        throw;
    } catch (...) {
        throw EZFException(36, this, {ErrorName});
    }

    TOutputGuard TargetGuard{OutputFileName};
    String ScratchFailure;
    // Each entry passes through a scratch file held by its handle and marked for deletion; one that a killed
    // repair leaves behind is removed by the next.
    TScratchFile Scratch(TempFileHandle());
    if (Scratch.H == INVALID_HANDLE_VALUE)
        RaiseRepairFailure(L"cannot make its scratch file in the folder for temporary files: " +
                           DescribeSystemError(GetLastError(), String()) + L"; the archive is unchanged");
    bool SavedCorrupted = OpenCorruptedArchives;
    bool SavedExtractCorrupted = ExtractCorruptedFiles;
    bool SavedSuppress = FSuppressPasswordEvent;
    int32_t Total = 0;
    try {
        TZipArchiver Out(nullptr);
        Out.FileName = Target;
        Out.Options().OEMFileNames = FOptions->OEMFileNames;
        Out.SetPassword(FPassword);
        Out.SetCompressionMode(FCompressionMode);
        if (auto* Zip = dynamic_cast<TZipArchiver*>(this))
            Out.SetEncryptionMethod(Zip->EncryptionMethod());
        if (Fresh) {
            Out.OpenArchive(*Fresh, true);
            // The empty archive reaches the file at once: a file of ours left empty is taken for one whose
            // maker has only just made it, and is not cleaned away for a while.
            Fresh->Flush();
        } else
            Out.OpenArchive(fmCreate);
        OpenCorruptedArchives = true;
        // Damaged data must not come out: it would be stored again under a fresh, valid CRC.
        ExtractCorruptedFiles = false;
        FSuppressPasswordEvent = true;
        OpenArchive(fmOpenRead | fmShareDenyNone);
        Total = DMHandle->CDir.Count();
        Out.BeginUpdate();
        for (int32_t I = 0; I < Total; ++I) {
            TDirItem Item = *DMHandle->CDir.ItemPtr(I);
            TDateTime When = 0;
            uint32_t Dos = (uint32_t(Item.CentralDir.lastModDate) << 16) | Item.CentralDir.lastModTime;
            if (!TryFileDateToDateTime(Dos, When))
                When = 0;
            try {
                if (TZFDirManager::IsFolder(Item)) {
                    TMemoryStream Empty;
                    Out.AddFromStream(Item.Name, Empty, true, 0, 0, int32_t(Item.CentralDir.externalAttr),
                                      When);
                } else {
                    TZFOutputStream Data(Scratch.H);
                    FSkipFile = false;
                    // No room for the scratch copy is no damage of the entry's: nothing can go on.
                    auto ScratchFailed = [&] {
                        if (Data.WriteError())
                            ScratchFailure = L"cannot write its scratch file in the folder for temporary "
                                             L"files: " +
                                             DescribeSystemError(Data.WriteError(), String()) +
                                             L"; the archive is unchanged";
                        return !ScratchFailure.empty();
                    };
                    try {
                        Data.SetSize(0);
                        Data.SetPosition(0);
                        ExtractItemToStream(I, Data);
                    } catch (...) {
                        ScratchFailed();
                        throw;
                    }
                    if (ScratchFailed())
                        throw EZFException(8, this);
                    if (FSkipFile || FProgressCancel)
                        throw EZFException(8, this);
                    Out.AddFromStream(Item.Name, Data, true, 0, 0, 0x20, When);
                }
                Out.ChangeFilesAttr(Item.Name, Item.CentralDir.externalAttr);
                Out.ChangeFilesIntAttr(Item.Name, Item.CentralDir.internalAttr);
            } catch (...) {
                if (!ScratchFailure.empty())
                    throw;
                FRepairSkipped.push_back(ToBackslashes(Item.Name));
            }
        }
        Out.EndUpdate();
        Out.CloseArchive();
    } catch (...) {
        OpenCorruptedArchives = SavedCorrupted;
        ExtractCorruptedFiles = SavedExtractCorrupted;
        FSuppressPasswordEvent = SavedSuppress;
        FreeArchive();
        if (!ScratchFailure.empty())
            RaiseRepairFailure(ScratchFailure);
        // The rebuilt archive's own writer names the file of ours it writes into, and a stream says only
        // that a write failed: the user is told of the archive, and why.
        if (const uint32_t Cause = TZFArchiveStream::WriteErrorOf(Fresh.get()))
            RaiseRepairFailure(L"cannot write the rebuilt archive beside it: " +
                               DescribeSystemError(Cause, String()) + L"; the archive is unchanged");
        throw;
    }
    FreeArchive();
    OpenCorruptedArchives = SavedCorrupted;
    ExtractCorruptedFiles = SavedExtractCorrupted;
    FSuppressPasswordEvent = SavedSuppress;
    bool Complete = FRepairSkipped.empty() && Total > 0;
    if (!OutputFileName.empty()) {
        TargetGuard.Keep = true;
        return Complete;
    }
    // In place, the damaged original is the only copy of what could not be recovered: it is replaced only
    // when nothing was lost.
    if (!Complete)
        return false;
    try {
        Fresh->Flush();
    } catch (const EStreamError& E) {
        RaiseRepairFailure(L"cannot write the rebuilt archive beside it: " +
                           DescribeSystemError(TZFArchiveStream::WriteErrorOf(Fresh.get()), E.Message) +
                           L"; the archive is unchanged");
    }
    if (FOptions->FlushBuffers && !FlushFileBuffers(Held.H))
        RaiseRepairFailure(L"cannot write the rebuilt archive beside it: " +
                           DescribeSystemError(GetLastError(), String()) + L"; the archive is unchanged");
    FILETIME Made{};
    uint64_t Created = 0;
    if (HANDLE Old = CreateFileW(ZFLongPath(SwapPath).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        Old != INVALID_HANDLE_VALUE) {
        if (GetFileTime(Old, &Made, nullptr, nullptr))
            Created = (uint64_t(Made.dwHighDateTime) << 32) | Made.dwLowDateTime;
        CloseHandle(Old);
    }
    const uint32_t Attributes = GetFileAttributesW(ZFLongPath(SwapPath).c_str());
    PrepareReplacement(Held.H, Target, SwapPath, Attributes, Created);
    if (const uint32_t Failure = ReplaceArchiveFile(Held.H, SwapPath, Attributes, Opened))
        RaiseNotReplaced(Failure);
    Held.Swapped = true;
    return true;
}

[[noreturn]] void TZFBaseArchiver::RaiseRepairFailure(const String& Reason)
{
    throw EZFException(77, this, {FileName, Reason});
}

// --- merging ----------------------------------------------------------------------------------------------

void TZFBaseArchiver::MergeWith(const String& ArchiveFileName)
{
    CheckActive();
    CheckNotInUpdate();
    if (FSpanningMode != smNone)
        throw EZFException(49, this);
    if (SameFile(ArchiveFileName, FileName))
        throw EZFException(36, this, {ArchiveFileName});
    RaiseIfReadOnly();
    TZipArchiver Other(nullptr);
    Other.FileName = ArchiveFileName;
    Other.Options().OEMFileNames = FOptions->OEMFileNames;
    Other.Options().OverwriteMode = FOptions->OverwriteMode;
    Other.OpenArchive(fmOpenRead | fmShareDenyNone);
    TZFBaseArchiver& O = Other;
    TZFDirManager& Src = *O.DMHandle;
    TZFDirManager& Dst = *DMHandle;
    // Both directories are written again as they are read: entries that do not stand where they say,
    // here or there, would be lost to readers that found them.
    RaiseIfDamagedForUpdate(Dst, FileName);
    RaiseIfMisplaced(Dst, FileName);
    RaiseIfMisplaced(Src, ArchiveFileName);
    TStream& S = *FCompressedStream;
    int64_t OldEnd = Dst.CentralDirOffset;
    int64_t DataStart = Src.StubSize;
    int64_t DataEnd = Src.CentralDirOffset;
    S.SetPosition(OldEnd);
    bool Copied =
        DataEnd >= DataStart && CopyWithProgress(S, *O.FCompressedStream, DataStart, DataEnd - DataStart,
                                                 ArchiveFileName, poMerge, true);
    if (!Copied) {
        // The copy ran over the old directory: it is written back so the archive stays readable.
        S.SetSize(OldEnd);
        Dst.SaveDir(true);
        return;
    }
    S.SetSize(OldEnd + (DataEnd - DataStart));

    TZFDirArray& CDir = Dst.CDir;
    CDir.ClearTags();
    Src.CDir.ClearTags();
    // The data moves from behind the other archive's stub to the end of our data area.
    int64_t Shift = OldEnd - DataStart;
    for (int32_t I = 0; I < Src.CDir.Count(); ++I) {
        TDirItem Item = *Src.CDir.ItemPtr(I);
        String Name = Item.Name;
        int32_t Index = -1;
        bool Exists = CDir.FileExists(Name, Index);
        if (Exists) {
            const TDirItem& Mine = *CDir.ItemPtr(Index);
            int32_t In = int32_t((uint32_t(Item.CentralDir.lastModDate) << 16) | Item.CentralDir.lastModTime);
            int32_t Have =
                int32_t((uint32_t(Mine.CentralDir.lastModDate) << 16) | Mine.CentralDir.lastModTime);
            bool Replace = false;
            switch (FOptions->OverwriteMode) {
            case omAlways:
                Replace = true;
                break;
            case omNever:
                break;
            case omIfNewer:
                Replace = In > Have;
                break;
            case omIfOlder:
                Replace = In < Have;
                break;
            case omPrompt: {
                String Dest = FileName + L"\\" + ToBackslashes(Mine.Name);
                bool Confirm = false;
                DoOnConfirmOverwrite(ArchiveFileName + L"\\" + ToBackslashes(Name), Dest, Confirm);
                Replace = Confirm;
                break;
            }
            }
            if (!Replace)
                continue;
        } else {
            Index = CDir.Count();
            CDir.SetCount(Index + 1);
        }
        int64_t Offset = TZFDirManager::LocalHeaderOffset(Item) + Shift;
        if (Offset >= int64_t(Zip64Marker32)) {
            Item.bHugeFile = true;
            Item.CentralDir.relOffsetLH = Zip64Marker32;
        } else
            Item.CentralDir.relOffsetLH = uint32_t(Offset);
        Item.Zip64ExtInfo.relOffsetLH = uint64_t(Offset);
        Item.Tagged = false;
        Item.Name.clear();
        CDir.SetItem(Index, Item);
        CDir.SetItemName(Index, Name);
    }
    // A replaced entry's old bytes stay behind as a gap: the places are worth another look next time.
    Dst.PlacesChecked = false;
    Dst.SaveDir(true);
    bool Cancel = false;
    DoOnFileProgress(ArchiveFileName, 100, poMerge, ppEnd, Cancel);
    DoOnOverallProgress(100, poMerge, ppEnd, Cancel);
    Other.CloseArchive();
}
