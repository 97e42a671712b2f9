// sSectionPaint: background queries and section painting (background, textures, gradients, corners and
// border) into 32-bit bitmaps.

#include "skin/engine/sSectionPaint.h"

#include <algorithm>

#include "framework/Imaging.h"
#include "skin/engine/acPixels.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGradient.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/sSkinProvider.h"

namespace {

// Marks a rect with nothing left to paint. DrawTexture and DrawMaskedTexture write it into their R
// when no strip remains, and PaintContent compares against it before filling the rest with the
// section's colour.
const TRect Covered(-1, -1, -1, -1);

// Copies Src's Tile repeatedly into D; the texture column shown at x is (x - D.left + PhaseX) mod w.
void TileFrom(HDC Dst, const TRect& D, HDC Src, const TRect& Tile, int PhaseX = 0, int PhaseY = 0)
{
    const int w = Tile.Width(), h = Tile.Height();
    if (w <= 0 || h <= 0 || D.IsEmpty())
        return;
    // The double modulo turns a negative phase into a column inside the tile: with w = 10, a phase
    // of -3 starts at column 7. The first tile may start part way in; later ones start at 0. For a
    // span of 25, w = 10 and phase 4, the pieces are 6, 10 and 9 wide.
    for (int y = D.top, sy = ((PhaseY % h) + h) % h; y < D.bottom; y += h - sy, sy = 0) {
        int ch = std::min(h - sy, int(D.bottom) - y);
        for (int x = D.left, sx = ((PhaseX % w) + w) % w; x < D.right; x += w - sx, sx = 0) {
            int cw = std::min(w - sx, int(D.right) - x);
            BitBlt(Dst, x, y, cw, ch, Src, Tile.left + sx, Tile.top + sy, SRCCOPY);
        }
    }
}

void Stretch(HDC Dst, const TRect& D, HDC Src, const TRect& S)
{
    if (D.IsEmpty() || S.IsEmpty())
        return;
    // The stretch mode belongs to the DC, so the previous one is put back after the blit and later
    // users of the canvas are not affected.
    int old = SetStretchBltMode(Dst, COLORONCOLOR);
    StretchBlt(Dst, D.left, D.top, D.Width(), D.Height(), Src, S.left, S.top, S.Width(), S.Height(), SRCCOPY);
    SetStretchBltMode(Dst, old);
}

// Copies the parent's pixels under R from the cache (the same bitmap copies nothing).
void CopyParent(TBitmap* Bmp, const TCacheInfo& CI, TPoint Offset, const TRect& R)
{
    // When the cache is the target itself, as PaintSectionByName sets it up, the parent's pixels
    // are already in place and count as the copy.
    if (!CI.Bmp || CI.Bmp == Bmp)
        return;
    BitBlt(Bmp->Canvas()->Handle(), R.left, R.top, R.Width(), R.Height(), CI.Bmp->Canvas()->Handle(),
           CI.X + Offset.x, CI.Y + Offset.y, SRCCOPY);
    // GDI may hold the blit back in its batch; the flush finishes it before other code touches the
    // bitmap's pixels directly.
    GdiFlush();
}

// The look of one state of a section, as the painting reads it.
struct TLook {
    TColor Color = 0;
    int Transparency = 0;
    int ImagePercent = 0;
    int GradientPercent = 0;
    // Borrowed from the manager's section data, not owned; it stays null when the gradient has no
    // share.
    const TsGradArray* Gradient = nullptr;
    int Image = -1;   // a skin image as texture
    int Pattern = -1; // a JPEG pattern as texture
};

// Paints the look as if it were opaque: Transparency is not read here, the callers blend the
// result with the parent themselves. The texture goes first, the gradient over it, and at the end
// the section's colour makes up whatever the two shares leave short of 100.
void PaintContent(TsSkinManager* M, const TLook& L, const TCacheInfo& CI, TBitmap* Bmp, TRect R)
{
    if (R.IsEmpty())
        return;
    const int sum = L.ImagePercent + L.GradientPercent;
    const bool hasGradient = L.Gradient && !L.Gradient->empty();
    // The one-pass route for texture and gradient together. It needs shares that add up to exactly
    // 100, a skin image in plain tiling mode and a gradient whose first entry has Mode1 below 2.
    // Shares of 40 and 60 pass 40 * 255 / 100 = 102 as the image's part. Other mixtures take the
    // two steps below.
    if (sum == 100 && L.GradientPercent >= 1 && L.GradientPercent <= 99 && L.Image >= 0 &&
        M->ma[size_t(L.Image)].DrawMode == 0 && hasGradient && (*L.Gradient)[0].Mode1 < 2) {
        const TsMaskData& tex = M->ma[size_t(L.Image)];
        PaintGradientTextured(Bmp, R, *L.Gradient, uint8_t(L.ImagePercent * 255 / 100), tex.R,
                              MaskImageBitmap(tex));
        return;
    }
    bool textured = false;
    if (L.ImagePercent > 0) {
        // The texture routines shrink this copy to the part they left unpainted, while R keeps the
        // full area for the gradient and the colour mix.
        TRect rest = R;
        if (L.Pattern >= 0 && M->pa[size_t(L.Pattern)].Img) {
            TilePicture(Bmp->Canvas(), R, M->pa[size_t(L.Pattern)].Img.get());
            rest = Covered;
            textured = true;
        } else if (L.Image >= 0) {
            const TsMaskData& tex = M->ma[size_t(L.Image)];
            if ((tex.MaskType & 0xFF) != 0)
                DrawMaskedTexture(Bmp, rest, CI, tex.DrawMode, tex);
            else
                DrawTexture(Bmp, rest, nullptr, tex.DrawMode, tex);
            textured = true;
        }
        // With no texture found, rest is still the whole of R, so the colour covers everything.
        // After a strip mode it is the remainder: a 20 high top strip in an area from 0 to 50
        // leaves 20 to 50 for the colour.
        if (!(rest == Covered))
            FillRect32(Bmp, rest, L.Color);
    }
    if (L.GradientPercent > 0) {
        // Painting the gradient straight onto the bitmap would wipe out the texture, so it is
        // built in a scratch bitmap of R's size and blended in. A share of 60 becomes 60 * 255 /
        // 100 = 153. Without a texture there is nothing to keep, and the gradient goes directly
        // onto R.
        if (textured) {
            auto g = NewBitmap32(R.Width(), R.Height());
            if (hasGradient)
                PaintGradient(g.get(), TRect(0, 0, R.Width(), R.Height()), *L.Gradient, 0);
            else
                FillRect32(g.get(), TRect(0, 0, R.Width(), R.Height()), L.Color);
            int a = L.GradientPercent * 255 / 100;
            BlendBitmapConstAlpha(Bmp, g.get(), uint8_t(a > 254 ? 255 : a), R.TopLeft(),
                                  TRect(0, 0, R.Width(), R.Height()));
        } else if (hasGradient) {
            PaintGradient(Bmp, R, *L.Gradient, 0);
        } else {
            FillRect32(Bmp, R, L.Color);
        }
    }
    // Shares of 30 and 40 give 70 here, so the section's colour is mixed in. The sum is handed
    // over as a percentage, not scaled to 255 like the alpha above.
    if (sum >= 1 && sum <= 99)
        BlendRectWithColor(Bmp, TRect(R.left, R.top, R.right - 1, R.bottom - 1), uint8_t(sum), L.Color);
    else if (sum == 0)
        // Also without a parent colour to mix with: such a section shows its own colour.
        FillRect32(Bmp, R, L.Color);
}

// The result can still be null when there is no default manager either, so callers test it before
// use.
TsSkinManager* ManagerOr(TsSkinManager* M)
{
    return M ? M : DefaultSkinManager;
}

// Brings a state into the range the section has: with States = 2, state 3 becomes 1. A section
// with no states gives 0, because the upper bound is kept from falling to -1.
int CutState(const TsGeneralData& G, int State)
{
    return std::clamp(State, 0, std::max(G.States - 1, 0));
}

} // namespace

