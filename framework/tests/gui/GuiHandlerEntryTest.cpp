// Handler code reached by real input on the roads beyond a control's messages: the application's hint
// (OnHint freeing what the mouse is over), a pop-up item and a message box that must give the keyboard
// back, the text part of an editable combo box, a control that hides itself as Tab brings the focus, and an
// owner-drawn status panel painted on the display, and a form whose first paint frees it.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "framework/ComCtrlsBars.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/WindowParking.h"
#include "framework/testing/BothHeaps.h"
#include "framework/tests/FreedInEvent.h"
#include "framework/tests/gui/ComboTextMouse.h"
#include "framework/tests/gui/GuiInput.h"
#include "framework/tests/gui/PopupItemKeyboard.h"

using freedinevent::TNewFaults;
using guiwait::MoveUntil;
using guiwait::PumpUntil;

namespace {

TForm* ShownForm(int Left, int Top, int Width = 300, int Height = 200)
{
    auto* form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(Left, Top, Width, Height);
    return form;
}

TEdit* EditOn(TWinControl* Parent, int Top)
{
    auto* e = new TEdit(Parent);
    e->SetParent(Parent);
    e->SetBounds(10, Top, 150, 24);
    return e;
}

POINT CentreOf(TControl* C)
{
    TPoint p = C->ClientToScreen(TPoint(C->Width() / 2, C->Height() / 2));
    return POINT{p.x, p.y};
}

// Counts OnException calls, reading each sender's class as a common handler does.
class TExceptionCount {
public:
    TExceptionCount()
    {
        Application->OnException = [this](TObject* Sender, const Exception&) {
            ++Count;
            if (Sender)
                (void)Sender->ClassName();
        };
    }
    ~TExceptionCount() { Application->OnException = nullptr; }
    TExceptionCount(const TExceptionCount&) = delete;
    TExceptionCount& operator=(const TExceptionCount&) = delete;
    int Count = 0;
};

} // namespace

// OnHint frees the control under the mouse, or its form, or raises; the mouse then moves over another
// control with a hint. Nothing freed is touched, and the hint machinery goes on.
TEST(GuiHandlerEntry, OnHintMayFreeTheControlUnderTheMouseOrItsForm)
{
    OnBothHeaps([] {
        for (int does : {0, 1, 2, 3}) { // ordinary, frees the control, frees the form, raises
            SCOPED_TRACE(does == 0   ? "ordinary"
                         : does == 1 ? "frees the control"
                         : does == 2 ? "frees the form"
                                     : "raises");
            TNewFaults faults;
            TExceptionCount exceptions;
            auto* other = ShownForm(420, 100);
            auto* safe = new TPanel(other);
            safe->SetParent(other);
            safe->SetBounds(20, 20, 200, 100);
            safe->Hint = L"Safe";
            safe->SetShowHint(true);
            auto* form = ShownForm(100, 100);
            auto* victim = new TPanel(form);
            victim->SetParent(form);
            victim->SetBounds(20, 20, 200, 100);
            victim->Hint = L"Victim";
            victim->SetShowHint(true);
            other->Show();
            form->Show();
            gui::PumpFor(50);
            TFreeWatch formWatch(form);
            TFreeWatch victimWatch(victim);
            int hints = 0;
            Application->OnHint = [&, does, form, victim](TObject*) {
                if (Application->Hint != L"Victim" || ++hints > 1)
                    return;
                if (does == 1)
                    delete victim;
                else if (does == 2)
                    delete form;
                else if (does == 3)
                    throw Exception(L"no hint");
            };
            EXPECT_TRUE(MoveUntil(CentreOf(victim), [&] { return hints > 0; }));
            bool safeHinted = false;
            Application->OnHint = [&](TObject*) { safeHinted = Application->Hint == L"Safe"; };
            EXPECT_TRUE(MoveUntil(CentreOf(safe), [&] { return safeHinted; }));
            Application->OnHint = nullptr;
            gui::PumpFor(100);
            EXPECT_EQ(faults.Count(), 0);
            EXPECT_EQ(victimWatch.Gone(), does == 1 || does == 2);
            EXPECT_EQ(formWatch.Gone(), does == 2);
            EXPECT_EQ(exceptions.Count, does == 3 ? 1 : 0);
            if (!formWatch.Gone())
                delete form;
            delete other;
            Application->CancelHint();
            gui::PumpFor(30);
        }
    });
}

