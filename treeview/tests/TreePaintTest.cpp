// Tests of painting the tree row by row: event order, backgrounds, selection, grid lines and clipping.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "treeview/tests/PaintProbe.h"

namespace {

// A tree of two top-level nodes (the first with one child, expanded) on a shown, off-screen host, with
// every paint event recorded in order.
struct TPaintedTree {
    TWinControl Host{nullptr};
    TPaintProbeTree* Tree = new TPaintProbeTree(nullptr); // the host frees it
    // Rows are 18 pixels high, and the tests address them by pixel: R0 covers y 0 to 17, A 18 to
    // 35 and R1 36 to 53. The client area is 100 high, so y 54 to 99 lies below the last row.
    // Expressions such as 36 + 9 mean the middle of R1.
    PDataNode R0, A, R1;
    std::vector<std::string> Events;
    TPaintedTree()
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetBounds(-3000, -3000, 400, 300);
        Tree->SetParent(&Host);
        // Without a border the client area is the full 200 by 100 pixels, so bitmap coordinates
        // equal positions in the tree and (199, 99) is its last pixel.
        Tree->SetBorderStyle(bsNone);
        Tree->SetBounds(0, 0, 200, 100);
        Host.HandleNeeded();
        // White stands for the plain background throughout the tests. Setting it here keeps the
        // expected pixels independent of the system's window colour.
        Tree->SetColor(clWhite);
        // The classic look: themed glyphs would replace the buttons drawn in the tree's colours.
        Tree->TreeOptions().SetPaintOptions(Tree->TreeOptions().PaintOptions() & ~toThemeAware);
        R0 = Tree->AddChild(nullptr);
        A = Tree->AddChild(R0);
        R1 = Tree->AddChild(nullptr);
        // Expanding comes after the child exists and makes A the second visible row. A test that
        // wants only the two top-level rows has to collapse R0 again.
        Tree->SetNodeExpanded(R0, true);
    }
    std::string Name(PDataNode N) { return N == R0 ? "r0" : N == A ? "a" : N == R1 ? "r1" : "?"; }
    // Installs handlers that each append one line to Events. They capture this, so the fixture
    // must stay where it is once they are set. A test may replace single handlers afterwards, but
    // its replacement must then add the line itself if the event is still to be counted.
    void Record()
    {
        TPaintProbeTree& t = *Tree;
        t.OnBeforePaint = [this](TBaseDataTree*, TCanvas*) { Events.push_back("BeforePaint"); };
        t.OnAfterPaint = [this](TBaseDataTree*, TCanvas*) { Events.push_back("AfterPaint"); };
        t.OnBeforeItemPaint = [this](TBaseDataTree*, TCanvas*, PDataNode N, TRect, bool&) {
            Events.push_back("BeforeItemPaint " + Name(N));
        };
        t.OnBeforeItemErase = [this](TBaseDataTree*, TCanvas*, PDataNode N, TRect, TColor&,
                                     TItemEraseAction&) { Events.push_back("BeforeItemErase " + Name(N)); };
        t.OnAfterItemErase = [this](TBaseDataTree*, TCanvas*, PDataNode N, TRect) {
            Events.push_back("AfterItemErase " + Name(N));
        };
        t.OnGetImageIndex = [this](TBaseDataTree*, PDataNode N, TVTImageKind Kind, TColumnIndex C, bool&,
                                   int& I) {
            // The name is picked by the value of Kind, so this array must stay in the order of the
            // enumeration. An overlay request is recorded but its index is left as it came in,
            // while the other kinds are answered with image 0.
            static const char* kinds[] = {"normal", "selected", "state", "overlay"};
            Events.push_back("GetImageIndex " + Name(N) + " " + kinds[Kind] + " " + std::to_string(C));
            if (Kind != ikOverlay)
                I = 0;
        };
        t.OnBeforeCellPaint = [this](TBaseDataTree*, TCanvas*, PDataNode N, TColumnIndex C, TVTCellPaintMode,
                                     TRect, TRect&) {
            Events.push_back("BeforeCellPaint " + Name(N) + " " + std::to_string(C));
        };
        t.OnAfterCellPaint = [this](TBaseDataTree*, TCanvas*, PDataNode N, TColumnIndex C, TRect) {
            Events.push_back("AfterCellPaint " + Name(N) + " " + std::to_string(C));
        };
        t.OnAfterItemPaint = [this](TBaseDataTree*, TCanvas*, PDataNode N, TRect) {
            Events.push_back("AfterItemPaint " + Name(N));
        };
        t.OnPaintBackground = [this](TBaseDataTree*, TCanvas*, TRect, bool&) {
            Events.push_back("PaintBackground");
        };
    }
    // Paints the client area into a fresh picture filled with Fill first.
    void PaintInto(TBitmap& Bitmap,
                   TVTInternalPaintOptions Options = poGridLines | poDrawSelection | poColumnColor,
                   TColor Fill = clFuchsia)
    {
        Bitmap.SetPixelFormat(pf32bit);
        Bitmap.SetSize(Tree->ClientWidth(), Tree->ClientHeight());
        // Refilling on each call matters because tests paint into the same bitmap several times:
        // nothing from an earlier pass can satisfy a later check, and a pixel still in the fill
        // colour is one the tree did not touch.
        FillBitmap(Bitmap, Fill);
        Tree->PaintTree(Bitmap.Canvas(), TRect(0, 0, Tree->ClientWidth(), Tree->ClientHeight()), TPoint(0, 0),
                        Options);
    }
};

} // namespace

