#pragma once
// The control model. TControl is anything on a form: it has bounds, a parent, a caption, a font and colour,
// and receives messages through its replaceable WindowProc. TWinControl is a control that is a real window
// (created on demand from CreateParams, standard window classes are subclassed so their messages flow
// through WindowProc too). TGraphicControl is a windowless control painted by its parent during the
// parent's WM_PAINT; TCustomControl is a window with its own canvas and Paint.
//
// Message flow for every control: WindowProc (replaceable) -> WndProc (mouse and key events) -> Dispatch
// (a switch on the message id per class) -> the handler -> DefaultHandler (the window class's original
// procedure for windows, nothing for graphic controls).

#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "framework/Component.h"
#include "framework/ComponentRef.h"
#include "framework/Graphics.h"
#include "framework/Messages.h"

class TWinControl;
class TPopupMenu;
class TDockTree;

struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

using TWndMethod = std::function<void(TMessage& Message)>;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

enum TShiftStateFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
};
using TShiftState = unsigned;

enum TControlStyleFlag : unsigned {
    csAcceptsControls = 1u << 0,
    csCaptureMouse = 1u << 1,
    csDesignInteractive = 1u << 2,
    csClickEvents = 1u << 3,
    csFramed = 1u << 4,
    csSetCaption = 1u << 5,
    csOpaque = 1u << 6,
    csDoubleClicks = 1u << 7,
    csFixedWidth = 1u << 8,
    csFixedHeight = 1u << 9,
    csNoDesignVisible = 1u << 10,
    csReplicatable = 1u << 11,
    csNoStdEvents = 1u << 12,
    csDisplayDragImage = 1u << 13,
    csReflector = 1u << 14,
    csActionClient = 1u << 15,
    csMenuEvents = 1u << 16,
    csNeedsBorderPaint = 1u << 17,
    csParentBackground = 1u << 18,
    csPannable = 1u << 19,
};
using TControlStyle = unsigned;

enum TControlStateFlag : unsigned {
    csLButtonDown = 1u << 0,
    csClicked = 1u << 1,
    csPalette = 1u << 2,
    csReadingState = 1u << 3,
    csAlignmentNeeded = 1u << 4,
    csFocusing = 1u << 5,
    csCreating = 1u << 6,
    csPaintCopy = 1u << 7,
    csCustomPaint = 1u << 8,
    csDestroyingHandle = 1u << 9,
    csDocking = 1u << 10,
    csAligning = 1u << 11,
};
using TControlState = unsigned;

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

// The states of an owner-drawn item; the bits are those of DRAWITEMSTRUCT::itemState.
enum TOwnerDrawStateFlag : unsigned {
    odSelected = ODS_SELECTED,
    odGrayed = ODS_GRAYED,
    odDisabled = ODS_DISABLED,
    odChecked = ODS_CHECKED,
    odFocused = ODS_FOCUS,
    odDefault = ODS_DEFAULT,
    odHotLight = ODS_HOTLIGHT,
    odInactive = ODS_INACTIVE,
    odNoAccel = ODS_NOACCEL,
    odNoFocusRect = ODS_NOFOCUSRECT,
    odComboBoxEdit = ODS_COMBOBOXEDIT,
};
using TOwnerDrawState = unsigned;

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = IDOK;
constexpr TModalResult mrCancel = IDCANCEL;
constexpr TModalResult mrAbort = IDABORT;
constexpr TModalResult mrRetry = IDRETRY;
constexpr TModalResult mrIgnore = IDIGNORE;
constexpr TModalResult mrYes = IDYES;
constexpr TModalResult mrNo = IDNO;
constexpr TModalResult mrClose = 8;
constexpr TModalResult mrAll = 12;
constexpr TModalResult mrNoToAll = 13;
constexpr TModalResult mrYesToAll = 14;

using TMouseEvent =
    TFrameworkEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = TFrameworkEvent<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = TFrameworkEvent<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TKeyPressEvent = TFrameworkEvent<void(TObject* Sender, wchar_t& Key)>;
using TMouseWheelEvent =
    TFrameworkEvent<void(TObject* Sender, TShiftState Shift, int WheelDelta, POINT MousePos, bool& Handled)>;
