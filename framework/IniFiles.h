#pragma once
// An INI file held in memory: read once, changed in memory, written back whole by UpdateFile. Section and
// ident names compare without regard to letter case. Comments, blank lines and lines that are not
// "name=value" survive a rewrite, so a hand-edited file keeps its notes. Files are read as the system's
// own profile functions read them: values before the first section header belong to the section "", a
// repeated section or ident is found only where it first stands, and a value ends at a NUL character.

#include <vector>

#include "framework/Component.h"
#include "framework/Strings.h"

class TStrings;

// How the file's bytes are text. A byte-order mark in the file always wins over the chosen encoding.
enum TIniEncoding {
    ieAnsi,      // the system's ANSI code page, no mark
    ieUtf8,      // UTF-8 with a byte-order mark
    ieUtf8NoBom, // UTF-8 without a mark
    ieUtf16,     // UTF-16 little endian with a byte-order mark
};

// Parses an integer as INI values hold them: optional sign, decimal, or hexadecimal after "$" or "0x".
bool TryParseIniInt(const String& Text, int& Value);

class TMemIniFile : public TObject {
public:
    // Loads FileName when it exists. A file without a byte-order mark is read in Encoding; in the ANSI
    // default a file that is valid UTF-8 with non-ASCII text is read as UTF-8 and later written so again,
    // since reading it as ANSI and writing it back would garble it.
    explicit TMemIniFile(const String& AFileName, TIniEncoding AEncoding = ieAnsi);

    const String& FileName() const { return FFileName; }
    // The encoding UpdateFile writes; after loading it is the one the file was found in.
    TIniEncoding Encoding() const { return FEncoding; }
    void SetEncoding(TIniEncoding Value) { FEncoding = Value; }
    // True when the file was read in the ANSI code page and held letters beyond ASCII: writing it in
    // another encoding would turn bytes that some other program wrote in UTF-8 into double-encoded text.
    bool HoldsAnsiText() const { return FHoldsAnsiText; }

    // Writes the whole content to FileName; raises EFCreateError or EWriteError.
    void UpdateFile();
    // Writes the whole content, in Encoding, to another file (the same errors).
    void SaveToFile(const String& AFileName) const;
    void Clear();

    // Names are compared without the blanks around them. A value loses the blanks around it, and one pair
    // of matching quotes (" or ') around it, as the system's own profile functions read it.
    String ReadString(const String& Section, const String& Ident, const String& Default) const;
    // A value with blanks at either end, or one that is itself quoted, is written in double quotes, so it
    // reads back unchanged here and through the system's profile functions. Raises EConvertError for names or
    // values that the file format cannot hold (line breaks, an ident that is empty or contains "=", a section
    // name with "]").
    void WriteString(const String& Section, const String& Ident, const String& Value);
    int ReadInteger(const String& Section, const String& Ident, int Default) const;
    void WriteInteger(const String& Section, const String& Ident, int Value);
    // Numbers are true when not 0; "true" and "false" are understood as well.
    bool ReadBool(const String& Section, const String& Ident, bool Default) const;
    void WriteBool(const String& Section, const String& Ident, bool Value);

    bool SectionExists(const String& Section) const;
    bool ValueExists(const String& Section, const String& Ident) const;
    // The idents of a section, the section names, and a section's "ident=value" lines, in file order.
    void ReadSection(const String& Section, std::vector<String>& Strings) const;
    void ReadSections(std::vector<String>& Strings) const;
    void ReadSectionValues(const String& Section, std::vector<String>& Strings) const;
    void ReadSection(const String& Section, TStrings& Strings) const;
    void ReadSections(TStrings& Strings) const;
    void ReadSectionValues(const String& Section, TStrings& Strings) const;
    void EraseSection(const String& Section);
    void DeleteKey(const String& Section, const String& Ident);

private:
    struct TLine {
        bool IsValue = false;
        String Name;  // ident of a value line
        String Value; // value of a value line, or the whole text of any other line
    };
    struct TSection {
        String Name;
        std::vector<TLine> Lines;
    };

    void LoadFromFile();
    void ParseText(const String& Text);
    String BuildText() const;
    const TSection* FindSection(const String& Name) const;
    TSection* FindSection(const String& Name);
    static const TLine* FindValue(const TSection& Section, const String& Ident);

    String FFileName;
    TIniEncoding FEncoding;
    bool FHoldsAnsiText = false;
    TSection FPreamble; // the nameless section: the lines before the first header
    std::vector<TSection> FSections;
};
