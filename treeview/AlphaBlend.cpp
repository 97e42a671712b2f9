// Row blending of translucent colours and images into 32-bit DIB sections, clipped to the bitmaps;
// the tree paints its blended selection and rubber band through it.
#include "treeview/AlphaBlend.h"

#include <algorithm>
#include <cstdlib>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "framework/Graphics.h"
#include "framework/Strings.h"
#include "treeview/DataTreeTypes.h"

namespace {

// The assertion failures carry where they were raised, as every failed assertion of the tree does.
[[noreturn]] void BlendAssertFailed(const wchar_t* Msg, int Line)
{
    throw EDataTreeAssertion(String(Msg) + L" (AlphaBlend.cpp, line " + std::to_wstring(Line) + L")");
}

// Bias added with 16-bit signed saturation, then narrowed to a byte with unsigned saturation.
inline uint8_t AddBias(unsigned T, int16_t Bias)
{
    int v = std::clamp(int(T) + int(Bias), -32768, 32767);
    return uint8_t(std::clamp(v, 0, 255));
}

inline unsigned Mix(unsigned S, unsigned D, unsigned A)
{
    // D + (S - D) * A / 256 rounded down; never leaves 0..65280, so 16-bit lanes suffice.
    return (D * (256 - A) + S * A) >> 8;
}

int Stride(int Width)
{
    return ((Width * 32 + 31) & ~31) / 8;
}

// Wine reports every section's height as positive, top-down ones included. A section whose first row in
// memory is the top row is recognised by painting the top-left pixel through GDI and looking where the
// bytes changed; the pixel is put back afterwards.
bool FirstMemoryRowIsTop(HDC DC, uint32_t* Bits, int Width, int Height)
{
    uint32_t* last = Bits + intptr_t(Stride(Width) / 4) * (Height - 1);
    GdiFlush();
    uint32_t savedFirst = Bits[0], savedLast = *last;
    COLORREF probe = (savedFirst & 0xFFFFFF) == 0x010203 ? RGB(4, 5, 6) : RGB(3, 2, 1);
    SetPixelV(DC, 0, 0, probe);
    GdiFlush();
    bool top = Bits[0] != savedFirst;
    Bits[0] = savedFirst;
    *last = savedLast;
    return top;
}

} // namespace

void BlendRowConstantAlpha(const void* Source, void* Destination, int Count, int ConstantAlpha, int Bias)
{
    auto* s = static_cast<const uint8_t*>(Source);
    auto* d = static_cast<uint8_t*>(Destination);
    unsigned a = unsigned(ConstantAlpha) & 0xFF;
    auto bias = int16_t(Bias & 0xFFFF);
    for (int i = 0; i < Count * 4; ++i)
        d[i] = AddBias(Mix(s[i], d[i], a), bias);
}

void BlendRowPerPixelAlpha(const void* Source, void* Destination, int Count, int Bias)
{
    auto* s = static_cast<const uint8_t*>(Source);
    auto* d = static_cast<uint8_t*>(Destination);
    auto bias = int16_t(Bias & 0xFFFF);
    for (int p = 0; p < Count; ++p, s += 4, d += 4) {
        unsigned a = s[3];
        for (int i = 0; i < 4; ++i)
            d[i] = AddBias(Mix(s[i], d[i], a), bias);
    }
}

void BlendRowMasterAlpha(const void* Source, void* Destination, int Count, int ConstantAlpha, int Bias)
{
    auto* s = static_cast<const uint8_t*>(Source);
    auto* d = static_cast<uint8_t*>(Destination);
    unsigned m = unsigned(ConstantAlpha) & 0xFF;
    auto bias = int16_t(Bias & 0xFFFF);
    for (int p = 0; p < Count; ++p, s += 4, d += 4) {
        unsigned a = (s[3] * m) >> 8;
        for (int i = 0; i < 4; ++i)
            d[i] = AddBias(Mix(s[i], d[i], a), bias);
    }
}

void BlendRowWithColor(void* Destination, int Count, int ConstantAlpha, int Color)
{
    auto* d = static_cast<uint8_t*>(Destination);
    unsigned a = unsigned(ConstantAlpha) & 0xFF;
    // The colour in pixel order: blue, green, red, and 0 for the fourth byte.
    const unsigned c[4] = {(unsigned(Color) >> 16) & 0xFF, (unsigned(Color) >> 8) & 0xFF,
                           unsigned(Color) & 0xFF, 0};
    for (int p = 0; p < Count; ++p, d += 4)
        for (int i = 0; i < 4; ++i)
            d[i] = uint8_t(Mix(c[i], d[i], a));
}

