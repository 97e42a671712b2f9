// sAlphaGraph, painting: fills, alpha, the disabled look, text passes and the skin mask images (nine-piece
// borders, masked tiles, glyph frames) drawn into 32-bit bitmaps. Stands on the blends of sGraphUtils.

#include <algorithm>

#include "framework/StdCtrls.h"
#include "skin/engine/acPixels.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"

namespace {

// The key is compared as a whole 32-bit value, so a fuchsia pixel counts as key only while its top
// byte is 0. The same colour with alpha 255 is painted like any other.
constexpr uint32_t KeyPixel = 0x00FF00FFu;

// Shift is 0 for blue, 8 for green, 16 for red and 24 for alpha. A TColor keeps red in its low
// byte, so colours go through SwapRedBlue before they are split with this.
inline uint32_t Chan(uint32_t P, int Shift)
{
    return (P >> Shift) & 0xFF;
}

// The mask weighting of one channel. The weights are out of 256, so a full mask of 255 still lets 1/256 of
// the image through: skins are drawn for exactly that, and a white destination under it comes out 254.
inline uint32_t MaskWeight(uint32_t D, uint32_t I, uint32_t M)
{
    int v = ((int(D) - int(I)) * int(M) + int(I) * 256) >> 8;
    return uint32_t(std::clamp(v, 0, 255));
}

// R cut to the bitmap's pixels; false when nothing is left.
bool ClipToRows(TRect& R, const TacRows& Rows)
{
    R.left = std::max<int>(R.left, 0);
    R.top = std::max<int>(R.top, 0);
    R.right = std::min<int>(R.right, Rows.W);
    R.bottom = std::min<int>(R.bottom, Rows.H);
    return !R.IsEmpty();
}

// A piece of the nine-piece painting: where it goes and where it comes from (both exclusive).
struct TPiece {
    TRect Dst;
    TRect Src;
};

// Fills Dst with copies of Src laid from Dst's top-left; the last row and column are cut at Dst's edges.
template <class CopyTile> void Tile(const TRect& Dst, const TRect& Src, CopyTile Copy)
{
    int w = Src.Width(), h = Src.Height();
    if (w <= 0 || h <= 0 || Dst.IsEmpty())
        return;
    for (int y = Dst.top; y < Dst.bottom; y += h)
        for (int x = Dst.left; x < Dst.right; x += w) {
            // A destination 10 wide with a source 4 wide gets copies of 4, 4 and 2. Both rects
            // passed on are cut to the same size, so Copy never has to scale.
            int cw = std::min(w, int(Dst.right) - x), ch = std::min(h, int(Dst.bottom) - y);
            Copy(TRect(x, y, x + cw, y + ch), TRect(Src.left, Src.top, Src.left + cw, Src.top + ch));
        }
}

// A plain copy of one tile, clipped to both bitmaps.
void CopyTile(TacRows& Dst, const TacRows& Src, TRect D, TRect S)
{
    int dx = D.left, dy = D.top, sx = S.left, sy = S.top;
    int w = std::min(D.Width(), S.Width()), h = std::min(D.Height(), S.Height());
    // The smaller start decides the shift, and both sides move by it so that the pixels still
    // correspond. With dx = -3, sx = 0 and w = 10 the copy becomes dx = 0, sx = 3, w = 7.
    if (int m = std::min(dx, sx); m < 0)
        dx -= m, sx -= m, w += m;
    if (int m = std::min(dy, sy); m < 0)
        dy -= m, sy -= m, h += m;
    w = std::min({w, Dst.W - dx, Src.W - sx});
    h = std::min({h, Dst.H - dy, Src.H - sy});
    // The height needs no clamp, as the loop doesn't run for zero or less. The width can also have
    // been cut below zero and is raised to an empty count.
    for (int y = 0; y < h; ++y)
        std::copy_n(Src.Row(sy + y) + sx, std::max(w, 0), Dst.Row(dy + y) + dx);
}

// Scales S onto D through GDI; both rects are exclusive. COLORONCOLOR drops or repeats pixels
// instead of averaging them, so no colours arise that the skin image doesn't hold. The previous
// stretch mode is put back because the DC belongs to the bitmap and outlives the call.
void StretchPiece(TBitmap* Dst, TBitmap* Src, const TRect& D, const TRect& S)
{
    if (D.IsEmpty() || S.IsEmpty())
        return;
    HDC dc = Dst->Canvas()->Handle();
    HDC sdc = Src == Dst ? dc : Src->Canvas()->Handle();
    int old = SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, D.left, D.top, D.Width(), D.Height(), sdc, S.left, S.top, S.Width(), S.Height(), SRCCOPY);
    SetStretchBltMode(dc, old);
    // GDI may still hold the blit in its batch. It has to reach the bitmap before other pieces
    // read or write the same pixels directly through TacRows.
    GdiFlush();
}

} // namespace

