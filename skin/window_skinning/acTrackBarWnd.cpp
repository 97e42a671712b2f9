// The track bar, spin and size grip adapters. Stand on the adapter base, the family's painting helpers
// (acButtonWnd.h) and the skin engine's images, resampling and section painting.

#include "skin/window_skinning/acTrackBarWnd.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sGlyphUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/acButtonWnd.h"
#include "skin/window_skinning/acCheckBoxWnd.h"

namespace {

// The thumb thickness the skin's thumb images are drawn for.
constexpr int StandardThumbThickness = 23;
constexpr int ResampleFilterKind = rfMitchell;

// Each acWndProc here asks this first, so the handlers behind it can use SkinData and its manager
// without a null check.
bool SkinActive(TsCommonData* SkinData)
{
    TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
    return m && m->Active() && SkinData->Skinned();
}

// R is in screen coordinates. A failed cursor query counts as outside, and PtInRect leaves out the
// right and bottom edges.
bool CursorIn(const RECT& R)
{
    POINT p;
    return GetCursorPos(&p) && PtInRect(&R, p);
}

} // namespace

// --- track bar ---------------------------------------------------------------------------------------

bool TacTrackWnd::IsVertical()
{
    return (GetWindowLongW(CtrlHandle, GWL_STYLE) & TBS_VERT) != 0;
}

// TBS_BOTH is tested first because it overrides the side. TBS_TOP and TBS_LEFT share one value, so
// the same test serves a vertical bar, where tmTopLeft means the left side.
TTickMark TacTrackWnd::TickMarks()
{
    const LONG s = GetWindowLongW(CtrlHandle, GWL_STYLE);
    if (s & TBS_BOTH)
        return tmBoth;
    return (s & TBS_TOP) ? tmTopLeft : tmBottomRight;
}

TTickStyle TacTrackWnd::TickStyle()
{
    return (GetWindowLongW(CtrlHandle, GWL_STYLE) & TBS_NOTICKS) ? tsNone : tsAuto;
}

int TacTrackWnd::TickCount()
{
    return int(SendMessageW(CtrlHandle, TBM_GETNUMTICS, 0, 0));
}

int TacTrackWnd::TickPos(int i)
{
    return int(SendMessageW(CtrlHandle, TBM_GETTICPOS, WPARAM(i), 0));
}

// The rectangle is preset to one pixel in case the control does not fill it in. SeenRect converts
// it for a mirrored window, so painting can use it directly.
TRect TacTrackWnd::ThumbRect()
{
    RECT r{0, 0, 1, 1};
    SendMessageW(CtrlHandle, TBM_GETTHUMBRECT, 0, LPARAM(&r));
    return SeenRect(CtrlHandle, TRect(r.left, r.top, r.right, r.bottom), WndSize.cx);
}

// The system reports the channel of a vertical bar as if it were horizontal, so the axes are
// swapped: left 8, top 10, right 100, bottom 14 becomes left 10, top 8, right 14, bottom 100.
TRect TacTrackWnd::ChannelRect()
{
    RECT r{0, 0, 1, 1};
    SendMessageW(CtrlHandle, TBM_GETCHANNELRECT, 0, LPARAM(&r));
    if (IsVertical())
        return SeenRect(CtrlHandle, TRect(r.top, r.left, r.bottom, r.right), WndSize.cx);
    return SeenRect(CtrlHandle, TRect(r.left, r.top, r.right, r.bottom), WndSize.cx);
}

// Looks in the section held in TrackBarNdx, so PaintBody has to set that field before the bar or
// thumb is painted. Callers check the index with IsValidImgIndex, since -1 is returned without a
// manager.
int TacTrackWnd::Mask(const wchar_t* Name)
{
    TsSkinManager* m = SkinData->SkinManager();
    return m ? m->GetMaskIndex(TrackBarNdx, L"TRACKBAR", Name) : -1;
}

