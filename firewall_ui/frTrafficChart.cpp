// The traffic chart frame: points and axes, hint records and their buffers, time labels and the hint
// window's opening and closing.

#include "firewall_ui/frTrafficChart.h"

#include <algorithm>
#include <cmath>

#include "firewall_ui/Unit2.h"
#include "framework/Imaging.h"
#include "service_link/uLang.h"

namespace {

constexpr TColor ChartRGB(int R, int G, int B)
{
    return TColor(R | (G << 8) | (B << 16));
}

// The labels and the marker stand on the chart itself: a window-less control under the chart's window
// would never show.
TLabel* NewValueLabel(TTrafficChartFrame* Frame, TAlignment Alignment)
{
    auto* lb = new TLabel(Frame);
    lb->SetParent(Frame->chMainChart);
    lb->SetAutoSize(false);
    lb->SetTransparent(true);
    lb->SetAlignment(Alignment);
    lb->Font()->SetName(L"Microsoft Sans Serif");
    lb->Font()->SetHeight(-9);
    lb->Font()->SetStyle(fsBold);
    lb->Font()->SetColor(ChartRGB(175, 175, 175));
    lb->SetParentFont(false);
    return lb;
}

// v / Divisor with Decimals decimals and the system's separator, or the whole number when those decimals
// are zero (the fraction times 10^Decimals, truncated, is 0).
String Decimals(double V, double Divisor, int Decimals, bool WholeWhenZero)
{
    double q = V / Divisor;
    double scale = Decimals == 2 ? 100 : 10;
    if (WholeWhenZero && Trunc(Frac(q) * scale) == 0)
        return IntToStr(int64_t(Trunc(q)));
    return Format(Decimals == 2 ? L"%.2f" : L"%.1f", {q});
}

// The width Caption takes when drawn in Font, measured as a label draws it.
int CaptionWidth(const String& Caption, TFont& Font)
{
    const HDC dc = MeasuringDC();
    const HGDIOBJ old = SelectObject(dc, Font.Handle());
    const int width = TextLineWidth(dc, Caption, DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    return width;
}

// Value labels are bold at height -9; a caption that needs more room than the margin leaves (where the
// system draws that face wider) is drawn in the regular weight, and smaller still if it must, so its first
// digits are never lost at the margin.
void FitValueLabel(TLabel* Label)
{
    TFont font;
    font.Assign(Label->Font());
    font.SetHeight(-9);
    font.SetStyle(fsBold);
    const String caption = Label->Caption();
    if (CaptionWidth(caption, font) > Label->Width()) {
        font.SetStyle(TFontStyles());
        for (int height = -9; height < -6 && CaptionWidth(caption, font) > Label->Width(); ++height)
            font.SetHeight(height + 1);
    }
    if (font.Height() != Label->Font()->Height() || font.Style() != Label->Font()->Style())
        Label->Font()->Assign(&font);
}

} // namespace

TProcValue& THintValueRec::ProcValue(int K)
{
    switch (K) {
    case 1:
        return ProcValue1;
    case 2:
        return ProcValue2;
    case 3:
        return ProcValue3;
    default:
        return ProcValue4;
    }
}

const TProcValue& THintValueRec::ProcValue(int K) const
{
    return const_cast<THintValueRec*>(this)->ProcValue(K);
}

TTrafficChartFrame::TTrafficChartFrame(TComponent* AOwner) : TFrame(AOwner)
{
    SetBounds(0, 0, 451, 160);
    SetColor(clWhite);
    SetParentColor(false);
    chMainChart = new TChart(this);
    chMainChart->SetParent(this);
    chMainChart->SetColor(clWhite);
    chMainChart->SetMargins(32, 10, 10, 19);
    for (TChartAxis* axis : {&chMainChart->LeftAxis(), &chMainChart->BottomAxis()}) {
        axis->Automatic = false;
        axis->GridColor = ChartRGB(238, 238, 238);
        axis->GridStyle = psSolid;
    }
    chMainChart->FrameColor = ChartRGB(227, 227, 227);
    srFirst = chMainChart->AddSeries<TAreaSeries>();
    srFirst->Transparency = 50;
    srFirst->AreaColor = ChartRGB(203, 226, 237);
    srFirst->LineColor = ChartRGB(173, 191, 205);
    srFirst->LineWidth = 2;
    srSecond = chMainChart->AddSeries<TAreaSeries>();
    srSecond->Transparency = 50;
    srSecond->AreaColor = ChartRGB(229, 201, 200);
    srSecond->LineColor = ChartRGB(234, 191, 201);
    srSecond->LineWidth = 3;

    lMaxValue = NewValueLabel(this, taRightJustify);
    lMidValue = NewValueLabel(this, taRightJustify);
    lZero = NewValueLabel(this, taRightJustify);
    lZero->SetCaption(L"0");
    lNowTime = NewValueLabel(this, taRightJustify);
    l1hrAgo = NewValueLabel(this, taCenter);
    l2hrAgo = NewValueLabel(this, taCenter);
    l3hrAgo = NewValueLabel(this, taCenter);
    for (TLabel* lb : {l1hrAgo, l2hrAgo, l3hrAgo})
        lb->SetCaption(L"-");

    Image1 = new TImage(this);
    Image1->SetParent(chMainChart);
    Image1->SetBounds(0, 0, 10, 10);
    Image1->SetTransparent(true);
    Image1->SetVisible(false);
    Image1->OnMouseDown = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) {
        Image1MouseDown(S, B, Sh, X, Y);
    };
    LayOut();
}

