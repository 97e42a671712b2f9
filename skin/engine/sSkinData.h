#pragma once
// sSkinData: the records a loaded skin is made of besides its images (sMaskData.h): one section of the
// options file with its normal and hot looks, a large JPEG pattern, and the indexes cached after each load.
// The skin manager fills them; painting code only reads them.

#include <cstdint>
#include <memory>

#include "framework/Graphics.h"
#include "skin/engine/sGradient.h"
#include "skin/engine/sMaskData.h"

class TJPEGImage;

// A text colour with its four contour colours (-1 = no contour on that side).
struct TsFontColor {
    TColor Color = 0;
    TColor Left = -1;
    TColor Top = -1;
    TColor Right = -1;
    TColor Bottom = -1;
};

// The look of one state of a section.
struct TsGenState {
    TColor Color = 0;
    TsFontColor FontColor;
    int GradientPercent = 0;
    TsSharedText GradientData;
    TsGradArray GradientArray;
    int ImagePercent = 0;
    TColor GlowColor = 0;
    uint8_t GlowSize = 0;
    int Transparency = 0;
};
using TsProps = TsGenState[2]; // [0] normal, [1] hot

// One section of the options file.
struct TsGeneralData {
    TsSharedText ParentClass;
    String ClassName;
    int States = 0; // 1: normal only; 2 or more: with a hot state
    TsProps Props;
    bool GiveOwnFont = false;
    bool ReservedBoolean = false;
    bool ShowFocus = false;
    int GlowCount = 0;
    int GlowMargin = 0;
    // Indexes into the image array: the border mask and the four corner images; -1 = none.
    int BorderIndex = -1;
    int ImgTL = -1, ImgTR = -1, ImgBL = -1, ImgBR = -1;

    TColor Color = 0;
    int Transparency = 0;
    int GradientPercent = 0;
    TsSharedText GradientData;
    TsGradArray GradientArray;
    int ImagePercent = 0;
    TsFontColor FontColor;

    TColor HotColor = 0;
    int HotTransparency = 0;
    int HotGradientPercent = 0;
    TsSharedText HotGradientData;
    TsGradArray HotGradientArray;
    int HotImagePercent = 0;
    TsFontColor HotFontColor;

    bool FadingEnabled = false;
    int FadingIterations = 0;
    TColor HotGlowColor = 0;
    TColor GlowColor = 0;
    uint8_t HotGlowSize = 0;
    uint8_t GlowSize = 0;
};

// A large JPEG picture of the skin, kept apart from the image array.
struct TsPatternData {
    std::unique_ptr<TJPEGImage> Img;
    TsSharedText ClassName; // upper-cased section, held once for all its patterns and images
    String PropertyName; // upper-cased key
    TsPatternData();
    TsPatternData(TsPatternData&&) noexcept;
    TsPatternData& operator=(TsPatternData&&) noexcept;
    ~TsPatternData();
};

// Indexes looked up once after each load; -1 = none.
struct TConstantSkinData {
    int16_t IndexGLobalInfo = -1;
    int16_t ExBorder = -1;
    int16_t IndexTabTop = -1, IndexTabBottom = -1, IndexTabLeft = -1, IndexTabRight = -1;
    int16_t MaskTabTop = -1, MaskTabBottom = -1, MaskTabLeft = -1, MaskTabRight = -1;
    int16_t IndexScrollTop = -1, IndexScrollBottom = -1, IndexScrollLeft = -1, IndexScrollRight = -1;
    int16_t MaskScrollTop = -1, MaskScrollBottom = -1, MaskScrollLeft = -1, MaskScrollRight = -1;
    int16_t IndexBGScrollTop = -1, IndexBGScrollBottom = -1, IndexBGScrollLeft = -1, IndexBGScrollRight = -1;
    int16_t IndexBGHotScrollTop = -1, IndexBGHotScrollBottom = -1, IndexBGHotScrollLeft = -1,
            IndexBGHotScrollRight = -1;
    int16_t MaskArrowTop = -1, MaskArrowBottom = -1, MaskArrowLeft = -1, MaskArrowRight = -1;
    int16_t IndexSliderVert = -1, IndexSliderHorz = -1;
    int16_t MaskSliderVert = -1, MaskSliderHorz = -1;
    int16_t MaskSliderGlyphVert = -1, MaskSliderGlyphHorz = -1;
    int16_t ScrollSliderBGHorz = -1, ScrollSliderBGHotHorz = -1, ScrollSliderBGVert = -1,
            ScrollSliderBGHotVert = -1;
    int16_t IndexScrollBar1H = -1, IndexScrollBar1V = -1, IndexScrollBar2H = -1, IndexScrollBar2V = -1;
    int16_t MaskScrollBar1H = -1, MaskScrollBar1V = -1, MaskScrollBar2H = -1, MaskScrollBar2V = -1;
    int16_t BGScrollBar1H = -1, BGScrollBar1V = -1, BGScrollBar2H = -1, BGScrollBar2V = -1;
    int16_t BGHotScrollBar1H = -1, BGHotScrollBar1V = -1, BGHotScrollBar2H = -1, BGHotScrollBar2V = -1;
    int16_t CheckBoxChecked = -1, CheckBoxUnChecked = -1, CheckBoxGrayed = -1;
    int16_t RadioButtonChecked = -1, RadioButtonUnChecked = -1, RadioButtonGrayed = -1;
    int16_t SmallCheckBoxChecked = -1, SmallCheckBoxUnChecked = -1, SmallCheckBoxGrayed = -1;
    int ComboBtnIndex = -1;
    int ComboBtnBorder = -1;
    int ComboBtnBG = -1, ComboBtnBGHot = -1;
    int ComboGlyph = -1;
};

// The size of one frame of an image: the frames stand side by side (ImageCount) and a frame may be split
// vertically into states (MaskType).
int MaskFrameWidth(const TsMaskData& Mask);
int MaskFrameHeight(const TsMaskData& Mask);
