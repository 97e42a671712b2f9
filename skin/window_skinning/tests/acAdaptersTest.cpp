// Tests of the window adapter base: taking over framework controls and plain windows, giving the window
// procedure back in every order and through re-creation and destruction, the default skin-command
// answers, and the adapters' start-up and shut-down.

#include <gtest/gtest.h>

#include <memory>

#include "framework/Controls.h"
#include "framework/StdCtrls.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/acAdapters.h"

namespace {

// Drives TacMainWnd over a framework edit and over a bare EDIT window and checks who holds the
// window procedure at each step. The fixture puts a counting sentinel into the framework edit's
// WindowProc before any adapter and remembers the bare window's first procedure, so a test can
// tell when the original is back. A command the adapter answers does not reach the sentinel, while
// one it leaves alone does. Tests delete their adapters before the data passed to them, and
// teardown requires that no adapter entry is left in use.
LRESULT SendCommand(HWND Wnd, uint16_t Command, LPARAM LParam)
{
    return SendSkinMessage(Wnd, MakeSkinWParam(Command), LParam);
}

// A recognisable WindowProc put on a control before any adapter, counting what reaches it.
struct TSentinel {
    // The WindowProc found at installation; each message goes on to it, counted or not.
    TWndMethod Inner;
    // Pointers to the fixture's counters, because the control's WindowProc holds this object by
    // value and the test has to read what that copy counted.
    int* Seen;
    UINT* Last;
    void operator()(TMessage& M) const
    {
        // Just the messages the tests ask about are counted; anything else an edit receives would
        // make exact counts such as 1 unreliable.
        if (M.Msg == WM_UPDATEUISTATE || M.Msg == WM_SETTEXT || M.Msg == SM_ALPHACMD || M.Msg == WM_PAINT) {
            ++*Seen;
            *Last = M.Msg;
        }
        Inner(M);
    }
};

// Another hook in front of a control's WindowProc, as some other component would install it.
struct TOtherHook {
    TWndMethod Prev;
    void operator()(TMessage& M) const { Prev(M); }
};

// A plain window callback has no object to keep state in, so the next procedure stands here. It
// has to be set before OtherSubclass is installed, since the first message already needs it.
WNDPROC OtherPrev = nullptr;
LRESULT CALLBACK OtherSubclass(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    return CallWindowProcW(OtherPrev, Wnd, Msg, WParam, LParam);
}

WNDPROC ProcOf(HWND Wnd)
{
    // The wide call matches windows made with wide calls; the narrow one may return a handle in
    // place of the address, and comparing procedures would then fail.
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(Wnd, GWLP_WNDPROC));
}

String TextOf(HWND Wnd)
{
    // Zeroed, so a failed read gives an empty string. Texts over 63 characters would be cut.
    wchar_t b[64] = {};
    GetWindowTextW(Wnd, b, 64);
    return b;
}

class Adapters : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapters();
        Manager = std::make_unique<TsSkinManager>(nullptr);
        Host.SetBounds(0, 0, 200, 100);
        Host.SetVisible(false);
        // Made without an owner, so TearDown has to delete it.
        Edit = new TEdit(nullptr);
        Edit->SetParent(&Host);
        Edit->SetBounds(0, 0, 100, 20);
        // The old WindowProc is copied into the sentinel before being replaced. This comes before
        // any adapter, so what an adapter finds and later has to give back is the sentinel.
        Edit->WindowProc = TSentinel{Edit->WindowProc, &Seen, &Last};
        Edit->HandleNeeded();
        Plain =
            CreateWindowExW(0, L"EDIT", L"plain", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr);
        // Read before any adapter exists; the tests compare against it to see that the window is
        // back to its start.
        FirstProc = ProcOf(Plain);
    }
    void TearDown() override
    {
        // A test that destroys the window itself sets Plain to null, and this step is then passed
        // over.
        if (Plain && IsWindow(Plain))
            DestroyWindow(Plain);
        delete Edit;
        Manager.reset();
        // Checked last, when both windows are gone, so an entry still held by a forgotten adapter
        // or a dead window fails the test that left it.
        EXPECT_EQ(AdapterEntriesInUse(), 0);
    }
    // True just when the sentinel is the outermost handler. With an adapter or hook in front the
    // answer is false, though the sentinel still gets what they pass on.
    bool EditHasSentinel() const { return Edit->WindowProc.target<TSentinel>() != nullptr; }

    std::unique_ptr<TsSkinManager> Manager;
    TWinControl Host{nullptr};
    TEdit* Edit = nullptr;
    HWND Plain = nullptr;
    WNDPROC FirstProc = nullptr;
    int Seen = 0;
    UINT Last = 0;
};

