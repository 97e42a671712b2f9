#pragma once
// Free drawing routines of the styled controls: fitting a state bitmap into a button (nine-slice, stretched,
// tiled, unscaled) with or without a key colour, copying a parent's image under a see-through control, and
// banded colour gradients. Each call makes and frees its own temporaries; nothing is cached.

#include <cstdint>

#include "framework/Controls.h"
#include "framework/Graphics.h"

enum TGradientDirection {
    gdDiagonalUp,
    gdDiagonalDown,
    gdHorizontalEnd,
    gdHorizontalCenter,
    gdHorizontalBox,
    gdVerticalEnd,
    gdVerticalCenter,
    gdVerticalBox,
    gdSquareBox,
    gdBigSquareBox
};

// The source rectangle of the bitmap routines gives only the size of the picture, which is read from the
// bitmap's top-left, except in DrawStretchedTransparentBitmap and DrawTransparentBitmap.

// Corners unscaled, left and right edges stretched vertically, top and bottom edges made from one pixel
// column, centre stretched both ways; opaque. A negative BorderWidth means 6.
void DrawSmartScaledBitmap(TCanvas* Canvas, TBitmap* Bitmap, const TRect& DestRect, const TRect& SrcRect,
                           TColor TransparentColor, int BorderWidth);
// DestRect's width x height of the bitmap's top-left, unscaled and opaque, at the canvas origin.
void DrawCheckBoxBitmap(TCanvas* Canvas, TBitmap* Bitmap, const TRect& DestRect, const TRect& SrcRect,
                        TColor TransparentColor);
// SrcRect stretched to DestRect's size and drawn at the canvas origin; key-coloured pixels leave the
// canvas as it was.
void DrawStretchedTransparentBitmap(TCanvas* Canvas, TBitmap* Bitmap, const TRect& DestRect,
                                    const TRect& SrcRect, TColor TransparentColor);
// SrcRect stretched into DestRect; key-coloured pixels leave the canvas as it was.
void DrawTransparentBitmap(TCanvas* Canvas, TBitmap* Bitmap, const TRect& DestRect, const TRect& SrcRect,
                           TColor TransparentColor);
// DestRect tiled with the bitmap from its top-left; the last row and column of tiles are cut, not scaled.
void TileTransparentBitmap(TCanvas* Canvas, TBitmap* Bitmap, const TRect& DestRect, TColor TransparentColor);

// Paints what the parent shows under the control (its background, then its client image) into DC, whose
// origin is the control's top-left.
void PaintParentBackground(TControl* Control, HDC DC, bool InvalidateParent);
void PaintParentBackgroundOnCanvas(TControl* Control, TCanvas* Canvas, bool InvalidateParent);

// gdHorizontalEnd and gdVerticalEnd use the system's smooth gradient (start at the top or left); every
// other direction goes to PaintBandedGradient.
void PaintGradientRect(TCanvas* Canvas, const TRect& Bounds, TGradientDirection Direction, TColor StartColor,
                       TColor EndColor, uint8_t Steps);
// Solid bands of merged equal colours, each at least Steps positions long (up to 8 steps; above that
// 255 div Steps), painted off-screen and drawn at Bounds' top-left.
void PaintBandedGradient(TCanvas* Canvas, const TRect& Bounds, TGradientDirection Direction,
                         TColor StartColor, TColor EndColor, uint8_t Steps);
