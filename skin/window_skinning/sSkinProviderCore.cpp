// The form skin provider's life: creation on a form (taking over its WindowProc), the initialisation
// steps, the control adapter it owns, its properties and its destruction (giving the WindowProc back).

#include <windows.h>

#include <shellapi.h>

#include "framework/Exceptions.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/sVclUtils.h"
#include "skin/window_skinning/acMDI.h"
#include "skin/window_skinning/acScrollWnd.h"
#include "skin/window_skinning/sFormEffects.h"
#include "skin/window_skinning/sMenuLine.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/sSkinProviderHook.h"
#include "skin/window_skinning/sSysMenu.h"

// Takes a form from unskinned to skinned and back. Construct hooks the form; AfterConstruction
// then goes only as far as PrepareForm, while Loaded goes on through LoadInit to the control
// adapter. RTInit and RTEmpty are the gates: with either set, AfterConstruction, Loaded and
// PrepareForm leave the form alone. The border window and the scroll bar wrapper work on the
// provider's FCommonData, so both are taken down before it, and a stale window image is flagged
// through its BGChanged.
bool PreviewRequested = false;

namespace {

// Runs while the argument for the base constructor is evaluated, so a wrong owner throws before
// any part of the provider exists and its destructor never runs.
TComponent* FormOwnerOrAbort(TComponent* AOwner)
{
    if (!dynamic_cast<TCustomForm*>(AOwner))
        throw EAbort(L"TsSkinProvider component may be used with forms only!");
    return AOwner;
}

String FirstParameter()
{
    int count = 0;
    // The first entry is the program itself, so a parameter exists only when count is above 1. The
    // array is one block that the caller must release with LocalFree, which is why the text is
    // copied into a String first. A failed call gives null and ends as an empty string.
    LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
    String first = args && count > 1 ? String(args[1]) : String();
    if (args)
        LocalFree(args);
    return first;
}

} // namespace

TsSkinProvider::TsSkinProvider(TComponent* AOwner) : TComponent(FormOwnerOrAbort(AOwner))
{
    Construct(AOwner);
    AfterConstruction();
}

// The unnamed bool only selects this overload. RTInit is set and AfterConstruction is not called,
// so the form is hooked but not prepared; while RTInit stays set, another provider created on the
// same form deletes this one.
TsSkinProvider::TsSkinProvider(TComponent* AOwner, bool) : TComponent(FormOwnerOrAbort(AOwner))
{
    Construct(AOwner);
    RTInit = true;
}

void TsSkinProvider::Construct(TComponent* AOwner)
{
    const bool designing = ComponentState() & csDesigning;
    if (!designing)
        PreviewRequested = FirstParameter() == L"/acpreview";
    Form = dynamic_cast<TForm*>(AOwner);
    RTEmpty = false;
    // This has to be settled before the hook is installed below. Deleting the other provider runs
    // its destructor, which unhooks and unregisters the form, so this one starts from a free form.
    // If the other is already working, this one becomes RTEmpty: it installs no hook, and its
    // destructor leaves the form's registration and hook alone.
    if (Form && !designing) {
        // One form never has two working providers: one made by code that has not started yet makes way.
        auto* other =
            reinterpret_cast<TsSkinProvider*>(Form->Perform(SM_ALPHACMD, MakeSkinWParam(scGetProvider), 0));
        if (other && other != this) {
            if (other->RTInit)
                delete other;
            else
                RTEmpty = true;
        }
    }
    if (!Form)
        Form = dynamic_cast<TForm*>(OwnerFormOf(AOwner));
    InAero = DwmCompositionActive();

    FCommonData = new TsCommonData(this, false);
    FCommonData->SetSkinSection(L"FORM");
    FCommonData->COC = COC_TsSkinProvider;
    // Any state flag still set on the form means it is busy, so the skin data starts in its
    // updating state.
    if (Form && Form->ControlState)
        FCommonData->SetUpdating(true);

    if (!designing && Form && !RTEmpty) {
        Form->DoubleBuffered = false;
        ClearButtons = true;
        FLink = InstallMethodHook(this, Form);
        OldWndProc = FLink->Old;
        RegisterSkinnedForm(Form);
        FormActive = true;
    }
}

void TsSkinProvider::AfterConstruction()
{
    // Without an active skin nothing is prepared here; the hook from Construct stays in place all
    // the same.
    TsSkinManager* m = FCommonData ? FCommonData->SkinManager() : nullptr;
    if (RTEmpty || RTInit || !m || !m->Active() || (ComponentState() & csDesigning))
        return;
    PrepareForm();
}

