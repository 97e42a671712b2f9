// What the framework remembers of a component across a call into handler code, and that component freed
// during the remembering: the graphic control holding the mouse (a drag), the control the mouse is over,
// the control a pop-up menu was opened for; a form's active control, focused control and menu; the
// application's main form; a control's pop-up menu; a label's focus control; the form a modal loop gives
// the keyboard back to. Each beside its ordinary use (nothing freed), on both heaps.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "framework/Buttons.h"
#include "framework/Controls.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/testing/BothHeaps.h"
#include "framework/tests/FreedInEvent.h"
#include "framework/tests/HeapCount.h"

using namespace freedinevent;

namespace {

struct TRow {
    const char* Remembering;
    // Builds on the form, runs the user's input, and checks what stays; Free says whether the handler
    // frees the remembered component.
    std::function<void(TForm* Form, bool Free)> Run;
};

// A speed button pressed (it holds the mouse through its parent's capture) whose OnMouseDown may free it;
// the move and release that follow go to the parent.
void DragOfAGraphicControl(TForm* Form, bool Free)
{
    auto* button = new TSpeedButton(Form);
    button->SetParent(Form);
    button->SetBounds(10, 10, 60, 24);
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    TSpeedButton* alive = button;
    button->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
        if (Free) {
            delete alive;
            alive = nullptr;
        }
    };
    const POINT on{30, 20};
    PostMouse(Form->Handle(), WM_MOUSEMOVE, on);
    PostMouse(Form->Handle(), WM_LBUTTONDOWN, on, MK_LBUTTON);
    PostMouse(Form->Handle(), WM_MOUSEMOVE, POINT{40, 22}, MK_LBUTTON);
    PostMouse(Form->Handle(), WM_LBUTTONUP, POINT{40, 22});
    PostMouse(Form->Handle(), WM_MOUSEMOVE, POINT{200, 150});
    Pump();
    EXPECT_EQ(alive != nullptr, !Free);
    EXPECT_EQ(clicks, Free ? 0 : 1);
    EXPECT_NE(GetCapture(), Form->Handle()) << "the form kept the mouse";
    // A new press elsewhere goes to the form, not to a remembered control.
    int formDowns = 0;
    Form->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++formDowns; };
    PostMouse(Form->Handle(), WM_LBUTTONDOWN, POINT{200, 150}, MK_LBUTTON);
    PostMouse(Form->Handle(), WM_LBUTTONUP, POINT{200, 150});
    Pump();
    EXPECT_EQ(formDowns, 1);
    Form->OnMouseDown = nullptr;
}

// A graphic control the mouse enters, whose OnMouseEnter may free it; the mouse then moves on and leaves.
void ControlTheMouseIsOver(TForm* Form, bool Free)
{
    auto* button = new TSpeedButton(Form);
    button->SetParent(Form);
    button->SetBounds(10, 10, 60, 24);
    int enters = 0, leaves = 0;
    TSpeedButton* alive = button;
    button->OnMouseEnter = [&](TObject*) {
        ++enters;
        if (Free) {
            delete alive;
            alive = nullptr;
        }
    };
    button->OnMouseLeave = [&](TObject*) { ++leaves; };
    PostMouse(Form->Handle(), WM_MOUSEMOVE, POINT{30, 20});
    PostMouse(Form->Handle(), WM_MOUSEMOVE, POINT{35, 20});
    PostMouse(Form->Handle(), WM_MOUSEMOVE, POINT{200, 150});
    PostMessageW(Form->Handle(), WM_MOUSELEAVE, 0, 0);
    Pump();
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, Free ? 0 : 1);
    EXPECT_EQ(alive != nullptr, !Free);
}

// A pop-up menu asked for by the keyboard in an edit, whose OnPopup may free the edit it was opened for.
void ControlAMenuWasOpenedFor(TForm* Form, bool Free)
{
    auto* edit = new TEdit(Form);
    edit->SetParent(Form);
    edit->SetBounds(10, 60, 120, 24);
    TPopupMenu* menu = MenuWithAnItem(Form);
    edit->SetPopupMenu(menu);
    TComponent* seenInOnPopup = nullptr;
    TEdit* alive = edit;
    menu->OnPopup = [&](TObject*) {
        if (Free) {
            delete alive;
            alive = nullptr;
        }
        seenInOnPopup = menu->PopupComponent;
        Soon([] { EndMenu(); });
    };
    SendMessageW(edit->Handle(), WM_CONTEXTMENU, WPARAM(edit->Handle()), MAKELPARAM(-1, -1));
    Pump();
    EXPECT_EQ(seenInOnPopup, Free ? nullptr : static_cast<TComponent*>(alive));
    EXPECT_EQ(menu->PopupComponent.Get(), Free ? nullptr : static_cast<TComponent*>(alive));
    EXPECT_EQ(menu->PopupComponent.Gone(), Free);
    PendingStep = nullptr;
}

