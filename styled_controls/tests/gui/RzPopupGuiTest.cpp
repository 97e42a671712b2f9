// The calculator pop-up on a shown form: opened from the numeric edit's drop-down keys, driven by keys and
// clicks while its own loop runs, placed within the work area, and freed while open (alone, or with the
// edit or the form that holds it).

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "framework/Files.h"
#include "framework/Forms.h"
#include "framework/Imaging.h"
#include "framework/tests/FreedInEvent.h"
#include "framework/tests/OwnWindows.h"
#include "framework/tests/gui/GuiInput.h"
#include "framework/tests/gui/GuiWait.h"
#include "styled_controls/RzEdit.h"
#include "styled_controls/RzPopup.h"

namespace {

void Pump()
{
    for (int i = 0; i < 5; ++i)
        Application->ProcessMessages();
}

using guiwait::PumpUntil;

HWND OpenPopupWindow()
{
    HWND w = ownwindows::Find(L"TRzPopup");
    return w && IsWindowVisible(w) ? w : nullptr;
}

void PostKey(HWND Wnd, WORD Vk)
{
    UINT scan = MapVirtualKeyW(Vk, MAPVK_VK_TO_VSC);
    PostMessageW(Wnd, WM_KEYDOWN, Vk, LPARAM(1 | (scan << 16)));
    PostMessageW(Wnd, WM_KEYUP, Vk, LPARAM(1 | (scan << 16) | 0xC0000000));
}

// Runs Step inside the pop-up's own loop once its window shows (the test's code waits in that loop).
std::function<void(HWND)> PendingStep;
void CALLBACK RunStepWhenOpen(HWND, UINT, UINT_PTR Id, DWORD)
{
    HWND popup = OpenPopupWindow();
    if (!popup)
        return;
    KillTimer(nullptr, Id);
    auto step = std::move(PendingStep);
    PendingStep = nullptr;
    if (step)
        step(popup);
}
void WhenOpen(std::function<void(HWND)> Step)
{
    PendingStep = std::move(Step);
    SetTimer(nullptr, 0, 50, RunStepWhenOpen);
}

struct CalcForm : ::testing::Test {
    TForm* Form = nullptr;
    TRzNumericEdit* Edit = nullptr;
    int FormClicks = 0;
    void SetUp() override
    {
        Form = new TForm(Application);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(60, 60, 360, 300);
        Form->SetColor(clBtnFace);
        Form->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { ++FormClicks; };
        Edit = new TRzNumericEdit(Form);
        Edit->SetParent(Form);
        Edit->SetBounds(150, 10, 120, 21);
        Edit->SetCalculatorVisible(true);
        Form->Show();
        SetForegroundWindow(Form->Handle());
        Edit->SetFocus();
        Pump();
    }
    void TearDown() override
    {
        PendingStep = nullptr;
        delete Form;
        Pump();
    }
    // Opens the calculator with F4 and waits until the edit's drop-down has returned.
    void DropDown()
    {
        PostKey(Edit->Handle(), VK_F4);
        Pump();
    }
};

} // namespace

TEST_F(CalcForm, SetAfterAProductHandsTheResultToTheEdit)
{
    Edit->SetValue(3);
    RECT seen{};
    int darkPixels = 0;
    WhenOpen([&](HWND Popup) {
        GetWindowRect(Popup, &seen);
        RedrawWindow(Popup, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Application->ProcessMessages();
        gui::SaveScreen(L"RzCalculator_popup", TRect(Form->Left(), Form->Top(), Form->Left() + Form->Width(),
                                                     Form->Top() + Form->Height()));
        // The captions and the shown value are drawn: dark text pixels inside the pop-up.
        HDC screen = GetDC(nullptr);
        for (int y = seen.top; y < seen.bottom; ++y)
            for (int x = seen.left; x < seen.right; ++x) {
                COLORREF c = GetPixel(screen, x, y);
                darkPixels += GetRValue(c) < 60 && GetGValue(c) < 60 && GetBValue(c) < 60;
            }
        ReleaseDC(nullptr, screen);
        HWND keys = GetFocus() ? GetFocus() : Edit->Handle();
        for (WORD vk : {WORD('4'), WORD(VK_MULTIPLY), WORD('5'), WORD(VK_RETURN)})
            PostKey(keys, vk);
    });
    DropDown();
    ASSERT_NE(seen.right, 0) << "the calculator did not open";
    EXPECT_GT(darkPixels, 200);
    EXPECT_EQ(Edit->Value(), 20);
    EXPECT_EQ(Edit->Text(), L"20");
    // Under the edit, its right edge on the edit's right edge.
    RECT edit;
    GetWindowRect(Edit->Handle(), &edit);
    EXPECT_EQ(seen.top, edit.bottom);
    EXPECT_EQ(seen.right, edit.right);
    EXPECT_EQ(OpenPopupWindow(), nullptr);
    // The calculator went with its panel: the edit owns nothing of it any more.
    EXPECT_EQ(ownwindows::Find(L"TRzPopup"), nullptr);
}

TEST_F(CalcForm, EscapeCancelsAndTheValueStays)
{
    Edit->SetValue(7);
    bool opened = false;
    WhenOpen([&](HWND) {
        opened = true;
        HWND keys = GetFocus() ? GetFocus() : Edit->Handle();
        PostKey(keys, '9');
        PostKey(keys, VK_ESCAPE);
    });
    DropDown();
    ASSERT_TRUE(opened);
    EXPECT_EQ(Edit->Value(), 7);
    EXPECT_EQ(OpenPopupWindow(), nullptr);
}

TEST_F(CalcForm, ClickOutsideClosesWithoutReachingTheForm)
{
    Edit->SetValue(7);
    bool opened = false;
    WhenOpen([&](HWND) {
        opened = true;
        PostKey(Edit->Handle(), '9');
        PostMessageW(Form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 200));
        PostMessageW(Form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(10, 200));
    });
    DropDown();
    ASSERT_TRUE(opened);
    EXPECT_EQ(Edit->Value(), 7);
    EXPECT_EQ(FormClicks, 0) << "the click that closed the pop-up was consumed";
    EXPECT_EQ(OpenPopupWindow(), nullptr);
}

