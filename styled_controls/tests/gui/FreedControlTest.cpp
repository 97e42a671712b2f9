// A windowed control freed while its form lives leaves every list that named it: the next Tab, or Enter
// in an edit that tabs on Enter, moves among the controls that remain, whatever the parent and the child;
// an editable combo box freed in its own key event is not touched afterwards. Where the focus goes is the
// point, so these run with the display to themselves.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/testing/FreedFill.h"
#include "styled_controls/RzComboBox.h"
#include "styled_controls/RzEdit.h"
#include "styled_controls/RzPanel.h"

namespace {

// Each case builds a form, frees one of its controls while the form lives, then drives what
// remains with messages and direct calls. The first test crosses three parents, two enabled states
// and four child kinds, 24 forms in all, and checks the tab order before and after moving the
// focus. The second frees a combo box from inside its own key handlers, one event per form. The
// form owns the controls, so deleting it at the end of a case frees only those still alive.
enum class ParentKind { Form, Panel, RzPanel };
enum class ChildKind { Edit, RzEdit, RzNumericEdit, RzComboBox };

// For ParentKind::Form the form itself comes back, and callers compare the result with the form to
// tell the cases apart.
TWinControl* MakeParent(ParentKind Kind, TForm* Form)
{
    TWinControl* parent = Form;
    if (Kind == ParentKind::Panel)
        parent = new TPanel(Form);
    else if (Kind == ParentKind::RzPanel)
        parent = new TRzPanel(Form);
    if (parent != Form) {
        parent->SetParent(Form);
        parent->SetBounds(0, 0, 300, 200);
    }
    return parent;
}

// Only the owner is set here; the caller must still give the control a parent before it has a
// place in a tab order.
TWinControl* MakeChild(ChildKind Kind, TComponent* Owner)
{
    switch (Kind) {
    case ChildKind::Edit:
        return new TEdit(Owner);
    case ChildKind::RzEdit:
        return new TRzEdit(Owner);
    case ChildKind::RzNumericEdit:
        return new TRzNumericEdit(Owner);
    case ChildKind::RzComboBox:
        return new TRzComboBox(Owner);
    }
    return nullptr;
}

void Pump()
{
    for (int i = 0; i < 5; ++i)
        Application->ProcessMessages();
}

} // namespace

TEST(FreedControl, LeavesTheTabOrderSoTabAndEnterMoveAmongTheOthers)
{
    for (ParentKind parentKind : {ParentKind::Form, ParentKind::Panel, ParentKind::RzPanel})
        for (bool enabled : {true, false})
            for (ChildKind childKind :
                 {ChildKind::Edit, ChildKind::RzEdit, ChildKind::RzNumericEdit, ChildKind::RzComboBox}) {
                // The numbers are enum values: "parent 1 enabled, child 2" is a TPanel holding a
                // TRzNumericEdit.
                SCOPED_TRACE("parent " + std::to_string(int(parentKind)) +
                             (enabled ? " enabled" : " disabled") + ", child " +
                             std::to_string(int(childKind)));
                auto* form = new TForm(Application);
                form->SetBorderStyle(bsNone);
                form->SetBounds(-2000, -2000, 320, 220);
                TWinControl* parent = MakeParent(parentKind, form);
                auto* first = new TRzEdit(form);
                first->SetParent(parent);
                first->SetTabOnEnter(true);
                TWinControl* doomed = MakeChild(childKind, form);
                doomed->SetParent(parent);
                doomed->SetTop(30);
                auto* last = new TRzEdit(form);
                last->SetParent(parent);
                last->SetTop(60);
                form->Show();
                // With the focus in the doomed control, the delete below also has to clear the
                // form's active control, not just the tab order.
                if (doomed->CanFocus())
                    doomed->SetFocus();
                // This comes after the focus is set, because a control under a disabled parent may
                // refuse it.
                parent->SetEnabled(enabled);

                delete doomed;
                EXPECT_EQ(parent->ControlCount(), 2);
                EXPECT_EQ(first->TabOrder(), 0);
                // The three controls stood at 0, 1 and 2; with the middle one gone, last moves
                // down from 2 to 1.
                EXPECT_EQ(last->TabOrder(), 1);
                // The system hands the focus of a window it destroys to the window's parent.
                TWinControl* active = form->ActiveControl();
                // Only addresses are compared, so a stale pointer would fail the check without
                // being followed.
                EXPECT_TRUE(!active || active == parent || active == first || active == last);
                // Directly on the form the list holds the two edits; with a panel between, the
                // panel counts too and makes three.
                EXPECT_EQ(form->TabList().size(), parent == form ? 2u : 3u);

                form->Perform(CM_DIALOGKEY, VK_TAB, 0);
                if (enabled) {
                    // The Tab above may have moved the focus, so Enter gets a known starting
                    // point.
                    first->SetFocus();
                    SendMessageW(first->Handle(), WM_CHAR, L'\r', 0);
                    Pump();
                    EXPECT_EQ(GetFocus(), last->Handle()) << "Enter tabs to the next control left";
                } else {
                    SendMessageW(first->Handle(), WM_CHAR, L'\r', 0);
                    Pump();
                }
                delete form;
            }
}

