#pragma once
// Adapters of the static windows of system dialogs: text labels (TacStaticWnd), hyperlinks (TacLinkWnd),
// icons and bitmaps (TacIconWnd) and windows with a sunken edge (TacEdgeWnd), each painted over its skin
// section from its cache.

#include <windows.h>

#include "skin/window_skinning/acAdapters.h"

class TBitmap;

class TacStaticWnd : public TacMainWnd {
public:
    using TacMainWnd::TacMainWnd;
    void acWndProc(TMessage& Message) override;
    virtual void AC_WMPaint(TMessage& Message);
    // True when the cache holds an image to copy.
    virtual bool PaintText();

protected:
    void RedrawNow();
};

class TacLinkWnd : public TacStaticWnd {
public:
    using TacStaticWnd::TacStaticWnd;
    void acWndProc(TMessage& Message) override;
    bool PaintText() override;
};

class TacIconWnd : public TacStaticWnd {
public:
    TacIconWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager, const String& SkinSection,
               bool Repaint = true);
    ~TacIconWnd() override;
    bool PaintText() override;

    bool IsBmp = false;
    // A copy of the window's bitmap: the bitmap itself stays the window's, which paints with it after us.
    TBitmap* FBmp = nullptr;
};

class TacEdgeWnd : public TacStaticWnd {
public:
    using TacStaticWnd::TacStaticWnd;
    void acWndProc(TMessage& Message) override;
    void AC_WMPaint(TMessage& Message) override;
};

// The link text as it is shown: every "<A>" and "</A>" taken out, other tags left.
String LinkDisplayText(const String& Text);
