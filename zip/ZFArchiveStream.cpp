// The archive's own file and the files extraction writes: position counted in memory, reads and writes at
// explicit offsets, small reads served from a buffer.

#include "zip/ZFArchiveStream.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>

#include "framework/Exceptions.h"

namespace {

// Large enough for the headers and data of many small entries at once, small enough to cost nothing when
// only a directory is read.
constexpr int32_t ReadBufferSize = 64 * 1024;

OVERLAPPED At(int64_t Position)
{
    OVERLAPPED O{};
    O.Offset = DWORD(uint64_t(Position) & 0xFFFFFFFF);
    O.OffsetHigh = DWORD(uint64_t(Position) >> 32);
    return O;
}

// ReadFile and WriteFile given an OVERLAPPED name it as the completion to report to a port the handle may
// be bound to: under Wine that is a request to its server after every call, which waits its turn behind
// every other process of the prefix. The native calls without a completion context read and write at the
// offset alone (the archive's handles are synchronous and bound to no port).
using TNativeTransfer = LONG(NTAPI*)(HANDLE, HANDLE, void*, void*, IO_STATUS_BLOCK*, void*, ULONG,
                                     LARGE_INTEGER*, ULONG*);
using TStatusToError = ULONG(NTAPI*)(LONG);
using TQueryFile = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, ULONG);

struct TNativeIo {
    TNativeTransfer Read = nullptr, Write = nullptr;
    TStatusToError Error = nullptr;
    TQueryFile Query = nullptr;
    TNativeIo()
    {
        HMODULE Ntdll = GetModuleHandleW(L"ntdll.dll");
        if (!Ntdll)
            return;
        Query = reinterpret_cast<TQueryFile>(
            reinterpret_cast<void*>(GetProcAddress(Ntdll, "NtQueryInformationFile")));
        Read =
            reinterpret_cast<TNativeTransfer>(reinterpret_cast<void*>(GetProcAddress(Ntdll, "NtReadFile")));
        Write =
            reinterpret_cast<TNativeTransfer>(reinterpret_cast<void*>(GetProcAddress(Ntdll, "NtWriteFile")));
        Error = reinterpret_cast<TStatusToError>(
            reinterpret_cast<void*>(GetProcAddress(Ntdll, "RtlNtStatusToDosError")));
        if (!Read || !Write || !Error)
            Read = Write = nullptr;
    }
};

const TNativeIo& NativeIo()
{
    static const TNativeIo Io;
    return Io;
}

constexpr LONG StatusPending = 0x00000103;
constexpr LONG StatusEndOfFile = LONG(0xC0000011);

// One read or write of Count bytes at Position; false with the system's code in Error. Done is what moved.
bool TransferAt(HANDLE Handle, bool Writing, int64_t Position, void* Buffer, DWORD Count, DWORD& Done,
                DWORD& Error)
{
    Done = 0;
    const TNativeIo& Io = NativeIo();
    if (!Io.Read) {
        OVERLAPPED O = At(Position);
        const BOOL Ok = Writing ? WriteFile(Handle, Buffer, Count, &Done, &O)
                                : ReadFile(Handle, Buffer, Count, &Done, &O);
        if (Ok || (!Writing && GetLastError() == ERROR_HANDLE_EOF))
            return true;
        Error = GetLastError();
        return false;
    }
    IO_STATUS_BLOCK Status{};
    LARGE_INTEGER Offset;
    Offset.QuadPart = Position;
    LONG Result = (Writing ? Io.Write : Io.Read)(Handle, nullptr, nullptr, nullptr, &Status, Buffer, Count,
                                                 &Offset, nullptr);
    if (Result == StatusPending) {
        // Only a handle opened for overlapped use answers so; it is signalled when the call ends.
        WaitForSingleObject(Handle, INFINITE);
        Result = Status.Status;
    }
    if (Result >= 0) {
        Done = DWORD(Status.Information);
        return true;
    }
    if (!Writing && Result == StatusEndOfFile)
        return true;
    Error = Io.Error(Result);
    return false;
}

// Whether Handle keeps a file pointer that its reads and writes move: only a handle opened for synchronous
// use does. One opened for overlapped use refuses a call without an offset. What cannot be told is taken
// for the latter.
bool KeepsPointer(HANDLE Handle)
{
    constexpr ULONG FileModeInformation = 16;
    constexpr ULONG SynchronousIo = 0x10 | 0x20; // alertable or not
    const TNativeIo& Io = NativeIo();
    if (!Io.Query)
        return false;
    IO_STATUS_BLOCK Status{};
    ULONG Mode = 0;
    return Io.Query(Handle, &Status, &Mode, sizeof(Mode), FileModeInformation) >= 0 && (Mode & SynchronousIo);
}

} // namespace

