// Hit testing: which node, column and part of a row lie under a point of the tree.
// Part of TBaseDataTree (BaseDataTree.h).
#include <windows.h>

#include <algorithm>

#include "treeview/BaseDataTree.h"
#include "treeview/DataTreeHeader.h"

// Turns a point into a THitInfo. GetHitTestInfoAt sorts out points beyond the tree, finds the row
// and then the cell, and passes the X within that cell to ClassifyHitLTR or ClassifyHitRTL. Those
// two walk from the reading edge inwards, past indent, check box, state icon, normal icon and
// text, and stop at the part that holds X. They mirror each other, so a change to the order or the
// spacing of the parts in one belongs in the other too. The result starts empty and gathers flags
// on the way, and it loses its node again if a handler removed that node meanwhile.
bool TBaseDataTree::IsMainColumn(TColumnIndex Column) const
{
    return Column == FHeader->MainColumn();
}

// The indent belongs to the main column alone; other cells get 0. With toFixedIndent it is one
// FIndent at each level. Otherwise it grows with the level: level 2 with toShowRoot and an FIndent
// of 18 gives (2 + 1) * 18 = 54.
int TBaseDataTree::MainColumnIndent(PDataNode Node, bool MainColumnHit)
{
    if (!MainColumnHit)
        return 0;
    TVTPaintOptions paint = FOptions->PaintOptions();
    if (paint & toFixedIndent)
        return int(FIndent);
    return int(GetNodeLevel(Node) + ((paint & toShowRoot) ? 1 : 0)) * int(FIndent);
}

void TBaseDataTree::GetHitTestInfoAt(int X, int Y, bool Relative, THitInfo& HitInfo)
{
    HitInfo = THitInfo();
    // The horizontal and vertical outside flags combine, so a point above and to the left of the
    // tree carries both.
    if (X < 0)
        HitInfo.HitPositions |= HP(hiToLeft);
    else if (X > std::max(ClientWidth(), RangeX()))
        HitInfo.HitPositions |= HP(hiToRight);
    if (Y < 0)
        HitInfo.HitPositions |= HP(hiAbove);
    else if (Y > std::max<int64_t>(ClientHeight(), RangeY()))
        HitInfo.HitPositions |= HP(hiBelow);
    TDataTreeColumns& columns = FHeader->Columns();
    // In tree coordinates a point far down a tall tree needs 64 bits.
    int64_t y = Y;
    // Relative means window coordinates. Fixed columns do not scroll, so X is shifted just for
    // points to their right. FOffsetY falls below zero as the view moves down, hence the
    // subtraction: y 10 at offset -200 is 210 in the tree.
    if (Relative) {
        if (X > columns.GetVisibleFixedWidth())
            X += FEffectiveOffsetX;
        y -= FOffsetY;
    }
    if (HitInfo.HitPositions)
        return;
    int64_t nodeTop;
    HitInfo.HitNode = GetNodeAt(X, y, false, nodeTop);
    if (!HitInfo.HitNode) {
        HitInfo.HitPositions = HP(hiNowhere);
        return;
    }
    // The handlers a hit test asks (initialisation, empty cells, images) may take the node away: then the
    // point hits nothing, and no caller hands the gone node on or keeps it as hot or anchor.
    struct TForgetGone {
        TBaseDataTree* Tree;
        THitInfo& Info;
        ~TForgetGone()
        {
            if (Info.HitNode && !Tree->Stands(Info.HitNode)) {
                Info.HitNode = nullptr;
                Info.HitPositions = HP(hiNowhere);
            }
        }
    } forgetGone{this, HitInfo};
    if (!InitIfNeeded(HitInfo.HitNode))
        return;

    // Without columns the full width is one cell and these bounds stand; otherwise
    // FindColumnAndBounds replaces them.
    int cellLeft = 0, cellRight = std::max(ClientWidth(), RangeX());
    if (FHeader->HasColumns()) {
        HitInfo.HitColumn = columns.FindColumnAndBounds(X, cellLeft, cellRight, false);
        if (HitInfo.HitColumn >= 0 && (FOptions->AutoOptions() & toAutoSpanColumns)) {
            // An empty cell belongs to the text on its left; the text also owns empty cells on its right.
            TColumnIndex first = HitInfo.HitColumn;
            // Each step left widens the cell. With three columns of 100 and only column 0 filled,
            // a hit in column 1 has bounds 100 to 200; the walk moves the hit to column 0 and
            // cellLeft to 0, and the next loop adds empty column 2, so cellRight becomes 300.
            while (HitInfo.HitColumn >= 0 && ColumnIsEmpty(HitInfo.HitNode, HitInfo.HitColumn)) {
                TColumnIndex prev = columns.GetPreviousVisibleColumn(HitInfo.HitColumn);
                if (prev < 0)
                    break;
                HitInfo.HitColumn = prev;
                cellLeft -= columns[prev].Width();
            }
            // This starts from the column first hit, not the one the hit moved to, because the
            // cells between them already lie within the bounds.
            for (TColumnIndex next = columns.GetNextVisibleColumn(first);
                 next >= 0 && ColumnIsEmpty(HitInfo.HitNode, next); next = columns.GetNextVisibleColumn(next))
                cellRight += columns[next].Width();
        }
    }
    X -= cellLeft;
    if (HitInfo.HitColumn == InvalidColumn) {
        HitInfo.HitPositions = HP(hiNowhere);
        return;
    }
    HitInfo.HitPositions = HP(hiOnItem);
    if (FOptions->MiscOptions() & toNodeHeightResize) {
        // The row found holds the point, so its top is nodeTop in tree coordinates.
        int64_t bottom = nodeTop + GetNodeHeight(HitInfo.HitNode);
        // The upper splitter takes the first two pixel lines of a row and the lower one the last
        // three. For a top of 100 and a height of 18 these are 100 to 101 and 115 to 117. In a
        // very low row the upper one wins, being tested first.
        if (y <= nodeTop + 1)
            HitInfo.HitPositions |= HP(hiUpperSplitter);
        else if (y >= bottom - 3)
            HitInfo.HitPositions |= HP(hiLowerSplitter);
    }
    // A tree without columns reads its one cell in its own direction.
    TBiDiMode bidi = BiDiMode();
    TAlignment alignment = FAlignment;
    if (HitInfo.HitColumn >= 0) {
        bidi = columns[HitInfo.HitColumn].BiDiMode();
        alignment = columns[HitInfo.HitColumn].Alignment();
    }
    if (bidi != bdLeftToRight)
        ClassifyHitRTL(HitInfo, X, alignment, cellRight - cellLeft);
    else
        ClassifyHitLTR(HitInfo, X, alignment, cellRight - cellLeft);
}

