// The skin engine's painting as a person sees it: a form showing a skinned section with texture and
// border and a caption with contour and glow, faded in by the show animation with the real clock, then
// captured from the screen (screens/skin_section.png) and probed.

#include <gtest/gtest.h>

#include "firewall_ui/tests/gui/Screens.h"
#include "framework/Forms.h"
#include "framework/tests/gui/GuiWait.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinText.h"
#include "skin/engine/sVclUtils.h"
#include "skin/engine/tests/TestSkin.h"

namespace {

class TPictureForm : public TForm {
public:
    explicit TPictureForm(TBitmap* Picture) : TForm(Application), FPicture(Picture)
    {
        SetBorderStyle(bsNone);
        SetBounds(40, 40, Picture->Width(), Picture->Height());
    }

protected:
    void Paint() override
    {
        BitBlt(Canvas()->Handle(), 0, 0, FPicture->Width(), FPicture->Height(), FPicture->Canvas()->Handle(),
               0, 0, SRCCOPY);
    }

private:
    TBitmap* FPicture;
};

} // namespace

TEST(SkinScreens, SkinnedSectionAndGlowingCaptionFadeIn)
{
    // A 24 x 24 border image with 8-pixel margins over a 32 x 32 texture of blue stripes.
    TTestSkin s;
    s.M->MasterBitmap = Bitmap32(64, 32, 0);
    TBitmap& mb = *s.M->MasterBitmap;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            Px(mb, x, y) = ((x + y) / 4) % 2 ? 0xFF2A4D7Au : 0xFF305A8Cu;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            Px(mb, 32 + x, y) = (x < 2 || y < 2 || x > 21 || y > 21) ? 0xFF0E1A2Bu : 0xFF6C8FB8u;
    Px(mb, 32, 0) = Px(mb, 55, 0) = Px(mb, 32, 23) = Px(mb, 55, 23) = 0x00FF00FF;
    s.M->ma[size_t(s.Texture)].R = TRect(0, 0, 32, 32);
    s.M->ma[size_t(s.Border)].R = TRect(32, 0, 56, 24);
    TsMaskData& border = s.M->ma[size_t(s.Border)];
    border.WL = border.WT = border.WR = border.WB = 8;
    s.M->ma[size_t(s.Texture)].ClassName = L"FRAMED";
    auto& framed = s.M->gd[size_t(s.Index(L"FRAMED"))];
    framed.ImagePercent = 100;
    framed.Props[0].FontColor.Color = 0xFFFFFF;
    framed.Props[0].FontColor.Bottom = 0x301808;

    auto picture = Bitmap32(600, 400, 0xFF202020);
    PaintSectionItem(s.Index(L"FRAMED"), L"FRAMED", EmptyCacheInfo, -1, -1, s.M.get(), picture.get(),
                     TPoint(), TRect(0, 0, 600, 400), 0);
    picture->Canvas()->Font()->SetHeight(-24);
    picture->Canvas()->Font()->SetStyle(fsBold);
    const TRect caption(20, 160, 580, 240);
    const UINT flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    std::unique_ptr<TBitmap> mask;
    PaintTextGlow(picture.get(), L"Zorvane protects this computer", caption, mask, 0x40E0FF, 5, 15, flags);
    WriteSectionText32(picture.get(), L"Zorvane protects this computer", true, caption, flags,
                       s.Index(L"FRAMED"), false, s.M.get());

    auto* form = new TPictureForm(picture.get());
    form->Handle();
    AnimShowForm(form, picture.get(), 240, 255, atFading);
    EXPECT_FALSE(AnimationInProgress);
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    // The display shows the faded-in window a moment after it is drawn.
    std::unique_ptr<TBitmap> shot;
    guiwait::PumpUntil([&] {
        shot = CaptureScreen(TRect(40, 40, 640, 440));
        return (Px(*shot, 300, 0) & 0xFFFFFF) == 0x0E1A2Bu && (Px(*shot, 300, 5) & 0xFFFFFF) == 0x6C8FB8u;
    });
    SaveScreen(L"skin_section", TRect(40, 40, 640, 440));
    // The border's dark outer line, its lighter inside, the texture, and the caption's white letters.
    EXPECT_EQ(Px(*shot, 300, 0) & 0xFFFFFF, 0x0E1A2Bu);
    EXPECT_EQ(Px(*shot, 300, 5) & 0xFFFFFF, 0x6C8FB8u);
    const uint32_t tex = Px(*shot, 100, 100) & 0xFFFFFF;
    EXPECT_TRUE(tex == 0x2A4D7Au || tex == 0x305A8Cu) << std::hex << tex;
    int white = 0;
    for (int y = 160; y < 240; ++y)
        for (int x = 20; x < 580; ++x)
            white += (Px(*shot, x, y) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_GT(white, 200);
    delete form;
}
