#pragma once
// A check that both the framework's and the styled combo box pass: the mouse on an editable box's text part
// is the box's (its OnMouseDown/OnMouseUp fire, a right click opens its own pop-up menu).

#include <gtest/gtest.h>

#include <windows.h>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/tests/FreedInEvent.h"
#include "framework/tests/gui/GuiInput.h"

// Frees the form when it is done.
template <class TCombo> void CheckMouseOnEditableComboTextIsTheBoxs(TForm* form)
{
    auto* combo = new TCombo(form);
    combo->SetParent(form);
    combo->SetStyle(csDropDown);
    combo->SetBounds(10, 10, 160, 24);
    combo->Items()->Add(L"one");
    TPopupMenu* menu = freedinevent::MenuWithAnItem(form);
    combo->SetPopupMenu(menu);
    int downs = 0, ups = 0;
    combo->OnMouseDown = [&](TObject*, TMouseButton B, TShiftState, int, int) { downs += B == mbLeft; };
    combo->OnMouseUp = [&](TObject*, TMouseButton B, TShiftState, int, int) { ups += B == mbLeft; };
    bool opened = false;
    menu->OnPopup = [&](TObject*) {
        opened = true;
        freedinevent::Soon([] { EndMenu(); });
    };
    ASSERT_TRUE(gui::ShowInFront(form));
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetComboBoxInfo(combo->Handle(), &info));
    const HWND edit = info.hwndItem;
    ASSERT_TRUE(edit && edit != combo->Handle());
    gui::Click(edit, 10, 5);
    EXPECT_TRUE(guiwait::PumpUntil([&] { return ups >= 1; }));
    EXPECT_EQ(downs, 1);
    POINT p{10, 5};
    ClientToScreen(edit, &p);
    gui::MoveTo(p);
    gui::Button(MOUSEEVENTF_RIGHTDOWN);
    gui::Button(MOUSEEVENTF_RIGHTUP);
    EXPECT_TRUE(guiwait::PumpUntil([&] { return opened; }));
    freedinevent::PendingStep = nullptr;
    delete form;
    gui::PumpFor(30);
}