// How the remembered component goes: not at all, from a handler while it is remembered, or from a timer.
enum class TFreed { Nothing, ByHandler, ByTimer };

const char* Name(TFreed F)
{
    static const char* const names[] = {"nothing freed", "freed by a handler", "freed by a timer"};
    return names[int(F)];
}

// Waits, bounded, until Done holds, handling messages meanwhile.
bool PumpUntil(const std::function<bool()>& Done)
{
    const ULONGLONG limit = GetTickCount64() + 5000;
    while (!Done() && GetTickCount64() < limit) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        Application->ProcessMessages();
    }
    return Done();
}

// Runs Free from a timer and waits until it ran.
void FreeFromATimer(const std::function<void()>& Free)
{
    bool done = false;
    Soon([&] {
        Free();
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done; })) << "the timer never fired";
}

// Runs Free from the click handler of a speed button on the form, clicked as the mouse does.
void FreeFromAClick(TForm* Form, const std::function<void()>& Free)
{
    auto* button = new TSpeedButton(Form);
    button->SetParent(Form);
    button->SetBounds(250, 150, 40, 24);
    int clicks = 0;
    button->OnClick = [&](TObject*) {
        ++clicks;
        Free();
    };
    PostClick(Form->Handle(), POINT{260, 160});
    EXPECT_TRUE(PumpUntil([&] { return clicks == 1; })) << "the click never came";
    delete button;
}

// Frees the component as the case says, from a click's handler or a timer.
void FreeAsSaid(TForm* Form, TFreed How, const std::function<void()>& Free)
{
    if (How == TFreed::ByHandler)
        FreeFromAClick(Form, Free);
    else if (How == TFreed::ByTimer)
        FreeFromATimer(Free);
}

TEdit* NewEdit(TWinControl* Parent, int Top)
{
    auto* edit = new TEdit(Parent);
    edit->SetParent(Parent);
    edit->SetBounds(10, Top, 120, 24);
    return edit;
}

// The form's active control, which the form focuses when it takes the focus itself.
void ActiveControlOfAForm(TForm* Form, TFreed How)
{
    TEdit* edit = NewEdit(Form, 10);
    TEdit* other = NewEdit(Form, 40);
    Form->SetActiveControl(edit);
    FreeAsSaid(Form, How, [&] {
        delete edit;
        edit = nullptr;
    });
    // Freed while the user is not in the form, the record moves on to the next control, where the form's
    // keys go once it has them again; never to the freed one.
    if (edit)
        EXPECT_EQ(Form->ActiveControl(), edit);
    else
        EXPECT_TRUE(Form->ActiveControl() == nullptr || Form->ActiveControl() == other);
    Form->SetFocus();
    Pump();
    other->SetFocus();
    Pump();
    EXPECT_EQ(Form->ActiveControl(), other);
}

// The control that has the focus inside the form, which hears OnExit when the focus moves on.
void FocusedControlOfAForm(TForm* Form, TFreed How)
{
    TEdit* edit = NewEdit(Form, 10);
    TEdit* other = NewEdit(Form, 40);
    int exits = 0, enters = 0;
    edit->OnExit = [&](TObject*) { ++exits; };
    other->OnEnter = [&](TObject*) { ++enters; };
    edit->SetFocus();
    Pump();
    FreeAsSaid(Form, How, [&] {
        delete edit;
        edit = nullptr;
    });
    other->SetFocus();
    Pump();
    EXPECT_EQ(exits, How == TFreed::Nothing ? 1 : 0);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(Form->ActiveControl(), other);
}

