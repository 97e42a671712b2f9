/*
 * Checks the bitmap and gradient painters by drawing onto small bitmaps and reading the pixels
 * back. The scaling, copying and tiling tests use source pictures whose pixels reveal their own
 * coordinates, so a wrong offset or a stretched region shows up as a wrong colour. Targets are
 * filled with a colour that the drawing cannot produce, which exposes both gaps inside the
 * rectangle and spills outside it. The parent background tests need real windows and build a small
 * hidden tree of them.
 */
#include <gtest/gtest.h>

#include <set>

#include "framework/Controls.h"
#include "styled_controls/RzGrafx.h"
#include "styled_controls/tests/PixelProbe.h"

namespace {

// Every pixel of the source differs from its neighbours, so a probe tells where a pixel came from.
TColor Src(int X, int Y)
{
    // Red tells the column and green the row. At 40 columns red reaches 39 * 6 = 234, and at 30
    // rows green reaches 29 * 8 = 232, so neither wraps round within the sizes used here.
    return TColor(RGB(X * 6, Y * 8, 100));
}

// Src has a fixed blue of 100, so it can never yield white; a white pixel is one that was not
// drawn on.
constexpr TColor Paper = clWhite;

} // namespace

TEST(RzGrafx_SmartScale, SameHeightCopiesSideColumnsAndStretchesTopAndBottomFromOneColumn)
{
    auto src = PatternBitmap(40, 20, Src);
    auto dest = SolidBitmap(120, 30, Paper);
    // The target is 100 wide and the border 10. Columns 5 to 14 come from source columns 0 to 9,
    // columns 95 to 104 from 30 to 39, and the 80 between them repeat a single source column. Two
    // borders of 10 use up the full height of 20.
    DrawSmartScaledBitmap(dest->Canvas(), src.get(), TRect(5, 5, 105, 25), TRect(0, 0, 40, 20), clNone, 10);
    for (int y = 0; y < 20; ++y) {
        for (int x : {0, 5, 9}) {
            EXPECT_EQ(PixelAt(*dest, 5 + x, 5 + y), Src(x, y)) << x << "," << y;
            EXPECT_EQ(PixelAt(*dest, 95 + x, 5 + y), Src(30 + x, y)) << x << "," << y;
        }
        // Top rows and bottom rows alike come from column 10: no centre rows are left.
        for (int k : {0, 40, 79})
            EXPECT_EQ(PixelAt(*dest, 15 + k, 5 + y), Src(10, y)) << k << "," << y;
    }
    EXPECT_EQ(PixelAt(*dest, 4, 5), Paper);
    EXPECT_EQ(PixelAt(*dest, 105, 5), Paper);
    EXPECT_EQ(PixelAt(*dest, 50, 25), Paper);
}

TEST(RzGrafx_SmartScale, NegativeBorderMeansSixAndNarrowsToHalfTheHeight)
{
    auto src = PatternBitmap(30, 30, Src);
    auto dest = SolidBitmap(50, 9, Paper);
    // The border of 6 fits the width, but two of them do not fit a height of 9, so vertically it
    // drops to 9 / 2 = 4. Target rows 5 to 8 are then the last four source rows, 26 to 29, and row
    // 4 is the middle.
    DrawSmartScaledBitmap(dest->Canvas(), src.get(), TRect(0, 0, 50, 9), TRect(0, 0, 30, 30), clNone, -1);
    // bx = 6, by = 4: unscaled corners of 6 x 4; the top edge repeats column 6.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(PixelAt(*dest, x, y), Src(x, y));
            EXPECT_EQ(PixelAt(*dest, 44 + x, y), Src(24 + x, y));
            EXPECT_EQ(PixelAt(*dest, x, 5 + y), Src(x, 26 + y));
            EXPECT_EQ(PixelAt(*dest, 44 + x, 5 + y), Src(24 + x, 26 + y));
        }
        EXPECT_EQ(PixelAt(*dest, 6, y), Src(6, y));
        EXPECT_EQ(PixelAt(*dest, 30, y), Src(6, y));
        EXPECT_EQ(PixelAt(*dest, 30, 5 + y), Src(6, 26 + y));
    }
}

