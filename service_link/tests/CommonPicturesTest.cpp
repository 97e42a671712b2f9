// The picture routines: pictures drawn over a colour, and which picture lands in which state bitmap of a
// button or bevel of an edit, read back from small canvases.

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <memory>
#include <vector>

#include "service_link/FirewallWindows.h"
#include "service_link/uCommon.h"

namespace {

// Straight alpha, top row: opaque blue, transparent, half-transparent white; the picture is 3 x 2.
std::unique_ptr<TBitmap> Picture(int Width = 3, int Height = 2)
{
    auto bmp = std::make_unique<TBitmap>(Width, Height, pf32bit);
    // GDI may hold drawing calls back in a batch, so they are finished before the pixels are
    // written behind its back.
    GdiFlush();
    for (int y = 0; y < Height; ++y) {
        auto* row = static_cast<uint32_t*>(bmp->ScanLine(y));
        // Each word is 0xAARRGGBB. Column 1 has alpha 0 but carries a colour, so a blend that
        // ignores alpha shows up as 0x123456. Columns from 2 on are white with alpha 0x80, however
        // wide the picture is, and all rows are alike.
        for (int x = 0; x < Width; ++x)
            row[x] = x == 0 ? 0xFF0000FF : x == 1 ? 0x00123456 : 0x80FFFFFF;
    }
    // Set only after the loop, when every pixel holds its final straight-alpha value.
    bmp->SetAlphaFormat(afDefined);
    return bmp;
}

// The result is a COLORREF (0x00BBGGRR), so compare it with RGB() and not with the 0xAARRGGBB
// words above. Outside the bitmap GetPixel gives CLR_INVALID, which equals no RGB() value.
COLORREF PixelOf(TBitmap& Bmp, int X, int Y)
{
    GdiFlush();
    return GetPixel(Bmp.Canvas()->Handle(), X, Y);
}

// Hands out pictures whose width tells which name was asked for, and records the names.
struct TLoader {
    std::vector<String> Asked;
    std::map<String, int> Widths;
    // The function returned captures this loader, which must therefore outlive it and stay at its
    // address.
    TPictureLoader Fn()
    {
        return [this](const String& Name) {
            Asked.push_back(Name);
            // The first name asked for gets width 4, the next new one 5 and so on, while a
            // repeated name gets its old width back. Widths are thus unique per name, and every
            // picture has the three test columns.
            auto it = Widths.find(Name);
            if (it == Widths.end())
                it = Widths.emplace(Name, int(Widths.size()) + 4).first;
            return std::unique_ptr<TGraphic>(Picture(it->second, 2));
        };
    }
    // Turns a width back into the name it was handed out for. A bitmap that came from no loaded
    // picture, such as a plain rectangle, gives "?" unless its width happens to be in use.
    String NameOfWidth(int W) const
    {
        for (auto& [name, w] : Widths)
            if (w == W)
                return name;
        return L"?";
    }
};

// Copies each picture, so its pixels can be read after the skin routine has returned. A state that
// was never assigned has no entry, and a second picture for a state replaces the first.
class TCopiedBitmaps : public TRzButtonBitmapsLink {
public:
    std::map<TButtonBitmapKind, std::unique_ptr<TBitmap>> Pictures;
    void Assign(TButtonBitmapKind Kind, TGraphic* Picture) override
    {
        auto bmp = std::make_unique<TBitmap>();
        bmp->Assign(Picture);
        Pictures[Kind] = std::move(bmp);
    }
};

// The tag is set by the test beforehand, as the radio and check routines choose their pictures by
// it. The pictures assigned end up in Copies.
class TFakeButton : public TRzBmpButtonLink {
public:
    explicit TFakeButton(int ATag = 0) : FTag(ATag) {}
    String Name() const override { return L"Button"; }
    int Tag() const override { return FTag; }
    void SetTag(int Value) override { FTag = Value; }
    TRzButtonBitmapsLink& Bitmaps() override { return Copies; }
    void Click() override {}
    TCopiedBitmaps Copies;

private:
    int FTag;
};

// Both slots stay null until a picture is assigned, which is how a bevel left out is noticed.
class TFakeEdit : public TFwBmpEditLink {
public:
    std::unique_ptr<TBitmap> Bevel, Focused;
    void AssignBevel(bool IsFocused, TGraphic* Picture) override
    {
        auto& slot = IsFocused ? Focused : Bevel;
        slot = std::make_unique<TBitmap>();
        slot->Assign(Picture);
    }
};

} // namespace

