// A real bitmap button skinned from a picture family: each state bitmap holds its picture drawn over the
// colour, skinning it again replaces every state, and buttons skinned alike share their state pictures
// while any of them shows them.

#include <gtest/gtest.h>

#include <memory>

#include "firewall_ui/SkinButtons.h"
#include "firewall_ui/tests/SamePixels.h"
#include "framework/Imaging.h"
#include "service_link/uCommon.h"
#include "styled_controls/RzBmpBtn.h"

namespace {

// The picture of resource Name drawn over Color, as the button's state should hold it.
std::unique_ptr<TBitmap> Expected(const wchar_t* Name, TColor Color)
{
    // The reference is drawn from the resource by itself, not taken from SharedPngOnColor, so a
    // comparison with it never sets a shared picture against itself.
    auto bmp = std::make_unique<TBitmap>();
    DrawPngOnColor(PngResource(Name).get(), bmp.get(), Color);
    return bmp;
}

} // namespace

TEST(SkinButtons, EachStateHoldsItsPictureOverTheColourAndASecondSkinReplacesThem)
{
    // No owner is passed, so the unique_ptr alone decides when the button goes.
    auto button = std::make_unique<TRzBmpButton>(nullptr);
    TRzButtonBitmaps& b = *button->Bitmaps();
    // Each row pairs a state's getter, as a pointer to member, with the resource that state should
    // hold, so one loop can check all seven.
    struct {
        TBitmap* (TRzButtonBitmaps::*State)() const;
        const wchar_t* Picture;
    } states[] = {
        {&TRzButtonBitmaps::Up, L"btnwhite3"},        {&TRzButtonBitmaps::UpAndFocused, L"btnwhite3_fk"},
        {&TRzButtonBitmaps::Hot, L"btnwhite3_k"},     {&TRzButtonBitmaps::HotAndFocused, L"btnwhite3_k_fk"},
        {&TRzButtonBitmaps::Down, L"btnwhite3_n"},    {&TRzButtonBitmaps::DownAndFocused, L"btnwhite3_n_fk"},
        {&TRzButtonBitmaps::Disabled, L"btnwhite3_b"}};
    // Both passes skin the same button. A state the second pass failed to replace would still be
    // drawn over RGB(10, 20, 30) and would differ from the picture wanted over RGB(200, 100, 50).
    for (TColor color : {TColor(RGB(10, 20, 30)), TColor(RGB(200, 100, 50))}) {
        SkinBmpButton(button.get(), L"btnwhite3", color);
        for (auto& s : states) {
            auto want = Expected(s.Picture, color);
            EXPECT_TRUE(SamePixels(*(b.*s.State)(), *want)) << s.Picture << " over " << std::hex << color;
        }
    }
    EXPECT_TRUE(b.StayDown()->Empty()) << "a state the family does not name is left alone";
}

TEST(SkinButtons, ButtonsSkinnedAlikeShareEachStatePicture)
{
    const TColor color = TColor(RGB(11, 22, 33));
    auto first = std::make_unique<TRzBmpButton>(nullptr);
    auto second = std::make_unique<TRzBmpButton>(nullptr);
    auto other = std::make_unique<TRzBmpButton>(nullptr);
    SkinBmpButton(first.get(), L"btnblue1", color);
    SkinBmpButton(second.get(), L"btnblue1", color);
    // Only the colour differs from the first two buttons, so the inequality below shows that the
    // colour, and not just the family, decides what is shared.
    SkinBmpButton(other.get(), L"btnblue1", TColor(RGB(33, 22, 11)));
    TRzButtonBitmaps &a = *first->Bitmaps(), &b = *second->Bitmaps();
    for (auto state : {&TRzButtonBitmaps::Up, &TRzButtonBitmaps::UpAndFocused, &TRzButtonBitmaps::Hot,
                       &TRzButtonBitmaps::HotAndFocused, &TRzButtonBitmaps::Down,
                       &TRzButtonBitmaps::DownAndFocused, &TRzButtonBitmaps::Disabled}) {
        // Checked before the pointers are compared, since two null pointers would also be equal
        // and would pass for sharing.
        ASSERT_TRUE(BitmapPresent((a.*state)()));
        EXPECT_EQ((a.*state)(), (b.*state)()) << "one bitmap for both buttons";
        EXPECT_NE((a.*state)(), (other->Bitmaps()->*state)()) << "another colour is another picture";
    }
    // The loop would also pass if one bitmap stood for all seven states; this rules that out.
    EXPECT_NE(a.Up(), a.Hot());
    // Equal pointers say nothing of the content, so one state is compared with its picture too.
    EXPECT_TRUE(SamePixels(*a.Up(), *Expected(L"btnblue1", color)));

    // A family naming one picture for several states shows one bitmap in all of them.
    auto tab = std::make_unique<TRzBmpButton>(nullptr);
    SkinBmpButton(tab.get(), L"tabbtnon", color);
    TRzButtonBitmaps& t = *tab->Bitmaps();
    EXPECT_EQ(t.Up(), t.Hot());
    EXPECT_EQ(t.Up(), t.DownAndFocused());
    EXPECT_NE(t.Up(), t.UpAndFocused());
}

