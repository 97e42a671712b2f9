#pragma once
// What the keyboard tests of every folder stand on when they type after a close: the tray icon that makes
// Wine show its stand-alone tray window, a form with an edit the user types into, and the check that a pop-up
// menu inside a modal form opened from another modal form gives the keyboard back to the inner form.

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StdCtrls.h"
#include "framework/testing/FreedFill.h"
#include "framework/tests/FreedInEvent.h"
#include "framework/tests/gui/GuiInput.h"
#include "framework/tests/gui/XKeys.h"

namespace keysafterclose {

using guiwait::PumpUntil;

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

// Steps run from thread timers of whichever loop runs then (a modal form's, a menu's, a box's), each with its
// own timer, so that several may wait at once.
inline std::map<UINT_PTR, std::function<void()>>& LaterSteps()
{
    static std::map<UINT_PTR, std::function<void()>> steps;
    return steps;
}

inline void CALLBACK RunLaterStep(HWND, UINT, UINT_PTR Id, DWORD)
{
    KillTimer(nullptr, Id);
    auto& steps = LaterSteps();
    auto found = steps.find(Id);
    if (found == steps.end())
        return;
    auto step = std::move(found->second);
    steps.erase(found);
    step();
}

inline void Later(std::function<void()> Step)
{
    if (const UINT_PTR id = SetTimer(nullptr, 0, 30, RunLaterStep))
        LaterSteps()[id] = std::move(Step);
}

// Runs Step once Ready holds, or once a bounded wait ran out (the checks that follow then fail). Polls by
// timer rather than by pumping: pumping inside a menu's or a box's loop would take the keys meant for it.
inline void LaterWhen(std::function<bool()> Ready, std::function<void()> Step,
                      ULONGLONG Until = GetTickCount64() + guiwait::LimitMs)
{
    Later([Ready, Step, Until] {
        if (Ready() || GetTickCount64() >= Until)
            Step();
        else
            LaterWhen(Ready, Step, Until);
    });
}

inline void ForgetLaterSteps()
{
    for (auto& [id, step] : LaterSteps())
        KillTimer(nullptr, id);
    LaterSteps().clear();
}

// A modal form opened from another modal form, the inner one made first or last, on the plain heap and with
// freed memory filled: Shift+F10 in the inner form's edit opens its pop-up menu, which closes by an item or by
// Escape. The key typed next lands in the inner form's edit, then (the inner form closed) in the outer one's,
// then (that closed too) in the edit of the form the user started from.
template <class TMenu> void CheckMenuInNestedModalGivesTheKeyboardBack()
{
    TTrayWindow tray;
    for (bool filled : {false, true})
        for (bool innerFirst : {false, true})
            for (bool byItem : {true, false}) {
                SCOPED_TRACE(std::string(filled ? "freed memory filled, " : "plain heap, ") +
                             (innerFirst ? "inner form made first, " : "outer form made first, ") +
                             (byItem ? "closed by an item" : "closed by Escape"));
                std::unique_ptr<TFreedFillScope> fill(filled ? new TFreedFillScope : nullptr);
                TUserForm user;
                ASSERT_TRUE(user.Ready());
                auto first = std::make_unique<TUserForm>(160);
                auto second = std::make_unique<TUserForm>(220);
                TUserForm& inner = innerFirst ? *first : *second;
                TUserForm& outer = innerFirst ? *second : *first;
                inner.Form->SetActiveControl(inner.Edit);
                outer.Form->SetActiveControl(outer.Edit);
                auto* menu = new TMenu(inner.Form.get());
                auto* item = new TMenuItem(menu);
                item->SetCaption(L"Item");
                menu->Items()->Add(item);
                inner.Edit->SetPopupMenu(menu);
                int clicked = 0;
                bool closed = false, innerLands = false, outerLands = false;
                item->OnClick = [&clicked](TObject*) { ++clicked; };
                menu->OnClose = [&closed](TObject*) { closed = true; };
                bool opened = false;
                menu->OnPopup = [&](TObject*) {
                    opened = true;
                    Later([&] { xkeys::Key(byItem ? "Down Return" : "Escape"); });
                };
                Later([&] {
                    // Inside the outer form's loop.
                    Later([&] {
                        // Inside the inner form's loop.
                        xkeys::WaitForKeyboard(inner.Form->Handle());
                        xkeys::Key("shift+F10");
                        LaterWhen([&] { return closed; },
                                  [&] {
                                      innerLands = inner.TypedKeyLands();
                                      inner.Form->SetModalResult(mrOk);
                                  });
                    });
                    inner.Form->ShowModal();
                    outerLands = outer.TypedKeyLands();
                    outer.Form->SetModalResult(mrOk);
                });
                EXPECT_EQ(outer.Form->ShowModal(), mrOk);
                EXPECT_TRUE(opened);
                EXPECT_TRUE(closed);
                EXPECT_EQ(clicked, byItem ? 1 : 0);
                EXPECT_TRUE(innerLands);
                EXPECT_TRUE(outerLands);
                EXPECT_TRUE(user.TypedKeyLands());
                ForgetLaterSteps();
            }
}

} // namespace keysafterclose
