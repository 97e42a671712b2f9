// The keyboard after a close, typed on the display itself: a modal form closed by Escape, Enter or a click on
// a button, or hidden or freed by its own handler, Application->MessageBox from a secondary form beside a
// hidden, shown or absent main form or over a modal form a timer hides, and a pop-up menu's item, also in a
// modal form opened from another. After each the next key typed must land in the control the user was in, or
// in the next one when that control was freed meanwhile.

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <string>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/testing/FreedFill.h"
#include "framework/tests/FreedInEvent.h"
#include "framework/tests/gui/GuiInput.h"
#include "framework/tests/gui/KeysAfterClose.h"
#include "framework/tests/gui/XKeys.h"

using guiwait::PumpUntil;
using keysafterclose::TTrayWindow;
using keysafterclose::TUserForm;

namespace {

// The window of this thread the system has activated (a message box, a modal form, a menu's loop owner).
HWND ActiveNow()
{
    GUITHREADINFO g{};
    g.cbSize = sizeof(g);
    return GetGUIThreadInfo(GetCurrentThreadId(), &g) ? g.hwndActive : nullptr;
}

} // namespace

// A modal form opened from the user's edit closes by Escape (its Cancel button), by Enter (its default
// button) and by a click on a button; the key typed next reaches the edit.
TEST(GuiKeysAfterClose, ModalFormGivesTheKeysBackToTheEdit)
{
    TTrayWindow tray;
    enum TClose { ByEscape, ByEnter, ByClick };
    for (TClose how : {ByEscape, ByEnter, ByClick}) {
        SCOPED_TRACE(how == ByEscape ? "Escape" : how == ByEnter ? "Enter" : "click");
        TUserForm user;
        ASSERT_TRUE(user.Ready());
        std::unique_ptr<TForm> modal(new TForm(nullptr));
        modal->SetBorderStyle(bsNone);
        modal->SetBounds(160, 160, 240, 120);
        auto button = [&](int Left, TModalResult Result) {
            auto* b = new TButton(modal.get());
            b->SetParent(modal.get());
            b->SetBounds(Left, 60, 70, 25);
            b->ModalResult = Result;
            return b;
        };
        auto* edit = new TEdit(modal.get());
        edit->SetParent(modal.get());
        edit->SetBounds(10, 10, 150, 24);
        button(10, mrOk)->SetDefault(true);
        button(90, mrCancel)->Cancel = true;
        TButton* retry = button(170, mrRetry);
        bool typed = false;
        freedinevent::Soon([&] {
            xkeys::WaitForKeyboard(modal->Handle());
            if (how == ByClick) {
                const TPoint p = retry->ClientToScreen(TPoint(10, 10));
                xkeys::Xdotool("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1");
            } else {
                xkeys::Key(how == ByEscape ? "Escape" : "Return");
            }
            typed = true;
        });
        const TModalResult result = modal->ShowModal();
        EXPECT_TRUE(typed);
        EXPECT_EQ(result, how == ByEscape ? mrCancel : how == ByEnter ? mrOk : mrRetry);
        EXPECT_TRUE(user.TypedKeyLands());
        freedinevent::PendingStep = nullptr;
    }
}

