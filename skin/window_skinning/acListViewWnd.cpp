// The list view adapter (TacListViewWnd): list colours through the list-view messages, thumb tracking as
// list scrolling, and the report view's header subclassed (through the system's chained subclassing, so no
// procedure installed after it is ever overwritten) and painted from the skin's "COLHEADER" section.

#include "skin/window_skinning/acListViewWnd.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "framework/Forms.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinText.h"

namespace {

// Skins a list view and its header. Header messages pass through this procedure to HeaderWndProc,
// which paints with PaintHeader and ColumnSkinPaint and keeps the hovered and pressed columns. The
// list's own messages go to acWndProc, which sets the colours before a paint, clears the header's
// hover when the pointer is over the list, and turns thumb tracking into LVM_SCROLL. Columns are
// numbered in two ways, by place on screen and by item index, and HDM_ORDERTOINDEX converts the
// first to the second. The subclass holds a bare pointer to the adapter, so UnhookHeader must run
// before the adapter goes.
LRESULT CALLBACK HeaderSubclass(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR, DWORD_PTR Ref)
{
    auto* a = reinterpret_cast<TacListViewWnd*>(Ref);
    return a->HeaderWndProc(Wnd, Msg, WParam, LParam);
}

constexpr UINT_PTR HeaderSubclassId = 0x61634C56; // marks our subclass of the header

} // namespace

TacListViewWnd::TacListViewWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                               const String& SkinSection, bool Repaint)
    : TacListViewWnd(AHandle, ASkinData, ASkinManager, SkinSection, TacDeferAttach{})
{
    // Start is called here and not in the deferred constructor, so a virtual call made inside it
    // reaches this class's overrides. A header that already exists is hooked next; one created
    // later is caught on WM_PARENTNOTIFY.
    Start(Repaint);
    if (CtrlHandle)
        if (HWND header = FindWindowExW(CtrlHandle, nullptr, L"SysHeader32", nullptr))
            HookHeader(header);
}

TacListViewWnd::TacListViewWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                               const String& SkinSection, TacDeferAttach Defer)
    : TacEditWnd(AHandle, ASkinData, ASkinManager, SkinSection, Defer)
{
}

TacListViewWnd::~TacListViewWnd()
{
    DetachOnDestroy();
    // Does nothing if RestoreStdParams has already unhooked the header, because the handle is then
    // null.
    UnhookHeader();
}

// Records the handle only when the subclass was installed, so a non-null FhWndHeader means the
// header is hooked.
void TacListViewWnd::HookHeader(HWND Header)
{
    if (SetWindowSubclass(Header, HeaderSubclass, HeaderSubclassId, DWORD_PTR(this)))
        FhWndHeader = Header;
}

// The header may have been destroyed already, hence the IsWindow test. The same procedure and id
// as in HookHeader must be given, or the subclass would not be found.
void TacListViewWnd::UnhookHeader()
{
    if (FhWndHeader && IsWindow(FhWndHeader))
        RemoveWindowSubclass(FhWndHeader, HeaderSubclass, HeaderSubclassId);
    FhWndHeader = nullptr;
}

// Reads the list's colours so that RestoreStdParams can give them back to a list without a
// framework control.
void TacListViewWnd::SaveStdParams()
{
    TacEditWnd::SaveStdParams();
    if (CtrlHandle) {
        StdColor = TColor(SendMessageW(CtrlHandle, LVM_GETBKCOLOR, 0, 0));
        StdFontColor = TColor(SendMessageW(CtrlHandle, LVM_GETTEXTCOLOR, 0, 0));
    }
}

