// Skin commands sent and posted by another process (this test program started again as the sender), and
// sent by another thread: every command of the message, with an address that means nothing here, reaches
// skinned windows of each kind; none faults and none that carries a pointer is answered, while this
// thread's own commands still are, however it sends them.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "framework/tests/SelfProcess.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/acCheckBoxWnd.h"
#include "skin/window_skinning/acGroupBoxWnd.h"
#include "skin/window_skinning/acListViewWnd.h"
#include "skin/window_skinning/acTabWnd.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/FrameTestSkin.h"

namespace {

const wchar_t* const SenderSwitch = L"--zv-foreign-skin-commands";
constexpr uint16_t HighestCommand = 64;
// An address no process of the program hands out: what a hostile or confused sender would pass.
constexpr LPARAM ForeignPointer = 0x10;

// The sender: "<exe> --zv-foreign-skin-commands <window> ..." posts and sends every command number to each
// window with the foreign pointer and exits with the number of commands that carry a pointer and were answered
// with anything but 0 (an answer would be an address of the other process, or come from following ours).
[[maybe_unused]] const bool SenderRan = [] {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3 || std::wstring(argv[1]) != SenderSwitch) {
        if (argv)
            LocalFree(argv);
        return false;
    }
    UINT answered = 0;
    for (int i = 2; i < argc; ++i) {
        const HWND target = HWND(uintptr_t(std::wcstoull(argv[i], nullptr, 16)));
        for (uint16_t command = 0; command <= HighestCommand; ++command) {
            PostMessageW(target, SM_ALPHACMD, MakeSkinWParam(command), ForeignPointer);
            DWORD_PTR reply = 0;
            if (!SendMessageTimeoutW(target, SM_ALPHACMD, MakeSkinWParam(command), ForeignPointer,
                                     SMTO_NORMAL, 30000, &reply))
                ExitProcess(1000 + command);
            if (SkinCommandCarriesPointer(command) && reply != 0)
                ++answered;
        }
    }
    LocalFree(argv);
    ExitProcess(answered);
}();

// Starts the sender and handles this thread's messages until it exits; its exit code, or -1.
int SendFromSecondProcess(const std::vector<HWND>& Targets)
{
    String args = SenderSwitch;
    for (HWND h : Targets) {
        wchar_t handle[32];
        swprintf(handle, 32, L" %llx", static_cast<unsigned long long>(uintptr_t(h)));
        args += handle;
    }
    const int code = RunThisProgramAnswering(args);
    // What it posted may still wait in the queue.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    return code;
}

// SendMessage of the command from another thread of this process, this thread handling messages the while;
// the reply.
LRESULT SendFromAnotherThread(HWND Target, uint16_t Command, LPARAM LParam)
{
    LRESULT reply = -1;
    std::atomic<bool> done{false};
    const DWORD self = GetCurrentThreadId();
    std::thread sender([&] {
        reply = SendMessageW(Target, SM_ALPHACMD, MakeSkinWParam(Command), LParam);
        done = true;
        PostThreadMessageW(self, WM_NULL, 0, 0); // wakes the wait below
    });
    const DWORD start = GetTickCount();
    while (!done && GetTickCount() - start < 30000) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    sender.join();
    return reply;
}

// Access violations raised in this process while it lives; the system passes over a fault in a window
// procedure it called, so the test counts them itself.
std::atomic<int> AccessViolations{0};

LONG CALLBACK CountAccessViolation(EXCEPTION_POINTERS* Info)
{
    if (Info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION)
        ++AccessViolations;
    return EXCEPTION_CONTINUE_SEARCH;
}

struct TForeignSkin : TFrameSkin {
    TForeignSkin()
    {
        M->SetAllowGlowing(false);
        for (auto& l : M->ThirdLists)
            l->SetText(L" ");
        M->ThirdLists[tpEdit]->SetText(L"TEdit");
        M->ThirdLists[tpComboBox]->SetText(L"TComboBox");
        M->ThirdLists[tpButton]->SetText(L"TButton");
        M->ThirdLists[tpPanel]->SetText(L"TPanel");
        for (const wchar_t* s :
             {L"EDIT", L"COMBOBOX", L"BUTTON", L"CHECKBOX", L"GROUPBOX", L"PANEL", L"PAGECONTROL"})
            Section(s, 0xE0E0E0, 0);
    }
};

