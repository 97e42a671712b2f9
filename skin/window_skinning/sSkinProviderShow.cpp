// The skinned form's show sequence: made nearly transparent while the window appears, then faded in on a
// cover window from a picture of the skinned form and its controls. Played only when the manager's show
// animation is on.

#include "skin/window_skinning/sSkinProviderShow.h"

#include "framework/Forms.h"
#include "framework/Messages.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "skin/window_skinning/sFormEffects.h"
#include "skin/window_skinning/sMenuLine.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/sSkinPush.h"

void SetNearlyTransparent(HWND Wnd, bool Flag)
{
    if (!IsWindow(Wnd))
        return;
    const LONG ex = GetWindowLongW(Wnd, GWL_EXSTYLE);
    if (Flag) {
        SetWindowLongW(Wnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
        SetLayeredWindowAttributes(Wnd, 0, 1, LWA_ALPHA);
        return;
    }
    // Hidden without the messages of a hide: the window comes back when its animation shows it.
    SetWindowLongW(Wnd, GWL_STYLE, GetWindowLongW(Wnd, GWL_STYLE) & ~WS_VISIBLE);
    SetWindowLongW(Wnd, GWL_EXSTYLE, ex & ~WS_EX_LAYERED);
    // A form translucent of its own stays so for its next show.
    if (auto* form = dynamic_cast<TCustomForm*>(TWinControl::FindControl(Wnd));
        form && (form->AlphaBlend() || form->TransparentColor()))
        form->SetAlphaBlendValue(form->AlphaBlendValue());
}

namespace {

void SetChildrenRedraw(TCustomForm* Form, bool Redraw)
{
    for (int i = 0; i < Form->ControlCount(); ++i)
        if (auto* w = dynamic_cast<TWinControl*>(Form->Controls(i)); w && w->Visible())
            w->Perform(WM_SETREDRAW, Redraw ? 1 : 0, 0);
}

void PlayShowSequence(TsSkinProvider* P)
{
    TForm* form = P->Form;
    const HWND h = form->Handle();
    P->FormState &= ~0x200u;
    if (P->BorderForm)
        P->BorderForm->ExBorderShowing = false;
    if (auto* minimizing = dynamic_cast<TacMinTimer*>(P->FormTimer)) {
        delete minimizing;
        P->FormTimer = nullptr;
    }
    InitMenuItems(P, true);
    if (P->Adapter && !P->Adapter->AddAllItems(form))
        return;
    // OnSkinItem may have freed the skin manager during the walk: the form then shows plain, below.
    TsSkinManager* const m = P->FCommonData->SkinManager();

    P->fAnimating = true;
    P->FCommonData->SetUpdating(true);
    P->FInAnimation = true;
    SetNearlyTransparent(h, true);
    const bool layered = (GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
    // A form that is translucent of its own ends at its own opacity, not opaque.
    uint8_t blend = form->AlphaBlend() ? form->AlphaBlendValue() : 255;
    if (layered) {
        P->UpdateWindowRegion(false);
        P->RgnChanging = false;
    } else {
        blend = form->AlphaBlendValue();
        form->SetAlphaBlendValue(0);
    }
    SetChildrenRedraw(form, false);

    P->UpdateBorderForm(m && m->ExtendedBorders());
    TMessage pass{CM_SHOWINGCHANGED, 0, 0, 0};
    P->OldWndProc(pass);

    if (!P->FCommonData->Skinned(true)) {
        // The skin went meanwhile: the form shows as it is.
        SetChildrenRedraw(form, true);
        SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) & ~WS_EX_LAYERED);
        P->fAnimating = false;
        P->FInAnimation = false;
        P->FCommonData->SetUpdating(false);
        if (!layered)
            form->SetAlphaBlendValue(blend);
        RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        P->RgnChanging = false;
        return;
    }
    SetChildrenRedraw(form, true);
    if (layered)
        SetNearlyTransparent(h, false);
    P->fAnimating = false;
    const TacFormAnimation& show = P->FCommonData->SkinManager()->AnimEffects()->FormShow;
    TFreeWatch watch(P); // the provider goes if its form is closed and freed while it fades in
    AnimShowForm(P, show.Time, blend, show.Mode);
    if (watch.Gone())
        return;
    P->FCommonData->SetUpdating(false);
    P->RgnChanging = false;
    if (!form->Visible()) {
        // Closed while it faded in: the cover went and the form stays hidden, as a plain window again.
        P->FInAnimation = false;
        if (IsWindow(h))
            SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) & ~WS_EX_LAYERED);
        if (form->AlphaBlend())
            form->SetAlphaBlendValue(blend);
    }
}

} // namespace

bool ShowSequenceMessage(TsSkinProvider* P, TMessage& Message)
{
    if ((Message.Msg != CM_SHOWINGCHANGED && Message.Msg != WM_SHOWWINDOW) || !P || !P->Form ||
        !P->FDrawNonClientArea || !P->Form->HandleAllocated() || !P->FCommonData->SkinManager() ||
        !FormShowAnimates(P))
        return false;
    if (Message.Msg == WM_SHOWWINDOW) {
        // The window is shown before the form hears that it shows: it appears nearly transparent, so
        // nothing of it is seen before its animation. The form's showing change follows at once.
        if (Message.WParam && !Message.LParam && !P->Form->Showing())
            SetNearlyTransparent(P->Form->Handle(), true);
        return false;
    }
    // An animation that shows the form at its end (its own show animation called directly, say) makes it
    // showing: that is no new show to animate over the running one.
    if (!P->Form->Showing() || AnimationInProgress)
        return false;
    PlayShowSequence(P);
    return true;
}
