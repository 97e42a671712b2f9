#include "popup_menus/AdvMenus.h"

#include <functional>

#include "framework/ComponentRef.h"
#include "framework/Forms.h"
#include "popup_menus/AdvMenuPaint.h"

// ---------------------------------------------------------------------------------------------------------
// Style host

IMenuStyleHost* MenuStyleHost(TMenu* Menu)
{
    return dynamic_cast<IMenuStyleHost*>(Menu);
}

IMenuStyleHost* ItemStyleHost(TMenuItem* Item)
{
    if (!Item)
        return nullptr;
    if (Item->Parent())
        return MenuStyleHost(Item->GetParentMenu());
    return MenuStyleHost(dynamic_cast<TMenu*>(Item->Owner()));
}

void RefreshStyledMenu(IMenuStyleHost* Host, bool SizeChanged, bool SizeChangedToo)
{
    if (Host && Host->GetMenu() && (SizeChanged || SizeChangedToo))
        Host->UpdateItems();
}

// ---------------------------------------------------------------------------------------------------------
// Handlers and position

void HookStyledItems(TMenu* Menu, TMenuItem* Item, bool Recursive, bool KeepUserHandlers,
                     const TAdvancedMenuDrawItemEvent& DrawHandler,
                     const TMenuMeasureItemEvent& MeasureHandler)
{
    if (!Menu || (Menu->ComponentState() & csLoading))
        return;
    auto hook = [&](TMenuItem* it) {
        if (!KeepUserHandlers || !it->OnMeasureItem)
            it->OnMeasureItem = MeasureHandler;
        if (!KeepUserHandlers || (!it->OnAdvancedDrawItem && !it->OnDrawItem))
            it->OnAdvancedDrawItem = DrawHandler;
    };
    std::function<void(TMenuItem*)> walk = [&](TMenuItem* parent) {
        for (int i = 0; i < parent->Count(); ++i) {
            TMenuItem* it = parent->Items(i);
            hook(it);
            if (Recursive)
                walk(it);
        }
    };
    if (Item) {
        // Items added under Item since it was hooked need their handlers as well.
        hook(Item);
        if (Recursive)
            walk(Item);
        return;
    }
    walk(Menu->Items());
}

int AdjustedPopupX(TPopupAlignment Alignment, int X, int FirstItemWidth, int DesktopWidth)
{
    int w = FirstItemWidth + MenuWindowStrip;
    switch (Alignment) {
    case paRight:
        if (X - MenuWindowStrip - w >= 0)
            X += MenuWindowStrip;
        break;
    case paLeft:
        if (DesktopWidth <= X + w + 2 * MenuWindowStrip)
            X += MenuWindowStrip;
        break;
    case paCenter:
        X += 8;
        break;
    }
    if (X >= DesktopWidth)
        X = DesktopWidth - 1;
    return X;
}

// ---------------------------------------------------------------------------------------------------------
// TAdvPopupMenu

TAdvPopupMenu::TAdvPopupMenu(TComponent* AOwner) : TPopupMenu(AOwner)
{
    SetOwnerDraw(true);
    FOpacity = 255;
    FUpdateRef = 0;
    FMenuUpdating = false;
    CreateInternalStyler();
    FShowNotes = true;
}

TAdvPopupMenu::~TAdvPopupMenu()
{
    // The component base tells an external styler that its menu goes.
    Destroying();
    FMenuStyler = nullptr;
    delete FInternalMenuStyler;
    FInternalMenuStyler = nullptr;
    FCurrentMenuStyler = nullptr;
}

void TAdvPopupMenu::CreateInternalStyler()
{
    FMenuStyler = nullptr;
    // While loading, the internal styler outlives an external one until Loaded: it serves again.
    if (!FInternalMenuStyler) {
        FInternalMenuStyler = new TCustomAdvMenuStyler(this);
        FInternalMenuStyler->SetName(L"InternalMenuStyler");
    }
    FCurrentMenuStyler = FInternalMenuStyler;
    FInternalMenuStyler->SetMenu(this);
}

