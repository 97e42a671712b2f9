// The extended open dialog's behaviour against a stand-in dialog window that holds the standard controls:
// the system dialog itself is driven in the gui tests.

#include <gtest/gtest.h>

#include <windows.h>

#include <cderr.h>
#include <commctrl.h>
#include <commdlg.h>

#include <map>
#include <type_traits>

#include "framework/Forms.h"
#include "util/OpenDialogEx.h"
#include "util/SysInfo.h"

using namespace OpenDialogControls;

// The dialog's error event can be set by anyone but called only through the handler entry.
static_assert(!std::is_invocable_v<const TDialogErrorEvent&, TObject*, unsigned long>);
// A plain function with the event's signature must be accepted as a handler, not just a lambda.
static_assert(std::is_assignable_v<TDialogErrorEvent&, void (*)(TObject*, unsigned long)>);

namespace {

// What the stand-in windows received.
struct TReceived {
    std::vector<std::pair<int, String>> ControlTexts; // CDM_SETCONTROLTEXT: control and text
    std::vector<WPARAM> Commands;                     // WM_COMMAND of the dialog
    std::vector<WPARAM> ViewCommands;                 // WM_COMMAND of the shell view
};
// Global because the window procedures have no other link to the running test. The TFakeDialog
// constructor empties it, and tests empty it again where only later messages count.
TReceived received;

LRESULT CALLBACK FakeDialogProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    switch (Msg) {
    case CDM_SETCONTROLTEXT:
        received.ControlTexts.emplace_back(int(WParam), reinterpret_cast<const wchar_t*>(LParam));
        SetDlgItemTextW(Wnd, int(WParam), reinterpret_cast<const wchar_t*>(LParam));
        return 0;
    case WM_COMMAND:
        received.Commands.push_back(WParam);
        return 0;
    }
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

LRESULT CALLBACK FakeShellViewProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == WM_COMMAND)
        received.ViewCommands.push_back(WParam);
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

void RegisterFakeClasses()
{
    static bool done = false;
    if (done)
        return;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSW dialog{};
    dialog.lpfnWndProc = FakeDialogProc;
    dialog.hInstance = GetModuleHandleW(nullptr);
    dialog.lpszClassName = L"ZvFakeOpenDialog";
    RegisterClassW(&dialog);
    WNDCLASSW view{};
    view.lpfnWndProc = FakeShellViewProc;
    view.hInstance = GetModuleHandleW(nullptr);
    view.lpszClassName = L"SHELLDLL_DefView";
    RegisterClassW(&view);
    done = true;
}

