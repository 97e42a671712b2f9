// The skinned frame of a form: the frame metrics shared by the provider, the border window and the dialogs,
// and the painting of the whole window image (section, borders, title bar, icon, caption text, buttons and
// the client background) into the provider's cache bitmap.

#include <algorithm>
#include <memory>
#include <type_traits>

#include "framework/StdCtrls.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sBorders.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/sMenuLine.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/sSysMenu.h"

namespace {

TsSkinManager* ManagerOf(TsSkinProvider* P)
{
    return P && P->FCommonData ? P->FCommonData->SkinManager() : nullptr;
}

LONG StyleOf(TCustomForm* Form)
{
    return Form && Form->HandleAllocated() ? GetWindowLongW(Form->Handle(), GWL_STYLE) : 0;
}

bool Iconic(TCustomForm* Form)
{
    return Form && Form->HandleAllocated() && IsIconic(Form->Handle());
}

bool Zoomed(TCustomForm* Form)
{
    return Form && Form->HandleAllocated() && IsZoomed(Form->Handle());
}

int SectionState(TsSkinManager* M, int SkinIndex, bool Active)
{
    if (!M || !M->IsValidSkinIndex(SkinIndex))
        return 0;
    return std::clamp(Active ? 1 : 0, 0, std::max(0, M->gd[size_t(SkinIndex)].States - 1));
}

void WindowSize(TCustomForm* Form, int& W, int& H, int& CW, int& CH)
{
    RECT w{}, c{};
    GetWindowRect(Form->Handle(), &w);
    GetClientRect(Form->Handle(), &c);
    W = w.right - w.left;
    H = w.bottom - w.top;
    CW = c.right;
    CH = c.bottom;
}

// The title icon: the window's own small icon, else the application's, else the system's standard one.
HICON TitleIconHandle(TCustomForm* Form)
{
    HICON icon = HICON(SendMessageW(Form->Handle(), WM_GETICON, ICON_SMALL2, 0));
    if (!icon && Application && Application->Handle())
        icon = HICON(SendMessageW(Application->Handle(), WM_GETICON, ICON_SMALL2, 0));
    if (!icon)
        icon = LoadIconW(nullptr, IDI_APPLICATION);
    return icon;
}

// Draws the icon into the cache; the pixels it changed become opaque, the others keep what they held.
void PaintTitleIcon(TsSkinProvider* P, TBitmap* Cache)
{
    if (!P->TitleIconShown())
        return;
    TRect r = TitleIconRect(P);
    r.left = std::max<LONG>(0, r.left), r.top = std::max<LONG>(0, r.top);
    r.right = std::min<LONG>(Cache->Width(), r.right), r.bottom = std::min<LONG>(Cache->Height(), r.bottom);
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    std::vector<uint32_t> before;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            before.push_back(reinterpret_cast<uint32_t*>(Cache->ScanLine(y))[x]);
    GdiFlush();
    TBitmap* glyph = P->TitleIcon.Glyph();
    const HDC dc = Cache->Canvas()->Handle();
    if (!glyph->Empty() && glyph->PixelFormat() == pf32bit) {
        BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(dc, r.left, r.top, glyph->Width(), glyph->Height(), glyph->Canvas()->Handle(), 0, 0,
                   glyph->Width(), glyph->Height(), bf);
    } else if (!glyph->Empty()) {
        TransparentBlt(dc, r.left, r.top, P->TitleIconWidth(), P->TitleIconHeight(),
                       glyph->Canvas()->Handle(), 0, 0, glyph->Width(), glyph->Height(), RGB(0xFF, 0, 0xFF));
    } else {
        DrawIconEx(dc, r.left, r.top, TitleIconHandle(P->Form), P->TitleIconWidth(), P->TitleIconHeight(), 0,
                   nullptr, DI_NORMAL);
    }
    GdiFlush();
    size_t i = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x, ++i) {
            uint32_t& px = reinterpret_cast<uint32_t*>(Cache->ScanLine(y))[x];
            px = px == before[i] ? before[i] : (px | 0xFF000000u);
        }
}

struct TGdiObjectDelete {
    void operator()(HGDIOBJ Object) const { DeleteObject(Object); }
};

// The system's caption font, in the form font's character set.
HFONT CaptionFont(TCustomForm* Form)
{
    NONCLIENTMETRICSW ncm{};
    ncm.cbSize = sizeof(ncm);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0);
    LOGFONTW lf = ncm.lfCaptionFont;
    LOGFONTW own{};
    if (Form->Font() && GetObjectW(Form->Font()->Handle(), sizeof(own), &own))
        lf.lfCharSet = own.lfCharSet;
    return CreateFontIndirectW(&lf);
}