using TContextPopupEvent = TFrameworkEvent<void(TObject* Sender, POINT MousePos, bool& Handled)>;

// Size limits of a control; 0 means unlimited.
struct TSizeConstraints {
    int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
};

// Reading order and alignment of a control's text. Right-to-left reading applies only where the system
// supports right-to-left languages (SysLocale.MiddleEast).
enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

struct TSysLocale {
    // The system shows right-to-left languages; read from the system at start-up, set by tests.
    bool MiddleEast = GetSystemMetrics(SM_MIDEASTENABLED) != 0;
};
extern TSysLocale SysLocale;

TShiftState KeysToShiftState(WPARAM Keys);
TShiftState KeyDataToShiftState(LPARAM KeyData);

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    // The message entry of the control: replace it to watch or change messages, put the old one back to
    // undo. It survives re-creation of the window.
    TWndMethod WindowProc;
    LRESULT Perform(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0);
    virtual void WndProc(TMessage& Message);
    // Routes the message to the handler of its id; unknown ids go to DefaultHandler.
    virtual void Dispatch(TMessage& Message);
    virtual void DefaultHandler(TMessage& Message);

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* AParent);

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    TRect BoundsRect() const { return TRect(FLeft, FTop, FLeft + FWidth, FTop + FHeight); }
    void SetBoundsRect(const RECT& R) { SetBounds(R.left, R.top, R.right - R.left, R.bottom - R.top); }
    virtual TRect ClientRect() const;
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientWidth(int Value);
    void SetClientHeight(int Value);
    virtual void SetClientSize(int W, int H);
    TPoint ClientToScreen(TPoint P) const;
    TPoint ScreenToClient(TPoint P) const;

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors Value);
    TSizeConstraints Constraints;

    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible itself and every parent up to a shown window.
    virtual bool Showing() const;
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool Value);

    String Caption() const { return GetText(); }
    void SetCaption(const String& Value) { SetText(Value); }
    String Text() const { return GetText(); }
    void SetText(const String& Value);

    TFont* Font() const { return FFont.get(); }
    void SetFont(TFont* Value);
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);

    String Hint;
    bool ShowHint() const { return FShowHint; }
    // Whether the hint machinery asks this control for a hint (CM_HINTSHOW): by default when it shows hints
    // and has a hint text; controls that make their hints up per position answer true without one.
    virtual bool WantsHint() const { return FShowHint && !Hint.empty(); }
    void SetShowHint(bool Value);
    bool ParentShowHint() const { return FParentShowHint; }
    void SetParentShowHint(bool Value);
    TPopupMenu* PopupMenu() const;
    void SetPopupMenu(TPopupMenu* Value);
    TBiDiMode BiDiMode() const { return FBiDiMode; }
    void SetBiDiMode(TBiDiMode Value);
    bool ParentBiDiMode() const { return FParentBiDiMode; }
    void SetParentBiDiMode(bool Value);
    // Text reads right to left: any mode but left-to-right, on a system that supports it.
    bool UseRightToLeftReading() const { return SysLocale.MiddleEast && FBiDiMode != bdLeftToRight; }
    // Alignment is mirrored: only bdRightToLeft, on a system that supports it.
    bool UseRightToLeftAlignment() const { return SysLocale.MiddleEast && FBiDiMode == bdRightToLeft; }
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);

    TControlStyle ControlStyle = 0;
    TControlState ControlState = 0;

    virtual void Invalidate();
    virtual void Update();
    virtual void Repaint();
    virtual void Refresh() { Repaint(); }
    void BringToFront();
    void SendToBack();
    // True between CM_MOUSEENTER and CM_MOUSELEAVE.
    bool MouseInControl() const { return FMouseInControl; }

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnResize;
    TContextPopupEvent OnContextPopup;

    virtual void Click();
    virtual void DblClick();

    // Docks the control into a dock site (or undocks it with nullptr): it becomes the site's child and the
    // site's dock tree, when it uses one, lays it out.
    void ManualDock(TWinControl* NewDockSite);
    TWinControl* HostDockSite() const { return FHostDockSite; }

