/*
 * Checks the shared drawing and settings code of the styled controls by comparing returned values
 * and by reading single pixels back from small bitmaps. The painting tests begin with a bitmap of
 * one plain colour, so a pixel that still has that colour was not drawn on. The frame controller
 * and the blinking list are driven through probe controls that record what reaches them, which
 * shows both the values pushed and how often. Several expected colours come from the system
 * palette or the active theme, so they are worked out at run time instead of being fixed.
 */
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "framework/TypInfo.h"
#include "styled_controls/RzCommon.h"
#include "styled_controls/tests/PixelProbe.h"

namespace {

// A system colour is stored as an index with a flag in the high byte. Resolving it and keeping the
// low 24 bits gives a value that can be compared with a pixel read from a bitmap.
TColor RGBOf(TColor C)
{
    return ColorToRGB(C) & 0xFFFFFF;
}

} // namespace

// --- colours ----------------------------------------------------------------------------------------------

TEST(RzCommon_Colors, HueSaturationLightnessOfKnownColours)
{
    // The three parts run on a scale up to 240, not in degrees or percent. Green, a third of the
    // way round the hue circle, is 80, and blue is 160. RGB(255, 0, 128) lies at about 330
    // degrees, and 330 / 360 * 240 gives 220. Greys have no hue, and 0 is reported for it.
    struct Case {
        TColor Color;
        int H, S, L;
    } cases[] = {
        {clRed, 0, 240, 120},
        {clWhite, 0, 0, 240},
        {clBlack, 0, 0, 0},
        {clLime, 80, 240, 120},
        {clBlue, 160, 240, 120},
        {clGray, 0, 0, 120},
        {TColor(RGB(255, 0, 128)), 220, 240, 120},
    };
    for (const Case& c : cases) {
        THueSatLum hsl = ColorToHueSatLum(c.Color);
        EXPECT_EQ(hsl.H, c.H) << std::hex << c.Color;
        EXPECT_EQ(hsl.S, c.S) << std::hex << c.Color;
        EXPECT_EQ(hsl.L, c.L) << std::hex << c.Color;
    }
}

TEST(RzCommon_Colors, HueSaturationLightnessBackToColour)
{
    // With 239 steps to the circle, hue 160 is 160 / 239 * 6 = 4.017 sextants. Pure blue is at 4,
    // and the remaining 0.017 of 255 is the 4 in the red channel.
    struct Case {
        int H, S, L;
        TColor Want;
    } cases[] = {
        {0, 0, 240, clWhite},
        {0, 240, 120, clRed},
        {0, 0, 0, clBlack},
        {0, 0, 250, clWhite}, // lightness above the scale saturates
        // The hue is spread over 239 steps, so 160 lands a little past pure blue.
        {160, 240, 120, TColor(RGB(4, 0, 255))},
        {239, 240, 120, clRed}, // the sixth sextant wraps round to the first
    };
    for (const Case& c : cases)
        EXPECT_EQ(HueSatLumToColor(c.H, c.S, c.L), c.Want) << c.H << "," << c.S << "," << c.L;
}

TEST(RzCommon_Colors, LighteningAndDarkeningSaturateAtWhiteAndBlack)
{
    TColor light = HueSatLumToColor(0, 0, 230);
    // The saturation check below needs a start close to white, so the trip to a colour and back
    // must first return the same 230.
    ASSERT_EQ(ColorToHueSatLum(light).L, 230);
    // 230 + 100 passes the top of the scale at 240 and stops there, which is white. In the next
    // line red's lightness of 120 less 200 stops at 0, which is black.
    EXPECT_EQ(LightenColor(light, 100), clWhite);
    EXPECT_EQ(DarkenColor(clRed, 200), clBlack);
    EXPECT_EQ(ColorToHueSatLum(DarkenColor(clRed, 20)).L, 100);
    EXPECT_EQ(ColorToHueSatLum(LightenColor(clRed, 20)).L, 140);
}

TEST(RzCommon_Colors, ShiftByZeroKeepsEvenASystemColour)
{
    // clBtnFace names a palette entry instead of fixed channel values. Converting it to hue,
    // saturation and lightness and back would lose that link, so a shift of zero has to hand back
    // the very same value.
    EXPECT_EQ(ShiftColorLightness(clBtnFace, 0), clBtnFace);
    // The sign chooses the direction: a negative shift darkens and a positive one lightens, by the
    // same amount as the two separate functions.
    EXPECT_EQ(ShiftColorLightness(clRed, -20), DarkenColor(clRed, 20));
    EXPECT_EQ(ShiftColorLightness(clRed, 20), LightenColor(clRed, 20));
}

