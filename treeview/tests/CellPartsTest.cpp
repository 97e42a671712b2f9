// Tests of the parts of a cell: alignment, images, check images and strips, tree lines and buttons.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "treeview/tests/PaintProbe.h"

namespace {

// The row-sized picture a cell is drawn into, and the paint-info record pointing at it.
struct TRow {
    TBitmap Bitmap;
    TVTPaintInfo Info;
    TRow(PDataNode Node, int Width = 100, int Height = 18) : Bitmap(Width, Height, pf32bit)
    {
        FillBitmap(Bitmap, clWhite);
        Info.Canvas = Bitmap.Canvas();
        Info.Node = Node;
        Info.Column = NoColumn;
        Info.CellRect = TRect(0, 0, Width, Height);
        Info.ContentRect = Info.CellRect;
    }
    TColor At(int X, int Y) { return Bitmap.Canvas()->Pixels(X, Y); }
};

} // namespace

TEST(CellParts, NodeAlignmentPlacesTheCentreLineOfImagesAndButtons)
{
    TPaintProbeTree tree(nullptr);
    TImageList images(nullptr, 16, 16);
    PDataNode node = tree.AddChild(nullptr);
    struct TCase {
        TVTNodeAlignment Mode;
        int Align;
        bool Images;
        int VAlign;
    } cases[] = {
        {naProportional, 50, true, 9}, // MulDiv(18 - 16, 50, 100) + 8
        {naProportional, 0, true, 8},  // the image's top at the row's top
        {naProportional, 100, true, 10},
        {naProportional, 50, false, 9}, // from the 9-pixel button: MulDiv(9, 50, 100) rounds to 5, + 4
        {naFromTop, 5, true, 5},
        {naFromBottom, 5, true, 13},
    };
    tree.SetImages(&images);
    for (const TCase& c : cases) {
        tree.SetNodeAlignment(c.Mode);
        node->Align = uint8_t(c.Align);
        int vAlign = -1, buttonY = -1;
        tree.ComputeNodeAlignment(c.Images, false, node, vAlign, buttonY);
        EXPECT_EQ(vAlign, c.VAlign) << c.Mode << " " << c.Align;
        EXPECT_EQ(buttonY, c.VAlign - 4);
    }
    // Without images and buttons the stored height alone counts.
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() & ~toShowButtons);
    tree.SetNodeAlignment(naProportional);
    node->Align = 50;
    int vAlign, buttonY;
    tree.ComputeNodeAlignment(false, false, node, vAlign, buttonY);
    EXPECT_EQ(vAlign, 9);
}

TEST(CellParts, ImagesArePlacedFromTheStartSideAndShiftedByIndentation)
{
    TPaintProbeTree tree(nullptr);
    TImageList images(nullptr, 16, 12);
    TCellImageInfo info;
    TRect content(10, 0, 100, 18);
    tree.PlaceCellImage(&images, false, info, content, 9);
    EXPECT_EQ(info.Left, 10);
    EXPECT_EQ(info.Top, 3);
    EXPECT_EQ(content, TRect(28, 0, 100, 18));
    content = TRect(10, 0, 100, 18);
    tree.PlaceCellImage(&images, true, info, content, 9);
    EXPECT_EQ(info.Left, 84);
    EXPECT_EQ(content, TRect(10, 0, 82, 18));

    TVTPaintInfo pi;
    pi.ContentRect = TRect(0, 0, 100, 18);
    for (auto& slot : pi.ImageInfo)
        slot.Left = 5;
    tree.ShiftContentByIndent(pi, 2);
    EXPECT_EQ(pi.ContentRect, TRect(36, 0, 100, 18));
    EXPECT_EQ(pi.ImageInfo[cisNormal].Left, 41);
    EXPECT_EQ(pi.ImageInfo[cisState].Left, 41);
    EXPECT_EQ(pi.ImageInfo[cisCheck].Left, 41);
    EXPECT_EQ(pi.ImageInfo[cisOverlay].Left, 5); // the overlay stays with its image's drawing call
    pi.BidiMode = bdRightToLeft;
    tree.ShiftContentByIndent(pi, 1);
    EXPECT_EQ(pi.ContentRect, TRect(36, 0, 82, 18));
    EXPECT_EQ(pi.ImageInfo[cisNormal].Left, 23);
}