// The Cancel button that Escape presses hides the modal form itself before it ends the loop (as the program's
// dialogs do), hides it behind the framework's back, hides it and shows it again, or frees it. The user's
// form has the activation from the moment the modal form goes out of sight, so the system hands it to no
// other program's window (whose process would take the display's keyboard a moment later); a form shown again
// is modal again; the key typed after the close reaches the edit.
TEST(GuiKeysAfterClose, ModalFormHiddenByItsHandlerGivesTheKeysBack)
{
    TTrayWindow tray;
    enum TRoad { Hide, HideBehindTheFramework, HideAndShowAgain, Free };
    for (TRoad road : {Hide, HideBehindTheFramework, HideAndShowAgain, Free}) {
        SCOPED_TRACE(road == Hide                     ? "hidden"
                     : road == HideBehindTheFramework ? "hidden by SetWindowPos"
                     : road == HideAndShowAgain       ? "hidden and shown again"
                                                      : "freed");
        TUserForm user;
        ASSERT_TRUE(user.Ready());
        std::unique_ptr<TForm> modal(new TForm(nullptr));
        modal->SetBorderStyle(bsNone);
        modal->SetBounds(160, 160, 240, 120);
        auto* cancel = new TButton(modal.get());
        cancel->SetParent(modal.get());
        cancel->SetBounds(90, 60, 70, 25);
        cancel->Cancel = true;
        HWND foregroundAfterHide = nullptr;
        bool userEnabledWhileShownAgain = true;
        cancel->OnClick = [&](TObject*) {
            if (road == Free) {
                modal.release()->Release();
                return;
            }
            if (road == HideBehindTheFramework)
                SetWindowPos(modal->Handle(), nullptr, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
            else
                modal->Hide();
            foregroundAfterHide = GetForegroundWindow();
            if (road == HideAndShowAgain) {
                modal->Show();
                userEnabledWhileShownAgain = IsWindowEnabled(user.Form->Handle());
            }
            modal->SetModalResult(mrCancel);
        };
        freedinevent::Soon([&] {
            xkeys::WaitForKeyboard(modal->Handle());
            xkeys::Key("Escape");
        });
        EXPECT_EQ(modal ? modal->ShowModal() : mrNone, mrCancel);
        if (road != Free) {
            EXPECT_EQ(foregroundAfterHide, user.Form->Handle());
        }
        if (road == HideAndShowAgain) {
            EXPECT_FALSE(userEnabledWhileShownAgain);
        }
        EXPECT_TRUE(IsWindowEnabled(user.Form->Handle()));
        EXPECT_EQ(GetActiveWindow(), user.Form->Handle());
        EXPECT_TRUE(user.TypedKeyLands());
        freedinevent::PendingStep = nullptr;
    }
}

// Application->MessageBox shown from a secondary form while the main form is hidden (a tray program), shown,
// or there is none: once Enter closes the box, the key typed next reaches the secondary form's edit.
TEST(GuiKeysAfterClose, MessageBoxGivesTheKeysBackToTheSecondaryForm)
{
    TTrayWindow tray;
    enum TMain { Hidden, Shown, Absent };
    for (TMain main : {Hidden, Shown, Absent}) {
        SCOPED_TRACE(main == Hidden  ? "main form hidden"
                     : main == Shown ? "main form shown"
                                     : "no main form");
        TUserForm mainForm(500);
        if (main != Absent)
            Application->SetMainForm(mainForm.Form.get());
        if (main == Shown)
            mainForm.Form->Show();
        TUserForm user;
        ASSERT_TRUE(user.Ready());
        bool typed = false;
        freedinevent::Soon([&] {
            const HWND box = ActiveNow();
            xkeys::WaitForKeyboard(box);
            xkeys::Key("Return");
            typed = true;
        });
        EXPECT_EQ(Application->MessageBox(L"Done", L"Keys", MB_OK), IDOK);
        EXPECT_TRUE(typed);
        EXPECT_EQ(GetActiveWindow(), user.Form->Handle());
        EXPECT_TRUE(user.TypedKeyLands());
        Application->SetMainForm(nullptr);
        freedinevent::PendingStep = nullptr;
    }
}

// Shift+F10 in the edit opens its pop-up menu; Down and Enter choose an item that does its work or raises.
// The key typed next reaches the edit.
TEST(GuiKeysAfterClose, PopupMenuItemGivesTheKeysBackToTheEdit)
{
    TTrayWindow tray;
    for (bool raises : {false, true}) {
        SCOPED_TRACE(raises ? "raising item" : "ordinary item");
        Application->OnException = [](TObject*, const Exception&) {};
        TUserForm user;
        TPopupMenu* menu = freedinevent::MenuWithAnItem(user.Form.get());
        user.Edit->SetPopupMenu(menu);
        int clicked = 0;
        menu->Items()->Items(0)->OnClick = [&clicked, raises](TObject*) {
            ++clicked;
            if (raises)
                throw Exception(L"item failed");
        };
        menu->OnPopup = [&](TObject*) { freedinevent::Soon([] { xkeys::Key("Down Return"); }); };
        ASSERT_TRUE(user.Ready());
        xkeys::Key("shift+F10");
        EXPECT_TRUE(PumpUntil([&] { return clicked == 1; }));
        EXPECT_TRUE(user.TypedKeyLands());
        Application->OnException = nullptr;
        freedinevent::PendingStep = nullptr;
    }
}

// A pop-up menu of the framework's in a modal form opened from another modal form, whichever was made first:
// after an item or Escape the keys go back to the inner form, not to the outer one that waits disabled.
TEST(GuiKeysAfterClose, PopupMenuInNestedModalFormGivesTheKeysBackToTheInnerForm)
{
    keysafterclose::CheckMenuInNestedModalGivesTheKeyboardBack<TPopupMenu>();
}

// A modal form's button shows Application->MessageBox; a timer hides the form while the box is open, or
// leaves it alone. The box keeps the keyboard (Enter typed on the display answers it), and once the loop ends
// the keys land in the edit of the form the user started from; with the form left shown they land in the
// modal form's edit as the box closes. On the plain heap and with freed memory filled.
TEST(GuiKeysAfterClose, MessageBoxKeepsTheKeysWhileItsModalFormIsHidden)
{
    TTrayWindow tray;
    for (bool filled : {false, true})
        for (bool hidden : {false, true}) {
            SCOPED_TRACE(std::string(filled ? "freed memory filled, " : "plain heap, ") +
                         (hidden ? "modal form hidden by a timer" : "modal form left shown"));
            std::unique_ptr<TFreedFillScope> fill(filled ? new TFreedFillScope : nullptr);
            TUserForm user;
            ASSERT_TRUE(user.Ready());
            TUserForm dialog(160);
            dialog.Form->SetActiveControl(dialog.Edit);
            int answer = 0;
            bool boxHadKeyboard = false, answered = false, dialogLands = false, dialogEnabled = false;
            HWND box = nullptr;
            keysafterclose::Later([&] {
                // Inside the modal form's loop, as its button's click would run.
                xkeys::WaitForKeyboard(dialog.Form->Handle());
                keysafterclose::Later([&] {
                    // Inside the box's loop.
                    box = ActiveNow();
                    if (hidden)
                        dialog.Form->Hide();
                    boxHadKeyboard = GetActiveWindow() == box && xkeys::WaitForKeyboard(box);
                    xkeys::Key("Return");
                    // A box that Enter did not reach is closed, so that the loop ends and the checks fail.
                    keysafterclose::LaterWhen([&] { return answered; },
                                              [&] {
                                                  if (!answered && IsWindow(box))
                                                      PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
                                              },
                                              GetTickCount64() + 10000);
                });
                answer = Application->MessageBox(L"Done", L"Keys", MB_OKCANCEL);
                answered = true;
                dialogEnabled = IsWindowEnabled(dialog.Form->Handle());
                dialogLands = hidden ? user.TypedKeyLands() : dialog.TypedKeyLands();
                dialog.Form->SetModalResult(mrOk);
            });
            EXPECT_EQ(dialog.Form->ShowModal(), mrOk);
            EXPECT_TRUE(boxHadKeyboard);
            EXPECT_EQ(answer, IDOK);
            EXPECT_TRUE(dialogEnabled) << "the box gives its owner back enabled";
            EXPECT_TRUE(dialogLands);
            EXPECT_EQ(GetActiveWindow(), user.Form->Handle());
            EXPECT_TRUE(user.TypedKeyLands());
            keysafterclose::ForgetLaterSteps();
        }
}

// The control that had the focus in the user's form is freed while a modal form is in front (by the modal
// form's timer); after the modal form closes the keys land in the form's next control in tab order. Beside
// it, nothing freed: they land in the control the user was in. On the plain heap and with freed memory filled.
TEST(GuiKeysAfterClose, ModalCloseGivesTheKeysToTheNextControlWhenTheFocusedOneWasFreed)
{
    TTrayWindow tray;
    for (bool filled : {false, true})
        for (bool freed : {false, true}) {
            SCOPED_TRACE(std::string(filled ? "freed memory filled, " : "plain heap, ") +
                         (freed ? "focused edit freed" : "nothing freed"));
            std::unique_ptr<TFreedFillScope> fill(filled ? new TFreedFillScope : nullptr);
            TUserForm user;
            auto* middle = new TEdit(user.Form.get());
            middle->SetParent(user.Form.get());
            middle->SetBounds(10, 40, 150, 24);
            auto* last = new TEdit(user.Form.get());
            last->SetParent(user.Form.get());
            last->SetBounds(10, 70, 150, 24);
            ASSERT_TRUE(user.Ready());
            middle->SetFocus();
            ASSERT_TRUE(PumpUntil([&] { return GetFocus() == middle->Handle(); }));
            TUserForm dialog(160);
            keysafterclose::Later([&] {
                xkeys::WaitForKeyboard(dialog.Form->Handle());
                if (freed) {
                    delete middle;
                    middle = nullptr;
                }
                dialog.Form->SetModalResult(mrOk);
            });
            EXPECT_EQ(dialog.Form->ShowModal(), mrOk);
            TEdit* lands = freed ? last : middle;
            lands->SetText(L"");
            xkeys::Key("k");
            EXPECT_TRUE(PumpUntil([&] { return lands->Text() == L"k"; }));
            EXPECT_EQ(user.Form->ActiveControl(), lands);
            keysafterclose::ForgetLaterSteps();
        }
}
