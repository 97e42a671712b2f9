// The framework's controls freed inside their own events, or with their form: whatever dispatched the
// event touches nothing of them afterwards, a modal loop ends when its form goes, and a pop-up menu freed
// while it shows (alone or with its form) lets its caller return.

#include <gtest/gtest.h>

#include <windows.h>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/tests/FreedInEvent.h"

using namespace freedinevent;

namespace {

TControl* MakeButton(TForm* Form)
{
    auto* b = new TButton(Form);
    b->SetDefault(true);
    return b;
}

TControl* MakeCombo(TForm* Form)
{
    auto* c = new TComboBox(Form);
    c->SetStyle(csDropDownList);
    c->Items()->Add(L"one");
    c->Items()->Add(L"two");
    return c;
}

// Calls Step from a timer once the loop under test runs (a modal form's, a menu's).
std::function<void()> PendingStep;
void CALLBACK RunPendingStep(HWND, UINT, UINT_PTR Id, DWORD)
{
    KillTimer(nullptr, Id);
    auto step = std::move(PendingStep);
    PendingStep = nullptr;
    if (step)
        step();
}
void Soon(std::function<void()> Step)
{
    PendingStep = std::move(Step);
    SetTimer(nullptr, 0, 30, RunPendingStep);
}

} // namespace

TEST(FreedInEvent, ClickMouseAndEnterLeaveHandlersMayFreeButtonsLabelsAndPanels)
{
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
    RunTable({{"TEdit", [](TForm* F) -> TControl* { return new TEdit(F); }}, {"TComboBox", MakeCombo}},
             {{TEvent::KeyDown, TInput::Key}, {TEvent::Exit, TInput::Tab}});
    RunTable({{"TButton", MakeButton}}, {{TEvent::KeyDown, TInput::Key}});
}

TEST(FreedInEvent, ComboBoxMayFreeItselfOrItsFormInChange)
{
    RunTable({{"TComboBox", MakeCombo}}, {{TEvent::Change, TInput::Key}});
}

// Still open: the system's combo and list code go on with their windows after the close-up notification,
// so a box destroyed inside it faults there; the window must outlive that message.
TEST(FreedInEvent, DISABLED_ComboBoxMayFreeItselfOrItsFormInCloseUp)
{
    RunTable({{"TComboBox", MakeCombo}}, {{TEvent::CloseUp, TInput::Key}});
}

