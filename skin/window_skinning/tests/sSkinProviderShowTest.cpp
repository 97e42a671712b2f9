// Tests of a skinned form's show animation: the frames it steps through (recorded through the animations'
// pause and frame sink), the picture they show, when it is played, and a form closed while it fades in.

#include <gtest/gtest.h>

#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/tests/AnimRecorder.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/sSkinPush.h"
#include "skin/window_skinning/tests/FrameTestSkin.h"

namespace {

// Whether the window, at the moment it became visible, was already nearly transparent.
HWND Watched = nullptr;
// Negative until the hook sees the window shown. After that it holds the layered alpha of that
// moment, or 255 if the window was opaque, so a result of 1 can't be confused with "never shown".
int AlphaWhenShown = -1;

// A WH_CALLWNDPROC hook runs before the window procedure gets a sent message, so it reads the
// window's transparency before the form's own handling of WM_WINDOWPOSCHANGED can alter it.
LRESULT CALLBACK WatchShow(int Code, WPARAM WParam, LPARAM LParam)
{
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(LParam);
    if (Code == HC_ACTION && m->hwnd == Watched && m->message == WM_WINDOWPOSCHANGED &&
        (reinterpret_cast<const WINDOWPOS*>(m->lParam)->flags & SWP_SHOWWINDOW)) {
        BYTE alpha = 0;
        DWORD flags = 0;
        // The alpha counts only if the window is layered, its attributes can be read and LWA_ALPHA
        // is set. In all other cases the window is drawn opaque.
        const bool layered = (GetWindowLongW(m->hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) &&
                             GetLayeredWindowAttributes(m->hwnd, nullptr, &alpha, &flags) &&
                             (flags & LWA_ALPHA);
        // Just the first showing is kept, so a later one can't hide that the form appeared opaque
        // at first.
        if (AlphaWhenShown < 0)
            AlphaWhenShown = layered ? alpha : 255;
    }
    return CallNextHookEx(nullptr, Code, WParam, LParam);
}

// Skin is declared before F and so outlives it. The form is destroyed while its skin manager still
// exists.
class FormShowAnimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Skin.M->SetAllowGlowing(false);
        Anim = Skin.M->AnimEffects();
        Anim->FormShow.Active = true;
        Anim->FormShow.Time = 48;
        Anim->FormShow.Mode = atFading;
        F = OffScreenForm(bsSizeable, 160, 100);
        F->SetCaption(L"Fading in");
        P = new TsSkinProvider(F.get());
        // The section is set before the window is created and the skin announced, so the
        // announcement finds the provider with its section in place.
        P->FCommonData->SetSkinSection(L"FRAMEFORM");
        F->HandleNeeded();
        AnnounceSkin(F.get(), Skin.M.get());
        H = F->Handle();
    }
    void TearDown() override
    {
        // PreviewWindow is global and one test points it at this form, so it is cleared before the
        // window goes.
        PreviewWindow = nullptr;
        if (F) {
            // The form is hidden while its provider is still attached. The provider is then freed
            // before F, the form it was made on.
            F->Hide();
            delete P;
        }
    }
    bool Layered() const { return (GetWindowLongW(H, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; }

    TFrameSkin Skin;
    TacAnimEffects* Anim = nullptr;
    std::unique_ptr<TForm> F;
    TsSkinProvider* P = nullptr;
    HWND H = nullptr;
};

} // namespace

TEST_F(FormShowAnimTest, ShowingFadesTheSkinnedFormInAndLeavesItShownAsAPlainWindow)
{
    TAnimRecorder rec;
    std::unique_ptr<TBitmap> last;
    // Each frame replaces the copy before it, so the finished picture can still be probed once the
    // animation has returned.
    rec.OnPush = [&](HWND, TBitmap* Frame, uint8_t) {
        last = std::make_unique<TBitmap>();
        last->Assign(Frame);
    };
    Watched = H;
    AlphaWhenShown = -1;
    // The hook covers this thread alone and stays just for the one SetVisible call, during which
    // the whole animation is played.
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &WatchShow, nullptr, GetCurrentThreadId());
    F->SetVisible(true);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(AlphaWhenShown, 1) << "nothing of the form is seen before its animation";
    // The ramp is 255 * i / 4 rounded for i from 0 to 4, so 63.75 gives 64, 127.5 gives 128 and
    // 191.25 gives 191. Two more frames at full opacity follow.
    EXPECT_EQ(rec.Alphas, (std::vector<int>{0, 64, 128, 191, 255, 255, 255}));
    EXPECT_EQ(rec.Pauses, 5);
    ASSERT_FALSE(rec.Windows.empty());
    EXPECT_NE(rec.Windows.front(), H) << "stepped in on a cover";
    EXPECT_FALSE(IsWindow(rec.Windows.front())) << "the cover went";
    EXPECT_TRUE(IsWindowVisible(H));
    EXPECT_FALSE(Layered());
    EXPECT_FALSE(AnimationInProgress);
    EXPECT_FALSE(P->fAnimating);
    EXPECT_FALSE(P->FInAnimation);
    EXPECT_FALSE(P->FCommonData->Updating());
    // The picture is the skinned window: its title bar and its client in the form's colour.
    ASSERT_TRUE(last);
    // The border width leads to the title bar: the probe below is taken two rows under the top
    // border and halfway across, away from both ends of the bar.
    const int f = WindowBorderWidth(H, nullptr, false);
    // Whether the form is active depends on what other tests on the display hold, so either skinned title
    // colour proves the frame was drawn; the system's own caption would be neither.
    const uint32_t title = Rgb(Px(*last, last->Width() / 2, f + 2));
    EXPECT_TRUE(title == TFrameSkin::TitleActive || title == TFrameSkin::TitleInactive) << std::hex << title;
    // Five pixels in from the client's origin, so the probe misses the frame and the title bar.
    EXPECT_EQ(Rgb(Px(*last, P->OffsetX() + 5, P->OffsetY() + 5)), TFrameSkin::FormColour);
}

