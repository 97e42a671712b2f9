/*
 * Holds the colour arithmetic, border painters, text helpers and Windows version tests the styled
 * controls share, and the code that keeps groups of controls in step. The border painters rest on
 * PaintSides, which draws one line per requested side and returns the rectangle left inside, so
 * nested borders are made by feeding each result into the next call. TRzFrameController holds one
 * set of framing settings and pushes changes to its linked controls by property name, holding back
 * while an update is open. TRzBlinkingControlsList runs one timer and passes its phase to the
 * controls that ask for it. The colour scheme and the colour depth are read into globals at
 * program start and not refreshed here.
 */
#include "styled_controls/RzCommon.h"

#include <uxtheme.h>
#include <vssym32.h>

#include <algorithm>
#include <cmath>

#include "framework/ComponentRef.h"
#include "framework/StdCtrls.h"
#include "framework/TypInfo.h"
#include "styled_controls/RzRegIniFile.h"

// Indexes SchemeColors: 0 blue, 1 olive, 2 silver. ReadXPColorScheme answers one of these, and the
// readers of the table still cap the value at 2.
uint8_t XPColorScheme = 0;
bool FullColorSupported = false;
TRzBlinkingControlsList* BlinkList = nullptr;

namespace {

// Stores a new value; false when it is the one already held.
template <class T> bool Change(T& Field, T Value)
{
    // An unchanged value is reported as such so that the setters built on this can skip a round of
    // updates to the linked controls.
    if (Field == Value)
        return false;
    Field = Value;
    return true;
}

// Fills the two globals during static initialisation. They have constant initial values, so
// nothing overwrites the result later, but a static object in another source file may run earlier
// and still see 0 and false.
struct TUnitStart {
    TUnitStart()
    {
        XPColorScheme = ReadXPColorScheme();
        FullColorSupported = DisplayHasFullColor();
    }
} UnitStart;

// --- colour tables ----------------------------------------------------------------------------------------

struct TSidePair {
    // UL colours the left and top lines, LR the right and bottom ones. clNone makes PaintSides
    // leave the lines undrawn while still taking their space off the rectangle.
    TColor UL, LR;
};

// Left/top and right/bottom colours of the single- and double-line frame styles, by TFrameStyle.
constexpr TSidePair FrameStyleColors[] = {
    {clWindow, clWindow},          // fsNone
    {cl3DDkShadow, cl3DDkShadow},  // fsFlat
    {clBtnShadow, clBtnHighlight}, // fsGroove
    {clBtnHighlight, clBtnShadow}, // fsBump
    {clBtnShadow, clBtnHighlight}, // fsLowered
    {clNone, clNone},              // fsButtonDown
    {cl3DDkShadow, clBtnFace},     // fsRaised
    {clNone, clNone},              // fsButtonUp
    {clBtnShadow, clBtnHighlight}, // fsStatus
    {clBtnHighlight, clBtnShadow}, // fsPopup
    {clBtnShadow, clBtnShadow},    // fsFlatBold
    {cl3DDkShadow, cl3DDkShadow},  // fsFlatRounded: drawn as fsFlat where no rounding is done
};

// Outer is drawn first, at the edge of the bounds; Inner goes one pixel further in.
struct TTwoLines {
    TSidePair Outer, Inner;
};

constexpr TTwoLines Ctl3DRaised = {{cl3DLight, cl3DDkShadow}, {clBtnHighlight, clBtnShadow}};
constexpr TTwoLines Ctl3DLowered = {{clBtnShadow, clBtnHighlight}, {cl3DDkShadow, cl3DLight}};
constexpr TTwoLines ButtonUp = {{clBtnHighlight, cl3DDkShadow}, {cl3DLight, clBtnShadow}};
constexpr TTwoLines ButtonDown = {{clBtnText, clBtnText}, {clBtnShadow, clBtnShadow}};

struct TSchemeColors {
    // The literals have the byte order of COLORREF, blue first: 0xFFEFE3 is red E3, green EF, blue
    // FF, a pale blue.
    TColor Start, Stop, Frame;
};

// Blue, olive and silver: the gradient and frame colours of the theme's colour schemes.
constexpr TSchemeColors SchemeColors[] = {
    {0xFFEFE3, 0xEABB99, 0xBF7F57},
    {0xEDFFFF, 0x92C7B8, 0x77A17F},
    {0xFFF9F9, 0xD0BCBD, 0xB19F9F},
};

// Takes two pixels off each requested side and none off the others: bounds of 0, 0, 20, 10 with
// left and top alone give 2, 2, 20, 10.
TRect TwoLines(TCanvas* Canvas, const TRect& Bounds, const TTwoLines& Lines, TSides Sides)
{
    TRect r = PaintBevel(Canvas, Bounds, Lines.Outer.UL, Lines.Outer.LR, 1, Sides);
    return PaintBevel(Canvas, r, Lines.Inner.UL, Lines.Inner.LR, 1, Sides);
}

// Draws two one-pixel outlines, B shifted a pixel right and down, then A over it. A light line
// beside a dark one looks like a groove or a ridge, depending on which of the two is passed as A.
TRect Etched(TCanvas* Canvas, const TRect& Bounds, TColor A, TColor B, TSides S)
{
    int l = Bounds.left, t = Bounds.top, r = Bounds.right, b = Bounds.bottom;
    bool left = S & sdLeft, top = S & sdTop, right = S & sdRight, bottom = S & sdBottom;
    // LineTo leaves out its end point and both outlines are one pixel short of the bounds, so
    // neither reaches the top right and bottom left corner pixels. They are set by hand: as part
    // of B's line when the right or bottom side is drawn, otherwise to carry A's top or left line
    // on to the edge.
    if (right)
        Canvas->SetPixels(r - 1, t, B);
    else if (top)
        Canvas->SetPixels(r - 1, t, A);
    if (bottom)
        Canvas->SetPixels(l, b - 1, B);
    else if (left)
        Canvas->SetPixels(l, b - 1, A);
    // Where a neighbouring side is missing, the inset line would stop one pixel before the edge of
    // the bounds. These four cases add that pixel, so that borders drawn on some sides only run
    // the full length.
    if (top && !left)
        Canvas->SetPixels(l, t + 1, B);
    if (left && !top)
        Canvas->SetPixels(l + 1, t, B);
    if (bottom && !right)
        Canvas->SetPixels(r - 1, b - 2, A);
    if (right && !bottom)
        Canvas->SetPixels(r - 2, b - 1, A);
    // B has to come first: the outlines cross near the top right and bottom left corners, and A
    // must win there.
    PaintSides(Canvas, TRect(l + 1, t + 1, r, b), B, B, S);
    PaintSides(Canvas, TRect(l, t, r - 1, b - 1), A, A, S);
    return TRect(left ? l + 2 : l, top ? t + 2 : t, right ? r - 2 : r, bottom ? b - 2 : b);
}

TColor D(TColor Face, uint8_t N)
{
    return DarkenColor(Face, N);
}

TColor Lt(TColor Face, uint8_t N)
{
    return LightenColor(Face, N);
}

// Selects the canvas's font, text colour and background mode into its DC for one system text call and
// puts the DC back as the canvas left it.
class TCanvasText {
public:
    // The DC is fetched once and kept, so the destructor restores the same DC that was changed
    // here. Each old value is saved by the call that replaces it.
    explicit TCanvasText(TCanvas* Canvas) : FDC(Canvas->Handle())
    {
        FOldFont = SelectObject(FDC, Canvas->Font()->Handle());
        FOldColor = SetTextColor(FDC, ColorToColorRef(Canvas->Font()->Color()));
        // A clear brush means the text goes over what is already there; with another brush style
        // the character cells are filled with the brush colour.
        bool clear = Canvas->Brush()->Style() == bsClear;
        FOldMode = SetBkMode(FDC, clear ? TRANSPARENT : OPAQUE);
        FOldBk = SetBkColor(FDC, ColorToColorRef(Canvas->Brush()->Color()));
    }
    ~TCanvasText()
    {
        SetBkColor(FDC, FOldBk);
        SetBkMode(FDC, FOldMode);
        SetTextColor(FDC, FOldColor);
        SelectObject(FDC, FOldFont);
    }
    // A copy would put the old font and colours back a second time, possibly in the middle of
    // another text call.
    TCanvasText(const TCanvasText&) = delete;
    TCanvasText& operator=(const TCanvasText&) = delete;
    HDC DC() const { return FDC; }

private:
    HDC FDC;
    HGDIOBJ FOldFont;
    COLORREF FOldColor;
    int FOldMode;
    COLORREF FOldBk;
};

} // namespace

