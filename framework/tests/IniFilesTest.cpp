/*
 * Checks TMemIniFile by comparing exact bytes on disk with what its readers report, and checks
 * TryParseIniInt directly from a table. The fixture gives a test its own temporary folder and one
 * settings path. A typical test seeds that path with raw bytes, opens it, reads or edits entries,
 * calls UpdateFile and then looks at the raw bytes again. UpdateFile has to come before the byte
 * check, because that is the step that puts edits on disk. Expected texts spell out line endings
 * and encoded characters, so a change in layout fails as surely as a wrong value.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <iterator>
#include <string>
#include <vector>

#include "framework/Exceptions.h"
#include "framework/IniFiles.h"
#include "framework/StringList.h"

namespace {

// Raw Win32 calls do the file work here, so the bytes under test never pass through the class
// being tested or through text-mode newline translation.
class MemIniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // Process id and tick count together keep parallel or repeated runs out of each other's
        // folders. GetTempPathW ends its result with a backslash, so none is added before the
        // name.
        Dir = String(temp) + L"zv_ini_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
              std::to_wstring(GetTickCount64());
        CreateDirectoryW(Dir.c_str(), nullptr);
        Path = Dir + L"\\settings.ini";
    }
    void TearDown() override
    {
        // The file goes first because RemoveDirectoryW only removes an empty folder. Tests that
        // never created the file just get a failed delete, which is ignored.
        DeleteFileW(Path.c_str());
        RemoveDirectoryW(Dir.c_str());
    }

    // Replaces the whole file, so a test can call it again to start over. It must return void
    // because ASSERT_NE leaves the function with a plain return; that ends this helper, not the
    // calling test.
    void WriteBytes(const std::string& Bytes)
    {
        HANDLE h = CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(h, Bytes.data(), DWORD(Bytes.size()), &written, nullptr);
        CloseHandle(h);
    }
    // A file that can't be opened gives an empty string, so a missing file shows up as a mismatch
    // in the caller's comparison.
    std::string ReadBytes()
    {
        std::string bytes;
        HANDLE h =
            CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return bytes;
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(h, buffer, sizeof buffer, &read, nullptr) && read > 0)
            bytes.append(buffer, read);
        CloseHandle(h);
        return bytes;
    }
    static std::string Utf8(const String& S)
    {
        // The first call only measures. Passing the explicit length rather than -1 keeps a
        // terminating zero out of the result.
        int len = WideCharToMultiByte(CP_UTF8, 0, S.data(), int(S.size()), nullptr, 0, nullptr, nullptr);
        std::string out(size_t(len), '\0');
        WideCharToMultiByte(CP_UTF8, 0, S.data(), int(S.size()), out.data(), len, nullptr, nullptr);
        return out;
    }

    String Dir;
    String Path;
};

} // namespace

TEST_F(MemIniFileTest, EachEncodingRoundTripsAndKeepsItsByteOrderMark)
{
    // Mixes characters that take two bytes in UTF-8 (U+00FC, U+0416) with ones that take three
    // (U+4E16).
    const String text = L"Gr\u00fc\u00dfe \u4e16\u754c \u0416";
    struct Case {
        TIniEncoding Encoding;
        std::string Prefix;
    };
    // The UTF-16 prefix needs its length of 8, two mark bytes plus three two-byte characters,
    // since a plain literal would stop at the first zero byte.
    const Case cases[] = {
        {ieUtf8, "\xEF\xBB\xBF[S]\r\nk="},
        {ieUtf8NoBom, "[S]\r\nk="},
        {ieUtf16, std::string("\xFF\xFE[\0S\0]\0", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Encoding));
        DeleteFileW(Path.c_str()); // an existing file's mark would decide the encoding
        {
            TMemIniFile ini(Path, c.Encoding);
            ini.WriteString(L"S", L"k", text);
            ini.UpdateFile();
        }
        std::string bytes = ReadBytes();
        EXPECT_EQ(bytes.substr(0, c.Prefix.size()), c.Prefix);
        if (c.Encoding == ieUtf8NoBom)
            EXPECT_EQ(bytes, "[S]\r\nk=" + Utf8(text) + "\r\n");
        // Read back without telling the encoding: the mark, or the UTF-8 itself, says it.
        TMemIniFile back(Path);
        EXPECT_EQ(back.ReadString(L"S", L"k", L""), text);
        EXPECT_EQ(back.Encoding(), c.Encoding);
    }
}

TEST_F(MemIniFileTest, AnsiFilesAreReadAndWrittenInTheSystemCodePage)
{
    // A letter of the system's ANSI code page above 0x7F, whichever page that is.
    std::string ansiByte;
    String letter;
    // The unsigned char wraps from 0xFF to 0, which ends the loop after the last byte. Bytes that
    // are only half of a multi-byte character fail the strict conversion and are passed over.
    for (unsigned char b = 0xC0; b != 0; ++b) {
        wchar_t w;
        if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(&b), 1, &w, 1) ==
                1 &&
            w > 0x7F) {
            ansiByte.assign(1, char(b));
            letter.assign(1, w);
            break;
        }
    }
    if (letter.empty())
        GTEST_SKIP() << "the ANSI code page has no single-byte letters";
    // The byte is at least 0xC0 and is followed by "y", which can't continue a UTF-8 sequence, so
    // the file can't pass for UTF-8.
    WriteBytes("[A]\r\nname=x" + ansiByte + "y\r\n");
    TMemIniFile ini(Path);
    EXPECT_EQ(ini.Encoding(), ieAnsi);
    EXPECT_EQ(ini.ReadString(L"A", L"name", L""), L"x" + letter + L"y");
    ini.WriteString(L"A", L"more", letter);
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(), "[A]\r\nname=x" + ansiByte + "y\r\nmore=" + ansiByte + "\r\n");
}

TEST_F(MemIniFileTest, Utf8WithoutMarkIsNotGarbledByTheAnsiDefault)
{
    // Bare line feeds go in, and the rewrite below is expected to turn them into CR LF.
    WriteBytes("[S]\nk=" + Utf8(L"\u4e16\u754c") + "\n");
    TMemIniFile ini(Path);
    EXPECT_EQ(ini.ReadString(L"S", L"k", L""), L"\u4e16\u754c");
    ini.WriteString(L"S", L"j", L"1");
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(), "[S]\r\nk=" + Utf8(L"\u4e16\u754c") + "\r\nj=1\r\n");
}

TEST_F(MemIniFileTest, ParsesNamesCaseInsensitivelyAndKeepsCommentsOnRewrite)
{
    // Mixes CR LF, LF and a lone CR as line ends, and adds a duplicate name, a line without "="
    // and a second [main] that differs only in case.
    WriteBytes("; settings\r\n"
               "[Main]\r\n"
               "  Name = some value  \r\n"
               "Count=$1F\n"
               "# note\r"
               "flag=true\r\n"
               "Name=second\r\n"
               "garbage line\r\n"
               "\r\n"
               "[Other]\r\n"
               "a=1\r\n"
               "[main]\r\n"
               "late=2\r\n");
    TMemIniFile ini(Path);
    EXPECT_EQ(ini.ReadString(L"MAIN", L"name", L"d"), L"some value"); // first of duplicates wins
    EXPECT_EQ(ini.ReadInteger(L"Main", L"Count", 0), 31);
    // The stored text "some value" is no number, so the default comes back instead of an error.
    EXPECT_EQ(ini.ReadInteger(L"Main", L"Name", -1), -1);
    EXPECT_TRUE(ini.ReadBool(L"Main", L"flag", false));
    EXPECT_TRUE(ini.ReadBool(L"Main", L"missing", true));
    EXPECT_EQ(ini.ReadString(L"Main", L"late", L"d"), L"d"); // a repeated section is not read
    EXPECT_EQ(ini.ReadString(L"Nope", L"a", L"d"), L"d");
    EXPECT_TRUE(ini.SectionExists(L"other"));
    EXPECT_FALSE(ini.SectionExists(L"Nope"));
    EXPECT_TRUE(ini.ValueExists(L"Other", L"A"));
    EXPECT_FALSE(ini.ValueExists(L"Other", L"garbage line"));

    std::vector<String> list;
    ini.ReadSections(list);
    EXPECT_EQ(list, (std::vector<String>{L"Main", L"Other"}));
    // The list still holds the section names from the previous call; the expected result shows it
    // is replaced, not appended to. Duplicate names are both listed, although only the first can
    // be read.
    ini.ReadSection(L"main", list);
    EXPECT_EQ(list, (std::vector<String>{L"Name", L"Count", L"flag", L"Name"}));
    TStringList values;
    ini.ReadSectionValues(L"Other", values);
    EXPECT_EQ(values.Text(), L"a=1\r\n");

    // Nothing was edited, yet the file is still rewritten: blanks around names and values go and
    // line ends become CR LF, while comments, garbage and the repeated section stay in place.
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(), "; settings\r\n"
                           "[Main]\r\n"
                           "Name=some value\r\n"
                           "Count=$1F\r\n"
                           "# note\r\n"
                           "flag=true\r\n"
                           "Name=second\r\n"
                           "garbage line\r\n"
                           "\r\n"
                           "[Other]\r\n"
                           "a=1\r\n"
                           "[main]\r\n"
                           "late=2\r\n");
}

TEST_F(MemIniFileTest, WritesPlaceValuesInTheirSectionsAndNewSectionsAtTheEnd)
{
    WriteBytes("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    TMemIniFile ini(Path);
    // Matching ignores case and the file's own spelling survives, so writing "X" yields
    // "x=changed".
    ini.WriteString(L"a", L"X", L"changed");
    ini.WriteInteger(L"A", L"n", -5);
    ini.WriteBool(L"C", L"on", true);
    ini.WriteBool(L"C", L"off", false);
    EXPECT_EQ(ini.ReadInteger(L"A", L"n", 0), -5);
    EXPECT_FALSE(ini.ReadBool(L"C", L"off", true));
    ini.UpdateFile();
    // The new "n" lands before the blank line that closes [A], and [C] gets a blank line ahead of
    // it.
    EXPECT_EQ(ReadBytes(), "[A]\r\nx=changed\r\nn=-5\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\non=1\r\noff=0\r\n");

    ini.DeleteKey(L"A", L"x");
    ini.EraseSection(L"b");
    EXPECT_FALSE(ini.ValueExists(L"A", L"x"));
    EXPECT_FALSE(ini.SectionExists(L"B"));
    ini.UpdateFile();
    // Erasing [B] takes one of its neighbouring blank lines along, leaving a single one between
    // [A] and [C].
    EXPECT_EQ(ReadBytes(), "[A]\r\nn=-5\r\n\r\n[C]\r\non=1\r\noff=0\r\n");
}

TEST_F(MemIniFileTest, RefusesEntriesTheFileCouldNotHold)
{
    // Each entry would read back as something else: "a=b" with value "v", for instance, would
    // become name "a" with value "b=v".
    TMemIniFile ini(Path);
    EXPECT_THROW(ini.WriteString(L"S", L"k", L"two\r\nlines"), EConvertError);
    EXPECT_THROW(ini.WriteString(L"S", L"a=b", L"v"), EConvertError);
    EXPECT_THROW(ini.WriteString(L"S", L"", L"v"), EConvertError);
    EXPECT_THROW(ini.WriteString(L"S]x", L"k", L"v"), EConvertError);
    EXPECT_THROW(ini.WriteString(L"S\nT", L"k", L"v"), EConvertError);
    // The first three writes named section S, so this shows that a refused write doesn't leave an
    // empty section behind.
    EXPECT_FALSE(ini.SectionExists(L"S"));
}

TEST_F(MemIniFileTest, MissingFileStartsEmptyAndUnwritablePathRaises)
{
    TMemIniFile ini(Path);
    std::vector<String> sections;
    ini.ReadSections(sections);
    EXPECT_TRUE(sections.empty());
    EXPECT_EQ(ini.ReadInteger(L"S", L"k", 3), 3);
    ini.WriteString(L"S", L"k", L"v");
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(), "[S]\r\nk=v\r\n");

    // Opening a path in a folder that doesn't exist is accepted, as is writing to it in memory;
    // only UpdateFile raises.
    TMemIniFile nowhere(Dir + L"\\missing\\folder\\x.ini");
    nowhere.WriteString(L"S", L"k", L"v");
    EXPECT_THROW(nowhere.UpdateFile(), EFCreateError);
}

TEST(IniValues, IntegersParseLikeTheFilesWriteThem)
{
    struct Case {
        const wchar_t* Text;
        bool Ok;
        int Value;
    };
    // Hex is taken as a 32-bit pattern, so $FFFFFFFF gives -1, while decimal 2147483648 is out of
    // range and refused. The lowest int is written as a subtraction because 2147483648 itself
    // doesn't fit an int.
    const Case cases[] = {
        {L"0", true, 0},
        {L"-17", true, -17},
        {L"+4", true, 4},
        {L"$ff", true, 255},
        {L"0x10", true, 16},
        {L"$FFFFFFFF", true, -1},
        {L"2147483647", true, 2147483647},
        {L"2147483648", false, 0},
        {L"-2147483648", true, -2147483647 - 1},
        {L"", false, 0},
        {L"12a", false, 0},
        {L"$", false, 0},
        {L" 1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text #" << (&c - cases));
        int value = 0;
        EXPECT_EQ(TryParseIniInt(c.Text, value), c.Ok);
        if (c.Ok)
            EXPECT_EQ(value, c.Value);
    }
}

TEST_F(MemIniFileTest, HeaderWithACommentBehindItStartsItsSection)
{
    // Were the second header not recognised, its x=2 would count as a duplicate in [A] and the
    // read from [B] would give the empty default.
    WriteBytes("[A]\r\nx=1\r\n[B] ; the second\r\nx=2\r\n");
    TMemIniFile ini(Path);
    EXPECT_EQ(ini.ReadString(L"A", L"x", L""), L"1");
    EXPECT_EQ(ini.ReadString(L"B", L"x", L""), L"2");
}

TEST_F(MemIniFileTest, NamesWithBlanksAroundThemFindWhatTheyWrote)
{
    WriteBytes("[S]\r\na=1\r\n");
    TMemIniFile ini(Path);
    ini.WriteString(L" S ", L" b ", L"2");
    EXPECT_EQ(ini.ReadString(L"S", L"b", L""), L"2");
    EXPECT_EQ(ini.ReadString(L" S", L"b ", L""), L"2");
    std::vector<String> sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections, std::vector<String>{L"S"}) << "no second section";
    ini.DeleteKey(L" S ", L" b ");
    EXPECT_FALSE(ini.ValueExists(L"S", L"b"));
    ini.EraseSection(L" S ");
    EXPECT_FALSE(ini.SectionExists(L"S"));
}

TEST_F(MemIniFileTest, ValuesKeepTheirBlanksThroughQuotesAsTheSystemReadsThem)
{
    // Covers outer blanks, a tab, both kinds of quotes, a lone quote, inner quotes and the empty
    // string, beside a plain value that needs no protection.
    const String values[] = {L"  padded  ", L"\ttab", L"end ", L"\"q\"",    L"'s'",
                             L"plain",      L"",      L"\"",   L"a \"b\" c"};
    {
        TMemIniFile ini(Path);
        for (int i = 0; i < int(std::size(values)); ++i)
            ini.WriteString(L"S", L"k" + std::to_wstring(i), values[i]);
        ini.UpdateFile();
    }
    TMemIniFile ini(Path);
    wchar_t buffer[256];
    for (int i = 0; i < int(std::size(values)); ++i) {
        String ident = L"k" + std::to_wstring(i);
        // The "?" default tells a lost entry apart from the stored empty value.
        EXPECT_EQ(ini.ReadString(L"S", ident, L"?"), values[i]);
        DWORD n = GetPrivateProfileStringW(L"S", ident.c_str(), L"?", buffer, 256, Path.c_str());
        EXPECT_EQ(String(buffer, n), values[i]) << "the system's reader";
    }
    // Blanks around a value in a hand-written file are not part of it, as for the system.
    WriteBytes("[S]\r\nk=  padded  \r\n");
    EXPECT_EQ(TMemIniFile(Path).ReadString(L"S", L"k", L""), L"padded");
}

TEST_F(MemIniFileTest, FileOfAnsiAndUtf8BytesIsReadAsAnsiAndSaysSo)
{
    // C3 A9 is valid UTF-8 but the lone E9 before CR is not, and that one byte makes the whole
    // file ANSI.
    WriteBytes("[S]\r\na=caf\xC3\xA9\r\nb=\xE9\r\n");
    TMemIniFile ini(Path);
    EXPECT_EQ(ini.Encoding(), ieAnsi);
    EXPECT_TRUE(ini.HoldsAnsiText());
    ini.WriteString(L"S", L"c", L"x");
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(), "[S]\r\na=caf\xC3\xA9\r\nb=\xE9\r\nc=x\r\n") << "every byte kept";
    // Pure ASCII reads the same either way, so it doesn't count as ANSI text.
    WriteBytes("[S]\r\na=1\r\n");
    EXPECT_FALSE(TMemIniFile(Path).HoldsAnsiText());
}
