// Panel, image, timer, notebook and tray icon: their painting, the timers' shared window and the tray
// icon's notifications.

#include "framework/ExtCtrls.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "framework/ComponentRef.h"
#include "framework/Menus.h"

// ---------------------------------------------------------------------------------------------------------
// TCustomPanel

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner)
{
    // Assigned, not added to, so nothing of the style set by the base constructor remains.
    ControlStyle =
        csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csOpaque | csDoubleClicks;
    FWidth = 185;
    FHeight = 41;
    FColor = clBtnFace;
    FParentColor = false;
}

void TCustomPanel::CreateParams(TCreateParams& P)
{
    TCustomControl::CreateParams(P);
    P.WinClassName = L"TPanel";
    // Lets keyboard navigation of a dialog, such as Tab, step into the controls on the panel.
    P.ExStyle |= WS_EX_CONTROLPARENT;
}

// Keeps aligned children off the frame Paint draws, so the two must agree on every width. A raised
// outer bevel of width 1, a border of 2 and a lowered inner bevel give an inset of 1 + 2 + 1 = 4.
void TCustomPanel::AdjustClientRect(RECT& R)
{
    int inset = FBorderWidth;
    if (FBevelOuter != bvNone)
        inset += FBevelWidth;
    if (FBevelInner != bvNone)
        inset += FBevelWidth;
    InflateRect(&R, -inset, -inset);
}

void TCustomPanel::Paint()
{
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    c->Brush()->SetColor(FColor);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(r);
    HDC dc = c->Handle();
    // Each pass moves r one pixel inwards, so after both bevels and the border r is the area left
    // for the caption. bvSpace draws nothing but still takes its room, just as AdjustClientRect
    // counts it.
    auto bevel = [&](TBevelCut cut) {
        if (cut == bvNone)
            return;
        for (int i = 0; i < FBevelWidth; ++i) {
            if (cut != bvSpace) {
                UINT edge = cut == bvRaised ? BDR_RAISEDINNER : BDR_SUNKENOUTER;
                RECT e = r;
                DrawEdge(dc, &e, edge, BF_RECT);
            }
            r.left++, r.top++, r.right--, r.bottom--;
        }
    };
    bevel(FBevelOuter);
    r.left += FBorderWidth, r.top += FBorderWidth, r.right -= FBorderWidth, r.bottom -= FBorderWidth;
    bevel(FBevelInner);
    String text = FText;
    if (!text.empty()) {
        // A clear brush keeps the text from filling its own background over the panel's colour.
        c->Brush()->SetStyle(bsClear);
        TTextFormat f = tfVerticalCenter | tfSingleLine;
        f |= FAlignment == taCenter ? tfCenter : FAlignment == taRightJustify ? tfRight : tfLeft;
        c->TextRect(r, text, f);
    }
    TCustomControl::Paint();
}

void TCustomPanel::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case CM_TEXTCHANGED:
    case CM_COLORCHANGED:
        // Both changes end here with a repaint; the base class does not see them.
        Invalidate();
        return;
    default:
        TCustomControl::Dispatch(M);
        return;
    }
}

void TCustomPanel::SetBevelInner(TBevelCut Value)
{
    FBevelInner = Value;
    // The bevels are part of the inset in AdjustClientRect, so the children are placed anew before
    // the repaint. The other setters that change the frame's width do the same.
    Realign();
    Invalidate();
}

void TCustomPanel::SetBevelOuter(TBevelCut Value)
{
    FBevelOuter = Value;
    Realign();
    Invalidate();
}

void TCustomPanel::SetBevelWidth(int Value)
{
    // A bevel is at least one pixel wide; to have none, the cut is set to bvNone.
    FBevelWidth = std::max(Value, 1);
    Realign();
    Invalidate();
}

void TCustomPanel::SetBorderWidth(int Value)
{
    FBorderWidth = std::max(Value, 0);
    Realign();
    Invalidate();
}

void TCustomPanel::SetAlignment(TAlignment Value)
{
    FAlignment = Value;
    Invalidate();
}

