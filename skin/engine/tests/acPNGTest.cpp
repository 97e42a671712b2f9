// Tests of the PNG decoder and its colour converter: formats per colour type, the chunk rules, and
// damaged files that must be refused instead of giving a partial picture.

#include <gtest/gtest.h>

#include <random>
#include <type_traits>

#include "skin/engine/acPNG.h"
#include "skin/engine/tests/PngBuilder.h"

// The picture's progress event can be set by anyone but called only through the handler entry.
static_assert(!std::is_invocable_v<const TProgressEvent&, TObject*, TProgressStage, int, bool, const TRect&,
                                   const String&>);

namespace {

// Decodes the built file from memory. Errors pass through to the caller, and the half-loaded
// picture is freed by its unique_ptr.
std::unique_ptr<TPNGGraphic> Load(const TPngBuilder& B)
{
    auto png = std::make_unique<TPNGGraphic>();
    std::vector<uint8_t> bytes = B.Bytes;
    TMemoryStream m;
    m.WriteBuffer(bytes.data(), int32_t(bytes.size()));
    // Writing left the position at the end, where the decoder would find nothing to read.
    m.SetPosition(0);
    png->LoadFromStream(m);
    return png;
}

// Turns the outcome into text so that tests can compare messages. A file that loads by mistake
// gives "(loaded)", which then shows up in the failed comparison.
String LoadError(const TPngBuilder& B)
{
    try {
        Load(B);
    } catch (const Exception& e) {
        return e.Message;
    }
    return L"(loaded)";
}

// A 2 x 2 RGB picture, rows filtered with None.
TPngBuilder SmallRgb()
{
    // IEND is left off so that a test can append more chunks first, or do without it. Each row in
    // the data starts with its filter byte, here 0, followed by two 3-byte pixels.
    TPngBuilder b;
    b.Header(2, 2, 8, 2).Data({0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12});
    return b;
}

// Reads the raw 4-bit index, before any palette. The left pixel of a pair sits in the high half of
// the byte: X = 2 is the high half of row[1], X = 3 the low half.
uint8_t Nibble(TBitmap& B, int X, int Y)
{
    auto* row = static_cast<uint8_t*>(B.ScanLine(Y));
    return (row[X / 2] >> (X % 2 ? 0 : 4)) & 0xF;
}

} // namespace

TEST(acPNG, CanLoadNeedsMoreThanTheSignature)
{
    TPngBuilder sig;
    EXPECT_FALSE(TPNGGraphic::CanLoad(*sig.Stream())) << "only the 8 signature bytes";
    TPngBuilder full = SmallRgb();
    full.End();
    auto f = full.Stream();
    EXPECT_TRUE(TPNGGraphic::CanLoad(*f));
    // The check has to leave the stream at the start, or a load that follows would begin in the
    // middle of the file.
    EXPECT_EQ(f->GetPosition(), 0);
}

TEST(acPNG, RgbPicture)
{
    auto png = Load(SmallRgb().End());
    EXPECT_EQ(png->PixelFormat(), pf24bit);
    EXPECT_EQ(PngPixel(*png, 1, 0), 0xFF040506u);
    EXPECT_EQ(PngPixel(*png, 0, 1), 0xFF07080Au - 1u); // 7, 8, 9
    EXPECT_EQ(png->ImageProperties().ColorScheme, csRGB);
}

TEST(acPNG, TwoBitGreyBecomesFourBitsOverAGreyPalette)
{
    TPngBuilder b;
    b.Header(4, 1, 2, 0).Data({0, 0x1B}).End(); // samples 0, 1, 2, 3
    auto png = Load(b);
    EXPECT_EQ(png->PixelFormat(), pf4bit);
    for (int x = 0; x < 4; ++x) {
        // The stored index is the sample times 5 and the grey is the sample times 85: sample 2 is
        // kept as 10 and shows as 170.
        EXPECT_EQ(Nibble(*png, x, 0), 5 * x);
        EXPECT_EQ(PngPixel(*png, x, 0), 0xFF000000u | 0x010101u * uint32_t(85 * x));
    }
}

