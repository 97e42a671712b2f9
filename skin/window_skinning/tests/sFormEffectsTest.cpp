// Tests of the minimize animation of a skinned form: the target on the taskbar's edge, and the cover window
// that shows the shrinking picture, hidden at the end and freed with the animation.

#include <gtest/gtest.h>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinProps.h"
#include "skin/window_skinning/sFormEffects.h"
#include "skin/window_skinning/tests/FrameTestSkin.h"

namespace {

TEST(MinimizeTarget, MiddleOfTheTaskbarsInnerEdgeOnTheFormsLine)
{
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
        unsigned position = 0;
        const TPoint p = MinimizeTarget(c.Bar, from, position);
        EXPECT_EQ(position, c.Position);
        EXPECT_EQ(p.x, c.Target.x);
        EXPECT_EQ(p.y, c.Target.y);
    }
}

bool WaitFor(const std::function<bool()>& Done)
{
    const DWORD start = GetTickCount();
    while (!Done()) {
        if (GetTickCount() - start > 5000)
            return false;
        Application->ProcessMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

TEST(MinimizeAnimation, ShrinksInACoverThatIsHiddenAtTheEndAndFreedWithTheAnimation)
{
    TFrameSkin skin;
    skin.M->AnimEffects()->Minimizing.Active = true;
    skin.M->AnimEffects()->Minimizing.Time = 60;
    auto f = OffScreenForm(bsSizeable, 200, 120);
    auto* p = new TsSkinProvider(f.get());
    p->FCommonData->SetSkinSection(L"FRAMEFORM");
    f->HandleNeeded();
    AnnounceSkin(f.get(), skin.M.get());
    f->SetVisible(true);
    RedrawWindow(f->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    SendMessageW(f->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    auto* t = dynamic_cast<TacMinTimer*>(p->FormTimer);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->AnimForm, nullptr);
    const HWND cover = t->AnimForm->Handle();
    EXPECT_TRUE(IsIconic(f->Handle()));
    EXPECT_EQ(t->SavedImage->Width(), 200) << "the picture of the whole window";
    EXPECT_TRUE(WaitFor([&] { return t->Minimized; }));
    EXPECT_FALSE(p->FormState & 0x100u);
    EXPECT_FALSE(GetWindowLongW(f->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED) << "the form is opaque again";
    EXPECT_FALSE(IsWindowVisible(cover));
    EXPECT_TRUE(IsWindow(cover)) << "kept for the restore while the animation lives";

    SendMessageW(f->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(p->FormState & 0x400u) << "restoring plays the shrink backwards";
    EXPECT_FALSE(IsIconic(f->Handle()));
    EXPECT_TRUE(WaitFor([&] { return !(p->FormState & 0x400u); }));
    EXPECT_FALSE(t->Minimized);
    EXPECT_FALSE(GetWindowLongW(f->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED) << "the form is opaque again";
    EXPECT_FALSE(IsWindowVisible(cover));
    delete t;
    p->FormTimer = nullptr;
    EXPECT_FALSE(IsWindow(cover)) << "the cover goes with its animation";
    SendMessageW(f->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_NE(p->FormTimer, nullptr);
    const HWND second = dynamic_cast<TacMinTimer*>(p->FormTimer)->AnimForm->Handle();
    f->Hide();
    delete p;
    EXPECT_FALSE(IsWindow(second)) << "freed with the provider that owns the animation";
}

TEST(MinimizeAnimation, PictureHoldsTheFrameAndTheControls)
{
    TFrameSkin skin;
    auto f = OffScreenForm(bsSizeable, 200, 120);
    auto* p = new TsSkinProvider(f.get());
    p->FCommonData->SetSkinSection(L"FRAMEFORM");
    auto* panel = new TPanel(f.get());
    panel->SetParent(f.get());
    panel->SetBounds(10, 10, 40, 30);
    panel->SetColor(TColor(0x0000FF));
    f->HandleNeeded();
    AnnounceSkin(f.get(), skin.M.get());
    f->SetVisible(true);
    RedrawWindow(f->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    TBitmap* cache = p->FCommonData->FCacheBmp;
    ASSERT_NE(cache, nullptr);
    TBitmap picture(cache->Width(), cache->Height(), pf32bit);
    PaintFormContent(&picture, p);
    const int ox = p->OffsetX(), oy = p->OffsetY();
    EXPECT_EQ(Px(picture, ox + 25, oy + 25), 0xFFFF0000u) << "the panel, opaque";
    EXPECT_EQ(Px(picture, ox + 100, oy + 80) & 0xFFFFFFu, TFrameSkin::FormColour) << "the client background";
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
    EXPECT_FALSE(p->FormState & 0x100u);
    EXPECT_FALSE(GetWindowLongW(f->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_FALSE(IsIconic(f->Handle()));
    f->Hide();
    delete p;
}

} // namespace
