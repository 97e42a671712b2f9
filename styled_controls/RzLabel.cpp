/*
 * Paints a text label that can carry borders, raised, recessed or shadowed text, be turned to an
 * angle or written along an arc, blink, and change colour under the mouse. Property setters store
 * a value and then repaint, or first resize through AdjustBounds, which measures the caption and
 * adds borders, margin and shadow. Paint draws the border and background and hands the text to
 * FlatPaint or CurvePaint, depending on the rotation. Both draw in FCurrentColor, which font
 * changes and blink messages keep up to date. The labels share one BlinkList, created by a
 * constructor and deleted by the destructor that empties it.
 */
#include "styled_controls/RzLabel.h"

#include <cmath>
#include <numbers>

#include "framework/StdCtrls.h"
#include "framework/TypInfo.h"

namespace {

// Called from each constructor; the static flag lets only the first call register the properties.
void RegisterLabelProperties()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterOrdProperty<TRzLabel>(
        L"Transparent", tkEnumeration, [](TRzLabel* L) { return int64_t(L->Transparent()); },
        [](TRzLabel* L, int64_t V) { L->SetTransparent(V != 0); }, {L"False", L"True"});
    RegisterOrdProperty<TRzLabel>(
        L"FrameControllerNotifications", tkSet,
        [](TRzLabel* L) { return int64_t(L->FrameControllerNotifications()); },
        [](TRzLabel* L, int64_t V) {
            L->SetFrameControllerNotifications(TRzFrameControllerNotifications(V));
        });
}

// Thickness that one frame style takes from a side. The outer and inner frames are added up: outer
// fsStatus with a BevelWidth of 3 and inner fsFlat take 3 + 1 = 4 pixels.
int BorderInset(TFrameStyleEx Style, int BevelWidth)
{
    switch (Style) {
    case fsNone:
        return 0;
    case fsFlat:
        return 1;
    case fsStatus:
    case fsPopup:
        return BevelWidth;
    default:
        return 2;
    }
}

// An owned font handle selected into a DC for the scope, with the DC's text settings put back after.
class TSelectedFont {
public:
    // Selecting the font and setting the background mode both return the previous value, so the
    // old state is saved in the same step that changes it. The alignment and colour are only read
    // here; callers set them afterwards, and the destructor still puts the old ones back.
    TSelectedFont(HDC DC, HFONT Font, bool Owned)
        : FDC(DC), FFont(Font), FOwned(Owned), FOld(SelectObject(DC, Font)), FAlign(GetTextAlign(DC)),
          FColor(GetTextColor(DC)), FMode(SetBkMode(DC, TRANSPARENT))
    {
    }
    ~TSelectedFont()
    {
        SetBkMode(FDC, FMode);
        SetTextColor(FDC, FColor);
        SetTextAlign(FDC, FAlign);
        // The old font must go back in before the deletion below, because a GDI font should not be
        // deleted while it is selected into a DC.
        SelectObject(FDC, FOld);
        if (FOwned)
            DeleteObject(FFont);
    }
    // A copy would restore the DC twice and delete an owned font twice.
    TSelectedFont(const TSelectedFont&) = delete;
    TSelectedFont& operator=(const TSelectedFont&) = delete;

private:
    HDC FDC;
    HFONT FFont;
    // True hands FFont to this object for deletion; false is for handles that belong to a TFont.
    bool FOwned;
    HGDIOBJ FOld;
    UINT FAlign;
    COLORREF FColor;
    int FMode;
};

// A caption DrawTextLine lays out as DrawText does: one line, left to right, shortened at its end if at all.
bool OneLine(const String& Text, UINT Flags)
{
    return !(Flags & (DT_WORDBREAK | DT_RTLREADING | DT_PATH_ELLIPSIS)) &&
           Text.find_first_of(L"\t\r\n") == String::npos;
}

// Size of the string as one run in the selected font; it stays 0 x 0 if the call fails. Tabs are
// not expanded and an ampersand counts as a character.
TSize Extent(HDC DC, const String& S)
{
    SIZE s{0, 0};
    GetTextExtentPoint32W(DC, S.c_str(), int(S.size()), &s);
    return s;
}

