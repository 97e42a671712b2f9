// The run-time library's number formatting: format settings from the locale, Format, FloatToStr,
// FormatFloat and StrToFloat, over the digits of a correctly rounded decimal expansion.
#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/Exceptions.h"
#include "framework/Strings.h"

// --- locale settings ---------------------------------------------------------------------------------

namespace {

// The length returned counts the terminator: 0 means failure, a text too long for the buffer
// included, and 1 means an empty text. Both give Default.
String LocaleText(LCID Locale, LCTYPE Type, const String& Default)
{
    wchar_t buffer[256];
    int len = GetLocaleInfoW(Locale, Type, buffer, int(std::size(buffer)));
    if (len <= 1)
        return Default;
    return String(buffer, size_t(len - 1));
}

// Takes the first character of the locale's text; an empty text stands for "not available" and
// gives Default.
wchar_t LocaleChar(LCID Locale, LCTYPE Type, wchar_t Default)
{
    String text = LocaleText(Locale, Type, String());
    return text.empty() ? Default : text[0];
}

// Text that is no number or lies outside 0 to Max gives Default, so a code read from the locale
// stays within the layouts CurrencyFormat knows. Max itself fits the byte that is returned.
unsigned char LocaleNumber(LCID Locale, LCTYPE Type, unsigned char Default, unsigned char Max)
{
    int value;
    if (!TryStrToInt(LocaleText(Locale, Type, String()), value) || value < 0 || value > Max)
        return Default;
    return static_cast<unsigned char>(value);
}

} // namespace