TEST(acPNG, SixteenBitRgbaKeepsStraightAlpha)
{
    TPngBuilder b;
    // Samples are two bytes, high byte first. 0x8000 becomes 32768 * 255 / 65535 = 127 after
    // rounding down. Red stays 255 under half alpha, so colours are not premultiplied.
    b.Header(1, 1, 16, 6).Data({0, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00}).End();
    auto png = Load(b);
    EXPECT_EQ(png->PixelFormat(), pf32bit);
    EXPECT_EQ(PngPixel(*png, 0, 0), 0x7FFF7F00u); // alpha 127, red 255, green 127, blue 0
}

TEST(acPNG, GreyWithAlphaLoadsAsGreyWithoutTransparency)
{
    TPngBuilder b;
    // Two pixels of grey and alpha. The first has alpha 0 and must still come out as opaque grey
    // 100, since the 8-bit result keeps no alpha.
    b.Header(2, 1, 8, 4).Data({0, 100, 0, 200, 255}).End();
    auto png = Load(b);
    EXPECT_EQ(png->PixelFormat(), pf8bit);
    EXPECT_EQ(PngPixel(*png, 0, 0), 0xFF646464u);
    EXPECT_EQ(PngPixel(*png, 1, 0), 0xFFC8C8C8u);
    EXPECT_FALSE(png->Transparent());
}

TEST(acPNG, GammaNearOneOverDisplayGammaIsTheIdentity)
{
    TPngBuilder b;
    // gAMA stores the gamma times 100000: 0xB18F is 45455, so 0.45455, and times a display gamma
    // of 2.2 that is almost exactly 1. The chunk is still noted in the options, but the table must
    // map each value to itself.
    b.Header(1, 1, 8, 6).Chunk("gAMA", {0, 0, 0xB1, 0x8F}).Data({0, 10, 20, 30, 40}).End();
    auto png = Load(b);
    EXPECT_TRUE(png->ImageProperties().Options & ioUseGamma);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(png->ColorManager()->GammaTable()[size_t(i)], i);
    EXPECT_EQ(PngPixel(*png, 0, 0), 0x280A141Eu);
}

TEST(acPNG, InterlacedPassesFilterAgainstZeroRows)
{
    // 1 x 1 Adam7: only the first pass has a pixel; its Up filter sees a zero prior row.
    TPngBuilder b;
    b.Header(1, 1, 8, 0, 1).Data({2, 77}).End();
    auto png = Load(b);
    EXPECT_EQ(PngPixel(*png, 0, 0), 0xFF4D4D4Du);
}

TEST(acPNG, ChunkRules)
{
    TPngBuilder lowerEnd = SmallRgb();
    // The small first letter would mark an ancillary chunk, yet this one still has to end the file
    // as IEND does.
    lowerEnd.Chunk("iEnD", {});
    EXPECT_EQ(Load(lowerEnd)->Width(), 2) << "chunk types ignore case";

    // A small first letter marks a chunk as ancillary, so an unknown one is skipped and the image
    // data after it is still read.
    TPngBuilder ancillary;
    ancillary.Header(2, 2, 8, 2)
        .Chunk("prVt", {1, 2})
        .Data({0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12})
        .End();
    EXPECT_EQ(Load(ancillary)->Height(), 2);

    // With a capital first letter the unknown chunk is critical: the picture can't be trusted
    // without it, so the load fails even though the image data was complete.
    TPngBuilder critical = SmallRgb();
    critical.Chunk("PRVT", {1}).End();
    EXPECT_EQ(LoadError(critical), L"Cannot load PNG image. Unexpected but critical chunk detected.");
}

