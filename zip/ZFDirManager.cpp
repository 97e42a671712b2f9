// The open archive's directory: the central directory and end records read, rebuilt from local headers
// when they are damaged, and written back.

#include "zip/ZFDirManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "zip/ZFArchiveStream.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFExcept.h"
#include "zip/ZFZipFormat.h"

namespace {

// Reading a directory record by record from a file costs a system call per field; under a large
// directory that dominates opening, so the directory is read in one piece when it is of sane size.
constexpr int64_t MaxDirectoryInMemory = 512LL * 1024 * 1024;
constexpr int64_t EndRecordSearchWindow = 65600;
constexpr uint16_t ZipFlagDataDescriptor = 0x0008;

int64_t StreamSize(TStream& S)
{
    return S.GetSize();
}

// A size field of a local header against the central one: either may hold the Zip64 marker with the
// value in its Zip64 field (a header written before its sizes were known, or with Zip64 forced). Only a
// likeness for finding headers; whether two records agree is judged by the values they resolve to.
bool SameSize(uint32_t Local, uint32_t Central)
{
    return Local == Central || Local == Zip64Marker32 || Central == Zip64Marker32;
}

// Positions come from the archive's own records: one outside the stream (a damaged offset may lie past
// what a file can hold, where even seeking fails) reads nothing instead of raising a stream error.
bool ReadAt(TStream& S, int64_t Position, void* Buffer, int32_t Count)
{
    if (Position < 0 || Count < 0 || Position > StreamSize(S) - Count)
        return false;
    S.SetPosition(Position);
    return S.Read(Buffer, Count) == Count;
}

// How a data descriptor read where an entry's data ends (Bytes, Count of them) stands to the values its
// directory record resolves to: 0 it gives them, 1 only its check sum differs, 2 its sizes differ or no
// descriptor is there. Writers differ in whether they sign it and in the width of its sizes, and the local
// header's Zip64 field does not always tell which, so each form is tried and the nearest taken.
int DescriptorDiffers(const uint8_t* Bytes, size_t Count, uint32_t Crc, bool CheckCrc, uint64_t Comp,
                      uint64_t Uncomp, bool CheckUncomp)
{
    auto Field = [&](size_t At, size_t Width) {
        uint64_t V = 0;
        for (size_t K = 0; K < Width; ++K)
            V |= uint64_t(Bytes[At + K]) << (8 * K);
        return V;
    };
    int Best = 2;
    const bool Signed = Count >= 4 && Field(0, 4) == ZipDataDescriptorSignature;
    for (size_t Start : {size_t(0), size_t(4)}) {
        if (Start && !Signed)
            continue;
        for (size_t Width : {size_t(4), size_t(8)}) {
            if (Start + 4 + 2 * Width > Count)
                continue;
            if (Field(Start + 4, Width) != Comp || (CheckUncomp && Field(Start + 4 + Width, Width) != Uncomp))
                continue;
            Best = std::min(Best, CheckCrc && Field(Start, 4) != Crc ? 1 : 0);
        }
    }
    return Best;
}

} // namespace

TZFDirManager::TZFDirManager(TStream* Stream, bool bCreate, TZFBaseArchiver* Arc)
    : FCompressedStream(Stream), FArc(Arc)
{
    FIsCustomStream = Arc && Stream != Arc->FCompressedStream;
    ResetDir();
    if (!bCreate || !Arc)
        return;
    Arc->FVolumeNumberInfo->FVolumeNumber = 0;
    Arc->FVolumeNumberInfo->FVolumeKind = vnkFirst;
    if (Arc->SFXStub.empty())
        return;
    TFileStream Stub(Arc->SFXStub, fmOpenRead | fmShareDenyNone);
    int64_t Limit = Arc->SpanningMode() != smNone ? Arc->GetVolumeSize(0) : -1;
    if (Limit > 0 && Stub.GetSize() > Limit)
        throw EZFException(47, Arc);
    FCompressedStream->SetSize(0);
    FCompressedStream->SetPosition(0);
    Stub.SetPosition(0);
    FCompressedStream->CopyFrom(Stub, Stub.GetSize());
    StubSize = Stub.GetSize();
}

bool TZFDirManager::OEMFileNames() const
{
    return FArc ? FArc->Options().OEMFileNames : false;
}

bool TZFDirManager::OpenCorrupted() const
{
    return FArc ? FArc->OpenCorruptedArchives : false;
}

bool TZFDirManager::Spanning() const
{
    return FArc && FArc->SpanningMode() != smNone;
}

void TZFDirManager::ResetDir()
{
    CDir.Clear();
    Damaged = false;
    Rebuilt = false;
    PlacesChecked = false;
    ResetScan();
    FZip64 = false;
    CentralDirEnd = TZFZipCentralDirEnd();
    Zip64CentralDirEnd = TZFZip64CentralDirEnd();
    Zip64CentralDirEndLocator = TZFZip64CentralDirEndLocator();
    CentralDirEndPosition = -1;
}

int64_t TZFDirManager::LocalHeaderOffset(const TDirItem& Item)
{
    return Item.CentralDir.relOffsetLH == Zip64Marker32 ? int64_t(Item.Zip64ExtInfo.relOffsetLH)
                                                        : int64_t(Item.CentralDir.relOffsetLH);
}

int64_t TZFDirManager::CompressedSizeOf(const TDirItem& Item)
{
    return Item.CentralDir.compSize == Zip64Marker32 ? int64_t(Item.Zip64ExtInfo.compSize)
                                                     : int64_t(Item.CentralDir.compSize);
}

int64_t TZFDirManager::UncompressedSizeOf(const TDirItem& Item)
{
    return Item.CentralDir.unCompSize == Zip64Marker32 ? int64_t(Item.Zip64ExtInfo.uncompSize)
                                                       : int64_t(Item.CentralDir.unCompSize);
}

bool TZFDirManager::IsFolder(const TDirItem& Item)
{
    if (!Item.Name.empty() && (Item.Name.back() == L'/' || Item.Name.back() == L'\\'))
        return true;
    return (Item.CentralDir.externalAttr & 0x10) && CompressedSizeOf(Item) == 0 &&
           UncompressedSizeOf(Item) == 0;
}

