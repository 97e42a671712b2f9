// The dialog hook, the provider of a hooked window and the skinned dialog's adapter (frame, title, title
// buttons, window procedure). The frame measures come from the form provider's frame functions.

#include "skin/window_skinning/acDials.h"

#include <algorithm>
#include <cwctype>
#include <memory>
#include <utility>

#include <windowsx.h>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Graphics.h"
#include "framework/StdCtrls.h"
#include "skin/engine/acPixels.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sGlyphUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinText.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/sVclUtils.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/acButtonWnd.h"
#include "skin/window_skinning/acCheckBoxWnd.h"
#include "skin/window_skinning/acComboWnd.h"
#include "skin/window_skinning/acEditWnd.h"
#include "skin/window_skinning/acGroupBoxWnd.h"
#include "skin/window_skinning/acListViewWnd.h"
#include "skin/window_skinning/acStaticWnd.h"
#include "skin/window_skinning/acTabWnd.h"
#include "skin/window_skinning/acToolBarWnd.h"
#include "skin/window_skinning/acTrackBarWnd.h"
#include "skin/window_skinning/acTreeViewWnd.h"
#include "skin/window_skinning/sFormEffects.h"
#include "skin/window_skinning/sSkinProvider.h"

// Finds dialogs and forms through a CBT hook, gives each a provider, and skins them either with a
// form skin provider or with an adapter that paints frame, title and buttons itself. The adapter
// builds one image of the whole window in PaintAll; frame painting, client painting, button
// repaints and background requests from controls read from it. BGChanged asks for that image to be
// rebuilt, RgnChanged for the window region. A dying provider nulls its entry in HookedDialogList
// and the nulls are squeezed out later, so a walk over the list must tolerate them.
std::vector<TObject*> HookedDialogList;
HHOOK CbtHookHandle = nullptr;
// Both at -1 means that no position is asked for. One value other than -1 is enough to make both
// count: -1 and 200 place the dialog at x = -1, y = 200. They are used when a dialog is adopted
// and again when it first shows.
int DialogPosX = -1, DialogPosY = -1;

namespace {

// Set while a dialog gets a new region, so the WM_NCPAINT that SetWindowRgn causes does not rebuild it.
bool RgnChanging = false;

// 0x8002 is 32770 in decimal: the atom of the system dialog class, whose name is read back as
// #32770.
constexpr UINT DialogClassAtom = 0x8002;

// Window class names are not case-sensitive in Windows, so they are lowered here before being
// compared with lower-case literals.
String Lower(String S)
{
    for (wchar_t& c : S)
        c = wchar_t(std::towlower(c));
    return S;
}

// Null both when there is no default manager and when it is switched off, so callers need a single
// test.
TsSkinManager* ActiveDefaultManager()
{
    return DefaultSkinManager && DefaultSkinManager->Active() ? DefaultSkinManager : nullptr;
}

// The window itself is asked, so a control skinned by other means than a provider is recognised
// too. SkinHookedWindow and AddControl leave a window alone when it answers 1.
bool AnswersIsHandled(HWND Wnd)
{
    return SendSkinMessage(Wnd, MakeSkinWParam(scIsHandled), 0) == 1;
}

// A missing application object counts as going, so a hook call that comes before it exists or
// after it is gone does no skinning.
bool ApplicationGoing()
{
    return !Application || Application->Terminated() || (Application->ComponentState() & csDestroying);
}

} // namespace

// ---- unit routines ----

String GetWndClassName(HWND Wnd)
{
    wchar_t buf[128]{};
    const int n = GetClassNameW(Wnd, buf, 128);
    // A failed call returns 0 and gives an empty string, which matches none of the class names
    // tested for.
    return String(buf, size_t(std::max(n, 0)));
}

String ReadWindowText(HWND Wnd)
{
    const int len = GetWindowTextLengthW(Wnd);
    // One place more than the length, for the terminator that GetWindowTextW writes. The string is
    // then cut to the count really copied, because the length asked for beforehand may be larger
    // than the text.
    String s(size_t(len) + 1, L'\0');
    s.resize(size_t(std::max(GetWindowTextW(Wnd, s.data(), len + 1), 0)));
    return s;
}

// A plain dialog is matched by the provider's own handle, a skinned form by the handle of the form
// behind sp. Null entries fail the dynamic_cast and are passed over.
TacProvider* FindHookedProvider(HWND Wnd)
{
    for (TObject* o : HookedDialogList)
        if (auto* p = dynamic_cast<TacProvider*>(o)) {
            if (p->CtrlHandle == Wnd)
                return p;
            if (p->sp && p->sp->Form && p->sp->Form->HandleAllocated() && p->sp->Form->Handle() == Wnd)
                return p;
        }
    return nullptr;
}

TCustomForm* FindFormByHandle(HWND Wnd)
{
    if (!Screen)
        return nullptr;
    for (int i = Screen->FormCount() - 1; i >= 0; --i) {
        TCustomForm* f = Screen->Forms(i);
        // A form that is being destroyed is passed over, so its window is then treated as one
        // without a form. HandleAllocated is tested before Handle is asked for.
        if (!f || (f->ComponentState() & csDestroying) || !f->HandleAllocated())
            continue;
        if (f->Handle() == Wnd)
            return f;
    }
    return nullptr;
}

// Counts plain dialogs with a living adapter. Providers made for forms go through InitForm, which
// attaches no ListSW, so they do not add to the number.
int VisibleHookedDialogCount()
{
    int n = 0;
    for (TObject* o : HookedDialogList)
        if (auto* p = dynamic_cast<TacProvider*>(o))
            if (p->ListSW && !p->ListSW->Destroyed && IsWindowVisible(p->CtrlHandle))
                ++n;
    return n;
}

// LowerName must already be in lower case: the class names found are lowered, the argument is not.
// Wnd itself is not tested, just the windows below it.
bool HasDescendantOfClass(HWND Wnd, const String& LowerName)
{
    // Walked with an explicit stack: the depth is whatever the dialog's creator made it.
    std::vector<HWND> stack;
    for (HWND c = GetTopWindow(Wnd); c; c = GetWindow(c, GW_HWNDNEXT))
        stack.push_back(c);
    while (!stack.empty()) {
        HWND c = stack.back();
        stack.pop_back();
        if (Lower(GetWndClassName(c)) == LowerName)
            return true;
        for (HWND g = GetTopWindow(c); g; g = GetWindow(g, GW_HWNDNEXT))
            stack.push_back(g);
    }
    return false;
}

// Reaches the direct children, not their children, and drops their answers: Message.Result stays
// as the caller left it.
void SendToChildWindows(HWND Wnd, TMessage& Message)
{
    for (HWND c = GetTopWindow(Wnd); c; c = GetWindow(c, GW_HWNDNEXT))
        SendWindowMessage(c, Message.Msg, Message.WParam, Message.LParam);
}

// Takes the visible direct children out of the clip region, so the background painted next does
// not run over them. The offsets move client coordinates to those of DC; a client DC needs 0 and
// 0.
void ExcludeChildWindowsClip(HDC DC, HWND Wnd, int OffsetX, int OffsetY)
{
    for (HWND c = GetTopWindow(Wnd); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const LONG style = GetWindowLongW(c, GWL_STYLE);
        if (!(style & WS_VISIBLE))
            continue;
        // A static with the tab-stop style stays inside the clip, so the dialog's background is
        // painted beneath it.
        if ((style & WS_TABSTOP) && Lower(GetWndClassName(c)) == L"static")
            continue;
        if ((style & 7) == 7)
            continue; // group boxes stay painted over
        RECT r{};
        GetWindowRect(c, &r);
        // Both corners go in one call: given exactly two points, MapWindowPoints treats them as a
        // rectangle and keeps left below right even when the parent is mirrored.
        MapWindowPoints(nullptr, Wnd, reinterpret_cast<POINT*>(&r), 2);
        ExcludeClipRect(DC, r.left + OffsetX, r.top + OffsetY, r.right + OffsetX, r.bottom + OffsetY);
    }
}

// Frees the providers whose dialog has gone. The walk uses a copy because a provider's destructor
// writes into the global list. Busy must be 0: above that, a method of the adapter is still on the
// call stack and would return into freed memory.
void FreeDestroyedProviders()
{
    std::vector<TObject*> list = HookedDialogList;
    for (TObject* o : list) {
        auto* p = dynamic_cast<TacProvider*>(o);
        // A provider whose dialog went away inside its own adoption or message handling is freed once
        // that has returned, at the next window's destruction or by the provider itself.
        if (p && p->ListSW && p->ListSW->Destroyed && p->ListSW->Busy == 0 &&
            std::find(HookedDialogList.begin(), HookedDialogList.end(), o) != HookedDialogList.end())
            delete p; // clears its own entry
    }
    // Nulls are removed here in one go. The places that clear an entry just write null, so they do
    // not shift the vector under a loop that is walking it.
    HookedDialogList.erase(std::remove(HookedDialogList.begin(), HookedDialogList.end(), nullptr),
                           HookedDialogList.end());
}

// Brings the adapter in line with the default manager. With an active one, the flat scroll bars
// are taken off the window and an adapter is made unless a living one exists; without one, the
// adapter is deleted and the flat scroll bars come back. Adapter is changed in place, so the
// caller must test it for null afterwards.
void AttachDialogWnd(HWND Wnd, TacDialogWnd*& Adapter)
{
    TsSkinManager* m = ActiveDefaultManager();
    if (m) {
        if (AdapterFunctions.UninitializeFlatSB)
            AdapterFunctions.UninitializeFlatSB(Wnd);
        if (Adapter && Adapter->Destroyed) {
            delete Adapter;
            Adapter = nullptr;
        }
        if (!Adapter) {
            Adapter = new TacDialogWnd(Wnd, nullptr, m, L"DIALOG", false);
            Adapter->CtrlHandle = Wnd;
        }
    } else {
        delete Adapter;
        Adapter = nullptr;
        if (AdapterFunctions.InitializeFlatSB)
            AdapterFunctions.InitializeFlatSB(Wnd);
    }
}

// A window that belongs to one of the program's forms goes to InitForm; any other must be a
// top-level system dialog and goes to InitSkin. The hook calls this at creation and again at
// activation, so a window refused the first time gets another chance, while one already hooked is
// refused by FindHookedProvider.
bool SkinHookedWindow(HWND Wnd)
{
    TsSkinManager* m = DefaultSkinManager;
    if (!m || ApplicationGoing() || !IsWindow(Wnd) || AnswersIsHandled(Wnd))
        return false;
    const String cls = GetWndClassName(Wnd);
    const LONG style = GetWindowLongW(Wnd, GWL_STYLE);
    // A pop-up without a border has no frame to skin.
    if ((style & WS_POPUP) && !(style & WS_BORDER))
        return false;
    if (FindHookedProvider(Wnd))
        return false;
    TCustomForm* form = FindFormByHandle(Wnd);
    // A form still being loaded falls through to the dialog test below, which any class other than
    // #32770 fails. It is taken at a later activation, once it has loaded.
    if (form && !(form->ComponentState() & csLoading)) {
        if ((form->Tag & -98) == -98)
            return false;
        if (NeverSkinnedClasses)
            for (int i = 0; i < NeverSkinnedClasses->Count(); ++i)
                if ((*NeverSkinnedClasses)[i] == cls)
                    return false;
        // TMessageForm is the framework's own message box, so it follows the rule for standard
        // dialogs although it is a form.
        const TacSkinningRule need = cls == L"TMessageForm" ? srStdDialogs : srStdForms;
        if (!(m->SkinningRules() & need))
            return false;
        // The form owns this provider, so it is released with the form; the provider's destructor
        // then clears the entry made in the list below.
        auto* p = new TacProvider(form);
        HookedDialogList.push_back(p);
        p->InitForm(form);
        return true;
    }
    // Only a top-level dialog: GetParent would also name the owner of an owned pop-up such as a message box.
    if (cls != L"#32770" || (style & WS_CHILD) || !(m->SkinningRules() & srStdDialogs))
        return false;
    // With two or more skinned dialogs already visible, a further one is taken only if a toolbar
    // stands somewhere among its descendants.
    if (VisibleHookedDialogCount() > 1 && !HasDescendantOfClass(Wnd, L"toolbarwindow32"))
        return false;
    auto* p = new TacProvider(nullptr);
    // Listed before InitSkin runs: adoption sends messages and may cause the hook to be called
    // again, and FindHookedProvider must then know this window already.
    HookedDialogList.push_back(p);
    if (!p->InitSkin(Wnd))
        delete p;
    return true;
}

LRESULT CALLBACK DialogCbtHookProc(int Code, WPARAM WParam, LPARAM LParam)
{
    // The other hooks run first and their answer is returned unchanged at the end, so skinning
    // neither blocks nor alters the creation, activation or destruction it is told of.
    const LRESULT result = CallNextHookEx(CbtHookHandle, Code, WParam, LParam);
    if (ApplicationGoing())
        return result;
    switch (Code) {
    // The hook is called before the window has had its creation messages, so a dialog has no
    // controls yet. They are attached by the later calls of InitHwndControls.
    case HCBT_CREATEWND: {
        auto* cw = reinterpret_cast<CBT_CREATEWNDW*>(LParam);
        const CREATESTRUCTW* cs = cw ? cw->lpcs : nullptr;
        if (!cs)
            break;
        HWND w = reinterpret_cast<HWND>(WParam);
        // lpszClass may hold an atom instead of a pointer. This test must come before anything
        // that would read it as text.
        if (IS_INTRESOURCE(cs->lpszClass)) {
            if (UINT(ULONG_PTR(cs->lpszClass)) == DialogClassAtom)
                SkinHookedWindow(w);
            break;
        }
        if (GetWndClassName(w) == L"TPUtilWindow" || cs->dwExStyle == 0 || cs->style == 0)
            break;
        if (Application) {
            TCustomForm* main = Application->MainForm();
            // As long as the main form has no window nothing is skinned from this branch, and the
            // main form's own window is left out as well.
            if (main && (!main->HandleAllocated() || main->Handle() == w))
                break;
        }
        if (cs->style & WS_CHILD)
            break;
        SkinHookedWindow(w);
        break;
    }
    case HCBT_DESTROYWND:
        // The hook speaks before the named window is destroyed, so what is freed here are the
        // providers of dialogs that went earlier.
        FreeDestroyedProviders();
        break;
    case HCBT_ACTIVATE:
        // The second chance for windows that were refused at creation, for instance forms that
        // were still loading then.
        SkinHookedWindow(reinterpret_cast<HWND>(WParam));
        break;
    default:
        break;
    }
    return result;
}

// ---- TacProvider ----

TacProvider::TacProvider(TComponent* AOwner) : TComponent(AOwner) {}

TacProvider::~TacProvider()
{
    // Entries are overwritten through the reference, not erased, so a loop over the list that led
    // to this destructor keeps valid iterators.
    for (TObject*& o : HookedDialogList)
        if (o == this)
            o = nullptr;
    if (!sp) {
        // Adapters of children first: the dialog's adapter is what they asked for their background.
        for (TacMainWnd* a : acSkinnedCtrls)
            delete a;
        acSkinnedCtrls.clear();
        delete ListSW;
        ListSW = nullptr;
    }
}

