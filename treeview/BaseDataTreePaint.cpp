// Painting: display rectangles, invalidation, font changes, the frame, painting row by row through a
// one-row buffer, and printing. Part of TBaseDataTree (BaseDataTree.h).
#include "treeview/BaseDataTree.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <uxtheme.h>

#include "treeview/AlphaBlend.h"
#include "treeview/DataTreeHeader.h"
#include "treeview/TreePrinter.h"

namespace {

// Turns the tree's nodes into pixels and works out which pixels are out of date. WMPaint stores
// the update rectangle, Paint splits the client area into a fixed and a scrolling part, and
// PaintTreeAt brackets PaintRows, which draws one row at a time into a bitmap and copies it to the
// target. Invalidation asks GetDisplayRect for a node's place, and that rests on PathFigures with
// its memo of the node asked last. Row tops are 64-bit tree coordinates; adding FOffsetY gives
// client coordinates. A change of FShapeChanges tells that remembered figures or a found next row
// can no longer be relied on.
const TTreeGlobals& Globals = TreeGlobals();

// Both answers are needed: an application can be built for visual styles while the user has them
// switched off.
bool ThemesEnabled()
{
    return IsAppThemed() && IsThemeActive();
}

// The next node of a pre-order walk that stays inside Top's subtree (nil after its last node).
PDataNode NextInSubtree(PDataNode Node, PDataNode Top)
{
    // Goes down first, then sideways, then climbs until an ancestor has a next sibling. Node must
    // be Top or lie below it, since reaching Top is what ends the climb; Top's own siblings are
    // not visited.
    if (Node->FirstChild)
        return Node->FirstChild;
    while (Node != Top) {
        if (Node->NextSibling)
            return Node->NextSibling;
        Node = Node->Parent;
    }
    return nullptr;
}

} // namespace

// ============================================================================================== display
// rectangles

void TBaseDataTree::SetAlignment(TAlignment Value)
{
    if (Value == FAlignment)
        return;
    FAlignment = Value;
    // While the component is still being loaded the value is just stored, and no repaint is asked
    // for.
    if (!(ComponentState() & csLoading))
        Invalidate();
}

void TBaseDataTree::SetTextMargin(int Value)
{
    if (Value == FTextMargin)
        return;
    FTextMargin = Value;
    if (!(ComponentState() & csLoading))
        Invalidate();
}

int TBaseDataTree::TreeFontHeight()
{
    // Measured in a memory DC: the control's own canvas has a DC only while it paints.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // The old font goes back before the DC is deleted, so that the tree's font is not left
    // selected into a DC that is going away.
    SelectObject(dc, old);
    DeleteDC(dc);
    return tm.tmHeight;
}

// Starts from the whole row or cell and, with TextOnly, narrows it to the text by taking off
// margin, indent, check box and images in the order in which PaintRows lays them out. A node that
// is hidden, or has a collapsed or hidden ancestor, gives an empty rectangle, so callers can pass
// the result to InvalidateRect without asking first. A null node or the hidden root is a caller's
// error and trips an assertion.
TRect TBaseDataTree::GetDisplayRect(PDataNode Node, TColumnIndex Column, bool TextOnly, bool Unclipped,
                                    bool ApplyCellContentMargin)
{
    CheckOwnNode(Node);
    TreeAssert(Node != nullptr, L"Node must not be nil.");
    TreeAssert(Node != FRoot, L"Node must not be the hidden root node.");
    TDataTreeColumns& columns = FHeader->Columns();
    bool isMainColumn = Column == FHeader->MainColumn() || Column == NoColumn;
    // Initialization comes before the state flags are read, because it may change them.
    InitIfNeeded(Node);
    TRect result;
    if (!(Node->States & vsVisible) || !(FRoot->States & vsExpanded))
        return result;
    // Copied on purpose: PathFigures returns a reference to its memo, and the measuring and the
    // handlers called further down may ask for another node and overwrite it.
    const TPathFigures path = PathFigures(Node);
    if (!path.PathShown)
        return result;
    int indentSum = isMainColumn ? int(path.Level) * int(FIndent) : 0;

    // A row far from the view of a tall tree lies beyond the int range: its rectangle is kept just outside
    // the client area on the right side, with its own height, rather than wrapping round.
    int64_t clientTop = int64_t(path.Top) + FOffsetY;
    int top = int(std::clamp<int64_t>(clientTop, -FarRowTop, FarRowTop));
    int maxRight = std::max(ClientWidth(), RangeX());
    result = TRect(0, top, maxRight, top + int(GetNodeHeight(Node)));
    // Without a column the row spans the full tree width and is moved by the horizontal scroll
    // offset. With a column, the bounds replace left and right, and the last pixel is left out.
    if (Column < 0)
        result.Offset(-FEffectiveOffsetX, 0);
    else {
        int left, right;
        columns.GetColumnBounds(Column, left, right);
        result.left = left;
        result.right = right - 1;
    }
    if (!TextOnly)
        return result;

    // Sums up what stands before the text. With a margin of 4, an indent of 18, a node at level 2,
    // toShowRoot set and a 16 pixel normal image, the main column gives 4 + 36 + 18 + 18 = 76;
    // another column without images gives just the margin.
    int offset = FMargin + indentSum;
    TBiDiMode bidi = BiDiMode();
    TAlignment alignment = FAlignment;
    if (Column >= 0 && columns.IsValidColumn(Column)) {
        bidi = columns[Column].BiDiMode();
        alignment = columns[Column].Alignment();
    }
    if (isMainColumn) {
        if (FOptions->PaintOptions() & toShowRoot)
            offset += int(FIndent);
        TCustomImageList* checks = (FOptions->MiscOptions() & toCheckSupport) ? CheckImages() : nullptr;
        if (checks && Node->CheckType != ctNone)
            offset += checks->Width() + 2;
    }
    if (FStateImages && HasImage(Node, ikState, Column))
        offset += FStateImages->Width() + 2;
    if (FImages && HasImage(Node, ikNormal, Column))
        offset += FImages->Width() + 2;
    if (bidi == bdLeftToRight)
        result.left += offset;
    else {
        // Read right to left, the same room is taken from the right edge, and left and right
        // alignment change places. Centred text stays centred.
        result.right -= offset;
        if (alignment == taLeftJustify)
            alignment = taRightJustify;
        else if (alignment == taRightJustify)
            alignment = taLeftJustify;
    }
    int textWidth = GetNodeWidth(nullptr, Node, Column);
    // The height is kept from before the margin handler runs, because the handler may shrink the
    // content rectangle and the text may later grow back up to this height, but not past it.
    int cellHeight = result.Height();
    if (ApplyCellContentMargin) {
        TBitmap scratch;
        DoBeforeCellPaint(MarginCanvas(scratch), Node, Column, cpmGetContentMargin, result, result);
    }
    // Unclipped text may be wider than its cell. Then it is anchored where reading starts,
    // whatever the column's alignment: a right-aligned text of 80 pixels in a cell from 0 to 50
    // gets 0 to 79 in left-to-right reading.
    if (Unclipped) {
        if (result.Width() < textWidth - 1)
            alignment = bidi == bdLeftToRight ? taLeftJustify : taRightJustify;
        int h = std::min(TreeFontHeight(), cellHeight);
        // Positive when the content margin left less height than the text needs. The missing part
        // is added half above and half below, rounded up: a font height of 16 in 11 remaining
        // pixels gives d = 5, so 3 pixels go on each side.
        int d = h - result.Height();
        if (d > 0) {
            result.top -= (d + 1) / 2;
            result.bottom += (d + 1) / 2;
        }
        switch (alignment) {
        case taRightJustify:
            result.left = result.right - textWidth;
            break;
        case taCenter:
            result.left = (result.left + result.right - textWidth) / 2;
            result.right = result.left + textWidth;
            break;
        default:
            result.right = result.left + textWidth - 1;
            break;
        }
    } else if (textWidth < result.Width()) {
        // Text that fits shrinks the rectangle to its own width; wider text leaves the whole cell
        // as the answer. Centred text of 40 pixels in a cell from 100 to 200 gives left = (300 -
        // 40) / 2 = 130 and right = 170.
        switch (alignment) {
        case taRightJustify:
            result.left = result.right - textWidth;
            break;
        case taCenter:
            result.left = (result.left + result.right - textWidth) / 2;
            result.right = result.left + textWidth;
            break;
        default:
            result.right = result.left + textWidth;
            break;
        }
    }
    return result;
}

// Gives the top in tree coordinates, independent of scrolling, or -1 for a null node, the hidden
// root or a node that is not fully visible. Callers can tell -1 from a real top because tops start
// at 0.
int64_t TBaseDataTree::GetNodeTop(PDataNode Node)
{
    CheckOwnNode(Node);
    if (!Node || Node == FRoot || !GetNodeFullyVisible(Node))
        return -1;
    return int64_t(ShownNodeTop(Node));
}

// Tries three ways from cheap to dear: the sum of totals along the node's path, then a walk from
// the nearest cache entry, then a walk from the first visible row. Node must be shown, otherwise
// the walk passes it by and returns the height of the rows it crossed.
uint64_t TBaseDataTree::ShownNodeTop(PDataNode Node)
{
    uint64_t top = 0;
    if (TotalsPlaceRows() && TopAlongPath(Node, top))
        return top;
    if (!HasState(tsUseCache))
        BuildPendingPositionCache();
    PDataNode run = HasState(tsUseCache) ? FindCacheEntryByNode(Node, top) : nullptr;
    // No cache entry to start from, so counting begins at the first row with a top of 0, whatever
    // the lookup left in the variable.
    if (!run)
        run = GetFirstVisibleNoInit(nullptr, true), top = 0;
    uint64_t rows = 0;
    while (run && run != Node) {
        top += GetNodeHeight(run);
        run = GetNextShownNoInit(run, true);
        ++rows;
    }
    CountWalkSteps(rows);
    return top;
}

// Says whether the nodes' TotalHeight values may be added up to place a row. With variable
// heights, rows may still be unmeasured until the position cache exists; with fixed heights the
// totals can be used at once.
bool TBaseDataTree::TotalsPlaceRows() const
{
    return HasState(tsUseCache) || !(FOptions->MiscOptions() & toVariableNodeHeight);
}

void TBaseDataTree::BuildPendingPositionCache()
{
    // Only a shown tree outside an update keeps a cache, and one the worker is filling right now is left
    // to it (as is one being built here: a row measured on the way may ask for a top).
    if (!FHandle || FUpdateCount || !HasState(tsValidationNeeded) || HasState(tsValidating) ||
        FVisibleCount <= CacheSpacing)
        return;
    StopCacheValidation();
    // Asked again because stopping the worker can change the state; the cache is built here just
    // if it is still wanted.
    if (HasState(tsValidationNeeded))
        BuildPositionCacheHere();
}