// Translates a Windows date or time picture into this library's letters. Months become m and
// minutes n, so the two no longer differ by case alone: "dd.MM.yyyy" gives "dd.mm.yyyy" and "h:mm
// tt" gives "h:nn ampm".
String LocaleToFormatPicture(const String& Picture)
{
    String out;
    size_t i = 0;
    const size_t n = Picture.size();
    // Consumes a run of one letter and returns its length. It is what moves i forward in the
    // letter cases below, so each of them has to call it exactly once; without the call the outer
    // loop would stand still.
    auto run = [&](wchar_t c) {
        size_t count = 0;
        while (i < n && Picture[i] == c) {
            ++i;
            ++count;
        }
        return count;
    };
    while (i < n) {
        wchar_t c = Picture[i];
        if (c == L'\'') {
            // A quoted literal; two quotes inside stand for one.
            String literal;
            ++i;
            // A literal without a closing quote runs to the end of the picture.
            while (i < n) {
                if (Picture[i] == L'\'') {
                    if (i + 1 < n && Picture[i + 1] == L'\'') {
                        literal += L'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal += Picture[i++];
            }
            if (!literal.empty()) {
                // Literals come out in double quotes, or in single ones when they contain a double
                // quote: "d 'de' MMMM" becomes d "de" mmmm.
                wchar_t quote = literal.find(L'"') == String::npos ? L'"' : L'\'';
                out += quote + literal + quote;
            }
            continue;
        }
        switch (c) {
        case L'd':
            out += String(std::min<size_t>(run(c), 4), L'd');
            break;
        case L'M':
            out += String(std::min<size_t>(run(c), 4), L'm');
            break;
        case L'y':
            // One or two letters give the short year, three or more the full one.
            out += run(c) <= 2 ? L"yy" : L"yyyy";
            break;
        case L'g':
            run(c); // the era has no letter of its own here
            break;
        case L'h':
        case L'H':
            // h and H become the same letter, so the 12-hour clock is marked by the "ampm" that t
            // produces and not by the hour itself.
            out += run(c) == 1 ? L"h" : L"hh";
            break;
        case L'm':
            out += run(c) == 1 ? L"n" : L"nn";
            break;
        case L's':
            out += run(c) == 1 ? L"s" : L"ss";
            break;
        case L't':
            run(c);
            out += L"ampm";
            break;
        default:
            // Any other letter is quoted so that it stays literal text instead of being read as a
            // format letter, and a bare double quote is wrapped in single ones. No run is taken
            // here, hence the step of i below.
            if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'"')
                out += c == L'"' ? String(L"'\"'") : String(L"\"") + c + L"\"";
            else
                out += c;
            ++i;
        }
    }
    return out;
}

TFormatSettings TFormatSettings::FromLocale(unsigned long Locale)
{
    // Zero selects the user's locale. Below, each setting passes its present value as the default,
    // so whatever the locale does not supply keeps the value the structure starts with.
    LCID lcid = Locale ? LCID(Locale) : LOCALE_USER_DEFAULT;
    TFormatSettings s;
    s.DecimalSeparator = LocaleChar(lcid, LOCALE_SDECIMAL, s.DecimalSeparator);
    s.ThousandSeparator = LocaleChar(lcid, LOCALE_STHOUSAND, s.ThousandSeparator);
    s.CurrencyString = LocaleText(lcid, LOCALE_SCURRENCY, s.CurrencyString);
    s.CurrencyFormat = LocaleNumber(lcid, LOCALE_ICURRENCY, s.CurrencyFormat, 3);
    s.NegCurrFormat = LocaleNumber(lcid, LOCALE_INEGCURR, s.NegCurrFormat, 15);
    s.CurrencyDecimals = LocaleNumber(lcid, LOCALE_ICURRDIGITS, s.CurrencyDecimals, 18);
    s.DateSeparator = LocaleChar(lcid, LOCALE_SDATE, s.DateSeparator);
    s.TimeSeparator = LocaleChar(lcid, LOCALE_STIME, s.TimeSeparator);
    String shortDate = LocaleText(lcid, LOCALE_SSHORTDATE, String());
    if (!shortDate.empty())
        s.ShortDateFormat = LocaleToFormatPicture(shortDate);
    String longDate = LocaleText(lcid, LOCALE_SLONGDATE, String());
    if (!longDate.empty())
        s.LongDateFormat = LocaleToFormatPicture(longDate);
    String longTime = LocaleText(lcid, LOCALE_STIMEFORMAT, String());
    if (!longTime.empty())
        s.LongTimeFormat = LocaleToFormatPicture(longTime);
    String shortTime = LocaleText(lcid, LOCALE_SSHORTTIME, String());
    if (!shortTime.empty()) {
        s.ShortTimeFormat = LocaleToFormatPicture(shortTime);
    } else if (!longTime.empty()) {
        // Older systems know no short time picture: the long one without its seconds.
        String derived = s.LongTimeFormat;
        // The longer form is searched first so that both letters go: "hh:nn:ss" gives "hh:nn" and
        // "h:nn:s ampm" gives "h:nn ampm". Searching the translated picture means that minutes are
        // already n.
        size_t at = derived.find(L":ss");
        if (at == String::npos)
            at = derived.find(L":s");
        if (at != String::npos)
            derived.erase(at, derived.compare(at, 3, L":ss") == 0 ? 3 : 2);
        s.ShortTimeFormat = derived;
    }
    s.TimeAMString = LocaleText(lcid, LOCALE_S1159, s.TimeAMString);
    s.TimePMString = LocaleText(lcid, LOCALE_S2359, s.TimePMString);
    for (int m = 0; m < 12; ++m) {
        // The system numbers the twelve month name constants consecutively, so adding m reaches
        // the right one.
        s.ShortMonthNames[m] = LocaleText(lcid, LOCALE_SABBREVMONTHNAME1 + m, s.ShortMonthNames[m]);
        s.LongMonthNames[m] = LocaleText(lcid, LOCALE_SMONTHNAME1 + m, s.LongMonthNames[m]);
    }
    // The locale counts days from Monday (1) to Sunday (7); the settings from Sunday.
    for (int d = 0; d < 7; ++d) {
        // Sunday, d = 0, takes offset 6, the locale's seventh day; Monday, d = 1, takes offset 0.
        LCTYPE offset = d == 0 ? 6 : d - 1;
        s.ShortDayNames[d] = LocaleText(lcid, LOCALE_SABBREVDAYNAME1 + offset, s.ShortDayNames[d]);
        s.LongDayNames[d] = LocaleText(lcid, LOCALE_SDAYNAME1 + offset, s.LongDayNames[d]);
    }
    return s;
}

const TFormatSettings& FormatSettings()
{
    // Read once, on the first call, and shared by the overloads without a settings argument. A
    // locale changed later in the run has no effect on it.
    static const TFormatSettings settings = TFormatSettings::FromLocale();
    return settings;
}

// --- floating point text ---------------------------------------------------------------------------

namespace {

// A value as 0.Digits x 10^Exponent. Digits carries no trailing zeros; no digits means zero.
struct TDecimal {
    bool Negative = false;
    std::string Digits;
    // The number of digits before the decimal point when positive: 1234.5 is "12345" with 4, and
    // 0.05 is "5" with -1.
    int Exponent = 0;
    bool IsZero() const { return Digits.empty(); }
};

constexpr int MaxDigits = 17; // enough to tell every double from its neighbours

// Keeps the one form of zero: no digits, exponent 0 and no sign. That is why -0.0, or a negative
// value rounded away to nothing, loses its minus. Code that shortens Digits has to call this
// afterwards.
void StripZeros(TDecimal& D)
{
    while (!D.Digits.empty() && D.Digits.back() == '0')
        D.Digits.pop_back();
    if (D.Digits.empty()) {
        D.Exponent = 0;
        D.Negative = false;
    }
}

// Value must be finite: the text for infinity or NaN has no exponent part to find, so callers test
// for those first.
TDecimal Decompose(double Value)
{
    TDecimal d;
    d.Negative = std::signbit(Value);
    // The C library's conversion, correctly rounded like std::to_chars, is linked in any case; to_chars would
    // bring 170 KB of tables and code that every start-up touches for its first number.
    char text[64];
    // One digit before the point and MaxDigits - 1 after it make 17 significant digits: 1234.5
    // gives "1.2345000000000000e+03".
    std::snprintf(text, sizeof(text), "%.*e", MaxDigits - 1, std::fabs(Value));
    const char* e = std::strchr(text, 'e');
    // Picking out the digits alone skips the decimal point, whichever character the C locale uses
    // for it.
    for (const char* c = text; c < e; ++c)
        if (*c >= '0' && *c <= '9')
            d.Digits += *c;
    // The printed form has one digit before the point, TDecimal none, hence one more: e+03 becomes
    // 4.
    d.Exponent = std::atoi(e + 1) + 1;
    StripZeros(d);
    return d;
}

// Keeps Keep significant digits, rounding a half away from zero as the run-time does on its decimal
// digits (so 0.125 with two decimals gives 0.13).
void RoundDigits(TDecimal& D, int Keep)
{
    // With no digit beyond Keep there is nothing to round; missing places are read as zeros by
    // DigitAt.
    if (D.IsZero() || Keep >= int(D.Digits.size()))
        return;
    // The first digit lies at least one place below the last one kept, so it cannot round up:
    // 0.0009 with two decimals has Exponent -3, Keep is -1, and the result is zero.
    if (Keep < 0) {
        D.Digits.clear();
        StripZeros(D);
        return;
    }
    bool up = D.Digits[size_t(Keep)] >= '5';
    D.Digits.resize(size_t(Keep));
    if (up) {
        // Nines turn to zeros as the carry moves left. If it runs off the front, a new leading 1
        // raises the exponent: "9996" with Exponent 1 and Keep 3 becomes "1" with Exponent 2, so
        // 9.996 gives 10.00. Keep = 0 takes the same path: 0.006 with two decimals becomes 0.01.
        int i = Keep - 1;
        while (i >= 0 && D.Digits[size_t(i)] == '9')
            D.Digits[size_t(i--)] = '0';
        if (i >= 0) {
            ++D.Digits[size_t(i)];
        } else {
            D.Digits.insert(D.Digits.begin(), '1');
            ++D.Exponent;
        }
    }
    StripZeros(D);
}

// Places on either side of the stored digits read as '0'. Callers rely on this for stripped
// trailing zeros and for the zeros after the point in small numbers.
wchar_t DigitAt(const TDecimal& D, int Index)
{
    return Index >= 0 && Index < int(D.Digits.size()) ? wchar_t(D.Digits[size_t(Index)]) : L'0';
}

// Shows at least one digit, so values below 1 give "0". Thousands = '\0' turns grouping off.
String IntegerPart(const TDecimal& D, wchar_t Thousands)
{
    String out;
    int count = std::max(D.Exponent, 1);
    for (int i = 0; i < count; ++i) {
        // A separator goes before a digit when the digits left, itself included, are a multiple of
        // three: seven digits get one at i = 1 and i = 4, as in 1,234,567.
        if (Thousands && i > 0 && (count - i) % 3 == 0)
            out += Thousands;
        out += D.Exponent <= 0 ? L'0' : DigitAt(D, i);
    }
    return out;
}

// Fixed notation with Decimals digits after the separator; the sign is left to the caller.
String FixedText(TDecimal D, int Decimals, const TFormatSettings& S, bool Thousands)
{
    // The integral digits plus the decimals are what is kept: 1234.567 with two decimals keeps 4 +
    // 2 digits and becomes "123457". A carry may raise D.Exponent, so it is read again below. D is
    // a copy, and the caller's value stays unrounded.
    RoundDigits(D, D.Exponent + Decimals);
    String out = IntegerPart(D, Thousands ? S.ThousandSeparator : L'\0');
    if (Decimals > 0) {
        out += S.DecimalSeparator;
        for (int i = 0; i < Decimals; ++i)
            out += DigitAt(D, D.Exponent + i);
    }
    return out;
}

// MinDigits pads with leading zeros, 0 meaning no padding. PlusSign affects exponents of zero and
// above: 3 gives "E+003" with three digits and the sign, "E3" with neither.
String ExponentText(int Exponent, int MinDigits, bool PlusSign)
{
    String digits = std::to_wstring(std::abs(Exponent));
    if (int(digits.size()) < MinDigits)
        digits.insert(0, size_t(MinDigits) - digits.size(), L'0');
    return String(L"E") + (Exponent < 0 ? L"-" : PlusSign ? L"+" : L"") + digits;
}

String SpecialText(double Value)
{
    // NaN has to be tested first, because the comparison below is false for it and would report
    // "INF".
    if (std::isnan(Value))
        return L"NAN";
    return Value < 0 ? L"-INF" : L"INF";
}

// Scientific notation with Precision significant digits: "-1.50000000000000E+003".
String ExponentFormat(double Value, int Precision, const TFormatSettings& S)
{
    if (!std::isfinite(Value))
        return SpecialText(Value);
    Precision = std::clamp(Precision, 1, MaxDigits);
    TDecimal d = Decompose(Value);
    RoundDigits(d, Precision);
    String out = d.Negative ? L"-" : L"";
    out += DigitAt(d, 0);
    if (Precision > 1) {
        out += S.DecimalSeparator;
        for (int i = 1; i < Precision; ++i)
            out += DigitAt(d, i);
    }
    // One digit stands before the separator, so the exponent is one less than in TDecimal. Zero is
    // singled out because its Exponent of 0 would print as -1.
    return out + ExponentText(d.IsZero() ? 0 : d.Exponent - 1, 3, true);
}

// The shortest text: fixed notation unless the value is too large for Precision digits or below 1E-4.
String GeneralFormat(double Value, int Precision, int ExponentDigits, const TFormatSettings& S)
{
    if (!std::isfinite(Value))
        return SpecialText(Value);
    Precision = std::clamp(Precision, 1, MaxDigits);
    TDecimal d = Decompose(Value);
    RoundDigits(d, Precision);
    if (d.IsZero())
        return L"0";
    String out = d.Negative ? L"-" : L"";
    // With Precision 15, 123456789012345 has Exponent 15 and stays fixed, while 1E15 has 16 and
    // turns scientific. At the low end 0.0001 has Exponent -3 and stays fixed; 0.00001 has -4 and
    // becomes "1E-5". The test follows the rounding, so a carry is taken into account.
    if (d.Exponent > Precision || d.Exponent < -3) {
        out += DigitAt(d, 0);
        if (d.Digits.size() > 1) {
            out += S.DecimalSeparator;
            for (size_t i = 1; i < d.Digits.size(); ++i)
                out += wchar_t(d.Digits[i]);
        }
        return out + ExponentText(d.Exponent - 1, ExponentDigits, false);
    }
    out += IntegerPart(d, L'\0');
    // Trailing zeros are already stripped, so digits beyond Exponent mean a real fraction;
    // otherwise no separator is written.
    if (int(d.Digits.size()) > d.Exponent) {
        out += S.DecimalSeparator;
        // Writes the zeros between the separator and the first digit: three of them for 0.0001,
        // whose Exponent is -3.
        for (int i = std::min(d.Exponent, 0); i < 0; ++i)
            out += L'0';
        for (size_t i = size_t(std::max(d.Exponent, 0)); i < d.Digits.size(); ++i)
            out += wchar_t(d.Digits[i]);
    }
    return out;
}

// Fixed notation, optionally with thousands separators; values too large for it fall back to scientific.
String FixedFormat(double Value, int Decimals, bool Thousands, const TFormatSettings& S)
{
    if (!std::isfinite(Value))
        return SpecialText(Value);
    // From here on the value has at least 19 integral digits, more than MaxDigits, so
    // GeneralFormat chooses scientific notation: 1e18 gives "1E018".
    if (std::fabs(Value) >= 1e18)
        return GeneralFormat(Value, MaxDigits, 3, S);
    TDecimal d = Decompose(Value);
    String body = FixedText(d, std::clamp(Decimals, 0, 18), S, Thousands);
    // FixedText rounds its own copy, so d still has its sign and digits. Whether the result shows
    // as zero is therefore read from the text: -0.001 with two decimals gives "0.00" without a
    // minus.
    bool zero =
        body.find_first_not_of(String(L"0") + S.DecimalSeparator + S.ThousandSeparator) == String::npos;
    return d.Negative && !zero ? L"-" + body : body;
}

String CurrencyFormat(double Value, int Decimals, const TFormatSettings& S)
{
    if (!std::isfinite(Value))
        return SpecialText(Value);
    if (std::fabs(Value) >= 1e18)
        return GeneralFormat(Value, MaxDigits, 3, S);
    TDecimal d = Decompose(Value);
    String n = FixedText(d, std::clamp(Decimals, 0, 18), S, true);
    bool zero = n.find_first_not_of(String(L"0") + S.DecimalSeparator + S.ThousandSeparator) == String::npos;
    const String& c = S.CurrencyString;
    // An amount that rounds to zero takes the positive layout, so it gets neither a minus nor
    // parentheses.
    if (!d.Negative || zero) {
        switch (S.CurrencyFormat) {
        case 1:
            return n + c;
        case 2:
            return c + L" " + n;
        case 3:
            return n + L" " + c;
        default:
            return c + n;
        }
    }
    // The codes are those Windows uses for negative currency, stored unchanged by FromLocale. For
    // -5.25 and "$", 0 gives "($5.25)", 1 gives "-$5.25" and 8 gives "-5.25 $". Code 0 is handled
    // by the default branch.
    switch (S.NegCurrFormat) {
    case 1:
        return L"-" + c + n;
    case 2:
        return c + L"-" + n;
    case 3:
        return c + n + L"-";
    case 4:
        return L"(" + n + c + L")";
    case 5:
        return L"-" + n + c;
    case 6:
        return n + L"-" + c;
    case 7:
        return n + c + L"-";
    case 8:
        return L"-" + n + L" " + c;
    case 9:
        return L"-" + c + L" " + n;
    case 10:
        return n + L" " + c + L"-";
    case 11:
        return c + L" " + n + L"-";
    case 12:
        return c + L" -" + n;
    case 13:
        return n + L"- " + c;
    case 14:
        return L"(" + c + L" " + n + L")";
    case 15:
        return L"(" + n + L" " + c + L")";
    default:
        return L"(" + c + n + L")";
    }
}

} // namespace

String FloatToStr(double Value, const TFormatSettings& Settings)
{
    // Fifteen digits hide the binary tail: 0.1 is held as 0.10000000000000001 at 17 digits but
    // prints as "0.1". The price is that neighbouring doubles may share one text, so reading it
    // back need not give the same value.
    return GeneralFormat(Value, 15, 0, Settings);
}

String FloatToStr(double Value)
{
    return FloatToStr(Value, FormatSettings());
}

// --- Format ----------------------------------------------------------------------------------------------

namespace {

class TFormatter {
public:
    // Holds references to the format and settings and a pointer to the arguments, so all three
    // must outlive the formatter. FormatArray uses it as a temporary within one expression.
    TFormatter(const String& Fmt, const TVarRec* Args, size_t Count, const TFormatSettings& S)
        : FFmt(Fmt), FArgs(Args), FCount(Count), FSettings(S)
    {
    }

    String Run()
    {
        String out;
        size_t i = 0;
        while (i < FFmt.size()) {
            wchar_t c = FFmt[i++];
            if (c != L'%') {
                out += c;
                continue;
            }
            if (i < FFmt.size() && FFmt[i] == L'%') {
                out += L'%';
                ++i;
                continue;
            }
            // Directive moves i past the type letter. A lone '%' at the end of the format also
            // gets here and raises the error.
            out += Directive(i);
        }
        return out;
    }

private:
    const String& FFmt;
    const TVarRec* FArgs;
    size_t FCount;
    const TFormatSettings& FSettings;
    // The argument the next directive takes. '*' widths and precisions draw from the same counter,
    // and an index prefix resets it for what follows: "%1:s %s" uses arguments 1 and 2, counted
    // from 0.
    size_t FNext = 0;

    // Being marked noreturn, it can end a branch of a function that returns a value without a
    // return statement after it.
    [[noreturn]] void Invalid() const
    {
        throw EConvertError(L"Format '" + FFmt + L"' invalid or incompatible with argument");
    }

    const TVarRec& NextArg()
    {
        // This check also covers index prefixes, which are stored in FNext without a test of their
        // own.
        if (FNext >= FCount)
            throw EConvertError(L"No argument for format '" + FFmt + L"'");
        return FArgs[FNext++];
    }

    // A number written in the directive, or '*' for one taken from the arguments; -1 when neither.
    int Number(size_t& I)
    {
        if (I < FFmt.size() && FFmt[I] == L'*') {
            ++I;
            const TVarRec& arg = NextArg();
            // A negative argument counts as no number. Larger ones are limited to what an int
            // holds.
            if (auto v = std::get_if<int64_t>(&arg.Get()))
                return *v < 0 ? -1 : int(std::min<int64_t>(*v, INT32_MAX));
            if (auto v = std::get_if<uint64_t>(&arg.Get()))
                return int(std::min<uint64_t>(*v, INT32_MAX));
            Invalid();
        }
        if (I >= FFmt.size() || FFmt[I] < L'0' || FFmt[I] > L'9')
            return -1;
        int64_t value = 0;
        while (I < FFmt.size() && FFmt[I] >= L'0' && FFmt[I] <= L'9') {
            // Limiting the value at every step keeps it small enough that the next multiplication
            // cannot overflow, however many digits are written.
            value = std::min<int64_t>(value * 10 + (FFmt[I] - L'0'), INT32_MAX);
            ++I;
        }
        return int(value);
    }

    static String Digits(uint64_t Value, int Precision, bool Hex)
    {
        String out = Hex ? IntToHex(Value, 1) : UIntToStr(Value);
        // For integers the precision is a minimum number of digits: 5 with precision 3 gives
        // "005".
        if (int(out.size()) < Precision)
            out.insert(0, size_t(Precision) - out.size(), L'0');
        return out;
    }

    // The unsigned pattern of an integer argument: 32 bits for a 32-bit integer, else 64.
    uint64_t Pattern(const TVarRec& Arg)
    {
        // The narrowing cast drops the sign extension: a 32-bit -1 gives 4294967295, a 64-bit one
        // 18446744073709551615.
        if (auto v = std::get_if<int64_t>(&Arg.Get()))
            return Arg.IsNarrow() ? uint64_t(uint32_t(*v)) : uint64_t(*v);
        if (auto v = std::get_if<uint64_t>(&Arg.Get()))
            return *v;
        Invalid();
    }

    double FloatArg(const TVarRec& Arg)
    {
        // An integer argument is not converted: a float directive given one raises the error.
        if (auto v = std::get_if<double>(&Arg.Get()))
            return *v;
        Invalid();
    }

    String Directive(size_t& I)
    {
        // This number may be an index or a width; the character after it decides.
        int first = Number(I);
        if (I < FFmt.size() && FFmt[I] == L':') {
            if (first < 0)
                Invalid();
            FNext = size_t(first);
            ++I;
            // A negative value makes the width be read afresh below, since the number just read
            // was the index.
            first = -2;
        }
        bool left = false;
        if (I < FFmt.size() && FFmt[I] == L'-') {
            left = true;
            ++I;
        }
        int width = first >= 0 ? first : Number(I);
        int precision = -1;
        if (I < FFmt.size() && FFmt[I] == L'.') {
            ++I;
            precision = Number(I);
            // A point without a number means zero, so "%.f" prints no decimals. A precision of -1
            // from here on means that none was given, and the type picks its own default.
            if (precision < 0)
                precision = 0;
        }
        if (I >= FFmt.size())
            Invalid();
        wchar_t type = FFmt[I++];
        if (type >= L'A' && type <= L'Z')
            type = wchar_t(type + (L'a' - L'A'));
        String text;
        switch (type) {
        case L'd': {
            const TVarRec& arg = NextArg();
            if (auto v = std::get_if<int64_t>(&arg.Get())) {
                // Negating in unsigned arithmetic also works for the smallest 64-bit integer,
                // whose positive counterpart does not fit int64_t. The sign is put in front after
                // the zero padding: -5 with "%.3d" gives "-005".
                uint64_t magnitude = *v < 0 ? 0 - uint64_t(*v) : uint64_t(*v);
                text = (*v < 0 ? L"-" : L"") + Digits(magnitude, precision, false);
            } else if (auto u = std::get_if<uint64_t>(&arg.Get())) {
                text = Digits(*u, precision, false);
            } else {
                Invalid();
            }
            break;
        }
        case L'u':
            text = Digits(Pattern(NextArg()), precision, false);
            break;
        case L'x':
            text = Digits(Pattern(NextArg()), precision, true);
            break;
        case L'e':
            text = ExponentFormat(FloatArg(NextArg()), precision < 0 ? 15 : precision, FSettings);
            break;
        case L'f':
            text = FixedFormat(FloatArg(NextArg()), precision < 0 ? 2 : precision, false, FSettings);
            break;
        case L'g':
            text = GeneralFormat(FloatArg(NextArg()), precision < 0 ? 15 : precision, 3, FSettings);
            break;
        case L'n':
            text = FixedFormat(FloatArg(NextArg()), precision < 0 ? 2 : precision, true, FSettings);
            break;
        case L'm':
            text = CurrencyFormat(FloatArg(NextArg()), precision < 0 ? FSettings.CurrencyDecimals : precision,
                                  FSettings);
            break;
        case L'p': {
            const TVarRec& arg = NextArg();
            auto v = std::get_if<const void*>(&arg.Get());
            if (!v)
                Invalid();
            // Two hex digits for each byte of a pointer: 8 in a 32-bit program, 16 in a 64-bit
            // one.
            text = IntToHex(uint64_t(reinterpret_cast<uintptr_t>(*v)), int(sizeof(void*) * 2));
            break;
        }
        case L's': {
            const TVarRec& arg = NextArg();
            auto v = std::get_if<String>(&arg.Get());
            if (!v)
                Invalid();
            // For strings the precision is a maximum length: "%.3s" cuts "abcdef" to "abc".
            text = precision >= 0 && size_t(precision) < v->size() ? v->substr(0, size_t(precision)) : *v;
            break;
        }
        default:
            Invalid();
        }
        // Width pads but does not cut: "%5s" puts three spaces before "ab", "%-5s" puts them after
        // it.
        if (width > 0 && size_t(width) > text.size()) {
            String pad(size_t(width) - text.size(), L' ');
            text = left ? text + pad : pad + text;
        }
        return text;
    }
};

} // namespace

String FormatArray(const String& Fmt, const TVarRec* Args, size_t Count, const TFormatSettings& Settings)
{
    return TFormatter(Fmt, Args, Count, Settings).Run();
}

String Format(const String& Fmt, std::initializer_list<TVarRec> Args, const TFormatSettings& Settings)
{
    return FormatArray(Fmt, Args.begin(), Args.size(), Settings);
}

String Format(const String& Fmt, std::initializer_list<TVarRec> Args)
{
    return FormatArray(Fmt, Args.begin(), Args.size(), FormatSettings());
}

// --- float patterns --------------------------------------------------------------------------------------

namespace {

// What one section of a float pattern asks for.
struct TPatternSection {
    String Text;
    int IntPlaces = 0;   // '0' and '#' before the decimal point
    int MinInt = 0;      // integral digits always shown: the places from the first '0' on
    int MinDecimals = 0; // '0' after the point
    int MaxDecimals = 0; // '0' and '#' after the point
    bool Thousands = false;
    bool Scientific = false;
    int ExponentDigits = 0;
};

// Splits at semicolons outside quotes. The quotes stay in the text because the later passes need
// them to recognise literals. The result has at least one section, even for an empty pattern.
std::vector<String> SplitSections(const String& Format)
{
    std::vector<String> sections(1);
    wchar_t quote = 0;
    for (wchar_t c : Format) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == L'"' || c == L'\'') {
            quote = c;
        } else if (c == L';') {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

bool IsExponentAt(const String& T, size_t I)
{
    return (T[I] == L'E' || T[I] == L'e') && I + 2 < T.size() && (T[I + 1] == L'+' || T[I + 1] == L'-') &&
           T[I + 2] == L'0';
}

// Counts the places before ApplySection prints, since rounding and padding depend on the totals.
// Both walk the text by the same rules for quotes and exponents, so a change to one needs the
// other changed too. "#,##0.0#" gives IntPlaces 4, MinInt 1, MinDecimals 1, MaxDecimals 2 and
// Thousands.
TPatternSection AnalyseSection(const String& Text)
{
    TPatternSection s;
    s.Text = Text;
    bool afterPoint = false;
    bool seenZero = false;
    for (size_t i = 0; i < Text.size(); ++i) {
        wchar_t c = Text[i];
        if (c == L'"' || c == L'\'') {
            size_t end = Text.find(c, i + 1);
            i = end == String::npos ? Text.size() : end;
        } else if (IsExponentAt(Text, i)) {
            s.Scientific = true;
            i += 2;
            while (i < Text.size() && Text[i] == L'0') {
                ++s.ExponentDigits;
                ++i;
            }
            // Steps back onto the last '0', because the loop's own increment follows.
            --i;
        } else if (s.Scientific) {
            continue;
        } else if (c == L'.') {
            afterPoint = true;
        } else if (c == L',') {
            s.Thousands = true;
        } else if (c == L'0' || c == L'#') {
            if (afterPoint) {
                ++s.MaxDecimals;
                // A '0' also forces the places before it: in "0.#0" it is the second decimal, so
                // two decimals are shown.
                if (c == L'0')
                    s.MinDecimals = s.MaxDecimals;
            } else {
                ++s.IntPlaces;
                seenZero = seenZero || c == L'0';
                if (seenZero)
                    ++s.MinInt;
            }
        }
    }
    return s;
}

String ApplySection(const TPatternSection& P, double Value, const TFormatSettings& S)
{
    // The sign is dropped here; FormatFloat decides how a negative value is marked.
    TDecimal d = Decompose(std::fabs(Value));
    int exponent = 0;
    if (P.Scientific) {
        int intPlaces = std::max(P.IntPlaces, 1);
        RoundDigits(d, intPlaces + P.MaxDecimals);
        if (!d.IsZero()) {
            // Moves the point so that the pattern's integral places are filled. 12345 with
            // "0.00E+00" keeps "123", Exponent 5 gives exponent 4, and the text is "1.23E+04".
            // This follows the rounding because a carry changes Exponent.
            exponent = d.Exponent - intPlaces;
            d.Exponent = intPlaces;
        }
    } else {
        RoundDigits(d, d.Exponent + P.MaxDecimals);
    }
    // The integral digits without leading zeros, padded to what the pattern always shows.
    String intDigits;
    // A value below 1 yields no digits here, so "#.00" prints 0.5 as ".50", while "0.00" gets its
    // zero from the padding below.
    for (int i = 0; i < d.Exponent; ++i)
        intDigits += DigitAt(d, i);
    if (int(intDigits.size()) < P.MinInt)
        intDigits.insert(0, size_t(P.MinInt) - intDigits.size(), L'0');
    int decimals = P.MaxDecimals;
    // Drops zeros that stand in optional places: 1.5 with "0.0##" goes from three decimals to one.
    while (decimals > P.MinDecimals && DigitAt(d, d.Exponent + decimals - 1) == L'0')
        --decimals;

    String out;
    const int length = int(intDigits.size());
    int intPlace = 0, fracPlace = 0;
    bool afterPoint = false;
    auto putIntDigit = [&](int index) {
        out += intDigits[size_t(index)];
        // The separator follows a digit when a multiple of three digits remains after it, which
        // works for padded zeros too.
        if (P.Thousands && index < length - 1 && (length - 1 - index) % 3 == 0)
            out += S.ThousandSeparator;
    };
    const String& t = P.Text;
    for (size_t i = 0; i < t.size(); ++i) {
        wchar_t c = t[i];
        if (c == L'"' || c == L'\'') {
            size_t end = t.find(c, i + 1);
            if (end == String::npos)
                end = t.size();
            out.append(t, i + 1, end - i - 1);
            i = end;
        } else if (IsExponentAt(t, i)) {
            out += t[i];
            // A negative exponent shows its minus with either form; "E+" adds a plus to the
            // others, "E-" leaves them bare.
            if (exponent < 0)
                out += L'-';
            else if (t[i + 1] == L'+')
                out += L'+';
            String e = std::to_wstring(std::abs(exponent));
            if (int(e.size()) < P.ExponentDigits)
                e.insert(0, size_t(P.ExponentDigits) - e.size(), L'0');
            out += e;
            // Together with the loop's increment this passes the E, the sign and the zeros.
            i += 1 + size_t(P.ExponentDigits);
        } else if (c == L'.' && !afterPoint) {
            afterPoint = true;
            // With no decimals left the separator goes too: 5 with "0.##" gives "5".
            if (decimals > 0)
                out += S.DecimalSeparator;
        } else if (c == L',') {
            // grouping is placed with the digits
        } else if (c == L'0' || c == L'#') {
            if (afterPoint) {
                if (fracPlace < decimals)
                    out += DigitAt(d, d.Exponent + fracPlace);
                ++fracPlace;
            } else {
                // Digits beyond the pattern's places all go to its first place.
                int index = intPlace - (P.IntPlaces - length);
                // 1234567 with "#,##0" has 7 digits for 4 places, so index starts at 3: the first
                // place prints digits 0 to 2 and then its own. With fewer digits than places index
                // starts negative, and those places print nothing.
                if (intPlace == 0)
                    for (int k = 0; k < index; ++k)
                        putIntDigit(k);
                if (index >= 0)
                    putIntDigit(index);
                ++intPlace;
            }
        } else {
            out += c;
        }
    }
    // 12.5 with ".00" has no place for the 12, so the loop yields ".50" and the 12 is put in
    // front.
    if (P.IntPlaces == 0 && !intDigits.empty() && P.MinInt == 0) {
        // A pattern without integral places still shows the integral part, before everything else.
        String whole;
        for (int k = 0; k < length; ++k) {
            whole += intDigits[size_t(k)];
            if (P.Thousands && k < length - 1 && (length - 1 - k) % 3 == 0)
                whole += S.ThousandSeparator;
        }
        out.insert(0, whole);
    }
    return out;
}

bool RoundsToZero(const TPatternSection& P, double Value)
{
    TDecimal d = Decompose(Value);
    // Must round just as ApplySection does, so that the section is chosen by what will be shown. A
    // scientific pattern keeps at least one digit, so there a nonzero value does not become zero.
    RoundDigits(d, P.Scientific ? std::max(P.IntPlaces, 1) + P.MaxDecimals : d.Exponent + P.MaxDecimals);
    return d.IsZero();
}

} // namespace

String FormatFloat(const String& Format, double Value, const TFormatSettings& Settings)
{
    // Infinity and NaN have to leave here, because Decompose takes finite values.
    if (Format.empty() || !std::isfinite(Value))
        return FloatToStr(Value, Settings);
    std::vector<String> sections = SplitSections(Format);
    auto section = [&](size_t i) {
        // A missing or empty section falls back to the first.
        return AnalyseSection(i < sections.size() && !sections[i].empty() ? sections[i] : sections[0]);
    };
    TPatternSection first = section(0);
    // The first section decides what counts as zero: -0.004 with "0.00" prints "0.00" without a
    // minus. Passing 0.0 instead of Value keeps a third section with more decimals from showing
    // the remainder.
    if (Value == 0 || RoundsToZero(first, Value))
        return ApplySection(section(2), 0.0, Settings);
    if (Value > 0)
        return ApplySection(first, Value, Settings);
    // A section for negatives brings its own marking and gets no minus: -5 with "0.00;(0.00)"
    // gives "(5.00)". Without one, the minus goes before the whole text of the first section,
    // literals included.
    if (sections.size() > 1 && !sections[1].empty())
        return ApplySection(section(1), Value, Settings);
    return L"-" + ApplySection(first, Value, Settings);
}

String FormatFloat(const String& Format, double Value)
{
    return FormatFloat(Format, Value, FormatSettings());
}

// Checks the text against the settings and copies it into the plain form with '.' that
// std::from_chars reads. Thousands separators are not accepted. Value is written on success and
// left alone otherwise.
bool TryStrToFloat(const String& S, double& Value, const TFormatSettings& Settings)
{
    String t = Trim(S);
    std::string narrow;
    size_t i = 0;
    auto digits = [&] {
        size_t start = i;
        while (i < t.size() && t[i] >= L'0' && t[i] <= L'9')
            narrow += char(t[i++]);
        return i - start;
    };
    if (i < t.size() && (t[i] == L'+' || t[i] == L'-')) {
        // A plus is left out of the copy, as std::from_chars does not take one in front of a
        // number.
        if (t[i] == L'-')
            narrow += '-';
        ++i;
    }
    size_t mantissa = digits();
    if (i < t.size() && t[i] == Settings.DecimalSeparator) {
        narrow += '.';
        ++i;
        mantissa += digits();
    }
    // Digits on either side of the separator are enough: ".5" and "5." pass, a lone "." does not.
    if (mantissa == 0)
        return false;
    if (i < t.size() && (t[i] == L'e' || t[i] == L'E')) {
        narrow += 'e';
        ++i;
        if (i < t.size() && (t[i] == L'+' || t[i] == L'-'))
            narrow += char(t[i++]);
        // An exponent letter without digits, as in "1E", makes the text invalid.
        if (digits() == 0)
            return false;
    }
    // Anything left over, such as a unit or a second separator, fails the whole text.
    if (i != t.size())
        return false;
    double v;
    auto r = std::from_chars(narrow.data(), narrow.data() + narrow.size(), v);
    // Catches numbers that are well formed but too large for a double, such as 1E999.
    if (r.ec != std::errc() || !std::isfinite(v))
        return false;
    Value = v;
    return true;
}

bool TryStrToFloat(const String& S, double& Value)
{
    return TryStrToFloat(S, Value, FormatSettings());
}

double StrToFloat(const String& S)
{
    double v;
    // v has no value until the call succeeds, so it is read after that test and not before.
    if (!TryStrToFloat(S, v))
        throw EConvertError(L"'" + S + L"' is not a valid floating point value");
    return v;
}

double StrToFloatDef(const String& S, double Default)
{
    double v;
    // Default stands in for malformed text and for numbers out of range alike.
    return TryStrToFloat(S, v) ? v : Default;
}
