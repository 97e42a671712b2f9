// Menu items and menus: the item tree, its system menus built on demand, owner drawing, and the links to
// image lists and actions.
#include "framework/Menus.h"

#include <algorithm>
#include <cwchar>
#include <set>

#include "framework/ActnList.h"
#include "framework/ComponentRef.h"
#include "framework/Forms.h"
#include "framework/ImageList.h"

namespace {

// Every constructed item stays in this set until its destructor runs. NextCommand uses it to find
// free ids, and FindMenuItemByData to tell whether a pointer handed back by the system still names
// an item.
std::set<TMenuItem*>& LiveItems()
{
    static std::set<TMenuItem*> items;
    return items;
}

WORD NextCommand()
{
    // Command ids must be unique among live items; 0 means "no command" to the system.
    static WORD next = 0;
    for (;;) {
        // The counter is a WORD, so 65535 wraps to 0 and is moved on to 1. After a wrap, ids still
        // held by live items are passed over.
        if (++next == 0)
            next = 1;
        bool used = false;
        for (TMenuItem* i : LiveItems())
            if (i->Command() == next) {
                used = true;
                break;
            }
        if (!used)
            return next;
    }
}

// Returns an empty string for a key without a name; ShortCutToText and TextToShortCut both treat
// that as "no such key". Digits and capital letters work directly because their virtual-key codes
// equal their character codes.
String KeyName(WORD Key)
{
    if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z'))
        return String(1, wchar_t(Key));
    // The function keys have consecutive codes: VK_F5 is 0x74 and VK_F1 is 0x70, so the difference
    // of 4 plus 1 gives "F5".
    if (Key >= VK_F1 && Key <= VK_F24)
        return L"F" + IntToStr(Key - VK_F1 + 1);
    static const std::pair<WORD, const wchar_t*> names[] = {
        {VK_BACK, L"BkSp"},   {VK_TAB, L"Tab"},    {VK_ESCAPE, L"Esc"}, {VK_RETURN, L"Enter"},
        {VK_SPACE, L"Space"}, {VK_PRIOR, L"PgUp"}, {VK_NEXT, L"PgDn"},  {VK_END, L"End"},
        {VK_HOME, L"Home"},   {VK_LEFT, L"Left"},  {VK_UP, L"Up"},      {VK_RIGHT, L"Right"},
        {VK_DOWN, L"Down"},   {VK_INSERT, L"Ins"}, {VK_DELETE, L"Del"},
    };
    for (auto& [k, n] : names)
        if (k == Key)
            return n;
    return L"";
}

} // namespace

TShortCut ShortCut(WORD Key, TShiftState Shift)
{
    // The key takes the low byte and the modifiers are bits above it, so a larger key code would
    // be mistaken for modifiers. Such a key gives 0, which means no shortcut.
    if (Key & 0xFF00)
        return 0;
    TShortCut s = Key;
    if (Shift & ssShift)
        s |= scShift;
    if (Shift & ssCtrl)
        s |= scCtrl;
    if (Shift & ssAlt)
        s |= scAlt;
    return s;
}

String ShortCutToText(TShortCut Value)
{
    // A key without a name gives no text at all, even when modifiers are set, so a caption never
    // ends in a bare "Ctrl+".
    String name = KeyName(Value & 0xFF);
    if (name.empty())
        return L"";
    String prefix;
    if (Value & scShift)
        prefix += L"Shift+";
    if (Value & scCtrl)
        prefix += L"Ctrl+";
    if (Value & scAlt)
        prefix += L"Alt+";
    return prefix + name;
}

