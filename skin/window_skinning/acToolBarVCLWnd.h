#pragma once
// The framework tool bar adapter (TacToolBarVCLWnd): skins a TToolBar through the bar's advanced
// custom-draw events, which it takes over while the skin is active: the bar from its section (default
// "TOOLBAR"), each button from "TOOLBUTTON", with its own hot tracking of the buttons of a raised bar.

#include <windows.h>

#include "framework/ComCtrlsBars.h"
#include "skin/window_skinning/acAdapters.h"

class TacToolBarVCLWnd : public TacMainWnd {
public:
    TacToolBarVCLWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                     const String& SkinSection, bool Repaint = true);
    ~TacToolBarVCLWnd() override;
    void acWndProc(TMessage& Message) override;

    TToolBar* ToolBar = nullptr;
    TToolButton* DroppedButton = nullptr;
    int HotButtonIndex = -1;

    TRect DisplayRect();
    TRect GetButtonRect(int Index);
    int IndexByMouse(TPoint MousePos);
    void PrepareCache();
    void RepaintButton(int Index);
    void WMNCPaint(HDC aDC);
    void OurAdvancedCustomDraw(TToolBar* Sender, const TRect& ARect, TCustomDrawStage Stage,
                               bool& DefaultDraw);
    void OurAdvancedCustomDrawButton(TToolBar* Sender, TToolButton* Button, TCustomDrawState State,
                                     TCustomDrawStage Stage, TTBCustomDrawFlags& Flags, bool& DefaultDraw);

private:
    void SetEvents();
    void ClearEvents();
    bool Skinned();
    // Copies the cache's frame strips around the client rectangle C (window coordinates) to DC.
    void CopyFrameStrips(HDC DC, const TRect& C);
};