// --- colours ----------------------------------------------------------------------------------------------

THueSatLum ColorToHueSatLum(TColor Color)
{
    // Gives hue, saturation and lightness on a scale of 0 to 240, after resolving system colours
    // to their present RGB value. Pure red has a maximum of 1 and a minimum of 0, so l is 0.5, s
    // is 1 / (2 - 1) = 1 and h is 0, which gives 0, 240, 120.
    COLORREF c = ColorToColorRef(Color);
    double r = GetRValue(c) / 255.0, g = GetGValue(c) / 255.0, b = GetBValue(c) / 255.0;
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double l = (mx + mn) / 2, h = 0, s = 0;
    // For a grey the maximum equals the minimum and the divisions below would be by zero, so hue
    // and saturation stay 0.
    if (mx != mn) {
        double d = mx - mn;
        s = l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
        if (r == mx)
            h = (g - b) / d;
        else if (g == mx)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h /= 6;
        // Hue is negative when red is strongest and blue exceeds green. Red 1, green 0, blue 0.5
        // gives -0.5 / 6 = -0.083, which wraps to 0.917 and scales to 220.
        if (h < 0)
            h += 1;
    }
    // Ties go to the even neighbour, the rounding of the default floating-point mode.
    auto scale = [](double v) { return uint8_t(std::nearbyint(v * 240)); };
    return {scale(h), scale(s), scale(l)};
}

TColor HueSatLumToColor(int H, int S, int L)
{
    // m2 is the strongest channel and m1 the weakest; the hue decides which channel gets which,
    // and where the third lies between them.
    double l = L / 240.0, s = S / 240.0;
    double m2 = l < 0.5 ? l * (1 + s) : l + s - l * s;
    // An L of 0 makes m2 zero, and the colour is black whatever the hue and saturation.
    if (m2 <= 0)
        return clBlack;
    double m1 = 2 * l - m2;
    // Spreads the hue over six sextants. The whole part selects the pair of primary and mixed
    // colours it lies between, and the fraction f says how far it has moved from one to the other.
    double h = H / 239.0 * 6;
    int sextant = int(h);
    double f = h - sextant;
    // In each sextant one channel ramps: up climbs from m1 to m2 as f grows, down falls from m2 to
    // m1.
    double up = m1 + (m2 - m1) * f, down = m2 - (m2 - m1) * f;
    double r, g, b;
    switch (sextant) {
    case 1:
        r = down, g = m2, b = m1;
        break;
    case 2:
        r = m1, g = m2, b = up;
        break;
    case 3:
        r = m1, g = down, b = m2;
        break;
    case 4:
        r = up, g = m1, b = m2;
        break;
    case 5:
        r = m2, g = m1, b = down;
        break;
    // Sextant 0, red towards yellow, is handled here. A hue that reaches the end of the circle
    // lands here too: 240 gives 6.03, so sextant 6, which is red again.
    default:
        r = m2, g = up, b = m1;
        break;
    }
    // The clamp is needed because LightenColor passes an L of up to 255. That makes l 1.0625 and
    // m1 and m2 at least 1, which without the clamp would overflow a byte; with it the result is
    // white.
    auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return TColor(RGB(byte(r), byte(g), byte(b)));
}

// Amount is in lightness units of 240, not a percentage. Pure red has L 120; darkened by 60 it
// gets l = 0.25, m2 = 0.5 and m1 = 0, so red 128 with no green or blue. The result is a plain RGB
// value: a system colour passed in no longer follows the user's settings afterwards.
TColor DarkenColor(TColor Color, uint8_t Amount)
{
    THueSatLum c = ColorToHueSatLum(Color);
    return HueSatLumToColor(c.H, c.S, std::max(int(c.L) - Amount, 0));
}

// The counterpart of DarkenColor, with the same units. The sum is made as int, so it cannot wrap
// round in a byte before it is capped.
TColor LightenColor(TColor Color, uint8_t Amount)
{
    THueSatLum c = ColorToHueSatLum(Color);
    return HueSatLumToColor(c.H, c.S, std::min(int(c.L) + Amount, 255));
}

TColor ShiftColorLightness(TColor Color, int Adjustment)
{
    // The amount is capped before it is narrowed to a byte: 300 would otherwise become 44. An
    // adjustment of 0 returns the colour untouched, so a system colour stays one.
    if (Adjustment < 0)
        return DarkenColor(Color, uint8_t(std::min(-Adjustment, 255)));
    if (Adjustment > 0)
        return LightenColor(Color, uint8_t(std::min(Adjustment, 255)));
    return Color;
}

// Compares hue and lightness and ignores saturation. Greys have hue 0, so two greys are judged by
// lightness alone: black against 0x404040 is 0 against 60, just too far apart to be close.
bool ColorsAreClose(TColor A, TColor B)
{
    THueSatLum a = ColorToHueSatLum(A), b = ColorToHueSatLum(B);
    return std::abs(a.H - b.H) < 20 && std::abs(a.L - b.L) < 60;
}

// The first call tells whether the user has visual styles switched on, the second whether this
// program takes part in them; theme data is of use only when both hold.
bool ThemesActive()
{
    return IsThemeActive() && IsAppThemed();
}

TColor ThemedSystemColor(uint8_t Kind)
{
    // Asked first, so without themes the answer is clBtnFace even for a Kind beyond the table.
    if (!ThemesActive())
        return clBtnFace;
    struct TElement {
        const wchar_t* ClassName;
        int Part, State, Prop;
    };
    // Kind is the row number, so the order of the rows is part of the function's contract; a new
    // element belongs at the end.
    static const TElement elements[] = {
        {L"EDIT", 0, 0, TMT_BORDERCOLOR},
        {L"EXPLORERBAR", EBP_NORMALGROUPBACKGROUND, 0, TMT_TEXTCOLOR},
        {L"EXPLORERBAR", EBP_SPECIALGROUPBACKGROUND, 0, TMT_TEXTCOLOR},
        {L"EXPLORERBAR", EBP_NORMALGROUPBACKGROUND, 0, TMT_FILLCOLOR},
        {L"EXPLORERBAR", 0, 0, TMT_GRADIENTCOLOR1},
        {L"EXPLORERBAR", EBP_SPECIALGROUPHEAD, 0, TMT_FILLCOLOR},
        {L"BUTTON", BP_GROUPBOX, GBS_NORMAL, TMT_TEXTCOLOR},
        {L"SPIN", 0, 0, TMT_BORDERCOLOR},
    };
    if (Kind >= std::size(elements))
        return clWhite;
    const TElement& e = elements[Kind];
    HTHEME theme = OpenThemeData(nullptr, e.ClassName);
    if (!theme)
        return clBtnFace;
    COLORREF color = 0;
    HRESULT hr = GetThemeColor(theme, e.Part, e.State, e.Prop, &color);
    // Closed before the result is looked at, so the handle is released on success and on failure
    // alike.
    CloseThemeData(theme);
    return SUCCEEDED(hr) ? TColor(color) : clBtnFace;
}

uint8_t XPColorSchemeOfName(const String& ColorName)
{
    // Works on an upper-cased copy, which makes the comparison ignore case. Names other than the
    // two tested, the empty one included, count as the blue scheme.
    String name = ColorName;
    CharUpperBuffW(name.data(), DWORD(name.size()));
    if (name == L"HOMESTEAD")
        return 1;
    if (name == L"METALLIC")
        return 2;
    return 0;
}