// Spreads the ticks evenly over the path of the thumb's centre instead of asking the control for
// their positions. Just the coordinate along the bar is filled in; the painting methods supply the
// other from the side they draw on.
std::vector<POINT> TacTrackWnd::TicksArray()
{
    const int n = TickCount();
    std::vector<POINT> points;
    if (n <= 0)
        return points;
    const TRect c = ChannelRect(), t = ThumbRect();
    const bool vertical = IsVertical();
    // The thumb's centre travels the channel's length less one thumb. A channel 100 wide with a
    // thumb of 10 and 11 ticks gives a length of 90 and a step of 9, so tick 3 lies at c.left + 27
    // + 5.
    const int length = vertical ? c.Height() - t.Height() : c.Width() - t.Width();
    // A single tick stands at the channel's start; there is no step between ticks to divide out.
    iStep = n > 1 ? double(length) / double(n - 1) : 0.0;
    points.reserve(size_t(n));
    for (int k = 0; k < n; ++k) {
        // Rounding the product for each tick, rather than adding up a rounded step, keeps errors
        // from building up, so the last tick lands on the full length.
        const int along = int(std::nearbyint(k * iStep));
        if (vertical)
            points.push_back({0, along + c.top + t.Height() / 2});
        else
            points.push_back({along + c.left + t.Width() / 2, 0});
    }
    return points;
}

// Horz means the bar is horizontal, so the tick itself stands upright. P is the tick's top left
// corner before the image branch moves it by a frame.
void TacTrackWnd::PaintTick(POINT P, bool Horz)
{
    TsSkinManager* m = SkinData->SkinManager();
    TBitmap* cache = SkinData->FCacheBmp;
    const int i = Mask(Horz ? L"TICKHORZ" : L"TICKVERT");
    // A skin without a tick image gets a plain frame two pixels thick and TickHeight long.
    if (!m || !m->IsValidImgIndex(i)) {
        TRect r =
            Horz ? TRect(P.x, P.y, P.x + 2, P.y + TickHeight) : TRect(P.x, P.y, P.x + TickHeight, P.y + 2);
        int width = 1;
        DrawFrame3DOnDC(cache->Canvas()->Handle(), r, clBtnShadow, width, ColorToRGB(clWhite));
        return;
    }
    const TsMaskData& mask = m->ma[size_t(i)];
    if (Horz)
        P.x -= MaskFrameWidth(mask);
    else
        P.y -= MaskFrameHeight(mask);
    DrawMaskImage(cache, TPoint(P.x, P.y), Mode(), 1, mask, CacheOver(cache));
}

void TacTrackWnd::PaintTicksHor()
{
    if (TickStyle() == tsNone)
        return;
    const TRect c = ChannelRect(), t = ThumbRect();
    // The gap clears the part of the thumb that sticks out beyond the channel, plus two pixels: a
    // thumb 23 high over a channel 5 high gives 9 + 2 = 11.
    const int g = (t.Height() - c.Height()) / 2 + 2;
    const TTickMark marks = TickMarks();
    for (const POINT& p : TicksArray()) {
        // Upper ticks must end where the gap begins, so TickHeight is subtracted as well. Lower
        // ones start at the gap and grow away from the bar. With tmBoth each position is painted
        // twice.
        if (marks == tmTopLeft || marks == tmBoth)
            PaintTick({p.x, c.top - g - TickHeight}, true);
        if (marks == tmBottomRight || marks == tmBoth)
            PaintTick({p.x, c.bottom + g}, true);
    }
}

void TacTrackWnd::PaintTicksVer()
{
    if (TickStyle() == tsNone)
        return;
    const TRect c = ChannelRect(), t = ThumbRect();
    // The same gap as in PaintTicksHor, measured across the width because the thumb sticks out to
    // the left and right here.
    const int g = (t.Width() - c.Width()) / 2 + 2;
    const TTickMark marks = TickMarks();
    for (const POINT& p : TicksArray()) {
        if (marks == tmTopLeft || marks == tmBoth)
            PaintTick({c.left - g - TickHeight, p.y}, false);
        if (marks == tmBottomRight || marks == tmBoth)
            PaintTick({c.right + g, p.y}, false);
    }
}

