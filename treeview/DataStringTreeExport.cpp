// The string tree's content export: HTML and RTF tables, separated 8-bit and UTF-16 text, a pass that only
// fires events, and the clipboard formats built from them. Every text is asked from the application as
// the export reaches it. Part of TCustomDataStringTree.

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "treeview/DataStringTree.h"
#include "treeview/DataTreeHeader.h"

namespace {

const char* const CRLF = "\r\n";

// UTF-16 to UTF-8; a surrogate without its partner is dropped.
std::string EncodeUtf8(const String& S)
{
    std::string result;
    result.reserve(S.size());
    for (size_t i = 0; i < S.size(); ++i) {
        uint32_t c = S[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 < S.size() && S[i + 1] >= 0xDC00 && S[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(S[i + 1]) - 0xDC00);
                // The low half has been consumed here. Without this step the next round would meet
                // it alone and treat it as a stray surrogate.
                ++i;
            } else
                continue;
        } else if (c >= 0xDC00 && c <= 0xDFFF)
            continue;
        // The length follows from the size of the code point: below 0x80 one byte, below 0x800
        // two, below 0x10000 three, else four. U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC.
        if (c < 0x80)
            result += char(c);
        else if (c < 0x800) {
            result += char(0xC0 | (c >> 6));
            result += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            result += char(0xE0 | (c >> 12));
            result += char(0x80 | ((c >> 6) & 0x3F));
            result += char(0x80 | (c & 0x3F));
        } else {
            result += char(0xF0 | (c >> 18));
            result += char(0x80 | ((c >> 12) & 0x3F));
            result += char(0x80 | ((c >> 6) & 0x3F));
            result += char(0x80 | (c & 0x3F));
        }
    }
    return result;
}