TEST(CellParts, CheckImageIndexFollowsTypeStateEnabledAndHot)
{
    struct TCase {
        TCheckType Type;
        TCheckState State;
        int Disabled, Normal, Hot;
    } cases[] = {
        {ctCheckBox, csUncheckedNormal, 12, 9, 10},
        {ctCheckBox, csUncheckedPressed, 12, 11, 11},
        {ctCheckBox, csCheckedNormal, 16, 13, 14},
        {ctCheckBox, csCheckedPressed, 16, 15, 15},
        {ctCheckBox, csMixedNormal, 20, 17, 18},
        {ctCheckBox, csMixedPressed, 20, 19, 19},
        {ctRadioButton, csUncheckedNormal, 4, 1, 2},
        {ctRadioButton, csUncheckedPressed, 4, 3, 3},
        {ctRadioButton, csCheckedNormal, 8, 5, 6},
        {ctRadioButton, csCheckedPressed, 8, 7, 7},
        {ctRadioButton, csMixedNormal, 20, 17, 18},
        {ctRadioButton, csMixedPressed, 20, 19, 19},
        {ctButton, csUncheckedNormal, 24, 21, 22},
        {ctButton, csCheckedNormal, 24, 21, 22},
        {ctButton, csUncheckedPressed, 24, 23, 23},
        {ctButton, csCheckedPressed, 24, 23, 23},
        {ctButton, csMixedNormal, 20, 17, 18},
        {ctButton, csMixedPressed, 20, 19, 19},
        {ctTriStateCheckBox, csCheckedNormal, 16, 13, 14},
    };
    TPaintProbeTree tree(nullptr);
    PDataNode node = tree.AddChild(nullptr);
    for (const TCase& c : cases) {
        EXPECT_EQ(CheckImageIndexFor(c.Type, c.State, false, false), c.Disabled);
        EXPECT_EQ(CheckImageIndexFor(c.Type, c.State, false, true), c.Disabled);
        EXPECT_EQ(CheckImageIndexFor(c.Type, c.State, true, false), c.Normal);
        EXPECT_EQ(CheckImageIndexFor(c.Type, c.State, true, true), c.Hot);
        // Through a node: its enabled state and whether it is the hot node decide.
        node->CheckType = c.Type;
        node->CheckState = c.State;
        node->States &= ~vsDisabled;
        tree.SetHotNode(nullptr);
        EXPECT_EQ(tree.GetCheckImageIndex(node), c.Normal);
        tree.SetHotNode(node);
        EXPECT_EQ(tree.GetCheckImageIndex(node), c.Hot);
        node->States |= vsDisabled;
        EXPECT_EQ(tree.GetCheckImageIndex(node), c.Disabled);
    }
    node->CheckType = ctNone;
    EXPECT_EQ(tree.GetCheckImageIndex(node), -1);
    // Without a node (header check boxes) the arguments decide, never hot.
    EXPECT_EQ(tree.GetCheckImageIndex(nullptr, ctCheckBox, csCheckedNormal, true), 13);
    EXPECT_EQ(tree.GetCheckImageIndex(nullptr, ctNone, csCheckedNormal, true), -1);
}