// Reads the description of an unrotated copy of the font and builds a new one that differs only in
// its escapement, given in tenths of a degree. The intermediate font is freed here; the caller
// must delete the one returned.
HFONT FontWithEscapement(TFont* Font, int Tenths)
{
    HFONT base = CreateRotatedFont(Font, 0);
    LOGFONTW lf{};
    GetObjectW(base, sizeof(lf), &lf);
    DeleteObject(base);
    lf.lfEscapement = Tenths;
    return CreateFontIndirectW(&lf);
}

} // namespace

TRzLabel::TRzLabel(TComponent* AOwner) : TLabel(AOwner)
{
    RegisterLabelProperties();
    ControlStyle |= csOpaque;
    // Colour first, then the parent's colour: the parent-colour notification is not for us meanwhile.
    FInitColor = true;
    SetColor(clBtnFace);
    SetParentColor(true);
    FInitColor = false;
    // FFontColor is the colour to return to after a blink, FCurrentColor the one being painted;
    // they start out equal.
    FFontColor = FCurrentColor = Font()->Color();
    if (!BlinkList)
        BlinkList = new TRzBlinkingControlsList;
    BlinkList->Add(this);
}

// Leaves the frame controller and the blink list, so that neither keeps a pointer to a dead label.
// The list must be set to null after its deletion, since the next label constructed tests it to
// decide whether to create a new one.
TRzLabel::~TRzLabel()
{
    if (FFrameController)
        FFrameController->RemoveControl(this);
    if (BlinkList) {
        BlinkList->Remove(this);
        if (BlinkList->Count() == 0) {
            delete BlinkList;
            BlinkList = nullptr;
        }
    }
}

// --- properties -------------------------------------------------------------------------------------------

template <class T> void TRzLabel::SetLook(T& Field, T Value)
{
    // For properties that alter only the picture: an unchanged value costs no repaint.
    if (Field == Value)
        return;
    Field = Value;
    Invalidate();
}

// For properties that also alter how much room the borders take.
template <class T> void TRzLabel::SetBorder(T& Field, T Value)
{
    if (Field == Value)
        return;
    Field = Value;
    // The size follows the borders; without auto size nothing would repaint the new look.
    TRect before = BoundsRect();
    // Returns without doing anything if the label is not auto-sized or is still being read, in
    // which case the bounds compare equal below and the label is invalidated instead.
    AdjustBounds();
    if (BoundsRect() == before)
        Invalidate();
}

void TRzLabel::SetBlinkColor(TColor Value)
{
    SetLook(FBlinkColor, Value);
}
void TRzLabel::SetBorderColor(TColor Value)
{
    SetLook(FBorderColor, Value);
}
void TRzLabel::SetBorderHighlight(TColor Value)
{
    SetLook(FBorderHighlight, Value);
}
void TRzLabel::SetBorderShadow(TColor Value)
{
    SetLook(FBorderShadow, Value);
}
void TRzLabel::SetFlatColor(TColor Value)
{
    SetLook(FFlatColor, Value);
}
void TRzLabel::SetFlatColorAdjustment(int Value)
{
    SetLook(FFlatColorAdjustment, Value);
}
void TRzLabel::SetCenterPoint(TCenterPoint Value)
{
    SetLook(FCenterPoint, Value);
}
void TRzLabel::SetFlyByColor(TColor Value)
{
    SetLook(FFlyByColor, Value);
}
void TRzLabel::SetLightTextStyle(bool Value)
{
    SetLook(FLightTextStyle, Value);
}
void TRzLabel::SetTextMargin(int Value)
{
    SetLook(FTextMargin, Value);
}
void TRzLabel::SetTextStyle(TTextStyle Value)
{
    SetLook(FTextStyle, Value);
}
void TRzLabel::SetHighlightColor(TColor Value)
{
    SetLook(FHighlightColor, Value);
}
void TRzLabel::SetShadowColor(TColor Value)
{
    SetLook(FShadowColor, Value);
}
void TRzLabel::SetShadowDepth(int Value)
{
    SetLook(FShadowDepth, Value);
}
void TRzLabel::SetBevelWidth(int Value)
{
    SetBorder(FBevelWidth, Value);
}
void TRzLabel::SetBorderInner(TFrameStyleEx Value)
{
    SetBorder(FBorderInner, Value);
}
void TRzLabel::SetBorderOuter(TFrameStyleEx Value)
{
    SetBorder(FBorderOuter, Value);
}
void TRzLabel::SetBorderSides(TSides Value)
{
    SetBorder(FBorderSides, Value);
}
void TRzLabel::SetBorderWidth(int Value)
{
    SetBorder(FBorderWidth, Value);
}

