#pragma once
// Blending of translucent colours and images into 32-bit DIB sections, row by row over the raw pixels.
// Every byte of a pixel (blue, green, red and the fourth byte) is blended the same way, in fixed point
// with a divisor of 256.

#include <windows.h>

#include <cstdint>

enum TAlphaBlendMode { abmConstantAlpha, abmPerPixelAlpha, abmMasterAlpha, abmMasterAlphaAndColor };

// Blends the rectangle R of Source into Destination at Target. In abmMasterAlphaAndColor Source is not
// used and Bias carries the colour ($00BBGGRR) blended over R of Destination. No clipping is done: the
// rectangles must lie inside both bitmaps, which must be 32-bit DIB sections.
void AlphaBlendRect(HDC Source, HDC Destination, const RECT& R, POINT Target, TAlphaBlendMode Mode,
                    int ConstantAlpha, int Bias);

// Row blenders over Count >= 1 pixels, writing Destination in place. Bias is added to each byte with
// saturation (its low 16 bits, signed).
void BlendRowConstantAlpha(const void* Source, void* Destination, int Count, int ConstantAlpha, int Bias);
void BlendRowPerPixelAlpha(const void* Source, void* Destination, int Count, int Bias);
void BlendRowMasterAlpha(const void* Source, void* Destination, int Count, int ConstantAlpha, int Bias);
void BlendRowWithColor(void* Destination, int Count, int ConstantAlpha, int Color);

// The pixels of the 32-bit DIB section selected into DC with its size (Height negative for a top-down
// section); raises an assertion error when there is none or it is not 32 bits deep.
void* GetDCBitmapBits(HDC DC, int& Width, int& Height);
// The first pixel of Row (counted from the top) of a 32-bit DIB of the given size.
void* ScanlineAddress(void* Bits, int Width, int Height, int Row);

// Whether the processor offers the packed 16-bit arithmetic the blending was designed around.
bool CpuHasMMX();
