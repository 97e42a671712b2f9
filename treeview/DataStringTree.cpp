// The string tree: cells that show the application's texts, measured, shortened or wrapped and painted, and
// carried in tree streams as caption chunks. Stands on TBaseDataTree.
#include "treeview/DataStringTree.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace {

constexpr wchar_t Ellipsis[] = L"...";

// Whatever is neither right nor centre becomes DT_LEFT, which is zero, so adding it to a format
// changes nothing.
unsigned AlignmentFlag(TAlignment Alignment)
{
    switch (Alignment) {
    case taRightJustify:
        return DT_RIGHT;
    case taCenter:
        return DT_CENTER;
    default:
        return DT_LEFT;
    }
}

// The canvas's DC with its font and text colour selected, for the direct text calls.
HDC TextDC(TCanvas* Canvas)
{
    // The extent itself is not needed, the call is made for the selection it performs. Ask for the
    // DC again after changing the canvas's font or colour.
    Canvas->TextExtent(String());
    return Canvas->Handle();
}

// Text is drawn over the cell's background unless a handler asked for an opaque text background.
void SetTextBackground(TCanvas* Canvas, HDC DC)
{
    // Both paint methods reset TextFlags to 0 before they call DoPaintText, so an opaque
    // background asked for in one cell does not carry over to the next.
    if (Canvas->TextFlags & ETO_OPAQUE) {
        SetBkMode(DC, OPAQUE);
        SetBkColor(DC, ColorToColorRef(Canvas->Brush()->Color()));
    } else
        SetBkMode(DC, TRANSPARENT);
}

} // namespace

TCustomDataStringTree::TCustomDataStringTree(TComponent* AOwner) : TBaseDataTree(AOwner)
{
    // The base tree made plain options (still at their defaults); a string tree carries the string options.
    FOptions = std::make_unique<TStringTreeOptions>(this);
    // Room in each node for one uint32_t: the main column's measured width, where 0 means not
    // measured yet.
    FInternalDataOffset = ReserveInternalData(sizeof(uint32_t));
}

TCustomDataStringTree::~TCustomDataStringTree()
{
    // The string tree's editor ends while the string tree is whole: its link calls back into this part.
    AbandonEdit();
    // A pending cut or copy is rendered while the text formats can still be written.
    FlushClipboard();
}

// ============================================================================================== texts

String TCustomDataStringTree::Text(PDataNode Node, TColumnIndex Column)
{
    CheckOwnNode(Node);
    TreeAssert(Node != nullptr, L"Node must not be nil.");
    // Asking for a text can therefore initialize a node as a side effect. WriteChunksAfterChildren
    // tests the same flag first to avoid that.
    if (!(Node->States & vsInitialized))
        InitNode(Node);
    // The handler gets the default text to overwrite. If it leaves it alone, or there is no
    // handler, the cell shows the default.
    String result = FDefaultText;
    DoGetText(Node, Column, ttNormal, result);
    return result;
}

// Stores nothing itself: the text goes to OnNewText, and the application has to keep it, because
// the next call to Text asks OnGetText again.
void TCustomDataStringTree::SetText(PDataNode Node, TColumnIndex Column, const String& Value)
{
    CheckOwnNode(Node);
    // The node is repainted after the application took its new text.
    TWalkGuard walk(*this);
    DoNewText(Node, Column, Value);
    InvalidateNode(Node);
}

namespace {
constexpr int32_t CaptionChunk = 3;
}

// Adds the main column's text behind the base tree's chunks: two int32_t holding the chunk type
// and the size in bytes, then the characters without a terminator. With two-byte characters a
// caption of 5 characters gets the head {3, 10}.
void TCustomDataStringTree::WriteChunksAfterChildren(TStream& Stream, PDataNode Node)
{
    TBaseDataTree::WriteChunksAfterChildren(Stream, Node);
    if (Node == RootNode() || !(Node->States & vsInitialized) ||
        !(TreeOptions().StringOptions() & toSaveCaptions))
        return;
    String caption = Text(Node, Header().MainColumn());
    // No chunk is written for an empty caption, so loading such a node makes no SetText call for
    // it.
    if (caption.empty())
        return;
    int32_t head[2] = {CaptionChunk, int32_t(caption.size() * sizeof(wchar_t))};
    Stream.WriteBuffer(head, sizeof(head));
    Stream.WriteBuffer(caption.data(), head[1]);
}