// The interval belongs to the shared list, not to this label; 500 is reported if there is no list.
uint16_t TRzLabel::BlinkIntervalOff() const
{
    return BlinkList ? BlinkList->IntervalOff() : 500;
}

// Changes the interval for all labels on the list, and is ignored without one.
void TRzLabel::SetBlinkIntervalOff(uint16_t Value)
{
    if (BlinkList)
        BlinkList->SetIntervalOff(Value);
}

uint16_t TRzLabel::BlinkIntervalOn() const
{
    return BlinkList ? BlinkList->IntervalOn() : 500;
}

void TRzLabel::SetBlinkIntervalOn(uint16_t Value)
{
    if (BlinkList)
        BlinkList->SetIntervalOn(Value);
}

// Skipped while the label is being read, when the font may not have its final name yet; Loaded
// makes the check again.
void TRzLabel::ToTrueTypeIfRotated()
{
    // Only outline fonts can be written at an angle.
    if (!Reading() && !IsTrueTypeFont(Font()))
        Font()->SetName(L"Verdana");
}

void TRzLabel::SetAngle(int Value)
{
    // Brings any angle into 0 to 359, negative ones included: -90 gives -90 + 360 = 270, and 450
    // gives 90.
    FAngle = ((Value % 360) + 360) % 360;
    if (FAngle != 0)
        ToTrueTypeIfRotated();
    // FlatPaint turns text only under roFlat, so an angle on an unrotated label switches the
    // rotation on. A label already set to roCurve keeps it and uses the angle as the start of its
    // arc.
    if (FAngle != 0 && FRotation == roNone)
        FRotation = roFlat;
    // A turned caption needs a different box. The explicit repaint covers the case where the
    // bounds do not change.
    AdjustBounds();
    Repaint();
}

void TRzLabel::SetRotation(TRotation Value)
{
    if (Value == FRotation)
        return;
    FRotation = Value;
    if (Value != roNone)
        ToTrueTypeIfRotated();
    // Switching to roNone or roFlat drops the angle, while roCurve keeps it. Set the rotation
    // before the angle when leaving roCurve for roFlat. From roNone either order works:
    // SetAngle(45) has already chosen roFlat, so a later SetRotation(roFlat) returns early and 45
    // survives.
    if (Value == roNone || Value == roFlat)
        FAngle = 0;
    if (Value == roFlat)
        FCenterPoint = cpCenter;
    Invalidate();
}

void TRzLabel::SetBlinking(bool Value)
{
    if (Value == FBlinking)
        return;
    FBlinking = Value;
    // Switching off restores the font colour at once, in case the label was in its lit phase.
    // Switching on paints nothing; the next BlinkStateMessage does.
    if (!Value) {
        FBlinkState = bsOff;
        FCurrentColor = FFontColor;
        Repaint();
    }
}

void TRzLabel::SetCondenseCaption(TRzCondenseCaption Value)
{
    if (Value == FCondenseCaption)
        return;
    FCondenseCaption = Value;
    // An auto-sized label takes its width from the caption, which would defeat shortening the
    // caption to a given width.
    if (Value != ccNone)
        SetAutoSize(false);
    Invalidate();
}

void TRzLabel::SetFlyByEnabled(bool Value)
{
    if (Value == FFlyByEnabled)
        return;
    FFlyByEnabled = Value;
    // Only a hover in progress has a colour to give back.
    if (!Value && FHovering) {
        FHovering = false;
        Font()->SetColor(FOrigColor);
    }
}