TEST(RzCommon_Colors, ColoursAreCloseByHueAndLightness)
{
    // On the 240 scale RGB(40, 40, 40) has a lightness of about 38, near enough to black, while
    // clGray with 120 is not. RGB(200, 200, 200) is about 52 below white and still close. For the
    // hue, RGB(255, 60, 0) is about 9 away from red, and lime is 80 away.
    struct Case {
        TColor A, B;
        bool Close;
    } cases[] = {
        {clBlack, TColor(RGB(40, 40, 40)), true},    {clBlack, clGray, false},
        {clRed, TColor(RGB(255, 60, 0)), true},      {clRed, clLime, false},
        {clWhite, TColor(RGB(200, 200, 200)), true}, {clNavy, TColor(RGB(0, 0, 180)), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorsAreClose(c.A, c.B), c.Close) << std::hex << c.A << " " << c.B;
}

TEST(RzCommon_Colors, ColourSchemeByThemeColourName)
{
    EXPECT_EQ(XPColorSchemeOfName(L"Homestead"), 1);
    // The capitals show that the case of the name does not matter.
    EXPECT_EQ(XPColorSchemeOfName(L"METALLIC"), 2);
    EXPECT_EQ(XPColorSchemeOfName(L"NormalColor"), 0);
    EXPECT_EQ(XPColorSchemeOfName(L""), 0);
}

TEST(RzCommon_Colors, GradientAndFrameColoursOfTheStyles)
{
    // Both colours are filled in by the call. Starting from clNone makes a colour that was left
    // unset fail the comparison.
    TColor start = clNone, stop = clNone;
    GradientColorsOfStyle(gcsSystem, start, stop);
    EXPECT_EQ(start, clWindow);
    EXPECT_EQ(stop, DarkenColor(clBtnFace, 10));
    EXPECT_EQ(FrameColorOfStyle(gcsSystem), LightenColor(clBtnShadow, 30));

    // The office style follows the theme's colour scheme only while a theme is active.
    GradientColorsOfStyle(gcsMSOffice, start, stop);
    // Which branch runs depends on the machine, so a single run covers only one of them.
    if (ThemesActive()) {
        // One row per colour scheme number; the columns are the start colour, the end colour and
        // the frame colour.
        const TColor schemes[3][3] = {
            {0xFFEFE3, 0xEABB99, 0xBF7F57}, {0xEDFFFF, 0x92C7B8, 0x77A17F}, {0xFFF9F9, 0xD0BCBD, 0xB19F9F}};
        EXPECT_EQ(start, schemes[XPColorScheme][0]);
        EXPECT_EQ(stop, schemes[XPColorScheme][1]);
        EXPECT_EQ(FrameColorOfStyle(gcsMSOffice), schemes[XPColorScheme][2]);
    } else {
        EXPECT_EQ(start, clWindow);
        EXPECT_EQ(FrameColorOfStyle(gcsMSOffice), LightenColor(clBtnShadow, 30));
        EXPECT_EQ(ThemedSystemColor(0), clBtnFace);
    }
    EXPECT_EQ(ThemedSystemColor(8), ThemesActive() ? clWhite : clBtnFace) << "unknown kinds";
}

// --- borders ----------------------------------------------------------------------------------------------

TEST(RzCommon_Borders, SidesShrinkOnlyWhereAskedAndNoneColourDrawsNothing)
{
    auto bmp = SolidBitmap(10, 10, clWhite);
    // Only the left side is asked for, so only the left edge moves, from 0 to 1. The other three
    // stay where they were.
    EXPECT_EQ(PaintSides(bmp->Canvas(), TRect(0, 0, 10, 10), clRed, clBlue, sdLeft), TRect(1, 0, 10, 10));
    EXPECT_EQ(PixelAt(*bmp, 0, 5), clRed);
    EXPECT_EQ(PixelAt(*bmp, 5, 0), clWhite) << "no top side";
    EXPECT_EQ(PixelAt(*bmp, 9, 5), clWhite) << "no right side";

    auto blank = SolidBitmap(10, 10, clWhite);
    // The rectangle shrinks by one on each side although nothing is drawn, so the space inside
    // does not depend on whether the border has a colour.
    EXPECT_EQ(PaintSides(blank->Canvas(), TRect(0, 0, 10, 10), clNone, clNone, sdAllSides),
              TRect(1, 1, 9, 9));
    for (auto [x, y] : {std::pair{0, 0}, {9, 9}, {0, 9}, {9, 0}, {5, 0}})
        EXPECT_EQ(PixelAt(*blank, x, y), clWhite);
}

TEST(RzCommon_Borders, BevelColoursLeftTopAndRightBottom)
{
    auto bmp = SolidBitmap(10, 10, clWhite);
    // A width of 2 takes columns 0 and 1 on the left and 8 and 9 on the right, because a
    // rectangle's right and bottom edges lie one past its last pixel. That leaves (2, 2) to (8,
    // 8).
    EXPECT_EQ(PaintBevel(bmp->Canvas(), TRect(0, 0, 10, 10), clRed, clBlue, 2), TRect(2, 2, 8, 8));
    EXPECT_EQ(PixelAt(*bmp, 0, 5), clRed);
    EXPECT_EQ(PixelAt(*bmp, 1, 5), clRed);
    EXPECT_EQ(PixelAt(*bmp, 5, 0), clRed);
    EXPECT_EQ(PixelAt(*bmp, 9, 5), clBlue);
    EXPECT_EQ(PixelAt(*bmp, 5, 8), clBlue);
    EXPECT_EQ(PixelAt(*bmp, 9, 0), clBlue) << "the right side runs from the top";
    EXPECT_EQ(PixelAt(*bmp, 2, 2), clWhite);
}

TEST(RzCommon_Borders, GrooveIsTwoPixelsWideWithDarkOutsideAndLightInside)
{
    auto bmp = SolidBitmap(10, 10, clWhite);
    // The groove is two nested one-pixel bevels with their colours swapped. The outer one is dark
    // at the left and top and light at the right and bottom; the inner one is the reverse. Going
    // outward on the right side therefore gives dark at column 8 and light at column 9.
    EXPECT_EQ(PaintFrameBorder(bmp->Canvas(), TRect(0, 0, 10, 10), fsGroove), TRect(2, 2, 8, 8));
    TColor dark = RGBOf(clBtnShadow), light = RGBOf(clBtnHighlight);
    // Both come from the user's palette. If they were equal, the checks below could not tell the
    // two bevels apart.
    ASSERT_NE(dark, light);
    EXPECT_EQ(PixelAt(*bmp, 0, 0), dark);
    EXPECT_EQ(PixelAt(*bmp, 1, 1), light);
    EXPECT_EQ(PixelAt(*bmp, 8, 5), dark);
    EXPECT_EQ(PixelAt(*bmp, 9, 5), light);
    // Where a light side meets a dark one at a corner, the light right or bottom line owns the
    // pixel.
    EXPECT_EQ(PixelAt(*bmp, 9, 0), light);
    EXPECT_EQ(PixelAt(*bmp, 0, 9), light);
}

TEST(RzCommon_Borders, FrameStylesShrinkByTheirWidth)
{
    // Both painters are held to one table of widths, so a control can go from system colours to a
    // single colour without its contents moving.
    struct Case {
        TFrameStyle Style;
        int Inset;
    } cases[] = {{fsNone, 0},    {fsFlat, 1},       {fsGroove, 2},  {fsBump, 2},
                 {fsLowered, 2}, {fsButtonDown, 2}, {fsRaised, 2},  {fsButtonUp, 2},
                 {fsStatus, 1},  {fsPopup, 1},      {fsFlatBold, 2}};
    for (const Case& c : cases) {
        auto bmp = SolidBitmap(20, 20, clWhite);
        EXPECT_EQ(PaintFrameBorder(bmp->Canvas(), TRect(0, 0, 20, 20), c.Style),
                  TRect(c.Inset, c.Inset, 20 - c.Inset, 20 - c.Inset))
            << c.Style;
        EXPECT_EQ(PaintColorFrameBorder(bmp->Canvas(), TRect(0, 0, 20, 20), clBlue, c.Style),
                  TRect(c.Inset, c.Inset, 20 - c.Inset, 20 - c.Inset))
            << c.Style;
    }
}

TEST(RzCommon_Borders, ColourButtonBorderDerivesItsLinesFromTheFace)
{
    auto bmp = SolidBitmap(10, 10, clWhite);
    PaintColorButtonBorder(bmp->Canvas(), TRect(0, 0, 10, 10), clBlue, false);
    // Blue has a lightness of 120, so the outer lines are at 220 and 20 and the inner ones at 160
    // and 70. The dark inner step is 50, not 40 as on the light side.
    EXPECT_EQ(PixelAt(*bmp, 0, 5), LightenColor(clBlue, 100));
    EXPECT_EQ(PixelAt(*bmp, 9, 5), DarkenColor(clBlue, 100));
    EXPECT_EQ(PixelAt(*bmp, 1, 5), LightenColor(clBlue, 40));
    EXPECT_EQ(PixelAt(*bmp, 8, 5), DarkenColor(clBlue, 50));
}

TEST(RzCommon_Borders, RoundedFrameWithTopAndBottomOnlyDrawsFullLinesWithoutCorners)
{
    auto bmp = SolidBitmap(10, 10, clWhite);
    // Two rows are taken at the top and two at the bottom although only one line is drawn at each,
    // the same depth as with all sides. The left and right edges are not moved.
    EXPECT_EQ(PaintRoundedFrame(bmp->Canvas(), TRect(0, 0, 10, 10), clRed, sdTop | sdBottom),
              TRect(0, 2, 10, 8));
    for (int x : {0, 5, 9}) {
        EXPECT_EQ(PixelAt(*bmp, x, 0), clRed);
        EXPECT_EQ(PixelAt(*bmp, x, 9), clRed);
    }
    EXPECT_EQ(PixelAt(*bmp, 1, 1), clWhite);
    EXPECT_EQ(PixelAt(*bmp, 0, 5), clWhite);

    auto all = SolidBitmap(10, 10, clWhite);
    // With all four sides the corner pixel is left out and the one diagonally inside it is drawn.
    // The left line then starts at row 2, so (0, 1) keeps the background.
    EXPECT_EQ(PaintRoundedFrame(all->Canvas(), TRect(0, 0, 10, 10), clRed, sdAllSides), TRect(2, 2, 8, 8));
    EXPECT_EQ(PixelAt(*all, 0, 0), clWhite) << "cut corner";
    EXPECT_EQ(PixelAt(*all, 1, 1), clRed);
    EXPECT_EQ(PixelAt(*all, 8, 8), clRed);
    EXPECT_EQ(PixelAt(*all, 0, 2), clRed);
    EXPECT_EQ(PixelAt(*all, 0, 1), clWhite);
}

TEST(RzCommon_Borders, PanelBorderInsets)
{
    // The inset is the outer frame plus BorderWidth plus the inner frame, applied only to the
    // sides asked for. In the third case 1 + 2 + 2 = 5. In the last, fsPopup takes the bevel width
    // of 2, then come 1 for the border and 2 for the rounded frame: 5 at the left and right, and
    // nothing at the top and bottom. fsStatus likewise takes its bevel width, 3, at the top.
    struct Case {
        TFrameStyleEx Outer, Inner;
        int BorderWidth;
        TSides Sides;
        int BevelWidth;
        TRect Want;
    } cases[] = {
        {fsRaised, fsNone, 0, sdAllSides, 1, TRect(2, 2, 98, 48)},
        {fsStatus, fsNone, 0, sdTop, 3, TRect(0, 3, 100, 50)},
        {fsFlat, fsFlatBold, 2, sdAllSides, 1, TRect(5, 5, 95, 45)},
        {fsFlatRounded, fsNone, 0, sdAllSides, 1, TRect(2, 2, 98, 48)},
        {fsPopup, fsFlatRounded, 1, sdLeft | sdRight, 2, TRect(5, 0, 95, 50)},
    };
    for (const Case& c : cases) {
        auto bmp = SolidBitmap(100, 50, clWhite);
        // The painter shrinks this rectangle in place to the space left inside, so each case needs
        // a fresh one.
        TRect r(0, 0, 100, 50);
        PaintPanelBorder(bmp->Canvas(), r, c.Outer, c.Inner, c.BorderWidth, c.Sides, c.BevelWidth, clBtnFace,
                         clBtnHighlight, clBtnShadow, clBtnShadow, 30, clBtnFace, clRed, false);
        EXPECT_EQ(r, c.Want) << c.Outer << "/" << c.Inner;
    }
}

TEST(RzCommon_Borders, RoundedPanelKeepsTheParentColourInItsCorners)
{
    auto bmp = SolidBitmap(20, 20, clWhite);
    TRect r(0, 0, 20, 20);
    // Three easily told colours show which argument lands where: blue is the flat line, yellow the
    // panel and red the parent behind the cut corners.
    PaintPanelBorder(bmp->Canvas(), r, fsFlatRounded, fsNone, 0, sdAllSides, 1, clBtnFace, clBtnHighlight,
                     clBtnShadow, clBlue, 0, clYellow, clRed, false);
    for (auto [x, y] : {std::pair{0, 0}, {19, 0}, {0, 19}, {19, 19}})
        EXPECT_EQ(PixelAt(*bmp, x, y), clRed) << x << "," << y;
    EXPECT_EQ(PixelAt(*bmp, 1, 1), clBlue);
    EXPECT_EQ(PixelAt(*bmp, 0, 10), clBlue);
    EXPECT_EQ(PixelAt(*bmp, 1, 10), clYellow) << "the ring inside takes the panel's colour";

    auto transparent = SolidBitmap(20, 20, clWhite);
    TRect t(0, 0, 20, 20);
    // The same colours are passed again with only the last argument changed, so any difference in
    // the pixels comes from the transparent flag.
    PaintPanelBorder(transparent->Canvas(), t, fsFlatRounded, fsNone, 0, sdAllSides, 1, clBtnFace,
                     clBtnHighlight, clBtnShadow, clBlue, 0, clYellow, clRed, true);
    EXPECT_EQ(PixelAt(*transparent, 0, 0), clWhite) << "a transparent panel leaves its corners alone";
    EXPECT_EQ(PixelAt(*transparent, 1, 10), clWhite);
}

TEST(RzCommon_Borders, ControlFrameClearsTwoLinesThenDrawsTheFlatFrame)
{
    auto bmp = SolidBitmap(12, 12, clWhite);
    // The clearing has to come before the frame, or it would wipe out the red line. Of the two
    // yellow lines only the inner one, column 1, remains to be seen.
    PaintControlFrame(bmp->Canvas(), 12, 12, fsFlat, clYellow, clRed, sdAllSides, false);
    EXPECT_EQ(PixelAt(*bmp, 0, 5), clRed);
    EXPECT_EQ(PixelAt(*bmp, 1, 5), clYellow);
    EXPECT_EQ(PixelAt(*bmp, 2, 5), clWhite);
}

TEST(RzCommon_Borders, DropDownArrowOnLaterWindowsIsTheSmallTriangle)
{
    // The 7 is a number in the function's own series and means version 6.0; the table in
    // VersionChecksByPlatformAndNumber shows how the series runs.
    if (!IsWindowsVersionOrLater(7))
        GTEST_SKIP() << "the system reports a version before Vista";
    auto bmp = SolidBitmap(16, 20, clWhite);
    // A known brush colour is set beforehand, because the arrow is filled in another colour and
    // the brush must come out as it went in.
    bmp->Canvas()->Brush()->SetColor(clWhite);
    PaintDropDownArrow(bmp->Canvas(), TRect(0, 0, 16, 20), 0, true);
    // cx = 8, cy = 9: the triangle (9, 12), (6, 8), (13, 8).
    EXPECT_EQ(PixelAt(*bmp, 9, 10), clBlack);
    EXPECT_EQ(PixelAt(*bmp, 7, 8), clBlack);
    // One row above the triangle's flat upper edge at y = 8; the next point lies to the left of
    // its corner at x = 6.
    EXPECT_EQ(PixelAt(*bmp, 9, 7), clWhite);
    EXPECT_EQ(PixelAt(*bmp, 3, 10), clWhite);
    EXPECT_EQ(bmp->Canvas()->Brush()->Color(), clWhite) << "the brush gets its colour back";

    auto disabled = SolidBitmap(16, 20, clWhite);
    PaintDropDownArrow(disabled->Canvas(), TRect(0, 0, 16, 20), 0, false);
    EXPECT_EQ(PixelAt(*disabled, 9, 10), RGBOf(clBtnShadow));
}

// --- fonts, text and versions -----------------------------------------------------------------------------

TEST(RzCommon_Versions, VersionChecksByPlatformAndNumber)
{
    constexpr int nt = VER_PLATFORM_WIN32_NT, w9x = VER_PLATFORM_WIN32_WINDOWS;
    // Which counts Windows releases in a series of its own: 0, 2 and 3 are the 9x versions 4.0,
    // 4.10 and 4.90, 1 is NT 4.0, 5 is 5.1, 7 is 6.0 and 8 is 6.1. The platform must fit as well
    // as the number: 4 is not met by 4.90 on the 9x platform.
    struct Case {
        int Which, Platform, Major, Minor;
        bool Exactly, OrLater;
    } cases[] = {
        {2, nt, 5, 1, false, true}, // XP counts as Windows 98 or later
        {5, nt, 5, 1, true, true},     {5, nt, 6, 0, false, true},  {7, nt, 6, 0, true, true},
        {7, nt, 5, 2, false, false},   {7, nt, 10, 0, false, true}, {8, nt, 6, 1, true, true},
        {0, w9x, 4, 0, true, true},    {2, w9x, 4, 10, true, true}, {3, w9x, 4, 90, true, true},
        {4, w9x, 4, 90, false, false}, {1, nt, 4, 0, true, true},   {9, nt, 6, 1, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsWindowsVersion(c.Which, c.Platform, c.Major, c.Minor), c.Exactly)
            << c.Which << " on " << c.Major << "." << c.Minor;
        EXPECT_EQ(IsWindowsVersionOrLater(c.Which, c.Platform, c.Major, c.Minor), c.OrLater)
            << c.Which << " on " << c.Major << "." << c.Minor;
    }
}

TEST(RzCommon_Text, CharactersAndLesserGreater)
{
    EXPECT_EQ(FirstNonBlankChar(L"  ab"), L'a');
    // The null character stands for "none": three blanks hold no other character to return.
    EXPECT_EQ(FirstNonBlankChar(L"   "), L'\0');
    EXPECT_EQ(LastChar(L"ab"), L'b');
    EXPECT_EQ(LastChar(L""), L'\0');
    EXPECT_EQ(LesserOf(3, -2), -2);
    EXPECT_EQ(GreaterOf(3, -2), 3);
}

TEST(RzCommon_Text, RotatedFontCarriesTheAngleAndTheFontsLook)
{
    TFont font;
    font.SetName(L"Tahoma");
    // A negative height asks for the height of the characters without the internal leading, so the
    // sign has to survive the copy into the new font.
    font.SetHeight(-13);
    font.SetStyle(fsBold | fsItalic);
    HFONT h = CreateRotatedFont(&font, 90);
    ASSERT_NE(h, nullptr);
    LOGFONTW lf{};
    GetObjectW(h, sizeof(lf), &lf);
    // The test owns the handle it was given. GetObjectW has already copied the description into
    // lf, so the font can go before the checks.
    DeleteObject(h);
    // LOGFONT counts angles in tenths of a degree, hence 900 for 90.
    EXPECT_EQ(lf.lfEscapement, 900);
    EXPECT_EQ(lf.lfOrientation, 0);
    EXPECT_EQ(lf.lfHeight, -13);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_TRUE(lf.lfItalic);
    EXPECT_STREQ(lf.lfFaceName, L"Tahoma");
    EXPECT_TRUE(IsTrueTypeFont(&font));
}

TEST(RzCommon_Text, CentredTextLandsInTheMiddleOfTheRectangle)
{
    auto bmp = SolidBitmap(60, 30, clWhite);
    // With a clear brush the text brings no background of its own, so any pixel that is not white
    // belongs to a letter.
    bmp->Canvas()->Brush()->SetStyle(bsClear);
    bmp->Canvas()->Font()->SetColor(clBlack);
    DrawTextCenteredInRect(bmp->Canvas(), L"III", TRect(0, 0, 60, 30));
    // The limits start crossed over. If no letter pixel is found, maxX stays -1 and the assertion
    // after the loop stops the test before a middle is worked out from nothing.
    int minX = 60, maxX = -1;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            if (PixelAt(*bmp, x, y) != clWhite) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    ASSERT_GE(maxX, 0);
    // The space built into a letter's sides and the smoothing of its edges can shift the visible
    // middle a little, so 2 pixels are allowed.
    EXPECT_NEAR((minX + maxX) / 2.0, 30, 2);
}

// --- frame controller -------------------------------------------------------------------------------------

namespace {

// A control that publishes some of the names the controller writes, and counts what it is given.
class TFramedProbe : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    // The style, focus colour and sides start out different from the controller's defaults, so a
    // pushed value shows.
    TFrameStyle FrameStyle = fsNone;
    TColor FocusColor = clNone;
    TSides FrameSides = 0;
    bool FrameVisible = false;
    // A bit set of the settings the control agrees to receive. The controller reads it through the
    // property registered in Register.
    TRzFrameControllerNotifications Notifications = fccAll;
    // Property names in the order their setters ran. A value written twice appears twice, which is
    // how the tests count pushes.
    std::vector<String> Written;

    static void Register()
    {
        // Several tests call this, and the registration belongs to the class for the whole
        // process, so it is done once.
        static bool done = false;
        if (done)
            return;
        done = true;
        // Builds a reader and a logging writer for one field. Member is a pointer to a data member
        // whose type differs from field to field, so it is passed as auto.
        auto ord = [](const wchar_t* Name, auto Member) {
            RegisterOrdProperty<TFramedProbe>(
                Name, tkInteger, [Member](TFramedProbe* P) { return int64_t(P->*Member); },
                [Member, Name](TFramedProbe* P, int64_t V) {
                    // P->*Member is an lvalue, so decltype yields a reference type. The reference
                    // is stripped to get the field's plain type for the cast from int64_t.
                    P->*Member = std::remove_reference_t<decltype(P->*Member)>(V);
                    P->Written.push_back(Name);
                });
        };
        ord(L"FrameStyle", &TFramedProbe::FrameStyle);
        ord(L"FocusColor", &TFramedProbe::FocusColor);
        ord(L"FrameSides", &TFramedProbe::FrameSides);
        ord(L"FrameVisible", &TFramedProbe::FrameVisible);
        // This property is registered apart from the others because its setter must not add to
        // Written, which holds only the pushed frame settings.
        RegisterOrdProperty<TFramedProbe>(
            L"FrameControllerNotifications", tkSet, [](TFramedProbe* P) { return int64_t(P->Notifications); },
            [](TFramedProbe* P, int64_t V) { P->Notifications = TRzFrameControllerNotifications(V); });
    }
};

// Stands for controls that are told of a change through an interface call and look up the values
// themselves. It registers no properties here and only counts the calls.
class TNotifiedProbe : public TCustomControl, public IFramingChangedNotify {
public:
    using TCustomControl::TCustomControl;
    void FramingChanged() override { ++Calls; }
    int Calls = 0;
};

} // namespace