// Consumes exactly ChunkSize bytes of a caption chunk, which leaves the stream right behind it. A
// size of 7 reads 3 characters (6 bytes) and skips the last byte; a zero or negative size reads
// nothing and gives an empty caption.
bool TCustomDataStringTree::ReadChunk(TStream& Stream, int Version, PDataNode Node, int ChunkType,
                                      int ChunkSize)
{
    if (ChunkType != CaptionChunk)
        return TBaseDataTree::ReadChunk(Stream, Version, Node, ChunkType, ChunkSize);
    // The reader has checked that the chunk lies within its node, so the size is bounded by the stream.
    String caption(size_t(std::max(ChunkSize, 0)) / sizeof(wchar_t), L'\0');
    if (!caption.empty())
        Stream.ReadBuffer(caption.data(), int32_t(caption.size() * sizeof(wchar_t)));
    // An odd last byte belongs to no code unit.
    if (ChunkSize > 0 && ChunkSize % 2)
        Stream.Seek(1, soCurrent);
    // A loaded caption takes the same way as any new text, through OnNewText. For the root or a
    // null node it has been read past and is dropped.
    if (Node && Node != RootNode())
        SetText(Node, Header().MainColumn(), caption);
    return true;
}

void TCustomDataStringTree::SetDefaultText(const String& Value)
{
    if (Value == FDefaultText)
        return;
    FDefaultText = Value;
    // During loading only the value is stored.
    if (!(ComponentState() & csLoading)) {
        // Every cell without a text of its own changes: its measured width too.
        ClearCachedWidths();
        if (HandleAllocated())
            Invalidate();
    }
}

// Climbs from Node to the top level and puts each ancestor's text in front, every text followed by
// the delimiter. Node C below B below A gives "A/B/C/" with '/' as delimiter, so the path ends
// with one. A null node or the root gives the delimiter alone.
String TCustomDataStringTree::Path(PDataNode Node, TColumnIndex Column, TVSTTextType TextType,
                                   wchar_t Delimiter)
{
    CheckOwnNode(Node);
    String result;
    if (!Node || Node == RootNode())
        return String(1, Delimiter);
    for (PDataNode run = Node; run != RootNode(); run = run->Parent) {
        // Each level starts from the default text, as a cell asked for its text does.
        String s = FDefaultText;
        DoGetText(run, Column, TextType, s);
        result = s + Delimiter + result;
    }
    return result;
}

// Text goes in and out: what the caller put there survives when no handler is assigned, so callers
// must preset it.
void TCustomDataStringTree::DoGetText(PDataNode Node, TColumnIndex Column, TVSTTextType TextType,
                                      String& Text)
{
    if (OnGetText)
        Fire(OnGetText, this, Node, Column, TextType, Text);
}

// While UpdateCount is not zero the scroll bar is left alone, so a batch of new texts does not
// adjust it once per text.
void TCustomDataStringTree::DoNewText(PDataNode Node, TColumnIndex Column, const String& Text)
{
    if (OnNewText)
        Fire(OnNewText, this, Node, Column, Text);
    // A new text may be wider than any before.
    if (!UpdateCount())
        UpdateHorizontalScrollBar(false);
}

// Runs for measuring as well as for painting, so a handler must pick the same font for a cell in
// both cases and cannot take a call as a sign that something is being drawn.
void TCustomDataStringTree::DoPaintText(PDataNode Node, TCanvas* Canvas, TColumnIndex Column,
                                        TVSTTextType TextType)
{
    if (OnPaintText)
        Fire(OnPaintText, this, Canvas, Node, Column, TextType);
}

