// The archiver component: construction, properties and their checks, options, and the event dispatchers
// with their built-in prompts.
#include "zip/ZFArchiver.h"
#include "zip/ZFArchiveStream.h"

#include <windows.h>

#include "framework/Files.h"
#include "zip/ZFConst.h"
#include "zip/ZFDirManager.h"
#include "zip/ZFExcept.h"
#include "zip/ZFPrompts.h"

TCriticalSection ArchiverLock;

namespace {

// Swaps the separators on its own copy, so the caller's name stays as it was: "docs/a.txt" gives
// "docs\a.txt". Event handlers get this form, and Slashed turns a stored name back.
String Backslashed(String Name)
{
    for (wchar_t& C : Name)
        if (C == L'/')
            C = L'\\';
    return Name;
}

String Slashed(String Name)
{
    for (wchar_t& C : Name)
        if (C == L'\\')
            C = L'/';
    return Name;
}

} // namespace

// --- options ---------------------------------------------------------------------------------------------

void TZFOptions::Assign(TPersistent* Source)
{
    // A source of another class, or null, fails the cast and goes to the base class. An option
    // added to the class has to be added to this list too, or Assign leaves it behind.
    if (auto* Other = dynamic_cast<TZFOptions*>(Source)) {
        StorePath = Other->StorePath;
        Recurse = Other->Recurse;
        ShareMode = Other->ShareMode;
        OverwriteMode = Other->OverwriteMode;
        CreateDirs = Other->CreateDirs;
        ReplaceReadOnly = Other->ReplaceReadOnly;
        SetAttributes = Other->SetAttributes;
        SearchAttr = Other->SearchAttr;
        FlushBuffers = Other->FlushBuffers;
        OEMFileNames = Other->OEMFileNames;
        return;
    }
    TPersistent::Assign(Source);
}

void TZFSpanningOptions::Assign(TPersistent* Source)
{
    if (auto* Other = dynamic_cast<TZFSpanningOptions*>(Source)) {
        AdvancedNaming = Other->AdvancedNaming;
        FirstVolumeSize = Other->FirstVolumeSize;
        VolumeSize = Other->VolumeSize;
        FCustomVolumeSize = Other->FCustomVolumeSize;
        return;
    }
    TPersistent::Assign(Source);
}

// --- TZFBaseArchiver -------------------------------------------------------------------------------------

TZFBaseArchiver::TZFBaseArchiver(TComponent* AOwner) : TComponent(AOwner)
{
    FOptions = std::make_unique<TZFOptions>();
    // Called for its side effects too: it sets the numeric mode and updates the method. During
    // this constructor the virtual call cannot reach a derived class, which has to repeat the
    // update itself.
    SetCompressionLevel(TZFCompressionLevel::clFastest);
    FZFCryptoAlgorithm = caPkzipClassic;
    FSpanningOptions = std::make_unique<TZFSpanningOptions>();
    FZip64Mode = zmAuto;
    FVolumeNumberInfo = std::make_unique<TZFVolumeNumberInfo>();
    DriveQueries = TZFDriveQueries::System();
}

TZFBaseArchiver::~TZFBaseArchiver()
{
    // A destructor must not throw; whoever needs to know whether the last changes reached the file
    // closes the archive (or ends the update) first.
    try {
        // Overrides of derived classes are already gone here, so a class whose closing depends on
        // its own must close in its own destructor. FreeArchive runs whether or not the close
        // succeeded.
        CloseArchive();
    } catch (...) {
    }
    FreeArchive();
}

void TZFBaseArchiver::SetCompressionLevel(TZFCompressionLevel Value)
{
    // Indexed by the numeric value of the level, so the enumerators and these four entries must
    // stay in the same order and number.
    static constexpr uint8_t Modes[] = {0, 1, 6, 9};
    FCompressionLevel = Value;
    FCompressionMode = Modes[static_cast<int>(Value)];
    UpdateCompressionMethod();
}

