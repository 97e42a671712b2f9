#pragma once
// sOwnCommands: sending the skin command message as this process's own, and telling a window procedure
// whether a command it received may be answered (defined with the other senders in sMessages.cpp).

#include <windows.h>

#include <cstdint>

// A command whose argument or reply is an address in the sender's process: it means nothing to a window of
// another process, whose procedure would follow it.
bool SkinCommandCarriesPointer(uint16_t Command);

// Whether a command that reached a window procedure may be answered: one that carries a pointer only while
// this thread sends it through the senders below (a window procedure cannot tell another process's message
// from ours, nor a posted one from a sent one); every other command always.
bool SkinCommandFromThisProcess(WPARAM WParam, LPARAM LParam);

// The program's own code sends the message to a window through these (or the senders of sMessages.h, or
// Perform), never with SendMessage itself: a command that carries a pointer is refused otherwise. Both
// return the reply.
LRESULT SendSkinMessage(HWND Wnd, WPARAM WParam, LPARAM LParam);
// Any message; the skin command message as SendSkinMessage sends it.
LRESULT SendWindowMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
