// The archiver's CRC-32 (folded on the processor where it can be) against the deflate library's own, over
// lengths on both sides of every block boundary, any alignment and any running value.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include <zlib.h>

#include "zip/ZFCrc32.h"

namespace {

// A fixed seed makes mt19937 give the same bytes on every run, so a failing length can be
// reproduced.
std::vector<uint8_t> RandomBytes(size_t Size, unsigned Seed)
{
    std::mt19937 Random(Seed);
    std::vector<uint8_t> V(Size);
    for (uint8_t& B : V)
        B = uint8_t(Random());
    return V;
}

uint32_t LibraryCrc(uint32_t Crc, const uint8_t* P, size_t Size)
{
    // The library takes its length as uInt, so the cast is lossless only for sizes that fit it.
    // The largest buffer here, 3 << 20 bytes, does.
    return uint32_t(crc32(Crc, P, uInt(Size)));
}

} // namespace

TEST(ZFCrc32, MatchesTheLibraryForEveryLengthAlignmentAndRunningValue)
{
    if (!ZFProcessorCrc32())
        std::printf("note: no carry-less multiplication here; the table code alone is compared\n");
    // The 4096 spare bytes keep the longest case in bounds: offset 15 plus 1 << 20 bytes still
    // ends inside the buffer.
    const std::vector<uint8_t> Data = RandomBytes((1 << 20) + 4096, 1);
    const size_t Lengths[] = {0,   1,   2,   3,   4,   15,   16,   17,   31,   32,        33,
                              47,  48,  63,  64,  65,  79,   80,   127,  128,  129,       191,
                              192, 193, 255, 256, 257, 1000, 4095, 4096, 4097, 65536 + 5, 1 << 20};
    const size_t Alignments[] = {0, 1, 3, 8, 15};
    // A nonzero start stands for a checksum already under way, so the conversion of the running
    // value on entry and exit is compared as well, even for length 0.
    const uint32_t Starts[] = {0, 1, 0xCBF43926u, 0xFFFFFFFFu, 0x80000000u};
    for (size_t Length : Lengths)
        for (size_t Align : Alignments)
            for (uint32_t Start : Starts)
                ASSERT_EQ(ZFCrc32(Start, Data.data() + Align, Length),
                          LibraryCrc(Start, Data.data() + Align, Length))
                    << "length " << Length << ", alignment " << Align << ", start " << Start;
}

TEST(ZFCrc32, RunningValueOverPiecesEqualsOneCall)
{
    const std::vector<uint8_t> Data = RandomBytes(3 << 20, 2);
    std::mt19937 Random(3);
    const uint32_t Whole = ZFCrc32(0, Data.data(), Data.size());
    EXPECT_EQ(Whole, LibraryCrc(0, Data.data(), Data.size()));
    uint32_t Crc = 0;
    for (size_t At = 0; At < Data.size();) {
        // A draw of 0 is allowed and must leave the running value unchanged. The minimum cuts the
        // last piece to what is left, so At ends exactly on the size.
        const size_t Piece = std::min<size_t>(Random() % 70000, Data.size() - At);
        Crc = ZFCrc32(Crc, Data.data() + At, Piece);
        At += Piece;
    }
    EXPECT_EQ(Crc, Whole);
}
