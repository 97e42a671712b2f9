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

// Ends the menu that opened; a timer's call reaches the menu's own loop.
void CALLBACK EndMenuSoon(HWND, UINT, UINT_PTR Id, DWORD)
{
    KillTimer(nullptr, Id);
    EndMenu();
}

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

TEST(RzFreedInEvent, ComboBoxMayFreeItselfOrItsFormInChange)
{
    RunTable({{"TRzComboBox", MakeCombo}}, {{TEvent::Change, TInput::Key}});
}

// Still open: the system's combo and list code go on with their windows after the close-up notification,
// so a box destroyed inside it faults there; the window must outlive that message.
TEST(RzFreedInEvent, DISABLED_ComboBoxMayFreeItselfOrItsFormInCloseUp)
{
    RunTable({{"TRzComboBox", MakeCombo}}, {{TEvent::CloseUp, TInput::Key}});
}

TEST(RzContextMenu, RightClickOnAStyledLabelOpensItsMenuOrElseTheFormsMenu)
{
    auto* form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(-2000, -2000, 300, 200);
    auto* formMenu = new TPopupMenu(form);
    auto* labelMenu = new TPopupMenu(form);
    TPopupMenu* opened = nullptr;
    for (TPopupMenu* m : {formMenu, labelMenu}) {
        auto* item = new TMenuItem(m);
        item->SetCaption(L"Item");
        m->Items()->Add(item);
        m->OnPopup = [&opened, m](TObject*) {
            opened = m;
            SetTimer(nullptr, 0, 30, EndMenuSoon);
        };
    }
    form->SetPopupMenu(formMenu);
    auto* label = new TRzLabel(form);
    label->SetParent(form);
    label->SetBounds(10, 10, 80, 20);
    label->SetCaption(L"Label");
    form->Show();
    Pump();
    auto rightClick = [&] {
        opened = nullptr;
        POINT p;
        HWND wnd = MouseWindow(label, p);
        PostMouse(wnd, WM_RBUTTONDOWN, p, MK_RBUTTON);
        PostMouse(wnd, WM_RBUTTONUP, p);
        Pump();
        return opened;
    };
    label->SetPopupMenu(labelMenu);
    EXPECT_EQ(rightClick(), labelMenu);
    label->SetPopupMenu(nullptr);
    EXPECT_EQ(rightClick(), formMenu);
    delete form;
    Pump();
}
