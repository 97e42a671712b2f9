// sGraphUtils: constant and per-pixel alpha blends, masked blends and keyed copies of 32-bit bitmaps.
// Every routine clips its rectangles to both bitmaps before touching a pixel.

#include <algorithm>
#include <cmath>
#include <span>

#include "skin/engine/acPixels.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"

namespace {

// Lays a 32-bit bitmap, a colour or a cached background over another bitmap, pixel by pixel. A
// typical routine attaches row accessors, returns if one is unusable, cuts its rectangles and then
// writes the destination. ClipRects serves rectangles with exclusive right and bottom,
// ClipInclusive those with inclusive ones. A source pixel equal to the key is a hole: depending on
// the routine and the cache state it is skipped, filled with CI.FillColor or read from the cache.
// A high pixel alpha favours the source, while a high mask value in BlendBitmapsMasked or Alpha in
// BlendBitmapConstAlpha favours the destination.
constexpr uint32_t KeyPixel = 0x00FF00FFu;

inline uint32_t B(uint32_t P, int Shift)
{
    return (P >> Shift) & 0xFF;
}

// The per-pixel blend of a colour channel: d + (s - d) * a / 256, written so the sum is never negative.
inline uint32_t MixChannel(uint32_t D, uint32_t S, uint32_t A)
{
    // With A 128, 100 and 200 give 38400 >> 8 = 150; A 0 returns D unchanged.
    return (D * (256 - A) + S * A) >> 8;
}

inline uint32_t MixColour(uint32_t D, uint32_t S, uint32_t A)
{
    // The shift by 8 would make a fully opaque pixel one step darker than itself: opaque means a copy.
    if (A >= 255)
        return S & 0x00FFFFFFu;
    return (MixChannel(B(D, 16), B(S, 16), A) << 16) | (MixChannel(B(D, 8), B(S, 8), A) << 8) |
           MixChannel(B(D, 0), B(S, 0), A);
}

// Reads a cache pixel as a colour with alpha 255, or reports that the position lies outside the cache.
class TCacheReader {
public:
    // Keeps a reference, so the TCacheInfo must outlive the reader.
    explicit TCacheReader(const TCacheInfo& CI) : FCI(CI), FRows(CI.Bmp) {}
    bool Read(int X, int Y, uint32_t& Pixel) const
    {
        if (!FCI.Bmp)
            return false;
        // X and Y are destination coordinates: with CI.X 100 and CI.Y 50, pixel (10, 5) reads
        // cache pixel (110, 55).
        int cx = FCI.X + X, cy = FCI.Y + Y;
        if (FRows) {
            if (!FRows.Inside(cx, cy))
                return false;
            Pixel = FRows.At(cx, cy) | 0xFF000000u;
            return true;
        }
        // A cache of another depth is read through its canvas.
        if (cx < 0 || cy < 0 || cx >= FCI.Bmp->Width() || cy >= FCI.Bmp->Height())
            return false;
        Pixel = SwapRedBlue(uint32_t(FCI.Bmp->Canvas()->Pixels(cx, cy))) | 0xFF000000u;
        return true;
    }

private:
    const TCacheInfo& FCI;
    TacRows FRows;
};

// The common clipping of the rectangle-to-rectangle routines: the overlap of both rects with both
// bitmaps, negative corners moved in on both sides.
struct TClip {
    int DstX = 0, DstY = 0, SrcX = 0, SrcY = 0, Cols = 0, Rows = 0;
    bool Empty() const { return Cols < 1 || Rows < 1; }
};

TClip ClipRects(const TRect& DstRect, const TRect& SrcRect, const TacRows& Dst, const TacRows& Src)
{
    TClip c;
    c.DstX = DstRect.left, c.DstY = DstRect.top, c.SrcX = SrcRect.left, c.SrcY = SrcRect.top;
    c.Rows = std::min({DstRect.Height(), SrcRect.Height(), Dst.H - c.DstY, Src.H - c.SrcY});
    c.Cols = std::min({DstRect.Width(), SrcRect.Width(), Dst.W - c.DstX, Src.W - c.SrcX});
    // Both corners move by the same amount so pixels stay paired: DstX -5, SrcX 0 and 20 columns
    // become 0, 5 and 15.
    if (int m = std::min(c.DstX, c.SrcX); m < 0) {
        c.DstX -= m, c.SrcX -= m, c.Cols += m;
    }
    if (int m = std::min(c.DstY, c.SrcY); m < 0) {
        c.DstY -= m, c.SrcY -= m, c.Rows += m;
    }
    return c;
}

} // namespace