void FillDWords(uint32_t* P, int Count, uint32_t Value)
{
    if (Count > 0)
        std::fill_n(P, Count, Value);
}

// R is exclusive at the right and bottom and is clipped to the bitmap. The pixels come out opaque,
// whatever alpha they had. Color has to be a plain RGB value, since it isn't passed through
// ColorToRGB here.
void FillRect32(TBitmap* Bmp, TRect R, TColor Color)
{
    TacRows rows(Bmp);
    if (!rows)
        return;
    const uint32_t v = SwapRedBlue(uint32_t(Color)) | 0xFF000000u;
    // Bitmaps of every size, a single pixel included, take the fill within R: a section one pixel wide or
    // high shows its colour like any other.
    if (!ClipToRows(R, rows))
        return;
    for (int y = R.top; y < R.bottom; ++y)
        FillDWords(rows.Row(y) + R.left, R.Width(), v);
}

// The four strips meet without overlapping: the top takes the full width, the left runs from below
// it to the bottom, the bottom starts after the left, and the right fills what remains between top
// and bottom. A 10 by 10 rect with widths of 1 gets 10 + 9 + 9 + 8 = 36 pixels.
void FillBorder32(TBitmap* Bmp, const TRect& R, int LeftWidth, int TopWidth, int RightWidth, int BottomWidth,
                  TColor Color)
{
    FillRect32(Bmp, TRect(R.left, R.top, R.right, R.top + TopWidth), Color);
    FillRect32(Bmp, TRect(R.left, R.top + TopWidth, R.left + LeftWidth, R.bottom), Color);
    FillRect32(Bmp, TRect(R.left + LeftWidth, R.bottom - BottomWidth, R.right, R.bottom), Color);
    FillRect32(Bmp, TRect(R.right - RightWidth, R.top + TopWidth, R.right, R.bottom - BottomWidth), Color);
}

// Percent is the share of the existing pixel that stays, not the strength of Color: 100 changes
// nothing and 0 gives the plain colour. Values above 100 count as 100. With 50, a channel of 200
// under a colour channel of 100 becomes 150. Unlike FillRect32, R is inclusive here.
void BlendRectWithColor(TBitmap* Bmp, TRect R, uint8_t Percent, TColor Color)
{
    TacRows rows(Bmp);
    if (!rows)
        return;
    // The rect's last column and row are painted.
    ++R.right, ++R.bottom;
    if (!ClipToRows(R, rows))
        return;
    const uint32_t c = SwapRedBlue(uint32_t(ColorToRGB(Color)));
    const double k = std::min<int>(Percent, 100) / 100.0;
    // One table per channel: every pixel value maps to the same result.
    uint8_t table[3][256];
    // The floating-point work is done 768 times however large the rect is; the pixel loop then
    // needs only three lookups per pixel.
    for (int ch = 0; ch < 3; ++ch)
        for (int v = 0; v < 256; ++v)
            table[ch][v] = uint8_t(std::clamp(RoundEven(v * k + Chan(c, 8 * ch) * (1 - k)), 0, 255));
    for (int y = R.top; y < R.bottom; ++y) {
        uint32_t* row = rows.Row(y);
        for (int x = R.left; x < R.right; ++x) {
            uint32_t p = row[x];
            // The alpha byte is carried over unchanged; only the three colour channels go through
            // the tables.
            row[x] = (p & 0xFF000000u) | table[0][Chan(p, 0)] | (uint32_t(table[1][Chan(p, 8)]) << 8) |
                     (uint32_t(table[2][Chan(p, 16)]) << 16);
        }
    }
}

