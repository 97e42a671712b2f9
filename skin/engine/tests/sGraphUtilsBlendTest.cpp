// Tests of the 32-bit blends, fills and keyed copies: their arithmetic and their clipping to both bitmaps.

#include <gtest/gtest.h>

#include <vector>

#include "skin/engine/sGraphUtils.h"
#include "skin/engine/tests/Bitmaps32.h"

namespace {

// Magenta with alpha 0. Its red and blue bytes are equal, so it names the same colour in pixel
// order and as the TColor clFuchsia.
constexpr uint32_t Key = 0x00FF00FFu;

// Describes a bitmap as a ready parent cache. X and Y are the cache position that lies under the
// destination's origin. Only the pointer is stored, so the caller's bitmap has to outlive the
// returned value.
TCacheInfo Cache(TBitmap* Bmp, int X, int Y)
{
    TCacheInfo ci;
    ci.Bmp = Bmp, ci.X = X, ci.Y = Y, ci.Ready = true;
    return ci;
}

} // namespace

TEST(Blends, ConstantAlphaWeightsTheDestination)
{
    auto d = Bitmap32(4, 4, 0x64646464u);
    auto s = Bitmap32(4, 8, 0xC8C8C8C8u);
    BlendBitmapConstAlpha(d.get(), s.get(), 255, TPoint(0, 0), TRect(0, 0, 4, 4));
    // The constant is the destination's weight and the source gets 255 minus it, here 0, so the
    // source's 200 adds nothing.
    EXPECT_EQ(Px(*d, 0, 0), 0x64646464u) << "(100 * 255 + 127) >> 8";
    // Source rows from 5 on: mark row 5 and see it land on destination row 0.
    auto s2 = Bitmap32(4, 8, 0);
    Px(*s2, 1, 5) = 0xFFFFFFFFu;
    auto d2 = Bitmap32(4, 4, 0);
    BlendBitmapConstAlpha(d2.get(), s2.get(), 0, TPoint(0, 0), TRect(0, 5, 4, 8));
    // Even with the full source weight a channel loses one: (255 * 255 + 127) >> 8 = 254, or 0xFE.
    EXPECT_EQ(Px(*d2, 1, 0), 0xFEFEFEFEu);
    EXPECT_EQ(Px(*d2, 1, 3), 0u) << "only three source rows";
}

TEST(Blends, ConstantAlphaClipsToBothBitmaps)
{
    // Src is half-open, and At is where its top-left corner lands. Moving in from (-1, -1) leaves
    // 2 x 2 = 4 pixels. With the source corner at (-2, -2), the first real source pixel (0, 0)
    // lands on (2, 2), the last one of the destination, so one pixel changes.
    struct Case {
        TPoint At;
        TRect Src;
        int Changed; // destination pixels that change
    } cases[] = {
        {{-1, -1}, {0, 0, 3, 3}, 4}, // moved in from the top-left
        {{2, 2}, {0, 0, 3, 3}, 1},   // cut at the bottom-right
        {{0, 0}, {-2, -2, 2, 2}, 1}, // negative source corner moves the destination
        {{0, 0}, {2, 2, 9, 9}, 1},   // source rect past the source
        {{3, 0}, {0, 0, 3, 3}, 0},   // right of the destination
        {{0, 0}, {1, 1, 1, 3}, 0},   // empty source rect
        {{0, 0}, {3, 0, 5, 3}, 0},   // source rect right of the source
        {{-5, 0}, {0, 0, 3, 3}, 0},  // nothing left after moving in
    };
    for (const auto& c : cases) {
        // The destination starts at zero and a blended white pixel becomes 0xFEFEFEFE, so counting
        // the non-zero pixels counts the ones written.
        auto d = Bitmap32(3, 3, 0);
        auto s = Bitmap32(3, 3, 0xFFFFFFFFu);
        BlendBitmapConstAlpha(d.get(), s.get(), 0, c.At, c.Src);
        int changed = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                changed += Px(*d, x, y) != 0;
        EXPECT_EQ(changed, c.Changed) << c.At.x << "," << c.At.y << " " << c.Src.left << "," << c.Src.top;
    }
    auto one = Bitmap32(1, 1, 0);
    auto src = Bitmap32(1, 1, 0xFFFFFFFFu);
    BlendBitmapConstAlpha(one.get(), src.get(), 0, TPoint(0, 0), TRect(0, 0, 1, 1));
    EXPECT_EQ(Px(*one, 0, 0), 0xFEFEFEFEu) << "a single pixel blends too";
}