TEST(CellParts, SystemCheckImagesHoldTheWholeLayoutAndCustomListsTakeOver)
{
    TPaintProbeTree tree(nullptr);
    ASSERT_NE(tree.CheckImages(), nullptr);
    EXPECT_EQ(tree.CheckImages()->Count(), 25);
    EXPECT_EQ(tree.CheckImages()->Width(), GetSystemMetrics(SM_CXMENUCHECK) + 3);
    TImageList custom(nullptr, 16, 16);
    tree.SetCustomCheckImages(&custom);
    EXPECT_NE(tree.CheckImages(), &custom);
    tree.SetCheckImageKind(ckCustom);
    EXPECT_EQ(tree.CheckImages(), &custom);
    tree.SetCheckImageKind(ckSystemFlat);
    ASSERT_NE(tree.CheckImages(), nullptr);
    EXPECT_EQ(tree.CheckImages()->Count(), 25);
    // The picture kinds come from the program's own strips: 25 square images each, different per kind.
    std::vector<TCustomImageList*> strips;
    for (TCheckImageKind kind : {ckLightCheck, ckDarkCheck, ckLightTick, ckDarkTick, ckFlat, ckXP}) {
        tree.SetCheckImageKind(kind);
        ASSERT_NE(tree.CheckImages(), nullptr) << kind;
        EXPECT_EQ(tree.CheckImages()->Count(), 25) << kind;
        EXPECT_EQ(tree.CheckImages()->Width(), 16) << kind;
        EXPECT_EQ(tree.CheckImages()->Height(), 16) << kind;
        strips.push_back(tree.CheckImages());
    }
    std::sort(strips.begin(), strips.end());
    EXPECT_EQ(std::unique(strips.begin(), strips.end()), strips.end());
    // A custom list freed while in use leaves the system's pictures, not none.
    tree.SetCheckImageKind(ckCustom);
    {
        TImageList gone(nullptr, 16, 16);
        tree.SetCustomCheckImages(&gone);
        ASSERT_EQ(tree.CheckImages(), &gone);
    }
    EXPECT_EQ(tree.CheckImageKind(), ckSystemDefault);
    ASSERT_NE(tree.CheckImages(), nullptr);
    EXPECT_EQ(tree.CheckImages()->Count(), 25);
}

// Checked and unchecked boxes differ where the mark is, the empty image draws nothing, and a colour-mapped
// strip shows the system's window colour where the picture has white.
TEST(CellParts, CheckStripsDrawTheirStatesInTheSystemsColours)
{
    TPaintProbeTree tree(nullptr);
    tree.SetCheckImageKind(ckLightTick);
    TCustomImageList* list = tree.CheckImages();
    ASSERT_NE(list, nullptr);
    auto draw = [&](int Index) {
        auto b = std::make_unique<TBitmap>(16, 16, pf32bit);
        FillBitmap(*b, clFuchsia);
        list->Draw(b->Canvas(), 0, 0, Index);
        return b;
    };
    auto empty = draw(0), unchecked = draw(9), checked = draw(13);
    int differing = 0, drawnOnEmpty = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            differing += unchecked->Canvas()->Pixels(x, y) != checked->Canvas()->Pixels(x, y);
            drawnOnEmpty += empty->Canvas()->Pixels(x, y) != clFuchsia;
        }
    EXPECT_GT(differing, 8);
    EXPECT_EQ(drawnOnEmpty, 0);
    EXPECT_EQ(unchecked->Canvas()->Pixels(7, 7), TColor(ColorToColorRef(SystemColor(COLOR_WINDOW))));
    EXPECT_EQ(unchecked->Canvas()->Pixels(0, 0), clFuchsia) << "the strip's key colour is transparent";
}

TEST(CellParts, LineImagesDescribeEachIndentationLevel)
{
    // r0 (expanded) { a { a1 }, b }, r1, r2 -- with tree lines and root lines.
    TPaintProbeTree tree(nullptr);
    PDataNode r0 = tree.AddChild(nullptr), a = tree.AddChild(r0), a1 = tree.AddChild(a),
              b = tree.AddChild(r0);
    PDataNode r1 = tree.AddChild(nullptr), r2 = tree.AddChild(nullptr);
    TLineImage li;
    EXPECT_EQ(tree.BuildLineImage(r0, li), 0);
    EXPECT_EQ(li, (TLineImage{ltBottomRight}));
    tree.BuildLineImage(r1, li);
    EXPECT_EQ(li, (TLineImage{ltTopDownRight}));
    tree.BuildLineImage(r2, li);
    EXPECT_EQ(li, (TLineImage{ltTopRight}));
    tree.BuildLineImage(a, li);
    EXPECT_EQ(li, (TLineImage{ltTopDown, ltTopDownRight}));
    tree.BuildLineImage(a1, li);
    EXPECT_EQ(li, (TLineImage{ltTopDown, ltTopDown, ltTopRight}));
    tree.BuildLineImage(b, li);
    EXPECT_EQ(li, (TLineImage{ltTopDown, ltTopRight}));

    // A lone top-level node, and the selected ancestors counted.
    tree.SetNodeVisible(r1, false);
    tree.SetNodeVisible(r2, false);
    tree.BuildLineImage(r0, li);
    EXPECT_EQ(li, (TLineImage{ltRight}));
    tree.TreeOptions().SetSelectionOptions(toMultiSelect);
    tree.SetSelected(r0, true);
    tree.SetSelected(a, true);
    EXPECT_EQ(tree.BuildLineImage(a1, li), 2);

    // Without root lines the top level has no entry; without tree lines every entry is empty.
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() & ~toShowRoot);
    tree.BuildLineImage(a1, li);
    EXPECT_EQ(li, (TLineImage{ltTopDown, ltTopRight}));
    tree.BuildLineImage(r0, li);
    EXPECT_TRUE(li.empty());
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() & ~toShowTreeLines);
    tree.BuildLineImage(a1, li);
    EXPECT_EQ(li, (TLineImage{ltNone, ltNone}));

    // Parents below their children: lines come from the earlier siblings.
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | toShowTreeLines | toShowRoot |
                                       toChildrenAbove);
    tree.SetNodeVisible(r1, true);
    tree.BuildLineImage(r0, li);
    EXPECT_EQ(li, (TLineImage{ltBottomRight}));
    tree.BuildLineImage(r1, li);
    EXPECT_EQ(li, (TLineImage{ltTopRight}));
    tree.BuildLineImage(b, li);
    EXPECT_EQ(li, (TLineImage{ltNone, ltTopDownRight}));
}

