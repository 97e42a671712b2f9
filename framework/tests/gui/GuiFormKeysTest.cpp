// Keys typed on the display into a form just shown, and the form's own key events: a form shown (or shown
// modal) with no ActiveControl gives the keys to its first control in tab order, one with ActiveControl set to
// that control, and a form with KeyPreview sees its controls' keys first and may take them.

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "framework/testing/FreedFill.h"
#include "framework/tests/gui/KeysAfterClose.h"
#include "framework/tests/gui/XKeys.h"

using guiwait::PumpUntil;
using keysafterclose::TTrayWindow;

namespace {

// A form of three edits in tab order; nothing has the focus before it shows.
struct TThreeEdits {
    std::unique_ptr<TForm> Form{new TForm(nullptr)};
    TEdit* Edits[3];

    TThreeEdits()
    {
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(140, 120, 300, 200);
        for (int i = 0; i < 3; ++i) {
            Edits[i] = new TEdit(Form.get());
            Edits[i]->SetParent(Form.get());
            Edits[i]->SetBounds(10, 10 + 30 * i, 150, 24);
        }
    }

    // Types "k" on the display; answers whether it landed in Edit, and in no other.
    bool KeyLandsIn(TEdit* Edit)
    {
        for (TEdit* e : Edits)
            e->SetText(L"");
        xkeys::Key("k");
        if (!PumpUntil([&] { return Edit->Text() == L"k"; }))
            return false;
        for (TEdit* e : Edits)
            if (e != Edit && !e->Text().empty())
                return false;
        return true;
    }
};

// Waits (bounded) until the display's keyboard is on Form, shown already. A form shown just after another went
// may find the display's keyboard taken by the tray a moment later: it is given back as after a close, the
// focus staying where the form put it.
bool KeyboardCameTo(TForm* Form)
{
    for (int i = 0; i < 10; ++i) {
        if (xkeys::WaitForKeyboard(Form->Handle(), 2000))
            return true;
        GiveKeyboardBack(Form->Handle(), GetFocus());
    }
    return false;
}

} // namespace

// Shown by Show and by ShowModal, with ActiveControl unset (the first edit takes the keys) and set to the
// second edit (that one does). On the plain heap and with freed memory filled.
TEST(GuiFormKeys, FormShownWithoutActiveControlGivesTheKeysToItsFirstControl)
{
    TTrayWindow tray;
    for (bool filled : {false, true})
        for (bool modal : {false, true})
            for (bool activeSet : {false, true}) {
                SCOPED_TRACE(std::string(filled ? "freed memory filled, " : "plain heap, ") +
                             (modal ? "ShowModal, " : "Show, ") +
                             (activeSet ? "ActiveControl set" : "no ActiveControl"));
                std::unique_ptr<TFreedFillScope> fill(filled ? new TFreedFillScope : nullptr);
                TThreeEdits f;
                TEdit* expected = activeSet ? f.Edits[1] : f.Edits[0];
                if (activeSet)
                    f.Form->SetActiveControl(f.Edits[1]);
                bool lands = false;
                if (modal) {
                    keysafterclose::Later([&] {
                        lands = KeyboardCameTo(f.Form.get()) && f.KeyLandsIn(expected);
                        f.Form->SetModalResult(mrOk);
                    });
                    EXPECT_EQ(f.Form->ShowModal(), mrOk);
                } else {
                    f.Form->Show();
                    ASSERT_TRUE(KeyboardCameTo(f.Form.get()));
                    lands = f.KeyLandsIn(expected);
                }
                EXPECT_TRUE(lands);
                EXPECT_EQ(f.Form->ActiveControl(), expected);
                keysafterclose::ForgetLaterSteps();
            }
}

// Activated again, a form gives the focus back to where it was and picks no first control as a form just
// shown does: to the control that had it, and to the form itself when it never had a control focused (its edit
// came after it was shown). Shown with that edit, the form gives the edit the focus.
TEST(GuiFormKeys, FormActivatedAgainGivesTheFocusBackWhereItWas)
{
    enum TCase { JustShown, AgainWithNoControlFocused, AgainWithTheEditFocused };
    for (TCase c : {JustShown, AgainWithNoControlFocused, AgainWithTheEditFocused}) {
        SCOPED_TRACE(c == JustShown                   ? "just shown"
                     : c == AgainWithNoControlFocused ? "activated again, no control focused before"
                                                      : "activated again, the edit focused before");
        std::unique_ptr<TForm> form(new TForm(nullptr));
        form->SetBorderStyle(bsNone);
        form->SetBounds(140, 120, 300, 200);
        auto* edit = new TEdit(form.get());
        edit->SetBounds(10, 10, 150, 24);
        if (c == JustShown)
            edit->SetParent(form.get());
        form->Show();
        ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == form->Handle(); }));
        if (c != JustShown) {
            edit->SetParent(form.get());
            if (c == AgainWithTheEditFocused)
                edit->SetFocus();
            std::unique_ptr<TForm> other(new TForm(nullptr));
            other->SetBorderStyle(bsNone);
            other->SetBounds(500, 120, 200, 100);
            other->Show();
            ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == other->Handle(); }));
            SetActiveWindow(form->Handle());
            ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == form->Handle(); }));
        }
        EXPECT_EQ(GetFocus(), c == AgainWithNoControlFocused ? form->Handle() : edit->Handle());
    }
}

// With KeyPreview set, the form's OnKeyDown, OnKeyPress and OnKeyUp hear each key typed into its edit before
// the edit's own do, and a key the form's OnKeyPress sets to 0 never reaches the edit; without it the form
// hears nothing and the edit gets every key.
TEST(GuiFormKeys, KeyPreviewShowsTheFormTheKeysFirstAndLetsItTakeThem)
{
    TTrayWindow tray;
    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "KeyPreview" : "no KeyPreview");
        TThreeEdits f;
        f.Form->KeyPreview = preview;
        std::string order;
        int formDowns = 0, formUps = 0;
        f.Form->OnKeyDown = [&](TObject*, WORD& Key, TShiftState) {
            if (Key >= 'A' && Key <= 'Z')
                ++formDowns;
        };
        f.Form->OnKeyUp = [&](TObject*, WORD& Key, TShiftState) {
            if (Key >= 'A' && Key <= 'Z')
                ++formUps;
        };
        f.Form->OnKeyPress = [&](TObject*, wchar_t& Key) {
            order += "form:" + std::string(1, char(Key)) + " ";
            if (Key == L'x')
                Key = 0;
        };
        f.Edits[0]->OnKeyPress = [&](TObject*, wchar_t& Key) {
            order += "edit:" + std::string(1, char(Key)) + " ";
        };
        f.Form->Show();
        ASSERT_TRUE(KeyboardCameTo(f.Form.get()));
        xkeys::Key("a x b");
        const std::wstring want = preview ? L"ab" : L"axb";
        EXPECT_TRUE(PumpUntil([&] { return f.Edits[0]->Text() == want; })) << f.Edits[0]->Text().size();
        EXPECT_TRUE(PumpUntil([&] { return !preview || formUps == 3; }));
        EXPECT_EQ(order, preview ? "form:a edit:a form:x form:b edit:b " : "edit:a edit:x edit:b ");
        EXPECT_EQ(formDowns, preview ? 3 : 0);
        EXPECT_EQ(formUps, preview ? 3 : 0);
    }
}

// The form's previewing OnKeyDown frees the focused edit, or the edit's own OnKeyDown does, on the plain heap
// and with freed memory filled: nothing of the edit is touched afterwards, and the next key lands in the form's
// next edit once the test gives it the focus.
TEST(GuiFormKeys, KeyPreviewHandlerThatFreesTheControlEndsTheKey)
{
    TTrayWindow tray;
    for (bool filled : {false, true})
        for (bool byForm : {true, false}) {
            SCOPED_TRACE(std::string(filled ? "freed memory filled, " : "plain heap, ") +
                         (byForm ? "freed by the form's handler" : "freed by the edit's handler"));
            std::unique_ptr<TFreedFillScope> fill(filled ? new TFreedFillScope : nullptr);
            TThreeEdits f;
            f.Form->KeyPreview = true;
            TEdit* doomed = f.Edits[0];
            bool editHeard = false;
            auto freeIt = [&](TObject*, WORD& Key, TShiftState) {
                if (Key == 'Q' && doomed) {
                    TEdit* e = doomed;
                    doomed = nullptr;
                    delete e;
                }
            };
            if (byForm) {
                f.Form->OnKeyDown = freeIt;
                doomed->OnKeyDown = [&](TObject*, WORD& Key, TShiftState) { editHeard |= Key == 'Q'; };
            } else {
                doomed->OnKeyDown = freeIt;
            }
            f.Form->Show();
            ASSERT_TRUE(KeyboardCameTo(f.Form.get()));
            xkeys::Key("q");
            EXPECT_TRUE(PumpUntil([&] { return doomed == nullptr; }));
            EXPECT_FALSE(editHeard);
            f.Edits[0] = f.Edits[1];
            f.Edits[1]->SetFocus();
            EXPECT_TRUE(f.KeyLandsIn(f.Edits[1]));
        }
}
