// The styled controls under real input where handler code used to run outside the framework's one entry:
// the mouse on an editable combo box's text, and an edit that hides itself as Tab brings the focus.

#include <gtest/gtest.h>

#include <windows.h>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/tests/FreedInEvent.h"
#include "framework/tests/gui/ComboTextMouse.h"
#include "framework/tests/gui/GuiInput.h"
#include "styled_controls/RzComboBox.h"
#include "styled_controls/RzEdit.h"

using guiwait::PumpUntil;

namespace {

TForm* ShownForm()
{
    auto* form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 300, 200);
    return form;
}

} // namespace

// A left click on the styled box's text fires its OnMouseDown and OnMouseUp; a right click there opens the
// box's own pop-up menu.
TEST(RzHandlerEntryGui, MouseOnTheTextOfAnEditableStyledComboBoxIsTheBoxs)
{
    CheckMouseOnEditableComboTextIsTheBoxs<TRzComboBox>(ShownForm());
}

// Tab into a styled edit that hides (or disables) itself in its OnEnter: the focus moves on to the next
// edit, where the text typed next arrives; an ordinary one keeps it.
TEST(RzHandlerEntryGui, StyledEditThatHidesItselfInOnEnterPassesTheFocusOn)
{
    for (int does : {0, 1, 2}) { // ordinary, hides, disables
        SCOPED_TRACE(does == 0 ? "ordinary" : does == 1 ? "hides itself" : "disables itself");
        auto* form = ShownForm();
        TRzEdit* edits[3];
        for (int i = 0; i < 3; ++i) {
            edits[i] = new TRzEdit(form);
            edits[i]->SetParent(form);
            edits[i]->SetBounds(10, 10 + 35 * i, 150, 24);
        }
        TRzEdit* middle = edits[1];
        middle->OnEnter = [middle, does](TObject*) {
            if (does == 1)
                middle->SetVisible(false);
            else if (does == 2)
                middle->SetEnabled(false);
        };
        ASSERT_TRUE(gui::ShowInFront(form));
        edits[0]->SetFocus();
        gui::Press(VK_TAB);
        gui::Type(L"ok");
        EXPECT_TRUE(gui::InputHandled());
        EXPECT_EQ(edits[does == 0 ? 1 : 2]->Text(), L"ok");
        delete form;
        gui::PumpFor(30);
    }
}
