// The skinned scroll bars (TacScrollWnd): their room in the non-client area, their painting from the skin's
// scroll sections, hit testing, hover, press with auto-repeat, thumb dragging and the scroll messages these
// turn into; and the thumb geometry they all share.

#include "skin/window_skinning/acScrollWnd.h"

#include <windowsx.h>

#include <algorithm>
#include <memory>

#include "framework/Forms.h"
#include "framework/Messages.h"
#include "framework/StdCtrls.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/sSkinProvider.h"

// Works along the bar's axis and in pixels. The offset counts from the end of the first arrow, so
// a caller adds the arrow length to place the thumb in the bar. With range 0..99, page 10, bar
// 200, arrows 17 and a smaller minimum, the track is 166 and the thumb MulDiv(10, 166, 100) = 17.
// That leaves 149 of room for 90 steps, so position 30 gives offset 50 and position 90 gives 149,
// flush with the second arrow.
TacThumbGeometry ThumbGeometry(const SCROLLINFO& Info, int BarLength, int ArrowLength, int MinThumbSize)
{
    TacThumbGeometry g;
    const int track = BarLength - 2 * ArrowLength;
    // The unsigned subtraction gives the true distance even where a signed one would overflow, as
    // with a negative nMin and a large nMax. The limit leaves room for the + 1 below, so range + 1
    // still fits an int. A wider range gets no proportional size and no steps, so its thumb stays
    // at the start.
    const unsigned range = unsigned(Info.nMax) - unsigned(Info.nMin);
    const bool rangeUsable = range <= 0x7FFFFFFEu;
    // A control that reports no page size gets a square-like thumb, as long as an arrow button,
    // and the minimum size does not apply to it.
    if (Info.nPage == 0)
        g.Size = ArrowLength;
    else if (rangeUsable)
        g.Size = std::max(MulDiv(int(Info.nPage), track, int(range) + 1), MinThumbSize);
    // The minimum size can make the thumb longer than a short track; the room is then held at zero
    // and the offset with it, instead of going negative.
    const int room = std::max(track - g.Size, 0);
    // A page at least as large as the range leaves nothing to scroll: the thumb stays at the start.
    const int steps = rangeUsable ? int(range) - std::max(int(Info.nPage), 1) + 1 : 0;
    // nPos can lie past the last reachable position, since the page is subtracted from the range
    // here, so the result is clamped to keep the thumb between the arrows.
    if (steps > 0)
        g.Offset = std::clamp(MulDiv(Info.nPos - Info.nMin, room, steps), 0, room);
    return g;
}

// The reverse of ThumbGeometry: it turns a pixel offset within the track into a scroll position.
// With range 0..99, page 10, track 166 and thumb 17, the span is 149 and the steps 90, so offset
// 50 gives (50 * 90 + 74) / 149 = 30, the position that ThumbGeometry draws at offset 50. Adding
// span / 2 rounds to the nearest step.
int ThumbTrackPosition(const SCROLLINFO& Info, int Offset, int TrackLength, int ThumbSize)
{
    // The sums are done in 64 bits because offset times steps can exceed an int when the range is
    // large, for example 200 pixels over 100 million steps.
    const long long range = static_cast<long long>(Info.nMax) - Info.nMin;
    const long long page = Info.nPage;
    // The last position a page still fits in; a zero page counts as one line.
    const long long last = Info.nMin + std::max(range - std::max(page, 1LL) + 1, 0LL);
    long long pos;
    if (range < 1)
        pos = Info.nMin;
    else {
        const int span = TrackLength - ThumbSize;
        // The thumb fills the track, so no offset can mean anything but the start; this also keeps
        // the division below from dividing by zero.
        if (span <= 0)
            pos = Info.nMin;
        else {
            const long long steps = range - page + 1;
            pos = steps > 0
                      ? Info.nMin + (static_cast<long long>(std::max(Offset, 0)) * steps + span / 2) / span
                      : Info.nMin;
        }
    }
    // With a page of zero the steps come out one higher than the last position, so a thumb at the
    // far end of range 0..99 computes 100 and is brought back to 99 here. The inner maximum keeps
    // the upper bound from falling below nMin, which std::clamp requires.
    return int(std::clamp(pos, static_cast<long long>(Info.nMin),
                          std::max(last, static_cast<long long>(Info.nMin))));
}

// One state serves the bars of all windows, as there is one mouse. TrackedWnd names the window it
// belongs to at the moment, and an adapter has to compare it with its own handle before it trusts
// the hover or press recorded here.
TacScrollTracking ScrollTracking;

