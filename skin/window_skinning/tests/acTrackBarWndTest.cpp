// Tests of the track bar, spin and size grip adapters on the system's msctls_trackbar32,
// msctls_updown32 and size-box SCROLLBAR windows: body, channel, thumb and ticks from the skin, a track
// bar reporting one tick or none, the spin's two halves, the grip image, and the windows handed back.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <tuple>

#include "skin/window_skinning/acTrackBarWnd.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"

namespace {

constexpr uint32_t PxYellow = 0xFFFF00, PxCyan = 0x00FFFF, PxGrey = 0x808080;

uint32_t ShadowPx()
{
    const COLORREF c = GetSysColor(COLOR_BTNSHADOW);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// A track bar that reports a fixed number of ticks, as some track bars do.
WNDPROC TrackPrev = nullptr;
int ReportedTicks = 0;
LRESULT CALLBACK FixedTicks(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == TBM_GETNUMTICS)
        return ReportedTicks;
    return CallWindowProcW(TrackPrev, Wnd, Msg, WParam, LParam);
}

class SmallControlAdapters : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapters();
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
        InitCommonControlsEx(&icc);
        Skin.TwoState(L"TRACKBAR");
        Skin.TwoState(L"BUTTON");
        Skin.TwoState(L"CHECKBOX");
        Skin.Section(L"GLOBALINFO", 0x000000, 0);
        Skin.M->ConstData.IndexGLobalInfo = int16_t(Skin.Index(L"GLOBALINFO"));
        const int channel = Skin.Strip(L"TRACKBAR", L"SLIDERCHANNEL", {0xFF00FF00}, 6, 6);
        TsMaskData& c = Skin.M->ma[size_t(channel)];
        c.WL = c.WT = c.WR = c.WB = 2;
        c.DrawMode = 4; // with its middle
        Skin.Strip(L"TRACKBAR", L"SLIDERMASK", {0xFFFFFF00, 0xFF00FFFF}, 10, 20);
    }
    HWND Track(DWORD Style, int Max)
    {
        HWND t = Parent.Child(TRACKBAR_CLASSW, L"", Style, 10, 10, 220, 44);
        SendMessageW(t, TBM_SETRANGE, TRUE, MAKELPARAM(0, Max));
        SendMessageW(t, TBM_SETTICFREQ, 1, 0);
        return t;
    }
    // Ticks below the channel: the etched marks' shadow columns in the row under the channel.
    static int TicksBelow(TBitmap& Img, int Y)
    {
        int n = 0;
        for (int x = 0; x < Img.Width(); ++x)
            n += Near(Rgb(Img, x, Y), ShadowPx(), 1);
        return n;
    }
    TAdapterSkin Skin;
    TBackgroundParent Parent;
};

