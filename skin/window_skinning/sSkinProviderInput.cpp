// Non-client input of a form whose frame the skin draws: painting and activating the frame, the hit codes
// of its parts, clicks on the caption buttons turned into system commands, the system menu, the maximized
// size and the mouse wheel handed to the control under the pointer.

#include <cstdlib>

#include "framework/Messages.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/sFormEffects.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/sSysMenu.h"

namespace {

bool IsButtonCode(int Code)
{
    return Code == HTMINBUTTON || Code == HTMAXBUTTON || Code == HTCLOSE || Code == HTHELP;
}

POINT MessagePoint(LPARAM LParam)
{
    return POINT{short(LOWORD(LParam)), short(HIWORD(LParam))};
}

void SysCommand(TCustomForm* Form, WPARAM Command)
{
    SendMessageW(Form->Handle(), WM_SYSCOMMAND, Command, 0);
}

bool WheelGuard = false;

} // namespace

TsTitleButton* TsSkinProvider::TitleButtonOf(int HitCode)
{
    return HitCode >= 1000 && HitCode - 1000 < TitleButtons->Count() ? TitleButtons->Items(HitCode - 1000)
                                                                     : nullptr;
}

namespace {

} // namespace

void TsSkinProvider::UpdateSysMenuStyle(bool Skinned)
{
    if (!Form || !Form->HandleAllocated())
        return;
    const HWND h = Form->Handle();
    const LONG style = GetWindowLongW(h, GWL_STYLE);
    if (Skinned) {
        if ((style & WS_SYSMENU) || HaveSysMenu) {
            SetWindowLongW(h, GWL_STYLE, FDrawNonClientArea ? (style & ~WS_SYSMENU) : (style | WS_SYSMENU));
            HaveSysMenu = true;
        }
    } else {
        if (HaveSysMenu)
            SetWindowLongW(h, GWL_STYLE, style | WS_SYSMENU);
        HaveSysMenu = false;
    }
}

void TsSkinProvider::DropSysMenu(int X, int Y)
{
    if (!Form || !Form->HandleAllocated())
        return;
    TsSkinManager* m = FCommonData ? FCommonData->SkinManager() : nullptr;
    if (m && m->SkinnedPopups() && SystemMenu) {
        SystemMenu->UpdateItems(true);
        SystemMenu->SetWindowHandle(Form->Handle());
        SystemMenu->Popup(X, Y);
        SystemMenu->SetWindowHandle(nullptr);
        return;
    }
    const HWND h = Form->Handle();
    const HMENU menu = GetSystemMenu(h, FALSE);
    if (!menu)
        return;
    const auto enable = [menu](UINT Command, bool Enabled) {
        EnableMenuItem(menu, Command, MF_BYCOMMAND | (Enabled ? MF_ENABLED : (MF_GRAYED | MF_DISABLED)));
    };
    if (auto* s = SystemMenu) {
        const bool iconic = IsIconic(h), zoomed = IsZoomed(h);
        enable(SC_RESTORE, s->VisibleRestore() && s->EnabledRestore());
        enable(SC_MOVE, s->EnabledMove() && !iconic);
        enable(SC_SIZE, s->VisibleSize() && s->EnabledSize() && !iconic && !zoomed);
        enable(SC_MINIMIZE, s->VisibleMin() && s->EnabledMin());
        enable(SC_MAXIMIZE, s->VisibleMax() && s->EnabledMax());
        enable(SC_CLOSE, s->VisibleClose());
    }
    const int command = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, X, Y, 0, h, nullptr);
    if (command)
        PostMessageW(h, WM_SYSCOMMAND, WPARAM(command), 0);
}

