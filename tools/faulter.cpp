// A program that faults on request, for the check that a test program which faulted never passes, and that
// ends as Wine ends a start it could not make, for the check that only such a start is made again.
//   faulter                      prints "fine" and ends with status 0
//   faulter crash                writes through a null pointer
//   faulter callback             faults in a window procedure that the system calls while moving its window
//   faulter unstarted <file>     the first time (no <file> yet): makes <file>, says on the standard error
//                                what Wine says when it could not start a process, and ends with status 1;
//                                afterwards prints "fine". Every start adds a line to <file>.
//   faulter silent               ends with status 1 and says nothing

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr int FaultWidth = 321;

// Faults when its window is given the width that marks the fault; the address is read from a volatile so
// the compiler keeps the store.
LRESULT CALLBACK FaultingProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == WM_WINDOWPOSCHANGED && reinterpret_cast<const WINDOWPOS*>(LParam)->cx == FaultWidth) {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    }
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const wchar_t* how = argc > 1 ? argv[1] : L"";
    if (std::wcscmp(how, L"crash") == 0) {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    } else if (std::wcscmp(how, L"callback") == 0) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = FaultingProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZorvaneFaulter";
        RegisterClassW(&wc);
        HWND wnd = CreateWindowW(wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                                 nullptr);
        SetWindowPos(wnd, nullptr, 0, 0, FaultWidth, 10, SWP_NOZORDER | SWP_NOACTIVATE);
        DestroyWindow(wnd);
    } else if (std::wcscmp(how, L"unstarted") == 0 && argc > 2) {
        FILE* starts = _wfopen(argv[2], L"a+");
        if (!starts)
            return 2;
        std::fseek(starts, 0, SEEK_END);
        const bool first = std::ftell(starts) == 0;
        std::fputs("start\n", starts);
        std::fclose(starts);
        if (first) {
            std::fputs("err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018\n",
                       stderr);
            return 1;
        }
    } else if (std::wcscmp(how, L"silent") == 0) {
        return 1;
    } else if (*how) {
        std::fwprintf(stderr, L"usage: faulter [crash|callback|unstarted <file>|silent]\n");
        return 2;
    }
    std::printf("fine\n");
    return 0;
}