TEST(FreedControl, EditableComboBoxFreedInItsOwnKeyEventIsNotTouchedAfterwards)
{
    TFreedFillScope freedFill;
    enum Event { Down, Press, Up };
    for (bool styled : {true, false})
        for (Event event : {Down, Press, Up}) {
            SCOPED_TRACE(std::string(styled ? "styled" : "framework") + ", event " +
                         std::to_string(int(event)));
            auto* form = new TForm(Application);
            form->SetBorderStyle(bsNone);
            form->SetBounds(-2000, -2000, 320, 220);
            TComboBox* box = styled ? new TRzComboBox(form) : new TComboBox(form);
            box->SetParent(form);
            box->Items()->Add(L"Apple");
            // The handlers that call this are held by the box being deleted. The lambda is a local
            // of the test, so it can still clear box after the delete.
            auto freeBox = [&] {
                delete box;
                box = nullptr;
            };
            box->OnKeyDown = [&](TObject*, WORD&, TShiftState) {
                if (event == Down)
                    freeBox();
            };
            box->OnKeyPress = [&](TObject*, wchar_t&) {
                if (event == Press)
                    freeBox();
            };
            box->OnKeyUp = [&](TObject*, WORD&, TShiftState) {
                if (event == Up)
                    freeBox();
            };
            // Not shown: a form that comes to the front would take the focus from the tests beside this one.
            COMBOBOXINFO info{};
            info.cbSize = sizeof(info);
            ASSERT_TRUE(GetComboBoxInfo(box->Handle(), &info));
            // The handle is kept apart from the box, which may be gone before the next message.
            // With Down, the two later sends go to a window that no longer exists and do nothing.
            HWND edit = info.hwndItem;
            ASSERT_NE(edit, box->Handle()) << "the box has an edit part";

            UINT scan = MapVirtualKeyW('A', MAPVK_VK_TO_VSC);
            SendMessageW(edit, WM_KEYDOWN, 'A', LPARAM(1 | (scan << 16)));
            // A sent key down does not pass through the message loop, so no character is made from
            // it and WM_CHAR has to be sent by hand.
            SendMessageW(edit, WM_CHAR, L'a', LPARAM(1 | (scan << 16)));
            SendMessageW(edit, WM_KEYUP, 'A', LPARAM(1 | (scan << 16) | 0xC0000000));
            Pump();
            EXPECT_EQ(box, nullptr) << "the event fired and freed the box";
            // The edit is a child window of the box and must go with it.
            EXPECT_FALSE(IsWindow(edit));
            delete form;
        }
}
