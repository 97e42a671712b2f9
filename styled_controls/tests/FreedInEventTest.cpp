// The styled controls freed inside their own events, or with their form: the button, label, panel, edits
// and combo box touch nothing of themselves after the handler; and a right-click on a styled label opens
// its pop-up menu, or its parent's.

#include <gtest/gtest.h>

#include <windows.h>

#include <type_traits>

#include "framework/Menus.h"
#include "framework/tests/FreedInEvent.h"
#include "styled_controls/RzBmpBtn.h"
#include "styled_controls/RzComboBox.h"
#include "styled_controls/RzEdit.h"
#include "styled_controls/RzLabel.h"
#include "styled_controls/RzPanel.h"

using namespace freedinevent;

// The styled controls' own events can be set by anyone but called only through the handler entry.
static_assert(!std::is_invocable_v<const TRzDeleteComboItemEvent&, TObject*, void*>);
static_assert(!std::is_invocable_v<const TRzValidateErrorEvent&, TObject*, String&>);
static_assert(!std::is_invocable_v<const TRzRangeErrorEvent&, TObject*, Extended, Extended, bool&>);
static_assert(!std::is_invocable_v<const TOnDrawText&, TObject*, TCanvas*, TRect&, TRect&>);

namespace {

TControl* MakeButton(TForm* Form)
{
    return new TRzBmpButton(Form);
}

TControl* MakeEdit(TForm* Form)
{
    return new TRzEdit(Form);
}

TControl* MakeNumericEdit(TForm* Form)
{
    return new TRzNumericEdit(Form);
}

} // namespace

TEST(RzFreedInEvent, ClickMouseAndEnterLeaveHandlersMayFreeButtonsLabelsAndPanels)
{
    RunTable({{"TRzBmpButton", MakeButton},
              {"TRzLabel", [](TForm* F) -> TControl* { return new TRzLabel(F); }},
              {"TRzPanel", [](TForm* F) -> TControl* { return new TRzPanel(F); }}},
             {{TEvent::Click, TInput::Mouse},
              {TEvent::MouseUp, TInput::Mouse},
              {TEvent::MouseEnter, TInput::Mouse},
              {TEvent::MouseLeave, TInput::Mouse}});
}

TEST(RzFreedInEvent, ButtonMayFreeItselfOrItsFormWhenClickedBySpaceOrEnter)
{
    RunTable({{"TRzBmpButton", MakeButton}},
             {{TEvent::Click, TInput::Space}, {TEvent::Click, TInput::Enter}});
}

TEST(RzFreedInEvent, KeyDownAndExitHandlersMayFreeEditsCombosAndButtons)
{
    RunTable(
        {{"TRzEdit", MakeEdit}, {"TRzNumericEdit", MakeNumericEdit}, {"TRzComboBox", MakeCombo<TRzComboBox>}},
        {{TEvent::KeyDown, TInput::Key}, {TEvent::Exit, TInput::Tab}});
    RunTable({{"TRzBmpButton", MakeButton}}, {{TEvent::KeyDown, TInput::Key}});
}

TEST(RzFreedInEvent, EditMayFreeItselfOrItsFormInChange)
{
    RunTable({{"TRzEdit", MakeEdit}}, {{TEvent::Change, TInput::Key}});
}

TEST(RzFreedInEvent, ComboBoxMayFreeItselfOrItsFormInChange)
{
    RunTable({{"TRzComboBox", MakeCombo<TRzComboBox>}}, ComboGestures(TEvent::Change));
}

TEST(RzFreedInEvent, ComboBoxMayFreeItselfOrItsFormInCloseUp)
{
    RunTable({{"TRzComboBox", MakeCombo<TRzComboBox>}}, ComboGestures(TEvent::CloseUp));
}

TEST(RzFreedInEvent, ComboBoxMayFreeItselfOrItsFormInDropDown)
{
    RunTable({{"TRzComboBox", MakeCombo<TRzComboBox>}}, ComboGestures(TEvent::DropDown));
}

