/*
 * Implements a panel that draws its own borders, fill, grid and caption, and the dock manager that
 * paints grabbers for clients docked in it. Setters store a value through Change and repaint on a
 * real difference; those that alter the border thickness also realign the children.
 * AdjustForBorders is the common source of the inner area for layout and for the partial repaint
 * after a resize. Window messages enter through Dispatch, which handles erasing, resizing, theme
 * and enabled changes around the base class's processing. The dock manager hooks the panel's
 * WindowProc while it lives, so it must be destroyed before the panel's members go.
 */
#include "styled_controls/RzPanel.h"

#include "framework/Forms.h"

#include <algorithm>

#include "framework/TypInfo.h"

namespace {

// Stores a new value; false when it is the one already held.
template <class T> bool Change(T& Field, T Value)
{
    // Reporting "no change" lets the setters skip the repaint or realignment, so assigning the
    // same value again costs nothing.
    if (Field == Value)
        return false;
    Field = Value;
    return true;
}

// The frame controller and InvalidateTransparentChildren find the panel's settings by name.
void RegisterPanelProperties()
{
    // A function static: the first panel constructed registers the properties for the whole class,
    // and later constructors return at once.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The value travels as an ordinal that matches the name list, 0 for False and 1 for True; on
    // the way back any nonzero number counts as true.
    RegisterOrdProperty<TRzCustomPanel>(
        L"Transparent", tkEnumeration, [](TRzCustomPanel* P) { return int64_t(P->Transparent()); },
        [](TRzCustomPanel* P, int64_t V) { P->SetTransparent(V != 0); }, {L"False", L"True"});
    RegisterOrdProperty<TRzCustomPanel>(
        L"FrameControllerNotifications", tkSet,
        [](TRzCustomPanel* P) { return int64_t(P->FrameControllerNotifications()); },
        [](TRzCustomPanel* P, int64_t V) {
            P->SetFrameControllerNotifications(TRzFrameControllerNotifications(V));
        });
}

// Gives the thickness in pixels that one frame style takes from a side. With a bevel width of 3,
// fsFlat takes 1, fsStatus and fsPopup take 3, and the styles under default take 2 whatever the
// bevel is.
int BorderInset(TFrameStyleEx Style, int BevelWidth)
{
    switch (Style) {
    case fsNone:
        return 0;
    case fsFlat:
        return 1;
    case fsStatus:
    case fsPopup:
        return BevelWidth;
    default:
        return 2;
    }
}

// Moves just the chosen sides inwards: (0, 0, 100, 50) with left and top by 2 becomes (2, 2, 100,
// 50). A negative amount grows the rectangle, which Paint relies on. Nothing is clamped, so a
// small rectangle can end up with right below left.
void Shrink(TRect& R, TSides Sides, int By)
{
    if (Sides & sdLeft)
        R.left += By;
    if (Sides & sdTop)
        R.top += By;
    if (Sides & sdRight)
        R.right -= By;
    if (Sides & sdBottom)
        R.bottom -= By;
}

} // namespace

TRzCustomPanel::TRzCustomPanel(TComponent* AOwner) : TCustomPanel(AOwner)
{
    RegisterPanelProperties();
    // The inherited bevels are switched off because Paint draws the outer and inner borders
    // itself.
    SetBevelOuter(bvNone);
    SetBevelInner(bvNone);
    // csOpaque declares that the panel covers its whole area; SetTransparent later keeps this flag
    // in step with FTransparent.
    ControlStyle = (ControlStyle & ~(csSetCaption | csParentBackground)) | csOpaque;
}

TRzCustomPanel::~TRzCustomPanel()
{
    // Unlinks the panel so the controller is not left with a control that is gone. The pointer is
    // null when no controller was linked or when Notification saw the controller go first.
    if (FFrameController)
        FFrameController->RemoveControl(this);
}

