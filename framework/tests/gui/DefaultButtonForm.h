#pragma once
// The form of the gui tests of Enter and the default button, for the framework's buttons and the styled
// ones: an edit, a button of the test's kind and the form's default push button, in tab order. Stands on
// GuiInput.h beside it.

#include <memory>

#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "framework/tests/gui/GuiInput.h"

namespace gui {

template <class TButtonKind> struct TDefaultButtonForm {
    std::unique_ptr<TForm> Form{new TForm(Application)};
    TEdit* Edit = nullptr;
    TButtonKind* Button = nullptr;
    TButton* Ok = nullptr;

    // The button of the test's kind sits under the edit, ButtonHeight tall; the default button at OkTop.
    TDefaultButtonForm(int ButtonHeight, int OkTop)
    {
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(60, 60, 300, 200);
        Edit = new TEdit(Form.get());
        Edit->SetParent(Form.get());
        Edit->SetBounds(10, 10, 120, 21);
        Button = new TButtonKind(Form.get());
        Button->SetParent(Form.get());
        Button->SetBounds(10, 40, 80, ButtonHeight);
        Ok = new TButton(Form.get());
        Ok->SetParent(Form.get());
        Ok->SetBounds(10, OkTop, 80, 25);
        Ok->SetDefault(true);
    }
};

} // namespace gui
