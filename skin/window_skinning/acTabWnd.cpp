// The tab, page control and page adapters, and the unit's list of page adapters. Stand on the adapter
// base, the spin adapter for the scroll arrows, and the skin engine's section painting and text.

#include "skin/window_skinning/acTabWnd.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/ImageList.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sGraphicChildren.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinText.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/acButtonWnd.h"
#include "skin/window_skinning/acGroupBoxWnd.h"
#include "skin/window_skinning/acTrackBarWnd.h"

namespace {

// The framework's notification that a control's list of child controls changed.
constexpr UINT CM_CONTROLLISTCHANGE_MSG = 0xB02C;
// An LParam of this value tells AC_WMPaint that the message's WParam is a device context to paint
// on.
constexpr LPARAM PrintMark = 1;

// One list for the page adapters of all page controls, created on first use. It owns its entries:
// whoever takes one out must delete it.
std::vector<TacPageWnd*>& PageAdapters()
{
    static std::vector<TacPageWnd*> list;
    return list;
}

// Asks for an erase along with the repaint. The tab control paints itself on WM_ERASEBKGND, so
// invalidating without the erase flag would not by itself bring up a new picture.
void InvalidateErasing(HWND Wnd)
{
    InvalidateRect(Wnd, nullptr, TRUE);
}

// An Image of -1 means the tab has no picture, which is also what a failed read leaves.
struct TTabItemData {
    String Text;
    int Image = -1;
};

TTabItemData ReadTab(HWND Wnd, int Index)
{
    wchar_t buf[256] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = buf;
    // One less than the zeroed buffer holds, so a terminator remains in place; a longer caption is
    // cut. If the control refuses the request, the caller gets an empty text and no image.
    item.cchTextMax = 255;
    TTabItemData d;
    if (SendMessageW(Wnd, TCM_GETITEMW, WPARAM(Index), LPARAM(&item))) {
        d.Text = buf;
        d.Image = item.iImage;
    }
    return d;
}

} // namespace

int PageAdapterCount()
{
    return int(PageAdapters().size());
}

// Frees the page adapters that Which picks; taken out of the list first, since freeing one repaints.
template <class TWhich> void DropPageAdapters(TWhich Which)
{
    std::vector<TacPageWnd*> gone;
    auto& list = PageAdapters();
    for (auto it = list.begin(); it != list.end();)
        if (Which(*it)) {
            gone.push_back(*it);
            it = list.erase(it);
        } else {
            ++it;
        }
    for (TacPageWnd* p : gone)
        delete p;
}

// The swap empties the shared list before the first delete, so code that runs while an adapter is
// freed finds no half-dead entries in it.
void FreePageAdapters()
{
    std::vector<TacPageWnd*> all;
    all.swap(PageAdapters());
    for (TacPageWnd* p : all)
        delete p;
}

// --- tab control --------------------------------------------------------------------------------------

TacTabControlWnd::TacTabControlWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                                   const String& SkinSection, bool Repaint)
    : TacMainWnd(AHandle, ASkinData, ASkinManager, SkinSection.empty() ? String(L"PAGECONTROL") : SkinSection,
                 Repaint)
{
}

// BtnSW is this adapter's own object, made in CheckUpDown, and goes with it.
TacTabControlWnd::~TacTabControlWnd()
{
    delete BtnSW;
    BtnSW = nullptr;
}

// Needs skin data, an active manager and a skinned section. The checks stop at the first that
// fails, so a null SkinData is a valid state here.
bool TacTabControlWnd::Skinned()
{
    TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
    return m && m->Active() && SkinData->Skinned();
}

int TacTabControlWnd::TabCount()
{
    return int(SendMessageW(CtrlHandle, TCM_GETITEMCOUNT, 0, 0));
}

// The control answers -1 when no tab is selected, so callers test for that before they use the
// index.
int TacTabControlWnd::ActiveTabIndex()
{
    return int(SendMessageW(CtrlHandle, TCM_GETCURSEL, 0, 0));
}

// The rectangle is the control's own, before the skin's adjustments in SkinTabRect; it stays empty
// when the control does not fill it.
TRect TacTabControlWnd::TabRect(int Index)
{
    RECT r{};
    SendMessageW(CtrlHandle, TCM_GETITEMRECT, WPARAM(Index), LPARAM(&r));
    return TRect(r);
}

TTabPosition TacTabControlWnd::TabPosition()
{
    const LONG s = GetWindowLongW(CtrlHandle, GWL_STYLE);
    // TCS_VERTICAL has to be tested first, because TCS_RIGHT and TCS_BOTTOM are the same bit and
    // get their meaning from it.
    if (s & TCS_VERTICAL)
        return (s & TCS_RIGHT) ? tpRight : tpLeft;
    return (s & TCS_BOTTOM) ? tpBottom : tpTop;
}

TTabStyle TacTabControlWnd::Style()
{
    const LONG s = GetWindowLongW(CtrlHandle, GWL_STYLE);
    // Flat buttons are tested first, since that style is used together with TCS_BUTTONS and would
    // otherwise be taken for plain buttons.
    if (s & TCS_FLATBUTTONS)
        return tsFlatButtons;
    return (s & TCS_BUTTONS) ? tsButtons : tsTabs;
}

