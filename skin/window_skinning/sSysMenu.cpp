// sSysMenu: the skinned form's system menu: its items taken from the window's system menu, which of them
// a form's border style, icons and state allow, the commands they send, and the skin list.

#include "skin/window_skinning/sSysMenu.h"

#include <algorithm>

#include "framework/StringList.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/sSkinProvider.h"

namespace {

// Builds a popup menu that stands in for the window's system menu and keeps it in step with the
// form. Generate copies texts and commands from the real menu, UpdateItems then shows or greys the
// standard items through the Visible and Enabled methods, and MakeSkinItems puts a list of skins
// on top. A click goes back to the form's window as WM_SYSCOMMAND, except in the skin list, where
// it sets the manager's skin name. ItemClose is created last and doubles as the sign that the menu
// has been built.
const String SkinSelectItemName = L"SkinSelectItem";
// A menu command can hold at most this many characters here.
constexpr int MaxCommandText = 255;

// The text of a system menu item, split at its tab into caption and shortcut text; false when the item
// has no text (separators, missing commands).
bool ReadMenuText(HMENU Menu, UINT Item, UINT Flags, String& Caption, String& ShortCutText)
{
    wchar_t buffer[MaxCommandText + 1] = {};
    // The limit passed in counts the terminating null, while the returned length does not. On
    // failure the function leaves Caption and ShortCutText as they were.
    const int n = GetMenuStringW(Menu, Item, buffer, MaxCommandText + 1, Flags);
    if (n <= 0)
        return false;
    const String text(buffer, size_t(std::min(n, MaxCommandText)));
    // For "Close", a tab and "Alt+F4" the tab is at 5, which gives the caption "Close" and the
    // shortcut text "Alt+F4". Without a tab, substr(0, npos) keeps the whole text as the caption.
    const size_t tab = text.find(L'\t');
    Caption = text.substr(0, tab);
    ShortCutText = tab == String::npos ? String() : text.substr(tab + 1);
    return true;
}

// A skin name shown as a caption: its "&" doubled so the menu shows it instead of underlining.
String EscapeAmpersands(const String& S)
{
    String r;
    for (wchar_t c : S) {
        r += c;
        if (c == L'&')
            r += L'&';
    }
    return r;
}

} // namespace

// Reverses EscapeAmpersands: a doubled "&" becomes one and a single "&" is dropped as an
// accelerator mark, so "R&&D" gives "R&D" and "&Blue" gives "Blue".
String SkinNameOfCaption(const String& Caption)
{
    String name;
    for (size_t i = 0; i < Caption.size(); ++i) {
        if (Caption[i] != L'&')
            name += Caption[i];
        else if (i + 1 < Caption.size() && Caption[i + 1] == L'&')
            name += Caption[++i];
    }
    const String& internal = acCaption(acsInternal);
    // Whatever follows the internal-skin marker is cut off, while the marker itself stays part of
    // the name.
    if (const size_t at = name.find(internal); at != String::npos)
        name.resize(at + internal.size());
    return name;
}

TsSystemMenu::TsSystemMenu(TComponent* AOwner) : TsCustomSysMenu(AOwner)
{
    FOwner = dynamic_cast<TsSkinProvider*>(AOwner);
    // Has to be set before Generate, which reads the system menu through FForm. With an owner that
    // is not a TsSkinProvider both pointers are null and the menu stays empty.
    FForm = FOwner ? FOwner->Form : nullptr;
    SetName(L"SysMenu");
    Generate();
}

TMenuItem* TsSystemMenu::NewItem(const String& Caption, const String& Name, int Command,
                                 void (TsSystemMenu::*Click)(TObject*))
{
    auto* item = new TMenuItem(this);
    item->SetCaption(Caption);
    if (!Name.empty())
        item->SetName(Name);
    // The command travels with the item: ExtClick reads it back from Tag, so one handler serves
    // all the window's own commands.
    item->Tag = Command;
    if (Click)
        item->OnClick = [this, Click](TObject* Sender) { (this->*Click)(Sender); };
    Items()->Add(item);
    return item;
}

