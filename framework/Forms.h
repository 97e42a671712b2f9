#pragma once
// Forms, frames, the application object (message loop, modal loops, exceptions, hints) and the screen.

#include <functional>
#include <memory>
#include <vector>

#include "framework/ComponentRef.h"
#include "framework/Controls.h"

class TMainMenu;
class TCustomForm;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = unsigned;
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormStateFlag : unsigned {
    fsCreating = 1,
    fsVisible = 2,
    fsShowing = 4,
    fsModal = 8,
    fsActivated = 16
};
using TFormState = unsigned;

using TCloseEvent = TFrameworkEvent<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = TFrameworkEvent<void(TObject* Sender, bool& CanClose)>;
using TCanResizeEvent = TFrameworkEvent<void(TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize)>;

class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;

    // Fires OnCreate; Application->CreateForm calls it once the derived form has built its controls.
    virtual void AfterConstruction();
    // Fires OnDestroy while the derived form still exists; the destructor calls it when nobody did.
    virtual void BeforeDestruction();

    void Show();
    void Hide();
    // Asks (OnCloseQuery), then OnClose decides: hide, free, minimize or nothing. Closing the main form
    // ends the application; closing a modal form sets ModalResult to mrCancel.
    void Close();
    // Frees the form once the messages already queued for it are handled.
    void Release();
    virtual bool CloseQuery();
    // Shows the form and runs a message loop until ModalResult becomes non-zero; returns it.
    virtual TModalResult ShowModal();
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult Value) { FModalResult = Value; }
    TFormState FormState() const { return FFormState; }

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons Value);
    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle Value);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value) { FPosition = Value; }
    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState Value);
    bool AlphaBlend() const { return FAlphaBlend; }
    void SetAlphaBlend(bool Value);
    uint8_t AlphaBlendValue() const { return FAlphaBlendValue; }
    void SetAlphaBlendValue(uint8_t Value);
    bool TransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(bool Value);
    TColor TransparentColorValue() const { return FTransparentColorValue; }
    void SetTransparentColorValue(TColor Value);
    TMainMenu* Menu() const;
    void SetMenu(TMainMenu* Value);
    TWinControl* ActiveControl() const { return FActiveControl; }
    void SetActiveControl(TWinControl* Value);
    // The control the keyboard goes to as the form takes the activation: the active control while it can
    // take it, else the next one in tab order that can; with none set, the first when the form was just
    // shown, else none (the form itself keeps the focus).
    TWinControl* ControlToFocus();
    // Internal: Control, the form's active control, is being freed. While the form is not the active window
    // (a modal form or a box is in front of it) its record moves on to the next control in tab order, where
    // the keys go once the form has the keyboard again.
    void ActiveControlFreed(TWinControl* Control);
    // Internal: Control (a control of the form, or the form itself) took the keyboard focus. OnExit and
    // OnEnter fire here, once for each change of the control that has the focus inside the form: the focus
    // leaving for another window (a message box shown from one of them) and coming back changes nothing.
    void FocusChanged(TWinControl* Control);
    bool Active() const;
    // The form's OnKeyDown, OnKeyPress and OnKeyUp see the keys of its controls first; a handler that sets
    // the key to 0 takes it, and the control never sees it.
    bool KeyPreview = false;
    TCanvas* Canvas() const { return FCanvas.get(); }
    void SetFocus() override;
    void FocusControl(TWinControl* Control);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnPaint;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TCanResizeEvent OnCanResize;

    void Dispatch(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void PaintWindow(HDC DC) override;
    virtual void Paint();
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& Action);
    virtual void Activate();
    virtual void Deactivate();
    void CMVisibleChanged(TMessage& Message) override;
    void CMShowingChanged(TMessage& Message) override;
    void CMDialogKey(TMessage& Message);
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void ApplyLayered();
    void PlaceOnScreen();

