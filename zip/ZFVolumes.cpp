// Volumes: an archive split into numbered files on one drive, or spanned over removable disks that each
// hold a file of the same name. Naming and sizing the volumes, opening and creating them through the
// volume events, the writer that cuts a byte stream into volumes, and the open logic that tells a single
// file from a split, spanned or self-extracting archive.

#include <windows.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "framework/Files.h"
#include "framework/Strings.h"
#include "zip/ZFArchiveStream.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFDirManager.h"
#include "zip/ZFExcept.h"
#include "zip/ZFFileSys.h"
#include "zip/ZFZipFormat.h"

namespace {

// A disk that cannot take a volume: the volume events are asked for another one.
constexpr int64_t MinimumVolumeFreeSpace = 65536;
// Also the size of the largest piece handed to the volume writer at once: a copy of 2,500,000
// bytes goes out as 1,000,000, 1,000,000 and 500,000.
constexpr int64_t CopyPieceSize = 1000000;

// The name is expanded first, so a relative name yields the root of the current drive: "data.zip"
// with the current directory on C: gives "C:\". An empty result means that no drive could be told,
// and each caller checks for it.
String DriveRoot(const String& FileName)
{
    String Drive = ExtractFileDrive(ExpandFileName(FileName));
    return Drive.empty() ? String() : Drive + L"\\";
}

int64_t SystemFreeSpace(const String& Root)
{
    ULARGE_INTEGER Free{};
    // A drive that cannot tell its free space is not refused for it: a full disk still fails the write.
    if (!GetDiskFreeSpaceExW(Root.c_str(), &Free, nullptr, nullptr))
        return INT64_MAX;
    // The count is unsigned; capped, it cannot turn negative in the cast. INT64_MAX doubles as "no
    // known limit" for VolumeRoom.
    return Free.QuadPart > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(Free.QuadPart);
}

bool SystemIsRemovable(const String& Root)
{
    return GetDriveTypeW(Root.c_str()) == DRIVE_REMOVABLE;
}

bool SystemSetLabel(const String& Root, const String& Label)
{
    return SetVolumeLabelW(Root.c_str(), Label.c_str()) != 0;
}

// Restores OpenCorruptedArchives on every way out: the volume search needs a real end record.
struct TCorruptedSwitch {
    // A reference, so that the archiver's own setting is changed and put back; it has to outlive
    // this object.
    bool& Flag;
    bool Saved;
    explicit TCorruptedSwitch(bool& F) : Flag(F), Saved(F) { Flag = false; }
    ~TCorruptedSwitch() { Flag = Saved; }
};

} // namespace

// --- volume numbers --------------------------------------------------------------------------------------

void TZFVolumeNumberInfo::SetFirstVolume(bool Value)
{
    // False changes nothing: it does not take the role of first volume away.
    if (Value)
        FVolumeNumber = 0, FVolumeKind = vnkFirst;
}

// Once the last number is known, only the numbers count: volume 4 of a set whose last number is 4
// is the last one, whatever its kind says. Until then the kind decides.
bool TZFVolumeNumberInfo::LastVolume() const
{
    return FLastVolumeNumber < 0 ? FVolumeKind == vnkLast : FVolumeNumber == FLastVolumeNumber;
}

void TZFVolumeNumberInfo::SetLastVolume(bool Value)
{
    // The last number is copied as it stands. While it is still negative, the record has no usable
    // number and the kind alone marks it as the last volume.
    if (Value)
        FVolumeNumber = FLastVolumeNumber, FVolumeKind = vnkLast;
}

// Roles are compared before numbers, so a record that knows only that it is the last volume
// matches one that holds number 4 of a last number 4.
bool TZFVolumeNumberInfo::IsEqualTo(const TZFVolumeNumberInfo& VolumeInfo) const
{
    if (LastVolume())
        return VolumeInfo.LastVolume();
    if (FirstVolume())
        return VolumeInfo.FirstVolume();
    if (FVolumeNumber < 0)
        return FVolumeKind == VolumeInfo.FVolumeKind;
    return FVolumeNumber == VolumeInfo.FVolumeNumber;
}

// --- drives ----------------------------------------------------------------------------------------------

TZFDriveQueries TZFDriveQueries::System()
{
    // Each of the three may be left empty by whoever replaces the set. The callers test before
    // they call: no removable query means not removable, no free space query means no limit, no
    // label query means no label.
    return {SystemFreeSpace, SystemIsRemovable, SystemSetLabel};
}

