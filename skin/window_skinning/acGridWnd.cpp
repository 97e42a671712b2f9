// The grid adapters (TacGridWnd, TacGridEhWnd): about fifteen colour properties of a grid saved, replaced
// by skin-made colours and given back, each by name and skipped where the grid lacks it; thumb positions
// written into data-aware grids' windows; painting and printing with the skinned bars.

#include "skin/window_skinning/acGridWnd.h"

#include "framework/Graphics.h"
#include "framework/TypInfo.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"

namespace {

// A colour of clNone is kept as the face colour, so a restore always has a real colour to give back.
constexpr TColor NoColor = 0x1FFFFFFF;

TColor NoneAsFace(TColor C)
{
    return C == NoColor ? clBtnFace : C;
}

// The colour of a font property (an object property holding a TFont) by name, 0 when absent.
TColor FontColorOf(TObject* Obj, const String& Name)
{
    // The cast gives null for a missing property, an empty one and an object that is not a font,
    // so all three end in 0.
    if (auto* f = dynamic_cast<TFont*>(ReadObjectProperty(Obj, Name)))
        return f->Color();
    return 0;
}

void SetFontColorOf(TObject* Obj, const String& Name, TColor Color)
{
    // Does nothing when the property holds no font, which lets callers name fonts that only some
    // grids have.
    if (auto* f = dynamic_cast<TFont*>(ReadObjectProperty(Obj, Name)))
        f->SetColor(Color);
}

TColor OrdColor(TObject* Obj, const String& Name)
{
    return PropertyExists(Obj, Name) ? ColorToRGB(TColor(ReadOrdProperty(Obj, Name))) : 0;
}

// Used for the colours inside a grid's ControlLook object; a null object or a missing property is
// passed over silently.
void SetOrd(TObject* Obj, const String& Name, int64_t Value)
{
    if (Obj && PropertyExists(Obj, Name))
        WriteOrdProperty(Obj, Name, Value);
}

} // namespace

TacGridWnd::TacGridWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                       const String& SkinSection, bool Repaint)
    : TacGridWnd(AHandle, ASkinData, ASkinManager, SkinSection, TacDeferAttach{false})
{
    // The delegated constructor has only prepared the object; attaching happens here, when virtual
    // calls already reach the grid's own overrides.
    Start(Repaint);
}

// Grids keep their visual styles.
TacGridWnd::TacGridWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                       const String& SkinSection, TacDeferAttach Defer)
    : TacEditWnd(AHandle, ASkinData, ASkinManager, SkinSection, TacDeferAttach{false})
{
    (void)Defer;
}

TacGridWnd::~TacGridWnd()
{
    // Called before ~TacEditWnd makes the same call, because the grid's overrides can be reached
    // only while this body runs.
    DetachOnDestroy();
}

// Each value saved here has its counterpart in SetSkinParams and RestoreStdParams. A colour added
// to one of the three needs adding to the others, or the grid keeps a skin colour after the skin
// is gone.
void TacGridWnd::SaveStdParams()
{
    TacEditWnd::SaveStdParams();
    TControl* c = SkinData ? SkinData->FOwnerControl : nullptr;
    if (!c)
        return;
    FixedColor = GetColorProperty(c, L"FixedColor");
    // Kept for more than restoring: SetSkinParams looks at this saved style to decide whether the
    // grid gets a gradient.
    if (PropertyExists(c, L"DrawingStyle"))
        DrawingStyle = int(ReadOrdProperty(c, L"DrawingStyle"));
    FixedGradientFrom = GetColorProperty(c, L"GradientStartColor");
    FixedGradientTo = GetColorProperty(c, L"GradientEndColor");
    TitleFontColor = FontColorOf(c, L"TitleFont");
    // Grids with a ControlLook object keep their gradient colours inside it. These replace the
    // values just read from the grid itself, so the same fields serve both kinds of grid.
    if (TObject* look = ReadObjectProperty(c, L"ControlLook")) {
        // The fixed cells' font colour shares the field of the title font, and RestoreStdParams
        // gives it back to FixedFont from there.
        TitleFontColor = ColorToRGB(FontColorOf(c, L"FixedFont"));
        GridFixedLineColor = GetColorProperty(c, L"GridFixedLineColor");
        GridLineColor = GetColorProperty(c, L"GridLineColor");
        FixedGradientFrom = NoneAsFace(TColor(ReadOrdProperty(look, L"FixedGradientFrom")));
        FixedGradientTo = NoneAsFace(TColor(ReadOrdProperty(look, L"FixedGradientTo")));
        FixedGradientMirrorFrom = NoneAsFace(TColor(ReadOrdProperty(look, L"FixedGradientMirrorFrom")));
        FixedGradientMirrorTo = NoneAsFace(TColor(ReadOrdProperty(look, L"FixedGradientMirrorTo")));
        SelectionColor = GetColorProperty(c, L"SelectionColor");
        SelectionTextColor = GetColorProperty(c, L"SelectionTextColor");
    }
    FooterColor = GetColorProperty(c, L"FooterColor");
    FooterCellColor = GetColorProperty(c, L"FooterCellColor");
    TitleColor = GetColorProperty(c, L"TitleColor");
    IndColor = GetColorProperty(c, L"IndicatorIconColor");
}