// Lets the control work out its display area from the whole window, then moves the top down by 2.
// PageRect and TabsRect correct for this shift. WndSize must be current, so ReadWindowGeometry has
// to run before.
TRect TacTabControlWnd::ClientRect()
{
    RECT r{0, 0, WndSize.cx, WndSize.cy};
    SendMessageW(CtrlHandle, TCM_ADJUSTRECT, FALSE, LPARAM(&r));
    r.top += 2;
    return TRect(r);
}

// The area the page section is painted in: the window without its tab strip, or the whole window
// when there are no tabs. If the control puts the display area at 24, ClientRect gives 26 and the
// page starts at 22.
TRect TacTabControlWnd::PageRect()
{
    TRect r(0, 0, WndSize.cx, WndSize.cy);
    if (TabCount() < 1)
        return r;
    const TRect c = ClientRect();
    switch (TabPosition()) {
    case tpTop:
        r.top = c.top - 4;
        break;
    case tpBottom:
        r.bottom = c.bottom + 2;
        break;
    case tpLeft:
        r.left = c.left - 1;
        break;
    case tpRight:
        r.right = c.right + 1;
        break;
    }
    return r;
}

// The counterpart of PageRect. Both use the same offsets on each side, so strip and page meet
// without a gap or an overlap; a change to one needs the same change in the other.
TRect TacTabControlWnd::TabsRect()
{
    TRect r(0, 0, WndSize.cx, WndSize.cy);
    if (TabCount() < 1)
        return r;
    const TRect c = ClientRect();
    switch (TabPosition()) {
    case tpTop:
        r.bottom = c.top - 4;
        break;
    case tpBottom:
        r.top = c.bottom + 2;
        break;
    case tpLeft:
        r.right = c.left - 1;
        break;
    case tpRight:
        r.left = c.right + 1;
        break;
    }
    return r;
}

// Numbers the rows from 1 so that the highest is next to the page, which is the order DrawSkinTabs
// needs. With tabs on top, 20 pixels high and ending at 42, (42 + 10) / 20 gives row 2. At the
// bottom the count is turned round: with two rows, a strip from 100 and a tab ending at 122, 2 -
// 32 / 20 + 1 gives row 2 as well.
int TacTabControlWnd::TabRow(int TabIndex)
{
    const int n = int(SendMessageW(CtrlHandle, TCM_GETROWCOUNT, 0, 0));
    if (n < 2)
        return 1;
    const TRect t = TabRect(TabIndex), s = TabsRect();
    // At least 1, since an empty tab rectangle would otherwise lead to a division by zero.
    const int w = std::max(1, t.Width()), h = std::max(1, t.Height());
    switch (TabPosition()) {
    case tpTop:
        return (t.bottom + h / 2) / h;
    case tpLeft:
        return (t.right + w / 2) / w;
    case tpRight:
        return n - (t.right + w / 2 - s.left) / w + 1;
    case tpBottom:
        return n - (t.bottom + h / 2 - s.top) / h + 1;
    }
    return 1;
}

// Widens the control's tab rectangle to the size the skin draws. With tabs on top, (2, 2, 62, 22)
// becomes (2, 2, 61, 26) for an inactive tab and (0, 0, 64, 24) for the active one, which so
// overlaps its neighbours. An index out of range gives an empty rectangle, which callers take as
// nothing to draw.
TRect TacTabControlWnd::SkinTabRect(int Index, bool Active)
{
    if (Index < 0 || Index >= TabCount())
        return TRect();
    TRect r = TabRect(Index);
    // Button styles and tabs of no width keep the control's rectangle, since the adjustments below
    // fit real tabs alone.
    if (Style() != tsTabs || r.left == r.right)
        return SeenRect(CtrlHandle, r, WndSize.cx);
    if (Active)
        r.bottom -= 1;
    else {
        r.bottom += 3;
        r.right -= 1;
    }
    const int a = Active ? 1 : 0;
    switch (TabPosition()) {
    case tpTop:
        InflateRect(&r, 2 * a, 2 * a);
        r.bottom += 1;
        break;
    case tpBottom:
        InflateRect(&r, 2 * a, a);
        r.top -= 2;
        // For an inactive tab the -3 takes back the 3 added above, so its lower edge ends where
        // the control put it.
        r.bottom += Active ? 1 : -3;
        break;
    case tpLeft:
        InflateRect(&r, 0, 1);
        // Both states end up 3 pixels further towards the page: the active tab by 2 and 1, the
        // inactive one by 2 and 2 less the 1 taken off above.
        r.right += 2;
        if (Active)
            InflateRect(&r, 1, 1);
        else {
            r.bottom -= 4;
            r.right += 2;
        }
        break;
    case tpRight:
        InflateRect(&r, 1, 0);
        r.Offset(-1, -1);
        if (Active) {
            InflateRect(&r, 1, 1);
            r.bottom += 3;
        } else {
            r.bottom -= 2;
        }
        break;
    }
    return SeenRect(CtrlHandle, r, WndSize.cx);
}

String TacTabControlWnd::PageSection()
{
    // Without tabs the control is a plain panel and gets the section that InitPages also gives the
    // pages.
    if (TabCount() < 1)
        return L"CHECKBOX";
    // A section chosen by the caller holds for all four sides; the default alone has a variant for
    // each position.
    if (SkinData->SkinSection() != L"PAGECONTROL")
        return SkinData->SkinSection();
    switch (TabPosition()) {
    case tpBottom:
        return L"PAGECONTROLBOTTOM";
    case tpLeft:
        return L"PAGECONTROLLEFT";
    case tpRight:
        return L"PAGECONTROLRIGHT";
    default:
        return L"PAGECONTROL";
    }
}

