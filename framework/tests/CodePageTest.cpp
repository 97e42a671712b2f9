/*
 * Checks conversion between wide strings and code page bytes, and the test for whether a page can
 * hold a text. Round trips share one helper that turns bytes into text and back; the other tests
 * compare fixed strings. System pages differ between machines, so their round trips and the
 * box-drawing checks run only where the page suits them.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "framework/Strings.h"

namespace {

// Every byte the page reads as one character, back to the same byte.
void ExpectSingleByteRoundTrip(unsigned Page)
{
    AnsiString bytes;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never reach 256.
    for (int b = 1; b < 256; ++b)
        bytes.push_back(char(b));
    String wide = CodePageToWide(bytes, Page);
    ASSERT_EQ(wide.size(), bytes.size()) << Page;
    EXPECT_EQ(WideToCodePage(wide, Page), bytes) << Page;
    EXPECT_TRUE(CodePageCanHold(wide, Page)) << Page;
}

// A multi-byte page would fail the round trip, since its lead bytes form no character alone. A
// failed query counts as not single-byte, so that page is skipped.
bool IsSingleBytePage(UINT Page)
{
    CPINFO info;
    return GetCPInfo(Page, &info) && info.MaxCharSize == 1;
}

} // namespace

TEST(CodePage, CharactersThePageLacksBecomeItsDefaultCharacter)
{
    // The literal is split because b is a hex digit and would otherwise join the \xE9 escape.
    EXPECT_EQ(WideToCodePage(L"a\u4E2D\u00E9b", 1252), "a?\xE9"
                                                       "b");
    EXPECT_EQ(WideToCodePage(L"\u20AC", 1252), "\x80"); // the euro sign sits at 0x80 in this page
    EXPECT_EQ(WideToCodePage(L"\u0416", 1251), "\xC6");
    EXPECT_EQ(WideToCodePage(L"\u4E2D", 1251), "?");
    EXPECT_EQ(WideToCodePage(L"", 1252), "");
    EXPECT_EQ(CodePageToWide("", 1252), L"");
}

TEST(CodePage, SingleBytePagesRoundTripEveryByte)
{
    ExpectSingleByteRoundTrip(1252);
    ExpectSingleByteRoundTrip(1251);
    ExpectSingleByteRoundTrip(850);
    if (IsSingleBytePage(GetACP()))
        ExpectSingleByteRoundTrip(CP_SYSTEM_ANSI);
    if (IsSingleBytePage(GetOEMCP()))
        ExpectSingleByteRoundTrip(CP_SYSTEM_OEM);
}

TEST(CodePage, SystemPagesAreTheAnsiAndOemPages)
{
    const String text = L"Stra\u00DFe \u2500\u00E9";
    EXPECT_EQ(WideToAnsi(text), WideToCodePage(text, GetACP()));
    EXPECT_EQ(WideToOem(text), WideToCodePage(text, GetOEMCP()));
    EXPECT_EQ(AnsiToWide("abc"), L"abc");
    if (GetOEMCP() == 437 || GetOEMCP() == 850) {
        EXPECT_EQ(WideToOem(L"\u2500"), "\xC4"); // box drawing exists only in the OEM pages
        EXPECT_EQ(OemToWide("\xC4"), L"\u2500");
    }
}

TEST(CodePage, CanHoldReportsEveryLoss)
{
    EXPECT_TRUE(CodePageCanHold(L"caf\u00E9 \u20AC", 1252));
    EXPECT_FALSE(CodePageCanHold(L"\u4E2D", 1252));
    EXPECT_FALSE(CodePageCanHold(L"\u0101", 1252)); // a best-fit mapping loses the character too
    EXPECT_FALSE(CodePageCanHold(L"\u0416", 1252));
    EXPECT_TRUE(CodePageCanHold(L"\u0416", 1251));
    EXPECT_TRUE(CodePageCanHold(L"\u4E2D\U0001F600", CP_UTF8_PAGE));
    EXPECT_FALSE(CodePageCanHold(String(1, wchar_t(0xD800)), CP_UTF8_PAGE)); // a lone surrogate
    EXPECT_TRUE(CodePageCanHold(L"", 1252));
}

TEST(CodePage, Utf8CarriesSurrogatePairsAndInvalidBytesBecomeReplacements)
{
    EXPECT_EQ(WideToUtf8(L"\u00E9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToWide("\xC3\xA9\xF0\x9F\x98\x80"), L"\u00E9\U0001F600");
    // 0xFF never occurs in UTF-8, so it alone is replaced and its neighbours survive.
    EXPECT_EQ(Utf8ToWide("a\xFF"
                         "b"),
              L"a\uFFFD"
              "b");
}
