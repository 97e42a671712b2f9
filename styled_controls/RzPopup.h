#pragma once
// The calculator pop-up: the colour set of the calculator's buttons (TRzCalculatorColors), the four-function
// calculator panel (TRzCalculator) and the pop-up that shows a panel's content under another control
// (TRzCustomPopup, TRzPopupPanel, TRzPopup). The numeric edit opens it from its drop-down button.

#include "framework/Controls.h"
#include "framework/Graphics.h"

class TRzCalculator;

enum TRzCalculatorColorIndex {
    cciNumberFont,
    cciNumberBtns,
    cciOperatorFont,
    cciOperatorBtns,
    cciCommandFont,
    cciCommandBtns,
    cciDisplayFont,
    cciDisplay
};

class TRzCalculatorColors : public TPersistent {
public:
    explicit TRzCalculatorColors(TRzCalculator* Calculator = nullptr) : FCalculator(Calculator) {}
    void Assign(TPersistent* Source) override;

    // clNone for an index outside the set.
    virtual TColor GetColor(int Index) const;
    // Stores the colour and repaints the calculator it belongs to.
    virtual void SetColor(int Index, TColor Value);
    TRzCalculator* Calculator() const { return FCalculator; }
    void SetCalculator(TRzCalculator* Value) { FCalculator = Value; }

    TColor NumberFont() const { return GetColor(cciNumberFont); }
    TColor NumberBtns() const { return GetColor(cciNumberBtns); }
    TColor OperatorFont() const { return GetColor(cciOperatorFont); }
    TColor OperatorBtns() const { return GetColor(cciOperatorBtns); }
    TColor CommandFont() const { return GetColor(cciCommandFont); }
    TColor CommandBtns() const { return GetColor(cciCommandBtns); }
    TColor DisplayFont() const { return GetColor(cciDisplayFont); }
    TColor Display() const { return GetColor(cciDisplay); }

private:
    TColor FColors[8] = {clWindowText, clBtnFace, clWindowText, clBtnFace,
                         clWindowText, clBtnFace, clWindowText, clWindow};
    TRzCalculator* FCalculator = nullptr;
};
