// The skinned form's menu line: presence, wrapping and height of the bar, its rebuild and repaint, the
// form's menus hooked for skinned drawing, and the MDI parent's window list and MDI-button cover.

#include "skin/window_skinning/sMenuLine.h"

#include <algorithm>
#include <map>

#include <windowsx.h>

#include "framework/Messages.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/acMDI.h"
#include "skin/window_skinning/sSkinMenus.h"
#include "skin/window_skinning/sSkinProvider.h"

TsSkinProvider* ActiveChildProvider = nullptr;
TForm* MDIIconsForm = nullptr;

namespace {

// The cover over the MDI buttons: as wide as the three buttons, a menu line (and its rim) high.
constexpr int MDIIconsWidth = 60;
constexpr int MDIIconsExtraHeight = 3;
// The buffer a native menu text is read into.
constexpr int MenuTextLength = 255;

std::map<const TsSkinProvider*, TacMenuLineState>& States()
{
    static std::map<const TsSkinProvider*, TacMenuLineState> list;
    return list;
}

std::map<const TCustomForm*, TMenuItem*>& WindowMenus()
{
    static std::map<const TCustomForm*, TMenuItem*> list;
    return list;
}

bool UpdatingMenu = false;

bool HasVisibleTopItem(TMainMenu* Menu)
{
    if (!Menu)
        return false;
    TMenuItem* items = Menu->Items();
    for (int i = 0; i < items->Count(); ++i)
        if (items->Items(i)->Visible())
            return true;
    return false;
}

bool FormAlive(TCustomForm* Form)
{
    return Form && !(Form->ComponentState() & csDestroying) && Form->HandleAllocated();
}

// The framework form of a window, when it is one.
TCustomForm* FormOfWindow(HWND Wnd)
{
    return Wnd ? dynamic_cast<TCustomForm*>(TWinControl::FindControl(Wnd)) : nullptr;
}

void InitMenuComponent(TsSkinableMenus* Menus, TComponent* C, bool A, bool Popups, bool DrawNonClient)
{
    if (!C)
        return;
    if (auto* frame = dynamic_cast<TFrame*>(C)) {
        for (int i = 0; i < frame->ComponentCount(); ++i)
            InitMenuComponent(Menus, frame->Components(i), A, Popups, DrawNonClient);
        return;
    }
    if (auto* main = dynamic_cast<TMainMenu*>(C)) {
        Menus->InitMenuLine(main, A && DrawNonClient);
        for (int i = 0; i < main->Items()->Count(); ++i)
            Menus->HookItem(main->Items()->Items(i), A && Popups);
        return;
    }
    if (auto* popup = dynamic_cast<TPopupMenu*>(C)) {
        Menus->HookPopupMenu(popup, A && Popups);
        return;
    }
    if (auto* item = dynamic_cast<TMenuItem*>(C)) {
        if (dynamic_cast<TMainMenu*>(item->GetParentMenu())) {
            for (int i = 0; i < item->ComponentCount(); ++i)
                InitMenuComponent(Menus, item->Components(i), A, Popups, DrawNonClient);
            return;
        }
        Menus->HookItem(item, A && Popups);
    }
}

} // namespace

TacMenuLineState& MenuLineState(const TsSkinProvider* Provider)
{
    return States()[Provider];
}

void ForgetMenuLineState(const TsSkinProvider* Provider)
{
    // A cover made by this provider paints from its cache: it goes with it.
    const auto it = States().find(Provider);
    if (it != States().end() && it->second.InMenu && MDIIconsForm) {
        TForm* cover = MDIIconsForm;
        MDIIconsForm = nullptr;
        delete cover;
    }
    States().erase(Provider);
    if (ActiveChildProvider == Provider)
        ActiveChildProvider = nullptr;
}

void ResetMenuLinesCount(const TsSkinProvider* Provider)
{
    MenuLineState(Provider).FLinesCount = -1;
}

void MarkMenuChanged(const TsSkinProvider* Provider)
{
    TacMenuLineState& s = MenuLineState(Provider);
    s.MenuChanged = true;
    s.FLinesCount = -1;
}

void SetMDIWindowMenu(TCustomForm* Form, TMenuItem* Item)
{
    if (Item)
        WindowMenus()[Form] = Item;
    else
        WindowMenus().erase(Form);
}

TMenuItem* MDIWindowMenu(TCustomForm* Form)
{
    const auto it = WindowMenus().find(Form);
    return it == WindowMenus().end() ? nullptr : it->second;
}

