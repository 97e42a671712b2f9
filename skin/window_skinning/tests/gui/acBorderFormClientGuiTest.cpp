// A left-to-right form skinned with extended borders, shown plainly and with the show animation: once the
// show has settled the form's own controls are seen and take the real mouse through the border window that
// lies around the form. Screenshots: screens/border_client_<case>.png.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <sstream>
#include <string>

#include "framework/ExtCtrls.h"
#include "framework/StdCtrls.h"
#include "framework/tests/gui/GuiInput.h"
#include "framework/tests/gui/GuiWait.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/ExtendedBorderSkin.h"
#include "skin/window_skinning/tests/ScreenProbe.h"

using namespace probe;

namespace {

// Written as 0xRRGGBB, the order the screen reads are compared in. A TColor keeps red in its
// lowest byte, so the test rebuilds the value through RGB for the panel: 0x2060E0 becomes
// 0xE06020.
constexpr uint32_t PanelColour = 0x2060E0;

// Name ends up in both the test's name and the screenshot's file name, so it has to be unique and
// made of letters, digits or underscores.
struct TShowCase {
    const char* Name;
    bool Animated;
};

const TShowCase ShowCases[] = {
    {"plain", false},
    {"animated", true},
};

class BorderFormClient : public ::testing::TestWithParam<TShowCase> {};

} // namespace

TEST_P(BorderFormClient, ShowsTheFormsControlsAndPassesThemTheMouseOnceShown)
{
    const TShowCase& c = GetParam();
    // Declared before the form, so it is destroyed after it.
    TExtendedSkin skin;
    skin.M->SetAllowGlowing(false);
    auto& show = skin.M->AnimEffects()->FormShow;
    show.Active = c.Animated;
    show.Time = 96;
    show.Mode = atFading;
    // The mouse is parked outside the form's bounds, because the close button is awaited below in
    // its look for state 0.
    gui::MoveTo(POINT{5, 5});
    TForm form(nullptr);
    form.SetBorderStyle(bsSizeable);
    form.SetBounds(200, 150, 320, 220);
    form.SetCaption(L"Border and client");
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBevelOuter(bvNone);
    panel->SetColor(TColor(RGB((PanelColour >> 16) & 0xFF, (PanelColour >> 8) & 0xFF, PanelColour & 0xFF)));
    panel->SetBounds(10, 10, 60, 40);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    button->SetBounds(100, 60, 90, 28);
    button->SetCaption(L"Press");
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    auto* p = new TsSkinProvider(&form);
    p->FCommonData->SetSkinSection(L"FRAMEFORM");
    form.HandleNeeded();
    AnnounceSkin(&form, skin.M.get());
    form.Show();
    ASSERT_NE(p->BorderForm, nullptr);
    const HWND border = p->BorderForm->AForm->Handle();
    // The button's rectangle is relative to the border picture, so the picture's origin is added
    // to get a screen point.
    const TPoint o = p->BorderForm->ImageOrigin();
    const POINT close{o.x + Middle(p->ButtonClose.Rect).x, o.y + Middle(p->ButtonClose.Rect).y};
    // The close button's colour is the sign that the show has settled; without this wait the
    // animated case could read the screen in mid-fade.
    ASSERT_TRUE(WaitForScreen(close, TFrameSkin::Look(TFrameSkin::CloseBase, 0)))
        << "the border window with its close button is on the screen";

    const TRect panelSeen = ScreenRect(panel->Handle(), RECT{0, 0, 60, 40});
    const POINT panelMid = Middle(panelSeen);
    // Kept rather than checked at once, so that the screenshot is saved even when the panel never
    // appears.
    const bool panelShown = WaitForScreen(panelMid, PanelColour);
    const TRect w = WindowOnScreen(border);
    SaveScreen(L"border_client_" + String(c.Name, c.Name + strlen(c.Name)),
               TRect(w.left - 4, w.top - 4, w.right + 4, w.bottom + 4));
    std::ostringstream seen;
    seen << std::hex << "the screen shows " << ScreenRgb(panelMid.x, panelMid.y) << ", the window there is "
         << (WindowFromPoint(panelMid) == border ? "the border window" : "another");
    EXPECT_TRUE(panelShown) << "the panel at its place on the screen; " << seen.str();

    const TRect buttonSeen = ScreenRect(button->Handle(), RECT{0, 0, 90, 28});
    // This would give the border window instead if that took the mouse over the form's client
    // area.
    EXPECT_EQ(WindowFromPoint(Middle(buttonSeen)), button->Handle())
        << "the button is the window at its place";
    gui::MoveTo(Middle(buttonSeen));
    // The input only reaches OnClick once messages are pumped, hence the wait for the count.
    gui::Button(MOUSEEVENTF_LEFTDOWN);
    gui::Button(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(guiwait::PumpUntil([&] { return clicks == 1; })) << "a real click reaches the button";
    gui::MoveTo(POINT{5, 5});
    form.Hide();
    delete p;
}

// The cases run as names ending in /plain and /animated.
INSTANTIATE_TEST_SUITE_P(Shows, BorderFormClient, ::testing::ValuesIn(ShowCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });
