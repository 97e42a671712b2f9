// Keys typed on the display into a form just shown: a form shown (or shown modal) with no ActiveControl gives
// the keys to its first control in tab order, one with ActiveControl set to that control.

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
                        xkeys::WaitForKeyboard(f.Form->Handle());
                        lands = f.KeyLandsIn(expected);
                        f.Form->SetModalResult(mrOk);
                    });
                    EXPECT_EQ(f.Form->ShowModal(), mrOk);
                } else {
                    f.Form->Show();
                    ASSERT_TRUE(xkeys::WaitForKeyboard(f.Form->Handle()));
                    lands = f.KeyLandsIn(expected);
                }
                EXPECT_TRUE(lands);
                EXPECT_EQ(f.Form->ActiveControl(), expected);
                keysafterclose::ForgetLaterSteps();
            }
}
