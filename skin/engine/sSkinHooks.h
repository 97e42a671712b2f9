#pragma once
// sSkinHooks: how the default skin manager reaches beyond the program's own forms: the hook on the
// framework's application window, the thread CBT hook through which the window skinning skins system
// dialogs (and the list of dialogs it skinned), and a whole skin pushed in by WM_COPYDATA.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "framework/Controls.h"
#include "framework/StringList.h"

// An item of HookedDialogList: a system dialog the window skinning attached its skinning to. The
// window skinning derives its dialog objects from it; the list owns them.
class TacHookedDialog : public TObject {
public:
    HWND DialogWnd = nullptr;
};

// What the last system command on the application window was.
enum TShowAction { saIgnore, saMinimize, saRestore };

extern bool GlobalHookInstalled;
extern HHOOK CbtHookHandle;
extern std::vector<TacHookedDialog*> HookedDialogList;
// The dialog hook procedure of the window skinning; until it sets one, the hook only passes calls on.
// Either way it must call the next hook with CbtHookHandle.
extern HOOKPROC DialogHookProcedure;
// Called first by UnInstallDialogHook: the window skinning's clean-up of its dialogs.
extern void (*DialogHookCleanUp)();

// The CBT hook of the current thread, once however often it is asked for. False when the system refused.
bool InstallDialogHook();
// Removes the hook (only the one this unit installed) and frees every hooked dialog object.
void UnInstallDialogHook();

// What the application-window hook needs to know of the skin manager.
struct TacMainHookState {
    bool SkinActive = false; // SkinData.Active
    TShowAction ShowState = saIgnore;
};
extern TacMainHookState MainHookState;
// The hook on the application window, registered once; removed only while it is still ours.
void InstallMainWindowHook();
void RemoveMainWindowHook();
bool MainWindowHookInstalled();
// The handler itself: true when it consumed the message.
bool MainWindowHook(TMessage& Message);
// Both hooks removed, the later one first.
void RemoveSkinHooks();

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

// Taskbar thumbnails of a window (only while the taskbar-thumbnail switch is on).
void SetIconicThumbnails(HWND Wnd, bool On);