// The form's main menu, whose item's OnClick may free it; the next command finds no menu.
void MenuOfAForm(TForm* Form, TFreed How)
{
    auto* menu = new TMainMenu(Form);
    auto* item = new TMenuItem(menu);
    item->SetCaption(L"Item");
    menu->Items()->Add(item);
    Form->SetMenu(menu);
    const WORD command = item->Command();
    int clicks = 0;
    item->OnClick = [&](TObject*) {
        ++clicks;
        if (How == TFreed::ByHandler) {
            delete menu;
            menu = nullptr;
        }
    };
    if (How == TFreed::ByTimer)
        FreeFromATimer([&] {
            delete menu;
            menu = nullptr;
        });
    PostMessageW(Form->Handle(), WM_COMMAND, command, 0);
    Pump();
    PostMessageW(Form->Handle(), WM_COMMAND, command, 0);
    Pump();
    EXPECT_EQ(clicks, How == TFreed::Nothing ? 2 : How == TFreed::ByHandler ? 1 : 0);
    EXPECT_EQ(Form->Menu(), menu);
    if (!menu) {
        EXPECT_EQ(GetMenu(Form->Handle()), nullptr);
    }
}

// The application's main form, which later forms are owned by.
void MainFormOfTheApplication(TForm* Form, TFreed How)
{
    TCustomForm* saved = Application->MainForm();
    TForm* main = OffScreenForm();
    main->Show();
    Application->SetMainForm(main);
    FreeAsSaid(Form, How, [&] {
        delete main;
        main = nullptr;
    });
    EXPECT_EQ(Application->MainForm(), main);
    TForm* next = OffScreenForm();
    next->Show();
    Pump();
    EXPECT_EQ(GetWindow(next->Handle(), GW_OWNER), main ? main->Handle() : nullptr);
    delete next;
    delete main;
    Application->SetMainForm(saved);
}

// A control's pop-up menu, which OnContextPopup may free before the menu would open. A panel: without a
// menu of ours an edit opens the system's own, whose loop would wait for the user.
void PopupMenuOfAControl(TForm* Form, TFreed How)
{
    auto* panel = new TPanel(Form);
    panel->SetParent(Form);
    panel->SetBounds(10, 60, 120, 40);
    TPopupMenu* menu = MenuWithAnItem(Form);
    panel->SetPopupMenu(menu);
    int popups = 0;
    menu->OnPopup = [&](TObject*) {
        ++popups;
        Soon([] { EndMenu(); });
    };
    panel->OnContextPopup = [&](TObject*, POINT, bool&) {
        if (How == TFreed::ByHandler) {
            delete menu;
            menu = nullptr;
        }
    };
    if (How == TFreed::ByTimer)
        FreeFromATimer([&] {
            delete menu;
            menu = nullptr;
        });
    SendMessageW(panel->Handle(), WM_CONTEXTMENU, WPARAM(panel->Handle()), MAKELPARAM(-1, -1));
    Pump();
    EXPECT_EQ(popups, How == TFreed::Nothing ? 1 : 0);
    EXPECT_EQ(panel->PopupMenu(), menu);
    PendingStep = nullptr;
}

// A label's focus control, which Alt and the label's accelerator focus.
void FocusControlOfALabel(TForm* Form, TFreed How)
{
    TEdit* first = NewEdit(Form, 10);
    TEdit* target = NewEdit(Form, 40);
    auto* label = new TLabel(Form);
    label->SetParent(Form);
    label->SetCaption(L"&Name");
    label->SetBounds(150, 40, 60, 20);
    label->SetFocusControl(target);
    first->SetFocus();
    Pump();
    FreeAsSaid(Form, How, [&] {
        delete target;
        target = nullptr;
    });
    EXPECT_EQ(label->FocusControl(), target);
    const LRESULT taken = label->Perform(CM_DIALOGCHAR, 'n', 0);
    Pump();
    // Whether the label took the key: only while its control stands. (Where the focus is now is the gui
    // tests' to check: these run beside other programs that may take the activation meanwhile.)
    EXPECT_EQ(taken != 0, target != nullptr);
}

