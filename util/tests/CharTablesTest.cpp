/*
 * Compares the ANSI type, case and replacement tables with the running system's own answers, so
 * most expectations follow the machine's code page rather than fixed values. A sample code is
 * turned into UTF-16, classified and case-mapped there, brought back to one byte and then compared
 * with the loaded tables. The last test swaps the source of system facts, which is shared state,
 * and drops its own source again at the end.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "util/CharTables.h"
#include "util/SysInfo.h"

namespace {

// What the system says of an ANSI code when asked through UTF-16: its type and its case forms.
struct TPlatformView {
    WORD Type = 0;
    uint8_t Lower = 0;
    uint8_t Upper = 0;
};

TPlatformView AskPlatform(uint8_t Code)
{
    TPlatformView view;
    char narrow = char(Code);
    wchar_t wide = 0;
    // A code that does not convert to exactly one UTF-16 unit leaves the view at its zeros: no
    // type bits, and 0 rather than the code itself for both case forms.
    if (MultiByteToWideChar(CP_ACP, 0, &narrow, 1, &wide, 1) != 1)
        return view;
    GetStringTypeW(CT_CTYPE1, &wide, 1, &view.Type);
    wchar_t lower = wide, upper = wide;
    CharLowerBuffW(&lower, 1);
    CharUpperBuffW(&upper, 1);
    char back = 0;
    BOOL lost = FALSE;
    // A case form the code page cannot hold stays the code itself.
    view.Lower = WideCharToMultiByte(CP_ACP, 0, &lower, 1, &back, 1, nullptr, &lost) == 1 && !lost
                     ? uint8_t(back)
                     : Code;
    // The call sets lost afresh, so a lower form that could not be held does not spoil the upper
    // one.
    view.Upper = WideCharToMultiByte(CP_ACP, 0, &upper, 1, &back, 1, nullptr, &lost) == 1 && !lost
                     ? uint8_t(back)
                     : Code;
    return view;
}

// What the codes from 0x80 up mean depends on the machine's ANSI page, so no expected values stand
// beside them.
const uint8_t SampleCodes[] = {'A',  'Z',  'a',  'z',  '0',  '9',  ' ',  '\t', '!',  '_',  0x00, 0x7F,
                               0xC4, 0xE4, 0xC9, 0xE9, 0xDF, 0xD7, 0xF7, 0xFF, 0x8A, 0x9A, 0xA0};

// The version stays 4.10 whatever platform is passed in, so only the platform can change the
// choice of step.
class NTSource : public TSystemFactsSource {
public:
    explicit NTSource(uint32_t Platform) : FPlatform(Platform) {}
    TVersionFacts VersionFacts() override { return {FPlatform, 4, 10, L""}; }

private:
    uint32_t FPlatform;
};

} // namespace

TEST(CharTables, AgreeWithThePlatformsOwnClassification)
{
    LoadCharTypeTable();
    LoadCaseMapTable();
    // Stops here if the case map is not ready, since the comparisons below read from it.
    ASSERT_TRUE(AnsiCaseMapReady());
    for (uint8_t code : SampleCodes) {
        TPlatformView expected = AskPlatform(code);
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int(code));
        EXPECT_EQ(AnsiCharTypes()[code], expected.Type);
        EXPECT_EQ(IsUpperAnsiChar(code), (expected.Type & C1_UPPER) != 0);
        EXPECT_EQ(IsLowerAnsiChar(code), (expected.Type & C1_LOWER) != 0);
        EXPECT_EQ(AnsiCaseMap().Lower[code], expected.Lower);
        EXPECT_EQ(AnsiCaseMap().Upper[code], expected.Upper);
    }
}

TEST(CharTables, SwapTheCaseOfLettersAndKeepEverythingElse)
{
    const TAnsiCaseMap& map = AnsiCaseMap();
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int code = 0; code < 256; ++code) {
        uint8_t c = uint8_t(code);
        uint8_t expected = IsUpperAnsiChar(c) ? map.Lower[c] : IsLowerAnsiChar(c) ? map.Upper[c] : c;
        EXPECT_EQ(map.Swapped[c], expected) << code;
    }
    EXPECT_EQ(map.Swapped['A'], 'a');
    EXPECT_EQ(map.Swapped['a'], 'A');
    for (uint8_t digit = '0'; digit <= '9'; ++digit) {
        EXPECT_EQ(map.Lower[digit], digit);
        EXPECT_EQ(map.Upper[digit], digit);
        EXPECT_EQ(map.Swapped[digit], digit);
    }
    // These literal codes hold for page 1252 only; the loop above covers whatever page is active.
    if (GetACP() == 1252) {
        EXPECT_EQ(map.Swapped[0xC4], 0xE4); // A and a with diaeresis
        EXPECT_EQ(map.Swapped[0xE4], 0xC4);
        EXPECT_EQ(map.Swapped[0xD7], 0xD7); // the multiplication sign has no case
    }
}

TEST(CharTables, ReplacementCharIsTheOneTheSystemUsesForUnmappableText)
{
    LoadReplacementChar();
    const wchar_t unmappable[] = {0x4E00, 0}; // a CJK ideograph no Western page holds
    char converted[4] = {};
    if (WideCharToMultiByte(CP_ACP, 0, unmappable, 1, converted, sizeof(converted), nullptr, nullptr) != 1)
        GTEST_SKIP() << "the ANSI page holds the ideograph";
    CPINFO info{};
    ASSERT_TRUE(GetCPInfo(CP_ACP, &info));
    // A multi-byte page can also answer with a single byte, so the length check above does not
    // rule it out.
    if (info.MaxCharSize != 1)
        GTEST_SKIP() << "a multi-byte ANSI page";
    EXPECT_EQ(ReplacementAnsiChar(), uint8_t(converted[0]));
}

TEST(CharTables, NextCharacterStepFollowsThePlatform)
{
    const wchar_t text[] = {L'a', 0xD83D, 0xDE00, L'b', 0};
    SetSystemFactsSource(std::make_unique<NTSource>(PlatformWin32Windows));
    SelectCharNextW();
    // On the 9x platform the step is one UTF-16 unit, also in the middle of a surrogate pair.
    EXPECT_EQ(CharNextWEntry(), &NextWideCharSimple);
    // text + 1 is the high half of the pair: the step goes to the low half at text + 2, and from
    // there to the b at text + 3.
    EXPECT_EQ(CharNextWEntry()(text + 1), text + 2);
    EXPECT_EQ(CharNextWEntry()(text + 2), text + 3);

    SetSystemFactsSource(std::make_unique<NTSource>(PlatformWin32NT));
    // The step is chosen when this runs, so it has to follow each change of the source.
    SelectCharNextW();
    EXPECT_EQ(CharNextWEntry(), &::CharNextW);

    SetSystemFactsSource(nullptr);
    SelectCharNextW();
}
