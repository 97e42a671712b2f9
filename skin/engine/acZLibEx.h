#pragma once
// acZLibEx: the skin engine's binding of zlib: its error exceptions, the inflate set-up calls the packed
// skin reader and the PNG decoder share, and a read-only stream that inflates a zlib stream read from
// another stream.

#include <cstdint>
#include <functional>
#include <vector>

#include <zlib.h>

#include "framework/Component.h"
#include "framework/Exceptions.h"
#include "framework/Streams.h"

using TZStreamRec = z_stream;

enum TZError { zeError, zeStreamError, zeDataError, zeMemoryError, zeBufferError, zeVersionError };

class EZLibError : public Exception {
public:
    // The message is zlib's text for the code.
    EZLibError(int Code, int Dummy = 0);
    EZLibError(TZError Error, int Dummy);
    // A message of our own.
    EZLibError(const String& Message, int Code);
    int ErrorCode = 0;
};

class EZDecompressionError : public EZLibError {
public:
    using EZLibError::EZLibError;
};

// The text of a zlib result code.
String ZErrorMessage(int Code);

// inflateInit with the binding's version text; windowBits as zlib defines them.
int InflateInitDefault(TZStreamRec& Stream);
int InflateInitWindow(TZStreamRec& Stream, int WindowBits);
// Raises EZDecompressionError for a negative result; returns the result otherwise.
int CheckInflateResult(int Code);

class TCustomZStream : public TStream {
public:
    explicit TCustomZStream(TStream& Source);
    TFrameworkEvent<void(TStream* Sender)> OnProgress;

protected:
    void Progress() { DoProgress(); }
    virtual void DoProgress();
    TStream* FStream;
    int64_t FStreamPos = 0;
    TZStreamRec FZStream{};
    std::vector<uint8_t> FBuffer;
};

// Inflates from the source's position at creation. Several inflate streams may share one source: each
// puts the source back where its own input stands. At the end of its zlib stream it hands the input it
// read past that end back to the source, so the source then stands on the first byte after the stream.
class TZDecompressionStream : public TCustomZStream {
public:
    static constexpr int BufferSize = 131072;
    explicit TZDecompressionStream(TStream& Source);
    TZDecompressionStream(TStream& Source, int WindowBits);
    ~TZDecompressionStream() override;

    int32_t Read(void* Buffer, int32_t Count) override;
    // Raises "Invalid ZStream operation!".
    int32_t Write(const void* Buffer, int32_t Count) override;
    // Forward only (or back to the very start of the source); returns the position in the inflated data.
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    // The zlib stream ended.
    bool AtEnd() const { return FLastResult == Z_STREAM_END; }

private:
    void Skip(int64_t Count);
    int FLastResult = Z_OK;
};
