// sBorders, skin side: a control's border image painted into its cache and the ring copied to the screen.

#include <algorithm>

#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sBorders.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"

// Finds the control's colour and its parent's background first, then, when the border index is
// valid, builds the frame in the cache bitmap: background, border image, plain fill for any extra
// width, and last the ring copied to DC. Without a valid image the ring is filled in plain colour
// straight on DC and InnerRect keeps the value the caller gave it.
void PaintSkinnedBorder(HDC DC, TRect R, int BorderWidth, TRect& InnerRect, int State, TsCommonData* Data)
{
    if (!Data || R.IsEmpty())
        return;
    const TColor colour = GetControlColor(Data, State, nullptr);
    TacBackgroundInfo info;
    if (Data->FOwnerControl && Data->FOwnerControl->Parent())
        QueryControlBackground(info, Data->FOwnerControl->Parent(), false);
    TsSkinManager* m = Data->SkinManager();
    if (m && Data->BorderIndex >= 0 && m->IsValidImgIndex(Data->BorderIndex)) {
        PrepareCacheBitmap(Data);
        TBitmap* cache = Data->FCacheBmp;
        if (!cache || cache->Empty())
            return;
        // With two states a State of 5 becomes 1; a section with no states gives 0.
        if (m->IsValidSkinIndex(Data->SkinIndex))
            State = std::clamp(State, 0, std::max(m->gd[size_t(Data->SkinIndex)].States - 1, 0));
        const TsMaskData& border = m->ma[size_t(Data->BorderIndex)];
        if (border.MaskType == 1) {
            TControl* c = Data->FOwnerControl;
            if (info.BgType == btCache && info.Bmp && c) {
                BitBlt(cache->Canvas()->Handle(), R.left, R.top, R.Width(), R.Height(),
                       info.Bmp->Canvas()->Handle(), c->Left() + info.Offset.x + R.left,
                       c->Top() + info.Offset.y + R.top, SRCCOPY);
                // GDI may batch the blit, so it is completed before the cache's pixels are used by
                // anything but GDI.
                GdiFlush();
            } else {
                FillBorder32(cache, R, border.WL, border.WT, border.WR, border.WB, colour);
            }
        }
        TCacheInfo ci;
        BackgroundToCacheInfo(info, ci);
        DrawMaskRect(cache, R, ci, border, State, true);
        InnerRect = TRect(R.left + border.WL, R.top + border.WT, R.right - border.WR, R.bottom - border.WB);
        if (BorderWidth != 0) {
            const int w = R.Width(), h = R.Height();
            // The part of the wanted width that the image leaves bare on each side: BorderWidth 8
            // over a left margin of 3 in a wide rect gives 5 columns. In a rect 10 wide with a
            // right margin of 3 it is min(8, 7) - 3 = 4, so the fill stays clear of the opposite
            // margin.
            const int l = std::max(0, std::min(BorderWidth, w - border.WR) - border.WL);
            const int t = std::max(0, std::min(BorderWidth, h - border.WB) - border.WT);
            const int r = std::max(0, std::min(BorderWidth, w - border.WL) - border.WR);
            const int b = std::max(0, std::min(BorderWidth, h - border.WT) - border.WB);
            FillBorder32(cache, InnerRect, l, t, r, b, colour);
            InnerRect = TRect(R.left + BorderWidth, R.top + BorderWidth, R.right - BorderWidth,
                              R.bottom - BorderWidth);
            // A rect 10 wide with BorderWidth 8 would give left 8 and right 2; the right edge is
            // raised to 8, an empty but never inverted rect.
            InnerRect.right = std::max(InnerRect.right, InnerRect.left);
            InnerRect.bottom = std::max(InnerRect.bottom, InnerRect.top);
        }
        HDC cacheDC = cache->Canvas()->Handle();
        // When the caller paints into the cache itself the ring is already in place.
        if (cacheDC != DC && BorderWidth != 0)
            CopyBorderStrips(DC, R.left, R.top, R.Width(), R.Height(), cacheDC, R.left, R.top, BorderWidth);
        return;
    }
    if (BorderWidth != 0)
        FillBorderColor(DC, R, BorderWidth, colour, BorderWidth, BorderWidth, BorderWidth);
}
