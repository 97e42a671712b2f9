// Tests of the skin hooks: the dialog CBT hook and the application-window hook installed once, removed
// only while they are ours, with a second hook of someone else's left working; what the application
// window's hook does for the main form's provider; the pushed-skin record.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "framework/Forms.h"
#include "framework/Messages.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/window_skinning/sFormEffects.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/FrameTestSkin.h"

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

namespace {

bool WaitUntil(const std::function<bool()>& Done)
{
    const DWORD start = GetTickCount();
    while (!Done()) {
        if (GetTickCount() - start > 5000)
            return false;
        Application->ProcessMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// The application's main form, skinned, with its frame drawn by the provider.
class MainFormHook : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DefaultSkinManager, Skin.M.get());
        F = OffScreenForm(bsSizeable, 200, 120);
        P = new TsSkinProvider(F.get());
        P->FCommonData->SetSkinSection(L"FRAMEFORM");
        OldMain = Application->MainForm();
        Application->SetMainForm(F.get());
        F->HandleNeeded();
        AnnounceSkin(F.get(), Skin.M.get());
        F->SetVisible(true);
        H = F->Handle();
    }
    void TearDown() override
    {
        // A minimize or restore animation still running ends before its provider goes.
        WaitUntil([&] { return !(P->FormState & 0x500u); });
        F->Hide();
        Application->SetMainForm(OldMain);
        delete P;
    }
    bool Hook(UINT Msg, WPARAM WParam, LPARAM LParam = 0)
    {
        TMessage m{};
        m.Msg = Msg;
        m.WParam = WParam;
        m.LParam = LParam;
        m.Result = 0x55;
        const bool handled = MainWindowHook(m);
        LastResult = m.Result;
        return handled;
    }

    TFrameSkin Skin;
    std::unique_ptr<TForm> F;
    TsSkinProvider* P = nullptr;
    HWND H = nullptr;
    TCustomForm* OldMain = nullptr;
    LRESULT LastResult = 0;
};

} // namespace

TEST_F(MainFormHook, MinimizeWithoutItsAnimationTakesTheBorderWindowAwayAndRestoreBringsTheFormBack)
{
    Skin.M->AnimEffects()->Minimizing.Active = false;
    P->BorderForm = new TacBorderForm(P);
    ASSERT_NE(P->BorderForm->AForm, nullptr);
    const HWND border = P->BorderForm->AForm->Handle();
    EXPECT_FALSE(Hook(WM_SYSCOMMAND, SC_MINIMIZE)) << "the application minimizes as usual";
    EXPECT_EQ(Skin.M->ShowState, saMinimize);
    EXPECT_EQ(P->BorderForm->AForm, nullptr);
    EXPECT_FALSE(IsWindow(border));
    delete P->BorderForm;
    P->BorderForm = nullptr;

    // Minimized by the provider's own animation: the application comes back, the mark is cleared.
    ShowWindow(H, SW_MINIMIZE);
    P->FormState |= 0x200;
    EXPECT_FALSE(Hook(WM_SYSCOMMAND, SC_RESTORE));
    EXPECT_EQ(Skin.M->ShowState, saRestore);
    EXPECT_FALSE(P->FormState & 0x200u);
    EXPECT_FALSE(IsIconic(H));

    // Other commands only reset the state; with no active skin nothing is touched.
    EXPECT_FALSE(Hook(WM_SYSCOMMAND, SC_MOVE));
    EXPECT_EQ(Skin.M->ShowState, saIgnore);
    Skin.M->SkinData->Active = false;
    EXPECT_FALSE(Hook(WM_SYSCOMMAND, SC_MINIMIZE));
    EXPECT_EQ(Skin.M->ShowState, saIgnore);
    EXPECT_FALSE(IsIconic(H));
    Skin.M->SkinData->Active = true;
}

TEST_F(MainFormHook, MinimizeAndRestoreWithTheAnimationPlayItOnTheMainForm)
{
    Skin.M->AnimEffects()->Minimizing.Active = true;
    Skin.M->AnimEffects()->Minimizing.Time = 60;
    RedrawWindow(H, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    // Without desktop composition the hook minimizes the application itself, without the system's
    // animation; with it the system does.
    const bool own = !DwmCompositionActive();
    EXPECT_EQ(Hook(WM_SYSCOMMAND, SC_MINIMIZE), own);
    auto* t = dynamic_cast<TacMinTimer*>(P->FormTimer);
    ASSERT_NE(t, nullptr) << "the provider's minimize animation started";
    if (!own)
        ShowWindow(H, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(H));
    ASSERT_TRUE(WaitUntil([&] { return t->Minimized; }));

    EXPECT_EQ(Hook(WM_SYSCOMMAND, SC_RESTORE), own);
    EXPECT_EQ(Skin.M->ShowState, saRestore);
    EXPECT_TRUE(P->FormState & 0x400u) << "the restore animation plays";
    if (!own)
        ShowWindow(H, SW_RESTORE);
    EXPECT_FALSE(IsIconic(H));
    EXPECT_TRUE(WaitUntil([&] { return !(P->FormState & 0x400u); }));

    // An application that is minimized already is left alone.
    ShowWindow(H, SW_MINIMIZE);
    P->FormState = 0;
    EXPECT_FALSE(Hook(WM_SYSCOMMAND, SC_MINIMIZE));
    EXPECT_FALSE(P->FormState & 0x100u);
    ShowWindow(H, SW_RESTORE);
}

TEST_F(MainFormHook, TaskbarRequestsReachTheProviderOnlyWhenTheyApply)
{
    // Thumbnails are switched off in this program: the requests are left to the system.
    ASSERT_FALSE(acTaskbarThumbnails);
    EXPECT_FALSE(Hook(WM_DWMSENDICONICTHUMBNAIL, 0, MAKELPARAM(80, 120)));
    EXPECT_FALSE(Hook(WM_DWMSENDICONICLIVEPREVIEWBITMAP, 0));
    EXPECT_EQ(LastResult, 0x55);
    acTaskbarThumbnails = true;
    const bool answered = UpdateIconicThumbnail(Application->Handle(), P, 120, 80);
    EXPECT_EQ(Hook(WM_DWMSENDICONICTHUMBNAIL, 0, MAKELPARAM(80, 120)), answered);
    EXPECT_EQ(LastResult, 0);
    acTaskbarThumbnails = false;

    // A main form without a taskbar button of its own has no system menu to show there.
    SetWindowLongPtrW(H, GWL_EXSTYLE, GetWindowLongPtrW(H, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
    EXPECT_FALSE(Hook(0x313, 0));
    // No provider on the main form: nothing for the hook to do.
    Application->SetMainForm(nullptr);
    EXPECT_FALSE(Hook(0x313, 0));
    EXPECT_FALSE(Hook(WM_SYSCOMMAND, SC_MINIMIZE));
    EXPECT_FALSE(IsIconic(H));
}
