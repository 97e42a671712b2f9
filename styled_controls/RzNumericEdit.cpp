// The numeric edit: its key filter, reading and writing the value, the range check on leaving and the
// calculator drop-down.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cwchar>
#include <limits>

#include "framework/Exceptions.h"
#include "framework/Strings.h"
#include "styled_controls/RzEdit.h"
#include "styled_controls/RzPopup.h"

namespace {

// Posted to itself when the user refused a range correction: the focus goes back once the change of focus
// that is under way has ended.
constexpr UINT RefocusMessage = CM_BASE + 0x180;

wchar_t DecimalSeparator()
{
    return FormatSettings().DecimalSeparator;
}

bool HasSign(const String& S)
{
    return S.find_first_of(L"+-") != String::npos;
}

// The largest magnitude the edit keeps: a number beyond it reads as this, with its sign.
constexpr Extended LargestValue = 1e4932L;

// X as the edit keeps it: an infinity stops at the largest value, NaN is no number and reads as 0.
Extended Finite(Extended X)
{
    return std::isnan(X) ? 0 : std::clamp(X, -LargestValue, LargestValue);
}

// Reads a number of digits, one decimal point and an exponent at full precision; false when the text is no
// number. A number too large for the type reads as the largest the edit keeps.
bool ReadExtended(const String& Digits, wchar_t Decimal, Extended& Value)
{
    String c = Digits;
    for (wchar_t& ch : c)
        if (ch == Decimal)
            ch = L'.';
    wchar_t* end = nullptr;
    long double v = std::wcstold(c.c_str(), &end);
    // The characters the caller lets through hold no "INF" or "NAN", so only an overflow is not finite.
    if (c.empty() || end != c.c_str() + c.size() || std::isnan(v))
        return false;
    Value = Finite(v);
    return true;
}

} // namespace

TRzNumericEdit::TRzNumericEdit(TComponent* AOwner)
    : TRzEdit(AOwner), FCalculatorColors(std::make_unique<TRzCalculatorColors>())
{
    SetBounds(FLeft, FTop, 65, 21);
    SetAlignment(taRightJustify);
    SetText(FormatValue(0));
}

TRzNumericEdit::~TRzNumericEdit() = default;

// --- keys -------------------------------------------------------------------------------------------------

bool TRzNumericEdit::IsValidChar(wchar_t Key)
{
    if (Key < 32)
        return Key != L'\r';
    const wchar_t dec = DecimalSeparator();
    String allowed = L"()+-0123456789";
    if (!FIntegersOnly) {
        allowed += dec;
        if (FAllowScientificNotation)
            allowed += L"Ee";
    }
    if (Key >= 256 || allowed.find(Key) == String::npos)
        return false;

    String text = Text();
    int selStart = FHandle ? SelStart() : int(text.size());
    int selLength = FHandle ? SelLength() : 0;
    String selected = Copy(text, selStart + 1, selLength);
    if (Key == dec && !FIntegersOnly) {
        bool textHasOne = text.find(dec) != String::npos;
        if (selLength == 0)
            return !textHasOne;
        return !textHasOne || selected.find(dec) != String::npos;
    }
    if (FIntegersOnly) {
        if (Key == L'+' || Key == L'-')
            return (selStart == 0 && !HasSign(text)) || selLength == int(text.size()) ||
                   (selStart == 0 && selLength > 0 && HasSign(selected));
        // Nothing can be typed in front of a sign.
        if (selStart == 0 && selLength == 0 && !text.empty() && (text[0] == L'+' || text[0] == L'-'))
            return false;
    }
    return true;
}

void TRzNumericEdit::KeyDown(WORD& Key, TShiftState Shift)
{
    FDecimalPressed = Key == VK_DECIMAL;
    TRzEdit::KeyDown(Key, Shift);
}

void TRzNumericEdit::KeyPress(wchar_t& Key)
{
    if (FDecimalPressed)
        Key = DecimalSeparator();
    TFreeWatch self(this);
    TRzEdit::KeyPress(Key);
    if (Key != 0 && !self.Gone() && !IsValidChar(Key)) {
        Key = 0;
        InvalidKeyBeep();
    }
}

