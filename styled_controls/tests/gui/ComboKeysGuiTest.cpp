// The keys of a combo box typed on the real keyboard, the styled box and the framework's, editable and list
// style: Tab, Shift+Tab, Enter that tabs and a label's Alt+mnemonic move the focus as from any control, the
// box knows it is focused and its key events fire once for each key, and a focused box that goes leaves the
// focus where Tab goes on.

#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <ostream>
#include <string>
#include <vector>

#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "framework/tests/gui/GuiInput.h"
#include "styled_controls/RzComboBox.h"

namespace {

using gui::Chord;
using gui::HoldsFocus;
using gui::PumpFor;
using gui::PumpUntil;

struct BoxCase {
    bool Styled;
    TComboBoxStyle Style;
};

// The name goes into test names as well as failure messages, so it has to consist of letters,
// digits and underscores: the second entry of Boxes gives FrameworkDropDown.
std::string NameOf(const BoxCase& C)
{
    return std::string(C.Styled ? "Styled" : "Framework") + (C.Style == csDropDown ? "DropDown" : "List");
}

const BoxCase Boxes[] = {
    {true, csDropDown}, {false, csDropDown}, {true, csDropDownList}, {false, csDropDownList}};

// First, the box, Next and Named in tab order; the label's "&Go" names Named.
struct ComboKeysForm : ::testing::Test {
    TForm* Form = nullptr;
    TEdit* First = nullptr;
    TComboBox* Box = nullptr;
    // Points to the same object as Box when the styled class is under test and is null otherwise,
    // which is how tests tell the two apart.
    TRzComboBox* Styled = nullptr;
    TEdit* Next = nullptr;
    TEdit* Named = nullptr;
    int Downs = 0, Ups = 0, Presses = 0;

    // Some tests call this themselves after each box, and the test framework calls it once more at
    // the end, so it must bear a second call: deleting a null form does nothing. The form owns the
    // controls, so they go with it. Styled is cleared because Build sets it for styled boxes
    // alone.
    void TearDown() override
    {
        delete Form;
        Form = nullptr;
        Styled = nullptr;
        PumpFor(20);
    }
    TEdit* AddEdit(int Top)
    {
        auto* edit = new TEdit(Form);
        edit->SetParent(Form);
        edit->SetBounds(10, Top, 120, 21);
        return edit;
    }
    // The order of creation is the tab order, so Next must be added after the box and First before
    // it. The ASSERT at the end returns from the function that holds it, which is why this returns
    // void.
    void Build(const BoxCase& C)
    {
        Form = new TForm(Application);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(80, 80, 320, 200);
        First = AddEdit(10);
        Box = C.Styled ? (Styled = new TRzComboBox(Form)) : new TComboBox(Form);
        Box->SetParent(Form);
        Box->SetBounds(10, 40, 120, 21);
        Box->SetStyle(C.Style);
        for (const wchar_t* s : {L"Apple", L"Banana"})
            Box->Items()->Add(s);
        if (Styled)
            Styled->SetBeepOnInvalidKey(false);
        Box->OnKeyDown = [this](TObject*, WORD&, TShiftState) { ++Downs; };
        Box->OnKeyUp = [this](TObject*, WORD&, TShiftState) { ++Ups; };
        Box->OnKeyPress = [this](TObject*, wchar_t&) { ++Presses; };
        Next = AddEdit(70);
        Named = AddEdit(130);
        auto* label = new TLabel(Form);
        label->SetParent(Form);
        label->SetBounds(150, 130, 60, 15);
        label->SetCaption(L"&Go");
        label->SetFocusControl(Named);
        ASSERT_TRUE(gui::ShowInFront(Form));
    }
    // An editable combo box keeps the keyboard focus in an inner edit window, so the wait asks
    // whether the box holds the focus instead of comparing its own handle.
    void FocusBox()
    {
        Box->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return HoldsFocus(Box); }));
    }
};

struct KeyCase {
    const char* Name;
    std::vector<WORD> Held;
    WORD Vk;
    // A pointer to a member instead of an edit, because the table is built when the tests are
    // registered, before there is a form. It is applied to the fixture once Build has run.
    TEdit* ComboKeysForm::*Expected;
    bool TabOnEnter;
};

struct MoveCase {
    BoxCase Box;
    KeyCase Key;
};

void PrintTo(const MoveCase& C, std::ostream* Out)
{
    *Out << NameOf(C.Box) << " " << C.Key.Name;
}

