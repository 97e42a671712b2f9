#include "styled_controls/RzGrafx.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "framework/Forms.h"

namespace {

// A monochrome mask of a colour picture: bits of the key colour are 1, all others 0. GDI turns a colour
// source into a monochrome device bitmap by comparing each pixel with the source's background colour, which
// is exactly the rule a key colour needs (a monochrome DIB would match against its palette instead).
class TMonoMask {
public:
    TMonoMask(HDC Source, int W, int H, TColor Key)
        : FDC(CreateCompatibleDC(nullptr)), FBitmap(CreateBitmap(W, H, 1, 1, nullptr))
    {
        FOld = SelectObject(FDC, FBitmap);
        COLORREF oldBk = SetBkColor(Source, ColorToColorRef(Key));
        BitBlt(FDC, 0, 0, W, H, Source, 0, 0, SRCCOPY);
        SetBkColor(Source, oldBk);
    }
    ~TMonoMask()
    {
        SelectObject(FDC, FOld);
        DeleteObject(FBitmap);
        DeleteDC(FDC);
    }
    TMonoMask(const TMonoMask&) = delete;
    TMonoMask& operator=(const TMonoMask&) = delete;
    HDC DC() const { return FDC; }

private:
    HDC FDC;
    HBITMAP FBitmap;
    HGDIOBJ FOld = nullptr;
};

// Sets a DC's text and background colours for a monochrome-to-colour copy and puts them back after.
class TMonoColors {
public:
    TMonoColors(HDC DC, COLORREF Text, COLORREF Back)
        : FDC(DC), FText(SetTextColor(DC, Text)), FBack(SetBkColor(DC, Back))
    {
    }
    ~TMonoColors()
    {
        SetTextColor(FDC, FText);
        SetBkColor(FDC, FBack);
    }
    TMonoColors(const TMonoColors&) = delete;
    TMonoColors& operator=(const TMonoColors&) = delete;

private:
    HDC FDC;
    COLORREF FText;
    COLORREF FBack;
};

// The picture of SrcRect stretched to W x H on a fresh 32-bit bitmap. No halftoning: blended edge pixels
// would no longer match the key colour.
void StretchToTemporary(TBitmap& Temp, TBitmap* Bitmap, const TRect& SrcRect, int W, int H)
{
    HDC dc = Temp.Canvas()->Handle();
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, 0, 0, W, H, Bitmap->Canvas()->Handle(), SrcRect.left, SrcRect.top, SrcRect.Width(),
               SrcRect.Height(), SRCCOPY);
}

// Draws the W x H temporary at (X, Y) of Dest, leaving Dest alone wherever the temporary has the key
// colour.
void DrawThroughMask(HDC Dest, int X, int Y, TBitmap& Temp, int W, int H, TColor Key)
{
    HDC src = Temp.Canvas()->Handle();
    TMonoMask mask(src, W, H, Key);
    if ((ColorToColorRef(Key)) != 0) {
        // Key pixels must be black before the OR below; black keys already are.
        TMonoColors colors(src, RGB(255, 255, 255), RGB(0, 0, 0));
        BitBlt(src, 0, 0, W, H, mask.DC(), 0, 0, SRCAND);
    }
    TMonoColors colors(Dest, RGB(0, 0, 0), RGB(255, 255, 255));
    BitBlt(Dest, X, Y, W, H, mask.DC(), 0, 0, SRCAND);
    BitBlt(Dest, X, Y, W, H, src, 0, 0, SRCPAINT);
}

void Stretch(HDC Dest, int X, int Y, int W, int H, HDC Src, int SX, int SY, int SW, int SH)
{
    if (W <= 0 || H <= 0 || SW <= 0 || SH <= 0)
        return;
    StretchBlt(Dest, X, Y, W, H, Src, SX, SY, SW, SH, SRCCOPY);
}

int SmartBorder(int B, int Dest, int Src)
{
    int lesser = std::min(Dest, Src);
    int b = lesser < 2 * B ? lesser / 2 : B;
    return std::max(b, 1);
}

