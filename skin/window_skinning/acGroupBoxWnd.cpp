// The group box, panel and transparent panel adapters. Stand on the adapter base, the family's painting
// helpers (acButtonWnd.h) and the skin engine's section painting and cache copies.

#include "skin/window_skinning/acGroupBoxWnd.h"

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/TypInfo.h"
#include "skin/engine/sBorders.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sGraphicChildren.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinText.h"
#include "skin/engine/sVclUtils.h"
#include "skin/window_skinning/acButtonWnd.h"

namespace {

// The framework's notification that a control was shown or hidden.
constexpr UINT CM_SHOWINGCHANGED_MSG = 0xB019;
// A WM_PRINT turned into a paint: its device context is the one to use.
constexpr LPARAM PrintMark = 1;

// Paints group boxes, panels and transparent panels from a picture kept in SkinData->FCacheBmp.
// Each acWndProc picks out the messages that matter while a skin is active and leaves the rest to
// TacMainWnd. The painting methods read the window geometry, bring the cache up to date and copy
// it to a device context. SkinData->BGChanged marks the cache as stale: message handlers set it,
// and the two PrepareCache methods clear it when they finish. The group box rebuilds its cache on
// each paint, while the panel rebuilds only when the cache is stale or its last paint was partly
// clipped.
bool SkinActive(TsCommonData* SkinData)
{
    TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
    // A manager is found only through a non-null SkinData, so the last test cannot reach a null
    // pointer.
    return m && m->Active() && SkinData->Skinned();
}

// Queues a repaint of client area and frame without forcing it, so several calls in a row merge
// into one paint later.
void Redraw(HWND Wnd)
{
    RedrawWindow(Wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

} // namespace

// --- group box ----------------------------------------------------------------------------------------

TacGroupBoxWnd::TacGroupBoxWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                               const String& SkinSection, bool Repaint)
    : TacMainWnd(AHandle, ASkinData, ASkinManager, SkinSection.empty() ? String(L"GROUPBOX") : SkinSection,
                 Repaint)
{
}

// Measures the caption in the window's font and returns the strip it occupies at the top. It works
// from WndSize, so callers run ReadWindowGeometry first. The cache bitmap must exist before
// measuring because its canvas carries the font.
TRect TacGroupBoxWnd::CaptionRect()
{
    PrepareCacheBitmap(SkinData);
    TCanvas* c = SkinData->FCacheBmp->Canvas();
    CanvasTakeWindowFont(c, CtrlHandle);
    int a = 0, b = 0;
    if (!Caption.empty()) {
        const SIZE m = CanvasTextRectSize(c, Caption, DT_CENTER | DT_SINGLELINE);
        a = m.cx;
        b = m.cy;
    }
    const int w = WndSize.cx;
    // With right-to-left reading the 6 pixel margin moves to the right side. For a box 200 wide
    // and a caption 50 wide, left is 6 and right 64 normally, and left is 136 and right 194 when
    // reading right to left.
    const int left = (GetWindowLongW(CtrlHandle, GWL_EXSTYLE) & WS_EX_RTLREADING) ? w - a - 14 : 6;
    int right = left + a + 8;
    if (right > w)
        right = w - 1;
    // An empty caption still gives a strip 6 high, from the minimum of 4 plus 2. A caption 13 high
    // gives 15.
    return SeenRect(CtrlHandle, TRect(left, 0, right, std::max(4, b) + 2), w);
}

// Fills R with what the parent shows behind it: a copy from the parent's cache if it has one,
// otherwise its plain colour.
bool TacGroupBoxWnd::ParentBackgroundInto(const TRect& R)
{
    TacBackgroundInfo info;
    QueryWindowBackground(info, ParentWnd, false);
    TBitmap* cache = SkinData->FCacheBmp;
    if (info.BgType == btCache && info.Bmp) {
        if (!ParentWnd)
            return false;
        // R is relative to this window and the parent's bitmap to the parent, so the source point
        // adds the window's place in the parent, the corner of R and the offset reported with the
        // bitmap.
        const POINT p = SeenClientPoint(ParentWnd, POINT{WndRect.left, WndRect.top});
        BitBlt(cache->Canvas()->Handle(), R.left, R.top, R.Width(), R.Height(), info.Bmp->Canvas()->Handle(),
               p.x + R.left + info.Offset.x, p.y + R.top + info.Offset.y, SRCCOPY);
    } else {
        FillRectColor(cache->Canvas()->Handle(), R, info.Color);
    }
    return true;
}

// Lays the parent's background under the text first, which wipes out the piece of frame running
// through the caption strip. That is why PrepareCache calls this after the frame is painted. The
// clear brush keeps the text from filling a box of its own.
void TacGroupBoxWnd::WriteText(const TRect& R)
{
    ParentBackgroundInto(R);
    TCanvas* c = SkinData->FCacheBmp->Canvas();
    c->Brush()->SetStyle(bsClear);
    CanvasTakeWindowFont(c, CtrlHandle);
    UINT flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    if (GetWindowLongW(CtrlHandle, GWL_EXSTYLE) & WS_EX_RTLREADING)
        flags |= DT_RTLREADING;
    WriteControlText(c, Caption, true, false, SkinData, flags, R);
}

// Builds the whole picture in layers: parent background across the top strip, the skinned frame
// below it, then the caption. Without a parent window it stops early and leaves BGChanged set,
// which the erase handler uses to tell that no picture was made.
void TacGroupBoxWnd::PrepareCache()
{
    // The size read here is used by CaptionRect and by the bitmap's SetSize, so it has to come
    // first.
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    PrepareCacheBitmap(SkinData);
    TBitmap* cache = SkinData->FCacheBmp;
    const int w = WndSize.cx, h = WndSize.cy;
    cache->SetSize(w, h);
    CanvasTakeControlFont(cache->Canvas(), CtrlHandle, SkinData->FOwnerControl);
    const TRect cr = CaptionRect();
    TacBackgroundInfo info;
    QueryWindowBackground(info, ParentWnd, false);
    if (!ParentWnd)
        return;
    const POINT p = SeenClientPoint(ParentWnd, POINT{WndRect.left, WndRect.top});
    if (info.BgType == btCache && info.Bmp)
        BitBlt(cache->Canvas()->Handle(), 0, 0, w, cr.Height(), info.Bmp->Canvas()->Handle(),
               p.x + info.Offset.x, p.y + info.Offset.y, SRCCOPY);
    else
        FillRectColor(cache->Canvas()->Handle(), TRect(0, 0, w, cr.bottom), info.Color);
    TCacheInfo ci;
    BackgroundToCacheInfo(info, ci);
    // The frame starts at half the caption's height so that its top edge runs through the middle
    // of the text. With a strip 15 high, half is 7: the frame covers y from 7 to h, and the point
    // sampled in the parent moves down by the same 7 to keep the background aligned.
    const int half = cr.Height() / 2;
    PaintControlFromSkin(SkinData, ci, cache, TPoint(p.x, p.y + half), TRect(0, half, w, h), 0, true);
    if (!Caption.empty())
        WriteText(cr);
    SkinData->BGChanged = false;
}

// Rebuilds the cache and copies it out. It serves real paints, the synthetic WM_PAINT messages
// made in acWndProc, and WM_PRINT, whose device context is used because LParam holds PrintMark.
void TacGroupBoxWnd::AC_WMPaint(TMessage& Message)
{
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    PAINTSTRUCT ps{};
    const bool own = Message.Msg == WM_PAINT && !Message.WParam;
    // BeginPaint and EndPaint validate the update region; without the pair Windows would keep
    // sending WM_PAINT. The drawing itself goes through the TacPaintDC below.
    if (own)
        BeginPaint(CtrlHandle, &ps);
    SkinData->SetUpdating(SkinData->Updating());
    if (!SkinData->Updating()) {
        const bool given = Message.WParam && Message.LParam == PrintMark;
        TacPaintDC dc(CtrlHandle, given ? Message.WParam : 0, true);
        PrepareCache();
        TsSkinManager* m = SkinData->SkinManager();
        const int saved = SaveDC(dc.DC());
        // In dialog mode the inside of the box is cut out of the clip region, leaving only the
        // caption strip and the skin's border widths to draw on, so what the system drew inside
        // stays.
        if (DlgMode && m)
            ExcludeClipRect(dc.DC(), m->MaskWidthLeft(SkinData->BorderIndex), CaptionRect().Height(),
                            WndSize.cx - m->MaskWidthRight(SkinData->BorderIndex),
                            WndSize.cy - m->MaskWidthBottom(SkinData->BorderIndex));
        const TRect all(0, 0, WndSize.cx, WndSize.cy);
        CopyCacheExcludingWindows(CtrlHandle, SkinData, all, all, dc.DC(), false, 0, 0);
        // The clip is restored before the graphic children are painted, since they may lie inside
        // the area just excluded.
        RestoreDC(dc.DC(), saved);
        if (auto* owner = dynamic_cast<TWinControl*>(SkinData->FOwnerControl))
            PaintGraphicChildren(dc.DC(), owner, false, TPoint(0, 0));
    }
    if (own)
        EndPaint(CtrlHandle, &ps);
    // During an update nothing was drawn, so the child windows are not told of a new background.
    if (!SkinData->Updating())
        NotifyChildWindowsParentUpdated(CtrlHandle);
}

// Without an active skin the base handles the messages. Otherwise skin commands are sorted out
// first, then window messages; whatever is not answered here falls through to the base at the end.
void TacGroupBoxWnd::acWndProc(TMessage& Message)
{
    if (!SkinActive(SkinData)) {
        // The removal command can arrive when the skin is already inactive, so csOpaque is taken
        // off in this branch as well as in the one below. Left on, it would have the framework
        // treat the box as still covering its whole area.
        if (Message.Msg == SM_ALPHACMD && SkinCommandOf(Message.WParam) == scSkinRemoved && SkinData &&
            SkinData->FOwnerControl)
            SkinData->FOwnerControl->ControlStyle &= ~csOpaque;
        TacMainWnd::acWndProc(Message);
        return;
    }
    if (Message.Msg == SM_ALPHACMD) {
        switch (SkinCommandOf(Message.WParam)) {
        case scSkinRemoved:
            if (SkinData->FOwnerControl)
                SkinData->FOwnerControl->ControlStyle &= ~csOpaque;
            break;
        case scGetManager:
            // Asked by the copies of a parent's cache: how high the caption strip is.
            ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
            Message.Result = CaptionRect().Height();
            return;
        default:
            break;
        }
        TacMainWnd::acWndProc(Message);
        return;
    }
    switch (Message.Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Redrawing is switched off so that the default focus handling cannot draw its own look
        // over the skin. It must be on again before Redraw, which would otherwise be ignored.
        SendMessageW(CtrlHandle, WM_SETREDRAW, 0, 0);
        TacMainWnd::acWndProc(Message);
        SendMessageW(CtrlHandle, WM_SETREDRAW, 1, 0);
        SkinData->BGChanged = true;
        Redraw(CtrlHandle);
        return;
    case WM_SETTEXT:
        // The default handling stores the new text, so it has to run before the box is drawn
        // again.
        TacMainWnd::acWndProc(Message);
        SkinData->BGChanged = true;
        Redraw(CtrlHandle);
        return;
    case WM_PAINT:
        if (DlgMode) {
            // The system draws the box as it paints, its own caption included, which is wider than the
            // skin's where the fonts measure differently: the skin's frame and caption go back over it.
            TacMainWnd::acWndProc(Message);
            // The zero WParam and LParam make AC_WMPaint treat this as a paint of its own and
            // fetch its own device context.
            TMessage frame{WM_PAINT, 0, 0, 0};
            AC_WMPaint(frame);
            return;
        }
        AC_WMPaint(Message);
        Message.Result = 0;
        return;
    case WM_ERASEBKGND:
        if (DlgMode)
            break;
        // Only an erase carrying the same device context in both parameters is drawn here, as when
        // a child asks for its background. An ordinary erase draws nothing and leaves the work to
        // WM_PAINT, which avoids flicker.
        if (Message.WParam == WPARAM(Message.LParam)) {
            if (SkinData->BGChanged)
                PrepareCache();
            // The flag is tested again because PrepareCache leaves it set when there is no parent
            // window, and then the cache must not be copied.
            if (!SkinData->BGChanged) {
                HDC dc = reinterpret_cast<HDC>(Message.WParam);
                if (UsesCacheBitmap(SkinData))
                    BitBlt(dc, 0, 0, WndSize.cx, WndSize.cy, SkinData->FCacheBmp->Canvas()->Handle(), 0, 0,
                           SRCCOPY);
                else
                    FillRectColor(dc, TRect(0, 0, WndSize.cx, WndSize.cy), AskWindowColor(CtrlHandle));
            }
        }
        Message.Result = 1;
        return;
    case WM_NCPAINT:
        if (!DlgMode)
            break;
        {
            TMessage m{WM_PAINT, 0, 0, 0};
            AC_WMPaint(m);
        }
        Message.Result = 1;
        return;
    case WM_PARENTNOTIFY: {
        const UINT event = LOWORD(Message.WParam);
        if (event == WM_CREATE || event == WM_DESTROY) {
            TacMainWnd::acWndProc(Message);
            if (event == WM_CREATE && SkinData->FOwnerControl)
                NotifyParentForm(SkinData->FOwnerControl);
            return;
        }
        break;
    }
    case WM_PRINT:
        // Printing forces a fresh picture, and PrintMark replaces the print flags in LParam so
        // that AC_WMPaint draws into the caller's device context.
        SkinData->BGChanged = true;
        Message.LParam = PrintMark;
        AC_WMPaint(Message);
        return;
    default:
        break;
    }
    TacMainWnd::acWndProc(Message);
}

// --- panel --------------------------------------------------------------------------------------------

String PanelSectionByBevels(TPanel* Panel)
{
    const TBevelCut outer = Panel->BevelOuter(), inner = Panel->BevelInner();
    // Opposite outer and inner bevels take the GROUPBOX section; otherwise the outer bevel decides
    // alone. For example, raised outside with none inside gives PANEL, and lowered on both gives
    // PANEL_LOW.
    if (outer == bvLowered)
        return inner == bvRaised ? L"GROUPBOX" : L"PANEL_LOW";
    if (outer == bvRaised)
        return inner == bvLowered ? L"GROUPBOX" : L"PANEL";
    // Panels that have a BorderStyle say with it whether they are framed; others are not.
    const bool single = IsPublishedProp(Panel, L"BorderStyle") && GetOrdProp(Panel, L"BorderStyle") == 1;
    // Reached only when there is no outer bevel; the inner one is then ignored.
    return single ? L"PANEL_LOW" : L"CHECKBOX";
}

namespace {

// An explicit section name wins over the bevels. This is a free function taking ASkinData because
// it runs while the base constructor's arguments are built, before the adapter has members to
// read.
String PanelSection(TsCommonData* ASkinData, const String& SkinSection)
{
    if (!SkinSection.empty())
        return SkinSection;
    if (auto* p = dynamic_cast<TPanel*>(ASkinData ? ASkinData->FOwnerControl : nullptr))
        return PanelSectionByBevels(p);
    return SkinSection;
}

} // namespace

TacPanelWnd::TacPanelWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                         const String& SkinSection, bool Repaint)
    : TacMainWnd(AHandle, ASkinData, ASkinManager, PanelSection(ASkinData, SkinSection), Repaint)
{
    // Stays null for a container that is not a TPanel, so WriteText and PrepareCache test it
    // before reading bevels or alignment.
    Panel = dynamic_cast<TPanel*>(SkinData->FOwnerControl);
}