void TZFBaseArchiver::SetCompressionMode(uint8_t Value)
{
    // Checked before anything is changed, so a refused value leaves mode, level and method as they
    // were.
    if (Value > 9)
        throw EZFException(5, this);
    FCompressionMode = Value;
    // The level is only the nearest name for the mode: 5 reads as clNormal, yet compression mode 5
    // is kept. Setting a level afterwards replaces the mode with the one from its table.
    FCompressionLevel = Value == 0   ? TZFCompressionLevel::clNone
                        : Value <= 3 ? TZFCompressionLevel::clFastest
                        : Value <= 6 ? TZFCompressionLevel::clNormal
                                     : TZFCompressionLevel::clMax;
    UpdateCompressionMethod();
}

String TZFBaseArchiver::CurrentVersion() const
{
    return L"6.01 ";
}

void TZFBaseArchiver::SetPassword(const RawByteString& Value)
{
    FPassword = Value;
}

void TZFBaseArchiver::SetSpanningMode(TZFSpanningMode Value)
{
    // Refused on an open archive even when the value is the one already set.
    if (FActive)
        throw Exception(SCannotSetSpanningModeOnOpenArchive);
    FSpanningMode = Value;
}

bool TZFBaseArchiver::Exists() const
{
    return FileExists(FileName);
}

RawByteString TZFBaseArchiver::Comment() const
{
    // A closed archive answers with an empty comment, whatever the field still holds.
    return FActive ? FComment : RawByteString();
}

void TZFBaseArchiver::SetComment(const RawByteString& Value)
{
    CheckActive();
    CheckSpanningChange();
    // Inside an update the comment is only stored, at the end of this method, and no commit is
    // made here. A spanned archive outside an update gets that far only while its directory is
    // empty, because CheckSpanningChange raises otherwise.
    if (FUpdateCount == 0 && FSpanningMode == smNone) {
        // Written at once, by a commit of its own: the entries stay, the directory and end records are
        // written again, and the file takes them in one step.
        RawByteString Old = FComment;
        BeginUpdate();
        // The zip end record keeps the comment's length in 16 bits, so 70000 bytes are cut to
        // 65535.
        FComment = Value.substr(0, 0xFFFF);
        try {
            EndUpdate();
        } catch (...) {
            // The commit failed, so the old comment is put back before the error goes on to the
            // caller.
            FComment = Old;
            throw;
        }
        return;
    }
    FComment = Value;
}

int32_t TZFBaseArchiver::FileCount()
{
    CheckActive();
    int32_t Folders = 0;
    // Bit 0x10 of the external attributes is the DOS directory flag. Five entries of which two
    // carry it count as three files.
    for (int32_t I = 0; I < DMHandle->CDir.Count(); ++I)
        if (DMHandle->CDir.ItemPtr(I)->CentralDir.externalAttr & 0x10)
            ++Folders;
    return DMHandle->CDir.Count() - Folders;
}

int64_t TZFBaseArchiver::Size()
{
    CheckActive();
    // The length of the whole archive stream, headers and directory included, not the sum of the
    // entries.
    return FCompressedStream->GetSize();
}

void TZFBaseArchiver::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    if (Value)
        OpenArchive();
    else
        CloseArchive();
}

void TZFBaseArchiver::SetInMemory(bool Value)
{
    if (Value == FInMemory)
        return;
    if (FActive && FInMemory) {
        // Going from memory to disk needs a file to write to; a path that ends in a backslash has
        // no file name either. The check comes before anything is changed.
        if (ExtractFileName(FileName).empty())
            throw EZFException(29, this);
        // The pending changes go into the bytes first, so that the file gets what the archive holds.
        InternalUpdate();
        {
            // The inner block closes the file before OpenArchive opens it by name. fmCreate
            // replaces an existing file. If the copy raises, the archive is still open in memory,
            // as FInMemory has not changed yet.
            TFileStream File(FileName, fmCreate);
            // The stream may stand anywhere after the update, and the copy has to start at its
            // first byte.
            FCompressedStream->SetPosition(0);
            File.CopyFrom(*FCompressedStream, FCompressedStream->GetSize());
        }
        CloseArchive();
        // Changed between the two calls, so that CloseArchive still sees the old mode and
        // OpenArchive the new one. The branch below keeps the same order.
        FInMemory = false;
        OpenArchive();
    } else if (FActive) {
        CloseArchive();
        FInMemory = true;
        OpenArchive();
    }
    // For a closed archive this is all that happens; the mode takes effect at the next open.
    FInMemory = Value;
}