TEST_F(FormShowAnimTest, ATranslucentFormFadesToItsOwnOpacityAndKeepsIt)
{
    F->SetAlphaBlend(true);
    F->SetAlphaBlendValue(150);
    TAnimRecorder rec;
    F->SetVisible(true);
    ASSERT_FALSE(rec.Alphas.empty());
    // The last frame has to match the form's own opacity, or the form would jump in brightness
    // when the animation ends.
    EXPECT_EQ(rec.Alphas.back(), 150);
    EXPECT_EQ(F->AlphaBlendValue(), 150);
    // Unlike an opaque form, this one stays layered afterwards, because its own translucency needs
    // the style.
    EXPECT_TRUE(Layered());
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(H, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 150);
}

TEST_F(FormShowAnimTest, NotPlayedWhenSwitchedOffOrForTheEditorsPreviewWindow)
{
    // Pass 0 switches the animation off with no preview window. Pass 1 switches it on but makes
    // this form the preview window, so each reason is tested alone.
    for (int c = 0; c < 2; ++c) {
        Anim->FormShow.Active = c != 0;
        PreviewWindow = c == 1 ? H : nullptr;
        TAnimRecorder rec;
        F->SetVisible(true);
        EXPECT_TRUE(rec.Alphas.empty()) << c;
        EXPECT_TRUE(IsWindowVisible(H)) << c;
        EXPECT_FALSE(Layered()) << c;
        // Hidden again so that the next pass really is a new showing.
        F->SetVisible(false);
    }
}

TEST_F(FormShowAnimTest, AFormClosedWhileItFadesInStaysHiddenAndShowsAgainLater)
{
    {
        TAnimRecorder rec;
        // The close comes from inside the animation's pause, while SetVisible(true) below is still
        // running, so the show has to notice it and stop.
        rec.OnPause = [&](int N) {
            if (N == 2)
                F->Close();
        };
        F->SetVisible(true);
        EXPECT_EQ(rec.Pauses, 2);
        // By the second pause three of the seven frames of a full run were pushed. A fourth would
        // mean the loop went on after the close.
        EXPECT_EQ(rec.Alphas.size(), 3u) << "no frame after the form was closed";
        EXPECT_FALSE(IsWindow(rec.Windows.front())) << "the cover went";
        EXPECT_FALSE(F->Visible());
        EXPECT_FALSE(IsWindowVisible(H));
        EXPECT_FALSE(Layered());
        EXPECT_FALSE(AnimationInProgress);
        EXPECT_FALSE(P->fAnimating);
        EXPECT_FALSE(P->FInAnimation);
    }
    // The first recorder is gone by now, so this one counts the second showing alone. Seven frames
    // mean that the broken-off run left nothing behind that shortens the next.
    TAnimRecorder again;
    F->SetVisible(true);
    EXPECT_EQ(again.Alphas.size(), 7u);
    EXPECT_TRUE(IsWindowVisible(H));
}

TEST(NearlyTransparent, AWindowMadeNearlyTransparentIsLeftHiddenAndPlainOrWithItsOwnTranslucency)
{
    for (const bool translucent : {false, true}) {
        auto f = OffScreenForm(bsSizeable);
        f->SetAlphaBlend(translucent);
        f->SetAlphaBlendValue(150);
        f->SetVisible(true);
        const HWND h = f->Handle();
        // The nearly transparent state puts alpha 1 in place of the form's own 150 too, so
        // switching it off has to bring that value back.
        SetNearlyTransparent(h, true);
        BYTE alpha = 0;
        DWORD flags = 0;
        ASSERT_TRUE(GetLayeredWindowAttributes(h, nullptr, &alpha, &flags));
        EXPECT_EQ(alpha, 1);
        SetNearlyTransparent(h, false);
        // Switching it off leaves the window hidden. If it stayed visible, it would turn up at
        // full strength at once.
        EXPECT_FALSE(GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) << translucent;
        EXPECT_EQ((GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_LAYERED) != 0, translucent);
        if (translucent) {
            ASSERT_TRUE(GetLayeredWindowAttributes(h, nullptr, &alpha, &flags));
            EXPECT_EQ(alpha, 150);
        }
        f->SetVisible(false);
    }
}
