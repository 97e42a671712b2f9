/*
 * Converts integers to and from text, and trims, changes case, compares, searches, replaces and
 * splits strings and Windows path names. The functions keep no state between calls and hand back
 * new strings, except TrimView, whose result points into its argument. Reading integers goes
 * through one parser that reports failure as false, and the public variants turn that into an
 * exception, a default or a false result. The path functions share one rule for where the name
 * part begins, so the directory, name and extension they cut out agree with each other. Positions
 * in Pos and Copy are 1-based and are shifted by one around the 0-based std::wstring calls.
 */
#include "framework/Strings.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <limits>

#include "framework/Exceptions.h"

// --- conversions ------------------------------------------------------------------------------------------

String IntToStr(int64_t Value)
{
    return std::to_wstring(Value);
}

String UIntToStr(uint64_t Value)
{
    return std::to_wstring(Value);
}

String IntToHex(uint64_t Value, int Digits)
{
    static const wchar_t Hex[] = L"0123456789ABCDEF";
    // Digits are collected lowest first and reversed at the end, so the padding zeros pushed last
    // become leading ones: 255 with Digits 4 goes "FF", "FF00", "00FF". The do loop runs once even
    // for 0, which gives "0". Digits is a minimum and never cuts a longer number.
    String out;
    do {
        out.push_back(Hex[Value & 15]);
        Value >>= 4;
    } while (Value != 0);
    while (int(out.size()) < Digits)
        out.push_back(L'0');
    std::reverse(out.begin(), out.end());
    return out;
}

namespace {

// Reads an integer the way the run-time's number reader does. Decimal numbers must fit the signed range;
// hexadecimal ones may use the whole unsigned range of Bits and wrap into the signed range, so that
// "$FFFFFFFF" reads as -1 for a 32-bit integer.
bool ParseInteger(const String& S, int Bits, int64_t& Value)
{
    size_t i = 0;
    while (i < S.size() && S[i] == L' ')
        ++i;
    bool negative = false;
    if (i < S.size() && (S[i] == L'+' || S[i] == L'-')) {
        negative = S[i] == L'-';
        ++i;
    }
    bool hex = false;
    if (i < S.size() && S[i] == L'$') {
        hex = true;
        ++i;
    } else if (i < S.size() && (S[i] == L'x' || S[i] == L'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < S.size() && S[i] == L'0' && (S[i + 1] == L'x' || S[i + 1] == L'X')) {
        hex = true;
        i += 2;
    }
    // A lone sign or prefix such as "-", "$" or "0x" has no digits and is refused here, as is an
    // empty or blank text.
    if (i >= S.size())
        return false;
    // Shifting a 64-bit value by 64 is undefined in C++, so the full width needs its own case.
    const uint64_t unsignedMax =
        Bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t(1) << Bits) - 1;
    const uint64_t signedMax = unsignedMax >> 1;
    uint64_t magnitude = 0;
    for (; i < S.size(); ++i) {
        wchar_t c = S[i];
        unsigned digit;
        if (c >= L'0' && c <= L'9')
            digit = c - L'0';
        else if (hex && c >= L'a' && c <= L'f')
            digit = c - L'a' + 10;
        else if (hex && c >= L'A' && c <= L'F')
            digit = c - L'A' + 10;
        else
            return false;
        unsigned base = hex ? 16 : 10;
        // Tests before multiplying, so magnitude cannot overflow. With 32 bits, 429496729 followed
        // by 5 passes because (4294967295 - 5) / 10 is 429496729; followed by 6 the limit drops to
        // 429496728 and the text is refused.
        if (magnitude > (unsignedMax - digit) / base)
            return false;
        magnitude = magnitude * base + digit;
    }
    // A minus sign before a hexadecimal number negates the pattern within the width: "-$1" becomes
    // $FFFFFFFF and then -1 for 32 bits.
    if (hex) {
        // The pattern of the given width, read as a signed number of that width.
        uint64_t pattern = negative ? (~magnitude + 1) & unsignedMax : magnitude;
        // Subtracts 2^Bits in two steps: $80000000 gives 2147483648 - 4294967295 - 1 =
        // -2147483648.
        if (Bits < 64 && pattern > signedMax)
            Value = int64_t(pattern) - int64_t(unsignedMax) - 1;
        else
            Value = int64_t(pattern);
        return true;
    }
    if (negative) {
        // The negative range reaches one further than the positive one, so "-2147483648" is
        // accepted for 32 bits while "2147483648" is not.
        if (magnitude > signedMax + 1)
            return false;
        // For 64 bits the lowest value has no positive counterpart in int64_t, so it is returned
        // as a constant instead of being negated.
        Value =
            magnitude == signedMax + 1 ? (Bits == 64 ? INT64_MIN : -int64_t(magnitude)) : -int64_t(magnitude);
        return true;
    }
    if (magnitude > signedMax)
        return false;
    Value = int64_t(magnitude);
    return true;
}

[[noreturn]] void RaiseNotInteger(const String& S)
{
    throw EConvertError(L"'" + S + L"' is not a valid integer value");
}

} // namespace

