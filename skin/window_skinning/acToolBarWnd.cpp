// The system tool bar adapter. Stands on the adapter base's background cache, the family's painting
// helpers (acButtonWnd.h) and the skin engine's section painting, text and blending.

#include "skin/window_skinning/acToolBarWnd.h"

#include <commctrl.h>

#include <functional>
#include <vector>

#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sBorders.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinText.h"
#include "skin/window_skinning/acButtonWnd.h"

namespace {

constexpr BYTE SeparatorStyle = 1;        // TBSTYLE_SEP
constexpr BYTE WholeDropDownStyle = 0x80; // BTNS_WHOLEDROPDOWN

// Splits at the blank U+0020 and drops empty pieces, so a run of blanks gives no empty word: "Save
// all" yields "Save" and "all". An empty or blank text yields an empty list.
std::vector<String> Words(const String& Text)
{
    std::vector<String> words;
    size_t p = 0;
    while (p < Text.size()) {
        const size_t blank = Text.find(L' ', p);
        const size_t end = blank == String::npos ? Text.size() : blank;
        if (end > p)
            words.push_back(Text.substr(p, end - p));
        p = end + 1;
    }
    return words;
}

// Joins the words in the half-open range From to To with single blanks. To may exceed the list,
// and an empty range gives an empty string, which the first pass of SplitToolButtonCaption relies
// on.
String Join(const std::vector<String>& Words, size_t From, size_t To)
{
    String s;
    for (size_t i = From; i < To && i < Words.size(); ++i) {
        if (!s.empty())
            s += L' ';
        s += Words[i];
    }
    return s;
}

} // namespace

// Adds words until they overflow the button or the last word is reached, then moves the break back
// so that the second line starts with the last word that still fitted. With "a b c d" and "a b"
// too wide, k stops at 3 and the lines are "a" and "b c d". With three words whose first two fit,
// k stops at 3 as the last word and gives "a" and "b c".
TacCaptionLines SplitToolButtonCaption(const String& Text, int ButtonWidth,
                                       const std::function<int(const String&)>& Width)
{
    const std::vector<String> words = Words(Text);
    const size_t n = words.size();
    TacCaptionLines lines;
    for (size_t k = 1; k <= n; ++k) {
        // At step k the first k - 1 words are measured. The k - 2 words put on the first line were
        // measured on the previous pass and found to fit.
        if (Width(Join(words, 0, k - 1)) > ButtonWidth || k == n) {
            const size_t firstCount = k >= 2 ? k - 2 : 0;
            lines.First = Join(words, 0, firstCount);
            lines.Second = Join(words, firstCount, n);
            break;
        }
    }
    // One or two words, or a first word already too wide, leave the first line empty. Both lines
    // are then cleared, which tells DrawBtn to write the caption as one block.
    if (lines.First.empty() || lines.Second.empty())
        lines = {};
    return lines;
}

int TacToolBarWnd::Count()
{
    return int(SendMessageW(CtrlHandle, TB_BUTTONCOUNT, 0, 0));
}

// The rectangle is in client coordinates. The system gives no rectangle for a hidden button, so
// the zeroed one is returned and DrawBtn leaves at its size check.
TRect TacToolBarWnd::GetButtonRect(int Index)
{
    RECT r{};
    SendMessageW(CtrlHandle, TB_GETITEMRECT, WPARAM(Index), LPARAM(&r));
    return TRect(r);
}

// Unlike GetButtonRect, this looks at the reply, so a refused request gives an empty rectangle
// whatever the buffer holds.
TRect TacToolBarWnd::ButtonRect(int Index)
{
    RECT r{};
    if (!SendMessageW(CtrlHandle, TB_GETITEMRECT, WPARAM(Index), LPARAM(&r)))
        return TRect();
    return TRect(r);
}

// The bar's own flag is part of the answer, so a state stored by SetUpdating holds even after the
// parent stops reporting an update. In this class the scParentUpdated branch of acWndProc clears
// it.
bool TacToolBarWnd::ParentUpdating()
{
    return QueryWindowSkinFlag(GetParent(CtrlHandle), scQueryUpdating) || SkinData->Updating();
}