// Rewrites only the alpha byte inside R, whose right and bottom are exclusive. With SkipKey the
// key pixels stay as they are, because any alpha other than 0 would stop them from matching
// KeyPixel in a later pass.
void SetRectAlpha(TBitmap* Bmp, TRect R, uint8_t Value, bool SkipKey)
{
    TacRows rows(Bmp);
    if (!rows || !ClipToRows(R, rows))
        return;
    const uint32_t a = uint32_t(Value) << 24;
    for (int y = R.top; y < R.bottom; ++y) {
        uint32_t* row = rows.Row(y);
        for (int x = R.left; x < R.right; ++x)
            if (!SkipKey || row[x] != KeyPixel)
                row[x] = (row[x] & 0x00FFFFFFu) | a;
    }
}

// Bit 2 of Flags turns the bitmap grey and bit 1 fades it into its background; both may be set.
// Offset is added to the CI position to find the control's top-left pixel in the parent's cache.
void ApplyDisabledLook(TBitmap* Bmp, uint8_t Flags, TWinControl* ParentControl, const TCacheInfo& CI,
                       TPoint Offset)
{
    TacRows rows(Bmp);
    if (!rows)
        return;
    // Greying comes before the fade, so the background mixed in afterwards keeps its own colours.
    // In the other order the parent's share would turn grey as well.
    if (Flags & 2)
        GrayscaleBitmap32(Bmp);
    if (!(Flags & 1))
        return;
    if (CI.Ready && CI.Bmp) {
        // The control's place in the parent's cache is laid over the control: 0.4 own, 0.6 parent.
        auto own = NewBitmap32(rows.W, rows.H);
        TacRows o(own.get());
        for (int y = 0; y < rows.H; ++y)
            std::copy_n(rows.Row(y), rows.W, o.Row(y));
        TacRows parent(CI.Bmp);
        if (!parent)
            return;
        int px = CI.X + Offset.x, py = CI.Y + Offset.y;
        for (int y = 0; y < rows.H; ++y)
            for (int x = 0; x < rows.W; ++x) {
                // Where the parent's cache has no pixel, or holds the key, there is nothing to
                // fade into, and the control's pixel stays at full strength.
                if (!parent.Inside(px + x, py + y))
                    continue;
                uint32_t p = parent.At(px + x, py + y);
                if (p == KeyPixel)
                    continue;
                // The control's alpha is kept, and only colours are mixed. An own channel of 100
                // over a parent channel of 200 gives 40 + 120 = 160.
                uint32_t d = o.At(x, y), r = d & 0xFF000000u;
                for (int s = 0; s < 24; s += 8)
                    r |= uint32_t(std::clamp(RoundEven(0.4 * Chan(d, s) + 0.6 * Chan(p, s)), 0, 255)) << s;
                rows.At(x, y) = r;
            }
    } else {
        // Without a ready cache the fade goes towards one flat colour. The key colour stands for
        // no colour given, so the parent control is asked for its own, or the button face colour
        // is used when there is no parent.
        TColor c = CI.FillColor;
        if (c == TransparentKeyColor)
            c = ParentControl ? AskControlColor(ParentControl) : TColor(ColorToRGB(clBtnFace));
        // BlendRectWithColor paints the last column and row of its rect, hence the minus one on
        // both sides.
        BlendRectWithColor(Bmp, TRect(0, 0, rows.W - 1, rows.H - 1), 50, c);
    }
}

