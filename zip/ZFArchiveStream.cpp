// The archive's own file and the files extraction writes: position counted in memory, reads and writes at
// explicit offsets, small reads served from a buffer.

#include "zip/ZFArchiveStream.h"

#include <windows.h>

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

} // namespace

// What write-behind collects before it writes.
constexpr size_t WriteBehindSize = 1 << 20;

TZFArchiveStream::TZFArchiveStream(const String& FileName, uint16_t Mode) : TFileStream(FileName, Mode) {}

// The file stream opens by name only; the null device stands in until the handle is swapped in, so that a
// file made and held by its maker's handle is never opened again by its name.
TZFArchiveStream::TZFArchiveStream(void* Handle) : TFileStream(L"NUL", fmOpenRead | fmShareDenyNone)
{
    CloseHandle(FHandle);
    FHandle = Handle;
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
    OVERLAPPED O = At(FPendingStart);
    DWORD Done = 0;
    const bool Ok = WriteFile(FHandle, FPending.data(), DWORD(FPending.size()), &Done, &O);
    const bool Written = Ok && Done == FPending.size();
    // A short write without an error is a disk that took what room it had left.
    if (!Written)
        FWriteError = Ok ? ERROR_DISK_FULL : GetLastError();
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
    // On a handle opened for synchronous use the offset makes the read positional: no seek first.
    OVERLAPPED O = At(Position);
    DWORD Done = 0;
    if (!ReadFile(FHandle, Buffer, DWORD(Count), &Done, &O))
        return 0;
    return int32_t(Done);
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
        if (Rest >= ReadBufferSize) {
            const int32_t Got = ReadAt(FPosition, Out + Total, Rest);
            Total += Got;
            FPosition += Got;
            break;
        }
        FBuffer.resize(size_t(ReadBufferSize));
        const int32_t Got = ReadAt(FPosition, FBuffer.data(), ReadBufferSize);
        FBuffer.resize(size_t(Got));
        FBufferStart = FPosition;
        if (Got == 0)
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
    OVERLAPPED O = At(FPosition);
    DWORD Done = 0;
    if (!WriteFile(FHandle, Buffer, DWORD(Count), &Done, &O)) {
        FWriteError = GetLastError();
        return 0;
    }
    // A short write without an error is a disk that took what room it had left.
    if (Done < DWORD(Count))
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
    THandleStream::Seek(NewSize, soBeginning);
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