void BlendBitmapConstAlpha(TBitmap* Dst, TBitmap* Src, uint8_t Alpha, TPoint DstPos, TRect S)
{
    TacRows dst(Dst), src(Src);
    if (!dst || !src)
        return;
    int dx = DstPos.x, dy = DstPos.y;
    if (dx < 0)
        S.left -= dx, dx = 0;
    if (dy < 0)
        S.top -= dy, dy = 0;
    if (S.left < 0)
        dx -= S.left, S.left = 0;
    if (S.top < 0)
        dy -= S.top, S.top = 0;
    if (S.IsEmpty() || dx >= dst.W || dy >= dst.H || S.left >= src.W || S.top >= src.H)
        return;
    S.right = std::min<int>(S.right, src.W);
    S.bottom = std::min<int>(S.bottom, src.H);
    // Only now are the left corners final, so the room left in the destination can be measured.
    S.right = std::min<int>(S.right, S.left + dst.W - dx);
    S.bottom = std::min<int>(S.bottom, S.top + dst.H - dy);
    int w = S.Width(), h = S.Height();
    if (w < 1 || h < 1)
        return;
    const unsigned a = Alpha, na = 255u - Alpha;
    const bool sameRows = Dst == Src;
    // Bottom row first, so a copy shifted down within one bitmap reads each source row before
    // writing over it.
    for (int y = h - 1; y >= 0; --y) {
        uint8_t* d = dst.Bytes(dy + y) + 4 * dx;
        const uint8_t* s = src.Bytes(S.top + y) + 4 * S.left;
        int n = 4 * w;
        if (sameRows) {
            // Within one bitmap the bytes go right to left, so a shifted source is read before it is
            // overwritten the way it always was.
            for (int i = n - 1; i >= 0; --i)
                d[i] = uint8_t((d[i] * a + s[i] * na + 127) >> 8);
        } else {
            // All four bytes are mixed, alpha too: d 100, s 200 and Alpha 128 give (12800 + 25400
            // + 127) >> 8 = 149.
            for (int i = 0; i < n; ++i)
                d[i] = uint8_t((d[i] * a + s[i] * na + 127) >> 8);
        }
    }
}

void BlendBitmapPixelAlpha(TRect DstRect, TRect SrcRect, TBitmap* Dst, bool FillKeyFromCache,
                           const TCacheInfo& CI, TBitmap* Src)
{
    TacRows dst(Dst), src(Src);
    if (!dst || !src)
        return;
    TClip c = ClipRects(DstRect, SrcRect, dst, src);
    if (c.Empty())
        return;
    TCacheReader cache(CI);
    for (int y = 0; y < c.Rows; ++y) {
        uint32_t* d = dst.Row(c.DstY + y) + c.DstX;
        const uint32_t* s = src.Row(c.SrcY + y) + c.SrcX;
        for (int x = 0; x < c.Cols; ++x) {
            uint32_t sp = s[x];
            // While the cache is not ready a key pixel takes the ordinary path, where its alpha of
            // 0 leaves the destination as it was.
            if (CI.Ready && sp == KeyPixel) {
                uint32_t cp;
                if (FillKeyFromCache && cache.Read(c.DstX + x, c.DstY + y, cp))
                    d[x] = cp;
                continue;
            }
            uint32_t a = sp >> 24, dp = d[x];
            uint32_t da = dp >> 24;
            // Coverage adds up without passing 255: 128 over 128 gives 128 + 63 = 191.
            if (a > 0)
                da = da + a * (255 - da) / 255;
            d[x] = (da << 24) | MixColour(dp, sp, a);
        }
    }
}

