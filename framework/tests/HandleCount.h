#pragma once
// Counts the kernel handles this process holds, for tests that check nothing leaks. Wine's
// GetProcessHandleCount always answers 0, and asking the system for its whole handle table crashes Wine's
// server now and then while other processes start or end (every process of the run then hangs), so the
// count probes this process's own handle values instead. Handles are multiples of 4 handed out from the
// lowest free slot, so the probe stops after a run of values that are not handles. Every probe is a round
// trip to the server, so the run is kept short enough not to slow the other processes of a parallel run.

#include <windows.h>

inline int ProcessHandleCount()
{
    constexpr ULONG_PTR Step = 4;
    constexpr int GapThatEndsTheTable = 256;
    int count = 0;
    int misses = 0;
    for (ULONG_PTR value = Step; misses < GapThatEndsTheTable; value += Step) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            misses = 0;
        } else {
            ++misses;
        }
    }
    return count;
}
