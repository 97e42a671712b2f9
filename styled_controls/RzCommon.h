#pragma once
// The common drawing vocabulary of the styled controls: colour arithmetic in hue, saturation and lightness
// (0..240 scale), theme colours, border and frame painters for every frame style, the drop-down arrow, a
// few font, text and Windows-version helpers; the frame controller that pushes one set of frame settings
// to every control that names it; and the shared blink timer of the labels.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/Controls.h"
#include "framework/ExtCtrls.h"
#include "framework/Graphics.h"

// --- vocabulary -------------------------------------------------------------------------------------------

enum TSide : unsigned { sdLeft = 1, sdTop = 2, sdRight = 4, sdBottom = 8 };
using TSides = unsigned; // an OR of TSide bits
constexpr TSides sdAllSides = sdLeft | sdTop | sdRight | sdBottom;

// TFrameStyle is TFrameStyleEx without its last member, fsFlatRounded.
enum TFrameStyleEx {
    fsNone,
    fsFlat,
    fsGroove,
    fsBump,
    fsLowered,
    fsButtonDown,
    fsRaised,
    fsButtonUp,
    fsStatus,
    fsPopup,
    fsFlatBold,
    fsFlatRounded
};
using TFrameStyle = TFrameStyleEx;

enum TFramingPreference { fpCustomFraming, fpXPThemes };
enum TRzGradientColorStyle { gcsSystem, gcsMSOffice, gcsCustom };
enum TRzVisualStyle { vsClassic, vsWinXP, vsGradient };
enum TTextStyle { tsNormal, tsRaised, tsRecessed, tsShadow };
enum TAlignmentVertical { avTop, avCenter, avBottom };
enum TBlinkState { bsOn, bsOff };

// Sets Field to Value; true when that changed it (a setter repaints only then).
template <class T> bool Store(T& Field, T Value)
{
    if (Field == Value)
        return false;
    Field = Value;
    return true;
}

// Set once when the program starts, before any control exists; the panel reads the scheme again when the
// theme changes.
extern uint8_t XPColorScheme;
extern bool FullColorSupported;

// --- colours ----------------------------------------------------------------------------------------------

struct THueSatLum {
    uint8_t H, S, L;
};

THueSatLum ColorToHueSatLum(TColor Color);
// H, S and L on the 0..240 scale; L above 240 saturates to white.
TColor HueSatLumToColor(int H, int S, int L);
TColor DarkenColor(TColor Color, uint8_t Amount);
TColor LightenColor(TColor Color, uint8_t Amount);
// Negative darkens, positive lightens; 0 gives the colour back untouched (a system colour stays one).
TColor ShiftColorLightness(TColor Color, int Adjustment);
bool ColorsAreClose(TColor A, TColor B);

// Whether visual styles are on for this program.
bool ThemesActive();
// A colour of the visual theme by kind (0 edit border, 1-5 explorer bar colours, 6 group box text, 7 spin
// border); clBtnFace without themes, white for unknown kinds.
TColor ThemedSystemColor(uint8_t Kind);
// The theme's colour scheme: 1 olive ("HOMESTEAD"), 2 silver ("METALLIC"), 0 blue for anything else.
uint8_t ReadXPColorScheme();
uint8_t XPColorSchemeOfName(const String& ColorName);
bool DisplayHasFullColor();
void GradientColorsOfStyle(TRzGradientColorStyle Style, TColor& StartColor, TColor& StopColor);
TColor FrameColorOfStyle(TRzGradientColorStyle Style);

// --- borders ----------------------------------------------------------------------------------------------
// Each painter returns Bounds shrunk by what it drew on the sides in Sides; a clNone colour draws nothing
// but still shrinks.

TRect PaintSides(TCanvas* Canvas, const TRect& Bounds, TColor ULColor, TColor LRColor,
                 TSides Sides = sdAllSides);
TRect PaintBevel(TCanvas* Canvas, const TRect& Bounds, TColor ULColor, TColor LRColor, int Count,
                 TSides Sides = sdAllSides);
