#include "zip/ZFItemPipeline.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <zlib.h>

#include "zip/ZFArchiveStream.h"
#include "zip/ZFCrc32.h"
#include "zip/ZFCrypt.h"
#include "zip/ZFExcept.h"
#include "zip/ZFZlib.h"

namespace {

// Ends a library stream however the item leaves, unless it was ended on purpose.
class TZStreamOwner {
public:
    explicit TZStreamOwner(bool Deflating) : FDeflating(Deflating) { std::memset(&Strm, 0, sizeof(Strm)); }
    ~TZStreamOwner()
    {
        if (FOpen)
            FDeflating ? deflateEnd(&Strm) : inflateEnd(&Strm);
    }
    // Raw deflate data, as zip entries hold it: no zlib header in front, no Adler-32 behind.
    void InitDeflate(int Level)
    {
        CCheck(deflateInit2(&Strm, Level, Z_DEFLATED, -ZFDeflateWindowBits, ZFDeflateMemLevel,
                            Z_DEFAULT_STRATEGY));
        FOpen = true;
    }
    // Raw mode also lets the library tell where the final block ends.
    void InitInflate()
    {
        DCheck(inflateInit2(&Strm, -ZFDeflateWindowBits));
        FOpen = true;
    }
    int End()
    {
        FOpen = false;
        return FDeflating ? deflateEnd(&Strm) : inflateEnd(&Strm);
    }
    z_stream Strm;

private:
    bool FDeflating;
    bool FOpen = false;
};

// Deflates one chunk into Out (replacing its content); non-final chunks are sync-flushed so their bytes
// can be written at once.
void DeflateChunk(z_stream& Strm, const uint8_t* In, int32_t Size, bool Last, std::vector<uint8_t>& Out)
{
    size_t Room = (size_t(Size) + size_t(Size) / 10 + 267) & ~size_t(255);
    Out.resize(Room);
    size_t Used = 0;
    Strm.next_in = const_cast<Bytef*>(In);
    Strm.avail_in = uInt(Size);
    for (;;) {
        if (Used == Out.size())
            Out.resize(Out.size() + 65536);
        Strm.next_out = Out.data() + Used;
        Strm.avail_out = uInt(Out.size() - Used);
        const uInt Before = Strm.avail_out;
        const int Rc = CCheck(deflate(&Strm, Last ? Z_FINISH : Z_SYNC_FLUSH));
        Used += Before - Strm.avail_out;
        if (Last ? Rc == Z_STREAM_END : (Strm.avail_in == 0 && Strm.avail_out != 0))
            break;
    }
    Out.resize(Used);
}

constexpr int64_t Max32 = 0xFFFFFFFFll;

// The vendor version of an entry's AES field: 1 (AE-1) or 2 (AE-2); 0 without the field.
uint16_t AesVendorVersionOf(const TDirItem& Item)
{
    for (const TZFExtraFieldDataBlock& B : Item.ExtraFields)
        if (B.headerID == AesExtraFieldID && B.pData.size() >= 2)
            return uint16_t(B.pData[0] | B.pData[1] << 8);
    return 0;
}

// A worker thread that runs the jobs handed to it one after the other, in the order they came. It waits
// on the system's slim lock and condition variables: under Wine they wait in the kernel directly, where
// the library's mutex and condition variable each ask Wine's server, a round trip per hand-over that a
// loaded machine makes slow.
class TWorkLane {
public:
    TWorkLane() : FThread([this] { Run(); }) {}
    // Jobs not yet begun are dropped; the one running is waited for, as it may use its caller's buffers.
    ~TWorkLane()
    {
        AcquireSRWLockExclusive(&FLock);
        FStop = true;
        FJobs.clear();
        ReleaseSRWLockExclusive(&FLock);
        WakeAllConditionVariable(&FWork);
        FThread.join();
    }
    TWorkLane(const TWorkLane&) = delete;
    TWorkLane& operator=(const TWorkLane&) = delete;

