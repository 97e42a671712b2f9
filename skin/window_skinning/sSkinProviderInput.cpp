// Non-client input of a form whose frame the skin draws: painting and activating the frame, the hit codes
// of its parts, clicks on the caption buttons turned into system commands, the system menu, the maximized
// size and the mouse wheel handed to the control under the pointer.

#include <algorithm>
#include <cstdlib>

#include "framework/Messages.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/window_skinning/sFormEffects.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/sSysMenu.h"

namespace {

// The four standard caption buttons share one press and release path. Title buttons, whose codes
// start at 1000, are sorted out earlier through TitleButtonOf.
bool IsButtonCode(int Code)
{
    return Code == HTMINBUTTON || Code == HTMAXBUTTON || Code == HTCLOSE || Code == HTHELP;
}

// The casts to short keep the sign: a monitor left of or above the primary one has negative screen
// coordinates, so a low word of 65526 has to come out as -10.
POINT MessagePoint(LPARAM LParam)
{
    return POINT{short(LOWORD(LParam)), short(HIWORD(LParam))};
}

// Sent rather than posted, so the command has run by the time this returns. After SC_CLOSE the
// window may no longer exist, and callers must test it before touching it again.
void SysCommand(TCustomForm* Form, WPARAM Command)
{
    SendMessageW(Form->Handle(), WM_SYSCOMMAND, Command, 0);
}

// True while the wheel message is handed to the control under the pointer. If that control passes
// the message up its parents and it reaches this handler again, the handler stops after the old
// procedure instead of searching for a target once more.
bool WheelGuard = false;

// The outline drag: one at a time in the program, as the mouse is one.
struct TBorderDrag {
    bool Starting = false; // no mouse move yet
    bool Moving = false;   // moving, else sizing
    int HitCode = 0;
    HDC DC = nullptr;
    int SavedDC = 0;
    // The outline in screen coordinates, with Right and Bottom exclusive as GetWindowRect gives
    // them.
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    POINT Last{};
    int MinWidth = 0, MinHeight = 0;
    HWND Wnd = nullptr;
    // Lets CancelBorderDrag tell whether the running drag belongs to the provider that is going
    // away.
    const TsSkinProvider* Owner = nullptr;
} Drag;

// Draws by inverting the pixels, so a second call with the same rectangle removes the outline.
// Every change of the rectangle therefore needs one call before it and one after it. The edges are
// exclusive: Left 100 and Right 300 put the vertical lines at 100 and 299.
void DrawDragFrame()
{
    if (!Drag.DC)
        return;
    const POINT pts[5] = {{Drag.Left, Drag.Top},
                          {Drag.Right - 1, Drag.Top},
                          {Drag.Right - 1, Drag.Bottom - 1},
                          {Drag.Left, Drag.Bottom - 1},
                          {Drag.Left, Drag.Top}};
    Polyline(Drag.DC, pts, 5);
}

} // namespace

// Says that a drag is running, not whose it is: the message handler pairs it with Drag.Wnd and
// CancelBorderDrag with Drag.Owner.
bool BorderDragActive = false;

