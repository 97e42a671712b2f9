#pragma once
// Docking of controls into a windowed control: the dock tree that a dock site uses to lay out its docked
// clients one beside or below the other, paint a grabber for each and undock a client whose close mark is
// clicked. Controls.h gives TWinControl the DockSite and UseDockManager switches that create it.

#include <vector>

#include "framework/Controls.h"

class TDockTree {
public:
    explicit TDockTree(TWinControl* DockSite);
    virtual ~TDockTree();
    TDockTree(const TDockTree&) = delete;
    TDockTree& operator=(const TDockTree&) = delete;

    TWinControl* DockSite() const { return FDockSite; }
    // Adds a client (already a child of the site) to the end of the row and lays the row out again.
    virtual void InsertControl(TControl* Control);
    virtual void RemoveControl(TControl* Control);
    int ClientCount() const { return int(FClients.size()); }
    TControl* Clients(int Index) const { return FClients.at(size_t(Index)); }
    // Gives every visible client an equal share of the site, each less the grabber AdjustDockRect takes.
    virtual void ResetBounds(bool Force);
    // Draws the grabber of every visible client onto the site's device context.
    virtual void PaintSite(HDC DC);
    // The share of the site a client holds, grabber included; empty for a client that is not shown.
    TRect ZoneRect(TControl* Control) const;
    // The close mark of a client's grabber, in the site's client coordinates.
    virtual TRect CloseMarkRect(TControl* Control) const;

protected:
    // Shrinks a client's share by its grabber; by default a grabber of GrabberSize across the top.
    virtual void AdjustDockRect(TControl* Control, TRect& ARect);
    virtual void PaintDockFrame(TCanvas* Canvas, TControl* Control, const TRect& ARect);
    // Whether the clients stand side by side (a site laid along the top or bottom edge) or one below
    // another.
    bool SideBySide() const;
    // Messages of the site pass here first: size changes lay the clients out again, the site's painting is
    // followed by the grabbers', and a click on a close mark undocks that client.
    virtual void SiteWndProc(TMessage& Message);
    static constexpr int GrabberSize = 12;

private:
    TWinControl* FDockSite;
    TWndMethod FPreviousWndProc;
    std::vector<TControl*> FClients;
};