// The border width comes off all four sides, while the two frames come off the sides in
// FBorderSides. With border width 4, outer fsFlat, inner fsStatus, bevel width 3 and all sides,
// the inset is 4 + 1 + 3 = 8, so 100 by 50 leaves (8, 8, 92, 42); without the border width it is
// 4.
void TRzCustomPanel::AdjustForBorders(TRect& R, bool WithBorderWidth) const
{
    if (WithBorderWidth)
        Shrink(R, sdAllSides, BorderWidth());
    Shrink(R, FBorderSides, BorderInset(FBorderOuter, BevelWidth()));
    Shrink(R, FBorderSides, BorderInset(FBorderInner, BevelWidth()));
}

TRect TRzCustomPanel::ClientRect() const
{
    TRect r = TCustomPanel::ClientRect();
    // A dock site's clients are placed through AdjustClientRect, which takes the borders off there.
    if (!DockSite())
        AdjustForBorders(r, false);
    return r;
}

// The counterpart of ClientRect: for a dock site the frames come off here, otherwise there, so
// they are subtracted in one place and not in both. The copy is needed because AdjustForBorders
// works on a TRect.
void TRzCustomPanel::AdjustClientRect(RECT& Rect)
{
    TCustomPanel::AdjustClientRect(Rect);
    if (DockSite()) {
        TRect r = Rect;
        AdjustForBorders(r, false);
        Rect = r;
    }
}

TDockTree* TRzCustomPanel::CreateDockManager()
{
    return new TRzPanelDockManager(this);
}

void TRzCustomPanel::UpdateDockManager()
{
    TCustomPanel::UpdateDockManager();
    // The grabbers are painted over the panel: one off-screen image keeps them from flickering.
    if (DockManager())
        DoubleBuffered = true;
}

void TRzCustomPanel::SetShowDockClientCaptions(bool Value)
{
    if (Change(FShowDockClientCaptions, Value))
        Invalidate();
}

// Keeps the outer edge of a bottom or right aligned panel in place when its size changes,
// replacing the position passed in. A bottom panel at top 300 with height 100 that is set to
// height 150 gets top 300 + 100 - 150 = 250, so its lower edge stays at 400. This must run before
// the base call, while Top and Height still give the old bounds.
void TRzCustomPanel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    if (Align() == alBottom && AHeight != Height())
        ATop = Top() + Height() - AHeight;
    if (Align() == alRight && AWidth != Width())
        ALeft = Left() + Width() - AWidth;
    TCustomPanel::SetBounds(ALeft, ATop, AWidth, AHeight);
}

// Repaints even when both sizes are unchanged. The sizes are kept as 16-bit values, and 0 switches
// off the grid steps in that direction (see DrawGrid).
void TRzCustomPanel::SetGridSize(int XSize, int YSize)
{
    FGridXSize = uint16_t(XSize);
    FGridYSize = uint16_t(YSize);
    Invalidate();
}

// Shared by the setters of the frame styles and sides, since these change the insets; colour
// setters merely repaint.
void TRzCustomPanel::BordersChanged()
{
    // The children are aligned inside the borders.
    Realign();
    Invalidate();
}

void TRzCustomPanel::SetAlignmentVertical(TAlignmentVertical Value)
{
    if (Change(FAlignmentVertical, Value))
        Invalidate();
}

void TRzCustomPanel::SetBorderColor(TColor Value)
{
    if (Change(FBorderColor, Value))
        Invalidate();
}

void TRzCustomPanel::SetBorderInner(TFrameStyleEx Value)
{
    if (Change(FBorderInner, Value))
        BordersChanged();
}

void TRzCustomPanel::SetBorderOuter(TFrameStyleEx Value)
{
    if (Change(FBorderOuter, Value))
        BordersChanged();
}

void TRzCustomPanel::SetBorderSides(TSides Value)
{
    if (Change(FBorderSides, Value))
        BordersChanged();
}

void TRzCustomPanel::SetBorderHighlight(TColor Value)
{
    if (Change(FBorderHighlight, Value))
        Invalidate();
}

void TRzCustomPanel::SetBorderShadow(TColor Value)
{
    if (Change(FBorderShadow, Value))
        Invalidate();
}

void TRzCustomPanel::SetFlatColor(TColor Value)
{
    if (Change(FFlatColor, Value))
        Invalidate();
}

void TRzCustomPanel::SetFlatColorAdjustment(int Value)
{
    if (Change(FFlatColorAdjustment, Value))
        Invalidate();
}

