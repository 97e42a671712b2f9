// The frame piece of the framed edit and the styled combo box: state colours, frame and flat-button settings,
// hot state and the frame controller's link, made once for each of the two framework controls.

#include "styled_controls/RzFramedControl.h"

#include "framework/TypInfo.h"

namespace {

// Holds a flag true for the length of a scope and clears it on the way out, also when an exception
// leaves the scope. It writes false and doesn't restore the earlier value, so scopes on the same
// flag must not nest: the inner one would end the outer one's protection.
class TFlagScope {
public:
    explicit TFlagScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};

// The frame controller writes the settings by name; only those every framed control publishes are listed
// (the combo box adds its flat button's).
template <class C> void RegisterFramingProperties()
{
    // A static in a function template exists once per C, so the edit's and the combo box's
    // instantiations each register their own list, once.
    static bool done = false;
    if (done)
        return;
    done = true;
    const std::vector<String> boolNames{L"False", L"True"};
    RegisterOrdProperty<C>(
        L"FrameControllerNotifications", tkSet,
        [](C* F) { return int64_t(F->FrameControllerNotifications()); },
        [](C* F, int64_t V) { F->SetFrameControllerNotifications(TRzFrameControllerNotifications(V)); });
    RegisterOrdProperty<C>(
        L"FocusColor", tkInteger, [](C* F) { return int64_t(F->FocusColor()); },
        [](C* F, int64_t V) { F->SetFocusColor(TColor(V)); });
    RegisterOrdProperty<C>(
        L"DisabledColor", tkInteger, [](C* F) { return int64_t(F->DisabledColor()); },
        [](C* F, int64_t V) { F->SetDisabledColor(TColor(V)); });
    RegisterOrdProperty<C>(
        L"ReadOnlyColor", tkInteger, [](C* F) { return int64_t(F->ReadOnlyColor()); },
        [](C* F, int64_t V) { F->SetReadOnlyColor(TColor(V)); });
    RegisterOrdProperty<C>(
        L"ReadOnlyColorOnFocus", tkEnumeration, [](C* F) { return int64_t(F->ReadOnlyColorOnFocus()); },
        [](C* F, int64_t V) { F->SetReadOnlyColorOnFocus(V != 0); }, boolNames);
    RegisterOrdProperty<C>(
        L"FrameColor", tkInteger, [](C* F) { return int64_t(F->FrameColor()); },
        [](C* F, int64_t V) { F->SetFrameColor(TColor(V)); });
    RegisterOrdProperty<C>(
        L"FrameHotColor", tkInteger, [](C* F) { return int64_t(F->FrameHotColor()); },
        [](C* F, int64_t V) { F->SetFrameHotColor(TColor(V)); });
    RegisterOrdProperty<C>(
        L"FrameHotTrack", tkEnumeration, [](C* F) { return int64_t(F->FrameHotTrack()); },
        [](C* F, int64_t V) { F->SetFrameHotTrack(V != 0); }, boolNames);
    RegisterOrdProperty<C>(
        L"FrameHotStyle", tkEnumeration, [](C* F) { return int64_t(F->FrameHotStyle()); },
        [](C* F, int64_t V) { F->SetFrameHotStyle(TFrameStyle(V)); });
    RegisterOrdProperty<C>(
        L"FrameSides", tkSet, [](C* F) { return int64_t(F->FrameSides()); },
        [](C* F, int64_t V) { F->SetFrameSides(TSides(V)); });
    RegisterOrdProperty<C>(
        L"FrameStyle", tkEnumeration, [](C* F) { return int64_t(F->FrameStyle()); },
        [](C* F, int64_t V) { F->SetFrameStyle(TFrameStyle(V)); });
    // SetFrameVisible is virtual, so a write by name also reaches an override such as the one in
    // TRzCustomEdit.
    RegisterOrdProperty<C>(
        L"FrameVisible", tkEnumeration, [](C* F) { return int64_t(F->FrameVisible()); },
        [](C* F, int64_t V) { F->SetFrameVisible(V != 0); }, boolNames);
    RegisterOrdProperty<C>(
        L"FramingPreference", tkEnumeration, [](C* F) { return int64_t(F->FramingPreference()); },
        [](C* F, int64_t V) { F->SetFramingPreference(TFramingPreference(V)); });
}

} // namespace

