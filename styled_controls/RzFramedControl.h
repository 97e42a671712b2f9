#pragma once
// The frame piece that the framed edit and the styled combo box stand on (TRzFramedControl, between the
// framework's control and the styled one): the colour that follows the state, the frame's and the flat
// button's settings, the hot state, and the link to a frame controller that pushes its settings in.

#include "framework/StdCtrls.h"
#include "styled_controls/RzCommon.h"

template <class TBase> class TRzFramedControl : public TBase {
public:
    explicit TRzFramedControl(TComponent* AOwner);
    ~TRzFramedControl() override;

    TColor DisabledColor() const { return FDisabledColor; }
    virtual void SetDisabledColor(TColor Value);
    TColor FocusColor() const { return FFocusColor; }
    virtual void SetFocusColor(TColor Value);
    TColor ReadOnlyColor() const { return FReadOnlyColor; }
    virtual void SetReadOnlyColor(TColor Value);
    bool ReadOnlyColorOnFocus() const { return FReadOnlyColorOnFocus; }
    void SetReadOnlyColorOnFocus(bool Value);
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
    TRzFrameController* FrameController() const { return FFrameController; }
    virtual void SetFrameController(TRzFrameController* Value);
    TRzFrameControllerNotifications FrameControllerNotifications() const
    {
        return FFrameControllerNotifications;
    }
    void SetFrameControllerNotifications(TRzFrameControllerNotifications Value)
    {
        FFrameControllerNotifications = Value;
    }
    bool FlatButtons() const { return FFlatButtons; }
    virtual void SetFlatButtons(bool Value);
    TColor FlatButtonColor() const { return FFlatButtonColor; }
    virtual void SetFlatButtonColor(TColor Value);

    virtual bool UseThemes() const;
    // Focused or under the mouse, as the frame sees it.
    bool Hot() const { return FInControl || FOverControl; }

protected:
    void Loaded() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void CMColorChanged(TMessage& Message) override;
    void CMEnabledChanged(TMessage& Message) override;
    void CMMouseEnter(TMessage& Message) override;
    void CMMouseLeave(TMessage& Message) override;

    virtual void UpdateColors();
    // Focus (ViaMouse false) or the mouse (true) came or went: the control shows its hot state.
    virtual void UpdateFrame(bool ViaMouse, bool Value) = 0;
    // A frame setting changed; the control paints its frame again.
    virtual void RepaintFrame() = 0;
    // A flat-button setting changed; the control paints its drop-down button again.
    virtual void RepaintButton() = 0;
    virtual bool IsReadOnly() const = 0;
    // The mouse left the control's window but is still over a part of the control.
    virtual bool MouseStillOver() const { return false; }
    // The colour the state asks for (the choice UpdateColors makes).
    TColor StateColor() const;
    bool Loading() const { return this->ComponentState() & csLoading; }

    bool FInControl = false;
    bool FOverControl = false;
    bool FUpdatingColor = false;
    TColor FDisabledColor = clBtnFace;
    TColor FFocusColor = clWindow;
    // The colour the user set: the state colour when no other state applies.
    TColor FNormalColor = clWindow;
    TColor FReadOnlyColor = clInfoBk;
    bool FReadOnlyColorOnFocus = false;
    TColor FFrameColor = clBtnShadow;
    TColor FFrameHotColor = clBtnShadow;
    TRzFrameController* FFrameController = nullptr;
    TRzFrameControllerNotifications FFrameControllerNotifications = fccAll;
    bool FFrameHotTrack = false;
    TFrameStyle FFrameHotStyle = fsFlatBold;
    TSides FFrameSides = sdAllSides;
    TFrameStyle FFrameStyle = fsFlat;
    bool FFrameVisible = false;
    TFramingPreference FFramingPreference = fpXPThemes;
    bool FFlatButtons = false;
    TColor FFlatButtonColor = clBtnFace;
};

extern template class TRzFramedControl<TCustomEdit>;
extern template class TRzFramedControl<TComboBox>;