bool TZFDirManager::FindCentralDirEnd(TZFZipCentralDirEnd& End, int64_t& Position, uint32_t Signature)
{
    Position = -1;
    ArchiveComment.clear();
    End = TZFZipCentralDirEnd();
    End.signature = 0;
    TStream& S = *FCompressedStream;
    int64_t Saved = S.GetPosition();
    int64_t Size = StreamSize(S);
    int64_t W = std::min(Size, EndRecordSearchWindow);
    if (W < 4)
        return false;
    std::vector<uint8_t> Buf(static_cast<size_t>(W));
    if (!ReadAt(S, Size - W, Buf.data(), int32_t(W))) {
        S.SetPosition(Saved);
        return false;
    }
    uint8_t Sig[4];
    std::memcpy(Sig, &Signature, 4);
    for (int64_t I = W - 4; I >= 0; --I) {
        const uint8_t* P = Buf.data() + I;
        if (P[0] != Sig[0] || P[1] != Sig[1] || P[2] != Sig[2] || P[3] != Sig[3])
            continue;
        int64_t X = Size - W + I;
        if (Size - X < int64_t(sizeof(TZFZipCentralDirEnd)))
            continue;
        TZFZipCentralDirEnd C;
        std::memcpy(&C, P, sizeof(C));
        int64_t AfterRecord = X + int64_t(sizeof(C));
        if (C.startDiskNumber > C.diskNumber || C.entriesOnDisk > C.entriesCentralDir)
            continue;
        // The directory of a split archive may start on an earlier volume, at any offset there.
        if (C.startDiskNumber == C.diskNumber && C.offsetStartDir != Zip64Marker32 &&
            int64_t(C.offsetStartDir) >= AfterRecord)
            continue;
        // With its offset in the Zip64 record (a tool that always writes Zip64) the directory must still
        // fit in front of the record.
        if (!(C.startDiskNumber < C.diskNumber || C.centralDirSize == Zip64Marker32) &&
            int64_t(C.centralDirSize) >=
                AfterRecord - (C.offsetStartDir == Zip64Marker32 ? 0 : int64_t(C.offsetStartDir)))
            continue;
        if (int64_t(C.commentLength) > Size - AfterRecord)
            continue;
        End = C;
        if (C.commentLength > 0) {
            ArchiveComment.assign(C.commentLength, '\0');
            ReadAt(S, AfterRecord, ArchiveComment.data(), C.commentLength);
        }
        Position = X;
        S.SetPosition(Saved);
        return true;
    }
    S.SetPosition(Saved);
    return false;
}

bool TZFDirManager::HasCentralDirEnd()
{
    int64_t Position = -1;
    bool Found = FindCentralDirEnd(CentralDirEnd, Position, ZipCentralDirEndSignature);
    CentralDirEndPosition = Position;
    return Found || OpenCorrupted();
}

bool TZFDirManager::IsSFXArchive()
{
    return CDir.Count() > 0 && CDir.ItemPtr(0)->CentralDir.relOffsetLH != 0;
}

bool TZFDirManager::IsEncrypted()
{
    return CDir.Count() > 0 && (CDir.ItemPtr(0)->CentralDir.genPurposeFlag & ZipFlagEncrypted);
}

void TZFDirManager::ApplyStubOffset(int64_t By)
{
    for (int32_t I = 0; I < CDir.Count(); ++I) {
        // Folders have local headers too: they move with the rest, or a reader finds no header there.
        TDirItem& Item = *CDir.ItemPtr(I);
        // An entry whose position lives in the Zip64 field keeps its marker and moves in the Zip64 value.
        if (Item.CentralDir.relOffsetLH == Zip64Marker32)
            Item.Zip64ExtInfo.relOffsetLH += uint64_t(By);
        else {
            uint64_t N = uint64_t(Item.CentralDir.relOffsetLH) + uint64_t(By);
            if (N >= Zip64Marker32) {
                Item.CentralDir.relOffsetLH = Zip64Marker32;
                Item.Zip64ExtInfo.relOffsetLH = N;
                Item.bHugeFile = true;
            } else {
                Item.CentralDir.relOffsetLH = uint32_t(N);
                Item.Zip64ExtInfo.relOffsetLH = N;
            }
        }
    }
}

