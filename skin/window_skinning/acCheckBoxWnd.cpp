// The check box and radio button adapter. Stands on the adapter base, the family's painting helpers
// (acButtonWnd.h) and the skin engine's glyph, text and section painting.

#include "skin/window_skinning/acCheckBoxWnd.h"

#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sGlyphUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinText.h"
#include "skin/window_skinning/acButtonWnd.h"

// Paints a check box or radio button window off screen and copies the finished image to it in one
// go. acWndProc sorts the messages: those that change the look let the base class act first and
// then force a paint, which ends in AC_WMPaint. That reads the window geometry, stores the style
// in LastPaintedStyle and has PrepareCache layer section, caption and glyph. The measuring and
// drawing methods rely on this order, because they use WndSize and the stored style without
// reading them again. Pressed, focused and checked states are asked of the window each time, not
// kept here.
DWORD LastPaintedStyle = 0;

namespace {

// The framework's notification that a control's text changed.
constexpr UINT CM_TEXTCHANGED_MSG = 0xB012;

bool IsRadio(DWORD Style)
{
    // The low four bits of a button style hold one type number, not separate flags, so they are
    // masked out and compared whole.
    const DWORD type = Style & 0xF;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON || type == 12;
}

} // namespace

TacCheckBoxWnd::TacCheckBoxWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                               const String& SkinSection, bool Repaint)
    : TacMainWnd(AHandle, ASkinData, ASkinManager, SkinSection.empty() ? String(L"CHECKBOX") : SkinSection,
                 Repaint)
{
    // Taken once, at construction. Painting and erasing both branch on the stored flag, so a later
    // change of the window's style does not reach them.
    OwnerDraw = (GetWindowLongW(AHandle, GWL_STYLE) & BS_OWNERDRAW) == BS_OWNERDRAW;
}

TCheckBoxState TacCheckBoxWnd::State()
{
    const LRESULT s = SendMessageW(CtrlHandle, BM_GETSTATE, 0, 0);
    if (s & BST_INDETERMINATE)
        return cbGrayed;
    return (s & BST_CHECKED) ? cbChecked : cbUnchecked;
}

// Gives the glyph state: 2 pressed, 1 focused or the manager's active control, otherwise 0.
// Pressed is tested first, so a box that is both pressed and focused gives 2.
int TacCheckBoxWnd::CtlState()
{
    const LRESULT s = SendMessageW(CtrlHandle, BM_GETSTATE, 0, 0);
    if (s & BST_PUSHED)
        return 2;
    if (s & BST_FOCUS)
        return 1;
    return DefaultSkinManager && DefaultSkinManager->ActiveControl() == CtrlHandle ? 1 : 0;
}

// Looks the glyph up by name in the skin's global section; a negative result means no glyph. The
// radio test reads LastPaintedStyle, not this window, so the style must have been stored for this
// control beforehand, as AC_WMPaint does.
int16_t TacCheckBoxWnd::GlyphMaskIndex(TCheckBoxState State)
{
    TsSkinManager* m = SkinData->SkinManager();
    if (!m)
        return -1;
    const bool radio = IsRadio(LastPaintedStyle);
    const wchar_t* name = State == cbGrayed    ? L"BOXGRAYED"
                          : State == cbChecked ? (radio ? L"RADIOCHECKED" : L"BOXCHECKED")
                                               : (radio ? L"RADIOUNCHECKED" : L"BOXUNCHECKED");
    return int16_t(m->GetMaskIndex(m->ConstData.IndexGLobalInfo, L"GLOBALINFO", name));
}

int TacCheckBoxWnd::SkinGlyphWidth(int i)
{
    TsSkinManager* m = SkinData->SkinManager();
    if (!m || !m->IsValidImgIndex(i))
        return 0;
    TsMaskData& mask = m->ma[size_t(i)];
    // Keeps the division below from dividing by zero. The entry is a reference, so the corrected
    // count stays in the manager's table.
    if (mask.ImageCount == 0)
        mask.ImageCount = 1;
    // A mask with its own bitmap is cut as three columns by two rows: 48 x 32 gives a 16 x 16
    // glyph. Without one, the size comes from the mask's rectangle and its own counts.
    if (mask.Bmp)
        return mask.Bmp->Width() / 3;
    return mask.R.Width() / mask.ImageCount;
}

int TacCheckBoxWnd::SkinGlyphHeight(int i)
{
    TsSkinManager* m = SkinData->SkinManager();
    if (!m || !m->IsValidImgIndex(i))
        return 0;
    const TsMaskData& mask = m->ma[size_t(i)];
    if (mask.Bmp)
        return mask.Bmp->Height() / 2;
    return mask.R.Height() / (mask.MaskType + 1);
}

