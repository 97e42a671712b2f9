// Tests of the 32-bit pixel access, the constant blend and the colour transforms.

#include <gtest/gtest.h>

#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/tests/Bitmaps32.h"

// Checks raw 32-bit pixel access, the blend with one constant alpha, and the hue, saturation and
// grey transforms, comparing exact pixel values on tiny bitmaps. TacFast32 and TacFastSum32 must
// be attached to their bitmaps before they read, fill or blend, and the tests look at the result
// through Px, which sees the stored value. Two channel orders meet here: stored pixels have blue
// in the lowest byte, TColor values have red there, so many expected values differ only by that
// swap.
TEST(sAlphaGraph, AttachTakesEveryBitmapWithAPixelAnd32Bits)
{
    TacFast32 f;
    TBitmap empty;
    EXPECT_FALSE(f.Attach(&empty));
    EXPECT_EQ(f.Width(), 0);
    for (TSize size : {TSize{1, 1}, TSize{1, 5}, TSize{5, 1}, TSize{2, 2}}) {
        auto b = Bitmap32(size.cx, size.cy, 0);
        ASSERT_TRUE(f.Attach(b.get())) << size.cx << "x" << size.cy;
        EXPECT_EQ(f.Width(), size.cx);
        TColor c = 0x00123456;
        f.FillRect(TRect(0, 0, size.cx, size.cy), c);
        EXPECT_EQ(Px(*b, size.cx - 1, size.cy - 1), 0xFF123456u) << size.cx << "x" << size.cy;
    }
    // A one-pixel source blended into a one-pixel destination.
    auto one = Bitmap32(1, 1, 0xFFFFFFFF), dst = Bitmap32(1, 1, 0);
    TacFastSum32 s;
    ASSERT_TRUE(s.Attach(one.get(), dst.get()));
    // Alpha weighs the destination, so 0 asks for the source alone; even then 255 arrives as 254
    // (0xFE).
    s.Alpha = 0;
    // Right and bottom edges are exclusive, so 0 to 1 is one pixel. The source gets only a left
    // and a bottom edge; its extent follows from the destination rect.
    s.DstX1 = 0, s.DstY1 = 0, s.DstX2 = 1, s.DstY2 = 1, s.SrcX1 = 0, s.SrcY2 = 1;
    s.BlendBitmapsRect();
    EXPECT_EQ(Px(*dst, 0, 0), 0xFEFEFEFEu);
    EXPECT_FALSE(s.Attach(&empty, dst.get()));

    TBitmap rgb;
    rgb.SetPixelFormat(pf24bit);
    // With a real size, the failure can come only from the pixel format. An empty bitmap makes
    // Attach return false, but a wrong format throws, so callers face two kinds of failure.
    rgb.SetSize(2, 2);
    try {
        f.Attach(&rgb);
        FAIL() << "a 24-bit bitmap attached";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message, L"Bitmap format is not supported");
    }
}

TEST(sAlphaGraph, PixelsInColourOrderAndFills)
{
    auto b = Bitmap32(3, 3, 0);
    TacFast32 f;
    ASSERT_TRUE(f.Attach(b.get()));
    Px(*b, 1, 2) = 0x40302010; // bytes blue 0x10, green 0x20, red 0x30, alpha 0x40
    // PixelAt swaps red and blue and keeps alpha; SetPixelAt swaps them back when storing.
    EXPECT_EQ(uint32_t(f.PixelAt(1, 2)), 0x40102030u);
    f.SetPixelAt(0, 0, TColor(0x40102030));
    EXPECT_EQ(Px(*b, 0, 0), 0x40302010u);

    TColor c = 0x00123456;
    f.FillRect(TRect(2, 0, 1, 3), c); // right before left: nothing
    f.FillRect(TRect(0, 2, 3, 2), c); // no rows: nothing
    // FillRect changes its colour argument, and does so even though both rects above painted
    // nothing. It stores the value without swapping channels, unlike SetPixelAt.
    EXPECT_EQ(uint32_t(c), 0xFF123456u) << "the caller's colour gets an opaque high byte";
    EXPECT_EQ(Px(*b, 2, 1), 0u);
    f.FillRect(TRect(1, 1, 3, 2), c);
    EXPECT_EQ(Px(*b, 1, 1), 0xFF123456u);
    EXPECT_EQ(Px(*b, 2, 1), 0xFF123456u);
    EXPECT_EQ(Px(*b, 0, 1), 0u);
}

