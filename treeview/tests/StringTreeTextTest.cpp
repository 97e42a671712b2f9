/*
 * Checks how a string tree gets, measures, shortens, aligns, colours and draws its cell texts, and
 * how captions pass through tree streams. Most tests fill the text table of a TTextTree, paint
 * into a bitmap and then look either at the recorded drawing calls or at the pixels. Expected
 * widths are measured with the tree's own font at run time, so they do not depend on the fonts of
 * the machine. Every Paint starts a new record, so a result of DrawnFor has to be fetched again
 * after it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "treeview/DataStringTree.h"
#include "treeview/tests/PaintProbe.h"

namespace {

// A string tree that records every text it hands to the drawing step, with the rectangle and format.
class TTextProbeTree : public TDataStringTree {
public:
    using TCustomDataStringTree::GetNodeWidth;
    using TDataStringTree::TDataStringTree;
    // One drawing call as the tree issued it: the text is already shortened if it had to be, and
    // the rectangle already lacks the margins.
    struct TDrawn {
        PDataNode Node;
        TColumnIndex Column;
        String Text;
        TRect R;
        unsigned Format;
    };
    std::vector<TDrawn> Drawn;

protected:
    // Records first and then passes the call on, so the same paint can be judged by its arguments
    // and by its pixels.
    void DoDrawText(TVTPaintInfo& PaintInfo, const String& Text, TRect CellRect, unsigned DrawFormat) override
    {
        Drawn.push_back({PaintInfo.Node, PaintInfo.Column, Text, CellRect, DrawFormat});
        TDataStringTree::DoDrawText(PaintInfo, Text, CellRect, DrawFormat);
    }
};

// Width of a text in a font as it is inked (see TextLineWidth), measured in a memory DC.
struct TMeasureDC {
    // Must stay declared before Old: members are initialised in this order, and Old is set by
    // selecting the font into this DC.
    HDC DC = CreateCompatibleDC(nullptr);
    HGDIOBJ Old;
    explicit TMeasureDC(TFont* Font) : Old(SelectObject(DC, Font->Handle())) {}
    ~TMeasureDC()
    {
        // The font belongs to the TFont, so it is taken out of the DC before the DC is deleted.
        // The selected handle is the one the font had at construction; after a font change a new
        // TMeasureDC is needed.
        SelectObject(DC, Old);
        DeleteDC(DC);
    }
    // DT_NOPREFIX makes an ampersand count as a character instead of marking the next one as an
    // access key.
    int Width(const String& S) { return TextLineWidth(DC, S, DT_NOPREFIX); }
    // The system's measure, which DrawText wraps lines by.
    int Extent(const String& S)
    {
        SIZE size{};
        GetTextExtentPoint32W(DC, S.c_str(), int(S.size()), &size);
        return size.cx;
    }
    int Height()
    {
        TEXTMETRICW tm{};
        GetTextMetricsW(DC, &tm);
        return tm.tmHeight;
    }
};

// A string tree with two top-level nodes (the first with one child, expanded) on a shown, off-screen
// host; the cells' texts come from a table keyed by node and column.
struct TTextTree {
    TWinControl Host{nullptr};
    TTextProbeTree* Tree = new TTextProbeTree(nullptr); // the host frees it
    PDataNode R0, A, R1;
    // A missing entry leaves the cell with the tree's default text, while an entry holding an
    // empty string makes the cell empty. Trees without columns use NoColumn in the key.
    std::map<std::pair<PDataNode, TColumnIndex>, String> Texts, StaticTexts;
    std::vector<std::string> Events;
    TTextTree()
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetBounds(-3000, -3000, 400, 300);
        Tree->SetParent(&Host);
        // Without a border the client area is the full 300 by 100 pixels, so cell rectangles in
        // the tests can be given as plain numbers.
        Tree->SetBorderStyle(bsNone);
        Tree->SetBounds(0, 0, 300, 100);
        Host.HandleNeeded();
        // Known colours and no theme drawing let the tests count pixels of an exact colour.
        Tree->SetColor(clWhite);
        Tree->Font()->SetColor(clBlack);
        Tree->TreeOptions().SetPaintOptions(Tree->TreeOptions().PaintOptions() & ~toThemeAware);
        R0 = Tree->AddChild(nullptr);
        A = Tree->AddChild(R0);
        R1 = Tree->AddChild(nullptr);
        // With the child visible the rows are R0, A and R1 at 18 pixels each, so R1, the node most
        // tests use, spans y 36 to 54.
        Tree->SetNodeExpanded(R0, true);
        // S arrives holding what the tree would show by itself, so it is changed only when the
        // table has an entry. The tables are read at each call; a test can alter a text between
        // two paints without setting the handler again.
        Tree->OnGetText = [this](TBaseDataTree*, PDataNode N, TColumnIndex C, TVSTTextType Type, String& S) {
            auto& table = Type == ttNormal ? Texts : StaticTexts;
            if (auto it = table.find({N, C}); it != table.end())
                S = it->second;
        };
    }
    std::string Name(PDataNode N) { return N == R0 ? "r0" : N == A ? "a" : N == R1 ? "r1" : "?"; }
    // Paints the whole client area straight into the bitmap, without waiting for a window message.
    // The fuchsia fill keeps leftovers of an earlier paint from being counted as the result of
    // this one.
    void Paint(TBitmap& Bitmap)
    {
        Tree->Drawn.clear();
        Bitmap.SetPixelFormat(pf32bit);
        Bitmap.SetSize(Tree->ClientWidth(), Tree->ClientHeight());
        FillBitmap(Bitmap, clFuchsia);
        Tree->PaintTree(Bitmap.Canvas(), TRect(0, 0, Tree->ClientWidth(), Tree->ClientHeight()), TPoint(0, 0),
                        poGridLines | poDrawSelection | poColumnColor);
    }
    // Returns the first match, or null if the cell drew no text, which some tests expect. The
    // pointer goes into Drawn and is invalid after the next Paint.
    const TTextProbeTree::TDrawn* DrawnFor(PDataNode N, TColumnIndex C)
    {
        for (auto& d : Tree->Drawn)
            if (d.Node == N && d.Column == C)
                return &d;
        return nullptr;
    }
    // Two columns; the texts under test go into the second one, whose content starts at the tree's margin.
    void AddColumns(int Width0, int Width1)
    {
        TDataTreeColumns& columns = Tree->Header().Columns();
        columns.Add()->SetWidth(Width0);
        columns.Add()->SetWidth(Width1);
    }
};

// Counts exact matches in a rectangle whose right and bottom edges are excluded. Blended pixels at
// smoothed glyph edges do not match, so the tests compare text colours with a low threshold and
// not with an exact count.
int CountPixels(TBitmap& Bitmap, const TRect& R, TColor Color)
{
    int n = 0;
    for (int y = R.top; y < R.bottom; ++y)
        for (int x = R.left; x < R.right; ++x)
            n += Bitmap.Canvas()->Pixels(x, y) == Color;
    return n;
}

} // namespace

TEST(StringTreeText, ShortenTextKeepsTheLongestPrefixThatFitsWithTheEllipsis)
{
    TFont font;
    TMeasureDC m(&font);
    const String s = L"Firewall rules";
    int e = m.Width(L"...");
    ASSERT_GT(e, 0);
    struct TCase {
        int Width;
        String Expected;
    };
    // The ellipsis alone needs more than its own width: at e the result is empty, at e + 1 it is
    // the three dots. Even at width 100000 the last character is dropped, so the function may be
    // called only for a text already known not to fit.
    std::vector<TCase> cases = {{0, L""}, {-4, L""},       {e - 1, L""},
                                {e, L""}, {e + 1, L"..."}, {100000, s.substr(0, s.size() - 1) + L"..."}};
    // Each prefix is tried at its exact width and one pixel below. For k = 4 the first case
    // expects "Fire..." and the second "Fir..."; for k = 1 the second leaves just the dots.
    for (size_t k = 1; k < s.size(); ++k) {
        int w = e + m.Width(s.substr(0, k));
        cases.push_back({w, s.substr(0, k) + L"..."});
        cases.push_back({w - 1, s.substr(0, k - 1) + L"..."});
    }
    for (const TCase& c : cases)
        EXPECT_EQ(ShortenText(m.DC, s, c.Width), c.Expected) << "width " << c.Width;
    EXPECT_EQ(ShortenText(m.DC, L"", 1000), L"");
    // A given ellipsis width is taken as it is, not measured.
    EXPECT_EQ(ShortenText(m.DC, s, 40, 40), L"");
    // Of the given width, 40 pixels go to the stated ellipsis width and the rest is exactly one F,
    // so one character is kept.
    EXPECT_EQ(ShortenText(m.DC, s, 40 + m.Width(L"F"), 40), L"F...");
}

TEST(StringTreeText, CellsShortenOnlyTextsWiderThanTheirContentAndAlignShortenedTextsToTheirStart)
{
    TTextTree t;
    const String text = L"Connections";
    t.Texts[{t.R1, 1}] = text;
    int extent = TMeasureDC(t.Tree->Font()).Width(text);
    // The content of the second column starts after the margin; the text keeps a text margin on each side.
    int fit = extent + t.Tree->Margin() + 2 * t.Tree->TextMargin();
    t.AddColumns(40, fit);
    TDataTreeColumn& column = t.Tree->Header().Columns()[1];
    struct TCase {
        TAlignment Alignment;
        unsigned WholeFlag, ShortenedFlag;
    };
    // Only centring changes when the text is shortened: a cut text is drawn from the left, while
    // left and right alignment stay as they are.
    for (TCase c : {TCase{taLeftJustify, DT_LEFT, DT_LEFT}, TCase{taRightJustify, DT_RIGHT, DT_RIGHT},
                    TCase{taCenter, DT_CENTER, DT_LEFT}}) {
        column.SetAlignment(c.Alignment);
        column.SetWidth(fit);
        TBitmap bitmap;
        t.Paint(bitmap);
        auto* drawn = t.DrawnFor(t.R1, 1);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->Text, text) << "exact fit, alignment " << c.Alignment;
        EXPECT_EQ(drawn->Format, SingleLineTextFormat | c.WholeFlag);
        // The column was built as text plus margins, so taking the margins off again must leave
        // exactly the text's width.
        EXPECT_EQ(drawn->R.Width(), extent);

        // One pixel less in the column leaves extent - 1 for the text, the smallest shortage that
        // must trigger shortening.
        column.SetWidth(fit - 1);
        t.Paint(bitmap);
        // Paint has emptied the record, so the earlier pointer is no longer usable.
        drawn = t.DrawnFor(t.R1, 1);
        ASSERT_TRUE(drawn);
        TMeasureDC m(t.Tree->Font());
        EXPECT_EQ(drawn->Text, ShortenText(m.DC, text, extent - 1))
            << "one pixel less, alignment " << c.Alignment;
        // Rules out that both sides of the comparison above are the unshortened text.
        EXPECT_NE(drawn->Text, text);
        EXPECT_EQ(drawn->Format, SingleLineTextFormat | c.ShortenedFlag);
    }
}

TEST(StringTreeText, WithoutColumnsTextsAreNeverShortenedAndFollowTheTreesAlignment)
{
    TTextTree t;
    // The tree is made far narrower than the text, so a limit taken from the client width would
    // show up as a shortened text.
    t.Tree->SetBounds(0, 0, 60, 100);
    t.Texts[{t.R1, NoColumn}] = L"A rather long text for a narrow tree";
    t.Tree->SetAlignment(taRightJustify);
    TBitmap bitmap;
    t.Paint(bitmap);
    auto* drawn = t.DrawnFor(t.R1, NoColumn);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->Text, L"A rather long text for a narrow tree");
    EXPECT_EQ(drawn->Format, SingleLineTextFormat | DT_RIGHT);
    // Cells without a text of their own show the default text.
    drawn = t.DrawnFor(t.R0, NoColumn);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->Text, L"Node");
}

// Fixes the order in which the text events reach the application. The handlers log only R1, whose
// text is too long for both columns, so that every step from fetching to drawing takes place.
TEST(StringTreeText, TextEventsFireInTheirOrderForMeasuringAndPainting)
{
    TTextTree t;
    t.AddColumns(40, 60);
    t.Tree->TreeOptions().SetStringOptions(t.Tree->TreeOptions().StringOptions() | toShowStaticText);
    TCustomDataStringTree& tree = *t.Tree;
    auto kind = [](TVSTTextType T) {
        return T == ttNormal ? std::string(" normal") : std::string(" static");
    };
    tree.OnGetText = [&](TBaseDataTree*, PDataNode N, TColumnIndex C, TVSTTextType T, String& S) {
        if (N != t.R1)
            return;
        t.Events.push_back("GetText " + std::to_string(C) + kind(T));
        S = T == ttNormal ? L"A text far too long for forty pixels" : L"static";
    };
    tree.OnPaintText = [&](TBaseDataTree*, TCanvas*, PDataNode N, TColumnIndex C, TVSTTextType T) {
        if (N == t.R1)
            t.Events.push_back("PaintText " + std::to_string(C) + kind(T));
    };
    // This handler and the two after it leave their reference arguments alone, so the tree's own
    // measuring, shortening and drawing go on and later events still fire.
    tree.OnMeasureTextWidth = [&](TBaseDataTree*, TCanvas*, PDataNode N, TColumnIndex C, const String&,
                                  int&) {
        if (N == t.R1)
            t.Events.push_back("MeasureTextWidth " + std::to_string(C));
    };
    tree.OnShortenString = [&](TBaseDataTree*, TCanvas*, PDataNode N, TColumnIndex C, const String&, int,
                               String&, bool&) {
        if (N == t.R1)
            t.Events.push_back("ShortenString " + std::to_string(C));
    };
    tree.OnDrawText = [&](TBaseDataTree*, TCanvas*, PDataNode N, TColumnIndex C, const String&, const TRect&,
                          bool&) {
        if (N == t.R1)
            t.Events.push_back("DrawText " + std::to_string(C));
    };
    TBitmap bitmap;
    t.Paint(bitmap);
    std::vector<std::string> expected = {
        // main column: measured once (then cached), painted, shortened, drawn, then its static text
        "GetText 0 normal", "PaintText 0 normal", "MeasureTextWidth 0", "GetText 0 normal",
        "PaintText 0 normal", "ShortenString 0", "DrawText 0", "GetText 0 static", "PaintText 0 static",
        // second column: measured at every paint
        "GetText 1 normal", "PaintText 1 normal", "MeasureTextWidth 1", "GetText 1 normal",
        "PaintText 1 normal", "ShortenString 1", "DrawText 1", "GetText 1 static", "PaintText 1 static"};
    EXPECT_EQ(t.Events, expected);

    t.Events.clear();
    t.Paint(bitmap);
    // Drops the first three of the 18 events, which fetch, prepare and measure the text of column
    // 0. The three for column 1 must stay, since only main-column widths are cached.
    expected.erase(expected.begin(), expected.begin() + 3);
    EXPECT_EQ(t.Events, expected) << "the main column's width comes from the node's cache";
}

TEST(StringTreeText, StaticTextFollowsTheNormalTextOnItsFarSideAndOnlyWhereItCan)
{
    TTextTree t;
    t.AddColumns(40, 200);
    TDataTreeColumn& column = t.Tree->Header().Columns()[1];
    t.Texts[{t.R1, 1}] = L"Normal";
    t.StaticTexts[{t.R1, 1}] = L"Static";
    // Only the static part is painted red, so its position can be read from the pixels while the
    // normal text keeps its colour.
    t.Tree->OnPaintText = [](TBaseDataTree*, TCanvas* Canvas, PDataNode, TColumnIndex, TVSTTextType T) {
        if (T == ttStatic)
            Canvas->Font()->SetColor(clRed);
    };
    int normalWidth = TMeasureDC(t.Tree->Font()).Width(L"Normal");
    // The cell of R1 in the second column: x from 40, the width of the first column, to 40 + 200,
    // and y over the third row.
    TRect row(40, 36, 240, 54);
    auto redSpan = [&](TBitmap& Bitmap, int& First, int& Last) {
        // These start values mean that no red was found: Last stays -1, which the tests check
        // before they use First.
        First = INT_MAX, Last = -1;
        for (int y = row.top; y < row.bottom; ++y)
            for (int x = row.left; x < row.right; ++x)
                if (Bitmap.Canvas()->Pixels(x, y) == clRed)
                    First = std::min(First, x), Last = std::max(Last, x);
    };
    TBitmap bitmap;
    int first, last;
    t.Paint(bitmap);
    redSpan(bitmap, first, last);
    EXPECT_EQ(last, -1) << "static text is off by default";

    t.Tree->TreeOptions().SetStringOptions(t.Tree->TreeOptions().StringOptions() | toShowStaticText);
    t.Paint(bitmap);
    redSpan(bitmap, first, last);
    ASSERT_GE(last, 0);
    // Content from 44; normal text 4 + width + 4; the static text after one more text margin.
    int normalRight = 44 + normalWidth + 2 * t.Tree->TextMargin();
    EXPECT_GE(first, normalRight + t.Tree->TextMargin());
    // The few pixels of tolerance allow for the blank space a glyph may have before its first
    // inked pixel.
    EXPECT_LT(first, normalRight + t.Tree->TextMargin() + 4);

    column.SetAlignment(taRightJustify);
    t.Paint(bitmap);
    redSpan(bitmap, first, last);
    ASSERT_GE(last, 0);
    // Mirrored, the normal text ends at the cell's right edge at 240 with a text margin on each
    // side, and the static text must end a further margin to the left of it.
    int normalLeft = 240 - normalWidth - 2 * t.Tree->TextMargin();
    EXPECT_LT(last, normalLeft - t.Tree->TextMargin());
    EXPECT_LT(first, normalLeft - 20) << "it stands left of the normal text";

    // A centred tree and multi-line nodes show none.
    t.Tree->SetAlignment(taCenter);
    t.Paint(bitmap);
    redSpan(bitmap, first, last);
    EXPECT_EQ(last, -1);
    // The centred alignment is undone first, so that the missing static text can be put down to
    // the multi-line state alone.
    t.Tree->SetAlignment(taLeftJustify);
    t.R1->States |= vsMultiline;
    t.Paint(bitmap);
    redSpan(bitmap, first, last);
    EXPECT_EQ(last, -1);
}

// Gives each of the three rows one state with its own colour, so a wrong choice of colour shows up
// as a missing or a foreign colour in that row.
TEST(StringTreeText, TextColoursFollowSelectionHotTrackingAndDisabledState)
{
    TTextTree t;
    TTextProbeTree& tree = *t.Tree;
    t.AddColumns(60, 200);
    for (PDataNode n : {t.R0, t.A, t.R1})
        t.Texts[{n, 1}] = L"WWWWWWWW";
    // The texts stand in the second column, so the selection has to cover the full row to lie
    // behind them.
    tree.TreeOptions().SetSelectionOptions(tree.TreeOptions().SelectionOptions() | toFullRowSelect);
    // toPopupMode paints the selection as if the tree had the focus, which it is not given here,
    // so the focused colours set below apply.
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | toPopupMode | toHotTrack);
    tree.Colors().Set(TVTColors::FocusedSelectionColorIndex, clNavy);
    tree.Colors().Set(TVTColors::FocusedSelectionBorderColorIndex, clNavy);
    tree.Colors().Set(TVTColors::HotColorIndex, clGreen);
    tree.Colors().Set(TVTColors::DisabledColorIndex, clRed);
    tree.SetSelected(t.R0, true);
    tree.SetHotNode(t.A);
    t.R1->States |= vsDisabled;
    TBitmap bitmap;
    t.Paint(bitmap);
    // clHighlightText names a system colour, while the pixels read back are plain RGB values, so
    // it is converted before comparing.
    TColor highlightText = TColor(ColorToRGB(clHighlightText));
    TRect cell0(60, 0, 260, 18), cell1(60, 18, 260, 36), cell2(60, 36, 260, 54);
    EXPECT_GT(CountPixels(bitmap, cell0, highlightText), 20) << "selected: highlight text on the selection";
    EXPECT_GT(CountPixels(bitmap, cell1, clGreen), 20) << "hot";
    EXPECT_GT(CountPixels(bitmap, cell2, clRed), 20) << "disabled";
    EXPECT_EQ(CountPixels(bitmap, cell2, clGreen), 0);
    // The hot row is underlined: one pixel row with a long run of the hot colour.
    int longest = 0;
    // Glyph strokes alone colour only part of a pixel row; a row with almost as many green pixels
    // as the text is wide can only be the underline.
    for (int y = cell1.top; y < cell1.bottom; ++y)
        longest = std::max(longest, CountPixels(bitmap, TRect(cell1.left, y, cell1.right, y + 1), clGreen));
    EXPECT_GE(longest, TMeasureDC(tree.Font()).Width(L"WWWWWWWW") - 2);
    // Without the selection in the paint call, the selected text keeps the font colour.
    tree.Drawn.clear();
    // This paint needs its own options, so it repeats by hand what Paint does to prepare the
    // record and the bitmap.
    bitmap.SetSize(tree.ClientWidth(), tree.ClientHeight());
    FillBitmap(bitmap, clFuchsia);
    // Options 0 leave out poDrawSelection. R0 is still selected, but with no navy behind it
    // highlight text would be hard to read, so black is expected.
    tree.PaintTree(bitmap.Canvas(), TRect(0, 0, tree.ClientWidth(), tree.ClientHeight()), TPoint(), 0);
    EXPECT_EQ(CountPixels(bitmap, cell0, clNavy), 0);
    EXPECT_GT(CountPixels(bitmap, cell0, clBlack), 20);
}

TEST(StringTreeText, MultiLineNodesWrapTheirTextAndMeasureTheirHeightInLines)
{
    TTextTree t;
    const String text = L"alpha beta gamma delta";
    TMeasureDC m(t.Tree->Font());
    // Extent is used here and not Width, because the line breaks follow the system's measure and
    // the two may differ by some pixels.
    int widest = 0;
    for (const wchar_t* w : {L"alpha", L"beta", L"gamma", L"delta"})
        widest = std::max(widest, m.Extent(w));
    // The line counts below rest on this: if two words fitted side by side, the narrow column
    // would need fewer than four lines.
    ASSERT_LT(widest + 2, m.Extent(L"beta gamma"));
    int chrome = t.Tree->Margin() + 2 * t.Tree->TextMargin();
    t.AddColumns(40, chrome + widest + 2);
    TBitmap scratch(1, 1, pf32bit);
    // The height is asked for with this canvas, so it must carry the same font as m, or the line
    // heights could not be compared.
    scratch.Canvas()->Font()->Assign(t.Tree->Font());
    struct TCase {
        int Width;
        int Lines;
    };
    // The first width leaves room for the widest word plus 2 pixels, which puts each word on its
    // own line; the second leaves room for the whole text, hence one line.
    for (TCase c : {TCase{chrome + widest + 2, 4}, TCase{chrome + m.Extent(text) + 2, 1}}) {
        t.Tree->Header().Columns()[1].SetWidth(c.Width);
        EXPECT_EQ(t.Tree->ComputeNodeHeight(scratch.Canvas(), t.R1, 1, text), c.Lines * m.Height())
            << c.Lines << " lines";
    }
    // Painting wraps instead of shortening; the measured width is the column's.
    t.Tree->Header().Columns()[1].SetWidth(chrome + widest + 2);
    t.Texts[{t.R1, 1}] = text;
    t.R1->States |= vsMultiline;
    EXPECT_EQ(t.Tree->GetNodeWidth(nullptr, t.R1, 1), chrome + widest + 2);
    TBitmap bitmap;
    t.Paint(bitmap);
    auto* drawn = t.DrawnFor(t.R1, 1);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->Text, text);
    EXPECT_EQ(drawn->Format, MultiLineTextFormat | DT_LEFT);
    // The column is chrome + widest + 2 wide, so without the margins widest + 2 remains as the
    // width to wrap in.
    EXPECT_EQ(drawn->R.Width(), widest + 2);
}

// Uses the number of OnMeasureTextWidth calls to tell a cached width from a measured one. The
// handler leaves the width as it is, so the results can be checked too.
TEST(StringTreeText, MainColumnWidthsAreCachedUntilTheNodeOrTheFontChanges)
{
    TTextTree t;
    t.AddColumns(100, 100);
    int measured = 0;
    t.Tree->OnMeasureTextWidth = [&](TBaseDataTree*, TCanvas*, PDataNode, TColumnIndex, const String&, int&) {
        ++measured;
    };
    t.Texts[{t.R1, 0}] = L"Main";
    TMeasureDC m(t.Tree->Font());
    int expected = m.Width(L"Main") + 2 * t.Tree->TextMargin();
    EXPECT_EQ(t.Tree->GetNodeWidth(nullptr, t.R1, 0), expected);
    EXPECT_EQ(t.Tree->GetNodeWidth(nullptr, t.R1, 0), expected);
    EXPECT_EQ(measured, 1);
    // These two calls raise the count from 1 to 3, as nothing is kept for a column other than the
    // main one.
    t.Tree->GetNodeWidth(nullptr, t.R1, 1);
    t.Tree->GetNodeWidth(nullptr, t.R1, 1);
    EXPECT_EQ(measured, 3) << "other columns are measured every time";

    t.Texts[{t.R1, 0}] = L"Main column";
    // The tree cannot notice that the table has changed. Without this call the node would keep the
    // width of "Main".
    t.Tree->InvalidateNode(t.R1);
    EXPECT_EQ(t.Tree->GetNodeWidth(nullptr, t.R1, 0), m.Width(L"Main column") + 2 * t.Tree->TextMargin());

    // A new font reaches the window and clears every cached width; its metrics are taken.
    t.Tree->GetNodeWidth(nullptr, t.R0, 0);
    measured = 0;
    t.Tree->Font()->SetHeight(-20);
    // m still holds the handle of the old font, so the new size needs a measuring DC of its own.
    TMeasureDC big(t.Tree->Font());
    EXPECT_EQ(t.Tree->TextHeight(), big.Height());
    EXPECT_EQ(t.Tree->EllipsisWidth(), big.Width(L"..."));
    EXPECT_EQ(t.Tree->GetNodeWidth(nullptr, t.R1, 0), big.Width(L"Main column") + 2 * t.Tree->TextMargin());
    t.Tree->GetNodeWidth(nullptr, t.R0, 0);
    EXPECT_EQ(measured, 2);

    // So does a change of the main column.
    t.Tree->Header().SetMainColumn(1);
    t.Tree->Header().SetMainColumn(0);
    measured = 0;
    t.Tree->GetNodeWidth(nullptr, t.R1, 0);
    EXPECT_EQ(measured, 1);
}

TEST(StringTreeText, AFontChangedByThePaintHandlerReMeasuresTheCellForThatPaint)
{
    TTextTree t;
    const String text = L"Traffic";
    int extent = TMeasureDC(t.Tree->Font()).Width(text);
    // Leaves 2 pixels to spare in the tree's font, so the text is whole in the first paint and any
    // shortening later comes from the handler's larger font.
    t.AddColumns(40, extent + t.Tree->Margin() + 2 * t.Tree->TextMargin() + 2);
    t.Texts[{t.R1, 1}] = text;
    TBitmap bitmap;
    t.Paint(bitmap);
    ASSERT_TRUE(t.DrawnFor(t.R1, 1));
    EXPECT_EQ(t.DrawnFor(t.R1, 1)->Text, text);

    t.Tree->OnPaintText = [](TBaseDataTree*, TCanvas* Canvas, PDataNode, TColumnIndex, TVSTTextType) {
        Canvas->Font()->SetHeight(-24);
    };
    t.Tree->OnMeasureTextWidth = [&](TBaseDataTree*, TCanvas*, PDataNode, TColumnIndex, const String&,
                                     int& Width) {
        // A measurement that would still let the text fit: painting must not rely on it.
        Width = extent;
    };
    t.Paint(bitmap);
    auto* drawn = t.DrawnFor(t.R1, 1);
    ASSERT_TRUE(drawn);
    EXPECT_NE(drawn->Text, text);
    EXPECT_EQ(drawn->Text.substr(drawn->Text.size() - 3), L"...");
}

// Follows the right end of the main cell as empty neighbours are added to it. The cell takes in
// empty columns until one with text, or one with another reading direction, stops it.
TEST(StringTreeText, EmptyCellsLendTheirWidthToTheLeftWhenSpanningIsOn)
{
    TTextTree t;
    TDataTreeColumns& columns = t.Tree->Header().Columns();
    for (int w : {60, 50, 40})
        columns.Add()->SetWidth(w);
    t.Texts[{t.R1, 0}] = L"A long text in the main column";
    // These must be real entries with empty strings. Without them the cells would show the default
    // text and would not count as empty.
    t.Texts[{t.R1, 1}] = L"";
    t.Texts[{t.R1, 2}] = L"";
    TBitmap bitmap;
    struct TCase {
        const char* Name;
        std::function<void()> Setup;
        int Right; // of the cell, which the drawn rectangle ends a text margin before
    };
    // The columns end at 60, 110 and 150. The cases build on each other and must run in this
    // order: with spanning on the cell reaches 150, a text in column 2 stops it at 110, and the
    // right-to-left column 1 stops it at 60 although both neighbours are empty again.
    TCase cases[] = {
        {"off", [] {}, 60},
        {"on",
         [&] {
             t.Tree->TreeOptions().SetAutoOptions(t.Tree->TreeOptions().AutoOptions() | toAutoSpanColumns);
         },
         150},
        {"non-empty neighbour",
         [&] {
             t.Texts[{t.R1, 2}] = L"x";
         },
         110},
        {"right-to-left neighbour",
         [&] {
             t.Texts[{t.R1, 2}] = L"";
             columns[1].SetBiDiMode(bdRightToLeft);
         },
         60},
    };
    for (TCase& c : cases) {
        c.Setup();
        t.Paint(bitmap);
        auto* drawn = t.DrawnFor(t.R1, 0);
        ASSERT_TRUE(drawn) << c.Name;
        EXPECT_EQ(drawn->R.right, c.Right - t.Tree->TextMargin()) << c.Name;
        // An empty cell makes no drawing call, whether or not its room was lent to the main
        // column.
        EXPECT_EQ(t.DrawnFor(t.R1, 1) != nullptr, false) << c.Name;
    }
}

TEST(StringTreeText, TextsAndPathsComeFromTheApplication)
{
    TTextTree t;
    TCustomDataStringTree& tree = *t.Tree;
    EXPECT_THROW(tree.Text(nullptr, 0), EDataTreeAssertion);
    EXPECT_EQ(tree.Text(t.R0, NoColumn), L"Node");
    tree.SetDefaultText(L"(none)");
    EXPECT_EQ(tree.Text(t.R0, NoColumn), L"(none)");

    std::vector<std::pair<PDataNode, String>> entered;
    tree.OnNewText = [&](TBaseDataTree*, PDataNode N, TColumnIndex, const String& S) {
        entered.push_back({N, S});
    };
    // The new text goes to the application through OnNewText, exactly once; what the cell then
    // shows still depends on what OnGetText returns.
    tree.SetText(t.A, 0, L"edited");
    ASSERT_EQ(entered.size(), 1u);
    EXPECT_EQ(entered[0], std::make_pair(t.A, String(L"edited")));

    t.Texts[{t.R0, NoColumn}] = L"Rules";
    t.Texts[{t.A, NoColumn}] = L"Trusted";
    // The separator follows every level, the last one included, so a path for no node is the
    // separator alone.
    EXPECT_EQ(tree.Path(t.A, NoColumn, ttNormal, L'\\'), L"Rules\\Trusted\\");
    EXPECT_EQ(tree.Path(t.R0, NoColumn, ttNormal, L'\\'), L"Rules\\");
    EXPECT_EQ(tree.Path(nullptr, NoColumn, ttNormal, L'/'), L"/");
    // A level without a text of its own shows the default text, not its child's.
    t.Texts.erase({t.R0, NoColumn});
    EXPECT_EQ(tree.Path(t.A, NoColumn, ttNormal, L'\\'), L"(none)\\Trusted\\");
}

TEST(StringTreeText, TextInfoCentresOneTextLineOnTheCellsText)
{
    TTextTree t;
    t.AddColumns(60, 200);
    t.Texts[{t.R1, 1}] = L"Info";
    TFont font;
    TRect r;
    String text;
    t.Tree->GetTextInfo(t.R1, 1, &font, r, text);
    EXPECT_EQ(text, L"Info");
    int height = TMeasureDC(t.Tree->Font()).Height();
    // The height grows by a pixel where needed to centre evenly in the 18-pixel row: a text 13
    // high gets 14 and lies from 38 to 52, one 16 high stays 16. The middle is 45 either way.
    EXPECT_EQ(r.Height(), height + (18 - height) % 2);
    EXPECT_EQ((r.top + r.bottom) / 2, 36 + 9);
    EXPECT_GE(r.left, 60 + t.Tree->Margin());

    // A handler's font is handed out with the rectangle sized to it.
    t.Tree->OnPaintText = [](TBaseDataTree*, TCanvas* Canvas, PDataNode, TColumnIndex, TVSTTextType) {
        Canvas->Font()->SetHeight(-30);
    };
    t.Tree->GetTextInfo(t.R1, 1, &font, r, text);
    EXPECT_EQ(font.Height(), -30);
    // The rectangle follows the handler's font even where it becomes taller than the row.
    EXPECT_GT(r.Height(), 18);
}

TEST(StringTreeText, TextIsDrawnOverTheCellUnlessAHandlerAsksForAnOpaqueBackground)
{
    TTextTree t;
    t.AddColumns(60, 200);
    t.Texts[{t.R1, 1}] = L"Opaque";
    // Captured by reference, so changing it switches the handler for the next paint. The yellow
    // brush is set both times, which shows that the brush alone does not fill the background.
    bool opaque = false;
    t.Tree->OnPaintText = [&](TBaseDataTree*, TCanvas* Canvas, PDataNode, TColumnIndex, TVSTTextType) {
        Canvas->Brush()->SetColor(clYellow);
        if (opaque)
            Canvas->TextFlags = ETO_OPAQUE;
    };
    TRect cell(60, 36, 260, 54);
    TBitmap bitmap;
    t.Paint(bitmap);
    EXPECT_EQ(CountPixels(bitmap, cell, clYellow), 0);
    opaque = true;
    t.Paint(bitmap);
    EXPECT_GT(CountPixels(bitmap, cell, clYellow), 50);
}

// Main-column texts travel in tree streams and come back through OnNewText (a node's caption follows its
// children in the stream); with the option off, or for an empty text, no caption chunk is written.
TEST(StringTreeText, CaptionsTravelInTreeStreamsWhenTheOptionAsksForThem)
{
    std::map<PDataNode, String> names;
    TDataStringTree source(nullptr);
    // With the usual default text the unnamed node c would have a caption too. Empty, it makes c
    // the node for which no caption is written.
    source.SetDefaultText(L"");
    source.OnGetText = [&](TBaseDataTree*, PDataNode N, TColumnIndex, TVSTTextType, String& S) {
        auto it = names.find(N);
        if (it != names.end())
            S = it->second;
    };
    PDataNode a = source.AddChild(nullptr);
    PDataNode b = source.AddChild(a);
    PDataNode c = source.AddChild(nullptr);
    names = {{a, L"Rules"}, {b, L"Привет"}};
    TMemoryStream withCaptions;
    source.SaveToStream(withCaptions);

    TDataStringTree target(nullptr);
    std::vector<String> entered;
    target.OnNewText = [&](TBaseDataTree*, PDataNode, TColumnIndex, const String& S) {
        entered.push_back(S);
    };
    // Saving left the position at the end of the data, so loading has to start from the beginning
    // again.
    withCaptions.SetPosition(0);
    target.LoadFromStream(withCaptions);
    // Node b lies inside a, and a's caption comes after its children, so the child's text arrives
    // first.
    EXPECT_EQ(entered, (std::vector<String>{L"Привет", L"Rules"}));
    EXPECT_EQ(target.TotalCount(), 3u);
    (void)c;

    source.TreeOptions().SetStringOptions(source.TreeOptions().StringOptions() & ~toSaveCaptions);
    TMemoryStream without;
    source.SaveToStream(without);
    // Two captions are missing from the second stream, each with 8 bytes in front of its text, and
    // the texts have 5 and 6 characters of 2 bytes: 16 + 22 = 38 bytes. Node c adds nothing to the
    // difference.
    EXPECT_EQ(withCaptions.GetSize() - without.GetSize(), int64_t(2 * 8 + (5 + 6) * 2));
    entered.clear();
    without.SetPosition(0);
    target.LoadFromStream(without);
    EXPECT_TRUE(entered.empty());
}