TEST(Blends, PerPixelAlpha)
{
    auto d = Bitmap32(3, 1, 0x40102030u);
    auto s = Bitmap32(3, 1, 0);
    Px(*s, 0, 0) = 0x00FFFFFFu; // alpha 0: nothing
    Px(*s, 1, 0) = 0xFFC86432u; // alpha 255: an exact copy
    Px(*s, 2, 0) = 0x80FFFFFFu;
    BlendBitmapPixelAlpha(TRect(0, 0, 3, 1), TRect(0, 0, 3, 1), d.get(), false, EmptyCacheInfo, s.get());
    EXPECT_EQ(Px(*d, 0, 0), 0x40102030u);
    // The weighted sum would turn red 0xC8 into (0x10 * 1 + 0xC8 * 255) >> 8 = 0xC7, so an opaque
    // pixel must not go through it.
    EXPECT_EQ(Px(*d, 1, 0), 0xFFC86432u);
    // Blue (0x30 * 128 + 0xFF * 128) >> 8 = 0x97; alpha 0x40 + 128 * (255 - 0x40) div 255 = 0x9F.
    EXPECT_EQ(Px(*d, 2, 0) >> 24, 0x9Fu);
    EXPECT_EQ(Px(*d, 2, 0) & 0xFF, 0x97u);
}

TEST(Blends, KeyPixelsSkippedOrFilledFromTheParentCache)
{
    auto cacheBmp = Bitmap32(4, 4, 0x00ABCDEFu);
    auto s = Bitmap32(2, 2, Key);
    auto d = Bitmap32(2, 2, 0x11111111u);
    // The flag decides, not the cache: a ready cache is passed here too, but with false the key
    // pixels leave the destination as it was.
    BlendBitmapPixelAlpha(TRect(0, 0, 2, 2), TRect(0, 0, 2, 2), d.get(), false, Cache(cacheBmp.get(), 0, 0),
                          s.get());
    EXPECT_EQ(Px(*d, 0, 0), 0x11111111u);
    // Filled from the cache where the cache reaches, left alone past its edge.
    BlendBitmapPixelAlpha(TRect(0, 0, 2, 2), TRect(0, 0, 2, 2), d.get(), true, Cache(cacheBmp.get(), 3, 0),
                          s.get());
    // Destination column 0 reads cache column 3, the last one; column 1 would need column 4. The
    // filled pixel gets alpha 255 although the cache pixel has 0.
    EXPECT_EQ(Px(*d, 0, 0), 0xFFABCDEFu);
    EXPECT_EQ(Px(*d, 1, 0), 0x11111111u);
}

TEST(Blends, DrawAlphaImage)
{
    auto s = Bitmap32(2, 4, 0xFF336699u);
    // The destination is twice as high as the source, so the reflection has room under the image,
    // from row 4 on.
    auto d = Bitmap32(2, 8, 0x10203040u);
    DrawAlphaImage(TRect(0, 0, 2, 4), TRect(0, 0, 2, 4), d.get(), false, 100, NoTintColor, false,
                   EmptyCacheInfo, s.get());
    EXPECT_EQ(Px(*d, 1, 1), 0x10203040u) << "fully transparent";
    DrawAlphaImage(TRect(0, 0, 2, 4), TRect(0, 0, 2, 4), d.get(), true, 0, NoTintColor, false, EmptyCacheInfo,
                   s.get());
    EXPECT_EQ(Px(*d, 1, 1) & 0xFFFFFF, 0x336699u);
    EXPECT_NE(Px(*d, 1, 4), 0x10203040u) << "a reflection below";
    EXPECT_EQ(Px(*d, 1, 5), 0x10203040u) << "one row only: half the source height minus one";
    // A white tint of an opaque grey pixel gives that grey.
    auto t = Bitmap32(2, 2, 0xFF808080u);
    auto dt = Bitmap32(2, 2, 0);
    DrawAlphaImage(TRect(0, 0, 2, 2), TRect(0, 0, 2, 2), dt.get(), false, 0, clWhite, false, EmptyCacheInfo,
                   t.get());
    EXPECT_EQ(Px(*dt, 0, 0), 0x007F7F7Fu) << "(0x80 * 255) >> 8, alpha unchanged";
}

TEST(Blends, MaskedBlendTakesTheLowerHalfAsMask)
{
    // A 1-pixel-wide image of two rows over its two mask rows: mask 0 shows the image, 255 keeps the
    // destination.
    auto s = Bitmap32(1, 4, 0);
    Px(*s, 0, 0) = 0x00C0C0C0u;
    Px(*s, 0, 1) = 0x00C0C0C0u;
    Px(*s, 0, 2) = 0x00000000u;
    Px(*s, 0, 3) = 0x00FFFFFFu;
    auto d = Bitmap32(1, 2, 0x00404040u);
    TsMaskData m;
    // R spans all four rows, image and mask together, so only two rows reach the destination. The
    // source weighs 256 minus the mask value, which makes mask 0 an exact copy.
    m.R = TRect(0, 0, 1, 4);
    BlendBitmapsMasked(TRect(0, 0, 1, 4), TRect(0, 0, 1, 4), d.get(), m, false, EmptyCacheInfo, s.get());
    EXPECT_EQ(Px(*d, 0, 0), 0x00C0C0C0u);
    EXPECT_EQ(Px(*d, 0, 1), 0x00404040u) << "(0x40 * 255 + 0xC0 * 1) >> 8";
}

