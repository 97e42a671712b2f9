// Parking of system control windows freed while the system's code for them runs (see WindowParking.h);
// over user32 only, for the control layer.

#include "framework/WindowParking.h"

#include <algorithm>
#include <vector>

namespace {

struct TCallCount {
    HWND Wnd;
    int Depth;
};

// Both tables stay tiny: one entry per system window whose procedure is on this thread's stack right now,
// and the few windows of controls freed meanwhile.
thread_local std::vector<TCallCount> SystemCalls;
thread_local std::vector<HWND> Parked;
thread_local HWND ParkingWnd = nullptr;
thread_local bool DestroyPosted = false;
struct TIdleCall {
    void (*Fn)(void*);
    void* Arg;
};
thread_local std::vector<TIdleCall> IdleCalls;

const wchar_t* const ParkingClass = L"ZvParkedWindows";
constexpr UINT WM_DESTROYPARKED = WM_USER + 1;

// A system call of Wnd, or of a window inside it (a combo box's edit part), runs now.
bool InSystemCall(HWND Wnd)
{
    return std::any_of(SystemCalls.begin(), SystemCalls.end(),
                       [Wnd](const TCallCount& c) { return c.Wnd == Wnd || IsChild(Wnd, c.Wnd); });
}

void PostDestroy()
{
    if (DestroyPosted || !ParkingWnd)
        return;
    DestroyPosted = PostMessageW(ParkingWnd, WM_DESTROYPARKED, 0, 0);
}

void DestroyIdleParked()
{
    DestroyPosted = false;
    // A call may free windows or ask for another call: each is taken off the list before it runs.
    while (!IdleCalls.empty()) {
        TIdleCall c = IdleCalls.front();
        IdleCalls.erase(IdleCalls.begin());
        c.Fn(c.Arg);
    }
    // Destroying a window sends messages that may park another: work on a copy.
    std::vector<HWND> parked;
    parked.swap(Parked);
    for (HWND w : parked) {
        if (!IsWindow(w))
            continue;
        if (InSystemCall(w))
            Parked.push_back(w);
        else
            DestroyWindow(w);
    }
    // Nothing waits: the parking window goes too, so that no window of ours outlives what it served.
    if (Parked.empty() && IdleCalls.empty() && ParkingWnd) {
        HWND wnd = ParkingWnd;
        ParkingWnd = nullptr;
        DestroyWindow(wnd);
    }
}

LRESULT CALLBACK ParkingWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == WM_DESTROYPARKED) {
        DestroyIdleParked();
        return 0;
    }
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

HWND ParkingWindow()
{
    if (ParkingWnd)
        return ParkingWnd;
    static const ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = ParkingWndProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = ParkingClass;
        return RegisterClassExW(&wc);
    }();
    (void)atom;
    // A hidden pop-up, not a message-only window: it holds child windows.
    ParkingWnd = CreateWindowExW(WS_EX_TOOLWINDOW, ParkingClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    return ParkingWnd;
}

} // namespace

TSystemCall::TSystemCall(HWND Wnd) : FWnd(Wnd)
{
    for (TCallCount& c : SystemCalls)
        if (c.Wnd == Wnd) {
            ++c.Depth;
            return;
        }
    SystemCalls.push_back({Wnd, 1});
}

TSystemCall::~TSystemCall()
{
    auto it = std::find_if(SystemCalls.begin(), SystemCalls.end(),
                           [this](const TCallCount& c) { return c.Wnd == FWnd; });
    if (it == SystemCalls.end())
        return;
    if (--it->Depth > 0)
        return;
    SystemCalls.erase(it);
    // The system's code may still be on its way out of the message that called it (a list box that
    // notified the combo box): the destruction waits for the next message.
    if (!Parked.empty())
        PostDestroy();
}

void DestroyWindowWhenIdle(HWND Wnd)
{
    if (!InSystemCall(Wnd)) {
        DestroyWindow(Wnd);
        return;
    }
    HWND parking = ParkingWindow();
    if (!parking) { // no window to park under: destroying now is all that is left
        DestroyWindow(Wnd);
        return;
    }
    const bool child = GetWindowLongW(Wnd, GWL_STYLE) & WS_CHILD;
    // The focus leaves for the parent, as it would on destruction.
    HWND focus = GetFocus();
    if (child && focus && (focus == Wnd || IsChild(Wnd, focus)))
        SetFocus(GetParent(Wnd));
    SetWindowPos(Wnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (child)
        SetParent(Wnd, parking);
    Parked.push_back(Wnd);
    PostDestroy();
}

int ParkedWindowCount()
{
    return int(std::count_if(Parked.begin(), Parked.end(), [](HWND w) { return IsWindow(w); }));
}

void CallWhenIdle(void (*Fn)(void*), void* Arg)
{
    if (!ParkingWindow()) { // no window to post to: calling now is all that is left
        Fn(Arg);
        return;
    }
    IdleCalls.push_back({Fn, Arg});
    PostDestroy();
}

void CancelIdleCall(void* Arg)
{
    IdleCalls.erase(std::remove_if(IdleCalls.begin(), IdleCalls.end(),
                                   [Arg](const TIdleCall& c) { return c.Arg == Arg; }),
                    IdleCalls.end());
}
