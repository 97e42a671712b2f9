// What the application and a tray icon remember of a component across a call into handler code, and that
// component freed during the remembering: the control a hint is pending or asked for, and a tray icon's
// pop-up menu. Each beside its ordinary use (nothing freed), on both heaps. These move the real mouse or
// put an icon into the shell's tray, so they run with the serial gui tests.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/testing/BothHeaps.h"
#include "framework/tests/FreedInEvent.h"
#include "framework/tests/gui/GuiWait.h"

using namespace freedinevent;

namespace {

enum class TFreed { Nothing, ByHandler, ByTimer };

const char* Name(TFreed F)
{
    static const char* const names[] = {"nothing freed", "freed by a handler", "freed by a timer"};
    return names[int(F)];
}

// An edit that frees itself when the application asks it for its hint, as a control whose own hint
// handling lets the program drop it may.
class TSelfFreeingHintEdit : public TEdit {
public:
    using TEdit::TEdit;
    bool FreeOnHintShow = false;
    TSelfFreeingHintEdit** Slot = nullptr;

    void Dispatch(TMessage& M) override
    {
        if (M.Msg == CM_HINTSHOW && FreeOnHintShow) {
            TSelfFreeingHintEdit** slot = Slot;
            delete this;
            *slot = nullptr;
            // As a control that lets its hint show: only the freeing stops it.
            M.Result = 0;
            return;
        }
        TEdit::Dispatch(M);
    }
};

bool HintShows()
{
    THintWindow* w = Application->HintWindow();
    return w && w->HandleAllocated() && IsWindowVisible(w->Handle());
}

// The control a hint is pending for (its pause running) or asked for (its CM_HINTSHOW): the control
// freed by its own hint handling, or by a timer while the pause runs.
void ControlAHintIsFor(TForm* Form, TFreed How)
{
    auto* edit = new TSelfFreeingHintEdit(Form);
    TSelfFreeingHintEdit* alive = edit;
    edit->Slot = &alive;
    edit->SetParent(Form);
    edit->SetBounds(20, 20, 100, 24);
    edit->Hint = L"hint";
    edit->SetShowHint(true);
    edit->FreeOnHintShow = How == TFreed::ByHandler;
    const int pause = Application->HintPause;
    // The timer case frees the control while its pause still runs.
    Application->HintPause = How == TFreed::ByTimer ? 5000 : 50;
    ASSERT_TRUE(guiwait::MoveUntil({100 + 40, 100 + 30}, [&] {
        Application->DoMouseMoveForHint(Form->Handle());
        return Application->HintControl() == alive;
    }));
    if (How == TFreed::ByTimer) {
        bool done = false;
        Soon([&] {
            delete alive;
            alive = nullptr;
            done = true;
        });
        EXPECT_TRUE(guiwait::PumpUntil([&] { return done; }));
    }
    if (How == TFreed::Nothing)
        EXPECT_TRUE(guiwait::PumpUntil(HintShows)) << "no hint showed";
    else
        EXPECT_TRUE(guiwait::PumpUntil([&] { return !alive; }));
    // Past the pause: a freed control's hint never comes.
    guiwait::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(Application->HintControl(), alive);
    EXPECT_EQ(HintShows(), How == TFreed::Nothing);
    Application->CancelHint();
    Application->HintPause = pause;
    EXPECT_FALSE(HintShows());
}

// A tray icon's pop-up menu, which the icon's OnMouseUp may free before the menu would open.
void PopupMenuOfATrayIcon(TForm* Form, TFreed How)
{
    auto* tray = new TTrayIcon(Form);
    tray->Icon()->SetHandle(CopyIcon(LoadIconW(nullptr, IDI_APPLICATION)));
    TPopupMenu* menu = MenuWithAnItem(Form);
    tray->SetPopupMenu(menu);
    tray->SetVisible(true);
    int popups = 0, ups = 0;
    menu->OnPopup = [&](TObject*) {
        ++popups;
        Soon([] { EndMenu(); });
    };
    tray->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) {
        ++ups;
        if (How == TFreed::ByHandler) {
            delete menu;
            menu = nullptr;
        }
    };
    if (How == TFreed::ByTimer) {
        bool done = false;
        Soon([&] {
            delete menu;
            menu = nullptr;
            done = true;
        });
        EXPECT_TRUE(guiwait::PumpUntil([&] { return done; }));
    }
    SendMessageW(tray->WindowHandle(), CM_TRAYICON, tray->IconId(), WM_RBUTTONUP);
    Pump();
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(popups, How == TFreed::Nothing ? 1 : 0);
    EXPECT_EQ(tray->PopupMenu(), menu);
    PendingStep = nullptr;
    delete tray;
}

struct TRow {
    const char* Remembering;
    std::function<void(TForm* Form, TFreed How)> Run;
};

} // namespace

TEST(RememberedFreedGui, WhatTheHintAndATrayIconRememberReadsAsGoneOnceItsComponentWent)
{
    const TRow rows[] = {
        {"the control a hint is for", ControlAHintIsFor},
        {"a tray icon's pop-up menu", PopupMenuOfATrayIcon},
    };
    for (const TRow& row : rows)
        for (TFreed how : {TFreed::Nothing, TFreed::ByHandler, TFreed::ByTimer}) {
            SCOPED_TRACE(row.Remembering);
            SCOPED_TRACE(Name(how));
            OnBothHeaps([&] {
                TNewFaults faults;
                auto* form = new TForm(nullptr);
                form->SetBorderStyle(bsNone);
                form->SetBounds(100, 100, 300, 200);
                form->SetFormStyle(fsStayOnTop);
                form->Show();
                Pump();
                row.Run(form, how);
                delete form;
                Pump();
                EXPECT_EQ(faults.Count(), 0);
            });
        }
}
