// The traffic chart frame: axis ranges and labels, the rolling window of points, hint records and their
// buffers while the hint window is open, the time labels, and the painted areas of the chart.

#include <gtest/gtest.h>

#include <algorithm>

#include "firewall_ui/Unit2.h"
#include "firewall_ui/frTrafficChart.h"
#include "framework/Imaging.h"
#include "service_link/uLang.h"

namespace {

TDateTime FixedNow = 44000.5;
TDateTime FakeNow()
{
    return FixedNow;
}

struct Frame : ::testing::Test {
    TTrafficChartFrame* F = new TTrafficChartFrame(nullptr);
    void SetUp() override
    {
        SetNowFunc(FakeNow);
        F->FXValCount = 300;
        F->SetBounds(0, 0, 570, 160);
    }
    void TearDown() override
    {
        delete F;
        SetNowFunc(nullptr);
        LangIndex = 0;
    }
    void Start(int Points)
    {
        F->SetArrayValues(std::vector<double>(size_t(Points), 0), std::vector<double>(size_t(Points), 0));
        TTrafficChartFrame::AddHintZero(F->FirstHintValues, Points);
        TTrafficChartFrame::AddHintZero(F->SecondHintValues, Points);
    }
    // One second as the monitor feeds it.
    void Tick(double First, double Second, const std::vector<TProcValue>& A = {},
              const std::vector<TProcValue>& B = {})
    {
        if (Form2) {
            F->AddBufValue(First, Second);
            F->AddBufHintProcesses(A, B, int64_t(First), int64_t(Second), F->FTrafFlag);
            return;
        }
        F->FlushBuf();
        F->AddArrayValues({First}, {Second});
        F->DeleteHintValues(hlFirst, 0, 1);
        F->DeleteHintValues(hlSecond, 0, 1);
        F->AddHintProcesses(A, B, int64_t(First), int64_t(Second), F->FTrafFlag);
    }
};

TProcValue Proc(const wchar_t* Name, double Value)
{
    TProcValue p;
    p.ProcName = Name;
    p.Value = Value;
    return p;
}

} // namespace

TEST_F(Frame, AxisMaximumAndLabelsFollowTheLargestValue)
{
    struct {
        bool Traffic;
        double Max;
        double Axis;
        const wchar_t *Top, *Mid;
    } cases[] = {
        {true, 0, 500, L"500", L"250"},
        {false, 0, 20, L"20", L"10"},
        {true, 1500, 2000, L"2 Kb", L"1 Kb"},
        {true, 12345, 12500, L"12.5 Kb", L"6.25 Kb"},
        {true, 499.4, 500, L"500", L"250"},
        {true, 500, 1000, L"1 Kb", L"500"},
        {true, 2345678, 2346000, L"2.35 Mb", L"1.17 Mb"},
        {false, 20.5, 22, L"22", L"11"},
        {false, 41, 42, L"42", L"21"},
    };
    for (auto& c : cases) {
        F->FTrafFlag = c.Traffic;
        F->SetArrayValues({0, c.Max, 0}, {0, 0, 0});
        EXPECT_EQ(F->chMainChart->LeftAxis().Maximum(), c.Axis) << c.Max;
        EXPECT_NEAR(F->chMainChart->LeftAxis().Increment(), c.Axis / 9, 1e-9);
        EXPECT_EQ(F->lMaxValue->Caption(), c.Top) << c.Max;
        EXPECT_EQ(F->lMidValue->Caption(), c.Mid) << c.Max;
    }
    EXPECT_EQ(F->chMainChart->BottomAxis().Maximum(), 2);
}