TEST(RzFrameController, AddingAControlPushesEverySettingOnceAndOnlyOnce)
{
    TFramedProbe::Register();
    TRzFrameController fc(nullptr);
    TFramedProbe probe(nullptr);
    fc.AddControl(&probe);
    // Only the four names the probe publishes are written, in this fixed order; the controller's
    // other settings, such as its colour, find no property here and are passed over.
    EXPECT_EQ(probe.Written,
              (std::vector<String>{L"FocusColor", L"FrameSides", L"FrameStyle", L"FrameVisible"}));
    EXPECT_EQ(probe.FrameStyle, fsFlat);
    EXPECT_EQ(probe.FocusColor, clWindow);
    EXPECT_EQ(probe.FrameSides, sdAllSides);
    fc.AddControl(&probe);
    EXPECT_EQ(probe.Written.size(), 4u) << "a second add pushes nothing";
    // The probe is declared after the controller and so is destroyed first; it is taken off the
    // list while both still exist.
    fc.RemoveControl(&probe);
}

TEST(RzFrameController, ColourDragsTheFocusColourAlongOnlyWhileTheyAreEqual)
{
    TRzFrameController fc(nullptr);
    // A new controller has equal colours, so yellow goes to both. Once the focus colour is aqua
    // the two differ, and the later red changes only the first.
    fc.SetColor(clYellow);
    EXPECT_EQ(fc.FocusColor(), clYellow);
    fc.SetFocusColor(clAqua);
    fc.SetColor(clRed);
    EXPECT_EQ(fc.FocusColor(), clAqua);
    // Setting a colour of its own also ends the following of the parent's colour.
    EXPECT_FALSE(fc.ParentColor());
}

