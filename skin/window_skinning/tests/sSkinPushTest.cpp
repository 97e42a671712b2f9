// Tests of the live skin push: the announcement to the editor's window, the editor's requests, and whole
// skins pushed by a second process (this test program started again as the sender) applied or refused.

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <cstring>
#include <string>

#include "framework/tests/SelfProcess.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/tests/SkinTestKit.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/sSkinPush.h"
#include "skin/window_skinning/tests/SkinnedFormKit.h"

namespace {

// How the sender process builds its record.
enum TPushKind { pkWhole = 0, pkShort = 1, pkWrongTag = 2, pkOverlong = 3 };

const wchar_t* const SenderSwitch = L"--zv-push-skin";

// The sender: "<exe> --zv-push-skin <window> <kind> <directory>" pushes the skin "Pushed" of that directory
// to the window and exits with the reply. It runs before the tests are even listed.
[[maybe_unused]] const bool SenderRan = [] {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 5 || std::wstring(argv[1]) != SenderSwitch) {
        if (argv)
            LocalFree(argv);
        return false;
    }
    const HWND target = HWND(uintptr_t(std::wcstoull(argv[2], nullptr, 16)));
    const int kind = _wtoi(argv[3]);
    char dir[513] = {};
    WideCharToMultiByte(CP_ACP, 0, argv[4], -1, dir, sizeof dir - 1, nullptr, nullptr);
    LocalFree(argv);
    // One byte more than the record, so a length beyond it can be claimed.
    static char block[sizeof(TacSkinPushData) + 1];
    auto* data = reinterpret_cast<TacSkinPushData*>(block);
    data->Tag = kind == pkWrongTag ? 0xA401 : SkinPushTag;
    std::strcpy(data->SkinName, "Pushed");
    std::strcpy(data->SkinDirectory, dir);
    const std::string options = SkinOptions("", "[MARK]\r\nCOLOR=77\r\n");
    std::memcpy(data->Options, options.data(), options.size());
    if (kind == pkOverlong) {
        // Every text runs to the end of its field without an ending zero.
        std::memset(data->SkinName, 'N', sizeof data->SkinName);
        std::memset(data->SkinDirectory, 'D', sizeof data->SkinDirectory);
        // The options keep one section in front, so the text is a skin and only its missing end is on trial.
        static const char section[] = "[MARK]\r\nCOLOR=77\r\nNAME=";
        std::memset(data->Options, 'O', sizeof data->Options);
        std::memcpy(data->Options, section, sizeof section - 1);
        block[sizeof block - 1] = 'X';
    }
    DWORD size = sizeof(TacSkinPushData);
    if (kind == pkShort)
        size -= 1;
    if (kind == pkOverlong)
        size += 1;
    COPYDATASTRUCT cds{SkinPushWParam, size, block};
    DWORD_PTR reply = 0;
    if (!SendMessageTimeoutW(target, WM_COPYDATA, SkinPushWParam, LPARAM(&cds), SMTO_NORMAL, 60000, &reply))
        ExitProcess(99);
    ExitProcess(UINT(reply));
}();

// Starts the sender and handles this thread's messages until it exits; its reply, or -1.
int PushFromSecondProcess(HWND Target, TPushKind Kind, const String& Dir)
{
    wchar_t handle[32];
    swprintf(handle, 32, L"%llx", static_cast<unsigned long long>(uintptr_t(Target)));
    return RunThisProgramAnswering(String(SenderSwitch) + L" " + handle + L" " + std::to_wstring(int(Kind)) +
                                   L" \"" + Dir + L"\"");
}

// A skin manager that loaded "Base" from a temporary folder, made the default, and a form it skins.
class SkinPushTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SkinMessageBox = [this](const String& T) { Messages.push_back(T); };
        const auto master = MasterBmpBytes(16, 16, 0x336699);
        Skins.Folder(L"Base", SkinOptions("", "[FORM]\r\nCOLOR=255\r\n[MARK]\r\nCOLOR=1\r\n"), master);
        Skins.Folder(L"Pushed", SkinOptions("", "[FORM]\r\nCOLOR=255\r\n[MARK]\r\nCOLOR=2\r\n"), master);
        M = std::make_unique<TsSkinManager>(nullptr);
        Old = DefaultSkinManager;
        DefaultSkinManager = M.get();
        M->SetActive(false);
        M->SetSkinDirectory(Skins.Dir);
        M->SetSkinName(L"Base");
        M->SetActive(true);
        Form = OffScreenForm(bsSizeable, 120, 90);
        Form->HandleNeeded();
        Provider = new TsSkinProvider(Form.get());
        Form->Show();
        PreviewWindow = Form->Handle();
    }
    void TearDown() override
    {
        PreviewWindow = nullptr;
        delete Provider;
        Form.reset();
        DefaultSkinManager = Old;
        M.reset();
        SkinMessageBox = nullptr;
        SkinPushReceived = false;
    }
    int MarkColour()
    {
        const int i = M->GetSkinIndex(L"MARK");
        return i >= 0 ? int(M->gd[size_t(i)].Color) : -1;
    }

    TTempSkinDir Skins;
    std::vector<String> Messages;
    std::unique_ptr<TsSkinManager> M;
    TsSkinManager* Old = nullptr;
    std::unique_ptr<TForm> Form;
    TsSkinProvider* Provider = nullptr;
};

