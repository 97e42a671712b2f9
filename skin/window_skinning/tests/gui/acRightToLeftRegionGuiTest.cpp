// A skinned framed form's window region read from the screen: the skin's frame or title image cuts a round
// corner at its left only, and a mirrored form shows that cut where its left-to-right twin has it, mirrored:
// the desktop shows through there and a click there does not reach the form, while the other corner of that
// edge is the form's. A control sticking out of a mirrored form glows around the part the form shows, as its
// twin does, mirrored. Screenshot: screens/rtl_form_region.png.

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "firewall_ui/tests/gui/Screens.h"
#include "framework/ExtCtrls.h"
#include "framework/StdCtrls.h"
#include "framework/tests/MirroredForm.h"
#include "framework/tests/gui/GuiWait.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/tests/GlowTestSkin.h"
#include "skin/window_skinning/acGlow.h"
#include "skin/window_skinning/tests/FrameTestSkin.h"
#include "skin/window_skinning/tests/ScreenProbe.h"

using namespace probe;

namespace {

constexpr int Corner = 10; // the side of the border images' corners
constexpr uint32_t BackdropRgb = 0x20C0C0, BorderRgb = 0x202020;

// Which image of the skin has a round cut corner, and which of its left corners that is.
enum class TCutIn { FrameTop, FrameBottom, TitleTop };

// The frame skin with one border image (the form's or the title's) whose top-left or bottom-left corner is
// cut round (key-coloured) and whose other corners are whole.
struct TRoundCornerSkin : TFrameSkin {
    explicit TRoundCornerSkin(TCutIn Cut)
    {
        auto bmp = Bitmap32(Corner * 3, Corner * 3, 0xFF000000u | BorderRgb);
        for (int y = 0; y < Corner; ++y)
            for (int x = 0; x < Corner; ++x)
                if ((Corner - x) * (Corner - x) + (Corner - y) * (Corner - y) > Corner * Corner)
                    Px(*bmp, x, Cut == TCutIn::FrameBottom ? Corner * 3 - 1 - y : y) = 0x00FF00FFu;
        const String section = Cut == TCutIn::TitleTop ? L"FORMTITLE" : L"FRAMEFORM";
        const int i = AddImage(section, L"BORDERSMASK", TRect(0, 0, Corner * 3, Corner * 3), 0);
        TsMaskData& m = M->ma[size_t(i)];
        m.WL = m.WT = m.WR = m.WB = Corner;
        m.Bmp = bmp.release(); // the manager frees its images
        M->gd[size_t(M->GetSkinIndex(section))].BorderIndex = i;
    }
};

// A plain window of one colour behind the form, so the cut corners show a known colour.
struct TBackdrop {
    TForm Form{nullptr};
    explicit TBackdrop(const TRect& R)
    {
        Form.SetBorderStyle(bsNone);
        Form.SetColor(TColor(((BackdropRgb & 0xFF) << 16) | (BackdropRgb & 0xFF00) | (BackdropRgb >> 16)));
        Form.SetBounds(R.left, R.top, R.Width(), R.Height());
        Form.Show();
    }
};

} // namespace

