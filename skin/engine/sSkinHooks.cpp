// sSkinHooks: the dialog CBT hook, the application-window hook and the pushed-skin record.

#include "skin/engine/sSkinHooks.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/Forms.h"
#include "framework/Messages.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/sVclUtils.h"
#include "skin/window_skinning/sSkinMenus.h"
#include "skin/window_skinning/sSkinProvider.h"

namespace {

// The hook object registered with the application; the framework tells hooks apart by its address.
std::unique_ptr<TWindowHook> MainHook;

} // namespace

void InstallMainWindowHook()
{
    if (MainHook || !Application)
        return;
    MainHook = std::make_unique<TWindowHook>(MainWindowHook);
    Application->HookMainWindow(*MainHook);
}

void RemoveMainWindowHook()
{
    if (!MainHook)
        return;
    if (Application)
        Application->UnhookMainWindow(*MainHook);
    MainHook.reset();
}

bool MainWindowHookInstalled()
{
    return MainHook != nullptr;
}

void RemoveSkinHooks(TsSkinManager* Manager)
{
    if (Manager)
        Manager->UnInstallHook();
    if (Manager == DefaultSkinManager)
        RemoveMainWindowHook();
}

namespace {

// The window the hook decides about: the application's main form, with its skin provider when it has one.
struct TMainForm {
    TCustomForm* Form = nullptr;
    TsSkinProvider* Provider = nullptr;
    HWND Wnd = nullptr;
    bool Visible() const { return Wnd && IsWindowVisible(Wnd); }
};

TMainForm MainFormOfApplication()
{
    TMainForm r;
    r.Form = Application ? Application->MainForm() : nullptr;
    if (!r.Form || !r.Form->HandleAllocated() || (r.Form->ComponentState() & csDestroying))
        return TMainForm();
    r.Wnd = r.Form->Handle();
    auto* p = reinterpret_cast<TsSkinProvider*>(SendSkinMessage(r.Wnd, MakeSkinWParam(scGetProvider), 0));
    r.Provider = p && p->Form == r.Form ? p : nullptr;
    return r;
}

// The main form has a taskbar button of its own: an unowned window that is no tool window, or one that
// asks for a button.
bool OnTaskbar(HWND Wnd)
{
    const LONG_PTR ex = GetWindowLongPtrW(Wnd, GWL_EXSTYLE);
    if (ex & WS_EX_APPWINDOW)
        return true;
    return !(ex & WS_EX_TOOLWINDOW) && !GetWindow(Wnd, GW_OWNER);
}

bool ApplicationMinimized(const TMainForm& Main)
{
    return (Application && IsIconic(Application->Handle())) || (Main.Wnd && IsIconic(Main.Wnd));
}

// Minimizes or restores the application without the system's own animation, which would play over ours.
void WithoutSystemAnimation(void (TApplication::*Action)())
{
    const bool animated = WindowAnimationEnabled();
    if (animated)
        SetWindowAnimation(false);
    (Application->*Action)();
    if (animated)
        SetWindowAnimation(true);
}

void RedrawWholeWindow(HWND Wnd)
{
    RedrawWindow(Wnd, nullptr, nullptr,
                 RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// How long the exit's hide animation may keep the hook waiting.
constexpr DWORD ExitHideWaitLimitMs = 5000;

// The main form hidden at exit fades out on its own cover window.
void HideAnimationAtExit(TsSkinManager* M, const WINDOWPOS* Pos)
{
    if (!Pos || !(Pos->flags & SWP_HIDEWINDOW) || !LayeredWindowsSupported())
        return;
    const TacFormAnimation& hide = M->AnimEffects()->FormHide;
    TMainForm main = MainFormOfApplication();
    if (!hide.Active || hide.Time == 0 || !Application->Terminated() || ApplicationMinimized(main))
        return;
    TsSkinProvider* p = main.Provider;
    if (!main.Visible() || !p || !p->FDrawNonClientArea || p->SkipAnimation)
        return;
    p->SkipAnimation = true;
    SetNearlyTransparent(main.Wnd, true);
    UpdateWindow(main.Wnd);
    // The exit's animation gets a timer of its own; an earlier one stays with the application.
    SharedHideTimer = nullptr;
    AnimHideForm(p);
    const DWORD start = GetTickCount();
    while (AnimationInProgress && GetTickCount() - start < ExitHideWaitLimitMs)
        Application->ProcessMessages();
}

bool MinimizeCommand(TsSkinManager* M)
{
    M->ShowState = saMinimize;
    TMainForm main = MainFormOfApplication();
    if (ApplicationMinimized(main) || !main.Visible() || !main.Provider)
        return false;
    TsSkinProvider* p = main.Provider;
    if (!M->AnimEffects()->Minimizing.Active) {
        // The extended-border window would stay on screen beside a minimized form.
        if (p->BorderForm && p->BorderForm->AForm) {
            delete p->BorderForm->AForm;
            p->BorderForm->AForm = nullptr;
        }
        return false;
    }
    if (!p->FDrawNonClientArea)
        return false;
    StartMinimizeAnimation(p);
    if (DwmCompositionActive())
        return false;
    WithoutSystemAnimation(&TApplication::Minimize);
    return true;
}

bool RestoreCommand(TsSkinManager* M)
{
    M->ShowState = saRestore;
    TMainForm main = MainFormOfApplication();
    TsSkinProvider* p = main.Provider;
    if (!p)
        return false;
    if (p->FormState & 0x200) {
        // Minimized by the provider's own animation: the form comes back without the system's.
        p->FormState &= ~0x200u;
        if (p->BorderForm && p->BorderForm->AForm && p->BorderForm->AForm->HandleAllocated())
            EnableWindow(p->BorderForm->AForm->Handle(), TRUE);
        WithoutSystemAnimation(&TApplication::Restore);
        if (DwmCompositionActive()) {
            RedrawWholeWindow(main.Wnd);
            SetWindowLongPtrW(main.Wnd, GWL_EXSTYLE,
                              GetWindowLongPtrW(main.Wnd, GWL_EXSTYLE) & ~WS_EX_LAYERED);
        }
        return false;
    }
    if (M->AnimEffects()->Minimizing.Active && main.Visible()) {
        if (p->StartRestoreAnimation() == 0)
            ShowWindow(main.Wnd, SW_SHOWNA);
        if (DwmCompositionActive())
            return false;
        WithoutSystemAnimation(&TApplication::Restore);
        return true;
    }
    if (DwmCompositionActive() && !OnTaskbar(main.Wnd)) {
        WithoutSystemAnimation(&TApplication::Restore);
        RedrawWholeWindow(main.Wnd);
        return true;
    }
    return false;
}

} // namespace

bool MainWindowHook(TMessage& Message)
{
    TsSkinManager* m = DefaultSkinManager;
    switch (Message.Msg) {
    case WM_WINDOWPOSCHANGED:
        if (m && Application)
            HideAnimationAtExit(m, reinterpret_cast<const WINDOWPOS*>(Message.LParam));
        return false;
    case WM_SYSCOMMAND:
        if (!m || !m->SkinData || !m->SkinData->Active)
            return false;
        switch (Message.WParam & 0xFFF0) {
        case SC_MINIMIZE:
            return MinimizeCommand(m);
        case SC_RESTORE:
            return RestoreCommand(m);
        default:
            m->ShowState = saIgnore;
            return false;
        }
    case 0x313: { // the taskbar button asks for the system menu
        TMainForm main = MainFormOfApplication();
        if (!main.Provider || !OnTaskbar(main.Wnd))
            return false;
        POINT pt;
        GetCursorPos(&pt);
        main.Provider->DropSysMenu(pt.x, pt.y);
        return true;
    }
    case WM_DWMSENDICONICTHUMBNAIL:
    case WM_DWMSENDICONICLIVEPREVIEWBITMAP: {
        if (!acTaskbarThumbnails)
            return false;
        TMainForm main = MainFormOfApplication();
        if (!main.Provider || !Application)
            return false;
        Message.Result = 0;
        if (Message.Msg == WM_DWMSENDICONICTHUMBNAIL)
            return UpdateIconicThumbnail(Application->Handle(), main.Provider, HIWORD(Message.LParam),
                                         LOWORD(Message.LParam));
        return UpdateLivePreviewBitmap(Application->Handle(), main.Provider);
    }
    case WM_ACMENUITEMSHAPE:
    case WM_ACMENUWNDSHAPE:
        return AnswerMenuShapeMessage(m, Message);
    case WM_THEMECHANGED:
        // A theme change would make the framework re-create themed parts the skin paints itself.
        return true;
    case CM_ACTIVATE:
        if (Screen)
            for (int i = Screen->FormCount() - 1; i >= 0; --i) {
                if (i >= Screen->FormCount())
                    continue;
                TCustomForm* f = Screen->Forms(i);
                if (f->HandleAllocated())
                    SendSkinCommand(f->Handle(), scUpdateFrame, 0);
            }
        return false;
    default:
        return false;
    }
}

namespace {

// An 8-bit text that ends within its field (or at the field's end) through the system code page.
String FieldText(const char* Field, size_t Size)
{
    size_t n = 0;
    while (n < Size && Field[n])
        ++n;
    if (n == 0)
        return String();
    int len = MultiByteToWideChar(CP_ACP, 0, Field, int(n), nullptr, 0);
    String s(size_t(len), L'\0');
    MultiByteToWideChar(CP_ACP, 0, Field, int(n), s.data(), len);
    return s;
}

} // namespace

bool ReadSkinPush(const TMessage& Message, TacPushedSkin& Skin)
{
    if (Message.Msg != WM_COPYDATA || Message.WParam != SkinPushWParam || !Message.LParam)
        return false;
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(Message.LParam);
    if (!cds->lpData || cds->cbData < sizeof(TacSkinPushData))
        return false;
    // Copied out before reading: the sender's block need not be aligned.
    auto data = std::make_unique<TacSkinPushData>();
    std::memcpy(data.get(), cds->lpData, sizeof(TacSkinPushData));
    if (data->Tag != SkinPushTag)
        return false;
    Skin.SkinName = FieldText(data->SkinName, sizeof(data->SkinName));
    Skin.SkinDirectory = FieldText(data->SkinDirectory, sizeof(data->SkinDirectory));
    Skin.Options.SetText(FieldText(data->Options, sizeof(data->Options)));
    return true;
}

void ApplySkinFromCopyData(TMessage& Message, TsSkinManager* Manager)
{
    TacPushedSkin skin;
    if (!Manager || !ReadSkinPush(Message, skin))
        return;
    SkinPushReceived = true;
    Manager->BeginUpdate();
    PushedOptions = std::make_unique<TStringList>();
    PushedOptions->Assign(&skin.Options);
    Manager->SetSkinDirectory(skin.SkinDirectory);
    Manager->SetSkinName(skin.SkinName);
    Manager->EndUpdate(true, false);
    PushedOptions.reset();
    Message.Result = 1;
}

void SetIconicThumbnails(HWND Wnd, bool On)
{
    if (!acTaskbarThumbnails)
        return;
    using TSetAttr = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    using TInvalidate = HRESULT(WINAPI*)(HWND);
    HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
    if (!dwm)
        return;
    auto setAttr =
        reinterpret_cast<TSetAttr>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
    auto invalidate = reinterpret_cast<TInvalidate>(
        reinterpret_cast<void*>(GetProcAddress(dwm, "DwmInvalidateIconicBitmaps")));
    BOOL value = On;
    // Attribute 10 forces iconic representation, 7 has the window supply its own live preview.
    if (setAttr && SUCCEEDED(setAttr(Wnd, 10, &value, sizeof(value))))
        setAttr(Wnd, 7, &value, sizeof(value));
    if (invalidate)
        invalidate(Wnd);
    FreeLibrary(dwm);
}