// Reads the names that ShortCutToText writes, in any letter case and with the modifiers in any
// order. Text that names no known key gives 0, whatever modifiers stood before it.
TShortCut TextToShortCut(const String& Text)
{
    String rest = Text;
    TShortCut shift = 0;
    static const std::pair<const wchar_t*, TShortCut> prefixes[] = {
        {L"shift+", scShift}, {L"ctrl+", scCtrl}, {L"alt+", scAlt}};
    // Passes repeat until one strips nothing. With "ctrl+shift+f5" the first pass removes "ctrl+",
    // the second "shift+", and the third finds no prefix and leaves "f5".
    for (bool found = true; found;) {
        found = false;
        for (auto& [p, bit] : prefixes) {
            const size_t n = wcslen(p);
            // The text must be longer than the prefix, so a lone "ctrl+" is not consumed and then
            // fails as a key name.
            if (rest.size() > n && SameText(rest.substr(0, n), p)) {
                shift |= bit;
                rest.erase(0, n);
                found = true;
            }
        }
    }
    // Each key code is tried through KeyName, so both directions share one set of names and cannot
    // drift apart.
    for (WORD key = 1; key < 256; ++key) {
        String name = KeyName(key);
        if (!name.empty() && SameText(name, rest))
            return TShortCut(key | shift);
    }
    return 0;
}

TMenuItem* FindMenuItemByData(ULONG_PTR Data)
{
    // The value is only compared with the set and not dereferenced before it is found there, so
    // data of a freed item or of another program part gives null.
    auto* item = reinterpret_cast<TMenuItem*>(Data);
    return LiveItems().count(item) ? item : nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), FCommand(NextCommand())
{
    // The command id was picked in the initializer list, before this insertion, so NextCommand
    // does not meet the half-built item.
    LiveItems().insert(this);
}

TMenuItem::~TMenuItem()
{
    // Leaving the set first means that a draw or measure message arriving during destruction no
    // longer finds this item.
    LiveItems().erase(this);
    Destroying();
    // Each child's destructor calls Remove on this item, which shrinks FItems; that is what ends
    // the loop. Remove sends no change notice while csDestroying is set.
    while (!FItems.empty())
        delete FItems.back();
    if (FParent)
        FParent->Remove(this);
}

void TMenuItem::Changed()
{
    // An item whose tree hangs in no menu has nobody to tell, so a tree can be prepared freely
    // before it is inserted.
    if (TMenu* m = GetParentMenu())
        m->MenuChanged(this);
}

void TMenuItem::SetCaption(const String& Value)
{
    if (Value == FCaption)
        return;
    FCaption = Value;
    Changed();
}

void TMenuItem::TurnSiblingsOff()
{
    if (!FParent || !FRadioItem)
        return;
    // The flags are written directly instead of through SetChecked, so the whole group change
    // leads to the single Changed call of the setter. Only radio items with the same group index
    // under the same parent are affected.
    for (TMenuItem* i : FParent->FItems)
        if (i != this && i->FRadioItem && i->FGroupIndex == FGroupIndex)
            i->FChecked = false;
}

void TMenuItem::SetChecked(bool Value)
{
    if (Value == FChecked)
        return;
    FChecked = Value;
    // The siblings are cleared before Changed, so an OnChange handler does not see two checked
    // radio items because of this call.
    if (Value)
        TurnSiblingsOff();
    Changed();
}

void TMenuItem::SetRadioItem(bool Value)
{
    FRadioItem = Value;
    // An already checked item that becomes a radio item joins a group now, and its checked
    // siblings there must give way.
    if (FChecked)
        TurnSiblingsOff();
    Changed();
}

void TMenuItem::SetEnabled(bool Value)
{
    FEnabled = Value;
    Changed();
}

void TMenuItem::SetVisible(bool Value)
{
    FVisible = Value;
    Changed();
}

void TMenuItem::SetDefault(bool Value)
{
    FDefault = Value;
    // Making an item the default takes that mark from its siblings; clearing it gives the mark to
    // no other item.
    if (Value && FParent)
        for (TMenuItem* i : FParent->FItems)
            if (i != this)
                i->FDefault = false;
    Changed();
}

void TMenuItem::SetBreak(TMenuBreak Value)
{
    FBreak = Value;
    Changed();
}

void TMenuItem::SetImageIndex(int Value)
{
    FImageIndex = Value;
    Changed();
}

void TMenuItem::SetAction(TBasicAction* Value)
{
    ReferTo(*this, FAction, Value);
    // Only the image index is taken over here. A null action, or one that is not a TCustomAction,
    // leaves the index as it was.
    if (auto* action = dynamic_cast<TCustomAction*>(Value))
        SetImageIndex(action->ImageIndex);
}

