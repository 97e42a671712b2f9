// Stand-ins for the parts of window skinning not built yet (border windows, dialogs, effects, glow, menus):
// every call answers as for an unskinned window, so those pieces look and behave as plain ones.

#include "skin/window_skinning/sSkinProvider.h"

#include "skin/engine/sCommonData.h"
#include "skin/engine/sStyleSimply.h"

void TacBorderForm::CreateNewForm() {}
void TacBorderForm::PaintAll() {}
int TacBorderForm::OffsetY()
{
    return 0;
}
HRGN TacBorderForm::MakeRgn(int, int)
{
    return nullptr;
}
void TacBorderForm::UpdateExBordersPos(bool, uint8_t) {}

int StartMinimizeAnimation(TsSkinProvider*)
{
    return 0;
}
void PaintFormContent(TBitmap*, TsSkinProvider*) {}

int WindowBorderWidth(HWND Wnd, TacBorderForm*, bool)
{
    const LONG style = GetWindowLongW(Wnd, GWL_STYLE);
    if (style & WS_THICKFRAME)
        return GetSystemMetrics(SM_CXFRAME);
    if (style & (WS_BORDER | WS_DLGFRAME))
        return GetSystemMetrics(SM_CXDLGFRAME);
    return 0;
}

int SysCaptionHeight(TCustomForm* Form)
{
    if (Form && (Form->BorderStyle() == bsToolWindow || Form->BorderStyle() == bsSizeToolWin) &&
        Form->WindowState() != wsMinimized)
        return GetSystemMetrics(SM_CYSMCAPTION);
    return GetSystemMetrics(SM_CYCAPTION);
}

int SkinExTitleHeight(TacBorderForm*)
{
    return 0;
}
int SkinExBorderWidth(TacBorderForm*)
{
    return 0;
}
int BorderFormCaptionOffset(TacBorderForm*)
{
    return 0;
}
void UpdateLayeredBitmap(HWND, TBitmap*, uint8_t, const POINT*) {}
void SetNearlyTransparent(HWND, bool) {}
TForm* MakeCoverForm(HWND)
{
    return nullptr;
}
HRESULT SetDwmWindowAttribute(HWND, DWORD, const void*, DWORD)
{
    return E_NOTIMPL;
}
void InvalidateIconicBitmaps(HWND) {}
bool UpdateIconicThumbnail(HWND, TsSkinProvider*, int, int)
{
    return false;
}
bool UpdateLivePreviewBitmap(HWND, TsSkinProvider*)
{
    return false;
}