void TRzNumericEdit::WMPaste(TMessage& M)
{
    if (ReadOnly())
        return;
    // The text after the paste must still read as a number, or the paste is refused.
    String pasted;
    if (OpenClipboard(FHandle)) {
        if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
            if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
                size_t limit = GlobalSize(h) / sizeof(wchar_t);
                pasted.assign(p, wcsnlen(p, limit));
                GlobalUnlock(h);
            }
        }
        CloseClipboard();
    }
    String text = Text();
    int start = SelStart(), length = SelLength();
    String result = text.substr(0, size_t(start)) + pasted + text.substr(size_t(start + length));
    Extended v;
    if (!Trim(result).empty() && !TryParseText(result, v)) {
        InvalidKeyBeep();
        return;
    }
    DefaultHandler(M);
}

void TRzNumericEdit::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case WM_PASTE:
        WMPaste(M);
        return;
    case WM_CUT:
        if (ReadOnly())
            return;
        break;
    case RefocusMessage:
        if (CanFocus())
            SetFocus();
        return;
    default:
        break;
    }
    TRzEdit::Dispatch(M);
}

// --- reading and writing ----------------------------------------------------------------------------------

bool TRzNumericEdit::TryParseText(const String& Text, Extended& Value) const
{
    Value = 0;
    String s = Trim(Text);
    if (s.empty())
        return false;
    size_t close = s.find(L')');
    bool negative = s[0] == L'-' || (s[0] == L'(' && close == s.size() - 1);
    const wchar_t dec = DecimalSeparator();
    String f;
    for (size_t i = 0; i < s.size(); ++i) {
        wchar_t c = s[i];
        if (c == L'-') {
            if (!FAllowScientificNotation || (i > 0 && (s[i - 1] == L'E' || s[i - 1] == L'e')))
                f += c;
        } else if ((c >= L'0' && c <= L'9') || c == dec) {
            f += c;
        } else if ((c == L'E' || c == L'e') && FAllowScientificNotation) {
            f += c;
        }
    }
    if (f.empty())
        return false;
    if (negative && f[0] != L'-')
        f = L"-" + f;
    // The framework's conversion decides what is a number; the value is read at full precision, so a
    // number beyond the range of a double (400 nines, or a calculator's 1e400) is not taken for no number.
    TFormatSettings settings = FormatSettings();
    double v = 0;
    bool valid = TryStrToFloat(f, v, settings);
    Extended full;
    if (ReadExtended(f, dec, full) && (valid || !std::isfinite(double(full)))) {
        Value = full;
        return true;
    }
    if (!valid || !std::isfinite(v))
        return false;
    Value = v;
    return true;
}

Extended TRzNumericEdit::ParseText()
{
    Extended v = 0;
    TryParseText(Text(), v);
    return v;
}

String TRzNumericEdit::Pattern(Extended Value) const
{
    return FormatFloat(FDisplayFormat, double(Value), FormatSettings());
}

String TRzNumericEdit::FormatValue(Extended Value)
{
    // Whatever a caller passes in is written as a number the edit reads back, never as "INF" or "NAN".
    Value = Finite(Value);
    // Past the range of a double the pattern would write "INF": the value is written in scientific
    // notation instead, which reads back as itself.
    if (std::isfinite(Value) && !std::isfinite(double(Value))) {
        int exponent = int(std::floor(std::log10(std::fabs(Value))));
        Extended mantissa = Value / std::pow(10.0L, Extended(exponent));
        if (std::fabs(mantissa) >= 10) {
            mantissa /= 10;
            ++exponent;
        }
        return FormatFloat(L"0.##############", double(mantissa), FormatSettings()) + L"E+" +
               std::to_wstring(exponent);
    }
    String s = Pattern(Value);
    // The pattern may round; what matters is that its text reads back as the value it shows, which then
    // writes the same text again. Quoted digits, an exponent the edit does not read or a foreign separator
    // break that, and plain digits are written instead.
    Extended back = 0;
    if (TryParseText(s, back) && Pattern(back) == s)
        return s;
    return FormatFloat(L"0.##########", double(Value), FormatSettings());
}