TEST_F(Adapters, PlainWindow_IsSubclassedAndGetsItsFirstProcedureBack)
{
    // A plain window has no framework control behind it, so no common data is passed.
    auto* a = new TacMainWnd(Plain, nullptr, Manager.get(), L"EDIT");
    EXPECT_NE(ProcOf(Plain), FirstProc);
    EXPECT_EQ(AdapterOfWindow(Plain), a);
    EXPECT_EQ(a->Caption, L"plain");
    EXPECT_EQ(SendCommand(Plain, scIsHandled, 0), 1);
    delete a;
    // Three traces have to go with the adapter: its procedure, the property on the window and the
    // answer to commands.
    EXPECT_EQ(ProcOf(Plain), FirstProc);
    EXPECT_EQ(GetPropW(Plain, AdapterProp), nullptr);
    EXPECT_EQ(SendCommand(Plain, scIsHandled, 0), 0);
}

TEST_F(Adapters, PlainWindow_LaterSubclasserIsNeverOverwrittenAndTheChainUnwindsInReverse)
{
    auto* a = new TacMainWnd(Plain, nullptr, Manager.get(), L"EDIT");
    // The chain is now OtherSubclass, then the adapter's entry, then the first procedure.
    OtherPrev = ProcOf(Plain);
    SetWindowLongPtrW(Plain, GWLP_WNDPROC, LONG_PTR(&OtherSubclass));
    // Putting the first procedure back here would cut OtherSubclass out, so the entry has to stay
    // behind and forward.
    delete a;
    // The other subclasser stays in front and messages still reach the edit through the forwarding entry.
    EXPECT_EQ(ProcOf(Plain), &OtherSubclass);
    SetWindowTextW(Plain, L"after");
    EXPECT_EQ(TextOf(Plain), L"after");
    EXPECT_EQ(AdapterEntriesInUse(), 1);
    // The other one leaves: the forwarding entry steps out with the next message.
    SetWindowLongPtrW(Plain, GWLP_WNDPROC, LONG_PTR(OtherPrev));
    SetWindowTextW(Plain, L"again");
    EXPECT_EQ(ProcOf(Plain), FirstProc);
    // The message that lets the entry step out is not lost: its text arrives as well.
    EXPECT_EQ(TextOf(Plain), L"again");
}

TEST_F(Adapters, PlainWindow_TwoAdaptersFreedInEitherOrderLeaveTheFirstProcedure)
{
    for (bool firstGoesFirst : {true, false}) {
        auto* a = new TacMainWnd(Plain, nullptr, Manager.get(), L"EDIT");
        auto* b = new TacMainWnd(Plain, nullptr, Manager.get(), L"EDIT");
        EXPECT_EQ(AdapterOfWindow(Plain), b);
        if (firstGoesFirst) {
            // The second adapter sits in front of the first, so this order removes the inner link
            // while the outer one still calls through it.
            delete a;
            delete b;
        } else {
            delete b;
            delete a;
        }
        // Gives a forwarding entry that stayed behind the message it needs to step out before the
        // checks.
        SetWindowTextW(Plain, L"x");
        EXPECT_EQ(ProcOf(Plain), FirstProc) << firstGoesFirst;
        EXPECT_EQ(AdapterEntriesInUse(), 0) << firstGoesFirst;
    }
}

TEST_F(Adapters, PlainWindow_DestroyedWhileSkinnedDetachesTheAdapter)
{
    auto* a = new TacMainWnd(Plain, nullptr, Manager.get(), L"EDIT");
    // Windows sends the destruction messages during this call, so the adapter already knows when
    // it returns.
    DestroyWindow(Plain);
    Plain = nullptr;
    EXPECT_TRUE(a->Destroyed);
    EXPECT_EQ(AdapterEntriesInUse(), 0);
    delete a;
}

