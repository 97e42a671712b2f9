// A real bitmap button skinned from a picture family: each state bitmap holds its picture drawn over the
// colour, and skinning it again replaces every state.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "firewall_ui/SkinButtons.h"
#include "framework/Imaging.h"
#include "service_link/uCommon.h"
#include "styled_controls/RzBmpBtn.h"

namespace {

// The picture of resource Name drawn over Color, as the button's state should hold it.
std::unique_ptr<TBitmap> Expected(const wchar_t* Name, TColor Color)
{
    auto bmp = std::make_unique<TBitmap>();
    DrawPngOnColor(PngResource(Name).get(), bmp.get(), Color);
    return bmp;
}

bool SamePixels(TBitmap& A, TBitmap& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat())
        return false;
    for (int y = 0; y < A.Height(); ++y)
        if (std::memcmp(A.ScanLine(y), B.ScanLine(y), size_t(A.Width()) * 4) != 0)
            return false;
    return true;
}

} // namespace

TEST(SkinButtons, EachStateHoldsItsPictureOverTheColourAndASecondSkinReplacesThem)
{
    auto button = std::make_unique<TRzBmpButton>(nullptr);
    TRzButtonBitmaps& b = *button->Bitmaps();
    struct {
        TBitmap* State;
        const wchar_t* Picture;
    } states[] = {{b.Up(), L"btnwhite3"},           {b.UpAndFocused(), L"btnwhite3_fk"},
                  {b.Hot(), L"btnwhite3_k"},        {b.HotAndFocused(), L"btnwhite3_k_fk"},
                  {b.Down(), L"btnwhite3_n"},       {b.DownAndFocused(), L"btnwhite3_n_fk"},
                  {b.Disabled(), L"btnwhite3_b"}};
    for (TColor color : {TColor(RGB(10, 20, 30)), TColor(RGB(200, 100, 50))}) {
        SkinBmpButton(button.get(), L"btnwhite3", color);
        for (auto& s : states) {
            auto want = Expected(s.Picture, color);
            EXPECT_TRUE(SamePixels(*s.State, *want)) << s.Picture << " over " << std::hex << color;
        }
    }
    EXPECT_TRUE(b.StayDown()->Empty()) << "a state the family does not name is left alone";
}