uint8_t ReadXPColorScheme()
{
    wchar_t value[260] = {};
    // One character less than the buffer holds is offered, so its last, zeroed character ends the
    // string in any case. A missing entry, one of another type or one too long makes the call
    // fail, and the scheme is 0.
    DWORD size = sizeof(value) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager",
                     L"ColorName", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return 0;
    return XPColorSchemeOfName(value);
}

bool DisplayHasFullColor()
{
    HDC dc = GetDC(nullptr);
    int colors = GetDeviceCaps(dc, NUMCOLORS);
    ReleaseDC(nullptr, dc);
    // GetDeviceCaps reports -1 colours for a device with more than 8 bits per pixel; a palette
    // display gives a real count.
    return colors == -1;
}

void GradientColorsOfStyle(TRzGradientColorStyle Style, TColor& StartColor, TColor& StopColor)
{
    // The scheme colours are for a themed desktop only. Other styles, and the classic look, get a
    // gradient made from the system colours, which suits whatever colours the user has chosen.
    if (Style == gcsMSOffice && ThemesActive()) {
        const TSchemeColors& c = SchemeColors[std::min<int>(XPColorScheme, 2)];
        StartColor = c.Start;
        StopColor = c.Stop;
    } else {
        StartColor = clWindow;
        StopColor = DarkenColor(clBtnFace, 10);
    }
}

TColor FrameColorOfStyle(TRzGradientColorStyle Style)
{
    if (Style == gcsMSOffice && ThemesActive())
        return SchemeColors[std::min<int>(XPColorScheme, 2)].Frame;
    return LightenColor(clBtnShadow, 30);
}

// --- borders ----------------------------------------------------------------------------------------------

TRect PaintSides(TCanvas* Canvas, const TRect& Bounds, TColor ULColor, TColor LRColor, TSides Sides)
{
    // The base of the border painters. LineTo leaves out its end point, so the lines end exactly
    // at the bounds. The right and bottom lines are drawn second and so own the two corners shared
    // with the left and top ones. With all sides, 0, 0, 10, 5 returns 1, 1, 9, 4.
    int l = Bounds.left, t = Bounds.top, r = Bounds.right, b = Bounds.bottom;
    if (ULColor != clNone) {
        Canvas->Pen()->SetColor(ULColor);
        if (Sides & sdLeft) {
            Canvas->MoveTo(l, t);
            Canvas->LineTo(l, b);
        }
        if (Sides & sdTop) {
            Canvas->MoveTo(l, t);
            Canvas->LineTo(r, t);
        }
    }
    if (LRColor != clNone) {
        Canvas->Pen()->SetColor(LRColor);
        if (Sides & sdRight) {
            Canvas->MoveTo(r - 1, t);
            Canvas->LineTo(r - 1, b);
        }
        if (Sides & sdBottom) {
            Canvas->MoveTo(l, b - 1);
            Canvas->LineTo(r, b - 1);
        }
    }
    // Each requested side is taken off even when its colour was clNone and nothing was drawn, so
    // the space a border takes does not depend on its colours.
    return TRect(Sides & sdLeft ? l + 1 : l, Sides & sdTop ? t + 1 : t, Sides & sdRight ? r - 1 : r,
                 Sides & sdBottom ? b - 1 : b);
}

TRect PaintBevel(TCanvas* Canvas, const TRect& Bounds, TColor ULColor, TColor LRColor, int Count,
                 TSides Sides)
{
    // PaintSides sets the pen's colour but not its width, and a wider pen left by an earlier
    // drawing would spill over the neighbouring lines.
    Canvas->Pen()->SetWidth(1);
    TRect r = Bounds;
    // Each pass draws inside the rectangle the last one left. A Count of 0 draws nothing and
    // returns the bounds as they came.
    for (int i = 0; i < Count; ++i)
        r = PaintSides(Canvas, r, ULColor, LRColor, Sides);
    return r;
}

TRect PaintCtl3DBorder(TCanvas* Canvas, const TRect& Bounds, bool Lowered)
{
    return PaintCtl3DBorderSides(Canvas, Bounds, Lowered, sdAllSides);
}

TRect PaintCtl3DBorderSides(TCanvas* Canvas, const TRect& Bounds, bool Lowered, TSides Sides)
{
    return TwoLines(Canvas, Bounds, Lowered ? Ctl3DLowered : Ctl3DRaised, Sides);
}

TRect PaintButtonBorder(TCanvas* Canvas, const TRect& Bounds, bool Down)
{
    return PaintButtonBorderSides(Canvas, Bounds, Down, sdAllSides);
}

TRect PaintButtonBorderSides(TCanvas* Canvas, const TRect& Bounds, bool Down, TSides Sides)
{
    return TwoLines(Canvas, Bounds, Down ? ButtonDown : ButtonUp, Sides);
}

TRect PaintColorButtonBorder(TCanvas* Canvas, const TRect& Bounds, TColor FaceColor, bool Lowered)
{
    return PaintColorButtonBorderSides(Canvas, Bounds, FaceColor, sdAllSides, Lowered);
}

TRect PaintColorButtonBorderSides(TCanvas* Canvas, const TRect& Bounds, TColor FaceColor, TSides Sides,
                                  bool Lowered)
{
    // Builds the line colours from the face, so the border fits a button of any colour. The
    // amounts are units of the 240-step lightness scale: a face with L 200 gets lines at 100 and
    // 150 on its dark side, while adding 100 on the light side exceeds the scale and gives white.
    // A lowered button has no light lines.
    TTwoLines lines =
        Lowered ? TTwoLines{{D(FaceColor, 100), D(FaceColor, 100)}, {D(FaceColor, 50), D(FaceColor, 50)}}
                : TTwoLines{{Lt(FaceColor, 100), D(FaceColor, 100)}, {Lt(FaceColor, 40), D(FaceColor, 50)}};
    return TwoLines(Canvas, Bounds, lines, Sides);
}

TRect PaintFrameBorder(TCanvas* Canvas, const TRect& Bounds, TFrameStyle Style)
{
    return PaintFrameBorderSides(Canvas, Bounds, Style, sdAllSides);
}

TRect PaintFrameBorderSides(TCanvas* Canvas, const TRect& Bounds, TFrameStyle Style, TSides Sides)
{
    // Style indexes the table before the switch looks at it, so a value outside the enumeration
    // must be kept out by the caller; TRzFrameController::Load does so for stored styles. The
    // table's rows must stay in the order of TFrameStyle.
    const TSidePair& c = FrameStyleColors[Style];
    switch (Style) {
    case fsNone:
        return Bounds;
    case fsLowered:
    case fsRaised:
        return PaintCtl3DBorderSides(Canvas, Bounds, Style == fsLowered, Sides);
    case fsButtonDown:
    case fsButtonUp:
        return PaintButtonBorderSides(Canvas, Bounds, Style == fsButtonDown, Sides);
    case fsFlatBold:
        return PaintBevel(Canvas, Bounds, c.UL, c.LR, 2, Sides);
    case fsGroove:
    case fsBump:
        return Etched(Canvas, Bounds, c.UL, c.LR, Sides);
    // Flat, status, pop-up and rounded styles share this single line; what sets them apart is
    // their colour pair.
    default:
        return PaintBevel(Canvas, Bounds, c.UL, c.LR, 1, Sides);
    }
}

TRect PaintColorFrameBorder(TCanvas* Canvas, const TRect& Bounds, TColor FaceColor, TFrameStyle Style)
{
    return PaintColorFrameBorderSides(Canvas, Bounds, FaceColor, Style, sdAllSides);
}

