// sSkinText: string measuring and cutting, the text glow and the separable blur of its mask. The section
// colours of skinned text are read in sSkinTextSections.

#include "skin/engine/sSkinText.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "skin/engine/acPixels.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"

void CutTextToWidth(TCanvas* Canvas, const String& Text, int Width, String& Result)
{
    Result = Width > 0 ? Text : String();
    if (Result.empty() || Canvas->TextWidth(Result) <= Width)
        return;
    while (!Result.empty()) {
        if (Canvas->TextWidth(Result + L"...") <= Width)
            break;
        Result.pop_back();
    }
    if (!Result.empty())
        Result += L"...";
}

int DrawTextOnDC(HDC DC, const String& Text, TRect& R, UINT Format)
{
    return DrawTextW(DC, Text.c_str(), int(Text.size()), &R, Format);
}

int CanvasTextWidth(TCanvas* Canvas, const String& Text)
{
    return Canvas->TextExtent(Text).cx;
}

void CanvasTextSize(TCanvas* Canvas, const String& Text, TSize& Size)
{
    Size = Canvas->TextExtent(Text);
}

void CanvasTextRect(TCanvas* Canvas, const TRect& R, int X, int Y, const String& Text)
{
    Canvas->TextRect(R, X, Y, Text);
}

bool TextSizeOnDC(HDC DC, const String& Text, TSize& Size)
{
    SIZE s{0, 0};
    bool ok = GetTextExtentPoint32W(DC, Text.c_str(), int(Text.size()), &s) != 0;
    Size = s;
    return ok;
}

// --- blur
// ---------------------------------------------------------------------------------------------------

uint8_t ClampTruncByte(double V)
{
    if (V > 255)
        return 255;
    if (V < 0)
        return 0;
    return uint8_t(V);
}

void MakeGaussKernel(GaussKernel& Kernel, double Sigma)
{
    if (!(Sigma > 0))
        Sigma = 1e-3;
    double w[201], sum = 0;
    for (int k = -100; k <= 100; ++k)
        sum += w[k + 100] = std::exp(-(k / Sigma) * (k / Sigma) / 2);
    for (double& v : w)
        v /= sum;
    // Outer pairs whose weight together stays under half a grey step are left out; the pair that reaches
    // it goes too.
    const double threshold = 1.0 / (255 * 2);
    double dropped = 0;
    int j = 100;
    while (j > 1 && dropped < threshold) {
        dropped += w[100 + j] + w[100 - j];
        --j;
    }
    double kept = 0;
    for (int k = -j; k <= j; ++k)
        kept += w[k + 100];
    Kernel.Radius = j;
    std::fill(std::begin(Kernel.Weights), std::end(Kernel.Weights), 0.0f);
    for (int k = -j; k <= j; ++k)
        Kernel.Weights[k + 100] = float(w[k + 100] / kept);
}

void BlurLine(uint8_t* Line, int Count, int Stride, const GaussKernel& Kernel)
{
    if (Count <= 0)
        return;
    // The line is read from a copy with Radius pixels of its end values on either side, so every output
    // sums the same taps without clamping an index.
    const int j = Kernel.Radius;
    thread_local std::vector<double> in;
    in.resize(size_t(Count + 2 * j));
    for (int i = 0; i < Count + 2 * j; ++i)
        in[size_t(i)] = Line[std::clamp(i - j, 0, Count - 1) * Stride];
    double w[201];
    for (int k = -j; k <= j; ++k)
        w[k + j] = Kernel.Weight(k);
    for (int i = 0; i < Count; ++i) {
        // out[i] = sum over k of w(k) * in[i - k]; in[i - k] sits at i - k + j of the padded copy.
        const double* p = in.data() + i + 2 * j;
        double s = 0;
        for (int k = 0; k <= 2 * j; ++k)
            s += w[k] * p[-k];
        Line[i * Stride] = ClampTruncByte(s);
    }
}

void BlurBitmap8(TBitmap* Bmp, double Radius)
{
    TacRows rows(Bmp, pf8bit);
    if (!rows)
        return;
    GaussKernel kernel;
    MakeGaussKernel(kernel, Radius);
    for (int y = 0; y < rows.H; ++y)
        BlurLine(rows.Bytes(y), rows.W, 1, kernel);
    for (int x = 0; x < rows.W; ++x)
        BlurLine(rows.Bytes(0) + x, rows.H, int(rows.Delta), kernel);
}

// --- glow
// ---------------------------------------------------------------------------------------------------

namespace {

// The text (with its contours) black on white, as grey levels in an 8-bit bitmap.
void BuildGlowMask(TBitmap* Mask, TBitmap* Bmp, const String& Text, const TRect& TextRect,
                   uint8_t ContourFlags, UINT Format)
{
    std::unique_ptr<TBitmap> owned;
    TBitmap* grey = TextScratchBitmap(Mask->Width(), Mask->Height(), owned);
    // The text's own font object, selected here too (a copy per mask would cost more than the mask).
    HDC dc = grey->Canvas()->Handle();
    HGDIOBJ oldFont = SelectObject(dc, Bmp->Canvas()->Font()->Handle());
    SetTextColor(dc, 0);
    SetBkMode(dc, TRANSPARENT);
    static const int shifts[4][3] = {{1, -1, 0}, {2, 0, -1}, {4, 1, 0}, {8, 0, 1}};
    for (const auto& s : shifts)
        if (ContourFlags & s[0]) {
            TRect r = TextRect;
            r.Offset(s[1], s[2]);
            DrawTextOnDC(dc, Text, r, Format);
        }
    TRect r = TextRect;
    DrawTextOnDC(dc, Text, r, Format);
    SelectObject(dc, oldFont);
    GdiFlush();
    TacRows src(grey), dst(Mask, pf8bit);
    for (int y = 0; y < dst.H; ++y) {
        const uint32_t* s = src.Row(y);
        uint8_t* d = dst.Bytes(y);
        for (int x = 0; x < dst.W; ++x) {
            uint32_t p = s[x];
            d[x] = uint8_t(((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) / 3);
        }
    }
}

} // namespace

namespace {

// What a glow mask is made of: the same text in the same font, box, contours, format and blur gives the
// same mask, so captions painted again and again build theirs once.
struct TGlowKey {
    String Text;
    LOGFONTW Font{};
    int W = 0, H = 0, Size = 0;
    uint8_t ContourFlags = 0;
    UINT Format = 0;