TRect PaintCtl3DBorder(TCanvas* Canvas, const TRect& Bounds, bool Lowered);
TRect PaintCtl3DBorderSides(TCanvas* Canvas, const TRect& Bounds, bool Lowered, TSides Sides);
TRect PaintButtonBorder(TCanvas* Canvas, const TRect& Bounds, bool Down);
TRect PaintButtonBorderSides(TCanvas* Canvas, const TRect& Bounds, bool Down, TSides Sides);
TRect PaintColorButtonBorder(TCanvas* Canvas, const TRect& Bounds, TColor FaceColor, bool Lowered);
TRect PaintColorButtonBorderSides(TCanvas* Canvas, const TRect& Bounds, TColor FaceColor, TSides Sides,
                                  bool Lowered);
TRect PaintFrameBorder(TCanvas* Canvas, const TRect& Bounds, TFrameStyle Style);
TRect PaintFrameBorderSides(TCanvas* Canvas, const TRect& Bounds, TFrameStyle Style, TSides Sides);
TRect PaintColorFrameBorder(TCanvas* Canvas, const TRect& Bounds, TColor FaceColor, TFrameStyle Style);
TRect PaintColorFrameBorderSides(TCanvas* Canvas, const TRect& Bounds, TColor FaceColor, TFrameStyle Style,
                                 TSides Sides);
TRect PaintFrameRect(TCanvas* Canvas, const TRect& Bounds, TColor Color);
TRect PaintRoundedFrame(TCanvas* Canvas, const TRect& Bounds, TColor Color, TSides Sides);
// Outer border, border-width band, inner border; Bounds receives the rectangle left inside.
void PaintPanelBorder(TCanvas* Canvas, TRect& Bounds, TFrameStyleEx BorderOuter, TFrameStyleEx BorderInner,
                      int BorderWidth, TSides BorderSides, int BevelWidth, TColor BorderColor,
                      TColor BorderHighlight, TColor BorderShadow, TColor FlatColor, int FlatColorAdjustment,
                      TColor Color, TColor ParentColor, bool Transparent);
// The framed edit's non-client frame on (0, 0, Width, Height).
void PaintControlFrame(TCanvas* Canvas, int Width, int Height, TFrameStyle FrameStyle, TColor Color,
                       TColor FrameColor, TSides FrameSides, bool SkipClear);
void RedrawFrameIfVisible(HWND Window, const TRect& Bounds);
// Invalidates every child that publishes a "Transparent" property that is True.
void InvalidateTransparentChildren(TWinControl* Container);
// Style 0 small, 1 themed chevron, 2 (always on Vista and later) the later small arrow.
void PaintDropDownArrow(TCanvas* Canvas, const TRect& Bounds, uint8_t Style, bool Enabled);

// --- fonts, text, versions --------------------------------------------------------------------------------

// A font like Font written at Angle degrees; the caller owns the handle.
HFONT CreateRotatedFont(TFont* Font, int Angle);
bool IsTrueTypeFont(TFont* Font);
wchar_t FirstNonBlankChar(const String& S);
wchar_t LastChar(const String& S); // L'\0' for an empty string
inline int LesserOf(int A, int B)
{
    return A < B ? A : B;
}
inline int GreaterOf(int A, int B)
{
    return A > B ? A : B;
}
void DrawTextInRect(TCanvas* Canvas, const String& S, TRect& Rect, UINT Flags);
void DrawTextCenteredInRect(TCanvas* Canvas, const String& S, const TRect& Rect);

// Which: 0 Windows 95, 1 NT 4, 2 Windows 98, 3 Me, 4 2000, 5 XP, 6 Server 2003, 7 Vista, 8 Windows 7.
bool IsWindowsVersion(int Which);
bool IsWindowsVersionOrLater(int Which);
// The same decisions for a given platform (1 the 9x family, 2 the NT family) and version.
bool IsWindowsVersion(int Which, int Platform, int Major, int Minor);
bool IsWindowsVersionOrLater(int Which, int Platform, int Major, int Minor);