// --- backgrounds
// --------------------------------------------------------------------------------------------

namespace {

// Finishes a query. True means the receiver answered with a background type. False means a
// fallback ran: either the target painted itself into the asker's DC, which leaves BgType unknown,
// or a colour was filled in and BgType became btFill. A caller therefore has to read BgType as
// well as the result. KeptPleaseDraw is the asker's flag from before the query overwrote it.
bool AfterQuery(TacBackgroundInfo& Info, bool KeptPleaseDraw, const std::function<void(HDC)>& PaintInto,
                const std::function<void()>& AskColour)
{
    if (Info.BgType != btUnknown)
        return true;
    if (KeptPleaseDraw && Info.DC) {
        int saved = SaveDC(Info.DC);
        POINT old;
        // Moves the origin back by the offset so that the target, painting in its own coordinates,
        // lands on the asker's area; R moves the other way to keep the clip over the same pixels.
        // With an offset of 10, the target's x = 10 falls at the DC's 0. RestoreDC undoes the
        // origin and the clip, while Info.R keeps the shifted values.
        OffsetViewportOrgEx(Info.DC, -Info.Offset.x, -Info.Offset.y, &old);
        OffsetRect(&Info.R, Info.Offset.x, Info.Offset.y);
        IntersectClipRect(Info.DC, Info.R.left, Info.R.top, Info.R.right, Info.R.bottom);
        PaintInto(Info.DC);
        RestoreDC(Info.DC, saved);
    } else {
        AskColour();
    }
    return false;
}

} // namespace

