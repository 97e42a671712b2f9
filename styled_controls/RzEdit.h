#pragma once
// The framed edits: the system's EDIT window, subclassed, with a background colour that follows its state,
// a frame it paints itself in the non-client area, an optional drop-down button strip and a cue banner
// (TRzCustomEdit, published as TRzEdit); and the numeric edit built on it (TRzNumericEdit).

#include <functional>

#include "framework/Exceptions.h"
#include "framework/StdCtrls.h"
#include "styled_controls/RzBmpBtn.h"
#include "styled_controls/RzFramedControl.h"

using TRzValidateErrorEvent = TFrameworkEvent<void(TObject* Sender, String& ErrorMsg)>;

ZV_DECLARE_EXCEPTION(EDBEditError, Exception)

class TRzCustomEdit : public TRzFramedControl<TCustomEdit> {
public:
    explicit TRzCustomEdit(TComponent* AOwner);

    TAlignment Alignment() const { return FAlignment; }
    virtual void SetAlignment(TAlignment Value);
    bool TabOnEnter() const { return FTabOnEnter; }
    void SetTabOnEnter(bool Value) { FTabOnEnter = Value; }
    bool BeepOnInvalidKey() const { return FBeepOnInvalidKey; }
    void SetBeepOnInvalidKey(bool Value) { FBeepOnInvalidKey = Value; }
    // The frame covers the window's client edge, so showing it gives the window one.
    void SetFrameVisible(bool Value) override;
    // Hides the framework's writer: a change of the read-only state also changes colour and button.
    void SetReadOnly(bool Value);
    String TextHint() const { return FTextHint; }
    void SetTextHint(const String& Value);
    bool TextHintVisibleOnFocus() const { return FTextHintVisibleOnFocus; }
    void SetTextHintVisibleOnFocus(bool Value);

    bool DropButtonVisible() const { return FDropButtonVisible; }
    virtual void SetDropButtonVisible(bool Value);
    // The strip is there now (it is hidden while read-only even when wanted).
    bool ShowDropButton() const { return FShowDropButton; }
    bool DroppedDown() const { return FDroppedDown; }
    TButtonState ButtonState() const { return FButtonState; }
    bool MouseOverButton() const { return FMouseOverButton; }

    bool UseRightToLeftLayout() const;
    TAlignment GetControlsAlignment() const { return FAlignment; }
    virtual TRect GetEditRect() const { return ClientRect(); }
    virtual String GetEditText() const { return Text(); }

    TRzValidateErrorEvent OnValidateError;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void Dispatch(TMessage& Message) override;
    void KeyDown(WORD& Key, TShiftState Shift) override;
    void KeyPress(wchar_t& Key) override;
    void CMEnter(TMessage& Message) override;
    void CMExit(TMessage& Message) override;
    void CMColorChanged(TMessage& Message) override;
    void CMEnabledChanged(TMessage& Message) override;

    void UpdateFrame(bool ViaMouse, bool Value) override;
    void RepaintFrame() override;
    void RepaintButton() override { RepaintNonClient(); }
    void RepaintNonClient();
    virtual void HideDropButton();
    virtual void RestoreDropButton();
    virtual void DrawDropButton(TRect& Bounds);
    virtual void SetButtonState(TButtonState Value);
    virtual void SetShowDropButton(bool Value);
    bool IsReadOnly() const override { return ReadOnly(); }
    virtual void ReadOnlyChanged();
    virtual void DoSetTextHint(const String& Value);
    // The masked edit's hook: a handler may supply the message that is then raised.
    virtual void ValidateError();
    virtual void DropDown();
    virtual void CloseUp();
    void DropDownClick();
    void ReleaseDropButton();
    void InvalidKeyBeep();

private:
    void WMNCPaint(TMessage& Message);
    void WMNCCalcSize(TMessage& Message);
    void WMNCHitTest(TMessage& Message);
    void WMSetCursor(TMessage& Message);
    void WMLButtonDown(TMessage& Message);
    void WMLButtonUp(TMessage& Message);
    int ButtonWidth() const;

    TAlignment FAlignment = taLeftJustify;
    bool FTabOnEnter = false;
    bool FBeepOnInvalidKey = true;
    bool FTextHintVisibleOnFocus = false;
    String FTextHint;
    bool FDropButtonVisible = false;
    bool FShowDropButton = false;
    bool FMouseOverButton = false;
    bool FDroppedDown = false;
    TButtonState FButtonState = bsUp;
    std::unique_ptr<TCanvas> FCanvas;
};

// The published face of the framed edit; the program's dialogs read and write its Text.
class TRzEdit : public TRzCustomEdit {
public:
    explicit TRzEdit(TComponent* AOwner);
};