TEST(ChartTexts, AxisLabelsKilobyteValuesAndAges)
{
    struct {
        int64_t A;
        const wchar_t* Text;
    } axis[] = {{999, L"999"},          {1000, L"1 Kb"},      {1010, L"1.01 Kb"},     {9999, L"10.00 Kb"},
                {10000, L"10 Kb"},      {10500, L"10.5 Kb"},  {999999, L"1000.0 Kb"}, {1000000, L"1 Mb"},
                {12500000, L"12.5 Mb"}, {1000000000, L"1 Gb"}};
    for (auto& c : axis)
        EXPECT_EQ(TTrafficChartFrame::AxisLabelText(c.A, true), c.Text) << c.A;
    EXPECT_EQ(TTrafficChartFrame::AxisLabelText(12345, false), L"12345");

    struct {
        double V;
        bool Traffic;
        const wchar_t* Text;
    } kb[] = {{0, true, L"0"},        {9.9, true, L"0"},    {10, true, L"0.01"},   {999, true, L"1.00"},
              {1000, true, L"1"},     {1550, true, L"1.6"}, {9999, true, L"10.0"}, {10000, true, L"10"},
              {123456, true, L"123"}, {2.5, false, L"3"},   {2.4, false, L"2"},    {0, false, L"0"}};
    for (auto& c : kb)
        EXPECT_EQ(TTrafficChartFrame::FormatKbValue(c.V, c.Traffic), c.Text) << c.V;

    const double sec = 1.0 / SecsPerDay;
    struct {
        double D;
        const wchar_t* Text;
    } ago[] = {{5 * sec, L"5 sec"},
               {0, L"0 sec"},
               {125 * sec, L"2 min 5 sec"},
               {3 * 3600 * sec + 60 * sec, L"3 h 1 min "},
               {2 + 3600 * sec + 61 * sec, L"2 day 1 h "}};
    for (auto& c : ago)
        EXPECT_EQ(TTrafficChartFrame::AgoText(c.D), c.Text);
    EXPECT_EQ(TTrafficChartFrame::RoundHalfUp(2.5), 3);
    EXPECT_EQ(TTrafficChartFrame::RoundHalfUp(2.49), 2);
}

TEST_F(Frame, RollingWindowKeepsTheMaximumUntilItScrollsOutThenRescans)
{
    Start(5);
    Tick(800, 0);
    EXPECT_EQ(F->LastMaxPos, 4);
    EXPECT_EQ(F->chMainChart->LeftAxis().Maximum(), 1000);
    Tick(800, 0); // equal: the newest point holds the maximum now
    EXPECT_EQ(F->LastMaxPos, 4);
    Tick(100, 0);
    EXPECT_EQ(F->LastMaxPos, 3);
    EXPECT_EQ(F->chMainChart->LeftAxis().Maximum(), 1000);
    for (int i = 0; i < 4; ++i)
        Tick(0, 100);
    // The 800s have scrolled out: the window is rescanned and the axis shrinks.
    EXPECT_EQ(F->srFirst->Count(), 5);
    EXPECT_EQ(F->srFirst->XValue(4), 4);
    EXPECT_EQ(F->chMainChart->LeftAxis().Maximum(), 500);
    EXPECT_EQ(F->LastMaxPos, 4) << "ties go to the later value";
    // Arrays of different lengths change nothing.
    F->AddArrayValues({1, 2}, {3});
    F->SetArrayValues({1}, {});
    EXPECT_EQ(F->srFirst->Count(), 5);
    EXPECT_EQ(F->srFirst->YValue(4), 0);
}

TEST_F(Frame, HintRecordsSortBothListsAndShareTheCombinedRate)
{
    Start(3);
    Tick(1000, 500, {Proc(L"a.exe", 100), Proc(L"b.exe", 600)}, {Proc(L"a.exe", 400), Proc(L"b.exe", 50)});
    ASSERT_EQ(F->FirstHintValues.size(), 3u);
    const THintValueRec& f = F->FirstHintValues.back();
    const THintValueRec& s = F->SecondHintValues.back();
    EXPECT_FALSE(f.ZeroFlag);
    EXPECT_EQ(f.ProcValue1.ProcName, L"b.exe") << "650 together before 500";
    EXPECT_EQ(s.ProcValue1.ProcName, L"b.exe");
    EXPECT_EQ(f.ProcValue1.ValueS, L"0.60");
    EXPECT_EQ(f.ProcValue3.ProcName, L"-");
    EXPECT_EQ(f.ProcValue3.ValueS, L"0");
    EXPECT_EQ(f.ProcValue4.rate, 0);
    EXPECT_NEAR(f.ProcValue1.rate, 650.0 / 1500 * 100, 1e-9);
    EXPECT_NEAR(f.ProcValue2.rate, 500.0 / 1500 * 100, 1e-9);
    EXPECT_NEAR(f.RestRate, 350.0 / 1500 * 100, 1e-9);
    EXPECT_EQ(f.RestValue, 300);
    EXPECT_NEAR(s.ProcValue2.rate, 80, 1e-9) << "the second record keeps its own shares";
    EXPECT_EQ(s.Dt, f.Dt);
    EXPECT_EQ(s.RestValue, 50);
    EXPECT_EQ(s.RestValueS, L"0.05");
}