// Goes by the drive letter in the name alone, without asking the system. The name is not expanded
// here, so a relative name is never a floppy name.
bool IsFloppyDrive(const String& FileName)
{
    String Drive = ZFUpperCase(ExtractFileDrive(FileName));
    return Drive == L"A:" || Drive == L"B:";
}

bool TZFBaseArchiver::IsRemovableDrive(const String& FileName) const
{
    if (IsFloppyDrive(FileName))
        return true;
    String Root = DriveRoot(FileName);
    return !Root.empty() && DriveQueries.IsRemovable && DriveQueries.IsRemovable(Root);
}

int64_t TZFBaseArchiver::VolumeFreeSpace(const String& FileName) const
{
    String Root = DriveRoot(FileName);
    if (Root.empty() || !DriveQueries.FreeSpace)
        return INT64_MAX;
    return DriveQueries.FreeSpace(Root);
}

// The extension need only contain ".exe", in any case: "SETUP.EXE" and "setup.exe1" both pass.
bool TZFBaseArchiver::IsExeFileName(const String& FileName)
{
    return ZFLowerCase(ExtractFileExt(FileName)).find(L".exe") != String::npos;
}

// --- names and sizes -------------------------------------------------------------------------------------

int64_t TZFBaseArchiver::GetVolumeSize(int32_t VolumeNumber) const
{
    // The first volume may have a size of its own; zero or less there leaves it to the common
    // setting.
    if (VolumeNumber == 0 && FSpanningOptions->FirstVolumeSize > 0)
        return FSpanningOptions->FirstVolumeSize;
    switch (FSpanningOptions->VolumeSize) {
    case vsAutoDetect:
        // No fixed size: VolumeRoom then offers all the free space of the drive, and OpenVolume
        // skips its size check.
        return -1;
    case vsCustom:
        return FSpanningOptions->CustomVolumeSize();
    case vs1_44MB:
        return 1457664;
    case vs100MB:
        return 104857600;
    case vs200MB:
        return 209715200;
    case vs250MB:
        return 262144000;
    case vs600MB:
        return 629145600;
    case vs650MB:
        return 681574400;
    case vs700MB:
        return 734003200;
    case vs4700MB:
        return 4928307200LL;
    }
    return -1;
}

// Turns the archive's name into that of volume Index, counted from 0, with -1 for the last volume.
// The result depends on FSpanningMode, which must be set before the call. For "data.zip" and Index
// 1, splitting gives "data_002.zip" with advanced naming and "data.Z02" without; spanning gives
// "data_002.zip" or "data.zip".
void TZFBaseArchiver::BuildVolumeFileName(String& Name, int32_t Index, bool CheckExists)
{
    // Worked out before Name is changed, since the extension of the name passed in is one of the
    // signs.
    bool SelfExtracting =
        (DMHandle && DMHandle->StubSize != 0) || FStubSize != 0 || !SFXStub.empty() || IsExeFileName(Name);
    String D = ExtractFilePath(Name);
    String E = ExtractFileExt(Name);
    String B = ExtractFileName(Name);
    B = B.substr(0, B.size() - E.size());
    bool Foreign = FCompressionMethod > 251 && FCompressionMethod != 0xFFFF;
    // The last volume carries the archive's own name. Only in a split self-extracting set is
    // ".exe" already taken by the first volume, so the last volume of "setup.exe" becomes
    // "setup.ZIP".
    if (Index == -1) {
        if (SelfExtracting && FSpanningMode == smSplitting)
            Name = D + B + (Foreign ? L".ZF" : L".ZIP");
        return;
    }
    String Numbered = L"_" + Format(L"%.3u", {unsigned(Index + 1)});
    if (FSpanningMode == smSpanning) {
        if (SelfExtracting)
            E = L".exe";
        String Advanced = D + B + Numbered + E;
        String Plain = D + B + E;
        String First = FSpanningOptions->AdvancedNaming ? Advanced : Plain;
        String Other = FSpanningOptions->AdvancedNaming ? Plain : Advanced;
        Name = First;
        // The other naming style is used only when its file exists and the preferred one does not;
        // with neither there, the preferred name stands.
        if (CheckExists && !FileExists(First) && FileExists(Other))
            Name = Other;
    } else if (FSpanningMode == smSplitting) {
        // Tested before the naming style: the first volume of a split self-extracting set must
        // stay runnable under either style.
        if (Index == 0 && SelfExtracting)
            Name = D + B + L".exe";
        else if (FSpanningOptions->AdvancedNaming)
            Name = D + B + Numbered + E;
        else
            Name = D + B + (Foreign ? L".F" : L".Z") + Format(L"%.2d", {Index + 1});
    }
}

