// The windows' images showing one picture share its decoded pixels, a page image decodes its picture only
// when it paints, and a missing picture is an error that leaves nothing behind.

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <utility>

#include "firewall_ui/SharedPictures.h"
#include "firewall_ui/tests/SamePixels.h"
#include "framework/ExtCtrls.h"

TEST(SharedPictures, ImagesShowingOnePictureShareItsPixels)
{
    const TPngImage& png = SharedPng(L"dlgbldelete_fon");
    EXPECT_EQ(&SharedPng(L"dlgbldelete_fon"), &png) << "decoded once";
    auto first = std::make_unique<TImage>(nullptr);
    auto second = std::make_unique<TImage>(nullptr);
    ShowSharedPng(first.get(), L"dlgbldelete_fon");
    ShowSharedPng(second.get(), L"dlgbldelete_fon");
    auto* a = dynamic_cast<TPngImage*>(first->Picture()->Graphic());
    auto* b = dynamic_cast<TPngImage*>(second->Picture()->Graphic());
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->Width(), png.Width());
    EXPECT_EQ(std::as_const(*a).ScanLine(0), png.ScanLine(0));
    EXPECT_EQ(std::as_const(*b).ScanLine(0), png.ScanLine(0));

    // An image that draws on its picture gets a copy of its own; the others keep the picture as it was.
    const uint32_t before = png.ScanLine(0)[0];
    a->ScanLine(0)[0] = ~before;
    EXPECT_EQ(png.ScanLine(0)[0], before);
    EXPECT_EQ(std::as_const(*b).ScanLine(0)[0], before);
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
    auto* png = dynamic_cast<TPngImage*>(waiting.Picture()->Graphic());
    ASSERT_TRUE(png);
    EXPECT_EQ(std::as_const(*png).ScanLine(0), SharedPng(L"dlgaccess_fon").ScanLine(0)) << "shared pixels";
    EXPECT_TRUE(SamePixels(*first, *Painted(shown))) << "painted as an image given its picture at once";

    // A picture given while one waits wins, and a picture the program lacks is reported at once.
    TSharedPngImage replaced(nullptr);
    replaced.SetBounds(0, 0, 2, 2);
    replaced.ShowWhenPainted(L"dlgaccess_fon");
    TBitmap own(2, 2, pf32bit);
    replaced.Picture()->SetGraphic(&own);
    Painted(replaced);
    EXPECT_TRUE(dynamic_cast<TBitmap*>(replaced.Picture()->Graphic()));
    EXPECT_THROW(replaced.ShowWhenPainted(L"no_such_picture"), EResNotFound);
}