// Refreshes the geometry on each call but repaints the background only when BGChanged is set.
// ClientRect and BorderWidth therefore keep their values from the last repaint, and whatever
// changes the window's size must set the flag first.
void TacToolBarWnd::PrepareCache()
{
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    if (!SkinData->BGChanged)
        return;
    RECT c{};
    GetClientRect(CtrlHandle, &c);
    ClientRect = TRect(c);
    PaintWindowCache(SkinData, CtrlHandle, false);
    // Assumes equal borders above and below: a window 30 high with a client height of 26 gives 2.
    // DrawButtons and AC_WMPrint use this value for both axes.
    BorderWidth = (WndSize.cy - ClientRect.Height()) / 2;
    SkinData->BGChanged = false;
}

// Paints one button into its own bitmap and copies that to DC as the last step. R is in window
// coordinates, the same as the cache, so it serves both as the place to read the background and as
// the place to draw.
void TacToolBarWnd::DrawBtn(int Index, TRect R, HDC DC)
{
    TBBUTTON b{};
    if (!SendMessageW(CtrlHandle, TB_GETBUTTON, WPARAM(Index), LPARAM(&b)))
        return;
    TsSkinManager* m = SkinData->SkinManager();
    TBitmap* cache = SkinData->FCacheBmp;
    const int w = R.Width(), h = R.Height();
    if (!m || w < 1 || h < 1)
        return;
    auto bmp = NewBitmap32(w, h);
    HDC bdc = bmp->Canvas()->Handle();
    if (b.fsStyle & SeparatorStyle) {
        const int divider = m->GetSkinIndex(L"DIVIDER");
        // Without a divider image nothing is drawn, and the separator shows the background
        // DrawButtons has already copied.
        if (!m->IsValidImgIndex(m->GetMaskIndex(divider, L"DIVIDER", L"BORDERSMASK")))
            return;
        BitBlt(bdc, 0, 0, w, h, cache->Canvas()->Handle(), R.left, R.top, SRCCOPY);
        // A strip four pixels wide near the middle, two pixels clear of the top and bottom: w = 8
        // gives columns 3 to 6.
        const TRect d(w / 2 - 1, 2, w / 2 + 3, h - 2);
        PaintSectionItem(divider, L"DIVIDER", CacheOver(cache), -1, -1, m, bmp.get(),
                         TPoint(R.left + d.left, R.top + d.top), d, 0);
        BitBlt(DC, R.left, R.top, w, h, bdc, 0, 0, SRCCOPY);
        return;
    }
    const bool enabled = (b.fsState & TBSTATE_ENABLED) != 0;
    int state = 0, shift = 0;
    // State 0 is normal, 1 is under the cursor and 2 is pressed. A pressed button also shifts its
    // image, arrow and caption by one pixel right and down. A disabled button stays at 0 wherever
    // the cursor is.
    if (enabled && (b.fsState & TBSTATE_PRESSED)) {
        state = 2;
        shift = 1;
    } else if (enabled) {
        POINT p{};
        GetCursorPos(&p);
        RECT onScreen = R;
        // R counts from the window's corner, so the window's screen position turns it into screen
        // coordinates, in which GetCursorPos answers.
        OffsetRect(&onScreen, WndRect.left, WndRect.top);
        state = PtInRect(&onScreen, p) ? 1 : 0;
    }
    const int button = m->GetSkinIndex(L"TOOLBUTTON");
    PaintSectionItem(button, L"TOOLBUTTON", CacheOver(cache), -1, -1, m, bmp.get(), TPoint(R.left, R.top),
                     TRect(0, 0, w, h), state);

    // A button of image index 0 goes without an image, as do the negative "no image" values.
    auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(CtrlHandle, TB_GETIMAGELIST, 0, 0));
    int iw = 0, ih = 0;
    bool imageDrawn = false;
    if (images && b.iBitmap > 0) {
        // With no background colour the image list draws its masked images transparently, so the
        // button's skin shows around them.
        ImageList_SetBkColor(images, CLR_NONE);
        ImageList_GetIconSize(images, &iw, &ih);
        const int y = shift + 4;
        int x = shift + (w - iw) / 2;
        if (b.fsStyle & WholeDropDownStyle) {
            const int arrow = m->ConstData.MaskArrowBottom;
            if (m->IsValidImgIndex(arrow)) {
                const TsMaskData& mask = m->ma[size_t(arrow)];
                // The mask's rectangle holds its frames side by side, so one arrow is the full
                // width divided by the frame count. A count of zero gives width 0 instead of a
                // division by zero.
                const int aw = mask.ImageCount > 0 ? mask.R.Width() / mask.ImageCount : 0;
                const int ah = mask.R.Height() / (mask.MaskType + 1);
                DrawMaskImage(bmp.get(), TPoint(w + shift - aw - 2, shift + (h - ah) / 2), state, 1, mask,
                              CacheOver(bmp.get()));
                // Image and arrow are centred as one group: w = 40, iw = 16 and aw = 8 put the
                // image at 8, while the arrow stands two pixels from the right edge, at 30.
                x = shift + (w - (iw + aw)) / 2;
            }
        }
        ImageList_Draw(images, b.iBitmap, bdc, x, y, ILD_NORMAL);
        imageDrawn = true;
    }

    wchar_t text[512] = {};
    // The first request passes no buffer and returns just the length. The text is fetched only if
    // it fits with its terminator, so a caption of 512 characters or more is left out, as is a
    // negative reply.
    const LRESULT len = SendMessageW(CtrlHandle, TB_GETBUTTONTEXTW, WPARAM(b.idCommand), 0);
    if (len > 0 && len < 512)
        SendMessageW(CtrlHandle, TB_GETBUTTONTEXTW, WPARAM(b.idCommand), LPARAM(text));
    const String caption = len > 0 && len < 512 ? String(text) : String();
    if (!caption.empty()) {
        TCanvas* c = bmp->Canvas();
        CanvasTakeWindowFont(c, CtrlHandle);
        c->Brush()->SetStyle(bsClear);
        // The image starts at shift + 4, so the text's top at shift + 2 + ih + 2 lies right under
        // it: with ih = 16 an unpressed button has its image in rows 4 to 19 and its text from row
        // 20.
        const int g = imageDrawn ? ih + 2 : 0;
        const TRect t(shift + 2, shift + 2 + g, w + shift - 2, h + shift - 2);
        int colours = button;
        // In the normal state a bar section with GiveOwnFont set supplies the text colours in
        // place of the button section. Hot and pressed captions keep the button's colours.
        if (state == 0 && m->IsValidSkinIndex(SkinData->SkinIndex) &&
            m->gd[size_t(SkinData->SkinIndex)].GiveOwnFont)
            colours = SkinData->SkinIndex;
        const TacCaptionLines lines =
            SplitToolButtonCaption(caption, w, [&](const String& S) { return CanvasTextWidth(c, S); });
        if (!lines.First.empty()) {
            TEXTMETRICW tm{};
            GetTextMetricsW(c->Handle(), &tm);
            WriteSectionText(c, lines.First, true, m, state != 0 ? 1 : 0, colours, DT_CENTER,
                             TRect(t.left, t.top, t.right, t.top + tm.tmHeight));
            WriteSectionText(c, lines.Second, true, m, state != 0 ? 1 : 0, colours,
                             DT_CENTER | DT_END_ELLIPSIS,
                             TRect(t.left, t.top + tm.tmHeight, t.right, t.bottom));
        } else {
            WriteSectionText(c, caption, true, m, state != 0 ? 1 : 0, colours,
                             DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_END_ELLIPSIS, t);
        }
    }
    // This comes after the image and caption are painted, so the blend with the bar's background
    // covers them as well as the button face.
    if (!enabled)
        BlendBitmapOver(bmp.get(), 0, 0, TransparentKeyColor, 0.4,
                        TRect(R.left, R.top, R.right - 1, R.bottom - 1), cache);
    BitBlt(DC, R.left, R.top, w, h, bdc, 0, 0, SRCCOPY);
}