TEST_F(Frame, HintSharesStayTrueWhenASecondsBytesPassTwoGigabytes)
{
    // One second's bytes of a process: received (first) and sent (second).
    struct Side {
        double Received, Sent;
    };
    struct {
        Side A, B;
        double ShareA, ShareB;         // of both directions together, in the first record
        double SentShareA, SentShareB; // the second record's own shares
    } cases[] = {
        // 1,100,000 and 1,333,333 KB/s each way, one process each way: both sums together pass 2^31.
        {{1100000000, 0}, {0, 1100000000}, 50, 50, 0, 100},
        {{1333333000, 0}, {0, 1333333000}, 50, 50, 0, 100},
        // Unequal shares, and one direction alone past 2^31 and 2^32.
        {{1500000000, 1000000000}, {500000000, 0}, 2500.0 / 30, 500.0 / 30, 100, 0},
        {{4000000000, 1000000000}, {4000000000, 3000000000}, 5000.0 / 120, 7000.0 / 120, 25, 75},
    };
    Start(3);
    for (auto& c : cases) {
        Tick(c.A.Received + c.B.Received, c.A.Sent + c.B.Sent,
             {Proc(L"a.exe", c.A.Received), Proc(L"b.exe", c.B.Received)},
             {Proc(L"a.exe", c.A.Sent), Proc(L"b.exe", c.B.Sent)});
        const THintValueRec& f = F->FirstHintValues.back();
        const THintValueRec& s = F->SecondHintValues.back();
        const bool swapped = f.ProcValue1.ProcName == L"b.exe"; // the larger process comes first
        const double a = swapped ? f.ProcValue2.rate : f.ProcValue1.rate;
        const double b = swapped ? f.ProcValue1.rate : f.ProcValue2.rate;
        EXPECT_NEAR(a, c.ShareA, 1e-9) << c.A.Received;
        EXPECT_NEAR(b, c.ShareB, 1e-9) << c.A.Received;
        EXPECT_NEAR(f.RestRate, 0, 1e-9) << c.A.Received;
        EXPECT_EQ(f.RestValue, 0) << c.A.Received;
        EXPECT_NEAR((swapped ? s.ProcValue2 : s.ProcValue1).rate, c.SentShareA, 1e-9) << c.A.Received;
        EXPECT_NEAR((swapped ? s.ProcValue1 : s.ProcValue2).rate, c.SentShareB, 1e-9) << c.A.Received;
        EXPECT_NEAR(s.RestRate, 0, 1e-9) << c.A.Received;
    }
    EXPECT_EQ(TTrafficChartFrame::RoundHalfUp(4294967295.5), 4294967296);
}

