#pragma once
// The archiver's binding to the deflate library: stream set-up with our allocation callbacks and calls
// whose negative results become exceptions. Zip entries hold raw deflate data; the library speaks the
// zlib format, so callers strip or supply the 2-byte header and the Adler-32 trailer themselves.

#include <cstdint>
#include <vector>

#include <zlib.h>

#include "framework/Exceptions.h"

ZV_DECLARE_EXCEPTION(EZlibError, Exception)
ZV_DECLARE_EXCEPTION(ECompressionError, EZlibError)
ZV_DECLARE_EXCEPTION(EDecompressionError, EZlibError)

using TZStreamRec = z_stream;

constexpr int ZFDeflateWindowBits = 15;
constexpr int ZFDeflateMemLevel = 8;
constexpr uint8_t ZFZlibHeader[2] = {0x78, 0x01};

// Raise ECompressionError ("error <code>") / EDecompressionError ("error") for a negative result.
int CCheck(int Code);
int DCheck(int Code);

// Zlib format, window 15, memory level 8, default strategy, at the given level.
void ZFDeflateInit(TZStreamRec& Strm, int Level);
int ZFDeflate(TZStreamRec& Strm, int Flush);
int ZFDeflateEnd(TZStreamRec& Strm);
void ZFInflateInit(TZStreamRec& Strm);
int ZFInflate(TZStreamRec& Strm, int Flush);
int ZFInflateEnd(TZStreamRec& Strm);

// Whole-buffer helpers: raw deflate (method 8 data) at a level, and its inverse.
std::vector<uint8_t> ZFRawDeflate(const void* Data, size_t Size, int Level);
std::vector<uint8_t> ZFRawInflate(const void* Data, size_t Size);