TTrafficChartFrame::~TTrafficChartFrame()
{
    // The hint window of this frame must not outlive it.
    if (Form2 && Form2->FTrafficFrame == this) {
        Form2->FTrafficFrame = nullptr;
        TForm2* f = Form2;
        Form2 = nullptr;
        delete f;
    }
}

void TTrafficChartFrame::Resize()
{
    TFrame::Resize();
    LayOut();
}

// The chart fills the frame; the value labels stand in its left margin, the time labels below the plot.
void TTrafficChartFrame::LayOut()
{
    if (!Image1)
        return; // still being built
    chMainChart->SetBounds(0, 0, Width(), Height());
    PlaceLabels();
}

// After the chart's margins or place change (the main window widens the left margin for its labels).
void TTrafficChartFrame::PlaceLabels()
{
    if (!Image1)
        return;
    TRect plot = chMainChart->ChartRect();
    // The value labels end 2 pixels before the plot and begin where the frame shows the chart (the main
    // window moves its charts partly out of their frames), so a right-justified text that fits the label
    // is seen whole.
    const int shownLeft = std::max(0, -chMainChart->Left());
    const int lw = std::max<int>(plot.left - 2 - shownLeft, 10);
    lMaxValue->SetBounds(shownLeft, plot.top - 5, lw, 12);
    lMidValue->SetBounds(shownLeft, (plot.top + plot.bottom) / 2 - 6, lw, 12);
    lZero->SetBounds(shownLeft, plot.bottom - 8, lw, 12);
    FitValueLabels();
    lNowTime->SetBounds(chMainChart->Width() - 102, plot.bottom + 4, 100, 12);
    const int w = plot.Width();
    TLabel* ago[] = {l3hrAgo, l2hrAgo, l1hrAgo};
    for (int i = 0; i < 3; ++i)
        ago[i]->SetBounds(plot.left + w * (i + 1) / 4 - 35, plot.bottom + 4, 70, 12);
    for (TControl* c : {(TControl*)lMaxValue, (TControl*)lMidValue, (TControl*)lZero, (TControl*)lNowTime,
                        (TControl*)l1hrAgo, (TControl*)l2hrAgo, (TControl*)l3hrAgo, (TControl*)Image1})
        c->BringToFront();
}

// --- points ------------------------------------------------------------------------------------------

void TTrafficChartFrame::FillSeries(TAreaSeries& Series, const std::vector<double>& Values)
{
    Series.Clear();
    for (size_t i = 0; i < Values.size(); ++i)
        Series.AddXY(double(i), Values[i]);
}

void TTrafficChartFrame::ShiftSeries(TAreaSeries& Series, const std::vector<double>& Values)
{
    Series.Delete(0, int(Values.size()));
    for (double v : Values)
        Series.AddXY(double(Series.Count()), v);
    Series.RenumberX();
}

void TTrafficChartFrame::SetXRange()
{
    double max = std::max(srFirst->Count() - 1, 0);
    chMainChart->BottomAxis().SetMinMax(0, max);
    chMainChart->BottomAxis().SetIncrement(max / 47);
}

