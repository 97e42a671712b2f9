// The skinned scroll bars' thumb geometry and the position of a dragged thumb.

#include "skin/window_skinning/acScrollWnd.h"

#include <algorithm>

TacThumbGeometry ThumbGeometry(const SCROLLINFO& Info, int BarLength, int ArrowLength, int MinThumbSize)
{
    TacThumbGeometry g;
    const int track = BarLength - 2 * ArrowLength;
    const unsigned range = unsigned(Info.nMax) - unsigned(Info.nMin);
    const bool rangeUsable = range <= 0x7FFFFFFEu;
    if (Info.nPage == 0)
        g.Size = ArrowLength;
    else if (rangeUsable)
        g.Size = std::max(MulDiv(int(Info.nPage), track, int(range) + 1), MinThumbSize);
    const int room = std::max(track - g.Size, 0);
    // A page at least as large as the range leaves nothing to scroll: the thumb stays at the start.
    const int steps = rangeUsable ? int(range) - std::max(int(Info.nPage), 1) + 1 : 0;
    if (steps > 0)
        g.Offset = std::clamp(MulDiv(Info.nPos - Info.nMin, room, steps), 0, room);
    return g;
}

int ThumbTrackPosition(const SCROLLINFO& Info, int Offset, int TrackLength, int ThumbSize)
{
    const long long range = static_cast<long long>(Info.nMax) - Info.nMin;
    const long long page = Info.nPage;
    // The last position a page still fits in; a zero page counts as one line.
    const long long last = Info.nMin + std::max(range - std::max(page, 1LL) + 1, 0LL);
    long long pos;
    if (range < 1)
        pos = Info.nMin;
    else {
        const int span = TrackLength - ThumbSize;
        if (span <= 0)
            pos = Info.nMin;
        else {
            const long long steps = range - page + 1;
            pos = steps > 0
                      ? Info.nMin + (static_cast<long long>(std::max(Offset, 0)) * steps + span / 2) / span
                      : Info.nMin;
        }
    }
    return int(std::clamp(pos, static_cast<long long>(Info.nMin),
                          std::max(last, static_cast<long long>(Info.nMin))));
}