void TacGridWnd::SetSkinParams()
{
    // The inherited part sets background and font first. Destroyed is tested after it, since those
    // changes send messages to the control.
    TacEditWnd::SetSkinParams();
    TControl* c = SkinData ? SkinData->FOwnerControl : nullptr;
    TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
    // Two managers are in play: the edit colours come from the default manager, the rest from the
    // control's own. If either is missing, none of the grid's colours are touched.
    TsSkinManager* d = DefaultSkinManager;
    if (!c || !m || !d || Destroyed)
        return;
    const TColor g = m->GetGlobalColor();
    SetIntegerProperty(c, L"FixedColor", g);
    // Tests the saved style, not the present one. A grid that was classic (0) stays so however
    // often the skin is applied, while one saved with 2 is set to 1 here and gets its 2 back on
    // restoring.
    if (PropertyExists(c, L"DrawingStyle") && DrawingStyle != 0) {
        // Any drawing style but the classic one becomes the gradient style (1 in the grids' enumeration).
        SetIntegerProperty(c, L"DrawingStyle", 1);
        // An even mix of the skin's global colour and the edit background, running to the plain
        // global colour at the other end.
        SetIntegerProperty(c, L"GradientStartColor", MixColorsRatio(g, d->GetActiveEditColor(), 0.5));
        SetIntegerProperty(c, L"GradientEndColor", g);
    }
    SetFontColorOf(c, L"TitleFont", m->GetGlobalFontColor());
    if (TObject* look = ReadObjectProperty(c, L"ControlLook")) {
        SetFontColorOf(c, L"FixedFont", m->GetGlobalFontColor());
        SetIntegerProperty(c, L"GridFixedLineColor", m->SkinData->BorderColor);
        SetIntegerProperty(c, L"GridLineColor",
                           MixColorsRatio(d->GetActiveEditColor(), d->GetActiveEditFontColor(), 0.7));
        SetOrd(look, L"FixedGradientFrom", MixColorsRatio(g, d->GetActiveEditColor(), 0.5));
        SetOrd(look, L"FixedGradientTo", g);
        SetOrd(look, L"FixedGradientMirrorFrom", MixColorsRatio(g, 0, 0.95));
        SetOrd(look, L"FixedGradientMirrorTo", MixColorsRatio(g, 0xFFFFFF, 0.9));
        SetIntegerProperty(c, L"SelectionColor", m->GetHighLightColor(true));
        SetIntegerProperty(c, L"SelectionTextColor", m->GetHighLightFontColor(true));
    }
    // The colour of the skin's global section, if that section's index is valid; otherwise the
    // manager's global colour, so footer and title get a skin colour either way.
    const TColor global = m->IsValidSkinIndex(m->ConstData.IndexGLobalInfo)
                              ? m->gd[size_t(m->ConstData.IndexGLobalInfo)].Color
                              : g;
    SetIntegerProperty(c, L"FooterColor", global);
    SetIntegerProperty(c, L"FooterCellColor", global);
    SetIntegerProperty(c, L"TitleColor", global);
    // The index has to be checked before it is used on gd. With an invalid one the indicator keeps
    // the colour it has.
    if (m->IsValidSkinIndex(SkinData->SkinIndex))
        SetIntegerProperty(c, L"IndicatorIconColor", m->gd[size_t(SkinData->SkinIndex)].FontColor.Color);
}

