// The keyboard of a form as a user of the system's dialogs expects it, typed on the real keyboard: Tab,
// Shift+Tab, Enter, Escape, Ctrl+Tab, Ctrl+Shift+Tab, a menu shortcut and an arrow key in each kind of
// control; the focus handed on when the focused control is disabled; the mouse let go when a mouse handler
// raises; OnEnter and OnExit once per focus change when they run a nested message loop.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "framework/Buttons.h"
#include "framework/ComCtrls.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/tests/gui/DefaultButtonForm.h"
#include "framework/tests/gui/GuiInput.h"

namespace {

using gui::Chord;
using gui::HoldsFocus;
using gui::Key;
using gui::PumpFor;
using gui::PumpUntil;

// The system's check box and list box, under the control model as the framework's own controls are.
class TTestCheckBox : public TButtonControl {
public:
    using TButtonControl::TButtonControl;
    // The state is read from the window itself, since BS_AUTOCHECKBOX makes the system keep and
    // flip it. No copy is held here that could fall out of step.
    bool Checked() { return SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

protected:
    void CreateParams(TCreateParams& P) override
    {
        // The base fills P first. The style bits below are then added with |=, so what the base
        // chose is kept.
        TButtonControl::CreateParams(P);
        P.SubclassOf = L"BUTTON";
        P.WinClassName = L"TTestCheckBox";
        P.Style |= BS_AUTOCHECKBOX;
    }
};

class TTestListBox : public TWinControl {
public:
    // KeyForm puts the list between two edits and tests Tab on it, so it is made a tab stop like
    // the controls around it.
    explicit TTestListBox(TComponent* AOwner) : TWinControl(AOwner) { FTabStop = true; }
    // LB_GETCURSEL gives LB_ERR, which is -1, when no row is selected. That is also the value
    // Outcome::Index starts with.
    int ItemIndex() { return int(SendMessageW(Handle(), LB_GETCURSEL, 0, 0)); }

protected:
    void CreateParams(TCreateParams& P) override
    {
        TWinControl::CreateParams(P);
        P.SubclassOf = L"LISTBOX";
        P.WinClassName = L"TTestListBox";
        P.Style |= LBS_NOTIFY | WS_VSCROLL | WS_BORDER;
    }
    // The rows live in the system's list box, not in this class, so they can be added only once
    // the base has made the window. A window created anew gets them again from here.
    void CreateWnd() override
    {
        TWinControl::CreateWnd();
        for (const wchar_t* s : {L"one", L"two", L"three"})
            SendMessageW(FHandle, LB_ADDSTRING, 0, LPARAM(s));
        // Row 0 is selected from the start, so that Down has a row to leave: Expected counts on 0
        // turning into 1.
        SendMessageW(FHandle, LB_SETCURSEL, 0, 0);
    }
};

// Call this between typing and checking. It types a marker key behind the earlier ones and pumps
// until the marker is seen, so a check that follows finds the earlier keys handled. A timeout is
// recorded as a failure but does not stop the test.
void AwaitInput()
{
    EXPECT_TRUE(gui::InputHandled()) << "the keys never arrived";
}

// The order is tied to the table in Name, which is indexed by the enumerator's value: MemoTabs is
// 2 and gives "MemoWantTabs". A new kind needs its entry at the same place there, a case in
// KeyForm and a place in AllKinds.
enum class TKind {
    Edit,
    Memo,
    MemoTabs,
    MemoNoReturns,
    MemoTabsNoReturns,
    Button,
    DefaultButton,
    CheckBox,
    ListCombo,
    List,
    PageEdit
};

// These strings also become the parameter part of the test names, where googletest takes only
// letters, digits and underscores and wants no duplicates.
const char* Name(TKind K)
{
    static const char* const names[] = {
        "Edit",    "Memo",          "MemoWantTabs", "MemoNoReturns", "MemoWantTabsNoReturns",
        "Button",  "DefaultButton", "CheckBox",     "ListCombo",     "List",
        "PageEdit"};
    return names[int(K)];
}

// The order matches the table in the Name overload below, which is indexed by value.
enum class TKeyCase { Tab, ShiftTab, Enter, Escape, CtrlTab, CtrlShiftTab, MenuShortCut, Down };

// Unlike the names of the kinds, these go only into a SCOPED_TRACE message, so they may hold a
// plus sign.
const char* Name(TKeyCase K)
{
    static const char* const names[] = {"Tab",      "Shift+Tab",      "Enter",  "Escape",
                                        "Ctrl+Tab", "Ctrl+Shift+Tab", "Ctrl+O", "Down"};
    return names[int(K)];
}

// Chord lets the held keys go in reverse order and pumps for a short while, which does not prove
// that the keys were handled; follow with AwaitInput. For Ctrl+Shift+Tab the sequence is Ctrl
// down, Shift down, Tab down and up, Shift up, Ctrl up.
void Press(TKeyCase K)
{
    switch (K) {
    case TKeyCase::Tab:
        Chord({}, VK_TAB);
        break;
    case TKeyCase::ShiftTab:
        Chord({VK_SHIFT}, VK_TAB);
        break;
    case TKeyCase::Enter:
        Chord({}, VK_RETURN);
        break;
    case TKeyCase::Escape:
        Chord({}, VK_ESCAPE);
        break;
    case TKeyCase::CtrlTab:
        Chord({VK_CONTROL}, VK_TAB);
        break;
    case TKeyCase::CtrlShiftTab:
        Chord({VK_CONTROL, VK_SHIFT}, VK_TAB);
        break;
    case TKeyCase::MenuShortCut:
        Chord({VK_CONTROL}, 'O');
        break;
    case TKeyCase::Down:
        Chord({}, VK_DOWN);
        break;
    }
}

// Before, the subject and After in tab order, then OK (the default button, unless the subject is) and
// Cancel; a main menu whose File/Open has Ctrl+O. A subject in a page sits on the first of three pages.
struct KeyForm {
    TForm* Form = nullptr;
    TEdit* Before = nullptr;
    TWinControl* Subject = nullptr;
    TEdit* After = nullptr;
    // Stays null for TKind::DefaultButton, where the subject itself is the default button.
    TButton* Ok = nullptr;
    TButton* CancelButton = nullptr;
    // Set only for TKind::PageEdit. Observe takes a null here, as in Combo, List and Check, to
    // mean that the subject has no such state to record.
    TPageControl* Pages = nullptr;
    TComboBox* Combo = nullptr;
    TTestListBox* List = nullptr;
    TTestCheckBox* Check = nullptr;
    TMemo* Memo = nullptr;
    // Counted by handlers that capture this, so a KeyForm has to stay at the address where it was
    // constructed.
    int OkClicks = 0, CancelClicks = 0, SubjectClicks = 0, Opens = 0, Changing = 0, Changes = 0;