// ---------------------------------------------------------------------------------------------------------
// TImage

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), FPicture(std::make_unique<TPicture>())
{
    ControlStyle |= csReplicatable;
    FWidth = 105;
    FHeight = 105;
    // A new or altered picture reports here, which resizes the image if it sizes itself and
    // repaints it.
    FPicture->OnChange = [this](TObject*) { PictureChanged(); };
}

TImage::~TImage()
{
    // Cut before the members are destroyed, so that the picture, as it goes, cannot call back into
    // an image already half gone.
    FPicture->OnChange = nullptr;
}

void TImage::PictureChanged()
{
    // Without a picture the image keeps its present size instead of shrinking to nothing.
    if (FAutoSize && FPicture->Width() > 0 && FPicture->Height() > 0)
        SetBounds(FLeft, FTop, FPicture->Width(), FPicture->Height());
    if (TGraphic* g = FPicture->Graphic())
        if (!FTransparent && !g->Transparent())
            ControlStyle |= csOpaque;
    Invalidate();
}

// Where the picture goes, in the image's own coordinates. Proportional alone only shrinks: a 200
// by 100 picture in a 100 by 100 image gets scale min(0.5, 1) and becomes 100 by 50, and with
// FCenter it starts at y = 25. Together with FStretch it also grows, so a 50 by 25 picture becomes
// 100 by 50 as well.
TRect TImage::DestRect() const
{
    int w = FPicture->Width(), h = FPicture->Height();
    int cw = FWidth, ch = FHeight;
    if (FStretch || (FProportional && (w > cw || h > ch))) {
        // The test for positive sizes keeps an empty picture out of the divisions below.
        if (FProportional && w > 0 && h > 0) {
            double scale = std::min(double(cw) / w, double(ch) / h);
            w = int(w * scale);
            h = int(h * scale);
        } else {
            w = cw;
            h = ch;
        }
    }
    int x = 0, y = 0;
    if (FCenter) {
        x = (cw - w) / 2;
        y = (ch - h) / 2;
    }
    return Bounds(x, y, w, h);
}

void TImage::Paint()
{
    TGraphic* g = FPicture->Graphic();
    if (!g || g->Empty())
        return;
    bool oldTransparent = g->Transparent();
    // Lending the picture our transparency for one drawing is no change of it: announced, it would
    // invalidate the image from its own painting, over and over.
    TNotifyEvent onChange = std::move(g->OnChange);
    g->OnChange = nullptr;
    if (FTransparent)
        g->SetTransparent(true);
    Canvas()->StretchDraw(DestRect(), g);
    // Transparency is a property of the graphic, not of the drawing, so its own value is put back
    // before its change handler returns.
    if (FTransparent)
        g->SetTransparent(oldTransparent);
    g->OnChange = std::move(onChange);
}

void TImage::SetStretch(bool Value)
{
    FStretch = Value;
    Invalidate();
}

void TImage::SetCenter(bool Value)
{
    FCenter = Value;
    Invalidate();
}

void TImage::SetProportional(bool Value)
{
    FProportional = Value;
    Invalidate();
}

void TImage::SetTransparent(bool Value)
{
    FTransparent = Value;
    if (Value)
        ControlStyle &= ~csOpaque;
    Invalidate();
}

void TImage::SetAutoSize(bool Value)
{
    FAutoSize = Value;
    // Passing through PictureChanged makes the image take the picture's size at once, not only at
    // the next change of picture.
    PictureChanged();
}

// ---------------------------------------------------------------------------------------------------------
// TTimer

// The timers of a thread all run on one message-only window of that thread, each under its own address as
// the timer's identifier: a window costs the system's server a few dozen requests to make, and the program
// has a dozen timers before its first window shows. The window goes with its thread; the record of it is
// never freed, so a timer freed while the thread or the program ends still finds it.
struct TTimerWindow {
    HWND Wnd = nullptr;
    std::unordered_set<TTimer*> Running;

    HWND Handle()
    {
        // Made when the first timer of the thread starts; a thread without running timers needs no
        // window.
        if (!Wnd)
            Wnd = AllocateHWnd([this](TMessage& M) { WndProc(M); }, true);
        return Wnd;
    }

