// The form skin provider's window procedure: the skin commands it answers in every state, the dormant
// form (no active skin) and the skinned form's commands and window messages, in that order.

#include "framework/Messages.h"
#include "framework/StdCtrls.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "skin/window_skinning/acDials.h"
#include "skin/window_skinning/acMDI.h"
#include "skin/window_skinning/acScrollWnd.h"
#include "skin/window_skinning/sFormEffects.h"
#include "skin/window_skinning/sMenuLine.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/sSkinProviderShow.h"
#include "skin/window_skinning/sSkinPush.h"
#include "skin/window_skinning/sSysMenu.h"

namespace {

// The longest the provider waits for a hide animation to end before it hides the window itself: the
// animation's steps come from the message loop it pumps, so a stuck timer must not hang the form.
constexpr DWORD HideAnimationWaitLimitMs = 5000;

// What the taskbar asks of a window that draws its own thumbnail and live preview.
constexpr UINT WmDwmSendIconicThumbnail = 0x323;
constexpr UINT WmDwmSendIconicLivePreviewBitmap = 0x326;

// FormState: a picture of the form for its hide animation is being taken or shown.
constexpr unsigned FormStateSnapshot = 0x200;
// FormState bits during which the border window is laid out by whoever set them.
constexpr unsigned FormStateBorderBusy = 0x80 | 0x100 | 0x400;

bool FormDestroying(TCustomForm* Form)
{
    return !Form || (Form->ComponentState() & csDestroying);
}

} // namespace

DWORD ProviderHideWaitLimitMs = HideAnimationWaitLimitMs;

bool SkinAnimationRunning()
{
    return AnimationInProgress || (SharedHideTimer && SharedHideTimer->Running());
}

