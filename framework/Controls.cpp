// The control classes of the GUI framework: TControl, TWinControl (window handles made on demand, the
// message dispatch every window of the program goes through), graphic and custom controls; over user32.

#include "framework/Controls.h"

#include <windowsx.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "framework/ComponentRef.h"
#include "framework/DockTree.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/MessageGate.h"
#include "framework/WindowParking.h"

// Not asked of the system here: a console program that links the framework would load the window library
// for it at start-up. The program asks when its application initialises.
TSysLocale SysLocale{false};

namespace {

// Which control owns a window. Asked on every message, so the process keeps it itself: a window property
// would cost a round trip to Wine's server per message (1,838 of them before the splash shows). Windows
// of any thread are registered, so readers share a lock.
class TWindowOwners {
public:
    void Link(HWND Wnd, TWinControl* Control)
    {
        std::unique_lock lock(FLock);
        FOwners[Wnd] = Control;
    }
    void Unlink(HWND Wnd)
    {
        std::unique_lock lock(FLock);
        FOwners.erase(Wnd);
    }
    TWinControl* Find(HWND Wnd) const
    {
        std::shared_lock lock(FLock);
        auto it = FOwners.find(Wnd);
        return it == FOwners.end() ? nullptr : it->second;
    }

private:
    mutable std::shared_mutex FLock;
    std::unordered_map<HWND, TWinControl*> FOwners;
};

TWindowOwners& WindowOwners()
{
    static TWindowOwners owners;
    return owners;
}

// The control whose window CreateWindowEx is making right now: its first messages arrive before
// CreateWindowEx returns the handle.
thread_local TWinControl* CreationControl = nullptr;

// The control the mouse is over (for CM_MOUSEENTER / CM_MOUSELEAVE) and the graphic control that holds
// the mouse while a button is down on it (its drag). Both live across the handlers of mouse messages, which
// may free either: each reads as empty once its control goes.
TComponentRef<TControl> MouseControl;
TComponentRef<TControl> CaptureControl;

std::map<String, WNDPROC>& ClassProcs()
{
    static std::map<String, WNDPROC> procs;
    return procs;
}

bool IsMouseMessage(UINT Msg)
{
    return Msg >= WM_MOUSEFIRST && Msg <= WM_MOUSELAST && Msg != WM_MOUSEWHEEL;
}

POINT PointOf(LPARAM L)
{
    return POINT{GET_X_LPARAM(L), GET_Y_LPARAM(L)};
}

LPARAM LParamOf(POINT P)
{
    return MAKELPARAM(short(P.x), short(P.y));
}

HCURSOR CursorHandle(TCursor Cursor)
{
    static const std::pair<TCursor, LPCWSTR> table[] = {
        {crArrow, IDC_ARROW},          {crCross, IDC_CROSS},
        {crIBeam, IDC_IBEAM},          {crSizeNESW, IDC_SIZENESW},
        {crSizeNS, IDC_SIZENS},        {crSizeNWSE, IDC_SIZENWSE},
        {crSizeWE, IDC_SIZEWE},        {crUpArrow, IDC_UPARROW},
        {crHourGlass, IDC_WAIT},       {crNo, IDC_NO},
        {crAppStart, IDC_APPSTARTING}, {crHandPoint, IDC_HAND},
        {crSizeAll, IDC_SIZEALL},
    };
    if (Cursor == crNone)
        return nullptr;
    for (auto& [c, id] : table)
        if (c == Cursor)
            return LoadCursorW(nullptr, id);
    return LoadCursorW(nullptr, IDC_ARROW);
}

// Exceptions must never unwind through the system's window procedure callers.
void HandleException(TObject* Sender)
{
    if (Application)
        Application->HandleException(Sender);
}

} // namespace

TShiftState KeysToShiftState(WPARAM Keys)
{
    TShiftState s = 0;
    if (Keys & MK_SHIFT)
        s |= ssShift;
    if (Keys & MK_CONTROL)
        s |= ssCtrl;
    if (Keys & MK_LBUTTON)
        s |= ssLeft;
    if (Keys & MK_RBUTTON)
        s |= ssRight;
    if (Keys & MK_MBUTTON)
        s |= ssMiddle;
    if (GetKeyState(VK_MENU) < 0)
        s |= ssAlt;
    return s;
}

TShiftState KeyDataToShiftState(LPARAM KeyData)
{
    TShiftState s = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        s |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0)
        s |= ssCtrl;
    if (KeyData & 0x20000000)
        s |= ssAlt;
    return s;
}

// ---------------------------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>())
{
    WindowProc = [this](TMessage& M) { WndProc(M); };
    FFont->OnChange = [this](TObject* Sender) { FontChanged(Sender); };
    ControlStyle = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
}

TControl::~TControl()
{
    ForgetControl(this);
    // Only a graphic control still has its parent here: a windowed one left in ~TWinControl, while it could
    // still be told from a graphic one.
    if (FParent)
        FParent->RemoveControl(this);
}

void TControl::ForgetControl(TControl* Control)
{
    if (MouseControl.SetTo(Control))
        MouseControl.Clear();
    if (CaptureControl.SetTo(Control)) {
        CaptureControl.Clear();
        // Its parent took the mouse for it alone; kept past the release, the next click anywhere would go
        // to the parent.
        if (TWinControl* p = Control->FParent; p && p->HandleAllocated() && GetCapture() == p->Handle())
            ReleaseCapture();
    }
    if (Application && Application->HintIsAbout(Control))
        Application->CancelHint();
}

LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam)
{
    TMessage m{Msg, WParam, LParam, 0};
    WindowProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& Message)
{
    if (IsMouseMessage(Message.Msg) && Message.Msg != WM_MOUSEMOVE && !FEnabled)
        return;
    Dispatch(Message);
}

void TControl::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case WM_LBUTTONDOWN:
        WMButtonDown(M, mbLeft, false);
        return;
    case WM_RBUTTONDOWN:
        WMButtonDown(M, mbRight, false);
        return;
    case WM_MBUTTONDOWN:
        WMButtonDown(M, mbMiddle, false);
        return;
    case WM_LBUTTONDBLCLK:
        WMButtonDown(M, mbLeft, true);
        return;
    case WM_RBUTTONDBLCLK:
        WMButtonDown(M, mbRight, true);
        return;
    case WM_MBUTTONDBLCLK:
        WMButtonDown(M, mbMiddle, true);
        return;
    case WM_LBUTTONUP:
        WMButtonUp(M, mbLeft);
        return;
    case WM_RBUTTONUP:
        WMButtonUp(M, mbRight);
        return;
    case WM_MBUTTONUP:
        WMButtonUp(M, mbMiddle);
        return;
    case WM_MOUSEMOVE:
        WMMouseMove(M);
        return;
    case WM_CONTEXTMENU:
        WMContextMenu(M);
        return;
    case CM_MOUSEENTER:
        CMMouseEnter(M);
        return;
    case CM_MOUSELEAVE:
        CMMouseLeave(M);
        return;
    case CM_ENABLEDCHANGED:
        CMEnabledChanged(M);
        return;
    case CM_VISIBLECHANGED:
        CMVisibleChanged(M);
        return;
    case CM_TEXTCHANGED:
        CMTextChanged(M);
        return;
    case CM_FONTCHANGED:
        CMFontChanged(M);
        return;
    case CM_COLORCHANGED:
        CMColorChanged(M);
        return;
    case CM_PARENTFONTCHANGED:
        CMParentFontChanged(M);
        return;
    case CM_PARENTCOLORCHANGED:
        CMParentColorChanged(M);
        return;
    case CM_PARENTSHOWHINTCHANGED:
        CMParentShowHintChanged(M);
        return;
    case CM_PARENTBIDIMODECHANGED:
        CMParentBiDiModeChanged(M);
        return;
    case CM_HITTEST:
        CMHitTest(M);
        return;
    case CM_MOUSEWHEEL:
        CMMouseWheel(M);
        return;
    default:
        DefaultHandler(M);
        return;
    }
}

void TControl::DefaultHandler(TMessage& Message)
{
    if (Message.Msg == WM_GETTEXTLENGTH)
        Message.Result = LRESULT(FText.size());
}

void TControl::SetParent(TWinControl* AParent)
{
    if (AParent == FParent)
        return;
    if (AParent == this)
        throw EInvalidOperation(L"A control cannot have itself as its parent");
    if (FParent)
        FParent->RemoveControl(this);
    if (AParent)
        AParent->InsertControl(this);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    if (Constraints.MinWidth > 0)
        AWidth = std::max(AWidth, Constraints.MinWidth);
    if (Constraints.MaxWidth > 0)
        AWidth = std::min(AWidth, Constraints.MaxWidth);
    if (Constraints.MinHeight > 0)
        AHeight = std::max(AHeight, Constraints.MinHeight);
    if (Constraints.MaxHeight > 0)
        AHeight = std::min(AHeight, Constraints.MaxHeight);
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight)
        return;
    bool resized = AWidth != FWidth || AHeight != FHeight;
    // A graphic control leaves its old place on the parent.
    if (FParent && FParent->HandleAllocated() && !dynamic_cast<TWinControl*>(this)) {
        RECT old = BoundsRect();
        InvalidateRect(FParent->FHandle, &old, TRUE);
    }
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    UpdateAnchorRules();
    UpdateBoundsRect();
    if (resized)
        Resize();
    RequestAlign();
}

