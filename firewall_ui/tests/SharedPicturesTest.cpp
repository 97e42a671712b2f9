// The windows' images showing one picture share its decoded pixels, and a missing picture is an error that
// leaves nothing behind.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "firewall_ui/SharedPictures.h"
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