// Paints the channel before the ticks. A skin without a channel image still gets its ticks, since
// they depend on the control's rectangles alone.
void TacTrackWnd::PaintBar()
{
    TsSkinManager* m = SkinData->SkinManager();
    TBitmap* cache = SkinData->FCacheBmp;
    TRect c = ChannelRect();
    const int i = Mask(L"SLIDERCHANNEL");
    if (m && m->IsValidImgIndex(i)) {
        const TsMaskData& mask = m->ma[size_t(i)];
        if (IsVertical()) {
            const int fw = MaskFrameWidth(mask);
            // The channel keeps its length, but its thickness follows the image and is centred on
            // the system's channel. For a horizontal bar with rows 10 to 20 and a frame height of
            // 5, top becomes 13 and bottom 17.
            c.left += (c.Width() - fw + 1) / 2;
            c.right = c.left + fw - 1;
        } else {
            const int fh = MaskFrameHeight(mask);
            c.top += (c.Height() - fh + 1) / 2;
            c.bottom = c.top + fh - 1;
        }
        DrawMaskRect(cache, c, CacheOver(cache), mask, ControlIsActive(SkinData) ? 1 : 0, false);
    }
    if (IsVertical())
        PaintTicksVer();
    else
        PaintTicksHor();
}

// The position argument is not used: the place comes from ThumbRect, which the control has already
// computed from its position.
void TacTrackWnd::PaintThumb(int)
{
    TsSkinManager* m = SkinData->SkinManager();
    TBitmap* cache = SkinData->FCacheBmp;
    const TRect r = ThumbRect();
    const bool vertical = IsVertical();
    // A vertical bar prefers its own thumb image and falls back to the horizontal one when the
    // skin has none.
    int i = vertical ? Mask(L"SLIDERVMASK") : Mask(L"SLIDERMASK");
    if (vertical && (!m || !m->IsValidImgIndex(i)))
        i = Mask(L"SLIDERMASK");
    if (!m || !m->IsValidImgIndex(i) || r.Width() < 1 || r.Height() < 1)
        return;
    const TsMaskData& mask = m->ma[size_t(i)];
    const int fw = MaskFrameWidth(mask), fh = MaskFrameHeight(mask);
    if (fw < 1 || fh < 1)
        return;
    // Thickness is measured across the bar, so it is the width of a vertical thumb and the height
    // of a horizontal one. At 23 the image is drawn unscaled even if its length differs from the
    // thumb's; other thicknesses scale it unless both sizes already match.
    const bool standard = (vertical ? r.Width() : r.Height()) == StandardThumbThickness;
    const bool resample = !standard && (r.Width() != fw || r.Height() != fh);
    const bool topLeft = TickMarks() == tmTopLeft;
    if (!resample && !topLeft) {
        // Centring also works for an image larger than the thumb: a frame 13 wide on a thumb 11
        // wide starts one pixel to the left of it.
        DrawMaskImage(cache, TPoint(r.left + (r.Width() - fw) / 2, r.top + (r.Height() - fh) / 2), Mode(), 1,
                      mask, CacheOver(cache));
        return;
    }
    // The thumb is drawn at the image's own size over the cache's pixels scaled to it, and mirrored so it
    // points toward the ticks, then brought back.
    auto part = NewBitmap32(r.Width(), r.Height());
    BitBlt(part->Canvas()->Handle(), 0, 0, r.Width(), r.Height(), cache->Canvas()->Handle(), r.left, r.top,
           SRCCOPY);
    auto work = NewBitmap32(fw, fh);
    if (part->Width() >= 2 && part->Height() >= 2)
        ResampleBitmap(part.get(), work.get(), fw, ResampleFilterKind, fh);
    // The background is mirrored before the thumb is drawn and again afterwards. The two flips
    // cancel out for the background and leave just the thumb turned towards the ticks.
    if (topLeft)
        Mirror32(work.get(), vertical);
    DrawMaskImage(work.get(), TPoint(0, 0), Mode(), 1, mask, CacheOver(work.get()));
    if (topLeft)
        Mirror32(work.get(), vertical);
    if (fw >= 2 && fh >= 2)
        ResampleBitmap(work.get(), part.get(), r.Width(), ResampleFilterKind, r.Height());
    // The scaled copy already contains the background, so it replaces the thumb's area in the
    // cache without blending.
    BitBlt(cache->Canvas()->Handle(), r.left, r.top, r.Width(), r.Height(), part->Canvas()->Handle(), 0, 0,
           SRCCOPY);
}

