/*
 * Computes and paints two-colour gradients for menus, with small rectangle, colour and font
 * helpers alongside. The box and line painters split their rectangle into bands and hand each to
 * FillGradient, which writes 32-bit pixels straight into a bitmap if one is given and otherwise
 * draws with the canvas pen or brush. Colours are split into channels, interpolated in integers
 * and packed again, with red and blue swapped for bitmap pixels. Borders go through the canvas
 * even when a bitmap takes the fill, and the canvas keeps the last pen and brush settings.
 */
#include "popup_menus/AdvMenuUtil.h"

#include <algorithm>
#include <cstring>

void RaiseInvalidPropertyIndex(int Index)
{
    throw EInvalidPropertyIndex(Format(L"Invalid property index %d.", {Index}));
}

// The right and bottom edges are computed first because they still need the old left and top. With
// left 10, right 30 and W 10, right becomes (10 + 30 + 10) / 2 = 25 and left 15.
void CenterSizeInRect(TRect& R, int W, int H)
{
    R.right = (R.left + R.right + W) / 2;
    R.bottom = (R.top + R.bottom + H) / 2;
    R.left = R.right - W;
    R.top = R.bottom - H;
}

TRect BitmapBounds(TBitmap* Bitmap)
{
    if (!Bitmap)
        return TRect();
    return TRect(0, 0, Bitmap->Width(), Bitmap->Height());
}

// System colours are resolved to real RGB before the split; red sits in the lowest byte.
TColorChannels ColorChannels(TColor Color)
{
    uint32_t rgb = uint32_t(ColorToRGB(Color));
    return {int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)};
}

// Each channel is cut to its low 8 bits, not clamped, so 256 becomes 0. Callers must pass values
// from 0 to 255.
TColor ColorFromChannels(int R, int G, int B, int A)
{
    return TColor(uint32_t(uint8_t(R)) | uint32_t(uint8_t(G)) << 8 | uint32_t(uint8_t(B)) << 16 |
                  uint32_t(uint8_t(A)) << 24);
}

