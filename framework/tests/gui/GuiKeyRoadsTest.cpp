// Every road from the keyboard into a handler, typed on the real keyboard beside the click that runs the
// same handler: Enter (default button), Escape (cancel button), a main-menu shortcut, an Alt mnemonic, an
// arrow move, Ctrl+Tab (the page control's OnChanging, and the focused edit's OnExit). Each handler frees
// its control, its form or the page about to show, raises, or runs a nested message loop, on both heaps;
// a raise reaches the application's handler once and leaves a modal form open.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "framework/ComCtrls.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/testing/FreedFill.h"
#include "framework/tests/gui/GuiInput.h"

namespace {

using gui::Chord;
using gui::HoldsFocus;
using gui::PumpFor;
using gui::PumpUntil;

enum class TRoad { Enter, Escape, ShortCut, Mnemonic, Arrow, CtrlTab, CtrlTabExit };
enum class TFate { FreeControl, FreeForm, FreeNextPage, Raise, NestedLoop };

const char* Name(TRoad R)
{
    static const char* const names[] = {"Enter", "Escape", "ShortCut", "Mnemonic", "Arrow", "CtrlTab",
                                        "CtrlTabExit"};
    return names[int(R)];
}

const char* Name(TFate F)
{
    static const char* const names[] = {"FreesItsControl", "FreesItsForm", "FreesTheNextPage", "Raises",
                                        "RunsANestedLoop"};
    return names[int(F)];
}

void AwaitInput()
{
    EXPECT_TRUE(gui::InputHandled()) << "the keys never arrived";
}

// A key chord or a click put on the input queue without pumping: the loop that is to handle it (a
// dialog's own) does.
void QueueChord(const std::vector<WORD>& Held, WORD Vk)
{
    for (WORD m : Held)
        gui::Key(m);
    gui::Key(Vk);
    gui::Key(Vk, true);
    for (auto m = Held.rbegin(); m != Held.rend(); ++m)
        gui::Key(*m, true);
}

void QueueClick(TWinControl* C, int X, int Y)
{
    POINT p{X, Y};
    ClientToScreen(C->Handle(), &p);
    SetCursorPos(p.x, p.y);
    INPUT input[3] = {};
    for (INPUT& i : input)
        i.type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_MOVE;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(3, input, sizeof(INPUT));
}

// A modal form that a timer closes: the nested loop a handler may run.
void RunNestedLoop()
{
    TForm modal(nullptr);
    modal.SetBorderStyle(bsDialog);
    modal.SetBounds(500, 300, 120, 80);
    auto* timer = new TTimer(&modal);
    timer->SetInterval(50);
    timer->SetOnTimer([&](TObject*) { modal.SetModalResult(mrOk); });
    modal.ShowModal();
}

// A (the arrow's start) and B, the page control whose first page holds the edit, OK (default), Cancel,
// "&Go"; a main menu whose File/Open has Ctrl+O.
struct RoadForm {
    TForm* Form = nullptr;
    TButton* A = nullptr;
    TButton* B = nullptr;
    TPageControl* Pages = nullptr;
    TEdit* Edit = nullptr;
    TButton* Ok = nullptr;
    TButton* CancelButton = nullptr;
    TButton* Go = nullptr;
    TMenuItem* Open = nullptr;