void TRzCustomPanel::SetGradientColorStyle(TRzGradientColorStyle Value)
{
    if (Change(FGradientColorStyle, Value))
        Invalidate();
}

void TRzCustomPanel::SetGridColor(TColor Value)
{
    if (Change(FGridColor, Value))
        Invalidate();
}

void TRzCustomPanel::SetGridStyle(TRzGridStyle Value)
{
    if (Change(FGridStyle, Value))
        Invalidate();
}

void TRzCustomPanel::SetGridXSize(uint16_t Value)
{
    if (Change(FGridXSize, Value))
        Invalidate();
}

void TRzCustomPanel::SetGridYSize(uint16_t Value)
{
    if (Change(FGridYSize, Value))
        Invalidate();
}

void TRzCustomPanel::SetPaintClientArea(bool Value)
{
    if (Change(FPaintClientArea, Value))
        Invalidate();
}

void TRzCustomPanel::SetShowGrid(bool Value)
{
    if (Change(FShowGrid, Value))
        Invalidate();
}

void TRzCustomPanel::SetTextMargin(int Value)
{
    if (Change(FTextMargin, Value))
        Invalidate();
}

void TRzCustomPanel::SetTextMarginVertical(int Value)
{
    if (Change(FTextMarginVertical, Value))
        Invalidate();
}

void TRzCustomPanel::SetWordWrap(bool Value)
{
    if (Change(FWordWrap, Value))
        Invalidate();
}

void TRzCustomPanel::SetVisualStyle(TRzVisualStyle Value)
{
    if (Change(FVisualStyle, Value))
        Invalidate();
}

void TRzCustomPanel::SetGradientColorStart(TColor Value)
{
    if (Value == FGradientColorStart)
        return;
    FGradientColorStart = Value;
    Invalidate();
    // Transparent children show the panel's gradient through themselves, so they would keep the
    // old colours if only the panel were repainted.
    InvalidateTransparentChildren(this);
}

void TRzCustomPanel::SetGradientColorStop(TColor Value)
{
    if (Value == FGradientColorStop)
        return;
    FGradientColorStop = Value;
    Invalidate();
    InvalidateTransparentChildren(this);
}

void TRzCustomPanel::SetGradientDirection(TGradientDirection Value)
{
    if (Value == FGradientDirection)
        return;
    FGradientDirection = Value;
    Invalidate();
    InvalidateTransparentChildren(this);
}

void TRzCustomPanel::SetTransparent(bool Value)
{
    if (Value == FTransparent)
        return;
    FTransparent = Value;
    // The flag has to follow the property, because an opaque control promises to cover what lies
    // behind it and a transparent one does not.
    if (Value)
        ControlStyle &= ~csOpaque;
    else
        ControlStyle |= csOpaque;
    Invalidate();
    // Children may show the panel's background, so they are repainted whether or not they are
    // transparent themselves.
    for (int i = 0; i < ControlCount(); ++i)
        Controls(i)->Invalidate();
}

void TRzCustomPanel::SetFrameController(TRzFrameController* Value)
{
    RelinkFrameController(FFrameController, Value, this);
}

void TRzCustomPanel::Notification(TComponent* AComponent, TOperation Operation)
{
    TCustomPanel::Notification(AComponent, Operation);
    // Without this the destructor would call RemoveControl through a pointer to a controller that
    // has already been destroyed.
    if (Operation == opRemove && AComponent == FFrameController)
        FFrameController = nullptr;
}

void TRzCustomPanel::FramingChanged()
{
    TakeControllerFraming(*this);
}

void TRzCustomPanel::GetGradientColors(TColor& StartColor, TColor& StopColor) const
{
    if (FGradientColorStyle == gcsCustom) {
        StartColor = FGradientColorStart;
        StopColor = FGradientColorStop;
    } else {
        GradientColorsOfStyle(FGradientColorStyle, StartColor, StopColor);
    }
}