// X counts from the cell's left edge, Right is the cell's width, and HitPositions already holds
// hiOnItem and perhaps a splitter flag. The variable imageOffset is the right edge of the parts
// passed so far.
void TBaseDataTree::ClassifyHitLTR(THitInfo& HitInfo, int X, TAlignment Alignment, int Right)
{
    PDataNode node = HitInfo.HitNode;
    bool mainColumnHit = IsMainColumn(HitInfo.HitColumn);
    int indent = MainColumnIndent(node, mainColumnHit);
    TVTPaintOptions paint = FOptions->PaintOptions();
    if (X < indent) {
        // The button sits at the inner end of the indent. With an indent of 54, an FIndent of 18
        // and a picture 9 wide, X from 36 is on the button and X from 45 is on its exact picture
        // as well.
        if ((paint & toShowButtons) && (node->States & vsHasChildren)) {
            if (X >= indent - int(FIndent))
                HitInfo.HitPositions |= HP(hiOnItemButton);
            if (X >= indent - ButtonPictures().Plus.Width())
                HitInfo.HitPositions |= HP(hiOnItemButtonExact);
        }
        if (!(HitInfo.HitPositions & HP(hiOnItemButton, hiOnItemButtonExact)))
            HitInfo.HitPositions |= HP(hiOnItemIndent);
        return;
    }
    if (!mainColumnHit && (FOptions->MiscOptions() & toReportMode))
        return;
    int imageOffset = indent + FMargin;
    TCustomImageList* checkImages =
        mainColumnHit && (FOptions->MiscOptions() & toCheckSupport) ? CheckImages() : nullptr;
    bool checks = checkImages && node->CheckType != ctNone;
    if (checks)
        imageOffset += checkImages->Width() + 2;
    if (mainColumnHit && X < imageOffset) {
        // This assigns instead of adding, which drops the splitter flags: a check box at the edge
        // of a row is checked, not used to size the row.
        HitInfo.HitPositions = HP(hiOnItem);
        if (node->CheckType != ctNone)
            HitInfo.HitPositions |= HP(hiOnItemCheckbox);
        return;
    }
    if (FStateImages && HasImage(node, ikState, HitInfo.HitColumn)) {
        imageOffset += FStateImages->Width() + 2;
        if (X < imageOffset) {
            HitInfo.HitPositions |= HP(hiOnStateIcon);
            return;
        }
    }
    if (FImages && HasImage(node, ikNormal, HitInfo.HitColumn)) {
        imageOffset += FImages->Width() + 2;
        if (X < imageOffset) {
            HitInfo.HitPositions |= HP(hiOnNormalIcon);
            return;
        }
    }
    int textWidth = GetNodeWidth(nullptr, node, HitInfo.HitColumn);
    // Text wider than the room left fills all of it, so alignment no longer matters.
    if (textWidth > Right - imageOffset) {
        HitInfo.HitPositions |= HP(hiOnItemLabel);
        return;
    }
    switch (Alignment) {
    case taLeftJustify:
        HitInfo.HitPositions |= HP(X < imageOffset + textWidth ? hiOnItemLabel : hiOnItemRight);
        break;
    case taRightJustify:
        HitInfo.HitPositions |= HP(X < Right - textWidth ? hiOnItemLeft : hiOnItemLabel);
        break;
    default: {
        // The text is centred in the room after the images. With imageOffset 60, Right 200 and a
        // text of 40, l is 110 and the label covers 110 to 149.
        int l = (imageOffset + Right - textWidth) / 2;
        HitInfo.HitPositions |= HP(X < l ? hiOnItemLeft : X < l + textWidth ? hiOnItemLabel : hiOnItemRight);
        break;
    }
    }
}

