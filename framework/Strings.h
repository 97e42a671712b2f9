#pragma once
// Strings of the run-time layer: String is UTF-16 as everywhere on Windows. Conversions to byte strings
// name their code page; routines follow the run-time conventions of the design (1-based Pos, ASCII and
// locale-aware case variants).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

using String = std::wstring;
using AnsiString = std::string;  // bytes in some code page; the routine that makes one names which
using RawByteString = std::string;

// --- code pages ------------------------------------------------------------------------------------------
constexpr unsigned CP_SYSTEM_ANSI = 0;  // the system's ANSI code page (CP_ACP)
constexpr unsigned CP_SYSTEM_OEM = 1;   // the system's OEM code page (CP_OEMCP)
constexpr unsigned CP_UTF8_PAGE = 65001;

// Characters the page cannot hold become the page's default character ('?' on the common pages).
AnsiString WideToCodePage(const String& S, unsigned CodePage);
String CodePageToWide(const AnsiString& S, unsigned CodePage);
// Reports whether WideToCodePage(S, CodePage) lost characters.
bool CodePageCanHold(const String& S, unsigned CodePage);
inline AnsiString WideToAnsi(const String& S) { return WideToCodePage(S, CP_SYSTEM_ANSI); }
inline String AnsiToWide(const AnsiString& S) { return CodePageToWide(S, CP_SYSTEM_ANSI); }
inline AnsiString WideToOem(const String& S) { return WideToCodePage(S, CP_SYSTEM_OEM); }
inline String OemToWide(const AnsiString& S) { return CodePageToWide(S, CP_SYSTEM_OEM); }
std::string WideToUtf8(const String& S);
String Utf8ToWide(const std::string& S);

// --- formatting -------------------------------------------------------------------------------------------
// One argument of Format: integers, floating point, strings, characters and pointers.
class TVarRec {
public:
    using Value = std::variant<int64_t, uint64_t, double, String, const void*>;
    TVarRec(int V) : FValue(int64_t(V)) {}
    TVarRec(long V) : FValue(int64_t(V)) {}
    TVarRec(long long V) : FValue(int64_t(V)) {}
    TVarRec(unsigned V) : FValue(uint64_t(V)) {}
    TVarRec(unsigned long V) : FValue(uint64_t(V)) {}
    TVarRec(unsigned long long V) : FValue(uint64_t(V)) {}
    TVarRec(double V) : FValue(V) {}
    TVarRec(const String& V) : FValue(V) {}
    TVarRec(const wchar_t* V) : FValue(String(V ? V : L"")) {}
    TVarRec(wchar_t V) : FValue(String(1, V)) {}
    TVarRec(const void* V) : FValue(V) {}
    const Value& Get() const { return FValue; }

private:
    Value FValue;
};

// Format with the run-time's directives: %s %d %u %x %e %f %g %n %m %p, width, precision (%.Nd pads with
// zeros), '-' for left alignment, '*' for width or precision from the arguments, and an index ("%0:s").
// A directive that does not fit its argument, or too few arguments, raises EConvertError.
String Format(const String& Fmt, std::initializer_list<TVarRec> Args);

// --- conversions ------------------------------------------------------------------------------------------
String IntToStr(int64_t Value);
String UIntToStr(uint64_t Value);
String IntToHex(uint64_t Value, int Digits);
// Accepts optional sign, decimal or '$'/"0x" hexadecimal, surrounding blanks not allowed; raises
// EConvertError ("'abc' is not a valid integer value") when the text is not a 32-bit integer.
int StrToInt(const String& S);
int StrToIntDef(const String& S, int Default);
bool TryStrToInt(const String& S, int& Value);
int64_t StrToInt64(const String& S);
int64_t StrToInt64Def(const String& S, int64_t Default);
bool TryStrToInt64(const String& S, int64_t& Value);
String FloatToStr(double Value);

// --- text routines ----------------------------------------------------------------------------------------
String Trim(const String& S);  // removes characters <= ' ' at both ends
String TrimLeft(const String& S);
String TrimRight(const String& S);
String LowerCase(const String& S);  // ASCII letters only
String UpperCase(const String& S);
String AnsiLowerCase(const String& S);  // locale-aware, every letter
String AnsiUpperCase(const String& S);
int CompareStr(const String& A, const String& B);  // ordinal
int CompareText(const String& A, const String& B);  // ASCII case-insensitive
bool SameText(const String& A, const String& B);
int AnsiCompareStr(const String& A, const String& B);  // locale-aware
int AnsiCompareText(const String& A, const String& B);
bool AnsiSameText(const String& A, const String& B);
int Pos(const String& SubStr, const String& S, int Offset = 1);  // 1-based; 0 when absent
String Copy(const String& S, int Index, int Count);               // 1-based, clamped like the run-time's

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;
String StringReplace(const String& S, const String& OldPattern, const String& NewPattern, TReplaceFlags Flags);
String StringOfChar(wchar_t Ch, int Count);
String QuotedStr(const String& S);

// --- paths (Windows rules: '\' and '/' separate, "C:" ends a drive) ------------------------------------
constexpr wchar_t PathDelim = L'\\';
String ExtractFileName(const String& FileName);
String ExtractFilePath(const String& FileName);  // with the trailing delimiter
String ExtractFileDir(const String& FileName);   // without it
String ExtractFileDrive(const String& FileName);
String ExtractFileExt(const String& FileName);  // with the dot
String ChangeFileExt(const String& FileName, const String& Extension);
String IncludeTrailingPathDelimiter(const String& S);
String ExcludeTrailingPathDelimiter(const String& S);
String ExpandFileName(const String& FileName);