// Compares the complete event list, so an extra, missing or swapped event fails. With two rows and
// two columns it holds 1 + 2 * (3 + 2 * 5 + 1) + 2 = 31 entries.
TEST(TreePaint, OwnerDrawEventsFireInTheirFixedOrderPerRowAndCell)
{
    TPaintedTree t;
    TImageList images(nullptr, 16, 16), states(nullptr, 16, 16);
    t.Tree->SetImages(&images);
    t.Tree->SetStateImages(&states);
    TDataTreeColumns& columns = t.Tree->Header().Columns();
    columns.Add()->SetWidth(120);
    columns.Add()->SetWidth(60);
    // Collapsing R0 takes A out of the picture, which leaves r0 and r1 as the only rows in the
    // expected list.
    t.Tree->SetNodeExpanded(t.R0, false);
    t.Record();
    TBitmap bitmap;
    t.PaintInto(bitmap);
    std::vector<std::string> expected = {"BeforePaint"};
    for (const char* n : {"r0", "r1"}) {
        std::string node = n;
        expected.push_back("BeforeItemPaint " + node);
        expected.push_back("BeforeItemErase " + node);
        expected.push_back("AfterItemErase " + node);
        for (const char* c : {"0", "1"}) {
            std::string col = c;
            expected.push_back("GetImageIndex " + node + " state " + col);
            expected.push_back("GetImageIndex " + node + " normal " + col);
            expected.push_back("BeforeCellPaint " + node + " " + col);
            expected.push_back("GetImageIndex " + node + " overlay " + col);
            expected.push_back("AfterCellPaint " + node + " " + col);
        }
        expected.push_back("AfterItemPaint " + node);
    }
    // The background event follows the rows: two rows end at y 36, and the remaining 64 pixels of
    // the client area are painted after them.
    expected.push_back("PaintBackground");
    expected.push_back("AfterPaint");
    EXPECT_EQ(t.Events, expected);
}

TEST(TreePaint, CustomDrawnRowsSkipEraseAndCellsButAreStillCopied)
{
    TPaintedTree t;
    t.Record();
    // A row drawn entirely by the application: red.
    t.Tree->OnBeforeItemPaint = [&](TBaseDataTree*, TCanvas* Canvas, PDataNode N, TRect R, bool& CustomDraw) {
        t.Events.push_back("BeforeItemPaint " + t.Name(N));
        if (N == t.A) {
            Canvas->Brush()->SetColor(clRed);
            Canvas->FillRect(R);
            CustomDraw = true;
        }
    };
    TBitmap bitmap;
    t.PaintInto(bitmap);
    std::vector<std::string> rowA;
    bool inA = false;
    // Cuts out the events from a's opening one up to, but not including, r1's. The flag is changed
    // before the push, so a's own marker is kept and r1's is dropped. Anything else fired for a,
    // including its erase, cell or closing item events, would show up in rowA.
    for (const std::string& e : t.Events) {
        if (e == "BeforeItemPaint a")
            inA = true;
        else if (e == "BeforeItemPaint r1")
            inA = false;
        if (inA)
            rowA.push_back(e);
    }
    EXPECT_EQ(rowA, std::vector<std::string>{"BeforeItemPaint a"});
    // Red in the middle of row a shows that the row's drawing still reaches the target although
    // the tree's own steps were skipped. The white pixel in r0 shows that the fill stayed in its
    // row.
    EXPECT_EQ(bitmap.Canvas()->Pixels(100, 18 + 9), clRed);
    EXPECT_EQ(bitmap.Canvas()->Pixels(100, 9), clWhite);
}