TEST(CommonPictures, DrawPngOnColorBlendsThePictureOverTheColour)
{
    auto png = Picture();
    // Deliberately larger than the picture: the routine has to bring the target to the picture's
    // own 3 x 2.
    TBitmap target(40, 40, pf32bit);
    DrawPngOnColor(png.get(), &target, clRed);
    ASSERT_EQ(target.Width(), 3);
    ASSERT_EQ(target.Height(), 2);
    EXPECT_EQ(PixelOf(target, 0, 0), RGB(0, 0, 255)) << "opaque pixels cover the colour";
    EXPECT_EQ(PixelOf(target, 1, 1), RGB(255, 0, 0)) << "transparent pixels show it";
    // Alpha 0x80 is 128 of 255. White over red keeps red at 255 and gives green 255 * 128 / 255 =
    // 128; the tolerance allows for rounding in the blend.
    COLORREF half = PixelOf(target, 2, 0);
    EXPECT_NEAR(GetRValue(half), 255, 2);
    EXPECT_NEAR(GetGValue(half), 128, 3) << "half-transparent white over red is pink";
}

// The whole map is compared, so a state missing from Want must not be assigned at all:
// "btnprogress" fills only bbUp, and an unknown family fills nothing. Some names do not follow
// from the family, as "yellow" loads "btnyellow" and "btnwhite3(2)" takes its hot picture from
// "btnwhite3_k".
TEST(CommonPictures, SkinBmpButtonPutsEachFamilyPictureIntoItsState)
{
    struct Case {
        const wchar_t* Family;
        std::map<TButtonBitmapKind, String> Want;
    } cases[] = {
        {L"tabbtn",
         {{bbUp, L"tabbutton"},
          {bbUpAndFocused, L"tabbutton_fk"},
          {bbHot, L"tabbutton_k"},
          {bbHotAndFocused, L"tabbutton_k_fk"},
          {bbDown, L"tabbutton_k"},
          {bbDownAndFocused, L"tabbutton_k_fk"}}},
        {L"btnwhite3(2)",
         {{bbUp, L"btnwhite3(2)"},
          {bbUpAndFocused, L"btnwhite3(2)_fk"},
          {bbHot, L"btnwhite3_k"},
          {bbHotAndFocused, L"btnwhite3_k_fk"},
          {bbDown, L"btnwhite3_n"},
          {bbDownAndFocused, L"btnwhite3_n_fk"},
          {bbDisabled, L"btnwhite3_b"}}},
        {L"yellow",
         {{bbUp, L"btnyellow"},
          {bbUpAndFocused, L"btnyellow_fk"},
          {bbHot, L"btnyellow_k"},
          {bbHotAndFocused, L"btnyellow_k_fk"},
          {bbDown, L"btnyellow_n"},
          {bbDownAndFocused, L"btnyellow_n_fk"},
          {bbDisabled, L"btnyellow_b"}}},
        {L"btnaboutgreen",
         {{bbUp, L"btnaboutgreen"}, {bbHot, L"btnaboutgreen_k"}, {bbDown, L"btnaboutgreen_n"}}},
        {L"btnnizarrowl",
         {{bbUp, L"btnnizarrowl"},
          {bbHot, L"btnnizarrowl_k"},
          {bbDown, L"btnnizarrowl_n"},
          {bbDisabled, L"btnnizarrowl_b"}}},
        {L"btnprogress", {{bbUp, L"btnprogress"}}},
        {L"nosuchfamily", {}},
    };
    for (const Case& c : cases) {
        TLoader loader;
        TFakeButton button;
        SkinBmpButton(button, c.Family, clLime, loader.Fn());
        std::map<TButtonBitmapKind, String> got;
        // The bitmaps carry no names, so the width of each copy is turned back into the name that
        // was asked for. States sharing one picture, like hot and down of "tabbtn", give the same
        // name.
        for (auto& [kind, bmp] : button.Copies.Pictures)
            got[kind] = loader.NameOfWidth(bmp->Width());
        EXPECT_EQ(got, c.Want) << WideToUtf8(c.Family);
        // Column 1 is transparent in every loaded picture, so the clLime passed in must show
        // there.
        for (auto& [kind, bmp] : button.Copies.Pictures)
            EXPECT_EQ(PixelOf(*bmp, 1, 0), RGB(0, 255, 0)) << "drawn over the colour";
    }
}

TEST(CommonPictures, SplitButtonsAreAPlainRectangleWhenUp)
{
    TLoader loader;
    TFakeButton button;
    SkinBmpButton(button, L"btnsplitdown", clNavy, loader.Fn());
    TBitmap* up = button.Copies.Pictures.at(bbUp).get();
    EXPECT_EQ(up->Width(), 167);
    EXPECT_EQ(up->Height(), 29);
    // The last pixel of the 167 x 29 rectangle shows that the fill reaches the far corner.
    EXPECT_EQ(PixelOf(*up, 166, 28), RGB(0, 0, 128));
    EXPECT_EQ(loader.NameOfWidth(button.Copies.Pictures.at(bbHot)->Width()), L"btnnizsplitup2_k");
}

