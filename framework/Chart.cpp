// The chart component's axes, area series and painting, all through GDI.

#include "framework/Chart.h"

#include <algorithm>
#include <cmath>

// --- axes --------------------------------------------------------------------------------------------

void TChartAxis::SetMinMax(double AMin, double AMax)
{
    // A NaN or infinite bound leaves the old range standing, since CalcPosValue would pass it on
    // into every pixel position.
    if (!std::isfinite(AMin) || !std::isfinite(AMax))
        return;
    FMinimum = AMin;
    // A maximum below the minimum is raised to it, leaving an empty range. So with 0 to 100 set,
    // SetMinimum(150) gives 150 to 150; to shift a range past its old end, set both bounds in one
    // call.
    FMaximum = std::max(AMin, AMax);
    FChart.Invalidate();
}

void TChartAxis::SetIncrement(double Value)
{
    FIncrement = std::isfinite(Value) ? Value : 0;
    FChart.Invalidate();
}

// The range maps onto the first to the last pixel of the plot, hence the extent less one. With
// left 40, width 301 and a range of 0 to 100, the value 25 lands on 40 + 75 = 115. Values outside
// the range give pixels outside the plot, and an empty range puts every value at the minimum's
// pixel.
int TChartAxis::CalcPosValue(double Value) const
{
    TRect r = FChart.ChartRect();
    double span = FMaximum - FMinimum;
    double t = span > 0 ? (Value - FMinimum) / span : 0;
    if (FHorizontal)
        return r.left + int(std::lround(t * (r.Width() - 1)));
    // Pixel rows grow downwards, so the minimum sits on the last row, bottom - 1, and the maximum
    // on the top row.
    return r.bottom - 1 - int(std::lround(t * (r.Height() - 1)));
}

double TChartAxis::CalcPosPoint(int Pixel) const
{
    TRect r = FChart.ChartRect();
    double span = FMaximum - FMinimum;
    int extent = (FHorizontal ? r.Width() : r.Height()) - 1;
    // A plot of one pixel or none has no distance to divide by.
    if (extent <= 0)
        return FMinimum;
    double t = FHorizontal ? double(Pixel - r.left) / extent : double(r.bottom - 1 - Pixel) / extent;
    return FMinimum + t * span;
}

std::vector<double> TChartAxis::GridValues() const
{
    std::vector<double> values;
    if (FIncrement <= 0 || FMaximum <= FMinimum)
        return values;
    // A tiny increment on a wide range would ask for millions of lines; a pixel apart is the most that shows.
    const double minStep = (FMaximum - FMinimum) / 4096;
    const double step = std::max(FIncrement, minStep);
    for (int k = 0;; ++k) {
        // Each value is multiplied out from the minimum instead of added up, so rounding errors do
        // not build up. The small tolerance keeps a last line that rounding pushes just past the
        // maximum: 0 to 100 by 25 gives five values, 100 included.
        double v = FMinimum + k * step;
        if (v > FMaximum + step * 1e-9)
            break;
        values.push_back(v);
    }
    return values;
}

// --- series ------------------------------------------------------------------------------------------

void TChartSeries::Changed()
{
    FChart.Invalidate();
}

void TChartSeries::SetYValue(int Index, double Value)
{
    // A bad index throws out of at() before anything is changed or repainted.
    FY.at(size_t(Index)) = Value;
    Changed();
}

// FX and FY grow and shrink together; Count() looks at FY alone and relies on it.
void TChartSeries::AddXY(double X, double Y)
{
    FX.push_back(X);
    FY.push_back(Y);
    Changed();
}

void TChartSeries::Clear()
{
    FX.clear();
    FY.clear();
    Changed();
}