// The handler's result counts only if it also sets done; otherwise ShortenText replaces it. Width
// is the room for the text alone, without the margins.
String TCustomDataStringTree::DoShortenString(TCanvas* Canvas, PDataNode Node, TColumnIndex Column,
                                              const String& S, int Width, int EllipsisWidth)
{
    String result;
    bool done = false;
    if (OnShortenString)
        Fire(OnShortenString, this, Canvas, Node, Column, S, Width, result, done);
    if (!done)
        result = ShortenText(TextDC(Canvas), S, Width, EllipsisWidth);
    return result;
}

void TCustomDataStringTree::DoDrawText(TVTPaintInfo& PaintInfo, const String& Text, TRect CellRect,
                                       unsigned DrawFormat)
{
    bool defaultDraw = true;
    if (OnDrawText)
        Fire(OnDrawText, this, PaintInfo.Canvas, PaintInfo.Node, PaintInfo.Column, Text, CellRect,
             defaultDraw);
    // The DC is fetched after the handler has run, so font changes it made on the canvas are
    // selected for the default drawing.
    if (defaultDraw) {
        RECT r = CellRect;
        DrawTreeTextLine(TextDC(PaintInfo.Canvas), Text, r, DrawFormat);
    }
}

// ============================================================================================== measuring

int TCustomDataStringTree::DoMeasureTextWidth(TCanvas* Canvas, PDataNode Node, TColumnIndex Column,
                                              const String& Text)
{
    // The width on a single line. For a multi-line node it is only the starting width of the
    // rectangle below.
    int width = TextLineWidth(TextDC(Canvas), Text, DT_NOPREFIX);
    if (Node->States & vsMultiline) {
        unsigned format = MultiLineTextFormat | DT_CALCRECT;
        // Without a valid column the tree's own alignment applies and the text reads from left to
        // right.
        TAlignment alignment = Alignment();
        TBiDiMode bidi = bdLeftToRight;
        if (Header().Columns().IsValidColumn(Column)) {
            alignment = Header().Columns()[Column].Alignment();
            bidi = Header().Columns()[Column].BiDiMode();
        }
        format |= AlignmentFlag(alignment);
        if (bidi != bdLeftToRight)
            format |= DT_RTLREADING;
        // With DT_CALCRECT nothing is drawn: DrawTextW fits the rectangle to the text, and the
        // width is read back from it.
        RECT r{0, 0, width, INT_MAX};
        DrawTextW(TextDC(Canvas), Text.c_str(), int(Text.size()), &r, format);
        width = r.right - r.left;
    }
    // The handler sees the measured width and may replace it. The margins are not included yet,
    // CalculateTextWidth adds them.
    if (OnMeasureTextWidth)
        Fire(OnMeasureTextWidth, this, Canvas, Node, Column, Text, width);
    return width;
}

// Both margins count even for an empty text: with a margin of 4 a text of 50 pixels gives 58 and
// an empty one 8. The canvas keeps the font set here.
int TCustomDataStringTree::CalculateTextWidth(TCanvas* Canvas, PDataNode Node, TColumnIndex Column,
                                              const String& Text)
{
    int result = 2 * TextMargin();
    if (!Text.empty()) {
        Canvas->Font()->Assign(Font());
        // The handler sets the font that painting will use, so the width matches what is drawn.
        DoPaintText(Node, Canvas, Column, ttNormal);
        result += DoMeasureTextWidth(Canvas, Node, Column, Text);
    }
    return result;
}

// A multi-line cell in a valid column is as wide as its column, whatever its text. Other cells
// outside the main column are measured at each call, and the main column's width comes from the
// node's cache.
int TCustomDataStringTree::GetNodeWidth(TCanvas* Canvas, PDataNode Node, TColumnIndex Column)
{
    TDataTreeColumns& columns = Header().Columns();
    if (Column >= 0 && (Node->States & vsMultiline) && columns.IsValidColumn(Column))
        return columns[Column].Width();
    TBitmap scratch;
    if (!Canvas)
        Canvas = MarginCanvas(scratch);
    // Without header columns NoColumn stands for the whole row and is treated as the main column.
    bool mainColumn = Column == Header().MainColumn() || (Column == NoColumn && !Header().HasColumns());
    if (!mainColumn)
        return CalculateTextWidth(Canvas, Node, Column, Text(Node, Column));
    if (Node == RootNode())
        return 0;
    // A reference into the node, so the assignment below fills the cache. The lower bound of 0
    // keeps a negative width from a handler from becoming a huge unsigned number. A width of 0
    // reads as not measured and is computed again next time.
    uint32_t& cached = CachedTextWidth(Node);
    if (cached == 0)
        cached = uint32_t(std::max(CalculateTextWidth(Canvas, Node, Column, Text(Node, Column)), 0));
    return int(cached);
}

