#pragma once
// The one check the window procedure of every framework control makes before the control sees a message of
// one number (defined with the window procedure in Controls.cpp).

#include <windows.h>

// A check that answers false drops the message (its result is 0). It keeps messages that only this process
// may send, because they carry its pointers, away from controls when they come from elsewhere. One message
// number has a check at a time; nullptr removes it.
using TWindowMessageGate = bool (*)(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
void SetWindowMessageGate(UINT Msg, TWindowMessageGate Gate);