void TMenuItem::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    // The action is not owned and may be freed first; forgetting it here keeps FAction from
    // dangling.
    if (Operation == opRemove && AComponent == FAction)
        FAction = nullptr;
}

void TMenuItem::SetShortCut(TShortCut Value)
{
    FShortCut = Value;
    Changed();
}

void TMenuItem::SetGroupIndex(int Value)
{
    FGroupIndex = Value;
    // A checked radio item that moves to another group unchecks the items it finds there. The
    // group it left then has no checked item from this move.
    if (FChecked)
        TurnSiblingsOff();
    Changed();
}

int TMenuItem::MenuIndex() const
{
    if (!FParent)
        return -1;
    auto& list = FParent->FItems;
    return int(std::find(list.begin(), list.end(), this) - list.begin());
}

void TMenuItem::Add(TMenuItem* Item)
{
    Insert(Count(), Item);
}

// The item must not have a parent, and from here on it belongs to this one, whose destructor
// deletes it. Null is ignored.
void TMenuItem::Insert(int Index, TMenuItem* Item)
{
    if (!Item)
        return;
    if (Item->FParent)
        throw EInvalidOperation(L"Menu item is already inserted");
    // A position outside the list is pulled to its nearest end: 9 in a list of 3 items appends at
    // 3.
    Index = std::clamp(Index, 0, Count());
    FItems.insert(FItems.begin() + Index, Item);
    Item->FParent = this;
    Changed();
}

// Unlinks the item without freeing it, so the caller is responsible for it afterwards. An item
// that is not a direct child is ignored.
void TMenuItem::Remove(TMenuItem* Item)
{
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    if (it == FItems.end())
        return;
    FItems.erase(it);
    Item->FParent = nullptr;
    if (!(ComponentState() & csDestroying))
        Changed();
}

void TMenuItem::Delete(int Index)
{
    TMenuItem* item = FItems.at(size_t(Index));
    // Unlinked before it is deleted, so the destructor finds no parent and does not remove it a
    // second time.
    Remove(item);
    delete item;
}

void TMenuItem::Clear()
{
    while (!FItems.empty())
        Delete(Count() - 1);
}

// Looks at direct children only and ignores letter case and "&" marks on both sides, so "open"
// finds "&Open". The first match wins.
TMenuItem* TMenuItem::Find(const String& ACaption) const
{
    String wanted = StringReplace(ACaption, L"&", L"", rfReplaceAll);
    for (TMenuItem* i : FItems)
        if (SameText(StringReplace(i->FCaption, L"&", L"", rfReplaceAll), wanted))
            return i;
    return nullptr;
}

TMenu* TMenuItem::GetParentMenu() const
{
    // Only the root item has FMenu set, by the TMenu constructor, so the climb must reach the top.
    // A detached tree gives null.
    const TMenuItem* i = this;
    while (i->FParent)
        i = i->FParent;
    return i->FMenu;
}

TCustomImageList* TMenuItem::GetImageList() const
{
    TMenu* m = GetParentMenu();
    return m ? m->Images() : nullptr;
}

TBitmap* TMenuItem::Bitmap()
{
    if (!FBitmap)
        FBitmap = std::make_unique<TBitmap>();
    return FBitmap.get();
}

void TMenuItem::Click()
{
    // A plain item toggles, while a radio item stays checked when it is clicked again: for a
    // checked one, !true || true is true. OnClick runs afterwards and sees the new state.
    if (AutoCheck)
        SetChecked(!FChecked || FRadioItem);
    THandlerEntry::Fire({this, GetParentMenu()}, OnClick, this);
}

bool TMenuItem::IsOwnerDraw() const
{
    TMenu* m = GetParentMenu();
    return (m && m->OwnerDraw()) || OnDrawItem || OnAdvancedDrawItem;
}