TEST_F(SkinPushTest, WholeSkinPushedByAnotherProcessIsApplied)
{
    ASSERT_TRUE(Provider->FCommonData->Skinned(true));
    ASSERT_EQ(MarkColour(), 1);
    EXPECT_EQ(PushFromSecondProcess(Form->Handle(), pkWhole, Skins.Dir), 1);
    EXPECT_EQ(M->SkinName(), L"Pushed");
    EXPECT_EQ(MarkColour(), 77) << "the skin was read from the pushed text, not from the folder";
    EXPECT_TRUE(Messages.empty());
    EXPECT_FALSE(CopyDataBusy);
}

TEST_F(SkinPushTest, MalformedPushesAreRefused)
{
    for (TPushKind kind : {pkShort, pkWrongTag}) {
        SCOPED_TRACE(int(kind));
        EXPECT_EQ(PushFromSecondProcess(Form->Handle(), kind, Skins.Dir), 0);
        EXPECT_EQ(M->SkinName(), L"Base");
        EXPECT_EQ(MarkColour(), 1);
    }
    // Texts without their ending zero are read within their fields only: the record is whole, so it is
    // taken, its name ends at its field's end and the byte the sender put beyond the record is never read.
    EXPECT_EQ(PushFromSecondProcess(Form->Handle(), pkOverlong, Skins.Dir), 1);
    EXPECT_EQ(M->SkinName(), String(128, L'N'));
}

TEST_F(SkinPushTest, OnlyThePreviewWindowTakesPushes)
{
    PreviewWindow = nullptr;
    EXPECT_EQ(PushFromSecondProcess(Form->Handle(), pkWhole, Skins.Dir), 0);
    EXPECT_EQ(M->SkinName(), L"Base");
    PreviewWindow = Form->Handle();
    CopyDataBusy = true;
    EXPECT_EQ(SendMessageW(Form->Handle(), WM_COPYDATA, SkinPushWParam, 0), 0);
    CopyDataBusy = false;
}

TEST_F(SkinPushTest, EditorRequestsAreAnswered)
{
    EXPECT_EQ(SendMessageW(Form->Handle(), SkinEditorMessage, sePresent, 0), 1);
    EXPECT_EQ(SendMessageW(Form->Handle(), SkinEditorMessage, 2, 0), 0);
    EXPECT_TRUE(Form->Visible());
    SendMessageW(Form->Handle(), SkinEditorMessage, sePleaseClose, 0);
    EXPECT_FALSE(Form->Visible());
}

// A stand-in editor window: answers the announcement with Reply and counts the attempts.
struct TFakeEditor {
    static inline int Calls = 0;
    static inline LRESULT Reply = 1;
    static inline HWND Announced = nullptr;
    HWND Wnd = nullptr;
    TFakeEditor()
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = [](HWND W, UINT Msg, WPARAM WP, LPARAM LP) CALLBACK -> LRESULT {
            if (Msg == SkinEditorMessage && WP == seAnnounce) {
                ++Calls;
                Announced = HWND(LP);
                return Reply;
            }
            return DefWindowProcW(W, Msg, WP, LP);
        };
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZvFakeSkinEditor";
        RegisterClassExW(&wc);
        Wnd = CreateWindowExW(0, wc.lpszClassName, SkinEditorCaption, WS_POPUP, -3000, -3000, 10, 10, nullptr,
                              nullptr, wc.hInstance, nullptr);
        Calls = 0;
        Announced = nullptr;
    }
    ~TFakeEditor() { DestroyWindow(Wnd); }
};

TEST_F(SkinPushTest, ThePreviewWindowNeverPlaysTheShowAnimation)
{
    bool& active = M->AnimEffects()->FormShow.Active;
    const bool was = active;
    const struct {
        bool Preview, Active;
        bool Animates;
    } cases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        PreviewWindow = c.Preview ? Form->Handle() : nullptr;
        active = c.Active;
        EXPECT_EQ(FormShowAnimates(Provider), c.Animates) << c.Preview << c.Active;
    }
    active = was;
}

TEST(SkinPushHandshake, AnnouncesOnceAndAsksAnEditorThatRefusesABoundedNumberOfTimes)
{
    TFakeEditor editor;
    auto form = OffScreenForm(bsSizeable);
    form->HandleNeeded();
    PreviewWindow = nullptr;
    PreviewRequested = false;
    NotifySkinEditor(form->Handle());
    EXPECT_EQ(TFakeEditor::Calls, 0) << "not started as a preview";

    PreviewRequested = true;
    TFakeEditor::Reply = 1;
    NotifySkinEditor(form->Handle());
    EXPECT_EQ(TFakeEditor::Calls, 1);
    EXPECT_EQ(TFakeEditor::Announced, form->Handle());
    EXPECT_EQ(PreviewWindow, form->Handle());
    EXPECT_FALSE(PreviewRequested);
    NotifySkinEditor(form->Handle());
    EXPECT_EQ(TFakeEditor::Calls, 1) << "announced once only";

    PreviewWindow = nullptr;
    PreviewRequested = true;
    TFakeEditor::Reply = 0;
    TFakeEditor::Calls = 0;
    NotifySkinEditor(form->Handle());
    EXPECT_EQ(TFakeEditor::Calls, SkinEditorAttempts);
    PreviewWindow = nullptr;
    PreviewRequested = false;
}

TEST(SkinPushHandshake, PreviewModeNeedsExactlyThatFirstParameter)
{
    // This test program is started without it: every provider made here leaves the preview mode off.
    PreviewRequested = true;
    auto form = OffScreenForm(bsSizeable);
    auto* p = new TsSkinProvider(form.get());
    EXPECT_FALSE(PreviewRequested);
    delete p;
}

} // namespace
