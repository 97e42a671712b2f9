// Drives real windows: forms, controls, timers and menus under the message loop.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <vector>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/tests/OwnWindows.h"
#include "framework/tests/gui/GuiWait.h"

namespace {

using guiwait::MoveUntil;
using guiwait::PumpUntil;

// Used by these tests alone: the probe below answers it, so a reply shows that a message got as
// far as Dispatch.
constexpr UINT CM_TESTPING = CM_BASE + 120;

// A control that answers CM_TESTPING itself and notes the change notifications passing through
// Dispatch, in order of arrival.
class TProbeControl : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    int Pings = 0;
    std::vector<UINT> Seen;

    void Dispatch(TMessage& M) override
    {
        if (M.Msg == CM_TESTPING) {
            ++Pings;
            // Doubling the parameter lets the caller tell a real answer from a default result: 21
            // comes back as 42.
            M.Result = LRESULT(M.WParam * 2);
            return;
        }
        // These are noted and still passed on to the base, so the control reacts to them as usual.
        if (M.Msg == CM_TEXTCHANGED || M.Msg == CM_FONTCHANGED || M.Msg == CM_COLORCHANGED ||
            M.Msg == CM_ENABLEDCHANGED || M.Msg == CM_VISIBLECHANGED)
            Seen.push_back(M.Msg);
        TCustomControl::Dispatch(M);
    }
};

// Gives each test a fresh form and turns an exception that reaches Application->OnException into a
// test failure. The form has no border and sits at 100,100, so a client point is its screen point
// less 100 in both directions; several tests count on that and on the size of 300 by 200.
struct FormFixture : ::testing::Test {
    TForm* Form = nullptr;
    void SetUp() override
    {
        Application->OnException = [](TObject*, const Exception& E) {
            ADD_FAILURE() << WideToUtf8(E.Message);
        };
        Form = new TForm(Application);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(100, 100, 300, 200);
    }
    void TearDown() override
    {
        // The form goes first, while the handler is still set, so an exception reported during its
        // destruction also fails the test. Controls created with the form as owner go with it.
        delete Form;
        Application->OnException = nullptr;
    }
};

} // namespace

TEST_F(FormFixture, ShowModal_TimerSetsModalResultAndEndsTheLoop)
{
    auto* label = new TLabel(Form);
    label->SetParent(Form);
    label->SetCaption(L"Waiting");
    auto* button = new TButton(Form);
    button->SetParent(Form);
    button->SetBounds(10, 40, 80, 25);
    // The button is never clicked here. Its mrOk differs from the timer's mrYes, so the result
    // shows which of the two ended the loop.
    button->ModalResult = mrOk;
    auto* timer = new TTimer(Form);
    timer->SetInterval(20);
    int ticks = 0;
    bool shownDuringLoop = false;
    timer->SetOnTimer([&](TObject*) {
        ++ticks;
        // Overwritten at each tick, so the value checked at the end is that of the third one.
        shownDuringLoop = Form->Showing() && button->HandleAllocated() && IsWindowVisible(button->Handle());
        if (ticks == 3)
            Form->SetModalResult(mrYes);
    });

    EXPECT_EQ(Form->ShowModal(), mrYes);
    // Exactly three: setting the modal result must end the loop before the timer fires again.
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(shownDuringLoop);
    EXPECT_FALSE(Form->Showing());
    EXPECT_EQ(Form->ModalResult(), mrYes);
}

