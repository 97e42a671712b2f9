// Tests of the skinned-form registry and the broadcasts: order, gaps, forms made and freed while a
// broadcast runs, forms that answer for themselves; the skin change played on the forms when they are
// unfrozen.

#include <gtest/gtest.h>

#include <functional>

#include "framework/Forms.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/tests/AnimRecorder.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/FrameTestSkin.h"

namespace {

// A form that registers itself as a provider would and counts the skin commands it receives.
class TCountingForm : public TForm {
public:
    explicit TCountingForm(bool Register = true, bool AnswersHandled = false)
        : TForm(Application), FRegistered(Register), FAnswers(AnswersHandled)
    {
        if (Register)
            RegisterSkinnedForm(this);
        Handle();
    }
    ~TCountingForm() override
    {
        if (FRegistered)
            UnregisterSkinnedForm(this);
    }
    int Received = 0;
    std::function<void()> OnReceive;

protected:
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg == SM_ALPHACMD) {
            if (SkinCommandOf(Message.WParam) == scIsHandled) {
                Message.Result = FAnswers ? 1 : 0;
                return;
            }
            if (SkinCommandOf(Message.WParam) == scRefresh) {
                ++Received;
                if (OnReceive)
                    OnReceive();
                return;
            }
        }
        TForm::WndProc(Message);
    }

private:
    bool FRegistered;
    bool FAnswers;
};

TMessage RefreshMessage()
{
    TMessage m{};
    m.Msg = SM_ALPHACMD;
    m.WParam = MakeSkinWParam(scRefresh);
    return m;
}

} // namespace

TEST(sStyleSimply, UnregisteringFillsTheGapWithTheLast)
{
    TForm a(nullptr), b(nullptr), c(nullptr);
    RegisterSkinnedForm(&a);
    UnregisterSkinnedForm(&a);
    EXPECT_TRUE(SkinnedForms().empty());
    RegisterSkinnedForm(&a);
    RegisterSkinnedForm(&b);
    RegisterSkinnedForm(&c);
    UnregisterSkinnedForm(&a);
    ASSERT_EQ(SkinnedForms().size(), 2u);
    EXPECT_EQ(SkinnedForms()[0], &c);
    EXPECT_EQ(SkinnedForms()[1], &b);
    UnregisterSkinnedForm(&b);
    UnregisterSkinnedForm(&c);
    EXPECT_TRUE(SkinnedForms().empty());
}

TEST(sStyleSimply, BroadcastReachesFormsMadeDuringItAndSkipsFormsFreedDuringIt)
{
    auto* first = new TCountingForm();
    auto* doomed = new TCountingForm();
    TCountingForm* late = nullptr;
    first->OnReceive = [&] {
        if (late)
            return;
        delete doomed;
        doomed = nullptr;
        late = new TCountingForm();
    };
    // The doomed form may come before the first in the list: then it is reached before it is freed.
    doomed->OnReceive = [] {};
    TMessage m = RefreshMessage();
    BroadcastToSkinnedForms(m);
    EXPECT_EQ(first->Received, 1);
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->Received, 1);
    EXPECT_EQ(SkinnedForms().size(), 2u);
    delete late;
    delete first;
    delete doomed;
    EXPECT_TRUE(SkinnedForms().empty());
}

TEST(sStyleSimply, AllFormsPassLeavesSelfAnsweringFormsToTheRegisteredPass)
{
    auto* skinned = new TCountingForm(true, true);
    auto* plain = new TCountingForm(false);
    plain->Hide();
    TMessage m = RefreshMessage();
    BroadcastToAllForms(m);
    EXPECT_EQ(skinned->Received, 1);
    EXPECT_EQ(plain->Received, 1); // hidden forms are reached too
    delete plain;
    delete skinned;
}

TEST(sStyleSimply, AllFormsPassCutShortStillReachesTheRegisteredForms)
{
    // The last component frees two others while it handles the message: the pass over the application's
    // components ends, the registered pass does not.
    auto* skinned = new TCountingForm(true, true);
    auto* victim1 = new TCountingForm(false);
    auto* victim2 = new TCountingForm(false);
    auto* killer = new TCountingForm(false);
    killer->OnReceive = [&] {
        delete victim1;
        delete victim2;
        victim1 = victim2 = nullptr;
    };
    TMessage m = RefreshMessage();
    BroadcastToAllForms(m);
    EXPECT_EQ(killer->Received, 1);
    EXPECT_EQ(skinned->Received, 1);
    delete killer;
    delete skinned;
}