// Every style of the styled box, each event by every road that makes it: the edit part of an editable box
// goes on with its message after the handler, and must ask the box, not the window, whether it lives.
TEST(RzFreedInEvent, ComboBoxOfEveryStyleMayFreeItselfOrItsFormInEveryEventByEveryRoad)
{
    const std::vector<TKind> editable{{"TRzComboBox drop-down", MakeCombo<TRzComboBox, csDropDown>},
                                      {"TRzComboBox simple", MakeCombo<TRzComboBox, csSimple>}};
    const std::vector<TKind> dropping{{"TRzComboBox list", MakeCombo<TRzComboBox>},
                                      {"TRzComboBox drop-down", MakeCombo<TRzComboBox, csDropDown>}};
    RunTable({{"TRzComboBox list", MakeCombo<TRzComboBox>},
              {"TRzComboBox drop-down", MakeCombo<TRzComboBox, csDropDown>},
              {"TRzComboBox simple", MakeCombo<TRzComboBox, csSimple>}},
             {{TEvent::Change, TInput::Typing}, {TEvent::Change, TInput::Key}});
    RunTable(editable, {{TEvent::Change, TInput::PasteCtrlV}, {TEvent::Change, TInput::PasteShiftInsert}});
    RunTable(dropping, {{TEvent::DropDown, TInput::Key},
                        {TEvent::Select, TInput::Key},
                        {TEvent::Select, TInput::Mouse},
                        {TEvent::CloseUp, TInput::Enter},
                        {TEvent::CloseUp, TInput::Key},
                        {TEvent::Change, TInput::Mouse}});
}

TEST(RzContextMenu, RightClickOnAStyledLabelOpensItsMenuOrElseTheFormsMenu)
{
    auto* form = OffScreenForm(300, 200);
    TPopupMenu* formMenu = MenuWithAnItem(form);
    TPopupMenu* labelMenu = MenuWithAnItem(form);
    form->SetPopupMenu(formMenu);
    auto* label = new TRzLabel(form);
    label->SetParent(form);
    label->SetBounds(10, 10, 80, 20);
    label->SetCaption(L"Label");
    form->Show();
    Pump();
    label->SetPopupMenu(labelMenu);
    EXPECT_EQ(MenuOpenedByRightClick(label, {formMenu, labelMenu}), labelMenu);
    label->SetPopupMenu(nullptr);
    EXPECT_EQ(MenuOpenedByRightClick(label, {formMenu, labelMenu}), formMenu);
    delete form;
    Pump();
}

// A key in the styled drop-down box's edit part whose OnKeyDown raises: OnException hears of it once and
// names the box, or no sender when the handler freed the box or its form first (a common OnException
// reads its sender).
TEST(RzFreedInEvent, KeyHandlerOfTheEditPartThatFreesAndRaisesNamesNoSender)
{
    OnBothHeaps([] {
        for (int frees : {0, 1, 2}) { // nothing, the box, the form
            SCOPED_TRACE(frees == 0 ? "raising" : frees == 1 ? "freeing itself" : "freeing its form");
            TNewFaults faults;
            int raised = 0;
            TObject* sender = nullptr;
            Application->OnException = [&](TObject* Sender, const Exception&) {
                ++raised;
                sender = Sender;
                if (Sender)
                    (void)Sender->ClassName();
            };
            auto* form = OffScreenForm();
            auto* box = static_cast<TRzComboBox*>(MakeCombo<TRzComboBox, csDropDown>(form));
            box->SetParent(form);
            box->SetBounds(10, 10, 120, 24);
            form->Show();
            Pump();
            int fired = 0;
            box->OnKeyDown = [&fired, frees, form, box](TObject*, WORD&, TShiftState) {
                if (++fired > 1)
                    return;
                if (frees == 1)
                    delete box;
                else if (frees == 2)
                    delete form;
                throw Exception(L"typed wrong");
            };
            box->SetFocus();
            for (int attempt = 0; attempt < 5 && fired == 0; ++attempt) {
                PostKey(GetFocus(), 'A');
                Pump();
            }
            EXPECT_EQ(fired, 1);
            EXPECT_EQ(raised, 1);
            EXPECT_EQ(sender, frees == 0 ? static_cast<TObject*>(box) : nullptr);
            EXPECT_EQ(faults.Count(), 0);
            Application->OnException = nullptr;
            if (frees != 2)
                delete form;
            Pump();
        }
    });
}