private:
    void WMClose(TMessage& Message);
    void WMActivate(TMessage& Message);
    void WMCommand(TMessage& Message);
    void WMInitMenuPopup(TMessage& Message);
    void WMGetMinMaxInfo(TMessage& Message);
    void WMWindowPosChanging(TMessage& Message);
    void CMRelease(TMessage& Message);
    void CloseModal();
    void GiveModalKeyboardBack();
    void TakeModalKeyboard();

    TFormBorderStyle FBorderStyle = bsSizeable;
    TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
    TFormStyle FFormStyle = fsNormal;
    TPosition FPosition = poDesigned;
    TWindowState FWindowState = wsNormal;
    TModalResult FModalResult = mrNone;
    TFormState FFormState = 0;
    bool FAlphaBlend = false;
    uint8_t FAlphaBlendValue = 255;
    bool FTransparentColor = false;
    TColor FTransparentColorValue = clBlack;
    // The menu, the active control and the focused control each outlive handlers that may free them.
    TComponentRef<TMainMenu> FMenu;
    TComponentRef<TWinControl> FActiveControl;
    // The control that last took the focus inside the form, and whether it has heard CM_ENTER for it.
    TComponentRef<TWinControl> FFocusedControl;
    bool FFocusEntered = false;
    std::unique_ptr<TCanvas> FCanvas;
    bool FCreated = false;
    bool FDestroyFired = false;
    // Shown and not yet activated since: with no ActiveControl, the activation focuses the first control.
    bool FFocusFirstControl = false;
    // What the running ShowModal of this form took from the user (see ShowModal), or nullptr.
    struct TModalLoop;
    TModalLoop* FModalLoop = nullptr;
};

class TForm : public TCustomForm {
public:
    using TCustomForm::TCustomForm;
};

// A reusable group of controls placed on a form like a panel.
class TFrame : public TWinControl {
public:
    explicit TFrame(TComponent* AOwner);

protected:
    void CreateParams(TCreateParams& Params) override;
};

// The yellow tip window of hints.
class THintWindow : public TCustomControl {
public:
    explicit THintWindow(TComponent* AOwner);
    // The window's size for the text, wrapped at MaxWidth.
    virtual TRect CalcHintRect(int MaxWidth, const String& AHint);
    // The same with the data the control put into the hint request (THintInfo::HintData).
    virtual TRect CalcHintRect(int MaxWidth, const String& AHint, void* AData)
    {
        return CalcHintRect(MaxWidth, AHint);
    }
    // Whether Msg, arriving while the hint shows, ends it (keys and clicks do by default).
    virtual bool IsHintMsg(const MSG& Msg);
    // Shows the tip at Rect (screen coordinates).
    virtual void ActivateHint(TRect Rect, const String& AHint);
    void ReleaseHandle();

protected:
    void CreateParams(TCreateParams& Params) override;
    void Paint() override;
};

using THintWindowClass = std::function<THintWindow*(TComponent* Owner)>;

// What a control may change before its hint shows (CM_HINTSHOW carries a pointer to it in LParam).
struct THintInfo {
    TControl* HintControl = nullptr;
    TPoint HintPos;
    int HintMaxWidth = 0;
    TColor HintColor = clInfoBk;
    TRect CursorRect;
    TPoint CursorPos;
    int ReshowTimeout = 0;
    int HideTimeout = 0;
    String HintStr;
    // The control's own hint window class and the data it hands to that window (both optional).
    THintWindowClass HintWindowClass;
    void* HintData = nullptr;
};

using TWindowHook = std::function<bool(TMessage& Message)>;
using TExceptionEvent = TFrameworkEvent<void(TObject* Sender, const Exception& E)>;
using TIdleEvent = TFrameworkEvent<void(TObject* Sender, bool& Done)>;
using TMessageEvent = TFrameworkEvent<void(MSG& Msg, bool& Handled)>;