// Gives the list its colours through messages, either the system's in dialog mode or the skin's.
// It is called again on each WM_PAINT of a skinned list, so colours set in between do not last.
void TacListViewWnd::SetSkinParams()
{
    TacEditWnd::SetSkinParams();
    if (!CtrlHandle || Destroyed)
        return;
    if (DlgMode) {
        SendMessageW(CtrlHandle, LVM_SETBKCOLOR, 0, ColorToRGB(clWindow));
        SendMessageW(CtrlHandle, LVM_SETTEXTBKCOLOR, 0, ColorToRGB(clWindow));
        SendMessageW(CtrlHandle, LVM_SETTEXTCOLOR, 0, ColorToRGB(clWindowText));
        return;
    }
    TsSkinManager* m = DefaultSkinManager;
    // The index is checked before it is used on the gd array; with no valid section the list keeps
    // its present colours.
    if (!m || !SkinData || !m->IsValidSkinIndex(SkinData->SkinIndex))
        return;
    const TsGeneralData& g = m->gd[size_t(SkinData->SkinIndex)];
    SendMessageW(CtrlHandle, LVM_SETBKCOLOR, 0, ColorToRGB(g.Color));
    // Text background and list background are set to the same colour, or the item texts would
    // stand in boxes of the old one.
    SendMessageW(CtrlHandle, LVM_SETTEXTBKCOLOR, 0, ColorToRGB(g.Color));
    SendMessageW(CtrlHandle, LVM_SETTEXTCOLOR, 0, ColorToRGB(g.FontColor.Color));
}

void TacListViewWnd::RestoreStdParams()
{
    if (CtrlHandle && IsWindow(CtrlHandle)) {
        SendMessageW(CtrlHandle, LVM_SETTEXTCOLOR, 0, ColorToRGB(clWindowText));
        // The list's own colours when it has no framework control to keep them.
        if (!(SkinData && SkinData->FOwnerControl)) {
            SendMessageW(CtrlHandle, LVM_SETBKCOLOR, 0, StdColor);
            SendMessageW(CtrlHandle, LVM_SETTEXTBKCOLOR, 0, StdColor);
            SendMessageW(CtrlHandle, LVM_SETTEXTCOLOR, 0, StdFontColor);
        }
    }
    UnhookHeader();
    TacEditWnd::RestoreStdParams();
}

// Asks the control itself for its view. A view other than the three named, tiles for instance,
// counts as vsList.
TViewStyle TacListViewWnd::ViewStyle()
{
    switch (SendMessageW(CtrlHandle, LVM_GETVIEW, 0, 0)) {
    case LV_VIEW_ICON:
        return vsIcon;
    case LV_VIEW_DETAILS:
        return vsReport;
    case LV_VIEW_SMALLICON:
        return vsSmallIcon;
    default:
        return vsList;
    }
}

// Adds up the column widths, for example 100 + 80 + 120 = 300. It returns 0 without a header, and
// stops at an implausibly large width with the sum reached so far.
int TacListViewWnd::AllColWidth()
{
    if (!FhWndHeader)
        return 0;
    const int count = int(SendMessageW(FhWndHeader, HDM_GETITEMCOUNT, 0, 0));
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        const int w = int(SendMessageW(CtrlHandle, LVM_GETCOLUMNWIDTH, WPARAM(i), 0));
        if (std::abs(w) > 999999)
            break;
        sum += w;
    }
    return sum;
}

// Takes a place on screen, not an item index, when the header allows its columns to be dragged.
// With the order array {2, 0, 1}, Index 0 gives the rectangle of item 2. An index out of range is
// passed on unchanged; if the header refuses it, the rectangle stays empty.
TRect TacListViewWnd::GetHeaderColumnRect(int Index)
{
    int item = Index;
    if (GetWindowLongW(FhWndHeader, GWL_STYLE) & HDS_DRAGDROP) {
        const int count = int(SendMessageW(FhWndHeader, HDM_GETITEMCOUNT, 0, 0));
        if (count > 0 && Index >= 0 && Index < count) {
            std::vector<int> order(size_t(count), 0);
            if (SendMessageW(FhWndHeader, HDM_GETORDERARRAY, WPARAM(count), LPARAM(order.data())))
                item = order[size_t(Index)];
        }
    }
    RECT r{};
    SendMessageW(FhWndHeader, HDM_GETITEMRECT, WPARAM(item), LPARAM(&r));
    return TRect(r.left, r.top, r.right, r.bottom);
}