bool MenuPresent(TsSkinProvider* P)
{
    TCustomForm* f = P ? P->Form : nullptr;
    if (!f || f->BorderStyle() == bsDialog || f->FormStyle() == fsMDIChild || !f->Menu())
        return false;
    if (HasVisibleTopItem(f->Menu()))
        return true;
    if (f->FormStyle() == fsMDIForm)
        if (TCustomForm* child = FormOfWindow(ActiveMDIChildOf(f)))
            return HasVisibleTopItem(child->Menu());
    return false;
}

bool MenuLineVisible(TsSkinProvider* P)
{
    TCustomForm* f = P ? P->Form : nullptr;
    return f && f->Menu() && f->Menu()->Items()->Count() > 0 && f->FormStyle() != fsMDIChild &&
           f->BorderStyle() != bsDialog;
}

int LinesCount(TsSkinProvider* P)
{
    TacMenuLineState& s = MenuLineState(P);
    if (s.FLinesCount != -1)
        return s.FLinesCount;
    TCustomForm* f = P->Form;
    if (!FormAlive(f) || !f->Menu() || IsIconic(f->Handle()))
        return 0;
    RECT item{};
    if (!GetMenuItemRect(f->Handle(), GetMenu(f->Handle()), 0, &item))
        return 1;
    RECT w{}, c{};
    GetWindowRect(f->Handle(), &w);
    GetClientRect(f->Handle(), &c);
    const int border = WindowBorderWidth(f->Handle(), nullptr, false);
    const bool hbar = (GetWindowLongW(f->Handle(), GWL_STYLE) & WS_HSCROLL) != 0;
    const int h = hbar ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    const int barBottom = w.bottom - c.bottom - border - h;
    const int lines =
        item.bottom >= barBottom ? 1 : 1 + (barBottom - item.bottom) / (GetSystemMetrics(SM_CYMENU) - 1);
    s.FLinesCount = lines;
    return lines;
}

int MenuHeight(TsSkinProvider* P)
{
    return MenuLineVisible(P) ? GetSystemMetrics(SM_CYMENU) - 1 : 0;
}

bool UpdateMenu(TsSkinProvider* P)
{
    if (UpdatingMenu)
        return false;
    UpdatingMenu = true;
    bool done = false;
    TCustomForm* f = P ? P->Form : nullptr;
    if (f && f->Menu() && f->Menu()->Items()->Count() > 0) {
        f->Menu()->MenuChanged(f->Menu()->Items()->Items(0));
        done = true;
    }
    UpdatingMenu = false;
    return done;
}

void InitMenuItems(TsSkinProvider* P, bool A)
{
    TsSkinManager* m = P && P->FCommonData ? P->FCommonData->SkinManager() : nullptr;
    if (!P || !P->Form || (P->Form->ComponentState() & csDesigning) || !m || !m->SkinableMenus() ||
        !m->IsDefault())
        return;
    for (int i = 0; i < P->Form->ComponentCount(); ++i)
        InitMenuComponent(m->SkinableMenus(), P->Form->Components(i), A, m->SkinnedPopups(),
                          P->DrawNonClientArea());
}

void RepaintMenu(TsSkinProvider* P)
{
    if (!P || !P->FCommonData)
        return;
    P->FCommonData->BGChanged = true;
    MarkMenuChanged(P);
    if (FormAlive(P->Form))
        SendMessageW(P->Form->Handle(), WM_NCPAINT, 0, 0);
}

