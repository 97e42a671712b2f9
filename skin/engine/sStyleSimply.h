#pragma once
// sStyleSimply: the skin-wide values of the loaded skin (TsSkinData), the list of forms that have a skin
// provider, and the routines that send one skin command to every form at once. The skin manager owns the
// skin data and drives the broadcasts; the form skin providers register their forms.

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/Forms.h"

class TsSkinManager;
class TacSkinOptions;

// The skin-wide values read from the options file's GLOBALINFO section.
class TsSkinData : public TObject {
public:
    ~TsSkinData() override;

    String SkinPath;     // folder of an unpacked skin with a trailing backslash; empty for a stored skin
    bool Active = false; // a skin is loaded and announced
    double Version = 0;
    String Author;
    String Description;
    TColor Shadow1Color = 0;
    int16_t Shadow1Offset = 0, Shadow1Blur = 0, Shadow1Transparency = 0;
    int16_t ExBorderWidth = 0, ExTitleHeight = 0, ExMaxHeight = 0, ExContentOffs = 0, ExShadowOffs = 0,
            ExCenterOffs = 0, ExDrawMode = 0;
    TColor FXColor = 0;
    TColor BorderColor = 0;
    int16_t BISpacing = 0, BIVAlign = 0, BIRightMargin = 0, BILeftMargin = 0, BITopMargin = 0, BIKeepHUE = 0;
    int16_t BICloseGlow = 0, BICloseGlowMargin = 0, BIMaxGlow = 0, BIMaxGlowMargin = 0, BIMinGlow = 0,
            BIMinGlowMargin = 0;
};

// The options of the skin being loaded; exists only during a load.
extern std::unique_ptr<TacSkinOptions> CurrentSkinOptions;
// The section named by the last TsSkinManager::UpdateSkinSection.
extern String UpdatedSectionName;
// AnimationInProgress (sMessages.h) is set while a skin change is shown.

void RegisterSkinnedForm(TCustomForm* Form);
void UnregisterSkinnedForm(TCustomForm* Form);
// The registered forms, in registration order.
const std::vector<TCustomForm*>& SkinnedForms();

// Sends Message to every registered form, its controls, and then the visible hooked dialogs.
void BroadcastToSkinnedForms(TMessage& Message);
// Sends Message to every form of the application that does not answer scIsHandled with 1, then to the
// registered forms.
void BroadcastToAllForms(TMessage& Message);

// Freeze and unfreeze the manager's skinned forms around a skin change.
void PrepareSkinChangeAnimation(TsSkinManager* Manager);
void LockSkinnedForms(TsSkinManager* Manager);
void UnlockSkinnedForms(TsSkinManager* Manager, bool Animate);
