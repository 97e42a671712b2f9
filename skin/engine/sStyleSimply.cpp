// sStyleSimply: the skinned-form registry, the skin-wide data and the form broadcasts.

#include "skin/engine/sStyleSimply.h"

#include <shellapi.h>

#include <algorithm>

#include "framework/Forms.h"
#include "framework/IniFiles.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinHooks.h"

TMemIniFile* CurrentSkinOptions = nullptr;
String UpdatedSectionName;
HICON AppSmallIcon = nullptr;
HICON AppLargeIcon = nullptr;

namespace {

std::vector<TCustomForm*> Registered;

bool IsRegistered(TCustomForm* Form)
{
    return std::find(Registered.begin(), Registered.end(), Form) != Registered.end();
}

bool OwnedByApplication(TComponent* C)
{
    if (!Application)
        return false;
    for (int i = 0; i < Application->ComponentCount(); ++i)
        if (Application->Components(i) == C)
            return true;
    return false;
}

bool Destroying(TComponent* C)
{
    return (C->ComponentState() & csDestroying) != 0;
}

void SendToForm(TCustomForm* Form, TMessage& Message)
{
    if (Form->HandleAllocated())
        SendMessageW(Form->Handle(), Message.Msg, Message.WParam, Message.LParam);
    // The form may have gone during the send: its provider unregisters it as it is destroyed.
    if (IsRegistered(Form) || OwnedByApplication(Form))
        BroadcastToControls(Form, Message);
}

HICON ProgramIcon(UINT Size)
{
    wchar_t path[MAX_PATH];
    if (!GetModuleFileNameW(nullptr, path, MAX_PATH))
        return nullptr;
    SHFILEINFOW info{};
    if (!SHGetFileInfoW(path, 0, &info, sizeof(info), SHGFI_ICON | Size))
        return nullptr;
    return info.hIcon;
}

} // namespace

TsSkinData::~TsSkinData()
{
    delete CurrentSkinOptions;
    CurrentSkinOptions = nullptr;
}

void RegisterSkinnedForm(TCustomForm* Form)
{
    if (Form)
        Registered.push_back(Form);
}

void UnregisterSkinnedForm(TCustomForm* Form)
{
    // Every entry of the form takes the last entry's place, so the list never has gaps.
    for (size_t i = 0; i < Registered.size();) {
        if (Registered[i] == Form) {
            Registered[i] = Registered.back();
            Registered.pop_back();
        } else {
            ++i;
        }
    }
}

const std::vector<TCustomForm*>& SkinnedForms()
{
    return Registered;
}

void BroadcastToSkinnedForms(TMessage& Message)
{
    // Sends may create and free forms. A form is sent the message once, and only while it is still
    // registered; forms registered meanwhile are reached by the next round.
    std::vector<TCustomForm*> done;
    for (;;) {
        TCustomForm* next = nullptr;
        for (TCustomForm* f : Registered)
            if (std::find(done.begin(), done.end(), f) == done.end()) {
                next = f;
                break;
            }
        if (!next)
            break;
        done.push_back(next);
        if (!Destroying(next))
            SendToForm(next, Message);
    }
    // Dialogs are copied too: a send may close one and its item go from the list.
    std::vector<HWND> dialogs;
    for (TacHookedDialog* d : HookedDialogList)
        if (d && d->DialogWnd)
            dialogs.push_back(d->DialogWnd);
    for (HWND w : dialogs)
        if (IsWindow(w) && IsWindowVisible(w))
            SendMessageW(w, Message.Msg, Message.WParam, Message.LParam);
}

void BroadcastToAllForms(TMessage& Message)
{
    if (Application) {
        for (int i = Application->ComponentCount() - 1; i >= 0; --i) {
            // Components that went away during the sends end this pass; the registered forms below
            // still get the message.
            if (i >= Application->ComponentCount())
                break;
            auto* form = dynamic_cast<TCustomForm*>(Application->Components(i));
            if (!form || form->FormStyle() == fsMDIChild ||
                (form->ComponentState() & (csDestroying | csLoading)))
                continue;
            if (form->HandleAllocated() && QueryWindowSkinFlag(form->Handle(), scIsHandled))
                continue;
            if (form->HandleAllocated())
                SendMessageW(form->Handle(), Message.Msg, Message.WParam, Message.LParam);
            if (OwnedByApplication(form))
                BroadcastToControls(form, Message);
        }
    }
    BroadcastToSkinnedForms(Message);
}

void InitStyleSimply()
{
    if (!AppSmallIcon)
        AppSmallIcon = ProgramIcon(SHGFI_SMALLICON);
    if (!AppLargeIcon)
        AppLargeIcon = ProgramIcon(SHGFI_LARGEICON);
}

void DoneStyleSimply()
{
    if (AppSmallIcon)
        DestroyIcon(AppSmallIcon);
    if (AppLargeIcon)
        DestroyIcon(AppLargeIcon);
    AppSmallIcon = AppLargeIcon = nullptr;
    Registered.clear();
    UpdatedSectionName.clear();
}
