// Tests of the speed button handler on a windowless button of the framework that publishes the speed
// button's properties: each state painted from the skin, glyph and caption layout, long captions, and the
// control's own painting back after the skin goes or the handler is freed.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "framework/Forms.h"
#include "framework/Messages.h"
#include "framework/TypInfo.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/window_skinning/acSpeedButton.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"

namespace {

// A windowless button with the published properties of a speed button; it paints itself black.
class TTestSpeedButton : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    TBitmap GlyphBmp;
    int NumGlyphs = 1, Layout = blGlyphLeft, Margin = -1, Spacing = 4, Down = 0;

protected:
    void Paint() override
    {
        // Black differs from the section's red and blue, so a black pixel at (2, 2) tells the
        // tests that the control's own painting ran and not the handler's.
        Canvas()->Brush()->SetColor(clBlack);
        Canvas()->FillRect(TRect(0, 0, Width(), Height()));
    }
};

void RegisterTestButton()
{
    // SetUp calls this before each test, but the registration is kept per class, so the flag
    // limits it to the first call.
    static bool done = false;
    if (done)
        return;
    done = true;
    using B = TTestSpeedButton;
    RegisterObjectProperty<B>(L"Glyph", [](B* b) -> TObject* { return &b->GlyphBmp; });
    // Both accessors capture Field by value, because they are called long after ord has returned.
    auto ord = [](const wchar_t* Name, int B::*Field) {
        RegisterOrdProperty<B>(
            Name, tkInteger, [Field](B* b) { return int64_t(b->*Field); },
            [Field](B* b, int64_t v) { b->*Field = int(v); });
    };
    ord(L"NumGlyphs", &B::NumGlyphs);
    ord(L"Layout", &B::Layout);
    ord(L"Margin", &B::Margin);
    ord(L"Spacing", &B::Spacing);
    ord(L"Down", &B::Down);
}

class SpeedButtonHandler : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestButton();
        Skin.TwoState(L"SPEEDBUTTON");
        Form.SetBounds(-3000, -3000, 300, 200);
        Btn = new TTestSpeedButton(&Form);
        Btn->SetParent(&Form);
        Btn->SetBounds(10, 10, 80, 40);
        Btn->SetCaption(L"Go");
        Data = std::make_unique<TsCommonData>(Btn, true);
        Data->SetSkinManager(Skin.M.get());
    }
    // Sends WM_PAINT with the bitmap's device context in WPARAM, so whoever handles the button's
    // messages at that moment, handler or control, draws into the returned image.
    std::unique_ptr<TBitmap> Paint()
    {
        // The magenta fill makes a pixel that nobody painted differ from the red, blue, green and
        // black the tests look for.
        auto b = Bitmap32(Btn->Width(), Btn->Height(), 0x00FF00FF);
        Btn->Perform(WM_PAINT, WPARAM(b->Canvas()->Handle()), 0);
        // GDI may batch drawing calls; without the flush the pixels could be read before they are
        // written.
        GdiFlush();
        return b;
    }
    // Members are destroyed in reverse order: Data goes first, then the form that owns the button,
    // and the skin last.
    TAdapterSkin Skin;
    TForm Form{nullptr};
    TTestSpeedButton* Btn = nullptr;
    std::unique_ptr<TsCommonData> Data;
};

TEST_F(SpeedButtonHandler, PaintsEachStateFromTheSkin)
{
    struct Case {
        const char* Name;
        std::function<void()> Setup;
        // Zero stands for no exact colour and selects the range check in the loop.
        uint32_t Body;
    };
    const Case cases[] = {
        {"normal", [] {}, PxRed},
        {"hot", [&] { Btn->Perform(CM_MOUSEENTER, 0, 0); }, PxBlue},
        {"down", [&] { Btn->Down = 1; }, PxBlue},
        {"disabled", [&] { Btn->SetEnabled(false); }, 0}, // blended with what lies behind
    };
    // Filled by the "normal" case, which therefore has to come before "down" in the table.
    TRect upInk;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets its own handler, created before Setup so that the mouse message already
        // passes through it.
        TacSpeedButtonHandler h(Btn, Data.get(), Skin.M.get(), L"SPEEDBUTTON");
        c.Setup();
        auto img = Paint();
        const uint32_t body = Rgb(*img, 2, 2);
        if (c.Body)
            EXPECT_TRUE(Near(body, c.Body, 3)) << std::hex << body;
        else // 40 % red over a light background: red stays strongest, the others rise
            EXPECT_TRUE((body >> 16) > 200 && ((body >> 8) & 0xFF) > 60 && !Near(body, PxRed, 30))
                << std::hex << body;
        const TRect ink = InkBox(*img, PxWhite, 10);
        if (std::string(c.Name) == "normal")
            upInk = ink;
        if (std::string(c.Name) == "down") {
            // A pressed button shifts its caption one pixel right and down.
            EXPECT_EQ(ink.left, upInk.left + 1);
            EXPECT_EQ(ink.top, upInk.top + 1);
        }
        // The button outlives the handler of this pass, so its state is put back here; a Down left
        // at 1 would carry over into the "disabled" case.
        Btn->Perform(CM_MOUSELEAVE, 0, 0);
        Btn->Down = 0;
        Btn->SetEnabled(true);
    }
}

