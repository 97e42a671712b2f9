// A packed picture keeps few rows of the windows' backgrounds, packed as the file inflates, and draws exactly
// what the decoded picture draws: at its own size, within a clip, stretched and with an opacity.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "firewall_ui/PackedPicture.h"
#include "firewall_ui/tests/SamePixels.h"
#include "framework/Imaging.h"

namespace {

// Graphic drawn into Rect over a patterned ground (so every blend shows), with Clip applied when given.
std::unique_ptr<TBitmap> DrawnOver(TGraphic& Graphic, int W, int H, const TRect& Rect, uint8_t Opacity,
                                   const RECT* Clip)
{
    auto bmp = std::make_unique<TBitmap>(W, H, pf32bit);
    for (int y = 0; y < H; ++y) {
        auto* row = static_cast<uint32_t*>(bmp->ScanLine(y));
        for (int x = 0; x < W; ++x)
            row[x] = 0xFF000000u | uint32_t((x * 7 + y * 13) & 0xFF) << 16 | uint32_t((x ^ y) & 0xFF);
    }
    HDC dc = bmp->Canvas()->Handle();
    if (Clip)
        IntersectClipRect(dc, Clip->left, Clip->top, Clip->right, Clip->bottom);
    Graphic.DrawTransparent(bmp->Canvas(), Rect, Opacity);
    SelectClipRgn(dc, nullptr);
    GdiFlush();
    return bmp;
}

} // namespace

TEST(PackedPicture, DrawsTheDecodedPicturesPixelsFromFewRows)
{
    struct TCase {
        const wchar_t* Name;
        int MostRowsKept; // what the packing must come down to
    };
    // The main window's background and Overview body, a page with a gradient, a dialog's ground.
    for (const TCase& c : {TCase{L"fon", 60}, TCase{L"tabmainbody", 40}, TCase{L"aboutbody", 200},
                           TCase{L"dlgaccess_fon", 50}}) {
        SCOPED_TRACE(c.Name);
        auto png = PngResource(c.Name);
        const auto file = LoadResourceBytes(nullptr, c.Name, RT_RCDATA);
        auto streamed = TPackedPicture::FromPlainPng(file.data(), file.size());
        ASSERT_TRUE(streamed);
        TPackedPicture& packed = *streamed;
        const int w = png->Width(), h = png->Height();
        ASSERT_EQ(packed.Width(), w);
        ASSERT_EQ(packed.Height(), h);
        EXPECT_LE(packed.RowsKept(), c.MostRowsKept);

        const RECT partial{w / 3, h / 2 - 7, w / 3 + 40, h / 2 + 9}, corner{0, 0, 12, 12};
        struct TDraw {
            TRect Rect;
            uint8_t Opacity;
            const RECT* Clip;
        };
        for (const TDraw& d :
             {TDraw{TRect(3, 5, 3 + w, 5 + h), 255, nullptr}, TDraw{TRect(0, 0, w, h), 255, &partial},
              TDraw{TRect(3, 5, 3 + w, 5 + h), 255, &corner}, TDraw{TRect(0, 0, w, h), 100, nullptr},
              TDraw{TRect(2, 2, 2 + w / 2, 2 + h / 3), 255, nullptr},
              TDraw{TRect(0, 0, w + 9, h + 4), 200, nullptr}})
            EXPECT_TRUE(SamePixels(*DrawnOver(packed, w + 10, h + 10, d.Rect, d.Opacity, d.Clip),
                                   *DrawnOver(*png, w + 10, h + 10, d.Rect, d.Opacity, d.Clip)))
                << d.Rect.left << "," << d.Rect.top << " " << d.Rect.Width() << "x" << d.Rect.Height()
                << " at " << int(d.Opacity) << (d.Clip ? " clipped" : "");
    }
}

TEST(PackedPicture, KeepsEveryRowOfAPictureWithoutRepeatsAndCopiesShareThem)
{
    // Rows that never repeat, and repeats that are not next to each other, are kept each.
    TPngImage png;
    png.SetSize(5, 6);
    const uint32_t rows[6] = {0xFF102030, 0x80FFFFFF, 0xFF102030, 0x00000000, 0x00000000, 0x40A0B0C0};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x)
            png.ScanLine(y)[x] = rows[y] + uint32_t(x == 2 && y == 1);
    TPackedPicture packed(png);
    EXPECT_EQ(packed.RowsKept(), 6) << "a repeated row kept twice, as its band";
    EXPECT_TRUE(SamePixels(*DrawnOver(packed, 9, 9, TRect(1, 2, 6, 8), 255, nullptr),
                           *DrawnOver(png, 9, 9, TRect(1, 2, 6, 8), 255, nullptr)));

    TPackedPicture copy;
    copy.Assign(&packed);
    EXPECT_FALSE(copy.Watch().owner_before(packed.Watch()) || packed.Watch().owner_before(copy.Watch()))
        << "the copy shares the rows";
    EXPECT_THROW(copy.SetWidth(3), EInvalidGraphicOperation);
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
}

TEST(PackedPicture, FileThatIsNoWholePlainPngIsLeftToTheDecoder)
{
    const auto file = LoadResourceBytes(nullptr, L"tabmainbody", RT_RCDATA);
    ASSERT_TRUE(TPackedPicture::FromPlainPng(file.data(), file.size()));
    auto flipped = file;
    flipped[flipped.size() / 2] ^= 0x10;
    auto withRowsMissing = file;
    // The IEND chunk moved up over the end of the pixel data: whole chunks, the rows cut short.
    const size_t iend = file.size() - 12;
    std::copy(file.begin() + long(iend), file.end(), withRowsMissing.begin() + long(iend / 2));
    withRowsMissing.resize(iend / 2 + 12);
    for (const auto& broken :
         {flipped, withRowsMissing, std::vector<uint8_t>(file.begin(), file.begin() + 40)})
        EXPECT_FALSE(TPackedPicture::FromPlainPng(broken.data(), broken.size())) << broken.size();
}