// Begins an outline drag: the window itself stays put while WM_MOUSEMOVE shifts the rectangle kept
// in Drag, and StopBorderDrag applies the result in one MoveWindow. X and Y are screen
// coordinates, since later moves are measured against them.
void TsSkinProvider::StartBorderDrag(int X, int Y, int HitCode)
{
    const HWND h = Form->Handle();
    RECT r{};
    GetWindowRect(h, &r);
    Drag = TBorderDrag{};
    Drag.Wnd = h;
    Drag.Owner = this;
    // The sizing codes run without a gap from HTLEFT to HTBOTTOMRIGHT, so a code outside that
    // range, such as HTCAPTION, means moving the whole form.
    Drag.Moving = HitCode < HTLEFT || HitCode > HTBOTTOMRIGHT;
    Drag.HitCode = HitCode;
    Drag.Starting = true;
    Drag.Left = r.left, Drag.Top = r.top, Drag.Right = r.right, Drag.Bottom = r.bottom;
    Drag.Last = POINT{X, Y};
    Drag.MinWidth = Form->Constraints.MinWidth;
    Drag.MinHeight = Form->Constraints.MinHeight;
    // The outline has to show outside the form too, so it is drawn on the desktop's DC. That DC is
    // held for the whole drag and given back in StopBorderDrag.
    Drag.DC = GetDC(GetDesktopWindow());
    Drag.SavedDC = SaveDC(Drag.DC);
    // R2_NOT inverts what is on the screen whatever the pen's colour, which is what lets
    // DrawDragFrame erase its own lines.
    SetROP2(Drag.DC, R2_NOT);
    SelectObject(Drag.DC, GetStockObject(WHITE_PEN));
    BorderDragActive = true;
    // With the capture, moves and the release reach this window even when the pointer is far
    // outside it. They then come as client messages, which is why the handlers convert their
    // points to screen coordinates.
    SetCapture(h);
    DrawDragFrame();
}

// Ends the drag and applies the outline. The release point is not used: the rectangle already
// follows the last mouse move, including the minimum size limits.
void TsSkinProvider::StopBorderDrag(int, int)
{
    if (!BorderDragActive)
        return;
    // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED at
    // once. With the flag still set, that handler would take it for a lost mouse, mark the drag as
    // not moved and the new position would be dropped.
    BorderDragActive = false;
    if (GetCapture() == Drag.Wnd)
        ReleaseCapture();
    // Drawn once more at the same place to remove the outline. This has to come before RestoreDC,
    // which takes the inverting mode away.
    DrawDragFrame();
    RestoreDC(Drag.DC, Drag.SavedDC);
    ReleaseDC(GetDesktopWindow(), Drag.DC);
    Drag.DC = nullptr;
    // A press and release without a move leaves the form where and as it was.
    if (!Drag.Starting && IsWindow(Drag.Wnd))
        MoveWindow(Drag.Wnd, Drag.Left, Drag.Top, Drag.Right - Drag.Left, Drag.Bottom - Drag.Top, TRUE);
}

void TsSkinProvider::CancelBorderDrag()
{
    // A form that goes mid-drag takes its outline, the desktop's DC and the mouse with it.
    if (!BorderDragActive || Drag.Owner != this)
        return;
    // Marking the drag as not yet moved makes StopBorderDrag clean up without moving the window.
    Drag.Starting = true;
    StopBorderDrag(0, 0);
    Drag.Owner = nullptr;
}

// Title buttons use the hit code 1000 plus their index: with three buttons, 1002 gives the last
// one and 1003 gives null. Callers use the null to tell the other hit codes apart.
TsTitleButton* TsSkinProvider::TitleButtonOf(int HitCode)
{
    return HitCode >= 1000 && HitCode - 1000 < TitleButtons->Count() ? TitleButtons->Items(HitCode - 1000)
                                                                     : nullptr;
}

namespace {

} // namespace

// Takes WS_SYSMENU off the window while the skin draws the frame and puts it back afterwards.
// HaveSysMenu remembers that the window once had the style, since after the first call the style
// itself no longer shows it. A window that never had it is left alone.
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

// Shows the system menu at a screen position: the skin's own popup when the manager skins popups,
// otherwise the system's menu with its items enabled or greyed from SystemMenu's state. Without a
// SystemMenu the system's items stay as they are.
void TsSkinProvider::DropSysMenu(int X, int Y)
{
    if (!Form || !Form->HandleAllocated())
        return;
    TsSkinManager* m = FCommonData ? FCommonData->SkinManager() : nullptr;
    if (m && m->SkinnedPopups() && SystemMenu) {
        SystemMenu->UpdateItems(true);
        if (MakeSkinMenu)
            SystemMenu->MakeSkinItems();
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
    // TPM_RETURNCMD makes the call return the chosen command instead of sending it, with 0 when
    // the menu was dismissed. The command is then posted, so it runs after the mouse or key
    // message that opened the menu is finished.
    const int command = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, X, Y, 0, h, nullptr);
    if (command)
        PostMessageW(h, WM_SYSCOMMAND, WPARAM(command), 0);
}

