// The framework tool bar adapter and the speed-button handler on a skinned form under the real mouse, read
// from the screen: hovering a tool button or a speed button shows its hot look and leaving takes it away,
// pressing a speed button shows it down, and clicks reach the controls.
// Screenshot: screens/adapter_bars.png.

#include <gtest/gtest.h>

#include "firewall_ui/tests/gui/Screens.h"
#include "framework/Buttons.h"
#include "framework/ComCtrlsBars.h"
#include "skin/window_skinning/acToolBarVCLWnd.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"
#include "skin/window_skinning/tests/SkinnedFormKit.h"
#include "framework/tests/gui/GuiInput.h"

namespace {

uint32_t ScreenPx(TWinControl* Parent, int X, int Y)
{
    POINT p{X, Y};
    ClientToScreen(Parent->Handle(), &p);
    return Rgb(*CaptureScreen(TRect(p.x, p.y, p.x + 1, p.y + 1)), 0, 0);
}

POINT ScreenOf(TWinControl* Parent, int X, int Y)
{
    POINT p{X, Y};
    ClientToScreen(Parent->Handle(), &p);
    return p;
}

} // namespace

TEST(BarsGui, HoverAndPressShowOnToolButtonsAndSpeedButtons)
{
    InitAdapters();
    TAdapterSkin skin;
    skin.Section(L"PLAINFORM", 0x00FF00, 0);
    skin.Section(L"TOOLBAR", 0x00FF00, 0);
    skin.TwoState(L"TOOLBUTTON");
    skin.TwoState(L"SPEEDBUTTON");
    skin.M->SkinData->Active = true;
    for (auto& l : skin.M->ThirdLists)
        l->SetText(L" ");
    skin.M->ThirdLists[tpToolBar]->SetText(L" \r\nTToolBar");
    skin.M->ThirdLists[tpSpeedButton]->SetText(L" \r\nTSpeedButton");

    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(60, 60, 320, 120);
    auto* provider = new TsSkinProvider(&form);
    provider->FCommonData->SetSkinSection(L"PLAINFORM");
    auto* bar = new TToolBar(&form);
    bar->SetParent(&form);
    bar->SetBounds(0, 0, 320, 30);
    bar->SetButtonSize(40, 24);
    TToolButton* tb[2];
    for (auto& b : tb) {
        b = new TToolButton(&form);
        b->SetToolBar(bar);
    }
    int toolClicks = 0;
    tb[0]->OnClick = [&](TObject*) { ++toolClicks; };
    auto* sb = new TSpeedButton(&form);
    sb->SetParent(&form);
    sb->SetBounds(20, 60, 100, 30);
    sb->SetCaption(L"Speed");
    int speedClicks = 0;
    sb->OnClick = [&](TObject*) { ++speedClicks; };
    form.Show();
    SetForegroundWindow(form.Handle());
    AnnounceSkin(&form, skin.M.get());
    ASSERT_NE(provider->Adapter, nullptr);
    ASSERT_EQ(provider->Adapter->GraphItems.size(), 1u);
    RedrawWindow(form.Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);

    const TRect r0 = tb[0]->BoundsRect(), r1 = tb[1]->BoundsRect();
    ASSERT_EQ(r0.Width(), 40);
    ASSERT_EQ(r0.Height(), 24);
    auto toolPx = [&](const TRect& R) { return ScreenPx(bar, R.left + 3, R.top + 3); };
    auto speedPx = [&] { return ScreenPx(&form, sb->Left() + 3, sb->Top() + 3); };
    gui::MoveTo(ScreenOf(&form, 300, 110));
    ASSERT_TRUE(gui::PumpUntil([&] {
        return Near(toolPx(r0), PxRed) && Near(toolPx(r1), PxRed) && Near(speedPx(), PxRed) &&
               Near(ScreenPx(bar, r1.right - 3, r1.bottom - 3), PxRed);
    })) << std::hex
        << toolPx(r0) << " " << speedPx();

    // The hot look moves from one tool button to the next and goes when the mouse leaves the bar.
    // Each hot look follows a move the system reports: the mouse is put there again until it shows.
    EXPECT_TRUE(guiwait::MoveUntil(ScreenOf(bar, r0.left + r0.Width() / 2, r0.top + r0.Height() / 2),
                                   [&] { return Near(toolPx(r0), PxBlue); }))
        << std::hex << toolPx(r0);
    EXPECT_TRUE(guiwait::MoveUntil(ScreenOf(bar, r1.left + r1.Width() / 2, r1.top + r1.Height() / 2),
                                   [&] { return Near(toolPx(r1), PxBlue) && Near(toolPx(r0), PxRed); }))
        << std::hex << toolPx(r0) << " " << toolPx(r1);
    gui::MoveTo(ScreenOf(&form, 300, 110));
    EXPECT_TRUE(gui::PumpUntil([&] { return Near(toolPx(r1), PxRed); })) << std::hex << toolPx(r1);

    // A click on a tool button reaches it.
    gui::Click(bar->Handle(), r0.left + r0.Width() / 2, r0.top + r0.Height() / 2);
    EXPECT_TRUE(gui::PumpUntil([&] { return toolClicks == 1; }));

    // The speed button: hot under the mouse, down while held, up and clicked on release.
    EXPECT_TRUE(guiwait::MoveUntil(ScreenOf(&form, sb->Left() + 50, sb->Top() + 15),
                                   [&] { return Near(speedPx(), PxBlue); }))
        << std::hex << speedPx();
    gui::Button(MOUSEEVENTF_LEFTDOWN);
    EXPECT_TRUE(
        gui::PumpUntil([&] { return sb->FState == TSpeedButton::bsDown && Near(speedPx(), PxBlue); }));
    gui::SaveScreen(L"adapter_bars", gui::ScreenRectOf(form.Handle()));
    gui::Button(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(gui::PumpUntil([&] { return speedClicks == 1 && sb->FState == TSpeedButton::bsUp; }));
    gui::MoveTo(ScreenOf(&form, 300, 110));
    EXPECT_TRUE(gui::PumpUntil([&] { return Near(speedPx(), PxRed); })) << std::hex << speedPx();

    form.Hide();
    delete provider;
}