    // Returns the job's ticket, for WaitFor.
    uint64_t Post(std::function<void()> Job)
    {
        AcquireSRWLockExclusive(&FLock);
        FJobs.push_back(std::move(Job));
        const uint64_t Ticket = ++FPosted;
        ReleaseSRWLockExclusive(&FLock);
        WakeConditionVariable(&FWork);
        return Ticket;
    }
    // Waits until the job of Ticket and every earlier one have run; raises again what a job raised.
    void WaitFor(uint64_t Ticket)
    {
        AcquireSRWLockExclusive(&FLock);
        while (FDone < Ticket && !FError)
            SleepConditionVariableSRW(&FDoneSignal, &FLock, INFINITE, 0);
        std::exception_ptr Error = FError;
        ReleaseSRWLockExclusive(&FLock);
        if (Error)
            std::rethrow_exception(Error);
    }
    void WaitForAll() { WaitFor(FPosted); }
    // Whether the job of Ticket and every earlier one have run, without waiting.
    bool Finished(uint64_t Ticket)
    {
        AcquireSRWLockExclusive(&FLock);
        const bool Done = FDone >= Ticket;
        ReleaseSRWLockExclusive(&FLock);
        return Done;
    }

private:
    void Run()
    {
        for (;;) {
            AcquireSRWLockExclusive(&FLock);
            while (!FStop && FJobs.empty())
                SleepConditionVariableSRW(&FWork, &FLock, INFINITE, 0);
            if (FStop) {
                ReleaseSRWLockExclusive(&FLock);
                return;
            }
            std::function<void()> Job = std::move(FJobs.front());
            FJobs.pop_front();
            ReleaseSRWLockExclusive(&FLock);
            std::exception_ptr Error;
            try {
                Job();
            } catch (...) {
                Error = std::current_exception();
            }
            AcquireSRWLockExclusive(&FLock);
            ++FDone;
            if (Error && !FError)
                FError = Error;
            ReleaseSRWLockExclusive(&FLock);
            WakeAllConditionVariable(&FDoneSignal);
        }
    }

    SRWLOCK FLock = SRWLOCK_INIT;
    CONDITION_VARIABLE FWork = CONDITION_VARIABLE_INIT, FDoneSignal = CONDITION_VARIABLE_INIT;
    std::deque<std::function<void()>> FJobs;
    uint64_t FPosted = 0, FDone = 0;
    std::exception_ptr FError;
    bool FStop = false;
    std::thread FThread; // last: it starts once everything it uses is built
};

// The stored pieces of a large AES entry, read ahead of the one being written out. The authentication code
// (over the stored bytes) runs on a thread of its own, and so do reading and the counter mode (stored into
// plain bytes) together, so a piece costs the slowest of reading, the code and writing instead of their
// sum. The pieces of an archive in volumes are read here, where a prompt for the next volume may be
// shown, and only the counter mode moves to the second thread. Pieces come out in order, exactly as the
// reader on one thread would give them; a read that failed or raised is reported when its piece is asked
// for, after the pieces before it went out.
class TAesReadAhead {
public:
    TAesReadAhead(TZFItemPipeline& Pipeline, TAESCryptoTransform& Aes, int64_t CompSize, bool ReadHere)
        : FPipeline(Pipeline), FAes(Aes), FCompSize(CompSize)
    {
        for (TSlot& S : FSlots) {
            // Left uninitialised: every byte is read or deciphered before it is used.
            S.Stored.reset(new uint8_t[size_t(ZFExtractPieceSize)]);
            S.Plain.reset(new uint8_t[size_t(ZFExtractPieceSize)]);
        }
        FMac = std::make_unique<TWorkLane>();
        if (ReadHere)
            FCipher = std::make_unique<TWorkLane>();
        else
            FReader = std::make_unique<TWorkLane>();
    }
    ~TAesReadAhead()
    {
        // The lanes go first, the reader (which hands work to the code's lane) before the others: their
        // jobs use the slots.
        FReader.reset();
        FMac.reset();
        FCipher.reset();
    }

