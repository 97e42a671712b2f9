// Tests of the PNG row colour converter: scheme checks, depth changes, interlace masks and palettes.

#include <gtest/gtest.h>

#include "skin/engine/acPNG.h"

// A grey-alpha row may go to an indexed target, but grey to RGB must throw, and the setters check
// their ranges by themselves.
TEST(ColorManager, SchemesAndDepths)
{
    TColorManager cm;
    cm.SetSourceColorScheme(csGA);
    cm.SetTargetColorScheme(csIndexed);
    cm.SetSourceSamplesPerPixel(1);
    cm.SetTargetSamplesPerPixel(1);
    // Each source pixel takes two bytes although samples per pixel is 1: out[1] has to come from
    // ga[2], 20, and not from the alpha 99.
    uint8_t ga[4] = {10, 99, 20, 99}, out[2] = {};
    cm.ConvertRow(ga, out, 2, 0xFF);
    EXPECT_EQ(out[1], 20) << "grey with alpha counts as indexed";

    cm.SetSourceColorScheme(csG);
    cm.SetTargetColorScheme(csRGB);
    try {
        cm.ConvertRow(ga, out, 1, 0xFF);
        FAIL();
    } catch (const EColorConversionError& e) {
        EXPECT_EQ(e.Message, L"Conversion between indexed and non-indexed pixel formats is not supported.");
    }
    EXPECT_NO_THROW(cm.SetSourceBitsPerSample(3));
    EXPECT_THROW(cm.SetSourceBitsPerSample(0), EColorConversionError);
    EXPECT_THROW(cm.SetTargetBitsPerSample(17), EColorConversionError);
    EXPECT_THROW(cm.SetTargetSamplesPerPixel(5), EColorConversionError);
}

TEST(ColorManager, IndexedRowsMasksAndPalettes)
{
    TColorManager cm;
    cm.SetSourceColorScheme(csIndexed);
    cm.SetTargetColorScheme(csIndexed);
    cm.SetSourceSamplesPerPixel(1);
    cm.SetTargetSamplesPerPixel(1);
    cm.SetSourceBitsPerSample(2);
    cm.SetTargetBitsPerSample(4);
    // 0x1B holds the 2-bit samples 0, 1, 2, 3. Going to 4 bits multiplies them by 15 / 3 = 5,
    // giving 0, 5, 10, 15, packed as 0x05 and 0xAF.
    uint8_t in = 0x1B, out[2] = {};
    cm.ConvertRow(&in, out, 4, 0xFF);
    EXPECT_EQ(out[0], 0x05);
    EXPECT_EQ(out[1], 0xAF);

    // Mask 0x88 writes pixels 0, 4, 8 and 12 from the first four source pixels.
    cm.SetSourceBitsPerSample(8);
    cm.SetTargetBitsPerSample(8);
    uint8_t src[4] = {1, 2, 3, 4}, dst[16];
    // The filler shows which pixels the mask left alone. The source advances only on written
    // pixels: x = 8 gets 1 + 8 / 4 = 3, the third source byte.
    std::fill_n(dst, 16, 0xEE);
    cm.ConvertRow(src, dst, 16, 0x88);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(dst[x], x % 4 == 0 ? 1 + x / 4 : 0xEE) << x;

    // Four colours are spread over 16 entries to match the scaled indexes: source index 1 becomes
    // pixel value 5, so entry 5 must hold colour 1. Entry 4 still belongs to colour 0.
    cm.SetSourceBitsPerSample(2);
    cm.SetTargetBitsPerSample(4);
    uint8_t rgb[12] = {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0};
    HPALETTE pal = cm.CreateColorPalette({rgb}, 0, 4, false);
    PALETTEENTRY e[16];
    ASSERT_EQ(GetPaletteEntries(pal, 0, 16, e), 16u);
    EXPECT_EQ(e[0].peRed, 10);
    EXPECT_EQ(e[4].peRed, 10);
    EXPECT_EQ(e[5].peRed, 20);
    EXPECT_EQ(e[10].peRed, 30);
    EXPECT_EQ(e[15].peRed, 40);
    DeleteObject(pal);

    cm.SetTargetBitsPerSample(1);
    HPALETTE bw = cm.CreateGrayscalePalette(false);
    // Sixteen entries are asked for, but a 1-bit target has a palette of just two.
    EXPECT_EQ(GetPaletteEntries(bw, 0, 16, e), 2u);
    EXPECT_EQ(e[1].peGreen, 255);
    DeleteObject(bw);
    cm.SetTargetBitsPerSample(4);
    HPALETTE g16 = cm.CreateGrayscalePalette(true);
    EXPECT_EQ(GetPaletteEntries(g16, 0, 16, e), 16u);
    EXPECT_EQ(e[0].peBlue, 255) << "minimum is white";
    // Sixteen greys lie 17 apart; counted down from white, entry 14 is 255 - 14 * 17 = 17.
    EXPECT_EQ(e[14].peBlue, 17);
    DeleteObject(g16);
}

TEST(ColorManager, RgbWithAndWithoutAlpha)
{
    TColorManager cm;
    cm.SetSourceColorScheme(csRGBA);
    cm.SetSourceSamplesPerPixel(4);
    cm.SetTargetColorScheme(csBGR);
    // Two BGR pixels fill six bytes; the seventh must stay 0, which shows that nothing is written
    // past the row.
    uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8}, bgr[7] = {};
    cm.ConvertRow(rgba, bgr, 2, 0xFF);
    EXPECT_EQ(std::vector<uint8_t>(bgr, bgr + 7), (std::vector<uint8_t>{3, 2, 1, 7, 6, 5, 0}));

    cm.SetSourceColorScheme(csRGB);
    cm.SetSourceSamplesPerPixel(3);
    cm.SetTargetColorScheme(csBGRA);
    cm.SetTargetSamplesPerPixel(4);
    // The source has no alpha, so the target's alpha byte must keep its preset 0x55.
    uint8_t rgb[3] = {1, 2, 3}, bgra[4] = {0, 0, 0, 0x55};
    cm.ConvertRow(rgb, bgra, 1, 0xFF);
    EXPECT_EQ(std::vector<uint8_t>(bgra, bgra + 4), (std::vector<uint8_t>{3, 2, 1, 0x55}));
}
