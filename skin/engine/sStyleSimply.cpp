// sStyleSimply: the skin-wide values, the registry of skinned forms and the broadcasts of skin commands to
// every form; see sStyleSimply.h.

#include "skin/engine/sStyleSimply.h"

#include <algorithm>
#include <utility>

#include <versionhelpers.h>

#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinOptions.h"
#include "skin/engine/sVclUtils.h"
#include "skin/window_skinning/sSkinProvider.h"

std::unique_ptr<TacSkinOptions> CurrentSkinOptions;
String UpdatedSectionName;

namespace {
std::vector<TCustomForm*> RegisteredForms;

bool Minimized()
{
    return Application && Application->Handle() && IsIconic(Application->Handle());
}

void SendToForm(TCustomForm* Form, TMessage& Message)
{
    if (!Form->HandleAllocated())
        return;
    SendWindowMessage(Form->Handle(), Message.Msg, Message.WParam, Message.LParam);
    // The form may have gone while it handled the message.
    if (!Screen)
        return;
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (Screen->Forms(i) == Form) {
            BroadcastToControls(Form, Message);
            return;
        }
}

// The forms of the manager: registered, top-level, visible, and skinned by a provider of that manager.
std::vector<TsSkinProvider*> ProvidersOf(TsSkinManager* Manager)
{
    std::vector<TsSkinProvider*> result;
    for (TCustomForm* f : RegisteredForms) {
        if (!f || !f->HandleAllocated() || f->FormStyle() == fsMDIChild || f->Parent() || !f->Visible())
            continue;
        auto* p =
            reinterpret_cast<TsSkinProvider*>(SendSkinMessage(f->Handle(), MakeSkinWParam(scGetProvider), 0));
        if (!p || !p->FCommonData)
            continue;
        if (p->FCommonData->SkinManager() == Manager)
            result.push_back(p);
    }
    return result;
}
} // namespace

TsSkinData::~TsSkinData()
{
    CurrentSkinOptions.reset();
}

void RegisterSkinnedForm(TCustomForm* Form)
{
    RegisteredForms.push_back(Form);
}

void UnregisterSkinnedForm(TCustomForm* Form)
{
    // The last entry takes the place of the one removed, so a form registered once leaves no gap.
    for (size_t i = 0; i < RegisteredForms.size();) {
        if (RegisteredForms[i] == Form) {
            RegisteredForms[i] = RegisteredForms.back();
            RegisteredForms.pop_back();
        } else {
            ++i;
        }
    }
}

const std::vector<TCustomForm*>& SkinnedForms()
{
    return RegisteredForms;
}

void BroadcastToSkinnedForms(TMessage& Message)
{
    // Sends may create and free forms. A form gets the message once, and only while it is still
    // registered; forms registered during the broadcast are reached too.
    std::vector<TCustomForm*> done;
    for (;;) {
        TCustomForm* next = nullptr;
        for (TCustomForm* f : RegisteredForms)
            if (f && std::find(done.begin(), done.end(), f) == done.end()) {
                next = f;
                break;
            }
        if (!next)
            break;
        done.push_back(next);
        if (!(next->ComponentState() & csDestroying))
            SendToForm(next, Message);
    }
    std::vector<TObject*> dialogs = HookedDialogList;
    for (TObject* o : dialogs)
        if (std::find(HookedDialogList.begin(), HookedDialogList.end(), o) != HookedDialogList.end())
            if (auto* d = dynamic_cast<TacProvider*>(o); d && d->ListSW)
                if (d->CtrlHandle && IsWindow(d->CtrlHandle) && IsWindowVisible(d->CtrlHandle))
                    SendWindowMessage(d->CtrlHandle, Message.Msg, Message.WParam, Message.LParam);
}

void BroadcastToAllForms(TMessage& Message)
{
    if (Screen) {
        for (int i = Screen->FormCount() - 1; i >= 0; --i) {
            // Forms that went away during the sends end this pass (what is left may be freed); the
            // registered forms below still get the message, or they would miss a new skin.
            if (i >= Screen->FormCount())
                break;
            TCustomForm* f = Screen->Forms(i);
            if (f->FormStyle() == fsMDIChild || (f->ComponentState() & (csDestroying | csLoading)))
                continue;
            if (f->HandleAllocated() && SendSkinMessage(f->Handle(), MakeSkinWParam(scIsHandled), 0) == 1)
                continue; // reached through the registered forms
            SendToForm(f, Message);
        }
    }
    BroadcastToSkinnedForms(Message);
}

