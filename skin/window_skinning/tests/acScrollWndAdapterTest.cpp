// Tests of the skinned scroll bars on a plain window: the room they take, their look in every state read
// back from the window, pressing with auto-repeat, and thumb dragging turned into scroll messages.

#include <gtest/gtest.h>

#include <vector>

#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/window_skinning/acScrollWnd.h"
#include "skin/window_skinning/tests/ScrollTestSkin.h"

namespace {

struct TScrollCall {
    UINT Msg;
    int Code;
    int Pos;      // the window's scroll position when the message came
    int HighWord; // the position the message carries
};
std::vector<TScrollCall> Calls;
// The target takes its positions from the message's LParam (it answers the skin's before-scroll question).
bool TakesFullPositions = false;
LPARAM LastLParam = 0;
int StyleChanges = 0;
int MouseMoves = 0;

LRESULT CALLBACK ScrollTarget(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == SM_ALPHACMD && SkinCommandOf(WParam) == scBeforeScroll)
        return TakesFullPositions ? 1 : 0;
    if (Msg == WM_STYLECHANGED)
        ++StyleChanges;
    if (Msg == WM_MOUSEMOVE)
        ++MouseMoves;
    if (Msg == WM_VSCROLL || Msg == WM_HSCROLL) {
        const int bar = Msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
        LastLParam = LParam;
        Calls.push_back({Msg, LOWORD(WParam), GetScrollPos(Wnd, bar), HIWORD(WParam)});
        SCROLLINFO si{sizeof si, SIF_ALL};
        GetScrollInfo(Wnd, bar, &si);
        if (LOWORD(WParam) == SB_LINEDOWN)
            SetScrollPos(Wnd, bar, si.nPos + 1, FALSE);
        if (LOWORD(WParam) == SB_LINEUP)
            SetScrollPos(Wnd, bar, si.nPos - 1, FALSE);
        return 0;
    }
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

class ScrollBars : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapters();
        WNDCLASSW wc{};
        wc.lpfnWndProc = ScrollTarget;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZvScrollTarget";
        wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        RegisterClassW(&wc);
        Parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, -3000, -3000, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
        Wnd = CreateWindowExW(0, L"ZvScrollTarget", L"",
                              WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL, 10, 10, 200, 150,
                              Parent, nullptr, nullptr, nullptr);
        SetRange(SB_VERT, 0, 99, 10, 0);
        SetRange(SB_HORZ, 0, 99, 50, 0);
        Calls.clear();
        TakesFullPositions = false;
        StyleChanges = 0;
        MouseMoves = 0;
    }
    void TearDown() override
    {
        delete Adapter;
        DestroyWindow(Parent);
        ScrollTracking = TacScrollTracking{};
    }
    void SetRange(int Bar, int Min, int Max, UINT Page, int Pos)
    {
        SCROLLINFO si{sizeof si, SIF_ALL, Min, Max, Page, Pos, 0};
        SetScrollInfo(Wnd, Bar, &si, FALSE);
    }
    void Skin() { Adapter = new TacScrollWnd(Wnd, nullptr, Skin_.M.get(), L"EDIT"); }
    // A point of the window in screen coordinates from window coordinates.
    POINT Screen(int X, int Y) const
    {
        RECT r;
        GetWindowRect(Wnd, &r);
        return POINT{r.left + X, r.top + Y};
    }
    LPARAM ScreenParam(int X, int Y) const
    {
        const POINT p = Screen(X, Y);
        return MAKELPARAM(p.x, p.y);
    }
    LPARAM ClientParam(int X, int Y) const
    {
        POINT p = Screen(X, Y);
        ScreenToClient(Wnd, &p);
        return MAKELPARAM(p.x, p.y);
    }
    void Repaint() { SendMessageW(Wnd, WM_NCPAINT, 1, 0); }
    // The window's bars as its non-client painting draws them, read from a bitmap of the window's size
    // (a window off screen has no pixels to read back).
    COLORREF At(int X, int Y) const { return BarsPixel(Adapter, X, Y); }

    TScrollTestSkin Skin_;
    HWND Parent = nullptr, Wnd = nullptr;
    TacScrollWnd* Adapter = nullptr;
    // Window 200 x 150 with a one-pixel border and bars of the system's thickness (16 or 17 pixels) with
    // 16-pixel arrows: VX runs down the vertical bar, HY along the horizontal one.
    static constexpr int VX = 190, HY = 140;
};

