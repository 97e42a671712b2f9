// The tool bar and the status bar over comctl32's windows. Both rebuild the window's items from their own
// lists whenever those change, so the lists are the truth and the window only shows them.

#include "framework/ComCtrlsBars.h"

#include <commctrl.h>

#include "framework/ComponentRef.h"
#include "framework/Exceptions.h"
#include "framework/Forms.h"
#include "framework/ImageList.h"
#include "framework/Menus.h"

namespace {

// Keeps lists of tool buttons and status panels, turns them into comctl32 window items, and routes
// the window's notifications back to those objects. A button or panel setter that changes the
// display stores its value, then has its bar rebuild the items or, for a button's plain state,
// send just that state. Without a window nothing is sent; CreateWnd does the first fill. On the
// way back, Dispatch maps a command id or part number to a list index, so window and list must
// keep the same order. A tool bar merely points to its buttons, while a status bar owns its
// panels.
void EnsureBarClasses()
{
    // The static's initializer runs on the first call only, so both bars can call this before each
    // window creation at no cost.
    static const bool registered = [] {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_BAR_CLASSES};
        return InitCommonControlsEx(&icc) != FALSE;
    }();
    (void)registered;
}

// The window identifies a button by command id: its place in the bar plus one.
int CommandOf(int Index)
{
    // The third button, index 2, gets id 3; Dispatch subtracts one to get back to index 2. Both
    // directions must change together.
    return Index + 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TToolButton

TToolButton::TToolButton(TComponent* AOwner) : TComponent(AOwner) {}

// Leaving the bar here takes the pointer out of its list, and the window's copy of it goes with
// the rebuild. If the bar died first, FToolBar is already null and nothing happens.
TToolButton::~TToolButton()
{
    SetToolBar(nullptr);
}

// The old bar lets go before the new one takes the button, so a button is never in two lists. A
// button joins at the end of its new bar.
void TToolButton::SetToolBar(TToolBar* Value)
{
    if (Value == FToolBar)
        return;
    if (FToolBar)
        FToolBar->RemoveButton(this);
    if (Value)
        Value->InsertButton(this);
}

// Searches the bar's list each time, so the answer stays right after other buttons come and go. -1
// means the button is in no bar.
int TToolButton::Index() const
{
    if (!FToolBar)
        return -1;
    for (size_t i = 0; i < FToolBar->FButtons.size(); ++i)
        if (FToolBar->FButtons[i] == this)
            return int(i);
    return -1;
}

// For changes that need the items built anew: style, caption, image and visibility. Down, enabled,
// marked and indeterminate go through ButtonChanged instead, which touches one button and keeps
// the rest.
void TToolButton::Changed()
{
    if (FToolBar)
        FToolBar->UpdateButtons();
}

void TToolButton::SetStyle(TToolButtonStyle Value)
{
    if (Value != FStyle) {
        FStyle = Value;
        Changed();
    }
}

void TToolButton::SetCaption(const String& Value)
{
    if (Value != FCaption) {
        FCaption = Value;
        Changed();
    }
}

void TToolButton::SetImageIndex(int Value)
{
    if (Value != FImageIndex) {
        FImageIndex = Value;
        Changed();
    }
}

void TToolButton::SetDown(bool Value)
{
    if (Value != FDown) {
        FDown = Value;
        if (FToolBar)
            FToolBar->ButtonChanged(this);
    }
}

void TToolButton::SetEnabled(bool Value)
{
    if (Value != FEnabled) {
        FEnabled = Value;
        if (FToolBar)
            FToolBar->ButtonChanged(this);
    }
}

void TToolButton::SetVisible(bool Value)
{
    if (Value != FVisible) {
        FVisible = Value;
        Changed();
    }
}

void TToolButton::SetMarked(bool Value)
{
    if (Value != FMarked) {
        FMarked = Value;
        if (FToolBar)
            FToolBar->ButtonChanged(this);
    }
}

void TToolButton::SetIndeterminate(bool Value)
{
    if (Value != FIndeterminate) {
        FIndeterminate = Value;
        if (FToolBar)
            FToolBar->ButtonChanged(this);
    }
}

TPopupMenu* TToolButton::DropdownMenu() const
{
    return FDropdownMenu;
}

void TToolButton::SetDropdownMenu(TPopupMenu* Value)
{
    FDropdownMenu = Value;
}

// In client coordinates of the bar. Empty when the button has no bar, the bar has no window, or
// the window gives no rectangle, as for a hidden button.
TRect TToolButton::BoundsRect() const
{
    const int i = Index();
    if (i < 0 || !FToolBar->HandleAllocated())
        return TRect();
    RECT r{};
    if (!SendMessageW(FToolBar->FHandle, TB_GETITEMRECT, WPARAM(i), LPARAM(&r)))
        return TRect();
    return TRect(r);
}

void TToolButton::Click()
{
    // The last thing the command does: whatever the handler did, nothing of the button follows.
    THandlerEntry::Fire({this, FToolBar}, OnClick, this);
}

// ---------------------------------------------------------------------------------------------------------
// TToolBar

TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner), FCanvas(std::make_unique<TCanvas>())
{
    ControlStyle = csDoubleClicks;
    FWidth = 150;
    FHeight = 29;
    FParentColor = false;
    FColor = clBtnFace;
}

