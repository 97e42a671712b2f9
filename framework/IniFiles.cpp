/*
 * Keeps a settings file in memory as a list of sections, each an ordered list of lines, so that
 * comments and blank lines return to their places when it is written out. LoadFromFile picks the
 * decoding, by byte order mark first, and ParseText splits the text; reads then search through
 * FindSection and FindValue, where the first match wins regardless of case. Writes and deletions
 * change only these lists until UpdateFile or SaveToFile turns them back into bytes with
 * BuildText. Values are held in their stored form, quotes included: ShownValue translates on the
 * way out and StoredOf on the way in, and the two must stay in step. FEncoding is shared by both
 * directions, since loading may change it and saving follows it.
 */
#include "framework/IniFiles.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "framework/Exceptions.h"
#include "framework/StringList.h"

namespace {

const unsigned char Utf8Bom[] = {0xEF, 0xBB, 0xBF};
// Little-endian order, as Windows holds wchar_t in memory, so UTF-16 text is copied to and from
// the file without swapping bytes.
const unsigned char Utf16Bom[] = {0xFF, 0xFE};

// Owns a file handle.
class TFileHandle {
public:
    explicit TFileHandle(HANDLE AHandle) : FHandle(AHandle) {}
    ~TFileHandle()
    {
        if (FHandle != INVALID_HANDLE_VALUE)
            CloseHandle(FHandle);
    }
    // A copy would close the same handle a second time.
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    HANDLE Get() const { return FHandle; }
    bool Valid() const { return FHandle != INVALID_HANDLE_VALUE; }

private:
    HANDLE FHandle;
};

// Uses the invariant locale so that a name matches the same way under any user's language
// settings. The length test comes first because a linguistic comparison may call strings of
// different lengths equal.
bool SameName(const String& A, const String& B)
{
    return A.size() == B.size() && CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, A.data(), int(A.size()),
                                                  B.data(), int(B.size())) == CSTR_EQUAL;
}

// Strips spaces and tabs only; text made of nothing else comes back empty.
String TrimBlanks(const String& S)
{
    size_t first = S.find_first_not_of(L" \t");
    if (first == String::npos)
        return String();
    size_t last = S.find_last_not_of(L" \t");
    return S.substr(first, last - first + 1);
}

bool HasLineBreak(const String& S)
{
    return S.find_first_of(L"\r\n") != String::npos;
}

String Decode(const char* Bytes, size_t Size, UINT CodePage, DWORD Flags = 0)
{
    // The conversion call treats a length of zero as an error, so empty input is answered here.
    // Otherwise the first call measures and the second fills; a failed measurement gives an empty
    // string.
    if (Size == 0)
        return String();
    int len = MultiByteToWideChar(CodePage, Flags, Bytes, int(Size), nullptr, 0);
    String text(size_t(std::max(len, 0)), L'\0');
    if (len > 0)
        MultiByteToWideChar(CodePage, Flags, Bytes, int(Size), text.data(), len);
    return text;
}

bool IsValidUtf8(const char* Bytes, size_t Size)
{
    // The flag makes the call fail on a malformed sequence instead of substituting a replacement
    // character, so a result above zero means the bytes are well formed.
    return Size == 0 || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Bytes, int(Size), nullptr, 0) > 0;
}