namespace {

uint32_t Tint(uint32_t P, TColor TintColor)
{
    // The pixel is reduced to its brightness and scaled by the tint: grey 100 with a tint channel
    // of 128 gives 50. The tint's low byte is red and lands in bits 16 to 23.
    uint32_t g = (B(P, 0) + B(P, 8) + B(P, 16)) / 3;
    auto ch = [g](uint32_t T) { return uint32_t(std::min(255, RoundEven(g * double(T) / 255.0))); };
    uint32_t tc = uint32_t(TintColor);
    return (ch(tc & 0xFF) << 16) | (ch((tc >> 8) & 0xFF) << 8) | ch((tc >> 16) & 0xFF);
}

// d + ((t - d) * a) >> 8 with an arithmetic shift, per colour channel.
uint32_t MixTinted(uint32_t D, uint32_t T, int A)
{
    uint32_t r = D & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        int d = int(B(D, shift)), t = int(B(T, shift));
        // The shift rounds down for negative differences too: d 10, t 5 and A 128 give 10 - 3 = 7.
        int v = d + (((t - d) * A) >> 8);
        r |= uint32_t(std::clamp(v, 0, 255)) << shift;
    }
    return r;
}

} // namespace

void DrawAlphaImage(TRect DstRect, TRect SrcRect, TBitmap* Dst, bool Reflection, int Transparency,
                    TColor TintColor, bool FillKeyFromCache, const TCacheInfo& CI, TBitmap* Src)
{
    if (!Dst || !Src)
        return;
    // The caller's own bitmap is converted and stays 32-bit afterwards.
    if (Src->PixelFormat() != pf32bit)
        Src->SetPixelFormat(pf32bit);
    TacRows dst(Dst), src(Src);
    if (!dst || !src)
        return;
    Transparency = std::clamp(Transparency, 0, 100);
    TClip c = ClipRects(DstRect, SrcRect, dst, src);
    if (c.Empty())
        return;
    const int w = 100 - Transparency;
    const bool tinted = TintColor != NoTintColor;
    TCacheReader cache(CI);

    // One source pixel onto one destination pixel with weight a; the alpha rule depends on the case.
    auto put = [&](uint32_t& D, uint32_t S, int A, int X, int Y, bool MaxAlpha) {
        if (CI.Ready && S == KeyPixel) {
            uint32_t cp;
            // A hole filled from the cache keeps the destination's alpha here;
            // BlendBitmapPixelAlpha makes it 255.
            if (FillKeyFromCache && cache.Read(X, Y, cp))
                D = (D & 0xFF000000u) | (cp & 0x00FFFFFFu);
            return;
        }
        if (tinted) {
            D = MixTinted(D, Tint(S, TintColor), A);
            return;
        }
        uint32_t da = D >> 24;
        if (MaxAlpha)
            da = std::max(da, S >> 24);
        D = (da << 24) | MixColour(D, S, uint32_t(A));
    };

    for (int y = 0; y < c.Rows; ++y) {
        uint32_t* d = dst.Row(c.DstY + y) + c.DstX;
        const uint32_t* s = src.Row(c.SrcY + y) + c.SrcX;
        for (int x = 0; x < c.Cols; ++x) {
            int sa = int(s[x] >> 24);
            // Transparency 25 leaves w 75, so a source alpha of 200 weighs 150.
            int a = Transparency > 0 ? w * sa / 100 : sa;
            put(d[x], s[x], a, c.DstX + x, c.DstY + y, Transparency == 0 && CI.Ready);
        }
    }

    if (!Reflection)
        return;
    int half = src.H / 2;
    // The reflection covers at most half the source bitmap's height less one row, and stops short
    // of the destination's last row. A k of at least 1 means half is at least 2, so the division
    // below has a divisor.
    int k = std::min<int>(half - 1, dst.H - DstRect.bottom - 1);
    if (k < 1 || half < 1)
        return;
    int fade = 255, step = 255 / half;
    for (int u = 1; u <= k; ++u, fade = std::max(0, fade - step)) {
        // Destination rows go down while source rows go up: with SrcRect.bottom 40 the first reads
        // row 38 and the next 37, so row 39 is not repeated. Both come from the rectangles as
        // passed in, hence the range test.
        int dy = DstRect.bottom + u - 1, sy = SrcRect.bottom - u - 1;
        if (dy < 0 || dy >= dst.H || sy < 0 || sy >= src.H)
            continue;
        uint32_t* d = dst.Row(dy) + c.DstX;
        const uint32_t* s = src.Row(sy) + c.SrcX;
        for (int x = 0; x < c.Cols; ++x) {
            if (s[x] == KeyPixel)
                continue;
            int sa = int(s[x] >> 24);
            // The reflection starts at a third of the strength and fades: with Transparency 0 an
            // opaque pixel weighs 85 in the first row, and with half 20, so step 12, it weighs 81
            // in the second.
            int a = Transparency > 0 ? (w * sa / 300) * fade / 255 : fade * (sa / 3) / 255;
            put(d[x], s[x], std::max(a, 0), c.DstX + x, dy, false);
        }
    }
}