// BgType is cleared first, because an unchanged btUnknown is how AfterQuery sees that nobody
// answered. The asker's PleaseDraw is saved before the argument replaces it, since it decides
// between painting and colour. A null Wnd is sent no query and goes straight to the fallback.
bool QueryWindowBackground(TacBackgroundInfo& Info, HWND Wnd, bool PleaseDraw)
{
    const bool kept = Info.PleaseDraw;
    Info.BgType = btUnknown;
    Info.PleaseDraw = PleaseDraw;
    // The command carries the address of Info, so it goes through SendSkinMessage: that records it
    // as this thread's own, and SkinCommandFromThisProcess accepts it even while the thread is
    // handling another thread's message. The send is synchronous, so Info may live on the caller's
    // stack.
    if (Wnd)
        SendSkinMessage(Wnd, MakeSkinWParam(scGetBackground), LPARAM(&Info));
    return AfterQuery(
        Info, kept,
        [&](HDC DC) {
            SendMessageW(Wnd, WM_ERASEBKGND, WPARAM(DC), 0);
            SendMessageW(Wnd, WM_PAINT, WPARAM(DC), 0);
        },
        [&] {
            Info.Color = DefaultSkinManager ? DefaultSkinManager->GetGlobalColor() : ColorToRGB(clBtnFace);
            Info.BgType = btFill;
        });
}

bool QueryControlBackground(TacBackgroundInfo& Info, TControl* Control, bool PleaseDraw)
{
    const bool kept = Info.PleaseDraw;
    Info.BgType = btUnknown;
    Info.PleaseDraw = PleaseDraw;
    // Without a control there is no fallback: BgType is left as btUnknown and no colour is set.
    if (!Control)
        return false;
    // The handle is read only once it has been allocated, so a query does not create a window.
    // Windowless controls and those without a handle yet get the command directly through their
    // window procedure.
    auto* win = dynamic_cast<TWinControl*>(Control);
    if (win && win->HandleAllocated())
        SendSkinMessage(win->Handle(), MakeSkinWParam(scGetBackground), LPARAM(&Info));
    else
        Control->Perform(SM_ALPHACMD, MakeSkinWParam(scGetBackground), LPARAM(&Info));
    return AfterQuery(
        Info, kept,
        [&](HDC DC) {
            Control->Perform(WM_ERASEBKGND, WPARAM(DC), 0);
            Control->Perform(WM_PAINT, WPARAM(DC), 0);
        },
        [&] {
            Info.BgType = btFill;
            // A reply of 0 counts as no answer, and the control's own colour is used, resolved to
            // RGB because it may be a system colour constant.
            LRESULT c = Control->Perform(SM_ALPHACMD, MakeSkinWParam(scGetColor), 0);
            Info.Color = c ? TColor(c) : ColorToRGB(Control->Color());
            // AfterQuery comes here with a DC only if the asker's earlier flag was off, so this
            // fill serves callers that ask for drawing through the PleaseDraw argument.
            if (Info.PleaseDraw && Info.Bmp && Info.DC)
                FillRectColor(Info.DC, TRect(Info.R), Info.Color);
        });
}

void BackgroundToCacheInfo(const TacBackgroundInfo& Info, TCacheInfo& CI)
{
    if (Info.BgType == btCache) {
        MakeCacheInfo(Info.Bmp, Info.Offset.x, Info.Offset.y, CI);
        return;
    }
    // Anything but a bitmap answer becomes a cache that is not ready: the painters then take
    // FillColor for the parent instead of reading pixels. The offsets are still carried over.
    CI.X = Info.Offset.x;
    CI.Y = Info.Offset.y;
    CI.Ready = false;
    CI.FillColor = ColorToRGB(Info.Color);
    CI.Bmp = nullptr;
}

// --- textures
// -----------------------------------------------------------------------------------------------

void TilePicture(TCanvas* Canvas, const TRect& R, TGraphic* Picture)
{
    if (!Canvas || !Picture || Picture->Width() <= 0 || Picture->Height() <= 0 || R.IsEmpty())
        return;
    const int w = Picture->Width(), h = Picture->Height();
    if (auto* bmp = dynamic_cast<TBitmap*>(Picture)) {
        TileFrom(Canvas->Handle(), R, bmp->Canvas()->Handle(), TRect(0, 0, w, h));
        GdiFlush();
        return;
    }
    HDC dc = Canvas->Handle();
    int saved = SaveDC(dc);
    IntersectClipRect(dc, R.left, R.top, R.right, R.bottom);
    // One tile more than the whole ones is drawn each way, and the clip cuts the excess. For a
    // width of 100 and w = 30, i runs from 0 to 3 and covers 120; for a width of 90 the extra
    // column falls wholly outside the clip.
    for (int j = 0; j <= R.Height() / h; ++j)
        for (int i = 0; i <= R.Width() / w; ++i)
            Canvas->Draw(R.left + i * w, R.top + j * h, Picture);
    RestoreDC(dc, saved);
    GdiFlush();
}

