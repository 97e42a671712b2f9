// The hover glow of skinned controls with the real pointer over them: windowless controls glow too, and
// a control that sticks out of its parent glows only around the part the parent shows.

#include <gtest/gtest.h>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "framework/tests/gui/GuiWait.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/tests/GlowTestSkin.h"
#include "skin/window_skinning/acGlow.h"

namespace {

TRect WindowRectOf(HWND Wnd)
{
    RECT r{};
    GetWindowRect(Wnd, &r);
    return TRect(r);
}

class HoverGlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        Form.SetBorderStyle(bsNone);
        Form.SetBounds(100, 100, 200, 120);
        Form.Show();
        guiwait::PumpPending();
    }
    void TearDown() override
    {
        FreeAllGlowEffects(true);
        Form.Hide();
    }
    // The control's skin state under the pointer put on the screen point P, asked to glow.
    int GlowOver(TControl* Control, POINT P)
    {
        Data = std::make_unique<TsCommonData>(Control, false);
        Data->SetSkinManager(Skin.M.get());
        Data->SetSkinSection(L"LIT");
        Data->SkinIndex = Skin.Index(L"LIT");
        SetCursorPos(P.x, P.y);
        EXPECT_TRUE(guiwait::PumpUntil([&] {
            POINT now;
            return GetCursorPos(&now) && now.x == P.x && now.y == P.y;
        }));
        UpdateHoverGlow(Data.get(), false, nullptr);
        return Data->GlowID;
    }
    TGlowSkin Skin;
    TForm Form{nullptr};
    std::unique_ptr<TsCommonData> Data;
};

} // namespace

TEST_F(HoverGlow, WindowlessControlGlowsAroundItsPlaceOnTheScreen)
{
    auto* label = new TLabel(&Form);
    label->SetAutoSize(false);
    label->SetParent(&Form);
    label->SetBounds(20, 30, 60, 16);
    const int i = GlowOver(label, POINT{130, 138});
    ASSERT_GE(i, 0) << "a control without a window glows as well";
    EXPECT_EQ(WindowRectOf(GlowEffects.at(size_t(i))->Wnd->Handle()), TRect(119, 129, 181, 147));

    // Off the control the glow goes.
    SetCursorPos(10, 10);
    guiwait::PumpUntil([] {
        POINT now;
        return GetCursorPos(&now) && now.x == 10;
    });
    UpdateHoverGlow(Data.get(), false, nullptr);
    EXPECT_EQ(Data->GlowID, -1);
}

TEST_F(HoverGlow, ControlStickingOutOfItsParentGlowsOnlyAroundTheShownPart)
{
    // 40 of the label's 60 pixels lie inside the form's client area.
    auto* label = new TLabel(&Form);
    label->SetAutoSize(false);
    label->SetParent(&Form);
    label->SetBounds(160, 30, 60, 16);
    const int i = GlowOver(label, POINT{270, 138});
    ASSERT_GE(i, 0);
    EXPECT_EQ(WindowRectOf(GlowEffects.at(size_t(i))->Wnd->Handle()), TRect(259, 129, 300, 147));
}
