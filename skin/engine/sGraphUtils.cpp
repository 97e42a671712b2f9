// sGraphUtils: colour transforms, fills, working bitmaps and the graphics start-up.

#include "skin/engine/sGraphUtils.h"

#include <algorithm>
#include <cmath>

#include "skin/engine/acPixels.h"
#include "skin/engine/sAlphaGraph.h"

// Recolours pixels and bitmaps, fills through GDI, creates working bitmaps and moves single
// channels. The bitmap passes for hue and saturation run the single-pixel functions through
// ForEachColouredPixel, and the TColor forms swap red and blue around the same functions. The GDI
// fills hold their device context state and brush in small scope objects. GraphicsStartup resolves
// the layered-window functions and measures the check-box glyph during static initialisation, so
// static constructors elsewhere cannot count on them yet.
TUpdateLayeredWindow UpdateLayeredWindowProc = nullptr;
TSetLayeredWindowAttributes SetLayeredWindowAttributesProc = nullptr;
int CheckBoxGlyphWidth = 0;
int CheckBoxGlyphHeight = 0;

namespace {

// The system's check-box glyph strip (OBM_CHECKBOXES): four glyphs across, three rows.
constexpr WORD SystemCheckBoxesBitmap = 32759;

struct TGraphicsStartup {
    HMODULE User32 = nullptr;
    TGraphicsStartup()
    {
        // GetProcAddress gives null where the system has no such function, and
        // LayeredWindowsSupported then answers false.
        if (!UpdateLayeredWindowProc) {
            User32 = LoadLibraryW(L"user32.dll");
            if (User32) {
                UpdateLayeredWindowProc = reinterpret_cast<TUpdateLayeredWindow>(
                    reinterpret_cast<void*>(GetProcAddress(User32, "UpdateLayeredWindow")));
                SetLayeredWindowAttributesProc = reinterpret_cast<TSetLayeredWindowAttributes>(
                    reinterpret_cast<void*>(GetProcAddress(User32, "SetLayeredWindowAttributes")));
            }
        }
        if (HBITMAP b = LoadBitmapW(nullptr, MAKEINTRESOURCEW(SystemCheckBoxesBitmap))) {
            BITMAP info{};
            GetObjectW(b, sizeof(info), &info);
            // A 52 x 39 strip gives 13 x 13; if the bitmap does not load, both sizes stay 0.
            CheckBoxGlyphWidth = info.bmWidth / 4;
            CheckBoxGlyphHeight = info.bmHeight / 3;
            DeleteObject(b);
        }
    }
    ~TGraphicsStartup()
    {
        if (User32)
            FreeLibrary(User32);
    }
} GraphicsStartup;

uint8_t ClampByte(int V)
{
    return uint8_t(V < 0 ? 0 : V > 255 ? 255 : V);
}

double ClampReal(double V)
{
    return V < 0 ? 0 : V > 255 ? 255 : V;
}

bool IsGrey(uint32_t P)
{
    return (P & 0xFF) == ((P >> 8) & 0xFF) && (P & 0xFF) == ((P >> 16) & 0xFF);
}

template <class F> void ForEachColouredPixel(TBitmap* Bmp, F Fn)
{
    TacRows rows(Bmp);
    if (!rows)
        return;
    for (int y = 0; y < rows.H; ++y) {
        uint32_t* row = rows.Row(y);
        // The key is matched with its zero alpha, so opaque magenta is recoloured. Greys have no
        // hue and equal their own mean, so neither transform would change them.
        for (int x = 0; x < rows.W; ++x)
            if (row[x] != 0x00FF00FFu && !IsGrey(row[x]))
                row[x] = Fn(row[x]);
    }
}

class TSavedDC {
public:
    explicit TSavedDC(HDC DC) : FDC(DC), FSaved(SaveDC(DC)) {}
    ~TSavedDC() { RestoreDC(FDC, FSaved); }
    TSavedDC(const TSavedDC&) = delete;
    TSavedDC& operator=(const TSavedDC&) = delete;

private:
    HDC FDC;
    int FSaved;
};

class TSolidBrush {
public:
    explicit TSolidBrush(TColor Color) : FBrush(CreateSolidBrush(ColorToColorRef(Color))) {}
    ~TSolidBrush() { DeleteObject(FBrush); }
    TSolidBrush(const TSolidBrush&) = delete;
    TSolidBrush& operator=(const TSolidBrush&) = delete;
    HBRUSH Handle() const { return FBrush; }

private:
    HBRUSH FBrush;
};

} // namespace