void TacProvider::InitForm(TCustomForm* Form)
{
    sp = new TsSkinProvider(Form, true);
    sp->SetUseGlobalColor(false);
    // Null when the window belongs to a TCustomForm that is not a TForm; FindHookedProvider tests
    // for that.
    sp->Form = dynamic_cast<TForm*>(Form);
    if (Form->HandleAllocated()) {
        // Painting already due is finished first; then the frame, the client area and all child
        // windows are marked for painting again in the skin.
        UpdateWindow(Form->Handle());
        RedrawWindow(Form->Handle(), nullptr, nullptr,
                     RDW_FRAME | RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
    }
}

// True also covers the cases with nothing to do: an adapter is there already, or no manager is
// active. On false the caller must delete the provider; after a failed adoption its list entry has
// been cleared already.
bool TacProvider::InitSkin(HWND aHandle)
{
    CtrlHandle = aHandle;
    acSkinnedCtrls.clear();
    if (ListSW || !ActiveDefaultManager())
        return true;
    LastPaintedStyle = DWORD(GetWindowLongW(aHandle, GWL_STYLE));
    BiDiLeft = (GetWindowLongW(aHandle, GWL_EXSTYLE) & WS_EX_LEFTSCROLLBAR) != 0;
    AttachDialogWnd(aHandle, ListSW);
    if (!ListSW)
        return false;
    ListSW->Provider = this;
    // Adoption sends messages, and the dialog may be destroyed under one of them. The count keeps
    // FreeDestroyedProviders from deleting this provider while AdoptDialog still uses it.
    ++ListSW->Busy;
    const bool done = AdoptDialog(aHandle);
    --ListSW->Busy;
    if (!done)
        for (TObject*& o : HookedDialogList)
            if (o == this)
                o = nullptr;
    return done;
}

bool TacProvider::AdoptDialog(HWND aHandle)
{
    if (DialogPosX != -1 || DialogPosY != -1)
        SetWindowPos(aHandle, nullptr, DialogPosX, DialogPosY, 0, 0,
                     SWP_NOOWNERZORDER | SWP_NOREDRAW | SWP_NOSIZE | SWP_NOZORDER);
    // The dialog may close from a message sent while it is adopted: what was attached is released with
    // the provider, and nothing more is done to a window that has gone.
    if (!InitHwndControls(aHandle) || !IsWindow(aHandle) || ListSW->Destroyed)
        return false;
    // Must come before the skin message: it reads the border style by which UpdateIconsIndexes,
    // called again from that message, chooses between the small and the large button images.
    ListSW->InitParams();
    // LParam names the manager. The adapter reads its skin indexes anew and passes the message on
    // to the children when it matches its own manager.
    SendSkinMessage(aHandle, MakeSkinWParam(scSkinChanged), LPARAM(DefaultSkinManager));
    return IsWindow(aHandle) && !ListSW->Destroyed;
}

// Called many times in a dialog's life. AddControl leaves attached controls alone, so a repeated
// walk picks up just the windows created or shown since. False means that the dialog has gone.
bool TacProvider::InitHwndControls(HWND hWnd)
{
    // Depth first with an explicit stack, children before their parent, so grandchildren are attached
    // first; the depth is the dialog's, not ours to bound by recursion.
    struct TFrame {
        HWND Child;
        bool Expanded;
    };
    std::vector<TFrame> stack;
    std::vector<HWND> top;
    for (HWND c = GetTopWindow(hWnd); c; c = GetWindow(c, GW_HWNDNEXT))
        top.push_back(c);
    // Pushed in reverse, so the window that is first in Z order is popped first.
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        stack.push_back({*it, false});
    while (!stack.empty()) {
        TFrame& f = stack.back();
        if (!f.Expanded) {
            // Each window is met twice. The first time it is marked and its children go on top of
            // it; the second time, with the children done, it is attached. A dialog holding A,
            // where A holds B and C, is handled as B, C, A.
            f.Expanded = true;
            // Copied out of f because the push_back below may move the vector's storage, after
            // which f would refer to freed memory.
            const HWND c = f.Child;
            std::vector<HWND> kids;
            for (HWND g = GetTopWindow(c); g; g = GetWindow(g, GW_HWNDNEXT))
                kids.push_back(g);
            for (auto k = kids.rbegin(); k != kids.rend(); ++k)
                stack.push_back({*k, false});
            continue;
        }
        const HWND c = f.Child;
        stack.pop_back();
        // Tested again for every window, since attaching the previous one may have sent messages
        // that closed the dialog.
        if (!IsWindow(hWnd) || (ListSW && ListSW->Destroyed))
            return false;
        // A window that has gone in the meantime, or that is not a child, is skipped without
        // ending the walk.
        if (IsWindow(c) && (GetWindowLongW(c, GWL_STYLE) & WS_CHILD) && !AddControl(c))
            return false;
    }
    return true;
}

TacMainWnd* TacProvider::FindCtrlInList(HWND hwnd) const
{
    for (TacMainWnd* a : acSkinnedCtrls)
        if (a && a->CtrlHandle == hwnd)
            return a;
    return nullptr;
}

TacMainWnd* TacProvider::AdoptPanel(HWND aHwnd, TsSkinManager* Manager, const String& Section)
{
    // Bound before the adapter attaches: a framework control is hooked through its own window procedure.
    auto* data = new TsCommonData(nullptr, true);
    // Null when the handle belongs to no framework control, so callers test FOwnerControl before
    // using it.
    data->FOwnerControl = TWinControl::FindControl(aHwnd);
    auto* a = new TacPanelWnd(aHwnd, data, Manager, Section, true);
    // Marks the skin data made above as belonging to the adapter.
    a->OwnSkinData = true;
    return a;
}

// Picks the adapter by the lowered class name and then by style bits. A class not listed, or a
// style left out below, gets no adapter and still returns true; only a null handle gives false and
// so ends the caller's walk.
bool TacProvider::AddControl(HWND aHwnd)
{
    if (!aHwnd)
        return false;
    // A window that is skinned already or listed here is accepted as done. This is what makes
    // repeated walks cheap and prevents a second adapter on the same window.
    if (!ListSW || AnswersIsHandled(aHwnd) || FindCtrlInList(aHwnd))
        return true;
    TsSkinManager* m = ListSW->SkinData ? ListSW->SkinData->SkinManager() : nullptr;
    if (!m)
        m = DefaultSkinManager;
    const LONG style = GetWindowLongW(aHwnd, GWL_STYLE);
    const LONG ex = GetWindowLongW(aHwnd, GWL_EXSTYLE);
    const String cls = Lower(GetWndClassName(aHwnd));
    TacMainWnd* a = nullptr;
    bool dlgMode = false;
    // Shared with the adapter classes and raised while an adapter is being made. The panel branch
    // calls this method again for its children and the inner call lowers the flag, which does no
    // harm since the panel's own adapter exists by then.
    AdapterDialogMode = true;
    // Despite its name this lifts the ban: with FWMPaintForbidden false, the dialog's WM_PAINT
    // goes on to its previous procedure instead of being validated and dropped. Edits, list boxes
    // and combo boxes ask for it.
    auto forbid = [&] { ListSW->FWMPaintForbidden = false; };
    if (cls == L"static") {
        // Meant for icons (SS_ICON, 3) and bitmaps (SS_BITMAP, 0xE). Bits are tested and not the
        // whole type, so type 7 comes here too: 7 & 3 is 3.
        if ((style & 3) == 3 || (style & 0xE) == 0xE) {
            if (ex & WS_EX_STATICEDGE)
                a = new TacEdgeWnd(aHwnd, nullptr, m, L"EDIT", true);
            else
                a = new TacIconWnd(aHwnd, nullptr, m, L"CHECKBOX", true);
        } else if ((style & 0xD) == 0xD || (style & 0x1F) == 5 || (style & 0x1F) == 6 ||
                   (style & 0x1F) == 11) {
        } else {
            // Text labels arrive here. The empty branch above leaves owner-drawn statics (type
            // 0xD) and the filled rectangles 5 and 6 without an adapter, so they go on painting
            // themselves.
            a = new TacStaticWnd(aHwnd, nullptr, m, L"CHECKBOX", true);
        }
    } else if (cls == L"#32770" || cls == L"shbrowseforfolder") {
        a = new TacTransPanelWnd(aHwnd, nullptr, m, L"CHECKBOX", true);
    } else if (cls == L"tpanel") {
        a = AdoptPanel(aHwnd, m, L"CHECKBOX");
        // A framework panel inside a dialog: its labels and its own colour follow the skin, and its
        // windowed children are adopted with it.
        if (auto* panel = dynamic_cast<TWinControl*>(a->SkinData->FOwnerControl)) {
            // Gathered first and adopted after the loop, so the panel's control list is not being
            // walked while adoption sends messages.
            std::vector<TWinControl*> windowed;
            for (int i = 0; i < panel->ControlCount(); ++i) {
                TControl* c = panel->Controls(i);
                if (auto* label = dynamic_cast<TLabel*>(c)) {
                    label->Font()->SetColor(m->GetGlobalFontColor());
                    label->SetTransparent(true);
                } else if (auto* w = dynamic_cast<TWinControl*>(c)) {
                    windowed.push_back(w);
                }
            }
            for (TWinControl* w : windowed)
                if (w->HandleAllocated())
                    AddControl(w->Handle());
            panel->SetColor(m->GetGlobalColor());
        }
    } else if (cls == L"tsilentpaintpanel") {
        a = AdoptPanel(aHwnd, m, L"GROUPBOX");
        if (TControl* owner = a->SkinData->FOwnerControl)
            owner->SetText(L"");
        a->SkinData->BGChanged = true;
    } else if (cls == L"edit") {
        // A hidden edit is passed over and gets no entry in the list, so a later walk attaches it
        // once it is visible.
        if (IsWindowVisible(aHwnd)) {
            forbid();
            a = new TacEditWnd(aHwnd, nullptr, m, L"EDIT", true);
            dlgMode = true;
        }
    } else if (cls == L"button") {
        // The low bits hold the button type. A group box is 7 and must be tested first, because
        // its bits 2 and 4 would also pass the check-box test. That test takes types 2 to 6 and 9,
        // the check boxes and radio buttons, while 0 and 1, the push buttons, reach the last
        // branch.
        if ((style & 7) == 7)
            a = new TacGroupBoxWnd(aHwnd, nullptr, m, L"GROUPBOX", true);
        else if ((style & 2) || (style & 4) || (style & 5) == 5 || (style & 9) == 9)
            a = new TacCheckBoxWnd(aHwnd, nullptr, m, L"CHECKBOX", true);
        else
            a = new TacBtnWnd(aHwnd, nullptr, m, L"BUTTON", true);
    } else if (cls == L"combobox") {
        forbid();
        a = new TacComboBoxWnd(aHwnd, nullptr, m, L"COMBOBOX", true);
        dlgMode = true;
    } else if (cls == L"combolbox") {
        forbid();
        a = new TacEditWnd(aHwnd, nullptr, m, L"COMBOBOX", true);
    } else if (cls == L"comboboxex32") {
        forbid();
        a = new TacComboBoxWnd(aHwnd, nullptr, m, L"COMBOBOX", true);
    } else if (cls == L"scrollbar") {
        // 0x10 is SBS_SIZEGRIP: the sizing grip in the corner gets an adapter, an ordinary scroll
        // bar control does not.
        if (style & 0x10)
            a = new TacSizerWnd(aHwnd, nullptr, m, L"CHECKBOX", true);
    } else if (cls == L"systabcontrol32") {
        // 0x2000 is TCS_OWNERDRAWFIXED: a tab control whose tabs are drawn by its owner is left as
        // it is.
        if (!(style & 0x2000))
            a = new TacTabControlWnd(aHwnd, nullptr, m, L"PAGECONTROL", true);
    } else if (cls == L"syslistview32") {
        a = new TacListViewWnd(aHwnd, nullptr, m, L"EDIT", true);
        dlgMode = true;
    } else if (cls == L"msctls_updown32") {
        auto* s = new TacSpinWnd(aHwnd, nullptr, m, L"SPEEDBUTTON_SMALL", true);
        s->lOffset = 2;
        a = s;
    } else if (cls == L"msctls_trackbar32") {
        a = new TacTrackWnd(aHwnd, nullptr, m, L"TRACKBAR", true);
    } else if (cls == L"listbox") {
        forbid();
        a = new TacEditWnd(aHwnd, nullptr, m, L"EDIT", true);
        dlgMode = true;
    } else if (cls == L"link window" || cls == L"syslink") {
        a = new TacLinkWnd(aHwnd, nullptr, m, L"CHECKBOX", true);
    } else if (cls == L"toolbarwindow32") {
        // 0x200 is TBSTYLE_WRAPABLE. A toolbar that may wrap takes the BAR section, any other the
        // CHECKBOX section.
        a = new TacToolBarWnd(aHwnd, nullptr, m, (style & 0x200) ? L"BAR" : L"CHECKBOX", true);
    } else if (cls == L"systreeview32") {
        a = new TacTreeViewWnd(aHwnd, nullptr, m, L"EDIT", true);
        dlgMode = true;
    }
    AdapterDialogMode = false;
    if (a) {
        if (dlgMode)
            a->DlgMode = true;
        // From here on FindCtrlInList knows the window, and the provider's destructor deletes the
        // adapter.
        acSkinnedCtrls.push_back(a);
        ReadWindowGeometry(aHwnd, a->ParentWnd, a->WndRect, a->ParentRect, a->WndSize, a->WndPos);
    }
    return true;
}

// Prints each visible child into DC at its own place and then goes down into it. True when at
// least one window was printed at any depth.
bool TacProvider::PrintHwndControls(HWND Wnd, HDC DC)
{
    bool any = false;
    for (HWND c = GetTopWindow(Wnd); c; c = GetWindow(c, GW_HWNDNEXT)) {
        const int saved = SaveDC(DC);
        RECT r{};
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, Wnd, reinterpret_cast<POINT*>(&r), 2);
        POINT org{};
        GetWindowOrgEx(DC, &org);
        // Moves the origin so that the child can draw from 0, 0. With an origin of 0, 0 and a
        // child at 10, 20 it becomes -10, -20, and the child's corner lands at 10, 20. RestoreDC
        // undoes this before the next sibling.
        SetWindowOrgEx(DC, org.x - r.left, org.y - r.top, nullptr);
        const LONG style = GetWindowLongW(c, GWL_STYLE);
        if ((style & WS_CHILD) && (style & WS_VISIBLE)) {
            // A skinned child is told the print DC before WM_PRINT and gets 0 afterwards, so its
            // later painting does not go to a DC that is no longer valid.
            SendSkinMessage(c, MakeSkinWParam(scSetPrintDC), LPARAM(DC));
            SendMessageW(c, WM_PRINT, WPARAM(DC), 0);
            SendSkinMessage(c, MakeSkinWParam(scSetPrintDC), 0);
            any = true;
        }
        // The recursive call stands first in the expression: the other way round it would be
        // skipped as soon as one window had been printed.
        any = PrintHwndControls(c, DC) || any;
        RestoreDC(DC, saved);
    }
    return any;
}

// ---- TacDialogWnd: frame, title and region ----

