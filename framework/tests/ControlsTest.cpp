// Which control owns a window: the table the message dispatch reads, kept by the framework itself; and
// what a freed control leaves behind in the records of others (none of it).

#include <gtest/gtest.h>

#include <windows.h>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"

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

TEST(FreedControl, LeavesTheTabListTheActiveControlAndTheLabelThatNamedIt)
{
    auto* form = new TForm(Application);
    form->SetBorderStyle(bsNone);
    form->SetBounds(-2000, -2000, 300, 200);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 300, 200);
    auto* first = new TEdit(form);
    first->SetParent(panel);
    auto* combo = new TComboBox(form);
    combo->SetParent(panel);
    auto* last = new TEdit(form);
    last->SetParent(panel);
    auto* label = new TLabel(form);
    label->SetParent(panel);
    label->SetCaption(L"&Name");
    label->SetFocusControl(combo);
    form->Show();
    combo->SetFocus();
    form->SetActiveControl(combo);

    delete combo;
    // The focus its edit part held goes to the box's parent (where the keys still reach the form), never
    // stays with the freed box.
    EXPECT_TRUE(form->ActiveControl() == nullptr || form->ActiveControl() == panel);
    EXPECT_EQ(label->FocusControl(), nullptr);
    EXPECT_EQ(last->TabOrder(), 1);
    EXPECT_EQ(panel->TabList(), (std::vector<TWinControl*>{first, last}));
    EXPECT_EQ(panel->FindNextControl(first, true, true, false), last);
    EXPECT_EQ(label->Perform(CM_DIALOGCHAR, L'n', 0), 0) << "the label has no control left to focus";
    delete form;
}

} // namespace
