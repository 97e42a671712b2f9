/*
 * Checks the drawing helpers of the menus on small bitmaps by reading single pixels back. The
 * gradient functions take a bitmap and a canvas: with a bitmap they write its pixels directly,
 * with null they draw through the canvas, and several tests run both ways and expect the same
 * colours. Most gradients run between black and red, so one channel is enough to follow the steps.
 * The tests share no state.
 */
#include "popup_menus/AdvMenuUtil.h"

#include <gtest/gtest.h>

namespace {

// Every pixel starts in the fill colour, white unless another is given, so a pixel that still has
// it shows where a fill stopped.
struct TSurface {
    explicit TSurface(int W, int H, TColor Fill = clWhite) : Bitmap(W, H, pf32bit)
    {
        Bitmap.Canvas()->Brush()->SetColor(Fill);
        Bitmap.Canvas()->FillRect(TRect(0, 0, W, H));
    }
    TColor At(int X, int Y) { return Bitmap.Canvas()->Pixels(X, Y) & 0xFFFFFF; }
    // Red is the lowest byte of a colour value.
    int Red(int X, int Y) { return At(X, Y) & 0xFF; }
    TBitmap Bitmap;
};

} // namespace

TEST(MenuUtil, CenterSizeInRectCentresWithTruncation)
{
    // The last row shows two edge cases. A height of 7 in a space of 3 sticks out on both sides,
    // from -2 to 5. Horizontally the exact start would be (-5 + 0 - 4) / 2 = -4.5, which is cut
    // towards zero to -4; rounding down would give -5.
    struct Case {
        TRect In;
        int W, H;
        TRect Out;
    } cases[] = {
        {TRect(0, 0, 24, 20), 16, 16, TRect(4, 2, 20, 18)},
        {TRect(0, 1, 24, 19), 18, 18, TRect(3, 1, 21, 19)},
        {TRect(10, 10, 15, 15), 2, 2, TRect(11, 11, 13, 13)},
        {TRect(-5, 0, 0, 3), 4, 7, TRect(-4, -2, 0, 5)},
    };
    for (const Case& c : cases) {
        TRect r = c.In;
        CenterSizeInRect(r, c.W, c.H);
        EXPECT_EQ(r, c.Out);
    }
}

TEST(MenuUtil, ColourChannelsRoundTripAndResolveSystemColours)
{
    TColorChannels c = ColorChannels(TColor(0x123456));
    EXPECT_EQ(c.R, 0x56);
    EXPECT_EQ(c.G, 0x34);
    EXPECT_EQ(c.B, 0x12);
    EXPECT_EQ(ColorFromChannels(c.R, c.G, c.B), TColor(0x123456));
    // A system colour is symbolic and has to be looked up before it is split into channels, so the
    // expected value comes from Windows and not from a fixed number.
    COLORREF sys = GetSysColor(COLOR_HIGHLIGHT);
    EXPECT_EQ(ColorChannels(clHighlight).R, GetRValue(sys));
    EXPECT_EQ(BitmapBounds(nullptr), TRect());
}

TEST(MenuUtil, InvalidPropertyIndexCarriesTheIndex)
{
    try {
        RaiseInvalidPropertyIndex(7);
        // Reached only if the call returns, which it must not do.
        FAIL();
    } catch (const EInvalidPropertyIndex& e) {
        EXPECT_EQ(e.Message, L"Invalid property index 7.");
    }
}

TEST(MenuUtil, VerticalGradientStopsOneStepShortOfItsEnd)
{
    // Into the bitmap's pixels and through the canvas alike.
    for (bool direct : {true, false}) {
        TSurface s(3, 4);
        FillGradient(direct ? &s.Bitmap : nullptr, s.Bitmap.Canvas(), TRect(0, 0, 3, 4), gdVertical, clBlack,
                     clRed);
        // Four rows give four steps of 255 * row / 4, cut to whole numbers: 0, 63, 127 and 191.
        // The end colour of 255 would belong to a fifth row and is never reached.
        EXPECT_EQ(s.Red(1, 0), 0);
        EXPECT_EQ(s.Red(1, 1), 63);
        EXPECT_EQ(s.Red(1, 2), 127);
        EXPECT_EQ(s.Red(2, 3), 191);
        EXPECT_EQ(s.At(0, 3) & 0xFFFF00, 0);
    }
}

TEST(MenuUtil, HorizontalGradientChangesByColumn)
{
    for (bool direct : {true, false}) {
        TSurface s(6, 3);
        FillGradient(direct ? &s.Bitmap : nullptr, s.Bitmap.Canvas(), TRect(1, 0, 5, 3), gdHorizontal, clRed,
                     clBlack);
        // The steps count from the rectangle's left edge, so column 1 is step 0 and column 4 is
        // step 3: 255 - 191 = 64. Columns 0 and 5 lie just outside and have to stay white.
        EXPECT_EQ(s.Red(1, 0), 255);
        EXPECT_EQ(s.Red(2, 2), 255 - 255 / 4);
        EXPECT_EQ(s.Red(4, 1), 255 - 255 * 3 / 4);
        EXPECT_EQ(s.At(0, 1), clWhite);
        EXPECT_EQ(s.At(5, 1), clWhite);
    }
}

