#pragma once
// sSkinProps: what the skin manager publishes besides its skin: the skins stored in the program itself,
// the glow and animation settings, and the lists of control class names that the window skinning treats
// like standard controls.

#include <array>
#include <cstdint>
#include <memory>

#include "framework/Collection.h"
#include "framework/Graphics.h"
#include "framework/Streams.h"

class TsSkinManager;

// One skin stored in the program: its name and its packed bytes ("Data"); the other values only describe
// it.
class TsStoredSkin : public TCollectionItem {
public:
    explicit TsStoredSkin(TCollection* Collection);
    ~TsStoredSkin() override;
    void Assign(TPersistent* Source) override;

    String Name;
    std::unique_ptr<TBitmap> MasterBitmap;
    double Version = 0;
    String Description;
    String Author;
    int Shadow1Offset = 0;
    TColor Shadow1Color = 0;
    int Shadow1Blur = -1;
    int Shadow1Transparency = 0;
    TColor BorderColor = 0xFF00FF;
    std::unique_ptr<TMemoryStream> PackedData;

    // The binary property "Data": the packed skin bytes.
    void ReadData(const void* Buffer, size_t Size);
};

class TsStoredSkins : public TCollection {
public:
    explicit TsStoredSkins(TsSkinManager* AOwner);
    ~TsStoredSkins() override;
    // Stored skins are filled item by item; assigning the whole collection changes nothing.
    void Assign(TPersistent* Source) override;
    TPersistent* GetOwner() const override;
    TsStoredSkin* Items(int Index) const { return static_cast<TsStoredSkin*>(TCollection::Items(Index)); }
    TsStoredSkin* Add() { return static_cast<TsStoredSkin*>(TCollection::Add()); }
    // The first item of exactly that name (case-sensitive), else -1.
    int IndexOf(const String& SkinName) const;

private:
    TsSkinManager* FOwner;
};

class TacSkinEffects : public TPersistent {
public:
    explicit TacSkinEffects(TsSkinManager* AManager) : Manager(AManager) {}
    // The stored value, where layered windows exist (or the manager is designed) and WOW64 without
    // composition does not spoil them.
    bool AllowGlowing() const;
    void SetAllowGlowing(bool Value) { FAllowGlowing = Value; }
    TsSkinManager* Manager;

private:
    bool FAllowGlowing = true;
};

enum TacBtnEvent { beMouseEnter, beMouseLeave, beMouseDown, beMouseUp };
using TacBtnEvents = uint8_t; // bit set of TacBtnEvent
constexpr TacBtnEvents AllBtnEvents = 0x0F;

class TacBtnEffects : public TPersistent {
public:
    explicit TacBtnEffects(TsSkinManager* AManager) : Manager(AManager) {}
    TacBtnEvents Events = AllBtnEvents;
    TsSkinManager* Manager;
};

enum TacAnimType { atFading, atAero };

// One animation of forms or dialogs.
class TacFormAnimation : public TPersistent {
public:
    TacFormAnimation() = default;
    bool Active = true;
    uint16_t Time = 0; // milliseconds
    TacAnimType Mode = atAero;
};
class TacFormShow : public TacFormAnimation {};
class TacFormHide : public TacFormAnimation {};
class TacPageChange : public TacFormAnimation {};
class TacDialogShow : public TacFormAnimation {};
class TacSkinChanging : public TacFormAnimation {
public:
    TacSkinChanging()
    {
        Time = 100;
        Mode = atFading;
    }
};
class TacMinimizing : public TacFormAnimation {
public:
    TacMinimizing() { Time = 200; }
};
class TacBlendOnMoving : public TacFormAnimation {
public:
    TacBlendOnMoving()
    {
        Active = false;
        Time = 1000;
    }
    uint8_t BlendValue = 170;
};

class TacAnimEffects : public TPersistent {
public:
    explicit TacAnimEffects(TsSkinManager* AManager);
    ~TacAnimEffects() override;