// Each case damages one thing and expects the exact message of the check that should catch it. A
// file refused for a different reason therefore fails the test too.
TEST(acPNG, DamagedFilesAreRefused)
{
    const String invalid = L"Cannot load image. Invalid or unexpected PNG image format.";
    auto rows = std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12};
    auto z = TPngBuilder::Deflate(rows);
    struct Case {
        const char* What;
        TPngBuilder B;
        String Expected;
    };
    std::vector<Case> cases;
    cases.push_back({"width 0", TPngBuilder().Header(0, 2, 8, 2).Data(rows).End(), invalid});
    cases.push_back({"colour type 5", TPngBuilder().Header(2, 2, 8, 5).Data(rows).End(),
                     L"Invalid color format in PNG file."});
    cases.push_back({"RGB of 4 bits", TPngBuilder().Header(2, 2, 4, 2).Data(rows).End(),
                     L"Invalid color format in PNG file."});
    // At three bytes a pixel this would need some 30 GB, so the size has to be refused from the
    // header.
    cases.push_back({"too large", TPngBuilder().Header(100000, 100000, 8, 2).Data(rows).End(),
                     L"Cannot load image. The PNG image is too large."});
    // The rows would take 64 million bytes. Deflate shrinks data by little more than 1000 to 1, so
    // a file of well under a kilobyte can't hold them, and the header's claim is refused.
    cases.push_back({"more rows than its file can hold",
                     TPngBuilder().Header(8000, 8000, 8, 0).Data(rows).End(),
                     L"Cannot load image. The PNG image is too large."});
    {
        TPngBuilder b = TPngBuilder().Header(2, 2, 8, 2);
        // Only the first six bytes of the compressed rows are kept. The chunk itself is well
        // formed, so the fault shows only when the rows run out during inflating.
        b.Chunk("IDAT", std::vector<uint8_t>(z.begin(), z.begin() + 6)).End();
        cases.push_back(
            {"truncated image data", b, L"Cannot load image. Image data in PNG file is truncated."});
    }
    {
        auto more = rows;
        // One whole extra row: a filter byte and six sample bytes, for a header that promises two
        // rows.
        more.insert(more.end(), {0, 1, 1, 1, 1, 1, 1});
        cases.push_back({"data past the picture", TPngBuilder().Header(2, 2, 8, 2).Data(more).End(),
                         L"Cannot load image. Extra compressed data found in PNG file."});
    }
    {
        TPngBuilder b = SmallRgb().End();
        // From the end backwards come 12 bytes of IEND and the 4-byte CRC of the IDAT chunk. Byte
        // 20 from the end is thus the first of the four checksum bytes that close the zlib data.
        // The pixels are intact, and the chunk's CRC must still refuse the file.
        b.Bytes[b.Bytes.size() - 20] ^= 0x40; // inside the IDAT data
        cases.push_back({"bad CRC", b, L"Cannot load image. CRC error found in PNG file."});
    }
    {
        TPngBuilder b = TPngBuilder().Header(2, 2, 8, 2);
        // The length is within what PNG allows, so only a comparison with the bytes left in the
        // file, here two, can reject it before memory is reserved for it.
        b.Put32(0x7FFFFFF0u);
        b.Bytes.insert(b.Bytes.end(), {'I', 'D', 'A', 'T', 0, 0});
        cases.push_back({"chunk longer than the file", b, invalid});
    }
    {
        // All the rows are present, but a file that stops without IEND is still refused.
        TPngBuilder b = SmallRgb();
        cases.push_back({"no IEND", b, invalid});
    }
    cases.push_back({"no image data", TPngBuilder().Header(2, 2, 8, 2).End(),
                     L"Cannot load image. No image data found in PNG file."});
    cases.push_back({"palette picture without palette", TPngBuilder().Header(1, 1, 8, 3).Data({0, 0}).End(),
                     L"Cannot load image. Palette in PNG file is invalid."});
    // Palette entries are three bytes each, so four bytes can't be a whole number of them.
    cases.push_back({"palette of 4 bytes",
                     TPngBuilder().Header(1, 1, 8, 3).Chunk("PLTE", {1, 2, 3, 4}).Data({0, 0}).End(),
                     L"Cannot load image. Palette in PNG file is invalid."});
    for (const auto& c : cases)
        EXPECT_EQ(LoadError(c.B), c.Expected) << c.What;
}

