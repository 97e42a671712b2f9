// The straight-alpha pictures of the translucent windows and their push to a layered window.

#include "firewall_ui/LayeredBitmap.h"

#include <algorithm>
#include <cstring>

#include "framework/Graphics.h"
#include "framework/Imaging.h"

namespace layered {

// Builds 32-bit pictures with per-pixel transparency and shows them as a layered window's content.
// Clear prepares a bitmap; then either CopyBlock fills a colour and alpha pair that Premultiply
// joins, or CopyBlockPremultiplied writes the finished pixels in one step. Push hands the result
// to the window. Pixels are reached as whole uint32_t values, so the bitmaps must be pf32bit, as
// Clear leaves them.
uint32_t* Row(TBitmap& Bitmap, int Y)
{
    return static_cast<uint32_t*>(Bitmap.ScanLine(Y));
}

void Clear(TBitmap& Bitmap, int Width, int Height)
{
    Bitmap.Assign(nullptr);
    Bitmap.SetPixelFormat(pf32bit);
    Bitmap.SetSize(std::max(Width, 0), std::max(Height, 0));
    // GDI may still hold batched drawing; it must finish before the pixel memory is touched
    // directly.
    GdiFlush();
    for (int y = 0; y < Bitmap.Height(); ++y)
        std::memset(Row(Bitmap, y), 0, size_t(Bitmap.Width()) * 4);
}

// Pixels outside the source or either target are skipped, so a block may overhang. The rest
// overwrite what was there, without blending.
void CopyBlock(const TWICGraphic& Picture, int SrcX, int SrcY, int W, int H, TBitmap& Straight,
               TBitmap& AlphaKeep, int DstX, int DstY)
{
    GdiFlush();
    for (int y = 0; y < H; ++y) {
        int sy = SrcY + y, dy = DstY + y;
        if (sy < 0 || sy >= Picture.Height() || dy < 0 || dy >= Straight.Height() || dy >= AlphaKeep.Height())
            continue;
        const uint32_t* src = Picture.ScanLine(sy);
        uint32_t* dst = Row(Straight, dy);
        uint32_t* keep = Row(AlphaKeep, dy);
        for (int x = 0; x < W; ++x) {
            int sx = SrcX + x, dx = DstX + x;
            if (sx < 0 || sx >= Picture.Width() || dx < 0 || dx >= Straight.Width() ||
                dx >= AlphaKeep.Width())
                continue;
            uint32_t p = src[sx];
            uint32_t a = p >> 24;
            dst[dx] = p;
            // Alpha goes into all three colour bytes, so 0x80 is kept as the grey 0x00808080.
            keep[dx] = a | (a << 8) | (a << 16);
        }
    }
}

// One pixel 0xAARRGGBB with straight colours multiplied by its alpha, rounded to nearest.
static uint32_t PremultipliedPixel(uint32_t Straight, uint32_t Alpha)
{
    // Adding 127 rounds the division: colour 255 at alpha 128 gives 32767 / 255 = 128.
    auto mul = [Alpha](uint32_t c) { return (c * Alpha + 127) / 255; };
    return (Alpha << 24) | (mul((Straight >> 16) & 0xFF) << 16) | (mul((Straight >> 8) & 0xFF) << 8) |
           mul(Straight & 0xFF);
}

void CopyBlockPremultiplied(const TWICGraphic& Picture, int SrcX, int SrcY, int W, int H, TBitmap& Target,
                            int DstX, int DstY)
{
    GdiFlush();
    for (int y = 0; y < H; ++y) {
        int sy = SrcY + y, dy = DstY + y;
        if (sy < 0 || sy >= Picture.Height() || dy < 0 || dy >= Target.Height())
            continue;
        const uint32_t* src = Picture.ScanLine(sy);
        uint32_t* dst = Row(Target, dy);
        for (int x = 0; x < W; ++x) {
            int sx = SrcX + x, dx = DstX + x;
            if (sx < 0 || sx >= Picture.Width() || dx < 0 || dx >= Target.Width())
                continue;
            dst[dx] = PremultipliedPixel(src[sx], src[sx] >> 24);
        }
    }
}

// Alpha comes from AlphaKeep's low byte and Straight's top byte is ignored, so GDI drawing that
// zeroes the latter leaves the transparency intact. Only the area common to all three bitmaps is
// written.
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

// A null Pos keeps the window where it is. Alpha fades the whole picture on top of its own
// per-pixel alpha.
bool Push(HWND Wnd, TBitmap& Picture, const POINT* Pos, uint8_t Alpha)
{
    if (!Wnd || Picture.Empty())
        return false;
    HDC screen = GetDC(nullptr);
    SIZE size{Picture.Width(), Picture.Height()};
    POINT source{0, 0};
    // AC_SRC_ALPHA requires colours already multiplied by alpha.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, Alpha, AC_SRC_ALPHA};
    BOOL ok = UpdateLayeredWindow(Wnd, screen, const_cast<POINT*>(Pos), &size, Picture.Canvas()->Handle(),
                                  &source, 0, &blend, ULW_ALPHA);
    ReleaseDC(nullptr, screen);
    return ok != FALSE;
}

} // namespace layered