TRect PaintColorFrameBorderSides(TCanvas* Canvas, const TRect& Bounds, TColor FaceColor, TFrameStyle Style,
                                 TSides Sides)
{
    // Draws the same shapes and widths as PaintFrameBorderSides, so the two return equal
    // rectangles for equal arguments, but takes light and dark from the face colour instead of the
    // system colours.
    TColor f = FaceColor;
    switch (Style) {
    case fsNone:
        return Bounds;
    case fsGroove:
        return Etched(Canvas, Bounds, D(f, 50), Lt(f, 100), Sides);
    case fsBump:
        return Etched(Canvas, Bounds, Lt(f, 100), D(f, 50), Sides);
    case fsLowered:
        return TwoLines(Canvas, Bounds, {{D(f, 50), Lt(f, 100)}, {D(f, 100), Lt(f, 50)}}, Sides);
    case fsRaised:
        return TwoLines(Canvas, Bounds, {{Lt(f, 50), D(f, 100)}, {Lt(f, 100), D(f, 50)}}, Sides);
    case fsButtonDown:
    case fsButtonUp:
        return PaintColorButtonBorderSides(Canvas, Bounds, f, Sides, Style == fsButtonDown);
    case fsStatus:
        return PaintBevel(Canvas, Bounds, D(f, 50), Lt(f, 100), 1, Sides);
    case fsPopup:
        return PaintBevel(Canvas, Bounds, Lt(f, 100), D(f, 50), 1, Sides);
    case fsFlatBold:
        return PaintBevel(Canvas, Bounds, D(f, 50), D(f, 50), 2, Sides);
    // fsFlatRounded ends up here as well and is drawn with square corners.
    default: // fsFlat
        return PaintBevel(Canvas, Bounds, D(f, 50), D(f, 50), 1, Sides);
    }
}

TRect PaintFrameRect(TCanvas* Canvas, const TRect& Bounds, TColor Color)
{
    return PaintBevel(Canvas, Bounds, Color, Color, 1, sdAllSides);
}

TRect PaintRoundedFrame(TCanvas* Canvas, const TRect& Bounds, TColor Color, TSides Sides)
{
    int l = Bounds.left, t = Bounds.top, r = Bounds.right, b = Bounds.bottom;
    bool left = Sides & sdLeft, top = Sides & sdTop, right = Sides & sdRight, bottom = Sides & sdBottom;
    // Beside a drawn neighbour a line starts or stops two pixels short, and the gap is bridged by
    // one diagonal pixel; beside a missing side it runs to the edge. For 0, 0, 20, 10 with all
    // sides the left line covers rows 2 to 7, the corner pixel is at 1, 1 and the result is 2, 2,
    // 18, 8.
    int t2 = top ? t + 2 : t, b2 = bottom ? b - 2 : b, l2 = left ? l + 2 : l, r2 = right ? r - 2 : r;
    Canvas->Pen()->SetWidth(1);
    Canvas->Pen()->SetColor(Color);
    auto line = [&](int x1, int y1, int x2, int y2) {
        Canvas->MoveTo(x1, y1);
        Canvas->LineTo(x2, y2);
    };
    if (left)
        line(l, t2, l, b2);
    if (right)
        line(r - 1, t2, r - 1, b2);
    if (top)
        line(l2, t, r2, t);
    if (bottom)
        line(l2, b - 1, r2, b - 1);
    if (left && top)
        Canvas->SetPixels(l + 1, t + 1, Color);
    if (top && right)
        Canvas->SetPixels(r - 2, t + 1, Color);
    if (right && bottom)
        Canvas->SetPixels(r - 2, b - 2, Color);
    if (bottom && left)
        Canvas->SetPixels(l + 1, b - 2, Color);
    // Two pixels are taken off per side although the lines are one pixel wide, because the corner
    // pixels lie in the second ring. The rest of that ring is not painted here; PaintPanelBorder
    // fills it beforehand.
    return TRect(l2, t2, r2, b2);
}

namespace {

// One border level of the panel: the flat, rounded, status and pop-up styles are drawn in the panel's
// own colours; the rest by the frame style table.
TRect PanelBorderLevel(TCanvas* Canvas, const TRect& Bounds, TFrameStyleEx Style, TSides Sides,
                       int BevelWidth, TColor Highlight, TColor Shadow, TColor FC)
{
    // BevelWidth counts for the pop-up and status styles alone, which are the same bevel with
    // light and dark exchanged. The other styles have fixed widths.
    switch (Style) {
    case fsFlat:
        return PaintBevel(Canvas, Bounds, FC, FC, 1, Sides);
    case fsFlatBold:
        return PaintBevel(Canvas, Bounds, FC, FC, 2, Sides);
    case fsPopup:
        return PaintBevel(Canvas, Bounds, Highlight, Shadow, BevelWidth, Sides);
    case fsStatus:
        return PaintBevel(Canvas, Bounds, Shadow, Highlight, BevelWidth, Sides);
    default:
        return PaintFrameBorderSides(Canvas, Bounds, Style, Sides);
    }
}

} // namespace

// Paints from the outside in: outer border, band of BorderWidth pixels, inner border. Bounds is
// replaced by what is left for the content. On a panel of 100 by 50, a flat outer border, a band
// of 3 and no inner border leave 1, 1, 99, 49, then 4, 4, 96, 46.
void PaintPanelBorder(TCanvas* Canvas, TRect& Bounds, TFrameStyleEx BorderOuter, TFrameStyleEx BorderInner,
                      int BorderWidth, TSides BorderSides, int BevelWidth, TColor BorderColor,
                      TColor BorderHighlight, TColor BorderShadow, TColor FlatColor, int FlatColorAdjustment,
                      TColor Color, TColor ParentColor, bool Transparent)
{
    TColor fc = ShiftColorLightness(FlatColor, FlatColorAdjustment);
    TRect r = Bounds;
    if (BorderOuter == fsFlatRounded) {
        // Tells what adjoins the rounded frame on its inside: a band or an inner border, for which
        // the frame's second ring takes the border colour, or the panel's face directly, for which
        // it takes Color.
        bool band = BorderWidth > 0 || BorderInner != fsNone;
        if (!Transparent) {
            // The cut corners show the parent's colour.
            TRect inside = PaintBevel(Canvas, Bounds, ParentColor, ParentColor, 1, BorderSides);
            TColor ring = band ? BorderColor : Color;
            PaintBevel(Canvas, inside, ring, ring, 1, BorderSides);
        } else if (band) {
            // A transparent panel leaves the outermost ring alone, so what lies behind it stays
            // visible at the cut corners. Only the second ring is painted, found by moving in one
            // pixel on each side that has a border.
            TRect inside = Bounds;
            if (BorderSides & sdLeft)
                ++inside.left;
            if (BorderSides & sdTop)
                ++inside.top;
            if (BorderSides & sdRight)
                --inside.right;
            if (BorderSides & sdBottom)
                --inside.bottom;
            PaintBevel(Canvas, inside, BorderColor, BorderColor, 1, BorderSides);
        }
        // Has to follow the fills: they cover both rings, including the pixels of the frame's
        // lines and corners.
        r = PaintRoundedFrame(Canvas, Bounds, fc, BorderSides);
    } else {
        r = PanelBorderLevel(Canvas, r, BorderOuter, BorderSides, BevelWidth, BorderHighlight, BorderShadow,
                             fc);
    }
    if (BorderWidth > 0)
        r = PaintBevel(Canvas, r, BorderColor, BorderColor, BorderWidth, BorderSides);
    if (BorderInner == fsFlatRounded) {
        // Here the cut corners adjoin the band, so the outer ring takes the band's colour and not
        // the parent's.
        TRect inside = PaintBevel(Canvas, r, BorderColor, BorderColor, 1, BorderSides);
        if (!Transparent)
            PaintBevel(Canvas, inside, Color, Color, 1, BorderSides);
        r = PaintRoundedFrame(Canvas, r, fc, BorderSides);
    } else {
        r = PanelBorderLevel(Canvas, r, BorderInner, BorderSides, BevelWidth, BorderHighlight, BorderShadow,
                             fc);
    }
    Bounds = r;
}

