#pragma once
// sBorders: the frame of a skinned window or control: its border image painted into the control's cache
// and copied to the screen as a ring, pictures copied by nine pieces with fixed corners, the see-through
// corner pixels of a border image as rects for window regions, and graphic children kept out of a clip.

#include <windows.h>

#include <vector>

#include "framework/Graphics.h"
#include "skin/engine/sMaskData.h"

class TWinControl;
class TsCommonData;

using TAOR = std::vector<TRect>;

// Paints the control's border image into its cache at R and copies the border ring to DC; InnerRect
// receives R without the border.
void PaintSkinnedBorder(HDC DC, TRect R, int BorderWidth, TRect& InnerRect, int State, TsCommonData* Data);
// Copies the ring of BorderWidth pixels around (X, Y, Width, Height) from SrcDC at (SrcX, SrcY) to DC.
void CopyBorderStrips(HDC DC, int X, int Y, int Width, int Height, HDC SrcDC, int SrcX, int SrcY,
                      int BorderWidth);
// Src's SrcRect into Dst's DstRect by nine pieces: corners keep their size (thinned to MaxMargins), sides
// and centre are tiled (mode 0) or stretched (mode 1); SideModes holds the modes of the four sides.
void DrawBitmapByMargins(TBitmap* Dst, TBitmap* Src, TRect DstRect, bool DrawCenter, int CenterMode,
                         TRect SideModes, TRect MaxMargins, TRect Margins, TRect SrcRect);
// Appends one-pixel-high rects for the key-coloured pixels of the image's top (or bottom) corners, placed
// for a window Width pixels wide from row Y on.
void AddMaskCornerRects(TAOR& Rects, int Width, const TsMaskData& Mask, bool Bottom, int Y);
// Takes every visible graphic child of Control out of DC's clip region.
void ExcludeGraphicChildren(HDC DC, TWinControl* Control, int OffsetY, int OffsetX);
