#pragma once
// Strings of the run-time layer: String is UTF-16 as everywhere on Windows. Conversions to byte strings
// name their code page; routines follow the run-time conventions of the design (1-based Pos, ASCII and
// locale-aware case variants).

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

using String = std::wstring;
using AnsiString = std::string; // bytes in some code page; the routine that makes one names which
using RawByteString = std::string;

// --- code pages ------------------------------------------------------------------------------------------
constexpr unsigned CP_SYSTEM_ANSI = 0; // the system's ANSI code page (CP_ACP)
constexpr unsigned CP_SYSTEM_OEM = 1;  // the system's OEM code page (CP_OEMCP)
constexpr unsigned CP_UTF8_PAGE = 65001;

// Characters the page cannot hold become the page's default character ('?' on the common pages).
AnsiString WideToCodePage(const String& S, unsigned CodePage);
String CodePageToWide(const AnsiString& S, unsigned CodePage);
// Reports whether WideToCodePage(S, CodePage) lost characters.
bool CodePageCanHold(const String& S, unsigned CodePage);
inline AnsiString WideToAnsi(const String& S)
{
    return WideToCodePage(S, CP_SYSTEM_ANSI);
}
inline String AnsiToWide(const AnsiString& S)
{
    return CodePageToWide(S, CP_SYSTEM_ANSI);
}
inline AnsiString WideToOem(const String& S)
{
    return WideToCodePage(S, CP_SYSTEM_OEM);
}
inline String OemToWide(const AnsiString& S)
{
    return CodePageToWide(S, CP_SYSTEM_OEM);
}
std::string WideToUtf8(const String& S);
String Utf8ToWide(const std::string& S);