    // No tab order is set by number: the order in which the controls are given their parent
    // decides it. Before comes first, then the page control if there is one, the subject, After,
    // OK and Cancel. Moving a SetParent call changes what Tab and Shift+Tab are expected to do.
    explicit KeyForm(TKind Kind)
    {
        Form = new TForm(Application);
        Form->SetBorderStyle(bsSingle);
        Form->SetBounds(60, 60, 460, 330);
        auto* menu = new TMainMenu(Form);
        auto* file = new TMenuItem(Form);
        file->SetCaption(L"&File");
        auto* open = new TMenuItem(Form);
        open->SetCaption(L"&Open");
        open->SetShortCut(ShortCut('O', ssCtrl));
        open->OnClick = [this](TObject*) { ++Opens; };
        file->Add(open);
        menu->Items()->Add(file);
        Form->SetMenu(menu);

        Before = AddEdit(10);
        // The subject's parent: the form, or the first sheet when the subject sits in a page
        // control.
        TWinControl* host = Form;
        if (Kind == TKind::PageEdit) {
            Pages = new TPageControl(Form);
            Pages->SetParent(Form);
            Pages->SetBounds(150, 10, 290, 200);
            for (const wchar_t* caption : {L"One", L"Two", L"Three"}) {
                auto* sheet = new TTabSheet(Form);
                sheet->SetCaption(caption);
                sheet->SetPageControl(Pages);
            }
            // The bool is left as it came, so the handler counts the attempt without refusing the
            // page change.
            Pages->OnChanging = [this](TObject*, bool&) { ++Changing; };
            Pages->OnChange = [this](TObject*) { ++Changes; };
            host = Pages->Pages(0);
        }
        switch (Kind) {
        case TKind::Edit:
        case TKind::PageEdit: {
            auto* edit = new TEdit(Form);
            edit->SetText(L"ab");
            Subject = edit;
            break;
        }
        case TKind::Memo:
        case TKind::MemoTabs:
        case TKind::MemoNoReturns:
        case TKind::MemoTabsNoReturns:
            Memo = new TMemo(Form);
            // The four memo kinds cover both switches: Memo takes returns only, MemoTabs takes
            // both, MemoNoReturns neither and MemoTabsNoReturns tabs only. Expected works out the
            // same two conditions for itself, so a change here has to be made there too.
            Memo->WantTabs = Kind == TKind::MemoTabs || Kind == TKind::MemoTabsNoReturns;
            Memo->WantReturns = Kind == TKind::Memo || Kind == TKind::MemoTabs;
            Memo->SetText(L"ab");
            Subject = Memo;
            break;
        case TKind::Button:
        case TKind::DefaultButton: {
            auto* button = new TButton(Form);
            button->SetCaption(L"Subject");
            button->OnClick = [this](TObject*) { ++SubjectClicks; };
            // The subject is the default button for one of the two kinds only. In that case no OK
            // button is made further down, which leaves a single default button on the form.
            button->SetDefault(Kind == TKind::DefaultButton);
            Subject = button;
            break;
        }
        case TKind::CheckBox:
            Check = new TTestCheckBox(Form);
            Check->SetCaption(L"Check");
            Subject = Check;
            break;
        case TKind::ListCombo:
            Combo = new TComboBox(Form);
            Combo->SetStyle(csDropDownList);
            for (const wchar_t* s : {L"one", L"two", L"three"})
                Combo->Items()->Add(s);
            Combo->SetItemIndex(0);
            Subject = Combo;
            break;
        case TKind::List:
            List = new TTestListBox(Form);
            Subject = List;
            break;
        }
        // The subject gets its parent only now, after Before and ahead of After, which places it
        // between them in the tab order.
        Subject->SetParent(host);
        // On the form the subject starts at 40, below Before, which ends at 10 + 21 = 31. A memo
        // or list is 60 high and ends at 100, clear of After at 120. On a page the top is counted
        // from the sheet, so 10 will do.
        Subject->SetBounds(10, host == Form ? 40 : 10, 120, Memo || List ? 60 : 22);
        After = AddEdit(120);
        if (Kind != TKind::DefaultButton) {
            Ok = AddButton(L"OK", 160);
            Ok->SetDefault(true);
            Ok->OnClick = [this](TObject*) { ++OkClicks; };
        }
        CancelButton = AddButton(L"Cancel", 200);
        CancelButton->Cancel = true;
        CancelButton->OnClick = [this](TObject*) { ++CancelClicks; };
        // EXPECT is used because googletest's ASSERT macros return from the function and cannot
        // stand in a constructor. After a failure here the test goes on and reports what it sees.
        EXPECT_TRUE(gui::ShowInFront(Form));
        Subject->SetFocus();
        EXPECT_TRUE(PumpUntil([&] { return HoldsFocus(Subject); }));
        // Puts the caret behind "ab", so that a typed tab gives "ab" and a tab, as Expected has
        // it, and not a tab in front of the text.
        if (Memo)
            Memo->SetSelStart(2);
    }
    // The form owns the controls and the menu, so this one delete takes them too. The counters are
    // still alive while it runs, should a handler fire during the teardown.
    ~KeyForm() { delete Form; }
    TEdit* AddEdit(int Top)
    {
        auto* edit = new TEdit(Form);
        edit->SetParent(Form);
        edit->SetBounds(10, Top, 120, 21);
        return edit;
    }
    TButton* AddButton(const wchar_t* Caption, int Top)
    {
        auto* button = new TButton(Form);
        button->SetParent(Form);
        button->SetCaption(Caption);
        button->SetBounds(10, Top, 80, 25);
        return button;
    }
};

// What one key did: where the focus is, which buttons, menu items and pages it pressed or turned, what it
// typed or selected.
struct Outcome {
    // A word for the place and not a pointer, so that outcomes from different forms compare equal
    // and a failure prints readably.
    std::string Focus;
    int Ok = 0, Cancel = 0, Subject = 0, Opens = 0;
    // -1 stands for a form without pages, and likewise in Index for a subject without rows.
    // Expected leaves the same defaults in place.
    int Page = -1, Changing = 0, Changes = 0;
    std::string Text;
    int Index = -1;
    bool Checked = false;
    // The comparison takes in each field, so an unwanted side effect fails the test as surely as a
    // missing effect: a Tab that also clicked OK would differ in Ok.
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& O, std::ostream* Out)
{
    *Out << "focus " << O.Focus << ", OK " << O.Ok << ", Cancel " << O.Cancel << ", subject " << O.Subject
         << ", Ctrl+O " << O.Opens << ", page " << O.Page << " (changing " << O.Changing << ", change "
         << O.Changes << "), text \"" << O.Text << "\", index " << O.Index << ", checked " << O.Checked;
}

// Makes control characters visible in failure messages and comparable with Expected's literals:
// "ab" followed by CR and LF comes out as the six characters ab\r\n. Other characters are cut down
// to a char, which is enough for the ASCII text used here.
std::string Escaped(const String& S)
{
    std::string out;
    for (wchar_t c : S)
        out += c == L'\t'   ? std::string("\\t")
               : c == L'\r' ? "\\r"
               : c == L'\n' ? "\\n"
                            : std::string(1, char(c));
    return out;
}

// Call it after AwaitInput, as it reads the state at once without pumping.
Outcome Observe(KeyForm& F)
{
    Outcome o;
    const HWND focus = GetFocus();
    TWinControl* holder = TWinControl::FindControlHolding(focus);
    // Pages is tested for null before it is compared. Without that, a focus window that belongs to
    // no control would give a null holder, match the null Pages of a form without pages and be
    // reported as "page control".
    o.Focus = !focus                         ? "nobody"
              : holder == F.Subject          ? "subject"
              : holder == F.Before           ? "before"
              : holder == F.After            ? "after"
              : F.Pages && holder == F.Pages ? "page control"
              : holder == F.Form             ? "the form"
                                             : "another";
    o.Ok = F.OkClicks;
    o.Cancel = F.CancelClicks;
    o.Subject = F.SubjectClicks;
    o.Opens = F.Opens;
    if (F.Pages) {
        o.Page = F.Pages->ActivePageIndex();
        o.Changing = F.Changing;
        o.Changes = F.Changes;
    }
    // Covers the edits and memos. For the other kinds Text stays empty, so a button's caption or a
    // combo box's choice does not get into the comparison.
    if (dynamic_cast<TCustomEdit*>(F.Subject))
        o.Text = Escaped(F.Subject->Text());
    if (F.Combo)
        o.Index = F.Combo->ItemIndex();
    if (F.List)
        o.Index = F.List->ItemIndex();
    if (F.Check)
        o.Checked = F.Check->Checked();
    return o;
}

// What a user of the system's dialogs expects of each key in each kind of control.
Outcome Expected(TKind Kind, TKeyCase KeyCase)
{
    Outcome o;
    // The starting point is that the key does nothing and the focus stays. The cases below state
    // only what differs from that, and a key without an effect on a kind falls through unchanged.
    o.Focus = "subject";
    const bool memo = Kind == TKind::Memo || Kind == TKind::MemoTabs || Kind == TKind::MemoNoReturns ||
                      Kind == TKind::MemoTabsNoReturns;
    const bool wantTabs = Kind == TKind::MemoTabs || Kind == TKind::MemoTabsNoReturns;
    const bool wantReturns = Kind == TKind::Memo || Kind == TKind::MemoTabs;
    const bool button = Kind == TKind::Button || Kind == TKind::DefaultButton;
    if (Kind == TKind::Edit || Kind == TKind::PageEdit || memo)
        o.Text = "ab";
    if (Kind == TKind::PageEdit)
        o.Page = 0;
    if (Kind == TKind::ListCombo || Kind == TKind::List)
        o.Index = 0;
    switch (KeyCase) {
    case TKeyCase::Tab:
        if (wantTabs)
            o.Text = "ab\\t";
        else
            o.Focus = "after";
        break;
    // A memo that wants tabs takes Shift+Tab as a plain tab too, hence the same text as for Tab.
    // From the edit on the page the step back reaches the page control, which comes between Before
    // and the edit in the tab order.
    case TKeyCase::ShiftTab:
        if (wantTabs)
            o.Text = "ab\\t";
        else
            o.Focus = Kind == TKind::PageEdit ? "page control" : "before";
        break;
    // A focused button takes Enter for itself, so OK stays at 0. A memo that wants returns puts in
    // a line break. The remaining kinds, a memo without returns among them, leave Enter to the
    // default button.
    case TKeyCase::Enter:
        if (button)
            o.Subject = 1;
        else if (memo && wantReturns)
            o.Text = "ab\\r\\n";
        else
            o.Ok = 1;
        break;
    // Holds for every kind: neither a memo nor a closed combo box keeps Escape from the Cancel
    // button.
    case TKeyCase::Escape:
        o.Cancel = 1;
        break;
    case TKeyCase::CtrlTab:
    case TKeyCase::CtrlShiftTab:
        // A click on the tab leaves the focus on the tab strip; so does the key.
        if (Kind == TKind::PageEdit) {
            o.Focus = "page control";
            // Starting on page 0 of three, Ctrl+Tab goes on to page 1 and Ctrl+Shift+Tab wraps
            // round to the last one, 2.
            o.Page = KeyCase == TKeyCase::CtrlTab ? 1 : 2;
            // One key is one attempt and one change. A count of 2 would mean that the key was
            // handled twice.
            o.Changing = o.Changes = 1;
        }
        break;
    case TKeyCase::MenuShortCut:
        o.Opens = 1;
        break;
    case TKeyCase::Down:
        // Controls that do not take arrows pass them to the form, which moves among their neighbours.
        if (button || Kind == TKind::CheckBox)
            o.Focus = "after";
        // The combo box and the list box use the arrow themselves: the selection goes from row 0
        // to row 1 and the focus stays. The edits and memos hold the single line "ab", so Down
        // leaves them as they were.
        if (Kind == TKind::ListCombo || Kind == TKind::List)
            o.Index = 1;
        break;
    }
    return o;
}

// An exception that reaches the application's handler while a key is handled becomes a test
// failure with its message. The handler is taken off afterwards because Application outlives the
// test.
struct KeyTable : ::testing::TestWithParam<TKind> {
    void SetUp() override
    {
        Application->OnException = [](TObject*, const Exception& E) {
            ADD_FAILURE() << WideToUtf8(E.Message);
        };
    }
    void TearDown() override { Application->OnException = nullptr; }
};

// The kinds the suite runs. With eight keys for each of the eleven, the test below builds 88
// forms.
const TKind AllKinds[] = {
    TKind::Edit,    TKind::Memo,          TKind::MemoTabs, TKind::MemoNoReturns, TKind::MemoTabsNoReturns,
    TKind::Button,  TKind::DefaultButton, TKind::CheckBox, TKind::ListCombo,     TKind::List,
    TKind::PageEdit};

} // namespace

TEST_P(KeyTable, EachKeyDoesWhatADialogDoesWithIt)
{
    for (TKeyCase k : {TKeyCase::Tab, TKeyCase::ShiftTab, TKeyCase::Enter, TKeyCase::Escape,
                       TKeyCase::CtrlTab, TKeyCase::CtrlShiftTab, TKeyCase::MenuShortCut, TKeyCase::Down}) {
        SCOPED_TRACE(Name(k));
        // A new form for each key, so that counters, text, page and focus start afresh and one
        // key's effect cannot leak into the next.
        KeyForm form(GetParam());
        Press(k);
        AwaitInput();
        EXPECT_EQ(Observe(form), Expected(GetParam(), k));
    }
}

INSTANTIATE_TEST_SUITE_P(Controls, KeyTable, ::testing::ValuesIn(AllKinds),
                         [](const ::testing::TestParamInfo<TKind>& I) { return Name(I.param); });

namespace {

// Before, a panel holding the subjects (an edit, and a button out of the Tab order), After and Last: the
// focus leaves a subject as it is disabled.
struct DisableForm : ::testing::Test {
    TForm* Form = nullptr;
    TEdit* Before = nullptr;
    TPanel* Panel = nullptr;
    TEdit* Edit = nullptr;
    TButton* Button = nullptr;
    TEdit* After = nullptr;
    TEdit* Last = nullptr;
    TTimer* Timer = nullptr;