// --- opening volumes -------------------------------------------------------------------------------------

void TZFBaseArchiver::OpenVolumeFile(const String& Name)
{
    bool Follow = DMHandle && !DMHandle->FIsCustomStream;
    // A custom stream belongs to the caller and is only let go of; any other stream is owned here
    // and closed.
    if (!IsCustomStream)
        delete FCompressedStream;
    // Cleared before the new stream is made: if that throws, the next open would otherwise delete
    // the old stream a second time.
    FCompressedStream = nullptr;
    IsCustomStream = false;
    // The manager never keeps a pointer to a stream that is gone, even when the open below fails.
    if (Follow)
        DMHandle->FCompressedStream = nullptr;
    auto* Stream = new TZFArchiveStream(Name, FileOpenMode);
    // Volumes are written to their limits and may be asked for free room: only a single file collects.
    Stream->SetWriteBehind(FSpanningMode == smNone);
    FCompressedStream = Stream;
    VolumeFileName = Name;
    if (Follow)
        DMHandle->FCompressedStream = FCompressedStream;
}

// Works in three ways: a single file is opened once and kept, a new volume is created on a drive
// with enough room, an existing volume is asked for until its file is found. The archiver's own
// record changes only through TakeInfo, after the open, so a cancelled request leaves it at the
// former volume.
void TZFBaseArchiver::OpenVolume(const TZFVolumeNumberInfo& Info)
{
    // Info may be the archiver's own record of the open volume.
    TZFVolumeNumberInfo Want;
    Want.FVolumeKind = Info.FVolumeKind;
    Want.FVolumeNumber = Info.FVolumeNumber;
    // A last number already learned is kept when the request does not bring one.
    Want.FLastVolumeNumber =
        Info.FLastVolumeNumber >= 0 ? Info.FLastVolumeNumber : FVolumeNumberInfo->FLastVolumeNumber;
    auto TakeInfo = [&] {
        FVolumeNumberInfo->FVolumeKind = Want.FVolumeKind;
        FVolumeNumberInfo->FVolumeNumber = Want.FVolumeNumber;
        FVolumeNumberInfo->FLastVolumeNumber = Want.FLastVolumeNumber;
    };
    if (FSpanningMode == smNone) {
        if (!FCompressedStream)
            OpenVolumeFile(FileName);
        TakeInfo();
        return;
    }
    if (FileOpenMode == fmCreate) {
        bool Follow = DMHandle && !DMHandle->FIsCustomStream;
        if (!IsCustomStream)
            delete FCompressedStream;
        FCompressedStream = nullptr;
        if (Follow)
            DMHandle->FCompressedStream = nullptr;
        int64_t V = GetVolumeSize(Want);
        String N;
        for (;;) {
            N = FileName;
            bool Cancel = false;
            DoOnRequestBlankVolume(Want.FVolumeNumber, N, Cancel);
            if (Cancel)
                throw EZFException(45, this);
            int64_t F = VolumeFreeSpace(N);
            // A spanned volume of fixed size must fit the disk whole, while a split one may be cut
            // short by VolumeRoom. With a volume size of 104857600 and 50000000 bytes free,
            // spanning asks for another disk and splitting goes ahead.
            if (F > MinimumVolumeFreeSpace && (V <= 0 || FSpanningMode == smSplitting || F >= V))
                break;
            Cancel = false;
            DoOnDiskFull(Want.FVolumeNumber, N, Cancel);
            if (Cancel)
                throw EZFException(45, this);
        }
        OpenVolumeFile(N);
        // Noted only once the file is open, and in order of creation: ReturnToFirstVolume keeps
        // the first entry and deletes the files of the others.
        FCreatedVolumes.push_back(N);
        TakeInfo();
        if (FSpanningMode == smSpanning && DriveQueries.SetLabel) {
            String Root = DriveRoot(N);
            // A disk that keeps its old label still holds a good volume.
            if (!Root.empty())
                DriveQueries.SetLabel(Root, L"pkback# " + Format(L"%.3d", {Want.FVolumeNumber + 1}));
        }
        return;
    }
    // The wanted volume is already open. Its position is left where it was, so callers that need a
    // certain place must seek.
    if (FCompressedStream && FVolumeNumberInfo->IsEqualTo(Want))
        return;
    for (;;) {
        String N = FileName;
        bool Cancel = false;
        if (Want.FirstVolume())
            DoOnRequestFirstVolume(N, Cancel);
        else if (Want.LastVolume())
            DoOnRequestLastVolume(N, Cancel);
        else
            DoOnRequestMiddleVolume(Want.FVolumeNumber, N, Cancel);
        if (Cancel)
            throw EZFException(45, this);
        // An empty name for a split set means there is no such volume. Nothing is opened and the
        // record stays as it was, which is how OpenNextVolume notices.
        if (N.empty() && FSpanningMode == smSplitting)
            return;
        if (FileExists(N)) {
            OpenVolumeFile(N);
            TakeInfo();
            return;
        }
    }
}

