// Typed on the real keyboard over the framework's and the styled text controls: a control whose OnEnter
// moves the focus on fires each focus event once; Enter with TabOnEnter moves on where a form has a default
// button, which Enter presses otherwise; Ctrl+A selects the whole text, unless the form's menu has Ctrl+A.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/tests/gui/GuiInput.h"
#include "styled_controls/RzComboBox.h"
#include "styled_controls/RzEdit.h"

namespace {

using gui::Chord;
using gui::HoldsFocus;
using gui::PumpFor;
using gui::PumpUntil;

enum class TKind { Edit, RzEdit, NumericEdit, Memo, Combo, RzCombo };

// Style matters to the combo boxes alone; the other kinds leave it at its default and Make ignores
// it.
struct Subject {
    const char* Name;
    TKind Kind;
    TComboBoxStyle Style = csDropDown;
};

void PrintTo(const Subject& S, std::ostream* Out)
{
    *Out << S.Name;
}

// The form is owner and parent of the control, so deleting the form frees it. Position and size
// are left to the caller, as they differ between tests.
TWinControl* Make(const Subject& S, TForm* Form)
{
    TWinControl* c = nullptr;
    switch (S.Kind) {
    case TKind::Edit:
        c = new TEdit(Form);
        break;
    case TKind::RzEdit:
        c = new TRzEdit(Form);
        break;
    case TKind::NumericEdit:
        c = new TRzNumericEdit(Form);
        break;
    case TKind::Memo:
        c = new TMemo(Form);
        break;
    case TKind::Combo:
    case TKind::RzCombo: {
        // Both branches give a plain combo box pointer, so the styled class has to be found again
        // by a cast before its own setting can be changed.
        auto* box = S.Kind == TKind::Combo ? new TComboBox(Form) : new TRzComboBox(Form);
        box->SetStyle(S.Style);
        for (const wchar_t* s : {L"Apple", L"Banana"})
            box->Items()->Add(s);
        if (auto* styled = dynamic_cast<TRzComboBox*>(box))
            styled->SetBeepOnInvalidKey(false);
        c = box;
        break;
    }
    }
    c->SetParent(Form);
    return c;
}

// The application owns the form, but the tests hold it in a unique_ptr and delete it after each
// case, so every case starts with fresh controls and focus.
TForm* NewForm()
{
    auto* form = new TForm(Application);
    form->SetBorderStyle(bsSingle);
    form->SetBounds(80, 80, 340, 240);
    return form;
}

TEdit* AddEdit(TForm* Form, int Top)
{
    auto* edit = new TEdit(Form);
    edit->SetParent(Form);
    edit->SetBounds(10, Top, 120, 21);
    return edit;
}

// Typed keys arrive through the system's input queue, some time after they are sent. Calling this
// before looking at the outcome keeps a check from running ahead of the keys.
void AwaitInput()
{
    EXPECT_TRUE(gui::InputHandled()) << "the keys never arrived";
}

const Subject FocusSubjects[] = {
    {"Edit", TKind::Edit},
    {"RzEdit", TKind::RzEdit},
    {"ComboDropDown", TKind::Combo, csDropDown},
    {"ComboSimple", TKind::Combo, csSimple},
    {"ComboList", TKind::Combo, csDropDownList},
    {"RzComboDropDown", TKind::RzCombo, csDropDown},
    {"RzComboSimple", TKind::RzCombo, csSimple},
    {"RzComboList", TKind::RzCombo, csDropDownList},
};

// The exception handler belongs to the application, which outlives the test, so it is removed even
// when an assertion has ended the test early.
struct OnEnterMovesOn : ::testing::TestWithParam<Subject> {
    void TearDown() override { Application->OnException = nullptr; }
};

} // namespace

