// MDI support of the form skin provider: the MDI client's adapter, which paints the client from the
// parent form's cache bitmap, and the provider's companion object that makes and re-makes it.

#include "skin/window_skinning/acMDI.h"

#include <algorithm>
#include <map>
#include <memory>

#include "skin/engine/sBorders.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/sMenuLine.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/sSysMenu.h"

// Skins the MDI client window of a parent form, using the form's cache bitmap as the source of its
// background and edge. HookMDI makes one companion per provider, and the companion attaches a
// TacMDIWnd to the client when the provider is skinned. That adapter answers paint, scroll and MDI
// messages itself or hands them to the base handling. Staleness travels through the provider's
// BGChanged mark: moves, tiling and menu changes set it, and the next background paint rebuilds
// the cache. ProviderMDIGone has to run before a provider dies, because the companion and
// MDIParentProvider hold plain pointers to it.
TsSkinProvider* MDIParentProvider = nullptr;

namespace {

// The skin section that gives an MDI client a look of its own.
const wchar_t* const MDIAreaSection = L"MDIAREA";
// The width of a client edge (WS_EX_CLIENTEDGE).
constexpr int ClientEdgeWidth = 2;
// The message that has the MDI client work out its scroll range again after a child moved.
constexpr UINT MDICalcChildScrollMsg = 0x3F;

// The map owns the companions, so erasing an entry runs ~TsMDIForm, which detaches the client's
// adapter. The key is the provider's address and is used for lookup alone.
std::map<const TsSkinProvider*, std::unique_ptr<TsMDIForm>>& Companions()
{
    static std::map<const TsSkinProvider*, std::unique_ptr<TsMDIForm>> list;
    return list;
}

bool IsMDIClient(HWND Wnd)
{
    // Sixteen characters are enough: a longer class name is cut to fifteen and so cannot equal the
    // nine-letter one. The comparison ignores case.
    wchar_t name[16] = {};
    return GetClassNameW(Wnd, name, 16) && lstrcmpiW(name, L"MDICLIENT") == 0;
}

bool HasMDIArea(TsCommonData* Data)
{
    // Null data or a missing skin manager counts as having no section, so callers can pass an
    // unset pointer.
    TsSkinManager* m = Data ? Data->SkinManager() : nullptr;
    return m && m->GetSkinIndex(MDIAreaSection) >= 0;
}

} // namespace