// Tells whether the owner accepts child controls. If not, acWndProc skips all the panel handling
// and leaves the control to the base.
bool TacPanelWnd::Container() const
{
    return SkinData && SkinData->FOwnerControl && (SkinData->FOwnerControl->ControlStyle & csAcceptsControls);
}

void TacPanelWnd::WriteText(TRect R, TCanvas* aCanvas, HDC)
{
    TControl* owner = SkinData->FOwnerControl;
    if (owner)
        aCanvas->Font()->Assign(owner->Font());
    aCanvas->Brush()->SetStyle(bsClear);
    const int h = aCanvas->TextHeight(L"W");
    R.top = (R.top + R.bottom - h) / 2;
    R.bottom = R.top + h;
    UINT flags = Panel ? AlignedTextFlags(Panel, Panel->Alignment() == taLeftJustify    ? 0
                                                 : Panel->Alignment() == taRightJustify ? 1
                                                                                        : 2) |
                             DT_VCENTER | DT_WORDBREAK
                       : DT_CENTER | DT_VCENTER;
    WriteControlText(aCanvas, Caption, owner ? owner->Enabled() : true, false, SkinData, flags, R);
}

// Paints the panel's section over the parent's background, then the caption inside the bevels. It
// needs a windowed framework control as owner and does nothing otherwise.
void TacPanelWnd::PrepareCache()
{
    auto* owner = dynamic_cast<TWinControl*>(SkinData->FOwnerControl);
    if (!owner)
        return;
    PrepareCacheBitmap(SkinData);
    TBitmap* cache = SkinData->FCacheBmp;
    cache->SetSize(owner->Width(), owner->Height());
    // The panel's place in its parent's picture is where it is seen there, whichever way the parent runs.
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    PaintControlFromSkin(SkinData, GetParentCacheInfo(SkinData), cache, TPoint(WndPos.x, WndPos.y),
                         TRect(0, 0, owner->Width(), owner->Height()), 0, true);
    TRect r = owner->ClientRect();
    if (Panel) {
        // Each bevel in use counts as 1. Two bevels of width 1 and a border of 2 shrink the text
        // area by 2 * 1 + 2 = 4 pixels on each side.
        const int bevels = (Panel->BevelInner() != bvNone) + (Panel->BevelOuter() != bvNone);
        InflateRect(&r, -(bevels * Panel->BevelWidth() + Panel->BorderWidth()),
                    -(bevels * Panel->BevelWidth() + Panel->BorderWidth()));
    }
    WriteText(r, cache->Canvas(), cache->Canvas()->Handle());
    SkinData->BGChanged = false;
}