TEST(RzFrameController, ControlRefusingFrameStyleKeepsItsOwn)
{
    TFramedProbe::Register();
    TRzFrameController fc(nullptr);
    TFramedProbe probe(nullptr);
    // fcpFrameStyle is the position of a bit, not a mask, so it is shifted before being removed
    // from the full set.
    probe.Notifications = TRzFrameControllerNotifications(fccAll & ~(1u << fcpFrameStyle));
    probe.FrameStyle = fsGroove;
    fc.AddControl(&probe);
    // The refusal has to hold twice: for the push made by AddControl and for this later change.
    fc.SetFrameStyle(fsPopup);
    EXPECT_EQ(probe.FrameStyle, fsGroove);
    fc.SetFocusColor(clAqua);
    EXPECT_EQ(probe.FocusColor, clAqua);
    fc.RemoveControl(&probe);
}

TEST(RzFrameController, ChangesInsideAnUpdateArePushedOnceAtTheEnd)
{
    TFramedProbe::Register();
    TRzFrameController fc(nullptr);
    TFramedProbe probe(nullptr);
    fc.AddControl(&probe);
    // Adding the probe has already logged four writes; they are dropped so that only the update is
    // counted.
    probe.Written.clear();
    fc.BeginUpdate();
    fc.SetFrameStyle(fsGroove);
    fc.SetFrameVisible(true);
    EXPECT_TRUE(probe.Written.empty());
    fc.EndUpdate();
    EXPECT_EQ(probe.FrameStyle, fsGroove);
    EXPECT_TRUE(probe.FrameVisible);
    // Two settings were changed but four names were written: the end of an update pushes the full
    // set, not just the differences.
    EXPECT_EQ(probe.Written.size(), 4u) << "all settings once";
    fc.RemoveControl(&probe);
}