void TMenuItem::BuildSubmenu()
{
    // Hidden items are left out, so positions in the system menu can differ from MenuIndex.
    // Anything that looks an item up must use its command id or item data.
    FHandle = CreatePopupMenu();
    for (TMenuItem* i : FItems)
        if (i->FVisible)
            i->AppendTo(FHandle);
}

// Adds this item and, through BuildSubmenu, everything below it; the two call each other down the
// tree. The state is copied into the system menu at this moment, so a later change shows only
// after a rebuild.
void TMenuItem::AppendTo(HMENU Menu)
{
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_DATA;
    info.wID = FCommand;
    // The pointer travels with the system's item and comes back in the draw and measure messages,
    // where FindMenuItemByData checks it.
    info.dwItemData = ULONG_PTR(this);
    String text = FCaption;
    if (IsLine()) {
        info.fType = MFT_SEPARATOR;
    } else {
        // The system shows text after a tab in a column of its own, which lines the shortcuts up.
        if (FShortCut)
            text += L"\t" + ShortCutToText(FShortCut);
        info.fMask |= MIIM_STRING;
        info.dwTypeData = text.data();
    }
    // Decided while building: a draw handler assigned later to an ordinary item has no effect
    // until the menu is rebuilt.
    if (IsOwnerDraw())
        info.fType |= MFT_OWNERDRAW;
    if (FRadioItem)
        info.fType |= MFT_RADIOCHECK;
    if (FBreak == mbBreak)
        info.fType |= MFT_MENUBREAK;
    else if (FBreak == mbBarBreak)
        info.fType |= MFT_MENUBARBREAK;
    if (FChecked)
        info.fState |= MFS_CHECKED;
    if (!FEnabled)
        info.fState |= MFS_DISABLED;
    if (FDefault)
        info.fState |= MFS_DEFAULT;
    // The handle of an earlier build is dropped, so an item that has lost its children does not
    // answer for an old submenu in FindSubmenu.
    FHandle = nullptr;
    if (!FItems.empty()) {
        BuildSubmenu();
        info.fMask |= MIIM_SUBMENU;
        info.hSubMenu = FHandle;
    }
    // Inserting by position at the current count appends. The local text has to live until this
    // call has copied it.
    InsertMenuItemW(Menu, UINT(GetMenuItemCount(Menu)), TRUE, &info);
}

TMenuItem* TMenuItem::FindCommand(WORD Command)
{
    // The root takes a command id as well but is never shown, so an item without a parent does not
    // count as a match.
    if (FCommand == Command && FParent)
        return this;
    for (TMenuItem* i : FItems)
        if (TMenuItem* found = i->FindCommand(Command))
            return found;
    return nullptr;
}

TMenuItem* TMenuItem::FindSubmenu(HMENU Menu)
{
    // Items without a submenu hold a null handle, so a null Menu must not match them.
    if (FHandle == Menu && Menu)
        return this;
    for (TMenuItem* i : FItems)
        if (TMenuItem* found = i->FindSubmenu(Menu))
            return found;
    return nullptr;
}

void TMenuItem::MeasureItem(TCanvas* ACanvas, int& Width, int& Height)
{
    // Asked by the system's menu code, which no exception may cross; the item may go with its handler.
    THandlerEntry::Fire({this, GetParentMenu()}, OnMeasureItem, this, ACanvas, Width, Height);
}

