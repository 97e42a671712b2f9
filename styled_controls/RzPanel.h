#pragma once
// The container of the styled controls: a panel with a two-level border in any frame style (outer border,
// border-width band, inner border), a background that is a colour, a gradient or the parent's image, an
// optional alignment grid, a caption placed by horizontal and vertical alignment, and memory of its
// children's enabled states while it is disabled; and its dock manager, which draws captioned grabbers for
// docked clients.

#include <utility>
#include <vector>

#include "framework/DockTree.h"
#include "framework/ExtCtrls.h"
#include "styled_controls/RzCommon.h"
#include "styled_controls/RzGrafx.h"

enum TRzGridStyle { gsDots, gsDottedLines, gsSolidLines };

class TRzCustomPanel : public TCustomPanel, public IFramingChangedNotify {
public:
    explicit TRzCustomPanel(TComponent* AOwner);
    ~TRzCustomPanel() override;

    // The client area inside the borders (the border-width band still belongs to it).
    TRect ClientRect() const override;
    // A bottom-aligned panel keeps its bottom edge when its height changes, a right-aligned one its right
    // edge.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void SetGridSize(int XSize, int YSize);
    void FramingChanged() override;

    TAlignmentVertical AlignmentVertical() const { return FAlignmentVertical; }
    virtual void SetAlignmentVertical(TAlignmentVertical Value);
    TColor BorderColor() const { return FBorderColor; }
    virtual void SetBorderColor(TColor Value);
    TFrameStyleEx BorderInner() const { return FBorderInner; }
    virtual void SetBorderInner(TFrameStyleEx Value);
    TFrameStyleEx BorderOuter() const { return FBorderOuter; }
    virtual void SetBorderOuter(TFrameStyleEx Value);
    TSides BorderSides() const { return FBorderSides; }
    virtual void SetBorderSides(TSides Value);
    TColor BorderHighlight() const { return FBorderHighlight; }
    virtual void SetBorderHighlight(TColor Value);
    TColor BorderShadow() const { return FBorderShadow; }
    virtual void SetBorderShadow(TColor Value);
    TColor FlatColor() const { return FFlatColor; }
    virtual void SetFlatColor(TColor Value);
    int FlatColorAdjustment() const { return FFlatColorAdjustment; }
    virtual void SetFlatColorAdjustment(int Value);
    TRzFrameController* FrameController() const { return FFrameController; }
    virtual void SetFrameController(TRzFrameController* Value);
    TRzFrameControllerNotifications FrameControllerNotifications() const
    {
        return FFrameControllerNotifications;
    }
    void SetFrameControllerNotifications(TRzFrameControllerNotifications Value)
    {
        FFrameControllerNotifications = Value;
    }
    TRzGradientColorStyle GradientColorStyle() const { return FGradientColorStyle; }
    virtual void SetGradientColorStyle(TRzGradientColorStyle Value);
    TColor GradientColorStart() const { return FGradientColorStart; }
    virtual void SetGradientColorStart(TColor Value);
    TColor GradientColorStop() const { return FGradientColorStop; }
    virtual void SetGradientColorStop(TColor Value);
    TGradientDirection GradientDirection() const { return FGradientDirection; }
    virtual void SetGradientDirection(TGradientDirection Value);
    TColor GridColor() const { return FGridColor; }
    virtual void SetGridColor(TColor Value);
    TRzGridStyle GridStyle() const { return FGridStyle; }
    virtual void SetGridStyle(TRzGridStyle Value);
    uint16_t GridXSize() const { return FGridXSize; }
    virtual void SetGridXSize(uint16_t Value);
    uint16_t GridYSize() const { return FGridYSize; }
    virtual void SetGridYSize(uint16_t Value);
    bool PaintClientArea() const { return FPaintClientArea; }
    virtual void SetPaintClientArea(bool Value);
    bool ShowGrid() const { return FShowGrid; }
    virtual void SetShowGrid(bool Value);
    bool Transparent() const { return FTransparent; }
    virtual void SetTransparent(bool Value);
    int TextMargin() const { return FTextMargin; }
    virtual void SetTextMargin(int Value);
    int TextMarginVertical() const { return FTextMarginVertical; }
    virtual void SetTextMarginVertical(int Value);
    bool WordWrap() const { return FWordWrap; }
    virtual void SetWordWrap(bool Value);
    // Docked clients' grabbers show the client's caption.
    bool ShowDockClientCaptions() const { return FShowDockClientCaptions; }
    void SetShowDockClientCaptions(bool Value);
    TRzVisualStyle VisualStyle() const { return FVisualStyle; }
    virtual void SetVisualStyle(TRzVisualStyle Value);
    // OnPaint (inherited) fires at the end of each paint.

protected:
    // Shrinks R by the outer and inner borders on the bordered sides, and first by the border width when
    // asked.
    virtual void AdjustForBorders(TRect& R, bool WithBorderWidth) const;
    virtual void GetGradientColors(TColor& StartColor, TColor& StopColor) const;
    virtual void GetFlatFrameColor(TColor& Color, int& Adjustment) const;
    virtual void DrawCaption(const TRect& Inner);
    virtual void DrawGrid(const TRect& Inner);
    void Paint() override;
    void Dispatch(TMessage& Message) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // A dock site's children are aligned inside its borders.
    void AdjustClientRect(RECT& Rect) override;
    TDockTree* CreateDockManager() override;
    void UpdateDockManager() override;

private:
    template <class T> friend void TakeControllerFraming(T& C);
    friend class TRzPanelDockManager;