    void SetUp() override
    {
        Application->OnException = [](TObject*, const Exception& E) {
            ADD_FAILURE() << WideToUtf8(E.Message);
        };
        Form = new TForm(Application);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(60, 60, 300, 260);
        Before = AddEdit(Form, 10);
        Panel = new TPanel(Form);
        Panel->SetParent(Form);
        Panel->SetBounds(10, 40, 200, 80);
        // The panel is the parent but the form is the owner, as with the other controls, so
        // deleting the form frees it.
        Edit = AddEdit(Panel, 5);
        Button = new TButton(Form);
        Button->SetParent(Panel);
        Button->SetBounds(5, 40, 80, 25);
        // Out of the Tab order, so that the control after each subject is After.
        Button->SetTabStop(false);
        After = AddEdit(Form, 140);
        Last = AddEdit(Form, 170);
        Timer = new TTimer(Form);
        // Kept off until a test has set its handler. The other tests leave it off.
        Timer->SetEnabled(false);
        Timer->SetInterval(30);
        // A fatal failure in SetUp makes googletest skip the test body, while TearDown still runs
        // and deletes the form.
        ASSERT_TRUE(gui::ShowInFront(Form));
    }
    void TearDown() override
    {
        delete Form;
        Application->OnException = nullptr;
    }
    TEdit* AddEdit(TWinControl* Parent, int Top)
    {
        auto* edit = new TEdit(Form);
        edit->SetParent(Parent);
        edit->SetBounds(5, Top, 120, 21);
        return edit;
    }
    // Waits until the focus has arrived, so that what a test does next starts from a known place.
    // A failed ASSERT returns from this helper, not from the test that called it.
    void Focus(TWinControl* C)
    {
        C->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return HoldsFocus(C); }));
    }
    // The user goes on typing and tabbing where the focus went.
    void ExpectKeyboardAlive()
    {
        // The focus may move on some time after the control was disabled, so this pumps for it and
        // does not look just once.
        EXPECT_TRUE(PumpUntil([&] { return HoldsFocus(After); }, 2000)) << "the focus is nowhere to be seen";
        // Real keys show that After gets the input and does not merely hold the focus. After
        // starts empty, so the text has to be exactly "xy". Tab and Shift+Tab then prove that the
        // tab order still works in both directions.
        gui::Type(L"xy");
        AwaitInput();
        EXPECT_EQ(After->Text(), L"xy");
        Chord({}, VK_TAB);
        AwaitInput();
        EXPECT_TRUE(HoldsFocus(Last));
        Chord({VK_SHIFT}, VK_TAB);
        AwaitInput();
        EXPECT_TRUE(HoldsFocus(After));
    }
};

} // namespace