template <class TBase> TRzFramedControl<TBase>::TRzFramedControl(TComponent* AOwner) : TBase(AOwner)
{
    // Runs for each new control, but only the first of each instantiation gets past the done flag.
    RegisterFramingProperties<TRzFramedControl>();
}

template <class TBase> TRzFramedControl<TBase>::~TRzFramedControl()
{
    // The link is already null here if the controller was removed first, because Notification
    // clears it.
    if (FFrameController)
        FFrameController->RemoveControl(this);
}

template <class TBase> void TRzFramedControl<TBase>::Loaded()
{
    // UpdateColors does nothing while csLoading is set, so it comes after the base's Loaded. The
    // frame then starts in its state without focus.
    TBase::Loaded();
    UpdateColors();
    UpdateFrame(false, false);
}

template <class TBase>
void TRzFramedControl<TBase>::Notification(TComponent* AComponent, TOperation Operation)
{
    TBase::Notification(AComponent, Operation);
    // The pointer is not owned. Left in place after the controller is gone, it would be used by
    // the destructor.
    if (Operation == opRemove && AComponent == FFrameController)
        FFrameController = nullptr;
}

template <class TBase> bool TRzFramedControl<TBase>::UseThemes() const
{
    return FFramingPreference == fpXPThemes && ThemesActive();
}

// --- colours ----------------------------------------------------------------------------------------------

template <class TBase> TColor TRzFramedControl<TBase>::StateColor() const
{
    // The order of the tests is the precedence: disabled, focused, read-only, normal. With the
    // default colours a read-only control shows clInfoBk, turns clWindow when it gets the focus,
    // and keeps clInfoBk there only if FReadOnlyColorOnFocus is set.
    if (!this->Enabled())
        return FDisabledColor;
    if (FInControl)
        return IsReadOnly() && FReadOnlyColorOnFocus ? FReadOnlyColor : FFocusColor;
    if (IsReadOnly())
        return FReadOnlyColor;
    return FNormalColor;
}

template <class TBase> void TRzFramedControl<TBase>::UpdateColors()
{
    // Colours set during loading are only stored; Loaded applies the resulting state colour once.
    if (Loading())
        return;
    // Tells CMColorChanged that this change comes from the state. Without it, disabling the
    // control would record FDisabledColor as the normal colour, and enabling it again could not
    // bring the old one back.
    TFlagScope updating(FUpdatingColor);
    this->SetColor(StateColor());
}

template <class TBase> void TRzFramedControl<TBase>::CMColorChanged(TMessage& M)
{
    if (!FUpdatingColor) {
        // The user (or the parent's colour) set it: that is the colour of the normal state from now on.
        if (FFocusColor == FNormalColor)
            FFocusColor = this->Color();
        FNormalColor = this->Color();
    }
    TBase::CMColorChanged(M);
}

template <class TBase> void TRzFramedControl<TBase>::CMEnabledChanged(TMessage& M)
{
    TBase::CMEnabledChanged(M);
    UpdateColors();
}

template <class TBase> void TRzFramedControl<TBase>::SetDisabledColor(TColor Value)
{
    FDisabledColor = Value;
    // In another state the new colour is just kept, and StateColor picks it up when that state is
    // entered.
    if (!this->Enabled())
        UpdateColors();
}

template <class TBase> void TRzFramedControl<TBase>::SetFocusColor(TColor Value)
{
    FFocusColor = Value;
    if (FInControl)
        UpdateColors();
}

template <class TBase> void TRzFramedControl<TBase>::SetReadOnlyColor(TColor Value)
{
    FReadOnlyColor = Value;
    // UpdateColors still makes the choice: a focused read-only control keeps FFocusColor unless
    // FReadOnlyColorOnFocus is set.
    if (IsReadOnly())
        UpdateColors();
}