namespace {

constexpr uint32_t StyleScrollBits = WS_HSCROLL | WS_VSCROLL;

// Falls back to the default manager when the window has no skin data or its data names no manager.
// The result can still be null if there is no default one, so callers test it before use.
TsSkinManager* ManagerOf(const TacScrollWnd* W)
{
    TsSkinManager* m = W && W->SkinData ? W->SkinData->SkinManager() : nullptr;
    return m ? m : DefaultSkinManager;
}

bool Horizontal(const TacScrollBar* Bar)
{
    return Bar->nBarType == SB_HORZ;
}

// These are the numbers held in HoverBar and PressedBar of the shared tracking state, where -1
// stands for no bar.
int BarIndex(const TacScrollWnd* W, const TacScrollBar* Bar)
{
    return Bar == W->sBarHorz ? 0 : 1;
}

void ReadScrollInfo(HWND Wnd, TacScrollBar* Bar)
{
    Bar->ScrollInfo.cbSize = sizeof(SCROLLINFO);
    Bar->ScrollInfo.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
    // The call fails for a window that has no such bar. The copy is then zeroed, so the geometry
    // sees an empty range instead of the values from an earlier read.
    if (!GetScrollInfo(Wnd, Bar->nBarType, &Bar->ScrollInfo)) {
        Bar->ScrollInfo.nMin = Bar->ScrollInfo.nMax = Bar->ScrollInfo.nPos = Bar->ScrollInfo.nTrackPos = 0;
        Bar->ScrollInfo.nPage = 0;
    }
}

// A mirrored window (WS_EX_LAYOUTRTL) shows its vertical bar on the other side than its style names and runs
// its horizontal bar from the right: the first arrow at the right end, the thumb measured from there.
bool RunsMirrored(const TacScrollWnd* W)
{
    return MirroredLayout(W->CtrlHandle);
}

// A screen point on a mirrored window's horizontal bar reflected about the bar, so that along the bar it
// counts from the bar's first arrow as on any other bar.
POINT AlongFromFirst(const TacScrollWnd* W, const TacScrollBar* Bar, POINT P)
{
    // A vertical bar runs from the top in either layout, so its points pass unchanged. On a
    // mirrored horizontal bar that covers x = 100 to 299, the pixel 299 becomes 100 and 100
    // becomes 299; the - 1 is there because r.right lies one past the last pixel.
    if (Bar && Horizontal(Bar) && RunsMirrored(W)) {
        const TRect r = W->BarRect(Bar);
        P.x = r.left + r.right - 1 - P.x;
    }
    return P;
}

// The bar's extent along its axis, after the extra buttons.
void AlongBar(const TacScrollBar* Bar, const TRect& R, int& Start, int& End)
{
    Start = Horizontal(Bar) ? R.left : R.top;
    End = Horizontal(Bar) ? R.right : R.bottom;
    if (Bar->fButVisibleBefore)
        Start += Bar->nButSizeBefore;
    if (Bar->fButVisibleAfter)
        End -= Bar->nButSizeAfter;
}

// The indexes of one painted piece of a bar.
struct TacPieceLook {
    // Indexes into the current skin's tables: the section, its border mask, the normal and the hot
    // background, and the picture drawn on top. A track piece has -1 as its glyph, so PaintPiece
    // stops after the section.
    int Section, Mask, Bg, BgHot, Glyph;
};

// First means the arrow at the start of the bar, left or top. On a mirrored window it is still the
// left picture that is chosen, because DrawBar paints the whole bar left to right and turns the
// finished bitmap round.
TacPieceLook ArrowLook(const TConstantSkinData& C, bool Horz, bool First)
{
    if (Horz)
        return First ? TacPieceLook{C.IndexScrollLeft, C.MaskScrollLeft, C.IndexBGScrollLeft,
                                    C.IndexBGHotScrollLeft, C.MaskArrowLeft}
                     : TacPieceLook{C.IndexScrollRight, C.MaskScrollRight, C.IndexBGScrollRight,
                                    C.IndexBGHotScrollRight, C.MaskArrowRight};
    return First ? TacPieceLook{C.IndexScrollTop, C.MaskScrollTop, C.IndexBGScrollTop, C.IndexBGHotScrollTop,
                                C.MaskArrowTop}
                 : TacPieceLook{C.IndexScrollBottom, C.MaskScrollBottom, C.IndexBGScrollBottom,
                                C.IndexBGHotScrollBottom, C.MaskArrowBottom};
}

TacPieceLook ThumbLook(const TConstantSkinData& C, bool Horz)
{
    return Horz ? TacPieceLook{C.IndexSliderHorz, C.MaskSliderHorz, C.ScrollSliderBGHorz,
                               C.ScrollSliderBGHotHorz, C.MaskSliderGlyphHorz}
                : TacPieceLook{C.IndexSliderVert, C.MaskSliderVert, C.ScrollSliderBGVert,
                               C.ScrollSliderBGHotVert, C.MaskSliderGlyphVert};
}

TacPieceLook TrackLook(const TConstantSkinData& C, bool Horz, bool First)
{
    if (Horz)
        return First ? TacPieceLook{C.IndexScrollBar1H, C.MaskScrollBar1H, C.BGScrollBar1H,
                                    C.BGHotScrollBar1H, -1}
                     : TacPieceLook{C.IndexScrollBar2H, C.MaskScrollBar2H, C.BGScrollBar2H,
                                    C.BGHotScrollBar2H, -1};
    return First
               ? TacPieceLook{C.IndexScrollBar1V, C.MaskScrollBar1V, C.BGScrollBar1V, C.BGHotScrollBar1V, -1}
               : TacPieceLook{C.IndexScrollBar2V, C.MaskScrollBar2V, C.BGScrollBar2V, C.BGHotScrollBar2V, -1};
}

// One piece painted into the bar's bitmap over what the bitmap holds there (CI), with its glyph centred in
// GlyphArea (bar-bitmap coordinates).
void PaintPiece(TsSkinManager* M, const TacPieceLook& Look, TBitmap* Bmp, const TRect& R, int State,
                TCacheInfo CI, const TRect& GlyphArea)
{
    // An empty piece is normal, not an error: with the thumb or the split at one end of the bar,
    // one of the two track pieces has no length.
    if (R.IsEmpty())
        return;
    PaintSectionByIndexes(Look.Section, Look.Mask, Look.Bg, Look.BgHot, M, Bmp, TPoint(R.left, R.top), R,
                          State, CI);
    if (!M->IsValidImgIndex(Look.Glyph))
        return;
    const TsMaskData& g = M->ma[size_t(Look.Glyph)];
    const int fw = MaskFrameWidth(g), fh = MaskFrameHeight(g);
    if (fw <= 0 || fh <= 0)
        return;
    // The glyph blends over the section just painted into the same bitmap, so its background is
    // the bitmap itself and no longer CI. A glyph larger than its area is still centred and
    // overhangs equally on both sides.
    TCacheInfo self;
    MakeCacheInfo(Bmp, 0, 0, self);
    DrawMaskImage(
        Bmp,
        TPoint(GlyphArea.left + (GlyphArea.Width() - fw) / 2, GlyphArea.top + (GlyphArea.Height() - fh) / 2),
        State, 1, g, self);
}

// How one bar is to look: its pieces' states and where the thumb stands (along the bar, bar coordinates).
struct TacBarLook {
    // Piece states are 0 for normal, 1 for hot under the pointer and 2 for pressed. They go
    // straight to the painting routines, which use them to choose the picture.
    int FirstArrow = 0, SecondArrow = 0, TrackBefore = 0, TrackAfter = 0, Thumb = 0;
    // ThumbStart counts from the bar's own beginning, with the first arrow included, unlike the
    // Offset of TacThumbGeometry, which begins after that arrow.
    int ThumbStart = 0, ThumbSize = 0;
    bool ShowThumb = false;
    bool Enabled = true;
    int Split = -1; // -1: at the thumb's middle
};

// What lies behind the window's bars: its own answer, as a cache info whose origin is the window's corner.
TCacheInfo WindowBackground(HWND Wnd)
{
    TacBackgroundInfo info;
    QueryWindowBackground(info, Wnd, false);
    TCacheInfo ci;
    BackgroundToCacheInfo(info, ci);
    return ci;
}

// Builds the bar in a memory bitmap and copies it to the window in one step, so the half-painted
// stages do not show. The order matters: the two track halves go over the window's background,
// then the arrows over the track, then the thumb over both.
void DrawBar(TacScrollWnd* W, TacScrollBar* Bar, HDC DC, const TRect& BarInWindow, const TacBarLook& L)
{
    TsSkinManager* m = ManagerOf(W);
    if (!m)
        return;
    const bool horz = Horizontal(Bar);
    const int w = BarInWindow.Width(), h = BarInWindow.Height();
    if (w <= 0 || h <= 0)
        return;
    const int len = horz ? w : h;
    // This is the length at which the buttons are painted, which a skin can make greater than the
    // system's. The hit test and the thumb geometry use the unskinned length, so the thumb can lie
    // over the inner end of a long button; painting it last keeps it whole.
    const int B = ScrollMetric(Bar, false, true);
    const TConstantSkinData& c = m->ConstData;
    auto bmp = NewBitmap32(w, h);
    TCacheInfo bg = WindowBackground(W->CtrlHandle);
    // The background's origin is the window's corner while the bitmap's is the bar's, so the
    // offset moves by the bar's place in the window. Without it the track would show the
    // background of the window's top left corner.
    TCacheInfo barBg = bg;
    barBg.X += BarInWindow.left;
    barBg.Y += BarInWindow.top;
    auto along = [&](int From, int To) { return horz ? TRect(From, 0, To, h) : TRect(0, From, w, To); };
    const int sys = std::max(ScrollButtonLength, 1);
    // Keeps an arrow's glyph within the system button length nearest the bar's end, even if the
    // skin's button is longer. With a skin button of 25 and a system length of 17, the first glyph
    // is centred in pixels 0..16 and not in the full 25.
    auto glyphArea = [&](const TRect& R, bool First) {
        if (horz)
            return First ? TRect(R.left, 0, R.left + std::min(sys, R.Width()), h)
                         : TRect(R.right - std::min(sys, R.Width()), 0, R.right, h);
        return First ? TRect(0, R.top, w, R.top + std::min(sys, R.Height()))
                     : TRect(0, R.bottom - std::min(sys, R.Height()), w, R.bottom);
    };
    TCacheInfo self;
    MakeCacheInfo(bmp.get(), 0, 0, self);
    if (2 * B < len) {
        // The track is painted as two pieces that can have different pictures and states. Their
        // seam lies under the middle of the thumb, where it is hidden: a thumb of 17 starting at
        // 67 puts the seam at 75.
        int split = L.Split >= 0 ? L.Split : L.ThumbStart + L.ThumbSize / 2;
        split = std::clamp(split, 0, len);
        PaintPiece(m, TrackLook(c, horz, true), bmp.get(), along(0, split), L.TrackBefore, barBg, TRect());
        PaintPiece(m, TrackLook(c, horz, false), bmp.get(), along(split, len), L.TrackAfter, barBg, TRect());
        const TRect a1 = along(0, B), a2 = along(len - B, len);
        PaintPiece(m, ArrowLook(c, horz, true), bmp.get(), a1, L.FirstArrow, self, glyphArea(a1, true));
        PaintPiece(m, ArrowLook(c, horz, false), bmp.get(), a2, L.SecondArrow, self, glyphArea(a2, false));
        if (L.ShowThumb && L.ThumbSize > 0) {
            const TRect t = along(L.ThumbStart, L.ThumbStart + L.ThumbSize);
            PaintPiece(m, ThumbLook(c, horz), bmp.get(), t, L.Thumb, self, t);
        }
    } else {
        // Too short for two buttons: two half-length buttons and no thumb.
        PaintPiece(m, TrackLook(c, horz, true), bmp.get(), along(0, len / 2), 0, barBg, TRect());
        PaintPiece(m, TrackLook(c, horz, false), bmp.get(), along(len / 2, len), 0, barBg, TRect());
        // For a bar of 25 pixels the first button gets 12 and the second the other 13, so nothing
        // is left between them. PartAt also halves the bar in this manner when two system buttons
        // do not fit.
        const TRect a1 = along(0, len / 2), a2 = along(len / 2, len);
        PaintPiece(m, ArrowLook(c, horz, true), bmp.get(), a1, L.FirstArrow, self, glyphArea(a1, true));
        PaintPiece(m, ArrowLook(c, horz, false), bmp.get(), a2, L.SecondArrow, self, glyphArea(a2, false));
    }
    // A disabled bar is washed out towards what lies behind it: with the cached background bitmap,
    // taken at the bar's place, if there is one, and otherwise with the plain fill colour.
    if (!L.Enabled) {
        if (bg.Ready && bg.Bmp)
            BlendBitmapOver(bmp.get(), 0, 0, TransparentKeyColor, 0.4,
                            TRect(barBg.X, barBg.Y, barBg.X + w - 1, barBg.Y + h - 1), bg.Bmp);
        else
            BlendRoundRectColor(bmp.get(), TRect(0, 0, w, h), 60, 0, 0, bg.FillColor);
    }
    // Drawn as a left-to-right bar, shown as the system shows a mirrored one: turned left for right.
    if (RunsMirrored(W))
        Mirror32(bmp.get(), true);
    const TacDrawnAsSeen asSeen(DC);
    BitBlt(DC, BarInWindow.left, BarInWindow.top, w, h, bmp->Canvas()->Handle(), 0, 0, SRCCOPY);
}

// Converts screen coordinates to those of GetWindowDC, whose origin is the corner of the whole
// window and not of its client area.
TRect ToWindow(HWND Wnd, TRect R)
{
    RECT wr{};
    GetWindowRect(Wnd, &wr);
    R.Offset(-wr.left, -wr.top);
    return R;
}

// Fills the square where the two bars meet. CornerRect is empty unless both bars are visible, so
// the size test below also covers a window with one bar or none.
void PaintCorner(TacScrollWnd* W, HDC DC)
{
    const TRect corner = ToWindow(W->CtrlHandle, W->CornerRect());
    const int cw = corner.Width(), ch = corner.Height();
    if (cw <= 0 || ch <= 0)
        return;
    auto bmp = NewBitmap32(cw, ch);
    TacBackgroundInfo info;
    QueryWindowBackground(info, W->CtrlHandle, false);
    // A cached background is copied from the place that matches the corner, so a picture or
    // gradient runs on without a break; any other kind is reduced to its plain colour.
    if (info.BgType == btCache && info.Bmp)
        BitBlt(bmp->Canvas()->Handle(), 0, 0, cw, ch, info.Bmp->Canvas()->Handle(),
               info.Offset.x + corner.left, info.Offset.y + corner.top, SRCCOPY);
    else
        FillRect32(bmp.get(), TRect(0, 0, cw, ch), ColorToRGB(info.Color));
    TsSkinManager* m = ManagerOf(W);
    if (m && W->GripVisible() && m->ConstData.IndexGLobalInfo >= 0) {
        const int grip = m->GetMaskIndex(m->ConstData.IndexGLobalInfo, L"GLOBALINFO", L"GRIPIMAGE");
        if (m->IsValidImgIndex(grip)) {
            // A mirrored window's grip sits in its bottom-left corner, facing that way.
            DrawGripImage(bmp.get(), TRect(0, 0, cw, ch), m->ma[size_t(grip)], RunsMirrored(W));
        }
    }
    const TacDrawnAsSeen asSeen(DC);
    BitBlt(DC, corner.left, corner.top, cw, ch, bmp->Canvas()->Handle(), 0, 0, SRCCOPY);
}

bool IsScrollHit(WPARAM Hit)
{
    return Hit == HTHSCROLL || Hit == HTVSCROLL;
}

POINT PointOf(LPARAM LParam)
{
    // The macros keep the sign of each half. Screen coordinates are negative on a monitor to the
    // left of or above the primary one, and LOWORD would turn -5 into 65531.
    return POINT{GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam)};
}

} // namespace