void PrepareSkinChangeAnimation(TsSkinManager* Manager)
{
    if (Minimized() || !Manager || (Manager->ComponentState() & (csDesigning | csLoading | csReading)))
        return;
    if (Manager == DefaultSkinManager && Manager->AnimEffects()->SkinChanging.Active)
        AnimationInProgress = true;
    for (TsSkinProvider* p : ProvidersOf(Manager)) {
        if (p->Form && p->Form->WindowState() == wsMinimized)
            continue;
        if (p->BorderForm && p->BorderForm->AForm) {
            p->FormState |= 0x1000;
            if (!p->CoverBmp && p->FCommonData->FCacheBmp) {
                p->CoverBmp = new TBitmap();
                p->CoverBmp->SetPixelFormat(pf32bit);
                p->CoverBmp->SetSize(p->FCommonData->FCacheBmp->Width(), p->FCommonData->FCacheBmp->Height());
            }
            if (p->CoverBmp)
                PaintFormContent(p->CoverBmp, p);
        }
        p->FInAnimation = true;
    }
}

void LockSkinnedForms(TsSkinManager* Manager)
{
    if (Minimized() || !Manager)
        return;
    if (Manager == DefaultSkinManager && Manager->AnimEffects()->SkinChanging.Active)
        AnimationInProgress = true;
    for (TsSkinProvider* p : ProvidersOf(Manager)) {
        if (p->Form->WindowState() == wsMinimized)
            continue;
        p->FInAnimation = true;
        if (p->BorderForm && p->BorderForm->AForm && p->BorderForm->AForm->HandleAllocated()) {
            HWND w = p->BorderForm->AForm->Handle();
            if (p->CoverBmp)
                UpdateLayeredBitmap(w, p->CoverBmp, 255, nullptr);
            if (HRGN rgn = p->BorderForm->MakeRgn(0, 0))
                SetWindowRgn(w, rgn, FALSE);
        }
        SendMessageW(p->Form->Handle(), WM_SETREDRAW, 0, 0);
    }
}

void UnlockSkinnedForms(TsSkinManager* Manager, bool Animate)
{
    if (Minimized() || !Manager)
        return;
    if (Manager == DefaultSkinManager)
        AnimationInProgress = false;
    std::vector<TsSkinProvider*> providers = ProvidersOf(Manager);
    for (TsSkinProvider* p : providers)
        SendMessageW(p->Form->Handle(), WM_SETREDRAW, 1, 0);
    for (TsSkinProvider* p : providers) {
        if (p->Form->WindowState() == wsMinimized)
            continue;
        if (!Animate) {
            p->FormState &= ~0x1000u;
            delete std::exchange(p->CoverBmp, nullptr);
            SendMessageW(p->Form->Handle(), WM_SETREDRAW, 1, 0);
            continue;
        }
        TsSkinManager* own = p->FCommonData ? p->FCommonData->SkinManager() : nullptr;
        if (own && own->AnimEffects()->SkinChanging.Active) {
            // A form whose frame the system draws changes in one swap: its frame cannot fade with it.
            const TacSkinChanging& change = own->AnimEffects()->SkinChanging;
            if (p->DrawNonClientArea())
                AnimChangeSkin(p->Form, change.Time, p->Form->AlphaBlend() ? p->Form->AlphaBlendValue() : 255,
                               change.Mode);
            else
                AnimChangeSkin(p->Form, 0, 255, atFading);
        }
        p->FormState &= ~0x1000u;
        // The old look prepared for this change has served; kept, it would be shown as the form's look when
        // the forms are frozen next time.
        delete std::exchange(p->CoverBmp, nullptr);
        HWND w = p->Form->Handle();
        if (p->Form->WindowState() == wsMaximized && p->BorderForm && p->BorderForm->AForm) {
            // Shown maximized again under its border window without a visible flash.
            HWND active = GetActiveWindow();
            SetWindowLongW(w, GWL_STYLE, GetWindowLongW(w, GWL_STYLE) & ~WS_VISIBLE);
            ShowWindow(w, SW_SHOWMAXIMIZED);
            SetWindowLongW(w, GWL_STYLE, GetWindowLongW(w, GWL_STYLE) | WS_VISIBLE);
            if (active && active != GetActiveWindow())
                SetActiveWindow(active);
        }
        p->FInAnimation = false;
        if (p->DrawNonClientArea()) {
            // Older systems keep the old region's shape on screen unless it is dropped before the new one.
            if (!IsWindowsVistaOrGreater())
                SetWindowRgn(w, nullptr, FALSE);
            p->CollectRegionRects(p);
            p->UpdateWindowRegion(true);
            RedrawWindow(w, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            if (p->BorderForm)
                p->BorderForm->UpdateExBordersPos(true, 255);
        } else {
            RedrawWindow(w, nullptr, nullptr,
                         RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        }
    }
}
