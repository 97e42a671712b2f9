#pragma once
// The speed button handler (TacSpeedButtonHandler): a windowless button control painted from its skin
// section through its WindowProc, with glyph and caption laid out by its Layout, Margin and Spacing. The
// button's own properties are read by name, so any speed button that publishes them is served.

#include <windows.h>

#include <memory>

#include "framework/Controls.h"

class TsCommonData;
class TsSkinManager;
class TBitmap;
struct TacSpeedLink;
class TacSpeedWatch;

// Glyph placement, as the buttons publish it.
enum TacButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

class TacSpeedButtonHandler : public TObject {
public:
    TacSpeedButtonHandler(TControl* Btn, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                          const String& SkinSection, bool Repaint = true);
    ~TacSpeedButtonHandler() override;

    TRect WndRect;
    SIZE WndSize{0, 0};
    POINT WndPos{0, 0};
    TRect ParentRect;
    HWND ParentWnd = nullptr;
    TControl* Ctrl = nullptr;
    TWndMethod OldWndProc;
    void* OldProc = nullptr;
    TsSkinManager* SkinManager = nullptr;
    TsCommonData* SkinData = nullptr;
    bool Destroyed = false;
    void* NewWndProcInstance = nullptr;

    virtual void acWndProc(TMessage& Message);
    LRESULT CallPrevWndProc(TControl* Control, UINT Msg, WPARAM WParam, LPARAM& LParam);
    void AC_WMPaint(TMessage& Message);
    void PrepareCache();
    void DrawCaption();
    void DrawGlyph();
    String Caption();
    TRect ImgRect();
    int GlyphHeight();
    int GlyphWidth();
    TRect CaptionRect();
    SIZE TextRectSize();
    void DoDrawText(TRect& Rect, UINT Flags);
    int CurrentState();

private:
    void GiveBack();
    void ControlGone();
    TBitmap* Glyph();
    int IntProp(const wchar_t* Name, int Default);
    std::shared_ptr<TacSpeedLink> FLink;
    TacSpeedWatch* FWatch = nullptr;
    friend class TacSpeedWatch;
};