void TZFBaseArchiver::CheckActive()
{
    if (!FActive)
        throw EZFException(13, this);
}

void TZFBaseArchiver::CheckNotInUpdate()
{
    if (FUpdateCount > 0)
        throw EZFException(26, this);
}

void TZFBaseArchiver::CheckSpanningChange()
{
    // Outside an update, a spanned archive that already has entries cannot be changed. Within an
    // update, without spanning or with an empty directory the check passes.
    if (FUpdateCount == 0 && FSpanningMode != smNone && DirectoryItemCount() > 0)
        throw EZFException(52, this);
}

// --- dispatchers -----------------------------------------------------------------------------------------

void TZFBaseArchiver::DoOnOverallProgress(double Progress, TZFProcessOperation Operation,
                                          TZFProgressPhase Phase, bool& Cancel)
{
    // A handler receives Cancel as the caller left it, so callers should set it first; without a
    // handler it is cleared.
    if (OnOverallProgress)
        THandlerEntry::Call(OnOverallProgress, this, Progress, Operation, Phase, Cancel);
    else
        Cancel = false;
}

void TZFBaseArchiver::DoOnFileProgress(const String& Name, double Progress, TZFProcessOperation Operation,
                                       TZFProgressPhase Phase, bool& Cancel)
{
    if (OnFileProgress)
        THandlerEntry::Call(OnFileProgress, this, Backslashed(Name), Progress, Operation, Phase, Cancel);
    else
        Cancel = false;
}

void TZFBaseArchiver::DoOnCopyTempFileProgress(double Progress, TZFProgressPhase Phase, bool& Cancel)
{
    Cancel = false;
    if (OnCopyTempFileProgress)
        THandlerEntry::Call(OnCopyTempFileProgress, this, Progress, Phase, Cancel);
}

void TZFBaseArchiver::DoOnConfirmOverwrite(const String& SourceFileName, String& DestFileName, bool& Confirm)
{
    // A handler decides alone and may change DestFileName; the prompt and its changes to the
    // options are then skipped.
    if (OnConfirmOverwrite) {
        THandlerEntry::Call(OnConfirmOverwrite, this, SourceFileName, DestFileName, Confirm);
        return;
    }
    switch (ZFMessagePrompt(Format(SConfirmOverwrite, {DestFileName, SourceFileName}),
                            zbYes | zbNo | zbNoToAll | zbYesToAll)) {
    case zrYes:
        Confirm = true;
        break;
    case zrNoToAll:
        Confirm = false;
        // The two "to all" answers are remembered in the options themselves, so they outlast this
        // operation until OverwriteMode is set again.
        FOptions->OverwriteMode = omNever;
        break;
    case zrYesToAll:
        Confirm = true;
        FOptions->OverwriteMode = omAlways;
        break;
    default:
        Confirm = false;
        break;
    }
}

void TZFBaseArchiver::DoOnConfirmProcessFile(const String& Name, TZFProcessOperation Operation, bool& Confirm)
{
    Confirm = true;
    if (OnConfirmProcessFile)
        THandlerEntry::Call(OnConfirmProcessFile, this, Name, Operation, Confirm);
}

// The handler or, without one, a prompt supplies the password. Cancelling the prompt sets SkipFile
// and leaves NewPassword untouched.
void TZFBaseArchiver::DoOnPassword(const String& Name, RawByteString& NewPassword, bool& SkipFile)
{
    if (OnPassword) {
        THandlerEntry::Call(OnPassword, this, Name, NewPassword, SkipFile);
        return;
    }
    String Entered;
    if (ZFPasswordPrompt(Format(SPasswordTitle, {Name}), SPasswordPrompt, Entered)) {
        // Passwords are kept as bytes, so the text entered is converted to the ANSI code page.
        NewPassword = WideToAnsi(Entered);
        SkipFile = false;
    } else {
        SkipFile = true;
    }
}