TEST(RzFrameController, FramingNotifyControlsGetOneCallPerChange)
{
    TRzFrameController fc(nullptr);
    TNotifiedProbe probe(nullptr);
    fc.AddControl(&probe);
    // Adding counts as the first change. The new colour makes it two, and neither the repeated
    // colour nor the one set after removal adds to that.
    EXPECT_EQ(probe.Calls, 1);
    fc.SetFrameColor(clRed);
    EXPECT_EQ(probe.Calls, 2);
    fc.SetFrameColor(clRed);
    EXPECT_EQ(probe.Calls, 2) << "an unchanged value pushes nothing";
    fc.RemoveControl(&probe);
    fc.SetFrameColor(clBlue);
    EXPECT_EQ(probe.Calls, 2);
}

TEST(RzFrameController, HotTrackingMakesTheFrameVisibleOnAllSides)
{
    TRzFrameController fc(nullptr);
    // The sides are narrowed first to show that turning on hot tracking overrides an earlier
    // choice.
    fc.SetFrameSides(sdTop);
    fc.SetFrameHotTrack(true);
    EXPECT_TRUE(fc.FrameVisible());
    EXPECT_EQ(fc.FrameSides(), sdAllSides);
}

TEST(RzFrameController, AssignCopiesEverySetting)
{
    TRzFrameController a(nullptr), b(nullptr);
    a.SetColor(clRed);
    a.SetFrameStyle(fsBump);
    a.SetFrameSides(sdLeft);
    a.SetFramingPreference(fpCustomFraming);
    b.Assign(&a);
    EXPECT_EQ(b.Color(), clRed);
    // The focus colour was never set on the source; it became red by following SetColor, and the
    // copy must carry that result.
    EXPECT_EQ(b.FocusColor(), clRed);
    EXPECT_EQ(b.FrameStyle(), fsBump);
    EXPECT_EQ(b.FrameSides(), unsigned(sdLeft));
    EXPECT_EQ(b.FramingPreference(), fpCustomFraming);
}