Extended TRzNumericEdit::Value()
{
    try {
        if (!Text().empty())
            return ParseText();
        if (FAllowBlank)
            return Finite(FBlankValue);
        SetText(FormatValue(FMin));
        return ParseText();
    } catch (const Exception&) {
        return Finite(FMin);
    }
}

void TRzNumericEdit::SetValue(Extended X)
{
    if (!std::isfinite(X) && !FiniteBound(X, X))
        throw EConvertError(L"The edit holds no value that is not a number");
    if (X != ParseText() || Text().empty())
        SetText(FormatValue(X));
}

int64_t TRzNumericEdit::IntValue()
{
    // A value the 64-bit integer cannot hold stops at its nearer end, as a range would correct it.
    constexpr Extended Limit = 9223372036854775808.0L; // 2^63
    Extended v = std::nearbyint(Value());
    if (v >= Limit)
        return std::numeric_limits<int64_t>::max();
    if (v < -Limit)
        return std::numeric_limits<int64_t>::min();
    return int64_t(v);
}

void TRzNumericEdit::SetIntegersOnly(bool Value)
{
    if (Value == FIntegersOnly)
        return;
    FIntegersOnly = Value;
    // A text that is no number stays for the range check to judge.
    if (Extended v = this->Value(); Value && std::isfinite(v))
        SetValue(std::nearbyint(v));
}

void TRzNumericEdit::SetMin(Extended Value)
{
    if (Value == FMin)
        return;
    FMin = Value;
    if (FMin > FMax)
        FMax = FMin;
    Invalidate();
}

void TRzNumericEdit::SetMax(Extended Value)
{
    if (Value == FMax)
        return;
    FMax = Value;
    if (FMax < FMin)
        FMin = FMax;
    Invalidate();
}

void TRzNumericEdit::SetDisplayFormat(const String& Value)
{
    if (Value == FDisplayFormat)
        return;
    Extended v = this->Value();
    FDisplayFormat = Value;
    SetValue(v);
    if (!(ComponentState() & csLoading))
        SetText(FormatValue(v));
}

void TRzNumericEdit::SetCalculatorColors(TRzCalculatorColors* Value)
{
    FCalculatorColors->Assign(Value);
}

// --- range check, focus -----------------------------------------------------------------------------------

void TRzNumericEdit::RangeError(Extended EnteredValue, Extended AdjustedValue, bool& AutoCorrect)
{
    // A range handler that raises is the range check's caller's to handle (CMExit corrects to the minimum).
    THandlerEntry::Call(OnRangeError, this, EnteredValue, AdjustedValue, AutoCorrect);
}

bool TRzNumericEdit::Ranged() const
{
    return FMin != FMax || FCheckRange;
}

bool TRzNumericEdit::FiniteBound(Extended X, Extended& Bound) const
{
    if (Ranged()) {
        Bound = X > FMax ? FMax : X >= FMin ? X : FMin;
        return true;
    }
    if (std::isnan(X))
        return false;
    Bound = std::clamp(X, -LargestValue, LargestValue);
    return true;
}

Extended TRzNumericEdit::CheckValue(bool& RangeExceeded, Extended X)
{
    Extended result = X;
    Extended bound = X;
    if (!std::isfinite(X) || Ranged()) {
        if (!FiniteBound(X, bound)) {
            RangeExceeded = true;
        } else if (bound != X) {
            bool autoCorrect = true;
            TFreeWatch self(this);
            RangeError(X, bound, autoCorrect);
            if (self.Gone()) {
                // The handler freed the edit: the value goes nowhere.
                RangeExceeded = true;
                return X;
            }
            if (autoCorrect)
                result = bound;
            else
                RangeExceeded = true;
        }
    }
    FModified = result != FFieldValue;
    FFieldValue = result;
    return result;
}