    // The next piece's plain bytes (Piece of them, as the caller counts them), or null when it could not
    // be read. The bytes stay valid until the next call.
    uint8_t* Next(int32_t Piece)
    {
        const uint64_t Index = FGiven++;
        // Keep the other slots busy: read until every one holds a piece not yet given out.
        while (FIssued < Index + Slots && FReadOffset < FCompSize && !FReadFailed)
            Issue();
        TSlot& S = FSlots[Index % Slots];
        if (Index >= FIssued || S.Size != Piece)
            return nullptr;
        if (FReader)
            FReader->WaitFor(S.ReaderTicket);
        if (S.ReadError)
            std::rethrow_exception(S.ReadError);
        if (!S.Read) {
            FReadFailed = true;
            return nullptr;
        }
        if (FCipher)
            FCipher->WaitFor(S.CipherTicket);
        return S.Plain.get();
    }
    // Every stored byte given out has reached the authentication code, and the archive is not read any more.
    void Finish()
    {
        if (FReader)
            FReader->WaitForAll();
        FMac->WaitForAll();
    }

private:
    static constexpr uint64_t Slots = 4;
    struct TSlot {
        std::unique_ptr<uint8_t[]> Stored, Plain;
        int32_t Size = 0;
        bool Read = false;
        std::exception_ptr ReadError;
        uint64_t ReaderTicket = 0, MacTicket = 0, CipherTicket = 0;
    };

    void Issue()
    {
        TSlot& S = FSlots[FIssued % Slots];
        // The slot's last piece must be through every lane before its buffers take the next one.
        if (FReader && S.ReaderTicket)
            FReader->WaitFor(S.ReaderTicket);
        if (S.MacTicket)
            FMac->WaitFor(S.MacTicket);
        if (FCipher && S.CipherTicket)
            FCipher->WaitFor(S.CipherTicket);
        S.Size = int32_t(std::min<int64_t>(ZFExtractPieceSize, FCompSize - FReadOffset));
        S.Read = false;
        S.ReadError = nullptr;
        S.MacTicket = S.CipherTicket = 0;
        ++FIssued;
        FReadOffset += S.Size;
        if (FReader) {
            S.ReaderTicket = FReader->Post([this, &S] { ReadAndDecipher(S); });
            return;
        }
        Read(S);
        if (!S.Read) {
            FReadFailed = true;
            return;
        }
        const uint8_t* Stored = S.Stored.get();
        uint8_t* Plain = S.Plain.get();
        const int32_t Size = S.Size;
        S.MacTicket = FMac->Post([this, Stored, Size] { FAes.Authenticate(Stored, Size); });
        S.CipherTicket = FCipher->Post([this, Stored, Plain, Size] { FAes.Decipher(Stored, Plain, Size); });
    }

    void Read(TSlot& S)
    {
        try {
            S.Read = FPipeline.ReadAcrossVolumes(S.Stored.get(), S.Size);
        } catch (...) {
            S.Read = false;
            S.ReadError = std::current_exception();
        }
    }

    // On the reader's thread, in piece order: nothing is read after a piece that could not be.
    void ReadAndDecipher(TSlot& S)
    {
        if (FReaderFailed)
            return;
        Read(S);
        if (!S.Read) {
            FReaderFailed = true;
            return;
        }
        const uint8_t* Stored = S.Stored.get();
        const int32_t Size = S.Size;
        S.MacTicket = FMac->Post([this, Stored, Size] { FAes.Authenticate(Stored, Size); });
        FAes.Decipher(Stored, S.Plain.get(), Size);
    }

    TZFItemPipeline& FPipeline;
    TAESCryptoTransform& FAes;
    int64_t FCompSize;
    int64_t FReadOffset = 0;
    uint64_t FIssued = 0, FGiven = 0;
    bool FReadFailed = false;   // seen here
    bool FReaderFailed = false; // seen on the reader's thread
    TSlot FSlots[Slots];
    std::unique_ptr<TWorkLane> FReader, FMac, FCipher;
};

// Entries smaller than this are read on one thread: starting two threads would cost more than they save.
constexpr int64_t ReadAheadMinSize = 4 * int64_t(ZFExtractPieceSize);

// A large item's bytes are pushed to the disk while the next ones are worked on, a flush every so many
// bytes, when the archive is flushed after the update anyway: that flush then waits only for the last few.
constexpr int64_t BackgroundFlushMinSize = 16 << 20, BackgroundFlushStep = 8 << 20;

// Stored AES data goes through its three steps in pieces that stay in the first-level cache from the first
// step to the last; whole chunks went through each step in turn, from the second-level cache or beyond.
constexpr int32_t FusedPiece = 16384;

// The CRC of a stored chunk's plain bytes, then the chunk encrypted in place and authenticated, piece by
// piece. Returns the running CRC.
uint32_t ChecksumAndEncrypt(TAESCryptoTransform& Aes, uint8_t* Data, int32_t Size, uint32_t Crc)
{
    for (int32_t At = 0; At < Size; At += FusedPiece) {
        const int32_t N = std::min(FusedPiece, Size - At);
        Crc = ZFCrc32(Crc, Data + At, size_t(N));
        Aes.EncryptBuffer(Data, At, N, Data, At);
    }
    return Crc;
}

} // namespace