TEST(TreePaint, RowsAreErasedInTheTreeColourAndTheAreaBelowFollowsTheColumns)
{
    TPaintedTree t;
    TDataTreeColumns& columns = t.Tree->Header().Columns();
    // Widths 80 and 60 put column 0 at x 0 to 79 and column 1 at 80 to 139. The probes at x 40,
    // 100 and 170 therefore fall in the first column, the second column and the space past both.
    columns.Add()->SetWidth(80);
    columns.Add()->SetWidth(60);
    columns[1].SetColor(0x00FF00);
    columns[0].SetOptions(columns[0].Options() | coParentColor);
    TBitmap bitmap;
    t.PaintInto(bitmap);
    // Column colours fill their cells below the rows too; past the last column the tree's colour.
    EXPECT_EQ(bitmap.Canvas()->Pixels(40, 9), clWhite);
    EXPECT_EQ(bitmap.Canvas()->Pixels(100, 9), clLime);
    EXPECT_EQ(bitmap.Canvas()->Pixels(100, 80), clLime);
    EXPECT_EQ(bitmap.Canvas()->Pixels(40, 80), clWhite);
    EXPECT_EQ(bitmap.Canvas()->Pixels(170, 80), clWhite);
    // Every pixel of the window was painted.
    for (int y = 0; y < bitmap.Height(); y += 7)
        for (int x = 0; x < bitmap.Width(); x += 7)
            ASSERT_NE(bitmap.Canvas()->Pixels(x, y), clFuchsia) << x << "," << y;
}

TEST(TreePaint, GridLinesTreeLinesAndButtonsLandWhereTheGeometrySaysSo)
{
    TPaintedTree t;
    TPaintProbeTree& tree = *t.Tree;
    // A solid line has all its pixels in the line colour, which lets the checks below probe single
    // points. A dotted one would make them depend on the phase of the pattern.
    tree.SetLineStyle(lsSolid);
    tree.Colors().Set(TVTColors::TreeLineColorIndex, clBlue);
    tree.Colors().Set(TVTColors::GridLineColorIndex, clRed);
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | toShowHorzGridLines |
                                       toShowVertGridLines);
    TDataTreeColumns& columns = tree.Header().Columns();
    columns.Add()->SetWidth(100);
    columns.Add()->SetWidth(60);
    TBitmap bitmap;
    t.PaintInto(bitmap);
    TCanvas* c = bitmap.Canvas();
    // Grid: the last pixel row of each row and the last pixel column of each cell.
    EXPECT_EQ(c->Pixels(150, 17), clRed);
    EXPECT_EQ(c->Pixels(99, 5), clRed);
    EXPECT_EQ(c->Pixels(159, 5), clRed);
    // One pixel above the grid line is still background, so the line is exactly one pixel thick on
    // its upper side.
    EXPECT_EQ(c->Pixels(150, 16), clWhite);
    // r0 has a child: its button at ButtonX 4 (halves to even: (18 - 9) / 2 = 4.5), centred on the row.
    int buttonY = 9 - 4; // VAlign of a row without images: MulDiv(18 - 9, 50, 100) + 4 = 9
    // The button is 9 pixels square, so it spans x 4 to 12 and y 5 to 13. This is its top left
    // corner, drawn in the tree line colour; the next check looks just left of its edge.
    EXPECT_EQ(c->Pixels(4, buttonY), clBlue);
    EXPECT_EQ(c->Pixels(3, buttonY + 4), clWhite);
    // The sign inside the button takes the font colour. That may be a system colour, while a pixel
    // reads back as plain RGB, so it is resolved before comparing.
    EXPECT_EQ(c->Pixels(6, buttonY + 4),
              tree.Font()->Color() == clBlack ? clBlack : ColorToRGB(tree.Font()->Color()));
    // The child's row: the parent level's vertical line at Indent / 2 and the branch at Indent + 9.
    EXPECT_EQ(c->Pixels(9, 18 + 2), clBlue);
    // The line at x 9 passes through a's row because r0 has a later sibling. The one at x 27
    // belongs to a itself, which has none, so it runs from y 18 down to the branch at y 27 and is
    // gone at y 32.
    EXPECT_EQ(c->Pixels(27, 18 + 2), clBlue);
    EXPECT_EQ(c->Pixels(27 + 5, 18 + 9), clBlue);
    EXPECT_EQ(c->Pixels(27, 18 + 14), clWhite) << "the last child's line stops at the branch";
}

