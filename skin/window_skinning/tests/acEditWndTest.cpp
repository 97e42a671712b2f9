// Tests of the edit and memo adapter on a real memo: the skin's colours and frame, the hot look, the bars
// kept in step with the text, the commands it answers itself, and the colours and window procedure given
// back on skin removal, re-creation and freeing.

#include <gtest/gtest.h>

#include <memory>

#include "framework/Forms.h"
#include "framework/Messages.h"
#include "framework/StdCtrls.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sMessages.h"
#include "skin/window_skinning/acEditWnd.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"
#include "skin/window_skinning/tests/ScrollTestSkin.h"

namespace {

struct TCounter {
    TWndMethod Inner;
    int* Commands;
    int* Enters;
    void operator()(TMessage& M) const
    {
        if (M.Msg == SM_ALPHACMD)
            ++*Commands;
        if (M.Msg == CM_MOUSEENTER)
            ++*Enters;
        Inner(M);
    }
};

uint32_t CachePixel(TsCommonData* Data, int X, int Y)
{
    return Px(*Data->FCacheBmp, X, Y) | 0xFF000000u;
}

class EditAdapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapters();
        Form.SetBorderStyle(bsNone);
        Form.SetBounds(-3000, -3000, 400, 300);
        Memo = new TMemo(&Form);
        Memo->ScrollBars = ssVertical;
        Memo->SetParent(&Form);
        Memo->SetBounds(10, 10, 200, 120);
        Memo->SetColor(clWindow);
        Memo->Font()->SetColor(clWindowText);
        Memo->WindowProc = TCounter{Memo->WindowProc, &Commands, &Enters};
        Form.Show();
        // Shown, the form gives the focus to its first control, the memo; the checks start from the look of
        // a memo without the focus and give it the focus themselves.
        ::SetFocus(Form.Handle());
        Data = std::make_unique<TsCommonData>(Memo, false);
    }
    void TearDown() override
    {
        delete Adapter;
        Adapter = nullptr;
    }
    void Skin()
    {
        Adapter = new TacEditWnd(Memo->Handle(), Data.get(), Skin_.M.get(), L"");
        Adapter->SetSkinParams();
    }
    LRESULT Command(uint16_t C, LPARAM L = 0)
    {
        return SendMessageW(Memo->Handle(), SM_ALPHACMD, MakeSkinWParam(C), L);
    }
    void AddLines(int N)
    {
        for (int i = 0; i < N; ++i)
            SendMessageW(Memo->Handle(), EM_REPLACESEL, FALSE, LPARAM(L"a line of the memo\r\n"));
    }

    TScrollTestSkin Skin_;
    TForm Form{nullptr};
    TMemo* Memo = nullptr;
    std::unique_ptr<TsCommonData> Data;
    TacEditWnd* Adapter = nullptr;
    int Commands = 0, Enters = 0;
};

TEST_F(EditAdapter, GivesTheMemoTheSkinColoursFrameAndBarsAndTakesThemBack)
{
    Skin();
    EXPECT_EQ(Data->SkinSection(), L"EDIT");
    EXPECT_EQ(Memo->Color(), EditColor);
    EXPECT_EQ(Memo->Font()->Color(), EditFontColor);

    // The frame: the section painted into the window's cache, whose border strips go onto the window.
    Commands = 0;
    Data->BGChanged = true;
    Command(scUpdateScrolls);
    EXPECT_EQ(Commands, 0) << "the adapter answers the scroll update itself";
    ASSERT_NE(Data->FCacheBmp, nullptr);
    EXPECT_EQ(Data->FCacheBmp->Width(), 200);
    EXPECT_EQ(CachePixel(Data.get(), 0, 60), PixelOf(EditFrameColors[0]));
    EXPECT_EQ(CachePixel(Data.get(), 1, 60), PixelOf(EditFrameColors[0]));
    EXPECT_EQ(CachePixel(Data.get(), 100, 119), PixelOf(EditFrameColors[0]));
    EXPECT_EQ(Adapter->cxLeftEdge, 2) << "the memo's client edge";

    // Focus gives the hot frame and colour.
    Memo->SetFocus();
    SendMessageW(Memo->Handle(), WM_SETFOCUS, 0, 0);
    EXPECT_TRUE(Data->FFocused);
    Command(scUpdateScrolls);
    EXPECT_EQ(CachePixel(Data.get(), 0, 60), PixelOf(EditFrameColors[1]));
    Adapter->SetSkinParams();
    EXPECT_EQ(Memo->Color(), EditHotColor);
    EXPECT_EQ(Memo->Font()->Color(), EditHotFontColor);

    // Typing text that needs scrolling brings the skinned bar up at once.
    AddLines(60);
    const SCROLLINFO& si = Adapter->sBarVert->ScrollInfo;
    EXPECT_GE(si.nMax, 50);
    EXPECT_TRUE(Adapter->sBarVert->fScrollVisible);
    const int x = 200 - 2 - 8;
    EXPECT_EQ(BarsPixel(Adapter, x, 4), Rgb(ArrowColors[0]));
    EXPECT_EQ(BarsPixel(Adapter, x, 120 - 4), Rgb(ArrowColors[0]));

    // The skin goes: the memo's own colours come back.
    Command(scSkinRemoved, LPARAM(Skin_.M.get()));
    EXPECT_EQ(Memo->Color(), clWindow);
    EXPECT_EQ(Memo->Font()->Color(), clWindowText);
}