// Returns the column's place on screen, which the caller still has to convert to an item index, or
// -2 when the point is over no column.
int TacListViewWnd::ColumnAt(POINT P)
{
    const int count = int(SendMessageW(FhWndHeader, HDM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i)
        if (GetHeaderColumnRect(i).Contains(TPoint(P.x, P.y)))
            return i;
    return -2;
}

// Composes one column in an off-screen bitmap and copies it in a single step, which avoids
// flicker. cIndex is an item index; a negative one stands for the blank stretch after the last
// column and gets no text or sort arrow.
void TacListViewWnd::ColumnSkinPaint(TRect ControlRect, int cIndex, HDC DC)
{
    const int w = ControlRect.Width(), h = ControlRect.Height();
    if (w <= 0 || h <= 0)
        return;
    auto bmp = NewBitmap32(w, h);
    int state = 0;
    // While a column is held down no other one lights up. With column 1 pressed and the pointer
    // over column 2, column 1 gets state 2 and column 2 gets state 0.
    if (FPressedColumn >= 0)
        state = cIndex == FPressedColumn ? 2 : 0;
    else if (cIndex == HoverColIndex)
        state = 1;
    TControl* owner = SkinData ? SkinData->FOwnerControl : nullptr;
    const TColor back = owner ? ColorToRGB(owner->Color()) : ColorToRGB(clWindow);
    const int index = PaintSectionByName(bmp.get(), L"COLHEADER", L"BUTTON", nullptr, back, TPoint(0, 0),
                                         DefaultSkinManager, state);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(CtrlHandle, WM_GETFONT, 0, 0));
    HDC bdc = bmp->Canvas()->Handle();
    HGDIOBJ oldFont = font ? SelectObject(bdc, font) : nullptr;
    SetBkMode(bdc, TRANSPARENT);
    TRect tr(0, 0, w, h);
    tr.left += 4;
    tr.right -= 4;
    tr.top += 1;
    tr.bottom -= 1;
    if (cIndex >= 0) {
        // The buffer is zeroed and one character longer than cchTextMax, so the text in it stays
        // terminated for wcslen.
        wchar_t text[259] = {};
        HDITEMW item{};
        item.mask = HDI_TEXT | HDI_FORMAT | HDI_BITMAP | HDI_IMAGE;
        item.pszText = text;
        item.cchTextMax = 258;
        if (SendMessageW(FhWndHeader, HDM_GETITEMW, WPARAM(cIndex), LPARAM(&item))) {
            TsSkinManager* m = DefaultSkinManager;
            int glyph = -1;
            // The sort arrows reuse the glyphs of the scroll bar buttons, the bottom one for
            // descending and the top one for ascending.
            if (m && (item.fmt & HDF_SORTDOWN))
                glyph = m->GetMaskIndex(m->ConstData.IndexScrollBottom, L"SCROLLBTNBOTTOM", L"GLYPHMASK");
            else if (m && (item.fmt & HDF_SORTUP))
                glyph = m->GetMaskIndex(m->ConstData.IndexScrollTop, L"SCROLLBTNTOP", L"GLYPHMASK");
            // Room for the arrow and a gap of 6, so a glyph 9 wide takes 15. It is 0 for an
            // unsorted column or a skin without the glyph.
            const int glyphRoom =
                m && m->IsValidImgIndex(glyph) ? MaskFrameWidth(m->ma[size_t(glyph)]) + 6 : 0;
            SIZE ts{};
            GetTextExtentPoint32W(bdc, text, int(wcslen(text)), &ts);
            const int textWidth = ts.cx + 5;
            TRect r = tr;
            // A mirrored header keeps its columns' texts against their leading edge, the right one.
            int justify = item.fmt & HDF_JUSTIFYMASK;
            if (MirroredLayout(FhWndHeader) && justify != HDF_CENTER)
                justify = justify == HDF_RIGHT ? HDF_LEFT : HDF_RIGHT;
            // Example: a column 100 wide leaves 4 to 96, with text of 45 + 5 = 50 and 15 for the
            // arrow. Right alignment gives 31 to 81, centring gives 17 to 67, and left alignment
            // gives 4 to 54. The arrow is drawn 6 past the right end, so in the right-aligned case
            // it fills 87 to 96.
            switch (justify) {
            case HDF_RIGHT:
                r.right -= glyphRoom;
                r.left = std::max<int>(r.left, r.right - textWidth);
                break;
            case HDF_CENTER:
                r.left += std::max<int>(0, (r.Width() - textWidth - glyphRoom) / 2);
                r.right = std::min<int>(r.right, r.left + textWidth);
                break;
            default:
                r.right = std::min<int>(r.right, r.left + textWidth);
                break;
            }
            // A pressed column's text moves by one pixel, and its arrow moves sideways with it
            // because it is placed from r.right.
            if (state == 2)
                r.Offset(1, 1);
            WriteSectionText(bmp->Canvas(), text, true, m, state != 0 ? 1 : 0, index,
                             DT_END_ELLIPSIS | DT_EXPANDTABS | DT_SINGLELINE | DT_VCENTER, r);
            if (glyphRoom > 0) {
                const TsMaskData& g = m->ma[size_t(glyph)];
                // The bitmap serves as its own background here, so the arrow blends with the
                // column already painted.
                TCacheInfo self;
                MakeCacheInfo(bmp.get(), 0, 0, self);
                DrawMaskImage(bmp.get(), TPoint(r.right + 6, (h - MaskFrameHeight(g)) / 2), state, 1, g,
                              self);
            }
        }
    }
    // The font belongs to the list, so it is taken out of the bitmap's device context before that
    // goes away.
    if (oldFont)
        SelectObject(bdc, oldFont);
    RECT client{};
    GetClientRect(FhWndHeader, &client);
    // The target is drawn with TacDrawnAsSeen, below or in PaintHeader, so the header's rectangle
    // is converted to its seen place to match.
    ControlRect = SeenRect(FhWndHeader, ControlRect, client.right);
    if (DC) {
        BitBlt(DC, ControlRect.left, ControlRect.top, w, h, bdc, 0, 0, SRCCOPY);
    } else if (HDC hdc = GetDC(FhWndHeader)) {
        const TacDrawnAsSeen asSeen(hdc);
        BitBlt(hdc, ControlRect.left, ControlRect.top, w, h, bdc, 0, 0, SRCCOPY);
        ReleaseDC(FhWndHeader, hdc);
    }
}

