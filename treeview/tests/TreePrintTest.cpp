#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "treeview/TreePrinter.h"
#include "treeview/tests/PaintProbe.h"

namespace {

// A printer whose pages are pictures; every finished page is kept.
class TPicturePrinter : public TTreePrinter {
public:
    TPicturePrinter(int W, int H) : FPage(W, H, pf32bit) {}
    int PageWidth() override { return FPage.Width(); }
    int PageHeight() override { return FPage.Height(); }
    TCanvas* Canvas() override { return FPage.Canvas(); }
    void BeginDoc() override
    {
        Calls.push_back("BeginDoc");
        Clear();
    }
    void NewPage() override
    {
        Calls.push_back("NewPage");
        Keep();
        Clear();
    }
    void EndDoc() override
    {
        Calls.push_back("EndDoc");
        Keep();
    }
    std::vector<std::string> Calls;
    std::vector<std::unique_ptr<TBitmap>> Pages;

private:
    void Clear() { FillBitmap(FPage, clFuchsia); }
    void Keep()
    {
        auto copy = std::make_unique<TBitmap>();
        copy->Assign(&FPage);
        Pages.push_back(std::move(copy));
    }
    TBitmap FPage;
};

struct TPrintedTree {
    TWinControl Host{nullptr};
    TPaintProbeTree* Tree = new TPaintProbeTree(nullptr);
    PDataNode R1;
    TPrintedTree()
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetBounds(-3000, -3000, 400, 300);
        Tree->SetParent(&Host);
        Tree->SetBorderStyle(bsNone);
        Tree->SetBounds(0, 0, 200, 100);
        Host.HandleNeeded();
        Tree->TreeOptions().SetPaintOptions(Tree->TreeOptions().PaintOptions() & ~toThemeAware);
        Tree->AddChild(nullptr);
        Tree->AddChild(nullptr);
        R1 = Tree->AddChild(nullptr);
        // The third row paints itself red across the whole row.
        Tree->OnBeforeCellPaint = [this](TBaseDataTree*, TCanvas* Canvas, PDataNode Node, TColumnIndex,
                                         TVTCellPaintMode Mode, TRect Cell, TRect&) {
            if (Mode == cpmPaint && Node == R1) {
                Canvas->Brush()->SetColor(clRed);
                Canvas->FillRect(Cell);
            }
        };
    }
};

} // namespace

TEST(TreePrint, TheTreeIsCutIntoPagesRowsOutsideColumnsInside)
{
    TPrintedTree t;
    t.Tree->SetColor(clYellow);
    TPicturePrinter printer(150, 60);
    t.Tree->Print(&printer, false);
    EXPECT_EQ(printer.Calls,
              (std::vector<std::string>{"BeginDoc", "NewPage", "NewPage", "NewPage", "EndDoc"}));
    ASSERT_EQ(printer.Pages.size(), 4u);
    // Page (0, 0): rows 0..59 of columns 0..149; the third row (36..53) is red, the rest of the tree white.
    EXPECT_EQ(printer.Pages[0]->Canvas()->Pixels(75, 10), clWhite);
    EXPECT_EQ(printer.Pages[0]->Canvas()->Pixels(75, 45), clRed);
    // Page (1, 0): what is left of the width, then white paper.
    EXPECT_EQ(printer.Pages[1]->Canvas()->Pixels(20, 45), clRed);
    EXPECT_EQ(printer.Pages[1]->Canvas()->Pixels(120, 45), clWhite);
    // Page (0, 1): below the rows.
    EXPECT_EQ(printer.Pages[2]->Canvas()->Pixels(75, 10), clWhite);
    // The tree gets its own colour and font back.
    EXPECT_EQ(t.Tree->Color(), clYellow);
    EXPECT_EQ(t.Tree->Font()->Quality(), fqDefault);
    EXPECT_EQ(t.Tree->UpdateCount(), 0u);
}

TEST(TreePrint, AnImageThatFillsPagesExactlyPrintsNoBlankPages)
{
    TPrintedTree t;
    TPicturePrinter printer(200, 100);
    t.Tree->Print(&printer, false);
    EXPECT_EQ(printer.Calls, (std::vector<std::string>{"BeginDoc", "EndDoc"}));
    t.Tree->Print(nullptr, false); // nothing to print to: nothing happens
    EXPECT_EQ(t.Tree->UpdateCount(), 0u);
}
