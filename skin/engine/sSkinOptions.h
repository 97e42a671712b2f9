#pragma once
// sSkinOptions: a skin's options text ("Options.dat") held in memory, read the way the skin loaders need
// it: case-sensitive names, the first of two equal sections or keys wins, every section and key line
// enumerable in file order.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "framework/StringList.h"
#include "skin/engine/acNameIndex.h"

class TStream;

// The largest options file a skin may have (real ones hold some ten kilobytes).
constexpr int64_t MaxSkinOptionsSize = 16ll << 20;

// The text is kept once; sections and keys are views into it, so a skin costs little more than its text
// however many lines it has.
class TacSkinOptions {
public:
    struct TKey {
        std::wstring_view Name;
        std::wstring_view Value;
    };
    struct TSection {
        std::wstring_view Name;
        uint32_t FirstKey = 0; // into the keys of all sections, in file order
        uint32_t KeyCount = 0;
    };

    TacSkinOptions() = default;
    // The views point into this object's text.
    TacSkinOptions(const TacSkinOptions&) = delete;
    TacSkinOptions& operator=(const TacSkinOptions&) = delete;
    // Reads Text line by line: trimmed lines, ";" comments, "[name]" sections, "key=value" lines.
    void SetText(const std::vector<String>& Lines);
    // The same for a whole text whose lines end in CR, LF or CR LF.
    void SetText(String Text);
    // Reads a whole options file: Unicode when it starts with a byte-order mark, otherwise the ANSI code
    // page. A file larger than MaxSkinOptionsSize raises EReadError.
    void LoadFromStream(TStream& Stream);
    void LoadFromFile(const String& FileName);

    const std::vector<TSection>& Sections() const { return FSections; }
    std::span<const TKey> Keys(const TSection& Section) const
    {
        return {FKeys.data() + Section.FirstKey, Section.KeyCount};
    }
    // The position of the first section named Section in Sections(); -1 when there is none.
    int SectionIndex(std::wstring_view Section) const;
    const TSection* FindSection(std::wstring_view Section) const;
    // The first key Ident of a section; null when absent.
    const TKey* FindKey(const TSection& Section, std::wstring_view Ident) const;
    bool SectionExists(std::wstring_view Section) const { return FindSection(Section) != nullptr; }
    // The value of the first key Ident in the first section Section; Default when absent.
    String ReadString(std::wstring_view Section, std::wstring_view Ident, const String& Default) const;
    bool ValueExists(std::wstring_view Section, std::wstring_view Ident) const;
    // Decimal or "0x"/"0X" hexadecimal; Default for a value that is not a number.
    int ReadInteger(std::wstring_view Section, std::wstring_view Ident, int Default) const;
    // True only for "1" and "TRUE" in any case.
    bool ReadBool(std::wstring_view Section, std::wstring_view Ident, const String& Default) const;

private:
    void Parse();

    String FText;
    std::vector<TSection> FSections;
    std::vector<TKey> FKeys;
    TacNameIndex FIndex; // the sections by name
};

// True for "1" and "TRUE" in any case, the options' way of writing yes.
bool OptionIsTrue(std::wstring_view S);
// Integer conversion of option values: decimal or "0x" hexadecimal, with an optional sign. The lenient form
// gives Default for text that is not a number; the strict one raises EConvertError.
bool TryOptionToInt(std::wstring_view S, int& Value);
int OptionToIntDef(std::wstring_view S, int Default);
int OptionToInt(std::wstring_view S);