// The order matters: the background lies below, the channel and ticks come next, the thumb covers
// them, and the disabled look goes over the finished picture.
void TacTrackWnd::PaintBody()
{
    TBitmap* cache = SkinData->FCacheBmp;
    PaintControlFromSkin(SkinData, GetWindowParentCacheInfo(CtrlHandle), cache, TPoint(WndPos.x, WndPos.y),
                         TRect(0, 0, WndSize.cx, WndSize.cy), Mode(), true);
    TsSkinManager* m = SkinData->SkinManager();
    // Looked up on each paint because Mask depends on it. Without a "TRACKBAR" section just the
    // background is painted.
    TrackBarNdx = m ? m->GetSkinIndex(L"TRACKBAR") : -1;
    if (TrackBarNdx < 0)
        return;
    PaintBar();
    PaintThumb(int(SendMessageW(CtrlHandle, TBM_GETPOS, 0, 0)));
    if (!IsWindowEnabled(CtrlHandle))
        ApplyAdapterDisabledLook(cache, CtrlHandle, WndPos);
}

// Repaints the whole cache on each call and does not look at BGChanged. WndSize and WndPos must be
// current, so AC_WMPaint reads the geometry first.
void TacTrackWnd::PrepareCache()
{
    PrepareCacheBitmap(SkinData);
    SkinData->FCacheBmp->SetSize(WndSize.cx, WndSize.cy);
    PaintBody();
}

// With a device context in WParam the picture goes there and the window's update region is left
// alone. Otherwise BeginPaint and EndPaint validate the window, even when an update holds back the
// drawing.
void TacTrackWnd::AC_WMPaint(TMessage& Message)
{
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    PAINTSTRUCT ps{};
    const bool own = !Message.WParam;
    if (own)
        BeginPaint(CtrlHandle, &ps);
    SkinData->SetUpdating(SkinData->Updating());
    if (!SkinData->Updating()) {
        LastPaintedStyle = DWORD(GetWindowLongW(CtrlHandle, GWL_STYLE));
        ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
        if (ParentWnd)
            SendSkinCommand(ParentWnd, scChildPaint, 0);
        // A hidden window is drawn just on request, that is when the caller supplies the device
        // context.
        if (IsWindowVisible(CtrlHandle) || Message.WParam) {
            TacPaintDC dc(CtrlHandle, Message.WParam);
            PrepareCache();
            BitBlt(dc.DC(), 0, 0, WndSize.cx, WndSize.cy, SkinData->FCacheBmp->Canvas()->Handle(), 0, 0,
                   SRCCOPY);
        }
    }
    if (own)
        EndPaint(CtrlHandle, &ps);
    Message.Result = 0;
}

void TacTrackWnd::acWndProc(TMessage& Message)
{
    if (!SkinActive(SkinData)) {
        TacMainWnd::acWndProc(Message);
        return;
    }
    switch (Message.Msg) {
    case WM_PAINT:
        AC_WMPaint(Message);
        return;
    case WM_ERASEBKGND:
        Message.Result = 1;
        return;
    // Ends here without the default handling, so the system draws no border over the skin.
    case WM_NCPAINT:
        return;
    case WM_LBUTTONDOWN:
        // The flag changes before the default handling, so a repaint raised inside that handling
        // already sees the new state.
        bMousePressed = true;
        break;
    case WM_LBUTTONUP:
        bMousePressed = false;
        break;
    default:
        break;
    }
    TacMainWnd::acWndProc(Message);
}

// --- spin --------------------------------------------------------------------------------------------