TRect TacCheckBoxWnd::SkinCheckRect(int i)
{
    if (i < 0)
        return TRect(0, 0, 0, 0);
    const int gw = SkinGlyphWidth(i), gh = SkinGlyphHeight(i);
    // Centres the glyph vertically: a 16 pixel glyph in a 20 pixel window starts at 2. With
    // BS_LEFTTEXT it moves to the far edge, so in a window 100 wide it starts at 84.
    const int top = (WndSize.cy - gh) / 2;
    const int left = (GetWindowLongW(CtrlHandle, GWL_STYLE) & BS_LEFTTEXT) ? WndSize.cx - gw : 0;
    return SeenRect(CtrlHandle, TRect(left, top, left + gw, top + gh), WndSize.cx);
}

TRect TacCheckBoxWnd::CheckRect()
{
    // Measures the checked glyph whatever the current state, so the caption does not shift when
    // the box is toggled. Without a usable glyph, 16 pixels are still kept free.
    const int i = GlyphMaskIndex(cbChecked);
    TsSkinManager* m = SkinData->SkinManager();
    if (i >= 0 && m && m->IsValidImgIndex(i))
        return SkinCheckRect(i);
    return TRect(0, 0, 16, 16);
}

void TacCheckBoxWnd::DrawSkinGlyph(int i)
{
    TBitmap* cache = SkinData->FCacheBmp;
    TsSkinManager* m = SkinData->SkinManager();
    if (!cache || cache->Width() < 1 || i < 0 || !m || !m->IsValidImgIndex(i))
        return;
    const TRect r = SkinCheckRect(i);
    TCacheInfo ci;
    // The cache serves as both target and background, so the section must already be painted into
    // it.
    ci.Bmp = cache;
    ci.Ready = true;
    DrawMaskImage(cache, TPoint(r.left, r.top), CtlState(), 1, m->ma[size_t(i)], ci);
}

void TacCheckBoxWnd::DrawCheckText()
{
    if (Caption.empty())
        return;
    TCanvas* c = SkinData->FCacheBmp->Canvas();
    const DWORD style = GetWindowLongW(CtrlHandle, GWL_STYLE);
    const int cw = CheckRect().Width();
    const int maxw = WndSize.cx - (cw + 2);
    const bool multiline = (style & BS_MULTILINE) != 0;
    const bool focused = (SendMessageW(CtrlHandle, BM_GETSTATE, 0, 0) & BST_FOCUS) != 0;
    CanvasTakeControlFont(c, CtrlHandle, SkinData->FOwnerControl);
    const SIZE t = CanvasTextRectSize(c, Caption, multiline ? DT_WORDBREAK : DT_SINGLELINE, maxw);
    const int tw = t.cx, th = t.cy;
    int top = (WndSize.cy - th) / 2;
    // A caption taller than the window starts at the top edge instead of above it.
    if (top <= 0)
        top = 0;
    const int bottom = WndSize.cy - top;
    TRect r;
    UINT flags = 0;
    if (!(style & BS_LEFTTEXT)) {
        // Works out as the glyph's width plus 4: in a window 100 wide with a 16 pixel glyph, maxw
        // is 82 and the text starts at 20.
        const int left = WndSize.cx - maxw + 2;
        r = TRect(left, top, left + tw, bottom);
        r.Offset(multiline ? -1 : 0, -1);
    } else if (GetWindowLongW(CtrlHandle, GWL_EXSTYLE) & WS_EX_RTLREADING) {
        // The text ends 6 pixels before the box: 100 - 16 - 6 = 78.
        const int right = WndSize.cx - cw - 6;
        r = TRect(right - tw, top, right, bottom);
        flags = DT_RTLREADING | (multiline ? 0 : DT_RIGHT);
    } else {
        r = TRect(2, top, tw + 2, bottom);
    }
    // Mirrored, the text keeps to its leading edge, the right one, whatever its measure.
    if (MirroredLayout(CtrlHandle)) {
        r = SeenRect(CtrlHandle, r, WndSize.cx);
        flags |= DT_RIGHT;
    }
    c->Brush()->SetStyle(bsClear);
    WriteControlText(c, Caption, true, ControlIsActive(SkinData), SkinData,
                     flags | (multiline ? DT_WORDBREAK : DT_SINGLELINE), r);
    c->Pen()->SetStyle(psClear);
    c->Brush()->SetStyle(bsSolid);
    if (focused) {
        r.left -= 1;
        r.right += 1;
        DrawDottedFocusFrame(c, r, clBtnFace, clBlack);
    }
}

void TacCheckBoxWnd::PrepareCache()
{
    PrepareCacheBitmap(SkinData);
    if (OwnerDraw)
        return;
    TBitmap* cache = SkinData->FCacheBmp;
    cache->SetSize(WndSize.cx, WndSize.cy);
    CanvasTakeWindowFont(cache->Canvas(), CtrlHandle);
    const TCacheInfo ci = GetWindowParentCacheInfo(CtrlHandle);
    PaintControlFromSkin(SkinData, ci, cache, TPoint(WndPos.x, WndPos.y), TRect(0, 0, WndSize.cx, WndSize.cy),
                         ControlIsActive(SkinData) ? 1 : 0, true);
    DrawCheckText();
    DrawSkinGlyph(GlyphMaskIndex(State()));
    // Must come last, since it blends the whole finished image, caption and glyph included, with
    // what lies behind.
    if (!IsWindowEnabled(CtrlHandle))
        ApplyAdapterDisabledLook(cache, CtrlHandle, WndPos);
}