TEST(RzGrafx_SmartScale, PictureThatIsAllBorderLeavesNoUnpaintedMiddle)
{
    // 30 x 12 with border 6 has no middle rows of its own; stretched to 20 rows the middle repeats row 5.
    auto src = PatternBitmap(30, 12, [](int x, int y) { return y < 6 ? clRed : clBlue; });
    auto dest = SolidBitmap(40, 20, clLime);
    // Rows 0 to 5 and 14 to 19 are the two borders. The 8 rows between them, 6 to 13, repeat the
    // last red row, which is why red is expected as far as row 13. Lime would show a middle left
    // unpainted.
    DrawSmartScaledBitmap(dest->Canvas(), src.get(), TRect(0, 0, 40, 20), TRect(0, 0, 30, 12), clNone, 6);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; x += 3)
            ASSERT_EQ(PixelAt(*dest, x, y), y < 14 ? clRed : clBlue) << x << "," << y;
}

TEST(RzGrafx_SmartScale, BitmapOfTheDestinationsSizeIsAPlainCopy)
{
    auto src = PatternBitmap(16, 12, Src);
    auto dest = SolidBitmap(30, 30, Paper);
    // Target and source are both 16 x 12, so the border of 3 must have no visible effect.
    DrawSmartScaledBitmap(dest->Canvas(), src.get(), TRect(7, 9, 23, 21), TRect(0, 0, 16, 12), clNone, 3);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(PixelAt(*dest, 7 + x, 9 + y), Src(x, y)) << x << "," << y;
    EXPECT_EQ(PixelAt(*dest, 6, 9), Paper);
    EXPECT_EQ(PixelAt(*dest, 23, 21), Paper);
}

TEST(RzGrafx_CheckBox, CopiesTheBitmapsTopLeftToTheCanvasOriginWhateverTheRectanglesPosition)
{
    auto src = PatternBitmap(20, 20, Src);
    auto dest = SolidBitmap(30, 30, Paper);
    // The rectangle supplies only a size here, 8 x 6. The copy covers (0, 0) to (7, 5), and
    // nothing appears at (10, 10), where the rectangle lies.
    DrawCheckBoxBitmap(dest->Canvas(), src.get(), TRect(10, 10, 18, 16), TRect(0, 0, 20, 20), clNone);
    EXPECT_EQ(PixelAt(*dest, 0, 0), Src(0, 0));
    EXPECT_EQ(PixelAt(*dest, 7, 5), Src(7, 5));
    EXPECT_EQ(PixelAt(*dest, 8, 5), Paper);
    EXPECT_EQ(PixelAt(*dest, 7, 6), Paper);
    EXPECT_EQ(PixelAt(*dest, 12, 12), Paper);
}

TEST(RzGrafx_Transparent, KeyColouredPixelsLeaveTheCanvasAndOthersReplaceIt)
{
    // Black keys take the path without pre-blackening; olive and fuchsia the one with it.
    for (TColor key : {clBlack, clOlive, clFuchsia}) {
        SCOPED_TRACE(key);
        // A chequerboard puts a key pixel beside each kept one, so an error of one pixel in the
        // mask or in the stretching would show at once.
        auto src = PatternBitmap(4, 4, [&](int x, int y) { return (x + y) % 2 ? key : Src(x + 1, y + 1); });
        auto dest = SolidBitmap(12, 12, clBlue);
        DrawTransparentBitmap(dest->Canvas(), src.get(), TRect(2, 2, 10, 10), TRect(0, 0, 4, 4), key);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // Where the key was, the blue of the canvas must show; elsewhere the source colour
                // must arrive unmixed with it.
                TColor want = (x + y) % 2 ? clBlue : Src(x + 1, y + 1);
                // Stretched twice: each source pixel covers 2 x 2.
                EXPECT_EQ(PixelAt(*dest, 2 + 2 * x, 2 + 2 * y), want) << x << "," << y;
                EXPECT_EQ(PixelAt(*dest, 3 + 2 * x, 3 + 2 * y), want) << x << "," << y;
            }
        EXPECT_EQ(PixelAt(*dest, 1, 1), clBlue);
        EXPECT_EQ(PixelAt(*dest, 10, 10), clBlue);
        // The source is untouched by the pre-blackening of the temporary.
        EXPECT_EQ(PixelAt(*src, 1, 0), key);
    }
}