bool TacSpinWnd::IsVertical()
{
    return !(GetWindowLongW(CtrlHandle, GWL_STYLE) & UDS_HORZ);
}

// Repaints before returning, so the new hot or pressed half shows at once instead of waiting for
// the next WM_PAINT.
void TacSpinWnd::RedrawNow()
{
    RedrawWindow(CtrlHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_FRAME);
}

// Paints the two halves with the states AC_WMPaint has chosen, then fills the strip beside them.
// The geometry must have been read beforehand.
void TacSpinWnd::PrepareCache()
{
    TsSkinManager* m = SkinData->SkinManager();
    if (m && m->GetSkinIndex(SkinData->SkinSection()) < 0)
        SkinData->SetSkinSection(L"BUTTON");
    TacBackgroundInfo info;
    TCacheInfo ci;
    QueryWindowBackground(info, ParentWnd, false);
    BackgroundToCacheInfo(info, ci);
    PrepareCacheBitmap(SkinData);
    TBitmap* cache = SkinData->FCacheBmp;
    const int w = WndSize.cx, h = WndSize.cy;
    cache->SetSize(w, h);
    const bool vertical = IsVertical();
    // The strip of lOffset columns lies at the start of the window's own coordinates, towards the buddy:
    // at the seen right of a mirrored up-down. The halves of a horizontal one are taken as seen, the left
    // one with the left arrow, as the system's mirrored drawing shows them.
    const int strip = vertical ? std::clamp(lOffset, 0, w) : 0;
    // For an odd size the halves share the middle line, so no gap is left: h = 21 gives rows 0 to
    // 10 and rows 10 to 20. The second half is painted later and keeps the shared row.
    const TRect r1 =
        vertical ? SeenRect(CtrlHandle, TRect(strip, 0, w, (h + 1) / 2), w) : TRect(0, 0, (w + 1) / 2, h);
    const TRect r2 = vertical ? SeenRect(CtrlHandle, TRect(strip, h / 2, w, h), w) : TRect(w / 2, 0, w, h);
    // Paints the section background of one half and centres the arrow on it. The half's offset is
    // added to the window's position so that the background is taken from the matching place
    // behind it.
    auto paint = [&](const TRect& R, int State, int Arrow) {
        PaintControlFromSkin(SkinData, ci, cache, TPoint(WndPos.x + R.left, WndPos.y + R.top), R, State,
                             true);
        // A skin without this arrow still gets the button face. The same check keeps the default
        // indices in k from being used when there is no manager.
        if (!m || !m->IsValidImgIndex(Arrow))
            return;
        const TsMaskData& mask = m->ma[size_t(Arrow)];
        const int gw = MaskFrameWidth(mask), gh = MaskFrameHeight(mask);
        DrawMaskImage(cache, TPoint(R.left + (R.Width() - gw) / 2, R.top + (R.Height() - gh) / 2), State, 1,
                      mask, CacheOver(cache));
    };
    // The conditional yields a temporary, whose life the reference extends to the end of the
    // method.
    const TConstantSkinData& k = m ? m->ConstData : TConstantSkinData{};
    paint(r1, Btn1State, vertical ? k.MaskArrowTop : k.MaskArrowLeft);
    paint(r2, Btn2State, vertical ? k.MaskArrowBottom : k.MaskArrowRight);
    // The strip's columns show what lies behind the spin: left alone they would keep whatever the window's
    // pixels held (black, on a fresh window).
    if (strip <= 0)
        return;
    const TRect s = SeenRect(CtrlHandle, TRect(0, 0, strip, h), w);
    // The parent's picture is read at the spin's own position within it, so the strip continues
    // the surrounding background. Without a picture the parent's fill colour is used.
    if (ci.Ready && ci.Bmp)
        BitBlt(cache->Canvas()->Handle(), s.left, 0, s.Width(), h, ci.Bmp->Canvas()->Handle(),
               ci.X + WndPos.x + s.left, ci.Y + WndPos.y, SRCCOPY);
    else
        FillRect32(cache, s, ColorToRGB(ci.FillColor));
}