TEST(CellParts, LineSegmentsAreDottedInTheTreeLineColourWithBothEndsIncluded)
{
    TPaintProbeTree tree(nullptr);
    PDataNode node = tree.AddChild(nullptr);
    TRow row(node, 40, 18);
    row.Info.Canvas->Font()->SetColor(clRed);
    // ltTopRight at x 0 with indent 18: vertical at x 9 from 0 to 9, horizontal at y 9 from 9 to 18.
    tree.DrawLineSegment(row.Info, 0, 0, 18, 9, ltTopRight, false);
    // Dotted: every other pixel, in a checkerboard fixed to the brush origin.
    EXPECT_NE(row.At(9, 0), row.At(9, 1));
    EXPECT_EQ(row.At(9, 0), row.At(9, 2));
    EXPECT_TRUE(row.At(9, 0) == clRed || row.At(9, 1) == clRed);
    for (int y = 10; y < 18; ++y)
        EXPECT_EQ(row.At(9, y), clWhite) << "the vertical part ends at the centre line";
    int red = 0;
    for (int x = 9; x <= 18; ++x)
        red += row.At(x, 9) == clRed;
    EXPECT_EQ(red, 5) << "every other pixel of 10";
    EXPECT_EQ(row.At(19, 9), clWhite);

    // Solid lines fill every pixel; right to left the horizontal part runs to the cell's left side.
    tree.SetLineStyle(lsSolid);
    FillBitmap(row.Bitmap, clWhite);
    row.Info.Canvas->Font()->SetColor(clBlue);
    tree.DrawLineSegment(row.Info, 18, 0, 18, 9, ltTopDownRight, true);
    for (int y = 0; y <= 18 && y < 18; ++y)
        EXPECT_EQ(row.At(27, y), clBlue) << y;
    for (int x = 18; x <= 27; ++x)
        EXPECT_EQ(row.At(x, 9), clBlue) << x;
    EXPECT_EQ(row.At(28, 9), clWhite);

    // A custom style without a handler draws dotted lines; with one, the handler's pattern.
    tree.SetLineStyle(lsCustomStyle);
    FillBitmap(row.Bitmap, clWhite);
    tree.DrawLineSegment(row.Info, 0, 0, 18, 9, ltTopDown, false);
    EXPECT_NE(row.At(9, 0), row.At(9, 1));
    static const uint16_t everyRow[8] = {0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF};
    tree.OnGetLineStyle = [](TBaseDataTree*, const void*& Bits) { Bits = everyRow; };
    tree.PrepareButtonBitmaps(false, true);
    FillBitmap(row.Bitmap, clWhite);
    tree.DrawLineSegment(row.Info, 0, 0, 18, 9, ltRight, false);
    for (int x = 9; x <= 18; ++x)
        EXPECT_EQ(row.At(x, 9), clWhite) << "odd pattern rows are all background";
}

