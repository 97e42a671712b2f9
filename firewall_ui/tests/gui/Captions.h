#pragma once
// Whether every caption a window shows is shown whole: each visible label's and styled button's text
// measured with the control's own font, at the screen's resolution (DrawText with DT_CALCRECT, word-wrapped
// where the control wraps), against the room the control and its parent give it.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "framework/Controls.h"
#include "framework/StdCtrls.h"
#include "styled_controls/RzBmpBtn.h"

// The size DrawText gives Text in Font, wrapped at Width when Width > 0, and the width of one line as it is
// drawn (see TextLineWidth).
inline SIZE MeasuredText(TFont* Font, const String& Text, int Width, UINT Flags)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font->Handle());
    RECT r{0, 0, Width > 0 ? Width : 4000, 0};
    DrawTextW(dc, Text.c_str(), int(Text.size()), &r, DT_CALCRECT | Flags | (Width > 0 ? DT_WORDBREAK : 0));
    SIZE s{r.right - r.left, r.bottom - r.top};
    if (Width <= 0 && Text.find_first_of(L"\r\n\t") == String::npos)
        s.cx = TextLineWidth(dc, Text, Flags | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return s;
}

// Every caption of the visible controls under Root: wrapped labels need no more height than they have,
// single-line ones no more width (but those that end in an ellipsis on purpose), buttons are at least as
// wide as their caption needs and as high as its line, and each lies inside its parent.
inline void ExpectCaptionsWhole(TWinControl* Root, const String& Where)
{
    for (int i = 0; i < Root->ControlCount(); ++i) {
        TControl* c = Root->Controls(i);
        if (!c->Visible())
            continue;
        const std::string where = WideToUtf8(Where + L" " + c->Name() + L": " + c->Caption());
        const int roomW = Root->ClientWidth(), roomH = Root->ClientHeight();
        if (auto* lb = dynamic_cast<TLabel*>(c); lb && !lb->Caption().empty()) {
            const UINT flags = lb->ShowAccelChar() ? 0 : DT_NOPREFIX;
            const SIZE need =
                MeasuredText(lb->Font(), lb->Caption(), lb->WordWrap() ? lb->Width() : 0, flags);
            EXPECT_LE(need.cy, lb->Height()) << where;
            if (!lb->WordWrap() && !lb->EndEllipsis) {
                EXPECT_LE(need.cx, lb->Width()) << where;
            }
            EXPECT_LE(lb->Left() + std::min<int>(need.cx, lb->Width()), roomW) << where;
            EXPECT_LE(lb->Top() + std::min<int>(need.cy, lb->Height()), roomH) << where;
        } else if (auto* b = dynamic_cast<TRzBmpButton*>(c); b && !b->Caption().empty()) {
            // A one-letter caption stands for a glyph on a small button, without the margins of a word's.
            if (b->Caption().size() > 1) {
                EXPECT_GE(b->Width(), b->CalcAutoSizeWidth(b->Caption()) - 1) << where;
            }
            EXPECT_LE(MeasuredText(b->Font(), b->Caption(), 0, 0).cx, b->Width()) << where;
            EXPECT_LE(MeasuredText(b->Font(), b->Caption(), 0, 0).cy, b->Height()) << where;
            EXPECT_LE(b->Left() + b->Width(), roomW) << where;
            EXPECT_GE(b->Left(), 0) << where;
        }
        if (auto* w = dynamic_cast<TWinControl*>(c))
            ExpectCaptionsWhole(w, Where);
    }
}
