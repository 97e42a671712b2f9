// The pop-up of the calculator unit: the panel that holds a pop-up's content while hidden, and the
// borderless window that shows the content under a control and runs its own message loop until the user
// accepts or cancels.

#include "framework/ComponentRef.h"
#include "framework/Forms.h"
#include "styled_controls/RzPopup.h"

#include <algorithm>
#include <uxtheme.h>
#include <vssym32.h>

namespace {

TRect ScreenRectOf(TControl* Control)
{
    if (auto* w = dynamic_cast<TWinControl*>(Control); w && w->HandleAllocated()) {
        RECT r;
        GetWindowRect(w->Handle(), &r);
        return r;
    }
    TRect b = Control->BoundsRect();
    if (TWinControl* parent = Control->Parent()) {
        TPoint tl = parent->ClientToScreen(TPoint(b.left, b.top));
        return TRect(tl.x, tl.y, tl.x + b.Width(), tl.y + b.Height());
    }
    return b;
}

bool IsMousePress(UINT Msg)
{
    switch (Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}

} // namespace

// --- custom pop-up ----------------------------------------------------------------------------------------

TRzCustomPopup::TRzCustomPopup(TComponent* AOwner) : TRzCustomPanel(AOwner)
{
    SetBorderWidth(2);
    SetBorderOuter(fsPopup);
    SetFlatColorAdjustment(0);
    SetVisible(false);
}

TRect TRzCustomPopup::ClientRect() const
{
    TRect r = TRzCustomPanel::ClientRect();
    AdjustForBorders(r, false);
    return r;
}

void TRzCustomPopup::Paint()
{
    if (ThemesActive()) {
        HTHEME theme = OpenThemeData(FHandle, L"EDIT");
        if (theme) {
            RECT r{0, 0, Width(), Height()};
            DrawThemeBackground(theme, Canvas()->Handle(), EP_EDITTEXT, ETS_DISABLED, &r, nullptr);
            CloseThemeData(theme);
            return;
        }
    }
    TRzCustomPanel::Paint();
}

// --- pop-up panel -----------------------------------------------------------------------------------------

TRzPopupPanel::TRzPopupPanel(TComponent* AOwner) : TRzCustomPopup(AOwner)
{
    ControlStyle |= csAcceptsControls;
    SetAlignment(taRightJustify);
    TRzCustomPopup::SetBounds(Left(), Top(), 100, 100);
    SetColor(clBtnFace);
}

TRzPopupPanel::~TRzPopupPanel()
{
    // The pop-up is owned by the panel and would go with it anyway; freeing it first hands the controls
    // back while the panel still stands and ends its loop.
    delete FPopup;
    FPopup = nullptr;
}

void TRzPopupPanel::FitToChildren()
{
    if (!FAutoSize || ControlCount() == 0)
        return;
    TRect client = ClientRect();
    int insetRight = Width() - client.right, insetBottom = Height() - client.bottom;
    int right = client.left, bottom = client.top;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (!c->Visible())
            continue;
        if (ControlCount() == 1)
            c->SetBounds(client.left, client.top, c->Width(), c->Height());
        right = std::max(right, c->Left() + c->Width());
        bottom = std::max(bottom, c->Top() + c->Height());
    }
    SetBounds(Left(), Top(), right + insetRight, bottom + insetBottom);
}

void TRzPopupPanel::DoPopup()
{
    THandlerEntry::Call(OnPopup, this);
}

void TRzPopupPanel::DoClose()
{
    THandlerEntry::Call(OnClose, this);
}

bool TRzPopupPanel::Popup(TControl* PopupControl, int X, int Y)
{
    if (FPopup)
        return false;
    // The panel may go while its pop-up is open (with the control that owns it), and so may the control the
    // pop-up belongs to and the one that had the focus: each is asked before it is touched again.
    TFreeWatch self(this);
    FPopupControl = PopupControl;
    TCustomForm* form = GetParentForm(this);
    const TComponentRef<TWinControl> active = form ? form->ActiveControl() : nullptr;
    // Runs on every way out, an exception included, while the panel stands.
    auto finish = [&] {
        FPopupControl = nullptr;
        FPopup = nullptr;
        if (TWinControl* back = active.Get();
            back && Application && Application->Active() && back->CanFocus())
            back->SetFocus();
    };
    bool result = false;
    try {
        DoPopup();
        if (self.Gone())
            return false;
        HandleNeeded();
        FitToChildren();
        // With the control it belongs to gone (or never given), the pop-up has nowhere to show: it ends as
        // cancelled.
        if (TControl* under = FPopupControl) {
            FPopup = new TRzPopup(this);
            FPopup->SetBorderOuter(BorderOuter());
            FPopup->SetFlatColor(FlatColor());
            result = FPopup->Popup(under, Alignment(), X, Y);
            if (self.Gone())
                return false;
        }
        DoClose();
    } catch (...) {
        if (!self.Gone())
            finish();
        throw;
    }
    if (self.Gone())
        return false;
    // The pop-up window frees itself when it handles its close message.
    finish();
    return result;
}

void TRzPopupPanel::Close(TObject*)
{
    if (FPopup)
        FPopup->CloseAccepted();
}

// --- pop-up window ----------------------------------------------------------------------------------------

TRzPopup::TRzPopup(TRzPopupPanel* Panel) : TRzCustomPopup(Panel), FPopupPanel(Panel)
{
    if (TCustomForm* form = GetParentForm(Panel))
        SetParentWindow(form->Handle());
    SetColor(Panel->Color());
    Font()->Assign(Panel->Font());
    SetBorderWidth(Panel->BorderWidth());
    Hint = Panel->Hint;
    SetShowHint(Panel->ShowHint());
}