TEST(CellParts, TreeLinesOfARowUseTheTreeLineColourPerLevel)
{
    TPaintProbeTree tree(nullptr);
    tree.SetLineStyle(lsSolid);
    PDataNode r0 = tree.AddChild(nullptr), a = tree.AddChild(r0);
    tree.AddChild(r0);
    tree.AddChild(nullptr);
    TLineImage li;
    tree.BuildLineImage(a, li); // ltTopDown, ltTopDownRight
    TRow row(a, 60, 18);
    tree.PaintTreeLines(row.Info, 9, int(li.size()), li);
    TColor line = ColorToRGB(tree.Colors().TreeLineColor());
    EXPECT_EQ(row.At(9, 0), line);
    EXPECT_EQ(row.At(9, 17), line);
    EXPECT_EQ(row.At(12, 9), clWhite) << "no branch on the outer level";
    EXPECT_EQ(row.At(27, 0), line);
    EXPECT_EQ(row.At(33, 9), line) << "branch towards the content";
    EXPECT_EQ(row.At(40, 9), clWhite);
}

TEST(CellParts, ButtonsAreDrawnAsRectanglesOrTrianglesAndHotOnesMatchThem)
{
    TPaintProbeTree tree(nullptr);
    tree.Font()->SetColor(clBlack);
    tree.Colors().Set(TVTColors::TreeLineColorIndex, clRed);
    tree.PrepareButtonBitmaps(true, false);
    TBitmap* plus = tree.PlusBitmap();
    ASSERT_EQ(plus->Width(), 9);
    EXPECT_EQ(plus->Canvas()->Pixels(0, 0), clRed);
    EXPECT_EQ(plus->Canvas()->Pixels(8, 8), clRed);
    EXPECT_EQ(plus->Canvas()->Pixels(4, 4), clBlack);
    EXPECT_EQ(plus->Canvas()->Pixels(4, 2), clBlack) << "the vertical bar of the plus";
    EXPECT_EQ(plus->Canvas()->Pixels(2, 2), ColorToRGB(tree.Color()));
    EXPECT_EQ(tree.MinusBitmap()->Canvas()->Pixels(4, 2), ColorToRGB(tree.Color()));
    EXPECT_EQ(tree.MinusBitmap()->Canvas()->Pixels(4, 4), clBlack);

    tree.SetButtonStyle(bsTriangle);
    for (TBitmap* bm : {tree.PlusBitmap(), tree.HotPlusBitmap()}) {
        EXPECT_EQ(bm->Canvas()->Pixels(3, 4), clBlack);
        EXPECT_EQ(bm->Canvas()->Pixels(7, 4), 0xFF00FF) << "transparent outside the triangle";
    }
    EXPECT_EQ(tree.HotMinusBitmap()->Canvas()->Pixels(4, 3), clBlack);

    // Drawn into a row at ButtonX from the cell's start side, transparently.
    PDataNode node = tree.AddChild(nullptr);
    TRow row(node, 40, 18);
    tree.PaintNodeButton(row.Info.Canvas, node, NoColumn, row.Info.CellRect, 4, 5, bdLeftToRight);
    EXPECT_EQ(row.At(7, 9), clBlack);
    EXPECT_EQ(row.At(11, 9), clWhite);
    FillBitmap(row.Bitmap, clWhite);
    tree.PaintNodeButton(row.Info.Canvas, node, NoColumn, row.Info.CellRect, 4, 5, bdRightToLeft);
    EXPECT_EQ(row.At(40 - 4 - 9 + 3, 9), clBlack);
}