void TTrafficChartFrame::SetArrayValues(const std::vector<double>& AFirstValues,
                                        const std::vector<double>& ASecondValues)
{
    if (AFirstValues.size() != ASecondValues.size())
        return;
    FillSeries(*srFirst, AFirstValues);
    FillSeries(*srSecond, ASecondValues);
    SetXRange();
    double m = 0;
    for (double v : AFirstValues)
        m = std::max(m, v);
    for (double v : ASecondValues)
        m = std::max(m, v);
    UpdateMaxValue(true, m);
    UpdateNowTime();
}

void TTrafficChartFrame::AddArrayValues(const std::vector<double>& AFirstValues,
                                        const std::vector<double>& ASecondValues)
{
    if (AFirstValues.size() != ASecondValues.size())
        return;
    ShiftSeries(*srFirst, AFirstValues);
    ShiftSeries(*srSecond, ASecondValues);
    LastMaxPos -= int(AFirstValues.size());
    double m = 0;
    for (double v : AFirstValues)
        m = std::max(m, v);
    for (double v : ASecondValues)
        m = std::max(m, v);
    UpdateMaxValue(false, m);
    UpdateNowTime();
    UpdateAgoLabels();
}

void TTrafficChartFrame::UpdateMaxValue(bool AFull, double AValue)
{
    if (!AFull && AValue < LastMaxValue && LastMaxPos >= 0)
        return;
    double v;
    if (AFull || LastMaxPos >= 0) {
        LastMaxValue = AValue;
        LastMaxPos = srFirst->Count() - 1;
        v = AValue;
    } else {
        // The old maximum has scrolled out: find the largest value left, the later one on ties.
        LastMaxPos = 0;
        v = 0;
        int n = std::min(srFirst->Count(), srSecond->Count());
        for (int i = 0; i < n; ++i) {
            if (srFirst->YValue(i) >= v) {
                v = srFirst->YValue(i);
                LastMaxValue = v;
                LastMaxPos = i;
            }
            if (srSecond->YValue(i) >= v) {
                v = srSecond->YValue(i);
                LastMaxValue = v;
                LastMaxPos = i;
            }
        }
    }
    int64_t m;
    if (FTrafFlag)
        m = std::max<int64_t>((Round(v) / 500 + 1) * 500, 500);
    else
        m = std::max<int64_t>(RoundHalfUp(v) + 1, 20);
    chMainChart->LeftAxis().SetMinMax(0, double(m));
    chMainChart->LeftAxis().SetIncrement(double(m) / 9);
    lMaxValue->SetCaption(AxisLabelText(m, FTrafFlag));
    lMidValue->SetCaption(AxisLabelText(Round(double(m) / 2), FTrafFlag));
    FitValueLabels();
}

void TTrafficChartFrame::FitValueLabels()
{
    for (TLabel* lb : {lMaxValue, lMidValue, lZero})
        FitValueLabel(lb);
}

String TTrafficChartFrame::AxisLabelText(int64_t A, bool Traffic)
{
    if (!Traffic || A < 1000)
        return IntToStr(A);
    if (A < 10000)
        return Decimals(double(A), 1000, 2, true) + L" Kb";
    if (A < 1000000)
        return Decimals(double(A), 1000, 1, true) + L" Kb";
    if (A < 10000000)
        return Decimals(double(A), 1000000, 2, true) + L" Mb";
    if (A < 1000000000)
        return Decimals(double(A), 1000000, 1, true) + L" Mb";
    // Beyond the megabytes the same one-decimal form goes on in gigabytes.
    return Decimals(double(A), 1000000000, 1, true) + L" Gb";
}

// In 64 bits: one second's bytes of both directions together pass 2^31 at about a gigabyte a second each
// way, and the shares computed from 32-bit sums then ran past 100 %.
int64_t TTrafficChartFrame::RoundHalfUp(double X)
{
    if (!std::isfinite(X))
        return 0;
    double r = std::trunc(X) + std::trunc(Frac(X) + 0.5);
    // Far beyond any count or rate, and inside what the conversion can hold.
    constexpr double Limit = 0x1p62;
    return int64_t(std::clamp(r, -Limit, Limit));
}

String TTrafficChartFrame::FormatKbValue(double V, bool Traffic)
{
    if (!Traffic)
        return IntToStr(RoundHalfUp(V));
    if (V < 10)
        return L"0";
    if (V < 1000)
        return Format(L"%.2f", {V / 1000});
    if (V < 10000)
        return Decimals(V, 1000, 1, true);
    return IntToStr(int64_t(Trunc(V / 1000)));
}