// --- gradients ------------------------------------------------------------------------------------------

struct TChannels {
    int R, G, B;
};

TChannels ChannelsOf(TColor Color)
{
    COLORREF c = ColorToColorRef(Color);
    return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

// Walks a run of Length positions whose colour goes linearly from From towards To in 16.16 fixed point and
// reports each band: at least Skip + 1 positions, extended while the colour stays the same.
void ForEachBand(int Length, TColor From, TColor To, int Skip,
                 const std::function<void(int First, int Count, COLORREF Color)>& Band)
{
    TChannels a = ChannelsOf(From), b = ChannelsOf(To);
    int64_t incR = int64_t(b.R - a.R) * 65536 / (Length + 1);
    int64_t incG = int64_t(b.G - a.G) * 65536 / (Length + 1);
    int64_t incB = int64_t(b.B - a.B) * 65536 / (Length + 1);
    auto colorAt = [&](int i) {
        int r = int(((int64_t(a.R) << 16) + incR * i) >> 16);
        int g = int(((int64_t(a.G) << 16) + incG * i) >> 16);
        int bl = int(((int64_t(a.B) << 16) + incB * i) >> 16);
        return RGB(r, g, bl);
    };
    int i = 0;
    while (i < Length) {
        COLORREF c = colorAt(i);
        int j = std::min(Length, i + Skip + 1);
        while (j < Length && colorAt(j) == c)
            ++j;
        Band(i, j - i, c);
        i = j;
    }
}

void Fill(HDC DC, int L, int T, int R, int B, COLORREF Color)
{
    RECT r{L, T, R, B};
    HBRUSH brush = CreateSolidBrush(Color);
    FillRect(DC, &r, brush);
    DeleteObject(brush);
}

uint32_t* PixelRow(TBitmap& Bmp, int Y)
{
    return static_cast<uint32_t*>(Bmp.ScanLine(Y));
}

// Colour bands along y in the first columns, then the strip copied across the width by doubling.
void PaintLinearBands(TBitmap& Bmp, bool AlongY, bool Centre, TColor Start, TColor End, int Skip)
{
    HDC dc = Bmp.Canvas()->Handle();
    int w = Bmp.Width(), h = Bmp.Height();
    int length = AlongY ? h : w;
    int strip = std::min(8, AlongY ? w : h);
    auto band = [&](int First, int Count, COLORREF C) {
        if (AlongY)
            Fill(dc, 0, First, strip, First + Count, C);
        else
            Fill(dc, First, 0, First + Count, strip, C);
    };
    if (!Centre) {
        ForEachBand(length, Start, End, Skip, band);
    } else {
        // Both halves run over the same length (sharing the middle line of an odd length), so the two
        // edges mirror each other exactly.
        int half = (length + 1) / 2;
        ForEachBand(half, Start, End, Skip, band);
        ForEachBand(half, Start, End, Skip,
                    [&](int First, int Count, COLORREF C) { band(length - First - Count, Count, C); });
    }
    int across = AlongY ? w : h;
    for (int done = strip; done < across;) {
        int n = std::min(done, across - done);
        if (AlongY)
            BitBlt(dc, done, 0, n, h, dc, 0, 0, SRCCOPY);
        else
            BitBlt(dc, 0, done, w, n, dc, 0, 0, SRCCOPY);
        done += n;
    }
}

// Nested rectangles in the top-left quadrant, EndColor at the centre and StartColor at the edge of the
// shortened extent, then the quadrant mirrored into the other three.
void PaintBoxBands(TBitmap& Bmp, int ShortX, int ShortY, TColor Start, TColor End, int Skip)
{
    HDC dc = Bmp.Canvas()->Handle();
    int w = Bmp.Width(), h = Bmp.Height();
    COLORREF start = ColorToColorRef(Start);
    if (start == ColorToColorRef(End) || w < 5 || h <= 4) {
        Fill(dc, 0, 0, w, h, start);
        return;
    }
    int cx = (w - 1) / 2, cy = (h - 1) / 2;
    int ex = std::max(cx - ShortX, 0), ey = std::max(cy - ShortY, 0);
    int steps = std::max(ex, ey) + 1;
    Fill(dc, 0, 0, cx + 1, cy + 1, start);
    struct TBand {
        int Last;
        COLORREF Color;
    };
    std::vector<TBand> bands;
    ForEachBand(steps, End, Start, Skip, [&](int First, int Count, COLORREF C) {
        bands.push_back({First + Count - 1, C});
    });
    for (auto it = bands.rbegin(); it != bands.rend(); ++it) {
        int dx = steps > 1 ? ex * it->Last / (steps - 1) : 0;
        int dy = steps > 1 ? ey * it->Last / (steps - 1) : 0;
        Fill(dc, cx - dx, cy - dy, cx + 1, cy + 1, it->Color);
    }
    GdiFlush();
    for (int y = 0; y <= cy; ++y) {
        uint32_t* top = PixelRow(Bmp, y);
        uint32_t* bottom = PixelRow(Bmp, h - 1 - y);
        for (int x = 0; x <= cx; ++x) {
            top[w - 1 - x] = top[x];
            bottom[x] = top[x];
            bottom[w - 1 - x] = top[x];
        }
    }
}

// Bands across the diagonal from the top-left corner (StartColor) to the bottom-right (EndColor), painted
// in order so that each band's polygon may reach into the next one, which paints over it: no gaps.
void PaintDiagonalBands(TBitmap& Bmp, TColor Start, TColor End, int Skip)
{
    HDC dc = Bmp.Canvas()->Handle();
    int w = Bmp.Width(), h = Bmp.Height();
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    ForEachBand(w + h - 1, Start, End, Skip, [&](int First, int Count, COLORREF C) {
        // Pixel centres lie half a pixel inside, so the strip between the two lines holds exactly the
        // band's positions; the next band's lower line is this one's upper line minus one.
        int a = First, b = First + Count;
        POINT pts[4] = {{a, 0}, {b + 1, 0}, {0, b + 1}, {0, a}};
        HBRUSH brush = CreateSolidBrush(C);
        HGDIOBJ old = SelectObject(dc, brush);
        Polygon(dc, pts, 4);
        SelectObject(dc, old);
        DeleteObject(brush);
    });
    SelectObject(dc, oldPen);
}

void MirrorHorizontally(TBitmap& Bmp)
{
    GdiFlush();
    for (int y = 0; y < Bmp.Height(); ++y) {
        uint32_t* row = PixelRow(Bmp, y);
        std::reverse(row, row + Bmp.Width());
    }
}

} // namespace

