#pragma once
// Drawing toolkit of the styled menus: rectangle, colour, font and gradient routines. Stateless; every
// routine takes a canvas (or a bitmap), a rectangle and framework colours. clNone means "no colour".

#include <windows.h>

#include "framework/Exceptions.h"
#include "framework/Graphics.h"

// Raised by the indexed colour properties of the style objects for an index outside their range.
ZV_DECLARE_EXCEPTION(EInvalidPropertyIndex, Exception)
[[noreturn]] void RaiseInvalidPropertyIndex(int Index);

// Named after its unit: the styled controls' gradients have a direction type of the same name.
namespace AdvMenuUtil {
enum TGradientDirection { gdVertical = 0, gdHorizontal = 1 };
}
using AdvMenuUtil::gdHorizontal;
using AdvMenuUtil::gdVertical;
enum TGradientType { gtLeft = 0, gtRight = 1, gtBoth = 2 };

inline int RectWidth(const TRect& R)
{
    return R.right - R.left;
}
inline int RectHeight(const TRect& R)
{
    return R.bottom - R.top;
}

// Turns R into a W x H rectangle centred in R.
void CenterSizeInRect(TRect& R, int W, int H);
// Rect(0, 0, Width, Height) of the bitmap, or an empty rectangle without one.
TRect BitmapBounds(TBitmap* Bitmap);

struct TColorChannels {
    int R, G, B;
};
TColorChannels ColorChannels(TColor Color);
TColor ColorFromChannels(int R, int G, int B, int A = 0);

// A GDI font like Font turned by Angle degrees counter-clockwise; the caller selects and deletes it. In a
// namespace of its own: the styled controls have a font helper of the same name.
namespace AdvMenuUtil {
HFONT CreateRotatedFont(TFont* Font, int Angle);
}

// Linear two-colour gradient over Rect, into Bitmap's pixels (made 32 bits) when given, else on Canvas.
// ToColor clNone gives a solid fill. The last row (column) stops one step short of ToColor.
void FillGradient(TBitmap* Bitmap, TCanvas* Canvas, const TRect& Rect,
                  AdvMenuUtil::TGradientDirection Direction, TColor FromColor, TColor ToColor);
// The part of a gradient over Area that lies inside Clip, in the colours the whole gradient has there.
void FillGradientClipped(TBitmap* Bitmap, TCanvas* Canvas, const TRect& Area,
                         AdvMenuUtil::TGradientDirection Direction, TColor FromColor, TColor ToColor,
                         const TRect& Clip);
void DrawGradientBox(TBitmap* Bitmap, TCanvas* Canvas, const TRect& Rect, bool Fill, TColor BorderColor,
                     AdvMenuUtil::TGradientDirection Direction, TColor Color, TColor ColorTo);
// Upper and lower halves with separate gradients (the lower one only when ColorMirror is set).
void DrawMirrorGradientBox(TBitmap* Bitmap, TCanvas* Canvas, const TRect& Rect, bool Fill, TColor BorderColor,
                           AdvMenuUtil::TGradientDirection Direction, TColor Color, TColor ColorTo,
                           TColor ColorMirror, TColor ColorMirrorTo);
// A separator or splitter line: solid body, gradient ends. gdHorizontal is a horizontal line.
void DrawGradientLine(TBitmap* Bitmap, TCanvas* Canvas, TRect Rect, int Margin, int GradientWidth,
                      TGradientType GradientType, AdvMenuUtil::TGradientDirection Direction, TColor Color,
                      TColor ColorTo);
