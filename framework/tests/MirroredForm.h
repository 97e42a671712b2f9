#pragma once
// A form laid out right to left, as a form of a right-to-left language is: its window and every child window
// that inherits the layout keep mirrored coordinates, and the system shows what is drawn into them mirrored.

#include <windows.h>

#include "framework/Forms.h"

class TMirroredForm : public TForm {
public:
    using TForm::TForm;

protected:
    void CreateParams(TCreateParams& Params) override
    {
        TForm::CreateParams(Params);
        Params.ExStyle |= WS_EX_LAYOUTRTL | WS_EX_RTLREADING;
    }
};