// ---------------------------------------------------------------------------------------------- sizes

int ScrollMetric(const TacScrollBar* Bar, bool Thickness, bool SkinSized)
{
    // Bar types above SB_VERT are not window scroll bars and have no size here, and neither has a
    // null bar.
    if (!Bar || Bar->nBarType > SB_VERT)
        return 0;
    const bool horz = Horizontal(Bar);
    if (Thickness) {
        // Zero or a positive value is a size in pixels, while a negative one is a multiple of the
        // system size. AttachScrollWnd sets -1, which means exactly one system size: with
        // SM_CXVSCROLL at 17 the result is 17.
        if (Bar->nArrowWidth >= 0)
            return Bar->nArrowWidth;
        return -Bar->nArrowWidth * GetSystemMetrics(horz ? SM_CYHSCROLL : SM_CXVSCROLL);
    }
    if (Bar->nArrowLength >= 0)
        return Bar->nArrowLength;
    const int sys = ScrollButtonLength;
    // The skin's own button length counts when the left arrow's section sets its flag, and that
    // one flag rules both bars. The length is the size of one picture in the mask: a horizontal
    // mask 75 wide with 3 images gives 25. It can lengthen the button but not shorten it below the
    // system's length.
    if (SkinSized) {
        TsSkinManager* m = ManagerOf(Bar->sw);
        if (m) {
            const TConstantSkinData& c = m->ConstData;
            if (m->IsValidSkinIndex(c.IndexScrollLeft) && m->gd[size_t(c.IndexScrollLeft)].ReservedBoolean &&
                m->IsValidImgIndex(c.MaskScrollLeft)) {
                int skinLen = 0;
                if (horz) {
                    const TsMaskData& mk = m->ma[size_t(c.MaskScrollLeft)];
                    skinLen = mk.R.Width() / std::max<int>(mk.ImageCount, 1);
                } else if (m->IsValidImgIndex(c.MaskScrollTop)) {
                    const TsMaskData& mk = m->ma[size_t(c.MaskScrollTop)];
                    skinLen = mk.R.Height() / (std::max<int>(mk.MaskType, 0) + 1);
                }
                return -Bar->nArrowLength * std::max(skinLen, sys);
            }
        }
    }
    return -Bar->nArrowLength * sys;
}

// ---------------------------------------------------------------------------------------------- the adapter

TacScrollWnd::TacScrollWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                           const String& SkinSection, bool Repaint)
    : TacScrollWnd(AHandle, ASkinData, ASkinManager, SkinSection, TacDeferAttach{})
{
    // Attaching waits until the base and this class's members have been constructed. The overload
    // below leaves this call out, so whoever constructs through it has to make the call itself.
    Start(Repaint);
}

TacScrollWnd::TacScrollWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                           const String& SkinSection, TacDeferAttach Defer)
    : TacMainWnd(AHandle, ASkinData, ASkinManager, SkinSection, Defer)
{
}

TacScrollWnd::~TacScrollWnd()
{
    // Detaching has to come before the bars are deleted, because the messages it causes can still
    // come through this adapter and read them.
    DetachOnDestroy();
    if (sBarHorz)
        sBarHorz->sw = nullptr;
    if (sBarVert)
        sBarVert->sw = nullptr;
    delete sBarHorz;
    delete sBarVert;
    sBarHorz = sBarVert = nullptr;
}

void TacScrollWnd::DetachOnDestroy()
{
    // Touches the shared state only if it belongs to this window; otherwise freeing one adapter
    // would break off a hover or a drag in another window.
    if (ScrollTracking.TrackedWnd == CtrlHandle && CtrlHandle) {
        const bool pressed = ScrollTracking.PressedPart != sbpNone;
        // The state goes first: the capture's release below comes back through this adapter.
        ScrollTracking = TacScrollTracking{};
        fThumbTracking = false;
        if (IsWindow(CtrlHandle)) {
            // The window outlives its adapter: nothing may go on scrolling or holding the mouse for it.
            KillTimer(CtrlHandle, HoverTimerId);
            KillTimer(CtrlHandle, RepeatDelayTimerId);
            KillTimer(CtrlHandle, RepeatTimerId);
            if (pressed && GetCapture() == CtrlHandle)
                ReleaseCapture();
        }
    }
    if (SkinData && !Destroyed) {
        // DetachScrollWnd takes the pointer by reference, so it gets a local copy. FreeIt must be
        // false, since this runs from the destructor and a delete in there would free the object
        // twice.
        TacScrollWnd* self = this;
        DetachScrollWnd(CtrlHandle, false, false, self);
    }
}

void TacScrollWnd::Attach(bool Repaint)
{
    AttachScrollWnd(this, CtrlHandle, Repaint);
}

