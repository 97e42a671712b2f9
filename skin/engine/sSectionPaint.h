#pragma once
// sSectionPaint: what lies behind a skinned control (its parent's cache bitmap or a colour), and the
// painting of one skin section into a rect of a 32-bit bitmap: background colour, transparency over the
// parent, texture, gradient, corner images and border mask. Runs on every repaint; keeps no state.

#include <windows.h>

#include "framework/Controls.h"
#include "framework/Graphics.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sMaskData.h"
#include "skin/engine/sMessages.h"

class TsSkinManager;
class TsCommonData;

// Asks a window (control) what lies behind it; true when it answered. Without an answer and with the
// caller's PleaseDraw, the window paints itself into Info.DC; otherwise Info gets a colour.
bool QueryWindowBackground(TacBackgroundInfo& Info, HWND Wnd, bool PleaseDraw);
bool QueryControlBackground(TacBackgroundInfo& Info, TControl* Control, bool PleaseDraw);
void BackgroundToCacheInfo(const TacBackgroundInfo& Info, TCacheInfo& CI);

// Section painting. Manager nullptr means the default manager; State 0 normal, above 0 hot; Offset added to
// (CI.X, CI.Y) finds the part of the parent cache under R's origin. Texture and HotTexture -1: looked up by
// name. A FillColor other than the key colour paints the section plain and opaque in that colour.
void PaintSectionBackground(int SkinIndex, const String& SkinSection, const TCacheInfo& CI, TColor FillColor,
                            int HotTexture, int Texture, TsSkinManager* Manager, TBitmap* Bmp, TPoint Offset,
                            TRect R, int State);
void PaintControlBackground(TsCommonData* Data, const TCacheInfo& CI, int State, TBitmap* Bmp, TPoint Offset,
                            TRect R);
void PaintSectionItem(int SkinIndex, const String& SkinSection, const TCacheInfo& CI, int HotTexture,
                      int Texture, TsSkinManager* Manager, TBitmap* Bmp, TPoint Offset, TRect R, int State);
void PaintSectionOnDC(int SkinIndex, const String& SkinSection, const TCacheInfo& CI, TsSkinManager* Manager,
                      HDC DC, TPoint Offset, TRect R, int State);
// The section found by Name (else AltName) painted over all of Bmp, over SrcDC's image at SrcPos when
// given; the section index, -1 when neither name exists.
int PaintSectionByName(TBitmap* Bmp, const String& Name, const String& AltName, HDC SrcDC, TColor FillColor,
                       TPoint SrcPos, TsSkinManager* Manager, int State);
// A section's background with explicit textures, and with an explicit border mask (scroll-bar buttons,
// sliders, tracks); CI is shifted by Offset for the border and back.
void PaintSectionBackgroundByIndexes(int SkinIndex, int TextureIndex, int HotTextureIndex,
                                     TsSkinManager* Manager, TBitmap* Bmp, TPoint Offset, TRect R, int State,
                                     const TCacheInfo& CI);
void PaintSectionByIndexes(int SkinIndex, int MaskIndex, int TextureIndex, int HotTextureIndex,
                           TsSkinManager* Manager, TBitmap* Bmp, TPoint Offset, TRect R, int State,
                           TCacheInfo& CI);
void PaintControlFromSkin(TsCommonData* Data, const TCacheInfo& CI, TBitmap* Bmp, TPoint Offset, TRect R,
                          int State, bool TransparentCorners);

// Texture placement; R returns the part left uncovered, or (-1, -1, -1, -1) when nothing is left.
void DrawTexture(TBitmap* Bmp, TRect& R, TGraphic* Picture, int DrawMode, const TsMaskData& Mask);
void DrawMaskedTexture(TBitmap* Bmp, TRect& R, const TCacheInfo& CI, int DrawMode, const TsMaskData& Mask);
void TilePicture(TCanvas* Canvas, const TRect& R, TGraphic* Picture);
