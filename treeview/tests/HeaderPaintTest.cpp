/*
 * Paints a tree's header and compares the result with expected pixels, recorded owner-draw calls
 * and the columns' own state. Most tests build the fixture, set header and column options, then
 * paint into a 300 pixel wide bitmap as high as the header, which needs no mouse input and no
 * visible window. Owner-draw handlers log into the fixture while painting runs, and each paint
 * empties those logs first, so assertions concern the latest paint only. Two tests go through the
 * window itself, one by printing it and one by redrawing it, and another calls the caption
 * wrapping directly.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "treeview/tests/PaintProbe.h"

namespace {

// A tree with three captioned columns on a shown, off-screen host, whose header is painted into a
// picture; owner-draw calls are recorded in order.
struct THeaderTree {
    TWinControl Host{nullptr};
    TPaintProbeTree* Tree = new TPaintProbeTree(nullptr); // the host frees it
    std::vector<std::string> Calls;
    // One copy for each draw call, none for queries, so positions here differ from those in Calls.
    // With an Answer that leaves out the background there is one entry per painted column, and the
    // index equals the column's as long as no column is skipped.
    std::vector<THeaderPaintInfo> Infos;
    // Read while painting, so it has to be set before Paint but may be set before or after
    // RecordAdvanced.
    THeaderPaintElements Answer = 0;
    THeaderTree()
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetBounds(-3000, -3000, 400, 300);
        Tree->SetParent(&Host);
        Tree->SetBorderStyle(bsNone);
        Tree->SetBounds(0, 0, 300, 100);
        // The expected pixels are classic system colours or fixed values, so the header must not
        // take its look from the visual style of the machine running the test.
        Tree->TreeOptions().SetPaintOptions(Tree->TreeOptions().PaintOptions() & ~toThemeAware);
        Host.HandleNeeded();
        TDataTreeColumns& columns = Columns();
        for (const wchar_t* caption : {L"Application", L"Address", L"Port"}) {
            TDataTreeColumn* c = columns.Add();
            c->SetText(caption);
            c->SetWidth(80);
        }
    }
    TDataTreeColumns& Columns() { return Tree->Header().Columns(); }
    // Relies on the element flags occupying bits 0 to 4 in the order of the names; a reordered
    // flag would silently change the logged text. Sort glyph plus text gives "sort,text".
    static std::string Elements(THeaderPaintElements E)
    {
        std::string s;
        const char* names[] = {"background", "dropmark", "glyph", "sort", "text"};
        for (int i = 0; i < 5; ++i)
            if (E & (1u << i))
                s += std::string(s.empty() ? "" : ",") + names[i];
        return s;
    }
    // The header's own background is offered with no column, logged as "nil".
    static std::string ColumnName(const THeaderPaintInfo& Info)
    {
        return Info.Column ? std::to_string(Info.Column->Index()) : "nil";
    }
    // Makes the owner-draw handlers log every query and draw. They capture this fixture's address,
    // so it must not be copied or moved afterwards.
    void RecordAdvanced()
    {
        Tree->Header().SetOptions(Tree->Header().Options() | hoOwnerDraw);
        Tree->OnHeaderDrawQueryElements = [this](TVTHeader*, THeaderPaintInfo& Info,
                                                 THeaderPaintElements& E) {
            Calls.push_back("query " + ColumnName(Info));
            // Every cell gets the same answer, including the header background that has no column.
            E = Answer;
        };
        Tree->OnAdvancedHeaderDraw = [this](TVTHeader*, THeaderPaintInfo& Info, THeaderPaintElements E) {
            Calls.push_back("draw " + ColumnName(Info) + " " + Elements(E));
            Infos.push_back(Info);
        };
    }
    // Paints the header without going through the window. HOffset shifts the scrollable columns,
    // negative values to the left.
    void Paint(TBitmap& Bitmap, int HOffset = 0)
    {
        Calls.clear();
        Infos.clear();
        Bitmap.SetPixelFormat(pf32bit);
        Bitmap.SetSize(300, Tree->Header().Height());
        // A colour the header does not use, so pixels that painting left untouched can be told
        // from painted ones.
        FillBitmap(Bitmap, clFuchsia);
        Columns().PaintHeader(Bitmap.Canvas()->Handle(), TRect(0, 0, 300, Tree->Header().Height()), HOffset);
    }
};

// Bitmap pixels are plain RGB values, so a system colour has to be resolved to its current value
// before it is compared.
TColor Sys(int Index)
{
    return TColor(GetSysColor(Index));
}

// Right and bottom are exclusive, as usual for a rectangle; an empty one gives 0.
int CountColor(TBitmap& Bitmap, const TRect& R, TColor Color)
{
    int n = 0;
    for (int y = R.top; y < R.bottom; ++y)
        for (int x = R.left; x < R.right; ++x)
            n += Bitmap.Canvas()->Pixels(x, y) == Color;
    return n;
}

} // namespace

TEST(HeaderPaint, OwnersAreQueriedPerCellAndDrawTheElementsTheyAsked)
{
    struct TCase {
        THeaderPaintElements Answer;
        const char* Foreground;
    };
    for (TCase c : {TCase{hpeBackground | hpeSortGlyph | hpeText, "sort,text"},
                    TCase{hpeBackground | hpeDropMark | hpeSortGlyph | hpeText, "dropmark,sort,text"}}) {
        THeaderTree t;
        t.Answer = c.Answer;
        t.RecordAdvanced();
        TBitmap bitmap;
        t.Paint(bitmap);
        // The header background comes first and gets no foreground call, although the answer asks
        // for text too. Each column then gets a query, a background call and one call holding all
        // its foreground elements together.
        std::vector<std::string> expected = {"query nil", "draw nil background"};
        for (int i = 0; i < 3; ++i) {
            std::string n = std::to_string(i);
            expected.push_back("query " + n);
            expected.push_back("draw " + n + " background");
            expected.push_back("draw " + n + " " + c.Foreground);
        }
        EXPECT_EQ(t.Calls, expected) << int(c.Answer);
        // The foreground call sees the cell less its frame and the caption's place inside it.
        ASSERT_EQ(t.Infos.size(), 7u);
        // Seven draws: one for the header background and two for each of three columns. Entry 6 is
        // thus the foreground of column 2, whose cell runs from 160 to 240 and loses two pixels on
        // each side, giving 162 to 238.
        const THeaderPaintInfo& fore = t.Infos[6];
        EXPECT_EQ(fore.PaintRectangle, TRect(162, 2, 238, t.Tree->Header().Height() - 2));
        EXPECT_GE(fore.TextRectangle.left, fore.PaintRectangle.left);
        EXPECT_LE(fore.TextRectangle.right, fore.PaintRectangle.right);
        EXPECT_EQ(t.Infos[1].PaintRectangle, TRect(0, 0, 80, t.Tree->Header().Height())) << "background call";
        // The owner drew the backgrounds: nothing of the tree's own background shows.
        EXPECT_EQ(CountColor(bitmap, TRect(0, 0, 300, 17), Sys(COLOR_BTNFACE)), 0);
    }
}

TEST(HeaderPaint, AColumnScrolledUnderAFixedColumnIsNotPaintedAndNotOffered)
{
    THeaderTree t;
    t.Answer = hpeText;
    t.RecordAdvanced();
    t.Columns()[0].SetOptions(t.Columns()[0].Options() | coFixed);
    t.Columns()[0].SetWidth(50);
    TBitmap bitmap;
    // Column 0 is fixed and stays at 0 to 50 despite the offset. Column 1 would start at 50 and
    // column 2 at 130, so -90 moves them to -40 and 40.
    t.Paint(bitmap, -90);
    // Column 1 runs from -40 to 40, under column 0; column 2 from 40 to 120, partly under it.
    std::vector<std::string> expected = {"query nil", "query 0", "draw 0 text", "query 2", "draw 2 text"};
    EXPECT_EQ(t.Calls, expected);
    ASSERT_EQ(t.Infos.size(), 2u);
    // The cell starts at 40 and its frame takes two pixels. Clipping it to the fixed column's edge
    // at 50 would have given 52 instead.
    EXPECT_EQ(t.Infos[1].PaintRectangle.left, 42) << "the partly hidden cell keeps its full rectangle";
}

TEST(HeaderPaint, TheLastCellLosesItsRightBorderOnlyInAutoResizedBevelledHeaders)
{
    struct TCase {
        TVTHeaderStyle Style;
        bool AutoResizeAndBevel;
        bool RightBorder;
    };
    for (TCase c : {TCase{hsFlatButtons, false, true}, TCase{hsFlatButtons, true, false},
                    TCase{hsThickButtons, true, true},
                    // the plates' frame is closed on every side anyway
                    TCase{hsPlates, true, true}}) {
        THeaderTree t;
        t.Tree->Header().SetStyle(c.Style);
        t.Columns()[2].SetWidth(60);
        if (c.AutoResizeAndBevel) {
            t.Tree->SetBevelKind(bkFlat);
            t.Tree->Header().SetOptions(t.Tree->Header().Options() | hoAutoResize);
        }
        TBitmap bitmap;
        t.Paint(bitmap);
        // Taken from the column after painting, since auto-resizing may have changed its width.
        // Without it the column starts at 160 and is 60 wide, so its last pixel is 219.
        int lastRight = t.Columns()[2].Left() + t.Columns()[2].Width() - 1;
        // Thick buttons have a two-pixel edge, with the shadow inside the dark shadow: 218 and 219
        // for a cell ending at 219. The other styles are probed on the last pixel alone.
        int inner = c.Style == hsThickButtons ? lastRight - 1 : lastRight;
        bool shaded = bitmap.Canvas()->Pixels(inner, 8) == Sys(COLOR_BTNSHADOW) ||
                      bitmap.Canvas()->Pixels(lastRight, 8) == Sys(COLOR_3DDKSHADOW);
        // Both probes must miss for the border to count as absent.
        EXPECT_EQ(shaded, c.RightBorder) << c.Style << " " << c.AutoResizeAndBevel;
        // Every other cell always has one.
        EXPECT_NE(bitmap.Canvas()->Pixels(79, 8), Sys(COLOR_BTNFACE)) << c.Style;
    }
}

TEST(HeaderPaint, APressedCellDrawsItsForegroundOnePixelLowerAndFurtherRight)
{
    THeaderTree t;
    t.Answer = hpeText | hpeSortGlyph;
    t.RecordAdvanced();
    t.Tree->Header().SetOptions(t.Tree->Header().Options() | hoShowSortGlyphs);
    t.Tree->Header().SetSortColumn(1);
    TBitmap bitmap;
    t.Paint(bitmap);
    ASSERT_EQ(t.Infos.size(), 3u);
    // A copy is needed here, because the next Paint empties Infos.
    THeaderPaintInfo normal = t.Infos[1];
    // Set directly in place of a mouse press; painting only looks at this index.
    t.Columns().DownIndex = 1;
    t.Paint(bitmap);
    ASSERT_EQ(t.Infos.size(), 3u);
    THeaderPaintInfo pressed = t.Infos[1];
    EXPECT_TRUE(pressed.IsDownIndex);
    EXPECT_EQ(pressed.TextRectangle, TRect(normal.TextRectangle.left + 1, normal.TextRectangle.top + 1,
                                           normal.TextRectangle.right + 1, normal.TextRectangle.bottom + 1));
    EXPECT_EQ(pressed.SortGlyphPos, TPoint(normal.SortGlyphPos.x + 1, normal.SortGlyphPos.y + 1));
    EXPECT_TRUE(normal.ShowSortGlyph);
    EXPECT_GE(normal.SortGlyphPos.x, normal.TextRectangle.right) << "the sort glyph follows the caption";
}

TEST(HeaderPaint, AHeaderGlyphThatWouldOverlapTheSortGlyphIsLeftOut)
{
    THeaderTree t;
    TImageList images(nullptr, 16, 16);
    FillSolidImages(images, 16, {clRed});
    t.Tree->Header().SetImages(&images);
    t.Tree->Header().SetOptions(t.Tree->Header().Options() | hoShowImages | hoShowSortGlyphs);
    t.Tree->Header().SetSortColumn(0);
    TDataTreeColumn& column = t.Columns()[0];
    column.SetImageIndex(0);
    column.SetText(L"");
    TBitmap bitmap;
    // The same column is tried with room for both glyphs and then without. The image has 256
    // pixels, so a threshold of 100 tolerates some being covered while still telling drawn from
    // left out.
    for (auto [width, drawn] : {std::pair{200, true}, std::pair{30, false}}) {
        column.SetWidth(width);
        t.Paint(bitmap);
        EXPECT_EQ(column.HasImage(), drawn) << width;
        EXPECT_EQ(CountColor(bitmap, TRect(0, 0, width, 17), clRed) > 100, drawn) << width;
    }
    column.SetWidth(200);
    t.Paint(bitmap);
    // The 17 pixel header less its frame leaves 13 for a 16 pixel image. Integer division turns -3
    // / 2 into -1, so the image starts at 1 and ends at 17, reaching into the frame at top and
    // bottom.
    EXPECT_EQ(column.ImageRect(), TRect(6, 2 + (13 - 16) / 2, 22, 2 + (13 - 16) / 2 + 16));
}

TEST(HeaderPaint, CaptionsAreShortenedOrWrappedAndDisabledOnesEmbossed)
{
    THeaderTree t;
    TDataTreeColumn& column = t.Columns()[0];
    column.SetText(L"Blocked Items");
    TFont font;
    // Measuring with the header's own font is what makes the computed width match the painted
    // caption.
    t.Tree->Header().GetFont(font);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font.Handle());
    SIZE blocked{}, items{};
    GetTextExtentPoint32W(dc, L"Blocked", 7, &blocked);
    GetTextExtentPoint32W(dc, L"Items", 5, &items);
    // The font must be deselected before its owner frees it, and before the device context is
    // deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    // Narrower than both words: the cell less its frame and margins still holds the longer word.
    int width = std::max(blocked.cx, items.cx) + 2 * column.Margin() + 4 + 2;
    column.SetWidth(width);
    TBitmap bitmap;
    t.Paint(bitmap);
    EXPECT_EQ(column.CaptionText(), L"Blocked Items") << "unwrapped, the caption is shortened while drawn";
    column.SetOptions(column.Options() | coWrapCaption);
    // Leaves room for two lines of text.
    t.Tree->Header().SetHeight(40);
    t.Paint(bitmap);
    EXPECT_EQ(column.CaptionText(), L"Blocked\nItems");

    column.SetOptions(column.Options() & ~(coWrapCaption | coEnabled));
    column.SetWidth(120);
    t.Paint(bitmap);
    // Kept inside the 120 by 40 cell and away from its edges, because the frame is drawn in shadow
    // and highlight colours too and would be counted as embossed text.
    TRect caption(4, 2, 110, 38);
    EXPECT_GT(CountColor(bitmap, caption, Sys(COLOR_BTNSHADOW)), 10);
    EXPECT_GT(CountColor(bitmap, caption, Sys(COLOR_BTNHIGHLIGHT)), 10);
}

TEST(HeaderPaint, WrappingCutsWordsWiderThanTheCellIntoLinesThatFit)
{
    TFont font;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font.Handle());
    auto widthOf = [&](const String& S) {
        SIZE s{};
        GetTextExtentPoint32W(dc, S.c_str(), int(S.size()), &s);
        return int(s.cx);
    };
    struct TCase {
        String Caption;
        int Width;
    };
    // A single word too wide for its line, a caption with surplus blanks, and a width that not
    // even one character fits, which must give one character a line.
    for (TCase c : {TCase{L"Connections", widthOf(L"Conn")},
                    TCase{L"  Firewall   rules ", widthOf(L"Firewall")}, TCase{L"Port", 1}}) {
        String result;
        // Bounds that do not start at the left edge: lines fit by their own width.
        TDataTreeColumns::WrapHeaderCaption(dc, c.Caption, TRect(100, 0, 100 + c.Width, 40), result,
                                            DT_NOPREFIX, false);
        String joined;
        size_t start = 0;
        for (;;) {
            size_t end = result.find(L'\n', start);
            String line = result.substr(start, end == String::npos ? String::npos : end - start);
            EXPECT_FALSE(line.empty()) << "every line holds at least one character";
            // A single character cannot be cut further, so it may exceed the width.
            if (line.size() > 1) {
                EXPECT_LE(widthOf(line), c.Width) << line;
            }
            joined += line;
            if (end == String::npos)
                break;
            start = end + 1;
        }
        // Blanks are left out of the comparison because wrapping may drop them at line ends.
        String squeezed;
        for (wchar_t ch : c.Caption)
            if (ch != L' ')
                squeezed += ch;
        String joinedSqueezed;
        for (wchar_t ch : joined)
            if (ch != L' ')
                joinedSqueezed += ch;
        EXPECT_EQ(joinedSqueezed, squeezed) << "nothing is lost";
    }
    String result;
    // Bounds squeezed to nothing still give one character a line and an end.
    TDataTreeColumns::WrapHeaderCaption(dc, L"ab  c", TRect(100, 0, 90, 40), result, DT_NOPREFIX, false);
    // The right edge lies left of the left one, so the width is negative. Each letter gets a line,
    // and the two blanks leave one empty line between b and c.
    EXPECT_EQ(result, L"a\nb\n\nc");
    TDataTreeColumns::WrapHeaderCaption(dc, L"Firewall rules", TRect(0, 0, widthOf(L"Firewall"), 40), result,
                                        DT_NOPREFIX, false);
    EXPECT_EQ(result, L"Firewall\nrules");
    TDataTreeColumns::WrapHeaderCaption(dc, L"Firewall rules", TRect(0, 0, widthOf(L"Firewall"), 40), result,
                                        DT_NOPREFIX, true);
    EXPECT_EQ(result, L"rules\nFirewall") << "right to left: the last word is placed first";
    SelectObject(dc, old);
    DeleteDC(dc);
}

TEST(HeaderPaint, XPStyleCellsAreShadedByState)
{
    THeaderTree t;
    t.Tree->Header().SetStyle(hsXPStyle);
    TBitmap bitmap;
    t.Paint(bitmap);
    TCanvas* c = bitmap.Canvas();
    int bottom = t.Tree->Header().Height();
    // Probed right of the short caption "Port".
    EXPECT_EQ(c->Pixels(225, 3), TColor(0xDBEAEB));
    EXPECT_EQ(c->Pixels(225, bottom - 1), TColor(0xB8C7CB));
    // The shading darkens towards the bottom in equal steps: 0xDBEAEB, then 0xCFDEE0, then
    // 0xC3D2D5. No byte borrows from its neighbour, so subtracting whole colour values works. The
    // last row is a colour of its own, since a third step would give 0xB7C6CA.
    EXPECT_EQ(c->Pixels(225, bottom - 3), TColor(0xDBEAEB - 0x0C0C0B));
    EXPECT_EQ(c->Pixels(225, bottom - 2), TColor(0xDBEAEB - 2 * 0x0C0C0B));
    EXPECT_EQ(c->Pixels(238, 8), TColor(0xB2C5C7)) << "splitter";
    EXPECT_EQ(c->Pixels(239, 8), clWhite);

    t.Columns().DownIndex = 1;
    t.Tree->Header().SetOptions(t.Tree->Header().Options() | hoHotTrack);
    // Hovering is set by index as well, and is shown together with the hot-track option set above.
    // Column 1 covers 80 to 159 and column 2 covers 160 to 239, which is where the probes below
    // lie.
    t.Columns().HoverIndex = 2;
    t.Paint(bitmap);
    EXPECT_EQ(c->Pixels(150, 8), TColor(0xD8DFDE)) << "pressed";
    EXPECT_EQ(c->Pixels(80, 8), TColor(0x97A5A5)) << "pressed frame";
    EXPECT_EQ(c->Pixels(200, 5), TColor(0xF3F8FA)) << "hot";
    EXPECT_NE(c->Pixels(200, bottom - 2), TColor(0xF3F8FA)) << "hot underline";
}

TEST(HeaderPaint, ClassicOwnerDrawHandsWholeCellsOfOwnerDrawnColumnsToTheOwner)
{
    THeaderTree t;
    t.Tree->Header().SetOptions(t.Tree->Header().Options() | hoOwnerDraw);
    // The header option and the column's style are set together; the columns left in their default
    // style are not handed over.
    t.Columns()[1].SetStyle(vsOwnerDraw);
    std::vector<std::pair<int, TRect>> cells;
    t.Tree->OnHeaderDraw = [&](TVTHeader*, TCanvas* Canvas, TDataTreeColumn* Column, const TRect& R, bool,
                               bool, TVTDropMarkMode) {
        cells.push_back({Column->Index(), R});
        Canvas->Brush()->SetColor(clLime);
        Canvas->FillRect(R);
    };
    TBitmap bitmap;
    t.Paint(bitmap);
    ASSERT_EQ(cells.size(), 1u);
    // The rectangle is the whole cell including its frame, unlike the inset one that advanced
    // drawing passes for the foreground.
    EXPECT_EQ(cells[0], std::make_pair(1, TRect(80, 0, 160, t.Tree->Header().Height())));
    EXPECT_EQ(bitmap.Canvas()->Pixels(120, 8), clLime);
    EXPECT_EQ(bitmap.Canvas()->Pixels(75, 8), Sys(COLOR_BTNFACE)) << "other columns keep their look";
    EXPECT_EQ(bitmap.Canvas()->Pixels(230, 8), Sys(COLOR_BTNFACE));
}

TEST(HeaderPaint, DropMarksShowOnTheSideADraggedColumnWouldGo)
{
    THeaderTree t;
    t.Answer = hpeText;
    t.RecordAdvanced();
    TDataTreeColumns& columns = t.Columns();
    // Dragging is simulated through the three fields that painting reads. Only text is asked for,
    // so Infos has one entry per column.
    columns.DragIndex = 0;
    columns.DropTarget = 2;
    columns.DropBefore = true;
    TBitmap bitmap;
    t.Paint(bitmap);
    ASSERT_EQ(t.Infos.size(), 3u);
    EXPECT_EQ(t.Infos[2].DropMark, dmmLeft);
    EXPECT_EQ(t.Infos[1].DropMark, dmmNone);
    columns.DropBefore = false;
    t.Paint(bitmap);
    EXPECT_EQ(t.Infos[2].DropMark, dmmRight);
    // Never on the dragged column itself.
    columns.DropTarget = 0;
    t.Paint(bitmap);
    EXPECT_EQ(t.Infos[0].DropMark, dmmNone);
}

TEST(HeaderPaint, TheWindowPrintsItsHeaderAcrossItsCurrentWidth)
{
    THeaderTree t;
    t.Tree->Header().SetStyle(hsXPStyle);
    t.Tree->Header().SetOptions(t.Tree->Header().Options() | hoVisible);
    t.Tree->SetBounds(0, 0, 200, 100);
    // Shrinking and then widening the existing window would expose a header still painted at an
    // earlier width.
    t.Tree->SetBounds(0, 0, 320, 100);
    EXPECT_EQ(t.Tree->ClientHeight(), 100 - t.Tree->Header().Height());
    TBitmap bitmap(320, 100, pf32bit);
    FillBitmap(bitmap, clFuchsia);
    // The header lies in the non-client area, so that part alone is printed. The window has no
    // border, so header and bitmap coordinates agree.
    SendMessageW(t.Tree->Handle(), WM_PRINT, WPARAM(bitmap.Canvas()->Handle()), PRF_NONCLIENT);
    // Past the last column (which ends at 240) the header's own background, to the window's new edge.
    EXPECT_EQ(bitmap.Canvas()->Pixels(300, 3), TColor(0xDBEAEB));
    EXPECT_EQ(bitmap.Canvas()->Pixels(300, t.Tree->Header().Height() - 1), TColor(0xB8C7CB));
    EXPECT_EQ(bitmap.Canvas()->Pixels(225, 3), TColor(0xDBEAEB));
}

TEST(HeaderPaint, SetFontTakesTheFontsDescriptionAndRepaintsTheHeader)
{
    TWinControl host(nullptr);
    host.ControlStyle |= csAcceptsControls;
    host.SetBounds(-3000, -3000, 400, 300);
    auto* tree = new TPaintProbeTree(nullptr); // the host frees it
    tree->SetParent(&host);
    tree->SetBounds(0, 0, 300, 200);
    host.HandleNeeded();
    TVTHeader& header = tree->Header();
    header.Columns().Add()->SetWidth(80);
    header.SetOptions(header.Options() | hoVisible | hoOwnerDraw);
    header.ParentFont = true;
    int paints = 0;
    tree->OnHeaderDrawQueryElements = [&](TVTHeader*, THeaderPaintInfo&, THeaderPaintElements&) { ++paints; };
    tree->OnAdvancedHeaderDraw = [](TVTHeader*, THeaderPaintInfo&, THeaderPaintElements) {};
    // Uses up the paints still pending from the setup, so that the counter, reset below, sees only
    // what SetFont causes.
    RedrawWindow(tree->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    paints = 0;
    TFont font;
    font.SetName(L"Arial");
    font.SetHeight(-15);
    font.SetStyle(fsBold);
    font.SetColor(clBtnShadow);
    header.SetFont(font);
    // Nothing is invalidated here: this only carries out updates already pending, so a paint
    // proves that SetFont requested it.
    RedrawWindow(tree->Handle(), nullptr, nullptr, RDW_UPDATENOW);
    EXPECT_GT(paints, 0);
    EXPECT_FALSE(header.ParentFont);
    TFont back;
    header.GetFont(back);
    EXPECT_EQ(back.Name(), L"Arial");
    EXPECT_EQ(back.Height(), -15);
    EXPECT_EQ(back.Style(), TFontStyles(fsBold));
    // A system colour must come back as the same constant, not resolved to its current RGB value.
    EXPECT_EQ(back.Color(), clBtnShadow);
    font.SetColor(TColor(RGB(1, 2, 3)));
    // Only the colour differs from the font set before, and that alone must be taken over.
    header.SetFont(font);
    header.GetFont(back);
    EXPECT_EQ(back.Color(), TColor(RGB(1, 2, 3)));
}