// Returns a scratch bitmap of at least W by H pixels. Up to 1048576 pixels (1024 by 1024) it is
// one bitmap kept per thread, so the next call on that thread reuses its pixels and may replace
// the bitmap itself. A larger one is handed over through Owned, which the caller must keep alive
// while using the returned pointer.
TBitmap* TextScratchBitmap(int W, int H, std::unique_ptr<TBitmap>& Owned)
{
    constexpr int64_t KeptPixels = 1 << 20;
    thread_local std::unique_ptr<TBitmap> kept;
    TBitmap* b;
    if (int64_t(W) * H > KeptPixels) {
        Owned = NewBitmap32(W, H);
        return Owned.get();
    }
    // Width and height grow separately, so the kept bitmap covers both the old and the new
    // request: 300 by 20, asked for 100 by 50, is replaced by 300 by 50.
    if (!kept || kept->Width() < W || kept->Height() < H) {
        int w = std::max(W, kept ? kept->Width() : 0), h = std::max(H, kept ? kept->Height() : 0);
        kept = NewBitmap32(w, h);
    }
    b = kept.get();
    TacRows rows(b);
    // The last text is still in the kept bitmap, so the part about to be used is reset to white
    // with alpha 0. Anything outside W by H may still hold old ink and must not be read.
    for (int y = 0; y < H; ++y)
        std::fill_n(rows.Row(y), W, 0x00FFFFFFu);
    return b;
}

// The ranges hold the Hebrew and Arabic blocks with their neighbours and the presentation forms. A
// single such letter is enough to send the whole text to DrawText.
bool HasRightToLeftLetters(const String& Text)
{
    return std::any_of(Text.begin(), Text.end(), [](wchar_t C) {
        return (C >= 0x0590 && C <= 0x08FF) || (C >= 0xFB1D && C <= 0xFDFF) || (C >= 0xFE70 && C <= 0xFEFF);
    });
}

// Draws the text black on white into a scratch bitmap, then reads the darkness of each scratch
// pixel as ink coverage and mixes Color into the target by it. Target pixels without ink are left
// alone, alpha included; inked ones come out opaque.
void WriteTextPass32(TBitmap* Bmp, const String& Text, TRect R, UINT Flags, TColor Color)
{
    TacRows dst(Bmp);
    int w = R.Width(), h = R.Height();
    if (!dst || Text.empty() || w <= 0 || h <= 0)
        return;
    std::unique_ptr<TBitmap> owned;
    TBitmap* tmp = TextScratchBitmap(w, h, owned);
    // The target's own font object is selected: a font may sit in several DCs, and making a copy of it
    // for every pass costs more than the pass.
    HDC dc = tmp->Canvas()->Handle();
    HGDIOBJ oldFont = SelectObject(dc, Bmp->Canvas()->Font()->Handle());
    SetTextColor(dc, 0);
    SetBkColor(dc, 0xFFFFFF);
    SetBkMode(dc, TRANSPARENT);
    // The scratch bitmap covers R alone, so the text is laid out from its origin. R's position
    // comes in only when the ink is carried over to the target, which lets R start at negative
    // coordinates.
    RECT tr{0, 0, w, h};
    // A line is drawn at the advances TextLineWidth measures, so a caller that laid it out by that measure
    // gets it inked where it reckoned; DrawText under Wine inks at others. Right-to-left text keeps
    // DrawText's reordering.
    if (HasRightToLeftLetters(Text) || !DrawTextLine(dc, Text, tr, Flags))
        DrawTextW(dc, Text.c_str(), int(Text.size()), &tr, Flags);
    // The scratch DC outlives this call, so the target's font must not stay selected in it. GDI
    // can't properly delete a font that is still selected into a DC.
    SelectObject(dc, oldFont);
    // The ink is read straight from the bitmap's memory below, so pending GDI output has to be
    // finished first.
    GdiFlush();
    TacRows t(tmp);
    const uint32_t c = SwapRedBlue(uint32_t(Color));
    // These are the first and last scratch rows that land on the target, both inclusive. With
    // R.top = -5, h = 20 and a target 10 high, rows 5 to 14 go to target rows 0 to 9. Columns
    // follow the same rule.
    int y0 = std::max<int>(0, -R.top), y1 = std::min<int>(h - 1, dst.H - 1 - R.top);
    int x0 = std::max<int>(0, -R.left), x1 = std::min<int>(w - 1, dst.W - 1 - R.left);
    for (int y = y0; y <= y1; ++y) {
        const uint32_t* s = t.Row(y);
        uint32_t* d = dst.Row(R.top + y) + R.left;
        for (int x = x0; x <= x1; ++x) {
            uint32_t p = s[x];
            // White means no ink, with the alpha of 0 from the clearing or with 255. Skipping it
            // matters because the write below would make the pixel opaque.
            if (p == 0x00FFFFFFu || p == 0xFFFFFFFFu)
                continue;
            // The average turns the coloured edges of subpixel smoothing into one grey level.
            // Solid ink has g = 0 and gives the text colour exactly; g = 128 with black text over
            // a channel of 200 gives 200 * 128 >> 8 = 100.
            uint32_t g = (Chan(p, 0) + Chan(p, 8) + Chan(p, 16)) / 3, q = d[x], r = 0xFF000000u;
            for (int sh = 0; sh < 24; sh += 8)
                r |= ((Chan(q, sh) * g + Chan(c, sh) * (256 - g)) >> 8) << sh;
            d[x] = r;
        }
    }
}