// Sets FSysExHeight to 1 for a maximized form whose skin title is lower than the system caption
// plus 4, else to 0. With a system caption of 22, a title of 24 gives 1 and a title of 26 gives 0.
// Without a border form, a manager or a maximized window it is 0.
void TsSkinProvider::UpdateSysExHeight()
{
    TsSkinManager* m = FCommonData ? FCommonData->SkinManager() : nullptr;
    if (!m || !BorderForm || !Form || !Form->HandleAllocated() || !IsZoomed(Form->Handle())) {
        FSysExHeight = 0;
        return;
    }
    const TsSkinData& d = *m->SkinData;
    const int title = d.ExMaxHeight ? d.ExMaxHeight : d.ExTitleHeight;
    FSysExHeight = title < SysCaptionHeight(Form) + 4 ? 1 : 0;
}

// Gives the extra height by which a maximized form is pushed up past the work area. For example,
// in draw mode 1 a title height of 40, a maximized height of 30 and a top margin of 2 give 12. A
// caption of 30 against a system caption of 22 exceeds it by 4 more than allowed, leaving 8. The
// result can be negative.
int TsSkinProvider::MaxTitleShift()
{
    TsSkinManager* m = FCommonData ? FCommonData->SkinManager() : nullptr;
    if (!m)
        return 0;
    const TsSkinData& d = *m->SkinData;
    int shift = 0;
    if (d.ExDrawMode == 1)
        shift = (d.ExTitleHeight > d.ExMaxHeight ? d.ExTitleHeight - d.ExMaxHeight : 0) + d.BITopMargin;
    if (const int over = CaptionHeight(true) - SysCaptionHeight(Form) - 4; over > 0)
        shift -= over;
    return shift;
}