void TacPanelWnd::AC_WMPaint(HDC& aDC)
{
    auto* owner = dynamic_cast<TWinControl*>(SkinData->FOwnerControl);
    // A control without a handle, one being destroyed, or one whose parent is still being created
    // cannot be painted yet, so these cases leave without drawing.
    if (!owner || !owner->HandleAllocated() || (owner->ComponentState() & csDestroying) ||
        (owner->Parent() && (owner->Parent()->ControlState & csCreating)))
        return;
    SkinData->SetUpdating(SkinData->Updating());
    if (SkinData->Updating())
        return;
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    TacPaintDC dc(owner->Handle(), WPARAM(aDC), true);
    const int saved = SaveDC(dc.DC());
    // Read before HalfVisible is updated below, so a paint that was clipped last time causes a
    // rebuild this time.
    const bool rebuild = SkinData->HalfVisible || SkinData->BGChanged;
    if (SkinData->RepaintIfMoved()) {
        RECT clip{};
        GetClipBox(dc.DC(), &clip);
        // A clip box smaller than the panel means only part of it is being shown. A panel of 200
        // by 100 with a clip of 200 by 60 is marked half visible.
        SkinData->HalfVisible =
            clip.right - clip.left != owner->Width() || clip.bottom - clip.top != owner->Height();
    } else {
        SkinData->HalfVisible = false;
    }
    if (rebuild)
        PrepareCache();
    RECT client{};
    GetClientRect(CtrlHandle, &client);
    // The border width comes from the difference between window and client widths: 204 against 200
    // gives 2. The same width is used for all four sides.
    const int b = (WndSize.cx - client.right) / 2;
    const int w = owner->Width() - 2 * b, h = owner->Height() - 2 * b;
    // The cache pictures the whole window while the client area starts inside the border, hence
    // two rectangles that are b apart.
    CopyCacheExcludingGraphics(owner, SkinData, TRect(b, b, b + w, b + h), TRect(0, 0, w, h), dc.DC(), true,
                               0, 0);
    PaintGraphicChildren(dc.DC(), owner, false, TPoint(0, 0));
    NotifyChildrenParentUpdated(owner);
    RestoreDC(dc.DC(), saved);
}

