#pragma once
// sSkinOptions: a skin's options text ("Options.dat") held in memory, read the way the skin loaders need
// it: case-sensitive names, the first of two equal sections or keys wins, every section and key line
// enumerable in file order.

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/StringList.h"

class TStream;

// The largest options file a skin may have (real ones hold some ten kilobytes).
constexpr int64_t MaxSkinOptionsSize = 16ll << 20;

class TacSkinOptions {
public:
    struct TKey {
        String Name;
        String Value;
    };
    struct TSection {
        String Name;
        std::vector<TKey> Keys;
        // The first key of each name, for sections with many keys (a few are searched faster in a row).
        std::unordered_map<std::wstring_view, uint32_t> KeyIndex;
    };

    TacSkinOptions() = default;
    // The name indexes point into the sections: a copy would point into the original.
    TacSkinOptions(const TacSkinOptions&) = delete;
    TacSkinOptions& operator=(const TacSkinOptions&) = delete;
    // Reads Text line by line: trimmed lines, ";" comments, "[name]" sections, "key=value" lines.
    void SetText(const std::vector<String>& Lines);
    // The same for a whole text whose lines end in CR, LF or CR LF.
    void SetText(std::wstring_view Text);
    // Reads a whole options file: Unicode when it starts with a byte-order mark, otherwise the ANSI code
    // page. A file larger than MaxSkinOptionsSize raises EReadError.
    void LoadFromStream(TStream& Stream);
    void LoadFromFile(const String& FileName);
    static std::vector<String> SplitLines(const String& Text);

    const std::vector<TSection>& Sections() const { return FSections; }
    const TSection* FindSection(const String& Section) const;
    // The position of the first section named Section in Sections(); -1 when there is none.
    int SectionIndex(const String& Section) const;
    // The first key Ident of a section; null when absent.
    static const TKey* FindKey(const TSection& Section, std::wstring_view Ident);
    bool SectionExists(const String& Section) const { return FindSection(Section) != nullptr; }
    // The value of the first key Ident in the first section Section; Default when absent.
    String ReadString(const String& Section, const String& Ident, const String& Default) const;
    bool ValueExists(const String& Section, const String& Ident) const;
    // Decimal or "0x"/"0X" hexadecimal; Default for a value that is not a number.
    int ReadInteger(const String& Section, const String& Ident, int Default) const;
    // True only for "1" and "TRUE" in any case.
    bool ReadBool(const String& Section, const String& Ident, const String& Default) const;

private:
    void BuildIndex();
    void AddLine(std::wstring_view Line, TSection*& Current);

    std::vector<TSection> FSections;
    // Every name is found in constant time, so that reading a skin stays linear in its size.
    std::unordered_map<std::wstring_view, uint32_t> FIndex;
};

// Integer conversion of option values: decimal or "0x" hexadecimal, with an optional sign. The lenient form
// gives Default for text that is not a number; the strict one raises EConvertError.
bool TryOptionToInt(const String& S, int& Value);
int OptionToIntDef(const String& S, int Default);
int OptionToInt(const String& S);