// True when the message is fully answered here.
bool TsSkinProvider::SkinnedFrameMessage(TMessage& Message)
{
    // Messages are taken over here only for a framed form with a window whose non-client area the
    // skin draws. In other cases false leaves the message to the caller.
    if (!FDrawNonClientArea || !Form || !Form->HandleAllocated() || !IsFramedForm(this))
        return false;
    const HWND h = Form->Handle();
    // Made on the first message that gets this far, so the double click and system command cases
    // below can use it without a test.
    if (!SystemMenu)
        SystemMenu = new TsSystemMenu(this);
    switch (Message.Msg) {
    case WM_NCPAINT: {
        // The controls take their skins from the adapter: a form that paints its own frame makes it here as
        // every other form does, not only when a refresh comes.
        if (!Adapter && !(Form->ControlState & csCreating) && !CreateControlAdapter())
            return true;
        if (FCommonData->BGChanged || CacheSizeWrong()) {
            PaintFormFrame(this);
            // A new skin or size: the region follows the skin's corners at the window's size.
            UpdateWindowRegion(false);
        }
        // The window DC covers the frame as well as the client area, which an ordinary client DC
        // would clip away.
        const HDC dc = GetWindowDC(h);
        PaintNonClient(dc);
        ReleaseDC(h, dc);
        // A minimized form shows no border: the system hides its owned windows then.
        if (BorderForm && !IsIconic(h) &&
            (!BorderForm->AForm || !IsWindowVisible(BorderForm->AForm->Handle())))
            BorderForm->UpdateExBordersPos(true, 255);
        Message.Result = 0;
        return true;
    }
    case WM_SIZE:
        WMSize(Message);
        if (!IsIconic(h)) {
            UpdateWindowRegion(false);
            if (BorderForm) {
                // Laid out while sizing: the border's hole takes the client size the form is heading for.
                const bool layout = ResizeMode == rmStandard;
                if (layout)
                    FormState |= 0x1;
                BorderForm->UpdateExBordersPos(true, 255);
                if (layout)
                    FormState &= ~0x1u;
            }
        }
        return true;
    case WM_WINDOWPOSCHANGED: {
        UpdateSysExHeight();
        CallOld(Message);
        const auto* wp = reinterpret_cast<const WINDOWPOS*>(Message.LParam);
        if (!BorderForm || !wp)
            return true;
        if (wp->flags & SWP_HIDEWINDOW) {
            // A hidden form shows no border: the update lets its window go.
            BorderForm->UpdateExBordersPos(false, 255);
        } else if (wp->flags & SWP_SHOWWINDOW) {
            BorderForm->UpdateExBordersPos(true, 255);
        } else if (IsWindowVisible(h) && !IsIconic(h) && !(wp->flags & (SWP_NOREDRAW | SWP_FRAMECHANGED)) &&
                   !(FormState & 0x80)) {
            // Neither size nor position changed, so only the stacking order can have: the border
            // window is put directly behind the form without laying it out again.
            if ((wp->flags & SWP_NOSIZE) && (wp->flags & SWP_NOMOVE) && BorderForm->AForm)
                SetWindowPos(BorderForm->AForm->Handle(), h, 0, 0, 0, 0,
                             SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER |
                                 SWP_NOSENDCHANGING | SWP_NOREDRAW);
            else
                BorderForm->UpdateExBordersPos(false, 255);
        }
        return true;
    }
    case WM_NCACTIVATE:
        // The system would draw its own frame over the skinned one: the frame is repainted here instead.
        FormActive = Message.WParam != 0;
        if (!FormActive && CurrentHT > 0) {
            SetHotButton(0, false);
            // Without a repaint the fade would keep showing the hot look over the inactive frame.
            StopButtonAnimations(this);
        }
        RepaintFrame();
        if (!Adapter && !(Form->ControlState & csCreating) && !CreateControlAdapter())
            return true;
        // A nonzero result lets the system go on with the change of activation.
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
        // The client area, the menu and places outside are answered by the old procedure; the
        // skin's own codes are returned for the rest of the frame.
        if (code == HTNOWHERE || code == HTCLIENT || code == HTMENU) {
            CallOld(Message);
            return true;
        }
        Message.Result = code;
        return true;
    }
    // A leave request is used up once its message is delivered, so it is renewed on every move.
    // Without it the hot button would not be told that the pointer has left the frame.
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
    // The order of the tests matters: buttons and the system icon are answered first, then a
    // minimized form, then the two skinned ways of dragging. What is left goes to the old
    // procedure, which runs the system's own move or size loop.
    case WM_NCLBUTTONDOWN: {
        const POINT p = MessagePoint(Message.LParam);
        // Passed on from the border window without a code: its own hit test knows its wider frame.
        if (BorderForm && int(Message.WParam) == -1)
            Message.WParam = WPARAM(BorderForm->Ex_WMNCHitTest(TPoint(p.x, p.y)));
        const int code = int(Message.WParam);
        // The border's hit test found nothing either, so the press is swallowed.
        if (code == -1) {
            Message.Result = 0;
            return true;
        }
        if (TsTitleButton* t = TitleButtonOf(code)) {
            SetPressedButton(code);
            CaptionButtonPressed = true;
            SetCapture(h);
            THandlerEntry::Call(t->OnMouseDown, t, mbLeft, TShiftState(), p.x, p.y);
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
            // The low bits carry the hit code, which starts the system's move by mouse instead of
            // by keyboard.
            SysCommand(Form, SC_MOVE | HTCAPTION);
            return true;
        }
        SetHotButton(0, true);
        if (ResizeMode == rmBorder && Form->Enabled() && code != HTMENU &&
            (code == HTCAPTION || (code >= HTLEFT && code <= HTBOTTOMRIGHT)) && !IsZoomed(h)) {
            StartBorderDrag(p.x, p.y, code);
            Message.Result = 0;
            return true;
        }
        if (code == HTCAPTION && Form->FormStyle() != fsMDIChild && !IsZoomed(h) &&
            StartBlendOnMoving(this)) {
            Message.Result = 0;
            return true;
        }
        CallOld(Message);
        return true;
    }
    case WM_MOUSEMOVE:
        if (!BorderDragActive || Drag.Wnd != h)
            return false;
        {
            // Client coordinates, again signed: with the mouse captured the pointer may be left of
            // or above the client area.
            POINT pt{short(LOWORD(Message.LParam)), short(HIWORD(Message.LParam))};
            ClientToScreen(h, &pt);
            // Removes the outline at its old place; the call after the rectangle has changed draws
            // it at the new one.
            DrawDragFrame();
            const int dx = pt.x - Drag.Last.x, dy = pt.y - Drag.Last.y;
            Drag.Last = pt;
            // Becomes false at the first real movement and stays so. A mouse move message without
            // a change of position does not count as one.
            Drag.Starting = Drag.Starting && dx == 0 && dy == 0;
            if (Drag.Moving) {
                Drag.Left += dx, Drag.Right += dx, Drag.Top += dy, Drag.Bottom += dy;
            } else {
                const int c = Drag.HitCode;
                // The dragged edge moves and the opposite one stays, with the minimum size between
                // them. With Right 500, MinWidth 120 and Left 350, a step of 60 would give 410 but
                // stops at 380. Corner codes pass both a horizontal and a vertical test.
                if (c == HTLEFT || c == HTTOPLEFT || c == HTBOTTOMLEFT)
                    Drag.Left = std::min(Drag.Left + dx, Drag.Right - Drag.MinWidth);
                if (c == HTRIGHT || c == HTTOPRIGHT || c == HTBOTTOMRIGHT)
                    Drag.Right = std::max(Drag.Right + dx, Drag.Left + Drag.MinWidth);
                if (c == HTTOP || c == HTTOPLEFT || c == HTTOPRIGHT)
                    Drag.Top = std::min(Drag.Top + dy, Drag.Bottom - Drag.MinHeight);
                if (c == HTBOTTOM || c == HTBOTTOMLEFT || c == HTBOTTOMRIGHT)
                    Drag.Bottom = std::max(Drag.Bottom + dy, Drag.Top + Drag.MinHeight);
            }
            DrawDragFrame();
        }
        CallOld(Message);
        return true;
    case WM_NCLBUTTONUP:
    case WM_LBUTTONUP: {
        if (BorderDragActive && Drag.Wnd == h) {
            POINT pt = MessagePoint(Message.LParam);
            // WM_LBUTTONUP brings client coordinates, while WM_NCLBUTTONUP already has screen
            // ones.
            if (Message.Msg == WM_LBUTTONUP)
                ClientToScreen(h, &pt);
            StopBorderDrag(pt.x, pt.y);
            Message.Result = 0;
            return true;
        }
        if (!CaptionButtonPressed)
            return false;
        // Kept aside because CurrentHT is cleared below, before the command is chosen.
        const int pressed = CurrentHT;
        // Where the release happened: the pressed button acts only when the mouse comes up over it.
        POINT p = MessagePoint(Message.LParam);
        if (Message.Msg == WM_LBUTTONUP)
            ClientToScreen(h, &p);
        const int code = HitTest(p.x, p.y);
        // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise be handled as a
        // press lost to another window.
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
            THandlerEntry::Call(t->OnMouseUp, t, mbLeft, TShiftState(), p.x, p.y);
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
        // The command has already run and may have destroyed the window or begun to, so the frame
        // is repainted only if it is still there.
        if (IsWindow(h) && !(Form->ComponentState() & csDestroying))
            RepaintFrame();
        return true;
    }
    case WM_CAPTURECHANGED:
        // LParam is the window that gains the mouse, or null when the capture was merely released.
        // StopBorderDrag clears the flag first, so a normal end of the drag does not come in here.
        if (BorderDragActive && Drag.Wnd == h && HWND(Message.LParam) != h) {
            // Lost the mouse mid-drag: the outline goes and the form stays where it was.
            Drag.Starting = true;
            StopBorderDrag(0, 0);
        }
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
            // A double click on the system icon closes the form, as it does in a standard Windows
            // caption.
            SysCommand(Form, SC_CLOSE);
        }
        Message.Result = 0;
        return true;
    }
    // The press is swallowed on the caption and the icon because the menu opens on the release, in
    // WM_NCRBUTTONUP.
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
        // The system uses the low four bits for itself, so they are masked off before comparing:
        // SC_MOVE with HTCAPTION arrives as 0xF012 and compares as 0xF010.
        const UINT command = UINT(Message.WParam & 0xFFF0);
        // The animations are started before the old procedure runs, while the window is still in
        // its previous state.
        if (command == SC_MINIMIZE && !IsIconic(h))
            StartMinimizeAnimation(this);
        if ((command == SC_RESTORE || command == SC_MAXIMIZE) && (FormState & 0x100))
            StopMinimizeAnimation(this);
        else if ((command == SC_RESTORE || command == SC_MAXIMIZE) && IsIconic(h))
            StartRestoreAnimation();
        CallOld(Message);
        // SC_CLOSE may have destroyed the form inside the old procedure, so nothing of it is
        // touched before this test.
        if (!IsWindow(h) || (Form->ComponentState() & csDestroying))
            return true;
        // Frees the image's memory while the form is minimized. Its size then no longer matches,
        // so CacheSizeWrong has it painted anew when it is next needed.
        if (command == SC_MINIMIZE && FCommonData->FCacheBmp)
            FCommonData->FCacheBmp->SetSize(0, 0);
        if (command == SC_MAXIMIZE || command == SC_RESTORE) {
            if (SystemMenu->VisibleMax())
                CurrentHT = HTMAXBUTTON;
            SetHotButton(0, false);
            ButtonMax.State = 0;
        }
        if (command == SC_RESTORE || command == SC_MAXIMIZE) {
            // Marks the cached image stale before the redraw, because RDW_FRAME brings a
            // WM_NCPAINT that rebuilds it only when it is stale or of the wrong size.
            FCommonData->BGChanged = true;
            UpdateWindowRegion(true);
            RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
        }
        // Character 32 is the space bar, so this is Alt+Space. The old procedure has already run,
        // and the menu is opened here below the title icon.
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
                // With SWP_NOSIZE the size in the structure is not meaningful, so the window's
                // present one is used.
                const int w = (wp->flags & SWP_NOSIZE) ? wr.right - wr.left : wp->cx;
                const int ht = (wp->flags & SWP_NOSIZE) ? wr.bottom - wr.top : wp->cy;
                const RECT& work = mi.rcWork;
                // Pulls a position to an edge when the gap is less than SnapBuffer. With a buffer
                // of 10, a width of 800 and a right edge at 1920, x = 1115 ends at 1915 and
                // becomes 1120. For the left and top edges Size is 0, so the position itself is
                // compared.
                const auto snap = [this](int& Pos, int Size, int Edge) {
                    if (std::abs(Size + Pos - Edge) < SnapBuffer)
                        Pos = Edge - Size;
                };
                snap(wp->x, w, work.right);
                snap(wp->y, ht, work.bottom);
                // Left and top come last, so they win when the form is close to both opposite
                // edges.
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
            UpdateSysExHeight();
            const int b =
                BorderForm && (GetWindowLongW(h, GWL_STYLE) & WS_CAPTION) == WS_CAPTION ? MaxTitleShift() : 0;
            const RECT& w = mi.rcWork;
            const RECT& full = mi.rcMonitor;
            // The position is relative to the monitor, and the frame is pushed out of the work
            // area on each side. For a work area of 1920 by 1040 at the monitor's origin, a = 8
            // and b = 5 give position -8, -13 and size 1936 by 1061. The bottom is at 1048, so b
            // moves only the top.
            info->ptMaxPosition = POINT{w.left - full.left - a, w.top - full.top - a - b};
            info->ptMaxSize = POINT{w.right - w.left + 2 * a, w.bottom - w.top + 2 * a + b};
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
        TWinControl* sender = TWinControl::FindControlHolding(GetFocus());
        for (TWinControl* c = sender; c && target; c = c->Parent())
            if (c == target)
                target = nullptr;
        // The form itself is no target: its own old procedure has just had the message.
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
