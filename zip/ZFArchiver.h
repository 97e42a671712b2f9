#pragma once
// The archiver component: its state, properties with their defaults, the options, the state checks the
// operations share, and the events with their dispatchers and built-in prompts.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/Component.h"
#include "framework/DateTime.h"
#include "framework/Streams.h"
#include "framework/Strings.h"
#include "framework/Thread.h"
#include "zip/ZFFileSys.h"
#include "zip/ZFTypes.h"

class TZFDirManager;
struct TDirItem;
struct TSearchRec;
struct TZFCodecCache;
class TZFItemPipeline;

// The search state of FindFirst and FindNext.
struct TInternalSearchRec {
    int32_t ItemNo = 0;
    // Whole, however long: a name of any length stored in the archive is found by itself.
    String CFindMask;
    bool FWildCards = false;
    int32_t FFindAttr = 0;
    String ExclusionMask;
    bool UseProperties = false;
};

// What FindFirst and FindNext report about one entry.
struct TZFArchiveItem {
    String FileName;
    String StoredPath;
    int64_t CompressedSize = 0;
    int64_t UncompressedSize = 0;
    double CompressionRate = 0;
    bool Encrypted = false;
    uint16_t LastModFileDate = 0;
    uint16_t LastModFileTime = 0;
    int32_t CRC = 0;
    uint32_t ExternalFileAttributes = 0;
    RawByteString Comment;
    TInternalSearchRec Handle;
};

// A stream that holds nothing and takes everything: testing extracts into it.
class TNullStream : public TStream {
public:
    int32_t Read(void*, int32_t Count) override { return Count; }
    int32_t Write(const void*, int32_t Count) override { return Count; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    int64_t GetSize() override { return 0; }
    void SetSize(int64_t) override {}
};

// A memory stream whose CopyFrom goes through a small buffer; Count 0 copies all of Source from its start.
class THackMemoryStream : public TMemoryStream {
public:
    int64_t CopyFrom(TStream& Source, int64_t Count) override;
};

constexpr int32_t ZFDefaultSearchAttr = 10431;

class TZFOptions : public TPersistent {
public:
    TZFStorePathMode StorePath = spRelativePath;
    bool Recurse = true;
    TZFFileShareMode ShareMode = smShareDenyNone;
    TZFOverwriteMode OverwriteMode = omAlways;
    bool CreateDirs = true;
    bool ReplaceReadOnly = true;
    bool SetAttributes = true;
    int32_t SearchAttr = 10431; // $28BF: every file kind the search should see, volume labels included
    bool FlushBuffers = true;
    bool OEMFileNames = true;

    void Assign(TPersistent* Source) override;

protected:
    String ClassNameForErrors() const override { return L"TZFOptions"; }
};

enum TZFVolumeSize {
    vsAutoDetect,
    vsCustom,
    vs1_44MB,
    vs100MB,
    vs200MB,
    vs250MB,
    vs600MB,
    vs650MB,
    vs700MB,
    vs4700MB
};

class TZFSpanningOptions : public TPersistent {
public:
    bool AdvancedNaming = false;
    int64_t FirstVolumeSize = 0;
    TZFVolumeSize VolumeSize = vsAutoDetect;
    int64_t CustomVolumeSize() const { return FCustomVolumeSize; }
    void SetCustomVolumeSize(int64_t Value) { FCustomVolumeSize = Value < 65536 ? 65536 : Value; }
    void Assign(TPersistent* Source) override;

protected:
    String ClassNameForErrors() const override { return L"TZFSpanningOptions"; }

private:
    int64_t FCustomVolumeSize = 0;
};

enum TZFVolumeNumberKind { vnkFirst, vnkLast, vnkCustom, vnkUnknown };

class TZFVolumeNumberInfo : public TObject {
public:
    void Init() { FVolumeKind = vnkUnknown, FVolumeNumber = -1, FLastVolumeNumber = -1; }
    bool FirstVolume() const { return FVolumeNumber == 0; }
    void SetFirstVolume(bool Value);
    // While the number of the last volume is unknown, only the kind can say a volume is the last.
    bool LastVolume() const;
    void SetLastVolume(bool Value);
    int32_t VolumeNumber() const { return FVolumeNumber; }
    void SetVolumeNumber(int32_t Value) { FVolumeNumber = Value, FVolumeKind = vnkCustom; }
    int32_t LastVolumeNumber() const { return FLastVolumeNumber; }
    void SetLastVolumeNumber(int32_t Value) { FLastVolumeNumber = Value; }
    bool IsEqualTo(const TZFVolumeNumberInfo& VolumeInfo) const;

