// The styled controls freed inside their own events, or with their form: the button, label, panel, edits
// and combo box touch nothing of themselves after the handler; and a right-click on a styled label opens
// its pop-up menu, or its parent's.

#include <gtest/gtest.h>

#include <windows.h>

#include "framework/Menus.h"
#include "framework/tests/FreedInEvent.h"
#include "styled_controls/RzBmpBtn.h"
#include "styled_controls/RzComboBox.h"
#include "styled_controls/RzEdit.h"
#include "styled_controls/RzLabel.h"
#include "styled_controls/RzPanel.h"

using namespace freedinevent;

namespace {

TControl* MakeButton(TForm* Form)
{
    return new TRzBmpButton(Form);
}

TControl* MakeEdit(TForm* Form)
{
    return new TRzEdit(Form);
}

TControl* MakeNumericEdit(TForm* Form)
{
    return new TRzNumericEdit(Form);
}

} // namespace

TEST(RzFreedInEvent, ClickMouseAndEnterLeaveHandlersMayFreeButtonsLabelsAndPanels)
{
    RunTable({{"TRzBmpButton", MakeButton},
              {"TRzLabel", [](TForm* F) -> TControl* { return new TRzLabel(F); }},
              {"TRzPanel", [](TForm* F) -> TControl* { return new TRzPanel(F); }}},
             {{TEvent::Click, TInput::Mouse},
              {TEvent::MouseUp, TInput::Mouse},
              {TEvent::MouseEnter, TInput::Mouse},
              {TEvent::MouseLeave, TInput::Mouse}});
}

TEST(RzFreedInEvent, ButtonMayFreeItselfOrItsFormWhenClickedBySpaceOrEnter)
{
    RunTable({{"TRzBmpButton", MakeButton}},
             {{TEvent::Click, TInput::Space}, {TEvent::Click, TInput::Enter}});
}

TEST(RzFreedInEvent, KeyDownAndExitHandlersMayFreeEditsCombosAndButtons)
{
    RunTable(
        {{"TRzEdit", MakeEdit}, {"TRzNumericEdit", MakeNumericEdit}, {"TRzComboBox", MakeCombo<TRzComboBox>}},
        {{TEvent::KeyDown, TInput::Key}, {TEvent::Exit, TInput::Tab}});
    RunTable({{"TRzBmpButton", MakeButton}}, {{TEvent::KeyDown, TInput::Key}});
}

TEST(RzFreedInEvent, EditMayFreeItselfOrItsFormInChange)
{
    RunTable({{"TRzEdit", MakeEdit}}, {{TEvent::Change, TInput::Key}});
}

TEST(RzFreedInEvent, ComboBoxMayFreeItselfOrItsFormInChange)
{
    RunTable({{"TRzComboBox", MakeCombo<TRzComboBox>}}, ComboGestures(TEvent::Change));
}

TEST(RzFreedInEvent, ComboBoxMayFreeItselfOrItsFormInCloseUp)
{
    RunTable({{"TRzComboBox", MakeCombo<TRzComboBox>}}, ComboGestures(TEvent::CloseUp));
}

TEST(RzFreedInEvent, ComboBoxMayFreeItselfOrItsFormInDropDown)
{
    RunTable({{"TRzComboBox", MakeCombo<TRzComboBox>}}, ComboGestures(TEvent::DropDown));
}