// Where a line DrawText draws from x = 0 in the font selected into Dc inks: its first inked column and the
// one after its last. Joined Arabic letters ink far narrower than the same letters measured one by one, so
// such a line is measured by drawing it. Empty for a line with no ink.
struct TInkedColumns {
    int First = 0, End = 0;
};

TInkedColumns ShapedLineInk(HDC Dc, const String& Text, UINT Flags)
{
    TEXTMETRICW tm{};
    SIZE extent{};
    GetTextMetricsW(Dc, &tm);
    GetTextExtentPoint32W(Dc, Text.c_str(), int(Text.size()), &extent);
    // Room for the letters at their widest, and for ink reaching out before the start; a line wider than
    // any screen is cut to the room, which its title then shortens with an ellipsis anyway.
    constexpr int MaxRoom = 16384;
    const int margin = std::max<int>(tm.tmMaxCharWidth, 1);
    const int w = std::min<int>(MaxRoom, extent.cx + tm.tmMaxCharWidth * 2 + margin * 2), h = tm.tmHeight;
    if (w <= 0 || h <= 0)
        return {};
    auto scratch = NewBitmap32(w, h);
    const HDC sdc = scratch->Canvas()->Handle();
    const RECT all{0, 0, w, h};
    FillRect(sdc, &all, HBRUSH(GetStockObject(WHITE_BRUSH)));
    const HGDIOBJ was = SelectObject(sdc, GetCurrentObject(Dc, OBJ_FONT));
    SetBkMode(sdc, TRANSPARENT);
    SetTextColor(sdc, RGB(0, 0, 0));
    RECT r{margin, 0, w, h};
    DrawTextW(sdc, Text.c_str(), int(Text.size()), &r,
              (Flags & DT_RTLREADING) | DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP);
    SelectObject(sdc, was);
    GdiFlush();
    int first = -1, last = -1;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(scratch->ScanLine(y));
        for (int x = 0; x < w; ++x)
            if ((row[x] & 0xFFFFFF) != 0xFFFFFF) {
                if (first < 0 || x < first)
                    first = x;
                last = std::max(last, x);
            }
    }
    if (first < 0)
        return {};
    return {first - margin, last + 1 - margin};
}