void BlendBitmapsMasked(TRect DstRect, TRect SrcRect, TBitmap* Dst, const TsMaskData& Mask,
                        bool FillKeyFromCache, const TCacheInfo& CI, TBitmap* Src)
{
    TacRows dst(Dst), src(Src);
    if (!dst || !src)
        return;
    TClip c = ClipRects(DstRect, SrcRect, dst, src);
    // The source holds its mask below the image, half the height of Mask.R further down.
    const int maskOffset = Mask.R.Height() / 2;
    // The mask rows lie maskOffset below the image rows and must stay inside the source too.
    c.Rows = std::min<int>(c.Rows, src.H - maskOffset - c.SrcY);
    if (c.Empty())
        return;
    TCacheReader cache(CI);
    for (int y = 0; y < c.Rows; ++y) {
        uint32_t* d = dst.Row(c.DstY + y) + c.DstX;
        const uint32_t* s = src.Row(c.SrcY + y) + c.SrcX;
        const uint32_t* m = src.Row(c.SrcY + y + maskOffset) + c.SrcX;
        for (int x = 0; x < c.Cols; ++x) {
            uint32_t sp = s[x], dp = d[x], mp = m[x];
            auto blend = [&] {
                uint32_t r = dp & 0xFF000000u;
                for (int shift = 0; shift < 24; shift += 8) {
                    // Each channel has its own mask value. 0 gives the source exactly; 128 gives
                    // the midpoint, so 100 and 200 make 150; 255 leaves 1/256 of the source.
                    uint32_t mm = B(mp, shift);
                    r |= ((B(dp, shift) * mm + B(sp, shift) * (256 - mm)) >> 8) << shift;
                }
                return r;
            };
            bool key = sp == KeyPixel;
            // Four cases for a hole: with a ready cache and FillKeyFromCache it shows the cache,
            // or the destination made opaque where the cache does not reach; with a ready cache
            // alone it is blended by the mask like other pixels; with FillKeyFromCache alone it
            // takes CI.FillColor; with neither the destination stays. The first case also forces
            // alpha 255 on blended pixels.
            if (CI.Ready && FillKeyFromCache) {
                uint32_t cp;
                if (key)
                    d[x] = cache.Read(c.DstX + x, c.DstY + y, cp) ? cp : (dp | 0xFF000000u);
                else
                    d[x] = blend() | 0xFF000000u;
            } else if (CI.Ready) {
                d[x] = blend();
            } else if (FillKeyFromCache) {
                d[x] = key ? SwapRedBlue(uint32_t(CI.FillColor)) : blend();
            } else if (!key) {
                d[x] = blend();
            }
        }
    }
}