class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    void Initialize();
    // Creates a form owned by the application; the first one becomes the main form.
    template <class T> void CreateForm(T*& Reference)
    {
        auto* form = new T(this);
        Reference = form;
        if (!FMainForm)
            FMainForm = form;
        form->AfterConstruction();
    }
    TCustomForm* MainForm() const { return FMainForm; }
    void SetMainForm(TCustomForm* Value) { FMainForm = Value; }
    bool ShowMainForm = true;
    const String& Title() const { return FTitle; }
    void SetTitle(const String& Value);
    String ExeName() const;

    // The hidden application window (created on first use).
    HWND Handle();
    void Run();
    // Handles every message waiting, then the work queued by threads.
    void ProcessMessages();
    // Handles one message, or idles (and waits) when there is none.
    void HandleMessage();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    void Minimize();
    void Restore();
    bool Active() const { return FActive; }
    int ModalLevel() const { return FModalLevel; }
    void ModalStarted() { ++FModalLevel; }
    void ModalFinished() { --FModalLevel; }

    // Shows the current exception (call from inside a catch block): OnException when assigned, else a
    // message box. EAbort stays silent.
    void HandleException(TObject* Sender);
    void ShowException(const Exception& E);
    int MessageBox(const String& Text, const String& Caption, UINT Flags);

    // Hooks see every message of the application window first; one that answers true consumes it.
    void HookMainWindow(const TWindowHook& Hook);
    void UnhookMainWindow(const TWindowHook& Hook);

    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);
    void CancelHint();
    void ActivateHint(TPoint CursorPos);
    // The control the hint pending or shown is about; nullptr when none.
    TControl* HintControl() const { return FHintControl; }
    // Whether the hint pending or shown is about Control, also while Control is being destroyed.
    bool HintIsAbout(const TControl* Control) const { return FHintControl.SetTo(Control); }
    THintWindowClass HintWindowClass;
    int HintPause = 500;
    int HintShortPause = 50;
    int HintHidePause = 2500;
    TColor HintColor = clInfoBk;
    THintWindow* HintWindow() const { return FHintWindow.get(); }

    TNotifyEvent OnMinimize;
    TNotifyEvent OnRestore;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnHint;
    TExceptionEvent OnException;
    TIdleEvent OnIdle;
    TMessageEvent OnMessage;
    String Hint;

    // Internal: forms register themselves so the hint and key plumbing can find them.
    void DoMouseMoveForHint(HWND Wnd);

private:
    bool ProcessMessage(MSG& Msg);
    void Idle(const MSG& Msg);
    bool IsKeyMsg(MSG& Msg);
    bool IsHintMsg(MSG& Msg);
    void WndProc(TMessage& Message);
    void HintTimerExpired();
    void CreateHandle();

    HWND FHandle = nullptr;
    TComponentRef<TCustomForm> FMainForm;
    String FTitle;
    bool FTerminated = false;
    bool FActive = true;
    bool FShowHint = true;
    int FModalLevel = 0;
    std::vector<std::shared_ptr<TWindowHook>> FWindowHooks;
    std::vector<const TWindowHook*> FHookKeys;
    std::unique_ptr<THintWindow> FHintWindow;
    // Lives across OnHint and the control's own hint messages, which may free it.
    TComponentRef<TControl> FHintControl;
    bool FHintActive = false;
    bool FHintTimerRunning = false;
    TPoint FHintCursor;
    // Where the current hint belongs (screen coordinates): no new request while the cursor stays inside.
    TRect FHintCursorRect;
    bool FHintWindowOwnClass = false;
    bool FHandleCreatedByUs = false;

    friend class TCustomForm;
};

class TMonitor {
public:
    HMONITOR Handle = nullptr;
    int MonitorNum = 0;
    TRect BoundsRect;
    TRect WorkareaRect;
    bool Primary = false;
    int Left() const { return BoundsRect.left; }
    int Top() const { return BoundsRect.top; }
    int Width() const { return BoundsRect.Width(); }
    int Height() const { return BoundsRect.Height(); }
};