TEST(RightToLeftRegionGui, ASkinsCutCornerStandsWhereTheTwinHasItMirroredAndTakesNoClick)
{
    struct TCase {
        TCutIn Cut;
        bool Mirrored;
        bool CutOnLeft;       // where the cut shows as the form is seen
        uint32_t WholeCorner; // what the other corner of that edge shows
        const char* Name;
    };
    const TCase cases[] = {
        {TCutIn::FrameTop, false, true, TFrameSkin::TitleActive, "frame's top corner, left to right"},
        {TCutIn::FrameTop, true, false, TFrameSkin::TitleActive, "frame's top corner, mirrored"},
        {TCutIn::FrameBottom, false, true, BorderRgb, "frame's bottom corner, left to right"},
        {TCutIn::FrameBottom, true, false, BorderRgb, "frame's bottom corner, mirrored"},
        {TCutIn::TitleTop, false, true, BorderRgb, "title's top corner, left to right"},
        {TCutIn::TitleTop, true, false, BorderRgb, "title's top corner, mirrored"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRoundCornerSkin skin(c.Cut);
        const TRect at(150, 150, 470, 370);
        TBackdrop backdrop(TRect(at.left - 20, at.top - 20, at.right + 20, at.bottom + 20));
        std::unique_ptr<TForm> form(c.Mirrored ? new TMirroredForm(nullptr) : new TForm(nullptr));
        form->SetBorderStyle(bsSizeable);
        form->SetBounds(at.left, at.top, at.Width(), at.Height());
        form->SetCaption(L"Region");
        TsSkinProvider* provider = ShowFrameSkinned(form.get(), skin.M.get());
        const HWND h = form->Handle();
        const TRect w = WindowOnScreen(h);
        // Inside the round cut, one pixel in from the window's corner, and the same place at the other corner
        // of that edge, where the picture shows the image's whole corner (over the frame's, the title).
        const int y = c.Cut == TCutIn::FrameBottom ? w.bottom - 2 : w.top + 1;
        const POINT cut{c.CutOnLeft ? w.left + 1 : w.right - 2, y};
        const POINT whole{c.CutOnLeft ? w.right - 2 : w.left + 1, y};
        auto shows = [&] {
            return ScreenRgb(cut.x, cut.y) == BackdropRgb && ScreenRgb(whole.x, whole.y) == c.WholeCorner;
        };
        EXPECT_TRUE(guiwait::PumpUntil(shows))
            << std::hex << "the cut corner shows " << ScreenRgb(cut.x, cut.y) << ", the whole one "
            << ScreenRgb(whole.x, whole.y) << ", the backdrop is " << BackdropRgb;
        if (c.Mirrored && c.Cut == TCutIn::FrameBottom)
            SaveScreen(L"rtl_form_region", TRect(w.left - 8, w.top - 8, w.right + 8, w.bottom + 8));
        EXPECT_NE(WindowFromPoint(cut), h) << "a click in the cut corner reaches the form";
        EXPECT_EQ(WindowFromPoint(whole), h) << "a click on the whole corner misses the form";
        form->Hide();
        delete provider;
    }
}

// A control that sticks out of its form past the form's far end (the right end of a left-to-right form, the
// left end of a mirrored one) glows around the part the form shows, as its twin does, mirrored.
TEST(RightToLeftRegionGui, AControlStickingOutOfAMirroredFormGlowsAroundItsShownPart)
{
    struct TCase {
        bool Mirrored, Windowed;
        const char* Name;
    };
    const TCase cases[] = {
        {false, false, "windowless, left to right"},
        {true, false, "windowless, mirrored"},
        {false, true, "windowed, left to right"},
        {true, true, "windowed, mirrored"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGlowSkin skin;
        std::unique_ptr<TForm> form(c.Mirrored ? new TMirroredForm(nullptr) : new TForm(nullptr));
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 200, 120);
        TControl* control = c.Windowed ? static_cast<TControl*>(new TPanel(form.get()))
                                       : static_cast<TControl*>(new TLabel(form.get()));
        control->SetParent(form.get());
        control->SetBounds(160, 30, 60, 16); // 40 of its 60 columns inside the form
        form->Show();
        guiwait::PumpPending();
        const TRect client = ScreenRect(form->Handle(), RECT{0, 0, 200, 120});
        TRect shown = c.Windowed ? WindowOnScreen(static_cast<TWinControl*>(control)->Handle())
                                 : ScreenRect(form->Handle(), control->BoundsRect());
        IntersectRect(&shown, &shown, &client);
        ASSERT_EQ(shown.Width(), 40);
        TsCommonData data(control, false);
        data.SetSkinManager(skin.M.get());
        data.SetSkinSection(L"LIT");
        data.SkinIndex = skin.Index(L"LIT");
        const POINT over = Middle(shown);
        SetCursorPos(over.x, over.y);
        EXPECT_TRUE(guiwait::PumpUntil([&] {
            POINT now;
            return GetCursorPos(&now) && now.x == over.x && now.y == over.y;
        }));
        UpdateHoverGlow(&data, false, nullptr);
        ASSERT_GE(data.GlowID, 0);
        // One pixel past the shown part, but not past the form's end, where the control is cut.
        TRect glow(shown.left - 1, shown.top - 1, shown.right + 1, shown.bottom + 1);
        IntersectRect(&glow, &glow, &client);
        EXPECT_EQ(WindowOnScreen(GlowEffects.at(size_t(data.GlowID))->Wnd->Handle()), glow)
            << "the shown part " << shown.left << ".." << shown.right << ", the glow "
            << WindowOnScreen(GlowEffects.at(size_t(data.GlowID))->Wnd->Handle()).left << ".."
            << WindowOnScreen(GlowEffects.at(size_t(data.GlowID))->Wnd->Handle()).right;
        FreeAllGlowEffects(true);
        form->Hide();
    }
}
