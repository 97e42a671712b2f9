#pragma once
// The traffic chart frame: two translucent area series on a rolling window of points, one a second, with
// a hint record of the top processes beside every point. A click opens the chart hint window (Unit2);
// while it is open new points wait in buffers so the picture under it stands still.

#include <vector>

#include "framework/Chart.h"
#include "framework/DateTime.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "service_link/FirewallWindows.h"

// The hint of one point: the four largest processes, the rest, and the point's value.
struct THintValueRec {
    TProcValue ProcValue1, ProcValue2, ProcValue3, ProcValue4;
    double RestValue = 0;
    String RestValueS;
    double SumValue = 0;
    double RestRate = 0;
    TDateTime Dt = 0;
    bool ZeroFlag = false; // a filler made at start: shows no data

    // ProcValue1 ... ProcValue4 by number 1 ... 4.
    TProcValue& ProcValue(int K);
    const TProcValue& ProcValue(int K) const;
};

// The hint records of a chart's points, oldest first. A chart starts with a filler for every point; the
// fillers are only counted, never stored, so the start does not write six hundred empty records of half a
// kilobyte each that the first five minutes replace one by one.
class THintValues {
public:
    size_t size() const { return FFillers + FRecords.size(); }
    bool empty() const { return size() == 0; }
    const THintValueRec& operator[](size_t I) const
    {
        return I < FFillers ? Filler() : FRecords[I - FFillers];
    }
    const THintValueRec& back() const { return (*this)[size() - 1]; }
    // The last record, to be completed in place; a filler that is last becomes a record of its own.
    THintValueRec& back();
    void push_back(THintValueRec&& Rec);
    // Count fillers after the records.
    void AddFillers(size_t Count);
    // Removes the records Start ... Start + Count - 1; the range is clamped to the list.
    void Erase(size_t Start, size_t Count);
    // Appends Other's records and leaves it empty.
    void TakeAll(THintValues& Other);
    void clear();

private:
    static const THintValueRec& Filler();
    size_t FFillers = 0; // the first FFillers records are fillers
    std::vector<THintValueRec> FRecords;
};

class TTrafficChartFrame : public TFrame, public TTrafficChartFrameLink {
public:
    // Places the value and time labels by the chart's current margins and place.
    void PlaceLabels();
    // Gives each value label the largest of its fonts in which its caption fits the label.
    void FitValueLabels();
    explicit TTrafficChartFrame(TComponent* AOwner);
    ~TTrafficChartFrame() override;

    TChart* chMainChart = nullptr;
    TAreaSeries* srFirst = nullptr;
    TAreaSeries* srSecond = nullptr;
    TLabel *lMaxValue = nullptr, *lMidValue = nullptr, *lZero = nullptr, *lNowTime = nullptr;
    TLabel *l1hrAgo = nullptr, *l2hrAgo = nullptr, *l3hrAgo = nullptr;
    TImage* Image1 = nullptr; // the marker of the point whose hint is shown

    THintValues FirstHintValues, SecondHintValues;
    THintValues FirstHintValues_Buf, SecondHintValues_Buf;
    std::vector<double> FBufFirstValues, FBufSecondValues;
    int HintIdx = -1;
    double LastMaxValue = 0;
    int LastMaxPos = -1;
    int FXValCount = 60;
    bool FTrafFlag = true;

    // Replaces all points (nothing when the arrays differ in length).
    void SetArrayValues(const std::vector<double>& AFirstValues, const std::vector<double>& ASecondValues);
    // Appends points, dropping as many of the oldest.
    void AddArrayValues(const std::vector<double>& AFirstValues,
                        const std::vector<double>& ASecondValues) override;
    // Appends the hint records of one new point; AFirst[i] and ASecond[i] are the same process.
    void AddHintProcesses(const std::vector<TProcValue>& AFirst, const std::vector<TProcValue>& ASecond,
                          int64_t AFirstSum, int64_t ASecondSum, bool ATraffic) override;
    void AddBufValue(double aFirstValue, double aSecondValue) override;
    void AddBufHintProcesses(const std::vector<TProcValue>& AFirst, const std::vector<TProcValue>& ASecond,
                             int64_t AFirstSum, int64_t ASecondSum, bool ATraffic) override;
    void FlushBuf() override;
    void DeleteHintValues(THintList List, int Start, int Count) override;
    static void DeleteHintValues(THintValues& AHintValues, int AStart, int ALength);
    static void AddHintZero(THintValues& AHintValues, int Acount);

    void SetColorsFirstSeries(TColor aPenColor, TColor aAreaColor);
    void SetColorsSecondSeries(TColor aPenColor, TColor aAreaColor);

    // Opens the hint window for a click (x, y on the screen; t_x, t_y the same point on the chart), or
    // closes the open one.
    void FormShow_(int x, int y, int t_x, int t_y);
    // Index of the point under chart column X, or -1.
    int GetHintIdx(int X);
    // Picks the point under column X: HintIdx, Y := its value's pixel row, and the hint window's sum.
    void CalcHintValues(int& X, int& Y);
    // Centres the marker on (t_x, t_y) and shows it.
    void HintPosChanged(int t_x, int t_y);
    void Image1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    // The label texts of the axis and the hints.
    static String AxisLabelText(int64_t A, bool Traffic);
    static String FormatKbValue(double V, bool Traffic);
    static String AgoText(TDateTime D);
    static int64_t RoundHalfUp(double X);

    void UpdateNowTime();
    void UpdateAgoLabels();
    void UpdateMaxValue(bool AFull, double AValue);

protected:
    void Resize() override;

private:
    void FillSeries(TAreaSeries& Series, const std::vector<double>& Values);
    void ShiftSeries(TAreaSeries& Series, const std::vector<double>& Values);
    void SetXRange();
    void AddHint(THintValues& AHintValues, const std::vector<TProcValue>& AProcs, int64_t ASum,
                 bool ATraffic);
    void AddHintsTo(THintValues& First, THintValues& Second, std::vector<TProcValue> AFirst,
                    std::vector<TProcValue> ASecond, int64_t AFirstSum, int64_t ASecondSum, bool ATraffic);
    static void MoveBufHints(THintValues& Hints, THintValues& Buf);
    void LayOut();
};