// Derives both button states from the cursor at each paint rather than from stored mouse
// positions. State 0 is normal, 1 hot and 2 pressed, and at most one half differs from 0.
void TacSpinWnd::AC_WMPaint(TMessage& Message)
{
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    POINT p{};
    GetCursorPos(&p);
    const bool vertical = IsVertical();
    RECT first = WndRect;
    if (vertical)
        first.bottom -= WndSize.cy / 2;
    else
        first.right -= WndSize.cx / 2;
    const RECT whole = WndRect;
    // The pressed look follows the cursor: while the button is held, moving to the other half
    // moves the pressed state there.
    const int pressed = bMousePressed ? 1 : 0;
    if (PtInRect(&whole, p) && PtInRect(&first, p)) {
        Btn1State = 1 + pressed;
        Btn2State = 0;
    } else if (PtInRect(&whole, p)) {
        Btn1State = 0;
        Btn2State = 1 + pressed;
    } else {
        Btn1State = Btn2State = 0;
    }
    PAINTSTRUCT ps{};
    const bool own = !Message.WParam;
    if (own)
        BeginPaint(CtrlHandle, &ps);
    SkinData->SetUpdating(SkinData->Updating());
    if (!SkinData->Updating()) {
        TacPaintDC dc(CtrlHandle, Message.WParam);
        // Each paint may have new button states, so the cached picture is marked stale and built
        // again.
        SkinData->BGChanged = true;
        PrepareCache();
        BitBlt(dc.DC(), 0, 0, WndSize.cx, WndSize.cy, SkinData->FCacheBmp->Canvas()->Handle(), 0, 0, SRCCOPY);
    }
    if (own)
        EndPaint(CtrlHandle, &ps);
}

