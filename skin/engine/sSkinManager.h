#pragma once
// sSkinManager: the component that owns the program's active skin. It chooses where a skin comes from (a
// packed file, a skin folder or a stored skin), loads it into the section, image and pattern arrays,
// recolours it, answers lookups, and tells every skinned window about a new or removed skin.

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/Component.h"
#include "framework/Graphics.h"
#include "framework/StringList.h"
#include "skin/engine/acNameIndex.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinProps.h"
#include "skin/engine/sStyleSimply.h"

class TacSkinConvertor;
class TSkinFolder;
class TStream;
class TsSkinableMenus;
class TacMenuSupport;
class TMenuItem;

enum TacSkinningRule { srStdForms = 1, srStdDialogs = 2, srThirdParty = 4 };
using TacSkinningRules = uint8_t; // bit set of TacSkinningRule
constexpr TacSkinningRules AllSkinningRules = srStdForms | srStdDialogs | srThirdParty;

enum TShowAction { saIgnore, saRestore, saMinimize };
enum TacSkinTypes { stUnpacked, stPacked, stAllSkins };

using TacGetExtraLineData = TFrameworkEvent<void(TMenuItem* FirstItem, String& SkinSection, String& Caption,
                                                 TBitmap*& Glyph, bool& LineVisible)>;

class TsSkinManager : public TComponent {
public:
    explicit TsSkinManager(TComponent* AOwner);
    ~TsSkinManager() override;
    void AfterConstruction();

    // Published properties.
    TacSkinEffects* Effects() const { return FEffects.get(); }
    bool ExtendedBorders() const;
    void SetExtendedBorders(bool Value);
    bool SkinnedPopups() const { return FSkinnedPopups; }
    void SetSkinnedPopups(bool Value);
    TacAnimEffects* AnimEffects() const { return FAnimEffects.get(); }
    bool IsDefault() const;
    void SetIsDefault(bool Value);
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    TStringList* CommonSections() const { return FCommonSections.get(); }
    void SetCommonSections(const TStrings& Value);
    int Saturation() const { return FSaturation; }
    void SetSaturation(int Value);
    int HueOffset() const { return FHueOffset; }
    void SetHueOffset(int Value);
    TsStoredSkins* InternalSkins() const { return FBuiltInSkins.get(); }
    TacMenuSupport* MenuSupport() const { return FMenuSupport.get(); }
    const String& SkinDirectory() const { return FSkinDirectory; }
    void SetSkinDirectory(const String& Value);
    const String& SkinName() const { return FSkinName; }
    void SetSkinName(const String& Value);
    String SkinInfo() const;
    TacSkinningRules SkinningRules() const { return FSkinningRules; }
    void SetSkinningRules(TacSkinningRules Value);
    ThirdPartyList* ThirdParty() const { return FThirdParty.get(); }
    static String Version() { return L"7.33"; }
    TNotifyEvent OnAfterChange;
    TNotifyEvent OnBeforeChange;
    TacGetExtraLineData OnGetMenuExtraLineData;
    int GroupIndex = 0;

    HWND ActiveControl() const { return FActiveControl; }
    void SetActiveControl(HWND Value);
    bool GetAllowGlowing() const;
    void SetAllowGlowing(bool Value);

    // Loading and announcing.
    void ReloadSkin();
    void ReloadPackedSkin();
    void UpdateSkin(bool Repaint = true);
    void UpdateSkinSection(const String& SectionName);
    void RepaintForms(bool DoLockForms = true);
    void BeginUpdate();
    void EndUpdate(bool Repaint = true, bool AllowAnimation = true);
    void InstallHook();
    void UnInstallHook();
    void CheckVersion();
    void CheckShadows();
    String GetFullSkinDirectory() const;