TEST(TreePaint, ButtonOffsetRoundsHalvesToEven)
{
    // Both indents are needed to pin the rounding down. (18 - 9) / 2 = 4.5 gives 4 and (20 - 9) /
    // 2 = 5.5 gives 6; rounding halves up would give 5 and 6, and cutting them off 4 and 5.
    for (auto [indent, expected] : {std::pair{18u, 4}, std::pair{20u, 6}}) {
        TPaintedTree t;
        t.Tree->SetIndent(indent);
        t.Tree->Colors().Set(TVTColors::TreeLineColorIndex, clBlue);
        // Tree lines share their colour with the button's outline. With them switched off, a blue
        // pixel can only come from the button.
        t.Tree->TreeOptions().SetPaintOptions(t.Tree->TreeOptions().PaintOptions() & ~toShowTreeLines);
        TBitmap bitmap;
        t.PaintInto(bitmap);
        EXPECT_EQ(bitmap.Canvas()->Pixels(expected, 5), clBlue) << indent;
        EXPECT_EQ(bitmap.Canvas()->Pixels(expected - 1, 5), clWhite) << indent;
    }
}

TEST(TreePaint, FullRowSelectionIsPaintedOverTheWholeRowPlainOrBlended)
{
    TPaintedTree t;
    TPaintProbeTree& tree = *t.Tree;
    // The tree does not have the focus here and toPopupMode is not set, so the selection uses the
    // unfocused pair of colours. Setting the focused pair would have no effect on this picture.
    tree.Colors().Set(TVTColors::UnfocusedSelectionColorIndex, clNavy);
    tree.Colors().Set(TVTColors::UnfocusedSelectionBorderColorIndex, clNavy);
    tree.TreeOptions().SetSelectionOptions(tree.TreeOptions().SelectionOptions() | toFullRowSelect);
    tree.SetSelected(t.R1, true);
    TBitmap bitmap;
    t.PaintInto(bitmap);
    EXPECT_EQ(bitmap.Canvas()->Pixels(150, 36 + 9), clNavy);
    EXPECT_EQ(bitmap.Canvas()->Pixels(150, 9), clWhite);
    // Without the option to draw the selection, nothing shows.
    t.PaintInto(bitmap, poGridLines);
    EXPECT_EQ(bitmap.Canvas()->Pixels(150, 36 + 9), clWhite);

    // Blended: the colour mixed half and half into the white row.
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | toUseBlendedSelection);
    tree.Colors().Set(TVTColors::UnfocusedSelectionColorIndex, clBlack);
    t.PaintInto(bitmap);
    // Half black over white is 255 / 2 = 127, or 7F, in each channel.
    EXPECT_EQ(bitmap.Canvas()->Pixels(150, 36 + 9), TColor(0x7F7F7F));
}

// A cell handler that stretches the content far above and below its row: the blend stays in the row's
// picture (it used to write rows outside it) and the neighbouring rows keep their colour.
TEST(TreePaint, BlendedSelectionStaysInsideItsRowWhenAHandlerWidensTheContent)
{
    TPaintedTree t;
    TPaintProbeTree& tree = *t.Tree;
    // The child's content starts at margin 4 plus two indents of 18, at x 40, and is 60 wide. The
    // probe at x = 2 * 18 + 20 = 56 is thus well inside it, and the same x is read in the rows
    // above and below.
    tree.ContentWidth = 60;
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | toUseBlendedSelection);
    tree.Colors().Set(TVTColors::UnfocusedSelectionColorIndex, clBlack);
    tree.OnBeforeCellPaint = [](TBaseDataTree*, TCanvas*, PDataNode, TColumnIndex, TVTCellPaintMode, TRect,
                                TRect& Content) {
        Content.top -= 4000;
        Content.bottom += 4000;
    };
    tree.SetSelected(t.A, true);
    TBitmap bitmap;
    t.PaintInto(bitmap);
    int x = int(tree.Indent()) * 2 + 20;
    EXPECT_EQ(bitmap.Canvas()->Pixels(x, 18 + 9), TColor(0x7F7F7F));
    EXPECT_EQ(bitmap.Canvas()->Pixels(x, 9), clWhite);
    EXPECT_EQ(bitmap.Canvas()->Pixels(x, 36 + 9), clWhite);
}