// A gradient in a preset style brings its own frame colour, used as it is with an adjustment of 0.
// A custom gradient and the other visual styles use the panel's flat colour and its lightness
// adjustment.
void TRzCustomPanel::GetFlatFrameColor(TColor& FrameColor, int& Adjustment) const
{
    if (FVisualStyle == vsGradient && FGradientColorStyle != gcsCustom) {
        FrameColor = FrameColorOfStyle(FGradientColorStyle);
        Adjustment = 0;
    } else {
        FrameColor = FFlatColor;
        Adjustment = FFlatColorAdjustment;
    }
}

// Draws from back to front: borders, fill, grid, caption, then the OnPaint handler.
// PaintPanelBorder leaves in inner the area inside the borders, and the later steps draw within
// it.
void TRzCustomPanel::Paint()
{
    TCanvas* c = Canvas();
    TRect inner(0, 0, Width(), Height());
    TColor flat;
    int adjustment;
    GetFlatFrameColor(flat, adjustment);
    // A panel without a parent falls back to its own colour.
    TColor parentColor = Parent() ? Parent()->Color() : Color();
    PaintPanelBorder(c, inner, FBorderOuter, FBorderInner, BorderWidth(), FBorderSides, BevelWidth(),
                     FBorderColor, FBorderHighlight, FBorderShadow, flat, adjustment, Color(), parentColor,
                     FTransparent);

    if (!FTransparent && FPaintClientArea) {
        // A rounded border leaves its corner pixels to the fill, which then gives them the frame colour.
        bool rounded = (FBorderOuter == fsFlatRounded && FBorderInner == fsNone && BorderWidth() == 0) ||
                       FBorderInner == fsFlatRounded;
        // Grows the area by one pixel on the framed sides so the fill reaches under the rounded
        // frame's corners. The matching Shrink by 1 below restores it: (1, 1, 99, 49) is filled as
        // (0, 0, 100, 50), while grid and caption still get the smaller rectangle.
        if (rounded)
            Shrink(inner, FBorderSides, -1);
        if (FVisualStyle == vsGradient) {
            TColor start, stop;
            GetGradientColors(start, stop);
            PaintGradientRect(c, inner, FGradientDirection, start, stop, 1);
        } else {
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(Color());
            c->FillRect(inner);
        }
        if (rounded) {
            TColor corner = ShiftColorLightness(flat, adjustment);
            bool l = FBorderSides & sdLeft, t = FBorderSides & sdTop, r = FBorderSides & sdRight,
                 b = FBorderSides & sdBottom;
            // A corner pixel is set only where both sides that meet there have a border. Right and
            // bottom lie just outside the rectangle, hence the - 1 on those sides.
            if (l && t)
                c->SetPixels(inner.left, inner.top, corner);
            if (t && r)
                c->SetPixels(inner.right - 1, inner.top, corner);
            if (r && b)
                c->SetPixels(inner.right - 1, inner.bottom - 1, corner);
            if (b && l)
                c->SetPixels(inner.left, inner.bottom - 1, corner);
            Shrink(inner, FBorderSides, 1);
        }
    }
    if (FShowGrid)
        DrawGrid(inner);
    // With a clear brush the caption's text does not paint a box over the gradient or grid. The
    // solid style is put back before the handler gets the canvas.
    c->Brush()->SetStyle(bsClear);
    DrawCaption(inner);
    c->Brush()->SetStyle(bsSolid);
    // The last statement of Paint: the handler draws over the finished panel, and no member is
    // used after it returns.
    THandlerEntry::Fire({this, GetParentForm(this)}, OnPaint, this);
}