TEST(MenuUtil, SolidFillWhenColoursAgreeOrEndIsNone)
{
    for (TColor to : {clNone, TColor(0x00FF00)}) {
        TSurface s(4, 4);
        // This rectangle has no height and must paint nothing, which the white pixel at (0, 0)
        // confirms further down.
        FillGradient(&s.Bitmap, s.Bitmap.Canvas(), TRect(0, 0, 4, 0), gdVertical, 0x00FF00, to);
        FillGradient(&s.Bitmap, s.Bitmap.Canvas(), TRect(1, 1, 3, 3), gdVertical, 0x00FF00, to);
        EXPECT_EQ(s.At(1, 1), 0x00FF00);
        EXPECT_EQ(s.At(2, 2), 0x00FF00);
        EXPECT_EQ(s.At(0, 0), clWhite);
        EXPECT_EQ(s.At(3, 3), clWhite);
    }
}

// The rectangle reaches past the bitmap on all four sides. Pixels are written directly here, so
// rows and columns outside have to be cut off before memory is touched. The last fill is solid and
// shows that the bitmap can still be painted.
TEST(MenuUtil, GradientIntoABitmapStaysInsideIt)
{
    TSurface s(4, 4);
    FillGradient(&s.Bitmap, s.Bitmap.Canvas(), TRect(-10, -10, 40, 40), gdHorizontal, clBlack, clRed);
    FillGradient(&s.Bitmap, s.Bitmap.Canvas(), TRect(-10, -10, 40, 40), gdVertical, clBlack, clRed);
    FillGradient(&s.Bitmap, s.Bitmap.Canvas(), TRect(-10, -10, 40, 40), gdVertical, clBlue, clNone);
    EXPECT_EQ(s.At(3, 3), clBlue);
}

TEST(MenuUtil, ClippedGradientUsesTheWholeGradientsColours)
{
    TSurface whole(2, 8), half(2, 8);
    FillGradient(&whole.Bitmap, whole.Bitmap.Canvas(), TRect(0, 0, 2, 8), gdVertical, clBlack, clRed);
    // Only the lower half is painted, but its colours are those of the full height: row 4 has a
    // red of about 127, not the 0 a new gradient would start with. The comparison allows a
    // difference of 1 for rounding.
    FillGradientClipped(&half.Bitmap, half.Bitmap.Canvas(), TRect(0, 0, 2, 8), gdVertical, clBlack, clRed,
                        TRect(0, 4, 2, 8));
    EXPECT_EQ(half.At(0, 3), clWhite);
    for (int y = 4; y < 8; ++y)
        EXPECT_NEAR(half.Red(1, y), whole.Red(1, y), 1) << y;

    // A clip beside the rectangle and a clip without height both leave the surface untouched.
    TSurface none(4, 4);
    FillGradientClipped(&none.Bitmap, none.Bitmap.Canvas(), TRect(0, 0, 4, 4), gdVertical, clBlack, clRed,
                        TRect(10, 10, 20, 20));
    FillGradientClipped(&none.Bitmap, none.Bitmap.Canvas(), TRect(0, 0, 4, 4), gdVertical, clBlack, clRed,
                        TRect(0, 2, 4, 2));
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(none.At(1, y), clWhite);
}

TEST(MenuUtil, MirrorBoxWithoutMirrorColourIsAPlainBox)
{
    TSurface plain(10, 10), mirror(10, 10);
    DrawGradientBox(nullptr, plain.Bitmap.Canvas(), TRect(1, 1, 9, 9), true, clBlue, gdVertical, clBlack,
                    clRed);
    DrawMirrorGradientBox(nullptr, mirror.Bitmap.Canvas(), TRect(1, 1, 9, 9), true, clBlue, gdVertical,
                          clBlack, clRed, clNone, clNone);
    // The two boxes are compared pixel by pixel, border and outside included. ASSERT stops at the
    // first difference, so a mismatch does not produce a hundred messages.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(plain.At(x, y), mirror.At(x, y)) << x << "," << y;
    EXPECT_EQ(plain.At(1, 5), clBlue);
    EXPECT_EQ(plain.At(5, 1), clBlue);
}