TEST_F(DisableForm, ButtonDisabledByItsOwnClickHandsTheFocusToTheNextControl)
{
    // The button is disabled from inside its own click, while it still has the focus and its
    // message is being handled.
    Button->OnClick = [this](TObject*) { Button->SetEnabled(false); };
    Focus(Button);
    // Space presses the focused button whether or not it is a tab stop, so it works although this
    // one was taken out of the Tab order.
    Chord({}, VK_SPACE);
    AwaitInput();
    EXPECT_FALSE(Button->Enabled());
    ExpectKeyboardAlive();
}

TEST_F(DisableForm, EditDisabledByItsOwnChangeHandsTheFocusToTheNextControl)
{
    // Disables the edit in the middle of the keystroke that changed it. The check on its text
    // makes sure that the character was still taken.
    Edit->OnChange = [this](TObject*) { Edit->SetEnabled(false); };
    Focus(Edit);
    gui::Type(L"a");
    AwaitInput();
    EXPECT_EQ(Edit->Text(), L"a");
    ExpectKeyboardAlive();
}

TEST_F(DisableForm, EditDisabledByATimerHandsTheFocusToTheNextControl)
{
    Focus(Edit);
    // The timer stops itself first, so the edit is disabled by a single tick, outside the handling
    // of any key or click.
    Timer->SetOnTimer([this](TObject*) {
        Timer->SetEnabled(false);
        Edit->SetEnabled(false);
    });
    Timer->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return !Edit->Enabled(); }));
    ExpectKeyboardAlive();
}