// Selecting a node brings its child along in this mode, though the child is not selected itself.
// The option is passed without poDrawSelection, so painted rows are white, while r1 keeps the fill
// colour.
TEST(TreePaint, SelectedOnlyPaintingLeavesOtherRowsUntouched)
{
    TPaintedTree t;
    t.Tree->SetSelected(t.R0, true);
    TBitmap bitmap;
    t.PaintInto(bitmap, poSelectedOnly, clFuchsia);
    EXPECT_EQ(bitmap.Canvas()->Pixels(150, 9), clWhite) << "the selected node";
    EXPECT_EQ(bitmap.Canvas()->Pixels(150, 18 + 9), clWhite) << "its child";
    EXPECT_EQ(bitmap.Canvas()->Pixels(150, 36 + 9), clFuchsia) << "an unselected node";
}

TEST(TreePaint, PaintingIsNotReentrantAndTheClosingEventSurvivesErrors)
{
    TPaintedTree t;
    t.Record();
    TBitmap bitmap;
    t.Tree->OnBeforePaint = [&](TBaseDataTree* Tree, TCanvas* Canvas) {
        t.Events.push_back("BeforePaint");
        // Calls the paint again from inside itself. The nested call must return without firing its
        // events; otherwise this handler would run again and recurse without end.
        static_cast<TPaintProbeTree*>(Tree)->PaintTree(Canvas, TRect(0, 0, 10, 10), TPoint(), 0);
    };
    t.PaintInto(bitmap);
    EXPECT_EQ(std::count(t.Events.begin(), t.Events.end(), "BeforePaint"), 1);

    t.Events.clear();
    t.Tree->OnAfterCellPaint = [](TBaseDataTree*, TCanvas*, PDataNode, TColumnIndex, TRect) {
        // The exception has to reach the caller of PaintTree, yet the closing event must still
        // fire so that an application can release what it set up in OnBeforePaint. The painting
        // state must also be gone, or the tree would go on counting as being painted.
        throw EDataTreeError(L"handler failed");
    };
    EXPECT_THROW(t.PaintInto(bitmap), EDataTreeError);
    EXPECT_EQ(t.Events.back(), "AfterPaint");
    EXPECT_FALSE(t.Tree->HasState(tsPainting));
}

TEST(TreePaint, AnEmptyTreePaintsOnlyItsBackgroundUnlessTheApplicationDoes)
{
    TPaintedTree t;
    // From here on R0, A and R1 no longer refer to nodes of the tree and must not be used.
    t.Tree->Clear();
    TBitmap bitmap;
    t.PaintInto(bitmap);
    EXPECT_EQ(bitmap.Canvas()->Pixels(10, 10), clWhite);
    t.Tree->OnPaintBackground = [](TBaseDataTree*, TCanvas* Canvas, TRect R, bool& Handled) {
        Canvas->Brush()->SetColor(clYellow);
        Canvas->FillRect(R);
        // Handled keeps the tree from filling the area itself. With no rows the handler's
        // rectangle is the whole client area, which is why both a point near the top and the very
        // last pixel turn yellow.
        Handled = true;
    };
    t.PaintInto(bitmap);
    EXPECT_EQ(bitmap.Canvas()->Pixels(10, 10), clYellow);
    EXPECT_EQ(bitmap.Canvas()->Pixels(199, 99), clYellow);
}

TEST(TreePaint, DropMarkAndFocusRectangleAreDrawnOnTheirRows)
{
    TPaintedTree t;
    TPaintProbeTree& tree = *t.Tree;
    tree.Colors().Set(TVTColors::DropMarkColorIndex, clRed);
    // R1's row runs from y 36 to 53. The mark is expected at y 52, near its bottom edge, while y
    // 41 in the upper part stays clear.
    tree.SetDropTarget(t.R1, dmBelow);
    TBitmap bitmap;
    t.PaintInto(bitmap, poDrawDropMark);
    // dmBelow: a band from L+2 to R-2 along the row's bottom.
    EXPECT_EQ(bitmap.Canvas()->Pixels(100, 36 + 16), clRed);
    EXPECT_EQ(bitmap.Canvas()->Pixels(100, 36 + 5), clWhite);
    t.PaintInto(bitmap, 0);
    EXPECT_EQ(bitmap.Canvas()->Pixels(100, 36 + 16), clWhite) << "only when the caller asks for it";
}

