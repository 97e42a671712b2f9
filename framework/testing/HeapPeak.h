#pragma once
// Test support: the most bytes a test program held through operator new since a mark, for tests that bound
// the memory an operation takes. Counted by the program's operator new and delete (FreedFill.cpp).

#include <cstddef>

// One mark at a time: a new mark starts the peak again at the bytes held now.
class THeapPeak {
public:
    THeapPeak();
    // The most bytes held above the mark at any moment since it was made.
    size_t Bytes() const;

private:
    size_t FBase;
};