TEST_F(DisableForm, PanelAroundTheFocusDisabledHandsItToTheNextControlOutside)
{
    Focus(Edit);
    // The edit's own Enabled is not touched. It loses the keyboard through its parent, so the
    // focus has to leave the whole panel and not go to another control inside it.
    Panel->SetEnabled(false);
    ExpectKeyboardAlive();
}

TEST_F(DisableForm, ControlDisabledWhileTheFormWasInactiveLeavesTheFocusToTheNextOnReturn)
{
    Focus(Edit);
    auto* other = new TForm(Application);
    std::unique_ptr<TForm> otherOwned(other);
    other->SetBorderStyle(bsNone);
    other->SetBounds(400, 60, 100, 100);
    // The other form has to be in front before the edit is disabled, or this would be the same
    // case as disabling the focused control directly.
    ASSERT_TRUE(gui::ShowInFront(other));
    Edit->SetEnabled(false);
    SetForegroundWindow(Form->Handle());
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == Form->Handle(); }));
    ExpectKeyboardAlive();
}

TEST_F(DisableForm, DisablingAControlWithoutTheFocusLeavesTheFocusWhereItIs)
{
    Focus(Before);
    Edit->SetEnabled(false);
    Button->SetEnabled(false);
    // Gives a focus change that is still under way time to happen. Checking at once could pass
    // before the focus was wrongly moved.
    PumpFor(30);
    EXPECT_TRUE(HoldsFocus(Before));
    // Tab passes the disabled controls by.
    Chord({}, VK_TAB);
    AwaitInput();
    EXPECT_TRUE(HoldsFocus(After));
}