// Paints all columns and the blank stretch after them. A given device context is used as it is;
// without one, BeginPaint supplies it and validates the header. Views other than the report have
// no header to paint.
void TacListViewWnd::PaintHeader(HDC DC)
{
    if (ViewStyle() != vsReport || !FhWndHeader)
        return;
    PAINTSTRUCT ps{};
    HDC dc = DC ? DC : BeginPaint(FhWndHeader, &ps);
    const TacDrawnAsSeen asSeen(dc);
    const int count = int(SendMessageW(FhWndHeader, HDM_GETITEMCOUNT, 0, 0));
    int right = 0;
    for (int i = 0; i < count; ++i) {
        const TRect r = GetHeaderColumnRect(i);
        // A column of zero width has nothing to show.
        if (r.IsEmpty())
            continue;
        // The loop runs over places on screen, while the text and the hover and pressed states go
        // by item index.
        ColumnSkinPaint(r, int(SendMessageW(FhWndHeader, HDM_ORDERTOINDEX, WPARAM(i), 0)), dc);
        ListLineHeight = r.Height();
        right = std::max<int>(right, r.right);
    }
    RECT hr{};
    GetClientRect(FhWndHeader, &hr);
    // If the columns end at 300 and the header is 420 wide, the stretch from 300 to 420 is painted
    // as an empty column.
    if (right < hr.right)
        ColumnSkinPaint(TRect(right, 0, hr.right, hr.bottom), -2, dc);
    if (!DC)
        EndPaint(FhWndHeader, &ps);
}

// Compares a requested position with the present one, so that the caller can skip a frame repaint
// when nothing changes. Without a position to compare, a change is assumed.
bool TacListViewWnd::HeaderPlacementChanges(HWND Header, const WINDOWPOS* Pos)
{
    if (!Pos)
        return true;
    const bool visible = IsWindowVisible(Header) != FALSE;
    if (((Pos->flags & SWP_SHOWWINDOW) && !visible) || ((Pos->flags & SWP_HIDEWINDOW) && visible))
        return true;
    RECT r{};
    GetWindowRect(Header, &r);
    // WINDOWPOS gives a child's place in its parent's client coordinates, so the screen rectangle
    // is converted before comparing.
    MapWindowPoints(nullptr, GetParent(Header), reinterpret_cast<POINT*>(&r), 2);
    // Coordinates count only if the flags do not switch them off. A header at 0, 0 sized 300 by 24
    // and asked for the same again gives false; asked for a height of 26 it gives true.
    const bool moves = !(Pos->flags & SWP_NOMOVE) && (Pos->x != r.left || Pos->y != r.top);
    const bool resizes =
        !(Pos->flags & SWP_NOSIZE) && (Pos->cx != r.right - r.left || Pos->cy != r.bottom - r.top);
    return moves || resizes || (Pos->flags & SWP_FRAMECHANGED);
}