void DrawSmartScaledBitmap(TCanvas* Canvas, TBitmap* Bitmap, const TRect& DestRect, const TRect& SrcRect,
                           TColor TransparentColor, int BorderWidth)
{
    int w = DestRect.Width(), h = DestRect.Height();
    int sw = SrcRect.Width(), sh = SrcRect.Height();
    if (w <= 0 || h <= 0 || Bitmap->Empty())
        return;
    HDC src = Bitmap->Canvas()->Handle();
    if (w == sw && h == sh) {
        BitBlt(Canvas->Handle(), DestRect.left, DestRect.top, w, h, src, 0, 0, SRCCOPY);
        return;
    }
    int border = BorderWidth < 0 ? 6 : BorderWidth;
    int bx = SmartBorder(border, w, sw);
    int by = SmartBorder(border, h, sh);
    // The stretched middle of the picture; a picture that is all border (twice the border wide or high)
    // lends its last border line, so the stretched parts are never left unpainted.
    int midX = bx, midW = sw - 2 * bx, midY = by, midH = sh - 2 * by;
    if (midW <= 0)
        midX = bx - 1, midW = 1;
    if (midH <= 0)
        midY = by - 1, midH = 1;

    TBitmap temp(w, h, pf32bit);
    HDC dc = temp.Canvas()->Handle();
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    if (h == sh) {
        BitBlt(dc, 0, 0, bx, h, src, 0, 0, SRCCOPY);
        BitBlt(dc, w - bx, 0, bx, h, src, sw - bx, 0, SRCCOPY);
    } else {
        int c = std::min(h, sh) / 2;
        BitBlt(dc, 0, 0, bx, c, src, 0, 0, SRCCOPY);
        BitBlt(dc, 0, h - c, bx, c, src, 0, sh - c, SRCCOPY);
        BitBlt(dc, w - bx, 0, bx, c, src, sw - bx, 0, SRCCOPY);
        BitBlt(dc, w - bx, h - c, bx, c, src, sw - bx, sh - c, SRCCOPY);
        Stretch(dc, 0, by, bx, h - 2 * by, src, 0, midY, bx, midH);
        Stretch(dc, w - bx, by, bx, h - 2 * by, src, sw - bx, midY, bx, midH);
    }
    Stretch(dc, bx, 0, w - 2 * bx, by, src, bx, 0, 1, by);
    Stretch(dc, bx, h - by, w - 2 * bx, by, src, bx, sh - by, 1, by);
    Stretch(dc, bx, by, w - 2 * bx, h - 2 * by, src, midX, midY, midW, midH);
    BitBlt(Canvas->Handle(), DestRect.left, DestRect.top, w, h, dc, 0, 0, SRCCOPY);
}