    TZFVolumeNumberKind FVolumeKind = vnkUnknown;
    int32_t FVolumeNumber = -1;
    int32_t FLastVolumeNumber = -1;
};

// What the volume logic asks the system about drives. Each query gets the root of the drive ("C:\");
// tests replace them to act out removable disks, which cannot be inserted under an emulator.
struct TZFDriveQueries {
    std::function<int64_t(const String& Root)> FreeSpace; // bytes available to the caller
    std::function<bool(const String& Root)> IsRemovable;
    std::function<bool(const String& Root, const String& Label)> SetLabel;
    static TZFDriveQueries System();
};

// Where bytes written to volumes began: the volume and the position on it.
struct TZFVolumePlace {
    int32_t Volume = -1;
    int64_t Position = -1;
};

// Whether the drive of FileName is A: or B:.
bool IsFloppyDrive(const String& FileName);

// Events; Sender is the archiver.
using TZFProgressEvent = TFrameworkEvent<void(TObject* Sender, double Progress, TZFProcessOperation Operation,
                                              TZFProgressPhase ProgressPhase, bool& Cancel)>;
using TZFFileProgressEvent =
    TFrameworkEvent<void(TObject* Sender, const String& FileName, double Progress,
                         TZFProcessOperation Operation, TZFProgressPhase ProgressPhase, bool& Cancel)>;
using TZFCopyTempFileProgressEvent =
    TFrameworkEvent<void(TObject* Sender, double Progress, TZFProgressPhase ProgressPhase, bool& Cancel)>;
using TZFConfirmOverwriteEvent =
    TFrameworkEvent<void(TObject* Sender, const String& SourceFileName, String& DestFileName, bool& Confirm)>;
using TZFConfirmProcessFileEvent = TFrameworkEvent<void(TObject* Sender, const String& FileName,
                                                        TZFProcessOperation Operation, bool& Confirm)>;
using TZFOnPasswordEvent = TFrameworkEvent<void(TObject* Sender, const String& FileName,
                                                RawByteString& NewPassword, bool& SkipFile)>;
using TZFProcessFileFailureEvent = TFrameworkEvent<void(
    TObject* Sender, const String& FileName, TZFProcessOperation Operation, int32_t NativeError,
    int32_t ErrorCode, const String& ErrorMessage, TZFAction& Action)>;
using TZFOnRequestBlankVolumeEvent =
    TFrameworkEvent<void(TObject* Sender, int32_t VolumeNumber, String& VolumeFileName, bool& Cancel)>;
using TZFOnRequestFirstVolumeEvent =
    TFrameworkEvent<void(TObject* Sender, String& VolumeFileName, bool& Cancel)>;
using TZFOnRequestLastVolumeEvent =
    TFrameworkEvent<void(TObject* Sender, String& VolumeFileName, bool& Cancel)>;
using TZFOnRequestMiddleVolumeEvent =
    TFrameworkEvent<void(TObject* Sender, int32_t VolumeNumber, String& VolumeFileName, bool& Cancel)>;
using TZFOnDiskFullEvent =
    TFrameworkEvent<void(TObject* Sender, int32_t VolumeNumber, const String& VolumeFileName, bool& Cancel)>;
using TZFProcessVolumeFailureEvent =
    TFrameworkEvent<void(TObject* Sender, TZFProcessOperation Operation, int32_t VolumeNumber,
                         const String& VolumeFileName, bool& Cancel)>;
using TZFOnStoreFileEvent = TFrameworkEvent<void(TObject* Sender, String& FileName, int32_t& FileAttr,
                                                 RawByteString& Comment, const String& OriginalFileName)>;
using TZFOnExtractFileEvent = TFrameworkEvent<void(TObject* Sender, String& FileName, uint32_t& FileAttr,
                                                   const RawByteString& Comment)>;

// At most one batch of any archiver runs at a time in the process.
extern TCriticalSection ArchiverLock;

class TZFBaseArchiver : public TComponent {
    friend class TZFDirManager;

public:
    explicit TZFBaseArchiver(TComponent* AOwner);
    ~TZFBaseArchiver() override;

    // --- opening and closing ---
    void OpenArchive();
    void OpenArchive(uint16_t Mode);
    // An archive on the caller's stream, which stays the caller's.
    void OpenArchive(TStream& Stream, bool Create);
    // Commits what is pending and closes; a failed final commit is raised after the archive is closed.
    void CloseArchive();

    // --- the update transaction ---
    void BeginUpdate();
    void EndUpdate();
    // Ends the transaction without writing; the directory returns to what the file holds.
    void CancelUpdate();
    // Runs Body inside its own transaction: committed when Body returns, cancelled when it raises.
    template <class F> void WithinUpdate(F&& Body)
    {
        BeginUpdate();
        try {
            Body();
            EndUpdate();
        } catch (...) {
            CancelUpdate();
            throw;
        }
    }

    // --- adding from memory ---
    void AddFromStream(const String& FileName, TStream& Stream, bool CopyToBuffer = true,
                       int64_t Position = 0, int64_t Count = 0, int32_t Attr = 0x20, TDateTime DateTime = 0);
    void AddFromBuffer(const String& FileName, const void* Buffer, int32_t Count, int32_t Attr = 0x20,
                       TDateTime DateTime = 0);
    void AddFromString(const String& FileName, const String& Text, int32_t Attr = 0x20,
                       TDateTime DateTime = 0);

    // --- extracting into memory ---
    void ExtractToStream(const String& FileName, TStream& Stream);
    void ExtractToBuffer(const String& FileName, void* Buffer, int32_t Count, int64_t StartPosition);
    void ExtractToString(const String& FileName, String& Text);

    // --- finding ---
    bool FindFirst(TZFArchiveItem& F);
    bool FindFirst(const String& FileMask, TZFArchiveItem& F, int32_t SearchAttr = ZFDefaultSearchAttr,
                   const String& ExclusionMask = String());
    bool FindNext(TZFArchiveItem& F);
    // Entries that are not folders; needs an open archive.
    int32_t FileCount();

    // --- changing entries ---
    void RenameFile(const String& OldName, const String& NewName);
    void ChangeFilesAttr(const String& FileMask, uint32_t NewAttr);
    void ChangeFilesIntAttr(const String& FileMask, uint16_t NewAttr);
    void ChangeFilesComment(const String& FileMask, const RawByteString& NewComment);

    // --- batches over entries ---
    void DeleteFiles();
    void DeleteFiles(const String& FileMask, int32_t SearchAttr = ZFDefaultSearchAttr,
                     const String& ExclusionMask = String());
    void TestFiles();
    void TestFiles(const String& FileMask, int32_t SearchAttr = ZFDefaultSearchAttr,
                   const String& ExclusionMask = String());
    void ExtractFiles();
    void ExtractFiles(const String& FileMask, int32_t SearchAttr = ZFDefaultSearchAttr,
                      const String& ExclusionMask = String());

    // --- whole-archive maintenance ---
    // Whether Password opens the first item matching FileName; an item without encryption opens always.
    bool IsFilePasswordValid(const String& FileName, const RawByteString& Password);
    // Rebuilds the closed archive from what can still be read, into OutputFileName or, when that is empty,
    // in place. In place the file is replaced only when every item was recovered. True when every item
    // was recovered; RepairSkipped names the items that were not.
    bool RepairArchive(const String& OutputFileName = String());
    const std::vector<String>& RepairSkipped() const { return FRepairSkipped; }
    // Writes SFXStub followed by the archive into SFXFileName; nothing is left behind on failure.
    void MakeSFX(const String& SFXFileName);
    // Appends all of InFileStream to OutFileStream; false on a short read or write or on a cancel.
    bool FastFileAppend(TStream& OutFileStream, TStream& InFileStream, const String& FileName);
    // Whether FileName holds an archive that opens (true while this archiver has it open).
    bool IsValidArchiveFile();
    // Appends the entries of another archive, its data copied behind ours; OverwriteMode decides names
    // we already hold.
    void MergeWith(const String& ArchiveFileName);

protected:
    bool CopyWithProgress(TStream& Out, TStream& In, int64_t From, int64_t Count, const String& Name,
                          TZFProcessOperation Operation, bool Progress);
    std::vector<String> FRepairSkipped;

public:
    // --- properties ---
    bool ExtractCorruptedFiles = false;
    bool OpenCorruptedArchives = true;
    String FileName;
    String BaseDir;
    String TempDir;
    String SFXStub;