// The button pictures follow the look the tree has when they are first needed, even where the look changed
// without asking for them again (a line colour set while the tree has no window); trees that look alike
// show one set, and a tree whose look changes draws its own.
TEST(CellParts, ButtonPicturesAreDrawnAtFirstUseAndSharedByTreesThatLookAlike)
{
    TPaintProbeTree a(nullptr), b(nullptr);
    for (TPaintProbeTree* t : {&a, &b}) {
        t->Font()->SetColor(clBlack);
        t->Colors().Set(TVTColors::TreeLineColorIndex, clRed);
    }
    EXPECT_EQ(a.PlusBitmap()->Canvas()->Pixels(0, 0), clRed);
    EXPECT_EQ(a.PlusBitmap(), b.PlusBitmap());
    EXPECT_EQ(a.HotMinusBitmap(), b.HotMinusBitmap());

    b.SetButtonStyle(bsTriangle);
    EXPECT_NE(a.PlusBitmap(), b.PlusBitmap());
    EXPECT_EQ(b.PlusBitmap()->Canvas()->Pixels(0, 0), 0xFF00FF);
    EXPECT_EQ(a.PlusBitmap()->Canvas()->Pixels(0, 0), clRed) << "the other tree keeps its own look";
    b.SetButtonStyle(bsRectangle);
    EXPECT_EQ(a.PlusBitmap(), b.PlusBitmap());
    {
        TPaintProbeTree c(nullptr);
        c.Font()->SetColor(clBlack);
        c.Colors().Set(TVTColors::TreeLineColorIndex, clBlue);
        EXPECT_EQ(c.PlusBitmap()->Canvas()->Pixels(0, 0), clBlue);
    }
    EXPECT_EQ(a.PlusBitmap()->Canvas()->Pixels(0, 0), clRed);
}

TEST(CellParts, ImagesAreDrawnFromTheApplicationsListsAndBlendedWhenSelected)
{
    TPaintProbeTree tree(nullptr);
    TImageList images(nullptr), other(nullptr);
    FillSolidImages(images, 16, {clRed, clLime});
    FillSolidImages(other, 16, {clBlue});
    tree.SetImages(&images);
    PDataNode node = tree.AddChild(nullptr);
    TRow row(node, 60, 18);
    tree.OnGetImageIndex = [&](TBaseDataTree*, PDataNode, TVTImageKind Kind, TColumnIndex, bool&,
                               int& Index) {
        if (Kind == ikNormal || Kind == ikSelected)
            Index = 0;
    };
    tree.GetImageIndex(row.Info, ikNormal, cisNormal, &images);
    ASSERT_EQ(row.Info.ImageInfo[cisNormal].ImageIndex, 0);
    row.Info.ImageInfo[cisNormal].Left = 2;
    row.Info.ImageInfo[cisNormal].Top = 1;
    tree.PaintImage(row.Info, cisNormal, true);
    EXPECT_EQ(row.At(2, 1), clRed);
    EXPECT_EQ(row.At(17, 16), clRed);
    EXPECT_EQ(row.At(18, 1), clWhite);

    // Selected, blended images and focus not needed: the image is mixed with the highlight.
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | toUseBlendedImages |
                                       toGhostedIfUnfocused);
    tree.SetSelected(node, true);
    FillBitmap(row.Bitmap, clWhite);
    tree.PaintImage(row.Info, cisNormal, true);
    EXPECT_NE(row.At(5, 5), clRed);
    // ... but not under full-row selection.
    tree.TreeOptions().SetSelectionOptions(tree.TreeOptions().SelectionOptions() | toFullRowSelect);
    FillBitmap(row.Bitmap, clWhite);
    tree.PaintImage(row.Info, cisNormal, true);
    EXPECT_EQ(row.At(5, 5), clRed);

    // The extended event names the list; an overlay of index 15 or more is drawn as an image of its own.
    tree.OnGetImageIndexEx = [&](TBaseDataTree*, PDataNode, TVTImageKind Kind, TColumnIndex, bool&,
                                 int& Index, TCustomImageList*& List) {
        if (Kind == ikOverlay)
            Index = 20;
        else
            Index = 0, List = &other;
    };
    tree.GetImageIndex(row.Info, ikNormal, cisNormal, &images);
    EXPECT_EQ(row.Info.ImageInfo[cisNormal].ImageList, &other);
    FillBitmap(row.Bitmap, clWhite);
    tree.PaintImage(row.Info, cisNormal, true);
    EXPECT_EQ(row.At(5, 5), clBlue);
    EXPECT_EQ(row.Info.ImageInfo[cisOverlay].ImageIndex, 20);
}