void TRzCustomPanel::DrawGrid(const TRect& Inner)
{
    TCanvas* c = Canvas();
    // A size of 0 gives no steps and avoids a division by zero.
    int nx = FGridXSize ? Inner.Width() / FGridXSize : 0;
    int ny = FGridYSize ? Inner.Height() / FGridYSize : 0;
    // Steps count from 1, and each line takes the last pixel of its cell. With left 2, width 96
    // and grid size 8 there are 12 steps, from x = 9 to x = 97, the last column inside the right
    // edge of 98.
    auto x = [&](int i) { return int(Inner.left) + i * FGridXSize - 1; };
    auto y = [&](int j) { return int(Inner.top) + j * FGridYSize - 1; };
    switch (FGridStyle) {
    case gsDots:
        // Dots sit where the lines would cross, so a grid size of 0 in either direction leaves
        // none.
        for (int i = 1; i <= nx; ++i)
            for (int j = 1; j <= ny; ++j)
                c->SetPixels(x(i), y(j), FGridColor);
        break;
    case gsSolidLines:
        c->Pen()->SetColor(FGridColor);
        c->Pen()->SetStyle(psSolid);
        for (int i = 1; i <= nx; ++i) {
            c->MoveTo(x(i), Inner.top);
            // LineTo does not draw its end point, so the line stops at the last row inside the
            // rectangle.
            c->LineTo(x(i), Inner.bottom);
        }
        for (int j = 1; j <= ny; ++j) {
            c->MoveTo(Inner.left, y(j));
            c->LineTo(Inner.right, y(j));
        }
        break;
    case gsDottedLines:
        // Sets every other pixel, beginning one in from the edge: top 0 and bottom 6 give rows 1,
        // 3 and 5.
        for (int i = 1; i <= nx; ++i)
            for (int p = Inner.top + 1; p < Inner.bottom; p += 2)
                c->SetPixels(x(i), p, FGridColor);
        for (int j = 1; j <= ny; ++j)
            for (int p = Inner.left + 1; p < Inner.right; p += 2)
                c->SetPixels(p, y(j), FGridColor);
        break;
    }
}

// Works in two passes: the text is first measured to get its height, then the rectangle is placed
// for the vertical alignment and the text is drawn into it.
void TRzCustomPanel::DrawCaption(const TRect& Inner)
{
    String caption = Caption();
    if (caption.empty())
        return;
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    TRect r(Inner.left + FTextMargin, Inner.top + FTextMarginVertical, Inner.right - FTextMargin,
            Inner.bottom - FTextMarginVertical);
    // DrawText honours DT_VCENTER only together with DT_SINGLELINE, which is not set here, so the
    // vertical position is worked out below from the measured height.
    UINT flags = DT_EXPANDTABS | DT_VCENTER | (FWordWrap ? DT_WORDBREAK : 0);
    switch (Alignment()) {
    case taLeftJustify:
        flags |= DT_LEFT;
        break;
    case taRightJustify:
        flags |= DT_RIGHT;
        break;
    default:
        flags |= DT_CENTER;
        break;
    }
    // Measured on a copy, because DT_CALCRECT overwrites the rectangle and r is still needed for
    // the placement.
    TRect measure = r;
    DrawTextInRect(c, caption, measure, flags | DT_CALCRECT);
    int h = measure.Height();
    switch (FAlignmentVertical) {
    case avTop:
        r.bottom = std::min<LONG>(r.bottom, r.top + h);
        break;
    case avCenter:
        // From 0 to 100 with a text height of 20, the top becomes 40 and the bottom 60. A height
        // of 120 gives a top of -10, and the bottom stays at 100.
        r.top = (r.top + r.bottom - h) / 2;
        r.bottom = std::min<LONG>(r.bottom, r.top + h);
        break;
    case avBottom:
        // The extra 1 leaves a spare row: from 0 to 100 with height 20, the top is 79. Text taller
        // than the space starts at the upper margin instead.
        r.top = std::max<LONG>(r.top, r.bottom - h - 1);
        break;
    }
    // Follows the Assign above, so grey replaces the font's colour on the canvas while the panel's
    // own font keeps its colour.
    if (!Enabled())
        c->Font()->SetColor(clGrayText);
    DrawTextInRect(c, caption, r, flags);
}

// Disabling records each child's state and switches it off; enabling uses the record. With A
// enabled and B disabled beforehand, both are off while the panel is, and afterwards only A comes
// back on.
void TRzCustomPanel::EnabledChanged()
{
    if (!Enabled()) {
        FEnabledList.clear();
        for (int i = 0; i < ControlCount(); ++i) {
            TControl* child = Controls(i);
            // The state has to be recorded before the next line changes it, or the child would be
            // remembered as disabled.
            FEnabledList.emplace_back(child, child->Enabled());
            child->SetEnabled(false);
        }
    } else {
        // Children that were disabled before the panel was stay disabled.
        for (int i = 0; i < ControlCount(); ++i) {
            TControl* child = Controls(i);
            auto it = std::find_if(FEnabledList.begin(), FEnabledList.end(),
                                   [child](const auto& E) { return E.first == child; });
            // A child missing from the list was added while the panel was disabled, and it is
            // enabled too. The stored pointers are merely compared here, not dereferenced.
            if (it == FEnabledList.end() || it->second)
                child->SetEnabled(true);
        }
    }
}

