// Tests of the skin hooks: the dialog CBT hook and the application-window hook installed once, removed
// only while they are ours, with a second hook of someone else's left working; the pushed-skin record.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "framework/Forms.h"
#include "framework/Messages.h"
#include "skin/engine/sSkinHooks.h"

namespace {

int OurCalls = 0;
int TheirCalls = 0;
HHOOK TheirHook = nullptr;

LRESULT CALLBACK OurProc(int Code, WPARAM WParam, LPARAM LParam)
{
    if (Code == HCBT_CREATEWND)
        ++OurCalls;
    return CallNextHookEx(CbtHookHandle, Code, WParam, LParam);
}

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
class TCountedDialog : public TacHookedDialog {
public:
    ~TCountedDialog() override { ++DialogsFreed; }
};

} // namespace

TEST(sSkinHooks, DialogHookOnceAndGoneWithoutTakingAnotherHookAlong)
{
    DialogHookProcedure = OurProc;
    ASSERT_TRUE(InstallDialogHook());
    HHOOK ours = CbtHookHandle;
    ASSERT_TRUE(InstallDialogHook());
    EXPECT_EQ(CbtHookHandle, ours);
    TheirHook = SetWindowsHookExW(WH_CBT, TheirProc, nullptr, GetCurrentThreadId());
    ASSERT_NE(TheirHook, nullptr);
    HookedDialogList.push_back(new TCountedDialog);
    HookedDialogList.push_back(new TCountedDialog);

    OurCalls = TheirCalls = 0;
    MakeAWindow();
    EXPECT_GT(TheirCalls, 0);
    EXPECT_EQ(OurCalls, TheirCalls); // one hook of ours, not two

    UnInstallDialogHook();
    UnInstallDialogHook(); // a second removal touches nothing
    EXPECT_FALSE(GlobalHookInstalled);
    EXPECT_EQ(CbtHookHandle, nullptr);
    EXPECT_TRUE(HookedDialogList.empty());
    EXPECT_EQ(DialogsFreed, 2);
    OurCalls = TheirCalls = 0;
    MakeAWindow();
    EXPECT_EQ(OurCalls, 0);
    EXPECT_GT(TheirCalls, 0);
    UnhookWindowsHookEx(TheirHook);
    DialogHookProcedure = nullptr;
}

TEST(sSkinHooks, ApplicationWindowHookAnswersThemeChangesAndLeavesOthersHooksInPlace)
{
    int theirs = 0;
    TWindowHook their = [&](TMessage& M) {
        if (M.Msg == WM_THEMECHANGED)
            ++theirs;
        return false;
    };
    InstallMainWindowHook();
    InstallMainWindowHook();
    Application->HookMainWindow(their);
    HWND app = Application->Handle();
    SendMessageW(app, WM_THEMECHANGED, 0, 0);
    EXPECT_EQ(theirs, 0); // ours came first and swallowed it

    RemoveSkinHooks();
    RemoveSkinHooks();
    EXPECT_FALSE(MainWindowHookInstalled());
    SendMessageW(app, WM_THEMECHANGED, 0, 0);
    EXPECT_EQ(theirs, 1);
    Application->UnhookMainWindow(their);
}

TEST(sSkinHooks, SystemCommandsSetTheShowStateOnlyWithAnActiveSkin)
{
    TMessage m{};
    m.Msg = WM_SYSCOMMAND;
    m.WParam = SC_MINIMIZE;
    MainHookState = {};
    EXPECT_FALSE(MainWindowHook(m));
    EXPECT_EQ(MainHookState.ShowState, saIgnore);
    MainHookState.SkinActive = true;
    MainWindowHook(m);
    EXPECT_EQ(MainHookState.ShowState, saMinimize);
    m.WParam = SC_RESTORE;
    MainWindowHook(m);
    EXPECT_EQ(MainHookState.ShowState, saRestore);
    m.WParam = SC_MOVE;
    MainWindowHook(m);
    EXPECT_EQ(MainHookState.ShowState, saIgnore);
    MainHookState = {};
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