void TRzLabel::SetFrameController(TRzFrameController* Value)
{
    RelinkFrameController(FFrameController, Value, this);
}

void TRzLabel::Notification(TComponent* AComponent, TOperation Operation)
{
    TLabel::Notification(AComponent, Operation);
    // Forgets a controller that is being destroyed; otherwise the destructor would call
    // RemoveControl on a dead object.
    if (Operation == opRemove && AComponent == FFrameController)
        FFrameController = nullptr;
}

void TRzLabel::FramingChanged()
{
    TakeControllerFraming(*this);
}

// --- messages ---------------------------------------------------------------------------------------------

void TRzLabel::BlinkStateChanged(TBlinkState State)
{
    FBlinkState = State;
    // Only the painting colour changes. The Font keeps its own colour, and FFontColor remains the
    // one to go back to.
    FCurrentColor = State == bsOn ? FBlinkColor : FFontColor;
    Repaint();
}

// Catches up on what ToTrueTypeIfRotated and the CM_FONTCHANGED handler skip while the label is
// being read.
void TRzLabel::Loaded()
{
    TLabel::Loaded();
    if (FRotation == roNone && FAngle != 0)
        FRotation = roFlat;
    if (FRotation != roNone)
        ToTrueTypeIfRotated();
    FFontColor = FCurrentColor = Font()->Color();
}

void TRzLabel::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case CM_FONTCHANGED:
        TLabel::Dispatch(M);
        if (!Reading()) {
            // The text is painted in FCurrentColor, not in the font's colour, so a new font colour
            // has to be copied here to show.
            if (!FBlinking)
                FFontColor = FCurrentColor = Font()->Color();
            // A font that cannot be turned cancels the angle here, whereas SetAngle and
            // SetRotation replace the font.
            if (FAngle != 0 && !IsTrueTypeFont(Font()))
                FAngle = 0;
        }
        return;
    case CM_TEXTCHANGED:
        TLabel::Dispatch(M);
        Repaint();
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        // Reacts only if LParam is zero or this label's address; a message about another control
        // goes to the base class without a colour change.
        if (M.LParam == 0 || M.LParam == LPARAM(this)) {
            // The FHovering test keeps a second enter message from saving the fly-by colour as the
            // original one.
            if (M.Msg == CM_MOUSEENTER && FFlyByEnabled && !FHovering) {
                FOrigColor = Font()->Color();
                FHovering = true;
                Font()->SetColor(FFlyByColor);
            } else if (M.Msg == CM_MOUSELEAVE && FFlyByEnabled && FHovering) {
                FHovering = false;
                Font()->SetColor(FOrigColor);
            }
        }
        TLabel::Dispatch(M);
        return;
    // Swallowed while the constructor sets its initial colours.
    case CM_PARENTCOLORCHANGED:
        if (!FInitColor)
            TLabel::Dispatch(M);
        return;
    case BlinkQueryMessage:
        M.Result = FBlinking ? 1 : 0;
        return;
    case BlinkStateMessage:
        // A state message that arrives after blinking was switched off must not bring the blink
        // colour back.
        if (FBlinking)
            BlinkStateChanged(TBlinkState(M.WParam));
        return;
    default:
        TLabel::Dispatch(M);
        return;
    }
}

// --- size -------------------------------------------------------------------------------------------------

TRect TRzLabel::InnerRect() const
{
    // FBorderWidth is taken off all four sides, the frame thickness only off those in
    // FBorderSides. With a width of 100, FBorderWidth 2 and a 1 pixel frame on the left alone, the
    // result runs from 3 to 98. A label smaller than its borders gives a negative size, which
    // AdjustBounds clamps to 0.
    TRect r(FBorderWidth, FBorderWidth, Width() - FBorderWidth, Height() - FBorderWidth);
    int inset = BorderInset(FBorderOuter, FBevelWidth) + BorderInset(FBorderInner, FBevelWidth);
    if (FBorderSides & sdLeft)
        r.left += inset;
    if (FBorderSides & sdTop)
        r.top += inset;
    if (FBorderSides & sdRight)
        r.right -= inset;
    if (FBorderSides & sdBottom)
        r.bottom -= inset;
    return r;
}