void* GetDCBitmapBits(HDC DC, int& Width, int& Height)
{
    Width = 0;
    Height = 0;
    void* bits = nullptr;
    DIBSECTION dib{};
    HGDIOBJ bitmap = DC ? GetCurrentObject(DC, OBJ_BITMAP) : nullptr;
    if (bitmap && GetObjectW(bitmap, sizeof(dib), &dib) == int(sizeof(dib))) {
        if (dib.dsBm.bmBitsPixel * dib.dsBm.bmPlanes != 32)
            BlendAssertFailed(L"Alpha blending error: bitmap must use 32 bpp.", __LINE__);
        bits = dib.dsBm.bmBits;
        Width = dib.dsBmih.biWidth;
        Height = dib.dsBmih.biHeight;
        if (bits && Height > 1 && FirstMemoryRowIsTop(DC, static_cast<uint32_t*>(bits), Width, Height))
            Height = -Height;
    }
    if (!bits)
        BlendAssertFailed(L"Alpha blending DC error: no bitmap available.", __LINE__);
    return bits;
}

void* ScanlineAddress(void* Bits, int Width, int Height, int Row)
{
    int line = Height > 0 ? Height - Row - 1 : Row;
    return static_cast<uint8_t*>(Bits) + intptr_t(Stride(Width)) * line;
}

void AlphaBlendRect(HDC Source, HDC Destination, const RECT& R, POINT Target, TAlphaBlendMode Mode,
                    int ConstantAlpha, int Bias)
{
    if (R.right <= R.left || R.bottom <= R.top)
        return;
    // Pending GDI drawing must reach the pixels before they are read.
    GdiFlush();
    int dw, dh;
    if (Mode == abmMasterAlphaAndColor) {
        void* dst = GetDCBitmapBits(Destination, dw, dh);
        // A caller's rectangle may reach past the bitmap (a cell handler can widen its content): only the
        // pixels the bitmap has are touched.
        RECT r{std::max<LONG>(R.left, 0), std::max<LONG>(R.top, 0), std::min<LONG>(R.right, dw),
               std::min<LONG>(R.bottom, std::abs(dh))};
        // The rectangle counts columns from the buffer's logical left, which a mirrored buffer keeps at
        // its right end.
        if (MirroredDC(Destination))
            r = RECT{dw - r.right, r.top, dw - r.left, r.bottom};
        for (LONG y = r.top; y < r.bottom && r.left < r.right; ++y) {
            auto* row = static_cast<uint32_t*>(ScanlineAddress(dst, dw, dh, y)) + r.left;
            BlendRowWithColor(row, r.right - r.left, ConstantAlpha, Bias);
        }
        return;
    }
    int sw, sh;
    void* src = GetDCBitmapBits(Source, sw, sh);
    void* dst = GetDCBitmapBits(Destination, dw, dh);
    // The master-alpha mode offsets its rows its own way; every caller passes R.Left 0 and Target (0, 0).
    int sx = Mode == abmMasterAlpha ? Target.x : R.left;
    int dx = Mode == abmMasterAlpha ? 0 : Target.x;
    int sy = R.top, dy = Target.y;
    int height = R.bottom - R.top, count = R.right - R.left;
    // Both ends are clipped to their bitmaps, moving the other end along with them.
    if (sx < 0 || dx < 0) {
        int shift = std::max(-sx, -dx);
        sx += shift;
        dx += shift;
        count -= shift;
    }
    if (sy < 0 || dy < 0) {
        int shift = std::max(-sy, -dy);
        sy += shift;
        dy += shift;
        height -= shift;
    }
    count = std::min({count, sw - sx, dw - dx});
    height = std::min({height, std::abs(sh) - sy, std::abs(dh) - dy});
    if (count <= 0 || height <= 0)
        return;
    for (int y = 0; y < height; ++y) {
        auto* s = static_cast<const uint32_t*>(ScanlineAddress(src, sw, sh, sy + y)) + sx;
        auto* d = static_cast<uint32_t*>(ScanlineAddress(dst, dw, dh, dy + y)) + dx;
        switch (Mode) {
        case abmConstantAlpha:
            BlendRowConstantAlpha(s, d, count, ConstantAlpha, Bias);
            break;
        case abmPerPixelAlpha:
            BlendRowPerPixelAlpha(s, d, count, Bias);
            break;
        default:
            BlendRowMasterAlpha(s, d, count, ConstantAlpha, Bias);
            break;
        }
    }
}

bool CpuHasMMX()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // __get_cpuid fails where the processor has no CPUID instruction.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    return eax >= 0x50 && (edx & (1u << 23)) != 0;
#else
    return false;
#endif
}
