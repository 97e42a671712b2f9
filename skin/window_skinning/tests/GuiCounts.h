#pragma once
// Counts of this process's GDI objects and windows for leak tests. Wine answers GetGuiResources with 0, so
// the GDI objects are counted in the process's GDI handle table, which Wine keeps where Windows does.

#include <windows.h>

#include <winternl.h>

#include <cstdint>

#include "framework/tests/OwnWindows.h"

// Live GDI objects of this process: the system's count where it gives one, else the used entries of the
// handle table (Wine: 65,536 entries of 24 bytes, the object type in byte 14, 0 for a free entry).
inline int GdiObjectCount()
{
    if (const DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS))
        return int(n);
    // The PEB through the documented query (reading the TEB directly trips the compiler's bounds checks).
    using TQuery = LONG(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<TQuery>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION info{};
    if (!query || query(GetCurrentProcess(), ProcessBasicInformation, &info, sizeof info, nullptr) != 0)
        return -1;
    const auto* peb = reinterpret_cast<const uint8_t*>(info.PebBaseAddress);
#ifdef _WIN64
    const auto* table = *reinterpret_cast<const uint8_t* const*>(peb + 0xF8);
#else
    const auto* table = *reinterpret_cast<const uint8_t* const*>(peb + 0x94);
#endif
    if (!table)
        return -1;
    constexpr int Entries = 0x10000, EntrySize = 24, TypeOffset = 14;
    int used = 0;
    for (int i = 0; i < Entries; ++i)
        used += table[size_t(i) * EntrySize + TypeOffset] != 0;
    return used;
}

// Windows of this thread, top-level and child, at every depth.
using ownwindows::ThreadWindowCount;
