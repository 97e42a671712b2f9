// sGlyphUtils: glyph and caption layout, glyph frames, 3-D and focus frames, never-skinned classes.

#include "skin/engine/sGlyphUtils.h"

#include <algorithm>

#include "framework/StringList.h"
#include "skin/engine/acPixels.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"

// Works out where a glyph and its caption go inside a rectangle, paints one frame of a glyph
// picture for a given state, draws bevelled and dotted frames, and keeps a list of window class
// names to test against. The layout and drawing functions hold no state between calls and work
// only on what they are given. The class list is the one shared object: a static object creates it
// at start-up and frees it at the end, and outside that span the lookup answers false.
TStringList* NeverSkinnedClasses = nullptr;

void InitGlyphUtils()
{
    // A repeated call keeps the existing list with any names added since. Calls are not counted,
    // so a single DoneGlyphUtils frees it.
    if (NeverSkinnedClasses)
        return;
    NeverSkinnedClasses = new TStringList();
    NeverSkinnedClasses->SetSorted(true);
    NeverSkinnedClasses->Add(L"TApplication");
    NeverSkinnedClasses->Add(L"TfcPopup");
}

void DoneGlyphUtils()
{
    delete NeverSkinnedClasses;
    NeverSkinnedClasses = nullptr;
}

namespace {

// The list exists from program start to program end.
struct TAutoInit {
    TAutoInit() { InitGlyphUtils(); }
    ~TAutoInit() { DoneGlyphUtils(); }
} AutoInit;

} // namespace

bool IsNeverSkinnedClass(const String& ClassName)
{
    if (!NeverSkinnedClasses)
        return false;
    // The list is compared exactly: window class names are what the system reported.
    for (int i = 0; i < NeverSkinnedClasses->Count(); ++i)
        if (NeverSkinnedClasses->Get(i) == ClassName)
            return true;
    return false;
}

namespace {

inline int HalfUp(int X)
{
    return (X + 1) / 2;
}

} // namespace

// Layout 0 puts the glyph left of the caption, 1 right, 2 above and 3 below; bit 2 of Flags swaps
// 0 and 1. Alignment 0 packs to the left, 1 to the right, and other values centre. Positions are
// first computed as if Client began at 0,0 and are moved by its corner at the end. Spacing, Margin
// and Layout are by-value copies, so changing them here does not reach the caller.
void CalcGlyphTextLayout(const TRect& Client, TPoint GlyphSize, TPoint TextSize, uint8_t Flags,
                         TRect& CaptionRect, TPoint& GlyphPos, int Spacing, int Margin, uint8_t Alignment,
                         int Layout)
{
    const int W = Client.Width(), H = Client.Height();
    const int gw = GlyphSize.x, gh = GlyphSize.y, tw = TextSize.x, th = TextSize.y;
    if (Flags & 2) {
        if (Layout == 0)
            Layout = 1;
        else if (Layout == 1)
            Layout = 0;
    }
    const bool vertical = Layout == 2 || Layout == 3;
    CaptionRect = TRect(0, 0, tw, th);
    int tx, ty;
    if (vertical) {
        GlyphPos.x = HalfUp(W - gw);
        tx = HalfUp(W - tw);
        ty = 0;
    } else {
        GlyphPos.y = HalfUp(H - gh);
        tx = 0;
        ty = HalfUp(H - th);
    }
    // With only a glyph or only a caption there is no gap to keep, and a negative (automatic)
    // Spacing is settled here as well.
    if (tw == 0 || gw == 0)
        Spacing = 0;
    const int freeSpace = vertical ? H - th - gh : W - tw - gw;
    // A Margin of -1 and a negative Spacing mean automatic. With W 100, glyph 16 and caption 40,
    // freeSpace is 44: both automatic gives 14 each; Spacing 4 gives a Margin of 20 when centred,
    // otherwise 2.
    if (Margin == -1) {
        if (Spacing < 0)
            Spacing = Margin = freeSpace / 3;
        else
            Margin = Alignment == 2 ? (freeSpace - Spacing + 1) / 2 : 2;
    } else if (Spacing < 0) {
        // With a fixed Margin of 4 and freeSpace 44, the gap becomes 20, half of what the margin
        // leaves.
        Spacing = (freeSpace - Margin) / 2;
    }
    switch (Layout) {
    case 0:
        if (Alignment == 0) {
            GlyphPos.x = Margin;
            tx = Margin + gw + Spacing;
            CaptionRect.right = std::min<int>(CaptionRect.right, Client.right - Margin - tx);
        } else if (Alignment == 1) {
            tx = W - tw - Margin;
            GlyphPos.x = tx - Spacing - gw;
        } else {
            // When the content is too wide the centred offset turns small or negative; the larger
            // value keeps the glyph from starting before Margin.
            Margin = std::max(Margin, (W - tw - Spacing - gw) / 2);
            GlyphPos.x = Margin;
            tx = Margin + gw + Spacing;
        }
        break;
    case 1:
        if (Alignment == 0) {
            tx = Margin;
            GlyphPos.x = Margin + tw + Spacing;
        } else if (Alignment == 1) {
            GlyphPos.x = W - Margin - gw;
            tx = GlyphPos.x - Spacing - tw;
        } else {
            tx = (W - tw - Spacing - gw) / 2;
            GlyphPos.x = tx + tw + Spacing;
        }
        break;
    case 2:
        // Glyph, gap and caption are centred as one block. With H 60, glyph 16, Spacing 4 and
        // caption 13, the glyph starts at 13 and the caption at 33.
        GlyphPos.y = (H - gh - Spacing - th) / 2;
        ty = GlyphPos.y + gh + Spacing;
        break;
    case 3:
        GlyphPos.y = H - gh - (H - gh - Spacing - th) / 2;
        ty = GlyphPos.y - Spacing - th;
        break;
    default:
        break;
    }
    GlyphPos.x += Client.left;
    GlyphPos.y += Client.top;
    CaptionRect.Offset(tx + Client.left, ty + Client.top);
}