// --- locale settings ---------------------------------------------------------------------------------
// What Format, FloatToStr and FormatDateTime take from the locale. Date and time formats use this layer's
// own letters (m month, n minute, ampm for the marker), not the locale's pictures.
struct TFormatSettings {
    wchar_t DecimalSeparator = L'.';
    wchar_t ThousandSeparator = L',';
    String CurrencyString = L"$";
    unsigned char CurrencyFormat = 0; // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    unsigned char NegCurrFormat = 0;  // the locale's 16 negative currency patterns
    unsigned char CurrencyDecimals = 2;
    wchar_t DateSeparator = L'/';
    wchar_t TimeSeparator = L':';
    String ShortDateFormat = L"m/d/yyyy";
    String LongDateFormat = L"dddd, mmmm d, yyyy";
    String ShortTimeFormat = L"h:nn ampm";
    String LongTimeFormat = L"h:nn:ss ampm";
    String TimeAMString = L"AM";
    String TimePMString = L"PM";
    std::array<String, 12> ShortMonthNames{L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                           L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    std::array<String, 12> LongMonthNames{L"January",   L"February", L"March",    L"April",
                                          L"May",       L"June",     L"July",     L"August",
                                          L"September", L"October",  L"November", L"December"};
    std::array<String, 7> ShortDayNames{L"Sun", L"Mon", L"Tue", L"Wed",
                                        L"Thu", L"Fri", L"Sat"}; // Sunday first
    std::array<String, 7> LongDayNames{L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                       L"Thursday", L"Friday", L"Saturday"};

    // Fixed settings (the defaults above), for text that must not change with the user's locale.
    static TFormatSettings Invariant() { return {}; }
    // The settings of a locale (an LCID; 0 means the user's default locale).
    static TFormatSettings FromLocale(unsigned long Locale = 0);
};

// The user's settings, read once from the user's default locale.
const TFormatSettings& FormatSettings();

// Turns a date or time picture of the locale ("M/d/yyyy", "h:mm:ss tt") into this layer's letters.
String LocaleToFormatPicture(const String& Picture);

// --- formatting -------------------------------------------------------------------------------------------
// One argument of Format: integers, floating point, strings, characters and pointers.
class TVarRec {
public:
    using Value = std::variant<int64_t, uint64_t, double, String, const void*>;
    TVarRec(int V) : FValue(int64_t(V)), FNarrow(true) {}
    TVarRec(long V) : FValue(int64_t(V)), FNarrow(sizeof(long) == 4) {}
    TVarRec(long long V) : FValue(int64_t(V)) {}
    TVarRec(unsigned V) : FValue(uint64_t(V)), FNarrow(true) {}
    TVarRec(unsigned long V) : FValue(uint64_t(V)), FNarrow(sizeof(long) == 4) {}
    TVarRec(unsigned long long V) : FValue(uint64_t(V)) {}
    TVarRec(double V) : FValue(V) {}
    TVarRec(const String& V) : FValue(V) {}
    TVarRec(const wchar_t* V) : FValue(String(V ? V : L"")) {}
    TVarRec(wchar_t V) : FValue(String(1, V)) {}
    TVarRec(const void* V) : FValue(V) {}
    const Value& Get() const { return FValue; }
    // True for 32-bit integers: %u and %x show a negative one as its 32-bit pattern.
    bool IsNarrow() const { return FNarrow; }

private:
    Value FValue;
    bool FNarrow = false;
};

// Format with the run-time's directives: %s %d %u %x %e %f %g %n %m %p, width, precision (%.Nd pads with
// zeros), '-' for left alignment, '*' for width or precision from the arguments, and an index ("%0:s").
// A directive that does not fit its argument raises EConvertError ("Format '%d' invalid or incompatible
// with argument"), a missing argument EConvertError ("No argument for format '%d'").
String Format(const String& Fmt, std::initializer_list<TVarRec> Args);
String Format(const String& Fmt, std::initializer_list<TVarRec> Args, const TFormatSettings& Settings);
// The same for arguments gathered at run time.
String FormatArray(const String& Fmt, const TVarRec* Args, size_t Count, const TFormatSettings& Settings);

// --- conversions ------------------------------------------------------------------------------------------
String IntToStr(int64_t Value);
String UIntToStr(uint64_t Value);
String IntToHex(uint64_t Value, int Digits); // upper-case, at least Digits digits
// A negative 32-bit value shows its 32-bit pattern ("FFFFFFFF"), a negative 64-bit one its 64-bit pattern.
inline String IntToHex(int Value, int Digits)
{
    return IntToHex(uint64_t(uint32_t(Value)), Digits);
}
inline String IntToHex(unsigned Value, int Digits)
{
    return IntToHex(uint64_t(Value), Digits);
}
inline String IntToHex(long Value, int Digits)
{
    return IntToHex(int64_t(Value) < 0 && sizeof(long) == 4 ? uint64_t(uint32_t(Value)) : uint64_t(Value),
                    Digits);
}
inline String IntToHex(unsigned long Value, int Digits)
{
    return IntToHex(uint64_t(Value), Digits);
}
inline String IntToHex(long long Value, int Digits)
{
    return IntToHex(uint64_t(Value), Digits);
}
// Accepts leading blanks, an optional sign, decimal or '$'/"0x" hexadecimal digits (hexadecimal may use
// the full unsigned range and wraps, "$FFFFFFFF" is -1), nothing after the digits; raises EConvertError
// ("'abc' is not a valid integer value") when the text is not a 32-bit integer.
int StrToInt(const String& S);
int StrToIntDef(const String& S, int Default);
bool TryStrToInt(const String& S, int& Value);
int64_t StrToInt64(const String& S);
int64_t StrToInt64Def(const String& S, int64_t Default);
bool TryStrToInt64(const String& S, int64_t& Value);
String FloatToStr(double Value); // 15 significant digits, fixed or scientific as the value asks
String FloatToStr(double Value, const TFormatSettings& Settings);
// A float pattern: up to three sections separated by ';' (above zero; below zero, written without a minus
// sign; zero), a missing or empty section taking the first. In a section '0' is a digit always shown, '#' a
// digit shown when significant, '.' the decimal separator, ',' groups thousands, "E+0" "E-0" (or 'e')
// select scientific notation with that many exponent digits, and text in quotes is copied, as is any
// other character. Halves round away from zero; an empty pattern gives FloatToStr.
String FormatFloat(const String& Format, double Value);
String FormatFloat(const String& Format, double Value, const TFormatSettings& Settings);
// Reads an optional sign, digits with the decimal separator and an optional exponent ("-1.5E3"); blanks
// around are allowed, thousands separators are not. StrToFloat raises EConvertError ("'x' is not a valid
// floating point value").
bool TryStrToFloat(const String& S, double& Value);
bool TryStrToFloat(const String& S, double& Value, const TFormatSettings& Settings);
double StrToFloat(const String& S);
double StrToFloatDef(const String& S, double Default);

// --- text routines ----------------------------------------------------------------------------------------
String Trim(const String& S);                    // removes characters <= ' ' at both ends
std::wstring_view TrimView(std::wstring_view S); // the same, without a copy
String TrimLeft(const String& S);
String TrimRight(const String& S);
String LowerCase(const String& S); // ASCII letters only
String UpperCase(const String& S);
String AnsiLowerCase(const String& S); // locale-aware, every letter
String AnsiUpperCase(const String& S);
int CompareStr(const String& A, const String& B);  // ordinal
int CompareText(const String& A, const String& B); // ASCII case-insensitive
bool SameText(const String& A, const String& B);
int AnsiCompareStr(const String& A, const String& B); // locale-aware
int AnsiCompareText(const String& A, const String& B);
bool AnsiSameText(const String& A, const String& B);
int Pos(const String& SubStr, const String& S, int Offset = 1); // 1-based; 0 when absent
String Copy(const String& S, int Index, int Count);             // 1-based, clamped like the run-time's

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;
String StringReplace(const String& S, const String& OldPattern, const String& NewPattern,
                     TReplaceFlags Flags);
String StringOfChar(wchar_t Ch, int Count);
String QuotedStr(const String& S);

// --- paths (Windows rules: '\' and '/' separate, "C:" ends a drive) ------------------------------------
constexpr wchar_t PathDelim = L'\\';
String ExtractFileName(const String& FileName);
String ExtractFilePath(const String& FileName); // with the trailing delimiter
String ExtractFileDir(const String& FileName);  // without it
String ExtractFileDrive(const String& FileName);
String ExtractFileExt(const String& FileName); // with the dot
String ChangeFileExt(const String& FileName, const String& Extension);
String IncludeTrailingPathDelimiter(const String& S);
String ExcludeTrailingPathDelimiter(const String& S);
String ExpandFileName(const String& FileName);