TEST(RzGrafx_Transparent, StretchedVariantReadsFromTheSourceRectangleAndLandsAtTheOrigin)
{
    auto src = PatternBitmap(6, 6, [](int x, int y) { return x == 3 && y == 1 ? clOlive : Src(x, y); });
    auto dest = SolidBitmap(10, 10, clBlue);
    // Both rectangles are 3 x 2, so nothing is scaled. Source (2, 1) goes to (0, 0), the key pixel
    // at (3, 1) to (1, 0), and (4, 2) to (2, 1). The target's own corner at (5, 5) is not used.
    DrawStretchedTransparentBitmap(dest->Canvas(), src.get(), TRect(5, 5, 8, 7), TRect(2, 1, 5, 3), clOlive);
    EXPECT_EQ(PixelAt(*dest, 0, 0), Src(2, 1));
    EXPECT_EQ(PixelAt(*dest, 1, 0), clBlue) << "the key pixel (3, 1) lets the canvas through";
    EXPECT_EQ(PixelAt(*dest, 2, 1), Src(4, 2));
    EXPECT_EQ(PixelAt(*dest, 3, 0), clBlue);
    EXPECT_EQ(PixelAt(*dest, 5, 5), clBlue);
}

TEST(RzGrafx_Tile, CutsTheLastRowAndColumnOfTilesInsteadOfScaling)
{
    auto src = PatternBitmap(10, 10, [](int x, int y) { return x == 0 && y == 0 ? clRed : Src(x, y); });
    auto dest = SolidBitmap(40, 40, clBlue);
    // The area is 25 x 25, which leaves 5 pixels for the third tile in each direction. Olive does
    // not occur in the picture, so no pixel is left out as transparent.
    TileTransparentBitmap(dest->Canvas(), src.get(), TRect(2, 3, 27, 28), clOlive);
    // Nine tiles start at 0, 10 and 20 from the rectangle's corner.
    for (int ty = 0; ty < 3; ++ty)
        for (int tx = 0; tx < 3; ++tx)
            EXPECT_EQ(PixelAt(*dest, 2 + tx * 10, 3 + ty * 10), clRed) << tx << "," << ty;
    // This point is 4 pixels into the third tile. A cut tile shows source pixel (4, 4) there; one
    // squeezed into 5 pixels would show a pixel from near its far corner.
    EXPECT_EQ(PixelAt(*dest, 2 + 24, 3 + 24), Src(4, 4));
    EXPECT_EQ(PixelAt(*dest, 27, 10), clBlue);
    EXPECT_EQ(PixelAt(*dest, 10, 28), clBlue);
}

TEST(RzGrafx_Tile, EmptyBitmapDrawsNothing)
{
    // A new bitmap has no width or height, and the tile's size is also the distance to the next
    // tile. The call must come to an end and leave the canvas alone.
    TBitmap empty;
    auto dest = SolidBitmap(8, 8, clBlue);
    TileTransparentBitmap(dest->Canvas(), &empty, TRect(0, 0, 8, 8), clOlive);
    EXPECT_EQ(PixelAt(*dest, 4, 4), clBlue);
}

namespace {

// A parent window in red with a green square at (25, 35)-(30, 40) drawn by its own painting; it is a child
// window itself, so its client area is its whole 40 x 50.
struct TPaintedParent {
    TWinControl Host{nullptr};
    TCustomControl* Parent = new TCustomControl(nullptr); // freed by the host
    TCustomControl* Child = new TCustomControl(nullptr);
    TPaintedParent()
    {
        // The windows must exist for the painting to work, but they need not appear on the screen.
        Host.SetVisible(false);
        Host.SetBounds(0, 0, 200, 200);
        Parent->SetParent(&Host);
        Parent->SetBounds(0, 0, 40, 50);
        Parent->SetColor(clRed);
        // The handler captures this, so the object must stay where it was built; a copy would
        // still paint through the first one.
        Parent->OnPaint = [this](TObject*) {
            Parent->Canvas()->Brush()->SetColor(clLime);
            Parent->Canvas()->FillRect(TRect(25, 35, 30, 40));
        };
        Child->SetParent(Parent);
        // The child sticks out 10 pixels beyond the parent at the right and the bottom. From its
        // column or row 20 onward there is no parent area behind it, which the test below relies
        // on.
        Child->SetBounds(20, 30, 30, 30);
        // The windows are made last, when the parents, positions and paint handler are all in
        // place.
        Host.HandleNeeded();
    }
};

} // namespace

