// The pop-up panel opened by a real click on a speed button while an edit of the form has the focus, and
// closed by a real Escape or by Close (as the calculator's Set button calls it): the remembered edit gets
// the focus back only while it exists, whether it was freed by OnPopup, by OnClose or by a timer while the
// pop-up was open. Both heaps; keys and mouse come through the X display (xdotool).

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "framework/Buttons.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "framework/testing/BothHeaps.h"
#include "framework/tests/FreedInEvent.h"
#include "framework/tests/OwnWindows.h"
#include "framework/tests/gui/GuiInput.h"
#include "framework/tests/gui/GuiWait.h"
#include "framework/tests/gui/XKeys.h"
#include "styled_controls/RzPopup.h"
#include "styled_controls/tests/gui/PopupOpenStep.h"

using namespace popupopenstep;

namespace {

enum class TFreedBy { Nothing, OnPopup, OnClose, TimerWhileOpen };
enum class TClosedBy { Escape, Close };

const char* Name(TFreedBy F)
{
    static const char* const names[] = {"nothing freed", "OnPopup frees the edit", "OnClose frees the edit",
                                        "a timer frees the edit while open"};
    return names[int(F)];
}

void XClick(POINT Screen)
{
    xkeys::Xdotool("mousemove " + std::to_string(Screen.x) + " " + std::to_string(Screen.y) + " click 1");
}

struct TOutcome {
    bool Returned = false;
    bool Accepted = false;
    bool EditLives = false;
    bool FocusOnEdit = false;
    String Typed;
    LONG Faults = 0;
};

TOutcome RunCase(TFreedBy FreedBy, TClosedBy ClosedBy)
{
    TOutcome out;
    freedinevent::TNewFaults faults;
    auto* form = new TForm(Application);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 400, 300);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 150, 24);
    TEdit* editAlive = edit;
    auto* speed = new TSpeedButton(form);
    speed->SetParent(form);
    speed->SetBounds(200, 10, 60, 24);
    auto* panel = new TRzPopupPanel(form);
    panel->SetParent(form);
    auto* content = new TEdit(panel);
    content->SetParent(panel);
    content->SetBounds(0, 0, 90, 24);

    auto freeEdit = [&] {
        delete editAlive;
        editAlive = nullptr;
    };
    if (FreedBy == TFreedBy::OnPopup)
        panel->OnPopup = [&](TObject*) { freeEdit(); };
    if (FreedBy == TFreedBy::OnClose)
        panel->OnClose = [&](TObject*) { freeEdit(); };
    speed->OnClick = [&](TObject*) {
        OpenStep = [&] {
            if (FreedBy == TFreedBy::TimerWhileOpen)
                freeEdit();
            if (ClosedBy == TClosedBy::Escape)
                xkeys::Key("Escape");
            else
                panel->Close(nullptr);
        };
        SetTimer(nullptr, 0, 50, RunOpenStep);
        out.Accepted = panel->Popup(speed);
        out.Returned = true;
    };

    EXPECT_TRUE(gui::ShowInFront(form));
    edit->SetFocus();
    EXPECT_TRUE(xkeys::WaitForKeyboard(form->Handle()));
    POINT onButton = form->ClientToScreen(TPoint(230, 22));
    XClick(onButton);
    EXPECT_TRUE(guiwait::PumpUntil([&] { return out.Returned; })) << "the pop-up did not end";
    EXPECT_TRUE(guiwait::PumpUntil([&] { return !OpenPopupWindow(); }));
    out.EditLives = editAlive != nullptr;
    if (editAlive) {
        out.FocusOnEdit = guiwait::PumpUntil([&] { return GetFocus() == editAlive->Handle(); }, 5000);
        xkeys::Key("k");
        guiwait::PumpUntil([&] { return !editAlive->Text().empty(); }, 5000);
        out.Typed = editAlive->Text();
    }
    OpenStep = nullptr;
    delete form;
    gui::PumpFor(30);
    out.Faults = faults.Count();
    return out;
}

} // namespace

TEST(RzPopupPanelFreedGui, RememberedEditGetsTheFocusBackOnlyWhileItExists)
{
    for (TFreedBy freedBy :
         {TFreedBy::Nothing, TFreedBy::OnPopup, TFreedBy::OnClose, TFreedBy::TimerWhileOpen})
        for (TClosedBy closedBy : {TClosedBy::Escape, TClosedBy::Close}) {
            SCOPED_TRACE(Name(freedBy));
            SCOPED_TRACE(closedBy == TClosedBy::Escape ? "closed by Escape" : "closed by Close");
            OnBothHeaps([&] {
                const TOutcome out = RunCase(freedBy, closedBy);
                EXPECT_TRUE(out.Returned);
                EXPECT_EQ(out.Faults, 0);
                EXPECT_EQ(out.Accepted, closedBy == TClosedBy::Close);
                EXPECT_EQ(out.EditLives, freedBy == TFreedBy::Nothing);
                if (freedBy == TFreedBy::Nothing) {
                    EXPECT_TRUE(out.FocusOnEdit) << "the edit did not get the focus back";
                    EXPECT_EQ(out.Typed, L"k") << "the typing did not land in the edit";
                }
            });
        }
}
