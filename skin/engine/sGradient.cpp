// sGradient: parsing gradient descriptions and painting them into 32-bit bitmaps. Every step count that
// a division would use is checked first: a segment without rows or columns of its own paints nothing.

#include "skin/engine/sGradient.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "skin/engine/acPixels.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sAlphaGraph.h"

// Parses gradient descriptions into shared segment arrays and paints them into 32-bit bitmaps. A
// painter cuts its rectangle to the bitmap, so the gradient spans the visible part, and then
// chooses by the first segment's Mode1: WalkVertical hands out one colour a row, HorizontalLine
// computes one line of pixels that is copied down, and the triangle mode goes through
// GradientFillProc. The textured painter uses the same two walkers and mixes their colours with a
// repeating tile. GradientFillProc is set while static objects are constructed and is null again
// once MsimgLink is destroyed.
TGradientFill GradientFillProc = nullptr;

namespace {

struct TMsimgLink {
    HMODULE Module = LoadLibraryW(L"msimg32.dll");
    TMsimgLink()
    {
        if (Module)
            GradientFillProc = reinterpret_cast<TGradientFill>(
                reinterpret_cast<void*>(GetProcAddress(Module, "GradientFill")));
    }
    ~TMsimgLink()
    {
        // Cleared before the library goes, so the pointer does not outlive the code it points to.
        GradientFillProc = nullptr;
        if (Module)
            FreeLibrary(Module);
    }
} MsimgLink;

// A colour as three single-precision channels, stepped from one end of a segment to the other.
struct TChannels {
    float R, G, B;
    static TChannels Of(TColor C)
    {
        return {float(C & 0xFF), float((C >> 8) & 0xFF), float((C >> 16) & 0xFF)};
    }
    uint32_t Pixel() const
    {
        auto b = [](float V) { return uint32_t(std::clamp(RoundEven(V), 0, 255)); };
        return 0xFF000000u | (b(R) << 16) | (b(G) << 8) | b(B);
    }
};

// The colour at step I of Steps between the segment's two colours.
uint32_t StepColour(const TsGradPie& P, int I, int Steps)
{
    TChannels a = TChannels::Of(P.Color1), b = TChannels::Of(P.Color2);
    // Steps must be above zero; both walkers drop a segment with steps <= 0 before calling. Red
    // going from 0 to 255 gives 63.75 at step 1 of 4, stored as 64.
    float t = float(I) / float(Steps);
    return TChannels{a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t}.Pixel();
}

bool ClipToBitmap(TRect& R, const TacRows& Rows)
{
    if (R.IsEmpty() || !Rows)
        return false;
    R.right = std::min<int>(R.right, Rows.W);
    R.bottom = std::min<int>(R.bottom, Rows.H);
    R.left = std::max<int>(R.left, 0);
    R.top = std::max<int>(R.top, 0);
    return !R.IsEmpty();
}

// Calls Row(y, colour) for every row of the vertical gradient, segment by segment.
template <class F> void WalkVertical(const TRect& R, const TsGradArray& Arr, int Offset, F Row)
{
    const int h = R.Height(), cap = R.bottom - 1;
    int start = R.top + Offset;
    for (size_t k = 0; k < Arr.size(); ++k) {
        // With 100 rows and two 50 percent segments the first ends at row 50 and the second at 99.
        // Row 50 is painted twice and the later segment wins. An Offset of 20 starts at row 20 and
        // ends the first segment at 80; rows 0 to 19 are left alone.
        int end = start + (Offset + h) * Arr[k].Percent / 100;
        // The last segment is exempt because it runs to the last row whatever its Percent.
        if (end <= start && k + 1 < Arr.size())
            continue;
        end = k + 1 == Arr.size() ? cap : std::min(end, cap);
        int steps = end - start;
        if (steps <= 0)
            break;
        for (int y = start; y <= end; ++y)
            if (y >= R.top && y < R.bottom)
                Row(y, Arr[k].Color1 == Arr[k].Color2 ? TChannels::Of(Arr[k].Color1).Pixel()
                                                      : StepColour(Arr[k], y - start, steps));
        start = end;
    }
}

// Fills Line (indexed from R.left) with the horizontal gradient.
void HorizontalLine(const TRect& R, const TsGradArray& Arr, std::vector<uint32_t>& Line)
{
    const int w = R.Width(), cap = R.right - 1;
    // Columns that no segment reaches stay opaque black.
    Line.assign(size_t(w), 0xFF000000u);
    int start = R.left;
    for (size_t k = 0; k < Arr.size(); ++k) {
        int end = RoundEven(Arr[k].Percent * double(w) / 100 + start);
        end = k + 1 == Arr.size() ? cap : std::min(end, cap);
        int steps = end - start;
        if (steps <= 0)
            continue;
        for (int x = start; x <= end; ++x)
            Line[size_t(x - R.left)] = StepColour(Arr[k], x - start, steps);
        start = end;
    }
}

inline uint32_t BlendTexture(uint32_t G, uint32_t T, unsigned A)
{
    uint32_t r = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) {
        int g = int((G >> s) & 0xFF), t = int((T >> s) & 0xFF);
        // The weighted sum cannot go negative, as A is at most 255: g 200, t 100 and A 128 give
        // 38400 >> 8 = 150.
        r |= uint32_t(((int(A) * (t - g) + g * 256) >> 8) & 0xFF) << s;
    }
    return r;
}

} // namespace

