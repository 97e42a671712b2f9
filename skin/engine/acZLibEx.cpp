// acZLibEx: zlib error texts, the inflate set-up and the inflate stream over another stream.

#include "skin/engine/acZLibEx.h"

#include <algorithm>

namespace {

// The version text the binding hands zlib; zlib compares only its first digit.
constexpr const char* BindingVersion = "1.2.3";
const String InvalidOperation = L"Invalid ZStream operation!";

} // namespace

// The cases are zlib's own result codes from Z_NEED_DICT (2) down to Z_VERSION_ERROR (-6). A code
// outside that range gives an empty text, so an exception built from it has no message.
String ZErrorMessage(int Code)
{
    switch (Code) {
    case 2:
        return L"need dictionary";
    case 1:
        return L"stream end";
    case 0:
        return L"ok";
    case -1:
        return L"file error";
    case -2:
        return L"stream error";
    case -3:
        return L"data error";
    case -4:
        return L"insufficient memory";
    case -5:
        return L"buffer error";
    case -6:
        return L"incompatible version";
    default:
        return String();
    }
}

EZLibError::EZLibError(int Code, int) : Exception(ZErrorMessage(Code)), ErrorCode(Code) {}

// Maps the enum's order onto zlib's negative codes: zeError (0) becomes -1, and zeDataError (2)
// becomes -1 - 2 = -3, "data error". Reordering TZError would break this.
EZLibError::EZLibError(TZError Error, int) : EZLibError(-1 - int(Error), 0) {}

EZLibError::EZLibError(const String& Message, int Code) : Exception(Message), ErrorCode(Code) {}

int InflateInitDefault(TZStreamRec& Stream)
{
    // zlib compares the size passed here with its own z_stream and answers Z_VERSION_ERROR when
    // the layouts differ.
    return inflateInit_(&Stream, BindingVersion, int(sizeof(TZStreamRec)));
}

int InflateInitWindow(TZStreamRec& Stream, int WindowBits)
{
    return inflateInit2_(&Stream, WindowBits, BindingVersion, int(sizeof(TZStreamRec)));
}

int CheckInflateResult(int Code)
{
    // Positive results are not errors here: Z_STREAM_END and Z_NEED_DICT pass through, and Read
    // has to tell them apart itself.
    if (Code < 0)
        throw EZDecompressionError(Code);
    return Code;
}

TCustomZStream::TCustomZStream(TStream& Source) : FStream(&Source), FBuffer(TZDecompressionStream::BufferSize)
{
    // Input is later taken from this remembered position, not from wherever another user of the
    // source has left it.
    FStreamPos = Source.GetPosition();
}

void TCustomZStream::DoProgress()
{
    THandlerEntry::Call(OnProgress, this);
}

TZDecompressionStream::TZDecompressionStream(TStream& Source) : TCustomZStream(Source)
{
    FZStream.next_in = FBuffer.data();
    // With no input pending, the first Read fills the buffer. FZStream is otherwise zeroed, which
    // selects zlib's default allocator.
    FZStream.avail_in = 0;
    CheckInflateResult(InflateInitDefault(FZStream));
}

TZDecompressionStream::TZDecompressionStream(TStream& Source, int WindowBits) : TCustomZStream(Source)
{
    FZStream.next_in = FBuffer.data();
    FZStream.avail_in = 0;
    CheckInflateResult(InflateInitWindow(FZStream, WindowBits));
}

TZDecompressionStream::~TZDecompressionStream()
{
    inflateEnd(&FZStream);
}

int32_t TZDecompressionStream::Read(void* Buffer, int32_t Count)
{
    if (Count <= 0)
        return 0;
    FZStream.next_out = static_cast<Bytef*>(Buffer);
    FZStream.avail_out = uInt(Count);
    // Another stream may have moved the shared source since the last call, so it is put back
    // before any refill.
    if (FStream->GetPosition() != FStreamPos)
        FStream->SetPosition(FStreamPos);
    while (FZStream.avail_out > 0 && FLastResult != Z_STREAM_END) {
        if (FZStream.avail_in == 0) {
            int32_t n = FStream->Read(FBuffer.data(), int32_t(FBuffer.size()));
            // The source ran dry before the zlib stream ended: the caller gets a short count, not
            // an exception, and AtEnd stays false.
            if (n == 0)
                return Count - int32_t(FZStream.avail_out);
            FZStream.next_in = FBuffer.data();
            FZStream.avail_in = uInt(n);
            FStreamPos = FStream->GetPosition();
            Progress();
        }
        FLastResult = CheckInflateResult(inflate(&FZStream, Z_NO_FLUSH));
        // A dictionary request would loop for ever: this stream has no dictionary to give.
        if (FLastResult == Z_NEED_DICT)
            throw EZDecompressionError(Z_NEED_DICT);
    }
    // Whole buffers are fetched, so input beyond the stream's end may be left over. With 100 bytes
    // unused, the source steps back 100. Clearing avail_in keeps a later Read from stepping back
    // again.
    if (FLastResult == Z_STREAM_END && FZStream.avail_in > 0) {
        FStream->Seek(-int64_t(FZStream.avail_in), soCurrent);
        FStreamPos = FStream->GetPosition();
        FZStream.avail_in = 0;
    }
    return Count - int32_t(FZStream.avail_out);
}

int32_t TZDecompressionStream::Write(const void*, int32_t)
{
    throw EZDecompressionError(InvalidOperation, 0);
}

void TZDecompressionStream::Skip(int64_t Count)
{
    uint8_t chunk[16384];
    // Inflates and discards in pieces: 40000 bytes go as 16384, 16384 and 7232.
    while (Count > 0) {
        int32_t n = int32_t(std::min<int64_t>(Count, sizeof(chunk)));
        ReadBuffer(chunk, n);
        Count -= n;
    }
}

int64_t TZDecompressionStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    // The position is the count of bytes inflated so far, so moving forward means inflating up to
    // the target.
    int64_t pos = int64_t(FZStream.total_out);
    if (Origin == soBeginning && Offset == 0) {
        CheckInflateResult(inflateReset(&FZStream));
        // The buffered input belongs to the old position. Dropping it makes the next Read refill
        // from position 0 of the source.
        FZStream.next_in = FBuffer.data();
        FZStream.avail_in = 0;
        FLastResult = Z_OK;
        FStream->SetPosition(0);
        FStreamPos = 0;
    } else if (Origin == soCurrent && Offset >= 0) {
        Skip(Offset);
    } else if (Origin == soBeginning && Offset - pos >= 0) {
        Skip(Offset - pos);
    } else if (Origin == soEnd && Offset == 0) {
        uint8_t chunk[16384];
        // The inflated size is unknown beforehand, so the end is found by reading until nothing
        // more comes.
        while (Read(chunk, sizeof(chunk)) > 0) {
        }
    } else {
        throw EZDecompressionError(InvalidOperation, 0);
    }
    return int64_t(FZStream.total_out);
}