TsSkinProvider::~TsSkinProvider()
{
    // The fades point into the button records, which go before the components this provider owns.
    StopButtonAnimations(this);
    CancelBorderDrag();
    ProviderMDIGone(this);
    UpdateBorderForm(false);
    // An RTEmpty provider never registered or hooked the form, so undoing either here would hit
    // the provider that did.
    if (Form && !RTEmpty) {
        UnregisterSkinnedForm(Form);
        Unhook();
    }
    // The scroll bar wrapper was built on FCommonData, and UpdateBorderForm above still writes to
    // it, so the skin data is deleted last.
    delete ListSW;
    ListSW = nullptr;
    delete Adapter;
    Adapter = nullptr;
    delete FCommonData;
    FCommonData = nullptr;
}

void TsSkinProvider::Unhook()
{
    RemoveMethodHook(FLink);
    OldWndProc = nullptr;
}

bool TsSkinProvider::HooksForm() const
{
    return FLink && FLink->Owner == this;
}

// Goes through the link's own Old, not the copy in OldWndProc. With no link the message is left as
// it came.
void TsSkinProvider::CallOld(TMessage& Message)
{
    if (FLink && FLink->Old)
        FLink->Old(Message);
}

void TsSkinProvider::Loaded()
{
    TComponent::Loaded();
    TsSkinManager* m = FCommonData ? FCommonData->SkinManager() : nullptr;
    if (RTEmpty || RTInit || !m || (ComponentState() & csDesigning) || !FCommonData->Skinned(true))
        return;
    LoadInit();
}

bool TsSkinProvider::LoadInit()
{
    if (RTEmpty)
        return true;
    PrepareForm();
    // False means that an OnSkinItem handler freed the provider or the form during the walk. No
    // member may be touched after that, so the return comes before the menu and border style
    // steps. An adapter that already exists is kept and its controls are not walked again.
    if (!Adapter && !CreateControlAdapter())
        return false;
    if (SystemMenu)
        SystemMenu->UpdateItems(false);
    if (Form && Form->BorderStyle() == bsSizeToolWin) {
        AllowBlendOnMoving = false;
        SetUseGlobalColor(true);
    }
    return true;
}

// Can run repeatedly: the system menu is made once, while styles, skin indexes, colour and menu
// line are refreshed on each run. It needs a window handle and does nothing before the form has
// one.
void TsSkinProvider::PrepareForm()
{
    TsSkinManager* m = FCommonData ? FCommonData->SkinManager() : nullptr;
    if (RTInit || RTEmpty || !m || !Form || !Form->HandleAllocated())
        return;
    FCommonData->Loaded();
    // The system menu is read while the window still has it: the skinned frame takes the style away below.
    if (!SystemMenu) {
        // One made for the provider by other code already carries the menu's component name.
        SystemMenu = dynamic_cast<TsSystemMenu*>(FindComponent(L"SysMenu"));
        if (!SystemMenu)
            SystemMenu = new TsSystemMenu(this);
        SystemMenu->UpdateItems(false);
    }
    UpdateSysMenuStyle(true);
    if (ClearButtons && m->SkinData->Active)
        ClearButtons = false;
    FCommonData->UpdateIndexes();
    FCaptionSkinIndex = m->GetSkinIndex(L"CAPTION");
    // The colour is not touched while the form is being created or read, or while the provider
    // itself is loading.
    if (!(Form->ControlState & (csCreating | csReadingState)) && !(ComponentState() & csLoading))
        ApplyGlobalColor();
    PrepareMenuLine(this);
    // A hidden form gets no border window here. For a showing one this call can also remove the
    // window, when the skin no longer wants extended borders.
    if (!(ComponentState() & csLoading) && Form->Showing())
        UpdateBorderForm(m->ExtendedBorders());
}

void TsSkinProvider::UpdateFormScrollBars()
{
    // Only a form that shows scroll bars of its own has any to skin.
    if (!Form || !Form->HandleAllocated() || (Form->ComponentState() & csDestroying) || !FCommonData)
        return;
    const HWND h = Form->Handle();
    const bool scrolls = (GetWindowLongW(h, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)) != 0;
    if (FCommonData->Skinned() && FDrawNonClientArea && scrolls) {
        // The flat scroll bars are switched off before the wrapper takes over the window, and
        // switched on again below once the wrapper is gone. Both functions are optional pointers,
        // hence the checks.
        if (AdapterFunctions.UninitializeFlatSB)
            AdapterFunctions.UninitializeFlatSB(h);
        // A wrapper marked Destroyed has lost its window and cannot be reused, so it makes way for
        // a new one; a live wrapper is kept.
        if (ListSW && ListSW->Destroyed) {
            delete ListSW;
            ListSW = nullptr;
        }
        if (!ListSW)
            ListSW = new TacScrollWnd(h, FCommonData, FCommonData->SkinManager(), FCommonData->SkinSection(),
                                      true);
        return;
    }
    if (ListSW) {
        delete ListSW;
        ListSW = nullptr;
        if (AdapterFunctions.InitializeFlatSB)
            AdapterFunctions.InitializeFlatSB(h);
    }
}