int32_t ZFCompressBufferSize(uint8_t Mode)
{
    if (Mode >= 1 && Mode <= 3)
        return 524288;
    if (Mode >= 7)
        return 1572864;
    return 1048576;
}

TZFItemPipeline::TZFItemPipeline(TZFBaseArchiver& Archiver, TZFPipelineState& State)
    : FArchiver(Archiver), FState(State)
{
}

TZFItemPipeline::TZFItemPipeline(TZipArchiver& Archiver, TZFPipelineState& State)
    : FArchiver(Archiver), FState(State)
{
    EncryptionMethod = Archiver.EncryptionMethod();
    Zip64Mode = Archiver.Zip64Mode();
}

bool TZFItemPipeline::FileProgress(const String& Name, TZFProcessOperation Operation, double Overall)
{
    if (!FState.ProgressEnabled)
        return true;
    bool Cancel = false;
    const double Percent =
        FState.ProgressMax > 0 ? double(FState.Progress) / double(FState.ProgressMax) * 100.0 : 0.0;
    FArchiver.DoOnFileProgress(Name, Percent, Operation, ppProcess, Cancel);
    if (!Cancel)
        FArchiver.DoOnOverallProgress(Overall, Operation, ppProcess, Cancel);
    if (Cancel)
        FState.ProgressCancel = true;
    return !Cancel;
}

bool TZFItemPipeline::WriteWithRetry(TStream& Stream, const void* Data, int32_t Count)
{
    const int64_t Position = Stream.GetPosition();
    for (;;) {
        if (Stream.Write(Data, Count) == Count)
            return true;
        bool Cancel = true;
        FArchiver.DoOnDiskFull(-1, FArchiver.FileName, Cancel);
        if (Cancel) {
            FState.ProgressCancel = true;
            return false;
        }
        Stream.SetPosition(Position);
    }
}

bool TZFItemPipeline::ReadAcrossVolumes(void* Buffer, int32_t Count)
{
    if (!FArchive)
        return false;
    uint8_t* P = static_cast<uint8_t*>(Buffer);
    int32_t Got = std::max(FArchive->Read(P, Count), 0);
    while (Got < Count) {
        TStream* Next = OpenNextVolume ? OpenNextVolume() : nullptr;
        if (!Next)
            return false;
        FArchive = Next;
        FArchive->SetPosition(0);
        const int32_t N = FArchive->Read(P + Got, Count - Got);
        if (N <= 0)
            return false;
        Got += N;
    }
    return true;
}

// --- compressing -----------------------------------------------------------------------------------------

