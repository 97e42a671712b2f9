// What the framework remembers of a component across a call into handler code, and that component freed
// during the remembering: the graphic control holding the mouse (a drag), the control the mouse is over,
// the control a pop-up menu was opened for. Each beside its ordinary use (nothing freed), on both heaps.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "framework/Buttons.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/testing/BothHeaps.h"
#include "framework/tests/FreedInEvent.h"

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