// The list's fillers are counted, not stored: whatever is cut from it, and wherever records are added, it
// reads as one list of fillers ("-") and records (their names) in order.
TEST(HintValues, FillersAndRecordsReadAsOneListThroughCutsAndAdditions)
{
    auto rec = [](const wchar_t* Name) {
        THintValueRec r;
        r.ProcValue1.ProcName = Name;
        return r;
    };
    auto text = [](const THintValues& L) {
        String s;
        for (size_t i = 0; i < L.size(); ++i)
            s += L[i].ZeroFlag ? String(L"-") : L[i].ProcValue1.ProcName;
        return s;
    };
    struct {
        int Start, Count;
        const wchar_t* Left;
    } cuts[] = {
        {0, 1, L"---ab"}, {1, 2, L"--ab"}, {3, 2, L"---b"},  {3, 3, L"---"},    {4, 1, L"----b"},
        {0, 6, L""},      {4, 9, L"----"}, {-1, 2, L"--ab"}, {9, 1, L"----ab"},
    };
    for (const auto& c : cuts) {
        THintValues l;
        TTrafficChartFrame::AddHintZero(l, 4);
        l.push_back(rec(L"a"));
        l.push_back(rec(L"b"));
        TTrafficChartFrame::DeleteHintValues(l, c.Start, c.Count);
        EXPECT_EQ(text(l), c.Left) << c.Start << " " << c.Count;
    }

    // Fillers after records are fillers too; the last one can be completed in place.
    THintValues l;
    l.push_back(rec(L"a"));
    TTrafficChartFrame::AddHintZero(l, 2);
    EXPECT_EQ(text(l), L"a--");
    THintValues fillers;
    TTrafficChartFrame::AddHintZero(fillers, 1);
    fillers.back().ZeroFlag = false;
    fillers.back().ProcValue1.ProcName = L"c";
    EXPECT_EQ(text(fillers), L"c");
    l.TakeAll(fillers);
    EXPECT_EQ(text(l), L"a--c");
    EXPECT_TRUE(fillers.empty());
    // Taking a list that begins with fillers keeps them in their place.
    THintValues started;
    TTrafficChartFrame::AddHintZero(started, 2);
    started.push_back(rec(L"d"));
    l.TakeAll(started);
    EXPECT_EQ(text(l), L"a--c--d");
}

TEST_F(Frame, PointsWaitWhileTheHintIsOpenAndCatchUpInOneStep)
{
    Start(300);
    F->Show();
    F->HandleNeeded();
    // The marker's picture waits for the first hint.
    EXPECT_EQ(F->Image1->Picture()->Graphic(), nullptr);
    Tick(100, 0, {Proc(L"x.exe", 100)}, {Proc(L"x.exe", 0)});
    const int x = F->srFirst->CalcXPos(299);
    TPoint click = F->chMainChart->ClientToScreen(TPoint(x, 50));
    F->FormShow_(click.x, click.y, x, 50);
    ASSERT_NE(Form2, nullptr);
    EXPECT_EQ(F->HintIdx, 299);
    EXPECT_EQ(Form2->HintValues.TraffSum, 100);
    EXPECT_TRUE(F->Image1->Visible());
    ASSERT_NE(F->Image1->Picture()->Graphic(), nullptr);
    EXPECT_EQ(F->Image1->Picture()->Width(), PngResource(L"chartpoint")->Width());
    for (int i = 0; i < 350; ++i)
        Tick(1000 + i, 0, {Proc(L"y.exe", 1000 + i)}, {Proc(L"y.exe", 0)});
    EXPECT_EQ(F->srFirst->YValue(299), 100) << "the picture stands still";
    EXPECT_EQ(F->FBufFirstValues.size(), 300u);
    EXPECT_EQ(F->FirstHintValues_Buf.size(), 300u);
    F->FormShow_(0, 0, 0, 0);
    EXPECT_EQ(Form2, nullptr);
    EXPECT_FALSE(F->Image1->Visible());
    Application->ProcessMessages();
    Tick(5, 5, {Proc(L"z.exe", 5)}, {Proc(L"z.exe", 5)});
    // The 300 buffered points replaced the window, then the new one came.
    EXPECT_EQ(F->srFirst->Count(), 300);
    EXPECT_EQ(F->srFirst->YValue(0), 1051);
    EXPECT_EQ(F->srFirst->YValue(298), 1349);
    EXPECT_EQ(F->srFirst->YValue(299), 5);
    EXPECT_EQ(F->FirstHintValues.size(), 300u);
    EXPECT_EQ(F->FirstHintValues[298].ProcValue1.ProcName, L"y.exe");
    EXPECT_EQ(F->FirstHintValues[299].ProcValue1.ProcName, L"z.exe");
    EXPECT_TRUE(F->FBufFirstValues.empty());
}

