#pragma once
// sOwnCommands: sending the skin command message as this process's own, and telling a window procedure
// whether a command it received may be answered. Stands on the skin command message of sMessages.h.

#include <windows.h>

#include <cstdint>

// A command whose argument or reply is an address in the sender's process: it means nothing to a window of
// another process, whose procedure would follow it.
bool SkinCommandCarriesPointer(uint16_t Command);

// Whether a command that reached a window procedure may be answered: one that carries a pointer when this
// thread sends it (through the senders below, or SendMessage), never when another thread or process sends
// or posts it; every other command always.
bool SkinCommandFromThisProcess(WPARAM WParam, LPARAM LParam);

// Makes the calling thread drop posted commands that carry a pointer as they leave its queue. The thread
// that starts the skin engine does it then; any other from the first command it handles (until then it
// answers such commands only through the senders).
void FilterPostedSkinCommands();

// The program's own code sends the message to a window through these (or the senders of sMessages.h, or
// Perform): answered even when this thread sends while it handles another thread's message. Both return
// the reply.
LRESULT SendSkinMessage(HWND Wnd, WPARAM WParam, LPARAM LParam);
// Any message; the skin command message as SendSkinMessage sends it.
LRESULT SendWindowMessage(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