TEST(CellParts, CellContentMarginComesFromTheBeforeCellPaintHandler)
{
    TPaintProbeTree tree(nullptr);
    PDataNode node = tree.AddChild(nullptr);
    EXPECT_EQ(tree.GetCellContentMargin(node, NoColumn).X, 0);
    std::vector<TVTCellPaintMode> modes;
    tree.OnBeforeCellPaint = [&](TBaseDataTree*, TCanvas* Canvas, PDataNode, TColumnIndex,
                                 TVTCellPaintMode Mode, TRect, TRect& Content) {
        modes.push_back(Mode);
        Canvas->FillRect(TRect(0, 0, 5, 5)); // drawing while asked for a margin is harmless
        Content.left += 3, Content.top += 1, Content.right -= 5, Content.bottom -= 2;
    };
    auto all = tree.GetCellContentMargin(node, NoColumn, ccmtAllSides);
    auto topLeft = tree.GetCellContentMargin(node, NoColumn, ccmtTopLeftOnly);
    auto bottomRight = tree.GetCellContentMargin(node, NoColumn, ccmtBottomRightOnly);
    EXPECT_EQ(all.X, 8);
    EXPECT_EQ(all.Y, 3);
    EXPECT_EQ(topLeft.X, 3);
    EXPECT_EQ(topLeft.Y, 1);
    EXPECT_EQ(bottomRight.X, 5);
    EXPECT_EQ(bottomRight.Y, 2);
    EXPECT_EQ(modes, std::vector<TVTCellPaintMode>(3, cpmGetContentMargin));
    // The display rectangle can take the margin too.
    TRect plain = tree.GetDisplayRect(node, NoColumn, true);
    TRect margined = tree.GetDisplayRect(node, NoColumn, true, false, true);
    EXPECT_EQ(margined.left, plain.left + 3);
    EXPECT_EQ(margined.top, plain.top + 1);
}

TEST(CellParts, ColourTableHasItsDefaultsAndCopiesAsAWhole)
{
    TPaintProbeTree tree(nullptr), other(nullptr);
    const TVTColors& c = tree.Colors();
    EXPECT_EQ(c.DisabledColor(), clBtnShadow);
    EXPECT_EQ(c.DropMarkColor(), clHighlight);
    EXPECT_EQ(c.GridLineColor(), clBtnFace);
    EXPECT_EQ(c.TreeLineColor(), clBtnShadow);
    EXPECT_EQ(c.UnfocusedSelectionColor(), clBtnFace);
    EXPECT_EQ(c.HotColor(), clWindowText);
    EXPECT_EQ(c.SelectionRectangleBorderColor(), clHighlight);
    EXPECT_EQ(c.HeaderHotColor(), clBtnShadow);
    other.Colors().Set(TVTColors::HotColorIndex, clRed);
    other.Colors().Set(TVTColors::GridLineColorIndex, clLime);
    tree.SetColors(&other.Colors());
    EXPECT_EQ(c.HotColor(), clRed);
    EXPECT_EQ(c.GridLineColor(), clLime);
    EXPECT_EQ(ToImageListColor(clNone), CLR_NONE);
    EXPECT_EQ(ToImageListColor(clDefault), CLR_DEFAULT);
    EXPECT_EQ(ToImageListColor(clRed), RGB(255, 0, 0));
}

