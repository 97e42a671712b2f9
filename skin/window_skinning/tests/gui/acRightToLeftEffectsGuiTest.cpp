// A skinned right-to-left form in the effects that put up its picture outside its own painting: the show,
// hide and minimize animations (on a cover or in the extended-border window), the blend while it is dragged
// and the border window's hit test, each read from the picture and the screen beside the form's own look.
// Screenshots: screens/rtl_effect_<effect>.png (during the effect), screens/rtl_effect_settled.png.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>

#include "firewall_ui/tests/gui/Screens.h"
#include "framework/ExtCtrls.h"
#include "framework/tests/MirroredForm.h"
#include "framework/tests/gui/GuiInput.h"
#include "framework/tests/gui/GuiWait.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "skin/window_skinning/sFormEffects.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/ExtendedBorderSkin.h"
#include "skin/window_skinning/tests/ScreenProbe.h"

using namespace probe;

namespace {

constexpr uint32_t PanelColour = 0xE02020;
// The panel stands at the left of the form's own coordinates: a person sees it at the right.
constexpr int PanelLeft = 10, PanelTop = 10, PanelW = 60, PanelH = 40;

// A mirrored sizeable form with a red panel, skinned with the frame skin, or with its extended borders.
struct TSkinnedMirroredForm {
    std::unique_ptr<TFrameSkin> Skin;
    std::unique_ptr<TMirroredForm> F = std::make_unique<TMirroredForm>(nullptr);
    TsSkinProvider* P = nullptr;

    explicit TSkinnedMirroredForm(bool Extended) : Skin(Extended ? new TExtendedSkin : new TFrameSkin)
    {
        gui::MoveTo(POINT{5, 5}); // no caption button hot
        Skin->M->SetAllowGlowing(false);
        F->SetBorderStyle(bsSizeable);
        F->SetBounds(200, 150, 320, 220);
        F->SetCaption(L"Mirrored form");
        auto* panel = new TPanel(F.get());
        panel->SetParent(F.get());
        panel->SetBevelOuter(bvNone);
        panel->SetColor(TColor(((PanelColour & 0xFF) << 16) | (PanelColour & 0xFF00) | (PanelColour >> 16)));
        panel->SetBounds(PanelLeft, PanelTop, PanelW, PanelH);
        P = new TsSkinProvider(F.get());
        P->FCommonData->SetSkinSection(L"FRAMEFORM");
        F->HandleNeeded();
        AnnounceSkin(F.get(), Skin->M.get());
    }
    ~TSkinnedMirroredForm()
    {
        if (F->HandleAllocated() && IsWindowVisible(F->Handle()))
            F->Hide();
        delete P;
    }
    TacAnimEffects* Anim() const { return Skin->M->AnimEffects(); }
    // Where a picture of the whole window (the border window's, shadow and all, with one) lies on the screen.
    TPoint PictureOrigin() const
    {
        if (P->BorderForm)
            return P->BorderForm->ImageOrigin();
        const TRect w = WindowOnScreen(F->Handle());
        return TPoint(w.left, w.top);
    }
    int ClientWidth() const
    {
        RECT c{};
        GetClientRect(F->Handle(), &c);
        return c.right;
    }
    // Points of the window's picture: the panel where it is seen, the place it would take unmirrored, and the
    // close button, drawn at the left end of the title.
    POINT PanelSeen() const
    {
        return POINT{P->OffsetX() + ClientWidth() - PanelLeft - PanelW / 2,
                     P->OffsetY() + PanelTop + PanelH / 2};
    }
    POINT PanelUnmirrored() const
    {
        return POINT{P->OffsetX() + PanelLeft + PanelW / 2, P->OffsetY() + PanelTop + PanelH / 2};
    }
    POINT Close() const { return Middle(P->ButtonClose.Rect); }
};

// What is wrong with the picture of the form that Pixel reads (points of the window's picture): empty when
// the panel shows where it is seen and nowhere else and the close button stands at the left end.
std::string Misplaced(const TSkinnedMirroredForm& M, int Width, const std::function<uint32_t(POINT)>& Pixel,
                      bool WithPanel = true)
{
    std::ostringstream s;
    s << std::hex;
    const POINT seen = M.PanelSeen(), unmirrored = M.PanelUnmirrored(), close = M.Close();
    if (WithPanel && Pixel(seen) != PanelColour)
        s << "the panel's place as seen shows " << Pixel(seen) << "; ";
    if (WithPanel && Pixel(unmirrored) == PanelColour)
        s << "the panel shows at its unmirrored place; ";
    if (close.x >= Width / 2 || Pixel(close) != TFrameSkin::Look(TFrameSkin::CloseBase, 0))
        s << std::dec << "the close button at " << close.x << " of " << Width << std::hex << " shows "
          << Pixel(close) << "; ";
    return s.str();
}

std::string PictureMisplaced(const TSkinnedMirroredForm& M, TBitmap& Picture)
{
    return Misplaced(M, Picture.Width(), [&](POINT At) { return Rgb(Px(Picture, At.x, At.y)); });
}

// The same read from the screen, the picture's top-left corner at Origin; polled, since a layered window
// reaches the display a moment after it is pushed.
std::string ScreenMisplaced(const TSkinnedMirroredForm& M, TPoint Origin, int Width, bool WithPanel = true)
{
    const auto onScreen = [&](POINT At) { return ScreenRgb(Origin.x + At.x, Origin.y + At.y); };
    std::string wrong;
    const ULONGLONG end = GetTickCount64() + guiwait::LimitMs;
    do {
        wrong = Misplaced(M, Width, onScreen, WithPanel);
        if (wrong.empty())
            break;
        Sleep(10);
    } while (GetTickCount64() < end);
    return wrong;
}

// While it lives, every frame an animation pushes still reaches its window; the first one pushed opaque is
// kept, and the screen is read and saved while it shows.
struct TOpaqueFrame {
    std::unique_ptr<TBitmap> Picture;
    std::string OnScreen;
    decltype(AnimationPush) Old = AnimationPush;

