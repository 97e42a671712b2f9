// The static, link, icon and edge adapters of dialog windows. Stand on the adapter base's background
// cache and the skin engine's text and border routines.

#include "skin/window_skinning/acStaticWnd.h"

#include "skin/engine/sBorders.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinText.h"
#include "skin/window_skinning/acButtonWnd.h"

namespace {

// Paints static windows in the skin's look by answering their messages before the old window
// procedure does. The message handlers pass painting to AC_WMPaint, which reads the window's
// geometry, fills the skin cache with the background, lets the virtual PaintText add the text,
// link, icon or bitmap, and copies the result out. The geometry must come first, since it gives
// the cache its size. The link adapter paints on erasing, and the edge adapter lets the window
// paint itself and then lays the skin's border over it. Windows without active skin data go to the
// base adapter.
void RemoveAll(String& S, const String& What)
{
    for (size_t p = S.find(What); p != String::npos; p = S.find(What, p))
        S.erase(p, What.size());
}

} // namespace

// Works on a copy, so Caption keeps its tags. The match is exact and case-sensitive: "Read
// <A>more</A>" becomes "Read more", while "<a>" stays.
String LinkDisplayText(const String& Text)
{
    String s = Text;
    RemoveAll(s, L"<A>");
    RemoveAll(s, L"</A>");
    return s;
}

