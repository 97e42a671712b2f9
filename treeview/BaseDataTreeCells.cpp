// The parts of a cell: node alignment, image placement, check image indexes, tree lines, buttons and
// images, the cell content margin. Part of TBaseDataTree (BaseDataTree.h).
#include "treeview/BaseDataTree.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <uxtheme.h>
#include <vector>

#include "framework/Menus.h"
#include "treeview/AlphaBlend.h"
#include "treeview/DataTreeHeader.h"

namespace {

const TTreeGlobals& Globals = TreeGlobals();

} // namespace

// ============================================================================================== cell parts

namespace {

// Parts and states of the visual-styles tree-view class.
constexpr int TVP_GLYPH_PART = 2, TVP_HOTGLYPH_PART = 4;
constexpr int GLPS_CLOSED_STATE = 1, GLPS_OPENED_STATE = 2;
constexpr int BP_PUSHBUTTON_PART = 1, BP_RADIOBUTTON_PART = 2, BP_CHECKBOX_PART = 3;

// 8 x 8 line patterns, one word per row with the pixels in the low byte: 0 bits take the line colour.
const uint16_t DottedPattern[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
const uint16_t SolidPattern[8] = {0, 0, 0, 0, 0, 0, 0, 0};

// Pixels of this colour are left out when a button picture is drawn. Red and blue are equal in it,
// so the byte order of the colour does not matter.
constexpr TColor ButtonTransparentColor = 0xFF00FF;

} // namespace

int TBaseDataTree::RangeX() const
{
    return FHeader->HasColumns() ? FHeader->Columns().TotalWidth() : FRangeX;
}

// VAlign becomes the distance from the top of the row to the line on which images, buttons and
// tree lines are centred, and ButtonY the top of the button. Node->Align is read as pixels from
// the bottom, pixels from the top or, by default, a percentage.
void TBaseDataTree::ComputeNodeAlignment(bool ImagesPresent, bool StateImagesPresent, PDataNode Node,
                                         int& VAlign, int& ButtonY)
{
    int nodeHeight = int(GetNodeHeight(Node));
    switch (FNodeAlignment) {
    case naFromBottom:
        VAlign = nodeHeight - Node->Align;
        break;
    case naFromTop:
        VAlign = Node->Align;
        break;
    default:
        if ((ImagesPresent && FImages) || (StateImagesPresent && FStateImages)) {
            // When both kinds of image are present, the height of the normal images decides and
            // that of the state images is not looked at.
            int h = (ImagesPresent && FImages) ? FImages->Height() : FStateImages->Height();
            // The percentage is applied to the free space, so the image stays inside the row. With
            // a row of 40, an image of 16 and Align 50 this gives 12 + 8 = 20. Align 0 gives 8 and
            // Align 100 gives 32, where the image just touches the top or bottom edge.
            VAlign = MulDiv(nodeHeight - h, Node->Align, 100) + h / 2;
        } else if (FOptions->PaintOptions() & toShowButtons) {
            int h = ButtonPictures().Plus.Height();
            VAlign = MulDiv(nodeHeight - h, Node->Align, 100) + h / 2;
        } else
            VAlign = MulDiv(Node->NodeHeight, Node->Align, 100);
        break;
    }
    // A button 9 pixels high around a centre line at 20 starts at 20 - 4 = 16. Asking for the
    // height draws the pictures if the tree has none yet.
    ButtonY = VAlign - ButtonPictures().Plus.Height() / 2;
}

// Places the image at the edge where reading starts and takes its width plus a gap of 2 pixels off
// the content. For an image 16 wide and content from 20 to 200, the image goes to 20 and the
// content then starts at 38; right to left, the image goes to 184 and the content ends at 182.
void TBaseDataTree::PlaceCellImage(TCustomImageList* ImageList, bool RightToLeft, TCellImageInfo& Info,
                                   TRect& ContentRect, int VAlign)
{
    if (!RightToLeft) {
        Info.Left = ContentRect.left;
        ContentRect.left += ImageList->Width() + 2;
    } else {
        Info.Left = ContentRect.right - ImageList->Width();
        ContentRect.right -= ImageList->Width() + 2;
    }
    Info.Top = ContentRect.top + VAlign - ImageList->Height() / 2;
}

void TBaseDataTree::ShiftContentByIndent(TVTPaintInfo& PaintInfo, int Levels)
{
    // FIndent is converted to int first because the shift turns negative for right-to-left cells.
    // Two levels of 18 pixels give 36, or -36 when mirrored.
    int d = Levels * int(FIndent);
    if (PaintInfo.BidiMode != bdLeftToRight)
        d = -d;
    // The sign of the shift picks the edge that moves, so Levels has to be zero or more for the
    // content to shrink from the side where reading starts.
    if (d > 0)
        PaintInfo.ContentRect.left += d;
    else
        PaintInfo.ContentRect.right += d;
    // The overlay slot is left out because PaintImage draws the overlay at the position of the
    // image it belongs to.
    for (TCellImageSlot slot : {cisNormal, cisState, cisCheck})
        PaintInfo.ImageInfo[slot].Left += d;
}

void TBaseDataTree::GetImageIndex(TVTPaintInfo& PaintInfo, TVTImageKind Kind, TCellImageSlot Slot,
                                  TCustomImageList* DefaultImages)
{
    TCellImageInfo& info = PaintInfo.ImageInfo[Slot];
    // Both values are reset before the events are asked, since DoGetImageIndex leaves them
    // untouched when no handler is assigned, and an earlier cell's answer would otherwise stay.
    info.ImageIndex = -1;
    info.Ghosted = false;
    TCustomImageList* list =
        DoGetImageIndex(PaintInfo.Node, Kind, PaintInfo.Column, info.Ghosted, info.ImageIndex);
    // A list supplied by the event takes precedence; the default serves when it supplied none.
    info.ImageList = list ? list : DefaultImages;
}

// The extended event replaces the plain one when both are assigned, and it alone can name another
// image list. Without a handler Index and Ghosted keep what the caller put in, so callers start
// with -1 and false.
TCustomImageList* TBaseDataTree::DoGetImageIndex(PDataNode Node, TVTImageKind Kind, TColumnIndex Column,
                                                 bool& Ghosted, int& Index)
{
    TCustomImageList* list = nullptr;
    if (OnGetImageIndexEx)
        Fire(OnGetImageIndexEx, this, Node, Kind, Column, Ghosted, Index, list);
    else if (OnGetImageIndex)
        Fire(OnGetImageIndex, this, Node, Kind, Column, Ghosted, Index);
    return list;
}

void TBaseDataTree::DoGetImageText(PDataNode Node, TVTImageKind Kind, TColumnIndex Column, String& ImageText)
{
    if (OnGetImageText)
        Fire(OnGetImageText, this, Node, Kind, Column, ImageText);
}

bool TBaseDataTree::HasImage(PDataNode Node, TVTImageKind Kind, TColumnIndex Column)
{
    int index = -1;
    bool ghosted = false;
    DoGetImageIndex(Node, Kind, Column, ghosted, index);
    // Tells whether the events gave an index, not whether a list holds a picture for it.
    return index >= 0;
}

void TBaseDataTree::PaintImage(TVTPaintInfo& PaintInfo, TCellImageSlot Slot, bool DoOverlay)
{
    PDataNode node = PaintInfo.Node;
    TVTPaintOptions paint = FOptions->PaintOptions();
    // The cut mark on a node changes its look only while the tree has a cut pending.
    bool cutNode = (node->States & vsCutOrCopy) && HasState(tsCutPending);
    bool paintFocused = Focused() || (paint & toGhostedIfUnfocused);
    if (DoOverlay)
        GetImageIndex(PaintInfo, ikOverlay, cisOverlay, FImages);
    else
        PaintInfo.ImageInfo[cisOverlay].ImageIndex = -1;
    const TCellImageInfo& info = PaintInfo.ImageInfo[Slot];
    const TCellImageInfo& overlay = PaintInfo.ImageInfo[cisOverlay];
    bool enabled = !(node->States & vsDisabled) && Enabled();
    bool selected = (node->States & vsSelected) != 0;
    // The blend colour has an effect only together with ILD_BLEND50, which is added further down.
    TColor blend = selected && !info.Ghosted ? clDefault : Color();
    UINT style = ILD_TRANSPARENT;
    // The image list expects the overlay number, counted from 1, in bits 8 to 11: index 0 gives
    // 0x100 and index 14 gives 0xF00, the largest value that fits.
    if (overlay.ImageIndex >= 0 && overlay.ImageIndex < 15)
        style |= UINT((overlay.ImageIndex + 1) << 8) & 0xF00;
    // Blending needs the option and a focused tree, or the option that ignores focus. Then a
    // ghosted, selected or cut node is enough, except that selection alone does not count with
    // full-row selection or grid extensions.
    if ((paint & toUseBlendedImages) && paintFocused &&
        (info.Ghosted ||
         (selected && !(FOptions->SelectionOptions() & toFullRowSelect) &&
          !(FOptions->MiscOptions() & toGridExtensions)) ||
         cutNode))
        style |= ILD_BLEND50;
    auto draw = [&](TCustomImageList* List, int Index) {
        if (!List)
            return;
        // The disabled branch does not pass the style on, so a disabled node gets neither the
        // blending nor a masked overlay.
        if (enabled)
            ImageList_DrawEx(List->Handle(), Index, PaintInfo.Canvas->Handle(), info.Left, info.Top, 0, 0,
                             CLR_NONE, ToImageListColor(blend), style);
        else
            List->Draw(PaintInfo.Canvas, info.Left, info.Top, Index, false);
    };
    draw(info.ImageList, info.ImageIndex);
    // Overlay masks stop at 15; higher overlay images are drawn as images of their own.
    if (overlay.ImageIndex >= 15) {
        style &= ~0xF00u;
        draw(overlay.ImageList, overlay.ImageIndex);
    }
}

// Without a node the index is worked out from the arguments. With a node the three other arguments
// are ignored, and its own type, state and enabled state decide, together with whether it is the
// hot node.
int TBaseDataTree::GetCheckImageIndex(PDataNode Node, TCheckType ImgCheckType, TCheckState ImgCheckState,
                                      bool ImgEnabled)
{
    if (!Node)
        return CheckImageIndexFor(ImgCheckType, ImgCheckState, ImgEnabled, false);
    if (Node->CheckType == ctNone)
        return -1;
    // A tri-state box is looked up as an ordinary check box; the node's state is passed on
    // unchanged.
    TCheckType type = Node->CheckType == ctTriStateCheckBox ? ctCheckBox : Node->CheckType;
    return CheckImageIndexFor(type, Node->CheckState, !(Node->States & vsDisabled) && Enabled(),
                              Node == FCurrentHotNode);
}

TCustomImageList* TBaseDataTree::GetCheckImageList(TCheckImageKind Kind)
{
    return GlobalCheckImageList(Kind);
}

TCustomImageList* TBaseDataTree::CheckImages() const
{
    TCustomImageList* shared = const_cast<TBaseDataTree*>(this)->GetCheckImageList(FCheckImageKind);
    // The custom list serves when there is no shared list for the chosen kind.
    return shared ? shared : FCustomCheckImages;
}

void TBaseDataTree::PaintCheckImage(const TVTPaintInfo& PaintInfo)
{
    const TCellImageInfo& info = PaintInfo.ImageInfo[cisCheck];
    int index = info.ImageIndex;
    HDC dc = PaintInfo.Canvas->Handle();
    // The theme draws the boxes only for the system's own kind of picture. If the theme cannot be
    // opened, the image list below is used instead.
    if (HasState(tsUseThemes) && FCheckImageKind == ckSystemDefault && FHandle) {
        if (HTHEME theme = OpenThemeData(FHandle, L"BUTTON")) {
            int part = 0, state = 0;
            // The index is turned into a theme part and its state, which counts from 1 within each
            // part. Indexes 9 to 20 become check box states 1 to 12, and 21 to 24 push button
            // states 1 to 4, so index 14 is check box state 6.
            if (index < 9)
                part = BP_RADIOBUTTON_PART, state = index;
            else if (index <= 20)
                part = BP_CHECKBOX_PART, state = index - 8;
            else if (index <= 24)
                part = BP_PUSHBUTTON_PART, state = index - 20;
            // The themed box has a fixed size of 17 by 16 pixels and starts one pixel left of the
            // image position, whatever the size of the images in the list.
            RECT r{info.Left - 1, info.Top, info.Left + 16, info.Top + 16};
            DrawThemeBackground(theme, dc, part, state, &r, nullptr);
            CloseThemeData(theme);
            return;
        }
    }
    TCustomImageList* list = CheckImages();
    if (!list || index < 0)
        return;
    COLORREF foreground = CLR_NONE;
    if ((PaintInfo.Node->States & vsSelected) && !info.Ghosted)
        foreground = ColorToColorRef(Focused() || (FOptions->PaintOptions() & toPopupMode)
                                         ? FColors->FocusedSelectionColor()
                                         : FColors->UnfocusedSelectionColor());
    ImageList_DrawEx(list->Handle(), index, dc, info.Left, info.Top, 0, 0, ToImageListColor(list->BkColor),
                     foreground, ILD_TRANSPARENT);
}

// Fills one entry per indent level, the outermost at 0 and the node's own at the end, and returns
// how many ancestors are selected. PaintTreeLines draws from these entries.
int TBaseDataTree::BuildLineImage(PDataNode Node, TLineImage& LineImage)
{
    TVTPaintOptions paint = FOptions->PaintOptions();
    // A node two levels below a top-level node has three entries when the root level is shown and
    // two when it is not.
    int count = (paint & toShowRoot) ? 1 : 0, selectLevel = 0;
    for (PDataNode run = Node->Parent; run != FRoot; run = run->Parent) {
        ++count;
        if (run->States & vsSelected)
            ++selectLevel;
    }
    CountWalkSteps(uint64_t(count));
    // The entries are made even when no lines are shown, so the caller gets a list of the right
    // length in either case.
    LineImage.assign(size_t(count), ltNone);
    if (!(paint & toShowTreeLines))
        return selectLevel;
    bool topLevel = Node->Parent == FRoot;
    // With children above their parent the connections are turned over: a line runs up to the
    // previous sibling and down towards the parent, so previous siblings are tested where the
    // normal layout tests next ones.
    if (paint & toChildrenAbove) {
        if (count > 0) {
            int i = count - 1;
            // Only the last top-level node has nothing below it to connect to; a deeper node still
            // has its parent underneath.
            bool lastTop = topLevel && !HasVisibleNextSibling(Node);
            if (HasVisiblePreviousSibling(Node))
                LineImage[i] = lastTop ? ltTopRight : ltTopDownRight;
            else
                LineImage[i] = lastTop ? ltRight : ltBottomRight;
            // Without the root level there is one entry fewer than there are nodes on the way up,
            // so the index test ends the walk before it would write at -1.
            for (PDataNode run = Node->Parent; run != FRoot && --i >= 0; run = run->Parent)
                if (HasVisiblePreviousSibling(run))
                    LineImage[i] = ltTopDown;
        }
        return selectLevel;
    }
    if (!topLevel) {
        int i = count - 1;
        LineImage[i] = HasVisibleNextSibling(Node) ? ltTopDownRight : ltTopRight;
        // Stops before the top-level ancestor, whose entry exists only when the root level is
        // shown and is set below. For a node two levels down with the root level shown, entry 2 is
        // its own, entry 1 its parent's, and entry 0 is left.
        for (PDataNode run = Node->Parent; run->Parent != FRoot; run = run->Parent)
            LineImage[--i] = HasVisibleNextSibling(run) ? ltTopDown : ltNone;
    }
    if (paint & toShowRoot) {
        PDataNode top = Node;
        while (top->Parent != FRoot)
            top = top->Parent;
        // A top-level node gets a corner chosen by its neighbours: a single node has just the stub
        // to the right, the first has no line upwards and the last none downwards. Below a
        // top-level ancestor the line merely passes through, if that ancestor has a next sibling.
        if (top == Node) {
            bool first = !HasVisiblePreviousSibling(Node), last = !HasVisibleNextSibling(Node);
            LineImage[0] = first && last ? ltRight
                           : first       ? ltBottomRight
                           : last        ? ltTopRight
                                         : ltTopDownRight;
        } else
            LineImage[0] = HasVisibleNextSibling(top) ? ltTopDown : ltNone;
    }
    return selectLevel;
}

void TBaseDataTree::PaintTreeLines(const TVTPaintInfo& PaintInfo, int VAlignment, int IndentSize,
                                   const TLineImage& LineImage)
{
    bool rtl = PaintInfo.BidiMode != bdLeftToRight;
    int step = rtl ? -int(FIndent) : int(FIndent);
    // Positions are the left edges of the indent columns in both directions. Right to left, with
    // the cell ending at 300 and an indent of 18, they are 282, 264 and so on.
    int x0 = rtl ? PaintInfo.CellRect.right - int(FIndent) : PaintInfo.CellRect.left;
    // IndentSize and the number of entries can differ, so the smaller one keeps the index inside
    // the list.
    int count = std::min<int>(IndentSize, int(LineImage.size()));
    int nodeHeight = PaintInfo.Node->NodeHeight;
    if (FLineMode == lmNormal) {
        PaintInfo.Canvas->Font()->SetColor(FColors->TreeLineColor());
        for (int i = 0, x = x0; i < count; ++i, x += step)
            DrawLineSegment(PaintInfo, x, PaintInfo.CellRect.top, nodeHeight, VAlignment,
                            LineImage[size_t(i)], rtl);
        return;
    }
    if (!(PaintInfo.PaintOptions & poGridLines))
        return;
    TLineImage band(size_t(count), ltNone);
    // The comparison with vsExpanded demands that the first flag is set and the second is clear,
    // in one test.
    bool expandedWithChildren = (PaintInfo.Node->States & (vsExpanded | vsAllChildrenHidden)) == vsExpanded;
    // Runs from the innermost level outwards, because an entry may copy the band of the level
    // inside it, which must be settled by then.
    for (int i = count - 1; i >= 0; --i) {
        if (i == count - 1 && expandedWithChildren) {
            band[size_t(i)] = ltLeft;
            continue;
        }
        switch (LineImage[size_t(i)]) {
        case ltNone:
        case ltTopDown:
            // The last level has no next level to follow; it closes its band on the left.
            if (i + 1 < count &&
                (LineImage[size_t(i + 1)] == ltNone || LineImage[size_t(i + 1)] == ltTopRight))
                band[size_t(i)] = band[size_t(i + 1)];
            else
                band[size_t(i)] = ltLeft;
            break;
        case ltBottomRight:
        case ltTopDownRight:
        case ltRight:
        case ltTopRight:
            // A node's own level closes with a bottom line. When the node is the last child, the
            // outer levels copy it: top-down, none, top-right becomes left-bottom at all three
            // levels, so the line runs on under the groups that end here.
            band[size_t(i)] = ltLeftBottom;
            break;
        default:
            band[size_t(i)] = ltNone;
            break;
        }
    }
    PaintInfo.Canvas->Font()->SetColor(FColors->GridLineColor());
    // The height is one less because the bottom line is drawn at Y + H itself: in a row of 18
    // pixels starting at 0 it falls on 17, the last pixel row, and not on the next node.
    for (int i = 0, x = x0; i < count; ++i, x += step)
        DrawLineSegment(PaintInfo, x, PaintInfo.CellRect.top, nodeHeight - 1, VAlignment, band[size_t(i)],
                        rtl);
}

void TBaseDataTree::DrawLineSegment(const TVTPaintInfo& PaintInfo, int X, int Y, int H, int VAlign,
                                    TVTLineType Style, bool Reverse)
{
    int indent = int(FIndent), half = indent / 2;
    // The horizontal stub runs from the middle of the column towards the node's content, which
    // lies to the left when mirrored. With an indent of 18 and X at 36 the vertical line is at 45
    // and the stub ends at 54, or at 36 when mirrored.
    int farX = Reverse ? X : X + indent;
    switch (Style) {
    case ltBottomRight:
        DrawDottedVLine(PaintInfo, Y + VAlign, Y + H, X + half);
        DrawDottedHLine(PaintInfo, X + half, farX, Y + VAlign);
        break;
    case ltTopDown:
        DrawDottedVLine(PaintInfo, Y, Y + H, X + half);
        break;
    case ltTopDownRight:
        DrawDottedVLine(PaintInfo, Y, Y + H, X + half);
        DrawDottedHLine(PaintInfo, X + half, farX, Y + VAlign);
        break;
    case ltRight:
        DrawDottedHLine(PaintInfo, X + half, farX, Y + VAlign);
        break;
    case ltTopRight:
        DrawDottedVLine(PaintInfo, Y, Y + VAlign, X + half);
        DrawDottedHLine(PaintInfo, X + half, farX, Y + VAlign);
        break;
    case ltLeft:
        // The band's side line sits on the edge where reading starts, so it changes sides when
        // mirrored.
        DrawDottedVLine(PaintInfo, Y, Y + H, Reverse ? X + indent : X);
        break;
    case ltLeftBottom:
        DrawDottedVLine(PaintInfo, Y, Y + H, Reverse ? X + indent : X);
        DrawDottedHLine(PaintInfo, X, X + indent, Y + H);
        break;
    default:
        break;
    }
}

namespace {

// Fills R with the tree's line brush: its 0 bits in the canvas font colour, its 1 bits in Background.
void FillWithLineBrush(TCanvas* Canvas, HBRUSH Brush, const RECT& R, TColor Background)
{
    Canvas->Brush()->SetColor(Background);
    HDC dc = Canvas->Handle();
    // A monochrome pattern brush has no colours of its own; it takes them from the device context
    // at the moment of the fill, so both have to be set before FillRect.
    SetTextColor(dc, ColorToColorRef(Canvas->Font()->Color()));
    SetBkColor(dc, ColorToColorRef(Background));
    FillRect(dc, &R, Brush);
}

} // namespace

void TBaseDataTree::DrawDottedHLine(const TVTPaintInfo& PaintInfo, int Left, int Right, int Top)
{
    // FillRect leaves out the right and bottom edges, so 1 is added to include the end pixel. The
    // ends are sorted because mirrored stubs arrive with the larger one first.
    RECT r{std::min(Left, Right), Top, std::max(Left, Right) + 1, Top + 1};
    FillWithLineBrush(PaintInfo.Canvas, FDottedBrush.get(), r, Color());
}

void TBaseDataTree::DrawDottedVLine(const TVTPaintInfo& PaintInfo, int Top, int Bottom, int Left)
{
    RECT r{Left, std::min(Top, Bottom), Left + 1, std::max(Top, Bottom) + 1};
    FillWithLineBrush(PaintInfo.Canvas, FDottedBrush.get(), r, Color());
}

// A handler may point Bits to its own pattern; otherwise the caller's default stays in place.
void TBaseDataTree::DoGetLineStyle(const void*& Bits)
{
    if (OnGetLineStyle)
        Fire(OnGetLineStyle, this, Bits);
}

// The button pictures are drawn for the look the tree has when a paint or a hit test first needs them, not
// each time the look changes: lists made up front and opened much later, or never, draw none.
void TBaseDataTree::PrepareButtonBitmaps(bool NeedButtons, bool NeedLines)
{
    // Only lets go of this tree's set; ButtonPictures finds or draws another when it is next
    // called. The line brush, in contrast, is made here at once.
    if (NeedButtons)
        FButtons.reset();
    if (NeedLines) {
        const void* bits = FLineStyle == lsSolid ? SolidPattern : DottedPattern;
        if (FLineStyle == lsCustomStyle)
            DoGetLineStyle(bits);
        // The rows are read as words here, so a handler's pattern must supply eight 16-bit rows
        // too. They are needed only until this call returns.
        HBITMAP pattern = CreateBitmap(8, 8, 1, 1, bits);
        FDottedBrush.reset(CreatePatternBrush(pattern));
        // The brush has its own copy of the pattern, so the bitmap can go.
        DeleteObject(pattern);
    }
}

namespace {

// Everything the button pictures are drawn from, colours resolved: two trees with equal looks draw equal
// pictures.
struct TButtonLook {
    TSize Size;
    bool Themed, ExplorerLook;
    TVTButtonStyle Style;
    TVTButtonFillMode FillMode;
    COLORREF Fill, TreeColor, WindowColor, LineColor, FontColor;
    // Sets are shared on the strength of this comparison, so anything new that influences the
    // drawing must become a field, or trees with different looks would get the same pictures.
    bool operator==(const TButtonLook&) const = default;
};

// The sets in use, by look; a set goes with the last tree that shows it. Trees live on the main thread.
std::vector<std::pair<TButtonLook, std::weak_ptr<TTreeButtonPictures>>>& SharedButtonPictures()
{
    // The weak references do not keep pictures alive. Entries whose pictures are gone stay until
    // ButtonPictures next adds a set.
    static std::vector<std::pair<TButtonLook, std::weak_ptr<TTreeButtonPictures>>> sets;
    return sets;
}

// Works in layers: a background fill, then the hand-drawn button unless the explorer look is used,
// then the theme's glyph on top if there is a theme.
void DrawButtonPictures(TTreeButtonPictures& Pictures, const TButtonLook& Look, HTHEME Theme)
{
    const TSize size = Look.Size;
    auto fill = [&](TBitmap& Bitmap) {
        Bitmap.SetPixelFormat(pf32bit);
        Bitmap.SetSize(size.cx, size.cy);
        // Explorer pictures are opaque, their fill being the colour they will stand on. The others
        // are filled with the transparent colour, so what is not drawn over lets the row show
        // through.
        if (Look.ExplorerLook)
            Bitmap.SetTransparent(false);
        else {
            Bitmap.SetTransparentColor(ButtonTransparentColor);
            Bitmap.SetTransparentMode(tmFixed);
            Bitmap.SetTransparent(true);
        }
        TCanvas* c = Bitmap.Canvas();
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(TColor(Look.Fill));
        c->FillRect(TRect(0, 0, size.cx, size.cy));
    };
    auto draw = [&](TBitmap& Bitmap, bool Plus) {
        TCanvas* c = Bitmap.Canvas();
        int w = size.cx;
        // The points are fixed and fit the 9 by 9 size, which hand-drawn pictures have because
        // only the explorer look takes its size from the theme. Collapsed points to the right,
        // expanded points down.
        if (Look.Style == bsTriangle) {
            c->Brush()->SetColor(clBlack);
            c->Pen()->SetColor(clBlack);
            if (Plus)
                c->Polygon({TPoint(2, 0), TPoint(6, 4), TPoint(2, 8)});
            else
                c->Polygon({TPoint(0, 2), TPoint(8, 2), TPoint(4, 6)});
            return;
        }
        // The shaded look has no pictures of its own in this program; it is drawn like the window-
        // coloured rectangle.
        switch (Look.FillMode) {
        case fmTreeColor:
            c->Brush()->SetColor(TColor(Look.TreeColor));
            break;
        case fmWindowColor:
        case fmShaded:
            c->Brush()->SetColor(TColor(Look.WindowColor));
            break;
        case fmTransparent:
            // With no brush the inside of the rectangle keeps the transparent colour from the
            // fill.
            c->Brush()->SetStyle(bsClear);
            break;
        }
        c->Pen()->SetColor(TColor(Look.LineColor));
        c->Rectangle(0, 0, w, size.cy);
        c->Pen()->SetColor(TColor(Look.FontColor));
        // LineTo leaves out its end point, so at a width of 9 the stroke covers pixels 2 to 6,
        // centred on 4.
        c->MoveTo(2, w / 2);
        c->LineTo(w - 2, w / 2);
        if (Plus) {
            c->MoveTo(w / 2, 2);
            c->LineTo(w / 2, w - 2);
        }
        // The clear style would otherwise stay with the canvas of this bitmap.
        c->Brush()->SetStyle(bsSolid);
    };
    for (bool plus : {false, true}) {
        TBitmap& normal = plus ? Pictures.Plus : Pictures.Minus;
        TBitmap& hot = plus ? Pictures.HotPlus : Pictures.HotMinus;
        fill(normal);
        fill(hot);
        if (!Look.ExplorerLook) {
            draw(normal, plus);
            // The hot picture repeats the normal one (a hot triangle drawn as bare fill would make the
            // button vanish under the mouse).
            hot.Assign(&normal);
        }
    }
    if (Theme) {
        RECT r{0, 0, size.cx, size.cy};
        DrawThemeBackground(Theme, Pictures.Plus.Canvas()->Handle(), TVP_GLYPH_PART, GLPS_CLOSED_STATE, &r,
                            nullptr);
        DrawThemeBackground(Theme, Pictures.Minus.Canvas()->Handle(), TVP_GLYPH_PART, GLPS_OPENED_STATE, &r,
                            nullptr);
        if (Look.ExplorerLook) {
            DrawThemeBackground(Theme, Pictures.HotPlus.Canvas()->Handle(), TVP_HOTGLYPH_PART,
                                GLPS_CLOSED_STATE, &r, nullptr);
            DrawThemeBackground(Theme, Pictures.HotMinus.Canvas()->Handle(), TVP_HOTGLYPH_PART,
                                GLPS_OPENED_STATE, &r, nullptr);
        } else {
            // Copied once more because the theme has just drawn over the normal pictures, and the
            // earlier copies lack its glyph.
            Pictures.HotPlus.Assign(&Pictures.Plus);
            Pictures.HotMinus.Assign(&Pictures.Minus);
        }
    }
}

} // namespace

// Looks for pictures in three places: the set this tree holds, then a living set of a tree with an
// equal look, and last a newly drawn one. The reference is good while the tree holds the set, so
// it should not be kept across PrepareButtonBitmaps.
TTreeButtonPictures& TBaseDataTree::ButtonPictures()
{
    if (FButtons)
        return *FButtons;
    TVTPaintOptions paint = FOptions->PaintOptions();
    bool explorerLook = Globals.IsWinVistaOrAbove && HasState(tsUseThemes) && (paint & toUseExplorerTheme);
    HTHEME theme = HasState(tsUseThemes) && FHandle ? OpenThemeData(FHandle, L"TREEVIEW") : nullptr;
    // Closes the theme on each way out, including the early return when a shared set is found.
    struct TCloseTheme {
        HTHEME Theme;
        ~TCloseTheme()
        {
            if (Theme)
                CloseThemeData(Theme);
        }
    } closeTheme{theme};
    // This size stays unless the explorer look is in use and the theme reports a usable one.
    TSize size(9, 9);
    if (theme && explorerLook) {
        RECT r{0, 0, 100, 100};
        SIZE s{};
        if (SUCCEEDED(GetThemePartSize(theme, nullptr, TVP_GLYPH_PART, GLPS_OPENED_STATE, &r, TS_TRUE, &s)) &&
            s.cx > 0 && s.cy > 0)
            size = TSize(s);
    }
    TColor fill = ButtonTransparentColor;
    if (explorerLook) {
        TColumnIndex main = FHeader->MainColumn();
        fill = Color();
        // The button stands in the main column, so a column with a colour of its own determines
        // the fill.
        if (FHeader->Columns().IsValidColumn(main) && !(FHeader->Columns()[main].Options() & coParentColor))
            fill = ColumnColorToColor(FHeader->Columns()[main].Color());
    }
    // The values must follow the order of the fields in TButtonLook. System colours are resolved
    // to their present values, so after a change of colours the look no longer equals the old one.
    const TButtonLook look{size,
                           theme != nullptr,
                           explorerLook,
                           FButtonStyle,
                           FButtonFillMode,
                           COLORREF(ColorToRGB(fill)),
                           COLORREF(ColorToRGB(Color())),
                           COLORREF(ColorToRGB(clWindow)),
                           COLORREF(ColorToRGB(FColors->TreeLineColor())),
                           COLORREF(ColorToRGB(Font()->Color()))};
    auto& sets = SharedButtonPictures();
    for (const auto& [setLook, set] : sets)
        if (setLook == look && (FButtons = set.lock()))
            return *FButtons;
    FButtons = std::make_shared<TTreeButtonPictures>();
    DrawButtonPictures(*FButtons, look, theme);
    // Dropping dead entries before each addition keeps the list from growing with every look ever
    // used.
    std::erase_if(sets, [](const auto& Set) { return Set.second.expired(); });
    sets.emplace_back(look, FButtons);
    return *FButtons;
}

void TBaseDataTree::ForgetSharedButtonPictures()
{
    // Trees that hold a set keep it and go on drawing from it; it just can no longer be found by
    // others.
    SharedButtonPictures().clear();
}

void TBaseDataTree::PaintNodeButton(TCanvas* Canvas, PDataNode Node, TColumnIndex, const TRect& R,
                                    int ButtonX, int ButtonY, TBiDiMode BidiMode)
{
    bool hot = (FOptions->PaintOptions() & toHotTrack) && Node == FCurrentHotNode && FHotNodeButtonHit;
    TTreeButtonPictures& pictures = ButtonPictures();
    TBitmap* bitmap = (Node->States & vsExpanded) ? (hot ? &pictures.HotMinus : &pictures.Minus)
                                                  : (hot ? &pictures.HotPlus : &pictures.Plus);
    // ButtonX is measured from the side where reading starts. Mirrored, with a right edge of 200,
    // ButtonX 4 and a width of 9, the picture starts at 187.
    int x = BidiMode == bdLeftToRight ? R.left + ButtonX : R.right - ButtonX - bitmap->Width();
    Canvas->Draw(x, R.top + ButtonY, bitmap);
}

void TBaseDataTree::SetHotNode(PDataNode Node, bool OverButton)
{
    CheckOwnNode(Node);
    FCurrentHotNode = Node;
    // Without a node there can be no button hit, whatever the caller passes.
    FHotNodeButtonHit = Node && OverButton;
}

void TBaseDataTree::DoBeforeCellPaint(TCanvas* Canvas, PDataNode Node, TColumnIndex Column,
                                      TVTCellPaintMode CellPaintMode, TRect CellRect, TRect& ContentRect)
{
    if (!OnBeforeCellPaint)
        return;
    if (CellPaintMode == cpmPaint || !FHandle) {
        Fire(OnBeforeCellPaint, this, Canvas, Node, Column, CellPaintMode, CellRect, ContentRect);
        return;
    }
    // Asked for a margin only: whatever the handler paints now must leave no trace on the screen.
    RECT update{};
    // The area still waiting to be painted is read before redrawing is switched off, so that it
    // can be marked again afterwards.
    GetUpdateRect(FHandle, &update, FALSE);
    SetRedrawState(false);
    // The destructor restores redrawing even if the handler throws; otherwise the tree would stay
    // frozen.
    struct TRestore {
        TBaseDataTree* Tree;
        RECT Update;
        ~TRestore()
        {
            Tree->SetRedrawState(true);
            InvalidateRect(Tree->FHandle, &Update, FALSE);
        }
    } restore{this, update};
    Fire(OnBeforeCellPaint, this, Canvas, Node, Column, CellPaintMode, CellRect, ContentRect);
}

TCanvas* TBaseDataTree::MarginCanvas(TBitmap& Scratch)
{
    // Outside painting the control's canvas has no device context; a handler that draws while asked for
    // a margin then draws into a scratch picture, which leaves no trace either.
    if (Canvas()->HandleAllocated())
        return Canvas();
    Scratch.SetPixelFormat(pf32bit);
    Scratch.SetSize(1, 1);
    // The scratch canvas gets the tree's font, so a handler that measures text finds the same
    // widths as when painting.
    Scratch.Canvas()->Font()->Assign(Font());
    return Scratch.Canvas();
}

// Learns the margins by a trial call of the paint event: the handler may move the edges of the
// content rectangle, and the difference to the cell is the margin. Without a handler the result is
// left as constructed.
TBaseDataTree::TCellMargin TBaseDataTree::GetCellContentMargin(PDataNode Node, TColumnIndex Column,
                                                               TVTCellContentMarginType CellContentMarginType,
                                                               TCanvas* ACanvas)
{
    TCellMargin result;
    if (!OnBeforeCellPaint)
        return result;
    // Declared before the canvas pointer is used and alive to the end, since MarginCanvas may
    // return this bitmap's own canvas.
    TBitmap scratch;
    TCanvas* canvas = ACanvas ? ACanvas : MarginCanvas(scratch);
    TRect cell = GetDisplayRect(Node, Column, true, false, false);
    TRect content = cell;
    DoBeforeCellPaint(canvas, Node, Column, cpmGetContentMargin, cell, content);
    switch (CellContentMarginType) {
    case ccmtAllSides:
        // If the handler moves the left edge by 4 and the right one by 6, X is 10 for all sides, 4
        // for top left and 6 for bottom right.
        result.X = cell.Width() - content.Width();
        result.Y = cell.Height() - content.Height();
        break;
    case ccmtTopLeftOnly:
        result.X = content.left - cell.left;
        result.Y = content.top - cell.top;
        break;
    case ccmtBottomRightOnly:
        result.X = cell.right - content.right;
        result.Y = cell.bottom - content.bottom;
        break;
    }
    return result;
}

void TBaseDataTree::Notification(TComponent* AComponent, TOperation Operation)
{
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    bool repaint = false;
    // The tests are independent because one list may serve several purposes, and each pointer to
    // it must be cleared before the list is gone.
    if (AComponent == FImages) {
        FImages = nullptr;
        repaint = true;
    }
    if (AComponent == FStateImages) {
        FStateImages = nullptr;
        repaint = true;
    }
    if (AComponent == FCustomCheckImages) {
        // The check boxes fall back to the system's pictures rather than vanishing.
        FCustomCheckImages = nullptr;
        FCheckImageKind = ckSystemDefault;
        repaint = true;
    }
    if (repaint && !FDestroying && FHandle)
        Invalidate();
    // The header's pointer is cleared here too; it does not count towards the repaint above.
    if (FHeader && AComponent == FHeader->FImages)
        FHeader->FImages = nullptr;
}

void TBaseDataTree::HandleImageListChange(TObject*)
{
    // A changed picture list shows at the next paint of the rows that use it.
    if (!FDestroying)
        Invalidate();
}

void TBaseDataTree::SetImages(TCustomImageList* Value)
{
    if (Value == FImages)
        return;
    // The old list must lose its link to this tree before the pointer is replaced, or its changes
    // would still reach HandleImageListChange or its counterpart for this tree.
    if (FImages) {
        FImages->UnRegisterChanges(&FImageChangeLink);
        FImages->RemoveFreeNotification(this);
    }
    FImages = Value;
    if (FImages) {
        FImages->RegisterChanges(&FImageChangeLink);
        // Asks to be told when the list is destroyed; Notification then clears the pointer, which
        // would otherwise dangle.
        FImages->FreeNotification(this);
    }
    if (!(ComponentState() & csLoading))
        Invalidate();
}

void TBaseDataTree::SetStateImages(TCustomImageList* Value)
{
    if (Value == FStateImages)
        return;
    if (FStateImages) {
        FStateImages->UnRegisterChanges(&FStateChangeLink);
        FStateImages->RemoveFreeNotification(this);
    }
    FStateImages = Value;
    if (FStateImages) {
        FStateImages->RegisterChanges(&FStateChangeLink);
        FStateImages->FreeNotification(this);
    }
    // Unlike the normal images, a change of state images asks for a repaint only once the tree has
    // a window.
    if (FHandle && !(ComponentState() & csLoading))
        Invalidate();
}

void TBaseDataTree::SetCustomCheckImages(TCustomImageList* Value)
{
    if (Value == FCustomCheckImages)
        return;
    if (FCustomCheckImages) {
        FCustomCheckImages->UnRegisterChanges(&FCustomCheckChangeLink);
        FCustomCheckImages->RemoveFreeNotification(this);
    }
    FCustomCheckImages = Value;
    if (FCustomCheckImages) {
        FCustomCheckImages->RegisterChanges(&FCustomCheckChangeLink);
        FCustomCheckImages->FreeNotification(this);
    }
    // The repaint is requested whichever kind of check image is in use, although CheckImages
    // prefers a shared list to this one.
    if (!(ComponentState() & csLoading))
        Invalidate();
}

void TBaseDataTree::SetCheckImageKind(TCheckImageKind Value)
{
    if (Value == FCheckImageKind)
        return;
    FCheckImageKind = Value;
    // Nothing is requested during an update block, while FUpdateCount is above 0.
    if (FHandle && FUpdateCount == 0 && !(ComponentState() & csLoading))
        InvalidateRect(FHandle, nullptr, FALSE);
}

void TBaseDataTree::SetButtonStyle(TVTButtonStyle Value)
{
    if (Value == FButtonStyle)
        return;
    FButtonStyle = Value;
    if (!(ComponentState() & csLoading)) {
        // The pictures depend on the style, so the set in hand is dropped before the repaint asks
        // for a new one. Other trees keep theirs.
        PrepareButtonBitmaps(true, false);
        Invalidate();
    }
}

void TBaseDataTree::SetButtonFillMode(TVTButtonFillMode Value)
{
    if (Value == FButtonFillMode)
        return;
    FButtonFillMode = Value;
    if (!(ComponentState() & csLoading)) {
        // The fill mode is part of the look by which sets are shared, so the tree has to look for
        // a matching set again.
        PrepareButtonBitmaps(true, false);
        Invalidate();
    }
}

void TBaseDataTree::SetLineStyle(TVTLineStyle Value)
{
    if (Value == FLineStyle)
        return;
    FLineStyle = Value;
    if (!(ComponentState() & csLoading)) {
        // The brush holds the old pattern and is rebuilt before the repaint; the button pictures
        // do not depend on it and stay.
        PrepareButtonBitmaps(false, true);
        Invalidate();
    }
}

void TBaseDataTree::SetLineMode(TVTLineMode Value)
{
    if (Value == FLineMode)
        return;
    FLineMode = Value;
    // The mode is read when lines are painted, so a repaint is enough and no brush or picture has
    // to be made again.
    if (!(ComponentState() & csLoading))
        Invalidate();
}

void TBaseDataTree::SetNodeAlignment(TVTNodeAlignment Value)
{
    if (Value == FNodeAlignment)
        return;
    FNodeAlignment = Value;
    if (!(ComponentState() & csReading))
        Invalidate();
}

void TBaseDataTree::SetSelectionCurveRadius(unsigned Value)
{
    if (Value == FSelectionCurveRadius)
        return;
    FSelectionCurveRadius = Value;
    if (!(ComponentState() & csLoading))
        Invalidate();
}