TEST(SkinButtons, ChangingOneButtonsPictureLeavesTheOthersAsTheyWere)
{
    const TColor color = TColor(RGB(12, 34, 56));
    auto first = std::make_unique<TRzBmpButton>(nullptr);
    auto second = std::make_unique<TRzBmpButton>(nullptr);
    SkinBmpButton(first.get(), L"btnwhite3", color);
    SkinBmpButton(second.get(), L"btnwhite3", color);
    // Without this shared start the rest of the test would prove nothing about leaving the other
    // button alone.
    ASSERT_EQ(first->Bitmaps()->Up(), second->Bitmaps()->Up());
    TBitmap* shared = second->Bitmaps()->Up();

    // A new skin, a picture handed over, and one copied in: each replaces the first button's own states.
    SkinBmpButton(first.get(), L"btnwhite3", clRed);
    // The link works on the button it is given: what goes in through states is read back below
    // from first->Bitmaps().
    TBmpButtonLink link(first.get());
    TRzButtonBitmapsLink& states = link.Bitmaps();
    // Take is handed the unique_ptr itself, so the bitmap's ownership passes on with the call.
    states.Take(bbHot, Expected(L"btnblue1_k", clRed));
    auto picture = Expected(L"btnblue1_n", clRed);
    // Assign gets a plain pointer and the test keeps ownership, which lets picture serve as the
    // reference further down.
    states.Assign(bbDown, picture.get());
    // Neither Take nor Assign touched the Up state, so it still shows the red skin, while Hot and
    // Down show the pictures put in after it.
    EXPECT_TRUE(SamePixels(*first->Bitmaps()->Up(), *Expected(L"btnwhite3", clRed)));
    EXPECT_TRUE(SamePixels(*first->Bitmaps()->Hot(), *Expected(L"btnblue1_k", clRed)));
    EXPECT_TRUE(SamePixels(*first->Bitmaps()->Down(), *picture));

    // The same pointer is not enough: a change drawn into the shared bitmap would keep the address
    // and alter the pixels, so those are compared as well.
    EXPECT_EQ(second->Bitmaps()->Up(), shared);
    EXPECT_TRUE(SamePixels(*second->Bitmaps()->Up(), *Expected(L"btnwhite3", color)));
    EXPECT_TRUE(SamePixels(*second->Bitmaps()->Hot(), *Expected(L"btnwhite3_k", color)));
    EXPECT_TRUE(SamePixels(*second->Bitmaps()->Down(), *Expected(L"btnwhite3_n", color)));
}