    void WndProc(TMessage& M)
    {
        if (M.Msg != WM_TIMER) {
            M.Result = DefWindowProcW(Wnd, M.Msg, M.WParam, M.LParam);
            return;
        }
        // A tick already on its way when its timer stopped or went finds it no longer running.
        auto* timer = reinterpret_cast<TTimer*>(M.WParam);
        // The address from the message is only looked up at first; it is not followed until it is
        // found in Running, since the timer may already be freed.
        if (Running.count(timer))
            timer->Timer();
    }
};

namespace {
// Each thread makes its own record on first use. Being a reference, the variable has no destructor
// to run when the thread ends.
thread_local TTimerWindow& TimerWindow = *new TTimerWindow;

UINT_PTR TimerId(TTimer* Timer)
{
    // Live timers have distinct addresses, so they cannot replace one another on the shared
    // window.
    return reinterpret_cast<UINT_PTR>(Timer);
}
} // namespace

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {}

// TimerWindow is the record of the calling thread, so a timer has to be freed, and its settings
// changed, on the thread that started it. FWindow is non-null exactly while the timer is
// registered there.
TTimer::~TTimer()
{
    FEnabled = false;
    if (FWindow) {
        KillTimer(FWindow, TimerId(this));
        TimerWindow.Running.erase(this);
    }
}

// Brings the system timer in line with the properties by stopping it and, if it is still wanted,
// starting it afresh. Each setter comes through here, so even setting the same interval again
// starts the wait from the beginning.
void TTimer::UpdateTimer()
{
    if (FWindow) {
        KillTimer(FWindow, TimerId(this));
        TimerWindow.Running.erase(this);
        FWindow = nullptr;
    }
    // All three are needed to run, so the properties may be set in any order and the last one to
    // be supplied starts the timer.
    if (!FEnabled || FInterval == 0 || !FOnTimer)
        return;
    HWND wnd = TimerWindow.Handle();
    if (!SetTimer(wnd, TimerId(this), FInterval, nullptr))
        throw EOutOfResources(L"Not enough timers available");
    // Recorded only after SetTimer has succeeded; if it fails, the timer counts as stopped and
    // there is nothing to kill later.
    FWindow = wnd;
    TimerWindow.Running.insert(this);
}

void TTimer::Timer()
{
    // A tick comes from the message loop: the entry names the timer should its handler raise.
    if (FEnabled)
        THandlerEntry::Fire({this}, FOnTimer, this);
}

void TTimer::SetEnabled(bool Value)
{
    FEnabled = Value;
    UpdateTimer();
}

void TTimer::SetInterval(unsigned Value)
{
    FInterval = Value;
    UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent Value)
{
    FOnTimer = std::move(Value);
    UpdateTimer();
}

// ---------------------------------------------------------------------------------------------------------
// TNotebook

TPage::TPage(TComponent* AOwner) : TCustomControl(AOwner)
{
    ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csDoubleClicks | csOpaque;
    // A page starts hidden and is shown by SetPageIndex; alClient makes it fill the notebook.
    FVisible = false;
    FAlign = alClient;
}

void TPage::CreateParams(TCreateParams& P)
{
    TCustomControl::CreateParams(P);
    P.WinClassName = L"TPage";
    P.ExStyle |= WS_EX_CONTROLPARENT;
}

TNotebook::TNotebook(TComponent* AOwner) : TCustomControl(AOwner)
{
    ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csDoubleClicks | csOpaque;
    FWidth = 150;
    FHeight = 150;
}

void TNotebook::CreateParams(TCreateParams& P)
{
    TCustomControl::CreateParams(P);
    P.WinClassName = L"TNotebook";
    P.ExStyle |= WS_EX_CONTROLPARENT;
}

// The notebook is both owner and parent of the page. The first page added is shown at once, so
// OnPageChanged may fire before the caller has the pointer.
TPage* TNotebook::AddPage(const String& Name)
{
    auto* page = new TPage(this);
    page->SetCaption(Name);
    page->SetParent(this);
    // Listed before it is selected, because SetPageIndex refuses an index the list does not reach.
    FPages.push_back(page);
    if (FPageIndex < 0)
        SetPageIndex(0);
    return page;
}