// Renews the adapter of the scroll arrows. The arrows are a child window that comes and goes with
// the room for the tabs, so the old adapter is dropped first and a new one is made if the window
// is there now. Call it after whatever may have changed that.
void TacTabControlWnd::CheckUpDown()
{
    if (!Skinned())
        return;
    HWND spin = FindWindowExW(CtrlHandle, nullptr, UPDOWN_CLASSW, nullptr);
    delete BtnSW;
    BtnSW = nullptr;
    if (spin)
        BtnSW = new TacSpinWnd(spin, nullptr, SkinData->SkinManager(), L"UPDOWNBTN", true);
}

namespace {

// The values of -1 are no valid indexes, so a section left at its defaults makes DrawSkinTab skip
// the tab's frame.
struct TTabSection {
    int Index = -1, Mask = -1;
    String Name;
};

TTabSection TabSectionOf(TsSkinManager* M, TTabStyle Style, TTabPosition Pos)
{
    TTabSection s;
    // Without a tab section in the skin nothing is looked up, not even for the button styles.
    if (!M || M->ConstData.IndexTabTop <= 0)
        return s;
    const TConstantSkinData& k = M->ConstData;
    // Button styles look the same on each side, so the position plays no part and the section is
    // found by name.
    if (Style == tsButtons || Style == tsFlatButtons) {
        s.Name = Style == tsButtons ? L"BUTTON" : L"TOOLBUTTON";
        s.Index = M->GetSkinIndex(s.Name);
        s.Mask = M->GetMaskIndex(s.Index, s.Name, L"BORDERSMASK");
        return s;
    }
    switch (Pos) {
    case tpTop:
        s = {k.IndexTabTop, k.MaskTabTop, L"TABTOP"};
        break;
    case tpBottom:
        s = {k.IndexTabBottom, k.MaskTabBottom, L"TABBOTTOM"};
        break;
    case tpLeft:
        s = {k.IndexTabLeft, k.MaskTabLeft, L"TABLEFT"};
        break;
    case tpRight:
        s = {k.IndexTabRight, k.MaskTabRight, L"TABRIGHT"};
        break;
    }
    return s;
}

} // namespace

