// sSkinOptions: the in-memory options text of a skin, read from a stream, a file or lines of text; see
// sSkinOptions.h.

#include "skin/engine/sSkinOptions.h"

#include <windows.h>

#include <cwctype>

#include "framework/Exceptions.h"
#include "framework/Streams.h"
#include "framework/Strings.h"
#include "skin/engine/acSkinFiles.h"

namespace {

// Calls Line for every line of Text, trimmed; lines end in CR, LF or CR LF.
template <class F> void ForEachLine(std::wstring_view Text, F&& Line)
{
    size_t start = 0;
    // The loop runs one step past the last character so that a final line without a line end is
    // still delivered. A text ending in a line break therefore gives one more, empty line, and an
    // empty text gives a single empty line.
    for (size_t i = 0; i <= Text.size(); ++i)
        if (i == Text.size() || Text[i] == L'\n' || Text[i] == L'\r') {
            Line(TrimView(Text.substr(start, i - start)));
            // CR LF counts as one line end: for "a\r\nb" the CR at 1 delivers "a", the LF at 2 is
            // skipped and the next line starts at 3.
            if (i + 1 < Text.size() && Text[i] == L'\r' && Text[i + 1] == L'\n')
                ++i;
            start = i + 1;
        }
}

bool IsSectionLine(std::wstring_view Line)
{
    // The length test keeps a lone "[" from passing as both brackets; "[]" does pass and gives a
    // section with an empty name.
    return Line.size() >= 2 && Line.front() == L'[' && Line.back() == L']';
}

} // namespace

// Joins the lines with LF and hands them to the other overload, so an element that itself holds
// line breaks is read as several lines.
void TacSkinOptions::SetText(const std::vector<String>& Lines)
{
    String text;
    size_t size = 0;
    for (const String& line : Lines)
        size += line.size() + 1;
    text.reserve(size);
    for (const String& line : Lines) {
        text += line;
        text += L'\n';
    }
    SetText(std::move(text));
}

void TacSkinOptions::SetText(String Text)
{
    // Every view in FSections and FKeys points into FText, so replacing it must be followed by
    // Parse at once. Pointers, spans and views that callers took from this object earlier are no
    // longer valid afterwards.
    FText = std::move(Text);
    Parse();
}

// Two passes over the text, the first counting, so that the arrays are made once at their size: a skin of
// a million lines would otherwise be copied as its arrays grow.
void TacSkinOptions::Parse()
{
    FSections.clear();
    FKeys.clear();
    size_t sections = 0, keys = 0;
    ForEachLine(FText, [&](std::wstring_view Line) {
        if (Line.empty() || Line[0] == L';')
            return;
        if (IsSectionLine(Line))
            ++sections;
        else if (sections > 0) // lines before the first section belong to none
            ++keys;
    });
    // Both passes must skip and count lines by the same rules, or the reserved sizes no longer
    // match what is stored.
    FSections.reserve(sections);
    FKeys.reserve(keys);
    ForEachLine(FText, [&](std::wstring_view Line) {
        if (Line.empty() || Line[0] == L';')
            return;
        if (IsSectionLine(Line)) {
            // A section starts with no keys at the current end of FKeys, and the key lines after
            // it extend it, so its keys are always contiguous. "[A]", "x=1", "y", "[B]", "z=2"
            // give A first key 0, count 2, and B first key 2, count 1.
            FSections.push_back({TrimView(Line.substr(1, Line.size() - 2)), uint32_t(FKeys.size()), 0});
            return;
        }
        if (FSections.empty())
            return;
        // Only the first "=" divides the line: "a=b=c" is key "a" with value "b=c". A line without
        // "=" is kept as a key with an empty value.
        const size_t eq = Line.find(L'=');
        if (eq == std::wstring_view::npos)
            FKeys.push_back({Line, {}});
        else
            FKeys.push_back({TrimView(Line.substr(0, eq)), TrimView(Line.substr(eq + 1))});
        ++FSections.back().KeyCount;
    });

    // The index refers to sections by position, so it is built last, when FSections is complete.
    FIndex.Build(FSections.size(), [this](size_t I) { return FSections[I].Name; });
}

void TacSkinOptions::LoadFromStream(TStream& Stream)
{
    Stream.SetPosition(0);
    // The size limit also keeps the narrowing casts to int32_t and int below in range. Anything
    // raised before the final SetText leaves the options held so far untouched.
    int64_t size = Stream.GetSize();
    // Options texts are kilobytes; a size beyond any real skin is refused before anything is allocated.
    if (size > MaxSkinOptionsSize)
        throw EReadError(L"The skin options file is too large");
    String text;
    {
        std::string bytes(size_t(size > 0 ? size : 0), '\0');
        if (!bytes.empty())
            Stream.ReadBuffer(bytes.data(), int32_t(bytes.size()));
        if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
            // Skips the two mark bytes and takes the rest as UTF-16 little-endian; the division
            // drops an odd last byte.
            text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
        } else if (bytes.size() >= 3 && uint8_t(bytes[0]) == 0xEF && uint8_t(bytes[1]) == 0xBB &&
                   uint8_t(bytes[2]) == 0xBF) {
            // The first call only measures the wide length, the second converts. A file holding
            // nothing but the mark measures 0 and gives an empty text.
            int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + 3, int(bytes.size() - 3), nullptr, 0);
            text.resize(size_t(n));
            MultiByteToWideChar(CP_UTF8, 0, bytes.data() + 3, int(bytes.size() - 3), text.data(), n);
        } else {
            text = AnsiToWide(bytes);
        }
    } // the file's bytes go before the text is taken apart
    SetText(std::move(text));
}

