#pragma once
// Tests run side by side in processes of one Wine desktop, so a window looked up by its class alone can be
// another test's. These look only at this process's (or thread's) own windows.

#include <windows.h>

namespace ownwindows {

// This process's first top-level window of class Class, or null.
inline HWND Find(const wchar_t* Class)
{
    struct TSearch {
        const wchar_t* Class;
        HWND Found;
    } search{Class, nullptr};
    EnumWindows(
        [](HWND W, LPARAM L) -> BOOL {
            auto* s = reinterpret_cast<TSearch*>(L);
            DWORD pid = 0;
            GetWindowThreadProcessId(W, &pid);
            wchar_t name[256];
            if (pid != GetCurrentProcessId() || !GetClassNameW(W, name, 256) ||
                lstrcmpiW(name, s->Class) != 0)
                return TRUE;
            s->Found = W;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// The windows of the calling thread, top-level and children: what a leak check counts.
inline int ThreadWindowCount()
{
    int count = 0;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND Wnd, LPARAM Data) -> BOOL {
            ++*reinterpret_cast<int*>(Data);
            EnumChildWindows(
                Wnd, [](HWND, LPARAM D) -> BOOL { return ++*reinterpret_cast<int*>(D), TRUE; }, Data);
            return TRUE;
        },
        LPARAM(&count));
    return count;
}

} // namespace ownwindows