TEST_F(FormFixture, ShowModal_ButtonClickClosesWithItsModalResult)
{
    auto* button = new TButton(Form);
    button->SetParent(Form);
    button->ModalResult = mrCancel;
    auto* timer = new TTimer(Form);
    timer->SetInterval(10);
    timer->SetOnTimer([&](TObject*) {
        // Stopped first, so the button is clicked only once even if handling the click takes
        // longer than the 10 ms interval.
        timer->SetEnabled(false);
        // A real click through the system button: BN_CLICKED comes back as CN_COMMAND.
        SendMessageW(button->Handle(), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(Form->ShowModal(), mrCancel);
}

TEST_F(FormFixture, ShowModal_OnVisibleFormRaises)
{
    Form->Show();
    EXPECT_THROW(Form->ShowModal(), EInvalidOperation);
}

TEST_F(FormFixture, Timer_DisabledTimerDoesNotFireAndReenablingRestarts)
{
    auto* timer = new TTimer(Form);
    int ticks = 0;
    timer->SetInterval(10);
    timer->SetOnTimer([&](TObject*) { ++ticks; });
    timer->SetEnabled(false);
    // Measures the time in which the disabled timer must stay quiet: 60 ms is six of its
    // intervals. Waiting under the message loop matters, because a plain sleep would deliver no
    // ticks to either timer.
    auto* guard = new TTimer(Form);
    bool guardFired = false;
    guard->SetInterval(60);
    guard->SetOnTimer([&](TObject*) { guardFired = true; });
    ASSERT_TRUE(PumpUntil([&] { return guardFired; }));
    EXPECT_EQ(ticks, 0);
    // The interval and handler set before are kept, so enabling alone is enough to make it tick.
    timer->SetEnabled(true);
    EXPECT_TRUE(PumpUntil([&] { return ticks > 0; }));
}

// The timers of a thread share one window: each still ticks on its own, and one that is freed or stopped
// while others tick, even by another timer's handler, never ticks again.
TEST_F(FormFixture, Timer_TimersTickApartAndOneFreedByAnothersTickStaysQuiet)
{
    auto* fast = new TTimer(Form);
    auto* victim = new TTimer(Form);
    auto* stopped = new TTimer(Form);
    int fastTicks = 0, victimTicks = 0, stoppedTicks = 0;
    fast->SetInterval(10);
    victim->SetInterval(10);
    stopped->SetInterval(10);
    victim->SetOnTimer([&](TObject*) { ++victimTicks; });
    stopped->SetOnTimer([&](TObject*) { ++stoppedTicks; });
    fast->SetOnTimer([&](TObject*) {
        // True at the first tick only, so victim is deleted once. This happens inside another
        // timer's handler, while ticks for the other two may already be due.
        if (++fastTicks == 1) {
            delete victim;
            stopped->SetEnabled(false);
        }
    });
    ASSERT_TRUE(PumpUntil([&] { return fastTicks >= 5; }));
    // The counts are taken after five ticks of fast and compared after ten, which gives a stray
    // tick of the other two, at the same 10 ms interval, time to show up.
    const int victimBefore = victimTicks, stoppedBefore = stoppedTicks;
    ASSERT_TRUE(PumpUntil([&] { return fastTicks >= 10; }));
    EXPECT_EQ(victimTicks, victimBefore);
    EXPECT_EQ(stoppedTicks, stoppedBefore);
    // One tick is allowed, because victim and stopped may each have fired before fast did so for
    // the first time.
    EXPECT_LE(victimTicks, 1);
    EXPECT_LE(stoppedTicks, 1);
    // Started again it ticks again.
    stopped->SetEnabled(true);
    EXPECT_TRUE(PumpUntil([&] { return stoppedTicks > stoppedBefore; }));
}

TEST_F(FormFixture, Perform_ReachesTheControlsHandlerWithoutAWindow)
{
    auto* probe = new TProbeControl(Form);
    probe->SetParent(Form);
    ASSERT_FALSE(probe->HandleAllocated());
    EXPECT_EQ(probe->Perform(CM_TESTPING, 21), 42);
    EXPECT_EQ(probe->Pings, 1);
    // Perform must not create a window as a side effect either.
    EXPECT_FALSE(probe->HandleAllocated());
}

TEST_F(FormFixture, PropertyChanges_SendTheirNotifications)
{
    auto* probe = new TProbeControl(Form);
    probe->SetParent(Form);
    // Drops what setting the parent may have sent, so that only the changes below are compared.
    probe->Seen.clear();
    probe->SetCaption(L"x");
    probe->SetColor(clRed);
    probe->Font()->SetHeight(-20);
    probe->SetEnabled(false);
    probe->SetVisible(false);
    std::vector<UINT> expected{CM_TEXTCHANGED, CM_COLORCHANGED, CM_FONTCHANGED, CM_ENABLEDCHANGED,
                               CM_VISIBLECHANGED};
    // The whole list is compared, so a missing, repeated or misplaced notification fails as well.
    EXPECT_EQ(probe->Seen, expected);
    // Setting the same value again is no change.
    probe->Seen.clear();
    probe->SetCaption(L"x");
    probe->SetColor(clRed);
    EXPECT_TRUE(probe->Seen.empty());
}

TEST_F(FormFixture, ParentFont_ChildFollowsParentUntilItsOwnFontIsSet)
{
    auto* a = new TLabel(Form);
    auto* b = new TLabel(Form);
    a->SetParent(Form);
    b->SetParent(Form);
    // Changing its own font cuts b off from the parent, so the new height set on the form reaches
    // only a.
    b->Font()->SetName(L"Marlett");
    Form->Font()->SetHeight(-17);
    EXPECT_EQ(a->Font()->Height(), -17);
    EXPECT_TRUE(a->ParentFont());
    EXPECT_FALSE(b->ParentFont());
    EXPECT_NE(b->Font()->Height(), -17);
}

TEST_F(FormFixture, WindowProc_ReplacedSeesMessagesAndSurvivesRecreation)
{
    auto* probe = new TProbeControl(Form);
    probe->SetParent(Form);
    probe->SetBounds(0, 0, 50, 50);
    Form->Show();
    // The replacement has to pass messages on to the old procedure; otherwise the control would no
    // longer handle any of them, not even the ones that create and destroy its window.
    TWndMethod old = probe->WindowProc;
    int seen = 0;
    probe->WindowProc = [&](TMessage& M) {
        if (M.Msg == WM_USER + 7)
            ++seen;
        old(M);
    };
    SendMessageW(probe->Handle(), WM_USER + 7, 0, 0);
    EXPECT_EQ(seen, 1);
    HWND first = probe->Handle();
    // The replacement belongs to the control and not to the window handle, so it must still be in
    // place for the new window.
    probe->RecreateWnd();
    EXPECT_TRUE(probe->HandleAllocated());
    // Windows may give the old handle value to another window, so being a valid window is no
    // failure by itself; it just must not lead back to the probe.
    EXPECT_FALSE(IsWindow(first) && TWinControl::FindControl(first) == probe);
    SendMessageW(probe->Handle(), WM_USER + 7, 0, 0);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(probe->Perform(CM_TESTPING, 1), 2); // the old procedure still reaches the handler

    // Put back before the test ends: the replacement refers to locals of this test, and the
    // control still receives messages when TearDown deletes the form.
    probe->WindowProc = old;
    SendMessageW(probe->Handle(), WM_USER + 7, 0, 0);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(probe->Perform(CM_TESTPING, 2), 4);
}

TEST_F(FormFixture, MouseEnterLeave_FollowTheCursorAcrossControls)
{
    auto* panel = new TPanel(Form);
    panel->SetParent(Form);
    panel->SetBounds(0, 0, 150, 200);
    auto* label = new TLabel(Form);
    label->SetParent(Form);
    // Keeps the label at 60 by 30; with auto-size on, its bounds would follow the caption.
    label->SetAutoSize(false);
    label->SetBounds(200, 50, 60, 30);
    std::vector<String> events;
    panel->OnMouseEnter = [&](TObject*) { events.push_back(L"panel+"); };
    panel->OnMouseLeave = [&](TObject*) { events.push_back(L"panel-"); };
    label->OnMouseEnter = [&](TObject*) { events.push_back(L"label+"); };
    label->OnMouseLeave = [&](TObject*) { events.push_back(L"label-"); };
    // Keeps other windows from covering the form, which would take the mouse away from its
    // controls.
    Form->SetFormStyle(fsStayOnTop);
    // The pointer starts outside the form: the gui tests share one display, and the one before may have
    // left it where the form appears, which a form shown under the pointer hears of as the first enter.
    const POINT outside{700, 700};
    ASSERT_TRUE(MoveUntil(outside, [&] {
        POINT p{};
        return GetCursorPos(&p) && p.x == outside.x && p.y == outside.y;
    }));
    Form->Show();
    Application->ProcessMessages();

    // Less the form's origin of 100,100 this is the point 50,50, inside the panel. The next one is
    // 220,60, inside the label, which spans 200 to 260 and 50 to 80.
    ASSERT_TRUE(MoveUntil({100 + 50, 100 + 50}, [&] { return panel->MouseInControl(); }));
    ASSERT_TRUE(MoveUntil({100 + 220, 100 + 60}, [&] { return label->MouseInControl(); }));
    ASSERT_TRUE(MoveUntil({700, 700}, [&] { return !label->MouseInControl(); }));
    // Every enter is paired with one leave, and the panel is left before the label is entered.
    std::vector<String> expected{L"panel+", L"panel-", L"label+", L"label-"};
    EXPECT_EQ(events, expected);
}

TEST_F(FormFixture, Hint_FreedControlTakesItsPendingHintAlong)
{
    // The hint timer would otherwise ask a freed control for its hint.
    for (bool windowed : {true, false}) {
        // The edit has a window of its own while the label is drawn by its parent, so both kinds
        // of control are freed with a hint pending.
        TControl* control = windowed ? static_cast<TControl*>(new TEdit(Form)) : new TLabel(Form);
        control->SetParent(Form);
        control->SetBounds(20, 20, 100, 24);
        control->Hint = L"hint";
        control->SetShowHint(true);
        Form->SetFormStyle(fsStayOnTop);
        Form->Show();
        // This is the client point 40,30, inside the control's 20 to 120 by 20 to 44. The hint
        // code is told of the mouse at each try, until the control is the one whose hint is due.
        ASSERT_TRUE(MoveUntil({100 + 40, 100 + 30}, [&] {
            Application->DoMouseMoveForHint(Form->Handle());
            return Application->HintControl() == control;
        })) << (windowed ? "edit" : "label");
        // Freed while its hint is pending; the application must then hold no pointer to it.
        delete control;
        EXPECT_EQ(Application->HintControl(), nullptr) << (windowed ? "edit" : "label");
    }
}

TEST_F(FormFixture, GraphicControl_GetsClickFromTheParentWindow)
{
    auto* image = new TImage(Form);
    image->SetParent(Form);
    image->SetBounds(20, 20, 40, 40);
    int clicks = 0;
    int downX = -1, downY = -1;
    image->OnClick = [&](TObject*) { ++clicks; };
    // The image has no window, so the form's window gets the mouse message and the point must be
    // shifted to the image's own origin: 25,30 less 20,20 gives 5,10.
    image->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int X, int Y) {
        downX = X;
        downY = Y;
    };
    Form->Show();
    HWND wnd = Form->Handle();
    SendMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(25, 30));
    SendMessageW(wnd, WM_LBUTTONUP, 0, MAKELPARAM(25, 30));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(downX, 5);
    EXPECT_EQ(downY, 10);
    // Released outside: no click.
    SendMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(25, 30));
    // The point 150,150 lies outside the image, which ends at 60,60, so the count stays at 1.
    SendMessageW(wnd, WM_LBUTTONUP, 0, MAKELPARAM(150, 150));
    EXPECT_EQ(clicks, 1);
}