// --- blinking ---------------------------------------------------------------------------------------------

namespace {

// Plays the control's part in the exchange of messages: it answers the query with whether it wants
// to blink, and notes each phase it is sent. A control that answers 0 should hear no phase at all.
class TBlinkProbe : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    bool Blinks = false;
    std::vector<TBlinkState> Heard;

protected:
    void Dispatch(TMessage& M) override
    {
        if (M.Msg == BlinkQueryMessage) {
            M.Result = Blinks ? 1 : 0;
        } else if (M.Msg == BlinkStateMessage) {
            // The phase travels in WParam.
            Heard.push_back(TBlinkState(M.WParam));
        } else {
            // Messages of other kinds must reach the base class, or the control would lose its
            // normal handling.
            TGraphicControl::Dispatch(M);
        }
    }
};

} // namespace

TEST(RzBlinkingControlsList, EachTickFlipsThePhaseAndTellsOnlyBlinkingControls)
{
    TRzBlinkingControlsList list;
    TBlinkProbe a(nullptr), b(nullptr);
    a.Blinks = true;
    list.Add(&a);
    list.Add(&b);
    // The second add of the same control must not count, or it would hear each phase twice.
    list.Add(&a);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.BlinkState(), bsOff);
    // The timer's handler is called directly, so the test needs neither waiting nor a message
    // loop. The list starts at bsOff, so the first call gives bsOn and the second bsOff.
    list.TimerFired(nullptr);
    list.TimerFired(nullptr);
    EXPECT_EQ(a.Heard, (std::vector<TBlinkState>{bsOn, bsOff}));
    EXPECT_TRUE(b.Heard.empty());
    list.Remove(&a);
    list.TimerFired(nullptr);
    EXPECT_EQ(a.Heard.size(), 2u);
}

TEST(RzBlinkingControlsList, EachPhaseLastsItsOwnInterval)
{
    TRzBlinkingControlsList list;
    list.SetIntervalOn(700);
    list.SetIntervalOff(300);
    EXPECT_TRUE(list.Timer()->Enabled());
    // Each tick flips the phase and then gives the timer the length of the phase just entered: 700
    // on entering bsOn, 300 on the way back to bsOff.
    list.TimerFired(nullptr);
    ASSERT_EQ(list.BlinkState(), bsOn);
    EXPECT_EQ(list.Timer()->Interval(), 700u);
    list.TimerFired(nullptr);
    EXPECT_EQ(list.Timer()->Interval(), 300u);
}
