// Tests of the frame adapter: where it may stand, giving the frame's WindowProc back, its background
// painted into bitmaps, and its plain colour mixed from its section's and its parent's.

#include <gtest/gtest.h>

#include "framework/Exceptions.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/tests/Bitmaps32.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/SkinnedFormKit.h"

namespace {

// Drives a frame adapter through real window messages on an off-screen form and reads back the
// hook chain, printed pixels and colour answers. SetUp wraps the frame's WindowProc in a counting
// sentinel before an adapter exists, so a print that gets past the adapter raises Prints, and the
// sentinel's type shows when the earlier procedure is back on top. Tests make an adapter with
// Adapter(), question it with Command() or Printed(), and delete it themselves before TearDown
// frees the provider and then the form.
struct TFrameSentinel {
    TWndMethod Inner;
    int* Prints;
    void operator()(TMessage& M) const
    {
        if (M.Msg == WM_PRINT)
            ++*Prints;
        Inner(M);
    }
};

// A type of its own lets target<TLaterHook>() recognise it in WindowProc; Prev keeps what it
// covered, so a test can take it off by hand.
struct TLaterHook {
    TWndMethod Prev;
    void operator()(TMessage& M) const { Prev(M); }
};

class FrameAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Form = OffScreenForm(bsNone, 200, 150);
        Provider = new TsSkinProvider(Form.get());
        Provider->FCommonData->SetSkinSection(L"PLAINFORM");
        // The frame gets only the adapters the tests give it.
        Provider->OnSkinItem = [](TComponent*, bool& CanBeAdded, String&) { CanBeAdded = false; };
        Frame = new TFrame(Form.get());
        Frame->SetParent(Form.get());
        Frame->SetBounds(10, 10, 40, 30);
        // The right side copies the current WindowProc before the assignment replaces it. It must
        // happen before Adapter() runs, so that the adapter hooks over the sentinel and has it to
        // give back.
        Frame->WindowProc = TFrameSentinel{Frame->WindowProc, &Prints};
        Form->HandleNeeded();
        Frame->HandleNeeded();
        AnnounceSkin(Form.get(), Skin.M.get());
    }
    void TearDown() override
    {
        // The provider goes while the form it was created on still exists.
        delete Provider;
        Form.reset();
    }
    TsFrameAdapter* Adapter(const String& Section)
    {
        auto* a = new TsFrameAdapter(Frame);
        a->SkinData()->SetSkinSection(Section);
        // Refreshed after the name is set, so that SkinIndex belongs to the new section when a
        // test reads it.
        a->SkinData()->UpdateIndexes();
        return a;
    }
    std::unique_ptr<TBitmap> Printed()
    {
        // The fill is not the red the plain case expects, so an unpainted pixel cannot pass for a
        // painted one.
        auto b = Bitmap32(40, 30, 0xFF123456);
        SendMessageW(Frame->Handle(), WM_PRINT, WPARAM(b->Canvas()->Handle()), PRF_CLIENT);
        // GDI may batch drawing calls; they must be finished before the pixels are read directly
        // from the bitmap.
        GdiFlush();
        return b;
    }
    LRESULT Command(uint16_t Cmd) { return SendSkinMessage(Frame->Handle(), MakeSkinWParam(Cmd), 0); }

    TFormSkin Skin;
    std::unique_ptr<TForm> Form;
    TsSkinProvider* Provider = nullptr;
    TFrame* Frame = nullptr;
    int Prints = 0;
};

TEST_F(FrameAdapterTest, OnlyAFrameMayCarryIt)
{
    try {
        TsFrameAdapter a(Form.get());
        FAIL() << "a frame adapter stood on a form";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, L"TsFrameAdapter adapter must be placed on the handled frame");
    }
}