TEST(SkinButtons, ASharedPictureGoesWithTheLastButtonShowingIt)
{
    const TColor color = TColor(RGB(98, 76, 54));
    auto first = std::make_unique<TRzBmpButton>(nullptr);
    auto second = std::make_unique<TRzBmpButton>(nullptr);
    SkinBmpButton(first.get(), L"yellow", color);
    SkinBmpButton(second.get(), L"yellow", color);
    // Weak pointers watch the pictures without holding them; a shared_ptr kept here would stop
    // them from ever expiring.
    std::weak_ptr<TBitmap> up = first->Bitmaps()->Shared(TButtonBitmapSlot::Up);
    std::weak_ptr<TBitmap> disabled = first->Bitmaps()->Shared(TButtonBitmapSlot::Disabled);
    ASSERT_FALSE(up.expired());
    EXPECT_EQ(second->Bitmaps()->Up(), up.lock().get()) << "the second button shows the same picture";
    first.reset();
    EXPECT_FALSE(up.expired()) << "the second button still shows it";
    // The last holder lets go by being skinned anew, not by being destroyed, so this covers the
    // other way a picture is released.
    SkinBmpButton(second.get(), L"btnwhite3", color);
    EXPECT_TRUE(up.expired()) << "a button skinned anew lets the old pictures go";
    EXPECT_TRUE(disabled.expired());

    // Made again for the next button that shows it, with the same pixels.
    auto third = std::make_unique<TRzBmpButton>(nullptr);
    SkinBmpButton(third.get(), L"yellow", color);
    // The family name and the resource name can differ: the family yellow has btnyellow as its Up
    // picture.
    EXPECT_TRUE(SamePixels(*third->Bitmaps()->Up(), *Expected(L"btnyellow", color)));
    std::weak_ptr<TBitmap> again = third->Bitmaps()->Shared(TButtonBitmapSlot::Up);
    third.reset();
    EXPECT_TRUE(again.expired());
}

// Most states of most buttons are never shown: a skinned button draws a state's picture when the state is
// first shown, and until then holds none.
TEST(SkinButtons, AStatePictureIsDrawnWhenTheStateIsFirstShown)
{
    // No other test in this file uses this colour, so no other button here can be holding the
    // picture watched below.
    const TColor color = TColor(RGB(13, 57, 91));
    auto button = std::make_unique<TRzBmpButton>(nullptr);
    SkinBmpButton(button.get(), L"btnwhite3", color);
    // The returned shared_ptr dies at the end of this statement. The weak pointer would outlive it
    // only if the button already held the same picture, so expired means the button had none.
    std::weak_ptr<TBitmap> hot = SharedPngOnColor(L"btnwhite3_k", color);
    EXPECT_TRUE(hot.expired()) << "the button made its hot picture before it was shown";
    // Asking for the state is what makes its picture, and the button then keeps it alive behind
    // this plain pointer.
    TBitmap* shown = button->Bitmaps()->Hot();
    // Getting the same object by name and colour shows that the button took the shared picture and
    // drew no private one.
    EXPECT_EQ(SharedPngOnColor(L"btnwhite3_k", color).get(), shown);
    EXPECT_TRUE(SamePixels(*shown, *Expected(L"btnwhite3_k", color)));
}

TEST(SkinButtons, ProgramPicturesAreSharedByNameInAnyCase)
{
    std::shared_ptr<TBitmap> a = SharedPngBitmap(L"o_RES");
    std::shared_ptr<TBitmap> b = SharedPngBitmap(L"O_res");
    EXPECT_EQ(a, b);
    TBitmap copy;
    copy.Assign(PngResource(L"o_RES").get());
    EXPECT_TRUE(SamePixels(*a, copy)) << "the pixels a copy of the picture would have";
    // SamePixels compares size, pixel format and bytes but not the alpha format, so that is
    // checked apart.
    EXPECT_EQ(a->AlphaFormat(), copy.AlphaFormat());
    EXPECT_NE(SharedPngOnColor(L"o_RES", clWhite), a) << "drawn over a colour is another picture";
    std::weak_ptr<TBitmap> watch = a;
    // Both a and b hold the picture, so both must let go before it can expire.
    a.reset();
    b.reset();
    EXPECT_TRUE(watch.expired());
    // Asked twice, because an empty entry left by the first failure could make the second call
    // return instead of throwing.
    EXPECT_THROW(SharedPngBitmap(L"no_such_picture"), EResNotFound);
    EXPECT_THROW(SharedPngBitmap(L"no_such_picture"), EResNotFound) << "a failure keeps nothing";
}