// Shift+F10 in an edit, Down and Enter choose an item whose OnClick raises or does its work: OnException
// hears of the raise once, and the form stays in front with the keyboard in the edit.
TEST(GuiHandlerEntry, PopupItemThatRaisesGivesTheKeyboardBackToTheEdit)
{
    CheckPopupItemGivesTheKeyboardBackToTheEdit<TPopupMenu>();
}

// A click in a form that is not the main one shows Application->MessageBox (or raises, and the box that
// shows the exception comes): once Enter closes the box, the keys go to that form's edit again.
TEST(GuiHandlerEntry, MessageBoxGivesTheKeyboardBackToTheFormTheUserWasIn)
{
    for (bool raises : {false, true}) {
        SCOPED_TRACE(raises ? "exception box" : "message box");
        auto* form = ShownForm(100, 100);
        TEdit* edit = EditOn(form, 10);
        auto* button = new TButton(form);
        button->SetParent(form);
        button->SetBounds(10, 60, 80, 24);
        bool boxed = false;
        button->OnClick = [&boxed, raises](TObject*) {
            freedinevent::Soon([&boxed] {
                boxed = true;
                gui::Key(VK_RETURN);
                gui::Key(VK_RETURN, true);
            });
            if (raises)
                throw Exception(L"Something went wrong");
            Application->MessageBox(L"Done", L"Test", MB_OK);
        };
        ASSERT_TRUE(gui::ShowInFront(form));
        edit->SetFocus();
        gui::Click(button->Handle(), 10, 10);
        EXPECT_TRUE(PumpUntil([&] { return boxed; }));
        edit->SetFocus();
        EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form->Handle(); }));
        gui::Type(L"ok");
        EXPECT_TRUE(gui::InputHandled());
        EXPECT_EQ(edit->Text(), L"ok");
        freedinevent::PendingStep = nullptr;
        delete form;
        gui::PumpFor(30);
    }
}

// A left click on an editable combo box's text fires the box's OnMouseDown and OnMouseUp; a right click
// there opens the box's own pop-up menu.
TEST(GuiHandlerEntry, MouseOnAnEditableComboBoxsTextIsTheBoxs)
{
    CheckMouseOnEditableComboTextIsTheBoxs<TComboBox>(ShownForm(100, 100));
}

// Tab brings the focus to an edit that hides itself in its OnEnter: the focus moves on to the next
// control, where the keys typed next arrive; one that only enters keeps it.
TEST(GuiHandlerEntry, ControlThatHidesItselfInOnEnterPassesTheFocusOn)
{
    for (bool hides : {false, true}) {
        SCOPED_TRACE(hides ? "hides itself" : "ordinary");
        auto* form = ShownForm(100, 100);
        TEdit* first = EditOn(form, 10);
        TEdit* middle = EditOn(form, 40);
        TEdit* last = EditOn(form, 70);
        middle->OnEnter = [middle, hides](TObject*) {
            if (hides)
                middle->SetVisible(false);
        };
        ASSERT_TRUE(gui::ShowInFront(form));
        first->SetFocus();
        gui::Press(VK_TAB);
        gui::Type(L"ok");
        EXPECT_TRUE(gui::InputHandled());
        EXPECT_EQ((hides ? last : middle)->Text(), L"ok");
        delete form;
        gui::PumpFor(30);
    }
}