// Gives a node's level, whether all its ancestors are visible and expanded, and its top, in one
// climb. The last answer stays in FPathMemo and serves while FShapeChanges and the children-above
// order are the same, so a repeated question, or one about a nearby node, costs little. PathShown
// speaks of the ancestors alone, and Top means something only where TopKnown is set. The returned
// reference holds until the next call.
const TBaseDataTree::TPathFigures& TBaseDataTree::PathFigures(PDataNode Node)
{
    const uint64_t shape = FShapeChanges;
    const bool above = ChildrenAboveOrder(true);
    const bool current = FPathMemo.Shape == shape && FPathMemo.Above == above;
    if (FPathMemo.Node == Node && current)
        return FPathMemo;
    // A copy, because the measuring below can come back into this method and replace FPathMemo. An
    // outdated memo is swapped for an empty one.
    const TPathFigures memo = current ? FPathMemo : TPathFigures{};
    // The parent of the node asked before (a check cascade repaints its rows on its way up): its figures
    // are one level up from those, so a climb up the whole path is not taken again for every level.
    if (memo.Node && memo.Node->Parent == Node && Node != FRoot && memo.PathShown && memo.TopKnown &&
        !above && TotalsPlaceRows()) {
        // With the child's top at 100, earlier visible siblings of 40 in total and a parent row of
        // 20, the parent's top is 100 - 40 - 20 = 40. The walk over the siblings stops after
        // CacheSpacing of them, and then s is not null and the general climb takes over.
        uint64_t before = 0;
        uint32_t siblings = 0;
        PDataNode s = memo.Node->PrevSibling;
        for (; s && siblings <= CacheSpacing; s = s->PrevSibling, ++siblings)
            if (s->States & vsVisible)
                before += s->TotalHeight;
        CountWalkSteps(1);
        if (!s) {
            // The child's row lies below its parent's and the subtrees of its earlier siblings.
            FPathMemo = TPathFigures{Node, shape, above, memo.Level - 1, true, true,
                                     memo.Top - before - Node->NodeHeight};
            return FPathMemo;
        }
    }
    // The top is summed as TopAlongPath sums it (children below their parent only), and only where the
    // totals are exact: a tree of variable heights without its position cache still measures the rows above
    // as it walks them.
    bool topAdded = TotalsPlaceRows() && !above;
    uint64_t top = 0;
    uint32_t siblings = 0;
    unsigned level = 0;
    bool shown = true;
    uint64_t steps = 0;
    for (PDataNode a = Node;; ++steps) {
        // Hidden siblings take up no room and are left out, but they still count against the limit
        // on the walk. Once the limit is passed the sum is dropped, while the climb goes on for
        // the level and the shown state.
        for (PDataNode s = a->PrevSibling; s && topAdded; s = s->PrevSibling) {
            if (++siblings > CacheSpacing)
                topAdded = false;
            else if (s->States & vsVisible)
                top += s->TotalHeight;
        }
        PDataNode p = a->Parent;
        if (p == FRoot)
            break;
        // An ancestor must be both visible and expanded; one that is not hides all that lies below
        // it, so the flag cannot turn true again further up.
        shown = shown && (p->States & (vsExpanded | vsVisible)) == (vsExpanded | vsVisible);
        // The climb has met the node asked last, whose figures cover the rest of the way. If that
        // node has level 2, top 60 and height 20, a child with 40 pixels of earlier siblings gets
        // level 3 and top 40 + 20 + 60 = 120.
        if (p == memo.Node) {
            level += memo.Level + 1;
            shown = shown && memo.PathShown;
            topAdded = topAdded && memo.TopKnown;
            top += p->NodeHeight + memo.Top;
            break;
        }
        ++level;
        top += p->NodeHeight;
        a = p;
    }
    CountWalkSteps(steps);
    TPathFigures figures{Node, shape, above, level, shown, false, 0};
    // A node that is hidden or lies below a collapsed one has no top, so none is looked for and
    // TopKnown stays false.
    if (shown && (Node->States & vsVisible)) {
        figures.Top = topAdded ? top : ShownNodeTop(Node);
        figures.TopKnown = true;
    }
    // Measuring rows on the way may have changed the tree: then the figures serve this call only.
    if (FShapeChanges != shape)
        figures.Shape = 0;
    FPathMemo = figures;
    return FPathMemo;
}

// Top is written on success alone, so after false the caller's variable is as it was. Node must be
// shown and the totals must be exact, which TotalsPlaceRows tells.
bool TBaseDataTree::TopAlongPath(PDataNode Node, uint64_t& Top)
{
    // Every node's total height holds its own row and, when it is expanded, its shown subtree: the rows
    // before a shown node are its ancestors' earlier siblings with their subtrees, plus the ancestors' own
    // rows (or, children above, the node's own children instead). A long run of earlier siblings is the
    // cache's work: past as many as a cache lookup walks, the path gives up.
    bool above = ChildrenAboveOrder(true);
    uint64_t top = above ? Node->TotalHeight - Node->NodeHeight : 0;
    uint32_t siblings = 0;
    uint64_t steps = 0;
    // Example with children below: the node has one earlier sibling of 20, its parent's row is 20
    // high, and the parent has an earlier sibling whose subtree totals 60. The sum is 20 + 60 + 20
    // = 100. The node's own height is not part of it.
    for (PDataNode a = Node; a != FRoot; a = a->Parent, ++steps) {
        for (PDataNode s = a->PrevSibling; s; s = s->PrevSibling) {
            if (++siblings > CacheSpacing)
                return false;
            if (s->States & vsVisible)
                top += s->TotalHeight;
        }
        if (!above && a != Node)
            top += a->NodeHeight;
    }
    CountWalkSteps(steps);
    Top = top;
    return true;
}

// ============================================================================================== invalidation

TRect TBaseDataTree::InvalidateNode(PDataNode Node)
{
    // Nothing is invalidated during an update, without a window, or for the hidden root, and the
    // empty rectangle returned says so. A derived class can use the result to learn which area was
    // marked.
    CheckOwnNode(Node);
    TRect r;
    if (FUpdateCount || !FHandle || !Node || Node == FRoot)
        return r;
    r = GetDisplayRect(Node, NoColumn, false);
    InvalidateRect(FHandle, &r, FALSE);
    return r;
}

// Count is kept by the caller for one run over many nodes and must start at 0. Calls 1 to 32 mark
// their own rows, call 33 marks the whole window, and from then on the raised update count makes
// InvalidateNode return before it looks for a rectangle.
void TBaseDataTree::InvalidateNodeOfMany(PDataNode Node, int& Count)
{
    CheckOwnNode(Node);
    // Enough for the rows of a window; beyond, one repaint of the window is cheaper than finding rows.
    constexpr int RowsFoundOneByOne = 32;
    if (++Count <= RowsFoundOneByOne) {
        InvalidateNode(Node);
        return;
    }
    if (Count == RowsFoundOneByOne + 1)
        Invalidate();
    // Inside an update a node's row is not looked for; a derived tree still forgets its measurements.
    TDirectUpdate quiet(FUpdateCount);
    InvalidateNode(Node);
}

// A null node stands for the whole tree. The recursive form creates children as it goes, so it can
// initialize a whole subtree; the flat form touches just the direct children that already exist.
void TBaseDataTree::InvalidateChildren(PDataNode Node, bool Recursive)
{
    CheckOwnNode(Node);
    PDataNode top = Node ? Node : FRoot;
    int count = 0;
    if (Node) {
        InitIfNeeded(Node);
        InvalidateNodeOfMany(Node, count);
        InitChildrenIfNeeded(Node);
    }
    if (!Recursive) {
        for (PDataNode run = top->FirstChild; run; run = run->NextSibling)
            InvalidateNodeOfMany(run, count);
        return;
    }
    // A node's children are initialized before the walk moves on, since NextInSubtree can go down
    // only into children that are there.
    for (PDataNode run = top->FirstChild; run; run = NextInSubtree(run, top)) {
        InitIfNeeded(run);
        InvalidateNodeOfMany(run, count);
        InitChildrenIfNeeded(run);
    }
}

void TBaseDataTree::InvalidateColumn(TColumnIndex Column)
{
    if (FUpdateCount || !FHandle || !FHeader->Columns().IsValidColumn(Column))
        return;
    TRect r = ClientRect();
    int left, right;
    FHeader->Columns().GetColumnBounds(Column, left, right);
    r.left = left - FEffectiveOffsetX;
    r.right = right - FEffectiveOffsetX;
    InvalidateRect(FHandle, &r, FALSE);
}

void TBaseDataTree::InvalidateToBottom(PDataNode Node)
{
    CheckOwnNode(Node);
    if (FUpdateCount || !FHandle)
        return;
    // Without a node, or with the hidden root, everything is below, so the whole window is marked.
    if (!Node || Node == FRoot) {
        Invalidate();
        return;
    }
    // A node that is hidden or not yet initialized has no row on screen to start from. One below a
    // collapsed ancestor gets past this test, but its display rectangle is empty and has no width,
    // so nothing is marked for it either.
    if ((Node->States & (vsInitialized | vsVisible)) != (vsInitialized | vsVisible))
        return;
    TRect r = GetDisplayRect(Node, NoColumn, false);
    // A row that starts below the client area has nothing visible under it.
    if (r.top >= ClientHeight())
        return;
    if ((FOptions->PaintOptions() & toChildrenAbove) && (Node->States & vsExpanded))
        r.top = SaturatedInt(int64_t(r.top) - Node->NodeHeight - int64_t(Node->TotalHeight));
    r.bottom = ClientHeight();
    InvalidateRect(FHandle, &r, FALSE);
}

void TBaseDataTree::RepaintNode(PDataNode Node)
{
    CheckOwnNode(Node);
    if (!Node || Node == FRoot || !FHandle)
        return;
    TRect r = GetDisplayRect(Node, NoColumn, false);
    RedrawWindow(FHandle, &r, nullptr,
                 RDW_INVALIDATE | RDW_VALIDATE | RDW_NOERASE | RDW_NOCHILDREN | RDW_UPDATENOW);
}

// The base class knows no text: it hands back an empty rectangle and an empty string, and the
// tree's own font if the caller passed one to fill.
void TBaseDataTree::GetTextInfo(PDataNode, TColumnIndex, TFont* AFont, TRect& R, String& Text)
{
    R = TRect();
    Text.clear();
    if (AFont)
        AFont->Assign(Font());
}

// Without a handler a cell counts as empty. PaintRows asks this for right-to-left cells, where an
// empty cell gets no vertical grid line.
bool TBaseDataTree::ColumnIsEmpty(PDataNode Node, TColumnIndex Column)
{
    bool isEmpty = true;
    if (OnGetCellIsEmpty)
        Fire(OnGetCellIsEmpty, this, Node, Column, isEmpty);
    return isEmpty;
}

// PaintRows depends on NextNonEmpty being set here to find the column that follows. The base
// version leaves the cell rectangle alone and names the next visible column.
void TBaseDataTree::AdjustPaintCellRect(TVTPaintInfo& PaintInfo, TColumnIndex& NextNonEmpty)
{
    NextNonEmpty = FHeader->Columns().GetNextVisibleColumn(PaintInfo.Column);
}

// ============================================================================================== font changes

void TBaseDataTree::RedirectFontChange(TCanvas* Canvas)
{
    // A second redirection would save the tree's own handler as the old one, and HandleFontChange
    // would then call itself without end.
    if (FFontRedirected)
        return;
    FOldFontChange = Canvas->Font()->OnChange;
    Canvas->Font()->OnChange = [this](TObject* Sender) { HandleFontChange(Sender); };
    FFontRedirected = true;
}

