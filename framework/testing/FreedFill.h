#pragma once
// Test support for re-entrancy tests: while a TFreedFillScope lives, every block freed through delete is
// filled with 0xFE bytes and held back instead of reused, so code that touches an object after a handler
// freed it reads garbage pointers and faults at once instead of passing by luck.

#include <cstddef>

class TFreedFillScope {
public:
    TFreedFillScope();
    ~TFreedFillScope();
    TFreedFillScope(const TFreedFillScope&) = delete;
    TFreedFillScope& operator=(const TFreedFillScope&) = delete;
};

// The byte freed blocks are filled with; a pointer read from one is 0xFEFEFEFEFEFEFEFE.
constexpr unsigned char FreedFillByte = 0xFE;

// Blocks held back right now (for the support's own test).
size_t FreedFillHeldBlocks();
