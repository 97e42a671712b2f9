// Which control owns a window: the table the message dispatch reads, kept by the framework itself.

#include <gtest/gtest.h>

#include <windows.h>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"

namespace {

TEST(WindowOwners, ControlsAreFoundByTheirWindowsUntilTheWindowsGo)
{
    auto* form = new TForm(Application);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    HWND formWnd = form->Handle();
    HWND panelWnd = panel->Handle();
    EXPECT_EQ(TWinControl::FindControl(formWnd), form);
    EXPECT_EQ(TWinControl::FindControl(panelWnd), panel);
    EXPECT_EQ(TWinControl::FindControl(GetDesktopWindow()), nullptr);
    EXPECT_EQ(TWinControl::FindControl(nullptr), nullptr);

    // The system destroys the child with its parent: neither window may still name a control.
    DestroyWindow(formWnd);
    EXPECT_FALSE(IsWindow(panelWnd));
    EXPECT_EQ(TWinControl::FindControl(formWnd), nullptr);
    EXPECT_EQ(TWinControl::FindControl(panelWnd), nullptr);
    EXPECT_FALSE(panel->HandleAllocated());

    // A handle made again is found again, and the control's own destruction forgets it.
    HWND again = panel->Handle();
    EXPECT_EQ(TWinControl::FindControl(again), panel);
    delete form;
    EXPECT_EQ(TWinControl::FindControl(again), nullptr);
}

} // namespace