TEST_F(CalcForm, AnotherApplicationBecomingActiveCancels)
{
    Edit->SetValue(7);
    bool opened = false;
    WhenOpen([&](HWND Popup) {
        opened = true;
        SendMessageW(Popup, WM_ACTIVATEAPP, FALSE, 0);
    });
    DropDown();
    ASSERT_TRUE(opened);
    EXPECT_EQ(Edit->Value(), 7);
    EXPECT_EQ(OpenPopupWindow(), nullptr);
}

TEST_F(CalcForm, NearTheWorkAreasCornerItOpensAboveAndMovesLeft)
{
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    Form->SetBounds(work.right - 100, work.bottom - 60, 100, 60);
    Edit->SetBounds(40, 20, 120, 21);
    Pump();
    RECT seen{};
    WhenOpen([&](HWND Popup) {
        GetWindowRect(Popup, &seen);
        PostKey(Edit->Handle(), VK_ESCAPE);
    });
    DropDown();
    ASSERT_NE(seen.right, 0);
    RECT edit;
    GetWindowRect(Edit->Handle(), &edit);
    EXPECT_EQ(seen.bottom, edit.top) << "opens above the edit";
    EXPECT_EQ(seen.right, work.right) << "moved left into the work area";
}

TEST(RzPopupPanelGui, FreedWhileOpenEndsItsLoopAndLetsGoOfTheMouse)
{
    auto* form = new TForm(Application);
    form->SetBorderStyle(bsNone);
    form->SetBounds(60, 60, 300, 200);
    form->Show();
    auto* panel = new TRzPopupPanel(form);
    panel->SetParent(form);
    auto* calc = new TRzCalculator(panel);
    calc->SetParent(panel);
    calc->SetIsPopup(true);
    bool secondPopup = true;
    HWND calcWnd = nullptr;
    WhenOpen([&](HWND) {
        secondPopup = panel->Popup(form);
        // A button of the calculator is held down as the owner goes.
        calcWnd = calc->Handle();
        SetCapture(calcWnd);
        delete panel;
    });
    bool accepted = panel->Popup(form);
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(secondPopup) << "a second pop-up of an open panel is refused";
    EXPECT_EQ(OpenPopupWindow(), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(IsWindow(calcWnd));
    delete form;
    Pump();
}

TEST(RzPopupPanelGui, CloseAcceptsAndTheContentReturnsToThePanel)
{
    auto* form = new TForm(Application);
    form->SetBorderStyle(bsNone);
    form->SetBounds(60, 60, 300, 200);
    form->Show();
    auto* panel = new TRzPopupPanel(form);
    panel->SetParent(form);
    auto* calc = new TRzCalculator(panel);
    calc->SetParent(panel);
    int popups = 0, closes = 0;
    panel->OnPopup = [&](TObject*) { ++popups; };
    panel->OnClose = [&](TObject*) { ++closes; };
    TWinControl* parentWhileOpen = nullptr;
    WhenOpen([&](HWND) {
        parentWhileOpen = calc->Parent();
        EXPECT_TRUE(panel->Active());
        panel->Close(nullptr);
    });
    EXPECT_TRUE(panel->Popup(form));
    EXPECT_NE(parentWhileOpen, panel);
    EXPECT_EQ(calc->Parent(), panel);
    EXPECT_FALSE(panel->Active());
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(closes, 1);
    PumpUntil([] { return ownwindows::Find(L"TRzPopup") == nullptr; });
    EXPECT_EQ(ownwindows::Find(L"TRzPopup"), nullptr) << "the window frees itself on its close message";
    delete form;
    Pump();
}

TEST(RzNumericEditGui, CalculatorWhoseEditOrFormGoesWhileOpenEndsAndTouchesNothing)
{
    enum class TAfter { Escape, Enter, Click };
    for (bool filled : {true, false})
        for (bool byButton : {false, true})
            for (bool freeForm : {false, true})
                for (TAfter after : {TAfter::Escape, TAfter::Enter, TAfter::Click}) {
                    SCOPED_TRACE(std::string(filled ? "freed memory filled" : "ordinary heap") +
                                 (byButton ? ", opened by its button" : ", opened by F4") +
                                 (freeForm ? ", the form freed" : ", the edit freed") + ", then input " +
                                 std::to_string(int(after)));
                    std::unique_ptr<TFreedFillScope> fill(filled ? new TFreedFillScope : nullptr);
                    freedinevent::TFaultCount faults;
                    const LONG before = freedinevent::TFaultCount::Faults();
                    auto* form = new TForm(Application);
                    form->SetBorderStyle(bsNone);
                    form->SetBounds(60, 60, 360, 300);
                    auto* edit = new TRzNumericEdit(form);
                    edit->SetParent(form);
                    edit->SetBounds(150, 10, 120, 21);
                    edit->SetCalculatorVisible(true);
                    form->Show();
                    SetForegroundWindow(form->Handle());
                    edit->SetFocus();
                    Pump();
                    TFreeWatch formWatch(form);
                    bool stepRan = false;
                    WhenOpen([&](HWND Popup) {
                        RECT r;
                        GetWindowRect(Popup, &r);
                        if (freeForm)
                            delete form;
                        else
                            delete edit;
                        stepRan = true;
                        // The user goes on where the calculator was.
                        HWND target = GetFocus() ? GetFocus() : GetForegroundWindow();
                        if (after == TAfter::Escape)
                            PostKey(target, VK_ESCAPE);
                        else if (after == TAfter::Enter)
                            PostKey(target, VK_RETURN);
                        else if (HWND under = WindowFromPoint(POINT{r.left + 10, r.top + 10})) {
                            PostMessageW(under, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
                            PostMessageW(under, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
                        }
                    });
                    if (byButton) {
                        RECT w;
                        GetWindowRect(edit->Handle(), &w);
                        POINT onStrip{w.right - 4, (w.top + w.bottom) / 2};
                        SendMessageW(edit->Handle(), WM_NCHITTEST, 0, MAKELPARAM(onStrip.x, onStrip.y));
                        POINT client = onStrip;
                        ScreenToClient(edit->Handle(), &client);
                        PostMessageW(edit->Handle(), WM_LBUTTONDOWN, MK_LBUTTON,
                                     MAKELPARAM(client.x, client.y));
                        PostMessageW(edit->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
                    } else {
                        PostKey(edit->Handle(), VK_F4);
                    }
                    EXPECT_TRUE(PumpUntil([&] { return stepRan; }));
                    Pump();
                    EXPECT_EQ(freedinevent::TFaultCount::Faults(), before) << "a freed object was touched";
                    EXPECT_EQ(OpenPopupWindow(), nullptr);
                    EXPECT_EQ(GetCapture(), nullptr);
                    EXPECT_EQ(formWatch.Gone(), freeForm);
                    if (!formWatch.Gone()) {
                        EXPECT_EQ(form->ControlCount(), 0);
                        delete form;
                    }
                    PendingStep = nullptr;
                    Pump();
                }
}

TEST(RzNumericEditGui, CalculatorWhoseEditGoesLeavesTheKeyboardToTheForm)
{
    auto* form = new TForm(Application);
    std::unique_ptr<TForm> owned(form);
    form->SetBorderStyle(bsNone);
    form->SetBounds(60, 60, 360, 300);
    auto addEdit = [&](int Top) {
        auto* e = new TEdit(form);
        e->SetParent(form);
        e->SetBounds(10, Top, 120, 21);
        return e;
    };
    TEdit* before = addEdit(10);
    auto* edit = new TRzNumericEdit(form);
    edit->SetParent(form);
    edit->SetBounds(150, 10, 120, 21);
    edit->SetCalculatorVisible(true);
    TEdit* after = addEdit(60);
    form->Show();
    SetForegroundWindow(form->Handle());
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form->Handle(); }));
    edit->SetFocus();
    Pump();
    bool freed = false;
    WhenOpen([&](HWND) {
        delete edit;
        freed = true;
    });
    PostKey(edit->Handle(), VK_F4);
    ASSERT_TRUE(PumpUntil([&] { return freed && !OpenPopupWindow(); }));
    // The focus stays in the form, where Tab and typing go on.
    auto inForm = [&] {
        const HWND focus = GetFocus();
        return focus && (focus == form->Handle() || IsChild(form->Handle(), focus));
    };
    EXPECT_TRUE(PumpUntil(inForm, 2000)) << "the focus left the form";
    gui::Key(VK_TAB);
    gui::Key(VK_TAB, true);
    TWinControl* next = nullptr;
    EXPECT_TRUE(PumpUntil(
        [&] {
            next = TWinControl::FindControlHolding(GetFocus());
            return next == before || next == after;
        },
        5000))
        << "Tab went nowhere";
    gui::Type(L"7");
    ASSERT_TRUE(PumpUntil([&] { return before->Text() + after->Text() == L"7"; }, 5000))
        << "the typing was lost";
}