TEST(SkinCommands, PointersFromAnotherProcessAreNeverFollowed)
{
    InitAdapters();
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    TForeignSkin skin;
    auto form = OffScreenForm(bsSizeable, 420, 320);
    auto* provider = new TsSkinProvider(form.get());
    provider->FCommonData->SetSkinSection(L"FRAMEFORM");
    std::vector<TWinControl*> controls{new TEdit(form.get()), new TComboBox(form.get()),
                                       new TButton(form.get()), new TPanel(form.get())};
    for (size_t i = 0; i < controls.size(); ++i) {
        controls[i]->SetParent(form.get());
        controls[i]->SetBounds(4 + int(i) * 90, 4, 80, 24);
    }
    form->HandleNeeded();
    AnnounceSkin(form.get(), skin.M.get());
    auto child = [&](const wchar_t* Class, DWORD Style, int Y) {
        return CreateWindowExW(0, Class, L"x", WS_CHILD | WS_VISIBLE | Style, 4, Y, 120, 40, form->Handle(),
                               nullptr, nullptr, nullptr);
    };
    TsSkinManager* m = skin.M.get();
    std::vector<std::unique_ptr<TacMainWnd>> plain;
    plain.emplace_back(
        new TacCheckBoxWnd(child(L"BUTTON", BS_AUTOCHECKBOX, 40), nullptr, m, L"CHECKBOX", true));
    plain.emplace_back(new TacGroupBoxWnd(child(L"BUTTON", BS_GROUPBOX, 90), nullptr, m, L"GROUPBOX", true));
    plain.emplace_back(new TacListViewWnd(child(WC_LISTVIEWW, LVS_REPORT, 140), nullptr, m, L"EDIT", true));
    plain.emplace_back(new TacTabControlWnd(child(WC_TABCONTROLW, 0, 190), nullptr, m, L"PAGECONTROL", true));

    std::vector<HWND> targets{form->Handle()};
    for (TWinControl* c : controls)
        targets.push_back(c->Handle());
    for (auto& a : plain)
        targets.push_back(a->CtrlHandle);

    // What this process asks is answered, through the window procedure as well.
    int index = -1;
    SendSkinMessage(controls[0]->Handle(), MakeSkinWParam(scGetSkinIndex), LPARAM(&index));
    EXPECT_GE(index, 0);
    EXPECT_EQ(SendSkinMessage(form->Handle(), MakeSkinWParam(scGetProvider), 0), LRESULT(provider));

    PVOID watch = AddVectoredExceptionHandler(1, CountAccessViolation);
    const int answered = SendFromSecondProcess(targets);
    RemoveVectoredExceptionHandler(watch);
    EXPECT_EQ(answered, 0) << "commands carrying a pointer answered to another process";
    EXPECT_EQ(AccessViolations.load(), 0);

    // The windows go on answering their own process.
    for (HWND h : targets)
        EXPECT_TRUE(IsWindow(h));
    index = -1;
    SendSkinMessage(controls[0]->Handle(), MakeSkinWParam(scGetSkinIndex), LPARAM(&index));
    EXPECT_GE(index, 0);
    // Sent by this thread past the senders, a pointer is followed: the sender is this thread.
    for (HWND h : {controls[0]->Handle(), plain[2]->CtrlHandle}) {
        index = -1;
        SendMessageW(h, SM_ALPHACMD, MakeSkinWParam(scGetSkinIndex), LPARAM(&index));
        EXPECT_GE(index, 0);
    }
    EXPECT_EQ(SendMessageW(form->Handle(), SM_ALPHACMD, MakeSkinWParam(scGetProvider), 0), LRESULT(provider));
    // Another thread of this process is refused like another process.
    index = -1;
    EXPECT_EQ(SendFromAnotherThread(controls[0]->Handle(), scGetSkinIndex, LPARAM(&index)), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(SendFromAnotherThread(form->Handle(), scGetProvider, 0), 0);
    plain.clear();
    delete provider;
}

} // namespace