void TMenuItem::MeasureItemFromMessage(MEASUREITEMSTRUCT& Info)
{
    // The message brings no device context, so the text is measured on the screen's, with the same
    // menu font that DrawItemFromMessage uses.
    HDC dc = GetDC(nullptr);
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Font()->Assign(Screen->MenuFont());
    int width, height;
    if (IsLine()) {
        width = 10;
        height = GetSystemMetrics(SM_CYMENU) / 2;
    } else {
        String text = StringReplace(FCaption, L"&", L"", rfReplaceAll);
        // The spaces reserve a gap, because DefaultDrawItem draws the caption at the left and the
        // shortcut at the right of the same rectangle.
        if (FShortCut)
            text += L"     " + ShortCutToText(FShortCut);
        // With text 100 wide and a check mark 15 wide this gives 100 + 30 + 8 = 138; a 16 pixel
        // image list adds 20 more, making 158.
        width = canvas.TextWidth(text) + 2 * GetSystemMetrics(SM_CXMENUCHECK) + 8;
        height = std::max(canvas.TextHeight(L"Wg") + 4, GetSystemMetrics(SM_CYMENU));
        if (TMenu* m = GetParentMenu(); m && m->Images()) {
            width += m->Images()->Width() + 4;
            height = std::max(height, m->Images()->Height() + 4);
        }
    }
    // The handler gets the computed size as its starting value and may change either number.
    MeasureItem(&canvas, width, height);
    // The canvas lets go of the context before it is released, so its destructor does not work on
    // a handle that is no longer ours.
    canvas.SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
    // A handler may leave a negative size, which as an unsigned number would become enormous.
    Info.itemWidth = UINT(std::max(width, 0));
    Info.itemHeight = UINT(std::max(height, 0));
}

// OnAdvancedDrawItem goes before OnDrawItem, which learns only whether the item is selected. The
// default drawing serves items that are owner-drawn merely because their menu is.
void TMenuItem::AdvancedDrawItem(TCanvas* ACanvas, TRect ARect, TOwnerDrawState State)
{
    // Painted inside the system's menu code, which no exception may cross; the item may go with its handler.
    if (OnAdvancedDrawItem)
        THandlerEntry::Fire({this, GetParentMenu()}, OnAdvancedDrawItem, this, ACanvas, ARect, State);
    else if (OnDrawItem)
        THandlerEntry::Fire({this, GetParentMenu()}, OnDrawItem, this, ACanvas, ARect,
                            (State & odSelected) != 0);
    else
        DefaultDrawItem(ACanvas, ARect, State);
}

void TMenuItem::DefaultDrawItem(TCanvas* ACanvas, TRect ARect, TOwnerDrawState State)
{
    bool selected = (State & odSelected) != 0;
    ACanvas->Brush()->SetColor(selected ? clHighlight : clMenu);
    ACanvas->FillRect(ARect);
    if (IsLine()) {
        int y = (ARect.top + ARect.bottom) / 2;
        ACanvas->Pen()->SetColor(clBtnShadow);
        ACanvas->MoveTo(ARect.left + 2, y);
        ACanvas->LineTo(ARect.right - 2, y);
        return;
    }
    int left = ARect.left + GetSystemMetrics(SM_CXMENUCHECK) + 4;
    // With an image list its images take the column at the left, and a check mark is drawn only in
    // menus without one. The caption is indented by the image width even when this item has no
    // image, so all captions line up.
    if (TMenu* m = GetParentMenu(); m && m->Images()) {
        if (FImageIndex >= 0)
            m->Images()->Draw(ACanvas, ARect.left + 2,
                              ARect.top + (ARect.Height() - m->Images()->Height()) / 2, FImageIndex,
                              FEnabled);
        left = ARect.left + m->Images()->Width() + 8;
    } else if (FChecked) {
        String mark = FRadioItem ? L"\u25CF" : L"\u2713";
        ACanvas->Brush()->SetStyle(bsClear);
        ACanvas->TextOut(ARect.left + 4, ARect.top + (ARect.Height() - ACanvas->TextHeight(mark)) / 2, mark);
    }
    // Without a clear brush the text would paint its own background over the filled row.
    ACanvas->Brush()->SetStyle(bsClear);
    // Disabled wins over selected, so a highlighted disabled item still has grey text.
    ACanvas->Font()->SetColor(!FEnabled ? clGrayText : selected ? clHighlightText : clMenuText);
    // The bold style does not reach the next item, since DrawItemFromMessage makes a new canvas
    // and assigns the menu font for each one.
    if (FDefault)
        ACanvas->Font()->SetStyle(ACanvas->Font()->Style() | fsBold);
    TRect r(left, ARect.top, ARect.right - 4, ARect.bottom);
    String text = FCaption;
    ACanvas->TextRect(r, text, tfLeft | tfVerticalCenter | tfSingleLine);
    if (FShortCut) {
        String sc = ShortCutToText(FShortCut);
        ACanvas->TextRect(r, sc, tfRight | tfVerticalCenter | tfSingleLine);
    }
}

