// What the pop-up panel and its window remember across their handlers and their loop, freed during the
// remembering: the control the pop-up shows under, the content control that takes the keys, the control
// that had the focus, and the panel itself. Each beside its ordinary use (nothing freed), on both heaps.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "framework/Buttons.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "framework/testing/BothHeaps.h"
#include "framework/tests/FreedInEvent.h"
#include "framework/tests/OwnWindows.h"
#include "styled_controls/RzPopup.h"
#include "styled_controls/tests/gui/PopupOpenStep.h"

using namespace freedinevent;

using namespace popupopenstep;

namespace {

enum class TRemembered {
    Nothing,
    ShownUnderByOnPopup,
    ShownUnderWhileOpen,
    KeyTargetWhileOpen,
    FocusedByOnClose,
    FocusedWhileOpen,
    PanelByOnClose
};

const char* Name(TRemembered R)
{
    static const char* const names[] = {"nothing freed",
                                        "the control it shows under, freed by OnPopup",
                                        "the control it shows under, freed while open",
                                        "the content control that takes the keys, freed while open",
                                        "the control that had the focus, freed by OnClose",
                                        "the control that had the focus, freed while open",
                                        "the panel itself, freed by OnClose"};
    return names[int(R)];
}

} // namespace

TEST(RzPopupRemembered, WhatThePopupRemembersIsTouchedOnlyWhileItExists)
{
    for (TRemembered r :
         {TRemembered::Nothing, TRemembered::ShownUnderByOnPopup, TRemembered::ShownUnderWhileOpen,
          TRemembered::KeyTargetWhileOpen, TRemembered::FocusedByOnClose, TRemembered::FocusedWhileOpen,
          TRemembered::PanelByOnClose}) {
        SCOPED_TRACE(Name(r));
        OnBothHeaps([&] {
            TNewFaults faults;
            TForm* form = OffScreenForm(400, 300);
            auto* focused = new TEdit(form);
            focused->SetParent(form);
            focused->SetBounds(10, 10, 120, 24);
            auto* under = new TSpeedButton(form);
            under->SetParent(form);
            under->SetBounds(200, 10, 60, 24);
            auto* panel = new TRzPopupPanel(form);
            panel->SetParent(form);
            auto* content = new TEdit(panel);
            content->SetParent(panel);
            content->SetBounds(0, 0, 100, 24);
            form->Show();
            Pump();
            form->SetActiveControl(focused);

            int closes = 0;
            bool shown = false;
            TControl* underSeenWhileOpen = reinterpret_cast<TControl*>(1);
            auto freeIt = [&](auto*& P) {
                delete P;
                P = nullptr;
            };
            if (r == TRemembered::ShownUnderByOnPopup)
                panel->OnPopup = [&](TObject*) { freeIt(under); };
            panel->OnClose = [&](TObject*) {
                ++closes;
                if (r == TRemembered::FocusedByOnClose)
                    freeIt(focused);
                if (r == TRemembered::PanelByOnClose)
                    freeIt(panel);
            };
            OpenStep = [&] {
                shown = true;
                if (r == TRemembered::ShownUnderWhileOpen) {
                    freeIt(under);
                    underSeenWhileOpen = panel->PopupControl();
                }
                if (r == TRemembered::KeyTargetWhileOpen)
                    freeIt(content);
                if (r == TRemembered::FocusedWhileOpen)
                    freeIt(focused);
                // A key for the content (the target if it still stands), then Escape ends the pop-up.
                HWND popup = OpenPopupWindow();
                PostMessageW(popup, WM_CHAR, 'a', 1);
                PostKey(popup, VK_ESCAPE);
            };
            SetTimer(nullptr, 0, 30, RunOpenStep);
            const bool accepted = panel->Popup(under);
            OpenStep = nullptr;
            Pump();
            EXPECT_FALSE(accepted);
            EXPECT_EQ(shown, r != TRemembered::ShownUnderByOnPopup) << "whether the pop-up showed";
            EXPECT_EQ(closes, 1);
            EXPECT_EQ(OpenPopupWindow(), nullptr);
            if (r == TRemembered::ShownUnderWhileOpen)
                EXPECT_EQ(underSeenWhileOpen, nullptr);
            if (panel) {
                EXPECT_FALSE(panel->Active());
                EXPECT_EQ(panel->PopupControl(), nullptr);
                // The content is back in the panel, and the panel pops up again.
                if (content)
                    EXPECT_EQ(content->Parent(), panel);
                if (r == TRemembered::Nothing)
                    EXPECT_EQ(content->Text(), L"a");
            }
            delete form;
            Pump();
            EXPECT_EQ(faults.Count(), 0);
        });
    }
}
