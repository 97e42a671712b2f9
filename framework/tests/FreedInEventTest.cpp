// The framework's controls freed inside their own events, or with their form: whatever dispatched the
// event touches nothing of them afterwards, a modal loop ends when its form goes, and a pop-up menu freed
// while it shows (alone or with its form) lets its caller return.

#include <gtest/gtest.h>

#include <functional>

#include <windows.h>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/tests/FreedInEvent.h"

using namespace freedinevent;

namespace {

// The button belongs to the form but has no parent yet; the caller must set one before it can be
// shown or clicked.
TControl* MakeButton(TForm* Form)
{
    auto* b = new TButton(Form);
    b->SetDefault(true);
    return b;
}

} // namespace

TEST(FreedInEvent, ClickMouseAndEnterLeaveHandlersMayFreeButtonsLabelsAndPanels)
{
    // Every kind meets every event and both victims, which makes 3 x 4 x 2 = 24 cases on each
    // heap.
    RunTable({{"TButton", MakeButton},
              {"TLabel", [](TForm* F) -> TControl* { return new TLabel(F); }},
              {"TPanel", [](TForm* F) -> TControl* { return new TPanel(F); }}},
             {{TEvent::Click, TInput::Mouse},
              {TEvent::MouseUp, TInput::Mouse},
              {TEvent::MouseEnter, TInput::Mouse},
              {TEvent::MouseLeave, TInput::Mouse}});
}

TEST(FreedInEvent, ButtonMayFreeItselfOrItsFormWhenClickedBySpaceOrEnter)
{
    RunTable({{"TButton", MakeButton}}, {{TEvent::Click, TInput::Space}, {TEvent::Click, TInput::Enter}});
}

TEST(FreedInEvent, KeyDownAndExitHandlersMayFreeEditsCombosAndButtons)
{
    // Tab needs somewhere to go for OnExit to fire: RunCase places a second edit on the form for
    // that.
    RunTable(
        {{"TEdit", [](TForm* F) -> TControl* { return new TEdit(F); }}, {"TComboBox", MakeCombo<TComboBox>}},
        {{TEvent::KeyDown, TInput::Key}, {TEvent::Exit, TInput::Tab}});
    RunTable({{"TButton", MakeButton}}, {{TEvent::KeyDown, TInput::Key}});
}

TEST(FreedInEvent, EditMayFreeItselfOrItsFormInChange)
{
    // For an edit, Drive ignores which input is named and posts a typed character, which changes
    // the text.
    RunTable({{"TEdit", [](TForm* F) -> TControl* { return new TEdit(F); }}},
             {{TEvent::Change, TInput::Key}});
}

TEST(FreedInEvent, ComboBoxMayFreeItselfOrItsFormInChange)
{
    // The keyboard case presses Down on the closed box; the mouse case opens the list and clicks
    // its second item, so the selection really changes.
    RunTable({{"TComboBox", MakeCombo<TComboBox>}}, ComboGestures(TEvent::Change));
}

TEST(FreedInEvent, ComboBoxMayFreeItselfOrItsFormInCloseUp)
{
    // Three gestures close the open list: Escape, picking an item, and moving the focus to the
    // form.
    RunTable({{"TComboBox", MakeCombo<TComboBox>}}, ComboGestures(TEvent::CloseUp));
}

TEST(FreedInEvent, ComboBoxMayFreeItselfOrItsFormInDropDown)
{
    // The keyboard case opens the list with F4, the mouse case by a click in the middle of the
    // box.
    RunTable({{"TComboBox", MakeCombo<TComboBox>}}, ComboGestures(TEvent::DropDown));
}

TEST(FreedInEvent, ShowModalReturnsCancelWhenATimerFreesTheForm)
{
    OnBothHeaps([] {
        TNewFaults faults;
        auto* owner = OffScreenForm(200, 100);
        owner->Show();
        auto* form = OffScreenForm(200, 100, -1800);
        // Must be armed before ShowModal, which blocks: the timer message is then dispatched by
        // the modal loop itself, and the form dies underneath it. Nothing may use the form after
        // that, so only the other form is deleted below.
        Soon([form] { delete form; });
        const int level = Application->ModalLevel();
        EXPECT_EQ(form->ShowModal(), mrCancel);
        EXPECT_EQ(Application->ModalLevel(), level);
        EXPECT_TRUE(IsWindowEnabled(owner->Handle())) << "the other windows are given back";
        EXPECT_EQ(faults.Count(), 0);
        delete owner;
        Pump();
    });
}