// Lays one frame over Bmp using the mask stored below the image in the same source bitmap. A mask
// value of 0 shows the image and 255 keeps the target. SrcR addresses the image part, in source
// bitmap coordinates.
void DrawMaskedGlyph(TRect DstR, TRect SrcR, TBitmap* Bmp, const TsMaskData& MaskData, int Mode,
                     TBitmap* SrcBmp)
{
    TacRows dst(Bmp), src(SrcBmp);
    if (!dst || !src)
        return;
    // The distance in rows from an image pixel to its mask pixel. A mask rect 32 high with
    // MaskType 1 holds two layers of 16, so the mask starts 16 rows further down.
    const int maskOffset = MaskData.MaskType > 0 ? MaskData.R.Height() / (MaskData.MaskType + 1) : 0;
    // Both rects are inclusive; a start outside either bitmap cuts the same amount from both.
    if (int m = std::min(DstR.left, SrcR.left); m < 0)
        DstR.left -= m, SrcR.left -= m;
    if (int m = std::min(DstR.top, SrcR.top); m < 0)
        DstR.top -= m, SrcR.top -= m;
    int rows = std::min(DstR.bottom - DstR.top, SrcR.bottom - SrcR.top) + 1;
    int cols = std::min(DstR.right - DstR.left, SrcR.right - SrcR.left) + 1;
    // The source limit takes off maskOffset because each row is read twice, once in the image and
    // once that far below it. Without this the mask read could run past the last row.
    rows = std::min({rows, dst.H - int(DstR.top), src.H - maskOffset - int(SrcR.top)});
    cols = std::min({cols, dst.W - int(DstR.left), src.W - int(SrcR.left)});
    if (rows <= 0 || cols <= 0)
        return;
    if (MaskData.MaskType == 0) {
        CopyBitmapKeyedPlain(Bmp, SrcBmp, DstR.left, TransparentKeyColor,
                             TRect(SrcR.left, SrcR.top, SrcR.left + cols - 1, SrcR.top + rows - 1), DstR.top);
        return;
    }
    for (int y = 0; y < rows; ++y) {
        uint32_t* d = dst.Row(DstR.top + y) + DstR.left;
        const uint32_t* e = src.Row(SrcR.top + y) + SrcR.left;
        const uint32_t* m = src.Row(SrcR.top + y + maskOffset) + SrcR.left;
        for (int x = 0; x < cols; ++x) {
            uint32_t ep = e[x], mp = m[x];
            // Red alone decides here that a pixel is fully masked. Such a pixel must be skipped,
            // since MaskWeight at 255 would still let a trace of the image through.
            if (ep == KeyPixel || Chan(mp, 16) == 255)
                continue;
            uint32_t dp = d[x], r = 0;
            for (int sh = 0; sh < 24; sh += 8) {
                // Any Mode other than 1 draws the glyph faded by raising each mask value by 100,
                // up to 255. A solid image channel of 100 over 200 then gives (100 * 100 + 25600)
                // >> 8 = 139.
                uint32_t w = Mode == 1 ? Chan(mp, sh) : std::min<uint32_t>(Chan(mp, sh) + 100, 255);
                r |= MaskWeight(Chan(dp, sh), Chan(ep, sh), w) << sh;
            }
            uint32_t a = dp >> 24, mr = Chan(mp, 16);
            // Alpha only rises, by the image's share of what is missing to 255. A clear target
            // under a mask of 55 goes to 200, and an opaque one stays at 255. The fading by Mode
            // doesn't enter here.
            a = a + (255 - a) * (255 - mr) / 255;
            d[x] = r | (a << 24);
        }
    }
}