TEST(TreePaint, PrintClientPaintsTheRowsIntoTheGivenDeviceContext)
{
    TPaintedTree t;
    t.Tree->SetSelected(t.R1, true);
    t.Tree->TreeOptions().SetSelectionOptions(t.Tree->TreeOptions().SelectionOptions() | toFullRowSelect);
    // Popup mode makes an unfocused tree paint its selection in the focused colours, so the test
    // needs no real keyboard focus.
    t.Tree->TreeOptions().SetPaintOptions(t.Tree->TreeOptions().PaintOptions() | toPopupMode);
    t.Tree->Colors().Set(TVTColors::FocusedSelectionColorIndex, clGreen);
    t.Tree->Colors().Set(TVTColors::FocusedSelectionBorderColorIndex, clGreen);
    TBitmap bitmap(t.Tree->ClientWidth(), t.Tree->ClientHeight(), pf32bit);
    FillBitmap(bitmap, clFuchsia);
    // The target device context travels in the message's WPARAM. SendMessage returns only after
    // the tree has handled it, so the bitmap can be read right away.
    SendMessageW(t.Tree->Handle(), WM_PRINTCLIENT, WPARAM(bitmap.Canvas()->Handle()), PRF_CLIENT);
    EXPECT_EQ(bitmap.Canvas()->Pixels(100, 9), clWhite);
    EXPECT_EQ(bitmap.Canvas()->Pixels(100, 36 + 9), clGreen);
    EXPECT_EQ(bitmap.Canvas()->Pixels(100, 90), clWhite);
}

TEST(TreePaint, BackgroundPicturesAreTiledOrPlacedOnceWithTheirOffset)
{
    TPaintedTree t;
    TPaintProbeTree& tree = *t.Tree;
    TBitmap picture(8, 8, pf32bit);
    FillBitmap(picture, clBlue);
    picture.Canvas()->Brush()->SetColor(clRed);
    // The left four columns of the picture are red and the right four blue, so a pixel's colour
    // tells which half of a tile lies there. The pattern varies only with x.
    picture.Canvas()->FillRect(TRect(0, 0, 4, 8));
    TPicture background;
    background.SetGraphic(&picture);
    tree.SetBackground(&background);
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | toShowBackground);
    TBitmap bitmap;
    t.PaintInto(bitmap, poBackground);
    for (int y : {3, 20, 50, 90}) // rows and the area below them
        for (int x : {1, 6, 41, 46}) {
            TColor expected = x % 8 < 4 ? clRed : clBlue;
            ASSERT_EQ(bitmap.Canvas()->Pixels(x, y), expected) << x << "," << y;
        }
    // Without poBackground in the call the picture is not used.
    t.PaintInto(bitmap, 0);
    EXPECT_EQ(bitmap.Canvas()->Pixels(1, 3), clWhite);

    // The first argument selects the axis, 0 for horizontal and 1 for vertical. With an offset of
    // 3, x 0 shows column 3 (red), x 1 column 4 (blue) and x 5 column 8 mod 8 = 0 (red).
    tree.SetBackgroundOffset(0, 3);
    t.PaintInto(bitmap, poBackground);
    // The offset counts into the picture: pixel x shows picture column (x + 3) mod 8.
    EXPECT_EQ(bitmap.Canvas()->Pixels(0, 3), clRed);
    EXPECT_EQ(bitmap.Canvas()->Pixels(1, 3), clBlue);
    EXPECT_EQ(bitmap.Canvas()->Pixels(5, 3), clRed);

    // Placed once at its offset, the tree's colour around it.
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | toStaticBackground);
    tree.SetBackgroundOffset(0, 10);
    tree.SetBackgroundOffset(1, 20);
    t.PaintInto(bitmap, poBackground);
    // Placed at (10, 20), the 8 by 8 picture covers x 10 to 17 and y 20 to 27. The checks read its
    // first and last pixel, then its neighbours on both sides and a distant point that tiling
    // would have covered.
    EXPECT_EQ(bitmap.Canvas()->Pixels(10, 20), clRed);
    EXPECT_EQ(bitmap.Canvas()->Pixels(17, 27), clBlue);
    EXPECT_EQ(bitmap.Canvas()->Pixels(18, 27), clWhite);
    EXPECT_EQ(bitmap.Canvas()->Pixels(9, 20), clWhite);
    EXPECT_EQ(bitmap.Canvas()->Pixels(1, 3), clWhite);
}

