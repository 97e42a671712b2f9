// Tests of the system tool bar adapter on the system's ToolbarWindow32: buttons from the tool button
// section (image index 0 shows no image, pressed one pixel on, disabled blended), separators as dividers,
// two-line captions, and the window handed back.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include "skin/window_skinning/acToolBarWnd.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"

namespace {

constexpr uint32_t PxYellow = 0xFFFF00, PxGrey = 0x808080;

// A 24-bit image list of two solid 16 x 16 images: 0 blue, 1 yellow.
HIMAGELIST SolidImages()
{
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24, 2, 0);
    for (COLORREF c : {RGB(0, 0, 255), RGB(255, 255, 0)}) {
        TBitmap b(16, 16, pf24bit);
        b.Canvas()->Brush()->SetColor(TColor(c));
        b.Canvas()->FillRect(TRect(0, 0, 16, 16));
        HBITMAP h = b.ReleaseHandle(); // the list copies from a bitmap that no device context holds
        ImageList_Add(list, h, nullptr);
        DeleteObject(h);
    }
    return list;
}

class ToolBarAdapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapters();
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
        InitCommonControlsEx(&icc);
        Skin.Section(L"BAR", 0x0000FF, 0); // red
        TsGeneralData& button = Skin.TwoState(L"TOOLBUTTON");
        button.Props[0].Color = button.Color = 0x00FF00; // green, blue when hot or pressed
        button.States = 3;
        Skin.Section(L"DIVIDER", 0x808080, 0); // grey
        const int d = Skin.Strip(L"DIVIDER", L"BORDERSMASK", {0xFF808080}, 3, 3);
        Skin.M->ma[size_t(d)].WL = Skin.M->ma[size_t(d)].WT = Skin.M->ma[size_t(d)].WR =
            Skin.M->ma[size_t(d)].WB = 1;
        Skin.M->InitConstantIndexes();
    }
    TAdapterSkin Skin;
    TBackgroundParent Parent{800, 200};
};