// A stand-in of the explorer dialog: the standard controls, a toolbar, the hook's child dialog and,
// when asked, a shell view with its list.
class TFakeDialog {
public:
    explicit TFakeDialog(bool WithShellView = false)
    {
        RegisterFakeClasses();
        HINSTANCE instance = GetModuleHandleW(nullptr);
        Wnd = CreateWindowExW(0, L"ZvFakeOpenDialog", L"Open", WS_POPUP | WS_CAPTION | WS_SYSMENU, 100, 100,
                              500, 400, nullptr, nullptr, instance, nullptr);
        struct {
            int Id;
            const wchar_t* Class;
            RECT Bounds;
        } controls[] = {
            {DefaultButton, L"BUTTON", {380, 300, 455, 325}}, {CancelButton, L"BUTTON", {380, 330, 455, 355}},
            {HelpButton, L"BUTTON", {300, 330, 375, 355}},    {FileNameEdit, L"EDIT", {100, 300, 370, 321}},
            {FileTypeCombo, L"STATIC", {100, 330, 370, 351}}, {ReadOnlyBox, L"STATIC", {100, 360, 200, 375}},
            {FileTypeLabel, L"STATIC", {10, 330, 95, 345}},   {FileNameLabel, L"STATIC", {10, 300, 95, 315}},
            {FolderCombo, L"STATIC", {60, 10, 300, 31}},      {FileList1, L"STATIC", {10, 40, 470, 290}},
        };
        // For a child window the menu argument carries the control's identifier, which is how
        // GetDlgItem finds it later.
        for (const auto& c : controls)
            CreateWindowExW(0, c.Class, L"system text", WS_CHILD | WS_VISIBLE, c.Bounds.left, c.Bounds.top,
                            c.Bounds.right - c.Bounds.left, c.Bounds.bottom - c.Bounds.top, Wnd,
                            reinterpret_cast<HMENU>(INT_PTR(c.Id)), instance, nullptr);
        // Without these two CCS styles a toolbar places and sizes itself along its parent's edge.
        // It would then move by its own doing when the dialog is resized, and the resizing test
        // could not tell that from the component's work.
        Toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | CCS_NORESIZE | CCS_NOPARENTALIGN,
                                  310, 8, 120, 24, Wnd, nullptr, instance, nullptr);
        // Tests hand this child to the component as its dialog handle; its parent is the window
        // the component has to find and change. The dialog class also reserves the DWLP_MSGRESULT
        // slot that the share violation test reads.
        Hook = CreateWindowExW(0, WC_DIALOG, nullptr, WS_CHILD, 0, 0, 0, 0, Wnd, nullptr, instance, nullptr);
        if (WithShellView) {
            View = CreateWindowExW(0, L"SHELLDLL_DefView", nullptr, WS_CHILD | WS_VISIBLE, 10, 40, 460, 250,
                                   Wnd, nullptr, instance, nullptr);
            List = CreateWindowExW(0, WC_LISTVIEWW, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 460,
                                   250, View, nullptr, instance, nullptr);
        }
        // Emptied last, because creating the controls may itself send commands to the parent.
        received = {};
    }
    ~TFakeDialog()
    {
        // Destroying the top window takes its children with it, so no other handle needs closing.
        if (IsWindow(Wnd))
            DestroyWindow(Wnd);
    }
    RECT Rect(int Id) const { return RectOf(GetDlgItem(Wnd, Id)); }
    RECT RectOf(HWND Child) const
    {
        RECT r{};
        GetWindowRect(Child, &r);
        MapWindowPoints(nullptr, Wnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    String Text(int Id) const
    {
        wchar_t text[100] = {};
        GetDlgItemTextW(Wnd, Id, text, 100);
        return text;
    }

    HWND Wnd = nullptr;
    HWND Toolbar = nullptr;
    HWND Hook = nullptr;
    HWND View = nullptr;
    HWND List = nullptr;
};

// Reaches what the system's hook would call.
class TProbeDialog : public TJvOpenDialog {
public:
    using TJvOpenDialog::TJvOpenDialog;
    // What the hook does once the dialog is ready.
    void Open(HWND HookWnd)
    {
        // The handle must be in place before DoShow, which runs as if the system's dialog were
        // already open.
        FHandle = HookWnd;
        DoShow();
    }
    // Goes straight to the component's window procedure, past any queue. The result starts at 0,
    // so 0 also stands for no answer.
    LRESULT Send(UINT Msg, WPARAM WParam = 0, LPARAM LParam = 0)
    {
        TMessage message{Msg, WParam, LParam, 0};
        WndProc(message);
        return message.Result;
    }
    // Builds only the common header, so notifications sent this way carry none of the file
    // dialog's further fields.
    LRESULT Notify(int Code)
    {
        NMHDR header{FHandle, 0, UINT(Code)};
        return Send(WM_NOTIFY, 0, LPARAM(&header));
    }
    bool Run(OPENFILENAMEW& Ofn) { return RunDialog(&Ofn); }
    using TJvOpenDialog::InitialSize;
    using TJvOpenDialog::MakeResizeable;
    using TJvOpenDialog::ParentWnd;
};

class TReleaseSource : public TSystemFactsSource {
public:
    TReleaseSource(uint32_t Platform, uint32_t Major, uint32_t Minor) : FFacts{Platform, Major, Minor, L""} {}
    TVersionFacts VersionFacts() override { return FFacts; }

private:
    TVersionFacts FFacts;
};

class OpenDialogEx : public ::testing::Test {
protected:
    void RunOn(uint32_t Platform, uint32_t Major, uint32_t Minor)
    {
        SetSystemFactsSource(std::make_unique<TReleaseSource>(Platform, Major, Minor));
        // The facts are worked out again here; setting the source alone would leave those of the
        // previous release in force.
        InitSystemInformation();
    }
    // Runs even when a test stops at a failed ASSERT, so a pretended release does not leak into
    // the next test.
    void TearDown() override
    {
        SetSystemFactsSource(nullptr);
        InitSystemInformation();
    }
};

// The system menu's item just before Close is the added Size command.
bool HasSizeCommandBeforeClose(HWND Wnd)
{
    // FALSE asks for the menu as it is now; TRUE would reset it to the system's default and lose
    // the added command.
    HMENU menu = GetSystemMenu(Wnd, FALSE);
    int count = GetMenuItemCount(menu);
    // Starts at 1 so that there is an item before Close to look at. Without a menu the count is -1
    // and the loop does not run.
    for (int i = 1; i < count; ++i)
        if (GetMenuItemID(menu, i) == SC_CLOSE) {
            wchar_t text[60] = {};
            GetMenuStringW(menu, i - 1, text, 60, MF_BYPOSITION);
            // Identifier and exact text must both match, and in this position, because a standard
            // system menu may hold a size command of its own elsewhere.
            return GetMenuItemID(menu, i - 1) == SC_SIZE && String(text) == L"Size";
        }
    return false;
}

// Dx and Dy move the rectangle; Dw and Dh add to its right and bottom edges only. The file name
// edit {100, 300, 370, 321} with Dy 40 and Dw 60 becomes {100, 340, 430, 361}.
RECT Shifted(RECT R, int Dx, int Dy, int Dw, int Dh)
{
    return {R.left + Dx, R.top + Dy, R.right + Dx + Dw, R.bottom + Dy + Dh};
}

void ExpectRect(const RECT& Actual, const RECT& Expected, const char* What)
{
    EXPECT_EQ(Actual.left, Expected.left) << What;
    EXPECT_EQ(Actual.top, Expected.top) << What;
    EXPECT_EQ(Actual.right, Expected.right) << What;
    EXPECT_EQ(Actual.bottom, Expected.bottom) << What;
}

} // namespace

