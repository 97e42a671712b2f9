#pragma once
// The chart component: a plot area inside pixel margins with a left and a bottom axis of fixed ranges,
// grid lines, a frame and area series (a line over a translucent filled area). Only what the traffic
// charts use is here: the axes draw no line, ticks or labels, and there is no title, legend, zoom or 3D.

#include <memory>
#include <vector>

#include "framework/Controls.h"

class TChart;

// One axis with a manual range; converts between axis values and pixels of the chart's plot area.
class TChartAxis {
public:
    explicit TChartAxis(TChart& AChart, bool AHorizontal) : FChart(AChart), FHorizontal(AHorizontal) {}

    bool Automatic = false; // only manual ranges are drawn: an automatic axis keeps its last range
    double Minimum() const { return FMinimum; }
    double Maximum() const { return FMaximum; }
    void SetMinMax(double AMin, double AMax);
    void SetMinimum(double Value) { SetMinMax(Value, FMaximum); }
    void SetMaximum(double Value) { SetMinMax(FMinimum, Value); }
    // Distance of the grid lines in axis values; 0 or less draws none.
    double Increment() const { return FIncrement; }
    void SetIncrement(double Value);

    bool GridVisible = true;
    TColor GridColor = clSilver;
    TPenStyle GridStyle = psSolid;

    // Pixel (client coordinates of the chart) of an axis value, and the axis value of a pixel.
    int CalcPosValue(double Value) const;
    double CalcPosPoint(int Pixel) const;
    // The values at which grid lines are drawn, from the minimum up.
    std::vector<double> GridValues() const;

private:
    TChart& FChart;
    bool FHorizontal;
    double FMinimum = 0, FMaximum = 100, FIncrement = 0;
};

// Points with X and Y values, in the order they were added.
class TChartSeries {
public:
    explicit TChartSeries(TChart& AChart) : FChart(AChart) {}
    virtual ~TChartSeries() = default;
    int Count() const { return int(FY.size()); }
    double XValue(int Index) const { return FX.at(size_t(Index)); }
    double YValue(int Index) const { return FY.at(size_t(Index)); }
    void SetYValue(int Index, double Value);
    void AddXY(double X, double Y);
    void Clear();
    // Removes Count points from Start on.
    void Delete(int Start, int Count);
    // Index of the first point whose X value lies within 0.5 of X, or -1.
    int IndexOfXValue(double X) const;
    // Pixel row of point Index's Y value on the left axis.
    int CalcYPos(int Index) const;
    int CalcXPos(int Index) const;
    // Sets the X values to 0, 1, ... Count - 1 (after points were removed from the front).
    void RenumberX();
    bool Visible = true;

    virtual void Draw(TCanvas& Canvas, const TRect& PlotRect) = 0;

protected:
    void Changed();
    TChart& FChart;
    std::vector<double> FX, FY;
};

// A line over the area between it and the bottom of the plot, the area blended with what lies below.
class TAreaSeries : public TChartSeries {
public:
    using TChartSeries::TChartSeries;
    TColor AreaColor = clBlue;
    TColor LineColor = clBlack;
    int LineWidth = 1;
    bool DrawArea = true;
    // 0 opaque ... 100 invisible.
    int Transparency = 0;
    void Draw(TCanvas& Canvas, const TRect& PlotRect) override;
};

class TChart : public TCustomControl {
public:
    explicit TChart(TComponent* AOwner);
    ~TChart() override;

    // Margins between the control's edges and the plot area, in pixels.
    int MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
    void SetMargins(int Left, int Top, int Right, int Bottom);
    TColor FrameColor = clGray;
    bool FrameVisible = true;

    TChartAxis& LeftAxis() { return FLeftAxis; }
    TChartAxis& BottomAxis() { return FBottomAxis; }
    // Series are drawn in the order they were added; the chart owns them.
    template <class T> T* AddSeries()
    {
        auto s = std::make_unique<T>(*this);
        T* raw = s.get();
        FSeries.push_back(std::move(s));
        Invalidate();
        return raw;
    }
    int SeriesCount() const { return int(FSeries.size()); }
    TChartSeries* Series(int Index) const { return FSeries.at(size_t(Index)).get(); }

    // The plot area in client coordinates.
    TRect ChartRect() const;
    // Paints the whole chart into a canvas of the control's size.
    void PaintTo(TCanvas& Canvas);

protected:
    void Paint() override;
    void EraseBackground(HDC DC) override {}

private:
    TChartAxis FLeftAxis{*this, false};
    TChartAxis FBottomAxis{*this, true};
    std::vector<std::unique_ptr<TChartSeries>> FSeries;
};