void TAdvPopupMenu::SetMenuStyler(TCustomAdvMenuStyler* Value)
{
    if (Value == FMenuStyler)
        return;
    if (FMenuStyler && FMenuStyler != FInternalMenuStyler) {
        // The dropped styler must not keep pointing at this menu once the two are no longer linked.
        if (FMenuStyler->Menu() == this)
            FMenuStyler->SetMenu(nullptr);
        FMenuStyler->RemoveFreeNotification(this);
    }
    if (Value) {
        if (FInternalMenuStyler && !(ComponentState() & csLoading)) {
            delete FInternalMenuStyler;
            FInternalMenuStyler = nullptr;
        }
        FMenuStyler = Value;
        FCurrentMenuStyler = Value;
        Value->FreeNotification(this);
        FCurrentMenuStyler->SetMenu(this);
        return;
    }
    // A new internal styler attaches itself.
    CreateInternalStyler();
}

void TAdvPopupMenu::SetDisabledImages(TCustomImageList* Value)
{
    ReferTo(*this, FDisabledImages, Value);
}

String TAdvPopupMenu::Version() const
{
    uint32_t v = uint32_t(GetVersionNumber());
    return IntToStr(int(v >> 24)) + L"." + IntToStr(int((v >> 16) & 0xFF)) + L"." +
           IntToStr(int((v >> 8) & 0xFF)) + L"." + IntToStr(int(v & 0xFF));
}

void TAdvPopupMenu::HookItems(TMenuItem* Item)
{
    // The root item stands for the whole menu.
    if (Item == Items())
        Item = nullptr;
    HookStyledItems(
        this, Item, true, true,
        [this](TObject* Sender, TCanvas* ACanvas, TRect ARect, TOwnerDrawState State) {
            AdvancedDrawItem(Sender, ACanvas, ARect, State);
        },
        [this](TObject* Sender, TCanvas* ACanvas, int& Width, int& Height) {
            ExpandItemWidth(Sender, ACanvas, Width, Height);
        });
}

void TAdvPopupMenu::Loaded()
{
    // The base clears the loading flag, so the items get their handlers here.
    TPopupMenu::Loaded();
    SetOwnerDraw(true);
    HookItems(nullptr);
    if (FInternalMenuStyler && FInternalMenuStyler != FCurrentMenuStyler) {
        delete FInternalMenuStyler;
        FInternalMenuStyler = nullptr;
    }
}

void TAdvPopupMenu::Notification(TComponent* AComponent, TOperation Operation)
{
    TPopupMenu::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    // Both references read as empty already; the user's styler gone, the menu paints with its own again.
    if (FMenuStyler.SetTo(AComponent)) {
        FMenuStyler = nullptr;
        FCurrentMenuStyler = nullptr;
        if (!(ComponentState() & csDestroying) && AComponent->Owner() != this)
            CreateInternalStyler();
    }
    if (AComponent == FInternalMenuStyler) {
        if (FCurrentMenuStyler.SetTo(FInternalMenuStyler))
            FCurrentMenuStyler = nullptr;
        FInternalMenuStyler = nullptr;
    }
    if (AComponent == FDisabledImages)
        FDisabledImages = nullptr;
}

void TAdvPopupMenu::MenuChanged(TObject* Sender, TMenuItem* Source, bool Rebuild)
{
    // While updating, the items keep their handlers until EndUpdate installs them on everything; a refresh
    // without re-measuring changes nothing for a pop-up.
    if (!FMenuUpdating)
        HookItems(Source);
    TPopupMenu::MenuChanged(Sender, Source, Rebuild);
}

void TAdvPopupMenu::BeginUpdate()
{
    FMenuUpdating = true;
    ++FUpdateRef;
}

void TAdvPopupMenu::EndUpdate()
{
    if (FUpdateRef > 0)
        --FUpdateRef;
    if (FUpdateRef == 0) {
        HookItems(nullptr);
        FMenuUpdating = false;
    }
}

void TAdvPopupMenu::ExpandItemWidth(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (item)
        MeasureStyledItem(item, ACanvas, Width, Height, IsSideBarShown(item));
}