void TsSystemMenu::Generate()
{
    Items()->Clear();
    // The pointers refer to items just cleared, so they are reset before the early return below
    // can leave them stale. Clearing also removes the skin list, so MakeSkinItems has to run again
    // after a rebuild.
    ItemRestore = ItemMove = ItemSize = ItemMinimize = ItemMaximize = ItemClose = nullptr;
    ExtItemsCount = 0;
    HMENU system = FForm ? GetSystemMenu(FForm->Handle(), FALSE) : nullptr;
    if (!system)
        return;
    String caption, shortcut;
    // Prefers the text of the window's own menu and falls back to the built-in caption when the
    // command is missing there. The shortcut text is not used for these items.
    auto standard = [&](UINT Command, TacCaption Default) {
        return ReadMenuText(system, Command, MF_BYCOMMAND, caption, shortcut) ? caption : acCaption(Default);
    };
    ItemRestore = NewItem(standard(SC_RESTORE, acsRestore), L"acIR", SC_RESTORE, &TsSystemMenu::RestoreClick);
    ItemMove = NewItem(standard(SC_MOVE, acsMove), L"acIM", SC_MOVE, &TsSystemMenu::MoveClick);
    ItemSize = NewItem(standard(SC_SIZE, acsSize), L"acIS", SC_SIZE, &TsSystemMenu::SizeClick);
    ItemMinimize = NewItem(standard(SC_MINIMIZE, acsMinimize), L"acIN", SC_MINIMIZE, &TsSystemMenu::MinClick);
    ItemMaximize = NewItem(standard(SC_MAXIMIZE, acsMaximize), L"acIX", SC_MAXIMIZE, &TsSystemMenu::MaxClick);
    NewItem(L"-", L"", 0, nullptr);

    // The window's own commands: identifiers below the standard range (a sub-menu's reads as all ones).
    const int count = GetMenuItemCount(system);
    // Separators have no text, so ReadMenuText drops them. If GetMenuItemCount fails it returns -1
    // and the loop does not run.
    for (int pos = 0; pos < count; ++pos) {
        const UINT id = GetMenuItemID(system, pos);
        if (id >= 0xF000 || !ReadMenuText(system, UINT(pos), MF_BYPOSITION, caption, shortcut))
            continue;
        TMenuItem* item = NewItem(caption, L"", int(id), &TsSystemMenu::ExtClick);
        if (!shortcut.empty())
            item->SetShortCut(TextToShortCut(shortcut));
        ++ExtItemsCount;
    }
    if (ExtItemsCount > 0)
        NewItem(L"-", L"", 0, nullptr);

    if (ReadMenuText(system, SC_CLOSE, MF_BYCOMMAND, caption, shortcut)) {
        ItemClose = NewItem(caption, L"acIC", SC_CLOSE, &TsSystemMenu::CloseClick);
        if (!shortcut.empty())
            ItemClose->SetShortCut(TextToShortCut(shortcut));
    } else {
        ItemClose = NewItem(acCaption(acsClose), L"acIC", SC_CLOSE, &TsSystemMenu::CloseClick);
    }
}

void TsSystemMenu::UpdateItems(bool Full)
{
    // Without ItemClose no menu was built, for instance because there was no system menu at that
    // time, so even a light update tries again. If that fails too, the other item pointers are
    // null and must not be touched.
    if (Full || !ItemClose)
        Generate();
    if (!FForm || !ItemClose)
        return;
    ItemRestore->SetVisible(VisibleRestore());
    ItemRestore->SetEnabled(EnabledRestore());
    ItemMove->SetVisible(true);
    ItemMove->SetEnabled(EnabledMove());
    ItemSize->SetVisible(VisibleSize());
    ItemSize->SetEnabled(EnabledSize());
    ItemMinimize->SetVisible(VisibleMin());
    ItemMinimize->SetEnabled(EnabledMin());
    ItemMaximize->SetVisible(VisibleMax());
    ItemMaximize->SetEnabled(EnabledMax());
    ItemClose->SetVisible(VisibleClose());
    ItemClose->SetEnabled(true);
}

void TsSystemMenu::MakeSkinItems()
{
    TsSkinManager* manager = FOwner && FOwner->FCommonData ? FOwner->FCommonData->SkinManager() : nullptr;
    if (!manager)
        return;
    TStringList names;
    manager->GetSkinNames(names, stAllSkins);
    if (names.Count() == 0)
        return;
    // A list made before goes first, so the item names stay unique.
    if (TComponent* old = FindComponent(SkinSelectItemName)) {
        auto* item = static_cast<TMenuItem*>(old);
        // The index is read before the delete because the separator then moves into the freed
        // place: with the list at 0 and its line at 1, the line is at 0 afterwards and is removed
        // there.
        const int at = item->MenuIndex();
        delete item;
        if (at >= 0 && at < Items()->Count() && Items()->Items(at)->IsLine())
            Items()->Delete(at);
    }
    auto* list = new TMenuItem(this);
    list->SetName(SkinSelectItemName);
    list->SetCaption(acCaption(acsAvailSkins));
    Items()->Insert(0, list);
    auto* line = new TMenuItem(this);
    line->SetCaption(L"-");
    Items()->Insert(1, line);
    for (int i = 0; i < names.Count(); ++i) {
        auto* item = new TMenuItem(this);
        item->SetName(SkinSelectItemName + IntToStr(i));
        item->SetCaption(EscapeAmpersands(names[i]));
        item->SetRadioItem(true);
        // Starts a new column after every 20 names: 45 skins give columns of 20, 20 and 5.
        if (i > 0 && i % 20 == 0)
            item->SetBreak(mbBreak);
        item->SetChecked(names[i] == manager->SkinName());
        item->OnClick = [this](TObject* Sender) { SkinSelect(Sender); };
        list->Add(item);
    }
}

// --- which commands the form allows
// --------------------------------------------------------------------------------

bool TsSystemMenu::HaveSysMenu() const
{
    return FForm && (FForm->BorderIcons() & biSystemMenu) && FForm->BorderStyle() != bsNone;
}

