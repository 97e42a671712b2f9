#pragma once
// sAlphaGraph: direct access to the pixels of 32-bit bitmaps (TacFast32) and the constant-weight blend of
// one 32-bit bitmap into another (TacFastSum32). Both are short-lived: create, attach, use, free.

#include <cstdint>

#include "framework/Exceptions.h"
#include "framework/Graphics.h"

ZV_DECLARE_EXCEPTION(EAssertionFailed, Exception)

// A pixel (0xAARRGGBB, blue in the low byte) and a colour (0x00BBGGRR) differ by red and blue.
inline uint32_t SwapRedBlue(uint32_t C)
{
    return (C & 0xFF00FF00u) | ((C & 0xFFu) << 16) | ((C >> 16) & 0xFFu);
}

class TacFast32 {
public:
    // False (and Width 0) for a bitmap under 2 x 2; raises EAssertionFailed for one that is not pf32bit.
    bool Attach(TBitmap* Bmp);
    // Color holds a pixel value; its high byte becomes 255 in the caller's variable. Rows Top..Bottom-1,
    // pixels Left..Right-1, unclipped: the rect must lie inside the bitmap.
    void FillRect(const TRect& R, TColor& Color);
    void FillBitmap(TColor& Color);
    // The pixel in colour order, alpha kept in the high byte. Unchecked: test against Width and Height.
    TColor PixelAt(int X, int Y) const
    {
        return TColor(SwapRedBlue(*reinterpret_cast<const uint32_t*>(FStart + Y * FDelta + 4 * X)));
    }
    void SetPixelAt(int X, int Y, TColor Color)
    {
        *reinterpret_cast<uint32_t*>(FStart + Y * FDelta + 4 * X) = SwapRedBlue(uint32_t(Color));
    }
    uint32_t* Row(int Y) const { return reinterpret_cast<uint32_t*>(FStart + Y * FDelta); }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    intptr_t FStart = 0;
    intptr_t FLength = 0;
    intptr_t DstStart = 0;

private:
    TBitmap* FBitmap = nullptr;
    int FWidth = 0;
    int FHeight = 0;
    intptr_t FDelta = 0;
};

class TacFastSum32 {
public:
    // False when either bitmap is under 2 x 2. Both must hold 32-bit pixels.
    bool Attach(TBitmap* BmpSrc, TBitmap* BmpDst);
    // Destination rect DstX1..DstX2-1 x DstY1..DstY2-1 takes the source rect aligned at its left
    // (SrcX1) and bottom (SrcY2) edges; every byte becomes (d * Alpha + s * (255 - Alpha) + 127) >> 8.
    // Unclipped and non-empty: the caller clips both rects.
    void BlendBitmapsRect();
    // The same over the whole common area.
    void BlendBitmaps();
    uint8_t Alpha = 0;
    int DstX1 = 0, DstY1 = 0, DstX2 = 0, DstY2 = 0;
    int SrcX1 = 0, SrcY1 = 0, SrcX2 = 0, SrcY2 = 0;

private:
    TBitmap* FBmpSrc = nullptr;
    TBitmap* FBmpDst = nullptr;
    int FWidthDst = 0;
    int FHeightDst = 0;
    intptr_t FStartSrc = 0, FStartDst = 0;
    intptr_t FDeltaSrc = 0, FDeltaDst = 0;
};