TEST_F(FormFixture, Align_ClientAndTopStripsFollowTheParentSize)
{
    auto* top = new TPanel(Form);
    top->SetParent(Form);
    top->SetHeight(30);
    top->SetAlign(alTop);
    auto* client = new TPanel(Form);
    client->SetParent(Form);
    client->SetAlign(alClient);
    auto* anchored = new TButton(Form);
    anchored->SetParent(client);
    anchored->SetBounds(10, 10, 50, 20);
    anchored->SetAnchors(akRight | akTop);
    Form->Show();
    // The strip takes the full width and its 30 pixels of height, and the client panel gets the
    // rest, from 30 to 200.
    EXPECT_EQ(top->BoundsRect(), TRect(0, 0, 300, 30));
    EXPECT_EQ(client->BoundsRect(), TRect(0, 30, 300, 200));
    // Kept as a distance and not as a fixed position. Anchored right but not left, the button must
    // move along when the panel grows from 300 to 400, without getting wider.
    int rightGap = client->ClientWidth() - anchored->Left() - anchored->Width();
    Form->SetBounds(100, 100, 400, 300);
    EXPECT_EQ(client->BoundsRect(), TRect(0, 30, 400, 300));
    EXPECT_EQ(client->ClientWidth() - anchored->Left() - anchored->Width(), rightGap);
    EXPECT_EQ(anchored->Width(), 50);
}