std::string Encode(const String& Text, UINT CodePage)
{
    if (Text.empty())
        return std::string();
    int len = WideCharToMultiByte(CodePage, 0, Text.data(), int(Text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(std::max(len, 0)), '\0');
    if (len > 0)
        WideCharToMultiByte(CodePage, 0, Text.data(), int(Text.size()), bytes.data(), len, nullptr, nullptr);
    return bytes;
}

void CheckName(const String& What, const String& Name)
{
    if (HasLineBreak(Name))
        throw EConvertError(What + L" name contains a line break: " + Name);
}

bool IsQuote(wchar_t C)
{
    return C == L'"' || C == L'\'';
}

// A stored value loses the blanks around it when read, as the system's profile functions read it; one pair
// of matching quotes around it is taken off, so a value written with them keeps its blanks.
String ValueOf(const String& Stored)
{
    // The length test keeps a lone quote character from counting as both its opening and its
    // closing quote.
    if (Stored.size() >= 2 && IsQuote(Stored.front()) && Stored.back() == Stored.front())
        return Stored.substr(1, Stored.size() - 2);
    return Stored;
}

// The value a stored one reads as. What follows a NUL character is not part of it.
String ShownValue(const String& Stored)
{
    // The order matters: blanks outside the quotes go first, then the quotes, so a stored value of
    // two blanks, then " a " in double quotes, reads as a with one blank on each side.
    return ValueOf(TrimBlanks(Stored.substr(0, Stored.find(L'\0'))));
}

// What WriteString stores for Value: quoted when reading it back would otherwise change it.
String StoredOf(const String& Value)
{
    bool blankEdge = !Value.empty() && (Value.front() == L' ' || Value.front() == L'\t' ||
                                        Value.back() == L' ' || Value.back() == L'\t');
    // A value that already has matching quotes gets a second pair, because reading takes one off:
    // "x" is stored as ""x"" and reads as "x" again.
    bool quoted = Value.size() >= 2 && IsQuote(Value.front()) && Value.back() == Value.front();
    return blankEdge || quoted ? L'"' + Value + L'"' : Value;
}

} // namespace

// Accepts an optional sign, then decimal digits or hexadecimal ones after $ or 0x, with nothing
// before or after them. Value is written only on success, so callers can keep their own default.
bool TryParseIniInt(const String& Text, int& Value)
{
    size_t i = 0;
    bool negative = false;
    if (i < Text.size() && (Text[i] == L'-' || Text[i] == L'+'))
        negative = Text[i++] == L'-';
    int base = 10;
    if (i < Text.size() && Text[i] == L'$') {
        base = 16;
        ++i;
    } else if (i + 1 < Text.size() && Text[i] == L'0' && (Text[i + 1] == L'x' || Text[i + 1] == L'X')) {
        base = 16;
        i += 2;
    }
    // Refuses empty text, a sign alone and a bare prefix such as "0x".
    if (i >= Text.size())
        return false;
    int64_t v = 0;
    for (; i < Text.size(); ++i) {
        wchar_t c = Text[i];
        int digit;
        if (c >= L'0' && c <= L'9')
            digit = c - L'0';
        else if (base == 16 && c >= L'a' && c <= L'f')
            digit = c - L'a' + 10;
        else if (base == 16 && c >= L'A' && c <= L'F')
            digit = c - L'A' + 10;
        else
            return false;
        v = v * base + digit;
        // Checking after each digit keeps v within 32 bits before the next multiplication, so the
        // 64-bit sum cannot overflow however long the text is.
        if (v > int64_t(0xFFFFFFFF))
            return false;
    }
    // Hexadecimal texts spell the 32 bits, so $FFFFFFFF is -1 as in the values other tools write.
    if (base == 16 && v > std::numeric_limits<int32_t>::max())
        v = int32_t(uint32_t(v));
    if (negative)
        v = -v;
    // The range is tested after the sign is applied, so -2147483648 is accepted while 2147483648
    // is refused, though both reach the same v in the loop.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return false;
    Value = int(v);
    return true;
}

// AEncoding is a starting assumption: what the file turns out to hold may replace it during
// loading.
TMemIniFile::TMemIniFile(const String& AFileName, TIniEncoding AEncoding)
    : FFileName(AFileName), FEncoding(AEncoding)
{
    LoadFromFile();
}

// The file name and encoding stay as they are, so a cleared object still saves to the same place
// in the same form.
void TMemIniFile::Clear()
{
    FPreamble.Lines.clear();
    FSections.clear();
    FHoldsAnsiText = false;
}

