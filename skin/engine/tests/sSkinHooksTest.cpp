// Tests of the skin hooks: the dialog CBT hook and the application-window hook installed once, removed
// only while they are ours, with a second hook of someone else's left working; the pushed-skin record.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "framework/Forms.h"
#include "framework/Messages.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/window_skinning/sSkinProvider.h"

namespace {

int TheirCalls = 0;
HHOOK TheirHook = nullptr;

LRESULT CALLBACK TheirProc(int Code, WPARAM WParam, LPARAM LParam)
{
    if (Code == HCBT_CREATEWND)
        ++TheirCalls;
    return CallNextHookEx(TheirHook, Code, WParam, LParam);
}

void MakeAWindow()
{
    HWND w = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(w);
}

int DialogsFreed = 0;
class TCountedDialog : public TObject {
public:
    ~TCountedDialog() override { ++DialogsFreed; }
};

} // namespace

TEST(sSkinHooks, HooksComeAndGoWithTheDefaultManagerAndLeaveOthersHooksWorking)
{
    ASSERT_EQ(DefaultSkinManager, nullptr);
    auto* manager = new TsSkinManager(nullptr);
    EXPECT_TRUE(MainWindowHookInstalled());
    manager->InstallHook();
    HHOOK ours = CbtHookHandle;
    ASSERT_NE(ours, nullptr);
    manager->InstallHook();
    EXPECT_EQ(CbtHookHandle, ours); // once, however often it is asked

    // Someone else's hooks, installed after ours, on both.
    TheirHook = SetWindowsHookExW(WH_CBT, TheirProc, nullptr, GetCurrentThreadId());
    ASSERT_NE(TheirHook, nullptr);
    int theirThemeChanges = 0;
    TWindowHook their = [&](TMessage& M) {
        if (M.Msg == WM_THEMECHANGED)
            ++theirThemeChanges;
        return false;
    };
    Application->HookMainWindow(their);
    HWND app = Application->Handle();
    SendMessageW(app, WM_THEMECHANGED, 0, 0);
    EXPECT_EQ(theirThemeChanges, 0); // ours came first and answered it
    HookedDialogList.push_back(new TCountedDialog);
    HookedDialogList.push_back(new TCountedDialog);

    delete manager;
    EXPECT_FALSE(MainWindowHookInstalled());
    EXPECT_EQ(CbtHookHandle, nullptr);
    EXPECT_TRUE(HookedDialogList.empty());
    EXPECT_EQ(DialogsFreed, 2);
    TheirCalls = 0;
    MakeAWindow();
    EXPECT_GT(TheirCalls, 0);
    SendMessageW(app, WM_THEMECHANGED, 0, 0);
    EXPECT_EQ(theirThemeChanges, 1);
    // A second removal finds nothing of ours and leaves theirs alone.
    RemoveMainWindowHook();
    SendMessageW(app, WM_THEMECHANGED, 0, 0);
    EXPECT_EQ(theirThemeChanges, 2);
    Application->UnhookMainWindow(their);
    UnhookWindowsHookEx(TheirHook);
}

TEST(sSkinHooks, SystemCommandsSetTheShowStateOnlyWithAnActiveSkin)
{
    TsSkinManager manager(nullptr);
    TMessage m{};
    m.Msg = WM_SYSCOMMAND;
    m.WParam = SC_MINIMIZE;
    EXPECT_FALSE(MainWindowHook(m));
    EXPECT_EQ(manager.ShowState, saIgnore);
    manager.SkinData->Active = true;
    MainWindowHook(m);
    EXPECT_EQ(manager.ShowState, saMinimize);
    m.WParam = SC_RESTORE;
    MainWindowHook(m);
    EXPECT_EQ(manager.ShowState, saRestore);
    m.WParam = SC_MOVE;
    MainWindowHook(m);
    EXPECT_EQ(manager.ShowState, saIgnore);
    manager.SkinData->Active = false;
}

TEST(sSkinHooks, PushedSkinIsReadOnlyWhenWholeAndTagged)
{
    auto data = std::make_unique<TacSkinPushData>();
    std::memset(data.get(), 0, sizeof(TacSkinPushData));
    data->Tag = SkinPushTag;
    std::strcpy(data->SkinName, "Blue");
    std::strcpy(data->SkinDirectory, "c:\\Skins");
    std::strcpy(data->Options, "[GLOBALINFO]\r\nVERSION=7\r\n");
    // A name that fills its whole field ends at the field's end.
    std::memset(data->SkinName, 'A', sizeof(data->SkinName));
    COPYDATASTRUCT cds{SkinPushWParam, DWORD(sizeof(TacSkinPushData)), data.get()};
    TMessage m{};
    m.Msg = WM_COPYDATA;
    m.WParam = SkinPushWParam;
    m.LParam = LPARAM(&cds);
    TacPushedSkin skin;
    ASSERT_TRUE(ReadSkinPush(m, skin));
    EXPECT_EQ(skin.SkinName, String(128, L'A'));
    EXPECT_EQ(skin.SkinDirectory, L"c:\\Skins");
    ASSERT_EQ(skin.Options.Count(), 2);
    EXPECT_EQ(skin.Options.Get(1), L"VERSION=7");

    cds.cbData = sizeof(TacSkinPushData) - 1;
    EXPECT_FALSE(ReadSkinPush(m, skin));
    cds.cbData = sizeof(TacSkinPushData);
    data->Tag = 0xA401;
    EXPECT_FALSE(ReadSkinPush(m, skin));
    data->Tag = SkinPushTag;
    m.WParam = 6;
    EXPECT_FALSE(ReadSkinPush(m, skin));
}