void TsSkinProvider::ApplyGlobalColor()
{
    TsSkinManager* m = FCommonData ? FCommonData->SkinManager() : nullptr;
    if (m && Form && FUseGlobalColor && !FCommonData->CustomColor())
        Form->SetColor(m->GetGlobalColor());
}

void TsSkinProvider::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (auto* m = dynamic_cast<TsSkinManager*>(AComponent)) {
        if (!FCommonData)
            return;
        // The first manager to appear is adopted only if none is stored, so a second one changes
        // nothing. On removal only the stored manager is forgotten.
        if (Operation == opInsert && !FCommonData->ManagerStored())
            FCommonData->SetSkinManager(m);
        else if (Operation == opRemove && FCommonData->ManagerStored() && FCommonData->SkinManager() == m)
            FCommonData->SetSkinManager(nullptr);
        return;
    }
    // IsControlSupported refuses a control that has no window handle yet, so one inserted that
    // early is passed over here. The order of the tests matters: for a frame it may call
    // OnSkinItem, which can free this provider, and it then answers false, so Adapter is not used
    // again. Nothing may follow AddNewItem for the same reason.
    if (auto* w = dynamic_cast<TWinControl*>(AComponent))
        if (Operation == opInsert && Adapter && Adapter->IsControlSupported(w))
            Adapter->AddNewItem(w);
}

void TsSkinProvider::DsgnWndProc(TMessage&) {}

// True also covers having nothing to do, as in the designer or without a skin. On false the
// provider or its form is gone, and the caller must not touch either.
bool TsSkinProvider::CreateControlAdapter()
{
    if ((ComponentState() & csDesigning) || !FCommonData || !FCommonData->Skinned())
        return true;
    if (!Adapter)
        Adapter = new TacCtrlAdapter(this);
    return Adapter->AddAllItems(nullptr);
}

void TsSkinProvider::DropControlAdapter()
{
    if ((ComponentState() & csDesigning) || !Adapter)
        return;
    // The adopted controls are told while their items still exist, since the adapter forwards
    // messages only through live items.
    TMessage m{SM_ALPHACMD, MakeSkinWParam(scSkinRemoved), LPARAM(FCommonData->SkinManager()), 0};
    Adapter->WndProc(m);
    TacCtrlAdapter* a = Adapter;
    // Cleared before the delete, so code reached while the items go finds no adapter instead of
    // one half destroyed.
    Adapter = nullptr;
    delete a;
}

void TsSkinProvider::SendToAdapter(TMessage& Message)
{
    if ((ComponentState() & csDesigning) || !Adapter)
        return;
    // The adapter gets a copy, so the caller's message stays as it was.
    TMessage copy = Message;
    Adapter->WndProc(copy);
}

// The extended-border window lives exactly while the skin asks for it and the form is a framed top-level
// form that paints its own frame. Its coming or going changes the window image and the form's region.
void TsSkinProvider::UpdateBorderForm(bool Allowed)
{
    const bool may = Allowed && FDrawNonClientArea && FAllowExtBorders && Form && !Form->Parent() &&
                     Form->FormStyle() != fsMDIChild && IsFramedForm(this) && Form->HandleAllocated() &&
                     !(Form->ComponentState() & csDestroying);
    // Nothing happens when the window already matches the wish, so callers can ask as often as
    // they like.
    if (may == (BorderForm != nullptr))
        return;
    if (may) {
        BorderForm = new TacBorderForm(this);
        // The skin data and the stale mark must be in place before the positioning call below,
        // which paints at full opacity, 255.
        BorderForm->SkinData = FCommonData;
        FCommonData->BGChanged = true;
        UpdateWindowRegion(false);
        BorderForm->UpdateExBordersPos(true, 255);
        return;
    }
    StopButtonAnimations(this);
    // The member is emptied first, so anything that runs during the delete sees a form without a
    // border window.
    TacBorderForm* b = BorderForm;
    BorderForm = nullptr;
    delete b;
    if (FCommonData)
        FCommonData->BGChanged = true;
    if (Form && Form->HandleAllocated() && !(Form->ComponentState() & csDestroying) && FDrawNonClientArea &&
        FCommonData && FCommonData->Skinned())
        UpdateWindowRegion(false);
}

String TsSkinProvider::TitleSkinSection() const
{
    return FTitleSkin.empty() ? String(L"FORMTITLE") : FTitleSkin;
}

