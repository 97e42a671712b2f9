// sSkinText, skin side: text written in a section's colours (contours, disabled mix, glow) for sections
// and for skinned controls.

#include <algorithm>

#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinText.h"

namespace {

// Draws Text in R moved by one pixel for every contour colour that is set, then in the font colour.
void DrawWithContours(HDC DC, const String& Text, const TRect& R, UINT Format, const TsFontColor& F,
                      const std::function<TColor(TColor)>& Adjust, UINT MainExtra)
{
    // Each side pairs a contour colour with a one-pixel shift. The font colour is drawn after all
    // four, so it covers the middle of the strokes and leaves only their outer edges showing.
    const std::pair<TColor, POINT> sides[4] = {
        {F.Left, {-1, 0}}, {F.Top, {0, -1}}, {F.Right, {1, 0}}, {F.Bottom, {0, 1}}};
    for (const auto& [colour, shift] : sides)
        if (colour != -1) {
            SetTextColor(DC, ColorToColorRef(Adjust(colour)));
            // DrawTextW takes its rectangle by reference and may change it, so each pass works on
            // a copy and R stays the common origin.
            TRect r = R;
            r.Offset(shift.x, shift.y);
            DrawTextOnDC(DC, Text, r, Format);
        }
    SetTextColor(DC, ColorToColorRef(Adjust(F.Color)));
    TRect r = R;
    // MainExtra reaches only this last pass; contour passes keep the caller's format.
    DrawTextOnDC(DC, Text, r, Format | MainExtra);
}

} // namespace

void WriteSectionText(TCanvas* Canvas, const String& Text, bool Enabled, TsSkinManager* Manager, int State,
                      int SkinIndex, UINT Format, TRect R)
{
    TsSkinManager* m = Manager ? Manager : DefaultSkinManager;
    if (!Canvas || Text.empty() || !m || !m->IsValidSkinIndex(SkinIndex))
        return;
    const TsGeneralData& g = m->gd[size_t(SkinIndex)];
    HDC dc = Canvas->Handle();
    Canvas->Refresh();
    HGDIOBJ oldFont = SelectObject(dc, Canvas->Font()->Handle());
    SetBkMode(dc, TRANSPARENT);
    if (Enabled) {
        // State is clamped to the two property sets, so -1 reads Props[0] and 3 reads Props[1].
        DrawWithContours(
            dc, Text, R, Format, g.Props[std::clamp(State, 0, 1)].FontColor, [](TColor C) { return C; }, 0);
    } else {
        // Disabled text ignores State and gets a single pass without contours.
        SetTextColor(dc, ColorToColorRef(MixColorsRatio(g.Props[0].FontColor.Color, g.Color, 0.4)));
        DrawTextOnDC(dc, Text, R, Format);
    }
    SelectObject(dc, oldFont);
    Canvas->Refresh();
}

void WriteControlText(TCanvas* Canvas, const String& Text, bool Enabled, bool Hot, TsCommonData* Data,
                      UINT Format, TRect R)
{
    if (!Canvas || Text.empty() || !Data)
        return;
    TsSkinManager* m = Data->SkinManager();
    // The underline has to be set before the font handle is selected below, or the drawn text
    // would lack it.
    if (Hot && Data->SkinSection() == L"WEBBUTTON")
        Canvas->Font()->SetStyle(Canvas->Font()->Style() | fsUnderline);
    HDC dc = Canvas->Handle();
    Canvas->Refresh();
    // The saved state lets RestoreDC undo the clip, text colour and background mode together. The
    // clip to R also bounds the pass drawn with DT_NOCLIP.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, R.left, R.top, R.right, R.bottom);
    HGDIOBJ oldFont = SelectObject(dc, Canvas->Font()->Handle());
    SetBkMode(dc, TRANSPARENT);
    auto plain = [&] {
        TRect r = R;
        DrawTextOnDC(dc, Text, r, Format);
    };
    if (!Data->Skinned() || Data->CustomFont() || !m) {
        if (Enabled) {
            SetTextColor(dc, ColorToColorRef(Canvas->Font()->Color()));
            plain();
        } else {
            // Disabled text without skin colours looks etched: a highlight copy one pixel right
            // and down, then the shadow colour over it at R.
            TRect r = R;
            r.Offset(1, 1);
            SetTextColor(dc, ColorToColorRef(clBtnHighlight));
            DrawTextOnDC(dc, Text, r, Format);
            SetTextColor(dc, ColorToColorRef(clBtnShadow));
            plain();
        }
    } else {
        const int k = Hot ? 1 : 0;
        int index = Data->SkinIndex;
        TControl* c = Data->FOwnerControl;
        // A control using its parent's font may take its text colours from another section, but
        // only if its own section is partly transparent in the current state.
        if (c && c->ParentFont() && c->Parent() && m->IsValidSkinIndex(index) &&
            (Data->COC == 32 || Data->COC == 33 || Data->COC == 74 || !dynamic_cast<TWinControl*>(c)) &&
            m->gd[size_t(index)].Props[k].Transparency > 0)
            index = ParentFontSectionIndex(c, index, m);
        // Checked again because the index may just have been replaced.
        if (m->IsValidSkinIndex(index)) {
            const TsGeneralData& g = m->gd[size_t(index)];
            auto adjust = [&](TColor C) {
                if (Data->HUEOffset() != 0)
                    C = ChangeTColorHue(Data->HUEOffset(), C);
                if (Data->Saturation() != 0)
                    C = ChangeTColorSaturation(C, Data->Saturation());
                return C;
            };
            // The glow goes into FCacheBmp, not through dc, and before the text. The empty mask
            // makes PaintTextGlow use its per-thread masks, and 15 is 1+2+4+8, all four contours.
            // With GlowSize 3 the margin is 7, so a 100x20 box needs a 114x34 mask.
            if (Data->FCacheBmp && g.Props[k].GlowSize != 0) {
                std::unique_ptr<TBitmap> mask;
                PaintTextGlow(Data->FCacheBmp, Text, R, mask, adjust(g.Props[k].GlowColor),
                              g.Props[k].GlowSize, 15, Format);
            }
            if (!Enabled) {
                // The mix is made first and then shifted in hue and saturation, so both source
                // colours are adjusted together.
                SetTextColor(
                    dc, ColorToColorRef(adjust(MixColorsRatio(g.FontColor.Color, m->GetGlobalColor(), 0.4))));
                plain();
            } else {
                DrawWithContours(dc, Text, R, Format, g.Props[k].FontColor, adjust, DT_NOCLIP);
            }
        } else {
            plain();
        }
    }
    SelectObject(dc, oldFont);
    RestoreDC(dc, saved);
    Canvas->Refresh();
}