    // Lookups.
    void InitConstantIndexes();
    void InitMaskIndexes();
    void LoadAllGeneralData();
    int GetSkinIndex(const String& SkinSection) const;
    int GetMaskIndex(int SkinIndex, const String& SkinSection, const String& Mask) const;
    int GetMaskIndex(const String& SkinSection, const String& Mask) const;
    int GetTextureIndex(int SkinIndex, const String& SkinSection, const String& PropName) const;
    int GetPatternIndex(int SkinIndex, const String& SkinSection, const String& Pattern) const;
    bool IsValidSkinIndex(int SkinIndex) const;
    bool IsValidImgIndex(int ImageIndex) const;
    int MaskWidthLeft(int MaskIndex);
    int MaskWidthTop(int MaskIndex);
    int MaskWidthRight(int MaskIndex);
    int MaskWidthBottom(int MaskIndex);
    TColor GetGlobalColor() const;
    TColor GetGlobalFontColor() const;
    TColor GetActiveEditColor() const;
    TColor GetActiveEditFontColor() const;
    TColor GetHighLightColor(bool Focused = true) const;
    TColor GetHighLightFontColor(bool Focused = true) const;
    String GetSkinNames(TStrings& sl, TacSkinTypes SkinType = stAllSkins) const;
    String GetExternalSkinNames(TStrings& sl, TacSkinTypes SkinType = stAllSkins) const;
    void GetSkinSections(TStrings& sl) const;
    String GetRandomSkin() const;
    void ExtractInternalSkin(const String& NameOfSkin, const String& DestDir);
    void ExtractByIndex(int Index, const String& DestDir);

    // State read by the painting code and the window skinning.
    bool NonAutoUpdate = false;
    TShowAction ShowState = saIgnore;
    std::unique_ptr<TsSkinData> SkinData;
    std::vector<TsMaskData> ma;
    std::vector<TsPatternData> pa;
    std::vector<TsGeneralData> gd;
    TConstantSkinData ConstData;
    std::unique_ptr<TBitmap> MasterBitmap;
    bool SkinIsPacked = false;
    std::unique_ptr<TBitmap> ShdaTemplate, ShdiTemplate;
    TRect FormShadowSize;
    std::array<std::unique_ptr<TStringList>, ThirdPartyListCount> ThirdLists;
    bool SkinRemoving = false;
    bool GlobalHookInstalled = false;
    TsSkinableMenus* SkinableMenus() const { return FSkinableMenus.get(); }
    // How many BeginUpdate calls are still open.
    int UpdateCount() const { return FUpdateCount; }

protected:
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend struct TacSkinLoadGuard;
    void UpdateDialogSkinning();
    void InitThirdPartyLists(bool ForceDefaults);
    void StoreThirdPartyLists();
    void SendNewSkin(bool Repaint);
    void SendRemoveSkin();
    void ReloadAfterChange(bool CheckShadowsFirst);
    String PackedFileName() const;

    // Loaders of the options file's images, patterns and sections.
    void LoadSkinImages();
    void LoadSkinPatterns();
    void FreeSkinImages();
    void FreeSkinPatterns();
    void MergeCommonSections(const TacSkinOptions& Common);
    // The skin's file F (a packed entry or a file of the skin folder) and the name that tells it from every
    // other file whatever names it; null when there is no such file.
    TStream* FindSkinFile(const String& F, std::unique_ptr<TStream>& Owned, String& Id);
    // The picture F read the way Way ("|bmp", "|png", "|jpg"); false when there is no such file. Id names
    // it in FReadPictures; Stream is its file, or null when this load has read it already: a file named
    // by many keys is looked for once.
    bool FindPicture(const String& F, const wchar_t* Way, std::unique_ptr<TStream>& Owned, String& Id,
                     TStream*& Stream);
    // The picture F for images as a 32-bit bitmap (PNG pictures by our decoder), read once per load: the
    // picture an image of this load holds already, or a new one in Fresh. Id names it for FReadPictures.
    // Null when there is no such picture.
    TBitmap* ImagePicture(const String& F, bool Png, std::unique_ptr<TBitmap>& Fresh, String& Id);
    // A section whose keys are read for images: its name as written and in capitals, each taken from
    // HeldName when an image of the section first needs it.
    struct TImageSection {
        std::wstring_view Name;
        const TsSharedText* Written = nullptr;
        const TsSharedText* Capitals = nullptr;
    };
    const TsSharedText& SectionName(TImageSection& Section, bool Capitals);
    int AddImageFromReference(TImageSection& Section, const String& Key, const String& Value);
    // The one text of the name Name that every image and pattern of the load in progress holds.
    const TsSharedText& HeldName(String Name);
    // Whether the section named Section (a held name) has no name Key yet in Names, which it then has.
    static bool NameFirstSeen(std::unordered_map<const String*, std::unordered_set<String>>& Names,
                              const TsSharedText& Section, const String& Key);
    // Forgets what the load in progress has read and named, as a load ends or fails.
    void ForgetLoadProgress();

