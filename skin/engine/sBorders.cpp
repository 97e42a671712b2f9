// sBorders: border rings, nine-piece copies, corner region rects and graphic children out of the clip.
// The border image of a control is painted in sBordersSkin, which reads the control's skin state.

#include "skin/engine/sBorders.h"

#include <algorithm>

#include "framework/Controls.h"
#include "skin/engine/acPixels.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/window_skinning/acAdapters.h"

// Copies a ring BorderWidth thick and leaves the inside of the target untouched. The left strip
// takes the full height and the others fill in around it, so a 10 by 10 ring of width 1 takes 10 +
// 9 + 9 + 8 = 36 pixels.
void CopyBorderStrips(HDC DC, int X, int Y, int Width, int Height, HDC SrcDC, int SrcX, int SrcY,
                      int BorderWidth)
{
    const int b = BorderWidth;
    if (b <= 0 || Width <= 0 || Height <= 0)
        return;
    // All strips share this one shift, so a pixel lands in the same place whichever strip carries
    // it.
    const int dx = SrcX - X, dy = SrcY - Y;
    auto copy = [&](int x, int y, int w, int h) {
        if (w > 0 && h > 0)
            BitBlt(DC, x, y, w, h, SrcDC, x + dx, y + dy, SRCCOPY);
    };
    copy(X, Y, b, Height);
    copy(X + b, Y, Width - b, b);
    copy(X + Width - b, Y + b, b, Height - b);
    copy(X + b, Y + Height - b, Width - 2 * b, b);
}

namespace {

// Holds two borrowed DCs for the length of one drawing call. Empty pieces are dropped in its
// methods, so callers can pass margins of zero without testing them.
struct TPieceCopier {
    HDC Dst;
    HDC Src;
    void Copy(int X, int Y, int W, int H, int SX, int SY) const
    {
        if (W > 0 && H > 0)
            BitBlt(Dst, X, Y, W, H, Src, SX, SY, SRCCOPY);
    }
    void Stretch(const TRect& D, const TRect& S) const
    {
        if (!D.IsEmpty() && !S.IsEmpty())
            StretchBlt(Dst, D.left, D.top, D.Width(), D.Height(), Src, S.left, S.top, S.Width(), S.Height(),
                       SRCCOPY);
    }
    // D filled with copies of S from D's top-left, the last ones cut at D's right and bottom.
    void TileInto(const TRect& D, const TRect& S) const
    {
        int w = S.Width(), h = S.Height();
        if (w <= 0 || h <= 0)
            return;
        for (int y = D.top; y < D.bottom; y += h)
            for (int x = D.left; x < D.right; x += w)
                Copy(x, y, std::min(w, int(D.right) - x), std::min(h, int(D.bottom) - y), S.left, S.top);
    }
    // Mode 0 tiles, 1 stretches, and any other value leaves the piece undrawn, which is how a
    // caller can switch a side off.
    void Piece(int Mode, const TRect& D, const TRect& S) const
    {
        if (Mode == 0)
            TileInto(D, S);
        else if (Mode == 1)
            Stretch(D, S);
    }
};

} // namespace

// Draws the part S of Src into D as nine pieces. M gives the margins that divide both rects, and
// MaxMargins limits how thick the drawn border may become. The rects in SideModes and MaxMargins
// carry one value per side, not positions.
void DrawBitmapByMargins(TBitmap* Dst, TBitmap* Src, TRect D, bool DrawCenter, int CenterMode,
                         TRect SideModes, TRect MaxMargins, TRect M, TRect S)
{
    if (!Dst || !Src || Dst->Empty() || Src->Empty() || D.IsEmpty() || S.IsEmpty())
        return;
    HDC dstDC = Dst->Canvas()->Handle();
    HDC srcDC = Src == Dst ? dstDC : Src->Canvas()->Handle();
    const TPieceCopier c{dstDC, srcDC};
    int oldMode = SetStretchBltMode(dstDC, COLORONCOLOR);
    // The drawn thickness of each side: a margin of 10 capped at 4 is drawn 4 thick, always from
    // the outer edge.
    const int cl = std::min(M.left, MaxMargins.left), ct = std::min(M.top, MaxMargins.top);
    const int cr = std::min(M.right, MaxMargins.right), cb = std::min(M.bottom, MaxMargins.bottom);

    // Corners, each in two pieces so that a corner is only as thick as the capped margins.
    c.Copy(D.left, D.top, M.left, ct, S.left, S.top);
    // A capped corner becomes an L: with margins of 10 and caps of 3, the first piece is 10 wide
    // and 3 high, and this leg adds 3 by 7 below it. An uncapped top margin already has the whole
    // corner in the first piece.
    if (ct != M.top)
        c.Copy(D.left, D.top + ct, cl, M.top - ct, S.left, S.top + ct);
    c.Copy(D.left, D.bottom - cb, M.left, cb, S.left, S.bottom - cb);
    if (cb != M.bottom)
        c.Copy(D.left, D.bottom - M.bottom, cl, M.bottom - cb, S.left, S.bottom - M.bottom);
    c.Copy(D.right - M.right, D.top, M.right, ct, S.right - M.right, S.top);
    if (ct != M.top)
        c.Copy(D.right - cr, D.top + ct, cr, M.top - ct, S.right - cr, S.top + ct);
    c.Copy(D.right - M.right, D.bottom - cb, M.right, cb, S.right - M.right, S.bottom - cb);
    if (cb != M.bottom)
        c.Copy(D.right - cr, D.bottom - M.bottom, cr, M.bottom - cb, S.right - cr, S.bottom - M.bottom);

    // Margins that use up the whole source leave a middle of zero. Tiling and stretching both skip
    // an empty source, so only the corners are drawn then.
    const int mw = std::max<int>(0, S.Width() - M.left - M.right);
    const int mh = std::max<int>(0, S.Height() - M.top - M.bottom);
    const int top = D.top + M.top, bottom = D.bottom - M.bottom, left = D.left + M.left,
              right = D.right - M.right;
    c.Piece(SideModes.left, TRect(D.left, top, D.left + cl, bottom),
            TRect(S.left, S.top + M.top, S.left + cl, S.top + M.top + mh));
    c.Piece(SideModes.right, TRect(D.right - cr, top, D.right, bottom),
            TRect(S.right - cr, S.top + M.top, S.right, S.top + M.top + mh));
    c.Piece(SideModes.top, TRect(left, D.top, right, D.top + ct),
            TRect(S.left + M.left, S.top, S.left + M.left + mw, S.top + ct));
    c.Piece(SideModes.bottom, TRect(left, D.bottom - cb, right, D.bottom),
            TRect(S.left + M.left, S.bottom - cb, S.left + M.left + mw, S.bottom));
    // The centre begins after the full margins, not the capped ones, so the band between a capped
    // side and the centre keeps the target's pixels.
    if (DrawCenter)
        c.Piece(CenterMode, TRect(left, top, right, bottom),
                TRect(S.left + M.left, S.top + M.top, S.left + M.left + mw, S.top + M.top + mh));
    SetStretchBltMode(dstDC, oldMode);
    GdiFlush();
}

