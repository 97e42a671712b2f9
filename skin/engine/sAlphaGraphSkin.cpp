// sAlphaGraph, skin side: the routines that read the skin manager's images and sections (the source of a
// skin image, key pixels from a mask's corner, text in a section's colours, border corners of a control).

#include "skin/engine/sAlphaGraph.h"

#include <algorithm>

#include "skin/engine/acPixels.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"

// A mask's own bitmap goes before the skin's shared master image. The result may be null and stays
// the property of the mask or the manager, so callers test it and never free it.
TBitmap* MaskImageBitmap(const TsMaskData& Mask)
{
    if (Mask.Bmp)
        return Mask.Bmp;
    return Mask.Manager ? Mask.Manager->MasterBitmap.get() : nullptr;
}


// Copies Src from SrcPt onto R, but only where a key pixel marks a hole. With MaskIndex -1 the
// holes are the key pixels of Dst itself; otherwise they are those in the given corner of the skin
// mask, and the colours in Dst don't matter.
void CopyIntoKeyPixels(TBitmap* Dst, TBitmap* Src, TRect R, TPoint SrcPt, int MaskIndex,
                       TsSkinManager* SkinManager, int Corner)
{
    TacRows dst(Dst), src(Src);
    if (!dst || !src)
        return;
    // A reversed rect counts as empty. Negative starts are not cut here; the Inside tests in the
    // loop drop those pixels one by one.
    const int w = std::min(R.Width() < 0 ? 0 : R.Width(), src.W - int(SrcPt.x));
    const int h = std::min(R.Height() < 0 ? 0 : R.Height(), src.H - int(SrcPt.y));
    TacRows mask;
    TPoint m;
    if (MaskIndex != -1) {
        // Only -1 means no mask. Any other index that isn't valid ends the call without painting.
        if (!SkinManager || !SkinManager->IsValidImgIndex(MaskIndex))
            return;
        const TsMaskData& md = SkinManager->ma[size_t(MaskIndex)];
        mask = TacRows(MaskImageBitmap(md));
        if (!mask)
            return;
        const int fw = MaskFrameWidth(md), fh = MaskFrameHeight(md);
        // A right corner starts WR before the frame's right edge: with a frame 20 wide and WR = 4
        // it is column 16. Any Corner value other than the three tested here means the top-left
        // one. The first frame is the one read.
        const bool right = Corner == HTTOPRIGHT || Corner == HTBOTTOMRIGHT;
        const bool bottom = Corner == HTBOTTOMLEFT || Corner == HTBOTTOMRIGHT;
        m = TPoint(md.R.left + (right ? fw - md.WR : 0), md.R.top + (bottom ? fh - md.WB : 0));
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = R.left + x, dy = R.top + y, sx = SrcPt.x + x, sy = SrcPt.y + y;
            if (!dst.Inside(dx, dy) || !src.Inside(sx, sy))
                continue;
            bool key;
            if (MaskIndex == -1) {
                // The top byte is masked off, so a key-coloured pixel counts here even if an
                // earlier pass gave it an alpha.
                key = (dst.At(dx, dy) & 0x00FFFFFFu) == 0x00FF00FFu;
            } else {
                const int mx = m.x + x, my = m.y + y;
                // A position beyond the mask bitmap isn't a hole, so the target keeps its pixel
                // there.
                key = mask.Inside(mx, my) && (mask.At(mx, my) & 0x00FFFFFFu) == 0x00FF00FFu;
            }
            if (key)
                dst.At(dx, dy) = src.At(sx, sy);
        }
}

// Writes text in a skin section's colours by running WriteTextPass32 up to five times. Without a
// SkinManager the default one is used, and with neither nothing is written.
void WriteSectionText32(TBitmap* Bmp, const String& Text, bool Contour, TRect R, UINT Flags, int SkinIndex,
                        bool Hot, TsSkinManager* SkinManager)
{
    TsSkinManager* m = SkinManager ? SkinManager : DefaultSkinManager;
    if (Text.empty() || !m || !Bmp)
        return;
    // Without a valid section the text still appears, in the font's own colour and without a
    // contour. ColorToRGB resolves system colours first, as the text pass takes plain RGB.
    if (!m->IsValidSkinIndex(SkinIndex)) {
        WriteTextPass32(Bmp, Text, R, Flags, ColorToRGB(Bmp->Canvas()->Font()->Color()));
        return;
    }
    const TsGeneralData& g = m->gd[size_t(SkinIndex)];
    // The hot colours are used only if the section has more than its base state; otherwise hot
    // text looks like normal text.
    const TsFontColor& f = g.Props[Hot && g.States > 0 ? 1 : 0].FontColor;
    if (Contour) {
        // Each side is the same text moved by one pixel in that side's colour, and a colour of -1
        // leaves the side out. The text itself has to come last, so that it covers the inner parts
        // of these copies.
        const std::pair<TColor, POINT> sides[4] = {
            {f.Left, {-1, 0}}, {f.Top, {0, -1}}, {f.Right, {1, 0}}, {f.Bottom, {0, 1}}};
        for (const auto& [colour, shift] : sides)
            if (colour != -1) {
                TRect r = R;
                r.Offset(shift.x, shift.y);
                WriteTextPass32(Bmp, Text, r, Flags, colour);
            }
    }
    WriteTextPass32(Bmp, Text, R, Flags, f.Color);
}

