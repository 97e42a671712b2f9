// Tests of the row blending routines and of blending rectangles into 32-bit DIB sections.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "treeview/AlphaBlend.h"
#include "treeview/DataTreeTypes.h"

namespace {

// A DIB section of the given depth selected into its own memory DC; Height < 0 makes it top-down.
struct TDib {
    HDC DC = CreateCompatibleDC(nullptr);
    HBITMAP Bitmap = nullptr;
    HGDIOBJ Old = nullptr;
    void* Bits = nullptr;
    int Width, Height;
    TDib(int W, int H, int Bpp = 32) : Width(W), Height(H)
    {
        // A positive height stores the bottom row first and a negative one the top row first. The
        // bitmap must be selected into the DC, since the blending routine is handed only DCs.
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
        bi.bmiHeader.biWidth = W;
        bi.bmiHeader.biHeight = H;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = WORD(Bpp);
        Bitmap = CreateDIBSection(DC, &bi, DIB_RGB_COLORS, &Bits, nullptr, 0);
        Old = SelectObject(DC, Bitmap);
    }
    // The old bitmap goes back first, because a bitmap cannot be deleted while it is selected into
    // a DC.
    ~TDib()
    {
        SelectObject(DC, Old);
        DeleteObject(Bitmap);
        DeleteDC(DC);
    }
    // Pixel (X, Y) counted from the top, whichever way the rows are stored.
    uint32_t& At(int X, int Y)
    {
        int line = Height > 0 ? Height - Y - 1 : Y;
        return static_cast<uint32_t*>(Bits)[line * Width + X];
    }
};

// Lane 0 is the lowest byte, blue in a DIB pixel, and lane 3 the highest, which holds the alpha.
uint8_t Byte(uint32_t P, int I)
{
    return uint8_t(P >> (8 * I));
}

// Reference formula for one byte. D * 256 keeps the sum from going negative for alphas up to 255,
// so the division always rounds down: S 0, D 255, A 255 gives 255 / 256 = 0. The bias is added
// after the division and the result is then clamped to a byte.
int ExpectedConstant(int S, int D, int A, int Bias)
{
    return std::clamp((D * 256 + (S - D) * A) / 256 + Bias, 0, 255);
}

// Pixel pairs (source, destination) covering black, white, equal and crossing bytes in every lane.
const uint32_t Sources[] = {0x00000000, 0xFFFFFFFF, 0x80FF4000, 0x7F01FE80, 0xC0123456, 0x10EFCDAB};
const uint32_t Destinations[] = {0xFFFFFFFF, 0x00000000, 0x80FF4000, 0x407FFF01, 0x9AABCDEF};

} // namespace

TEST(AlphaBlend, ConstantAlphaBlendsEveryByteWithDivisor256AndSaturatedBias)
{
    const int alphas[] = {0, 1, 127, 128, 255};
    // Biases of 300 and -300 must drive every byte to 255 or 0. The last two probe 16-bit
    // arithmetic: 32512 + 255 is 32767, the largest signed 16-bit value, and -32768 is the
    // smallest.
    const int biases[] = {0, -1, 5, -300, 300, 32512, -32768};
    for (uint32_t s : Sources)
        for (uint32_t d : Destinations)
            for (int a : alphas)
                for (int b : biases) {
                    // The row is blended in place, so each combination starts from a fresh copy of
                    // the destination.
                    uint32_t out = d;
                    BlendRowConstantAlpha(&s, &out, 1, a, b);
                    for (int i = 0; i < 4; ++i)
                        ASSERT_EQ(Byte(out, i), ExpectedConstant(Byte(s, i), Byte(d, i), a, b))
                            << std::hex << s << " over " << d << std::dec << " alpha " << a << " bias " << b;
                }
    // The divisor is 256: full alpha stops one short of a brighter source.
    uint32_t s = 0x000000FF, d = 0;
    BlendRowConstantAlpha(&s, &d, 1, 255, 0);
    // 255 * 255 / 256 is 254, or FE.
    EXPECT_EQ(d, 0xFEu);
}

TEST(AlphaBlend, PerPixelAndMasterAlphaTakeTheSourceAlphaByte)
{
    const int masters[] = {0, 128, 255};
    const int biases[] = {0, 10, -10};
    for (uint32_t s : Sources)
        for (uint32_t d : Destinations)
            for (int b : biases) {
                uint32_t out = d;
                BlendRowPerPixelAlpha(&s, &out, 1, b);
                for (int i = 0; i < 4; ++i)
                    ASSERT_EQ(Byte(out, i), ExpectedConstant(Byte(s, i), Byte(d, i), Byte(s, 3), b));
                for (int m : masters) {
                    out = d;
                    BlendRowMasterAlpha(&s, &out, 1, m, b);
                    // The two alphas are multiplied and rounded down before blending: a source
                    // alpha of 0x80 with master 128 gives 64, and 0xFF with 255 gives 254.
                    int a = Byte(s, 3) * m / 256;
                    for (int i = 0; i < 4; ++i)
                        ASSERT_EQ(Byte(out, i), ExpectedConstant(Byte(s, i), Byte(d, i), a, b));
                }
            }
}

