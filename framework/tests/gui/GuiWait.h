#pragma once
// Waiting in the serial gui tests: a check polls, pumping this thread's messages, until the state it checks
// holds or a limit made for a loaded two-core machine runs out, so no check looks at a moment a sleep chose.

#include <windows.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "framework/Forms.h"

namespace guiwait {

// Generous for a machine under heavy load; a check whose state holds returns at once.
constexpr DWORD LimitMs = 30000;

inline bool PumpUntil(const std::function<bool()>& Done, DWORD Limit = LimitMs)
{
    const ULONGLONG end = GetTickCount64() + Limit;
    while (!Done()) {
        if (GetTickCount64() >= end)
            return Done();
        Application->ProcessMessages();
        if (!Done())
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// Pumps until Read gives a value Accept takes twice in a row, the reads at least Apart ms apart, and returns
// the last value read: a screen read while a paint is still reaching the display sees some of what is drawn
// (half a caption's letters), and that half may well pass a check that there is ink.
template <class Read, class Accept>
auto PumpUntilSteady(Read R, Accept A, DWORD Limit = LimitMs, DWORD Apart = 50)
{
    using T = decltype(R());
    std::optional<T> last;
    T now{};
    ULONGLONG next = 0;
    PumpUntil(
        [&] {
            if (GetTickCount64() < next)
                return false;
            now = R();
            next = GetTickCount64() + Apart;
            const bool steady = A(now) && last && *last == now;
            last = now;
            return steady;
        },
        Limit);
    return now;
}

// Puts the mouse at P and pumps until Done holds, putting it there again every quarter second, a pixel to the
// right every other time: a move made before a window reached the display finds nothing to tell, and the
// window under a still mouse hears of it only when the mouse moves again.
inline bool MoveUntil(POINT P, const std::function<bool()>& Done, DWORD Limit = LimitMs)
{
    ULONGLONG next = 0;
    int moves = 0;
    return PumpUntil(
        [&] {
            if (Done())
                return true;
            if (GetTickCount64() >= next) {
                SetCursorPos(P.x + (moves++ & 1), P.y);
                next = GetTickCount64() + 250;
            }
            return false;
        },
        Limit);
}

// Handles what is queued for this thread now, without waiting for anything to come.
inline void PumpPending()
{
    for (int i = 0; i < 3; ++i)
        Application->ProcessMessages();
}

inline COLORREF ScreenPixel(POINT P)
{
    const HDC dc = GetDC(nullptr);
    const COLORREF c = GetPixel(dc, P.x, P.y);
    ReleaseDC(nullptr, dc);
    return c;
}

// What the program drew at screen point P into window W (its own device context, frame included), whether
// or not the display shows it yet.
inline COLORREF DrawnPixel(HWND W, POINT P)
{
    RECT r{};
    GetWindowRect(W, &r);
    const HDC dc = GetWindowDC(W);
    const COLORREF c = GetPixel(dc, P.x - r.left, P.y - r.top);
    ReleaseDC(W, dc);
    return c;
}

// Whether thread T runs the system's move or size loop, as a press on a caption or a border starts it.
inline bool InMoveSizeLoop(DWORD T)
{
    GUITHREADINFO g{};
    g.cbSize = sizeof(g);
    return GetGUIThreadInfo(T, &g) && (g.flags & GUI_INMOVESIZE);
}

// Presses the real left button where the pointer is, moves the pointer along Path and lets go, while this
// thread (which owns the window) pumps: the press starts the system's move or size loop here, and the loop
// has to hold the capture before the pointer moves, or the moves and the release reach the windows under the
// pointer and the loop waits for a release that never comes. So the input comes from a thread of its own that
// waits for the loop first, and InLoop (if given) runs there once it does. Returns whether the loop ran; the
// button is released whatever happened.
inline bool DragThroughMoveSizeLoop(const std::vector<POINT>& Path, const std::function<void()>& InLoop = {})
{
    const DWORD owner = GetCurrentThreadId();
    std::atomic<bool> looped{false}, done{false};
    std::thread input([&] {
        INPUT in{};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        SendInput(1, &in, sizeof(in));
        const ULONGLONG end = GetTickCount64() + LimitMs;
        while (!InMoveSizeLoop(owner) && GetTickCount64() < end)
            Sleep(10);
        looped = InMoveSizeLoop(owner);
        if (looped && InLoop)
            InLoop();
        for (const POINT& p : Path) {
            Sleep(30); // paced as a hand moves
            SetCursorPos(p.x, p.y);
        }
        Sleep(30);
        in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(1, &in, sizeof(in));
        done = true;
    });
    PumpUntil([&] { return done.load(); }, 3 * LimitMs);
    input.join();
    return looped;
}

} // namespace guiwait