protected:
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void Resize();
    virtual String GetText() const;
    virtual void SetTextBuf(const String& Value);
    virtual void VisibleChanging() {}
    // Tells the control that the mouse moved onto (or off) it: sends CM_MOUSEENTER or CM_MOUSELEAVE.
    void MouseEnterLeave(bool Entered);
    virtual void Changed();
    void Loaded() override;
    // Takes a control that goes out of the framework's own records of it: hover, mouse capture, hint.
    static void ForgetControl(TControl* Control);

    // Message handlers of the table in Dispatch.
    void WMLButtonDown(TMessage& Message);
    void WMButtonUp(TMessage& Message, TMouseButton Button);
    void WMButtonDown(TMessage& Message, TMouseButton Button, bool Double);
    void WMMouseMove(TMessage& Message);
    void WMContextMenu(TMessage& Message);
    virtual void CMMouseEnter(TMessage& Message);
    virtual void CMMouseLeave(TMessage& Message);
    virtual void CMEnabledChanged(TMessage& Message);
    virtual void CMVisibleChanged(TMessage& Message);
    virtual void CMTextChanged(TMessage& Message);
    virtual void CMFontChanged(TMessage& Message);
    virtual void CMColorChanged(TMessage& Message);
    virtual void CMParentFontChanged(TMessage& Message);
    virtual void CMParentColorChanged(TMessage& Message);
    virtual void CMParentShowHintChanged(TMessage& Message);
    virtual void CMParentBiDiModeChanged(TMessage& Message);
    virtual void CMHitTest(TMessage& Message);
    virtual void CMMouseWheel(TMessage& Message);

    // Moves the control's window (or repaints the parent) after a bounds change.
    virtual void UpdateBoundsRect();
    void RequestAlign();
    void FontChanged(TObject* Sender);
    // Remembered on every explicit move so anchored controls keep their distance to the parent's edges.
    void UpdateAnchorRules();

    TWinControl* FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TAlign FAlign = alNone;
    TAnchors FAnchors = akLeft | akTop;
    int FAnchorRight = 0, FAnchorBottom = 0; // distances to the parent's client edges
    bool FVisible = true;
    bool FEnabled = true;
    String FText;
    std::unique_ptr<TFont> FFont;
    bool FParentFont = true;
    TColor FColor = clWindow;
    bool FParentColor = true;
    bool FShowHint = false;
    bool FParentShowHint = true;
    // Read after OnContextPopup, which may free the menu.
    TComponentRef<TPopupMenu> FPopupMenu;
    TBiDiMode FBiDiMode = bdLeftToRight;
    bool FParentBiDiMode = true;
    TWinControl* FHostDockSite = nullptr;
    TCursor FCursor = crDefault;
    bool FMouseInControl = false;
    int FUpdatingFont = 0;

    friend class TWinControl;
    friend class TApplication;
};

// The parameters CreateWnd passes to CreateWindowEx; a control changes them in CreateParams.
struct TCreateParams {
    String Caption;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = nullptr;
    WNDCLASSEXW WindowClass{};
    String WinClassName;
    // The window class to subclass ("BUTTON", "EDIT", ...); empty for the framework's own windows.
    String SubclassOf;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    // The window, created on first use (with the parent's window first).
    HWND Handle();
    bool HandleAllocated() const { return FHandle != nullptr; }
    void HandleNeeded();
    void RecreateWnd();
    // The parent window for a control without a parent control (a form owned by a window, an embedded
    // control); 0 for ordinary top-level forms.
    HWND ParentWindow() const { return FParentWindow; }
    void SetParentWindow(HWND Value);

    int ControlCount() const { return int(FControls.size()); }
    TControl* Controls(int Index) const { return FControls.at(size_t(Index)); }
    bool ContainsControl(TControl* Control) const;
    // The child control (graphic or windowed) at a client point; AllowDisabled also finds disabled ones.
    TControl* ControlAtPos(POINT Pos, bool AllowDisabled, bool AllowWinControls = true) const;
    void InsertControl(TControl* AControl);
    void RemoveControl(TControl* AControl);
    // Sends the message to every child control until one answers it (non-zero Result).
    void Broadcast(TMessage& Message);
    void NotifyControls(UINT Msg);

