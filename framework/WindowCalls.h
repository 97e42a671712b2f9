#pragma once
// The window procedures running on this thread, for the control layer (Controls.cpp) and the message loop
// (Forms.cpp): a control freed while its own window, or a window inside it, is in the middle of a message
// (a system control's notification, a handler run from it) has its window hidden and put aside at once
// and destroyed only when that message is done, so the system code under it never runs on a window that
// is gone.

#include <windows.h>

// One message being handled; lives on the stack of whoever hands the message to a window procedure.
class TWindowCall {
public:
    explicit TWindowCall(HWND Wnd);
    // Destroys the windows that were put aside while this message ran.
    ~TWindowCall();
    TWindowCall(const TWindowCall&) = delete;
    TWindowCall& operator=(const TWindowCall&) = delete;

    // Destroys Wnd now, or, while a message of it or of a window inside it runs, hides it, takes it out of
    // its parent and destroys it when the outermost such message is done.
    static void DestroyWindowSafely(HWND Wnd);

private:
    HWND FWnd;
    TWindowCall* FOuter;
    bool FPending = false;
};
