// The keyboard after a close, typed on the display itself: a modal form closed by Escape, Enter or a click on
// a button, or hidden or freed by its own handler, Application->MessageBox from a secondary form beside a
// hidden, shown or absent main form, and a pop-up menu's item. After each the next key typed must land in the
// control the user was in.

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <string>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/tests/FreedInEvent.h"
#include "framework/tests/gui/GuiInput.h"
#include "framework/tests/gui/XKeys.h"

using guiwait::PumpUntil;

namespace {

// A tray icon for the time of a test, as the program has one: with it Wine shows its stand-alone tray
// window, which is where the display's keyboard focus goes astray.
class TTrayWindow {
public:
    TTrayWindow() : FOwner(new TForm(nullptr))
    {
        FData.cbSize = sizeof(FData);
        FData.hWnd = FOwner->Handle();
        FData.uID = 1;
        FData.uFlags = NIF_ICON | NIF_TIP;
        FData.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
        wcscpy(FData.szTip, L"Keys after close");
        Shell_NotifyIconW(NIM_ADD, &FData);
    }
    ~TTrayWindow() { Shell_NotifyIconW(NIM_DELETE, &FData); }
    TTrayWindow(const TTrayWindow&) = delete;
    TTrayWindow& operator=(const TTrayWindow&) = delete;

private:
    std::unique_ptr<TForm> FOwner;
    NOTIFYICONDATAW FData{};
};

// The form the user types into: an edit that has the focus, and the display's keyboard with it.
struct TUserForm {
    std::unique_ptr<TForm> Form{new TForm(nullptr)};
    TEdit* Edit = new TEdit(Form.get());

    explicit TUserForm(int Left = 100)
    {
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(Left, 100, 300, 200);
        Edit->SetParent(Form.get());
        Edit->SetBounds(10, 10, 150, 24);
    }

    // Shown in front with the edit focused; false if the display's keyboard never came to it.
    bool Ready()
    {
        if (!gui::ShowInFront(Form.get()))
            return false;
        // A form shown just after another went may find the display's keyboard taken by the tray a moment
        // later, so the focus is moved onto it again until the display has it there, as a click would do.
        for (int i = 0; i < 10; ++i) {
            ::SetFocus(Form->Handle());
            Edit->SetFocus();
            if (xkeys::WaitForKeyboard(Form->Handle(), 2000))
                return true;
        }
        return false;
    }

    // A key typed on the display after a close lands in the edit.
    bool TypedKeyLands()
    {
        Edit->SetText(L"");
        xkeys::Key("k");
        return PumpUntil([&] { return Edit->Text() == L"k"; });
    }
};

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
