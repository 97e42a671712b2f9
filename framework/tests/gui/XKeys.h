#pragma once
// Keys typed on the X display itself, for the serial gui tests: xdotool, started from the test, sends them
// through the display's test extension, so they reach whichever X window holds the display's keyboard focus,
// as a user's keys do; keys made with SendInput skip the display and land wherever the system says.

#include <windows.h>

#include <cstdlib>
#include <string>

#include "framework/tests/gui/GuiWait.h"

namespace xkeys {

// Runs xdotool with Args on the display and waits for it; gives what it wrote. Wine starts a program of the
// host itself through its loader's spawn entry (a host program is no Windows image that CreateProcess runs);
// what it writes comes back through a file of the host's temporary folder, named per process.
inline std::string Xdotool(const std::string& Args)
{
    using TSpawn = LONG(CDECL*)(char* const*, int);
    static const auto spawn =
        reinterpret_cast<TSpawn>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp"));
    if (!spawn)
        return {};
    const std::string out = "/tmp/zv-xdotool-" + std::to_string(GetCurrentProcessId());
    std::string command = "xdotool " + Args + " >" + out + " 2>/dev/null";
    char sh[] = "/bin/sh", c[] = "-c";
    char* argv[] = {sh, c, command.data(), nullptr};
    if (spawn(argv, TRUE) != 0)
        return {};
    std::string text;
    const std::wstring dos = L"Z:" + std::wstring(out.begin(), out.end());
    if (HANDLE f = CreateFileW(dos.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        f != INVALID_HANDLE_VALUE) {
        char buf[256];
        DWORD got = 0;
        while (ReadFile(f, buf, sizeof(buf), &got, nullptr) && got)
            text.append(buf, got);
        CloseHandle(f);
    }
    return text;
}

// Types Keys (xdotool's key names, "a", "Return", "shift+F10") on the display.
inline void Key(const std::string& Keys)
{
    Xdotool("key --clearmodifiers " + Keys);
}

// The X window that holds the display's keyboard focus.
inline unsigned long FocusWindow()
{
    return std::strtoul(Xdotool("getwindowfocus -f").c_str(), nullptr, 10);
}

// The X window the system shows top-level window Wnd in.
inline unsigned long WindowOf(HWND Wnd)
{
    return static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(GetPropW(Wnd, L"__wine_x11_whole_window")));
}

// Waits (bounded) until the display's keyboard focus is on Wnd's window; answers whether it came.
inline bool WaitForKeyboard(HWND Wnd, DWORD Limit = guiwait::LimitMs)
{
    const unsigned long want = WindowOf(Wnd);
    return want && guiwait::PumpUntil([&] { return FocusWindow() == want; }, Limit);
}

} // namespace xkeys
