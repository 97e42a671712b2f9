// Tests of the group box, panel and transparent panel adapters: the group box's caption strip on the
// parent's background and its frame below, the panel's section by its bevels and its painting, a window
// shown as its parent's background, and the controls handed back as they were.

#include <gtest/gtest.h>

#include <memory>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/window_skinning/acGroupBoxWnd.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"

namespace {

// Shared set-up for three container adapters. Each test puts an adapter on a real window, has that
// window draw into a bitmap and reads single pixels: red means the skin's section was painted,
// green or white means the parent shows through. Most cases then end the adapter and check that
// the window is as it was before.
class ContainerAdapters : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapters();
        // Both states get black text, so the caption is the black ink that the group box test
        // measures against the red section.
        TsGeneralData& g = Skin.TwoState(L"GROUPBOX");
        g.Props[0].FontColor.Color = g.FontColor.Color = 0x000000;
        Green = Bitmap32(300, 200, 0xFF00FF00);
    }
    TAdapterSkin Skin;
    TBackgroundParent Parent;
    std::unique_ptr<TBitmap> Green;
};

TEST_F(ContainerAdapters, GroupBoxCaptionSitsOnTheParentAndTheFrameStartsHalfACaptionLower)
{
    struct Case {
        const char* Name;
        const wchar_t* Caption;
        bool OverBitmap;
    };
    const Case cases[] = {
        {"caption", L"Group", false}, {"empty caption", L"", false}, {"bitmap", L"Group", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The parent only borrows the bitmap; the fixture keeps ownership. With null the strip
        // beside the caption is expected white, otherwise green.
        Parent.Bmp = c.OverBitmap ? Green.get() : nullptr;
        HWND b = Parent.Child(L"BUTTON", c.Caption, BS_GROUPBOX, 10, 10, 120, 80);
        // Read before the adapter exists, since this is the value the window must have again after
        // the delete below.
        const WNDPROC first = ProcOf(b);
        auto* a = new TacGroupBoxWnd(b, nullptr, Skin.M.get(), L"");
        EXPECT_EQ(a->SkinData->SkinSection(), L"GROUPBOX");
        auto img = PrintWindowImage(b);
        const TRect cr = a->CaptionRect();
        EXPECT_EQ(SendSkinMessage(b, MakeSkinWParam(scGetManager), 0), cr.Height());
        const uint32_t behind = c.OverBitmap ? PxGreen : PxWhite;
        // The frame's first row is half the caption height, rounded down: a caption 6 high gives
        // 3, so row 2 still shows the parent and row 3 is already skin.
        const int frameTop = cr.Height() / 2;
        EXPECT_EQ(Rgb(*img, 2, frameTop - 1), behind);
        EXPECT_TRUE(Near(Rgb(*img, 2, frameTop), PxRed)) << std::hex << Rgb(*img, 2, frameTop);
        EXPECT_TRUE(Near(Rgb(*img, 60, 60), PxRed));
        if (*c.Caption) {
            const TRect ink = InkBox(*img, PxBlack, 40);
            EXPECT_GE(ink.left, cr.left);
            EXPECT_LE(ink.right, cr.right);
            EXPECT_LE(ink.bottom, cr.bottom);
        } else {
            EXPECT_EQ(cr, TRect(6, 0, 14, 6));
            EXPECT_EQ(frameTop, 3);
        }
        // The adapter goes first and the window after it, because the restored procedure and the
        // removed property can only be read from a live window.
        delete a;
        EXPECT_EQ(ProcOf(b), first);
        EXPECT_EQ(GetPropW(b, AdapterProp), nullptr);
        DestroyWindow(b);
    }
    // A caption wider than the box ends its strip one pixel inside the box.
    HWND narrow = Parent.Child(L"BUTTON", L"A much longer caption", BS_GROUPBOX, 10, 10, 30, 40);
    TacGroupBoxWnd a(narrow, nullptr, Skin.M.get(), L"");
    PrintWindowImage(narrow);
    // The box is 30 wide, so the strip's exclusive right edge is 29.
    EXPECT_EQ(a.CaptionRect().right, 29);
    DestroyWindow(narrow);
}

TEST_F(ContainerAdapters, PanelTakesItsSectionFromItsBevelsAndPaintsFromIt)
{
    struct Case {
        TBevelCut Outer, Inner;
        const wchar_t* Section;
    };
    // Opposite raised and lowered bevels give the group box look, and a lone outer bevel gives the
    // low or the raised panel. Without a raised or lowered outer bevel the section is CHECKBOX,
    // even when the inner one is raised, as the last row shows.
    const Case cases[] = {
        {bvLowered, bvRaised, L"GROUPBOX"}, {bvLowered, bvNone, L"PANEL_LOW"},
        {bvRaised, bvLowered, L"GROUPBOX"}, {bvRaised, bvNone, L"PANEL"},
        {bvNone, bvNone, L"CHECKBOX"},      {bvSpace, bvRaised, L"CHECKBOX"},
    };
    TForm form(nullptr);
    form.SetBounds(-3000, -3000, 300, 200);
    for (const Case& c : cases) {
        auto* panel = new TPanel(&form);
        panel->SetParent(&form);
        panel->SetBevelOuter(c.Outer);
        panel->SetBevelInner(c.Inner);
        TsCommonData data(panel, true);
        TacPanelWnd a(panel->Handle(), &data, Skin.M.get(), L"");
        EXPECT_EQ(data.SkinSection(), c.Section) << int(c.Outer) << "/" << int(c.Inner);
        // The panel is freed while its adapter and data are still in scope, so both are destroyed
        // after their control has gone.
        delete panel;
    }
    // A section given by the creator stays, whatever the bevels; the panel paints from it.
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(10, 10, 100, 60);
    panel->SetBevelOuter(bvRaised);
    {
        TsCommonData data(panel, true);
        TacPanelWnd a(panel->Handle(), &data, Skin.M.get(), L"PANEL");
        EXPECT_EQ(data.SkinSection(), L"PANEL");
        EXPECT_EQ(a.Panel, panel);
        EXPECT_EQ(SendSkinMessage(panel->Handle(), MakeSkinWParam(scIsHandled), 0), 1);
        auto img = PrintWindowImage(panel->Handle(), PRF_CLIENT);
        EXPECT_TRUE(Near(Rgb(*img, 50, 30), PxRed)) << std::hex << Rgb(*img, 50, 30);
    }
    // The adapter ended with the block above, so the message that returned 1 there now goes
    // unanswered and gives 0.
    EXPECT_EQ(SendSkinMessage(panel->Handle(), MakeSkinWParam(scIsHandled), 0), 0);

    // A control that takes no children is not painted as a panel.
    auto* button = new TButton(&form);
    button->SetParent(&form);
    button->SetBounds(10, 80, 100, 30);
    {
        TsCommonData data(button, true);
        TacPanelWnd a(button->Handle(), &data, Skin.M.get(), L"PANEL");
        auto img = PrintWindowImage(button->Handle(), PRF_CLIENT);
        // The same section turned the panel's centre red above; here the centre of the 100 by 30
        // button must stay another colour.
        EXPECT_FALSE(Near(Rgb(*img, 50, 15), PxRed));
    }
}

TEST_F(ContainerAdapters, TransparentPanelShowsWhatLiesBehindIt)
{
    Parent.Bmp = Green.get();
    // GLASS lets the parent's green through, while PANEL covers it with its own red.
    for (const auto& [section, expect] : {std::pair{L"GLASS", PxGreen}, std::pair{L"PANEL", PxRed}}) {
        HWND w = Parent.Child(L"STATIC", L"", 0, 20, 20, 50, 40);
        const WNDPROC first = ProcOf(w);
        {
            TacTransPanelWnd a(w, nullptr, Skin.M.get(), section);
            // The bitmap starts at zero, so green or red at its centre can only come from the
            // erase message.
            auto img = Bitmap32(50, 40, 0);
            EXPECT_EQ(SendMessageW(w, WM_ERASEBKGND, WPARAM(img->Canvas()->Handle()), 0), 1);
            // GDI may batch drawing calls, so they are flushed before the pixels are read straight
            // from the bitmap.
            GdiFlush();
            EXPECT_TRUE(Near(Rgb(*img, 25, 20), expect)) << std::hex << Rgb(*img, 25, 20);
        }
        EXPECT_EQ(ProcOf(w), first);
        DestroyWindow(w);
    }
}

} // namespace
