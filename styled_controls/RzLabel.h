/*
 * Declares the state and entry points of the label: inline getters read private fields, and the
 * out-of-line setters come with two private templates, SetLook and SetBorder, which take a field
 * by reference together with its new value. Painting starts at Paint, with FlatPaint and
 * CurvePaint as private helpers, and the colour to draw with is held in FCurrentColor. Framing can
 * be set property by property or come from a linked frame controller, which reaches the label
 * through FramingChanged. The blink intervals have no field here because they belong to the shared
 * timer.
 */
#pragma once
// The caption control of the chart legends and counters: a label with frame-style borders, raised,
// recessed or shadowed text, text at any angle or along an arc around a chosen point, blinking between its
// font colour and a blink colour on the shared blink timer, a hover colour and ellipsis condensing.

#include "framework/StdCtrls.h"
#include "styled_controls/RzCommon.h"

enum TRotation { roNone, roFlat, roCurve };
// Listed row by row from the top left, so the ordinal is row * 3 + column: cpRightCenter is 1 * 3
// + 2 = 5. Keep the order if anything works with the ordinals.
enum TCenterPoint {
    cpUpperLeft,
    cpUpperCenter,
    cpUpperRight,
    cpLeftCenter,
    cpCenter,
    cpRightCenter,
    cpLowerLeft,
    cpLowerCenter,
    cpLowerRight
};
enum TRzCondenseCaption { ccNone, ccAtEnd, ccWithinPath };

class TRzLabel : public TLabel, public IFramingChangedNotify {
public:
    explicit TRzLabel(TComponent* AOwner);
    ~TRzLabel() override;

    void AdjustBounds() override;
    void FramingChanged() override;

    int Angle() const { return FAngle; }
    virtual void SetAngle(int Value);
    TColor BlinkColor() const { return FBlinkColor; }
    virtual void SetBlinkColor(TColor Value);
    bool Blinking() const { return FBlinking; }
    virtual void SetBlinking(bool Value);
    // Shared by all labels: they are the blink timer's.
    uint16_t BlinkIntervalOff() const;
    void SetBlinkIntervalOff(uint16_t Value);
    uint16_t BlinkIntervalOn() const;
    void SetBlinkIntervalOn(uint16_t Value);
    int BevelWidth() const { return FBevelWidth; }
    virtual void SetBevelWidth(int Value);
    TColor BorderColor() const { return FBorderColor; }
    virtual void SetBorderColor(TColor Value);
    TFrameStyleEx BorderInner() const { return FBorderInner; }
    virtual void SetBorderInner(TFrameStyleEx Value);
    TFrameStyleEx BorderOuter() const { return FBorderOuter; }
    virtual void SetBorderOuter(TFrameStyleEx Value);
    TSides BorderSides() const { return FBorderSides; }
    virtual void SetBorderSides(TSides Value);
    TColor BorderHighlight() const { return FBorderHighlight; }
    virtual void SetBorderHighlight(TColor Value);
    TColor BorderShadow() const { return FBorderShadow; }
    virtual void SetBorderShadow(TColor Value);
    int BorderWidth() const { return FBorderWidth; }
    virtual void SetBorderWidth(int Value);
    TRzCondenseCaption CondenseCaption() const { return FCondenseCaption; }
    virtual void SetCondenseCaption(TRzCondenseCaption Value);
    TColor FlatColor() const { return FFlatColor; }
    virtual void SetFlatColor(TColor Value);
    int FlatColorAdjustment() const { return FFlatColorAdjustment; }
    virtual void SetFlatColorAdjustment(int Value);
    TRzFrameController* FrameController() const { return FFrameController; }
    virtual void SetFrameController(TRzFrameController* Value);
    TRzFrameControllerNotifications FrameControllerNotifications() const
    {
        return FFrameControllerNotifications;
    }
    // Stores the set and does nothing else: no repaint, and nothing is fetched from the controller
    // at that moment.
    void SetFrameControllerNotifications(TRzFrameControllerNotifications Value)
    {
        FFrameControllerNotifications = Value;
    }
    TCenterPoint CenterPoint() const { return FCenterPoint; }
    virtual void SetCenterPoint(TCenterPoint Value);
    TColor FlyByColor() const { return FFlyByColor; }
    virtual void SetFlyByColor(TColor Value);
    bool FlyByEnabled() const { return FFlyByEnabled; }
    virtual void SetFlyByEnabled(bool Value);
    bool LightTextStyle() const { return FLightTextStyle; }
    virtual void SetLightTextStyle(bool Value);
    TRotation Rotation() const { return FRotation; }
    virtual void SetRotation(TRotation Value);
    int TextMargin() const { return FTextMargin; }
    virtual void SetTextMargin(int Value);
    TTextStyle TextStyle() const { return FTextStyle; }
    virtual void SetTextStyle(TTextStyle Value);
    TColor HighlightColor() const { return FHighlightColor; }
    virtual void SetHighlightColor(TColor Value);
    TColor ShadowColor() const { return FShadowColor; }
    virtual void SetShadowColor(TColor Value);
    int ShadowDepth() const { return FShadowDepth; }
    virtual void SetShadowDepth(int Value);