    TacBtnEffects Buttons;
    TacDialogShow DialogShow;
    TacFormShow FormShow;
    TacFormHide FormHide;
    TacSkinChanging SkinChanging;
    TacPageChange PageChange;
    TacFormHide DialogHide;
    TacMinimizing Minimizing;
    TacBlendOnMoving BlendOnMoving;
    TsSkinManager* Manager;
};

// The class names (one per line) of controls that get the adapter of each kind.
constexpr int ThirdPartyListCount = 18;
enum TacThirdIndex {
    tpEdit,
    tpButton,
    tpBitBtn,
    tpCheckBox,
    tpComboBox,
    tpGrid,
    tpGroupBox,
    tpListView,
    tpPanel,
    tpTreeView,
    tpWWEdit,
    tpGridEh,
    tpVirtualTrees,
    tpPageControl,
    tpTabControl,
    tpToolBar,
    tpStatusBar,
    tpSpeedButton
};

class ThirdPartyList : public TPersistent {
public:
    ThirdPartyList() = default;
    // An index outside 0 to 17 reads an empty text and writes nothing.
    String GetString(int Index) const;
    void SetString(int Index, const String& Value);
    static const String& DefaultString(int Index);

    // The published lists, each over its index.
    String ThirdEdits() const { return GetString(tpEdit); }
    void SetThirdEdits(const String& V) { SetString(tpEdit, V); }
    String ThirdButtons() const { return GetString(tpButton); }
    void SetThirdButtons(const String& V) { SetString(tpButton, V); }
    String ThirdBitBtns() const { return GetString(tpBitBtn); }
    void SetThirdBitBtns(const String& V) { SetString(tpBitBtn, V); }
    String ThirdCheckBoxes() const { return GetString(tpCheckBox); }
    void SetThirdCheckBoxes(const String& V) { SetString(tpCheckBox, V); }
    String ThirdGroupBoxes() const { return GetString(tpGroupBox); }
    void SetThirdGroupBoxes(const String& V) { SetString(tpGroupBox, V); }
    String ThirdListViews() const { return GetString(tpListView); }
    void SetThirdListViews(const String& V) { SetString(tpListView, V); }
    String ThirdPanels() const { return GetString(tpPanel); }
    void SetThirdPanels(const String& V) { SetString(tpPanel, V); }
    String ThirdGrids() const { return GetString(tpGrid); }
    void SetThirdGrids(const String& V) { SetString(tpGrid, V); }
    String ThirdTreeViews() const { return GetString(tpTreeView); }
    void SetThirdTreeViews(const String& V) { SetString(tpTreeView, V); }
    String ThirdComboBoxes() const { return GetString(tpComboBox); }
    void SetThirdComboBoxes(const String& V) { SetString(tpComboBox, V); }
    String ThirdWWEdits() const { return GetString(tpWWEdit); }
    void SetThirdWWEdits(const String& V) { SetString(tpWWEdit, V); }
    String ThirdDataTrees() const { return GetString(tpVirtualTrees); }
    void SetThirdDataTrees(const String& V) { SetString(tpVirtualTrees, V); }
    String ThirdGridEh() const { return GetString(tpGridEh); }
    void SetThirdGridEh(const String& V) { SetString(tpGridEh, V); }
    String ThirdPageControl() const { return GetString(tpPageControl); }
    void SetThirdPageControl(const String& V) { SetString(tpPageControl, V); }
    String ThirdTabControl() const { return GetString(tpTabControl); }
    void SetThirdTabControl(const String& V) { SetString(tpTabControl, V); }
    String ThirdToolBar() const { return GetString(tpToolBar); }
    void SetThirdToolBar(const String& V) { SetString(tpToolBar, V); }
    String ThirdStatusBar() const { return GetString(tpStatusBar); }
    void SetThirdStatusBar(const String& V) { SetString(tpStatusBar, V); }
    String ThirdSpeedButton() const { return GetString(tpSpeedButton); }
    void SetThirdSpeedButton(const String& V) { SetString(tpSpeedButton, V); }

private:
    std::array<String, ThirdPartyListCount> FLists;
};