// Replaces the key pixels in the corners of a control's cached image with what lies behind the
// control, so that rounded borders show the parent. The holes are found in the border mask, not in
// the cache, whose own pixels may already be painted.
void FillBorderCornersFromParent(TsCommonData* SkinData, int State)
{
    if (!SkinData || !SkinData->FCacheBmp || !SkinData->FOwnerControl)
        return;
    TsSkinManager* m = SkinData->SkinManager();
    if (!m || !m->IsValidImgIndex(SkinData->BorderIndex))
        return;
    TControl* owner = SkinData->FOwnerControl;
    TacBackgroundInfo info;
    if (owner->Parent())
        QueryControlBackground(info, owner->Parent(), false);
    else
        return;
    TPoint offset(info.Offset.x, info.Offset.y);
    // The parent's cache is addressed in the parent's coordinates, so the control's position is
    // added: with Left = 30 and an offset of 5, cache column 0 reads parent column 35. A flat
    // background needs only its colour resolved.
    if (info.BgType == btCache)
        offset = TPoint(offset.x + owner->Left(), offset.y + owner->Top());
    else
        info.Color = ColorToRGB(info.Color);
    // A copy is taken on purpose: the defaults set below must not change the skin's own mask
    // entry.
    TsMaskData md = m->ma[size_t(SkinData->BorderIndex)];
    TBitmap* image = MaskImageBitmap(md);
    // A bitmap without a frame count is read as three frames side by side, with the image in the
    // upper half and its mask in the lower.
    if (md.ImageCount == 0 && md.Bmp) {
        md.ImageCount = 3;
        md.MaskType = 1;
        md.R = TRect(0, 0, md.Bmp->Width(), md.Bmp->Height());
    }
    TacRows cache(SkinData->FCacheBmp), img(image), parent(info.BgType == btCache ? info.Bmp : nullptr);
    if (!cache || !img || md.ImageCount <= 0)
        return;
    const int fw = MaskFrameWidth(md), fh = MaskFrameHeight(md);
    const int fx = md.R.left + std::clamp(State, 0, md.ImageCount - 1) * fw, fy = md.R.top;
    const int cw = cache.W, ch = cache.H;
    // Corner pieces: source corner of the frame and the control's corner of the same size.
    const struct {
        int SX, SY, DX, DY, W, H;
    } corners[4] = {{fx, fy, 0, 0, md.WL, md.WT},
                    {fx, fy + fh - md.WB, 0, ch - md.WB, md.WL, md.WB},
                    {fx + fw - md.WR, fy + fh - md.WB, cw - md.WR, ch - md.WB, md.WR, md.WB},
                    {fx + fw - md.WR, fy, cw - md.WR, 0, md.WR, md.WT}};
    const uint32_t fill = SwapRedBlue(uint32_t(info.Color));
    for (const auto& c : corners)
        for (int y = 0; y < c.H; ++y)
            for (int x = 0; x < c.W; ++x) {
                const int sx = c.SX + x, sy = c.SY + y, dx = c.DX + x, dy = c.DY + y;
                if (!img.Inside(sx, sy) || !cache.Inside(dx, dy) || img.At(sx, sy) != 0x00FF00FFu)
                    continue;
                uint32_t& d = cache.At(dx, dy);
                if (parent) {
                    const int px = dx + offset.x, py = dy + offset.y;
                    // Corners that reach past the parent's cache keep what they have.
                    if (!parent.Inside(px, py))
                        continue;
                    const uint32_t p = parent.At(px, py);
                    // Key corners take the parent's pixel whole; masked ones keep their own alpha.
                    d = md.MaskType == 0 ? p : (d & 0xFF000000u) | (p & 0x00FFFFFFu);
                } else if (md.MaskType != 0 || info.Color != TransparentKeyColor) {
                    d = fill;
                }
            }
}