// Paints from a 32-bit copy, so graying never touches the caller's Glyph. The bottom-left pixel of
// a frame gives the transparent colour for keyed copies. A single picture is adapted to the
// disabled state by DisabledFlags, while a strip of several frames supplies a frame per state.
void PaintButtonGlyphFrame(TBitmap* Glyph, TBitmap* Dst, const TRect& Pos, int Shift, int BlendPercent,
                           int Kind, uint8_t DisabledFlags, bool Enabled, int NumGlyphs)
{
    if (!Glyph || !Dst || Glyph->Width() < 1 || Glyph->Height() < 1 || NumGlyphs < 1)
        return;
    // Read before the conversion below, because the copy always reports pf32bit afterwards.
    const bool fourBit = Glyph->PixelFormat() == pf4bit;
    TBitmap copy;
    copy.Assign(Glyph);
    copy.SetPixelFormat(pf32bit);
    TacRows rows(&copy);
    if (!rows)
        return;
    const int w = rows.W, h = rows.H;
    const TRect posSrc(0, 0, Pos.Width(), Pos.Height());
    // A 32-bit bitmap pixel has blue in its low byte and a TColor has red there, hence the swap;
    // the mask drops the top byte.
    auto pixelColor = [&](int X, int Y) { return TColor(SwapRedBlue(rows.At(X, Y)) & 0x00FFFFFF); };
    if (NumGlyphs == 1) {
        TColor k = pixelColor(0, h - 1);
        if (Enabled) {
            if (Kind != 0 || BlendPercent < 1)
                CopyBitmapWithKey(Dst, &copy, Pos.left, k, Pos.top);
            else
                BlendBitmapOver(Dst, Pos.left, Pos.top, 0x00FF00FFu, BlendPercent / 100.0, posSrc, &copy);
            return;
        }
        if (DisabledFlags & 2) {
            GrayscaleBitmap32(&copy);
            // Graying changes the key pixel along with the rest, so the key must be read again or
            // the background would no longer match it.
            k = pixelColor(0, h - 1);
        }
        if (DisabledFlags & 1)
            BlendBitmapOver(Dst, Pos.left, Pos.top, rows.At(0, h - 1), 0.5, posSrc, &copy);
        else
            CopyBitmapWithKey(Dst, &copy, Pos.left, k, Pos.top);
        return;
    }
    const int fw = w / NumGlyphs;
    if (fw < 1)
        return;
    int i = 0;
    // Frame 0 serves the disabled and plain states. Kind 2 takes frame Shift + 2, so Shift 1 asks
    // for frame 3; a strip of three lacks it and falls back to frame 1, or to 0 for a 4-bit glyph.
    if (Enabled && Kind == 1) {
        i = fourBit ? 0 : 1;
    } else if (Enabled && Kind == 2) {
        i = Shift + 2;
        if (i >= NumGlyphs)
            i = fourBit ? 0 : std::min(NumGlyphs - 1, 1);
    }
    // Catches a negative Shift: -3 would give frame -1 and becomes 0.
    i = std::clamp(i, 0, NumGlyphs - 1);
    const TRect frame(i * fw, 0, (i + 1) * fw - 1, h - 1);
    if (!Enabled && Kind == 0 && BlendPercent > 0) {
        BlendBitmapOver(Dst, Pos.left, Pos.top, 0x00FF00FFu, BlendPercent / 100.0, frame, &copy);
        return;
    }
    // The key comes from the frame being drawn, so frames may have different background colours.
    const int keyFrame = Enabled ? i : 0;
    CopyBitmapKeyedPlain(Dst, &copy, Pos.left, pixelColor(keyFrame * fw, h - 1), frame, Pos.top);
}