TsGradArray::TsGradArray(std::vector<TsGradPie> Pies)
{
    if (!Pies.empty())
        FPies = std::make_shared<std::vector<TsGradPie>>(std::move(Pies));
}

std::vector<TsGradPie>& TsGradArray::Edit()
{
    // Copy on write: a shared vector is duplicated first, so the other holders keep their
    // segments. The returned reference belongs to this array alone until the array is copied
    // again.
    if (!FPies)
        FPies = std::make_shared<std::vector<TsGradPie>>();
    else if (FPies.use_count() > 1)
        FPies = std::make_shared<std::vector<TsGradPie>>(*FPies);
    return *FPies;
}

void ParseGradientData(const String& Text, TsGradArray& Arr)
{
    // Emptied first, so a field that raises leaves Arr empty rather than holding the old gradient.
    Arr.clear();
    // The words are runs between semicolons, five a piece (the fifth unused); an unfinished piece at the
    // end is not read. Read in one pass holding one piece's words, so parsing costs no more than the text.
    const AnsiString text = WideToAnsi(Text);
    std::vector<TsGradPie> pies;
    pies.reserve((size_t(std::count(text.begin(), text.end(), ';')) + 1) / 5);
    std::string_view words[5];
    size_t n = 0;
    auto field = [&](size_t Index) { return StrToInt(AnsiToWide(AnsiString(words[Index]))); };
    for (size_t i = 0; i < text.size();) {
        // Separators in a row make no empty field: "1;;2" is two words.
        if (text[i] == ';') {
            ++i;
            continue;
        }
        const size_t end = std::min(text.find(';', i), text.size());
        words[n++] = std::string_view(text).substr(i, end - i);
        i = end;
        if (n < 5)
            continue;
        n = 0;
        TsGradPie& p = pies.emplace_back();
        p.Color1 = std::max(0, field(0));
        p.Color2 = std::max(0, field(1));
        p.Percent = uint8_t(std::clamp(field(2), 0, 100));
        p.Mode1 = field(3);
    }
    Arr = TsGradArray(std::move(pies));
}