// Needed whenever all widths may change at once: new default text, new font, other main column.
// The walk uses the NoInit functions so that clearing does not initialize nodes.
void TCustomDataStringTree::ClearCachedWidths()
{
    for (PDataNode run = GetFirstNoInit(); run; run = GetNextNoInit(run))
        CachedTextWidth(run) = 0;
}

TRect TCustomDataStringTree::InvalidateNode(PDataNode Node)
{
    CheckOwnNode(Node);
    TRect result = TBaseDataTree::InvalidateNode(Node);
    // A repainted node may show another text or font: measure it again, its multi-line height too.
    if (Node && Node != RootNode()) {
        // Zero makes the next GetNodeWidth measure again. SetText relies on this to get rid of the
        // old text's width.
        CachedTextWidth(Node) = 0;
        Node->States &= ~vsHeightMeasured;
    }
    return result;
}

void TCustomDataStringTree::ReinitNode(PDataNode Node, bool Recursive)
{
    // Cleared before the base call, so that a width asked for while the node is set up again is
    // not the old one.
    if (Node && Node != RootNode())
        CachedTextWidth(Node) = 0;
    TBaseDataTree::ReinitNode(Node, Recursive);
}

// The cache holds one width per node, for the main column only. After a switch the stored widths
// would belong to the former column.
void TCustomDataStringTree::MainColumnChanged()
{
    TBaseDataTree::MainColumnChanged();
    ClearCachedWidths();
}

// The base tree handles the message first; the text metrics are then taken from the font that
// WM_SETFONT carries in WParam.
void TCustomDataStringTree::Dispatch(TMessage& Message)
{
    TBaseDataTree::Dispatch(Message);
    if (Message.Msg == WM_SETFONT)
        HandleSetFont(reinterpret_cast<HFONT>(Message.WParam));
}

// Works out the line height and ellipsis width that painting uses as long as no handler changes
// the font. A null font means the system font, as WM_SETFONT defines it, and a memory DC is enough
// for measuring.
void TCustomDataStringTree::HandleSetFont(HFONT Font)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font ? Font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    FTextHeight = metrics.tmHeight;
    FEllipsisWidth = TextLineWidth(dc, Ellipsis, DT_NOPREFIX);
    // The former object goes back before the DC is deleted, so the tree's font does not stay
    // selected in it.
    SelectObject(dc, old);
    DeleteDC(dc);
    ClearCachedWidths();
}

