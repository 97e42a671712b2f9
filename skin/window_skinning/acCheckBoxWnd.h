#pragma once
// The check box and radio button adapter: the whole control from its section (default "CHECKBOX"), the
// check mark from the skin's GLOBALINFO glyph images, the caption in the section's colours. Owner-drawn
// buttons keep their own drawing and get only their background.

#include <windows.h>

#include "skin/window_skinning/acAdapters.h"

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// The style of the window painted last by the check box (and track bar) adapters; a check-box paint
// stores its own before it reads the button type from it.
extern DWORD LastPaintedStyle;

class TacCheckBoxWnd : public TacMainWnd {
public:
    TacCheckBoxWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                   const String& SkinSection, bool Repaint = true);
    void acWndProc(TMessage& Message) override;

    bool OwnerDraw = false;

    void AC_WMPaint(TMessage& Message);
    void PrepareCache();
    void DrawCheckText();
    TRect CheckRect();
    int CtlState();
    int16_t GlyphMaskIndex(TCheckBoxState State);
    TRect SkinCheckRect(int i);
    int SkinGlyphWidth(int i);
    int SkinGlyphHeight(int i);
    void DrawSkinGlyph(int i);
    TCheckBoxState State();

private:
    void PaintNow() { SendMessageW(CtrlHandle, WM_PAINT, 0, 0); }
};
