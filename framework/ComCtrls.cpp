#include "framework/ComCtrls.h"

#include <commctrl.h>

#include <algorithm>

#include "framework/ComponentRef.h"
#include "framework/Exceptions.h"
#include "framework/Forms.h"
#include "framework/ImageList.h"

namespace {

// The tab control's window class lives in comctl32, which registers it on request.
void EnsureTabClass()
{
    static const bool registered = [] {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_TAB_CLASSES};
        return InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)registered;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TCustomTabControl

TCustomTabControl::TCustomTabControl(TComponent* AOwner)
    : TWinControl(AOwner), FCanvas(std::make_unique<TCanvas>())
{
    ControlStyle = csAcceptsControls | csDoubleClicks;
    FWidth = 289;
    FHeight = 193;
    FTabStop = true;
    FParentColor = false;
    FColor = clBtnFace;
}

TCustomTabControl::~TCustomTabControl() = default;

void TCustomTabControl::CreateParams(TCreateParams& P)
{
    TWinControl::CreateParams(P);
    EnsureTabClass();
    P.SubclassOf = WC_TABCONTROLW;
    P.WinClassName = L"TCustomTabControl";
    switch (FStyle) {
    case tsTabs:
        break;
    case tsButtons:
        P.Style |= TCS_BUTTONS;
        break;
    case tsFlatButtons:
        P.Style |= TCS_BUTTONS | TCS_FLATBUTTONS;
        break;
    }
    switch (FTabPosition) {
    case tpTop:
        break;
    case tpBottom:
        P.Style |= TCS_BOTTOM;
        break;
    case tpLeft:
        P.Style |= TCS_VERTICAL;
        break;
    case tpRight:
        P.Style |= TCS_VERTICAL | TCS_RIGHT;
        break;
    }
    // The system lays vertical tabs out only in several rows.
    if (FMultiLine || FTabPosition == tpLeft || FTabPosition == tpRight)
        P.Style |= TCS_MULTILINE;
    if (FTabWidth > 0)
        P.Style |= TCS_FIXEDWIDTH;
    if (FOwnerDraw)
        P.Style |= TCS_OWNERDRAWFIXED;
}

void TCustomTabControl::CreateWnd()
{
    TWinControl::CreateWnd();
    if (FTabWidth > 0 || FTabHeight > 0)
        SendMessageW(FHandle, TCM_SETITEMSIZE, 0, MAKELPARAM(FTabWidth, FTabHeight));
    if (FImages)
        SendMessageW(FHandle, TCM_SETIMAGELIST, 0, LPARAM(FImages->Handle()));
    FillTabs();
}

void TCustomTabControl::StyleChanged()
{
    if (HandleAllocated())
        RecreateWnd();
}

void TCustomTabControl::SetStyle(TTabStyle Value)
{
    if (Value == FStyle)
        return;
    FStyle = Value;
    StyleChanged();
}

void TCustomTabControl::SetTabPosition(TTabPosition Value)
{
    if (Value == FTabPosition)
        return;
    FTabPosition = Value;
    StyleChanged();
}

void TCustomTabControl::SetMultiLine(bool Value)
{
    if (Value == FMultiLine)
        return;
    FMultiLine = Value;
    StyleChanged();
}

void TCustomTabControl::SetTabHeight(int Value)
{
    Value = std::clamp(Value, 0, 0x7FFF);
    if (Value == FTabHeight)
        return;
    FTabHeight = Value;
    StyleChanged();
}

void TCustomTabControl::SetTabWidth(int Value)
{
    Value = std::clamp(Value, 0, 0x7FFF);
    if (Value == FTabWidth)
        return;
    FTabWidth = Value;
    StyleChanged();
}

void TCustomTabControl::SetOwnerDraw(bool Value)
{
    if (Value == FOwnerDraw)
        return;
    FOwnerDraw = Value;
    StyleChanged();
}

void TCustomTabControl::SetImages(TCustomImageList* Value)
{
    if (Value == FImages)
        return;
    ReferTo(*this, FImages, Value);
    if (HandleAllocated()) {
        SendMessageW(FHandle, TCM_SETIMAGELIST, 0, LPARAM(FImages ? FImages->Handle() : nullptr));
        Realign();
        Invalidate();
    }
}

void TCustomTabControl::Notification(TComponent* AComponent, TOperation Operation)
{
    TWinControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FImages) {
        // The list's image handle goes with it; the window must not draw from it any more.
        FImages = nullptr;
        if (HandleAllocated())
            SendMessageW(FHandle, TCM_SETIMAGELIST, 0, 0);
    }
}

void TCustomTabControl::CMFontChanged(TMessage& M)
{
    TWinControl::CMFontChanged(M);
    // The tab strip's height follows the font.
    Realign();
}

