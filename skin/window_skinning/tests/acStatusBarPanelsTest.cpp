// Tests of the status bar adapter on the framework's TStatusBar: part texts from the panels cut to their
// part, aligned as the panel says, owner-drawn panels painted by the bar's handler into the skinned image,
// and the frame of the bar's BorderWidth copied from the skin with the client area kept in its place.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <memory>

#include "framework/ComCtrlsBars.h"
#include "framework/Forms.h"
#include "skin/window_skinning/acStatusBarWnd.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"

namespace {

constexpr uint32_t PxGrey = 0x808080;

class StatusBarPanels : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapters();
        Skin.TwoState(L"STATUSBAR");
        Skin.Section(L"DIVIDER", 0x808080, 0);
        const int d = Skin.Strip(L"DIVIDER", L"BORDERSMASK", {0xFF808080}, 3, 3);
        TsMaskData& m = Skin.M->ma[size_t(d)];
        m.WL = m.WT = m.WR = m.WB = 1;
        Form.SetBounds(-3000, -3000, 320, 100);
        Bar = new TStatusBar(&Form);
        Bar->SetParent(&Form);
        Bar->SetBounds(0, 60, 300, 24);
        for (int i = 0; i < 3; ++i)
            Bar->Panels()->Add()->SetWidth(100);
        Bar->HandleNeeded();
    }
    void Attach()
    {
        Data = std::make_unique<TsCommonData>(Bar, true);
        Data->FOwnerControl = Bar;
        Data->SetSkinManager(Skin.M.get());
        Adapter = std::make_unique<TacStatusBarWnd>(Bar->Handle(), Data.get(), Skin.M.get(), L"");
    }
    TRect Part(int Index)
    {
        RECT r{};
        SendMessageW(Bar->Handle(), SB_GETRECT, WPARAM(Index), LPARAM(&r));
        return TRect(r);
    }
    // The white text's box inside one part of a printed bar.
    TRect InkIn(TBitmap& Img, const TRect& R)
    {
        TRect box(R.right, R.bottom, R.left, R.top);
        for (int y = R.top; y < R.bottom; ++y)
            for (int x = R.left; x < R.right; ++x)
                if (Near(Rgb(Img, x, y), PxWhite, 90)) {
                    box.left = std::min<LONG>(box.left, x);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.top = std::min<LONG>(box.top, y);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }

    TAdapterSkin Skin;
    TForm Form{nullptr};
    TStatusBar* Bar = nullptr;
    std::unique_ptr<TsCommonData> Data;
    std::unique_ptr<TacStatusBarWnd> Adapter;
};

TEST_F(StatusBarPanels, PanelTextsAreCutToTheirPartAndAlignedAsThePanelSays)
{
    Bar->Panels()->Items(0)->SetText(L"Left");
    Bar->Panels()->Items(1)->SetText(L"A panel text far too long to fit in its hundred pixels");
    Bar->Panels()->Items(2)->SetText(L"Right");
    Bar->Panels()->Items(2)->SetAlignment(taRightJustify);
    Attach();
    ASSERT_EQ(Adapter->StatusBar, Bar);
    EXPECT_EQ(Adapter->PartText(1), Bar->Panels()->Items(1)->Text());
    auto img = PrintWindowImage(Bar->Handle());

    const TRect left = InkIn(*img, Part(0));
    ASSERT_GT(left.Width(), 5);
    EXPECT_LE(left.left, Part(0).left + 6);

    // The long text fills its part but stops before the divider.
    const TRect cut = InkIn(*img, Part(1));
    EXPECT_GT(cut.Width(), 60);
    EXPECT_LT(cut.right, Part(1).right - 3);

    const TRect right = InkIn(*img, Part(2));
    ASSERT_GT(right.Width(), 5);
    EXPECT_GE(right.right, Part(2).right - 10);
    EXPECT_GT(right.left, Part(2).left + 40);
}

TEST_F(StatusBarPanels, OwnerDrawnPanelsArePaintedByTheBarsHandler)
{
    Bar->Panels()->Items(0)->SetStyle(psOwnerDraw);
    Bar->Panels()->Items(1)->SetStyle(psOwnerDraw);
    Bar->Panels()->Items(1)->SetText(L"Shown as text");
    TRect drawn;
    int calls = 0;
    Attach();
    auto img = PrintWindowImage(Bar->Handle());
    // Without a handler an owner-drawn panel shows its text like any other.
    EXPECT_GT(InkIn(*img, Part(1)).Width(), 20);

    Bar->OnDrawPanel = [&](TStatusBar* Sender, TStatusPanel* Panel, const TRect& R) {
        ++calls;
        drawn = R;
        EXPECT_EQ(Sender, Bar);
        HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
        FillRect(Sender->Canvas()->Handle(), &R, b);
        DeleteObject(b);
        (void)Panel;
    };
    img = PrintWindowImage(Bar->Handle());
    EXPECT_EQ(calls, 2);
    const TRect p0 = Part(0);
    EXPECT_EQ(Rgb(*img, p0.left + 10, 12), PxBlue);
    EXPECT_EQ(Rgb(*img, Part(1).left + 10, 12), PxBlue);
    // The third panel is the bar's own.
    EXPECT_TRUE(Near(Rgb(*img, Part(2).left + 10, 12), PxRed));
}

TEST_F(StatusBarPanels, TheBorderIsCopiedFromTheSkinAndTheClientKeepsItsPlace)
{
    Bar->SetBorderWidth(4);
    Attach();
    RECT client{};
    GetClientRect(Bar->Handle(), &client);
    ASSERT_EQ(client.right, 300 - 8);

    // The frame strips, drawn into a device context of the bar's window size.
    auto frame = Bitmap32(300, 24, 0);
    Adapter->WMNCPaint(frame->Canvas()->Handle());
    GdiFlush();
    EXPECT_TRUE(Near(Rgb(*frame, 1, 1), PxRed));
    EXPECT_TRUE(Near(Rgb(*frame, 298, 22), PxRed));
    EXPECT_EQ(Rgb(*frame, 150, 12), PxBlack); // the client area is not the frame's

    // The client area is painted from the client's origin on: the first divider ends where the first part
    // ends in client coordinates.
    auto inside = Bitmap32(300, 24, 0);
    SendMessageW(Bar->Handle(), WM_ERASEBKGND, WPARAM(inside->Canvas()->Handle()), 0);
    GdiFlush();
    const int edge = Part(0).right - 2;
    EXPECT_EQ(Rgb(*inside, edge, 10), PxGrey);
    EXPECT_TRUE(Near(Rgb(*inside, edge - 3, 10), PxRed));
}

TEST_F(StatusBarPanels, SimpleModeShowsTheSimpleText)
{
    Bar->SetSimpleText(L"Everything is quiet");
    Bar->SetSimplePanel(true);
    Attach();
    auto img = PrintWindowImage(Bar->Handle());
    const TRect ink = InkIn(*img, TRect(0, 0, 300, 24));
    EXPECT_GT(ink.Width(), 40);
    EXPECT_LE(ink.left, 6);
}

} // namespace