// Copies the border strips from the cache without rebuilding it, so it relies on AC_WMPaint having
// filled the cache. With no border or no cache yet it draws nothing.
void TacPanelWnd::AC_WMNCPaint(HDC aDC)
{
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    RECT client{};
    GetClientRect(CtrlHandle, &client);
    const int b = (WndSize.cx - client.right) / 2;
    if (b <= 0 || !SkinData->FCacheBmp)
        return;
    TacPaintDC dc(CtrlHandle, WPARAM(aDC), true);
    CopyBorderStrips(dc.DC(), 0, 0, WndSize.cx, WndSize.cy, SkinData->FCacheBmp->Canvas()->Handle(), 0, 0, b);
}

void TacPanelWnd::acWndProc(TMessage& Message)
{
    if (!Container()) {
        TacMainWnd::acWndProc(Message);
        return;
    }
    // Skin commands are handled before the test for an active skin, because some of them, such as
    // removal, have to work without one.
    if (Message.Msg == SM_ALPHACMD) {
        TsSkinManager* m = SkinData->SkinManager();
        switch (SkinCommandOf(Message.WParam)) {
        case scSkinChanged:
        case scRefresh:
            // The panel takes the new skin itself before passing the command down, as its children
            // may draw on its background.
            TacMainWnd::acWndProc(Message);
            PassToChildren(SkinData->FOwnerControl, CtrlHandle, Message);
            return;
        case scSkinRemoved:
            SkinData->SkinIndex = -1;
            SkinData->FOwnerControl->ControlStyle &= ~csOpaque;
            break;
        case scParentUpdated:
            SkinData->SetUpdating(false);
            Redraw(CtrlHandle);
            return;
        case scIsHandled:
            Message.Result = 1;
            return;
        case scUpdateScrolls:
            return;
        case scGetApplication:
            Message.Result = LRESULT(Application);
            return;
        default:
            break;
        }
        (void)m;
        TacMainWnd::acWndProc(Message);
        return;
    }
    if (!SkinActive(SkinData)) {
        TacMainWnd::acWndProc(Message);
        return;
    }
    switch (Message.Msg) {
    case WM_SETTEXT:
        if (!IsWindowVisible(CtrlHandle))
            break;
        SendMessageW(CtrlHandle, WM_SETREDRAW, 0, 0);
        TacMainWnd::acWndProc(Message);
        SendMessageW(CtrlHandle, WM_SETREDRAW, 1, 0);
        SkinData->BGChanged = true;
        // Sent directly, so the new caption appears at once. It reaches the WM_PAINT case below,
        // which in turn draws through WM_ERASEBKGND.
        SendMessageW(CtrlHandle, WM_PAINT, 0, 0);
        return;
    case WM_PAINT: {
        // The panel is painted on erasing.
        InvalidateRect(CtrlHandle, nullptr, TRUE);
        PAINTSTRUCT ps{};
        // BeginPaint sends WM_ERASEBKGND because the whole client area was just invalidated with
        // erasing on, and that case draws the panel. The region is valid afterwards, so the paint
        // does not repeat.
        BeginPaint(CtrlHandle, &ps);
        EndPaint(CtrlHandle, &ps);
        return;
    }
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(Message.WParam);
        AC_WMPaint(dc);
        Message.Result = 1;
        return;
    }
    case WM_UPDATEUISTATE:
        Message.Result = 1;
        return;
    case WM_NCPAINT:
        AC_WMNCPaint(nullptr);
        Message.Result = 0;
        return;
    case WM_PARENTNOTIFY: {
        const UINT event = LOWORD(Message.WParam);
        if (event == WM_CREATE || event == WM_DESTROY) {
            TacMainWnd::acWndProc(Message);
            if (event == WM_CREATE)
                NotifyParentForm(SkinData->FOwnerControl);
            return;
        }
        break;
    }
    case WM_PRINT: {
        HDC dc = reinterpret_cast<HDC>(Message.WParam);
        // The client part goes first because it rebuilds a stale cache, from which the border
        // strips are then copied.
        AC_WMPaint(dc);
        AC_WMNCPaint(reinterpret_cast<HDC>(Message.WParam));
        return;
    }
    case CM_SHOWINGCHANGED_MSG:
        // When the panel becomes visible its children are given the skin again, scSkinChanged
        // before scRefresh. A panel being hidden goes straight to the base.
        if (SkinData->FOwnerControl->Visible()) {
            NotifyParentForm(SkinData->FOwnerControl);
            TsSkinManager* m = SkinData->SkinManager();
            TMessage changed{SM_ALPHACMD, MakeSkinWParam(scSkinChanged), LPARAM(m), 0};
            PassToChildren(SkinData->FOwnerControl, CtrlHandle, changed);
            TMessage refresh{SM_ALPHACMD, MakeSkinWParam(scRefresh), LPARAM(m), 0};
            PassToChildren(SkinData->FOwnerControl, CtrlHandle, refresh);
        }
        break;
    default:
        break;
    }
    TacMainWnd::acWndProc(Message);
    if (Message.Msg == WM_WINDOWPOSCHANGING)
        SendMessageW(CtrlHandle, WM_NCPAINT, 0, 0);
}