// X, the subject Y, Z and W in tab order; Y's OnEnter disables Y, or sends the focus to Z.
TEST_P(OnEnterMovesOn, EachFocusEventFiresOnceAndTheFormFollowsTheKeyboard)
{
    // An exception thrown in an event handler ends up here instead of in the test body, so it is
    // turned into a test failure with its message.
    Application->OnException = [](TObject*, const Exception& E) { ADD_FAILURE() << WideToUtf8(E.Message); };
    for (bool disable : {true, false}) {
        SCOPED_TRACE(disable ? "OnEnter disables the control" : "OnEnter focuses the next control");
        std::unique_ptr<TForm> form(NewForm());
        TEdit* x = AddEdit(form.get(), 10);
        TWinControl* y = Make(GetParam(), form.get());
        // A simple combo box shows its list all the time and needs the extra height for it.
        y->SetBounds(10, 40, 120, GetParam().Style == csSimple ? 60 : 21);
        TEdit* z = AddEdit(form.get(), 110);
        TEdit* w = AddEdit(form.get(), 140);
        std::vector<std::string> events;
        auto watch = [&](TWinControl* C, const char* Name) {
            C->OnEnter = [&events, Name](TObject*) { events.push_back(std::string(Name) + ".enter"); };
            C->OnExit = [&events, Name](TObject*) { events.push_back(std::string(Name) + ".exit"); };
        };
        ASSERT_TRUE(gui::ShowInFront(form.get()));
        x->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return HoldsFocus(x); }));
        // Watching starts once x has the focus, so the events of showing the form and focusing x
        // are not in the list.
        watch(x, "x");
        watch(y, "y");
        watch(z, "z");
        watch(w, "w");
        // Replaces the handler that watch has just set for y, so it has to record the entry
        // itself. The exit handler from watch stays in place.
        y->OnEnter = [&](TObject*) {
            events.push_back("y.enter");
            if (disable)
                y->SetEnabled(false);
            else
                z->SetFocus();
        };
        Chord({}, VK_TAB);
        AwaitInput();
        // y gives up the focus inside its own OnEnter, yet its exit must still come after its
        // entry and before z is entered, with no event twice.
        EXPECT_EQ(events, (std::vector<std::string>{"x.exit", "y.enter", "y.exit", "z.enter"}));
        EXPECT_TRUE(HoldsFocus(z));
        EXPECT_EQ(form->ActiveControl(), z) << "the form's record stays behind the keyboard";
        events.clear();
        // This Tab shows where the form believes the focus is: had its record stayed at y, the key
        // would lead to z again instead of w.
        Chord({}, VK_TAB);
        AwaitInput();
        EXPECT_TRUE(HoldsFocus(w));
        EXPECT_EQ(events, (std::vector<std::string>{"z.exit", "w.enter"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, OnEnterMovesOn, ::testing::ValuesIn(FocusSubjects),
                         [](const ::testing::TestParamInfo<Subject>& I) { return std::string(I.param.Name); });

namespace {

const Subject EnterSubjects[] = {
    {"RzEdit", TKind::RzEdit},
    {"NumericEdit", TKind::NumericEdit},
    {"RzComboDropDown", TKind::RzCombo, csDropDown},
    {"RzComboList", TKind::RzCombo, csDropDownList},
};

struct TabOnEnterBesideDefaultButton : ::testing::TestWithParam<Subject> {};

// A control of neither class is left as it is without notice, so a subject added to the list above
// must belong to one of them for the test to mean anything.
void SetTabOnEnter(TWinControl* C, bool Value)
{
    if (auto* edit = dynamic_cast<TRzEdit*>(C))
        edit->SetTabOnEnter(Value);
    else if (auto* box = dynamic_cast<TRzComboBox*>(C))
        box->SetTabOnEnter(Value);
}

} // namespace

TEST_P(TabOnEnterBesideDefaultButton, EnterMovesOnWithItAndPressesTheButtonWithout)
{
    for (bool tabOnEnter : {true, false}) {
        SCOPED_TRACE(tabOnEnter ? "TabOnEnter" : "no TabOnEnter");
        std::unique_ptr<TForm> form(NewForm());
        TWinControl* subject = Make(GetParam(), form.get());
        subject->SetBounds(10, 10, 120, 21);
        SetTabOnEnter(subject, tabOnEnter);
        TEdit* next = AddEdit(form.get(), 40);
        auto* ok = new TButton(form.get());
        ok->SetParent(form.get());
        ok->SetBounds(10, 80, 80, 25);
        ok->SetDefault(true);
        int presses = 0;
        ok->OnClick = [&](TObject*) { ++presses; };
        ASSERT_TRUE(gui::ShowInFront(form.get()));
        subject->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return HoldsFocus(subject); }));
        Chord({}, VK_RETURN);
        AwaitInput();
        // Leaves time for a click that comes late, which matters most where none is expected.
        PumpFor(50);
        // Enter does exactly one of two things: with the setting it moves the focus to the next
        // edit and the button stays unpressed, without it the button is pressed once and the focus
        // stays.
        EXPECT_EQ(presses, tabOnEnter ? 0 : 1);
        EXPECT_EQ(HoldsFocus(next), tabOnEnter);
        EXPECT_EQ(HoldsFocus(subject), !tabOnEnter);
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, TabOnEnterBesideDefaultButton, ::testing::ValuesIn(EnterSubjects),
                         [](const ::testing::TestParamInfo<Subject>& I) { return std::string(I.param.Name); });