// Handles the header's messages while the list is in report view and skinned; otherwise they go on
// down the subclass chain untouched.
LRESULT TacListViewWnd::HeaderWndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (ViewStyle() != vsReport || !SkinData || !SkinData->Skinned())
        return DefSubclassProc(Wnd, Msg, WParam, LParam);
    switch (Msg) {
    case WM_PAINT:
        PaintHeader(reinterpret_cast<HDC>(WParam));
        return 0;
    case WM_ERASEBKGND:
        // Erasing is reported as done because PaintHeader covers the columns and the rest of the
        // strip; a separate erase would only flicker.
        return 1;
    case WM_WINDOWPOSCHANGING:
        // The list lays its header out again whenever its rows or bars change, mostly to the place the header
        // already has: only a header that moves, resizes, shows or hides changes the frame around it.
        if (IsWindowVisible(CtrlHandle) &&
            HeaderPlacementChanges(Wnd, reinterpret_cast<const WINDOWPOS*>(LParam)))
            SendMessageW(CtrlHandle, WM_NCPAINT, 0, 0);
        return DefSubclassProc(Wnd, Msg, WParam, LParam);
    case WM_NCDESTROY: {
        // This is the last message the header gets, so the chain handles it before the subclass is
        // removed. Clearing the handle keeps later calls from using a dead window.
        const LRESULT r = DefSubclassProc(Wnd, Msg, WParam, LParam);
        RemoveWindowSubclass(Wnd, HeaderSubclass, HeaderSubclassId);
        FhWndHeader = nullptr;
        return r;
    }
    case WM_NCHITTEST: {
        // Hit tests arrive as the pointer moves, so they serve to track hovering. The point is in
        // screen coordinates and has to be converted first. The header is redrawn only when the
        // column under the pointer changes.
        const LRESULT r = DefSubclassProc(Wnd, Msg, WParam, LParam);
        POINT p{GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam)};
        ScreenToClient(Wnd, &p);
        const int pos = ColumnAt(p);
        const int col = pos >= 0 ? int(SendMessageW(Wnd, HDM_ORDERTOINDEX, WPARAM(pos), 0)) : -2;
        if (col != HoverColIndex) {
            HoverColIndex = col;
            InvalidateRect(Wnd, nullptr, FALSE);
        }
        return r;
    }
    case WM_LBUTTONUP:
        // Cleared before the default handling, so a repaint made there no longer shows the column
        // as pressed.
        FPressedColumn = -1;
        return DefSubclassProc(Wnd, Msg, WParam, LParam);
    default: {
        const LRESULT r = DefSubclassProc(Wnd, Msg, WParam, LParam);
        if (Msg == WM_LBUTTONDOWN) {
            FFlag = true;
            HDHITTESTINFO hit{};
            hit.pt = POINT{GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam)};
            const int item = int(SendMessageW(Wnd, HDM_HITTEST, 0, LPARAM(&hit)));
            // A press on a divider starts resizing, so no column is shown as pressed. HDM_HITTEST
            // also gives -1 when no column is hit, and otherwise an item index that needs no
            // conversion.
            FPressedColumn = (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) ? -1 : item;
            InvalidateRect(Wnd, nullptr, FALSE);
        }
        return r;
    }
    }
}