TEST(Blends, OverTowardAndWithMask)
{
    auto s = Bitmap32(2, 2, 0x00C8C8C8u);
    Px(*s, 0, 0) = 0x00FF00FFu;
    auto d = Bitmap32(2, 2, 0x00646464u);
    // The right and bottom edges of this rect are included: (0, 0, 1, 1) covers 2 x 2 pixels, and
    // the check of (1, 1) depends on that. BlendBitmapConstAlpha takes a rect with equal left and
    // right as empty, so the two conventions must not be mixed.
    BlendBitmapOver(d.get(), 0, 0, 0x00FF00FFu, 0.5, TRect(0, 0, 1, 1), s.get());
    EXPECT_EQ(Px(*d, 0, 0), 0x00646464u) << "key";
    EXPECT_EQ(Px(*d, 1, 1), 0x00969696u) << "200 and 100 at 0.5";
    BlendBitmapOver(d.get(), 1, 1, 0x00FF00FFu, 0, TRect(0, 0, 5, 5), s.get()); // clipped, no crash

    auto b = Bitmap32(2, 1, 0x00000000u);
    Px(*b, 1, 0) = 0x00FF00FFu;
    // Half of the way from 0 to 255 comes out as 0x80, while the key-coloured pixel is left out of
    // the mixing.
    BlendBitmapTowardColor(b.get(), clWhite, 0.5);
    EXPECT_EQ(Px(*b, 0, 0), 0x00808080u);
    EXPECT_EQ(Px(*b, 1, 0), 0x00FF00FFu);

    auto p = Bitmap32(2, 1, 0x00FFFFFFu);
    auto m = Bitmap32(2, 1, 0x00FFFFFFu);
    Px(*m, 1, 0) = 0;
    BlendBitmapWithMask(p.get(), m.get(), clBlack);
    // A white mask keeps the picture except for the shift's loss, (255 * 255) >> 8 = 0xFE; a zero
    // mask gives the colour passed in.
    EXPECT_EQ(Px(*p, 0, 0), 0x00FEFEFEu);
    EXPECT_EQ(Px(*p, 1, 0), 0u);
    BlendBitmapWithMask(p.get(), Bitmap32(3, 1, 0).get(), clBlack); // sizes differ: nothing
}

TEST(Blends, KeyedCopies)
{
    auto s = Bitmap32(2, 2, 0x00102030u);
    Px(*s, 0, 0) = Key;
    auto d = Bitmap32(3, 3, 0x55555555u);
    // The key colour stands between the x and y offsets. Source pixel (1, 1) moves to (2, 2) and
    // becomes opaque, and the key pixel would have gone to (1, 1).
    CopyBitmapWithKey(d.get(), s.get(), 1, clFuchsia, 1);
    EXPECT_EQ(Px(*d, 1, 1), 0x55555555u);
    EXPECT_EQ(Px(*d, 2, 2), 0xFF102030u);
    EXPECT_EQ(Px(*d, 0, 0), 0x55555555u);

    TCacheInfo fill;
    // FillColor is a TColor, so 0x0000FF is red and shows up as 0xFFFF0000 in the bitmap.
    fill.FillColor = 0x0000FF;
    auto k = Bitmap32(2, 2, 0);
    CopyBitmapKeyed(k.get(), s.get(), 0, false, fill, Key, TRect(0, 0, 1, 1), 0);
    EXPECT_EQ(Px(*k, 0, 0), 0xFFFF0000u) << "a key pixel takes the fill colour";
    EXPECT_EQ(Px(*k, 1, 1), 0x00102030u);

    auto cacheBmp = Bitmap32(4, 4, 0x00ABCDEFu);
    auto c = Bitmap32(2, 2, 0);
    CopyBitmapKeyed(c.get(), s.get(), 0, true, Cache(cacheBmp.get(), 1, 1), Key, TRect(0, 0, 1, 1), 0);
    EXPECT_EQ(Px(*c, 0, 0), 0xFFABCDEFu);
    // Here an ordinary pixel comes out with alpha 255, whereas the call with the fill colour kept
    // the source's alpha 0.
    EXPECT_EQ(Px(*c, 1, 0), 0xFF102030u);

    auto plain = Bitmap32(2, 2, 7);
    // The rect includes its right and bottom edges, so source pixel (1, 1) is part of it and lands
    // on (0, 0) after the move by -1.
    CopyBitmapKeyedPlain(plain.get(), s.get(), -1, clFuchsia, TRect(0, 0, 1, 1), -1);
    EXPECT_EQ(Px(*plain, 0, 0), 0x00102030u) << "moved up-left, the key pixel falls outside";
}

