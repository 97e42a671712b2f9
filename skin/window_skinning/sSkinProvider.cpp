// Stand-ins for the parts of window skinning not built yet (border windows, dialogs, effects, glow, menus):
// every call answers as for an unskinned window, so those pieces look and behave as plain ones.

#include "skin/window_skinning/sSkinProvider.h"

#include "skin/engine/sCommonData.h"
#include "skin/engine/sStyleSimply.h"

std::vector<TObject*> HookedDialogList;
HHOOK CbtHookHandle = nullptr;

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

void TacDialogWnd::PaintAll() {}
int TacDialogWnd::OffsetX()
{
    return 0;
}
int TacDialogWnd::OffsetY()
{
    return 0;
}
int TacDialogWnd::CaptionHeight(bool)
{
    return 0;
}
TRect TacDialogWnd::ShadowSize()
{
    return TRect(0, 0, 0, 0);
}
void TacDialogWnd::UpdateWindowRegion(bool) {}

bool TacProvider::PrintHwndControls(HWND, HDC)
{
    return false;
}

void SetNearlyTransparent(HWND, bool) {}
LRESULT CALLBACK DialogCbtHookProc(int Code, WPARAM WParam, LPARAM LParam)
{
    return CallNextHookEx(CbtHookHandle, Code, WParam, LParam);
}

int MessageBoxDlg(const String& Text, int DialogType, UINT Buttons, int)
{
    static const UINT icons[] = {MB_ICONWARNING, MB_ICONERROR, MB_ICONINFORMATION, MB_ICONQUESTION};
    const UINT icon = DialogType >= 0 && DialogType < 4 ? icons[DialogType] : 0;
    return Application->MessageBox(Text, Application->Title(), Buttons | icon);
}
