#pragma once
// Whether two 32-bit bitmaps hold the same picture, pixel for pixel, at the same size and format.

#include <cstring>

#include "framework/Graphics.h"

inline bool SamePixels(TBitmap& A, TBitmap& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat())
        return false;
    for (int y = 0; y < A.Height(); ++y)
        if (std::memcmp(A.ScanLine(y), B.ScanLine(y), size_t(A.Width()) * 4) != 0)
            return false;
    return true;
}
