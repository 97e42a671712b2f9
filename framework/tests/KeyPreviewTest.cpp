// A form with KeyPreview hears the keys of each of its controls first, whichever window of the control takes
// them: an edit's own window and the edit part of a combo box that can be typed into. Without KeyPreview the
// form hears none; a key the form takes never reaches the control, and a form's handler that frees the
// control ends the key there.

#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <functional>
#include <string>

#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "framework/testing/BothHeaps.h"
#include "framework/tests/FreedInEvent.h"

namespace {

struct TKeyTaker {
    const char* Name;
    std::function<TWinControl*(TForm*)> Make;
    // The window the control's typed keys go to.
    std::function<HWND(TWinControl*)> KeysWindow;
};

const TKeyTaker KeyTakers[] = {
    {"edit", [](TForm* F) -> TWinControl* { return new TEdit(F); },
     [](TWinControl* C) { return C->Handle(); }},
    {"combo box's edit part",
     [](TForm* F) -> TWinControl* {
         return static_cast<TWinControl*>(freedinevent::MakeCombo<TComboBox, csDropDown>(F));
     },
     [](TWinControl* C) { return FindWindowExW(C->Handle(), nullptr, L"Edit", nullptr); }},
};

// Sends the key as typed: down, the character, up.
void Type(HWND Window, wchar_t Ch)
{
    const WPARAM vk = WPARAM(towupper(Ch));
    SendMessageW(Window, WM_KEYDOWN, vk, 1);
    if (IsWindow(Window))
        SendMessageW(Window, WM_CHAR, WPARAM(Ch), 1);
    if (IsWindow(Window))
        SendMessageW(Window, WM_KEYUP, vk, LPARAM(0xC0000001));
}

TForm* MakeForm()
{
    auto* form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(-2000, -2000, 300, 200);
    return form;
}

} // namespace

// "a x b" typed into each control: with KeyPreview the form hears every key before the control does and takes
// "x"; without it the form hears nothing and the control gets all three.
TEST(KeyPreview, FormHearsTheKeysOfEveryKindOfControlFirst)
{
    for (const TKeyTaker& taker : KeyTakers)
        for (bool preview : {false, true}) {
            SCOPED_TRACE(std::string(taker.Name) + (preview ? ", KeyPreview" : ", no KeyPreview"));
            TForm* form = MakeForm();
            form->KeyPreview = preview;
            TWinControl* control = taker.Make(form);
            control->SetParent(form);
            control->SetBounds(10, 10, 150, 24);
            std::string order;
            int formDowns = 0, formUps = 0;
            form->OnKeyDown = [&](TObject*, WORD& Key, TShiftState) {
                if (Key >= 'A' && Key <= 'Z')
                    ++formDowns;
            };
            form->OnKeyUp = [&](TObject*, WORD& Key, TShiftState) {
                if (Key >= 'A' && Key <= 'Z')
                    ++formUps;
            };
            form->OnKeyPress = [&](TObject*, wchar_t& Key) {
                order += "form:" + std::string(1, char(Key)) + " ";
                if (Key == L'x')
                    Key = 0;
            };
            control->OnKeyPress = [&](TObject*, wchar_t& Key) {
                order += "control:" + std::string(1, char(Key)) + " ";
            };
            control->SetText(L"");
            const HWND keys = taker.KeysWindow(control);
            for (wchar_t ch : std::wstring(L"axb"))
                Type(keys, ch);
            EXPECT_EQ(order, preview ? "form:a control:a form:x form:b control:b "
                                     : "control:a control:x control:b ");
            EXPECT_EQ(formDowns, preview ? 3 : 0);
            EXPECT_EQ(formUps, preview ? 3 : 0);
            EXPECT_TRUE(control->Text() == (preview ? L"ab" : L"axb"));
            delete form;
        }
}

// The form's previewing OnKeyDown frees the control the key was typed into: the control's own handlers never
// run and nothing of it is touched afterwards, on both heaps.
TEST(KeyPreview, FormHandlerThatFreesAnyKindOfControlEndsTheKey)
{
    OnBothHeaps([] {
        for (const TKeyTaker& taker : KeyTakers) {
            SCOPED_TRACE(taker.Name);
            TForm* form = MakeForm();
            form->KeyPreview = true;
            TWinControl* control = taker.Make(form);
            control->SetParent(form);
            control->SetBounds(10, 10, 150, 24);
            bool controlHeard = false;
            control->OnKeyDown = [&](TObject*, WORD&, TShiftState) { controlHeard = true; };
            control->OnKeyPress = [&](TObject*, wchar_t&) { controlHeard = true; };
            form->OnKeyDown = [&](TObject*, WORD& Key, TShiftState) {
                if (Key == 'Q' && control) {
                    TWinControl* c = control;
                    control = nullptr;
                    delete c;
                }
            };
            SendMessageW(taker.KeysWindow(control), WM_KEYDOWN, 'Q', 1);
            EXPECT_EQ(control, nullptr);
            EXPECT_FALSE(controlHeard);
            delete form;
        }
    });
}