// Long thin pictures and ones of more than 16 Mi pixels are valid: only their memory is bounded.
TEST(acPNG, PicturesOfAnyShapeWithinTheMemoryBoundDecode)
{
    // Each side exceeds a round limit by one where it can: 16385 is 2^14 + 1, and 4097 x 4097 is
    // just over 16 Mi pixels.
    const std::pair<uint32_t, uint32_t> sizes[] = {{16385, 1}, {1, 16385}, {100000, 2}, {4097, 4097}};
    for (auto [w, h] : sizes) {
        std::vector<uint8_t> raw;
        raw.reserve(size_t(h) * (w + 1));
        for (uint32_t y = 0; y < h; ++y) {
            raw.push_back(0);
            // Only the very last pixel is lit. Finding it at the bottom right shows that every row
            // was decoded and landed in its place.
            for (uint32_t x = 0; x < w; ++x)
                raw.push_back(uint8_t(x == w - 1 && y == h - 1 ? 200 : 0));
        }
        TPngBuilder b;
        b.Header(w, h, 8, 0).Data(raw).End();
        std::unique_ptr<TPNGGraphic> g;
        ASSERT_NO_THROW(g = Load(b)) << w << " x " << h;
        ASSERT_EQ(g->Width(), int(w));
        ASSERT_EQ(g->Height(), int(h));
        EXPECT_EQ(GetPixel(g->Canvas()->Handle(), int(w) - 1, int(h) - 1), RGB(200, 200, 200))
            << w << " x " << h;
        EXPECT_EQ(GetPixel(g->Canvas()->Handle(), 0, 0), RGB(0, 0, 0)) << w << " x " << h;
    }
}