// The old contents are dropped before the file is opened, so a load that throws does not bring
// them back. An empty file name gives an object that starts empty and touches no disk.
void TMemIniFile::LoadFromFile()
{
    Clear();
    if (FFileName.empty())
        return;
    TFileHandle file(CreateFileW(FFileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
        // Taken at once, because later system calls may overwrite the thread's last error.
        DWORD error = GetLastError();
        // A settings file that does not exist yet is simply empty.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return;
        throw EFOpenError(L"Cannot open file \"" + FFileName + L"\". " + SysErrorMessage(error));
    }
    LARGE_INTEGER size{};
    // Decode passes lengths as int, so larger files are refused before memory is set aside for
    // them.
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > std::numeric_limits<int>::max())
        throw EReadError(L"Cannot read file \"" + FFileName + L"\"");
    std::string bytes(size_t(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() &&
        (!ReadFile(file.Get(), bytes.data(), DWORD(bytes.size()), &read, nullptr) || read != bytes.size()))
        throw EReadError(L"Cannot read file \"" + FFileName + L"\". " + SysErrorMessage(GetLastError()));

    String text;
    if (bytes.size() >= 3 && memcmp(bytes.data(), Utf8Bom, 3) == 0) {
        // A byte order mark outranks the encoding the caller asked for, and the next save writes
        // the same mark again.
        FEncoding = ieUtf8;
        text = Decode(bytes.data() + 3, bytes.size() - 3, CP_UTF8);
    } else if (bytes.size() >= 2 && memcmp(bytes.data(), Utf16Bom, 2) == 0) {
        FEncoding = ieUtf16;
        // Integer division leaves out an odd last byte: a file of 7 bytes has 5 after the mark and
        // gives 2 characters.
        text.assign((bytes.size() - 2) / 2, L'\0');
        if (!text.empty())
            memcpy(text.data(), bytes.data() + 2, text.size() * sizeof(wchar_t));
    } else if (FEncoding == ieUtf8 || FEncoding == ieUtf8NoBom) {
        text = Decode(bytes.data(), bytes.size(), CP_UTF8);
    } else {
        // Pure ASCII reads the same in UTF-8 and in the ANSI code page, so it says nothing about
        // the encoding and leaves FEncoding alone. Only bytes from 0x80 up that form valid UTF-8
        // count as evidence; an object set to ieAnsi then changes to ieUtf8NoBom, so that a save
        // does not convert the text to the code page.
        bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return (unsigned char)c < 0x80; });
        if (!ascii && IsValidUtf8(bytes.data(), bytes.size())) {
            text = Decode(bytes.data(), bytes.size(), CP_UTF8);
            if (FEncoding == ieAnsi)
                FEncoding = ieUtf8NoBom;
        } else {
            text = Decode(bytes.data(), bytes.size(), CP_ACP);
            FHoldsAnsiText = !ascii;
        }
    }
    ParseText(text);
}

void TMemIniFile::ParseText(const String& Text)
{
    // Points at the line list of the section being filled. Adding a section can move the others in
    // memory, so the pointer is set anew right after each push_back.
    std::vector<TLine>* lines = &FPreamble.Lines;
    size_t pos = 0;
    while (pos < Text.size()) {
        size_t end = Text.find_first_of(L"\r\n", pos);
        String raw = Text.substr(pos, end == String::npos ? String::npos : end - pos);
        // CR LF counts as one break, a lone CR or LF as one each: in "a", CR, LF, "b" the break is
        // at 1 and the next line starts at 3. A break at the very end adds no empty line, so
        // repeated saves do not grow the file.
        if (end == String::npos)
            pos = Text.size();
        else
            pos = end + (Text[end] == L'\r' && end + 1 < Text.size() && Text[end + 1] == L'\n' ? 2 : 1);

        String trimmed = TrimBlanks(raw);
        // Whatever follows the closing bracket (a comment, mostly) is not part of the name.
        size_t close = trimmed.rfind(L']');
        // A line that opens a bracket without closing it is no header and is handled like any
        // other line.
        if (!trimmed.empty() && trimmed.front() == L'[' && close != String::npos) {
            // A repeated header starts a section of its own, which reads find behind the first one; it is
            // kept so that a rewrite leaves it where it stood.
            FSections.push_back(TSection{TrimBlanks(trimmed.substr(1, close - 1)), {}});
            lines = &FSections.back().Lines;
            continue;
        }
        TLine line;
        // Only the first equals sign separates, so "a = b=c" gives the name a and the value b=c.
        size_t eq = trimmed.find(L'=');
        bool comment = !trimmed.empty() && (trimmed.front() == L';' || trimmed.front() == L'#');
        if (!comment && eq != String::npos) {
            line.IsValue = true;
            line.Name = TrimBlanks(trimmed.substr(0, eq));
            line.Value = TrimBlanks(trimmed.substr(eq + 1));
        } else {
            // Kept untrimmed, so that comments and other text are written back with their
            // indentation.
            line.Value = raw;
        }
        lines->push_back(std::move(line));
    }
}