TStream* TZFBaseArchiver::OpenNextVolume()
{
    if (FSpanningMode == smNone || IsCustomStream || !FCompressedStream)
        return nullptr;
    int32_t Current = FVolumeNumberInfo->FVolumeNumber;
    int32_t Last = FVolumeNumberInfo->FLastVolumeNumber;
    // Without a current number there is no next one. With the last number unknown the search goes
    // on, and the volume events decide where it ends.
    if (Current < 0 || (Last >= 0 && Current >= Last))
        return nullptr;
    TZFVolumeNumberInfo Next;
    Next.FLastVolumeNumber = Last;
    Next.SetVolumeNumber(Current + 1);
    OpenVolume(Next);
    if (FVolumeNumberInfo->FVolumeNumber != Current + 1)
        return nullptr;
    FCompressedStream->SetPosition(0);
    return FCompressedStream;
}

// Reads data that may run over the end of a volume: of 10 bytes with 4 left in this one, 4 come
// from here and 6 from the start of the next. On false the buffer may be partly filled and another
// volume may be open.
bool TZFBaseArchiver::ReadFromVolumes(void* Buffer, int64_t Count)
{
    uint8_t* P = static_cast<uint8_t*>(Buffer);
    int64_t Got = 0;
    while (Got < Count) {
        int32_t N = FCompressedStream->Read(P + Got, int32_t(std::min<int64_t>(Count - Got, INT32_MAX)));
        if (N > 0)
            Got += N;
        else if (!OpenNextVolume())
            return false;
    }
    return true;
}

TStream& TZFBaseArchiver::SeekLocalHeader(const TDirItem& Item)
{
    if (FSpanningMode != smNone && !IsCustomStream) {
        const TZFZipCentralDir& CD = Item.CentralDir;
        // A disk number too large for the 16-bit field is replaced there by the marker and stands
        // in the Zip64 values instead.
        int32_t Disk = CD.diskNumberStart == Zip64Marker16 ? int32_t(Item.Zip64ExtInfo.diskNumberStart)
                                                           : int32_t(CD.diskNumberStart);
        TZFVolumeNumberInfo Want;
        // Needed for OpenVolume to see that the wanted number is the last one, which has a name
        // and a request event of its own.
        Want.FLastVolumeNumber = FVolumeNumberInfo->FLastVolumeNumber;
        Want.SetVolumeNumber(Disk);
        OpenVolume(Want);
    }
    // A damaged or hostile directory may place a header before the start or past the end of the archive
    // (a Zip64 offset of 2^63 or more reads as negative): that entry fails, the others stay readable.
    int64_t Offset = TZFDirManager::LocalHeaderOffset(Item);
    // The header size is taken from the file size rather than added to Offset, which could
    // overflow. Cast to signed, it makes the limit negative for a file shorter than a header, so
    // every offset is refused.
    if (Offset < 0 || Offset > FCompressedStream->GetSize() - int64_t(sizeof(TZFZipLocalHeader)))
        throw EZFException(35, this);
    FCompressedStream->SetPosition(Offset);
    return *FCompressedStream;
}

// --- writing across volumes ------------------------------------------------------------------------------

