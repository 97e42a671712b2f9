// Tests of the glow windows: size and place around a control, cropping to its visible part, the list's
// indexes, click-through, and that no glow window outlives its target or a removed skin.

#include <gtest/gtest.h>

#include "framework/Forms.h"
#include "skin/engine/tests/TestSkin.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/acGlow.h"

namespace {

// A test skin whose "BUTTON" section has a glow image with borders of 1 pixel on every side.
struct TGlowSkin : TTestSkin {
    TGlowSkin()
    {
        Section(L"BUTTON", 0x0000FF, 0);
        const int g = AddImage(L"BUTTON", L"GLOW0", TRect(4, 0, 7, 3), 0);
        TsMaskData& m = M->ma[size_t(g)];
        m.WL = m.WT = m.WR = m.WB = 1;
        m.ImgType = itisaGlow;
    }
};

struct TTarget {
    HWND Wnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, -2000, -2000, 300, 200, nullptr, nullptr, nullptr,
                               nullptr);
    ~TTarget()
    {
        if (IsWindow(Wnd))
            DestroyWindow(Wnd);
    }
};

HWND GlowWindow(int Index)
{
    return GlowEffects.at(size_t(Index))->Wnd->Handle();
}

TRect WindowRectOf(HWND Wnd)
{
    RECT r{};
    GetWindowRect(Wnd, &r);
    return TRect(r.left, r.top, r.right, r.bottom);
}

class Glow : public ::testing::Test {
protected:
    void TearDown() override { FreeAllGlowEffects(true); }
    TGlowSkin Skin;
    TTarget Target;
};

TEST_F(Glow, WindowSurroundsTheControlOrItsVisiblePart)
{
    struct Case {
        TRect Real;
        int Margin;
        TRect Expect;
    };
    const TRect r(100, 100, 160, 130);
    const Case cases[] = {
        {TRect(0, 0, 60, 30), 0, TRect(99, 99, 161, 131)},   // whole control, one border pixel around
        {TRect(0, 0, 60, 30), 1, TRect(100, 100, 160, 130)}, // the margin pulls the glow in
        {TRect(10, 0, 60, 30), 0, TRect(110, 99, 161, 131)}, // left part scrolled away: cut there
        {TRect(0, 0, 60, 20), 0, TRect(99, 99, 161, 120)},   // bottom part hidden
    };
    for (const Case& c : cases) {
        const int i = AddGlowEffect(r, c.Real, L"BUTTON", Skin.M.get(), Target.Wnd, 255, c.Margin, L"GLOW");
        ASSERT_GE(i, 0);
        HWND g = GlowWindow(i);
        EXPECT_EQ(WindowRectOf(g), c.Expect) << c.Real.left << "," << c.Real.bottom << " margin " << c.Margin;
        EXPECT_TRUE(IsWindowVisible(g));
        const DWORD ex = GetWindowLongW(g, GWL_EXSTYLE);
        EXPECT_EQ(ex & 0x080800A0u, 0x080800A0u);
        EXPECT_EQ(GetWindow(g, GW_OWNER), Target.Wnd);
        // Clicks fall through to what lies below.
        EXPECT_EQ(SendMessageW(g, WM_NCHITTEST, 0, MAKELPARAM(120, 110)), HTTRANSPARENT);
        RemoveGlowEffect(i);
        EXPECT_FALSE(IsWindow(g));
    }
}

TEST_F(Glow, IndexesStayUntilTheListIsEmptiedAsAWhole)
{
    const TRect r(10, 10, 40, 30);
    const int a = AddGlowEffect(r, TRect(0, 0, 30, 20), L"BUTTON", Skin.M.get(), Target.Wnd, 255, 0, L"GLOW");
    const int b = AddGlowEffect(r, TRect(0, 0, 30, 20), L"BUTTON", Skin.M.get(), Target.Wnd, 255, 0, L"GLOW");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    RemoveGlowEffect(a);
    RemoveGlowEffect(a); // twice: nothing
    RemoveGlowEffect(-1);
    RemoveGlowEffect(7);
    EXPECT_EQ(GlowEffects.size(), 2u);
    EXPECT_EQ(GlowEffects[0], nullptr);
    EXPECT_NE(GlowEffects[1], nullptr);
    EXPECT_EQ(AddGlowEffect(r, TRect(0, 0, 30, 20), L"BUTTON", Skin.M.get(), Target.Wnd, 255, 0, L"GLOW"), 2);

    // No glow image in the section: nothing shown, nothing added.
    Skin.Section(L"PLAIN", 0x00FF00, 0);
    EXPECT_EQ(AddGlowEffect(r, TRect(0, 0, 30, 20), L"PLAIN", Skin.M.get(), Target.Wnd, 255, 0, L"GLOW"), -1);
    EXPECT_EQ(GlowEffects.size(), 3u);

    FreeAllGlowEffects(false);
    EXPECT_TRUE(GlowEffects.empty());
    EXPECT_EQ(AddGlowEffect(r, TRect(0, 0, 30, 20), L"BUTTON", Skin.M.get(), Target.Wnd, 255, 0, L"GLOW"), 0);
}

TEST_F(Glow, NoGlowWindowOutlivesItsTargetOrTheSkin)
{
    const TRect r(10, 10, 40, 30);
    // Skin removal frees every glow, and its window is gone at once, not after some later message loop.
    const int a = AddGlowEffect(r, TRect(0, 0, 30, 20), L"BUTTON", Skin.M.get(), Target.Wnd, 255, 0, L"GLOW");
    HWND ga = GlowWindow(a);
    FreeAllGlowEffects(false);
    EXPECT_FALSE(IsWindow(ga));

    // The window the glow belongs to goes: its glow goes with it, and freeing the entry later is harmless.
    const int b = AddGlowEffect(r, TRect(0, 0, 30, 20), L"BUTTON", Skin.M.get(), Target.Wnd, 255, 0, L"GLOW");
    HWND gb = GlowWindow(b);
    DestroyWindow(Target.Wnd);
    EXPECT_FALSE(IsWindow(gb));
    RemoveGlowEffect(b);

    // The adapters' shut-down empties the list too.
    TTarget other;
    AddGlowEffect(r, TRect(0, 0, 30, 20), L"BUTTON", Skin.M.get(), other.Wnd, 255, 0, L"GLOW");
    DoneAdapters();
    EXPECT_TRUE(GlowEffects.empty());
}

} // namespace
