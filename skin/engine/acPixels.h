#pragma once
// acPixels: the skin engine's private view of a bitmap's pixel rows, for bitmaps of any size down to one
// pixel. Used by the blend, gradient, resampling and PNG units.

#include <cstdint>

#include "framework/Graphics.h"

class TacRows {
public:
    TacRows() = default;
    // Attaches when the bitmap has at least one pixel and, with Bits set, that many bits per pixel.
    explicit TacRows(TBitmap* Bmp, TPixelFormat Format = pf32bit)
    {
        if (!Bmp || Bmp->Width() < 1 || Bmp->Height() < 1 || Bmp->PixelFormat() != Format)
            return;
        W = Bmp->Width();
        H = Bmp->Height();
        Base = static_cast<uint8_t*>(Bmp->ScanLine(0));
        Delta = H > 1 ? static_cast<uint8_t*>(Bmp->ScanLine(1)) - Base : 0;
    }
    explicit operator bool() const { return Base != nullptr; }
    uint8_t* Bytes(int Y) const { return Base + Y * Delta; }
    uint32_t* Row(int Y) const { return reinterpret_cast<uint32_t*>(Bytes(Y)); }
    uint32_t& At(int X, int Y) const { return Row(Y)[X]; }
    bool Inside(int X, int Y) const { return X >= 0 && Y >= 0 && X < W && Y < H; }
    int W = 0;
    int H = 0;
    uint8_t* Base = nullptr;
    intptr_t Delta = 0;
};

// Round-half-to-even of the run-time's Round.
int RoundEven(double V);
