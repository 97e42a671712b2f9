// The push-button adapters and the painting helpers the control adapters share. Stands on the adapter
// base, the skin engine's section painting, text and blending routines, and the glow windows.

#include "skin/window_skinning/acButtonWnd.h"

#include <algorithm>

#include "framework/ImageList.h"
#include "framework/StdCtrls.h"
#include "framework/TypInfo.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sGlyphUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinText.h"
#include "skin/window_skinning/acGlow.h"

// The window's own font handle goes to the canvas. WM_GETFONT answers zero for a window that was
// never given a font and draws in the system font, so the stock system font stands in for it.
void CanvasTakeWindowFont(TCanvas* Canvas, HWND Wnd)
{
    auto font = reinterpret_cast<HFONT>(SendMessageW(Wnd, WM_GETFONT, 0, 0));
    if (!font)
        font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
    Canvas->Font()->SetHandle(font);
}

void CanvasTakeControlFont(TCanvas* Canvas, HWND Wnd, TControl* Owner)
{
    // Not the control's font description: the window is drawn with the font handle it was given, which a
    // caller may have set on the window alone, and a description carried over to the canvas is rescaled
    // by the two fonts' resolutions; a caption measured or drawn with another font than the window's lost
    // its end, or showed smaller than the unskinned control's.
    CanvasTakeWindowFont(Canvas, Wnd);
    // Only the colour comes from the control. Without an owner control the canvas keeps the colour
    // it has.
    if (Owner)
        Canvas->Font()->SetColor(Owner->Font()->Color());
}

// Measures the text without drawing it. Width is the limit at which DT_WORDBREAK wraps, and the
// returned size is the rectangle DrawTextW adjusts under DT_CALCRECT, so the result can be
// narrower than Width, or wider on a single line.
SIZE CanvasTextRectSize(TCanvas* Canvas, const String& Text, UINT Flags, int Width)
{
    const HDC dc = Canvas->Handle();
    const HGDIOBJ was = SelectObject(dc, Canvas->Font()->Handle());
    RECT r{0, 0, Width, 0};
    DrawTextW(dc, Text.c_str(), int(Text.size()), &r, Flags | DT_CALCRECT);
    // A single line takes the larger of DrawTextW's width and TextLineWidth, so the caption
    // rectangle is not too narrow for either measure. Text with a tab keeps DrawTextW's width.
    if ((Flags & DT_SINGLELINE) && Text.find(L'\t') == String::npos)
        r.right = r.left + std::max<LONG>(r.right - r.left, TextLineWidth(dc, Text, Flags));
    // The canvas's DC gets back the font object it had before, since it is used for further
    // drawing after the measuring.
    SelectObject(dc, was);
    return {r.right - r.left, r.bottom - r.top};
}

// Fades the finished button picture in Cache. With a ready parent bitmap the blend uses the part
// of it that lies behind the button, found by adding the button's position to the parent's cache
// offset: an offset of 5 and a position of 20 start at 25. Otherwise it blends toward the parent's
// plain fill colour. A missing or empty cache is left alone.
void ApplyAdapterDisabledLook(TBitmap* Cache, HWND Wnd, POINT WndPos)
{
    if (!Cache || Cache->Width() < 1 || Cache->Height() < 1)
        return;
    const TCacheInfo ci = GetWindowParentCacheInfo(Wnd);
    if (ci.Ready && ci.Bmp) {
        const int x = ci.X + WndPos.x, y = ci.Y + WndPos.y;
        BlendBitmapOver(Cache, 0, 0, TransparentKeyColor, 0.4,
                        TRect(x, y, x + Cache->Width() - 1, y + Cache->Height() - 1), ci.Bmp);
    } else {
        BlendBitmapTowardColor(Cache, ci.FillColor, 0.4);
    }
}

// A DC that came with the message belongs to the sender and is only borrowed. With a zero
// MessageDC one is fetched here, for the whole window or for its client area, and FOwned records
// that the destructor must release it.
TacPaintDC::TacPaintDC(HWND Wnd, WPARAM MessageDC, bool WholeWindow)
    : FWnd(Wnd), FDC(reinterpret_cast<HDC>(MessageDC)), FOwned(MessageDC == 0)
{
    if (FOwned)
        FDC = WholeWindow ? GetWindowDC(Wnd) : GetDC(Wnd);
    FAsSeen.emplace(FDC);
}