TEST(AlphaBlend, WithColorBlendsTheColourInPixelOrderAndTheFourthByteTowardsZero)
{
    const int colors[] = {0x000000, 0xFFFFFF, 0x0000FF, 0x123456, 0xFF8000};
    const int alphas[] = {0, 64, 128, 255};
    for (uint32_t d : Destinations)
        for (int c : colors)
            for (int a : alphas) {
                uint32_t out = d;
                BlendRowWithColor(&out, 1, a, c);
                // A COLORREF has red in its low byte while the pixel has blue there, so the outer
                // lanes are swapped. The fourth lane blends with 0 and therefore fades as alpha
                // grows.
                const int lane[4] = {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, 0};
                for (int i = 0; i < 4; ++i)
                    ASSERT_EQ(Byte(out, i), (Byte(d, i) * (256 - a) + lane[i] * a) / 256);
            }
    uint32_t black = 0;
    BlendRowWithColor(&black, 1, 128, 0x30C0FE); // COLORREF: red FE, green C0, blue 30
    // Half of FE, C0 and 30 is 7F, 60 and 18, with red now in the third byte.
    EXPECT_EQ(black, 0x007F6018u);
}

TEST(AlphaBlend, RowBlendersWorkOnEveryPixelOfTheRow)
{
    // Seven pixels leave a remainder for a routine that works in groups of two or four.
    std::vector<uint32_t> src(7), dst(7, 0x00000000);
    // The multiplication copies one value into all four bytes; the largest is 180, so nothing
    // carries into the next lane. Alpha 128 over black must then give exactly half, such as 90 for
    // 180.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = 0x01010101u * uint32_t(i * 30);
    BlendRowConstantAlpha(src.data(), dst.data(), 7, 128, 0);
    for (size_t i = 0; i < src.size(); ++i)
        EXPECT_EQ(dst[i], 0x01010101u * uint32_t(i * 30 / 2)) << i;
}

TEST(AlphaBlend, RectBlendsTheSameRectangleOfBottomUpAndTopDownSections)
{
    for (int sign : {1, -1}) {
        TDib src(8, 6 * sign), dst(10, 7 * sign);
        // Each source pixel gets a value made from its position, green from x and blue from y, so
        // a shifted or flipped copy shows up as a wrong colour.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                src.At(x, y) = 0x80000000u | uint32_t(x * 16) << 8 | uint32_t(y * 40);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 10; ++x)
                dst.At(x, y) = 0x00FFFFFF;
        // The rectangle is in source coordinates and the point is where its corner lands. Source
        // (1,2) goes to (5,3) and source (3,4) to (7,5), so columns 5 to 7 and rows 3 to 5 change.
        RECT r{1, 2, 4, 5};
        AlphaBlendRect(src.DC, dst.DC, r, POINT{5, 3}, abmConstantAlpha, 128, 0);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 10; ++x) {
                uint32_t expected = 0x00FFFFFF;
                if (x >= 5 && x < 8 && y >= 3 && y < 6) {
                    uint32_t s = src.At(x - 5 + 1, y - 3 + 2), out = 0x00FFFFFF;
                    // The expected value comes from the row routine tested above, so this test is
                    // about placement and not about arithmetic.
                    BlendRowConstantAlpha(&s, &out, 1, 128, 0);
                    expected = out;
                }
                ASSERT_EQ(dst.At(x, y), expected) << "sign " << sign << " at " << x << "," << y;
            }
        // The colour mode works on R of the destination alone.
        RECT c{0, 0, 2, 1};
        // No source DC is needed in this mode. White blended half with black gives 255 * 128 / 256
        // = 127, or 7F, in the two pixels of the rectangle.
        AlphaBlendRect(nullptr, dst.DC, c, POINT{0, 0}, abmMasterAlphaAndColor, 128, 0x000000);
        EXPECT_EQ(dst.At(0, 0), 0x007F7F7Fu);
        EXPECT_EQ(dst.At(1, 0), 0x007F7F7Fu);
        EXPECT_EQ(dst.At(2, 0), 0x00FFFFFFu);
        EXPECT_EQ(dst.At(0, 1), 0x00FFFFFFu);
    }
}

