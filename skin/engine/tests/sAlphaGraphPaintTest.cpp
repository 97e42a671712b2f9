// Pixel tests of the painting routines of sAlphaGraph on small 32-bit bitmaps: fills, alpha, the disabled
// look, text passes and the skin mask images (nine-piece borders, masked tiles, glyph frames).

#include <gtest/gtest.h>

#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/tests/Bitmaps32.h"

namespace {

constexpr uint32_t Key = 0x00FF00FF;

// A stand-in manager: these images carry pictures of their own, so the manager is only asked to exist.
TsSkinManager* FakeManager()
{
    static int dummy;
    return reinterpret_cast<TsSkinManager*>(&dummy);
}

// A 3 x 3 border image of one frame, key-coloured corners at the outer pixel of each corner, with one
// distinct value per piece.
std::unique_ptr<TBitmap> BorderImage()
{
    auto b = Bitmap32(3, 3, 0);
    const uint32_t v[3][3] = {{Key, 0xFF000002, 0xFF000003},
                              {0xFF000004, 0xFF000005, 0xFF000006},
                              {0xFF000007, 0xFF000008, 0xFF000009}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            Px(*b, x, y) = v[y][x];
    return b;
}

TsMaskData BorderMask(TBitmap* Bmp, int DrawMode)
{
    TsMaskData m;
    m.Bmp = Bmp;
    m.R = TRect(0, 0, Bmp->Width(), Bmp->Height());
    m.ImageCount = 1;
    m.WL = m.WT = m.WR = m.WB = 1;
    m.DrawMode = int16_t(DrawMode);
    m.Manager = FakeManager();
    return m;
}

} // namespace

TEST(sAlphaGraphPaint, FillsClipToTheBitmapAndEmptyRectsPaintNothing)
{
    auto b = Bitmap32(4, 3, 0x11223344);
    FillRect32(b.get(), TRect(-5, 1, 2, 9), 0x00102030); // colour order: red 0x30
    EXPECT_EQ(Px(*b, 0, 1), 0xFF302010u);
    EXPECT_EQ(Px(*b, 1, 2), 0xFF302010u);
    EXPECT_EQ(Px(*b, 2, 1), 0x11223344u);
    EXPECT_EQ(Px(*b, 0, 0), 0x11223344u);

    auto c = Bitmap32(4, 4, 7);
    for (TRect r : {TRect(1, 1, 1, 3), TRect(2, 2, 0, 0), TRect(9, 9, 12, 12), TRect(-3, -3, 0, 0)})
        FillRect32(c.get(), r, clRed);
    SetRectAlpha(c.get(), TRect(3, 3, 3, 9), 1, false);
    BlendRectWithColor(c.get(), TRect(5, 5, 9, 9), 0, clRed);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Px(*c, x, y), 7u);
    FillRect32(nullptr, TRect(0, 0, 1, 1), clRed);
}

// Bitmaps one pixel high or wide take the fill within the rect like any other.
TEST(sAlphaGraphPaint, FillOfOnePixelHighOrWideBitmaps)
{
    auto row = Bitmap32(5, 1, 7);
    FillRect32(row.get(), TRect(2, 0, 4, 1), 0x0000FF);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(Px(*row, x, 0), x == 2 || x == 3 ? 0xFFFF0000u : 7u) << x;

    auto column = Bitmap32(1, 4, 7);
    FillRect32(column.get(), TRect(0, 1, 1, 4), 0x0000FF);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(Px(*column, 0, y), y ? 0xFFFF0000u : 7u) << y;

    auto dot = Bitmap32(1, 1, 7);
    FillRect32(dot.get(), TRect(0, 0, 1, 1), 0x0000FF);
    EXPECT_EQ(Px(*dot, 0, 0), 0xFFFF0000u);
}

TEST(sAlphaGraphPaint, BorderStripsLeaveTheInside)
{
    auto b = Bitmap32(6, 6, 0);
    FillBorder32(b.get(), TRect(0, 0, 6, 6), 1, 2, 1, 1, 0x0000FF);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            bool ring = y < 2 || y == 5 || x == 0 || x == 5;
            EXPECT_EQ(Px(*b, x, y), ring ? 0xFFFF0000u : 0u) << x << "," << y;
        }
}