TEST(RzGrafx_ParentBackground, ChildGetsTheParentsPixelsFromItsOwnPositionOnward)
{
    TPaintedParent host;
    auto dest = SolidBitmap(30, 30, clBlue);
    // The child sits at (20, 30), so the parent's square at (25, 35) to (30, 40) has to appear at
    // (5, 5) to (10, 10) in the child's picture.
    PaintParentBackgroundOnCanvas(host.Child, dest->Canvas(), false);
    EXPECT_EQ(PixelAt(*dest, 0, 0), clRed) << "the parent's background";
    EXPECT_EQ(PixelAt(*dest, 5, 5), clLime) << "the parent's own painting at (25, 35)";
    EXPECT_EQ(PixelAt(*dest, 9, 9), clLime);
    EXPECT_EQ(PixelAt(*dest, 10, 10), clRed);
    EXPECT_EQ(PixelAt(*dest, 25, 5), clBlue) << "beyond the parent's client area nothing is painted";
    EXPECT_EQ(PixelAt(*dest, 5, 25), clBlue);
}

TEST(RzGrafx_ParentBackground, ControlWithoutParentPaintsNothing)
{
    TCustomControl lone(nullptr);
    auto dest = SolidBitmap(10, 10, clBlue);
    // With no parent there is nothing to copy; the call has to return with the canvas as it was.
    PaintParentBackground(&lone, dest->Canvas()->Handle(), true);
    EXPECT_EQ(PixelAt(*dest, 5, 5), clBlue);
}

TEST(RzGrafx_Gradient, EqualColoursGiveOneSolidRectangle)
{
    for (auto dir : {gdSquareBox, gdDiagonalUp, gdDiagonalDown, gdHorizontalCenter, gdBigSquareBox}) {
        auto dest = SolidBitmap(40, 30, clBlue);
        // Equal colours leave no steps to divide the area by, so each direction must still fill
        // the whole rectangle. Its right edge, 35, is exclusive.
        PaintGradientRect(dest->Canvas(), TRect(5, 5, 35, 25), dir, clOlive, clOlive, 1);
        for (int y = 5; y < 25; y += 3)
            for (int x = 5; x < 35; x += 3)
                ASSERT_EQ(PixelAt(*dest, x, y), clOlive) << dir << " " << x << "," << y;
        EXPECT_EQ(PixelAt(*dest, 4, 5), clBlue);
        EXPECT_EQ(PixelAt(*dest, 35, 24), clBlue);
    }
}

TEST(RzGrafx_Gradient, EndDirectionsRunFromStartAtTopOrLeftToEnd)
{
    auto dest = SolidBitmap(100, 100, clBlue);
    // The direction names the lie of the bands, not the way the colour moves: gdHorizontalEnd has
    // horizontal bands and changes from top to bottom, gdVerticalEnd from left to right.
    PaintGradientRect(dest->Canvas(), TRect(0, 0, 100, 100), gdHorizontalEnd, clBlack, clWhite, 1);
    // Over 100 rows each row moves the channels by about 2.6, so an end that is one step off is
    // accepted.
    EXPECT_LE(ChannelDistance(PixelAt(*dest, 50, 0), clBlack), 4);
    EXPECT_LE(ChannelDistance(PixelAt(*dest, 50, 99), clWhite), 4);
    EXPECT_EQ(PixelAt(*dest, 0, 40), PixelAt(*dest, 99, 40)) << "a vertical change: rows are uniform";

    PaintGradientRect(dest->Canvas(), TRect(0, 0, 100, 100), gdVerticalEnd, clBlack, clWhite, 1);
    EXPECT_LE(ChannelDistance(PixelAt(*dest, 0, 50), clBlack), 4);
    EXPECT_LE(ChannelDistance(PixelAt(*dest, 99, 50), clWhite), 4);
    EXPECT_EQ(PixelAt(*dest, 40, 0), PixelAt(*dest, 40, 99));
}

