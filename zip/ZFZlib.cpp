// The deflate library's binding: streams with the archiver's allocation callbacks, calls checked into
// exceptions, and whole-buffer raw deflate and inflate.

#include "zip/ZFZlib.h"

#include <cstdlib>
#include <cstring>

namespace {

voidpf ZAlloc(voidpf, uInt Items, uInt Size)
{
    return std::calloc(Items, Size);
}
void ZFree(voidpf, voidpf Address)
{
    std::free(Address);
}

void PrepareStream(TZStreamRec& Strm)
{
    std::memset(&Strm, 0, sizeof(Strm));
    Strm.zalloc = ZAlloc;
    Strm.zfree = ZFree;
}

// Ends a library stream however the helper leaves.
struct TStreamGuard {
    TZStreamRec& Strm;
    bool Deflating;
    ~TStreamGuard() { Deflating ? deflateEnd(&Strm) : inflateEnd(&Strm); }
};

} // namespace

int CCheck(int Code)
{
    if (Code < 0)
        throw ECompressionError(L"error " + IntToStr(Code));
    return Code;
}

int DCheck(int Code)
{
    if (Code < 0)
        throw EDecompressionError(L"error");
    return Code;
}

void ZFDeflateInit(TZStreamRec& Strm, int Level)
{
    PrepareStream(Strm);
    CCheck(
        deflateInit2(&Strm, Level, Z_DEFLATED, ZFDeflateWindowBits, ZFDeflateMemLevel, Z_DEFAULT_STRATEGY));
}

int ZFDeflate(TZStreamRec& Strm, int Flush)
{
    return CCheck(deflate(&Strm, Flush));
}
int ZFDeflateEnd(TZStreamRec& Strm)
{
    return CCheck(deflateEnd(&Strm));
}

void ZFInflateInit(TZStreamRec& Strm)
{
    PrepareStream(Strm);
    DCheck(inflateInit(&Strm));
}

int ZFInflate(TZStreamRec& Strm, int Flush)
{
    return DCheck(inflate(&Strm, Flush));
}
int ZFInflateEnd(TZStreamRec& Strm)
{
    return DCheck(inflateEnd(&Strm));
}

std::vector<uint8_t> ZFRawDeflate(const void* Data, size_t Size, int Level)
{
    TZStreamRec Strm;
    ZFDeflateInit(Strm, Level);
    TStreamGuard Guard{Strm, true};
    std::vector<uint8_t> Out(deflateBound(&Strm, uLong(Size)) + 16);
    Strm.next_in = static_cast<Bytef*>(const_cast<void*>(Data));
    Strm.avail_in = uInt(Size);
    Strm.next_out = Out.data();
    Strm.avail_out = uInt(Out.size());
    if (ZFDeflate(Strm, Z_FINISH) != Z_STREAM_END)
        throw ECompressionError(L"error " + IntToStr(Z_BUF_ERROR));
    size_t Produced = Strm.total_out;
    // Drop the zlib header in front and the Adler-32 checksum behind: what remains is method 8 data.
    if (Produced < 6)
        throw ECompressionError(L"error " + IntToStr(Z_DATA_ERROR));
    return std::vector<uint8_t>(Out.begin() + 2, Out.begin() + std::ptrdiff_t(Produced - 4));
}

std::vector<uint8_t> ZFRawInflate(const void* Data, size_t Size)
{
    // Raw mode (negative window) so the library itself tells where the final block ends; a stream cut
    // short is then an error instead of silently shorter data.
    TZStreamRec Strm;
    PrepareStream(Strm);
    DCheck(inflateInit2(&Strm, -ZFDeflateWindowBits));
    TStreamGuard Guard{Strm, false};
    Strm.next_in = static_cast<Bytef*>(const_cast<void*>(Data));
    Strm.avail_in = uInt(Size);
    std::vector<uint8_t> Out;
    uint8_t Piece[65536];
    for (;;) {
        Strm.next_out = Piece;
        Strm.avail_out = sizeof(Piece);
        int Rc = inflate(&Strm, Z_NO_FLUSH);
        if (Rc < 0 && Rc != Z_BUF_ERROR)
            DCheck(Rc);
        Out.insert(Out.end(), Piece, Piece + (sizeof(Piece) - Strm.avail_out));
        if (Rc == Z_STREAM_END)
            return Out;
        if (Strm.avail_out != 0 || Rc == Z_BUF_ERROR)
            throw EDecompressionError(L"error");
    }
}