TEST(sAlphaGraphPaint, BlendWithColourEndpointsAreExactAndTheRectIsInclusive)
{
    auto b = Bitmap32(10, 10, 0x40808080);
    BlendRectWithColor(b.get(), TRect(0, 0, 10, 10), 100, clRed);
    EXPECT_EQ(Px(*b, 9, 9), 0x40808080u);
    BlendRectWithColor(b.get(), TRect(0, 0, 10, 10), 0, clRed);
    EXPECT_EQ(Px(*b, 0, 0), 0x40FF0000u);
    EXPECT_EQ(Px(*b, 9, 9), 0x40FF0000u);
    auto c = Bitmap32(2, 1, 0x00000000);
    BlendRectWithColor(c.get(), TRect(0, 0, 0, 0), 50, clWhite); // one pixel: (0, 0)
    EXPECT_EQ(Px(*c, 0, 0), 0x00808080u);                        // 127.5 rounds to even
    EXPECT_EQ(Px(*c, 1, 0), 0u);
}

TEST(sAlphaGraphPaint, SetRectAlphaSkipsOnlyTheExactKeyPixel)
{
    auto b = Bitmap32(2, 1, Key);
    Px(*b, 1, 0) = 0x01FF00FF;
    SetRectAlpha(b.get(), TRect(0, 0, 2, 1), 200, true);
    EXPECT_EQ(Px(*b, 0, 0), Key);
    EXPECT_EQ(Px(*b, 1, 0), 0xC8FF00FFu);
}

TEST(sAlphaGraphPaint, DisabledLookGreysThenMixesWithTheParent)
{
    auto parent = Bitmap32(6, 6, 0xFF000000);
    Px(*parent, 3, 2) = 0xFF0000FF; // blue behind the control's (1, 1)
    Px(*parent, 2, 1) = Key;        // key pixels of the parent are not mixed in
    auto b = Bitmap32(2, 2, 0x80FF0000);
    TCacheInfo ci;
    ci.Bmp = parent.get();
    ci.X = 1, ci.Y = 0, ci.Ready = true;
    ApplyDisabledLook(b.get(), 3, nullptr, ci, TPoint(1, 1));
    // grey of pure red is 85; 0.4 * 85 = 34 over black, blue channel 0.4 * 85 + 0.6 * 255 = 187
    EXPECT_EQ(Px(*b, 1, 0), 0x80222222u);
    EXPECT_EQ(Px(*b, 1, 1), 0x802222BBu);
    EXPECT_EQ(Px(*b, 0, 0), 0x80555555u);

    auto c = Bitmap32(2, 2, 0xFF000000);
    TCacheInfo fill;
    fill.FillColor = clWhite;
    ApplyDisabledLook(c.get(), 1, nullptr, fill, TPoint());
    EXPECT_EQ(Px(*c, 1, 1), 0xFF808080u);
}

TEST(sAlphaGraphPaint, MaskedGlyphWeightsByTheMaskAndKeepsTheDestinationAtFullMask)
{
    // One 2 x 1 image over its 2 x 1 mask.
    auto src = Bitmap32(2, 2, 0);
    Px(*src, 0, 0) = 0x00102030, Px(*src, 1, 0) = 0x00102030;
    Px(*src, 0, 1) = 0x00000000, Px(*src, 1, 1) = 0x00FFFFFF;
    TsMaskData m;
    m.R = TRect(0, 0, 2, 2);
    m.ImageCount = 1;
    m.MaskType = 1;
    auto dst = Bitmap32(2, 1, 0x00AABBCC);
    DrawMaskedGlyph(TRect(0, 0, 1, 0), TRect(0, 0, 1, 0), dst.get(), m, 1, src.get());
    EXPECT_EQ(Px(*dst, 0, 0), 0xFF102030u);
    EXPECT_EQ(Px(*dst, 1, 0), 0x00AABBCCu);

    // Other modes fade: the weight is the mask plus 100.
    auto faded = Bitmap32(1, 1, 0x00FFFFFF);
    DrawMaskedGlyph(TRect(0, 0, 0, 0), TRect(0, 0, 0, 0), faded.get(), m, 0, src.get());
    uint32_t ch = (0xFF * 100 + 0x30 * 156) >> 8;
    EXPECT_EQ(Px(*faded, 0, 0) & 0xFF, ch);

    // A destination start left of the bitmap cuts both rects alike: (0, 0) takes the image's (1, 0).
    Px(*src, 1, 1) = 0;
    auto cut = Bitmap32(1, 1, 0);
    DrawMaskedGlyph(TRect(-1, 0, 0, 0), TRect(0, 0, 1, 0), cut.get(), m, 1, src.get());
    EXPECT_EQ(Px(*cut, 0, 0), 0xFF102030u);
}

