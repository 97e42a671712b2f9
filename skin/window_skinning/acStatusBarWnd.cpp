// The status bar adapter. Stands on the adapter base, the family's painting helpers (acButtonWnd.h) and
// the skin engine's section painting and text.

#include "skin/window_skinning/acStatusBarWnd.h"

#include <commctrl.h>

#include "framework/ComCtrlsBars.h"
#include "framework/Forms.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sBorders.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinText.h"
#include "skin/engine/sVclUtils.h"
#include "skin/window_skinning/acButtonWnd.h"

namespace {

} // namespace

TacStatusBarWnd::TacStatusBarWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                                 const String& SkinSection, bool Repaint)
    : TacMainWnd(AHandle, ASkinData, ASkinManager, SkinSection.empty() ? String(L"STATUSBAR") : SkinSection,
                 Repaint)
{
    TControl* owner = SkinData->FOwnerControl ? SkinData->FOwnerControl : HostControl();
    StatusBar = dynamic_cast<TStatusBar*>(owner);
}

POINT TacStatusBarWnd::ClientOffset()
{
    TRect c;
    ClientRectInWindow(CtrlHandle, c);
    return {c.left, c.top};
}

TRect TacStatusBarWnd::PartRect(int Index)
{
    RECT r{};
    SendMessageW(CtrlHandle, SB_GETRECT, WPARAM(Index), LPARAM(&r));
    return SeenRect(CtrlHandle, TRect(r), WndSize.cx);
}

int TacStatusBarWnd::PartsCount()
{
    return int(SendMessageW(CtrlHandle, SB_GETPARTS, 0, 0));
}

bool TacStatusBarWnd::SimplePanel()
{
    return SendMessageW(CtrlHandle, SB_ISSIMPLE, 0, 0) == 1;
}

String TacStatusBarWnd::PartText(int Index)
{
    if (PartsCount() == 0)
        return String();
    if (SimplePanel()) {
        const LRESULT len = SendMessageW(CtrlHandle, WM_GETTEXTLENGTH, 0, 0);
        if (len <= 0)
            return String();
        String s(size_t(len) + 1, L'\0');
        s.resize(size_t(SendMessageW(CtrlHandle, WM_GETTEXT, WPARAM(len + 1), LPARAM(s.data()))));
        return s;
    }
    // Part texts come from the framework status bar's panels; a plain window has none to give.
    if (!StatusBar)
        return String();
    if (StatusBar->Panels()->Count() == 0)
        return StatusBar->SimpleText();
    if (Index < 0 || Index >= StatusBar->Panels()->Count())
        return String();
    return StatusBar->Panels()->Items(Index)->Text();
}

void TacStatusBarWnd::DoDrawText(const String& Text, TRect& Rect, UINT Flags)
{
    TCanvas* c = SkinData->FCacheBmp->Canvas();
    CanvasTakeControlFont(c, CtrlHandle, StatusBar);
    WriteControlText(c, Text, true, false, SkinData, Flags | DT_VCENTER | DT_SINGLELINE, Rect);
}

bool TacStatusBarWnd::InternalDrawPanel(int Index, const String&, TRect Rect)
{
    TsSkinManager* m = SkinData->SkinManager();
    TBitmap* cache = SkinData->FCacheBmp;
    TRect t = Rect;
    InflateRect(&t, -1, -1);
    const bool simple = SimplePanel();
    if (m && m->IsValidSkinIndex(SkinData->SkinIndex)) {
        const int panel = m->GetMaskIndex(SkinData->SkinIndex, SkinData->SkinSection(), L"STATUSPANELMASK");
        if (m->IsValidImgIndex(panel)) {
            DrawMaskRect(cache, simple ? TRect(0, 0, WndSize.cx, WndSize.cy) : Rect, EmptyCacheInfo,
                         m->ma[size_t(panel)], 0, false);
        } else if (!simple && Index + 1 < PartsCount()) {
            const int divider = m->GetSkinIndex(L"DIVIDER");
            const int mask = m->GetMaskIndex(divider, L"DIVIDER", L"BORDERSMASK");
            if (m->IsValidImgIndex(mask)) {
                const int dw = MaskFrameWidth(m->ma[size_t(mask)]) - 1, dh = WndSize.cy - 2;
                if (dw > 0 && dh > 0) {
                    // Between this part and the next: at its trailing edge, the left one when mirrored.
                    const int x = MirroredLayout(CtrlHandle) ? Rect.left : Rect.right - dw;
                    auto d = NewBitmap32(dw, dh);
                    BitBlt(d->Canvas()->Handle(), 0, 0, dw, dh, cache->Canvas()->Handle(), x, Rect.top,
                           SRCCOPY);
                    PaintSectionItem(divider, L"DIVIDER", CacheOver(cache), -1, -1, m, d.get(),
                                     TPoint(x, Rect.top), TRect(0, 0, dw, dh), 0);
                    BitBlt(cache->Canvas()->Handle(), x, 1, dw, dh, d->Canvas()->Handle(), 0, 0, SRCCOPY);
                }
            }
        }
    }
    const bool panel = StatusBar && !simple && Index >= 0 && Index < StatusBar->Panels()->Count();
    if (panel && StatusBar->Panels()->Items(Index)->Style() == psOwnerDraw && StatusBar->OnDrawPanel) {
        // The bar's own handler paints the panel into the skinned image.
        TCanvas* bc = StatusBar->Canvas();
        const HDC own = bc->HandleAllocated() ? bc->Handle() : nullptr;
        bc->SetHandle(cache->Canvas()->Handle());
        bc->Font()->Assign(StatusBar->Font());
        // The bar may go with its handler: then its canvas goes too and nothing of it is touched.
        TFreeWatch bar(StatusBar);
        THandlerEntry::Fire({StatusBar, GetParentForm(StatusBar)}, StatusBar->OnDrawPanel, StatusBar,
                            StatusBar->Panels()->Items(Index), Rect);
        if (bar.Gone())
            return false;
        bc->SetHandle(own);
        return true;
    }
    // Across, the text keeps clear of the part's edges; down, it is centred in the part's whole height (Rect
    // is the part inset by one), as the bar itself centres it: a part inset top and bottom leaves a large
    // font no room for its lower strokes.
    t.top = Rect.top - 1;
    t.bottom = Rect.bottom + 1;
    t.left += 2;
    t.right -= 4;
    TCanvas* c = cache->Canvas();
    CanvasTakeControlFont(c, CtrlHandle, StatusBar);
    c->Brush()->SetStyle(bsClear);
    String text;
    CutTextToWidth(c, PartText(Index), t.Width(), text);
    UINT flags = 0;
    if (StatusBar)
        flags = AlignedTextFlags(StatusBar, panel ? int(StatusBar->Panels()->Items(Index)->Alignment()) : 0);
    DoDrawText(text, t, flags);
    return true;
}

