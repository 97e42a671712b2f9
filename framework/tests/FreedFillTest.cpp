// The freed-memory fill that re-entrancy tests lean on: idle outside a scope, filling and holding back
// inside one, giving everything back when the scope ends.

#include "framework/testing/FreedFill.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct TPayload {
    void* Next = nullptr;
    int Value = 7;
};

} // namespace

TEST(FreedFill, FillsAndHoldsFreedBlocksOnlyInsideAScope)
{
    EXPECT_EQ(FreedFillHeldBlocks(), 0u);
    {
        TFreedFillScope scope;
        auto* p = new TPayload;
        auto* raw = reinterpret_cast<volatile unsigned char*>(p);
        delete p;
        // Held back, so reading it here is reading our own quarantine, not someone else's block.
        EXPECT_EQ(FreedFillHeldBlocks(), 1u);
        for (size_t i = 0; i < sizeof(TPayload); ++i)
            EXPECT_EQ(raw[i], FreedFillByte) << i;
        auto* q = new TPayload;
        EXPECT_NE(static_cast<void*>(q), static_cast<void*>(const_cast<unsigned char*>(raw)));
        delete q;
    }
    EXPECT_EQ(FreedFillHeldBlocks(), 0u);
    delete new TPayload;
    EXPECT_EQ(FreedFillHeldBlocks(), 0u);
}
