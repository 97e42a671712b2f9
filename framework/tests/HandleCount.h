#pragma once
// Counts the kernel handles this process holds, for tests that check nothing leaks. Wine's
// GetProcessHandleCount always answers 0, so the count comes from the system's handle table instead.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

inline int ProcessHandleCount()
{
    struct Entry {
        ULONG OwnerPid;
        BYTE ObjectType;
        BYTE Flags;
        USHORT Value;
        void* Object;
        ULONG Access;
    };
    struct Table {
        ULONG Count;
        Entry Entries[1];
    };
    using Query = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
    static const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    constexpr int SystemHandleInformation = 16;
    constexpr LONG InfoLengthMismatch = LONG(0xC0000004);
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
        ULONG needed = 0;
        LONG status = query(SystemHandleInformation, buffer.data(), ULONG(buffer.size()), &needed);
        if (status == InfoLengthMismatch) {
            buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
            continue;
        }
        if (status < 0)
            return -1;
        break;
    }
    const auto* table = reinterpret_cast<const Table*>(buffer.data());
    DWORD pid = GetCurrentProcessId();
    int count = 0;
    for (ULONG i = 0; i < table->Count; ++i)
        if (table->Entries[i].OwnerPid == pid)
            ++count;
    return count;
}