// --- transparent panel --------------------------------------------------------------------------------

void TacTransPanelWnd::AC_WMPaint(TMessage& Message)
{
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    PAINTSTRUCT ps{};
    // An erase message brings its device context in WParam, so only a real WM_PAINT without one
    // needs BeginPaint and EndPaint.
    const bool own = Message.Msg == WM_PAINT && !Message.WParam;
    if (own)
        BeginPaint(CtrlHandle, &ps);
    {
        // The inner block makes this object go out of scope before EndPaint is called.
        TacPaintDC dc(CtrlHandle, Message.WParam, true);
        SkinData->BGChanged = true;
        // Sends the command to this same window, where acWndProc answers it by painting the cache.
        // With BGChanged just set, the copy below follows a refreshed picture.
        SendSkinCommand(CtrlHandle, scUpdateScrolls, 0);
        const TRect all(0, 0, WndSize.cx, WndSize.cy);
        CopyCacheExcludingWindows(CtrlHandle, SkinData, all, all, dc.DC(), false, 0, 0);
    }
    if (own)
        EndPaint(CtrlHandle, &ps);
}

// The window is drawn on erasing, and its non-client painting is suppressed so that no standard
// frame appears around the transparent background.
void TacTransPanelWnd::acWndProc(TMessage& Message)
{
    if (!SkinActive(SkinData)) {
        TacMainWnd::acWndProc(Message);
        return;
    }
    switch (Message.Msg) {
    case WM_ERASEBKGND:
        AC_WMPaint(Message);
        Message.Result = 1;
        return;
    case WM_NCPAINT:
        Message.Result = 0;
        return;
    case SM_ALPHACMD:
        // The skin background of the window, painted into its cache.
        if (SkinCommandOf(Message.WParam) == scUpdateScrolls) {
            PaintWindowCache(SkinData, CtrlHandle, false);
            return;
        }
        break;
    default:
        break;
    }
    TacMainWnd::acWndProc(Message);
}