// The form a modal loop gives the keyboard back to, freed while the modal form shows.
void FormAModalLoopReturnsTo(TForm*, TFreed How)
{
    TForm* returning = OffScreenForm();
    TEdit* edit = NewEdit(returning, 10);
    returning->Show();
    edit->SetFocus();
    Pump();
    TForm* modal = OffScreenForm(200, 100, -1500);
    auto freeReturning = [&] {
        delete returning;
        returning = nullptr;
    };
    modal->OnShow = [&](TObject*) {
        if (How == TFreed::ByHandler)
            freeReturning();
        Soon([&] {
            if (How == TFreed::ByTimer)
                freeReturning();
            modal->SetModalResult(mrOk);
        });
    };
    EXPECT_EQ(modal->ShowModal(), mrOk);
    Pump();
    EXPECT_EQ(returning != nullptr, How == TFreed::Nothing);
    EXPECT_FALSE(IsWindowVisible(modal->Handle()));
    delete modal;
    delete returning;
    PendingStep = nullptr;
}

struct TRememberRow {
    const char* Remembering;
    std::function<void(TForm* Form, TFreed How)> Run;
};

} // namespace

TEST(RememberedFreed, WhatTheFrameworkRemembersReadsAsGoneOnceItsComponentWent)
{
    const TRow rows[] = {
        {"the graphic control holding the mouse", DragOfAGraphicControl},
        {"the control the mouse is over", ControlTheMouseIsOver},
        {"the control a pop-up menu was opened for", ControlAMenuWasOpenedFor},
    };
    for (const TRow& row : rows)
        for (bool free : {false, true}) {
            SCOPED_TRACE(row.Remembering);
            SCOPED_TRACE(free ? "freed by its handler" : "nothing freed");
            OnBothHeaps([&] {
                TNewFaults faults;
                TForm* form = OffScreenForm();
                form->Show();
                Pump();
                row.Run(form, free);
                delete form;
                Pump();
                EXPECT_EQ(faults.Count(), 0);
            });
        }
}

TEST(RememberedFreed, WhatFormsTheApplicationAndControlsRememberReadsAsGoneOnceItsComponentWent)
{
    const TRememberRow rows[] = {
        {"the form's active control", ActiveControlOfAForm},
        {"the form's focused control", FocusedControlOfAForm},
        {"the form's main menu", MenuOfAForm},
        {"the application's main form", MainFormOfTheApplication},
        {"a control's pop-up menu", PopupMenuOfAControl},
        {"a label's focus control", FocusControlOfALabel},
        {"the form a modal loop returns to", FormAModalLoopReturnsTo},
    };
    for (const TRememberRow& row : rows)
        for (TFreed how : {TFreed::Nothing, TFreed::ByHandler, TFreed::ByTimer}) {
            SCOPED_TRACE(row.Remembering);
            SCOPED_TRACE(Name(how));
            OnBothHeaps([&] {
                TNewFaults faults;
                TForm* form = OffScreenForm();
                form->Show();
                Pump();
                row.Run(form, how);
                delete form;
                Pump();
                EXPECT_EQ(faults.Count(), 0);
            });
        }
}

TEST(RememberedFreed, FormsThatRememberTheirComponentsGiveBackEveryBlockWhenFreed)
{
    // Every kind of remembering at once: a menu, the active and the focused control, two controls that
    // share a pop-up menu, a label's focus control, the application's main form. A reference that kept
    // its record of a component's life would grow the heap by a block or more per cycle.
    auto cycle = [] {
        TForm* form = OffScreenForm();
        auto* menu = new TMainMenu(form);
        auto* item = new TMenuItem(menu);
        item->SetCaption(L"Item");
        menu->Items()->Add(item);
        form->SetMenu(menu);
        TEdit* first = NewEdit(form, 10);
        TEdit* second = NewEdit(form, 40);
        TPopupMenu* popup = MenuWithAnItem(form);
        first->SetPopupMenu(popup);
        second->SetPopupMenu(popup);
        auto* label = new TLabel(form);
        label->SetParent(form);
        label->SetFocusControl(second);
        TCustomForm* saved = Application->MainForm();
        Application->SetMainForm(form);
        form->Show();
        first->SetFocus();
        second->SetFocus();
        Pump();
        delete form;
        Application->SetMainForm(saved);
        Pump();
    };
    // The first ones make what lives on: class registrations, caches, grown lists.
    for (int i = 0; i < 10; ++i)
        cycle();
    constexpr int Cycles = 100;
    const long before = ProcessHeapBlocks();
    for (int i = 0; i < Cycles; ++i)
        cycle();
    const long grown = ProcessHeapBlocks() - before;
    EXPECT_LT(grown, Cycles / 4) << grown << " blocks kept";
}
