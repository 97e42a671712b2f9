#pragma once
// sAlphaGraph: direct access to the pixels of 32-bit bitmaps (TacFast32), the constant-weight blend of one
// 32-bit bitmap into another (TacFastSum32), and the painting routines that keep the alpha byte meaningful:
// fills, text, the disabled look, skin mask images (borders, tiles, glyphs) and key-colour corners.

#include <cstdint>
#include <memory>

#include "framework/Exceptions.h"
#include "framework/Graphics.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sMaskData.h"

class TWinControl;
class TsSkinManager;
class TsCommonData;

ZV_DECLARE_EXCEPTION(EAssertionFailed, Exception)

// A pixel (0xAARRGGBB, blue in the low byte) and a colour (0x00BBGGRR) differ by red and blue.
inline uint32_t SwapRedBlue(uint32_t C)
{
    return (C & 0xFF00FF00u) | ((C & 0xFFu) << 16) | ((C >> 16) & 0xFFu);
}

class TacFast32 {
public:
    // False (and Width 0) for a bitmap without pixels; raises EAssertionFailed for one that is not pf32bit.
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
    // False when either bitmap has no pixels. Both must hold 32-bit pixels.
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

// --- painting into 32-bit bitmaps
// ---------------------------------------------------------------------------------------------
// Every routine below clips to its target (and source) bitmap and does nothing for an empty rect, a
// missing bitmap or one that does not hold 32-bit pixels. A mask weight m mixes as
// (destination * m + image * (256 - m)) >> 8, except that m = 255 keeps the destination exactly.

// Stores Value Count times; nothing for Count 0 or less.
void FillDWords(uint32_t* P, int Count, uint32_t Value);
// R exclusive; the colour (not translated from system colours) at alpha 255.
void FillRect32(TBitmap* Bmp, TRect R, TColor Color);
// The four strips of R: top, left, bottom, right.
void FillBorder32(TBitmap* Bmp, const TRect& R, int LeftWidth, int TopWidth, int RightWidth, int BottomWidth,
                  TColor Color);
// R inclusive (its right column and bottom row are painted); Percent of each pixel is kept, the rest is the
// colour; alpha unchanged.
void BlendRectWithColor(TBitmap* Bmp, TRect R, uint8_t Percent, TColor Color);
// R exclusive; with SkipKey pixels of exactly 0x00FF00FF are left alone.
void SetRectAlpha(TBitmap* Bmp, TRect R, uint8_t Value, bool SkipKey);
// Flags 2: grey; flags 1: mixed with what lies behind the control (0.4 own, 0.6 background).
void ApplyDisabledLook(TBitmap* Bmp, uint8_t Flags, TWinControl* ParentControl, const TCacheInfo& CI,
                       TPoint Offset);
// Copies Src pixels from SrcPt into R (exclusive) where the destination is key-coloured (MaskIndex -1) or
// where the corner (a hit-test code) of skin image MaskIndex is key-coloured.
void CopyIntoKeyPixels(TBitmap* Dst, TBitmap* Src, TRect R, TPoint SrcPt, int MaskIndex,
                       TsSkinManager* SkinManager, int Corner);
// Writes Text in the section's font colours (Contour: its one-pixel outlines first) into Bmp; alpha 255
// where the text lies. An invalid SkinIndex writes once in the canvas font's colour.
void WriteSectionText32(TBitmap* Bmp, const String& Text, bool Contour, TRect R, UINT Flags, int SkinIndex,
                        bool Hot, TsSkinManager* SkinManager);
// A 32-bit bitmap whose top-left W x H pixels are white (0x00FFFFFF), for drawing text into. Making a
// bitmap and its device context costs far more than a text pass, so the thread keeps one between calls and
// only grows it; very large requests get a bitmap of their own in Owned.
TBitmap* TextScratchBitmap(int W, int H, std::unique_ptr<TBitmap>& Owned);
// One pass of it: Text drawn black on white, then every non-white pixel mixes Color into Bmp by its grey.
// Whether Text holds Hebrew, Arabic or a script near them (or their presentation forms): such a line is
// drawn by DrawText, which orders it and joins its letters, so it inks narrower than its letters measure.
bool HasRightToLeftLetters(const String& Text);
void WriteTextPass32(TBitmap* Bmp, const String& Text, TRect R, UINT Flags, TColor Color);

// The image's pixels: its own picture or the master bitmap of its manager; nullptr without either.
TBitmap* MaskImageBitmap(const TsMaskData& Mask);
// One state frame of a skin image painted by nine pieces into R (exclusive).
void DrawMaskRect(TBitmap* Bmp, TRect R, const TCacheInfo& CI, const TsMaskData& MaskData, int State,
                  bool FillKeyFromCache);
// One tile of an image with a mask half (R and SrcR exclusive; SrcR in the master bitmap).
void DrawMaskedTile(TRect R, TRect SrcR, TBitmap* Bmp, const TsMaskData& MaskData, const TCacheInfo& CI);
// One state frame of a glyph or corner image at P; Mode 1 is the normal look, others a faded one.
void DrawMaskImage(TBitmap* Bmp, TPoint P, int State, int Mode, const TsMaskData& MaskData,
                   const TCacheInfo& CI);
// DstR and SrcR inclusive; SrcBmp holds the image and its mask rows.
void DrawMaskedGlyph(TRect DstR, TRect SrcR, TBitmap* Bmp, const TsMaskData& MaskData, int Mode,
                     TBitmap* SrcBmp);
// The key pixels around the control's border image in its cache take what lies behind the control.
void FillBorderCornersFromParent(TsCommonData* SkinData, int State);
