#pragma once
// The graphic (windowless) child controls of a skinned window painted over the background the skin has
// already put on a device context: one routine for the form skin provider and the container adapters.

#include <windows.h>

class TWinControl;

// The visible graphic children of Parent painted onto DC, which shows Parent's client area.
void PaintGraphicChildren(TWinControl* Parent, HDC DC);