// Measures the height S needs inside the cell; an empty S stands for the node's own text. For a
// main column 100 wide, with text margin 4, margin 4, indent 18 and two levels, left is 4 + 4 + 36
// = 44 and right 96, which leaves 52 pixels for a line.
int TCustomDataStringTree::ComputeNodeHeight(TCanvas* Canvas, PDataNode Node, TColumnIndex Column, String S)
{
    CheckOwnNode(Node);
    if (S.empty())
        S = Text(Node, Column);
    TDataTreeColumns& columns = Header().Columns();
    bool validColumn = Column >= 0 && columns.IsValidColumn(Column);
    unsigned format = MultiLineMeasureFormat;
    // Filled only as far as AdjustPaintCellRect needs it, so that the measured cell spans empty
    // neighbours just as the painted one does.
    TVTPaintInfo info;
    info.Node = Node;
    info.Column = Column;
    info.BidiMode = validColumn ? columns[Column].BiDiMode() : bdLeftToRight;
    if (!validColumn)
        info.CellRect.right = ClientWidth();
    else {
        info.CellRect.right = columns[Column].Width() - TextMargin();
        info.CellRect.left = TextMargin() + Margin();
        if (Column == Header().MainColumn()) {
            // With a fixed indent each node is indented by one level; otherwise the line image's
            // size gives the number of levels.
            int levels = 1;
            if (!(TreeOptions().PaintOptions() & toFixedIndent)) {
                TLineImage lineImage;
                BuildLineImage(Node, lineImage);
                levels = int(lineImage.size());
            }
            info.CellRect.left += int(Indent()) * levels;
        }
    }
    TColumnIndex nextNonEmpty;
    AdjustPaintCellRect(info, nextNonEmpty);
    if (info.BidiMode != bdLeftToRight)
        format |= DT_RIGHT | DT_RTLREADING;
    RECT r = info.CellRect;
    DrawTextW(TextDC(Canvas), S.c_str(), int(S.size()), &r, format);
    return r.bottom - r.top;
}

// Reports the text of a cell, its rectangle and the font it is painted with. AFont goes in as the
// font to start from and is overwritten only if the paint handler changed the font.
void TCustomDataStringTree::GetTextInfo(PDataNode Node, TColumnIndex Column, TFont* AFont, TRect& R,
                                        String& Text)
{
    CheckOwnNode(Node);
    TBaseDataTree::GetTextInfo(Node, Column, AFont, R, Text);
    TBitmap scratch;
    TCanvas* canvas = MarginCanvas(scratch);
    TFont saved;
    saved.Assign(canvas->Font());
    if (AFont)
        canvas->Font()->Assign(AFont);
    // Reset after the assignment above, so that the flag tells of the handler's changes alone. If
    // it stays false, FTextHeight is still right and no metrics are read.
    FFontChanged = false;
    RedirectFontChange(canvas);
    DoPaintText(Node, canvas, Column, ttNormal);
    int textHeight = FTextHeight;
    if (FFontChanged) {
        if (AFont)
            AFont->Assign(canvas->Font());
        TEXTMETRICW metrics{};
        GetTextMetricsW(TextDC(canvas), &metrics);
        textHeight = metrics.tmHeight;
    }
    RestoreFontChange(canvas);
    canvas->Font()->Assign(&saved);
    Text = this->Text(Node, Column);
    R = GetDisplayRect(Node, Column, true, !(Node->States & vsMultiline), false);
    // The horizontal grid line takes the cell's lowest pixel row.
    if (TreeOptions().PaintOptions() & toShowHorzGridLines)
        --R.bottom;
    // Fits the rectangle to the text height around its middle: a height of 20 and a text of 14
    // give -3, which takes 3 pixels off the top and 3 off the bottom. A taller text makes it grow
    // instead.
    InflateRect(&R, 0, (textHeight - R.Height()) / 2);
}

// ============================================================================================== painting

void TCustomDataStringTree::PaintNode(TVTPaintInfo& PaintInfo)
{
    TCanvas* canvas = PaintInfo.Canvas;
    RedirectFontChange(canvas);
    // Undoing the redirection in a destructor covers the case that a handler throws while the cell
    // is painted.
    struct TRestore {
        TCustomDataStringTree* Tree;
        TCanvas* Canvas;
        ~TRestore() { Tree->RestoreFontChange(Canvas); }
    } restore{this, canvas};
    PDataNode node = PaintInfo.Node;
    String text = Text(node, PaintInfo.Column);
    if (!text.empty())
        PaintNormalText(PaintInfo, text);
    if (Alignment() != taCenter && !(node->States & vsMultiline) &&
        (TreeOptions().StringOptions() & toShowStaticText)) {
        // Starts empty and not from the default text, so without a handler no static text appears.
        String staticText;
        DoGetText(node, PaintInfo.Column, ttStatic, staticText);
        if (!staticText.empty())
            PaintStaticText(PaintInfo, staticText);
    }
}