void TMenuItem::DrawItemFromMessage(const DRAWITEMSTRUCT& Info)
{
    TCanvas canvas;
    canvas.SetHandle(Info.hDC);
    // The context belongs to the system and must go back with its own font, colours and modes,
    // also when drawing throws; hence the same two steps in the handler below and at the end.
    int saved = SaveDC(Info.hDC);
    canvas.Font()->Assign(Screen->MenuFont());
    try {
        AdvancedDrawItem(&canvas, TRect(Info.rcItem), TOwnerDrawState(Info.itemState));
    } catch (...) {
        canvas.SetHandle(nullptr);
        RestoreDC(Info.hDC, saved);
        throw;
    }
    canvas.SetHandle(nullptr);
    RestoreDC(Info.hDC, saved);
}

// ---------------------------------------------------------------------------------------------------------
// TMenu

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(nullptr))
{
    // This back link, set on the root alone, is how each item in the tree finds its menu.
    FItems->FMenu = this;
}

TMenu::~TMenu()
{
    // Marked first, so that changes reported while the items are being deleted end at once in
    // MenuChanged.
    Destroying();
    delete FItems;
    if (FHandle)
        DestroyMenu(FHandle);
}

// The system menu is not touched here. Changes only mark it, and the next Handle call rebuilds it
// once, however many there were.
void TMenu::MenuChanged(TObject* Sender, TMenuItem* Source, bool Rebuild)
{
    if (ComponentState() & csDestroying)
        return;
    if (Rebuild)
        FDirty = true;
    THandlerEntry::Call(OnChange, Sender, Source, Rebuild);
}

namespace {

// Setting an item's type again drops the size the system keeps for it, so it asks for it next time.
void RemeasureMenu(HMENU Menu)
{
    int count = GetMenuItemCount(Menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_SUBMENU;
        if (!GetMenuItemInfoW(Menu, UINT(i), TRUE, &info))
            continue;
        if (info.fType & MFT_OWNERDRAW) {
            // A separate structure with only the type in its mask makes sure that nothing else of
            // the item is written back.
            MENUITEMINFOW set{};
            set.cbSize = sizeof(set);
            set.fMask = MIIM_FTYPE;
            set.fType = info.fType;
            SetMenuItemInfoW(Menu, UINT(i), TRUE, &set);
        }
        if (info.hSubMenu)
            RemeasureMenu(info.hSubMenu);
    }
}

} // namespace

void TMenu::UpdateItems()
{
    // A menu that is missing or marked for rebuilding needs nothing here: the next Handle call
    // makes new items, whose sizes the system has not kept.
    if (FHandle && !FDirty)
        RemeasureMenu(FHandle);
}

void TMenu::SetOwnerDraw(bool Value)
{
    // AppendTo turns this flag into the type of each item, so items already built keep their old
    // type until a rebuild.
    FOwnerDraw = Value;
    MenuChanged(nullptr);
}

void TMenu::SetImages(TCustomImageList* Value)
{
    ReferTo(*this, FImages, Value);
    MenuChanged(nullptr);
}

void TMenu::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FImages)
        FImages = nullptr;
}

void TMenu::SetWindowHandle(HWND Value)
{
    FWindowHandle = Value;
}

HMENU TMenu::CreateMenuHandle()
{
    return CreatePopupMenu();
}

void TMenu::RebuildHandle()
{
    HMENU old = FHandle;
    FHandle = CreateMenuHandle();
    for (TMenuItem* i : FItems->FItems)
        if (i->FVisible)
            i->AppendTo(FHandle);
    // The root carries the top-level handle, so FindSubmenu recognises it and DispatchPopup can
    // tell it from a real submenu.
    FItems->FHandle = FHandle;
    FDirty = false;
    // Destroyed last, when the new menu is complete. DestroyMenu takes the old submenus with it.
    if (old)
        DestroyMenu(old);
}