TEST_F(Frame, AgeLabelsShowTheAgeOfThePointAboveThemOrADash)
{
    Start(300);
    F->UpdateAgoLabels();
    EXPECT_EQ(F->l1hrAgo->Caption(), L"-") << "filler records";
    for (int i = 0; i < 300; ++i) {
        FixedNow += 1.0 / SecsPerDay;
        Tick(1, 1);
    }
    int idx = F->GetHintIdx(F->l2hrAgo->Left() + F->l2hrAgo->Width() / 2);
    ASSERT_GE(idx, 0);
    F->UpdateAgoLabels();
    const int age = 299 - idx;
    ASSERT_GT(age, 60);
    EXPECT_EQ(F->l2hrAgo->Caption(), IntToStr(age / 60) + L" min " + IntToStr(age % 60) + L" sec");
    LangIndex = 2;
    F->UpdateAgoLabels();
    EXPECT_EQ(F->l2hrAgo->Caption(), IntToStr(age / 60) + LangStr(LangTimeUnits, 2) + IntToStr(age % 60) +
                                         LangStr(LangTimeUnits, 3));
}

// A known series painted: under the line the area colour blended half with white, above it white.
TEST_F(Frame, PaintsTranslucentAreasUnderTheLines)
{
    F->SetArrayValues({400, 400, 400, 400, 400}, {0, 0, 0, 0, 0});
    TBitmap bmp(F->chMainChart->Width(), F->chMainChart->Height(), pf32bit);
    F->chMainChart->PaintTo(*bmp.Canvas());
    TRect plot = F->chMainChart->ChartRect();
    const int x = (plot.left + plot.right) / 2 + 3;
    const int yLine = F->srFirst->CalcYPos(2);
    auto rgb = [&](int X, int Y) { return ColorToRGB(bmp.Canvas()->Pixels(X, Y)); };
    // RGB(203,226,237) at 50 % over white.
    TColor area = rgb(x, (yLine + plot.bottom) / 2 + 2);
    EXPECT_NEAR(area & 0xFF, (203 + 255) / 2, 2);
    EXPECT_NEAR((area >> 8) & 0xFF, (226 + 255) / 2, 2);
    EXPECT_NEAR((area >> 16) & 0xFF, (237 + 255) / 2, 2);
    EXPECT_EQ(rgb(x, plot.top + 8), clWhite) << "above the line";
    EXPECT_EQ(rgb(x, yLine), TColor(173 | 191 << 8 | 205 << 16)) << "the line";
    EXPECT_EQ(rgb(plot.left - 1, (plot.top + plot.bottom) / 2), TColor(227 | 227 << 8 | 227 << 16))
        << "frame";
    EXPECT_EQ(rgb(2, 2), clWhite) << "margin";
}

