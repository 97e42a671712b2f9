// A program that faults on request, for the check that a test program which faulted never passes.
//   faulter             prints "fine" and ends with status 0
//   faulter crash       writes through a null pointer
//   faulter callback    faults in a window procedure that the system calls while moving its window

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
    } else if (*how) {
        std::fwprintf(stderr, L"usage: faulter [crash|callback]\n");
        return 2;
    }
    std::printf("fine\n");
    return 0;
}