// In this mode the target's X moves the place where the source is read, not where the result is
// written.
TEST(AlphaBlend, MasterAlphaRowsStartAtTargetXInTheSourceAndAtZeroInTheDestination)
{
    TDib src(4, 1), dst(4, 1);
    for (int x = 0; x < 4; ++x) {
        // The low bytes are 0, 60, 120 and 180, which tells the source pixels apart.
        src.At(x, 0) = 0xFF000000u | uint32_t(x * 60);
        dst.At(x, 0) = 0;
    }
    AlphaBlendRect(src.DC, dst.DC, RECT{0, 0, 2, 1}, POINT{2, 0}, abmMasterAlpha, 256 - 1, 0);
    // Alpha (255 * 255) div 256 = 254 applied to source pixels 2 and 3, written to pixels 0 and 1.
    EXPECT_EQ(dst.At(0, 0) & 0xFF, 120u * 254 / 256);
    EXPECT_EQ(dst.At(1, 0) & 0xFF, 180u * 254 / 256);
    // Pixel 2 is where the target point lies, yet it stays untouched.
    EXPECT_EQ(dst.At(2, 0), 0u);
}

TEST(AlphaBlend, FailsWithoutA32BitSectionAndDoesNothingForAnEmptyRectangle)
{
    TDib deep(4, 4), shallow(4, 4, 24);
    HDC plain = CreateCompatibleDC(nullptr); // only the stock 1x1 bitmap, not a section
    // Returns the text of the assertion, or "no error" when nothing was raised, so that a missing
    // exception fails the comparison with a readable message.
    auto message = [](auto&& Call) {
        try {
            Call();
        } catch (const EDataTreeAssertion& E) {
            return E.Message;
        }
        return String(L"no error");
    };
    String m = message([&] {
        AlphaBlendRect(deep.DC, shallow.DC, RECT{0, 0, 1, 1}, POINT{}, abmConstantAlpha, 1, 0);
    });
    // rfind from position 0 tests for a prefix, so the message may carry more text behind it.
    EXPECT_EQ(m.rfind(L"Alpha blending error: bitmap must use 32 bpp.", 0), 0u) << m;
    m = message([&] {
        AlphaBlendRect(nullptr, plain, RECT{0, 0, 1, 1}, POINT{}, abmMasterAlphaAndColor, 1, 0);
    });
    EXPECT_EQ(m.rfind(L"Alpha blending DC error: no bitmap available.", 0), 0u) << m;
    // Left and right are both 2, so the rectangle is empty and a DC without a section raises no
    // error.
    EXPECT_NO_THROW(AlphaBlendRect(plain, plain, RECT{2, 2, 2, 5}, POINT{}, abmConstantAlpha, 1, 0));
    DeleteDC(plain);
}

TEST(AlphaBlend, ScanlineAddressFollowsTheRowOrderOfTheSection)
{
    // Three rows of three 4-byte pixels, 12 bytes each. Bottom-up, the top row is the last one, at
    // offset 24; with a negative height it is the first.
    alignas(4) uint8_t bits[3 * 12];
    EXPECT_EQ(ScanlineAddress(bits, 3, 3, 0), bits + 24);
    EXPECT_EQ(ScanlineAddress(bits, 3, -3, 0), bits);
    EXPECT_EQ(ScanlineAddress(bits, 3, -3, 2), bits + 24);
}

// The pixels of a one-row section fill exactly one page of a file mapping, so a row written above or below
// the bitmap lands outside any mapped memory and faults instead of corrupting something unnoticed.
TEST(AlphaBlend, RectReachingPastTheBitmapTouchesOnlyItsPixels)
{
    constexpr int width = 1024;
    HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, width * 4, nullptr);
    ASSERT_NE(section, nullptr);
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(bi.bmiHeader), width, 1, 1, 32, BI_RGB};
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    // The pixels lie at offset 0 of the mapping, and 1024 pixels of 4 bytes make 4096 bytes.
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, section, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    auto* pixels = static_cast<uint32_t*>(bits);
    std::fill(pixels, pixels + width, 0x00FFFFFFu);
    // The rectangle sticks out by 40 pixels on both sides and by three rows above and below the
    // single row. The first and last pixels must still be blended.
    AlphaBlendRect(nullptr, dc, RECT{-40, -3, width + 40, 4}, POINT{0, 0}, abmMasterAlphaAndColor, 128, 0);
    EXPECT_EQ(pixels[0], 0x007F7F7Fu);
    EXPECT_EQ(pixels[width - 1], 0x007F7F7Fu);
    // Image to image: the source reaches below the destination and the target lies left of it.
    TDib src(width, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < width; ++x)
            src.At(x, y) = 0;
    // The target shifts the image 8 pixels to the left, so source columns 8 to 1023 land on 0 to
    // 1015. Those go from 127 to 127 * 128 / 256 = 63, or 3F, and the last 8 pixels keep 7F.
    AlphaBlendRect(src.DC, dc, RECT{0, 0, width, 4}, POINT{-8, 0}, abmConstantAlpha, 128, 0);
    EXPECT_EQ(pixels[0], 0x003F3F3Fu);
    EXPECT_EQ(pixels[width - 9], 0x003F3F3Fu);
    EXPECT_EQ(pixels[width - 8], 0x007F7F7Fu);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    // Deleting the bitmap does not close a mapping handle supplied by the caller, so it is closed
    // here, after the bitmap is gone.
    CloseHandle(section);
}