void RefreshMDIParent(bool Repaint)
{
    TsSkinProvider* p = MDIParentProvider;
    if (!p || !p->FCommonData)
        return;
    p->FCommonData->BeginUpdate();
    if (TsMDIForm* f = MDIFormOf(p))
        f->UpdateMDIIconItem();
    p->FCommonData->BGChanged = true;
    MarkMenuChanged(p);
    p->FCommonData->EndUpdate(false);
    if (!FormAlive(p->Form))
        return;
    if (const HWND client = MDIClientOf(p->Form))
        RedrawWindow(client, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_FRAME |
                         (Repaint ? RDW_UPDATENOW : 0));
    RedrawWindow(p->Form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    if (Repaint && p->BorderForm)
        p->BorderForm->UpdateExBordersPos(true, 255);
}

bool ShowsMDIButtons(TsSkinProvider* P)
{
    TCustomForm* f = P ? P->Form : nullptr;
    if (!ActiveChildProvider || !f || f->FormStyle() != fsMDIForm || !f->Menu())
        return false;
    bool maximized = false;
    const HWND child = ActiveMDIChildOf(f, &maximized);
    return child && maximized && (GetWindowLongW(child, GWL_STYLE) & WS_SYSMENU);
}

namespace {

SIZE MDIButtonSize(TsSkinManager* M, int Index)
{
    if (!M || !M->IsValidImgIndex(Index))
        return SIZE{16, 16};
    const TsMaskData& mask = M->ma[size_t(Index)];
    if (mask.Bmp)
        return SIZE{mask.Bmp->Width() / 3, mask.Bmp->Height() / 2};
    // A mask without frames or layout counts as one frame of the whole height.
    const int frames = mask.ImageCount > 0 ? mask.ImageCount : 1;
    return SIZE{mask.R.Width() / frames, mask.R.Height() / (mask.MaskType + 1)};
}

} // namespace

int MDIButtonWidth(TsSkinManager* Manager, int CloseImageIndex)
{
    return MDIButtonSize(Manager, CloseImageIndex).cx;
}

int MDIButtonHeight(TsSkinManager* Manager, int CloseImageIndex)
{
    return MDIButtonSize(Manager, CloseImageIndex).cy;
}

bool IconVisible(TsSkinProvider* P)
{
    TCustomForm* f = P ? P->Form : nullptr;
    if (!f || (f->BorderStyle() != bsSingle && f->BorderStyle() != bsSizeable) || !f->HandleAllocated())
        return false;
    return (f->BorderIcons() & biSystemMenu) && GetSystemMenu(f->Handle(), FALSE) != nullptr;
}

void MdiIcoFormPaint(TsSkinProvider* P, TObject* Sender)
{
    auto* cover = dynamic_cast<TForm*>(Sender);
    TBitmap* cache = P && P->FCommonData ? P->FCommonData->FCacheBmp : nullptr;
    if (!cover || !cache || !P->Form || !cover->HandleAllocated() || !P->Form->HandleAllocated())
        return;
    // The cover shows the window image where it lies over the window: the form's window starts in its
    // image where the frame painting puts it, the client's offset there less the client's in the window.
    const HWND form = P->Form->Handle();
    RECT w{}, c{};
    GetWindowRect(form, &w);
    GetWindowRect(cover->Handle(), &c);
    const POINT corner = SeenClientPoint(form, POINT{w.left, w.top});
    const int x = P->OffsetX() + corner.x + (c.left - w.left);
    const int y = P->OffsetY() + corner.y + (c.top - w.top);
    BitBlt(cover->Canvas()->Handle(), 0, 0, c.right - c.left, c.bottom - c.top, cache->Canvas()->Handle(), x,
           y, SRCCOPY);
}

namespace {

void EnterMenuLoop(TsSkinProvider* P)
{
    TacMenuLineState& s = MenuLineState(P);
    TCustomForm* f = P->Form;
    if (f->FormStyle() != fsMDIForm || s.InMenu || !ActiveMDIChildMaximized(f))
        return;
    s.InMenu = true;
    if (!MDIIconsForm)
        MDIIconsForm = new TForm(Application);
    MDIIconsForm->Tag = -98;
    MDIIconsForm->SetVisible(false);
    MDIIconsForm->SetName(L"acMDIIcons");
    MDIIconsForm->OnPaint = [P](TObject* Sender) { MdiIcoFormPaint(P, Sender); };
    MDIIconsForm->SetBorderStyle(bsNone);
    // Laid out from the form's left edge as a left-to-right form has it, then mirrored with the form, so it
    // stands over the buttons wherever the menu line shows them.
    const TRect b = f->BoundsRect();
    const int border = WindowBorderWidth(f->Handle(), nullptr, false);
    const int top = f->Top() + SysCaptionHeight(f) + border;
    const TRect place = SeenRect(f->Handle(),
                                 TRect(b.Width() - MDIIconsWidth - border, top, b.Width() - border,
                                       top + GetSystemMetrics(SM_CYMENU) + MDIIconsExtraHeight),
                                 b.Width());
    SetWindowPos(MDIIconsForm->Handle(), HWND_TOP, b.left + place.left, place.top, place.Width(),
                 place.Height(), SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOREDRAW);
    // Shown without drawing, the window would stay black on the screen until the menu closes: its picture
    // goes up at once.
    RedrawWindow(MDIIconsForm->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void ExitMenuLoop(TsSkinProvider* P)
{
    MenuLineState(P).InMenu = false;
    if (TForm* cover = MDIIconsForm) {
        MDIIconsForm = nullptr;
        delete cover;
    }
}

} // namespace

void RebuildWindowMenu(TsSkinProvider* P, TMessage& Message)
{
    const HMENU popup = HMENU(Message.WParam);
    if (HIWORD(Message.LParam) != 0)
        EnableMenuItem(popup, SC_SIZE, MF_BYCOMMAND | MF_GRAYED);
    TCustomForm* f = P->Form;
    TMenuItem* windowMenu = MDIWindowMenu(f);
    const std::vector<HWND> children = MDIChildrenOf(f);
    if (f->FormStyle() == fsMDIForm && !children.empty() && windowMenu && windowMenu->Handle() == popup) {
        for (int i = windowMenu->Count() - 1; i >= 0; --i)
            if (windowMenu->Items(i)->Tag & WindowListItemFlag)
                windowMenu->Delete(i);
        for (int pos = GetMenuItemCount(popup); pos >= 0; --pos) {
            wchar_t text[MenuTextLength + 1] = {};
            if (GetMenuStringW(popup, UINT(pos), text, MenuTextLength, MF_BYPOSITION) > 0) {
                RemoveMenu(popup, UINT(pos), MF_BYPOSITION);
                continue;
            }
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_STATE | MIIM_DATA | MIIM_FTYPE;
            if (GetMenuItemInfoW(popup, UINT(pos), TRUE, &info) && (info.fType & MFT_SEPARATOR) &&
                !info.dwItemData)
                RemoveMenu(popup, UINT(pos), MF_BYPOSITION);
        }
        if (windowMenu->Count() == 0 || !windowMenu->Items(windowMenu->Count() - 1)->IsLine()) {
            auto* line = new TMenuItem(P);
            line->SetCaption(L"-");
            windowMenu->Add(line);
        }
        const HWND active = ActiveMDIChildOf(f);
        for (size_t i = 0; i < children.size(); ++i) {
            wchar_t caption[MenuTextLength + 1] = {};
            GetWindowTextW(children[i], caption, MenuTextLength);
            auto* item = new TMenuItem(P);
            item->SetCaption(caption);
            item->OnClick = [P](TObject* Sender) { WindowMenuClick(P, Sender); };
            item->Tag = intptr_t(i) | WindowListItemFlag;
            item->SetChecked(children[i] == active);
            windowMenu->Add(item);
        }
    }
    // The form's own handling (the pop-up's items filled by their owner, the system menu's states) runs
    // after the skin's, for every pop-up.
    P->OldWndProc(Message);
}

void WindowMenuClick(TsSkinProvider* P, TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item || !P || !P->Form)
        return;
    const size_t i = size_t(item->Tag & ~WindowListItemFlag);
    const std::vector<HWND> children = MDIChildrenOf(P->Form);
    if (i < children.size())
        SendMessageW(MDIClientOf(P->Form), WM_MDIACTIVATE, WPARAM(children[i]), 0);
}

void MenuLineSkinChanged(TsSkinProvider* P, bool Skinned)
{
    if (!P || !P->Form)
        return;
    HookMDI(P, Skinned);
    InitMenuItems(P, Skinned);
    ResetMenuLinesCount(P);
    if (!Skinned)
        UpdateMenu(P);
}

void PrepareMenuLine(TsSkinProvider* P)
{
    if (!P || !P->Form || !P->FCommonData)
        return;
    const bool skinned = P->FCommonData->Skinned();
    // A skinned child changes what its parent's menu line shows.
    TsSkinProvider* parent = MDIParentProvider;
    if (P->Form->FormStyle() == fsMDIChild && parent && parent != P && skinned && parent->Form &&
        !(parent->ComponentState() & csDestroying) && !(parent->Form->ComponentState() & csDestroying)) {
        parent->FCommonData->BGChanged = true;
        ResetMenuLinesCount(parent);
    }
    InitMenuItems(P, skinned);
    if (!P->MenusInitialized) {
        P->MenusInitialized = true;
        UpdateMenu(P);
    }
}

void MenuLineRefresh(TsSkinProvider* P)
{
    if (!P || !P->Form)
        return;
    ResetMenuLinesCount(P);
    InitMenuItems(P, true);
    UpdateMenu(P);
}

namespace {

bool ProviderAlive(TsSkinProvider* P)
{
    return P && P->Form && !(P->Form->ComponentState() & csDestroying) && P->Form->HandleAllocated();
}

// A child was activated or went: the parent's menu line shows another child's buttons, or none.
void ChildActivationChanged(TsSkinProvider* P)
{
    TsSkinProvider* parent = MDIParentProvider;
    if (P->Form->FormStyle() != fsMDIChild || !ProviderAlive(parent) || parent == P)
        return;
    if (!(P->Form->HandleAllocated() && IsZoomed(P->Form->Handle()))) {
        P->MenusInitialized = false;
        MarkMenuChanged(parent);
        parent->FCommonData->BGChanged = true;
        SendMessageW(parent->Form->Handle(), WM_NCPAINT, 0, 0);
        return;
    }
    parent->FCommonData->BGChanged = true;
    SendMessageW(parent->Form->Handle(), WM_NCPAINT, 0, 0);
    RefreshMDIParent(true);
}

// --- the MDI buttons' input

bool ChildCommandEnabled(HWND Child, UINT Command)
{
    const HMENU menu = Child ? GetSystemMenu(Child, FALSE) : nullptr;
    const UINT state = menu ? GetMenuState(menu, Command, MF_BYCOMMAND) : UINT(-1);
    return state == UINT(-1) || !(state & (MF_GRAYED | MF_DISABLED));
}

UINT CommandOfButton(int HitCode)
{
    return HitCode == HTMDICLOSE ? SC_CLOSE : HitCode == HTMDIRESTORE ? SC_RESTORE : SC_MINIMIZE;
}

void SetMDIHot(TsSkinProvider* P, int HitCode)
{
    TacMenuLineState& s = MenuLineState(P);
    if (s.MDIHot == HitCode)
        return;
    s.MDIHot = HitCode;
    P->RepaintFrame();
}

bool MDIButtonsHitTest(TsSkinProvider* P, TMessage& Message)
{
    const int code =
        MDIButtonAt(P, P->PointToWindow(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)));
    if (code)
        P->SetHotButton(0, true);
    SetMDIHot(P, code);
    if (!code)
        return false;
    Message.Result = code;
    return true;
}

bool PressMDIButton(TsSkinProvider* P, TMessage& Message)
{
    const int code = int(Message.WParam);
    if (code < HTMDICLOSE || code > HTMDIMIN || !ShowsMDIButtons(P))
        return false;
    Message.Result = 0;
    if (code != HTMDICLOSE && !ChildCommandEnabled(ActiveMDIChildOf(P->Form), CommandOfButton(code)))
        return true;
    // The press holds the mouse, so its release is seen wherever it happens.
    MenuLineState(P).MDIPressed = code;
    SetCapture(P->Form->Handle());
    P->RepaintFrame();
    return true;
}

bool ReleaseMDIButton(TsSkinProvider* P, TMessage& Message)
{
    TacMenuLineState& s = MenuLineState(P);
    const int pressed = s.MDIPressed;
    if (!pressed)
        return false;
    const HWND h = P->Form->Handle();
    s.MDIPressed = 0;
    s.MDIHot = 0;
    if (GetCapture() == h)
        ReleaseCapture();
    int code = int(Message.WParam);
    if (Message.Msg == WM_LBUTTONUP) {
        POINT pt{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
        ClientToScreen(h, &pt);
        code = MDIButtonAt(P, P->PointToWindow(pt.x, pt.y));
    }
    Message.Result = 0;
    // Only a release over the pressed button runs its command.
    const HWND child = code == pressed ? ActiveMDIChildOf(P->Form) : nullptr;
    if (child)
        SendMessageW(child, WM_SYSCOMMAND, CommandOfButton(code), 0);
    if (ProviderAlive(P))
        RepaintMenu(P);
    return true;
}

} // namespace

int MDIButtonAt(TsSkinProvider* P, TPoint Pt)
{
    if (!P || !P->DrawNonClientArea() || !ShowsMDIButtons(P))
        return 0;
    TacMenuLineState& s = MenuLineState(P);
    for (const TsCaptionButton* b : {&s.MDIClose, &s.MDIMax, &s.MDIMin})
        if (b->Rect.left >= 0 && b->Rect.Contains(Pt))
            return b->HitCode;
    return 0;
}

bool MenuLineMessage(TsSkinProvider* P, TMessage& Message)
{
    if (!P || !P->Form || !P->OldWndProc)
        return false;
    switch (Message.Msg) {
    case WM_SIZE:
    case CM_MENUCHANGED:
        // The bar may wrap into another number of lines.
        ResetMenuLinesCount(P);
        return false;
    case WM_NCACTIVATE:
        if ((Message.WParam != 0) != P->FormActive)
            ResetMenuLinesCount(P);
        return false;
    case WM_SYSCOLORCHANGE:
        UpdateMenu(P);
        return false;
    case WM_MDIACTIVATE:
    case WM_MDIDESTROY:
        P->OldWndProc(Message);
        ChildActivationChanged(P);
        ActiveChildProvider = P;
        return true;
    case WM_CHILDACTIVATE: {
        P->OldWndProc(Message);
        UpdateMenu(P);
        bool maximized = false;
        if (ProviderAlive(MDIParentProvider) && ActiveMDIChildOf(MDIParentProvider->Form, &maximized)) {
            if (!maximized)
                P->UpdateSysMenuStyle(true);
            else if (TsMDIForm* f = MDIFormOf(MDIParentProvider))
                f->UpdateMDIIconItem();
        }
        return true;
    }
    case WM_ENTERMENULOOP:
        EnterMenuLoop(P);
        P->OldWndProc(Message);
        return true;
    case WM_EXITMENULOOP:
        ExitMenuLoop(P);
        P->OldWndProc(Message);
        return true;
    case WM_INITMENUPOPUP:
        RebuildWindowMenu(P, Message);
        return true;
    case WM_NCHITTEST:
        return MDIButtonsHitTest(P, Message);
    case WM_NCLBUTTONDOWN:
        return PressMDIButton(P, Message);
    case WM_NCLBUTTONUP:
    case WM_LBUTTONUP:
        return ReleaseMDIButton(P, Message);
    case WM_CAPTURECHANGED:
        if (MenuLineState(P).MDIPressed && HWND(Message.LParam) != P->Form->Handle()) {
            MenuLineState(P).MDIPressed = 0;
            P->RepaintFrame();
        }
        return false;
    case WM_NCMOUSELEAVE:
    case WM_MOUSELEAVE:
    case CM_MOUSELEAVE:
        if (MenuLineState(P).MDIHot)
            SetMDIHot(P, 0);
        return false;
    default:
        return false;
    }
}

// --- the menu line in the frame image
// ------------------------------------------------------------------------------------

TBitmap* MenuLineBitmap(const TsSkinProvider* P)
{
    const auto it = States().find(P);
    return it == States().end() ? nullptr : it->second.MenuLineBmp.get();
}

std::vector<TMenuItem*> MergedLineItems(TMainMenu* Parent, TMainMenu* Child)
{
    std::vector<TMenuItem*> out, child;
    if (Child)
        for (int i = 0; i < Child->Items()->Count(); ++i)
            if (Child->Items()->Items(i)->Visible())
                child.push_back(Child->Items()->Items(i));
    const auto childHasGroup = [&child](int Group) {
        return std::any_of(child.begin(), child.end(),
                           [Group](TMenuItem* i) { return i->GroupIndex() == Group; });
    };
    size_t next = 0;
    bool filled = false;
    int lastGroup = 0;
    TMenuItem* items = Parent ? Parent->Items() : nullptr;
    for (int i = 0; items && i < items->Count(); ++i) {
        TMenuItem* item = items->Items(i);
        if (!item->Visible())
            continue;
        // The child's groups up to this item's come first.
        for (; next < child.size() && child[next]->GroupIndex() <= item->GroupIndex(); ++next) {
            out.push_back(child[next]);
            filled = true;
            lastGroup = child[next]->GroupIndex();
        }
        if ((filled && lastGroup == item->GroupIndex()) || childHasGroup(item->GroupIndex()))
            continue;
        out.push_back(item);
    }
    out.insert(out.end(), child.begin() + std::ptrdiff_t(next), child.end());
    return out;
}

namespace {

// The native position of an item in the bar: the bar may hold more than the form's items (the system
// puts a maximized MDI child's window menu in front of them).
int BarPosition(HMENU Bar, TMenuItem* Item)
{
    const int n = GetMenuItemCount(Bar);
    for (int pos = 0; pos < n; ++pos) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA;
        if (GetMenuItemInfoW(Bar, UINT(pos), TRUE, &info) && info.dwItemData == ULONG_PTR(Item))
            return pos;
    }
    return -1;
}

// Where a bar item shows on the screen. A mirrored form's bar runs from its right edge; a system that
// reports the item where a left-to-right bar would have it (its own hit test finds another item there) gets
// the rectangle mirrored across the window.
bool BarItemOnScreen(HWND Form, HMENU Bar, int Pos, RECT& R)
{
    if (!GetMenuItemRect(Form, Bar, UINT(Pos), &R))
        return false;
    if (!MirroredLayout(Form) || R.right <= R.left)
        return true;
    const POINT middle{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
    if (MenuItemFromPoint(Form, Bar, middle) == Pos)
        return true;
    RECT w{};
    GetWindowRect(Form, &w);
    const RECT mirrored{w.left + w.right - R.right, R.top, w.left + w.right - R.left, R.bottom};
    const POINT there{(mirrored.left + mirrored.right) / 2, middle.y};
    if (MenuItemFromPoint(Form, Bar, there) == Pos)
        R = mirrored;
    return true;
}

// The maximized MDI child's icon at the start of the parent's menu line: its own, else the application's,
// else the system's standard one.
void PaintMDIChildIcon(TsSkinProvider* P, TBitmap* Cache, int CaptionBottom, int LineHeight)
{
    const HWND child = ActiveMDIChildOf(P->Form);
    HICON icon = child ? HICON(SendMessageW(child, WM_GETICON, ICON_SMALL2, 0)) : nullptr;
    if (!icon && Application && Application->Handle())
        icon = HICON(SendMessageW(Application->Handle(), WM_GETICON, ICON_SMALL2, 0));
    if (!icon)
        icon = LoadIconW(nullptr, IDI_APPLICATION);
    const int size = LineHeight - 2;
    if (!icon || size <= 0)
        return;
    // Every icon starts inside the frame, past the shadow when the form has one; a mirrored form has it at
    // the right end, in front of its first item.
    const int x = WindowBorderWidth(P->Form->Handle(), P->BorderForm, true) + P->ShadowSize().left + 1;
    const TRect r = SeenInFrame(P, TRect(x, CaptionBottom + 1, x + size, CaptionBottom + 1 + size));
    DrawIconEx(Cache->Canvas()->Handle(), r.left, r.top, icon, size, size, 0, nullptr, DI_NORMAL);
}

// The MDI buttons' images: the small ones of the skin, else those of the form's own caption buttons; the
// big ones when the skin has no close image for the form's caption at all.
void InitMDIButtons(TsSkinProvider* P, TsSkinManager* M, TacMenuLineState& S)
{
    const auto global = [M](const wchar_t* Name) { return M->GetMaskIndex(L"GLOBALINFO", Name); };
    S.MDIClose.HitCode = HTMDICLOSE;
    S.MDIMax.HitCode = HTMDIRESTORE;
    S.MDIMin.HitCode = HTMDIMIN;
    const bool closeMissing = P->UsesBigCaption() ? !M->IsValidImgIndex(global(L"BICLOSEALONE")) &&
                                                        !M->IsValidImgIndex(global(L"BICONCLOSE"))
                                                  : !M->IsValidImgIndex(global(L"SICONCLOSE"));
    if (closeMissing) {
        S.MDIClose.ImageIndex = global(L"BICONCLOSE");
        S.MDIMax.ImageIndex = global(L"BICONMAX");
        S.MDIMin.ImageIndex = global(L"BICONMIN");
        S.MDIClose.HaveAlignment = S.MDIMax.HaveAlignment = S.MDIMin.HaveAlignment = true;
        return;
    }
    S.MDIClose.ImageIndex = global(L"SICONCLOSE");
    S.MDIMax.ImageIndex = global(L"SICONMAX");
    S.MDIMin.ImageIndex = global(L"SICONMIN");
    S.MDIClose.HaveAlignment = S.MDIMax.HaveAlignment = S.MDIMin.HaveAlignment = false;
    if (!M->IsValidImgIndex(S.MDIMin.ImageIndex)) {
        S.MDIClose.ImageIndex = P->ButtonClose.ImageIndex;
        S.MDIMax.ImageIndex = P->ButtonMax.ImageIndex;
        S.MDIMin.ImageIndex = P->ButtonMin.ImageIndex;
        S.MDIClose.HaveAlignment = S.MDIMax.HaveAlignment = S.MDIMin.HaveAlignment =
            P->ButtonClose.HaveAlignment;
    }
}

// The restore button of the maximized child: the skin's restore image, else the maximize image.
int MDIRestoreImage(TsSkinProvider* P, TsSkinManager* M, const TacMenuLineState& S)
{
    int i = M->GetMaskIndex(L"GLOBALINFO", L"SICONNORM");
    if (!M->IsValidImgIndex(i))
        i = M->GetMaskIndex(P->FCommonData->SkinSection(), L"BICONNORM");
    return M->IsValidImgIndex(i) ? i : S.MDIMax.ImageIndex;
}

// Lays the MDI buttons out at the right end of the menu line that starts at LineTop, as a left-to-right form
// has them, and draws them where the form is seen: a mirrored form shows them mirrored, close at the left
// end, as the system keeps them in its mirrored bar, and its hit test reads the same rectangles.
void PaintMDIButtons(TsSkinProvider* P, TsSkinManager* M, TBitmap* Cache, int W, int LineTop, int LineHeight)
{
    TacMenuLineState& s = MenuLineState(P);
    for (TsCaptionButton* b : {&s.MDIClose, &s.MDIMax, &s.MDIMin})
        b->Rect = TRect(-1, -1, -1, -1);
    if (!ShowsMDIButtons(P))
        return;
    InitMDIButtons(P, M, s);
    const HWND child = ActiveMDIChildOf(P->Form);
    const int bw = MDIButtonWidth(M, s.MDIClose.ImageIndex), bh = MDIButtonHeight(M, s.MDIClose.ImageIndex);
    const int right = W - WindowBorderWidth(P->Form->Handle(), nullptr, false) - P->ShadowSize().right;
    const int top = LineTop + (LineHeight - bh) / 2;
    TCacheInfo ci;
    ci.Bmp = Cache;
    ci.Ready = true;
    int k = 0;
    for (TsCaptionButton* b : {&s.MDIClose, &s.MDIMax, &s.MDIMin}) {
        ++k;
        const int left = right - k * bw - k;
        b->Rect = SeenInFrame(P, TRect(left, top, left + bw, top + bh));
        b->State = b->HitCode == s.MDIPressed ? 2 : b->HitCode == s.MDIHot ? 1 : 0;
        const int image = b == &s.MDIMax ? MDIRestoreImage(P, M, s) : b->ImageIndex;
        if (!M->IsValidImgIndex(image))
            continue;
        const bool enabled = b == &s.MDIClose || ChildCommandEnabled(child, CommandOfButton(b->HitCode));
        const bool disabled = (!P->FormActive || !enabled) && b->State != 1;
        const TsMaskData& mask = M->ma[size_t(image)];
        const int state = disabled && mask.ImageCount > 3 ? 3 : b->State;
        // The image starts where the button does as laid out; its own box is mirrored with it, since a
        // skin's image can be narrower than the button.
        const TRect drawn = SeenInFrame(P, TRect(left, top, left + MaskFrameWidth(mask), top + bh));
        DrawMaskImage(Cache, TPoint(drawn.left, top), state, disabled ? 0 : 1, mask, ci);
    }
}

} // namespace

void PaintMenuLine(TsSkinProvider* P, TBitmap* Cache, int W, int CaptionBottom)
{
    TsSkinManager* m = P && P->FCommonData ? P->FCommonData->SkinManager() : nullptr;
    TCustomForm* f = P ? P->Form : nullptr;
    if (!m || !Cache || !FormAlive(f) || !MenuLineVisible(P) || !MenuPresent(P) || !P->DrawNonClientArea())
        return;
    const int mh = MenuHeight(P);
    if (mh <= 0)
        return;
    const int lines = std::max(1, LinesCount(P));
    const TRect sh = P->ShadowSize();
    const int height = lines * mh + 1;
    String name = P->MenuLineSkin;
    int section = name.empty() ? -1 : m->GetSkinIndex(name);
    if (!m->IsValidSkinIndex(section)) {
        name = L"MENULINE";
        section = m->GetSkinIndex(name);
    }
    if (m->IsValidSkinIndex(section)) {
        TCacheInfo ci;
        ci.Bmp = Cache;
        ci.Ready = true;
        PaintSectionItem(section, name, ci, -1, -1, m, Cache, TPoint(0, 0),
                         TRect(sh.left, CaptionBottom, W - sh.right, CaptionBottom + height), 0);
    }
    TacMenuLineState& s = MenuLineState(P);
    if (!s.MenuLineBmp) {
        s.MenuLineBmp = std::make_shared<TBitmap>();
        s.MenuLineBmp->SetPixelFormat(pf32bit);
    }
    const int bw = std::max<int>(1, W - sh.left - sh.right);
    s.MenuLineBmp->SetSize(bw, height);
    BitBlt(s.MenuLineBmp->Canvas()->Handle(), 0, 0, bw, height, Cache->Canvas()->Handle(), P->OffsetX(),
           P->OffsetY() - lines * mh - 1, SRCCOPY);
    s.MenuChanged = false;
    TsSkinableMenus* menus = m->SkinableMenus();
    if (P == MDIParentProvider && menus && menus->MDIChildIconVisible())
        PaintMDIChildIcon(P, Cache, CaptionBottom, mh);
    // The items, each at its place in the native bar moved into the frame image.
    RECT wr{};
    GetWindowRect(f->Handle(), &wr);
    const int dx = BorderFormExtraWidth(P->BorderForm) + sh.left - wr.left;
    const int dy = BorderFormCaptionOffset(P->BorderForm) + sh.top - wr.top + (P->FSysExHeight ? 4 : 0);
    TMainMenu* childMenu = nullptr;
    if (f->FormStyle() == fsMDIForm)
        if (TCustomForm* child = FormOfWindow(ActiveMDIChildOf(f)))
            childMenu = child->Menu();
    const HMENU bar = GetMenu(f->Handle());
    for (TMenuItem* item : MergedLineItems(f->Menu(), childMenu)) {
        auto* menu = dynamic_cast<TMainMenu*>(item->GetParentMenu());
        if ((!item->OnAdvancedDrawItem || !item->OnMeasureItem) && menus && menu) {
            menus->InitMenuLine(menu, true);
            if (!menu->OwnerDraw())
                UpdateMenu(P);
        }
        const int at = bar ? BarPosition(bar, item) : -1;
        RECT r{};
        if (!item->OnAdvancedDrawItem || at < 0 || !BarItemOnScreen(f->Handle(), bar, at, r))
            continue;
        TRect ir(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
        // A handler that raised or freed its item or the form ends this paint.
        if (!THandlerEntry::Fire({item, f}, item->OnAdvancedDrawItem, item, Cache->Canvas(), ir,
                                 odNoAccel | odMenuLine))
            return;
    }
    PaintMDIButtons(P, m, Cache, W, CaptionBottom + (lines - 1) * mh, mh);
}
