// The file-open dialog with extras: the resizable dialog's layout, the caller's size and place, the details
// view and the file list's focus, the replacement captions, and the error and share-violation events.

#include "util/OpenDialogEx.h"

#include <commctrl.h>
#include <commdlg.h>

#include "framework/Forms.h"
#include "util/SharedMemory.h"
#include "util/SysInfo.h"

namespace {

using namespace OpenDialogControls;

// Window property that holds the component of a hooked dialog; the static window procedure finds
// its object through it.
const wchar_t* const InstanceProperty = L"ZvJvOpenDialog";
// Size, place and z-order stay as they are: the call only makes Windows work out the frame again
// after a style change.
constexpr UINT FrameChangedFlags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOCOPYBITS;
constexpr int SizeGripSize = 15;
// The most rules RelayoutControls can collect: 3 buttons, 2 fields, 3 labels and boxes, 1 folder
// combo, 2 lists and 1 toolbar make 12.
constexpr int RelayoutBatchSize = 12;
constexpr int MenuCaptionLength = 50;

// Loaded once for the details view on Windows 2000, released at the library's end.
HMODULE win2000Library = nullptr;

HMODULE SafeLoadLibrary(const wchar_t* Name)
{
    // A missing library must not bring up the system's "cannot find" box in front of the user.
    UINT previous = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryW(Name);
    // The error mode belongs to the whole process, so the former one is put back at once.
    SetErrorMode(previous);
    return module;
}

RECT ChildRect(HWND Parent, HWND Child)
{
    RECT r{};
    GetWindowRect(Child, &r);
    // A RECT has the layout of two POINTs, so a count of 2 converts both corners from the screen
    // to the parent's client area, the coordinates in which child windows are placed.
    MapWindowPoints(nullptr, Parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace

TJvOpenDialog::TJvOpenDialog(TComponent* AOwner) : TOpenDialog(AOwner)
{
    TWindowsRelease release = GetWindowsRelease();
    // Only on these three releases does DoShow add a sizing border and hook the dialog window;
    // elsewhere it leaves frame and procedure alone.
    FMakeResizeable = release == rlWin95 || release == rlWin95OSR2 || release == rlWinNT4;
}

TJvOpenDialog::~TJvOpenDialog()
{
    // A dialog window that outlives the component would otherwise go on sending its messages to a
    // destroyed object.
    UnhookParent();
}

void TJvOpenDialog::SetDefBtnCaption(const String& Value)
{
    if (Value == FDefBtnCaption)
        return;
    FDefBtnCaption = Value;
    if (FParentWnd)
        ApplyCaptions();
}

void TJvOpenDialog::SetFilterLabelCaption(const String& Value)
{
    if (Value == FFilterLabelCaption)
        return;
    FFilterLabelCaption = Value;
    if (FParentWnd)
        ApplyCaptions();
}

bool TJvOpenDialog::RunDialog(void* OpenFileName)
{
    auto* ofn = static_cast<OPENFILENAMEW*>(OpenFileName);
    ofn->hInstance = GetModuleHandleW(nullptr);
    // ApplyActiveSettings does its work once per run, so each run has to start with the flag down.
    FActiveSettingDone = false;
    TVersionFacts version = SystemFacts().VersionFacts();
    // The handle is shared by all dialogs of the program, so one successful load serves them all;
    // a failed one leaves it null and the next run tries again.
    if (version.PlatformId == PlatformWin32NT && version.MajorVersion >= 5 && ActiveStyle == asReport &&
        ReleaseFlags()[rlWin2000] && !win2000Library)
        win2000Library = SafeLoadLibrary(L"msacm32.dll");
    bool ok = TOpenDialog::RunDialog(OpenFileName);
    if (!ok)
        ReportError(CommDlgExtendedError());
    return ok;
}

void TJvOpenDialog::ReportError(unsigned long ErrorCode)
{
    // The run has failed whatever the handler does: it may raise (the application hears of it) or free the
    // dialog, and nothing of the dialog is touched after it.
    THandlerEntry::Fire(TStandsOn{this, nullptr}, OnError, this, ErrorCode);
}

bool TJvOpenDialog::AcceptShareViolation()
{
    // Asked from inside the system's dialog, which no exception may cross: a handler that raised refuses.
    bool accept = true;
    return THandlerEntry::Fire({this}, OnShareViolation, this, accept) && accept;
}

void TJvOpenDialog::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_NOTIFY:
        if (reinterpret_cast<const NMHDR*>(Message.LParam)->code == UINT(CDN_SHAREVIOLATION) &&
            OnShareViolation) {
            // A dialog procedure gives its answer to a notification through DWLP_MSGRESULT, so the
            // value is stored there as well as in the message. The base class does not see a
            // notification answered here; without a handler it goes on to the base class as usual.
            LRESULT answer = AcceptShareViolation() ? OFN_SHAREFALLTHROUGH : OFN_SHARENOWARN;
            Message.Result = answer;
            SetWindowLongPtrW(Handle(), DWLP_MSGRESULT, answer);
            return;
        }
        break;
    case WM_ENTERIDLE:
        ApplyActiveSettings();
        break;
    case WM_NCDESTROY:
        WMNCDestroy(Message);
        return;
    }
    TOpenDialog::WndProc(Message);
}

void TJvOpenDialog::WMNCDestroy(TMessage& Message)
{
    // Cleared before the base class handles the message: from here on SelectFolder, the caption
    // setters and ApplyActiveSettings take the dialog as closed.
    FParentWnd = nullptr;
    TOpenDialog::WndProc(Message);
}

void TJvOpenDialog::DoShow()
{
    // The component's own handle is a child of the window the user sees. That parent carries the
    // frame, the buttons and the file list, so the other methods work on it.
    FParentWnd = GetParent(Handle());
    GetClientRect(FParentWnd, &FOriginalRect);
    RECT window{};
    GetWindowRect(FParentWnd, &window);
    FInitialSize = {window.right - window.left, window.bottom - window.top};
    // A size below the dialog's own is raised: a Width of 300 becomes 420 when the dialog opens
    // 420 wide. The raised values stay in the fields for later runs.
    Width = std::max(Width, int(FInitialSize.cx));
    Height = std::max(Height, int(FInitialSize.cy));
    if (FMakeResizeable && (Options & ofEnableSizing)) {
        SetWindowLongPtrW(FParentWnd, GWL_STYLE, GetWindowLongPtrW(FParentWnd, GWL_STYLE) | WS_THICKFRAME);
        SetWindowPos(FParentWnd, nullptr, 0, 0, 0, 0, FrameChangedFlags);
        if (HMENU menu = GetSystemMenu(FParentWnd, FALSE)) {
            String caption = SizeMenuCaption();
            // The new item goes ahead of Close; its SC_SIZE command starts the system's own sizing
            // by keyboard.
            InsertMenuW(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, SC_SIZE, caption.c_str());
        }
        HookParent();
        // The new border can change the client area while the outer size stays. The window was not
        // yet hooked at that moment, so the controls are fitted to the difference here.
        RelayoutControls();
    }
    ApplyCaptions();
    TOpenDialog::DoShow();
}

void TJvOpenDialog::DoTypeChange()
{
    // Another chance for settings that found no file list earlier; once they are applied the call
    // returns at once.
    ApplyActiveSettings();
    TOpenDialog::DoTypeChange();
}

String TJvOpenDialog::SizeMenuCaption() const
{
    // The program's own word for "Size", as its main window's system menu has it in the user's language.
    TCustomForm* mainForm = Application ? Application->MainForm() : nullptr;
    if (!(ComponentState() & csDesigning) && mainForm && mainForm->HandleAllocated()) {
        wchar_t text[MenuCaptionLength + 1] = {};
        if (HMENU menu = GetSystemMenu(mainForm->Handle(), FALSE))
            if (GetMenuStringW(menu, SC_SIZE, text, MenuCaptionLength + 1, MF_BYCOMMAND) > 0)
                return text;
    }
    return L"Size";
}

void TJvOpenDialog::ApplyCaptions()
{
    // An empty caption means no replacement: nothing is sent and the dialog keeps the text it
    // shows.
    if (!FDefBtnCaption.empty())
        SendMessageW(FParentWnd, CDM_SETCONTROLTEXT, DefaultButton, LPARAM(FDefBtnCaption.c_str()));
    if (!FFilterLabelCaption.empty())
        SendMessageW(FParentWnd, CDM_SETCONTROLTEXT, FileTypeLabel, LPARAM(FFilterLabelCaption.c_str()));
}

void TJvOpenDialog::ApplyActiveSettings()
{
    // The shell view and its list may not exist when the first messages come. Until both are found
    // the method returns with the flag still down, so the next WM_ENTERIDLE or filter change tries
    // again.
    if (FActiveSettingDone || !FParentWnd)
        return;
    HWND view = FindWindowExW(FParentWnd, nullptr, L"SHELLDLL_DefView", nullptr);
    HWND list = view ? FindWindowExW(view, nullptr, L"SysListView32", nullptr) : nullptr;
    if (!list)
        return;
    // Sent rather than posted, so the view has dealt with the command before the focus moves.
    if (ActiveStyle == asReport)
        SendMessageW(view, WM_COMMAND, ShellViewReportCommand, 0);
    if (ActiveControl == acListView) {
        SetFocus(list);
        // In a list view the space key selects the focused item, so the keyboard user starts with
        // a selection. Being posted, it is handled after the current message.
        PostMessageW(list, WM_KEYDOWN, VK_SPACE, 0);
    }
    // Raised before the window is moved, so a call that comes back here during the move returns at
    // once.
    FActiveSettingDone = true;
    PlaceDialog();
}

void TJvOpenDialog::PlaceDialog()
{
    if (!UseUserSize || !FParentWnd)
        return;
    TMonitor* monitor = nullptr;
    TCustomForm* mainForm = Application ? Application->MainForm() : nullptr;
    if (mainForm && mainForm->HandleAllocated())
        monitor = Screen->MonitorFromWindow(mainForm->Handle());
    if (!monitor)
        monitor = Screen->Monitors(0);
    // Centred across, with a third of the free height above: on a 1920 x 1080 monitor at 0, 0 a
    // 600 x 480 dialog goes to 660, 200.
    int left = monitor->Left() + (monitor->Width() - Width) / 2;
    int top = monitor->Top() + (monitor->Height() - Height) / 3;
    SetWindowPos(FParentWnd, nullptr, left, top, Width, Height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TJvOpenDialog::SelectFolder(const String& Folder)
{
    if (!FParentWnd)
        return;
    // Confirming a folder name makes the dialog open that folder instead of ending. The click can
    // take the focus, so it is remembered and given back, and the field is emptied afterwards so
    // that the folder does not stay there as a file name.
    HWND focus = GetFocus();
    // The folder goes where the dialog takes the file name from: newer dialogs have a combo box there.
    int field = GetDlgItem(FParentWnd, FileNameEdit) ? FileNameEdit : FileNameCombo;
    SendMessageW(FParentWnd, CDM_SETCONTROLTEXT, field, LPARAM(Folder.c_str()));
    SendMessageW(GetDlgItem(FParentWnd, DefaultButton), BM_CLICK, 0, 0);
    SendMessageW(FParentWnd, CDM_SETCONTROLTEXT, field, LPARAM(L""));
    SetFocus(focus);
}

void TJvOpenDialog::RelayoutControls()
{
    RECT client{};
    GetClientRect(FParentWnd, &client);
    int dx = (client.right - client.left) - (FOriginalRect.right - FOriginalRect.left);
    int dy = (client.bottom - client.top) - (FOriginalRect.bottom - FOriginalRect.top);
    // The base moves along with every call, so the deltas count from the last layout: widths of
    // 420, 450 and 440 give a dx of 30, then -10.
    FOriginalRect = client;

    enum TChange { Move, MoveDownWiden, MoveDown, Widen, Grow, MoveRight };
    struct TRule {
        HWND Wnd;
        TChange Change;
    };
    std::vector<TRule> rules;
    // GetDlgItem and FindWindowExW give null for a control this dialog does not have; such a
    // control gets no rule.
    auto add = [&](HWND Wnd, TChange Change) {
        if (Wnd)
            rules.push_back({Wnd, Change});
    };
    for (int id : {DefaultButton, CancelButton, HelpButton})
        add(GetDlgItem(FParentWnd, id), Move);
    for (int id : {FileNameEdit, FileTypeCombo})
        add(GetDlgItem(FParentWnd, id), MoveDownWiden);
    for (int id : {ReadOnlyBox, FileTypeLabel, FileNameLabel})
        add(GetDlgItem(FParentWnd, id), MoveDown);
    add(GetDlgItem(FParentWnd, FolderCombo), Widen);
    for (int id : {FileList1, FileList2})
        add(GetDlgItem(FParentWnd, id), Grow);
    add(FindWindowExW(FParentWnd, nullptr, TOOLBARCLASSNAMEW, nullptr), MoveRight);
    if (rules.empty())
        return;

    HDWP batch = BeginDeferWindowPos(RelayoutBatchSize);
    for (const TRule& rule : rules) {
        // Null means the system could not hold the moves; such a batch must not be used further or
        // ended.
        if (!batch)
            return;
        RECT r = ChildRect(FParentWnd, rule.Wnd);
        int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
        // With dx 30 and dy 20 the buttons shift by 30 and 20, the file name field drops by 20 and
        // widens by 30, and the file list grows by both. The NOSIZE and NOMOVE flags make the
        // system ignore the pair of values that does not change.
        switch (rule.Change) {
        case Move:
            x += dx, y += dy, flags |= SWP_NOSIZE;
            break;
        case MoveDownWiden:
            y += dy, w += dx;
            break;
        case MoveDown:
            y += dy, flags |= SWP_NOSIZE;
            break;
        case Widen:
            w += dx, flags |= SWP_NOMOVE;
            break;
        case Grow:
            w += dx, h += dy, flags |= SWP_NOMOVE;
            break;
        case MoveRight:
            x += dx, flags |= SWP_NOSIZE;
            break;
        }
        batch = DeferWindowPos(batch, rule.Wnd, nullptr, x, y, w, h, flags);
    }
    if (batch)
        EndDeferWindowPos(batch);
}

void TJvOpenDialog::ParentResized()
{
    // The corner that holds the grip has moved; the WM_PAINT this brings draws the grip at its new
    // place.
    InvalidateRect(FParentWnd, nullptr, FALSE);
    RelayoutControls();
}

void TJvOpenDialog::PaintSizeGrip()
{
    RECT client{};
    GetClientRect(FParentWnd, &client);
    const int right = client.right - 1;
    const int bottom = client.bottom - 1;
    HDC dc = GetDC(FParentWnd);
    if (!dc)
        return;
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HPEN window = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOW));
    HGDIOBJ old = SelectObject(dc, shadow);
    auto line = [dc](int X1, int Y1, int X2, int Y2) {
        MoveToEx(dc, X1, Y1, nullptr);
        LineTo(dc, X2, Y2);
    };
    // Each step of i lies 4 pixels further from the corner: two shadow lines, then one in the
    // window colour beside them. The furthest is the light line of i = 3, which starts 14 pixels
    // above the corner.
    for (int i = 0; i < 4; ++i) {
        line(right, bottom - 4 * i, right - 4 * i, bottom);
        line(right, bottom - 4 * i - 1, right - 4 * i - 1, bottom);
    }
    SelectObject(dc, window);
    for (int i = 0; i < 4; ++i)
        line(right, bottom - 4 * i - 2, right - 4 * i - 2, bottom);
    // A pen still selected into a device context cannot be deleted, so the former one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(window);
    DeleteObject(shadow);
    ReleaseDC(FParentWnd, dc);
    static_assert(SizeGripSize >= 4 * 3 + 3, "the grip's lines stay inside its square");
}

void TJvOpenDialog::DialogWindowHook(TMessage& Message)
{
    // The dialog's own procedure runs first, and the cases below add to what it has done.
    Message.Result =
        CallWindowProcW(FOldParentWndInstance, FParentWnd, Message.Msg, Message.WParam, Message.LParam);
    switch (Message.Msg) {
    case WM_PAINT:
        // After the dialog's own painting, whose background erase would otherwise wipe the grip out.
        PaintSizeGrip();
        break;
    case WM_GETMINMAXINFO:
        // Written after the dialog has filled the structure, so this minimum has the last word.
        // DoShow sets FInitialSize before it hooks the window.
        reinterpret_cast<MINMAXINFO*>(Message.LParam)->ptMinTrackSize = {FInitialSize.cx, FInitialSize.cy};
        break;
    case WM_SIZE:
        ParentResized();
        break;
    }
}

LRESULT CALLBACK TJvOpenDialog::ParentWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    auto* self = static_cast<TJvOpenDialog*>(GetPropW(Wnd, InstanceProperty));
    if (!self)
        return DefWindowProcW(Wnd, Msg, WParam, LParam);
    if (Msg == WM_NCDESTROY) {
        // UnhookParent clears the field, so the procedure is read out first; it still has to
        // receive this last message of the window.
        WNDPROC previous = self->FOldParentWndInstance;
        self->UnhookParent();
        return CallWindowProcW(previous, Wnd, Msg, WParam, LParam);
    }
    TMessage message{Msg, WParam, LParam, 0};
    self->DialogWindowHook(message);
    return message.Result;
}

void TJvOpenDialog::HookParent()
{
    if (FHookedParent)
        return;
    // The property comes first: as soon as the procedure is replaced, messages reach
    // ParentWndProc, which needs it to find the object.
    SetPropW(FParentWnd, InstanceProperty, this);
    FOldParentWndInstance =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(FParentWnd, GWLP_WNDPROC, LONG_PTR(&ParentWndProc)));
    // Kept apart from FParentWnd, which WMNCDestroy clears, so that UnhookParent still knows its
    // window.
    FHookedParent = FParentWnd;
}

void TJvOpenDialog::UnhookParent()
{
    if (!FHookedParent)
        return;
    // Only a window that still exists has a procedure to restore. The fields are cleared in either
    // case, so a second call does nothing.
    if (IsWindow(FHookedParent)) {
        SetWindowLongPtrW(FHookedParent, GWLP_WNDPROC, LONG_PTR(FOldParentWndInstance));
        RemovePropW(FHookedParent, InstanceProperty);
    }
    FHookedParent = nullptr;
    FOldParentWndInstance = nullptr;
}

void FinishOpenDialogEx()
{
    ReleaseModuleHandle(win2000Library);
}