void TZFBaseArchiver::DoOnProcessFileFailure(const String& Name, TZFProcessOperation Operation,
                                             int32_t NativeError, int32_t ErrorCode,
                                             const String& ErrorMessage, TZFAction& Action)
{
    if (OnProcessFileFailure) {
        // Set before the call, so a handler that does not touch Action skips the failed file and
        // the operation goes on.
        Action = fxaIgnore;
        THandlerEntry::Call(OnProcessFileFailure, this, Name, Operation, NativeError, ErrorCode, ErrorMessage,
                            Action);
        return;
    }
    TZFModalResult Answer;
    // Without a handler, error 45 aborts with no question asked, and error 61 is asked about
    // without offering a retry.
    if (NativeError == 45) {
        Action = fxaAbort;
        return;
    }
    if (NativeError == 61)
        Answer = ZFMessagePrompt(ErrorMessage, zbAbort | zbIgnore);
    else
        Answer = ZFMessagePrompt(Format(SOnProcessFileFailure, {ErrorMessage}), zbAbort | zbRetry | zbIgnore);
    // Any answer other than retry or ignore aborts.
    Action = Answer == zrRetry ? fxaRetry : Answer == zrIgnore ? fxaIgnore : fxaAbort;
}

void TZFBaseArchiver::DoOnRequestBlankVolume(int32_t VolumeNumber, String& Name, bool& Cancel)
{
    // Volumes count from 0 here and from 1 in events and prompts, so volume 0 is shown as 1. A
    // negative number is taken for the first volume.
    if (VolumeNumber < 0)
        VolumeNumber = 0;
    // The name is proposed before the handler runs, which may replace it. Without a handler only
    // smSpanning asks for a disk; other modes go on with the proposed name.
    Name = FileName;
    BuildVolumeFileName(Name, VolumeNumber, false);
    if (OnRequestBlankVolume) {
        Cancel = false;
        THandlerEntry::Call(OnRequestBlankVolume, this, VolumeNumber + 1, Name, Cancel);
    } else if (FSpanningMode == smSpanning) {
        Cancel = ZFMessagePrompt(Format(SOnRequestBlankDisk, {VolumeNumber + 1}), zbOK | zbCancel) != zrOk;
    } else {
        Cancel = false;
    }
}

void TZFBaseArchiver::DoOnRequestFirstVolume(String& Name, bool& Cancel)
{
    Name = FileName;
    BuildVolumeFileName(Name, 0, true);
    if (OnRequestFirstVolume) {
        Cancel = false;
        THandlerEntry::Call(OnRequestFirstVolume, this, Name, Cancel);
    } else if (FSpanningMode == smSpanning) {
        Cancel = ZFMessagePrompt(SOnRequestFirstDisk, zbOK | zbCancel) != zrOk;
        // Built again after the prompt, by when the user may have put in another disk.
        Name = FileName;
        BuildVolumeFileName(Name, 0, true);
    } else {
        // With nobody to ask, a missing first volume cancels, except when the archive is being
        // created and the file need not exist yet.
        Cancel = !FileExists(Name) && FileOpenMode != fmCreate;
    }
}

void TZFBaseArchiver::DoOnRequestLastVolume(String& Name, bool& Cancel)
{
    Name = FileName;
    // The last volume's number is not known yet, so -1 is passed in its place.
    BuildVolumeFileName(Name, -1, true);
    if (OnRequestLastVolume) {
        Cancel = false;
        THandlerEntry::Call(OnRequestLastVolume, this, Name, Cancel);
    } else if (FSpanningMode == smSpanning) {
        Cancel = ZFMessagePrompt(SOnRequestLastDisk, zbOK | zbCancel) != zrOk;
        // Asks again until the file is there or the user gives up, so a wrong disk does not end
        // the operation.
        while (!Cancel && !FileExists(Name))
            Cancel = ZFMessagePrompt(Format(SFileNotFoundOnDisk, {Name}), zbOK | zbCancel) != zrOk;
    } else {
        Cancel = !FileExists(Name);
    }
}