namespace {

constexpr int HTMin = HTMINBUTTON, HTMax = HTMAXBUTTON, HTClose_ = HTCLOSE, HTHelp_ = HTHELP;
constexpr UINT RegionQueryMsg = 0xBC4D;
constexpr WPARAM RegionQueryTag = 0x41A2;

TsSkinManager* ManagerOf(const TacDialogWnd* D)
{
    return D->SkinData ? D->SkinData->SkinManager() : nullptr;
}

// The rectangle is zeroed first, so a window that has gone gives an empty one, on which PaintAll
// stops.
TRect WindowRectOf(HWND W)
{
    RECT r{};
    GetWindowRect(W, &r);
    return TRect(r.left, r.top, r.right, r.bottom);
}

} // namespace

TacDialogWnd::TacDialogWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                           const String& SkinSection, bool Repaint)
    : TacScrollWnd(AHandle, ASkinData, ASkinManager, SkinSection, TacDeferAttach{})
{
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExW(&v);
#pragma GCC diagnostic pop
    // True from Windows Vista on, whose major version is 6; Windows XP reports 5. AddControl may
    // lower it later for dialogs that hold certain controls.
    FWMPaintForbidden = v.dwMajorVersion > 5;
    ButtonMin.HitCode = HTMin;
    ButtonMax.HitCode = HTMax;
    ButtonClose.HitCode = HTClose_;
    ButtonHelp.HitCode = HTHelp_;
    TitleFont = new TFont();
    SystemMenu = new TacSystemMenu(nullptr);
    SystemMenu->FOwner = this;
    // Holds the skin data in its updating state until the first painting of frame or client clears
    // it.
    if (SkinData)
        SkinData->SetUpdating(true);
    // The base class was built without attaching. Once Start runs, messages can reach acWndProc,
    // and the handlers use the font, the system menu and the hit codes, so these are set up before
    // it.
    Start(Repaint);
    SystemMenu->UpdateItems();
}

TacDialogWnd::~TacDialogWnd()
{
    // A dialog that outlives its skinning gets its own frame back: no region, its system menu again.
    if (!Destroyed && CtrlHandle && IsWindow(CtrlHandle)) {
        // dwStyle still holds the style from before InitParams took WS_SYSMENU off the window, so
        // it tells whether the bit has to be put back.
        if (dwStyle & WS_SYSMENU)
            SetWindowLongW(CtrlHandle, GWL_STYLE, GetWindowLongW(CtrlHandle, GWL_STYLE) | WS_SYSMENU);
        SetWindowRgn(CtrlHandle, nullptr, FALSE);
    }
    // Fades go before the border window, because their pictures lie over it and their timers refer
    // to the buttons of this object.
    KillAnimations();
    UpdateExBorderForm(false);
    // Detached before the members below are freed, so no message arrives at an adapter that is
    // half taken apart.
    DetachOnDestroy();
    delete SystemMenu;
    SystemMenu = nullptr;
    delete TitleBG;
    TitleBG = nullptr;
    delete TitleFont;
    TitleFont = nullptr;
    delete CoverForm;
    CoverForm = nullptr;
    // WM_CTLCOLORDLG hands this brush to the system without giving it away; it is deleted here.
    if (FDialogBrush)
        DeleteObject(FDialogBrush);
    FDialogBrush = nullptr;
    delete MoveTimer;
    MoveTimer = nullptr;
}

void TacDialogWnd::InitParams()
{
    // Keeps the style as it was before WS_SYSMENU is removed below. The title button tests read
    // this copy, so reading the style again later would make the close button and the whole button
    // row disappear.
    dwStyle = GetWindowLongW(CtrlHandle, GWL_STYLE);
    dwExStyle = GetWindowLongW(CtrlHandle, GWL_EXSTYLE);
    BorderStyle = acbsSizeable;
    // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared: a
    // pop-up with just a thin border counts as having no frame. A captioned message box with
    // DS_MODALFRAME and no WS_THICKFRAME ends as acbsDialog.
    if ((dwStyle & WS_POPUP) && (dwStyle & WS_CAPTION) != WS_CAPTION)
        BorderStyle = acbsNone;
    else if (dwStyle & WS_THICKFRAME)
        BorderStyle = acbsSizeable;
    else if (dwStyle & DS_MODALFRAME)
        BorderStyle = acbsDialog;
    // The small icon is asked for first, then the large one. If both are missing TitleIcon stays
    // null and PaintTitle leaves the icon out.
    TitleIcon = reinterpret_cast<HICON>(SendMessageW(CtrlHandle, WM_GETICON, ICON_SMALL, 0));
    if (!TitleIcon)
        TitleIcon = reinterpret_cast<HICON>(SendMessageW(CtrlHandle, WM_GETICON, ICON_BIG, 0));
    UpdateIconsIndexes();
    // The skin draws the title buttons: the system must not draw its own nor open its own menu.
    if (dwStyle & WS_SYSMENU)
        SetWindowLongW(CtrlHandle, GWL_STYLE, dwStyle & ~WS_SYSMENU);
    if (SkinData)
        SkinData->BGChanged = true;
    if (SystemMenu)
        SystemMenu->UpdateItems();
}

// Finds the images of the title buttons. Border styles other than single and sizeable try the
// small set first, and if the skin has no small close image all four are looked up again in the
// large set. BorderStyle, dwStyle and dwExStyle must therefore be current.
void TacDialogWnd::UpdateIconsIndexes()
{
    TsSkinManager* m = ManagerOf(this);
    if (!m || !m->IsValidSkinIndex(m->ConstData.IndexGLobalInfo))
        return;
    auto mask = [&](const wchar_t* Name) { return m->GetMaskIndex(L"GLOBALINFO", Name); };
    ButtonMin.HitCode = HTMin;
    ButtonMax.HitCode = HTMax;
    ButtonClose.HitCode = HTClose_;
    if (BorderStyle != acbsSingle && BorderStyle != acbsSizeable) {
        ButtonClose.ImageIndex = mask(L"SICONCLOSE");
        ButtonMin.ImageIndex = mask(L"SICONMIN");
        ButtonMax.ImageIndex = mask(L"SICONMAX");
        ButtonHelp.ImageIndex = mask(L"SICONHELP");
        if (ButtonHelp.ImageIndex < 0)
            ButtonHelp.ImageIndex = mask(L"BICONHELP");
        // Without alignment PlaceButton centres a button in the title instead of putting it at the
        // top margin.
        ButtonClose.HaveAlignment = ButtonMin.HaveAlignment = ButtonMax.HaveAlignment =
            ButtonHelp.HaveAlignment = false;
        if (m->IsValidImgIndex(ButtonClose.ImageIndex))
            return;
    }
    ButtonClose.ImageIndex = -1;
    // A close button with neither maximize nor minimize beside it may have an image of its own; a
    // skin without one falls back to the ordinary close image.
    if (!VisibleMax() && !VisibleMin())
        ButtonClose.ImageIndex = mask(L"BICLOSEALONE");
    if (!m->IsValidImgIndex(ButtonClose.ImageIndex))
        ButtonClose.ImageIndex = mask(L"BICONCLOSE");
    ButtonMin.ImageIndex = mask(L"BICONMIN");
    ButtonMax.ImageIndex = mask(L"BICONMAX");
    ButtonHelp.ImageIndex = mask(L"BICONHELP");
    ButtonClose.HaveAlignment = ButtonMin.HaveAlignment = ButtonMax.HaveAlignment = ButtonHelp.HaveAlignment =
        true;
}

int TacDialogWnd::FrameWidth()
{
    return WindowBorderWidth(CtrlHandle, BorderForm, false);
}

// With CheckSkin the height of the skin's extended title is used where a border window exists.
// Without it the result is the system's height, which applies to the real window beneath. A window
// without a caption gives 0, unless it is minimized, as it then shows a title all the same.
int TacDialogWnd::CaptionHeight(bool CheckSkin)
{
    const LONG style = GetWindowLongW(CtrlHandle, GWL_STYLE);
    if ((style & WS_CAPTION) != WS_CAPTION && !IsIconic(CtrlHandle))
        return 0;
    if (CheckSkin && BorderForm) {
        const int h = SkinExTitleHeight(BorderForm);
        if (h != 0)
            return h;
    }
    if (BorderStyle == acbsToolWindow || BorderStyle == acbsSizeToolWin)
        return GetSystemMetrics(SM_CYSMCAPTION);
    return GetSystemMetrics(SM_CYCAPTION);
}

int TacDialogWnd::FrameHeight()
{
    return WindowBorderHeight(CtrlHandle, BorderForm, false);
}

int TacDialogWnd::HeaderHeight()
{
    return CaptionHeight(true) + FrameHeight();
}

int TacDialogWnd::BorderHeight()
{
    return WindowBorderWidth(CtrlHandle, BorderForm, true);
}

// Zero on all sides without a border window, so callers add it in without testing for one.
TRect TacDialogWnd::ShadowSize()
{
    TsSkinManager* m = ManagerOf(this);
    return BorderForm && m ? m->FormShadowSize : TRect(0, 0, 0, 0);
}

// Distance from the left edge of the cached image to the client area. A window 320 wide with a
// client 304 wide gives (320 - 304) / 2 = 8; with extended borders the extra frame width and the
// left shadow are added.
int TacDialogWnd::OffsetX()
{
    const TRect w = WindowRectOf(CtrlHandle);
    RECT c{};
    GetClientRect(CtrlHandle, &c);
    int x = (w.Width() - c.right) / 2;
    if (BorderForm)
        x += BorderFormExtraWidth(BorderForm) + ShadowSize().left;
    return x;
}

int TacDialogWnd::OffsetY()
{
    const TRect w = WindowRectOf(CtrlHandle);
    RECT c{};
    GetClientRect(CtrlHandle, &c);
    // What remains above the client area: a window 240 high with a client of 200 and a frame of 8
    // gives 240 - 200 - 8 = 32. Without a caption nothing is taken off for the bottom frame.
    int y = w.Height() - c.bottom - (CaptionHeight(true) != 0 ? FrameWidth() : 0);
    if (BorderForm)
        y += ShadowSize().top + BorderFormCaptionOffset(BorderForm);
    return std::max(0, y);
}

TRect TacDialogWnd::IconRect()
{
    TsSkinManager* m = ManagerOf(this);
    const TRect sh = ShadowSize();
    const int left =
        WindowBorderWidth(CtrlHandle, BorderForm, true) + (m ? m->SkinData->BILeftMargin : 0) + sh.left;
    const int cy = GetSystemMetrics(SM_CYSMICON);
    // Centres the icon over frame and caption together: with a frame of 8, a caption of 22 and an
    // icon of 16 it stands at (8 + 22 - 16) / 2 = 7, below the shadow.
    int top = (FrameHeight() + CaptionHeight(true) - cy) / 2 + sh.top;
    if (BorderForm && m && m->SkinData->ExDrawMode == 1)
        top += m->SkinData->ExCenterOffs;
    return SeenInImage(TRect(left, top, left + GetSystemMetrics(SM_CXSMICON), top + cy));
}

// The real width of the image is preferred. Before there is one, the width is worked out in the
// same way as PaintAll does, so places computed early agree with the image made later.
int TacDialogWnd::ImageWidth()
{
    if (SkinData && SkinData->FCacheBmp && !SkinData->FCacheBmp->Empty())
        return SkinData->FCacheBmp->Width();
    int w = WindowRectOf(CtrlHandle).Width();
    if (BorderForm && !IsIconic(CtrlHandle))
        w += 2 * BorderFormExtraWidth(BorderForm) + ShadowSize().left + ShadowSize().right;
    return w;
}

TRect TacDialogWnd::SeenInImage(const TRect& R)
{
    return SeenRect(CtrlHandle, R, ImageWidth());
}

int TacDialogWnd::SysButtonWidth(const TsCaptionButton& Btn)
{
    TsSkinManager* m = ManagerOf(this);
    if (!m || !m->IsValidImgIndex(Btn.ImageIndex))
        return 21;
    const TsMaskData& md = m->ma[size_t(Btn.ImageIndex)];
    // The states of a button lie side by side in one picture: 84 pixels with 4 states make a
    // button 21 wide. A count of 0 is treated as 1.
    const int count = std::max<int>(1, md.ImageCount);
    return md.R.Width() / count;
}

int TacDialogWnd::ButtonHeight(int Index)
{
    TsSkinManager* m = ManagerOf(this);
    if (!m || !m->IsValidImgIndex(Index))
        return 21;
    const TsMaskData& md = m->ma[size_t(Index)];
    // An image with its own picture holds its mask in the lower half.
    return md.Bmp ? md.R.Height() / 2 : md.R.Height();
}

int TacDialogWnd::TitleBtnsWidth()
{
    if (!(dwStyle & WS_SYSMENU))
        return 0;
    int w = SysButtonWidth(ButtonClose);
    if (VisibleMax())
        w += SysButtonWidth(ButtonMax);
    if (VisibleMin())
        w += SysButtonWidth(ButtonMin);
    if (VisibleHelp())
        w += SysButtonWidth(ButtonHelp);
    return w;
}

bool TacDialogWnd::VisibleClose() const
{
    return dwStyle & WS_SYSMENU;
}
bool TacDialogWnd::VisibleMax() const
{
    return dwStyle & WS_MAXIMIZEBOX;
}
bool TacDialogWnd::VisibleMin() const
{
    return dwStyle & WS_MINIMIZEBOX;
}
bool TacDialogWnd::VisibleHelp() const
{
    return dwExStyle & WS_EX_CONTEXTHELP;
}
bool TacDialogWnd::VisibleRestore() const
{
    return BorderStyle != acbsDialog && BorderStyle != acbsNone && BorderStyle != acbsToolWindow &&
           BorderStyle != acbsSizeToolWin && VisibleClose();
}
bool TacDialogWnd::EnabledClose() const
{
    return VisibleClose() && !(GetClassLongW(CtrlHandle, GCL_STYLE) & CS_NOCLOSE);
}
// A window that is maximized already does not count here. For it the same button restores, which
// EnabledRestore answers.
bool TacDialogWnd::EnabledMax() const
{
    return VisibleMax() && !IsZoomed(CtrlHandle) &&
           (BorderStyle == acbsSingle || BorderStyle == acbsSizeable || BorderStyle == acbsSizeToolWin);
}
bool TacDialogWnd::EnabledMin() const
{
    return VisibleMin() && !IsIconic(CtrlHandle);
}
bool TacDialogWnd::EnabledRestore() const
{
    return VisibleMax() && (IsIconic(CtrlHandle) || IsZoomed(CtrlHandle));
}

// Fills ArOR with the rectangles that the corner masks leave see-through. CreateWindowRegion cuts
// them out of the window, so this must run first whenever the size or the skin has changed.
void TacDialogWnd::CollectRegionRects()
{
    ArOR.clear();
    TsSkinManager* m = ManagerOf(this);
    if (!m || !SkinData)
        return;
    const TRect w = WindowRectOf(CtrlHandle);
    if (m->IsValidImgIndex(SkinData->BorderIndex)) {
        const TsMaskData& md = m->ma[size_t(SkinData->BorderIndex)];
        AddMaskCornerRects(ArOR, w.Width(), md, false, 0);
        // The bottom corners start at the window's height less the mask's bottom margin: a window
        // 200 high with a margin of 6 starts at row 194.
        AddMaskCornerRects(ArOR, w.Width(), md, true, w.Height() - md.WB);
    }
    const int title = m->GetSkinIndex(L"FORMTITLE");
    if (m->IsValidSkinIndex(title)) {
        const int bm = m->GetMaskIndex(L"FORMTITLE", L"BORDERSMASK");
        if (m->IsValidImgIndex(bm))
            AddMaskCornerRects(ArOR, w.Width(), m->ma[size_t(bm)], false, 0);
    }
}