bool TacStatusBarWnd::DrawPanel(int Index, TRect Rect)
{
    InflateRect(&Rect, -1, -1);
    return InternalDrawPanel(Index, String(), Rect);
}

bool TacStatusBarWnd::PaintPanels()
{
    if (SimplePanel())
        return InternalDrawPanel(-1, String(), TRect(0, 1, WndSize.cx - 1, WndSize.cy - 1));
    // Part rectangles are client coordinates; the cache holds the whole window.
    const POINT o = ClientOffset();
    for (int i = 0; i < PartsCount(); ++i) {
        TRect r = PartRect(i);
        r.Offset(o.x, o.y);
        if (!DrawPanel(i, r))
            return false;
    }
    return true;
}

bool TacStatusBarWnd::PrepareCache()
{
    PrepareCacheBitmap(SkinData);
    TBitmap* cache = SkinData->FCacheBmp;
    cache->SetSize(WndSize.cx, WndSize.cy);
    PaintControlFromSkin(SkinData, GetWindowParentCacheInfo(CtrlHandle), cache, TPoint(WndPos.x, WndPos.y),
                         TRect(0, 0, WndSize.cx, WndSize.cy), 0, true);
    if (!PaintPanels())
        return false;
    SkinData->BGChanged = false;
    return true;
}

void TacStatusBarWnd::WMPaint(HDC aDC)
{
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    TacPaintDC dc(CtrlHandle, WPARAM(aDC), true);
    if (!PrepareCache())
        return;
    // A message's device context is the client area's: the cache is copied from the client's origin on.
    const POINT o = aDC ? ClientOffset() : POINT{0, 0};
    BitBlt(dc.DC(), 0, 0, WndSize.cx, WndSize.cy, SkinData->FCacheBmp->Canvas()->Handle(), o.x, o.y, SRCCOPY);
}

void TacStatusBarWnd::WMPrint(HDC aDC)
{
    // A printed window is the whole window, frame included.
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    TacPaintDC dc(CtrlHandle, WPARAM(aDC), true);
    if (!PrepareCache())
        return;
    BitBlt(dc.DC(), 0, 0, WndSize.cx, WndSize.cy, SkinData->FCacheBmp->Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TacStatusBarWnd::WMNCPaint(HDC aDC)
{
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    // Only a framework status bar has a border of its own to paint.
    if (!StatusBar || StatusBar->BorderWidth() <= 0)
        return;
    TacPaintDC dc(CtrlHandle, WPARAM(aDC), true);
    if ((SkinData->BGChanged || !SkinData->FCacheBmp || SkinData->FCacheBmp->Width() != WndSize.cx) &&
        !PrepareCache())
        return;
    CopyBorderStrips(dc.DC(), 0, 0, WndSize.cx, WndSize.cy, SkinData->FCacheBmp->Canvas()->Handle(), 0, 0,
                     StatusBar->BorderWidth());
}

void TacStatusBarWnd::acWndProc(TMessage& Message)
{
    TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
    const bool skinned = m && m->Active() && SkinData->Skinned();
    if (skinned) {
        switch (Message.Msg) {
        case WM_PAINT: {
            if (Message.WParam) {
                WMPaint(reinterpret_cast<HDC>(Message.WParam));
                return;
            }
            // The bar is painted on erasing, where its handler may free it and this adapter with it.
            const HWND h = CtrlHandle;
            InvalidateRect(h, nullptr, TRUE);
            PAINTSTRUCT ps{};
            BeginPaint(h, &ps);
            EndPaint(h, &ps);
            return;
        }
        case WM_ERASEBKGND:
            WMPaint(reinterpret_cast<HDC>(Message.WParam));
            Message.Result = 1;
            return;
        case WM_NCPAINT:
            if (!AnimationInProgress)
                WMNCPaint(nullptr);
            return;
        case WM_PRINT:
            WMPrint(reinterpret_cast<HDC>(Message.WParam));
            return;
        default:
            break;
        }
    }
    TacMainWnd::acWndProc(Message);
    if (skinned && Message.Msg == WM_SIZE)
        RedrawWindow(CtrlHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
}