void TZFDirManager::LoadDir()
{
    ResetDir();
    StubSize = 0;
    TStream* S = FCompressedStream;
    int64_t P = -1;
    if (!FindCentralDirEnd(CentralDirEnd, P, ZipCentralDirEndSignature)) {
        RecoverDir();
        return;
    }
    CentralDirEndPosition = P;
    if (P > 20) {
        TZFZip64CentralDirEndLocator L;
        if (ReadAt(*S, P - 20, &L, sizeof(L)) && L.signature == Zip64CentralDirEndLocatorSignature) {
            Zip64CentralDirEndLocator = L;
            FZip64 = true;
            P -= 20;
        }
    }
    if (FZip64) {
        TZFZip64CentralDirEnd E;
        // An offset of 2^63 or more reads as negative: no record can be there.
        if (P > 56 && int64_t(Zip64CentralDirEndLocator.offsetStartDirEnd) >= 0 &&
            ReadAt(*S, int64_t(Zip64CentralDirEndLocator.offsetStartDirEnd), &E, sizeof(E)) &&
            E.signature == Zip64CentralDirEndSignature) {
            Zip64CentralDirEnd = E;
            P -= 56;
        } else
            throw EZFException(40, FArc);
    }
    if (!FZip64 && CentralDirEnd.entriesCentralDir == 0xFFFF) {
        RecoverDir();
        return;
    }
    // Sizes and counts of 2^63 and more read as negative here, and are refused as such below.
    const int64_t DirSize =
        FZip64 ? int64_t(Zip64CentralDirEnd.centralDirSize) : int64_t(CentralDirEnd.centralDirSize);
    const int64_t Count =
        FZip64 ? int64_t(Zip64CentralDirEnd.entriesCentralDir) : int64_t(CentralDirEnd.entriesCentralDir);
    const TZFZipCentralDirEnd& E = CentralDirEnd;
    int64_t StartVolume = E.startDiskNumber != Zip64Marker16 ? E.startDiskNumber
                          : FZip64                           ? int64_t(Zip64CentralDirEnd.startDiskNumber)
                                                             : 0;
    int64_t LastVolume = E.diskNumber != Zip64Marker16 ? E.diskNumber
                         : FZip64 ? int64_t(Zip64CentralDirEndLocator.totalNumberOfDisks) - 1
                                  : 0;
    // On volumes the directory is found by its stored volume and offset; in a single file by its size
    // back from the end record, so that a stub in front of the archive needs no stored offset.
    const bool Volumes = Spanning() && !FIsCustomStream;
    int64_t Start = P - DirSize;
    if (Volumes) {
        TZFVolumeNumberInfo& Open = *FArc->FVolumeNumberInfo;
        Open.FLastVolumeNumber = int32_t(LastVolume);
        if (Open.FVolumeKind == vnkLast)
            Open.FVolumeNumber = int32_t(LastVolume);
        TZFVolumeNumberInfo Wanted;
        Wanted.FLastVolumeNumber = int32_t(LastVolume);
        Wanted.SetVolumeNumber(int32_t(StartVolume));
        FArc->OpenVolume(Wanted);
        FCompressedStream = S = FArc->FCompressedStream;
        Start = FZip64 ? int64_t(Zip64CentralDirEnd.offsetStartDir) : int64_t(E.offsetStartDir);
    }
    try {
        if (DirSize < 0 || Start < 0 || Start > StreamSize(*S) || (Volumes && DirSize > MaxDirectoryInMemory))
            throw EZFException(35, FArc);
        CentralDirOffset = Start;
        bool OEM = OEMFileNames();
        // The directory is read by its size, as other readers do; the end record's count is a second
        // opinion. More records than counted (a count cut to 0, or one of 2^63 read as negative) are
        // damage to report, never entries to drop; fewer are a directory cut short, rebuilt from the
        // local headers where damaged archives are opened.
        auto ReadAll = [&](TStream& From, int64_t End) {
            const int64_t MaxRecords = DirSize / int64_t(sizeof(TZFZipCentralDir));
            CDir.SetCount(int32_t(std::clamp<int64_t>(Count, 0, std::min<int64_t>(MaxRecords, 0x7FFFFFFF))));
            int32_t N = 0;
            while (End - From.GetPosition() >= int64_t(sizeof(TZFZipCentralDir))) {
                // Bytes after the counted records that are no record are left alone, as they always were.
                if (N >= Count) {
                    uint32_t Signature = 0;
                    From.ReadBuffer(&Signature, sizeof(Signature));
                    From.Seek(-int64_t(sizeof(Signature)), soCurrent);
                    if (Signature != ZipCentralDirSignature)
                        break;
                }
                TDirItem Item;
                ReadCentralRecord(From, Item, OEM);
                String Name = Item.Name;
                Item.Name.clear();
                if (N == INT32_MAX)
                    throw EZFException(35, FArc);
                if (N >= CDir.Count())
                    CDir.SetCount(N + 1);
                CDir.SetItem(N, Item);
                CDir.SetItemName(N, Name);
                ++N;
            }
            if (N < Count)
                throw EZFException(35, FArc);
            // What the directory's size covers past the last record read. Room for another record there is
            // a directory misread (its size or its count damaged, a record's signature lost): opening it
            // as if those records were not there would drop entries without a word, so it is rebuilt
            // from the local headers where damaged archives open, and refused elsewhere. A digital
            // signature record may close a directory; anything else there is damage to report.
            int64_t Left = End - From.GetPosition();
            if (Left >= 6) {
                uint32_t Signature = 0;
                uint16_t Length = 0;
                From.ReadBuffer(&Signature, sizeof(Signature));
                From.ReadBuffer(&Length, sizeof(Length));
                if (Signature == ZipDigitalSignatureSignature && Length == Left - 6)
                    Left = 0;
            }
            if (Left >= int64_t(sizeof(TZFZipCentralDir)))
                throw EZFException(35, FArc);
            Damaged = Damaged || N != Count || Left > 0;
        };
        if (DirSize <= MaxDirectoryInMemory) {
            // Records of a split directory may run over the end of a volume: the whole directory is
            // gathered first.
            TMemoryStream Dir;
            Dir.SetSize(DirSize);
            S->SetPosition(Start);
            if (Volumes) {
                if (!FArc->ReadFromVolumes(Dir.Memory(), DirSize))
                    throw EZFException(35, FArc);
                FCompressedStream = S = FArc->FCompressedStream;
            } else if (DirSize > 0)
                S->ReadBuffer(Dir.Memory(), int32_t(DirSize));
            Dir.SetPosition(0);
            ReadAll(Dir, DirSize);
        } else {
            S->SetPosition(Start);
            ReadAll(*S, Start + DirSize);
        }
    } catch (...) {
        if (!OpenCorrupted())
            throw;
        RecoverDir();
        return;
    }
    if (!OpenCorrupted() && !Spanning()) {
        int64_t Sum = 0;
        for (int32_t I = 0; I < CDir.Count(); ++I)
            Sum += CompressedSizeOf(*CDir.ItemPtr(I));
        if (Sum > StreamSize(*S))
            throw EZFException(57, FArc);
    }
    if (LastVolume != 0)
        return;
    FindStubSize(P);
    CheckEntryPlaces();
    if (FOffsetShift > 0) {
        ApplyStubOffset(FOffsetShift);
        CheckEntryPlaces();
        return;
    }
    if (FOffsetShift == 0)
        return;
    // Offsets that leave the stub out put the first entry with data (in the file's order) in front of it.
    bool Included = true;
    int64_t FirstData = -1;
    for (int32_t I = 0; I < CDir.Count(); ++I) {
        const TDirItem& Item = *CDir.ItemPtr(I);
        if (Item.CentralDir.compSize != 0 && (FirstData < 0 || LocalHeaderOffset(Item) < FirstData))
            FirstData = LocalHeaderOffset(Item);
    }
    if (FirstData >= 0)
        Included = FirstData >= StubSize;
    if (!Included) {
        ApplyStubOffset(StubSize);
        CheckEntryPlaces();
    }
}

bool TZFDirManager::OwnHeaderAt(const TDirItem& Item, int64_t Offset)
{
    TZFZipLocalHeader LH;
    const uint8_t* Header = ScanBytes(Offset, int32_t(sizeof(LH)));
    if (!Header)
        return false;
    std::memcpy(&LH, Header, sizeof(LH));
    if (LH.signature != ZipLocalHeaderSignature)
        return false;
    if (!Item.NameStored)
        return true;
    if (LH.nameLength != Item.StoredName.size())
        return false;
    const uint8_t* Name = ScanBytes(Offset + int64_t(sizeof(LH)), LH.nameLength);
    return Name && std::memcmp(Name, Item.StoredName.data(), LH.nameLength) == 0;
}

bool TZFDirManager::OwnerLocalFits(const TDirItem& Item, int64_t Offset, int64_t Next)
{
    TZFZipLocalHeader LH;
    const uint8_t* Header = ScanBytes(Offset, int32_t(sizeof(LH)));
    if (!Header)
        return false;
    std::memcpy(&LH, Header, sizeof(LH));
    const int64_t DataStart = Offset + int64_t(sizeof(LH)) + LH.nameLength + LH.extraLength;
    if (LH.genPurposeFlag & ZipFlagDataDescriptor) {
        // A streamed entry's size is in its descriptor: one that ends where the next header begins and
        // gives the distance from the data's start as the size (with the record's check sum) ends it there.
        for (int64_t Length : {16, 12, 24, 20}) {
            const int64_t At = Next - Length;
            const uint8_t* D = At >= DataStart ? ScanBytes(At, int32_t(Length)) : nullptr;
            if (!D)
                continue;
            const bool Signed = Length == 16 || Length == 24;
            uint32_t Signature = 0, Crc = 0;
            std::memcpy(&Signature, D, 4);
            std::memcpy(&Crc, D + (Signed ? 4 : 0), 4);
            uint64_t Comp = 0;
            std::memcpy(&Comp, D + (Signed ? 8 : 4), Length > 16 ? 8 : 4);
            if ((!Signed || Signature == ZipDataDescriptorSignature) &&
                (Crc == Item.CentralDir.crc32 || Item.CentralDir.compMethod == ZipMethodAes) &&
                int64_t(Comp) == At - DataStart && int64_t(Comp) != CompressedSizeOf(Item))
                return true;
        }
        return false;
    }
    uint64_t Local = LH.compSize;
    if (LH.compSize == Zip64Marker32) {
        const uint8_t* Extra = ScanBytes(Offset + int64_t(sizeof(LH)) + LH.nameLength, LH.extraLength);
        if (!Extra)
            return false;
        bool Found = false;
        ForEachExtraField(std::vector<uint8_t>(Extra, Extra + LH.extraLength),
                          [&](uint16_t Id, const uint8_t* Data, size_t Size) {
                              if (Id != Zip64ExtraFieldID || Found)
                                  return;
                              Found = true;
                              const size_t Pos = LH.unCompSize == Zip64Marker32 ? 8 : 0;
                              if (Pos + 8 <= Size)
                                  std::memcpy(&Local, Data + Pos, 8);
                          });
        if (Local == Zip64Marker32)
            return false;
    }
    return int64_t(Local) != CompressedSizeOf(Item) && DataStart <= Next &&
           Local <= uint64_t(Next - DataStart);
}