int RoundEven(double V)
{
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return int(std::nearbyint(V));
}

bool LayeredWindowsSupported()
{
    return UpdateLayeredWindowProc != nullptr;
}

uint32_t ChangeColorSaturation(int Amount, uint32_t Value)
{
    if (Amount == 0)
        return Value;
    int r = (Value >> 16) & 0xFF, g = (Value >> 8) & 0xFF, b = Value & 0xFF;
    double m = (r + g + b) / 3.0;
    // Moves each channel away from the mean by Amount percent of its distance: (200, 100, 0) has
    // mean 100 and at 50 becomes (250, 100, 0), the blue clamped from -50. At -100 all three meet
    // at the mean.
    auto shift = [&](int C) { return ClampByte(RoundEven(C - (m - C) * Amount / 100.0)); };
    return (Value & 0xFF000000u) | (uint32_t(shift(r)) << 16) | (uint32_t(shift(g)) << 8) | shift(b);
}

TColor ChangeTColorSaturation(TColor Color, int Amount)
{
    if (Amount == 0)
        return Color;
    return TColor(SwapRedBlue(ChangeColorSaturation(Amount, SwapRedBlue(uint32_t(Color)))));
}

uint32_t ChangeColorHue(int Offset, uint32_t Value)
{
    int r = (Value >> 16) & 0xFF, g = (Value >> 8) & 0xFF, b = Value & 0xFF;
    int v = std::max({r, g, b});
    int delta = v - std::min({r, g, b});
    double s = v == 0 ? 0 : double(delta) / v;
    if (s == 0)
        return Value;
    // delta is above zero here, since a grey has returned. (255, 128, 0) has hue 30.1; Offset 120
    // rounds to 150, sector 2 with f 0.5, and gives (0, 255, 128).
    double k = 60.0 / delta, h;
    if (r == v)
        h = (g - b) * k;
    else if (g == v)
        h = 120 + (b - r) * k;
    else
        h = 240 + (r - g) * k;
    if (h < 0)
        h += 360;
    int hh = RoundEven(h + Offset) % 360;
    // The remainder keeps the sign of a negative sum; adding 360 brings sector into 0 to 5.
    if (hh < 0)
        hh += 360;
    int sector = hh / 60;
    double f = hh / 60.0 - sector;
    double p = ClampReal(v * (1 - s)), q = ClampReal(v * (1 - f * s)), t = ClampReal(v * (1 - (1 - f) * s));
    double rr, gg, bb;
    switch (sector) {
    case 0:
        rr = v, gg = t, bb = p;
        break;
    case 1:
        rr = q, gg = v, bb = p;
        break;
    case 2:
        rr = p, gg = v, bb = t;
        break;
    case 3:
        rr = p, gg = q, bb = v;
        break;
    case 4:
        rr = t, gg = p, bb = v;
        break;
    default:
        rr = v, gg = p, bb = q;
        break;
    }
    return (Value & 0xFF000000u) | (uint32_t(ClampByte(RoundEven(rr))) << 16) |
           (uint32_t(ClampByte(RoundEven(gg))) << 8) | ClampByte(RoundEven(bb));
}

TColor ChangeTColorHue(int Offset, TColor Color)
{
    // An early return keeps the colour exact, as rounding the hue to whole degrees can shift a
    // channel.
    if (Offset == 0)
        return Color;
    return TColor(SwapRedBlue(ChangeColorHue(Offset, SwapRedBlue(uint32_t(Color)))));
}

void ChangeBitmapHue(TBitmap* Bmp, int Offset)
{
    ForEachColouredPixel(Bmp, [Offset](uint32_t P) { return ChangeColorHue(Offset, P); });
}