TEST(sAlphaGraphPaint, MaskRectPaintsEightPiecesAndTheCentreOnlyWhenAsked)
{
    auto img = BorderImage();
    auto parent = Bitmap32(10, 10, 0xFFABCDEF);
    TCacheInfo ci;
    ci.Bmp = parent.get();
    ci.Ready = true;
    auto b = Bitmap32(5, 4, 0x77777777);
    DrawMaskRect(b.get(), TRect(0, 0, 5, 4), ci, BorderMask(img.get(), 0), 0, true);
    EXPECT_EQ(Px(*b, 0, 0), 0xFFABCDEFu); // key corner shows the parent
    EXPECT_EQ(Px(*b, 4, 0), 0xFF000003u);
    EXPECT_EQ(Px(*b, 0, 3), 0xFF000007u);
    EXPECT_EQ(Px(*b, 4, 3), 0xFF000009u);
    for (int x = 1; x < 4; ++x) {
        EXPECT_EQ(Px(*b, x, 0), 0xFF000002u);
        EXPECT_EQ(Px(*b, x, 3), 0xFF000008u);
    }
    for (int y = 1; y < 3; ++y) {
        EXPECT_EQ(Px(*b, 0, y), 0xFF000004u);
        EXPECT_EQ(Px(*b, 4, y), 0xFF000006u);
        for (int x = 1; x < 4; ++x)
            EXPECT_EQ(Px(*b, x, y), 0x77777777u);
    }
    DrawMaskRect(b.get(), TRect(0, 0, 5, 4), ci, BorderMask(img.get(), 4), 0, true);
    EXPECT_EQ(Px(*b, 2, 2), 0xFF000005u);

    // DrawMode 2 draws nothing in state 0; a rect under 2 x 2 and a rect outside the bitmap nothing.
    auto c = Bitmap32(4, 4, 1);
    DrawMaskRect(c.get(), TRect(0, 0, 4, 4), ci, BorderMask(img.get(), 2 | 4), 0, true);
    DrawMaskRect(c.get(), TRect(0, 0, 1, 4), ci, BorderMask(img.get(), 4), 0, true);
    DrawMaskRect(c.get(), TRect(20, 20, 30, 30), ci, BorderMask(img.get(), 4), 0, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Px(*c, x, y), 1u);
}

TEST(sAlphaGraphPaint, MaskRectNarrowerThanItsBordersShrinksThemAlike)
{
    // A 6 x 2 frame with borders 3 left and 3 right drawn 4 wide: each border loses one column.
    auto img = Bitmap32(6, 2, 0);
    for (int x = 0; x < 6; ++x)
        Px(*img, x, 0) = Px(*img, x, 1) = 0xFF000000u | uint32_t(x + 1);
    TsMaskData m = BorderMask(img.get(), 4);
    m.WL = m.WR = 3, m.WT = m.WB = 1;
    auto b = Bitmap32(4, 2, 0);
    DrawMaskRect(b.get(), TRect(0, 0, 4, 2), EmptyCacheInfo, m, 0, false);
    const uint32_t expect[4] = {1, 2, 5, 6};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Px(*b, x, 0) & 0xFF, expect[x]) << x;
}

