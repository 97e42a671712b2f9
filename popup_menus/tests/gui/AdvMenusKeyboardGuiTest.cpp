// A styled pop-up menu opened from the keyboard whose item raises: the error reaches OnException once and
// the form the user was in keeps the keyboard, also in a modal form opened from another.

#include "popup_menus/AdvMenus.h"

#include <gtest/gtest.h>

#include "framework/tests/gui/KeysAfterClose.h"
#include "framework/tests/gui/PopupItemKeyboard.h"

// Shift+F10 in an edit opens the edit's styled menu; Down and Enter choose an item whose OnClick raises
// or does its work. Afterwards the form is in front and what is typed lands in the edit.
TEST(AdvMenusKeyboardGui, ItemThatRaisesGivesTheKeyboardBackToTheEdit)
{
    CheckPopupItemGivesTheKeyboardBackToTheEdit<TAdvPopupMenu>();
}

// The styled menu in a modal form opened from another modal form, whichever was made first: after an item or
// Escape the keys land in the inner form's edit, then in the outer one's, then in the user's form.
TEST(AdvMenusKeyboardGui, MenuInNestedModalFormGivesTheKeyboardBackToTheInnerForm)
{
    keysafterclose::CheckMenuInNestedModalGivesTheKeyboardBack<TAdvPopupMenu>();
}