TEST(FreedInEvent, ModalFormMayBeFreedByItsOwnButtonsClick)
{
    OnBothHeaps([] {
        for (TInput input : {TInput::Mouse, TInput::Space, TInput::Enter}) {
            SCOPED_TRACE(Name(input));
            TNewFaults faults;
            auto* form = OffScreenForm(200, 100);
            auto* button = static_cast<TButton*>(MakeButton(form));
            button->SetParent(form);
            // Set so the test can tell the results apart: a click would normally end the loop with
            // mrOk, but the freed form must yield mrCancel.
            button->ModalResult = mrOk;
            button->OnClick = [form](TObject*) { delete form; };
            // Another test's window taking the foreground takes the focus, and the key with it: the gesture
            // is made again, a bounded number of times, until the form is gone.
            TFreeWatch watch(form);
            // Runs inside the modal loop and counts down from 5, so at most five gestures are
            // made. Once Drive returns, button and form may be gone, and only the watch is
            // consulted before another try is armed. Left is captured by value because its call
            // has ended by the time the timer fires, while attempt itself outlives the loop.
            std::function<void(int)> attempt = [&](int Left) {
                if (watch.Gone() || Left == 0)
                    return;
                Drive(button, form, TEvent::Click, input);
                if (!watch.Gone())
                    Soon([&attempt, Left] { attempt(Left - 1); });
            };
            Soon([&] { attempt(5); });
            EXPECT_EQ(form->ShowModal(), mrCancel);
            EXPECT_EQ(faults.Count(), 0);
            Pump();
            PendingStep = nullptr; // a step still armed must not outlive this case's attempt
        }
    });
}

TEST(FreedInEvent, PopupMenuFreedWhileItShowsLetsPopupReturn)
{
    OnBothHeaps([] {
        for (bool withForm : {false, true}) {
            SCOPED_TRACE(withForm ? "its form freed" : "the menu freed");
            TNewFaults faults;
            auto* form = OffScreenForm(200, 100);
            form->Show();
            TPopupMenu* menu = MenuWithAnItem(form);
            bool closed = false;
            // Left hooked to catch a late call: the flag lives in the test, so it can still be
            // read after the menu is gone.
            menu->OnClose = [&](TObject*) { closed = true; };
            TFreeWatch formWatch(form);
            // Popup does not return while the menu shows, so this step fires from within the
            // menu's loop. The captured locals are still alive then, because Popup is called from
            // this same scope.
            Soon([&] {
                if (withForm)
                    delete form;
                else
                    delete menu;
            });
            menu->Popup(10, 10);
            EXPECT_FALSE(closed) << "nothing of the freed menu runs after its loop";
            EXPECT_EQ(formWatch.Gone(), withForm);
            EXPECT_EQ(faults.Count(), 0);
            if (!withForm)
                delete form;
            Pump();
        }
    });
}

TEST(ContextMenu, RightClickOnALabelOpensItsMenuOrElseItsParents)
{
    auto* form = OffScreenForm(300, 200);
    TPopupMenu* formMenu = MenuWithAnItem(form);
    TPopupMenu* labelMenu = MenuWithAnItem(form);
    TPopupMenu* panelMenu = MenuWithAnItem(form);
    form->SetPopupMenu(formMenu);
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetBounds(10, 10, 80, 20);
    label->SetCaption(L"Label");
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 60, 200, 100);
    // Owned by the form but parented to the panel, so a menu search that followed owners instead
    // of parents would miss the panel's menu.
    auto* inner = new TLabel(form);
    inner->SetParent(panel);
    inner->SetBounds(10, 10, 80, 20);
    form->Show();
    Pump();

    label->SetPopupMenu(labelMenu);
    // The helper replaces OnPopup on the listed menus to record which one opened, then ends it
    // from a timer so the click can finish.
    EXPECT_EQ(MenuOpenedByRightClick(label, {formMenu, labelMenu}), labelMenu);
    EXPECT_EQ(labelMenu->PopupComponent, label);
    label->SetPopupMenu(nullptr);
    EXPECT_EQ(MenuOpenedByRightClick(label, {formMenu, labelMenu}), formMenu);
    // A label on a panel without a menu of its own: the panel's, or else the form's.
    panel->SetPopupMenu(panelMenu);
    EXPECT_EQ(MenuOpenedByRightClick(inner, {formMenu, panelMenu}), panelMenu);
    // Clearing the panel's menu sends the search one level further up, from label to panel to
    // form.
    panel->SetPopupMenu(nullptr);
    EXPECT_EQ(MenuOpenedByRightClick(inner, {formMenu, panelMenu}), formMenu);
    delete form;
    Pump();
}