bool TryStrToInt(const String& S, int& Value)
{
    int64_t v;
    if (!ParseInteger(S, 32, v))
        return false;
    // Loses nothing, since parsing with 32 bits has already confined v to the range of int. Value
    // keeps its old content on failure.
    Value = int(v);
    return true;
}

int StrToInt(const String& S)
{
    int v;
    // RaiseNotInteger does not return, so v is read only after a successful parse has set it.
    if (!TryStrToInt(S, v))
        RaiseNotInteger(S);
    return v;
}

int StrToIntDef(const String& S, int Default)
{
    int v;
    return TryStrToInt(S, v) ? v : Default;
}

bool TryStrToInt64(const String& S, int64_t& Value)
{
    return ParseInteger(S, 64, Value);
}

int64_t StrToInt64(const String& S)
{
    int64_t v;
    if (!TryStrToInt64(S, v))
        RaiseNotInteger(S);
    return v;
}

int64_t StrToInt64Def(const String& S, int64_t Default)
{
    int64_t v;
    return TryStrToInt64(S, v) ? v : Default;
}

// --- text routines ----------------------------------------------------------------------------------------

std::wstring_view TrimView(std::wstring_view S)
{
    size_t first = 0, last = S.size();
    while (first < last && S[first] <= L' ')
        ++first;
    while (last > first && S[last - 1] <= L' ')
        --last;
    return S.substr(first, last - first);
}

String Trim(const String& S)
{
    return String(TrimView(S));
}

String TrimLeft(const String& S)
{
    size_t first = 0;
    while (first < S.size() && S[first] <= L' ')
        ++first;
    return S.substr(first);
}

String TrimRight(const String& S)
{
    size_t last = S.size();
    while (last > 0 && S[last - 1] <= L' ')
        --last;
    return S.substr(0, last);
}

String LowerCase(const String& S)
{
    String out = S;
    for (wchar_t& c : out)
        if (c >= L'A' && c <= L'Z')
            c += L'a' - L'A';
    return out;
}

String UpperCase(const String& S)
{
    String out = S;
    for (wchar_t& c : out)
        if (c >= L'a' && c <= L'z')
            c -= L'a' - L'A';
    return out;
}

String AnsiLowerCase(const String& S)
{
    String out = S;
    // The length is passed explicitly, so characters after an embedded null are converted too. The
    // conversion works in place and keeps the length.
    if (!out.empty())
        CharLowerBuffW(out.data(), DWORD(out.size()));
    return out;
}

String AnsiUpperCase(const String& S)
{
    String out = S;
    if (!out.empty())
        CharUpperBuffW(out.data(), DWORD(out.size()));
    return out;
}

int CompareStr(const String& A, const String& B)
{
    size_t n = std::min(A.size(), B.size());
    // The first difference decides, and only the sign of the result has meaning, not its size.
    // When one string is the start of the other, the shorter sorts first: "ab" against "abc" gives
    // -1.
    for (size_t i = 0; i < n; ++i)
        if (A[i] != B[i])
            return int(A[i]) - int(B[i]);
    return int(A.size() > B.size()) - int(A.size() < B.size());
}