void TacSpinWnd::acWndProc(TMessage& Message)
{
    // A section the skin lacks gives way to "BUTTON" before the spin is judged unskinned.
    TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
    // Done here as well as in PrepareCache because SkinActive would otherwise send the message to
    // the default handling and PrepareCache would not be reached.
    if (m && m->Active() && m->GetSkinIndex(SkinData->SkinSection()) < 0 && m->GetSkinIndex(L"BUTTON") >= 0)
        SkinData->SetSkinSection(L"BUTTON");
    if (!SkinActive(SkinData)) {
        TacMainWnd::acWndProc(Message);
        return;
    }
    switch (Message.Msg) {
    case WM_PAINT:
        AC_WMPaint(Message);
        Message.Result = 0;
        return;
    case WM_ERASEBKGND:
    case WM_NCPAINT:
        Message.Result = 0;
        return;
    case WM_LBUTTONDOWN:
        // Just records the press. The repaint waits for the second switch, after the control has
        // handled the click.
        bMousePressed = true;
        break;
    case WM_LBUTTONUP:
        bMousePressed = false;
        break;
    case WM_MOUSELEAVE:
        // The states are worked out during painting, so invalidating is enough to return the hot
        // half to normal.
        InvalidateRect(CtrlHandle, nullptr, FALSE);
        break;
    default:
        break;
    }
    // The default handling comes first, so the redraws below show the control's state after the
    // message.
    TacMainWnd::acWndProc(Message);
    switch (Message.Msg) {
    case WM_MOUSEMOVE:
        if (DefaultSkinManager && !(DefaultSkinManager->ComponentState() & csDesigning) &&
            IsWindowEnabled(CtrlHandle)) {
            RECT r{};
            GetWindowRect(CtrlHandle, &r);
            if (CursorIn(r)) {
                // When the spin is already active, moving between its halves changes nothing for
                // the manager, so the spin redraws itself to move the hot state.
                if (DefaultSkinManager->ActiveControl() == CtrlHandle)
                    RedrawNow();
                else
                    DefaultSkinManager->SetActiveControl(CtrlHandle);
            } else if (DefaultSkinManager->ActiveControl() == CtrlHandle) {
                DefaultSkinManager->SetActiveControl(nullptr);
            }
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        RedrawNow();
        break;
    default:
        break;
    }
}

// --- size grip ---------------------------------------------------------------------------------------

void TacSizerWnd::AC_WMPaint(TMessage& Message)
{
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    PAINTSTRUCT ps{};
    const bool own = !Message.WParam;
    if (own)
        BeginPaint(CtrlHandle, &ps);
    TacPaintDC dc(CtrlHandle, Message.WParam);
    const int w = WndSize.cx, h = WndSize.cy;
    TsSkinManager* m = SkinData->SkinManager();
    const int i = m ? m->GetMaskIndex(m->ConstData.IndexGLobalInfo, L"GLOBALINFO", L"GRIPIMAGE") : -1;
    if (m && m->IsValidImgIndex(i) && w > 0 && h > 0) {
        auto b = NewBitmap32(w, h);
        // What the parent shows behind the grip.
        const TCacheInfo ci = GetWindowParentCacheInfo(CtrlHandle);
        // The bitmap is filled from the parent's picture, or with its fill colour if there is
        // none, because the grip image does not have to cover the whole window.
        if (ci.Ready && ci.Bmp)
            BitBlt(b->Canvas()->Handle(), 0, 0, w, h, ci.Bmp->Canvas()->Handle(), ci.X + WndPos.x,
                   ci.Y + WndPos.y, SRCCOPY);
        else
            FillRectColor(b->Canvas()->Handle(), TRect(0, 0, w, h), ci.FillColor);
        // The mirrored flag turns the grip to the corner that WM_NCHITTEST reports.
        DrawGripImage(b.get(), TRect(0, 0, w, h), m->ma[size_t(i)], MirroredLayout(CtrlHandle));
        BitBlt(dc.DC(), 0, 0, w, h, b->Canvas()->Handle(), 0, 0, SRCCOPY);
    }
    if (own)
        EndPaint(CtrlHandle, &ps);
}

// Works as a pair of messages: WM_NCHITTEST names the corner, the system returns that code in
// WM_NCLBUTTONDOWN, and the press is turned into a sizing command for the parent.
void TacSizerWnd::acWndProc(TMessage& Message)
{
    if (!SkinActive(SkinData)) {
        TacMainWnd::acWndProc(Message);
        return;
    }
    switch (Message.Msg) {
    case WM_PAINT:
        AC_WMPaint(Message);
        return;
    case WM_ERASEBKGND:
        Message.Result = 1;
        return;
    case WM_NCPAINT:
        return;
    case WM_NCLBUTTONDOWN:
        // The corner's code would have the system size the grip itself: the press sizes the window the
        // grip stands in, from the corner it stands in, as the system's own grip does.
        if (Message.WParam == HTBOTTOMRIGHT || Message.WParam == HTBOTTOMLEFT) {
            const HWND sized = GetParent(CtrlHandle);
            // The sizing command carries its direction in the low bits: SC_SIZE is 0xF000, so the
            // bottom right corner gives 0xF008 and the bottom left 0xF007.
            const WPARAM corner = Message.WParam == HTBOTTOMLEFT ? WMSZ_BOTTOMLEFT : WMSZ_BOTTOMRIGHT;
            // The result is stored before the loop starts, and after it returns the method leaves
            // without touching the adapter.
            Message.Result = 0;
            // The sizing loop runs inside; the grip may be gone when it returns.
            if (sized)
                SendMessageW(sized, WM_SYSCOMMAND, SC_SIZE | corner, Message.LParam);
            return;
        }
        break;
    default:
        break;
    }
    TacMainWnd::acWndProc(Message);
    if (Message.Msg == WM_NCHITTEST) {
        // The corner the grip sizes, as the window is seen.
        Message.Result = MirroredLayout(CtrlHandle) ? HTBOTTOMLEFT : HTBOTTOMRIGHT;
        // The grip has no hot state of its own here, so a hit on it takes the active role away
        // from whichever control held it.
        if (IsWindowEnabled(CtrlHandle) && DefaultSkinManager)
            DefaultSkinManager->SetActiveControl(nullptr);
    }
}