// Ends each line with CR LF whatever break it was read with, and writes a value without blanks
// around the equals sign, since parsing took them off.
String TMemIniFile::BuildText() const
{
    String text;
    auto add = [&text](const std::vector<TLine>& Lines) {
        for (const TLine& line : Lines) {
            if (line.IsValue)
                text += line.Name + L"=" + line.Value;
            else
                text += line.Value;
            text += L"\r\n";
        }
    };
    add(FPreamble.Lines);
    for (const TSection& section : FSections) {
        text += L"[" + section.Name + L"]\r\n";
        add(section.Lines);
    }
    return text;
}

void TMemIniFile::UpdateFile()
{
    SaveToFile(FFileName);
}

// The bytes are complete before the file is opened, because CREATE_ALWAYS empties an existing
// file: a failure while encoding leaves the old contents on disk.
void TMemIniFile::SaveToFile(const String& AFileName) const
{
    String text = BuildText();
    std::string bytes;
    switch (FEncoding) {
    case ieUtf8:
        bytes.assign(reinterpret_cast<const char*>(Utf8Bom), 3);
        bytes += Encode(text, CP_UTF8);
        break;
    case ieUtf8NoBom:
        bytes = Encode(text, CP_UTF8);
        break;
    case ieUtf16:
        bytes.assign(reinterpret_cast<const char*>(Utf16Bom), 2);
        bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
        break;
    default:
        bytes = Encode(text, CP_ACP);
        break;
    }
    // WriteFile takes its length as a DWORD, and a larger size would be cut by the cast.
    if (bytes.size() > std::numeric_limits<DWORD>::max())
        throw EWriteError(L"Cannot write file \"" + AFileName + L"\"");
    TFileHandle file(CreateFileW(AFileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid())
        throw EFCreateError(L"Cannot create file \"" + AFileName + L"\". " + SysErrorMessage(GetLastError()));
    DWORD written = 0;
    if (!bytes.empty() && (!WriteFile(file.Get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) ||
                           written != bytes.size()))
        throw EWriteError(L"Cannot write file \"" + AFileName + L"\". " + SysErrorMessage(GetLastError()));
}

// Names are stored without the blanks around them, so they are looked up the same way. The nameless
// section is the one before the first header, even when it is empty: a "[]" header is never found.
const TMemIniFile::TSection* TMemIniFile::FindSection(const String& Name) const
{
    String name = TrimBlanks(Name);
    if (name.empty())
        return &FPreamble;
    for (const TSection& section : FSections)
        if (SameName(section.Name, name))
            return &section;
    return nullptr;
}

TMemIniFile::TSection* TMemIniFile::FindSection(const String& Name)
{
    // Reuses the const search; casting const away is allowed because this overload runs on an
    // object that is not const.
    return const_cast<TSection*>(static_cast<const TMemIniFile*>(this)->FindSection(Name));
}

// The pointer leads into the section's line vector and goes stale once lines are inserted or
// removed.
const TMemIniFile::TLine* TMemIniFile::FindValue(const TSection& Section, const String& Ident)
{
    String ident = TrimBlanks(Ident);
    for (const TLine& line : Section.Lines)
        if (line.IsValue && SameName(line.Name, ident))
            return &line;
    return nullptr;
}

String TMemIniFile::ReadString(const String& Section, const String& Ident, const String& Default) const
{
    const TSection* section = FindSection(Section);
    const TLine* line = section ? FindValue(*section, Ident) : nullptr;
    // An entry that is present but empty, as in "a=", yields the empty string; Default stands in
    // only for a missing section or entry.
    return line ? ShownValue(line->Value) : Default;
}

// The checks all come before the first change, so a refused name or value leaves the lists as they
// were.
void TMemIniFile::WriteString(const String& Section, const String& Ident, const String& Value)
{
    // Each of these would come back from the file as something else, or split into other entries.
    CheckName(L"Section", Section);
    CheckName(L"Ident", Ident);
    if (Section.find(L']') != String::npos)
        throw EConvertError(L"Section name contains ']': " + Section);
    String ident = TrimBlanks(Ident);
    // An ident a=b with the value c would be read back as a holding b=c, and one starting with a
    // semicolon or # would turn into a comment.
    if (ident.empty() || ident.find(L'=') != String::npos || ident.front() == L';' || ident.front() == L'#' ||
        ident.front() == L'[')
        throw EConvertError(L"Invalid ident name: '" + Ident + L"'");
    if (HasLineBreak(Value))
        throw EConvertError(L"Value of '" + Ident + L"' contains a line break");

    // An empty section name finds the preamble, so the branch below never adds a nameless header.
    TSection* section = FindSection(Section);
    if (!section) {
        // Keep sections apart by a blank line, as people lay out such files.
        std::vector<TLine>& previous = FSections.empty() ? FPreamble.Lines : FSections.back().Lines;
        // The separator goes in only when the last line has text, so existing blank lines are not
        // doubled. It must be added before the new section, since previous may refer into
        // FSections, which that push can reallocate.
        if (!previous.empty() && (previous.back().IsValue || !TrimBlanks(previous.back().Value).empty()))
            previous.push_back(TLine{});
        FSections.push_back(TSection{TrimBlanks(Section), {}});
        section = &FSections.back();
    }
    for (TLine& line : section->Lines)
        if (line.IsValue && SameName(line.Name, ident)) {
            // The line keeps its position and the spelling of its name; if the name is repeated,
            // only this first one changes, which is the one reads find.
            line.Value = StoredOf(Value);
            return;
        }
    // New values go after the section's last value, ahead of the blank lines that end it.
    auto last = std::find_if(section->Lines.rbegin(), section->Lines.rend(),
                             [](const TLine& L) { return L.IsValue; });
    // The base of a reverse iterator is the position just after its element: for a=1, a comment,
    // b=2 and a blank line, the last value is at index 2 and the new one goes in at index 3.
    auto at = last == section->Lines.rend() ? section->Lines.begin() : last.base();
    // With no value to follow, the new one goes after the section's comments but before its
    // closing blank lines; if all lines are blank, it goes first.
    if (last == section->Lines.rend()) {
        at = section->Lines.end();
        while (at != section->Lines.begin() && TrimBlanks((at - 1)->Value).empty())
            --at;
    }
    section->Lines.insert(at, TLine{true, ident, StoredOf(Value)});
}

int TMemIniFile::ReadInteger(const String& Section, const String& Ident, int Default) const
{
    int value;
    // A missing entry reads as empty text, which does not parse, so absent and malformed numbers
    // such as "12 px" both give Default.
    return TryParseIniInt(ReadString(Section, Ident, String()), value) ? value : Default;
}

void TMemIniFile::WriteInteger(const String& Section, const String& Ident, int Value)
{
    WriteString(Section, Ident, std::to_wstring(Value));
}

// Any number other than zero is true, so -1 is too. The words true and false match in any case,
// and other text, such as yes, gives Default.
bool TMemIniFile::ReadBool(const String& Section, const String& Ident, bool Default) const
{
    String text = ReadString(Section, Ident, String());
    int value;
    if (TryParseIniInt(text, value))
        return value != 0;
    if (SameName(text, L"true"))
        return true;
    if (SameName(text, L"false"))
        return false;
    return Default;
}

void TMemIniFile::WriteBool(const String& Section, const String& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? L"1" : L"0");
}

