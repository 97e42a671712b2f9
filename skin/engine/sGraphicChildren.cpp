// The graphic child controls of a skinned window painted over its skinned background, each at its place and
// clipped to its bounds.

#include "skin/engine/sGraphicChildren.h"

#include "framework/Controls.h"

void PaintGraphicChildren(TWinControl* Parent, HDC DC)
{
    if (!Parent || !DC)
        return;
    for (int i = 0; i < Parent->ControlCount(); ++i) {
        TControl* c = Parent->Controls(i);
        if (dynamic_cast<TWinControl*>(c) || !c->Visible())
            continue;
        RECT r = c->BoundsRect();
        if (!RectVisible(DC, &r))
            continue;
        const int saved = SaveDC(DC);
        OffsetViewportOrgEx(DC, c->Left(), c->Top(), nullptr);
        IntersectClipRect(DC, 0, 0, c->Width(), c->Height());
        c->Perform(WM_PAINT, WPARAM(DC), 0);
        RestoreDC(DC, saved);
    }
}