HFONT AdvMenuUtil::CreateRotatedFont(TFont* Font, int Angle)
{
    LOGFONTW lf{};
    lf.lfHeight = Font->Height();
    // GDI measures escapement in tenths of a degree, so 90 degrees becomes 900.
    lf.lfEscapement = Angle * 10;
    lf.lfWeight = (Font->Style() & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (Font->Style() & fsItalic) ? 1 : 0;
    lf.lfUnderline = (Font->Style() & fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = (Font->Style() & fsStrikeOut) ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    // Copies at most LF_FACESIZE - 1 characters plus the terminator, so a longer face name is
    // truncated instead of overrunning the array.
    lstrcpynW(lf.lfFaceName, Font->Name().c_str(), LF_FACESIZE);
    lf.lfPitchAndFamily = Font->Pitch() == fpVariable ? VARIABLE_PITCH
                          : Font->Pitch() == fpFixed  ? FIXED_PITCH
                                                      : 0;
    return CreateFontIndirectW(&lf);
}

namespace {

// Colour at step T of N. Multiplying before dividing keeps the fraction: from 100 with delta 50,
// step 1 of 4 gives 100 + 50 / 4 = 112. N must not be zero, and T must stay within 0 to N for the
// channels to stay between the two end colours.
TColor Blend(const TColorChannels& From, const TColorChannels& Delta, int T, int N)
{
    return ColorFromChannels(From.R + Delta.R * T / N, From.G + Delta.G * T / N, From.B + Delta.B * T / N);
}

// A 32-bit bitmap pixel has blue in its lowest byte, the reverse of TColor, so pure red 0x0000FF
// becomes 0xFF0000.
uint32_t PixelOf(TColor Color)
{
    TColorChannels c = ColorChannels(Color);
    return uint32_t(c.B) | uint32_t(c.G) << 8 | uint32_t(c.R) << 16;
}

// Fills columns Left up to but not including Right. There is no bounds check here: the bitmap must
// already be 32-bit, Y and the columns inside it, and Left no greater than Right.
void FillBitmapRow(TBitmap* Bitmap, int Y, int Left, int Right, uint32_t Pixel)
{
    auto* row = static_cast<uint32_t*>(Bitmap->ScanLine(Y));
    std::fill(row + Left, row + Right, Pixel);
}

// Keeps the bitmap writes inside the picture whatever rectangle a caller hands in.
TRect ClipToBitmap(TBitmap* Bitmap, const TRect& R)
{
    return TRect(std::max<int>(R.left, 0), std::max<int>(R.top, 0), std::min(R.right, LONG(Bitmap->Width())),
                 std::min(R.bottom, LONG(Bitmap->Height())));
}

} // namespace

void FillGradient(TBitmap* Bitmap, TCanvas* Canvas, const TRect& Rect,
                  AdvMenuUtil::TGradientDirection Direction, TColor FromColor, TColor ToColor)
{
    // The row writes below treat each pixel as a uint32_t, so the format has to be changed before
    // any ScanLine call.
    if (Bitmap && Bitmap->PixelFormat() != pf32bit)
        Bitmap->SetPixelFormat(pf32bit);
    bool solid = ToColor == clNone || FromColor == ToColor;
    if (solid) {
        if (Bitmap) {
            TRect r = ClipToBitmap(Bitmap, Rect);
            uint32_t px = PixelOf(FromColor);
            // Clipping a rectangle that lies wholly beside the bitmap can leave right below left,
            // for example 50 to 40. The std::max turns that into an empty span, since std::fill
            // needs an ordered range.
            for (int y = r.top; y < r.bottom; ++y)
                FillBitmapRow(Bitmap, y, r.left, std::max(r.left, r.right), px);
        } else {
            Canvas->Brush()->SetStyle(bsSolid);
            Canvas->Brush()->SetColor(FromColor);
            Canvas->FillRect(Rect);
        }
        return;
    }
    if (RectHeight(Rect) <= 0)
        return;
    TColorChannels from = ColorChannels(FromColor), to = ColorChannels(ToColor);
    TColorChannels delta{to.R - from.R, to.G - from.G, to.B - from.B};
    if (Direction == gdVertical) {
        int n = RectHeight(Rect);
        for (int y = Rect.top; y < Rect.bottom; ++y) {
            // The step counts from the unclipped top, so rows cut off by the bitmap edge don't
            // shift the colours of the rest. Over 4 rows, a channel going from 0 to 100 takes 0,
            // 25, 50 and 75.
            TColor c = Blend(from, delta, y - Rect.top, n);
            if (Bitmap) {
                if (y < 0 || y >= Bitmap->Height())
                    continue;
                TRect r = ClipToBitmap(Bitmap, Rect);
                if (r.right > r.left)
                    FillBitmapRow(Bitmap, y, r.left, r.right, PixelOf(c));
            } else {
                Canvas->Pen()->SetColor(c);
                Canvas->Pen()->SetWidth(1);
                Canvas->MoveTo(Rect.left, y);
                // LineTo leaves out its end point, so the line stops at the last column inside
                // Rect.
                Canvas->LineTo(Rect.left + RectWidth(Rect), y);
            }
        }
        return;
    }
    int n = RectWidth(Rect);
    if (n <= 0)
        return;
    if (Bitmap) {
        TRect r = ClipToBitmap(Bitmap, Rect);
        if (r.IsEmpty())
            return;
        // All rows of a horizontal gradient are alike, so the colours are computed once for the
        // first visible row and copied to the others.
        auto* first = static_cast<uint32_t*>(Bitmap->ScanLine(r.top));
        for (int x = r.left; x < r.right; ++x)
            first[x] = PixelOf(Blend(from, delta, x - Rect.left, n));
        for (int y = r.top + 1; y < r.bottom; ++y)
            std::memcpy(static_cast<uint32_t*>(Bitmap->ScanLine(y)) + r.left, first + r.left,
                        size_t(r.right - r.left) * 4);
        return;
    }
    for (int x = Rect.left; x < Rect.right; ++x) {
        Canvas->Pen()->SetColor(Blend(from, delta, x - Rect.left, n));
        Canvas->Pen()->SetWidth(1);
        Canvas->MoveTo(x, Rect.top);
        Canvas->LineTo(x, Rect.bottom);
    }
}

void FillGradientClipped(TBitmap* Bitmap, TCanvas* Canvas, const TRect& Area,
                         AdvMenuUtil::TGradientDirection Direction, TColor FromColor, TColor ToColor,
                         const TRect& Clip)
{
    TRect c(std::max(Clip.left, Area.left), std::max(Clip.top, Area.top), std::min(Clip.right, Area.right),
            std::min(Clip.bottom, Area.bottom));
    if (c.right <= c.left || c.bottom <= c.top)
        return;
    // Must happen before the channels are split, or clNone would be blended as if it were a real
    // colour. Equal ends give a zero delta, and FillGradient then takes its solid path.
    if (ToColor == clNone)
        ToColor = FromColor;
    bool horizontal = Direction == gdHorizontal;
    // Cannot be zero here: the non-empty intersection lies inside Area.
    int n = horizontal ? RectWidth(Area) : RectHeight(Area);
    int s1 = horizontal ? c.left - Area.left : c.top - Area.top;
    int s2 = horizontal ? c.right - Area.left : c.bottom - Area.top;
    TColorChannels from = ColorChannels(FromColor), to = ColorChannels(ToColor);
    TColorChannels delta{to.R - from.R, to.G - from.G, to.B - from.B};
    // The visible part is drawn as a gradient of its own between the colours at its two edges. For
    // an Area 100 wide, a Clip from 25 to 75 and a channel from 0 to 200, it runs from 50 to 150.
    // Integer rounding can make a channel differ slightly from the full gradient.
    FillGradient(Bitmap, Canvas, c, Direction, Blend(from, delta, s1, n), Blend(from, delta, s2, n));
}

void DrawGradientBox(TBitmap* Bitmap, TCanvas* Canvas, const TRect& Rect, bool Fill, TColor BorderColor,
                     AdvMenuUtil::TGradientDirection Direction, TColor Color, TColor ColorTo)
{
    if (Fill && Color != clNone)
        FillGradient(Bitmap, Canvas, Rect, Direction, Color, ColorTo);
    // Drawn after the fill so that the frame stays on top.
    if (BorderColor != clNone) {
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(BorderColor);
        Canvas->FrameRect(Rect);
    }
}

void DrawMirrorGradientBox(TBitmap* Bitmap, TCanvas* Canvas, const TRect& Rect, bool Fill, TColor BorderColor,
                           AdvMenuUtil::TGradientDirection Direction, TColor Color, TColor ColorTo,
                           TColor ColorMirror, TColor ColorMirrorTo)
{
    if (Fill && Color != clNone) {
        if (ColorMirror != clNone) {
            // With an odd height the lower half gets the extra row: height 5 splits into 2 and 3.
            int mid = Rect.top + RectHeight(Rect) / 2;
            FillGradient(Bitmap, Canvas, TRect(Rect.left, Rect.top, Rect.right, mid), Direction, Color,
                         ColorTo);
            FillGradient(Bitmap, Canvas, TRect(Rect.left, mid, Rect.right, Rect.bottom), Direction,
                         ColorMirror, ColorMirrorTo);
        } else {
            FillGradient(Bitmap, Canvas, Rect, Direction, Color, ColorTo);
        }
    }
    // Fill is false, so this call only adds the border.
    DrawGradientBox(Bitmap, Canvas, Rect, false, BorderColor, Direction, Color, ColorTo);
}

void DrawGradientLine(TBitmap* Bitmap, TCanvas* Canvas, TRect R, int Margin, int GradientWidth,
                      TGradientType GradientType, AdvMenuUtil::TGradientDirection Direction, TColor Color,
                      TColor ColorTo)
{
    // ColorTo also serves as a start colour below, and FillGradient gives clNone its special
    // meaning only as the end colour.
    if (ColorTo == clNone)
        ColorTo = Color;
    int g = GradientWidth;
    if (Direction == gdHorizontal) {
        R.left += Margin;
        R.right -= Margin;
        int w = RectWidth(R);
        // The solid body is drawn only when the gradient leaves room for it. With R from 0 to 100,
        // Margin 10 and GradientWidth 30, gtLeft puts the gradient at 10 to 40 and the body at 40
        // to 90.
        if (g < w) {
            switch (GradientType) {
            case gtLeft:
                FillGradient(Bitmap, Canvas, TRect(R.left + g, R.top, R.right, R.bottom), gdHorizontal,
                             ColorTo, clNone);
                break;
            case gtRight:
                FillGradient(Bitmap, Canvas, TRect(R.left, R.top, R.right - g, R.bottom), gdHorizontal,
                             ColorTo, clNone);
                break;
            // Here the body takes Color and both ends fade out to ColorTo, the reverse of the
            // one-sided types. Each end gets half of g.
            case gtBoth:
                FillGradient(Bitmap, Canvas, TRect(R.left + g / 2, R.top, R.right - g / 2, R.bottom),
                             gdHorizontal, Color, clNone);
                break;
            }
        } else {
            g = w;
        }
        // Reached with zero when no gradient is wanted, or when the margins use up the whole
        // width.
        if (g <= 0)
            return;
        switch (GradientType) {
        case gtLeft:
            FillGradient(Bitmap, Canvas, TRect(R.left, R.top, R.left + g, R.bottom), gdHorizontal, Color,
                         ColorTo);
            break;
        case gtRight:
            FillGradient(Bitmap, Canvas, TRect(R.right - g, R.top, R.right, R.bottom), gdHorizontal, ColorTo,
                         Color);
            break;
        case gtBoth:
            FillGradient(Bitmap, Canvas, TRect(R.left, R.top, R.left + g / 2, R.bottom), gdHorizontal,
                         ColorTo, Color);
            FillGradient(Bitmap, Canvas, TRect(R.right - g / 2, R.top, R.right, R.bottom), gdHorizontal,
                         Color, ColorTo);
            break;
        }
        return;
    }
    R.top += Margin;
    R.bottom -= Margin;
    // The ends are g / 2 tall below, so doubling makes each one GradientWidth rows tall when there
    // is room.
    if (GradientType == gtBoth)
        g *= 2;
    int h = RectHeight(R);
    if (g < h) {
        switch (GradientType) {
        // On a vertical line gtLeft places the gradient at the bottom and gtRight at the top, with
        // Color at the outer edge.
        case gtLeft:
            FillGradient(Bitmap, Canvas, TRect(R.left, R.top, R.right, R.bottom - g), gdVertical, ColorTo,
                         clNone);
            break;
        case gtRight:
            FillGradient(Bitmap, Canvas, TRect(R.left, R.top + g, R.right, R.bottom), gdVertical, ColorTo,
                         clNone);
            break;
        case gtBoth:
            FillGradient(Bitmap, Canvas, TRect(R.left, R.top + g / 2, R.right, R.bottom - g / 2), gdVertical,
                         Color, clNone);
            break;
        }
    } else {
        // Limits the gradient to the line's height: a doubled g of 20 on 12 rows becomes 12,
        // giving two ends of 6 rows and no body.
        g = h;
    }
    if (g <= 0)
        return;
    switch (GradientType) {
    case gtLeft:
        FillGradient(Bitmap, Canvas, TRect(R.left, R.bottom - g, R.right, R.bottom), gdVertical, ColorTo,
                     Color);
        break;
    case gtRight:
        FillGradient(Bitmap, Canvas, TRect(R.left, R.top, R.right, R.top + g), gdVertical, Color, ColorTo);
        break;
    case gtBoth:
        FillGradient(Bitmap, Canvas, TRect(R.left, R.top, R.right, R.top + g / 2), gdVertical, ColorTo,
                     Color);
        FillGradient(Bitmap, Canvas, TRect(R.left, R.bottom - g / 2, R.right, R.bottom), gdVertical, Color,
                     ColorTo);
        break;
    }
}
