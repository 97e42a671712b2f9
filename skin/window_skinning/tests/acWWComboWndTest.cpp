// Tests of the combo box adapter with a child list box: the drop-down button's place and size, and the
// child list box skinned with an edit adapter when its window is created after the adapter.

#include <gtest/gtest.h>

#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/window_skinning/acWWComboWnd.h"
#include "skin/window_skinning/tests/ScrollTestSkin.h"

namespace {

// A framework control over the system's list box, as a combo-like control's own drop-down list.
class TTestListBox : public TWinControl {
public:
    using TWinControl::TWinControl;

protected:
    void CreateParams(TCreateParams& P) override
    {
        TWinControl::CreateParams(P);
        P.SubclassOf = L"LISTBOX";
        P.WinClassName = L"TTestListBox";
        P.Style |= WS_VSCROLL | WS_BORDER | LBS_NOTIFY;
    }
};

TEST(WWComboAdapter, PlacesTheButtonAndSkinsAListBoxChildCreatedLater)
{
    TScrollTestSkin skin;
    InitAdapters();
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(-3000, -3000, 400, 300);
    auto* combo = new TComboBox(&form);
    combo->SetParent(&form);
    combo->SetBounds(10, 10, 200, 120);
    form.Show();
    TsCommonData data(combo, false);
    auto* a = new TacWWComboBoxWnd(combo, &data, skin.M.get(), L"EDIT");
    EXPECT_TRUE(a->FShowButton);
    const TRect r = a->ButtonRect();
    EXPECT_EQ(r.Width(), GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(r.right, 200 - 2);
    SetWindowLongW(combo->Handle(), GWL_EXSTYLE,
                   GetWindowLongW(combo->Handle(), GWL_EXSTYLE) | WS_EX_RTLREADING);
    EXPECT_EQ(a->ButtonRect().left, 2) << "right to left, the button stands at the left edge";

    EXPECT_EQ(a->ListBox, nullptr);
    auto* list = new TTestListBox(&form);
    list->SetParent(combo);
    list->SetBounds(0, 24, 200, 90);
    list->HandleNeeded();
    ASSERT_EQ(a->ListBox, list);
    ASSERT_NE(a->ListBoxSW, nullptr);
    EXPECT_EQ(a->ListBoxSkinData->SkinSection(), L"EDIT");
    EXPECT_EQ(AdapterOfWindow(list->Handle()), a->ListBoxSW);
    EXPECT_EQ(SendMessageW(list->Handle(), SM_ALPHACMD, MakeSkinWParam(scIsHandled), 0), 1);
    EXPECT_EQ(SendMessageW(list->Handle(), LB_GETTOPINDEX, 0, 0), -1) << "an empty list box has no top item";
    SendMessageW(list->Handle(), LB_ADDSTRING, 0, LPARAM(L"rule"));
    EXPECT_EQ(SendMessageW(list->Handle(), LB_GETTOPINDEX, 0, 0), 0);
    delete a;
    EXPECT_EQ(GetPropW(list->Handle(), AdapterProp), nullptr) << "the list box's adapter went with it";

    // A simple combo box shows no button.
    combo->SetStyle(csSimple);
    auto* b = new TacWWComboBoxWnd(combo, &data, skin.M.get(), L"EDIT");
    EXPECT_FALSE(b->FShowButton);
    EXPECT_EQ(b->ButtonRect().Width(), 0);
    delete b;
}

} // namespace