void TChartSeries::Delete(int Start, int Count)
{
    // The range is cut to the points that exist: of 10 points, Delete(8, 5) removes the last two.
    // A negative Start becomes 0 without shortening Count.
    Start = std::clamp(Start, 0, this->Count());
    Count = std::clamp(Count, 0, this->Count() - Start);
    FX.erase(FX.begin() + Start, FX.begin() + Start + Count);
    FY.erase(FY.begin() + Start, FY.begin() + Start + Count);
    Changed();
}

void TChartSeries::RenumberX()
{
    for (size_t i = 0; i < FX.size(); ++i)
        FX[i] = double(i);
    Changed();
}

// Searches from the front, so where two points match the earlier one wins: with X values 0, 1, 2 a
// search for 1.5 returns 1.
int TChartSeries::IndexOfXValue(double X) const
{
    for (size_t i = 0; i < FX.size(); ++i)
        if (std::fabs(FX[i] - X) <= 0.5)
            return int(i);
    return -1;
}

int TChartSeries::CalcYPos(int Index) const
{
    return FChart.LeftAxis().CalcPosValue(YValue(Index));
}

int TChartSeries::CalcXPos(int Index) const
{
    return FChart.BottomAxis().CalcPosValue(XValue(Index));
}

namespace {

// A region, owned.
struct TRegion {
    HRGN Handle;
    explicit TRegion(HRGN H) : Handle(H) {}
    ~TRegion()
    {
        if (Handle)
            DeleteObject(Handle);
    }
};

} // namespace

// Turns the points into pixels once, then uses them twice: closed into a polygon for the blended
// area, and as they are for the line on top.
void TAreaSeries::Draw(TCanvas& Canvas, const TRect& PlotRect)
{
    if (!Visible || Count() == 0)
        return;
    std::vector<POINT> line;
    line.reserve(size_t(Count()));
    for (int i = 0; i < Count(); ++i) {
        // Values far off the axis are held at the plot's edges: GDI coordinates have a limited range.
        int x = std::clamp<int>(CalcXPos(i), PlotRect.left - 1, PlotRect.right);
        // The limits lie one pixel outside the plot on each side.
        int y = std::clamp<int>(CalcYPos(i), PlotRect.top - 1, PlotRect.bottom);
        line.push_back(POINT{x, y});
    }
    HDC dc = Canvas.Handle();
    if (DrawArea && Transparency < 100) {
        std::vector<POINT> area = line;
        const int base = PlotRect.bottom;
        // Two corners on the plot's bottom, under the last and the first point, close the curve
        // into an area. A single point encloses nothing.
        area.push_back(POINT{line.back().x, base});
        area.push_back(POINT{line.front().x, base});
        TRegion region(CreatePolygonRgn(area.data(), int(area.size()), WINDING));
        TRegion plot(CreateRectRgn(PlotRect.left, PlotRect.top, PlotRect.right, PlotRect.bottom));
        if (region.Handle && plot.Handle) {
            CombineRgn(region.Handle, region.Handle, plot.Handle, RGN_AND);
            // One pixel of the area colour is enough, because AlphaBlend stretches it over the
            // whole box while the clip region gives the shape.
            TBitmap fill(1, 1, pf32bit);
            fill.Canvas()->SetPixels(0, 0, AreaColor);
            // Turns transparency into opacity from 255 down to 0: a Transparency of 40 gives 255 *
            // 60 / 100 = 153.
            const BYTE alpha = BYTE(std::lround(255.0 * (100 - std::clamp(Transparency, 0, 100)) / 100));
            BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, 0};
            // The area's clip must be gone before the line and later series are drawn, so the DC
            // state is saved here and restored after the blend.
            SaveDC(dc);
            ExtSelectClipRgn(dc, region.Handle, RGN_AND);
            TRect box;
            GetRgnBox(region.Handle, &box);
            if (!box.IsEmpty())
                AlphaBlend(dc, box.left, box.top, box.Width(), box.Height(), fill.Canvas()->Handle(), 0, 0, 1,
                           1, blend);
            RestoreDC(dc, -1);
        }
    }
    if (LineWidth > 0) {
        SaveDC(dc);
        // The clip reaches LineWidth above the plot, so a line held at the top edge still shows.
        IntersectClipRect(dc, PlotRect.left, PlotRect.top - LineWidth, PlotRect.right, PlotRect.bottom);
        Canvas.Pen()->SetStyle(psSolid);
        Canvas.Pen()->SetColor(LineColor);
        Canvas.Pen()->SetWidth(LineWidth);
        Canvas.Brush()->SetStyle(bsClear);
        std::vector<TPoint> pts(line.begin(), line.end());
        // A polyline needs at least two points, so a lone one is doubled.
        if (pts.size() == 1)
            pts.push_back(pts.front());
        Canvas.Polyline(pts);
        RestoreDC(dc, -1);
    }
}