// Notes that the font was touched, then passes the event on to the handler that RedirectFontChange
// put aside, so the canvas still hears of its own change.
void TBaseDataTree::HandleFontChange(TObject* Sender)
{
    FFontChanged = true;
    THandlerEntry::Call(FOldFontChange, Sender);
}

// Must get the same canvas as RedirectFontChange. Calling it without a redirection does nothing.
// FFontChanged keeps its value, so it can still be read afterwards.
void TBaseDataTree::RestoreFontChange(TCanvas* Canvas)
{
    if (!FFontRedirected)
        return;
    Canvas->Font()->OnChange = FOldFontChange;
    FOldFontChange = nullptr;
    FFontRedirected = false;
}

// ============================================================================================== frame

void TBaseDataTree::SetBevelKind(TBevelKind Value)
{
    // Bevel and border belong to the window's frame, so a new value has the window created again.
    // Setting the present value is filtered out, which spares that cost.
    if (Value != FBevelKind) {
        FBevelKind = Value;
        RecreateWnd();
    }
}

void TBaseDataTree::SetBevelInner(TBevelCut Value)
{
    if (Value != FBevelInner) {
        FBevelInner = Value;
        RecreateWnd();
    }
}

void TBaseDataTree::SetBevelOuter(TBevelCut Value)
{
    if (Value != FBevelOuter) {
        FBevelOuter = Value;
        RecreateWnd();
    }
}

void TBaseDataTree::SetBevelEdges(TBevelEdges Value)
{
    if (Value != FBevelEdges) {
        FBevelEdges = Value;
        RecreateWnd();
    }
}

void TBaseDataTree::SetBevelWidth(int Value)
{
    if (Value != FBevelWidth) {
        FBevelWidth = Value;
        RecreateWnd();
    }
}

void TBaseDataTree::SetBorderWidth(int Value)
{
    if (Value != FBorderWidth) {
        FBorderWidth = Value;
        RecreateWnd();
    }
}

// Gives the frame that the window styles call for, as negative numbers, so that InflateRect with
// them shrinks a window rectangle to what lies inside the frame. A client edge of 2 pixels gives
// -2, -2. Without a window both are 0. Bevel and border width are not included.
TSize TBaseDataTree::GetBorderDimensions()
{
    TSize result;
    LONG_PTR style = FHandle ? GetWindowLongPtrW(FHandle, GWL_STYLE) : 0;
    LONG_PTR exStyle = FHandle ? GetWindowLongPtrW(FHandle, GWL_EXSTYLE) : 0;
    if (style & WS_BORDER)
        result.cx -= 1, result.cy -= 1;
    if (style & WS_THICKFRAME)
        result.cx -= GetSystemMetrics(SM_CXDLGFRAME), result.cy -= GetSystemMetrics(SM_CYDLGFRAME);
    if (exStyle & WS_EX_CLIENTEDGE)
        result.cx -= GetSystemMetrics(SM_CXEDGE), result.cy -= GetSystemMetrics(SM_CYEDGE);
    return result;
}

// Works in window coordinates from the outside in: past the style's frame, then the bevel, then
// the border band. The DC must therefore be one for the whole window, as in WMNCPaint.
void TBaseDataTree::PaintBorder(HDC DC)
{
    if (FBevelKind == bkNone && FBorderWidth == 0)
        return;
    TSize border = GetBorderDimensions();
    TRect rc(0, 0, Width(), Height());
    InflateRect(&rc, border.cx, border.cy);
    TRect whole = rc;
    if (FBevelKind != bkNone) {
        // A cut that is neither lowered nor raised draws no line, but unless it is bvNone it still
        // takes its width below.
        auto cut = [](TBevelCut Cut, UINT Lowered, UINT Raised) {
            return Cut == bvLowered ? Lowered : Cut == bvRaised ? Raised : 0u;
        };
        UINT edge = cut(FBevelInner, BDR_SUNKENINNER, BDR_RAISEDINNER) |
                    cut(FBevelOuter, BDR_SUNKENOUTER, BDR_RAISEDOUTER);
        UINT flags = (FBevelEdges & beLeft ? BF_LEFT : 0) | (FBevelEdges & beTop ? BF_TOP : 0) |
                     (FBevelEdges & beRight ? BF_RIGHT : 0) | (FBevelEdges & beBottom ? BF_BOTTOM : 0);
        if (FBevelKind == bkSoft)
            flags |= BF_SOFT;
        else if (FBevelKind == bkFlat)
            flags |= BF_FLAT;
        DrawEdge(DC, &rc, edge, flags);
        // Inner and outer cut each take FBevelWidth: with both present and a width of 1, the
        // rectangle moves in by 2 on the edges that are switched on.
        int w = (FBevelInner != bvNone ? FBevelWidth : 0) + (FBevelOuter != bvNone ? FBevelWidth : 0);
        if (FBevelEdges & beLeft)
            rc.left += w;
        if (FBevelEdges & beTop)
            rc.top += w;
        if (FBevelEdges & beRight)
            rc.right -= w;
        if (FBevelEdges & beBottom)
            rc.bottom -= w;
    }
    // Only the band of the border width inside the bevel takes the border colour.
    int saved = SaveDC(DC);
    IntersectClipRect(DC, rc.left, rc.top, rc.right, rc.bottom);
    // The inner part is cut out of the clip region, so the fill reaches just the ring between the
    // two rectangles. With a border width of 3 and a rectangle of 100 by 50, the part from 3, 3 to
    // 97, 47 is left out. With a width of 0 both rectangles are equal and nothing is filled.
    InflateRect(&rc, -FBorderWidth, -FBorderWidth);
    ExcludeClipRect(DC, rc.left, rc.top, rc.right, rc.bottom);
    HBRUSH brush = CreateSolidBrush(ColorToColorRef(FColors->BorderColor()));
    FillRect(DC, &whole, brush);
    DeleteObject(brush);
    RestoreDC(DC, saved);
}