    bool operator==(const TGlowKey& O) const
    {
        const LOGFONTW &a = Font, &b = O.Font;
        return Text == O.Text && W == O.W && H == O.H && Size == O.Size && ContourFlags == O.ContourFlags &&
               Format == O.Format && a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth &&
               a.lfEscapement == b.lfEscapement && a.lfOrientation == b.lfOrientation &&
               a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic && a.lfUnderline == b.lfUnderline &&
               a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
               a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
               a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
               wcsncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
    }
};

struct TGlowMask {
    TGlowKey Key;
    std::vector<uint8_t> Bytes; // W x H grey levels, rows without padding
};

// The masks of the last few glowing texts painted on this thread, the most recent first: a handful of
// captions and buttons glow at a time.
constexpr size_t KeptGlowMasks = 16;
thread_local std::vector<TGlowMask> GlowMasks;

void BlendGlow(TacRows& Dst, const uint8_t* Mask, int MW, int MH, ptrdiff_t Stride, TRect R, int D,
               TColor Color)
{
    const uint32_t c = uint32_t(ColorToRGB(Color));
    const int cb = int((c >> 16) & 0xFF), cg = int((c >> 8) & 0xFF), cr = int(c & 0xFF);
    for (int r = 0; r < MH; ++r) {
        int y = R.top + r - D;
        if (y < 0 || y >= Dst.H)
            continue;
        const uint8_t* m = Mask + r * Stride;
        uint32_t* row = Dst.Row(y);
        for (int i = 0; i < MW; ++i) {
            int x = R.left + i - D, mv = m[i];
            if (mv == 255 || x < 0 || x >= Dst.W)
                continue;
            uint32_t p = row[x];
            int b = int(p & 0xFF), g = int((p >> 8) & 0xFF), rd = int((p >> 16) & 0xFF), a = int(p >> 24);
            b = cb + mv * (b - cb) / 255;
            g = cg + mv * (g - cg) / 255;
            rd = cr + mv * (rd - cr) / 255;
            a = a + (255 - a) * (255 - mv) / 255;
            row[x] = uint32_t(b) | (uint32_t(g) << 8) | (uint32_t(rd) << 16) | (uint32_t(a) << 24);
        }
    }
}

} // namespace

void ClearTextGlowMasks()
{
    GlowMasks.clear();
}

void PaintTextGlow(TBitmap* Bmp, const String& Text, TRect R, std::unique_ptr<TBitmap>& MaskCache,
                   TColor Color, int Size, uint8_t ContourFlags, UINT Format)
{
    TacRows dst(Bmp);
    if (!dst || R.IsEmpty() || Size < 0)
        return;
    const int d = Size + 4;
    const int mw = R.Width() + 2 * d, mh = R.Height() + 2 * d;
    const bool callerKeeps = MaskCache && MaskCache->Width() == mw && MaskCache->Height() == mh &&
                             MaskCache->PixelFormat() == pf8bit;
    TGlowKey key;
    if (!callerKeeps) {
        key.Text = Text;
        GetObjectW(Bmp->Canvas()->Font()->Handle(), sizeof(key.Font), &key.Font);
        key.W = mw, key.H = mh, key.Size = Size, key.ContourFlags = ContourFlags, key.Format = Format;
        auto hit = std::find_if(GlowMasks.begin(), GlowMasks.end(),
                                [&](const TGlowMask& M) { return M.Key == key; });
        if (hit != GlowMasks.end()) {
            std::rotate(GlowMasks.begin(), hit, hit + 1);
            BlendGlow(dst, GlowMasks.front().Bytes.data(), mw, mh, mw, R, d, Color);
            return;
        }
        if (!MaskCache)
            MaskCache = std::make_unique<TBitmap>();
        MaskCache->SetPixelFormat(pf8bit);
        MaskCache->SetSize(mw, mh);
        BuildGlowMask(MaskCache.get(), Bmp, Text, TRect(d, d, d + R.Width(), d + R.Height()), ContourFlags,
                      Format);
        BlurBitmap8(MaskCache.get(), Size);
    }
    TacRows mask(MaskCache.get(), pf8bit);
    if (!mask)
        return;
    if (!callerKeeps) {
        TGlowMask kept{std::move(key), std::vector<uint8_t>(size_t(mw) * size_t(mh))};
        for (int y = 0; y < mh; ++y)
            std::copy_n(mask.Bytes(y), mw, kept.Bytes.data() + size_t(y) * size_t(mw));
        if (GlowMasks.size() >= KeptGlowMasks)
            GlowMasks.pop_back();
        GlowMasks.insert(GlowMasks.begin(), std::move(kept));
    }
    BlendGlow(dst, mask.Bytes(0), mask.W, mask.H, mask.Delta, R, d, Color);
}