    // Indexes the section and image names of the arrays a load filled (see FLookup).
    void IndexLookups();
    void IndexParents();
    int ParentOf(int SkinIndex) const;
    bool SectionsIndexed() const;
    bool ImagesIndexed() const;
    bool ParentsIndexed() const;
    // The first index Find gives for the section SkinIndex (named Section) or one above it.
    template <class F> int FindUpwards(int SkinIndex, const String& Section, F Find) const;

    // Recolouring.
    void ChangeSkinHue(int Delta);
    void ChangeSkinSaturation(int Value);

    int FGroupIndex = 0;
    String FSkinName;
    String FSkinDirectory;
    bool FActive = true;
    std::unique_ptr<TsStoredSkins> FBuiltInSkins;
    std::unique_ptr<TsSkinableMenus> FSkinableMenus;
    bool FSkinnedPopups = true;
    std::unique_ptr<TStringList> FCommonSections;
    bool FIsDefault = false;
    std::unique_ptr<TacMenuSupport> FMenuSupport;
    std::unique_ptr<TacAnimEffects> FAnimEffects;
    HWND FActiveControl = nullptr;
    TacSkinningRules FSkinningRules = AllSkinningRules;
    std::unique_ptr<ThirdPartyList> FThirdParty;
    bool FExtendedBorders = false;
    std::unique_ptr<TacSkinEffects> FEffects;
    int FHueOffset = 0;
    int FSaturation = 0;
    int FUpdateCount = 0;
    // Names of sections and images found in constant time, so that a skin with many sections or long
    // parent chains loads in time linear in its size. Valid only over the arrays it was built for: arrays
    // put back or edited by hand are searched one entry after the other.
    struct TLookupIndex {
        const TsGeneralData* Sections = nullptr;
        size_t SectionCount = 0;
        const TsMaskData* Images = nullptr;
        size_t ImageCount = 0;
        TacNameIndex SectionOf;
        TacNameIndex ImageOf; // by section and key name
        // The parent chains, resolved once per load so that a lookup through a chain of any depth visits
        // only the sections that hold images or patterns: for each section the nearest such section above
        // it (-1: none), and whether it lies on a cycle of parents, where a walk ends when it comes round.
        size_t PatternCount = 0;
        std::vector<int> Parent; // the section PARENTCLASS names; -1 for none, a missing one or itself
        std::vector<int> HolderAbove;
        std::vector<char> Holds, OnCycle;
    } FLookup;
    // Pixels of the pictures the load in progress has read so far (bounded per skin).
    int64_t FPicturePixels = 0;
    // The pictures the load in progress has read, by file and way of reading (see FindSkinFile): a file
    // named many times is read once, and the images that name it share its bitmap.
    struct TReadPicture {
        TBitmap* Bmp = nullptr; // held by the images that show it, or the master bitmap; null: no picture
        int Pattern = -1;       // a large JPEG picture: the pattern holding it
    };
    std::unordered_map<String, TReadPicture> FReadPictures;
    // What each name of a file the load in progress has looked for stands for (see FindSkinFile); empty: no
    // such file. A file named by many keys is looked for once.
    std::unordered_map<String, String> FFileIds;
    // The folder of the skin being loaded, through which every file of it is opened; opened when a load
    // first needs one of its files.
    std::unique_ptr<TSkinFolder> FSkinFolder;
    const TSkinFolder& SkinFolder();
    // Section and key names of the images the load in progress has made: a repeated key adds nothing. A
    // section is known by its held name, whose text is never copied here.
    std::unordered_map<const String*, std::unordered_set<String>> FImageNames;
    // The section names the load in progress has given its images and patterns, each held once however
    // many images hold it: a long name under thousands of image keys costs its length once. The keys view
    // the held texts.
    std::unordered_map<std::wstring_view, TsSharedText> FHeldNames;
};

// Frees the pictures of Images, each once: images of one file share its picture.
void FreeImagePictures(std::vector<TsMaskData>& Images);

// The manager every skinned window uses unless it names another.
extern TsSkinManager* DefaultSkinManager;
extern bool SkinLoading;
extern bool SkinPushReceived;
extern std::unique_ptr<TStringList> PushedOptions;
extern TacSkinConvertor* CurrentSkinConvertor;
extern bool NewSkinBroadcasting;
extern bool IsNTPlatform;
extern std::unique_ptr<TBitmap> DefaultShadowActive;
extern std::unique_ptr<TBitmap> DefaultShadowInactive;
// Where the manager's error and notice boxes go; tests replace it. By default a message box of the
// application window.
extern std::function<void(const String& Text)> SkinMessageBox;
