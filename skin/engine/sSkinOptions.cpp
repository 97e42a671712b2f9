// sSkinOptions: the in-memory options text of a skin, read from a stream, a file or lines of text; see
// sSkinOptions.h.

#include "skin/engine/sSkinOptions.h"

#include <windows.h>

#include "framework/Exceptions.h"
#include "framework/Streams.h"
#include "framework/Strings.h"

std::vector<String> TacSkinOptions::SplitLines(const String& Text)
{
    std::vector<String> lines;
    size_t start = 0;
    for (size_t i = 0; i <= Text.size(); ++i) {
        if (i == Text.size() || Text[i] == L'\n' || Text[i] == L'\r') {
            lines.push_back(Text.substr(start, i - start));
            if (i + 1 < Text.size() && Text[i] == L'\r' && Text[i + 1] == L'\n')
                ++i;
            start = i + 1;
        }
    }
    return lines;
}

// Lines are read as views into the text and only names and values are copied: a skin of a million lines
// would otherwise spend most of its load on copies of copies.
void TacSkinOptions::AddLine(std::wstring_view Raw, TSection*& Current)
{
    std::wstring_view line = TrimView(Raw);
    if (line.empty() || line[0] == L';')
        return;
    if (line.size() >= 2 && line.front() == L'[' && line.back() == L']') {
        FSections.push_back({String(TrimView(line.substr(1, line.size() - 2))), {}, {}});
        Current = &FSections.back();
        return;
    }
    if (!Current)
        return; // lines before the first section belong to none
    size_t eq = line.find(L'=');
    if (eq == std::wstring_view::npos)
        Current->Keys.push_back({String(line), String()});
    else
        Current->Keys.push_back(
            {String(TrimView(line.substr(0, eq))), String(TrimView(line.substr(eq + 1)))});
}

void TacSkinOptions::SetText(const std::vector<String>& Lines)
{
    FSections.clear();
    FIndex.clear();
    TSection* current = nullptr;
    for (const String& raw : Lines)
        AddLine(raw, current);
    BuildIndex();
}

void TacSkinOptions::SetText(std::wstring_view Text)
{
    FSections.clear();
    FIndex.clear();
    TSection* current = nullptr;
    size_t start = 0;
    for (size_t i = 0; i <= Text.size(); ++i) {
        if (i == Text.size() || Text[i] == L'\n' || Text[i] == L'\r') {
            AddLine(Text.substr(start, i - start), current);
            if (i + 1 < Text.size() && Text[i] == L'\r' && Text[i + 1] == L'\n')
                ++i;
            start = i + 1;
        }
    }
    BuildIndex();
}

namespace {
// Below this many keys a section is searched key by key.
constexpr size_t KeysWorthAnIndex = 16;
} // namespace

void TacSkinOptions::BuildIndex()
{
    // The views point into FSections, which no longer changes; the first of two equal names wins.
    FIndex.reserve(FSections.size());
    for (size_t i = 0; i < FSections.size(); ++i) {
        TSection& s = FSections[i];
        FIndex.emplace(s.Name, uint32_t(i));
        if (s.Keys.size() >= KeysWorthAnIndex) {
            s.KeyIndex.reserve(s.Keys.size());
            for (size_t k = 0; k < s.Keys.size(); ++k)
                s.KeyIndex.emplace(s.Keys[k].Name, uint32_t(k));
        }
    }
}

void TacSkinOptions::LoadFromStream(TStream& Stream)
{
    Stream.SetPosition(0);
    int64_t size = Stream.GetSize();
    // Options texts are kilobytes; a size beyond any real skin is refused before anything is allocated.
    if (size > MaxSkinOptionsSize)
        throw EReadError(L"The skin options file is too large");
    std::string bytes(size_t(size > 0 ? size : 0), '\0');
    if (!bytes.empty())
        Stream.ReadBuffer(bytes.data(), int32_t(bytes.size()));
    String text;
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    } else if (bytes.size() >= 3 && uint8_t(bytes[0]) == 0xEF && uint8_t(bytes[1]) == 0xBB &&
               uint8_t(bytes[2]) == 0xBF) {
        int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + 3, int(bytes.size() - 3), nullptr, 0);
        text.resize(size_t(n));
        MultiByteToWideChar(CP_UTF8, 0, bytes.data() + 3, int(bytes.size() - 3), text.data(), n);
    } else {
        text = AnsiToWide(bytes);
    }
    SetText(std::wstring_view(text));
}

void TacSkinOptions::LoadFromFile(const String& FileName)
{
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

int TacSkinOptions::SectionIndex(const String& Section) const
{
    auto it = FIndex.find(Section);
    return it == FIndex.end() ? -1 : int(it->second);
}

const TacSkinOptions::TSection* TacSkinOptions::FindSection(const String& Section) const
{
    int i = SectionIndex(Section);
    return i < 0 ? nullptr : &FSections[size_t(i)];
}

const TacSkinOptions::TKey* TacSkinOptions::FindKey(const TSection& Section, std::wstring_view Ident)
{
    if (!Section.KeyIndex.empty()) {
        auto it = Section.KeyIndex.find(Ident);
        return it == Section.KeyIndex.end() ? nullptr : &Section.Keys[it->second];
    }
    for (const TKey& k : Section.Keys)
        if (k.Name == Ident)
            return &k;
    return nullptr;
}

String TacSkinOptions::ReadString(const String& Section, const String& Ident, const String& Default) const
{
    const TSection* s = FindSection(Section);
    const TKey* k = s ? FindKey(*s, Ident) : nullptr;
    return k ? k->Value : Default;
}

bool TacSkinOptions::ValueExists(const String& Section, const String& Ident) const
{
    const TSection* s = FindSection(Section);
    return s && FindKey(*s, Ident);
}

int TacSkinOptions::ReadInteger(const String& Section, const String& Ident, int Default) const
{
    return OptionToIntDef(ReadString(Section, Ident, String()), Default);
}

bool TacSkinOptions::ReadBool(const String& Section, const String& Ident, const String& Default) const
{
    String v = UpperCase(ReadString(Section, Ident, Default));
    return v == L"1" || v == L"TRUE";
}

bool TryOptionToInt(const String& S, int& Value)
{
    const std::wstring_view t = TrimView(S);
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == L'-' || t[i] == L'+'))
        negative = t[i++] == L'-';
    int base = 10;
    if (i + 1 < t.size() && t[i] == L'0' && (t[i + 1] == L'x' || t[i + 1] == L'X')) {
        base = 16;
        i += 2;
    } else if (i < t.size() && t[i] == L'$') {
        base = 16;
        ++i;
    }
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
        v = v * base + d;
        // Hexadecimal values may use all 32 bits (colours such as 0xFF00FF00); decimal ones must fit.
        if (v > (base == 16 ? 0xFFFFFFFFll : 0x80000000ll))
            return false;
    }
    if (base == 10 && !negative && v > 0x7FFFFFFF)
        return false;
    Value = negative ? int(-v) : int(uint32_t(v));
    return true;
}

int OptionToIntDef(const String& S, int Default)
{
    int v;
    return TryOptionToInt(S, v) ? v : Default;
}

int OptionToInt(const String& S)
{
    int v;
    if (!TryOptionToInt(S, v))
        throw EConvertError(L"'" + S + L"' is not a valid integer value");
    return v;
}