// Pairs each box with each key except Enter on the framework's boxes: 2 styled boxes with 4 keys
// and 2 others with 3 make 14 cases.
std::vector<MoveCase> MoveCases()
{
    const KeyCase keys[] = {
        {"Tab", {}, VK_TAB, &ComboKeysForm::Next, false},
        {"ShiftTab", {VK_SHIFT}, VK_TAB, &ComboKeysForm::First, false},
        {"EnterThatTabs", {}, VK_RETURN, &ComboKeysForm::Next, true},
        {"AltMnemonic", {VK_MENU}, 'G', &ComboKeysForm::Named, false},
    };
    std::vector<MoveCase> cases;
    for (const BoxCase& box : Boxes)
        for (const KeyCase& key : keys)
            if (box.Styled || !key.TabOnEnter) // only the styled box has an Enter that tabs
                cases.push_back({box, key});
    return cases;
}

struct ComboKeyMovesFocus : ComboKeysForm, ::testing::WithParamInterface<MoveCase> {};

} // namespace

TEST_P(ComboKeyMovesFocus, AsFromAnyControl)
{
    const MoveCase& c = GetParam();
    Build(c.Box);
    if (Styled)
        Styled->SetTabOnEnter(c.Key.TabOnEnter);
    FocusBox();
    Chord(c.Key.Held, c.Key.Vk);
    TEdit* expected = this->*c.Key.Expected;
    EXPECT_TRUE(PumpUntil([&] { return GetFocus() == expected->Handle(); }))
        << "the focus stayed " << (HoldsFocus(Box) ? "in the box" : "elsewhere");
}

INSTANTIATE_TEST_SUITE_P(ComboKeys, ComboKeyMovesFocus, ::testing::ValuesIn(MoveCases()),
                         [](const ::testing::TestParamInfo<MoveCase>& Info) {
                             return NameOf(Info.param.Box) + Info.param.Key.Name;
                         });

TEST_F(ComboKeysForm, KeyEventsFireOnceForEachKey)
{
    for (const BoxCase& box : Boxes) {
        SCOPED_TRACE(NameOf(box));
        Build(box);
        FocusBox();
        EXPECT_TRUE(Box->Focused()) << "the box knows it holds the focus";
        // Reset after the box has the focus, so events from getting there do not count. The test
        // then waits for the key to come up and pumps for 50 ms more, which gives a duplicate
        // event time to arrive.
        Downs = Ups = Presses = 0;
        Chord({}, 'B');
        EXPECT_TRUE(PumpUntil([&] { return Ups >= 1; }));
        PumpFor(50);
        EXPECT_EQ(Downs, 1);
        EXPECT_EQ(Presses, 1);
        EXPECT_EQ(Ups, 1);
        // An editable box now contains the typed letter and a list box has picked Banana.
        // Comparing the first letter in lower case covers both.
        const String text = Box->Text();
        EXPECT_TRUE(!text.empty() && towlower(text[0]) == L'b') << "the key still reaches the box";
        TearDown();
    }
}

TEST_F(ComboKeysForm, FocusedBoxThatGoesLeavesTheFocusWithItsFormAndTabGoesOn)
{
    for (const BoxCase& box : Boxes)
        for (bool moved : {false, true}) {
            SCOPED_TRACE(NameOf(box) + (moved ? ", moved to another form" : ", freed"));
            Build(box);
            FocusBox();
            auto* elsewhere = new TForm(Application);
            if (moved)
                Box->SetParent(elsewhere);
            else
                delete Box;
            // The focus is read at once, without pumping messages, so it must already have passed
            // to the form or one of its children when the box left.
            HWND focus = GetFocus();
            EXPECT_TRUE(focus && (focus == Form->Handle() || IsChild(Form->Handle(), focus)))
                << "no window of the form holds the focus";
            Chord({}, VK_TAB);
            EXPECT_TRUE(PumpUntil([&] {
                return GetFocus() == First->Handle() || GetFocus() == Next->Handle();
            })) << "Tab moves on to a control that remains";
            delete elsewhere;
            TearDown();
        }
}

TEST_F(ComboKeysForm, EnterThatPicksFromTheOpenListStaysAndTheNextEnterTabs)
{
    for (const BoxCase& box : Boxes) {
        if (!box.Styled)
            continue;
        SCOPED_TRACE(NameOf(box));
        Build(box);
        Styled->SetTabOnEnter(true);
        FocusBox();
        Chord({}, VK_F4);
        ASSERT_TRUE(PumpUntil([&] { return Box->DroppedDown(); }));
        Chord({}, VK_DOWN);
        Chord({}, VK_RETURN);
        EXPECT_TRUE(PumpUntil([&] { return !Box->DroppedDown(); }));
        // Gives a late focus change time to happen, since the next check is that none does.
        PumpFor(100);
        EXPECT_TRUE(HoldsFocus(Box)) << "the Enter that picked also moved the focus on";
        // Nothing was selected when the list opened, so one press of Down lands on the first item,
        // Apple.
        EXPECT_EQ(Box->ItemIndex(), 0);
        Chord({}, VK_RETURN);
        EXPECT_TRUE(PumpUntil([&] { return GetFocus() == Next->Handle(); })) << "a later Enter tabs";
        TearDown();
    }
}
