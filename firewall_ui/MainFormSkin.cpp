// The main window's skin manager: the program's one manager, streamed inactive with the stored skin
// "FwSkin1 (internal)" and switched on by the window's creation.

#include "firewall_ui/FwSkin1.h"
#include "firewall_ui/MainForm.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/sSkinProvider.h"

void TMainFrm::BuildSkinManager()
{
    sSkinManager1 = new TsSkinManager(this);
    sSkinManager1->SetName(L"sSkinManager1");
    SetUpMainSkinManager(sSkinManager1);
}

void TMainFrm::SkinPageControls(TWinControl* Page)
{
    if (Page && sSkinManager1 && sSkinManager1->Active() && sSkinProvider1 && sSkinProvider1->Adapter)
        sSkinProvider1->Adapter->AddAllItems(Page);
}

void SetUpMainSkinManager(TsSkinManager* Manager)
{
    TsSkinManager* sSkinManager1 = Manager;
    // Set up as form data is read: the manager takes its class lists from the settings once they are all in.
    TComponentLoader::BeginLoading(sSkinManager1);
    sSkinManager1->SetActive(false);
    TsStoredSkin* stored = sSkinManager1->InternalSkins()->Add();
    stored->Name = L"FwSkin1 (internal)";
    stored->Shadow1Color = clBlack;
    stored->Shadow1Offset = 0;
    stored->Shadow1Transparency = 0;
    const std::span<const uint8_t> data = FwSkin1Data();
    stored->ReadData(data.data(), data.size());
    sSkinManager1->SetSkinDirectory(L"c:\\Skins");
    sSkinManager1->SetSkinName(L"FwSkin1 (internal)");
    sSkinManager1->SetSkinningRules(srThirdParty);
    sSkinManager1->Effects()->SetAllowGlowing(false);
    sSkinManager1->SetSkinnedPopups(false);
    TacAnimEffects* anim = sSkinManager1->AnimEffects();
    anim->Buttons.Events = 0;
    for (TacFormAnimation* a :
         {static_cast<TacFormAnimation*>(&anim->DialogShow), static_cast<TacFormAnimation*>(&anim->FormShow),
          static_cast<TacFormAnimation*>(&anim->FormHide), static_cast<TacFormAnimation*>(&anim->DialogHide),
          static_cast<TacFormAnimation*>(&anim->Minimizing)})
        a->Active = false;
    ThirdPartyList* third = sSkinManager1->ThirdParty();
    third->SetThirdEdits(L" \r\nTMemo");
    third->SetThirdComboBoxes(L" \r\nTRzComboBox\r\nTComboBox");
    third->SetThirdDataTrees(L" \r\nTDataStringTree\r\nTDataDrawTree");
    for (int i = 0; i < ThirdPartyListCount; ++i)
        if (i != tpEdit && i != tpComboBox && i != tpVirtualTrees)
            third->SetString(i, L" ");
    TComponentLoader::EndLoading(sSkinManager1);
}