// Draws one tab into Bmp, where OffsetPoint is added to the control's coordinates: with (-10, -5)
// a tab at (10, 5) lands in the bitmap's corner. State 0 is a tab at rest, 1 a hot one and 2 the
// selected one. Frame, image and caption follow in that order, each over the last.
void TacTabControlWnd::DrawSkinTab(int Index, int State, TBitmap* Bmp, POINT OffsetPoint)
{
    if (Index < 0 || !Bmp)
        return;
    TsSkinManager* m = SkinData->SkinManager();
    TBitmap* cache = SkinData->FCacheBmp;
    HDC dc = Bmp->Canvas()->Handle();
    auto font = reinterpret_cast<HFONT>(SendMessageW(CtrlHandle, WM_GETFONT, 0, 0));
    // A null answer means the window was given no font of its own, so a stock font steps in; stock
    // objects need no deleting.
    if (!font)
        font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const int selected = ActiveTabIndex();
    const TRect r0 = SkinTabRect(Index, Index == selected);
    // A tab scrolled out before the first shown one is not drawn hot.
    if (State == 1 && (MirroredLayout(CtrlHandle) ? r0.right > WndSize.cx : r0.left < 0))
        return;
    // The enlarged rectangle is for the selected tab drawn as selected; other cases take the
    // inactive size.
    TRect r = SkinTabRect(Index, State == 2 && Index == selected);
    if (r.IsEmpty())
        return;
    const TTabItemData item = ReadTab(CtrlHandle, Index);
    const TTabPosition pos = TabPosition();
    const TTabSection sec = TabSectionOf(m, Style(), pos);
    // If the skin has no usable image for the tab, the frame is left out but the caption below is
    // still drawn.
    if (m && m->IsValidSkinIndex(sec.Index) && m->IsValidImgIndex(sec.Mask)) {
        auto tab = NewBitmap32(r.Width(), r.Height());
        if (State == 2 && Index == selected) {
            // The selected tab is painted straight into Bmp, over the cached background. That
            // background is also kept in a bitmap of its own, and the negative offsets line its
            // corner up with the tab's place in Bmp.
            BitBlt(tab->Canvas()->Handle(), 0, 0, r.Width(), r.Height(), cache->Canvas()->Handle(), r.left,
                   r.top, SRCCOPY);
            BitBlt(dc, r.left + OffsetPoint.x, r.top + OffsetPoint.y, r.Width(), r.Height(),
                   tab->Canvas()->Handle(), 0, 0, SRCCOPY);
            TRect at = r;
            at.Offset(OffsetPoint.x, OffsetPoint.y);
            PaintSectionItem(sec.Index, sec.Name, CacheOver(tab.get(), -at.left, -at.top), -1, -1, m, Bmp,
                             TPoint(0, 0), at, 2);
        } else {
            // Other tabs are painted apart first and then copied, so that the copy can be clipped.
            PaintSectionItem(sec.Index, sec.Name, CacheOver(cache), -1, -1, m, tab.get(),
                             TPoint(r.left, r.top), TRect(0, 0, r.Width(), r.Height()), State);
            const int saved = SaveDC(dc);
            if (pos == tpTop || pos == tpLeft) {
                TRect p = PageRect();
                p.Offset(OffsetPoint.x, OffsetPoint.y);
                // Tabs on top or at the left reach a little into the page area; the clip keeps
                // that part from painting over the page's edge.
                ExcludeClipRect(dc, p.left, p.top, p.right, p.bottom);
            }
            BitBlt(dc, r.left + OffsetPoint.x, r.top + OffsetPoint.y, r.Width(), r.Height(),
                   tab->Canvas()->Handle(), 0, 0, SRCCOPY);
            RestoreDC(dc, saved);
        }
    }
    r.Offset(OffsetPoint.x, OffsetPoint.y);

    auto* owner = dynamic_cast<TCustomTabControl*>(SkinData->FOwnerControl);
    auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(CtrlHandle, TCM_GETIMAGELIST, 0, 0));
    // An image needs both a list and an index from 0 on. The framework control's list goes before
    // the one the window reports, here and when drawing.
    const bool hasImage = (images || (owner && owner->Images())) && item.Image >= 0;
    int iw = 0, ih = 0;
    if (hasImage) {
        if (owner && owner->Images()) {
            iw = owner->Images()->Width();
            ih = owner->Images()->Height();
        } else {
            ImageList_GetIconSize(images, &iw, &ih);
        }
    }
    auto drawImage = [&](int X, int Y) {
        if (!hasImage)
            return;
        if (owner && owner->Images())
            owner->Images()->Draw(Bmp->Canvas(), X, Y, item.Image, true);
        else
            ImageList_Draw(images, item.Image, dc, X, Y,
                           pos == tpTop || pos == tpBottom ? ILD_NORMAL : ILD_TRANSPARENT);
    };
    Bmp->Canvas()->Font()->SetHandle(font);
    if (owner)
        Bmp->Canvas()->Font()->SetColor(owner->Font()->Color());
    // Without a tab section the caption takes the colours of the control's own section.
    const int sectionIndex = m && m->IsValidSkinIndex(sec.Index) ? sec.Index : SkinData->SkinIndex;

    if (pos == tpTop || pos == tpBottom) {
        if (hasImage) {
            TSize ts;
            CanvasTextSize(Bmp->Canvas(), item.Text, ts);
            // Centres image and caption as one group with 8 pixels to spare. In a tab 100 wide,
            // with a text of 40 and an image of 16, the image starts at 18 and ends at 34. The
            // text is centred in what remains after r.left moves by 16, so it starts at 38, 4
            // pixels after the image.
            drawImage(r.left + (r.Width() - (ts.cx + iw + 8)) / 2, r.top + (r.Height() - ih) / 2);
            r.left += iw;
        }
        Bmp->Canvas()->Brush()->SetStyle(bsClear);
        WriteSectionText(Bmp->Canvas(), item.Text, true, m, State != 0 ? 1 : 0, sectionIndex,
                         DT_CENTER | DT_VCENTER | DT_SINGLELINE, r);
        return;
    }
    // Side tabs: the caption turned to run along the tab.
    LOGFONTW lf = Bmp->Canvas()->Font()->LogFont();
    // Angles are in tenths of a degree, counter-clockwise when positive. -2700 makes the text read
    // upwards on the left side, -900 downwards on the right.
    lf.lfEscapement = lf.lfOrientation = pos == tpLeft ? -2700 : -900;
    lf.lfWeight = FW_NORMAL;
    // MS Sans Serif is a bitmap font, which GDI can't turn, so a scalable one takes its place.
    if (String(lf.lfFaceName) == L"MS Sans Serif")
        wcscpy_s(lf.lfFaceName, L"Arial");
    HFONT turned = CreateFontIndirectW(&lf);
    const int saved = SaveDC(dc);
    SelectObject(dc, turned);
    SetBkMode(dc, TRANSPARENT);
    TColor color = 0;
    if (m && m->IsValidSkinIndex(sectionIndex)) {
        const TsGeneralData& g = m->gd[size_t(sectionIndex)];
        // The second set of properties is read after a check that the section has more than one
        // state; otherwise the normal colour serves all states.
        color = State != 0 && g.States > 1 ? g.Props[1].FontColor.Color : g.Props[0].FontColor.Color;
    }
    SetTextColor(dc, ColorToRGB(color));
    SIZE ext{};
    GetTextExtentPoint32W(dc, item.Text.c_str(), int(item.Text.size()), &ext);
    // For turned text, l is the length along the tab and t the thickness across it.
    const int l = ext.cx, t = ext.cy;
    if (pos == tpLeft) {
        if (hasImage) {
            if (Index == selected)
                r.Offset(2, 0);
            // The group is laid out from the bottom up. In a tab 100 high, with an image of 16 and
            // a text of 40, y is 36 above the bottom. The text starts 4 higher, at 40, and runs up
            // to 80, which leaves 20 pixels at both ends.
            const int y = r.bottom - (r.Height() - (ih + l + 4)) / 2 - ih;
            drawImage(r.left + (r.Width() - iw) / 2, y);
            TextOutW(dc, r.left + (r.Width() - t) / 2, y - 4, item.Text.c_str(), int(item.Text.size()));
        } else {
            TextOutW(dc, r.left + (r.Width() - t) / 2, r.bottom - (r.Height() - l) / 2, item.Text.c_str(),
                     int(item.Text.size()));
        }
    } else {
        r.Offset(-2, -1);
        if (hasImage) {
            if (Index == selected)
                r.Offset(2, 0);
            const int y = r.top + (r.Height() - (ih + l + 4)) / 2;
            drawImage(r.left + (r.Width() - iw) / 2, y);
            // Text turned clockwise extends to the left of its origin, hence the added t: in a tab
            // 24 wide with a thickness of 14, the origin at 19 fills 5 to 19.
            TextOutW(dc, r.left + (r.Width() - t) / 2 + t, y + ih + 4, item.Text.c_str(),
                     int(item.Text.size()));
        } else {
            TextOutW(dc, r.left + (r.Width() - t) / 2 + t, r.top + (r.Height() - l) / 2, item.Text.c_str(),
                     int(item.Text.size()));
        }
    }
    // Puts the former font back before the turned one is deleted, because a font still selected
    // into a context must not be deleted.
    RestoreDC(dc, saved);
    DeleteObject(turned);
}