bool TsSystemMenu::Iconic() const
{
    return FForm && FForm->HandleAllocated() && IsIconic(FForm->Handle());
}

bool TsSystemMenu::VisibleClose()
{
    return HaveSysMenu();
}

bool TsSystemMenu::VisibleMax()
{
    if (!VisibleClose())
        return false;
    // A minimized form or an MDI child shows the item whatever its border style and icons are;
    // whether it can be used is left to EnabledMax.
    if (Iconic() || FForm->FormStyle() == fsMDIChild)
        return true;
    const auto bs = FForm->BorderStyle();
    return (bs == bsSingle || bs == bsSizeable) && (FForm->BorderIcons() & biMaximize);
}

bool TsSystemMenu::VisibleMin()
{
    if (!VisibleClose())
        return false;
    if (Iconic() || FForm->FormStyle() == fsMDIChild)
        return true;
    const auto bs = FForm->BorderStyle();
    return (bs == bsSingle || bs == bsSizeable) && (FForm->BorderIcons() & biMinimize);
}

bool TsSystemMenu::VisibleRestore()
{
    if (!VisibleClose())
        return false;
    if (FForm->FormStyle() == fsMDIChild)
        return true;
    const auto bs = FForm->BorderStyle();
    return bs == bsSingle || bs == bsSizeable;
}

bool TsSystemMenu::VisibleSize()
{
    if (!FForm)
        return false;
    if (FForm->FormStyle() == fsMDIChild)
        return true;
    const auto bs = FForm->BorderStyle();
    // A bsSingle form still shows the item, but EnabledSize keeps it grey.
    return bs != bsNone && bs != bsDialog && bs != bsToolWindow;
}

bool TsSystemMenu::EnabledMax()
{
    // This comes before the MDI test, so a child without the maximize icon shows the item greyed,
    // as VisibleMax does not hide it.
    if (!FForm || !(FForm->BorderIcons() & biMaximize))
        return false;
    if (FForm->FormStyle() == fsMDIChild)
        return true;
    const auto bs = FForm->BorderStyle();
    return FForm->WindowState() != wsMaximized && (bs == bsSingle || bs == bsSizeable);
}

bool TsSystemMenu::EnabledMin()
{
    return FForm && (FForm->BorderIcons() & biMinimize) && !Iconic();
}

bool TsSystemMenu::EnabledMove()
{
    return FForm && FForm->WindowState() != wsMaximized;
}

bool TsSystemMenu::EnabledRestore()
{
    if (!FForm)
        return false;
    // A minimized form can always be restored, while a maximized one needs the maximize icon:
    // without biMaximize, wsMinimized gives true and wsMaximized gives false.
    return ((FForm->BorderIcons() & biMaximize) && FForm->WindowState() != wsNormal) ||
           FForm->WindowState() == wsMinimized;
}

bool TsSystemMenu::EnabledSize()
{
    return FForm && FForm->BorderStyle() != bsSingle && !Iconic();
}

// --- commands
// -----------------------------------------------------------------------------------------------------------

void TsSystemMenu::SendCommand(WPARAM Command)
{
    // Sent, not posted, so the command has been processed on return. The click handlers rely on
    // this when they call UpdateItems right afterwards and read the new window state.
    if (FForm)
        SendMessageW(FForm->Handle(), WM_SYSCOMMAND, Command, 0);
}

void TsSystemMenu::RestoreClick(TObject*)
{
    SendCommand(SC_RESTORE);
    UpdateItems(false);
}

void TsSystemMenu::MaxClick(TObject*)
{
    SendCommand(SC_MAXIMIZE);
    UpdateItems(false);
}

void TsSystemMenu::MinClick(TObject*)
{
    // The flag covers just this one command; it can be cleared right after SendCommand because the
    // minimizing message has been handled by then.
    if (FOwner)
        FOwner->SkipAnimation = true;
    SendCommand(SC_MINIMIZE);
    if (FOwner)
        FOwner->SkipAnimation = false;
    UpdateItems(false);
}

void TsSystemMenu::MoveClick(TObject*)
{
    SendCommand(SC_MOVE);
}

void TsSystemMenu::SizeClick(TObject*)
{
    SendCommand(SC_SIZE);
}

void TsSystemMenu::CloseClick(TObject*)
{
    SendCommand(SC_CLOSE);
}

void TsSystemMenu::ExtClick(TObject* Sender)
{
    // Posted: the command runs after the menu is gone, as the window's own menu would run it.
    if (auto* item = dynamic_cast<TMenuItem*>(Sender); item && FForm)
        PostMessageW(FForm->Handle(), WM_SYSCOMMAND, WPARAM(item->Tag), 0);
}

void TsSystemMenu::SkinSelect(TObject* Sender)
{
    TsSkinManager* manager = FOwner && FOwner->FCommonData ? FOwner->FCommonData->SkinManager() : nullptr;
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!manager || !item)
        return;
    // The caption holds the name with doubled ampersands, so it has to be converted back before
    // the manager can look for the skin.
    manager->SetSkinName(SkinNameOfCaption(item->Caption()));
}