void BlendBitmapOver(TBitmap* Dst, int X, int Y, uint32_t Key, double Factor, TRect S, TBitmap* Src)
{
    TacRows dst(Dst), src(Src);
    if (!dst || !src)
        return;
    if (S.top < 0)
        Y -= S.top, S.top = 0;
    if (S.left < 0)
        X -= S.left, S.left = 0;
    S.bottom = std::min<int>(S.bottom, src.H - 1);
    S.right = std::min<int>(S.right, src.W - 1);
    for (int sy = S.top; sy <= S.bottom; ++sy) {
        int dy = Y + sy - S.top;
        if (dy >= dst.H)
            return;
        if (dy < 0)
            continue;
        for (int sx = S.left; sx <= S.right; ++sx) {
            int dx = X + sx - S.left;
            if (dx < 0 || dx >= dst.W)
                continue;
            uint32_t p = src.At(sx, sy);
            if (p == Key)
                continue;
            uint32_t& d = dst.At(dx, dy);
            uint32_t r = d & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                double pv = B(p, shift), dv = B(d, shift);
                // Factor is the destination's share: p 200, d 100 and 0.25 give 175. The
                // destination keeps its alpha.
                r |= uint32_t(std::clamp(RoundEven(pv - (pv - dv) * Factor), 0, 255)) << shift;
            }
            d = r;
        }
    }
}

void BlendBitmapTowardColor(TBitmap* Bmp, TColor Color, double Factor)
{
    TacRows rows(Bmp);
    if (!rows)
        return;
    uint32_t c = SwapRedBlue(uint32_t(Color));
    for (int y = 0; y < rows.H; ++y)
        for (uint32_t& p : std::span(rows.Row(y), size_t(rows.W))) {
            if (p == KeyPixel)
                continue;
            uint32_t r = p & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                double pv = B(p, shift), cv = B(c, shift);
                // Factor is the share of the existing pixel: 200 toward 100 at 0.25 gives 125; at
                // 1 nothing changes.
                r |= uint32_t(std::clamp(RoundEven(Factor * (pv - cv) + cv), 0, 255)) << shift;
            }
            p = r;
        }
}

void BlendBitmapWithMask(TBitmap* Bmp, TBitmap* MaskBmp, TColor Color)
{
    TacRows rows(Bmp), mask(MaskBmp);
    if (!rows || !mask || rows.W != mask.W || rows.H != mask.H)
        return;
    uint32_t c = SwapRedBlue(uint32_t(Color));
    for (int y = 0; y < rows.H; ++y) {
        uint32_t* p = rows.Row(y);
        const uint32_t* m = mask.Row(y);
        for (int x = 0; x < rows.W; ++x) {
            uint32_t r = p[x] & 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                uint32_t mm = B(m[x], shift);
                // Mask 0 gives Color exactly, and 255 keeps the pixel but for 1/256: 200 toward 0
                // becomes 199.
                r |= ((B(p[x], shift) * mm + B(c, shift) * (256 - mm)) >> 8) << shift;
            }
            p[x] = r;
        }
    }
}

void BlendBitmapsByMask(TBitmap* Out, TBitmap* A, TBitmap* Bm, uint16_t Weight, TBitmap* MaskBmp)
{
    TacRows out(Out), a(A), b(Bm), mask;
    if (!out || !a || !b || a.W != b.W || a.H != b.H || out.W != a.W || out.H != a.H)
        return;
    if (MaskBmp) {
        mask = TacRows(MaskBmp);
        if (!mask || mask.W != a.W || mask.H != a.H)
            return;
    }
    // Capped so 256 - m cannot wrap below zero; 256 gives A exactly and 0 gives Bm.
    uint32_t w = std::min<uint32_t>(Weight, 256);
    for (int y = 0; y < a.H; ++y) {
        uint32_t* o = out.Row(y);
        const uint32_t *pa = a.Row(y), *pb = b.Row(y);
        const uint32_t* pm = mask ? mask.Row(y) : nullptr;
        for (int x = 0; x < a.W; ++x) {
            uint32_t r = 0;
            // Runs over alpha as well. The whole pixel is computed before it is stored, so Out may
            // be A or Bm.
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t m = pm ? B(pm[x], shift) : w;
                r |= ((B(pa[x], shift) * m + B(pb[x], shift) * (256 - m)) >> 8) << shift;
            }
            o[x] = r;
        }
    }
}