// Bmp must be at least as large as the cache. The cache itself is left without buttons, so a
// change of button state needs no new background.
void TacToolBarWnd::DrawButtons(TBitmap* Bmp)
{
    TBitmap* cache = SkinData->FCacheBmp;
    BitBlt(Bmp->Canvas()->Handle(), 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0,
           SRCCOPY);
    for (int i = 0; i < Count(); ++i) {
        // Button rectangles come in client coordinates. SeenRect maps them for a mirrored window,
        // and the border offset then moves them into the cache's window coordinates.
        TRect r = SeenRect(CtrlHandle, GetButtonRect(i), ClientRect.Width());
        r.Offset(BorderWidth, BorderWidth);
        DrawBtn(i, r, Bmp->Canvas()->Handle());
    }
}

// Composes background and buttons off screen and copies the result in one step, which avoids
// flicker. Both WM_PRINT and WM_PAINT end here.
void TacToolBarWnd::AC_WMPrint(TMessage& Message)
{
    PrepareCache();
    TBitmap* cache = SkinData->FCacheBmp;
    if (!cache || cache->Width() < 1 || cache->Height() < 1)
        return;
    auto b = NewBitmap32(cache->Width(), cache->Height());
    DrawButtons(b.get());
    TacPaintDC dc(CtrlHandle, Message.WParam);
    // The bitmap covers the whole window but the target is the client area, so the border is cut
    // off on each side.
    BitBlt(dc.DC(), 0, 0, b->Width() - 2 * BorderWidth, b->Height() - 2 * BorderWidth, b->Canvas()->Handle(),
           BorderWidth, BorderWidth, SRCCOPY);
}

