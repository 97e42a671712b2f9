// Tests of the push-button adapter on the system's own BUTTON windows: each state painted from the skin,
// the disabled look over a bitmap and over a colour, the caption's line breaking, and the window handed
// back as it was.

#include <gtest/gtest.h>

#include <functional>

#include "skin/window_skinning/acButtonWnd.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"

namespace {

class ButtonAdapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapters();
        Skin.TwoState(L"BUTTON");
        Green = Bitmap32(300, 200, 0xFF00FF00);
    }
    TAdapterSkin Skin;
    TBackgroundParent Parent;
    std::unique_ptr<TBitmap> Green;
};

TEST_F(ButtonAdapter, PaintsEachStateFromTheSkinAndHandsTheWindowBack)
{
    struct Case {
        const char* Name;
        DWORD Style;
        std::function<void(HWND)> Setup;
        uint32_t Body;
    };
    const Case cases[] = {
        {"normal", BS_PUSHBUTTON, [](HWND) {}, PxRed},
        {"hot", BS_PUSHBUTTON, [](HWND b) { DefaultSkinManager->SetActiveControl(b); }, PxBlue},
        {"default button", BS_DEFPUSHBUTTON, [](HWND) {}, PxBlue},
        {"pressed", BS_PUSHBUTTON, [](HWND b) { SendMessageW(b, BM_SETSTATE, TRUE, 0); }, PxBlue},
        // 40 % of the red button over 60 % of the white parent colour, or of the green parent bitmap.
        {"disabled over colour", BS_PUSHBUTTON, [](HWND b) { EnableWindow(b, FALSE); }, 0xFF9999},
        {"disabled over bitmap", BS_PUSHBUTTON | WS_GROUP, [](HWND b) { EnableWindow(b, FALSE); }, 0x669900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Parent.Bmp = (c.Style & WS_GROUP) ? Green.get() : nullptr;
        HWND b = Parent.Child(L"BUTTON", L"Go", c.Style, 10, 10, 80, 30);
        const WNDPROC first = ProcOf(b);
        auto* a = new TacBtnWnd(b, nullptr, Skin.M.get(), L"");
        EXPECT_EQ(a->SkinData->SkinSection(), L"BUTTON");
        c.Setup(b);
        auto img = PrintWindowImage(b);
        EXPECT_TRUE(Near(Rgb(*img, 3, 3), c.Body)) << std::hex << Rgb(*img, 3, 3);
        EXPECT_TRUE(Near(Rgb(*img, 76, 26), c.Body)) << std::hex << Rgb(*img, 76, 26);
        if (IsWindowEnabled(b)) {
            const TRect ink = InkBox(*img, PxWhite);
            EXPECT_GT(ink.Width(), 3);
            EXPECT_GT(ink.Height(), 3);
        }
        DefaultSkinManager->SetActiveControl(nullptr);
        delete a;
        EXPECT_EQ(ProcOf(b), first);
        EXPECT_EQ(GetPropW(b, AdapterProp), nullptr);
        DestroyWindow(b);
    }
    EXPECT_EQ(AdapterEntriesInUse(), 0);
}

TEST_F(ButtonAdapter, PressedCaptionMovesOnePixelRightAndDown)
{
    HWND b = Parent.Child(L"BUTTON", L"Go", BS_PUSHBUTTON, 10, 10, 80, 30);
    TacBtnWnd a(b, nullptr, Skin.M.get(), L"BUTTON");
    const TRect up = InkBox(*PrintWindowImage(b), PxWhite);
    SendMessageW(b, BM_SETSTATE, TRUE, 0);
    const TRect down = InkBox(*PrintWindowImage(b), PxWhite);
    EXPECT_EQ(down.left, up.left + 1);
    EXPECT_EQ(down.top, up.top + 1);
    DestroyWindow(b);
}

TEST_F(ButtonAdapter, OnlyAMultilineButtonBreaksItsCaption)
{
    int heights[2] = {};
    for (int multiline = 0; multiline < 2; ++multiline) {
        HWND b = Parent.Child(L"BUTTON", L"one two three four",
                              BS_PUSHBUTTON | (multiline ? BS_MULTILINE : 0), 10, 10, 60, 80);
        TacBtnWnd a(b, nullptr, Skin.M.get(), L"BUTTON");
        heights[multiline] = InkBox(*PrintWindowImage(b), PxWhite).Height();
        DestroyWindow(b);
    }
    TEXTMETRICW tm{};
    HDC dc = GetDC(nullptr);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    GetTextMetricsW(dc, &tm);
    ReleaseDC(nullptr, dc);
    EXPECT_LE(heights[0], tm.tmHeight);
    EXPECT_GT(heights[1], tm.tmHeight * 2);
}

} // namespace