void DrawCheckBoxBitmap(TCanvas* Canvas, TBitmap* Bitmap, const TRect& DestRect, const TRect& SrcRect,
                        TColor TransparentColor)
{
    if (Bitmap->Empty())
        return;
    BitBlt(Canvas->Handle(), 0, 0, DestRect.Width(), DestRect.Height(), Bitmap->Canvas()->Handle(), 0, 0,
           SRCCOPY);
}

void DrawStretchedTransparentBitmap(TCanvas* Canvas, TBitmap* Bitmap, const TRect& DestRect,
                                    const TRect& SrcRect, TColor TransparentColor)
{
    int w = DestRect.Width(), h = DestRect.Height();
    if (w <= 0 || h <= 0 || Bitmap->Empty())
        return;
    TBitmap temp(w, h, pf32bit);
    StretchToTemporary(temp, Bitmap, SrcRect, w, h);
    DrawThroughMask(Canvas->Handle(), 0, 0, temp, w, h, TransparentColor);
}

void DrawTransparentBitmap(TCanvas* Canvas, TBitmap* Bitmap, const TRect& DestRect, const TRect& SrcRect,
                           TColor TransparentColor)
{
    int w = DestRect.Width(), h = DestRect.Height();
    if (w <= 0 || h <= 0 || Bitmap->Empty())
        return;
    TBitmap temp(w, h, pf32bit);
    StretchToTemporary(temp, Bitmap, SrcRect, w, h);
    DrawThroughMask(Canvas->Handle(), DestRect.left, DestRect.top, temp, w, h, TransparentColor);
}

void TileTransparentBitmap(TCanvas* Canvas, TBitmap* Bitmap, const TRect& DestRect, TColor TransparentColor)
{
    int bw = Bitmap->Width(), bh = Bitmap->Height();
    if (bw <= 0 || bh <= 0)
        return;
    for (int y = DestRect.top; y < DestRect.bottom; y += bh) {
        for (int x = DestRect.left; x < DestRect.right; x += bw) {
            TRect tile(x, y, x + std::min(bw, int(DestRect.right) - x),
                       y + std::min(bh, int(DestRect.bottom) - y));
            DrawTransparentBitmap(Canvas, Bitmap, tile, TRect(0, 0, tile.Width(), tile.Height()),
                                  TransparentColor);
        }
    }
}

void PaintParentBackground(TControl* Control, HDC DC, bool InvalidateParent)
{
    TWinControl* parent = Control->Parent();
    if (!parent)
        return;
    int saved = SaveDC(DC);
    POINT org;
    GetViewportOrgEx(DC, &org);
    SetViewportOrgEx(DC, org.x - Control->Left(), org.y - Control->Top(), nullptr);
    IntersectClipRect(DC, 0, 0, parent->ClientWidth(), parent->ClientHeight());
    parent->Perform(WM_ERASEBKGND, WPARAM(DC), 0);
    parent->Perform(WM_PRINTCLIENT, WPARAM(DC), PRF_CLIENT);
    RestoreDC(DC, saved);
    // Our own containers and forms repaint their children themselves; anything else has to be told.
    if (InvalidateParent && !dynamic_cast<TCustomControl*>(parent) && !dynamic_cast<TCustomForm*>(parent))
        parent->Invalidate();
}

