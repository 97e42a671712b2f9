// Tests of the push-button adapter on the system's own BUTTON windows: each state painted from the skin,
// the disabled look over a bitmap and over a colour, the caption's line breaking, and the window handed
// back as it was.

#include <gtest/gtest.h>

#include <functional>

#include "framework/Forms.h"
#include "framework/ImageList.h"
#include "framework/StdCtrls.h"
#include "framework/TypInfo.h"

#include "skin/window_skinning/acButtonWnd.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"

namespace {

// Button windows get an adapter attached, are put into a state and painted into a bitmap, and
// sampled pixels and the extent of the white caption are compared with what the skin should give.
// The fixture supplies a two-state BUTTON section, red when normal and blue when active, and a
// parent whose colour or bitmap shows through disabled buttons. Plain windows come first, then
// framework buttons whose glyph and image settings are published as named properties. The active
// control is kept in the shared DefaultSkinManager, so tests that set it also clear it.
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
    // Worked out per channel, 40 % of red over white is 255, 0.6 * 255 = 153, 153, which is
    // 0xFF9999. Over green it is 0.4 * 255 = 102, 153, 0, which is 0x669900.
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
        // WS_GROUP doubles as the table's flag for the bitmap parent. It only matters to dialog
        // keyboard navigation, so it can reach the button without changing its look.
        Parent.Bmp = (c.Style & WS_GROUP) ? Green.get() : nullptr;
        HWND b = Parent.Child(L"BUTTON", L"Go", c.Style, 10, 10, 80, 30);
        // Read before the adapter exists, because this is the procedure that must be back in place
        // once the adapter is deleted.
        const WNDPROC first = ProcOf(b);
        auto* a = new TacBtnWnd(b, nullptr, Skin.M.get(), L"");
        EXPECT_EQ(a->SkinData->SkinSection(), L"BUTTON");
        // The state changes only after the adapter is attached, so its messages reach a window
        // that is already adapted.
        c.Setup(b);
        auto img = PrintWindowImage(b);
        // The two samples lie three pixels in from opposite corners of the 80 x 30 button, clear
        // of the centred caption, so the body must be filled right across.
        EXPECT_TRUE(Near(Rgb(*img, 3, 3), c.Body)) << std::hex << Rgb(*img, 3, 3);
        EXPECT_TRUE(Near(Rgb(*img, 76, 26), c.Body)) << std::hex << Rgb(*img, 76, 26);
        if (IsWindowEnabled(b)) {
            const TRect ink = InkBox(*img, PxWhite);
            EXPECT_GT(ink.Width(), 3);
            EXPECT_GT(ink.Height(), 3);
        }
        // Cleared while the window still exists, or the manager would carry a destroyed window's
        // handle into the next case.
        DefaultSkinManager->SetActiveControl(nullptr);
        // The adapter is on the heap so that it can go before its window, leaving a live window on
        // which the restored procedure and the removed property can be checked.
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
    // The same window is measured before and after the press, so the font and the centring cancel
    // out and only the shift remains.
    const TRect up = InkBox(*PrintWindowImage(b), PxWhite);
    SendMessageW(b, BM_SETSTATE, TRUE, 0);
    const TRect down = InkBox(*PrintWindowImage(b), PxWhite);
    EXPECT_EQ(down.left, up.left + 1);
    EXPECT_EQ(down.top, up.top + 1);
    // Here the window goes first and the adapter on the stack after it, the reverse of the order
    // in the state test. The adapter's destructor must therefore cope with a window that is gone.
    DestroyWindow(b);
}

// As the system draws them: a BS_MULTILINE button breaks a caption too wide for it into lines, any other
// keeps it on one line.
TEST_F(ButtonAdapter, AMultilineButtonBreaksItsCaptionIntoLinesAndAnyOtherKeepsOneLine)
{
    // Index 0 holds the ink height of the plain button, index 1 that of the BS_MULTILINE one. At
    // 60 x 80 the button is too narrow for the caption but has height for several lines.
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
    // Two lines can ink at most twice the text height, so passing needs at least three. With a
    // text height of 16, the plain caption may ink up to 16 and the broken one must exceed 32.
    EXPECT_GT(heights[1], tm.tmHeight * 2);
}