void TControl::UpdateBoundsRect()
{
    Invalidate();
}

void TControl::UpdateAnchorRules()
{
    if (!FParent || (FParent->ControlState & csAligning))
        return;
    TRect r = FParent->ClientRect();
    FAnchorRight = r.Width() - (FLeft + FWidth);
    FAnchorBottom = r.Height() - (FTop + FHeight);
}

void TControl::RequestAlign()
{
    if (FParent && FAlign != alNone)
        FParent->Realign();
}

TRect TControl::ClientRect() const
{
    return TRect(0, 0, FWidth, FHeight);
}

int TControl::ClientWidth() const
{
    return ClientRect().Width();
}

int TControl::ClientHeight() const
{
    return ClientRect().Height();
}

void TControl::SetClientWidth(int Value)
{
    SetClientSize(Value, ClientHeight());
}

void TControl::SetClientHeight(int Value)
{
    SetClientSize(ClientWidth(), Value);
}

void TControl::SetClientSize(int W, int H)
{
    TRect c = ClientRect();
    SetBounds(FLeft, FTop, FWidth - c.Width() + W, FHeight - c.Height() + H);
}

TPoint TControl::ClientToScreen(TPoint P) const
{
    if (auto w = dynamic_cast<const TWinControl*>(this); w && w->HandleAllocated()) {
        ::ClientToScreen(w->FHandle, &P);
        return P;
    }
    if (!FParent)
        return TPoint(P.x + FLeft, P.y + FTop);
    return FParent->ClientToScreen(TPoint(P.x + FLeft, P.y + FTop));
}

TPoint TControl::ScreenToClient(TPoint P) const
{
    TPoint origin = ClientToScreen(TPoint(0, 0));
    return TPoint(P.x - origin.x, P.y - origin.y);
}

void TControl::SetAlign(TAlign Value)
{
    if (Value == FAlign)
        return;
    FAlign = Value;
    RequestAlign();
}

void TControl::SetAnchors(TAnchors Value)
{
    FAnchors = Value;
    UpdateAnchorRules();
}

void TControl::SetVisible(bool Value)
{
    if (Value == FVisible)
        return;
    VisibleChanging();
    FVisible = Value;
    // Showing runs handlers (OnShow, the first paint) that may free the control.
    TFreeWatch self(this);
    Perform(CM_VISIBLECHANGED, WPARAM(Value));
    if (self.Gone())
        return;
    RequestAlign();
}

bool TControl::Showing() const
{
    return FVisible && FParent && FParent->Showing();
}

void TControl::SetEnabled(bool Value)
{
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    Perform(CM_ENABLEDCHANGED);
}

String TControl::GetText() const
{
    return FText;
}

void TControl::SetTextBuf(const String& Value)
{
    FText = Value;
}

void TControl::SetText(const String& Value)
{
    if (Value == GetText())
        return;
    SetTextBuf(Value);
    Perform(CM_TEXTCHANGED);
}

void TControl::SetFont(TFont* Value)
{
    FFont->Assign(Value);
}

void TControl::FontChanged(TObject*)
{
    if (FUpdatingFont)
        return;
    FParentFont = false;
    Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool Value)
{
    if (Value == FParentFont)
        return;
    FParentFont = Value;
    if (Value && FParent)
        Perform(CM_PARENTFONTCHANGED);
}