void ChangeBitmapSaturation(TBitmap* Bmp, int Amount)
{
    ForEachColouredPixel(Bmp, [Amount](uint32_t P) { return ChangeColorSaturation(Amount, P); });
}

void GrayscaleBitmap32(TBitmap* Bmp)
{
    TacRows rows(Bmp);
    if (!rows)
        return;
    for (int y = 0; y < rows.H; ++y) {
        uint32_t* row = rows.Row(y);
        for (int x = 0; x < rows.W; ++x) {
            uint32_t p = row[x];
            // Key pixels are not spared: 0x00FF00FF becomes 0x00AAAAAA.
            uint32_t g = ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) / 3;
            row[x] = (p & 0xFF000000u) | (g << 16) | (g << 8) | g;
        }
    }
}

void FillRectColor(HDC DC, const TRect& R, TColor Color)
{
    TSavedDC saved(DC);
    TSolidBrush brush(Color);
    HGDIOBJ old = SelectObject(DC, brush.Handle());
    FillRect(DC, &R, brush.Handle());
    // The brush is destroyed before saved restores the context, and GDI cannot delete a selected
    // brush, so it is deselected first.
    SelectObject(DC, old);
}

void FillBorderColor(HDC DC, const TRect& R, int WL, TColor Color, int WB, int WR, int WT)
{
    TSavedDC saved(DC);
    TSolidBrush brush(Color);
    HGDIOBJ old = SelectObject(DC, brush.Handle());
    // The strips do not overlap when the widths fit in R: the top takes both upper corners, the
    // left strip the lower left one and the bottom strip the lower right.
    const RECT strips[4] = {{R.left, R.top, R.right, R.top + WT},
                            {R.left, R.top + WT, R.left + WL, R.bottom},
                            {R.left + WL, R.bottom - WB, R.right, R.bottom},
                            {R.right - WR, R.top + WT, R.right, R.bottom - WB}};
    for (const RECT& s : strips)
        FillRect(DC, &s, brush.Handle());
    SelectObject(DC, old);
}

std::unique_ptr<TBitmap> NewBitmap32(int Width, int Height)
{
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetPixelFormat(pf32bit);
    bmp->SetSize(Width, Height);
    TacRows rows(bmp.get());
    // The alpha byte is 0, so this white counts as fully transparent to code that reads alpha.
    for (int y = 0; rows && y < rows.H; ++y)
        std::fill_n(rows.Row(y), rows.W, 0x00FFFFFFu);
    return bmp;
}

std::unique_ptr<TBitmap> NewBitmapLike(TBitmap* Bmp)
{
    auto bmp = std::make_unique<TBitmap>();
    // Format and size only; the pixels are not copied.
    bmp->SetPixelFormat(Bmp->PixelFormat());
    bmp->SetSize(Bmp->Width(), Bmp->Height());
    return bmp;
}

TColor MixColorsRatio(TColor C1, TColor C2, double Ratio)
{
    uint32_t a = uint32_t(C1), b = uint32_t(C2), r = a & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        // Ratio is the weight of C1, whose top byte is kept: 200 and 100 at 0.25 give 125.
        double v = Ratio * ((a >> shift) & 0xFF) + (1 - Ratio) * ((b >> shift) & 0xFF);
        r |= uint32_t(ClampByte(RoundEven(v))) << shift;
    }
    return TColor(r);
}

void CopyChannel8(TBitmap* Bmp32, TBitmap* Bmp8, int Channel, bool ToBytes)
{
    TacRows src(Bmp32);
    TacRows dst(Bmp8, pf8bit);
    if (!src || !dst || Channel < 0 || Channel > 3)
        return;
    int w = std::min(src.W, dst.W), h = std::min(src.H, dst.H);
    for (int y = 0; y < h; ++y) {
        // Channel is a byte offset, as a pixel lies in memory as blue, green, red, alpha. Only the
        // size both bitmaps share is copied.
        uint8_t* p32 = src.Bytes(y) + Channel;
        uint8_t* p8 = dst.Bytes(y);
        for (int x = 0; x < w; ++x)
            if (ToBytes)
                p8[x] = p32[4 * x];
            else
                p32[4 * x] = p8[x];
    }
}
