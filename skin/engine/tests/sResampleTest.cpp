// Tests of two-pass resampling: copies at the same size, the triangle filter's averages, mirrored edges
// and the size and format rules.

#include <gtest/gtest.h>

#include "skin/engine/sGraphUtils.h"
#include "skin/engine/tests/Bitmaps32.h"

TEST(Resample, SameSizeCopiesUnchanged)
{
    auto s = Bitmap32(3, 3, 0x11223344u);
    Px(*s, 1, 1) = 0xAABBCCDDu;
    TBitmap d;
    // The target width comes before the filter and the height after it. Run as a filter, Mitchell
    // would blend the odd centre pixel with its neighbours, so its exact value shows that equal
    // sizes skip the filtering.
    ResampleBitmap(s.get(), &d, 3, rfMitchell, 3);
    EXPECT_EQ(Px(d, 1, 1), 0xAABBCCDDu);
    EXPECT_EQ(Px(d, 0, 0), 0x11223344u);
}

TEST(Resample, TriangleEnlargementAveragesAndMirrors)
{
    auto s = Bitmap32(2, 2, 0);
    for (int y = 0; y < 2; ++y) {
        Px(*s, 0, y) = 0x10101010u;
        Px(*s, 1, y) = 0x31313131u;
    }
    TBitmap d;
    ResampleBitmap(s.get(), &d, 4, rfTriangle, 4);
    ASSERT_EQ(d.Width(), 4);
    EXPECT_EQ(Px(d, 0, 0), 0x10101010u);
    // Enlarging 2 to 4 puts target column 1 at source position 0.5, halfway between 0x10 and 0x31:
    // (16 + 49) / 2 = 32. Column 3 falls at 1.5, between index 1 and the mirrored index 2, so it
    // stays 0x31.
    EXPECT_EQ(Px(d, 1, 2) & 0xFF, (0x10u + 0x31u) / 2);
    EXPECT_EQ(Px(d, 3, 3), 0x31313131u) << "index 2 mirrors to 1";
}

TEST(Resample, ShrinkingKeepsAFlatColourFlat)
{
    auto s = Bitmap32(40, 30, 0x80808080u);
    TBitmap d;
    // Both directions shrink, so both passes run with widened filters; the tolerance of 2 leaves
    // room for their rounding.
    ResampleBitmap(s.get(), &d, 7, rfMitchell, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_NEAR(double(Px(d, x, y) & 0xFF), 128.0, 2.0) << x << "," << y;
}

TEST(Resample, SizeAndFormatRules)
{
    auto thin = Bitmap32(1, 5, 0);
    TBitmap d;
    try {
        ResampleBitmap(thin.get(), &d, 4, rfBox, 4);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, L"Source bitmap is too small");
    }
    ResampleBitmap(thin.get(), &d, 4, rfBox, 0); // height 0: nothing, not even the size check
    TBitmap rgb;
    rgb.SetPixelFormat(pf24bit);
    rgb.SetSize(4, 4);
    ResampleBitmap(&rgb, &d, 2, rfHermite, 2);
    EXPECT_EQ(d.PixelFormat(), pf24bit);
    TBitmap grey;
    grey.SetPixelFormat(pf8bit);
    grey.SetSize(4, 4);
    // An 8-bit source cannot be filtered by channel, so source and target both end as 24-bit.
    ResampleBitmap(&grey, &d, 3, rfBell, 3);
    EXPECT_EQ(d.PixelFormat(), pf24bit);
    EXPECT_EQ(grey.PixelFormat(), pf24bit) << "the source is switched too";
}

TEST(Resample, EveryFilterStaysInsideTheSource)
{
    // Wide filters over a two-pixel source mirror past both edges; every index must stay inside.
    for (int f = rfBox; f <= rfMitchell; ++f)
        for (auto [w, h] : {std::pair{1, 1}, {2, 9}, {9, 2}, {17, 3}, {1, 40}}) {
            // An all-white source makes the content irrelevant; the sizes mix shrinking to 1 with
            // strong enlargement.
            auto s = Bitmap32(2, 2, 0xFFFFFFFFu);
            TBitmap d;
            ResampleBitmap(s.get(), &d, w, f, h);
            EXPECT_EQ(d.Width(), w);
            EXPECT_EQ(d.Height(), h);
        }
}