// The region returned belongs to the caller. X and Y move it as a whole, while the rectangles in
// ArOR are relative to the window.
HRGN TacDialogWnd::CreateWindowRegion(int X, int Y)
{
    const TRect w = WindowRectOf(CtrlHandle);
    HRGN rgn = CreateRectRgn(X, Y, X + w.Width(), Y + w.Height());
    for (const TRect& r : ArOR) {
        HRGN cut = CreateRectRgn(r.left + X, r.top + Y, r.right + X, r.bottom + Y);
        CombineRgn(rgn, rgn, cut, RGN_DIFF);
        DeleteObject(cut);
    }
    return rgn;
}

void TacDialogWnd::UpdateWindowRegion(bool Repaint)
{
    if (BorderStyle == acbsNone && !IsIconic(CtrlHandle))
        return;
    // A window that answers this private message with the same tag keeps its own region, and
    // nothing is changed.
    if (SendMessageW(CtrlHandle, RegionQueryMsg, RegionQueryTag, 0) == LRESULT(RegionQueryTag))
        return;
    // Raised before SetWindowRgn, which makes the frame paint again. Ac_WMNCPaint sees the flag,
    // leaves the region alone and lowers it at its end.
    RgnChanging = true;
    HRGN rgn = nullptr;
    if (BorderForm) {
        // The border window draws the frame: the dialog window shows its client area only.
        const TRect w = WindowRectOf(CtrlHandle);
        // These measures are in the coordinates of the real window, hence CaptionHeight(false):
        // the system's caption has to be cut away, not the skin's taller one.
        const int fw = FrameWidth();
        rgn = CreateRectRgn(fw, FrameHeight() + CaptionHeight(false) + fw, w.Width() - fw, w.Height() - fw);
    } else {
        rgn = CreateWindowRegion(0, 0);
    }
    if (!SetWindowRgn(CtrlHandle, rgn, Repaint))
        DeleteObject(rgn); // the system owns it only when it took it
}

