#pragma once
// Tests run side by side in processes of one Wine desktop, so a window looked up by its class alone can be
// another test's. These look only at this process's (or thread's) own windows.

#include <windows.h>

namespace ownwindows {

// The system calls these back with its own calling convention, which a lambda lacks in a 32-bit build.
struct TSearch {
    const wchar_t* Class;
    HWND Found;
};

inline BOOL CALLBACK TakeOwnWindowOfClass(HWND W, LPARAM L)
{
    auto* s = reinterpret_cast<TSearch*>(L);
    DWORD pid = 0;
    GetWindowThreadProcessId(W, &pid);
    wchar_t name[256];
    if (pid != GetCurrentProcessId() || !GetClassNameW(W, name, 256) || lstrcmpiW(name, s->Class) != 0)
        return TRUE;
    s->Found = W;
    return FALSE;
}

inline BOOL CALLBACK CountChildWindow(HWND, LPARAM Count)
{
    ++*reinterpret_cast<int*>(Count);
    return TRUE;
}

inline BOOL CALLBACK CountWindowAndChildren(HWND Wnd, LPARAM Count)
{
    ++*reinterpret_cast<int*>(Count);
    EnumChildWindows(Wnd, CountChildWindow, Count);
    return TRUE;
}

// This process's first top-level window of class Class, or null.
inline HWND Find(const wchar_t* Class)
{
    TSearch search{Class, nullptr};
    EnumWindows(TakeOwnWindowOfClass, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// The windows of the calling thread, top-level and children: what a leak check counts.
inline int ThreadWindowCount()
{
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountWindowAndChildren, LPARAM(&count));
    return count;
}

} // namespace ownwindows