TEST(FreedInEvent, ShowModalReturnsCancelWhenATimerFreesTheForm)
{
    for (bool filled : {true, false}) {
        SCOPED_TRACE(filled ? "freed memory filled" : "ordinary heap");
        std::unique_ptr<TFreedFillScope> fill(filled ? new TFreedFillScope : nullptr);
        TFaultCount faults;
        const LONG before = TFaultCount::Faults();
        auto* owner = new TForm(nullptr);
        owner->SetBorderStyle(bsNone);
        owner->SetBounds(-2000, -2000, 200, 100);
        owner->Show();
        auto* form = new TForm(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(-2000, -1800, 200, 100);
        Soon([form] { delete form; });
        const int level = Application->ModalLevel();
        EXPECT_EQ(form->ShowModal(), mrCancel);
        EXPECT_EQ(Application->ModalLevel(), level);
        EXPECT_TRUE(IsWindowEnabled(owner->Handle())) << "the other windows are given back";
        EXPECT_EQ(TFaultCount::Faults(), before);
        delete owner;
        Pump();
    }
}

TEST(FreedInEvent, ModalFormMayBeFreedByItsOwnButtonsClick)
{
    for (bool filled : {true, false})
        for (TInput input : {TInput::Mouse, TInput::Space, TInput::Enter}) {
            SCOPED_TRACE(std::string(filled ? "freed memory filled, " : "ordinary heap, ") + Name(input));
            std::unique_ptr<TFreedFillScope> fill(filled ? new TFreedFillScope : nullptr);
            TFaultCount faults;
            const LONG before = TFaultCount::Faults();
            auto* form = new TForm(nullptr);
            form->SetBorderStyle(bsNone);
            form->SetBounds(-2000, -2000, 200, 100);
            auto* button = static_cast<TButton*>(MakeButton(form));
            button->SetParent(form);
            button->ModalResult = mrOk;
            button->OnClick = [form](TObject*) { delete form; };
            Soon([&] { Drive(button, form, TEvent::Click, input); });
            EXPECT_EQ(form->ShowModal(), mrCancel);
            EXPECT_EQ(TFaultCount::Faults(), before);
            Pump();
        }
}

TEST(FreedInEvent, PopupMenuFreedWhileItShowsLetsPopupReturn)
{
    for (bool filled : {true, false})
        for (bool withForm : {false, true}) {
            SCOPED_TRACE(std::string(filled ? "freed memory filled, " : "ordinary heap, ") +
                         (withForm ? "its form freed" : "the menu freed"));
            std::unique_ptr<TFreedFillScope> fill(filled ? new TFreedFillScope : nullptr);
            TFaultCount faults;
            const LONG before = TFaultCount::Faults();
            auto* form = new TForm(nullptr);
            form->SetBorderStyle(bsNone);
            form->SetBounds(-2000, -2000, 200, 100);
            form->Show();
            auto* menu = new TPopupMenu(form);
            auto* item = new TMenuItem(menu);
            item->SetCaption(L"Item");
            menu->Items()->Add(item);
            bool closed = false;
            menu->OnClose = [&](TObject*) { closed = true; };
            TFreeWatch formWatch(form);
            Soon([&] {
                if (withForm)
                    delete form;
                else
                    delete menu;
            });
            menu->Popup(10, 10);
            EXPECT_FALSE(closed) << "nothing of the freed menu runs after its loop";
            EXPECT_EQ(formWatch.Gone(), withForm);
            EXPECT_EQ(TFaultCount::Faults(), before);
            if (!withForm)
                delete form;
            Pump();
        }
}

namespace {

// Right-clicks the control where it lies and returns the menu that opened, or nullptr.
TPopupMenu* MenuOpenedByRightClick(TControl* Control, std::initializer_list<TPopupMenu*> Menus)
{
    TPopupMenu* opened = nullptr;
    for (TPopupMenu* m : Menus)
        m->OnPopup = [&opened, m](TObject*) {
            opened = m;
            Soon([] { EndMenu(); });
        };
    POINT p;
    HWND wnd = MouseWindow(Control, p);
    PostMouse(wnd, WM_RBUTTONDOWN, p, MK_RBUTTON);
    PostMouse(wnd, WM_RBUTTONUP, p);
    Pump();
    return opened;
}

} // namespace

TEST(ContextMenu, RightClickOnALabelOpensItsMenuOrElseItsParents)
{
    auto* form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(-2000, -2000, 300, 200);
    auto* formMenu = new TPopupMenu(form);
    auto* labelMenu = new TPopupMenu(form);
    auto* panelMenu = new TPopupMenu(form);
    for (TPopupMenu* m : {formMenu, labelMenu, panelMenu}) {
        auto* item = new TMenuItem(m);
        item->SetCaption(L"Item");
        m->Items()->Add(item);
    }
    form->SetPopupMenu(formMenu);
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetBounds(10, 10, 80, 20);
    label->SetCaption(L"Label");
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 60, 200, 100);
    auto* inner = new TLabel(form);
    inner->SetParent(panel);
    inner->SetBounds(10, 10, 80, 20);
    form->Show();
    Pump();

    label->SetPopupMenu(labelMenu);
    EXPECT_EQ(MenuOpenedByRightClick(label, {formMenu, labelMenu}), labelMenu);
    EXPECT_EQ(labelMenu->PopupComponent, label);
    label->SetPopupMenu(nullptr);
    EXPECT_EQ(MenuOpenedByRightClick(label, {formMenu, labelMenu}), formMenu);
    // A label on a panel without a menu of its own: the panel's, or else the form's.
    panel->SetPopupMenu(panelMenu);
    EXPECT_EQ(MenuOpenedByRightClick(inner, {formMenu, panelMenu}), panelMenu);
    panel->SetPopupMenu(nullptr);
    EXPECT_EQ(MenuOpenedByRightClick(inner, {formMenu, panelMenu}), formMenu);
    delete form;
    Pump();
}