TEST_F(ScrollBars, TakeTheirRoomAndPaintArrowsTrackAndThumbFromTheSkin)
{
    RECT before;
    GetClientRect(Wnd, &before);
    Skin();
    RECT after;
    GetClientRect(Wnd, &after);
    EXPECT_EQ(after.right, 198 - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(after.bottom, 148 - GetSystemMetrics(SM_CYHSCROLL));
    EXPECT_TRUE(Adapter->sBarVert->fScrollVisible);
    EXPECT_TRUE(Adapter->sBarHorz->fScrollVisible);
    EXPECT_EQ(Adapter->cxLeftEdge, 1);
    Repaint();
    // Vertical bar: arrows at both ends, the thumb at the top of the track (10 of 100 lines shown), the
    // track after it.
    EXPECT_EQ(At(VX, 5), Rgb(ArrowColors[0]));
    EXPECT_EQ(At(VX, 128), Rgb(ArrowColors[0]));
    EXPECT_EQ(At(VX, 19), Rgb(ThumbColors[0]));
    EXPECT_EQ(At(VX, 100), Rgb(Track2Colors[0]));
    // Horizontal bar: half the range shown, so the thumb covers half the track.
    EXPECT_EQ(At(5, HY), Rgb(ArrowColors[0]));
    EXPECT_EQ(At(60, HY), Rgb(ThumbColors[0]));
    EXPECT_EQ(At(150, HY), Rgb(Track2Colors[0]));

    // The thumb follows the position, counted from the range's minimum.
    SetRange(SB_VERT, 1000, 1099, 10, 1090);
    Repaint();
    EXPECT_EQ(At(VX, 110), Rgb(ThumbColors[0]));
    EXPECT_EQ(At(VX, 30), Rgb(Track1Colors[0]));
}

TEST_F(ScrollBars, HoverAndPressShowTheirStatesAndTheArrowRepeats)
{
    Skin();
    Repaint();
    // Hover as the hover timer records it.
    ScrollTracking.TrackedWnd = Wnd;
    ScrollTracking.HoverBar = 1;
    ScrollTracking.HoverPart = sbpFirstArrow;
    Repaint();
    EXPECT_EQ(At(VX, 5), Rgb(ArrowColors[1]));
    EXPECT_EQ(At(VX, 128), Rgb(ArrowColors[0]));
    ScrollTracking.HoverPart = sbpThumb;
    Repaint();
    EXPECT_EQ(At(VX, 19), Rgb(ThumbColors[1]));
    ScrollTracking.HoverBar = -1;
    ScrollTracking.HoverPart = sbpNone;

    // A press on the lower arrow: one line at once, the arrow pressed, the mouse captured.
    SendMessageW(Wnd, WM_NCLBUTTONDOWN, HTVSCROLL, ScreenParam(VX, 128));
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Code, SB_LINEDOWN);
    EXPECT_EQ(GetCapture(), Wnd);
    EXPECT_EQ(At(VX, 128), Rgb(ArrowColors[2]));
    // Moving off the arrow pauses the press and shows the arrow released; back on it, pressed again.
    SendMessageW(Wnd, WM_MOUSEMOVE, 0, ClientParam(VX, 60));
    EXPECT_EQ(ScrollTracking.HotPressedPart, sbpNone);
    EXPECT_EQ(At(VX, 128), Rgb(ArrowColors[0]));
    SendMessageW(Wnd, WM_MOUSEMOVE, 0, ClientParam(VX, 128));
    EXPECT_EQ(ScrollTracking.HotPressedPart, sbpSecondArrow);
    EXPECT_EQ(At(VX, 128), Rgb(ArrowColors[2]));
    // The repeat ticks follow the real pointer, which is nowhere near this window: they send nothing.
    SendMessageW(Wnd, WM_TIMER, RepeatDelayTimerId, 0);
    SendMessageW(Wnd, WM_TIMER, RepeatTimerId, 0);
    EXPECT_EQ(Calls.size(), 1u);
    EXPECT_EQ(ScrollTracking.HotPressedPart, sbpNone);

    SendMessageW(Wnd, WM_LBUTTONUP, 0, ClientParam(VX, 128));
    EXPECT_NE(GetCapture(), Wnd);
    ASSERT_FALSE(Calls.empty());
    EXPECT_EQ(Calls.back().Code, SB_ENDSCROLL);
    EXPECT_EQ(At(VX, 128), Rgb(ArrowColors[0]));

    // A press on the track below the thumb pages down and shows that part of the track pressed.
    Calls.clear();
    SendMessageW(Wnd, WM_NCLBUTTONDOWN, HTVSCROLL, ScreenParam(VX, 100));
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Code, SB_PAGEDOWN);
    EXPECT_EQ(At(VX, 100), Rgb(Track2Colors[1]));
    SendMessageW(Wnd, WM_LBUTTONUP, 0, ClientParam(VX, 100));
    EXPECT_EQ(At(VX, 100), Rgb(Track2Colors[0]));
}