// The buttons are not the bar's to delete. Their back pointers are cleared so that a button living
// longer does not call into a dead bar, and the list is emptied before SetImages, whose rebuild
// then has no buttons to add.
TToolBar::~TToolBar()
{
    for (TToolButton* b : FButtons)
        b->FToolBar = nullptr;
    FButtons.clear();
    SetImages(nullptr);
}

// The item data is compared with the listed buttons and never followed as a pointer itself, so a
// value that matches no current button gives nullptr.
TToolButton* TToolBar::ButtonOfData(DWORD_PTR Data) const
{
    for (TToolButton* b : FButtons)
        if (DWORD_PTR(b) == Data)
            return b;
    return nullptr;
}

// Expects a button that is in no bar; SetToolBar sees to that by removing it from the old one
// first.
void TToolBar::InsertButton(TToolButton* Button)
{
    Button->FToolBar = this;
    FButtons.push_back(Button);
    UpdateButtons();
}

void TToolBar::RemoveButton(TToolButton* Button)
{
    Button->FToolBar = nullptr;
    std::erase(FButtons, Button);
    UpdateButtons();
}

// The style bit is read in CreateParams, so an existing window has to be re-created, and CreateWnd
// then refills it. Without a window the value simply waits for the first creation. SetList works
// the same way.
void TToolBar::SetFlat(bool Value)
{
    if (Value != FFlat) {
        FFlat = Value;
        if (HandleAllocated())
            RecreateWnd();
    }
}

void TToolBar::SetList(bool Value)
{
    if (Value != FList) {
        FList = Value;
        if (HandleAllocated())
            RecreateWnd();
    }
}

void TToolBar::SetShowCaptions(bool Value)
{
    if (Value != FShowCaptions) {
        FShowCaptions = Value;
        UpdateButtons();
    }
}

void TToolBar::SetImages(TCustomImageList* Value)
{
    if (Value == FImages)
        return;
    ReferTo(*this, FImages, Value);
    UpdateButtons();
}

void TToolBar::SetButtonSize(int AWidth, int AHeight)
{
    FButtonWidth = AWidth;
    FButtonHeight = AHeight;
    UpdateButtons();
}

void TToolBar::Notification(TComponent* AComponent, TOperation Operation)
{
    TWinControl::Notification(AComponent, Operation);
    // The pointer must be cleared before the rebuild, or UpdateButtons would ask the departing
    // image list for its handle and size.
    if (Operation == opRemove && AComponent == FImages) {
        FImages = nullptr;
        UpdateButtons();
    }
}

