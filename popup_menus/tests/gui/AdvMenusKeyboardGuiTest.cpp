// A styled pop-up menu opened from the keyboard whose item raises: the error reaches OnException once and
// the form the user was in keeps the keyboard.

#include "popup_menus/AdvMenus.h"

#include <gtest/gtest.h>

#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "framework/tests/FreedInEvent.h"
#include "framework/tests/gui/GuiInput.h"

using guiwait::PumpUntil;

// Shift+F10 in an edit opens the edit's styled menu; Down and Enter choose an item whose OnClick raises
// or does its work. Afterwards the form is in front and what is typed lands in the edit.
TEST(AdvMenusKeyboardGui, ItemThatRaisesGivesTheKeyboardBackToTheEdit)
{
    for (bool raises : {false, true}) {
        SCOPED_TRACE(raises ? "raising item" : "ordinary item");
        int exceptions = 0;
        Application->OnException = [&](TObject*, const Exception&) { ++exceptions; };
        auto* form = new TForm(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(100, 100, 300, 200);
        auto* edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetBounds(10, 10, 150, 24);
        auto* menu = new TAdvPopupMenu(form);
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
        EXPECT_TRUE(PumpUntil([&] { return opened; }));
        EXPECT_TRUE(PumpUntil([&] { return clicked == 1; }));
        EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form->Handle(); }));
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