// Writes back what SaveStdParams stored, after the inherited part has returned background, font
// and focus colour.
void TacGridWnd::RestoreStdParams()
{
    TacEditWnd::RestoreStdParams();
    TControl* c = SkinData ? SkinData->FOwnerControl : nullptr;
    // A grid under destruction is left alone, as its font and look objects may already be gone.
    if (!c || (c->ComponentState() & csDestroying))
        return;
    SetIntegerProperty(c, L"FixedColor", FixedColor);
    if (PropertyExists(c, L"DrawingStyle")) {
        SetIntegerProperty(c, L"DrawingStyle", DrawingStyle);
        SetIntegerProperty(c, L"GradientStartColor", FixedGradientFrom);
        SetIntegerProperty(c, L"GradientEndColor", FixedGradientTo);
    }
    SetFontColorOf(c, L"TitleFont", TitleFontColor);
    // The look object is fetched again instead of being remembered from saving, so no pointer to
    // it can go stale in between.
    if (TObject* look = ReadObjectProperty(c, L"ControlLook")) {
        SetFontColorOf(c, L"FixedFont", TitleFontColor);
        SetIntegerProperty(c, L"GridFixedLineColor", GridFixedLineColor);
        SetIntegerProperty(c, L"GridLineColor", GridLineColor);
        SetOrd(look, L"FixedGradientFrom", FixedGradientFrom);
        SetOrd(look, L"FixedGradientTo", FixedGradientTo);
        SetOrd(look, L"FixedGradientMirrorFrom", FixedGradientMirrorFrom);
        SetOrd(look, L"FixedGradientMirrorTo", FixedGradientMirrorTo);
        SetIntegerProperty(c, L"SelectionColor", SelectionColor);
        SetIntegerProperty(c, L"SelectionTextColor", SelectionTextColor);
    }
    SetIntegerProperty(c, L"FooterColor", FooterColor);
    SetIntegerProperty(c, L"FooterCellColor", FooterCellColor);
    SetIntegerProperty(c, L"TitleColor", TitleColor);
    SetIntegerProperty(c, L"IndicatorIconColor", IndColor);
}