// True when the message is fully answered here.
bool TsSkinProvider::SkinnedFrameMessage(TMessage& Message)
{
    if (!FDrawNonClientArea || !Form || !Form->HandleAllocated() || !IsFramedForm(this))
        return false;
    const HWND h = Form->Handle();
    if (!SystemMenu)
        SystemMenu = new TsSystemMenu(this);
    switch (Message.Msg) {
    case WM_NCPAINT: {
        if (FCommonData->BGChanged || CacheSizeWrong()) {
            PaintFormFrame(this);
            // A new skin or size: the region follows the skin's corners at the window's size.
            UpdateWindowRegion(false);
        }
        const HDC dc = GetWindowDC(h);
        PaintNonClient(dc);
        ReleaseDC(h, dc);
        Message.Result = 0;
        return true;
    }
    case WM_SIZE:
        WMSize(Message);
        if (!IsIconic(h))
            UpdateWindowRegion(false);
        return true;
    case WM_NCACTIVATE:
        // The system would draw its own frame over the skinned one: the frame is repainted here instead.
        FormActive = Message.WParam != 0;
        if (!FormActive && CurrentHT > 0)
            SetHotButton(0, false);
        RepaintFrame();
        Message.Result = 1;
        return true;
    case WM_SETTEXT:
    case WM_SETICON:
        // The system repaints its caption for a new text or icon: the skinned one is put back over it.
        CallOld(Message);
        RepaintFrame();
        return true;
    case WM_NCHITTEST: {
        if (CaptionHeight(true) == 0)
            return false;
        const POINT p = MessagePoint(Message.LParam);
        const int code = HitTest(p.x, p.y);
        if (code == HTNOWHERE || code == HTCLIENT || code == HTMENU) {
            CallOld(Message);
            return true;
        }
        Message.Result = code;
        return true;
    }
    case WM_NCMOUSEMOVE: {
        TRACKMOUSEEVENT t{};
        t.cbSize = sizeof(t);
        t.dwFlags = TME_LEAVE | TME_NONCLIENT;
        t.hwndTrack = h;
        TrackMouseEvent(&t);
        CallOld(Message);
        return true;
    }
    case WM_NCMOUSELEAVE:
        if (!CaptionButtonPressed)
            SetHotButton(0, true);
        CallOld(Message);
        return true;
    case WM_NCLBUTTONDOWN: {
        const int code = int(Message.WParam);
        const POINT p = MessagePoint(Message.LParam);
        if (TsTitleButton* t = TitleButtonOf(code)) {
            SetPressedButton(code);
            CaptionButtonPressed = true;
            SetCapture(h);
            if (t->OnMouseDown)
                t->OnMouseDown(t, mbLeft, TShiftState(), p.x, p.y);
            Message.Result = 0;
            return true;
        }
        if (IsButtonCode(code)) {
            SetPressedButton(code);
            // The release comes back here wherever it happens, so the button never stays pressed.
            if (CaptionButtonPressed)
                SetCapture(h);
            Message.Result = 0;
            return true;
        }
        if (code == HTSYSMENU) {
            SetHotButton(0, true);
            const TPoint pos = FormScreenPos();
            const int f = WindowBorderWidth(h, BorderForm, true);
            DropSysMenu(pos.x + f, pos.y + BorderHeight(true) + TitleIconHeight() + f);
            Message.Result = 0;
            return true;
        }
        if (IsIconic(h)) {
            SysCommand(Form, SC_MOVE | HTCAPTION);
            return true;
        }
        SetHotButton(0, true);
        CallOld(Message);
        (void)p;
        return true;
    }
    case WM_NCLBUTTONUP:
    case WM_LBUTTONUP: {
        if (!CaptionButtonPressed)
            return false;
        const int pressed = CurrentHT;
        // Where the release happened: the pressed button acts only when the mouse comes up over it.
        POINT p = MessagePoint(Message.LParam);
        if (Message.Msg == WM_LBUTTONUP)
            ClientToScreen(h, &p);
        const int code = HitTest(p.x, p.y);
        CaptionButtonPressed = false;
        if (GetCapture() == h)
            ReleaseCapture();
        if (TsCaptionButton* b = ButtonByHitCode(pressed))
            b->State = 0;
        CurrentHT = 0;
        SetHotButton(code == pressed ? pressed : 0, false);
        RepaintFrame();
        Message.Result = 0;
        // A title button hears of the release wherever it happens, as a control hears of its mouse-up.
        if (TsTitleButton* t = TitleButtonOf(pressed)) {
            if (t->OnMouseUp)
                t->OnMouseUp(t, mbLeft, TShiftState(), p.x, p.y);
            return true;
        }
        if (code != pressed)
            return true;
        switch (pressed) {
        case HTMINBUTTON:
            SetHotButton(0, false);
            SysCommand(Form, IsIconic(h) ? SC_RESTORE : SC_MINIMIZE);
            break;
        case HTMAXBUTTON:
            SetHotButton(0, false);
            SysCommand(Form, IsZoomed(h) ? SC_RESTORE : SC_MAXIMIZE);
            break;
        case HTCLOSE:
            ButtonClose.State = 0;
            SetHotButton(0, false);
            SysCommand(Form, SC_CLOSE);
            break;
        case HTHELP:
            SetHotButton(0, false);
            SysCommand(Form, SC_CONTEXTHELP);
            break;
        default:
            break;
        }
        if (IsWindow(h) && !(Form->ComponentState() & csDestroying))
            RepaintFrame();
        return true;
    }
    case WM_CAPTURECHANGED:
        // Another window took the mouse while a button was held: the press is over without its command.
        if (CaptionButtonPressed && HWND(Message.LParam) != h) {
            CaptionButtonPressed = false;
            if (TsCaptionButton* b = ButtonByHitCode(CurrentHT))
                b->State = 0;
            CurrentHT = 0;
            RepaintFrame();
        }
        CallOld(Message);
        return true;
    case WM_NCLBUTTONDBLCLK: {
        const int code = int(Message.WParam);
        if (code == HTCAPTION) {
            // Read from the window's real state: system commands do not keep the form's WindowState.
            const bool can =
                SystemMenu->VisibleClose() && (IsIconic(h) || (Form->BorderIcons() & biMaximize));
            if (can)
                SysCommand(Form, IsZoomed(h) || IsIconic(h) ? SC_RESTORE : SC_MAXIMIZE);
            else if (IsIconic(h))
                SysCommand(Form, SC_RESTORE);
        } else if (code == HTSYSMENU) {
            SysCommand(Form, SC_CLOSE);
        }
        Message.Result = 0;
        return true;
    }
    case WM_NCRBUTTONDOWN:
        if (Message.WParam == HTCAPTION || Message.WParam == HTSYSMENU) {
            Message.Result = 0;
            return true;
        }
        return false;
    case WM_NCRBUTTONUP: {
        const POINT p = MessagePoint(Message.LParam);
        const int code = HitTest(p.x, p.y);
        if (code == HTCAPTION || code == HTSYSMENU) {
            SetHotButton(0, true);
            DropSysMenu(p.x, p.y);
        }
        Message.Result = 0;
        return true;
    }
    case 0x313: { // the system menu asked for by the task bar button
        POINT p;
        GetCursorPos(&p);
        DropSysMenu(p.x, p.y);
        return true;
    }
    case WM_SYSCOMMAND: {
        const UINT command = UINT(Message.WParam & 0xFFF0);
        if (command == SC_MINIMIZE && !IsIconic(h))
            StartMinimizeAnimation(this);
        if ((command == SC_RESTORE || command == SC_MAXIMIZE) && (FormState & 0x100))
            StopMinimizeAnimation(this);
        else if ((command == SC_RESTORE || command == SC_MAXIMIZE) && IsIconic(h))
            StartRestoreAnimation();
        CallOld(Message);
        if (!IsWindow(h) || (Form->ComponentState() & csDestroying))
            return true;
        if (command == SC_MINIMIZE && FCommonData->FCacheBmp)
            FCommonData->FCacheBmp->SetSize(0, 0);
        if (command == SC_MAXIMIZE || command == SC_RESTORE) {
            if (SystemMenu->VisibleMax())
                CurrentHT = HTMAXBUTTON;
            SetHotButton(0, false);
            ButtonMax.State = 0;
        }
        if (command == SC_RESTORE || command == SC_MAXIMIZE) {
            FCommonData->BGChanged = true;
            UpdateWindowRegion(true);
            RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
        }
        if (command == SC_KEYMENU && LOWORD(Message.LParam) == 32 && SystemMenu->VisibleClose()) {
            const TPoint pos = FormScreenPos();
            const int f = WindowBorderWidth(h, BorderForm, true);
            DropSysMenu(pos.x + f,
                        pos.y + BorderHeight(true) + TitleIconHeight() + f - (IsIconic(h) ? 16 : 0));
        }
        return true;
    }
    case WM_WINDOWPOSCHANGING: {
        auto* wp = reinterpret_cast<WINDOWPOS*>(Message.LParam);
        if (wp && ScreenSnap && !RgnChanging && !(Form->ComponentState() & csLoading) && !IsZoomed(h) &&
            !IsIconic(h) && !(wp->flags & SWP_NOMOVE) && Form->Showing()) {
            MONITORINFO mi{};
            mi.cbSize = sizeof(mi);
            if (GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &mi)) {
                RECT wr{};
                GetWindowRect(h, &wr);
                const int w = (wp->flags & SWP_NOSIZE) ? wr.right - wr.left : wp->cx;
                const int ht = (wp->flags & SWP_NOSIZE) ? wr.bottom - wr.top : wp->cy;
                const RECT& work = mi.rcWork;
                const auto snap = [this](int& Pos, int Size, int Edge) {
                    if (std::abs(Size + Pos - Edge) < SnapBuffer)
                        Pos = Edge - Size;
                };
                snap(wp->x, w, work.right);
                snap(wp->y, ht, work.bottom);
                snap(wp->x, 0, work.left);
                snap(wp->y, 0, work.top);
            }
        }
        CallOld(Message);
        return true;
    }
    case WM_GETMINMAXINFO: {
        if (Form->BorderStyle() == bsNone || Form->FormStyle() == fsMDIChild || Form->Parent())
            return false;
        auto* info = reinterpret_cast<MINMAXINFO*>(Message.LParam);
        MONITORINFO mi{};
        mi.cbSize = sizeof(mi);
        if (info && GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &mi)) {
            const int a = WindowBorderWidth(h, nullptr, false);
            const RECT& w = mi.rcWork;
            const RECT& full = mi.rcMonitor;
            info->ptMaxPosition = POINT{w.left - full.left - a, w.top - full.top - a};
            info->ptMaxSize = POINT{w.right - w.left + 2 * a, w.bottom - w.top + 2 * a};
        }
        CallOld(Message);
        return true;
    }
    case CM_MOUSEWHEEL: {
        CallOld(Message);
        if (Message.Result || WheelGuard)
            return true;
        // The wheel came up the parent chain of the focused control unanswered: the control under the
        // pointer may want it, but never one that was on that chain, which would only send it up again.
        POINT cursor;
        GetCursorPos(&cursor);
        TWinControl* target = FindControlWindow(cursor);
        TWinControl* sender = TWinControl::FindControl(GetFocus());
        for (TWinControl* c = sender; c && target; c = c->Parent())
            if (c == target)
                target = nullptr;
        if (!target || target == Form)
            return true;
        WheelGuard = true;
        Message.Result = target->Perform(CM_MOUSEWHEEL, Message.WParam, Message.LParam);
        WheelGuard = false;
        return true;
    }
    default:
        return false;
    }
}