HMENU TMenu::Handle()
{
    // A rebuild destroys the previous handle, so callers should ask again after a change instead
    // of keeping the result.
    if (FDirty || !FHandle)
        RebuildHandle();
    return FHandle;
}

TMenuItem* TMenu::FindItem(WORD Command) const
{
    return FItems->FindCommand(Command);
}

// The result tells whether the command belonged to this menu, so a caller can offer it elsewhere.
// The item is not touched after Click, whose handler may free it.
bool TMenu::DispatchCommand(WORD Command)
{
    TMenuItem* item = FindItem(Command);
    if (!item)
        return false;
    item->Click();
    return true;
}

// Clicks the item whose submenu is about to open, which lets its OnClick handler prepare for that.
// The root has no such click and gives false.
bool TMenu::DispatchPopup(HMENU Menu)
{
    TMenuItem* item = FItems->FindSubmenu(Menu);
    if (!item || item == FItems)
        return false;
    item->Click();
    return true;
}

bool TMenu::IsShortCut(const MSG& Msg)
{
    // Key combinations with Alt arrive as WM_SYSKEYDOWN, so both messages have to be accepted.
    if (Msg.message != WM_KEYDOWN && Msg.message != WM_SYSKEYDOWN)
        return false;
    TShiftState shift = KeyDataToShiftState(Msg.lParam);
    TShortCut wanted = ::ShortCut(WORD(Msg.wParam), shift);
    // Items without a shortcut hold 0, so searching for 0 would click the first of them.
    if (!wanted)
        return false;
    // The search goes depth first and tests an item before its children. A disabled or hidden item
    // with the shortcut does not end it, so a later usable one can still match.
    std::function<TMenuItem*(TMenuItem*)> find = [&](TMenuItem* parent) -> TMenuItem* {
        for (TMenuItem* i : parent->FItems) {
            if (i->FShortCut == wanted && i->FEnabled && i->FVisible)
                return i;
            if (TMenuItem* f = find(i))
                return f;
        }
        return nullptr;
    };
    if (TMenuItem* item = find(FItems)) {
        item->Click();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// TMainMenu

TMainMenu::TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}

HMENU TMainMenu::CreateMenuHandle()
{
    // A window's menu bar needs CreateMenu; the base class makes a popup menu, which cannot serve
    // as a bar.
    return CreateMenu();
}

void TMainMenu::SetWindowHandle(HWND Value)
{
    // The window is stored first, so a rebuild inside Handle already attaches to it; the call
    // below covers a menu that was built earlier.
    TMenu::SetWindowHandle(Value);
    if (Value)
        ::SetMenu(Value, Handle());
}

void TMainMenu::RebuildHandle()
{
    // The bar must let go of the old menu before it is destroyed.
    HMENU old = FHandle;
    FHandle = nullptr;
    FHandle = CreateMenuHandle();
    for (TMenuItem* i : FItems->FItems)
        if (i->FVisible)
            i->AppendTo(FHandle);
    FItems->FHandle = FHandle;
    FDirty = false;
    // The window may have been destroyed without this menu being told.
    if (FWindowHandle && IsWindow(FWindowHandle)) {
        ::SetMenu(FWindowHandle, FHandle);
        DrawMenuBar(FWindowHandle);
    }
    if (old)
        DestroyMenu(old);
}

// ---------------------------------------------------------------------------------------------------------
// TPopupMenu

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

TPopupMenu::~TPopupMenu()
{
    // An open menu ends before its window and items go; its loop then returns into Popup, which learns
    // that the menu went.
    if (FTracking)
        EndMenu();
    // The window's procedure captures this menu, so the window must not outlive it.
    if (FWindow)
        DeallocateHWnd(FWindow);
}

HMENU TPopupMenu::CreateMenuHandle()
{
    return CreatePopupMenu();
}

HWND TPopupMenu::PopupListWindow()
{
    // Created at the first need and kept for later popups.
    if (!FWindow)
        FWindow = AllocateHWnd([this](TMessage& M) { WndProc(M); });
    return FWindow;
}

void TPopupMenu::WndProc(TMessage& M)
{
    switch (M.Msg) {
    case WM_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(M.LParam);
        // The system passes the item's data; a caller measuring ahead of showing may pass only its command.
        TMenuItem* item = FindMenuItemByData(mis->itemData);
        // The command id is tried only when no data came at all. Data that names no live item is
        // not replaced by a guess from the id.
        if (!item && !mis->itemData && mis->CtlType == ODT_MENU)
            item = FindItem(WORD(mis->itemID));
        if (item) {
            item->MeasureItemFromMessage(*mis);
            M.Result = 1;
            return;
        }
        break;
    }
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(M.LParam);
        if (TMenuItem* item = FindMenuItemByData(dis->itemData)) {
            item->DrawItemFromMessage(*dis);
            M.Result = 1;
            return;
        }
        break;
    }
    case WM_INITMENUPOPUP:
        DispatchPopup(HMENU(M.WParam));
        // Returns without reading a member, because the click handler may have freed this menu and
        // the code after the switch uses FWindow.
        return;
    default:
        break;
    }
    M.Result = DefWindowProcW(FWindow, M.Msg, M.WParam, M.LParam);
}