TEST_F(OpenDialogEx, MadeResizableOnlyOnReleasesWithoutTheirOwnSizingAndWhenAsked)
{
    // Sizing is added only where both conditions hold: a release numbered 4.0, on either platform,
    // and ofEnableSizing. The 4.10 and 5.1 rows have the option but stay as they are, and the
    // third row has the release but not the option.
    const struct {
        const char* What;
        uint32_t Platform, Major, Minor;
        TOpenOptions Options;
        bool Resizable;
    } cases[] = {
        {"95 with sizing", PlatformWin32Windows, 4, 0, ofEnableSizing, true},
        {"NT 4 with sizing", PlatformWin32NT, 4, 0, ofEnableSizing | ofHideReadOnly, true},
        {"NT 4 without sizing", PlatformWin32NT, 4, 0, ofHideReadOnly, false},
        {"98 with sizing", PlatformWin32Windows, 4, 10, ofEnableSizing, false},
        {"XP with sizing", PlatformWin32NT, 5, 1, ofEnableSizing, false},
    };
    for (const auto& c : cases) {
        RunOn(c.Platform, c.Major, c.Minor);
        TProbeDialog dialog(nullptr);
        dialog.Options = c.Options;
        // A new window for each case, as a frame or menu item added in one case would still be
        // there in the next.
        TFakeDialog fake;
        dialog.Open(fake.Hook);
        EXPECT_EQ(dialog.ParentWnd(), fake.Wnd) << c.What;
        EXPECT_EQ((GetWindowLongW(fake.Wnd, GWL_STYLE) & WS_THICKFRAME) != 0, c.Resizable) << c.What;
        EXPECT_EQ(HasSizeCommandBeforeClose(fake.Wnd), c.Resizable) << c.What;
    }
}