// A picture list that changes repaints the tree (rows) or the header (glyphs) that shows it.
TEST(CellParts, ChangedImageListsRepaintTheTreeThatShowsThem)
{
    TWinControl host(nullptr);
    host.ControlStyle |= csAcceptsControls;
    host.SetBounds(-3000, -3000, 400, 300);
    auto* tree = new TPaintProbeTree(nullptr); // the host frees it
    tree->SetParent(&host);
    tree->SetBounds(0, 0, 300, 200);
    host.HandleNeeded();
    TCustomImageList images(nullptr), states(nullptr), glyphs(nullptr);
    tree->SetImages(&images);
    tree->SetStateImages(&states);
    tree->Header().SetImages(&glyphs);
    // Only a part of the rows counts: a pending frame paint (the header) makes the system answer "yes"
    // with an empty rectangle.
    auto rowsInvalid = [&] {
        RECT u{};
        return GetUpdateRect(tree->Handle(), &u, FALSE) && !IsRectEmpty(&u);
    };
    auto settle = [&] {
        ValidateRect(tree->Handle(), nullptr);
        ASSERT_FALSE(rowsInvalid());
    };
    for (TCustomImageList* list : {&images, &states}) {
        settle();
        FillSolidImages(*list, 8, {clRed});
        EXPECT_TRUE(rowsInvalid());
    }
    tree->SetImages(nullptr);
    settle();
    images.Clear();
    EXPECT_FALSE(rowsInvalid()) << "a list the tree let go of";
    int headerRepaints = 0;
    tree->Header().SetOptions(tree->Header().Options() | hoVisible | hoOwnerDraw);
    tree->OnHeaderDrawQueryElements = [&](TVTHeader*, THeaderPaintInfo&, THeaderPaintElements&) {
        ++headerRepaints;
    };
    tree->OnAdvancedHeaderDraw = [](TVTHeader*, THeaderPaintInfo&, THeaderPaintElements) {};
    tree->Header().Columns().Add()->SetWidth(50);
    UpdateWindow(tree->Handle());
    RedrawWindow(tree->Handle(), nullptr, nullptr, RDW_FRAME | RDW_UPDATENOW);
    headerRepaints = 0;
    FillSolidImages(glyphs, 8, {clBlue});
    RedrawWindow(tree->Handle(), nullptr, nullptr, RDW_UPDATENOW);
    EXPECT_GT(headerRepaints, 0);
    tree->Header().SetImages(nullptr);
    tree->SetStateImages(nullptr);
}

// The system look's pictures, one per state in the order the check image indexes take, each exactly what
// the system draws for that state alone, in both the raised and the flat look.
TEST(CellParts, SystemCheckImagesAreTheSystemsOwnPictureOfEachState)
{
    const int w = GetSystemMetrics(SM_CXMENUCHECK) + 3, h = GetSystemMetrics(SM_CYMENUCHECK) + 3;
    const RECT box{1, 2, w - 2, h - 1};
    const RECT push{(w - 16) / 2 + 1, (h - 16) / 2 + 1, (w - 16) / 2 + 15, (h - 16) / 2 + 15};
    const UINT looks[4] = {0, DFCS_HOT, DFCS_PUSHED, DFCS_INACTIVE};
    const TColor ground = TColor(RGB(20, 200, 60));
    for (bool flat : {false, true}) {
        TCustomImageList list(nullptr);
        CreateFrameControlCheckImages(list, flat);
        ASSERT_EQ(list.Count(), 25);
        for (int i = 0; i < 25; ++i) {
            SCOPED_TRACE(std::to_string(i) + (flat ? " flat" : ""));
            // Radio buttons 1-8, check boxes 9-16, indeterminate boxes 17-20, each in four looks, checked
            // from 5 and from 13 on; push buttons 21-24; 0 is empty.
            TBitmap alike(w, h, pf32bit);
            FillBitmap(alike, clRed);
            if (i >= 1) {
                const int k = i - 1;
                UINT state = i >= 21   ? DFCS_BUTTONPUSH | (i == 23   ? DFCS_PUSHED
                                                            : i == 24 ? DFCS_INACTIVE
                                                                      : 0)
                             : k <= 7  ? DFCS_BUTTONRADIO | (k >= 4 ? DFCS_CHECKED : 0) | looks[k % 4]
                             : k <= 15 ? DFCS_BUTTONCHECK | (k >= 12 ? DFCS_CHECKED : 0) | looks[k % 4]
                                       : DFCS_BUTTON3STATE | DFCS_CHECKED | looks[k % 4];
                RECT r = i >= 21 ? push : box;
                DrawFrameControl(alike.Canvas()->Handle(), &r, DFC_BUTTON, state | (flat ? DFCS_FLAT : 0));
            }
            TBitmap shown(w, h, pf32bit);
            FillBitmap(shown, ground);
            ImageList_Draw(list.Handle(), i, shown.Canvas()->Handle(), 0, 0, ILD_NORMAL);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const TColor want =
                        alike.Canvas()->Pixels(x, y) == clRed ? ground : alike.Canvas()->Pixels(x, y);
                    ASSERT_EQ(shown.Canvas()->Pixels(x, y), want) << x << "," << y;
                }
        }
    }
}