// One line of Text in the font selected into Dc: as wide as it inks from where it is drawn, and as high as
// DrawText lays it out.
TSize InkedLineSize(HDC Dc, const String& Text, UINT Flags)
{
    if (Text.empty())
        return TSize(0, 0);
    RECT calc{0, 0, 0, 0};
    DrawTextW(Dc, Text.c_str(), int(Text.size()), &calc, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    const int width = HasRightToLeftLetters(Text) ? ShapedLineInk(Dc, Text, Flags).End
                                                  : TextLineWidth(Dc, Text, DT_SINGLELINE | DT_NOPREFIX);
    return TSize(width, calc.bottom);
}

// The blank a glyph of the font selected into Dc leaves before and after its ink within its advance.
struct TGlyphBearings {
    int Leading = 0, Trailing = 0;
};

TGlyphBearings GlyphBearings(HDC Dc, wchar_t Ch)
{
    static const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    if (Ch == L' ' || GetGlyphOutlineW(Dc, Ch, GGO_METRICS, &gm, 0, nullptr, &identity) == GDI_ERROR)
        return {};
    return {gm.gmptGlyphOrigin.x, gm.gmCellIncX - gm.gmptGlyphOrigin.x - int(gm.gmBlackBoxX)};
}

void PaintCaptionText(TsSkinProvider* P, TBitmap* Cache, int CaptionBottom)
{
    TsSkinManager* m = ManagerOf(P);
    const String text = P->Form->Caption();
    const TRect sh = P->ShadowSize();
    const HWND wnd = P->Form->Handle();
    TRect r;
    r.left = WindowBorderWidth(wnd, P->BorderForm, true) + m->SkinData->BILeftMargin + sh.left + 4;
    if (P->TitleIconShown())
        r.left += TitleIconRect(P).Width();
    if (P->FCaptionSkinIndex >= 0)
        r.left += 2;
    r.right = Cache->Width() - P->ButtonsWidth() - 12 - sh.right;
    r.top = Zoomed(P->Form) ? sh.top + (P->BorderForm ? 1 : 3) : sh.top + 2;
    r.bottom = CaptionBottom;
    if (P->BorderForm)
        r.Offset(0, m->SkinData->ExCenterOffs);
    TacAddedTitle* added = P->AddedTitle.get();
    const String addedText = added->Text();
    const String mainText = added->ShowMainCaption() || addedText.empty() ? text : String();
    if (r.Width() <= 0 || r.Height() <= 0 || (mainText.empty() && addedText.empty()))
        return;
    // The canvas copies the font's description, never the handle: ours is deleted here however we leave.
    const std::unique_ptr<std::remove_pointer_t<HFONT>, TGdiObjectDelete> fontHolder(CaptionFont(P->Form));
    const HFONT font = fontHolder.get();
    const HDC dc = Cache->Canvas()->Handle();
    // Each part is as wide as it inks in the font it is drawn with: a mirrored title is laid out from its
    // end, which then stands as far from the icon as a left-to-right one's start does.
    const bool rtlReading =
        P->Form->UseRightToLeftReading() || (GetWindowLongW(wnd, GWL_EXSTYLE) & WS_EX_RTLREADING);
    const UINT reading = rtlReading ? DT_RTLREADING : 0;
    const HGDIOBJ old = SelectObject(dc, font);
    const TSize main = InkedLineSize(dc, mainText, reading);
    TSize more(0, 0);
    if (!addedText.empty()) {
        const HGDIOBJ was = SelectObject(dc, added->Font()->Handle());
        more = InkedLineSize(dc, addedText, reading);
        SelectObject(dc, was);
    }
    const int tw = main.cx, aw = more.cx, th = std::max<int>(main.cy, more.cy);
    r.top += (r.Height() - th) / 2;
    r.bottom = r.top + th;
    int align = P->FAlignmentOfCaption;
    if (P->Form->UseRightToLeftAlignment())
        align = align == 0 ? 1 : align == 1 ? 0 : 2;
    if (align == 1 && tw + aw + 4 < r.Width())
        r.left = r.right - (tw + aw + 4);
    else if (align == 2) {
        r.left = std::max<LONG>(r.left, r.left + (r.Width() - tw - aw - 4) / 2);
        r.right = std::min<LONG>(r.right, r.left + tw + 4 + (aw ? aw + 4 : 0));
    }
    // Only a title its room cannot hold loses its end to an ellipsis: DrawText's own measure of a whole one
    // can be wider than its ink and its room.
    UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    if (tw + (aw ? aw + 4 : 0) > r.Width())
        flags |= DT_END_ELLIPSIS;
    flags |= reading;
    int section = P->TitleSkinIndex();
    const bool active = P->FormActive;
    if (P->FCaptionSkinIndex >= 0) {
        TRect box(r.left - 4, r.top - 2, std::min(r.right, r.left + tw) + 4, r.bottom + 2);
        TCacheInfo ci;
        ci.Bmp = Cache;
        ci.Ready = true;
        PaintSectionItem(P->FCaptionSkinIndex, L"CAPTION", ci, -1, -1, m, Cache, TPoint(0, 0),
                         SeenInFrame(P, box), SectionState(m, P->FCaptionSkinIndex, active));
        section = P->FCaptionSkinIndex;
    }
    if (!m->IsValidSkinIndex(section))
        section = P->FCommonData->SkinIndex;
    const bool hot = SectionState(m, section, active) > 0;
    SelectObject(dc, old);
    if (!mainText.empty()) {
        Cache->Canvas()->Font()->SetHandle(font);
        TRect tr = r;
        tr.right = std::min<LONG>(r.right, r.left + tw);
        // Mirrored, the title's end stands by the icon: its last letter's ink keeps from it what the first
        // letter's keeps left to right.
        if (addedText.empty() && !(flags & DT_END_ELLIPSIS) && MirroredLayout(wnd)) {
            const HGDIOBJ was = SelectObject(dc, font);
            if (HasRightToLeftLetters(mainText)) {
                // Measured to its ink's end, the line keeps from the icon the blank it leaves before its
                // ink at its start.
                tr.Offset(ShapedLineInk(dc, mainText, flags).First, 0);
            } else {
                const TGlyphBearings first = GlyphBearings(dc, mainText.front()),
                                     last = GlyphBearings(dc, mainText.back());
                tr.Offset(first.Leading - last.Trailing, 0);
            }
            SelectObject(dc, was);
        }
        WriteSectionText32(Cache, mainText, true, SeenInFrame(P, tr), flags, section, hot, m);
        r.left += tw;
    }
    if (addedText.empty())
        return;
    // The added title in its own font; its colour clNone or clWindowText takes the title's, and an inactive
    // form shows any other colour half mixed with the title's.
    r.left += 4;
    r.right = std::min<LONG>(r.right, r.left + aw + 4);
    if (r.left + 8 >= r.right)
        return;
    const int title =
        m->IsValidSkinIndex(P->TitleSkinIndex()) ? P->TitleSkinIndex() : P->FCommonData->SkinIndex;
    const TsGeneralData& g = m->gd[size_t(title)];
    const TColor sectionColour = g.Props[active && g.States > 1 ? 1 : 0].FontColor.Color;
    TColor colour = added->Font()->Color();
    if (colour == clNone || colour == clWindowText)
        colour = sectionColour;
    else if (!active)
        colour = MixColorsRatio(ColorToRGB(colour), ColorToRGB(sectionColour), 0.5);
    Cache->Canvas()->Font()->Assign(added->Font());
    WriteTextPass32(Cache, addedText, SeenInFrame(P, r), flags, ColorToRGB(colour));
}

// The area R of a mirrored form's window image turned while the result lives (TacTurnedArea). A form with a
// border window is shown through that window's picture, which is left as it is.
TacTurnedArea TurnedForMirroredForm(TsSkinProvider* P, TBitmap* Cache, const TRect& R)
{
    return TacTurnedArea(Cache, R, !P->BorderForm && MirroredLayout(P->Form->Handle()));
}

void PaintTitleBar(TsSkinProvider* P, TBitmap* Cache, int W, int C, int F, int CaptionBottom)
{
    TsSkinManager* m = ManagerOf(P);
    const TRect sh = P->ShadowSize();
    const int title = P->TitleSkinIndex();
    TCacheInfo ci;
    ci.Bmp = Cache;
    ci.Ready = true;
    if (m->IsValidSkinIndex(title)) {
        const bool minimizedChild = Iconic(P->Form) && P->Form != Application->MainForm();
        const TRect r = minimizedChild ? TRect(sh.left, sh.top, W - sh.right, Cache->Height() - sh.bottom)
                                       : TRect(sh.left, sh.top, W - sh.right, CaptionBottom);
        const TacTurnedArea turned = TurnedForMirroredForm(P, Cache, r);
        PaintSectionItem(title, P->TitleSkinSection(), ci, -1, -1, m, Cache, TPoint(0, 0), r,
                         SectionState(m, title, P->FormActive));
    }
    PaintTitleIcon(P, Cache);
    if (VisibleSystemButtonCount(P) > 0) {
        const int bar =
            m->GetMaskIndex(P->FCommonData->SkinIndex, P->FCommonData->SkinSection(), L"TITLEBAR");
        if (m->IsValidImgIndex(bar)) {
            const TsMaskData& mask = m->ma[size_t(bar)];
            const int left = W - (2 * MaskFrameWidth(mask) + P->ButtonsWidth());
            DrawMaskRect(Cache, SeenInFrame(P, TRect(std::max(0, left), 0, Cache->Width(), C + F)), ci, mask,
                         SectionState(m, P->FCommonData->SkinIndex, P->FormActive), true);
        }
    }
}

// The frame of a form with a border window is shown with per-pixel alpha: it is made opaque but for its
// key-coloured corners, and the skin's shadow template is laid around it in nine parts, filling the corners.
void PaintExtendedBorder(TsSkinProvider* P, TBitmap* Cache, const TRect& Frame)
{
    TsSkinManager* m = ManagerOf(P);
    TacBorderForm* bf = P->BorderForm;
    bf->ShadowTemplate = P->FormActive ? m->ShdaTemplate.get() : m->ShdiTemplate.get();
    const int w = Cache->Width(), h = Cache->Height();
    GdiFlush();
    std::unique_ptr<TBitmap> shadow;
    TBitmap* t = bf->ShadowTemplate;
    const TRect sh = P->ShadowSize();
    // The skin's own extended-border image gives the frame round the form too: everything outside the
    // client, its border and the title comes from it.
    const bool exMode = m->SkinData->ExDrawMode == 1 && m->IsValidImgIndex(m->ConstData.ExBorder);
    TRect inner = Frame;
    if (t && !t->Empty()) {
        const int offs = m->SkinData->ExContentOffs;
        shadow = std::make_unique<TBitmap>(w, h, pf32bit);
        const HDC dc = shadow->Canvas()->Handle();
        const RECT all{0, 0, w, h};
        FillRect(dc, &all, HBRUSH(GetStockObject(BLACK_BRUSH)));
        TRect margins(sh.left + offs, sh.top + offs, sh.right + offs, sh.bottom + offs);
        int sides = 0;
        if (exMode) {
            const TsMaskData& ex = m->ma[size_t(m->ConstData.ExBorder)];
            const int c = P->CaptionHeight(true);
            margins =
                TRect(ex.WL, std::min(int(ex.WT), (h - c) / 2 + c), ex.WR, std::min(int(ex.WB), (h - c) / 2));
            sides = ex.DrawMode & 1;
            const int b = P->BorderWidth(true);
            inner = TRect(b + sh.left, sh.top + c, w - b - sh.right, h - b - sh.bottom);
        }
        DrawBitmapByMargins(shadow.get(), t, TRect(0, 0, w, h), exMode, sides,
                            TRect(sides, sides, sides, sides), TRect(w / 2, h / 2, w / 2, h / 2), margins,
                            TRect(0, 0, t->Width(), t->Height()));
        GdiFlush();
    }
    // The frame's transparent corners, as the window region cuts them without a border window.
    std::vector<TRect> corners;
    TsCommonData* d = P->FCommonData;
    if (m->IsValidImgIndex(d->BorderIndex)) {
        const TsMaskData& mask = m->ma[size_t(d->BorderIndex)];
        AddMaskCornerRects(corners, Frame.Width(), mask, false, 0);
        AddMaskCornerRects(corners, Frame.Width(), mask, true, Frame.Height() - mask.WB);
    }
    if (const int title = P->TitleSkinIndex(); m->IsValidSkinIndex(title)) {
        const int i = m->GetMaskIndex(title, P->TitleSkinSection(), L"BORDERSMASK");
        if (m->IsValidImgIndex(i))
            AddMaskCornerRects(corners, Frame.Width(), m->ma[size_t(i)], false, 0);
    }
    const auto cornerAt = [&](int X, int Y) {
        for (const TRect& c : corners)
            if (X >= Frame.left + c.left && X < Frame.left + c.right && Y >= Frame.top + c.top &&
                Y < Frame.top + c.bottom)
                return true;
        return false;
    };
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(Cache->ScanLine(y));
        const uint32_t* under = shadow ? reinterpret_cast<const uint32_t*>(shadow->ScanLine(y)) : nullptr;
        const bool edge = y < Frame.top + 16 || y >= Frame.bottom - 16;
        for (int x = 0; x < w; ++x) {
            const bool inFrame = x >= inner.left && x < inner.right && y >= inner.top && y < inner.bottom;
            if (inFrame && (row[x] & 0xFFFFFFu) != 0xFF00FFu && !(edge && cornerAt(x, y)))
                row[x] |= 0xFF000000u;
            else
                row[x] = under ? under[x] : 0;
        }
    }
}

} // namespace

