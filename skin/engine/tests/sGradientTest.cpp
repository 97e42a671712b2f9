// Tests of gradient descriptions and their painting: vertical, horizontal, triangle and textured.

#include <gtest/gtest.h>

#include "framework/Exceptions.h"
#include "skin/engine/sGradient.h"
#include "skin/engine/tests/Bitmaps32.h"

namespace {
// ParseGradientData fills an array passed by reference; returning it by value lets a test hand a
// description straight to PaintGradient. Five numbers separated by semicolons make one segment:
// Color1, Color2, Percent, Mode1, Mode2.
TsGradArray Parse(const wchar_t* Text)
{
    TsGradArray a;
    ParseGradientData(Text, a);
    return a;
}
} // namespace

TEST(sGradient, Parsing)
{
    auto a = Parse(L"16777215;-5;150;1;9");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].Color1, 0xFFFFFF);
    EXPECT_EQ(a[0].Color2, 0) << "negative colours become 0";
    EXPECT_EQ(a[0].Percent, 100) << "percents are cut to 100";
    EXPECT_EQ(a[0].Mode1, 1);
    EXPECT_EQ(a[0].Mode2, 0) << "not read";
    // Two numbers are left over after the first five and add no second segment; four numbers are
    // too few for even one.
    EXPECT_EQ(Parse(L"1;2;3;4;5;6;7").size(), 1u);
    EXPECT_TRUE(Parse(L"1;2;3;4").empty());
    EXPECT_TRUE(Parse(L"").empty());
    TsGradArray b;
    EXPECT_THROW(ParseGradientData(L"1;x;3;4;5", b), EConvertError);
}

TEST(sGradient, VerticalRunsFromFirstToLastRow)
{
    auto b = Bitmap32(3, 10, 0);
    PaintGradient(b.get(), TRect(0, 0, 3, 10), Parse(L"16777215;0;100;0;0"));
    EXPECT_EQ(Px(*b, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Px(*b, 2, 9), 0xFF000000u);
    // Percents that add up to less than 100 still reach the last row through the last segment.
    auto c = Bitmap32(2, 10, 0);
    // Colours are TColor values with red in the low byte, so 255 is red and becomes 0xFFFF0000 in
    // the bitmap, and 65280 is green.
    PaintGradient(c.get(), TRect(0, 0, 2, 10), Parse(L"255;255;20;0;0;65280;65280;20;0;0"));
    EXPECT_EQ(Px(*c, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Px(*c, 1, 9), 0xFF00FF00u);
}

TEST(sGradient, HorizontalMeetsAtTheMiddle)
{
    auto b = Bitmap32(10, 3, 0);
    // Red to green takes the first 50 percent and green to blue the rest, so column 5 of 10 must
    // be pure green.
    PaintGradient(b.get(), TRect(0, 0, 10, 3), Parse(L"255;65280;50;1;0;65280;16711680;50;1;0"));
    EXPECT_EQ(Px(*b, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Px(*b, 5, 1), 0xFF00FF00u);
    EXPECT_EQ(Px(*b, 9, 2), 0xFF0000FFu);
    EXPECT_EQ(Px(*b, 3, 2), Px(*b, 3, 0)) << "rows are copies of the first";
}

TEST(sGradient, ClippedAndDegenerateRectsPaintSafely)
{
    auto b = Bitmap32(4, 4, 0x12345678u);
    auto g = Parse(L"255;65280;100;0;0");
    // The gradient starts at the clipped edge: counted from row -10, row 0 would already be about
    // a tenth of the way to green.
    PaintGradient(b.get(), TRect(-10, -10, 100, 100), g);
    EXPECT_EQ(Px(*b, 0, 0), 0xFFFF0000u);
    auto one = Bitmap32(4, 4, 0x12345678u);
    PaintGradient(one.get(), TRect(0, 0, 4, 1), g); // one row: no step to divide by
    PaintGradient(one.get(), TRect(0, 0, 1, 4), Parse(L"255;65280;100;1;0"));
    PaintGradient(one.get(), TRect(2, 2, 2, 2), g);
    PaintGradient(one.get(), TRect(0, 0, 4, 4), TsGradArray());
    // The one-row, one-column and empty rects do not cover this pixel, so it tells whether the
    // call without segments left the bitmap alone.
    EXPECT_EQ(Px(*one, 3, 3), 0x12345678u);
}

TEST(sGradient, FourTrianglesColourTheCorners)
{
    auto b = Bitmap32(21, 21, 0);
    // Two segments: vertices 2, 3 and 4 take the colour of vertex 1.
    PaintGradient(b.get(), TRect(0, 0, 21, 21), Parse(L"255;0;50;2;0;16711680;0;50;2;0"));
    ASSERT_NE(GradientFillProc, nullptr);
    // The corner needs only a red value above 0xE0, which leaves room for the interpolation
    // between the vertices.
    EXPECT_GT(Px(*b, 0, 0) & 0xFF0000, 0xE00000u) << "top-left red";
    EXPECT_GT(Px(*b, 20, 20) & 0xFF, 0xE0u) << "bottom-right blue";
}

TEST(sGradient, TexturedBlendsTheTexture)
{
    auto tex = Bitmap32(3, 3, 0xFF0000FFu);
    auto b = Bitmap32(6, 6, 0);
    auto g = Parse(L"255;255;100;1;0");
    PaintGradientTextured(b.get(), TRect(0, 0, 6, 6), g, 0, TRect(), tex.get());
    EXPECT_EQ(Px(*b, 5, 5), 0xFFFF0000u) << "weight 0 keeps the gradient";
    // Pixel (5, 5) lies beyond the 3 x 3 texture, so blue there also shows that the texture
    // reaches over the whole target.
    PaintGradientTextured(b.get(), TRect(0, 0, 6, 6), g, 255, TRect(), tex.get());
    EXPECT_EQ(Px(*b, 5, 5), 0xFF0000FEu) << "(255 * (t - g) + g * 256) >> 8";
    auto v = Bitmap32(6, 6, 0);
    PaintGradientTextured(v.get(), TRect(0, 0, 6, 6), Parse(L"255;255;100;0;0"), 128, TRect(), tex.get());
    // At weight 128, red is (128 * (0 - 255) + 255 * 256) >> 8 = 127 and blue is (128 * 255) >> 8
    // = 127, both 0x7F.
    EXPECT_EQ(Px(*v, 2, 4), 0xFF7F007Fu);
    PaintGradientTextured(v.get(), TRect(0, 0, 6, 6), g, 128, TRect(), Bitmap32(1, 1, 0).get()); // too small
}