void PaintGradient(TBitmap* Bmp, TRect R, const TsGradArray& Arr, int Offset)
{
    TacRows rows(Bmp);
    if (Arr.empty() || !ClipToBitmap(R, rows))
        return;
    switch (Arr[0].Mode1) {
    case 0:
        WalkVertical(R, Arr, Offset,
                     [&](int Y, uint32_t C) { std::fill_n(rows.Row(Y) + R.left, R.Width(), C); });
        break;
    case 1: {
        std::vector<uint32_t> line;
        HorizontalLine(R, Arr, line);
        for (int y = R.top; y < R.bottom; ++y)
            std::copy(line.begin(), line.end(), rows.Row(y) + R.left);
        break;
    }
    case 2: {
        if (!GradientFillProc)
            return;
        const int w = R.Width(), h = R.Height();
        const POINT at[5] = {{R.left, R.top},
                             {R.left + w / 2, R.top + h / 2},
                             {R.right, R.top},
                             {R.right, R.bottom},
                             {R.left, R.bottom}};
        TRIVERTEX v[5];
        TColor colour = Arr[0].Color1;
        for (size_t i = 0; i < 5; ++i) {
            // With fewer than five segments the last Color1 is reused: two segments colour the
            // top-left corner with the first and the other four points with the second.
            if (i < Arr.size())
                colour = Arr[i].Color1;
            v[i].x = at[i].x;
            v[i].y = at[i].y;
            v[i].Red = COLOR16((colour & 0xFF) << 8);
            v[i].Green = COLOR16(((colour >> 8) & 0xFF) << 8);
            v[i].Blue = COLOR16(((colour >> 16) & 0xFF) << 8);
            v[i].Alpha = 0xFF00;
        }
        // Each triangle joins the centre, vertex 1, to one side: top, right, left, bottom.
        GRADIENT_TRIANGLE tri[4] = {{0, 1, 2}, {1, 2, 3}, {0, 1, 4}, {4, 1, 3}};
        GradientFillProc(Bmp->Canvas()->Handle(), v, 5, tri, 4, GRADIENT_FILL_TRIANGLE);
        // GDI may batch the call; flushing finishes it before the bitmap's memory is read
        // directly.
        GdiFlush();
        break;
    }
    default:
        break;
    }
}

void PaintGradientTextured(TBitmap* Bmp, TRect R, const TsGradArray& Arr, uint8_t Alpha, TRect TexRect,
                           TBitmap* TexBmp)
{
    TacRows rows(Bmp), tex(TexBmp);
    if (Arr.empty() || !tex || !ClipToBitmap(R, rows))
        return;
    if (TexRect.IsEmpty())
        TexRect = TRect(0, 0, tex.W, tex.H);
    if (TexRect.left < 0 || TexRect.top < 0)
        return;
    int tw = TexRect.Width(), th = TexRect.Height();
    // A tile stops short of the texture's last row and column: a 64 x 64 texture taken whole
    // repeats every 63 pixels.
    if (TexRect.top + th > tex.H - 1)
        th = tex.H - TexRect.top - 1;
    if (TexRect.left + tw > tex.W - 1)
        tw = tex.W - TexRect.left - 1;
    if (tw < 1 || th < 1)
        return;
    auto texel = [&](int X, int Y) { return tex.At(TexRect.left + X % tw, TexRect.top + Y % th); };

    switch (Arr[0].Mode1) {
    case 1: {
        std::vector<uint32_t> line;
        HorizontalLine(R, Arr, line);
        // The line is the same for each row and the tile repeats after th rows, so only the first
        // u rows are blended. With th 16 and 40 rows, row 16 copies row 0 and row 32 copies row
        // 16, which is why the copy runs downward.
        const int u = std::min(R.Height(), th), w = R.Width();
        for (int y = R.top; y < R.top + u; ++y) {
            uint32_t* row = rows.Row(y) + R.left;
            for (int x = 0; x < w; ++x)
                row[x] = BlendTexture(line[size_t(x)], texel(R.left + x, y), Alpha);
        }
        for (int y = R.top + u; y < R.bottom; ++y)
            std::memcpy(rows.Row(y) + R.left, rows.Row(y - u) + R.left, size_t(w) * 4);
        break;
    }
    case 0:
        WalkVertical(R, Arr, 0, [&](int Y, uint32_t C) {
            uint32_t* row = rows.Row(Y);
            for (int x = R.left; x < R.right; ++x)
                row[x] = BlendTexture(C, texel(x, Y), Alpha);
        });
        break;
    default:
        break;
    }
}