    void BordersChanged();
    void EnabledChanged();
    void WindowPosChanged(TMessage& Message);

    TAlignmentVertical FAlignmentVertical = avCenter;
    TFrameStyleEx FBorderInner = fsNone;
    TFrameStyleEx FBorderOuter = fsRaised;
    TSides FBorderSides = sdAllSides;
    TColor FBorderColor = clBtnFace;
    TColor FBorderHighlight = clBtnHighlight;
    TColor FBorderShadow = clBtnShadow;
    TColor FFlatColor = clBtnShadow;
    int FFlatColorAdjustment = 30;
    bool FPaintClientArea = true;
    TRzVisualStyle FVisualStyle = vsWinXP;
    TRzGradientColorStyle FGradientColorStyle = gcsSystem;
    TColor FGradientColorStart = clWhite;
    TColor FGradientColorStop = clBtnFace;
    TGradientDirection FGradientDirection = gdHorizontalEnd;
    TColor FGridColor = clBtnShadow;
    TRzGridStyle FGridStyle = gsDots;
    uint16_t FGridXSize = 8;
    uint16_t FGridYSize = 8;
    bool FShowGrid = false;
    bool FTransparent = false;
    int FTextMargin = 0;
    int FTextMarginVertical = 0;
    bool FWordWrap = true;
    bool FShowDockClientCaptions = true;
    // The children's enabled states while the panel is disabled.
    std::vector<std::pair<TControl*, bool>> FEnabledList;
    TRzFrameController* FFrameController = nullptr;
    TRzFrameControllerNotifications FFrameControllerNotifications = fccAll;
    // The window's size before the last move: the framework stores a new size before the window takes it.
    int FWindowWidth = 0, FWindowHeight = 0;
};

// The dock tree of a styled panel: grabbers 14 pixels wide that carry the client's caption in the caption
// colours (active for the focused client) and a close mark, beside each client of a panel laid along the
// top or bottom edge and above each client of any other.
class TRzPanelDockManager : public TDockTree {
public:
    explicit TRzPanelDockManager(TRzCustomPanel* DockSite);
    ~TRzPanelDockManager() override;
    static constexpr int GrabberSize = 14;

protected:
    void AdjustDockRect(TControl* Control, TRect& ARect) override;
    TRect CloseMarkRect(TControl* Control) const override;
    void PaintDockFrame(TCanvas* Canvas, TControl* Control, const TRect& ARect) override;

private:
    TRzCustomPanel* FPanel;
    TWndMethod FOldWndProc;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TFont> FCloseFont;
};

class TRzPanel : public TRzCustomPanel {
public:
    using TRzCustomPanel::TRzCustomPanel;
};