template <class TBase> void TRzFramedControl<TBase>::SetReadOnlyColorOnFocus(bool Value)
{
    if (Store(FReadOnlyColorOnFocus, Value))
        UpdateColors();
}

// --- frame and hot state ----------------------------------------------------------------------------------

// OnMouseEnter and OnMouseLeave may free the control: its frame is then nobody's business.
template <class TBase> void TRzFramedControl<TBase>::CMMouseEnter(TMessage& M)
{
    // The watch has to exist before the base call, which is where the handler can run.
    TFreeWatch self(this);
    TBase::CMMouseEnter(M);
    // A non-zero LParam that names another control leaves this frame alone.
    if (!self.Gone() && (M.LParam == 0 || M.LParam == LPARAM(this)))
        UpdateFrame(true, true);
}

template <class TBase> void TRzFramedControl<TBase>::CMMouseLeave(TMessage& M)
{
    TFreeWatch self(this);
    TBase::CMMouseLeave(M);
    // Gone must be tested first, since MouseStillOver is a virtual call on this object. While it
    // returns true, the frame stays hot although the window has been left.
    if (!self.Gone() && (M.LParam == 0 || M.LParam == LPARAM(this)) && !MouseStillOver())
        UpdateFrame(true, false);
}

template <class TBase> void TRzFramedControl<TBase>::SetFrameColor(TColor Value)
{
    if (Store(FFrameColor, Value))
        RepaintFrame();
}

template <class TBase> void TRzFramedControl<TBase>::SetFrameHotColor(TColor Value)
{
    if (Store(FFrameHotColor, Value))
        RepaintFrame();
}

template <class TBase> void TRzFramedControl<TBase>::SetFrameHotStyle(TFrameStyle Value)
{
    if (Store(FFrameHotStyle, Value))
        RepaintFrame();
}

template <class TBase> void TRzFramedControl<TBase>::SetFrameSides(TSides Value)
{
    if (Store(FFrameSides, Value))
        RepaintFrame();
}

template <class TBase> void TRzFramedControl<TBase>::SetFrameStyle(TFrameStyle Value)
{
    if (Store(FFrameStyle, Value))
        RepaintFrame();
}

template <class TBase> void TRzFramedControl<TBase>::SetFrameVisible(bool Value)
{
    if (Store(FFrameVisible, Value))
        RepaintFrame();
}

template <class TBase> void TRzFramedControl<TBase>::SetFramingPreference(TFramingPreference Value)
{
    // A change to fpXPThemes is stored without asking for a repaint here.
    if (Store(FFramingPreference, Value) && Value == fpCustomFraming)
        RepaintFrame();
}

template <class TBase> void TRzFramedControl<TBase>::SetFrameHotTrack(bool Value)
{
    FFrameHotTrack = Value;
    // Hot tracking needs a frame to show, so turning it on makes the frame visible on all sides.
    // Turning it off leaves both settings as they are.
    if (Value) {
        SetFrameVisible(true);
        // During loading the sides are left alone, so a FrameSides value already read is not
        // overwritten by the order in which the settings arrive.
        if (!Loading())
            SetFrameSides(sdAllSides);
    }
    RepaintFrame();
    this->Invalidate();
}

template <class TBase> void TRzFramedControl<TBase>::SetFrameController(TRzFrameController* Value)
{
    // The controller is linked, not owned: the destructor takes this control off it and does not
    // delete it.
    RelinkFrameController(FFrameController, Value, this);
}

template <class TBase> void TRzFramedControl<TBase>::SetFlatButtons(bool Value)
{
    // Goes through RepaintButton, not RepaintFrame, because each control paints its button its own
    // way; the framed edit repaints its non-client area.
    if (Store(FFlatButtons, Value))
        RepaintButton();
}

template <class TBase> void TRzFramedControl<TBase>::SetFlatButtonColor(TColor Value)
{
    if (Store(FFlatButtonColor, Value))
        RepaintButton();
}

// The member bodies live in this file and the header declares both instantiations extern. A
// further base class needs a line here and one there, or its users will not link.
template class TRzFramedControl<TCustomEdit>;
template class TRzFramedControl<TComboBox>;