void PaintControlFrame(TCanvas* Canvas, int Width, int Height, TFrameStyle FrameStyle, TColor Color,
                       TColor FrameColor, TSides FrameSides, bool SkipClear)
{
    TRect r(0, 0, Width, Height);
    // Wipes the two-pixel edge on all four sides, whichever are framed, so that a thicker frame or
    // a side drawn earlier leaves no trace under a thinner one.
    if (!SkipClear)
        PaintBevel(Canvas, r, Color, Color, 2, sdAllSides);
    switch (FrameStyle) {
    case fsFlat:
        PaintSides(Canvas, r, FrameColor, FrameColor, FrameSides);
        break;
    case fsFlatBold:
        PaintBevel(Canvas, r, FrameColor, FrameColor, 2, FrameSides);
        break;
    default:
        // Compares with the system colour constant, not its RGB value: a control given plain white
        // explicitly takes the other branch, and its frame colours are derived from Color.
        if (Color == clWindow)
            PaintFrameBorderSides(Canvas, r, FrameStyle, FrameSides);
        else
            PaintColorFrameBorderSides(Canvas, r, Color, FrameStyle, FrameSides);
        break;
    }
}

void RedrawFrameIfVisible(HWND Window, const TRect& Bounds)
{
    HDC dc = GetDC(Window);
    RECT box;
    // The clip box of a window DC is empty when the window is hidden or fully covered. A redraw is
    // then pointless, and the frame is painted anyway when the window comes into view.
    int kind = GetClipBox(dc, &box);
    ReleaseDC(Window, dc);
    // RDW_FRAME has an effect only together with RDW_INVALIDATE; it makes the non-client area,
    // where a window's frame lies, be repainted too.
    if (kind == SIMPLEREGION || kind == COMPLEXREGION)
        RedrawWindow(Window, &Bounds, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void InvalidateTransparentChildren(TWinControl* Container)
{
    // Transparent children show the container's background, so they must be drawn again when it
    // changes. The property is looked up by name, which lets children of unrelated classes take
    // part; those without it are passed over. Grandchildren are not visited.
    for (int i = 0; i < Container->ControlCount(); ++i) {
        TControl* child = Container->Controls(i);
        const TPropInfo* info = GetPropInfo(child, L"Transparent");
        if (info && info->GetOrd && info->GetOrd(child) != 0)
            child->Invalidate();
    }
}

void PaintDropDownArrow(TCanvas* Canvas, const TRect& Bounds, uint8_t Style, bool Enabled)
{
    // Number 7 stands for version 6.0, so from Windows Vista on the caller's Style is overruled;
    // styles 0 and 1 take effect on earlier systems.
    if (IsWindowsVersionOrLater(7))
        Style = 2;
    TColor color = clBlack;
    if (!Enabled) {
        color = clBtnShadow;
    } else if (Style == 1) {
        // The chevron takes the colour of the themed drop-down button's own glyph.
        if (HTHEME theme = ThemesActive() ? OpenThemeData(nullptr, L"COMBOBOX") : nullptr) {
            // The theme is asked for a button drawn into a scratch bitmap, and one pixel in its
            // middle, where the glyph lies, gives the colour. Without themes or a handle the arrow
            // stays black.
            TBitmap sample(17, 21, pf32bit);
            RECT r{0, 0, 16, 20};
            DrawThemeBackground(theme, sample.Canvas()->Handle(), CP_DROPDOWNBUTTON, CBXS_NORMAL, &r,
                                nullptr);
            CloseThemeData(theme);
            color = sample.Canvas()->Pixels(8, 10);
            // A sample this close to the window colour would give a chevron that can hardly be
            // seen, so a dark system colour takes its place.
            if (ColorsAreClose(color, clWindow))
                color = cl3DDkShadow;
        }
    } else if (ColorsAreClose(Canvas->Brush()->Color(), clBlack)) {
        // The brush colour is taken as the background: a black arrow would vanish on a nearly
        // black one.
        color = cl3DDkShadow;
    }
    int h = Bounds.Height();
    int cx = Bounds.left + Bounds.Width() / 2;
    // An even height has two middle rows, and the upper one is taken: a height of 20 gives row 9
    // from the top, a height of 21 gives row 10.
    int cy = Bounds.top + h / 2 - (h % 2 == 0 ? 1 : 0);
    std::vector<TPoint> pts;
    switch (Style) {
    // With a clear pen the fill leaves out its right and bottom edges, so the shapes reach one
    // pixel further that way to look symmetrical: the plain arrow goes from cx - 3 to cx + 4 and
    // comes out centred on cx.
    case 1:
        pts = {{cx, cy + 4}, {cx - 4, cy - 1}, {cx - 3, cy - 3},
               {cx, cy + 1}, {cx + 3, cy - 3}, {cx + 5, cy - 1}};
        break;
    case 2:
        pts = {{cx + 1, cy + 3}, {cx - 2, cy - 1}, {cx + 5, cy - 1}};
        break;
    default:
        pts = {{cx, cy + 2}, {cx - 3, cy - 2}, {cx + 4, cy - 2}};
        break;
    }
    TColor oldBrush = Canvas->Brush()->Color();
    Canvas->Pen()->SetStyle(psClear);
    Canvas->Brush()->SetColor(color);
    Canvas->Polygon(pts);
    // The brush gets its own colour back, but the pen ends up solid whatever style it had before.
    Canvas->Pen()->SetStyle(psSolid);
    Canvas->Brush()->SetColor(oldBrush);
}

// --- fonts, text, versions --------------------------------------------------------------------------------

HFONT CreateRotatedFont(TFont* Font, int Angle)
{
    // Copies the font's properties into a new GDI font turned by Angle degrees. The handle belongs
    // to the caller, who frees it with DeleteObject.
    LOGFONTW lf{};
    lf.lfHeight = Font->Height();
    // GDI counts in tenths of a degree, anticlockwise: 90 becomes 900, text running upwards. In
    // its default, compatible graphics mode this field turns the letters along with the line, so
    // lfOrientation can stay 0.
    lf.lfEscapement = Angle * 10;
    lf.lfWeight = Font->Style() & fsBold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = Font->Style() & fsItalic ? 1 : 0;
    lf.lfUnderline = Font->Style() & fsUnderline ? 1 : 0;
    lf.lfStrikeOut = Font->Style() & fsStrikeOut ? 1 : 0;
    lf.lfCharSet = Font->Charset();
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = Font->Pitch() == fpVariable ? VARIABLE_PITCH
                          : Font->Pitch() == fpFixed  ? FIXED_PITCH
                                                      : DEFAULT_PITCH;
    // Cuts a longer face name to 31 characters and always ends it with a zero, which keeps it
    // inside the structure's fixed array.
    lstrcpynW(lf.lfFaceName, Font->Name().c_str(), LF_FACESIZE);
    return CreateFontIndirectW(&lf);
}

bool IsTrueTypeFont(TFont* Font)
{
    HDC dc = MeasuringDC();
    // The metrics are those of the font selected in the DC. The old font is selected again before
    // returning, so the DC does not go on holding a font that belongs to the caller.
    HGDIOBJ old = SelectObject(dc, Font->Handle());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    return tm.tmPitchAndFamily & TMPF_TRUETYPE;
}

wchar_t FirstNonBlankChar(const String& S)
{
    // Only the space counts as blank; a tab is returned like any other character. An empty string,
    // or one of spaces alone, gives the zero character.
    for (wchar_t c : S)
        if (c != L' ')
            return c;
    return L'\0';
}

wchar_t LastChar(const String& S)
{
    return S.empty() ? L'\0' : S.back();
}

void DrawTextInRect(TCanvas* Canvas, const String& S, TRect& Rect, UINT Flags)
{
    // Lives to the end of the function, so both ways of drawing below use the canvas's font and
    // colours.
    TCanvasText text(Canvas);
    // A single line is inked at the advances it is measured with (see TextLineWidth).
    if (!DrawTextLine(text.DC(), S, Rect, Flags))
        DrawTextW(text.DC(), S.c_str(), int(S.size()), &Rect, Flags);
}

void DrawTextCenteredInRect(TCanvas* Canvas, const String& S, const TRect& Rect)
{
    // DrawTextInRect takes a rectangle it may change, as DrawTextW does when measuring, so it is
    // given a copy.
    TRect r = Rect;
    DrawTextInRect(Canvas, S, r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
}

bool IsWindowsVersion(int Which, int Platform, int Major, int Minor)
{
    // Which numbers the releases from 4.0 to 6.1: 4, 5 and 6 are versions 5.0, 5.1 and 5.2 of the
    // NT line, 7 is Windows Vista (6.0) and 8 is Windows 7 (6.1). The match is exact: version 6.2
    // gets false for each number.
    bool nt = Platform == VER_PLATFORM_WIN32_NT, win9x = Platform == VER_PLATFORM_WIN32_WINDOWS;
    switch (Which) {
    case 0:
        return win9x && Major <= 4 && Minor == 0;
    case 1:
        return nt && Major <= 4;
    case 2:
        return win9x && Major <= 4 && Minor == 10;
    case 3:
        return win9x && Major <= 4 && Minor == 90;
    case 4:
        return nt && Major == 5 && Minor == 0;
    case 5:
        return nt && Major == 5 && Minor == 1;
    case 6:
        return nt && Major == 5 && Minor == 2;
    case 7:
        return nt && Major == 6 && Minor == 0;
    case 8:
        return nt && Major == 6 && Minor == 1;
    default:
        return false;
    }
}

bool IsWindowsVersionOrLater(int Which, int Platform, int Major, int Minor)
{
    bool nt = Platform == VER_PLATFORM_WIN32_NT, any = nt || Platform == VER_PLATFORM_WIN32_WINDOWS;
    // Joins the two parts into one number so that a single comparison orders them: 4.10 becomes
    // 410 and 5.1 becomes 501. Windows XP therefore passes numbers 0 to 5 and fails from 6 on,
    // since 501 is below 502.
    int version = Major * 100 + Minor;
    switch (Which) {
    // Numbers 0, 2 and 3 name releases of the 9x line but accept later ones of either line: NT 5.0
    // gives 500 and passes all three. The remaining numbers demand the NT line.
    case 0:
        return any && Major >= 4;
    case 1:
        return nt && Major >= 4;
    case 2:
        return any && version >= 410;
    case 3:
        return any && version >= 490;
    case 4:
        return nt && Major >= 5;
    case 5:
        return nt && version >= 501;
    case 6:
        return nt && version >= 502;
    case 7:
        return nt && Major >= 6;
    case 8:
        return nt && version >= 601;
    default:
        return false;
    }
}

namespace {

OSVERSIONINFOW RunningVersion()
{
    OSVERSIONINFOW v{};
    // The call fails unless the size is filled in. After a failure the structure keeps its zeros,
    // which match neither platform, so the version tests answer false. From Windows 8.1 on the
    // version reported depends on the program's manifest.
    v.dwOSVersionInfoSize = sizeof(v);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExW(&v);
#pragma GCC diagnostic pop
    return v;
}

} // namespace

bool AskedAboutEnter(const TMessage& M)
{
    // LParam points to a MSG only in WM_GETDLGCODE, and may be null even there. The order of the
    // tests matters: the message number and the null check come before the pointer is followed.
    const auto* msg = reinterpret_cast<const MSG*>(M.LParam);
    return M.Msg == WM_GETDLGCODE && msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN;
}

bool IsWindowsVersion(int Which)
{
    // The system is asked on the first call only, as its version cannot change while the program
    // runs.
    static const OSVERSIONINFOW v = RunningVersion();
    return IsWindowsVersion(Which, int(v.dwPlatformId), int(v.dwMajorVersion), int(v.dwMinorVersion));
}

bool IsWindowsVersionOrLater(int Which)
{
    static const OSVERSIONINFOW v = RunningVersion();
    return IsWindowsVersionOrLater(Which, int(v.dwPlatformId), int(v.dwMajorVersion), int(v.dwMinorVersion));
}

// --- frame controller -------------------------------------------------------------------------------------

const wchar_t* const FrameControllerPropertyNames[fcpAll] = {
    L"Color",
    L"FocusColor",
    L"DisabledColor",
    L"ReadOnlyColor",
    L"ReadOnlyColorOnFocus",
    L"ParentColor",
    L"FlatButtonColor",
    L"FlatButtons",
    L"FrameColor",
    L"FrameHotColor",
    L"FrameHotTrack",
    L"FrameHotStyle",
    L"FrameSides",
    L"FrameStyle",
    L"FrameVisible",
    L"FramingPreference",
};

TRzFrameController::TRzFrameController(TComponent* AOwner) : TComponent(AOwner) {}

TRzFrameController::~TRzFrameController() = default;

void RelinkFrameController(TRzFrameController*& Link, TRzFrameController* Value, TControl* Control)
{
    // Link is the control's own pointer to its controller, changed in place. Without this test,
    // setting the same controller again would unlink the control and push all its settings once
    // more. A null Value just unlinks.
    if (Value == Link)
        return;
    if (Link) {
        Link->RemoveControl(Control);
        Link->RemoveFreeNotification(Control);
    }
    // Set before AddControl, which pushes the settings straight away, so a control that looks at
    // its controller meanwhile finds the new one.
    Link = Value;
    if (Value) {
        Value->AddControl(Control);
        // Has the control told when the controller is destroyed, so that it can drop its pointer
        // in time.
        Value->FreeNotification(Control);
    }
}

void TRzFrameController::AddControl(TControl* Control)
{
    if (!FFrameList)
        FFrameList = std::make_unique<std::vector<TControl*>>();
    // A control listed twice would receive each setting twice.
    if (HasControl(Control))
        return;
    FFrameList->push_back(Control);
    // Goes straight to the control, past the update count, so a newcomer gets the current settings
    // even between BeginUpdate and EndUpdate.
    UpdateControlFrame(Control, fcpAll);
}

void TRzFrameController::RemoveControl(TControl* Control)
{
    if (!FFrameList)
        return;
    auto& list = *FFrameList;
    list.erase(std::remove(list.begin(), list.end(), Control), list.end());
    // No list and an empty list mean the same; HasControl and UpdateFrames test the pointer first.
    if (list.empty())
        FFrameList.reset();
}

bool TRzFrameController::HasControl(TControl* Control) const
{
    return FFrameList && std::find(FFrameList->begin(), FFrameList->end(), Control) != FFrameList->end();
}

void TRzFrameController::EndUpdate()
{
    // Calls nest, and the outermost one sends the settings. A surplus call is brought back to 0,
    // as a negative count would make the next BeginUpdate ineffective.
    if (--FUpdateCount <= 0) {
        FUpdateCount = 0;
        UpdateFrames(fcpAll);
    }
}

void TRzFrameController::Assign(TPersistent* Source)
{
    // A null source also fails the cast and is left to the base class.
    auto* src = dynamic_cast<TRzFrameController*>(Source);
    if (!src) {
        TComponent::Assign(Source);
        return;
    }
    // The fields are copied directly and the controls updated once at the end. The setters would
    // interfere with one another: SetColor switches the parent colour off, and SetFrameHotTrack
    // changes visibility and sides. The ini component and the list of controls are not copied.
    BeginUpdate();
    FColor = src->FColor;
    FParentColor = src->FParentColor;
    FFlatButtonColor = src->FFlatButtonColor;
    FFlatButtons = src->FFlatButtons;
    FDisabledColor = src->FDisabledColor;
    FReadOnlyColor = src->FReadOnlyColor;
    FReadOnlyColorOnFocus = src->FReadOnlyColorOnFocus;
    FFocusColor = src->FFocusColor;
    FFrameColor = src->FFrameColor;
    FFrameHotColor = src->FFrameHotColor;
    FFrameHotTrack = src->FFrameHotTrack;
    FFrameHotStyle = src->FFrameHotStyle;
    FFrameSides = src->FFrameSides;
    FFrameStyle = src->FFrameStyle;
    FFrameVisible = src->FFrameVisible;
    FFramingPreference = src->FFramingPreference;
    EndUpdate();
}

void TRzFrameController::Loaded()
{
    TComponent::Loaded();
    UpdateControls();
}

void TRzFrameController::UpdateFrames(TRzFrameControllerProperty Setting)
{
    // A change made during an update is not queued; it needs no record, because EndUpdate sends
    // all the settings.
    if (FUpdateCount > 0 || !FFrameList)
        return;
    // A control may leave the list while it is being updated.
    std::vector<TControl*> controls = *FFrameList;
    for (TControl* c : controls)
        if (HasControl(c))
            UpdateControlFrame(c, Setting);
}

int64_t TRzFrameController::SettingValue(TRzFrameControllerProperty Setting) const
{
    // Widens colours, flags, sets and enumerations to one ordinal type, so that a property can be
    // set through its SetOrd without knowing which kind it is. fcpAll is no single setting and
    // gives 0.
    switch (Setting) {
    case fcpColor:
        return FColor;
    case fcpFocusColor:
        return FFocusColor;
    case fcpDisabledColor:
        return FDisabledColor;
    case fcpReadOnlyColor:
        return FReadOnlyColor;
    case fcpReadOnlyColorOnFocus:
        return FReadOnlyColorOnFocus;
    case fcpParentColor:
        return FParentColor;
    case fcpFlatButtonColor:
        return FFlatButtonColor;
    case fcpFlatButtons:
        return FFlatButtons;
    case fcpFrameColor:
        return FFrameColor;
    case fcpFrameHotColor:
        return FFrameHotColor;
    case fcpFrameHotTrack:
        return FFrameHotTrack;
    case fcpFrameHotStyle:
        return FFrameHotStyle;
    case fcpFrameSides:
        return FFrameSides;
    case fcpFrameStyle:
        return FFrameStyle;
    case fcpFrameVisible:
        return FFrameVisible;
    case fcpFramingPreference:
        return FFramingPreference;
    default:
        return 0;
    }
}

void TRzFrameController::UpdateControlFrame(TControl* Control, TRzFrameControllerProperty Setting)
{
    if (!Control)
        return;
    // A control may narrow down what it accepts by a property holding one bit per setting; one
    // without that property is sent everything.
    TRzFrameControllerNotifications mask = fccAll;
    if (const TPropInfo* p = GetPropInfo(Control, L"FrameControllerNotifications"); p && p->GetOrd)
        mask = TRzFrameControllerNotifications(p->GetOrd(Control));
    // Such a control is merely told that something changed and fetches what it needs itself.
    // Neither the mask nor the particular setting reaches it.
    if (auto* notify = dynamic_cast<IFramingChangedNotify*>(Control)) {
        notify->FramingChanged();
        return;
    }
    auto push = [&](TRzFrameControllerProperty s) {
        // The setting's number is its bit position, and also its index in
        // FrameControllerPropertyNames, so the enumeration and that array must keep the same
        // order.
        if (!(mask & (1u << s)))
            return;
        // Controls without a property of that name simply do not take the setting.
        const TPropInfo* p = GetPropInfo(Control, FrameControllerPropertyNames[s]);
        if (p && p->SetOrd)
            p->SetOrd(Control, SettingValue(s));
    };
    if (Setting != fcpAll) {
        push(Setting);
        return;
    }
    // ParentColor goes first, and Color follows only when it is off, so that a colour of the
    // controller's own does not displace the one taken from the parent.
    push(fcpParentColor);
    if (!FParentColor)
        push(fcpColor);
    for (auto s : {fcpDisabledColor, fcpReadOnlyColor, fcpReadOnlyColorOnFocus, fcpFocusColor,
                   fcpFlatButtonColor, fcpFlatButtons, fcpFrameColor, fcpFrameHotColor, fcpFrameHotTrack,
                   fcpFrameHotStyle, fcpFrameSides, fcpFrameStyle, fcpFrameVisible, fcpFramingPreference})
        push(s);
}

void TRzFrameController::SetColor(TColor Value)
{
    if (Value == FColor)
        return;
    // Must be worked out before FColor changes. While both colours are equal the focus makes no
    // visible difference, and that is kept: if both are clWindow, a new Color moves both, whereas
    // a separately chosen focus colour stays.
    bool focusFollows = FFocusColor == FColor;
    FColor = Value;
    FParentColor = false;
    UpdateFrames(fcpColor);
    if (focusFollows) {
        // The focus colour moves along, and the controls hear of it so they stay in step.
        FFocusColor = Value;
        UpdateFrames(fcpFocusColor);
    }
}

void TRzFrameController::SetParentColor(bool Value)
{
    if (Value == FParentColor)
        return;
    FParentColor = Value;
    UpdateFrames(fcpParentColor);
    // While the parent's colour was in use Color was held back from the controls, so it has to be
    // sent now.
    if (!Value)
        UpdateFrames(fcpColor);
}

void TRzFrameController::SetFlatButtonColor(TColor Value)
{
    // This setter and the plain ones below it send just the one setting, and nothing at all when
    // the value is unchanged.
    if (Change(FFlatButtonColor, Value))
        UpdateFrames(fcpFlatButtonColor);
}

void TRzFrameController::SetFlatButtons(bool Value)
{
    if (Change(FFlatButtons, Value))
        UpdateFrames(fcpFlatButtons);
}

void TRzFrameController::SetDisabledColor(TColor Value)
{
    if (Change(FDisabledColor, Value))
        UpdateFrames(fcpDisabledColor);
}

void TRzFrameController::SetReadOnlyColor(TColor Value)
{
    if (Change(FReadOnlyColor, Value))
        UpdateFrames(fcpReadOnlyColor);
}

void TRzFrameController::SetReadOnlyColorOnFocus(bool Value)
{
    if (Change(FReadOnlyColorOnFocus, Value))
        UpdateFrames(fcpReadOnlyColorOnFocus);
}

void TRzFrameController::SetFocusColor(TColor Value)
{
    if (Change(FFocusColor, Value))
        UpdateFrames(fcpFocusColor);
}

void TRzFrameController::SetFrameColor(TColor Value)
{
    if (Change(FFrameColor, Value))
        UpdateFrames(fcpFrameColor);
}

void TRzFrameController::SetFrameHotColor(TColor Value)
{
    if (Change(FFrameHotColor, Value))
        UpdateFrames(fcpFrameHotColor);
}

void TRzFrameController::SetFrameHotStyle(TFrameStyle Value)
{
    if (Change(FFrameHotStyle, Value))
        UpdateFrames(fcpFrameHotStyle);
}

void TRzFrameController::SetFrameSides(TSides Value)
{
    if (Change(FFrameSides, Value))
        UpdateFrames(fcpFrameSides);
}

void TRzFrameController::SetFrameStyle(TFrameStyle Value)
{
    if (Change(FFrameStyle, Value))
        UpdateFrames(fcpFrameStyle);
}

void TRzFrameController::SetFrameVisible(bool Value)
{
    if (Change(FFrameVisible, Value))
        UpdateFrames(fcpFrameVisible);
}

void TRzFrameController::SetFramingPreference(TFramingPreference Value)
{
    if (Change(FFramingPreference, Value))
        UpdateFrames(fcpFramingPreference);
}

void TRzFrameController::SetFrameHotTrack(bool Value)
{
    if (Value == FFrameHotTrack)
        return;
    FFrameHotTrack = Value;
    // Switching hot tracking on also shows the frame and selects all four sides. During loading
    // the sides are left alone, or they would replace those being read from the form. Switching it
    // off undoes neither.
    if (Value) {
        SetFrameVisible(true);
        if (!(ComponentState() & csLoading))
            SetFrameSides(sdAllSides);
    }
    UpdateFrames(fcpFrameHotTrack);
}

void TRzFrameController::SetRegIniFile(TRzRegIniFile* Value)
{
    if (Value == FRegIniFile)
        return;
    ReferTo(*this, FRegIniFile, Value);
}

void TRzFrameController::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    // The ini component is only referred to, not owned. Once it is gone the pointer is cleared,
    // and Load and Save then throw instead of using a destroyed object.
    if (Operation == opRemove && AComponent == FRegIniFile)
        FRegIniFile = nullptr;
}

void TRzFrameController::Load(const String& Section)
{
    if (!FRegIniFile)
        throw ENoRegIniFile(L"Cannot load Custom Framing settings--No TRzRegIniFile component specified");
    TRzRegIniFile& ini = *FRegIniFile;
    // Read everything first: a storage that fails part-way leaves the settings as they were.
    TColor color = TColor(ini.ReadInteger(Section, L"Color", clWindow));
    TColor flatButtonColor = TColor(ini.ReadInteger(Section, L"FlatButtonColor", clBtnFace));
    bool flatButtons = ini.ReadBool(Section, L"FlatButtons", true);
    TColor disabledColor = TColor(ini.ReadInteger(Section, L"DisabledColor", clBtnFace));
    TColor readOnlyColor = TColor(ini.ReadInteger(Section, L"ReadOnlyColor", clInfoBk));
    bool readOnlyColorOnFocus = ini.ReadBool(Section, L"ReadOnlyColorOnFocus", false);
    TColor focusColor = TColor(ini.ReadInteger(Section, L"FocusColor", clWindow));
    TColor frameColor = TColor(ini.ReadInteger(Section, L"FrameColor", clBtnShadow));
    TColor frameHotColor = TColor(ini.ReadInteger(Section, L"FrameHotColor", clBtnShadow));
    int frameHotStyle = ini.ReadInteger(Section, L"FrameHotStyle", fsFlatBold);
    bool frameHotTrack = ini.ReadBool(Section, L"FrameHotTrack", false);
    // The sides are stored as four separate flags and put together here; a section that lacks them
    // yields all four sides.
    TSides sides = 0;
    if (ini.ReadBool(Section, L"FrameSides_Left", true))
        sides |= sdLeft;
    if (ini.ReadBool(Section, L"FrameSides_Top", true))
        sides |= sdTop;
    if (ini.ReadBool(Section, L"FrameSides_Right", true))
        sides |= sdRight;
    if (ini.ReadBool(Section, L"FrameSides_Bottom", true))
        sides |= sdBottom;
    int frameStyle = ini.ReadInteger(Section, L"FrameStyle", fsFlat);
    bool frameVisible = ini.ReadBool(Section, L"FrameVisible", false);
    int framing = ini.ReadInteger(Section, L"FramingPreference", fpXPThemes);
    // Styles out of range (a hand-edited file) would index past the painters' tables: they keep the default.
    auto style = [](int V, TFrameStyle Default) {
        return V >= fsNone && V <= fsFlatRounded ? TFrameStyle(V) : Default;
    };

    // Assigned directly for the same reason as in Assign: the setters' side effects would override
    // values just read. The parent colour flag is not stored and keeps its value; while it is on,
    // the update leaves Color out.
    BeginUpdate();
    FColor = color;
    FFlatButtonColor = flatButtonColor;
    FFlatButtons = flatButtons;
    FDisabledColor = disabledColor;
    FReadOnlyColor = readOnlyColor;
    FReadOnlyColorOnFocus = readOnlyColorOnFocus;
    FFocusColor = focusColor;
    FFrameColor = frameColor;
    FFrameHotColor = frameHotColor;
    FFrameHotStyle = style(frameHotStyle, fsFlatBold);
    FFrameHotTrack = frameHotTrack;
    FFrameSides = sides;
    FFrameStyle = style(frameStyle, fsFlat);
    FFrameVisible = frameVisible;
    // A stored number other than that of custom framing is read as the themed preference, so no
    // invalid value gets into the field.
    FFramingPreference = framing == fpCustomFraming ? fpCustomFraming : fpXPThemes;
    EndUpdate();
}

void TRzFrameController::Save(const String& Section)
{
    if (!FRegIniFile)
        throw ENoRegIniFile(L"Cannot save Custom Framing settings--No TRzRegIniFile component specified");
    TRzRegIniFile& ini = *FRegIniFile;
    // The entry names must match those in Load. Colours are written as signed integers, and system
    // colours go out as their constants, so they follow the user's scheme again after loading.
    ini.WriteInteger(Section, L"Color", int(FColor));
    ini.WriteInteger(Section, L"FlatButtonColor", int(FFlatButtonColor));
    ini.WriteBool(Section, L"FlatButtons", FFlatButtons);
    ini.WriteInteger(Section, L"DisabledColor", int(FDisabledColor));
    ini.WriteInteger(Section, L"ReadOnlyColor", int(FReadOnlyColor));
    ini.WriteBool(Section, L"ReadOnlyColorOnFocus", FReadOnlyColorOnFocus);
    ini.WriteInteger(Section, L"FocusColor", int(FFocusColor));
    ini.WriteInteger(Section, L"FrameColor", int(FFrameColor));
    ini.WriteInteger(Section, L"FrameHotColor", int(FFrameHotColor));
    ini.WriteInteger(Section, L"FrameHotStyle", int(FFrameHotStyle));
    ini.WriteBool(Section, L"FrameHotTrack", FFrameHotTrack);
    ini.WriteBool(Section, L"FrameSides_Left", (FFrameSides & sdLeft) != 0);
    ini.WriteBool(Section, L"FrameSides_Top", (FFrameSides & sdTop) != 0);
    ini.WriteBool(Section, L"FrameSides_Right", (FFrameSides & sdRight) != 0);
    ini.WriteBool(Section, L"FrameSides_Bottom", (FFrameSides & sdBottom) != 0);
    ini.WriteInteger(Section, L"FrameStyle", int(FFrameStyle));
    ini.WriteBool(Section, L"FrameVisible", FFrameVisible);
    ini.WriteInteger(Section, L"FramingPreference", int(FFramingPreference));
}

// --- blinking ---------------------------------------------------------------------------------------------

TRzBlinkingControlsList::TRzBlinkingControlsList() : FTimer(std::make_unique<TTimer>(nullptr))
{
    // The timer has no owner component and belongs to this object, so the handler's captured
    // pointer cannot outlive the list. It runs from the start, whether or not there are controls,
    // and its first interval is the off time.
    FTimer->SetInterval(FIntervalOff);
    FTimer->SetOnTimer([this](TObject* Sender) { TimerFired(Sender); });
    FTimer->SetEnabled(true);
}

TRzBlinkingControlsList::~TRzBlinkingControlsList() = default;

void TRzBlinkingControlsList::Add(TControl* Control)
{
    // Keeps a control from being sent each phase twice. The list holds bare pointers, so a control
    // has to be removed before it is destroyed.
    if (std::find(FControls.begin(), FControls.end(), Control) == FControls.end())
        FControls.push_back(Control);
}

void TRzBlinkingControlsList::Remove(TControl* Control)
{
    FControls.erase(std::remove(FControls.begin(), FControls.end(), Control), FControls.end());
}

void TRzBlinkingControlsList::TimerFired(TObject*)
{
    // The timer's interval is the length of the phase that begins now.
    FBlinkState = FBlinkState == bsOn ? bsOff : bsOn;
    FTimer->SetInterval(FBlinkState == bsOn ? FIntervalOn : FIntervalOff);
    // A handler may add or remove controls, which would upset a loop over the list itself. The
    // loop runs over a copy and checks each control against the live list, so one removed
    // meanwhile is not touched, and one just added waits for the next phase.
    std::vector<TControl*> controls = FControls;
    for (TControl* c : controls) {
        if (std::find(FControls.begin(), FControls.end(), c) == FControls.end())
            continue;
        // Controls are asked on each tick, so one can stay in the list and stop or resume blinking
        // by its answer alone. The shared phase keeps those that blink in time with one another.
        if (c->Perform(BlinkQueryMessage) == 1)
            c->Perform(BlinkStateMessage, WPARAM(FBlinkState));
    }
}