int WindowBorderWidth(HWND Wnd, TacBorderForm* BorderForm, bool UseSkin)
{
    if (UseSkin && BorderForm)
        if (const int w = SkinExBorderWidth(BorderForm); w != 0)
            return w;
    const LONG style = Wnd ? GetWindowLongW(Wnd, GWL_STYLE) : 0;
    if (style & WS_THICKFRAME)
        return GetSystemMetrics(SM_CXFRAME);
    if (style & WS_BORDER)
        return GetSystemMetrics(SM_CXDLGFRAME);
    return 0;
}

int WindowBorderHeight(HWND Wnd, TacBorderForm* BorderForm, bool UseSkin)
{
    return BorderForm ? 0 : WindowBorderWidth(Wnd, BorderForm, UseSkin);
}

int SysCaptionHeight(TCustomForm* Form)
{
    // Asked of the system once each: they only change with the user's display settings.
    static const int small = GetSystemMetrics(SM_CYSMCAPTION), normal = GetSystemMetrics(SM_CYCAPTION);
    if (Form && (Form->BorderStyle() == bsToolWindow || Form->BorderStyle() == bsSizeToolWin) &&
        Form->WindowState() != wsMinimized)
        return small;
    return normal;
}

int SkinExTitleHeight(TacBorderForm* BorderForm)
{
    return BorderForm && DefaultSkinManager ? DefaultSkinManager->SkinData->ExTitleHeight : 0;
}