TEST_F(OpenDialogEx, EnlargingTheDialogMovesAndGrowsItsControls)
{
    RunOn(PlatformWin32NT, 4, 0);
    TProbeDialog dialog(nullptr);
    dialog.Options = ofEnableSizing;
    TFakeDialog fake;
    dialog.Open(fake.Hook);
    // Opening has already made the dialog resizable; asking once more must still answer true. The
    // measurements below would mean nothing otherwise.
    ASSERT_TRUE(dialog.MakeResizeable());

    // Measured after opening, so any change made by adding the sizing frame is already part of the
    // starting layout.
    std::map<int, RECT> before;
    for (int id : {DefaultButton, CancelButton, HelpButton, FileNameEdit, FileTypeCombo, ReadOnlyBox,
                   FileTypeLabel, FileNameLabel, FolderCombo, FileList1})
        before[id] = fake.Rect(id);
    RECT toolbar = fake.RectOf(fake.Toolbar);
    RECT window{};
    GetWindowRect(fake.Wnd, &window);
    const int dx = 60, dy = 40;
    // The size messages arrive before SetWindowPos returns, so the controls can be checked at
    // once. The frame stays the same, so the client area grows by the same 60 by 40 as the window.
    SetWindowPos(fake.Wnd, nullptr, 0, 0, window.right - window.left + dx, window.bottom - window.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    // With its corner 60 further right and 40 further down, the default button goes from {380,
    // 300, 455, 325} to {440, 340, 515, 365}.
    for (int id : {DefaultButton, CancelButton, HelpButton})
        ExpectRect(fake.Rect(id), Shifted(before[id], dx, dy, 0, 0), "button moves with the corner");
    for (int id : {FileNameEdit, FileTypeCombo})
        ExpectRect(fake.Rect(id), Shifted(before[id], 0, dy, dx, 0), "edit and combo move down and widen");
    for (int id : {ReadOnlyBox, FileTypeLabel, FileNameLabel})
        ExpectRect(fake.Rect(id), Shifted(before[id], 0, dy, 0, 0), "labels move down");
    ExpectRect(fake.Rect(FolderCombo), Shifted(before[FolderCombo], 0, 0, dx, 0), "folder combo widens");
    // The top left corner stays and the list takes up all the new room: {10, 40, 470, 290} becomes
    // {10, 40, 530, 330}.
    ExpectRect(fake.Rect(FileList1), Shifted(before[FileList1], 0, 0, dx, dy), "file list grows");
    ExpectRect(fake.RectOf(fake.Toolbar), Shifted(toolbar, dx, 0, 0, 0), "toolbar moves right");

    // It cannot be made smaller than it opened.
    MINMAXINFO limits{};
    // Sent to the dialog window itself, not through the probe, so it also shows that the component
    // hears messages of a window it did not create.
    SendMessageW(fake.Wnd, WM_GETMINMAXINFO, 0, LPARAM(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, window.right - window.left);
    EXPECT_EQ(limits.ptMinTrackSize.y, window.bottom - window.top);
    EXPECT_EQ(dialog.InitialSize().cx, window.right - window.left);

    // Going back to the first size puts everything back.
    SetWindowPos(fake.Wnd, nullptr, 0, 0, window.right - window.left, window.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (auto& [id, rect] : before)
        ExpectRect(fake.Rect(id), rect, "restored");

    dialog.Send(WM_NCDESTROY);
    EXPECT_EQ(dialog.ParentWnd(), nullptr);
}

TEST_F(OpenDialogEx, OpeningSettingsRunOncePerExecutionOnceTheShellViewExists)
{
    TProbeDialog dialog(nullptr);
    dialog.ActiveStyle = asReport;
    dialog.ActiveControl = acListView;
    dialog.UseUserSize = true;
    dialog.Width = 10; // smaller than the dialog: raised to its size when it opens
    int typeChanges = 0;
    dialog.OnTypeChange = [&](TObject*) { ++typeChanges; };

    {
        // No shell view yet: nothing is applied, and nothing is marked as done.
        TFakeDialog bare;
        dialog.Open(bare.Hook);
        // This message tells an owner that its dialog is waiting for input; the component uses it
        // as the moment to apply its opening settings.
        dialog.Send(WM_ENTERIDLE, MSGF_DIALOGBOX, LPARAM(bare.Wnd));
        EXPECT_TRUE(received.ViewCommands.empty());
    }

    // The same component opens a second time. The bare run must not have used up its settings, or
    // nothing would be applied here.
    TFakeDialog fake(true);
    ShowWindow(fake.Wnd, SW_SHOWNA);
    dialog.Open(fake.Hook);
    RECT window{};
    GetWindowRect(fake.Wnd, &window);
    // Height was never set by the test and must follow the window just as the too small Width
    // does.
    EXPECT_EQ(dialog.Width, window.right - window.left);
    EXPECT_EQ(dialog.Height, window.bottom - window.top);

    dialog.Send(WM_ENTERIDLE, MSGF_DIALOGBOX, LPARAM(fake.Wnd));
    ASSERT_EQ(received.ViewCommands.size(), 1u);
    EXPECT_EQ(received.ViewCommands[0], ShellViewReportCommand);
    EXPECT_EQ(GetFocus(), fake.List);
    MSG key{};
    // The space key is posted to the list's queue, not sent, so it has to be fetched here. Taking
    // it out also lets the last check of this test see whether a second one was posted.
    EXPECT_TRUE(PeekMessageW(&key, fake.List, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(key.wParam, WPARAM(VK_SPACE));

    // Placed on the first monitor (there is no main form): centred across, a third down.
    TMonitor* monitor = Screen->Monitors(0);
    RECT placed{};
    GetWindowRect(fake.Wnd, &placed);
    // On a monitor of 1920 by 1080 at the origin, a dialog of 500 by 400 would stand at left 710
    // and top 226, the division dropping the remainder.
    EXPECT_EQ(placed.left, monitor->Left() + (monitor->Width() - dialog.Width) / 2);
    EXPECT_EQ(placed.top, monitor->Top() + (monitor->Height() - dialog.Height) / 3);

    // Later idle and type-change events of the same run change nothing.
    dialog.Send(WM_ENTERIDLE, MSGF_DIALOGBOX, LPARAM(fake.Wnd));
    dialog.Notify(CDN_TYPECHANGE);
    EXPECT_EQ(received.ViewCommands.size(), 1u);
    // The once-per-run rule covers the opening settings only; the user's own type change event
    // still fires.
    EXPECT_EQ(typeChanges, 1);
    EXPECT_FALSE(PeekMessageW(&key, fake.List, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
}

TEST_F(OpenDialogEx, ShareViolationAnswerFollowsTheHandler)
{
    TFakeDialog fake;
    TProbeDialog dialog(nullptr);
    dialog.Open(fake.Hook);
    // Without a handler the dialog's own handling stays (no answer from the component).
    EXPECT_EQ(dialog.Notify(CDN_SHAREVIOLATION), 0);

    // CanClose arrives as true in both rounds, so a handler that leaves it alone accepts the file.
    // Accepting answers OFN_SHAREFALLTHROUGH, refusing OFN_SHARENOWARN.
    for (bool accept : {false, true}) {
        dialog.OnShareViolation = [&](TObject* Sender, bool& CanClose) {
            EXPECT_EQ(Sender, &dialog);
            EXPECT_TRUE(CanClose);
            CanClose = accept;
        };
        LRESULT expected = accept ? OFN_SHAREFALLTHROUGH : OFN_SHARENOWARN;
        EXPECT_EQ(dialog.Notify(CDN_SHAREVIOLATION), expected);
        // The system reads a dialog procedure's answer from this slot, so returning the value is
        // not enough.
        EXPECT_EQ(GetWindowLongPtrW(fake.Hook, DWLP_MSGRESULT), expected);
    }
}

TEST_F(OpenDialogEx, CaptionsGoToTheButtonAndLabelWhenOpenedAndWhileOpen)
{
    TFakeDialog fake;
    TProbeDialog dialog(nullptr);
    // No window exists yet, so the caption can only be kept and sent when the dialog opens.
    dialog.SetDefBtnCaption(L"Import");
    dialog.Open(fake.Hook);
    EXPECT_EQ(fake.Text(DefaultButton), L"Import");
    EXPECT_EQ(fake.Text(FileTypeLabel), L"system text"); // empty keeps the system's caption

    dialog.SetFilterLabelCaption(L"Kind:");
    EXPECT_EQ(fake.Text(FileTypeLabel), L"Kind:");
    dialog.SetDefBtnCaption(L"Load");
    EXPECT_EQ(fake.Text(DefaultButton), L"Load");

    dialog.Send(WM_NCDESTROY);
    received = {};
    dialog.SetDefBtnCaption(L"Later");
    EXPECT_TRUE(received.ControlTexts.empty());
    EXPECT_EQ(dialog.DefBtnCaption(), L"Later");
}

TEST_F(OpenDialogEx, SelectFolderEntersTheFolderAndClearsTheNameAgain)
{
    TFakeDialog fake;
    ShowWindow(fake.Wnd, SW_SHOWNA);
    TProbeDialog dialog(nullptr);
    dialog.SelectFolder(L"C:\\before-open"); // no dialog yet: nothing happens
    EXPECT_TRUE(received.ControlTexts.empty());

    dialog.Open(fake.Hook);
    HWND focused = GetDlgItem(fake.Wnd, CancelButton);
    // Focus is put on a control that SelectFolder has no business with, to see that it comes back
    // there.
    SetFocus(focused);
    received = {};
    dialog.SelectFolder(L"C:\\users");
    const std::vector<std::pair<int, String>> texts = {{FileNameEdit, L"C:\\users"}, {FileNameEdit, L""}};
    EXPECT_EQ(received.ControlTexts, texts);
    int clicks = 0;
    // The edit also reports its text changes through WM_COMMAND, so only clicks of the default
    // button are counted instead of comparing the whole list. The high word holds the
    // notification, the low word the control.
    for (WPARAM command : received.Commands)
        clicks += HIWORD(command) == BN_CLICKED && LOWORD(command) == DefaultButton ? 1 : 0;
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(GetFocus(), focused);

    // Dialogs without the old file name edit take the name from their combo box.
    DestroyWindow(GetDlgItem(fake.Wnd, FileNameEdit));
    received = {};
    dialog.SelectFolder(L"C:\\users");
    const std::vector<std::pair<int, String>> comboTexts = {{FileNameCombo, L"C:\\users"},
                                                            {FileNameCombo, L""}};
    EXPECT_EQ(received.ControlTexts, comboTexts);
}

TEST_F(OpenDialogEx, FailedRunReportsTheDialogsErrorCode)
{
    TProbeDialog dialog(nullptr);
    std::vector<unsigned long> errors;
    dialog.OnError = [&](TObject*, unsigned long Code) { errors.push_back(Code); };
    OPENFILENAMEW ofn{}; // a record size of 0 makes the system refuse at once
    EXPECT_FALSE(dialog.Run(ofn));
    // The component fills in the module before it calls the system, so it is set even though the
    // run failed.
    EXPECT_EQ(ofn.hInstance, GetModuleHandleW(nullptr));
    EXPECT_EQ(errors, std::vector<unsigned long>{CDERR_STRUCTSIZE});
}

// An error handler that raises reaches the application's OnException once, naming the dialog, and one that
// frees the dialog names nobody; either way the failed run answers false to its caller.
TEST_F(OpenDialogEx, ErrorHandlerThatRaisesOrFreesTheDialogLeavesAFailedRun)
{
    for (bool frees : {false, true}) {
        SCOPED_TRACE(frees ? "freeing the dialog" : "raising");
        // Made with new because one of the two rounds deletes it from inside its own handler.
        auto* dialog = new TProbeDialog(nullptr);
        std::vector<TObject*> senders;
        Application->OnException = [&](TObject* Sender, const Exception&) { senders.push_back(Sender); };
        // Captures by value, and reads nothing captured after the delete: the handler belongs to
        // the dialog and may be gone with it by the time it throws.
        dialog->OnError = [dialog, frees](TObject*, unsigned long) {
            if (frees)
                delete dialog;
            throw Exception(L"reported");
        };
        OPENFILENAMEW ofn{};
        EXPECT_FALSE(dialog->Run(ofn));
        Application->OnException = nullptr;
        // Compares addresses only. When raising, the one entry is the dialog; when freeing, it is
        // null, since naming a deleted object would leave the application with a dangling sender.
        EXPECT_EQ(senders, std::vector<TObject*>{frees ? nullptr : dialog});
        if (!frees)
            delete dialog;
    }
}

TEST_F(OpenDialogEx, DetailsViewOnWindows2000LoadsItsLibraryUntilTheEnd)
{
    // If something else holds the library, its presence says nothing about the component, so the
    // test cannot decide.
    if (GetModuleHandleW(L"msacm32.dll"))
        GTEST_SKIP() << "msacm32 is loaded already";
    RunOn(PlatformWin32NT, 5, 0);
    ASSERT_TRUE(ReleaseFlags()[rlWin2000]);
    TProbeDialog dialog(nullptr);
    // The zero record size is refused at once, so no dialog appears, yet the steps before the
    // system call still run.
    OPENFILENAMEW ofn{};
    dialog.Run(ofn);
    EXPECT_EQ(GetModuleHandleW(L"msacm32.dll"), nullptr) << "only for the details view";
    dialog.ActiveStyle = asReport;
    dialog.Run(ofn);
    EXPECT_NE(GetModuleHandleW(L"msacm32.dll"), nullptr);
    FinishOpenDialogEx();
    // Windows counts the loads of a library, so it is gone only when each load has been matched by
    // a release.
    EXPECT_EQ(GetModuleHandleW(L"msacm32.dll"), nullptr);
}