class TScreen : public TComponent {
public:
    explicit TScreen(TComponent* AOwner);
    ~TScreen() override;

    int FormCount() const { return int(FForms.size()); }
    TCustomForm* Forms(int Index) const { return FForms.at(size_t(Index)); }
    TCustomForm* ActiveForm() const;

    // The cursor shown over the whole application (crDefault lets each control choose).
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);
    HCURSOR Cursors(TCursor Index);
    void SetCursors(TCursor Index, HCURSOR Handle);

    int Width() const;
    int Height() const;
    int DesktopLeft() const;
    int DesktopTop() const;
    int DesktopWidth() const;
    int DesktopHeight() const;
    TRect DesktopRect() const;
    TRect WorkAreaRect() const;
    int WorkAreaWidth() const { return WorkAreaRect().Width(); }
    int WorkAreaHeight() const { return WorkAreaRect().Height(); }
    int PixelsPerInch() const;
    int MonitorCount();
    TMonitor* Monitors(int Index);
    TMonitor* MonitorFromPoint(TPoint P);
    TMonitor* MonitorFromWindow(HWND Wnd);
    TFont* MenuFont();
    TFont* HintFont();
    TFont* IconFont();

    void AddForm(TCustomForm* Form);
    void RemoveForm(TCustomForm* Form);

private:
    void ReadMonitors();
    void ReadFonts();
    std::vector<TCustomForm*> FForms;
    std::vector<std::pair<TCursor, HCURSOR>> FCursors;
    TCursor FCursor = crDefault;
    std::vector<TMonitor> FMonitors;
    std::unique_ptr<TFont> FMenuFont, FHintFont, FIconFont;
};

extern TApplication* Application;
extern TScreen* Screen;

// The form that contains Control, or nullptr.
TCustomForm* GetParentForm(TControl* Control);

// Gives the activation back to Window, a window of ours the user was in, the focus to Focus inside it (or to
// the control the window's activation chooses, the form's first one when it has none) and the display's
// keyboard with them, whatever a handler did meanwhile (hid the main form, raised, showed a box owned by
// another form). Where the keyboard goes is ReturnKeyboard's to decide; this only carries it there.
void GiveKeyboardBack(HWND Window, HWND Focus);

// Something that takes the keyboard while it is open, a modal loop or a message box: it notes the window the
// user was in (and its focus) as it opens, and stands on a list of what is open, innermost last, while it
// lives. Hold it on the stack of the call that runs the loop.
class TKeyboardHolder {
public:
    enum TKind { khModalForm, khMessageBox };
    // Window: the modal form's own window, or the owner of the message box.
    TKeyboardHolder(TKind Kind, HWND Window);
    ~TKeyboardHolder();
    TKeyboardHolder(const TKeyboardHolder&) = delete;
    TKeyboardHolder& operator=(const TKeyboardHolder&) = delete;

    // The holder closes or went out of sight: the keyboard goes where ReturnKeyboard's rule says.
    void GiveBack();
    // The holder shows again (a modal form shown again by its handler): what the user moved to meanwhile
    // is where the keyboard goes back to.
    void TakeAgain();
    // The holder's window while it shows and can take the keyboard, else nullptr.
    HWND ShownWindow() const;

    const TKind Kind;
    const HWND Window;
    HWND Active = nullptr;
    HWND Focus = nullptr;
};

// The one rule for where the keyboard goes once something that held it ends: the innermost holder opened
// after Closing that still shows (a message box a handler opened keeps the keyboard when the modal form under
// it is hidden); else Active, the window that was active when Closing opened, with Focus in it; else, going
// outwards, each open holder's window that still shows and the window that was active when it opened. In the
// window chosen, the focus goes to Focus, else to its form's control (see TCustomForm::ControlToFocus).
// Closing nullptr stands for something that ends innermost and is on no list (a pop-up menu's loop).
void ReturnKeyboard(const TKeyboardHolder* Closing, HWND Active, HWND Focus);
