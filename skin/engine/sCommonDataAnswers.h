#pragma once
// sCommonDataAnswers: how a skinned control answers for itself from its skin state (TsCommonData): the
// default answer to the skin command message, the window messages every skinned control treats alike,
// its background colour and background answer, the section whose font colours its text uses, and the
// copy of its cache bitmap to the screen without its children's areas.

#include <windows.h>

#include "framework/Controls.h"
#include "framework/Graphics.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sMessages.h"

class TsCommonData;
class TsSkinManager;

// True when the command was handled (its answer is in Message.Result).
bool HandleSkinCommand(TMessage& Message, TsCommonData* Data);
// Skin commands plus the messages every skinned control handles alike; true only where handled.
bool HandleCommonMessage(TMessage& Message, TsCommonData* Data);
void GetControlBackground(TsCommonData* Data, TacBackgroundInfo* Info, int State, HWND Wnd);
TColor GetControlColor(TsCommonData* Data, int State, HWND Wnd);
TCacheInfo GetParentCacheInfo(TsCommonData* Data);
TCacheInfo GetWindowParentCacheInfo(HWND Wnd);
int ParentFontSectionIndex(TControl* Control, int DefaultIndex, TsSkinManager* Manager);
bool QueryParentPositional(TsCommonData* Data);
void UpdateHoverGlow(TsCommonData* Data, bool HideIfShown, HWND Wnd);
void CopyCacheExcludingGraphics(TWinControl* Owner, TsCommonData* Data, TRect SrcRect, TRect DstRect, HDC DC,
                                bool FillCorners, int OffsetX, int OffsetY);
void CopyCacheExcludingWindows(HWND Wnd, TsCommonData* Data, TRect SrcRect, TRect DstRect, HDC DC,
                               bool FillCorners, int OffsetX, int OffsetY);