TEST_F(Adapters, PlainWindow_DestroyedUnderAnotherSubclasserReleasesTheEntry)
{
    // Here the entry is not in front when the window dies. No later message will come to let it
    // step out, so it has to be released during the destruction itself.
    auto* a = new TacMainWnd(Plain, nullptr, Manager.get(), L"EDIT");
    OtherPrev = ProcOf(Plain);
    SetWindowLongPtrW(Plain, GWLP_WNDPROC, LONG_PTR(&OtherSubclass));
    DestroyWindow(Plain);
    Plain = nullptr;
    EXPECT_TRUE(a->Destroyed);
    EXPECT_EQ(AdapterEntriesInUse(), 0);
    delete a;
}

TEST_F(Adapters, Control_CreatedRecreatedAndFreedGetsItsWindowProcBack)
{
    // The data is passed in, and the test deletes it after the adapter.
    auto* data = new TsCommonData(Edit, false);
    auto* a = new TacMainWnd(Edit->Handle(), data, Manager.get(), L"EDIT");
    EXPECT_FALSE(EditHasSentinel());
    EXPECT_EQ(AdapterOfWindow(Edit->Handle()), a);
    EXPECT_TRUE(Edit->ControlStyle & csOpaque);

    const HWND before = Edit->Handle();
    // The control's WindowProc outlives the window, but the property and the stored handle belong
    // to the old window and have to be renewed on the new one.
    Edit->RecreateWnd();
    const HWND after = Edit->Handle();
    ASSERT_NE(after, nullptr);
    // The adapter stays in front of the re-created window and names itself on it.
    EXPECT_FALSE(EditHasSentinel());
    EXPECT_EQ(a->CtrlHandle, after);
    EXPECT_EQ(AdapterOfWindow(after), a);
    EXPECT_EQ(SendCommand(after, scIsHandled, 0), 1);
    (void)before;

    delete a;
    EXPECT_TRUE(EditHasSentinel());
    EXPECT_EQ(GetPropW(after, AdapterProp), nullptr);
    // Set back to zero because the sentinel also counted messages during re-creation and release.
    Seen = 0;
    EXPECT_EQ(SendCommand(after, scIsHandled, 0), 0);
    EXPECT_EQ(Seen, 1);
    delete data;
}

TEST_F(Adapters, Control_FreedWhileSkinnedLeavesTheAdapterHarmless)
{
    auto* data = new TsCommonData(Edit, false);
    auto* a = new TacMainWnd(Edit->Handle(), data, Manager.get(), L"EDIT");
    // The reverse of the usual order: the control goes first, and the adapter must then be
    // deletable without it.
    delete Edit;
    Edit = nullptr;
    EXPECT_TRUE(a->Destroyed);
    delete a;
    delete data;
}

TEST_F(Adapters, Control_LaterHookIsNeverOverwrittenAndTheChainUnwindsInReverse)
{
    auto* data = new TsCommonData(Edit, false);
    auto* a = new TacMainWnd(Edit->Handle(), data, Manager.get(), L"EDIT");
    // A copy of the adapter's handler, kept so that the other hook can later leave by putting it
    // back.
    TWndMethod ours = Edit->WindowProc;
    Edit->WindowProc = TOtherHook{ours};
    delete a;
    EXPECT_NE(Edit->WindowProc.target<TOtherHook>(), nullptr);
    SetWindowTextW(Edit->Handle(), L"through");
    EXPECT_EQ(TextOf(Edit->Handle()), L"through");
    // The other hook leaves; the adapter's forwarding method steps out with the next message.
    Edit->WindowProc = ours;
    // The test drops its own copy, so that it does not hold on to the adapter's handler after the
    // control lets it go.
    ours = nullptr;
    SetWindowTextW(Edit->Handle(), L"back");
    EXPECT_TRUE(EditHasSentinel());
    EXPECT_EQ(TextOf(Edit->Handle()), L"back");
    delete data;
}

