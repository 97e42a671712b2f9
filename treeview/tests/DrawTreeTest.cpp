/*
 * Checks that a column tree takes its cell widths, content margins and cell drawing from the
 * application's handlers. One hosted tree is measured first without handlers and then with them,
 * and is finally painted into a bitmap whose pixels are read back. The draw handler logs column
 * and rectangle in a shared vector, so the painted pixels can be tied to their cell.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "treeview/DataDrawTree.h"
#include "treeview/tests/PaintProbe.h"

namespace {

class TDrawProbeTree : public TDataDrawTree {
public:
    using TCustomDataDrawTree::GetCellContentMargin;
    using TCustomDataDrawTree::GetNodeWidth;
    using TDataDrawTree::TDataDrawTree;
};

} // namespace

TEST(DrawTree, CellsWidthsAndMarginsComeFromTheApplication)
{
    TWinControl host(nullptr);
    host.ControlStyle |= csAcceptsControls;
    host.SetBounds(-3000, -3000, 300, 200);
    auto* tree = new TDrawProbeTree(nullptr); // the host frees it
    tree->SetParent(&host);
    tree->SetBorderStyle(bsNone);
    tree->SetBounds(0, 0, 200, 100);
    host.HandleNeeded();
    tree->SetColor(clWhite);
    tree->TreeOptions().SetPaintOptions(tree->TreeOptions().PaintOptions() & ~toThemeAware);
    tree->Header().Columns().Add()->SetWidth(120);
    tree->Header().Columns().Add()->SetWidth(80);
    PDataNode node = tree->AddChild(nullptr);

    // Without handlers: the text margins only, no content margin, nothing drawn.
    EXPECT_EQ(tree->GetNodeWidth(nullptr, node, 1), 2 * tree->TextMargin());
    auto margin = tree->GetCellContentMargin(node, 1);
    EXPECT_EQ(margin.X, 0);
    EXPECT_EQ(margin.Y, 0);

    std::vector<std::pair<TColumnIndex, TRect>> drawn;
    tree->OnDrawNode = [&](TBaseDataTree*, const TVTPaintInfo& PaintInfo) {
        drawn.push_back({PaintInfo.Column, PaintInfo.ContentRect});
        PaintInfo.Canvas->Brush()->SetColor(clRed);
        // The mark is 10 pixels wide from the content's left edge and covers y from 2 to 11,
        // because the right and bottom edges are left out.
        PaintInfo.Canvas->FillRect(TRect(PaintInfo.ContentRect.left, 2, PaintInfo.ContentRect.left + 10, 12));
    };
    bool canvasGiven = false;
    tree->OnGetNodeWidth = [&](TBaseDataTree*, TCanvas* Canvas, PDataNode, TColumnIndex Column, int& Width) {
        canvasGiven = Canvas != nullptr;
        Width += Column == 1 ? 30 : 0;
    };
    tree->OnGetCellContentMargin = [](TBaseDataTree*, TCanvas* Canvas, PDataNode, TColumnIndex,
                                      TVTCellContentMarginType, TDrawProbeTree::TCellMargin& Margin) {
        // A margin of -1 in the result would show that the handler was called without a canvas.
        Margin.X = Canvas ? 6 : -1;
        Margin.Y = 2;
    };
    EXPECT_EQ(tree->GetNodeWidth(nullptr, node, 1), 2 * tree->TextMargin() + 30);
    EXPECT_TRUE(canvasGiven) << "a measuring handler always gets a canvas";
    margin = tree->GetCellContentMargin(node, 1);
    EXPECT_EQ(margin.X, 6);
    EXPECT_EQ(margin.Y, 2);

    TBitmap bitmap(200, 100, pf32bit);
    FillBitmap(bitmap, clFuchsia);
    tree->PaintTree(bitmap.Canvas(), TRect(0, 0, 200, 100), TPoint(), poGridLines);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].first, 1);
    // Column 0 is 120 wide, so column 1 starts at x = 120 and its content lies one margin further
    // in.
    EXPECT_EQ(drawn[1].second.left, 120 + tree->Margin());
    // Offset 5 falls inside the 10-pixel mark and offset 15 beyond it, on the background.
    EXPECT_EQ(bitmap.Canvas()->Pixels(120 + tree->Margin() + 5, 6), clRed);
    EXPECT_EQ(bitmap.Canvas()->Pixels(120 + tree->Margin() + 15, 6), clWhite);
}
