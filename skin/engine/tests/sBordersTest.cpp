// Tests of the border helpers: nine-piece copies with thinned corners, border rings, and the see-through
// corner pixels of a border image as region rects.

#include <gtest/gtest.h>

#include "skin/engine/sBorders.h"
#include "skin/engine/tests/Bitmaps32.h"

namespace {

TsSkinManager* FakeManager()
{
    static int dummy;
    return reinterpret_cast<TsSkinManager*>(&dummy);
}

} // namespace

TEST(sBorders, CornerRunsOfKeyPixelsBecomeRects)
{
    // One 8 x 2 frame; its top-left corner is 4 wide and 1 high: key, key, border, key.
    auto img = Bitmap32(8, 2, 0xFF000000);
    Px(*img, 0, 0) = Px(*img, 1, 0) = Px(*img, 3, 0) = 0x00FF00FF;
    Px(*img, 7, 0) = 0x00FF00FF; // the right corner's outer pixel
    TsMaskData m;
    m.Bmp = img.get();
    m.R = TRect(0, 0, 8, 2);
    m.ImageCount = 1;
    m.WL = 4, m.WT = 1, m.WR = 2, m.WB = 1;
    m.Manager = FakeManager();
    TAOR rects;
    AddMaskCornerRects(rects, 100, m, false, 5);
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], TRect(0, 5, 2, 6));
    EXPECT_EQ(rects[1], TRect(3, 5, 4, 6));
    EXPECT_EQ(rects[2], TRect(99, 5, 100, 6)); // the right corner on a window 100 wide
    // Rows the bitmap does not hold are not read.
    m.WT = 3;
    rects.clear();
    AddMaskCornerRects(rects, 100, m, false, 0);
    EXPECT_TRUE(rects.empty());
}

TEST(sBorders, NinePiecesKeepCornersAndThinThemToTheMaximum)
{
    // A 6 x 6 source: margins 2; corners 1, sides 2, centre 3.
    auto src = Bitmap32(6, 6, 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            bool cx = x < 2 || x > 3, cy = y < 2 || y > 3;
            Px(*src, x, y) = cx && cy ? 1 : cx || cy ? 2 : 3;
        }
    auto dst = Bitmap32(10, 10, 9);
    DrawBitmapByMargins(dst.get(), src.get(), TRect(0, 0, 10, 10), true, 0, TRect(0, 0, 0, 0),
                        TRect(255, 255, 255, 255), TRect(2, 2, 2, 2), TRect(0, 0, 6, 6));
    EXPECT_EQ(Px(*dst, 1, 1), 1u);
    EXPECT_EQ(Px(*dst, 9, 9), 1u);
    EXPECT_EQ(Px(*dst, 5, 0), 2u);
    EXPECT_EQ(Px(*dst, 0, 5), 2u);
    EXPECT_EQ(Px(*dst, 5, 5), 3u);

    // Top margin capped at 1: the top corners keep one full row, their second row is only 1 wide.
    auto thin = Bitmap32(10, 10, 9);
    DrawBitmapByMargins(thin.get(), src.get(), TRect(0, 0, 10, 10), false, 0, TRect(0, 0, 0, 0),
                        TRect(1, 1, 1, 1), TRect(2, 2, 2, 2), TRect(0, 0, 6, 6));
    EXPECT_EQ(Px(*thin, 1, 0), 1u);
    EXPECT_EQ(Px(*thin, 0, 1), 1u);
    EXPECT_EQ(Px(*thin, 1, 1), 9u);
    EXPECT_EQ(Px(*thin, 5, 5), 9u); // no centre asked for
}

TEST(sBorders, BorderStripsCopyOnlyTheRing)
{
    auto src = Bitmap32(8, 8, 0xFF123456);
    auto dst = Bitmap32(8, 8, 0);
    CopyBorderStrips(dst->Canvas()->Handle(), 1, 1, 6, 6, src->Canvas()->Handle(), 1, 1, 2);
    GdiFlush();
    EXPECT_EQ(Px(*dst, 1, 1), 0xFF123456u);
    EXPECT_EQ(Px(*dst, 6, 6), 0xFF123456u);
    EXPECT_EQ(Px(*dst, 2, 5), 0xFF123456u);
    EXPECT_EQ(Px(*dst, 3, 3), 0u);
    EXPECT_EQ(Px(*dst, 0, 0), 0u);
    CopyBorderStrips(dst->Canvas()->Handle(), 0, 0, 0, 8, src->Canvas()->Handle(), 0, 0, 2);
    GdiFlush();
    EXPECT_EQ(Px(*dst, 0, 4), 0u);
}