TEST_F(FormFixture, Edit_TextAndChangeEventGoThroughTheWindow)
{
    auto* edit = new TEdit(Form);
    edit->SetParent(Form);
    int changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    // Set before the form is shown; the text must be carried over into the window when that is
    // created.
    edit->SetText(L"before");
    Form->Show();
    EXPECT_EQ(edit->Text(), L"before");
    // Goes past the framework, straight to the window, as typing does, so Text must report what
    // the window holds.
    SetWindowTextW(edit->Handle(), L"typed");
    EXPECT_EQ(edit->Text(), L"typed");
    // At least one, because the number of change notices is not fixed here: setting the first text
    // may have caused one too.
    EXPECT_GE(changes, 1);
    // The new window starts empty, so the text must be saved from the old one and put back.
    edit->RecreateWnd();
    EXPECT_EQ(edit->Text(), L"typed");
}

TEST_F(FormFixture, ComboBox_ItemsAndIndexSurviveTheWindow)
{
    auto* combo = new TComboBox(Form);
    combo->SetParent(Form);
    combo->SetStyle(csDropDownList);
    combo->Items()->Add(L"one");
    combo->Items()->Add(L"two");
    // Items and index are set before the form is shown and must reach the list of the real combo
    // box afterwards.
    combo->SetItemIndex(1);
    Form->Show();
    EXPECT_EQ(SendMessageW(combo->Handle(), CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), L"two");
    // Added to a live window: it must reach the window's list and leave the selection alone.
    combo->Items()->Add(L"three");
    EXPECT_EQ(SendMessageW(combo->Handle(), CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(combo->ItemIndex(), 1);
}

TEST_F(FormFixture, Notebook_ShowsOnlyTheActivePage)
{
    auto* book = new TNotebook(Form);
    book->SetParent(Form);
    book->SetAlign(alClient);
    TPage* a = book->AddPage(L"first");
    TPage* b = book->AddPage(L"second");
    Form->Show();
    // The first page added is the active one without being chosen.
    EXPECT_EQ(book->PageIndex(), 0);
    EXPECT_TRUE(a->Showing());
    EXPECT_FALSE(b->Showing());
    book->SetActivePage(L"second");
    EXPECT_EQ(book->PageIndex(), 1);
    EXPECT_FALSE(a->Showing());
    EXPECT_TRUE(b->Showing());
    // The page fills the notebook, which itself fills the form's 300 by 200.
    EXPECT_EQ(b->BoundsRect(), TRect(0, 0, 300, 200));
}

TEST_F(FormFixture, Notebook_FreedPageLeavesTheListAndItsNeighbourShows)
{
    auto* book = new TNotebook(Form);
    book->SetParent(Form);
    TPage* a = book->AddPage(L"first");
    TPage* b = book->AddPage(L"second");
    TPage* c = book->AddPage(L"third");
    Form->Show();
    book->SetPageIndex(1);
    // Frees the page being shown. The list shrinks to first and third, so index 1 now means the
    // third page, which has to appear in its place.
    delete b;
    ASSERT_EQ(book->PageCount(), 2);
    EXPECT_EQ(book->Pages(1), c);
    EXPECT_EQ(book->PageIndex(), 1);
    EXPECT_TRUE(c->Showing());
    // Frees a page in front of the active one. The same page stays active, but its index drops
    // from 1 to 0.
    delete a;
    EXPECT_EQ(book->PageIndex(), 0);
    EXPECT_EQ(book->ActivePage(), L"third");
    book->SetPageIndex(1); // out of range now: ignored, never a dead page
    EXPECT_EQ(book->PageIndex(), 0);
}

// A screen-centred form is centred with the size it shows at, which its OnShow may still change, and
// again at each show.
TEST_F(FormFixture, ScreenCentre_PlacesTheFormAsOnShowLeftIt)
{
    Form->SetPosition(poScreenCenter);
    Form->SetBounds(0, 0, 300, 400);
    // Runs at each show and brings the height to 200. Centring with the height from before would
    // place the form too high: on a screen 1080 tall, 400 gives a top of 340 where 200 gives 440.
    Form->OnShow = [this](TObject*) { Form->SetHeight(200); };
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // The second round starts from a height of 500, so a position worked out once, or before
    // OnShow, would be wrong here.
    for (int show = 0; show < 2; ++show) {
        Form->Show();
        RECT r;
        GetWindowRect(Form->Handle(), &r);
        EXPECT_EQ(r.left, (sw - 300) / 2) << "show " << show;
        EXPECT_EQ(r.top, (sh - 200) / 2) << "show " << show;
        EXPECT_EQ(r.bottom - r.top, 200);
        Form->Hide();
        // Taller while hidden, as a page switched before the hide leaves it.
        Form->SetHeight(500);
    }
}

TEST_F(FormFixture, Close_OnCloseDecidesAndCloseQueryCanRefuse)
{
    Form->Show();
    bool allow = false;
    // Reads allow at each call, so the test can change the answer without setting a new handler.
    Form->OnCloseQuery = [&](TObject*, bool& CanClose) { CanClose = allow; };
    Form->Close();
    EXPECT_TRUE(Form->Showing());
    allow = true;
    // Now the query agrees, but caNone still keeps the form open: both handlers have to let it go.
    Form->OnClose = [](TObject*, TCloseAction& Action) { Action = caNone; };
    Form->Close();
    EXPECT_TRUE(Form->Showing());
    Form->OnClose = nullptr;
    // The window message must take the same way as Close. With allow still true and no OnClose
    // handler, the form hides.
    SendMessageW(Form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(Form->Showing());
}

TEST_F(FormFixture, Release_FreesTheFormAfterPendingMessages)
{
    // A form of its own, because TearDown deletes the fixture's form and releasing that one would
    // free it twice.
    auto* other = new TForm(Application);
    bool destroyed = false;
    other->OnDestroy = [&](TObject*) { destroyed = true; };
    other->Show();
    other->Release();
    // Release must not free the form inside the call, since it may be called from one of the
    // form's own handlers; the form goes once messages are pumped.
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(PumpUntil([&] { return destroyed; }));
}

TEST_F(FormFixture, Menu_CommandFromTheMenuBarClicksTheItem)
{
    auto* menu = new TMainMenu(Form);
    auto* file = new TMenuItem(Form);
    file->SetCaption(L"&File");
    auto* open = new TMenuItem(Form);
    open->SetCaption(L"&Open");
    open->SetShortCut(ShortCut('O', ssCtrl));
    int clicks = 0;
    open->OnClick = [&](TObject*) { ++clicks; };
    file->Add(open);
    menu->Items()->Add(file);
    Form->SetBorderStyle(bsSingle);
    Form->SetMenu(menu);
    Form->Show();
    HMENU bar = GetMenu(Form->Handle());
    ASSERT_NE(bar, nullptr);
    // Only File stands on the bar; Open is inside its submenu and is not counted.
    EXPECT_EQ(GetMenuItemCount(bar), 1);
    // A zero high word and a zero last parameter are how Windows marks a command that comes from a
    // menu and not from an accelerator or a control.
    SendMessageW(Form->Handle(), WM_COMMAND, MAKEWPARAM(open->Command(), 0), 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ShortCutToText(open->ShortCut()), L"Ctrl+O");
}

TEST(MenuItems, RadioItemsOfOneGroupExcludeEachOther)
{
    TPopupMenu menu(nullptr);
    auto* a = new TMenuItem(nullptr);
    auto* b = new TMenuItem(nullptr);
    auto* c = new TMenuItem(nullptr);
    for (TMenuItem* i : {a, b, c}) {
        i->SetRadioItem(true);
        menu.Items()->Add(i);
    }
    // Puts c in group 1 while a and b stay together in the default group, so checking b clears a
    // and leaves c alone.
    c->SetGroupIndex(1);
    a->SetChecked(true);
    c->SetChecked(true);
    b->SetChecked(true);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    EXPECT_TRUE(c->Checked());
}

TEST(MenuItems, OwnerDrawItemsAreMeasuredAndDrawnByTheirEvents)
{
    TPopupMenu menu(nullptr);
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(L"Draw me");
    int measured = 0;
    TOwnerDrawState drawnState = 0;
    item->OnMeasureItem = [&](TObject*, TCanvas*, int& W, int& H) {
        ++measured;
        W = 123;
        H = 45;
    };
    item->OnAdvancedDrawItem = [&](TObject*, TCanvas* C, TRect R, TOwnerDrawState State) {
        // The extra bit marks that the handler ran; a plain state of 0 would look the same as
        // never having been drawn.
        drawnState = State | 0x10000;
        C->Brush()->SetColor(clRed);
        C->FillRect(R);
    };
    menu.Items()->Add(item);
    HMENU h = menu.Handle();
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_DATA;
    ASSERT_TRUE(GetMenuItemInfoW(h, 0, TRUE, &info));
    EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
    // Measure and draw messages name an item only by this data, so it has to lead back to the
    // object.
    TMenuItem* found = FindMenuItemByData(info.dwItemData);
    ASSERT_EQ(found, item);
    // The messages' structures are filled in by hand, so both events can be tested without opening
    // the menu.
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ODT_MENU;
    mis.itemData = info.dwItemData;
    found->MeasureItemFromMessage(mis);
    EXPECT_EQ(measured, 1);
    EXPECT_EQ(mis.itemWidth, 123u);
    EXPECT_EQ(mis.itemHeight, 45u);
    // Gives the item a device context to paint on whose pixels can be read back.
    TBitmap bmp(20, 20, pf32bit);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_MENU;
    dis.itemState = ODS_SELECTED;
    dis.hDC = bmp.Canvas()->Handle();
    dis.rcItem = RECT{0, 0, 20, 20};
    found->DrawItemFromMessage(dis);
    EXPECT_EQ(drawnState, TOwnerDrawState(odSelected | 0x10000));
    // A COLORREF keeps red in its lowest byte, so pure red reads 0x0000FF; the mask drops the top
    // byte, which holds no colour.
    EXPECT_EQ(GetPixel(bmp.Canvas()->Handle(), 5, 5) & 0xFFFFFF, 0x0000FFu);
}

TEST(MenuItems, FreedItemIsNoLongerFoundByItsData)
{
    auto* item = new TMenuItem(nullptr);
    // Taken as a number before the delete, since the lookup is repeated with it after the item is
    // gone.
    ULONG_PTR data = ULONG_PTR(item);
    EXPECT_EQ(FindMenuItemByData(data), item);
    delete item;
    EXPECT_EQ(FindMenuItemByData(data), nullptr);
}

TEST(ApplicationExceptions, ExceptionInAHandlerReachesOnExceptionAndTheLoopGoesOn)
{
    String caught;
    Application->OnException = [&](TObject*, const Exception& E) { caught = E.Message; };
    auto* form = new TForm(Application);
    form->SetBorderStyle(bsNone);
    auto* timer = new TTimer(form);
    timer->SetInterval(5);
    timer->SetOnTimer([&](TObject*) {
        // Stopped before the throw, as nothing after it would run and the timer would throw again
        // every 5 ms.
        timer->SetEnabled(false);
        throw EConvertError(L"bad value");
    });
    // That the wait comes back at all shows that the exception did not break out of the message
    // loop.
    EXPECT_TRUE(PumpUntil([&] { return !caught.empty(); }));
    EXPECT_EQ(caught, L"bad value");
    delete form;
    Application->OnException = nullptr;
}

TEST(Screen, ReportsDesktopWorkAreaAndForms)
{
    EXPECT_GT(Screen->Width(), 0);
    EXPECT_GT(Screen->Height(), 0);
    EXPECT_GE(Screen->MonitorCount(), 1);
    TRect work = Screen->WorkAreaRect();
    EXPECT_GT(work.Width(), 0);
    EXPECT_FALSE(Screen->MenuFont()->Name().empty());
    int before = Screen->FormCount();
    {
        // Counted as soon as it is constructed, without being shown, and until it is destroyed at
        // the end of the block.
        TForm form(nullptr);
        EXPECT_EQ(Screen->FormCount(), before + 1);
    }
    EXPECT_EQ(Screen->FormCount(), before);
}

TEST(ResourceLeaks, CreatingAndDestroyingFormsLeavesNoWindowsMenusOrGdiObjects)
{
    // Both lists collect handles over all the cycles. They are checked at the end, when every one
    // of them must be dead.
    std::vector<HGDIOBJ> gdi;
    std::vector<HMENU> menus;
    // Builds a form with several kinds of control, paints it and frees it, keeping the handles of
    // what was made on the way. With no owner given, the form is freed by its delete alone.
    auto cycle = [&] {
        auto* form = new TForm(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 200, 100);
        form->DoubleBuffered = true;
        auto* panel = new TPanel(form);
        panel->SetParent(form);
        panel->SetCaption(L"panel");
        auto* label = new TLabel(form);
        label->SetParent(panel);
        label->SetCaption(L"label");
        auto* button = new TButton(form);
        button->SetParent(panel);
        auto* edit = new TEdit(form);
        edit->SetParent(form);
        edit->SetColor(clYellow);
        auto* combo = new TComboBox(form);
        combo->SetParent(form);
        auto* timer = new TTimer(form);
        timer->SetOnTimer([](TObject*) {});
        auto* popup = new TPopupMenu(form);
        auto* item = new TMenuItem(form);
        item->SetCaption(L"x");
        popup->Items()->Add(item);
        // The menu is never opened, so its handle is asked for here to have a real menu to check
        // later.
        menus.push_back(popup->Handle());
        form->Show();
        form->Repaint();
        Application->ProcessMessages();
        gdi.push_back(form->Font()->Handle());
        gdi.push_back(label->Font()->Handle());
        HDC dc = GetDC(edit->Handle());
        // Asks for the background brush of the coloured edit, as Windows does before an edit is
        // painted, so that the brush is checked too.
        gdi.push_back(
            HGDIOBJ(SendMessageW(form->Handle(), WM_CTLCOLOREDIT, WPARAM(dc), LPARAM(edit->Handle()))));
        // A device context that is not given back would itself count as a leak.
        ReleaseDC(edit->Handle(), dc);
        delete form;
        // Handles what the destruction may have left in the message queue before anything is
        // counted.
        Application->ProcessMessages();
    };
    cycle(); // first use registers classes and fills caches
    HANDLE self = GetCurrentProcess();
    DWORD gdiBefore = GetGuiResources(self, GR_GDIOBJECTS);
    DWORD userBefore = GetGuiResources(self, GR_USEROBJECTS);
    int windowsBefore = ownwindows::ThreadWindowCount();
    // Three rounds, so one object lost per cycle adds 3 and goes over the slack of 2 allowed
    // below.
    for (int i = 0; i < 3; ++i)
        cycle();
    EXPECT_EQ(ownwindows::ThreadWindowCount(), windowsBefore);
    // The process-wide counters are the real check on Windows; Wine reports 0 for both.
    EXPECT_LE(GetGuiResources(self, GR_GDIOBJECTS), gdiBefore + 2);
    EXPECT_LE(GetGuiResources(self, GR_USEROBJECTS), userBefore + 2);
    for (HGDIOBJ h : gdi) {
        ASSERT_NE(h, nullptr);
        // GetObjectType returns 0 for a handle that no longer names a GDI object.
        EXPECT_EQ(GetObjectType(h), 0u) << "GDI object still alive";
    }
    for (HMENU m : menus)
        EXPECT_FALSE(IsMenu(m));
}
