// sAlphaGraph: attaching 32-bit bitmaps and the per-byte constant blend over scan-line memory.

#include "skin/engine/sAlphaGraph.h"

#include <algorithm>

namespace {

// One blended byte; the weights add up to 255, so 255 never survives unchanged.
inline uint8_t BlendByte(unsigned D, unsigned S, unsigned A)
{
    return uint8_t((D * A + S * (255 - A) + 127) >> 8);
}

void BlendRow(uint8_t* Dst, const uint8_t* Src, int Bytes, unsigned A)
{
    // Right byte first: with source and destination in one bitmap the order decides what is read.
    for (int i = Bytes - 1; i >= 0; --i)
        Dst[i] = BlendByte(Dst[i], Src[i], A);
}

} // namespace

namespace {

// The distance from row 0 to row 1; a one-row bitmap has no second row to step to.
intptr_t RowDelta(TBitmap* Bmp, intptr_t Start)
{
    return Bmp->Height() > 1 ? reinterpret_cast<intptr_t>(Bmp->ScanLine(1)) - Start : 0;
}

} // namespace

// Every bitmap with a pixel attaches: a section one pixel wide or high is painted like any other.
bool TacFast32::Attach(TBitmap* Bmp)
{
    if (!Bmp || Bmp->Width() < 1 || Bmp->Height() < 1) {
        FWidth = 0;
        return false;
    }
    FBitmap = Bmp;
    FWidth = Bmp->Width();
    FHeight = Bmp->Height();
    if (Bmp->PixelFormat() != pf32bit)
        throw EAssertionFailed(L"Bitmap format is not supported");
    FStart = reinterpret_cast<intptr_t>(Bmp->ScanLine(0));
    FDelta = RowDelta(Bmp, FStart);
    return true;
}

void TacFast32::FillRect(const TRect& R, TColor& Color)
{
    Color = TColor(uint32_t(Color) | 0xFF000000u);
    int count = R.right - R.left;
    if (count <= 0)
        return;
    for (int y = R.top; y < R.bottom; ++y) {
        auto* row = static_cast<uint32_t*>(FBitmap->ScanLine(y)) + R.left;
        for (int x = 0; x < count; ++x)
            row[x] = uint32_t(Color);
    }
}

void TacFast32::FillBitmap(TColor& Color)
{
    FillRect(TRect(0, 0, FWidth, FHeight), Color);
}

bool TacFastSum32::Attach(TBitmap* BmpSrc, TBitmap* BmpDst)
{
    if (!BmpSrc || !BmpDst || BmpSrc->Width() < 1 || BmpSrc->Height() < 1 || BmpDst->Width() < 1 ||
        BmpDst->Height() < 1)
        return false;
    FBmpSrc = BmpSrc;
    FBmpDst = BmpDst;
    FWidthDst = std::min(BmpSrc->Width(), BmpDst->Width());
    FHeightDst = std::min(BmpSrc->Height(), BmpDst->Height());
    FStartSrc = reinterpret_cast<intptr_t>(BmpSrc->ScanLine(0));
    FDeltaSrc = RowDelta(BmpSrc, FStartSrc);
    FStartDst = reinterpret_cast<intptr_t>(BmpDst->ScanLine(0));
    FDeltaDst = RowDelta(BmpDst, FStartDst);
    return true;
}

void TacFastSum32::BlendBitmapsRect()
{
    int bytes = 4 * (DstX2 - DstX1);
    for (int y = DstY2 - 1; y >= DstY1; --y) {
        int sy = y - DstY2 + SrcY2;
        auto* d = reinterpret_cast<uint8_t*>(FStartDst + y * FDeltaDst) + 4 * DstX1;
        auto* s = reinterpret_cast<const uint8_t*>(FStartSrc + sy * FDeltaSrc) + 4 * SrcX1;
        BlendRow(d, s, bytes, Alpha);
    }
}

void TacFastSum32::BlendBitmaps()
{
    for (int y = FHeightDst - 1; y >= 0; --y)
        BlendRow(reinterpret_cast<uint8_t*>(FStartDst + y * FDeltaDst),
                 reinterpret_cast<const uint8_t*>(FStartSrc + y * FDeltaSrc), 4 * FWidthDst, Alpha);
}