void TZFDirManager::CheckEntryPlaces()
{
    if (Spanning() && !FIsCustomStream)
        return;
    const int64_t Size = StreamSize(*FCompressedStream);
    std::vector<std::pair<int64_t, int32_t>> Places;
    Places.reserve(size_t(CDir.Count()));
    for (int32_t I = 0; I < CDir.Count(); ++I) {
        TDirItem& Item = *CDir.ItemPtr(I);
        Item.Overlapping = false;
        int64_t Offset = LocalHeaderOffset(Item);
        if (Offset < 0 || Offset > Size - int64_t(sizeof(TZFZipLocalHeader)))
            Damaged = true;
        else
            Places.push_back({Offset, I});
    }
    // An entry whose header lies before the end of an earlier entry's data shares that data: a damaged
    // directory, or one built to make a few bytes unpack into many entries. The later one is the one to
    // blame, unless only it has its own header where its record says: then the earlier record points at
    // no entry (a damaged offset into data or a stub), and the span it claims is no one's.
    std::sort(Places.begin(), Places.end());
    int64_t End = -1, EndBefore = -1;
    int32_t Owner = -1;
    int8_t OwnerHeader = -1; // unknown until an overlap asks
    for (const auto& [Offset, I] : Places) {
        TDirItem& Item = *CDir.ItemPtr(I);
        const int64_t Span =
            Offset + int64_t(sizeof(TZFZipLocalHeader)) + std::max<int64_t>(CompressedSizeOf(Item), 0);
        if (Offset < End) {
            Damaged = true;
            if (OwnerHeader < 0)
                OwnerHeader =
                    OwnHeaderAt(*CDir.ItemPtr(Owner), LocalHeaderOffset(*CDir.ItemPtr(Owner))) ? 1 : 0;
            // So too when the earlier entry's own header gives a size that ends before this one: its
            // record's size is the wrong one, and the entry behind it is sound.
            const bool OwnerFits =
                OwnerHeader == 1 &&
                OwnerLocalFits(*CDir.ItemPtr(Owner), LocalHeaderOffset(*CDir.ItemPtr(Owner)), Offset);
            if ((OwnerHeader == 0 || OwnerFits) && Offset >= EndBefore && OwnHeaderAt(Item, Offset)) {
                CDir.ItemPtr(Owner)->Overlapping = true;
                End = EndBefore;
            } else
                Item.Overlapping = true;
        }
        if (Span > End) {
            EndBefore = End;
            End = Span;
            Owner = I;
            OwnerHeader = -1;
        }
    }
}

int32_t TZFDirManager::MisplacedEntry()
{
    if (PlacesChecked || (Spanning() && !FIsCustomStream))
        return -1;
    MisplacedReason.clear();
    TStream& S = *FCompressedStream;
    const int64_t Size = StreamSize(S);
    const int64_t Limit = std::min(CentralDirOffset, Size);
    std::vector<std::pair<int64_t, int32_t>> Places;
    Places.reserve(size_t(CDir.Count()));
    for (int32_t I = 0; I < CDir.Count(); ++I)
        Places.push_back({LocalHeaderOffset(*CDir.ItemPtr(I)), I});
    std::sort(Places.begin(), Places.end());
    // Headers are read a run at a time, each with the name its record gives it: each read reaches the last
    // header that starts within the next 64 KiB, so small entries cost one read for many and a large one a
    // read of its header alone.
    constexpr int64_t Reach = 1 << 16;
    constexpr int64_t HeaderSize = int64_t(sizeof(TZFZipLocalHeader));
    auto NameSize = [&](size_t K) { return int64_t(CDir.ItemPtr(Places[K].second)->StoredName.size()); };
    std::vector<uint8_t> Window;
    int64_t WindowStart = 0;
    int64_t End = StubSize;
    const int64_t Saved = S.GetPosition();
    int32_t Misplaced = -1;
    for (size_t K = 0; K < Places.size() && Misplaced < 0; ++K) {
        const auto [Offset, I] = Places[K];
        if (Offset < End || Offset > Limit - HeaderSize) {
            Misplaced = I;
            break;
        }
        if (Offset < WindowStart ||
            Offset + HeaderSize + NameSize(K) > WindowStart + int64_t(Window.size())) {
            int64_t Until = Offset + HeaderSize + NameSize(K);
            for (size_t N = K + 1; N < Places.size() && Places[N].first - Offset <= Reach - HeaderSize; ++N)
                Until = std::max(Until, Places[N].first + HeaderSize + NameSize(N));
            Until = std::min(Until, Limit);
            Window.resize(size_t(Until - Offset));
            WindowStart = Offset;
            if (!ReadAt(S, Offset, Window.data(), int32_t(Window.size()))) {
                Misplaced = I;
                break;
            }
        }
        TZFZipLocalHeader LH;
        std::memcpy(&LH, Window.data() + (Offset - WindowStart), sizeof(LH));
        if (LH.signature != ZipLocalHeaderSignature) {
            Misplaced = I;
            break;
        }
        TDirItem& Item = *CDir.ItemPtr(I);
        const uint8_t* LocalName = Offset + HeaderSize + LH.nameLength <= WindowStart + int64_t(Window.size())
                                       ? Window.data() + (Offset - WindowStart) + HeaderSize
                                       : nullptr;
        MisplacedReason = RecordsDisagree(Item, LH, LocalName, Offset);
        const int64_t Data = CompressedSizeOf(Item);
        if (!MisplacedReason.empty() || Data < 0 || Data > Limit)
            Misplaced = I;
        else {
            End = Offset + HeaderSize + LH.nameLength + LH.extraLength + Data;
            if (End > Limit)
                Misplaced = I;
        }
    }
    S.SetPosition(Saved);
    PlacesChecked = Misplaced < 0;
    return Misplaced;
}

