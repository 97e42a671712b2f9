// The label's painted text stays inside the bounds it measured: nothing of an auto-sized or right-aligned
// caption is cut off at its right edge.

#include <gtest/gtest.h>

#include "framework/Forms.h"
#include "framework/StdCtrls.h"

namespace {

TLabel* NewLabel(TForm* Form, const String& Text, const String& FontName, int Height, bool Bold)
{
    auto* lb = new TLabel(Form);
    lb->SetParent(Form);
    lb->SetParentFont(false);
    lb->Font()->SetName(FontName);
    lb->Font()->SetHeight(Height);
    if (Bold)
        lb->Font()->SetStyle(fsBold);
    lb->Font()->SetColor(clBlack);
    lb->SetTransparent(true);
    lb->SetCaption(Text);
    return lb;
}

// The dark columns of the form's picture in the rows Top..Top+H, as one string of '#' and '.'.
std::string Ink(TBitmap& Shot, int Left, int Right, int Top, int H)
{
    GdiFlush();
    std::string s;
    for (int x = Left; x < Right; ++x) {
        bool ink = false;
        for (int y = Top; y < Top + H && !ink; ++y)
            ink = (ColorToRGB(Shot.Canvas()->Pixels(x, y)) & 0xFF) < 0xC0;
        s += ink ? '#' : '.';
    }
    return s;
}

} // namespace

// Each caption is shown twice: by the label under test and, for comparison, by a left-aligned label with
// room to spare placed where the first should put its text. Both must show the same ink.
TEST(Label, AutoSizedAndRightAlignedCaptionsShowTheirLastLetters)
{
    struct Case {
        const wchar_t* Text;
        const wchar_t* Font;
        int Height;
        bool Bold;
    } cases[] = {
        {L"1.12.5.0", L"Tahoma", -11, true},
        {L"8:38:41 PM", L"Microsoft Sans Serif", -9, true},
        {L"Erweiterte Optionen", L"Tahoma", -12, false},
        {L"218 Kb", L"Tahoma", -9, true},
        {L"Save && &close", L"Tahoma", -11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.Text)));
        auto form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 120);
        form->SetColor(clWhite);
        TLabel* sized = NewLabel(form.get(), c.Text, c.Font, c.Height, c.Bold);
        sized->SetLeft(10);
        sized->SetTop(10);
        TLabel* right = NewLabel(form.get(), c.Text, c.Font, c.Height, c.Bold);
        right->SetAutoSize(false);
        right->SetAlignment(taRightJustify);
        right->SetBounds(150, 40, 200, 20);
        const int w = sized->Width();
        ASSERT_GT(w, 10);
        TLabel* wideAtLeft = NewLabel(form.get(), c.Text, c.Font, c.Height, c.Bold);
        wideAtLeft->SetAutoSize(false);
        wideAtLeft->SetBounds(10, 70, w + 40, 20);
        TLabel* wideAtRight = NewLabel(form.get(), c.Text, c.Font, c.Height, c.Bold);
        wideAtRight->SetAutoSize(false);
        wideAtRight->SetBounds(350 - w, 95, w + 40, 20);
        form->HandleNeeded();
        TBitmap shot(400, 120, pf32bit);
        form->PaintTo(shot.Canvas()->Handle(), 0, 0);
        const std::string full = Ink(shot, 10, 10 + w + 40, 70, 20);
        EXPECT_EQ(Ink(shot, 10, 10 + w + 40, 10, sized->Height()), full) << "auto-sized";
        EXPECT_EQ(Ink(shot, 350 - w, 350 + 40, 40, 20), Ink(shot, 350 - w, 350 + 40, 95, 20)) << "right-aligned";
        EXPECT_NE(full.find('#'), std::string::npos);
    }
}
