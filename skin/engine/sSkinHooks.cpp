// sSkinHooks: the dialog CBT hook, the application-window hook and the pushed-skin record.

#include "skin/engine/sSkinHooks.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/Forms.h"
#include "framework/Messages.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/window_skinning/sSkinMenus.h"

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

bool MainWindowHook(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_SYSCOMMAND:
        // The minimize and restore animations of the window skinning are off in this program: only the
        // state is kept.
        if (TsSkinManager* m = DefaultSkinManager; m && m->SkinData && m->SkinData->Active) {
            switch (Message.WParam & 0xFFF0) {
            case SC_MINIMIZE:
                m->ShowState = saMinimize;
                break;
            case SC_RESTORE:
                m->ShowState = saRestore;
                break;
            default:
                m->ShowState = saIgnore;
                break;
            }
        }
        return false;
    case WM_ACMENUITEMSHAPE:
    case WM_ACMENUWNDSHAPE:
        return AnswerMenuShapeMessage(DefaultSkinManager, Message);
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