// A WM_GETDLGCODE asked with an Enter key-down: the form asks so before it presses its default button.
bool AskedAboutEnter(const TMessage& M);

// --- frame controller -------------------------------------------------------------------------------------

class TRzRegIniFile;

enum TRzFrameControllerProperty {
    fcpColor,
    fcpFocusColor,
    fcpDisabledColor,
    fcpReadOnlyColor,
    fcpReadOnlyColorOnFocus,
    fcpParentColor,
    fcpFlatButtonColor,
    fcpFlatButtons,
    fcpFrameColor,
    fcpFrameHotColor,
    fcpFrameHotTrack,
    fcpFrameHotStyle,
    fcpFrameSides,
    fcpFrameStyle,
    fcpFrameVisible,
    fcpFramingPreference,
    fcpAll
};
// Bit n stands for setting n; a control accepts the settings whose bits are set.
using TRzFrameControllerNotifications = uint16_t;
constexpr TRzFrameControllerNotifications fccAll = 0xFFFF;

// Controls that pull the controller's settings themselves when told that framing changed.
class IFramingChangedNotify {
public:
    virtual ~IFramingChangedNotify() = default;
    virtual void FramingChanged() = 0;
};

class TRzFrameController : public TComponent {
public:
    explicit TRzFrameController(TComponent* AOwner);
    ~TRzFrameController() override;

    void AddControl(TControl* Control);
    void RemoveControl(TControl* Control);
    bool HasControl(TControl* Control) const;
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    void UpdateControls() { UpdateFrames(fcpAll); }
    void Assign(TPersistent* Source) override;

    TColor Color() const { return FColor; }
    virtual void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    virtual void SetParentColor(bool Value);
    TColor FlatButtonColor() const { return FFlatButtonColor; }
    virtual void SetFlatButtonColor(TColor Value);
    bool FlatButtons() const { return FFlatButtons; }
    virtual void SetFlatButtons(bool Value);
    TColor DisabledColor() const { return FDisabledColor; }
    virtual void SetDisabledColor(TColor Value);
    TColor ReadOnlyColor() const { return FReadOnlyColor; }
    virtual void SetReadOnlyColor(TColor Value);
    bool ReadOnlyColorOnFocus() const { return FReadOnlyColorOnFocus; }
    virtual void SetReadOnlyColorOnFocus(bool Value);
    TColor FocusColor() const { return FFocusColor; }
    virtual void SetFocusColor(TColor Value);
    TColor FrameColor() const { return FFrameColor; }
    virtual void SetFrameColor(TColor Value);
    TColor FrameHotColor() const { return FFrameHotColor; }
    virtual void SetFrameHotColor(TColor Value);
    bool FrameHotTrack() const { return FFrameHotTrack; }
    virtual void SetFrameHotTrack(bool Value);
    TFrameStyle FrameHotStyle() const { return FFrameHotStyle; }
    virtual void SetFrameHotStyle(TFrameStyle Value);
    TSides FrameSides() const { return FFrameSides; }
    virtual void SetFrameSides(TSides Value);
    TFrameStyle FrameStyle() const { return FFrameStyle; }
    virtual void SetFrameStyle(TFrameStyle Value);
    bool FrameVisible() const { return FFrameVisible; }
    virtual void SetFrameVisible(bool Value);
    TFramingPreference FramingPreference() const { return FFramingPreference; }
    virtual void SetFramingPreference(TFramingPreference Value);
    TRzRegIniFile* RegIniFile() const { return FRegIniFile; }
    virtual void SetRegIniFile(TRzRegIniFile* Value);

    // Read the settings from a section of the storage (missing values take the defaults) and push them to
    // every control once; write them there. Both raise ENoRegIniFile without a storage.
    void Load(const String& Section);
    void Save(const String& Section);

protected:
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    virtual void UpdateControlFrame(TControl* Control, TRzFrameControllerProperty Setting);
    virtual void UpdateFrames(TRzFrameControllerProperty Setting);

private:
    // The controller's value of one setting, as the control's property of the same name takes it.
    int64_t SettingValue(TRzFrameControllerProperty Setting) const;

