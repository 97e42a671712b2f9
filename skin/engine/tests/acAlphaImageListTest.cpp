// Tests of the alpha image list: PNG files kept with their alpha, resampled to the list's size, the
// format check, the load error text, the alpha repair and frames of DrawImageListItem.

#include <gtest/gtest.h>

#include <cstdio>

#include "framework/Files.h"
#include "skin/engine/acAlphaImageList.h"
#include "skin/engine/tests/Bitmaps32.h"
#include "skin/engine/tests/PngBuilder.h"

namespace {

// An RGBA PNG of W x H: left half opaque red, right half transparent.
std::vector<uint8_t> HalfRedPng(int W, int H)
{
    std::vector<uint8_t> raw;
    for (int y = 0; y < H; ++y) {
        raw.push_back(0);
        for (int x = 0; x < W; ++x) {
            bool left = x < W / 2;
            raw.insert(raw.end(), {uint8_t(left ? 255 : 0), 0, 0, uint8_t(left ? 255 : 0)});
        }
    }
    return TPngBuilder().Header(uint32_t(W), uint32_t(H), 8, 6).Data(raw).End().Bytes;
}

String WriteTemp(const String& Name, const std::vector<uint8_t>& Bytes)
{
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    String path = String(dir) + Name;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, Bytes.data(), DWORD(Bytes.size()), &written, nullptr);
    CloseHandle(h);
    return path;
}

} // namespace

TEST(acAlphaImageList, PngKeepsItsAlphaAndIsResampledToTheListSize)
{
    TsAlphaImageList list(nullptr, 16, 16);
    String exact = WriteTemp(L"zv_ail_16.png", HalfRedPng(16, 16));
    String big = WriteTemp(L"zv_ail_32.png", HalfRedPng(32, 32));
    ASSERT_TRUE(list.TryLoadFromFile(exact));
    ASSERT_TRUE(list.TryLoadFromFile(big));
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items()->Count(), 2);
    TBitmap img;
    ASSERT_TRUE(list.GetBitmap32(0, &img));
    EXPECT_EQ(img.Width(), 16);
    EXPECT_EQ(Px(img, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(Px(img, 13, 2) >> 24, 0u);
    TBitmap scaled;
    ASSERT_TRUE(list.GetBitmap32(1, &scaled));
    EXPECT_EQ(scaled.Width(), 16);
    EXPECT_EQ(scaled.Height(), 16);
    EXPECT_GE(Px(scaled, 2, 8) >> 24, 250u); // the Mitchell filter rounds near the edge
    EXPECT_LE(Px(scaled, 14, 8) >> 24, 5u);
    EXPECT_FALSE(list.GetBitmap32(2, &img));
    EXPECT_FALSE(list.GetBitmap32(-1, &img));
    DeleteFileW(exact.c_str());
    DeleteFileW(big.c_str());
}

TEST(acAlphaImageList, UnknownFilesAreRefusedWithTheMessage)
{
    TsAlphaImageList list(nullptr, 16, 16);
    String text = WriteTemp(L"zv_ail.txt", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    // Exactly the eight signature bytes: too short to be a PNG.
    String eight = WriteTemp(L"zv_ail8.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    String shown;
    auto old = TsAlphaImageList::ShowLoadError;
    TsAlphaImageList::ShowLoadError = [&](const String& T) { shown = T; };
    list.LoadFromFile(text);
    EXPECT_EQ(shown, L"Cannot load " + text + L"\r\nInvalid or unexpected image format.");
    EXPECT_FALSE(list.TryLoadFromFile(eight));
    EXPECT_FALSE(list.TryLoadFromFile(L"c:\\no\\such\\file.png"));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Items()->Count(), 0);
    TsAlphaImageList::ShowLoadError = old;
    DeleteFileW(text.c_str());
    DeleteFileW(eight.c_str());
}

TEST(acAlphaImageList, AlphaRepairKeepsTheBottomLeftColourClear)
{
    auto b = Bitmap32(3, 2, 0x00123456);
    Px(*b, 0, 1) = 0x00FFFFFF;
    Px(*b, 2, 0) = 0x00FFFFFF;
    RepairAlpha(b.get());
    EXPECT_EQ(Px(*b, 1, 1), 0xFF123456u);
    EXPECT_EQ(Px(*b, 2, 0), 0x00FFFFFFu);
    // Any alpha at all: nothing changes.
    auto c = Bitmap32(2, 2, 0x00123456);
    Px(*c, 1, 1) = 0x01123456;
    RepairAlpha(c.get());
    EXPECT_EQ(Px(*c, 0, 0), 0x00123456u);
}

TEST(acAlphaImageList, DrawImageListItemDrawsTheFrameAskedForOrTheLast)
{
    // A 64 x 16 list image of four 16-pixel frames; frame 3 is the right quarter.
    std::vector<uint8_t> raw;
    for (int y = 0; y < 16; ++y) {
        raw.push_back(0);
        for (int x = 0; x < 64; ++x)
            raw.insert(raw.end(), {uint8_t(x >= 48 ? 255 : 0), 0, uint8_t(x >= 48 ? 0 : 255), 255});
    }
    String path = WriteTemp(L"zv_ail_frames.png", TPngBuilder().Header(64, 16, 8, 6).Data(raw).End().Bytes);
    TsAlphaImageList list(nullptr, 64, 16);
    ASSERT_TRUE(list.TryLoadFromFile(path));
    auto dst = Bitmap32(20, 20, 0);
    TSize size;
    DrawImageListItem(&list, dst.get(), 2, 2, 0, 0, clNone, 7, 4, false, size);
    EXPECT_EQ(size, TSize(16, 16));
    EXPECT_EQ(Px(*dst, 5, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Px(*dst, 1, 1), 0u);
    DrawImageListItem(&list, dst.get(), 0, 0, 5, 0, clNone, 0, 4, false, size); // no such image
    EXPECT_EQ(size, TSize());
    DeleteFileW(path.c_str());
}

// Code that only knows image lists draws through Draw; the list then draws from its own picture with its
// alpha, not from the system list it generated for others.
TEST(acAlphaImageList, DrawGoesThroughTheListsOwnPictures)
{
    String path = WriteTemp(L"zv_ail_draw.png", HalfRedPng(16, 16));
    TsAlphaImageList list(nullptr, 16, 16);
    ASSERT_TRUE(list.TryLoadFromFile(path));
    DeleteFileW(path.c_str());
    // The system list's copy made green behind the list's back: only a draw from the system list shows it.
    TBitmap green(16, 16, pf32bit);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            Px(green, x, y) = 0xFF00FF00u;
    ASSERT_TRUE(ImageList_Replace(list.Handle(), 0, green.Handle(), nullptr));

    auto dst = Bitmap32(20, 20, 0xFFFFFFFF);
    list.Draw(dst->Canvas(), 2, 2, 0);
    EXPECT_EQ(Px(*dst, 4, 8) & 0xFFFFFF, 0xFF0000u) << "the opaque red half";
    EXPECT_EQ(Px(*dst, 14, 8) & 0xFFFFFF, 0xFFFFFFu) << "the transparent half shows what was there";
    EXPECT_EQ(Px(*dst, 1, 1) & 0xFFFFFF, 0xFFFFFFu);
}