void TsSkinProvider::FrameLookChanged()
{
    if (!FCommonData)
        return;
    // Marked even for a hidden form, so that its image is rebuilt when it is next painted.
    FCommonData->BGChanged = true;
    if (!Form || !Form->HandleAllocated() || !IsWindowVisible(Form->Handle()) ||
        (ComponentState() & csDesigning))
        return;
    // The border window carries the caption when there is one: it is painted from the new frame image.
    if (BorderForm)
        BorderForm->UpdateExBordersPos(true, 255);
    else
        SendMessageW(Form->Handle(), WM_NCPAINT, 1, 0);
}

void TsSkinProvider::SetTitleSkin(const String& Value)
{
    if (Value == FTitleSkin)
        return;
    FTitleSkin = Value;
    // -1 marks the cached index as unknown; TitleSkinIndex looks it up again on its next call.
    FTitleSkinIndex = -1;
    FrameLookChanged();
}

void TsSkinProvider::SetCaptionAlignment(TAlignment Value)
{
    if (int(Value) == FAlignmentOfCaption)
        return;
    FAlignmentOfCaption = int(Value);
    if (FCommonData && FCommonData->Skinned())
        FrameLookChanged();
    else if (FCommonData)
        FCommonData->BGChanged = true;
}

void TsSkinProvider::SetShowAppIcon(bool Value)
{
    if (Value == FShowAppIcon)
        return;
    FShowAppIcon = Value;
    if (!FCommonData)
        return;
    FCommonData->BGChanged = true;
    if (Form && Form->HandleAllocated() && IsWindowVisible(Form->Handle()))
        SendMessageW(Form->Handle(), WM_NCPAINT, 1, 0);
}

void TsSkinProvider::SetAllowExtBorders(bool Value)
{
    if (Value == FAllowExtBorders)
        return;
    FAllowExtBorders = Value;
    // During loading only the value is kept; PrepareForm decides on the border window later.
    if (ComponentState() & csLoading)
        return;
    // The skin still decides whether a border window is wanted at all: allowing it only lets it come.
    TsSkinManager* m = FCommonData ? FCommonData->SkinManager() : nullptr;
    UpdateBorderForm(m && m->ExtendedBorders());
    if (FCommonData)
        FCommonData->BGChanged = true;
    if (Form && Form->HandleAllocated())
        RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

int TsSkinProvider::TitleSkinIndex()
{
    // Looked up on first use. Without a manager the index stays -1, so a later call tries again.
    if (FTitleSkinIndex == -1)
        if (TsSkinManager* m = FCommonData ? FCommonData->SkinManager() : nullptr)
            FTitleSkinIndex = m->GetSkinIndex(TitleSkinSection());
    return FTitleSkinIndex;
}

void TsSkinProvider::SetDrawNonClientArea(bool Value)
{
    if (Value == FDrawNonClientArea)
        return;
    // Stored before the calls below, because UpdateBorderForm and UpdateFormScrollBars read it to
    // decide what may exist.
    FDrawNonClientArea = Value;
    if (ComponentState() & csDesigning)
        return;
    if (Value) {
        UpdateSysMenuStyle(true);
        if (Form && Form->HandleAllocated() && Form->Showing() && FCommonData->Skinned()) {
            FCommonData->BGChanged = true;
            if (TsSkinManager* m = FCommonData->SkinManager())
                UpdateBorderForm(m->ExtendedBorders());
            RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW | RDW_INVALIDATE);
            UpdateFormScrollBars();
        }
        return;
    }
    UpdateBorderForm(false);
    delete ListSW;
    ListSW = nullptr;
    // The system draws the frame again: it needs its system menu style back for the caption buttons.
    UpdateSysMenuStyle(false);
    if (Form && Form->HandleAllocated()) {
        // Null for both names removes the theme override, so the window uses its normal theme
        // again.
        if (AdapterFunctions.SetWindowTheme)
            AdapterFunctions.SetWindowTheme(Form->Handle(), nullptr, nullptr);
        // A null region gives the window back its full rectangle in place of the skin's shape.
        if (Form->Showing())
            SetWindowRgn(Form->Handle(), nullptr, TRUE);
    }
}

void TsSkinProvider::SetUseGlobalColor(bool Value)
{
    if (Value == FUseGlobalColor)
        return;
    FUseGlobalColor = Value;
    if (!Form)
        return;
    TsSkinManager* m = FCommonData->SkinManager();
    // Switching the property off sets the standard button face colour, not the colour the form had
    // before.
    if (FCommonData->Skinned() && Value && m && !FCommonData->CustomColor())
        Form->SetColor(m->GetGlobalColor());
    else
        Form->SetColor(clBtnFace);
}
