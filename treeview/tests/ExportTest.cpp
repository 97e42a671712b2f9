/*
 * Checks the text that a string tree produces when its content is exported as HTML, RTF, separated
 * text, clipboard blocks or custom events. Most tests fill a fresh tree with the five-node sample,
 * call one of the export methods and search the returned string for exact fragments, row counts or
 * byte offsets. Filters and events are set on the tree before the export call, since the export
 * consults them while it runs. The tests share no state, and the tree is freed when its sample
 * goes out of scope.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "treeview/tests/ExchangeFixture.h"

namespace {

struct TExportSample {
    // The tree has neither an owner nor a parent, so this struct alone frees it; copying the
    // struct would delete the same tree twice.
    TExchangeTree* Tree = new TExchangeTree(nullptr);
    TExportSample() { FillExportSample(*Tree); }
    ~TExportSample() { delete Tree; }
};

// Cuts each wide character down to one byte, which keeps ASCII intact but not other text, so it
// suits only comparisons of ASCII names and captions.
std::string Narrow(const String& S)
{
    return std::string(S.begin(), S.end());
}

// The search resumes one character after the last hit, so overlapping occurrences count
// separately.
size_t Count(const std::string& S, const std::string& What)
{
    size_t n = 0;
    for (size_t p = S.find(What); p != std::string::npos; p = S.find(What, p + 1))
        ++n;
    return n;
}

} // namespace

TEST(Export, HtmlEscapesMarkupInCellsAndCaptions)
{
    TExportSample s;
    std::string html = s.Tree->ContentToHTML(tstAll, L"Cap <&>");
    EXPECT_NE(html.find(">Alpha &lt;b&gt;</td>"), std::string::npos);
    EXPECT_NE(html.find(">1 &amp; 2</td>"), std::string::npos);
    EXPECT_NE(html.find(">say &quot;hi&quot;</td>"), std::string::npos);
    EXPECT_NE(html.find(">Note &quot;q&quot;</th>"), std::string::npos);
    EXPECT_NE(html.find("caption=\"Cap &lt;&amp;&gt;\""), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    // UTF-8 of U+00E9 and U+8BED.
    EXPECT_NE(html.find("caf\xC3\xA9 \xE8\xAF\xAD"), std::string::npos);
    // One header row and one row per node of the sequence (the hidden node included).
    EXPECT_EQ(Count(html, "<tr class=\"header\""), 1u);
    EXPECT_EQ(Count(html, " <tr class=\"default\">"), 5u);
}

TEST(Export, HtmlTableWithoutBorderOrCaptionHasTwoBlanksBeforeCellspacing)
{
    TExportSample s;
    s.Tree->SetBorderStyle(bsNone);
    s.Tree->SetColor(clWhite);
    std::string html = s.Tree->ContentToHTML(tstAll);
    // The match is exact, blanks included; on a mismatch the first 900 bytes are printed.
    EXPECT_NE(html.find("<table class=\"default\" bgcolor=#FFFFFF  cellspacing=\"0\" cellpadding=4>"),
              std::string::npos)
        << html.substr(0, 900);
}

TEST(Export, ClipboardHtmlDescriptionPointsAtTheFragment)
{
    TExportSample s;
    s.Tree->SetSelected(s.Tree->GetFirst(), true);
    HGLOBAL block = s.Tree->ContentToClipboard(TreeClipboardFormats().Html, tstSelected);
    ASSERT_NE(block, nullptr);
    std::string data(static_cast<const char*>(GlobalLock(block)));
    GlobalUnlock(block);
    // The block was not handed to the clipboard, so the test still owns it and frees it.
    GlobalFree(block);
    std::string fragment = s.Tree->ContentToHTML(tstSelected);
    size_t L = fragment.size();
    // Reads the eight digits that follow a key; the leading zeros do no harm to the conversion.
    auto number = [&](const char* Key) { return std::stoul(data.substr(data.find(Key) + strlen(Key), 8)); };
    EXPECT_EQ(data.find("StartHTML:"), 13u);
    // The header is 97 bytes: 13 for the version line, then the four offset lines with their eight
    // digits and line ends, 20 + 18 + 24 + 22. The fragment starts 172 bytes later at 269, and 32
    // bytes follow its end, which gives 301 + L.
    EXPECT_EQ(number("StartHTML:"), 97u);
    EXPECT_EQ(number("StartFragment:"), 269u);
    EXPECT_EQ(number("EndFragment:"), 269u + L);
    EXPECT_EQ(number("EndHTML:"), 301u + L);
    EXPECT_EQ(data.size(), 301u + L);
    EXPECT_EQ(data.substr(269, L), fragment);
    EXPECT_EQ(data.substr(97, 9), "<!DOCTYPE");
}

TEST(Export, SeparatedTextQuotesFieldsTheWayCsvReadersExpect)
{
    TExportSample s;
    std::string text = s.Tree->ContentToText(tstAll, ";");
    // Separator, quote and line break each force quotes; inner quotes are doubled.
    EXPECT_NE(text.find("\"x;y\""), std::string::npos);
    EXPECT_NE(text.find("\"say \"\"hi\"\"\""), std::string::npos);
    EXPECT_NE(text.find("\"line1\r\nline2\""), std::string::npos);
    EXPECT_NE(text.find("\"Note \"\"q\"\"\""), std::string::npos) << "captions are quoted too";
    // The Unicode export writes the same fields.
    String unicode = s.Tree->ContentToUnicode(tstAll, L";");
    EXPECT_NE(unicode.find(L"\"say \"\"hi\"\"\""), String::npos);
    EXPECT_NE(unicode.find(L"caf\u00E9 \u8BED"), String::npos);
    // The first 40 characters reach no further than the captions and the start of Alpha's row,
    // which are ASCII, so narrowing loses nothing.
    EXPECT_EQ(Narrow(unicode.substr(0, 40)), text.substr(0, 40));
}

TEST(Export, MainColumnIsPaddedSoLevelsLineUp)
{
    TExportSample s;
    std::string text = s.Tree->ContentToText(tstAll, ",");
    // Three levels: the main column takes three fields, with the text at its level's place.
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "Name,,,\"Value, with comma\",\"Note \"\"q\"\"\"");
    // Beta is on level 1, so one empty field stands before it and one after it. Gamma on level 2
    // has two before it and none after, and its x;y needs no quotes because the separator is a
    // comma here.
    EXPECT_NE(text.find("\r\n,\"Beta, comma\",,\"line1"), std::string::npos);
    EXPECT_NE(text.find("\r\n,,Gamma,x;y,"), std::string::npos);
}

TEST(Export, CheckedFilterAndNodeEventsChooseTheSameRowsInEveryTextForm)
{
    TExportSample s;
    s.Tree->TreeOptions().SetExportMode(emChecked);
    s.Tree->OnBeforeNodeExport = [](TBaseDataTree* T, TVTExportType, PDataNode Node) {
        return static_cast<TExchangeTree*>(T)->Cell(Node, 0) != L"Gamma";
    };
    std::string text = s.Tree->ContentToText(tstAll, ",");
    String unicode = s.Tree->ContentToUnicode(tstAll, L",");
    std::string html = s.Tree->ContentToHTML(tstAll);
    // The RTF form writes its cell text as numeric character codes, so a name cannot be searched
    // for in it; its rows are counted instead.
    std::string rtf = s.Tree->ContentToRTF(tstAll);
    // Only Alpha is checked normally and admitted: Beta is unchecked, Gamma refused, Hidden pressed,
    // Delta unchecked.
    for (const char* name : {"Beta", "Gamma", "Hidden", "Delta"}) {
        EXPECT_EQ(text.find(name), std::string::npos) << name;
        EXPECT_EQ(Narrow(unicode).find(name), std::string::npos) << name;
        EXPECT_EQ(html.find(name), std::string::npos) << name;
    }
    EXPECT_NE(text.find("Alpha"), std::string::npos);
    EXPECT_NE(Narrow(unicode).find("Alpha"), std::string::npos);
    EXPECT_EQ(Count(html, " <tr class=\"default\">"), 1u);
    EXPECT_EQ(Count(rtf, "\\row"), 2u); // header and Alpha
}

TEST(Export, RtfWritesCharactersAsSignedUnicodeWithFallback)
{
    TExportSample s;
    std::string rtf = s.Tree->ContentToRTF(tstAll);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1043{\\fonttbl{\\f0 ", 0), 0u);
    EXPECT_NE(rtf.find("\\u233\\'3f"), std::string::npos);
    // U+8BED is 35821, beyond the signed 16-bit range, so it is written as 35821 - 65536 = -29715.
    // The fallback byte 3f is a question mark.
    EXPECT_NE(rtf.find("\\u-29715\\'3f"), std::string::npos);
    // A line break inside a cell is a paragraph inside it; the carriage return goes.
    EXPECT_NE(rtf.find("\\u49\\'3f{\\par}\\u108\\'3f"), std::string::npos);
    // Gamma sits two levels down.
    EXPECT_NE(rtf.find("\\tab\\tab  \\u71\\'3f"), std::string::npos);
    EXPECT_EQ(Count(rtf, "\\row"), 6u);
    EXPECT_EQ(rtf.substr(rtf.size() - 10), "\\pard\\par}");
}

TEST(Export, EmptyExportStillCarriesItsTerminator)
{
    // An empty selection writes nothing but the terminator.
    TExchangeTree plain(nullptr, false);
    plain.Add(nullptr, L"x");
    for (CLIPFORMAT format : {CLIPFORMAT(CF_TEXT), CLIPFORMAT(CF_UNICODETEXT)}) {
        HGLOBAL block = plain.ContentToClipboard(format, tstSelected);
        ASSERT_NE(block, nullptr);
        // The terminator is one byte in the narrow format and one two-byte wide character in the
        // other.
        EXPECT_EQ(GlobalSize(block), format == CF_TEXT ? 1u : 2u);
        GlobalFree(block);
    }
    EXPECT_EQ(plain.ContentToClipboard(CF_BITMAP, tstAll), nullptr);
}

TEST(Export, UnpairedSurrogatesAreDroppedFromUtf8)
{
    TExchangeTree tree(nullptr, false);
    tree.Add(nullptr, String(L"a") + wchar_t(0xD800) + L"b" + wchar_t(0xD83D) + wchar_t(0xDE00));
    std::string html = tree.ContentToHTML(tstAll);
    // 0xD800 is followed by a plain b and so has no partner; 0xD83D and 0xDE00 form the pair for
    // U+1F600, whose UTF-8 is these four bytes.
    EXPECT_NE(html.find(">ab\xF0\x9F\x98\x80</td>"), std::string::npos);
}

TEST(Export, CustomExportFiresEventsInOrder)
{
    TExportSample s;
    std::string log;
    s.Tree->OnBeforeTreeExport = [&](TBaseDataTree*, TVTExportType) { log += "T"; };
    s.Tree->OnAfterTreeExport = [&](TBaseDataTree*, TVTExportType) { log += "t"; };
    s.Tree->OnBeforeHeaderExport = [&](TBaseDataTree*, TVTExportType) { log += "H"; };
    s.Tree->OnAfterHeaderExport = [&](TBaseDataTree*, TVTExportType) { log += "h"; };
    s.Tree->OnColumnExport = [&](TBaseDataTree*, TVTExportType, TDataTreeColumn*) { log += "c"; };
    s.Tree->OnNodeExport = [&](TBaseDataTree*, TVTExportType Type, PDataNode) {
        log += Type == etCustom ? "n" : "?";
        return true;
    };
    s.Tree->ContentToCustom(tstVisible);
    // Three columns give three c between H and h, and the visible sequence leaves out the hidden
    // node, so four of the five nodes are logged.
    EXPECT_EQ(log, "THccchnnnnt");
}