    RoadForm()
    {
        Form = new TForm(Application);
        Form->SetBorderStyle(bsSingle);
        Form->SetBounds(60, 60, 460, 330);
        auto* menu = new TMainMenu(Form);
        auto* file = new TMenuItem(Form);
        file->SetCaption(L"&File");
        Open = new TMenuItem(Form);
        Open->SetCaption(L"&Open");
        Open->SetShortCut(ShortCut('O', ssCtrl));
        file->Add(Open);
        menu->Items()->Add(file);
        Form->SetMenu(menu);
        A = AddButton(L"A", 10);
        B = AddButton(L"B", 40);
        Pages = new TPageControl(Form);
        Pages->SetParent(Form);
        Pages->SetBounds(150, 10, 290, 200);
        for (const wchar_t* caption : {L"One", L"Two", L"Three"}) {
            auto* sheet = new TTabSheet(Form);
            sheet->SetCaption(caption);
            sheet->SetPageControl(Pages);
        }
        Edit = new TEdit(Form);
        Edit->SetParent(Pages->Pages(0));
        Edit->SetBounds(10, 10, 120, 21);
        Ok = AddButton(L"OK", 160);
        Ok->SetDefault(true);
        CancelButton = AddButton(L"Cancel", 190);
        CancelButton->Cancel = true;
        Go = AddButton(L"&Go", 220);
    }
    TButton* AddButton(const wchar_t* Caption, int Top)
    {
        auto* button = new TButton(Form);
        button->SetParent(Form);
        button->SetCaption(Caption);
        button->SetBounds(10, Top, 80, 25);
        return button;
    }
    // Where the road starts: the arrow from A, every other key from the edit.
    TWinControl* Start(TRoad Road) { return Road == TRoad::Arrow ? static_cast<TWinControl*>(A) : Edit; }
    // The control a road's handler belongs to, which FreeControl frees.
    TComponent* Victim(TRoad Road)
    {
        switch (Road) {
        case TRoad::Enter:
            return Ok;
        case TRoad::Escape:
            return CancelButton;
        case TRoad::ShortCut:
            return Open;
        case TRoad::Mnemonic:
            return Go;
        case TRoad::Arrow:
            return B;
        default:
            return Pages;
        }
    }
    // Hooks Handler where the road runs it.
    void Hook(TRoad Road, const std::function<void()>& Handler)
    {
        auto notify = [Handler](TObject*) { Handler(); };
        switch (Road) {
        case TRoad::Enter:
            Ok->OnClick = notify;
            break;
        case TRoad::Escape:
            CancelButton->OnClick = notify;
            break;
        case TRoad::ShortCut:
            Open->OnClick = notify;
            break;
        case TRoad::Mnemonic:
            Go->OnClick = notify;
            break;
        case TRoad::Arrow:
            B->OnEnter = notify;
            break;
        case TRoad::CtrlTab:
            Pages->OnChanging = [Handler](TObject*, bool&) { Handler(); };
            break;
        case TRoad::CtrlTabExit:
            Edit->OnExit = notify;
            break;
        }
    }
    void TypeKey(TRoad Road)
    {
        switch (Road) {
        case TRoad::Enter:
            QueueChord({}, VK_RETURN);
            break;
        case TRoad::Escape:
            QueueChord({}, VK_ESCAPE);
            break;
        case TRoad::ShortCut:
            QueueChord({VK_CONTROL}, 'O');
            break;
        case TRoad::Mnemonic:
            QueueChord({VK_MENU}, 'G');
            break;
        case TRoad::Arrow:
            QueueChord({}, VK_DOWN);
            break;
        case TRoad::CtrlTab:
        case TRoad::CtrlTabExit:
            QueueChord({VK_CONTROL}, VK_TAB);
            break;
        }
    }
    // The ordinary road to the same handler: a click on the button, the control or the tab; the menu's
    // command as its window receives it.
    void Click(TRoad Road)
    {
        auto clickOn = [](TWinControl* C) { QueueClick(C, C->Width() / 2, C->Height() / 2); };
        switch (Road) {
        case TRoad::Enter:
            clickOn(Ok);
            break;
        case TRoad::Escape:
            clickOn(CancelButton);
            break;
        case TRoad::ShortCut:
            PostMessageW(Form->Handle(), WM_COMMAND, Open->Command(), 0);
            break;
        case TRoad::Mnemonic:
            clickOn(Go);
            break;
        case TRoad::Arrow:
            clickOn(B);
            break;
        case TRoad::CtrlTab:
        case TRoad::CtrlTabExit: {
            const TRect r = Pages->TabRect(1);
            QueueClick(Pages, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
            break;
        }
        }
    }
};

struct RoadCase {
    TRoad Road;
    TFate Fate;
    bool ByClick;
};

void PrintTo(const RoadCase& C, std::ostream* Out)
{
    *Out << Name(C.Road) << " " << Name(C.Fate) << (C.ByClick ? " by click" : " by key");
}

std::vector<RoadCase> RoadCases()
{
    std::vector<RoadCase> cases;
    for (TRoad road : {TRoad::Enter, TRoad::Escape, TRoad::ShortCut, TRoad::Mnemonic, TRoad::Arrow,
                       TRoad::CtrlTab, TRoad::CtrlTabExit})
        for (TFate fate :
             {TFate::FreeControl, TFate::FreeForm, TFate::FreeNextPage, TFate::Raise, TFate::NestedLoop})
            for (bool byClick : {false, true})
                if (fate != TFate::FreeNextPage || road == TRoad::CtrlTab || road == TRoad::CtrlTabExit)
                    cases.push_back({road, fate, byClick});
    return cases;
}

struct KeyRoad : ::testing::TestWithParam<RoadCase> {
    void TearDown() override { Application->OnException = nullptr; }
};

} // namespace

TEST_P(KeyRoad, HandlerThatFreesRaisesOrLoopsLeavesTheProgramRunning)
{
    const RoadCase c = GetParam();
    for (bool filled : {true, false}) {
        SCOPED_TRACE(filled ? "freed memory filled" : "ordinary heap");
        std::unique_ptr<TFreedFillScope> fill(filled ? new TFreedFillScope : nullptr);
        int raised = 0, runs = 0;
        Application->OnException = [&](TObject*, const Exception& E) {
            ++raised;
            EXPECT_EQ(E.Message, L"refused");
        };
        RoadForm f;
        TFreeWatch form(f.Form);
        TTabSheet* next = f.Pages->Pages(1);
        TFreeWatch victim(c.Fate == TFate::FreeNextPage ? next : c.Fate == TFate::FreeForm ? f.Form
                                                                                            : f.Victim(c.Road));
        f.Hook(c.Road, [&] {
            if (runs++ > 0)
                return;
            switch (c.Fate) {
            case TFate::FreeControl:
                delete f.Victim(c.Road);
                break;
            case TFate::FreeForm:
                delete f.Form;
                break;
            case TFate::FreeNextPage:
                delete next;
                break;
            case TFate::Raise:
                throw Exception(L"refused");
            case TFate::NestedLoop:
                RunNestedLoop();
                break;
            }
        });
        ASSERT_TRUE(gui::ShowInFront(f.Form));
        TWinControl* start = f.Start(c.Road);
        start->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return HoldsFocus(start); }));
        if (c.ByClick)
            f.Click(c.Road);
        else
            f.TypeKey(c.Road);
        EXPECT_TRUE(PumpUntil([&] { return runs > 0; })) << "the handler never ran";
        // With the form gone the marker key would go to whatever window is in front.
        if (form.Gone())
            PumpFor(100);
        else
            AwaitInput();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(raised, c.Fate == TFate::Raise ? 1 : 0);
        const bool freed = c.Fate == TFate::FreeControl || c.Fate == TFate::FreeForm ||
                           c.Fate == TFate::FreeNextPage;
        EXPECT_EQ(victim.Gone(), freed);
        if (c.Fate == TFate::Raise || c.Fate == TFate::NestedLoop) {
            ASSERT_FALSE(form.Gone());
            EXPECT_TRUE(IsWindowVisible(f.Form->Handle())) << "the form went with its handler";
        }
        if (!form.Gone()) {
            // The form still takes keys: Tab moves the focus from wherever it is left.
            ASSERT_TRUE(gui::ShowInFront(f.Form));
            Chord({}, VK_TAB);
            AwaitInput();
            HWND focus = GetFocus();
            EXPECT_TRUE(focus && (focus == f.Form->Handle() || IsChild(f.Form->Handle(), focus)));
            delete f.Form;
        }
        PumpFor(20);
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, KeyRoad, ::testing::ValuesIn(RoadCases()),
                         [](const ::testing::TestParamInfo<RoadCase>& I) {
                             return std::string(Name(I.param.Road)) + Name(I.param.Fate) +
                                    (I.param.ByClick ? "ByClick" : "ByKey");
                         });