namespace {

// A button (or a windowless speed button) whose mouse handler raises, and an edit to click and type into
// afterwards.
struct RaisingMouseHandler {
    const char* Name;
    // Picks a TSpeedButton, which has no window of its own, in place of a TButton.
    bool Windowless;
    bool OnDown;
};

void PrintTo(const RaisingMouseHandler& C, std::ostream* Out)
{
    *Out << C.Name;
}

struct MouseHandlerRaises : ::testing::TestWithParam<RaisingMouseHandler> {};

} // namespace

TEST_P(MouseHandlerRaises, TheMouseIsLetGoAndTheNextClickAndTypingReachTheEdit)
{
    const RaisingMouseHandler c = GetParam();
    int raised = 0;
    Application->OnException = [&](TObject*, const Exception&) { ++raised; };
    std::unique_ptr<TForm> form(new TForm(Application));
    form->SetBorderStyle(bsNone);
    form->SetBounds(60, 60, 300, 200);
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    edit->SetBounds(10, 100, 120, 21);
    TControl* target = nullptr;
    // Throws out of the handler while the mouse button is being handled, the moment at which the
    // control may hold the mouse capture.
    TMouseEvent raise = [](TObject*, TMouseButton, TShiftState, int, int) {
        throw Exception(L"mouse handler");
    };
    if (c.Windowless) {
        auto* speed = new TSpeedButton(form.get());
        speed->SetParent(form.get());
        target = speed;
    } else {
        auto* button = new TButton(form.get());
        button->SetParent(form.get());
        target = button;
    }
    target->SetBounds(10, 10, 80, 25);
    (c.OnDown ? target->OnMouseDown : target->OnMouseUp) = raise;
    ASSERT_TRUE(gui::ShowInFront(form.get()));
    // The point is given in the form's client area because a speed button has no handle to aim at.
    // Both kinds of target span 10 to 90 across and 10 to 35 down, so (40, 20) hits either one.
    gui::Click(form->Handle(), 40, 20);
    ASSERT_TRUE(PumpUntil([&] { return raised == 1; }));
    // A capture left behind would send the next click to its holder and not to the edit under the
    // pointer.
    EXPECT_EQ(GetCapture(), nullptr);
    gui::Click(edit->Handle(), 20, 10);
    // No SetFocus is called here, so the focus can reach the edit only through the click.
    EXPECT_TRUE(PumpUntil([&] { return HoldsFocus(edit); }, 5000)) << "the click on the edit was swallowed";
    gui::Type(L"ab");
    AwaitInput();
    EXPECT_EQ(edit->Text(), L"ab");
    Application->OnException = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Controls, MouseHandlerRaises,
                         ::testing::Values(RaisingMouseHandler{"ButtonOnMouseUp", false, false},
                                           RaisingMouseHandler{"SpeedButtonOnMouseUp", true, false},
                                           RaisingMouseHandler{"SpeedButtonOnMouseDown", true, true}),
                         [](const auto& I) { return std::string(I.param.Name); });

