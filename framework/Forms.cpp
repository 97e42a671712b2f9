// Forms, the screen and the application: showing, placing, modal loops, the message loop and its hints.

#include "framework/Forms.h"

#include <windowsx.h>

#include <algorithm>
#include <map>

#include "framework/Menus.h"

#if __has_include("framework/Thread.h")
#include "framework/Thread.h"
#else
// Until the thread layer exists there is no work queued by threads.
static bool CheckSynchronize(int = 0)
{
    return false;
}
#endif

TApplication* Application = new TApplication(nullptr);
TScreen* Screen = new TScreen(nullptr);

namespace {

constexpr UINT_PTR HintTimerId = 1;
constexpr UINT_PTR HintHideTimerId = 2;

// The other enabled, visible top-level windows of this thread, disabled for the time of a modal loop.
struct TDisabledWindows {
    std::vector<HWND> List;
    HWND Keep = nullptr;

    void DisableAllBut(HWND Window)
    {
        Keep = Window;
        EnumThreadWindows(GetCurrentThreadId(), DisableWindow, LPARAM(this));
    }
    void EnableAgain()
    {
        for (HWND w : List)
            if (IsWindow(w))
                EnableWindow(w, TRUE);
        List.clear();
    }

private:
    static BOOL CALLBACK DisableWindow(HWND Wnd, LPARAM Data)
    {
        auto* d = reinterpret_cast<TDisabledWindows*>(Data);
        if (Wnd != d->Keep && IsWindowVisible(Wnd) && IsWindowEnabled(Wnd)) {
            d->List.push_back(Wnd);
            EnableWindow(Wnd, FALSE);
        }
        return TRUE;
    }
};

// Tells the display again which window has the keyboard, when Window still has it: without a window manager
// the display may keep its own keyboard focus on another program's window (the stand-alone tray's) or on
// none while the system names ours, and typed keys then reach nobody. The system tells the display only when
// its focus moves to another window, never when a window that has it is activated again: taking the focus off
// the control and giving it back tells the display once more; the form's focused control stays the same, so
// no OnExit or OnEnter fires.
void TellDisplayTheFocus(HWND Window)
{
    const HWND now = GetFocus();
    if (now && GetActiveWindow() == Window && (now == Window || IsChild(Window, now))) {
        ::SetFocus(nullptr);
        ::SetFocus(now);
    }
}

// Timers of the window the keyboard went back to (no form sets timers of these ids on its own window): the
// display is told again soon after a close, and once more when a loaded machine has caught up.
constexpr UINT_PTR KeyboardRetellFirstId = 0x4B42;
constexpr UINT_PTR KeyboardRetellLastId = 0x4B43;
constexpr UINT KeyboardRetellFirstDelay = 300;
constexpr UINT KeyboardRetellLastDelay = 1200;

// The window the keyboard last went back to, and the control that had the focus in it then.
HWND RetellWindow = nullptr;
HWND RetellFocus = nullptr;

void CALLBACK RetellTheFocus(HWND Window, UINT, UINT_PTR Id, DWORD)
{
    KillTimer(Window, Id);
    // Only while the user has done nothing since: the focus going and coming would close a dropped list,
    // end an edit in place or disturb a menu, a move or another window the user went on to.
    GUITHREADINFO thread{};
    thread.cbSize = sizeof(thread);
    if (Window != RetellWindow || GetForegroundWindow() != Window || GetFocus() != RetellFocus || GetCapture() ||
        !GetGUIThreadInfo(GetCurrentThreadId(), &thread) ||
        (thread.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE | GUI_INMOVESIZE)))
        return;
    TellDisplayTheFocus(Window);
    if (Id == KeyboardRetellFirstId)
        SetTimer(Window, KeyboardRetellLastId, KeyboardRetellLastDelay, RetellTheFocus);
}

// Wine stamps its request for the display's focus with its own estimate of the display's clock, which under
// load runs up to a few hundred milliseconds behind; the display drops a request stamped earlier than its
// last focus change, and the window that had the display's focus (the closing one, or the one a box opened
// over) keeps it or takes it along as it goes out of sight, leaving the keys with nobody. Told again once the
// estimate has passed that change, the display takes it.
void RetellSoon(HWND Window)
{
    RetellWindow = Window;
    RetellFocus = GetFocus();
    KillTimer(Window, KeyboardRetellLastId);
    SetTimer(Window, KeyboardRetellFirstId, KeyboardRetellFirstDelay, RetellTheFocus);
}

// A thread timer set as a message box opens: once the box is in front, the display is told again that the
// box has the keyboard, as a window the keyboard went back to is.
void CALLBACK RetellTheBox(HWND, UINT, UINT_PTR Id, DWORD)
{
    KillTimer(nullptr, Id);
    const HWND box = GetActiveWindow();
    wchar_t name[8] = {};
    if (box && GetForegroundWindow() == box && GetClassNameW(box, name, 8) && wcscmp(name, L"#32770") == 0)
        RetellSoon(box);
}

} // namespace

void GiveKeyboardBack(HWND Window, HWND Focus)
{
    if (!Window || !IsWindow(Window) || !IsWindowVisible(Window) || !IsWindowEnabled(Window))
        return;
    if (GetForegroundWindow() != Window)
        SetForegroundWindow(Window);
    if (GetActiveWindow() != Window)
        SetActiveWindow(Window);
    if (Focus && Focus != GetFocus() && IsWindow(Focus) && (Focus == Window || IsChild(Window, Focus)) &&
        IsWindowVisible(Focus) && IsWindowEnabled(Focus))
        ::SetFocus(Focus);
    // The window was active already (the system gave the activation back as a box closed), so its
    // activation chose nothing: a focus that went with a freed control goes to the control the form's record
    // moved on to (a form just shown and never activated, to its first), where typed keys have somewhere to
    // land.
    if (GetActiveWindow() == Window && (!GetFocus() || GetFocus() == Window))
        if (auto* form = dynamic_cast<TCustomForm*>(TWinControl::FindControlHolding(Window));
            form && form->Handle() == Window && !IsIconic(Window))
            if (TWinControl* c = form->ControlToFocus(); c && c != form)
                ::SetFocus(c->Handle());
    TellDisplayTheFocus(Window);
    RetellSoon(Window);
}

namespace {

// What holds the keyboard now, innermost last. Modal loops and message boxes run on the main thread only.
std::vector<TKeyboardHolder*>& OpenHolders()
{
    static std::vector<TKeyboardHolder*> list;
    return list;
}

// A window of this process that can take the keyboard.
bool CanTakeKeyboard(HWND Window)
{
    DWORD process = 0;
    return Window && IsWindow(Window) && IsWindowVisible(Window) && IsWindowEnabled(Window) &&
           GetWindowThreadProcessId(Window, &process) && process == GetCurrentProcessId();
}

struct TBoxSearch {
    HWND Owner;
    HWND Found = nullptr;
};

BOOL CALLBACK FindBox(HWND Wnd, LPARAM Data)
{
    auto* s = reinterpret_cast<TBoxSearch*>(Data);
    wchar_t name[16];
    if (GetWindow(Wnd, GW_OWNER) == s->Owner && IsWindowVisible(Wnd) && IsWindowEnabled(Wnd) &&
        GetClassNameW(Wnd, name, 16) && wcscmp(name, L"#32770") == 0) {
        s->Found = Wnd;
        return FALSE;
    }
    return TRUE;
}

// The window of each open box, once found: a box that came to belong to another window (see ReturnKeyboard)
// is no longer found by its first owner, and that first owner, which the box disabled, is not the one the
// system enables again as the box closes.
struct TFoundBox {
    HWND Box = nullptr;
    bool OwnerChanged = false;
};

std::map<const TKeyboardHolder*, TFoundBox>& FoundBoxes()
{
    static std::map<const TKeyboardHolder*, TFoundBox> boxes;
    return boxes;
}

} // namespace