// Text a browser shows as it stands: markup characters become entities.
std::string HtmlText(const String& S)
{
    // Escaping works on the encoded bytes. This cannot split a character, since the bytes of a
    // multi-byte UTF-8 sequence are all 0x80 or higher and so never equal one of the ASCII
    // characters tested below.
    std::string utf8 = EncodeUtf8(S);
    std::string result;
    result.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        case '&':
            result += "&amp;";
            break;
        // Quotes are escaped as well because the result also goes into a quoted attribute, the
        // table's caption, where a bare quote would end the value early.
        case '"':
            result += "&quot;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

// Converts in two calls, the first for the size and the second for the bytes. The length is passed
// explicitly, so no terminating zero is counted or written. Characters the code page lacks are
// replaced by the system, so the result may not convert back to the same text.
std::string ToAnsi(const String& S)
{
    // WideCharToMultiByte treats a length of zero as an error, so empty text is answered without
    // calling it.
    if (S.empty())
        return {};
    int size = WideCharToMultiByte(CP_ACP, 0, S.data(), int(S.size()), nullptr, 0, nullptr, nullptr);
    // A failed size query returns 0, which leaves an empty string and skips the second call.
    std::string result(size_t(std::max(size, 0)), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_ACP, 0, S.data(), int(S.size()), result.data(), size, nullptr, nullptr);
    return result;
}

// Formats into a fixed buffer: output past 511 characters is cut, and a formatting error gives an
// empty string. Text of unbounded length, such as captions, cell texts or the HTML fragment, is
// therefore joined on with + instead of being passed as an argument.
std::string Fmt(const char* Format, auto... Args)
{
    char buffer[512];
    int n = snprintf(buffer, sizeof(buffer), Format, Args...);
    // snprintf returns the length the full output would have had, which can exceed the buffer,
    // hence the upper clamp. The lower one catches its negative error result.
    return std::string(buffer, size_t(std::clamp(n, 0, int(sizeof(buffer)) - 1)));
}

// A COLORREF keeps red in its lowest byte while HTML wants red first, so the channels are taken
// out one by one: 0x000080FF becomes #FF8000.
std::string HtmlColor(TColor Color)
{
    COLORREF rgb = ColorToColorRef(Color);
    return Fmt("#%.2X%.2X%.2X", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// A field of separated text, quoted when it holds the separator, a quote or a line break; the quotes
// inside are doubled so that any reader of such files gets the text back.
template <class S> S QuoteField(const S& Text, const S& Separator)
{
    using C = typename S::value_type;
    // An empty separator is excluded first, because find reports an empty string at position 0 of
    // any text and every field would then be quoted.
    bool quote = (!Separator.empty() && Text.find(Separator) != S::npos) ||
                 Text.find_first_of(S{C('"'), C('\r'), C('\n')}) != S::npos;
    if (!quote)
        return Text;
    // With a comma as separator the text a,b"c becomes "a,b""c", and a text without special
    // characters is returned as it is.
    S result(1, C('"'));
    for (C c : Text) {
        if (c == C('"'))
            result += C('"');
        result += c;
    }
    result += C('"');
    return result;
}

// Swaps left and right for a right-to-left column and leaves centred text alone. The HTML and RTF
// exports both pass their column alignments through it, captions and cells alike.
TAlignment Mirrored(TAlignment Alignment, bool RightToLeft)
{
    if (!RightToLeft)
        return Alignment;
    return Alignment == taLeftJustify    ? taRightJustify
           : Alignment == taRightJustify ? taLeftJustify
                                         : Alignment;
}

const char* HtmlAlign(TAlignment Alignment)
{
    return Alignment == taRightJustify ? " align=right"
           : Alignment == taCenter     ? " align=center"
                                       : " align=left";
}

} // namespace

// ============================================================================================ node walks

namespace {

// Walks the nodes of the chosen source in the tree's own order. It is created with the tree and
// the source only; the guard then takes its default initializer, which needs Tree to be declared
// before it. One walk object can be run from First several times, and the HTML and text exports do
// so while the same guard stays in place.
struct TExportWalk {
    TCustomDataStringTree& Tree;
    TVSTTextSourceType Source;
    // The export holds the node it is at while it asks the application for texts.
    TBaseDataTree::TWalkGuard Guard{Tree};
    PDataNode First()
    {
        switch (Source) {
        case tstInitialized:
            return Tree.GetFirstInitialized();
        case tstSelected:
            return Tree.GetFirstSelected();
        case tstCutCopySet:
            return Tree.GetFirstCutCopy();
        case tstVisible:
            return Tree.GetFirstVisible(nullptr, true);
        default:
            return Tree.GetFirst();
        }
    }
    PDataNode Next(PDataNode Node)
    {
        // The cases must match those of First. A source that started in one sequence and went on
        // in another would skip nodes or bring in ones that do not belong to the set.
        switch (Source) {
        case tstInitialized:
            return Tree.GetNextInitialized(Node);
        case tstSelected:
            return Tree.GetNextSelected(Node);
        case tstCutCopySet:
            return Tree.GetNextCutCopy(Node);
        case tstVisible:
            return Tree.GetNextVisible(Node, true);
        default:
            return Tree.GetNext(Node);
        }
    }
};

} // namespace

// Applied on top of the walk's source. The comparison is with the two plain states, so a node in
// any other check state fails both the checked and the unchecked mode.
bool TCustomDataStringTree::PassesExportFilter(PDataNode Node)
{
    switch (TreeOptions().ExportMode()) {
    case emChecked:
        return Node->CheckState == csCheckedNormal;
    case emUnchecked:
        return Node->CheckState == csUncheckedNormal;
    default:
        return true;
    }
}

bool TCustomDataStringTree::DoBeforeNodeExport(TVTExportType ExportType, PDataNode Node)
{
    // Without a handler the node is exported. With one, the HTML, RTF and text exports leave out
    // the node and its after-event when the handler returns false.
    return !OnBeforeNodeExport || Fire(OnBeforeNodeExport, this, ExportType, Node);
}

void TCustomDataStringTree::DoAfterNodeExport(TVTExportType ExportType, PDataNode Node)
{
    if (OnAfterNodeExport)
        Fire(OnAfterNodeExport, this, ExportType, Node);
}

namespace {

// An empty result means the tree has no columns or shows none. The HTML, RTF and text exports then
// write no header and a single cell per node, with its text asked for NoColumn.
std::vector<TDataTreeColumn*> ExportColumns(TBaseDataTree& Tree)
{
    return Tree.Header().HasColumns() ? Tree.Header().Columns().GetVisibleColumns()
                                      : std::vector<TDataTreeColumn*>{};
}

} // namespace

// ================================================================================================= HTML

namespace {

std::string HtmlStyle(TFont& Font, const char* Name)
{
    std::string s;
    if (Name)
        s = std::string(".") + Name + "{font:";
    else
        s = " style=\"{font:";
    if (Font.Style() & fsUnderline)
        s += " underline";
    if (Font.Style() & fsItalic)
        s += " italic";
    if (Font.Style() & fsBold)
        s += " bold";
    std::string name = EncodeUtf8(Font.Name());
    if (Font.Size() >= 0)
        s += Fmt(" %dpt \"%s\";", Font.Size(), name.c_str());
    else
        s += Fmt(" %dpx \"%s\";", Font.Height(), name.c_str());
    s += "color:" + HtmlColor(Font.Color()) + ";}";
    if (!Name)
        s += "\"";
    return s;
}

} // namespace

// Makes two passes over the nodes: the first finds the deepest level, which the column spans
// depend on, and the second writes the rows. Levels are shown by blank cells before the main
// column's cell, so that column takes up maxLevel + 1 table columns in the header and in each row.
std::string TCustomDataStringTree::ContentToHTML(TVSTTextSourceType Source, const String& Caption)
{
    // The bitmap only supplies a canvas on which the paint-text handlers can set a font as they do
    // when painting. Nothing is drawn on it for the export.
    TBitmap scratch;
    scratch.SetSize(1, 1);
    TCanvas* canvas = scratch.Canvas();
    // Has to be undone on every way out, which is why the whole body sits in a try block: the
    // canvas belongs to a local bitmap and is gone once the function returns.
    RedirectFontChange(canvas);
    std::string out;
    try {
        std::string padding = Fmt("padding-left:%dpx;padding-right:%dpx;", Margin(), Margin());
        std::string tableAttributes = " ";
        if (!Caption.empty())
            tableAttributes += "caption=\"" + HtmlText(Caption) + "\"";
        if (BorderStyle() == bsSingle)
            tableAttributes += Fmt(" border=\"%d\" frame=box", BorderWidth() + 1);
        TFont treeFont;
        treeFont.Assign(Font());
        TFont headerFont;
        Header().GetFont(headerFont);
        std::string lineStyle = LineStyle() == lsSolid ? "solid;" : "dotted;";
        TVTPaintOptions paintOptions = TreeOptions().PaintOptions();

        out += "<META http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";
        out += "<style type=\"text/css\">";
        out += CRLF;
        out += HtmlStyle(treeFont, "default") + CRLF;
        out += HtmlStyle(headerFont, "header") + CRLF;
        if (paintOptions & toShowHorzGridLines)
            out += ".noborder{border-style:" + lineStyle +
                   " border-bottom:1;border-left:0;border-right:0; border-top:0;";
        else
            out += ".noborder{border-style:none;";
        out += padding + "}" + CRLF;
        out += ".normalborder {border-top:none; border-left:none; vertical-align:top;";
        out += (paintOptions & toShowVertGridLines) ? "border-right:1 " + lineStyle : "border-right:none;";
        out += (paintOptions & toShowHorzGridLines) ? "border-bottom:1 " + lineStyle : "border-bottom:none;";
        out += padding + "}" + "</style>" + CRLF;
        out += "<table class=\"default\" bgcolor=" + HtmlColor(Color()) + tableAttributes;
        out += Fmt(" cellspacing=\"0\" cellpadding=%d>", Margin()) + CRLF;

        std::vector<TDataTreeColumn*> columns = ExportColumns(*this);
        TExportWalk walk{*this, Source};
        unsigned maxLevel = 0;
        // Only the check-state filter is applied here. Asking DoBeforeNodeExport as well would
        // fire the application's event twice per node. A node refused later can thus make the main
        // column wider than needed, but never too narrow.
        for (PDataNode node = walk.First(); node; node = walk.Next(node))
            if (PassesExportFilter(node))
                maxLevel = std::max(maxLevel, GetNodeLevel(node));
        TColumnIndex mainColumn = Header().MainColumn();

        if (!columns.empty()) {
            if (OnBeforeHeaderExport)
                Fire(OnBeforeHeaderExport, this, etHTML);
            out += "<tr class=\"header\" style=\"" + padding + "\">" + CRLF;
            for (TDataTreeColumn* column : columns) {
                if (OnBeforeColumnExport)
                    Fire(OnBeforeColumnExport, this, etHTML, column);
                bool rtl = column->BiDiMode() != bdLeftToRight;
                out += Fmt("<th height=\"%dpx\"", Header().Height());
                if (rtl)
                    out += " dir=\"rtl\"";
                out += HtmlAlign(Mirrored(column->CaptionAlignment(), rtl));
                // The caption covers the blank level cells too. With a deepest level of 3 it spans
                // 4 table columns.
                if (maxLevel > 0 && column->Index() == mainColumn)
                    out += Fmt(" colspan=\"%u\"", maxLevel + 1);
                out += " bgcolor=" + HtmlColor(clBtnFace);
                out += Fmt(" width=\"%dpx\">", column->Width());
                if (!column->Text().empty())
                    out += HtmlText(column->Text());
                out += "</th>";
                if (OnAfterColumnExport)
                    Fire(OnAfterColumnExport, this, etHTML, column);
            }
            out += "</tr>";
            out += CRLF;
            if (OnAfterHeaderExport)
                Fire(OnAfterHeaderExport, this, etHTML);
        }

        for (PDataNode node = walk.First(); node; node = walk.Next(node)) {
            // The filter comes first, so the application gets no event for a node that is left out
            // by its check state.
            if (!PassesExportFilter(node) || !DoBeforeNodeExport(etHTML, node))
                continue;
            unsigned level = GetNodeLevel(node);
            unsigned height = GetNodeHeight(node);
            out += " <tr class=\"default\">";
            out += CRLF;
            size_t cellCount = columns.empty() ? 1 : columns.size();
            for (size_t i = 0; i < cellCount; ++i) {
                TDataTreeColumn* column = columns.empty() ? nullptr : columns[i];
                TColumnIndex index = column ? column->Index() : NoColumn;
                // The order matters: the tree's font is put back first, since the previous cell
                // may have changed it, then the flag is cleared so that the reset does not count,
                // and only then is the application asked for this cell's font.
                canvas->Font()->Assign(Font());
                FFontChanged = false;
                DoPaintText(node, canvas, index, ttNormal);
                bool isMain = !column || index == mainColumn;
                bool parentColor = !column || (column->Options() & coParentColor);
                std::string columnColor =
                    column ? HtmlColor(ColumnColorToColor(column->Color())) : std::string();
                // One blank cell per level goes before the text. A column with a colour of its own
                // gives it to these cells too, so that its background has no gaps at the indent.
                if (isMain)
                    for (unsigned l = 0; l < level; ++l) {
                        if (parentColor)
                            out += l == 0 ? Fmt(" <td height=\"%upx\">&nbsp;</td>", height)
                                          : std::string(" <td>&nbsp;</td>");
                        else
                            out +=
                                Fmt("<td class=\"noborder\" width=\"%u\" height=\"%upx\"", Indent(), height) +
                                " bgcolor=" + columnColor + ">&nbsp;</td>";
                    }
                // A cell carries a style of its own only when its font was touched. The other
                // cells take theirs from the table's class, which keeps large exports smaller.
                if (FFontChanged) {
                    TFont cellFont;
                    cellFont.Assign(canvas->Font());
                    out += " <td class=\"normalborder\" " + HtmlStyle(cellFont, nullptr) + " height=\"";
                } else
                    out += " <td class=\"normalborder\"  height=\"";
                out += Fmt("%upx\"", height);
                bool rtl = column ? column->BiDiMode() != bdLeftToRight : false;
                if (rtl)
                    out += " dir=\"rtl\"";
                out += HtmlAlign(Mirrored(column ? column->Alignment() : Alignment(), rtl));
                // The text cell takes the table columns the indent did not use. With a deepest
                // level of 3, a node at level 1 has one blank cell and a span of 3, together the 4
                // of the header. At the deepest level the span would be 1 and is left out.
                if (isMain && maxLevel > 0 && level < maxLevel)
                    out += Fmt(" colspan=\"%u\"", maxLevel - level + 1);
                if (column && !parentColor)
                    out += " bgcolor=" + columnColor;
                out += ">";
                String text = Text(node, index);
                if (!text.empty())
                    out += HtmlText(text);
                out += "</td>";
            }
            DoAfterNodeExport(etHTML, node);
            out += " </tr>";
            out += CRLF;
        }
        out += "</table>";
    } catch (...) {
        RestoreFontChange(canvas);
        throw;
    }
    RestoreFontChange(canvas);
    return out;
}

// ================================================================================================== RTF

namespace {

// The RTF writer's tables and current settings, collected while the body is written.
struct TRtfWriter {
    std::vector<String> Fonts;
    std::vector<COLORREF> Colors;
    // These remember what was last written to the body, so a font, colour or size is written only
    // when it changes. The value -1 matches no table index, so the first text always writes its
    // font and colour.
    int CurrentFont = -1, CurrentColor = -1, CurrentSize = -1;
    std::string Body;

    void TextWithFont(const String& Text, TFont& Font)
    {
        if (Text.empty())
            return;
        TFontStyles style = Font.Style();
        if (style & fsUnderline)
            Body += "\\ul";
        if (style & fsItalic)
            Body += "\\i";
        if (style & fsBold)
            Body += "\\b";
        // The position in the table is the number the body refers to. A name not met before is
        // appended, and since entries are never removed or moved, numbers already written stay
        // valid.
        int font = int(std::find(Fonts.begin(), Fonts.end(), Font.Name()) - Fonts.begin());
        if (font == int(Fonts.size()))
            Fonts.push_back(Font.Name());
        if (font != CurrentFont) {
            Body += Fmt("\\f%d", font);
            CurrentFont = font;
        }
        COLORREF rgb = ColorToColorRef(Font.Color());
        int color = int(std::find(Colors.begin(), Colors.end(), rgb) - Colors.begin());
        if (color == int(Colors.size()))
            Colors.push_back(rgb);
        if (color != CurrentColor) {
            // Entry 0 of the colour table is the automatic colour.
            Body += Fmt("\\cf%d", color + 1);
            CurrentColor = color;
        }
        if (Font.Size() != CurrentSize) {
            // RTF counts font sizes in half points, so 9 points are written as 18.
            Body += Fmt("\\fs%d", 2 * Font.Size());
            CurrentSize = Font.Size();
        }
        // The space ends the last control word and is not part of the text.
        Body += ' ';
        // Every character is written as a signed 16-bit number with a question mark as the
        // fallback for readers without Unicode. U+20AC gives 8364 and U+FF21 gives -223. As
        // nothing is written literally, braces and backslashes in a text need no escaping. A line
        // feed becomes a paragraph and a carriage return is dropped, so a CR LF pair makes one
        // break.
        for (wchar_t c : Text) {
            if (c == L'\n')
                Body += "{\\par}";
            else if (c != L'\r')
                Body += Fmt("\\u%d\\'3f", int(int16_t(c)));
        }
        // Styles are switched off after each text, unlike font, colour and size, so the next cell
        // starts plain and has no need to know what came before it.
        if (style & fsUnderline)
            Body += "\\ul0";
        if (style & fsItalic)
            Body += "\\i0";
        if (style & fsBold)
            Body += "\\b0";
    }

    void Alignment(TAlignment A)
    {
        if (A == taRightJustify)
            Body += "\\qr";
        else if (A == taCenter)
            Body += "\\qc";
    }
};

} // namespace

// Writes the body first and puts the document's head in front of it at the end. The application's
// handlers choose fonts and colours cell by cell, so the two tables are complete only after the
// last node.
std::string TCustomDataStringTree::ContentToRTF(TVSTTextSourceType Source)
{
    TBitmap scratch;
    scratch.SetSize(1, 1);
    TCanvas* canvas = scratch.Canvas();
    RedirectFontChange(canvas);
    TRtfWriter rtf;
    try {
        rtf.Body = "\\uc1\\trowd\\trgaph70";
        HDC screen = GetDC(nullptr);
        int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSX);
        ReleaseDC(nullptr, screen);
        // Guards the divisions below against a device that reports no resolution.
        if (pixelsPerInch <= 0)
            pixelsPerInch = 96;
        std::vector<TDataTreeColumn*> columns = ExportColumns(*this);
        if (!columns.empty()) {
            int sum = 0;
            for (TDataTreeColumn* column : columns) {
                // RTF wants each cell's right edge from the start of the row, in twips, 1440 to
                // the inch. Widths of 100 and 50 pixels at 96 per inch give 1500 and 2250.
                // Rounding the running sum instead of each width keeps errors from adding up.
                sum += column->Width();
                rtf.Body += Fmt("\\cellx%d", int(std::lround(sum * 1440.0 / pixelsPerInch)));
            }
            if (OnBeforeHeaderExport)
                Fire(OnBeforeHeaderExport, this, etRTF);
            rtf.Body += "\\pard\\intbl";
            TFont headerFont;
            Header().GetFont(headerFont);
            for (TDataTreeColumn* column : columns) {
                if (OnBeforeColumnExport)
                    Fire(OnBeforeColumnExport, this, etRTF, column);
                rtf.Alignment(Mirrored(column->CaptionAlignment(), column->BiDiMode() != bdLeftToRight));
                rtf.TextWithFont(column->Text(), headerFont);
                rtf.Body += "\\cell";
                if (OnAfterColumnExport)
                    Fire(OnAfterColumnExport, this, etRTF, column);
            }
            rtf.Body += "\\row";
            if (OnAfterHeaderExport)
                Fire(OnAfterHeaderExport, this, etRTF);
        } else
            rtf.Body += Fmt("\\cellx%d", int(std::lround(ClientWidth() * 1440.0 / pixelsPerInch)));

        TColumnIndex mainColumn = Header().MainColumn();
        TExportWalk walk{*this, Source};
        for (PDataNode node = walk.First(); node; node = walk.Next(node)) {
            if (!PassesExportFilter(node) || !DoBeforeNodeExport(etRTF, node))
                continue;
            unsigned level = GetNodeLevel(node);
            size_t cellCount = columns.empty() ? 1 : columns.size();
            for (size_t i = 0; i < cellCount; ++i) {
                TDataTreeColumn* column = columns.empty() ? nullptr : columns[i];
                TColumnIndex index = column ? column->Index() : NoColumn;
                String text = Text(node, index);
                // The paragraph reset is needed before every cell here: left alignment writes no
                // control word, so after a right-aligned cell a left-aligned one would otherwise
                // stay right-aligned. The reset leaves character settings alone, so the writer's
                // remembered font, colour and size still hold.
                rtf.Body += "\\pard\\intbl";
                rtf.Alignment(column ? Mirrored(column->Alignment(), column->BiDiMode() != bdLeftToRight)
                                     : Alignment());
                canvas->Font()->Assign(Font());
                FFontChanged = false;
                DoPaintText(node, canvas, index, ttNormal);
                // The level is shown with tabs inside the cell, so rows of different depth keep
                // the same cell edges. The space after them only ends the control word.
                if ((!column || index == mainColumn) && level >= 1) {
                    for (unsigned l = 0; l < level; ++l)
                        rtf.Body += "\\tab";
                    rtf.Body += ' ';
                }
                TFont cellFont;
                cellFont.Assign(canvas->Font());
                rtf.TextWithFont(text, cellFont);
                rtf.Body += "\\cell";
            }
            rtf.Body += "\\row";
            DoAfterNodeExport(etRTF, node);
        }
        // A paragraph without the in-table mark closes the table, so text following it starts
        // outside the last row.
        rtf.Body += "\\pard\\par";
    } catch (...) {
        RestoreFontChange(canvas);
        throw;
    }
    RestoreFontChange(canvas);
    // The table entries are written in the order they were collected, which is what makes the font
    // numbers in the body right. The colour table opens with an empty entry, and for that reason
    // colours are numbered from 1.
    std::string result = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1043{\\fonttbl";
    for (size_t i = 0; i < rtf.Fonts.size(); ++i)
        result += Fmt("{\\f%d %s;}", int(i), ToAnsi(rtf.Fonts[i]).c_str());
    result += "}{\\colortbl;";
    for (COLORREF c : rtf.Colors)
        result += Fmt("\\red%d\\green%d\\blue%d;", GetRValue(c), GetGValue(c), GetBValue(c));
    result += "}" + rtf.Body + "}";
    return result;
}

// ========================================================================================== separated text

namespace {

// The separated text layout shared by the 8-bit and the UTF-16 export: a header line of captions, then one
// line per node; the main column is padded with separators on both sides so that levels line up.
template <class S, class Convert>
S SeparatedText(TCustomDataStringTree& Tree, TVSTTextSourceType Source, const S& Separator,
                const Convert& Encode, const std::function<bool(PDataNode)>& Admit,
                const std::function<void(PDataNode)>& After)
{
    using C = typename S::value_type;
    const S lineBreak{C('\r'), C('\n')};
    std::vector<TDataTreeColumn*> columns = ExportColumns(Tree);
    TExportWalk walk{Tree, Source};
    unsigned maxLevel = 0;
    // Counts every node of the source, even those Admit will refuse. No level met below can then
    // exceed maxLevel, which keeps maxLevel - level from wrapping around and the indent within the
    // string of separators.
    for (PDataNode node = walk.First(); node; node = walk.Next(node))
        maxLevel = std::max(maxLevel, Tree.GetNodeLevel(node));
    S tabs;
    for (unsigned i = 0; i < maxLevel; ++i)
        tabs += Separator;
    TColumnIndex mainColumn = Tree.Header().MainColumn();
    S out;
    if (!columns.empty()) {
        for (size_t i = 0; i < columns.size(); ++i) {
            out += QuoteField(Encode(columns[i]->Text()), Separator);
            if (i + 1 < columns.size()) {
                // With a comma, a deepest level of 2 and the columns Name (main) and Size, the
                // header is Name,,,Size. A node at level 1 gives ,file,,10, so 10 is the fourth
                // field, just as Size is. After the last column there is nothing to line up and
                // the padding is left out.
                if (columns[i]->Index() == mainColumn)
                    out += tabs;
                out += Separator;
            }
        }
        out += lineBreak;
    }
    for (PDataNode node = walk.First(); node; node = walk.Next(node)) {
        if (!Admit(node))
            continue;
        size_t level = Tree.GetNodeLevel(node);
        // The indents are appended from the one string of separators, never copied out of it first: deep
        // trees make them the bulk of the text.
        if (columns.empty()) {
            // Lengths are counted in characters of the string of separators, so a level is
            // multiplied by the separator's size: a separator of two characters takes two per
            // level. No padding follows the text, as no other column has to line up.
            out.append(tabs, 0, level * Separator.size());
            out += QuoteField(Encode(Tree.Text(node, NoColumn)), Separator);
            out += lineBreak;
            After(node);
            continue;
        }
        for (size_t i = 0; i < columns.size(); ++i) {
            bool main = columns[i]->Index() == mainColumn;
            if (main)
                out.append(tabs, 0, level * Separator.size());
            // The text is encoded before it is checked for quoting, so the check sees the
            // characters that really end up in the output, including any the code page put in
            // place of others.
            out += QuoteField(Encode(Tree.Text(node, columns[i]->Index())), Separator);
            if (main)
                out.append(tabs, 0, (maxLevel - level) * Separator.size());
            if (i + 1 < columns.size())
                out += Separator;
        }
        After(node);
        out += lineBreak;
    }
    return out;
}

} // namespace

std::string TCustomDataStringTree::ContentToText(TVSTTextSourceType Source, const std::string& Separator)
{
    return SeparatedText<std::string>(
        *this, Source, Separator, ToAnsi,
        [&](PDataNode Node) { return PassesExportFilter(Node) && DoBeforeNodeExport(etText, Node); },
        [&](PDataNode Node) { DoAfterNodeExport(etText, Node); });
}

// Handlers are told etText here too, so they cannot tell this export from the 8-bit one. The text
// is passed through unchanged.
String TCustomDataStringTree::ContentToUnicode(TVSTTextSourceType Source, const String& Separator)
{
    // The same rows as the 8-bit text: a reader of either gets the same node set.
    return SeparatedText<String>(
        *this, Source, Separator, [](const String& S) { return S; },
        [&](PDataNode Node) { return PassesExportFilter(Node) && DoBeforeNodeExport(etText, Node); },
        [&](PDataNode Node) { DoAfterNodeExport(etText, Node); });
}

// Unlike the HTML, RTF and text exports, this one fires the events around the whole tree and the
// OnColumnExport and OnNodeExport events, in which the application writes its own output. It
// collects no text and returns nothing.
void TCustomDataStringTree::ContentToCustom(TVSTTextSourceType Source)
{
    if (OnBeforeTreeExport)
        Fire(OnBeforeTreeExport, this, etCustom);
    if (Header().HasColumns() && (Header().Options() & hoVisible)) {
        if (OnBeforeHeaderExport)
            Fire(OnBeforeHeaderExport, this, etCustom);
        for (TDataTreeColumn* column : Header().Columns().GetVisibleColumns()) {
            if (OnBeforeColumnExport)
                Fire(OnBeforeColumnExport, this, etCustom, column);
            if (OnColumnExport)
                Fire(OnColumnExport, this, etCustom, column);
            if (OnAfterColumnExport)
                Fire(OnAfterColumnExport, this, etCustom, column);
        }
        if (OnAfterHeaderExport)
            Fire(OnAfterHeaderExport, this, etCustom);
    }
    TExportWalk walk{*this, Source};
    for (PDataNode node = walk.First(); node; node = walk.Next(node)) {
        if (!PassesExportFilter(node))
            continue;
        DoBeforeNodeExport(etCustom, node);
        if (OnNodeExport)
            Fire(OnNodeExport, this, etCustom, node);
        DoAfterNodeExport(etCustom, node);
    }
    if (OnAfterTreeExport)
        Fire(OnAfterTreeExport, this, etCustom);
}

// ============================================================================================= clipboard

namespace {

// The block is zero-filled and larger than the data by Terminator bytes, so the text ends in a
// zero without one being copied. Empty text still gives a block that holds just the terminator.
// Whoever receives the handle has to free it, and null means the memory could not be had.
HGLOBAL ToGlobal(const void* Data, size_t Size, size_t Terminator)
{
    HGLOBAL block = GlobalAlloc(GMEM_SHARE | GMEM_MOVEABLE | GMEM_ZEROINIT, Size + Terminator);
    if (!block)
        return nullptr;
    if (void* p = GlobalLock(block)) {
        if (Size)
            std::memcpy(p, Data, Size);
        GlobalUnlock(block);
    }
    return block;
}

std::string WrapHtmlForClipboard(const std::string& Fragment)
{
    static const std::string head1 = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">";
    static const std::string head2 = "<html><head><META http-equiv=Content-Type content=\"text/html; "
                                     "charset=utf-8\"></head><body><!--StartFragment-->";
    static const std::string tail = "<!--EndFragment--></body></html>";
    // The description's own length does not depend on the numbers: each is written with 8 digits.
    size_t descriptionLength = Fmt("Version:1.0\r\nStartHTML:%.8d\r\nEndHTML:%.8d\r\nStartFragment:%.8d\r\n"
                                   "EndFragment:%.8d\r\n",
                                   0, 0, 0, 0)
                                   .size();
    // The offsets count bytes from the start of the description, which is 97 bytes long. The two
    // heads add 62 and 110, so the fragment starts at 269. A fragment of 1000 bytes ends at 1269
    // and the document at 1301. Any edit to the fixed strings is picked up through their sizes.
    size_t startHtml = descriptionLength;
    size_t startFragment = startHtml + head1.size() + head2.size();
    size_t endFragment = startFragment + Fragment.size();
    size_t endHtml = endFragment + tail.size();
    return Fmt("Version:1.0\r\nStartHTML:%.8d\r\nEndHTML:%.8d\r\nStartFragment:%.8d\r\nEndFragment:%.8d\r\n",
               int(startHtml), int(endHtml), int(startFragment), int(endFragment)) +
           head1 + head2 + Fragment + tail;
}

} // namespace

HGLOBAL TCustomDataStringTree::ContentToClipboard(CLIPFORMAT Format, TVSTTextSourceType Source)
{
    // The ids of the non-standard formats are read at run time, hence the chain of comparisons
    // instead of a switch.
    const TTreeClipboardFormats& formats = TreeClipboardFormats();
    if (Format == CF_TEXT) {
        std::string text = ContentToText(Source, "\t");
        return ToGlobal(text.data(), text.size(), 1);
    }
    if (Format == CF_UNICODETEXT) {
        String text = ContentToUnicode(Source, L"\t");
        // Both sizes are in bytes, so the terminator is a whole wide character.
        return ToGlobal(text.data(), text.size() * sizeof(wchar_t), sizeof(wchar_t));
    }
    if (Format == formats.Csv) {
        wchar_t separator[8] = {};
        String listSeparator = L",";
        // The returned count includes the terminating zero, so a value above 1 means there is at
        // least one character. Only the first is used, and the comma stays when the call fails or
        // the user's list separator is empty.
        if (GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SLIST, separator, 8) > 1)
            listSeparator.assign(1, separator[0]);
        std::string sep = ToAnsi(listSeparator).substr(0, 1);
        // An empty separator would run the fields of a row together, so a failed conversion falls
        // back to the comma.
        if (sep.empty())
            sep = ",";
        std::string text = ContentToText(Source, sep);
        return ToGlobal(text.data(), text.size(), 1);
    }
    if (Format == formats.Rtf || Format == formats.RtfNoObjects) {
        std::string text = ContentToRTF(Source);
        return ToGlobal(text.data(), text.size(), 1);
    }
    if (Format == formats.Html) {
        std::string text = WrapHtmlForClipboard(ContentToHTML(Source));
        return ToGlobal(text.data(), text.size(), 1);
    }
    return nullptr;
}

HRESULT TCustomDataStringTree::RenderOLEData(const FORMATETC& FormatEtcIn, STGMEDIUM& Medium,
                                             bool ForClipboard)
{
    try {
        // The base class is asked first and its success is final. Its failure code is kept,
        // because it is also the answer when the string tree has nothing to offer for the format.
        HRESULT result = TBaseDataTree::RenderOLEData(FormatEtcIn, Medium, ForClipboard);
        if (SUCCEEDED(result))
            return result;
        HGLOBAL data = ContentToClipboard(FormatEtcIn.cfFormat, ForClipboard ? tstCutCopySet : tstSelected);
        if (!data)
            return result;
        Medium.tymed = TYMED_HGLOBAL;
        Medium.hGlobal = data;
        // With no release object the receiver owns the memory and frees it through
        // ReleaseStgMedium.
        Medium.pUnkForRelease = nullptr;
        return S_OK;
    } catch (...) {
        // Exceptions, including those from the application's text handlers, must not cross the COM
        // call, so they become a failure code. The medium is emptied so that the caller finds no
        // handle to release.
        Medium = STGMEDIUM{};
        return E_FAIL;
    }
}
