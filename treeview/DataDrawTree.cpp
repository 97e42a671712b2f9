/*
 * Turns the tree's requests to paint a cell, measure it, or draw and size its hint into
 * application events. Without a handler nothing is painted, and the width or margin prepared here
 * is returned as it stands. Measuring without a canvas borrows one through MarginCanvas.
 */
#include "treeview/DataDrawTree.h"

void TCustomDataDrawTree::PaintNode(TVTPaintInfo& PaintInfo)
{
    if (OnDrawNode)
        Fire(OnDrawNode, this, PaintInfo);
}

int TCustomDataDrawTree::GetNodeWidth(TCanvas* Canvas, PDataNode Node, TColumnIndex Column)
{
    // A handler that leaves NodeWidth alone keeps this value: with a text margin of 4 the node is
    // 8 wide.
    int width = 2 * TextMargin();
    if (OnGetNodeWidth) {
        TBitmap scratch;
        Fire(OnGetNodeWidth, this, Canvas ? Canvas : MarginCanvas(scratch), Node, Column, width);
    }
    return width;
}

TBaseDataTree::TCellMargin
TCustomDataDrawTree::GetCellContentMargin(PDataNode Node, TColumnIndex Column,
                                          TVTCellContentMarginType CellContentMarginType, TCanvas* Canvas)
{
    TCellMargin margin;
    if (OnGetCellContentMargin) {
        TBitmap scratch;
        Fire(OnGetCellContentMargin, this, Canvas ? Canvas : MarginCanvas(scratch), Node, Column,
             CellContentMarginType, margin);
    }
    return margin;
}

void TCustomDataDrawTree::DoDrawHint(TCanvas* Canvas, PDataNode Node, const TRect& R, TColumnIndex Column)
{
    if (OnDrawHint)
        Fire(OnDrawHint, this, Canvas, Node, R, Column);
}

void TCustomDataDrawTree::DoGetHintSize(PDataNode Node, TColumnIndex Column, TRect& R)
{
    if (OnGetHintSize)
        Fire(OnGetHintSize, this, Node, Column, R);
}
