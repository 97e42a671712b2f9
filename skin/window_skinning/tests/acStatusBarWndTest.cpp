// Tests of the status bar adapter on the system's msctls_statusbar32: dividers between parts, a panel
// image around each part, the simple mode's text cut to the bar, and the window handed back.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include "skin/window_skinning/acStatusBarWnd.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"

namespace {

constexpr uint32_t PxGrey = 0x808080;

class StatusBarAdapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapters();
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES};
        InitCommonControlsEx(&icc);
        Skin.TwoState(L"STATUSBAR");
        Skin.Section(L"DIVIDER", 0x808080, 0);
        const int d = Skin.Strip(L"DIVIDER", L"BORDERSMASK", {0xFF808080}, 3, 3);
        TsMaskData& m = Skin.M->ma[size_t(d)];
        m.WL = m.WT = m.WR = m.WB = 1;
    }
    HWND Bar()
    {
        HWND b = Parent.Child(STATUSCLASSNAMEW, L"", CCS_NOPARENTALIGN | CCS_NORESIZE, 0, 100, 300, 24);
        const int parts[] = {100, 200, -1};
        SendMessageW(b, SB_SETPARTS, 3, LPARAM(parts));
        return b;
    }
    TAdapterSkin Skin;
    TBackgroundParent Parent;
};

TEST_F(StatusBarAdapter, PartsAreDividedOrFramedFromTheSkin)
{
    for (bool panelImage : {false, true}) {
        SCOPED_TRACE(panelImage ? "panel image" : "dividers");
        if (panelImage) {
            const int p = Skin.Strip(L"STATUSBAR", L"STATUSPANELMASK", {0xFF00FF00}, 3, 3);
            TsMaskData& m = Skin.M->ma[size_t(p)];
            m.WL = m.WT = m.WR = m.WB = 1;
        }
        HWND b = Bar();
        const WNDPROC first = ProcOf(b);
        auto* a = new TacStatusBarWnd(b, nullptr, Skin.M.get(), L"");
        EXPECT_EQ(a->SkinData->SkinSection(), L"STATUSBAR");
        auto img = PrintWindowImage(b);
        const int y = 12;
        for (int i = 0; i < 3; ++i) {
            const TRect part = a->PartRect(i);
            const int right = part.right - 1; // the part less a pixel on every side
            if (panelImage) {
                EXPECT_EQ(Rgb(*img, part.left + 1, y), PxGreen) << i;
                EXPECT_EQ(Rgb(*img, right - 1, y), PxGreen) << i;
                EXPECT_TRUE(Near(Rgb(*img, part.left + 5, y), PxRed)) << i;
            } else if (i < 2) {
                // A divider two pixels wide (the image's frame less one) at the right of the first two parts.
                EXPECT_EQ(Rgb(*img, right - 1, y), PxGrey) << i;
                EXPECT_EQ(Rgb(*img, right - 2, y), PxGrey) << i;
                EXPECT_TRUE(Near(Rgb(*img, right - 3, y), PxRed)) << i;
            } else {
                EXPECT_TRUE(Near(Rgb(*img, right - 1, y), PxRed)) << i;
            }
        }
        delete a;
        EXPECT_EQ(ProcOf(b), first);
        EXPECT_EQ(GetPropW(b, AdapterProp), nullptr);
        DestroyWindow(b);
    }
}

TEST_F(StatusBarAdapter, SimpleModeShowsTheWindowTextCutToTheBar)
{
    HWND b = Bar();
    // The window text of a simple bar: Wine measures the simple part and reads part 0, so both get it.
    const wchar_t* text = L"A rather long status text that cannot possibly fit into this bar at all";
    SetWindowTextW(b, text);
    SendMessageW(b, SB_SIMPLE, TRUE, 0);
    SendMessageW(b, SB_SETTEXTW, SB_SIMPLEID, LPARAM(text));
    TacStatusBarWnd a(b, nullptr, Skin.M.get(), L"STATUSBAR");
    auto img = PrintWindowImage(b);
    const TRect ink = InkBox(*img, PxWhite, 10);
    EXPECT_GT(ink.Width(), 100);
    EXPECT_LE(ink.left, 6); // left-aligned
    EXPECT_LE(ink.right, 300 - 5);
    DestroyWindow(b);
}

} // namespace