bool TZFItemPipeline::CompressItem(TStream& Source, TStream& Output, TDirItem& Item)
{
    const int64_t SourceSize = Source.GetSize();
    Source.SetPosition(0);
    const bool Deflating = Item.CompressionMethod == ZipMethodDeflate;
    const bool Encrypted = !Item.Password.empty();
    const int32_t AesBits = Encrypted ? AesKeyBits(EncryptionMethod) : 0;
    const int32_t BufferSize = ZFCompressBufferSize(Item.CompressionMode);

    std::unique_ptr<TAESCryptoTransform> Aes;
    if (AesBits) {
        Aes = std::make_unique<TAESCryptoTransform>(AesBits, AesVendorVersion,
                                                    Deflating ? ZipMethodDeflate : ZipMethodStored);
        Item.CentralDir.compMethod = ZipMethodAes;
        Item.ZFEncryptionAlgorithm = EncryptionMethod;
    } else if (Encrypted) {
        Item.ZFEncryptionAlgorithm = caPkzipClassic;
    }
    if (Encrypted)
        Item.CentralDir.genPurposeFlag |= ZipFlagEncrypted;

    std::vector<uint8_t> In(size_t(std::min<int64_t>(SourceSize, BufferSize)));
    std::vector<uint8_t> Out;
    TZStreamOwner Z(true);
    if (Deflating && SourceSize > 0)
        Z.InitDeflate(Item.CompressionMode);

    uint32_t Crc = 0;
    int64_t BytesRead = 0, CompSize = 0;
    bool Cancelled = false;
    TTraditionalKeys Keys;

    // The traditional header carries the CRC, so that source is read once before its data; every other
    // item takes its CRC in the same pass as its data.
    const bool CrcFirst = Encrypted && !Aes;
    if (CrcFirst) {
        for (int64_t Done = 0; Done < SourceSize;) {
            const int32_t Chunk = int32_t(std::min<int64_t>(BufferSize, SourceSize - Done));
            const int32_t Got = Source.Read(In.data(), Chunk);
            if (Got <= 0)
                break;
            Crc = ZFCrc32(Crc, In.data(), size_t(Got));
            Done += Got;
        }
        Source.SetPosition(0);
    }
    if (Encrypted) {
        if (!Aes) {
            uint8_t Header[TraditionalHeaderSize];
            MakeTraditionalHeader(Crc, Header);
            InitTraditionalKeys(Item.Password, Keys);
            TraditionalEncrypt(Header, 0, TraditionalHeaderSize, Keys);
            if (!WriteWithRetry(Output, Header, TraditionalHeaderSize))
                Cancelled = true;
            else
                CompSize += TraditionalHeaderSize;
        } else {
            Aes->Initialize(Encryption, Item);
            Aes->GenerateKey(Item.Password);
            std::vector<uint8_t> Start = Aes->GetFileStorageStartBlock();
            if (!WriteWithRetry(Output, Start.data(), int32_t(Start.size())))
                Cancelled = true;
            else
                CompSize += int64_t(Start.size());
        }
    }

    auto* Disk = FArchiver.Options().FlushBuffers && SourceSize >= BackgroundFlushMinSize
                     ? dynamic_cast<THandleStream*>(&Output)
                     : nullptr;
    // Its destructor waits for a flush under way and drops any other.
    std::unique_ptr<TWorkLane> Flusher = Disk ? std::make_unique<TWorkLane>() : nullptr;
    uint64_t FlushTicket = 0;
    int64_t Unflushed = 0;

    FState.ProgressMax = SourceSize;
    while (!Cancelled && BytesRead < SourceSize) {
        FState.Progress = BytesRead;
        const double Overall = FState.ProcessedFilesTotalSize > 0
                                   ? double(FState.ProcessedFilesSize + FState.Progress) /
                                         double(FState.ProcessedFilesTotalSize) * 100.0
                                   : 50.0;
        if (!FileProgress(Item.SrcFileName, Item.Operation, Overall)) {
            Cancelled = true;
            break;
        }
        const int32_t Chunk = int32_t(std::min<int64_t>(BufferSize, SourceSize - BytesRead));
        if (Source.Read(In.data(), Chunk) != Chunk)
            break;
        const bool Last = SourceSize - BytesRead == Chunk;
        // Stored bytes are encrypted where they were read and written from there: no copy.
        uint8_t* Data = In.data();
        int32_t Size = Chunk;
        if (Aes && !Deflating) {
            Crc = ChecksumAndEncrypt(*Aes, Data, Size, Crc);
        } else {
            if (!CrcFirst)
                Crc = ZFCrc32(Crc, In.data(), size_t(Chunk));
            if (Deflating) {
                DeflateChunk(Z.Strm, In.data(), Chunk, Last, Out);
                Data = Out.data();
                Size = int32_t(Out.size());
            }
            if (Aes)
                Aes->EncryptBuffer(Data, 0, Size, Data, 0);
            else if (Encrypted)
                TraditionalEncrypt(Data, 0, size_t(Size), Keys);
        }
        BytesRead += Chunk;
        if (Size > 0 && !WriteWithRetry(Output, Data, Size)) {
            BytesRead -= Chunk;
            Cancelled = true;
            break;
        }
        CompSize += int64_t(Size);
        Unflushed += Size;
        if (Flusher && Unflushed >= BackgroundFlushStep && Flusher->Finished(FlushTicket)) {
            // Collected bytes go to the file first; only then can the flush take them.
            TZFArchiveStream::FlushStream(&Output);
            FlushTicket = Flusher->Post([Handle = Disk->Handle()] { FlushFileBuffers(Handle); });
            Unflushed = 0;
        }
    }

    FState.ProcessedFilesSize += SourceSize;
    if (Aes && !Cancelled && BytesRead == SourceSize) {
        std::vector<uint8_t> End = Aes->GetFileStorageEndBlock();
        if (!WriteWithRetry(Output, End.data(), int32_t(End.size())))
            Cancelled = true;
        else
            CompSize += int64_t(End.size());
    }
    if (Deflating && SourceSize > 0) {
        const int Rc = Z.End();
        if (!Cancelled && BytesRead == SourceSize)
            CCheck(Rc);
    }

    if (Cancelled)
        return false;
    if (BytesRead != SourceSize)
        throw EZFException(34, &FArchiver, {SourceSize, BytesRead});

    TZFZipCentralDir& CD = Item.CentralDir;
    CD.crc32 = Crc;
    if (CompSize >= Max32 || Zip64Mode == zmAlways) {
        Item.bHugeFile = true;
        CD.compSize = Zip64Marker32;
        Item.Zip64ExtInfo.compSize = uint64_t(CompSize);
    } else {
        CD.compSize = uint32_t(CompSize);
    }
    if (SourceSize >= Max32 || Zip64Mode == zmAlways) {
        Item.bHugeFile = true;
        CD.unCompSize = Zip64Marker32;
        Item.Zip64ExtInfo.uncompSize = uint64_t(SourceSize);
    } else {
        CD.unCompSize = uint32_t(SourceSize);
    }
    if (Item.bHugeFile && Zip64Mode == zmDisabled)
        throw EZFException(41, &FArchiver, {Item.SrcFileName});
    if (SourceSize == 0)
        Item.CompressionMethod = ZipMethodStored;
    else if (!Deflating)
        Item.CompressionMethod = ZipMethodStored;
    // An AES item keeps method 99 even when empty: its data still holds salt, verifier and code, and a
    // reader needs the AES field (which then names method 0) to know that.
    CD.compMethod = Aes ? ZipMethodAes : Item.CompressionMethod;
    return true;
}

