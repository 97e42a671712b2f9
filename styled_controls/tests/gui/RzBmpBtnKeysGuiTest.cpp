// The state-bitmap button on a form with a default button, typed on the real keyboard: Enter presses the
// focused push button, as in the system's dialogs, and the default one once the focus is elsewhere.

#include <gtest/gtest.h>

#include <windows.h>

#include "framework/tests/gui/DefaultButtonForm.h"
#include "styled_controls/RzBmpBtn.h"

using gui::PumpUntil;

TEST(RzBmpButtonKeys, EnterPressesTheFocusedButtonNotTheDefaultOne)
{
    gui::TDefaultButtonForm<TRzBmpButton> f(30, 90);
    int pressed = 0, defaults = 0;
    f.Button->OnClick = [&](TObject*) { ++pressed; };
    f.Ok->OnClick = [&](TObject*) { ++defaults; };
    ASSERT_TRUE(gui::ShowInFront(f.Form.get()));
    f.Button->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == f.Button->Handle(); }));
    gui::Press(VK_RETURN);
    EXPECT_TRUE(PumpUntil([&] { return pressed == 1; }, 5000));
    f.Edit->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == f.Edit->Handle(); }));
    gui::Press(VK_RETURN);
    EXPECT_TRUE(PumpUntil([&] { return defaults == 1; }, 5000));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(defaults, 1);
}