    TZFCompressionLevel CompressionLevel() const { return FCompressionLevel; }
    void SetCompressionLevel(TZFCompressionLevel Value);
    uint8_t CompressionMode() const { return FCompressionMode; }
    void SetCompressionMode(uint8_t Value);
    uint16_t CompressionMethod() const { return FCompressionMethod; }
    String CurrentVersion() const;
    void SetCurrentVersion(const String&) {}
    const RawByteString& Password() const { return FPassword; }
    virtual void SetPassword(const RawByteString& Value);
    TZFSpanningMode SpanningMode() const { return FSpanningMode; }
    void SetSpanningMode(TZFSpanningMode Value);
    TZFSpanningOptions& SpanningOptions() { return *FSpanningOptions; }
    TZFOptions& Options() { return *FOptions; }
    const std::vector<String>& FileMasks() const { return FFileMasks; }
    void SetFileMasks(const std::vector<String>& Value) { FFileMasks = Value; }
    const std::vector<String>& ExclusionMasks() const { return FExclusionMasks; }
    void SetExclusionMasks(const std::vector<String>& Value) { FExclusionMasks = Value; }
    const std::vector<String>& NoCompressionMasks() const { return FNoCompressionMasks; }
    void SetNoCompressionMasks(const std::vector<String>& Value) { FNoCompressionMasks = Value; }
    bool InMemory() const { return FInMemory; }
    // The archive file a message names: empty for an archive in memory or on a caller's stream.
    String ArchiveFileForMessages() const { return IsCustomStream || FInMemory ? String() : FileName; }
    // Moves an open archive between memory and the file FileName: into memory a new empty archive is
    // opened, out of memory the archive's bytes are written to the file, which is opened.
    void SetInMemory(bool Value);
    TZFVolumeNumberInfo& VolumeNumberInfo() { return *FVolumeNumberInfo; }
    bool Active() const { return FActive; }
    // True opens (OpenArchive without arguments), False closes.
    void SetActive(bool Value);
    // Bytes of the open archive's stream.
    int64_t Size();
    bool InUpdate() const { return FUpdateCount > 0; }
    bool Exists() const;
    // The archive comment; empty while closed. Writing needs an open archive; outside an update it reaches
    // the file at once.
    RawByteString Comment() const;
    void SetComment(const RawByteString& Value);

    // --- events ---
    TZFProgressEvent OnOverallProgress;
    TZFFileProgressEvent OnFileProgress;
    TZFCopyTempFileProgressEvent OnCopyTempFileProgress;
    TZFConfirmOverwriteEvent OnConfirmOverwrite;
    TZFConfirmProcessFileEvent OnConfirmProcessFile;
    TNotifyEvent AfterOpen;
    TZFOnPasswordEvent OnPassword;
    TZFProcessFileFailureEvent OnProcessFileFailure;
    TZFOnRequestFirstVolumeEvent OnRequestFirstVolume;
    TZFOnRequestLastVolumeEvent OnRequestLastVolume;
    TZFOnRequestMiddleVolumeEvent OnRequestMiddleVolume;
    TZFOnRequestBlankVolumeEvent OnRequestBlankVolume;
    TZFOnDiskFullEvent OnDiskFull;
    TZFProcessVolumeFailureEvent OnProcessVolumeFailure;
    TZFOnStoreFileEvent OnStoreFile;
    TZFOnExtractFileEvent OnExtractFile;

    // --- state checks shared by the operations ---
    void CheckActive();
    void CheckNotInUpdate();
    void CheckSpanningChange();
    static void LockArchiver() { ArchiverLock.Enter(); }
    static void UnlockArchiver() { ArchiverLock.Leave(); }

    // --- event dispatchers ---
    virtual void DoOnOverallProgress(double Progress, TZFProcessOperation Operation, TZFProgressPhase Phase,
                                     bool& Cancel);
    virtual void DoOnFileProgress(const String& FileName, double Progress, TZFProcessOperation Operation,
                                  TZFProgressPhase Phase, bool& Cancel);
    virtual void DoOnCopyTempFileProgress(double Progress, TZFProgressPhase Phase, bool& Cancel);
    virtual void DoOnConfirmOverwrite(const String& SourceFileName, String& DestFileName, bool& Confirm);
    virtual void DoOnConfirmProcessFile(const String& FileName, TZFProcessOperation Operation, bool& Confirm);
    virtual void DoOnPassword(const String& FileName, RawByteString& NewPassword, bool& SkipFile);
    virtual void DoOnProcessFileFailure(const String& FileName, TZFProcessOperation Operation,
                                        int32_t NativeError, int32_t ErrorCode, const String& ErrorMessage,
                                        TZFAction& Action);
    virtual void DoOnRequestBlankVolume(int32_t VolumeNumber, String& VolumeFileName, bool& Cancel);
    virtual void DoOnRequestFirstVolume(String& VolumeFileName, bool& Cancel);
    virtual void DoOnRequestLastVolume(String& VolumeFileName, bool& Cancel);
    virtual void DoOnRequestMiddleVolume(int32_t VolumeNumber, String& VolumeFileName, bool& Cancel);
    virtual void DoOnDiskFull(int32_t VolumeNumber, const String& VolumeFileName, bool& Cancel);
    virtual void DoOnProcessVolumeFailure(TZFProcessOperation Operation, int32_t VolumeNumber,
                                          const String& VolumeFileName, bool& Cancel);
    virtual void DoOnStoreFile(String& FileName, int32_t& FileAttr, RawByteString& Comment,
                               const String& OriginalFileName);
    virtual void DoOnExtractFile(String& FileName, uint32_t& FileAttr, const RawByteString& Comment);

