#pragma once
// The archive's own file and the files extraction writes: file streams that keep their position (and the
// archive its size) in memory, so that walking thousands of small entries costs no system call per seek.

#include <cstdint>
#include <vector>

#include "framework/Streams.h"

// Reads and writes at explicit offsets and serves small reads from a buffer: a header, a name and a few
// bytes of data cost one read per buffer instead of a seek and a read each. With write-behind on, writes
// that follow each other are collected and go to the file a megabyte at a time: any other access, Flush
// and the directory's end record write them first, and a failed write raises there. A read or write that
// starts where the last one ended goes to the system without an offset (one call: the handle's own
// position is there already); one elsewhere gives its offset, without asking Wine's server to report a
// completion nobody waits for.
class TZFArchiveStream : public TFileStream {
public:
    TZFArchiveStream(const String& FileName, uint16_t Mode);
    // Takes over Handle, an open file, which it closes; one opened for overlapped use serves as well.
    explicit TZFArchiveStream(void* Handle);
    ~TZFArchiveStream() override;
    void SetWriteBehind(bool Value) { FWriteBehind = Value; }
    // What a read that misses the buffer fetches, at least: large while entries are copied, so that one
    // read serves the headers and data of many; back to the default with 0 (and the large buffer let go).
    void SetReadWindow(int32_t Size);
    // Copies Count bytes from the position to Dest (another stream) through the read buffer: the file is
    // read a window at a time whatever the entries' sizes, and nothing is copied twice in memory. Raises
    // EReadError when the file ends first.
    void CopyTo(TStream& Dest, int64_t Count);
    // Writes what was collected; raises EWriteError when the file takes less (the collection is dropped).
    void Flush();
    // Flushes Stream when it is an archive stream.
    static void FlushStream(TStream* Stream);
    // The system's code for the last write or size change of Stream that failed (a full disk is
    // ERROR_DISK_FULL); 0 when none failed or Stream is no archive stream.
    static uint32_t WriteErrorOf(TStream* Stream);
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    // Asked of the system once; writes and SetSize keep it.
    int64_t GetSize() override;
    void SetSize(int64_t NewSize) override;

protected:
    // Kept for WriteErrorOf; a stream standing in for a failing disk records its cause here too.
    uint32_t FWriteError = 0;

private:
    int32_t ReadAt(int64_t Position, void* Buffer, int32_t Count);
    // Writes at Position; false with the system's code in FWriteError when nothing could be written.
    bool WriteAt(int64_t Position, const void* Buffer, int32_t Count, int32_t& Done);
    // Fills the buffer from Position with a window's bytes; how many came.
    int32_t FillBuffer(int64_t Position);
    int64_t FPosition = 0;
    // Where the handle's own position stands after our last call; -1 when that is not known.
    int64_t FSystemPosition = -1;
    // False for a handle taken over that has no pointer to follow (opened for overlapped use): every call
    // then gives its offset.
    bool FFollowsPointer = true;
    int32_t FReadWindow;
    int64_t FSize = -1;
    std::vector<uint8_t> FBuffer; // the file's bytes from FBufferStart
    int64_t FBufferStart = 0;
    bool FWriteBehind = false;
    std::vector<uint8_t> FPending; // written, not yet in the file: its bytes from FPendingStart
    int64_t FPendingStart = 0;
};

// A new file written from its start by one writer (an extracted entry): its position is counted instead
// of asked for. Seeks elsewhere go to the system.
class TZFOutputStream : public THandleStream {
public:
    explicit TZFOutputStream(void* Handle) : THandleStream(Handle) {}
    int32_t Read(void* Buffer, int32_t Count) override;
    int32_t Write(const void* Buffer, int32_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    // Raises EWriteError when the system cannot give the file that size (no room to reserve it).
    void SetSize(int64_t NewSize) override;
    // The system's code for the last write or size change that failed (a full disk is ERROR_DISK_FULL); 0
    // when none did.
    uint32_t WriteError() const { return FWriteError; }

private:
    int64_t FPosition = 0;
    uint32_t FWriteError = 0;
};