int CompareText(const String& A, const String& B)
{
    // Folding to upper case affects the order, not just equality: '_' (95) sorts after every ASCII
    // letter, because 'a' is compared as 'A' (65).
    auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? wchar_t(c - (L'a' - L'A')) : c; };
    size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i) {
        wchar_t a = upper(A[i]), b = upper(B[i]);
        if (a != b)
            return int(a) - int(b);
    }
    return int(A.size() > B.size()) - int(A.size() < B.size());
}

bool SameText(const String& A, const String& B)
{
    // Folding is one character to one, so different lengths already rule out equality.
    // AnsiSameText has no such shortcut, as a locale may treat strings of different lengths as
    // equal.
    return A.size() == B.size() && CompareText(A, B) == 0;
}

namespace {

int LocaleCompare(const String& A, const String& B, DWORD Flags)
{
    // CompareStringW returns 1, 2 or 3 for less, equal and greater, and 0 for failure. Subtracting
    // CSTR_EQUAL (2) turns these into -1, 0 and 1.
    int r = CompareStringW(LOCALE_USER_DEFAULT, Flags, A.data(), int(A.size()), B.data(), int(B.size()));
    if (r == 0)
        RaiseLastOSError();
    return r - CSTR_EQUAL;
}

} // namespace

int AnsiCompareStr(const String& A, const String& B)
{
    return LocaleCompare(A, B, 0);
}

int AnsiCompareText(const String& A, const String& B)
{
    return LocaleCompare(A, B, NORM_IGNORECASE);
}

bool AnsiSameText(const String& A, const String& B)
{
    return AnsiCompareText(A, B) == 0;
}

int Pos(const String& SubStr, const String& S, int Offset)
{
    // An empty SubStr counts as absent, although find would report a match at the starting
    // position.
    if (SubStr.empty() || Offset < 1 || size_t(Offset) > S.size())
        return 0;
    size_t at = S.find(SubStr, size_t(Offset - 1));
    return at == String::npos ? 0 : int(at) + 1;
}

String Copy(const String& S, int Index, int Count)
{
    // Count is not shortened when Index is raised: Copy("abc", -1, 2) gives "ab". A Count beyond
    // the end is cut by substr, so a very large one means "the rest".
    if (Index < 1)
        Index = 1;
    if (Count <= 0 || size_t(Index) > S.size())
        return {};
    return S.substr(size_t(Index - 1), size_t(Count));
}

String StringReplace(const String& S, const String& OldPattern, const String& NewPattern, TReplaceFlags Flags)
{
    // An empty pattern matches without advancing, so replacing all would loop forever.
    if (OldPattern.empty())
        return S;
    // Upper-casing maps one character to one, so positions found in the copies hold in S.
    const bool ignoreCase = (Flags & rfIgnoreCase) != 0;
    const String text = ignoreCase ? AnsiUpperCase(S) : S;
    const String pattern = ignoreCase ? AnsiUpperCase(OldPattern) : OldPattern;
    String out;
    size_t from = 0;
    while (from <= text.size()) {
        size_t at = text.find(pattern, from);
        if (at == String::npos)
            break;
        // Searching uses the folded copies but the text is taken from S, so the untouched parts
        // keep their case: replacing every "x" in "aXbx" by "-" while ignoring case gives "a-b-".
        out.append(S, from, at - from);
        out += NewPattern;
        // Continues behind the match in the source, so inserted text is never searched again and
        // replacing "a" by "aa" ends.
        from = at + pattern.size();
        if (!(Flags & rfReplaceAll))
            break;
    }
    out.append(S, std::min(from, S.size()), String::npos);
    return out;
}

String StringOfChar(wchar_t Ch, int Count)
{
    // A negative Count would turn into a huge size_t, hence the test before the cast.
    return Count > 0 ? String(size_t(Count), Ch) : String();
}