TEST_F(ScrollBars, ThumbDragSendsTrackPositionsThenPositionAndEnd)
{
    SetRange(SB_VERT, 100, 10099, 20, 100);
    Skin();
    Repaint();
    // Grab the thumb (at the top of the track) and move it down by half the track.
    SendMessageW(Wnd, WM_NCLBUTTONDOWN, HTVSCROLL, ScreenParam(VX, 20));
    EXPECT_TRUE(Adapter->fThumbTracking);
    EXPECT_EQ(GetCapture(), Wnd);
    const int track = 132 - 1 - 32, thumb = Adapter->sBarVert->nMinThumbSize;
    (void)thumb;
    SendMessageW(Wnd, WM_MOUSEMOVE, 0, ClientParam(VX, 20 + track / 2));
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Code, SB_THUMBTRACK);
    // The window's own position is the dragged one when the message comes; it lies in the range.
    EXPECT_GT(Calls[0].Pos, 100 + 4000);
    EXPECT_LT(Calls[0].Pos, 100 + 6000);
    EXPECT_EQ(Calls[0].HighWord, Calls[0].Pos);
    // The same place again sends nothing.
    SendMessageW(Wnd, WM_MOUSEMOVE, 0, ClientParam(VX, 20 + track / 2));
    EXPECT_EQ(Calls.size(), 1u);
    // Past the end the position stops at the last page, never beyond the range.
    SendMessageW(Wnd, WM_MOUSEMOVE, 0, ClientParam(VX, 400));
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[1].Pos, 10099 - 20 + 1);
    SendMessageW(Wnd, WM_LBUTTONUP, 0, ClientParam(VX, 400));
    ASSERT_EQ(Calls.size(), 4u);
    EXPECT_EQ(Calls[2].Code, SB_THUMBPOSITION);
    EXPECT_EQ(Calls[3].Code, SB_ENDSCROLL);
    EXPECT_FALSE(Adapter->fThumbTracking);
    EXPECT_NE(GetCapture(), Wnd);
    // The thumb stays where it was dropped: at the end of the track.
    EXPECT_EQ(At(VX, 110), Rgb(ThumbColors[0]));
    EXPECT_EQ(At(VX, 40), Rgb(Track1Colors[0]));
}

TEST_F(ScrollBars, PressOnADisabledBarDoesNothingAndTheWindowGetsItsProcedureBack)
{
    const WNDPROC first = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(Wnd, GWLP_WNDPROC));
    Skin();
    EnableScrollBar(Wnd, SB_VERT, ESB_DISABLE_BOTH);
    EXPECT_EQ(SendMessageW(Wnd, WM_NCHITTEST, 0, ScreenParam(VX, 60)), HTNOWHERE);
    SendMessageW(Wnd, WM_NCLBUTTONDOWN, HTVSCROLL, ScreenParam(VX, 20));
    EXPECT_FALSE(Adapter->fThumbTracking);
    EXPECT_NE(GetCapture(), Wnd);
    EXPECT_TRUE(Calls.empty());
    EnableScrollBar(Wnd, SB_VERT, ESB_ENABLE_BOTH);
    EXPECT_EQ(SendMessageW(Wnd, WM_NCHITTEST, 0, ScreenParam(VX, 60)), HTVSCROLL);
    delete Adapter;
    Adapter = nullptr;
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(Wnd, GWLP_WNDPROC)), first);
    EXPECT_EQ(GetPropW(Wnd, AdapterProp), nullptr);
    EXPECT_EQ(AdapterEntriesInUse(), 0);
}