// Paints what the mode covers and reduces R to what is still bare, or to Covered. A non-empty
// Picture takes precedence over the mask's image and is tiled whatever the mode. If no usable tile
// is found, R is left unchanged, so PaintContent fills it all with colour.
void DrawTexture(TBitmap* Bmp, TRect& R, TGraphic* Picture, int DrawMode, const TsMaskData& Mask)
{
    if (!Bmp || R.IsEmpty())
        return;
    if (Picture && !Picture->Empty()) {
        TilePicture(Bmp->Canvas(), R, Picture);
        R = Covered;
        return;
    }
    TBitmap* src = MaskImageBitmap(Mask);
    if (!src)
        return;
    // The tile is cut to its picture: stretching a rectangle far outside it makes the system give up.
    TRect tile = Mask.R;
    tile.left = std::max<int>(tile.left, 0);
    tile.top = std::max<int>(tile.top, 0);
    tile.right = std::min<int>(tile.right, src->Width());
    tile.bottom = std::min<int>(tile.bottom, src->Height());
    const int w = tile.Width(), h = tile.Height();
    if (w <= 0 || h <= 0)
        return;
    HDC dc = Bmp->Canvas()->Handle(), sdc = src->Canvas()->Handle();
    // Mode 0 tiles and mode 1 stretches over the whole of R. Modes 2 and 4 paint a strip at the
    // top, 3 and 5 at the left, 6 at the bottom and the default at the right, each as thick as the
    // tile, and cut R down to the remainder.
    switch (DrawMode) {
    case 0:
        TileFrom(dc, R, sdc, tile);
        R = Covered;
        break;
    case 1:
        Stretch(dc, R, sdc, tile);
        R = Covered;
        break;
    case 2: {
        int b = std::min<int>(R.top + h, R.bottom);
        TileFrom(dc, TRect(R.left, R.top, R.right, b), sdc, tile);
        R.top = b;
        break;
    }
    case 3: {
        int b = std::min<int>(R.left + w, R.right);
        TileFrom(dc, TRect(R.left, R.top, b, R.bottom), sdc, tile);
        R.left = b;
        break;
    }
    case 4: {
        int b = std::min<int>(R.top + h, R.bottom);
        // The source is cut to the height of the strip, so the picture is stretched sideways only.
        // A tile 20 high in an area 12 high uses its first 12 rows at their own size.
        Stretch(dc, TRect(R.left, R.top, R.right, b), sdc,
                TRect(tile.left, tile.top, tile.right, tile.top + (b - R.top)));
        R.top = b;
        break;
    }
    case 5: {
        int b = std::min<int>(R.left + w, R.right);
        Stretch(dc, TRect(R.left, R.top, b, R.bottom), sdc,
                TRect(tile.left, tile.top, tile.left + (b - R.left), tile.bottom));
        R.left = b;
        break;
    }
    case 6: {
        // The bound at R.top keeps the strip inside an area lower than the tile; R then ends up
        // empty.
        int b = std::max<int>(R.bottom - h, R.top);
        TileFrom(dc, TRect(R.left, b, R.right, R.bottom), sdc, tile);
        R.bottom = b;
        break;
    }
    case 10: {
        // Whole tiles only; the last column is cut at the right edge, the bottom strip stays as it was.
        int xEnd = R.left;
        // Finds where the last column starts. For a width of 100 and w = 30 it stops at 90 and the
        // last column is 10 wide; for a width of 90 it stops at 60 and the last column is a whole
        // tile.
        while (xEnd < R.right - w)
            xEnd += w;
        for (int y = R.top; y < R.bottom - h; y += h) {
            TileFrom(dc, TRect(R.left, y, xEnd, y + h), sdc, tile);
            TileFrom(dc, TRect(xEnd, y, R.right, y + h), sdc, tile);
        }
        R = Covered;
        break;
    }
    default: {
        int b = std::max<int>(R.right - w, R.left);
        // The phase makes the strip line up with a tiling that starts at R.left. For an area from
        // 0 to 100 and w = 30, the strip starts at 70 and shows column 70 mod 30 = 10 there.
        TileFrom(dc, TRect(b, R.top, R.right, R.bottom), sdc, tile, b - R.left);
        R.right = b;
        break;
    }
    }
    GdiFlush();
}