String TZFDirManager::RecordsDisagree(TDirItem& Item, const TZFZipLocalHeader& LH, const uint8_t* LocalName,
                                      int64_t Offset)
{
    const TZFZipCentralDir& CD = Item.CentralDir;
    // Sizes marked as living in the record's Zip64 field that the field does not hold are taken from the
    // local header, which readers go by to find the data: an update moves the entry whole or not at all.
    const uint8_t Missing = Item.Zip64Missing & (Zip64Uncompressed | Zip64Compressed);
    std::vector<uint8_t> Extra;
    bool ExtraRead = false;
    auto LocalExtra = [&]() -> const std::vector<uint8_t>& {
        if (!ExtraRead) {
            ExtraRead = true;
            Extra.resize(LH.extraLength);
            if (!Extra.empty() && !ReadAt(*FCompressedStream, Offset + int64_t(sizeof(LH)) + LH.nameLength,
                                          Extra.data(), int32_t(Extra.size())))
                Extra.clear();
        }
        return Extra;
    };
    // The sizes the local header resolves to: its own fields, or for a marked one what its first Zip64
    // field gives (readers take the first and pass over any later one).
    uint64_t Local[2] = {LH.unCompSize, LH.compSize};
    bool Known[2] = {LH.unCompSize != Zip64Marker32, LH.compSize != Zip64Marker32};
    if ((!Known[0] || !Known[1]) && !LocalExtra().empty()) {
        bool Taken = false;
        ForEachExtraField(Extra, [&](uint16_t Id, const uint8_t* Data, size_t Size) {
            if (Id != Zip64ExtraFieldID || Taken)
                return;
            Taken = true;
            size_t Pos = 0;
            for (int V = 0; V < 2; ++V)
                if (!Known[V] && Pos + 8 <= Size) {
                    std::memcpy(&Local[V], Data + Pos, 8);
                    Known[V] = true;
                    Pos += 8;
                }
        });
    }
    // Sizes a streaming writer left for its data descriptor are in neither header.
    const bool Streamed = (LH.genPurposeFlag & ZipFlagDataDescriptor) && Known[1] && Local[1] == 0;
    if (Missing) {
        if ((Missing & Zip64Compressed) && (!Known[1] || Streamed))
            return L"neither its directory record nor its local header gives its size";
        if ((Missing & Zip64Uncompressed) && Known[0] && !Streamed)
            Item.Zip64ExtInfo.uncompSize = Local[0];
        if (Missing & Zip64Compressed)
            Item.Zip64ExtInfo.compSize = Local[1];
    }
    // Other tools read a damaged directory through the local headers: an entry whose two records tell two
    // stories would be read otherwise once an update writes its record into a directory that looks sound.
    const wchar_t* Different = nullptr;
    if (Item.NameStored &&
        (LH.nameLength != Item.StoredName.size() ||
         (LocalName &&
          ZipNamesDisagree(RawByteString(reinterpret_cast<const char*>(LocalName), LH.nameLength),
                           LH.genPurposeFlag, Item.StoredName, CD.genPurposeFlag))))
        Different = L"names";
    else if (LH.compMethod != CD.compMethod)
        Different = L"compression methods";
    else if ((LH.genPurposeFlag ^ CD.genPurposeFlag) & ZipFlagEncrypted)
        Different = L"encryption flags";
    else if (!(LH.genPurposeFlag & ZipFlagDataDescriptor)) {
        // A check sum of an AES entry may be left out of either header; sizes and sums of a streamed
        // entry follow its data.
        if (LH.crc32 != CD.crc32 && CD.compMethod != ZipMethodAes)
            Different = L"check sums";
        // The values each record resolves to are compared, never their markers: a record whose Zip64
        // field says one size and a header that says another disagree whatever their 32-bit fields hold.
        else if ((Known[1] && int64_t(Local[1]) != CompressedSizeOf(Item)) ||
                 (Known[0] && int64_t(Local[0]) != UncompressedSizeOf(Item)))
            Different = L"sizes";
    } else if (const int64_t Comp = CompressedSizeOf(Item); Comp >= 0) {
        // A streamed entry is copied by its record's size with the descriptor behind it, and readers that
        // walk the headers find its end by that descriptor: the descriptor where the record's size leads
        // must give what the record does, or the copy would cut the data or carry another entry's bytes.
        const int64_t At = Offset + int64_t(sizeof(LH)) + LH.nameLength + LH.extraLength + Comp;
        uint8_t Bytes[24] = {};
        const int64_t Left = StreamSize(*FCompressedStream) - At;
        int32_t Count = At < 0 || Left <= 0 ? 0 : int32_t(std::min<int64_t>(Left, sizeof(Bytes)));
        if (Count && !ReadAt(*FCompressedStream, At, Bytes, Count))
            Count = 0;
        const bool UncompKnown = !(Missing & Zip64Uncompressed) || (Known[0] && !Streamed);
        switch (DescriptorDiffers(Bytes, size_t(Count), CD.crc32, CD.compMethod != ZipMethodAes,
                                  uint64_t(Comp), uint64_t(UncompressedSizeOf(Item)), UncompKnown)) {
        case 1:
            return L"its directory record and its data descriptor give different check sums";
        case 2:
            return L"its directory record and its data descriptor give different sizes";
        default:
            break;
        }
    }
    if (!Different && CD.compMethod == ZipMethodAes)
        Different = AesFieldsDisagree(Item, LocalExtra());
    if (!Different)
        return String();
    return String(L"its directory record and its local header give different ") + Different;
}

const wchar_t* TZFDirManager::AesFieldsDisagree(TDirItem& Item, const std::vector<uint8_t>& LocalExtra)
{
    // An AES entry is read by its encryption field: key strength, vendor version (whether the check sum
    // counts) and the real method. Readers that find the directory sound go by the record's field, those
    // that read a damaged one by the local header's: an update must not turn one into the other. A
    // record whose field is gone or cannot be read takes the local header's, which the data was written
    // with; two readable fields that differ are refused.
    std::vector<uint8_t> Local;
    bool LocalReadable = false;
    ForEachExtraField(LocalExtra, [&](uint16_t Id, const uint8_t* Data, size_t Size) {
        if (Id == AesExtraFieldID && Local.empty() && !LocalReadable) {
            Local.assign(Data, Data + Size);
            LocalReadable = IsReadableAesField(Data, Size);
        }
    });
    auto Central =
        std::find_if(Item.ExtraFields.begin(), Item.ExtraFields.end(),
                     [](const TZFExtraFieldDataBlock& B) { return B.headerID == AesExtraFieldID; });
    const bool CentralReadable =
        Central != Item.ExtraFields.end() && IsReadableAesField(Central->pData.data(), Central->pData.size());
    if (CentralReadable)
        return LocalReadable && Local != Central->pData ? L"encryption fields" : nullptr;
    if (!LocalReadable)
        return nullptr;
    // A record whose other fields leave no room for the field cannot take it: refused like a difference.
    const std::vector<TZFExtraFieldDataBlock> Kept = Item.ExtraFields;
    if (Central == Item.ExtraFields.end()) {
        Item.ExtraFields.emplace_back();
        Central = Item.ExtraFields.end() - 1;
        Central->headerID = AesExtraFieldID;
    }
    Central->pData = Local;
    Central->dataSize = uint16_t(Local.size());
    if (CentralExtraFields(Item).size() > ZipMaxExtraBytes) {
        Item.ExtraFields = Kept;
        return L"encryption fields";
    }
    ApplyAesField(Item, Local.data(), Local.size());
    return nullptr;
}

std::vector<int64_t> TZFDirManager::ListSignatures(uint32_t Signature)
{
    // Bounded so that a file made of nothing but signatures cannot take memory without end.
    constexpr size_t MaxListed = size_t(1) << 22;
    TStream& S = *FCompressedStream;
    const int64_t Size = StreamSize(S);
    std::vector<int64_t> Out;
    std::vector<uint8_t> Buf(size_t(1) << 20);
    uint8_t Sig[4];
    std::memcpy(Sig, &Signature, 4);
    for (int64_t Pos = 0; Pos + 4 <= Size && Out.size() < MaxListed;) {
        const int32_t N = int32_t(std::min<int64_t>(int64_t(Buf.size()), Size - Pos));
        if (!ReadAt(S, Pos, Buf.data(), N))
            break;
        for (int32_t I = 0; I + 4 <= N && Out.size() < MaxListed; ++I)
            if (Buf[size_t(I)] == Sig[0] && Buf[size_t(I) + 1] == Sig[1] && Buf[size_t(I) + 2] == Sig[2] &&
                Buf[size_t(I) + 3] == Sig[3])
                Out.push_back(Pos + I);
        if (Pos + N >= Size)
            break;
        Pos += N - 3; // blocks overlap so a signature across their border is seen
    }
    return Out;
}