// --- numeric edit ---------------------------------------------------------------------------------------

using Extended = long double;
using TRzRangeErrorEvent =
    TFrameworkEvent<void(TObject* Sender, Extended EnteredValue, Extended AdjustedValue, bool& AutoCorrect)>;

class TRzCalculatorColors;

// Takes only characters that can form a number, reads its text as a value (signs, parentheses for negative
// values, the system's decimal separator, an exponent), checks it against Min and Max when the user leaves
// and writes it back through a float pattern.
class TRzNumericEdit : public TRzEdit {
public:
    explicit TRzNumericEdit(TComponent* AOwner);
    ~TRzNumericEdit() override;

    bool AllowBlank() const { return FAllowBlank; }
    void SetAllowBlank(bool Value) { FAllowBlank = Value; }
    bool AllowScientificNotation() const { return FAllowScientificNotation; }
    void SetAllowScientificNotation(bool Value) { FAllowScientificNotation = Value; }
    Extended BlankValue() const { return FBlankValue; }
    void SetBlankValue(Extended Value) { FBlankValue = Value; }
    bool CheckRange() const { return FCheckRange; }
    void SetCheckRange(bool Value) { FCheckRange = Value; }
    bool IntegersOnly() const { return FIntegersOnly; }
    virtual void SetIntegersOnly(bool Value);
    Extended Min() const { return FMin; }
    virtual void SetMin(Extended Value);
    Extended Max() const { return FMax; }
    virtual void SetMax(Extended Value);
    String DisplayFormat() const { return FDisplayFormat; }
    virtual void SetDisplayFormat(const String& Value);
    bool CalculatorVisible() const { return DropButtonVisible(); }
    void SetCalculatorVisible(bool Value) { SetDropButtonVisible(Value); }
    bool CalculatorBoldButtons() const { return FCalculatorBoldButtons; }
    void SetCalculatorBoldButtons(bool Value) { FCalculatorBoldButtons = Value; }
    TRzCalculatorColors* CalculatorColors() const { return FCalculatorColors.get(); }
    virtual void SetCalculatorColors(TRzCalculatorColors* Value);

    // Always a finite number: a text that is none reads as 0, a number past the type as its largest value.
    virtual Extended Value();
    // No range check, except for a value that is no finite number: it takes its place as the range check
    // would correct it, and raises EConvertError where it has none (NaN without a range).
    virtual void SetValue(Extended Value);
    // Value rounded, halves to even; past the 64-bit range, that range's nearer end.
    virtual int64_t IntValue();
    virtual void SetIntValue(int64_t Value) { SetValue(Extended(Value)); }
    // The value at entry and after the last check.
    Extended FieldValue() const { return FFieldValue; }
    // The last check changed the value.
    bool Modified() const { return FModified; }

    virtual bool IsValidChar(wchar_t Key);
    // The value as the pattern writes it; a pattern whose text would not read back as the value it shows
    // gives way to plain digits.
    virtual String FormatValue(Extended Value);
    virtual Extended ParseText();
    // The text's value; false when the text is no number.
    bool TryParseText(const String& Text, Extended& Value) const;
    virtual Extended CheckValue(bool& RangeExceeded, Extended Value);

    TRzRangeErrorEvent OnRangeError;

protected:
    void Loaded() override;
    void Change() override;
    void Dispatch(TMessage& Message) override;
    void KeyDown(WORD& Key, TShiftState Shift) override;
    void KeyPress(wchar_t& Key) override;
    void CMEnter(TMessage& Message) override;
    void CMExit(TMessage& Message) override;
    void DropDown() override;
    virtual void RangeError(Extended EnteredValue, Extended AdjustedValue, bool& AutoCorrect);
    virtual void ShowCalculator();

private:
    String Pattern(Extended Value) const;
    // Min and Max are checked: they differ, or CheckRange asks for it.
    bool Ranged() const;
    // Where X belongs when it leaves the range: the range's nearer end, the lowest value for NaN (which
    // lies on neither side), and without a range the type's own end for an infinity. False for NaN
    // without a range: such a value has nowhere to go and is refused.
    bool FiniteBound(Extended X, Extended& Bound) const;
    void WMPaste(TMessage& Message);

    bool FAllowBlank = false;
    bool FAllowScientificNotation = true;
    Extended FBlankValue = 0;
    bool FCheckRange = false;
    bool FIntegersOnly = true;
    Extended FMin = 0, FMax = 0;
    String FDisplayFormat = L",0;(,0)";
    Extended FFieldValue = 0;
    bool FModified = false;
    bool FCalculatorBoldButtons = false;
    std::unique_ptr<TRzCalculatorColors> FCalculatorColors;
    bool FDecimalPressed = false;
    bool FLoading = false;
};