int SkinExBorderWidth(TacBorderForm* BorderForm)
{
    return BorderForm && DefaultSkinManager ? DefaultSkinManager->SkinData->ExBorderWidth : 0;
}

int BorderFormCaptionOffset(TacBorderForm* BorderForm)
{
    // Measured on the form the border surrounds: the border window itself has no frame of its own.
    if (!BorderForm)
        return 0;
    const int sys = SysCaptionHeight(BorderForm->sp ? BorderForm->sp->Form : nullptr);
    const int ex = SkinExTitleHeight(BorderForm);
    return (ex ? ex : sys) - sys - WindowBorderWidth(BorderForm->OwnerHandle(), nullptr, false);
}

int BorderFormExtraWidth(TacBorderForm* BorderForm)
{
    if (!BorderForm)
        return 0;
    const HWND h = BorderForm->OwnerHandle();
    return WindowBorderWidth(h, BorderForm, true) - WindowBorderWidth(h, BorderForm, false);
}

int IconSizeForHeight(int Height)
{
    if (Height >= -100 && Height <= 8)
        return 1;
    if (Height >= 9 && Height <= 16)
        return 8;
    return 16;
}

bool IsFramedForm(TsSkinProvider* P)
{
    if (!P || !P->Form)
        return false;
    return P->Form->BorderStyle() != bsNone || (StyleOf(P->Form) & WS_CHILD) ||
           P->Form->FormStyle() == fsMDIChild;
}