void TRzLabel::AdjustBounds()
{
    if (!AutoSize() || Reading())
        return;
    TRect inner = InnerRect();
    // With word wrap the present inner width is the limit at which lines break; DT_CALCRECT then
    // replaces the rectangle with the measured one.
    TRect r(0, 0, std::max<LONG>(inner.Width(), 0), std::max<LONG>(inner.Height(), 0));
    UINT flags = DT_CALCRECT | DT_EXPANDTABS | (WordWrap() ? DT_WORDBREAK : 0) |
                 (FCondenseCaption == ccAtEnd        ? DT_END_ELLIPSIS
                  : FCondenseCaption == ccWithinPath ? DT_PATH_ELLIPSIS
                                                     : 0);
    // A space stands in for an empty caption, so the label keeps the height of one line.
    String text = Caption().empty() ? String(L" ") : Caption();
    {
        HDC dc = MeasuringDC();
        TSelectedFont font(dc, Font()->Handle(), false);
        DrawTextW(dc, text.c_str(), int(text.size()), &r, flags);
        // One line is as wide as it is inked (see TextLineWidth).
        if (OneLine(text, flags))
            r.right = r.left + TextLineWidth(dc, text, ShowAccelChar() ? 0 : DT_NOPREFIX);
    }
    int w = r.Width(), h = r.Height();
    // Adds back what InnerRect and FlatPaint take off, so the text fits exactly once the label has
    // been resized.
    int inset = BorderInset(FBorderOuter, FBevelWidth) + BorderInset(FBorderInner, FBevelWidth);
    w += 2 * (FBorderWidth + FTextMargin) + (FBorderSides & sdLeft ? inset : 0) +
         (FBorderSides & sdRight ? inset : 0);
    h += 2 * (FBorderWidth + FTextMargin) + (FBorderSides & sdTop ? inset : 0) +
         (FBorderSides & sdBottom ? inset : 0);
    // The shadow falls to the right and below, and needs that much more room.
    if (FRotation == roNone && FTextStyle == tsShadow) {
        w += FShadowDepth;
        h += FShadowDepth;
    }
    if (FRotation == roFlat && FAngle != 0 && FAngle != 180) {
        if (FTextStyle == tsShadow) {
            w += FShadowDepth / 2;
            h += FShadowDepth / 2;
        }
        // Box around the turned text. At 30 degrees a 100 x 20 text needs 0.866 * 100 + 0.5 * 20 =
        // 97 wide and 0.5 * 100 + 0.866 * 20 = 67 high.
        double d = (FAngle % 90) * std::numbers::pi / 180;
        // The remainder is 0 for these two angles, so a quarter turn is added back: 100 x 20
        // becomes 20 x 100.
        if (FAngle == 90 || FAngle == 270)
            d += std::numbers::pi / 2;
        int rw = int(std::lround(std::cos(d) * w + std::sin(d) * h));
        int rh = int(std::lround(std::sin(d) * w + std::cos(d) * h));
        w = rw;
        h = rh;
    }
    // A right-justified label keeps its right edge. At Left 50 and Width 80, a new width of 100
    // moves it to 30, and the edge stays at 130.
    int left = Alignment() == taRightJustify ? Left() + Width() - w : Left();
    SetBounds(left, Top(), w, h);
}

// --- painting ---------------------------------------------------------------------------------------------

TPoint TRzLabel::AnchorPoint() const
{
    int w = Width(), h = Height(), bw = FBorderWidth;
    // Flat rotation turns about the middle of the label, whatever FCenterPoint says; the points
    // below serve as the centre of CurvePaint's arc.
    if (FRotation == roFlat)
        return TPoint(w / 2, h / 2);
    switch (FCenterPoint) {
    case cpUpperLeft:
        return TPoint(bw, bw);
    case cpUpperCenter:
        return TPoint(w / 2, bw);
    case cpUpperRight:
        return TPoint(w, bw);
    case cpLeftCenter:
        return TPoint(bw, h / 2);
    case cpRightCenter:
        return TPoint(w - bw, h / 2);
    case cpLowerLeft:
        return TPoint(bw, h - bw);
    case cpLowerCenter:
        return TPoint(w / 2, h - bw);
    case cpLowerRight:
        return TPoint(w - bw, h - bw);
    default:
        return TPoint(w / 2, h / 2);
    }
}