void TZFDirManager::ResetScan()
{
    FScanCache.clear();
    FScanStart = -1;
    FScanSize = -1;
}

const uint8_t* TZFDirManager::ScanBytes(int64_t Position, int32_t Count)
{
    TStream& S = *FCompressedStream;
    if (FScanSize < 0)
        FScanSize = StreamSize(S);
    if (Position < 0 || Count < 0 || Position > FScanSize - Count)
        return nullptr;
    if (FScanStart < 0 || Position < FScanStart ||
        Position + Count > FScanStart + int64_t(FScanCache.size())) {
        constexpr int64_t Window = 1 << 20;
        const int32_t N = int32_t(std::min<int64_t>(std::max<int64_t>(Window, Count), FScanSize - Position));
        const int64_t Saved = S.GetPosition();
        FScanCache.resize(size_t(N));
        const bool Ok = ReadAt(S, Position, FScanCache.data(), N);
        S.SetPosition(Saved);
        if (!Ok) {
            ResetScan();
            return nullptr;
        }
        FScanStart = Position;
    }
    return FScanCache.data() + (Position - FScanStart);
}

int64_t TZFDirManager::FindSignature(uint32_t Signature, int64_t From, int32_t BlockSize)
{
    // Searches go on from where the last one stopped, through the window of ScanBytes, so each byte is
    // read about once however many signatures there are. BlockSize only says how little is worth a read.
    (void)BlockSize;
    uint8_t Sig[4];
    std::memcpy(Sig, &Signature, 4);
    int64_t Pos = std::max<int64_t>(From, 0);
    for (;;) {
        const uint8_t* Base = ScanBytes(Pos, 4);
        if (!Base)
            return -1;
        // Everything from Pos to the end of the window; the next window starts 3 bytes before that end so
        // that a signature across the border is seen.
        const int64_t Avail = FScanStart + int64_t(FScanCache.size()) - Pos;
        for (int64_t I = 0; I + 4 <= Avail; ++I) {
            const void* Hit = std::memchr(Base + I, Sig[0], size_t(Avail - 3 - I));
            if (!Hit)
                break;
            I = static_cast<const uint8_t*>(Hit) - Base;
            if (Base[I + 1] == Sig[1] && Base[I + 2] == Sig[2] && Base[I + 3] == Sig[3]) {
                const int64_t Result = Pos + I;
                if (Signature == ZipLocalHeaderSignature && FScanSize - Result < 30)
                    return -1;
                return Result;
            }
        }
        if (FScanStart + int64_t(FScanCache.size()) >= FScanSize)
            return -1;
        Pos = std::max(Pos, FScanStart + int64_t(FScanCache.size()) - 3);
    }
}

void TZFDirManager::RecoverDir()
{
    CDir.Clear();
    Damaged = Rebuilt = true;
    ResetScan();
    if (Spanning())
        throw EZFException(44, FArc);
    TStream& S = *FCompressedStream;
    const int64_t Size = StreamSize(S);
    int64_t P = FindSignature(ZipLocalHeaderSignature, 0);
    if (P < 0)
        throw EZFException(35, FArc);
    int32_t LostCount = 0, ReadableCount = 0;
    // Where every data descriptor signature lies, listed once when the first streamed entry needs it:
    // searching from each entry anew would take time growing with the square of the archive's size.
    std::vector<int64_t> Descriptors;
    bool DescriptorsListed = false;
    while (P >= 0) {
        TZFZipLocalHeader LH;
        int64_t Next = P + 4;
        const uint8_t* Header = ScanBytes(P, int32_t(sizeof(LH)));
        if (!Header)
            break;
        std::memcpy(&LH, Header, sizeof(LH));
        // A size marker 0xFFFFFFFF says the sizes are in the header's Zip64 field. A header cut inside
        // its name gives no entry: what name it would get is not there to read.
        bool Takeable = (int64_t(LH.compSize) < Size || LH.compSize == Zip64Marker32) &&
                        LH.extraLength <= 260 && P + 30 + int64_t(LH.nameLength) <= Size;
        // A header that cannot be taken is still an entry the archive shows signs of, and is kept as lost
        // so that extracting it says so; unless it is no header at all: a version no tool writes, or a
        // name past the end, is a signature inside other data.
        bool Plausible = (LH.extractVersion & 0xFF) <= 63 && LH.nameLength > 0 &&
                         P + 30 + int64_t(LH.nameLength) <= Size && LostCount < MaxLostItems;
        if (!Takeable && !Plausible) {
            P = FindSignature(ZipLocalHeaderSignature, Next);
            continue;
        }
        TDirItem Item;
        TZFZipCentralDir& CD = Item.CentralDir;
        CD.signature = LH.signature;
        CD.versionMadeBy = CD.extractVersion = LH.extractVersion;
        CD.genPurposeFlag = LH.genPurposeFlag;
        CD.compMethod = LH.compMethod;
        CD.lastModTime = LH.lastModTime;
        CD.lastModDate = LH.lastModDate;
        CD.crc32 = LH.crc32;
        CD.compSize = LH.compSize;
        CD.unCompSize = LH.unCompSize;
        CD.nameLength = LH.nameLength;
        CD.extraLength = Takeable ? LH.extraLength : 0;
        Item.CompressionMethod = LH.compMethod;
        RawByteString Name;
        if (LH.nameLength > 0)
            if (const uint8_t* Bytes = ScanBytes(P + 30, LH.nameLength))
                Name.assign(reinterpret_cast<const char*>(Bytes), LH.nameLength);
        // Local headers carry the name in the same bytes as the directory did, so it is decoded the same
        // way: the UTF-8 flag, else the OEM page when names are kept in it.
        Item.Name = DecodeZipName(Name, OEMFileNames(), LH.genPurposeFlag);
        Item.StoredName = std::move(Name);
        Item.NameStored = true;
        // An empty file is no folder: only a name ending in a separator marks a directory.
        bool IsDir = !Item.Name.empty() && (Item.Name.back() == L'/' || Item.Name.back() == L'\\');
        CD.externalAttr = IsDir ? 0x10 : 0x20;
        CD.relOffsetLH = uint32_t(P);
        if (Takeable && LH.extraLength > 0) {
            const int64_t ExtraStart = P + 30 + LH.nameLength;
            const int32_t Got = int32_t(std::clamp<int64_t>(Size - ExtraStart, 0, LH.extraLength));
            if (const uint8_t* Extra = ScanBytes(ExtraStart, Got))
                // A local Zip64 field carries both sizes whatever the markers say.
                LoadExtraFields(Item, Extra, size_t(Got));
        }
        if (!Item.bHugeFile) {
            Item.Zip64ExtInfo.uncompSize = CD.unCompSize;
            Item.Zip64ExtInfo.compSize = CD.compSize;
        }
        if (P >= int64_t(Zip64Marker32)) {
            CD.relOffsetLH = Zip64Marker32;
            Item.bHugeFile = true;
        }
        Item.Zip64ExtInfo.relOffsetLH = uint64_t(P);
        bool Readable = Takeable;
        if (Takeable && (LH.genPurposeFlag & 0x0008)) {
            // The sizes follow the data: the descriptor is the one whose size is its distance from
            // the data's start. A signature inside the data (or one planted there) that does not fit
            // is passed over; an entry without a fitting descriptor among the next few cannot be
            // read, rather than taken with sizes that belong to something else.
            if (!DescriptorsListed) {
                Descriptors = ListSignatures(ZipDataDescriptorSignature);
                DescriptorsListed = true;
            }
            const int64_t DataStart = P + 30 + LH.nameLength + LH.extraLength;
            Readable = false;
            auto D = std::lower_bound(Descriptors.begin(), Descriptors.end(), DataStart);
            for (int Tried = 0; D != Descriptors.end() && Tried < 16 && !Readable; ++D, ++Tried) {
                TZFZipDataDescriptor DD;
                uint64_t Sizes[2] = {};
                if (ReadAt(S, *D, &DD, sizeof(DD)) && int64_t(DD.compSize) == *D - DataStart) {
                    CD.crc32 = DD.crc32;
                    CD.compSize = DD.compSize;
                    CD.unCompSize = DD.unCompSize;
                    Item.Zip64ExtInfo.compSize = DD.compSize;
                    Item.Zip64ExtInfo.uncompSize = DD.unCompSize;
                    Readable = true;
                } else if (ReadAt(S, *D + 8, Sizes, sizeof(Sizes)) && Sizes[0] == uint64_t(*D - DataStart)) {
                    // A Zip64 descriptor: 8-byte sizes.
                    ReadAt(S, *D + 4, &CD.crc32, sizeof(CD.crc32));
                    CD.compSize = CD.unCompSize = Zip64Marker32;
                    Item.Zip64ExtInfo.compSize = Sizes[0];
                    Item.Zip64ExtInfo.uncompSize = Sizes[1];
                    Item.bHugeFile = true;
                    Readable = true;
                }
            }
        }
        // Data of known size is not searched for headers: a stored archive inside it is data, not
        // entries of ours.
        int64_t DataEnd = P + 30 + LH.nameLength + LH.extraLength + CompressedSizeOf(Item);
        if (Readable && !(LH.genPurposeFlag & 0x0008) && CompressedSizeOf(Item) > 0 && DataEnd <= Size)
            Next = std::max(Next, DataEnd);
        if (Readable || Plausible) {
            Item.Lost = !Readable;
            LostCount += Item.Lost ? 1 : 0;
            ReadableCount += Item.Lost ? 0 : 1;
            String ItemName = Item.Name;
            Item.Name.clear();
            int32_t Index = CDir.Count();
            CDir.SetCount(Index + 1);
            CDir.SetItem(Index, Item);
            CDir.SetItemName(Index, ItemName);
        }
        P = FindSignature(ZipLocalHeaderSignature, Next);
    }
    // Signatures with no entry to be had behind them are no archive: opening such a file fails, rather
    // than showing an archive that lists nothing and extracts nothing with success.
    if (ReadableCount == 0)
        throw EZFException(35, FArc);
    CentralDirOffset = Size;
}

