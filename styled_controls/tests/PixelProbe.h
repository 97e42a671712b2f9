#pragma once
// Small helpers for pixel probes on 32-bit bitmaps.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

#include "framework/Graphics.h"

// A 32-bit bitmap filled with one colour.
inline std::unique_ptr<TBitmap> SolidBitmap(int W, int H, TColor Color)
{
    auto bmp = std::make_unique<TBitmap>(W, H, pf32bit);
    bmp->Canvas()->Brush()->SetColor(Color);
    bmp->Canvas()->FillRect(TRect(0, 0, W, H));
    return bmp;
}

// A 32-bit bitmap whose every pixel has the colour Fn(x, y) gives.
inline std::unique_ptr<TBitmap> PatternBitmap(int W, int H, const std::function<TColor(int, int)>& Fn)
{
    auto bmp = std::make_unique<TBitmap>(W, H, pf32bit);
    GdiFlush();
    for (int y = 0; y < H; ++y) {
        auto* row = static_cast<uint32_t*>(bmp->ScanLine(y));
        for (int x = 0; x < W; ++x) {
            COLORREF c = ColorToColorRef(Fn(x, y));
            row[x] = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
        }
    }
    return bmp;
}

// The pixel at (X, Y) as a TColor (0x00BBGGRR).
inline TColor PixelAt(TBitmap& Bmp, int X, int Y)
{
    GdiFlush();
    uint32_t p = static_cast<uint32_t*>(Bmp.ScanLine(Y))[X];
    return TColor(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
}

inline int ChannelDistance(TColor A, TColor B)
{
    COLORREF a = ColorToColorRef(A), b = ColorToColorRef(B);
    int d = 0;
    d = std::max(d, std::abs(int(GetRValue(a)) - int(GetRValue(b))));
    d = std::max(d, std::abs(int(GetGValue(a)) - int(GetGValue(b))));
    d = std::max(d, std::abs(int(GetBValue(a)) - int(GetBValue(b))));
    return d;
}