// Handles the skin commands and messages that need list behaviour, passes the rest to TacEditWnd,
// then does the work that must follow the default handling.
void TacListViewWnd::acWndProc(TMessage& Message)
{
    if (OldWndProc)
        FollowWindow();
    if (!SkinData || Destroyed || !SkinData->Skinned()) {
        TacEditWnd::acWndProc(Message);
        return;
    }
    TsSkinManager* manager = SkinData->SkinManager();
    if (Message.Msg == SM_ALPHACMD) {
        switch (SkinCommandOf(Message.WParam)) {
        case scRefresh:
            // A refresh from another skin manager is not treated as this list's own. The header is
            // a separate window, so it is invalidated separately.
            if (Message.LParam == LPARAM(manager)) {
                TacEditWnd::acWndProc(Message);
                if (FhWndHeader)
                    InvalidateRect(FhWndHeader, nullptr, FALSE);
                return;
            }
            break;
        case scGetSkinIndex:
            if (Message.LParam)
                *reinterpret_cast<int*>(Message.LParam) = SkinData->SkinIndex;
            return;
        case scBeforeScroll:
            Message.Result = 1;
            return;
        default:
            break;
        }
    }
    switch (Message.Msg) {
    case WM_PAINT:
        SetSkinParams();
        break;
    case WM_NCHITTEST:
        // A hit test on the list means the pointer has left the header, which gets no message of
        // its own for that, so the highlight is cleared here.
        if (HoverColIndex >= 0 || FPressedColumn >= 0) {
            HoverColIndex = FPressedColumn = -1;
            if (FhWndHeader)
                InvalidateRect(FhWndHeader, nullptr, FALSE);
        }
        break;
    case WM_HSCROLL:
        if (LOWORD(Message.WParam) == SB_THUMBTRACK) {
            // A position in LParam is preferred because the high word of WParam holds only 16
            // bits.
            const int pos = Message.LParam ? int(Message.LParam) : HIWORD(Message.WParam);
            // LVM_SCROLL takes a distance, not a position, so the last tracked position is
            // subtracted. In the list view this is multiplied by an item's width: moving from 2 to
            // 3 with items 120 wide scrolls by 120.
            int delta = pos - ScrollTracking.LastTrackPos;
            if (ViewStyle() == vsList) {
                RECT r{LVIR_BOUNDS};
                SendMessageW(CtrlHandle, LVM_GETITEMRECT, 0, LPARAM(&r));
                delta *= r.right - r.left;
            }
            SendMessageW(CtrlHandle, LVM_SCROLL, WPARAM(delta), 0);
            return;
        }
        PassOn(Message);
        return;
    case WM_VSCROLL:
        if (LOWORD(Message.WParam) == SB_THUMBTRACK) {
            const int pos = Message.LParam ? int(Message.LParam) : HIWORD(Message.WParam);
            if (pos == ScrollTracking.LastTrackPos)
                return;
            int delta = pos - ScrollTracking.LastTrackPos;
            if (ViewStyle() == vsReport) {
                // LVM_GETITEMRECT reads from the left field which rectangle is wanted, so the
                // request is placed there beforehand. With rows 17 high, moving from 10 to 13
                // scrolls by 51.
                RECT r{LVIR_BOUNDS};
                SendMessageW(CtrlHandle, LVM_GETITEMRECT, 0, LPARAM(&r));
                delta *= r.bottom - r.top;
            }
            SendMessageW(CtrlHandle, LVM_SCROLL, 0, LPARAM(delta));
            return;
        }
        // The default handling expects a scroll bar's window handle in LParam, so a position
        // carried there must not reach it.
        Message.LParam = 0;
        PassOn(Message);
        return;
    default:
        break;
    }
    TacEditWnd::acWndProc(Message);
    // The default handling may have ended the adapter's work on this window, so nothing further is
    // done once Destroyed is set.
    if (Destroyed)
        return;
    switch (Message.Msg) {
    case WM_STYLECHANGED:
    case LVM_ARRANGE:
    case LVM_INSERTITEMA:
        // These messages can change how far the list scrolls, so the skinned bars are reloaded,
        // except during an update.
        if (!SkinData->Updating())
            ReloadScrollBars(this, true);
        break;
    case WM_LBUTTONUP:
        ReleaseCapture();
        break;
    case WM_PARENTNOTIFY:
        if (LOWORD(Message.WParam) == WM_CREATE) {
            HWND child = reinterpret_cast<HWND>(Message.LParam);
            wchar_t cls[32] = {};
            GetClassNameW(child, cls, 32);
            // Only a child of the header's window class matters here; other children are ignored.
            if (wcscmp(cls, L"SysHeader32") == 0) {
                if (FhWndHeader)
                    UnhookHeader();
                else
                    HookHeader(child);
            }
        }
        break;
    case WM_PRINT:
        if (ViewStyle() == vsReport && FhWndHeader && Message.WParam) {
            HDC dc = reinterpret_cast<HDC>(Message.WParam);
            const int saved = SaveDC(dc);
            // The printed picture starts at the window's corner but the header sits inside the
            // edge, so the origin moves in by the edge width. SaveDC and RestoreDC give the caller
            // its device context back unchanged.
            SetViewportOrgEx(dc, cxLeftEdge, cxLeftEdge, nullptr);
            PaintHeader(dc);
            RestoreDC(dc, saved);
        }
        break;
    default:
        break;
    }
}