void TToolBar::CreateParams(TCreateParams& P)
{
    TWinControl::CreateParams(P);
    // The window class has to be registered by comctl32 before it can be named as the class to
    // subclass.
    EnsureBarClasses();
    P.SubclassOf = TOOLBARCLASSNAMEW;
    P.WinClassName = L"TToolBar";
    // The framework places the bar; the window neither moves nor sizes itself.
    P.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE | CCS_NODIVIDER;
    if (FFlat)
        P.Style |= TBSTYLE_FLAT;
    if (FList)
        P.Style |= TBSTYLE_LIST;
}

void TToolBar::CreateWnd()
{
    TWinControl::CreateWnd();
    // The tool bar must know the size of TBBUTTON before any button is added, so this comes ahead
    // of UpdateButtons.
    SendMessageW(FHandle, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // Gives tbsDropDown buttons a separate arrow. A click on the arrow arrives as TBN_DROPDOWN,
    // while a click on the button's face arrives as an ordinary command.
    SendMessageW(FHandle, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
    UpdateButtons();
}

// Builds the complete state, since TB_SETSTATE replaces all the bits at once. Visibility is the
// one turned around: the window has a bit for hidden, none for shown.
static DWORD ButtonStateBits(const TToolButton* B)
{
    DWORD s = 0;
    if (B->Enabled())
        s |= TBSTATE_ENABLED;
    if (B->Down())
        s |= TBSTATE_CHECKED;
    if (B->Marked())
        s |= TBSTATE_MARKED;
    if (B->Indeterminate())
        s |= TBSTATE_INDETERMINATE;
    if (!B->Visible())
        s |= TBSTATE_HIDDEN;
    return s;
}

// Deletes all the window's buttons and adds them again from FButtons. Command ids are given out
// anew by position, so an id is valid only until the next rebuild.
void TToolBar::UpdateButtons()
{
    if (!HandleAllocated())
        return;
    const int old = int(SendMessageW(FHandle, TB_BUTTONCOUNT, 0, 0));
    // Going from the last to the first keeps the remaining indexes valid while buttons are
    // deleted.
    for (int i = old - 1; i >= 0; --i)
        SendMessageW(FHandle, TB_DELETEBUTTON, WPARAM(i), 0);
    SendMessageW(FHandle, TB_SETIMAGELIST, 0, LPARAM(FImages ? FImages->Handle() : nullptr));
    // Without images the window would shrink its buttons to their padding: the bar's button size rules.
    if (FImages)
        SendMessageW(FHandle, TB_SETBITMAPSIZE, 0, MAKELPARAM(FImages->Width(), FImages->Height()));
    else
        SendMessageW(FHandle, TB_SETBITMAPSIZE, 0, MAKELPARAM(16, 15));
    SendMessageW(FHandle, TB_SETBUTTONSIZE, 0, MAKELPARAM(FButtonWidth, FButtonHeight));
    std::vector<TBBUTTON> buttons(FButtons.size());
    for (size_t i = 0; i < FButtons.size(); ++i) {
        const TToolButton* b = FButtons[i];
        TBBUTTON& t = buttons[i];
        // Separators use up an id too, so id minus one remains the index in FButtons for the
        // buttons after them.
        t.idCommand = CommandOf(int(i));
        t.fsState = BYTE(ButtonStateBits(b));
        // CustomDraw gets this value back as the item's lItemlParam and looks the button up with
        // ButtonOfData.
        t.dwData = DWORD_PTR(b);
        // -1 stands for no text; it is replaced below only when captions are shown and this one is
        // not empty.
        t.iString = -1;
        switch (b->Style()) {
        case tbsSeparator:
        case tbsDivider:
            t.fsStyle = BTNS_SEP;
            t.iBitmap = 8; // a separator's width
            // For a separator iBitmap is a width, not an image, so the image and caption steps
            // below must be skipped.
            continue;
        case tbsCheck:
            t.fsStyle = BTNS_CHECK;
            break;
        case tbsDropDown:
            t.fsStyle = BTNS_DROPDOWN;
            break;
        default:
            t.fsStyle = BTNS_BUTTON;
            break;
        }
        t.iBitmap = FImages && b->ImageIndex() >= 0 ? b->ImageIndex() : I_IMAGENONE;
        // The text pointer is taken from the button's own field, which is still there when
        // TB_ADDBUTTONSW reads it after the loop.
        if (FShowCaptions && !b->Caption().empty())
            t.iString = INT_PTR(b->FCaption.c_str());
    }
    if (!buttons.empty())
        SendMessageW(FHandle, TB_ADDBUTTONSW, WPARAM(buttons.size()), LPARAM(buttons.data()));
    SendMessageW(FHandle, TB_SETBUTTONSIZE, 0, MAKELPARAM(FButtonWidth, FButtonHeight));
    // Lays the buttons out again at that size; the bar keeps its bounds (CCS_NORESIZE).
    SendMessageW(FHandle, TB_AUTOSIZE, 0, 0);
    Invalidate();
}

// Updates one button in place. The window's button must already exist under the id that its
// present index gives, which holds because adding and removing both rebuild.
void TToolBar::ButtonChanged(TToolButton* Button)
{
    const int i = Button->Index();
    if (i < 0 || !HandleAllocated())
        return;
    SendMessageW(FHandle, TB_SETSTATE, WPARAM(CommandOf(i)), MAKELPARAM(ButtonStateBits(Button), 0));
}

// Opens the menu at the button's lower left corner, turned into screen coordinates for Popup.
// CN_DROPDOWNCLOSED is performed whether or not there was a menu to show.
void TToolBar::DropDown(TToolButton* Button)
{
    if (TPopupMenu* menu = Button->DropdownMenu()) {
        RECT r{};
        SendMessageW(FHandle, TB_GETITEMRECT, WPARAM(Button->Index()), LPARAM(&r));
        POINT p{r.left, r.bottom};
        ::ClientToScreen(FHandle, &p);
        menu->Popup(p.x, p.y);
    }
    Perform(CN_DROPDOWNCLOSED, 0, 0);
}

// Answers the window's paint stages through M.Result. The bar's own stage comes first, and its
// answer decides whether the window asks about single buttons at all.
void TToolBar::CustomDraw(TMessage& M)
{
    auto* cd = reinterpret_cast<NMTBCUSTOMDRAW*>(M.LParam);
    M.Result = CDRF_DODEFAULT;
    switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: {
        bool defaultDraw = true;
        if (OnAdvancedCustomDraw) {
            // The canvas lends the system's context only for the call; a handler that raised or freed the
            // bar ends the bar's part of the paint.
            TFreeWatch self(this);
            FCanvas->SetHandle(cd->nmcd.hdc);
            const bool goOn = THandlerEntry::Fire({this, GetParentForm(this)}, OnAdvancedCustomDraw, this,
                                                  TRect(cd->nmcd.rc), cdPrePaint, defaultDraw);
            // After a handler has freed the bar, FCanvas is gone as well, so nothing of the bar
            // may be touched, not even to take the context back.
            if (self.Gone())
                return;
            FCanvas->SetHandle(nullptr);
            if (!goOn) {
                M.Result = CDRF_SKIPDEFAULT;
                return;
            }
        }
        // Buttons are still asked for when the bar's own drawing was taken over.
        if (OnAdvancedCustomDrawButton)
            M.Result = CDRF_NOTIFYITEMDRAW;
        else if (!defaultDraw)
            M.Result = CDRF_SKIPDEFAULT;
        return;
    }
    case CDDS_ITEMPREPAINT: {
        // A button that is not in the list, or no handler, leaves the default answer set at the
        // top, and the window draws the button itself.
        TToolButton* b = ButtonOfData(cd->nmcd.lItemlParam);
        if (!b || !OnAdvancedCustomDrawButton)
            return;
        const UINT s = cd->nmcd.uItemState;
        TCustomDrawState state = 0;
        if (s & CDIS_SELECTED)
            state |= cdsSelected;
        if (s & CDIS_GRAYED)
            state |= cdsGrayed;
        if (s & CDIS_DISABLED)
            state |= cdsDisabled;
        if (s & CDIS_CHECKED)
            state |= cdsChecked;
        if (s & CDIS_FOCUS)
            state |= cdsFocused;
        if (s & CDIS_HOT)
            state |= cdsHot;
        if (s & CDIS_MARKED)
            state |= cdsMarked;
        if (s & CDIS_INDETERMINATE)
            state |= cdsIndeterminate;
        TTBCustomDrawFlags flags = 0;
        bool defaultDraw = true;
        TFreeWatch self(this);
        FCanvas->SetHandle(cd->nmcd.hdc);
        const bool goOn = THandlerEntry::Fire({b, this}, OnAdvancedCustomDrawButton, this, b, state,
                                              cdPrePaint, flags, defaultDraw);
        if (self.Gone())
            return;
        FCanvas->SetHandle(nullptr);
        // Either a failed handler or one that cleared defaultDraw stops the window's drawing. The
        // flags matter only when the window still draws the button.
        if (!goOn || !defaultDraw) {
            M.Result = CDRF_SKIPDEFAULT;
            return;
        }
        // The flags adjust the window's own drawing and can be combined: tbNoEdges with tbNoOffset
        // returns both TBCDRF_NOEDGES and TBCDRF_NOOFFSET.
        LRESULT r = CDRF_DODEFAULT;
        if (flags & tbNoEdges)
            r |= TBCDRF_NOEDGES;
        if (flags & tbHiliteHotTrack)
            r |= TBCDRF_HILITEHOTTRACK;
        if (flags & tbNoOffset)
            r |= TBCDRF_NOOFFSET;
        if (flags & tbNoMark)
            r |= TBCDRF_NOMARK;
        if (flags & tbNoEtchedEffect)
            r |= TBCDRF_NOETCHEDEFFECT;
        M.Result = r;
        return;
    }
    default:
        return;
    }
}

void TToolBar::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case CN_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(M.LParam);
        if (hdr->code == NM_CUSTOMDRAW) {
            CustomDraw(M);
            return;
        }
        if (hdr->code == TBN_DROPDOWN) {
            // iItem is the command id, not the position. The range check drops ids that belong to
            // no button in the list.
            const int i = reinterpret_cast<NMTOOLBARW*>(M.LParam)->iItem - 1;
            if (i >= 0 && i < ButtonCount())
                DropDown(FButtons[size_t(i)]);
            M.Result = TBDDRET_DEFAULT;
            return;
        }
        break;
    }
    case WM_SETFONT:
        // A new font makes the window size its buttons anew: the bar's button size is given back.
        TWinControl::Dispatch(M);
        SendMessageW(FHandle, TB_SETBUTTONSIZE, 0, MAKELPARAM(FButtonWidth, FButtonHeight));
        SendMessageW(FHandle, TB_AUTOSIZE, 0, 0);
        return;
    case CN_COMMAND: {
        const int i = int(LOWORD(M.WParam)) - 1;
        if (i >= 0 && i < ButtonCount()) {
            TToolButton* b = FButtons[size_t(i)];
            // The window has already toggled a check button by now. FDown is copied from it
            // directly, because SetDown would send the same state back; it is done before Click so
            // the handler sees the new value.
            if (b->Style() == tbsCheck)
                b->FDown = SendMessageW(FHandle, TB_ISBUTTONCHECKED, M.WParam & 0xFFFF, 0) != 0;
            b->Click();
        }
        return;
    }
    default:
        break;
    }
    TWinControl::Dispatch(M);
}

