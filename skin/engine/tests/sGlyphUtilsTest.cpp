// Tests of the glyph and caption layout, glyph frames and the 3-D and focus frames.

#include <gtest/gtest.h>

#include "skin/engine/sGlyphUtils.h"
#include "skin/engine/tests/Bitmaps32.h"

TEST(sGlyphUtils, LayoutTable)
{
    struct Case {
        int Layout, Alignment, Spacing, Margin;
        uint8_t Flags;
        TPoint Glyph, Text;
        TPoint GlyphPos;
        TRect Caption;
    };
    const TRect client(0, 0, 100, 20);
    const Case cases[] = {
        // glyph left, automatic margin and spacing: both (100 - 40 - 16) div 3 = 14
        {0, 0, -1, -1, 0, {16, 16}, {40, 13}, {14, 2}, {44, 4, 84, 17}},
        // no text: spacing 0, the glyph centred by the automatic margin
        {0, 2, 4, -1, 0, {16, 16}, {0, 0}, {42, 2}, {58, 10, 58, 10}},
        // right-to-left reading turns glyph-left into glyph-right
        {0, 0, 4, 3, 2, {16, 16}, {40, 13}, {47, 2}, {3, 4, 43, 17}},
        // glyph on top of a 60 high client: (60 - 16 - 4 - 13) div 2 = 13
        {2, 2, 4, -1, 0, {16, 16}, {40, 13}, {42, 13}, {30, 33, 70, 46}},
    };
    for (const Case& c : cases) {
        TRect caption;
        TPoint pos;
        TRect cl = c.Layout >= 2 ? TRect(0, 0, 100, 60) : client;
        CalcGlyphTextLayout(cl, c.Glyph, c.Text, c.Flags, caption, pos, c.Spacing, c.Margin,
                            uint8_t(c.Alignment), c.Layout);
        EXPECT_EQ(pos, c.GlyphPos) << c.Layout << " " << pos.x << "," << pos.y;
        EXPECT_EQ(caption, c.Caption)
            << caption.left << "," << caption.top << "," << caption.right << "," << caption.bottom;
    }
    // The client's origin moves both.
    TRect caption;
    TPoint pos;
    CalcGlyphTextLayout(TRect(10, 5, 110, 25), {16, 16}, {40, 13}, 0, caption, pos, -1, -1, 0, 0);
    EXPECT_EQ(pos, TPoint(24, 7));
    EXPECT_EQ(caption.left, 54);
}

TEST(sGlyphUtils, GlyphFramesByKindAndState)
{
    // Two 2 x 2 frames: frame 0 green, frame 1 blue, each with a key pixel bottom-left.
    auto g = Bitmap32(4, 2, 0);
    for (int x = 0; x < 4; ++x)
        Px(*g, x, 0) = Px(*g, x, 1) = x < 2 ? 0x0000FF00u : 0x000000FFu;
    Px(*g, 0, 1) = 0x00FF00FF, Px(*g, 2, 1) = 0x00FF00FF;
    auto d = Bitmap32(2, 2, 0x00111111);
    PaintButtonGlyphFrame(g.get(), d.get(), TRect(0, 0, 2, 2), 0, 0, 2, 0, true, 2);
    EXPECT_EQ(Px(*d, 1, 0), 0x000000FFu); // hot with two frames: frame 1
    EXPECT_EQ(Px(*d, 0, 1), 0x00111111u); // its key pixel stays
    PaintButtonGlyphFrame(g.get(), d.get(), TRect(0, 0, 2, 2), 0, 0, 2, 0, false, 2);
    EXPECT_EQ(Px(*d, 1, 0), 0x0000FF00u); // disabled: frame 0

    // One frame, disabled and grey: the key (bottom-left) is read again after greying.
    auto one = Bitmap32(2, 2, 0x00FF0000);
    Px(*one, 0, 1) = 0x00FFFFFF;
    auto e = Bitmap32(2, 2, 0);
    PaintButtonGlyphFrame(one.get(), e.get(), TRect(0, 0, 2, 2), 0, 0, 0, 2, false, 1);
    EXPECT_EQ(Px(*e, 1, 1), 0xFF555555u);
    EXPECT_EQ(Px(*e, 0, 1), 0u);
    // Zero-sized glyphs paint nothing.
    TBitmap empty;
    PaintButtonGlyphFrame(&empty, e.get(), TRect(0, 0, 2, 2), 0, 0, 0, 0, true, 1);
}

TEST(sGlyphUtils, Frame3DShrinksTheRectByItsWidth)
{
    auto b = Bitmap32(8, 8, 0x00FFFFFF);
    TRect r(0, 0, 8, 8);
    int width = 2;
    HDC dc = b->Canvas()->Handle();
    DrawFrame3DOnDC(dc, r, clBlack, width, RGB(255, 0, 0));
    GdiFlush();
    EXPECT_EQ(r, TRect(2, 2, 6, 6));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(Px(*b, 0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(Px(*b, 1, 1) & 0xFFFFFF, 0u);
    EXPECT_EQ(Px(*b, 7, 7) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Px(*b, 6, 6) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Px(*b, 3, 3) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(sGlyphUtils, DottedFocusFrameEveryThirdPixel)
{
    auto b = Bitmap32(7, 7, 0x00FFFFFF);
    DrawDottedFocusFrame(b->Canvas(), TRect(0, 0, 7, 7), clRed, clBlack);
    GdiFlush();
    EXPECT_EQ(Px(*b, 0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(Px(*b, 2, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Px(*b, 3, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(Px(*b, 3, 6) & 0xFFFFFF, 0u);
    EXPECT_EQ(Px(*b, 6, 3) & 0xFFFFFF, 0u);
    EXPECT_EQ(Px(*b, 1, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(Px(*b, 3, 3) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(sGlyphUtils, NeverSkinnedClassesAfterStartUp)
{
    InitGlyphUtils();
    EXPECT_TRUE(IsNeverSkinnedClass(L"TApplication"));
    EXPECT_TRUE(IsNeverSkinnedClass(L"TfcPopup"));
    EXPECT_FALSE(IsNeverSkinnedClass(L"#32770"));
    DoneGlyphUtils();
    EXPECT_FALSE(IsNeverSkinnedClass(L"TApplication"));
    InitGlyphUtils();
}
