// Stands in for the desktop shell, which Wine does not run: owns a hidden top-level window of class
// "Progman" (the program waits for that window at start-up) and lives until it is killed or the window is
// closed. Once the window exists it prints "ready": Wine now and then ends a program at once, before it runs
// a line of its own, and whoever starts the stand-in then knows to start it again rather than leave the
// program waiting for a shell that never comes.

#include <windows.h>

namespace {

LRESULT CALLBACK ShellWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

// Says on the error output which step failed and why, and gives the status for it.
int Failed(const char* Step, int Status)
{
    char text[160];
    const int n = wsprintfA(text, "shellstub: %s failed (error %lu)\n", Step, GetLastError());
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, DWORD(n), &written, nullptr);
    return Status;
}

} // namespace

int wmain()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ShellWndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Progman";
    if (!RegisterClassExW(&wc))
        return Failed("RegisterClassExW", 2);
    HWND wnd = CreateWindowExW(WS_EX_TOOLWINDOW, L"Progman", L"Program Manager", WS_POPUP, 0, 0, 0, 0,
                               nullptr, nullptr, wc.hInstance, nullptr);
    if (!wnd)
        return Failed("CreateWindowExW", 3);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready\n", 6, &written, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
