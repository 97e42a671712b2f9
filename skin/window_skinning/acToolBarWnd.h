#pragma once
// The system tool bar adapter (TacToolBarWnd): a "toolbarwindow32" window painted wholly from the skin,
// its background, separators as dividers, buttons from the "TOOLBUTTON" section with their images,
// drop-down arrows and captions, from the window's own button data.

#include <windows.h>

#include <functional>

#include "skin/window_skinning/acAdapters.h"

class TBitmap;

class TacToolBarWnd : public TacMainWnd {
public:
    using TacMainWnd::TacMainWnd;
    void acWndProc(TMessage& Message) override;

    TRect ClientRect;
    int BorderWidth = 0;
    int HotBtn = -1;

    int Count();
    TRect ButtonRect(int Index);
    TRect GetButtonRect(int Index);
    void AC_WMNCPaint(TMessage& Message);
    void PrepareCache();
    void AC_WMPaint(TMessage& Message);
    void AC_WMPrint(TMessage& Message);
    void DrawButtons(TBitmap* Bmp);
    void DrawBtn(int Index, TRect R, HDC DC);

private:
    bool ParentUpdating();
};

// A button caption split for two lines: words before the last two that fit go on the first line. Both
// empty when the caption is shown as one block instead. Width measures a text in pixels.
struct TacCaptionLines {
    String First, Second;
};
TacCaptionLines SplitToolButtonCaption(const String& Text, int ButtonWidth,
                                       const std::function<int(const String&)>& Width);