    // --- volumes ---
    TZFDriveQueries DriveQueries;
    // The file name of volume Index (-1: the last volume) of the archive named FileName.
    void BuildVolumeFileName(String& FileName, int32_t Index, bool CheckExists);
    // The size limit of a volume; -1 means no limit.
    int64_t GetVolumeSize(int32_t VolumeNumber) const;
    int64_t GetVolumeSize(const TZFVolumeNumberInfo& Info) const { return GetVolumeSize(Info.FVolumeNumber); }
    // Free bytes on the drive of a file name.
    int64_t VolumeFreeSpace(const String& FileName) const;
    bool IsRemovableDrive(const String& FileName) const;
    static bool IsExeFileName(const String& FileName);

protected:
    virtual void UpdateCompressionMethod() { FCompressionMethod = 0xFFFF; }
    // Items in the open archive's directory; the directory manager answers once an archive is open.
    virtual int32_t DirectoryItemCount() const;

    // --- opening ---
    void InternalOpen();
    void FreeArchive();

    // --- volumes ---
    // Makes the file Name the archive stream, opened with FileOpenMode.
    void OpenVolumeFile(const String& Name);
    // Makes the volume Info names the open one, asking the volume events for it; error 45 on a cancel.
    void OpenVolume(const TZFVolumeNumberInfo& Info);
    // The volume after the open one, positioned at its start; nullptr for a single-file archive.
    TStream* OpenNextVolume();
    // Reads Count bytes from the archive stream, going on to the next volumes when one ends.
    bool ReadFromVolumes(void* Buffer, int64_t Count);
    // Opens the volume holding an item's local header and positions the archive stream on it.
    TStream& SeekLocalHeader(const TDirItem& Item);
    // Writes Count bytes, moving to new volumes as they fill. MinContiguous N keeps these bytes on one
    // volume together with the N the caller writes next; -1 lets them run over volume ends. Bytes may
    // collect in Buffer before they go to VolumeStream. Start, when given, learns where the first byte
    // landed. Returns the count written.
    int64_t WriteToVolumes(const void* Data, int64_t Count, TMemoryStream* Buffer, int64_t MinContiguous,
                           TZFVolumeNumberInfo& Info, TStream*& VolumeStream,
                           TZFVolumePlace* Start = nullptr);
    // As WriteToVolumes; error 46 when fewer bytes than asked were written.
    void WriteToVolumesChecked(const void* Data, int64_t Count, TMemoryStream* Buffer, int64_t MinContiguous,
                               TZFVolumeNumberInfo& Info, TStream*& VolumeStream,
                               TZFVolumePlace* Start = nullptr);
    // Copies Count bytes of Source from its position (-1: to its end) through WriteToVolumes.
    void CopyToVolumes(TStream& Source, TStream*& VolumeStream, bool ShowProgress, TMemoryStream* Buffer,
                       int64_t MinContiguous, int64_t Count, bool& Cancel, TZFVolumeNumberInfo& Info);
    // The room left on the open volume for bytes written now, Buffer's content counted as written.
    int64_t VolumeRoom(const TZFVolumeNumberInfo& Info, TStream& VolumeStream, TMemoryStream* Buffer) const;
    // Moves Buffer's content to the volume and opens the next one.
    void StartNextVolume(TMemoryStream* Buffer, TZFVolumeNumberInfo& Info, TStream*& VolumeStream);
    // Where the next byte lands on the open volume.
    int64_t VolumePosition(TStream& VolumeStream, TMemoryStream* Buffer) const;
    // A split set whose first commit failed: the later volumes go, the first becomes the open one again.
    void ReturnToFirstVolume();
    // The files of the volumes this archiver created, in order.
    std::vector<String> FCreatedVolumes;
    // The file of the last volume written takes the name a reader asks for first.
    void GiveLastVolumeItsName();
    void OpenLastVolume();
    void OpenSelfExtracting();
    void DetectSpanningMode(bool EndRecordFound);
    // Bytes of a spanned archive on a floppy collect here before they go to a disk.
    std::unique_ptr<TMemoryStream> FVolumeBuffer;