// The font is built up in steps, and later ones win: the tree's font, hot tracking, selection
// colour, the application's handler, and last the disabled colour. Text is passed by value because
// it may be replaced by its shortened form.
void TCustomDataStringTree::PaintNormalText(TVTPaintInfo& PaintInfo, String Text)
{
    TCanvas* canvas = PaintInfo.Canvas;
    PDataNode node = PaintInfo.Node;
    TColumnIndex column = PaintInfo.Column;
    TVTPaintOptions paint = TreeOptions().PaintOptions();
    canvas->Font()->Assign(Font());
    bool explorerLook =
        TreeGlobals().IsWinVistaOrAbove && HasState(tsUseThemes) && (paint & toUseExplorerTheme);
    if ((paint & toHotTrack) && node == HotNode()) {
        // The explorer look shows hot rows through the theme; an underline would only get in its way.
        if (!explorerLook)
            canvas->Font()->SetStyle(canvas->Font()->Style() | fsUnderline);
        canvas->Font()->SetColor(Colors().HotColor());
    }
    // The highlight colour is considered only for cells that can lie on the selection: those of
    // the focused column, or the whole row with full row selection.
    if ((PaintInfo.PaintOptions & poDrawSelection) &&
        (column == FocusedColumn() || (TreeOptions().SelectionOptions() & toFullRowSelect))) {
        bool selected = (node->States & vsSelected) != 0;
        // A drop target is highlighted when the drop would land on the node itself. For other drop
        // positions it must also be selected, and the explorer look must be off.
        if (node == DropTargetNode()) {
            if (LastDropMode() == dmOnNode || (selected && !explorerLook))
                canvas->Font()->SetColor(clHighlightText);
        } else if (selected && (Focused() || (paint & toPopupMode)) && !explorerLook)
            canvas->Font()->SetColor(clHighlightText);
    }

    TRect r = PaintInfo.ContentRect;
    canvas->TextFlags = 0;
    unsigned format;
    bool disabled = (node->States & vsDisabled) || !Enabled();
    if (node->States & vsMultiline) {
        InflateRect(&r, -TextMargin(), 0);
        DoPaintText(node, canvas, column, ttNormal);
        if (disabled)
            canvas->Font()->SetColor(Colors().DisabledColor());
        // DrawText wraps the text itself; multi-line text is never shortened.
        format = MultiLineTextFormat | AlignmentFlag(PaintInfo.Alignment);
        if (PaintInfo.BidiMode != bdLeftToRight)
            format |= DT_RTLREADING;
    } else {
        InflateRect(&r, -TextMargin(), 0);
        // The tree's own font settings are done by now, so a change seen after the next call comes
        // from the handler. FEllipsisWidth was measured with the tree's font and holds only
        // without such a change.
        FFontChanged = false;
        int ellipsisWidth = FEllipsisWidth;
        DoPaintText(node, canvas, column, ttNormal);
        if (FFontChanged) {
            // The handler's font has other widths: measure the text and the ellipsis again for this paint.
            ellipsisWidth = 0;
            PaintInfo.NodeWidth = TextLineWidth(TextDC(canvas), Text, DT_NOPREFIX) + 2 * TextMargin();
        }
        if (disabled)
            canvas->Font()->SetColor(Colors().DisabledColor());
        format = SingleLineTextFormat;
        if (PaintInfo.BidiMode != bdLeftToRight)
            format |= DT_RTLREADING;
        // Without a column the text is aligned but not shortened.
        if (column < 0)
            format |= AlignmentFlag(PaintInfo.Alignment);
        else if (PaintInfo.NodeWidth - 2 * TextMargin() > r.Width()) {
            // NodeWidth includes both margins while r has already lost them, so they are taken off
            // before comparing. With a margin of 4, a NodeWidth of 120 needs 112 pixels; a content
            // rectangle of 100 offers 92, and the text is shortened.
            Text = DoShortenString(canvas, node, column, Text, r.Width(), ellipsisWidth);
            // A shortened text fills its cell: centred text is drawn from the left so the start shows.
            if (PaintInfo.Alignment == taRightJustify)
                format |= DT_RIGHT;
        } else
            format |= AlignmentFlag(PaintInfo.Alignment);
    }
    // Comes after the handlers because they may set TextFlags and the brush colour used here.
    SetTextBackground(canvas, TextDC(canvas));
    DoDrawText(PaintInfo, Text, r, format);
}