// Appends a rect one pixel high for each run of key pixels in the two top or two bottom corners of
// the first frame. Rects is added to, not cleared, so top and bottom can be gathered in two calls.
// Y is the row given to the first line scanned.
void AddMaskCornerRects(TAOR& Rects, int Width, const TsMaskData& Mask, bool Bottom, int Y)
{
    if (!Mask.Manager || Mask.ImageCount <= 0)
        return;
    TacRows rows(MaskImageBitmap(Mask));
    if (!rows)
        return;
    const int h = Bottom ? Mask.WB : Mask.WT;
    // The bottom corners end where the image layer ends, not at the end of the mask rect: a rect
    // 40 high with MaskType 1 has an image of 20, and WB = 5 starts the scan at row 15.
    const int first = Mask.R.top + (Bottom ? Mask.R.Height() / (Mask.MaskType + 1) - Mask.WB : 0);
    // Every row read must lie in the bitmap.
    if (h <= 0 || first < 0 || first + h > rows.H)
        return;
    const int fw = Mask.R.Width() / Mask.ImageCount;
    auto scan = [&](int From, int To, int Shift) {
        From = std::max(From, 0);
        for (int r = 0; r < h; ++r) {
            const uint32_t* row = rows.Row(first + r);
            int run = -1;
            // The loop goes one step past the range, where key is always false, so a run touching
            // the edge is closed too. Keys at 0, 1 and 2 with To = 3 give one rect from 0 to 3.
            for (int i = From; i <= To; ++i) {
                int x = Mask.R.left + i;
                bool key = i < To && x >= 0 && x < rows.W && row[x] == 0x00FF00FFu;
                if (key && run < 0)
                    run = i;
                else if (!key && run >= 0) {
                    Rects.push_back(TRect(run + Shift, Y + r, i + Shift, Y + r + 1));
                    run = -1;
                }
            }
        }
    };
    // The left corner keeps its frame columns as x. The right one is shifted so that the frame's
    // right edge meets Width: column 18 of a frame 20 wide lands at 98 for a width of 100.
    scan(0, std::min<int>(Mask.WL, fw), 0);
    scan(fw - Mask.WR, fw, Width - fw);
}

// Takes the visible children that have no window of their own out of the clip region, so that a
// background painted afterwards doesn't cover them. Note the parameter order: OffsetY comes before
// OffsetX. The clip of DC stays changed, and restoring it is up to the caller.
void ExcludeGraphicChildren(HDC DC, TWinControl* Control, int OffsetY, int OffsetX)
{
    if (!Control)
        return;
    // The handle is asked for only if it already exists. Without one the client rect stays zero.
    const HWND wnd = Control->HandleAllocated() ? Control->Handle() : nullptr;
    RECT client{};
    if (wnd)
        GetClientRect(wnd, &client);
    for (int i = 0; i < Control->ControlCount(); ++i) {
        TControl* child = Control->Controls(i);
        if (dynamic_cast<TWinControl*>(child) || !child->Visible())
            continue;
        TRect r = PlaceInDC(DC, wnd, child->BoundsRect(), client.right);
        r.Offset(OffsetX, OffsetY);
        ExcludeClipRect(DC, r.left, r.top, r.right, r.bottom);
    }
}