// A status bar shown on the display paints its owner-drawn panel from the system's own paint, through the
// parent's WM_DRAWITEM: OnDrawPanel does its work, frees the bar or its form, or raises, in a repaint the
// message loop brings (the form's first paint happens inside Show). Nothing freed is touched, a window freed
// mid-paint is destroyed once the paint is over, and after a raise (OnException once) the bar paints again.
TEST(GuiHandlerEntry, OwnerDrawnStatusPanelMayFreeItsBarOrItsFormOrRaise)
{
    constexpr COLORREF Ink = RGB(20, 180, 60);
    OnBothHeaps([&] {
        for (int does : {0, 1, 2, 3}) { // draws, frees the bar, frees the form, raises
            SCOPED_TRACE(does == 0   ? "draws"
                         : does == 1 ? "frees the bar"
                         : does == 2 ? "frees the form"
                                     : "raises");
            TNewFaults faults;
            TExceptionCount exceptions;
            auto* form = ShownForm(100, 100);
            auto* bar = new TStatusBar(form);
            bar->SetParent(form);
            bar->SetBounds(0, 170, 300, 30);
            bar->Panels()->Add()->SetWidth(100);
            bar->Panels()->Add()->SetStyle(psOwnerDraw);
            TFreeWatch formWatch(form);
            TFreeWatch barWatch(bar);
            int draws = 0;
            bool armed = false;
            bar->OnDrawPanel = [&draws, &armed, does, form, bar](TStatusBar* Sender, TStatusPanel*,
                                                                 const TRect& R) {
                HBRUSH brush = CreateSolidBrush(Ink);
                RECT r = R;
                FillRect(Sender->Canvas()->Handle(), &r, brush);
                DeleteObject(brush);
                ++draws;
                if (!armed)
                    return;
                armed = false;
                // Freeing the bar frees this handler too: nothing of it is read after the delete.
                if (does == 1)
                    delete bar;
                else if (does == 2)
                    delete form;
                else if (does == 3)
                    throw Exception(L"no ink");
            };
            form->Show();
            ASSERT_TRUE(PumpUntil([&] { return draws > 0; })) << "the system asked for the panel";
            armed = true;
            InvalidateRect(bar->Handle(), nullptr, TRUE);
            EXPECT_TRUE(PumpUntil([&] { return !armed; }));
            gui::PumpFor(50);
            EXPECT_EQ(faults.Count(), 0);
            EXPECT_EQ(barWatch.Gone(), does == 1 || does == 2);
            EXPECT_EQ(formWatch.Gone(), does == 2);
            EXPECT_EQ(exceptions.Count, does == 3 ? 1 : 0);
            EXPECT_TRUE(PumpUntil([] { return ParkedWindowCount() == 0; }));
            if (does == 0 || does == 3) {
                // What the handler draws reaches the display, after a raise as well.
                const int before = draws;
                InvalidateRect(bar->Handle(), nullptr, TRUE);
                EXPECT_TRUE(PumpUntil([&] { return draws > before; }));
                const TPoint p = bar->ClientToScreen(TPoint(150, bar->ClientHeight() / 2));
                const COLORREF seen = guiwait::PumpUntilSteady(
                    [&] {
                        HDC screen = GetDC(nullptr);
                        const COLORREF c = GetPixel(screen, p.x, p.y);
                        ReleaseDC(nullptr, screen);
                        return c;
                    },
                    [&](COLORREF C) { return C == Ink; });
                EXPECT_EQ(seen, Ink);
                EXPECT_EQ(exceptions.Count, does == 3 ? 1 : 0);
            }
            if (!formWatch.Gone())
                delete form;
            gui::PumpFor(30);
        }
    });
}

// A form's first paint runs inside Show: its OnPaint there draws, frees the form, or raises. Show touches
// nothing of a freed form, and a raise reaches OnException once with the form still shown.
TEST(GuiHandlerEntry, OnPaintInAFormsFirstPaintMayFreeTheFormOrRaise)
{
    OnBothHeaps([&] {
        for (int does : {0, 1, 2}) { // paints, frees the form, raises
            SCOPED_TRACE(does == 0 ? "paints" : does == 1 ? "frees the form" : "raises");
            TNewFaults faults;
            TExceptionCount exceptions;
            auto* form = ShownForm(120, 120);
            TFreeWatch formWatch(form);
            int painted = 0;
            form->OnPaint = [&painted, does, form](TObject*) {
                if (++painted > 1)
                    return;
                if (does == 1)
                    delete form;
                else if (does == 2)
                    throw Exception(L"no paint");
            };
            form->Show();
            EXPECT_TRUE(PumpUntil([&] { return painted > 0; }));
            gui::PumpFor(50);
            EXPECT_EQ(faults.Count(), 0);
            EXPECT_EQ(formWatch.Gone(), does == 1);
            EXPECT_EQ(exceptions.Count, does == 2 ? 1 : 0);
            EXPECT_TRUE(PumpUntil([] { return ParkedWindowCount() == 0; }));
            if (!formWatch.Gone()) {
                EXPECT_TRUE(IsWindowVisible(form->Handle()));
                delete form;
            }
            gui::PumpFor(30);
        }
    });
}
