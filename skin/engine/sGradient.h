#pragma once
// sGradient: the multi-segment gradients of skin sections: parsing a GRADIENTDATA text and painting it
// into 32-bit bitmaps as vertical or horizontal bands, four triangles, or blended with a texture.

#include <cstdint>
#include <vector>

#include "framework/Graphics.h"

// One segment of a gradient. Only the first segment's Mode1 counts: 0 vertical, 1 horizontal, 2 four
// triangles.
struct TsGradPie {
    TColor Color1 = 0;
    TColor Color2 = 0;
    uint8_t Percent = 0;
    int Mode1 = 0;
    int Mode2 = 0;
};
using TsGradArray = std::vector<TsGradPie>;

// GradientFill of msimg32, looked up at start-up; null when the system has none.
using TGradientFill = BOOL(WINAPI*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);
extern TGradientFill GradientFillProc;

// Every five ';'-separated fields make a segment: Color1;Color2;Percent;Mode1;Mode2. Raises EConvertError
// for a field that is not a decimal integer.
void ParseGradientData(const String& Text, TsGradArray& Arr);
// Offset moves a vertical gradient down.
void PaintGradient(TBitmap* Bmp, TRect R, const TsGradArray& Arr, int Offset = 0);
// Alpha is the texture's weight; the texture repeats from the bitmap's origin.
void PaintGradientTextured(TBitmap* Bmp, TRect R, const TsGradArray& Arr, uint8_t Alpha, TRect TexRect,
                           TBitmap* TexBmp);