// Tiles with the upper half of the first of ImageCount frames, letting DrawMaskedTile combine it
// with the parent in CI. Only modes 0 and 10 paint; with another mode R comes back unchanged and
// the caller's colour fill covers it.
void DrawMaskedTexture(TBitmap* Bmp, TRect& R, const TCacheInfo& CI, int DrawMode, const TsMaskData& Mask)
{
    if (!Mask.Manager || !Bmp || R.IsEmpty() || Mask.ImageCount <= 0)
        return;
    const int w = Mask.R.Width() / Mask.ImageCount, h = Mask.R.Height() / 2;
    if (w <= 0 || h <= 0)
        return;
    const TRect tile(Mask.R.left, Mask.R.top, Mask.R.left + w, Mask.R.top + h);
    auto put = [&](int x, int y, int cw, int ch) {
        DrawMaskedTile(TRect(x, y, x + cw, y + ch), TRect(tile.left, tile.top, tile.left + cw, tile.top + ch),
                       Bmp, Mask, CI);
    };
    if (DrawMode == 0) {
        for (int y = R.top; y < R.bottom; y += h)
            for (int x = R.left; x < R.right; x += w)
                put(x, y, std::min<int>(w, R.right - x), std::min<int>(h, R.bottom - y));
        R = Covered;
    } else if (DrawMode == 10) {
        int xEnd = R.left, yEnd = R.top;
        // Counts whole tiles only: a width of 100 with w = 30 ends at 90. An exact fit reaches the
        // edge, and the leftover rect is then empty.
        while (xEnd + w <= R.right)
            xEnd += w;
        while (yEnd + h <= R.bottom)
            yEnd += h;
        for (int y = R.top; y < yEnd; y += h)
            for (int x = R.left; x < xEnd; x += w)
                put(x, y, w, h);
        // What whole tiles leave, the parent shows.
        const TRect rest[2] = {TRect(xEnd, R.top, R.right, yEnd), TRect(R.left, yEnd, R.right, R.bottom)};
        for (const TRect& r : rest) {
            if (r.IsEmpty())
                continue;
            // The cache is read at its own offset plus the place in the bitmap, so CI.X and CI.Y
            // must name the cache point that lies under the bitmap's (0, 0).
            if (CI.Ready && CI.Bmp) {
                BitBlt(Bmp->Canvas()->Handle(), r.left, r.top, r.Width(), r.Height(),
                       CI.Bmp->Canvas()->Handle(), CI.X + r.left, CI.Y + r.top, SRCCOPY);
                GdiFlush();
            } else {
                FillRect32(Bmp, r, CI.FillColor);
            }
        }
        R = Covered;
    }
}

// --- sections
// -----------------------------------------------------------------------------------------------

void PaintSectionBackground(int SkinIndex, const String& SkinSection, const TCacheInfo& CI, TColor FillColor,
                            int HotTexture, int Texture, TsSkinManager* Manager, TBitmap* Bmp, TPoint Offset,
                            TRect R, int State)
{
    TsSkinManager* m = ManagerOr(Manager);
    TacRows rows(Bmp);
    if (!m || !m->IsValidSkinIndex(SkinIndex) || !rows || R.IsEmpty())
        return;
    const TsGeneralData& g = m->gd[size_t(SkinIndex)];
    State = CutState(g, State);
    TLook look;
    // The key colour asks for the section's own look. Any other FillColor replaces it with a flat
    // opaque colour: the shares and the transparency stay 0, so the painting below ends in a plain
    // fill.
    if (FillColor == TransparentKeyColor) {
        const bool hot = State > 0;
        look.Color = hot ? g.HotColor : g.Color;
        look.Transparency = hot ? g.HotTransparency : g.Transparency;
        // A fully transparent section shows the parent alone, so its shares stay 0 and no texture
        // is looked up.
        if (look.Transparency != 100) {
            look.ImagePercent = hot ? g.HotImagePercent : g.ImagePercent;
            look.GradientPercent = hot ? g.HotGradientPercent : g.GradientPercent;
        }
        if (look.ImagePercent > 0) {
            const String name = hot ? L"HOTPATTERN" : L"PATTERN";
            int arg = hot ? HotTexture : Texture;
            int idx = -1;
            // An index of -1 means the texture is searched by name. A given index is taken only
            // when it is valid and its MaskType is 0. If neither yields an image, the JPEG pattern
            // is tried, so at most one of Image and Pattern is set.
            if (arg == -1)
                idx = m->GetMaskIndex(SkinIndex, SkinSection, name);
            else if (m->IsValidImgIndex(arg) && m->ma[size_t(arg)].MaskType == 0)
                idx = arg;
            if (m->IsValidImgIndex(idx))
                look.Image = idx;
            else
                look.Pattern = m->GetPatternIndex(SkinIndex, SkinSection, name);
        }
        if (look.GradientPercent != 0)
            look.Gradient = hot ? &g.HotGradientArray : &g.GradientArray;
    } else {
        look.Color = FillColor;
    }
    // The rect is cut to the bitmap; the parent's pixels are read at the cut rect's place.
    TRect clipped(std::max<int>(R.left, 0), std::max<int>(R.top, 0), std::min<int>(R.right, rows.W),
                  std::min<int>(R.bottom, rows.H));
    if (clipped.IsEmpty())
        return;
    // If R starts at -5, the cut moves it to 0 and the offset grows by 5, so the parent's pixels
    // still match the part that remains.
    Offset.x += clipped.left - R.left;
    Offset.y += clipped.top - R.top;
    R = clipped;

    const int t = look.Transparency, sum = look.ImagePercent + look.GradientPercent;
    // With neither a cache nor a parent colour there is nothing to blend with, so the section is
    // painted directly, just like an opaque one.
    if ((!CI.Ready && CI.FillColor == TransparentKeyColor) || t == 0) {
        PaintContent(m, look, CI, Bmp, R);
    } else if (t == 100) {
        if (!CI.Ready)
            FillRect32(Bmp, R, CI.FillColor);
        else
            CopyParent(Bmp, CI, Offset, R);
    } else if (CI.Ready || sum != 0) {
        // The content needs a bitmap of its own, because Bmp has to hold the parent when the two
        // are blended. If Bmp is itself the cache, its pixels are still untouched at that point.
        auto content = NewBitmap32(R.Width(), R.Height());
        PaintContent(m, look, CI, content.get(), TRect(0, 0, R.Width(), R.Height()));
        if (!CI.Ready)
            FillRect32(Bmp, R, CI.FillColor);
        else
            CopyParent(Bmp, CI, Offset, R);
        BlendBitmapConstAlpha(Bmp, content.get(), uint8_t(ClampToByte(t * 255 / 100)), R.TopLeft(),
                              TRect(0, 0, R.Width(), R.Height()));
    } else {
        // Both sides are flat colours here, so one mixed colour does the work of a scratch bitmap
        // and a blend.
        FillRect32(Bmp, R, MixColorsRatio(CI.FillColor, look.Color, t / 100.0));
    }
    if (State == 0 && FillColor == TransparentKeyColor) {
        // Masked textures in mode 10 are refused by the index check above and are laid over the
        // finished background here instead, in state 0 only. HotTexture stands in when Texture is
        // -1.
        int arg = Texture != -1 ? Texture : HotTexture;
        if (m->IsValidImgIndex(arg) && m->ma[size_t(arg)].MaskType > 0 && m->ma[size_t(arg)].DrawMode == 10) {
            TCacheInfo shifted = CI;
            shifted.X += Offset.x;
            shifted.Y += Offset.y;
            TRect r = R;
            DrawMaskedTexture(Bmp, r, shifted, 10, m->ma[size_t(arg)]);
        }
    }
}