void TacStaticWnd::RedrawNow()
{
    // RDW_UPDATENOW has the window repainted before the call returns, so the new state shows
    // without waiting for the message queue.
    RedrawWindow(CtrlHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void TacStaticWnd::acWndProc(TMessage& Message)
{
    const LONG style = GetWindowLongW(CtrlHandle, GWL_STYLE);
    const LONG ex = GetWindowLongW(CtrlHandle, GWL_EXSTYLE);
    // A static that takes the tab stop or has a static edge is left to the base adapter, as is a
    // window without a skin.
    if ((style & WS_TABSTOP) || (ex & WS_EX_STATICEDGE) || !SkinData || !SkinData->Skinned()) {
        TacMainWnd::acWndProc(Message);
        return;
    }
    const bool visible = IsWindowVisible(CtrlHandle);
    switch (Message.Msg) {
    case WM_MOVE:
    case WM_ENABLE:
        if (!visible)
            break;
        // The cached background belongs to the old place or state, so it is marked stale before
        // the old procedure runs and the window is redrawn.
        SkinData->BGChanged = true;
        Message.Result = CallPrevWndProc(CtrlHandle, Message.Msg, Message.WParam, Message.LParam);
        RedrawNow();
        return;
    case WM_SETTEXT:
        if (!visible)
            break;
        // Drawing is off while the old procedure takes the new text, so it can't show its
        // unskinned version in between. RedrawNow then paints the text once, from the skin.
        SendMessageW(CtrlHandle, WM_SETREDRAW, 0, 0);
        TacMainWnd::acWndProc(Message); // keeps Caption
        SkinData->BGChanged = true;
        SendMessageW(CtrlHandle, WM_SETREDRAW, 1, 0);
        RedrawNow();
        return;
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        // A WParam here is a device context to paint on. Without one, BeginPaint and EndPaint must
        // run even for a hidden window, or the update region stays and WM_PAINT keeps coming.
        if (!Message.WParam)
            BeginPaint(CtrlHandle, &ps);
        if (visible || Message.WParam)
            AC_WMPaint(Message);
        if (!Message.WParam)
            EndPaint(CtrlHandle, &ps);
        Message.Result = 0;
        return;
    }
    case WM_ERASEBKGND:
        if (!visible)
            break;
        // The result claims the background as erased; AC_WMPaint brings it along with the text in
        // one copy, which avoids flicker.
        Message.Result = 1;
        return;
    case WM_NCPAINT:
        return;
    case WM_PRINT:
        AC_WMPaint(Message);
        return;
    default:
        break;
    }
    TacMainWnd::acWndProc(Message);
}

void TacStaticWnd::AC_WMPaint(TMessage& Message)
{
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    TacPaintDC dc(CtrlHandle, Message.WParam, true);
    const int saved = SaveDC(dc.DC());
    // Marks the background stale on each paint, so the text goes onto a fresh background and not
    // over the text of the last paint.
    SkinData->BGChanged = true;
    PrepareCacheBitmap(SkinData);
    SkinData->FCacheBmp->SetSize(WndSize.cx, WndSize.cy);
    PaintWindowCache(SkinData, CtrlHandle, false);
    // When PaintText answers false the copy is left out, and the target keeps what it had.
    if (PaintText())
        BitBlt(dc.DC(), 0, 0, WndSize.cx, WndSize.cy, SkinData->FCacheBmp->Canvas()->Handle(), 0, 0, SRCCOPY);
    RestoreDC(dc.DC(), saved);
}

bool TacStaticWnd::PaintText()
{
    if (Caption.empty())
        return true;
    TCanvas* c = SkinData->FCacheBmp->Canvas();
    c->Brush()->SetStyle(bsClear);
    CanvasTakeWindowFont(c, CtrlHandle);
    UINT flags = DT_WORDBREAK | DT_EXPANDTABS | DT_NOCLIP;
    // With SS_NOPREFIX an "&" is shown as a character; otherwise it underlines the letter after
    // it.
    if (GetWindowLongW(CtrlHandle, GWL_STYLE) & SS_NOPREFIX)
        flags |= DT_NOPREFIX;
    // The text keeps to its leading edge: the right one in a mirrored window, the other one with WS_EX_RIGHT.
    const bool right = (GetWindowLongW(CtrlHandle, GWL_EXSTYLE) & WS_EX_RIGHT) != 0;
    // The two conditions cancel out: neither or both give left-aligned text, exactly one of them
    // gives DT_RIGHT.
    if (right != MirroredLayout(CtrlHandle))
        flags |= DT_RIGHT;
    WriteControlText(c, Caption, true, false, SkinData, flags, TRect(0, 0, WndSize.cx, WndSize.cy));
    return true;
}

void TacLinkWnd::acWndProc(TMessage& Message)
{
    // Unlike the label, a link with a tab stop is skinned here. Messages this switch leaves alone
    // still meet the label's own tab stop test further down.
    if ((GetWindowLongW(CtrlHandle, GWL_EXSTYLE) & WS_EX_STATICEDGE) || !SkinData || !SkinData->Skinned()) {
        TacStaticWnd::acWndProc(Message);
        return;
    }
    switch (Message.Msg) {
    case WM_MOVE:
        SkinData->BGChanged = true;
        Message.Result = CallPrevWndProc(CtrlHandle, Message.Msg, Message.WParam, Message.LParam);
        RedrawNow();
        return;
    case WM_SETTEXT:
        TacMainWnd::acWndProc(Message); // the old procedure, then Caption
        SkinData->BGChanged = true;
        RedrawNow();
        return;
    case WM_PAINT: {
        // The link is painted on erasing.
        PAINTSTRUCT ps{};
        // BeginPaint sends WM_ERASEBKGND when an erase is due, and that message paints the link.
        // The pair also validates the update region.
        BeginPaint(CtrlHandle, &ps);
        EndPaint(CtrlHandle, &ps);
        return;
    }
    case WM_ERASEBKGND:
        if (!IsWindowVisible(CtrlHandle))
            break;
        // The WParam of the erase message is the device context, which AC_WMPaint takes as its
        // target.
        AC_WMPaint(Message);
        Message.Result = 1;
        return;
    case WM_NCPAINT:
        return;
    default:
        break;
    }
    TacStaticWnd::acWndProc(Message);
}

bool TacLinkWnd::PaintText()
{
    TCanvas* c = SkinData->FCacheBmp->Canvas();
    c->Brush()->SetStyle(bsClear);
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof ncm;
    // The link uses the system's message font rather than the window's own. If the query fails,
    // the canvas keeps the font it had, and the underline is added either way.
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0))
        c->Font()->SetLogFont(ncm.lfMessageFont);
    c->Font()->SetStyle(c->Font()->Style() | fsUnderline);
    // The text rectangle is 4 pixels wider than the window: at a width of 100 the lines break at
    // 104.
    WriteControlText(c, LinkDisplayText(Caption), true, false, SkinData,
                     DT_WORDBREAK | DT_EXPANDTABS | DT_NOCLIP, TRect(0, 0, WndSize.cx + 4, WndSize.cy));
    return true;
}

