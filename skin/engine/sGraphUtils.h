#pragma once
// sGraphUtils: the skin engine's pixel toolbox: colour transforms (hue, saturation, grey), fills, blends
// and keyed copies of 32-bit bitmaps, working bitmaps, resampling, and the graphics start-up (layered
// window functions, check-box glyph size). Every 32-bit routine clips to both bitmaps.

#include <windows.h>

#include <cstdint>
#include <memory>

#include "framework/Graphics.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sMaskData.h"

// --- graphics start-up
// --------------------------------------------------------------------------------------
using TUpdateLayeredWindow = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*,
                                           DWORD);
using TSetLayeredWindowAttributes = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
extern TUpdateLayeredWindow UpdateLayeredWindowProc;
extern TSetLayeredWindowAttributes SetLayeredWindowAttributesProc;
extern int CheckBoxGlyphWidth;
extern int CheckBoxGlyphHeight;
bool LayeredWindowsSupported();

// --- colour transforms
// -------------------------------------------------------------------------------------- Pixel forms take and
// give 0xAARRGGBB and keep the alpha byte; the TColor forms take 0x00BBGGRR.
uint32_t ChangeColorSaturation(int Amount, uint32_t Value);
TColor ChangeTColorSaturation(TColor Color, int Amount);
uint32_t ChangeColorHue(int Offset, uint32_t Value);
TColor ChangeTColorHue(int Offset, TColor Color);
// Skip key pixels (0x00FF00FF) and greys; nothing for a null bitmap.
void ChangeBitmapHue(TBitmap* Bmp, int Offset);
void ChangeBitmapSaturation(TBitmap* Bmp, int Amount);
void GrayscaleBitmap32(TBitmap* Bmp);

// --- fills and working bitmaps
// ------------------------------------------------------------------------------
void FillRectColor(HDC DC, const TRect& R, TColor Color);
// Four strips of R: top WT high, left WL wide, bottom WB high, right WR wide.
void FillBorderColor(HDC DC, const TRect& R, int WL, TColor Color, int WB, int WR, int WT);
// A 32-bit bitmap filled white, as every new bitmap starts.
std::unique_ptr<TBitmap> NewBitmap32(int Width, int Height);
std::unique_ptr<TBitmap> NewBitmapLike(TBitmap* Bmp);
TColor MixColorsRatio(TColor C1, TColor C2, double Ratio);
// Channel 0 blue, 1 green, 2 red, 3 alpha; ToBytes copies it into the 8-bit bitmap, else back.
void CopyChannel8(TBitmap* Bmp32, TBitmap* Bmp8, int Channel, bool ToBytes);

// --- blends and copies of 32-bit bitmaps
// -------------------------------------------------------------------- No tint in DrawAlphaImage.
constexpr TColor NoTintColor = 0x1FFFFFFF;

// Alpha is the destination's weight: 255 keeps it, 0 takes the source.
void BlendBitmapConstAlpha(TBitmap* Dst, TBitmap* Src, uint8_t Alpha, TPoint DstPos, TRect SrcRect);
void BlendBitmapPixelAlpha(TRect DstRect, TRect SrcRect, TBitmap* Dst, bool FillKeyFromCache,
                           const TCacheInfo& CI, TBitmap* Src);
void DrawAlphaImage(TRect DstRect, TRect SrcRect, TBitmap* Dst, bool Reflection, int Transparency,
                    TColor TintColor, bool FillKeyFromCache, const TCacheInfo& CI, TBitmap* Src);
void BlendBitmapsMasked(TRect DstRect, TRect SrcRect, TBitmap* Dst, const TsMaskData& Mask,
                        bool FillKeyFromCache, const TCacheInfo& CI, TBitmap* Src);
// Factor 0 gives the source, 1 keeps the destination. SrcRect's Right and Bottom are inclusive.
void BlendBitmapOver(TBitmap* Dst, int X, int Y, uint32_t Key, double Factor, TRect SrcRect, TBitmap* Src);
void BlendBitmapTowardColor(TBitmap* Bmp, TColor Color, double Factor);
void BlendBitmapWithMask(TBitmap* Bmp, TBitmap* MaskBmp, TColor Color);
void BlendBitmapsByMask(TBitmap* Out, TBitmap* A, TBitmap* B, uint16_t Weight, TBitmap* MaskBmp);
void BlendRoundRectColor(TBitmap* Bmp, TRect R, int Transparency, int Radius, int Depth, TColor Color);
void CopyBitmapWithKey(TBitmap* Dst, TBitmap* Src, int X, TColor Key, int Y);
// SrcRect's Right and Bottom are inclusive; (X, Y) receives its top-left pixel.
void CopyBitmapKeyed(TBitmap* Dst, TBitmap* Src, int X, bool FillKeyFromCache, const TCacheInfo& CI,
                     uint32_t Key, TRect SrcRect, int Y);
void CopyBitmapKeyedPlain(TBitmap* Dst, TBitmap* Src, int X, TColor Key, TRect SrcRect, int Y);

// --- resampling
// ---------------------------------------------------------------------------------------------
enum TacResampleFilter { rfBox, rfTriangle, rfHermite, rfBell, rfBSpline, rfLanczos3, rfMitchell };

// Scales a 24- or 32-bit bitmap in two passes. Src and Dst may be one object only for an unchanged size.
// Raises Exception "Source bitmap is too small" for a source under 2 x 2.
void ResampleBitmap(TBitmap* Src, TBitmap* Dst, int NewWidth, int Filter, int NewHeight);
