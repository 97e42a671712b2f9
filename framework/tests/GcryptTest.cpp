/*
 * Calls EnsureGcrypt from four threads at once, joins them, then checks that libgcrypt reports its
 * initialization as finished and that the MD5 of the three bytes "abc" is the well-known digest.
 */
#include <gtest/gtest.h>

#include <gcrypt.h>

#include <cstring>
#include <thread>
#include <vector>

#include "framework/Gcrypt.h"

TEST(Gcrypt, InitializesOnceFromManyThreadsAndHashes)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] { EnsureGcrypt(); });
    for (auto& t : threads)
        t.join();
    EXPECT_TRUE(gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P));

    unsigned char digest[16];
    gcry_md_hash_buffer(GCRY_MD_MD5, digest, "abc", 3);
    const unsigned char expected[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                        0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(memcmp(digest, expected, 16), 0);
}