int64_t TZFBaseArchiver::VolumePosition(TStream& VolumeStream, TMemoryStream* Buffer) const
{
    // Bytes still held in Buffer count as written: position 1000 with 200 held gives 1200, the
    // place the next byte will have in the volume.
    return VolumeStream.GetPosition() + (Buffer ? Buffer->GetSize() : 0);
}

int64_t TZFBaseArchiver::VolumeRoom(const TZFVolumeNumberInfo& Info, TStream& VolumeStream,
                                    TMemoryStream* Buffer) const
{
    int64_t Held = Buffer ? Buffer->GetSize() : 0;
    int64_t F = VolumeFreeSpace(VolumeFileName);
    // The held bytes will need room on the disk too; the mark for "no known limit" is left whole.
    if (F != INT64_MAX)
        F -= Held;
    int64_t V = GetVolumeSize(Info);
    if (V == -1)
        return F;
    // The tighter of the size limit and the disk. With a size of 1000000, 900000 in the file and
    // 30000 held, 70000 remain if the disk has as much. Negative when the volume is already over
    // its size.
    return std::min(V - VolumeStream.GetSize() - Held, F);
}

void TZFBaseArchiver::StartNextVolume(TMemoryStream* Buffer, TZFVolumeNumberInfo& Info,
                                      TStream*& VolumeStream)
{
    if (Buffer && Buffer->GetSize() > 0) {
        // The held bytes were counted against this volume by VolumeRoom and VolumePosition, so
        // they must land here before the change.
        VolumeStream->WriteBuffer(Buffer->Memory(), int32_t(Buffer->GetSize()));
        Buffer->Clear();
    }
    // A disk may be taken out once the next one is asked for: what it holds must be on it by then.
    TZFArchiveStream::FlushStream(VolumeStream);
    if (FSpanningMode == smSpanning)
        if (auto* File = dynamic_cast<THandleStream*>(VolumeStream))
            FlushFileBuffers(File->Handle());
    Info.SetVolumeNumber(Info.FVolumeNumber + 1);
    OpenVolume(Info);
    // OpenVolume has deleted the stream the caller was using; the reference is updated so that the
    // caller does not write to a dead object.
    VolumeStream = FCompressedStream;
}

// Returns the number of bytes taken, less than Count on failure. With MinContiguous -1 the data
// may be cut anywhere. Otherwise it must fit the current volume together with MinContiguous bytes
// after it: 46 bytes with MinContiguous 100 need 146, so a room of 120 sends them to the next
// volume. Start receives the volume and position of the first byte.
int64_t TZFBaseArchiver::WriteToVolumes(const void* Data, int64_t Count, TMemoryStream* Buffer,
                                        int64_t MinContiguous, TZFVolumeNumberInfo& Info,
                                        TStream*& VolumeStream, TZFVolumePlace* Start)
{
    const uint8_t* P = static_cast<const uint8_t*>(Data);
    auto Put = [&](int64_t From, int64_t N) -> int64_t {
        int64_t Done = 0;
        while (Done < N) {
            int32_t Piece = int32_t(std::min<int64_t>(N - Done, INT32_MAX));
            int32_t W =
                Buffer ? Buffer->Write(P + From + Done, Piece) : VolumeStream->Write(P + From + Done, Piece);
            if (W <= 0)
                break;
            Done += W;
        }
        return Done;
    };
    auto Mark = [&] {
        // A record without a number, as a single file may have, counts as volume 0.
        if (Start)
            *Start = {std::max(Info.FVolumeNumber, 0), VolumePosition(*VolumeStream, Buffer)};
    };
    if (FSpanningMode == smNone) {
        Mark();
        return Put(0, Count);
    }
    int64_t Written = 0;
    // A volume opened for these very bytes that still cannot keep them together never will: they run over
    // its end instead of asking for disk after disk.
    bool Fresh = false;
    while (Written < Count) {
        int64_t A = VolumeRoom(Info, *VolumeStream, Buffer);
        if (A < 0)
            break;
        int64_t Left = Count - Written;
        // Example of the overrun: 1500 bytes to be kept together, 400 left here and volumes of
        // 1000. The first pass changes volume, the second writes 1000 because Fresh is set, the
        // third puts 500 in the volume after it.
        if (MinContiguous == -1 || A >= MinContiguous + Left || Fresh) {
            int64_t N = std::min(A, Left);
            if (N > 0) {
                // Marked just before the first byte goes out, after any change of volume, so Start
                // never points into the volume left behind.
                if (Written == 0)
                    Mark();
                int64_t W = Put(Written, N);
                Written += W;
                // A short write ends the work; it is not taken as a sign to go on to the next
                // volume.
                if (W < N)
                    break;
            } else if (Fresh)
                break;
        }
        if (Written < Count) {
            StartNextVolume(Buffer, Info, VolumeStream);
            Fresh = true;
        }
    }
    return Written;
}