void TZFDirManager::FindStubSize(int64_t P)
{
    FOffsetShift = -1;
    if (CDir.Count() == 0) {
        StubSize = P;
        return;
    }
    // The stub ends where the first entry in the file begins, which need not be the directory's first:
    // the directory may list the entries in any order.
    const int32_t Witnesses = std::min<int32_t>(CDir.Count(), MaxStubWitnesses);
    std::vector<int32_t> Order(size_t(CDir.Count()));
    for (int32_t I = 0; I < CDir.Count(); ++I)
        Order[size_t(I)] = I;
    std::partial_sort(Order.begin(), Order.begin() + Witnesses, Order.end(), [&](int32_t A, int32_t B) {
        return LocalHeaderOffset(*CDir.ItemPtr(A)) < LocalHeaderOffset(*CDir.ItemPtr(B));
    });
    const TDirItem& First = *CDir.ItemPtr(Order[0]);
    // A local header of that entry's kind.
    auto IsHeaderOf = [&](const TDirItem& Item, int64_t X) {
        const TZFZipCentralDir& CD = Item.CentralDir;
        TZFZipLocalHeader LH;
        const uint8_t* Header = ScanBytes(X, int32_t(sizeof(LH)));
        if (!Header)
            return false;
        std::memcpy(&LH, Header, sizeof(LH));
        return LH.signature == ZipLocalHeaderSignature &&
               X + int64_t(sizeof(LH)) + LH.nameLength <= FScanSize &&
               LH.extractVersion == CD.extractVersion && LH.compMethod == CD.compMethod &&
               LH.lastModTime == CD.lastModTime && LH.lastModDate == CD.lastModDate && LH.crc32 == CD.crc32 &&
               SameSize(LH.compSize, CD.compSize) && SameSize(LH.unCompSize, CD.unCompSize);
    };
    // How far the directory stands from where it says it stands is how far everything moved: an archive
    // behind a stub that its offsets leave out is found at once, however many signatures the stub holds.
    // A directory moved alone (bytes put between the entries and it) moved nothing else. The first
    // entries in the file's order are asked in turn which is so, each by its own header: one record with
    // a damaged offset must neither move every other entry nor make the stub end inside another entry.
    const int64_t Stored = FZip64 ? int64_t(Zip64CentralDirEnd.offsetStartDir)
                           : CentralDirEnd.offsetStartDir == Zip64Marker32
                               ? -1
                               : int64_t(CentralDirEnd.offsetStartDir);
    const int64_t Moved = Stored >= 0 && CentralDirOffset >= Stored ? CentralDirOffset - Stored : 0;
    for (int32_t K = 0; K < Witnesses; ++K) {
        const TDirItem& Item = *CDir.ItemPtr(Order[size_t(K)]);
        const int64_t Offset = LocalHeaderOffset(Item);
        for (const int64_t By : {Moved, int64_t(0)}) {
            if (Offset < 0 || !IsHeaderOf(Item, Offset + By))
                continue;
            FOffsetShift = By;
            StubSize = LocalHeaderOffset(First) + By;
            return;
        }
    }
    // Otherwise every signature from the first entry's offset on is a candidate.
    for (int64_t X = LocalHeaderOffset(First);; ++X) {
        X = FindSignature(ZipLocalHeaderSignature, X, 10000);
        if (X < 0)
            break;
        if (X == 0 || IsHeaderOf(First, X)) {
            StubSize = X;
            break;
        }
    }
}