    int TabOrder() const;
    void SetTabOrder(int Value);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool Value);
    // Children that take part in tab navigation, in tab order.
    std::vector<TWinControl*> TabList() const;
    TWinControl* FindNextControl(TWinControl* Current, bool GoForward, bool CheckTabStop, bool CheckParent);
    void SelectNext(TWinControl* Current, bool GoForward, bool CheckTabStop);

    virtual bool CanFocus() const;
    // The focus is in the control's window, or in a window inside it that no other control stands for.
    bool Focused() const;
    virtual void SetFocus();

    bool Showing() const override;
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    TRect ClientRect() const override;
    void Invalidate() override;
    void Update() override;
    void Repaint() override;
    // The window's own painting into DC, without its graphic children (painted over it by whoever asks).
    void PaintOwnWindow(HDC DC) { PaintWindow(DC); }
    void DisableAlign() { ++FAlignLevel; }
    void EnableAlign();
    void Realign();

    // Paints the window and its children into DC with its top-left at (X, Y).
    void PaintTo(HDC DC, int X, int Y);
    bool DoubleBuffered = false;
    // Framework handling of a window message that reached our window procedure.
    void DefaultHandler(TMessage& Message) override;
    void Dispatch(TMessage& Message) override;
    void WndProc(TMessage& Message) override;

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TMouseWheelEvent OnMouseWheel;

    // The control that owns a window of this process, or nullptr.
    static TWinControl* FindControl(HWND Wnd);
    // The control whose window is Wnd or holds it: a window the system makes inside one of ours (a combo
    // box's edit part) has no control of its own, and the nearest control around it stands for it.
    static TWinControl* FindControlHolding(HWND Wnd);

    // A dock site takes controls docked into it; with UseDockManager its dock tree (made by
    // CreateDockManager) lays them out and draws their grabbers.
    bool DockSite() const { return FDockSite; }
    void SetDockSite(bool Value);
    bool UseDockManager() const { return FUseDockManager; }
    void SetUseDockManager(bool Value);
    TDockTree* DockManager() const { return FDockManager.get(); }

protected:
    virtual TDockTree* CreateDockManager();
    // Makes the dock tree once the control is a dock site that uses one, or drops it otherwise.
    virtual void UpdateDockManager();
    virtual void CreateParams(TCreateParams& Params);
    virtual void CreateWnd();
    virtual void CreateWindowHandle(const TCreateParams& Params);
    virtual void DestroyWnd();
    virtual void DestroyWindowHandle();
    // Runs after the window exists: fonts, children, text.
    virtual void CreateHandle();
    void DestroyHandle();
    void UpdateBoundsRect() override;
    virtual void AlignControls(TControl* AControl, RECT& Rect);
    virtual void AdjustClientRect(RECT& Rect) {}
    void UpdateShowing();
    void UpdateControlState();
    String GetText() const override;
    void SetTextBuf(const String& Value) override;

    virtual void KeyDown(WORD& Key, TShiftState Shift);
    virtual void KeyUp(WORD& Key, TShiftState Shift);
    virtual void KeyPress(wchar_t& Key);
    // The key events a key message of the control raises: its form's first while the form's KeyPreview is
    // set, then the control's own. Every window that takes a control's keys (its own, a combo box's edit part)
    // runs them here. False when one of them took the key (set it to 0) or freed the control: then nothing
    // of the control is touched, and the key goes no further.
    bool DoKeyDown(WORD& Key, TShiftState Shift);
    bool DoKeyUp(WORD& Key, TShiftState Shift);
    bool DoKeyPress(wchar_t& Key);
    virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, POINT MousePos);
    virtual void DoEnter();
    virtual void DoExit();

    // WM_PAINT: the window's own painting (PaintWindow), then the graphic children on top.
    void PaintHandler(TMessage& Message);
    virtual void PaintWindow(HDC DC);
    void PaintControls(HDC DC, TControl* First);
    // Paints the window's background; answers WM_ERASEBKGND.
    virtual void EraseBackground(HDC DC);

    void WMPaint(TMessage& Message);
    void WMEraseBkgnd(TMessage& Message);
    void WMSize(TMessage& Message);
    void WMMove(TMessage& Message);
    void WMWindowPosChanged(TMessage& Message);
    void WMCommand(TMessage& Message);
    void WMNotify(TMessage& Message);
    void WMDrawItem(TMessage& Message);
    void WMMeasureItem(TMessage& Message);
    void WMCtlColor(TMessage& Message);
    void WMSetFocus(TMessage& Message);
    void WMKillFocus(TMessage& Message);
    void WMKeyDown(TMessage& Message);
    void WMKeyUp(TMessage& Message);
    void WMChar(TMessage& Message);
    void WMMouseWheel(TMessage& Message);
    void WMSetCursor(TMessage& Message);
    void WMMouseLeave(TMessage& Message);
    void WMContextMenu(TMessage& Message);
    void WMDestroy(TMessage& Message);
    void WMNCDestroy(TMessage& Message);
    void CMFontChanged(TMessage& Message) override;
    void CMColorChanged(TMessage& Message) override;
    void CMEnabledChanged(TMessage& Message) override;
    void CMVisibleChanged(TMessage& Message) override;
    void CMTextChanged(TMessage& Message) override;
    virtual void CMShowingChanged(TMessage& Message);
    virtual void CMEnter(TMessage& Message);
    virtual void CMExit(TMessage& Message);
    virtual void CMDialogChar(TMessage& Message);
    virtual void CMSysColorChange(TMessage& Message);
    void CMMouseWheel(TMessage& Message) override;

    HWND FHandle = nullptr;
    HWND FParentWindow = nullptr;
    WNDPROC FDefWndProc = nullptr;
    std::vector<TControl*> FControls; // every child, in z-order (first is the bottom)
    std::vector<TWinControl*> FTabList;
    bool FTabStop = false;
    int FAlignLevel = 0;
    bool FShowing = false;
    HBRUSH FBrush = nullptr; // background brush of Color for WM_CTLCOLOR*