namespace {

// A nested message loop run by OnEnter or OnExit: a modal form, or a message box, that a timer ends.
enum class TLoop { ModalForm, MessageBox };

// #32770 is the system's window class for dialogs, message boxes included. A longer class name is
// cut to fit the buffer and cannot match. The command is posted, not sent, so the box's own loop
// closes it after the enumeration, and TRUE keeps the enumeration going.
BOOL CALLBACK CloseMessageBox(HWND W, LPARAM)
{
    wchar_t name[16];
    if (GetClassNameW(W, name, 16) && lstrcmpW(name, L"#32770") == 0)
        PostMessageW(W, WM_COMMAND, IDOK, 0);
    return TRUE;
}

// The timer procedure is called on the thread that set the timer, which is also the one showing
// the message box, so its own thread's windows are the ones to search.
void CALLBACK CloseMessageBoxes(HWND, UINT, UINT_PTR, DWORD)
{
    EnumThreadWindows(GetCurrentThreadId(), CloseMessageBox, 0);
}

void RunNestedLoop(TLoop Loop)
{
    if (Loop == TLoop::MessageBox) {
        // A thread timer fires inside the message box's own loop.
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, CloseMessageBoxes);
        // Blocks until the box is closed. The timer repeats every 100 ms until it is killed, so a
        // tick that comes before the box exists does no harm: a later one finds it.
        MessageBoxW(GetActiveWindow(), L"Nested", L"Nested", MB_OK);
        KillTimer(nullptr, timer);
        return;
    }
    TForm modal(nullptr);
    modal.SetBorderStyle(bsDialog);
    modal.SetBounds(300, 300, 120, 80);
    // Gives the modal form a control that can take the focus, so the nested loop has focus changes
    // of its own.
    auto* edit = new TEdit(&modal);
    edit->SetParent(&modal);
    edit->SetBounds(5, 5, 80, 21);
    auto* timer = new TTimer(&modal);
    timer->SetInterval(100);
    timer->SetOnTimer([&](TObject*) { modal.SetModalResult(mrOk); });
    modal.ShowModal();
}

struct NestedCase {
    TLoop Loop;
    // True runs the loop in B's OnEnter, false in A's OnExit: the two handlers a Tab from A to B
    // fires.
    bool InEnter;
};