TEST_F(Adapters, DefaultHandling_SwallowsUiStateAndSeesTextOnce)
{
    auto* data = new TsCommonData(Edit, false);
    auto* a = new TacMainWnd(Edit->Handle(), data, Manager.get(), L"EDIT");
    Seen = 0;
    SendMessageW(Edit->Handle(), WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0);
    // Zero means the adapter kept the UI state message to itself.
    EXPECT_EQ(Seen, 0);
    SetWindowTextW(Edit->Handle(), L"new text");
    // Exactly one: the text is passed on, and not a second time by the default handling.
    EXPECT_EQ(Seen, 1);
    EXPECT_EQ(Last, UINT(WM_SETTEXT));
    EXPECT_EQ(a->Caption, L"new text");
    EXPECT_EQ(TextOf(Edit->Handle()), L"new text");
    Seen = 0;
    SendMessageW(Edit->Handle(), WM_PRINT, 0, PRF_CLIENT);
    // The sentinel does not record WM_PRINT and last held WM_SETTEXT, so this value shows that the
    // print request reached the control as a paint.
    EXPECT_EQ(Last, UINT(WM_PAINT));
    delete a;
    delete data;
}

TEST_F(Adapters, DefaultHandling_AnswersSkinCommandsOnlyWhileTheSkinIsActive)
{
    auto* data = new TsCommonData(Edit, false);
    auto* a = new TacMainWnd(Edit->Handle(), data, Manager.get(), L"EDIT");
    const HWND h = Edit->Handle();
    Seen = 0;
    EXPECT_EQ(SendCommand(h, scIsHandled, 0), 1);
    EXPECT_EQ(SendCommand(h, scGetApplication, 0), LRESULT(Application));
    EXPECT_EQ(Seen, 0);
    // A refresh for another manager is not ours: the control sees it.
    TsSkinManager other(nullptr);
    SendCommand(h, scRefresh, LPARAM(&other));
    EXPECT_EQ(Seen, 1);
    // The print DC switch is kept and passed on.
    SendCommand(h, scSetPrintDC, LPARAM(0x1234));
    // The handle is a made-up value that is just compared, to show that it is stored unchanged.
    EXPECT_EQ(data->PrintDC, reinterpret_cast<HDC>(0x1234));
    EXPECT_TRUE(data->CtrlSkinState & cssPrinting);
    // A null DC ends printing, so the state flag has to go off with it.
    SendCommand(h, scSetPrintDC, 0);
    EXPECT_FALSE(data->CtrlSkinState & cssPrinting);
    TacSectionInfo info;
    info.Name = L"memo";
    SendCommand(h, scSetSection, LPARAM(&info));
    // The name was sent as "memo" and is kept in capitals.
    EXPECT_EQ(data->SkinSection(), L"MEMO");

    Manager->SetActive(false);
    Seen = 0;
    // The same command was answered with 1 above; with the manager inactive it goes through to the
    // control and comes back as 0.
    EXPECT_EQ(SendCommand(h, scIsHandled, 0), 0);
    EXPECT_EQ(Seen, 1);
    delete a;
    delete data;
}

TEST(AdapterStartUp, BindsOnceAndSkipsWhatALibraryLacks)
{
    // Earlier tests may have bound the functions already, and a start-up that finds them bound
    // would ignore the libraries named below.
    DoneAdapters();
    // A library that exports none of the flat-scroll-bar functions.
    InitAdapters(L"user32.dll", L"kernel32.dll");
    EXPECT_NE(AdapterFunctions.GetScrollBarInfo, nullptr);
    EXPECT_EQ(AdapterFunctions.InitializeFlatSB, nullptr);
    EXPECT_EQ(AdapterFunctions.UninitializeFlatSB, nullptr);
    // A second start-up binds nothing again.
    InitAdapters();
    // The default libraries do supply this function, as the end of the test shows, so a null here
    // proves that the second call bound nothing.
    EXPECT_EQ(AdapterFunctions.InitializeFlatSB, nullptr);
    DoneAdapters();
    EXPECT_EQ(AdapterFunctions.User32, nullptr);
    EXPECT_EQ(AdapterFunctions.GetScrollBarInfo, nullptr);
    InitAdapters(L"no-such-library.dll", L"no-such-library.dll");
    EXPECT_EQ(AdapterFunctions.GetScrollBarInfo, nullptr);
    EXPECT_EQ(AdapterFunctions.InitializeFlatSB, nullptr);
    // Even a start-up that found no library is closed before the next one, which then binds from
    // the default libraries.
    DoneAdapters();
    InitAdapters();
    EXPECT_NE(AdapterFunctions.InitializeFlatSB, nullptr);
    EXPECT_NE(AdapterFunctions.UninitializeFlatSB, nullptr);
}

} // namespace