TKeyboardHolder::TKeyboardHolder(TKind AKind, HWND AWindow)
    : Kind(AKind), Window(AWindow), Active(GetActiveWindow()), Focus(GetFocus())
{
    OpenHolders().push_back(this);
}

TKeyboardHolder::~TKeyboardHolder()
{
    auto& list = OpenHolders();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    FoundBoxes().erase(this);
}

void TKeyboardHolder::GiveBack()
{
    ReturnKeyboard(this, Active, Focus);
}

void TKeyboardHolder::TakeAgain()
{
    const HWND active = GetActiveWindow();
    if (active && active != Window) {
        Active = active;
        Focus = GetFocus();
    }
}

HWND TKeyboardHolder::ShownWindow() const
{
    if (Kind == khModalForm)
        return CanTakeKeyboard(Window) ? Window : nullptr;
    // The box's window is the system's: the one it shows for this owner.
    auto& boxes = FoundBoxes();
    if (auto found = boxes.find(this); found != boxes.end() && IsWindow(found->second.Box))
        return IsWindowVisible(found->second.Box) && IsWindowEnabled(found->second.Box) ? found->second.Box
                                                                                         : nullptr;
    TBoxSearch search{Window};
    EnumThreadWindows(GetCurrentThreadId(), FindBox, LPARAM(&search));
    if (search.Found)
        boxes[this].Box = search.Found;
    return search.Found;
}

void ReturnKeyboard(const TKeyboardHolder* Closing, HWND Active, HWND Focus)
{
    const auto& list = OpenHolders();
    const size_t at = size_t(std::find(list.begin(), list.end(), Closing) - list.begin());
    // What a handler opened inside the closing one and still shows is in front of everything else.
    for (size_t i = list.size(); Closing && at < list.size() && i-- > at + 1;)
        if (HWND w = list[i]->ShownWindow()) {
            // A box whose owner went out of sight would hand the activation to that hidden window as it
            // closes, and the display's keyboard to nobody: it belongs from now on to the window the keyboard
            // goes back to after it, and closes as a box of that window does.
            if (list[i]->Kind == TKeyboardHolder::khMessageBox &&
                (list[i]->Window == Closing->Window || !CanTakeKeyboard(list[i]->Window)) &&
                CanTakeKeyboard(Active) && GetWindow(w, GW_OWNER) != Active) {
                SetWindowLongPtrW(w, GWLP_HWNDPARENT, LONG_PTR(Active));
                FoundBoxes()[list[i]].OwnerChanged = true;
            }
            GiveKeyboardBack(w, nullptr);
            return;
        }
    if (CanTakeKeyboard(Active)) {
        GiveKeyboardBack(Active, Focus);
        return;
    }
    // The window the user was in went out of sight meanwhile: outwards, the first open holder that still
    // shows, or the window that was active as it opened.
    for (size_t i = std::min(at, list.size()); i-- > 0;) {
        if (HWND w = list[i]->ShownWindow()) {
            GiveKeyboardBack(w, nullptr);
            return;
        }
        if (CanTakeKeyboard(list[i]->Active)) {
            GiveKeyboardBack(list[i]->Active, list[i]->Focus);
            return;
        }
    }
}

TCustomForm* GetParentForm(TControl* Control)
{
    while (Control && Control->Parent())
        Control = Control->Parent();
    return dynamic_cast<TCustomForm*>(Control);
}

// ---------------------------------------------------------------------------------------------------------
// TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner), FCanvas(std::make_unique<TCanvas>())
{
    ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
    FVisible = false;
    FParentFont = false;
    FParentColor = false;
    FColor = clBtnFace;
    FLeft = 0;
    FTop = 0;
    FWidth = 320;
    FHeight = 240;
    Screen->AddForm(this);
}

TCustomForm::~TCustomForm()
{
    // Freed inside its own modal loop: the user's window takes the activation while ours still shows (see
    // GiveModalKeyboardBack).
    GiveModalKeyboardBack();
    // Deleted without Release: OnDestroy runs here, where nothing may raise; its exception still reaches
    // OnException, with no sender, as the form is half gone.
    if (!FDestroyFired) {
        FDestroyFired = true;
        Destroying();
        THandlerEntry::FireInDestructor(OnDestroy, this);
    }
    if (Application && Application->FHintControl && GetParentForm(Application->FHintControl) == this)
        Application->CancelHint();
    Screen->RemoveForm(this);
    SetMenu(nullptr);
}

void TCustomForm::AfterConstruction()
{
    if (FCreated)
        return;
    FCreated = true;
    // Part of making the form: a handler that raises fails its creator's call.
    THandlerEntry::Call(OnCreate, this);
}

void TCustomForm::BeforeDestruction()
{
    if (FDestroyFired)
        return;
    FDestroyFired = true;
    Destroying();
    THandlerEntry::Fire({this}, OnDestroy, this);
}