void TRzCustomPanel::WindowPosChanged(TMessage& M)
{
    auto* wp = reinterpret_cast<WINDOWPOS*>(M.LParam);
    if (!(wp->flags & SWP_NOSIZE) && HandleAllocated()) {
        // The previous size comes from the panel's own fields, which are updated right away so the
        // next message compares against this one.
        int oldW = FWindowWidth, oldH = FWindowHeight, w = wp->cx, h = wp->cy;
        FWindowWidth = w;
        FWindowHeight = h;
        // A caption may move with the size, so it needs the whole panel repainted; without one the
        // strips below are enough.
        if (FullRepaint || !Caption().empty()) {
            Invalidate();
        } else if (oldW != w || oldH != h) {
            // Only the strips where the right and bottom borders were and now are need repainting.
            TRect before(0, 0, oldW, oldH), after(0, 0, w, h);
            AdjustForBorders(before, true);
            AdjustForBorders(after, true);
            int right = std::max(w, oldW), bottom = std::max(h, oldH);
            if (oldW != w) {
                // For a width going from 100 to 120 with a right inset of 2, the inner edges are
                // 98 and 118, so the strip runs from 97 to 120: it erases the old border and draws
                // the new one. When shrinking, the smaller inner edge is the new one.
                RECT r{std::min(before.right, after.right) - 1, 0, right, bottom};
                InvalidateRect(FHandle, &r, TRUE);
            }
            if (oldH != h) {
                RECT r{0, std::min(before.bottom, after.bottom) - 1, right, bottom};
                InvalidateRect(FHandle, &r, TRUE);
            }
        }
    }
    TCustomPanel::Dispatch(M);
}

void TRzCustomPanel::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case WM_ERASEBKGND:
        // A transparent panel shows its parent's background in place of its own colour. The result
        // 1 tells Windows that the erasing is done, and the base class is not asked.
        if (FTransparent && FPaintClientArea) {
            PaintParentBackground(this, HDC(M.WParam), true);
            M.Result = 1;
            return;
        }
        TCustomPanel::Dispatch(M);
        return;
    case WM_WINDOWPOSCHANGED:
        WindowPosChanged(M);
        return;
    case WM_THEMECHANGED:
        TCustomPanel::Dispatch(M);
        XPColorScheme = ReadXPColorScheme();
        return;
    case CM_ENABLEDCHANGED:
        // The base class handles the change first, then the panel is redrawn with the caption
        // colour for its new state, and the children follow last.
        TCustomPanel::Dispatch(M);
        Repaint();
        EnabledChanged();
        return;
    default:
        TCustomPanel::Dispatch(M);
        return;
    }
}

// --- dock manager -----------------------------------------------------------------------------------------

TRzPanelDockManager::TRzPanelDockManager(TRzCustomPanel* DockSite)
    : TDockTree(DockSite), FPanel(DockSite), FFont(std::make_unique<TFont>()),
      FCloseFont(std::make_unique<TFont>())
{
    FFont->SetName(L"Verdana");
    FFont->SetSize(8);
    // Marlett is the Windows symbol font whose letter "r" is the close cross, which PaintDockFrame
    // draws.
    FCloseFont->SetName(L"Marlett");
    FCloseFont->SetSize(8);
    // Commands and activations of a client change which one has the focus, and with it the grabbers'
    // colours.
    FOldWndProc = FPanel->WindowProc;
    // The replacement invalidates the panel where needed and then hands the message on to the
    // saved procedure, so normal handling goes on. It captures this, so it must not stay installed
    // after the manager is gone.
    FPanel->WindowProc = [this](TMessage& M) {
        if (M.Msg == WM_COMMAND || M.Msg == WM_MOUSEACTIVATE)
            FPanel->Invalidate();
        FOldWndProc(M);
    };
}

