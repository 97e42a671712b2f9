// Stand-ins for the parts of window skinning not built yet (dialogs, effects, glow, menus):
// every call answers as for an unskinned window, so those pieces look and behave as plain ones.

#include "skin/window_skinning/sSkinProvider.h"

#include "skin/engine/sCommonData.h"
#include "skin/engine/sStyleSimply.h"

