// Tests of the check box and radio button adapter on the system's BUTTON windows: the glyph image for each
// check state and button state, the glyph's side, the disabled look, owner-drawn buttons, and the window
// handed back as it was.

#include <gtest/gtest.h>

#include <functional>

#include "framework/StdCtrls.h"

#include "skin/window_skinning/acCheckBoxWnd.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"

namespace {

class CheckBoxAdapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapters();
        Skin.TwoState(L"CHECKBOX");
        Skin.Section(L"GLOBALINFO", 0x000000, 0);
        Skin.M->ConstData.IndexGLobalInfo = int16_t(Skin.Index(L"GLOBALINFO"));
        // Three 12 x 12 frames each: normal, hot, pressed.
        Skin.Strip(L"GLOBALINFO", L"BOXUNCHECKED", {0xFF101010, 0xFF111111, 0xFF121212}, 12, 12);
        Skin.Strip(L"GLOBALINFO", L"BOXCHECKED", {0xFF00FF00, 0xFF00EE00, 0xFF00DD00}, 12, 12);
        Skin.Strip(L"GLOBALINFO", L"BOXGRAYED", {0xFF808080, 0xFF818181, 0xFF828282}, 12, 12);
        Skin.Strip(L"GLOBALINFO", L"RADIOUNCHECKED", {0xFF200000, 0xFF210000, 0xFF220000}, 12, 12);
        Skin.Strip(L"GLOBALINFO", L"RADIOCHECKED", {0xFFFFFF00, 0xFFEEEE00, 0xFFDDDD00}, 12, 12);
    }
    TAdapterSkin Skin;
    TBackgroundParent Parent;
};