TEST_F(FrameAdapterTest, GivesTheWindowProcBackAndNeverOverwritesALaterHook)
{
    auto* a = Adapter(L"PANEL");
    EXPECT_TRUE(a->HooksFrame());
    EXPECT_EQ(Command(scIsHandled), 1);
    delete a;
    // target() gives null for a callable of another type, so this holds only if the sentinel
    // itself is on top again.
    EXPECT_NE(Frame->WindowProc.target<TFrameSentinel>(), nullptr);
    EXPECT_EQ(Command(scIsHandled), 0);

    a = Adapter(L"PANEL");
    // The later hook now covers the adapter's entry. Putting the old procedure back at this point
    // would drop the hook, so deletion has to leave WindowProc as it is.
    Frame->WindowProc = TLaterHook{Frame->WindowProc};
    delete a;
    ASSERT_NE(Frame->WindowProc.target<TLaterHook>(), nullptr);
    // Brings the entry left by the deleted adapter back to the top; the next message passes
    // through it, and after that the sentinel must be on top.
    Frame->WindowProc = Frame->WindowProc.target<TLaterHook>()->Prev;
    Command(scGetSkinIndex);
    EXPECT_NE(Frame->WindowProc.target<TFrameSentinel>(), nullptr) << "the forwarding entry stepped out";
}

TEST_F(FrameAdapterTest, SectionMissingFromTheSkinLeavesTheFrameToItself)
{
    auto* a = Adapter(L"UNKNOWN");
    EXPECT_LT(a->SkinData()->SkinIndex, 0);
    EXPECT_EQ(Command(scIsHandled), 1) << "answered whatever the skin";
    // The bitmap is dropped, since only the sentinel's count matters here.
    Printed();
    EXPECT_EQ(Prints, 1) << "printing goes to the frame's own procedure";
    delete a;
}

TEST_F(FrameAdapterTest, DefaultSectionIsTheGroupBox)
{
    auto* a = new TsFrameAdapter(Frame);
    EXPECT_EQ(a->SkinData()->SkinSection(), L"GROUPBOX");
    EXPECT_EQ(a->SkinData()->COC, COC_TsFrameAdapter);
    delete a;
}

TEST_F(FrameAdapterTest, PaintsItsSectionIntoAPrintedBitmap)
{
    auto* plain = Adapter(L"PANEL");
    ASSERT_TRUE(plain->SkinData()->CtrlSkinState & cssSimpleBackground);
    auto b = Printed();
    EXPECT_EQ(Rgb(Px(*b, 0, 0)), 0xFF0000u);
    EXPECT_EQ(Rgb(Px(*b, 39, 29)), 0xFF0000u);
    EXPECT_EQ(Prints, 0) << "a skinned frame prints itself";
    delete plain;

    auto* textured = Adapter(L"TEX");
    b = Printed();
    EXPECT_EQ(Rgb(Px(*b, 0, 0)), Rgb(TexA));
    EXPECT_EQ(Rgb(Px(*b, 1, 1)), Rgb(TexD));
    delete textured;
}

// The section's transparency moves its colour toward the parent's (the form's plain red here) by T/256;
// T = 100 is the parent's colour itself.
TEST_F(FrameAdapterTest, PlainColourMovesTowardTheParentsByTheTransparencyIn256ths)
{
    struct TCase {
        int Transparency;
        TColor Expected;
    };
    // TColor holds blue in the high byte and red in the low one, so red is 0x0000FF. From white,
    // red stays 255 while green and blue fall: T = 25 gives 255 * 231 / 256 = 230 (E6), T = 75
    // gives 255 * 181 / 256 = 180 (B4). By the same formula T = 100 would give 155, but 0 is
    // expected, so it is a case apart.
    const TCase cases[] = {{0, 0xFFFFFF}, {25, 0xE6E6FF}, {75, 0xB4B4FF}, {100, 0x0000FF}};
    for (const TCase& c : cases) {
        const String name = L"MIX" + std::to_wstring(c.Transparency);
        Skin.Section(name, 0xFFFFFF, c.Transparency);
        auto* a = Adapter(name);
        ASSERT_TRUE(a->SkinData()->Skinned());
        // Set after Adapter() has refreshed the indexes, so the flag is in place when the colour
        // is asked for.
        a->SkinData()->CtrlSkinState |= cssSimpleBackground;
        EXPECT_EQ(TColor(Command(scGetColor)), c.Expected) << c.Transparency;
        delete a;
    }
}

} // namespace