TEST(sAlphaGraph, ConstantBlendRounding)
{
    struct Case {
        uint8_t Alpha, Dst, Src, Expected;
    } cases[] = {{0, 0, 255, 254}, {255, 255, 0, 254}, {128, 0, 255, 127}, {255, 10, 200, 10}};
    for (auto c : cases) {
        // Multiplying by 0x01010101 copies the byte into all four channels, so one comparison also
        // covers alpha.
        auto d = Bitmap32(2, 2, c.Dst * 0x01010101u);
        auto s = Bitmap32(2, 2, c.Src * 0x01010101u);
        TacFastSum32 sum;
        ASSERT_TRUE(sum.Attach(s.get(), d.get()));
        sum.Alpha = c.Alpha;
        sum.DstX1 = 0, sum.DstY1 = 0, sum.DstX2 = 2, sum.DstY2 = 2, sum.SrcX1 = 0, sum.SrcY2 = 2;
        sum.BlendBitmapsRect();
        EXPECT_EQ(Px(*d, 1, 1), c.Expected * 0x01010101u) << int(c.Alpha) << " " << int(c.Src);
    }
}

TEST(ColourTransforms, HueRotation)
{
    // These values are in stored order, red in the third byte: a third of a turn takes red to
    // green, and back the other way to blue. The TColor form below starts from red in the low
    // byte.
    EXPECT_EQ(ChangeColorHue(120, 0x00FF0000u), 0x0000FF00u);
    EXPECT_EQ(ChangeColorHue(-120, 0x00FF0000u), 0x000000FFu);
    EXPECT_EQ(ChangeColorHue(360, 0x80FF0000u), 0x80FF0000u) << "alpha kept, full turn";
    EXPECT_EQ(ChangeColorHue(77, 0x00808080u), 0x00808080u) << "grey unchanged";
    EXPECT_EQ(ChangeTColorHue(120, clRed), clLime);
    EXPECT_EQ(ChangeTColorHue(0, 0x123456), 0x123456);
}

TEST(ColourTransforms, Saturation)
{
    // Each channel moves away from the mean, here 100, by half its distance again: 200 becomes
    // 250, 100 stays, and 0 would reach -50 and is held at 0.
    EXPECT_EQ(ChangeColorSaturation(50, 0x00C86400u), 0x00FA6400u); // (200,100,0) -> (250,100,0)
    // -100 gives the grey of the channel mean: (10 + 20 + 31) / 3 = 20.33 -> 20.
    EXPECT_EQ(ChangeColorSaturation(-100, 0x770A141Fu), 0x77141414u);
    EXPECT_EQ(ChangeColorSaturation(60, 0x00404040u), 0x00404040u);
    EXPECT_EQ(ChangeTColorSaturation(0x0064C8, 50), 0x0064FA);
}

TEST(ColourTransforms, BitmapFormsSkipKeyAndGreyPixels)
{
    auto b = Bitmap32(3, 2, 0x00FF0000u);
    Px(*b, 0, 0) = 0x00FF00FFu;
    Px(*b, 1, 0) = 0x00404040u;
    ChangeBitmapHue(b.get(), 120);
    EXPECT_EQ(Px(*b, 0, 0), 0x00FF00FFu);
    EXPECT_EQ(Px(*b, 1, 0), 0x00404040u);
    EXPECT_EQ(Px(*b, 2, 1), 0x0000FF00u);
    ChangeBitmapSaturation(b.get(), -100);
    // This pixel is already green from the hue step; its mean is 255 / 3 = 85, or 0x55.
    EXPECT_EQ(Px(*b, 2, 1), 0x00555555u);
    // A null bitmap is accepted and ignored.
    ChangeBitmapHue(nullptr, 10);
    auto g = Bitmap32(2, 2, 0x80FF0000u);
    Px(*g, 0, 0) = 0x00FF00FFu;
    GrayscaleBitmap32(g.get());
    EXPECT_EQ(Px(*g, 1, 1), 0x80555555u);
    // The key colour averages (255 + 0 + 255) / 3 = 170, or 0xAA, so this conversion destroys
    // transparency markers that the hue and saturation forms keep.
    EXPECT_EQ(Px(*g, 0, 0), 0x00AAAAAAu) << "no key test in the grey conversion";
}

TEST(ColourTransforms, GraphicsStartUp)
{
    EXPECT_TRUE(LayeredWindowsSupported());
    // The test makes no set-up call, so the pointer and the glyph sizes must be filled in before
    // these checks read them.
    EXPECT_NE(SetLayeredWindowAttributesProc, nullptr);
    EXPECT_GT(CheckBoxGlyphWidth, 0);
    EXPECT_GT(CheckBoxGlyphHeight, 0);
}