int TsSkinProvider::CaptionHeight(bool CheckSkin)
{
    const LONG style = StyleOf(Form);
    if (!Iconic(Form) && (!IsFramedForm(this) || (style & WS_CAPTION) != WS_CAPTION))
        return 0;
    const int ex = CheckSkin ? SkinExTitleHeight(BorderForm) : 0;
    const int sys = SysCaptionHeight(Form);
    if (FSysExHeight)
        return std::max(sys + 4, ex);
    return ex ? ex : sys;
}

int TsSkinProvider::BorderWidth(bool CheckSkin)
{
    return WindowBorderWidth(Form->Handle(), BorderForm, CheckSkin);
}

int TsSkinProvider::BorderHeight(bool CheckSkin)
{
    return WindowBorderHeight(Form->Handle(), BorderForm, CheckSkin);
}

bool TsSkinProvider::TitleIconShown()
{
    return Form && (Form->BorderStyle() == bsSingle || Form->BorderStyle() == bsSizeable) && FShowAppIcon &&
           (Form->BorderIcons() & biSystemMenu);
}

int TsSkinProvider::TitleIconWidth()
{
    if (!TitleIconShown())
        return 0;
    return TitleIcon.Width ? TitleIcon.Width : IconSizeForHeight(CaptionHeight(true));
}

int TsSkinProvider::TitleIconHeight()
{
    if (!TitleIconShown())
        return 0;
    return TitleIcon.Height ? TitleIcon.Height : IconSizeForHeight(CaptionHeight(true));
}

TRect TitleIconRect(TsSkinProvider* P)
{
    TsSkinManager* m = ManagerOf(P);
    const HWND h = P->Form->Handle();
    const TRect sh = P->ShadowSize();
    TRect r;
    r.left = WindowBorderWidth(h, P->BorderForm, true) + (m ? m->SkinData->BILeftMargin : 0) + sh.left;
    r.right = r.left + P->TitleIconWidth();
    r.top = WindowBorderWidth(h, P->BorderForm, false) / 2 + sh.top - 1;
    r.top += (WindowBorderHeight(h, P->BorderForm, true) + P->CaptionHeight(true) + sh.top - r.top -
              P->TitleIconHeight()) /
             2;
    if (P->BorderForm && m) {
        r.top += m->SkinData->ExCenterOffs;
        if (Zoomed(P->Form) && m->SkinData->ExTitleHeight != m->SkinData->ExMaxHeight)
            r.top += (m->SkinData->ExTitleHeight - m->SkinData->ExMaxHeight) / 2 - 2;
    }
    r.bottom = r.top + P->TitleIconHeight();
    return SeenInFrame(P, r);
}

TRect SeenInFrame(TsSkinProvider* P, const TRect& R)
{
    return SeenRect(P->Form->Handle(), R, P->CaptionWidth());
}

int TsSkinProvider::CaptionButtonWidth(const TsCaptionButton& Button)
{
    TsSkinManager* m = ManagerOf(this);
    if (!m || !m->IsValidImgIndex(Button.ImageIndex))
        return 21;
    const TsMaskData& mask = m->ma[size_t(Button.ImageIndex)];
    if (mask.Bmp && mask.ImageCount > 0)
        return mask.Bmp->Width() / mask.ImageCount;
    return MaskFrameWidth(mask);
}

int TsSkinProvider::CaptionButtonHeight()
{
    TsSkinManager* m = ManagerOf(this);
    if (!m || !m->IsValidImgIndex(ButtonClose.ImageIndex))
        return 21;
    return MaskFrameHeight(m->ma[size_t(ButtonClose.ImageIndex)]);
}

