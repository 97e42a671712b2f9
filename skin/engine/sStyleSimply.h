#pragma once
// sStyleSimply: the list of forms that have a skin provider, the skin-wide values of the loaded skin
// (TsSkinData), and the broadcasts that bring one message to every form at once. Providers register
// their forms; the skin manager and the settings page broadcast.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "framework/Controls.h"
#include "framework/Graphics.h"

class TCustomForm;
class TMemIniFile;

// The skin-wide values of the loaded skin, owned by the skin manager.
class TsSkinData : public TObject {
public:
    ~TsSkinData() override;
    String SkinPath; // folder of an unpacked skin with a trailing backslash; empty for a stored skin
    bool Active = false;
    double Version = 0;
    String Author;
    String Description;
    TColor Shadow1Color = 0;
    int16_t Shadow1Offset = 0, Shadow1Blur = 0, Shadow1Transparency = 0;
    int16_t ExBorderWidth = 0, ExTitleHeight = 0, ExMaxHeight = 0, ExContentOffs = 0, ExShadowOffs = 0,
            ExCenterOffs = 0, ExDrawMode = 0;
    TColor FXColor = 0;
    TColor BorderColor = 0;
    int16_t BISpacing = 0, BIVAlign = 0, BIRightMargin = 0, BILeftMargin = 0, BITopMargin = 0, BIKeepHUE = 0,
            BICloseGlow = 0, BICloseGlowMargin = 0, BIMaxGlow = 0, BIMaxGlowMargin = 0, BIMinGlow = 0,
            BIMinGlowMargin = 0;
};

// The options of the skin being loaded; exists only during a load and goes with the TsSkinData that is
// destroyed then.
extern TMemIniFile* CurrentSkinOptions;
// The section named by the last section update.
extern String UpdatedSectionName;
// The program file's icons for skinned title bars; none when the file has no icon.
extern HICON AppSmallIcon;
extern HICON AppLargeIcon;

// Registration, in order; a form registered once leaves no gap when it goes.
void RegisterSkinnedForm(TCustomForm* Form);
void UnregisterSkinnedForm(TCustomForm* Form);
const std::vector<TCustomForm*>& SkinnedForms();

// Sends Message to every registered form, its controls, then every visible hooked system dialog. Forms
// registered during the broadcast get it too; forms unregistered during it are not touched again.
void BroadcastToSkinnedForms(TMessage& Message);
// Every form of the application (last to first) that is not reached by the registered pass, then the
// registered pass.
void BroadcastToAllForms(TMessage& Message);

// Start-up and end of the unit: the program's icons, the registry emptied.
void InitStyleSimply();
void DoneStyleSimply();