TRzPanelDockManager::~TRzPanelDockManager()
{
    // Puts back the procedure saved at construction. A hook set on the panel after this one
    // therefore has to be removed first.
    FPanel->WindowProc = FOldWndProc;
}

// Reserves the strip that PaintDockFrame fills: at the left when clients sit side by side,
// otherwise at the top. Both must use the same GrabberSize, or the caption and the client would
// overlap.
void TRzPanelDockManager::AdjustDockRect(TControl*, TRect& ARect)
{
    if (SideBySide())
        ARect.left += GrabberSize;
    else
        ARect.top += GrabberSize;
}

// Places the mark at the grabber's start when side by side, otherwise at its right end. For a zone
// of (0, 0, 200, 100) that is (1, 1, 12, 12) or (185, 1, 198, 12). An empty zone is returned
// unchanged.
TRect TRzPanelDockManager::CloseMarkRect(TControl* Control) const
{
    TRect z = ZoneRect(Control);
    if (z.IsEmpty())
        return z;
    if (SideBySide())
        return TRect(z.left + 1, z.top + 1, z.left + 12, z.top + 12);
    return TRect(z.right - 15, z.top + 1, z.right - 2, z.top + 12);
}

void TRzPanelDockManager::PaintDockFrame(TCanvas* Canvas, TControl* Control, const TRect& ARect)
{
    if (!FPanel->ShowDockClientCaptions()) {
        TDockTree::PaintDockFrame(Canvas, Control, ARect);
        return;
    }
    // A control without a window cannot hold the focus itself, so it keeps the active colours.
    bool active = true;
    if (auto* w = dynamic_cast<TWinControl*>(Control)) {
        HWND focus = GetFocus();
        // IsChild makes the client count as active when the focus is in a control nested inside
        // it. HandleAllocated is asked first, so Handle is used only on a window that exists.
        active = w->HandleAllocated() && focus && (focus == w->Handle() || IsChild(w->Handle(), focus));
    }
    Canvas->Font()->Assign(FFont.get());
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(active ? clActiveCaption : clInactiveCaption);
    Canvas->Font()->SetColor(active ? clCaptionText : clInactiveCaptionText);
    const String caption = Control->Caption();
    HDC dc = Canvas->Handle();
    if (!SideBySide()) {
        TRect grabber(ARect.left, ARect.top, ARect.right, ARect.top + GrabberSize);
        Canvas->FillRect(grabber);
        Canvas->TextRect(grabber, ARect.left + 2, ARect.top, caption);
    } else {
        TRect grabber(ARect.left, ARect.top, ARect.left + GrabberSize, ARect.bottom);
        Canvas->FillRect(grabber);
        // Turned by 90 degrees, the text reads upwards, so it starts near the bottom of the strip,
        // with its baseline 2 pixels in from the right edge.
        HFONT rotated = CreateRotatedFont(FFont.get(), 90);
        HGDIOBJ old = SelectObject(dc, rotated);
        UINT align = SetTextAlign(dc, TA_BASELINE | TA_LEFT);
        int mode = SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ColorToColorRef(clCaptionText));
        RECT clip = grabber;
        ExtTextOutW(dc, grabber.right - 2, grabber.bottom - 3, ETO_CLIPPED, &clip, caption.c_str(),
                    UINT(caption.size()), nullptr);
        SetBkMode(dc, mode);
        SetTextAlign(dc, align);
        // The old font must be selected back before the deletion, because GDI objects must not be
        // deleted while selected into a device context.
        SelectObject(dc, old);
        DeleteObject(rotated);
    }
    // The close mark: the symbol font's cross.
    Canvas->Font()->Assign(FCloseFont.get());
    Canvas->Font()->SetColor(active ? clCaptionText : clInactiveCaptionText);
    // Keeps the caption strip's colour visible around the cross; the solid style is restored
    // afterwards for whatever is drawn next.
    Canvas->Brush()->SetStyle(bsClear);
    TRect close = CloseMarkRect(Control);
    DrawTextInRect(Canvas, L"r", close, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    Canvas->Brush()->SetStyle(bsSolid);
}