// Paints the non-client area in steps: the system's part, then header and border into a window DC,
// and the themed edge last so that it lies on top. A region value of 1 means that the whole window
// is to be painted.
void TBaseDataTree::WMNCPaint(TMessage& Message)
{
    HRGN messageRegion = reinterpret_cast<HRGN>(Message.WParam);
    bool themed = HasState(tsUseThemes) && (GetWindowLongPtrW(FHandle, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    if (themed) {
        RECT wr;
        GetWindowRect(FHandle, &wr);
        // The client edge is taken out of the region before the system paints, so that it does not
        // draw its classic edge there first; PaintThemedBorder fills that edge at the end.
        InflateRect(&wr, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
        HRGN region = CreateRectRgnIndirect(&wr);
        if (messageRegion != reinterpret_cast<HRGN>(1))
            CombineRgn(region, region, messageRegion, RGN_AND);
        DefWindowProcW(FHandle, Message.Msg, reinterpret_cast<WPARAM>(region), 0);
        DeleteObject(region);
    } else
        DefaultHandler(Message);
    DWORD flags = DCX_WINDOW | DCX_CACHE | DCX_CLIPSIBLINGS | DCX_VALIDATE;
    HRGN clip = nullptr;
    if (messageRegion != reinterpret_cast<HRGN>(1) && messageRegion) {
        // The DC takes ownership of the region it intersects with: it gets a copy.
        clip = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(clip, messageRegion, nullptr, RGN_COPY);
        flags |= DCX_INTERSECTRGN;
    }
    if (HDC dc = GetDCEx(FHandle, clip, flags)) {
        if (FHeader->Options() & hoVisible)
            PaintHeader(dc, FHeaderRect, -FEffectiveOffsetX);
        PaintBorder(dc);
        // When GetDCEx succeeds the region belongs to the system and must not be deleted here.
        // When it fails the copy is still ours, which is why the other branch deletes it.
        ReleaseDC(FHandle, dc);
    } else if (clip)
        DeleteObject(clip);
    if (themed)
        PaintThemedBorder();
    Message.Result = 0;
}

void TBaseDataTree::PaintHeader(HDC DC, const TRect& R, int DX)
{
    FHeader->Columns().PaintHeader(DC, R, DX);
}

void TBaseDataTree::DoHeaderDrawQueryElements(THeaderPaintInfo& PaintInfo, THeaderPaintElements& Elements)
{
    if (OnHeaderDrawQueryElements)
        Fire(OnHeaderDrawQueryElements, FHeader.get(), PaintInfo, Elements);
}

void TBaseDataTree::DoAdvancedHeaderDraw(THeaderPaintInfo& PaintInfo, THeaderPaintElements Elements)
{
    if (OnAdvancedHeaderDraw)
        Fire(OnAdvancedHeaderDraw, FHeader.get(), PaintInfo, Elements);
}

void TBaseDataTree::DoHeaderDraw(TCanvas* Canvas, TDataTreeColumn* Column, const TRect& R, bool Hover,
                                 bool Pressed, TVTDropMarkMode DropMark)
{
    if (OnHeaderDraw)
        Fire(OnHeaderDraw, FHeader.get(), Canvas, Column, R, Hover, Pressed, DropMark);
}

// The header lies outside the client area, so it is drawn here, before the default handling deals
// with the rest of the request. With PRF_CHECKVISIBLE set and the window hidden, it is left out.
void TBaseDataTree::WMPrint(TMessage& Message)
{
    if (!((Message.LParam & PRF_CHECKVISIBLE) && !IsWindowVisible(FHandle)) &&
        (FHeader->Options() & hoVisible))
        PaintHeader(reinterpret_cast<HDC>(Message.WParam), FHeaderRect, -FEffectiveOffsetX);
    DefaultHandler(Message);
}

// Button pictures made for the old theme are dropped first. After that tsUseThemes follows the new
// situation: it is set just when the system has themes active and the tree's options ask for them.
void TBaseDataTree::WMThemeChanged(TMessage& Message)
{
    DefaultHandler(Message);
    ForgetSharedButtonPictures();
    if (ThemesEnabled() && (FOptions->PaintOptions() & toThemeAware))
        DoStateChange(TS(tsUseThemes));
    else
        DoStateChange(0, TS(tsUseThemes));
    RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_VALIDATE | RDW_FRAME);
}

void TBaseDataTree::CMColorChanged(TMessage& Message)
{
    TCustomControl::CMColorChanged(Message);
    if (ComponentState() & csLoading)
        return;
    // Made again because the button pictures depend on the colours of the tree. While loading,
    // this is skipped altogether.
    PrepareButtonBitmaps(true, false);
    if (FHandle)
        Invalidate();
}

void TBaseDataTree::CMFontChanged(TMessage& Message)
{
    TCustomControl::CMFontChanged(Message);
    if (!(ComponentState() & csLoading)) {
        PrepareButtonBitmaps(true, false);
        if (FHandle)
            Invalidate();
    }
    // The header seam follows the parent font with its own message handling.
}

void TBaseDataTree::CMSysColorChange(TMessage& Message)
{
    TCustomControl::CMSysColorChange(Message);
    // The system check images are drawn by the frame controls of the moment they were made, and the
    // picture strips are not carried: nothing to reload here. The buttons take the new colours.
    PrepareButtonBitmaps(true, false);
}

// RDW_FRAME includes the non-client area: the themed edge has a disabled look of its own, which
// PaintThemedBorder picks by Enabled().
void TBaseDataTree::CMEnabledChanged(TMessage& Message)
{
    TCustomControl::CMEnabledChanged(Message);
    if (FHandle)
        RedrawWindow(FHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_NOCHILDREN | RDW_FRAME);
}

void TBaseDataTree::PaintThemedBorder()
{
    HTHEME theme = OpenThemeData(FHandle, L"EDIT");
    if (!theme)
        return;
    HDC dc = GetWindowDC(FHandle);
    RECT wr, cr;
    GetWindowRect(FHandle, &wr);
    // A window DC has its origin at the window's top left corner, so the screen rectangle is moved
    // to 0, 0 before anything is drawn with it.
    OffsetRect(&wr, -wr.left, -wr.top);
    // Only the edge: the client area and the header keep their own pixels.
    cr = wr;
    InflateRect(&cr, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
    ExcludeClipRect(dc, cr.left, cr.top, cr.right, cr.bottom);
    constexpr int EP_EDITTEXT_PART = 1, ETS_NORMAL_STATE = 1, ETS_DISABLED_STATE = 4;
    DrawThemeBackground(theme, dc, EP_EDITTEXT_PART, Enabled() ? ETS_NORMAL_STATE : ETS_DISABLED_STATE, &wr,
                        nullptr);
    ReleaseDC(FHandle, dc);
    CloseThemeData(theme);
}

// Leaves an empty rectangle when there is no window or the header is switched off; other code
// reads its width without asking again. The border values are negative: with an edge of 2, a
// window 300 wide and a header 20 high, the result is 2, 2 to 298, 22.
void TBaseDataTree::UpdateHeaderRect()
{
    FHeaderRect = TRect();
    if (!FHandle || !(FHeader->Options() & hoVisible))
        return;
    // Window coordinates: inside the frame, above the client area.
    TSize border = GetBorderDimensions();
    RECT wr;
    GetWindowRect(FHandle, &wr);
    FHeaderRect =
        TRect(-border.cx, -border.cy, wr.right - wr.left + border.cx, -border.cy + FHeader->Height());
}

// ============================================================================================== painting

namespace {

constexpr TVTInternalPaintOptions WindowPaintOptions =
    poBackground | poColumnColor | poDrawFocusRect | poDrawSelection | poDrawDropMark | poGridLines;
// The same as for the window, except that columns do not fill their cells with their own colour.
constexpr TVTInternalPaintOptions PrintClientPaintOptions = WindowPaintOptions & ~poColumnColor;

// Theme states of a tree item.
constexpr int TVP_TREEITEM_PART = 1;
constexpr int TREIS_HOT = 2, TREIS_SELECTED = 3, TREIS_SELECTEDNOTFOCUS = 5, TREIS_HOTSELECTED = 6;

// A selection rectangle can be drawn upwards or to the left, which leaves its corners swapped.
// Intersecting and testing for emptiness need them in order.
TRect Normalized(const TRect& R)
{
    return TRect(std::min(R.left, R.right), std::min(R.top, R.bottom), std::max(R.left, R.right),
                 std::max(R.top, R.bottom));
}

TAlignment Mirrored(TAlignment A)
{
    return A == taLeftJustify ? taRightJustify : A == taRightJustify ? taLeftJustify : A;
}

void FillColor(TCanvas* Canvas, const TRect& R, TColor Color)
{
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(Color);
    Canvas->FillRect(R);
}

} // namespace

void TBaseDataTree::SetBackground(TPicture* Value)
{
    FBackground->Assign(Value);
    Invalidate();
}

void TBaseDataTree::SetBackgroundOffset(int Index, int Value)
{
    // Index 0 means the horizontal offset, and any other value the vertical one.
    int& field = Index == 0 ? FBackgroundOffsetX : FBackgroundOffsetY;
    if (field == Value)
        return;
    field = Value;
    Invalidate();
}

void TBaseDataTree::SetDropTarget(PDataNode Node, TVTDropMode Mode)
{
    CheckOwnNode(Node);
    // The hidden root is stored as no target, so painting can compare node pointers without a
    // special case.
    FDropTargetNode = Node == FRoot ? nullptr : Node;
    FLastDropMode = Mode;
    Invalidate();
}

void TBaseDataTree::DoBeforePaint(TCanvas* Canvas)
{
    if (OnBeforePaint)
        Fire(OnBeforePaint, this, Canvas);
}

// True means that the handler has drawn the row itself. PaintRows then skips erasing, cells and
// the after-paint event for that row, but still copies the buffer to the target.
bool TBaseDataTree::DoBeforeItemPaint(TCanvas* Canvas, PDataNode Node, const TRect& ItemRect)
{
    bool customDraw = false;
    if (OnBeforeItemPaint)
        Fire(OnBeforeItemPaint, this, Canvas, Node, ItemRect, customDraw);
    return customDraw;
}

void TBaseDataTree::DoBeforeItemErase(TCanvas* Canvas, PDataNode Node, const TRect& ItemRect, TColor& Color,
                                      TItemEraseAction& EraseAction)
{
    if (OnBeforeItemErase)
        Fire(OnBeforeItemErase, this, Canvas, Node, ItemRect, Color, EraseAction);
}

void TBaseDataTree::DoAfterItemErase(TCanvas* Canvas, PDataNode Node, const TRect& ItemRect)
{
    if (OnAfterItemErase)
        Fire(OnAfterItemErase, this, Canvas, Node, ItemRect);
}

void TBaseDataTree::DoAfterCellPaint(TCanvas* Canvas, PDataNode Node, TColumnIndex Column,
                                     const TRect& CellRect)
{
    if (OnAfterCellPaint)
        Fire(OnAfterCellPaint, this, Canvas, Node, Column, CellRect);
}

void TBaseDataTree::DoAfterItemPaint(TCanvas* Canvas, PDataNode Node, const TRect& ItemRect)
{
    if (OnAfterItemPaint)
        Fire(OnAfterItemPaint, this, Canvas, Node, ItemRect);
}

// True means that the handler has filled the area below the last row, and PaintRows draws no
// background or columns there.
bool TBaseDataTree::DoPaintBackground(TCanvas* Canvas, const TRect& R)
{
    bool handled = false;
    if (OnPaintBackground)
        Fire(OnPaintBackground, this, Canvas, R, handled);
    return handled;
}

void TBaseDataTree::DoAfterPaint(TCanvas* Canvas)
{
    if (OnAfterPaint)
        Fire(OnAfterPaint, this, Canvas);
}

// Gives the distance by which the columns move right so that they end at the right edge. With a
// column range of 200, a header 300 wide and a scroll bar of 17, 217 fits into 300, so the shift
// is 100, or 83 with the scroll bar left out. With a range of 400 it is 17, or 0.
int TBaseDataTree::GetRTLAlignmentShift(bool ExcludeScrollBar)
{
    // A negative height is raised to 0 before the cast, since it would otherwise become a huge
    // unsigned number.
    bool scrollBarVisible = uint64_t(std::max(ClientHeight(), 0)) < FRoot->TotalHeight &&
                            (GetWindowLongPtrW(FHandle, GWL_STYLE) & WS_VSCROLL);
    int result = scrollBarVisible ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    int headerWidth = FHeaderRect.Width();
    if (RangeX() + result <= headerWidth)
        result = headerWidth - RangeX();
    if (ExcludeScrollBar && scrollBarVisible)
        result -= GetSystemMetrics(SM_CXVSCROLL);
    return result;
}

void TBaseDataTree::RestrictPaintArea(TCanvas* Canvas, const TRect& ClipRect, HRGN VisibleRegion)
{
    HDC dc = Canvas->Handle();
    // Selecting the region comes first, as it replaces the old clipping; a null region removes it.
    // The rectangle then narrows whatever is there.
    SelectClipRgn(dc, VisibleRegion);
    // In logical coordinates: a region handed to the DC is taken as unmirrored, so a rectangle turned into
    // device coordinates first would land on the wrong side of a mirrored buffer.
    IntersectClipRect(dc, ClipRect.left, ClipRect.top, ClipRect.right, ClipRect.bottom);
}

void TBaseDataTree::DrawStaticBackground(TBitmap* Source, TCanvas* Target, TPoint Offset, const TRect& R)
{
    FillColor(Target, R, Color());
    TRect picRect = Bounds(FBackgroundOffsetX, FBackgroundOffsetY, Source->Width(), Source->Height());
    TRect areaRect = R;
    areaRect.Offset(Offset.x, Offset.y);
    TRect drawRect;
    if (!IntersectRect(&drawRect, &picRect, &areaRect))
        return;
    HDC dst = Target->Handle(), src = Source->Canvas()->Handle();
    int x = drawRect.left - Offset.x, y = drawRect.top - Offset.y;
    int sx = drawRect.left - picRect.left, sy = drawRect.top - picRect.top;
    if (Source->Transparent()) {
        // Keep the destination where the picture's transparent colour lies, copy the picture elsewhere.
        TransparentBlt(dst, x, y, drawRect.Width(), drawRect.Height(), src, sx, sy, drawRect.Width(),
                       drawRect.Height(), ColorToColorRef(Source->TransparentColor()));
    } else
        BitBlt(dst, x, y, drawRect.Width(), drawRect.Height(), src, sx, sy, SRCCOPY);
}

void TBaseDataTree::DrawTiledBackground(TBitmap* Source, TCanvas* Target, TPoint Offset, TRect R)
{
    int width = Source->Width(), height = Source->Height();
    // A picture without size would divide by zero below and keep the loops from moving on.
    if (width <= 0 || height <= 0)
        return;
    HDC dst = Target->Handle(), src = Source->Canvas()->Handle();
    int sourceY = (R.top + Offset.y + FBackgroundOffsetY) % height;
    // The remainder of a negative number is negative in C++, so it is lifted into the range of the
    // tile.
    if (sourceY < 0)
        sourceY += height;
    while (R.top < R.bottom) {
        int sourceX = (R.left + Offset.x + FBackgroundOffsetX) % width;
        if (sourceX < 0)
            sourceX += width;
        int deltaY = std::min(int(R.bottom - R.top), height - sourceY);
        for (int x = R.left; x < R.right;) {
            BitBlt(dst, x, R.top, std::min(int(R.right) - x, width - sourceX), deltaY, src, sourceX, sourceY,
                   SRCCOPY);
            x += width - sourceX;
            sourceX = 0;
        }
        R.top += height - sourceY;
        sourceY = 0;
    }
}

// Fills one row before its cells are painted. The handler called first chooses the way: eaColor
// takes the colour it set, eaDefault paints background picture, selection or the tree's colour,
// and eaNone draws nothing. A colour changed under eaDefault has no effect, because that branch
// asks for the tree's own colour again.
void TBaseDataTree::EraseNodeBackground(TVTPaintInfo& PaintInfo, bool UseBackground, bool Floating, TRect R)
{
    TItemEraseAction action = eaDefault;
    TColor backColor = Color();
    TPoint offset;
    // A floating row comes with its place in the window but is drawn at the top of a row buffer.
    // Its old top moves into the offset, so that a background picture still lines up with the
    // window, and the rectangle itself starts at 0.
    if (Floating) {
        offset = TPoint(-FEffectiveOffsetX, R.top);
        R.Offset(0, -R.top);
    }
    TCanvas* canvas = PaintInfo.Canvas;
    PDataNode node = PaintInfo.Node;
    DoBeforeItemErase(canvas, node, R, backColor, action);
    switch (action) {
    case eaColor:
        FillColor(canvas, R, backColor);
        break;
    case eaDefault: {
        TVTPaintOptions paint = FOptions->PaintOptions();
        bool explorerLook =
            HasState(tsUseThemes) && (paint & toUseExplorerTheme) && Globals.IsWinVistaOrAbove;
        if (UseBackground) {
            TBitmap* picture = FBackground->Bitmap();
            if (paint & toStaticBackground)
                DrawStaticBackground(picture, canvas, offset, R);
            else
                DrawTiledBackground(picture, canvas, offset, R);
        } else if ((PaintInfo.PaintOptions & poDrawSelection) &&
                   (FOptions->SelectionOptions() & toFullRowSelect) && (node->States & vsSelected) &&
                   !(paint & toUseBlendedSelection) && !explorerLook) {
            // Leaves the last pixel line free for the horizontal grid line.
            if (paint & toShowHorzGridLines)
                --R.bottom;
            bool focusedLook = Focused() || (paint & toPopupMode);
            canvas->Brush()->SetStyle(bsSolid);
            canvas->Brush()->SetColor(focusedLook ? FColors->FocusedSelectionColor()
                                                  : FColors->UnfocusedSelectionColor());
            canvas->Pen()->SetColor(focusedLook ? FColors->FocusedSelectionBorderColor()
                                                : FColors->UnfocusedSelectionBorderColor());
            canvas->RoundRect(R.left, R.top, R.right, R.bottom, int(FSelectionCurveRadius),
                              int(FSelectionCurveRadius));
        } else
            FillColor(canvas, R, Color());
        break;
    }
    case eaNone:
        // The row buffer is used again for row after row, so with nothing drawn here it may still
        // hold the previous row unless a handler fills it.
        break;
    }
    DoAfterItemErase(canvas, node, R);
}

// Lays down everything behind the cell's text and images, in this order: column colour, the
// handler's own drawing, selection or drop target, hot look, focus rectangle. WindowOrgX is the
// left edge of the buffer in column coordinates and MaxWidth is its width in pixels.
void TBaseDataTree::PrepareCell(TVTPaintInfo& PaintInfo, int WindowOrgX, int MaxWidth)
{
    TCanvas* canvas = PaintInfo.Canvas;
    PDataNode node = PaintInfo.Node;
    TVTPaintOptions paint = FOptions->PaintOptions();
    bool fullRow = (FOptions->SelectionOptions() & toFullRowSelect) != 0;
    bool gridExtensions = (FOptions->MiscOptions() & toGridExtensions) != 0;
    bool selected = (node->States & vsSelected) != 0;
    HTHEME theme = nullptr;
    TRect rowRect;
    if (Globals.IsWinVistaOrAbove && HasState(tsUseThemes) && (paint & toUseExplorerTheme) && FHandle) {
        rowRect = TRect(0, PaintInfo.CellRect.top, RangeX(), PaintInfo.CellRect.bottom);
        if (paint & toShowVertGridLines)
            --rowRect.right;
        theme = OpenThemeData(FHandle, L"TREEVIEW");
    }
    // Closes the theme on leaving in any way, including an exception from the cell handler called
    // below.
    struct TCloseTheme {
        HTHEME Theme;
        ~TCloseTheme()
        {
            if (Theme)
                CloseThemeData(Theme);
        }
    } closeTheme{theme};

    if (PaintInfo.PaintOptions & poColumnColor)
        FillColor(canvas, PaintInfo.CellRect,
                  ColumnColorToColor(FHeader->Columns()[PaintInfo.Column].Color()));
    DoBeforeCellPaint(canvas, node, PaintInfo.Column, cpmPaint, PaintInfo.CellRect, PaintInfo.ContentRect);

    TRect inner = PaintInfo.ContentRect;
    // Without grid extensions the highlight covers just the text: the rectangle is cut to
    // NodeWidth on the side that the alignment leaves free. Text wider than the cell leaves it as
    // it is.
    if (!gridExtensions) {
        int w = PaintInfo.NodeWidth;
        switch (PaintInfo.Alignment) {
        case taLeftJustify:
            if (inner.left + w < inner.right)
                inner.right = inner.left + w;
            break;
        case taRightJustify:
            if (w < inner.Width())
                inner.left = inner.right - w;
            break;
        case taCenter:
            if (w < inner.Width()) {
                inner.left = (inner.left + inner.right - w) / 2;
                inner.right = inner.left + w;
            }
            break;
        }
    }
    auto drawThemedItem = [&](int State) {
        // For a full row the shape is laid out over the whole row and clipped to this cell. The
        // neighbouring cells draw their own parts of the same shape, so it looks like one piece
        // without borders between the columns.
        TRect r = (gridExtensions || fullRow) ? rowRect : inner;
        RECT clip = PaintInfo.CellRect;
        DrawThemeBackground(theme, canvas->Handle(), TVP_TREEITEM_PART, State, &r, &clip);
    };
    auto blendSelection = [&](TColor Color) {
        TRect r = inner;
        // A cell handler may have widened the content past its row: blend only within the cell's rows.
        r.top = std::max(r.top, PaintInfo.CellRect.top);
        r.bottom = std::min(r.bottom, PaintInfo.CellRect.bottom);
        // The blending works on buffer pixels, not on the DC's shifted coordinates. With a window
        // origin of 150 and a buffer 300 wide, content from 140 to 200 becomes -10 to 50 and is
        // then cut to 0 to 50, so no pixel outside the bitmap is touched.
        r.Offset(-WindowOrgX, 0);
        r.left = std::max<LONG>(r.left, 0);
        r.right = std::min<LONG>(r.right, MaxWidth);
        AlphaBlendRect(nullptr, canvas->Handle(), r, POINT{0, 0}, abmMasterAlphaAndColor,
                       FSelectionBlendFactor, int(ColorToColorRef(Color)));
    };
    auto roundRect = [&](const TRect& R) {
        canvas->RoundRect(R.left, R.top, R.right, R.bottom, int(FSelectionCurveRadius),
                          int(FSelectionCurveRadius));
    };
    bool blended = Globals.MMXAvailable && (paint & toUseBlendedSelection);
    bool hotDraws = theme && (paint & toHotTrack) && node == FCurrentHotNode &&
                    (PaintInfo.Column == FCurrentHotColumn || fullRow);

    if ((PaintInfo.Column == FFocusedColumn || fullRow) && (PaintInfo.PaintOptions & poDrawSelection)) {
        canvas->Brush()->SetStyle(bsSolid);
        if (node == FDropTargetNode) {
            // A drop onto the node itself, or any drop on a selected node, gives the drop colours.
            // A drop above or below an unselected node leaves the row plain, because PaintDropMark
            // shows the place there.
            if (FLastDropMode == dmOnNode || selected) {
                canvas->Brush()->SetColor(FColors->DropTargetColor());
                canvas->Pen()->SetColor(FColors->DropTargetBorderColor());
                if (gridExtensions || fullRow)
                    inner = PaintInfo.CellRect;
                if (!inner.IsEmpty()) {
                    if (blended)
                        blendSelection(FColors->DropTargetColor());
                    else
                        roundRect(inner);
                }
            } else
                canvas->Brush()->SetStyle(bsClear);
        } else if (selected) {
            bool focusedLook = Focused() || (paint & toPopupMode);
            TColor brush =
                focusedLook ? FColors->FocusedSelectionColor() : FColors->UnfocusedSelectionColor();
            canvas->Brush()->SetColor(brush);
            canvas->Pen()->SetColor(focusedLook ? FColors->FocusedSelectionBorderColor()
                                                : FColors->UnfocusedSelectionBorderColor());
            if (gridExtensions || fullRow)
                inner = PaintInfo.CellRect;
            if (!inner.IsEmpty()) {
                if (theme) {
                    // When the mouse is over this item too, one combined hot and selected picture
                    // is drawn below in place of this one.
                    if (!hotDraws)
                        drawThemedItem(Focused() ? TREIS_SELECTED : TREIS_SELECTEDNOTFOCUS);
                } else if (blended)
                    blendSelection(brush);
                else
                    roundRect(inner);
            }
        }
    }
    if (hotDraws)
        drawThemedItem(selected && !(paint & toAlwaysHideSelection) ? TREIS_HOTSELECTED : TREIS_HOT);

    bool extendedFocus = (FOptions->SelectionOptions() & toExtendedFocus) != 0;
    if ((PaintInfo.Column == FFocusedColumn || fullRow) && (PaintInfo.PaintOptions & poDrawFocusRect) &&
        (Focused() || (paint & toPopupMode)) && node == FFocusedNode &&
        (PaintInfo.Column == FFocusedColumn || (!extendedFocus && fullRow && theme))) {
        // With a themed full row the frame is that of the whole row, and the clipping to the
        // current cell lets just the cell's share show. Otherwise it surrounds the cell or the
        // text.
        TRect focusRect = (!extendedFocus && fullRow && theme) ? rowRect
                          : gridExtensions                     ? PaintInfo.CellRect
                                                               : inner;
        if (theme)
            InflateRect(&focusRect, -1, -1);
        HDC dc = canvas->Handle();
        // DrawFocusRect combines its dots with the pixels below by XOR. White and black give the
        // full pattern whatever colours were set before, and the old ones are put back afterwards.
        COLORREF oldText = SetTextColor(dc, RGB(255, 255, 255)), oldBack = SetBkColor(dc, RGB(0, 0, 0));
        DrawFocusRect(dc, &focusRect);
        SetTextColor(dc, oldText);
        SetBkColor(dc, oldBack);
    }
}

void TBaseDataTree::PaintDropMark(TCanvas* Canvas, PDataNode, const TRect& R)
{
    if (FLastDropMode != dmAbove && FLastDropMode != dmBelow)
        return;
    TPenStyle oldPen = Canvas->Pen()->Style();
    TColor oldBrush = Canvas->Brush()->Color();
    Canvas->Pen()->SetStyle(psClear);
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(FColors->DropMarkColor());
    int l = R.left, t = R.top, r = R.right, b = R.bottom;
    // A flat bar at the row's edge, two pixels thick, whose ends widen into small triangles
    // pointing into the row. The pen is clear, so the brush colour alone forms the shape.
    if (FLastDropMode == dmAbove)
        Canvas->Polygon({TPoint(l + 2, t), TPoint(r - 2, t), TPoint(r - 2, t + 6), TPoint(r - 6, t + 2),
                         TPoint(l + 6, t + 2), TPoint(l + 2, t + 6)});
    else
        Canvas->Polygon({TPoint(l + 2, b - 1), TPoint(r - 2, b - 1), TPoint(r - 2, b - 8),
                         TPoint(r - 7, b - 3), TPoint(l + 7, b - 3), TPoint(l + 2, b - 8)});
    Canvas->Pen()->SetStyle(oldPen);
    Canvas->Brush()->SetColor(oldBrush);
}

void TBaseDataTree::PaintSelectionRectangle(TCanvas* Target, int WindowOrgX, const TRect& SelectionRect,
                                            TRect TargetRect)
{
    // Blends when the tree asks for it or uses themes and the fast blending is available;
    // otherwise a dotted focus rectangle is drawn.
    if ((FDrawSelectionMode == smBlendedRectangle || HasState(tsUseThemes)) && Globals.MMXAvailable) {
        // The row's rectangle comes in buffer pixels and the selection in column coordinates. With
        // an origin of 100, 0 to 300 becomes 100 to 400, which meets a selection from 50 to 150 in
        // 100 to 150; moved back, the blend covers pixels 0 to 50.
        TargetRect.Offset(WindowOrgX, 0);
        TRect normal = Normalized(SelectionRect), blendRect;
        if (!IntersectRect(&blendRect, &normal, &TargetRect))
            return;
        blendRect.Offset(-WindowOrgX, 0);
        AlphaBlendRect(nullptr, Target->Handle(), blendRect, POINT{0, 0}, abmMasterAlphaAndColor,
                       FSelectionBlendFactor, int(ColorToColorRef(FColors->SelectionRectangleBlendColor())));
        Target->Brush()->SetStyle(bsSolid);
        Target->Brush()->SetColor(FColors->SelectionRectangleBorderColor());
        Target->FrameRect(SelectionRect);
        return;
    }
    HDC dc = Target->Handle();
    COLORREF oldText = SetTextColor(dc, RGB(255, 255, 255)), oldBack = SetBkColor(dc, RGB(0, 0, 0));
    RECT r = SelectionRect;
    DrawFocusRect(dc, &r);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
}

void TBaseDataTree::PaintTreeAt(TCanvas* TargetCanvas, TRect Window, int64_t OriginY, TPoint Target,
                                TVTInternalPaintOptions PaintOptions, TPixelFormat PixelFormat)
{
    // Painting can be asked for again from inside a handler. The inner request returns without
    // drawing, since the outer one is still using the tree.
    if (HasState(tsPainting))
        return;
    TWalkGuard walk(*this);
    DoStateChange(TS(tsPainting));
    try {
        PaintRows(TargetCanvas, Window, OriginY, Target, PaintOptions, PixelFormat);
    } catch (...) {
        // The painting's own error is the one the caller hears of; the closing event still runs.
        try {
            DoAfterPaint(TargetCanvas);
        } catch (...) {
        }
        DoStateChange(0, TS(tsPainting));
        throw;
    }
    // Clears the state once the closing event has run, even if that event throws. Without this,
    // tsPainting would stay set and the test at the top would turn every later painting away.
    struct TLeave {
        TBaseDataTree* Tree;
        ~TLeave() { Tree->DoStateChange(0, TS(tsPainting)); }
    } leave{this};
    DoAfterPaint(TargetCanvas);
}

// Window is the area wanted in column coordinates, with its top relative to OriginY, and Target is
// the place of its top left corner on the canvas. Rows are painted from the first one touched
// until the target's bottom is reached; whatever is left below the last row is then filled in one
// go.
void TBaseDataTree::PaintRows(TCanvas* TargetCanvas, TRect Window, int64_t OriginY, TPoint Target,
                              TVTInternalPaintOptions PaintOptions, TPixelFormat PixelFormat)
{
    DoBeforePaint(TargetCanvas);
    TVTPaintOptions paint = FOptions->PaintOptions();
    TDataTreeColumns& columns = FHeader->Columns();
    HDC targetDC = TargetCanvas->Handle();

    TBitmap buffer;
    bool need32 = Globals.MMXAvailable && (FDrawSelectionMode == smBlendedRectangle ||
                                           HasState(tsUseThemes) || (paint & toUseBlendedSelection));
    // Alpha blending needs 32 bits per pixel, so this format wins over the one the caller asked
    // for.
    buffer.SetPixelFormat(need32 ? pf32bit : PixelFormat);
    TVTPaintInfo pi;
    pi.Canvas = buffer.Canvas();

    TRect selectionRect = Normalized(FNewSelRect);
    bool drawSelectionRect = HasState(tsDrawSelecting) && !selectionRect.IsEmpty();
    int maxRight = std::max(ClientWidth(), RangeX());
    TRect r(0, 0, maxRight, 0);
    int bufferWidth = Window.Width();
    bool useBackground = (paint & toShowBackground) && dynamic_cast<TBitmap*>(FBackground->Graphic()) &&
                         (PaintOptions & poBackground);
    bool showImages = FImages != nullptr, showStateImages = FStateImages != nullptr;
    TCustomImageList* checkImages = (FOptions->MiscOptions() & toCheckSupport) ? CheckImages() : nullptr;
    bool showCheckImages = checkImages != nullptr;
    bool useColumns = FHeader->HasColumns();
    bool fixedIndent = (paint & toFixedIndent) != 0;
    // Hidden selection and focus are handled once, by taking their options away, so that the cell
    // code needs no tests of its own for them.
    if ((paint & toAlwaysHideSelection) || (!Focused() && (paint & toHideSelection)))
        PaintOptions &= ~poDrawSelection;
    if (paint & toHideFocusRect)
        PaintOptions &= ~poDrawFocusRect;

    int64_t windowTop = OriginY + Window.top;
    int64_t nodeTop = 0;
    // Finds the row under the window's top and where that row starts. Without a row, the start is
    // put at the window's top, so the loop is skipped and the whole window counts as the area
    // below the rows.
    PDataNode node = GetNodeAt(0, windowTop, false, nodeTop);
    if (!node)
        nodeTop = windowTop;
    if (drawSelectionRect)
        selectionRect.Offset(0, SaturatedInt(FSelRectOriginY - nodeTop));
    int maximumRight = Target.x + Window.Width(), maximumBottom = Target.y + Window.Height();
    // The first row may start above the window: with the window's top at 110 and the row's at 100,
    // it is drawn 10 pixels above the target's top.
    int firstTop = Target.y - int(windowTop - nodeTop);
    TRect targetRect(Target.x, firstTop, maximumRight, firstTop);
    TColumnIndex firstColumn = InvalidColumn;
    // Halves go to the even neighbour, the default rounding of the floating-point unit.
    int baseButtonX = node ? int(std::nearbyint((int(FIndent) - ButtonPictures().Plus.Width()) / 2.0)) : 0;

    HDC dc = nullptr;
    TLineImage lineImage; // reused row after row
    // A row right below its parent's row takes the parent's line image one level further instead of
    // climbing all its ancestors again: a screen of a deep chain climbed the whole chain once per row.
    PDataNode imageNode = nullptr;
    int imageSelectLevel = 0;
    while (node) {
        // Each row painted is shown: unless a handler reshaped the tree while it was painted, the next row
        // is found without asking all its ancestors whether it is shown.
        const uint64_t rowShape = FShapeChanges;
        int selectLevel;
        // True just for the first row painted below its parent. Later siblings, and rows with
        // children above, have their line image built from the start.
        if (imageNode && node->Parent == imageNode && !(paint & toChildrenAbove)) {
            if (paint & toShowTreeLines) {
                // The parent's own entry becomes the line passing its level; the row adds its own.
                if (!lineImage.empty())
                    lineImage.back() = HasVisibleNextSibling(imageNode) ? ltTopDown : ltNone;
                lineImage.push_back(HasVisibleNextSibling(node) ? ltTopDownRight : ltTopRight);
            } else
                lineImage.push_back(ltNone);
            selectLevel = imageSelectLevel + ((imageNode->States & vsSelected) ? 1 : 0);
        } else
            selectLevel = BuildLineImage(node, lineImage);
        imageNode = node;
        // Stored before the row's own selection is counted, because the shortcut above adds that
        // of the parent itself.
        imageSelectLevel = selectLevel;
        int indentSize = int(lineImage.size());
        // The button stands in the indent of the node's own level: with a base of 4, an indent of
        // 18 and three entries in the line image it is at 4 + 36 = 40. With a fixed indent it
        // stays at 4.
        int buttonX = fixedIndent ? baseButtonX : baseButtonX + (indentSize - 1) * int(FIndent);
        InitIfNeeded(node);
        if ((node->States & vsSelected) && !(paint & toChildrenAbove))
            ++selectLevel;
        // Must come before the height is read, since measuring may change it. The buffer and the
        // place of all following rows depend on that number.
        MeasureItemHeight(pi.Canvas, node);
        int nodeHeight = node->NodeHeight;
        // Keeps whether the row's position is odd or even, so that dotted lines go on without a
        // break from one row buffer to the next.
        pi.BrushOrigin = TPoint(Window.left & 1, int(nodeTop & 1));
        nodeTop += nodeHeight;
        targetRect.bottom = targetRect.top + nodeHeight;

        // With poSelectedOnly, a row is drawn if it is selected or lies below a selected node.
        // Other rows still move the target down, so they leave a gap.
        if (selectLevel > 0 || !(PaintOptions & poSelectedOnly)) {
            // The bitmap is made again just when the row height changes. Its DC is fetched anew
            // each time and takes over layout and mapping mode, and the window origin lets the
            // cells be drawn in column coordinates.
            if (buffer.Height() != nodeHeight || buffer.Width() != bufferWidth) {
                buffer.SetSize(bufferWidth, 0);
                buffer.SetSize(bufferWidth, nodeHeight);
                dc = buffer.Canvas()->Handle();
                LayOutLike(dc, targetDC);
                SetMapMode(dc, GetMapMode(targetDC));
                SetWindowOrgEx(dc, Window.left, 0, nullptr);
                r.bottom = nodeHeight;
            }
            SetBrushOrgEx(dc, pi.BrushOrigin.x, pi.BrushOrigin.y, nullptr);
            int vAlign, buttonY;
            ComputeNodeAlignment(showImages, showStateImages, node, vAlign, buttonY);
            pi.Node = node;
            if (!DoBeforeItemPaint(pi.Canvas, node, r)) {
                pi.PaintOptions = PaintOptions;
                EraseNodeBackground(pi, useBackground, true,
                                    TRect(Window.left, targetRect.top, Window.right, targetRect.bottom));
                pi.CellRect = r;
                if (useColumns) {
                    pi.Column = columns.GetFirstVisibleColumn();
                    if (columns.IsValidColumn(pi.Column)) {
                        pi.CellRect.right = pi.CellRect.left + columns[pi.Column].Width();
                        pi.Position = columns[pi.Column].Position();
                    } else
                        pi.Position = 0;
                }
                TColumnIndex nextNonEmpty = InvalidColumn;
                bool selected = (node->States & vsSelected) != 0;
                // Goes from column to column until one starts right of the window or none is left.
                // Without columns the body runs once and leaves at the break below.
                while ((pi.Column > InvalidColumn || !useColumns) && pi.CellRect.left < Window.right) {
                    TDataTreeColumn* column = nullptr;
                    if (useColumns) {
                        pi.Column = columns.ColumnFromPosition(pi.Position);
                        column = &columns[pi.Column];
                        if (firstColumn == InvalidColumn)
                            firstColumn = pi.Column;
                        pi.BidiMode = column->BiDiMode();
                        pi.Alignment = column->Alignment();
                    } else {
                        pi.Column = NoColumn;
                        pi.BidiMode = BiDiMode();
                        pi.Alignment = FAlignment;
                    }
                    bool editedCell = HasState(tsEditing) && node == FFocusedNode &&
                                      (pi.Column == FEditColumn || !useColumns);
                    pi.PaintOptions = PaintOptions;
                    // The cell being edited shows the editor, so it gets neither selection nor,
                    // further down, its text.
                    if (editedCell)
                        pi.PaintOptions &= ~poDrawSelection;
                    // The row's selection has already been painted by EraseNodeBackground, and a
                    // column colour on top would hide it. Columns that take the tree's colour need
                    // no fill either.
                    if (!useColumns ||
                        (selected && (FOptions->SelectionOptions() & toFullRowSelect) &&
                         (pi.PaintOptions & poDrawSelection)) ||
                        (column->Options() & coParentColor))
                        pi.PaintOptions &= ~poColumnColor;
                    bool isMainColumn = pi.Column == FHeader->MainColumn();
                    bool rtl = pi.BidiMode != bdLeftToRight;
                    if (rtl)
                        pi.Alignment = Mirrored(pi.Alignment);
                    bool visible = !useColumns || (column->Options() & coVisible);
                    if (visible && (!(PaintOptions & poMainOnly) || isMainColumn)) {
                        // Called before the test against the window's left edge, because cells
                        // scrolled out on the left must still name the column that follows them.
                        AdjustPaintCellRect(pi, nextNonEmpty);
                        if (pi.CellRect.right > Window.left) {
                            pi.NodeWidth = GetNodeWidth(pi.Canvas, node, pi.Column);
                            pi.ContentRect = pi.CellRect;
                            if (rtl)
                                pi.ContentRect.right -= FMargin;
                            else
                                pi.ContentRect.left += FMargin;
                            TCellImageInfo& check = pi.ImageInfo[cisCheck];
                            TCellImageInfo& state = pi.ImageInfo[cisState];
                            TCellImageInfo& normal = pi.ImageInfo[cisNormal];
                            // The paint info is shared by all cells, so the index of the last cell
                            // must be cleared; otherwise its image would be drawn here again.
                            check.ImageIndex = -1;
                            if (showCheckImages && isMainColumn) {
                                check.ImageIndex = GetCheckImageIndex(node);
                                if (check.ImageIndex >= 0) {
                                    check.ImageList = checkImages;
                                    check.Ghosted = false;
                                    PlaceCellImage(checkImages, rtl, check, pi.ContentRect, vAlign);
                                }
                            }
                            state.ImageIndex = -1;
                            if (showStateImages) {
                                GetImageIndex(pi, ikState, cisState, FStateImages);
                                if (state.ImageIndex >= 0)
                                    PlaceCellImage(state.ImageList, rtl, state, pi.ContentRect, vAlign);
                            }
                            normal.ImageIndex = -1;
                            if (showImages) {
                                GetImageIndex(pi, selected ? ikSelected : ikNormal, cisNormal, FImages);
                                if (normal.ImageIndex >= 0)
                                    PlaceCellImage(normal.ImageList, rtl, normal, pi.ContentRect, vAlign);
                            }
                            int levels = fixedIndent ? 1 : indentSize;
                            if (isMainColumn)
                                ShiftContentByIndent(pi, levels);
                            if (useColumns)
                                RestrictPaintArea(pi.Canvas, pi.CellRect);
                            if ((pi.PaintOptions & poGridLines) && (paint & toShowHorzGridLines)) {
                                pi.Canvas->Font()->SetColor(FColors->GridLineColor());
                                int bottom = pi.CellRect.bottom - 1;
                                // In band mode the line begins after the indent: at three levels
                                // of 18 pixels it starts 54 pixels into the cell, or ends that
                                // much earlier when read right to left.
                                if (isMainColumn && FLineMode == lmBands) {
                                    if (rtl)
                                        DrawDottedHLine(pi, pi.CellRect.left,
                                                        pi.CellRect.right - levels * int(FIndent) - 1,
                                                        bottom);
                                    else
                                        DrawDottedHLine(pi, pi.CellRect.left + levels * int(FIndent),
                                                        pi.CellRect.right - 1, bottom);
                                } else
                                    DrawDottedHLine(pi, pi.CellRect.left, pi.CellRect.right, bottom);
                                // Takes the line's pixels out of the cell, so that selection and
                                // text painted later do not cover it. The full height comes back
                                // when the loop moves to the next column.
                                --pi.CellRect.bottom;
                                --pi.ContentRect.bottom;
                            }
                            if (useColumns && (pi.PaintOptions & poGridLines) &&
                                (paint & toShowVertGridLines) &&
                                (!(FHeader->Options() & hoAutoResize) ||
                                 int(pi.Position) < columns.Count() - 1)) {
                                if (!(rtl && ColumnIsEmpty(node, pi.Column))) {
                                    pi.Canvas->Font()->SetColor(FColors->GridLineColor());
                                    DrawDottedVLine(pi, pi.CellRect.top, pi.CellRect.bottom,
                                                    pi.CellRect.right - 1);
                                }
                                --pi.CellRect.right;
                                --pi.ContentRect.right;
                            }
                            PrepareCell(pi, Window.left, bufferWidth);
                            if (isMainColumn) {
                                if (paint & toShowTreeLines)
                                    PaintTreeLines(pi, vAlign, levels, lineImage);
                                if ((paint & toShowButtons) && (node->States & vsHasChildren) &&
                                    !((node->States & vsAllChildrenHidden) &&
                                      (FOptions->AutoOptions() & toAutoHideButtons)))
                                    PaintNodeButton(pi.Canvas, node, pi.Column, pi.CellRect, buttonX, buttonY,
                                                    pi.BidiMode);
                                if (check.ImageIndex >= 0)
                                    PaintCheckImage(pi);
                            }
                            if (state.ImageIndex >= 0)
                                PaintImage(pi, cisState, false);
                            if (normal.ImageIndex >= 0)
                                PaintImage(pi, cisNormal, true);
                            if (!editedCell)
                                PaintNode(pi);
                            DoAfterCellPaint(pi.Canvas, node, pi.Column, pi.CellRect);
                        }
                    } else if (useColumns)
                        nextNonEmpty = columns.GetNextVisibleColumn(pi.Column);
                    if (!useColumns)
                        break;
                    // Removes the clipping to this cell; the next cell, the item event and the
                    // selection rectangle may draw outside it.
                    SelectClipRgn(pi.Canvas->Handle(), nullptr);
                    if (pi.CellRect.left >= Window.right || nextNonEmpty == InvalidColumn)
                        break;
                    pi.Column = nextNonEmpty;
                    pi.Position = columns[nextNonEmpty].Position();
                    if (columns[nextNonEmpty].Options() & coVisible) {
                        // Painting runs in unshifted column coordinates in either reading order.
                        pi.CellRect.left = columns[nextNonEmpty].Left();
                        pi.CellRect.right = pi.CellRect.left + columns[nextNonEmpty].Width();
                        pi.CellRect.bottom = nodeHeight;
                        pi.ContentRect.bottom = nodeHeight;
                    }
                }
                DoAfterItemPaint(pi.Canvas, node, r);
                if (node == FDropTargetNode && (paint & toShowDropmark) && (pi.PaintOptions & poDrawDropMark))
                    PaintDropMark(pi.Canvas, node, r);
            }
            if (drawSelectionRect)
                PaintSelectionRectangle(pi.Canvas, Window.left, selectionRect,
                                        TRect(0, 0, bufferWidth, nodeHeight));
            GdiFlush();
            // The source starts at Window.left, not 0, because the buffer's DC still has its
            // origin moved there.
            BitBlt(targetDC, targetRect.left, targetRect.top, bufferWidth, nodeHeight, dc, Window.left, 0,
                   SRCCOPY);
        }
        targetRect.top += nodeHeight;
        if (targetRect.top >= maximumBottom)
            break;
        if (drawSelectionRect)
            selectionRect.Offset(0, -nodeHeight);
        node = FShapeChanges == rowShape ? GetNextShown(node, true) : GetNextVisible(node, true);
    }

    if (targetRect.top >= maximumBottom)
        return;
    // The area below the last row.
    int baseOffset = Target.x;
    // From here on Target is the top left corner of the empty area, and the buffer is made as
    // large as that area.
    Target = targetRect.TopLeft();
    TRect rest(Target.x, 0, Target.x, maximumBottom - Target.y);
    targetRect = TRect(0, 0, maximumRight - Target.x, maximumBottom - Target.y);
    buffer.SetPixelFormat(pf32bit);
    buffer.SetSize(targetRect.right, targetRect.bottom);
    dc = buffer.Canvas()->Handle();
    LayOutLike(dc, targetDC);
    SetWindowOrgEx(dc, Target.x, 0, nullptr);
    if (!DoPaintBackground(pi.Canvas, targetRect)) {
        // A background picture is placed through its offset, so the DC's origin has to be back at
        // 0 before it is drawn.
        if (useBackground) {
            SetWindowOrgEx(dc, 0, 0, nullptr);
            if (paint & toStaticBackground)
                DrawStaticBackground(FBackground->Bitmap(), pi.Canvas, Target, targetRect);
            else
                DrawTiledBackground(FBackground->Bitmap(), pi.Canvas, Target, targetRect);
        } else if (useColumns) {
            // Column bounds are unscrolled and unshifted, as in the rows: the buffer's origin is the window's
            // left edge in those coordinates, so that the fill lines up with the columns above it when the
            // view is scrolled or shifted for right-to-left reading.
            SetWindowOrgEx(dc, Window.left, 0, nullptr);
            // No row has set the first column, as in an empty tree, so the first visible one
            // reaching past the window's left edge is searched for.
            if (firstColumn == InvalidColumn) {
                for (TColumnIndex c = columns.GetFirstVisibleColumn(); c > InvalidColumn;
                     c = columns.GetNextVisibleColumn(c))
                    if (columns[c].Left() + columns[c].Width() > Window.left) {
                        firstColumn = c;
                        break;
                    }
            }
            // With no visible column the rectangle stays without width at the left edge, and the
            // last fill below covers the area.
            rest.left = rest.right = Window.left;
            if (firstColumn > InvalidColumn) {
                rest.left = columns[firstColumn].Left();
                rest.right = rest.left + columns[firstColumn].Width();
                // Right to left the columns may start right of the window's edge; the gap is the tree's.
                if (rest.left > Window.left)
                    FillColor(pi.Canvas, TRect(Window.left, rest.top, rest.left, rest.bottom), Color());
            }
            pi.Canvas->Font()->SetColor(FColors->GridLineColor());
            bool gridLines = (PaintOptions & poGridLines) && (paint & toFullVertGridLines) &&
                             (paint & toShowVertGridLines);
            bool autoResize = (FHeader->Options() & hoAutoResize) != 0;
            int limit = Window.left + targetRect.right;
            while (firstColumn > InvalidColumn && rest.left < limit) {
                const TDataTreeColumn& column = columns[firstColumn];
                if (gridLines && (!autoResize || firstColumn < columns.Count() - 1)) {
                    DrawDottedVLine(pi, rest.top, rest.bottom, rest.right - 1);
                    // Takes the line just drawn out of the fill that follows, which would
                    // otherwise paint over it.
                    --rest.right;
                }
                FillColor(pi.Canvas, rest,
                          (column.Options() & coParentColor) ? Color() : ColumnColorToColor(column.Color()));
                firstColumn = columns.GetNextVisibleColumn(firstColumn);
                if (firstColumn > InvalidColumn) {
                    rest.left = columns[firstColumn].Left();
                    rest.right = rest.left + columns[firstColumn].Width();
                }
            }
            if (rest.right < limit) {
                // The last column has given up one pixel to its line, so the remainder starts one
                // pixel later: for a column ending at 200 the line is at 199, rest.right is 199
                // and the fill starts at 200.
                int from = rest.right + (gridLines && !autoResize ? 1 : 0);
                FillColor(pi.Canvas, TRect(from, rest.top, limit, rest.bottom), Color());
            }
            SetWindowOrgEx(dc, 0, 0, nullptr);
        } else
            FillColor(pi.Canvas, targetRect, Color());
    }
    SetWindowOrgEx(dc, 0, 0, nullptr);
    if (drawSelectionRect) {
        TRect band = Normalized(FNewSelRect);
        // Moves the selection rectangle from tree to buffer coordinates. With the origin at 0,
        // FOffsetY at -100 and the empty area at 160, a band from 250 to 300 becomes -10 to 40. It
        // is in buffer pixels now, so 0 is passed as the window origin.
        band.Offset(baseOffset - Target.x - Window.left, SaturatedInt(FSelRectOriginY + FOffsetY) - Target.y);
        SetBrushOrgEx(dc, 0, Target.x & 1, nullptr);
        PaintSelectionRectangle(pi.Canvas, 0, band, targetRect);
    }
    GdiFlush();
    BitBlt(targetDC, Target.x, Target.y, targetRect.Width(), targetRect.Height(), dc, 0, 0, SRCCOPY);
}

void TBaseDataTree::Paint()
{
    // WMPaint sets the rectangle before this runs; an empty one means that there is nothing to
    // draw.
    if (FUpdateRect.IsEmpty())
        return;
    TCanvas* canvas = Canvas();
    TDataTreeColumns& columns = FHeader->Columns();
    int fixedWidth = FHeader->HasColumns() ? columns.GetVisibleFixedWidth() : 0;
    // Right to left the columns are drawn moved right by the shift that aligns them to the right edge.
    int rtlShift = UseRightToLeftAlignment() && FHeader->HasColumns() ? GetRTLAlignmentShift(true) : 0;
    // One pass is enough when everything scrolls. With a scroll offset of 150, an update area from
    // 0 to 100 shows the columns from 150 to 250 and is drawn at 0. The vertical offset goes in
    // separately as a 64-bit value.
    if (fixedWidth == 0) {
        TRect window = FUpdateRect;
        TPoint target = window.TopLeft();
        window.Offset(FEffectiveOffsetX - rtlShift, 0);
        PaintTreeAt(canvas, window, -FOffsetY, target, WindowPaintOptions, pfDevice);
        return;
    }
    // Fixed columns do not scroll horizontally: they are painted on their own.
    TRect client = ClientRect();
    // With fixed columns the whole client area is painted in two passes, first the fixed part
    // without the scroll offset, then the rest with it. Both go through PaintTreeAt, so the events
    // before and after painting run twice.
    TRect window = client;
    window.right = fixedWidth;
    TPoint target = window.TopLeft();
    window.Offset(-rtlShift, 0);
    PaintTreeAt(canvas, window, -FOffsetY, target, WindowPaintOptions, pfDevice);
    // When the fixed columns are wider than the client area, there is no room left for a scrolling
    // part.
    if (fixedWidth <= client.right) {
        window = client;
        window.left = fixedWidth;
        target = window.TopLeft();
        window.Offset(FEffectiveOffsetX - rtlShift, 0);
        PaintTreeAt(canvas, window, -FOffsetY, target, WindowPaintOptions, pfDevice);
    }
}

void TBaseDataTree::WMPaint(TMessage& Message)
{
    // A drag image over the tree would be painted over and then restored with stale pixels.
    bool dragging = HasState(tsVCLDragging);
    if (dragging)
        ImageList_DragShowNolock(FALSE);
    // A DC in the message asks for the whole client area. Otherwise the update area has to be read
    // before the message is passed on, because beginning to paint marks it as valid and it would
    // then be empty.
    if (Message.WParam)
        FUpdateRect = ClientRect();
    else if (!GetUpdateRect(FHandle, &FUpdateRect, TRUE))
        FUpdateRect = TRect();
    struct TShowAgain {
        bool Dragging;
        ~TShowAgain()
        {
            if (Dragging)
                ImageList_DragShowNolock(TRUE);
        }
    } showAgain{dragging};
    TCustomControl::Dispatch(Message);
}

void TBaseDataTree::WMPrintClient(TMessage& Message)
{
    if ((Message.LParam & PRF_CHECKVISIBLE) && !IsWindowVisible(FHandle))
        return;
    TRect window = ClientRect();
    // A printed copy shows the columns where the window shows them, right to left too.
    int rtlShift = UseRightToLeftAlignment() && FHeader->HasColumns() ? GetRTLAlignmentShift(true) : 0;
    window.Offset(FEffectiveOffsetX - rtlShift, 0);
    TCanvas canvas;
    canvas.SetHandle(reinterpret_cast<HDC>(Message.WParam));
    // The DC belongs to the sender of the message, so the canvas lets go of it before it is
    // destroyed, even after an exception.
    struct TDetach {
        TCanvas& Canvas;
        ~TDetach() { Canvas.SetHandle(nullptr); }
    } detach{canvas};
    PaintTreeAt(&canvas, window, -FOffsetY, TPoint(0, 0), PrintClientPaintOptions, pfDevice);
    Message.Result = 0;
}

// ============================================================================================== printing

int64_t TBaseDataTree::RangeY() const
{
    // The hidden root's total includes its own height, which is shown nowhere and is taken off:
    // 1018 with a root of 18 and a bottom space of 30 gives 1030. A negative result becomes 0.
    int64_t range = int64_t(FRoot->TotalHeight) + FBottomSpace - FRoot->NodeHeight;
    return std::max<int64_t>(range, 0);
}

// The area covers at least the client area, so a small tree still gives a rectangle of the
// window's size.
TRect TBaseDataTree::GetTreeRect()
{
    return TRect(0, 0, std::max(ClientWidth(), RangeX()),
                 SaturatedInt(std::max<int64_t>(ClientHeight(), RangeY())));
}

void TBaseDataTree::SetBottomSpace(unsigned Value)
{
    if (Value == FBottomSpace)
        return;
    FBottomSpace = Value;
    // The bottom space is part of RangeY, so the scroll range has to be worked out again.
    UpdateScrollBars(true);
}

void TBaseDataTree::SetAnimationDuration(unsigned Value)
{
    FAnimationDuration = Value;
    TVTAnimationOptions options = FOptions->AnimationOptions();
    // The duration also drives the option: 0 switches animated toggling off, and any other value
    // switches it on, even if the option had been cleared separately.
    FOptions->SetAnimationOptions(Value ? options | toAnimatedToggle : options & ~toAnimatedToggle);
}

// Paints the whole tree into one bitmap at screen size, cuts that into pages and stretches these
// to the printer's resolution. Font and colour are changed for this, inside an update so that the
// window does not show it. The bitmap grows with the tree, so a long tree needs much memory.
void TBaseDataTree::Print(TTreePrinter* Printer, bool PrintHeader)
{
    if (!Printer)
        return;
    BeginUpdate();
    TFont savedFont;
    savedFont.Assign(Font());
    TColor savedColor = Color();
    // Font, colour and the update bracket come back whatever happens on the way.
    struct TRestore {
        TBaseDataTree* Tree;
        TFont& Font;
        TColor Color;
        ~TRestore()
        {
            Tree->Font()->Assign(&Font);
            Tree->SetColor(Color);
            Tree->EndUpdate();
        }
    } restore{this, savedFont, savedColor};
    Font()->SetQuality(fqAntialiased);

    TRect treeRect = GetTreeRect();
    bool withHeader = PrintHeader && (FHeader->Options() & hoVisible);
    int headerHeight = withHeader ? FHeader->Height() : 0;
    TBitmap image(treeRect.Width(), treeRect.Height() + headerHeight, pf32bit);
    // The paper's colour replaces the tree's while the image is made. With poGridLines as the sole
    // paint option, selection, focus and background picture stay out of the print.
    SetColor(clWhite);
    if (withHeader)
        PaintHeader(image.Canvas()->Handle(), TRect(0, 0, image.Width(), headerHeight), 0);
    PaintTree(image.Canvas(), TRect(0, 0, image.Width(), image.Height()), TPoint(0, headerHeight),
              poGridLines, pf32bit);
    SetColor(savedColor);

    Printer->BeginDoc();
    TCanvas* printerCanvas = Printer->Canvas();
    printerCanvas->Font()->Assign(Font());
    TBitmap measure(1, 1, pf32bit);
    measure.Canvas()->Font()->Assign(Font());
    // The same font is measured on both devices, which gives printer pixels per image pixel: 100
    // against 16 is 6.25, so a page 4800 wide holds 768 image pixels. The divisor is at least 1,
    // and a scale that is not positive is replaced by 1.
    double scale =
        double(printerCanvas->TextHeight(L"Tj")) / std::max(1, measure.Canvas()->TextHeight(L"Tj"));
    if (scale <= 0)
        scale = 1;
    // A page is at least one image pixel, so a printer that reports no page size cannot stall the loop.
    int pageWidth = std::max(1, int(std::nearbyint(Printer->PageWidth() / scale)));
    int pageHeight = std::max(1, int(std::nearbyint(Printer->PageHeight() / scale)));
    // Pages that would hold nothing of the image are not printed.
    int lastColumn = (image.Width() - 1) / pageWidth, lastRow = (image.Height() - 1) / pageHeight;
    TBitmap page(pageWidth, pageHeight, pf32bit);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = pageWidth;
    // A positive height declares the rows as stored from bottom to top, so the pixel data handed
    // over below begins at the last scan line.
    info.bmiHeader.biHeight = pageHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    for (int y = 0; y <= lastRow; ++y) {
        for (int x = 0; x <= lastColumn; ++x) {
            FillColor(page.Canvas(), TRect(0, 0, pageWidth, pageHeight), clWhite);
            // The last pages of a row or column take only what is left of the image; the rest stays white.
            int w = std::min(pageWidth, image.Width() - x * pageWidth);
            int h = std::min(pageHeight, image.Height() - y * pageHeight);
            BitBlt(page.Canvas()->Handle(), 0, 0, w, h, image.Canvas()->Handle(), x * pageWidth,
                   y * pageHeight, SRCCOPY);
            // StretchDIBits reads the page's memory directly, so GDI calls still waiting in the
            // batch must have been carried out first.
            GdiFlush();
            StretchDIBits(printerCanvas->Handle(), 0, 0, Printer->PageWidth(), Printer->PageHeight() - 1, 0,
                          0, pageWidth, pageHeight, page.ScanLine(pageHeight - 1), &info, DIB_RGB_COLORS,
                          SRCCOPY);
            // A page break is made between pages only, by rows from left to right and then
            // downwards, so no empty sheet follows the last one.
            if (x < lastColumn)
                Printer->NewPage();
        }
        if (y < lastRow)
            Printer->NewPage();
    }
    Printer->EndDoc();
}
