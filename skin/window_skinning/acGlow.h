#pragma once
// Glow windows: the soft halo around a hovered control or title button, each a click-through layered
// window filled from a glow image of the skin. All glows live in one list indexed by what AddGlowEffect
// returned; the skin engine and the form skin provider show and remove them.

#include <windows.h>

#include <vector>

#include "framework/Controls.h"

class TForm;
class TBitmap;
class TsSkinManager;

class TacGlowEffect : public TObject {
public:
    explicit TacGlowEffect(TsSkinManager* ASkinManager);
    ~TacGlowEffect() override;

    TsSkinManager* SkinManager = nullptr;
    int MaskIndex = -1;
    int Margin = 0;
    TForm* Wnd = nullptr;
    TBitmap* AlphaBmp = nullptr;
    TWndMethod OldWndProc;

    virtual void CreateAlphaBmp(int Width, int Height);
    // R: the control in screen coordinates; RealRect: its visible part in its own coordinates.
    void Show(const TRect& R, const TRect& RealRect, int Alpha, HWND WndHandle);
    void NewWndProc(TMessage& Message);
    int IntBorderWidth() const { return 2; }

private:
    void FreeWindow();
};

using TacGlowEffects = std::vector<TacGlowEffect*>;
// Removed glows leave a null entry, so an index stays valid for its glow's lifetime.
extern TacGlowEffects GlowEffects;

// The glow's index in GlowEffects, or -1 when nothing is shown (no layered windows, no glow image).
int AddGlowEffect(TRect R, TRect RealRect, const String& SkinSection, TsSkinManager* SkinManager,
                  HWND WndHandle, uint8_t Alpha, int Margin, const String& GlowName);
void RemoveGlowEffect(int Index);
void FreeAllGlowEffects(bool DestroyWindows);