// Messages that need grid treatment are handled ahead of the edit adapter or around it; the rest
// pass through TacEditWnd and get the follow-up at the end. Without a skin nothing is added.
void TacGridWnd::acWndProc(TMessage& Message)
{
    if (OldWndProc)
        FollowWindow();
    TControl* c = SkinData ? SkinData->FOwnerControl : nullptr;
    // Only the removal of this control's own skin manager counts. It is caught before the
    // Skinned() test below, because the scroll bar reset has to follow the inherited clean-up.
    if (Message.Msg == SM_ALPHACMD && SkinCommandOf(Message.WParam) == scSkinRemoved && SkinData &&
        !Destroyed && Message.LParam == LPARAM(SkinData->SkinManager())) {
        TacEditWnd::acWndProc(Message);
        // The grid puts the system's scroll bars back only when its own setting changes.
        if (c && !(c->ComponentState() & csDestroying) && IsPublishedProp(c, L"ScrollBars")) {
            const int64_t bars = GetOrdProp(c, L"ScrollBars");
            // Passing through 0 turns the second write into a real change: a setting of 3 goes 3,
            // 0, 3. Writing 3 over 3 would leave the bars as they are.
            SetOrdProp(c, L"ScrollBars", 0);
            SetOrdProp(c, L"ScrollBars", bars);
        }
        return;
    }
    if (!SkinData || Destroyed || !SkinData->Skinned()) {
        TacEditWnd::acWndProc(Message);
        return;
    }
    switch (Message.Msg) {
    // Ends here with result 0, so neither the edit adapter nor the control erases the client area
    // before the cells are painted.
    case WM_ERASEBKGND:
        SkinData->SetUpdating(SkinData->Updating());
        Message.Result = 0;
        return;
    case WM_VSCROLL:
        // Only grids with a DataSource property need this, and the values come from the skinned
        // vertical bar, so that bar has to exist.
        if (c && PropertyExists(c, L"DataSource") && sBarVert) {
            const int code = LOWORD(Message.WParam);
            if (code == SB_THUMBPOSITION || code == SB_THUMBTRACK) {
                SCROLLINFO si = sBarVert->ScrollInfo;
                si.cbSize = sizeof si;
                si.fMask = SIF_POS;
                // The dragged position becomes the window's real one before the grid handles the
                // message, so a grid asking the system for its position gets the thumb's. With the
                // thumb dragged to row 40, nPos is 40 too. FALSE keeps the system from redrawing
                // its own bar.
                si.nPos = si.nTrackPos;
                SetScrollInfo(CtrlHandle, SB_VERT, &si, FALSE);
            } else if (code == SB_ENDSCROLL && c->ClassName() != L"TwwDBGrid") {
                // The end of a scroll carries no position, so the last thumb position is sent
                // first and the grid settles there before it sees SB_ENDSCROLL. Grids of the class
                // named above are left out.
                SendScrollMessage(CtrlHandle, WM_VSCROLL, SB_THUMBPOSITION, sBarVert->ScrollInfo.nTrackPos);
            }
        }
        break;
    case WM_PRINT: {
        // Prints the skinned frame and bars first; the cells are then painted into the same
        // picture by the WM_PAINT sent below.
        TacEditWnd::acWndProc(Message);
        HDC dc = reinterpret_cast<HDC>(Message.WParam);
        if (dc && !Destroyed) {
            // Origin and clip region are changed for the cells only, and RestoreDC gives the
            // caller's DC back as it came.
            const int saved = SaveDC(dc);
            SetViewportOrgEx(dc, cxLeftEdge, cxLeftEdge, nullptr);
            // The grid paints its cells only: the skinned border and bars already in the picture stay.
            if (TBitmap* cache = SkinData->FCacheBmp) {
                // A bar that is absent or hidden takes no room, so the cells may then use the full
                // width or height.
                const auto thickness = [](const TacScrollBar* Bar) {
                    return Bar && Bar->fScrollVisible ? ScrollMetric(Bar, true, true) : 0;
                };
                // Measured from the shifted origin, so both edges are taken off. A cache 200 wide
                // with edges of 2 and a 17 pixel vertical bar leaves 200 - 4 - 17 = 179 for the
                // cells.
                IntersectClipRect(dc, 0, 0, cache->Width() - 2 * cxLeftEdge - thickness(sBarVert),
                                  cache->Height() - 2 * cxLeftEdge - thickness(sBarHorz));
            }
            SendMessageW(CtrlHandle, WM_PAINT, WPARAM(dc), 0);
            RestoreDC(dc, saved);
        }
        return;
    }
    default:
        break;
    }
    TacEditWnd::acWndProc(Message);
    if (Destroyed)
        return;
    // Painting can change a grid's scroll range, so the bars are read again after it. A move or
    // resize of a visible grid has the frame drawn anew instead.
    if (Message.Msg == WM_PAINT)
        ReloadScrollBars(this, true);
    else if (Message.Msg == WM_WINDOWPOSCHANGED && IsWindowVisible(CtrlHandle))
        SendMessageW(CtrlHandle, WM_NCPAINT, 0, 0);
}

TacGridEhWnd::TacGridEhWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                           const String& SkinSection, bool Repaint)
    : TacGridEhWnd(AHandle, ASkinData, ASkinManager, SkinSection, TacDeferAttach{false})
{
    // Attaching waits for this outermost constructor; the protected ones below it leave Start to
    // their caller.
    Start(Repaint);
}

// Whatever Defer says, TacGridWnd passes false on, so these grids keep their visual styles as
// well.
TacGridEhWnd::TacGridEhWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                           const String& SkinSection, TacDeferAttach Defer)
    : TacGridWnd(AHandle, ASkinData, ASkinManager, SkinSection, Defer)
{
}

// Adds nothing of its own: these grids get the same message handling as the other grids.
void TacGridEhWnd::acWndProc(TMessage& Message)
{
    TacGridWnd::acWndProc(Message);
}