namespace {

// The list style of the combo box is absent because it has no text that could be selected and
// typed over.
const Subject SelectAllSubjects[] = {
    {"Edit", TKind::Edit},
    {"RzEdit", TKind::RzEdit},
    {"NumericEdit", TKind::NumericEdit},
    {"Memo", TKind::Memo},
    {"ComboDropDown", TKind::Combo, csDropDown},
    {"RzComboDropDown", TKind::RzCombo, csDropDown},
};

struct CtrlA : ::testing::TestWithParam<Subject> {};

} // namespace

// Ctrl+A, then a key, replaces the whole text wherever the caret was; a menu shortcut on Ctrl+A comes first
// and leaves the text as it is.
TEST_P(CtrlA, SelectsTheWholeTextUnlessTheFormsMenuTakesIt)
{
    const bool numeric = GetParam().Kind == TKind::NumericEdit;
    // The numeric edit gets digits, which it accepts, and the memo two lines, so that selecting
    // the whole text has to reach across a line break.
    const String text = numeric ? L"123" : GetParam().Kind == TKind::Memo ? L"ab\r\ncd" : L"abcd";
    for (bool menuHasIt : {false, true}) {
        SCOPED_TRACE(menuHasIt ? "the form's menu has Ctrl+A" : "no shortcut");
        std::unique_ptr<TForm> form(NewForm());
        int menuClicks = 0;
        if (menuHasIt) {
            auto* menu = new TMainMenu(form.get());
            auto* edit = new TMenuItem(form.get());
            edit->SetCaption(L"&Edit");
            auto* all = new TMenuItem(form.get());
            all->SetCaption(L"Select &all");
            // The shortcut sits on an item inside a submenu, so the form has to search below the
            // top level of its menu to find it.
            all->SetShortCut(ShortCut('A', ssCtrl));
            all->OnClick = [&](TObject*) { ++menuClicks; };
            edit->Add(all);
            menu->Items()->Add(edit);
            form->SetMenu(menu);
        }
        TWinControl* subject = Make(GetParam(), form.get());
        subject->SetBounds(10, 10, 160, GetParam().Kind == TKind::Memo ? 60 : 21);
        subject->SetText(text);
        ASSERT_TRUE(gui::ShowInFront(form.get()));
        subject->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return HoldsFocus(subject); }));
        // Puts the caret at the end and drops any selection made on receiving the focus. Otherwise
        // the typed 7 could replace the text without Ctrl+A having done anything.
        Chord({VK_CONTROL}, VK_END);
        Chord({VK_CONTROL}, 'A');
        gui::Type(L"7");
        AwaitInput();
        EXPECT_EQ(menuClicks, menuHasIt ? 1 : 0);
        // With the text abcd the result is 7 when Ctrl+A selected everything, and abcd7 when the
        // menu took the key and the caret stayed at the end.
        EXPECT_EQ(subject->Text(), menuHasIt ? text + L"7" : String(L"7"));
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, CtrlA, ::testing::ValuesIn(SelectAllSubjects),
                         [](const ::testing::TestParamInfo<Subject>& I) { return std::string(I.param.Name); });