    // --- the commit ---
    void InternalUpdate();
    bool WriteNewItem(int32_t Index);
    // Copies an entry written whole (its local header H bytes) to the volumes and records where it landed.
    void PlaceOnVolumes(TStream& Whole, int64_t H, TDirItem& Item);
    void CopyKeptItem(int32_t Index, TStream& Source, int64_t Base);
    // Where an entry of the current update stood in the directory as the update began (RBCDir); -1 for
    // one that was not there.
    int32_t OldIndexOf(const TDirItem& Item);
    // The first old entry at or after From, in the file's order, whose bytes cannot be read; Fallback
    // when each can.
    int32_t UnreadableEntry(int64_t From, int32_t Fallback);
    // The bytes a new or renamed entry's name is stored with, bit 11 set or cleared in Flags; a name longer
    // than the headers can hold is refused with RaiseNameTooLong.
    RawByteString EncodeEntryName(const String& Name, uint16_t& Flags);
    // Error 61, naming the entry.
    [[noreturn]] void RaiseNameTooLong(const String& Name);
    void Rollback();
    void ReleaseItemStreams();
    // The stream a commit writes the new archive into, beside the old one, which it replaces whole once
    // it is complete: over Handle, the new file's, which it owns. Tests put a stream in its place that
    // acts out a failing disk.
    virtual TStream* CreateReplacementFile(void* Handle);
    // Gives the complete new archive (open by Handle, its path Replacement) what the old file Target
    // (FileName, or the file a link by that name names) keeps: its Attributes, its creation time Created
    // (a FILETIME, 0 when unknown) and its permissions.
    void PrepareReplacement(void* Handle, const String& Replacement, const String& Target,
                            uint32_t Attributes, uint64_t Created);
    // Puts the new archive open by Handle in the place of Target in one step, by that handle; Target must
    // be closed by then. Opened is the identity of the file the operation read (Known false when none could
    // be told): when Target leads to another file by now, or to none, nothing is replaced. Returns 0, or the
    // system's error code (or ArchiveReplacedMeanwhile, ArchiveGoneMeanwhile) when what stands at Target
    // stays (the new file is then marked for deletion, and goes when Handle is closed).
    uint32_t ReplaceArchiveFile(void* Handle, const String& Target, uint32_t Attributes,
                                const TZFFileIdentity& Opened);
    // The reasons of ReplaceArchiveFile's own refusals, outside the system's error codes.
    static constexpr uint32_t ArchiveReplacedMeanwhile = 0x20000001;
    static constexpr uint32_t ArchiveGoneMeanwhile = 0x20000002;
    // Opens FileName again as the archive stream after a replacement; the reason when it cannot.
    String ReopenArchiveFile();
    // Error 72: the archive file has Names names (hard links), and a What ("new", "rebuilt") archive put in
    // its place would leave the others with the old one.
    [[noreturn]] void RaiseManyNames(uint32_t Names, const wchar_t* What);
    // Error 77: a repair in place of the archive failed, for Reason.
    [[noreturn]] void RaiseRepairFailure(const String& Reason);
    // Error 74: the new archive could not take the old one's place (Failure, the system's error code).
    [[noreturn]] void RaiseNotReplaced(uint32_t Failure);
    // Error 73: writing the archive failed; the cause is the system's (a full disk says so) or, when the
    // stream gives none, Reason.
    [[noreturn]] void RaiseWriteFailure(uint32_t SystemError, const String& Reason);
    // Refuses an update of an archive found damaged, naming the archive and, where one is to blame, the
    // entry: error 70 for an entry outside the file or inside another entry's data, else error 72.
    void RaiseIfDamagedForUpdate(TZFDirManager& Manager, const String& ArchiveName);
    // Refuses an update of an archive open for reading only: error 72 with the reason the file could not
    // be opened for writing, or error 32 when the caller opened it so.
    void RaiseIfReadOnly();
    // Why OpenArchive found the file could not be opened for writing (a system error code); 0 when it was
    // not tried or succeeded.
    uint32_t FReadOnlyCause = 0;

    // --- one item's data; the commit and the extraction call these ---
    // Compresses Source from position 0 to its end into Output and fills Item's sizes, CRC and method.
    virtual bool CompressItem(TStream& Source, TStream& Output, TDirItem& Item);
    // Archive stands at the item's local header. Count 0 extracts everything; otherwise at least
    // StartPosition + Count bytes come out.
    virtual bool ExtractItem(TStream& Archive, TStream& Output, int64_t StartPosition, int32_t Count,
                             TDirItem& Item);