bool TMemIniFile::SectionExists(const String& Section) const
{
    const TSection* section = FindSection(Section);
    // The preamble always exists as an object, so it counts only when it holds a value; a section
    // with a header counts even when empty.
    return section && (section != &FPreamble || std::any_of(section->Lines.begin(), section->Lines.end(),
                                                            [](const TLine& L) { return L.IsValue; }));
}

bool TMemIniFile::ValueExists(const String& Section, const String& Ident) const
{
    const TSection* section = FindSection(Section);
    return section && FindValue(*section, Ident);
}

// Lists names in file order from the first section of that name. Strings is emptied even when
// there is no such section.
void TMemIniFile::ReadSection(const String& Section, std::vector<String>& Strings) const
{
    Strings.clear();
    if (const TSection* section = FindSection(Section))
        for (const TLine& line : section->Lines)
            if (line.IsValue)
                Strings.push_back(line.Name);
}

void TMemIniFile::ReadSections(std::vector<String>& Strings) const
{
    Strings.clear();
    // Looking each name up again keeps only the section that reads would reach: headers A, b and a
    // give A and b.
    for (const TSection& section : FSections)
        if (!section.Name.empty() && FindSection(section.Name) == &section)
            Strings.push_back(section.Name);
}

void TMemIniFile::ReadSectionValues(const String& Section, std::vector<String>& Strings) const
{
    Strings.clear();
    if (const TSection* section = FindSection(Section))
        for (const TLine& line : section->Lines)
            if (line.IsValue)
                Strings.push_back(line.Name + L"=" + ShownValue(line.Value));
}

