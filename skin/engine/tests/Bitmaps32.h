#pragma once
// Small 32-bit bitmaps for the skin engine's pixel tests: made filled with one pixel value, read and
// written by (x, y) with the top row first.

#include <cstdint>
#include <memory>

#include "framework/Graphics.h"

inline std::unique_ptr<TBitmap> Bitmap32(int W, int H, uint32_t Fill)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf32bit);
    b->SetSize(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            static_cast<uint32_t*>(b->ScanLine(y))[x] = Fill;
    return b;
}

inline uint32_t& Px(TBitmap& B, int X, int Y)
{
    return static_cast<uint32_t*>(B.ScanLine(Y))[X];
}
