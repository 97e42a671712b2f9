#pragma once
// sCommonData: the skin state every skinned window or control keeps (TsCommonData): its skin section, the
// indexes of that section in the skin manager's arrays, its cache bitmap and its state flags, with the
// routines that keep them in step with the skin.

#include <windows.h>

#include <cstdint>
#include <memory>

#include "framework/Component.h"
#include "framework/Graphics.h"

class TsSkinManager;
class TControl;

// CtrlSkinState bits.
constexpr uint16_t cssSimpleBackground = 0x1;
constexpr uint16_t cssPrinting = 0x200;
constexpr uint16_t cssMenuChangePending = 0x400;
constexpr uint16_t cssInUpdate = 0x800;

// Control kind codes that this program's skinned owners use.
constexpr int COC_TsSkinProvider = 224;
constexpr int COC_TsFrameAdapter = 226;
constexpr int COC_TsAdapter = 227;

class TsCommonData : public TPersistent {
public:
    TsCommonData(TObject* AOwner, bool CreateCacheBmp);
    ~TsCommonData() override;

    const String& SkinSection() const { return FSkinSection; }
    void SetSkinSection(const String& Value);
    // The manager chosen for the owner, or the default manager.
    TsSkinManager* SkinManager() const;
    void SetSkinManager(TsSkinManager* Value);
    bool CustomColor() const { return FCustomColor; }
    void SetCustomColor(bool Value);
    bool CustomFont() const { return FCustomFont; }
    void SetCustomFont(bool Value);
    int HUEOffset() const { return FHUEOffset; }
    void SetHUEOffset(int Value);
    int Saturation() const { return FSaturation; }
    void SetSaturation(int Value);
    bool Updating() const;
    void SetUpdating(bool Value) { FUpdating = Value; }
    // The flag as set on this object alone, without asking the parents.
    bool UpdatingSet() const { return FUpdating; }
    bool ManagerStored() const { return FSkinManager != nullptr; }
    int UpdateCount() const { return FUpdateCount; }

    void BeginUpdate();
    void EndUpdate(bool Repaint = true);
    void Invalidate();
    void Loaded();
    void UpdateIndexes();
    bool Skinned(bool CheckSkinActive = false) const;
    bool RepaintIfMoved() const;

    int GlowID = -1;
    int BorderIndex = -1;
    int SkinIndex = -1;
    int Texture = -1;
    int HotTexture = -1;
    bool UrgentPainting = false;
    bool BGChanged = true;
    bool HalfVisible = true;
    TControl* FOwnerControl = nullptr;
    TObject* FOwnerObject = nullptr;
    TBitmap* FCacheBmp = nullptr;
    int COC = 0;
    bool FFocused = false;
    bool FMouseAbove = false;
    uint16_t CtrlSkinState = 0;
    uint16_t BGType = 0;
    HDC PrintDC = nullptr;

private:
    void Notify(uint16_t Command);

    String FSkinSection;
    bool FCustomFont = false;
    bool FCustomColor = false;
    int FHUEOffset = 0;
    int FSaturation = 0;
    int FUpdateCount = 0;
    bool FUpdating = false;
    TsSkinManager* FSkinManager = nullptr;
};

bool UsesCacheBitmap(const TsCommonData* SkinData);
bool ControlIsActive(const TsCommonData* SkinData);
bool BackgroundIsComplex(const TsCommonData* SkinData);
void RecalcSimpleBackground(TsCommonData* SkinData, bool WithChildren);
void UpdateBGType(TsCommonData* SkinData);
void ApplySkinColors(TsCommonData* SkinData, bool Repaint);
void PrepareCacheBitmap(TsCommonData* SkinData);
int MaxBorderWidth(const TsCommonData* SkinData);
// The default section of a control kind code, empty for codes that take the owner's class name.
String DefaultSectionOfKind(int COC);
// Kind-code sets that steer hover, glow and colour behaviour.
bool KindHasNoHotState(int COC);
bool KindHasNoGlow(int COC);
bool KindIsEditLike(int COC);