namespace {
// EndUpdate must match BeginUpdate on the failing path too, so it is called before the exception
// is passed on.
void Fill(TStrings& Strings, const std::vector<String>& Lines)
{
    Strings.BeginUpdate();
    try {
        Strings.Clear();
        for (const String& line : Lines)
            Strings.Add(line);
    } catch (...) {
        Strings.EndUpdate();
        throw;
    }
    Strings.EndUpdate();
}
} // namespace

// The TStrings overloads collect into a vector first, so the target list is changed only within
// Fill's single update.
void TMemIniFile::ReadSection(const String& Section, TStrings& Strings) const
{
    std::vector<String> lines;
    ReadSection(Section, lines);
    Fill(Strings, lines);
}

void TMemIniFile::ReadSections(TStrings& Strings) const
{
    std::vector<String> lines;
    ReadSections(lines);
    Fill(Strings, lines);
}

void TMemIniFile::ReadSectionValues(const String& Section, TStrings& Strings) const
{
    std::vector<String> lines;
    ReadSectionValues(Section, lines);
    Fill(Strings, lines);
}

void TMemIniFile::EraseSection(const String& Section)
{
    // Every section of the name goes, so that a repeated one does not come forward in its place.
    String name = TrimBlanks(Section);
    std::erase_if(FSections, [&](const TSection& S) { return SameName(S.Name, name); });
    // The preamble cannot be removed as a section, so only its values go and its comments stay.
    if (name.empty())
        std::erase_if(FPreamble.Lines, [](const TLine& L) { return L.IsValue; });
}

// Removes each line of that name in the section, since a repeated one left behind would become the
// value reads find. The section itself stays, even with no values left.
void TMemIniFile::DeleteKey(const String& Section, const String& Ident)
{
    String ident = TrimBlanks(Ident);
    if (TSection* section = FindSection(Section))
        std::erase_if(section->Lines, [&](const TLine& L) { return L.IsValue && SameName(L.Name, ident); });
}
