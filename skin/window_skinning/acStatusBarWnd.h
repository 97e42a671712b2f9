#pragma once
// The status bar adapter (TacStatusBarWnd): the bar from its section (default "STATUSBAR"), each part
// framed by the section's panel image or, without one, parted by dividers, and the texts in the section's
// colours cut with "..." to their part.

#include <windows.h>

#include "skin/window_skinning/acAdapters.h"

class TStatusBar;

class TacStatusBarWnd : public TacMainWnd {
public:
    TacStatusBarWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                    const String& SkinSection, bool Repaint = true);
    void acWndProc(TMessage& Message) override;

    // The framework status bar behind the window; there is none for a plain status bar window.
    TStatusBar* StatusBar = nullptr;

    void WMPaint(HDC aDC);
    void WMNCPaint(HDC aDC);
    // These paint into the cache and answer false when an owner-drawn panel's handler freed the bar (its
    // form, this adapter with it): then nothing of the bar or of this adapter is touched any more.
    bool PrepareCache();
    bool PaintPanels();
    bool DrawPanel(int Index, TRect Rect);
    bool InternalDrawPanel(int Index, const String& Text, TRect Rect);
    void DoDrawText(const String& Text, TRect& Rect, UINT Flags);
    TRect PartRect(int Index);
    int PartsCount();
    String PartText(int Index);
    bool SimplePanel();

private:
    // Where the client area starts in the window: the cache holds the whole window, frame included.
    POINT ClientOffset();
    void WMPrint(HDC aDC);
};