// ---------------------------------------------------------------------------------------------------------
// TStatusPanel, TStatusPanels

int TStatusPanel::Index() const
{
    return FBar->Panels()->IndexOf(this);
}

void TStatusPanel::SetText(const String& Value)
{
    if (Value != FText) {
        FText = Value;
        FBar->UpdatePanels();
    }
}

void TStatusPanel::SetWidth(int Value)
{
    if (Value != FWidth) {
        FWidth = Value;
        FBar->UpdatePanels();
    }
}

void TStatusPanel::SetStyle(TStatusPanelStyle Value)
{
    if (Value != FStyle) {
        FStyle = Value;
        FBar->UpdatePanels();
    }
}

void TStatusPanel::SetAlignment(TAlignment Value)
{
    if (Value != FAlignment) {
        FAlignment = Value;
        FBar->UpdatePanels();
    }
}

// The panels are held by pointer, so the returned address stays valid when later additions make
// the list grow. It ends with Clear or the bar.
TStatusPanel* TStatusPanels::Add()
{
    FItems.push_back(std::make_unique<TStatusPanel>(FBar));
    FBar->UpdatePanels();
    return FItems.back().get();
}

TStatusPanel* TStatusPanels::Items(int Index) const
{
    // With three panels, 0 to 2 are accepted; 3 and -1 raise.
    if (Index < 0 || Index >= Count())
        throw EListError(L"List index out of bounds (" + std::to_wstring(Index) + L")");
    return FItems[size_t(Index)].get();
}

