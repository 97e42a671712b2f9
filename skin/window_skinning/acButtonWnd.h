#pragma once
// The push-button adapters: TacBtnWnd paints a plain "button" window from its skin section (state 0
// normal, 1 hot or default, 2 pressed) into its cache and copies it once; TacButtonWnd does the same for
// a framework TButton. Also the painting helpers the other control adapters share with them.

#include <windows.h>

#include <optional>

#include "skin/window_skinning/acAdapters.h"

class TButton;
class TControl;
class TCanvas;
class TBitmap;

// The window's own font (WM_GETFONT, the system font when it has none) given to the canvas.
void CanvasTakeWindowFont(TCanvas* Canvas, HWND Wnd);
// The font a control's window draws its texts with, at the screen's resolution, given to the canvas, in the
// colour of the control's font when the window has a framework control (Owner).
void CanvasTakeControlFont(TCanvas* Canvas, HWND Wnd, TControl* Owner);
// The size Text takes written with the canvas's font as DrawText lays it out with Flags within Width (0:
// no limit): measured with that font selected, whatever the canvas's device context held, and a single
// line as wide as its glyphs are inked, which under Wine may be wider than DrawText reckons.
SIZE CanvasTextRectSize(TCanvas* Canvas, const String& Text, UINT Flags, int Width = 0);
// The disabled look of a finished control image: 40 % of it over 60 % of what lies behind the window
// (the parent's bitmap under it, or the parent's colour).
void ApplyAdapterDisabledLook(TBitmap* Cache, HWND Wnd, POINT WndPos);
// The device context a paint message brings, or the window's own; released by its destructor when the
// adapter obtained it. A right-to-left window's is laid out as the window is seen while it lives.
class TacPaintDC {
public:
    TacPaintDC(HWND Wnd, WPARAM MessageDC, bool WholeWindow = false);
    ~TacPaintDC();
    TacPaintDC(const TacPaintDC&) = delete;
    TacPaintDC& operator=(const TacPaintDC&) = delete;
    HDC DC() const { return FDC; }

private:
    HWND FWnd;
    HDC FDC;
    bool FOwned;
    std::optional<TacDrawnAsSeen> FAsSeen;
};

class TacBtnWnd : public TacMainWnd {
public:
    TacBtnWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager, const String& SkinSection,
              bool Repaint = true);

    void RestoreStdParams() override { TacMainWnd::RestoreStdParams(); }
    void SetSkinParams() override { TacMainWnd::SetSkinParams(); }
    void acWndProc(TMessage& Message) override;
    virtual void DrawCaption();
    virtual void DrawGlyph() {}
    virtual SIZE GlyphSize() { return {0, 0}; }
    virtual void DoDrawText(TRect& Rect, UINT Flags);
    virtual TRect CaptionRect();
    virtual int MaxCaptionWidth();
    virtual SIZE TextRectSize();
    // The DrawText flags that break the caption into lines, or keep it on one.
    UINT LineBreakFlags();
    virtual void PrepareCache();

    void AC_WMPaint(TMessage& Message);
    int CurrentState();
    DWORD CtrlStyle() const;
    bool Down() const;
    void Repaint();
    // True while the repaint of scDeactivated runs: the manager still names this window active then.
    bool FDeactivating = false;
};

// A framework bit button: its Glyph (a strip of NumGlyphs frames), Layout, Margin and Spacing are read by
// name from the control, as published.
class TacBitBtnWnd : public TacBtnWnd {
public:
    using TacBtnWnd::TacBtnWnd;
    void DrawGlyph() override;
    SIZE GlyphSize() override;
    TRect CaptionRect() override;
    int MaxCaptionWidth() override;
    TRect GlyphRect();

    HBITMAP hBmp = nullptr;
    HICON hIco = nullptr;

private:
    TBitmap* Glyph();
    int IntProp(const wchar_t* Name, int Default);
};

// A framework button. Its image list and image properties (Images, ImageIndex, HotImageIndex,
// PressedImageIndex, SelectedImageIndex, DisabledImageIndex, ImageAlignment, ImageMargins) are read by
// name where the button publishes them; a button without them shows no image.
enum TacImageAlignment { iaLeft, iaRight, iaTop, iaBottom, iaCenter };

class TCustomImageList;

class TacButtonWnd : public TacBtnWnd {
public:
    TacButtonWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                 const String& SkinSection, bool Repaint = true);
    void DrawGlyph() override;
    SIZE GlyphSize() override;
    TRect CaptionRect() override;
    bool HaveImage();
    int GlyphIndex();
    TRect GlyphRect();

    // The framework button; nullptr when the skin state has no owner control.
    TButton* Btn = nullptr;

private:
    TCustomImageList* Images();
    int IntProp(const wchar_t* Name, int Default);
    int Margin(const wchar_t* Side);
};