// Paints one frame of a glyph with its top-left corner at P. The frames lie side by side in
// MaskData.R, so State selects a column and MaskType tells how many layers share the height.
void DrawMaskImage(TBitmap* Bmp, TPoint P, int State, int Mode, const TsMaskData& MaskData,
                   const TCacheInfo& CI)
{
    if (!Bmp || MaskData.ImageCount <= 0)
        return;
    const int fw = MaskData.R.Width() / MaskData.ImageCount;
    const int fh =
        MaskData.MaskType > 0 ? MaskData.R.Height() / (MaskData.MaskType + 1) : MaskData.R.Height();
    if (fw <= 0 || fh <= 0)
        return;
    // A State beyond the last frame shows the last one: State 5 with 3 frames draws frame 2. A
    // negative State draws frame 0.
    const int frame = std::clamp(State, 0, MaskData.ImageCount - 1);
    TRect src(MaskData.R.left + frame * fw, MaskData.R.top, MaskData.R.left + (frame + 1) * fw - 1,
              MaskData.R.top + fh - 1);
    TRect dst(P.x, P.y, P.x + fw - 1, P.y + fh - 1);
    // A frame placed left of or above the bitmap shows its visible part where it lies.
    if (dst.left < 0)
        src.left -= dst.left, dst.left = 0;
    if (dst.top < 0)
        src.top -= dst.top, dst.top = 0;
    if (dst.left > dst.right || dst.top > dst.bottom)
        return;
    if (MaskData.Bmp) {
        // A mask with its own bitmap draws nothing unless that bitmap covers the whole of R. Here
        // Mode has no effect on an image without a mask, which DrawMaskedGlyph copies by key
        // alone.
        if (MaskData.Bmp->Width() >= MaskData.R.right && MaskData.Bmp->Height() >= MaskData.R.bottom)
            DrawMaskedGlyph(dst, src, Bmp, MaskData, Mode, MaskData.Bmp);
        return;
    }
    TBitmap* master = MaskImageBitmap(MaskData);
    if (!MaskData.Manager || !master)
        return;
    // In the shared skin image an unmasked frame depends on Mode: 1 copies it by key, with CI
    // supplying the background, and any other value blends it over the target at 0.5.
    if (MaskData.MaskType > 0)
        DrawMaskedGlyph(dst, src, Bmp, MaskData, Mode, master);
    else if (Mode == 1)
        CopyBitmapKeyed(Bmp, master, dst.left, true, CI, KeyPixel, src, dst.top);
    else
        BlendBitmapOver(Bmp, dst.left, dst.top, KeyPixel, 0.5, src, master);
}

