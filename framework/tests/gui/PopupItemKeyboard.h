#pragma once
// A check that both the framework's and the styled pop-up menu pass: Shift+F10 in an edit opens the menu,
// Down and Enter choose an item that works or raises; OnException hears of a raise once, and the form the
// user was in stays in front with the keyboard in the edit.

#include <gtest/gtest.h>

#include <windows.h>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/tests/FreedInEvent.h"
#include "framework/tests/gui/GuiInput.h"

template <class TMenu> void CheckPopupItemGivesTheKeyboardBackToTheEdit()
{
    for (bool raises : {false, true}) {
        SCOPED_TRACE(raises ? "raising item" : "ordinary item");
        int exceptions = 0;
        Application->OnException = [&](TObject* Sender, const Exception&) {
            ++exceptions;
            if (Sender)
                (void)Sender->ClassName();
        };
        auto* form = new TForm(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 300, 200);
        auto* edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(10, 10, 150, 24);
        auto* menu = new TMenu(form);
        auto* item = new TMenuItem(menu);
        item->SetCaption(L"Item");
        menu->Items()->Add(item);
        edit->SetPopupMenu(menu);
        int clicked = 0;
        item->OnClick = [&clicked, raises](TObject*) {
            ++clicked;
            if (raises)
                throw Exception(L"item failed");
        };
        bool opened = false;
        // The keys that choose the item are typed from inside the menu's own loop.
        menu->OnPopup = [&](TObject*) {
            opened = true;
            freedinevent::Soon([] {
                gui::Key(VK_DOWN);
                gui::Key(VK_DOWN, true);
                gui::Key(VK_RETURN);
                gui::Key(VK_RETURN, true);
            });
        };
        ASSERT_TRUE(gui::ShowInFront(form));
        edit->SetFocus();
        gui::Chord({VK_SHIFT}, VK_F10);
        EXPECT_TRUE(guiwait::PumpUntil([&] { return opened; }));
        EXPECT_TRUE(guiwait::PumpUntil([&] { return clicked == 1; }));
        EXPECT_TRUE(guiwait::PumpUntil([&] { return GetForegroundWindow() == form->Handle(); }));
        gui::Type(L"ok");
        EXPECT_TRUE(gui::InputHandled());
        EXPECT_EQ(edit->Text(), L"ok");
        EXPECT_EQ(exceptions, raises ? 1 : 0);
        Application->OnException = nullptr;
        freedinevent::PendingStep = nullptr;
        delete form;
        gui::PumpFor(30);
    }
}