// Works like PaintSectionBackground, but takes the texture indexes as given: there is no search by
// name, no JPEG pattern and no replacement colour. An invalid index leaves the look without an
// image.
void PaintSectionBackgroundByIndexes(int SkinIndex, int TextureIndex, int HotTextureIndex,
                                     TsSkinManager* Manager, TBitmap* Bmp, TPoint Offset, TRect R, int State,
                                     const TCacheInfo& CI)
{
    TsSkinManager* m = ManagerOr(Manager);
    TacRows rows(Bmp);
    if (!m || !DefaultSkinManager || !m->IsValidSkinIndex(SkinIndex) || !rows || R.IsEmpty())
        return;
    const TsGeneralData& g = m->gd[size_t(SkinIndex)];
    State = CutState(g, State);
    const bool hot = State > 0;
    TLook look;
    look.Color = hot ? g.HotColor : g.Color;
    look.Transparency = hot ? g.HotTransparency : g.Transparency;
    look.ImagePercent = hot ? g.HotImagePercent : g.ImagePercent;
    look.GradientPercent = hot ? g.HotGradientPercent : g.GradientPercent;
    if (look.GradientPercent != 0)
        look.Gradient = hot ? &g.HotGradientArray : &g.GradientArray;
    const int tex = hot ? HotTextureIndex : TextureIndex;
    if (look.ImagePercent > 0 && m->IsValidImgIndex(tex))
        look.Image = tex;
    TRect clipped(std::max<int>(R.left, 0), std::max<int>(R.top, 0), std::min<int>(R.right, rows.W),
                  std::min<int>(R.bottom, rows.H));
    if (clipped.IsEmpty())
        return;
    Offset.x += clipped.left - R.left;
    Offset.y += clipped.top - R.top;
    R = clipped;
    const int t = look.Transparency, sum = look.ImagePercent + look.GradientPercent;
    auto content = [&](TBitmap* Target, const TRect& Area) {
        if (sum == 100 || (sum >= 1 && sum <= 99)) {
            PaintContent(m, look, CI, Target, Area);
            return;
        }
        // No share of texture or gradient: the parent's fill colour for an invisible section, else the
        // colour.
        FillRect32(Target, Area, !CI.Ready && t == 100 ? CI.FillColor : look.Color);
    };
    // Without a ready cache the content goes straight onto the bitmap whatever the transparency,
    // as there are no parent pixels to blend with.
    if (!CI.Ready || t == 0) {
        content(Bmp, R);
    } else if (t < 100) {
        auto tmp = NewBitmap32(R.Width(), R.Height());
        content(tmp.get(), TRect(0, 0, R.Width(), R.Height()));
        CopyParent(Bmp, CI, Offset, R);
        BlendBitmapConstAlpha(Bmp, tmp.get(), uint8_t(ClampToByte(t * 255 / 100)), R.TopLeft(),
                              TRect(0, 0, R.Width(), R.Height()));
    } else {
        CopyParent(Bmp, CI, Offset, R);
    }
}

