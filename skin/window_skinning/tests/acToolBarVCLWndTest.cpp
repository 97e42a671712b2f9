// Tests of the framework tool bar adapter on a TToolBar of a form: the bar and its buttons painted from
// their sections through the bar's custom-draw events, the adapter's own hot tracking (none on a flat bar,
// none onto a disabled button), the disabled look, and the events given back when the adapter goes.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <memory>

#include "framework/ComCtrlsBars.h"
#include "framework/Forms.h"
#include "skin/window_skinning/acToolBarVCLWnd.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"

namespace {

constexpr uint32_t PxBar = 0x00FF00; // the bar's section: green

class ToolBarVCLAdapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapters();
        Skin.Section(L"TOOLBAR", 0x00FF00, 0);
        Skin.TwoState(L"TOOLBUTTON");
        Form.SetBounds(-3000, -3000, 300, 100);
        Bar = new TToolBar(&Form);
        Bar->SetParent(&Form);
        Bar->SetBounds(0, 0, 300, 30);
        for (int i = 0; i < 3; ++i) {
            auto* b = new TToolButton(&Form);
            b->SetToolBar(Bar);
            Buttons[i] = b;
        }
        Buttons[2]->SetEnabled(false);
        Bar->HandleNeeded();
    }
    void Attach()
    {
        Data = std::make_unique<TsCommonData>(Bar, true);
        Data->FOwnerControl = Bar;
        Data->SetSkinManager(Skin.M.get());
        Adapter = std::make_unique<TacToolBarVCLWnd>(Bar->Handle(), Data.get(), Skin.M.get(), L"");
    }
    // The middle of a button's top-left quarter, away from any caption.
    POINT Inside(int Index)
    {
        const TRect r = Buttons[Index]->BoundsRect();
        return {r.left + 4, r.top + 4};
    }
    void MouseTo(POINT P) { SendMessageW(Bar->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(P.x, P.y)); }

    TAdapterSkin Skin;
    TForm Form{nullptr};
    TToolBar* Bar = nullptr;
    TToolButton* Buttons[3]{};
    std::unique_ptr<TsCommonData> Data;
    std::unique_ptr<TacToolBarVCLWnd> Adapter;
};

TEST_F(ToolBarVCLAdapter, PaintsBarAndButtonsFromTheirSectionsAndGivesTheEventsBack)
{
    Attach();
    EXPECT_EQ(Adapter->SkinData->SkinSection(), L"TOOLBAR");
    ASSERT_TRUE(Bar->OnAdvancedCustomDraw);
    ASSERT_TRUE(Bar->OnAdvancedCustomDrawButton);
    auto img = PrintWindowImage(Bar->Handle());
    for (int i = 0; i < 2; ++i) {
        const POINT p = Inside(i);
        EXPECT_EQ(Rgb(*img, p.x, p.y), PxRed) << i;
    }
    // Right of the last button lies the bar itself.
    EXPECT_EQ(Rgb(*img, 280, 15), PxBar);
    // A disabled button keeps 40 % of itself over 60 % of the bar.
    const POINT d = Inside(2);
    EXPECT_TRUE(Near(Rgb(*img, d.x, d.y), 0x669900, 3)) << std::hex << Rgb(*img, d.x, d.y);

    Adapter.reset();
    EXPECT_FALSE(Bar->OnAdvancedCustomDraw);
    EXPECT_FALSE(Bar->OnAdvancedCustomDrawButton);
}