TEST(MenuUtil, MirrorBoxPaintsItsHalvesSeparately)
{
    TSurface s(10, 10);
    DrawMirrorGradientBox(nullptr, s.Bitmap.Canvas(), TRect(0, 0, 10, 10), true, clNone, gdVertical, clRed,
                          clNone, clLime, clNone);
    // The box of 10 rows is split in the middle: rows 0 to 4 take the first pair of colours and
    // rows 5 to 9 the second. With clNone as its end colour each half is solid.
    EXPECT_EQ(s.At(5, 4), clRed);
    EXPECT_EQ(s.At(5, 5), clLime);
    // With filling switched off and no border colour nothing is painted at all.
    TSurface unfilled(10, 10);
    DrawMirrorGradientBox(nullptr, unfilled.Bitmap.Canvas(), TRect(0, 0, 10, 10), false, clNone, gdVertical,
                          clRed, clNone, clLime, clNone);
    EXPECT_EQ(unfilled.At(5, 5), clWhite);
}

TEST(MenuUtil, GradientLineBodyAndEnds)
{
    // gtBoth without a gradient width: one solid colour between the margins.
    TSurface solid(20, 1);
    DrawGradientLine(&solid.Bitmap, solid.Bitmap.Canvas(), TRect(0, 0, 20, 1), 2, 0, gtBoth, gdHorizontal,
                     clRed, clBlack);
    EXPECT_EQ(solid.At(1, 0), clWhite);
    EXPECT_EQ(solid.At(2, 0), clRed);
    EXPECT_EQ(solid.At(17, 0), clRed);
    EXPECT_EQ(solid.At(18, 0), clWhite);

    // A gradient wider than the line: the whole line is the gradient.
    TSurface wide(10, 1);
    DrawGradientLine(&wide.Bitmap, wide.Bitmap.Canvas(), TRect(0, 0, 10, 1), 0, 50, gtLeft, gdHorizontal,
                     clRed, clBlack);
    EXPECT_EQ(wide.Red(0, 0), 255);
    EXPECT_LT(wide.Red(9, 0), 64);

    // gtBoth with ends: body in Color, both ends fading to ColorTo.
    TSurface both(20, 1);
    DrawGradientLine(&both.Bitmap, both.Bitmap.Canvas(), TRect(0, 0, 20, 1), 0, 8, gtBoth, gdHorizontal,
                     clRed, clBlack);
    // The gradient width of 8 is shared by the two ends, 4 columns each. The right end starts at
    // column 16 with full red and reaches 255 - 255 * 3 / 4 = 64 in column 19. The left end starts
    // at the other colour, so column 0 is black.
    EXPECT_EQ(both.Red(0, 0), 0);
    EXPECT_EQ(both.At(10, 0), clRed);
    EXPECT_EQ(both.Red(16, 0), 255);
    EXPECT_EQ(both.Red(19, 0), 64);

    // Without ColorTo a vertical line is solid.
    TSurface vertical(1, 10);
    DrawGradientLine(&vertical.Bitmap, vertical.Bitmap.Canvas(), TRect(0, 0, 1, 10), 1, 3, gtRight,
                     gdVertical, clBlue, clNone);
    EXPECT_EQ(vertical.At(0, 0), clWhite);
    for (int y = 1; y < 9; ++y)
        EXPECT_EQ(vertical.At(0, y), clBlue) << y;
}

TEST(MenuUtil, RotatedFontTurnsCounterClockwise)
{
    TFont font;
    font.SetName(L"Tahoma");
    font.SetHeight(-19);
    font.SetStyle(fsBold | fsItalic);
    for (int angle : {90, -90}) {
        HFONT h = AdvMenuUtil::CreateRotatedFont(&font, angle);
        ASSERT_NE(h, nullptr);
        LOGFONTW lf{};
        GetObjectW(h, sizeof(lf), &lf);
        // Windows counts the angle in tenths of a degree, so 90 becomes 900.
        EXPECT_EQ(lf.lfEscapement, angle * 10);
        EXPECT_EQ(lf.lfHeight, -19);
        EXPECT_EQ(lf.lfWeight, FW_BOLD);
        EXPECT_TRUE(lf.lfItalic);
        EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
        EXPECT_STREQ(lf.lfFaceName, L"Tahoma");
        // The function hands over a new font handle at each call, and the caller has to delete it.
        DeleteObject(h);
    }

    // Text written with +90 runs upwards: it is taller than wide.
    TSurface s(60, 120);
    HFONT up = AdvMenuUtil::CreateRotatedFont(&font, 90);
    HDC dc = s.Bitmap.Canvas()->Handle();
    HGDIOBJ old = SelectObject(dc, up);
    // Without a filled background the non-white pixels are the ink of the letters alone.
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 20, 110, L"Zorvane", 7);
    SelectObject(dc, old);
    DeleteObject(up);
    // The limits start inverted so that the first inked pixel replaces all four. If nothing was
    // drawn, bottom stays at -1 and the check after the loops stops the test.
    int top = 120, bottom = -1, left = 60, right = -1;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 60; ++x)
            if (s.At(x, y) != clWhite) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
    ASSERT_GE(bottom, 0);
    EXPECT_GT(bottom - top, right - left);
    // The text starts at row 110 and runs upwards, so no ink may lie below that row.
    EXPECT_LE(bottom, 110);
}