TEST_F(ScrollBars, PositionsAboveSixteenBitsTravelInLParamToAWindowThatAsksForThem)
{
    SetRange(SB_VERT, 0, 199999, 100, 0);
    Skin();
    for (bool full : {false, true}) {
        TakesFullPositions = full;
        Calls.clear();
        SetRange(SB_VERT, 0, 199999, 100, 0);
        ReloadScrollBars(Adapter, false);
        const int A = ScrollMetric(Adapter->sBarVert, false, false);
        SendMessageW(Wnd, WM_NCLBUTTONDOWN, HTVSCROLL, ScreenParam(VX, 1 + A + 4));
        SendMessageW(Wnd, WM_MOUSEMOVE, 0, ClientParam(VX, 90));
        ASSERT_FALSE(Calls.empty()) << full;
        EXPECT_EQ(Calls[0].Code, SB_THUMBTRACK);
        const int pos = Adapter->sBarVert->ScrollInfo.nTrackPos;
        EXPECT_GT(pos, 65535) << full;
        EXPECT_EQ(Calls[0].HighWord, 0xFFFF) << "positions above 65534 arrive as 65535";
        EXPECT_EQ(LastLParam, full ? LPARAM(pos) : 0) << full;
        SendMessageW(Wnd, WM_LBUTTONUP, 0, ClientParam(VX, 90));
    }
}