// Paints a control's background from one frame cut into nine pieces: corners keep their size,
// sides and centre are repeated or stretched. In DrawMode, bit 1 stretches instead of tiling when
// there is no mask, bit 2 suppresses state 0, and bit 4 adds the centre.
void DrawMaskRect(TBitmap* Bmp, TRect R, const TCacheInfo& CI, const TsMaskData& MaskData, int State,
                  bool FillKeyFromCache)
{
    if ((State == 0 && (MaskData.DrawMode & 2)) || R.Width() < 2 || R.Height() < 2 || !MaskData.Manager ||
        MaskData.ImageCount <= 0)
        return;
    TBitmap* src = MaskImageBitmap(MaskData);
    TacRows dst(Bmp), srcRows(src);
    if (!dst || !srcRows)
        return;
    int L = MaskData.WL, T = MaskData.WT, Rt = MaskData.WR, B = MaskData.WB;
    // A rect narrower than both borders takes the excess equally from both, the odd pixel from the right.
    if (int w = R.Width(); w < L + Rt) {
        // With borders of 8 and 8, a width of 10 has an excess of 6 and gives 5 and 5; a width of
        // 9 has an excess of 7 and gives 5 and 4.
        int excess = L + Rt - w, d = excess / 2;
        L = std::max(L - d, 0);
        Rt = std::max(Rt - d - (excess & 1), 0);
    }
    if (int h = R.Height(); h < T + B) {
        int excess = T + B - h, d = excess / 2;
        T = std::max(T - d, 0);
        B = std::max(B - d - (excess & 1), 0);
    }
    const int fw = MaskData.R.Width() / MaskData.ImageCount;
    const int fh =
        MaskData.MaskType > 0 ? MaskData.R.Height() / (MaskData.MaskType + 1) : MaskData.R.Height();
    // Size of the frame's middle part. Zero is allowed, because pieces with an empty source are
    // skipped below; a negative size means the borders don't fit into the frame, and nothing is
    // drawn.
    const int cw = fw - L - Rt, ch = fh - T - B;
    if (cw < 0 || ch < 0)
        return;
    const int fx = MaskData.R.left + std::clamp(State, 0, MaskData.ImageCount - 1) * fw;
    const int fy = MaskData.R.top, fb = fy + fh;
    const int rl = R.left, rt = R.top, rr = R.right, rb = R.bottom;
    // Source corners are measured from the frame's outer edges, so borders that were cut down keep
    // their outer pixels and lose the inner ones. fb is the end of the image layer, which keeps
    // bottom pieces out of the mask below it.
    const TPiece corners[4] = {
        {TRect(rl, rt, rl + L, rt + T), TRect(fx, fy, fx + L, fy + T)},
        {TRect(rl, rb - B, rl + L, rb), TRect(fx, fb - B, fx + L, fb)},
        {TRect(rr - Rt, rb - B, rr, rb), TRect(fx + fw - Rt, fb - B, fx + fw, fb)},
        {TRect(rr - Rt, rt, rr, rt + T), TRect(fx + fw - Rt, fy, fx + fw, fy + T)},
    };
    const TPiece left{TRect(rl, rt + T, rl + L, rb - B), TRect(fx, fy + T, fx + L, fy + T + ch)};
    const TPiece top{TRect(rl + L, rt, rr - Rt, rt + T), TRect(fx + L, fy, fx + L + cw, fy + T)};
    const TPiece bottom{TRect(rl + L, rb - B, rr - Rt, rb), TRect(fx + L, fb - B, fx + L + cw, fb)};
    const TPiece right{TRect(rr - Rt, rt + T, rr, rb - B), TRect(fx + fw - Rt, fy + T, fx + fw, fy + T + ch)};
    const TPiece centre{TRect(rl + L, rt + T, rr - Rt, rb - B),
                        TRect(fx + L, fy + T, fx + L + cw, fy + T + ch)};
    const bool drawCentre = (MaskData.DrawMode & 4) != 0;
    // The order of the pieces: top-left, left, top, bottom-left, bottom, bottom-right, top-right, right,
    // centre.
    const TPiece* order[9] = {&corners[0], &left,   &top,
                              &corners[1], &bottom, &corners[2],
                              &corners[3], &right,  drawCentre ? &centre : nullptr};
    // Corners are told apart by address, so the order table must point into the corners array and
    // not at copies.
    auto isCorner = [&](const TPiece* p) { return p >= corners && p < corners + 4; };

    if (MaskData.MaskType == 0) {
        const bool stretch = (MaskData.DrawMode & 1) != 0;
        for (const TPiece* p : order) {
            if (!p || p->Dst.IsEmpty() || p->Src.IsEmpty())
                continue;
            // Only corners treat key pixels as see-through; sides and centre are copied whole. The
            // minus one turns the exclusive piece into the inclusive rect CopyBitmapKeyed takes.
            if (isCorner(p)) {
                CopyBitmapKeyed(Bmp, src, p->Dst.left, FillKeyFromCache, CI, KeyPixel,
                                TRect(p->Src.left, p->Src.top, p->Src.right - 1, p->Src.bottom - 1),
                                p->Dst.top);
            } else if (stretch) {
                StretchPiece(Bmp, src, p->Dst, p->Src);
            } else {
                Tile(p->Dst, p->Src, [&](TRect d, TRect s) { CopyTile(dst, srcRows, d, s); });
            }
        }
        return;
    }
    // With a mask every piece is tiled, and the stretch bit is not looked at. A corner has equal
    // source and destination sizes, so it takes a single tile. Only corners receive the caller's
    // cache info; the others get the empty one.
    for (const TPiece* p : order) {
        if (!p || p->Dst.IsEmpty() || p->Src.IsEmpty())
            continue;
        const bool corner = isCorner(p);
        Tile(p->Dst, p->Src, [&](TRect d, TRect s) {
            BlendBitmapsMasked(d, s, Bmp, MaskData, corner && FillKeyFromCache, corner ? CI : EmptyCacheInfo,
                               src);
        });
    }
}