TEST(acPNG, IndexedPictureUsesItsPalette)
{
    TPngBuilder b;
    b.Header(3, 1, 2, 3)
        .Chunk("PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9})
        .Chunk("tRNS", {0, 128})
        .Data({0, 0x1B})
        .End(); // indexes 0, 1, 2
    auto png = Load(b);
    EXPECT_EQ(png->PixelFormat(), pf4bit);
    // PngPixel gives full alpha even for index 0, whose tRNS value is 0: the transparency is kept
    // beside the picture and not mixed into the pixels.
    EXPECT_EQ(PngPixel(*png, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(PngPixel(*png, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(PngPixel(*png, 2, 0), 0xFF0000FFu);
    // The table goes by the file's own palette index, so entry 1 holds the second tRNS value.
    // Entries past the two that tRNS supplies count as opaque.
    EXPECT_EQ(png->Transparency()[1], 128);
    EXPECT_EQ(png->Transparency()[5], 255);
}

TEST(acPNG, IconsFromPictures)
{
    TPngBuilder b;
    // Opaque red and clear black above; clear white and opaque white below. The lower pair differs
    // only in alpha.
    b.Header(2, 2, 8, 6).Data({0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 0, 255, 255, 255, 255}).End();
    auto png = Load(b);
    HICON icon = PngToIconOnColor(png.get(), clWhite);
    ASSERT_NE(icon, nullptr);
    // Both icon functions hand the icon to the caller, who must destroy it.
    DestroyIcon(icon);
    HICON masked = PngToIcon(png.get(), true);
    ASSERT_NE(masked, nullptr);
    DestroyIcon(masked);
    // Changes the picture in place, so it comes after the icons have been made from it.
    ClearWhiteTransparentPixels(png.get());
    EXPECT_EQ(PngPixel(*png, 0, 1), 0u) << "white with alpha 0 becomes 0";
    EXPECT_EQ(PngPixel(*png, 1, 1), 0xFFFFFFFFu);

    TPngBuilder one;
    one.Header(1, 1, 8, 6).Data({0, 255, 255, 255, 0}).End();
    auto dot = Load(one);
    ClearWhiteTransparentPixels(dot.get());
    EXPECT_EQ(PngPixel(*dot, 0, 0), 0u) << "a one-pixel picture as well";
}

namespace {

// The encoder's side of the five row filters, written out plainly from the format's definition.
std::vector<uint8_t> FilterRows(const std::vector<std::vector<uint8_t>>& Rows, size_t Bpp, int Filter)
{
    std::vector<uint8_t> out;
    // The row above the first one counts as all zeros.
    std::vector<uint8_t> prior(Rows[0].size(), 0);
    for (const auto& r : Rows) {
        out.push_back(uint8_t(Filter));
        for (size_t i = 0; i < r.size(); ++i) {
            // The bytes to the left, above, and above left, each taken one whole pixel back where
            // left is meant. Left of the first pixel they are 0.
            int a = i >= Bpp ? r[i - Bpp] : 0, b = prior[i], c = i >= Bpp ? prior[i - Bpp] : 0;
            // Paeth's distances need int, since p can leave the byte range. With a = 10, b = 20, c
            // = 5, p is 25 and the distances are 15, 5 and 20, so b is chosen. On a tie a goes
            // before b, and b before c; decoders must agree on that order.
            int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            int pred = Filter == 1   ? a
                       : Filter == 2 ? b
                       : Filter == 3 ? (a + b) / 2
                       : Filter == 4 ? (pa <= pb && pa <= pc ? a
                                        : pb <= pc           ? b
                                                             : c)
                                     : 0;
            // The difference wraps modulo 256: sample 3 with prediction 10 is stored as 249, and
            // the decoder gets 249 + 10 = 259, which is 3 again.
            out.push_back(uint8_t(r[i] - pred));
        }
        // The next row is predicted from the unfiltered samples, because those are what the
        // decoder has at that point.
        prior = r;
    }
    return out;
}

} // namespace

// Runs six pixel layouts through five filters, 30 pictures in all, and compares every pixel with
// the samples that went in.
TEST(acPNG, EveryFilterAtEveryPixelSize)
{
    // Colour type and depth giving 1, 2, 3, 4, 6 and 8 bytes per pixel; rows of random samples.
    struct Case {
        int ColorType, Depth;
        size_t Bpp;
    } cases[] = {{0, 8, 1}, {4, 8, 2}, {2, 8, 3}, {6, 8, 4}, {2, 16, 6}, {6, 16, 8}};
    // A fixed seed gives the same samples on each run, so a failure can be repeated.
    std::mt19937 rng(11);
    for (const auto& c : cases)
        for (int filter = 0; filter <= 4; ++filter) {
            const int w = 13, h = 5;
            std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(w * c.Bpp));
            for (auto& r : rows)
                for (auto& v : r)
                    v = uint8_t(rng());
            TPngBuilder b;
            b.Header(w, h, c.Depth, c.ColorType).Data(FilterRows(rows, c.Bpp, filter)).End();
            auto png = Load(b);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* s = &rows[size_t(y)][size_t(x) * c.Bpp];
                    const size_t step = c.Depth == 16 ? 2 : 1; // the high byte of a 16-bit sample
                    auto at = [&](size_t Sample) { return unsigned(s[Sample * step]); };
                    // A 16-bit sample is scaled as a whole, not cut to its high byte: 0x8000 gives
                    // 127, while the high byte alone would be 128.
                    auto scaled = [&](size_t Sample) {
                        return c.Depth == 16
                                   ? unsigned((s[Sample * 2] << 8 | s[Sample * 2 + 1]) * 255u / 65535u)
                                   : at(Sample);
                    };
                    uint32_t expected;
                    // Grey with alpha is expected to look like plain grey: its second sample is
                    // ignored and the pixel is opaque.
                    if (c.ColorType == 0 || c.ColorType == 4)
                        expected = 0xFF000000u | 0x010101u * scaled(0);
                    else
                        expected = ((c.ColorType == 6 ? scaled(3) : 255u) << 24) | (scaled(0) << 16) |
                                   (scaled(1) << 8) | scaled(2);
                    ASSERT_EQ(PngPixel(*png, x, y), expected)
                        << "type " << c.ColorType << " depth " << c.Depth << " filter " << filter << " at "
                        << x << "," << y;
                }
        }
}

// A picture loaded by its ".png" name is read by this decoder, the one the skins are read with.
TEST(acPNG, PictureLoadedByExtensionReachesThisDecoder)
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // The capital extension also checks that the lookup by file name ignores case.
    const String path = String(dir) + L"zv_png_registered.PNG";
    TPngBuilder b;
    b.Header(2, 1, 8, 0).Data({0, 10, 20}).End();
    TMemoryStream m;
    m.WriteBuffer(b.Bytes.data(), int32_t(b.Bytes.size()));
    m.SaveToFile(path);
    TPicture picture;
    picture.LoadFromFile(path);
    DeleteFileW(path.c_str());
    EXPECT_NE(dynamic_cast<TPNGGraphic*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 2);
    EXPECT_EQ(TPicture::FileFormatDescription(L"png"), L"Portable network graphics (skin engine)");
}
