// Tests of what a skinned form leaves behind over its life: GDI objects over caption repaints, the control
// adapter of a form that paints its own frame, an outline drag cut short by the form's end, the screen
// after its skin goes, and a title button's glow after a new glyph.

#include <gtest/gtest.h>

#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/tests/Bitmaps32.h"
#include "skin/window_skinning/sFormEffects.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/FrameTestSkin.h"
#include "skin/window_skinning/tests/GuiCounts.h"

namespace {

class SkinnedFormLife : public ::testing::Test {
protected:
    // A sizeable form whose provider paints its frame, shown off screen without activation.
    void Make(bool Announce = true)
    {
        Skin.M->SetAllowGlowing(false);
        F = OffScreenForm(bsSizeable, 220, 140);
        F->SetCaption(L"Skinned form");
        P = new TsSkinProvider(F.get());
        P->FCommonData->SetSkinSection(L"FRAMEFORM");
        F->HandleNeeded();
        if (Announce)
            AnnounceSkin(F.get(), Skin.M.get());
        H = F->Handle();
    }
    void TearDown() override
    {
        if (F && F->HandleAllocated())
            F->Hide();
        delete P;
        P = nullptr;
        F.reset();
    }
    void RepaintCaption()
    {
        P->FCommonData->BGChanged = true;
        SendMessageW(H, WM_NCPAINT, 1, 0);
    }

    TFrameSkin Skin;
    std::unique_ptr<TForm> F;
    TsSkinProvider* P = nullptr;
    HWND H = nullptr;
};

TEST_F(SkinnedFormLife, CaptionRepaintsLeaveTheGdiObjectCountWhereItWas)
{
    Make();
    F->SetVisible(true);
    for (int i = 0; i < 5; ++i)
        RepaintCaption();
    const int before = GdiObjectCount();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 200; ++i)
        RepaintCaption();
    EXPECT_LE(GdiObjectCount(), before + 2) << "caption repaints must not leave GDI objects behind";
}

TEST_F(SkinnedFormLife, AFormThatPaintsItsFrameMakesItsControlAdapterWhenItPaints)
{
    Make(false);
    // The skin is active from the start: no skin change or refresh comes to make the adapter.
    P->DropControlAdapter();
    ASSERT_EQ(P->Adapter, nullptr);
    ASSERT_TRUE(P->DrawNonClientArea());
    F->SetVisible(true);
    SendMessageW(H, WM_NCPAINT, 1, 0);
    EXPECT_NE(P->Adapter, nullptr);
    P->DropControlAdapter();
    SendMessageW(H, WM_NCACTIVATE, TRUE, 0);
    EXPECT_NE(P->Adapter, nullptr);
}

TEST_F(SkinnedFormLife, AFormFreedMidOutlineDragEndsTheDragAndGivesTheMouseBack)
{
    Make();
    F->SetVisible(true);
    P->ResizeMode = TsSkinProvider::rmBorder;
    RECT r{};
    GetWindowRect(H, &r);
    const POINT right{r.right - 1, (r.top + r.bottom) / 2};
    SendMessageW(H, WM_NCLBUTTONDOWN, HTRIGHT, MAKELPARAM(right.x, right.y));
    ASSERT_TRUE(BorderDragActive);
    ASSERT_EQ(GetCapture(), H);
    POINT moved{right.x + 20, right.y};
    ScreenToClient(H, &moved);
    SendMessageW(H, WM_MOUSEMOVE, 0, MAKELPARAM(moved.x, moved.y));
    delete P;
    P = nullptr;
    EXPECT_FALSE(BorderDragActive) << "the outline and the desktop's DC go with the provider";
    EXPECT_NE(GetCapture(), H);
    F.reset();
    EXPECT_FALSE(BorderDragActive);
}

TEST_F(SkinnedFormLife, AFramelessFormRepaintsPlainlyWhenItsSkinGoes)
{
    Skin.M->SetAllowGlowing(false);
    F = OffScreenForm(bsNone, 120, 80);
    P = new TsSkinProvider(F.get());
    P->FCommonData->SetSkinSection(L"FORM");
    F->HandleNeeded();
    AnnounceSkin(F.get(), Skin.M.get());
    H = F->Handle();
    F->SetVisible(true);
    UpdateWindow(H);
    ValidateRect(H, nullptr);
    RECT update{};
    ASSERT_FALSE(GetUpdateRect(H, &update, FALSE));
    SendMessageW(H, SM_ALPHACMD, MakeSkinWParam(scSkinRemoved), LPARAM(Skin.M.get()));
    EXPECT_TRUE(GetUpdateRect(H, &update, FALSE));
    EXPECT_EQ(update.right - update.left, 120);
    EXPECT_EQ(update.bottom - update.top, 80);
}

TEST_F(SkinnedFormLife, ANewTitleButtonGlyphStopsItsGlow)
{
    Make();
    TsTitleButton* b = P->TitleButtons->Add();
    b->BtnData.Timer = new TacSBAnimation(P, &b->BtnData, 10);
    TBitmap glyph(8, 8, pf32bit);
    b->SetGlyph(&glyph);
    EXPECT_EQ(b->BtnData.Timer, nullptr);
}

} // namespace