// What write-behind collects before it writes.
constexpr size_t WriteBehindSize = 1 << 20;

TZFArchiveStream::TZFArchiveStream(const String& FileName, uint16_t Mode)
    : TFileStream(FileName, Mode), FReadWindow(ReadBufferSize)
{
}

// The file stream opens by name only; the null device stands in until the handle is swapped in, so that a
// file made and held by its maker's handle is never opened again by its name.
TZFArchiveStream::TZFArchiveStream(void* Handle)
    : TFileStream(L"NUL", fmOpenRead | fmShareDenyNone), FReadWindow(ReadBufferSize)
{
    CloseHandle(FHandle);
    FHandle = Handle;
    FFollowsPointer = KeepsPointer(Handle);
}

TZFArchiveStream::~TZFArchiveStream()
{
    // The archiver flushes after every directory it writes; a collection left here belongs to a commit
    // that failed, whose rollback cuts the file anyway.
    try {
        Flush();
    } catch (...) {
    }
}

void TZFArchiveStream::Flush()
{
    if (FPending.empty())
        return;
    int32_t Done = 0;
    const bool Ok = WriteAt(FPendingStart, FPending.data(), int32_t(FPending.size()), Done);
    const bool Written = Ok && size_t(Done) == FPending.size();
    // A short write without an error is a disk that took what room it had left.
    if (Ok && !Written)
        FWriteError = ERROR_DISK_FULL;
    // Emptied either way, its memory kept: a collection made afresh each time would grow through every
    // size up to a megabyte, copying as it goes, and take new pages from the system for the larger ones.
    FPending.clear();
    if (!Written)
        throw EWriteError(L"Stream write error");
}

void TZFArchiveStream::FlushStream(TStream* Stream)
{
    if (auto* Archive = dynamic_cast<TZFArchiveStream*>(Stream))
        Archive->Flush();
}

uint32_t TZFArchiveStream::WriteErrorOf(TStream* Stream)
{
    auto* Archive = dynamic_cast<TZFArchiveStream*>(Stream);
    return Archive ? Archive->FWriteError : 0;
}

int32_t TZFArchiveStream::ReadAt(int64_t Position, void* Buffer, int32_t Count)
{
    DWORD Done = 0, Error = 0;
    bool Ok;
    if (FFollowsPointer && Position == FSystemPosition)
        Ok = ReadFile(FHandle, Buffer, DWORD(Count), &Done, nullptr) != FALSE;
    else
        Ok = TransferAt(FHandle, false, Position, Buffer, DWORD(Count), Done, Error);
    // Where a read that found the end leaves the handle is not worth relying on.
    FSystemPosition = Ok && Done > 0 ? Position + Done : -1;
    return Ok ? int32_t(Done) : 0;
}

bool TZFArchiveStream::WriteAt(int64_t Position, const void* Buffer, int32_t Count, int32_t& Done)
{
    DWORD Moved = 0, Error = 0;
    bool Ok;
    if (FFollowsPointer && Position == FSystemPosition) {
        Ok = WriteFile(FHandle, Buffer, DWORD(Count), &Moved, nullptr) != FALSE;
        if (!Ok)
            Error = GetLastError();
    } else
        Ok = TransferAt(FHandle, true, Position, const_cast<void*>(Buffer), DWORD(Count), Moved, Error);
    FSystemPosition = Ok ? Position + Moved : -1;
    Done = int32_t(Moved);
    if (!Ok)
        FWriteError = Error;
    return Ok;
}

int32_t TZFArchiveStream::FillBuffer(int64_t Position)
{
    FBuffer.resize(size_t(FReadWindow));
    const int32_t Got = ReadAt(Position, FBuffer.data(), FReadWindow);
    FBuffer.resize(size_t(Got));
    FBufferStart = Position;
    return Got;
}

void TZFArchiveStream::SetReadWindow(int32_t Size)
{
    FReadWindow = Size > 0 ? Size : ReadBufferSize;
    if (Size <= 0) {
        FBuffer = std::vector<uint8_t>();
        FBufferStart = 0;
    }
}