int TCustomTabControl::TabCount()
{
    return HandleAllocated() ? int(SendMessageW(FHandle, TCM_GETITEMCOUNT, 0, 0)) : 0;
}

TRect TCustomTabControl::TabRect(int Index)
{
    RECT r{0, 0, 0, 0};
    if (HandleAllocated() && Index >= 0 && Index < TabCount() &&
        SendMessageW(FHandle, TCM_GETITEMRECT, WPARAM(Index), LPARAM(&r)))
        return r;
    return TRect(0, 0, 0, 0);
}

int TCustomTabControl::IndexOfTabAt(int X, int Y)
{
    if (!HandleAllocated())
        return -1;
    TCHITTESTINFO hit{{X, Y}, 0};
    return int(SendMessageW(FHandle, TCM_HITTEST, 0, LPARAM(&hit)));
}

TRect TCustomTabControl::DisplayRect()
{
    RECT r = ClientRect();
    AdjustClientRect(r);
    return r;
}

int TCustomTabControl::RowCount()
{
    return HandleAllocated() ? int(SendMessageW(FHandle, TCM_GETROWCOUNT, 0, 0)) : 0;
}

void TCustomTabControl::AdjustClientRect(RECT& Rect)
{
    if (FHandle) {
        SendMessageW(FHandle, TCM_ADJUSTRECT, FALSE, LPARAM(&Rect));
        // A control too small for its tabs leaves an empty area, never an inverted one.
        Rect.right = std::max(Rect.right, Rect.left);
        Rect.bottom = std::max(Rect.bottom, Rect.top);
    }
}

void TCustomTabControl::SetTabItems(const std::vector<TTabItem>& Items, int Selected)
{
    if (!HandleAllocated())
        return;
    SendMessageW(FHandle, TCM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < Items.size(); ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.pszText = const_cast<wchar_t*>(Items[i].Caption.c_str());
        item.iImage = Items[i].ImageIndex;
        if (SendMessageW(FHandle, TCM_INSERTITEMW, WPARAM(i), LPARAM(&item)) < 0)
            RaiseLastOSError();
    }
    SetSelectedTab(Selected);
    Realign();
    Invalidate();
}

void TCustomTabControl::SetSelectedTab(int Index)
{
    // Selecting by message sends no notifications: only the user's choice is announced.
    if (HandleAllocated())
        SendMessageW(FHandle, TCM_SETCURSEL, WPARAM(Index), 0);
}

String TCustomTabControl::TabCaption(int Index)
{
    if (!HandleAllocated())
        return String();
    wchar_t buffer[260] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = int(std::size(buffer));
    if (!SendMessageW(FHandle, TCM_GETITEMW, WPARAM(Index), LPARAM(&item)))
        return String();
    return item.pszText ? String(item.pszText) : String();
}

bool TCustomTabControl::CanChange()
{
    bool allow = true;
    // A refusal may come as an exception: it belongs to the road that asked (a key, a click), whose entry
    // names the sender and whose watches see a freed control.
    THandlerEntry::Call(OnChanging, this, allow);
    return allow;
}

void TCustomTabControl::Change()
{
    THandlerEntry::Call(OnChange, this);
}

void TCustomTabControl::TabSelected(int)
{
    Change();
}

void TCustomTabControl::DrawTab(int TabIndex, const TRect& Rect, bool Active)
{
    if (OnDrawTab) {
        // The handler owns the tab's picture; should it raise or free the control, the error is told once
        // and the paint ends here.
        THandlerEntry::Fire({this, GetParentForm(this)}, OnDrawTab, this, TabIndex, Rect, Active);
        return;
    }
    FCanvas->FillRect(Rect);
    TRect r = Rect;
    FCanvas->TextRect(r, TabCaption(TabIndex), TTextFormat(tfCenter | tfVerticalCenter | tfSingleLine));
}

void TCustomTabControl::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case CN_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(M.LParam);
        switch (hdr->code) {
        case TCN_SELCHANGING:
            // A non-zero answer keeps the current tab; so does an OnChanging that raised.
            M.Result = TRUE;
            M.Result = CanChange() ? FALSE : TRUE;
            return;
        case TCN_SELCHANGE:
            TabSelected(int(SendMessageW(FHandle, TCM_GETCURSEL, 0, 0)));
            return;
        default:
            break;
        }
        break;
    }
    case CN_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(M.LParam);
        int saved = SaveDC(dis->hDC);
        FCanvas->SetHandle(dis->hDC);
        FCanvas->Font()->Assign(Font());
        FCanvas->Brush()->SetColor(FColor);
        try {
            bool active = int(dis->itemID) == int(SendMessageW(FHandle, TCM_GETCURSEL, 0, 0));
            DrawTab(int(dis->itemID), TRect(dis->rcItem), active);
        } catch (...) {
            FCanvas->SetHandle(nullptr);
            RestoreDC(dis->hDC, saved);
            throw;
        }
        FCanvas->SetHandle(nullptr);
        RestoreDC(dis->hDC, saved);
        M.Result = 1;
        return;
    }
    default:
        break;
    }
    TWinControl::Dispatch(M);
}