void TRzNumericEdit::CMEnter(TMessage& M)
{
    FModified = false;
    FFieldValue = ParseText();
    TFreeWatch self(this);
    if (!FAllowBlank)
        SetText(FormatValue(FFieldValue));
    if (!self.Gone())
        TRzEdit::CMEnter(M);
}

void TRzNumericEdit::CMExit(TMessage& M)
{
    if (FAllowBlank && Text().empty()) {
        TRzEdit::CMExit(M);
        return;
    }
    Extended v;
    // OnRangeError and OnChange may free the edit.
    TFreeWatch self(this);
    try {
        bool exceeded = false;
        v = CheckValue(exceeded, ParseText());
        if (self.Gone())
            return;
        if (exceeded) {
            PostMessageW(FHandle, RefocusMessage, 0, 0);
            return;
        }
    } catch (const Exception&) {
        if (self.Gone())
            return;
        // A range handler that fails leaves the lowest value allowed, as a correction would.
        v = FMin;
        SetValue(FMin);
    }
    if (self.Gone())
        return;
    SetText(FormatValue(v));
    if (!self.Gone())
        TRzEdit::CMExit(M);
}

void TRzNumericEdit::Loaded()
{
    TRzEdit::Loaded();
    FLoading = true;
    FFieldValue = ParseText();
    SetText(FormatValue(FFieldValue));
    FLoading = false;
}

void TRzNumericEdit::Change()
{
    if (FLoading || (ComponentState() & csLoading))
        return;
    TRzEdit::Change();
}

// --- calculator -------------------------------------------------------------------------------------------

void TRzNumericEdit::DropDown()
{
    if (ReadOnly())
        return;
    TNotifyEvent enter = OnEnter, exit = OnExit;
    // The calculator's loop may outlive the edit (a timer frees it, or its form): its handlers then have
    // nobody to go back to.
    TFreeWatch self(this);
    try {
        TRzEdit::DropDown();
        OnEnter = nullptr;
        OnExit = nullptr;
        ShowCalculator();
    } catch (...) {
        // The drop-down is a convenience: whatever fails in it leaves the edit as it was.
    }
    if (self.Gone())
        return;
    OnEnter = enter;
    OnExit = exit;
}

void TRzNumericEdit::ShowCalculator()
{
    if (!Parent())
        return;
    // Owned by the edit so that nothing outlives it, and freed again before the drop-down returns.
    auto panel = std::make_unique<TRzPopupPanel>(this);
    panel->SetParent(Parent());
    panel->Font()->SetName(Font()->Name());
    panel->Font()->SetColor(Font()->Color());
    panel->Font()->SetSize(Font()->Size());
    auto* calc = new TRzCalculator(panel.get());
    calc->SetParent(panel.get());
    calc->SetIsPopup(true);
    calc->SetThemeAware(UseThemes());
    calc->SetColor(Color());
    calc->HandleNeeded();
    calc->SetResult(Value());
    if ((FrameVisible() && !UseThemes() && FrameStyle() == fsFlat) || FrameStyle() == fsFlatBold) {
        calc->SetBorderOuter(fsFlat);
        calc->SetFlatColor(FrameColor());
    }
    calc->SetVisible(true);
    calc->SetCalculatorColors(FCalculatorColors.get());
    calc->SetBoldButtons(FCalculatorBoldButtons);
    TRzPopupPanel* p = panel.get();
    calc->OnSetBtnClick = [p](TObject* Sender) { p->Close(Sender); };
    // The edit owns the panel: should the edit go while the pop-up is open (a timer frees it, or its
    // form), the panel went with it and is not freed twice.
    TFreeWatch panelWatch(p);
    bool accepted = false;
    try {
        accepted = panel->Popup(this);
    } catch (...) {
        if (panelWatch.Gone())
            (void)panel.release();
        throw;
    }
    if (panelWatch.Gone()) {
        (void)panel.release();
        return;
    }
    if (accepted)
        SetValue(calc->Result());
}