String QuotedStr(const String& S)
{
    String out = L"'";
    for (wchar_t c : S) {
        out.push_back(c);
        // Doubles each quote inside the text: it's becomes 'it''s'.
        if (c == L'\'')
            out.push_back(c);
    }
    out.push_back(L'\'');
    return out;
}

// --- paths ------------------------------------------------------------------------------------------------

namespace {

bool IsSlash(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Index just past the last '\', '/' or ':' (0 when there is none): where the name part starts.
size_t NameStart(const String& FileName)
{
    size_t i = FileName.find_last_of(L"\\/:");
    return i == String::npos ? 0 : i + 1;
}

} // namespace

String ExtractFileName(const String& FileName)
{
    return FileName.substr(NameStart(FileName));
}

String ExtractFilePath(const String& FileName)
{
    return FileName.substr(0, NameStart(FileName));
}

String ExtractFileDir(const String& FileName)
{
    // For "C:\dir\a.txt" n is 7 and drops to 6, giving "C:\dir"; for "C:\a.txt" it stays 3, giving
    // "C:\". The test n > 1 also keeps the index n - 2 valid.
    size_t n = NameStart(FileName);
    // A delimiter that makes a root ("\", "C:\", the second '\' of "\\") stays.
    if (n > 1 && IsSlash(FileName[n - 1]) && !IsSlash(FileName[n - 2]) && FileName[n - 2] != L':')
        --n;
    return FileName.substr(0, n);
}

String ExtractFileDrive(const String& FileName)
{
    if (FileName.size() >= 2 && FileName[1] == L':')
        return FileName.substr(0, 2);
    if (FileName.size() >= 2 && IsSlash(FileName[0]) && IsSlash(FileName[1])) {
        // "\\server\share": the drive ends before the slash after the share name.
        size_t server = FileName.find_first_of(L"\\/", 2);
        if (server == String::npos || server == 2)
            return {};
        // For "\\server\share\dir" server is 8 and share is 14, which yields "\\server\share".
        // When no slash follows the share name, share is npos and substr takes the whole text.
        size_t share = FileName.find_first_of(L"\\/", server + 1);
        if (share == server + 1)
            return {};
        return FileName.substr(0, share);
    }
    return {};
}

String ExtractFileExt(const String& FileName)
{
    size_t dot = FileName.rfind(L'.');
    // A dot ahead of the name belongs to a directory, so "C:\dir.d\file" has no extension. A name
    // that starts with its only dot, such as ".profile", counts as all extension.
    if (dot == String::npos || dot < NameStart(FileName))
        return {};
    return FileName.substr(dot);
}

String ChangeFileExt(const String& FileName, const String& Extension)
{
    size_t dot = FileName.rfind(L'.');
    if (dot == String::npos || dot < NameStart(FileName))
        return FileName + Extension;
    // Only the last extension is replaced, and Extension must bring its own dot: "a.tar.gz" with
    // ".zip" gives "a.tar.zip". An empty Extension strips the old one.
    return FileName.substr(0, dot) + Extension;
}

String IncludeTrailingPathDelimiter(const String& S)
{
    if (!S.empty() && IsSlash(S.back()))
        return S;
    return S + PathDelim;
}

String ExcludeTrailingPathDelimiter(const String& S)
{
    // Removes a single delimiter, and does so for roots too: "C:\" becomes "C:", where
    // ExtractFileDir would keep the slash.
    if (!S.empty() && IsSlash(S.back()))
        return S.substr(0, S.size() - 1);
    return S;
}

String ExpandFileName(const String& FileName)
{
    if (FileName.empty())
        return {};
    // With no buffer the call returns the size needed including the terminating null; the second
    // call returns the length without it.
    DWORD len = GetFullPathNameW(FileName.c_str(), 0, nullptr, nullptr);
    if (len == 0)
        return FileName;
    String out(len, L'\0');
    len = GetFullPathNameW(FileName.c_str(), len, out.data(), nullptr);
    // A length that does not fit means the full path grew between the two calls, for example
    // because the current directory changed. The name is then returned as it came, as for other
    // failures.
    if (len == 0 || len >= out.size())
        return FileName;
    out.resize(len);
    return out;
}