    // The colour the text is drawn in now (the font colour, or the blink colour in the blink-on phase).
    TColor CurrentColor() const { return FCurrentColor; }
    // The current phase, which starts as bsOff; Blinking() tells instead whether blinking is
    // switched on.
    TBlinkState BlinkState() const { return FBlinkState; }

protected:
    void Paint() override;
    void Dispatch(TMessage& Message) override;
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // The rectangle inside the borders and the border width.
    TRect InnerRect() const;
    virtual void BlinkStateChanged(TBlinkState State);

private:
    // Befriended for any T, so the template can reach the private framing fields directly instead
    // of going through the virtual setters.
    template <class T> friend void TakeControllerFraming(T& C);

    void FlatPaint(const TRect& Inner);
    // Takes no rectangle, unlike FlatPaint, so its geometry has to come from the label's own
    // state, as AnchorPoint's does.
    void CurvePaint();
    TPoint AnchorPoint() const;
    // Either flag is enough. It covers the time when properties arrive from a stream and the
    // label's state may still be incomplete.
    bool Reading() const { return ComponentState() & (csLoading | csReading); }
    // GDI can turn TrueType fonts to any angle but not raster fonts, so rotation depends on the
    // kind of font in use.
    void ToTrueTypeIfRotated();
    // T is deduced from both arguments, so field and value must have the same type: an int field
    // with a long value does not compile instead of being converted.
    template <class T> void SetLook(T& Field, T Value);
    template <class T> void SetBorder(T& Field, T Value);

    int FAngle = 0;
    TColor FBlinkColor = clHighlight;
    TBlinkState FBlinkState = bsOff;
    bool FBlinking = false;
    int FBevelWidth = 1;
    TFrameStyleEx FBorderInner = fsNone;
    TFrameStyleEx FBorderOuter = fsNone;
    TSides FBorderSides = sdAllSides;
    TColor FBorderColor = clBtnFace;
    TColor FBorderHighlight = clBtnHighlight;
    TColor FBorderShadow = clBtnShadow;
    int FBorderWidth = 0;
    TColor FFlatColor = clBtnShadow;
    int FFlatColorAdjustment = 30;
    // Starts equal to FOrigColor and FCurrentColor, so the three agree before any blinking or
    // hovering begins.
    TColor FFontColor = clWindowText;
    // Null while no controller is linked.
    TRzFrameController* FFrameController = nullptr;
    TRzFrameControllerNotifications FFrameControllerNotifications = fccAll;
    TCenterPoint FCenterPoint = cpCenter;
    TColor FOrigColor = clWindowText;
    bool FHovering = false;
    bool FInitColor = false;
    bool FFlyByEnabled = false;
    TColor FFlyByColor = clHighlight;
    bool FLightTextStyle = false;
    TTextStyle FTextStyle = tsNormal;
    TRotation FRotation = roNone;
    // The text's own highlight and shadow pair. It starts from the same system colours as the
    // border pair but is stored apart, so the two can differ.
    TColor FHighlightColor = clBtnHighlight;
    TColor FShadowColor = clBtnShadow;
    int FShadowDepth = 2;
    int FTextMargin = 0;
    TRzCondenseCaption FCondenseCaption = ccNone;
    TColor FCurrentColor = clWindowText;
};