// Here the parts are laid out from the right edge leftwards, so imageOffset is the left edge of
// what has been passed and shrinks with each image.
void TBaseDataTree::ClassifyHitRTL(THitInfo& HitInfo, int X, TAlignment Alignment, int Right)
{
    PDataNode node = HitInfo.HitNode;
    bool mainColumnHit = IsMainColumn(HitInfo.HitColumn);
    int contentRight = Right - MainColumnIndent(node, mainColumnHit);
    TVTPaintOptions paint = FOptions->PaintOptions();
    if (X >= contentRight) {
        if ((paint & toShowButtons) && (node->States & vsHasChildren)) {
            if (X <= contentRight + int(FIndent))
                HitInfo.HitPositions |= HP(hiOnItemButton);
            if (X <= contentRight + ButtonPictures().Plus.Width())
                HitInfo.HitPositions |= HP(hiOnItemButtonExact);
        }
        if (!(HitInfo.HitPositions & HP(hiOnItemButton, hiOnItemButtonExact)))
            HitInfo.HitPositions |= HP(hiOnItemIndent);
        return;
    }
    if (!mainColumnHit && (FOptions->MiscOptions() & toReportMode))
        return;
    int imageOffset = contentRight - FMargin;
    TCustomImageList* checkImages =
        mainColumnHit && (FOptions->MiscOptions() & toCheckSupport) ? CheckImages() : nullptr;
    if (checkImages && node->CheckType != ctNone)
        imageOffset -= checkImages->Width() + 2;
    if (mainColumnHit && X > imageOffset) {
        HitInfo.HitPositions = HP(hiOnItem);
        if (node->CheckType != ctNone)
            HitInfo.HitPositions |= HP(hiOnItemCheckbox);
        return;
    }
    if (FStateImages && HasImage(node, ikState, HitInfo.HitColumn)) {
        imageOffset -= FStateImages->Width() + 2;
        if (X > imageOffset) {
            HitInfo.HitPositions |= HP(hiOnStateIcon);
            return;
        }
    }
    if (FImages && HasImage(node, ikNormal, HitInfo.HitColumn)) {
        imageOffset -= FImages->Width() + 2;
        if (X > imageOffset) {
            HitInfo.HitPositions |= HP(hiOnNormalIcon);
            return;
        }
    }
    int textWidth = GetNodeWidth(nullptr, node, HitInfo.HitColumn);
    // The cell starts at 0, so imageOffset itself is the room left for the text.
    if (imageOffset < textWidth) {
        HitInfo.HitPositions |= HP(hiOnItemLabel);
        return;
    }
    // Alignment is mirrored in a right-to-left cell.
    switch (Alignment) {
    // With imageOffset 140 and a text of 40 the label starts at 100.
    case taLeftJustify: // now right-justified
        HitInfo.HitPositions |= HP(X < imageOffset - textWidth ? hiOnItemLeft : hiOnItemLabel);
        break;
    case taRightJustify: // now left-justified
        HitInfo.HitPositions |= HP(X > textWidth ? hiOnItemRight : hiOnItemLabel);
        break;
    default: {
        int l = (imageOffset - textWidth) / 2;
        HitInfo.HitPositions |= HP(X < l ? hiOnItemLeft : X < textWidth + l ? hiOnItemLabel : hiOnItemRight);
        break;
    }
    }
}
