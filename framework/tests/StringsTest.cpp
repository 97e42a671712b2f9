/*
 * Tests the free functions for numbers, text and paths, mostly from tables of input and expected
 * result. Number parsing is checked at both ends of its ranges and in its three forms: one that
 * throws, one that returns a default and one that returns a bool. The text tests set the routines
 * that know only ASCII letters against those that follow the locale. The path tests are plain text
 * work, except that ExpandFileName depends on the process's current folder.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>

#include "framework/Exceptions.h"
#include "framework/Strings.h"

TEST(StrToInt, ReadsDecimalAndHexadecimalIntegers)
{
    struct Case {
        const wchar_t* Text;
        int Value;
    };
    // Leading zeros do not mean octal, and a sign goes in front of the "$". Hexadecimal text gives
    // the bit pattern, so $FFFFFFFF is -1 and $80000000 is INT_MIN, although both exceed INT_MAX
    // as plain numbers.
    const Case cases[] = {
        {L"0", 0},
        {L"-2147483648", INT_MIN},
        {L"2147483647", INT_MAX},
        {L"+7", 7},
        {L"  12", 12},
        {L"007", 7},
        {L"$FF", 255},
        {L"0x1f", 31},
        {L"$FFFFFFFF", -1},
        {L"-$10", -16},
        {L"$80000000", INT_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StrToInt(c.Text), c.Value) << c.Text;
        int v = 0;
        EXPECT_TRUE(TryStrToInt(c.Text, v)) << c.Text;
    }
}

TEST(StrToInt, RejectsTextThatIsNoIntegerOfTheRange)
{
    const wchar_t* bad[] = {L"",   L"abc",        L"12 ",         L"1.5",        L"-",   L"$",
                            L"0x", L"2147483648", L"-2147483649", L"$1FFFFFFFF", L"1e3", L"\u0661"};
    for (const wchar_t* text : bad) {
        // A failed try must leave the variable as it was, which the 42 shows.
        int v = 42;
        EXPECT_FALSE(TryStrToInt(text, v)) << text;
        EXPECT_EQ(v, 42) << text;
        EXPECT_EQ(StrToIntDef(text, -9), -9) << text;
        EXPECT_THROW(StrToInt(text), EConvertError) << text;
    }
}

TEST(StrToInt, ErrorNamesTheText)
{
    try {
        StrToInt(L"abc");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, L"'abc' is not a valid integer value");
    }
    try {
        // One more than INT64_MAX; the message has the same wording as for 32 bits.
        StrToInt64(L"9223372036854775808");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, L"'9223372036854775808' is not a valid integer value");
    }
}

TEST(StrToInt64, CoversTheWholeSignedRange)
{
    int64_t v = 0;
    EXPECT_TRUE(TryStrToInt64(L"9223372036854775807", v));
    EXPECT_EQ(v, INT64_MAX);
    EXPECT_TRUE(TryStrToInt64(L"-9223372036854775808", v));
    EXPECT_EQ(v, INT64_MIN);
    EXPECT_TRUE(TryStrToInt64(L"$FFFFFFFFFFFFFFFF", v));
    EXPECT_EQ(v, -1);
    // 2 to the power of 32, which would come out as 0 if only 32 bits were kept.
    EXPECT_TRUE(TryStrToInt64(L"4294967296", v));
    EXPECT_EQ(v, 4294967296LL);
    EXPECT_FALSE(TryStrToInt64(L"-9223372036854775809", v));
    // Seventeen hexadecimal digits, one bit more than 64 can hold.
    EXPECT_FALSE(TryStrToInt64(L"$10000000000000000", v));
    EXPECT_EQ(StrToInt64Def(L"x", 5), 5);
}

TEST(IntToStr, WritesExtremesAndHexPatterns)
{
    // The positive counterpart of this value does not fit in int64_t, so the conversion cannot
    // simply negate it.
    EXPECT_EQ(IntToStr(INT64_MIN), L"-9223372036854775808");
    EXPECT_EQ(UIntToStr(UINT64_MAX), L"18446744073709551615");
    EXPECT_EQ(IntToHex(255, 4), L"00FF");
    // The second argument is a least width: short numbers are filled with zeros, longer ones are
    // never cut.
    EXPECT_EQ(IntToHex(0x12345, 2), L"12345");
    // The width of the argument's type decides the digits of a negative number: 8 for int here, 16
    // for int64_t below.
    EXPECT_EQ(IntToHex(-1, 0), L"FFFFFFFF");
    EXPECT_EQ(IntToHex(int64_t(-1), 1), L"FFFFFFFFFFFFFFFF");
}

TEST(TextRoutines, TrimRemovesControlCharactersAndBlanks)
{
    EXPECT_EQ(Trim(L"\t a b \r\n"), L"a b");
    EXPECT_EQ(TrimLeft(L"\t a b "), L"a b ");
    // The length of 6 keeps the zero character in the string; it is trimmed as a control
    // character, and then the blank before it.
    EXPECT_EQ(TrimRight(String(L" a b \0", 6)), L" a b");
    EXPECT_EQ(Trim(L" \t "), L"");
    EXPECT_EQ(Trim(L"\u00A0x\u00A0"), L"\u00A0x\u00A0"); // a no-break space is no blank here
}

TEST(TextRoutines, PlainCaseChangesOnlyAsciiLettersLocaleCaseChangesAll)
{
    EXPECT_EQ(LowerCase(L"\u00C4BC-Z"), L"\u00C4bc-z");
    EXPECT_EQ(UpperCase(L"\u00E4bc-z"), L"\u00E4BC-Z");
    EXPECT_EQ(AnsiLowerCase(L"\u00C4BC\u0416"), L"\u00E4bc\u0436");
    EXPECT_EQ(AnsiUpperCase(L"\u00E4bc\u0436"), L"\u00C4BC\u0416");
}

TEST(TextRoutines, ComparisonsOrderAndIgnoreCase)
{
    // Only the sign of a comparison is checked, not its size.
    EXPECT_LT(CompareStr(L"abc", L"abd"), 0);
    EXPECT_GT(CompareStr(L"abc", L"ab"), 0);
    EXPECT_LT(CompareStr(L"B", L"a"), 0); // ordinal: capitals first
    EXPECT_EQ(CompareText(L"Hello", L"hELLO"), 0);
    EXPECT_LT(CompareText(L"abc", L"ABD"), 0);
    EXPECT_TRUE(SameText(L"C:\\Dir", L"c:\\dir"));
    EXPECT_FALSE(SameText(L"\u00C4", L"\u00E4")); // only ASCII folds
    EXPECT_TRUE(AnsiSameText(L"\u00C4\u00D6", L"\u00E4\u00F6"));
    EXPECT_FALSE(AnsiSameText(L"abc", L"abd"));
    EXPECT_EQ(AnsiCompareStr(L"abc", L"abc"), 0);
    // By character code "B" would come before "a"; here the order is alphabetical.
    EXPECT_LT(AnsiCompareText(L"apple", L"Banana"), 0);
}

TEST(TextRoutines, PosAndCopyCountFromOne)
{
    EXPECT_EQ(Pos(L"b", L"abcb"), 2);
    EXPECT_EQ(Pos(L"b", L"abcb", 3), 4);
    // A match may begin right at the start position. The result counts from the beginning of the
    // text, not from there.
    EXPECT_EQ(Pos(L"cb", L"abcb", 3), 3);
    EXPECT_EQ(Pos(L"x", L"abc"), 0);
    // 0 means not found. An empty search text and a start position outside the text give it too,
    // without an error.
    EXPECT_EQ(Pos(L"", L"abc"), 0);
    EXPECT_EQ(Pos(L"a", L"abc", 0), 0);
    EXPECT_EQ(Pos(L"a", L"abc", 4), 0);
    EXPECT_EQ(Copy(L"hello", 2, 3), L"ell");
    // A start below 1 is taken as 1 and the count stays 2. A count beyond the end is cut off, and
    // a negative one gives nothing.
    EXPECT_EQ(Copy(L"hello", 0, 2), L"he");
    EXPECT_EQ(Copy(L"hello", 4, 100), L"lo");
    EXPECT_EQ(Copy(L"hello", 6, 1), L"");
    EXPECT_EQ(Copy(L"hello", 2, -1), L"");
}

TEST(TextRoutines, StringReplaceHonoursItsFlags)
{
    struct Case {
        const wchar_t *Text, *Old, *New;
        TReplaceFlags Flags;
        const wchar_t* Expected;
    };
    const Case cases[] = {
        {L"aXbxc", L"x", L"-", 0, L"aXb-c"},
        {L"aXbxc", L"x", L"-", rfIgnoreCase, L"a-bxc"},
        {L"aXbxc", L"x", L"-", rfReplaceAll, L"aXb-c"},
        {L"aXbxc", L"x", L"-", rfReplaceAll | rfIgnoreCase, L"a-b-c"},
        {L"aaa", L"a", L"aa", rfReplaceAll, L"aaaaaa"},
        {L"abab", L"ab", L"", rfReplaceAll, L""},
        {L"abc", L"", L"-", rfReplaceAll, L"abc"},
        {L"x\u00E4y\u00C4", L"\u00C4", L"-", rfReplaceAll | rfIgnoreCase, L"x-y-"},
        {L"%1 and %1", L"%1", L"C:\\x", rfReplaceAll, L"C:\\x and C:\\x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringReplace(c.Text, c.Old, c.New, c.Flags), c.Expected) << c.Text << L" " << c.Flags;
}

TEST(TextRoutines, QuotedStrDoublesQuotes)
{
    EXPECT_EQ(QuotedStr(L"it's"), L"'it''s'");
    EXPECT_EQ(QuotedStr(L""), L"''");
    EXPECT_EQ(StringOfChar(L'-', 3), L"---");
    // A negative count gives an empty string.
    EXPECT_EQ(StringOfChar(L'-', -1), L"");
}

TEST(Paths, SplitFollowsWindowsRules)
{
    struct Case {
        // FilePath keeps the last separator and Dir drops it, except for a root such as "C:\\",
        // which would otherwise mean something else. For a network path the drive is server and
        // share together. Ext begins at the last dot of the name, so the dot in "dir.d\\file" does
        // not count.
        const wchar_t *Path, *Name, *FilePath, *Dir, *Drive, *Ext;
    };
    const Case cases[] = {
        {L"C:\\dir\\file.txt", L"file.txt", L"C:\\dir\\", L"C:\\dir", L"C:", L".txt"},
        {L"C:\\file", L"file", L"C:\\", L"C:\\", L"C:", L""},
        {L"C:file.txt", L"file.txt", L"C:", L"C:", L"C:", L".txt"},
        {L"\\\\server\\share\\dir\\a.b.c", L"a.b.c", L"\\\\server\\share\\dir\\", L"\\\\server\\share\\dir",
         L"\\\\server\\share", L".c"},
        {L"\\\\server\\share", L"share", L"\\\\server\\", L"\\\\server", L"\\\\server\\share", L""},
        {L"dir/sub/file.tar.gz", L"file.tar.gz", L"dir/sub/", L"dir/sub", L"", L".gz"},
        {L"C:/dir\\mixed/x.y", L"x.y", L"C:/dir\\mixed/", L"C:/dir\\mixed", L"C:", L".y"},
        {L"dir.d\\file", L"file", L"dir.d\\", L"dir.d", L"", L""},
        {L"\\file.", L"file.", L"\\", L"\\", L"", L"."},
        {L"name", L"name", L"", L"", L"", L""},
        {L"", L"", L"", L"", L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExtractFileName(c.Path), c.Name) << c.Path;
        EXPECT_EQ(ExtractFilePath(c.Path), c.FilePath) << c.Path;
        EXPECT_EQ(ExtractFileDir(c.Path), c.Dir) << c.Path;
        EXPECT_EQ(ExtractFileDrive(c.Path), c.Drive) << c.Path;
        EXPECT_EQ(ExtractFileExt(c.Path), c.Ext) << c.Path;
    }
}

TEST(Paths, ChangeFileExtTouchesOnlyTheNamePart)
{
    EXPECT_EQ(ChangeFileExt(L"C:\\a\\b.txt", L".log"), L"C:\\a\\b.log");
    EXPECT_EQ(ChangeFileExt(L"C:\\a.d\\b", L".log"), L"C:\\a.d\\b.log");
    // Only the last extension is replaced; ".tar" counts as part of the name.
    EXPECT_EQ(ChangeFileExt(L"b.tar.gz", L".zip"), L"b.tar.zip");
    EXPECT_EQ(ChangeFileExt(L"C:\\a\\b.txt", L""), L"C:\\a\\b");
}

TEST(Paths, TrailingDelimiterIsAddedOrRemovedOnce)
{
    EXPECT_EQ(IncludeTrailingPathDelimiter(L"C:\\x"), L"C:\\x\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter(L"C:\\x\\"), L"C:\\x\\");
    // A forward slash counts as a delimiter, so no backslash is added after it.
    EXPECT_EQ(IncludeTrailingPathDelimiter(L"C:/x/"), L"C:/x/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter(L"C:\\x\\"), L"C:\\x");
    EXPECT_EQ(ExcludeTrailingPathDelimiter(L"C:\\x"), L"C:\\x");
}

TEST(Paths, ExpandFileNameResolvesAgainstTheCurrentFolder)
{
    wchar_t cwd[MAX_PATH];
    // The length returned is used below to build the string from the buffer.
    DWORD len = GetCurrentDirectoryW(MAX_PATH, cwd);
    ASSERT_GT(len, 0u);
    // The folder "sub" need not exist, since ".." is resolved in the text alone. The delimiter is
    // added only if missing, because a current folder that is a drive's root already ends in one.
    EXPECT_EQ(ExpandFileName(L"sub\\..\\b.txt"), IncludeTrailingPathDelimiter(String(cwd, len)) + L"b.txt");
    EXPECT_EQ(ExpandFileName(L"C:\\x\\.\\y\\..\\z"), L"C:\\x\\z");
    EXPECT_EQ(ExpandFileName(L"C:/x/y"), L"C:\\x\\y");
    // Empty stays empty and does not become the current folder.
    EXPECT_EQ(ExpandFileName(L""), L"");
}