TacPaintDC::~TacPaintDC()
{
    // FAsSeen was built on the DC, so it has to end while the DC is still valid, before ReleaseDC.
    FAsSeen.reset();
    if (FOwned && FDC)
        ReleaseDC(FWnd, FDC);
}

namespace {

// Asks for the real cursor position in screen coordinates, not the one in a message, which may be
// outdated by the time it is handled. A failed call counts as outside.
bool CursorInside(HWND Wnd)
{
    POINT p;
    RECT r;
    return GetCursorPos(&p) && GetWindowRect(Wnd, &r) && PtInRect(&r, p);
}

} // namespace

TacBtnWnd::TacBtnWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                     const String& SkinSection, bool Repaint)
    : TacMainWnd(AHandle, ASkinData, ASkinManager, SkinSection.empty() ? String(L"BUTTON") : SkinSection,
                 Repaint)
{
}

DWORD TacBtnWnd::CtrlStyle() const
{
    return DWORD(GetWindowLongW(CtrlHandle, GWL_STYLE));
}

// The system button keeps the pushed state itself, so it is asked each time and no copy is held
// here that could go stale.
bool TacBtnWnd::Down() const
{
    return (SendMessageW(CtrlHandle, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
}

void TacBtnWnd::Repaint()
{
    RedrawWindow(CtrlHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

// Picks the look for background, caption and glyph: 0 normal or disabled, 1 hot, focused or
// default, 2 pressed. The order is the priority, so a pressed button gives 2 even when it has the
// focus. It is not a pure query: each call on a pressed button also drops the glow effects.
int TacBtnWnd::CurrentState()
{
    if (Down()) {
        FreeAllGlowEffects(false);
        return 2;
    }
    if (!IsWindowEnabled(CtrlHandle))
        return 0;
    // While FDeactivating is set the manager's active control is ignored, so a button that is
    // losing the mouse is painted hot only if it has the focus or is the default one.
    if (GetFocus() == CtrlHandle ||
        (!FDeactivating && DefaultSkinManager && DefaultSkinManager->ActiveControl() == CtrlHandle))
        return 1;
    // A default button shows the hot state.
    if (SkinData->FOwnerControl)
        return (CtrlStyle() & 0xF) == BS_DEFPUSHBUTTON ? 1 : 0;
    return (CtrlStyle() & 1) ? 1 : 0;
}

UINT TacBtnWnd::LineBreakFlags()
{
    // As the system draws a button: a multi-line one breaks its caption into lines at its width, any other
    // keeps it on one line, cut where it runs out of the button.
    return (CtrlStyle() & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
}

SIZE TacBtnWnd::TextRectSize()
{
    return CanvasTextRectSize(SkinData->FCacheBmp->Canvas(), Caption,
                              DT_CENTER | DT_EXPANDTABS | DT_NOPREFIX | LineBreakFlags(), MaxCaptionWidth());
}

// The width the caption may take before it wraps: the button less the glyph, or less 2 pixels when
// there is no glyph. A glyph wider than the button gives 0, not a negative width.
int TacBtnWnd::MaxCaptionWidth()
{
    if (Caption.empty())
        return 0;
    const int gw = GlyphSize().cx;
    if (gw == 0)
        return WndSize.cx - 2;
    return WndSize.cx - gw > 0 ? WndSize.cx - gw : 0;
}

// Centres the measured caption and widens it by 1 pixel on the left and 2 on the right. In a
// button 100 wide a caption of 40 gives a = 30 and a rectangle from 29 to 72. A pressed button
// moves it one pixel right and down.
TRect TacBtnWnd::CaptionRect()
{
    const SIZE t = TextRectSize();
    const int a = (WndSize.cx - t.cx) / 2, b = (WndSize.cy - t.cy) / 2;
    TRect r(a - 1, b, WndSize.cx - a + 2, WndSize.cy - b);
    if (Down())
        r.Offset(1, 1);
    return r;
}

void TacBtnWnd::DoDrawText(TRect& Rect, UINT Flags)
{
    TCanvas* c = SkinData->FCacheBmp->Canvas();
    // A clear brush keeps the text from filling its background over the skin already painted in
    // the cache.
    c->Brush()->SetStyle(bsClear);
    const int s = CurrentState();
    WriteControlText(c, Caption, true, s == 1 || s == 2, SkinData, Flags, Rect);
}

void TacBtnWnd::DrawCaption()
{
    TCanvas* c = SkinData->FCacheBmp->Canvas();
    // The font has to be on the canvas before CaptionRect, because TextRectSize measures with
    // whatever font the canvas holds.
    CanvasTakeControlFont(c, CtrlHandle, SkinData->FOwnerControl);
    TRect r = CaptionRect();
    UINT flags = DT_CENTER | DT_EXPANDTABS | LineBreakFlags();
    if (GetWindowLongW(CtrlHandle, GWL_EXSTYLE) & WS_EX_RTLREADING)
        flags |= DT_RTLREADING;
    DoDrawText(r, flags);
    TsSkinManager* m = SkinData->SkinManager();
    // The focus frame needs an enabled, focused button with a caption and a skin section that asks
    // for it. The index is checked before it is used in gd.
    if (IsWindowEnabled(CtrlHandle) && (SendMessageW(CtrlHandle, BM_GETSTATE, 0, 0) & BST_FOCUS) &&
        !Caption.empty() && m && m->IsValidSkinIndex(SkinData->SkinIndex) &&
        m->gd[size_t(SkinData->SkinIndex)].ShowFocus) {
        InflateRect(&r, 1, 1);
        DrawDottedFocusFrame(c, r, clBtnFace, clBlack);
    }
}

// Builds the whole picture off screen, from back to front: skin background, caption, glyph. The
// geometry is read first, as the bitmap size and all layout rest on WndSize. The disabled look
// comes last so that it fades the caption and glyph as well.
void TacBtnWnd::PrepareCache()
{
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    const TCacheInfo ci = GetWindowParentCacheInfo(CtrlHandle);
    PrepareCacheBitmap(SkinData);
    TBitmap* cache = SkinData->FCacheBmp;
    cache->SetSize(WndSize.cx, WndSize.cy);
    PaintControlFromSkin(SkinData, ci, cache, TPoint(WndPos.x, WndPos.y), TRect(0, 0, WndSize.cx, WndSize.cy),
                         CurrentState(), true);
    DrawCaption();
    DrawGlyph();
    if (!IsWindowEnabled(CtrlHandle))
        ApplyAdapterDisabledLook(cache, CtrlHandle, WndPos);
    SkinData->BGChanged = false;
}

// Rebuilds the cache and copies it to the screen or to the DC in WParam. It serves both WM_PAINT
// and WM_PRINT, and only the first has an update region to deal with.
void TacBtnWnd::AC_WMPaint(TMessage& Message)
{
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    PAINTSTRUCT ps{};
    const bool own = Message.Msg == WM_PAINT;
    // BeginPaint and EndPaint run even when nothing is drawn below. They validate the update
    // region, without which the system would keep sending WM_PAINT.
    if (own)
        BeginPaint(CtrlHandle, &ps);
    // A running animation holds back ordinary painting, but not printing into PrintDC.
    if (!AnimationInProgress || SkinData->PrintDC) {
        SkinData->SetUpdating(SkinData->Updating() && !AnimationInProgress);
        if (!SkinData->Updating()) {
            // With no DC in the message this fetches one for the full client area, not the
            // BeginPaint one, which is clipped to the update region.
            TacPaintDC dc(CtrlHandle, Message.WParam);
            SkinData->BGChanged = true;
            PrepareCache();
            BitBlt(dc.DC(), 0, 0, WndSize.cx, WndSize.cy, SkinData->FCacheBmp->Canvas()->Handle(), 0, 0,
                   SRCCOPY);
        }
    }
    if (own)
        EndPaint(CtrlHandle, &ps);
    Message.Result = 0;
}

void TacBtnWnd::acWndProc(TMessage& Message)
{
    // Lets the base class handle the message with redrawing off, so the system button cannot flash
    // its own unskinned look in between. The caller must repaint afterwards, as changes made
    // meanwhile are not shown.
    auto redrawAround = [&] {
        SendMessageW(CtrlHandle, WM_SETREDRAW, 0, 0);
        TacMainWnd::acWndProc(Message);
        SendMessageW(CtrlHandle, WM_SETREDRAW, 1, 0);
    };
    TsSkinManager* manager = SkinData ? SkinData->SkinManager() : nullptr;
    // Without an active manager and a skinned button every message goes to the base class, so the
    // code below can use SkinData and manager without further checks.
    if (!SkinData || !manager || !manager->Active() || !SkinData->Skinned()) {
        TacMainWnd::acWndProc(Message);
        return;
    }
    if (Message.Msg == SM_ALPHACMD) {
        switch (SkinCommandOf(Message.WParam)) {
        case scParentUpdated:
            if (SkinData->Updating()) {
                SkinData->SetUpdating(false);
                SkinData->SetUpdating(SkinData->Updating());
                if (!SkinData->Updating())
                    RedrawWindow(CtrlHandle, nullptr, nullptr,
                                 RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
                return;
            }
            break;
        case scActivated:
            // Acts only on the first entry, and only once the manager already names this button,
            // because CurrentState reads the hot state from there. Other cases fall through to the
            // base class.
            if (!SkinData->FMouseAbove && DefaultSkinManager &&
                DefaultSkinManager->ActiveControl() == CtrlHandle) {
                if (!CursorInside(CtrlHandle))
                    return; // the mouse has left meanwhile: nothing changes
                SkinData->FMouseAbove = true;
                SkinData->BGChanged = true;
                SkinData->SetUpdating(false);
                Repaint();
                // The glow comes after the repaint, when the button itself already shows its hot
                // look.
                UpdateHoverGlow(SkinData, false, CtrlHandle);
            }
            break;
        case scDeactivated:
            if (SkinData->FMouseAbove) {
                FreeAllGlowEffects(false);
                SkinData->FMouseAbove = false;
                SkinData->SetUpdating(false);
                SkinData->BGChanged = true;
                // The manager names the next control only after this command: the repaint, at once, must
                // not take this button for the active one still.
                FDeactivating = true;
                Repaint();
                FDeactivating = false;
            }
            break;
        default:
            break;
        }
        TacMainWnd::acWndProc(Message);
        return;
    }
    switch (Message.Msg) {
    case WM_MOVE: {
        const TsGeneralData& g = manager->gd[size_t(SkinData->SkinIndex)];
        // A translucent skin shows the parent through the button, so a new position means another
        // background. Hot transparency counts only while the button is active. An opaque button
        // needs no repaint.
        if (g.Transparency > 0 || (g.HotTransparency > 0 && ControlIsActive(SkinData))) {
            SkinData->BGChanged = true;
            Repaint();
        }
        break;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (!IsWindowEnabled(CtrlHandle))
            break;
        // The focus change is processed first, then the button is only marked for painting,
        // without RDW_UPDATENOW, so the new look appears with the next WM_PAINT.
        redrawAround();
        SkinData->FFocused = Message.Msg == WM_SETFOCUS;
        SkinData->BGChanged = true;
        RedrawWindow(CtrlHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
        return;
    case WM_ENABLE:
    case WM_SETTEXT:
        // Hidden buttons must not reach redrawAround: WM_SETREDRAW with TRUE makes a hidden window
        // visible. They take the new text or state through the base class and are painted when
        // shown.
        if (!IsWindowVisible(CtrlHandle))
            break;
        redrawAround();
        SkinData->BGChanged = true;
        Repaint();
        return;
    case WM_PAINT:
        // A hidden button is still painted when it is being printed or when the sender supplies a
        // DC.
        if (!IsWindowVisible(CtrlHandle) && !(SkinData->CtrlSkinState & cssPrinting) && Message.WParam == 0)
            break;
        if (!ParamsChanged)
            SetSkinParams();
        AC_WMPaint(Message);
        return;
    case WM_PRINT:
        AC_WMPaint(Message);
        return;
    // These are answered without passing them on, since the system button could draw its own look
    // over the skin. Nothing needs erasing, as AC_WMPaint covers the full button.
    case WM_ERASEBKGND:
    case WM_NCPAINT:
    case WM_UPDATEUISTATE:
        Message.Result = 1;
        return;
    case BM_SETSTATE:
        if (!IsWindowVisible(CtrlHandle))
            break;
        SendMessageW(CtrlHandle, WM_SETREDRAW, 0, 0);
        // The previous window procedure records the pushed state with redrawing off. The repaint
        // must follow it, because Down asks the button for that state.
        Message.Result = CallPrevWndProc(CtrlHandle, Message.Msg, Message.WParam, Message.LParam);
        SendMessageW(CtrlHandle, WM_SETREDRAW, 1, 0);
        SkinData->BGChanged = true;
        Repaint();
        return;
    case WM_MOUSEHOVER:
        SendSkinCommand(CtrlHandle, scActivated, 0);
        break;
    case WM_MOUSELEAVE:
        if (DefaultSkinManager && DefaultSkinManager->ActiveControl() == CtrlHandle)
            DefaultSkinManager->SetActiveControl(nullptr);
        break;
    default:
        break;
    }
    TacMainWnd::acWndProc(Message);
    // The base class has seen the move by now. The cursor can be outside although the button gets
    // the message, as when a pressed button holds the mouse capture, and then it gives up being
    // the active control.
    if (Message.Msg == WM_MOUSEMOVE && DefaultSkinManager &&
        !(DefaultSkinManager->ComponentState() & csDesigning) && IsWindowEnabled(CtrlHandle)) {
        const bool inside = CursorInside(CtrlHandle);
        if (inside && DefaultSkinManager->ActiveControl() != CtrlHandle)
            DefaultSkinManager->SetActiveControl(CtrlHandle);
        else if (!inside && DefaultSkinManager->ActiveControl() == CtrlHandle)
            DefaultSkinManager->SetActiveControl(nullptr);
    }
}

TacButtonWnd::TacButtonWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                           const String& SkinSection, bool Repaint)
    : TacBtnWnd(AHandle, ASkinData, ASkinManager, SkinSection, Repaint)
{
    // Btn stays null when there is no owner control or it is not a TButton. The property readers
    // below then answer with their defaults, so the button is drawn without an image.
    Btn = dynamic_cast<TButton*>(SkinData ? SkinData->FOwnerControl : nullptr);
}

// --- bit button --------------------------------------------------------------------------------------

int TacBitBtnWnd::IntProp(const wchar_t* Name, int Default)
{
    TControl* c = SkinData->FOwnerControl;
    return c && IsPublishedProp(c, Name) ? int(GetOrdProp(c, Name)) : Default;
}

// Returns the control's own bitmap, not a copy, or null when the property is absent, not a bitmap,
// or empty. Callers take null as having no glyph.
TBitmap* TacBitBtnWnd::Glyph()
{
    TControl* c = SkinData->FOwnerControl;
    if (!c || !IsPublishedProp(c, L"Glyph"))
        return nullptr;
    auto* b = dynamic_cast<TBitmap*>(GetObjectProp(c, L"Glyph"));
    return b && !b->Empty() && b->Width() > 0 && b->Height() > 0 ? b : nullptr;
}

SIZE TacBitBtnWnd::GlyphSize()
{
    TBitmap* g = Glyph();
    if (!g)
        return {0, 0};
    // The bitmap holds NumGlyphs frames side by side, so a 64 by 16 bitmap with 4 frames gives 16
    // by 16. A count below 1 is taken as 1, which avoids a division by zero.
    return {g->Width() / std::max(1, IntProp(L"NumGlyphs", 1)), g->Height()};
}

int TacBitBtnWnd::MaxCaptionWidth()
{
    if (Caption.empty())
        return 0;
    const SIZE g = GlyphSize();
    // A negative Margin, also the default, takes nothing off. Only layouts 0 and 1 put the glyph
    // beside the caption and cost width: a button of 100 with a glyph of 16 and a spacing of 4
    // leaves 80.
    int w = WndSize.cx - 2 * std::max(0, IntProp(L"Margin", -1));
    const int layout = IntProp(L"Layout", 0);
    if ((layout == 0 || layout == 1) && g.cy != 0)
        w -= g.cx + IntProp(L"Spacing", 4);
    return std::max(0, w);
}

TRect TacBitBtnWnd::CaptionRect()
{
    const SIZE g = GlyphSize(), t = TextRectSize();
    TRect caption;
    TPoint glyphPos;
    CalcGlyphTextLayout(TRect(0, 0, WndSize.cx, WndSize.cy), TPoint(g.cx, g.cy), TPoint(t.cx, t.cy), 0,
                        caption, glyphPos, 0, 0, 2, IntProp(L"Layout", 0));
    if (CurrentState() == 2)
        caption.Offset(1, 1);
    return caption;
}

// Glyph, spacing and caption are centred as one block, and Layout says on which side the glyph
// stands: 0 left, 1 right, 2 top, otherwise bottom. Spacing counts only when both glyph and
// caption exist.
TRect TacBitBtnWnd::GlyphRect()
{
    const SIZE g = GlyphSize(), t = TextRectSize();
    const int s = g.cx > 0 && !Caption.empty() ? IntProp(L"Spacing", 4) : 0;
    const int w = WndSize.cx, h = WndSize.cy;
    int left = 0, top = 0;
    switch (IntProp(L"Layout", 0)) {
    case 0:
        left = (w - g.cx - t.cx - s) / 2;
        top = (h - g.cy) / 2;
        break;
    case 1:
        // The glyph follows the caption. With a width of 100, a caption of 40, a glyph of 16 and a
        // spacing of 4 the block starts at 20, the caption ends at 60 and the glyph starts at 64.
        left = (w + s + t.cx - g.cx) / 2;
        top = (h - g.cy) / 2;
        break;
    case 2:
        left = (w - g.cx) / 2 + 1;
        top = (h - g.cy - t.cy - s) / 2;
        break;
    default:
        left = (w - g.cx) / 2 + 1;
        // Mirrors layout 2 from the lower edge. A height of 60, a glyph of 16, a caption of 14 and
        // a spacing of 4 leave 13 at each end, so the glyph starts at 31.
        top = h - (h - g.cy - t.cy - s) / 2 - g.cy;
        break;
    }
    TRect r(left, top, left + g.cx, top + g.cy);
    if (CurrentState() == 2)
        r.Offset(1, 1);
    return r;
}

void TacBitBtnWnd::DrawGlyph()
{
    TBitmap* g = Glyph();
    if (!g)
        return;
    const int n = std::max(1, IntProp(L"NumGlyphs", 1));
    const TRect r = GlyphRect();
    TBitmap* cache = SkinData->FCacheBmp;
    if (n != 1 || g->PixelFormat() != pf32bit) {
        const int s = CurrentState();
        // The frame painter numbers its looks differently from CurrentState: pressed 2 becomes 1,
        // and hot 1 becomes 2.
        const int kind = s == 2 ? 1 : s == 1 ? 2 : 0;
        PaintButtonGlyphFrame(g, cache, r, 0, 0, kind, 1, IsWindowEnabled(CtrlHandle) != 0, n);
        return;
    }
    // A single glyph with its own alpha keeps it.
    BlendBitmapPixelAlpha(r, TRect(0, 0, g->Width(), g->Height()), cache, false, EmptyCacheInfo, g);
}

// --- button with an image list -----------------------------------------------------------------------

int TacButtonWnd::IntProp(const wchar_t* Name, int Default)
{
    return Btn && IsPublishedProp(Btn, Name) ? int(GetOrdProp(Btn, Name)) : Default;
}

int TacButtonWnd::Margin(const wchar_t* Side)
{
    // The margins sit in an object of their own, so this takes two lookups: ImageMargins on the
    // button, then the side on that object. If either is missing the margin is 0.
    TObject* m = Btn && IsPublishedProp(Btn, L"ImageMargins") ? GetObjectProp(Btn, L"ImageMargins") : nullptr;
    return m && IsPublishedProp(m, Side) ? int(GetOrdProp(m, Side)) : 0;
}

TCustomImageList* TacButtonWnd::Images()
{
    if (!Btn || !IsPublishedProp(Btn, L"Images"))
        return nullptr;
    return dynamic_cast<TCustomImageList*>(GetObjectProp(Btn, L"Images"));
}

// Guards all image work here: it is true only when a list is set and ImageIndex lies within it.
// The methods below dereference Images() only after this check or rely on their caller having made
// it.
bool TacButtonWnd::HaveImage()
{
    TCustomImageList* list = Images();
    const int i = IntProp(L"ImageIndex", -1);
    return list && i >= 0 && i < list->Count();
}

SIZE TacButtonWnd::GlyphSize()
{
    if (!HaveImage())
        return {0, 0};
    return {Images()->Width(), Images()->Height()};
}

// Needs HaveImage to be true. Starts from the painted state and refines it: disabled overrides
// everything as 4, and focus gives 3 unless the button is pressed. The result indexes names.
int TacButtonWnd::GlyphIndex()
{
    int state = CurrentState();
    if (!IsWindowEnabled(CtrlHandle))
        state = 4;
    else if (state != 2 && GetFocus() == CtrlHandle)
        state = 3;
    static const wchar_t* const names[] = {L"ImageIndex", L"HotImageIndex", L"PressedImageIndex",
                                           L"SelectedImageIndex", L"DisabledImageIndex"};
    const int base = IntProp(L"ImageIndex", -1);
    const int i = IntProp(names[state], -1);
    // An index that is unset or beyond the list falls back to ImageIndex, which HaveImage has
    // already found valid.
    return i >= 0 && i < Images()->Count() ? i : base;
}

TRect TacButtonWnd::GlyphRect()
{
    if (!HaveImage())
        return TRect();
    const int w = WndSize.cx, h = WndSize.cy, iw = Images()->Width(), ih = Images()->Height();
    // Starts centred on both axes, and each alignment then replaces only one of them. Aligned
    // right in a button of 100, an image of 16 with a margin of 2 starts at 100 - 2 - 3 - 16 = 79.
    int left = (w - iw) / 2, top = (h - ih) / 2;
    switch (IntProp(L"ImageAlignment", iaLeft)) {
    case iaLeft:
        left = Margin(L"Left") + 3;
        break;
    case iaRight:
        left = w - Margin(L"Right") - 3 - iw;
        break;
    case iaTop:
        top = Margin(L"Top") + 3;
        break;
    case iaBottom:
        top = h - Margin(L"Bottom") - 3 - ih;
        break;
    default:
        break;
    }
    TRect r(left, top, left + iw, top + ih);
    if (CurrentState() == 2)
        r.Offset(1, 1);
    return r;
}

TRect TacButtonWnd::CaptionRect()
{
    if (Btn)
        SkinData->FCacheBmp->Canvas()->Font()->Assign(Btn->Font());
    const SIZE t = TextRectSize();
    const int w = WndSize.cx, h = WndSize.cy;
    const int a0 = (w - t.cx) / 2, b0 = (h - t.cy) / 2;
    int l = a0, tp = b0, r = w - a0, b = h - b0;
    // Without an image the caption is treated as centre aligned, so no room is kept for one.
    const int alignment = HaveImage() ? IntProp(L"ImageAlignment", iaLeft) : iaCenter;
    const int iw = HaveImage() ? Images()->Width() : 0, ih = HaveImage() ? Images()->Height() : 0;
    switch (alignment) {
    case iaLeft: {
        // First the end of the image, then the caption centred in what is left. With a width of
        // 100, no margin, an image of 16 and a caption of 40, a is 19, then 19 + 20 = 39, and the
        // caption spans 39 to 79.
        int a = Margin(L"Left") + iw + 3;
        a += (w - a - t.cx) / 2;
        l = a;
        r = a + t.cx;
        break;
    }
    case iaRight: {
        // The image takes its room on the far side, so the caption is centred from 0: the same
        // numbers give (100 - 19 - 40) / 2 = 20.
        const int a = (w - (Margin(L"Right") + iw + 3) - t.cx) / 2;
        l = a;
        r = a + t.cx;
        break;
    }
    case iaTop: {
        int c = Margin(L"Top") + ih + 3;
        c += (h - c - t.cy) / 2;
        tp = c;
        b = c + t.cy;
        break;
    }
    case iaBottom: {
        const int c = (h - (Margin(L"Bottom") + ih + 3) - t.cy) / 2;
        tp = c;
        b = c + t.cy;
        break;
    }
    default:
        break;
    }
    // The same widening as in the base class, 1 pixel left and 2 right, before the pressed shift
    // that GlyphRect also applies, so image and caption move together.
    TRect rect(l - 1, tp, r + 2, b);
    if (CurrentState() == 2)
        rect.Offset(1, 1);
    return rect;
}

void TacButtonWnd::DrawGlyph()
{
    if (!HaveImage())
        return;
    const TRect r = GlyphRect();
    // The image is drawn as enabled even on a disabled button. Its disabled look comes from the
    // index GlyphIndex picks and from the fade PrepareCache applies afterwards.
    Images()->Draw(SkinData->FCacheBmp->Canvas(), r.left, r.top, GlyphIndex(), true);
}
