/*
 * Tests TStringList as a sorted list, a name and value store, a delimited text parser and a text
 * file reader and writer. Most tests fill a small list, change it and compare all its lines at
 * once through Lines, so that order and count are checked together. Marker objects show whether
 * the object attached to a line travels with it. The encoding tests go through memory streams,
 * which must be set back to the start between writing and loading.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "framework/Exceptions.h"
#include "framework/StringList.h"

namespace {

// Copies the lines in index order into a vector, which EXPECT_EQ can compare and print as a whole.
std::vector<String> Lines(const TStrings& L)
{
    std::vector<String> v;
    for (int i = 0; i < L.Count(); ++i)
        v.push_back(L[i]);
    return v;
}

// Only the addresses of these objects matter: a test attaches them to lines and checks which line
// holds which one. They are locals of the tests, so the lists must not delete them.
struct Marker : TObject {};

// The whole content, whatever the stream's position is.
std::string Bytes(const TMemoryStream& M)
{
    return std::string(M.Bytes().begin(), M.Bytes().end());
}

} // namespace

TEST(StringList, SortedListOrdersCaseInsensitivelyAndFindsByBinarySearch)
{
    TStringList L;
    L.SetSorted(true);
    for (const wchar_t* s : {L"pear", L"Apple", L"banana", L"apricot", L"Cherry"})
        L.Add(s);
    // Ignoring case puts "Apple" before "apricot" and "banana" before "Cherry"; by character code
    // the two capitals would come first.
    EXPECT_EQ(Lines(L), (std::vector<String>{L"Apple", L"apricot", L"banana", L"Cherry", L"pear"}));
    int index = -1;
    EXPECT_TRUE(L.Find(L"CHERRY", index));
    EXPECT_EQ(index, 3);
    // A failed Find still sets the index: "blueberry" belongs between "banana" at 2 and "Cherry"
    // at 3, so it gives 3.
    EXPECT_FALSE(L.Find(L"blueberry", index));
    EXPECT_EQ(index, 3); // where it would go
    EXPECT_EQ(L.IndexOf(L"APPLE"), 0);
    EXPECT_EQ(L.IndexOf(L"kiwi"), -1);
    EXPECT_EQ(L.Add(L"kiwi"), 4);
    // A sorted list chooses the places itself. Index 0 is valid here, so the error comes from the
    // sorting and not from the range.
    EXPECT_THROW(L.Insert(0, L"x"), EListError);
    EXPECT_THROW(L.Put(0, L"x"), EListError);
}

TEST(StringList, SettingSortedSortsExistingLinesKeepingTheirObjects)
{
    TStringList L;
    Marker a, b, c;
    L.AddObject(L"c", &c);
    L.AddObject(L"a", &a);
    L.AddObject(L"b", &b);
    // Lines added as c, a, b become a, b, c, and each object has to move with its line: b goes
    // from index 2 to 1.
    L.SetSorted(true);
    EXPECT_EQ(Lines(L), (std::vector<String>{L"a", L"b", L"c"}));
    EXPECT_EQ(L.Objects(0), &a);
    EXPECT_EQ(L.Objects(2), &c);
    EXPECT_EQ(L.IndexOfObject(&b), 1);
}

TEST(StringList, DuplicatesDecideWhatAddingAnExistingLineDoes)
{
    // Count is the number of lines after "one", "two" and "ONE"; the last equals the first because
    // case is ignored.
    struct Case {
        TDuplicates Mode;
        int Count;
    } cases[] = {{dupIgnore, 2}, {dupAccept, 3}, {dupError, 2}};
    for (const Case& c : cases) {
        TStringList L;
        L.SetSorted(true);
        L.Duplicates = c.Mode;
        L.Add(L"one");
        L.Add(L"two");
        if (c.Mode == dupError) {
            try {
                L.Add(L"ONE");
                ADD_FAILURE() << "no error";
            } catch (const EListError& e) {
                EXPECT_EQ(e.Message, L"String list does not allow duplicates");
            }
        } else {
            // Both remaining modes return 0: dupIgnore gives the place of the existing "one", and
            // dupAccept puts the new line in front of it.
            EXPECT_EQ(L.Add(L"ONE"), 0);
        }
        EXPECT_EQ(L.Count(), c.Count) << int(c.Mode);
    }
    // An unsorted list does not look for duplicates.
    TStringList unsorted;
    unsorted.Duplicates = dupError;
    unsorted.Add(L"x");
    EXPECT_NO_THROW(unsorted.Add(L"x"));
}

TEST(StringList, CaseSensitiveListKeepsLinesThatDifferOnlyInCase)
{
    TStringList L;
    L.SetSorted(true);
    L.SetCaseSensitive(true);
    L.Add(L"Name");
    L.Add(L"name");
    EXPECT_EQ(L.Count(), 2);
    // Looks the line up through IndexOf, so the test does not depend on which of the two spellings
    // sorts first.
    EXPECT_EQ(L.Get(L.IndexOf(L"Name")), L"Name");
    EXPECT_EQ(L.Get(L.IndexOf(L"name")), L"name");
    EXPECT_EQ(L.IndexOf(L"NAME"), -1);
    L.SetCaseSensitive(false);
    // Both lines now match, so either index is right. The lookup must still work after the
    // comparison rule of a sorted list has changed.
    EXPECT_GE(L.IndexOf(L"NAME"), 0);
}

TEST(StringList, OutOfRangeIndexRaisesListErrorWithTheIndex)
{
    TStringList L;
    L.Add(L"a");
    // Returns the error's text, or "no error" if the call went through. Both returns must have the
    // same type, hence the explicit String.
    auto message = [](auto&& Call) {
        try {
            Call();
        } catch (const EListError& e) {
            return e.Message;
        }
        return String(L"no error");
    };
    EXPECT_EQ(message([&] { L.Get(1); }), L"List index out of bounds (1)");
    EXPECT_EQ(message([&] { L.Delete(-1); }), L"List index out of bounds (-1)");
    EXPECT_EQ(message([&] { L.Insert(2, L"x"); }), L"List index out of bounds (2)");
    EXPECT_EQ(message([&] { L.Objects(5); }), L"List index out of bounds (5)");
    // The message names the index that is out of range, not the first argument: 0 is valid here
    // and 3 is reported.
    EXPECT_EQ(message([&] { L.Exchange(0, 3); }), L"List index out of bounds (3)");
    EXPECT_EQ(message([&] { L.Move(0, 1); }), L"List index out of bounds (1)");
}

TEST(StringList, TextSplitsAtAnyLineBreakAndJoinsWithCrLf)
{
    // CR LF counts as one break, but LF CR as two, which leaves an empty line between. A break at
    // the very end closes the last line and does not start another, so "\n" is one empty line.
    // Blanks and tabs are kept.
    struct Case {
        const wchar_t* Text;
        std::vector<String> Lines;
    } cases[] = {
        {L"", {}},
        {L"a", {L"a"}},
        {L"a\r\nb", {L"a", L"b"}},
        {L"a\nb\rc", {L"a", L"b", L"c"}},
        {L"a\r\n", {L"a"}},
        {L"a\r\n\r\nb", {L"a", L"", L"b"}},
        {L"a\n\rb", {L"a", L"", L"b"}},
        {L"\n", {L""}},
        {L" x \r\n\ty", {L" x ", L"\ty"}},
    };
    for (const Case& c : cases) {
        TStringList L;
        // Must be gone afterwards, since SetText replaces the content.
        L.Add(L"old");
        L.SetText(c.Text);
        EXPECT_EQ(Lines(L), c.Lines) << testing::PrintToString(WideToUtf8(c.Text));
    }
    TStringList L;
    L.SetText(L"a\nb");
    // Each line gets a break after it, the last one included.
    EXPECT_EQ(L.Text(), L"a\r\nb\r\n");
}

TEST(StringList, NameValueLines)
{
    TStringList L;
    L.Add(L"host=example");
    L.Add(L"plain line");
    // The name ends at the first separator, so the value "a=b" keeps the second one.
    L.Add(L"Url=a=b");
    EXPECT_EQ(L.Values(L"HOST"), L"example");
    EXPECT_EQ(L.Values(L"url"), L"a=b");
    // A line without a separator has neither name nor value, and its full text is not taken for a
    // name.
    EXPECT_EQ(L.Values(L"plain line"), L"");
    EXPECT_EQ(L.IndexOfName(L"url"), 2);
    EXPECT_EQ(L.IndexOfName(L"plain line"), -1);
    EXPECT_EQ(L.Names(2), L"Url");
    EXPECT_EQ(L.Names(1), L"");
    EXPECT_EQ(L.ValueFromIndex(2), L"a=b");

    L.SetValues(L"host", L"other");
    EXPECT_EQ(L[0], L"host=other");
    // No line has this name yet, so one is added at the end, at index 3.
    L.SetValues(L"port", L"80");
    EXPECT_EQ(L[3], L"port=80");
    // Setting an empty value deletes the line. Three remain and "Url" moves from index 2 to 1,
    // which the index used below relies on.
    L.SetValues(L"HOST", L"");
    EXPECT_EQ(L.IndexOfName(L"host"), -1);
    EXPECT_EQ(L.Count(), 3);
    L.SetValueFromIndex(1, L"c");
    EXPECT_EQ(L[1], L"Url=c");

    L.NameValueSeparator = L':';
    L.Add(L"key:v");
    EXPECT_EQ(L.Values(L"key"), L"v");
}

TEST(StringList, CommaTextQuotesWhatNeedsItAndParsesItBack)
{
    TStringList L;
    for (const wchar_t* s : {L"a", L"b c", L"", L"d\"e", L"f,g"})
        L.Add(s);
    // Blanks, quotes and commas make a line need quotes, and a quote inside is doubled. The empty
    // line among others needs none: it is the nothing between two commas.
    EXPECT_EQ(L.CommaText(), L"a,\"b c\",,\"d\"\"e\",\"f,g\"");
    TStringList back;
    back.SetCommaText(L.CommaText());
    EXPECT_EQ(Lines(back), Lines(L));

    TStringList single;
    single.Add(L"");
    // A single empty line must be quoted, because bare it would give the same text as a list
    // without lines.
    EXPECT_EQ(single.CommaText(), L"\"\"");
    back.SetCommaText(single.CommaText());
    EXPECT_EQ(Lines(back), std::vector<String>{L""});

    // Outside quotes a blank separates like a comma, while blanks around a comma add no empty
    // lines. A comma at the end does add one. A missing closing quote lets the item run to the end
    // of the text.
    struct Case {
        const wchar_t* Text;
        std::vector<String> Lines;
    } cases[] = {
        {L"", {}},
        {L" a b ", {L"a", L"b"}},
        {L"a,", {L"a", L""}},
        {L"a , b", {L"a", L"b"}},
        {L"\"x y\",z", {L"x y", L"z"}},
        {L"\"unterminated", {L"unterminated"}},
    };
    for (const Case& c : cases) {
        back.SetCommaText(c.Text);
        EXPECT_EQ(Lines(back), c.Lines) << WideToUtf8(c.Text);
    }
}

TEST(StringList, StrictDelimitedTextSplitsOnlyAtTheDelimiter)
{
    TStringList L;
    L.Delimiter = L';';
    // Blanks no longer separate, so "a b" stays whole and " c" keeps its leading blank.
    L.StrictDelimiter = true;
    L.SetDelimitedText(L"a b; c;'d'");
    EXPECT_EQ(Lines(L), (std::vector<String>{L"a b", L" c", L"'d'"}));
    EXPECT_EQ(L.DelimitedText(), L"a b; c;'d'");
    // Until now the apostrophes were ordinary characters. As quotes they protect the semicolon in
    // "x;y", and writing the list back puts them only around that item.
    L.QuoteChar = L'\'';
    L.SetDelimitedText(L"'x;y';z");
    EXPECT_EQ(Lines(L), (std::vector<String>{L"x;y", L"z"}));
    EXPECT_EQ(L.DelimitedText(), L"'x;y';z");
}

TEST(StringList, ChangeEventsFireOncePerBatch)
{
    TStringList L;
    std::vector<char> events;
    // Records '<' before a change and '>' after it, so the string of events shows both their
    // number and their order.
    L.OnChanging = [&](TObject* Sender) {
        EXPECT_EQ(Sender, &L);
        events.push_back('<');
    };
    L.OnChange = [&](TObject*) { events.push_back('>'); };
    L.Add(L"a");
    EXPECT_EQ(std::string(events.begin(), events.end()), "<>");
    events.clear();
    L.BeginUpdate();
    L.Add(L"b");
    L.BeginUpdate();
    L.Delete(0);
    L.EndUpdate();
    // Ending the inner update must not report yet; only the outermost EndUpdate sends the closing
    // event.
    EXPECT_EQ(std::string(events.begin(), events.end()), "<");
    L.EndUpdate();
    EXPECT_EQ(std::string(events.begin(), events.end()), "<>");
    events.clear();
    // Replacing the old line and adding three new ones counts as a single change.
    L.SetText(L"x\ny\nz");
    EXPECT_EQ(std::string(events.begin(), events.end()), "<>");
    events.clear();
    L.Clear();
    L.Clear(); // nothing to clear, nothing to tell
    EXPECT_EQ(std::string(events.begin(), events.end()), "<>");
}

TEST(StringList, MoveExchangeAndCustomSortCarryObjects)
{
    TStringList L;
    Marker m[3];
    L.AddObject(L"ccc", &m[0]);
    L.AddObject(L"a", &m[1]);
    L.AddObject(L"bb", &m[2]);
    // Move takes the line out and puts it in at the target, so the others shift down. Exchange
    // below swaps two lines and leaves the one between alone.
    L.Move(0, 2);
    EXPECT_EQ(Lines(L), (std::vector<String>{L"a", L"bb", L"ccc"}));
    EXPECT_EQ(L.Objects(2), &m[0]);
    L.Exchange(0, 2);
    EXPECT_EQ(L[0], L"ccc");
    EXPECT_EQ(L.Objects(0), &m[0]);
    // The comparison gets the list and two indexes. B minus A puts longer lines first: "ccc"
    // against "a" gives 1 - 3 = -2. The casts matter, since the sizes are unsigned and would wrap
    // below zero.
    L.CustomSort([](TStringList& List, int A, int B) { return int(List[B].size()) - int(List[A].size()); });
    EXPECT_EQ(Lines(L), (std::vector<String>{L"ccc", L"bb", L"a"}));
    EXPECT_EQ(L.Objects(1), &m[2]);
    // Replaces the text only; the object stays on the line.
    L.Put(1, L"BB");
    EXPECT_EQ(L.Objects(1), &m[2]);
}

TEST(StringList, AssignCopiesLinesAndObjectsAndRefusesOtherClasses)
{
    TStringList source;
    Marker m;
    source.AddObject(L"x", &m);
    source.Add(L"y");
    source.Delimiter = L'|';
    TStringList target;
    target.Add(L"old");
    // The old line goes, and the delimiter is taken over along with the lines. Objects are not
    // cloned: the target holds the same address.
    target.Assign(&source);
    EXPECT_EQ(Lines(target), Lines(source));
    EXPECT_EQ(target.Objects(0), &m);
    EXPECT_EQ(target.Delimiter, L'|');
    EXPECT_TRUE(target.Equals(source));
    // Appends without replacing, so 2 and 2 lines give 4.
    target.AddStrings(source);
    EXPECT_EQ(target.Count(), 4);

    struct Other : TPersistent {};
    Other other;
    try {
        target.Assign(&other);
        FAIL();
    } catch (const EConvertError& e) {
        // Both classes appear by their bare names, although Other is local to this function.
        EXPECT_EQ(e.Message, L"Cannot assign a Other to a TStringList");
    }
}

TEST(StringList, LoadingDetectsByteOrderMarks)
{
    const String expected0 = L"Gr\u00fc\u00dfe";
    // The two UTF-16 cases need an explicit length because every second byte or so is zero: a mark
    // of 2 bytes and 7 characters of 2 make 16.
    struct Case {
        std::string Bytes;
        TEncoding Found;
    } cases[] = {
        {"\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
         "e\r\nx\r\n",
         TEncoding::UTF8},
        {std::string("\xFF\xFEG\0r\0\xFC\0\xDF\0e\0\n\0x\0", 16), TEncoding::Unicode},
        {std::string("\xFE\xFF\0G\0r\0\xFC\0\xDF\0e\0\r\0x", 16), TEncoding::BigEndianUnicode},
    };
    for (const Case& c : cases) {
        TMemoryStream m;
        m.WriteBuffer(c.Bytes.data(), int32_t(c.Bytes.size()));
        // Loading begins at the stream's position, which the write left at the end.
        m.SetPosition(0);
        TStringList L;
        L.LoadFromStream(m);
        EXPECT_EQ(Lines(L), (std::vector<String>{expected0, L"x"})) << int(c.Found);
        EXPECT_EQ(L.Encoding(), c.Found);
    }
    // Without a mark the bytes are in the ANSI code page, or in the encoding the caller names.
    const std::string ansi = "caf\xE9\r\nx";
    TMemoryStream m;
    m.WriteBuffer(ansi.data(), int32_t(ansi.size()));
    m.SetPosition(0);
    TStringList L;
    L.LoadFromStream(m);
    // The expected text goes through the same code page of the machine, so the test does not
    // assume a particular one.
    EXPECT_EQ(L[0], AnsiToWide("caf\xE9"));
    EXPECT_EQ(L.Encoding(), TEncoding::Default);
    const std::string utf8 = "caf\xC3\xA9";
    TMemoryStream u;
    u.WriteBuffer(utf8.data(), int32_t(utf8.size()));
    u.SetPosition(0);
    // The bytes carry no mark, so only the encoding named here makes \xC3\xA9 a single letter.
    L.LoadFromStream(u, TEncoding::UTF8);
    EXPECT_EQ(L[0], L"caf\u00e9");
}

TEST(StringList, SavingWritesTheChosenEncodingWithItsMark)
{
    TStringList L;
    L.Add(L"\u00e9");
    // The Unicode encodings write their mark first, and Default writes none. In UTF-16 the mark,
    // the letter, CR and LF take 2 bytes each, 8 in all, and the two byte orders differ only in
    // which half comes first.
    struct Case {
        TEncoding Encoding;
        std::string Bytes;
    } cases[] = {
        {TEncoding::UTF8, "\xEF\xBB\xBF\xC3\xA9\r\n"},
        {TEncoding::Unicode, std::string("\xFF\xFE\xE9\0\r\0\n\0", 8)},
        {TEncoding::BigEndianUnicode, std::string("\xFE\xFF\0\xE9\0\r\0\n", 8)},
        {TEncoding::Default, WideToAnsi(L"\u00e9\r\n")},
    };
    for (const Case& c : cases) {
        TMemoryStream m;
        L.SaveToStream(m, c.Encoding);
        EXPECT_EQ(Bytes(m), c.Bytes) << int(c.Encoding);
        m.SetPosition(0);
        TStringList back;
        back.LoadFromStream(m, c.Encoding);
        EXPECT_EQ(Lines(back), Lines(L));
    }
    // A list keeps the encoding it was loaded in when it is saved again.
    TMemoryStream m;
    L.SaveToStream(m, TEncoding::Unicode);
    m.SetPosition(0);
    TStringList back;
    back.LoadFromStream(m);
    TMemoryStream again;
    back.SaveToStream(again);
    EXPECT_EQ(Bytes(again), Bytes(m));
}

TEST(StringList, FileRoundTripAndMissingFileError)
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    String name = String(base) + L"zv_strings_" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    TStringList L;
    L.SetText(L"one\ntwo \u0416");
    // The mark written here is what lets the load below recognise UTF-8 without being told, and so
    // keep the Cyrillic letter.
    L.SaveToFile(name, TEncoding::UTF8);
    TStringList back;
    back.LoadFromFile(name);
    // Deleted before the checks, so that the second load finds no file.
    DeleteFileW(name.c_str());
    EXPECT_EQ(Lines(back), Lines(L));
    EXPECT_THROW(back.LoadFromFile(name), EFOpenError);
    EXPECT_EQ(back.Count(), 2); // a failed load leaves the list alone
}