TEST(TreePaint, ColumnsAreClippedSoOwnerDrawingCannotSpillIntoNeighbours)
{
    TPaintedTree t;
    TDataTreeColumns& columns = t.Tree->Header().Columns();
    columns.Add()->SetWidth(80);
    columns.Add()->SetWidth(60);
    t.Tree->OnAfterCellPaint = [](TBaseDataTree*, TCanvas* Canvas, PDataNode, TColumnIndex Column, TRect) {
        if (Column == 0) {
            Canvas->Brush()->SetColor(clRed);
            // The rectangle is far larger than the cell. Rows are erased once before their cells,
            // so red spilling into column 1 would not be wiped by a later erase; only clipping at
            // x 80 keeps that column white.
            Canvas->FillRect(TRect(0, 0, 500, 100));
        }
    };
    TBitmap bitmap;
    t.PaintInto(bitmap);
    EXPECT_EQ(bitmap.Canvas()->Pixels(79, 9), clRed);
    EXPECT_EQ(bitmap.Canvas()->Pixels(80, 9), clWhite);
}

TEST(TreePaint, FocusRectangleFramesTheFocusedCellsContent)
{
    TPaintedTree t;
    TPaintProbeTree& tree = *t.Tree;
    tree.ContentWidth = 40;
    // Lets the focus rectangle appear although the window does not have the keyboard focus.
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | toPopupMode);
    tree.SetFocusedNode(t.R1);
    TBitmap bitmap;
    t.PaintInto(bitmap, poDrawFocusRect);
    // The content of r1 starts at margin + root indent = 22 and is 40 wide; the dotted frame lies on it.
    int dark = 0;
    for (int x = 22; x < 62; ++x)
        dark += bitmap.Canvas()->Pixels(x, 36) != clWhite;
    // A dotted frame darkens about every second pixel, some 20 of the 40 along the top edge. The
    // lower bound leaves room for where the pattern starts and ends.
    EXPECT_GE(dark, 15);
    EXPECT_EQ(bitmap.Canvas()->Pixels(70, 36), clWhite);
    EXPECT_EQ(bitmap.Canvas()->Pixels(40, 36 + 9), clWhite) << "inside the frame";
    t.PaintInto(bitmap, 0);
    EXPECT_EQ(bitmap.Canvas()->Pixels(23, 36), clWhite) << "only when the caller asks for it";
}

TEST(TreePaint, WindowPaintingRunsThroughTheTreesPaint)
{
    TPaintedTree t;
    int paints = 0;
    TRect firstRow;
    t.Tree->OnBeforePaint = [&](TBaseDataTree*, TCanvas*) { ++paints; };
    t.Tree->OnBeforeItemPaint = [&](TBaseDataTree*, TCanvas*, PDataNode N, TRect R, bool&) {
        if (N == t.R0)
            firstRow = R;
    };
    HWND wnd = t.Tree->Handle();
    InvalidateRect(wnd, nullptr, TRUE);
    // UpdateWindow delivers the paint message before it returns, so the counter can be checked
    // without running a message loop.
    UpdateWindow(wnd);
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(firstRow, TRect(0, 0, t.Tree->ClientWidth(), 18));
    RECT update;
    // No update region may be left over. A paint that failed to validate the window would make
    // Windows ask for it again and again.
    EXPECT_FALSE(GetUpdateRect(wnd, &update, FALSE));
}

TEST(TreePaint, CheckBoxesAreDrawnInTheMainColumnBeforeTheContent)
{
    TPaintedTree t;
    TPaintProbeTree& tree = *t.Tree;
    tree.TreeOptions().SetMiscOptions(tree.TreeOptions().MiscOptions() | toCheckSupport);
    // Only R1 gets a check type. R0 is left without one and is the counter-check below: the same
    // strip of its row must stay entirely white.
    t.R1->CheckType = ctCheckBox;
    t.R1->CheckState = csCheckedNormal;
    TBitmap bitmap;
    t.PaintInto(bitmap);
    // The box sits after margin and root indent: from x 22, one list image wide.
    int w = tree.CheckImages()->Width(), marked = 0;
    for (int y = 36; y < 54; ++y)
        for (int x = 22; x < 22 + w; ++x)
            marked += bitmap.Canvas()->Pixels(x, y) != clWhite;
    // Counts marked pixels instead of comparing exact ones, so the check does not depend on how
    // the box and its mark are drawn.
    EXPECT_GT(marked, 20);
    for (int y = 0; y < 18; ++y)
        for (int x = 22; x < 22 + w; ++x)
            ASSERT_EQ(bitmap.Canvas()->Pixels(x, y), clWhite) << "no check type, no box";
}