void PaintSectionByIndexes(int SkinIndex, int MaskIndex, int TextureIndex, int HotTextureIndex,
                           TsSkinManager* Manager, TBitmap* Bmp, TPoint Offset, TRect R, int State,
                           TCacheInfo& CI)
{
    TsSkinManager* m = ManagerOr(Manager);
    // The rect must lie wholly inside the bitmap; it is refused here, not cut as the background
    // painting would do.
    if (!m || !m->IsValidSkinIndex(SkinIndex) || !Bmp || R.IsEmpty() || R.left < 0 || R.top < 0 ||
        R.right > Bmp->Width() || R.bottom > Bmp->Height())
        return;
    State = CutState(m->gd[size_t(SkinIndex)], State);
    PaintSectionBackgroundByIndexes(SkinIndex, TextureIndex, HotTextureIndex, m, Bmp, Offset, R, State, CI);
    // CI belongs to the caller and is shifted in place so that DrawMaskRect finds the parent under
    // the frame. The shift is undone below, so an early return added in between would leave the
    // caller's cache displaced.
    CI.X += Offset.x;
    CI.Y += Offset.y;
    if (m->IsValidImgIndex(MaskIndex))
        DrawMaskRect(Bmp, R, CI, m->ma[size_t(MaskIndex)], State, true);
    CI.X -= Offset.x;
    CI.Y -= Offset.y;
}

void PaintControlBackground(TsCommonData* Data, const TCacheInfo& CI, int State, TBitmap* Bmp, TPoint Offset,
                            TRect R)
{
    if (!Data)
        return;
    // The key colour stays in force unless the control asks for its own colour, and it makes
    // PaintSectionBackground use the skin's look. For a skin provider the colour comes from its
    // form, otherwise from the owning control.
    TColor fill = TransparentKeyColor;
    if (Data->CustomColor()) {
        if (auto* p = dynamic_cast<TsSkinProvider*>(Data->FOwnerObject); p && p->Form)
            fill = ColorToRGB(p->Form->Color());
        else if (Data->FOwnerControl)
            fill = ColorToRGB(Data->FOwnerControl->Color());
    }
    PaintSectionBackground(Data->SkinIndex, Data->SkinSection(), CI, fill, Data->HotTexture, Data->Texture,
                           Data->SkinManager(), Bmp, Offset, R, State);
}

namespace {

bool InsideBitmap(TBitmap* Bmp, const TRect& R)
{
    return Bmp && !R.IsEmpty() && R.left >= 0 && R.top >= 0 && R.right <= Bmp->Width() &&
           R.bottom <= Bmp->Height();
}

void PaintCorners(TsSkinManager* m, const TsGeneralData& g, TBitmap* Bmp, const TRect& R, int State)
{
    TCacheInfo ci;
    // The bitmap serves as its own parent, so the corner images combine with what is already
    // painted there. This is why the corners come after the background.
    MakeCacheInfo(Bmp, 0, 0, ci);
    auto corner = [&](int Index, bool Right, bool Bottom) {
        if (!m->IsValidImgIndex(Index))
            return;
        const TsMaskData& img = m->ma[size_t(Index)];
        // Right and bottom corners are placed back from the edge by the size of one frame: with
        // R.right = 100 and a frame 8 wide, x is 92.
        int x = Right ? R.right - MaskFrameWidth(img) : R.left;
        int y = Bottom ? R.bottom - MaskFrameHeight(img) : R.top;
        DrawMaskImage(Bmp, TPoint(x, y), State, 1, img, ci);
    };
    corner(g.ImgTL, false, false);
    corner(g.ImgTR, true, false);
    corner(g.ImgBL, false, true);
    corner(g.ImgBR, true, true);
}

} // namespace

void PaintSectionItem(int SkinIndex, const String& SkinSection, const TCacheInfo& CI, int HotTexture,
                      int Texture, TsSkinManager* Manager, TBitmap* Bmp, TPoint Offset, TRect R, int State)
{
    TsSkinManager* m = ManagerOr(Manager);
    if (!m || !m->IsValidSkinIndex(SkinIndex) || !InsideBitmap(Bmp, R))
        return;
    const TsGeneralData& g = m->gd[size_t(SkinIndex)];
    State = CutState(g, State);
    PaintSectionBackground(SkinIndex, SkinSection, CI, TransparentKeyColor, HotTexture, Texture, m, Bmp,
                           Offset, R, State);
    // The order matters: the corners read the finished background from the bitmap, and the border
    // frame goes over both.
    PaintCorners(m, g, Bmp, R, State);
    if (m->IsValidImgIndex(g.BorderIndex)) {
        TCacheInfo shifted = CI;
        shifted.X += Offset.x;
        shifted.Y += Offset.y;
        DrawMaskRect(Bmp, R, shifted, m->ma[size_t(g.BorderIndex)], State, true);
    }
}