void TacSkinOptions::LoadFromFile(const String& FileName)
{
    std::unique_ptr<TFileStream> f = OpenSkinFile(FileName);
    if (!f)
        throw EFOpenError(L"Cannot open file \"" + FileName + L"\"");
    LoadFromStream(*f);
}

int TacSkinOptions::SectionIndex(std::wstring_view Section) const
{
    return FIndex.Find(Section, [this](size_t I) { return FSections[I].Name; });
}

const TacSkinOptions::TSection* TacSkinOptions::FindSection(std::wstring_view Section) const
{
    int i = SectionIndex(Section);
    // The pointer leads into FSections and holds until the next SetText or load.
    return i < 0 ? nullptr : &FSections[size_t(i)];
}

const TacSkinOptions::TKey* TacSkinOptions::FindKey(const TSection& Section, std::wstring_view Ident) const
{
    for (const TKey& k : Keys(Section))
        if (k.Name == Ident)
            return &k;
    return nullptr;
}

String TacSkinOptions::ReadString(std::wstring_view Section, std::wstring_view Ident,
                                  const String& Default) const
{
    const TSection* s = FindSection(Section);
    const TKey* k = s ? FindKey(*s, Ident) : nullptr;
    // A key that exists with an empty value returns that empty text, not Default.
    return k ? String(k->Value) : Default;
}

bool TacSkinOptions::ValueExists(std::wstring_view Section, std::wstring_view Ident) const
{
    const TSection* s = FindSection(Section);
    return s && FindKey(*s, Ident);
}

int TacSkinOptions::ReadInteger(std::wstring_view Section, std::wstring_view Ident, int Default) const
{
    // An absent key reads as empty text, which fails to convert, so absent and malformed values
    // both end in Default.
    return OptionToIntDef(ReadString(Section, Ident, String()), Default);
}

bool TacSkinOptions::ReadBool(std::wstring_view Section, std::wstring_view Ident, const String& Default) const
{
    // Default is text judged by the same rule as a stored value. It stands in only for an absent
    // key: "x=" reads as false even with Default "TRUE".
    return OptionIsTrue(ReadString(Section, Ident, Default));
}

bool OptionIsTrue(std::wstring_view S)
{
    if (S == L"1")
        return true;
    return S.size() == 4 && std::towupper(S[0]) == L'T' && std::towupper(S[1]) == L'R' &&
           std::towupper(S[2]) == L'U' && std::towupper(S[3]) == L'E';
}

// Leaves Value untouched when it returns false.
bool TryOptionToInt(std::wstring_view S, int& Value)
{
    const std::wstring_view t = TrimView(S);
    size_t i = 0;
    bool negative = false;
    // The sign comes before the base prefix, so "-0x10" gives -16.
    if (i < t.size() && (t[i] == L'-' || t[i] == L'+'))
        negative = t[i++] == L'-';
    int base = 10;
    if (i + 1 < t.size() && t[i] == L'0' && (t[i + 1] == L'x' || t[i + 1] == L'X')) {
        base = 16;
        i += 2;
    } else if (i < t.size() && t[i] == L'$') {
        // "$" is a second hexadecimal prefix: "$FF" gives 255.
        base = 16;
        ++i;
    }
    // Refuses empty text as well as a sign or prefix with no digits after it, such as "-" or "0x".
    if (i >= t.size())
        return false;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        wchar_t c = t[i];
        int d = c >= L'0' && c <= L'9'   ? c - L'0'
                : c >= L'a' && c <= L'f' ? c - L'a' + 10
                : c >= L'A' && c <= L'F' ? c - L'A' + 10
                                         : 99;
        if (d >= base)
            return false;
        // Checking the limit after every digit keeps v far below the int64_t range, however long
        // the text is.
        v = v * base + d;
        // Hexadecimal values may use all 32 bits (colours such as 0xFF00FF00); decimal ones must fit.
        if (v > (base == 16 ? 0xFFFFFFFFll : 0x80000000ll))
            return false;
    }
    // The loop lets decimal 2147483648 through because "-2147483648" needs it; without a minus
    // sign it does not fit an int and is refused here.
    if (base == 10 && !negative && v > 0x7FFFFFFF)
        return false;
    // Hexadecimal values above 0x7FFFFFFF wrap to negative ints: 0xFFFFFFFF becomes -1.
    Value = negative ? int(-v) : int(uint32_t(v));
    return true;
}

int OptionToIntDef(std::wstring_view S, int Default)
{
    int v;
    return TryOptionToInt(S, v) ? v : Default;
}

int OptionToInt(std::wstring_view S)
{
    int v;
    if (!TryOptionToInt(S, v))
        throw EConvertError(L"'" + String(S) + L"' is not a valid integer value");
    return v;
}