namespace {

struct ModalCase {
    TRoad Road;
    bool ByClick;
};

void PrintTo(const ModalCase& C, std::ostream* Out)
{
    *Out << Name(C.Road) << (C.ByClick ? " by click" : " by key");
}

struct ModalRaise : ::testing::TestWithParam<ModalCase> {
    void TearDown() override { Application->OnException = nullptr; }
};

} // namespace

// The handler refuses as a validation does; the OK and Cancel buttons carry modal results, which a refusal
// must not hand to the caller.
TEST_P(ModalRaise, TheErrorIsShownOnceAndTheDialogStays)
{
    const ModalCase c = GetParam();
    int raised = 0, runs = 0;
    Application->OnException = [&](TObject*, const Exception&) { ++raised; };
    RoadForm f;
    f.Ok->ModalResult = mrOk;
    f.CancelButton->ModalResult = mrCancel;
    f.Hook(c.Road, [&] {
        ++runs;
        throw Exception(L"refused");
    });
    // The test runs inside the dialog's own loop, a step per tick.
    auto* timer = new TTimer(f.Form);
    timer->SetInterval(30);
    int step = 0;
    bool stayed = false;
    const ULONGLONG deadline = GetTickCount64() + 30000;
    timer->SetOnTimer([&](TObject*) {
        if (step == 0) {
            SetForegroundWindow(f.Form->Handle());
            if (GetForegroundWindow() != f.Form->Handle())
                return;
            TWinControl* start = f.Start(c.Road);
            start->SetFocus();
            if (!HoldsFocus(start))
                return;
            step = 1;
            if (c.ByClick)
                f.Click(c.Road);
            else
                f.TypeKey(c.Road);
            return;
        }
        if (raised > 0 || GetTickCount64() > deadline) {
            stayed = IsWindowVisible(f.Form->Handle()) && f.Form->ModalResult() == mrNone;
            f.Form->SetModalResult(mrYes);
        }
    });
    TModalResult result = mrNone;
    EXPECT_NO_THROW(result = f.Form->ShowModal());
    EXPECT_EQ(result, mrYes) << "the dialog closed with the refused button's result";
    EXPECT_TRUE(stayed);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(raised, 1);
    delete f.Form;
    PumpFor(20);
}