void PaintControlFromSkin(TsCommonData* Data, const TCacheInfo& CI, TBitmap* Bmp, TPoint Offset, TRect R,
                          int State, bool TransparentCorners)
{
    if (!Data)
        return;
    TsSkinManager* m = Data->SkinManager();
    if (!m || !m->IsValidSkinIndex(Data->SkinIndex) || !InsideBitmap(Bmp, R))
        return;
    const TsGeneralData& g = m->gd[size_t(Data->SkinIndex)];
    State = CutState(g, State);
    PaintControlBackground(Data, CI, State, Bmp, Offset, R);
    PaintCorners(m, g, Bmp, R, State);
    bool bordered = false;
    if (m->IsValidImgIndex(Data->BorderIndex)) {
        const TsMaskData& border = m->ma[size_t(Data->BorderIndex)];
        // A border whose DrawMode has bit 2 set, such as 2 or 3, is left out in the normal state
        // and appears from state 1 on.
        if (!(State == 0 && (border.DrawMode & 2))) {
            TCacheInfo shifted = CI;
            shifted.X += Offset.x;
            shifted.Y += Offset.y;
            DrawMaskRect(Bmp, R, shifted, border, State, TransparentCorners);
            bordered = true;
        }
    }
    // The colour shift is skipped for a borderless section that lets its parent show through.
    // Props is read at 0 or 1 only, so state 3 uses entry 1. Both changes are given the whole
    // bitmap, not just R.
    if (bordered || g.Props[std::min(State, 1)].Transparency == 0) {
        if (Data->HUEOffset() != 0)
            ChangeBitmapHue(Bmp, Data->HUEOffset());
        if (Data->Saturation() != 0)
            ChangeBitmapSaturation(Bmp, Data->Saturation());
    }
}

void PaintSectionOnDC(int SkinIndex, const String& SkinSection, const TCacheInfo& CI, TsSkinManager* Manager,
                      HDC DC, TPoint Offset, TRect R, int State)
{
    TsSkinManager* m = ManagerOr(Manager);
    if (!m || !m->IsValidSkinIndex(SkinIndex) || R.left < 0 || R.top < 0 || R.Width() < 1 || R.Height() < 1)
        return;
    int saved = SaveDC(DC);
    // The section is painted at (0, 0) of a scratch bitmap and then copied to R. R's position is
    // not added to Offset, so the caller's Offset must already point at the parent's pixels under
    // R's corner.
    auto bmp = NewBitmap32(R.Width(), R.Height());
    PaintSectionItem(SkinIndex, SkinSection, CI, -1, -1, m, bmp.get(), Offset,
                     TRect(0, 0, R.Width(), R.Height()), State);
    BitBlt(DC, R.left, R.top, R.Width(), R.Height(), bmp->Canvas()->Handle(), 0, 0, SRCCOPY);
    RestoreDC(DC, saved);
}

int PaintSectionByName(TBitmap* Bmp, const String& Name, const String& AltName, HDC SrcDC, TColor FillColor,
                       TPoint SrcPos, TsSkinManager* Manager, int State)
{
    TsSkinManager* m = ManagerOr(Manager);
    if (!m)
        return -1;
    String section = Name;
    int index = m->GetSkinIndex(Name);
    if (!m->IsValidSkinIndex(index)) {
        index = m->GetSkinIndex(AltName);
        section = AltName;
    }
    // A missing or empty bitmap still returns the index found, so the call can serve as a plain
    // lookup; -1 means that neither name is in the skin.
    if (!m->IsValidSkinIndex(index) || !Bmp || Bmp->Empty())
        return m->IsValidSkinIndex(index) ? index : -1;
    TCacheInfo ci;
    ci.FillColor = FillColor;
    // The source pixels become the background in Bmp, and Bmp is then named as its own cache, so
    // CopyParent has nothing to copy. Without a source DC, FillColor stands for the parent.
    if (SrcDC) {
        BitBlt(Bmp->Canvas()->Handle(), 0, 0, Bmp->Width(), Bmp->Height(), SrcDC, SrcPos.x, SrcPos.y,
               SRCCOPY);
        GdiFlush();
        ci.Bmp = Bmp;
        ci.X = ci.Y = 0;
        ci.Ready = true;
    }
    PaintSectionItem(index, section, ci, -1, -1, m, Bmp, TPoint(0, 0),
                     TRect(0, 0, Bmp->Width(), Bmp->Height()), State);
    return index;
}
