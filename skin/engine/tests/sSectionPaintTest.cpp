// Pixel tests of section painting with a skin built in code: plain, textured, banded, transparent and half
// transparent sections, hot states, explicit fill colours, names with fallbacks, borders, and rects that
// paint nothing.

#include <gtest/gtest.h>

#include "skin/engine/sSectionPaint.h"
#include "skin/engine/tests/TestSkin.h"

namespace {

TCacheInfo ReadyCache(TBitmap* Bmp, int X, int Y)
{
    TCacheInfo ci;
    ci.Bmp = Bmp;
    ci.X = X, ci.Y = Y, ci.Ready = true;
    return ci;
}

} // namespace

TEST(sSectionPaint, PlainTexturedAndBandedSections)
{
    TTestSkin s;
    auto b = Bitmap32(6, 6, 0x12345678);
    PaintSectionItem(s.Index(L"PANEL"), L"PANEL", EmptyCacheInfo, -1, -1, s.M.get(), b.get(), TPoint(),
                     TRect(1, 1, 5, 5), 0);
    EXPECT_EQ(Px(*b, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(Px(*b, 4, 4), 0xFFFF0000u);
    EXPECT_EQ(Px(*b, 0, 0), 0x12345678u);
    EXPECT_EQ(Px(*b, 5, 5), 0x12345678u);

    auto t = Bitmap32(5, 5, 0);
    PaintSectionItem(s.Index(L"TEX"), L"TEX", EmptyCacheInfo, -1, -1, s.M.get(), t.get(), TPoint(),
                     TRect(0, 0, 5, 5), 0);
    EXPECT_EQ(Px(*t, 0, 0), TexA);
    EXPECT_EQ(Px(*t, 3, 2), TexB); // tiles repeat from the rect's origin
    EXPECT_EQ(Px(*t, 4, 4), TexA); // and are cut at its edges

    auto band = Bitmap32(4, 5, 0);
    PaintSectionItem(s.Index(L"BAND"), L"BAND", EmptyCacheInfo, -1, -1, s.M.get(), band.get(), TPoint(),
                     TRect(0, 0, 4, 5), 0);
    EXPECT_EQ(Px(*band, 2, 1), TexC);
    EXPECT_EQ(Px(*band, 2, 2), 0xFF00FF00u); // below the band: the section colour
    EXPECT_EQ(Px(*band, 3, 4), 0xFF00FF00u);
}

TEST(sSectionPaint, TransparentSectionIsAnExactCopyOfTheParent)
{
    TTestSkin s;
    auto parent = Bitmap32(10, 10, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            Px(*parent, x, y) = uint32_t(0x01000000 * (x + 1) + y * 7 + x);
    auto b = Bitmap32(4, 4, 0x55555555);
    PaintSectionItem(s.Index(L"GLASS"), L"GLASS", ReadyCache(parent.get(), 3, 2), -1, -1, s.M.get(), b.get(),
                     TPoint(1, 1), TRect(0, 0, 4, 4), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Px(*b, x, y), Px(*parent, 4 + x, 3 + y)) << x << "," << y;

    // Half transparent white over a black parent: the constant blend with the parent's weight 127,
    // (255 * 128 + 127) >> 8 = 127.
    auto black = Bitmap32(4, 4, 0xFF000000);
    auto h = Bitmap32(4, 4, 0);
    PaintSectionItem(s.Index(L"HALF"), L"HALF", ReadyCache(black.get(), 0, 0), -1, -1, s.M.get(), h.get(),
                     TPoint(), TRect(0, 0, 4, 4), 0);
    EXPECT_EQ(Px(*h, 2, 2) & 0x00FFFFFFu, 0x007F7F7Fu);
    // Without a parent bitmap the parent colour is mixed in.
    TCacheInfo colour;
    colour.FillColor = 0x000000;
    auto c = Bitmap32(4, 4, 0);
    PaintSectionItem(s.Index(L"HALF"), L"HALF", colour, -1, -1, s.M.get(), c.get(), TPoint(),
                     TRect(0, 0, 4, 4), 0);
    EXPECT_EQ(Px(*c, 1, 1), 0xFF808080u);
}

// A half-transparent red section over a black parent shows dark red in a bitmap of every size, one pixel
// wide or high included, whether the parent comes as a bitmap or as a colour.
TEST(sSectionPaint, HalfTransparentSectionKeepsItsColourAtEverySize)
{
    TTestSkin s;
    s.Section(L"TINT", 0x0000FF, 50);
    auto black = Bitmap32(8, 8, 0xFF000000);
    TCacheInfo colour;
    colour.FillColor = 0x000000;
    const TSize sizes[] = {{1, 1}, {1, 5}, {5, 1}, {2, 2}, {5, 5}};
    for (TSize size : sizes)
        for (const TCacheInfo& ci : {ReadyCache(black.get(), 0, 0), colour}) {
            auto b = Bitmap32(size.cx, size.cy, 0);
            PaintSectionItem(s.Index(L"TINT"), L"TINT", ci, -1, -1, s.M.get(), b.get(), TPoint(),
                             TRect(0, 0, size.cx, size.cy), 0);
            for (int y = 0; y < size.cy; ++y)
                for (int x = 0; x < size.cx; ++x) {
                    const uint32_t p = Px(*b, x, y) & 0x00FFFFFFu;
                    EXPECT_GE(p >> 16, 0x7Fu) << size.cx << "x" << size.cy << " at " << x << "," << y;
                    EXPECT_EQ(p & 0xFFFFu, 0u) << size.cx << "x" << size.cy << " at " << x << "," << y;
                }
        }
}

TEST(sSectionPaint, HotStatesFillColoursAndNames)
{
    TTestSkin s;
    auto b = Bitmap32(3, 3, 0);
    PaintSectionItem(s.Index(L"HOT"), L"HOT", EmptyCacheInfo, -1, -1, s.M.get(), b.get(), TPoint(),
                     TRect(0, 0, 3, 3), 3);
    EXPECT_EQ(Px(*b, 1, 1), 0xFF0000FFu); // state 3 of a two-state section is the hot look
    PaintSectionBackground(s.Index(L"TEX"), L"TEX", EmptyCacheInfo, 0x00FFFF, -1, -1, s.M.get(), b.get(),
                           TPoint(), TRect(0, 0, 3, 3), 0);
    EXPECT_EQ(Px(*b, 0, 0), 0xFFFFFF00u); // an explicit colour: plain and opaque, no texture

    auto n = Bitmap32(2, 2, 7);
    EXPECT_EQ(PaintSectionByName(n.get(), L"MISSING", L"PANEL", nullptr, TransparentKeyColor, TPoint(),
                                 s.M.get(), 0),
              s.Index(L"PANEL"));
    EXPECT_EQ(Px(*n, 1, 1), 0xFFFF0000u);
    auto none = Bitmap32(2, 2, 7);
    EXPECT_EQ(PaintSectionByName(none.get(), L"MISSING", L"ALSO", nullptr, TransparentKeyColor, TPoint(),
                                 s.M.get(), 0),
              -1);
    EXPECT_EQ(Px(*none, 1, 1), 7u);
}

TEST(sSectionPaint, BorderMaskAndRectsThatPaintNothing)
{
    TTestSkin s;
    auto parent = Bitmap32(8, 8, 0xFFABCDEF);
    auto b = Bitmap32(5, 5, 0);
    PaintSectionItem(s.Index(L"FRAMED"), L"FRAMED", ReadyCache(parent.get(), 0, 0), -1, -1, s.M.get(),
                     b.get(), TPoint(), TRect(0, 0, 5, 5), 0);
    EXPECT_EQ(Px(*b, 0, 0), 0xFFABCDEFu); // key corner: the parent shows
    EXPECT_EQ(Px(*b, 2, 0), 0xFF222222u); // border side
    EXPECT_EQ(Px(*b, 2, 2), 0xFFFF0000u); // centre: the section colour (the border has no centre)

    auto c = Bitmap32(4, 4, 9);
    for (TRect r : {TRect(0, 0, 0, 4), TRect(2, 2, 1, 1), TRect(-1, 0, 3, 3), TRect(0, 0, 5, 4)})
        PaintSectionItem(s.Index(L"PANEL"), L"PANEL", EmptyCacheInfo, -1, -1, s.M.get(), c.get(), TPoint(), r,
                         0);
    PaintSectionItem(99, L"PANEL", EmptyCacheInfo, -1, -1, s.M.get(), c.get(), TPoint(), TRect(0, 0, 4, 4),
                     0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Px(*c, x, y), 9u);
}

TEST(sSectionPaint, ByIndexesTakesTheGivenTextureAndBorderAndGivesTheCacheBack)
{
    TTestSkin s;
    auto parent = Bitmap32(10, 10, 0xFFABCDEF);
    TCacheInfo ci = ReadyCache(parent.get(), 1, 1);
    auto b = Bitmap32(5, 5, 0);
    PaintSectionByIndexes(s.Index(L"TEX"), s.Border, s.Texture, -1, s.M.get(), b.get(), TPoint(2, 2),
                          TRect(0, 0, 5, 5), 0, ci);
    EXPECT_EQ(ci.X, 1);
    EXPECT_EQ(ci.Y, 1);
    EXPECT_EQ(Px(*b, 0, 0), 0xFFABCDEFu); // key corner: the parent under the shifted cache position
    EXPECT_EQ(Px(*b, 2, 0), 0xFF222222u);
    EXPECT_EQ(Px(*b, 2, 2), TexA); // the texture tiled from the rect's origin
    EXPECT_EQ(Px(*b, 3, 2), TexB);
}

TEST(sSectionPaint, TextureRectangleFarOutsideItsPictureIsCutToIt)
{
    TTestSkin s;
    auto& huge = s.Section(L"HUGE", 0x00FF00, 0);
    huge.ImagePercent = 100;
    s.AddImage(L"HUGE", L"PATTERN", TRect(0, 0, 2000000000, 2000000000), 1);
    auto b = Bitmap32(16, 16, 0);
    PaintSectionItem(s.Index(L"HUGE"), L"HUGE", EmptyCacheInfo, -1, -1, s.M.get(), b.get(), TPoint(),
                     TRect(0, 0, 16, 16), 0);
    // The whole 8 x 4 master bitmap stretched over the rect: its first texel lands in the corner.
    EXPECT_EQ(Px(*b, 0, 0), TexA);
}