bool TsSkinProvider::UsesBigCaption()
{
    return Form && (Form->BorderStyle() == bsSingle || Form->BorderStyle() == bsSizeable);
}

int VisibleSystemButtonCount(TsSkinProvider* P)
{
    TsSystemMenu* s = P ? P->SystemMenu : nullptr;
    if (!s || !s->VisibleClose())
        return 0;
    return 3 - (s->VisibleMin() ? 0 : 1) - (s->VisibleMax() ? 0 : 1) +
           ((P->Form->BorderIcons() & biHelp) ? 1 : 0);
}

bool TsSkinProvider::GripVisible()
{
    return GripMode == gmRightBottom && Form && Form->HandleAllocated() && !IsZoomed(Form->Handle()) &&
           (GetWindowLongW(Form->Handle(), GWL_STYLE) & WS_THICKFRAME);
}

TPoint TsSkinProvider::GripPosition()
{
    TsSkinManager* m = ManagerOf(this);
    const int i = m ? m->GetMaskIndex(L"GLOBALINFO", L"GRIPIMAGE") : -1;
    if (!m || !m->IsValidImgIndex(i))
        return TPoint(-1, -1);
    RECT c{};
    GetClientRect(Form->Handle(), &c);
    const TsMaskData& mask = m->ma[size_t(i)];
    // A mirrored form's grip sizes it from its bottom-left corner, where it stands.
    const int x = MirroredLayout(Form->Handle()) ? 0 : c.right - MaskFrameWidth(mask);
    return TPoint(OffsetX() + x, OffsetY() + c.bottom - MaskFrameHeight(mask));
}

int TsSkinProvider::GripHit(TPoint P)
{
    if (!GripVisible())
        return 0;
    const TPoint g = GripPosition();
    if (g.x < 0 || P.y < g.y)
        return 0;
    // A mirrored form's grip stands in its bottom-left corner, from its position to its width; the other
    // reaches to the client's right end.
    if (!MirroredLayout(Form->Handle()))
        return P.x >= g.x ? HTBOTTOMRIGHT : 0;
    TsSkinManager* m = ManagerOf(this);
    const int w = MaskFrameWidth(m->ma[size_t(m->GetMaskIndex(L"GLOBALINFO", L"GRIPIMAGE"))]);
    return P.x >= g.x && P.x < g.x + w ? HTBOTTOMLEFT : 0;
}

TPoint TsSkinProvider::FormScreenPos()
{
    RECT r{};
    GetWindowRect(Form->Handle(), &r);
    return TPoint(r.left, r.top);
}

void TsSkinProvider::PaintNonClient(HDC WindowDC)
{
    const TacDrawnAsSeen asSeen(WindowDC);
    TBitmap* cache = FCommonData->FCacheBmp;
    if (!WindowDC || !cache || cache->Empty())
        return;
    int w, h, cw, ch;
    WindowSize(Form, w, h, cw, ch);
    const int saved = SaveDC(WindowDC);
    // The client's place in the window and in the image: apart by the border window's wider frame. The
    // window's corner seen from its client area: a mirrored form's own client origin is at its right edge.
    RECT wr{};
    GetWindowRect(Form->Handle(), &wr);
    const POINT corner = SeenClientPoint(Form->Handle(), POINT{wr.left, wr.top});
    const int cx = -corner.x, cy = -corner.y;
    const int ox = OffsetX(), oy = OffsetY();
    ExcludeClipRect(WindowDC, cx, cy, cx + cw, cy + ch);
    BitBlt(WindowDC, 0, 0, w, h, cache->Canvas()->Handle(), ox - cx, oy - cy, SRCCOPY);
    RestoreDC(WindowDC, saved);
}

void TsSkinProvider::RepaintFrame()
{
    if (!Form || !Form->HandleAllocated() || !FDrawNonClientArea)
        return;
    FCommonData->BGChanged = true;
    PaintFormFrame(this);
    if (!IsWindowVisible(Form->Handle()))
        return;
    if (BorderForm && !IsIconic(Form->Handle()))
        BorderForm->UpdateExBordersPos(true, 255);
    const HDC dc = GetWindowDC(Form->Handle());
    PaintNonClient(dc);
    ReleaseDC(Form->Handle(), dc);
}

