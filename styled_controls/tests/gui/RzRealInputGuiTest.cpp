// The combo box and the calculator pop-up driven through the system's input queue (SendInput), as a user
// drives them: real clicks that move the caret and real keys that follow the keyboard focus wherever it is.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "framework/Forms.h"
#include "framework/tests/OwnWindows.h"
#include "framework/tests/gui/GuiInput.h"
#include "styled_controls/RzComboBox.h"
#include "styled_controls/RzEdit.h"
#include "styled_controls/RzPopup.h"

namespace {

using gui::Click;
using gui::Press;
using gui::PumpFor;
using gui::PumpUntil;
using gui::Type;

struct RealInputForm : ::testing::Test {
    TForm* Form = nullptr;
    void SetUp() override
    {
        Form = new TForm(Application);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(80, 80, 360, 300);
        Form->SetColor(clBtnFace);
    }
    void TearDown() override
    {
        delete Form;
        PumpFor(20);
    }
    void Show()
    {
        Form->Show();
        SetForegroundWindow(Form->Handle());
        ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == Form->Handle(); }));
    }
};

HWND OpenPopupWindow()
{
    HWND w = ownwindows::Find(L"TRzPopup");
    return w && IsWindowVisible(w) ? w : nullptr;
}

// Runs Step inside the pop-up's own loop once its window shows.
std::function<void()> PendingStep;
void CALLBACK RunStepWhenOpen(HWND, UINT, UINT_PTR Id, DWORD)
{
    if (!OpenPopupWindow())
        return;
    KillTimer(nullptr, Id);
    auto step = std::move(PendingStep);
    PendingStep = nullptr;
    if (step)
        step();
}

} // namespace

TEST_F(RealInputForm, ComboClickAtTheEndOfACompletionTypesOnAfterTheWholeText)
{
    auto* box = new TRzComboBox(Form);
    box->SetParent(Form);
    box->SetBounds(10, 10, 160, 21);
    for (const wchar_t* s : {L"Apple", L"Apricot", L"Banana"})
        box->Items()->Add(s);
    box->SetBeepOnInvalidKey(false);
    Show();
    Click(box->Handle(), 40, 10);
    ASSERT_TRUE(PumpUntil([&] { return box->IsFocused(); }));
    Type(L'A');
    Type(L'p');
    ASSERT_TRUE(PumpUntil([&] { return box->Text() == L"Apple"; })) << "completed: " << box->Text().size();
    // Behind the text, left of the button: the caret goes to the end and the completed tail is no
    // longer selected.
    Click(box->Handle(), 120, 10);
    Type(L's');
    EXPECT_TRUE(PumpUntil([&] { return box->Text() == L"Apples"; }));
    EXPECT_EQ(box->Text(), L"Apples");
}

TEST_F(RealInputForm, CalculatorGivesTheFocusBackToTheEditWhenItCloses)
{
    auto* other = new TRzEdit(Form);
    other->SetParent(Form);
    other->SetBounds(10, 10, 120, 21);
    auto* edit = new TRzNumericEdit(Form);
    edit->SetParent(Form);
    edit->SetBounds(150, 10, 120, 21);
    edit->SetCalculatorVisible(true);
    edit->SetAllowScientificNotation(false);
    Show();
    for (WORD closer : {WORD(VK_RETURN), WORD(VK_ESCAPE)}) {
        SCOPED_TRACE(closer == VK_RETURN ? "Set" : "Escape");
        Click(other->Handle(), 20, 10);
        ASSERT_TRUE(PumpUntil([&] { return GetFocus() == other->Handle(); }));
        edit->SetValue(3);
        Click(edit->Handle(), 20, 10);
        ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit->Handle(); }));
        EXPECT_EQ(Form->ActiveControl(), edit) << "the form follows the focus";
        bool opened = false;
        PendingStep = [&] {
            opened = true;
            // The pop-up takes its keys from the edit's window, where they are posted: the keys under
            // test are the ones typed after it closed.
            HWND keys = GetFocus() ? GetFocus() : edit->Handle();
            for (WORD vk : {WORD('2'), closer}) {
                UINT scan = MapVirtualKeyW(vk, MAPVK_VK_TO_VSC);
                PostMessageW(keys, WM_KEYDOWN, vk, LPARAM(1 | (scan << 16)));
                PostMessageW(keys, WM_KEYUP, vk, LPARAM(1 | (scan << 16) | 0xC0000000));
            }
        };
        SetTimer(nullptr, 0, 50, RunStepWhenOpen);
        Press(VK_F4); // the edit's drop-down returns only once the pop-up has closed
        ASSERT_TRUE(PumpUntil([&] { return opened && !OpenPopupWindow(); }));
        ASSERT_TRUE(PumpUntil([&] { return GetFocus() == edit->Handle(); })) << "the focus is nowhere";
        // Keys typed now land in the edit.
        SendMessageW(edit->Handle(), EM_SETSEL, 0, -1);
        Type(L'7');
        EXPECT_TRUE(PumpUntil([&] { return edit->Text() == L"7"; }));
    }
    PendingStep = nullptr;
}