// --- hint records ------------------------------------------------------------------------------------

void TTrafficChartFrame::AddHint(THintValues& AHintValues, const std::vector<TProcValue>& AProcs,
                                 int64_t ASum, bool ATraffic)
{
    THintValueRec rec;
    rec.ZeroFlag = false;
    rec.RestValue = 0;
    const int64_t sum = RoundHalfUp(double(ASum));
    double accumulated = 0;
    for (int k = 1; k <= 4; ++k) {
        TProcValue& p = rec.ProcValue(k);
        p.FullPath.clear();
        if (int(AProcs.size()) >= k) {
            const TProcValue& src = AProcs[size_t(k - 1)];
            p.ProcName = src.ProcName;
            p.Value = src.Value;
            p.ValueS = FormatKbValue(src.Value, ATraffic);
            const int64_t rounded = RoundHalfUp(src.Value);
            accumulated += double(rounded);
            p.rate = sum > 0 ? double(rounded) / double(sum) * 100 : 0;
        } else {
            p.ProcName = L"-";
            p.Value = 0;
            p.ValueS = L"0";
            p.rate = 0;
        }
    }
    rec.SumValue = double(ASum);
    rec.RestValue = rec.SumValue - accumulated;
    if (rec.RestValue < 1)
        rec.RestValue = 0;
    rec.RestValueS = FormatKbValue(rec.RestValue, ATraffic);
    rec.RestRate = rec.SumValue >= 1 ? rec.RestValue / rec.SumValue * 100 : 0;
    rec.Dt = Now();
    AHintValues.push_back(std::move(rec));
}

void TTrafficChartFrame::AddHintsTo(THintValues& First, THintValues& Second, std::vector<TProcValue> AFirst,
                                    std::vector<TProcValue> ASecond, int64_t AFirstSum, int64_t ASecondSum,
                                    bool ATraffic)
{
    // Both lists sorted together, largest combined value first, by the same swaps.
    const int high = int(std::min(AFirst.size(), ASecond.size())) - 1;
    auto sum = [&](int i) { return AFirst[size_t(i)].Value + ASecond[size_t(i)].Value; };
    for (int i = 1; i <= high; ++i)
        for (int j = high; j >= i; --j)
            if (sum(j) > sum(j - 1)) {
                std::swap(AFirst[size_t(j - 1)], AFirst[size_t(j)]);
                std::swap(ASecond[size_t(j - 1)], ASecond[size_t(j)]);
            }
    AddHint(First, AFirst, AFirstSum, ATraffic);
    AddHint(Second, ASecond, ASecondSum, ATraffic);
    THintValueRec& f = First.back();
    THintValueRec& s = Second.back();
    s.Dt = f.Dt;
    const int64_t total = RoundHalfUp(f.SumValue + s.SumValue);
    if (total >= 1) {
        // The first record shows the share of both directions together.
        int64_t shown = 0;
        for (int k = 1; k <= 4; ++k) {
            f.ProcValue(k).rate = (f.ProcValue(k).Value + s.ProcValue(k).Value) / double(total) * 100;
            shown += RoundHalfUp(f.ProcValue(k).Value) + RoundHalfUp(s.ProcValue(k).Value);
        }
        f.RestRate = double(total - shown) / double(total) * 100;
    }
}

void TTrafficChartFrame::AddHintProcesses(const std::vector<TProcValue>& AFirst,
                                          const std::vector<TProcValue>& ASecond, int64_t AFirstSum,
                                          int64_t ASecondSum, bool ATraffic)
{
    AddHintsTo(FirstHintValues, SecondHintValues, AFirst, ASecond, AFirstSum, ASecondSum, ATraffic);
}

const THintValueRec& THintValues::Filler()
{
    static const THintValueRec filler = [] {
        THintValueRec rec;
        rec.ZeroFlag = true;
        return rec;
    }();
    return filler;
}

THintValueRec& THintValues::back()
{
    if (FRecords.empty() && FFillers > 0) {
        --FFillers;
        FRecords.push_back(Filler());
    }
    return FRecords.back();
}

