// Tests of the form effects: the minimize animation (the target on the taskbar's edge, the cover window
// that shows the shrinking picture, hidden at the end and freed with the animation, or the extended-border
// window in its place) and the fade of a caption button between its looks.

#include <gtest/gtest.h>

#include <vector>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinProps.h"
#include "skin/engine/tests/Bitmaps32.h"
#include "skin/window_skinning/sFormEffects.h"
#include "skin/window_skinning/tests/ExtendedBorderSkin.h"
#include "skin/window_skinning/tests/FrameTestSkin.h"

namespace {

// The target takes one coordinate from the taskbar's edge that faces the desktop and keeps the
// other from the form's point. A bar at the bottom from y 740 turns (300, 200) into (300, 740),
// and one on the left ending at x 40 turns it into (40, 200). The position code tells which edge
// was recognised.
TEST(MinimizeTarget, MiddleOfTheTaskbarsInnerEdgeOnTheFormsLine)
{
    // The two coordinates differ, so a result that swapped them or took both from the form would
    // fail.
    const TPoint from(300, 200);
    const struct {
        RECT Bar;
        unsigned Position;
        TPoint Target;
    } cases[] = {
        {{0, 740, 1024, 768}, 8, TPoint(300, 740)},   // bottom
        {{-10, 740, 1024, 768}, 4, TPoint(-10, 200)}, // bottom, but left of -4: taken as right
        {{980, 0, 1024, 768}, 4, TPoint(980, 200)},   // right
        {{0, 0, 1024, 30}, 2, TPoint(300, 30)},       // top
        {{0, 0, 40, 768}, 1, TPoint(40, 200)},        // left
    };
    for (const auto& c : cases) {
        // Starts at a value that no case expects, so an output left unset is noticed.
        unsigned position = 0;
        const TPoint p = MinimizeTarget(c.Bar, from, position);
        EXPECT_EQ(position, c.Position);
        EXPECT_EQ(p.x, c.Target.x);
        EXPECT_EQ(p.y, c.Target.y);
    }
}

// Runs the message loop until Done holds and returns true, or gives up after five seconds and
// returns false, so an animation that never ends fails its test instead of hanging it. Done is
// asked first, so a condition that holds already returns without handling a message.
bool WaitFor(const std::function<bool()>& Done)
{
    const DWORD start = GetTickCount();
    while (!Done()) {
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
        // 0x100 it gives 0x200, which is 512 ms.
        if (GetTickCount() - start > 5000)
            return false;
        Application->ProcessMessages();
        // Sleeps until input arrives, but for 10 ms at most, so the loop neither spins nor misses
        // a condition that changes without a new message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// One animation object is followed through a shrink and the growth that undoes it, then deleted by
// hand. A second minimize then makes a new one, which is left for the provider to free.
TEST(MinimizeAnimation, ShrinksInACoverThatIsHiddenAtTheEndAndFreedWithTheAnimation)
{
    TFrameSkin skin;
    skin.M->AnimEffects()->Minimizing.Active = true;
    // Short enough to end well within the limit of WaitFor. The tests that interrupt a shrink use
    // 60000 instead.
    skin.M->AnimEffects()->Minimizing.Time = 60;
    auto f = OffScreenForm(bsSizeable, 200, 120);
    auto* p = new TsSkinProvider(f.get());
    p->FCommonData->SetSkinSection(L"FRAMEFORM");
    f->HandleNeeded();
    AnnounceSkin(f.get(), skin.M.get());
    f->SetVisible(true);
    // RDW_UPDATENOW paints the frame and the client inside this call, so the skinned look has been
    // drawn before the minimize begins.
    RedrawWindow(f->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    SendMessageW(f->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    auto* t = dynamic_cast<TacMinTimer*>(p->FormTimer);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->AnimForm(), nullptr);
    // The handle is kept as a plain value, because IsWindow can still be asked about it once the
    // object behind it is gone.
    const HWND cover = t->AnimForm()->Handle();
    // The form is iconic as soon as the command returns, while the cover has yet to play the
    // shrink.
    EXPECT_TRUE(IsIconic(f->Handle()));
    EXPECT_EQ(t->SavedImage->Width(), 200) << "the picture of the whole window";
    EXPECT_TRUE(WaitFor([&] { return t->Minimized; }));
    // Bit 0x100 is set while the shrink runs, and 0x400 while the growth of a restore runs. Each
    // is clear again when its animation has ended.
    EXPECT_FALSE(p->FormState & 0x100u);
    EXPECT_FALSE(GetWindowLongW(f->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED) << "the form is opaque again";
    EXPECT_FALSE(IsWindowVisible(cover));
    EXPECT_TRUE(IsWindow(cover)) << "kept for the restore while the animation lives";

    SendMessageW(f->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(p->FormState & 0x400u) << "restoring plays the shrink backwards";
    EXPECT_FALSE(IsIconic(f->Handle()));
    EXPECT_TRUE(WaitFor([&] { return !(p->FormState & 0x400u); }));
    // The restore reuses the same animation object, so t is still valid here and only its state
    // has turned back.
    EXPECT_FALSE(t->Minimized);
    EXPECT_FALSE(GetWindowLongW(f->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED) << "the form is opaque again";
    EXPECT_FALSE(IsWindowVisible(cover));
    delete t;
    // The provider frees the animation it holds, so it must not be left pointing at the object
    // deleted above. With the pointer null, the next minimize has to make a new animation.
    p->FormTimer = nullptr;
    EXPECT_FALSE(IsWindow(cover)) << "the cover goes with its animation";
    SendMessageW(f->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_NE(p->FormTimer, nullptr);
    const HWND second = dynamic_cast<TacMinTimer*>(p->FormTimer)->AnimForm()->Handle();
    // No messages are pumped after this minimize, so the provider is deleted while the shrink is
    // still under way.
    f->Hide();
    delete p;
    EXPECT_FALSE(IsWindow(second)) << "freed with the provider that owns the animation";
}

// Calls PaintFormContent directly, without any animation, and samples one pixel each of a control,
// the bare client area and the frame.
TEST(MinimizeAnimation, PictureHoldsTheFrameAndTheControls)
{
    TFrameSkin skin;
    auto f = OffScreenForm(bsSizeable, 200, 120);
    auto* p = new TsSkinProvider(f.get());
    p->FCommonData->SetSkinSection(L"FRAMEFORM");
    auto* panel = new TPanel(f.get());
    panel->SetParent(f.get());
    panel->SetBounds(10, 10, 40, 30);
    // A TColor holds red in its low byte, while the 32-bit pixel holds it above green and blue.
    // This red is therefore read back below as 0xFFFF0000, with full alpha.
    panel->SetColor(TColor(0x0000FF));
    f->HandleNeeded();
    AnnounceSkin(f.get(), skin.M.get());
    f->SetVisible(true);
    // RDW_ALLCHILDREN takes the panel into the same immediate paint.
    RedrawWindow(f->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    TBitmap* cache = p->FCommonData->FCacheBmp;
    ASSERT_NE(cache, nullptr);
    TBitmap picture(cache->Width(), cache->Height(), pf32bit);
    PaintFormContent(&picture, p);
    // The picture covers the whole window, so client points are shifted by the frame's offsets.
    // Client point (25, 25) lies in the panel, which spans 10 to 50 across and 10 to 40 down, and
    // (100, 80) lies outside it.
    const int ox = p->OffsetX(), oy = p->OffsetY();
    EXPECT_EQ(Px(picture, ox + 25, oy + 25), 0xFFFF0000u) << "the panel, opaque";
    EXPECT_EQ(Px(picture, ox + 100, oy + 80) & 0xFFFFFFu, TFrameSkin::FormColour) << "the client background";
    // Compared with the cache instead of a fixed colour, since the point here is that the frame is
    // carried over unchanged. The mask leaves alpha out of the comparison.
    EXPECT_EQ(Px(picture, p->ButtonClose.Rect.left + 2, p->ButtonClose.Rect.top + 2) & 0xFFFFFFu,
              Px(*cache, p->ButtonClose.Rect.left + 2, p->ButtonClose.Rect.top + 2) & 0xFFFFFFu)
        << "the frame as painted";
    f->Hide();
    delete p;
}

TEST(MinimizeAnimation, RestoreDuringTheShrinkShowsTheFormOpaque)
{
    TFrameSkin skin;
    skin.M->AnimEffects()->Minimizing.Active = true;
    // Long enough that the shrink cannot have ended by itself when the restore arrives.
    skin.M->AnimEffects()->Minimizing.Time = 60000;
    auto f = OffScreenForm(bsSizeable, 200, 120);
    auto* p = new TsSkinProvider(f.get());
    p->FCommonData->SetSkinSection(L"FRAMEFORM");
    f->HandleNeeded();
    AnnounceSkin(f.get(), skin.M.get());
    f->SetVisible(true);
    SendMessageW(f->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(p->FormState & 0x100u);
    SendMessageW(f->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    // The restore cancels the shrink before SendMessage returns, so no waiting is needed before
    // these checks.
    EXPECT_FALSE(p->FormState & 0x100u);
    EXPECT_FALSE(GetWindowLongW(f->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_FALSE(IsIconic(f->Handle()));
    f->Hide();
    delete p;
}

bool Topmost(HWND W)
{
    return (GetWindowLongW(W, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

// GetWindowRgn copies into a region that must exist already, hence the empty one made first, and
// returns ERROR if the window has none. The copy belongs to the caller and is deleted here.
bool HasRegion(HWND W)
{
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetWindowRgn(W, r);
    DeleteObject(r);
    return kind != ERROR;
}

// With an extended border, the animation borrows the border form's window instead of making a
// cover. That window is lifted to topmost and loses its client hole, is destroyed when the shrink
// ends, is made anew for the restore and then stays as the ordinary border.
TEST(MinimizeAnimation, TheBorderWindowPlaysTheShrinkTopmostAndWholeAndIsFreedAtItsEnd)
{
    TExtendedSkin skin;
    skin.M->AnimEffects()->Minimizing.Active = true;
    skin.M->AnimEffects()->Minimizing.Time = 60;
    auto f = OffScreenForm(bsSizeable, 200, 120);
    auto* p = new TsSkinProvider(f.get());
    p->FCommonData->SetSkinSection(L"FRAMEFORM");
    f->HandleNeeded();
    AnnounceSkin(f.get(), skin.M.get());
    f->SetVisible(true);
    RedrawWindow(f->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    ASSERT_NE(p->BorderForm, nullptr);
    ASSERT_NE(p->BorderForm->AForm, nullptr);
    const HWND border = p->BorderForm->AForm->Handle();
    ASSERT_TRUE(HasRegion(border)) << "the client hole";
    RECT image{};
    // Measured before the minimize, because this same window is about to show the shrinking
    // picture.
    GetWindowRect(border, &image);

    SendMessageW(f->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    auto* t = dynamic_cast<TacMinTimer*>(p->FormTimer);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->OnBorder);
    EXPECT_EQ(t->Cover, nullptr) << "no cover of its own";
    ASSERT_EQ(t->AnimForm(), p->BorderForm->AForm);
    EXPECT_TRUE(IsWindowVisible(border)) << "kept while its form minimizes";
    EXPECT_TRUE(Topmost(border));
    EXPECT_FALSE(HasRegion(border)) << "the picture is shown whole";
    EXPECT_TRUE(p->BorderForm->ExBorderShowing) << "the border form keeps off the animation's window";
    EXPECT_EQ(t->SavedImage->Width(), image.right - image.left) << "the image with shadow";
    EXPECT_TRUE(WaitFor([&] { return t->Minimized; }));
    // The border form object outlives the shrink and only its window goes. AnimForm then gives
    // null as well, so it must be checked before use.
    ASSERT_NE(p->BorderForm, nullptr);
    EXPECT_EQ(p->BorderForm->AForm, nullptr);
    EXPECT_FALSE(IsWindow(border)) << "freed at the end of the shrink";
    EXPECT_FALSE(p->BorderForm->ExBorderShowing);
    EXPECT_EQ(t->AnimForm(), nullptr);

    SendMessageW(f->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(p->FormState & 0x400u);
    ASSERT_NE(p->BorderForm->AForm, nullptr) << "made again for the growth";
    // The old handle died with its window, so the growth is followed by a new one. The same handle
    // is expected after the restore, which proves that the window is kept and not replaced.
    const HWND again = p->BorderForm->AForm->Handle();
    EXPECT_EQ(t->AnimForm(), p->BorderForm->AForm);
    EXPECT_TRUE(Topmost(again));
    EXPECT_TRUE(WaitFor([&] { return !(p->FormState & 0x400u); }));
    ASSERT_NE(p->BorderForm->AForm, nullptr);
    EXPECT_EQ(p->BorderForm->AForm->Handle(), again) << "kept after the restore";
    EXPECT_TRUE(IsWindowVisible(again));
    EXPECT_FALSE(Topmost(f->Handle()));
    EXPECT_FALSE(Topmost(again)) << "back behind its form";
    EXPECT_TRUE(HasRegion(again)) << "the client hole again";
    EXPECT_FALSE(p->BorderForm->ExBorderShowing);
    EXPECT_FALSE(GetWindowLongW(f->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
    f->Hide();
    delete p;
    EXPECT_FALSE(IsWindow(again));
}

// Interrupts a running shrink in two ways, first by restoring the form and then by dropping the
// border form. The pointer t from the first minimize is used in both parts, which relies on a
// restore keeping the animation object.
TEST(MinimizeAnimation, ABorderFormGoneOrBackDuringTheShrinkLeavesNothingBehind)
{
    TExtendedSkin skin;
    skin.M->AnimEffects()->Minimizing.Active = true;
    skin.M->AnimEffects()->Minimizing.Time = 60000;
    auto f = OffScreenForm(bsSizeable, 200, 120);
    auto* p = new TsSkinProvider(f.get());
    p->FCommonData->SetSkinSection(L"FRAMEFORM");
    f->HandleNeeded();
    AnnounceSkin(f.get(), skin.M.get());
    f->SetVisible(true);
    ASSERT_NE(p->BorderForm, nullptr);

    // Restored while shrinking: the border window is behind its form again, with its hole.
    SendMessageW(f->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    auto* t = dynamic_cast<TacMinTimer*>(p->FormTimer);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(t->OnBorder);
    SendMessageW(f->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_NE(p->BorderForm->AForm, nullptr);
    const HWND border = p->BorderForm->AForm->Handle();
    EXPECT_FALSE(p->FormState & 0x100u);
    EXPECT_FALSE(Topmost(border));
    EXPECT_TRUE(HasRegion(border));
    EXPECT_FALSE(p->BorderForm->ExBorderShowing);

    // The border form dropped while shrinking (its window with it): the animation stops at its next step.
    SendMessageW(f->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(p->FormState & 0x100u);
    // Passing false takes the border form away together with the window that the animation is
    // drawing on.
    p->UpdateBorderForm(false);
    EXPECT_FALSE(IsWindow(border));
    EXPECT_EQ(t->AnimForm(), nullptr);
    // The step is called directly, not awaited from the timer. It has to notice that its window is
    // gone and switch the timer off.
    t->TimeHandler();
    EXPECT_FALSE(t->Enabled());
    // The form is still minimized, so the restore also has to get through without the border
    // window.
    SendMessageW(f->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    f->Hide();
    delete p;
}

// The fade of a caption button: a framed form off screen under the frame test skin with glowing allowed,
// stepped by calling the timer's tick directly.
class CaptionFade : public ::testing::Test {
protected:
    void SetUp() override
    {
        Skin.M->SetAllowGlowing(true);
        F = OffScreenForm(bsSizeable, 220, 140);
        P = new TsSkinProvider(F.get());
        P->FCommonData->SetSkinSection(L"FRAMEFORM");
        F->HandleNeeded();
        AnnounceSkin(F.get(), Skin.M.get());
        F->SetVisible(true);
        H = F->Handle();
        // Marks the caption active without needing real focus. An inactive frame drops its hot
        // fade, as a later test checks.
        SendMessageW(H, WM_NCACTIVATE, TRUE, 0);
        Printed();
    }
    // The provider goes before its form. A test that deleted it already has set P to null, which
    // delete accepts.
    void TearDown() override
    {
        F->Hide();
        delete P;
    }
    // Prints frame and client into a bitmap of the whole window's size, so a button's Rect indexes
    // it directly. The fill colour shows wherever nothing was drawn, and GdiFlush completes
    // batched drawing before the pixels are read from memory.
    std::unique_ptr<TBitmap> Printed()
    {
        RECT r{};
        GetWindowRect(H, &r);
        auto b = Bitmap32(r.right - r.left, r.bottom - r.top, 0xFF123456);
        SendMessageW(H, WM_PRINT, WPARAM(b->Canvas()->Handle()), PRF_NONCLIENT | PRF_CLIENT);
        GdiFlush();
        return b;
    }
    static TPoint Centre(const TRect& R) { return TPoint((R.left + R.right) / 2, (R.top + R.bottom) / 2); }
    // Ticks until the fade-in has ended (bounded, so a fade that never ends fails instead of hanging).
    void FinishFadeIn(TacSBAnimation* A)
    {
        // MaxIterations turns to -1 when the fade-in has ended. The bound of 50 is far above the
        // ten steps expected.
        for (int i = 0; i < 50 && A->MaxIterations != -1; ++i)
            A->OnAnimTimer();
    }

    // Members are destroyed in reverse order, so the form goes before the skin it was dressed
    // with.
    TFrameSkin Skin;
    std::unique_ptr<TForm> F;
    TsSkinProvider* P = nullptr;
    HWND H = nullptr;
};

TEST_F(CaptionFade, HotFadesInOverTenStepsAndEndsInTheLookTheFrameDrawsDirectly)
{
    P->SetHotButton(HTCLOSE);
    TacSBAnimation* a = P->ButtonClose.Timer;
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->Enabled());
    EXPECT_EQ(a->Interval(), 12u);
    // The first step is taken when the button turns hot, before any tick. Each step adds 25, so
    // eight ticks lead from 25 to 225, and the fade then ends at 255, which is no multiple of 25.
    EXPECT_EQ(a->LastBlend, 25);
    // Underneath the fade the frame keeps the normal look.
    EXPECT_EQ(Rgb(Px(*Printed(), Centre(P->ButtonClose.Rect).x, Centre(P->ButtonClose.Rect).y)),
              TFrameSkin::Look(TFrameSkin::CloseBase, 0));
    std::vector<int> blends;
    for (int i = 0; i < 8; ++i) {
        a->OnAnimTimer();
        blends.push_back(a->LastBlend);
    }
    EXPECT_EQ(blends, (std::vector<int>{50, 75, 100, 125, 150, 175, 200, 225}));
    FinishFadeIn(a);
    ASSERT_EQ(a->MaxIterations, -1);
    EXPECT_EQ(a->LastBlend, 255);
    ASSERT_TRUE(a->AForm && a->ABmp);
    const HWND w = a->AForm->Handle();
    EXPECT_TRUE(IsWindowVisible(w));
    RECT wr{}, fr{};
    GetWindowRect(w, &wr);
    GetWindowRect(H, &fr);
    EXPECT_EQ(wr.left - fr.left, P->ButtonClose.Rect.left);
    EXPECT_EQ(wr.top - fr.top, P->ButtonClose.Rect.top);
    EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_NOACTIVATE);
    const TRect r = P->ButtonClose.Rect;
    // The pixels are copied out now because stopping the animations below frees the picture, and a
    // must not be used after that.
    std::vector<uint32_t> faded;
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
            faded.push_back(Rgb(Px(*a->ABmp, x, y)));

    // The same button drawn straight into the frame, as with glowing off.
    StopButtonAnimations(P);
    EXPECT_EQ(P->ButtonClose.Timer, nullptr);
    EXPECT_FALSE(IsWindow(w));
    Skin.M->SetAllowGlowing(false);
    // The close button is still hot, so with glowing off the frame has to draw the hot look
    // itself.
    P->RepaintFrame();
    auto b = Printed();
    std::vector<uint32_t> direct;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            direct.push_back(Rgb(Px(*b, x, y)));
    EXPECT_EQ(faded, direct);
    // The two pictures would also be equal if both lacked the hot look, so one pixel is checked
    // against it. The second argument of Look is 0 for normal, 1 for hot and 2 for pressed.
    EXPECT_EQ(direct[direct.size() / 2], TFrameSkin::Look(TFrameSkin::CloseBase, 1));
}

// A press jumps straight to full blend in one step, while leaving the button runs the timer
// downwards. The animation object outlives its fade-out, and only its window and picture are
// freed.
TEST_F(CaptionFade, PressedShowsAtOnceAndLeavingFadesOutAndFreesThePicture)
{
    P->SetPressedButton(HTMAXBUTTON);
    TacSBAnimation* a = P->ButtonMax.Timer;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->LastBlend, 255);
    EXPECT_FALSE(a->Enabled()) << "one step needs no timer";
    ASSERT_TRUE(a->ABmp);
    EXPECT_EQ(Rgb(Px(*a->ABmp, a->ABmp->Width() / 2, a->ABmp->Height() / 2)),
              TFrameSkin::Look(TFrameSkin::MaxBase, 2));

    P->SetHotButton(0);
    EXPECT_TRUE(a->Enabled());
    EXPECT_FALSE(a->Up);
    // Above any blend value, so the first comparison passes and later ones require that the blend
    // never rises.
    int last = 256;
    for (int i = 0; i < 50 && a->CurrentState != -1; ++i) {
        a->OnAnimTimer();
        // The last tick frees the picture, so the blend is compared only while there is one.
        if (a->ABmp) {
            EXPECT_LE(a->LastBlend, last);
            last = a->LastBlend;
        }
    }
    EXPECT_EQ(a->CurrentState, -1);
    EXPECT_FALSE(a->Enabled());
    EXPECT_FALSE(a->AForm);
    EXPECT_FALSE(a->ABmp);
    EXPECT_EQ(Rgb(Px(*Printed(), Centre(P->ButtonMax.Rect).x, Centre(P->ButtonMax.Rect).y)),
              TFrameSkin::Look(TFrameSkin::MaxBase, 0));
}

TEST_F(CaptionFade, AnimationAndItsWindowGoWithTheProvider)
{
    P->SetHotButton(HTMINBUTTON);
    ASSERT_NE(P->ButtonMin.Timer, nullptr);
    ASSERT_TRUE(P->ButtonMin.Timer->AForm);
    const HWND w = P->ButtonMin.Timer->AForm->Handle();
    EXPECT_TRUE(IsWindow(w));
    delete P;
    // Keeps TearDown from deleting the provider a second time.
    P = nullptr;
    EXPECT_FALSE(IsWindow(w));
}

// The fade's window lies over the button in screen coordinates, so it would be left behind when
// the form moves or hides. In both cases the whole animation goes, not just its window.
TEST_F(CaptionFade, MovingOrHidingTheFormEndsTheFade)
{
    P->SetHotButton(HTCLOSE);
    ASSERT_TRUE(P->ButtonClose.Timer && P->ButtonClose.Timer->AForm);
    HWND w = P->ButtonClose.Timer->AForm->Handle();
    SetWindowPos(H, nullptr, -2990, -2990, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(P->ButtonClose.Timer, nullptr);
    EXPECT_FALSE(IsWindow(w));
    P->SetHotButton(HTMAXBUTTON);
    ASSERT_TRUE(P->ButtonMax.Timer && P->ButtonMax.Timer->AForm);
    w = P->ButtonMax.Timer->AForm->Handle();
    F->Hide();
    EXPECT_EQ(P->ButtonMax.Timer, nullptr);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(CaptionFade, DeactivatedTheFormDropsItsHotFade)
{
    P->SetHotButton(HTCLOSE);
    ASSERT_NE(P->ButtonClose.Timer, nullptr);
    SendMessageW(H, WM_NCACTIVATE, FALSE, 0);
    // The hot button is forgotten along with its picture.
    EXPECT_EQ(P->CurrentHT, 0);
    EXPECT_EQ(P->ButtonClose.Timer, nullptr) << "no hot picture stays over an inactive frame";
}

TEST_F(CaptionFade, WithGlowingOffTheButtonIsDrawnDirectly)
{
    Skin.M->SetAllowGlowing(false);
    P->SetHotButton(HTCLOSE);
    EXPECT_EQ(P->ButtonClose.Timer, nullptr);
    EXPECT_EQ(Rgb(Px(*Printed(), Centre(P->ButtonClose.Rect).x, Centre(P->ButtonClose.Rect).y)),
              TFrameSkin::Look(TFrameSkin::CloseBase, 1));
}

TEST_F(CaptionFade, HotCloseShowsTheSkinsGlowAroundTheButtonAndOthersTheirOwnLook)
{
    // A glow picture for the close button only, larger than the button by the margin on every side.
    constexpr int margin = 4, gw = TFrameSkin::ButtonW + 2 * margin, gh = TFrameSkin::ButtonH + 2 * margin;
    // Red and blue are equal here, so the value reads the same in either byte order.
    constexpr uint32_t glowColour = 0x70F070;
    const int i = Skin.AddImage(L"GLOBALINFO", L"BICONCLOSEGLOW0", TRect(0, 0, gw, gh), 0);
    Skin.M->ma[size_t(i)].ImgType = itisaGlyph;
    // The release hands the bitmap to the skin's image entry, and the alpha byte makes it opaque.
    Skin.M->ma[size_t(i)].Bmp = Bitmap32(gw, gh, 0xFF000000u | glowColour).release();
    Skin.M->SkinData->BICloseGlowMargin = margin;
    Skin.M->SkinData->BIMaxGlowMargin = margin;

    P->SetHotButton(HTCLOSE);
    TacSBAnimation* a = P->ButtonClose.Timer;
    ASSERT_NE(a, nullptr);
    FinishFadeIn(a);
    ASSERT_TRUE(a->AForm && a->ABmp);
    EXPECT_EQ(a->Offset(), margin);
    RECT fr{}, wr{};
    GetWindowRect(H, &fr);
    GetWindowRect(a->AForm->Handle(), &wr);
    const TRect r = P->ButtonClose.Rect;
    // With a margin of 4 the window starts 4 pixels left of and above the button and is 8 larger
    // each way.
    EXPECT_EQ(wr.left - fr.left, r.left - margin);
    EXPECT_EQ(wr.top - fr.top, r.top - margin);
    EXPECT_EQ(wr.right - wr.left, gw);
    EXPECT_EQ(wr.bottom - wr.top, gh);
    EXPECT_EQ(Rgb(Px(*a->ABmp, gw / 2, gh / 2)), glowColour);
    // The corner lies in the margin, outside the button itself, so the glow picture fills the
    // whole window.
    EXPECT_EQ(Rgb(Px(*a->ABmp, 0, 0)), glowColour);

    // The maximize button has a margin but no glow picture: its fade shows its hot look at its own size.
    P->SetHotButton(HTMAXBUTTON);
    TacSBAnimation* m = P->ButtonMax.Timer;
    ASSERT_NE(m, nullptr);
    FinishFadeIn(m);
    ASSERT_TRUE(m->ABmp);
    // The margin counts only together with a glow picture, so this fade is no wider than the
    // button.
    EXPECT_EQ(m->ABmp->Width(), TFrameSkin::ButtonW);
    EXPECT_EQ(Rgb(Px(*m->ABmp, 3, 3)), TFrameSkin::Look(TFrameSkin::MaxBase, 1));
}

} // namespace