void TNotebook::SetPageIndex(int Value)
{
    // An index out of range or already current is ignored, and no event fires.
    if (Value < 0 || Value >= PageCount() || Value == FPageIndex)
        return;
    // The new page shows before the old one hides, so the notebook never flashes its background.
    FPages[size_t(Value)]->BringToFront();
    FPages[size_t(Value)]->SetVisible(true);
    if (FPageIndex >= 0 && FPageIndex < PageCount())
        FPages[size_t(FPageIndex)]->SetVisible(false);
    // Stored before the event, so a handler that asks for the active page gets the new one.
    FPageIndex = Value;
    THandlerEntry::Call(OnPageChanged, this);
}

// A page freed by its owner leaves the list at once, so no index ever reaches a dead page; when it was the
// shown one, its neighbour takes its place.
void TNotebook::Notification(TComponent* AComponent, TOperation Operation)
{
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    auto it = std::find(FPages.begin(), FPages.end(), AComponent);
    if (it == FPages.end())
        return;
    int removed = int(it - FPages.begin());
    FPages.erase(it);
    // With pages A, B and C and C shown at index 2, freeing A moves C to index 1: the index
    // follows the page, and nothing changes on screen.
    if (removed < FPageIndex) {
        --FPageIndex;
    } else if (removed == FPageIndex) {
        // Set to -1 first, so that SetPageIndex neither takes the neighbour for the current page
        // nor hides it. If B of A, B, C goes, min(1, 1) shows C; if C goes, min(2, 1) shows B.
        // After the only page, the index asked for is -1, which is refused, and none is shown.
        FPageIndex = -1;
        SetPageIndex(std::min(removed, PageCount() - 1));
    }
}

String TNotebook::ActivePage() const
{
    return FPageIndex >= 0 ? FPages[size_t(FPageIndex)]->Caption() : String();
}

// The first page with a matching caption wins; a name that fits none leaves the shown page as it
// is.
void TNotebook::SetActivePage(const String& Name)
{
    for (int i = 0; i < PageCount(); ++i)
        if (SameText(FPages[size_t(i)]->Caption(), Name)) {
            SetPageIndex(i);
            return;
        }
}

// ---------------------------------------------------------------------------------------------------------
// TTrayIcon

TTrayIcon::TTrayIcon(TComponent* AOwner) : TComponent(AOwner), FIcon(std::make_unique<TIcon>())
{
    // The shell broadcasts this message when it creates a taskbar. Registration gives 0 on
    // failure, which is why WndProc also tests the number itself.
    FTaskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    FIcon->OnChange = [this](TObject*) { Refresh(NIM_MODIFY); };
}

TTrayIcon::~TTrayIcon()
{
    FIcon->OnChange = nullptr;
    // The shell knows the icon by its window and identifier, so it is removed while the window
    // still exists.
    if (FAdded)
        Refresh(NIM_DELETE);
    if (FWindow)
        DeallocateHWnd(FWindow);
}

// Sends the icon's whole present state to the shell. Changes made before the icon is added are
// skipped here without loss, since NIM_ADD later builds its data from the same fields.
void TTrayIcon::Refresh(DWORD Message)
{
    if (Message == NIM_MODIFY && !FAdded)
        return;
    if (!FWindow)
        FWindow = AllocateHWnd([this](TMessage& M) { WndProc(M); });
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = FWindow;
    data.uID = IconId();
    data.uFlags = NIF_MESSAGE | NIF_TIP | (FIcon->Empty() ? 0 : NIF_ICON);
    data.uCallbackMessage = CM_TRAYICON;
    data.hIcon = FIcon->Handle();
    // A hint too long for the field is cut off, always with its closing null.
    lstrcpynW(data.szTip, FHint.c_str(), int(std::size(data.szTip)));
    BOOL ok = Shell_NotifyIconW(Message, &data);
    if (Message == NIM_ADD)
        FAdded = ok != FALSE;
    else if (Message == NIM_DELETE)
        FAdded = false;
}

