#pragma once
// Real input for the serial gui tests of every folder: mouse moves, clicks and keys through SendInput, so
// they travel the system's input queue as a user's would, message pumping while waiting for an outcome, and
// screenshots under screens/ of the build folder. Stands on GuiWait.h beside it.

#include <windows.h>

#include <functional>
#include <vector>

#include "framework/Files.h"
#include "framework/Forms.h"
#include "framework/Imaging.h"
#include "framework/tests/gui/GuiWait.h"

namespace gui {

using guiwait::PumpUntil;

inline void PumpFor(int Milliseconds)
{
    DWORD end = GetTickCount() + DWORD(Milliseconds);
    do {
        Application->ProcessMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (int(end - GetTickCount()) > 0);
}

inline void MoveTo(POINT Screen)
{
    SetCursorPos(Screen.x, Screen.y);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = 0;
    input.mi.dy = 0;
    input.mi.dwFlags = MOUSEEVENTF_MOVE;
    SendInput(1, &input, sizeof(INPUT));
    PumpFor(30);
}

inline void Button(DWORD Flags)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = Flags;
    SendInput(1, &input, sizeof(INPUT));
}

// A left click at a client point of Wnd.
inline void Click(HWND Wnd, int X, int Y)
{
    POINT p{X, Y};
    ClientToScreen(Wnd, &p);
    MoveTo(p);
    Button(MOUSEEVENTF_LEFTDOWN);
    PumpFor(20);
    Button(MOUSEEVENTF_LEFTUP);
    PumpFor(30);
}

inline void Key(WORD Vk, bool Up = false)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = Vk;
    input.ki.wScan = WORD(MapVirtualKeyW(Vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = Up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof(INPUT));
}

// Vk pressed while the Held keys are down (Shift+Tab, Ctrl+Shift+Tab, Alt+G), all let go again.
inline void Chord(const std::vector<WORD>& Held, WORD Vk)
{
    for (WORD m : Held)
        Key(m);
    Key(Vk);
    Key(Vk, true);
    for (auto m = Held.rbegin(); m != Held.rend(); ++m)
        Key(*m, true);
    PumpFor(30);
}

inline void Press(WORD Vk)
{
    Chord({}, Vk);
}

// One character, with the shift state its key needs on the current layout.
inline void Type(wchar_t C)
{
    const SHORT scan = VkKeyScanW(C);
    const bool shift = (scan >> 8) & 1;
    Chord(shift ? std::vector<WORD>{VK_SHIFT} : std::vector<WORD>{}, LOBYTE(scan));
}

inline void Type(const wchar_t* Text)
{
    for (const wchar_t* c = Text; *c; ++c)
        Type(*c);
}

// The focus is in C's window or in one inside it (an editable combo box's edit part).
// Input reaches the thread in the order it was made: once a marker key typed after the rest is seen, what
// came before has been handled. F24 means nothing to any control. Answers whether the marker came in time.
inline bool InputHandled()
{
    bool seen = false;
    TMessageEvent saved = Application->OnMessage;
    Application->OnMessage = [&](MSG& Msg, bool&) {
        // With the focus nowhere the keys come to the active window as system keys.
        if ((Msg.message == WM_KEYUP || Msg.message == WM_SYSKEYUP) && Msg.wParam == VK_F24)
            seen = true;
    };
    Key(VK_F24);
    Key(VK_F24, true);
    PumpUntil([&] { return seen; });
    Application->OnMessage = saved;
    return seen;
}

inline bool HoldsFocus(TWinControl* C)
{
    const HWND focus = GetFocus();
    return C && C->HandleAllocated() && focus && (focus == C->Handle() || IsChild(C->Handle(), focus));
}

// Shows Form and brings it to the foreground, where the keys typed next go; false if it never got there.
inline bool ShowInFront(TForm* Form)
{
    Form->Show();
    SetForegroundWindow(Form->Handle());
    return PumpUntil([&] { return GetForegroundWindow() == Form->Handle(); });
}

inline void SaveScreen(const String& Name, const TRect& R)
{
    TBitmap bmp(R.Width(), R.Height(), pf32bit);
    HDC screen = GetDC(nullptr);
    BitBlt(bmp.Canvas()->Handle(), 0, 0, R.Width(), R.Height(), screen, R.left, R.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    TPngImage png;
    png.Assign(&bmp);
    ForceDirectories(L"screens");
    png.SaveToFile(L"screens\\" + Name + L".png");
}

inline TRect ScreenRectOf(HWND Wnd)
{
    RECT r{};
    GetWindowRect(Wnd, &r);
    return TRect(r.left, r.top, r.right, r.bottom);
}

} // namespace gui
