/*
 * Checks the compression binding, the CRC function and the wildcard matcher against known answers
 * and by round trips. Most deflate tests pack a buffer with ZFRawDeflate and compare what
 * ZFRawInflate returns, while one drives a TZStreamRec by hand through init, inflate and end.
 * Failures are expected as exceptions, with separate types for packing and unpacking. The tests
 * share no state.
 */
#include <gtest/gtest.h>

#include "zip/ZFCrc32.h"
#include "zip/ZFStrFunc.h"
#include "zip/ZFZlib.h"

TEST(ZFZlib, Crc32OfCheckString)
{
    EXPECT_EQ(ZFCrc32(0, "123456789", 9), 0xCBF43926u);
    // Running value: two pieces give the same result as one.
    EXPECT_EQ(ZFCrc32(ZFCrc32(0, "1234", 4), "56789", 5), 0xCBF43926u);
}

TEST(ZFZlib, RawDeflateRoundTripsAtEveryLevel)
{
    std::vector<uint8_t> Data(200000);
    // A pattern of period 251 is mixed with a number that changes every 1000 bytes, so the data
    // shrink well without repeating exactly: byte 1000 is 247 ^ 1 = 246.
    for (size_t I = 0; I < Data.size(); ++I)
        Data[I] = uint8_t((I % 251) ^ (I / 1000));
    for (int Level = 0; Level <= 9; ++Level) {
        std::vector<uint8_t> Packed = ZFRawDeflate(Data.data(), Data.size(), Level);
        // Raw data: no zlib header in front (a level-dependent 0x78 xx pair).
        if (Level > 0) {
            // Level 0 only stores, and its block headers make the output longer than the input, so
            // sizes are compared from level 1 on.
            EXPECT_LT(Packed.size(), Data.size());
        }
        EXPECT_EQ(ZFRawInflate(Packed.data(), Packed.size()), Data) << "level " << Level;
    }
    std::vector<uint8_t> Empty = ZFRawDeflate("", 0, 6);
    EXPECT_TRUE(ZFRawInflate(Empty.data(), Empty.size()).empty());
}

TEST(ZFZlib, StreamsWithTheZlibHeaderInFrontInflateThroughTheBinding)
{
    const std::string Text(5000, 'z');
    std::vector<uint8_t> Packed = ZFRawDeflate(Text.data(), Text.size(), 1);
    // No Adler-32 trailer follows the raw body, so the stream stays unfinished and the test goes
    // by total_out, not by a result code.
    std::vector<uint8_t> In = {ZFZlibHeader[0], ZFZlibHeader[1]};
    In.insert(In.end(), Packed.begin(), Packed.end());
    TZStreamRec S;
    ZFInflateInit(S);
    std::string Out(6000, '\0');
    S.next_in = In.data();
    S.avail_in = uInt(In.size());
    S.next_out = reinterpret_cast<Bytef*>(Out.data());
    S.avail_out = uInt(Out.size());
    ZFInflate(S, Z_NO_FLUSH);
    Out.resize(S.total_out);
    ZFInflateEnd(S);
    EXPECT_EQ(Out, Text);
}

TEST(ZFZlib, ErrorsBecomeExceptionsWithTheirTexts)
{
    try {
        CCheck(-2);
        FAIL();
    } catch (const ECompressionError& E) {
        EXPECT_EQ(E.Message, L"error -2");
    }
    try {
        DCheck(-3);
        FAIL();
    } catch (const EDecompressionError& E) {
        EXPECT_EQ(E.Message, L"error");
    }
    // Only negative codes are errors here; Z_STREAM_END is 1 and comes back unchanged.
    EXPECT_EQ(CCheck(Z_STREAM_END), Z_STREAM_END);
    TZStreamRec S;
    EXPECT_THROW(ZFDeflateInit(S, 42), ECompressionError);
}

TEST(ZFZlib, DamagedOrTruncatedDataIsReported)
{
    const std::string Text(3000, 'q');
    std::vector<uint8_t> Packed = ZFRawDeflate(Text.data(), Text.size(), 9);
    EXPECT_THROW(ZFRawInflate(Packed.data(), Packed.size() / 2), EDecompressionError);
    // The low three bits of 0xff announce a final block of the reserved type 3, which inflate
    // rejects at once.
    const uint8_t Garbage[] = {0xff, 0xff, 0xff, 0xff};
    EXPECT_THROW(ZFRawInflate(Garbage, sizeof(Garbage)), EDecompressionError);
}

TEST(ZFStrFunc, WildcardTable)
{
    struct Case {
        const wchar_t* Text;
        const wchar_t* Pattern;
        bool IgnoreCase;
        bool Match;
    };
    // "*.*" also matches a name without a dot, "?" takes exactly one character, and ignoring case
    // does not make the two umlauts in the last row equal.
    const Case Cases[] = {
        {L"readme", L"*.*", false, true},
        {L"a.txt", L"*.TXT", true, true},
        {L"a.txt", L"*.TXT", false, false},
        {L"abc", L"a?c", false, true},
        {L"ab", L"ab*", false, true},
        {L"", L"*x", false, false},
        {L"", L"", false, true},
        {L"", L"*", false, true},
        {L"abc", L"", false, false},
        {L"abc", L"abcd", false, false},
        {L"abcd", L"abc", false, false},
        {L"a.b.c", L"*.c", false, true},
        {L"log1.txt", L"log?.txt", true, true},
        {L"log12.txt", L"log?.txt", true, false},
        {L"dir/f.txt", L"*/*.txt", false, true},
        {L"x", L"*x", false, true},
        {L"\u00C4.txt", L"\u00E4.txt", true, false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(WildcardMatch(C.Text, C.Pattern, C.IgnoreCase), C.Match)
            << "text \"" << testing::PrintToString(String(C.Text)) << "\" pattern "
            << testing::PrintToString(String(C.Pattern));
}