TacIconWnd::TacIconWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                       const String& SkinSection, bool Repaint)
    : TacStaticWnd(AHandle, ASkinData, ASkinManager, SkinSection, Repaint)
{
    // The two lowest style bits decide: SS_ICON is 3, while SS_BITMAP is 14, which leaves 2 and so
    // counts as a bitmap.
    IsBmp = (GetWindowLongW(AHandle, GWL_STYLE) & 3) != SS_ICON;
}

TacIconWnd::~TacIconWnd()
{
    delete FBmp;
    FBmp = nullptr;
}

// Draws the icon or bitmap at the cache's top left corner. False means there was no image, and
// AC_WMPaint then copies nothing.
bool TacIconWnd::PaintText()
{
    HDC cacheDC = SkinData->FCacheBmp->Canvas()->Handle();
    if (!IsBmp) {
        auto icon = reinterpret_cast<HICON>(SendMessageW(CtrlHandle, STM_GETICON, 0, 0));
        if (!icon)
            return false;
        // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size. The handle
        // stays the window's and is not destroyed here.
        DrawIconEx(cacheDC, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
        return true;
    }
    // The copy is made on the first paint and reused by later ones.
    if (!FBmp) {
        FBmp = new TBitmap();
        auto src = reinterpret_cast<HBITMAP>(SendMessageW(CtrlHandle, STM_GETIMAGE, IMAGE_BITMAP, 0));
        BITMAP bm{};
        if (src && GetObjectW(src, sizeof bm, &bm) == sizeof bm && bm.bmWidth > 0 && bm.bmHeight != 0) {
            FBmp->SetPixelFormat(pf32bit);
            // A bitmap's height may be negative to mark its row order, so the size takes the
            // absolute value.
            FBmp->SetSize(bm.bmWidth, std::abs(bm.bmHeight));
            HDC mem = CreateCompatibleDC(cacheDC);
            HGDIOBJ old = SelectObject(mem, src);
            BitBlt(FBmp->Canvas()->Handle(), 0, 0, FBmp->Width(), FBmp->Height(), mem, 0, 0, SRCCOPY);
            // The window's bitmap must leave the memory context before that is deleted, since a
            // bitmap can be selected into one context at a time.
            SelectObject(mem, old);
            DeleteDC(mem);
        }
    }
    if (FBmp->Width() < 1 || FBmp->Height() < 1)
        return false;
    // The image is cropped, not scaled: a 40 pixel wide bitmap in a 32 pixel window shows its left
    // 32 columns.
    BitBlt(cacheDC, 0, 0, std::min(FBmp->Width(), int(WndSize.cx)), std::min(FBmp->Height(), int(WndSize.cy)),
           FBmp->Canvas()->Handle(), 0, 0, SRCCOPY);
    return true;
}

void TacEdgeWnd::acWndProc(TMessage& Message)
{
    if (!SkinData || !SkinData->Skinned()) {
        TacMainWnd::acWndProc(Message);
        return;
    }
    switch (Message.Msg) {
    case WM_PAINT:
        // The window paints first; in the other order its own edge would cover the skin's.
        Message.Result = CallPrevWndProc(CtrlHandle, Message.Msg, Message.WParam, Message.LParam);
        AC_WMPaint(Message);
        return;
    case WM_ERASEBKGND:
    case WM_NCPAINT:
        return;
    default:
        TacStaticWnd::acWndProc(Message);
    }
}

void TacEdgeWnd::AC_WMPaint(TMessage& Message)
{
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    TacPaintDC dc(CtrlHandle, Message.WParam, true);
    const int saved = SaveDC(dc.DC());
    SkinData->BGChanged = true;
    PrepareCacheBitmap(SkinData);
    SkinData->FCacheBmp->SetSize(WndSize.cx, WndSize.cy);
    PaintWindowCache(SkinData, CtrlHandle, false);
    TacStaticWnd::PaintText();
    // The inside stays as the window drew it: only the edge is the skin's.
    CopyBorderStrips(dc.DC(), 0, 0, WndSize.cx, WndSize.cy, SkinData->FCacheBmp->Canvas()->Handle(), 0, 0, 2);
    RestoreDC(dc.DC(), saved);
}