TEST_F(CheckBoxAdapter, GlyphFollowsCheckAndButtonStateAndTheWindowIsHandedBack)
{
    struct Case {
        const char* Name;
        DWORD Style;
        std::function<void(HWND)> Setup;
        POINT GlyphAt;
        uint32_t Glyph;
        uint32_t Body; // at (60, 1)
    };
    auto check = [](WPARAM State) { return [State](HWND b) { SendMessageW(b, BM_SETCHECK, State, 0); }; };
    const Case cases[] = {
        {"unchecked", BS_AUTOCHECKBOX, [](HWND) {}, {6, 10}, 0x101010, PxRed},
        {"checked", BS_AUTOCHECKBOX, check(BST_CHECKED), {6, 10}, 0x00FF00, PxRed},
        {"indeterminate", BS_AUTO3STATE, check(BST_INDETERMINATE), {6, 10}, 0x808080, PxRed},
        {"radio unchecked", BS_AUTORADIOBUTTON, [](HWND) {}, {6, 10}, 0x200000, PxRed},
        {"radio checked", BS_AUTORADIOBUTTON, check(BST_CHECKED), {6, 10}, 0xFFFF00, PxRed},
        {"hot",
         BS_AUTOCHECKBOX,
         [](HWND b) { DefaultSkinManager->SetActiveControl(b); },
         {6, 10},
         0x111111,
         PxRed},
        {"pressed",
         BS_AUTOCHECKBOX,
         [](HWND b) {
             SendMessageW(b, BM_SETCHECK, BST_CHECKED, 0);
             SendMessageW(b, BM_SETSTATE, TRUE, 0);
         },
         {6, 10},
         0x00DD00,
         PxRed},
        {"text left", BS_AUTOCHECKBOX | BS_LEFTTEXT, check(BST_CHECKED), {93, 10}, 0x00FF00, PxRed},
        // 40 % of the image over 60 % of the white parent.
        {"disabled", BS_AUTOCHECKBOX, [](HWND b) { EnableWindow(b, FALSE); }, {6, 10}, 0x9F9F9F, 0xFF9999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        HWND b = Parent.Child(L"BUTTON", L"Hi", c.Style, 10, 10, 100, 20);
        const WNDPROC first = ProcOf(b);
        auto* a = new TacCheckBoxWnd(b, nullptr, Skin.M.get(), L"");
        EXPECT_EQ(a->SkinData->SkinSection(), L"CHECKBOX");
        c.Setup(b);
        auto img = PrintWindowImage(b);
        EXPECT_TRUE(Near(Rgb(*img, c.GlyphAt.x, c.GlyphAt.y), c.Glyph))
            << std::hex << Rgb(*img, c.GlyphAt.x, c.GlyphAt.y);
        EXPECT_TRUE(Near(Rgb(*img, 60, 1), c.Body)) << std::hex << Rgb(*img, 60, 1);
        if (c.Style & BS_LEFTTEXT) {
            EXPECT_FALSE(Near(Rgb(*img, 6, 10), c.Glyph));
            EXPECT_LE(InkBox(*img, PxWhite, 10).left, 4); // the text from x = 2
        } else if (IsWindowEnabled(b)) {
            EXPECT_GE(InkBox(*img, PxWhite, 10).left, 12); // the text after the glyph
        }
        DefaultSkinManager->SetActiveControl(nullptr);
        delete a;
        EXPECT_EQ(ProcOf(b), first);
        EXPECT_EQ(GetPropW(b, AdapterProp), nullptr);
        DestroyWindow(b);
    }
}

// The box of the white ink of Text written in Font on red, as DrawText inks it.
TRect InkOfText(const wchar_t* Text, HFONT Font)
{
    auto b = Bitmap32(300, 60, 0xFF0000FF);
    const HDC dc = b->Canvas()->Handle();
    const HGDIOBJ was = SelectObject(dc, Font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
    RECT r{10, 10, 290, 50};
    DrawTextW(dc, Text, -1, &r, DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, was);
    GdiFlush();
    return InkBox(*b, PxWhite, 10);
}

// The caption is measured and drawn with the font the window is drawn with, not with a description of the
// framework control's font, which can differ from it (a font given to the window alone, a height kept at
// another resolution): it inks as wide and as high as that font writes it, and whole.
TEST_F(CheckBoxAdapter, CaptionTakesTheWindowsOwnFontNotTheControlsDescription)
{
    const HFONT big = CreateFontW(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    const TRect want = InkOfText(L"Radio 1", big);
    for (DWORD style : {DWORD(BS_AUTOCHECKBOX), DWORD(BS_AUTORADIOBUTTON)}) {
        SCOPED_TRACE(style);
        HWND b = Parent.Child(L"BUTTON", L"Radio 1", style, 10, 10, 200, 40);
        SendMessageW(b, WM_SETFONT, WPARAM(big), FALSE);
        TButton control(nullptr);
        control.Font()->SetHeight(-9);
        {
            TacCheckBoxWnd a(b, nullptr, Skin.M.get(), L"CHECKBOX");
            a.SkinData->FOwnerControl = &control;
            const TRect seen = InkBox(*PrintWindowImage(b), PxWhite, 10);
            a.SkinData->FOwnerControl = nullptr;
            EXPECT_NEAR(seen.Width(), want.Width(), 1) << "wide";
            EXPECT_NEAR(seen.Height(), want.Height(), 1) << "high";
            EXPECT_LT(seen.right, 200);
        }
        DestroyWindow(b);
    }
    DeleteObject(big);
}

TEST_F(CheckBoxAdapter, OwnerDrawnButtonGetsOnlyItsBackground)
{
    Parent.Fill = 0x00FF00; // green
    HWND b = Parent.Child(L"BUTTON", L"Hi", BS_OWNERDRAW, 10, 10, 40, 20);
    TacCheckBoxWnd a(b, nullptr, Skin.M.get(), L"CHECKBOX");
    EXPECT_TRUE(a.OwnerDraw);
    auto img = Bitmap32(40, 20, 0);
    EXPECT_EQ(SendMessageW(b, WM_ERASEBKGND, WPARAM(img->Canvas()->Handle()), 0), 1);
    GdiFlush();
    EXPECT_EQ(Rgb(*img, 20, 10), PxGreen);
    // Its painting is its own: the adapter draws no skin into it.
    auto printed = PrintWindowImage(b);
    EXPECT_FALSE(Near(Rgb(*printed, 20, 10), PxRed));
    DestroyWindow(b);
}

TEST_F(CheckBoxAdapter, GlyphImageWithoutFramesCountsAsOne)
{
    HWND b = Parent.Child(L"BUTTON", L"Hi", BS_AUTOCHECKBOX, 10, 10, 100, 20);
    TacCheckBoxWnd a(b, nullptr, Skin.M.get(), L"CHECKBOX");
    const int i = a.GlyphMaskIndex(cbChecked);
    ASSERT_GE(i, 0);
    Skin.M->ma[size_t(i)].ImageCount = 0;
    EXPECT_EQ(a.SkinGlyphWidth(i), 36);
    EXPECT_EQ(Skin.M->ma[size_t(i)].ImageCount, 1);
    DestroyWindow(b);
}

} // namespace
