// The windows' images showing one picture share its decoded pixels, a page image decodes its picture only
// when it paints and keeps it packed, and a missing picture is an error that leaves nothing behind.

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <utility>

#include "firewall_ui/PackedPicture.h"
#include "firewall_ui/SharedPictures.h"
#include "firewall_ui/tests/SamePixels.h"
#include "framework/ExtCtrls.h"

TEST(SharedPictures, ImagesShowingOnePictureShareItsPixelsAndTheLastOneFreesThem)
{
    auto png = SharedPng(L"dlgbldelete_fon");
    EXPECT_EQ(std::as_const(*SharedPng(L"dlgbldelete_fon")).ScanLine(0), std::as_const(*png).ScanLine(0))
        << "decoded once";
    auto first = std::make_unique<TImage>(nullptr);
    auto second = std::make_unique<TImage>(nullptr);
    ShowSharedPng(first.get(), L"dlgbldelete_fon");
    ShowSharedPng(second.get(), L"dlgbldelete_fon");
    auto* a = dynamic_cast<TPngImage*>(first->Picture()->Graphic());
    auto* b = dynamic_cast<TPngImage*>(second->Picture()->Graphic());
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->Width(), png->Width());
    const uint32_t* pixels = std::as_const(*png).ScanLine(0);
    EXPECT_EQ(std::as_const(*a).ScanLine(0), pixels);
    EXPECT_EQ(std::as_const(*b).ScanLine(0), pixels);

    // An image that draws on its picture gets a copy of its own; the others keep the picture as it was.
    const uint32_t before = pixels[0];
    a->ScanLine(0)[0] = ~before;
    EXPECT_EQ(pixels[0], before);
    EXPECT_EQ(std::as_const(*b).ScanLine(0)[0], before);

    // Nothing but the images holds the picture: once the last of them lets it go, it is gone, and the next
    // one to show it has it decoded again, the same.
    const auto watched = png->WatchPixels();
    png.reset();
    first.reset();
    EXPECT_FALSE(watched.expired()) << "the second image still shows it";
    second.reset();
    EXPECT_TRUE(watched.expired());
    auto again = SharedPng(L"dlgbldelete_fon");
    EXPECT_EQ(std::as_const(*again).ScanLine(0)[0], before);
}

TEST(SharedPictures, MissingPictureRaisesEveryTime)
{
    EXPECT_THROW(SharedPng(L"no_such_picture"), EResNotFound);
    EXPECT_THROW(SharedPng(L"no_such_picture"), EResNotFound);
}

namespace {

std::unique_ptr<TBitmap> Painted(TImage& Image)
{
    auto bmp = std::make_unique<TBitmap>(Image.Width(), Image.Height(), pf32bit);
    Image.Perform(WM_PAINT, WPARAM(bmp->Canvas()->Handle()));
    GdiFlush();
    return bmp;
}

} // namespace

TEST(SharedPictures, APageImageDecodesItsPictureWhenItFirstPaints)
{
    TSharedPngImage waiting(nullptr);
    TImage shown(nullptr);
    for (TImage* img : {static_cast<TImage*>(&waiting), &shown}) {
        img->SetBounds(0, 0, 60, 40);
        img->SetStretch(true);
    }
    waiting.ShowWhenPainted(L"dlgaccess_fon");
    ShowSharedPng(&shown, L"dlgaccess_fon");
    EXPECT_EQ(waiting.Picture()->Graphic(), nullptr) << "nothing decoded before the image paints";

    auto first = Painted(waiting);
    // What it keeps is the packed picture: a few of its rows, not its decoded pixels.
    auto* packed = dynamic_cast<TPackedPicture*>(waiting.Picture()->Graphic());
    ASSERT_TRUE(packed);
    EXPECT_LT(packed->RowsKept(), packed->Height() / 4);
    auto other = SharedPackedPng(L"dlgaccess_fon");
    EXPECT_FALSE(other->Watch().owner_before(packed->Watch()) || packed->Watch().owner_before(other->Watch()))
        << "shared rows";
    other.reset();
    EXPECT_TRUE(SamePixels(*first, *Painted(shown))) << "painted as an image given its decoded picture";

    // Let go for a window hidden for long, the picture goes with its last holder and comes back whole at the
    // next painting.
    const auto rows = packed->Watch();
    shown.Picture()->SetGraphic(static_cast<TGraphic*>(nullptr));
    waiting.LetPictureGo();
    EXPECT_EQ(waiting.Picture()->Graphic(), nullptr);
    EXPECT_TRUE(rows.expired()) << "the packed picture was freed";
    EXPECT_TRUE(SamePixels(*first, *Painted(waiting))) << "painted again as before";
    ASSERT_TRUE(dynamic_cast<TPackedPicture*>(waiting.Picture()->Graphic()));
    ShowSharedPng(&waiting, L"dlgbldelete_fon");
    waiting.LetPictureGo();
    EXPECT_TRUE(waiting.Picture()->Graphic()) << "a picture given since the painting stays";

    // A picture given while one waits wins, and a picture the program lacks is reported at once.
    TSharedPngImage replaced(nullptr);
    replaced.SetBounds(0, 0, 2, 2);
    replaced.ShowWhenPainted(L"dlgaccess_fon");
    TBitmap own(2, 2, pf32bit);
    replaced.Picture()->SetGraphic(&own);
    Painted(replaced);
    EXPECT_TRUE(dynamic_cast<TBitmap*>(replaced.Picture()->Graphic()));
    replaced.LetPictureGo();
    EXPECT_TRUE(dynamic_cast<TBitmap*>(replaced.Picture()->Graphic())) << "a picture given to it stays";
    EXPECT_THROW(replaced.ShowWhenPainted(L"no_such_picture"), EResNotFound);
}