void TAdvPopupMenu::AdvancedDrawItem(TObject* Sender, TCanvas* ACanvas, TRect ARect, TOwnerDrawState State)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item)
        return;
    TRect r = ARect;
    r.right -= MenuWindowStrip;
    PaintStyledItem(item, ACanvas, r, State, IsSideBarShown(item));
}

void TAdvPopupMenu::Popup(int X, int Y)
{
    if (Items()->Count() == 0) {
        ShowAt(X, Y);
        return;
    }
    // The measuring below runs the first item's OnMeasureItem, which may free the menu (or the form that
    // owns it): then there is nothing left to show.
    const TComponentRef<TAdvPopupMenu> self = this;
    Handle();
    TMenuItem* first = Items()->Items(0);
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ODT_MENU;
    mis.itemID = first->Command();
    mis.itemWidth = 10;
    mis.itemHeight = 10;
    SendMessageW(PopupListWindow(), WM_MEASUREITEM, 0, LPARAM(&mis));
    if (!self)
        return;
    X = AdjustedPopupX(Alignment, X, int(mis.itemWidth), Screen->DesktopWidth());
    self->ShowAt(X, Y);
}

void TAdvPopupMenu::ShowAt(int X, int Y)
{
    TPopupMenu::Popup(X, Y);
}

void TAdvPopupMenu::PopupAtCursor()
{
    POINT p{};
    GetCursorPos(&p);
    Popup(TPoint(p));
}

// ---------------------------------------------------------------------------------------------------------
// Framing the open pop-up window

namespace {

int ItemLevel(TMenuItem* Item)
{
    int level = -1;
    for (TMenuItem* p = Item->Parent(); p; p = p->Parent())
        ++level;
    return level;
}

// Whether the item's menu level opens to the right of its entry in the level above.
bool OpensToRight(TMenuItem* Item)
{
    TMenuItem* parent = Item->Parent();
    if (!parent || !parent->Parent())
        return true;
    if (!parent->Visible())
        return false;
    TMenuItem* grand = parent->Parent();
    HMENU above = grand->Handle();
    HMENU own = parent->Handle();
    if (!above || !own)
        return true;
    // The parent's position in the built menu counts only visible entries.
    int pos = 0;
    for (int i = 0; i < grand->Count() && grand->Items(i) != parent; ++i)
        if (grand->Items(i)->Visible())
            ++pos;
    RECT first{}, entry{};
    if (!GetMenuItemRect(nullptr, own, 0, &first) || IsRectEmpty(&first))
        return true;
    if (!GetMenuItemRect(nullptr, above, UINT(pos), &entry))
        return true;
    return first.left > entry.left || (first.left == entry.left && first.right > entry.right);
}

class TWindowDC {
public:
    explicit TWindowDC(HWND Wnd) : FWnd(Wnd), FDC(GetWindowDC(Wnd)) {}
    ~TWindowDC()
    {
        if (FDC)
            ReleaseDC(FWnd, FDC);
    }
    TWindowDC(const TWindowDC&) = delete;
    TWindowDC& operator=(const TWindowDC&) = delete;
    HDC Handle() const { return FDC; }

private:
    HWND FWnd;
    HDC FDC;
};

} // namespace