TRzPopup::~TRzPopup()
{
    if (FInLoop && !FEnded)
        EndPopup();
    if (FPopupPanel && FPopupPanel->FPopup == this)
        FPopupPanel->FPopup = nullptr;
}

void TRzPopup::CreateParams(TCreateParams& Params)
{
    TRzCustomPopup::CreateParams(Params);
    Params.Style = WS_POPUP;
    Params.ExStyle = 0;
    Params.WinClassName = L"TRzPopup";
}

void TRzPopup::CloseAccepted()
{
    FCancel = false;
    if (FHandle)
        PostMessageW(FHandle, PopupCloseMessage, 0, 0);
}

void TRzPopup::EndPopup()
{
    FEnded = true;
    if (FHandle) {
        // A button of the content may hold the mouse; a window that is going must not keep it.
        HWND capture = GetCapture();
        if (capture && (capture == FHandle || IsChild(FHandle, capture)))
            ReleaseCapture();
        SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    FVisible = false;
    if (FPopupPanel)
        while (ControlCount() > 0)
            Controls(ControlCount() - 1)->SetParent(FPopupPanel);
    FTarget = nullptr;
}

bool TRzPopup::Popup(TControl* PopupControl, TAlignment Alignment, int PopupX, int PopupY)
{
    FPopupControl = PopupControl;
    TRect c = ScreenRectOf(PopupControl);
    for (int i = FPopupPanel->ControlCount() - 1; i >= 0; --i)
        FPopupPanel->Controls(i)->SetParent(this);
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(Controls(i)); w && w->Enabled() && w->Visible()) {
            FTarget = w;
            break;
        }
    // The keys come to the hidden panel and are handed to the content by the loop below.
    ::SetFocus(FPopupPanel->Handle());

    const int w = FPopupPanel->Width(), h = FPopupPanel->Height();
    int x, y;
    if (PopupX == -1 && PopupY == -1) {
        y = c.bottom;
        switch (Alignment) {
        case taLeftJustify:
            x = c.left;
            break;
        case taRightJustify:
            x = c.right - w;
            break;
        default:
            x = (c.left + c.right - w) / 2;
            break;
        }
    } else {
        x = c.left + PopupX;
        y = c.top + PopupY;
    }
    RECT work;
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (HMONITOR m = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST); m && GetMonitorInfoW(m, &mi))
        work = mi.rcWork;
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    if (x + w > work.right)
        x = work.right - w;
    if (y + h > work.bottom)
        y = c.top - h;
    x = std::max<int>(x, work.left);
    y = std::max<int>(y, work.top);

    SetBounds(x, y, w, h);
    HandleNeeded();
    SetWindowPos(FHandle, HWND_TOP, x, y, w, h, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    FVisible = true;
    FCancel = true;
    TFreeWatch self(this);
    FInLoop = true;
    bool ok = false;
    try {
        ok = RunLoop(self);
    } catch (...) {
        if (!self.Gone()) {
            FInLoop = false;
            EndPopup();
        }
        throw;
    }
    if (self.Gone())
        return false;
    FInLoop = false;
    EndPopup();
    return ok && !FCancel;
}

bool TRzPopup::RunLoop(const TFreeWatch& Self)
{
    while (!Self.Gone() && !Application->Terminated()) {
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            Application->HandleMessage();
            continue;
        }
        if (msg.message == WM_KILLFOCUS || (msg.message == PopupCloseMessage && msg.hwnd == FHandle))
            return true;
        if (msg.message == WM_ACTIVATEAPP || msg.message == CM_DEACTIVATE) {
            PostMessageW(FHandle, PopupCloseMessage, 0, 0);
            return true;
        }
        if (IsMousePress(msg.message)) {
            if (msg.hwnd != FHandle && !IsChild(FHandle, msg.hwnd)) {
                // The click that closes the pop-up goes nowhere else.
                PeekMessageW(&msg, msg.hwnd, msg.message, msg.message, PM_REMOVE);
                PostMessageW(FHandle, PopupCloseMessage, 0, 0);
                return true;
            }
            Application->HandleMessage();
            continue;
        }
        if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) {
            PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE);
            SendMessageW(FHandle, msg.message, msg.wParam, msg.lParam);
            continue;
        }
        Application->HandleMessage();
    }
    return !Self.Gone();
}

void TRzPopup::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case WM_MOUSEACTIVATE:
        M.Result = MA_NOACTIVATE;
        return;
    case WM_NCACTIVATE:
        M.Result = 0;
        return;
    case WM_SYSCOMMAND:
        PostMessageW(FHandle, PopupCloseMessage, 0, 0);
        return;
    case WM_ACTIVATEAPP:
        // Switching to another application cancels the pop-up.
        if (!M.WParam && FInLoop)
            PostMessageW(FHandle, PopupCloseMessage, 0, 0);
        TRzCustomPopup::Dispatch(M);
        return;
    case PopupCloseMessage:
        if (FInLoop)
            return; // seen by the loop, which ends; the copy it leaves frees the window afterwards
        delete this;
        return;
    default:
        if (M.Msg >= WM_KEYFIRST && M.Msg <= WM_KEYLAST) {
            if (M.Msg == WM_KEYDOWN && M.WParam == VK_ESCAPE) {
                PostMessageW(FHandle, PopupCloseMessage, 0, 0);
                return;
            }
            if (FTarget && FTarget->HandleAllocated()) {
                M.Result = SendMessageW(FTarget->Handle(), M.Msg, M.WParam, M.LParam);
                return;
            }
        }
        TRzCustomPopup::Dispatch(M);
        return;
    }
}
