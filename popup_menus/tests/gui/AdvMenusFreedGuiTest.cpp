// A styled pop-up menu freed by its first item's OnMeasureItem (the measuring that places the menu, before
// it shows), reached as a user reaches it: Shift+F10 in an edit, a right click on it, a button whose click
// opens the menu at a point. Nothing of the menu is touched after it went, and the form goes later without
// a fault.
// Keys and mouse come through the X display (xdotool); both heaps.

#include "popup_menus/AdvMenus.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "framework/testing/BothHeaps.h"
#include "framework/tests/FreedInEvent.h"
#include "framework/tests/OwnWindows.h"
#include "framework/tests/gui/GuiInput.h"
#include "framework/tests/gui/GuiWait.h"
#include "framework/tests/gui/XKeys.h"

namespace {

enum class TRoad { ShiftF10, RightClick, ButtonCallsPopup };
enum class TVictim { Nothing, Menu, Form };

const char* Name(TRoad R)
{
    static const char* const names[] = {"Shift+F10", "right click", "a button calling Popup(X, Y)"};
    return names[int(R)];
}
const char* Name(TVictim V)
{
    static const char* const names[] = {"nothing freed", "the menu freed", "the form freed"};
    return names[int(V)];
}

bool MenuShows()
{
    HWND w = ownwindows::Find(L"#32768");
    return w && IsWindowVisible(w);
}

// Closes the menu with a real Escape once it shows, from a timer inside the menu's loop.
void CALLBACK EscapeWhenShown(HWND, UINT, UINT_PTR Id, DWORD)
{
    if (!MenuShows())
        return;
    KillTimer(nullptr, Id);
    xkeys::Key("Escape");
}

void XClick(POINT Screen, int Button = 1)
{
    xkeys::Xdotool("mousemove " + std::to_string(Screen.x) + " " + std::to_string(Screen.y) + " click " +
                   std::to_string(Button));
}

struct TMenuForm {
    TForm* Form;
    TEdit* Edit;
    TButton* Button;
    TAdvPopupMenu* Menu;
    TMenuItem* First;
};

TMenuForm MakeForm()
{
    TMenuForm f{};
    f.Form = new TForm(nullptr);
    f.Form->SetBorderStyle(bsNone);
    f.Form->SetBounds(100, 100, 360, 200);
    f.Edit = new TEdit(f.Form);
    f.Edit->SetParent(f.Form);
    f.Edit->SetBounds(10, 10, 150, 24);
    f.Button = new TButton(f.Form);
    f.Button->SetParent(f.Form);
    f.Button->SetBounds(200, 10, 90, 28);
    f.Button->SetCaption(L"Menu");
    f.Menu = new TAdvPopupMenu(f.Form);
    f.First = new TMenuItem(f.Menu);
    f.First->SetCaption(L"First");
    f.Menu->Items()->Add(f.First);
    auto* second = new TMenuItem(f.Menu);
    second->SetCaption(L"Second");
    f.Menu->Items()->Add(second);
    f.Edit->SetPopupMenu(f.Menu);
    return f;
}

void Open(TRoad Road, const TMenuForm& F)
{
    switch (Road) {
    case TRoad::ShiftF10:
        F.Edit->SetFocus();
        xkeys::Key("shift+F10");
        break;
    case TRoad::RightClick:
        XClick(F.Form->ClientToScreen(TPoint(60, 22)), 3);
        break;
    case TRoad::ButtonCallsPopup:
        XClick(F.Form->ClientToScreen(TPoint(245, 24)));
        break;
    }
}

} // namespace

TEST(AdvMenusFreedGui, MenuFreedByItsFirstItemsMeasuringIsNotTouchedAgain)
{
    for (TRoad road : {TRoad::ShiftF10, TRoad::RightClick, TRoad::ButtonCallsPopup})
        for (TVictim victim : {TVictim::Nothing, TVictim::Menu, TVictim::Form}) {
            SCOPED_TRACE(Name(road));
            SCOPED_TRACE(Name(victim));
            OnBothHeaps([&] {
                freedinevent::TNewFaults faults;
                TMenuForm f = MakeForm();
                TForm* form = f.Form;
                TAdvPopupMenu* menu = f.Menu;
                int measures = 0;
                bool popupReturned = false;
                f.First->OnMeasureItem = [&](TObject*, TCanvas*, int& W, int&) {
                    W = 120;
                    if (++measures > 1)
                        return;
                    if (victim == TVictim::Menu) {
                        delete menu;
                        menu = nullptr;
                    } else if (victim == TVictim::Form) {
                        delete form;
                        form = nullptr;
                    }
                };
                f.Button->OnClick = [&](TObject*) {
                    POINT p = f.Form->ClientToScreen(TPoint(200, 40));
                    menu->Popup(p.x, p.y);
                    popupReturned = true;
                };
                if (victim == TVictim::Nothing)
                    SetTimer(nullptr, 0, 50, EscapeWhenShown);
                ASSERT_TRUE(gui::ShowInFront(form));
                ASSERT_TRUE(xkeys::WaitForKeyboard(form->Handle()));
                Open(road, f);
                EXPECT_TRUE(guiwait::PumpUntil([&] { return measures > 0; })) << "the menu was not asked";
                if (victim == TVictim::Nothing) {
                    EXPECT_TRUE(guiwait::PumpUntil([&] { return measures > 1; })) << "the menu did not show";
                    EXPECT_TRUE(guiwait::PumpUntil([] { return !MenuShows(); }));
                }
                if (road == TRoad::ButtonCallsPopup && victim != TVictim::Form)
                    EXPECT_TRUE(guiwait::PumpUntil([&] { return popupReturned; }));
                gui::PumpFor(50);
                EXPECT_FALSE(MenuShows()) << "a freed menu showed";
                EXPECT_EQ(faults.Count(), 0);
                // The form (with what is left of it) goes without a fault.
                delete form;
                gui::PumpFor(30);
                EXPECT_EQ(faults.Count(), 0);
            });
        }
}