TEST_F(ToolBarAdapter, ButtonsSeparatorsAndCaptionsComeFromTheSkin)
{
    HWND t = Parent.Child(TOOLBARCLASSNAMEW, L"",
                          TBSTYLE_FLAT | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER, 0, 0, 700, 60);
    SendMessageW(t, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    HIMAGELIST images = SolidImages();
    SendMessageW(t, TB_SETIMAGELIST, 0, LPARAM(images));
    SendMessageW(t, TB_SETBUTTONWIDTH, 0, MAKELPARAM(150, 150));
    TBBUTTON buttons[] = {
        {0, 100, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, -1},
        {0, 0, 0, BTNS_SEP, {}, 0, -1},
        {1, 101, TBSTATE_ENABLED | TBSTATE_PRESSED, BTNS_BUTTON, {}, 0, -1},
        {1, 102, 0, BTNS_BUTTON, {}, 0, -1},
        {I_IMAGENONE, 103, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, INT_PTR(L"one two three four")},
    };
    SendMessageW(t, TB_ADDBUTTONSW, 5, LPARAM(buttons));
    const WNDPROC first = ProcOf(t);
    auto* a = new TacToolBarWnd(t, nullptr, Skin.M.get(), L"BAR");
    auto img = PrintWindowImage(t, PRF_CLIENT);
    auto rect = [&](int i) { return a->GetButtonRect(i); };
    auto imageCentre = [&](int i, int Shift) {
        const TRect r = rect(i);
        return POINT{r.left + Shift + (r.Width() - 16) / 2 + 8, r.top + Shift + 4 + 8};
    };
    // The bar between and after the buttons.
    EXPECT_TRUE(Near(Rgb(*img, 698, 58), PxRed)) << std::hex << Rgb(*img, 698, 58);
    // Button 0 has image index 0: it shows no image, only the button's face.
    const TRect r0 = rect(0);
    EXPECT_TRUE(Near(Rgb(*img, r0.left + 2, r0.top + 2), PxGreen))
        << std::hex << Rgb(*img, r0.left + 2, r0.top + 2);
    const POINT c0 = imageCentre(0, 0);
    EXPECT_TRUE(Near(Rgb(*img, c0.x, c0.y), PxGreen)) << std::hex << Rgb(*img, c0.x, c0.y);
    // The separator is a divider four pixels wide from one left of its middle, two short of top and bottom.
    const TRect r1 = rect(1);
    const int mid = r1.left + r1.Width() / 2;
    EXPECT_EQ(Rgb(*img, mid, r1.top + r1.Height() / 2), PxGrey);
    EXPECT_EQ(Rgb(*img, mid - 1, r1.top + 2), PxGrey);
    EXPECT_TRUE(Near(Rgb(*img, mid - 2, r1.top + r1.Height() / 2), PxRed));
    EXPECT_TRUE(Near(Rgb(*img, mid, r1.top + 1), PxRed));
    // Button 2 is pressed: the pressed look, its image one pixel right and down.
    const TRect r2 = rect(2);
    EXPECT_TRUE(Near(Rgb(*img, r2.left + 2, r2.top + 2), PxBlue));
    const POINT c2 = imageCentre(2, 1);
    EXPECT_EQ(Rgb(*img, c2.x - 8, c2.y - 8), PxYellow);
    EXPECT_NE(Rgb(*img, c2.x - 9, c2.y - 8), PxYellow);
    // Button 3 is disabled: 40 % of it over 60 % of the bar.
    const POINT c3 = imageCentre(3, 0);
    EXPECT_TRUE(Near(Rgb(*img, c3.x, c3.y), 0xFF6600)) << std::hex << Rgb(*img, c3.x, c3.y);
    // Button 4: four words that all fit go on two lines.
    const TRect r4 = rect(4);
    TEXTMETRICW tm{};
    HDC dc = GetDC(t);
    SelectObject(dc, HFONT(SendMessageW(t, WM_GETFONT, 0, 0)) ? HFONT(SendMessageW(t, WM_GETFONT, 0, 0))
                                                              : HFONT(GetStockObject(SYSTEM_FONT)));
    GetTextMetricsW(dc, &tm);
    ReleaseDC(t, dc);
    int inkTop = 1000, inkBottom = -1;
    for (int y = r4.top; y < r4.bottom; ++y)
        for (int x = r4.left; x < r4.right; ++x)
            if (Near(Rgb(*img, x, y), PxWhite, 60)) {
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
    EXPECT_GT(inkBottom - inkTop, tm.tmHeight) << SendMessageW(t, TB_GETBUTTONTEXTW, 103, 0) << " " << r4.left
                                               << "," << r4.top << "," << r4.right << "," << r4.bottom;
    delete a;
    EXPECT_EQ(ProcOf(t), first);
    EXPECT_EQ(GetPropW(t, AdapterProp), nullptr);
    DestroyWindow(t);
    ImageList_Destroy(images);
}

TEST(ToolButtonCaption, FourWordsThatFitSplitInTwoAndTwoWordsStayOneBlock)
{
    auto width = [](const String& S) { return int(S.size()) * 6; };
    const TacCaptionLines four = SplitToolButtonCaption(L"one two three four", 200, width);
    EXPECT_EQ(four.First, L"one two");
    EXPECT_EQ(four.Second, L"three four");
    const TacCaptionLines two = SplitToolButtonCaption(L"one two", 200, width);
    EXPECT_TRUE(two.First.empty() && two.Second.empty());
    // Text that grows too wide for the button breaks one word before the word that did not fit.
    const TacCaptionLines narrow = SplitToolButtonCaption(L"aaaa bbbb cccc dddd eeee", 60, width);
    EXPECT_EQ(narrow.First, L"aaaa bbbb");
    EXPECT_EQ(narrow.Second, L"cccc dddd eeee");
}

} // namespace