TEST_F(ButtonAdapter, LosingTheHotLookRepaintsAtOnceInTheNormalLook)
{
    ShowWindow(Parent.Wnd, SW_SHOWNOACTIVATE); // a hidden window keeps no update region
    HWND b = Parent.Child(L"BUTTON", L"Go", BS_PUSHBUTTON, 10, 10, 80, 30);
    TacBtnWnd a(b, nullptr, Skin.M.get(), L"");
    // Set by hand, as no real mouse enters the window. Clearing the active control has to reset
    // it.
    a.SkinData->FMouseAbove = true;
    DefaultSkinManager->SetActiveControl(b);
    // Flushes the painting still pending from the hot look, so that the update region checked
    // below can only come from losing it.
    UpdateWindow(b);
    DefaultSkinManager->SetActiveControl(nullptr);
    EXPECT_FALSE(a.SkinData->FMouseAbove);
    EXPECT_FALSE(GetUpdateRect(b, nullptr, FALSE)) << "painted already, nothing left for later";
    ASSERT_NE(a.SkinData->FCacheBmp, nullptr);
    // The cache keeps the last painted look, so red here shows that the repaint used the normal
    // state and not the blue hot one.
    EXPECT_TRUE(Near(Rgb(*a.SkinData->FCacheBmp, 3, 3), PxRed))
        << std::hex << Rgb(*a.SkinData->FCacheBmp, 3, 3);
    DestroyWindow(b);
    ShowWindow(Parent.Wnd, SW_HIDE);
}

// A framework button publishing a bit button's glyph properties.
class TTestBitBtn : public TButton {
public:
    using TButton::TButton;
    TBitmap GlyphBmp;
    int NumGlyphs = 1, Layout = 0, Margin = -1, Spacing = 4;
};

void RegisterTestBitBtn()
{
    // The registrations outlast a single test, so the flag keeps a repeated run in the same
    // process from registering the names twice.
    static bool done = false;
    if (done)
        return;
    done = true;
    using B = TTestBitBtn;
    RegisterObjectProperty<B>(L"Glyph", [](B* b) -> TObject* { return &b->GlyphBmp; });
    // One pair of accessors serves every integer field: the member pointer is captured by value,
    // the field is widened to int64_t on reading and narrowed back to int on writing.
    auto ord = [](const wchar_t* Name, int B::*Field) {
        RegisterOrdProperty<B>(
            Name, tkInteger, [Field](B* b) { return int64_t(b->*Field); },
            [Field](B* b, int64_t v) { b->*Field = int(v); });
    };
    ord(L"NumGlyphs", &B::NumGlyphs);
    ord(L"Layout", &B::Layout);
    ord(L"Margin", &B::Margin);
    ord(L"Spacing", &B::Spacing);
}

