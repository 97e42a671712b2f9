#pragma once
// Whether every caption a window shows is shown whole: each label's and styled button's text measured with
// its own font at the screen's resolution against the room its control and parent give it, and a caption's
// ink as the screen shows it against the ink of the same text written whole.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <functional>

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

// Where a caption's ink lies in a picture: the box around the pixels that Inked takes for the caption's
// colour, and how many there are.
struct TInk {
    TRect Box{0, 0, 0, 0};
    int Count = 0;
};

inline TInk InkIn(TBitmap* Bmp, const TRect& Area, const std::function<bool(COLORREF)>& Inked)
{
    TInk ink;
    ink.Box = TRect(Area.right, Area.bottom, Area.left, Area.top);
    for (int y = std::max<int>(Area.top, 0); y < std::min<int>(Area.bottom, Bmp->Height()); ++y) {
        const auto* row = static_cast<const uint8_t*>(Bmp->ScanLine(y));
        for (int x = std::max<int>(Area.left, 0); x < std::min<int>(Area.right, Bmp->Width()); ++x) {
            const uint8_t* p = row + 4 * x;
            if (!Inked(RGB(p[2], p[1], p[0])))
                continue;
            ++ink.Count;
            ink.Box.left = std::min<int>(ink.Box.left, x);
            ink.Box.top = std::min<int>(ink.Box.top, y);
            ink.Box.right = std::max<int>(ink.Box.right, x + 1);
            ink.Box.bottom = std::max<int>(ink.Box.bottom, y + 1);
        }
    }
    return ink;
}

// The ink of Text written whole, nothing clipped, in Font on Back (wrapped at Width and centred when
// Width > 0): what a caption inks where nothing cuts it.
inline TInk WholeInk(TFont* Font, const String& Text, int Width, TColor Back,
                     const std::function<bool(COLORREF)>& Inked)
{
    const int margin = 20;
    TBitmap bmp((Width > 0 ? Width : 600) + 2 * margin, 200, pf32bit);
    TCanvas* c = bmp.Canvas();
    c->Brush()->SetColor(Back);
    c->FillRect(TRect(0, 0, bmp.Width(), bmp.Height()));
    HDC dc = c->Handle();
    HGDIOBJ old = SelectObject(dc, Font->Handle());
    SetTextColor(dc, ColorToColorRef(Font->Color()));
    SetBkMode(dc, TRANSPARENT);
    RECT r{margin, margin, margin + (Width > 0 ? Width : 600), bmp.Height()};
    if (Width > 0)
        DrawTextW(dc, Text.c_str(), int(Text.size()), &r, DT_WORDBREAK | DT_CENTER | DT_NOPREFIX | DT_NOCLIP);
    else
        DrawTextLine(dc, Text, r, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    SelectObject(dc, old);
    return InkIn(&bmp, TRect(0, 0, bmp.Width(), bmp.Height()), Inked);
}

// A caption shown whole in its room: its ink on the screen lies inside Room and is as high and as wide as
// the caption's whole ink (a pixel of width may differ where lines are centred on odd widths).
inline void ExpectInkWhole(const TInk& Shown, const TInk& Whole, const TRect& Room, const std::string& Where)
{
    ASSERT_GT(Whole.Count, 0) << Where;
    ASSERT_GT(Shown.Count, 0) << Where << ": no ink on the screen";
    EXPECT_GE(Shown.Box.left, Room.left) << Where;
    EXPECT_GE(Shown.Box.top, Room.top) << Where;
    EXPECT_LE(Shown.Box.right, Room.right) << Where;
    EXPECT_LE(Shown.Box.bottom, Room.bottom) << Where;
    EXPECT_EQ(Shown.Box.Height(), Whole.Box.Height()) << Where;
    EXPECT_NEAR(Shown.Box.Width(), Whole.Box.Width(), 2) << Where;
}