// Every style of the styled box, each event by every road that makes it: the edit part of an editable box
// goes on with its message after the handler, and must ask the box, not the window, whether it lives.
TEST(RzFreedInEvent, ComboBoxOfEveryStyleMayFreeItselfOrItsFormInEveryEventByEveryRoad)
{
    const std::vector<TKind> editable{{"TRzComboBox drop-down", MakeCombo<TRzComboBox, csDropDown>},
                                      {"TRzComboBox simple", MakeCombo<TRzComboBox, csSimple>}};
    const std::vector<TKind> dropping{{"TRzComboBox list", MakeCombo<TRzComboBox>},
                                      {"TRzComboBox drop-down", MakeCombo<TRzComboBox, csDropDown>}};
    RunTable({{"TRzComboBox list", MakeCombo<TRzComboBox>},
              {"TRzComboBox drop-down", MakeCombo<TRzComboBox, csDropDown>},
              {"TRzComboBox simple", MakeCombo<TRzComboBox, csSimple>}},
             {{TEvent::Change, TInput::Typing}, {TEvent::Change, TInput::Key}});
    RunTable(editable, {{TEvent::Change, TInput::PasteCtrlV}, {TEvent::Change, TInput::PasteShiftInsert}});
    RunTable(dropping, {{TEvent::DropDown, TInput::Key},
                        {TEvent::Select, TInput::Key},
                        {TEvent::Select, TInput::Mouse},
                        {TEvent::CloseUp, TInput::Enter},
                        {TEvent::CloseUp, TInput::Key},
                        {TEvent::Change, TInput::Mouse}});
}

TEST(RzContextMenu, RightClickOnAStyledLabelOpensItsMenuOrElseTheFormsMenu)
{
    auto* form = OffScreenForm(300, 200);
    TPopupMenu* formMenu = MenuWithAnItem(form);
    TPopupMenu* labelMenu = MenuWithAnItem(form);
    form->SetPopupMenu(formMenu);
    auto* label = new TRzLabel(form);
    label->SetParent(form);
    label->SetBounds(10, 10, 80, 20);
    label->SetCaption(L"Label");
    form->Show();
    Pump();
    label->SetPopupMenu(labelMenu);
    EXPECT_EQ(MenuOpenedByRightClick(label, {formMenu, labelMenu}), labelMenu);
    label->SetPopupMenu(nullptr);
    EXPECT_EQ(MenuOpenedByRightClick(label, {formMenu, labelMenu}), formMenu);
    delete form;
    Pump();
}

// A key in the styled drop-down box's edit part whose OnKeyDown raises: OnException hears of it once and
// names the box, or no sender when the handler freed the box or its form first (a common OnException
// reads its sender).
TEST(RzFreedInEvent, KeyHandlerOfTheEditPartThatFreesAndRaisesNamesNoSender)
{
    OnBothHeaps([] {
        for (int frees : {0, 1, 2}) { // nothing, the box, the form
            SCOPED_TRACE(frees == 0 ? "raising" : frees == 1 ? "freeing itself" : "freeing its form");
            TNewFaults faults;
            int raised = 0;
            TObject* sender = nullptr;
            Application->OnException = [&](TObject* Sender, const Exception&) {
                ++raised;
                sender = Sender;
                if (Sender)
                    (void)Sender->ClassName();
            };
            auto* form = OffScreenForm();
            auto* box = static_cast<TRzComboBox*>(MakeCombo<TRzComboBox, csDropDown>(form));
            box->SetParent(form);
            box->SetBounds(10, 10, 120, 24);
            form->Show();
            Pump();
            int fired = 0;
            box->OnKeyDown = [&fired, frees, form, box](TObject*, WORD&, TShiftState) {
                if (++fired > 1)
                    return;
                if (frees == 1)
                    delete box;
                else if (frees == 2)
                    delete form;
                throw Exception(L"typed wrong");
            };
            box->SetFocus();
            for (int attempt = 0; attempt < 5 && fired == 0; ++attempt) {
                PostKey(GetFocus(), 'A');
                Pump();
            }
            EXPECT_EQ(fired, 1);
            EXPECT_EQ(raised, 1);
            EXPECT_EQ(sender, frees == 0 ? static_cast<TObject*>(box) : nullptr);
            EXPECT_EQ(faults.Count(), 0);
            Application->OnException = nullptr;
            if (frees != 2)
                delete form;
            Pump();
        }
    });
}