    // ExtractItem with a short read of the archive raised as the archiver's error 8.
    bool ExtractItemChecked(TStream& Archive, TStream& Output, int64_t StartPosition, int32_t Count,
                            TDirItem& Item);

    // Runs the item pipeline with this archiver's counters and takes them back afterwards.
    bool RunPipeline(const std::function<bool(TZFItemPipeline&)>& Work);

    // --- entry records and batches ---
    int32_t AddItem(const String& FileName, TDateTime DateTime, int32_t Attr);
    void FillNewItem(int32_t Index, const String& FileName, TDateTime DateTime, int32_t Attr);
    void DeleteItemAt(int32_t Index);
    static bool MatchesMask(const String& Name, const String& Mask);
    static bool AttrMatches(int32_t Attr, int32_t SearchAttr);
    bool ItemMatches(int32_t Index, const TZFArchiveItem& F);
    bool FindNextItem(TZFArchiveItem& F);
    void TagItemsByMasks();
    void TagItems(const String& FileMask, int32_t SearchAttr, const String& ExclusionMask);
    void ProcessTaggedItems(TZFProcessOperation Operation, int32_t Index);
    void ExtractItemToStream(int32_t Index, TStream& Stream);
    void ExtractItemToFile(int32_t Index, const String& Name, const String& BaseDir);
    void TestItem(int32_t Index);
    // Raises error 69 when the entry's local header gives it another name than its central record.
    void RaiseIfLocalNameDisagrees(const TDirItem& Item);
    // Error 35 when the open archive was found damaged when it was loaded.
    void RaiseIfDamaged();
    // Error 35 when the open archive's directory was rebuilt from local headers.
    void RaiseIfRebuilt();
    // Refuses an entry the directory marked as lost or as sharing another entry's data.
    void RaiseIfUnreadable(const TDirItem& Item);
    // Error 70 naming the archive and the first entry of Manager that does not stand where its directory
    // says (Manager's archive is called ArchiveName): an update would lose what readers find there.
    void RaiseIfMisplaced(TZFDirManager& Manager, const String& ArchiveName);
    // Error 75: writing the entry failed for Reason on a caller's stream, and so did putting the old bytes
    // back: the stream holds neither archive.
    [[noreturn]] void RaiseStreamLeftDamaged(const String& EntryName, const String& Reason);
    // Error 71: an update failed on reading the entry's old bytes, for the reason given.
    [[noreturn]] void RaiseUnreadableInUpdate(const String& EntryName, const String& Reason);
    bool FindItemIndex(const String& Name, int32_t& Index);
    String TempFileName() const;
    // A new file in the same folder, open by the handle returned (the caller closes it) and marked for
    // deletion: it goes when that handle closes. Made in the checked form of an extraction's new files and
    // held locked, as the system does not always take a marked file away with a killed process: such files
    // that nobody holds are removed from the folder first. INVALID_HANDLE_VALUE, the system's error set,
    // when none could be made.
    void* TempFileHandle() const;

    // Commit state.
    int64_t FCutPosition = 0;
    // Deflate and inflate state and buffers, kept from item to item: setting them up anew for each of
    // many small items costs more than the items themselves.
    std::shared_ptr<TZFCodecCache> FCodecCache;
    TZFCodecCache& CodecCache();
    TZFAction FLastFailureAction = fxaIgnore;
    String FTailSnapshot;

    String FCurrentDir;
    // Facts about the target folders that hold for one batch of extraction: whether a drive root is
    // removable (asked once per drive, not per file) and the last folder known to exist.
    std::vector<std::pair<String, bool>> FRemovableRoots;
    String FExistingFolder;
    // The last folder cleaned of the files killed extractions left there.
    String FCleanedFolder;
    bool OnRemovableDrive(const String& FileName);
    int32_t FUpdateCount = 0;
    bool FActive = false;
    bool isZIPFormat = false;
    bool IsCustomStream = false;
    String VolumeFileName;
    std::unique_ptr<TZFVolumeNumberInfo> FVolumeNumberInfo;
    uint16_t FileOpenMode = 0;
    std::unique_ptr<TZFOptions> FOptions;
    std::vector<String> FFileMasks, FExclusionMasks, FNoCompressionMasks;
    bool FInMemory = false;
    int32_t FProcessedFileNo = 0, FProcessedFileCount = 0;
    int64_t FProcessedFilesTotalSize = 0, FProcessedFilesSize = 0;
    bool FProgressCancel = false, FProgressEnabled = false, FSkipFile = false;
    TZFSpanningMode FSpanningMode = smNone;
    std::unique_ptr<TZFSpanningOptions> FSpanningOptions;
    bool FUnicodeFilenames = false;
    int64_t FProgress = 0, FProgressMax = 0;
    bool FSuppressPasswordEvent = false;
    bool FUpdated = false;
    TZFDirManager* DMHandle = nullptr; // owned while open; the open and close operations manage it
    uint16_t FCompressionMethod = 0xFFFF;
    TZFCompressionAlgorithm FCompressionAlgorithm = caZLIB;
    TZFCryptoAlgorithm FZFCryptoAlgorithm = caPkzipClassic;
    uint8_t FCompressionMode = 0;
    TZFCompressionLevel FCompressionLevel = TZFCompressionLevel::clNone;
    RawByteString FPassword;
    TStream* FCompressedStream = nullptr; // owned unless IsCustomStream
    TZip64Mode FZip64Mode = zmAuto;
    int64_t FStubSize = 0; // bytes of a self-extracting stub in front of the first entry
    RawByteString FComment;

