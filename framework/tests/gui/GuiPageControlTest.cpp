// Drives the page control through its real tab control window: switching by code, by clicks on the tab
// strip, refusals, hidden tabs, layout and the life of its sheets.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <vector>

#include "framework/ComCtrls.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "framework/tests/OwnWindows.h"
#include "framework/tests/gui/GuiWait.h"

// The fixture builds a form with a three-sheet page control, and its tests switch pages by method
// calls, by sent messages or by real input. They then compare two views of the result: what the
// page control reports and what the native tab window answers to tab messages. Counting handlers
// for OnChanging and OnChange tell a switch by the user from one by code. The last test builds its
// own forms and compares window and resource counts. PrintTo makes a failed TRect comparison
// readable.
void PrintTo(const TRect& R, std::ostream* Out)
{
    *Out << "(" << R.left << ", " << R.top << ", " << R.right << ", " << R.bottom << ")";
}

namespace {

using guiwait::PumpUntil;

String WindowTabCaption(HWND Tabs, int Index)
{
    wchar_t buffer[128] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = buffer;
    item.cchTextMax = 128;
    if (!SendMessageW(Tabs, TCM_GETITEMW, WPARAM(Index), LPARAM(&item)))
        return L"<none>";
    // The control may point pszText at its own text instead of filling the buffer, so the pointer
    // is read back from the item.
    return item.pszText;
}

// Lists the strip from left to right. The count comes from the window too, so a sheet whose tab is
// hidden has no entry.
std::vector<String> WindowTabCaptions(HWND Tabs)
{
    std::vector<String> out;
    int n = int(SendMessageW(Tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
        out.push_back(WindowTabCaption(Tabs, i));
    return out;
}

// Gives the position on the strip, which differs from the page index once a tab is hidden, or -1
// when no tab is selected.
int SelectedTab(HWND Tabs)
{
    return int(SendMessageW(Tabs, TCM_GETCURSEL, 0, 0));
}

// A control without a window counts as not shown. IsWindowVisible also requires visible ancestors,
// so the form must be shown before a true result is possible.
bool WindowShown(TWinControl* C)
{
    return C->HandleAllocated() && IsWindowVisible(C->Handle());
}

struct PageControlFixture : ::testing::Test {
    TForm* Form = nullptr;
    TPageControl* Pages = nullptr;
    // Keeps the order of creation, not the page order: after SetPageIndex, Sheets[2] may be page
    // 0. A sheet deleted by a test stays here as a dangling pointer, so ExpectOnlyShown must not
    // be called after that.
    std::vector<TTabSheet*> Sheets;
    // Counts the questions, refused ones included, while Changes counts completed switches.
    int Changing = 0;
    int Changes = 0;
    // The answer the OnChanging handler gives; a test sets it to false to refuse a switch.
    bool Allow = true;

    void SetUp() override
    {
        // An exception that reaches Application->OnException fails the test with its message.
        Application->OnException = [](TObject*, const Exception& E) {
            ADD_FAILURE() << WideToUtf8(E.Message);
        };
        Form = new TForm(Application);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(50, 50, 400, 300);
        Pages = new TPageControl(Form);
        Pages->SetParent(Form);
        Pages->SetBounds(10, 10, 300, 200);
        for (const wchar_t* caption : {L"General", L"Rules", L"Updates"}) {
            auto* sheet = new TTabSheet(Form);
            sheet->SetCaption(caption);
            sheet->SetPageControl(Pages);
            Sheets.push_back(sheet);
        }
        // The handlers are attached after the sheets are added, so activating the first sheet
        // during setup cannot count as a change.
        Pages->OnChanging = [this](TObject*, bool& AllowChange) {
            ++Changing;
            AllowChange = Allow;
        };
        Pages->OnChange = [this](TObject*) { ++Changes; };
        Form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        // The form owns the page control and the sheets, so this frees them too. The exception
        // handler is cleared only afterwards, so it is still in place during destruction.
        delete Form;
        Application->OnException = nullptr;
    }

    // Fetched anew on each call, because owner drawing or a new tab height re-creates the window
    // and an old handle would be stale.
    HWND Tabs() { return Pages->Handle(); }

    // A left click in the middle of the tab, as the mouse delivers it to the tab control's window.
    void ClickTab(int TabIndex)
    {
        // TabIndex is a position on the strip, not a page index. The assertion below leaves only
        // ClickTab when it fails; the calling test goes on.
        TRect r = Pages->TabRect(TabIndex);
        ASSERT_FALSE(r.IsEmpty()) << "tab " << TabIndex << " has no rectangle";
        LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        // Sent straight to the window, so neither the cursor position nor the foreground window
        // matters.
        SendMessageW(Tabs(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(Tabs(), WM_LBUTTONUP, 0, at);
        Application->ProcessMessages();
    }

    // Passing nullptr expects all the sheets to be out of sight.
    void ExpectOnlyShown(TTabSheet* Active)
    {
        for (TTabSheet* s : Sheets)
            EXPECT_EQ(WindowShown(s), s == Active) << WideToUtf8(s->Caption());
    }
};

} // namespace

TEST_F(PageControlFixture, Pages_FirstSheetIsActiveAndTabsFollowThePageOrder)
{
    EXPECT_EQ(Pages->PageCount(), 3);
    EXPECT_EQ(Pages->Pages(2), Sheets[2]);
    EXPECT_THROW(Pages->Pages(3), EListError);
    EXPECT_THROW(Pages->Pages(-1), EListError);
    EXPECT_EQ(Pages->ActivePage(), Sheets[0]);
    EXPECT_EQ(WindowTabCaptions(Tabs()), (std::vector<String>{L"General", L"Rules", L"Updates"}));
    ExpectOnlyShown(Sheets[0]);

    // Moving the third sheet to the front gives Updates, General, Rules. General stays active, so
    // its index goes from 0 to 1.
    Sheets[2]->SetPageIndex(0);
    Sheets[1]->SetCaption(L"Trusted");
    EXPECT_EQ(WindowTabCaptions(Tabs()), (std::vector<String>{L"Updates", L"General", L"Trusted"}));
    EXPECT_EQ(Sheets[0]->PageIndex(), 1);
    EXPECT_EQ(Pages->ActivePageIndex(), 1);
    EXPECT_EQ(SelectedTab(Tabs()), 1) << "the selection follows the active page, not the old position";
}

TEST_F(PageControlFixture, ActivePage_ByCodeShowsOnlyThatSheetWithoutEvents)
{
    Pages->SetActivePage(Sheets[2]);
    EXPECT_EQ(Pages->ActivePage(), Sheets[2]);
    EXPECT_EQ(Pages->ActivePageIndex(), 2);
    EXPECT_EQ(Pages->TabIndex(), 2);
    EXPECT_EQ(SelectedTab(Tabs()), 2);
    ExpectOnlyShown(Sheets[2]);

    Pages->SetActivePageIndex(1);
    ExpectOnlyShown(Sheets[1]);
    EXPECT_EQ(SelectedTab(Tabs()), 1);
    // Neither switch by code asked OnChanging or fired OnChange.
    EXPECT_EQ(Changing, 0);
    EXPECT_EQ(Changes, 0);

    // -1 is a valid index that means no active page, whereas 3 is one past the last page and
    // throws.
    Pages->SetActivePageIndex(-1);
    EXPECT_EQ(Pages->ActivePage(), nullptr);
    EXPECT_EQ(SelectedTab(Tabs()), -1);
    ExpectOnlyShown(nullptr);
    EXPECT_THROW(Pages->SetActivePageIndex(3), EListError);

    TPageControl other(nullptr);
    TTabSheet stranger(nullptr);
    stranger.SetPageControl(&other);
    EXPECT_THROW(Pages->SetActivePage(&stranger), EInvalidOperation);
    // The rejected call leaves the state as it was, which is still no active page after the -1
    // above.
    EXPECT_EQ(Pages->ActivePage(), nullptr);
}

TEST_F(PageControlFixture, ClickOnTab_AsksOnChangingThenSwitchesAndFiresOnChange)
{
    ClickTab(2);
    EXPECT_EQ(Changing, 1);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Pages->ActivePage(), Sheets[2]);
    EXPECT_EQ(SelectedTab(Tabs()), 2);
    ExpectOnlyShown(Sheets[2]);

    ClickTab(2); // the selected tab again: nothing changes
    EXPECT_EQ(Changes, 1);
}

TEST_F(PageControlFixture, ClickOnTab_RefusedByOnChangingKeepsThePage)
{
    Allow = false;
    ClickTab(1);
    EXPECT_EQ(Changing, 1);
    EXPECT_EQ(Changes, 0);
    EXPECT_EQ(Pages->ActivePage(), Sheets[0]);
    EXPECT_EQ(SelectedTab(Tabs()), 0);
    ExpectOnlyShown(Sheets[0]);

    // Unlike SetActivePage, SelectNextPage goes through OnChanging, so the refusal holds here as
    // well.
    Pages->SelectNextPage(true);
    EXPECT_EQ(Pages->ActivePage(), Sheets[0]);
    Allow = true;
    Pages->SelectNextPage(false); // wraps around to the last page
    EXPECT_EQ(Pages->ActivePage(), Sheets[2]);
    // Only the last of the three attempts was allowed, hence a single change.
    EXPECT_EQ(Changes, 1);
}

TEST_F(PageControlFixture, ArrowKeyOnTheFocusedStrip_SwitchesLikeAClick)
{
    SetForegroundWindow(Form->Handle());
    Pages->SetFocus();
    SendMessageW(Tabs(), WM_KEYDOWN, VK_RIGHT, 0);
    SendMessageW(Tabs(), WM_KEYUP, VK_RIGHT, 0);
    Application->ProcessMessages();
    EXPECT_EQ(Changing, 1);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Pages->ActivePage(), Sheets[1]);
    ExpectOnlyShown(Sheets[1]);
}

TEST_F(PageControlFixture, RealMouseClick_SelectsTheTab)
{
    SetForegroundWindow(Form->Handle());
    TRect r = Pages->TabRect(1);
    // TabRect is relative to the page control, while SetCursorPos needs screen coordinates.
    TPoint p = Pages->ClientToScreen(TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    SetCursorPos(p.x, p.y);
    // The events carry no position, so the click lands wherever the cursor was just placed.
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(SendInput(2, input, sizeof(INPUT)), 2u);
    // SendInput only queues the click, so messages must be pumped until the switch has happened.
    EXPECT_TRUE(PumpUntil([&] { return Pages->ActivePage() == Sheets[1]; }));
    EXPECT_EQ(Changes, 1);
    ExpectOnlyShown(Sheets[1]);
}

TEST_F(PageControlFixture, HiddenTab_KeepsItsPageIndexButLeavesTheStrip)
{
    Sheets[1]->SetTabVisible(false);
    EXPECT_EQ(Pages->PageCount(), 3);
    EXPECT_EQ(Pages->Pages(1), Sheets[1]);
    EXPECT_EQ(Sheets[1]->PageIndex(), 1);
    // Page index and tab index part here: the third sheet keeps page 2 but moves to tab 1, since
    // the hidden one takes no place on the strip.
    EXPECT_EQ(Sheets[1]->TabIndex(), -1);
    EXPECT_EQ(Sheets[2]->TabIndex(), 1);
    EXPECT_EQ(WindowTabCaptions(Tabs()), (std::vector<String>{L"General", L"Updates"}));

    // The second tab now stands for the third sheet.
    ClickTab(1);
    EXPECT_EQ(Pages->ActivePage(), Sheets[2]);
    ExpectOnlyShown(Sheets[2]);
    // The last argument decides whether sheets without a tab are skipped: with true the search
    // from page 0 finds page 2, with false page 1.
    EXPECT_EQ(Pages->FindNextPage(Sheets[0], true, true), Sheets[2]);
    EXPECT_EQ(Pages->FindNextPage(Sheets[0], true, false), Sheets[1]);

    // A sheet without a tab can still be shown by code; the strip then selects nothing.
    Pages->SetActivePage(Sheets[1]);
    ExpectOnlyShown(Sheets[1]);
    EXPECT_EQ(Pages->TabIndex(), -1);
    EXPECT_EQ(SelectedTab(Tabs()), -1);

    Sheets[1]->SetTabVisible(true);
    EXPECT_EQ(WindowTabCaptions(Tabs()), (std::vector<String>{L"General", L"Rules", L"Updates"}));
    // The sheet was still active without its tab, so the returning tab is selected at once.
    EXPECT_EQ(SelectedTab(Tabs()), 1);
}

TEST_F(PageControlFixture, Sheets_FillTheDisplayAreaAndFollowResizes)
{
    // Checks the bounds the framework stores and the real window rectangle separately, as either
    // could be wrong while the other is right.
    auto expectFilled = [&](const char* when) {
        RECT display{0, 0, Pages->ClientWidth(), Pages->ClientHeight()};
        // With FALSE the message turns the whole client rectangle into the area left for the pages
        // below the tabs.
        SendMessageW(Tabs(), TCM_ADJUSTRECT, FALSE, LPARAM(&display));
        TRect tab = Pages->TabRect(0);
        EXPECT_GE(display.top, tab.bottom - 2) << when << ": the sheets start below the tabs";
        for (TTabSheet* s : Sheets) {
            EXPECT_EQ(s->BoundsRect(), TRect(display)) << when << " " << WideToUtf8(s->Caption());
            RECT w;
            GetWindowRect(s->Handle(), &w);
            // Converts both corners of the rectangle from screen to tab window coordinates, hence
            // the count of 2.
            MapWindowPoints(nullptr, Tabs(), reinterpret_cast<POINT*>(&w), 2);
            EXPECT_EQ(TRect(w), TRect(display)) << when << ": the window itself is in place";
        }
    };
    expectFilled("at first");
    Pages->SetAlign(alClient);
    Form->SetBounds(50, 50, 520, 410);
    Application->ProcessMessages();
    EXPECT_EQ(Pages->Width(), Form->ClientWidth());
    expectFilled("after the form grew");

    int before = Sheets[0]->Top();
    Pages->SetTabHeight(40);
    EXPECT_EQ(Pages->TabRect(0).Height(), 40);
    EXPECT_GT(Sheets[0]->Top(), before);
    expectFilled("with taller tabs");
    ExpectOnlyShown(Sheets[0]);
}

TEST_F(PageControlFixture, OwnerDraw_EachTabIsPaintedByOnDrawTab)
{
    struct Call {
        int Index;
        bool Active;
        TRect Rect;
    };
    std::vector<Call> calls;
    Pages->OnDrawTab = [&](TCustomTabControl* Control, int TabIndex, const TRect& Rect, bool Active) {
        EXPECT_EQ(Control, Pages);
        calls.push_back({TabIndex, Active, Rect});
        Control->Canvas()->Brush()->SetColor(Active ? clRed : clBlue);
        Control->Canvas()->FillRect(Rect);
    };
    Pages->SetOwnerDraw(true);
    Pages->SetActivePage(Sheets[1]);
    ExpectOnlyShown(Sheets[1]); // the window was re-created with its sheets
    EXPECT_EQ(WindowTabCaptions(Tabs()).size(), 3u);
    // Drops calls from earlier paints, so that only the redraw below can satisfy the checks.
    calls.clear();
    // RDW_UPDATENOW paints before the call returns, so no message pumping is needed before looking
    // at the calls.
    RedrawWindow(Tabs(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ASSERT_FALSE(calls.empty());
    for (int i = 0; i < 3; ++i) {
        auto it = std::find_if(calls.begin(), calls.end(), [i](const Call& c) { return c.Index == i; });
        ASSERT_NE(it, calls.end()) << "tab " << i << " was not drawn";
        EXPECT_EQ(it->Active, i == 1);
    }
    // What the handler painted is on screen.
    TRect r = Pages->TabRect(1);
    HDC dc = GetDC(Tabs());
    COLORREF pixel = GetPixel(dc, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ReleaseDC(Tabs(), dc);
    // The second tab is active, so the handler filled it with clRed; an inactive tab would be
    // blue.
    EXPECT_EQ(pixel, RGB(255, 0, 0));
}

TEST_F(PageControlFixture, RemovingTheActiveSheet_ActivatesAnotherOne)
{
    Pages->SetActivePage(Sheets[1]);
    delete Sheets[1];
    EXPECT_EQ(Pages->PageCount(), 2);
    // The following sheet takes over. It was page 2 and is now page 1, which is why tab 1 is
    // selected below.
    EXPECT_EQ(Pages->ActivePage(), Sheets[2]);
    EXPECT_EQ(WindowTabCaptions(Tabs()), (std::vector<String>{L"General", L"Updates"}));
    EXPECT_EQ(SelectedTab(Tabs()), 1);
    EXPECT_TRUE(WindowShown(Sheets[2]));

    // A sheet moved to another parent leaves the pages too.
    Sheets[2]->SetParent(Form);
    EXPECT_EQ(Sheets[2]->PageControl(), nullptr);
    // No sheet follows the one that left, so the choice falls back to the one before it.
    EXPECT_EQ(Pages->ActivePage(), Sheets[0]);
    EXPECT_EQ(WindowTabCaptions(Tabs()), (std::vector<String>{L"General"}));

    Sheets[0]->SetPageControl(nullptr);
    EXPECT_EQ(Pages->PageCount(), 0);
    EXPECT_EQ(Pages->ActivePage(), nullptr);
    Sheets[0]->SetPageControl(Pages);
    // A sheet added to an empty page control becomes active without being asked for, like the
    // first one in SetUp.
    EXPECT_EQ(Pages->ActivePage(), Sheets[0]);
    EXPECT_TRUE(WindowShown(Sheets[0]));
}

TEST_F(PageControlFixture, FocusInsideTheOldSheet_MovesToThePageControl)
{
    auto* edit = new TEdit(Form);
    edit->SetParent(Sheets[0]);
    SetForegroundWindow(Form->Handle());
    edit->SetFocus();
    // Without the focus inside the old sheet first, the check after the switch would prove
    // nothing.
    ASSERT_EQ(GetFocus(), edit->Handle());
    Pages->SetActivePage(Sheets[1]);
    EXPECT_EQ(GetFocus(), Pages->Handle());
}

TEST(PageControlResources, CreateAndDestroyCyclesLeaveNoWindowsOrGdiObjects)
{
    auto cycle = [] {
        auto* form = new TForm(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 300, 200);
        auto* pages = new TPageControl(form);
        pages->SetParent(form);
        pages->SetAlign(alClient);
        pages->SetOwnerDraw(true);
        for (int i = 0; i < 3; ++i) {
            auto* sheet = new TTabSheet(form);
            sheet->SetCaption(L"Sheet " + std::to_wstring(i));
            sheet->SetPageControl(pages);
            // Gives each sheet a child window, so the count also covers windows nested inside the
            // pages.
            auto* button = new TButton(form);
            button->SetParent(sheet);
        }
        form->Show();
        pages->SetActivePageIndex(2);
        pages->SetTabHeight(30); // re-creates the window with its sheets
        form->Repaint();
        Application->ProcessMessages();
        delete form;
        // Handles messages still queued after the form is gone, before anything is counted.
        Application->ProcessMessages();
    };
    cycle(); // registers the classes and fills the system's caches
    HANDLE self = GetCurrentProcess();
    DWORD gdiBefore = GetGuiResources(self, GR_GDIOBJECTS);
    DWORD userBefore = GetGuiResources(self, GR_USEROBJECTS);
    int windowsBefore = ownwindows::ThreadWindowCount();
    for (int i = 0; i < 3; ++i)
        cycle();
    EXPECT_EQ(ownwindows::ThreadWindowCount(), windowsBefore);
    // The process-wide counters are the real check on Windows; Wine reports 0 for both.
    EXPECT_LE(GetGuiResources(self, GR_GDIOBJECTS), gdiBefore + 2);
    // The allowance of 2 is smaller than the three cycles: one object leaked per cycle would add 3
    // and fail.
    EXPECT_LE(GetGuiResources(self, GR_USEROBJECTS), userBefore + 2);
}