void TZFBaseArchiver::DoOnRequestMiddleVolume(int32_t VolumeNumber, String& Name, bool& Cancel)
{
    Name = FileName;
    BuildVolumeFileName(Name, VolumeNumber, true);
    if (OnRequestMiddleVolume) {
        Cancel = false;
        THandlerEntry::Call(OnRequestMiddleVolume, this, VolumeNumber + 1, Name, Cancel);
        // Returns at once so that a name chosen by the handler is not overwritten by the one built
        // below.
        return;
    }
    if (FSpanningMode == smSpanning)
        Cancel = ZFMessagePrompt(Format(SOnRequestMiddleDisk, {VolumeNumber + 1}), zbOK | zbCancel) != zrOk;
    else
        Cancel = !FileExists(Name);
    Name = FileName;
    BuildVolumeFileName(Name, VolumeNumber, true);
}

void TZFBaseArchiver::DoOnDiskFull(int32_t VolumeNumber, const String& Name, bool& Cancel)
{
    if (OnDiskFull) {
        Cancel = false;
        THandlerEntry::Call(OnDiskFull, this, VolumeNumber + 1, Name, Cancel);
        return;
    }
    // Only spanning over disks can go on with another disk. In other modes a full disk raises here
    // unless a handler took the event, so callers must expect an exception as well as Cancel.
    if (FSpanningMode != smSpanning)
        throw EZFException(65, nullptr);
    Cancel = ZFMessagePrompt(Format(SOnDiskFull, {GetVolumeSize(VolumeNumber), VolumeFreeSpace(Name)}),
                             zbOK | zbCancel) != zrOk;
}

void TZFBaseArchiver::DoOnProcessVolumeFailure(TZFProcessOperation Operation, int32_t VolumeNumber,
                                               const String& Name, bool& Cancel)
{
    // Without a handler Cancel keeps the value the caller gave it, which is then the decision.
    if (OnProcessVolumeFailure)
        THandlerEntry::Call(OnProcessVolumeFailure, this, Operation, VolumeNumber, Name, Cancel);
}

void TZFBaseArchiver::DoOnStoreFile(String& Name, int32_t& FileAttr, RawByteString& Comment,
                                    const String& OriginalFileName)
{
    if (!OnStoreFile)
        return;
    // The handler sees and edits the name with backslashes, and the result is turned back to the
    // slashes an archive stores. Without a handler the name is not touched at all.
    Name = Backslashed(Name);
    THandlerEntry::Call(OnStoreFile, this, Name, FileAttr, Comment, OriginalFileName);
    Name = Slashed(Name);
}

void TZFBaseArchiver::DoOnExtractFile(String& Name, uint32_t& FileAttr, const RawByteString& Comment)
{
    // Converted even without a handler, and not turned back, so the caller always goes on with a
    // backslashed name.
    Name = Backslashed(Name);
    if (OnExtractFile)
        THandlerEntry::Call(OnExtractFile, this, Name, FileAttr, Comment);
}

// --- TZipArchiver ----------------------------------------------------------------------------------------

TZipArchiver::~TZipArchiver()
{
    // Closed here while our overrides are still reachable; the base destructor finds nothing left to do.
    try {
        CloseArchive();
    } catch (...) {
    }
}

TZipArchiver::TZipArchiver(TComponent* AOwner) : TZFBaseArchiver(AOwner)
{
    // The base constructor could not reach our override yet.
    UpdateCompressionMethod();
    isZIPFormat = true;
    // Replaces the zmAuto set by the base constructor, which has run by now.
    FZip64Mode = zmDisabled;
}

void TZipArchiver::UpdateCompressionMethod()
{
    // In the zip format 8 is Deflate and 0 is stored. Both compression setters end with this call,
    // so mode 0 stores and modes 1 to 9 deflate.
    FCompressionMethod = FCompressionMode != 0 ? 8 : 0;
}
