#pragma once
// sSkinHooks: how the default skin manager reaches beyond the program's own forms: the hook on the
// framework's application window (the dialog hook itself is the manager's InstallHook), and a whole skin
// pushed into the running program by WM_COPYDATA.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "framework/Controls.h"
#include "framework/StringList.h"

class TsSkinManager;

// The hook on the application window, registered by the default skin manager once; removed only while it
// is still ours.
void InstallMainWindowHook();
void RemoveMainWindowHook();
bool MainWindowHookInstalled();
// The handler itself, for the default manager: true when it consumed the message.
bool MainWindowHook(TMessage& Message);
// Both hooks of the manager removed, the later one (the dialog hook, installed with the first skin) first.
void RemoveSkinHooks(TsSkinManager* Manager);

// The record a skin is pushed with (WM_COPYDATA, WParam 7): 8-bit texts, each ending within its field.
#pragma pack(push, 1)
struct TacSkinPushData {
    uint32_t Tag;
    char SkinName[128];
    char SkinDirectory[513];
    char Options[30001];
};
#pragma pack(pop)
static_assert(sizeof(TacSkinPushData) == 30646);
constexpr uint32_t SkinPushTag = 0xA400;
constexpr WPARAM SkinPushWParam = 7;

// A pushed skin read out of a WM_COPYDATA message; false for other data, too short data or another tag.
struct TacPushedSkin {
    String SkinName;
    String SkinDirectory;
    TStringList Options;
};
bool ReadSkinPush(const TMessage& Message, TacPushedSkin& Skin);
// Loads a pushed skin into Manager (Message.Result 1); other data are ignored.
void ApplySkinFromCopyData(TMessage& Message, TsSkinManager* Manager);

// Taskbar thumbnails of a window (only while the taskbar-thumbnail switch is on).
void SetIconicThumbnails(HWND Wnd, bool On);
