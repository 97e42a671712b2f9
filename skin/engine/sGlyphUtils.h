#pragma once
// sGlyphUtils: drawing routines of skinned buttons: where a glyph and a caption go inside a button, one
// state frame of a glyph strip drawn into a 32-bit bitmap, 3-D and dotted focus frames, and the window
// classes the dialog skinning leaves alone.

#include <windows.h>

#include "framework/Graphics.h"

class TStringList;

// Sorted; made by InitGlyphUtils ("TApplication", "TfcPopup") and freed by DoneGlyphUtils.
extern TStringList* NeverSkinnedClasses;
void InitGlyphUtils();
void DoneGlyphUtils();
bool IsNeverSkinnedClass(const String& ClassName);

// Layouts: 0 glyph left, 1 glyph right, 2 glyph top, 3 glyph bottom. Alignment: 0 left, 1 right,
// 2 centre. Flags bit 2: right-to-left reading. Spacing and Margin -1 are automatic. GlyphSize and
// TextSize hold (width, height).
void CalcGlyphTextLayout(const TRect& Client, TPoint GlyphSize, TPoint TextSize, uint8_t Flags,
                         TRect& CaptionRect, TPoint& GlyphPos, int Spacing, int Margin, uint8_t Alignment,
                         int Layout);
// One frame of a glyph strip of NumGlyphs frames drawn at Pos in Dst. Kind 0 normal, 1 pressed, 2 hot
// (Shift picks further frames); DisabledFlags 2 grey, 1 half transparent.
void PaintButtonGlyphFrame(TBitmap* Glyph, TBitmap* Dst, const TRect& Pos, int Shift, int BlendPercent,
                           int Kind, uint8_t DisabledFlags, bool Enabled, int NumGlyphs);
// Width nested frames, light at the top and left; R ends as the inner rect and Width as 0.
void DrawFrame3DOnDC(HDC DC, TRect& R, TColor TopLeftColor, int& Width, COLORREF BottomRightColor);
// Every third pixel of the edges in ColorB, the one before it in ColorA.
void DrawDottedFocusFrame(TCanvas* Canvas, const TRect& R, TColor ColorA, TColor ColorB);
