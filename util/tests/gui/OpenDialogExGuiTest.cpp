// The extended open dialog over the system's real file dialog, driven from timers inside its modal loop.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include <filesystem>
#include <functional>

#include "framework/Forms.h"
#include "util/OpenDialogEx.h"

namespace {

// Calls Step every 50 ms inside the dialog's modal loop until it answers true. After MaxTicks the dialog is
// cancelled so that a test never hangs in it.
class TDialogDriver {
public:
    // The timer belongs to no window, so its ticks arrive through this thread's message queue. It
    // is set before Execute is called, and the dialog's own modal loop then dispatches Tick while
    // the test is blocked in Execute.
    TDialogDriver(TJvOpenDialog& Dialog, std::function<bool()> Step) : FDialog(Dialog), FStep(std::move(Step))
    {
        // Tick gets no pointer to its driver, so the driver is found through this one static. Only
        // one driver may therefore exist at a time.
        Current = this;
        FTimer = SetTimer(nullptr, 0, 50, &Tick);
    }
    ~TDialogDriver()
    {
        KillTimer(nullptr, FTimer);
        Current = nullptr;
    }
    void Cancel()
    {
        // The dialog itself is the parent of the window Handle() returns, so the command goes
        // there. It is posted, not sent, so that Tick returns before the dialog starts to close.
        if (FDialog.Handle())
            PostMessageW(GetParent(FDialog.Handle()), WM_COMMAND, IDCANCEL, 0);
    }
    bool TimedOut = false;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        // KillTimer does not remove a tick already queued, so one may still come after the
        // destructor; it finds null here.
        TDialogDriver* self = Current;
        if (!self || self->FDone)
            return;
        // Ticks count even before the dialog has a window. 200 of them at 50 ms give about ten
        // seconds, and the 201st cancels.
        if (++self->FTicks > MaxTicks) {
            self->TimedOut = true;
            self->FDone = true;
            self->Cancel();
            return;
        }
        if (self->FDialog.Handle() && self->FStep()) {
            self->FDone = true;
            self->Cancel();
        }
    }
    static constexpr int MaxTicks = 200;
    static inline TDialogDriver* Current = nullptr;
    TJvOpenDialog& FDialog;
    std::function<bool()> FStep;
    UINT_PTR FTimer = 0;
    int FTicks = 0;
    bool FDone = false;
};

// Null until the shell has created both its view and the list in it, so a step has to try again on
// a later tick.
HWND ShellList(HWND Dialog)
{
    HWND view = FindWindowExW(Dialog, nullptr, L"SHELLDLL_DefView", nullptr);
    return view ? FindWindowExW(view, nullptr, L"SysListView32", nullptr) : nullptr;
}

String FolderOf(HWND Dialog)
{
    // Zeroed so that a request the dialog does not answer gives an empty string.
    wchar_t path[MAX_PATH] = {};
    SendMessageW(Dialog, CDM_GETFOLDERPATH, MAX_PATH, LPARAM(path));
    return path;
}

struct TTempFolder {
    std::filesystem::path Path;
    TTempFolder()
    {
        Path = std::filesystem::temp_directory_path() /
               ("zv-opendialog-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(Path / "inner");
    }
    ~TTempFolder()
    {
        // The overload with an error code does not throw for a file system error, which would end
        // the program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
};

} // namespace

TEST(OpenDialogExGui, RealDialogShowsTheCaptionsAndACancelReportsNoError)
{
    TJvOpenDialog dialog(nullptr);
    dialog.Filter = L"Text files (*.txt)|*.txt|All files (*.*)|*.*";
    dialog.SetDefBtnCaption(L"Import");
    dialog.SetFilterLabelCaption(L"Kind:");
    std::vector<unsigned long> errors;
    dialog.OnError = [&](TObject*, unsigned long Code) { errors.push_back(Code); };
    int shows = 0;
    dialog.OnShow = [&](TObject*) { ++shows; };
    wchar_t button[40] = {}, label[40] = {};
    String dialogClass;
    TDialogDriver driver(dialog, [&] {
        HWND parent = GetParent(dialog.Handle());
        GetDlgItemTextW(parent, OpenDialogControls::DefaultButton, button, 40);
        GetDlgItemTextW(parent, OpenDialogControls::FileTypeLabel, label, 40);
        wchar_t name[40] = {};
        GetClassNameW(parent, name, 40);
        dialogClass = name;
        // One look is enough: the captions have to be in place by the first tick that finds a
        // window.
        return true;
    });

    EXPECT_FALSE(dialog.Execute());
    EXPECT_FALSE(driver.TimedOut);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(dialogClass, L"#32770");
    EXPECT_STREQ(button, L"Import");
    EXPECT_STREQ(label, L"Kind:");
    EXPECT_EQ(errors, std::vector<unsigned long>{0}); // cancelled by the user: no dialog error
    EXPECT_EQ(dialog.Handle(), nullptr);
}

TEST(OpenDialogExGui, OpensInTheDetailsViewWithTheListFocusedAndSelectsAFolder)
{
    TTempFolder folder;
    TJvOpenDialog dialog(nullptr);
    dialog.InitialDir = folder.Path.wstring();
    dialog.ActiveStyle = asReport;
    dialog.ActiveControl = acListView;
    bool reportView = false, listFocused = false, folderRequested = false;
    String openedFolder;
    const String inner = (folder.Path / "inner").wstring();
    // The step works in two phases. Until folderRequested is set it waits for the list in report
    // view, notes the focus and asks for the folder once; later ticks only poll the dialog's
    // folder until it is the inner one.
    TDialogDriver driver(dialog, [&] {
        HWND parent = GetParent(dialog.Handle());
        HWND list = ShellList(parent);
        if (!list)
            return false;
        if (!folderRequested) {
            if ((GetWindowLongW(list, GWL_STYLE) & LVS_TYPEMASK) != LVS_REPORT)
                return false; // not yet switched
            reportView = true;
            listFocused = GetFocus() == list;
            dialog.SelectFolder(inner);
            folderRequested = true;
            return false;
        }
        openedFolder = FolderOf(parent);
        // Compared without regard to case or a closing backslash, since the dialog may spell the
        // path differently.
        return AnsiSameText(ExcludeTrailingPathDelimiter(openedFolder), inner);
    });

    EXPECT_FALSE(dialog.Execute());
    EXPECT_FALSE(driver.TimedOut) << "report view " << reportView << ", folder " << WideToUtf8(openedFolder);
    EXPECT_TRUE(reportView);
    EXPECT_TRUE(listFocused);
    EXPECT_TRUE(AnsiSameText(ExcludeTrailingPathDelimiter(openedFolder), inner)) << WideToUtf8(openedFolder);
}