// Creates, refreshes or removes the border window. Show true with a condition unmet, such as no
// skin data or a window that has gone, ends in the removal below just like Show false. AboutToShow
// lets the border window be made while the dialog is still hidden, for the show animation.
void TacDialogWnd::UpdateExBorderForm(bool Show, bool AboutToShow)
{
    TsSkinManager* m = ManagerOf(this);
    if (Show && m && !(m->ComponentState() & csDesigning) && SkinData && !Destroyed && IsWindow(CtrlHandle)) {
        // A hidden dialog gets its border window when it shows: until then there is nothing to surround.
        if (!BorderForm && !IsWindowVisible(CtrlHandle) && !AboutToShow)
            return;
        if (!BorderForm) {
            BorderForm = new TacBorderForm(this);
            RgnChanged = true;
        }
        // The border window and the dialog share one skin data object and so one cached image:
        // what PaintAll draws is what the border window shows.
        BorderForm->SkinData = SkinData;
        SkinData->BGChanged = true;
        if (IsWindowVisible(CtrlHandle)) {
            PlaceExBorders(true);
            // The dialog's own frame is cut away at the next frame painting.
            RedrawWindow(CtrlHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        }
        return;
    }
    if (!BorderForm)
        return;
    KillAnimations(); // their pictures lie over the border window
    delete BorderForm;
    BorderForm = nullptr;
    // The dialog's region had been cut down to the client area, so the next frame painting must
    // build a full one.
    RgnChanged = true;
    if (SkinData)
        SkinData->BGChanged = true;
    // Back to the dialog's own skinned frame, when it stays.
    if (!Destroyed && IsWindow(CtrlHandle) && IsWindowVisible(CtrlHandle))
        RedrawWindow(CtrlHandle, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void TacDialogWnd::PlaceExBorders(bool Repaint)
{
    // The 0x80 bit is set while a translucent drag runs. The border window then carries the
    // dragged picture and must not be put back over the waiting dialog.
    if (BorderForm && !(FormState & 0x80))
        BorderForm->UpdateExBordersPos(Repaint, 255);
}

// The place on the screen of the cached image: the border window's rectangle, or the dialog's own
// without one. Button and icon rectangles are relative to its corner.
TRect TacDialogWnd::ImageScreenRect()
{
    if (BorderForm && BorderForm->AForm && BorderForm->AForm->HandleAllocated())
        return WindowRectOf(BorderForm->AForm->Handle());
    return WindowRectOf(CtrlHandle);
}

// Keeps a copy of the title as it looks without buttons, from which RepaintButton restores a
// button's ground. It must run after the title is painted and before the first button is drawn.
void TacDialogWnd::MakeTitleBG()
{
    TBitmap* cache = SkinData ? SkinData->FCacheBmp : nullptr;
    if (!cache)
        return;
    const int h = std::min<int>(HeaderHeight() + ShadowSize().top, cache->Height());
    if (!TitleBG) {
        TitleBG = new TBitmap();
        TitleBG->SetPixelFormat(pf32bit);
    }
    TitleBG->SetSize(cache->Width(), std::max(h, 0));
    BitBlt(TitleBG->Canvas()->Handle(), 0, 0, cache->Width(), h, cache->Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TacDialogWnd::PaintTitle(int HeaderBottom, bool ExDraw)
{
    TsSkinManager* m = ManagerOf(this);
    TBitmap* cache = SkinData->FCacheBmp;
    const int w = cache->Width();
    const int state = FFormActive ? 1 : 0;
    const int title = m->GetSkinIndex(L"FORMTITLE");
    TCacheInfo ci;
    MakeCacheInfo(cache, 0, 0, ci);
    const int fw = FrameWidth();
    const TRect sh = ShadowSize();
    if (m->IsValidSkinIndex(title) && !ExDraw) {
        // A title section with a single state is drawn with state 0 even when the dialog is
        // active.
        const int st = std::clamp(state, 0, std::max(0, m->gd[size_t(title)].States - 1));
        // Inside the system frame; with extended borders the strip spans the frame, whose title it is.
        const TRect strip = BorderForm ? TRect(sh.left, sh.top, w - sh.right, HeaderBottom)
                                       : TRect(fw, fw, w - fw, HeaderBottom);
        const TacTurnedArea turned(cache, strip, !BorderForm && MirroredLayout(CtrlHandle));
        PaintSectionItem(title, L"FORMTITLE", ci, -1, -1, m, cache, strip.TopLeft(), strip, st);
    }
    // The small icon.
    int textLeft = WindowBorderWidth(CtrlHandle, BorderForm, true) + m->SkinData->BILeftMargin + sh.left + 4;
    if (TitleIcon) {
        const TRect ir = IconRect();
        // An icon that cannot be drawn at the small size gives way to the system's application icon.
        if (!DrawIconEx(cache->Canvas()->Handle(), ir.left, ir.top, TitleIcon, ir.Width(), ir.Height(), 0,
                        nullptr, DI_NORMAL))
            DrawIconEx(cache->Canvas()->Handle(), ir.left, ir.top, LoadIconW(nullptr, IDI_APPLICATION),
                       ir.Width(), ir.Height(), 0, nullptr, DI_NORMAL);
        textLeft += ir.Width();
    }
    // Laid out as a left-to-right dialog has it, then mirrored with a mirrored dialog: the text runs from
    // the icon towards the buttons.
    TRect tr(textLeft, sh.top + 2, w - TitleBtnsWidth() - sh.right - 6, HeaderBottom);
    if (ExDraw)
        tr.Offset(0, m->SkinData->ExCenterOffs);
    tr = SeenInImage(tr);
    // In a very narrow window the buttons leave no room, and the title text is left out.
    if (tr.Width() <= 0 || tr.Height() <= 0)
        return;
    NONCLIENTMETRICSW nm{};
    nm.cbSize = sizeof nm;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof nm, &nm, 0);
    LOGFONTW lf = nm.lfCaptionFont;
    // The title speaks the program's language: the system's caption face in the main form's script.
    if (Application && Application->MainForm())
        lf.lfCharSet = BYTE(Application->MainForm()->Font()->Charset());
    TitleFont->SetLogFont(lf);
    TCanvas* canvas = cache->Canvas();
    canvas->Font()->Assign(TitleFont);
    HDC dc = canvas->Handle();
    // Selected into the DC directly for the measuring below and taken out again once the text's
    // place is known.
    HGDIOBJ oldFont = SelectObject(dc, TitleFont->Handle());
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    if (dwExStyle & (WS_EX_RTLREADING | WS_EX_LAYOUTRTL))
        flags |= DT_RIGHT | DT_RTLREADING;
    // The text's own line, centred in the strip: the glow's mask then covers no more than the text.
    RECT ext = tr;
    // Measures without drawing. On a single line the width may come out larger than the strip, so
    // it is limited again where it is used.
    DrawTextW(dc, Caption.c_str(), int(Caption.size()), &ext, flags | DT_CALCRECT);
    const int th = std::min<int>(ext.bottom - ext.top, tr.Height());
    // In a strip 28 high a text 15 high moves down by (28 - 15) / 2 = 6.
    tr.top += (tr.Height() - th) / 2;
    tr.bottom = tr.top + th;
    // A text kept to the right end stands there by the wider of the width it is inked with and DrawText's
    // reckoning: placed by a narrower reckoning it would run past the end, under a mirrored dialog's icon.
    const int need = std::max<int>(TextLineWidth(dc, Caption, flags), ext.right - ext.left);
    // Right alignment is turned into a fixed left start: with the right end at 300 and 120 needed,
    // the text starts at 180 and DT_RIGHT is dropped. A text that fills the strip or exceeds it
    // keeps the flag.
    if ((flags & DT_RIGHT) && need < tr.Width()) {
        tr.left = tr.right - need;
        flags &= ~UINT(DT_RIGHT);
    }
    SelectObject(dc, oldFont);
    // The text takes its colours from the skin's own CAPTION section if there is one, otherwise
    // from FORMTITLE.
    const int textSection = m->IsValidSkinIndex(FCaptionSkinIndex) ? FCaptionSkinIndex : title;
    if (m->IsValidSkinIndex(FCaptionSkinIndex)) {
        // The caption's own section behind the text, a little larger than the text, where the text stands.
        const int tw = std::min<int>(ext.right - ext.left, tr.Width());
        ext.left = tr.left;
        ext.right = tr.left + tw;
        ext.top = tr.top;
        ext.bottom = tr.bottom;
        InflateRect(&ext, 4, 2);
        const int st = std::clamp(state, 0, std::max(0, m->gd[size_t(FCaptionSkinIndex)].States - 1));
        PaintSectionItem(FCaptionSkinIndex, L"CAPTION", ci, -1, -1, m, cache, TPoint(ext.left, ext.top),
                         TRect(ext.left, ext.top, ext.right, ext.bottom), st);
    }
    if (!m->IsValidSkinIndex(textSection))
        return;
    const TsGeneralData& g = m->gd[size_t(textSection)];
    const int glowSize = state ? g.HotGlowSize : g.GlowSize;
    if (glowSize > 0 && !Wow64WithoutComposition) {
        std::unique_ptr<TBitmap> mask;
        PaintTextGlow(cache, Caption, tr, mask, state ? g.HotGlowColor : g.GlowColor, glowSize, 15, flags);
    }
    // With a border window the alpha of the image counts, so the text goes through the 32-bit
    // writer; otherwise the plain canvas writer is enough.
    if (BorderForm)
        WriteSectionText32(cache, Caption, true, tr, flags, textSection, state && g.States > 1, m);
    else
        WriteSectionText(canvas, Caption, true, m, state && g.States > 1 ? 1 : 0, textSection, flags, tr);
}

namespace {

// Where a pixel of a Dst-long line takes its colour from in an S-long template line whose first A and last
// B pixels are its fixed ends: the middle is tiled or stretched.
int TemplateSource(int D, int Dst, int S, int A, int B, bool Tile)
{
    // Margins larger than the template are cut down, so that A + B does not exceed S and no source
    // index falls outside the line.
    A = std::clamp(A, 0, S);
    B = std::clamp(B, 0, S - A);
    if (D < A)
        return D;
    // The end piece is counted from the far end. With Dst 100, S 30 and both margins 10, pixel 95
    // takes source pixel 30 - 5 = 25.
    if (D >= Dst - B)
        return std::clamp(S - (Dst - D), 0, S - 1);
    const int sm = S - A - B, dm = Dst - A - B;
    if (sm <= 0 || dm <= 0)
        return std::clamp(A, 0, S - 1);
    // With the same numbers the middle is 10 pixels long in the template and 80 in the target.
    // Pixel 50 is the 40th of it: tiled it takes 10 + 40 % 10 = 10, stretched 10 + 40 * 10 / 80 =
    // 15. The 64-bit product avoids an overflow on large sizes.
    return A + (Tile ? (D - A) % sm : int(int64_t(D - A) * sm / dm));
}

// The template drawn over the whole of Dst by nine pieces with the given margins.
void DrawTemplate(TBitmap* Dst, TBitmap* Template, const TRect& Margins, bool Tile)
{
    TacRows d(Dst), t(Template);
    if (!d || !t)
        return;
    // The source column of each target column is worked out once and reused for every row.
    std::vector<int> xs(size_t(d.W));
    for (int x = 0; x < d.W; ++x)
        xs[size_t(x)] = TemplateSource(x, d.W, t.W, Margins.left, Margins.right, Tile);
    for (int y = 0; y < d.H; ++y) {
        const uint32_t* src = t.Row(TemplateSource(y, d.H, t.H, Margins.top, Margins.bottom, Tile));
        uint32_t* dst = d.Row(y);
        for (int x = 0; x < d.W; ++x)
            dst[x] = src[xs[size_t(x)]];
    }
}

} // namespace

void TacDialogWnd::PaintShadow(const TRect& Frame, bool ExDraw)
{
    TsSkinManager* m = ManagerOf(this);
    TBitmap* cache = SkinData->FCacheBmp;
    const int w = cache->Width(), h = cache->Height();
    // Active and inactive dialogs have shadow templates of their own, which is why a change of
    // activation must rebuild the image.
    TBitmap* tpl = FFormActive ? m->ShdaTemplate.get() : m->ShdiTemplate.get();
    const int ex = m->ConstData.ExBorder;
    const TsMaskData* exMask = m->IsValidImgIndex(ex) ? &m->ma[size_t(ex)] : nullptr;
    const bool tile = exMask && (exMask->DrawMode & 1);
    // Without a template the shadow is simply not there: fully transparent.
    TBitmap shadow(w, h, pf32bit);
    if (tpl) {
        const TRect sh = ShadowSize();
        const int offs = m->SkinData->ExContentOffs;
        const TRect margins = ExDraw && exMask
                                  ? TRect(exMask->WL, exMask->WT, exMask->WR, exMask->WB)
                                  : TRect(sh.left + offs, sh.top + offs, sh.right + offs, sh.bottom + offs);
        DrawTemplate(&shadow, tpl, margins, tile);
    }
    // GDI may still hold drawing calls back; they must reach the bitmaps before the pixels are
    // read directly.
    GdiFlush();
    TacRows d(cache), s(&shadow);
    if (!d || !s)
        return;
    if (ExDraw) {
        // The extended border lies over the section's background: mixed by its own (premultiplied) alpha.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t a = s.At(x, y) >> 24, back = d.At(x, y);
                uint32_t out = 0;
                // Runs over all four channels, alpha included. With a shadow alpha of 128, a
                // channel of 64 over a ground of 200 gives 64 + 200 * 127 / 255 = 163. An opaque
                // ground stays opaque, since its alpha comes to 255 again.
                for (int c = 0; c < 32; c += 8) {
                    const uint32_t sc = (s.At(x, y) >> c) & 0xFF, bc = (back >> c) & 0xFF;
                    out |= std::min<uint32_t>(255, sc + bc * (255 - a) / 255) << c;
                }
                d.At(x, y) = out;
            }
        return;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < Frame.left || x >= Frame.right || y < Frame.top || y >= Frame.bottom)
                d.At(x, y) = s.At(x, y);
    // The frame's see-through corners show the shadow, not the key colour.
    const int border = SkinData->BorderIndex;
    if (!m->IsValidImgIndex(border))
        return;
    const TsMaskData& bm = m->ma[size_t(border)];
    const int titleMask = m->GetMaskIndex(L"FORMTITLE", L"BORDERSMASK");
    // Without a title mask the top corners come from the border image, at most 8 pixels each way;
    // a title mask brings its own sizes.
    int topMask = border, tl = std::min<int>(bm.WL, 8), tr = std::min<int>(bm.WR, 8),
        tt = std::min<int>(bm.WT, 8);
    if (m->IsValidImgIndex(titleMask)) {
        const TsMaskData& t = m->ma[size_t(titleMask)];
        topMask = titleMask;
        tl = t.WL, tr = t.WR, tt = t.WT;
    }
    const TRect corners[4] = {TRect(Frame.left, Frame.top, Frame.left + tl, Frame.top + tt),
                              TRect(Frame.right - tr, Frame.top, Frame.right, Frame.top + tt),
                              TRect(Frame.left, Frame.bottom - bm.WB, Frame.left + bm.WL, Frame.bottom),
                              TRect(Frame.right - bm.WR, Frame.bottom - bm.WB, Frame.right, Frame.bottom)};
    // In the same order as the rectangles above. The first two are the top corners, which use the
    // title's mask if there is one.
    const int codes[4] = {HTTOPLEFT, HTTOPRIGHT, HTBOTTOMLEFT, HTBOTTOMRIGHT};
    for (int i = 0; i < 4; ++i)
        CopyIntoKeyPixels(cache, &shadow, corners[i], corners[i].TopLeft(), i < 2 ? topMask : border, m,
                          codes[i]);
}

// Builds the window's whole image when its size has changed or BGChanged is set, and returns early
// otherwise. The order is background, title, shadow, title copy, buttons; just in the extended
// drawing mode does the title come after the shadow. Nothing is rebuilt during a translucent drag.
void TacDialogWnd::PaintAll()
{
    if (!SkinData || !CtrlHandle || (FormState & 0x80))
        return;
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    TsSkinManager* m = ManagerOf(this);
    const TRect wr = WindowRectOf(CtrlHandle);
    const TRect sh = ShadowSize();
    int w = wr.Width(), h = wr.Height();
    if (w <= 0 || h <= 0)
        return;
    // With extended borders the image holds the wider frame, the taller title and the shadow around them.
    if (BorderForm) {
        // A window of 300 by 200 with an extra frame of 4, a caption offset of 6 and a shadow of
        // 10 on each side needs an image of 300 + 8 + 20 = 328 by 200 + 6 + 4 + 20 = 230. In
        // height the extra frame counts once, as the caption offset stands for the top.
        const int extra = BorderFormExtraWidth(BorderForm);
        h += BorderFormCaptionOffset(BorderForm) + extra + sh.top + sh.bottom;
        if (!IsIconic(CtrlHandle))
            w += 2 * extra + sh.left + sh.right;
    }
    if (!SkinData->FCacheBmp) {
        SkinData->FCacheBmp = new TBitmap();
        SkinData->FCacheBmp->SetPixelFormat(pf32bit);
    }
    if (SkinData->FCacheBmp->Width() != w || SkinData->FCacheBmp->Height() != h) {
        SkinData->FCacheBmp->SetSize(w, h);
        SkinData->BGChanged = true;
    }
    if (!SkinData->BGChanged)
        return;
    // The region is cut after the painted frame, so a new image asks for a new region at the next
    // frame painting.
    RgnChanged = true;
    // Painted before its first frame painting too (for the border window): the title is read here.
    Caption = ReadWindowText(CtrlHandle);
    if (m && m->IsValidSkinIndex(SkinData->SkinIndex)) {
        const int states = m->gd[size_t(SkinData->SkinIndex)].States;
        const int state = std::clamp(FFormActive ? 1 : 0, 0, std::max(0, states - 1));
        TCacheInfo ci;
        ci.FillColor = m->GetGlobalColor();
        TBitmap* cache = SkinData->FCacheBmp;
        const int headerBottom = FrameHeight() + CaptionHeight(true) + sh.top;
        TRect frame(sh.left, sh.top, w - sh.right, h - sh.bottom);
        // A minimized dialog shows no more than its title bar, so the frame ends just below the
        // header.
        if (IsIconic(CtrlHandle))
            frame.bottom = std::min<LONG>(frame.bottom, headerBottom - sh.bottom + 1);
        const bool exDraw = BorderForm && m->SkinData->ExDrawMode == 1;
        if (exDraw)
            PaintSectionBackground(SkinData->SkinIndex, SkinData->SkinSection(), ci, TransparentKeyColor,
                                   SkinData->HotTexture, SkinData->Texture, m, cache, TPoint(0, 0), frame,
                                   state);
        else
            PaintControlFromSkin(SkinData, ci, cache, TPoint(0, 0), frame, state, false);
        if (CaptionHeight(true) != 0 && !exDraw)
            PaintTitle(headerBottom, false);
        if (BorderForm) {
            // The border window shows the image by its alpha: the frame is opaque, the shadow is not.
            GdiFlush();
            // GDI drawing does not keep the alpha bytes meaningful, so the whole frame is made
            // opaque here. PaintShadow comes after it and puts the see-through pixels in again
            // around the frame and at its corners.
            SetRectAlpha(cache, frame, 255, false);
            PaintShadow(frame, exDraw);
            // In this mode the border template has been mixed over the whole image, so a title
            // painted earlier would lie beneath it.
            if (CaptionHeight(true) != 0 && exDraw)
                PaintTitle(headerBottom, true);
        }
        if (CaptionHeight(true) != 0) {
            MakeTitleBG();
            // BGChanged is still set here. RepaintButton takes that as the sign to draw into the
            // image alone, without copying to the window or starting a fade.
            PaintBorderIcons();
        }
    }
    SkinData->BGChanged = false;
}

// Null for codes that are no title button, 0 among them. SetHotHT and SetPressedHT rely on that to
// mean that no button is concerned.
TsCaptionButton* TacDialogWnd::ButtonByHT(int i)
{
    switch (i) {
    case HTMin:
        return &ButtonMin;
    case HTMax:
        return &ButtonMax;
    case HTClose_:
        return &ButtonClose;
    case HTHelp_:
        return &ButtonHelp;
    default:
        return nullptr;
    }
}

// X is the right end available to this button and comes back as the right end for the next one.
// From 300, a width of 21 and a gap of 2, the button covers 279 to 300 and X becomes 277.
void TacDialogWnd::PlaceButton(TsCaptionButton& Btn, int& X, int Gap)
{
    TsSkinManager* m = ManagerOf(this);
    TRect laid(X - SysButtonWidth(Btn), 0, X, 0);
    const TRect sh = ShadowSize();
    const bool zoomed = BorderForm && IsZoomed(CtrlHandle);
    int top;
    if (Btn.HaveAlignment && m && m->SkinData->BIVAlign == 1 && &Btn != &ButtonHelp) {
        top = sh.top + (BorderForm ? m->SkinData->BITopMargin : 0) + (zoomed ? 3 : 0);
    } else {
        top = (WindowBorderHeight(CtrlHandle, BorderForm, true) + CaptionHeight(true) -
               ButtonHeight(Btn.ImageIndex)) /
                  2 +
              sh.top;
        if (zoomed)
            top += FrameWidth() / 2;
        if (BorderForm && m && m->SkinData->ExDrawMode == 1)
            top += m->SkinData->ExCenterOffs;
    }
    laid.top = top;
    laid.bottom = top + ButtonHeight(Btn.ImageIndex);
    // Laid out from the right end as a left-to-right dialog has them, then mirrored with a mirrored one.
    Btn.Rect = SeenInImage(laid);
    // Taken from the rectangle before mirroring, so the row goes on to the left whatever the
    // layout of the dialog.
    X = laid.left - Gap;
}

void TacDialogWnd::PaintBorderIcons()
{
    TsSkinManager* m = ManagerOf(this);
    if (!m || !(dwStyle & WS_SYSMENU) || !SkinData->FCacheBmp)
        return;
    const bool wide = BorderStyle == acbsSingle || BorderStyle == acbsSizeable ||
                      ButtonClose.ImageIndex == m->GetMaskIndex(L"GLOBALINFO", L"BICONCLOSE");
    const int gap = wide ? m->SkinData->BISpacing : 0;
    int x = SkinData->FCacheBmp->Width() - m->SkinData->BIRightMargin - ShadowSize().right -
            WindowBorderWidth(CtrlHandle, BorderForm, true);
    // From the right end: close, maximize, minimize, help. HTProcess numbers the buttons in the
    // same order, so the two lists must be changed together.
    TsCaptionButton* order[] = {&ButtonClose, VisibleMax() ? &ButtonMax : nullptr,
                                VisibleMin() ? &ButtonMin : nullptr, VisibleHelp() ? &ButtonHelp : nullptr};
    for (TsCaptionButton* b : order) {
        if (!b)
            continue;
        if (!m->IsValidImgIndex(b->ImageIndex)) {
            // An empty rectangle keeps a button without an image from being hit or repainted at an
            // old place.
            b->Rect = TRect();
            continue;
        }
        PlaceButton(*b, x, gap);
        RepaintButton(b->HitCode);
    }
}

// A button's area is restored from the title as painted before the buttons went on it, then the button is
// drawn in its state and, when the window is shown, copied to the window.
void TacDialogWnd::RepaintButton(int i)
{
    TsCaptionButton* b = ButtonByHT(i);
    TsSkinManager* m = ManagerOf(this);
    TBitmap* cache = SkinData ? SkinData->FCacheBmp : nullptr;
    if (!b || !m || !cache || b->Rect.Width() <= 0 || !m->IsValidImgIndex(b->ImageIndex))
        return;
    // A glow window stays while a minimize, maximize or close button is hot; anything else takes it away.
    const auto dropGlow = [&] {
        if (b->GlowID >= 0 && !(b->State == 1 && i != HTHelp_)) {
            RemoveGlowEffect(b->GlowID);
            b->GlowID = -1;
        }
    };
    if (b->State < 0) {
        dropGlow();
        return;
    }
    // With glowing allowed a shown button fades to its new look in a window of its own, over the normal
    // look drawn here.
    const bool fade = m->Effects()->AllowGlowing() && !SkinData->BGChanged && IsWindowVisible(CtrlHandle) &&
                      !(FormState & 0x80);
    HDC dc = cache->Canvas()->Handle();
    // A title copy of another width belongs to an earlier window size; its pixels would not fit,
    // so nothing is restored from it.
    if (TitleBG && TitleBG->Width() == cache->Width())
        BitBlt(dc, b->Rect.left, b->Rect.top, b->Rect.Width(), b->Rect.Height(), TitleBG->Canvas()->Handle(),
               b->Rect.left, b->Rect.top, SRCCOPY);
    int index = b->ImageIndex;
    // On a maximized dialog this button restores, so it shows the restore image when the skin has
    // one.
    if (i == HTMax && IsZoomed(CtrlHandle)) {
        const int norm = m->GetMaskIndex(L"GLOBALINFO", L"BICONNORM");
        if (m->IsValidImgIndex(norm))
            index = norm;
    }
    bool enabled = true;
    switch (i) {
    case HTClose_:
        enabled = EnabledClose();
        break;
    case HTMax:
        enabled = IsZoomed(CtrlHandle) ? EnabledRestore() : EnabledMax();
        break;
    case HTMin:
        enabled = EnabledMin();
        break;
    default:
        break;
    }
    TCacheInfo ci;
    MakeCacheInfo(cache, 0, 0, ci);
    const int frames = std::max<int>(1, m->ma[size_t(index)].ImageCount);
    // While a fade brings in the new look, the normal state 0 is drawn beneath it. The state is
    // limited to the pictures there are: with two of them, a pressed button (state 2) shows the
    // second.
    const int state = std::clamp(fade ? 0 : b->State, 0, frames - 1);
    if (b->Timer && TitleBG)
        b->Timer->SaveBackground(TitleBG, b->Rect);
    DrawMaskImage(cache, TPoint(b->Rect.left, b->Rect.top), state, FFormActive && enabled ? 1 : 2,
                  m->ma[size_t(index)], ci);
    if (BorderForm) {
        // The border window shows the title: the button is opaque there, and the window image is renewed.
        GdiFlush();
        SetRectAlpha(cache, b->Rect, 255, false);
        // While PaintAll is still building the image this is skipped, otherwise an unfinished
        // picture would reach the screen once for each button.
        if (IsWindowVisible(CtrlHandle) && !SkinData->BGChanged)
            BorderForm->UpdateExBordersPos(true, 255);
    } else if (IsWindowVisible(CtrlHandle) && !SkinData->BGChanged) {
        HDC wdc = GetWindowDC(CtrlHandle);
        {
            // The button's place is where the dialog is seen: a mirrored window's context laid out so too.
            const TacDrawnAsSeen asSeen(wdc);
            BitBlt(wdc, b->Rect.left, b->Rect.top, b->Rect.Width(), b->Rect.Height(), dc, b->Rect.left,
                   b->Rect.top, SRCCOPY);
        }
        ReleaseDC(CtrlHandle, wdc);
    }
    if (fade)
        AnimateDialogButton(b, b->State, b->State == 2 ? 1 : 10, this, b->State != 0);
    else
        dropGlow();
}

void TacDialogWnd::KillAnimations()
{
    // A button without a running fade has a null timer, which delete accepts.
    for (TsCaptionButton* b : {&ButtonMin, &ButtonMax, &ButtonClose, &ButtonHelp})
        delete b->Timer; // clears the button's reference
}

void TacDialogWnd::PaintCaption(HDC DC)
{
    const TacDrawnAsSeen asSeen(DC);
    // With extended borders the border window shows the frame; the dialog's own is cut away.
    if (!SkinData || BorderForm)
        return;
    if (SkinData->BGChanged || !SkinData->FCacheBmp) {
        PaintAll();
        // The image is complete now, so the updating state set by the constructor ends here.
        SkinData->SetUpdating(false);
    }
    TBitmap* cache = SkinData->FCacheBmp;
    if (!cache)
        return;
    const int w = cache->Width(), h = cache->Height();
    const int ox = OffsetX(), oy = OffsetY();
    RECT c{};
    GetClientRect(CtrlHandle, &c);
    HDC src = cache->Canvas()->Handle();
    // Four strips around the client area, which is left untouched. For an image of 320 by 240,
    // offsets 8 and 32 and a client of 304 by 200 they are 320 by 32 at the top, 8 by 208 at the
    // left, 312 by 8 at the bottom and 8 by 200 at the right.
    BitBlt(DC, 0, 0, w, oy, src, 0, 0, SRCCOPY);        // title and top
    BitBlt(DC, 0, oy, ox, h - oy, src, 0, oy, SRCCOPY); // left
    BitBlt(DC, ox, oy + c.bottom, w - ox, h - oy - c.bottom, src, ox, oy + c.bottom, SRCCOPY); // bottom
    BitBlt(DC, ox + c.right, oy, w - ox - c.right, c.bottom, src, ox + c.right, oy, SRCCOPY);  // right
}

void TacDialogWnd::PaintForm(HDC DC)
{
    const TacDrawnAsSeen asSeen(DC);
    if (!SkinData)
        return;
    if (SkinData->BGChanged || !SkinData->FCacheBmp)
        PaintAll();
    TBitmap* cache = SkinData->FCacheBmp;
    if (!cache)
        return;
    RECT c{};
    GetClientRect(CtrlHandle, &c);
    BitBlt(DC, 0, 0, c.right, c.bottom, cache->Canvas()->Handle(), OffsetX(), OffsetY(), SRCCOPY);
    // Controls that take their background from the dialog are told that it has been painted.
    NotifyChildWindowsParentUpdated(CtrlHandle);
}

// ---- TacDialogWnd: title buttons and window procedure ----

void TacDialogWnd::PassOnSaved(TMessage& Message)
{
    // Goes straight to the window's previous procedure, past the handling of TacScrollWnd that
    // DefaultHandling would include.
    Message.Result = CallPrevWndProc(CtrlHandle, Message.Msg, Message.WParam, Message.LParam);
}

// Answers for the strip of the title in which the buttons stand. 0 leaves the point to the
// window's previous procedure. As a side effect the button under the point becomes hot.
int TacDialogWnd::HTProcess(POINT ScreenPoint)
{
    const TRect wr = WindowRectOf(CtrlHandle);
    WndRect = wr;
    const POINT p{ScreenPoint.x - wr.left, ScreenPoint.y - wr.top};
    const int fw = FrameWidth();
    const int top = (fw + CaptionHeight(true) - ButtonHeight(ButtonClose.ImageIndex)) / 2;
    const int bottom = top + ButtonHeight(ButtonClose.ImageIndex);
    if (p.y >= top && p.y <= bottom) {
        // The system menu answers at the icon's place, wherever the layout puts it.
        const TRect icon = IconRect();
        if (p.x >= icon.left && p.x <= icon.right)
            return HTSYSMENU;
        // The number is a place in the row of shown buttons, not a fixed button. Without a
        // maximize button, close is 1, minimize is 2 and help is 3, which is why the cases below
        // ask again what is visible.
        int number = 0, n = 0;
        TsCaptionButton* order[] = {VisibleClose() ? &ButtonClose : nullptr,
                                    VisibleMax() ? &ButtonMax : nullptr,
                                    VisibleMin() || IsIconic(CtrlHandle) ? &ButtonMin : nullptr,
                                    VisibleHelp() ? &ButtonHelp : nullptr};
        for (TsCaptionButton* b : order)
            if (b) {
                ++n;
                if (!number && b->Rect.Width() > 0 && p.x >= b->Rect.left && p.x < b->Rect.right)
                    number = n;
            }
        int result = HTCAPTION;
        if (number == 0 || number > n)
            result = HTCAPTION;
        else if (number == 1)
            result = HTCLOSE;
        else if (number == 2) {
            if (VisibleMax())
                result = EnabledMax() || EnabledRestore() ? HTMAXBUTTON : HTCAPTION;
            else if (VisibleMin() || IsIconic(CtrlHandle))
                result = EnabledMin() ? HTMINBUTTON : HTCAPTION;
            else if (VisibleHelp())
                result = HTHELP;
        } else if (number == 3) {
            // On a minimized dialog the minimize button stays usable, because it restores the
            // window.
            if (VisibleMin() || IsIconic(CtrlHandle))
                result = IsIconic(CtrlHandle) || EnabledMin() ? HTMINBUTTON : HTCAPTION;
            else if (VisibleHelp())
                result = HTHELP;
        } else if (number == 4 && VisibleHelp() && VisibleMax()) {
            result = HTHELP;
        }
        // A disabled button has become HTCAPTION above and so does not light up.
        if (result != HTCAPTION)
            SetHotHT(result, true);
        return result;
    }
    // The outermost pixels of a maximized dialog, 2 at the left and top and 4 at the right and
    // bottom, are treated as see-through for the mouse.
    if (IsZoomed(CtrlHandle) && !(p.x >= 2 && p.y >= 2 && p.x < wr.Width() - 4 && p.y < wr.Height() - 4)) {
        SetHotHT(0, true);
        return HTTRANSPARENT;
    }
    return 0;
}

void TacDialogWnd::SetHotHT(int i, bool Repaint)
{
    // Moving within the same button changes nothing. This also keeps a pressed button pressed,
    // since the lines below would clear FPressed.
    if (i == CurrentHT)
        return;
    if (TsCaptionButton* old = ButtonByHT(CurrentHT)) {
        old->State = 0;
        if (Repaint)
            RepaintButton(CurrentHT);
    }
    // CurrentHT changes after the old button has been repainted as normal and before the new one
    // is drawn as hot. A code of 0 leaves no button hot.
    CurrentHT = i;
    if (TsCaptionButton* b = ButtonByHT(i))
        b->State = 1;
    FPressed = false;
    if (Repaint)
        RepaintButton(i);
}

void TacDialogWnd::SetPressedHT(int i)
{
    if (CurrentHT != i)
        if (TsCaptionButton* old = ButtonByHT(CurrentHT)) {
            old->State = 0;
            RepaintButton(CurrentHT);
        }
    CurrentHT = i;
    // A maximize button that can neither maximize nor restore is not drawn pressed, although
    // FPressed is still set and the release is handled.
    if (TsCaptionButton* b = ButtonByHT(i))
        if (i != HTMax || EnabledMax() || (IsZoomed(CtrlHandle) && EnabledRestore()))
            b->State = 2;
    FPressed = true;
    RepaintButton(i);
}

void TacDialogWnd::Ac_WMNCPaint()
{
    // Controls created since the last walk are attached before the frame is painted. This may send
    // messages that close the dialog, hence the test that follows.
    if (Provider)
        Provider->InitHwndControls(CtrlHandle);
    if (Destroyed || !IsWindow(CtrlHandle))
        return;
    if (!RgnChanging && RgnChanged &&
        (BorderStyle != acbsNone || (GetWindowLongW(CtrlHandle, GWL_STYLE) & WS_THICKFRAME))) {
        PaintAll(); // the region follows the frame as painted
        CollectRegionRects();
        // Cleared after PaintAll, which sets it when it builds a new image, and before the region
        // is set, so the frame painting which that causes does not start again.
        RgnChanged = false;
        UpdateWindowRegion(true);
    }
    HDC dc = GetWindowDC(CtrlHandle);
    const int saved = SaveDC(dc);
    PaintCaption(dc);
    RestoreDC(dc, saved);
    ReleaseDC(CtrlHandle, dc);
    if (SkinData)
        SkinData->SetUpdating(false);
    RgnChanging = false;
}

void TacDialogWnd::Ac_WMPaint(TMessage& Message)
{
    // WM_ERASEBKGND brings a DC in WParam, which belongs to the sender. Without one a DC is
    // fetched here, and only that one is released below.
    HDC dc = Message.WParam ? reinterpret_cast<HDC>(Message.WParam) : GetDC(CtrlHandle);
    const int saved = SaveDC(dc);
    if (SkinData)
        SkinData->SetUpdating(false);
    ExcludeChildWindowsClip(dc, CtrlHandle, 0, 0);
    PaintForm(dc);
    RestoreDC(dc, saved);
    if (!Message.WParam)
        ReleaseDC(CtrlHandle, dc);
}

void TacDialogWnd::Ac_WMNCLButtonDown(TMessage& Message)
{
    const int ht = int(Message.WParam);
    if (ht == HTSYSMENU) {
        SetHotHT(0, true);
        const TRect wr = ImageScreenRect();
        DropSysMenu(wr.left + IconRect().left, wr.top + BorderHeight() + GetSystemMetrics(SM_CYSMICON));
        return;
    }
    if (ht == HTMin || ht == HTMax || ht == HTClose_ || ht == HTHelp_ || (ht >= 101 && ht <= 103)) {
        SetPressedHT(ht);
        return;
    }
    if (IsIconic(CtrlHandle)) {
        // 0xF012 is SC_MOVE (0xF010) plus 2, the code HTCAPTION: the system then starts moving the
        // window with the mouse, as if its caption had been pressed.
        SendMessageW(CtrlHandle, WM_SYSCOMMAND, 0xF012, 0);
        return;
    }
    SetHotHT(0, true);
    TsSkinManager* m = ManagerOf(this);
    const TacBlendOnMoving* blend = m ? &m->AnimEffects()->BlendOnMoving : nullptr;
    // A zoomed dialog cannot be dragged by its header: a press there only brings it forward.
    if (IsZoomed(CtrlHandle)) {
        const TRect wr = WindowRectOf(CtrlHandle);
        if (GET_Y_LPARAM(Message.LParam) - wr.top < HeaderHeight()) {
            if (GetActiveWindow() != CtrlHandle)
                SetFocus(CtrlHandle);
            Message.Result = 0;
            return;
        }
    }
    if (ht == HTCAPTION && blend && blend->Active && blend->BlendValue < 255 && SkinData) {
        // Painted as active first, because the image made now is what is seen during the drag and
        // is not rebuilt until it ends.
        SkinData->BGChanged = true;
        FFormActive = true;
        PaintAll();
        // Returns only when the drag is over, since the move command runs the system's own loop
        // inside it.
        StartBlendOnMoving(this);
        Message.Result = 0;
        return;
    }
    PassOnSaved(Message);
}

void TacDialogWnd::Ac_WMLButtonUp(TMessage& Message)
{
    const POINT p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
    // Tells whether the screen point lies on a button. Buttons are placed in the cached image, so
    // the corner of ImageScreenRect is added: the border window's when there is one.
    auto inside = [&](const TsCaptionButton& B) {
        const TRect wr = ImageScreenRect();
        return p.x >= wr.left + B.Rect.left && p.x < wr.left + B.Rect.right && p.y >= wr.top + B.Rect.top &&
               p.y < wr.top + B.Rect.bottom;
    };
    // Taken before anything below can change it, because SetHotHT clears FPressed.
    const bool pressed = FPressed;
    switch (int(Message.WParam)) {
    case HTMin:
        if (pressed && inside(ButtonMin)) {
            SetHotHT(0, true);
            SendMessageW(CtrlHandle, WM_SYSCOMMAND, IsIconic(CtrlHandle) ? SC_RESTORE : SC_MINIMIZE, 0);
        } else if (pressed) {
            PassOnSaved(Message);
        } else {
            SetHotHT(0, true);
        }
        break;
    case HTMax:
        // A minimized dialog that cannot be maximized takes the press as the system would.
        if (IsIconic(CtrlHandle) && !EnabledMax()) {
            PassOnSaved(Message);
            break;
        }
        if (pressed && inside(ButtonMax)) {
            SetHotHT(0, true);
            SendMessageW(CtrlHandle, WM_SYSCOMMAND, IsZoomed(CtrlHandle) ? SC_RESTORE : SC_MAXIMIZE, 0);
            if (SystemMenu)
                SystemMenu->UpdateItems();
        } else {
            SetHotHT(0, true);
        }
        break;
    case HTClose_:
        // A press that ends outside the button does not close the dialog.
        if (pressed && inside(ButtonClose)) {
            ButtonClose.State = 0;
            // The button goes back to normal before the command is sent, as the dialog may no
            // longer exist afterwards.
            SetHotHT(0, true);
            SendMessageW(CtrlHandle, WM_SYSCOMMAND, SC_CLOSE, 0);
            // Reading Destroyed is still allowed here: acWndProc has raised Busy, so the provider
            // and this adapter outlive the message even if the window does not.
            if (Destroyed || !IsWindow(CtrlHandle))
                break;
            KillAnimations();
            // A dialog that refused to close shows its close button normal again.
            if (IsWindowVisible(CtrlHandle))
                SetHotHT(0, true);
        } else {
            SetHotHT(0, true);
        }
        break;
    case HTHelp_:
        if (pressed && inside(ButtonHelp)) {
            SendMessageW(CtrlHandle, WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
            if (Destroyed || !IsWindow(CtrlHandle))
                break;
            SetHotHT(0, true);
            if (SystemMenu)
                SystemMenu->UpdateItems();
            SendMessageW(CtrlHandle, WM_NCPAINT, 0, 0);
        } else {
            SetHotHT(0, true);
        }
        break;
    default:
        PassOnSaved(Message);
        break;
    }
    Message.WParam = 0;
}

void TacDialogWnd::acWndProc(TMessage& Message)
{
    // A count and not a flag, since messages nest: handling one often sends others to the same
    // window. Only back at 0 may the provider of a destroyed dialog be freed.
    ++Busy;
    HandleMessage(Message);
    --Busy;
}

void TacDialogWnd::HandleMessage(TMessage& Message)
{
    TsSkinManager* m = ManagerOf(this);
    // Without skin data or an active manager the base class handles everything, so the cases below
    // may use m and SkinData without testing them.
    if (Message.Msg == WM_DESTROY || Message.Msg == WM_NCDESTROY || !SkinData || !m || !m->Active()) {
        if (Message.Msg == WM_DESTROY)
            KillAnimations(); // no fade picture stays on the screen after its dialog
        TacScrollWnd::acWndProc(Message);
        return;
    }
    switch (Message.Msg) {
    case SM_ALPHACMD:
        switch (SkinCommandOf(Message.WParam)) {
        case scSkinChanged:
            UpdateExBorderForm(m->ExtendedBorders());
            if (Message.LParam == LPARAM(m)) {
                SkinData->UpdateIndexes();
                FCaptionSkinIndex = m->GetSkinIndex(L"CAPTION");
                UpdateIconsIndexes();
                SkinData->BGChanged = true;
                RgnChanged = true;
                // Children are told after the dialog has its new indexes, because they may ask it
                // for their background while they handle the message.
                SendToChildWindows(CtrlHandle, Message);
            }
            return;
        case scRefresh:
            SkinData->UpdateIndexes();
            UpdateExBorderForm(m->ExtendedBorders());
            SkinData->BGChanged = true;
            RgnChanged = true;
            if (BorderForm && IsWindowVisible(CtrlHandle))
                PlaceExBorders(true);
            return;
        case scUpdateFrame:
            if (BorderForm)
                PlaceExBorders(true);
            break;
        case scSetUpdating:
            // A dialog's skin data has no control or form to ask, so its own flag is the answer.
            SkinData->SetUpdating((Message.WParam & 0xFFFF) == 1);
            if (SkinData->UpdatingSet())
                SkinData->BGChanged = true;
            break;
        case scQueryUpdating:
            Message.Result = SkinData->UpdatingSet();
            return;
        case scQueryPositional: {
            const TsGeneralData* g =
                m->IsValidSkinIndex(SkinData->SkinIndex) ? &m->gd[size_t(SkinData->SkinIndex)] : nullptr;
            // True when the background contains a gradient or an image and so looks different from
            // place to place; a control over it then depends on where it stands.
            Message.Result = g && g->GradientPercent + g->ImagePercent > 0;
            return;
        }
        case scGetOffsets:
            // Two 16-bit halves, Y above X: offsets of 8 across and 32 down are sent as
            // 0x00200008.
            Message.Result = (LRESULT(OffsetY()) << 16) | (OffsetX() & 0xFFFF);
            return;
        case scGetColor:
            Message.Result = LRESULT(GetControlColor(SkinData, 0, CtrlHandle));
            return;
        case scInitChildren:
            if (Provider)
                Provider->InitHwndControls(CtrlHandle);
            break;
        case scGetBackground:
            if (auto* info = reinterpret_cast<TacBackgroundInfo*>(Message.LParam)) {
                if (SkinData->BGChanged || !SkinData->FCacheBmp)
                    PaintAll();
                // When the control wants the background drawn, its own offset is moved from client
                // to image coordinates. Otherwise it is given the image itself further down, with
                // the offset of the client area in it.
                if (info->PleaseDraw) {
                    info->Offset.x += OffsetX();
                    info->Offset.y += OffsetY();
                }
                GetControlBackground(SkinData, info, FFormActive ? 1 : 0, CtrlHandle);
                if (info->BgType == btCache && !info->PleaseDraw) {
                    if (!info->Bmp)
                        info->Bmp = SkinData->FCacheBmp;
                    info->Offset = POINT{OffsetX(), OffsetY()};
                }
            }
            return;
        default:
            break;
        }
        DefaultHandling(Message);
        return;
    case WM_SETTEXT:
        // Passed on first, so that the text read back on the next line is the new one.
        PassOnSaved(Message);
        Caption = ReadWindowText(CtrlHandle);
        if (IsWindowVisible(CtrlHandle)) {
            SkinData->BGChanged = true;
            if (BorderForm)
                PlaceExBorders(true);
            else
                SendMessageW(CtrlHandle, WM_NCPAINT, 0, 0);
        }
        return;
    case WM_ENABLE:
        PassOnSaved(Message);
        if (IsWindowVisible(CtrlHandle)) {
            SkinData->BGChanged = true;
            SendMessageW(CtrlHandle, WM_NCPAINT, 0, 0);
        }
        return;
    case WM_SIZE:
        if (BorderForm) {
            SkinData->BGChanged = true;
            RgnChanged = true;
            // Must come before LastClientRect is replaced below: it works with the old client size
            // to find the places the corner pictures leave.
            InvalidateOldRightCorners(LOWORD(Message.LParam), HIWORD(Message.LParam));
            PassOnSaved(Message);
            RECT now{};
            GetClientRect(CtrlHandle, &now);
            if (!SkinData->UpdatingSet() && !SkinAnimationRunning() && IsWindowVisible(CtrlHandle)) {
                PlaceExBorders(true);
                SendMessageW(CtrlHandle, WM_NCPAINT, 0, 0);
                // Controls over a background that runs with the changed height or width repaint theirs.
                const bool taller = now.bottom != LastClientRect.Height(),
                           wider = now.right != LastClientRect.Width();
                // Bit 2 of BGType stands for a background that runs with the height, bit 1 for one
                // that runs with the width. If just the other dimension has changed, the children
                // are not told.
                if (((SkinData->BGType & 2) && taller) || ((SkinData->BGType & 1) && wider)) {
                    TMessage changed{SM_ALPHACMD, MakeSkinWParam(scBGChanged, 1), 0, 0};
                    SendToChildWindows(CtrlHandle, changed);
                }
                RedrawWindow(CtrlHandle, nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_NOFRAME | RDW_ALLCHILDREN);
            }
            LastClientRect = TRect(0, 0, now.right, now.bottom);
            return;
        }
        SkinData->BGChanged = true;
        RgnChanged = true;
        PassOnSaved(Message);
        if (RECT now{}; GetClientRect(CtrlHandle, &now))
            LastClientRect = TRect(0, 0, now.right, now.bottom);
        RedrawWindow(CtrlHandle, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
        return;
    case WM_PAINT:
        // The client area is painted on WM_ERASEBKGND. BeginPaint and EndPaint validate the window
        // all the same; without them the system would send WM_PAINT again and again.
        if (FWMPaintForbidden) {
            PAINTSTRUCT ps;
            BeginPaint(CtrlHandle, &ps);
            EndPaint(CtrlHandle, &ps);
            Message.Result = 0;
            return;
        }
        PassOnSaved(Message);
        return;
    case WM_ERASEBKGND:
        ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
        // The first erasing is the first moment at which the dialog is sure to be ready for
        // painting, so its controls are attached once more here.
        if (!Initialized) {
            Initialized = true;
            if (Provider)
                Provider->InitHwndControls(CtrlHandle);
            if (Destroyed)
                return;
        }
        Ac_WMPaint(Message);
        Message.Result = 1;
        return;
    case WM_NCHITTEST: {
        const int ht = HTProcess(POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)});
        // Outside the buttons and the icon the previous procedure decides, which keeps sizing at
        // the edges and dragging by the caption working. The button that was hot goes back to
        // normal.
        if (ht == 0 || ht == HTCAPTION) {
            PassOnSaved(Message);
            SetHotHT(0, true);
        } else {
            Message.Result = ht;
        }
        return;
    }
    case WM_NCPAINT:
        if (!IsWindowVisible(CtrlHandle))
            break;
        Caption = ReadWindowText(CtrlHandle);
        if (BorderForm) {
            // The border window is redrawn here just when it is not on the screen yet; otherwise
            // it is merely placed.
            const bool hidden = !BorderForm->AForm || !IsWindowVisible(BorderForm->AForm->Handle());
            PlaceExBorders(hidden);
        }
        Ac_WMNCPaint();
        Message.Result = 1;
        return;
    case WM_NCACTIVATE:
        if (!IsWindowVisible(CtrlHandle))
            break;
        // Drawing is switched off around the previous procedure, because the system's activation
        // handling would paint its own caption over the skinned one. The full redraw below makes
        // up for it.
        SendMessageW(CtrlHandle, WM_SETREDRAW, 0, 0);
        PassOnSaved(Message);
        FFormActive = Message.WParam != 0;
        SendMessageW(CtrlHandle, WM_SETREDRAW, 1, 0);
        SkinData->BGChanged = true;
        InvalidateRect(CtrlHandle, nullptr, FALSE);
        RedrawWindow(CtrlHandle, nullptr, nullptr, RDW_FRAME | RDW_ALLCHILDREN | RDW_INVALIDATE);
        PlaceExBorders(true);
        Message.Result = 1;
        return;
    case WM_NCLBUTTONDOWN:
        if (BorderForm && Message.WParam == 19) {
            PassOnSaved(Message);
            return;
        }
        // Passed on by the border window: the point is hit-tested on its image.
        if (BorderForm && Message.WParam == WPARAM(-1))
            Message.WParam = WPARAM(BorderForm->Ex_WMNCHitTest(
                TPoint(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam))));
        else if (Message.WParam != HTBOTTOMRIGHT)
            if (const int ht = HTProcess(POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)}))
                Message.WParam = WPARAM(ht);
        Ac_WMNCLButtonDown(Message);
        return;
    case WM_NCLBUTTONUP:
    case WM_LBUTTONUP:
        if (Message.Msg == WM_NCLBUTTONUP && BorderForm && Message.WParam == WPARAM(-1))
            Message.WParam = WPARAM(BorderForm->Ex_WMNCHitTest(
                TPoint(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam))));
        // A release inside the client area belongs to the dialog's own controls unless the press
        // began on a title button.
        if (Message.Msg == WM_LBUTTONUP && !FPressed) {
            PassOnSaved(Message);
            return;
        }
        if (Message.Msg == WM_LBUTTONUP) {
            // Such a release comes in client coordinates and without a hit code. It is turned into
            // what a non-client release would bring: screen coordinates and the code of the
            // pressed button.
            POINT p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
            ClientToScreen(CtrlHandle, &p);
            Message.LParam = MAKELPARAM(p.x, p.y);
            Message.WParam = WPARAM(CurrentHT);
        }
        Ac_WMLButtonUp(Message);
        return;
    case WM_NCLBUTTONDBLCLK:
        if (Message.WParam == HTCAPTION) {
            if (EnabledMax() || EnabledRestore()) {
                SendMessageW(CtrlHandle, WM_SYSCOMMAND,
                             IsZoomed(CtrlHandle) || IsIconic(CtrlHandle) ? SC_RESTORE : SC_MAXIMIZE, 0);
                if (SystemMenu && !Destroyed)
                    SystemMenu->UpdateItems();
            }
            Message.WParam = 0;
        } else if (Message.WParam == HTSYSMENU) {
            SendMessageW(CtrlHandle, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        Message.Result = 0;
        return;
    case WM_NCRBUTTONDOWN:
        // Swallowed so that the system does not react to it; the skin's own menu opens when the
        // button is released.
        if (Message.WParam == HTCAPTION || Message.WParam == HTSYSMENU)
            return;
        break;
    case WM_NCRBUTTONUP:
        if (BorderForm && Message.WParam == WPARAM(-1))
            Message.WParam = WPARAM(BorderForm->Ex_WMNCHitTest(
                TPoint(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam))));
        if (Message.WParam == HTCAPTION || Message.WParam == HTSYSMENU) {
            SetHotHT(0, true);
            DropSysMenu(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
        }
        return;
    case WM_NCMOUSELEAVE:
    case WM_MOUSELEAVE: // posted by a finished fade once the mouse has left its button
        SetHotHT(0, true);
        break;
    case WM_CTLCOLORDLG:
        // One brush while the colour stays (the system asks on every paint); a new skin brings a new one.
        if (const COLORREF colour = ColorToRGB(m->GetGlobalColor());
            !FDialogBrush || colour != FDialogBrushColor) {
            if (FDialogBrush)
                DeleteObject(FDialogBrush);
            FDialogBrush = CreateSolidBrush(colour);
            FDialogBrushColor = colour;
        }
        Message.Result = LRESULT(FDialogBrush);
        return;
    case DM_SETDEFID:
        // Dialogs often set their default button once their controls exist, so the controls are
        // looked through again afterwards.
        TacScrollWnd::acWndProc(Message);
        if (Provider && !Destroyed)
            Provider->InitHwndControls(CtrlHandle);
        return;
    case 0x052E:
        PassOnSaved(Message);
        if (Provider && !Destroyed) {
            Provider->InitHwndControls(CtrlHandle);
            RedrawWindow(CtrlHandle, nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_INVALIDATE);
        }
        return;
    case WM_GETDLGCODE:
        return;
    case WM_SETFOCUS:
        PassOnSaved(Message);
        if (HWND active = GetActiveWindow())
            RedrawWindow(active, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        return;
    case WM_MOUSEMOVE:
        // The dialog itself is never the skin's active control; its controls are.
        if (IsWindowEnabled(CtrlHandle))
            m->SetActiveControl(nullptr);
        PassOnSaved(Message);
        return;
    case WM_SHOWWINDOW:
        // The dialog's own initialisation may have placed it after the hook did (a message box centres
        // itself): the position asked for wins when the dialog first shows.
        if (Message.WParam && !FPlaced && (DialogPosX != -1 || DialogPosY != -1))
            SetWindowPos(CtrlHandle, nullptr, DialogPosX, DialogPosY, 0, 0,
                         SWP_NOOWNERZORDER | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (Message.WParam) {
            // From now on the dialog keeps the place it is moved to: hidden and shown again, it is
            // not put back to the position asked for.
            FPlaced = true;
            const TacFormAnimation& show = m->AnimEffects()->DialogShow;
            if (show.Active && show.Time > 0) {
                Caption = ReadWindowText(CtrlHandle);
                if (Provider)
                    Provider->InitHwndControls(CtrlHandle);
                // The fade plays in the border window, which must be there before the dialog shows.
                if (m->ExtendedBorders() && !Destroyed)
                    UpdateExBorderForm(true, true);
                if (!Destroyed && IsWindow(CtrlHandle))
                    AnimShowDialog(this, show.Time, 255, show.Mode);
                if (Destroyed)
                    return;
            }
        }
        break;
    case WM_WINDOWPOSCHANGED: {
        const auto* wp = reinterpret_cast<const WINDOWPOS*>(Message.LParam);
        // Moves, size changes and showing are dealt with here and then handled as usual. Hiding
        // goes on below, where the message is passed on at a chosen moment.
        if (!wp || !(wp->flags & SWP_HIDEWINDOW)) {
            // Hiding took the borders away: shown again, the dialog gets them back.
            // A fade's picture does not follow its dialog.
            if (wp && !(wp->flags & SWP_NOMOVE))
                KillAnimations();
            if (wp && (wp->flags & SWP_SHOWWINDOW) && !BorderForm && m->ExtendedBorders())
                UpdateExBorderForm(true);
            else if (BorderForm && IsWindowVisible(CtrlHandle))
                PlaceExBorders(false);
            break;
        }
        KillAnimations();
        if (!LayeredWindowsSupported()) {
            UpdateExBorderForm(false);
            break;
        }
        // The border window goes away below, so the dialog needs another region when it shows
        // again.
        RgnChanged = true;
        // With extended borders the picture faded out is the border window's, where that window shows it.
        if (BorderForm && !CoverForm && m->AnimEffects()->DialogHide.Active &&
            m->AnimEffects()->DialogHide.Time > 0)
            PrepareHideCover();
        // Comes after the cover has been prepared, which needs the dialog and its border window as
        // they looked on the screen.
        PassOnSaved(Message);
        const TacFormAnimation& hide = m->AnimEffects()->DialogHide;
        if (!Destroyed && hide.Active && hide.Time > 0)
            AnimHideDialog(this);
        // The extended borders go with the dialog and come back when it shows again.
        UpdateExBorderForm(false);
        return;
    }
    case WM_COMMAND:
        Ac_WMCommand(Message);
        return;
    case WM_DRAWITEM:
        // Static items owner-drawn by the dialog paint their text over the skinned background.
        if (const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(Message.LParam);
            dis && dis->CtlType == ODT_STATIC)
            SetBkMode(dis->hDC, TRANSPARENT);
        break;
    case CM_VISIBLECHANGED:
        // Passed on once only: the dialog's own procedure must not see the change twice.
        if (Message.WParam == 0)
            KillAnimations();
        break;
    default:
        break;
    }
    DefaultHandling(Message);
}

// Lets the base class do its work first and then brings the border window and the title buttons in
// line with what a system command or sizing has changed.
void TacDialogWnd::DefaultHandling(TMessage& Message)
{
    TacScrollWnd::acWndProc(Message);
    if ((Message.Msg != WM_SYSCOMMAND && Message.Msg != WM_SIZING) || Destroyed || !IsWindow(CtrlHandle))
        return;
    // While the dialog is being sized the border window follows each step.
    if (Message.Msg == WM_SIZING) {
        if (IsWindowVisible(CtrlHandle))
            PlaceExBorders(false);
        return;
    }
    if (Message.WParam == 0xF012) {
        UpdateWindow(CtrlHandle);
        if (IsWindowVisible(CtrlHandle))
            PlaceExBorders(false);
    } else if ((Message.WParam & 0xFFF0) == SC_MAXIMIZE || (Message.WParam & 0xFFF0) == SC_RESTORE) {
        // The maximize button the cursor was over has changed its image: back to normal, repainted.
        if (VisibleMax())
            CurrentHT = HTMax;
        // SetHotHT does nothing when the code stays the same. Setting CurrentHT to the maximize
        // button just before makes it see a change and repaint that button with its new image,
        // even if no button was hot.
        SetHotHT(0, true);
    }
}

// Cancel and Yes usually close the dialog: its look with its controls goes into the cache and onto a
// cover over it first, so the hide animation starts from what the user saw, whatever the dialog does to
// its controls on the way out.
void TacDialogWnd::Ac_WMCommand(TMessage& Message)
{
    TsSkinManager* m = ManagerOf(this);
    const TacFormAnimation& hide = m->AnimEffects()->DialogHide;
    // The whole WParam is compared, so the notification code in its upper half must be 0, which is
    // a plain click.
    const bool closing = Message.WParam == IDCANCEL || Message.WParam == IDYES;
    if (!closing || !hide.Active || hide.Time <= 0 || !IsWindowVisible(CtrlHandle)) {
        // With nothing to animate the command is handled as usual and no cover is made.
        TacScrollWnd::acWndProc(Message);
        return;
    }
    PrepareHideCover();
    TacScrollWnd::acWndProc(Message);
    // A command that did not close the dialog must not leave a still picture over it, nor the controls'
    // images in the background they ask for.
    if (CoverForm) {
        delete CoverForm;
        CoverForm = nullptr;
        if (!Destroyed && SkinData) {
            // The cached image holds the printed controls by now, so it must be rebuilt before it
            // serves as a background again.
            SkinData->BGChanged = true;
            RedrawWindow(CtrlHandle, nullptr, nullptr,
                         RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        }
    }
}

// The section's right-hand corner pictures were drawn at the old client's right edge: shrunk, the client
// would keep them where its background now runs.
void TacDialogWnd::InvalidateOldRightCorners(int NewWidth, int NewHeight)
{
    TsSkinManager* m = ManagerOf(this);
    const TRect& old = LastClientRect;
    if (!m || !m->IsValidSkinIndex(SkinData->SkinIndex) ||
        (!old.IsEmpty() && NewWidth >= old.Width() && NewHeight >= old.Height()))
        return;
    const TsGeneralData& g = m->gd[size_t(SkinData->SkinIndex)];
    // Erasing is asked for only where the background is not taken from the cached image.
    const BOOL erase = !UsesCacheBitmap(SkinData);
    for (const int index : {int(g.ImgTR), int(g.ImgBR)}) {
        if (!m->IsValidImgIndex(index))
            continue;
        const TsMaskData& img = m->ma[size_t(index)];
        const int w = MaskFrameWidth(img), h = MaskFrameHeight(img);
        // For an old client of 304 by 200 and a picture of 40 by 30, the top right corner gives
        // 264, 0 to 304, 30 and the bottom right one 264, 170 to 304, 200.
        const int top = index == g.ImgTR ? 0 : old.bottom - h;
        const RECT r{old.right - w, top, old.right, top + h};
        InvalidateRect(CtrlHandle, &r, erase);
    }
}

// Puts a picture of the dialog, controls included, in a window of its own exactly over it. The
// controls are printed into the cached image itself, so the image is no plain background
// afterwards.
void TacDialogWnd::PrepareHideCover()
{
    PaintAll();
    TBitmap* cache = SkinData ? SkinData->FCacheBmp : nullptr;
    if (!cache || cache->Empty())
        return;
    PaintDialogToBitmap(this, cache, false);
    delete CoverForm;
    // Where the window image lies on the screen: with extended borders, where the border window shows it.
    const TRect wr = ImageScreenRect();
    const bool topMost = GetWindowLongW(CtrlHandle, GWL_EXSTYLE) & WS_EX_TOPMOST;
    // A topmost dialog needs a topmost cover. Otherwise the cover is given the window just above
    // the dialog in Z order, so it lies over the dialog without rising above other programs.
    CoverForm = new TacCoverWindow(TRect(wr.left, wr.top, wr.left + cache->Width(), wr.top + cache->Height()),
                                   topMost, topMost ? nullptr : GetWindow(CtrlHandle, GW_HWNDPREV));
    TBitmap look;
    // A copy, so that changing the alpha below does not reach the cached image the border window
    // is shown from.
    look.Assign(cache);
    look.SetPixelFormat(pf32bit);
    RECT c{};
    GetClientRect(CtrlHandle, &c);
    // The shadow keeps its own alpha; the frame is opaque already, the printed client is made so.
    const TRect opaque = BorderForm ? TRect(OffsetX(), OffsetY(), OffsetX() + c.right, OffsetY() + c.bottom)
                                    : TRect(0, 0, look.Width(), look.Height());
    SetRectAlpha(&look, opaque, 255, false);
    // The picture is handed over before the cover shows, so it does not appear empty for a moment.
    AnimationPush(CoverForm->Handle(), &look, 255);
    CoverForm->Show();
}

void TacDialogWnd::DropSysMenu(int X, int Y)
{
    if (!SystemMenu)
        return;
    // The dialog may have been maximized, minimized or restored since the menu was last filled in.
    SystemMenu->UpdateItems();
    SystemMenu->Popup(X, Y);
}

// ---- TacSystemMenu ----

TacSystemMenu::TacSystemMenu(TComponent* AOwner) : TsCustomSysMenu(AOwner)
{
    // Restore and Maximize ask for the items to be updated after their command, since both change
    // the state on which the other items depend.
    ItemRestore = NewItem(acCaption(acsRestore), L"miRestore", SC_RESTORE, true);
    ItemMove = NewItem(acCaption(acsMove), L"miMove", SC_MOVE, false);
    ItemSize = NewItem(acCaption(acsSize), L"miSize", SC_SIZE, false);
    ItemMinimize = NewItem(acCaption(acsMinimize), L"miMinimize", SC_MINIMIZE, false);
    ItemMaximize = NewItem(acCaption(acsMaximize), L"miMaximize", SC_MAXIMIZE, true);
    NewItem(L"-", L"", 0, false);
    ItemClose = NewItem(acCaption(acsClose), L"miClose", SC_CLOSE, false);
    ItemClose->SetShortCut(TShortCut(0x8073)); // Alt+F4
}

TMenuItem* TacSystemMenu::NewItem(const String& Caption, const String& Name, WPARAM Command, bool UpdateAfter)
{
    auto* item = new TMenuItem(this);
    item->SetCaption(Caption);
    if (!Name.empty())
        item->SetName(Name);
    // The separator has command 0 and gets no handler. The others send WM_SYSCOMMAND to the
    // dialog, so a choice from the menu takes the same path as a click on a title button.
    if (Command)
        item->OnClick = [this, Command, UpdateAfter](TObject*) {
            // An owner without a window makes the click do nothing.
            if (FOwner && FOwner->CtrlHandle)
                SendMessageW(FOwner->CtrlHandle, WM_SYSCOMMAND, Command, 0);
            if (UpdateAfter)
                UpdateItems();
        };
    Items()->Add(item);
    return item;
}

bool TacSystemMenu::VisibleClose()
{
    return FOwner && FOwner->VisibleClose();
}

bool TacSystemMenu::VisibleSize()
{
    return FOwner && FOwner->BorderStyle != acbsDialog && FOwner->BorderStyle != acbsNone &&
           FOwner->BorderStyle != acbsToolWindow;
}

bool TacSystemMenu::EnabledMove()
{
    return FOwner && !IsZoomed(FOwner->CtrlHandle);
}

bool TacSystemMenu::EnabledSize()
{
    return FOwner && FOwner->BorderStyle != acbsSingle && !IsIconic(FOwner->CtrlHandle);
}

void TacSystemMenu::UpdateItems()
{
    // FOwner is set after the menu has been constructed, so the items keep their first state until
    // the owner calls this.
    if (!FOwner)
        return;
    ItemRestore->SetVisible(FOwner->VisibleRestore());
    ItemRestore->SetEnabled(FOwner->EnabledRestore());
    ItemMove->SetEnabled(EnabledMove());
    ItemSize->SetVisible(VisibleSize());
    ItemSize->SetEnabled(EnabledSize());
    ItemMinimize->SetVisible(FOwner->VisibleMin());
    ItemMinimize->SetEnabled(FOwner->EnabledMin());
    ItemMaximize->SetVisible(FOwner->VisibleMax());
    ItemMaximize->SetEnabled(FOwner->EnabledMax());
    ItemClose->SetVisible(FOwner->VisibleClose());
}

// ---- the translucent drag ----

namespace {

constexpr UINT_PTR MoveTimerId = 0xD1A6;
// The drag runs inside the system's modal move loop: one at a time.
TacMoveTimer* RunningMoveTimer = nullptr;

void CALLBACK MoveTimerTick(HWND Wnd, UINT, UINT_PTR, DWORD)
{
    // A timer callback carries no pointer to an object, hence the shared variable. Comparing the
    // handle keeps a tick of another window from reaching this drag.
    if (RunningMoveTimer && RunningMoveTimer->FormHandle == Wnd)
        RunningMoveTimer->Tick();
}

} // namespace

TacMoveTimer::TacMoveTimer(TacDialogWnd* AOwner) : Owner(AOwner), FormHandle(AOwner->CtrlHandle) {}

TacMoveTimer::~TacMoveTimer()
{
    SetEnabled(false);
}

void TacMoveTimer::SetEnabled(bool Value)
{
    // Switching to the present state does nothing, so the destructor may switch off a timer that
    // was stopped before.
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    if (Value) {
        RunningMoveTimer = this;
        SetTimer(FormHandle, MoveTimerId, 12, &MoveTimerTick);
    } else {
        // The dialog may have been destroyed during the drag; its timer went with it.
        if (IsWindow(FormHandle))
            KillTimer(FormHandle, MoveTimerId);
        if (RunningMoveTimer == this)
            RunningMoveTimer = nullptr;
    }
}

void TacMoveTimer::Tick()
{
    if (CurrentBlendValue > BlendValue)
        CurrentBlendValue = uint8_t(std::max<int>(BlendValue, CurrentBlendValue - BlendStep));
    TBitmap* cache = Owner->SkinData ? Owner->SkinData->FCacheBmp : nullptr;
    // With a border window its layered picture is renewed with the present opacity; otherwise the
    // opacity of the dialog window itself is changed.
    if (BorderForm && BorderForm->AForm && cache && !cache->Empty())
        UpdateLayeredBitmap(BorderForm->AForm->Handle(), cache, CurrentBlendValue, nullptr);
    else if (IsWindow(FormHandle))
        SetLayeredWindowAttributes(FormHandle, 0, CurrentBlendValue, LWA_ALPHA);
}

// Starts the move and returns after it has ended, with the dialog put back to normal. False means
// that nothing was started and the caller may handle the press in another way.
bool StartBlendOnMoving(TacDialogWnd* D)
{
    TsSkinManager* m = D && D->SkinData ? D->SkinData->SkinManager() : nullptr;
    if (!m || (D->FormState & 0x80) || D->Destroyed || !IsWindow(D->CtrlHandle))
        return false;
    const TacBlendOnMoving& b = m->AnimEffects()->BlendOnMoving;
    if (!b.Active)
        return false;
    const HWND h = D->CtrlHandle;
    D->KillAnimations(); // a fade's picture would stay behind where the drag started
    // The bit stops PaintAll and PlaceExBorders for the length of the drag. FinishBlendOnMoving
    // clears it.
    D->FormState |= 0x80;
    delete D->MoveTimer;
    auto* t = D->MoveTimer = new TacMoveTimer(D);
    t->BlendValue = b.BlendValue;
    // At least one step a tick, so a value just under opaque is still reached.
    t->BlendStep = std::max(1, (255 - int(b.BlendValue)) / 30);
    t->BorderForm = D->BorderForm;
    if (TacBorderForm* bf = D->BorderForm; bf && bf->AForm) {
        // The border window shows the whole dialog and is what the mouse drags; the dialog waits unseen.
        bf->UpdateExBordersPos(true, 255);
        bf->ExBorderShowing = true;
        SetWindowPos(h, bf->AForm->Handle(), 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
        UpdateLayeredBitmap(h, nullptr, 0, nullptr);
        t->SetEnabled(true);
        SendMessageW(bf->AForm->Handle(), WM_SYSCOMMAND, 0xF012, 0);
    } else {
        // Made layered under a still picture of itself, so the switch does not flicker.
        std::unique_ptr<TForm> cover(MakeCoverForm(h));
        SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_LAYERED);
        // Layered windows stay unseen until they are given an opacity; fully opaque is the
        // starting point from which the timer goes down.
        SetLayeredWindowAttributes(h, 0, 255, LWA_ALPHA);
        RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        cover.reset();
        t->SetEnabled(true);
        SendMessageW(h, WM_SYSCOMMAND, 0xF012, 0);
    }
    // The move loop has ended and the dialog may have been closed in it, which is why the state is
    // checked afresh in there.
    FinishBlendOnMoving(D);
    return true;
}

void FinishBlendOnMoving(TacDialogWnd* D)
{
    if (!D)
        return;
    const HWND h = D->CtrlHandle;
    TacBorderForm* bf = D->BorderForm;
    const bool alive = !D->Destroyed && IsWindow(h);
    // Stopped before the opacity is restored, or a late tick would lower it again.
    if (D->MoveTimer)
        D->MoveTimer->SetEnabled(false);
    if (alive && bf && bf->AForm) {
        const HWND bw = bf->AForm->Handle();
        TBitmap* cache = D->SkinData ? D->SkinData->FCacheBmp : nullptr;
        if (cache && !cache->Empty())
            UpdateLayeredBitmap(bw, cache, 255, nullptr);
        // The dialog comes to where its picture was dropped.
        RECT br{};
        GetWindowRect(bw, &br);
        // The dialog lies inside the border window's picture by the offsets: a picture dropped at
        // 100 with an offset of 14 puts the dialog at 114.
        SetWindowPos(h, nullptr, br.left + bf->OffsetX(), br.top + bf->OffsetY(), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) & ~WS_EX_LAYERED);
        SetFocus(h);
        RedrawWindow(h, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        // Places the border window directly behind the dialog again, after it had been in front
        // for the drag.
        SetWindowPos(bw, h, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    } else if (alive) {
        std::unique_ptr<TForm> cover(MakeCoverForm(h));
        SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) & ~WS_EX_LAYERED);
        RedrawWindow(h, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    // Cleared also when the dialog has gone, and before the border window is updated below, since
    // PaintAll refuses to build an image while the bit is set.
    D->FormState &= ~0x80u;
    if (D->MoveTimer) {
        D->MoveTimer->CurrentBlendValue = 255;
        delete D->MoveTimer;
        D->MoveTimer = nullptr;
    }
    if (bf && alive) {
        // The picture held the controls too: the frame is painted afresh for them.
        bf->ExBorderShowing = false;
        if (D->SkinData)
            D->SkinData->BGChanged = true;
        bf->UpdateExBordersPos(true, 255);
    }
}