TEST_F(ToolBarVCLAdapter, HotTrackingFollowsTheMouseButSkipsDisabledButtons)
{
    Attach();
    MouseTo(Inside(0));
    EXPECT_EQ(Adapter->HotButtonIndex, 0);
    auto img = PrintWindowImage(Bar->Handle());
    EXPECT_EQ(Rgb(*img, Inside(0).x, Inside(0).y), PxBlue);
    EXPECT_EQ(Rgb(*img, Inside(1).x, Inside(1).y), PxRed);

    MouseTo(Inside(1));
    EXPECT_EQ(Adapter->HotButtonIndex, 1);
    img = PrintWindowImage(Bar->Handle());
    EXPECT_EQ(Rgb(*img, Inside(0).x, Inside(0).y), PxRed);
    EXPECT_EQ(Rgb(*img, Inside(1).x, Inside(1).y), PxBlue);

    // Onto a disabled button: the previous hot button stays hot.
    MouseTo(Inside(2));
    EXPECT_EQ(Adapter->HotButtonIndex, 1);
    // Off the buttons and out of the bar.
    MouseTo({290, 15});
    EXPECT_EQ(Adapter->HotButtonIndex, -1);
    MouseTo(Inside(0));
    Bar->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(Adapter->HotButtonIndex, -1);
}

TEST_F(ToolBarVCLAdapter, AFlatBarGetsNoHotTrackingFromTheAdapter)
{
    Bar->SetFlat(true);
    Attach();
    MouseTo(Inside(0));
    EXPECT_EQ(Adapter->HotButtonIndex, -1);
}

TEST_F(ToolBarVCLAdapter, CheckedAndMarkedButtonsShowTheDownState)
{
    Buttons[0]->SetStyle(tbsCheck);
    Buttons[0]->SetDown(true);
    Buttons[1]->SetMarked(true);
    Attach();
    auto img = PrintWindowImage(Bar->Handle());
    // Two states in the section: the down state shows the hot frame.
    EXPECT_EQ(Rgb(*img, Inside(0).x, Inside(0).y), PxBlue);
    EXPECT_EQ(Rgb(*img, Inside(1).x, Inside(1).y), PxBlue);
}

TEST_F(ToolBarVCLAdapter, CaptionsAreWrittenInTheButtonSectionsColours)
{
    Bar->SetShowCaptions(true);
    Bar->SetButtonSize(60, 30);
    Buttons[0]->SetCaption(L"Open");
    Attach();
    auto img = PrintWindowImage(Bar->Handle());
    const TRect r = Buttons[0]->BoundsRect();
    bool white = false;
    for (int y = r.top; y < r.bottom && !white; ++y)
        for (int x = r.left; x < r.right && !white; ++x)
            white = Near(Rgb(*img, x, y), PxWhite, 40);
    EXPECT_TRUE(white);
}

} // namespace

namespace {

TEST_F(ToolBarVCLAdapter, DropDownButtonsShowTheSkinsArrowAndForgetTheDropAfterwards)
{
    Buttons[0]->SetStyle(tbsDropDown);
    Bar->SetButtonSize(40, 24);
    const int arrow = Skin.Strip(L"TOOLBUTTON", L"ARROWBOTTOM", {0xFF000000, 0xFF000000, 0xFF000000}, 5, 5);
    Skin.M->ConstData.MaskArrowBottom = int16_t(arrow);
    Attach();
    auto img = PrintWindowImage(Bar->Handle());
    const TRect r = Buttons[0]->BoundsRect();
    const int aw = GetSystemMetrics(SM_CXVSCROLL) - 2, bw = r.Width() - aw;
    ASSERT_GT(bw, 0);
    // The arrow's glyph in the part right of the button's face, the face itself as the section paints it.
    const int ax = r.left + bw + (aw - 5 - 3) / 2 + 2, ay = r.top + (Bar->ButtonHeight() - 5) / 2;
    EXPECT_EQ(Rgb(*img, ax + 2, ay + 2), PxBlack) << std::hex << Rgb(*img, ax + 2, ay + 2);
    EXPECT_EQ(Rgb(*img, r.left + 3, r.top + 3), PxRed);

    // The window's drop-down notification marks the button until the framework says its menu closed.
    NMTOOLBARW nm{};
    nm.hdr.hwndFrom = Bar->Handle();
    nm.hdr.code = TBN_DROPDOWN;
    nm.iItem = 1; // the first button's command
    Adapter->HotButtonIndex = 0;
    Bar->Perform(CN_NOTIFY, 0, LPARAM(&nm));
    EXPECT_EQ(Adapter->DroppedButton, nullptr);
    EXPECT_EQ(Adapter->HotButtonIndex, -1);
}

} // namespace
