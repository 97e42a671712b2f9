// Tests of the combo box adapters on a real combo box: the list adapter made on the first drop-down, the
// list's skinned frame and bars, the brush the adapter answers with, skin removal, the selected text read
// whatever its length, and the list's window procedure given back.

#include <gtest/gtest.h>

#include <memory>

#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/window_skinning/acComboWnd.h"
#include "skin/window_skinning/tests/ScrollTestSkin.h"

namespace {

class ComboAdapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapters();
        Form.SetBorderStyle(bsNone);
        Form.SetBounds(-3000, -3000, 400, 300);
        Combo = new TComboBox(&Form);
        Combo->SetParent(&Form);
        Combo->SetStyle(csDropDownList);
        Combo->SetBounds(10, 10, 200, 24);
        for (int i = 0; i < 30; ++i)
            Combo->Items()->Add(L"item " + std::to_wstring(i));
        Form.Show();
        // Shown, the form gives the focus to its first control, the combo box; the checks are of the look of
        // a combo box without the focus.
        ::SetFocus(Form.Handle());
        Data = std::make_unique<TsCommonData>(Combo, false);
        COMBOBOXINFO info{sizeof info};
        GetComboBoxInfo(Combo->Handle(), &info);
        List = info.hwndList;
        ListProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(List, GWLP_WNDPROC));
    }
    void TearDown() override
    {
        if (Combo && Combo->HandleAllocated())
            Combo->SetDroppedDown(false);
        delete Adapter;
        Adapter = nullptr;
    }
    void Skin()
    {
        Adapter = new TacComboBoxWnd(Combo->Handle(), Data.get(), Skin_.M.get(), L"EDIT");
        Adapter->SetSkinParams();
    }
    void DropDown()
    {
        Combo->SetDroppedDown(true);
        RedrawWindow(List, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
    }

    TScrollTestSkin Skin_;
    TForm Form{nullptr};
    TComboBox* Combo = nullptr;
    std::unique_ptr<TsCommonData> Data;
    TacComboBoxWnd* Adapter = nullptr;
    HWND List = nullptr;
    WNDPROC ListProc = nullptr;
};

TEST_F(ComboAdapter, FirstDropDownSkinsTheListsFrameAndBarsWithABrushTheAdapterOwns)
{
    Skin();
    EXPECT_EQ(Combo->Color(), EditColor);
    EXPECT_EQ(Adapter->ListSW, nullptr) << "no list adapter before the list was shown";
    DropDown();
    ASSERT_NE(Adapter->ListSW, nullptr);
    EXPECT_EQ(Adapter->FListHandle, List);
    EXPECT_EQ(AdapterOfWindow(List), Adapter->ListSW);
    EXPECT_NE(GetWindowLongPtrW(List, GWLP_WNDPROC), LONG_PTR(ListProc));

    // The list's frame: a one-pixel frame in the frame colour around the section's colour, two pixels of
    // which go onto the list's border.
    SendMessageW(List, WM_NCPAINT, 1, 0);
    TsCommonData* ld = Adapter->ListSW->SkinData;
    ASSERT_NE(ld->FCacheBmp, nullptr);
    RECT lr;
    GetWindowRect(List, &lr);
    EXPECT_EQ(ld->FCacheBmp->Width(), lr.right - lr.left);
    EXPECT_EQ(Px(*ld->FCacheBmp, 0, 20) | 0xFF000000u, PixelOf(0));
    EXPECT_EQ(Px(*ld->FCacheBmp, 1, 20) | 0xFF000000u, PixelOf(EditColor));
    // 30 items in a list of 8: the skinned bar with its arrows and thumb at the top.
    TacComboListWnd* ls = Adapter->ListSW;
    ASSERT_TRUE(ls->sBarVert->fScrollVisible);
    const TRect bar = ls->BarRect(ls->sBarVert);
    const int x = bar.left - lr.left + bar.Width() / 2, top = bar.top - lr.top;
    EXPECT_EQ(BarsPixel(ls, x, top + 4), Rgb(ArrowColors[0]));
    EXPECT_EQ(BarsPixel(ls, x, bar.bottom - lr.top - 4), Rgb(ArrowColors[0]));
    EXPECT_EQ(BarsPixel(ls, x, top + 20), Rgb(ThumbColors[0]));

    // The list's colour answer is a brush of the section's colour that the adapter keeps and frees.
    ASSERT_NE(Adapter->Brush, nullptr);
    HBRUSH brush = Adapter->Brush->Handle();
    LOGBRUSH lb{};
    ASSERT_EQ(GetObjectType(brush), DWORD(OBJ_BRUSH));
    GetObjectW(brush, sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, Rgb(EditColor));
    Combo->SetDroppedDown(false);
    delete Adapter;
    Adapter = nullptr;
    EXPECT_EQ(GetObjectType(brush), 0u) << "the brush went with the adapter";
    EXPECT_EQ(GetWindowLongPtrW(List, GWLP_WNDPROC), LONG_PTR(ListProc));
    EXPECT_EQ(GetPropW(List, AdapterProp), nullptr);
}

TEST_F(ComboAdapter, SkinRemovalDropsTheListAdapterAndTheNextDropDownMakesANewOne)
{
    Skin();
    DropDown();
    Combo->SetDroppedDown(false);
    ASSERT_NE(Adapter->ListSW, nullptr);
    SendMessageW(Combo->Handle(), SM_ALPHACMD, MakeSkinWParam(scSkinRemoved), LPARAM(Skin_.M.get()));
    EXPECT_EQ(Adapter->ListSW, nullptr);
    EXPECT_EQ(Adapter->FListHandle, nullptr);
    EXPECT_EQ(GetWindowLongPtrW(List, GWLP_WNDPROC), LONG_PTR(ListProc));
    const LONG style = GetWindowLongW(List, GWL_STYLE);
    EXPECT_TRUE(style & WS_BORDER);
    EXPECT_FALSE(style & WS_THICKFRAME);
    DropDown();
    EXPECT_NE(Adapter->ListSW, nullptr);
}

TEST_F(ComboAdapter, ReadsTheSelectedItemWhateverItsLengthAndSwallowsErasing)
{
    const String longItem(3000, L'x');
    Combo->Items()->Add(longItem);
    Combo->SetItemIndex(30);
    Skin();
    EXPECT_EQ(Adapter->SelectedText(), longItem);
    Combo->SetItemIndex(2);
    EXPECT_EQ(Adapter->SelectedText(), L"item 2");
    // The painting helpers run on it without harm.
    ReadWindowGeometry(Combo->Handle(), Adapter->ParentWnd, Adapter->WndRect, Adapter->ParentRect,
                       Adapter->WndSize, Adapter->WndPos);
    Combo->SetItemIndex(30);
    Adapter->PrepareSimple();
    Adapter->PaintText();
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SendMessageW(Combo->Handle(), WM_ERASEBKGND, WPARAM(dc), 0), 0);
    DeleteDC(dc);
    // Right to left, the text rectangle keeps its height: the button moves to the left edge.
    const TRect ltr = Adapter->ButtonRect();
    SetWindowLongW(Combo->Handle(), GWL_EXSTYLE,
                   GetWindowLongW(Combo->Handle(), GWL_EXSTYLE) | WS_EX_RTLREADING);
    const TRect rtl = Adapter->ButtonRect();
    EXPECT_EQ(rtl.left, 2);
    EXPECT_EQ(rtl.Height(), ltr.Height());
    EXPECT_EQ(rtl.Width(), ltr.Width());
}

} // namespace