void TPopupMenu::Popup(int X, int Y)
{
    // The menu may be freed by any handler below, or while it shows (by a timer, or with the form that
    // owns it): from then on nothing of it is touched.
    TFreeWatch self(this);
    // OnPopup runs before Handle is asked for, so items changed by the handler are already in the
    // menu that opens.
    if (!THandlerEntry::Fire({this}, OnPopup, this))
        return;
    PopupListWindow();
    HMENU menu = Handle();
    // With TPM_RETURNCMD the choice comes back as the call's result, 0 for none, instead of as a
    // WM_COMMAND message. That lets the foreground be restored before the command runs.
    UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON;
    if (MenuAnimation & maNone)
        flags |= TPM_NOANIMATION;
    // X is the menu's right edge, its middle or its left edge, according to Alignment.
    flags |= Alignment == paRight ? TPM_RIGHTALIGN : Alignment == paCenter ? TPM_CENTERALIGN : TPM_LEFTALIGN;
    // Without the foreground the menu would not close when the user clicks elsewhere (tray menus).
    HWND before = GetForegroundWindow();
    // Copied to a local because FWindow cannot be read once the menu is gone.
    HWND window = FWindow;
    SetForegroundWindow(window);
    // Lets the destructor know that a menu is open and has to be ended.
    FTracking = true;
    WORD command = WORD(TrackPopupMenuEx(menu, flags, X, Y, window, nullptr));
    if (self.Gone()) {
        ReturnForeground(before, window);
        return;
    }
    FTracking = false;
    // The empty message makes the window's queue turn once after the menu closes, the usual step
    // that lets a tray menu open properly the next time.
    PostMessageW(window, WM_NULL, 0, 0);
    // Left with the hidden window, the keyboard would reach no window until the user clicked one. The
    // user's window comes back before the chosen item runs, so that what its handler opens (a message box,
    // the box that shows its exception) belongs to that window and gives the keyboard back to it.
    if (GetForegroundWindow() == window)
        ReturnForeground(before, window);
    // OnClose comes before the chosen command, and the command runs only if Fire reports that it
    // may go on.
    if (THandlerEntry::Fire({this}, OnClose, this) && command)
        THandlerEntry::Run({this}, [&] { DispatchCommand(command); });
    // Looked at again because the handlers may have changed it. A window they brought to the front
    // keeps the keyboard.
    const HWND now = GetForegroundWindow();
    if (now == window || !now)
        ReturnForeground(before, window);
}

// When the menu's own window already had the foreground at the start, there is no earlier window
// to go back to, and null is passed instead.
void TPopupMenu::ReturnForeground(HWND Before, HWND MenuWindow)
{
    // The menu's loop ends innermost: the keyboard goes back to the window the user opened it from, or, when
    // that went meanwhile, to the modal form or box that is open around it (never merely the last form made).
    ReturnKeyboard(nullptr, Before == MenuWindow ? nullptr : Before, nullptr);
}