    TOpaqueFrame(const TSkinnedMirroredForm& M, const String& Name)
    {
        AnimationPush = [this, &M, Name](HWND Wnd, TBitmap* Frame, uint8_t Alpha) {
            Old(Wnd, Frame, Alpha);
            if (Picture || Alpha != 255 || !Frame)
                return;
            Picture = std::make_unique<TBitmap>();
            Picture->Assign(Frame);
            const TRect w = WindowOnScreen(Wnd);
            OnScreen = ScreenMisplaced(M, TPoint(w.left, w.top), Frame->Width());
            SaveScreen(Name, TRect(w.left - 4, w.top - 4, w.right + 4, w.bottom + 4));
        };
    }
    ~TOpaqueFrame() { AnimationPush = Old; }
};

enum class TEffect { Show, Hide, Minimize };

struct TEffectCase {
    const char* Name;
    TEffect Effect;
    bool Extended;
};

const TEffectCase EffectCases[] = {
    {"show", TEffect::Show, false},
    {"show_border", TEffect::Show, true},
    {"hide", TEffect::Hide, false},
    {"minimize", TEffect::Minimize, false},
    {"minimize_border", TEffect::Minimize, true},
};

class RightToLeftEffect : public ::testing::TestWithParam<TEffectCase> {};

} // namespace