void BlendRoundRectColor(TBitmap* Bmp, TRect R, int Transparency, int Radius, int Depth, TColor Color)
{
    TacRows rows(Bmp);
    if (!rows)
        return;
    R.left = std::max<int>(R.left, 0), R.top = std::max<int>(R.top, 0);
    R.right = std::min<int>(R.right, rows.W), R.bottom = std::min<int>(R.bottom, rows.H);
    int width = R.Width(), height = R.Height();
    if (width < 1 || height < 1)
        return;
    // The mask starts white, so the corners outside the round rectangles keep the bitmap's colour
    // almost unchanged.
    auto part = NewBitmap32(width, height);
    auto mask = NewBitmap32(width, height);
    TacRows c(part.get());
    for (int y = 0; y < height; ++y)
        std::copy_n(rows.Row(R.top + y) + R.left, width, c.Row(y));
    // The mask grey for the inside: Transparency 40 gives 102, and a higher one keeps more of the
    // bitmap.
    int t = std::clamp(Transparency, 0, 100) * 255 / 100;
    int e = std::max(0, std::min({width / 2, height / 2, Depth}));
    int f = std::max(0, std::min({width / 2, height / 2, Radius}));
    TCanvas* mc = mask->Canvas();
    mc->Pen()->SetStyle(psClear);
    mc->Brush()->SetStyle(bsSolid);
    int grey = 255;
    // Nested shapes darken inward: with t 55 and e 4 the greys are 255, 215, 175, 135 and 95, and
    // the last fill below is 55. The new grey is computed after drawing, so the outermost shape
    // stays white.
    for (int i = 0; i <= e; ++i) {
        mc->Brush()->SetColor(TColor(grey | (grey << 8) | (grey << 16)));
        // A clear pen leaves the right and bottom edge out: one more pixel covers the rect.
        mc->RoundRect(i, i, width - i + 1, height - i + 1, f, f);
        grey = std::clamp(t + RoundEven(double(e - i) * (255 - t) / (e + 1)), 0, 255);
    }
    mc->Brush()->SetColor(TColor(t | (t << 8) | (t << 16)));
    mc->RoundRect(e, e, width - e + 1, height - e + 1, e, e);
    BlendBitmapWithMask(part.get(), mask.get(), Color);
    for (int y = 0; y < height; ++y)
        std::copy_n(c.Row(y), width, rows.Row(R.top + y) + R.left);
}

void CopyBitmapWithKey(TBitmap* Dst, TBitmap* Src, int X, TColor Key, int Y)
{
    if (!Dst || !Src)
        return;
    // Other depths are converted in place, to 24-bit, as only those two can be read below.
    if (Src->PixelFormat() != pf32bit && Src->PixelFormat() != pf24bit)
        Src->SetPixelFormat(pf24bit);
    TacRows dst(Dst);
    if (!dst || Src->Width() < 1 || Src->Height() < 1)
        return;
    const bool src32 = Src->PixelFormat() == pf32bit;
    TacRows src(Src, src32 ? pf32bit : pf24bit);
    const uint32_t key = SwapRedBlue(uint32_t(Key));
    // The bounds are inclusive and already cut to both bitmaps: Y -3 starts at row 0 and reads
    // source row 3.
    int y0 = std::max(Y, 0), y1 = std::min(dst.H - 1, Y + src.H - 1);
    int x0 = std::max(X, 0), x1 = std::min(dst.W - 1, X + src.W - 1);
    for (int y = y0; y <= y1; ++y) {
        const uint8_t* s = src.Bytes(y - Y);
        uint32_t* d = dst.Row(y);
        for (int x = x0; x <= x1; ++x) {
            int sx = x - X;
            uint32_t p;
            if (src32) {
                p = reinterpret_cast<const uint32_t*>(s)[sx];
            } else {
                const uint8_t* q = s + 3 * sx;
                // The missing alpha reads as 0, which lets a key with a zero top byte match.
                p = q[0] | (uint32_t(q[1]) << 8) | (uint32_t(q[2]) << 16);
            }
            // What is copied becomes opaque, whatever alpha the source had.
            if (p != key)
                d[x] = p | 0xFF000000u;
        }
    }
}