void TZFDirManager::SaveDir(bool RecreateCDirEnd, TStream* Stream)
{
    if (Stream)
        FCompressedStream = Stream;
    const bool Volumes = Spanning() && !FIsCustomStream;
    TStream* S = FCompressedStream;
    int64_t Position = -1;
    if (!RecreateCDirEnd) {
        TZFZipCentralDirEnd Scratch;
        RawByteString Comment = ArchiveComment;
        int64_t Found = -1;
        if (FindCentralDirEnd(Scratch, Found, ZipCentralDirEndSignature))
            Position = Found - int64_t(CentralDirEnd.centralDirSize);
        ArchiveComment = Comment;
    }
    if (Position < 0)
        Position = StreamSize(*S);
    S->SetSize(Position);
    S->SetPosition(Position);
    TZFVolumeNumberInfo Single;
    TZFVolumeNumberInfo& Info = FArc ? *FArc->FVolumeNumberInfo : Single;
    auto CurrentVolume = [&] { return std::max(Info.FVolumeNumber, 0); };
    int64_t D = Position;
    int32_t StartVolume = CurrentVolume();
    int64_t Size = 0;

    // The records are collected and written in pieces: a directory of many entries would otherwise cost
    // several writes each. On volumes the collection goes to a volume whenever the next record would not
    // fit on it, so that no record is cut by a volume end.
    TMemoryStream Buffer;
    bool OEM = OEMFileNames();
    if (Volumes) {
        TMemoryStream Record;
        for (int32_t I = 0; I < CDir.Count(); ++I) {
            Record.Clear();
            WriteCentralRecord(Record, *CDir.ItemPtr(I), OEM);
            // The directory starts where its first record landed, which may be the next volume.
            TZFVolumePlace First;
            FArc->WriteToVolumesChecked(Record.Memory(), Record.GetSize(), &Buffer, 0, Info, S,
                                        I == 0 ? &First : nullptr);
            if (I == 0)
                D = First.Position, StartVolume = First.Volume;
            Size += Record.GetSize();
        }
    } else {
        for (int32_t I = 0; I < CDir.Count(); ++I) {
            WriteCentralRecord(Buffer, *CDir.ItemPtr(I), OEM);
            if (Buffer.GetSize() >= (8 << 20)) {
                Size += Buffer.GetSize();
                S->WriteBuffer(Buffer.Memory(), int32_t(Buffer.GetSize()));
                Buffer.Clear();
            }
        }
        Size += Buffer.GetSize();
        if (Buffer.GetSize() > 0)
            S->WriteBuffer(Buffer.Memory(), int32_t(Buffer.GetSize()));
        Buffer.Clear();
    }
    CentralDirOffset = D;

    // The end records go on one volume together, and they name the volume they are on.
    int64_t CommentLength = int64_t(std::min<size_t>(ArchiveComment.size(), 0xFFFF));
    if (Volumes && FArc->VolumeRoom(Info, *S, &Buffer) <
                       int64_t(sizeof(TZFZip64CentralDirEnd) + sizeof(TZFZip64CentralDirEndLocator) +
                               sizeof(TZFZipCentralDirEnd)) +
                           CommentLength)
        FArc->StartNextVolume(&Buffer, Info, S);
    int64_t Here = Volumes ? FArc->VolumePosition(*S, &Buffer) : S->GetPosition();
    int32_t Volume = CurrentVolume();
    TMemoryStream Tail;
    int64_t Count = CDir.Count();
    TZFZipCentralDirEnd& E = CentralDirEnd;
    E.signature = ZipCentralDirEndSignature;
    E.startDiskNumber = StartVolume > 0xFFFE ? 0xFFFF : uint16_t(StartVolume);
    E.diskNumber = Volume > 0xFFFE ? 0xFFFF : uint16_t(Volume);
    E.entriesOnDisk = E.entriesCentralDir = Count > 0xFFFE ? 0xFFFF : uint16_t(Count);
    E.centralDirSize = Size >= int64_t(Zip64Marker32) ? Zip64Marker32 : uint32_t(Size);
    E.offsetStartDir = D >= int64_t(Zip64Marker32) ? Zip64Marker32 : uint32_t(D);
    E.commentLength = uint16_t(CommentLength);
    FZip64 = false;
    if (Here >= int64_t(Zip64Marker32) || Count >= 0xFFFF || Volume > 0xFFFE) {
        TZFZip64CentralDirEnd& Z = Zip64CentralDirEnd;
        Z = TZFZip64CentralDirEnd();
        Z.diskNumber = uint32_t(Volume);
        Z.startDiskNumber = uint32_t(StartVolume);
        Z.entriesOnDisk = Z.entriesCentralDir = uint64_t(Count);
        Z.centralDirSize = uint64_t(Size);
        Z.offsetStartDir = uint64_t(D);
        TZFZip64CentralDirEndLocator& L = Zip64CentralDirEndLocator;
        L = TZFZip64CentralDirEndLocator();
        L.startDiskNumber = uint32_t(Volume);
        L.offsetStartDirEnd = uint64_t(Here);
        L.totalNumberOfDisks = uint32_t(Volume + 1);
        Tail.WriteBuffer(&Z, sizeof(Z));
        Tail.WriteBuffer(&L, sizeof(L));
        FZip64 = true;
    }
    CentralDirEndPosition = Here + Tail.GetSize();
    Tail.WriteBuffer(&E, sizeof(E));
    if (E.commentLength)
        Tail.WriteBuffer(ArchiveComment.data(), E.commentLength);
    if (!Volumes) {
        S->WriteBuffer(Tail.Memory(), int32_t(Tail.GetSize()));
        // The archive is complete only once its end record is in the file: a write collected on the way
        // that fails must fail the save.
        TZFArchiveStream::FlushStream(S);
        return;
    }
    // The room was made above; should even a fresh volume be too small, the records run over rather than
    // land on a volume other than the one they name.
    FArc->WriteToVolumesChecked(Tail.Memory(), Tail.GetSize(), &Buffer, -1, Info, S);
    if (Buffer.GetSize() > 0)
        S->WriteBuffer(Buffer.Memory(), int32_t(Buffer.GetSize()));
    Info.FLastVolumeNumber = Info.FVolumeNumber;
    FArc->GiveLastVolumeItsName();
    FCompressedStream = FArc->FCompressedStream;
}

void TZFDirManager::MergeWith(TZFDirManager& DMHandleToAdd)
{
    CDir.ClearTags();
    int32_t First = CDir.Count();
    CDir.Append(DMHandleToAdd.CDir);
    for (int32_t I = First; I < CDir.Count(); ++I) {
        TDirItem& Item = *CDir.ItemPtr(I);
        if (!Item.Tagged)
            continue;
        Item.Tagged = false;
        uint64_t N = uint64_t(Item.CentralDir.relOffsetLH) + uint64_t(CentralDirOffset);
        if (Item.CentralDir.relOffsetLH != Zip64Marker32 && N < Zip64Marker32)
            Item.CentralDir.relOffsetLH = uint32_t(N);
        else {
            uint64_t Old = Item.CentralDir.relOffsetLH == Zip64Marker32 ? Item.Zip64ExtInfo.relOffsetLH
                                                                        : Item.CentralDir.relOffsetLH;
            Item.bHugeFile = true;
            Item.CentralDir.relOffsetLH = Zip64Marker32;
            Item.Zip64ExtInfo.relOffsetLH = Old + uint64_t(CentralDirOffset);
        }
    }
}