void PrintTo(const NestedCase& C, std::ostream* Out)
{
    *Out << (C.Loop == TLoop::ModalForm ? "modal form" : "message box") << " from "
         << (C.InEnter ? "OnEnter" : "OnExit");
}

struct NestedLoopInFocusEvent : ::testing::TestWithParam<NestedCase> {};

} // namespace

TEST_P(NestedLoopInFocusEvent, OnEnterAndOnExitFireOncePerFocusChange)
{
    const NestedCase c = GetParam();
    Application->OnException = [](TObject*, const Exception& E) { ADD_FAILURE() << WideToUtf8(E.Message); };
    std::unique_ptr<TForm> form(new TForm(Application));
    form->SetBorderStyle(bsNone);
    form->SetBounds(60, 60, 300, 200);
    auto* a = new TEdit(form.get());
    a->SetParent(form.get());
    a->SetBounds(10, 10, 120, 21);
    auto* b = new TEdit(form.get());
    b->SetParent(form.get());
    b->SetBounds(10, 40, 120, 21);
    ASSERT_TRUE(gui::ShowInFront(form.get()));
    a->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return HoldsFocus(a); }));
    std::vector<std::string> events;
    bool looped = false;
    // The event is noted before the loop starts, so the list shows the order in which the handlers
    // were entered. looped is set before the loop as well: an event fired again from inside it is
    // recorded, and fails the comparison, but starts no second loop.
    auto note = [&](const char* Event, bool Loops) {
        events.push_back(Event);
        if (Loops && !looped) {
            looped = true;
            RunNestedLoop(c.Loop);
        }
    };
    // Set only after A has the focus, so that A's first OnEnter is not in the list.
    a->OnEnter = [&](TObject*) { note("A enter", false); };
    a->OnExit = [&](TObject*) { note("A exit", !c.InEnter); };
    b->OnEnter = [&](TObject*) { note("B enter", c.InEnter); };
    b->OnExit = [&](TObject*) { note("B exit", false); };
    Chord({}, VK_TAB);
    ASSERT_TRUE(PumpUntil([&] { return looped; }));
    // The nested loop took the foreground away, so both are awaited: the form in front again and
    // the focus on B, where Tab was heading.
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form->Handle() && HoldsFocus(b); }));
    AwaitInput();
    EXPECT_EQ(events, (std::vector<std::string>{"A exit", "B enter"}));
    // The next change fires its own pair, once.
    events.clear();
    // looped is still true, so this change runs without a nested loop. It shows that the earlier
    // one left no event to be repeated or lost.
    Chord({VK_SHIFT}, VK_TAB);
    AwaitInput();
    EXPECT_TRUE(HoldsFocus(a));
    EXPECT_EQ(events, (std::vector<std::string>{"B exit", "A enter"}));
    Application->OnException = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Loops, NestedLoopInFocusEvent,
    ::testing::Values(NestedCase{TLoop::ModalForm, true}, NestedCase{TLoop::ModalForm, false},
                      NestedCase{TLoop::MessageBox, true}, NestedCase{TLoop::MessageBox, false}),
    [](const auto& I) {
        return std::string(I.param.Loop == TLoop::ModalForm ? "ModalForm" : "MessageBox") +
               (I.param.InEnter ? "InOnEnter" : "InOnExit");
    });

TEST(DefaultButtonLook, FollowsTheFocusToAPushButtonAndBack)
{
    gui::TDefaultButtonForm<TButton> f(25, 70);
    ASSERT_TRUE(gui::ShowInFront(f.Form.get()));
    auto looksDefault = [](TButton* B) {
        // The button type is a value in the low style bits and not a set of flags, so it is masked
        // out and compared: BS_PUSHBUTTON is 0 and BS_DEFPUSHBUTTON is 1.
        return (GetWindowLongW(B->Handle(), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    };
    f.Edit->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return HoldsFocus(f.Edit); }));
    EXPECT_TRUE(looksDefault(f.Ok));
    EXPECT_FALSE(looksDefault(f.Button));
    // With the focus on another push button Enter would press that one, so the default look has to
    // move to it and leave OK. Shift+Tab back to the edit has to return it.
    Chord({}, VK_TAB);
    AwaitInput();
    ASSERT_TRUE(HoldsFocus(f.Button));
    EXPECT_FALSE(looksDefault(f.Ok));
    EXPECT_TRUE(looksDefault(f.Button));
    Chord({VK_SHIFT}, VK_TAB);
    AwaitInput();
    ASSERT_TRUE(HoldsFocus(f.Edit));
    EXPECT_TRUE(looksDefault(f.Ok));
    EXPECT_FALSE(looksDefault(f.Button));
}
