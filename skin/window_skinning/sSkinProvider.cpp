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

void SetNearlyTransparent(HWND, bool) {}