void PaintMenuWindowFrame(TMenuItem* Item, TCanvas* Canvas)
{
    if (!Item || !Canvas)
        return;
    HWND wnd = WindowFromDC(Canvas->Handle());
    if (!wnd || !IsWindow(wnd))
        return;
    TMenu* menu = Item->GetParentMenu();
    if (!menu)
        menu = dynamic_cast<TMenu*>(Item->Owner());
    IMenuStyleHost* host = ItemStyleHost(Item);
    if (!host || !menu || wnd == menu->WindowHandle())
        return;
    bool popup = dynamic_cast<TPopupMenu*>(menu) != nullptr;
    if (!popup && Item->Parent() && !Item->Parent()->Parent())
        return; // a top-level entry of a menu bar
    TCustomAdvMenuStyler* styler = host->GetCurrentMenuStyler();
    if (!styler)
        return;

    RECT wr{};
    GetWindowRect(wnd, &wr);
    int width = wr.right - wr.left, height = wr.bottom - wr.top;
    int level = ItemLevel(Item) + (popup ? 1 : 0);
    bool right = level >= 2 ? OpensToRight(Item) : true;

    if (WNDPROC(GetWindowLongPtrW(wnd, GWLP_WNDPROC)) != MenuWindowProc) {
        SetWindowLongPtrW(wnd, GWLP_USERDATA, GetWindowLongPtrW(wnd, GWLP_WNDPROC));
        SetWindowLongPtrW(wnd, GWLP_WNDPROC, LONG_PTR(&MenuWindowProc));
        HRGN rgn = CreateRectRgn(1, 1, width - 1 - MenuWindowStrip, height - 1);
        // The window owns the region from here on.
        if (!SetWindowRgn(wnd, rgn, TRUE))
            DeleteObject(rgn);
        int x = wr.left, y = wr.top;
        if (level == 1) {
            x -= 1;
            y -= 2;
        } else if (level >= 2) {
            x += right ? 3 - MenuWindowStrip : 3 + MenuWindowStrip;
        }
        if (x != wr.left || y != wr.top) {
            // The move happens in the middle of the window's first paint: what was painted before it lands
            // offset, so nothing is copied along and the whole window is painted again once it stands.
            SetWindowPos(wnd, nullptr, x, y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
            RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
        }
    }

    // Every level is clipped the same way, so every level is framed where its clip ends.
    TRect f(1, 1, width - 1 - MenuWindowStrip, height - 1);

    TWindowDC dc(wnd);
    if (!dc.Handle())
        return;
    TCanvas frame;
    frame.SetHandle(dc.Handle());
    frame.Brush()->SetStyle(bsSolid);
    frame.Brush()->SetColor(styler->MenuBorderColor());
    frame.FrameRect(f);
    TRect inner(f.left + 1, f.top + 1, f.right - 1, f.bottom - 1);
    frame.Brush()->SetColor(styler->Background()->Color());
    frame.FrameRect(inner);
    frame.SetHandle(nullptr);
}

LRESULT CALLBACK MenuWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == WM_ERASEBKGND)
        return 1;
    auto old = WNDPROC(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
    if ((Msg == WM_SHOWWINDOW && WParam == 0) || Msg == WM_CLOSE || Msg == WM_DESTROY) {
        // The system reuses its menu windows: every showing starts unhooked and unclipped.
        SetWindowRgn(Wnd, nullptr, TRUE);
        if (old) {
            SetWindowLongPtrW(Wnd, GWLP_WNDPROC, LONG_PTR(old));
            SetWindowLongPtrW(Wnd, GWLP_USERDATA, 0);
        }
    }
    if (!old)
        return DefWindowProcW(Wnd, Msg, WParam, LParam);
    return CallWindowProcW(old, Wnd, Msg, WParam, LParam);
}

// ---------------------------------------------------------------------------------------------------------
// Menu animation

TMenuAnimationAccess SystemMenuAnimation()
{
    return {[](BOOL& Value) { return SystemParametersInfoW(SPI_GETMENUANIMATION, 0, &Value, 0) != FALSE; },
            [](BOOL Value, UINT WinIniFlags) {
                SystemParametersInfoW(SPI_SETMENUANIMATION, 0, reinterpret_cast<void*>(intptr_t(Value)),
                                      WinIniFlags);
            }};
}

// The change is announced but not written to the user's profile: it lasts as long as the program.
TMenuAnimationSwitch::TMenuAnimationSwitch(TMenuAnimationAccess Access) : FAccess(std::move(Access))
{
    FRead = FAccess.Get(FSaved);
    FAccess.Set(FALSE, SPIF_SENDCHANGE);
}

TMenuAnimationSwitch::~TMenuAnimationSwitch()
{
    // Without a reading there is nothing sound to put back.
    if (FRead)
        FAccess.Set(FSaved, SPIF_SENDCHANGE);
}