TEST_F(ScrollBars, RoomSidesAndGripFollowTheWindowsShapeAndPlace)
{
    Skin();
    EXPECT_EQ(StyleChanges, 0) << "the adapter's own style juggling never reaches the window";
    // The vertical bar changes sides with the extended style.
    SetWindowLongW(Wnd, GWL_EXSTYLE, GetWindowLongW(Wnd, GWL_EXSTYLE) | WS_EX_LEFTSCROLLBAR);
    SetWindowPos(Wnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    EXPECT_TRUE(Adapter->fLeftScrollbar);
    EXPECT_EQ(At(8, 5), Rgb(ArrowColors[0]));
    RECT cr;
    GetClientRect(Wnd, &cr);
    POINT origin{0, 0};
    ClientToScreen(Wnd, &origin);
    RECT wr;
    GetWindowRect(Wnd, &wr);
    EXPECT_EQ(origin.x - wr.left, 1 + GetSystemMetrics(SM_CXVSCROLL)) << "the client starts right of the bar";
    SetWindowLongW(Wnd, GWL_EXSTYLE, GetWindowLongW(Wnd, GWL_EXSTYLE) & ~WS_EX_LEFTSCROLLBAR);
    SetWindowPos(Wnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    EXPECT_FALSE(Adapter->fLeftScrollbar);

    // The corner shows the grip only where the window's corner meets its form's client corner.
    EXPECT_FALSE(Adapter->GripVisible());
    EXPECT_NE(At(197, 147), Rgb(GripColor));
    SetWindowPos(Wnd, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_TRUE(Adapter->GripVisible());
    EXPECT_EQ(At(197, 147), Rgb(GripColor));
    EXPECT_EQ(SendMessageW(Wnd, WM_NCHITTEST, 0, ScreenParam(195, 145)), HTBOTTOMRIGHT);

    // A window lower than the horizontal bar gets no horizontal bar.
    SetWindowPos(Wnd, nullptr, 0, 0, 200, 12, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_FALSE(Adapter->sBarHorz->fScrollVisible);
    EXPECT_TRUE(GetWindowLongW(Wnd, GWL_STYLE) & WS_HSCROLL);
}

// What takes the mouse from a pressed bar: another window's capture, or a cancel of the mode (a modal
// window or menu coming up).
enum class TCaptureTaker { OtherWindow, CancelMode };

class ScrollCaptureLoss : public ScrollBars, public ::testing::WithParamInterface<TCaptureTaker> {
protected:
    void TakeCapture()
    {
        if (GetParam() == TCaptureTaker::OtherWindow)
            SetCapture(Parent);
        else
            SendMessageW(Wnd, WM_CANCELMODE, 0, 0);
    }
};

TEST_P(ScrollCaptureLoss, EndsAThumbDragWhereItWasAndLetsTheWindowHaveItsMouseMovesAgain)
{
    SetRange(SB_VERT, 0, 999, 10, 0);
    Skin();
    SendMessageW(Wnd, WM_NCLBUTTONDOWN, HTVSCROLL, ScreenParam(VX, 20));
    ASSERT_TRUE(Adapter->fThumbTracking);
    SendMessageW(Wnd, WM_MOUSEMOVE, 0, ClientParam(VX, 60));
    ASSERT_EQ(Calls.size(), 1u);
    const int dropped = Calls[0].Pos;
    TakeCapture();
    EXPECT_FALSE(Adapter->fThumbTracking);
    ASSERT_EQ(Calls.size(), 3u);
    EXPECT_EQ(Calls[1].Code, SB_THUMBPOSITION);
    EXPECT_EQ(Calls[1].HighWord, dropped);
    EXPECT_EQ(Calls[2].Code, SB_ENDSCROLL);
    EXPECT_EQ(ScrollTracking.PressedPart, sbpNone);
    if (GetParam() == TCaptureTaker::CancelMode)
        EXPECT_NE(GetCapture(), Wnd);
    ReleaseCapture();
    // Plain moves afterwards are the window's own and scroll nothing.
    MouseMoves = 0;
    for (int y : {80, 100, 120})
        SendMessageW(Wnd, WM_MOUSEMOVE, 0, ClientParam(VX, y));
    EXPECT_EQ(Calls.size(), 3u);
    EXPECT_EQ(MouseMoves, 3);
    EXPECT_EQ(GetScrollPos(Wnd, SB_VERT), dropped);
}

TEST_P(ScrollCaptureLoss, StopsTheArrowRepeat)
{
    Skin();
    SendMessageW(Wnd, WM_NCLBUTTONDOWN, HTVSCROLL, ScreenParam(VX, 128));
    ASSERT_EQ(Calls.size(), 1u);
    TakeCapture();
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[1].Code, SB_ENDSCROLL);
    EXPECT_EQ(ScrollTracking.PressedPart, sbpNone);
    // Both repeat timers are gone from the window.
    EXPECT_FALSE(KillTimer(Wnd, RepeatDelayTimerId));
    EXPECT_FALSE(KillTimer(Wnd, RepeatTimerId));
    // A tick already queued scrolls nothing.
    SendMessageW(Wnd, WM_TIMER, RepeatTimerId, 0);
    EXPECT_EQ(Calls.size(), 2u);
    EXPECT_EQ(At(VX, 128), Rgb(ArrowColors[0])) << "the arrow shows released";
    ReleaseCapture();
}

INSTANTIATE_TEST_SUITE_P(Takers, ScrollCaptureLoss,
                         ::testing::Values(TCaptureTaker::OtherWindow, TCaptureTaker::CancelMode));

TEST_F(ScrollBars, AnAdapterFreedWhileAnArrowIsHeldLeavesNoTimerAndNoCapture)
{
    Skin();
    SendMessageW(Wnd, WM_NCLBUTTONDOWN, HTVSCROLL, ScreenParam(VX, 128));
    ASSERT_EQ(GetCapture(), Wnd);
    delete Adapter;
    Adapter = nullptr;
    EXPECT_NE(GetCapture(), Wnd);
    EXPECT_FALSE(KillTimer(Wnd, RepeatDelayTimerId));
    EXPECT_FALSE(KillTimer(Wnd, RepeatTimerId));
    EXPECT_EQ(ScrollTracking.PressedPart, sbpNone);
}

TEST_F(ScrollBars, ARangeBelowZeroKeepsItsNegativePositionsThroughADrag)
{
    SetRange(SB_VERT, -500, 499, 10, -500);
    Skin();
    SendMessageW(Wnd, WM_NCLBUTTONDOWN, HTVSCROLL, ScreenParam(VX, 20));
    ASSERT_TRUE(Adapter->fThumbTracking);
    // A quarter of the way down: well below zero.
    SendMessageW(Wnd, WM_MOUSEMOVE, 0, ClientParam(VX, 20 + 25));
    ASSERT_EQ(Calls.size(), 1u);
    const int pos = Calls[0].Pos;
    EXPECT_LT(pos, -100);
    EXPECT_GT(pos, -500);
    EXPECT_EQ(short(Calls[0].HighWord), pos) << "the high word carries the position's 16 bits";
    SendMessageW(Wnd, WM_LBUTTONUP, 0, ClientParam(VX, 45));
    ASSERT_EQ(Calls.size(), 3u);
    EXPECT_EQ(Calls[1].Code, SB_THUMBPOSITION);
    EXPECT_EQ(short(Calls[1].HighWord), pos) << "released where it was dropped, not at 0";
    EXPECT_EQ(short(Calls[2].HighWord), pos);
    // A window that takes full positions gets the negative one whole.
    TakesFullPositions = true;
    SendScrollMessage(Wnd, WM_VSCROLL, SB_THUMBPOSITION, -300);
    EXPECT_EQ(int(LastLParam), -300);
}

} // namespace