// ---------------------------------------------------------------------------------------------------------
// TTabSheet

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner)
{
    ControlStyle = csAcceptsControls | csCaptureMouse | csClickEvents | csDoubleClicks;
    // A sheet shows only while it is its page control's active page.
    FVisible = false;
    FParentColor = false;
    FColor = clBtnFace;
}

TTabSheet::~TTabSheet()
{
    Destroying();
    if (FPageControl) {
        TPageControl* owner = FPageControl;
        FPageControl = nullptr;
        owner->RemovePage(this);
    }
}

void TTabSheet::CreateParams(TCreateParams& P)
{
    TWinControl::CreateParams(P);
    P.WinClassName = L"TTabSheet";
    // Tab navigation walks into the sheet's own controls.
    P.ExStyle |= WS_EX_CONTROLPARENT;
}

void TTabSheet::SetPageControl(TPageControl* Value)
{
    SetParent(Value);
}

void TTabSheet::SetParent(TWinControl* AParent)
{
    if (AParent == FParent)
        return;
    if (FPageControl) {
        TPageControl* old = FPageControl;
        FPageControl = nullptr;
        old->RemovePage(this);
    }
    TWinControl::SetParent(AParent);
    if (auto* pc = dynamic_cast<TPageControl*>(AParent)) {
        FPageControl = pc;
        pc->InsertPage(this);
    }
}