TEST_P(RightToLeftEffect, ShowsTheMirroredFormsPictureAsTheFormIsSeen)
{
    const TEffectCase& c = GetParam();
    TSkinnedMirroredForm m(c.Extended);
    const String shot = L"rtl_effect_" + String(c.Name, c.Name + strlen(c.Name));
    auto* anim = m.Anim();
    anim->FormShow.Active = c.Effect == TEffect::Show;
    anim->FormShow.Time = 96;
    anim->FormShow.Mode = atFading;
    anim->FormHide.Active = c.Effect == TEffect::Hide;
    anim->FormHide.Time = 96;
    anim->FormHide.Mode = atFading;
    anim->Minimizing.Active = c.Effect == TEffect::Minimize;
    std::unique_ptr<TBitmap> picture;
    std::string onScreen;
    if (c.Effect == TEffect::Show) {
        TOpaqueFrame frame(m, shot);
        m.F->Show();
        picture = std::move(frame.Picture);
        onScreen = frame.OnScreen;
    }
    const HWND h = m.F->Handle();
    ASSERT_TRUE(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
    if (c.Effect != TEffect::Show)
        m.F->Show();
    // Settled, the form itself shows as it is seen, its panel through the border window's hole where it has
    // one: the effects' pictures are read beside it.
    const int width = m.P->BorderForm ? m.P->CaptionWidth() : WindowOnScreen(h).Width();
    std::string settled;
    guiwait::PumpUntil([&] {
        return (settled = Misplaced(
                    m, width,
                    [&](POINT At) {
                        return ScreenRgb(m.PictureOrigin().x + At.x, m.PictureOrigin().y + At.y);
                    },
                    true))
            .empty();
    });
    ASSERT_EQ(settled, "") << "the form after its show";
    if (c.Effect == TEffect::Show) {
        const TRect w = WindowOnScreen(h);
        SaveScreen(L"rtl_effect_settled", TRect(w.left - 12, w.top - 12, w.right + 12, w.bottom + 14));
    } else if (c.Effect == TEffect::Hide) {
        TOpaqueFrame frame(m, shot);
        AnimHideForm(m.P);
        picture = std::move(frame.Picture);
        onScreen = frame.OnScreen;
        EXPECT_TRUE(guiwait::PumpUntil([] { return !SharedHideTimer || !SharedHideTimer->Form; }))
            << "the hide animation ends";
    } else {
        ASSERT_EQ(StartMinimizeAnimation(m.P), 1);
        auto* t = dynamic_cast<TacMinTimer*>(m.P->FormTimer);
        ASSERT_NE(t, nullptr);
        picture = std::make_unique<TBitmap>();
        picture->Assign(t->SavedImage.get());
        StopMinimizeAnimation(m.P);
    }
    ASSERT_TRUE(picture) << "the effect showed a picture";
    EXPECT_EQ(PictureMisplaced(m, *picture), "") << "the effect's picture";
    if (c.Effect != TEffect::Minimize)
        EXPECT_EQ(onScreen, "") << "the screen during the effect";
}

INSTANTIATE_TEST_SUITE_P(Effects, RightToLeftEffect, ::testing::ValuesIn(EffectCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(RightToLeftEffectsGui, BorderWindowOfAMirroredFormAnswersWhereItsPartsAreDrawn)
{
    TSkinnedMirroredForm m(true);
    m.P->GripMode = TsSkinProvider::gmRightBottom;
    m.F->Show();
    const HWND h = m.F->Handle();
    ASSERT_NE(m.P->BorderForm, nullptr);
    const TPoint o = m.PictureOrigin();
    ASSERT_EQ(ScreenMisplaced(m, o, m.P->CaptionWidth(), false), "") << "the border window's frame";
    RECT wr{};
    GetWindowRect(m.P->BorderForm->AForm->Handle(), &wr);
    const TRect sh = m.P->ShadowSize();
    const int midY = (wr.top + wr.bottom) / 2;
    const TPoint grip = m.P->GripPosition();
    const int gripY = o.y + grip.y + 3;
    RECT c{};
    GetClientRect(h, &c);
    const int clientLeft = o.x + m.P->OffsetX(), clientRight = clientLeft + c.right;
    const auto at = [&](const TRect& R) { return TPoint(o.x + Middle(R).x, o.y + Middle(R).y); };
    const struct {
        const char* Name;
        TPoint At;
        int Code;
    } cases[] = {
        {"the drawn close button", at(m.P->ButtonClose.Rect), HTCLOSE},
        {"the drawn maximize button", at(m.P->ButtonMax.Rect), HTMAXBUTTON},
        {"the left edge", TPoint(wr.left + sh.left + 1, midY), HTLEFT},
        {"the right edge", TPoint(wr.right - sh.right - 1, midY), HTRIGHT},
        {"the grip, drawn at the bottom left", TPoint(clientLeft + 3, gripY), HTBOTTOMLEFT},
        {"the client's bottom right, where no grip is drawn", TPoint(clientRight - 3, gripY), -1},
    };
    for (const auto& k : cases)
        EXPECT_EQ(m.P->BorderForm->Ex_WMNCHitTest(k.At), k.Code) << k.Name;
    SaveScreen(L"rtl_effect_border_window", TRect(wr.left - 4, wr.top - 4, wr.right + 4, wr.bottom + 4));

    // The real mouse on the drawn maximize button maximizes the form.
    SetForegroundWindow(h);
    const TPoint max = cases[1].At;
    gui::MoveTo(POINT{max.x, max.y});
    gui::Button(MOUSEEVENTF_LEFTDOWN);
    gui::Button(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(guiwait::PumpUntil([&] { return IsZoomed(h) != FALSE; })) << "a click on the drawn maximize";
    gui::MoveTo(POINT{5, 5});
}
