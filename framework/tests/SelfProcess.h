#pragma once
// Starts this test program again as a second process, for tests of what crosses a process boundary, and
// handles this thread's messages while it runs, so that the second process's sent messages are answered.

#include <windows.h>

#include "framework/Strings.h"

// Runs this program with Args after its own name; its exit code, or -1 when it cannot start. Gives up
// waiting after 90 s.
inline int RunThisProgramAnswering(const String& Args)
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    String cmd = L"\"" + String(exe) + L"\" " + Args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    CloseHandle(pi.hThread);
    const DWORD start = GetTickCount();
    while (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 1000, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (GetTickCount() - start > 90000)
            break;
    }
    DWORD code = DWORD(-1);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return int(code);
}