// Tag 1 means on and takes the second colour; the others take the first, including tag 2, which a
// check button shows as off. Names are compared exactly, so the capital in "btnradioOn" and its
// absence in "btnradioon_b" both count.
TEST(CommonPictures, RadioAndCheckPicturesFollowTheTag)
{
    struct Case {
        bool Check;
        int Tag;
        const wchar_t* Up;
        const wchar_t* Disabled;
        COLORREF Background;
    } cases[] = {
        {false, 0, L"btnradio", L"btnradio_b", RGB(255, 0, 0)},
        {false, 1, L"btnradioOn", L"btnradioon_b", RGB(0, 0, 255)},
        {true, 0, L"btncheck", L"btncheck_b", RGB(255, 0, 0)},
        {true, 1, L"btncheckOn", L"btncheckon_b", RGB(0, 0, 255)},
        {true, 2, L"btncheck", L"btncheck_b", RGB(255, 0, 0)},
    };
    for (const Case& c : cases) {
        TLoader loader;
        TFakeButton button(c.Tag);
        (c.Check ? SkinCheckButton : SkinRadioButton)(button, clRed, clBlue, loader.Fn());
        // Seven states are up, hot and down, each with and without focus, and disabled.
        EXPECT_EQ(button.Copies.Pictures.size(), 7u);
        EXPECT_EQ(loader.NameOfWidth(button.Copies.Pictures.at(bbUp)->Width()), c.Up);
        EXPECT_EQ(loader.NameOfWidth(button.Copies.Pictures.at(bbDisabled)->Width()), c.Disabled);
        EXPECT_EQ(PixelOf(*button.Copies.Pictures.at(bbDown), 1, 1), c.Background);
    }
}

TEST(CommonPictures, EditBevelsTakeTheChosenColour)
{
    // Runs all four combinations: both routines must ask for the same two pictures, and useB alone
    // decides between the first and second colour.
    for (bool ip : {false, true})
        for (bool useB : {false, true}) {
            TLoader loader;
            TFakeEdit edit;
            (ip ? SkinBmpEditIP : SkinBmpEdit)(edit, clRed, clBlue, useB, loader.Fn());
            // Fatal on failure, because the lines below dereference both bitmaps.
            ASSERT_TRUE(edit.Bevel && edit.Focused);
            EXPECT_EQ(loader.NameOfWidth(edit.Bevel->Width()), L"edit");
            EXPECT_EQ(loader.NameOfWidth(edit.Focused->Width()), L"edit_fk");
            COLORREF want = useB ? RGB(0, 0, 255) : RGB(255, 0, 0);
            EXPECT_EQ(PixelOf(*edit.Bevel, 1, 0), want);
            EXPECT_EQ(PixelOf(*edit.Focused, 1, 1), want);
        }
}

TEST(CommonPictures, MissingPictureRaisesAndLeavesNothingHalfDone)
{
    TFakeButton button;
    // Only "btnblue1_k" fails. A routine that assigned each picture as it was loaded would leave
    // the earlier ones in Copies, so all loading has to come before the first Assign.
    auto failing = [](const String& Name) -> std::unique_ptr<TGraphic> {
        if (Name == L"btnblue1_k")
            throw Exception(L"missing resource");
        return std::unique_ptr<TGraphic>(Picture());
    };
    EXPECT_THROW(SkinBmpButton(button, L"btnblue1", clWhite, failing), Exception);
    EXPECT_TRUE(button.Copies.Pictures.empty())
        << "no state is changed when a picture of the family is missing";
}

// The program's loader is recognised as the function itself, also when wrapped in a
// TPictureLoader. A lambda that merely calls it is a different target and does not count, and
// neither does an empty loader.
TEST(CommonPictures, OnlyTheProgramsOwnLoaderIsShared)
{
    EXPECT_TRUE(IsProgramLoader(LoadPngPicture));
    EXPECT_TRUE(IsProgramLoader(TPictureLoader(LoadPngPicture)));
    EXPECT_FALSE(IsProgramLoader([](const String& Name) { return LoadPngPicture(Name); }));
    EXPECT_FALSE(IsProgramLoader(TPictureLoader()));

    // Another loader is asked for every picture of every button, and each button gets pictures of its own.
    TLoader loader;
    TFakeButton first, second;
    SkinBmpButton(first, L"btnaboutgreen", clLime, loader.Fn());
    SkinBmpButton(second, L"btnaboutgreen", clLime, loader.Fn());
    // Six requests for two buttons: the second is not served from what the first loaded. The
    // order, up then hot then down, is checked too.
    EXPECT_EQ(loader.Asked, (std::vector<String>{L"btnaboutgreen", L"btnaboutgreen_k", L"btnaboutgreen_n",
                                                 L"btnaboutgreen", L"btnaboutgreen_k", L"btnaboutgreen_n"}));
    EXPECT_NE(first.Copies.Pictures.at(bbUp).get(), second.Copies.Pictures.at(bbUp).get());
}
