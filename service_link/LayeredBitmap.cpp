// The straight-alpha pictures of the translucent windows and their push to a layered window.

#include "service_link/LayeredBitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "framework/Graphics.h"
#include "framework/Imaging.h"

namespace layered {

uint32_t* Row(TBitmap& Bitmap, int Y)
{
    return static_cast<uint32_t*>(Bitmap.ScanLine(Y));
}

void Clear(TBitmap& Bitmap, int Width, int Height)
{
    Bitmap.Assign(nullptr);
    Bitmap.SetPixelFormat(pf32bit);
    Bitmap.SetSize(std::max(Width, 0), std::max(Height, 0));
    GdiFlush();
    for (int y = 0; y < Bitmap.Height(); ++y)
        std::memset(Row(Bitmap, y), 0, size_t(Bitmap.Width()) * 4);
}

namespace {

// The part of a W x H block at (SrcX, SrcY) of a SrcW x SrcH picture that lands inside a DstW x DstH bitmap
// at (DstX, DstY): its first column and row of the block and its size (empty when nothing lands).
struct TClip {
    int X = 0, Y = 0, W = 0, H = 0;
};

TClip ClipBlock(int SrcX, int SrcY, int W, int H, int SrcW, int SrcH, int DstX, int DstY, int DstW, int DstH)
{
    auto axis = [](int64_t Src, int64_t Len, int64_t SrcLen, int64_t Dst, int64_t DstLen, int& First, int& Count) {
        int64_t from = std::max<int64_t>({0, -Src, -Dst});
        int64_t to = std::min<int64_t>({Len, SrcLen - Src, DstLen - Dst});
        First = int(from);
        Count = int(std::max<int64_t>(0, to - from));
    };
    TClip c;
    axis(SrcX, W, SrcW, DstX, DstW, c.X, c.W);
    axis(SrcY, H, SrcH, DstY, DstH, c.Y, c.H);
    if (c.W == 0 || c.H == 0)
        c.W = c.H = 0;
    return c;
}

// One pixel 0xAARRGGBB with straight colours multiplied by its alpha, rounded to nearest. (V + 127) / 255
// is computed as (V + 127) * 32897 >> 23, exact for every V up to 255 * 255: the splash pushes a quarter of a
// million pixels while the program starts, and a division each costs more than the rest together.
uint32_t PremultipliedPixel(uint32_t Straight, uint32_t Alpha)
{
    auto mul = [Alpha](uint32_t c) { return ((c * Alpha + 127) * 32897u) >> 23; };
    return (Alpha << 24) | (mul((Straight >> 16) & 0xFF) << 16) | (mul((Straight >> 8) & 0xFF) << 8) |
           mul(Straight & 0xFF);
}

void CopyStraight(const TWICGraphic& Picture, int SrcX, int SrcY, int W, int H, TBitmap& Straight,
                  TBitmap* AlphaKeep, int DstX, int DstY)
{
    int dstW = Straight.Width(), dstH = Straight.Height();
    if (AlphaKeep) {
        dstW = std::min(dstW, AlphaKeep->Width());
        dstH = std::min(dstH, AlphaKeep->Height());
    }
    TClip c = ClipBlock(SrcX, SrcY, W, H, Picture.Width(), Picture.Height(), DstX, DstY, dstW, dstH);
    GdiFlush();
    for (int y = c.Y; y < c.Y + c.H; ++y) {
        const uint32_t* src = Picture.ScanLine(SrcY + y) + SrcX + c.X;
        std::memcpy(Row(Straight, DstY + y) + DstX + c.X, src, size_t(c.W) * 4);
        if (!AlphaKeep)
            continue;
        uint32_t* keep = Row(*AlphaKeep, DstY + y) + DstX + c.X;
        for (int x = 0; x < c.W; ++x) {
            uint32_t a = src[x] >> 24;
            keep[x] = a | (a << 8) | (a << 16);
        }
    }
}

} // namespace

void CopyBlock(const TWICGraphic& Picture, int SrcX, int SrcY, int W, int H, TBitmap& Straight,
               TBitmap& AlphaKeep, int DstX, int DstY)
{
    CopyStraight(Picture, SrcX, SrcY, W, H, Straight, &AlphaKeep, DstX, DstY);
}

void CopyBlock(const TWICGraphic& Picture, int SrcX, int SrcY, int W, int H, TBitmap& Straight, int DstX,
               int DstY)
{
    CopyStraight(Picture, SrcX, SrcY, W, H, Straight, nullptr, DstX, DstY);
}

void CopyBlockPremultiplied(const TWICGraphic& Picture, int SrcX, int SrcY, int W, int H, TBitmap& Target,
                            int DstX, int DstY)
{
    TClip c = ClipBlock(SrcX, SrcY, W, H, Picture.Width(), Picture.Height(), DstX, DstY, Target.Width(),
                        Target.Height());
    GdiFlush();
    for (int y = c.Y; y < c.Y + c.H; ++y) {
        const uint32_t* src = Picture.ScanLine(SrcY + y) + SrcX + c.X;
        uint32_t* dst = Row(Target, DstY + y) + DstX + c.X;
        for (int x = 0; x < c.W; ++x)
            dst[x] = PremultipliedPixel(src[x], src[x] >> 24);
    }
}

void Premultiply(TBitmap& Work, TBitmap& Straight, TBitmap& AlphaKeep)
{
    int w = std::min({Work.Width(), Straight.Width(), AlphaKeep.Width()});
    int h = std::min({Work.Height(), Straight.Height(), AlphaKeep.Height()});
    GdiFlush();
    for (int y = 0; y < h; ++y) {
        const uint32_t* src = Row(Straight, y);
        const uint32_t* keep = Row(AlphaKeep, y);
        uint32_t* dst = Row(Work, y);
        for (int x = 0; x < w; ++x)
            dst[x] = PremultipliedPixel(src[x], keep[x] & 0xFF);
    }
}

void PremultiplyWithAlphaOf(TBitmap& Work, const TWICGraphic& Clean)
{
    int w = std::min(Work.Width(), Clean.Width());
    int h = std::min(Work.Height(), Clean.Height());
    GdiFlush();
    for (int y = 0; y < h; ++y) {
        const uint32_t* clean = Clean.ScanLine(y);
        uint32_t* dst = Row(Work, y);
        for (int x = 0; x < w; ++x)
            dst[x] = PremultipliedPixel(dst[x], clean[x] >> 24);
    }
}

bool Push(HWND Wnd, TBitmap& Picture, const POINT* Pos, uint8_t Alpha)
{
    if (!Wnd || Picture.Empty())
        return false;
    HDC screen = GetDC(nullptr);
    SIZE size{Picture.Width(), Picture.Height()};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, Alpha, AC_SRC_ALPHA};
    BOOL ok = UpdateLayeredWindow(Wnd, screen, const_cast<POINT*>(Pos), &size, Picture.Canvas()->Handle(),
                                  &source, 0, &blend, ULW_ALPHA);
    ReleaseDC(nullptr, screen);
    return ok != FALSE;
}

bool PushPart(HWND Wnd, TBitmap& Part, POINT At, SIZE Window, const POINT* Pos, uint8_t Alpha)
{
    if (!Wnd || Part.Empty())
        return false;
    HDC screen = GetDC(nullptr);
    // The source point is where the window's own origin lies in Part, so the dirty rectangle reads Part
    // from its first pixel.
    POINT source{-At.x, -At.y};
    RECT dirty{At.x, At.y, At.x + Part.Width(), At.y + Part.Height()};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, Alpha, AC_SRC_ALPHA};
    UPDATELAYEREDWINDOWINFO info{
        sizeof info, screen, Pos, &Window, Part.Canvas()->Handle(), &source, 0, &blend, ULW_ALPHA, &dirty,
    };
    BOOL ok = UpdateLayeredWindowIndirect(Wnd, &info);
    ReleaseDC(nullptr, screen);
    return ok != FALSE;
}

bool LetPictureGo(HWND Wnd)
{
    TBitmap pixel;
    Clear(pixel, 1, 1);
    return Push(Wnd, pixel, nullptr, 0);
}

} // namespace layered