// The whole window image in the cache: the section over the window with its border, for a form that draws
// its frame the title bar, icon, caption text and caption buttons, and at the client's place the section's
// background (the form's own colour when it keeps it).
void PaintFormFrame(TsSkinProvider* P)
{
    if (!P || !P->Form || (P->Form->ComponentState() & csDestroying) || !P->Form->HandleAllocated() ||
        !P->FCommonData || (P->Form->ControlState & csCreating) || (P->FormState & 0x80))
        return;
    TsCommonData* d = P->FCommonData;
    TsSkinManager* m = d->SkinManager();
    if (!m || !m->IsValidSkinIndex(d->SkinIndex))
        return;
    int w, h, cw, ch;
    WindowSize(P->Form, w, h, cw, ch);
    if (w <= 0 || h <= 0)
        return;
    if (P->BorderForm) {
        // The image of the border window: the wider frame and the shadow around the form.
        w = P->CaptionWidth();
        h = P->CacheHeight();
    }
    const HWND wnd = P->Form->Handle();
    const int F = WindowBorderHeight(wnd, P->BorderForm, false);
    const int C = P->CaptionHeight(true);
    const TRect sh = P->ShadowSize();
    const int captionBottom = F + C + sh.top;
    if (!d->FCacheBmp) {
        d->FCacheBmp = new TBitmap();
        d->FCacheBmp->SetPixelFormat(pf32bit);
        // A new cache follows a skin change: the form and its controls work their states out again.
        RecalcSimpleBackground(d, false);
        if (!(P->Form->ComponentState() & csLoading)) {
            TMessage state{SM_ALPHACMD, MakeSkinWParam(scSkinState), 1, 0};
            BroadcastToControls(P->Form, state);
        }
    }
    if (d->FCacheBmp->Width() != w || d->FCacheBmp->Height() != h)
        d->FCacheBmp->SetSize(w, h);
    TBitmap* cache = d->FCacheBmp;
    const int state = SectionState(m, d->SkinIndex, P->FormActive);
    TCacheInfo ci;
    ci.FillColor = m->GetGlobalColor();
    const TRect whole(sh.left, sh.top, w - sh.right, h - sh.bottom);
    const bool frame = P->FDrawNonClientArea && IsFramedForm(P);
    if (frame) {
        const TacTurnedArea turned = TurnedForMirroredForm(P, cache, whole);
        PaintSectionItem(d->SkinIndex, d->SkinSection(), ci, d->HotTexture, d->Texture, m, cache,
                         TPoint(0, 0), whole, state);
    }
    const int ox = P->OffsetX(), oy = P->OffsetY();
    const TRect client(ox, oy, std::min(w, ox + cw), std::min(h, oy + ch));
    const TColor fill = d->CustomColor() ? ColorToRGB(P->Form->Color()) : TransparentKeyColor;
    if (client.Width() > 0 && client.Height() > 0)
        PaintSectionBackground(d->SkinIndex, d->SkinSection(), ci, fill, d->HotTexture, d->Texture, m, cache,
                               TPoint(0, 0), client, state);
    if (frame && P->GripVisible()) {
        // The size grip over what lies behind it in the window image.
        const int i = m->GetMaskIndex(L"GLOBALINFO", L"GRIPIMAGE");
        const TPoint at = P->GripPosition();
        if (m->IsValidImgIndex(i)) {
            const TsMaskData& grip = m->ma[size_t(i)];
            DrawGripImage(cache, TRect(at.x, at.y, at.x + MaskFrameWidth(grip), at.y + MaskFrameHeight(grip)),
                          grip, MirroredLayout(P->Form->Handle()));
        }
    }
    // Drawn by the skin's extended-border image, the frame takes the title over that image.
    const bool exMode = P->BorderForm && m->SkinData->ExDrawMode == 1;
    const auto title = [&] {
        P->InitCaptionButtons();
        PaintTitleBar(P, cache, w, C, F, captionBottom);
        PaintCaptionText(P, cache, captionBottom);
        P->PaintCaptionButtons();
    };
    if (frame && C != 0 && !exMode)
        title();
    if (frame)
        PaintMenuLine(P, cache, w, captionBottom);
    if (P->BorderForm)
        PaintExtendedBorder(P, cache, whole);
    if (frame && C != 0 && exMode) {
        title();
        GdiFlush();
        for (int y = std::max<LONG>(0, whole.top); y < std::min(h, captionBottom); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(cache->ScanLine(y));
            for (int x = std::max<LONG>(0, whole.left); x < std::min<LONG>(w, whole.right); ++x)
                row[x] |= 0xFF000000u;
        }
    }
    d->BGChanged = false;
    P->FirstInitialized = true;
}