void TacCheckBoxWnd::AC_WMPaint(TMessage& Message)
{
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    PAINTSTRUCT ps{};
    // BeginPaint marks the window as painted; without it Windows would keep sending WM_PAINT. Its
    // device context is clipped to the update region, which may be empty when PaintNow sends the
    // message, so the copy goes through TacPaintDC instead.
    const bool own = Message.Msg == WM_PAINT && !Message.WParam;
    if (own)
        BeginPaint(CtrlHandle, &ps);
    SkinData->SetUpdating(SkinData->Updating());
    if (!SkinData->Updating() && !OwnerDraw) {
        LastPaintedStyle = DWORD(GetWindowLongW(CtrlHandle, GWL_STYLE));
        // A hidden window is still drawn when the message brings its own device context, as
        // WM_PRINT does.
        if (IsWindowVisible(CtrlHandle) || Message.WParam) {
            ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
            TacPaintDC dc(CtrlHandle, Message.WParam);
            PrepareCache();
            BitBlt(dc.DC(), 0, 0, WndSize.cx, WndSize.cy, SkinData->FCacheBmp->Canvas()->Handle(), 0, 0,
                   SRCCOPY);
        }
    }
    if (own)
        EndPaint(CtrlHandle, &ps);
    Message.Result = 0;
}

void TacCheckBoxWnd::acWndProc(TMessage& Message)
{
    TsSkinManager* manager = SkinData ? SkinData->SkinManager() : nullptr;
    if (!SkinData || !manager || !manager->Active() || !SkinData->Skinned()) {
        TacMainWnd::acWndProc(Message);
        return;
    }
    switch (Message.Msg) {
    case WM_ENABLE:
    case BM_SETCHECK:
    case BM_SETSTATE:
    case CM_TEXTCHANGED_MSG:
        // A hidden control takes the plain route below, because WM_SETREDRAW with 1 would make a
        // hidden window visible.
        if (!IsWindowVisible(CtrlHandle))
            break;
        // Redrawing is off while the base class handles the change, so the standard look does not
        // flash up before the skinned paint.
        SendMessageW(CtrlHandle, WM_SETREDRAW, 0, 0);
        TacMainWnd::acWndProc(Message);
        SendMessageW(CtrlHandle, WM_SETREDRAW, 1, 0);
        PaintNow();
        return;
    case WM_PAINT:
    case WM_PRINT:
        AC_WMPaint(Message);
        return;
    case WM_ERASEBKGND:
        if (OwnerDraw) {
            ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
            const TCacheInfo ci = GetWindowParentCacheInfo(CtrlHandle);
            TacPaintDC dc(CtrlHandle, Message.WParam);
            if (ci.Ready && ci.Bmp) {
                // The parent's bitmap is read at this control's place in it: with ci.X 0 and
                // WndPos.x 30, copying starts at column 30.
                BitBlt(dc.DC(), 0, 0, WndSize.cx, WndSize.cy, ci.Bmp->Canvas()->Handle(), ci.X + WndPos.x,
                       ci.Y + WndPos.y, SRCCOPY);
            } else {
                FillRectColor(dc.DC(), TRect(0, 0, WndSize.cx, WndSize.cy), ci.FillColor);
            }
        }
        // Reports the background as erased, which avoids flicker; for a control that is not
        // owner-drawn, the paint covers the whole client area anyway.
        Message.Result = 1;
        return;
    case WM_NCPAINT:
        return;
    case SM_ALPHACMD: {
        const uint16_t cmd = SkinCommandOf(Message.WParam);
        if (cmd == scActivated || cmd == scDeactivated) {
            // AC_WMPaint draws nothing while the updating flag is set, so it is cleared first.
            SkinData->SetUpdating(false);
            PaintNow();
        }
        break;
    }
    default:
        break;
    }
    // The base class runs before the repaints below, so that the focus and pressed state they ask
    // for are already the new ones.
    TacMainWnd::acWndProc(Message);
    switch (Message.Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_LBUTTONUP:
        PaintNow();
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
        if (Message.WParam == VK_SPACE)
            PaintNow();
        break;
    case WM_NCHITTEST:
        // Hit tests arrive with every mouse move, so the manager is told just when the active
        // control changes. CtlState then gives 1 for this window.
        if (IsWindowEnabled(CtrlHandle) && DefaultSkinManager &&
            DefaultSkinManager->ActiveControl() != CtrlHandle)
            DefaultSkinManager->SetActiveControl(CtrlHandle);
        break;
    default:
        break;
    }
}
