// Tests of the skinned-text helpers: cutting to a width, the blur kernel and blur, and the text glow.

#include <gtest/gtest.h>

#include "skin/engine/sSkinText.h"
#include "skin/engine/tests/Bitmaps32.h"

// Checks the text helpers on small in-memory bitmaps by comparing returned values and single
// pixels. The cutting, clamping, kernel and blur tests stand alone. The glow tests share state:
// masks can be kept inside the engine between paints, so they call ClearTextGlowMasks before
// relying on a fresh one. Glow paints one text on a new picture and returns its pixels, which lets
// the last test compare cold and warm paints as whole vectors.
TEST(sSkinText, CutTextToWidthAddsDotsOnlyWhenItCuts)
{
    TBitmap b(10, 10, pf32bit);
    TCanvas* c = b.Canvas();
    String r;
    CutTextToWidth(c, L"Firewall", 0, r);
    EXPECT_EQ(r, L"");
    CutTextToWidth(c, L"Firewall", 1000, r);
    EXPECT_EQ(r, L"Firewall");
    // Measured on the same canvas, so the expectation holds for whatever font is set. A text
    // exactly as wide as the limit still fits.
    int w = c->TextWidth(L"Fire...");
    CutTextToWidth(c, L"Firewall", w, r);
    EXPECT_EQ(r, L"Fire...");
    // One pixel more than the dots leaves no room for a letter, and the result is then empty
    // rather than bare dots.
    CutTextToWidth(c, L"Firewall", c->TextWidth(L"...") + 1, r);
    EXPECT_EQ(r, L"");
}

TEST(sSkinText, ClampTruncByteTruncatesInsideAndClampsOutside)
{
    // Fractions are dropped, not rounded: 254.9 gives 254 and 0.99 gives 0.
    const std::pair<double, int> cases[] = {{254.9, 254}, {255.0, 255}, {-0.5, 0}, {300, 255}, {0.99, 0}};
    for (auto [v, e] : cases)
        EXPECT_EQ(ClampTruncByte(v), e) << v;
}

TEST(sSkinText, KernelKeepsTheTapsThatMatter)
{
    const std::pair<double, int> cases[] = {{1, 2}, {2, 5}, {5, 14}};
    for (auto [sigma, radius] : cases) {
        GaussKernel k;
        MakeGaussKernel(k, sigma);
        EXPECT_EQ(k.Radius, radius) << sigma;
        // The weights must add up to 1 over the taps kept, or blurring would brighten or darken
        // flat areas.
        double sum = 0;
        for (int i = -k.Radius; i <= k.Radius; ++i)
            sum += k.Weight(i);
        EXPECT_NEAR(sum, 1.0, 1e-5);
        EXPECT_FLOAT_EQ(k.Weight(1), k.Weight(-1));
    }
}

TEST(sSkinText, BlurSpreadsADarkPixelEvenlyAndIgnoresOtherFormats)
{
    TBitmap b(9, 9, pf8bit);
    for (int y = 0; y < 9; ++y)
        std::fill_n(static_cast<uint8_t*>(b.ScanLine(y)), 9, uint8_t(255));
    static_cast<uint8_t*>(b.ScanLine(4))[4] = 0;
    BlurBitmap8(&b, 1);
    auto at = [&](int x, int y) { return static_cast<uint8_t*>(b.ScanLine(y))[x]; };
    EXPECT_LT(at(4, 4), at(3, 4));
    EXPECT_EQ(at(3, 4), at(5, 4));
    EXPECT_EQ(at(4, 3), at(4, 5));
    EXPECT_EQ(at(3, 4), at(4, 3));
    EXPECT_GE(at(0, 0), 254); // weights in single precision: far pixels lose at most one step
    auto c = Bitmap32(3, 3, 0x11111111);
    // The hole makes the picture uneven: a blur that wrongly ran on 32 bits would change its
    // neighbour at (0, 1).
    Px(*c, 1, 1) = 0;
    BlurBitmap8(c.get(), 1);
    EXPECT_EQ(Px(*c, 0, 1), 0x11111111u);
}