void TRzLabel::Paint()
{
    TCanvas* c = Canvas();
    TRect inner(0, 0, Width(), Height());
    // Without a parent the label's own colour stands in for the parent's.
    TColor parentColor = Parent() ? Parent()->Color() : Color();
    PaintPanelBorder(c, inner, FBorderOuter, FBorderInner, FBorderWidth, FBorderSides, FBevelWidth,
                     FBorderColor, FBorderHighlight, FBorderShadow, FFlatColor, FFlatColorAdjustment, Color(),
                     parentColor, Transparent());
    c->Brush()->SetColor(Color());
    // A transparent label leaves its interior unfilled, so that what lies beneath stays visible.
    if (!Transparent()) {
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(inner);
    }
    c->Brush()->SetStyle(bsClear);
    if (FRotation == roCurve)
        CurvePaint();
    else
        FlatPaint(inner);
}

// Works out a position for the text, selects the font, then draws the caption once per layer.
// Under roFlat the position is the point p, written with ExtTextOutW; otherwise it is the
// rectangle r, laid out by DrawTextLine or DrawTextW. The argument is ignored, as InnerRect
// supplies the area.
void TRzLabel::FlatPaint(const TRect&)
{
    String text = Caption();
    if (text.empty())
        return;
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    HDC dc = c->Handle();
    TRect r = InnerRect();
    r = TRect(r.left + FTextMargin, r.top + FTextMargin, r.right - FTextMargin, r.bottom - FTextMargin);

    // Right-to-left reading mirrors the alignment and lays the text out from the right.
    const bool rtl = UseRightToLeftReading();
    TAlignment alignment = Alignment();
    if (rtl && alignment != taCenter)
        alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    UINT flags = DT_EXPANDTABS;
    flags |= alignment == taCenter ? DT_CENTER : alignment == taRightJustify ? DT_RIGHT : DT_LEFT;
    if (rtl)
        flags |= DT_RTLREADING;
    if (WordWrap())
        flags |= DT_WORDBREAK;
    if (!ShowAccelChar())
        flags |= DT_NOPREFIX;
    flags |= FCondenseCaption == ccAtEnd        ? DT_END_ELLIPSIS
             : FCondenseCaption == ccWithinPath ? DT_PATH_ELLIPSIS
                                                : 0;

    TPoint p = AnchorPoint();
    // Under roFlat the shadow depth is split between the layers: with a depth of 4, e is 2, so the
    // shadow goes 2 pixels down and right of p and the text 2 up and left.
    int e = FTextStyle == tsShadow ? FShadowDepth / 2 : 0;
    HFONT font = Font()->Handle();
    bool owned = false;
    UINT align = TA_TOP | TA_LEFT;
    if (FRotation == roFlat) {
        TSize pp, tw;
        {
            // Measured with the unrotated font; this scope must end before the turned font is
            // selected below.
            TSelectedFont measure(dc, font, false);
            pp = Extent(dc, L"Pp");
            tw = Extent(dc, text);
            // Placed by the width the line is inked at.
            tw.cx = TextLineWidth(dc, text, DT_NOPREFIX);
        }
        // Direction at right angles to the text. Moving p along it by q, a quarter of the line
        // height, puts the baseline below the anchor as seen by the reader, so the glyphs sit
        // about centred on it. At 90 degrees the cosine is -1, and p moves q pixels to the right.
        double a = FAngle * std::numbers::pi / 180 + std::numbers::pi / 2;
        double q = pp.cy / 4.0;
        int w = tw.cx, t = pp.cy + e, f = w + e;
        bool centred = alignment == taCenter, right = alignment == taRightJustify;
        switch (FAngle) {
        // The added e cancels the -e of the text layer: with r.left 2 and e 2, p.x is 4 and
        // shadowed text starts at 2.
        case 0:
            if (centred)
                align = TA_TOP | TA_CENTER;
            else if (right)
                p.x = r.right - w - 2 * e;
            else
                p.x = r.left + e;
            p.y -= t / 2;
            break;
        // The text runs upwards from p.y, so left alignment starts at the bottom edge. Centred
        // with r.bottom 100 and f 40, it starts at 100 - 60 / 2 = 70 and ends near 30.
        case 90:
            p.x -= int(std::lround(std::cos(a) * q));
            p.y = centred ? r.bottom - (r.bottom - f) / 2 : right ? r.top + e + f : r.bottom - e;
            align = TA_BASELINE | TA_LEFT;
            break;
        // The text runs leftwards from p.x, so left alignment starts at the right edge. Upside
        // down, the glyphs hang below their baseline, which therefore goes above the centre.
        case 180:
            p.x = centred ? r.right - (r.right - f) / 2 : right ? r.left + f : r.right - e;
            p.y -= t / 4;
            align = TA_BASELINE | TA_LEFT;
            break;
        // The text runs downwards, so left alignment starts at the top edge.
        case 270:
            p.x -= int(std::lround(std::cos(a) * q));
            p.y = centred ? (r.bottom - f) / 2 : right ? r.bottom - f - e : r.top + e;
            align = TA_BASELINE | TA_LEFT;
            break;
        // At other angles the text is centred on the anchor and the alignment is not used.
        default:
            p.x -= int(std::lround(std::cos(a) * q));
            p.y += int(std::lround(std::sin(a) * q));
            align = TA_CENTER | TA_BASELINE;
            break;
        }
        font = CreateRotatedFont(Font(), FAngle);
        // The turned font was created for this call, so TSelectedFont has to delete it.
        owned = true;
    } else if (Layout() != tlTop) {
        TRect calc = r;
        {
            TSelectedFont measure(dc, font, false);
            DrawTextW(dc, text.c_str(), int(text.size()), &calc, flags | DT_CALCRECT);
        }
        // DrawTextW places wrapped text only from the top, so the rectangle itself is moved. In a
        // height of 60, text 20 high leaves 40: tlCenter moves it by 20, tlBottom by 40.
        int offset = r.Height() - calc.Height();
        r.Offset(0, Layout() == tlCenter ? offset / 2 : offset);
    }
    // Text set against the right or bottom edge moves inwards by the shadow depth, leaving room
    // for the shadow beside it.
    if (FRotation != roFlat && FTextStyle == tsShadow) {
        if (alignment == taRightJustify)
            r.Offset(-FShadowDepth, 0);
        if (Layout() == tlBottom)
            r.Offset(0, -FShadowDepth);
    }

    TSelectedFont selected(dc, font, owned);
    // Must follow the construction of `selected`, which has saved the old alignment for its
    // destructor to restore.
    SetTextAlign(dc, align);
    const TRect clip = r;
    // Draws the whole caption once, moved by DX, DY, in one colour. Later calls cover earlier
    // ones, so effect layers come first and the text last.
    auto put = [&](int DX, int DY, TColor Color) {
        SetTextColor(dc, ColorToColorRef(Color));
        if (FRotation == roFlat) {
            ExtTextOutW(dc, p.x + DX, p.y + DY, ETO_CLIPPED | (rtl ? ETO_RTLREADING : 0), &clip, text.c_str(),
                        UINT(text.size()), nullptr);
        } else {
            TRect moved = r;
            moved.Offset(DX, DY);
            // One line goes at the advances AdjustBounds sized the label by.
            if (FRotation != roNone || !OneLine(text, flags) ||
                !DrawTextLine(dc, text, moved, flags | DT_SINGLELINE))
                DrawTextW(dc, text.c_str(), int(text.size()), &moved, flags);
        }
    };
    // A disabled label gets a single grey layer without any text style.
    if (!Enabled()) {
        put(0, 0, clGrayText);
        return;
    }
    switch (FTextStyle) {
    case tsRaised:
        // FLightTextStyle leaves out the dark layer and keeps only the highlight.
        if (!FLightTextStyle)
            put(1, 1, FShadowColor);
        put(-1, -1, FHighlightColor);
        break;
    case tsRecessed:
        put(1, 1, FHighlightColor);
        if (!FLightTextStyle)
            put(-1, -1, FShadowColor);
        break;
    case tsShadow:
        if (FRotation == roFlat)
            put(e, e, FShadowColor);
        else
            put(FShadowDepth, FShadowDepth, FShadowColor);
        break;
    default:
        break;
    }
    if (FRotation == roFlat && FTextStyle == tsShadow)
        put(-e, -e, FCurrentColor);
    else
        put(0, 0, FCurrentColor);
}