TEST(sStyleSimply, UnfrozenFormsShowTheirNewLookSteppingInOrInOneSwap)
{
    TFrameSkin skin;
    auto f = OffScreenForm(bsSizeable, 160, 100);
    auto* p = new TsSkinProvider(f.get());
    p->FCommonData->SetSkinSection(L"FRAMEFORM");
    f->HandleNeeded();
    AnnounceSkin(f.get(), skin.M.get());
    f->SetVisible(true);
    const HWND h = f->Handle();
    TacSkinChanging& change = skin.M->AnimEffects()->SkinChanging;
    change.Active = true;
    change.Time = 120;
    change.Mode = atFading;
    std::vector<int> redraw;
    auto old = f->WindowProc;
    f->WindowProc = [&](TMessage& Msg) {
        if (Msg.Msg == WM_SETREDRAW)
            redraw.push_back(int(Msg.WParam));
        old(Msg);
    };
    {
        TAnimRecorder rec;
        LockSkinnedForms(skin.M.get());
        EXPECT_TRUE(p->FInAnimation);
        UnlockSkinnedForms(skin.M.get(), true);
        // The start at 0, then eleven steps up to full alpha, each on a cover window of its own.
        ASSERT_EQ(rec.Alphas.size(), 12u);
        EXPECT_EQ(rec.Alphas.front(), 0);
        EXPECT_EQ(rec.Alphas.back(), 255);
        EXPECT_EQ(rec.Pauses, 11);
        EXPECT_NE(rec.Windows.front(), h);
        EXPECT_FALSE(IsWindow(rec.Windows.front())) << "the cover goes after the change";
        // The cover showed the form in its skin: the client's colour in the middle, opaque.
        EXPECT_EQ(rec.Centre.back(), 0xFF000000u | TFrameSkin::FormColour);
        EXPECT_FALSE(p->FInAnimation);
        EXPECT_FALSE(AnimationInProgress);
        ASSERT_FALSE(redraw.empty());
        EXPECT_EQ(redraw.front(), 0);
        EXPECT_EQ(redraw.back(), 1) << "never left frozen";
    }
    {
        // A form whose frame the system draws changes in one swap, whatever the animation's time.
        p->SetDrawNonClientArea(false);
        TAnimRecorder rec;
        LockSkinnedForms(skin.M.get());
        UnlockSkinnedForms(skin.M.get(), true);
        ASSERT_EQ(rec.Alphas.size(), 1u);
        EXPECT_EQ(rec.Alphas.front(), 255);
        EXPECT_EQ(rec.Pauses, 0);
    }
    {
        // With a border window, a new one steps in with the new look while the old one, showing the old
        // look prepared for the change, fades out three times as fast; the old window and look then go, so
        // a later freeze never shows them again.
        p->SetDrawNonClientArea(true);
        p->BorderForm = new TacBorderForm(p);
        const HWND oldBorder = p->BorderForm->AForm->Handle();
        p->CoverBmp = new TBitmap(8, 8, pf32bit);
        TAnimRecorder rec;
        LockSkinnedForms(skin.M.get());
        UnlockSkinnedForms(skin.M.get(), true);
        EXPECT_EQ(p->CoverBmp, nullptr);
        ASSERT_NE(p->BorderForm->AForm, nullptr);
        const HWND newBorder = p->BorderForm->AForm->Handle();
        EXPECT_NE(newBorder, oldBorder);
        EXPECT_FALSE(IsWindow(oldBorder));
        ASSERT_EQ(rec.Alphas.size(), 1u + 2u * 11u);
        EXPECT_EQ(rec.Windows[0], newBorder);
        EXPECT_EQ(rec.Alphas[0], 0);
        EXPECT_EQ(std::vector<int>(rec.Alphas.begin() + 1, rec.Alphas.begin() + 3),
                  (std::vector<int>{26, 255}));
        EXPECT_EQ(std::vector<int>(rec.Alphas.end() - 6, rec.Alphas.end()),
                  (std::vector<int>{230, 75, 255, 0, 255, 0}));
        EXPECT_EQ(rec.Windows[2], oldBorder);
        EXPECT_EQ(rec.Windows.back(), oldBorder);
        p->CoverBmp = new TBitmap(8, 8, pf32bit);
        LockSkinnedForms(skin.M.get());
        UnlockSkinnedForms(skin.M.get(), false);
        EXPECT_EQ(p->CoverBmp, nullptr);
        delete p->BorderForm;
        p->BorderForm = nullptr;
    }
    {
        // Without the animation, or unfrozen without animating, nothing is shown on a cover.
        TAnimRecorder rec;
        change.Active = false;
        LockSkinnedForms(skin.M.get());
        UnlockSkinnedForms(skin.M.get(), true);
        change.Active = true;
        LockSkinnedForms(skin.M.get());
        UnlockSkinnedForms(skin.M.get(), false);
        EXPECT_TRUE(rec.Alphas.empty());
        EXPECT_EQ(redraw.back(), 1);
    }
    f->WindowProc = old;
    f->Hide();
    delete p;
}