int TTabSheet::PageIndex() const
{
    if (!FPageControl)
        return -1;
    auto& pages = FPageControl->FPages;
    return int(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int Value)
{
    if (FPageControl)
        FPageControl->MovePage(this, Value);
}

int TTabSheet::TabIndex() const
{
    if (!FPageControl || !FTabVisible)
        return -1;
    int index = 0;
    for (TTabSheet* page : FPageControl->FPages) {
        if (page == this)
            return index;
        if (page->FTabVisible)
            ++index;
    }
    return -1;
}

void TTabSheet::SetTabVisible(bool Value)
{
    if (Value == FTabVisible)
        return;
    FTabVisible = Value;
    if (FPageControl)
        FPageControl->FillTabs();
}

void TTabSheet::SetImageIndex(int Value)
{
    if (Value == FImageIndex)
        return;
    FImageIndex = Value;
    if (FPageControl)
        FPageControl->FillTabs();
}

void TTabSheet::CMTextChanged(TMessage& M)
{
    TWinControl::CMTextChanged(M);
    if (FPageControl)
        FPageControl->FillTabs();
}

// ---------------------------------------------------------------------------------------------------------
// TPageControl

TPageControl::TPageControl(TComponent* AOwner) : TCustomTabControl(AOwner) {}

TPageControl::~TPageControl()
{
    Destroying();
    // The sheets are freed with our window's children after this body: they must not report back to a
    // page control that is already gone.
    for (TTabSheet* page : FPages)
        page->FPageControl = nullptr;
    FPages.clear();
    FActivePage = nullptr;
}

void TPageControl::CreateParams(TCreateParams& P)
{
    TCustomTabControl::CreateParams(P);
    P.WinClassName = L"TPageControl";
}

TTabSheet* TPageControl::Pages(int Index) const
{
    if (Index < 0 || Index >= PageCount())
        throw EListError(L"Page index out of bounds (" + std::to_wstring(Index) + L")");
    return FPages[size_t(Index)];
}

int TPageControl::ActivePageIndex() const
{
    return FActivePage ? FActivePage->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int Value)
{
    SetActivePage(Value < 0 ? nullptr : Pages(Value));
}

void TPageControl::SetActivePage(TTabSheet* Value)
{
    if (Value && Value->FPageControl != this)
        throw EInvalidOperation(L"The tab sheet '" + Value->Name() + L"' is not a page of this page control");
    ChangeActivePage(Value);
}

int TPageControl::TabIndex() const
{
    return FActivePage ? FActivePage->TabIndex() : -1;
}

TTabSheet* TPageControl::PageForTab(int TabIndex) const
{
    if (TabIndex < 0)
        return nullptr;
    for (TTabSheet* page : FPages)
        if (page->FTabVisible && TabIndex-- == 0)
            return page;
    return nullptr;
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* CurPage, bool GoForward, bool CheckTabVisible) const
{
    int n = PageCount();
    if (n == 0)
        return nullptr;
    int i = int(std::find(FPages.begin(), FPages.end(), CurPage) - FPages.begin());
    if (i == n)
        i = GoForward ? n - 1 : 0;
    for (int step = 0; step < n; ++step) {
        i = GoForward ? (i + 1) % n : (i - 1 + n) % n;
        if (!CheckTabVisible || FPages[size_t(i)]->FTabVisible)
            return FPages[size_t(i)];
    }
    return nullptr;
}

void TPageControl::SelectNextPage(bool GoForward, bool CheckTabVisible)
{
    TTabSheet* next = FindNextPage(FActivePage, GoForward, CheckTabVisible);
    if (!next || next == FActivePage)
        return;
    // OnChanging may free this page control, its form or the page about to show: then nothing turns. A
    // page that went is no page to show; the user can ask for the next one again.
    TFreeWatch self(this), nextWatch(next);
    if (!CanChange() || self.Gone() || nextWatch.Gone() || next->FPageControl != this)
        return;
    ChangeActivePage(next);
    if (!self.Gone())
        Change();
}

void TPageControl::Dispatch(TMessage& M)
{
    if (M.Msg != CM_DIALOGKEY || M.WParam != VK_TAB || GetKeyState(VK_CONTROL) >= 0) {
        TCustomTabControl::Dispatch(M);
        return;
    }
    // A page control on one of our pages holds the focus more closely: it turns its own pages.
    TFreeWatch self(this);
    TCustomTabControl::Dispatch(M);
    if (self.Gone() || M.Result != 0 || !HandleAllocated())
        return;
    const HWND focus = GetFocus();
    if (!focus || (focus != FHandle && !IsChild(FHandle, focus)))
        return;
    SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
    M.Result = 1;
}

void TPageControl::TabSelected(int TabIndex)
{
    TFreeWatch self(this);
    ChangeActivePage(PageForTab(TabIndex));
    if (!self.Gone())
        Change();
}

void TPageControl::ChangeActivePage(TTabSheet* Page)
{
    TTabSheet* old = FActivePage;
    if (Page != old) {
        // Moving the focus off the old sheet runs the focused control's OnExit, which may free this page
        // control, its form or either sheet, or turn to another page itself.
        TFreeWatch self(this), oldWatch(old);
        FActivePage = Page;
        // The new sheet shows before the old one hides, so the display area never flashes empty.
        if (Page) {
            Page->SetBoundsRect(DisplayRect());
            Page->SetVisible(true);
            if (self.Gone())
                return;
        }
        if (old && !oldWatch.Gone()) {
            // Focus must not stay on a window that is about to be hidden.
            if (old->HandleAllocated()) {
                HWND focus = GetFocus();
                if (focus && (focus == old->Handle() || IsChild(old->Handle(), focus)) && CanFocus())
                    ::SetFocus(Handle());
                if (self.Gone())
                    return;
            }
            if (!oldWatch.Gone() && old != FActivePage)
                old->SetVisible(false);
        }
    }
    SetSelectedTab(TabIndex());
}

void TPageControl::FillTabs()
{
    if (!HandleAllocated())
        return;
    std::vector<TTabItem> items;
    for (TTabSheet* page : FPages)
        if (page->FTabVisible)
            items.push_back({page->Caption(), page->FImageIndex});
    SetTabItems(items, TabIndex());
}

void TPageControl::InsertPage(TTabSheet* Page)
{
    FPages.push_back(Page);
    FillTabs();
    if (!FActivePage)
        ChangeActivePage(Page);
    else
        Page->SetVisible(false);
    Realign();
}

void TPageControl::RemovePage(TTabSheet* Page)
{
    auto it = std::find(FPages.begin(), FPages.end(), Page);
    if (it == FPages.end())
        return;
    if (Page == FActivePage) {
        // The neighbour with a tab takes over; failing that, any other page.
        TTabSheet* next = FindNextPage(Page, true, true);
        if (!next || next == Page)
            next = FindNextPage(Page, true, false);
        if (next == Page)
            next = nullptr;
        ChangeActivePage(next);
    }
    FPages.erase(std::find(FPages.begin(), FPages.end(), Page));
    FillTabs();
}

void TPageControl::MovePage(TTabSheet* Page, int Index)
{
    auto it = std::find(FPages.begin(), FPages.end(), Page);
    if (it == FPages.end())
        return;
    FPages.erase(it);
    Index = std::clamp(Index, 0, PageCount());
    FPages.insert(FPages.begin() + Index, Page);
    FillTabs();
}

void TPageControl::AlignControls(TControl* AControl, RECT& Rect)
{
    TRect display = Rect;
    TCustomTabControl::AlignControls(AControl, Rect);
    // Every sheet, shown or not, covers the display area, so a sheet made active later is already laid out.
    for (TTabSheet* page : FPages)
        page->SetBoundsRect(display);
}