private:
    static LRESULT CALLBACK StdWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
    static ATOM RegisterClassFor(TCreateParams& Params, WNDPROC& DefProc);
    void UpdateFontHandle();
    bool FTrackingLeave = false;
    bool FDockSite = false;
    bool FUseDockManager = false;
    std::unique_ptr<TDockTree> FDockManager;
    friend class TControl;
    friend class TDockTree;
};

// A window with its own canvas: the control paints everything itself in Paint.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;
    TCanvas* Canvas() const { return FCanvas.get(); }
    TNotifyEvent OnPaint;

protected:
    virtual void Paint();
    void PaintWindow(HDC DC) override;

private:
    std::unique_ptr<TCanvas> FCanvas;
};

// A windowless control: the parent calls its Paint with the canvas on the parent's device context moved
// to the control's origin.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* AOwner);
    ~TGraphicControl() override;
    TCanvas* Canvas() const { return FCanvas.get(); }

protected:
    virtual void Paint() {}
    void Dispatch(TMessage& Message) override;

private:
    void WMPaint(TMessage& Message);
    std::unique_ptr<TCanvas> FCanvas;
};

// The one entry from the message loop into handler code. Every road by which a message of the loop runs a
// control's handlers passes here: the window procedure of every control, and each key that a form takes
// before its focused control sees it (menu shortcuts, the dialog keys that press a button, turn a page or
// move the focus, mnemonics). Target is watched while its handlers run; an exception they raise goes to the
// application's handler (a mouse message's handler that raised lets the mouse go first), never into the
// loop, the system's code or the caller of ProcessMessages. Returns true when the handlers ran to their end
// and Target is still there; false when Target went or a handler raised. M.Result holds the answer either way.
bool DeliverMessage(TControl* Target, TMessage& M);

// A hidden window whose messages all go to Method (which calls DefWindowProc for those it does not
// handle): the tray icon and the application use one. A top-level window, so broadcasts reach it; with
// MessageOnly a message-only window, which none reach but which the system makes at half the cost.
HWND AllocateHWnd(TWndMethod Method, bool MessageOnly = false);
void DeallocateHWnd(HWND Wnd);

// What the system puts around the client area of a window of these styles (borders, edges, scroll bars,
// caption), as AdjustWindowRectEx without a menu gives it; kept per style set until the system's settings
// change. ForgetWindowFrames is for the application, when they do.
SIZE WindowFrameSize(DWORD Style, DWORD ExStyle);
void ForgetWindowFrames();

// The control at a screen point, or nullptr.
TControl* FindDragTarget(POINT Pos, bool AllowDisabled);
TWinControl* FindControlWindow(POINT Pos);