TEST_F(EditAdapter, MouseEnterReachesTheMemoOnceOnlyWithAHotState)
{
    Skin();
    Enters = 0;
    Memo->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(Enters, 1);
    EXPECT_TRUE(Data->FMouseAbove);
    Memo->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(Data->FMouseAbove);
    // A single-state section with a single-image frame has no hot look: the notifications stop here.
    Skin_.M->gd[size_t(Data->SkinIndex)].States = 1;
    Skin_.M->ma[size_t(Data->BorderIndex)].ImageCount = 1;
    Enters = 0;
    Memo->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_EQ(Enters, 0);
    EXPECT_FALSE(Data->FMouseAbove);
}

TEST_F(EditAdapter, CreatedRecreatedAndFreedWhileSkinnedTheMemoGetsItsWindowProcBack)
{
    Skin();
    EXPECT_EQ(Memo->WindowProc.target<TCounter>(), nullptr);
    Memo->RecreateWnd();
    const HWND h = Memo->Handle();
    EXPECT_EQ(Adapter->CtrlHandle, h);
    EXPECT_EQ(AdapterOfWindow(h), Adapter);
    // The new window's bars are the adapter's again.
    AddLines(60);
    EXPECT_TRUE(Adapter->sBarVert->fScrollVisible);
    Commands = 0;
    EXPECT_EQ(Command(scIsHandled), 1);
    EXPECT_EQ(Commands, 0);
    delete Adapter;
    Adapter = nullptr;
    EXPECT_NE(Memo->WindowProc.target<TCounter>(), nullptr);
    EXPECT_EQ(GetPropW(h, AdapterProp), nullptr);
    EXPECT_EQ(Command(scIsHandled), 0);
    EXPECT_EQ(Commands, 1);
    EXPECT_EQ(Memo->Color(), clWindow);
    // Freed while skinned: the adapter is left harmless.
    Skin();
    delete Memo;
    Memo = nullptr;
    EXPECT_TRUE(Adapter->Destroyed);
}

TEST(EditAdapterNoWindow, MadeForNoWindowIsAttachedToNothing)
{
    TScrollTestSkin skin;
    auto* a = new TacEditWnd(nullptr, nullptr, skin.M.get(), L"");
    EXPECT_TRUE(a->Destroyed);
    EXPECT_EQ(a->CtrlHandle, nullptr);
    delete a;
}

} // namespace

namespace {

// A window between a control and its form that has no picture of its own to answer with, as a tab sheet
// whose tab control has not painted yet: the key colour, filled.
LRESULT CALLBACK NoPictureProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == SM_ALPHACMD && SkinCommandOf(WParam) == scGetBackground && LParam) {
        auto* info = reinterpret_cast<TacBackgroundInfo*>(LParam);
        info->BgType = btFill;
        info->Color = TransparentKeyColor;
        return 1;
    }
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

} // namespace

TEST(EditAdapterCorners, KeyColouredFrameCornersUnderAParentWithNoPictureTakeTheFormsBackground)
{
    InitAdapters();
    TAdapterSkin skin;
    TBackgroundParent form;
    form.Fill = TColor(0x00A000);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &NoPictureProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZvNoPictureSheet";
    RegisterClassExW(&wc);
    HWND sheet = CreateWindowExW(0, L"ZvNoPictureSheet", L"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 120,
                                 form.Wnd, nullptr, wc.hInstance, nullptr);
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE, 12, 12, 80,
                                40, sheet, nullptr, wc.hInstance, nullptr);
    ShowWindow(form.Wnd, SW_SHOWNOACTIVATE);
    auto* adapter = new TacEditWnd(edit, nullptr, skin.M.get(), L"FRAMED");
    SendMessageW(edit, SM_ALPHACMD, MakeSkinWParam(scUpdateScrolls), 0);
    TBitmap* cache = adapter->SkinData->FCacheBmp;
    ASSERT_NE(cache, nullptr);
    const int w = cache->Width(), h = cache->Height();
    for (const POINT c : {POINT{0, 0}, POINT{w - 1, 0}, POINT{0, h - 1}, POINT{w - 1, h - 1}})
        EXPECT_EQ(Px(*cache, c.x, c.y) & 0xFFFFFF, 0x00A000u) << "the corner at " << c.x << ", " << c.y;
    delete adapter;
    DestroyWindow(sheet);
}
