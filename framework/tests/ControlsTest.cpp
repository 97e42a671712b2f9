// Which control owns a window: the table the message dispatch reads, kept by the framework itself; and
// what a freed control leaves behind in the records of others (none of it).

#include <gtest/gtest.h>

#include <windows.h>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"

namespace {

TEST(WindowOwners, ControlsAreFoundByTheirWindowsUntilTheWindowsGo)
{
    auto* form = new TForm(Application);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    HWND formWnd = form->Handle();
    HWND panelWnd = panel->Handle();
    EXPECT_EQ(TWinControl::FindControl(formWnd), form);
    EXPECT_EQ(TWinControl::FindControl(panelWnd), panel);
    EXPECT_EQ(TWinControl::FindControl(GetDesktopWindow()), nullptr);
    EXPECT_EQ(TWinControl::FindControl(nullptr), nullptr);

    // The system destroys the child with its parent: neither window may still name a control.
    DestroyWindow(formWnd);
    EXPECT_FALSE(IsWindow(panelWnd));
    EXPECT_EQ(TWinControl::FindControl(formWnd), nullptr);
    EXPECT_EQ(TWinControl::FindControl(panelWnd), nullptr);
    EXPECT_FALSE(panel->HandleAllocated());

    // A handle made again is found again, and the control's own destruction forgets it.
    HWND again = panel->Handle();
    EXPECT_EQ(TWinControl::FindControl(again), panel);
    delete form;
    EXPECT_EQ(TWinControl::FindControl(again), nullptr);
}

// Before its window exists a control's client area follows from the styles it will get; the frames are kept
// per style set, so the first answer, a later one and the window's own must agree.
TEST(ClientRect, BeforeTheWindowExistsItIsTheClientAreaTheWindowGets)
{
    class TFramed : public TCustomControl {
    public:
        TFramed(TComponent* AOwner, DWORD AStyle, DWORD AExStyle)
            : TCustomControl(AOwner), FStyle(AStyle), FExStyle(AExStyle)
        {
        }

    protected:
        void CreateParams(TCreateParams& P) override
        {
            TCustomControl::CreateParams(P);
            P.Style |= FStyle;
            P.ExStyle |= FExStyle;
        }

    private:
        DWORD FStyle, FExStyle;
    };
    const struct {
        DWORD Style, ExStyle;
    } cases[] = {{0, WS_EX_CLIENTEDGE}, {WS_BORDER, 0}, {WS_THICKFRAME, WS_EX_STATICEDGE}, {0, 0}};
    auto* form = new TForm(Application);
    form->SetBorderStyle(bsNone);
    form->SetBounds(-2000, -2000, 300, 200);
    for (const auto& c : cases) {
        for (int control = 0; control < 2; ++control) {
            auto* framed = new TFramed(form, c.Style, c.ExStyle);
            framed->SetParent(form);
            framed->SetBounds(0, 0, 120, 90);
            const TRect before = framed->ClientRect();
            framed->Handle();
            EXPECT_EQ(before, framed->ClientRect()) << std::hex << c.Style << " " << c.ExStyle;
            delete framed;
        }
    }
    delete form;
}

TEST(FreedControl, LeavesTheTabListTheActiveControlAndTheLabelThatNamedIt)
{
    auto* form = new TForm(Application);
    form->SetBorderStyle(bsNone);
    form->SetBounds(-2000, -2000, 300, 200);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 300, 200);
    auto* first = new TEdit(form);
    first->SetParent(panel);
    auto* combo = new TComboBox(form);
    combo->SetParent(panel);
    auto* last = new TEdit(form);
    last->SetParent(panel);
    auto* label = new TLabel(form);
    label->SetParent(panel);
    label->SetCaption(L"&Name");
    label->SetFocusControl(combo);
    form->Show();
    combo->SetFocus();
    form->SetActiveControl(combo);

    delete combo;
    // The focus its edit part held goes to the box's parent (where the keys still reach the form), never
    // stays with the freed box.
    EXPECT_TRUE(form->ActiveControl() == nullptr || form->ActiveControl() == panel);
    EXPECT_EQ(label->FocusControl(), nullptr);
    EXPECT_EQ(last->TabOrder(), 1);
    EXPECT_EQ(panel->TabList(), (std::vector<TWinControl*>{first, last}));
    EXPECT_EQ(panel->FindNextControl(first, true, true, false), last);
    EXPECT_EQ(label->Perform(CM_DIALOGCHAR, L'n', 0), 0) << "the label has no control left to focus";
    delete form;
}

} // namespace