void TacTabControlWnd::DrawSkinTab(int Index, int State, HDC DC)
{
    // Has to live until the copy at the end, since it covers all drawing on DC in this method.
    const TacDrawnAsSeen asSeen(DC);
    if (Index < 0)
        return;
    const TRect r = SkinTabRect(Index, State == 2);
    if (r.IsEmpty())
        return;
    auto b = NewBitmap32(r.Width(), r.Height());
    // The negated corner moves the tab to the bitmap's origin, so the bitmap needs no more than
    // the tab's size and the tab reaches DC in one copy.
    DrawSkinTab(Index, State, b.get(), POINT{-r.left, -r.top});
    BitBlt(DC, r.left, r.top, r.Width(), r.Height(), b->Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TacTabControlWnd::DrawSkinTabs(const TCacheInfo& CI)
{
    TBitmap* cache = SkinData->FCacheBmp;
    const TRect strip = TabsRect();
    // The strip shows what lies behind the control: the parent's picture, read at the control's
    // place in it, or a plain colour when there is none.
    if (CI.Ready && CI.Bmp)
        BitBlt(cache->Canvas()->Handle(), strip.left, strip.top, strip.Width(), strip.Height(),
               CI.Bmp->Canvas()->Handle(), CI.X + WndPos.x + strip.left, CI.Y + WndPos.y + strip.top,
               SRCCOPY);
    else
        FillRectColor(cache->Canvas()->Handle(), strip, CI.FillColor);
    const int rows = std::max(1, int(SendMessageW(CtrlHandle, TCM_GETROWCOUNT, 0, 0)));
    const int selected = ActiveTabIndex(), count = TabCount();
    // Rows are drawn in rising order, so the row next to the page comes last and lies over the
    // ones behind it. The selected tab is left out here, because AC_WMPaint draws it on top at the
    // end.
    for (int row = 1; row <= rows; ++row)
        for (int i = 0; i < count; ++i)
            if (i != selected && TabRow(i) == row)
                DrawSkinTab(i, 0, cache, POINT{0, 0});
}

// Composes strip, tabs and page in the cache, copies it out and then adds the selected tab and the
// graphic children on the target itself. The selected tab must come after the page, whose edge it
// overlaps.
void TacTabControlWnd::AC_WMPaint(TMessage& Message)
{
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    SkinData->SetUpdating(SkinData->Updating());
    // While an update is under way nothing is painted; scParentUpdated clears that state and
    // invalidates the window.
    if (SkinData->Updating())
        return;
    // WParam is used as the target in these cases alone. For an ordinary erase it is left aside
    // and TacPaintDC is given 0.
    const bool given = Message.WParam && (Message.Msg == WM_PRINT || Message.LParam == PrintMark ||
                                          AnimationInProgress || (SkinData->CtrlSkinState & cssPrinting));
    TacPaintDC dc(CtrlHandle, given ? Message.WParam : 0);
    const int first = SaveDC(dc.DC());
    SkinData->BGChanged = true;
    TsSkinManager* m = SkinData->SkinManager();
    const String section = PageSection();
    const int pageIndex = m ? m->GetSkinIndex(section) : -1;
    // Sets the index to the page area's section, which the tabs' caption colours also fall back
    // on. It stays set after painting.
    SkinData->SkinIndex = pageIndex;
    const TCacheInfo ci = GetWindowParentCacheInfo(CtrlHandle);
    PrepareCacheBitmap(SkinData);
    TBitmap* cache = SkinData->FCacheBmp;
    cache->SetSize(WndSize.cx, WndSize.cy);
    const bool tabs = TabCount() > 0;
    if (tabs)
        DrawSkinTabs(ci);
    const TRect page = PageRect();
    // Comes after the tabs, so the page covers the ends of those that reach into its area.
    PaintSectionItem(pageIndex, section, ci, -1, -1, m, cache,
                     TPoint(WndPos.x + page.left, WndPos.y + page.top), page, 0);
    SkinData->BGChanged = false;
    const int selected = ActiveTabIndex();
    if (tabs && selected >= 0) {
        SaveDC(dc.DC());
        const TRect r = SkinTabRect(selected, true);
        // Cuts the selected tab's place out of the copy, so the bare page edge doesn't flash there
        // before the tab is drawn.
        ExcludeClipRect(dc.DC(), r.left, r.top, r.right, r.bottom);
    }
    BitBlt(dc.DC(), 0, 0, WndSize.cx, WndSize.cy, cache->Canvas()->Handle(), 0, 0, SRCCOPY);
    if (tabs && selected >= 0) {
        // Ends the clipping, without which the selected tab would be cut off entirely.
        RestoreDC(dc.DC(), -1);
        DrawSkinTab(selected, 2, dc.DC());
    }
    // Graphic children have no window to paint themselves, so they are drawn last, over the
    // finished picture.
    if (auto* owner = dynamic_cast<TWinControl*>(SkinData->FOwnerControl))
        PaintGraphicChildren(dc.DC(), owner, false, TPoint(0, 0));
    RestoreDC(dc.DC(), first);
}

void TacTabControlWnd::acWndProc(TMessage& Message)
{
    if (!SkinData) {
        TacMainWnd::acWndProc(Message);
        return;
    }
    TsSkinManager* m = SkinData->SkinManager();
    // Skin commands are answered before the test for a skin, since they must also arrive when the
    // skin is being added or taken away.
    if (Message.Msg == SM_ALPHACMD) {
        // LParam names the manager that sent the command. One from another manager leaves this
        // control as it is but is still passed on to the children.
        const bool mine = Message.LParam == LPARAM(m);
        switch (SkinCommandOf(Message.WParam)) {
        case scSkinChanged:
            if (mine)
                HandleCommonMessage(Message, SkinData);
            PassToChildren(SkinData->FOwnerControl, CtrlHandle, Message);
            return;
        case scSkinRemoved:
            if (mine) {
                HandleCommonMessage(Message, SkinData);
                CheckUpDown();
                PassToChildren(SkinData->FOwnerControl, CtrlHandle, Message);
                InvalidateErasing(CtrlHandle);
                RedrawWindow(CtrlHandle, nullptr, nullptr,
                             RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_ALLCHILDREN |
                                 RDW_UPDATENOW | RDW_ERASENOW | RDW_FRAME);
            } else {
                PassToChildren(SkinData->FOwnerControl, CtrlHandle, Message);
            }
            return;
        case scRefresh:
            if (mine) {
                HandleCommonMessage(Message, SkinData);
                InvalidateErasing(CtrlHandle);
                CheckUpDown();
            }
            PassToChildren(SkinData->FOwnerControl, CtrlHandle, Message);
            return;
        case scParentUpdated:
            if (Skinned()) {
                // Cleared before invalidating, as AC_WMPaint does nothing while the flag is set.
                SkinData->SetUpdating(false);
                InvalidateErasing(CtrlHandle);
                return;
            }
            break;
        case scIsHandled:
            Message.Result = 1;
            return;
        case scQueryUpdating:
            if (Skinned()) {
                Message.Result = SkinData->Updating() ? 1 : 0;
                return;
            }
            break;
        case scGetManager:
            Message.Result = LRESULT(m);
            return;
        case scGetBackground:
            if (Skinned() && Message.LParam) {
                // The page area's section answers for what lies behind the pages.
                const int keep = SkinData->SkinIndex;
                if (m)
                    SkinData->SkinIndex = m->GetSkinIndex(PageSection());
                GetControlBackground(SkinData, reinterpret_cast<TacBackgroundInfo*>(Message.LParam), 0,
                                     CtrlHandle);
                // The index is swapped for this one answer and put back, so the question leaves
                // the control's state as it was.
                SkinData->SkinIndex = keep;
                return;
            }
            break;
        default:
            break;
        }
        TacMainWnd::acWndProc(Message);
        return;
    }
    if (!Skinned()) {
        TacMainWnd::acWndProc(Message);
        return;
    }
    switch (Message.Msg) {
    case WM_PAINT: {
        if (Message.WParam) {
            AC_WMPaint(Message);
            return;
        }
        // The control is painted on erasing.
        InvalidateErasing(CtrlHandle);
        PAINTSTRUCT ps{};
        // The window has just been invalidated with the erase flag, so BeginPaint sends
        // WM_ERASEBKGND and the painting happens there. The pair then leaves no update region
        // behind.
        BeginPaint(CtrlHandle, &ps);
        EndPaint(CtrlHandle, &ps);
        return;
    }
    case WM_ERASEBKGND:
        if (!IsWindowVisible(CtrlHandle))
            break;
        // During an animation the control is not painted from here, though its scroll arrows are
        // still looked after.
        if (!AnimationInProgress)
            AC_WMPaint(Message);
        CheckUpDown();
        Message.Result = 0;
        return;
    case WM_NCPAINT:
        return;
    case WM_PRINT:
        CheckUpDown();
        AC_WMPaint(Message);
        return;
    case TCM_SETCURSEL:
        // Drawing is off while the old procedure changes the tab, so its own unskinned tabs don't
        // show; a single redraw follows.
        SendMessageW(CtrlHandle, WM_SETREDRAW, 0, 0);
        TacMainWnd::acWndProc(Message);
        SendMessageW(CtrlHandle, WM_SETREDRAW, 1, 0);
        RedrawWindow(CtrlHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
        return;
    default:
        break;
    }
    // Kept from before the message goes on, to compare with the new size below.
    const SIZE before = WndSize;
    TacMainWnd::acWndProc(Message);
    if (Message.Msg == WM_SIZE) {
        CheckUpDown();
        // Shrinking in either direction asks for a redraw, since the page border then moves
        // inwards over parts that are already drawn: from 200 to 150 wide it does, from 150 to 200
        // this step is skipped.
        if (LOWORD(Message.LParam) < before.cx || HIWORD(Message.LParam) < before.cy)
            RedrawWindow(CtrlHandle, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_NOINTERNALPAINT | RDW_NOERASE | RDW_NOCHILDREN | RDW_FRAME);
    } else if (Message.Msg == CM_CONTROLLISTCHANGE_MSG) {
        CheckUpDown();
    }
}

// --- page control -------------------------------------------------------------------------------------

TacPageControlWnd::TacPageControlWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                                     const String& SkinSection, bool Repaint)
    : TacTabControlWnd(AHandle, ASkinData, ASkinManager, SkinSection, Repaint)
{
    InitPages(true);
}

TacPageControlWnd::~TacPageControlWnd()
{
    // Frees this control's pages and leaves those of other page controls in the shared list.
    DropPageAdapters([this](const TacPageWnd* P) { return P->Owner == this; });
}

// Brings the shared list in line with the windows that exist now. It can be called as often as
// needed: dead entries go first, and pages that already have an adapter are passed over.
void TacPageControlWnd::InitPages(bool)
{
    // A page whose window was destroyed (re-created, or gone with its control) leaves an adapter that
    // nothing reaches any more.
    DropPageAdapters([](const TacPageWnd* P) { return !IsWindow(P->CtrlHandle); });
    auto adopt = [&](HWND Wnd, TTabSheet* Page) {
        // An adapter answers scIsHandled with 1, which keeps a page from being given a second one.
        if (SendSkinCommand(Wnd, scIsHandled, 0) == 1)
            return;
        auto* p = new TacPageWnd(Wnd, nullptr, SkinManager, L"CHECKBOX", true);
        p->Page = Page;
        // The owner link is what the destructor picks its pages by.
        p->Owner = this;
        PageAdapters().push_back(p);
    };
    if (auto* pc = dynamic_cast<TPageControl*>(SkinData->FOwnerControl)) {
        for (int i = 0; i < pc->PageCount(); ++i) {
            TTabSheet* page = pc->Pages(i);
            // Once the control has its window, pages are adopted too that have none reported yet;
            // before that, those with a window alone.
            if (page->HandleAllocated() || pc->HandleAllocated())
                adopt(page->Handle(), page);
        }
        return;
    }
    // Without a framework page control the child windows stand for the pages, and they are adopted
    // once a manager answers for this window.
    if (!SendSkinCommand(CtrlHandle, scGetManager, 0))
        return;
    // These pages have no framework object, so Page stays null and the page adapter must cope with
    // that.
    for (HWND child = GetWindow(CtrlHandle, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (GetParent(child) == CtrlHandle)
            adopt(child, nullptr);
}

void TacPageControlWnd::acWndProc(TMessage& Message)
{
    // Skin commands and the unskinned state are the same for both kinds of control and stay with
    // the tab control's handler.
    if (!SkinData || !Skinned() || Message.Msg == SM_ALPHACMD) {
        TacTabControlWnd::acWndProc(Message);
        return;
    }
    switch (Message.Msg) {
    case WM_ERASEBKGND:
        if (!IsWindowVisible(CtrlHandle))
            break;
        if (!AnimationInProgress)
            AC_WMPaint(Message);
        Message.Result = 1;
        return;
    case WM_NCPAINT:
        // There is no frame to paint; the message serves as a moment to adopt pages that have
        // appeared since.
        InitPages(true);
        return;
    case WM_PARENTNOTIFY:
        // A child window was created or is being destroyed, so the list of adapters is renewed
        // before the message goes on.
        if (LOWORD(Message.WParam) == WM_CREATE || LOWORD(Message.WParam) == WM_DESTROY)
            InitPages(true);
        break;
    case WM_PRINT:
        CheckUpDown();
        // Pages get their adapters before printing, so they are skinned in the printed picture
        // too.
        InitPages(true);
        AC_WMPaint(Message);
        return;
    case TCM_SETCURSEL:
        // The form is told before the switch is made; the message then goes on to the tab
        // control's handler, which changes the tab.
        if (SkinData->FOwnerControl)
            NotifyParentForm(SkinData->FOwnerControl);
        break;
    default:
        break;
    }
    TacTabControlWnd::acWndProc(Message);
}

// --- page ---------------------------------------------------------------------------------------------

TacPageWnd::TacPageWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                       const String& SkinSection, bool Repaint)
    : TacMainWnd(AHandle, ASkinData, ASkinManager, SkinSection, Repaint)
{
    // Read at once, so size and position are known before the first paint.
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
}

// The tabs belong to the parent window, so its style is read, with the vertical bit first for the
// same reason as in the tab control.
TTabPosition TacPageWnd::TabPosition()
{
    const LONG s = GetWindowLongW(GetParent(CtrlHandle), GWL_STYLE);
    if (s & TCS_VERTICAL)
        return (s & TCS_RIGHT) ? tpRight : tpLeft;
    return (s & TCS_BOTTOM) ? tpBottom : tpTop;
}

// Fills the page with what its parent shows behind it. A cached picture is copied from the page's
// own place in it; otherwise the answer's colour fills the page, and a framework page may get a
// strip of the picture along the tabs.
void TacPageWnd::AC_WMEraseBKGnd(HDC DC)
{
    const TacDrawnAsSeen asSeen(DC);
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    TacBackgroundInfo info;
    QueryWindowBackground(info, ParentWnd, false);
    const int w = WndSize.cx, h = WndSize.cy;
    if (info.BgType == btCache && info.Bmp) {
        BitBlt(DC, 0, 0, w, h, info.Bmp->Canvas()->Handle(), WndPos.x + info.Offset.x,
               WndPos.y + info.Offset.y, SRCCOPY);
    } else if (Page) {
        FillRectColor(DC, TRect(0, 0, w, h), info.Color);
        // The strip along the tabs shows the page area's picture where the answer carries one.
        if (info.Bmp && Page->PageControl() && Page->PageControl()->TabCount() > 0) {
            HDC src = info.Bmp->Canvas()->Handle();
            const int ox = WndPos.x + info.Offset.x, oy = WndPos.y + info.Offset.y;
            switch (TabPosition()) {
            case tpTop:
                // The strip is 3 pixels deep and is read at the page's place in the parent's
                // picture, so it joins the page border without a seam.
                BitBlt(DC, 0, 0, w, 3, src, ox, oy, SRCCOPY);
                break;
            case tpBottom:
                BitBlt(DC, 0, h - 3, w, 3, src, ox, oy + h - 3, SRCCOPY);
                break;
            case tpLeft:
                BitBlt(DC, 0, 0, 3, h, src, ox, oy, SRCCOPY);
                break;
            case tpRight:
                BitBlt(DC, w - 3, 0, 3, h, src, ox + w - 3, oy, SRCCOPY);
                break;
            }
        }
    } else {
        FillRectColor(DC, TRect(0, 0, w, h), info.Color);
    }
    if (Page) {
        PaintGraphicChildren(DC, Page, false, TPoint(0, 0));
        // Comes after the background is in place, because the children may now take it as their
        // own.
        NotifyChildrenParentUpdated(Page);
    }
}

void TacPageWnd::acWndProc(TMessage& Message)
{
    TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
    if (!SkinData || !m || !m->Active()) {
        TacMainWnd::acWndProc(Message);
        return;
    }
    if (Message.Msg == SM_ALPHACMD) {
        const bool mine = Message.LParam == LPARAM(m);
        // Null for a page without a framework object; the window handle is passed along beside it.
        TControl* page = Page;
        switch (SkinCommandOf(Message.WParam)) {
        case scSkinChanged:
            // The children hear of the new skin before the page itself takes it over; on removal
            // and refresh the page goes first.
            PassToChildren(page, CtrlHandle, Message);
            if (mine)
                HandleCommonMessage(Message, SkinData);
            return;
        case scSkinRemoved:
        case scRefresh:
            if (mine) {
                HandleCommonMessage(Message, SkinData);
                InvalidateErasing(CtrlHandle);
            }
            PassToChildren(page, CtrlHandle, Message);
            // A removal also goes on to the base adapter, once the children have been told; a
            // refresh ends here.
            if (SkinCommandOf(Message.WParam) == scSkinRemoved)
                TacMainWnd::acWndProc(Message);
            return;
        case scParentUpdated:
            // Repaints if an update was pending and otherwise does nothing, which spares needless
            // redraws.
            if (SkinData->Updating()) {
                SkinData->SetUpdating(false);
                InvalidateErasing(CtrlHandle);
            }
            return;
        case scIsHandled:
            Message.Result = 1;
            return;
        case scQueryUpdating:
            Message.Result = SkinData->Updating() ? 1 : 0;
            return;
        case scGetBackground:
            if (auto* info = reinterpret_cast<TacBackgroundInfo*>(Message.LParam)) {
                // The page answers as a transparent window: with its parent's background under it.
                ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
                QueryWindowBackground(*info, ParentWnd, info->PleaseDraw);
                // Moves the parent's answer into the page's coordinates: for a page at (4, 26) and
                // an offset of (0, 0), a child reads the picture from (4, 26) on.
                info->Offset.x += WndPos.x;
                info->Offset.y += WndPos.y;
            }
            return;
        default:
            break;
        }
        TacMainWnd::acWndProc(Message);
        return;
    }
    if (!SkinData->Skinned()) {
        TacMainWnd::acWndProc(Message);
        return;
    }
    switch (Message.Msg) {
    case WM_PAINT:
        // A paint with a given context is left to the old procedure, which the WM_PRINT case below
        // relies on.
        if (IsWindowVisible(CtrlHandle) && !Message.WParam) {
            PAINTSTRUCT ps{};
            HDC dc = BeginPaint(CtrlHandle, &ps);
            AC_WMEraseBKGnd(dc);
            EndPaint(CtrlHandle, &ps);
            return;
        }
        break;
    case WM_ERASEBKGND:
        if (IsWindowVisible(CtrlHandle) || Message.WParam) {
            AC_WMEraseBKGnd(reinterpret_cast<HDC>(Message.WParam));
            Message.Result = 1;
            return;
        }
        break;
    case WM_NCPAINT:
        return;
    case WM_PRINT:
        AC_WMEraseBKGnd(reinterpret_cast<HDC>(Message.WParam));
        // The background is drawn first; the paint message then carries the context on to the old
        // procedure, which adds the page's own content.
        SendMessageW(CtrlHandle, WM_PAINT, Message.WParam, Message.LParam);
        return;
    default:
        break;
    }
    TacMainWnd::acWndProc(Message);
    // Announces the new child after the base adapter has dealt with the message.
    if (Message.Msg == WM_PARENTNOTIFY && LOWORD(Message.WParam) == WM_CREATE)
        NotifyTopControlAdded(CtrlHandle);
}