void TZFArchiveStream::CopyTo(TStream& Dest, int64_t Count)
{
    Flush();
    while (Count > 0) {
        const int64_t BufferEnd = FBufferStart + int64_t(FBuffer.size());
        if (FPosition < FBufferStart || FPosition >= BufferEnd) {
            if (FillBuffer(FPosition) == 0)
                throw EReadError(L"Stream read error");
            continue;
        }
        const int32_t N = int32_t(std::min<int64_t>(Count, BufferEnd - FPosition));
        Dest.WriteBuffer(FBuffer.data() + (FPosition - FBufferStart), N);
        FPosition += N;
        Count -= N;
    }
}

int32_t TZFArchiveStream::Read(void* Buffer, int32_t Count)
{
    Flush();
    auto* Out = static_cast<uint8_t*>(Buffer);
    int32_t Total = 0;
    while (Total < Count) {
        const int64_t BufferEnd = FBufferStart + int64_t(FBuffer.size());
        if (FPosition >= FBufferStart && FPosition < BufferEnd) {
            const int32_t N = int32_t(std::min<int64_t>(Count - Total, BufferEnd - FPosition));
            std::memcpy(Out + Total, FBuffer.data() + (FPosition - FBufferStart), size_t(N));
            Total += N;
            FPosition += N;
            continue;
        }
        const int32_t Rest = Count - Total;
        if (Rest >= FReadWindow) {
            const int32_t Got = ReadAt(FPosition, Out + Total, Rest);
            Total += Got;
            FPosition += Got;
            break;
        }
        if (FillBuffer(FPosition) == 0)
            break;
    }
    return Total;
}

int32_t TZFArchiveStream::Write(const void* Buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    FBuffer.clear();
    if (FWriteBehind && size_t(Count) < WriteBehindSize &&
        (FPending.empty() || FPendingStart + int64_t(FPending.size()) == FPosition)) {
        // What does not fit sends the collection first, so it never outgrows the room reserved once.
        if (FPending.size() + size_t(Count) > WriteBehindSize)
            Flush();
        if (FPending.empty()) {
            FPending.reserve(WriteBehindSize);
            FPendingStart = FPosition;
        }
        FPending.insert(FPending.end(), static_cast<const uint8_t*>(Buffer),
                        static_cast<const uint8_t*>(Buffer) + Count);
        FPosition += Count;
        if (FSize >= 0)
            FSize = std::max(FSize, FPosition);
        return Count;
    }
    Flush();
    int32_t Done = 0;
    if (!WriteAt(FPosition, Buffer, Count, Done))
        return 0;
    // A short write without an error is a disk that took what room it had left.
    if (Done < Count)
        FWriteError = ERROR_DISK_FULL;
    FPosition += Done;
    if (FSize >= 0)
        FSize = std::max(FSize, FPosition);
    return int32_t(Done);
}

int64_t TZFArchiveStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    const int64_t Base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : GetSize();
    if (Base + Offset < 0)
        throw EStreamError(L"Cannot move the stream position");
    FPosition = Base + Offset;
    return FPosition;
}

int64_t TZFArchiveStream::GetSize()
{
    if (FSize < 0) {
        Flush();
        FSize = THandleStream::GetSize();
    }
    return FSize;
}

void TZFArchiveStream::SetSize(int64_t NewSize)
{
    Flush();
    FBuffer.clear();
    FSize = -1;
    // The system's own pointer is moved only here, where the file's end is set through it.
    FSystemPosition = -1;
    THandleStream::Seek(NewSize, soBeginning);
    FSystemPosition = NewSize;
    if (!SetEndOfFile(FHandle)) {
        FWriteError = GetLastError();
        throw EWriteError(L"Cannot change the stream size");
    }
    FSize = NewSize;
    FPosition = std::min(FPosition, NewSize);
}

int32_t TZFOutputStream::Read(void* Buffer, int32_t Count)
{
    const int32_t Got = THandleStream::Read(Buffer, Count);
    FPosition += Got;
    return Got;
}

int32_t TZFOutputStream::Write(const void* Buffer, int32_t Count)
{
    SetLastError(0);
    const int32_t Done = THandleStream::Write(Buffer, Count);
    if (Done < Count)
        FWriteError = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
    FPosition += Done;
    return Done;
}

int64_t TZFOutputStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    if (Origin == soCurrent && Offset == 0)
        return FPosition;
    FPosition = THandleStream::Seek(Offset, Origin);
    return FPosition;
}

void TZFOutputStream::SetSize(int64_t NewSize)
{
    const int64_t Keep = FPosition;
    Seek(NewSize, soBeginning);
    if (!SetEndOfFile(FHandle)) {
        FWriteError = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
        Seek(Keep, soBeginning);
        throw EWriteError(L"Cannot change the stream size");
    }
    if (Keep < NewSize)
        Seek(Keep, soBeginning);
}
