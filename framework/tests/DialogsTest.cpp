// The open dialog's hook: its events and the hook window, with the system's real file dialog driven from a
// timer inside its modal loop.

#include <gtest/gtest.h>

#include <windows.h>

#include <commdlg.h>

#include <filesystem>
#include <fstream>

#include "framework/Dialogs.h"

namespace {

// Runs Step every 50 ms inside the dialog's modal loop; after MaxTicks it cancels the dialog so that a
// test never hangs in it.
struct TOpenDialogDriver {
    // A timer without a window passes no pointer of ours to its callback, so Tick finds the driver
    // here. Only one driver can therefore be active at a time.
    static inline TOpenDialogDriver* Current = nullptr;
    // 200 ticks of 50 ms are about 10 seconds.
    static constexpr int MaxTicks = 200;
    TOpenDialog& Dialog;
    std::function<void(HWND DialogWnd)> Step;
    UINT_PTR Timer = 0;
    int Ticks = 0;
    bool TimedOut = false;

    TOpenDialogDriver(TOpenDialog& ADialog, std::function<void(HWND)> AStep)
        : Dialog(ADialog), Step(std::move(AStep))
    {
        Current = this;
        // With no window the timer's messages go to this thread's queue, and the dialog's modal
        // loop dispatches them to Tick. The system picks the id, which KillTimer needs later.
        Timer = SetTimer(nullptr, 0, 50, &Tick);
    }
    ~TOpenDialogDriver()
    {
        KillTimer(nullptr, Timer);
        Current = nullptr;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        TOpenDialogDriver* self = Current;
        // Without a hook window there is no dialog to drive, so the tick is neither counted nor
        // passed on to Step.
        if (!self || !self->Dialog.Handle())
            return;
        // The hook window is a child of the dialog, and the controls and messages to drive belong
        // to the parent.
        HWND dialog = GetParent(self->Dialog.Handle());
        if (++self->Ticks > MaxTicks) {
            self->TimedOut = true;
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        self->Step(dialog);
    }
};

} // namespace

TEST(OpenDialog, HookReportsShowTypeChangeAndCloseAndTheChosenFile)
{
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zv-dialogs-" + std::to_string(GetCurrentProcessId()));
    // The process id in the name keeps test processes that run side by side apart.
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "chosen.log") << "x";

    TOpenDialog dialog(nullptr);
    dialog.Filter = L"Text files (*.txt)|*.txt|Logs (*.log)|*.log";
    dialog.InitialDir = folder.wstring();
    int shows = 0, typeChanges = 0, closes = 0;
    HWND hookDuringShow = nullptr;
    dialog.OnShow = [&](TObject*) {
        ++shows;
        // Recorded during the event, since the handle is null again once Execute has returned.
        hookDuringShow = dialog.Handle();
    };
    dialog.OnTypeChange = [&](TObject*) { ++typeChanges; };
    dialog.OnClose = [&](TObject*) { ++closes; };
    int step = 0;
    TOpenDialogDriver driver(dialog, [&](HWND Dialog) {
        // The first tick sees 0 and leaves step at 1. The second fails this test but raises step
        // to 2, so it takes the other branch; later ticks do nothing.
        if (step++ == 0) {
            HWND types = GetDlgItem(Dialog, 1136);
            // Index 1 is the second filter, which FilterIndex, counting from 1, reports as 2.
            // CB_SETCURSEL notifies nobody, so the notifications are sent by hand.
            SendMessageW(types, CB_SETCURSEL, 1, 0);
            // What a user's pick in the list sends.
            SendMessageW(Dialog, WM_COMMAND, MAKEWPARAM(1136, CBN_SELCHANGE), LPARAM(types));
            SendMessageW(Dialog, WM_COMMAND, MAKEWPARAM(1136, CBN_SELENDOK), LPARAM(types));
        } else if (step == 2) {
            SendMessageW(Dialog, CDM_SETCONTROLTEXT, GetDlgItem(Dialog, 1152) ? 1152 : 1148,
                         LPARAM(L"chosen.log"));
            SendMessageW(GetDlgItem(Dialog, IDOK), BM_CLICK, 0, 0);
        }
    });

    bool chosen = dialog.Execute();
    EXPECT_FALSE(driver.TimedOut);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(shows, 1);
    EXPECT_NE(hookDuringShow, nullptr);
    // Two notifications were sent for the one pick, yet the event must come once.
    EXPECT_EQ(typeChanges, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(dialog.Handle(), nullptr);
    EXPECT_EQ(dialog.FilterIndex, 2);
    EXPECT_TRUE(AnsiSameText(dialog.FileName, (folder / "chosen.log").wstring()))
        << WideToUtf8(dialog.FileName);

    // With an error code remove_all does not throw, so failed cleanup cannot fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