// Draws Width nested one-pixel rings and uses both reference arguments up: Width ends at 0 and R
// becomes the area inside the bevel. R 0,0,10,10 with Width 2 returns as 2,2,8,8.
void DrawFrame3DOnDC(HDC DC, TRect& R, TColor TopLeftColor, int& Width, COLORREF BottomRightColor)
{
    HPEN light = CreatePen(PS_SOLID, 1, ColorToColorRef(TopLeftColor));
    HPEN dark = CreatePen(PS_SOLID, 1, BottomRightColor & 0x00FFFFFF);
    HGDIOBJ oldPen = SelectObject(DC, light);
    HGDIOBJ oldBrush = SelectObject(DC, GetStockObject(NULL_BRUSH));
    // The lines run through the given coordinates, so right and bottom must name the last pixel
    // inside R; the increments after the loop undo this.
    --R.right, --R.bottom;
    while (Width > 0) {
        --Width;
        SelectObject(DC, light);
        POINT a[3] = {{R.left, R.bottom}, {R.left, R.top}, {R.right, R.top}};
        Polyline(DC, a, 3);
        SelectObject(DC, dark);
        // Polyline leaves out its final point, so the line runs one pixel past the left edge to
        // fill the bottom-left corner. The top-right corner, left out by the light line, is this
        // line's start.
        POINT b[3] = {{R.right, R.top}, {R.right, R.bottom}, {R.left - 1, R.bottom}};
        Polyline(DC, b, 3);
        ++R.left, ++R.top, --R.right, --R.bottom;
    }
    ++R.right, ++R.bottom;
    // The old objects go back first, because a pen must not be deleted while it is selected into a
    // DC.
    SelectObject(DC, oldBrush);
    SelectObject(DC, oldPen);
    DeleteObject(light);
    DeleteObject(dark);
}

// Repeats a three-pixel pattern along each side: ColorB on every third pixel, ColorA on the one
// before it, and the remaining pixel left as it was.
void DrawDottedFocusFrame(TCanvas* Canvas, const TRect& R, TColor ColorA, TColor ColorB)
{
    if (!Canvas || R.IsEmpty())
        return;
    const int w = R.Width(), h = R.Height(), right = R.right - 1, bottom = R.bottom - 1;
    for (int i = 0; i <= w / 3; ++i) {
        int x = R.left + 3 * i;
        Canvas->SetPixels(x, R.top, ColorB);
        Canvas->SetPixels(x, bottom, ColorB);
        Canvas->SetPixels(x - 1, R.top, ColorA);
        Canvas->SetPixels(x - 1, bottom, ColorA);
    }
    for (int i = 0; i <= h / 3; ++i) {
        int y = R.top + 3 * i;
        Canvas->SetPixels(R.left, y, ColorB);
        Canvas->SetPixels(right, y, ColorB);
        Canvas->SetPixels(R.left, y - 1, ColorA);
        Canvas->SetPixels(right, y - 1, ColorA);
    }
}
