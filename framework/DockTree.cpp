// The dock tree of a dock site: a row of docked clients, their grabbers and close marks.

#include "framework/DockTree.h"

#include <algorithm>

// The tree puts its own SiteWndProc in front of the site's WindowProc and keeps the old one to
// pass messages on to. The lambda captures this, which is why the class cannot be copied.
TDockTree::TDockTree(TWinControl* DockSite) : FDockSite(DockSite)
{
    FPreviousWndProc = FDockSite->WindowProc;
    FDockSite->WindowProc = [this](TMessage& M) { SiteWndProc(M); };
}

// Puts back the procedure saved by the constructor, so the site must still be alive here. Whoever
// hooks WindowProc after the tree has to unhook before the tree goes, as the saved value
// overwrites whatever is there.
TDockTree::~TDockTree()
{
    FDockSite->WindowProc = FPreviousWndProc;
}

// A control already in the list keeps its place and is not added twice, but the row is laid out
// again either way.
void TDockTree::InsertControl(TControl* Control)
{
    if (std::find(FClients.begin(), FClients.end(), Control) == FClients.end())
        FClients.push_back(Control);
    ResetBounds(true);
}

void TDockTree::RemoveControl(TControl* Control)
{
    FClients.erase(std::remove(FClients.begin(), FClients.end(), Control), FClients.end());
    ResetBounds(true);
}

bool TDockTree::SideBySide() const
{
    return FDockSite->Align() == alTop || FDockSite->Align() == alBottom;
}

// Only visible clients whose parent is still the site count, so hiding one widens the shares of
// the others. The division by n is reached only when Control itself is among those shown, so n is
// at least 1.
TRect TDockTree::ZoneRect(TControl* Control) const
{
    std::vector<TControl*> shown;
    for (TControl* c : FClients)
        if (c->Visible() && c->Parent() == FDockSite)
            shown.push_back(c);
    auto it = std::find(shown.begin(), shown.end(), Control);
    if (it == shown.end())
        return TRect();
    RECT site = FDockSite->ClientRect();
    FDockSite->AdjustClientRect(site);
    const int n = int(shown.size()), i = int(it - shown.begin());
    TRect z = site;
    if (SideBySide()) {
        int w = (site.right - site.left) / n;
        z.left = site.left + i * w;
        // The last client takes what the division leaves over: a site 100 wide with three clients
        // gives 33, 33 and 34.
        z.right = i == n - 1 ? site.right : z.left + w;
    } else {
        int h = (site.bottom - site.top) / n;
        z.top = site.top + i * h;
        z.bottom = i == n - 1 ? site.bottom : z.top + h;
    }
    return z;
}

TRect TDockTree::CloseMarkRect(TControl* Control) const
{
    TRect z = ZoneRect(Control);
    if (z.IsEmpty())
        return z;
    if (SideBySide())
        return TRect(z.left + 1, z.top + 1, z.left + GrabberSize, z.top + GrabberSize);
    // With GrabberSize 12 the mark is 11 by 11 in both layouts; here, in a zone whose right edge
    // is 200, it runs from 187 to 198.
    return TRect(z.right - GrabberSize - 1, z.top + 1, z.right - 2, z.top + GrabberSize);
}

void TDockTree::AdjustDockRect(TControl*, TRect& ARect)
{
    if (SideBySide())
        ARect.left += GrabberSize;
    else
        ARect.top += GrabberSize;
}

void TDockTree::ResetBounds(bool)
{
    if (!FDockSite->HandleAllocated() && !FDockSite->Parent())
        return;
    for (TControl* c : FClients) {
        TRect z = ZoneRect(c);
        if (z.IsEmpty())
            continue;
        AdjustDockRect(c, z);
        // A share narrower or lower than the grabber turns negative once AdjustDockRect has taken
        // its part, so the size is held at zero.
        c->SetBounds(z.left, z.top, std::max<LONG>(z.Width(), 0), std::max<LONG>(z.Height(), 0));
    }
    FDockSite->Invalidate();
}

void TDockTree::PaintDockFrame(TCanvas* Canvas, TControl* Control, const TRect& ARect)
{
    // Two raised lines along the grabber and a close mark at its end.
    TRect close = CloseMarkRect(Control);
    Canvas->Pen()->SetStyle(psSolid);
    for (int line = 0; line < 2; ++line) {
        if (SideBySide()) {
            int x = ARect.left + 3 + 3 * line;
            Canvas->Pen()->SetColor(clBtnHighlight);
            Canvas->MoveTo(x, close.bottom + 2);
            Canvas->LineTo(x, ARect.bottom - 2);
            Canvas->Pen()->SetColor(clBtnShadow);
            Canvas->MoveTo(x + 1, close.bottom + 2);
            Canvas->LineTo(x + 1, ARect.bottom - 2);
        } else {
            int y = ARect.top + 3 + 3 * line;
            Canvas->Pen()->SetColor(clBtnHighlight);
            Canvas->MoveTo(ARect.left + 2, y);
            Canvas->LineTo(close.left - 2, y);
            Canvas->Pen()->SetColor(clBtnShadow);
            Canvas->MoveTo(ARect.left + 2, y + 1);
            Canvas->LineTo(close.left - 2, y + 1);
        }
    }
    Canvas->Pen()->SetColor(clBtnText);
    Canvas->MoveTo(close.left + 2, close.top + 2);
    // LineTo leaves out its end point, so the two diagonals end one step further than they draw
    // and cover the same square of pixels.
    Canvas->LineTo(close.right - 2, close.bottom - 2);
    Canvas->MoveTo(close.right - 3, close.top + 2);
    Canvas->LineTo(close.left + 1, close.bottom - 2);
}

void TDockTree::PaintSite(HDC DC)
{
    TCanvas canvas;
    canvas.SetHandle(DC);
    for (TControl* c : FClients) {
        TRect z = ZoneRect(c);
        if (!z.IsEmpty())
            PaintDockFrame(&canvas, c, z);
    }
    // The device context belongs to the caller, so the canvas lets go of it before it is
    // destroyed.
    canvas.SetHandle(nullptr);
}

void TDockTree::SiteWndProc(TMessage& M)
{
    if (M.Msg == WM_LBUTTONDOWN) {
        // The coordinates are signed 16-bit values; the casts to short keep positions left of or
        // above the client area negative.
        POINT p{short(LOWORD(M.LParam)), short(HIWORD(M.LParam))};
        for (TControl* c : std::vector<TControl*>(FClients)) {
            TRect close = CloseMarkRect(c);
            if (PtInRect(&close, p)) {
                // Undocked by its close mark: the client is hidden and the others share its room.
                c->Hide();
                // The client stays in FClients and merely loses its share, so once visible again
                // it gets one back at the next layout. The click ends here and does not reach the
                // previous procedure.
                ResetBounds(true);
                M.Result = 0;
                return;
            }
        }
    }
    // The previous procedure runs first, so that the grabbers are painted over the site's own
    // background and not under it.
    FPreviousWndProc(M);
    switch (M.Msg) {
    case WM_SIZE:
        ResetBounds(false);
        break;
    case WM_PAINT:
        if (M.WParam) { // painted into a device context given by the caller
            PaintSite(HDC(M.WParam));
        } else if (FDockSite->HandleAllocated()) {
            HDC dc = GetDC(FDockSite->Handle());
            PaintSite(dc);
            ReleaseDC(FDockSite->Handle(), dc);
        }
        break;
    default:
        break;
    }
}