TEST_F(SpeedButtonHandler, GlyphAndCaptionFollowLayoutSpacingAndWidth)
{
    Btn->GlyphBmp.SetPixelFormat(pf24bit);
    Btn->GlyphBmp.SetSize(16, 16);
    // TColor keeps blue in the high byte and red in the low one; 0x00FF00 is green either way.
    Btn->GlyphBmp.Canvas()->Brush()->SetColor(TColor(0x00FF00));
    Btn->GlyphBmp.Canvas()->FillRect(TRect(0, 0, 16, 16));
    // A glyph's bottom-left pixel names its transparent colour.
    Btn->GlyphBmp.Canvas()->Brush()->SetColor(TColor(0xFF00FF));
    // Right and bottom are exclusive, so this fills just the pixel (0, 15). Left green, it would
    // make the whole glyph transparent.
    Btn->GlyphBmp.Canvas()->FillRect(TRect(0, 15, 1, 16));
    Btn->Layout = blGlyphTop;
    Btn->Spacing = 4;
    Btn->SetBounds(10, 10, 80, 60);
    TacSpeedButtonHandler h(Btn, Data.get(), Skin.M.get(), L"SPEEDBUTTON");
    auto img = Paint();
    const TRect glyph = h.ImgRect(), caption = h.CaptionRect();
    EXPECT_EQ(caption.top, glyph.bottom + 4);
    EXPECT_EQ(Rgb(*img, glyph.left + 8, glyph.top + 8), PxGreen);
    const TRect ink = InkBox(*img, PxWhite, 10);
    EXPECT_GE(ink.top, glyph.bottom + 4);

    // A caption wider than 255 pixels wraps into several lines.
    const int oneLine = caption.Height();
    // The space between the two runs of 30 letters gives the wrapping a place to break. No repaint
    // follows, so CaptionRect has to measure the new caption itself.
    Btn->SetCaption(String(60, L'W').insert(30, L" "));
    EXPECT_GT(h.CaptionRect().Height(), oneLine);
}

TEST_F(SpeedButtonHandler, TheButtonPaintsItselfAgainOnceTheSkinGoesOrTheHandlerIsFreed)
{
    {
        TacSpeedButtonHandler h(Btn, Data.get(), Skin.M.get(), L"SPEEDBUTTON");
        EXPECT_TRUE(Near(Rgb(*Paint(), 2, 2), PxRed));
        // The handler object stays alive here, yet it must let go of the button: the next paint is
        // black and scIsHandled is answered with 0.
        Btn->Perform(SM_ALPHACMD, MakeSkinWParam(scSkinRemoved), LPARAM(Skin.M.get()));
        EXPECT_TRUE(h.Destroyed);
        EXPECT_EQ(Rgb(*Paint(), 2, 2), PxBlack);
        EXPECT_EQ(Btn->Perform(SM_ALPHACMD, MakeSkinWParam(scIsHandled), 0), 0);
    }
    auto* h = new TacSpeedButtonHandler(Btn, Data.get(), Skin.M.get(), L"SPEEDBUTTON");
    EXPECT_EQ(Btn->Perform(SM_ALPHACMD, MakeSkinWParam(scIsHandled), 0), 1);
    delete h;
    EXPECT_EQ(Rgb(*Paint(), 2, 2), PxBlack);
    // Freed before its handler, the button leaves the handler harmless.
    auto* late = new TacSpeedButtonHandler(Btn, Data.get(), Skin.M.get(), L"SPEEDBUTTON");
    delete Btn;
    // The fixture's pointer would otherwise dangle.
    Btn = nullptr;
    delete late;
    Data.reset();
}

} // namespace
