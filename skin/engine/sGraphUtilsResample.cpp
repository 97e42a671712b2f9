// sGraphUtils: two-pass resampling of 24- and 32-bit bitmaps with fixed-point weight tables.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "skin/engine/acPixels.h"
#include "skin/engine/sGraphUtils.h"

namespace {

// Resizes a bitmap in two passes: each row to the new width into a temporary bitmap, then each
// column of that to the new height. For each pass ResampleWeights turns a filter curve into a
// table of source byte offsets and 16.16 fixed-point weights per output pixel. ResampleRow applies
// the table without knowing the direction, since the stride built into the offsets and the step
// between outputs make it walk a row or a column.
struct TFilter {
    double Support;
    double (*Weight)(double D); // D is the signed distance
};

double BoxWeight(double D)
{
    // Half-open, so a point midway between two pixels takes just one: at 0.5, pixel 0 has D = 0.5
    // and counts, pixel 1 has -0.5 and does not.
    return D > -0.5 && D <= 0.5 ? 1 : 0;
}
double TriangleWeight(double D)
{
    double x = std::fabs(D);
    return x < 1 ? 1 - x : 0;
}
double HermiteWeight(double D)
{
    double x = std::fabs(D);
    return x < 1 ? (2 * x - 3) * x * x + 1 : 0;
}
double BellWeight(double D)
{
    double x = std::fabs(D);
    if (x < 0.5)
        return 0.75 - x * x;
    return x < 1.5 ? 0.5 * (x - 1.5) * (x - 1.5) : 0;
}
double BSplineWeight(double D)
{
    double x = std::fabs(D);
    if (x < 1)
        return (x / 2 - 1) * x * x + 2.0 / 3;
    return x < 2 ? (2 - x) * (2 - x) * (2 - x) / 6 : 0;
}
double LanczosWeight(double D)
{
    double x = std::fabs(D);
    // The formula below would divide 0 by 0 here; 1 is its limit.
    if (x == 0)
        return 1;
    return x < 3 ? std::sin(std::numbers::pi * x) * std::sin(x) / (std::numbers::pi * x * x) : 0;
}
double MitchellWeight(double D)
{
    double x = std::fabs(D);
    if (x < 1)
        return (7.0 / 6 * x - 2) * x * x + 8.0 / 9;
    return x < 2 ? (-7.0 / 18 * x + 2) * x * x - 10.0 / 3 * x + 16.0 / 9 : 0;
}

// Indexed by the Filter number, so the order matters. The box's support exceeds 0.5 because
// ResampleWeights drops distances equal to the support before asking the curve.
const TFilter Filters[] = {{0.51, BoxWeight},    {1.0, TriangleWeight}, {1.0, HermiteWeight},
                           {1.5, BellWeight},    {2.0, BSplineWeight},  {3.0, LanczosWeight},
                           {2.0, MitchellWeight}};

struct TWeight {
    intptr_t Offset;
    int Weight;
};
using TWeightTable = std::vector<std::vector<TWeight>>;

TWeightTable ResampleWeights(int DstCount, int SrcCount, intptr_t Stride, int Filter)
{
    const TFilter& flt = Filters[std::clamp(Filter, 0, 6)];
    // Shrinking widens the curve so that pixels between outputs count too, and scales the weights
    // down to match. Triangle from 4 pixels to 2: output 1 has f = 2 and takes pixels 1, 2 and 3
    // with 16384, 32768 and 16384, together 65536.
    double scale = DstCount < SrcCount ? double(DstCount) / SrcCount : 1.0;
    double width = flt.Support / scale;
    TWeightTable table(static_cast<size_t>(DstCount));
    for (int i = 0; i < DstCount; ++i) {
        double f = double(SrcCount) * i / DstCount;
        for (int j = int(std::floor(f - width)); j <= int(std::ceil(f + width)); ++j) {
            double d = (f - j) * scale;
            if (std::fabs(d) >= flt.Support)
                continue;
            double w = flt.Weight(d);
            if (w == 0)
                continue;
            // Index -1 reads pixel 1, while one past the end reads the last pixel again.
            int m = j < 0 ? -j : j >= SrcCount ? 2 * SrcCount - 1 - j : j;
            // A filter wider than the whole source mirrors past the far edge: keep the index inside.
            m = std::clamp(m, 0, SrcCount - 1);
            table[size_t(i)].push_back({m * Stride, RoundEven(w * scale * 65536)});
        }
    }
    return table;
}

template <int Bytes>
void ResampleRow(intptr_t Step, uint8_t* Dst, const uint8_t* Src, const TWeightTable& Table)
{
    for (const auto& pairs : Table) {
        int sum[Bytes] = {};
        for (const TWeight& w : pairs) {
            if (w.Weight == 0)
                continue;
            const uint8_t* p = Src + w.Offset;
            for (int c = 0; c < Bytes; ++c)
                sum[c] += w.Weight * p[c];
        }
        // Negative weights can push a sum below 0 or above 255 * 65536 = 0xFF0000, where a bare
        // byte cast would wrap.
        for (int c = 0; c < Bytes; ++c)
            Dst[c] = sum[c] < 0 ? 0 : sum[c] <= 0xFF0000 ? uint8_t(sum[c] >> 16) : 255;
        Dst += Step;
    }
}

} // namespace

void ResampleBitmap(TBitmap* Src, TBitmap* Dst, int NewWidth, int Filter, int NewHeight)
{
    if (NewHeight == 0 || !Src || !Dst)
        return;
    if (Src->Width() < 2 || Src->Height() < 2)
        throw Exception(L"Source bitmap is too small");
    if (NewWidth < 1 || NewHeight < 1)
        return;
    if (NewWidth == Src->Width() && NewHeight == Src->Height()) {
        if (Dst != Src)
            Dst->Assign(Src);
        return;
    }
    // Formats other than 32-bit are worked on as 24-bit; Src itself is converted and stays so.
    TPixelFormat format = Src->PixelFormat() == pf32bit ? pf32bit : pf24bit;
    if (Src->PixelFormat() != format)
        Src->SetPixelFormat(format);
    const int p = format == pf32bit ? 4 : 3;
    auto row = p == 4 ? ResampleRow<4> : ResampleRow<3>;

    TBitmap temp;
    temp.SetPixelFormat(format);
    temp.SetSize(NewWidth, Src->Height());
    TacRows src(Src, format), tmp(&temp, format);
    {
        TWeightTable table = ResampleWeights(NewWidth, src.W, p, Filter);
        for (int y = 0; y < src.H; ++y)
            row(p, tmp.Bytes(y), src.Bytes(y), table);
    }
    // Dst is resized only after temp holds the whole first pass, so Src and Dst may be the same
    // bitmap.
    Dst->SetPixelFormat(format);
    Dst->SetSize(NewWidth, NewHeight);
    TacRows dst(Dst, format);
    // The row strides come from the rows themselves, so a one-row bitmap has none to walk.
    intptr_t tmpStride = tmp.H > 1 ? tmp.Delta : 0;
    TWeightTable table = ResampleWeights(NewHeight, tmp.H, tmpStride, Filter);
    for (int x = 0; x < NewWidth; ++x)
        row(dst.Delta, dst.Bytes(0) + x * p, tmp.Bytes(0) + x * p, table);
}
