#pragma once
// sGradient: the multi-segment gradients of skin sections: parsing a GRADIENTDATA text and painting it
// into 32-bit bitmaps as vertical or horizontal bands, four triangles, or blended with a texture.

#include <cstdint>
#include <initializer_list>
#include <memory>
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

// The segments of one gradient. Copies share them: every section that inherits a gradient holds the one its
// parent parsed, whatever the number of heirs. Segments are changed only through Edit, which first gives a
// shared array segments of its own.
class TsGradArray {
public:
    TsGradArray() = default;
    TsGradArray(std::initializer_list<TsGradPie> Pies) : TsGradArray(std::vector<TsGradPie>(Pies)) {}
    explicit TsGradArray(std::vector<TsGradPie> Pies);

    size_t size() const { return FPies ? FPies->size() : 0; }
    bool empty() const { return size() == 0; }
    const TsGradPie& operator[](size_t I) const { return (*FPies)[I]; }
    void clear() { FPies.reset(); }
    std::vector<TsGradPie>& Edit();
    // The segments' identity while this array holds them (copies have the same); null for none.
    const void* Id() const { return FPies.get(); }

private:
    std::shared_ptr<std::vector<TsGradPie>> FPies;
};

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
