#pragma once
// sConst: the captions, key colour, empty background record and switches the whole skin engine and the
// window skinning share. The captions come from the program's string table when it has them.

#include <functional>

#include "framework/Graphics.h"

class TBitmap;

// Where a control finds its parent's background: a bitmap and the control's position inside it, or a
// plain fill colour when there is no bitmap.
struct TCacheInfo {
    TBitmap* Bmp = nullptr;
    int X = 0;
    int Y = 0;
    TColor FillColor = 0xFF00FF;
    bool Ready = false;
};

// The colour that marks transparent pixels of skin pictures.
constexpr TColor TransparentKeyColor = 0xFF00FF;
// The record passed where a control has no parent background.
extern const TCacheInfo EmptyCacheInfo;
// The width of a horizontal scroll bar's arrow button: 16 until start-up reads the system metric.
extern int ScrollButtonLength;

// Switches of optional behaviour. Taskbar thumbnails stay off in this program.
extern bool acTaskbarThumbnails;
// Set at start-up for a 32-bit process on 64-bit Windows without desktop composition: layered-window
// effects are left out then.
extern bool Wow64WithoutComposition;

// The captions, in the order they are loaded from the string table (identifiers SkinCaptionBase + index).
enum TacCaption {
    acsOK,
    acsCancel,
    acsHelp,
    acsRestore,
    acsMove,
    acsSize,
    acsMinimize,
    acsMaximize,
    acsClose,
    acsFileOpen,
    acsAvailSkins,
    acsInternal,
    acsErrorSettingCount,
    acsListBoxMustBeVirtual,
    acsAddToCustomColors,
    acsDefineColors,
    acsMainPalette,
    acsAdditionalColors,
    acsColor,
    acsRed,
    acsGreen,
    acsBlue,
    acsDecimal,
    acsHex,
    acsFrameAdapterError,
    acsHintDesigner,
    acsPreservedSettings,
    acsStyle,
    acsBevelWidth,
    acsBlur,
    acsArrowLength,
    acsHorizMargin,
    acsVertMargin,
    acsCornersRadius,
    acsMaxWidth,
    acsPauseHide,
    acsPercent,
    acsOffset,
    acsTransparency,
    acsNoPicture,
    acsFont,
    acsTexture,
    acsLoadFromFile,
    acsSaveToFileAs,
    acsColor2,
    acsTopBorder,
    acsBottomBorder,
    acsShadow,
    acsBackground,
    acsGradient,
    acsHintPreview,
    acsRoot,
    acsSelectDirectory,
    acsCreate,
    acsDirWithSkins,
    acsSelectSkin,
    acsSkinPreview,
    acsCaptionCount
};

// String-table identifiers of the captions start here.
constexpr int SkinCaptionBase = 52000;

// The caption's current text.
const String& acCaption(TacCaption Caption);

// Start-up and end of the unit. Several users may call them: only the first start acts and only the last
// end frees. Lookup gives the text of a string-table entry, empty when the table has none (the default
// reads this program's own table); an empty text keeps the English caption.
void InitSkinConstants(const std::function<String(int Id)>& Lookup = nullptr);
void DoneSkinConstants();
