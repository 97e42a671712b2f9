// The styled controls freed inside their own events, or with their form: the button, label, panel, edits
// and combo box touch nothing of themselves after the handler.

#include <gtest/gtest.h>

#include <windows.h>

#include "framework/tests/FreedInEvent.h"
#include "styled_controls/RzBmpBtn.h"
#include "styled_controls/RzComboBox.h"
#include "styled_controls/RzEdit.h"
#include "styled_controls/RzLabel.h"
#include "styled_controls/RzPanel.h"

using namespace freedinevent;

namespace {

TControl* MakeCombo(TForm* Form)
{
    auto* c = new TRzComboBox(Form);
    c->SetStyle(csDropDownList);
    c->Items()->Add(L"one");
    c->Items()->Add(L"two");
    return c;
}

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
    RunTable({{"TRzEdit", MakeEdit}, {"TRzNumericEdit", MakeNumericEdit}, {"TRzComboBox", MakeCombo}},
             {{TEvent::KeyDown, TInput::Key}, {TEvent::Exit, TInput::Tab}});
    RunTable({{"TRzBmpButton", MakeButton}}, {{TEvent::KeyDown, TInput::Key}});
}

TEST(RzFreedInEvent, ComboBoxMayFreeItselfOrItsFormInChangeAndCloseUp)
{
    RunTable({{"TRzComboBox", MakeCombo}}, {{TEvent::Change, TInput::Key}, {TEvent::CloseUp, TInput::Key}});
}