void THintValues::push_back(THintValueRec&& Rec)
{
    // A chart keeps as many records as it has points: room for all of them at once, not twice as many
    // from growing one by one (a record is half a kilobyte).
    if (FRecords.size() == FRecords.capacity())
        FRecords.reserve(std::max(size() + 1, FRecords.capacity() * 2));
    FRecords.push_back(std::move(Rec));
}

void THintValues::AddFillers(size_t Count)
{
    if (FRecords.empty()) {
        FFillers += Count;
        return;
    }
    FRecords.reserve(FRecords.size() + Count);
    for (size_t i = 0; i < Count; ++i)
        FRecords.push_back(Filler());
}

void THintValues::Erase(size_t Start, size_t Count)
{
    Start = std::min(Start, size());
    Count = std::min(Count, size() - Start);
    // The range's part among the fillers, then its part among the records.
    const size_t fillers = Start < FFillers ? std::min(Count, FFillers - Start) : 0;
    const size_t from = std::max(Start, FFillers) - FFillers;
    FFillers -= fillers;
    Count -= fillers;
    FRecords.erase(FRecords.begin() + ptrdiff_t(from), FRecords.begin() + ptrdiff_t(from + Count));
}

void THintValues::TakeAll(THintValues& Other)
{
    AddFillers(Other.FFillers);
    for (auto& rec : Other.FRecords)
        push_back(std::move(rec));
    Other.clear();
}

void THintValues::clear()
{
    FFillers = 0;
    FRecords.clear();
}

void TTrafficChartFrame::DeleteHintValues(THintValues& AHintValues, int AStart, int ALength)
{
    AStart = std::clamp(AStart, 0, int(AHintValues.size()));
    ALength = std::clamp(ALength, 0, int(AHintValues.size()) - AStart);
    AHintValues.Erase(size_t(AStart), size_t(ALength));
}

void TTrafficChartFrame::DeleteHintValues(THintList List, int Start, int Count)
{
    DeleteHintValues(List == hlFirst ? FirstHintValues : SecondHintValues, Start, Count);
}

void TTrafficChartFrame::AddHintZero(THintValues& AHintValues, int Acount)
{
    AHintValues.AddFillers(size_t(std::max(Acount, 0)));
}

// --- buffering while the hint window is open ---------------------------------------------------------

void TTrafficChartFrame::AddBufValue(double aFirstValue, double aSecondValue)
{
    if (FXValCount <= 0)
        return;
    for (auto* buf : {&FBufFirstValues, &FBufSecondValues}) {
        if (int(buf->size()) >= FXValCount)
            buf->erase(buf->begin(), buf->begin() + (int(buf->size()) - FXValCount + 1));
    }
    FBufFirstValues.push_back(aFirstValue);
    FBufSecondValues.push_back(aSecondValue);
}

void TTrafficChartFrame::AddBufHintProcesses(const std::vector<TProcValue>& AFirst,
                                             const std::vector<TProcValue>& ASecond, int64_t AFirstSum,
                                             int64_t ASecondSum, bool ATraffic)
{
    if (FXValCount > 0 && int(FirstHintValues_Buf.size()) >= FXValCount) {
        DeleteHintValues(FirstHintValues_Buf, 0, 1);
        DeleteHintValues(SecondHintValues_Buf, 0, 1);
    }
    AddHintsTo(FirstHintValues_Buf, SecondHintValues_Buf, AFirst, ASecond, AFirstSum, ASecondSum, ATraffic);
}

void TTrafficChartFrame::MoveBufHints(THintValues& Hints, THintValues& Buf)
{
    DeleteHintValues(Hints, 0, int(Buf.size()));
    Hints.TakeAll(Buf);
}

void TTrafficChartFrame::FlushBuf()
{
    if (FBufFirstValues.empty())
        return;
    AddArrayValues(FBufFirstValues, FBufSecondValues);
    FBufFirstValues.clear();
    FBufSecondValues.clear();
    MoveBufHints(FirstHintValues, FirstHintValues_Buf);
    MoveBufHints(SecondHintValues, SecondHintValues_Buf);
}

// --- colours and labels ------------------------------------------------------------------------------

void TTrafficChartFrame::SetColorsFirstSeries(TColor aPenColor, TColor aAreaColor)
{
    srFirst->LineColor = aPenColor;
    srFirst->AreaColor = aAreaColor;
    chMainChart->Invalidate();
}

void TTrafficChartFrame::SetColorsSecondSeries(TColor aPenColor, TColor aAreaColor)
{
    srSecond->LineColor = aPenColor;
    srSecond->AreaColor = aAreaColor;
    chMainChart->Invalidate();
}

