#pragma once
// The skinned scroll bars' geometry: where the thumb of a bar stands and which scroll position a dragged
// thumb means. The scroll-bar adapter paints and hit-tests with these; they stand only on the system's
// SCROLLINFO.

#include <windows.h>

// The thumb of one bar: its length and its offset from the end of the first arrow.
struct TacThumbGeometry {
    int Size = 0;
    int Offset = 0;
};

// BarLength is the whole bar, ArrowLength one arrow button (not skin-sized).
TacThumbGeometry ThumbGeometry(const SCROLLINFO& Info, int BarLength, int ArrowLength, int MinThumbSize);

// The scroll position a thumb dragged to Offset pixels past the start of its track stands for. The result
// lies within the bar's range (it counts from nMin) and no page or range size, however odd, divides by zero.
int ThumbTrackPosition(const SCROLLINFO& Info, int Offset, int TrackLength, int ThumbSize);