TEST_F(Frame, HintWindowShowsThePointsProcessesAndFollowsADrag)
{
    Start(300);
    F->Show();
    FixedNow = EncodeDate(2011, 3, 14) + EncodeTime(16, 45, 34, 0);
    Tick(3000, 1000, {Proc(L"a.exe", 2000), Proc(L"b.exe", 1000)}, {Proc(L"a.exe", 1000), Proc(L"b.exe", 0)});
    const int x = F->srFirst->CalcXPos(299);
    TPoint click = F->chMainChart->ClientToScreen(TPoint(x, 60));
    F->FormShow_(click.x, click.y, x, 60);
    ASSERT_NE(Form2, nullptr);
    Form2->HintValuesChanged();
    const std::vector<String> want = {L"14 March 2011, 16:45:34",
                                      L"a.exe",
                                      L"75",
                                      L"2 / 1",
                                      L"b.exe",
                                      L"25",
                                      L"1 / 0",
                                      L"-",
                                      L"0",
                                      L"0 / 0",
                                      L"-",
                                      L"0",
                                      L"0 / 0",
                                      L"Other",
                                      L"0",
                                      L"0 / 0"};
    EXPECT_EQ(Form2->LastTexts(), want);
    // The date reads as in each language: the Russian month in the genitive and lower case, the German day
    // with its dot.
    for (auto [lang, date] :
         {std::pair{1, L"14 марта 2011, 16:45:34"}, std::pair{2, L"14. März 2011, 16:45:34"}}) {
        LangIndex = lang;
        Form2->HintValuesChanged();
        EXPECT_EQ(Form2->LastTexts()[0], date);
    }
    LangIndex = 0;
    Form2->HintValuesChanged();

    // The picture reaches the screen premultiplied once: a pixel no text touches is the PNG's own.
    TPngImage png;
    LoadPngResource(png, L"radio");
    GdiFlush();
    for (TPoint p : {TPoint(3, 3), TPoint(130, 150), TPoint(260, 30)}) {
        uint32_t straight = png.ScanLine(p.y)[p.x];
        uint32_t a = straight >> 24;
        auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
        uint32_t expected = (a << 24) | (m((straight >> 16) & 0xFF) << 16) |
                            (m((straight >> 8) & 0xFF) << 8) | m(straight & 0xFF);
        EXPECT_EQ(static_cast<uint32_t*>(Form2->HintBitmap().ScanLine(p.y))[p.x], expected) << p.x;
    }

    // Dragged left by 100 pixels, it shows an older point: a filler, drawn empty.
    RECT r;
    GetWindowRect(Form2->Handle(), &r);
    SetWindowPos(Form2->Handle(), nullptr, r.left - 100, r.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_LT(F->HintIdx, 299);
    EXPECT_EQ(Form2->LastTexts()[0], L"");
    EXPECT_EQ(Form2->LastTexts()[1], L"");
    EXPECT_EQ(Form2->LastTexts()[3], L"0 / 0");
    EXPECT_EQ(F->Image1->Left() + 5, x - 100);

    // Losing the focus closes it once the timer's handler has returned.
    Form2->Timer2Timer(nullptr);
    EXPECT_EQ(Form2, nullptr);
    Application->ProcessMessages();
}

// Rates of hundreds of thousands of Kb a second give pairs like "1000000 / 1000000": each row's share, its
// name and its pair stay apart on the card. Read from the pixels: the pair's first value is drawn in pure red
// here, so the share is the grey ink left of the red.
TEST_F(Frame, HintColumnsStayApartWithTheWidestValues)
{
    Start(300);
    F->Show();
    const std::vector<TProcValue> first = {Proc(L"a.exe", 1e9), Proc(L"b.exe", 765e6), Proc(L"c.exe", 150e6),
                                           Proc(L"a-rather-long-process-name.exe", 999999e3)};
    Tick(4e9, 4e9, first, first);
    const int x = F->srFirst->CalcXPos(299);
    TPoint click = F->chMainChart->ClientToScreen(TPoint(x, 60));
    F->FormShow_(click.x, click.y, x, 60);
    ASSERT_NE(Form2, nullptr);
    Form2->FirstColor = clRed;
    Form2->SecondColor = clBlue;
    Form2->HintValuesChanged();
    ASSERT_EQ(Form2->LastTexts()[3], L"1000000 / 1000000");

    TPngImage png;
    LoadPngResource(png, L"radio");
    GdiFlush();
    constexpr int rowTops[5] = {68, 82, 96, 110, 124};
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        // Per column of the row's band: any ink, and any red ink.
        std::vector<bool> ink(size_t(png.Width())), red(size_t(png.Width()));
        for (int y = rowTops[r]; y < rowTops[r] + 13; ++y)
            for (int px = 0; px < png.Width(); ++px) {
                const uint32_t straight = png.ScanLine(y)[px], a = straight >> 24;
                auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
                const uint32_t shown = static_cast<uint32_t*>(Form2->HintBitmap().ScanLine(y))[px];
                const int b = shown & 0xFF, g = (shown >> 8) & 0xFF, rr = (shown >> 16) & 0xFF;
                if (shown != ((a << 24) | (m((straight >> 16) & 0xFF) << 16) |
                              (m((straight >> 8) & 0xFF) << 8) | m(straight & 0xFF)))
                    ink[size_t(px)] = true;
                if (rr > std::max(g, b) + 40)
                    red[size_t(px)] = true;
            }
        const int firstRed = int(std::find(red.begin(), red.end(), true) - red.begin());
        ASSERT_LT(firstRed, png.Width());
        // Left of the red: the name, then the share, each a run of ink, with room between them and before
        // the red.
        std::vector<std::pair<int, int>> runs;
        for (int px = 0; px < firstRed; ++px) {
            if (!ink[size_t(px)] || red[size_t(px)])
                continue;
            if (runs.empty() || px - runs.back().second > 4)
                runs.push_back({px, px});
            runs.back().second = px;
        }
        ASSERT_EQ(runs.size(), 2u) << "the name and the share, apart, before the pair";
        EXPECT_GE(firstRed - runs[1].second, 4) << "the share runs into the pair";
    }
    Form2->Timer2Timer(nullptr);
    Application->ProcessMessages();
}