void PaintParentBackgroundOnCanvas(TControl* Control, TCanvas* Canvas, bool InvalidateParent)
{
    PaintParentBackground(Control, Canvas->Handle(), InvalidateParent);
}

void PaintGradientRect(TCanvas* Canvas, const TRect& Bounds, TGradientDirection Direction, TColor StartColor,
                       TColor EndColor, uint8_t Steps)
{
    if (Direction != gdHorizontalEnd && Direction != gdVerticalEnd) {
        PaintBandedGradient(Canvas, Bounds, Direction, StartColor, EndColor, Steps);
        return;
    }
    TChannels a = ChannelsOf(StartColor), b = ChannelsOf(EndColor);
    TRIVERTEX v[2] = {
        {Bounds.left, Bounds.top, COLOR16(a.R << 8), COLOR16(a.G << 8), COLOR16(a.B << 8), 0},
        {Bounds.right, Bounds.bottom, COLOR16(b.R << 8), COLOR16(b.G << 8), COLOR16(b.B << 8), 0},
    };
    GRADIENT_RECT r{0, 1};
    GradientFill(Canvas->Handle(), v, 2, &r, 1,
                 Direction == gdHorizontalEnd ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
}

void PaintBandedGradient(TCanvas* Canvas, const TRect& Bounds, TGradientDirection Direction,
                         TColor StartColor, TColor EndColor, uint8_t Steps)
{
    int w = std::abs(Bounds.Width()), h = std::abs(Bounds.Height());
    if (w == 0 || h == 0)
        return;
    bool box = Direction == gdHorizontalBox || Direction == gdVerticalBox || Direction == gdSquareBox ||
               Direction == gdBigSquareBox;
    int skip = Steps <= 8 ? std::max(Steps - 1, 0) : (box ? 256 : 255) / Steps;

    TBitmap bmp(w, h, pf32bit);
    switch (Direction) {
    case gdDiagonalUp:
    case gdDiagonalDown:
        if (ColorToColorRef(StartColor) == ColorToColorRef(EndColor)) {
            Fill(bmp.Canvas()->Handle(), 0, 0, w, h, ColorToColorRef(StartColor));
        } else if (Direction == gdDiagonalUp) {
            PaintDiagonalBands(bmp, StartColor, EndColor, skip);
        } else {
            PaintDiagonalBands(bmp, EndColor, StartColor, skip);
            MirrorHorizontally(bmp);
        }
        break;
    case gdHorizontalEnd:
    case gdHorizontalCenter:
        PaintLinearBands(bmp, true, Direction == gdHorizontalCenter, StartColor, EndColor, skip);
        break;
    case gdVerticalEnd:
    case gdVerticalCenter:
        PaintLinearBands(bmp, false, Direction == gdVerticalCenter, StartColor, EndColor, skip);
        break;
    case gdHorizontalBox:
        PaintBoxBands(bmp, w / 4, 0, StartColor, EndColor, skip);
        break;
    case gdVerticalBox:
        PaintBoxBands(bmp, 0, h / 4, StartColor, EndColor, skip);
        break;
    case gdSquareBox:
        PaintBoxBands(bmp, 0, 0, StartColor, EndColor, skip);
        break;
    case gdBigSquareBox:
        PaintBoxBands(bmp, w / 4, h / 4, StartColor, EndColor, skip);
        break;
    }
    BitBlt(Canvas->Handle(), std::min(Bounds.left, Bounds.right), std::min(Bounds.top, Bounds.bottom), w, h,
           bmp.Canvas()->Handle(), 0, 0, SRCCOPY);
}
