#pragma once
// sMessages: the skin command message every skinned window and control answers, its commands and the
// records that travel with it, and the routines that send and broadcast it.

#include <windows.h>

#include <cstdint>

#include "framework/Controls.h"

class TBitmap;

// The one private window message of the skin engine: command in the high word of WParam, a small
// argument in the low word, a pointer or value in LParam.
constexpr UINT SM_ALPHACMD = 0xA100;

enum TacSkinCommand : uint16_t {
    scSkinChanged = 1,
    scSkinRemoved = 2,
    scRefresh = 3,
    scGetProvider = 4,
    scChildPaint = 5,
    scParentUpdated = 6,
    scIsHandled = 7,
    scSetUpdating = 8,
    scSetUrgentPaint = 9,
    scQueryUpdating = 10,
    scQueryHalfVisible = 11,
    scSectionUpdated = 13,
    scMenuBorder = 14,
    scSetSection = 15,
    scBeforeRefresh = 16,
    scMarkBGChanged = 17,
    scUpdateFrame = 18,
    scQueryPositional = 19,
    scBGChanged = 20,
    scGetColor = 21,
    scSetHalfVisible = 22,
    scUpdateScrolls = 23,
    scControlAdded = 25,
    scGetSkinIndex = 26,
    scGetManager = 27,
    scInitChildren = 28,
    scActivated = 29,
    scDeactivated = 30,
    scBeginUpdate = 31,
    scEndUpdate = 32,
    scGetBackground = 34,
    scGetDisabledKind = 35,
    scSkinState = 36,
    scSetPrintDC = 38,
    scBeforeScroll = 51,
    scAfterScroll = 52,
    scGetApplication = 60,
    scGetOffsets = 61,
};

// Background types of TacBackgroundInfo.
constexpr uint8_t btUnknown = 0;
constexpr uint8_t btFill = 1;
constexpr uint8_t btCache = 2;

// Asked with scGetBackground: the asker fills R, PleaseDraw and DC and zeroes BgType, the answerer the
// rest. Lives on the asker's stack for the length of the call.
struct TacBackgroundInfo {
    TBitmap* Bmp = nullptr;
    TColor Color = 0xFF00FF;
    POINT Offset{0, 0};
    RECT R{0, 0, 0, 0};
    uint8_t BgType = btUnknown;
    bool PleaseDraw = false;
    HDC DC = nullptr;
};

// Passed with scSetSection and scGetSkinIndex; scGetSkinIndex writes SkinIndex only, so a plain int
// may stand in for the whole record.
struct TacSectionInfo {
    int SkinIndex = -1;
    String Name;
    bool RepaintNeeded = false;
};

// The WParam of a command with its low-word argument.
constexpr WPARAM MakeSkinWParam(uint16_t Command, uint16_t Lo = 0)
{
    return (WPARAM(Command) << 16) | Lo;
}
inline uint16_t SkinCommandOf(WPARAM WParam)
{
    return uint16_t(WParam >> 16);
}

// Set while a form animation runs: children are not told about their parent's updates meanwhile.
extern bool AnimationInProgress;

// Senders; every one returns the reply.
LRESULT SendSkinCommand(HWND Wnd, uint16_t Command, LPARAM LParam);
// A windowless control gets the command through its window procedure; a windowed one only when its
// window exists and it is not being destroyed (no window is made for the purpose).
LRESULT SendSkinCommandToControl(TControl* Control, uint16_t Command, LPARAM LParam);
bool QueryControlSkinFlag(TControl* Control, uint16_t Command);
// True only for a reply of exactly 1.
bool QueryWindowSkinFlag(HWND Wnd, uint16_t Command);
// The control's background colour as RGB: the skin's answer when the control is skinned, its own colour
// otherwise; 0xFF00FF for none.
TColor AskControlColor(TControl* Control);
TColor AskWindowColor(HWND Wnd);

// Notifications.
void NotifyParentForm(TControl* Control);
void NotifyChildrenParentUpdated(TWinControl* Control);
void NotifyChildWindowsParentUpdated(HWND Wnd);

// Broadcasts any message through a tree of controls: skinned windowed children get it once by
// SendMessage and pass it on themselves, other windowed children are walked into.
void BroadcastToControls(TWinControl* Parent, TMessage& Message);
// Sends the message to the direct child windows of Wnd.
void BroadcastToChildWindows(HWND Wnd, TMessage& Message);

// The unit's start-up: registers the message name with the system (the number stays 0xA100).
void InitSkinMessages();