// Deleting items that carry data announces each one (OnDeleteItem); a handler that frees the box or its
// form stops the deletion with nothing of the box touched after it, and one that raises hands its exception
// to the deleting code with the item still in the list. Every deleting call, on both heaps.
TEST(RzFreedInEvent, DeleteItemHandlerMayFreeTheBoxOrItsFormOrRaise)
{
    struct TRoad {
        const char* Name;
        void (*Delete)(TRzComboBox* Box);
        int Announced, ItemsLeft, ValuesLeft; // when the handler does nothing
    };
    const TRoad roads[] = {
        {"Delete", [](TRzComboBox* B) { B->Delete(1); }, 1, 1, 2},
        {"ClearItems", [](TRzComboBox* B) { B->ClearItems(); }, 2, 0, 2},
        {"ClearItemsValues", [](TRzComboBox* B) { B->ClearItemsValues(); }, 2, 0, 0},
        {"DeleteItemValue", [](TRzComboBox* B) { B->DeleteItemValue(1); }, 1, 1, 1},
    };
    OnBothHeaps([&] {
        for (const TRoad& road : roads)
            for (int does : {0, 1, 2, 3}) { // nothing, frees the box, frees its form, raises
                SCOPED_TRACE(std::string(road.Name) + (does == 0   ? " ordinary"
                                                       : does == 1 ? " freeing the box"
                                                       : does == 2 ? " freeing its form"
                                                                   : " raising"));
                TNewFaults faults;
                auto* form = OffScreenForm();
                auto* box = new TRzComboBox(form);
                box->SetParent(form);
                TObject one, two;
                box->AddItemValue(L"one", L"1");
                box->AddItemValue(L"two", L"2");
                box->Items()->PutObject(0, &one);
                box->Items()->PutObject(1, &two);
                int announced = 0;
                box->OnDeleteItem = [&announced, does, form, box](TObject*, void*) {
                    ++announced;
                    if (does == 1)
                        delete box;
                    else if (does == 2)
                        delete form;
                    else if (does == 3)
                        throw Exception(L"still in use");
                };
                bool raised = false;
                try {
                    road.Delete(box);
                } catch (const Exception&) {
                    raised = true;
                }
                EXPECT_EQ(faults.Count(), 0);
                EXPECT_EQ(raised, does == 3);
                EXPECT_EQ(announced, does == 0 ? road.Announced : 1);
                if (does == 0) {
                    EXPECT_EQ(box->Items()->Count(), road.ItemsLeft);
                    EXPECT_EQ(box->Values()->Count(), road.ValuesLeft);
                } else if (does == 3) {
                    EXPECT_EQ(box->Items()->Count(), 2);
                    EXPECT_EQ(box->Items()->Objects(1), &two);
                }
                if (does != 2)
                    delete form;
                Pump();
            }
    });
}

// A button's drawing handlers that raise reach OnException once, naming the button, and the paint ends;
// one that frees the button ends the paint with nothing of it touched. The next paint of a button that
// stays runs the handlers again. Both heaps.
TEST(RzFreedInEvent, DrawHandlersOfTheButtonMayRaiseOrFreeIt)
{
    OnBothHeaps([] {
        for (bool after : {false, true})
            for (bool frees : {false, true}) {
                SCOPED_TRACE(std::string(after ? "OnAfterDraw" : "OnDrawText") +
                             (frees ? " freeing the button" : " raising"));
                TNewFaults faults;
                auto* form = OffScreenForm();
                auto* button = new TRzBmpButton(form);
                button->SetParent(form);
                button->SetBounds(10, 10, 80, 30);
                button->SetCaption(L"Go");
                form->HandleNeeded();
                std::vector<TObject*> senders;
                Application->OnException = [&](TObject* Sender, const Exception&) {
                    senders.push_back(Sender);
                };
                int drawn = 0;
                auto draw = [&drawn, frees, button](TObject*, TCanvas*, TRect&, TRect&) {
                    if (++drawn > 1)
                        return;
                    if (frees)
                        delete button;
                    throw Exception(L"no ink");
                };
                if (after)
                    button->OnAfterDraw = draw;
                else
                    button->OnDrawText = draw;
                TBitmap bmp(80, 30, pf32bit);
                button->Perform(WM_PAINT, WPARAM(bmp.Canvas()->Handle()));
                EXPECT_EQ(drawn, 1);
                EXPECT_EQ(senders, std::vector<TObject*>{frees ? nullptr : button});
                EXPECT_EQ(faults.Count(), 0);
                if (!frees) {
                    button->Perform(WM_PAINT, WPARAM(bmp.Canvas()->Handle()));
                    EXPECT_EQ(drawn, 2);
                }
                Application->OnException = nullptr;
                delete form;
                Pump();
            }
    });
}