// Prepares both bars completely before AttachWnd, so that messages which reach the adapter from
// then on find them. Bars left from an earlier attachment are reused, which keeps pointers to them
// valid, but their flags and sizes are set anew.
void AttachScrollWnd(TacScrollWnd* Adapter, HWND Handle, bool Repaint)
{
    Adapter->DontRepaint = false;
    Adapter->CtrlHandle = Handle;
    if (!Adapter->sBarHorz)
        Adapter->sBarHorz = new TacScrollBar;
    if (!Adapter->sBarVert)
        Adapter->sBarVert = new TacScrollBar;
    Adapter->sBarHorz->sw = Adapter->sBarVert->sw = Adapter;
    Adapter->sBarHorz->nBarType = SB_HORZ;
    Adapter->sBarVert->nBarType = SB_VERT;
    ReadScrollInfo(Handle, Adapter->sBarHorz);
    ReadScrollInfo(Handle, Adapter->sBarVert);
    Adapter->fLeftScrollbar = (GetWindowLongW(Handle, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) != 0;
    const LONG style = GetWindowLongW(Handle, GWL_STYLE);
    Adapter->sBarHorz->fScrollFlags = (style & WS_HSCROLL) ? sfPresent : 0;
    Adapter->sBarVert->fScrollFlags = (style & WS_VSCROLL) ? sfPresent : 0;
    for (TacScrollBar* b : {Adapter->sBarHorz, Adapter->sBarVert}) {
        b->fFlatScrollbar = 0;
        // Minus one stands for one system size, worked out anew by ScrollMetric at each use, so a
        // change of the system's metrics is followed without another attachment.
        b->nArrowLength = b->nArrowWidth = -1;
    }
    Adapter->bPreventStyleChange = false;
    AttachWnd(Adapter, Handle);
    // The 3 addresses both bars. The call finds the adapter through the window handle and not
    // through the Adapter pointer, so it has to follow AttachWnd.
    SetMinThumbSize(Handle, 3, 10);
    if (Repaint)
        RepaintFrame(Handle, true);
}

void DetachScrollWnd(HWND Handle, bool FreeIt, bool FullRepaint, TacScrollWnd*& Adapter)
{
    if (!Adapter)
        return;
    if (!Adapter->Destroyed) {
        // A separate pointer goes to the base routine, so whatever that does with its reference
        // leaves the caller's Adapter as it was. Adapter becomes null when FreeIt asks for the
        // delete; without FreeIt the caller still owns a detached adapter.
        TacMainWnd* base = Adapter;
        // The base never overwrites a procedure installed after the adapter's; its bars stay with the
        // adapter until it is freed, so a message still forwarded meanwhile finds them.
        DetachWnd(Handle, false, FullRepaint, base);
    }
    if (FreeIt) {
        delete Adapter;
        Adapter = nullptr;
    }
}

TacScrollBar* ScrollBarOfWindow(HWND Handle, int Bar)
{
    // The cast gives null both for a window without an adapter and for one whose adapter is of
    // another kind, so this can be called with any handle.
    auto* w = dynamic_cast<TacScrollWnd*>(AdapterOfWindow(Handle));
    if (!w)
        return nullptr;
    return Bar == SB_HORZ ? w->sBarHorz : Bar == SB_VERT ? w->sBarVert : nullptr;
}

bool SetMinThumbSize(HWND Handle, int Bar, int Size)
{
    auto* w = dynamic_cast<TacScrollWnd*>(AdapterOfWindow(Handle));
    if (!w)
        return false;
    if ((Bar == SB_HORZ || Bar == 3) && w->sBarHorz)
        w->sBarHorz->nMinThumbSize = Size;
    if ((Bar == SB_VERT || Bar == 3) && w->sBarVert)
        w->sBarVert->nMinThumbSize = Size;
    return true;
}

void ReloadScrollBars(TacScrollWnd* Adapter, bool Repaint)
{
    // Does nothing while the window is hidden or its skin data is being updated, so the stored
    // scroll values stay old for that time. PaintOneBar reads them again before it draws, so the
    // bars are still right when they next appear.
    if (!Adapter || Adapter->Destroyed || !IsWindowVisible(Adapter->CtrlHandle) ||
        (Adapter->SkinData && Adapter->SkinData->Updating()))
        return;
    if (!Adapter->sBarHorz || !Adapter->sBarVert)
        return;
    ReadScrollInfo(Adapter->CtrlHandle, Adapter->sBarHorz);
    ReadScrollInfo(Adapter->CtrlHandle, Adapter->sBarVert);
    if (Repaint && !AnimationInProgress)
        PaintScrollBars(Adapter, Adapter->CtrlHandle, 0, nullptr, -1);
}

// ---------------------------------------------------------------------------------------------- geometry

bool TacScrollWnd::BarOnSeenLeft() const
{
    // Two independent switches that cancel each other: the left scroll bar style moves the
    // vertical bar to the left, and a mirrored layout swaps the sides. Either one alone puts the
    // bar on the seen left, while both or neither leave it on the right.
    return fLeftScrollbar != MirroredLayout(CtrlHandle);
}

// Gives screen coordinates, built from the window rectangle, the edges NcCalcSize measured and the
// bars' visible flags. For a 300 x 200 window at 0,0 with edges of 2 and bars of 17, the
// horizontal bar covers 2..281 by 181..198 and the vertical one 281..298 by 2..181. A hidden bar
// has zero thickness, so the other takes the full length.
TRect TacScrollWnd::BarRect(const TacScrollBar* Bar) const
{
    const bool left = BarOnSeenLeft();
    RECT wr{};
    GetWindowRect(CtrlHandle, &wr);
    const int hThick = sBarHorz && sBarHorz->fScrollVisible ? ScrollMetric(sBarHorz, true, false) : 0;
    const int vThick = sBarVert && sBarVert->fScrollVisible ? ScrollMetric(sBarVert, true, false) : 0;
    TRect r(wr.left, wr.top, wr.right, wr.bottom);
    if (Bar == sBarHorz) {
        r.left += cxLeftEdge + (left ? vThick : 0);
        r.right -= cxRightEdge + (left ? 0 : vThick);
        r.bottom -= cyBottomEdge;
        r.top = r.bottom - hThick;
    } else {
        r.top += cyTopEdge;
        r.bottom -= cyBottomEdge + hThick;
        if (left) {
            r.left += cxLeftEdge;
            r.right = r.left + vThick;
        } else {
            r.right -= cxRightEdge;
            r.left = r.right - vThick;
        }
    }
    return r;
}

TRect TacScrollWnd::CornerRect() const
{
    if (!sBarHorz || !sBarVert || !sBarHorz->fScrollVisible || !sBarVert->fScrollVisible)
        return TRect();
    RECT wr{};
    GetWindowRect(CtrlHandle, &wr);
    const int hThick = ScrollMetric(sBarHorz, true, false), vThick = ScrollMetric(sBarVert, true, false);
    TRect r;
    r.bottom = wr.bottom - cyBottomEdge;
    r.top = r.bottom - hThick;
    if (BarOnSeenLeft()) {
        r.left = wr.left + cxLeftEdge;
        r.right = r.left + vThick;
    } else {
        r.right = wr.right - cxRightEdge;
        r.left = r.right - vThick;
    }
    return r;
}

// The grip is shown when dragging it would make sense: on a window without a parent, or on a
// direct child of a top-level window whose corner coincides with the corner of its parent's client
// area. The edges are added back because the corner square lies inside the window's own border.
bool TacScrollWnd::GripVisible() const
{
    HWND parent = GetParent(CtrlHandle);
    if (!parent)
        return true;
    if (GetParent(parent))
        return false;
    WINDOWINFO info{};
    info.cbSize = sizeof info;
    GetWindowInfo(parent, &info);
    const RECT cr = info.rcClient;
    const TRect corner = CornerRect();
    if (corner.IsEmpty())
        return false;
    if (BarOnSeenLeft())
        return corner.left - cxLeftEdge == cr.left && corner.bottom + cyBottomEdge == cr.bottom;
    return corner.right + cxRightEdge == cr.right && corner.bottom + cyBottomEdge == cr.bottom;
}

bool TacScrollWnd::ScrollBarEnabled(TacScrollBar* Bar) const
{
    if (!Bar)
        return false;
    // Where the system function is not available, the presence of the style bit is the best answer
    // there is, and the checks below are passed over.
    if (!AdapterFunctions.GetScrollBarInfo)
        return (GetWindowLongW(CtrlHandle, GWL_STYLE) & (Horizontal(Bar) ? WS_HSCROLL : WS_VSCROLL)) != 0;
    SCROLLBARINFO sbi{};
    sbi.cbSize = sizeof sbi;
    const LONG obj = Bar->nBarType == SB_HORZ   ? OBJID_HSCROLL
                     : Bar->nBarType == SB_VERT ? OBJID_VSCROLL
                                                : OBJID_CLIENT;
    if (!AdapterFunctions.GetScrollBarInfo(CtrlHandle, obj, &sbi))
        return false;
    if ((Bar->fScrollFlags & 3) == 3)
        return false;
    const SCROLLINFO& si = Bar->ScrollInfo;
    // Bars with this flag count as disabled when there is nothing to scroll. With nMin 0, nMax 9
    // and a page of 10 the whole content is in view, and 9 >= 10 fails.
    if ((Bar->fScrollFlags & sfNeedsValidRange) &&
        !(si.nMax >= int(si.nPage) && si.nMin < si.nMax && si.nMax != 0))
        return false;
    if (sbi.rgstate[0] & STATE_SYSTEM_UNAVAILABLE)
        return false;
    // Some systems mark only the two arrows of a disabled bar.
    return !((sbi.rgstate[1] & STATE_SYSTEM_UNAVAILABLE) && (sbi.rgstate[5] & STATE_SYSTEM_UNAVAILABLE));
}

// Takes a screen point and uses the scroll values last read into Bar, so they have to be fresh.
// For a bar of 200 from 0, with arrows of 17 and a thumb of 17 at offset 50, pixels 0..16 are the
// first arrow, 17..66 the track before, 67..83 the thumb, 84..182 the track after and 183..199 the
// second arrow.
int TacScrollWnd::PartAt(TacScrollBar* Bar, POINT P) const
{
    if (!Bar)
        return sbpNone;
    const TRect r = BarRect(Bar);
    const bool horz = Horizontal(Bar);
    P = AlongFromFirst(this, Bar, P);
    if (horz ? (P.y < r.top || P.y >= r.bottom) : (P.x < r.left || P.x >= r.right))
        return sbpNone;
    int start, end;
    AlongBar(Bar, r, start, end);
    const int coord = horz ? P.x : P.y;
    const int A = ScrollMetric(Bar, false, false), W = end - start;
    // On a bar too short for two buttons each takes half, so the whole length still answers as one
    // arrow or the other and no thumb is reached.
    const int a = 2 * A < W ? A : W / 2;
    if (coord >= start && coord < start + a)
        return sbpFirstArrow;
    if (coord >= end - a && coord < end)
        return sbpSecondArrow;
    const TacThumbGeometry g = ThumbGeometry(Bar->ScrollInfo, W, A, Bar->nMinThumbSize);
    // A thumb that fills the track cannot be moved, so the space between the arrows answers to
    // nothing, not even to paging.
    if (g.Size >= W - 2 * A)
        return sbpNone;
    const int thumb = start + A + g.Offset;
    if (coord >= thumb && coord < thumb + g.Size)
        return sbpThumb;
    if (coord >= start + a && coord < thumb)
        return sbpTrackBefore;
    if (coord >= thumb + g.Size && coord < end - a)
        return sbpTrackAfter;
    return sbpNone;
}

// ---------------------------------------------------------------------------------------------- painting

namespace {

// Region 0: both bars and the corner; 1 the horizontal bar only, 2 the vertical bar only.
void PaintOneBar(TacScrollWnd* W, TacScrollBar* Bar, HDC DC, int PressedPart, int ThumbPos)
{
    TsSkinManager* m = ManagerOf(W);
    // The bar whose thumb is held is drawn by the drag alone, where the pointer holds the thumb.
    const bool held = W->fThumbTracking && ScrollTracking.PressedBar == BarIndex(W, Bar);
    if (held || !Bar->fScrollVisible || !m)
        return;
    const bool horz = Horizontal(Bar);
    if (!m->IsValidSkinIndex(horz ? m->ConstData.IndexScrollBar1H : m->ConstData.IndexScrollBar1V))
        return;
    const TRect screen = W->BarRect(Bar);
    const TRect r = ToWindow(W->CtrlHandle, screen);
    const int len = horz ? r.Width() : r.Height();
    if (len <= 1)
        return;
    ReadScrollInfo(W->CtrlHandle, Bar);
    const SCROLLINFO& si = Bar->ScrollInfo;
    const int B = ScrollMetric(Bar, false, true), A = ScrollMetric(Bar, false, false);
    TacBarLook look;
    look.Enabled = W->ScrollBarEnabled(Bar);
    if (W->SkinData && W->SkinData->FOwnerControl)
        look.Enabled = look.Enabled && W->SkinData->FOwnerControl->Enabled();
    const TacScrollTracking& t = ScrollTracking;
    const bool tracked = t.TrackedWnd == W->CtrlHandle;
    // The press passed in belongs to the tracked window. PaintScrollBars reads it from the shared
    // state without looking at the window, so it is dropped here if another window holds that
    // state.
    if (!tracked)
        PressedPart = sbpNone;
    const bool hoverHere = tracked && look.Enabled && t.HoverBar == BarIndex(W, Bar);
    const bool firstHot = hoverHere && t.HoverPart == sbpFirstArrow;
    const bool secondHot = hoverHere && t.HoverPart == sbpSecondArrow;
    const bool thumbHot = hoverHere && t.HoverPart == sbpThumb;
    if (tracked) {
        // Pressed wins over hot. The two track pieces below know just normal and pressed, so
        // resting the pointer on the track changes nothing.
        look.FirstArrow = PressedPart == sbpFirstArrow ? 2 : firstHot ? 1 : 0;
        look.SecondArrow = PressedPart == sbpSecondArrow ? 2 : secondHot ? 1 : 0;
    }
    look.TrackBefore = PressedPart == sbpTrackBefore ? 2 : 0;
    look.TrackAfter = PressedPart == sbpTrackAfter ? 2 : 0;
    const TacThumbGeometry g = ThumbGeometry(si, len, A, Bar->nMinThumbSize);
    look.ThumbSize = g.Size;
    look.ThumbStart = ThumbPos >= 0 ? ThumbPos : A + g.Offset;
    look.Thumb = PressedPart == sbpThumb ? 2 : thumbHot ? 1 : 0;
    const int range = si.nMax - si.nMin;
    const int shown = range > 0 ? MulDiv(int(si.nPage), len - 2 * B, range) : 0;
    const int tsize = std::max(shown, Bar->nMinThumbSize);
    // The thumb is left out when the bar is disabled or when it would not fit between the painted
    // buttons. On a bar of 40 with buttons of 17, 6 pixels remain, which is less than the minimum
    // of 10 set on attaching.
    look.ShowThumb = look.Enabled && tsize > 0 && len - 2 * B >= tsize;
    DrawBar(W, Bar, DC, r, look);
}

} // namespace

// Redraws a single bar without its neighbour or the corner, for changes of hover and press that
// concern this bar alone.
void TacScrollWnd::PaintBar(TacScrollBar* Bar, int PressedPart)
{
    if (HDC dc = GetWindowDC(CtrlHandle)) {
        PaintOneBar(this, Bar, dc, PressedPart, -1);
        ReleaseDC(CtrlHandle, dc);
    }
}

int PaintScrollBars(TacScrollWnd* Adapter, HWND Handle, int Region, HDC DC, int ThumbPos)
{
    if (!Adapter || Adapter->Destroyed || !Adapter->sBarHorz || !Adapter->sBarVert)
        return 0;
    if (TsCommonData* s = Adapter->SkinData) {
        s->SetUpdating(s->Updating());
        if (s->Updating())
            return 0;
        TControl* c = s->FOwnerControl;
        if (c && (c->ControlState & csCreating))
            return 0;
        // A hidden window is still painted if its owner control reports that it is showing; with
        // neither, there is nothing to draw on.
        if (!IsWindowVisible(Handle) && !(c && c->Showing()))
            return 0;
        if (s->BGChanged)
            SendSkinMessage(Handle, MakeSkinWParam(scUpdateScrolls), 0);
    }
    // A DC passed in remains the caller's, while one fetched here is released below.
    HDC dc = DC ? DC : GetWindowDC(Handle);
    if (!dc)
        return 0;
    const TacScrollTracking& t = ScrollTracking;
    // Uses HotPressedPart and not PressedPart: a button held down while the pointer has moved off
    // it is drawn as released, and pressed again when the pointer returns.
    auto pressedFor = [&](int BarIdx) { return t.PressedBar == BarIdx ? t.HotPressedPart : sbpNone; };
    if (Region == 0 || Region == 1)
        PaintOneBar(Adapter, Adapter->sBarHorz, dc, pressedFor(0), ThumbPos);
    if (Region == 0 || Region == 2)
        PaintOneBar(Adapter, Adapter->sBarVert, dc, pressedFor(1), ThumbPos);
    if (Region == 0 && Adapter->sBarHorz->fScrollVisible && Adapter->sBarVert->fScrollVisible)
        PaintCorner(Adapter, dc);
    if (!DC)
        ReleaseDC(Handle, dc);
    return 0;
}

// ---------------------------------------------------------------------------------------------- scrolling

void SendScrollMessage(HWND Handle, UINT Msg, int Code, int Pos)
{
    // Puts the message in the high word and the scroll code in the low one. The same value goes
    // out before and after the scroll, so a receiver can match the two.
    const LPARAM command = LPARAM((Msg << 16) | (unsigned(Code) & 0xFFFF));
    const LRESULT reply = SendSkinCommand(Handle, scBeforeScroll, command);
    // The message has 16 bits for the position, so a larger one is cut to 65535: 70000 arrives as
    // 65535. The two branches below are ways to hand over the full value besides.
    const WPARAM high = Pos > 0xFFFF ? 0xFFFF : WPARAM(unsigned(Pos) & 0xFFFF);
    const WPARAM wp = (high << 16) | WPARAM(Code & 0xFFFF);
    // A reply of 1 to the question above means the receiver takes the full position from LParam,
    // so the bar itself is left alone.
    if (reply == 1) {
        SendMessageW(Handle, Msg, wp, LPARAM(Pos));
    } else {
        // Other controls can ask the bar for the full position, so it is stored there before the
        // message goes out. The FALSE keeps the system from redrawing its own bar at that moment.
        if (Code == SB_THUMBTRACK) {
            SCROLLINFO si{};
            si.cbSize = sizeof si;
            si.fMask = SIF_POS;
            si.nPos = Pos;
            SetScrollInfo(Handle, Msg == WM_HSCROLL ? SB_HORZ : SB_VERT, &si, FALSE);
        }
        SendMessageW(Handle, Msg, wp, 0);
    }
    SendSkinCommand(Handle, scAfterScroll, command);
}

// ---------------------------------------------------------------------------------------------- messages

void TacScrollWnd::PassOn(TMessage& Message)
{
    Message.Result = CallPrevWndProc(CtrlHandle, Message.Msg, Message.WParam, Message.LParam);
}

void TacScrollWnd::NcCalcSize(TMessage& Message)
{
    // LParam points to a RECT or to NCCALCSIZE_PARAMS, depending on WParam. The latter begins with
    // the proposed window rectangle, so the one cast serves both.
    auto* rect = reinterpret_cast<RECT*>(Message.LParam);
    const LONG style = GetWindowLongW(CtrlHandle, GWL_STYLE);
    const RECT before = rect ? *rect : RECT{};
    if (style & StyleScrollBits) {
        // The previous procedure computes the client area as for a window without bars; the room for ours is
        // taken below.
        bPreventStyleChange = true;
        SetWindowLongW(CtrlHandle, GWL_STYLE, style & ~LONG(StyleScrollBits));
        PassOn(Message);
        SetWindowLongW(CtrlHandle, GWL_STYLE, style);
        bPreventStyleChange = false;
    } else {
        PassOn(Message);
    }
    if (!rect || !sBarHorz || !sBarVert)
        return;
    // The rectangles come in the parent's client coordinates, which run from the right in a mirrored
    // parent: its right edge is the one seen at the left.
    const HWND parent = GetParent(CtrlHandle);
    // Just the form with WParam set gives the rectangle in the parent's coordinates; the other
    // form uses the screen's, which do not run backwards.
    const bool mirroredRect = Message.WParam && parent && MirroredLayout(parent);
    // What the previous procedure took off each side is the border and whatever else it reserves
    // there. BarRect, CornerRect and GripVisible build on these four numbers, so they have to be
    // taken before the bars' room is cut off below.
    cxLeftEdge = rect->left - before.left;
    cxRightEdge = before.right - rect->right;
    if (mirroredRect)
        std::swap(cxLeftEdge, cxRightEdge);
    cyTopEdge = rect->top - before.top;
    cyBottomEdge = before.bottom - rect->bottom;
    sBarHorz->fScrollFlags = (style & WS_HSCROLL) ? sfPresent : 0;
    const int hThick = ScrollMetric(sBarHorz, true, false);
    // A bar that the style asks for but that does not fit stays present yet not visible, and takes
    // no room. With 10 pixels of height left and a thickness of 17 it is dropped until the window
    // grows.
    sBarHorz->fScrollVisible = sBarHorz->fScrollFlags && rect->bottom - rect->top >= hThick;
    if (sBarHorz->fScrollVisible)
        rect->bottom -= hThick;
    sBarVert->fScrollFlags = (style & WS_VSCROLL) ? sfPresent : 0;
    const int vThick = ScrollMetric(sBarVert, true, false);
    sBarVert->fScrollVisible = sBarVert->fScrollFlags && rect->right - rect->left >= vThick;
    if (sBarVert->fScrollVisible) {
        // In a mirrored rectangle the left edge is seen on the right. A bar seen on the right of
        // such a rectangle gives false != true, so its room comes off rect->left.
        if (BarOnSeenLeft() != mirroredRect)
            rect->left += vThick;
        else
            rect->right -= vThick;
    }
}

// Answers for the bars and the grip; -2 means that the point is in none of them, and acWndProc
// then asks the previous procedure. A disabled bar answers HTNOWHERE, so a press on it does not
// arrive as a scroll bar press.
LRESULT TacScrollWnd::NcHitTest(POINT P)
{
    if (sBarHorz && sBarHorz->fScrollVisible && BarRect(sBarHorz).Contains(TPoint(P.x, P.y)))
        return ScrollBarEnabled(sBarHorz) ? HTHSCROLL : HTNOWHERE;
    if (sBarVert && sBarVert->fScrollVisible && BarRect(sBarVert).Contains(TPoint(P.x, P.y)))
        return ScrollBarEnabled(sBarVert) ? HTVSCROLL : HTNOWHERE;
    if (sBarHorz && sBarVert && sBarHorz->fScrollVisible && sBarVert->fScrollVisible) {
        const TRect h = BarRect(sBarHorz), v = BarRect(sBarVert);
        const TRect square(v.left, h.top, v.right, h.bottom);
        // Answering with a sizing corner lets the system do the resizing, and the answer has to
        // name the corner where the grip is seen.
        if (square.Contains(TPoint(P.x, P.y)) && GripVisible())
            return BarOnSeenLeft() ? HTBOTTOMLEFT : HTBOTTOMRIGHT;
    }
    return -2;
}

void TacScrollWnd::NcMouseMove(TMessage& Message)
{
    TacScrollTracking& t = ScrollTracking;
    if (t.TrackedWnd != CtrlHandle) {
        // Another window's hover ends where this one's begins. Its timer, which would have drawn its bar
        // cold once the pointer left, stops here: the bar is drawn again now, with the hover gone.
        const HWND previous = t.TrackedWnd && IsWindow(t.TrackedWnd) ? t.TrackedWnd : nullptr;
        const bool hovered = previous && t.HoverBar >= 0;
        if (previous && t.HoverTimer)
            KillTimer(previous, HoverTimerId);
        t.HoverTimer = 0;
        t.HoverBar = -1;
        t.HoverPart = t.PrevHoverPart = sbpNone;
        t.TrackedWnd = CtrlHandle;
        if (hovered)
            RedrawWindow(previous, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
    }
    t.TrackedWnd = CtrlHandle;
    // The system follows the mouse over its own bars too and may draw them again on any move, over ours:
    // it sees the move first, and ours go over whatever it drew. The part under the pointer is taken from
    // the move itself; the hover timer can have read the new position before the move arrived, and would
    // see nothing left to draw.
    PassOn(Message);
    if (!IsScrollHit(Message.WParam) || Destroyed)
        return;
    const int bar = Message.WParam == HTHSCROLL ? 0 : 1;
    TacScrollBar* b = bar == 0 ? sBarHorz : sBarVert;
    if (!b)
        return;
    const bool entered = t.HoverBar != bar;
    if (entered) {
        // Kept in screen coordinates because the hover timer compares it with GetCursorPos to find
        // out that the pointer has left the bar.
        t.HoverRect = BarRect(b);
        t.HoverBar = bar;
        t.HoverTimer = SetTimer(CtrlHandle, HoverTimerId, HoverTimerMs, nullptr);
    }
    t.HoverPart = t.PrevHoverPart = PartAt(b, PointOf(Message.LParam));
    // On entry both bars are drawn, as the pointer may have come straight from the other one,
    // which has to lose its hot look. Later moves within the bar concern this one alone.
    if (entered)
        PaintScrollBars(this, CtrlHandle, 0, nullptr, -1);
    else
        PaintBar(b, sbpNone);
}

void TacScrollWnd::NcLButtonDown(TMessage& Message)
{
    if (!IsScrollHit(Message.WParam)) {
        PassOn(Message);
        return;
    }
    // From here on the press is handled without the system, whose default handling would start its
    // own tracking loop and draw its own bar. The part under the pointer decides between a
    // repeating scroll and a thumb drag.
    TacScrollTracking& t = ScrollTracking;
    t.TrackedWnd = CtrlHandle;
    TacScrollBar* bar = Message.WParam == HTHSCROLL ? sBarHorz : sBarVert;
    t.PressedBar = Message.WParam == HTHSCROLL ? 0 : 1;
    t.ScrollMsg = Message.WParam == HTHSCROLL ? WM_HSCROLL : WM_VSCROLL;
    ReadScrollInfo(CtrlHandle, bar);
    const POINT p = AlongFromFirst(this, bar, PointOf(Message.LParam));
    const int part = PartAt(bar, PointOf(Message.LParam));
    t.PressedPart = part;
    t.LastMovePart = part;
    Message.Result = 0;
    bool started = false;
    switch (part) {
    case sbpFirstArrow:
    case sbpSecondArrow:
    case sbpTrackBefore:
    case sbpTrackAfter:
        // PressedPart was set above, so it has to be cleared again; otherwise later mouse moves
        // and the button's release would treat the disabled part as held.
        if ((part == sbpFirstArrow && (bar->fScrollFlags & sfFirstArrowDisabled)) ||
            (part == sbpSecondArrow && (bar->fScrollFlags & sfSecondArrowDisabled)) ||
            !ScrollBarEnabled(bar)) {
            t.PressedPart = sbpNone;
            return;
        }
        t.HotPressedPart = part;
        PaintBar(bar, part);
        // The first scroll goes out at once, before the repeat timer starts, so a short click
        // scrolls exactly one step. The four part numbers serve as the scroll codes themselves and
        // are passed on unchanged.
        SendScrollMessage(CtrlHandle, t.ScrollMsg, part, 0);
        // Set a second time because the scroll message runs the control's code, which can re-enter
        // this procedure and change the state in between.
        t.HotPressedPart = part;
        t.RepeatTimer = SetTimer(CtrlHandle, RepeatDelayTimerId, RepeatDelayMs, nullptr);
        started = true;
        break;
    case sbpThumb: {
        if (!ScrollBarEnabled(bar)) {
            t.PressedPart = sbpNone;
            return;
        }
        TRect r = BarRect(bar);
        int start, end;
        AlongBar(bar, r, start, end);
        if (Horizontal(bar)) {
            r.left = start;
            r.right = end;
        } else {
            r.top = start;
            r.bottom = end;
        }
        t.TrackRect = r;
        const int A = ScrollMetric(bar, false, false);
        const TacThumbGeometry g = ThumbGeometry(bar->ScrollInfo, end - start, A, bar->nMinThumbSize);
        t.ThumbSize = g.Size;
        t.ThumbStart = start + A + g.Offset;
        t.HotPressedPart = sbpThumb;
        bar->ScrollInfo.nTrackPos = bar->ScrollInfo.nPos;
        // Where on the thumb the pointer took hold: with the thumb at 67 and the pointer at 75 it
        // is 8. ThumbTrack subtracts it, so the thumb does not jump to put its start under the
        // pointer.
        t.GrabOffset = (Horizontal(bar) ? p.x : p.y) - t.ThumbStart;
        t.LastTrackPos = bar->ScrollInfo.nPos;
        // The pressed thumb is painted before fThumbTracking is set, since PaintOneBar skips a bar
        // whose thumb is being dragged and would draw nothing afterwards.
        PaintBar(bar, sbpThumb);
        fThumbTracking = true;
        started = true;
        break;
    }
    default:
        PassOn(Message);
        return;
    }
    // With the capture, moves and the release arrive here as client messages even when the pointer
    // leaves the bar or the window, so MouseMove and LButtonUp can follow the press to its end.
    if (started)
        SetCapture(CtrlHandle);
}

void TacScrollWnd::ThumbTrack(POINT P)
{
    TacScrollTracking& t = ScrollTracking;
    TacScrollBar* bar = t.PressedBar == 0 ? sBarHorz : sBarVert;
    if (!bar)
        return;
    const bool horz = Horizontal(bar);
    const int A = ScrollMetric(bar, false, false);
    P = AlongFromFirst(this, bar, P);
    TRect track = t.TrackRect;
    if (horz) {
        track.left += A;
        track.right -= A;
    } else {
        track.top += A;
        track.bottom -= A;
    }
    const int trackStart = horz ? track.left : track.top, trackEnd = horz ? track.right : track.bottom;
    // Converts the pointer to the thumb's start and keeps it inside the track. With the track at
    // 17..183, a thumb of 17 and a grab offset of 8, a pointer at 75 gives 67, and one far beyond
    // the end gives 166. The outer maximum wins if the thumb is longer than the track.
    const int coord = std::max(int(horz ? P.x : P.y) - t.GrabOffset, trackStart);
    const int thumbScreen = std::max(std::min(coord, trackEnd - t.ThumbSize), trackStart);

    // The bar shows the thumb where the pointer holds it.
    const TRect barScreen = t.TrackRect;
    const TRect barWnd = ToWindow(CtrlHandle, barScreen);
    const int barStart = horz ? barScreen.left : barScreen.top;
    TacBarLook look;
    look.ThumbStart = thumbScreen - barStart;
    look.ThumbSize = t.ThumbSize;
    look.Thumb = 2;
    look.ShowThumb = true;
    const int pos =
        ThumbTrackPosition(bar->ScrollInfo, thumbScreen - trackStart, trackEnd - trackStart, t.ThumbSize);
    // Several pixels can fall on the same position when the range is small. The control hears of a
    // change of position alone, while the thumb below is still redrawn at the pointer for each
    // move.
    if (pos != t.LastTrackPos) {
        bar->ScrollInfo.nTrackPos = pos;
        // Keeps the messages that the control receives while it scrolls from repainting the bars
        // one by one; they are drawn once afterwards.
        DontRepaint = true;
        SendScrollMessage(CtrlHandle, horz ? WM_HSCROLL : WM_VSCROLL, SB_THUMBTRACK, pos);
        DontRepaint = false;
        // A control that scrolls sets its bars, and the system draws them, the other bar and the corner
        // too, in its own look: ours go back over them.
        PaintScrollBars(this, CtrlHandle, 0, nullptr, -1);
    }
    t.LastTrackPos = pos;
    if (HDC dc = GetWindowDC(CtrlHandle)) {
        DrawBar(this, bar, dc, barWnd, look);
        ReleaseDC(CtrlHandle, dc);
    }
}

void TacScrollWnd::MouseMove(TMessage& Message)
{
    POINT p = PointOf(Message.LParam);
    // PartAt and ThumbTrack work in screen coordinates, whereas WM_MOUSEMOVE brings client ones.
    ClientToScreen(CtrlHandle, &p);
    TacScrollTracking& t = ScrollTracking;
    if (fThumbTracking) {
        ThumbTrack(p);
        Message.Result = 0;
        return;
    }
    if (t.PressedPart == sbpNone || t.TrackedWnd != CtrlHandle) {
        PassOn(Message);
        return;
    }
    TacScrollBar* bar = t.PressedBar == 0 ? sBarHorz : sBarVert;
    const int part = PartAt(bar, p);
    // Holding the button and sliding off the pressed part suspends the press without ending it:
    // TimerTick sends nothing while this is sbpNone, and scrolling resumes when the pointer comes
    // back to the same part.
    t.HotPressedPart = part == t.PressedPart ? t.PressedPart : sbpNone;
    if (part != t.LastMovePart)
        PaintBar(bar, t.HotPressedPart);
    t.LastMovePart = part;
    Message.Result = 0;
}

// Ends an arrow or track press as well as a thumb drag. ReleaseIt says whether the capture is
// still this window's to give up. What the messages below need is copied into locals first,
// because the shared state is cleared before they go out.
void TacScrollWnd::EndPress(bool ReleaseIt)
{
    TacScrollTracking& t = ScrollTracking;
    TacScrollBar* bar = t.PressedBar == 0 ? sBarHorz : sBarVert;
    const UINT msg = t.ScrollMsg;
    const bool dragged = fThumbTracking;
    const bool repeating = t.PressedPart != sbpThumb;
    const int last = t.LastTrackPos;
    // The press is over before anything is sent: the capture's release and the scroll messages re-enter
    // this procedure, and must find nothing pressed.
    t.PressedPart = t.HotPressedPart = sbpNone;
    t.PressedBar = -1;
    t.RepeatTimer = 0;
    t.ScrollMsg = 0;
    t.LastMovePart = sbpNone;
    if (ReleaseIt)
        ReleaseCapture();
    if (repeating) {
        KillTimer(CtrlHandle, RepeatDelayTimerId);
        KillTimer(CtrlHandle, RepeatTimerId);
    }
    // A drag ends with its final position, sent before the end of scrolling. The thumb still
    // counts as tracked during that message, so whatever it sets off does not reload the bars in
    // the middle.
    if (dragged) {
        DontRepaint = true;
        SendScrollMessage(CtrlHandle, msg, SB_THUMBPOSITION, last);
        fThumbTracking = false;
    }
    DontRepaint = true;
    SendScrollMessage(CtrlHandle, msg, SB_ENDSCROLL, dragged ? last : 0);
    DontRepaint = false;
    if (bar)
        PaintBar(bar, sbpNone);
}

void TacScrollWnd::LButtonUp(TMessage& Message)
{
    TacScrollTracking& t = ScrollTracking;
    if (t.PressedPart == sbpNone || t.TrackedWnd != CtrlHandle) {
        PassOn(Message);
        return;
    }
    // The press ends before the release is handed on, so the control gets its WM_LBUTTONUP with
    // the timers stopped and the scroll finished.
    EndPress(!KeepsCaptureOnRelease());
    TControl* owner = SkinData ? SkinData->FOwnerControl : nullptr;
    // Controls of these two classes do not get the button release, just as when SwallowsButtonUp
    // asks for it.
    const bool imageView =
        owner && (owner->ClassName() == L"TImageEnView" || owner->ClassName() == L"TImageEnVect");
    if (SwallowsButtonUp() || imageView)
        Message.Result = 0;
    else
        PassOn(Message);
}

// A modal loop, a menu or another window that takes the mouse ends the press as a release would: otherwise
// the drag would follow plain mouse moves and the repeat would scroll on with no button held.
void TacScrollWnd::CaptureLost(TMessage& Message)
{
    const TacScrollTracking& t = ScrollTracking;
    // A thumb drag presses the thumb part too; a release that is already ending the press (its own capture
    // release comes back here with the thumb still tracked) finds nothing pressed.
    const bool pressed = t.TrackedWnd == CtrlHandle && t.PressedPart != sbpNone;
    // The system names the window that gains the capture in LParam, so a change to this same
    // window is no loss. On WM_CAPTURECHANGED the capture is already gone; it is left to be
    // released on WM_CANCELMODE, and then only if this window still has it.
    if (pressed && !(Message.Msg == WM_CAPTURECHANGED && HWND(Message.LParam) == CtrlHandle))
        EndPress(Message.Msg == WM_CANCELMODE && GetCapture() == CtrlHandle);
    PassOn(Message);
}

void TacScrollWnd::TimerTick(TMessage& Message)
{
    TacScrollTracking& t = ScrollTracking;
    switch (Message.WParam) {
    case HoverTimerId: {
        if (t.TrackedWnd != CtrlHandle) {
            // A tick already queued when another window's bar took the hover over.
            KillTimer(CtrlHandle, HoverTimerId);
            return;
        }
        // The thumb keeps its pressed look throughout the drag, wherever the pointer goes, so the
        // hover is left as it is until the drag ends.
        if (fThumbTracking)
            return;
        POINT p{};
        GetCursorPos(&p);
        // The position is polled because the pointer can leave the bar without another non-client
        // move reaching this window. While it stays inside, the bar is redrawn when the part under
        // it changes and not at each tick.
        if (t.HoverBar >= 0 && t.HoverRect.Contains(TPoint(p.x, p.y))) {
            TacScrollBar* bar = t.HoverBar == 0 ? sBarHorz : sBarVert;
            t.HoverPart = PartAt(bar, p);
            if (t.HoverPart != t.PrevHoverPart)
                PaintBar(bar, sbpNone);
            t.PrevHoverPart = t.HoverPart;
        } else {
            KillTimer(CtrlHandle, HoverTimerId);
            t.HoverTimer = 0;
            t.HoverBar = -1;
            t.HoverPart = t.PrevHoverPart = sbpNone;
            PaintScrollBars(this, CtrlHandle, 0, nullptr, -1);
        }
        return;
    }
    case RepeatDelayTimerId:
        // A timer fires until it is killed, so the delay timer is stopped at its first tick and
        // the repeat timer takes over. Holding an arrow thus gives one scroll, a pause of
        // RepeatDelayMs and then one scroll each RepeatMs.
        KillTimer(CtrlHandle, RepeatDelayTimerId);
        t.RepeatTimer = SetTimer(CtrlHandle, RepeatTimerId, RepeatMs, nullptr);
        return;
    case RepeatTimerId: {
        if (t.PressedPart == sbpNone || t.PressedBar < 0) {
            KillTimer(CtrlHandle, RepeatTimerId);
            return;
        }
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(CtrlHandle, &p);
        // A made-up move brings HotPressedPart up to date before it is used: the pointer can rest
        // while the bar changes beneath it, and then no real move would arrive.
        TMessage move{WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y), 0};
        MouseMove(move);
        if (t.HotPressedPart != sbpNone) {
            DontRepaint = true;
            SendScrollMessage(CtrlHandle, t.ScrollMsg, t.HotPressedPart, 0);
            DontRepaint = false;
        }
        return;
    }
    default:
        // Other timers belong to the control, which may scroll in response, so it runs first and
        // the bars are read again afterwards.
        PassOn(Message);
        if (!DontRepaint && !fThumbTracking)
            ReloadScrollBars(this, true);
        return;
    }
}

void TacScrollWnd::acWndProc(TMessage& Message)
{
    if (OldWndProc)
        FollowWindow();
    switch (Message.Msg) {
    case WM_DESTROY:
    case WM_NCDESTROY:
        // The handle ends here, so a state that still named it would let a later window with the
        // same handle value inherit the hover or press.
        if (ScrollTracking.TrackedWnd == CtrlHandle)
            ScrollTracking = TacScrollTracking{};
        [[fallthrough]];
    case WM_UPDATEUISTATE:
        TacMainWnd::acWndProc(Message);
        return;
    case WM_CONTEXTMENU: {
        TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
        if (SkinData && SkinData->FOwnerControl && SkinData->FOwnerControl->PopupMenu() && m &&
            m->SkinableMenus())
            m->SkinableMenus()->HookPopupMenu(SkinData->FOwnerControl->PopupMenu(), m->Active());
        break;
    }
    case CM_RECREATEWND:
        if (!IsWindowVisible(CtrlHandle) && SkinData && dynamic_cast<TComboBox*>(SkinData->FOwnerControl))
            return;
        break;
    default:
        break;
    }
    if (Destroyed) {
        PassOn(Message);
        return;
    }
    TsSkinManager* manager = SkinData ? SkinData->SkinManager() : nullptr;
    // A skin command carries its manager in LParam. One from another manager does not change this
    // window's skin data, but it is still passed on.
    const bool forThisManager = Message.Msg == SM_ALPHACMD && Message.LParam == LPARAM(manager);
    if (!SkinData || !SkinData->Skinned()) {
        // A window that is not skinned just now still looks up its section again when the skin
        // changes, as the new skin may contain it; apart from that, its messages go through
        // untouched.
        if (Message.Msg == SM_ALPHACMD && SkinCommandOf(Message.WParam) == scSkinChanged && forThisManager &&
            SkinData)
            SkinData->UpdateIndexes();
        PassOn(Message);
        return;
    }
    if (Message.Msg == SM_ALPHACMD) {
        switch (SkinCommandOf(Message.WParam)) {
        case scSkinChanged:
            if (forThisManager) {
                SkinData->UpdateIndexes();
                PassToChildren(SkinData->FOwnerControl, CtrlHandle, Message);
            }
            break;
        case scSkinRemoved:
            if (forThisManager)
                RestoreStdParams();
            break;
        case scRefresh:
            if (forThisManager) {
                SkinData->UpdateIndexes();
                SkinData->BGChanged = true;
            }
            break;
        case scParentUpdated:
            if (SkinData->Updating()) {
                // Ends the update and then asks again, since Updating() may still report true for
                // another reason. The redraw follows when the update is really over.
                SkinData->SetUpdating(false);
                SkinData->SetUpdating(SkinData->Updating());
                if (!SkinData->Updating())
                    RedrawWindow(CtrlHandle, nullptr, nullptr,
                                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
            }
            break;
        case scIsHandled:
            Message.Result = 1;
            return;
        case scSetUpdating:
            SkinData->SetUpdating(LOWORD(Message.WParam) == 1);
            break;
        case scSetSection:
            if (Message.LParam)
                SkinData->SetSkinSection(reinterpret_cast<TacSectionInfo*>(Message.LParam)->Name);
            break;
        case scGetColor:
            // The control answers first and its colour is kept unless it is zero; the skin's
            // colour fills the gap. The background request below follows the same order.
            PassOn(Message);
            if (Message.Result == 0)
                Message.Result = LRESULT(GetControlColor(SkinData, 0, nullptr));
            return;
        case scGetBackground: {
            auto* info = reinterpret_cast<TacBackgroundInfo*>(Message.LParam);
            PassOn(Message);
            if (info && info->BgType == btUnknown)
                GetControlBackground(SkinData, info, 0, nullptr);
            return;
        }
        case scGetApplication:
            Message.Result = LRESULT(Application);
            return;
        default:
            break;
        }
        PassOn(Message);
        return;
    }
    switch (Message.Msg) {
    case WM_STYLECHANGED:
        // The change comes from NcCalcSize, which takes the scroll styles off for a moment and
        // puts them back, so the control must not act on it.
        if (bPreventStyleChange) {
            Message.Result = 0;
            return;
        }
        if (Message.WParam == WPARAM(GWL_EXSTYLE) && Message.LParam)
            fLeftScrollbar =
                (reinterpret_cast<const STYLESTRUCT*>(Message.LParam)->styleNew & WS_EX_LEFTSCROLLBAR) != 0;
        PassOn(Message);
        return;
    case WM_NCCALCSIZE:
        NcCalcSize(Message);
        return;
    case WM_NCHITTEST: {
        const LRESULT hit = NcHitTest(PointOf(Message.LParam));
        if (hit == -2)
            PassOn(Message);
        else
            Message.Result = hit;
        return;
    }
    case WM_NCPAINT:
        // The system paints the frame (and, left to itself, its own bars); ours go over them.
        PassOn(Message);
        if (IsWindowVisible(CtrlHandle)) {
            SkinData->SetUpdating(SkinData->Updating());
            if (!SkinData->Updating() && !DontRepaint)
                PaintScrollBars(this, CtrlHandle, 0, nullptr, -1);
        }
        return;
    case WM_NCMOUSEMOVE:
        NcMouseMove(Message);
        return;
    case WM_NCMOUSELEAVE:
        // The system follows the mouse over its own bars too, and when the mouse leaves the frame it draws
        // them again, over ours, with nothing else to tell us: ours go back over them.
        PassOn(Message);
        if (!DontRepaint && !fThumbTracking && !Destroyed)
            PaintScrollBars(this, CtrlHandle, 0, nullptr, -1);
        return;
    case WM_NCLBUTTONDOWN:
    // The second of two quick clicks arrives as a double click. It counts as another press, so
    // clicking an arrow fast scrolls once for each click.
    case WM_NCLBUTTONDBLCLK:
        NcLButtonDown(Message);
        return;
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONUP:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONUP:
        if (IsScrollHit(Message.WParam))
            Message.Result = 0;
        else
            PassOn(Message);
        return;
    case WM_SYSCOMMAND:
        // The system's own tracking of a bar it does not paint any more.
        if (Message.WParam == (SC_VSCROLL | HTVSCROLL) || Message.WParam == (SC_HSCROLL | HTHSCROLL))
            return;
        PassOn(Message);
        return;
    case WM_TIMER:
        TimerTick(Message);
        return;
    case WM_MOUSEMOVE:
        MouseMove(Message);
        return;
    case WM_LBUTTONUP:
        LButtonUp(Message);
        return;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
        CaptureLost(Message);
        return;
    default:
        PassOn(Message);
        // The control has handled the message by now, so the bars are read after any scrolling it
        // did. Hit tests and cursor requests are left out of the comparison below because they
        // come with nearly every mouse move and would cost a query of both bars each time.
        if ((Message.Msg == WM_MOUSEWHEEL || Message.Msg == CM_MOUSEWHEEL) && !DontRepaint)
            ReloadScrollBars(this, true);
        else if (Message.Msg == CM_FOCUSCHANGED)
            ReloadScrollBars(this, true);
        else if (Message.Msg != WM_NCHITTEST && Message.Msg != WM_SETCURSOR && !DontRepaint &&
                 !fThumbTracking && !Destroyed && ScrollStateChanged())
            // The control moved its bars itself, and the system drew its own bars over ours as it did.
            ReloadScrollBars(this, true);
        return;
    }
}

// Compares the system's values with the copies from the last read. ReloadScrollBars brings those
// copies up to date, so a change is reported until the bars have been read again and not after
// that. A hidden bar, or one that the system gives no values for, counts as unchanged.
bool TacScrollWnd::ScrollStateChanged() const
{
    for (const TacScrollBar* b : {sBarHorz, sBarVert}) {
        if (!b || !b->fScrollVisible)
            continue;
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        if (!GetScrollInfo(CtrlHandle, b->nBarType, &si))
            continue;
        const SCROLLINFO& o = b->ScrollInfo;
        if (si.nMin != o.nMin || si.nMax != o.nMax || si.nPage != o.nPage || si.nPos != o.nPos)
            return true;
    }
    return false;
}