void TCustomForm::CreateParams(TCreateParams& P)
{
    TWinControl::CreateParams(P);
    P.WinClassName = L"TForm";
    P.Style &= ~(WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    P.Style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    if (!FParent && !FParentWindow) {
        // Secondary forms belong to the main form, so they stay above it and leave with it.
        TCustomForm* main = Application ? Application->MainForm() : nullptr;
        P.WndParent = main && main != this && main->HandleAllocated() ? main->FHandle : nullptr;
    }
    if (FParent || FParentWindow)
        P.Style |= WS_CHILD;
    switch (FBorderStyle) {
    case bsNone:
        P.Style |= WS_POPUP;
        break;
    case bsSingle:
        P.Style |= WS_CAPTION | WS_BORDER;
        break;
    case bsSizeable:
        P.Style |= WS_CAPTION | WS_THICKFRAME;
        break;
    case bsDialog:
        P.Style |= WS_POPUP | WS_CAPTION | WS_DLGFRAME;
        P.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
        break;
    case bsToolWindow:
        P.Style |= WS_CAPTION | WS_BORDER;
        P.ExStyle |= WS_EX_TOOLWINDOW;
        break;
    case bsSizeToolWin:
        P.Style |= WS_CAPTION | WS_THICKFRAME;
        P.ExStyle |= WS_EX_TOOLWINDOW;
        break;
    }
    if (FParent || FParentWindow)
        P.Style &= ~WS_POPUP;
    if (FBorderStyle != bsNone && (FBorderIcons & biSystemMenu)) {
        P.Style |= WS_SYSMENU;
        if (FBorderStyle == bsSingle || FBorderStyle == bsSizeable) {
            if (FBorderIcons & biMinimize)
                P.Style |= WS_MINIMIZEBOX;
            if (FBorderIcons & biMaximize)
                P.Style |= WS_MAXIMIZEBOX;
        }
    }
    if (FFormStyle == fsStayOnTop)
        P.ExStyle |= WS_EX_TOPMOST;
    if (FAlphaBlend || FTransparentColor)
        P.ExStyle |= WS_EX_LAYERED;
    if (FWindowState == wsMinimized)
        P.Style |= WS_MINIMIZE;
    else if (FWindowState == wsMaximized)
        P.Style |= WS_MAXIMIZE;
}

void TCustomForm::CreateWnd()
{
    TWinControl::CreateWnd();
    if (FMenu)
        ::SetMenu(FHandle, FMenu->Handle());
    ApplyLayered();
}

void TCustomForm::ApplyLayered()
{
    if (!FHandle)
        return;
    LONG_PTR ex = GetWindowLongPtrW(FHandle, GWL_EXSTYLE);
    bool layered = FAlphaBlend || FTransparentColor;
    if (!layered) {
        if (ex & WS_EX_LAYERED)
            SetWindowLongPtrW(FHandle, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
        return;
    }
    if (!(ex & WS_EX_LAYERED))
        SetWindowLongPtrW(FHandle, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    DWORD flags = (FAlphaBlend ? LWA_ALPHA : 0) | (FTransparentColor ? LWA_COLORKEY : 0);
    SetLayeredWindowAttributes(FHandle, ColorToColorRef(FTransparentColorValue), FAlphaBlendValue, flags);
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value)
{
    if (Value == FBorderStyle)
        return;
    FBorderStyle = Value;
    RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons Value)
{
    if (Value == FBorderIcons)
        return;
    FBorderIcons = Value;
    RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle Value)
{
    if (Value == FFormStyle)
        return;
    FFormStyle = Value;
    if (FHandle)
        SetWindowPos(FHandle, Value == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TCustomForm::SetWindowState(TWindowState Value)
{
    FWindowState = Value;
    if (FHandle && FVisible)
        ShowWindow(FHandle, Value == wsMinimized   ? SW_MINIMIZE
                            : Value == wsMaximized ? SW_MAXIMIZE
                                                   : SW_RESTORE);
}

void TCustomForm::SetAlphaBlend(bool Value)
{
    FAlphaBlend = Value;
    ApplyLayered();
}

void TCustomForm::SetAlphaBlendValue(uint8_t Value)
{
    FAlphaBlendValue = Value;
    ApplyLayered();
}

void TCustomForm::SetTransparentColor(bool Value)
{
    FTransparentColor = Value;
    ApplyLayered();
}

void TCustomForm::SetTransparentColorValue(TColor Value)
{
    FTransparentColorValue = Value;
    ApplyLayered();
}

TMainMenu* TCustomForm::Menu() const
{
    return FMenu;
}

void TCustomForm::SetMenu(TMainMenu* Value)
{
    if (Value == FMenu)
        return;
    if (FMenu) {
        FMenu->RemoveFreeNotification(this);
        FMenu->SetWindowHandle(nullptr);
    }
    FMenu = Value;
    if (FMenu) {
        FMenu->FreeNotification(this);
        if (FHandle)
            FMenu->SetWindowHandle(FHandle);
    } else if (FHandle) {
        ::SetMenu(FHandle, nullptr);
    }
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation)
{
    TWinControl::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    // The menu's window handle goes with it: the window must not show it any more.
    if (FMenu.SetTo(AComponent)) {
        FMenu.Clear();
        if (FHandle)
            ::SetMenu(FHandle, nullptr);
    }
}

void TCustomForm::SetActiveControl(TWinControl* Value)
{
    if (Value == FActiveControl)
        return;
    FActiveControl = Value;
    if (Value) {
        // A control that holds the focus already (in its own window or one inside it, as a combo box's
        // edit) keeps it where it is: its controls follow the focus this way as it moves.
        HWND focus = GetFocus();
        bool holdsFocus = Value->HandleAllocated() && focus &&
                          (focus == Value->Handle() || IsChild(Value->Handle(), focus));
        if (FHandle && Active() && Value->CanFocus() && !holdsFocus)
            Value->SetFocus();
    }
}

void TCustomForm::FocusChanged(TWinControl* Control)
{
    if (ComponentState() & csDestroying)
        return;
    if (Control != this)
        SetActiveControl(Control);
    TFreeWatch self(this);
    // Enter presses the focused push button while it has the focus, the default one otherwise, as in a
    // dialog: every button hears where the focus went and whether a push button took it.
    const bool pushButton =
        Control->HandleAllocated() &&
        (SendMessageW(Control->Handle(), WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
    if (self.Gone())
        return;
    Perform(CM_FOCUSCHANGED, WPARAM(pushButton), LPARAM(Control));
    if (self.Gone() || Control == FFocusedControl)
        return;
    TWinControl* old = FFocusedControl;
    const bool entered = FFocusEntered;
    FFocusedControl = Control;
    FFocusEntered = false;
    // A control that is being freed hears nothing more.
    if (old && entered && old != this && !(old->ComponentState() & csDestroying)) {
        old->Perform(CM_EXIT);
        // The handler may have moved the focus on (or freed the control, or the form): the change that it
        // made has fired its own events.
        if (self.Gone() || FFocusedControl != Control)
            return;
    }
    if (Control != this) {
        FFocusEntered = true;
        Control->Perform(CM_ENTER);
    }
}

bool TCustomForm::Active() const
{
    return FHandle && GetActiveWindow() == FHandle;
}

void TCustomForm::SetFocus()
{
    if (!FHandle || !FVisible || !FEnabled)
        throw EInvalidOperation(L"Cannot focus a disabled or invisible window");
    SetActiveWindow(FHandle);
    if (TWinControl* c = ControlToFocus())
        ::SetFocus(c->Handle());
    else
        ::SetFocus(FHandle);
}

TWinControl* TCustomForm::ControlToFocus()
{
    TWinControl* focus = FActiveControl;
    if (focus && focus->HandleAllocated() && focus->CanFocus())
        return focus;
    // With none recorded, only a form just shown picks its first control: one activated again after the
    // focus was on the form itself keeps it there, as the system's own windows do.
    if (!focus && !FFocusFirstControl)
        return nullptr;
    return FindNextControl(focus, true, true, false);
}

void TCustomForm::ActiveControlFreed(TWinControl* Control)
{
    // The reference reads empty already (the control is being destroyed): ask whom it was set to.
    if (!FActiveControl.SetTo(Control))
        return;
    // Taken before the control leaves the tab list, so that "next" still means the one after it. A form
    // the user is in keeps no record: the system moves its focus as the window goes.
    TWinControl* next = nullptr;
    if (!Active() && !(ComponentState() & csDestroying))
        next = FindNextControl(Control, true, true, false);
    if (next && (next == Control || Control->ContainsControl(next) || (next->ComponentState() & csDestroying)))
        next = nullptr;
    FActiveControl = next;
}

void TCustomForm::FocusControl(TWinControl* Control)
{
    SetActiveControl(Control);
    if (Control && Control->CanFocus())
        Control->SetFocus();
}

void TCustomForm::Show()
{
    TFreeWatch self(this);
    SetVisible(true);
    if (!self.Gone() && FHandle) {
        SetWindowPos(FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(FHandle);
    }
}

void TCustomForm::Hide()
{
    SetVisible(false);
}

void TCustomForm::PlaceOnScreen()
{
    if (FPosition != poScreenCenter && FPosition != poDesktopCenter && FPosition != poMainFormCenter &&
        FPosition != poOwnerFormCenter)
        return;
    // The screen's centre is the whole screen's, task bar included; the other centred positions keep to the
    // work area.
    TRect area =
        FPosition == poScreenCenter ? TRect(0, 0, Screen->Width(), Screen->Height()) : Screen->WorkAreaRect();
    if (FPosition == poMainFormCenter || FPosition == poOwnerFormCenter) {
        TCustomForm* center = dynamic_cast<TCustomForm*>(Owner());
        if (FPosition == poMainFormCenter || !center)
            center = Application->MainForm();
        if (center && center != this && center->HandleAllocated())
            area = center->BoundsRect();
    }
    SetBounds(area.left + (area.Width() - FWidth) / 2, area.top + (area.Height() - FHeight) / 2, FWidth,
              FHeight);
}

void TCustomForm::CMVisibleChanged(TMessage&)
{
    // OnShow, OnHide and what the window's showing sets off (a window procedure put in front of the form's)
    // may free the form.
    TFreeWatch self(this);
    if (FVisible) {
        bool first = !FHandle;
        HandleNeeded();
        const bool place = first || !(FFormState & fsShowing);
        FFormState |= fsShowing;
        // Coming into sight, the form's first activation gives the keys to its first control when none is set.
        if (place)
            FFocusFirstControl = true;
        DoShow();
        if (self.Gone())
            return;
        // Placed once OnShow has run, which may still size the form: a centred form is centred as it shows,
        // not as it was before.
        if (place)
            PlaceOnScreen();
        int cmd = FWindowState == wsMinimized   ? SW_SHOWMINIMIZED
                  : FWindowState == wsMaximized ? SW_SHOWMAXIMIZED
                                                : SW_SHOW;
        if (FFormStyle == fsStayOnTop)
            SetWindowPos(FHandle, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // The first paint happens here, and its handlers (OnPaint, a panel's draw) may free the form.
        ShowWindow(FHandle, cmd);
        if (self.Gone())
            return;
        UpdateWindow(FHandle);
        if (self.Gone())
            return;
    } else if (FHandle) {
        DoHide();
        if (self.Gone())
            return;
        FFormState &= ~fsShowing;
        FFocusFirstControl = false;
        ShowWindow(FHandle, SW_HIDE);
        if (self.Gone())
            return;
    }
    UpdateShowing();
}

void TCustomForm::CMShowingChanged(TMessage&) {}

void TCustomForm::DoShow()
{
    THandlerEntry::Fire({this}, OnShow, this);
}

void TCustomForm::DoHide()
{
    THandlerEntry::Fire({this}, OnHide, this);
}

void TCustomForm::DoClose(TCloseAction& Action)
{
    // A raising OnClose keeps the form, as a refusal does.
    if (!THandlerEntry::Fire({this}, OnClose, this, Action))
        Action = caNone;
}

void TCustomForm::Activate()
{
    THandlerEntry::Fire({this}, OnActivate, this);
}

void TCustomForm::Deactivate()
{
    THandlerEntry::Fire({this}, OnDeactivate, this);
}

bool TCustomForm::CloseQuery()
{
    // A handler that raises refuses, as one that says no: the form stays and OnException hears of it.
    bool canClose = true;
    return THandlerEntry::Fire({this}, OnCloseQuery, this, canClose) && canClose;
}

void TCustomForm::Close()
{
    if (FFormState & fsModal) {
        FModalResult = mrCancel;
        return;
    }
    // Either handler may free the form itself.
    TFreeWatch self(this);
    if (!CloseQuery() || self.Gone())
        return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone || self.Gone())
        return;
    if (Application && Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    switch (action) {
    case caHide:
        Hide();
        break;
    case caMinimize:
        SetWindowState(wsMinimized);
        break;
    case caFree:
        Release();
        break;
    default:
        break;
    }
}

void TCustomForm::Release()
{
    if (FHandle)
        PostMessageW(FHandle, CM_RELEASE, 0, 0);
    else
        delete this;
}

void TCustomForm::CMRelease(TMessage&)
{
    // The form goes even when OnDestroy raises; only one that freed the form itself leaves nothing to free.
    TFreeWatch self(this);
    BeforeDestruction();
    if (!self.Gone())
        delete this;
}

void TCustomForm::CloseModal()
{
    TCloseAction action = caNone;
    TFreeWatch self(this);
    if (CloseQuery() && !self.Gone()) {
        action = caHide;
        DoClose(action);
    }
    if (action == caNone && !self.Gone())
        FModalResult = mrNone;
}

struct TCustomForm::TModalLoop {
    explicit TModalLoop(HWND Form) : Keyboard(TKeyboardHolder::khModalForm, Form) {}
    // The window the user was in and its focused control, given back when the loop ends.
    TKeyboardHolder Keyboard;
    // The thread's other windows, disabled while the form is modal and shows.
    TDisabledWindows Disabled;
    // Whether the windows and the keyboard went back before the loop ended (the form was hidden).
    bool GivenBack = false;
};

void TCustomForm::GiveModalKeyboardBack()
{
    // The form goes out of sight (or goes) while its loop still runs: a handler hid or freed it. Hidden
    // while it is the active window and every other window of ours is disabled, the system would hand the
    // activation to the next window it may activate, another program's (Wine's stand-alone tray), whose
    // process then takes the display's keyboard focus a moment later, stamped later than any request of
    // ours, so that the display ignores our requests from then on. The windows come back and the window
    // the user was in takes the activation and the keyboard first, while ours still shows.
    TModalLoop* loop = FModalLoop;
    if (!loop || loop->GivenBack)
        return;
    loop->GivenBack = true;
    loop->Disabled.EnableAgain();
    loop->Keyboard.GiveBack();
}

void TCustomForm::TakeModalKeyboard()
{
    // Shown again while its loop runs (a handler hid it and showed it again): modal once more, and what
    // the user moved to meanwhile is where the keyboard goes back to.
    TModalLoop* loop = FModalLoop;
    if (!loop || !loop->GivenBack)
        return;
    loop->GivenBack = false;
    loop->Keyboard.TakeAgain();
    loop->Disabled.DisableAllBut(FHandle);
}

TModalResult TCustomForm::ShowModal()
{
    if (FVisible || !FEnabled || (FFormState & fsModal) || FFormStyle == fsMDIChild)
        throw EInvalidOperation(L"Cannot make a visible window modal");
    if (GetCapture())
        ReleaseCapture();
    TModalLoop loop(Handle());
    FFormState |= fsModal;
    FModalResult = mrNone;
    Application->ModalStarted();
    loop.Disabled.DisableAllBut(FHandle);
    FModalLoop = &loop;
    // Whatever runs inside the loop (a timer, a button's click) may free the form: the loop then ends as
    // cancelled, gives the other windows back and touches nothing of the form.
    TFreeWatch self(this);
    auto restore = [&] {
        loop.Disabled.EnableAgain();
        if (!self.Gone()) {
            FFormState &= ~fsModal;
            FModalLoop = nullptr;
        }
        Application->ModalFinished();
    };
    try {
        Show();
        do {
            Application->HandleMessage();
            if (self.Gone())
                break;
            if (Application->Terminated())
                FModalResult = mrCancel;
            else if (FModalResult != mrNone && !THandlerEntry::Run({this}, [this] { CloseModal(); }) &&
                     !self.Gone())
                FModalResult = mrNone;
        } while (!self.Gone() && FModalResult == mrNone);
        if (self.Gone()) {
            restore();
            loop.Keyboard.GiveBack();
            return mrCancel;
        }
        // The windows come back before ours goes, so the system activates one of them, not another app.
        restore();
        // The window the user was in takes the activation while ours still shows: hiding the window that
        // holds the display's keyboard focus sends that focus to the display's root, and without a window
        // manager another program's window (the stand-alone tray) may take it from there after ours asked.
        loop.Keyboard.GiveBack();
        Hide();
        loop.Keyboard.GiveBack();
    } catch (...) {
        restore();
        if (!self.Gone() && FHandle) {
            loop.Keyboard.GiveBack();
            Hide();
        }
        loop.Keyboard.GiveBack();
        throw;
    }
    return FModalResult;
}

void TCustomForm::Paint()
{
    THandlerEntry::Fire({this}, OnPaint, this);
}

void TCustomForm::PaintWindow(HDC DC)
{
    // Paint may have freed the form (its OnPaint did): then its canvas went with it.
    TFreeWatch self(this);
    FCanvas->SetHandle(DC);
    try {
        FCanvas->Font()->Assign(Font());
        FCanvas->Brush()->SetColor(FColor);
        Paint();
    } catch (...) {
        if (!self.Gone())
            FCanvas->SetHandle(nullptr);
        throw;
    }
    if (!self.Gone())
        FCanvas->SetHandle(nullptr);
}

void TCustomForm::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case WM_CLOSE:
        WMClose(M);
        return;
    case WM_ACTIVATE:
        WMActivate(M);
        return;
    case WM_COMMAND:
        WMCommand(M);
        return;
    case WM_INITMENUPOPUP:
        WMInitMenuPopup(M);
        return;
    case WM_GETMINMAXINFO:
        WMGetMinMaxInfo(M);
        return;
    case WM_WINDOWPOSCHANGING:
        WMWindowPosChanging(M);
        return;
    case CM_RELEASE:
        CMRelease(M);
        return;
    case CM_DIALOGKEY:
        CMDialogKey(M);
        return;
    case CM_ISSHORTCUT:
        // LParam: the key-down message; answered non-zero when a shortcut of the form's menu took it.
        M.Result = FMenu && FMenu->IsShortCut(*reinterpret_cast<const MSG*>(M.LParam));
        return;
    default:
        TWinControl::Dispatch(M);
        return;
    }
}

void TCustomForm::WMClose(TMessage&)
{
    Close();
}

void TCustomForm::WMActivate(TMessage& M)
{
    if (LOWORD(M.WParam) != WA_INACTIVE) {
        FFormState |= fsActivated;
        // The control that had the focus gets it back; when it was disabled or hidden meanwhile, the next
        // one that can take it; in a form just shown with none set, the first, as in a dialog. The system's
        // own answer would focus the form first, and the form's focused control would change twice (OnExit
        // and OnEnter after a message box shown from one of them), or stay on the form, where typed keys are
        // lost.
        TWinControl* focus = ControlToFocus();
        FFocusFirstControl = false;
        if (focus && !IsIconic(FHandle))
            ::SetFocus(focus->Handle());
        else
            DefaultHandler(M);
        Activate();
    } else {
        DefaultHandler(M);
        HWND focus = GetFocus();
        if (TWinControl* c = FindControlHolding(focus); c && c != this && ContainsControl(c))
            SetActiveControl(c);
        Deactivate();
    }
}

void TCustomForm::WMCommand(TMessage& M)
{
    if (M.LParam == 0 && HIWORD(M.WParam) == 0 && FMenu && FMenu->DispatchCommand(LOWORD(M.WParam)))
        return;
    TWinControl::Dispatch(M);
}

void TCustomForm::WMInitMenuPopup(TMessage& M)
{
    if (FMenu)
        FMenu->DispatchPopup(HMENU(M.WParam));
    DefaultHandler(M);
}

void TCustomForm::WMGetMinMaxInfo(TMessage& M)
{
    DefaultHandler(M);
    auto* mmi = reinterpret_cast<MINMAXINFO*>(M.LParam);
    if (Constraints.MinWidth > 0)
        mmi->ptMinTrackSize.x = Constraints.MinWidth;
    if (Constraints.MinHeight > 0)
        mmi->ptMinTrackSize.y = Constraints.MinHeight;
    if (Constraints.MaxWidth > 0)
        mmi->ptMaxTrackSize.x = Constraints.MaxWidth;
    if (Constraints.MaxHeight > 0)
        mmi->ptMaxTrackSize.y = Constraints.MaxHeight;
}

void TCustomForm::WMWindowPosChanging(TMessage& M)
{
    auto* wp = reinterpret_cast<WINDOWPOS*>(M.LParam);
    // Every road that hides or shows the window passes here (Hide, ShowWindow, SetWindowPos, a handler's
    // own call), before the system changes anything.
    if (FModalLoop && FHandle) {
        if ((wp->flags & SWP_HIDEWINDOW) && IsWindowVisible(FHandle)) {
            TFreeWatch self(this);
            GiveModalKeyboardBack();
            if (self.Gone())
                return;
        } else if ((wp->flags & SWP_SHOWWINDOW) && !IsWindowVisible(FHandle)) {
            TakeModalKeyboard();
        }
    }
    if (OnCanResize && !(wp->flags & SWP_NOSIZE) && (wp->cx != FWidth || wp->cy != FHeight)) {
        int w = wp->cx, h = wp->cy;
        bool resize = true;
        // A handler that raises refuses the new size, as one that says no; one that freed the form leaves
        // nothing to size.
        TFreeWatch self(this);
        if (!THandlerEntry::Fire({this}, OnCanResize, this, w, h, resize))
            resize = false;
        if (self.Gone())
            return;
        if (resize) {
            wp->cx = w;
            wp->cy = h;
        } else {
            wp->flags |= SWP_NOSIZE;
        }
    }
    DefaultHandler(M);
}

void TCustomForm::CMDialogKey(TMessage& M)
{
    TWinControl* current = FindControlHolding(GetFocus());
    switch (M.WParam) {
    case VK_TAB:
        // Ctrl+Tab is the page control's, which the broadcast below finds.
        if (GetKeyState(VK_CONTROL) < 0)
            break;
        SelectNext(current, GetKeyState(VK_SHIFT) >= 0, true);
        M.Result = 1;
        return;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        // Arrows move among the controls of one group, the siblings of the focused one, tab stops or not.
        if (current && current != this && current->Parent()) {
            const bool forward = M.WParam == VK_RIGHT || M.WParam == VK_DOWN;
            if (TWinControl* next = current->Parent()->FindNextControl(current, forward, false, true);
                next && next != current)
                next->SetFocus();
            M.Result = 1;
        }
        return;
    default:
        break;
    }
    // Enter and Escape find their buttons, Ctrl+Tab its page control, wherever they sit in the form.
    Broadcast(M);
}

// ---------------------------------------------------------------------------------------------------------
// TFrame

TFrame::TFrame(TComponent* AOwner) : TWinControl(AOwner)
{
    ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
    FWidth = 320;
    FHeight = 240;
}

void TFrame::CreateParams(TCreateParams& P)
{
    TWinControl::CreateParams(P);
    P.WinClassName = L"TFrame";
    P.ExStyle |= WS_EX_CONTROLPARENT;
}

// ---------------------------------------------------------------------------------------------------------
// THintWindow

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner)
{
    FColor = clInfoBk;
    FParentColor = false;
    FParentFont = false;
    Font()->SetColor(clInfoText);
    FVisible = false;
}

void THintWindow::CreateParams(TCreateParams& P)
{
    TCustomControl::CreateParams(P);
    P.WinClassName = L"THintWindow";
    P.Style = WS_POPUP | WS_BORDER;
    P.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    P.WindowClass.style |= CS_SAVEBITS | CS_DROPSHADOW;
    P.WndParent = nullptr;
}

TRect THintWindow::CalcHintRect(int MaxWidth, const String& AHint)
{
    HDC dc = MeasuringDC();
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    RECT r{0, 0, MaxWidth > 0 ? MaxWidth : 300, 0};
    DrawTextW(dc, AHint.c_str(), int(AHint.size()), &r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    return TRect(0, 0, r.right + 8, r.bottom + 4);
}

void THintWindow::ActivateHint(TRect Rect, const String& AHint)
{
    SetCaption(AHint);
    HWND wnd = Handle();
    FLeft = Rect.left;
    FTop = Rect.top;
    FWidth = Rect.Width();
    FHeight = Rect.Height();
    SetWindowPos(wnd, HWND_TOPMOST, Rect.left, Rect.top, Rect.Width(), Rect.Height(),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    FVisible = true;
    InvalidateRect(wnd, nullptr, TRUE);
}

bool THintWindow::IsHintMsg(const MSG& Msg)
{
    return (Msg.message >= WM_KEYFIRST && Msg.message <= WM_KEYLAST) ||
           (Msg.message >= WM_LBUTTONDOWN && Msg.message <= WM_MOUSELAST) || Msg.message == WM_NCLBUTTONDOWN;
}

void THintWindow::ReleaseHandle()
{
    FVisible = false;
    if (HandleAllocated())
        ShowWindow(FHandle, SW_HIDE);
}

void THintWindow::Paint()
{
    TRect r = ClientRect();
    r.left += 2;
    r.top += 1;
    String text = Caption();
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->Font()->SetColor(clInfoText);
    Canvas()->TextRect(r, text, tfLeft | tfWordBreak | tfNoPrefix);
}

// ---------------------------------------------------------------------------------------------------------
// TApplication

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner)
{
    HintWindowClass = [](TComponent* Owner) { return new THintWindow(Owner); };
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    FTitle = ChangeFileExt(ExtractFileName(String(path, n)), L"");
    THandlerEntry::SetExceptionRouter([](TObject* Sender) {
        if (Application)
            Application->HandleException(Sender);
    });
}

TApplication::~TApplication()
{
    THandlerEntry::SetExceptionRouter(nullptr);
    FHintWindow.reset();
    DestroyComponents();
    if (FHandle)
        DeallocateHWnd(FHandle);
}

void TApplication::Initialize()
{
    SysLocale.MiddleEast = GetSystemMetrics(SM_MIDEASTENABLED) != 0;
    Handle();
}

void TApplication::CreateHandle()
{
    FHandle = AllocateHWnd([this](TMessage& M) { WndProc(M); });
    SetWindowTextW(FHandle, FTitle.c_str());
}

HWND TApplication::Handle()
{
    if (!FHandle)
        CreateHandle();
    return FHandle;
}

String TApplication::ExeName() const
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return String(path, n);
}

void TApplication::SetTitle(const String& Value)
{
    FTitle = Value;
    if (FHandle)
        SetWindowTextW(FHandle, Value.c_str());
}

void TApplication::WndProc(TMessage& M)
{
    // Broadcasts reach this window, and a window hook must not keep a frame of the old settings alive.
    if (M.Msg == WM_SETTINGCHANGE || M.Msg == WM_THEMECHANGED || M.Msg == WM_DISPLAYCHANGE)
        ForgetWindowFrames();
    for (auto hook : std::vector<std::shared_ptr<TWindowHook>>(FWindowHooks))
        if ((*hook)(M))
            return;
    switch (M.Msg) {
    case WM_TIMER:
        if (M.WParam == HintTimerId)
            HintTimerExpired();
        else if (M.WParam == HintHideTimerId)
            CancelHint();
        return;
    case WM_ACTIVATEAPP:
        FActive = M.WParam != 0;
        if (FActive)
            THandlerEntry::Fire({this}, OnActivate, this);
        if (!FActive) {
            CancelHint();
            THandlerEntry::Fire({this}, OnDeactivate, this);
        }
        return;
    case WM_SYSCOMMAND:
        if ((M.WParam & 0xFFF0) == SC_MINIMIZE) {
            Minimize();
            return;
        }
        if ((M.WParam & 0xFFF0) == SC_RESTORE) {
            Restore();
            return;
        }
        break;
    case WM_CLOSE:
        if (FMainForm)
            FMainForm->Close();
        return;
    case WM_ENDSESSION:
        if (M.WParam)
            Terminate();
        return;
    default:
        break;
    }
    M.Result = DefWindowProcW(FHandle, M.Msg, M.WParam, M.LParam);
}

void TApplication::HookMainWindow(const TWindowHook& Hook)
{
    FWindowHooks.push_back(std::make_shared<TWindowHook>(Hook));
    FHookKeys.push_back(&Hook);
}

void TApplication::UnhookMainWindow(const TWindowHook& Hook)
{
    // Hooks are told apart by the address of the caller's hook object.
    for (size_t i = 0; i < FHookKeys.size(); ++i)
        if (FHookKeys[i] == &Hook) {
            FHookKeys.erase(FHookKeys.begin() + long(i));
            FWindowHooks.erase(FWindowHooks.begin() + long(i));
            return;
        }
}

void TApplication::Run()
{
    Handle();
    if (FMainForm && ShowMainForm)
        FMainForm->Show();
    while (!FTerminated) {
        try {
            HandleMessage();
        } catch (...) {
            HandleException(this);
        }
    }
}

bool TApplication::ProcessMessage(MSG& Msg)
{
    if (!PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE))
        return false;
    if (Msg.message == WM_QUIT) {
        FTerminated = true;
        return true;
    }
    bool handled = false;
    // A raising OnMessage is told to OnException; the message it was looking at is not delivered.
    if (!THandlerEntry::Fire({this}, OnMessage, Msg, handled))
        handled = true;
    if (!handled && !IsHintMsg(Msg) && !IsKeyMsg(Msg)) {
        TranslateMessage(&Msg);
        DispatchMessageW(&Msg);
    }
    return true;
}

bool TApplication::IsHintMsg(MSG& Msg)
{
    if (Msg.message == WM_MOUSEMOVE || Msg.message == WM_NCMOUSEMOVE)
        DoMouseMoveForHint(Msg.hwnd);
    else if (FHintWindow && FHintActive && FHintWindow->HandleAllocated() &&
             IsWindowVisible(FHintWindow->Handle())) {
        // The shown hint's window decides which messages end it.
        if (FHintWindow->IsHintMsg(Msg))
            CancelHint();
    } else if ((Msg.message >= WM_KEYFIRST && Msg.message <= WM_KEYLAST) ||
               (Msg.message >= WM_LBUTTONDOWN && Msg.message <= WM_MOUSELAST) ||
               Msg.message == WM_NCLBUTTONDOWN)
        CancelHint();
    return false;
}

namespace {

// The keys a form moves the focus or presses its buttons with, unless the focused control takes them.
bool IsDialogKey(WPARAM Key)
{
    switch (Key) {
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        return true;
    default:
        return false;
    }
}

// What a control answered to WM_GETDLGCODE for this very key message. "All keys" is an answer about the
// message it was asked with: a control that takes Tab for itself still leaves Ctrl+Tab to the form.
bool WantsKey(LRESULT Code, WPARAM Key)
{
    if (Code & DLGC_WANTMESSAGE)
        return true;
    switch (Key) {
    case VK_TAB:
        return (Code & DLGC_WANTTAB) && GetKeyState(VK_CONTROL) >= 0;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        return (Code & DLGC_WANTARROWS) != 0;
    default:
        return false;
    }
}

} // namespace

// Every key of a form passes here before its window sees it, in the order a dialog takes it: the shortcuts
// of the form's menu first, then the keys the form handles itself (moving the focus, pressing the default
// or cancel button, turning pages) unless the focused control says that it wants them, then mnemonics.
// Each runs its handlers through DeliverMessage, as a click does: a handler may free the control, its form
// or the page it turns to, or raise, and the loop goes on.
bool TApplication::IsKeyMsg(MSG& Msg)
{
    if (Msg.message != WM_KEYDOWN && Msg.message != WM_SYSKEYDOWN && Msg.message != WM_CHAR &&
        Msg.message != WM_SYSCHAR)
        return false;
    // Keys of a window inside a control (a combo box's edit part) are that control's keys.
    TWinControl* c = TWinControl::FindControlHolding(Msg.hwnd);
    if (!c)
        return false;
    TCustomForm* form = GetParentForm(c);
    if (!form)
        return false;
    // A key is taken when a handler says so, and also when one raised or freed the form: it was meant for
    // what the handler did, not for the focused control.
    auto taken = [form](UINT Kind, WPARAM WParam, LPARAM LParam) {
        TMessage m{Kind, WParam, LParam, 0};
        return !DeliverMessage(form, m) || m.Result != 0;
    };
    if (Msg.message == WM_KEYDOWN || Msg.message == WM_SYSKEYDOWN) {
        if (taken(CM_ISSHORTCUT, Msg.wParam, LPARAM(&Msg)))
            return true;
        if (Msg.message == WM_KEYDOWN && IsDialogKey(Msg.wParam)) {
            // Asked with the message itself, as a dialog asks: a combo box wants Enter only while its list
            // is open, a memo Tab only when it takes tabs.
            TFreeWatch formWatch(form);
            const LRESULT code = SendMessageW(Msg.hwnd, WM_GETDLGCODE, Msg.wParam, LPARAM(&Msg));
            if (formWatch.Gone())
                return true;
            if (!WantsKey(code, Msg.wParam) && taken(CM_DIALOGKEY, Msg.wParam, Msg.lParam))
                return true;
        }
        return false;
    }
    if (Msg.message == WM_SYSCHAR || c == form)
        return taken(CM_DIALOGCHAR, Msg.wParam, Msg.lParam);
    return false;
}

void TApplication::Idle(const MSG&)
{
    bool done = true;
    THandlerEntry::Fire({this}, OnIdle, this, done);
    if (CheckSynchronize())
        done = false;
    if (done)
        WaitMessage();
}

void TApplication::HandleMessage()
{
    MSG msg;
    if (!ProcessMessage(msg))
        Idle(msg);
}

void TApplication::ProcessMessages()
{
    MSG msg;
    while (ProcessMessage(msg)) {
    }
    CheckSynchronize();
}

void TApplication::Terminate()
{
    if (!FTerminated)
        PostQuitMessage(0);
}

void TApplication::Minimize()
{
    if (FMainForm && FMainForm->HandleAllocated())
        ShowWindow(FMainForm->Handle(), SW_MINIMIZE);
    THandlerEntry::Fire({this}, OnMinimize, this);
}

void TApplication::Restore()
{
    if (FMainForm && FMainForm->HandleAllocated())
        ShowWindow(FMainForm->Handle(), SW_RESTORE);
    THandlerEntry::Fire({this}, OnRestore, this);
}

void TApplication::HandleException(TObject* Sender)
{
    try {
        throw;
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        if (OnException)
            THandlerEntry::Call(OnException, Sender, e);
        else
            ShowException(e);
    } catch (const std::exception& e) {
        Exception wrapped(Utf8ToWide(e.what()));
        if (OnException)
            THandlerEntry::Call(OnException, Sender, wrapped);
        else
            ShowException(wrapped);
    } catch (...) {
        Exception wrapped(L"Unknown exception");
        if (OnException)
            THandlerEntry::Call(OnException, Sender, wrapped);
        else
            ShowException(wrapped);
    }
}

void TApplication::ShowException(const Exception& E)
{
    String text = E.Message;
    if (!text.empty() && text.back() > L'.')
        text += L'.';
    MessageBox(text, FTitle, MB_OK | MB_ICONSTOP);
}

int TApplication::MessageBox(const String& Text, const String& Caption, UINT Flags)
{
    // The box belongs to the window the user is in, and that window gets the keyboard back when the box
    // closes: owned by a hidden main form (a tray program) the box would leave no window with the keyboard,
    // and owned by a shown one it would hand the activation to the main form instead.
    const HWND active = GetActiveWindow();
    HWND owner = Handle();
    if (active && IsWindowVisible(active))
        owner = active;
    else if (FMainForm && FMainForm->HandleAllocated() && IsWindowVisible(FMainForm->Handle()))
        owner = FMainForm->Handle();
    // While it shows the box keeps the keyboard, whatever a handler hides meanwhile (see ReturnKeyboard).
    TKeyboardHolder box(TKeyboardHolder::khMessageBox, owner);
    const UINT_PTR retell = SetTimer(nullptr, 0, KeyboardRetellFirstDelay, RetellTheBox);
    const int result = ::MessageBoxW(owner, Text.c_str(), Caption.c_str(), Flags);
    if (retell)
        KillTimer(nullptr, retell);
    if (auto found = FoundBoxes().find(&box);
        found != FoundBoxes().end() && found->second.OwnerChanged && IsWindow(owner))
        EnableWindow(owner, TRUE);
    box.GiveBack();
    return result;
}

void TApplication::SetShowHint(bool Value)
{
    FShowHint = Value;
    if (!Value)
        CancelHint();
}

void TApplication::DoMouseMoveForHint(HWND)
{
    if (!FShowHint)
        return;
    POINT p;
    GetCursorPos(&p);
    TControl* c = FindDragTarget(p, true);
    while (c && !c->WantsHint() && c->Hint.empty() && c->Parent())
        c = c->Parent();
    if (c && !c->WantsHint())
        c = nullptr;
    // Within the same control a new hint is asked for only once the cursor leaves the current hint's area.
    if (c && c == FHintControl && (FHintTimerRunning || PtInRect(&FHintCursorRect, p)))
        return;
    if (!c && !FHintControl)
        return;
    bool wasActive = FHintActive;
    CancelHint();
    FHintControl = c;
    if (c) {
        Hint = c->Hint;
        // OnHint may free the control under the mouse or its form: then no hint is asked of it. One that
        // raised was told to OnException; the hint still comes, so the next move does not raise again.
        TFreeWatch control(c);
        THandlerEntry::Fire({this}, OnHint, this);
        if (control.Gone() || FHintControl != c)
            return;
        int pause = wasActive ? HintShortPause : HintPause;
        if (!THandlerEntry::Run({c}, [&] { c->Perform(CM_HINTSHOWPAUSE, wasActive, LPARAM(&pause)); }) ||
            FHintControl != c)
            return;
        FHintTimerRunning = SetTimer(Handle(), HintTimerId, UINT(std::max(pause, 1)), nullptr) != 0;
    }
}

void TApplication::HintTimerExpired()
{
    KillTimer(FHandle, HintTimerId);
    FHintTimerRunning = false;
    if (!FHintControl)
        return;
    POINT p;
    GetCursorPos(&p);
    ActivateHint(p);
}

void TApplication::ActivateHint(TPoint CursorPos)
{
    if (!FHintControl)
        return;
    THintInfo info;
    info.HintControl = FHintControl;
    info.HintStr = FHintControl->Hint;
    info.HintPos = TPoint(CursorPos.x, CursorPos.y + 20);
    info.HintMaxWidth = Screen->Width();
    info.HintColor = HintColor;
    info.CursorPos = FHintControl->ScreenToClient(CursorPos);
    info.HideTimeout = HintHidePause;
    info.CursorRect = FHintControl->ClientRect();
    FHintCursorRect = TRect();
    // The control's hint handling may free it (a tree's hint handlers run here): then no hint shows.
    if (FHintControl->Perform(CM_HINTSHOW, 0, LPARAM(&info)) != 0 || info.HintStr.empty() || !FHintControl)
        return;
    TPoint topLeft = FHintControl->ClientToScreen(TPoint(info.CursorRect.left, info.CursorRect.top));
    FHintCursorRect = TRect(topLeft.x, topLeft.y, topLeft.x + info.CursorRect.Width(),
                            topLeft.y + info.CursorRect.Height());
    // A control's own window class gets a window of its own; the others share the application's.
    bool ownClass = bool(info.HintWindowClass);
    if (!FHintWindow || ownClass || FHintWindowOwnClass) {
        // The old window goes first: a window's class may note its predecessor's end and its own start.
        FHintWindow.reset();
        FHintWindow.reset(ownClass ? info.HintWindowClass(this) : HintWindowClass(this));
    }
    FHintWindowOwnClass = ownClass;
    FHintWindow->SetColor(info.HintColor);
    TRect r = FHintWindow->CalcHintRect(info.HintMaxWidth, info.HintStr, info.HintData);
    if (r.IsEmpty()) {
        FHintCursorRect = TRect();
        return;
    }
    r.Offset(info.HintPos.x, info.HintPos.y);
    FHintWindow->ActivateHint(r, info.HintStr);
    FHintActive = true;
    if (info.HideTimeout > 0)
        SetTimer(Handle(), HintHideTimerId, UINT(info.HideTimeout), nullptr);
}

void TApplication::CancelHint()
{
    if (FHandle) {
        KillTimer(FHandle, HintTimerId);
        KillTimer(FHandle, HintHideTimerId);
    }
    FHintTimerRunning = false;
    if (FHintWindow)
        FHintWindow->ReleaseHandle();
    FHintActive = false;
    FHintControl = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// TScreen

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {}

TScreen::~TScreen() = default;

void TScreen::AddForm(TCustomForm* Form)
{
    FForms.push_back(Form);
}

void TScreen::RemoveForm(TCustomForm* Form)
{
    FForms.erase(std::remove(FForms.begin(), FForms.end(), Form), FForms.end());
}

TCustomForm* TScreen::ActiveForm() const
{
    HWND active = GetActiveWindow();
    for (TCustomForm* f : FForms)
        if (f->HandleAllocated() && f->Handle() == active)
            return f;
    return nullptr;
}

void TScreen::SetCursor(TCursor Value)
{
    FCursor = Value;
    POINT p;
    GetCursorPos(&p);
    if (Value != crDefault)
        ::SetCursor(Cursors(Value));
    else
        SetCursorPos(p.x, p.y); // makes the window under the mouse choose its own cursor again
}

HCURSOR TScreen::Cursors(TCursor Index)
{
    for (auto& [c, h] : FCursors)
        if (c == Index)
            return h;
    static const std::pair<TCursor, LPCWSTR> standard[] = {
        {crArrow, IDC_ARROW},          {crCross, IDC_CROSS},
        {crIBeam, IDC_IBEAM},          {crSizeNESW, IDC_SIZENESW},
        {crSizeNS, IDC_SIZENS},        {crSizeNWSE, IDC_SIZENWSE},
        {crSizeWE, IDC_SIZEWE},        {crUpArrow, IDC_UPARROW},
        {crHourGlass, IDC_WAIT},       {crNo, IDC_NO},
        {crAppStart, IDC_APPSTARTING}, {crHandPoint, IDC_HAND},
        {crSizeAll, IDC_SIZEALL},      {crDefault, IDC_ARROW},
    };
    for (auto& [c, id] : standard)
        if (c == Index)
            return LoadCursorW(nullptr, id);
    return nullptr;
}

void TScreen::SetCursors(TCursor Index, HCURSOR Handle)
{
    for (auto& [c, h] : FCursors)
        if (c == Index) {
            h = Handle;
            return;
        }
    FCursors.emplace_back(Index, Handle);
}

int TScreen::Width() const
{
    return GetSystemMetrics(SM_CXSCREEN);
}
int TScreen::Height() const
{
    return GetSystemMetrics(SM_CYSCREEN);
}
int TScreen::DesktopLeft() const
{
    return GetSystemMetrics(SM_XVIRTUALSCREEN);
}
int TScreen::DesktopTop() const
{
    return GetSystemMetrics(SM_YVIRTUALSCREEN);
}
int TScreen::DesktopWidth() const
{
    return GetSystemMetrics(SM_CXVIRTUALSCREEN);
}
int TScreen::DesktopHeight() const
{
    return GetSystemMetrics(SM_CYVIRTUALSCREEN);
}

TRect TScreen::DesktopRect() const
{
    return Bounds(DesktopLeft(), DesktopTop(), DesktopWidth(), DesktopHeight());
}

TRect TScreen::WorkAreaRect() const
{
    RECT r;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0))
        return TRect(0, 0, Width(), Height());
    return r;
}

int TScreen::PixelsPerInch() const
{
    return ScreenPixelsPerInch();
}

namespace {

BOOL CALLBACK AddMonitor(HMONITOR M, HDC, LPRECT, LPARAM Data)
{
    auto* list = reinterpret_cast<std::vector<TMonitor>*>(Data);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(M, &info);
    TMonitor m;
    m.Handle = M;
    m.MonitorNum = int(list->size());
    m.BoundsRect = info.rcMonitor;
    m.WorkareaRect = info.rcWork;
    m.Primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    list->push_back(m);
    return TRUE;
}

} // namespace

void TScreen::ReadMonitors()
{
    FMonitors.clear();
    // A named callback: the system calls it with its own calling convention, which a lambda lacks on x86.
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, LPARAM(&FMonitors));
}

int TScreen::MonitorCount()
{
    ReadMonitors();
    return int(FMonitors.size());
}

TMonitor* TScreen::Monitors(int Index)
{
    ReadMonitors();
    return Index >= 0 && Index < int(FMonitors.size()) ? &FMonitors[size_t(Index)] : nullptr;
}

TMonitor* TScreen::MonitorFromPoint(TPoint P)
{
    HMONITOR h = ::MonitorFromPoint(P, MONITOR_DEFAULTTONEAREST);
    ReadMonitors();
    for (auto& m : FMonitors)
        if (m.Handle == h)
            return &m;
    return FMonitors.empty() ? nullptr : &FMonitors.front();
}

TMonitor* TScreen::MonitorFromWindow(HWND Wnd)
{
    HMONITOR h = ::MonitorFromWindow(Wnd, MONITOR_DEFAULTTONEAREST);
    ReadMonitors();
    for (auto& m : FMonitors)
        if (m.Handle == h)
            return &m;
    return FMonitors.empty() ? nullptr : &FMonitors.front();
}

void TScreen::ReadFonts()
{
    if (FMenuFont)
        return;
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof(ncm);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0);
    FMenuFont = std::make_unique<TFont>();
    FMenuFont->SetLogFont(ncm.lfMenuFont);
    FHintFont = std::make_unique<TFont>();
    FHintFont->SetLogFont(ncm.lfStatusFont);
    LOGFONTW icon{};
    SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(icon), &icon, 0);
    FIconFont = std::make_unique<TFont>();
    FIconFont->SetLogFont(icon);
}

TFont* TScreen::MenuFont()
{
    ReadFonts();
    return FMenuFont.get();
}

TFont* TScreen::HintFont()
{
    ReadFonts();
    return FHintFont.get();
}

TFont* TScreen::IconFont()
{
    ReadFonts();
    return FIconFont.get();
}