void TTrayIcon::SetIcon(TIcon* Value)
{
    FIcon->Assign(Value);
}

void TTrayIcon::SetHint(const String& Value)
{
    FHint = Value;
    Refresh(NIM_MODIFY);
}

void TTrayIcon::SetVisible(bool Value)
{
    // Keeps the same icon from being added twice.
    if (Value == FVisible)
        return;
    FVisible = Value;
    Refresh(Value ? NIM_ADD : NIM_DELETE);
}

TPopupMenu* TTrayIcon::PopupMenu() const
{
    return FPopupMenu;
}

void TTrayIcon::SetPopupMenu(TPopupMenu* Value)
{
    FPopupMenu = Value;
}

void TTrayIcon::ShowBalloonHint(const String& Title, const String& Text, DWORD Flags)
{
    if (!FAdded)
        return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = FWindow;
    data.uID = IconId();
    // Only the balloon's fields are marked as valid, so the hint and the picture of the icon stay
    // as they are.
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = Flags;
    lstrcpynW(data.szInfoTitle, Title.c_str(), int(std::size(data.szInfoTitle)));
    lstrcpynW(data.szInfo, Text.c_str(), int(std::size(data.szInfo)));
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TTrayIcon::WndProc(TMessage& M)
{
    if (M.Msg == FTaskbarCreated && FTaskbarCreated) {
        // The taskbar restarted and forgot every icon.
        if (FVisible)
            Refresh(NIM_ADD);
        return;
    }
    if (M.Msg != CM_TRAYICON) {
        M.Result = DefWindowProcW(FWindow, M.Msg, M.WParam, M.LParam);
        return;
    }
    POINT p;
    // The notification carries the mouse message in LParam but no position, so the cursor is asked
    // for it, in screen coordinates.
    GetCursorPos(&p);
    TShiftState shift = KeyDataToShiftState(0);
    // A handler may free the icon (the program quitting from its menu, say) or raise: either way it has had
    // its say, and nothing of the icon follows.
    switch (UINT(M.LParam)) {
    case WM_MOUSEMOVE:
        THandlerEntry::Fire({this}, OnMouseMove, this, shift, p.x, p.y);
        break;
    case WM_LBUTTONDOWN:
        // A click is a press followed by a release, both on the icon; the flag carries the press
        // over to WM_LBUTTONUP.
        FClickPending = true;
        THandlerEntry::Fire({this}, OnMouseDown, this, mbLeft, shift, p.x, p.y);
        break;
    case WM_RBUTTONDOWN:
        THandlerEntry::Fire({this}, OnMouseDown, this, mbRight, shift, p.x, p.y);
        break;
    case WM_LBUTTONUP:
        // A false result means the icon may be gone, so not even FClickPending may be read after
        // it.
        if (!THandlerEntry::Fire({this}, OnMouseUp, this, mbLeft, shift, p.x, p.y))
            return;
        // The flag is cleared before OnClick runs, as the handler may free the icon.
        if (std::exchange(FClickPending, false))
            THandlerEntry::Fire({this}, OnClick, this);
        break;
    case WM_RBUTTONUP:
        // The menu opens only after OnMouseUp has come through and left the icon alive; the order
        // of the tests keeps FPopupMenu from being read otherwise.
        if (THandlerEntry::Fire({this}, OnMouseUp, this, mbRight, shift, p.x, p.y) && FPopupMenu &&
            FPopupMenu->AutoPopup) {
            FPopupMenu->PopupComponent = this;
            FPopupMenu->Popup(p.x, p.y);
        }
        break;
    case WM_LBUTTONDBLCLK:
        // A double click arrives as down, up, double click, up. Clearing the flag here keeps the
        // second release from firing OnClick again.
        FClickPending = false;
        THandlerEntry::Fire({this}, OnDblClick, this);
        break;
    case NIN_BALLOONUSERCLICK:
        THandlerEntry::Fire({this}, OnBalloonClick, this);
        break;
    default:
        break;
    }
}