// --- extracting ------------------------------------------------------------------------------------------

bool TZFItemPipeline::ExtractItem(TStream& Archive, TStream& Output, int64_t StartPosition, int32_t Count,
                                  TDirItem& Item)
{
    FArchive = &Archive;
    const TZFZipCentralDir& CD = Item.CentralDir;
    const bool Encrypted = (CD.genPurposeFlag & ZipFlagEncrypted) != 0;
    const bool OurLayout = CD.extractVersion < ZipVersionPrivateLayout;
    std::unique_ptr<TAESCryptoTransform> Aes;
    if (Encrypted && OurLayout && AesKeyBits(Item.ZFEncryptionAlgorithm)) {
        Aes = std::make_unique<TAESCryptoTransform>(AesKeyBits(Item.ZFEncryptionAlgorithm), AesVendorVersion,
                                                    Item.CompressionMethod);
        Aes->Initialize(Decryption, Item);
    }

    TZFZipLocalHeader Local;
    if (MultiVolume) {
        // Another tool may cut a local header by a volume end.
        if (!ReadAcrossVolumes(&Local, sizeof(Local)) || Local.signature != ZipLocalHeaderSignature)
            return false;
        std::vector<uint8_t> Skipped(size_t(Local.nameLength) + Local.extraLength);
        if (!Skipped.empty() && !ReadAcrossVolumes(Skipped.data(), int32_t(Skipped.size())))
            return false;
    } else {
        if (Archive.Read(&Local, sizeof(Local)) != int32_t(sizeof(Local)) ||
            Local.signature != ZipLocalHeaderSignature)
            return false;
        Archive.Seek(int64_t(Local.nameLength) + Local.extraLength, soCurrent);
    }

    int64_t CompSize = CD.compSize == Zip64Marker32 ? int64_t(Item.Zip64ExtInfo.compSize) : CD.compSize;
    const int64_t UncompSize =
        CD.unCompSize == Zip64Marker32 ? int64_t(Item.Zip64ExtInfo.uncompSize) : CD.unCompSize;
    if (!MultiVolume && CentralDirOffset >= 0) {
        const int64_t DataStart = Archive.GetPosition();
        if (DataStart + CompSize > CentralDirOffset)
            CompSize = std::max<int64_t>(CentralDirOffset - DataStart, 0);
    }

    FState.ProgressMax = StartPosition + Count != 0 ? StartPosition + Count : UncompSize;
    if (FState.ProgressMax == 0)
        FState.ProgressMax = 2;

    const uint16_t Method = Item.CompressionMethod;
    if (Method == ZipMethodDeflate64)
        throw EZFException(55, &FArchiver);
    if (Method != ZipMethodStored && Method != ZipMethodDeflate)
        return false;

    FState.SkipFile = false;
    TTraditionalKeys Keys;
    if (Encrypted) {
        // The encryption header is read once into memory: it may continue on the next volume, and every
        // password attempt checks the same bytes.
        const int32_t StartSize = Aes ? Aes->GetFileStorageStartBlockSize() : TraditionalHeaderSize;
        const int32_t Overhead = StartSize + (Aes ? Aes->GetFileStorageEndBlockSize() : 0);
        if (CompSize < Overhead)
            return false;
        CompSize -= Overhead;
        std::vector<uint8_t> StartBlock(size_t(StartSize), 0);
        if (!ReadAcrossVolumes(StartBlock.data(), StartSize))
            return false;
        for (;;) {
            const RawByteString Password = FArchiver.Password();
            TMemoryStream Block;
            Block.WriteBuffer(StartBlock.data(), StartSize);
            Block.SetPosition(0);
            bool Fits = false;
            if (!Password.empty()) {
                if (Aes) {
                    Aes->SetPassword(Password);
                    Aes->LoadFileStorageStartBlock(Block, 0);
                    Fits = Aes->CheckPassword(Password, Item);
                } else {
                    Fits = CheckTraditionalPassword(Block, Password, CD.genPurposeFlag, CD.lastModTime,
                                                    CD.crc32, Keys);
                }
            }
            if (Fits)
                break;
            if (FState.SuppressPasswordEvent)
                return false;
            RawByteString NewPassword = Password;
            bool Skip = false;
            FArchiver.DoOnPassword(Item.Name, NewPassword, Skip);
            if (Skip) {
                FState.SkipFile = true;
                return false;
            }
            // The same password again cannot fit; asking once more would never end.
            if (NewPassword == Password)
                return false;
            FArchiver.SetPassword(NewPassword);
        }
    }

    // An AE-2 entry holds no CRC (its authentication code stands for it); every other one, AE-1 included,
    // is checked against its CRC.
    const bool CheckCrc = !Aes || AesVendorVersionOf(Item) != 2;
    int64_t Written = 0;
    uint32_t Crc = 0;
    if (!ExtractData(Output, StartPosition, Count, Item, CompSize, Method, Aes.get(), Keys, CheckCrc, Written,
                     Crc))
        return false;
    if (Count != 0)
        return true;
    if (Written != UncompSize)
        return false;
    if (Aes) {
        std::vector<uint8_t> EndBlock(size_t(Aes->GetFileStorageEndBlockSize()), 0);
        if (!ReadAcrossVolumes(EndBlock.data(), int32_t(EndBlock.size())))
            return false;
        TMemoryStream Block;
        Block.WriteBuffer(EndBlock.data(), int32_t(EndBlock.size()));
        Block.SetPosition(0);
        Aes->LoadFileStorageEndBlock(Block, 0);
        if (Aes->IsDirItemCorrupted(Item, Crc))
            return false;
    }
    return !CheckCrc || Crc == CD.crc32;
}