void TZFBaseArchiver::WriteToVolumesChecked(const void* Data, int64_t Count, TMemoryStream* Buffer,
                                            int64_t MinContiguous, TZFVolumeNumberInfo& Info,
                                            TStream*& VolumeStream, TZFVolumePlace* Start)
{
    // Bytes written before the failure stay in the volumes.
    if (WriteToVolumes(Data, Count, Buffer, MinContiguous, Info, VolumeStream, Start) < Count)
        throw EZFException(46, this);
}

void TZFBaseArchiver::CopyToVolumes(TStream& Source, TStream*& VolumeStream, bool ShowProgress,
                                    TMemoryStream* Buffer, int64_t MinContiguous, int64_t Count, bool& Cancel,
                                    TZFVolumeNumberInfo& Info)
{
    Cancel = false;
    // With Count -1 the copy runs from the source's current position to its end, not from its
    // start.
    int64_t Total = Count == -1 ? Source.GetSize() - Source.GetPosition() : Count;
    if (ShowProgress) {
        DoOnCopyTempFileProgress(0, ppStart, Cancel);
        if (Cancel)
            return;
    }
    std::vector<uint8_t> Piece(size_t(std::clamp<int64_t>(Total, 1, CopyPieceSize)));
    int64_t Copied = 0;
    while (Copied < Total) {
        int32_t N = int32_t(std::min<int64_t>(int64_t(Piece.size()), Total - Copied));
        Source.ReadBuffer(Piece.data(), N);
        // MinContiguous holds for each piece on its own, not for the copy as a whole.
        WriteToVolumesChecked(Piece.data(), N, Buffer, MinContiguous, Info, VolumeStream);
        Copied += N;
        if (ShowProgress) {
            DoOnCopyTempFileProgress(double(Copied) * 100 / double(Total), ppProcess, Cancel);
            // Cancelling stops between pieces, and what was copied so far remains; the caller has
            // to look at Cancel.
            if (Cancel)
                return;
        }
    }
    if (ShowProgress)
        DoOnCopyTempFileProgress(100, ppEnd, Cancel);
}

void TZFBaseArchiver::ReturnToFirstVolume()
{
    if (FCreatedVolumes.empty())
        return;
    bool Follow = DMHandle && !DMHandle->FIsCustomStream;
    // Closed before the loop below, since the open volume may be one of the files to delete.
    delete FCompressedStream;
    FCompressedStream = nullptr;
    if (Follow)
        DMHandle->FCompressedStream = nullptr;
    for (size_t I = 1; I < FCreatedVolumes.size(); ++I)
        DeleteFileW(FCreatedVolumes[I].c_str());
    FCreatedVolumes.resize(1);
    // Opened for reading and writing, not created anew, so the contents of the first volume are
    // kept.
    FCompressedStream = new TZFArchiveStream(FCreatedVolumes[0], fmOpenReadWrite | fmShareDenyWrite);
    VolumeFileName = FCreatedVolumes[0];
    if (Follow)
        DMHandle->FCompressedStream = FCompressedStream;
    FVolumeNumberInfo->Init();
    FVolumeNumberInfo->SetFirstVolume(true);
}

void TZFBaseArchiver::GiveLastVolumeItsName()
{
    // Both names are expanded, so a relative and a full path to the same file count as equal and
    // the file is not moved onto itself.
    if (SameText(ExpandFileName(VolumeFileName), ExpandFileName(FileName)))
        return;
    String Final = FileName;
    // While writing, it is not known which volume will be the last, so it got a number like the
    // others; here "data.Z03" becomes "data.zip".
    BuildVolumeFileName(Final, -1, false);
    bool Follow = DMHandle && !DMHandle->FIsCustomStream;
    delete FCompressedStream;
    FCompressedStream = nullptr;
    if (Follow)
        DMHandle->FCompressedStream = nullptr;
    // MoveFileW does not replace an existing file, so one left under the final name has to go
    // first.
    DeleteFileW(Final.c_str());
    if (!MoveFileW(VolumeFileName.c_str(), Final.c_str()))
        throw EZFException(46, this);
    VolumeFileName = Final;
    FCompressedStream = new TZFArchiveStream(Final, fmOpenReadWrite | fmShareDenyNone);
    if (Follow)
        DMHandle->FCompressedStream = FCompressedStream;
}

