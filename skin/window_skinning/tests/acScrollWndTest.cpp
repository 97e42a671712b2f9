// Tests of the skinned scroll bars' thumb geometry and of the position a dragged thumb stands for.

#include <gtest/gtest.h>

#include "skin/window_skinning/acScrollWnd.h"

namespace {

SCROLLINFO Info(int Min, int Max, UINT Page, int Pos)
{
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    si.nMin = Min;
    si.nMax = Max;
    si.nPage = Page;
    si.nPos = Pos;
    return si;
}

TEST(ThumbGeometry, SizeAndOffsetFollowPageAndPositionFromTheRangesMinimum)
{
    struct Case {
        int Min, Max;
        UINT Page;
        int Pos, Size, Offset;
    };
    // Bar 140 long with 20-pixel arrows: a 100-pixel track.
    const Case cases[] = {
        {0, 99, 10, 0, 10, 0},       {0, 99, 10, 90, 10, 90},  {100, 199, 10, 100, 10, 0},
        {100, 199, 10, 190, 10, 90}, {-50, 49, 50, 0, 50, 50}, {0, 99, 0, 0, 20, 0},
        {0, 9, 50, 5, 500, 0},       {7, 7, 1, 7, 100, 0},     {0, 9999, 20, 9999, 10, 90},
    };
    for (const Case& c : cases) {
        const TacThumbGeometry g = ThumbGeometry(Info(c.Min, c.Max, c.Page, c.Pos), 140, 20, 10);
        EXPECT_EQ(g.Size, c.Size) << c.Min << ".." << c.Max << " page " << c.Page << " pos " << c.Pos;
        EXPECT_EQ(g.Offset, c.Offset) << c.Min << ".." << c.Max << " page " << c.Page << " pos " << c.Pos;
    }
}

TEST(ThumbTrackPosition, CountsFromTheMinimumAndStaysInTheRange)
{
    struct Case {
        int Min, Max;
        UINT Page;
        int Offset, Track, Thumb, Pos;
    };
    const Case cases[] = {
        {100, 199, 10, 0, 100, 10, 100},   // a range that does not start at 0
        {100, 199, 10, 90, 100, 10, 190},  // the end: the last page
        {100, 199, 10, 500, 100, 10, 190}, // dragged past the end
        {100, 199, 10, -30, 100, 10, 100}, // dragged before the start
        {0, 99, 0, 90, 100, 10, 99},       // a zero page ends at nMax
        {0, 99, 10, 50, 100, 100, 0},      // thumb as long as the track: nothing to divide by
        {5, 5, 10, 40, 100, 10, 5},        // empty range
        {0, 9, 50, 40, 100, 10, 0},        // page larger than the range
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThumbTrackPosition(Info(c.Min, c.Max, c.Page, 0), c.Offset, c.Track, c.Thumb), c.Pos)
            << c.Min << ".." << c.Max << " page " << c.Page << " offset " << c.Offset;
}

TEST(ThumbTrackPosition, DraggingThroughTenThousandRowsReachesEveryPartOfTheRange)
{
    // A tall tree: dragging the thumb pixel by pixel moves the position monotonically from the first row to
    // the last page, and putting the thumb where a position says gives that position back.
    const SCROLLINFO si = Info(0, 9999, 20, 0);
    const TacThumbGeometry g = ThumbGeometry(si, 340, 20, 10);
    const int room = 300 - g.Size;
    int previous = -1;
    for (int x = 0; x <= room; ++x) {
        const int pos = ThumbTrackPosition(si, x, 300, g.Size);
        EXPECT_GE(pos, previous);
        previous = pos;
        SCROLLINFO at = si;
        at.nPos = pos;
        EXPECT_EQ(ThumbGeometry(at, 340, 20, 10).Offset, x) << pos;
    }
    EXPECT_EQ(previous, 9980);
}

} // namespace
