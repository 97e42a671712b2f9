#pragma once
// The tab and page control adapters: TacTabControlWnd paints a tab control's page area and tabs from the
// skin's page-control and tab sections (captions turned for side tabs) and skins its scroll arrows;
// TacPageControlWnd adds a TacPageWnd to each page of a framework page control, which shows the page as
// its parent's background.

#include <windows.h>

#include "framework/ComCtrls.h"
#include "skin/window_skinning/acAdapters.h"

class TacSpinWnd;
class TBitmap;
class TTabSheet;
struct TCacheInfo;

class TacTabControlWnd : public TacMainWnd {
public:
    TacTabControlWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                     const String& SkinSection, bool Repaint = true);
    ~TacTabControlWnd() override;
    void acWndProc(TMessage& Message) override;
    virtual TRect ClientRect();
    virtual TRect PageRect();

    // The adapter of the control's scroll arrows, nullptr while it shows none.
    TacSpinWnd* BtnSW = nullptr;

    void AC_WMPaint(TMessage& Message);
    int TabCount();
    int ActiveTabIndex();
    TRect TabRect(int Index);
    TRect TabsRect();
    int TabRow(int TabIndex);
    TTabPosition TabPosition();
    TTabStyle Style();
    TRect SkinTabRect(int Index, bool Active);
    void CheckUpDown();
    void DrawSkinTabs(const TCacheInfo& CI);
    void DrawSkinTab(int Index, int State, TBitmap* Bmp, POINT OffsetPoint);
    void DrawSkinTab(int Index, int State, HDC DC);
    // The section that paints the page area now, by the tab position.
    String PageSection();

protected:
    bool Skinned();
};

class TacPageControlWnd : public TacTabControlWnd {
public:
    TacPageControlWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                      const String& SkinSection, bool Repaint = true);
    // Its page adapters go with it.
    ~TacPageControlWnd() override;
    void acWndProc(TMessage& Message) override;
    void InitPages(bool Skinned);
};

class TacPageWnd : public TacMainWnd {
public:
    TacPageWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager, const String& SkinSection,
               bool Repaint = true);
    void acWndProc(TMessage& Message) override;
    void AC_WMEraseBKGnd(HDC DC);
    void PrepareCache() {}
    TTabPosition TabPosition();

    TTabSheet* Page = nullptr;
    TacPageControlWnd* Owner = nullptr; // the page control adapter that made it
};

// The page adapters made by the page control adapters; each lives until its page control adapter goes, its
// page's window has gone and the pages are looked at again, or FreePageAdapters.
int PageAdapterCount();
void FreePageAdapters();
