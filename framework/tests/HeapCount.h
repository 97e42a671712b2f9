#pragma once
// Counts the blocks in use in every heap of this process, for tests that check that freeing an object
// gives back what making it took. The system's components (subclass records, properties) allocate from
// these heaps too, so the count sees their leaks as well as ours.

#include <windows.h>

#include <vector>

inline long ProcessHeapBlocks()
{
    std::vector<HANDLE> heaps(64);
    DWORD n = GetProcessHeaps(DWORD(heaps.size()), heaps.data());
    if (n > heaps.size()) {
        heaps.resize(n);
        n = GetProcessHeaps(n, heaps.data());
    }
    long blocks = 0;
    for (DWORD i = 0; i < n && i < heaps.size(); ++i) {
        if (!HeapLock(heaps[i]))
            continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                ++blocks;
        HeapUnlock(heaps[i]);
    }
    return blocks;
}