// --- chart -------------------------------------------------------------------------------------------

TChart::TChart(TComponent* AOwner) : TCustomControl(AOwner)
{
    ControlStyle |= csOpaque;
    FColor = clWhite;
    FParentColor = false;
    FWidth = 400;
    FHeight = 250;
    DoubleBuffered = true;
}

TChart::~TChart() = default;

// The margin fields can also be set directly, but only this call asks for a repaint.
void TChart::SetMargins(int Left, int Top, int Right, int Bottom)
{
    MarginLeft = Left;
    MarginTop = Top;
    MarginRight = Right;
    MarginBottom = Bottom;
    Invalidate();
}

TRect TChart::ChartRect() const
{
    TRect r(MarginLeft, MarginTop, Width() - MarginRight, Height() - MarginBottom);
    // Margins wider than the control collapse the plot to zero size instead of turning it inside
    // out: width 100 with margins 60 and 50 gives left and right both 60.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

// The order decides what covers what: background, grid, series, then the frame. With an empty plot
// only the background is painted.
void TChart::PaintTo(TCanvas& Canvas)
{
    Canvas.Brush()->SetStyle(bsSolid);
    Canvas.Brush()->SetColor(Color());
    Canvas.FillRect(TRect(0, 0, Width(), Height()));
    const TRect plot = ChartRect();
    if (plot.IsEmpty())
        return;
    Canvas.Pen()->SetWidth(1);
    for (TChartAxis* axis : {&FLeftAxis, &FBottomAxis}) {
        if (!axis->GridVisible)
            continue;
        Canvas.Pen()->SetColor(axis->GridColor);
        Canvas.Pen()->SetStyle(axis->GridStyle);
        for (double v : axis->GridValues()) {
            int p = axis->CalcPosValue(v);
            if (axis == &FBottomAxis) {
                Canvas.MoveTo(p, plot.top);
                // LineTo leaves out its end pixel, so ending at the exclusive bottom fills the
                // last row and no more.
                Canvas.LineTo(p, plot.bottom);
            } else {
                Canvas.MoveTo(plot.left, p);
                Canvas.LineTo(plot.right, p);
            }
        }
    }
    for (auto& s : FSeries)
        s->Draw(Canvas, plot);
    if (FrameVisible) {
        Canvas.Brush()->SetColor(FrameColor);
        // The frame runs one pixel outside the plot and covers no data; it needs margins of at
        // least 1 to be seen.
        Canvas.FrameRect(TRect(plot.left - 1, plot.top - 1, plot.right + 1, plot.bottom + 1));
    }
}

void TChart::Paint()
{
    // Drawn off screen first: the one-second updates would otherwise flicker.
    TBitmap buffer(std::max(Width(), 1), std::max(Height(), 1), pf32bit);
    // The buffer is at least 1 by 1 even for a control without size, and PaintTo fills all of the
    // control's area before it is copied.
    PaintTo(*buffer.Canvas());
    BitBlt(Canvas()->Handle(), 0, 0, Width(), Height(), buffer.Canvas()->Handle(), 0, 0, SRCCOPY);
}