TEST_F(SmallControlAdapters, TrackBarPaintsBodyChannelThumbAndTicksInEachState)
{
    struct Case {
        const char* Name;
        std::function<void(TacTrackWnd&, HWND)> Setup;
        uint32_t Body, Thumb;
    };
    const Case cases[] = {
        {"normal", [](TacTrackWnd&, HWND) {}, PxRed, PxYellow},
        {"pressed", [](TacTrackWnd& a, HWND) { a.bMousePressed = true; }, PxBlue, PxCyan},
        // 40 % of the image over 60 % of the white parent.
        {"disabled", [](TacTrackWnd&, HWND t) { EnableWindow(t, FALSE); }, 0xFF9999, 0xFFFF99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        HWND t = Track(TBS_AUTOTICKS | TBS_BOTH, 10);
        const WNDPROC first = ProcOf(t);
        auto* a = new TacTrackWnd(t, nullptr, Skin.M.get(), L"TRACKBAR");
        c.Setup(*a, t);
        auto img = PrintWindowImage(t);
        const TRect ch = a->ChannelRect(), th = a->ThumbRect();
        EXPECT_TRUE(Near(Rgb(*img, 1, 1), c.Body)) << std::hex << Rgb(*img, 1, 1);
        EXPECT_TRUE(Near(Rgb(*img, (th.left + th.right) / 2, (th.top + th.bottom) / 2), c.Thumb))
            << std::hex << Rgb(*img, (th.left + th.right) / 2, (th.top + th.bottom) / 2);
        if (IsWindowEnabled(t)) {
            // The channel image (its inside is green) lies across the middle of the channel.
            const int cy = ch.top + (ch.Height() - 6 + 1) / 2 + 2;
            EXPECT_TRUE(Near(Rgb(*img, (ch.left + ch.right) / 2 + 20, cy), PxGreen))
                << std::hex << Rgb(*img, (ch.left + ch.right) / 2 + 20, cy) << std::dec << " channel "
                << ch.left << "," << ch.top << "," << ch.right << "," << ch.bottom << " thumb " << th.left
                << "," << th.top << "," << th.right << "," << th.bottom;
            // Eleven evenly spaced ticks on each side.
            const int g = (th.Height() - ch.Height()) / 2 + 2;
            EXPECT_EQ(TicksBelow(*img, ch.bottom + g + 1), 11);
            EXPECT_EQ(TicksBelow(*img, ch.top - g - a->TickHeight + 1), 11);
            EXPECT_DOUBLE_EQ(a->iStep, double(ch.Width() - th.Width()) / 10);
        }
        delete a;
        EXPECT_EQ(ProcOf(t), first);
        EXPECT_EQ(GetPropW(t, AdapterProp), nullptr);
        DestroyWindow(t);
    }
}

TEST_F(SmallControlAdapters, ThumbPointsTowardTheTicks)
{
    // The thumb image's normal frame: yellow above, blue below.
    const TsMaskData& thumb = Skin.M->ma[size_t(Skin.M->GetMaskIndex(L"TRACKBAR", L"SLIDERMASK"))];
    for (int y = 10; y < 20; ++y)
        for (int x = 0; x < 10; ++x)
            Px(*Skin.M->MasterBitmap, thumb.R.left + x, y) = 0xFF0000FF;
    for (const auto& [style, top, bottom] : {std::tuple{DWORD(TBS_AUTOTICKS), PxYellow, PxBlue},
                                             std::tuple{DWORD(TBS_AUTOTICKS | TBS_TOP), PxBlue, PxYellow}}) {
        HWND t = Track(style, 10);
        TacTrackWnd a(t, nullptr, Skin.M.get(), L"TRACKBAR");
        auto img = PrintWindowImage(t);
        const TRect th = a.ThumbRect();
        const int x = (th.left + th.right) / 2;
        EXPECT_TRUE(Near(Rgb(*img, x, th.top + 1), top, 40)) << std::hex << Rgb(*img, x, th.top + 1);
        EXPECT_TRUE(Near(Rgb(*img, x, th.bottom - 2), bottom, 40)) << std::hex << Rgb(*img, x, th.bottom - 2);
        DestroyWindow(t);
    }
}

TEST_F(SmallControlAdapters, TrackBarWithOneTickOrNonePaintsWithoutDividingByZero)
{
    for (int ticks : {1, 0}) {
        SCOPED_TRACE(ticks);
        HWND t = Track(TBS_AUTOTICKS, 10);
        TrackPrev = ProcOf(t);
        SetWindowLongPtrW(t, GWLP_WNDPROC, LONG_PTR(&FixedTicks));
        ReportedTicks = ticks;
        {
            TacTrackWnd a(t, nullptr, Skin.M.get(), L"TRACKBAR");
            auto img = PrintWindowImage(t);
            const TRect ch = a.ChannelRect(), th = a.ThumbRect();
            const std::vector<POINT> points = a.TicksArray();
            ASSERT_EQ(points.size(), size_t(ticks));
            const int g = (th.Height() - ch.Height()) / 2 + 2;
            EXPECT_EQ(TicksBelow(*img, ch.bottom + g + 1), ticks);
            if (ticks == 1) {
                EXPECT_EQ(points[0].x, ch.left + th.Width() / 2);
                EXPECT_TRUE(Near(Rgb(*img, points[0].x, ch.bottom + g + 1), ShadowPx(), 1));
            }
        }
        SetWindowLongPtrW(t, GWLP_WNDPROC, LONG_PTR(TrackPrev));
        DestroyWindow(t);
    }
}

TEST_F(SmallControlAdapters, SpinPaintsTwoOverlappingButtonsAndShowsTheParentInItsOffsetColumns)
{
    const int up = Skin.Strip(L"GLOBALINFO", L"ARROWTOP", {0xFF000000}, 6, 4);
    const int down = Skin.Strip(L"GLOBALINFO", L"ARROWBOTTOM", {0xFF808080}, 6, 4);
    Skin.M->ConstData.MaskArrowTop = int16_t(up);
    Skin.M->ConstData.MaskArrowBottom = int16_t(down);
    HWND s = Parent.Child(UPDOWN_CLASSW, L"", 0, 10, 10, 20, 21);
    const WNDPROC first = ProcOf(s);
    // The skin has no "UPDOWNBTN": the spin is painted with "BUTTON".
    auto* a = new TacSpinWnd(s, nullptr, Skin.M.get(), L"UPDOWNBTN");
    a->lOffset = 2;
    auto img = PrintWindowImage(s);
    EXPECT_EQ(a->SkinData->SkinSection(), L"BUTTON");
    EXPECT_TRUE(Near(Rgb(*img, 3, 0), PxRed));
    EXPECT_TRUE(Near(Rgb(*img, 3, 20), PxRed));
    // The arrows, centred in the halves: rows 0..10 and 10..20.
    EXPECT_EQ(Rgb(*img, 11, (11 - 4) / 2 + 1), PxBlack);
    EXPECT_EQ(Rgb(*img, 11, 10 + (11 - 4) / 2 + 1), PxGrey);
    // The two leftmost columns show the parent's colour behind the spin (the print started black).
    EXPECT_EQ(Rgb(*img, 0, 5), PxWhite);
    EXPECT_EQ(Rgb(*img, 1, 15), PxWhite);
    delete a;
    EXPECT_EQ(ProcOf(s), first);
    DestroyWindow(s);
}

TEST_F(SmallControlAdapters, SizeGripShowsTheGripImageAndAlwaysHitsTheCorner)
{
    Skin.Strip(L"GLOBALINFO", L"GRIPIMAGE", {0xFF808080}, 8, 8);
    HWND g = Parent.Child(L"SCROLLBAR", L"", SBS_SIZEBOX | SBS_SIZEGRIP, 100, 100, 16, 16);
    const WNDPROC first = ProcOf(g);
    auto* a = new TacSizerWnd(g, nullptr, Skin.M.get(), L"CHECKBOX");
    auto img = PrintWindowImage(g);
    EXPECT_EQ(Rgb(*img, 15, 15), PxGrey);
    EXPECT_EQ(Rgb(*img, 8, 8), PxGrey);
    EXPECT_EQ(Rgb(*img, 2, 2), PxWhite); // the parent's colour behind it
    RECT r{};
    GetWindowRect(g, &r);
    EXPECT_EQ(SendMessageW(g, WM_NCHITTEST, 0, MAKELPARAM(r.left + 1, r.top + 1)), HTBOTTOMRIGHT);
    delete a;
    EXPECT_EQ(ProcOf(g), first);
    DestroyWindow(g);
}

} // namespace