TEST(TreePaint, AutoResizedHeadersLeaveTheLastColumnWithoutAVerticalGridLine)
{
    TPaintedTree t;
    TPaintProbeTree& tree = *t.Tree;
    tree.Colors().Set(TVTColors::GridLineColorIndex, clRed);
    tree.SetLineStyle(lsSolid);
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | toShowVertGridLines);
    TDataTreeColumns& columns = tree.Header().Columns();
    columns.Add()->SetWidth(100);
    columns.Add()->SetWidth(60);
    TBitmap bitmap;
    t.PaintInto(bitmap);
    EXPECT_EQ(bitmap.Canvas()->Pixels(159, 5), clRed);
    tree.Header().SetOptions(tree.Header().Options() | hoAutoResize);
    t.PaintInto(bitmap);
    EXPECT_EQ(bitmap.Canvas()->Pixels(99, 5), clRed);
    // Auto-resizing may change the last column's width, so its right edge is worked out from the
    // current geometry instead of reusing x 159.
    int last = columns[1].Left() + columns[1].Width() - 1;
    EXPECT_NE(bitmap.Canvas()->Pixels(last, 5), clRed);
}

TEST(TreePaint, DropTargetOnANodeTakesTheDropTargetColour)
{
    TPaintedTree t;
    TPaintProbeTree& tree = *t.Tree;
    // With full-row selection the drop colour reaches across the row, so x 100 is coloured
    // wherever the node's content ends.
    tree.TreeOptions().SetSelectionOptions(tree.TreeOptions().SelectionOptions() | toFullRowSelect);
    tree.Colors().Set(TVTColors::DropTargetColorIndex, clGreen);
    tree.Colors().Set(TVTColors::DropTargetBorderColorIndex, clGreen);
    tree.SetDropTarget(t.A, dmOnNode);
    TBitmap bitmap;
    t.PaintInto(bitmap);
    EXPECT_EQ(bitmap.Canvas()->Pixels(100, 18 + 9), clGreen);
    // Above an unselected node the row keeps its background (the drop mark shows the place instead).
    tree.SetDropTarget(t.A, dmAbove);
    t.PaintInto(bitmap);
    EXPECT_EQ(bitmap.Canvas()->Pixels(100, 18 + 9), clWhite);
}

TEST(TreePaint, BandLinesCloseEachLevelOnItsLeftAndBottom)
{
    TPaintedTree t;
    TPaintProbeTree& tree = *t.Tree;
    // Bands replace the tree lines. Each level is 18 wide, so level 0 has its left edge at x 0 and
    // level 1 at x 18; x 9 and x 27 lie inside those bands and are used to probe the bottom edges.
    tree.SetLineMode(lmBands);
    tree.SetLineStyle(lsSolid);
    tree.Colors().Set(TVTColors::GridLineColorIndex, clRed);
    TBitmap bitmap;
    t.PaintInto(bitmap);
    // Row of a (18..35): the last child of r0, which has a later sibling: both levels close left and below.
    EXPECT_EQ(bitmap.Canvas()->Pixels(0, 18 + 5), clRed);
    EXPECT_EQ(bitmap.Canvas()->Pixels(18, 18 + 5), clRed);
    EXPECT_EQ(bitmap.Canvas()->Pixels(9, 18 + 17), clRed);
    EXPECT_EQ(bitmap.Canvas()->Pixels(27, 18 + 17), clRed);
    // In tree line mode a vertical line would run at this x. Here the inside of the band is empty.
    EXPECT_EQ(bitmap.Canvas()->Pixels(27, 18 + 5), clWhite);
    // Row of r0 (expanded, with a child): its band stays open below, towards its child.
    EXPECT_EQ(bitmap.Canvas()->Pixels(0, 5), clRed);
    EXPECT_EQ(bitmap.Canvas()->Pixels(9, 17), clWhite);
    // Bands belong to the grid: without grid lines in the call there are none.
    t.PaintInto(bitmap, 0);
    EXPECT_EQ(bitmap.Canvas()->Pixels(0, 18 + 5), clWhite);
}