TEST_F(ButtonAdapter, BitButtonDrawsItsGlyphBesideTheCaptionAndKeepsItsAlpha)
{
    RegisterTestBitBtn();
    TForm form(nullptr);
    form.SetBounds(-3000, -3000, 300, 200);
    auto* btn = new TTestBitBtn(&form);
    btn->SetParent(&form);
    btn->SetBounds(10, 10, 120, 40);
    btn->SetCaption(L"Go");
    struct Case {
        const char* Name;
        int NumGlyphs;
        bool Alpha;
        bool Pressed;
        uint32_t Glyph;
    };
    // A strip of two frames (green, then yellow) shows its first frame, pressed its second; a 32-bit glyph
    // half transparent over the red button mixes with it.
    const Case cases[] = {{"strip", 2, false, false, PxGreen},
                          {"strip pressed", 2, false, true, 0xFFFF00},
                          {"alpha", 1, true, false, 0x808000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap& g = btn->GlyphBmp;
        g.SetPixelFormat(c.Alpha ? pf32bit : pf24bit);
        g.SetSize(16 * c.NumGlyphs, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < g.Width(); ++x) {
                // Px takes alpha, red, green, blue, whereas TColor has blue in the high byte.
                // TColor(0x00FFFF) is therefore yellow, which the table expects as 0xFFFF00.
                if (c.Alpha)
                    Px(g, x, y) = 0x8000FF00;
                else
                    g.Canvas()->SetPixels(x, y, x < 16 ? TColor(0x00FF00) : TColor(0x00FFFF));
            }
        if (!c.Alpha) // each frame's bottom-left pixel names its transparent colour
            for (int f = 0; f < c.NumGlyphs; ++f)
                g.Canvas()->SetPixels(16 * f, 15, TColor(0xFF00FF));
        btn->NumGlyphs = c.NumGlyphs;
        // Made anew for each glyph and destroyed in reverse order, so the adapter goes before the
        // data it points to. The button itself is shared by all the cases.
        TsCommonData data(btn, true);
        TacBitBtnWnd a(btn->Handle(), &data, Skin.M.get(), L"BUTTON");
        if (c.Pressed)
            SendMessageW(btn->Handle(), BM_SETSTATE, TRUE, 0);
        auto img = PrintWindowImage(btn->Handle(), PRF_CLIENT);
        const TRect gr = a.GlyphRect();
        // Alpha 0x80 is about half: green gives 128 and the red beneath keeps about 127, close to
        // 0x808000. The tolerance of 3 absorbs the rounding.
        EXPECT_TRUE(Near(Rgb(*img, gr.left + 8, gr.top + 8), c.Glyph, 3))
            << std::hex << Rgb(*img, gr.left + 8, gr.top + 8);
        // Glyph left of the caption, spaced by Spacing, the pair centred.
        const TRect ink = InkBox(*img, PxWhite, 10);
        EXPECT_GE(ink.left, gr.right);
        // The pressed state belongs to the shared button's window and would outlive this adapter,
        // so it is released before the alpha case. The released rectangle also shows that pressing
        // moved the glyph one pixel right.
        if (c.Pressed) {
            SendMessageW(btn->Handle(), BM_SETSTATE, FALSE, 0);
            EXPECT_EQ(a.GlyphRect().left + 1, gr.left);
        }
    }
}

// A framework button publishing an image list and its image properties.
class TTestMargins : public TPersistent {
public:
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
class TTestImageButton : public TButton {
public:
    using TButton::TButton;
    // Not owned: it points to the list on the test's stack, which has to outlive the button's use
    // of it.
    TCustomImageList* Images = nullptr;
    TTestMargins Margins;
    // An index of -1 means no image for that state. A hot button without a hot image then shows
    // the one from ImageIndex.
    int ImageIndex = -1, HotImageIndex = -1, PressedImageIndex = -1, SelectedImageIndex = -1,
        DisabledImageIndex = -1, ImageAlignment = iaLeft;
};

void RegisterTestImageButton()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    using B = TTestImageButton;
    RegisterObjectProperty<B>(L"Images", [](B* b) -> TObject* { return b->Images; });
    RegisterObjectProperty<B>(L"ImageMargins", [](B* b) -> TObject* { return &b->Margins; });
    auto ord = [](const wchar_t* Name, int B::*Field) {
        RegisterOrdProperty<B>(
            Name, tkInteger, [Field](B* b) { return int64_t(b->*Field); },
            [Field](B* b, int64_t v) { b->*Field = int(v); });
    };
    ord(L"ImageIndex", &B::ImageIndex);
    ord(L"HotImageIndex", &B::HotImageIndex);
    ord(L"PressedImageIndex", &B::PressedImageIndex);
    ord(L"SelectedImageIndex", &B::SelectedImageIndex);
    ord(L"DisabledImageIndex", &B::DisabledImageIndex);
    ord(L"ImageAlignment", &B::ImageAlignment);
    using M = TTestMargins;
    // These are registered on the margins class, since they are reached through the object that
    // ImageMargins returns. Deduction turns the names into plain pointers, so the four pairs share
    // one type despite their different lengths.
    for (auto [name, field] : {std::pair{L"Left", &M::Left}, std::pair{L"Top", &M::Top},
                               std::pair{L"Right", &M::Right}, std::pair{L"Bottom", &M::Bottom}})
        RegisterOrdProperty<M>(
            name, tkInteger, [field](M* m) { return int64_t(m->*field); },
            [field](M* m, int64_t v) { m->*field = int(v); });
}

TEST_F(ButtonAdapter, ButtonShowsTheImageOfItsStateWhereItsAlignmentPutsIt)
{
    RegisterTestImageButton();
    TForm form(nullptr);
    form.SetBounds(-3000, -3000, 300, 200);
    // Five 16 x 16 images: green, yellow, cyan, grey, black.
    TCustomImageList images(nullptr, 16, 16);
    TBitmap strip(80, 16, pf24bit);
    const TColor colours[] = {0x00FF00, 0x00FFFF, 0xFFFF00, 0x808080, 0x000000};
    for (int i = 0; i < 5; ++i) {
        strip.Canvas()->Brush()->SetColor(colours[i]);
        strip.Canvas()->FillRect(TRect(16 * i, 0, 16 * i + 16, 16));
    }
    // The 80-pixel strip is cut at the list's width of 16 into images 0 to 4, which the index
    // properties below refer to.
    images.Add(&strip, nullptr);
    struct Case {
        const char* Name;
        int Hot, Alignment;
        std::function<void(HWND)> Setup;
        uint32_t Image;
        POINT TopLeft; // of the image, when pressed one pixel on
    };
    // With iaLeft, x is the margin 2 plus 3 = 5 and y is centred at (40 - 16) / 2 = 12, unmoved by
    // the top margin. Pressed adds one to both, giving 6, 13. With iaTop the axes swap roles: x is
    // (120 - 16) / 2 = 52 and y is 5.
    const Case cases[] = {
        {"normal, left", 1, iaLeft, [](HWND) {}, PxGreen, {2 + 3, (40 - 16) / 2}},
        {"hot", 1, iaLeft, [](HWND b) { DefaultSkinManager->SetActiveControl(b); }, 0xFFFF00, {5, 12}},
        {"hot without a hot image",
         -1,
         iaLeft,
         [](HWND b) { DefaultSkinManager->SetActiveControl(b); },
         PxGreen,
         {5, 12}},
        {"pressed", 1, iaLeft, [](HWND b) { SendMessageW(b, BM_SETSTATE, TRUE, 0); }, 0x00FFFF, {6, 13}},
        {"top", 1, iaTop, [](HWND) {}, PxGreen, {(120 - 16) / 2, 2 + 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* btn = new TTestImageButton(&form);
        btn->SetParent(&form);
        btn->SetBounds(10, 10, 120, 40);
        btn->SetCaption(L"Go");
        btn->Images = &images;
        btn->Margins.Left = btn->Margins.Top = 2;
        btn->ImageIndex = 0;
        btn->HotImageIndex = c.Hot;
        btn->PressedImageIndex = 2;
        btn->DisabledImageIndex = 4;
        btn->ImageAlignment = c.Alignment;
        {
            // The inner block ends the adapter and then its data while the button and its window
            // still exist; the button is deleted only after that.
            TsCommonData data(btn, true);
            TacButtonWnd a(btn->Handle(), &data, Skin.M.get(), L"");
            EXPECT_EQ(a.Btn, btn);
            c.Setup(btn->Handle());
            auto img = PrintWindowImage(btn->Handle(), PRF_CLIENT);
            const TRect g = a.GlyphRect();
            EXPECT_EQ(g.left, c.TopLeft.x);
            EXPECT_EQ(g.top, c.TopLeft.y);
            EXPECT_TRUE(Near(Rgb(*img, g.left + 8, g.top + 8), c.Image))
                << std::hex << Rgb(*img, g.left + 8, g.top + 8);
            // The caption keeps clear of the image.
            const TRect ink = InkBox(*img, PxWhite, 10);
            if (c.Alignment == iaLeft)
                EXPECT_GE(ink.left, g.right);
            else
                EXPECT_GE(ink.top, g.bottom);
            DefaultSkinManager->SetActiveControl(nullptr);
        }
        // Each case gets a new button, so a pressed state cannot carry over and needs no release
        // as it does for the bit button.
        delete btn;
    }
}

} // namespace
