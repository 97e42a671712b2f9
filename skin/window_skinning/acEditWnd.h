#pragma once
// The edit and memo adapter: TacEditWnd gives a text-entry control the skin's colours, the section's hot
// look on focus and hover, and skinned bars kept in step with the text; TacBaseWnd is the plain scroll
// adapter under it. Base of the list, combo, grid and tree adapters.

#include "skin/window_skinning/acScrollWnd.h"

class TBrush;

class TacBaseWnd : public TacScrollWnd {
public:
    TacBaseWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager, const String& SkinSection,
               bool Repaint = true);
    void acWndProc(TMessage& Message) override;

protected:
    TacBaseWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager, const String& SkinSection,
               TacDeferAttach Defer);
};

class TacEditWnd : public TacBaseWnd {
public:
    TacEditWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager, const String& SkinSection,
               bool Repaint = true);
    ~TacEditWnd() override;

    // The background colour used for a window without a framework control.
    TColor Color = clWindow;
    // The control's own "FocusColor", kept while the skin gives it the skin's colour.
    TColor FocusColor = clNone;
    int FrameColor = 0;
    TBrush* Brush = nullptr;

    void SaveStdParams() override;
    void RestoreStdParams() override;
    void SetSkinParams() override;
    void acWndProc(TMessage& Message) override;

protected:
    // ThemeOff false keeps the window's visual styles (the descendants that need them say so).
    TacEditWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager, const String& SkinSection,
               TacDeferAttach Defer);
    // The follow-up of a message the inherited handling processed.
    void AfterBase(TMessage& Message);
    // The window's border strips painted from the cache (the skin's frame of the section).
    void PaintBorderFromCache(HDC DC);
    // Whether the window's own border takes the section's frame (a combo box draws its whole face itself).
    virtual bool FramedFromSkin() const { return true; }
};

// Keeps an edit adapter on the owner control's window while the control is skinned.
void SyncEditWnd(TsCommonData* SkinData, TacEditWnd*& Wnd);
// And a plain scroll adapter likewise, with the system's flat bars switched off meanwhile.
void SyncScrollWnd(TsCommonData* SkinData, TacScrollWnd*& Wnd);
// A windowed control made from the system's list box (its window class names a list box).
bool IsListBoxControl(TWinControl* Control);