// The main window widens the left margin and moves the chart 4 pixels out of its frame: the value labels
// follow, so the widest axis text is shown whole inside the frame.
TEST_F(Frame, ValueLabelsFollowAWidenedMarginAndShowTheirTextWhole)
{
    F->SetBounds(0, 0, 566, 124);
    F->chMainChart->MarginLeft = 50;
    F->chMainChart->SetBounds(-4, 0, 570, 124);
    F->PlaceLabels();
    EXPECT_EQ(F->lMaxValue->Left() + F->lMaxValue->Width(), 48) << "up to 2 pixels before the plot";
    EXPECT_EQ(F->lMaxValue->Left(), 4) << "from where the frame shows the chart";
    EXPECT_EQ(F->lMidValue->Width(), F->lMaxValue->Width());
    EXPECT_EQ(F->lZero->Width(), F->lMaxValue->Width());

    // The widest axis texts, reached as the monitor reaches them: each is drawn whole inside the frame.
    struct {
        double Value;
        const wchar_t* Max;
    } cases[] = {{0, L"500"},           {1500, L"2 Kb"},        {106000, L"106.5 Kb"},
                 {111000, L"111.5 Kb"}, {579000, L"579.5 Kb"},  {999000, L"999.5 Kb"},
                 {8800000, L"8.80 Mb"}, {98800000, L"98.8 Mb"}, {888800000, L"888.8 Mb"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.Max));
        F->SetArrayValues(std::vector<double>(300, 0), std::vector<double>(300, 0));
        F->AddArrayValues({c.Value}, {0});
        ASSERT_EQ(F->lMaxValue->Caption(), String(c.Max));
        for (TLabel* lb : {F->lMaxValue, F->lMidValue}) {
            TBitmap measure(1, 1, pf32bit);
            measure.Canvas()->Font()->Assign(lb->Font());
            measure.Canvas()->TextExtent(L"W");
            const int text = TextLineWidth(measure.Canvas()->Handle(), lb->Caption(), DT_SINGLELINE);
            const int shown = lb->Left() + lb->Width() + F->chMainChart->Left();
            EXPECT_LE(text, std::min(lb->Width(), shown)) << WideToUtf8(lb->Caption());
            EXPECT_GE(lb->Font()->Height(), -9);
            EXPECT_LE(lb->Font()->Height(), -7) << "still a readable size";
        }
    }
    // A text with room keeps the design's bold face.
    F->SetArrayValues(std::vector<double>(300, 0), std::vector<double>(300, 0));
    EXPECT_EQ(F->lMaxValue->Caption(), L"500");
    EXPECT_EQ(F->lMaxValue->Font()->Height(), -9);
    EXPECT_TRUE(F->lMaxValue->Font()->Style() & fsBold);
}