TEST(RzGrafx_Gradient, BandsAreAtLeastTheStepCountLongAndReplicatedAcrossTheWidth)
{
    auto dest = SolidBitmap(50, 64, clBlue);
    // With bands of at least 8 rows, a height of 64 leaves room for no more than 8 bands.
    PaintBandedGradient(dest->Canvas(), TRect(0, 0, 50, 64), gdHorizontalEnd, clBlack, TColor(RGB(0, 255, 0)),
                        8);
    int run = 1;
    for (int y = 1; y < 64; ++y) {
        // Column 0 serves as the pattern, and the others must repeat it for a band to run across
        // the full width.
        for (int x : {7, 8, 31, 49})
            ASSERT_EQ(PixelAt(*dest, x, y), PixelAt(*dest, 0, y)) << x << "," << y;
        if (PixelAt(*dest, 0, y) == PixelAt(*dest, 0, y - 1)) {
            ++run;
        } else {
            // A band's length is known only when the next one begins, so the check is made at each
            // change of colour.
            EXPECT_GE(run, 8) << "band ending above row " << y;
            run = 1;
        }
    }
    EXPECT_EQ(PixelAt(*dest, 0, 0), clBlack);
    // With 8 bands the last may start at 7/8 of the way, a green of about 223, so the full 255 is
    // not demanded.
    EXPECT_GT(GetGValue(ColorToColorRef(PixelAt(*dest, 0, 63))), 200);
}

TEST(RzGrafx_Gradient, CentreAndBoxGradientsAreSymmetricWithEndColourInTheMiddle)
{
    const TColor start = clBlack, end = TColor(RGB(255, 255, 0));
    for (auto dir : {gdHorizontalCenter, gdVerticalCenter, gdHorizontalBox, gdVerticalBox, gdSquareBox,
                     gdBigSquareBox}) {
        SCOPED_TRACE(dir);
        // Odd sizes give one exact middle pixel, (20, 15), and let x mirror to 40 - x and y to 30
        // - y.
        auto dest = SolidBitmap(41, 31, clBlue);
        PaintGradientRect(dest->Canvas(), TRect(0, 0, 41, 31), dir, start, end, 1);
        for (int y = 0; y < 31; y += 2)
            for (int x = 0; x < 41; x += 2) {
                // Colours between black and yellow contain no blue, so a blue pixel can only be
                // one that was missed.
                ASSERT_NE(PixelAt(*dest, x, y), clBlue) << "gap at " << x << "," << y;
                ASSERT_EQ(PixelAt(*dest, x, y), PixelAt(*dest, x, 30 - y)) << x << "," << y;
                ASSERT_EQ(PixelAt(*dest, x, y), PixelAt(*dest, 40 - x, y)) << x << "," << y;
            }
        EXPECT_LE(ChannelDistance(PixelAt(*dest, 20, 15), end), 40)
            << "a run stops one step short of its end";
        EXPECT_LE(ChannelDistance(PixelAt(*dest, 0, 0), start), 24);
    }
}

TEST(RzGrafx_Gradient, DiagonalsLeaveNoGapAndMirrorEachOther)
{
    const TColor start = clBlack, end = TColor(RGB(0, 0, 255));
    // A blend of black and blue has no green in it, so any lime left over is a gap.
    auto up = SolidBitmap(37, 23, clLime);
    auto down = SolidBitmap(37, 23, clLime);
    PaintGradientRect(up->Canvas(), TRect(0, 0, 37, 23), gdDiagonalUp, start, end, 1);
    PaintGradientRect(down->Canvas(), TRect(0, 0, 37, 23), gdDiagonalDown, start, end, 1);
    // Unlike the box test above, each pixel is visited, because a gap between slanted bands may be
    // a single pixel wide.
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            ASSERT_NE(PixelAt(*up, x, y), clLime) << "gap at " << x << "," << y;
            ASSERT_NE(PixelAt(*down, x, y), clLime) << "gap at " << x << "," << y;
        }
    // The first runs from the top left to the bottom right, the second from the bottom left to the
    // top right, so the start and end corners are swapped vertically.
    EXPECT_LE(ChannelDistance(PixelAt(*up, 0, 0), start), 8);
    EXPECT_LE(ChannelDistance(PixelAt(*up, 36, 22), end), 12);
    EXPECT_LE(ChannelDistance(PixelAt(*down, 36, 0), end), 12);
    EXPECT_LE(ChannelDistance(PixelAt(*down, 0, 22), start), 8);
}