// BeginPaint and EndPaint run even when nothing is drawn during an update. Without them the window
// would stay invalid and the system would keep sending WM_PAINT.
void TacToolBarWnd::AC_WMPaint(TMessage& Message)
{
    PAINTSTRUCT ps{};
    BeginPaint(CtrlHandle, &ps);
    SkinData->SetUpdating(ParentUpdating());
    if (!SkinData->Updating())
        AC_WMPrint(Message);
    EndPaint(CtrlHandle, &ps);
}

// Without WS_EX_CLIENTEDGE the method draws nothing, and since acWndProc does not pass the message
// on, the system draws no frame either.
void TacToolBarWnd::AC_WMNCPaint(TMessage& Message)
{
    if (!(GetWindowLongW(CtrlHandle, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
        return;
    SkinData->SetUpdating(ParentUpdating());
    if (SkinData->Updating())
        return;
    PrepareCache();
    RECT c{};
    GetClientRect(CtrlHandle, &c);
    // Taken from the widths at the moment of painting, whereas BorderWidth comes from the heights
    // at the last cache repaint.
    const int b = (WndSize.cx - c.right) / 2;
    TacPaintDC dc(CtrlHandle, 0, true);
    const int saved = SaveDC(dc.DC());
    CopyBorderStrips(dc.DC(), 0, 0, WndSize.cx, WndSize.cy, SkinData->FCacheBmp->Canvas()->Handle(), 0, 0, b);
    RestoreDC(dc.DC(), saved);
    (void)Message;
}

void TacToolBarWnd::acWndProc(TMessage& Message)
{
    TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
    if (!m || !m->Active() || !SkinData->Skinned()) {
        TacMainWnd::acWndProc(Message);
        return;
    }
    switch (Message.Msg) {
    case WM_SIZE:
    // The flag is set before the default handling, so a paint raised inside it already rebuilds
    // the cache at the new size. The frame is redrawn afterwards, when the size is final.
    case WM_WINDOWPOSCHANGED:
        SkinData->BGChanged = true;
        TacMainWnd::acWndProc(Message);
        SendMessageW(CtrlHandle, WM_NCPAINT, 0, 0);
        return;
    case WM_PAINT:
        // A device context in WParam means the caller wants the picture there, so the bar is drawn
        // even while hidden.
        if (Message.WParam) {
            AC_WMPrint(Message);
            return;
        }
        if (!IsWindowVisible(CtrlHandle))
            break;
        AC_WMPaint(Message);
        return;
    case WM_ERASEBKGND:
        Message.Result = 1;
        return;
    case WM_NCPAINT:
        AC_WMNCPaint(Message);
        return;
    case WM_PRINT:
        SkinData->BGChanged = true;
        AC_WMPrint(Message);
        return;
    case SM_ALPHACMD:
        if (SkinCommandOf(Message.WParam) == scParentUpdated) {
            // A bar that held back its painting during the update catches up here at once, frame
            // and children included. A bar that was not updating passes the command on.
            if (SkinData->Updating()) {
                SkinData->SetUpdating(false);
                RedrawWindow(CtrlHandle, nullptr, nullptr,
                             RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
                return;
            }
        }
        break;
    default:
        break;
    }
    TacMainWnd::acWndProc(Message);
    // Runs after the default handling and makes the bar the skin manager's active control. In
    // design mode or when disabled the bar does not take that role.
    if (Message.Msg == WM_MOUSEMOVE && DefaultSkinManager &&
        !(DefaultSkinManager->ComponentState() & csDesigning) && IsWindowEnabled(CtrlHandle))
        DefaultSkinManager->SetActiveControl(CtrlHandle);
}
