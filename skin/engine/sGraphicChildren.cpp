// The graphic child controls of a skinned window painted over its skinned background through one off-screen
// bitmap, each at its place and clipped to its bounds.

#include "skin/engine/sGraphicChildren.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/Controls.h"
#include "framework/Forms.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/window_skinning/acAdapters.h"

namespace {

bool Painting = false;

struct TPaintingGuard {
    TPaintingGuard() { Painting = true; }
    ~TPaintingGuard() { Painting = false; }
    TPaintingGuard(const TPaintingGuard&) = delete;
    TPaintingGuard& operator=(const TPaintingGuard&) = delete;
};

// Where a child of Parent lands in DC: its place in the parent's own coordinates, seen when DC is laid out
// as a mirrored parent is seen.
TRect PlaceOf(TControl* C, TWinControl* Parent, HDC DC, TPoint Offset)
{
    const HWND wnd = Parent->HandleAllocated() ? Parent->Handle() : nullptr;
    RECT client{};
    if (wnd)
        GetClientRect(wnd, &client);
    TRect r = PlaceInDC(DC, wnd, C->BoundsRect(), client.right);
    r.Offset(Offset.x, Offset.y);
    return r;
}

bool Paintable(TControl* C, TWinControl* Parent, HDC DC, TPoint Offset)
{
    if (dynamic_cast<TWinControl*>(C) || !C->Visible() || C->Width() <= 0 || C->Height() <= 0 ||
        (C->ComponentState() & csDestroying))
        return false;
    const RECT r = PlaceOf(C, Parent, DC, Offset);
    return RectVisible(DC, &r) != 0;
}

} // namespace

void PaintGraphicChildren(HDC DC, TWinControl* Parent, bool CheckVisible, TPoint Offset)
{
    if (Painting || !Parent || !DC || (CheckVisible && !Parent->Visible()) || Parent->ControlCount() == 0)
        return;
    TPaintingGuard guard;
    RECT clip{};
    if (GetClipBox(DC, &clip) == NULLREGION || IsRectEmpty(&clip)) {
        // Wholly covered: nothing to paint, but the parent learns that it is not wholly shown.
        SendSkinCommandToControl(Parent, scSetHalfVisible, 0);
        return;
    }
    TacBackgroundInfo bg;
    QueryControlBackground(bg, Parent, false);
    auto* form = dynamic_cast<TForm*>(Parent);
    const bool mdiMain = form && form->FormStyle() == fsMDIForm;

    std::vector<TControl*> painted;
    std::unique_ptr<TBitmap> buffer;
    for (int i = 0; i < Parent->ControlCount(); ++i) {
        TControl* c = Parent->Controls(i);
        if (!Paintable(c, Parent, DC, Offset))
            continue;
        if (mdiMain && c->Align() != alNone)
            SendSkinCommandToControl(c, scUpdateFrame, 0);
        if (!buffer) {
            buffer = std::make_unique<TBitmap>(std::max(Parent->Width(), 1), std::max(Parent->Height(), 1),
                                               pf32bit);
            // What lies behind every child first, so a child that paints only part of its area shows its
            // parent through the rest; opaque children cover their area and get their own colour.
            for (int k = i; k < Parent->ControlCount(); ++k) {
                TControl* u = Parent->Controls(k);
                if (!Paintable(u, Parent, DC, Offset))
                    continue;
                const TRect r = u->BoundsRect();
                HDC mem = buffer->Canvas()->Handle();
                if (u->ControlStyle & csOpaque)
                    FillRectColor(mem, r, AskControlColor(u));
                else if (bg.BgType == btCache && bg.Bmp)
                    BitBlt(mem, r.left, r.top, r.Width(), r.Height(), bg.Bmp->Canvas()->Handle(),
                           bg.Offset.x + r.left, bg.Offset.y + r.top, SRCCOPY);
                else
                    FillRectColor(mem, r, ColorToRGB(bg.Color));
            }
        }
        HDC mem = buffer->Canvas()->Handle();
        const int saved = SaveDC(mem);
        SetViewportOrgEx(mem, c->Left(), c->Top(), nullptr);
        IntersectClipRect(mem, 0, 0, c->Width(), c->Height());
        const TControlState kept = c->ControlState;
        c->ControlState |= Parent->ControlState & csPaintCopy;
        try {
            c->Perform(WM_PAINT, WPARAM(mem), 0);
        } catch (...) {
            // One broken child must not leave its siblings unpainted: what it drew stays, the rest of its
            // area shows the background.
        }
        c->ControlState = (c->ControlState & ~csPaintCopy) | (kept & csPaintCopy);
        RestoreDC(mem, saved);
        painted.push_back(c);
    }
    if (!buffer)
        return;
    GdiFlush();
    HDC mem = buffer->Canvas()->Handle();
    for (TControl* c : painted) {
        // A child that left its corner in the key colour is see-through: the DC keeps what it shows there.
        if (GetPixel(mem, c->Left(), c->Top()) == COLORREF(TransparentKeyColor))
            continue;
        const TRect at = PlaceOf(c, Parent, DC, Offset);
        BitBlt(DC, at.left, at.top, c->Width(), c->Height(), mem, c->Left(), c->Top(), SRCCOPY);
    }
}
