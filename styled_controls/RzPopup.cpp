// The calculator's colour set, the calculator panel and the pop-up that shows it.

#include "styled_controls/RzPopup.h"

void TRzCalculatorColors::Assign(TPersistent* Source)
{
    auto* src = dynamic_cast<TRzCalculatorColors*>(Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    for (int i = cciNumberFont; i <= cciDisplay; ++i)
        SetColor(i, src->GetColor(i));
}

TColor TRzCalculatorColors::GetColor(int Index) const
{
    return Index >= cciNumberFont && Index <= cciDisplay ? FColors[Index] : clNone;
}

void TRzCalculatorColors::SetColor(int Index, TColor Value)
{
    if (Index < cciNumberFont || Index > cciDisplay)
        return;
    FColors[Index] = Value;
}