bool TZFItemPipeline::ExtractData(TStream& Output, int64_t StartPosition, int32_t Count, TDirItem& Item,
                                  int64_t CompSize, uint16_t Method, TAESCryptoTransform* Aes,
                                  TTraditionalKeys& Keys, bool CheckCrc, int64_t& Written, uint32_t& Crc)
{
    const bool Encrypted = (Item.CentralDir.genPurposeFlag & ZipFlagEncrypted) != 0;
    TZStreamOwner Z(false);
    if (Method == ZipMethodDeflate)
        Z.InitInflate();
    const TZFZipCentralDir& CD = Item.CentralDir;
    const int64_t Declared =
        CD.unCompSize == Zip64Marker32 ? int64_t(Item.Zip64ExtInfo.uncompSize) : CD.unCompSize;
    // Sized to the entry and left uninitialised (every byte is written before it is read): an entry of a
    // few kilobytes would otherwise clear a megabyte of fresh pages twice, which was most of the time a
    // test of many small encrypted entries took. One byte more than declared shows an entry that grows.
    std::unique_ptr<uint8_t[]> In;
    const size_t OutSize =
        Method == ZipMethodDeflate ? size_t(std::clamp<int64_t>(Declared + 1, 1, ZFExtractPieceSize)) : 0;
    std::unique_ptr<uint8_t[]> Out(OutSize ? new uint8_t[OutSize] : nullptr);

    const int64_t Base = Output.GetPosition();
    int64_t Discarded = 0, StartOffset = -1;
    auto Progress = [&] {
        FState.Progress = Written;
        const double Overall =
            FState.ProcessedFileCount > 0
                ? (double(FState.Progress) / double(FState.ProgressMax) + FState.ProcessedFileNo) /
                      FState.ProcessedFileCount * 100.0
                : 50.0;
        return FileProgress(Item.Name, Item.Operation, Overall);
    };
    // Output that a cancelled disk-full prompt cut short ends the item.
    // Never more than the entry declares: an entry that unpacks past its size is damaged or hostile, and
    // the surplus (possibly gigabytes from a few bytes) never reaches the output.
    auto Emit = [&](const uint8_t* Data, int32_t Size) {
        if (Written + Size > Declared)
            return false;
        if (CheckCrc)
            Crc = ZFCrc32(Crc, Data, size_t(Size));
        if (!WriteWithRetry(Output, Data, Size))
            return false;
        Written += Size;
        return true;
    };

    // A whole large AES entry is read ahead on worker threads; everything else piece by piece here.
    std::unique_ptr<TAesReadAhead> ReadAhead;
    if (Aes && Count == 0 && CompSize >= ReadAheadMinSize) {
        try {
            ReadAhead = std::make_unique<TAesReadAhead>(*this, *Aes, CompSize, MultiVolume);
        } catch (const std::system_error&) {
            // No thread to be had: the single-thread path does the same work.
        }
    }
    if (!ReadAhead && CompSize > 0)
        In.reset(new uint8_t[size_t(std::min<int64_t>(CompSize, ZFExtractPieceSize))]);

    for (int64_t Consumed = 0; Consumed < CompSize;) {
        const int32_t Piece = int32_t(std::min<int64_t>(ZFExtractPieceSize, CompSize - Consumed));
        if (Method == ZipMethodDeflate && !Progress())
            return false;
        uint8_t* Data = nullptr;
        if (ReadAhead) {
            Data = ReadAhead->Next(Piece);
            if (!Data)
                return false;
        } else {
            Data = In.get();
            if (!ReadAcrossVolumes(Data, Piece))
                return false;
            if (Aes)
                Aes->DecryptBuffer(Data, 0, Piece, Data, 0);
            else if (Encrypted)
                TraditionalDecrypt(Data, 0, size_t(Piece), Keys);
        }

        if (Method == ZipMethodDeflate) {
            Z.Strm.next_in = Data;
            Z.Strm.avail_in = uInt(Piece);
            for (;;) {
                Z.Strm.next_out = Out.get();
                Z.Strm.avail_out = uInt(OutSize);
                const int Rc = inflate(&Z.Strm, Z_NO_FLUSH);
                if (Rc < 0 && !(Rc == Z_BUF_ERROR && Z.Strm.avail_in == 0))
                    return false;
                const int32_t Produced = int32_t(OutSize - Z.Strm.avail_out);
                if (Produced > 0 && !Emit(Out.get(), Produced))
                    return false;
                if (Rc == Z_STREAM_END || Z.Strm.avail_out != 0)
                    break;
            }
        } else {
            for (int32_t Done = 0; Done < Piece;) {
                const int32_t Run = std::min(ZFStoredCopyRun, Piece - Done);
                if (!Progress() || !Emit(Data + Done, Run))
                    return false;
                Done += Run;
            }
        }
        Consumed += Piece;

        if (Count > 0) {
            // Only the bytes from StartPosition on matter: until they come, each piece overwrites the last.
            if (StartOffset < 0) {
                if (Written < StartPosition) {
                    Output.SetPosition(Base);
                    Discarded = Written;
                } else {
                    StartOffset = Base + (StartPosition - Discarded);
                }
            }
            if (Written >= StartPosition + Count) {
                if (StartPosition > 0)
                    Output.SetPosition(StartOffset);
                break;
            }
        }
    }
    if (ReadAhead)
        ReadAhead->Finish();
    return true;
}
