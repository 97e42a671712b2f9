#pragma once
// The graphic (windowless) child controls of a skinned window painted over the background the skin has
// already put on a device context: one routine for the form skin provider and the container adapters.

#include <windows.h>

#include "framework/Graphics.h"

class TWinControl;

// The visible graphic children of Parent painted onto DC, which shows Parent's client area moved by Offset.
// The children paint into one off-screen bitmap over what lies behind them, so none flickers, and a child
// that throws leaves the others painted. With CheckVisible, nothing is painted for a hidden Parent. A DC
// that shows nothing only marks Parent half visible. A call made while one runs returns at once.
void PaintGraphicChildren(HDC DC, TWinControl* Parent, bool CheckVisible, TPoint Offset);