void TControl::SetColor(TColor Value)
{
    if (Value == FColor)
        return;
    FColor = Value;
    FParentColor = false;
    Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool Value)
{
    if (Value == FParentColor)
        return;
    FParentColor = Value;
    if (Value && FParent)
        Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetShowHint(bool Value)
{
    FShowHint = Value;
    FParentShowHint = false;
}

void TControl::SetParentShowHint(bool Value)
{
    FParentShowHint = Value;
    if (Value && FParent)
        Perform(CM_PARENTSHOWHINTCHANGED);
}

TPopupMenu* TControl::PopupMenu() const
{
    return FPopupMenu;
}

void TControl::SetPopupMenu(TPopupMenu* Value)
{
    FPopupMenu = Value;
}

void TControl::SetCursor(TCursor Value)
{
    FCursor = Value;
}

void TControl::Loaded()
{
    TComponent::Loaded();
}

// A window that is not visible keeps no update region and is painted whole when it shows, so asking for
// one is a wasted round trip to the system (the charts of the hidden main window asked 1,208 times).
void TControl::Invalidate()
{
    if (FParent && FParent->HandleAllocated() && FVisible && IsWindowVisible(FParent->FHandle)) {
        RECT r = BoundsRect();
        InvalidateRect(FParent->FHandle, &r, !(ControlStyle & csOpaque));
    }
}

void TControl::Update()
{
    if (FParent)
        FParent->Update();
}

void TControl::Repaint()
{
    Invalidate();
    Update();
}

void TControl::BringToFront()
{
    if (!FParent)
        return;
    auto& list = FParent->FControls;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.push_back(this);
    if (auto w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
        SetWindowPos(w->FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Invalidate();
}

void TControl::SendToBack()
{
    if (!FParent)
        return;
    auto& list = FParent->FControls;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    list.insert(list.begin(), this);
    if (auto w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
        SetWindowPos(w->FHandle, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    Invalidate();
}

void TControl::Click()
{
    THandlerEntry::Call(OnClick, this);
}

void TControl::DblClick()
{
    THandlerEntry::Call(OnDblClick, this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    THandlerEntry::Call(OnMouseDown, this, Button, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    THandlerEntry::Call(OnMouseUp, this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y)
{
    THandlerEntry::Call(OnMouseMove, this, Shift, X, Y);
}

void TControl::Resize()
{
    THandlerEntry::Call(OnResize, this);
}

void TControl::Changed()
{
    Perform(CM_CHANGED, 0, LPARAM(this));
}

void TControl::MouseEnterLeave(bool Entered)
{
    TFreeWatch self(this);
    Perform(Entered ? CM_MOUSEENTER : CM_MOUSELEAVE, 0, 0);
    // The parent hears about it too, with the control in LParam, so containers can track their children.
    if (!self.Gone() && FParent)
        FParent->Perform(Entered ? CM_MOUSEENTER : CM_MOUSELEAVE, 0, LPARAM(this));
}

void TControl::WMButtonDown(TMessage& M, TMouseButton Button, bool Double)
{
    POINT p = PointOf(M.LParam);
    TShiftState shift = KeysToShiftState(M.WParam) | (Double ? unsigned(ssDouble) : 0u);
    if (Button == mbLeft && (ControlStyle & csClickEvents) && !Double)
        ControlState |= csClicked;
    // Every handler may free the control: after one that did, nothing of it is touched.
    TFreeWatch self(this);
    if (Double && Button == mbLeft && (ControlStyle & csDoubleClicks)) {
        DblClick();
        if (self.Gone())
            return;
    }
    MouseDown(Button, shift, p.x, p.y);
    if (!self.Gone())
        DefaultHandler(M);
}

void TControl::WMLButtonDown(TMessage& M)
{
    WMButtonDown(M, mbLeft, false);
}

void TControl::WMButtonUp(TMessage& M, TMouseButton Button)
{
    POINT p = PointOf(M.LParam);
    bool clicked = Button == mbLeft && (ControlState & csClicked);
    if (Button == mbLeft)
        ControlState &= ~csClicked;
    TFreeWatch self(this);
    if (clicked && p.x >= 0 && p.y >= 0 && p.x < FWidth && p.y < FHeight) {
        Click();
        if (self.Gone())
            return;
    }
    MouseUp(Button, KeysToShiftState(M.WParam), p.x, p.y);
    if (!self.Gone())
        DefaultHandler(M);
}

void TControl::WMMouseMove(TMessage& M)
{
    POINT p = PointOf(M.LParam);
    TFreeWatch self(this);
    MouseMove(KeysToShiftState(M.WParam), p.x, p.y);
    if (!self.Gone())
        DefaultHandler(M);
}

void TControl::WMContextMenu(TMessage& M)
{
    POINT p = PointOf(M.LParam);
    bool keyboard = p.x == -1 && p.y == -1;
    if (keyboard)
        p = ClientToScreen(TPoint(0, 0));
    bool handled = false;
    if (OnContextPopup) {
        // A handler that raised or freed the control (or its form) has had its say: no menu follows.
        TPoint local = keyboard ? TPoint(-1, -1) : ScreenToClient(p);
        if (!THandlerEntry::Fire({this, GetParentForm(this)}, OnContextPopup, this, local, handled)) {
            M.Result = 1;
            return;
        }
    }
    if (!handled && FPopupMenu) {
        FPopupMenu->PopupComponent = this;
        FPopupMenu->Popup(p.x, p.y);
        handled = true;
    }
    if (handled)
        M.Result = 1;
    else
        DefaultHandler(M);
}

void TControl::CMMouseEnter(TMessage& M)
{
    if (M.LParam != 0 && M.LParam != LPARAM(this))
        return;
    FMouseInControl = true;
    THandlerEntry::Call(OnMouseEnter, this);
}

void TControl::CMMouseLeave(TMessage& M)
{
    if (M.LParam != 0 && M.LParam != LPARAM(this))
        return;
    FMouseInControl = false;
    THandlerEntry::Call(OnMouseLeave, this);
}

void TControl::CMEnabledChanged(TMessage&)
{
    Invalidate();
}

void TControl::CMVisibleChanged(TMessage&)
{
    if (FParent && FParent->HandleAllocated()) {
        RECT r = BoundsRect();
        InvalidateRect(FParent->FHandle, &r, TRUE);
    }
}

void TControl::CMTextChanged(TMessage&)
{
    Invalidate();
}

void TControl::CMFontChanged(TMessage&)
{
    Invalidate();
}

void TControl::CMColorChanged(TMessage&)
{
    Invalidate();
}

void TControl::CMParentFontChanged(TMessage&)
{
    if (!FParentFont || !FParent)
        return;
    ++FUpdatingFont;
    FFont->Assign(FParent->Font());
    --FUpdatingFont;
    Perform(CM_FONTCHANGED);
}

void TControl::CMParentColorChanged(TMessage&)
{
    if (!FParentColor || !FParent)
        return;
    FColor = FParent->Color();
    Perform(CM_COLORCHANGED);
}

void TControl::CMParentShowHintChanged(TMessage&)
{
    if (FParentShowHint && FParent)
        FShowHint = FParent->ShowHint();
}

void TControl::ManualDock(TWinControl* NewDockSite)
{
    if (NewDockSite == FHostDockSite)
        return;
    SetParent(NewDockSite);
    if (!NewDockSite)
        return;
    FHostDockSite = NewDockSite;
    NewDockSite->UpdateDockManager();
    if (TDockTree* tree = NewDockSite->DockManager())
        tree->InsertControl(this);
}

void TWinControl::SetDockSite(bool Value)
{
    if (Value == FDockSite)
        return;
    FDockSite = Value;
    UpdateDockManager();
}

void TWinControl::SetUseDockManager(bool Value)
{
    if (Value == FUseDockManager)
        return;
    FUseDockManager = Value;
    UpdateDockManager();
}

TDockTree* TWinControl::CreateDockManager()
{
    return new TDockTree(this);
}

void TWinControl::UpdateDockManager()
{
    if (FDockSite && FUseDockManager) {
        if (!FDockManager) {
            FDockManager.reset(CreateDockManager());
            for (TControl* c : FControls)
                if (c->FHostDockSite == this)
                    FDockManager->InsertControl(c);
        }
    } else {
        FDockManager.reset();
    }
}

void TControl::SetBiDiMode(TBiDiMode Value)
{
    FParentBiDiMode = false;
    if (Value == FBiDiMode)
        return;
    FBiDiMode = Value;
    Perform(CM_BIDIMODECHANGED);
    Invalidate();
    if (auto* w = dynamic_cast<TWinControl*>(this))
        w->NotifyControls(CM_PARENTBIDIMODECHANGED);
}

void TControl::SetParentBiDiMode(bool Value)
{
    if (Value == FParentBiDiMode)
        return;
    FParentBiDiMode = Value;
    if (Value && FParent)
        Perform(CM_PARENTBIDIMODECHANGED);
}

void TControl::CMParentBiDiModeChanged(TMessage&)
{
    if (FParentBiDiMode && FParent && FParent->BiDiMode() != FBiDiMode) {
        SetBiDiMode(FParent->BiDiMode());
        FParentBiDiMode = true;
    }
}

void TControl::CMHitTest(TMessage& M)
{
    M.Result = HTCLIENT;
}

void TControl::CMMouseWheel(TMessage& M)
{
    if (FParent)
        M.Result = FParent->Perform(CM_MOUSEWHEEL, M.WParam, M.LParam);
}

// ---------------------------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl()
{
    Destroying();
    // A parent frees its children, windowed or not; each child takes itself out of FControls.
    while (!FControls.empty())
        delete FControls.back();
    // Every list that names us is left now, while we are still a windowed control: by ~TControl the object
    // is only a TControl, and the parent would keep us in its tab list.
    ForgetControl(this);
    if (TCustomForm* form = GetParentForm(this); form && form != this)
        form->ActiveControlFreed(this);
    if (FParent)
        FParent->RemoveControl(this);
    if (FHandle)
        DestroyWindowHandle();
    if (FBrush)
        DeleteObject(FBrush);
}

TWinControl* TWinControl::FindControl(HWND Wnd)
{
    return Wnd ? WindowOwners().Find(Wnd) : nullptr;
}

TWinControl* TWinControl::FindControlHolding(HWND Wnd)
{
    // Up the child windows only: a top-level window's "parent" is its owner, which holds nothing.
    for (HWND w = Wnd; w; w = (GetWindowLongW(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr)
        if (TWinControl* c = FindControl(w))
            return c;
    return nullptr;
}

HWND TWinControl::Handle()
{
    HandleNeeded();
    return FHandle;
}

void TWinControl::HandleNeeded()
{
    if (FHandle)
        return;
    if (FParent)
        FParent->HandleNeeded();
    if (FHandle) // the parent's creation made ours already
        return;
    CreateHandle();
}

void TWinControl::SetParentWindow(HWND Value)
{
    if (Value == FParentWindow)
        return;
    FParentWindow = Value;
    if (FHandle && !FParent)
        RecreateWnd();
}

void TWinControl::CreateHandle()
{
    ControlState |= csCreating;
    try {
        CreateWnd();
    } catch (...) {
        ControlState &= ~csCreating;
        throw;
    }
    ControlState &= ~csCreating;
    UpdateFontHandle();
    // Children's windows follow the parent's, bottom of the z-order first.
    for (TControl* c : std::vector<TControl*>(FControls))
        if (auto w = dynamic_cast<TWinControl*>(c); w && !w->FHandle)
            w->CreateHandle();
    Realign();
}

void TWinControl::CreateParams(TCreateParams& P)
{
    P.Caption = FText;
    P.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (ControlStyle & csAcceptsControls)
        P.Style |= WS_CLIPCHILDREN;
    if (FVisible)
        P.Style |= WS_VISIBLE;
    if (!FEnabled)
        P.Style |= WS_DISABLED;
    if (FTabStop)
        P.Style |= WS_TABSTOP;
    P.X = FLeft;
    P.Y = FTop;
    P.Width = FWidth;
    P.Height = FHeight;
    P.WndParent = FParent ? FParent->FHandle : FParentWindow;
    if (!FParent && !FParentWindow)
        P.Style &= ~WS_CHILD;
    P.WindowClass.style = CS_DBLCLKS;
    // The system's arrow is one shared cursor; asking for it again costs a resource lookup each time, and the
    // client area of a window not yet made is worked out from these parameters on every layout.
    static const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    P.WindowClass.hCursor = arrow;
    P.WinClassName = L"TWinControl";
}

ATOM TWinControl::RegisterClassFor(TCreateParams& P, WNDPROC& DefProc)
{
    HINSTANCE inst = GetModuleHandleW(nullptr);
    auto& procs = ClassProcs();
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    if (auto it = procs.find(P.WinClassName);
        it != procs.end() && GetClassInfoExW(inst, P.WinClassName.c_str(), &existing)) {
        DefProc = it->second;
        return 1;
    }
    WNDCLASSEXW wc = P.WindowClass;
    wc.cbSize = sizeof(wc);
    if (!P.SubclassOf.empty()) {
        WNDCLASSEXW base{};
        base.cbSize = sizeof(base);
        if (!GetClassInfoExW(nullptr, P.SubclassOf.c_str(), &base))
            RaiseLastOSError();
        DefProc = base.lpfnWndProc;
        wc = base;
        wc.cbSize = sizeof(wc);
        wc.style &= ~CS_GLOBALCLASS;
        wc.style |= P.WindowClass.style & CS_DBLCLKS;
    } else {
        DefProc = DefWindowProcW;
    }
    wc.lpfnWndProc = StdWndProc;
    wc.hInstance = inst;
    wc.lpszClassName = P.WinClassName.c_str();
    ATOM atom = RegisterClassExW(&wc);
    if (!atom && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        RaiseLastOSError();
    procs[P.WinClassName] = DefProc;
    return atom ? atom : 1;
}

void TWinControl::CreateWnd()
{
    TCreateParams p;
    CreateParams(p);
    if ((p.Style & WS_CHILD) && !p.WndParent)
        throw EInvalidOperation(L"Control '" + Name() + L"' has no parent window");
    RegisterClassFor(p, FDefWndProc);
    CreateWindowHandle(p);
}

void TWinControl::CreateWindowHandle(const TCreateParams& P)
{
    CreationControl = this;
    HWND wnd = CreateWindowExW(P.ExStyle, P.WinClassName.c_str(), P.Caption.c_str(), P.Style, P.X, P.Y,
                               P.Width, P.Height, P.WndParent, nullptr, GetModuleHandleW(nullptr), nullptr);
    CreationControl = nullptr;
    if (!wnd)
        RaiseLastOSError();
    FHandle = wnd;
    if (!WindowOwners().Find(wnd))
        WindowOwners().Link(wnd, this);
}

void TWinControl::DestroyWnd()
{
    // Keep what lives only in the window before it goes.
    FText = GetText();
    DestroyWindowHandle();
}

void TWinControl::DestroyWindowHandle()
{
    if (!FHandle)
        return;
    ControlState |= csDestroyingHandle;
    // Our children's windows go with ours; they must forget their handles first.
    for (TControl* c : FControls)
        if (auto w = dynamic_cast<TWinControl*>(c); w && w->FHandle)
            w->DestroyWnd();
    HWND wnd = FHandle;
    if (MouseControl == this)
        MouseControl = nullptr;
    // From here on the window's messages go straight to its class's own procedure: the control may be
    // half destroyed already.
    WindowOwners().Unlink(wnd);
    SetWindowLongPtrW(wnd, GWLP_WNDPROC, LONG_PTR(FDefWndProc));
    FHandle = nullptr;
    // The system hands the focus of a child window it destroys to the parent, but only when the child holds
    // it itself and is shown: from a window inside (a combo box's edit part) or a hidden one (a pop-up's
    // panel, which takes the keys while its pop-up is open) it would go nowhere, and Tab and Enter would be
    // dead until a click.
    HWND focus = GetFocus();
    if (focus && (focus == wnd || IsChild(wnd, focus)) && (GetWindowLongW(wnd, GWL_STYLE) & WS_CHILD))
        ::SetFocus(GetParent(wnd));
    // A handler that a system control's notification called may free the control (or its form): the
    // system's code under the handler goes on with the window, so it lives, hidden, until that code is done.
    DestroyWindowWhenIdle(wnd);
    FShowing = false;
    ControlState &= ~csDestroyingHandle;
}

void TWinControl::DestroyHandle()
{
    DestroyWnd();
}

void TWinControl::RecreateWnd()
{
    if (!FHandle)
        return;
    DestroyWnd();
    HandleNeeded();
}

namespace {
UINT GatedMessage = 0;
TWindowMessageGate MessageGate = nullptr;
} // namespace

void SetWindowMessageGate(UINT Msg, TWindowMessageGate Gate)
{
    GatedMessage = Gate ? Msg : 0;
    MessageGate = Gate;
}

LRESULT CALLBACK TWinControl::StdWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == GatedMessage && MessageGate && !MessageGate(Wnd, Msg, WParam, LParam))
        return 0;
    TWinControl* c = FindControl(Wnd);
    if (!c && CreationControl) {
        c = CreationControl;
        CreationControl = nullptr;
        c->FHandle = Wnd;
        WindowOwners().Link(Wnd, c);
    }
    if (!c)
        return DefWindowProcW(Wnd, Msg, WParam, LParam);
    TMessage m{Msg, WParam, LParam, 0};
    DeliverMessage(c, m);
    // A window property died with its window; the owners' table must forget it however the window went.
    if (Msg == WM_NCDESTROY)
        WindowOwners().Unlink(Wnd);
    return m.Result;
}

bool DeliverMessage(TControl* Target, TMessage& M)
{
    // Only a mouse message's window is needed, should its handler raise; asked before, as the control may
    // be gone by then.
    HWND wnd = nullptr;
    if (IsMouseMessage(M.Msg))
        if (auto* windowed = dynamic_cast<TWinControl*>(Target); windowed && windowed->HandleAllocated())
            wnd = windowed->Handle();
    TFreeWatch target(Target);
    try {
        Target->WindowProc(M);
    } catch (...) {
        // A mouse handler that raised cut short the code that lets the mouse go (a button's release): the
        // next click anywhere would come here and be lost. Before the error is shown, which needs the mouse.
        if (wnd)
            if (const HWND capture = GetCapture(); capture && (capture == wnd || IsChild(wnd, capture))) {
                CaptureControl = nullptr;
                ReleaseCapture();
            }
        // A handler that freed its control and then raised leaves no sender to name.
        HandleException(target.Gone() ? nullptr : Target);
        return false;
    }
    return !target.Gone();
}

void TWinControl::DefaultHandler(TMessage& M)
{
    if (!FHandle || !FDefWndProc) {
        TControl::DefaultHandler(M);
        return;
    }
    if (FDefWndProc == DefWindowProcW) {
        M.Result = CallWindowProcW(FDefWndProc, FHandle, M.Msg, M.WParam, M.LParam);
        return;
    }
    // A system control's procedure notifies us from inside its own code; the control may be gone when it
    // returns, so nothing of it is touched afterwards, and its window waits for the call to end.
    TSystemCall call(FHandle);
    M.Result = CallWindowProcW(FDefWndProc, FHandle, M.Msg, M.WParam, M.LParam);
}

void TWinControl::WndProc(TMessage& M)
{
    if (IsMouseMessage(M.Msg)) {
        // Mouse messages over a graphic child go to that child, in its own coordinates. The handlers of
        // the child (or of the one the mouse left) may free this window: then nothing of it is touched.
        TFreeWatch self(this);
        POINT p = PointOf(M.LParam);
        TControl* target = CaptureControl && CaptureControl->FParent == this ? CaptureControl : nullptr;
        if (!target)
            target = ControlAtPos(p, false, false);
        if (M.Msg == WM_MOUSEMOVE) {
            TControl* over = target ? target : this;
            if (CaptureControl)
                over = CaptureControl;
            if (over != MouseControl) {
                TFreeWatch targetWatch(target);
                TControl* old = MouseControl;
                MouseControl = over;
                if (old)
                    old->MouseEnterLeave(false);
                if (MouseControl == over)
                    over->MouseEnterLeave(true);
                // The move was for the child under the mouse; it may have gone with its OnMouseEnter.
                if (self.Gone() || (target && targetWatch.Gone()))
                    return;
            }
            if (!FTrackingLeave && FHandle) {
                TRACKMOUSEEVENT t{sizeof(t), TME_LEAVE, FHandle, 0};
                FTrackingLeave = TrackMouseEvent(&t);
            }
        }
        if (target && target != this) {
            TMessage child = M;
            child.LParam = LParamOf(POINT{p.x - target->FLeft, p.y - target->FTop});
            if (M.Msg == WM_LBUTTONDOWN && (target->ControlStyle & csCaptureMouse)) {
                CaptureControl = target;
                SetCapture(FHandle);
            }
            // A child freed by its own handler has left CaptureControl, but the window still holds the mouse.
            const bool held = CaptureControl == target;
            if (target->FEnabled || M.Msg == WM_MOUSEMOVE)
                target->WindowProc(child);
            M.Result = child.Result;
            if (self.Gone())
                return;
            if (M.Msg == WM_LBUTTONUP && held) {
                CaptureControl = nullptr;
                if (GetCapture() == FHandle)
                    ReleaseCapture();
            }
            // The system asks for a context menu on a right button's release only when the window passes
            // the release on; WMContextMenu then offers the request to the graphic child first.
            if (M.Msg == WM_RBUTTONUP)
                DefaultHandler(M);
            return;
        }
    }
    TControl::WndProc(M);
}

void TWinControl::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case WM_PAINT:
        WMPaint(M);
        return;
    case WM_ERASEBKGND:
        WMEraseBkgnd(M);
        return;
    case WM_PRINTCLIENT:
        // Our own windows print their client area with the painting of WM_PAINT, so that see-through
        // children can copy what lies under them; subclassed system controls print themselves.
        if (M.WParam && (!FDefWndProc || FDefWndProc == DefWindowProcW)) {
            PaintWindow(HDC(M.WParam));
            PaintControls(HDC(M.WParam), nullptr);
            return;
        }
        DefaultHandler(M);
        return;
    case WM_SIZE:
        WMSize(M);
        return;
    case WM_MOVE:
        WMMove(M);
        return;
    case WM_WINDOWPOSCHANGED:
        WMWindowPosChanged(M);
        return;
    case WM_COMMAND:
        WMCommand(M);
        return;
    case WM_NOTIFY:
        WMNotify(M);
        return;
    case WM_DRAWITEM:
        WMDrawItem(M);
        return;
    case WM_MEASUREITEM:
        WMMeasureItem(M);
        return;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORMSGBOX:
        WMCtlColor(M);
        return;
    case WM_SETFOCUS:
        WMSetFocus(M);
        return;
    case WM_KILLFOCUS:
        WMKillFocus(M);
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        WMKeyDown(M);
        return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        WMKeyUp(M);
        return;
    case WM_CHAR:
        WMChar(M);
        return;
    case WM_MOUSEWHEEL:
        WMMouseWheel(M);
        return;
    case WM_SETCURSOR:
        WMSetCursor(M);
        return;
    case WM_MOUSELEAVE:
        WMMouseLeave(M);
        return;
    case WM_CONTEXTMENU:
        WMContextMenu(M);
        return;
    case WM_NCDESTROY:
        WMNCDestroy(M);
        return;
    case CM_SHOWINGCHANGED:
        CMShowingChanged(M);
        return;
    case CM_ENTER:
        CMEnter(M);
        return;
    case CM_EXIT:
        CMExit(M);
        return;
    case CM_DIALOGCHAR:
        CMDialogChar(M);
        return;
    case CM_DIALOGKEY:
    case CM_FOCUSCHANGED:
        // The buttons and page controls that answer these may sit anywhere inside.
        Broadcast(M);
        return;
    case CM_SYSCOLORCHANGE:
        CMSysColorChange(M);
        return;
    case WM_SYSCOLORCHANGE:
        NotifyControls(CM_SYSCOLORCHANGE);
        DefaultHandler(M);
        return;
    case CN_CTLCOLORBTN:
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORLISTBOX:
    case CN_CTLCOLORSTATIC:
    case CN_CTLCOLORSCROLLBAR: {
        HDC dc = HDC(M.WParam);
        SetTextColor(dc, ColorToColorRef(FFont->Color()));
        SetBkColor(dc, ColorToColorRef(FColor));
        if (!FBrush)
            FBrush = CreateSolidBrush(ColorToColorRef(FColor));
        M.Result = LRESULT(FBrush);
        return;
    }
    default:
        TControl::Dispatch(M);
        return;
    }
}

void TWinControl::InsertControl(TControl* AControl)
{
    AControl->FParent = this;
    FControls.push_back(AControl);
    if (auto w = dynamic_cast<TWinControl*>(AControl)) {
        FTabList.push_back(w);
        if (FHandle && !w->FHandle)
            w->CreateHandle();
        else if (w->FHandle)
            ::SetParent(w->FHandle, FHandle);
    }
    AControl->Perform(CM_PARENTFONTCHANGED);
    AControl->Perform(CM_PARENTCOLORCHANGED);
    AControl->Perform(CM_PARENTSHOWHINTCHANGED);
    AControl->Perform(CM_PARENTBIDIMODECHANGED);
    AControl->UpdateAnchorRules();
    if (AControl->FAlign != alNone)
        Realign();
    AControl->Invalidate();
    Perform(CM_CONTROLLISTCHANGE, WPARAM(AControl), 1);
}

void TWinControl::RemoveControl(TControl* AControl)
{
    auto it = std::find(FControls.begin(), FControls.end(), AControl);
    if (it == FControls.end())
        return;
    AControl->Invalidate();
    FControls.erase(it);
    if (auto w = dynamic_cast<TWinControl*>(AControl)) {
        FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), w), FTabList.end());
        if (w->FHandle)
            w->DestroyWnd();
    }
    if (MouseControl.SetTo(AControl))
        MouseControl.Clear();
    if (CaptureControl.SetTo(AControl)) {
        CaptureControl.Clear();
        if (FHandle && GetCapture() == FHandle)
            ReleaseCapture();
    }
    AControl->FParent = nullptr;
    if (AControl->FHostDockSite == this) {
        AControl->FHostDockSite = nullptr;
        if (FDockManager && !(ComponentState() & csDestroying))
            FDockManager->RemoveControl(AControl);
    }
    if (!(ComponentState() & csDestroying)) {
        Perform(CM_CONTROLLISTCHANGE, WPARAM(AControl), 0);
        if (AControl->FAlign != alNone)
            Realign();
    }
}

bool TWinControl::ContainsControl(TControl* Control) const
{
    for (; Control; Control = Control->FParent)
        if (Control == this)
            return true;
    return false;
}

TControl* TWinControl::ControlAtPos(POINT Pos, bool AllowDisabled, bool AllowWinControls) const
{
    // Topmost first: the list is bottom to top.
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
        TControl* c = *it;
        if (!AllowWinControls && dynamic_cast<TWinControl*>(c))
            continue;
        if (!c->FVisible || (!c->FEnabled && !AllowDisabled))
            continue;
        if (Pos.x < c->FLeft || Pos.y < c->FTop || Pos.x >= c->FLeft + c->FWidth ||
            Pos.y >= c->FTop + c->FHeight)
            continue;
        if (c->Perform(CM_HITTEST, 0, LParamOf(POINT{Pos.x - c->FLeft, Pos.y - c->FTop})) != 0)
            return c;
    }
    return nullptr;
}

void TWinControl::Broadcast(TMessage& Message)
{
    // A child's handler may free this control, or a sibling that is still to come.
    TFreeWatch self(this);
    for (TControl* c : std::vector<TControl*>(FControls)) {
        if (std::find(FControls.begin(), FControls.end(), c) == FControls.end())
            continue;
        c->WindowProc(Message);
        if (Message.Result != 0 || self.Gone())
            return;
    }
}

void TWinControl::NotifyControls(UINT Msg)
{
    TMessage m{Msg, 0, 0, 0};
    Broadcast(m);
}

int TWinControl::TabOrder() const
{
    if (!FParent)
        return -1;
    auto& list = FParent->FTabList;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : int(it - list.begin());
}

void TWinControl::SetTabOrder(int Value)
{
    if (!FParent)
        return;
    auto& list = FParent->FTabList;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    Value = std::clamp(Value, 0, int(list.size()));
    list.insert(list.begin() + Value, this);
}

void TWinControl::SetTabStop(bool Value)
{
    FTabStop = Value;
    if (FHandle) {
        LONG_PTR s = GetWindowLongPtrW(FHandle, GWL_STYLE);
        SetWindowLongPtrW(FHandle, GWL_STYLE, Value ? (s | WS_TABSTOP) : (s & ~WS_TABSTOP));
    }
}

std::vector<TWinControl*> TWinControl::TabList() const
{
    std::vector<TWinControl*> out;
    for (TWinControl* w : FTabList) {
        out.push_back(w);
        auto inner = w->TabList();
        out.insert(out.end(), inner.begin(), inner.end());
    }
    return out;
}

TWinControl* TWinControl::FindNextControl(TWinControl* Current, bool GoForward, bool CheckTabStop,
                                          bool CheckParent)
{
    auto list = TabList();
    if (list.empty())
        return nullptr;
    int n = int(list.size());
    int start = int(std::find(list.begin(), list.end(), Current) - list.begin());
    if (start == n)
        start = GoForward ? n - 1 : 0;
    int i = start;
    for (int step = 0; step < n; ++step) {
        i = GoForward ? (i + 1) % n : (i - 1 + n) % n;
        TWinControl* c = list[size_t(i)];
        if ((!CheckTabStop || c->FTabStop) && (!CheckParent || c->FParent == this) && c->CanFocus())
            return c;
    }
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* Current, bool GoForward, bool CheckTabStop)
{
    if (TWinControl* next = FindNextControl(Current, GoForward, CheckTabStop, false))
        next->SetFocus();
}

bool TWinControl::CanFocus() const
{
    for (const TControl* c = this; c; c = c->FParent)
        if (!c->FVisible || !c->FEnabled)
            return false;
    return true;
}

bool TWinControl::Focused() const
{
    // The focus may be in a window inside ours that has no control of its own (a combo box's edit part).
    return FHandle && FindControlHolding(GetFocus()) == this;
}

void TWinControl::SetFocus()
{
    if (!CanFocus())
        throw EInvalidOperation(L"Cannot focus a disabled or invisible window");
    ::SetFocus(Handle());
}

bool TWinControl::Showing() const
{
    return FHandle && IsWindowVisible(FHandle);
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TWinControl::UpdateBoundsRect()
{
    if (FHandle)
        SetWindowPos(FHandle, nullptr, FLeft, FTop, FWidth, FHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    else
        Realign();
}

TRect TWinControl::ClientRect() const
{
    // A minimized window keeps the client area of its normal size: its children are laid out for that, and
    // a form shown again straight from the minimized state must not lay itself out for an empty client.
    if (FHandle && !IsIconic(FHandle)) {
        RECT r;
        GetClientRect(FHandle, &r);
        return r;
    }
    // Before the window exists its client area follows from the styles it will get.
    TCreateParams p;
    const_cast<TWinControl*>(this)->CreateParams(p);
    const SIZE frame = WindowFrameSize(p.Style, p.ExStyle);
    return TRect(0, 0, std::max(0L, FWidth - frame.cx), std::max(0L, FHeight - frame.cy));
}

namespace {

// Asking the system for a frame costs Wine half a dozen font realisations, each of which rereads the user's
// X resource files from disk; a form being loaded asks for the same few style sets dozens of times before
// its windows exist.
struct TWindowFrames {
    std::mutex Lock;
    std::map<std::pair<DWORD, DWORD>, SIZE> Sizes;
};

TWindowFrames& WindowFrames()
{
    static TWindowFrames frames;
    return frames;
}

} // namespace

SIZE WindowFrameSize(DWORD Style, DWORD ExStyle)
{
    Style &= ~WS_VISIBLE;
    // Most controls have no frame at all; asking the system costs more than the whole layout around it.
    if (!(Style & (WS_BORDER | WS_DLGFRAME | WS_THICKFRAME)) &&
        !(ExStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE)))
        return SIZE{0, 0};
    TWindowFrames& frames = WindowFrames();
    {
        std::lock_guard hold(frames.Lock);
        if (auto at = frames.Sizes.find({Style, ExStyle}); at != frames.Sizes.end())
            return at->second;
    }
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, Style, FALSE, ExStyle);
    const SIZE size{frame.right - frame.left, frame.bottom - frame.top};
    std::lock_guard hold(frames.Lock);
    frames.Sizes[{Style, ExStyle}] = size;
    return size;
}

void ForgetWindowFrames()
{
    TWindowFrames& frames = WindowFrames();
    std::lock_guard hold(frames.Lock);
    frames.Sizes.clear();
}

void TWinControl::Invalidate()
{
    if (FHandle && IsWindowVisible(FHandle))
        InvalidateRect(FHandle, nullptr, !(ControlStyle & csOpaque));
}

void TWinControl::Update()
{
    if (FHandle)
        UpdateWindow(FHandle);
}

void TWinControl::Repaint()
{
    if (FHandle)
        RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TWinControl::EnableAlign()
{
    if (--FAlignLevel == 0)
        Realign();
}

void TWinControl::Realign()
{
    if (FAlignLevel > 0 || (ControlState & csAligning))
        return;
    RECT r = ClientRect();
    AdjustClientRect(r);
    ControlState |= csAligning;
    try {
        AlignControls(nullptr, r);
    } catch (...) {
        ControlState &= ~csAligning;
        throw;
    }
    ControlState &= ~csAligning;
}

void TWinControl::AlignControls(TControl*, RECT& Rect)
{
    TRect client = ClientRect();
    // Anchored controls keep their distances to the right and bottom edges.
    for (TControl* c : FControls) {
        if (c->FAlign != alNone)
            continue;
        int left = c->FLeft, top = c->FTop, width = c->FWidth, height = c->FHeight;
        if (c->FAnchors & akRight) {
            if (c->FAnchors & akLeft)
                width = client.Width() - c->FAnchorRight - left;
            else
                left = client.Width() - c->FAnchorRight - width;
        }
        if (c->FAnchors & akBottom) {
            if (c->FAnchors & akTop)
                height = client.Height() - c->FAnchorBottom - top;
            else
                top = client.Height() - c->FAnchorBottom - height;
        }
        if (left != c->FLeft || top != c->FTop || width != c->FWidth || height != c->FHeight)
            c->SetBounds(left, top, width, height);
    }
    // Aligned controls take their strips in this order; inside one kind the list order decides.
    for (TAlign kind : {alTop, alBottom, alLeft, alRight, alClient}) {
        std::vector<TControl*> list;
        for (TControl* c : FControls)
            if (c->FAlign == kind && c->FVisible)
                list.push_back(c);
        auto byPos = [kind](TControl* a, TControl* b) {
            switch (kind) {
            case alTop:
                return a->FTop < b->FTop;
            case alBottom:
                return a->FTop + a->FHeight > b->FTop + b->FHeight;
            case alLeft:
                return a->FLeft < b->FLeft;
            case alRight:
                return a->FLeft + a->FWidth > b->FLeft + b->FWidth;
            default:
                return false;
            }
        };
        std::stable_sort(list.begin(), list.end(), byPos);
        for (TControl* c : list) {
            int w = Rect.right - Rect.left, h = Rect.bottom - Rect.top;
            switch (kind) {
            case alTop:
                c->SetBounds(Rect.left, Rect.top, w, c->FHeight);
                Rect.top += c->FHeight;
                break;
            case alBottom:
                c->SetBounds(Rect.left, Rect.bottom - c->FHeight, w, c->FHeight);
                Rect.bottom -= c->FHeight;
                break;
            case alLeft:
                c->SetBounds(Rect.left, Rect.top, c->FWidth, h);
                Rect.left += c->FWidth;
                break;
            case alRight:
                c->SetBounds(Rect.right - c->FWidth, Rect.top, c->FWidth, h);
                Rect.right -= c->FWidth;
                break;
            default:
                c->SetBounds(Rect.left, Rect.top, w, h);
                break;
            }
        }
    }
}

void TWinControl::PaintTo(HDC DC, int X, int Y)
{
    if (!FHandle)
        return;
    int saved = SaveDC(DC);
    POINT old;
    OffsetViewportOrgEx(DC, X, Y, &old);
    RECT r{0, 0, FWidth, FHeight};
    IntersectClipRect(DC, 0, 0, FWidth, FHeight);
    if (FDefWndProc == DefWindowProcW) {
        // Our own windows paint through the same code as WM_PAINT.
        Perform(WM_ERASEBKGND, WPARAM(DC));
        ControlState |= csPaintCopy;
        Perform(WM_PAINT, WPARAM(DC));
        ControlState &= ~csPaintCopy;
    } else {
        Perform(WM_PRINT, WPARAM(DC), PRF_CLIENT | PRF_NONCLIENT | PRF_ERASEBKGND);
    }
    (void)r;
    RestoreDC(DC, saved);
    for (TControl* c : FControls)
        if (auto w = dynamic_cast<TWinControl*>(c); w && w->FVisible && w->FHandle)
            w->PaintTo(DC, X + w->FLeft, Y + w->FTop);
}

void TWinControl::UpdateFontHandle()
{
    if (FHandle)
        SendMessageW(FHandle, WM_SETFONT, WPARAM(FFont->Handle()), FALSE);
}

void TWinControl::UpdateShowing()
{
    bool showing = FHandle && IsWindowVisible(FHandle);
    if (showing != FShowing) {
        FShowing = showing;
        Perform(CM_SHOWINGCHANGED);
    }
}

void TWinControl::UpdateControlState()
{
    UpdateShowing();
}

String TWinControl::GetText() const
{
    if (!FHandle)
        return FText;
    int n = GetWindowTextLengthW(FHandle);
    String s(size_t(n) + 1, L'\0');
    n = GetWindowTextW(FHandle, s.data(), n + 1);
    s.resize(size_t(std::max(n, 0)));
    return s;
}

void TWinControl::SetTextBuf(const String& Value)
{
    FText = Value;
    if (FHandle)
        SetWindowTextW(FHandle, Value.c_str());
}

void TWinControl::KeyDown(WORD& Key, TShiftState Shift)
{
    THandlerEntry::Call(OnKeyDown, this, Key, Shift);
}

void TWinControl::KeyUp(WORD& Key, TShiftState Shift)
{
    THandlerEntry::Call(OnKeyUp, this, Key, Shift);
}

void TWinControl::KeyPress(wchar_t& Key)
{
    THandlerEntry::Call(OnKeyPress, this, Key);
}

bool TWinControl::DoMouseWheel(TShiftState Shift, int WheelDelta, POINT MousePos)
{
    bool handled = false;
    THandlerEntry::Call(OnMouseWheel, this, Shift, WheelDelta, MousePos, handled);
    return handled;
}

void TWinControl::DoEnter()
{
    THandlerEntry::Call(OnEnter, this);
}

void TWinControl::DoExit()
{
    THandlerEntry::Call(OnExit, this);
}

namespace {

// BeginPaint and EndPaint as a pair: painting runs handler code that may raise, and an update region never
// validated would bring the same paint back forever.
class TPaintScope {
public:
    explicit TPaintScope(HWND Wnd) : FWnd(Wnd)
    {
        if (FWnd)
            FDC = BeginPaint(FWnd, &FPs);
    }
    ~TPaintScope()
    {
        if (FWnd)
            EndPaint(FWnd, &FPs);
    }
    TPaintScope(const TPaintScope&) = delete;
    TPaintScope& operator=(const TPaintScope&) = delete;
    HDC DC() const { return FDC; }

private:
    HWND FWnd;
    PAINTSTRUCT FPs{};
    HDC FDC = nullptr;
};

// A memory context with a bitmap of the given size selected into it.
class TMemoryPaint {
public:
    TMemoryPaint(HDC Like, int Width, int Height)
        : FDC(CreateCompatibleDC(Like)), FBitmap(CreateCompatibleBitmap(Like, Width, Height)),
          FOld(SelectObject(FDC, FBitmap))
    {
    }
    ~TMemoryPaint()
    {
        SelectObject(FDC, FOld);
        DeleteObject(FBitmap);
        DeleteDC(FDC);
    }
    TMemoryPaint(const TMemoryPaint&) = delete;
    TMemoryPaint& operator=(const TMemoryPaint&) = delete;
    HDC DC() const { return FDC; }

private:
    HDC FDC;
    HBITMAP FBitmap;
    HGDIOBJ FOld;
};

} // namespace

void TWinControl::PaintHandler(TMessage& M)
{
    HDC given = HDC(M.WParam);
    // OnPaint of this control or of a graphic child may free this control or its form: the window then
    // waits, parked, until the paint has ended, and nothing of the control is touched after the handler.
    TSystemCall call(FHandle);
    TPaintScope paint(given ? nullptr : FHandle);
    HDC dc = given ? given : paint.DC();
    TFreeWatch self(this);
    if (DoubleBuffered && !given) {
        TRect r = ClientRect();
        TMemoryPaint mem(dc, std::max(1L, r.right), std::max(1L, r.bottom));
        EraseBackground(mem.DC());
        PaintWindow(mem.DC());
        if (self.Gone())
            return;
        PaintControls(mem.DC(), nullptr);
        if (self.Gone())
            return;
        BitBlt(dc, 0, 0, r.right, r.bottom, mem.DC(), 0, 0, SRCCOPY);
    } else {
        PaintWindow(dc);
        if (self.Gone())
            return;
        PaintControls(dc, nullptr);
    }
}

void TWinControl::PaintWindow(HDC DC)
{
    // Subclassed system controls paint themselves.
    if (FDefWndProc != DefWindowProcW) {
        TMessage m{WM_PAINT, WPARAM(DC), 0, 0};
        DefaultHandler(m);
    }
}

void TWinControl::PaintControls(HDC DC, TControl* First)
{
    bool started = First == nullptr;
    for (TControl* c : std::vector<TControl*>(FControls)) {
        if (std::find(FControls.begin(), FControls.end(), c) == FControls.end())
            continue; // freed by an earlier sibling's OnPaint
        if (!started) {
            started = c == First;
            if (!started)
                continue;
        }
        if (dynamic_cast<TWinControl*>(c) || !c->FVisible)
            continue;
        RECT r = c->BoundsRect();
        if (!RectVisible(DC, &r))
            continue;
        int saved = SaveDC(DC);
        POINT old;
        OffsetViewportOrgEx(DC, c->FLeft, c->FTop, &old);
        IntersectClipRect(DC, 0, 0, c->FWidth, c->FHeight);
        // A child's OnPaint may free the child, its siblings, this control or the form.
        TFreeWatch self(this);
        c->Perform(WM_PAINT, WPARAM(DC));
        RestoreDC(DC, saved);
        if (self.Gone())
            return;
    }
}

void TWinControl::EraseBackground(HDC DC)
{
    RECT r;
    GetClientRect(FHandle, &r);
    HBRUSH b = CreateSolidBrush(ColorToColorRef(FColor));
    FillRect(DC, &r, b);
    DeleteObject(b);
}

void TWinControl::WMPaint(TMessage& M)
{
    if (FDefWndProc != DefWindowProcW && !(ControlState & csCustomPaint) && FControls.empty()) {
        DefaultHandler(M);
        return;
    }
    PaintHandler(M);
}

void TWinControl::WMEraseBkgnd(TMessage& M)
{
    if (FDefWndProc != DefWindowProcW) {
        DefaultHandler(M);
        return;
    }
    if (!DoubleBuffered && !(ControlStyle & csOpaque))
        EraseBackground(HDC(M.WParam));
    M.Result = 1;
}

void TWinControl::WMSize(TMessage& M)
{
    DefaultHandler(M);
    if (M.WParam != SIZE_MINIMIZED)
        Realign();
}

void TWinControl::WMMove(TMessage& M)
{
    DefaultHandler(M);
}

void TWinControl::WMWindowPosChanged(TMessage& M)
{
    auto* wp = reinterpret_cast<WINDOWPOS*>(M.LParam);
    // The minimized stub's place and size are not the window's bounds: it returns to them when restored.
    const bool iconic = IsIconic(FHandle);
    bool resized = !iconic && !(wp->flags & SWP_NOSIZE) && (wp->cx != FWidth || wp->cy != FHeight);
    if (!iconic && !(wp->flags & SWP_NOMOVE)) {
        FLeft = wp->x;
        FTop = wp->y;
    }
    if (!iconic && !(wp->flags & SWP_NOSIZE)) {
        FWidth = wp->cx;
        FHeight = wp->cy;
    }
    DefaultHandler(M);
    if (resized) {
        UpdateAnchorRules();
        Resize();
    }
    if (wp->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)) {
        // What hears of the showing change may free this control, or change its list of children.
        TFreeWatch self(this);
        UpdateShowing();
        // Children's showing follows ours.
        for (size_t i = 0; !self.Gone() && i < FControls.size(); ++i)
            if (auto w = dynamic_cast<TWinControl*>(FControls[i]); w && w->FHandle)
                w->UpdateShowing();
    }
}

void TWinControl::WMCommand(TMessage& M)
{
    if (M.LParam)
        if (TWinControl* c = FindControl(HWND(M.LParam)); c && c != this) {
            M.Result = c->Perform(CN_COMMAND, M.WParam, M.LParam);
            return;
        }
    DefaultHandler(M);
}

void TWinControl::WMNotify(TMessage& M)
{
    auto* hdr = reinterpret_cast<NMHDR*>(M.LParam);
    if (TWinControl* c = FindControl(hdr->hwndFrom); c && c != this) {
        M.Result = c->Perform(CN_NOTIFY, M.WParam, M.LParam);
        return;
    }
    DefaultHandler(M);
}

void TWinControl::WMDrawItem(TMessage& M)
{
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(M.LParam);
    if (dis->CtlType == ODT_MENU) {
        if (TMenuItem* item = FindMenuItemByData(dis->itemData)) {
            item->DrawItemFromMessage(*dis);
            M.Result = 1;
            return;
        }
    } else if (TWinControl* c = FindControl(dis->hwndItem); c && c != this) {
        M.Result = c->Perform(CN_DRAWITEM, M.WParam, M.LParam);
        return;
    }
    DefaultHandler(M);
}

void TWinControl::WMMeasureItem(TMessage& M)
{
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(M.LParam);
    if (mis->CtlType == ODT_MENU) {
        if (TMenuItem* item = FindMenuItemByData(mis->itemData)) {
            item->MeasureItemFromMessage(*mis);
            M.Result = 1;
            return;
        }
    } else if (FHandle) {
        if (TWinControl* c = FindControl(GetDlgItem(FHandle, int(mis->CtlID))); c && c != this) {
            M.Result = c->Perform(CN_MEASUREITEM, M.WParam, M.LParam);
            return;
        }
    }
    DefaultHandler(M);
}

void TWinControl::WMCtlColor(TMessage& M)
{
    if (TWinControl* c = FindControl(HWND(M.LParam)); c && c != this) {
        M.Result = c->Perform(CN_BASE + M.Msg, M.WParam, M.LParam);
        return;
    }
    DefaultHandler(M);
}

void TWinControl::WMSetFocus(TMessage& M)
{
    TFreeWatch self(this);
    const HWND before = GetFocus();
    DefaultHandler(M);
    if (self.Gone() || (ComponentState() & csDestroying))
        return;
    // A system control tells its form of the focus from inside its own handling (a combo box's
    // notification), and OnEnter may already have moved the focus on, or disabled the control: that move
    // fired its own events, and the change to this control must not be made a second time.
    if (const HWND after = GetFocus();
        after != before && !(after && FHandle && (after == FHandle || IsChild(FHandle, after))))
        return;
    // The form follows the focus as it moves, so whoever gives the focus back later (a pop-up that
    // closes, the form's reactivation) finds the control that had it; it fires OnExit and OnEnter.
    if (TCustomForm* form = GetParentForm(this))
        form->FocusChanged(this);
    else
        Perform(CM_ENTER);
}

void TWinControl::WMKillFocus(TMessage& M)
{
    // A system control closes its list when it loses the focus, and the close-up's handler may free it.
    TFreeWatch self(this);
    DefaultHandler(M);
    // Inside a form OnExit waits for the control that takes the focus next: the focus leaving for another
    // window (a message box that OnEnter shows) is no change of the form's focused control.
    if (!self.Gone() && !GetParentForm(this))
        Perform(CM_EXIT);
}

namespace {

// The form that sees Control's keys before Control does (its KeyPreview is set), or nullptr.
TWinControl* PreviewingForm(TWinControl* Control)
{
    TCustomForm* form = GetParentForm(Control);
    return form && form != Control && form->KeyPreview ? form : nullptr;
}

} // namespace

// With the form's KeyPreview set, the form's key events run first; one that sets the key to 0 takes it. Either
// handler may free the control (or its form, and the control with it): then nothing of it is touched.
bool TWinControl::DoKeyDown(WORD& Key, TShiftState Shift)
{
    TFreeWatch self(this);
    if (TWinControl* form = PreviewingForm(this)) {
        form->KeyDown(Key, Shift);
        if (Key == 0 || self.Gone())
            return false;
    }
    KeyDown(Key, Shift);
    return Key != 0 && !self.Gone();
}

bool TWinControl::DoKeyUp(WORD& Key, TShiftState Shift)
{
    TFreeWatch self(this);
    if (TWinControl* form = PreviewingForm(this)) {
        form->KeyUp(Key, Shift);
        if (Key == 0 || self.Gone())
            return false;
    }
    KeyUp(Key, Shift);
    return Key != 0 && !self.Gone();
}

bool TWinControl::DoKeyPress(wchar_t& Key)
{
    TFreeWatch self(this);
    if (TWinControl* form = PreviewingForm(this)) {
        form->KeyPress(Key);
        if (Key == 0 || self.Gone())
            return false;
    }
    KeyPress(Key);
    return Key != 0 && !self.Gone();
}

void TWinControl::WMKeyDown(TMessage& M)
{
    WORD key = WORD(M.WParam);
    if (!DoKeyDown(key, KeyDataToShiftState(M.LParam)))
        return;
    M.WParam = key;
    DefaultHandler(M);
}

void TWinControl::WMKeyUp(TMessage& M)
{
    WORD key = WORD(M.WParam);
    if (!DoKeyUp(key, KeyDataToShiftState(M.LParam)))
        return;
    M.WParam = key;
    DefaultHandler(M);
}

void TWinControl::WMChar(TMessage& M)
{
    wchar_t ch = wchar_t(M.WParam);
    if (!DoKeyPress(ch))
        return;
    M.WParam = ch;
    DefaultHandler(M);
}

void TWinControl::WMMouseWheel(TMessage& M)
{
    TFreeWatch self(this);
    M.Result = Perform(CM_MOUSEWHEEL, M.WParam, M.LParam);
    if (!M.Result && !self.Gone())
        DefaultHandler(M);
}

void TWinControl::CMMouseWheel(TMessage& M)
{
    POINT p = PointOf(M.LParam);
    if (DoMouseWheel(KeysToShiftState(GET_KEYSTATE_WPARAM(M.WParam)), GET_WHEEL_DELTA_WPARAM(M.WParam), p))
        M.Result = 1;
    else
        TControl::CMMouseWheel(M);
}

void TWinControl::WMSetCursor(TMessage& M)
{
    if (LOWORD(M.LParam) == HTCLIENT && HWND(M.WParam) == FHandle) {
        POINT p;
        GetCursorPos(&p);
        ::ScreenToClient(FHandle, &p);
        TControl* c = ControlAtPos(p, false, false);
        TCursor cursor = c && c->FCursor != crDefault ? c->FCursor : FCursor;
        if (cursor != crDefault) {
            ::SetCursor(CursorHandle(cursor));
            M.Result = 1;
            return;
        }
    }
    DefaultHandler(M);
}

void TWinControl::WMMouseLeave(TMessage& M)
{
    FTrackingLeave = false;
    if (MouseControl && (MouseControl == this || MouseControl->FParent == this)) {
        TControl* old = MouseControl;
        MouseControl = nullptr;
        TFreeWatch self(this);
        old->MouseEnterLeave(false);
        if (self.Gone())
            return;
    }
    DefaultHandler(M);
}

void TWinControl::WMContextMenu(TMessage& M)
{
    // A graphic child has no window of its own: a request made with the mouse over one is its first, and
    // comes back here (its own menu, then ours) when the child leaves it unanswered.
    POINT p = PointOf(M.LParam);
    if (FHandle && HWND(M.WParam) == FHandle && !(p.x == -1 && p.y == -1)) {
        ::ScreenToClient(FHandle, &p);
        if (TControl* c = ControlAtPos(p, false, false)) {
            TFreeWatch self(this);
            M.Result = c->Perform(WM_CONTEXTMENU, M.WParam, M.LParam);
            if (M.Result || self.Gone())
                return;
        }
    }
    TControl::WMContextMenu(M);
}

void TWinControl::WMDestroy(TMessage& M)
{
    DefaultHandler(M);
}

void TWinControl::WMNCDestroy(TMessage& M)
{
    // The system destroyed our window (for example with its parent window): forget the handle.
    HWND wnd = FHandle;
    DefaultHandler(M);
    if (wnd) {
        WindowOwners().Unlink(wnd);
        FHandle = nullptr;
        FShowing = false;
    }
}

void TWinControl::CMFontChanged(TMessage& M)
{
    UpdateFontHandle();
    NotifyControls(CM_PARENTFONTCHANGED);
    TControl::CMFontChanged(M);
}

void TWinControl::CMColorChanged(TMessage& M)
{
    if (FBrush) {
        DeleteObject(FBrush);
        FBrush = nullptr;
    }
    NotifyControls(CM_PARENTCOLORCHANGED);
    TControl::CMColorChanged(M);
}

void TWinControl::CMEnabledChanged(TMessage& M)
{
    if (FHandle) {
        // The system takes the focus from a window it disables and gives it to nobody: Tab and typing would
        // be dead until a click. The next control that can take it takes it, as Tab would give it.
        const HWND focus = GetFocus();
        const bool held = !FEnabled && FParent && focus && (focus == FHandle || IsChild(FHandle, focus));
        TFreeWatch self(this);
        EnableWindow(FHandle, FEnabled);
        if (self.Gone())
            return;
        // A window inside the disabled one keeps it: keys would reach a disabled control.
        const HWND now = GetFocus();
        if (held && (!now || now == FHandle || IsChild(FHandle, now)))
            if (TCustomForm* form = GetParentForm(this)) {
                if (TWinControl* next = form->FindNextControl(this, true, true, false))
                    next->SetFocus();
                else if (form->HandleAllocated() && form->CanFocus())
                    ::SetFocus(form->Handle());
                if (self.Gone())
                    return;
            }
    }
    TControl::CMEnabledChanged(M);
}

void TWinControl::CMVisibleChanged(TMessage&)
{
    if (FVisible && (!FParent || FParent->FHandle))
        HandleNeeded();
    if (FHandle) {
        // A hidden window keeps the focus it held, and the keys typed go nowhere the user sees (a control
        // that hides itself in its OnEnter, as Tab brings the focus to it): the focus moves on, as from a
        // control that disables itself.
        const HWND focus = GetFocus();
        const bool held = !FVisible && FParent && focus && (focus == FHandle || IsChild(FHandle, focus));
        TFreeWatch self(this);
        ShowWindow(FHandle, FVisible ? SW_SHOWNOACTIVATE : SW_HIDE);
        if (self.Gone())
            return;
        UpdateShowing();
        if (self.Gone() || !held || !FHandle)
            return;
        // The system hands a hidden window's focus to its parent, where the keys go nowhere either.
        const HWND now = GetFocus();
        if (!now || now == FHandle || IsChild(FHandle, now) || IsChild(now, FHandle))
            if (TCustomForm* form = GetParentForm(this)) {
                if (TWinControl* next = form->FindNextControl(this, true, true, false))
                    next->SetFocus();
                else if (form->HandleAllocated() && form->CanFocus())
                    ::SetFocus(form->Handle());
            }
    }
}

void TWinControl::CMTextChanged(TMessage& M)
{
    TControl::CMTextChanged(M);
}

void TWinControl::CMShowingChanged(TMessage&) {}

void TWinControl::CMEnter(TMessage&)
{
    DoEnter();
}

void TWinControl::CMExit(TMessage&)
{
    DoExit();
}

void TWinControl::CMDialogChar(TMessage& M)
{
    Broadcast(M);
}

void TWinControl::CMSysColorChange(TMessage& M)
{
    if (FBrush) {
        DeleteObject(FBrush);
        FBrush = nullptr;
    }
    Invalidate();
    Broadcast(M);
}

// ---------------------------------------------------------------------------------------------------------
// TCustomControl and TGraphicControl

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), FCanvas(std::make_unique<TCanvas>())
{
}

TCustomControl::~TCustomControl() = default;

void TCustomControl::Paint()
{
    THandlerEntry::Fire({this, GetParentForm(this)}, OnPaint, this);
}

void TCustomControl::PaintWindow(HDC DC)
{
    // Paint may have freed this control (its OnPaint did): then its canvas went with it.
    TFreeWatch self(this);
    FCanvas->SetHandle(DC);
    try {
        FCanvas->Font()->Assign(Font());
        Paint();
    } catch (...) {
        if (!self.Gone())
            FCanvas->SetHandle(nullptr);
        throw;
    }
    if (!self.Gone())
        FCanvas->SetHandle(nullptr);
}

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), FCanvas(std::make_unique<TCanvas>())
{
}

TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Dispatch(TMessage& M)
{
    if (M.Msg == WM_PAINT) {
        WMPaint(M);
        return;
    }
    TControl::Dispatch(M);
}

void TGraphicControl::WMPaint(TMessage& M)
{
    if (!M.WParam)
        return;
    TFreeWatch self(this);
    FCanvas->SetHandle(HDC(M.WParam));
    try {
        FCanvas->Font()->Assign(Font());
        Paint();
    } catch (...) {
        if (!self.Gone())
            FCanvas->SetHandle(nullptr);
        throw;
    }
    if (!self.Gone())
        FCanvas->SetHandle(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Utility windows

namespace {

const wchar_t* const UtilClass = L"ZvUtilWindow";
const wchar_t* const UtilProp = L"ZvUtilMethod";

LRESULT CALLBACK UtilWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    auto* method = static_cast<TWndMethod*>(GetPropW(Wnd, UtilProp));
    if (!method)
        return DefWindowProcW(Wnd, Msg, WParam, LParam);
    TMessage m{Msg, WParam, LParam, 0};
    try {
        (*method)(m);
    } catch (...) {
        HandleException(nullptr);
    }
    return m.Result;
}

} // namespace

HWND AllocateHWnd(TWndMethod Method, bool MessageOnly)
{
    static ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = UtilWndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = UtilClass;
        return RegisterClassExW(&wc);
    }();
    (void)atom;
    // Top-level unless asked otherwise, so broadcasts such as "TaskbarCreated" reach it.
    HWND wnd =
        CreateWindowExW(WS_EX_TOOLWINDOW, UtilClass, L"", WS_POPUP, 0, 0, 0, 0,
                        MessageOnly ? HWND_MESSAGE : nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!wnd)
        RaiseLastOSError();
    // The method answers every message itself (DefWindowProc for those it does not want).
    SetPropW(wnd, UtilProp, new TWndMethod(std::move(Method)));
    return wnd;
}

void DeallocateHWnd(HWND Wnd)
{
    if (!Wnd)
        return;
    delete static_cast<TWndMethod*>(RemovePropW(Wnd, UtilProp));
    DestroyWindow(Wnd);
}

TWinControl* FindControlWindow(POINT Pos)
{
    for (HWND w = WindowFromPoint(Pos); w; w = GetParent(w))
        if (TWinControl* c = TWinControl::FindControl(w))
            return c;
    return nullptr;
}

TControl* FindDragTarget(POINT Pos, bool AllowDisabled)
{
    TWinControl* w = FindControlWindow(Pos);
    if (!w)
        return nullptr;
    TPoint local = w->ScreenToClient(Pos);
    if (TControl* c = w->ControlAtPos(local, AllowDisabled, false))
        return c;
    return w;
}
