#pragma once
// Reading the screen in the window skinning's gui tests: a window's place and pixels as the display shows
// them, the menu window a click dropped, colours counted in an area, and where a text's ink lies in an
// area. Stands on the screen capture of firewall_ui/tests/gui/Screens.h and AdapterTestKit.h's pixels.

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "firewall_ui/tests/gui/Screens.h"
#include "framework/tests/gui/GuiWait.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"

namespace probe {

// A rectangle of W's client coordinates on the screen, whichever way W's coordinates run.
inline TRect ScreenRect(HWND W, RECT R)
{
    POINT a{R.left, R.top}, b{R.right, R.bottom};
    ClientToScreen(W, &a);
    ClientToScreen(W, &b);
    return TRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

inline TRect WindowOnScreen(HWND W)
{
    RECT r{};
    GetWindowRect(W, &r);
    return TRect(r);
}

inline std::unique_ptr<TBitmap> WholeScreen()
{
    return CaptureScreen(TRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
}

// The pop-up menu window this thread shows, or none.
inline HWND ShownMenuWindow()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND W, LPARAM P) CALLBACK -> BOOL {
            wchar_t cls[16] = {};
            GetClassNameW(W, cls, 16);
            if (lstrcmpW(cls, L"#32768") != 0 || !IsWindowVisible(W))
                return TRUE;
            *reinterpret_cast<HWND*>(P) = W;
            return FALSE;
        },
        LPARAM(&found));
    return found;
}

inline POINT Middle(const TRect& R)
{
    return POINT{(R.left + R.right) / 2, (R.top + R.bottom) / 2};
}

// The screen's colour at a point, 0xRRGGBB.
inline uint32_t ScreenRgb(int X, int Y)
{
    return Rgb(*CaptureScreen(TRect(X, Y, X + 1, Y + 1)), 0, 0);
}

// How many pixels of the screen's rectangle R have the colour C (0xRRGGBB).
inline int ScreenCount(const TRect& R, uint32_t C)
{
    auto bmp = CaptureScreen(R);
    int n = 0;
    for (int y = 0; y < R.Height(); ++y)
        for (int x = 0; x < R.Width(); ++x)
            n += Rgb(*bmp, x, y) == C;
    return n;
}

// Handles messages until the screen shows Colour (0xRRGGBB) at the point, within the gui tests' limit.
inline bool WaitForScreen(POINT At, uint32_t Colour)
{
    return guiwait::PumpUntil([&] { return ScreenRgb(At.x, At.y) == Colour; });
}

inline double Luma(uint32_t C)
{
    return 0.3 * ((C >> 16) & 0xFF) + 0.59 * ((C >> 8) & 0xFF) + 0.11 * (C & 0xFF);
}

// The commonest colour of the screen image's area R: the background its ink is told from.
inline uint32_t CommonestColour(TBitmap& Screen, const TRect& R)
{
    std::map<uint32_t, int> seen;
    for (int y = R.top; y < R.bottom; ++y)
        for (int x = R.left; x < R.right; ++x)
            ++seen[Rgb(Screen, x, y)];
    uint32_t back = 0;
    int most = -1;
    for (const auto& [colour, count] : seen)
        if (count > most)
            back = colour, most = count;
    return back;
}

// How much ink each column of the screen image's area R holds (ink: far in brightness from the area's
// commonest colour). Rows inked across most of R are a frame's lines, not text, and are left out.
inline std::vector<int> InkColumns(TBitmap& Screen, const TRect& R)
{
    const uint32_t back = CommonestColour(Screen, R);
    auto ink = [&](int X, int Y) { return std::abs(Luma(Rgb(Screen, X, Y)) - Luma(back)) > 60; };
    std::vector<int> columns(size_t(std::max<LONG>(R.Width(), 0)));
    for (int y = R.top; y < R.bottom; ++y) {
        int n = 0;
        for (int x = R.left; x < R.right; ++x)
            n += ink(x, y);
        if (n * 10 > R.Width() * 6)
            continue;
        for (int x = R.left; x < R.right; ++x)
            columns[size_t(x - R.left)] += ink(x, y);
    }
    return columns;
}

// The first and last screen columns of R holding ink, or {-1, -1}.
inline std::pair<int, int> InkSpan(TBitmap& Screen, const TRect& R)
{
    const std::vector<int> c = InkColumns(Screen, R);
    const auto first = std::find_if(c.begin(), c.end(), [](int n) { return n > 0; });
    if (first == c.end())
        return {-1, -1};
    const auto last = std::find_if(c.rbegin(), c.rend(), [](int n) { return n > 0; });
    return {R.left + int(first - c.begin()), R.left + int(c.rend() - last) - 1};
}

// The ink of each column of R, cut to the columns that hold any.
inline std::vector<double> InkProfile(TBitmap& Screen, const TRect& R)
{
    const std::vector<int> c = InkColumns(Screen, R);
    const auto first = std::find_if(c.begin(), c.end(), [](int n) { return n > 0; });
    const auto last = std::find_if(c.rbegin(), c.rend(), [](int n) { return n > 0; }).base();
    return first < last ? std::vector<double>(first, last) : std::vector<double>{};
}

// Where a text's ink lies in the screen image's area R: its first and last inked columns and rows, from R's
// edges, by the rule of InkColumns (rows inked across most of R are a frame's lines).
struct TInkBox {
    int First = -1, Last = -1, Top = -1, Bottom = -1;
    int Width() const { return First < 0 ? 0 : Last - First + 1; }
    int Height() const { return Top < 0 ? 0 : Bottom - Top + 1; }
    bool operator==(const TInkBox&) const = default;
};

inline TInkBox InkBoxOf(TBitmap& Screen, const TRect& R)
{
    TInkBox box;
    const auto span = InkSpan(Screen, R);
    if (span.first < 0)
        return box;
    box.First = span.first - R.left, box.Last = span.second - R.left;
    const uint32_t back = CommonestColour(Screen, R);
    auto ink = [&](int X, int Y) { return std::abs(Luma(Rgb(Screen, X, Y)) - Luma(back)) > 60; };
    for (int y = R.top; y < R.bottom; ++y) {
        int across = 0, within = 0;
        for (int x = R.left; x < R.right; ++x)
            if (ink(x, y))
                ++across, within += x >= span.first && x <= span.second;
        if (within == 0 || across * 10 > R.Width() * 6)
            continue;
        if (box.Top < 0)
            box.Top = y - R.top;
        box.Bottom = y - R.top;
    }
    return box;
}

} // namespace probe