// Must run after PaintNormalText, which may correct PaintInfo.NodeWidth for the handler's font;
// the position of the static text depends on that width.
void TCustomDataStringTree::PaintStaticText(TVTPaintInfo& PaintInfo, const String& Text)
{
    TCanvas* canvas = PaintInfo.Canvas;
    PDataNode node = PaintInfo.Node;
    TVTPaintOptions paint = TreeOptions().PaintOptions();
    canvas->Font()->Assign(Font());
    // Without full row selection the static text keeps the tree's font colour even in a selected
    // node, unless the handler or the disabled state changes it.
    if (TreeOptions().SelectionOptions() & toFullRowSelect) {
        bool selected = (node->States & vsSelected) != 0;
        if (node == DropTargetNode())
            canvas->Font()->SetColor(LastDropMode() == dmOnNode || selected ? clHighlightText
                                                                            : Font()->Color());
        else if (selected)
            canvas->Font()->SetColor(Focused() || (paint & toPopupMode) ? clHighlightText : Font()->Color());
    }
    unsigned format = SingleLineTextFormat;
    canvas->TextFlags = 0;
    DoPaintText(node, canvas, PaintInfo.Column, ttStatic);
    if ((node->States & vsDisabled) || !Enabled())
        canvas->Font()->SetColor(Colors().DisabledColor());
    // For text that is not right-aligned, a content rectangle starting at 10, a NodeWidth of 60
    // and a margin of 4 put the static text at 74.
    TRect r = PaintInfo.ContentRect;
    // The static text follows the normal text on its far side.
    if (PaintInfo.Alignment == taRightJustify)
        r.right -= PaintInfo.NodeWidth + TextMargin();
    else
        r.left += PaintInfo.NodeWidth + TextMargin();
    // Fetched once the last font and colour changes are made, so that they are selected.
    HDC dc = TextDC(canvas);
    SetTextBackground(canvas, dc);
    RECT rr = r;
    DrawTreeTextLine(dc, Text, rr, format);
}

// ============================================================================================== spanning

void TCustomDataStringTree::AdjustPaintCellRect(TVTPaintInfo& PaintInfo, TColumnIndex& NextNonEmpty)
{
    // Widens the cell over the empty columns that follow it, and returns in NextNonEmpty the first
    // column it does not cover, or InvalidColumn. With widths 100, 50 and 80 and only the second
    // column empty, the first cell grows to 150 and NextNonEmpty is the third.
    TDataTreeColumns& columns = Header().Columns();
    if (!(TreeOptions().AutoOptions() & toAutoSpanColumns) || !Header().HasColumns() ||
        PaintInfo.BidiMode != bdLeftToRight) {
        TBaseDataTree::AdjustPaintCellRect(PaintInfo, NextNonEmpty);
        return;
    }
    NextNonEmpty = PaintInfo.Column;
    for (;;) {
        NextNonEmpty = columns.GetNextVisibleColumn(NextNonEmpty);
        // The test for InvalidColumn has to stand first, since the others use the column. A
        // right-to-left column ends the span even when it is empty.
        if (NextNonEmpty == InvalidColumn || !ColumnIsEmpty(PaintInfo.Node, NextNonEmpty) ||
            columns[NextNonEmpty].BiDiMode() != bdLeftToRight)
            break;
        PaintInfo.CellRect.right += columns[NextNonEmpty].Width();
    }
}

// A cell with text is not empty; for one without, the base tree decides. The check calls Text, so
// it can initialize the node and fires OnGetText during painting and measuring.
bool TCustomDataStringTree::ColumnIsEmpty(PDataNode Node, TColumnIndex Column)
{
    if (!Text(Node, Column).empty())
        return false;
    return TBaseDataTree::ColumnIsEmpty(Node, Column);
}