// Writes the caption one character at a time along an ellipse around AnchorPoint, each in a font
// turned to its place on the arc.
void TRzLabel::CurvePaint()
{
    String text = Caption();
    int a = 2 * FBorderWidth;
    int rx, ry;
    // The radii reach from the anchor to the label's edges, less the border allowance: a centre in
    // the middle of the top or bottom side has half the width beside it and the full height above
    // or below, and a corner has both in full.
    switch (FCenterPoint) {
    case cpUpperCenter:
    case cpLowerCenter:
        rx = Width() / 2 - a, ry = Height() - a;
        break;
    case cpLeftCenter:
    case cpRightCenter:
        rx = Width() - a, ry = Height() / 2 - a;
        break;
    case cpCenter:
        rx = Width() / 2 - a, ry = Height() / 2 - a;
        break;
    default:
        rx = Width() - a, ry = Height() - a;
        break;
    }
    // A label no wider than its borders has no arc to write on.
    if (rx <= 0 || text.empty())
        return;
    HDC dc = Canvas()->Handle();
    TPoint p = AnchorPoint();
    int th, ww;
    {
        TSelectedFont measure(dc, Font()->Handle(), false);
        th = Extent(dc, L"Yy").cy;
        ww = Extent(dc, L"w").cx;
    }
    // Angle of the current character in radians, where 0 is straight above the anchor and positive
    // values lie to the left.
    double b = FAngle * std::numbers::pi / 180;
    for (wchar_t ch : text) {
        // The line height is taken off the radii to keep the glyphs inside the edge. With the
        // anchor at 100, 100, both radii 90 and th 16, angle 0 gives 100, 26 and 90 degrees gives
        // 26, 100.
        int x = p.x - int(std::lround((rx - th) * std::sin(b)));
        int y = p.y - int(std::lround((ry - th) * std::cos(b)));
        // Radians become tenths of a degree: half of pi gives 900. The font is owned by this
        // object and freed at the end of each pass.
        TSelectedFont font(dc, FontWithEscapement(Font(), int(std::lround(b * 1800 / std::numbers::pi))),
                           true);
        SetTextAlign(dc, TA_CENTER | TA_BASELINE);
        auto put = [&](int DX, int DY, TColor Color) {
            SetTextColor(dc, ColorToColorRef(Color));
            TextOutW(dc, x + DX, y + DY, &ch, 1);
        };
        if (Enabled()) {
            switch (FTextStyle) {
            case tsRaised:
                if (!FLightTextStyle)
                    put(1, 1, FShadowColor);
                put(-1, -1, FHighlightColor);
                break;
            case tsRecessed:
                put(1, 1, FHighlightColor);
                if (!FLightTextStyle)
                    put(-1, -1, FShadowColor);
                break;
            case tsShadow:
                put(FShadowDepth, FShadowDepth, FShadowColor);
                break;
            default:
                break;
            }
            put(0, 0, FCurrentColor);
        } else {
            // Disabled text looks engraved here: a light copy one pixel down and right under a
            // dark one.
            put(1, 1, clBtnHighlight);
            put(0, 0, clBtnShadow);
        }
        // Steps clockwise by the width of a "w" plus 2 pixels, whatever the character just
        // written. With ww 12 and rx 140 that is 14 / 140 = 0.1 radians, or about 5.7 degrees.
        b -= (ww + 2) / double(rx);
    }
}