    // --- adding, moving and refreshing entries from files on disk ---
public:
    // FileMasks with the options' SearchAttr and Recurse, less ExclusionMasks and the archive itself.
    void AddFiles();
    void AddFiles(const String& FileMask, int32_t SearchAttr = ZFDefaultSearchAttr,
                  const String& ExclusionMask = String());
    // As AddFiles; each source is deleted once the archive holding its entry is committed.
    void MoveFiles();
    void MoveFiles(const String& FileMask, int32_t SearchAttr = ZFDefaultSearchAttr,
                   const String& ExclusionMask = String());
    // Entries refreshed from the files they name below the base folder.
    void UpdateFiles();
    void UpdateFiles(const String& FileMask, int32_t SearchAttr = ZFDefaultSearchAttr,
                     const String& ExclusionMask = String());

protected:
    struct TZFDiskSearchRun {
        int32_t Attr = 0;
        bool Move = false;
        std::vector<String> Exclusions;
        // The folder of the last entry taken and its resolved path with a trailing '\'.
        String LastFolder, LastFolderResolved;
    };
    void AddFilesFromDisk(const std::vector<String>& Masks, int32_t SearchAttr, bool Recurse, bool Move,
                          std::vector<String> Exclusions);
    void SearchDisk(const String& Folder, const String& BaseFolder, const String& Mask,
                    const String& CurrentFolder, bool Recurse, TZFDiskSearchRun& Run);
    // Where a mask points; Relative tells whether it was taken relative to Folder.
    String ResolveMaskPath(const String& Mask, const String& Folder, bool& Relative) const;
    bool DiskFileMatchesMask(const String& FileName, const String& Mask, bool IsFolder) const;
    // What the folder listing already told about a file, so that adding it asks the disk nothing more.
    struct TZFFoundEntry {
        bool IsFolder = false;
        int64_t Size = 0;
        int32_t Attr = -1; // -1: not known
        int Age = -1;      // MS-DOS date and time, local; -1: not known
    };
    static TZFFoundEntry FoundEntryOf(const TSearchRec& F);
    bool AcceptDiskEntry(const String& EntryName, const TZFFoundEntry& Found, const String& Folder,
                         const String& BaseFolder, const String& CurrentFolder, TZFDiskSearchRun& Run);
    void AddFoundFile(const String& FileName, const String& BaseFolder, const TZFFoundEntry& Found,
                      TZFDiskSearchRun& Run);
    // A new or replacing entry for a disk file, named under the StorePath rule; -1 when none was made.
    int32_t AddDiskItem(const String& FileName, const String& BaseFolder, const TZFFoundEntry& Found);
    void UpdateItemFromDisk(int32_t Index, const String& BaseFolder);
    void UpdateTaggedItems();
};

class TZipArchiver : public TZFBaseArchiver {
public:
    explicit TZipArchiver(TComponent* AOwner);
    ~TZipArchiver() override;

    TZip64Mode Zip64Mode() const { return FZip64Mode; }
    void SetZip64Mode(TZip64Mode Value) { FZip64Mode = Value; }
    bool UnicodeFilenames() const { return FUnicodeFilenames; }
    void SetUnicodeFilenames(bool Value) { FUnicodeFilenames = Value; }
    TZFCryptoAlgorithm EncryptionMethod() const { return FZFCryptoAlgorithm; }
    void SetEncryptionMethod(TZFCryptoAlgorithm Value) { FZFCryptoAlgorithm = Value; }

protected:
    void UpdateCompressionMethod() override;
};