    TColor FColor = clWindow;
    bool FParentColor = false;
    std::unique_ptr<std::vector<TControl*>> FFrameList;
    TColor FFlatButtonColor = clBtnFace;
    bool FFlatButtons = true;
    TColor FDisabledColor = clBtnFace;
    TColor FReadOnlyColor = clInfoBk;
    bool FReadOnlyColorOnFocus = false;
    TColor FFocusColor = clWindow;
    TColor FFrameColor = clBtnShadow;
    TColor FFrameHotColor = clBtnShadow;
    bool FFrameHotTrack = false;
    TFrameStyle FFrameHotStyle = fsFlatBold;
    TSides FFrameSides = sdAllSides;
    TFrameStyle FFrameStyle = fsFlat;
    bool FFrameVisible = false;
    TFramingPreference FFramingPreference = fpXPThemes;
    int FUpdateCount = 0;
    TRzRegIniFile* FRegIniFile = nullptr;
};

// Moves a control's link from its frame controller to Value; the free notification lets the control drop the
// link when the controller goes.
void RelinkFrameController(TRzFrameController*& Link, TRzFrameController* Value, TControl* Control);

// What a framed control (the panel, the label) takes from its frame controller when framing changes: the
// settings its notification set accepts, the colour through the control's own setters, and border shades that
// follow the colour it ends up with. The control lets this read its fields.
template <class TFramed> void TakeControllerFraming(TFramed& C)
{
    TRzFrameController* fc = C.FFrameController;
    if (!fc || !fc->FrameVisible())
        return;
    auto accepts = [&C](TRzFrameControllerProperty P) {
        return (C.FFrameControllerNotifications & (1u << P)) != 0;
    };
    if (accepts(fcpFrameStyle))
        C.FBorderOuter = fc->FrameStyle();
    if (accepts(fcpFrameSides))
        C.FBorderSides = fc->FrameSides();
    if (accepts(fcpFrameColor)) {
        C.FFlatColor = fc->FrameColor();
        C.FFlatColorAdjustment = 0;
    }
    if (accepts(fcpColor))
        C.SetColor(fc->Color());
    if (accepts(fcpParentColor))
        C.SetParentColor(fc->ParentColor());
    if (accepts(fcpColor)) {
        C.FBorderHighlight = LightenColor(C.Color(), 100);
        C.FBorderShadow = DarkenColor(C.Color(), 50);
    }
    C.Invalidate();
}

// The published property names the controller writes, indexed by TRzFrameControllerProperty.
extern const wchar_t* const FrameControllerPropertyNames[fcpAll];

// --- blinking ---------------------------------------------------------------------------------------------

// Sent by the blink timer: a control answers 1 when it blinks, and then hears the new phase (WParam).
constexpr UINT BlinkQueryMessage = 0xB3E8;
constexpr UINT BlinkStateMessage = 0xB3E9;

// One window timer for every blinking control: each tick flips the phase, then tells every listed control
// that blinks.
class TRzBlinkingControlsList : public TObject {
public:
    TRzBlinkingControlsList();
    ~TRzBlinkingControlsList() override;
    void Add(TControl* Control);
    void Remove(TControl* Control);
    int Count() const { return int(FControls.size()); }
    void TimerFired(TObject* Sender);
    uint16_t IntervalOff() const { return FIntervalOff; }
    void SetIntervalOff(uint16_t Value) { FIntervalOff = Value; }
    uint16_t IntervalOn() const { return FIntervalOn; }
    void SetIntervalOn(uint16_t Value) { FIntervalOn = Value; }
    TBlinkState BlinkState() const { return FBlinkState; }
    TTimer* Timer() const { return FTimer.get(); }

private:
    TBlinkState FBlinkState = bsOff;
    std::vector<TControl*> FControls;
    std::unique_ptr<TTimer> FTimer;
    uint16_t FIntervalOff = 500;
    uint16_t FIntervalOn = 500;
};

// The list every label joins; exists from the first label's creation to the last label's destruction.
extern TRzBlinkingControlsList* BlinkList;