bool WaitForSkinAnimation(DWORD LimitMs)
{
    const DWORD start = GetTickCount();
    while (SkinAnimationRunning()) {
        if (GetTickCount() - start >= LimitMs)
            return false;
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    return true;
}

void TsSkinProvider::NewWndProc(TMessage& Message)
{
    if (RTEmpty) {
        CallOld(Message);
        return;
    }
    if (Message.Msg == WM_DESTROY)
        CancelBorderDrag();
    if (Message.Msg == SM_ALPHACMD && CommandInEveryState(Message))
        return;
    if (FormDestroying(Form) || !FCommonData || !FCommonData->Skinned(true)) {
        DormantMessage(Message);
        return;
    }
    if (Message.Msg == SM_ALPHACMD)
        SkinnedCommand(Message);
    else
        SkinnedMessage(Message);
}

// True when the command is fully answered here.
bool TsSkinProvider::CommandInEveryState(TMessage& Message)
{
    TsSkinManager* manager = FCommonData ? FCommonData->SkinManager() : nullptr;
    const bool own = Message.LParam && Message.LParam == LPARAM(manager);
    switch (SkinCommandOf(Message.WParam)) {
    case scSkinChanged:
        if (!FormDestroying(Form) && FCommonData && own && !MenusInitialized)
            PrepareForm();
        return false;
    case scSkinRemoved:
        SkinRemoved(Message);
        return true;
    case scIsHandled:
        Message.Result = 1;
        return true;
    case scEndUpdate:
        if (FCommonData && (FCommonData->CtrlSkinState & cssMenuChangePending)) {
            FCommonData->CtrlSkinState &= uint16_t(~cssMenuChangePending);
            if (Form && Form->HandleAllocated())
                SendMessageW(Form->Handle(), CM_MENUCHANGED, 0, 0);
        }
        return false;
    case scGetBackground:
        if (!FCommonData)
            return false;
        AnswerBackground(reinterpret_cast<TacBackgroundInfo*>(Message.LParam));
        return true;
    case scSkinState:
        if (!FCommonData)
            return false;
        // A LParam of 1 asks the form to work its state out again before reporting it.
        if (Message.LParam == 1)
            RecalcSimpleBackground(FCommonData, false);
        Message.Result = FCommonData->CtrlSkinState;
        return true;
    case scGetApplication:
        Message.Result = LRESULT(Application);
        return true;
    case scGetOffsets:
        Message.Result = LRESULT(uint32_t(uint16_t(OffsetX())) | (uint32_t(uint16_t(OffsetY())) << 16));
        return true;
    default:
        return false;
    }
}

void TsSkinProvider::SkinRemoved(TMessage& Message)
{
    TsSkinManager* manager = FCommonData ? FCommonData->SkinManager() : nullptr;
    if (!Message.LParam || Message.LParam != LPARAM(manager)) {
        if (Form)
            BroadcastToControls(Form, Message);
        return;
    }
    delete ListSW;
    ListSW = nullptr;
    HandleSkinCommand(Message, FCommonData);
    MenuLineSkinChanged(this, false);
    FTitleSkinIndex = FCaptionSkinIndex = -1;
    if (Form)
        BroadcastToControls(Form, Message);
    DropControlAdapter();
    if (FormDestroying(Form))
        return;
    UpdateSysMenuStyle(false);
    UpdateBorderForm(false);
    // The skin's corners or the border window's cut leave the form: the system frame shows whole again.
    if (Form->HandleAllocated() && IsFramedForm(this) && FDrawNonClientArea)
        SetWindowRgn(Form->Handle(), nullptr, TRUE);
    for (int i = 0; i < Form->ControlCount(); ++i)
        if (auto* label = dynamic_cast<TLabel*>(Form->Controls(i))) {
            label->Font()->SetColor(clWindowText);
            if (!label->Transparent())
                label->ControlStyle |= csOpaque;
        }
    if (FUseGlobalColor && !FCommonData->CustomColor())
        Form->SetColor(clBtnFace);
    if (FCommonData->FCacheBmp) {
        delete FCommonData->FCacheBmp;
        FCommonData->FCacheBmp = nullptr;
    }
    // The skinned picture stays on the screen until the form paints itself plainly: a form without a frame
    // gets no region change that would bring that about.
    if (Form->HandleAllocated() && IsWindowVisible(Form->Handle()))
        RedrawWindow(Form->Handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

bool TsSkinProvider::BecomeSkinned()
{
    TsSkinManager* m = FCommonData->SkinManager();
    FCommonData->UpdateIndexes();
    FTitleSkinIndex = -1;
    TitleSkinIndex();
    FCaptionSkinIndex = m ? m->GetSkinIndex(L"CAPTION") : -1;
    if (m) {
        UpdateSysMenuStyle(true);
        FCommonData->BGChanged = true;
        ApplyGlobalColor();
    }
    if (!(Adapter ? Adapter->AddAllItems(nullptr) : CreateControlAdapter()))
        return false;
    MenuLineSkinChanged(this, true);
    return true;
}

void TsSkinProvider::DormantMessage(TMessage& Message)
{
    TsSkinManager* manager = FCommonData ? FCommonData->SkinManager() : nullptr;
    if (Message.Msg == SM_ALPHACMD) {
        switch (SkinCommandOf(Message.WParam)) {
        case scGetProvider:
            Message.Result = LRESULT(this);
            return;
        case scSkinChanged:
            if (Message.LParam == LPARAM(manager) && manager && !FormDestroying(Form))
                BecomeSkinned();
            return;
        default:
            break;
        }
    }
    CallOld(Message);
    switch (Message.Msg) {
    case CM_SHOWINGCHANGED:
        // A form built in code may have had no window yet when its manager announced the skin: it takes
        // the skin up the first time it shows, when its controls have their windows.
        if (Form && Form->Showing() && !FormDestroying(Form) && !RTInit && manager && manager->Active() &&
            manager->SkinData->Active && !FCommonData->Skinned(true)) {
            FCommonData->UpdateIndexes();
            if (FCommonData->Skinned(true)) {
                if (!BecomeSkinned())
                    return;
                if (Form->HandleAllocated())
                    RedrawWindow(Form->Handle(), nullptr, nullptr,
                                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
            }
        }
        return;
    case WM_WINDOWPOSCHANGED: {
        const auto* wp = reinterpret_cast<const WINDOWPOS*>(Message.LParam);
        if (!wp || !(wp->flags & SWP_HIDEWINDOW) || !manager || !Form || !Form->HandleAllocated() ||
            IsIconic(Form->Handle()) || SkipAnimation || !manager->Active() || !FDrawNonClientArea ||
            !manager->AnimEffects()->FormHide.Active)
            return;
        SkipAnimation = true;
        AnimHideForm(this);
        // Bounded: a hide animation whose steps stop coming must not keep the form's thread here.
        WaitForSkinAnimation(ProviderHideWaitLimitMs);
        SetNearlyTransparent(Form->Handle(), false);
        SkipAnimation = false;
        return;
    }
    default:
        return;
    }
}

void TsSkinProvider::SkinnedCommand(TMessage& Message)
{
    TsSkinManager* manager = FCommonData->SkinManager();
    const bool own = Message.LParam == LPARAM(manager);
    const uint16_t lo = uint16_t(Message.WParam & 0xFFFF);
    switch (SkinCommandOf(Message.WParam)) {
    case scSkinChanged:
        if (!own)
            return;
        FCommonData->UpdateIndexes();
        FTitleSkinIndex = -1;
        TitleSkinIndex();
        FCaptionSkinIndex = manager->GetSkinIndex(L"CAPTION");
        UpdateSysExHeight();
        UpdateSysMenuStyle(FDrawNonClientArea);
        FCommonData->BGChanged = true;
        MenuLineSkinChanged(this, true);
        if (Form->HandleAllocated())
            SendMessageW(Form->Handle(), WM_NCPAINT, 1, 0);
        return;
    case scRefresh:
        if (!own)
            return;
        MenuLineRefresh(this);
        if (!(Adapter ? Adapter->AddAllItems(nullptr) : CreateControlAdapter()))
            return;
        if (FDrawNonClientArea)
            UpdateFormScrollBars();
        if (Form->Parent() && Form->FormStyle() != fsMDIChild)
            FCommonData->CtrlSkinState &= uint16_t(~cssSimpleBackground);
        if (Form->Visible() && Form->HandleAllocated()) {
            FCommonData->BGChanged = true;
            UpdateBorderForm(manager->ExtendedBorders());
            if (!SkinAnimationRunning())
                RedrawWindow(Form->Handle(), nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN | RDW_UPDATENOW | RDW_FRAME);
            if (BorderForm) {
                // The new skin's frame and shadow: the image and the cut of the form change together.
                FCommonData->BGChanged = true;
                UpdateWindowRegion(false);
                BorderForm->UpdateExBordersPos(true, 255);
            }
            ApplyGlobalColor();
            FCommonData->SetUpdating(false);
            SendToAdapter(Message);
        }
        return;
    case scGetProvider:
        Message.Result = LRESULT(this);
        return;
    case scParentUpdated:
        if (FCommonData->Updating()) {
            FCommonData->SetUpdating(false);
            if (Form->HandleAllocated())
                RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
        }
        return;
    case scSetUpdating:
        FCommonData->SetUpdating(lo == 1);
        if (FCommonData->Updating())
            FCommonData->BGChanged = true;
        return;
    case scSetUrgentPaint:
        HandleCommonMessage(Message, FCommonData);
        if (FCommonData->UrgentPainting)
            PaintFormFrame(this);
        return;
    case scQueryUpdating:
        Message.Result = !SkinAnimationRunning() && UsesCacheBitmap(FCommonData) && FCommonData->Updating();
        return;
    case scMarkBGChanged:
        FCommonData->BGChanged = true;
        return;
    case scQueryPositional: {
        const TsGeneralData& g = manager->gd[size_t(FCommonData->SkinIndex)];
        Message.Result = g.GradientPercent + g.ImagePercent > 0 ? 1 : 0;
        Message.LParam = Message.Result;
        return;
    }
    case scGetColor:
        Message.Result = LRESULT(GetControlColor(FCommonData, 0, nullptr));
        return;
    case scControlAdded:
        if (!(ComponentState() & csLoading) && Adapter)
            Adapter->AddAllItems(Message.LParam ? reinterpret_cast<TWinControl*>(Message.LParam) : Form);
        return;
    case scBeforeScroll:
        if (FCommonData->RepaintIfMoved() && Form->HandleAllocated())
            SendMessageW(Form->Handle(), WM_SETREDRAW, 0, 0);
        return;
    case scAfterScroll:
        if (FCommonData->RepaintIfMoved() && Form->HandleAllocated()) {
            SendMessageW(Form->Handle(), WM_SETREDRAW, 1, 0);
            RedrawWindow(Form->Handle(), nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
        }
        return;
    default:
        // The skinned form answers its commands itself: what it does not know goes nowhere.
        return;
    }
}

void TsSkinProvider::SkinnedMessage(TMessage& Message)
{
    TsSkinManager* manager = FCommonData->SkinManager();
    if (Message.Msg == WM_NCHITTEST && RTInit) {
        RTInit = false;
        if (!LoadInit())
            return;
    }
    if (Message.Msg == WM_NCPAINT && (FCommonData->CtrlSkinState & (cssInUpdate | cssMenuChangePending)))
        return;
    if (SkinPushMessage(this, Message) || MenuLineMessage(this, Message) || SkinnedFrameMessage(Message))
        return;
    // An MDI parent skinned before it first shows may have had no MDI client to adopt then: it adopts it
    // as it shows, animated or not.
    if (Message.Msg == CM_SHOWINGCHANGED && FDrawNonClientArea && Form->Showing())
        HookMDI(this, true);
    if (ShowSequenceMessage(this, Message))
        return;
    switch (Message.Msg) {
    case WM_CREATE:
        CallOld(Message);
        if (Form->FormStyle() != fsMDIChild)
            PrepareForm();
        return;
    case WM_NCCREATE:
        CallOld(Message);
        if (Form->FormStyle() != fsMDIChild)
            PrepareForm();
        return;
    case WM_SIZE:
        WMSize(Message);
        return;
    case WM_ACTIVATE:
        WMActivate(Message);
        return;
    case WM_CLOSE:
        WMClose(Message);
        return;
    case WM_MEASUREITEM: {
        const auto* mi = reinterpret_cast<const MEASUREITEMSTRUCT*>(Message.LParam);
        // A menu-line item measured before it was hooked would be drawn by the system's own look.
        if (mi && mi->CtlType == ODT_MENU && manager && manager->SkinableMenus() && MenuLineVisible(this))
            if (TMenuItem* item = Form->Menu() ? Form->Menu()->FindItem(WORD(mi->itemID)) : nullptr)
                manager->SkinableMenus()->InitItem(item, true);
        CallOld(Message);
        return;
    }
    case WM_CONTEXTMENU:
        if (TPopupMenu* popup = Form->PopupMenu(); popup && manager && manager->SkinableMenus())
            manager->SkinableMenus()->HookPopupMenu(popup, manager->SkinnedPopups());
        CallOld(Message);
        return;
    case WM_STYLECHANGED:
        WMStyleChanged(Message);
        return;
    case WM_ACTIVATEAPP:
        CallOld(Message);
        // Only a shown form's border window is placed again: for a hidden one the update would free the
        // border window, and the application loses the activation while a form hides or goes, with that
        // border window still in use further up the stack.
        if (BorderForm && !(FormState & 0x100) && IsWindowVisible(Form->Handle()))
            BorderForm->UpdateExBordersPos(false, 255);
        return;
    case WM_SIZING:
        CallOld(Message);
        if (BorderForm)
            BorderForm->UpdateExBordersPos(false, 255);
        return;
    case WM_EXITSIZEMOVE:
        CallOld(Message);
        // Dialogs with borders of their own lay them out again around where they stand now.
        if (BorderForm)
            for (TObject* o : std::vector<TObject*>(HookedDialogList))
                if (auto* p = dynamic_cast<TacProvider*>(o);
                    p && p->ListSW && p->CtrlHandle && IsWindow(p->CtrlHandle))
                    SendSkinMessage(p->CtrlHandle, MakeSkinWParam(scUpdateFrame), 0);
        return;
    case WmDwmSendIconicThumbnail:
        if (!acTaskbarThumbnails || !HIWORD(Message.LParam) || !LOWORD(Message.LParam)) {
            CallOld(Message);
            return;
        }
        Message.Result =
            UpdateIconicThumbnail(Form->Handle(), this, HIWORD(Message.LParam), LOWORD(Message.LParam));
        return;
    case WmDwmSendIconicLivePreviewBitmap:
        if (!acTaskbarThumbnails) {
            CallOld(Message);
            return;
        }
        Message.Result = UpdateLivePreviewBitmap(Form->Handle(), this);
        return;
    case WM_SETREDRAW:
        if (Message.WParam == 1) {
            if (LockCount > 0)
                --LockCount;
        } else {
            ++LockCount;
        }
        CallOld(Message);
        return;
    case WM_ERASEBKGND:
        WMEraseBkgnd(Message);
        return;
    case WM_PAINT:
        WMPaint(Message);
        return;
    case WM_PRINT:
        WMPrint(Message);
        return;
    case WM_PRINTCLIENT:
        return;
    case WM_NCPAINT:
        // Only the frame a provider paints itself is its business; without it the window's own procedure
        // draws the frame, held back while the form's skin state is mid-update.
        if (FCommonData->CtrlSkinState & (cssInUpdate | cssMenuChangePending))
            return;
        if (RTInit) {
            RTInit = false;
            if (!LoadInit())
                return;
        }
        CallOld(Message);
        return;
    case WM_NCHITTEST:
        if (RTInit) {
            RTInit = false;
            if (!LoadInit())
                return;
        }
        CallOld(Message);
        return;
    case WM_NCACTIVATE:
        FormState |= 0x8000;
        FormActive = Message.WParam != 0;
        FCommonData->BGChanged = true;
        FCommonData->SetUpdating(false);
        CallOld(Message);
        if (!(Form->ControlState & csCreating) && !Adapter && !CreateControlAdapter())
            return;
        FormState &= ~0x8000u;
        return;
    case WM_MOVE:
        // The fade windows stand over the buttons' old place.
        StopButtonAnimations(this);
        CallOld(Message);
        return;
    case WM_SETTINGCHANGE:
        FCommonData->BGChanged = true;
        CallOld(Message);
        return;
    case WM_SHOWWINDOW:
        if (Message.WParam == 0)
            StopButtonAnimations(this); // a fade window must not stay on the screen without its form
        CallOld(Message);
        if (Message.WParam == 1 && Form->Parent() && Form->FormStyle() != fsMDIChild) {
            FCommonData->CtrlSkinState &= uint16_t(~cssSimpleBackground);
            FCommonData->BGChanged = true;
        }
        return;
    case WM_NOTIFY: {
        CallOld(Message);
        const auto* hdr = reinterpret_cast<const NMHDR*>(Message.LParam);
        if (hdr && int(hdr->code) == -551 && Adapter)
            Adapter->AddAllItems(nullptr);
        return;
    }
    case WM_ENTERIDLE:
        Message.Result = 0;
        return;
    case WM_PARENTNOTIFY:
        if (!(ComponentState() & csLoading) && !(Form->ComponentState() & csLoading) &&
            (LOWORD(Message.WParam) == WM_CREATE || LOWORD(Message.WParam) == WM_DESTROY)) {
            CallOld(Message);
            if (LOWORD(Message.WParam) == WM_CREATE && Adapter && !Adapter->AddAllItems(nullptr))
                return;
            TMessage state{SM_ALPHACMD, MakeSkinWParam(scSkinState), 1, 0};
            BroadcastToControls(Form, state);
            return;
        }
        CallOld(Message);
        return;
    case WM_MOUSELEAVE:
    case CM_MOUSELEAVE:
        // Also what a caption button's fade reports when the mouse has left it (over the border window too).
        if (!CaptionButtonPressed)
            SetHotButton(0, true);
        if (manager && manager->ActiveControl())
            manager->SetActiveControl(nullptr);
        CallOld(Message);
        return;
    case CM_VISIBLECHANGED: {
        if (RTInit && Message.WParam == 1) {
            RTInit = false;
            if (!LoadInit())
                return;
            // OnSkinItem may have freed the skin manager during the walk: the form then goes on plain.
            manager = FCommonData->SkinManager();
            UpdateBorderForm(manager && manager->ExtendedBorders());
        }
        // Showing the window walks the controls not adopted yet and runs the form's own handlers: either may
        // free this provider (with its form).
        TFreeWatch self(this);
        CallOld(Message);
        if (self.Gone())
            return;
        if (Message.WParam == 0) {
            if (!FormDestroying(Form) && FCommonData->FCacheBmp)
                FCommonData->FCacheBmp->SetSize(0, 0);
        } else if (Form->Parent()) {
            NotifyChildrenParentUpdated(Form);
        }
        return;
    }
    case CM_ENABLEDCHANGED:
        CallOld(Message);
        if (FDrawNonClientArea) {
            FCommonData->BGChanged = true;
            if (Form->HandleAllocated())
                SendMessageW(Form->Handle(), WM_NCPAINT, 1, 0);
        }
        return;
    case CM_MENUCHANGED:
        if ((Form->FormState() & fsCreating) || !Form->Visible() || fAnimating) {
            CallOld(Message);
            return;
        }
        if (FCommonData->CtrlSkinState & cssInUpdate) {
            FCommonData->CtrlSkinState |= cssMenuChangePending;
            return;
        }
        FCommonData->BGChanged = true;
        CallOld(Message);
        return;
    case CM_SHOWINGCHANGED:
        if (!FDrawNonClientArea || !Form->Showing()) {
            CallOld(Message);
            if (!FDrawNonClientArea && DwmCompositionActive() && Form->HandleAllocated())
                RedrawWindow(Form->Handle(), nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            return;
        }
        FormState &= ~0x200u;
        if (Adapter && !Adapter->AddAllItems(Form))
            return;
        FCommonData->SetUpdating(false);
        manager = FCommonData->SkinManager(); // OnSkinItem may have freed it during the walk
        UpdateBorderForm(manager && manager->ExtendedBorders());
        CallOld(Message);
        if (Form->HandleAllocated())
            RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
        return;
    case CM_CONTROLLISTCHANGE:
        CallOld(Message);
        if (Message.WParam) {
            auto* c = reinterpret_cast<TControl*>(Message.WParam);
            // OnSkinItem may free the control, this provider or the form.
            TFreeWatch self(this), control(c);
            if (auto* w = dynamic_cast<TWinControl*>(c); w && Adapter) {
                Adapter->AddNewItem(w);
                if (self.Gone() || control.Gone())
                    return;
                TMessage state{SM_ALPHACMD, MakeSkinWParam(scSkinState), 1, 0};
                BroadcastToControls(w, state);
            }
            c->Perform(SM_ALPHACMD, MakeSkinWParam(scSkinState), 1);
        }
        return;
    case CM_CONTROLLISTCHANGING:
        Message.Result = 0;
        return;
    default:
        CallOld(Message);
        return;
    }
}

void TsSkinProvider::WMActivate(TMessage& Message)
{
    CallOld(Message);
    if (!Form->Showing())
        return;
    if (!ListSW && FDrawNonClientArea)
        UpdateFormScrollBars();
    if (Form->ControlState & csCreating)
        return;
    ResetMenuLinesCount(this);
    if (LOWORD(Message.WParam) != WA_ACTIVE)
        return;
    TsSkinManager* manager = FCommonData->SkinManager();
    // Items added to the menus while the form was in the background are hooked now.
    if (manager && !(manager->ComponentState() & csDesigning))
        InitMenuItems(this, FCommonData->Skinned());
    if (SystemMenu)
        SystemMenu->UpdateItems(false);
    if (Form->BorderStyle() == bsNone)
        NotifyChildrenParentUpdated(Form);
}

// A form closing with the skin's hide animation: the animation works on a picture of the whole form, taken
// while the form still stands (its controls painted in), and shown by the border window while it goes.
void TsSkinProvider::WMClose(TMessage& Message)
{
    TsSkinManager* manager = FCommonData->SkinManager();
    const auto snapshotWanted = [&] {
        const TacFormAnimation* hide = manager ? &manager->AnimEffects()->FormHide : nullptr;
        return hide && hide->Active && hide->Time > 0 && FDrawNonClientArea &&
               !(FormState & FormStateSnapshot);
    };
    const bool wanted = snapshotWanted();
    if (wanted) {
        if (!FCommonData->FCacheBmp || FCommonData->BGChanged || CacheSizeWrong())
            PaintFormFrame(this);
        FormState |= FormStateSnapshot;
        if (FCommonData->FCacheBmp)
            PaintFormContent(FCommonData->FCacheBmp, this);
        FormState &= ~FormStateSnapshot;
    }
    CallOld(Message);
    if (wanted && !FormDestroying(Form) && snapshotWanted()) {
        // The picture stays what the animation shows: nothing may paint a fresh frame over it meanwhile.
        FCommonData->BGChanged = false;
        FormState |= FormStateSnapshot;
        if (BorderForm)
            BorderForm->ShowSnapshot();
    }
    FormState &= ~FormStateSnapshot;
}

void TsSkinProvider::WMStyleChanged(TMessage& Message)
{
    CallOld(Message);
    const auto* ss = reinterpret_cast<const STYLESTRUCT*>(Message.LParam);
    if (Message.WParam != WPARAM(GWL_EXSTYLE) || !ss || (FormState & FormStateBorderBusy) || !BorderForm)
        return;
    // A form that became layered (or stopped being) is drawn another way: its border follows it.
    if ((ss->styleOld ^ ss->styleNew) & WS_EX_LAYERED)
        BorderForm->UpdateExBordersPos(true, 255);
}