HWND MDIClientOf(TCustomForm* Form)
{
    // The handle is tested rather than requested, so asking for the client never creates the
    // form's window as a side effect.
    if (!Form || !Form->HandleAllocated() || Form->FormStyle() != fsMDIForm)
        return nullptr;
    // GetWindow walks direct children only; a client nested inside another control is not found.
    for (HWND w = GetWindow(Form->Handle(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (IsMDIClient(w))
            return w;
    return nullptr;
}

HWND ActiveMDIChildOf(TCustomForm* Form, bool* Maximized)
{
    BOOL max = FALSE;
    const HWND client = MDIClientOf(Form);
    // The client writes the maximized state through LPARAM. With no client no message is sent and
    // max stays FALSE, so callers get a null child and false.
    const HWND child = client ? HWND(SendMessageW(client, WM_MDIGETACTIVE, 0, LPARAM(&max))) : nullptr;
    if (Maximized)
        *Maximized = child && max;
    return child;
}

std::vector<HWND> MDIChildrenOf(TCustomForm* Form)
{
    std::vector<HWND> list;
    // GetWindow follows the z-order, which gives the list its order. The WS_EX_MDICHILD test drops
    // other windows the client may hold, and a form without a client yields an empty list.
    if (const HWND client = MDIClientOf(Form))
        for (HWND w = GetWindow(client, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
            if (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_MDICHILD)
                list.push_back(w);
    return list;
}

bool ActiveMDIChildMaximized(TCustomForm* Form)
{
    bool max = false;
    ActiveMDIChildOf(Form, &max);
    return max;
}

// ----------------------------------------------------------------------------------------------- TacMDIWnd

TacMDIWnd::TacMDIWnd(HWND AHandle, TsSkinManager* ASkinManager, TsSkinProvider* AProvider)
    : TacBaseWnd(AHandle, nullptr, ASkinManager, L"CHECKBOX", TacDeferAttach{})
{
    // The base is built with TacDeferAttach, so these three fields are set before Start runs.
    // Message handling reads them, and it would find them null if the order were reversed.
    SkinProvider = AProvider;
    FForm = AProvider ? AProvider->Form : nullptr;
    MDISkinData = AProvider ? AProvider->FCommonData : nullptr;
    Start(true);
}

TacMDIWnd::~TacMDIWnd()
{
    // Clearing the pointers first makes Skinned() false, so a message arriving during the detach
    // takes the default path instead of painting through the provider.
    MDISkinData = nullptr;
    SkinProvider = nullptr;
    DetachOnDestroy();
}

bool TacMDIWnd::Skinned() const
{
    return MDISkinData && MDISkinData->Skinned();
}

// Works by subtracting screen rectangles: a form at (100, 100) with its client at (108, 150) gives
// left 8, top 50. With a BorderForm the cache also holds the shadow and the extra border, so the
// place is shifted by those. Without a form window the result is an empty rectangle.
TRect TacMDIWnd::PlaceInCache() const
{
    RECT fw{}, cw{};
    if (!FForm || !FForm->HandleAllocated())
        return TRect();
    GetWindowRect(FForm->Handle(), &fw);
    GetWindowRect(CtrlHandle, &cw);
    TRect r(cw.left - fw.left, cw.top - fw.top, cw.right - fw.left, cw.bottom - fw.top);
    if (SkinProvider && SkinProvider->BorderForm) {
        const TRect shadow = SkinProvider->ShadowSize();
        r.Offset(shadow.left + SkinExBorderWidth(SkinProvider->BorderForm),
                 shadow.top + BorderFormCaptionOffset(SkinProvider->BorderForm));
    }
    return r;
}

void TacMDIWnd::PaintBackground(HDC DC, bool ForErase)
{
    if (!DC || !SkinProvider || !MDISkinData)
        return;
    RECT c{};
    GetClientRect(CtrlHandle, &c);
    const TRect r0(0, 0, c.right, c.bottom);
    // When the form keeps no cache bitmap for its look and the skin has no MDI section, a plain
    // fill is enough and the cache is never touched.
    if (!UsesCacheBitmap(MDISkinData) && !HasMDIArea(MDISkinData)) {
        FillRectColor(DC, r0, SkinProvider->FormColor());
        return;
    }
    // The cache is rebuilt here on demand, so setting BGChanged is all other code must do to get a
    // fresh background.
    if (!MDISkinData->FCacheBmp || MDISkinData->BGChanged)
        PaintFormFrame(SkinProvider);
    TBitmap* cache = MDISkinData->FCacheBmp;
    if (!cache || cache->Empty())
        return;
    const TRect r = PlaceInCache();
    // An erase DC starts at the client area, inside the edge, while PlaceInCache measures from the
    // window's corner. With r.left 8 and a client edge, pixel 0 is therefore read from cache
    // column 10; without this the picture would sit two pixels off the painted edge.
    const int inset =
        ForErase && (GetWindowLongW(CtrlHandle, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) ? ClientEdgeWidth : 0;
    BitBlt(DC, 0, 0, r0.Width(), r0.Height(), cache->Canvas()->Handle(), r.left + inset, r.top + inset,
           SRCCOPY);
}

void TacMDIWnd::PaintEdge(HDC DC)
{
    TBitmap* cache = MDISkinData ? MDISkinData->FCacheBmp : nullptr;
    if (!DC || !cache || !SkinProvider)
        return;
    RECT w{};
    GetWindowRect(CtrlHandle, &w);
    const int width = w.right - w.left, height = w.bottom - w.top;
    if (UsesCacheBitmap(MDISkinData) || HasMDIArea(MDISkinData)) {
        const TRect r = PlaceInCache();
        CopyBorderStrips(DC, 0, 0, width, height, cache->Canvas()->Handle(), r.left, r.top, ClientEdgeWidth);
        return;
    }
    // Without a cached look the edge is filled in the form's colour, and only if the window has
    // one. Top and bottom take the full width and the sides run between them: at height 100 the
    // sides cover rows 2 to 97.
    const int b = (GetWindowLongW(CtrlHandle, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) ? ClientEdgeWidth : 0;
    if (b == 0)
        return;
    const TColor color = SkinProvider->FormColor();
    FillRectColor(DC, TRect(0, 0, width, b), color);
    FillRectColor(DC, TRect(0, height - b, width, height), color);
    FillRectColor(DC, TRect(0, b, b, height - b), color);
    FillRectColor(DC, TRect(width - b, b, width, height - b), color);
}

void TacMDIWnd::UpdateGraphControls()
{
    // Needed only under a maximized child, since otherwise PaintBackground does the erasing.
    if (!FForm || !FForm->HandleAllocated() || !ActiveMDIChildMaximized(FForm))
        return;
    // The form's own windowless controls (a tool or status strip) are the ones the maximized child does
    // not cover: the form paints what lies behind them.
    for (int i = 0; i < FForm->ControlCount(); ++i) {
        TControl* c = FForm->Controls(i);
        // Controls with a window of their own are skipped, as are hidden ones; only windowless
        // controls depend on the form's surface.
        if (dynamic_cast<TWinControl*>(c) || !c->Visible())
            continue;
        TacBackgroundInfo info{};
        info.BgType = btUnknown;
        info.PleaseDraw = true;
        info.R = c->BoundsRect();
        info.DC = FForm->Canvas()->Handle();
        SendSkinMessage(FForm->Handle(), MakeSkinWParam(scGetBackground), LPARAM(&info));
    }
}

void TacMDIWnd::ScrollToThumb(int Bar, int Position)
{
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    if (!GetScrollInfo(CtrlHandle, Bar, &si))
        return;
    // The last reachable position leaves a full page in view: range 0 to 999 with page 200 gives
    // 999 - 199 = 800. A page of 0 takes nothing off, and the outer max keeps the limits in order
    // for std::clamp when the page exceeds the range.
    const int last = std::max(si.nMin, si.nMax - std::max(int(si.nPage) - 1, 0));
    const int target = std::clamp(Position, si.nMin, last);
    // Content moves against the thumb: from position 100 to 300 the shift is -200, so the children
    // go up or left by 200 pixels. SW_SCROLLCHILDREN is what moves the child windows along with
    // the surface.
    const int shift = si.nPos - target;
    if (shift != 0) {
        SetScrollPos(CtrlHandle, Bar, target, FALSE);
        ScrollWindowEx(CtrlHandle, Bar == SB_HORZ ? shift : 0, Bar == SB_VERT ? shift : 0, nullptr, nullptr,
                       nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
    }
    RepaintBars();
}

void TacMDIWnd::RepaintBars()
{
    ReloadScrollBars(this, true);
}

void TacMDIWnd::DefaultHandling(TMessage& Message)
{
    // The base handles the message first because it may end the adapter's life with the window;
    // after that the bars must not be touched.
    TacBaseWnd::acWndProc(Message);
    if (Destroyed)
        return;
    switch (Message.Msg) {
    case MDICalcChildScrollMsg:
    case WM_PARENTNOTIFY: {
        // The client turns its scroll bars on and off through its style bits, so the skinned bars
        // take their visibility from there after children come, go or move.
        const LONG style = GetWindowLongW(CtrlHandle, GWL_STYLE);
        if (sBarVert)
            sBarVert->fScrollVisible = (style & WS_VSCROLL) != 0;
        if (sBarHorz)
            sBarHorz->fScrollVisible = (style & WS_HSCROLL) != 0;
        RepaintBars();
        return;
    }
    case WM_MDIREFRESHMENU:
        if (SkinProvider)
            RepaintMenu(SkinProvider);
        return;
    default:
        return;
    }
}

void TacMDIWnd::acWndProc(TMessage& Message)
{
    if (Message.Msg == SM_ALPHACMD) {
        switch (SkinCommandOf(Message.WParam)) {
        case scIsHandled:
            // The parent asks whether its client still has this adapter, whatever the client's own section.
            Message.Result = 1;
            return;
        case scChildPaint:
            if (FForm)
                SendSkinCommandToControl(FForm, scChildPaint, 0);
            return;
        case scBeforeScroll: {
            const int code = LOWORD(Message.LParam);
            // Just the two thumb codes are answered with 1, the same ones the scroll branch below
            // deals with itself. Other codes leave Result as it came.
            if (code == SB_THUMBPOSITION || code == SB_THUMBTRACK)
                Message.Result = 1;
            return;
        }
        case scAfterScroll:
            RepaintBars();
            return;
        default:
            DefaultHandling(Message);
            return;
        }
    }
    switch (Message.Msg) {
    case WM_PAINT:
        if (SkinAnimationRunning())
            return;
        DefaultHandling(Message);
        return;
    case WM_ERASEBKGND: {
        const HDC dc = HDC(Message.WParam);
        if (!Skinned() || !dc) {
            DefaultHandling(Message);
            return;
        }
        if (!SkinAnimationRunning()) {
            // A maximized child covers the client, so only the form's windowless controls need a
            // background then. Result 1 tells Windows the erasing is done and keeps the class
            // brush from being drawn.
            if (ActiveMDIChildMaximized(FForm)) {
                UpdateGraphControls();
            } else {
                const int saved = SaveDC(dc);
                PaintBackground(dc, true);
                RestoreDC(dc, saved);
            }
        }
        Message.Result = 1;
        return;
    }
    case WM_WINDOWPOSCHANGING:
        // A move or resize changes the part of the cache that belongs to the client, so the cache
        // is marked stale before the new placement takes effect.
        if (MDIParentProvider && MDIParentProvider->FCommonData)
            MDIParentProvider->FCommonData->BGChanged = true;
        DefaultHandling(Message);
        return;
    case WM_STYLECHANGED:
        PassOn(Message);
        return;
    case WM_NCPAINT: {
        if (!Skinned()) {
            DefaultHandling(Message);
            return;
        }
        if (!ActiveMDIChildMaximized(FForm) && !SkinAnimationRunning()) {
            // The window DC reaches the edge and bars outside the client area. The message is not
            // passed on, which keeps the system from drawing its standard frame over the skinned
            // one.
            const HDC dc = GetWindowDC(CtrlHandle);
            PaintEdge(dc);
            PaintScrollBars(this, CtrlHandle, 0, dc, -1);
            ReleaseDC(CtrlHandle, dc);
        }
        Message.Result = 1;
        return;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        // The skinned bars report a drag as it goes and once more at its end; the client scrolls its
        // children once, at the end, by the distance the thumb travelled (its scroll units are pixels).
        // Done here: the system's own handling of the end of a drag is not the same everywhere.
        if (LOWORD(Message.WParam) == SB_THUMBTRACK)
            return;
        if (LOWORD(Message.WParam) == SB_THUMBPOSITION) {
            ScrollToThumb(Message.Msg == WM_HSCROLL ? SB_HORZ : SB_VERT, HIWORD(Message.WParam));
            Message.Result = 0;
            return;
        }
        DefaultHandling(Message);
        return;
    case WM_MDITILE:
    case WM_MDICASCADE: {
        // The children must be arranged before the steps below read which one is active and what
        // style it has.
        PassOn(Message);
        if (SkinProvider)
            ResetMenuLinesCount(SkinProvider);
        if (FForm && FForm->FormStyle() == fsMDIForm)
            if (const HWND child = ActiveMDIChildOf(FForm)) {
                const LONG childStyle = GetWindowLongW(child, GWL_STYLE);
                const LONG style = GetWindowLongW(FForm->Handle(), GWL_STYLE);
                // Only WS_SYSMENU is taken from the active child; the other style bits of the form
                // stay as they were.
                SetWindowLongW(FForm->Handle(), GWL_STYLE, (style & ~WS_SYSMENU) | (childStyle & WS_SYSMENU));
            }
        if (auto* f = MDIFormOf(SkinProvider))
            f->UpdateMDIIconItem();
        // Marked last: the style change above may repaint the skinned frame at once, which uses the mark up.
        if (MDISkinData)
            MDISkinData->BGChanged = true;
        InvalidateRect(CtrlHandle, nullptr, TRUE);
        RedrawWindow(CtrlHandle, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_INVALIDATE);
        // The form's system commands may have changed with the children's arrangement.
        if (SkinProvider && SkinProvider->SystemMenu)
            SkinProvider->SystemMenu->UpdateItems();
        return;
    }
    case WM_MDISETMENU:
        // Passed on first, so the new menu is in place when the parent's menu and background are
        // marked for repainting.
        PassOn(Message);
        if (MDIParentProvider) {
            MDIParentProvider->FCommonData->BGChanged = true;
            MarkMenuChanged(MDIParentProvider);
        }
        return;
    case WM_PRINT: {
        const HDC dc = HDC(Message.WParam);
        if (!Skinned() || !dc) {
            DefaultHandling(Message);
            return;
        }
        Message.Result = 0;
        // Nothing is drawn for a form with a BorderForm or under a maximized child, yet the
        // message still counts as handled.
        if ((SkinProvider && SkinProvider->BorderForm) || ActiveMDIChildMaximized(FForm))
            return;
        const int saved = SaveDC(dc);
        PaintBackground(dc, false);
        RestoreDC(dc, saved);
        PaintScrollBars(this, CtrlHandle, 0, dc, -1);
        return;
    }
    default:
        DefaultHandling(Message);
        return;
    }
}

// ----------------------------------------------------------------------------------------------- TsMDIForm

TsMDIForm::TsMDIForm(TsSkinProvider* AOwner) : SkinProvider(AOwner)
{
    if (AOwner && AOwner->Form) {
        FForm = AOwner->Form;
        // MDIClientOf finds nothing on a form without a window, so the handle is made before
        // ConnectToClient can look for the client.
        FForm->HandleNeeded();
    }
}

TsMDIForm::~TsMDIForm()
{
    DestroyScrolls();
}

void TsMDIForm::ConnectToClient()
{
    // Does nothing at design time or when an adapter exists, so repeated calls are harmless.
    // RefreshMDIScrolls, by contrast, replaces the adapter each time.
    if ((FForm && (FForm->ComponentState() & csDesigning)) || ListSW)
        return;
    RefreshMDIScrolls();
}

void TsMDIForm::RefreshMDIScrolls()
{
    TsCommonData* data = SkinProvider ? SkinProvider->FCommonData : nullptr;
    // The old adapter goes first in every case, so a provider that has lost its skin ends with
    // ListSW null.
    DestroyScrolls();
    if (!data || !data->Skinned())
        return;
    const HWND client = MDIClientOf(FForm);
    if (!client)
        return;
    ListSW = new TacMDIWnd(client, data->SkinManager(), SkinProvider);
}

void TsMDIForm::DestroyScrolls()
{
    TacScrollWnd* sw = ListSW;
    // The field is emptied before the detach, so code reached during it sees no adapter and a
    // nested call does not detach twice.
    ListSW = nullptr;
    if (sw)
        DetachScrollWnd(sw->CtrlHandle, true, true, sw);
}

void TsMDIForm::UpdateMDIIconItem()
{
    if (SkinProvider)
        RepaintMenu(SkinProvider);
}

namespace {

void CommandToActiveChild(TCustomForm* Form, WPARAM Command)
{
    // The child gets the same message its own system menu would send, so its usual handling, such
    // as a close query, still applies. With no active child nothing happens.
    if (const HWND child = ActiveMDIChildOf(Form))
        SendMessageW(child, WM_SYSCOMMAND, Command, 0);
}

} // namespace

void TsMDIForm::CloseClick(TObject*)
{
    CommandToActiveChild(FForm, SC_CLOSE);
}

void TsMDIForm::MinClick(TObject*)
{
    CommandToActiveChild(FForm, SC_MINIMIZE);
}

void TsMDIForm::RestoreClick(TObject*)
{
    CommandToActiveChild(FForm, SC_RESTORE);
}

// ------------------------------------------------------------------------------------ the provider's side

TsMDIForm* MDIFormOf(const TsSkinProvider* Provider)
{
    // Uses find rather than the index operator, which would insert an empty companion for an
    // unknown provider.
    const auto it = Companions().find(Provider);
    return it == Companions().end() ? nullptr : it->second.get();
}

void HookMDI(TsSkinProvider* Provider, bool Active)
{
    if (!Provider || !Provider->Form || Provider->Form->FormStyle() != fsMDIForm)
        return;
    auto& list = Companions();
    if (!Active) {
        list.erase(Provider);
        return;
    }
    // TacMDIWnd answers scIsHandled with 1, so no answer means the client has no adapter. That
    // also covers a companion made while the form was unskinned, which is replaced here once
    // HookMDI is called again.
    if (list.count(Provider) && !QueryWindowSkinFlag(MDIClientOf(Provider->Form), scIsHandled))
        list.erase(Provider);
    if (list.count(Provider))
        return;
    // Set before connecting, since the adapter's message handling reads it as soon as it is
    // attached. The companion enters the list only afterwards, so MDIFormOf returns nullptr until
    // then.
    MDIParentProvider = Provider;
    auto f = std::make_unique<TsMDIForm>(Provider);
    f->ConnectToClient();
    list[Provider] = std::move(f);
}

void ProviderMDIGone(TsSkinProvider* Provider)
{
    // The companion is freed while the provider still exists, because detaching the adapter can
    // send messages. MDIParentProvider is cleared only if it names this provider, leaving another
    // parent form's registration alone.
    Companions().erase(Provider);
    if (MDIParentProvider == Provider)
        MDIParentProvider = nullptr;
    ForgetMenuLineState(Provider);
}