int TStatusPanels::IndexOf(const TStatusPanel* Panel) const
{
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == Panel)
            return int(i);
    return -1;
}

// Destroys the panels, so pointers to them end here. The list is emptied first so that the update
// finds a count of 0 and goes back to a single part.
void TStatusPanels::Clear()
{
    FItems.clear();
    FBar->UpdatePanels();
}

// ---------------------------------------------------------------------------------------------------------
// TStatusBar

TStatusBar::TStatusBar(TComponent* AOwner)
    : TWinControl(AOwner), FPanels(std::make_unique<TStatusPanels>(this)),
      FCanvas(std::make_unique<TCanvas>())
{
    ControlStyle = csOpaque;
    FWidth = 150;
    FHeight = 19;
    FParentColor = false;
    FColor = clBtnFace;
}

TStatusBar::~TStatusBar() = default;

void TStatusBar::SetSimplePanel(bool Value)
{
    if (Value != FSimplePanel) {
        FSimplePanel = Value;
        UpdatePanels();
    }
}

void TStatusBar::SetSimpleText(const String& Value)
{
    if (Value != FSimpleText) {
        FSimpleText = Value;
        UpdatePanels();
    }
}

// A negative width is ignored. SWP_FRAMECHANGED makes the window recalculate its client area,
// which brings WM_NCCALCSIZE to Dispatch, where the border is taken off.
void TStatusBar::SetBorderWidth(int Value)
{
    if (Value != FBorderWidth && Value >= 0) {
        FBorderWidth = Value;
        if (HandleAllocated())
            SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                         SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void TStatusBar::CreateParams(TCreateParams& P)
{
    TWinControl::CreateParams(P);
    EnsureBarClasses();
    P.SubclassOf = STATUSCLASSNAMEW;
    P.WinClassName = L"TStatusBar";
    P.Style |= CCS_NOPARENTALIGN | CCS_NORESIZE;
}

void TStatusBar::CreateWnd()
{
    TWinControl::CreateWnd();
    if (FBorderWidth > 0)
        SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    UpdatePanels();
}

// Shows one of three forms: the simple text alone, one undivided part with the simple text when
// there are no panels, or a part for each panel. Any change to a panel sends all of them again.
void TStatusBar::UpdatePanels()
{
    if (!HandleAllocated())
        return;
    if (FSimplePanel) {
        SendMessageW(FHandle, SB_SIMPLE, TRUE, 0);
        SendMessageW(FHandle, SB_SETTEXTW, SB_SIMPLEID, LPARAM(FSimpleText.c_str()));
        // The window's text is that of its first part; a simple bar shows it as the window's text too.
        SendMessageW(FHandle, SB_SETTEXTW, 0, LPARAM(FSimpleText.c_str()));
        Invalidate();
        return;
    }
    SendMessageW(FHandle, SB_SIMPLE, FALSE, 0);
    const int n = FPanels->Count();
    if (n == 0) {
        // An edge of -1 extends the part to the window's right end.
        const int whole = -1;
        SendMessageW(FHandle, SB_SETPARTS, 1, LPARAM(&whole));
        SendMessageW(FHandle, SB_SETTEXTW, 0, LPARAM(FSimpleText.c_str()));
        Invalidate();
        return;
    }
    std::vector<int> edges(static_cast<size_t>(n));
    int right = 0;
    for (int i = 0; i < n; ++i) {
        // The window wants right edges, not widths. Widths of 50, 80 and 100 give the edges 50,
        // 130 and -1, so the last panel fills the rest and its own width has no effect.
        right += FPanels->Items(i)->Width();
        edges[size_t(i)] = i == n - 1 ? -1 : right;
    }
    SendMessageW(FHandle, SB_SETPARTS, WPARAM(n), LPARAM(edges.data()));
    for (int i = 0; i < n; ++i) {
        TStatusPanel* p = FPanels->Items(i);
        if (p->Style() == psOwnerDraw) {
            // With SBT_OWNERDRAW the window keeps the value instead of text and asks for painting
            // through CN_DRAWITEM, which finds the panel by part number.
            SendMessageW(FHandle, SB_SETTEXTW, WPARAM(i) | SBT_OWNERDRAW, LPARAM(p));
            continue;
        }
        // The window centres text after one tab and right-aligns it after two.
        const String prefix = p->Alignment() == taCenter         ? L"\t"
                              : p->Alignment() == taRightJustify ? L"\t\t"
                                                                 : L"";
        const String text = prefix + p->Text();
        SendMessageW(FHandle, SB_SETTEXTW, WPARAM(i), LPARAM(text.c_str()));
    }
    Invalidate();
}

void TStatusBar::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case CN_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(M.LParam);
        const int i = int(dis->itemID);
        // The range check keeps Items from raising in the middle of a paint, for instance for the
        // simple part, whose number is not a panel's.
        if (OnDrawPanel && i >= 0 && i < FPanels->Count()) {
            // The canvas lends the system's context only for the call; the bar may go with it.
            TFreeWatch self(this);
            FCanvas->SetHandle(dis->hDC);
            // The borrowed context comes with its own font, so the canvas is given the bar's
            // before the handler paints.
            FCanvas->Font()->Assign(Font());
            THandlerEntry::Fire({this, GetParentForm(this)}, OnDrawPanel, this, FPanels->Items(i),
                                TRect(dis->rcItem));
            if (self.Gone())
                return;
            FCanvas->SetHandle(nullptr);
        }
        // Reports the item as drawn, even when no handler is set.
        M.Result = 1;
        return;
    }
    case WM_NCCALCSIZE:
        TWinControl::Dispatch(M);
        if (FBorderWidth > 0) {
            // LParam points to a RECT or to NCCALCSIZE_PARAMS depending on WParam. The latter
            // begins with the same rectangle, so one cast serves both. The base call has already
            // turned it into the client area; a border of 2 makes 150 by 19 into 146 by 15.
            auto* r = reinterpret_cast<RECT*>(M.LParam);
            InflateRect(r, -FBorderWidth, -FBorderWidth);
        }
        return;
    case WM_NCPAINT: {
        TWinControl::Dispatch(M);
        if (FBorderWidth <= 0)
            return;
        // The frame is the bar's face colour around the client area.
        HDC dc = GetWindowDC(FHandle);
        RECT w{};
        GetWindowRect(FHandle, &w);
        // A window's own context counts from the window's top left corner, so the screen rectangle
        // is moved to 0,0.
        OffsetRect(&w, -w.left, -w.top);
        RECT inner = w;
        InflateRect(&inner, -FBorderWidth, -FBorderWidth);
        // Keeps the fill off the inside, leaving only the frame. For a window of 150 by 19 and a
        // border of 2, the part left out runs from 2,2 to 148,17.
        ExcludeClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
        FillRect(dc, &w, GetSysColorBrush(COLOR_BTNFACE));
        ReleaseDC(FHandle, dc);
        return;
    }
    default:
        break;
    }
    TWinControl::Dispatch(M);
}