// Blends one tile through its mask and fills its key pixels from the background. R and SrcR are
// exclusive, and their starts have to correspond, since clipping moves both together.
void DrawMaskedTile(TRect R, TRect SrcR, TBitmap* Bmp, const TsMaskData& MaskData, const TCacheInfo& CI)
{
    if (!MaskData.Manager)
        return;
    TBitmap* image = MaskImageBitmap(MaskData);
    TacRows dst(Bmp), src(image);
    if (!dst || !src)
        return;
    TacRows cache;
    if (CI.Ready) {
        // A cache the pixel access cannot read leaves the tile undrawn, as it always did.
        TacFast32 probe;
        try {
            if (!probe.Attach(CI.Bmp))
                return;
        } catch (const EAssertionFailed&) {
            return;
        }
        cache = TacRows(CI.Bmp);
    }
    // The image is taken as the upper half of the mask rect and the mask as the lower half,
    // without looking at MaskType.
    const int maskOffset = MaskData.R.Height() / 2;
    if (int m = std::min(R.left, SrcR.left); m < 0)
        R.left -= m, SrcR.left -= m;
    if (int m = std::min(R.top, SrcR.top); m < 0)
        R.top -= m, SrcR.top -= m;
    int rows = std::min({R.Height(), SrcR.Height(), dst.H - int(R.top), src.H - maskOffset - int(SrcR.top)});
    int cols = std::min({R.Width(), SrcR.Width(), dst.W - int(R.left), src.W - int(SrcR.left)});
    if (rows <= 0 || cols <= 0)
        return;
    // For key pixels a fill colour goes before the cache. With neither a colour nor a ready cache,
    // the target pixel is left as it was.
    const bool fill = CI.FillColor != TransparentKeyColor;
    const uint32_t fillPixel = SwapRedBlue(uint32_t(CI.FillColor));
    for (int y = 0; y < rows; ++y) {
        uint32_t* d = dst.Row(R.top + y) + R.left;
        const uint32_t* e = src.Row(SrcR.top + y) + SrcR.left;
        const uint32_t* m = src.Row(SrcR.top + y + maskOffset) + SrcR.left;
        for (int x = 0; x < cols; ++x) {
            uint32_t ep = e[x];
            if (ep != KeyPixel) {
                uint32_t dp = d[x], mp = m[x], r = dp & 0xFF000000u;
                for (int sh = 0; sh < 24; sh += 8)
                    r |= MaskWeight(Chan(dp, sh), Chan(ep, sh), Chan(mp, sh)) << sh;
                d[x] = r;
            } else if (fill) {
                // With a ready cache only the colour is replaced and the target keeps its alpha;
                // otherwise the whole pixel is overwritten, top byte included.
                d[x] = CI.Ready ? (d[x] & 0xFF000000u) | (fillPixel & 0x00FFFFFFu) : fillPixel;
            } else if (CI.Ready) {
                // R was already clipped, so R.left + x is the true target column, and CI.X and
                // CI.Y shift it into the cache. Positions outside the cache leave the target
                // unchanged.
                int cx = R.left + CI.X + x, cy = R.top + CI.Y + y;
                if (cache.Inside(cx, cy))
                    d[x] = cache.At(cx, cy);
            }
        }
    }
}
