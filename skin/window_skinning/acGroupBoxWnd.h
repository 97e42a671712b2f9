#pragma once
// Adapters of containers that paint a background behind their children: the group box (TacGroupBoxWnd:
// frame half a caption below the top, caption on the parent's background), the framework panel
// (TacPanelWnd: section by its bevels) and any window shown as its transparent background
// (TacTransPanelWnd).

#include <windows.h>

#include "skin/window_skinning/acAdapters.h"

class TPanel;
class TCanvas;
class TWinControl;

class TacGroupBoxWnd : public TacMainWnd {
public:
    TacGroupBoxWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                   const String& SkinSection, bool Repaint = true);
    void acWndProc(TMessage& Message) override;

    void AC_WMPaint(TMessage& Message);
    void PrepareCache();
    TRect CaptionRect();
    void WriteText(const TRect& R);

private:
    // The parent's background laid into R of the cache; false when the window's place is unknown.
    bool ParentBackgroundInto(const TRect& R);
};

class TacPanelWnd : public TacMainWnd {
public:
    TacPanelWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager, const String& SkinSection,
                bool Repaint = true);
    void acWndProc(TMessage& Message) override;
    virtual void PrepareCache();
    virtual void AC_WMPaint(HDC& aDC);
    void AC_WMNCPaint(HDC aDC);
    void WriteText(TRect R, TCanvas* aCanvas, HDC aDC);

    TPanel* Panel = nullptr;

private:
    bool Container() const;
};

class TacTransPanelWnd : public TacMainWnd {
public:
    using TacMainWnd::TacMainWnd;
    void acWndProc(TMessage& Message) override;
    virtual void AC_WMPaint(TMessage& Message);
};

// The section a panel takes from its bevels and border when its creator names none.
String PanelSectionByBevels(TPanel* Panel);
