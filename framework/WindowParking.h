#pragma once
// Keeps a system control's window alive while the system's own code for it runs: the control layer
// (Controls.cpp, StdCtrls.cpp) marks each call into a system window procedure, and a control freed by a
// handler that such a call notified has its window parked, not destroyed, until the call is done.
//
// Why: the system's combo box, list and edit code go on with their windows and internal state after a
// notification returns (a combo box picks an item: close-up, then change, then it paints its text). A
// window destroyed inside the handler takes that state with it, and the code under the handler runs on
// freed memory.

#include <windows.h>

// One call into a system window procedure of Wnd, on the caller's stack. It keeps no pointer to the stack:
// a count per window in a table of this thread, so a call skipped by the system's unwinding after a fault
// leaves at worst a window parked for good, never a dangling record.
class TSystemCall {
public:
    explicit TSystemCall(HWND Wnd);
    ~TSystemCall();
    TSystemCall(const TSystemCall&) = delete;
    TSystemCall& operator=(const TSystemCall&) = delete;

private:
    HWND FWnd;
};

// Destroys Wnd now; or, while a system call of Wnd or of a window inside it runs, hides it, hands its focus
// to its parent, moves it under the thread's hidden parking window (so that its parent's destruction does
// not take it along) and destroys it once no such call runs any more, from a posted message, after the
// message the call served has returned. Our window procedure must be off Wnd already.
void DestroyWindowWhenIdle(HWND Wnd);

// Windows parked on this thread and not destroyed yet (for tests).
int ParkedWindowCount();

// Calls Fn(Arg) from a posted message, once the message being served now has returned: for an object freed
// by a handler whose caller, still on the stack, opened nothing that could finish the job on its way out.
// CancelIdleCall(Arg) drops the call again (the object was finished another way).
void CallWhenIdle(void (*Fn)(void*), void* Arg);
void CancelIdleCall(void* Arg);
