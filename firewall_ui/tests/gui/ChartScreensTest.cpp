// The traffic and connection charts fed a minute of known points, with the hint window open over the
// traffic chart, photographed in each language.

#include <gtest/gtest.h>

#include <cmath>

#include "Screens.h"
#include "firewall_ui/Unit2.h"
#include "firewall_ui/frTrafficChart.h"
#include "service_link/uLang.h"

namespace {

// Sets only the name and the value; the other fields keep what the default constructor gives them.
TProcValue Proc(const wchar_t* Name, double Value)
{
    TProcValue p;
    p.ProcName = Name;
    p.Value = Value;
    return p;
}

} // namespace

TEST(ChartScreens, ChartsAndHintInEveryLanguage)
{
    // The order must match LangIndex, since the same number picks the language and the suffix of
    // the screenshot's name.
    const wchar_t* langs[] = {L"en", L"ru", L"de"};
    for (int lang = 0; lang < 3; ++lang) {
        LangIndex = lang;
        auto* form = new TForm(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetColor(clWhite);
        // Without a border the window covers 40..920 by 300..480, which is exactly the rectangle
        // photographed below.
        form->SetBounds(40, 300, 880, 180);
        TTrafficChartFrame* charts[2];
        for (int i = 0; i < 2; ++i) {
            auto* c = charts[i] = new TTrafficChartFrame(form);
            c->SetParent(form);
            // The charts span 10..430 and 450..870, side by side within the form's 880.
            c->SetBounds(10 + i * 440, 10, 420, 160);
            c->FTrafFlag = i == 0;
            c->chMainChart->MarginLeft = 50; // as the main window has it
            c->SetBounds(10 + i * 440, 10, 420, 160);
            // The values and both hint lists start with 120 entries, so one index means the same
            // point in each of them.
            c->FXValCount = 120;
            c->SetArrayValues(std::vector<double>(120, 0), std::vector<double>(120, 0));
            TTrafficChartFrame::AddHintZero(c->FirstHintValues, 120);
            TTrafficChartFrame::AddHintZero(c->SecondHintValues, 120);
        }
        form->Show();
        for (int t = 0; t < 90; ++t) {
            // The incoming value stays within 1000..7000 and the outgoing one within 300..2700, so
            // neither drops to zero or below.
            double in = 4000 + 3000 * std::sin(t / 9.0), out = 1500 + 1200 * std::cos(t / 7.0);
            for (int i = 0; i < 2; ++i) {
                // The second chart gets a hundredth of the values, about 10..70 in and 3..27 out.
                double k = i == 0 ? 1 : 0.01;
                auto* c = charts[i];
                c->FlushBuf();
                c->AddArrayValues({in * k}, {out * k});
                c->DeleteHintValues(hlFirst, 0, 1);
                c->DeleteHintValues(hlSecond, 0, 1);
                // The two processes make up 0.9 of each total, 0.7 + 0.2 in and 0.5 + 0.4 out, so
                // the totals passed along are larger than their sum.
                c->AddHintProcesses({Proc(L"browser.exe", in * k * 0.7), Proc(L"mail.exe", in * k * 0.2)},
                                    {Proc(L"browser.exe", out * k * 0.5), Proc(L"mail.exe", out * k * 0.4)},
                                    int64_t(in * k), int64_t(out * k), i == 0);
            }
        }
        PumpFor(100);
        SaveScreen(String(L"charts_") + langs[lang], TRect(40, 300, 920, 480));

        auto* c = charts[0];
        // Index 100 of 120 lies among the 90 points fed last, past the 30 zeros left from the
        // start.
        const int x = c->srFirst->CalcXPos(100);
        const int y = c->srFirst->CalcYPos(100);
        TPoint click = c->chMainChart->ClientToScreen(TPoint(x, y));
        // Takes the same point twice, on the screen and in the chart. HintIdx below must lead back
        // to index 100, from which the point was computed.
        c->FormShow_(click.x, click.y, x, y);
        ASSERT_NE(Form2, nullptr);
        PumpFor(150);
        EXPECT_EQ(c->HintIdx, 100);
        RECT r;
        GetWindowRect(Form2->Handle(), &r);
        SaveScreen(String(L"chart_hint_") + langs[lang], TRect(r.left - 20, r.top - 10, r.right + 20, 480));
        c->FormShow_(0, 0, 0, 0);
        PumpFor(50);
        delete form;
    }
    // LangIndex is global, so it is put back to English for the tests that run after this one.
    LangIndex = 0;
}