TEST(sAlphaGraphPaint, MaskedTileFillsKeyPixelsFromTheCache)
{
    // A 2 x 1 tile over its mask: left pixel key, right pixel red at mask 0.
    auto img = Bitmap32(2, 2, 0);
    Px(*img, 0, 0) = Key, Px(*img, 1, 0) = 0xFFFF0000;
    TsMaskData m;
    m.Bmp = img.get();
    m.R = TRect(0, 0, 2, 2);
    m.ImageCount = 1;
    m.MaskType = 1;
    m.Manager = FakeManager();
    auto cache = Bitmap32(8, 8, 0x12345678);
    TCacheInfo ci;
    ci.Bmp = cache.get();
    ci.X = 2, ci.Y = 3, ci.Ready = true;
    auto b = Bitmap32(4, 2, 0x00000000);
    DrawMaskedTile(TRect(1, 1, 3, 2), TRect(0, 0, 2, 1), b.get(), m, ci);
    EXPECT_EQ(Px(*b, 1, 1), 0x12345678u);
    EXPECT_EQ(Px(*b, 2, 1), 0x00FF0000u); // colour put, alpha of the destination kept
    EXPECT_EQ(Px(*b, 0, 1), 0u);

    // A full mask of 255 lets 1/256 of the image through: white under black comes out 254.
    Px(*img, 1, 0) = 0xFF000000, Px(*img, 1, 1) = 0x00FFFFFF;
    auto white = Bitmap32(2, 1, 0x80FFFFFF);
    DrawMaskedTile(TRect(0, 0, 2, 1), TRect(0, 0, 2, 1), white.get(), m, ci);
    EXPECT_EQ(Px(*white, 1, 0), 0x80FEFEFEu);
    Px(*img, 1, 0) = 0xFFFF0000, Px(*img, 1, 1) = 0;

    TCacheInfo colour;
    colour.FillColor = 0x0000FF;
    DrawMaskedTile(TRect(1, 0, 3, 1), TRect(0, 0, 2, 1), b.get(), m, colour);
    EXPECT_EQ(Px(*b, 1, 0), 0x00FF0000u); // the swapped colour, its high byte as alpha
}

TEST(sAlphaGraphPaint, MaskImageDrawsTheStateFrameAndCutsFramesOutsideTheBitmap)
{
    // Three 2 x 1 frames side by side, key-coloured images.
    auto img = Bitmap32(6, 1, 0);
    for (int x = 0; x < 6; ++x)
        Px(*img, x, 0) = 0xFF000000u | uint32_t(10 + x);
    TsMaskData m;
    m.Bmp = img.get();
    m.R = TRect(0, 0, 6, 1);
    m.ImageCount = 3;
    m.Manager = FakeManager();
    auto b = Bitmap32(3, 1, 0);
    DrawMaskImage(b.get(), TPoint(0, 0), 7, 1, m, EmptyCacheInfo); // state beyond the frames: the last
    EXPECT_EQ(Px(*b, 0, 0), 0xFF000000u | 14);
    EXPECT_EQ(Px(*b, 1, 0), 0xFF000000u | 15);
    DrawMaskImage(b.get(), TPoint(-1, 0), 1, 1, m, EmptyCacheInfo);
    EXPECT_EQ(Px(*b, 0, 0), 0xFF000000u | 13);
    EXPECT_EQ(Px(*b, 1, 0), 0xFF000000u | 15);
}

TEST(sAlphaGraphPaint, TextPassPutsTheExactColourUnderTheTextAndLeavesWhiteAlone)
{
    auto b = Bitmap32(40, 30, 0x00336699);
    b->Canvas()->Font()->SetHeight(-28);
    b->Canvas()->Font()->SetStyle(fsBold);
    WriteTextPass32(b.get(), L"M", TRect(2, 0, 40, 30), DT_SINGLELINE | DT_LEFT | DT_TOP, 0x0000FF);
    int exact = 0, untouched = 0, other = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            uint32_t p = Px(*b, x, y);
            if (p == 0xFFFF0000u)
                ++exact;
            else if (p == 0x00336699u)
                ++untouched;
            else {
                EXPECT_EQ(p >> 24, 0xFFu) << "a changed pixel is opaque";
                ++other;
            }
        }
    EXPECT_GT(exact, 20);
    EXPECT_GT(untouched, 300);
    // Nothing for an empty text or an empty rect.
    auto c = Bitmap32(4, 4, 5);
    WriteTextPass32(c.get(), L"", TRect(0, 0, 4, 4), 0, clRed);
    WriteTextPass32(c.get(), L"M", TRect(0, 0, 0, 4), 0, clRed);
    EXPECT_EQ(Px(*c, 0, 0), 5u);
}
