// The state-bitmap button on a form with a default button, typed on the real keyboard: Enter presses the
// focused push button, as in the system's dialogs, and the default one once the focus is elsewhere.

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "framework/tests/gui/GuiInput.h"
#include "styled_controls/RzBmpBtn.h"

using gui::PumpUntil;

TEST(RzBmpButtonKeys, EnterPressesTheFocusedButtonNotTheDefaultOne)
{
    std::unique_ptr<TForm> form(new TForm(Application));
    form->SetBorderStyle(bsNone);
    form->SetBounds(60, 60, 300, 200);
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(10, 10, 120, 21);
    auto* bitmapButton = new TRzBmpButton(form.get());
    bitmapButton->SetParent(form.get());
    bitmapButton->SetBounds(10, 40, 80, 30);
    auto* ok = new TButton(form.get());
    ok->SetParent(form.get());
    ok->SetBounds(10, 90, 80, 25);
    ok->SetDefault(true);
    int pressed = 0, defaults = 0;
    bitmapButton->OnClick = [&](TObject*) { ++pressed; };
    ok->OnClick = [&](TObject*) { ++defaults; };
    form->Show();
    SetForegroundWindow(form->Handle());
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form->Handle(); }));
    bitmapButton->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == bitmapButton->Handle(); }));
    gui::Press(VK_RETURN);
    EXPECT_TRUE(PumpUntil([&] { return pressed == 1; }, 5000));
    edit->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit->Handle(); }));
    gui::Press(VK_RETURN);
    EXPECT_TRUE(PumpUntil([&] { return defaults == 1; }, 5000));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(defaults, 1);
}