// --- deciding what an existing archive is ----------------------------------------------------------------

void TZFBaseArchiver::DetectSpanningMode(bool EndRecordFound)
{
    if (!EndRecordFound) {
        // On a removable drive this is taken for a disk of a set other than the last, and
        // OpenLastVolume asks again; on a fixed drive smNone ends its loop.
        FSpanningMode = IsRemovableDrive(FileName) ? smSpanning : smNone;
        return;
    }
    uint16_t Disk = DMHandle->CentralDirEnd.diskNumber;
    if (Disk == 0) {
        FSpanningMode = smNone;
        return;
    }
    FSpanningMode = smSplitting;
    String N = FileName;
    // Looks for the volume just before the last as proof of a split set: with disk number 2 and
    // plain naming, "data.Z02". The mode is set above because the name depends on it.
    BuildVolumeFileName(N, Disk - 1, false);
    if (FileExists(N))
        return;
    // If the other naming style finds the file, the option stays switched, so that later volumes
    // are looked for under the right names.
    FSpanningOptions->AdvancedNaming = !FSpanningOptions->AdvancedNaming;
    N = FileName;
    BuildVolumeFileName(N, Disk - 1, false);
    if (FileExists(N))
        return;
    FSpanningOptions->AdvancedNaming = !FSpanningOptions->AdvancedNaming;
    // No neighbour under either style: an executable counts as a single file, anything else as
    // spanned over disks.
    FSpanningMode = ZFLowerCase(FileName).find(L".exe") != String::npos ? smNone : smSpanning;
}

void TZFBaseArchiver::OpenLastVolume()
{
    TCorruptedSwitch Switch(OpenCorruptedArchives);
    bool Found = false;
    do {
        // The manager goes before its stream does, and each round builds a new one to read the end
        // record of the volume just opened.
        delete DMHandle;
        DMHandle = nullptr;
        FVolumeNumberInfo->Init();
        // The disk in the drive may be the wrong one; spanning makes OpenVolume ask for a disk
        // instead of failing on a missing file.
        if (!FileExists(FileName) && IsRemovableDrive(FileName))
            FSpanningMode = smSpanning;
        TZFVolumeNumberInfo Last;
        Last.SetLastVolume(true);
        OpenVolume(Last);
        DMHandle = new TZFDirManager(FCompressedStream, false, this);
        Found = DMHandle->HasCentralDirEnd();
        DetectSpanningMode(Found);
    } while (!Found && FSpanningMode != smNone);
}

void TZFBaseArchiver::OpenSelfExtracting()
{
    {
        TCorruptedSwitch Switch(OpenCorruptedArchives);
        delete DMHandle;
        DMHandle = nullptr;
        FVolumeNumberInfo->Init();
        TZFVolumeNumberInfo Last;
        Last.SetLastVolume(true);
        OpenVolume(Last);
        DMHandle = new TZFDirManager(FCompressedStream, false, this);
        bool Found = DMHandle->HasCentralDirEnd();
        if (Found) {
            DetectSpanningMode(true);
            return;
        }
        // The executable is the first volume of a split set whose last volume carries the directory.
        delete DMHandle;
        DMHandle = nullptr;
        FSpanningMode = smSplitting;
        String N = FileName;
        BuildVolumeFileName(N, -1, false);
        if (FileExists(N)) {
            // Without this the executable, recorded as the last volume, would match Last and
            // OpenVolume would return without opening the other file.
            FVolumeNumberInfo->Init();
            OpenVolume(Last);
        }
        // In this mode OpenVolume keeps a stream that is already open, so OpenLastVolume examines
        // the volume opened above, or the executable if there was none, and settles the real mode
        // from its end record.
        FSpanningMode = smNone;
    }
    OpenLastVolume();
}