TEST(Blends, OddRectanglesNeverReachOutsideEitherBitmap)
{
    // These rects are empty, inverted, far too large or partly negative. The halved limits keep
    // the width within an int: 1073741823 + 1073741824 is exactly INT_MAX.
    const TRect rects[] = {{0, 0, 0, 0}, {-100, -100, 100, 100},           {5, 5, -5, -5},    {0, 0, 1, 1},
                           {2, 2, 3, 3}, {INT_MIN / 2, 0, INT_MAX / 2, 1}, {0, 2, 3, 100000}, {-1, -1, 0, 0}};
    // Each rect is paired with each other one and with itself, as target and as source. No pixels
    // are compared; the test passes if the calls return without touching memory they should not.
    for (const TRect& a : rects)
        for (const TRect& b : rects) {
            auto d = Bitmap32(3, 3, 0);
            // The 3 x 3 and 1 x 1 bitmaps swap roles as source, destination and cache below, so
            // either side can be the smaller one that has to limit the copy.
            auto s = Bitmap32(3, 3, 0xFFFFFFFFu);
            auto one = Bitmap32(1, 1, 0xFFFFFFFFu);
            TsMaskData m;
            m.R = b;
            BlendBitmapConstAlpha(d.get(), s.get(), 7, a.TopLeft(), b);
            BlendBitmapPixelAlpha(a, b, d.get(), true, Cache(one.get(), a.left, a.top), s.get());
            DrawAlphaImage(a, b, d.get(), true, 30, clRed, true, Cache(one.get(), b.left, b.top), s.get());
            DrawAlphaImage(a, b, one.get(), true, 0, NoTintColor, false, EmptyCacheInfo, s.get());
            BlendBitmapsMasked(a, b, d.get(), m, true, Cache(one.get(), 0, 0), s.get());
            BlendBitmapOver(d.get(), a.left, a.top, Key, 0.3, b, s.get());
            CopyBitmapKeyed(d.get(), one.get(), a.left, true, Cache(s.get(), b.left, b.top), Key, b, a.top);
            CopyBitmapKeyedPlain(one.get(), s.get(), a.left, clFuchsia, b, a.top);
            CopyBitmapWithKey(one.get(), s.get(), a.left, clFuchsia, a.top);
            BlendRoundRectColor(d.get(), a, 50, b.right, b.bottom, clBlue);
        }
    SUCCEED();
}

TEST(Blends, ColourMixingAndWorkingBitmaps)
{
    EXPECT_EQ(MixColorsRatio(clWhite, clBlack, 0.5), 0x808080);
    // At ratio 1.0 the first colour comes back whole, including its high byte, which a mix of the
    // three colour channels alone would lose.
    EXPECT_EQ(MixColorsRatio(TColor(0x7F0000FF), clBlack, 1.0), TColor(0x7F0000FF)) << "C1's high byte";
    auto b = NewBitmap32(3, 2);
    EXPECT_EQ(b->PixelFormat(), pf32bit);
    // A new working bitmap starts white; the mask leaves its alpha byte out of the check.
    EXPECT_EQ(Px(*b, 2, 1) & 0xFFFFFF, 0xFFFFFFu);
    auto like = NewBitmapLike(b.get());
    EXPECT_EQ(like->Width(), 3);
    EXPECT_EQ(like->PixelFormat(), pf32bit);

    auto m = Bitmap32(4, 4, 0x00FFFFFFu);
    BlendRoundRectColor(m.get(), TRect(0, 0, 4, 4), 0, 0, 1, clBlack);
    EXPECT_EQ(Px(*m, 1, 1) & 0xFFFFFF, 0u) << "transparency 0 takes the colour inside the edge band";
}

TEST(Blends, Fills)
{
    auto b = Bitmap32(6, 6, 0);
    HDC dc = b->Canvas()->Handle();
    FillRectColor(dc, TRect(1, 1, 3, 3), clRed);
    FillBorderColor(dc, TRect(0, 0, 6, 6), 1, clBlue, 1, 1, 1);
    // GDI may batch drawing calls, so they must be flushed before the pixels are read directly
    // from memory.
    GdiFlush();
    EXPECT_EQ(Px(*b, 1, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Px(*b, 0, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(Px(*b, 5, 3) & 0xFFFFFF, 0x0000FFu);
    // This pixel lies just past the red rect, whose right and bottom edges are excluded, and
    // inside the one-pixel border, so neither fill may reach it.
    EXPECT_EQ(Px(*b, 3, 3) & 0xFFFFFF, 0u);
}