void TTrafficChartFrame::UpdateNowTime()
{
    lNowTime->SetCaption(FormatDateTime(FormatSettings().LongTimeFormat, Now()));
}

String TTrafficChartFrame::AgoText(TDateTime D)
{
    if (!std::isfinite(D) || D < 0)
        D = 0;
    const int64_t days = Trunc(D);
    int h, m, s, ms;
    DecodeTime(Frac(D), h, m, s, ms);
    String text;
    if (days > 0)
        text += IntToStr(days) + LangStr(LangTimeUnits, 0);
    if (h > 0)
        text += IntToStr(h) + LangStr(LangTimeUnits, 1);
    if (days == 0) {
        if (m > 0)
            text += IntToStr(m) + LangStr(LangTimeUnits, 2);
        if (h == 0)
            text += IntToStr(s) + LangStr(LangTimeUnits, 3);
    }
    return text;
}

void TTrafficChartFrame::UpdateAgoLabels()
{
    const TDateTime now = Now();
    for (TLabel* lb : {l1hrAgo, l2hrAgo, l3hrAgo}) {
        int idx = GetHintIdx(lb->Left() + lb->Width() / 2);
        if (idx < 0 || idx >= int(FirstHintValues.size()) || FirstHintValues[size_t(idx)].ZeroFlag)
            lb->SetCaption(L"-");
        else
            lb->SetCaption(AgoText(now - FirstHintValues[size_t(idx)].Dt));
    }
}

// --- the hint window ---------------------------------------------------------------------------------

int TTrafficChartFrame::GetHintIdx(int X)
{
    return srFirst->IndexOfXValue(chMainChart->BottomAxis().CalcPosPoint(X));
}

void TTrafficChartFrame::CalcHintValues(int& X, int& Y)
{
    int idx = GetHintIdx(X);
    if (idx < 0)
        return;
    HintIdx = idx;
    Y = srFirst->CalcYPos(idx);
    if (Form2)
        Form2->HintValues.TraffSum = int64_t(std::clamp(std::trunc(srFirst->YValue(idx)), 0.0, 0x1p62));
}

void TTrafficChartFrame::HintPosChanged(int t_x, int t_y)
{
    // The marker is decoded when the user first opens a hint, not with each chart at the program's start.
    if (!Image1->Picture()->Graphic()) {
        try {
            auto png = std::make_unique<TPngImage>();
            LoadPngResource(*png, L"chartpoint");
            Image1->Picture()->SetGraphic(std::move(png));
        } catch (const Exception&) {
            // The marker only points at the shown value; the hint works without it.
        }
    }
    Image1->SetBounds(t_x - Image1->Width() / 2, t_y - Image1->Height() / 2, Image1->Width(),
                      Image1->Height());
    Image1->SetVisible(true);
}

void TTrafficChartFrame::Image1MouseDown(TObject*, TMouseButton, TShiftState, int, int)
{
    FormShow_(0, 0, 0, 0);
}

void TTrafficChartFrame::FormShow_(int x, int y, int t_x, int t_y)
{
    if (Form2) {
        if (Form2->FTrafficFrame) {
            Form2->FTrafficFrame->Image1->SetVisible(false);
            Form2->FTrafficFrame = nullptr;
        }
        TForm2* f = Form2;
        Form2 = nullptr;
        // Freed once the messages already queued for it (the timer's tick among them) are handled.
        f->Hide();
        f->Release();
        Image1->SetVisible(false);
        return;
    }
    Form2 = new TForm2(this);
    Form2->FTrafficFrame = this;
    if (FTrafFlag) {
        Form2->FirstColor = ChartRGB(120, 172, 208);
        Form2->SecondColor = ChartRGB(255, 123, 136);
    } else {
        Form2->FirstColor = ChartRGB(107, 133, 19);
        Form2->SecondColor = ChartRGB(252, 143, 2);
    }
    CalcHintValues(t_x, t_y);
    TPoint p = chMainChart->ClientToScreen(TPoint(0, t_y));
    const int top = std::min<int>(p.y, y) - Form2->Height() + 10 - Image1->Height() / 2 - 5;
    Form2->SetBounds(x - 40, top, Form2->Width(), Form2->Height());
    Form2->Show();
    HintPosChanged(t_x, t_y);
}