INSTANTIATE_TEST_SUITE_P(Roads, ModalRaise,
                         ::testing::Values(ModalCase{TRoad::Enter, false}, ModalCase{TRoad::Enter, true},
                                           ModalCase{TRoad::Escape, false}, ModalCase{TRoad::Escape, true},
                                           ModalCase{TRoad::ShortCut, false}, ModalCase{TRoad::ShortCut, true},
                                           ModalCase{TRoad::Mnemonic, false}, ModalCase{TRoad::Mnemonic, true},
                                           ModalCase{TRoad::CtrlTab, false}, ModalCase{TRoad::CtrlTab, true}),
                         [](const ::testing::TestParamInfo<ModalCase>& I) {
                             return std::string(Name(I.param.Road)) + (I.param.ByClick ? "ByClick" : "ByKey");
                         });

TEST(KeyRoadOutsideModal, RaiseNeverLeavesProcessMessages)
{
    int raised = 0;
    Application->OnException = [&](TObject*, const Exception&) { ++raised; };
    RoadForm f;
    f.Hook(TRoad::Enter, [] { throw Exception(L"refused"); });
    ASSERT_TRUE(gui::ShowInFront(f.Form));
    f.Edit->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return HoldsFocus(f.Edit); }));
    Chord({}, VK_RETURN);
    EXPECT_NO_THROW(PumpUntil([&] { return raised > 0; }));
    EXPECT_EQ(raised, 1);
    delete f.Form;
    Application->OnException = nullptr;
}