namespace {

// Cuts an inclusive source rect to the source and moves the destination point with its top-left.
bool ClipInclusive(TRect& S, const TacRows& Src, int& X, int& Y)
{
    // S.left -4 with X 10 becomes 0 and 14. The destination is not cut here; callers test each
    // position against it.
    if (S.left < 0)
        X -= S.left, S.left = 0;
    if (S.top < 0)
        Y -= S.top, S.top = 0;
    S.right = std::min<int>(S.right, Src.W - 1);
    S.bottom = std::min<int>(S.bottom, Src.H - 1);
    return S.right >= S.left && S.bottom >= S.top;
}

} // namespace

void CopyBitmapKeyed(TBitmap* Dst, TBitmap* Src, int X, bool FillKeyFromCache, const TCacheInfo& CI,
                     uint32_t Key, TRect S, int Y)
{
    TacRows dst(Dst), src(Src);
    if (!dst || !src || !ClipInclusive(S, src, X, Y))
        return;
    // Three modes follow: holes taken from the cache, holes skipped when the cache is ready but
    // not used, and holes filled with CI.FillColor while it is not ready.
    const bool fromCache = FillKeyFromCache && CI.Ready && CI.Bmp;
    TacFast32 cacheAccess;
    TacRows cache;
    if (fromCache) {
        // The cache is read through the public accessor, which refuses what it cannot read.
        try {
            if (!cacheAccess.Attach(CI.Bmp))
                return;
        } catch (const EAssertionFailed&) {
            return;
        }
        cache = TacRows(CI.Bmp);
    }
    for (int sy = S.top; sy <= S.bottom; ++sy) {
        int dy = Y + sy - S.top;
        if (dy < 0 || dy >= dst.H)
            continue;
        for (int sx = S.left; sx <= S.right; ++sx) {
            int dx = X + sx - S.left;
            if (dx < 0 || dx >= dst.W)
                continue;
            uint32_t p = src.At(sx, sy);
            uint32_t& d = dst.At(dx, dy);
            bool key = p == Key;
            if (fromCache) {
                if (!key) {
                    d = p | 0xFF000000u;
                } else if (Dst != CI.Bmp) {
                    // When the cache is the destination itself, holes are left as they are;
                    // positions outside the cache are left too.
                    int cx = CI.X + dx, cy = CI.Y + dy;
                    if (cache.Inside(cx, cy))
                        d = cache.At(cx, cy) | 0xFF000000u;
                }
            } else if (CI.Ready) {
                // Pixels keep their own alpha in this mode and the next; the cache mode makes them
                // opaque.
                if (!key)
                    d = p;
            } else {
                d = key ? (SwapRedBlue(uint32_t(CI.FillColor)) | 0xFF000000u) : p;
            }
        }
    }
}

void CopyBitmapKeyedPlain(TBitmap* Dst, TBitmap* Src, int X, TColor Key, TRect S, int Y)
{
    TacRows dst(Dst), src(Src);
    if (!dst || !src || !ClipInclusive(S, src, X, Y))
        return;
    // Only the colour of Key counts and its top byte is 0, so a source pixel needs alpha 0 to
    // match: 0x00FF00FF is skipped for a magenta key, 0xFFFF00FF is copied.
    const uint32_t key = SwapRedBlue(uint32_t(Key)) & 0x00FFFFFFu;
    for (int sy = S.top; sy <= S.bottom; ++sy) {
        int dy = Y + sy - S.top;
        if (dy < 0 || dy >= dst.H)
            continue;
        for (int sx = S.left; sx <= S.right; ++sx) {
            int dx = X + sx - S.left;
            if (dx < 0 || dx >= dst.W)
                continue;
            uint32_t p = src.At(sx, sy);
            if (p != key)
                dst.At(dx, dy) = p;
        }
    }
}