TEST(sSkinText, GlowColoursAroundTheTextAndAReusedMaskIsNotRedrawn)
{
    ClearTextGlowMasks();
    auto b = Bitmap32(60, 40, 0x00000000);
    b->Canvas()->Font()->SetHeight(-20);
    std::unique_ptr<TBitmap> mask;
    const TRect r(15, 10, 45, 30);
    PaintTextGlow(b.get(), L"Hi", r, mask, clRed, 3, 15, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ASSERT_TRUE(mask);
    // The mask reaches 7 pixels beyond the rect on each side, so it covers x 8 to 51 and y 3 to 36
    // of the picture.
    EXPECT_EQ(mask->Width(), 30 + 2 * 7);
    int glowing = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            if (Px(*b, x, y) != 0) {
                ++glowing;
                EXPECT_EQ(Px(*b, x, y) & 0x0000FFFFu, 0u) << "only red and alpha change";
            }
    EXPECT_GT(glowing, 30);
    EXPECT_EQ(Px(*b, 0, 0), 0u);
    EXPECT_EQ(Px(*b, 59, 39), 0u);

    // A mask of the right size is used as it stands: all zero bytes mean full glow everywhere.
    for (int y = 0; y < mask->Height(); ++y)
        std::fill_n(static_cast<uint8_t*>(mask->ScanLine(y)), mask->Width(), uint8_t(0));
    auto c = Bitmap32(60, 40, 0x00000000);
    // Same rect and glow size as before, so the mask still fits although the text differs.
    PaintTextGlow(c.get(), L"other", r, mask, clBlue, 3, 0, 0);
    // First and last pixel of the mask's area; (7, 2) lies just outside it. The colour's red and
    // blue swap places on the way into the pixel.
    EXPECT_EQ(Px(*c, 8, 3), 0xFF0000FFu);
    EXPECT_EQ(Px(*c, 51, 36), 0xFF0000FFu);
    EXPECT_EQ(Px(*c, 7, 2), 0u);

    // An empty rect paints nothing and makes no mask.
    std::unique_ptr<TBitmap> none;
    // Zero width is enough to count as empty, though the height is 4.
    PaintTextGlow(c.get(), L"x", TRect(5, 5, 5, 9), none, clRed, 3, 0, 0);
    EXPECT_FALSE(none);
}

namespace {
// A glowing text painted on a fresh picture, with or without the masks kept from earlier paints.
std::vector<uint32_t> Glow(const String& Text, int FontHeight, int Size, uint8_t Contours, bool Cold)
{
    if (Cold)
        ClearTextGlowMasks();
    auto b = Bitmap32(120, 40, 0x80336699);
    b->Canvas()->Font()->SetHeight(FontHeight);
    // Null on every call, so any reuse comes from the masks the engine keeps, not from the caller.
    std::unique_ptr<TBitmap> none;
    PaintTextGlow(b.get(), Text, TRect(10, 8, 110, 32), none, clYellow, Size, Contours,
                  DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    std::vector<uint32_t> px;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            px.push_back(Px(*b, x, y));
    return px;
}
} // namespace

TEST(sSkinText, KeptGlowMaskGivesTheSamePixelsAndChangesWithTextFontSizeAndGlow)
{
    // Each case after the first changes one thing only: text, font height, glow size or contours.
    struct TCase {
        const wchar_t* Text;
        int FontHeight, Size;
        uint8_t Contours;
    } cases[] = {{L"Caption", -13, 4, 15},
                 {L"Captions", -13, 4, 15},
                 {L"Caption", -16, 4, 15},
                 {L"Caption", -13, 6, 15},
                 {L"Caption", -13, 4, 0}};
    std::vector<std::vector<uint32_t>> fresh;
    for (const TCase& c : cases)
        fresh.push_back(Glow(c.Text, c.FontHeight, c.Size, c.Contours, true));
    // Without these differences, a mask wrongly shared between cases could go unnoticed below.
    for (size_t i = 1; i < fresh.size(); ++i)
        EXPECT_NE(fresh[i], fresh[0]) << "case " << i << " must glow differently";
    // Painted one after the other with the masks kept: each exactly as when built afresh.
    ClearTextGlowMasks();
    // The first round starts with no masks kept; the second repeats each case after all the others
    // have been painted.
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < fresh.size(); ++i) {
            const TCase& c = cases[i];
            EXPECT_EQ(Glow(c.Text, c.FontHeight, c.Size, c.Contours, false), fresh[i]) << round << "/" << i;
        }
}
