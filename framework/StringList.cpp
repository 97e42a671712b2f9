/*
 * Loads, edits, searches, sorts and saves lists of text lines that can each carry an object
 * pointer. The base class builds its operations on a few virtual primitives such as Get, Insert,
 * Delete and Clear; the derived class supplies those over a vector and adds ordering. Loading goes
 * from bytes through a decoder to SetText, which splits the text and calls Add; saving runs the
 * other way from Text. Bulk edits sit between BeginUpdate and EndUpdate, whose shared counter
 * silences the change events until the outermost pair closes. Searching a sorted list relies on
 * the lines staying in the order CompareStrings defines.
 */
#include "framework/StringList.h"

#include <algorithm>

#include "framework/Exceptions.h"
#include "framework/Lists.h"

namespace {

const String LineBreak = L"\r\n";

constexpr unsigned CodePageUtf16LE = 1200;

bool IsBlank(wchar_t C)
{
    return C >= 1 && C <= L' ';
}

// Builds each unit from two bytes, so the result does not depend on the machine's byte order. An
// odd last byte is dropped: 5 bytes give 2 units.
String DecodeUtf16(const uint8_t* P, size_t Size, bool BigEndian)
{
    String text(Size / 2, L'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t a = P[2 * i], b = P[2 * i + 1];
        text[i] = BigEndian ? wchar_t((a << 8) | b) : wchar_t((b << 8) | a);
    }
    return text;
}

// The inverse of DecodeUtf16. The unit 0x20AC becomes AC 20 in little-endian order and 20 AC in
// big-endian order.
std::string EncodeUtf16(const String& S, bool BigEndian)
{
    std::string bytes(S.size() * 2, '\0');
    for (size_t i = 0; i < S.size(); ++i) {
        char lo = char(S[i] & 0xFF), hi = char(S[i] >> 8);
        bytes[2 * i] = BigEndian ? hi : lo;
        bytes[2 * i + 1] = BigEndian ? lo : hi;
    }
    return bytes;
}

} // namespace

// --- TStrings ---------------------------------------------------------------------------------------------

void TStrings::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        ListIndexError(Index);
}

// Fallback for lists without a replace of their own: the object is fetched before Delete, since
// the line takes it along. BeginUpdate stays outside the try, so an exception from it is not
// answered by an EndUpdate that has no partner.
void TStrings::Put(int Index, const String& S)
{
    TObject* object = Objects(Index);
    BeginUpdate();
    try {
        Delete(Index);
        InsertObject(Index, S, object);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// A list that stores no objects inherits this: a valid index yields null, a bad one still raises.
// PutObject below likewise checks the index and drops the object.
TObject* TStrings::Objects(int Index) const
{
    CheckIndex(Index);
    return nullptr;
}

void TStrings::PutObject(int Index, TObject*)
{
    CheckIndex(Index);
}

int TStrings::Add(const String& S)
{
    int index = Count();
    Insert(index, S);
    return index;
}

// Uses the index Add returns, not the old Count, because a sorted list may place the line
// elsewhere. When such a list ignores a duplicate, that index is the existing line's, and its
// object is replaced.
int TStrings::AddObject(const String& S, TObject* AObject)
{
    int index = Add(S);
    PutObject(index, AObject);
    return index;
}

void TStrings::InsertObject(int Index, const String& S, TObject* AObject)
{
    Insert(Index, S);
    PutObject(Index, AObject);
}

void TStrings::AddStrings(const TStrings& Strings)
{
    BeginUpdate();
    try {
        for (int i = 0; i < Strings.Count(); ++i)
            AddObject(Strings.Get(i), Strings.Objects(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Exchange(int Index1, int Index2)
{
    BeginUpdate();
    try {
        // Both texts and objects are read before the first write, which would otherwise overwrite
        // what the second one needs.
        String s1 = Get(Index1), s2 = Get(Index2);
        TObject* o1 = Objects(Index1);
        TObject* o2 = Objects(Index2);
        Put(Index1, s2);
        PutObject(Index1, o2);
        Put(Index2, s1);
        PutObject(Index2, o1);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// NewIndex is the position after the line has been taken out. Move(0, 2) on A, B, C deletes A,
// leaving B, C, and inserts at 2, giving B, C, A. Both indexes are checked before anything is
// deleted.
void TStrings::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    BeginUpdate();
    try {
        String s = Get(CurIndex);
        TObject* object = Objects(CurIndex);
        Delete(CurIndex);
        InsertObject(NewIndex, s, object);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Compares exactly, with case, even where the list's own lookups ignore it. Objects play no part.
bool TStrings::Equals(const TStrings& Strings) const
{
    if (Count() != Strings.Count())
        return false;
    for (int i = 0; i < Count(); ++i)
        if (Get(i) != Strings.Get(i))
            return false;
    return true;
}

int TStrings::CompareStrings(const String& S1, const String& S2) const
{
    return AnsiCompareText(S1, S2);
}

int TStrings::IndexOf(const String& S) const
{
    for (int i = 0; i < Count(); ++i)
        if (CompareStrings(Get(i), S) == 0)
            return i;
    return -1;
}

// Splits at the first separator only, so with '=' the line "a=b=c" has the name "a" and the value
// "b=c". Lines without a separator are passed over.
int TStrings::IndexOfName(const String& Name) const
{
    for (int i = 0; i < Count(); ++i) {
        String s = Get(i);
        size_t p = s.find(NameValueSeparator);
        if (p != String::npos && CompareStrings(s.substr(0, p), Name) == 0)
            return i;
    }
    return -1;
}

int TStrings::IndexOfObject(TObject* AObject) const
{
    for (int i = 0; i < Count(); ++i)
        if (Objects(i) == AObject)
            return i;
    return -1;
}

String TStrings::Names(int Index) const
{
    String s = Get(Index);
    size_t p = s.find(NameValueSeparator);
    return p == String::npos ? String() : s.substr(0, p);
}

String TStrings::ValueFromIndex(int Index) const
{
    String s = Get(Index);
    size_t p = s.find(NameValueSeparator);
    return p == String::npos ? String() : s.substr(p + 1);
}

void TStrings::SetValueFromIndex(int Index, const String& Value)
{
    if (Value.empty()) {
        Delete(Index);
        return;
    }
    Put(Index, Names(Index) + NameValueSeparator + Value);
}

String TStrings::Values(const String& Name) const
{
    int index = IndexOfName(Name);
    return index < 0 ? String() : ValueFromIndex(index);
}

// An empty value cannot be stored this way, because it means removal; if the name is absent too,
// nothing happens.
void TStrings::SetValues(const String& Name, const String& Value)
{
    int index = IndexOfName(Name);
    if (Value.empty()) {
        if (index >= 0)
            Delete(index);
        return;
    }
    String line = Name + NameValueSeparator + Value;
    if (index < 0)
        Add(line);
    else
        Put(index, line);
}

String TStrings::Text() const
{
    String text;
    for (int i = 0; i < Count(); ++i)
        text += Get(i) + LineBreak;
    return text;
}

void TStrings::SetText(const String& Value)
{
    BeginUpdate();
    try {
        Clear();
        size_t start = 0;
        while (start < Value.size()) {
            // Each pass takes one line up to the next break. "a\r\n\r\nb" gives "a", an empty line
            // and "b".
            size_t end = Value.find_first_of(L"\r\n", start);
            if (end == String::npos) {
                Add(Value.substr(start));
                break;
            }
            Add(Value.substr(start, end - start));
            start = end + 1;
            // CR LF counts as one break. Without this step the LF would end a second, empty line.
            if (Value[end] == L'\r' && start < Value.size() && Value[start] == L'\n')
                ++start;
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

String TStrings::QuoteIfNeeded(const String& S, wchar_t Delim, wchar_t Quote, bool Strict) const
{
    bool quote = S.empty() || S.find(Delim) != String::npos || S.find(Quote) != String::npos;
    // Unless Strict, the parser also splits at blanks, so a line containing one must be quoted to
    // come back whole.
    if (!Strict)
        quote = quote || std::any_of(S.begin(), S.end(), [](wchar_t c) { return c <= L' '; });
    if (!quote)
        return S;
    // Wraps the text and doubles inner quotes: a"b becomes "a""b".
    String result(1, Quote);
    for (wchar_t c : S) {
        result += c;
        if (c == Quote)
            result += Quote;
    }
    return result + Quote;
}

String TStrings::DelimitedText() const
{
    // A single empty line must survive the round trip, so it is written as an empty quoted string.
    if (Count() == 1 && Get(0).empty())
        return String(2, QuoteChar);
    String text;
    for (int i = 0; i < Count(); ++i) {
        if (i > 0)
            text += Delimiter;
        String s = Get(i);
        // Among several lines an empty one needs no quotes, since the delimiters around it mark
        // its place: "a", "" and "b" are written as a,,b.
        text += s.empty() ? s : QuoteIfNeeded(s, Delimiter, QuoteChar, StrictDelimiter);
    }
    return text;
}

String TStrings::CommaText() const
{
    if (Count() == 1 && Get(0).empty())
        return L"\"\"";
    String text;
    for (int i = 0; i < Count(); ++i) {
        if (i > 0)
            text += L',';
        String s = Get(i);
        text += s.empty() ? s : QuoteIfNeeded(s, L',', L'"', false);
    }
    return text;
}

// Shared parser of the delimited and comma forms. With ',' and '"', not strict, the text x, "y z",
// gives three lines: x, then y z, then an empty one for the trailing comma.
void TStrings::ParseDelimited(const String& Value, wchar_t Delim, wchar_t Quote, bool Strict)
{
    const size_t n = Value.size();
    size_t p = 0;
    auto skipBlanks = [&] {
        if (!Strict)
            while (p < n && IsBlank(Value[p]))
                ++p;
    };
    BeginUpdate();
    try {
        Clear();
        skipBlanks();
        while (p < n) {
            String item;
            if (Value[p] == Quote) {
                // Quoted: a doubled quote stands for one; the text ends at the closing quote.
                ++p;
                // If the closing quote is missing, the item runs to the end of the text.
                while (p < n) {
                    if (Value[p] == Quote) {
                        if (p + 1 < n && Value[p + 1] == Quote) {
                            item += Quote;
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    item += Value[p++];
                }
            } else {
                size_t start = p;
                // Not strict, an unquoted item also ends at a blank, so "a b" makes two lines;
                // strict, it stays one.
                while (p < n && Value[p] != Delim && (Strict || Value[p] > L' '))
                    ++p;
                item = Value.substr(start, p - start);
            }
            Add(item);
            skipBlanks();
            if (p < n && Value[p] == Delim) {
                ++p;
                // A delimiter at the very end announces one more, empty line. The outer loop would
                // stop here without adding it.
                if (p == n)
                    Add(String());
                skipBlanks();
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::SetDelimitedText(const String& Value)
{
    ParseDelimited(Value, Delimiter, QuoteChar, StrictDelimiter);
}

void TStrings::SetCommaText(const String& Value)
{
    ParseDelimited(Value, L',', L'"', false);
}

void TStrings::BeginUpdate()
{
    // The state call comes before the increment because Changing fires only while the count is 0.
    // Counting first would swallow OnChanging.
    if (FUpdateCount == 0)
        SetUpdateState(true);
    ++FUpdateCount;
}

void TStrings::EndUpdate()
{
    // Mirrors BeginUpdate: the count drops to 0 first, so Changed can fire. A call without a
    // matching BeginUpdate is ignored and cannot make the count negative.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        SetUpdateState(false);
}

void TStrings::Assign(TPersistent* Source)
{
    auto* source = dynamic_cast<TStrings*>(Source);
    // A source of another class, or null, is left to the base class.
    if (!source) {
        TPersistent::Assign(Source);
        return;
    }
    // Assigning a list to itself must stop here, because Clear would empty the source before it is
    // copied.
    if (source == this)
        return;
    BeginUpdate();
    try {
        Clear();
        Delimiter = source->Delimiter;
        QuoteChar = source->QuoteChar;
        NameValueSeparator = source->NameValueSeparator;
        StrictDelimiter = source->StrictDelimiter;
        AddStrings(*source);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::LoadFromStream(TStream& Stream)
{
    LoadFromStream(Stream, TEncoding::Default);
}

void TStrings::LoadFromStream(TStream& Stream, TEncoding AEncoding)
{
    // Only the rest of the stream from its current position is read. A position past the end would
    // give a negative size, which is clamped to 0 and loads an empty text.
    int64_t size = Stream.GetSize() - Stream.GetPosition();
    std::vector<uint8_t> bytes(size_t(std::max<int64_t>(size, 0)));
    if (!bytes.empty())
        bytes.resize(size_t(Stream.Read(bytes.data(), int32_t(bytes.size()))));
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    TEncoding encoding = AEncoding;
    // A byte-order mark overrides the caller's encoding and is skipped so that it does not end up
    // in the first line.
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        encoding = TEncoding::UTF8;
        p += 3, n -= 3;
    } else if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        encoding = TEncoding::Unicode;
        p += 2, n -= 2;
    } else if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        encoding = TEncoding::BigEndianUnicode;
        p += 2, n -= 2;
    }
    String text;
    switch (encoding) {
    case TEncoding::Unicode:
    case TEncoding::BigEndianUnicode:
        text = DecodeUtf16(p, n, encoding == TEncoding::BigEndianUnicode);
        break;
    case TEncoding::UTF8:
        text = Utf8ToWide(std::string(reinterpret_cast<const char*>(p), n));
        break;
    case TEncoding::Default:
        text = AnsiToWide(std::string(reinterpret_cast<const char*>(p), n));
        break;
    }
    SetText(text);
    // Recorded so that a later save without an explicit encoding writes the same one. If SetText
    // raises, the old value stays.
    FEncoding = encoding;
}

void TStrings::LoadFromFile(const String& FileName)
{
    LoadFromFile(FileName, TEncoding::Default);
}

void TStrings::LoadFromFile(const String& FileName, TEncoding AEncoding)
{
    // Others may read the file meanwhile but not write to it. The destructor closes it even when
    // loading raises.
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file, AEncoding);
}

void TStrings::SaveToStream(TStream& Stream) const
{
    SaveToStream(Stream, FEncoding);
}

void TStrings::SaveToStream(TStream& Stream, TEncoding AEncoding) const
{
    String text = Text();
    std::string bom, body;
    switch (AEncoding) {
    case TEncoding::Unicode:
        bom = std::string("\xFF\xFE", 2);
        body = EncodeUtf16(text, false);
        break;
    case TEncoding::BigEndianUnicode:
        bom = std::string("\xFE\xFF", 2);
        body = EncodeUtf16(text, true);
        break;
    case TEncoding::UTF8:
        bom = "\xEF\xBB\xBF";
        body = WideToUtf8(text);
        break;
    case TEncoding::Default:
        body = WideToAnsi(text);
        break;
    }
    // The ANSI form has no mark, so its bom stays empty. A single line "A" in UTF-16 takes 8
    // bytes: 2 for the mark and 6 for A, CR and LF.
    const std::string bytes = WriteBOM ? bom + body : body;
    if (!bytes.empty())
        Stream.WriteBuffer(bytes.data(), int32_t(bytes.size()));
}

void TStrings::SaveToFile(const String& FileName) const
{
    SaveToFile(FileName, FEncoding);
}

void TStrings::SaveToFile(const String& FileName, TEncoding AEncoding) const
{
    TFileStream file(FileName, fmCreate);
    SaveToStream(file, AEncoding);
}

// --- TStringList ------------------------------------------------------------------------------------------

String TStringList::Get(int Index) const
{
    CheckIndex(Index);
    return FList[size_t(Index)].FString;
}

void TStringList::Put(int Index, const String& S)
{
    // Free replacement could break the order that Find depends on. PutObject has no such check, as
    // the order rests on the text alone.
    if (FSorted)
        throw EListError(L"Operation not allowed on sorted list");
    CheckIndex(Index);
    Changing();
    FList[size_t(Index)].FString = S;
    Changed();
}

TObject* TStringList::Objects(int Index) const
{
    CheckIndex(Index);
    return FList[size_t(Index)].FObject;
}

void TStringList::PutObject(int Index, TObject* AObject)
{
    CheckIndex(Index);
    Changing();
    FList[size_t(Index)].FObject = AObject;
    Changed();
}

int TStringList::Add(const String& S)
{
    int index = Count();
    // Find sets index even when it fails, so a new line goes straight to its sorted place: adding
    // b to a, c inserts at 1. An unsorted list skips Find and appends at Count.
    if (FSorted && Find(S, index)) {
        if (Duplicates == dupIgnore)
            return index;
        if (Duplicates == dupError)
            throw EListError(L"String list does not allow duplicates");
    }
    InsertItem(index, S, nullptr);
    return index;
}

void TStringList::Insert(int Index, const String& S)
{
    if (FSorted)
        throw EListError(L"Operation not allowed on sorted list");
    // Index may equal Count, which appends; CheckIndex would refuse that.
    if (Index < 0 || Index > Count())
        ListIndexError(Index);
    InsertItem(Index, S, nullptr);
}

// Both callers supply an index from 0 to Count, so none is checked here.
void TStringList::InsertItem(int Index, const String& S, TObject* AObject)
{
    Changing();
    FList.insert(FList.begin() + Index, TStringItem{S, AObject});
    Changed();
}

// Only the pointer to the line's object goes away; the object itself is not destroyed.
void TStringList::Delete(int Index)
{
    CheckIndex(Index);
    Changing();
    FList.erase(FList.begin() + Index);
    Changed();
}

void TStringList::Clear()
{
    // Clearing an empty list raises no change events.
    if (FList.empty())
        return;
    Changing();
    FList.clear();
    Changed();
}

void TStringList::Exchange(int Index1, int Index2)
{
    CheckIndex(Index1);
    CheckIndex(Index2);
    Changing();
    std::swap(FList[size_t(Index1)], FList[size_t(Index2)]);
    Changed();
}

int TStringList::IndexOf(const String& S) const
{
    // The inherited scan still uses this class's CompareStrings, so both ways respect the case
    // setting.
    if (!FSorted)
        return TStrings::IndexOf(S);
    int index;
    return Find(S, index) ? index : -1;
}

// Needs lines ordered by CompareStrings. Lines before lo are below S, those from hi on are not,
// and the loop ends when the two meet. Looking for c in a, c, c, e: mid 2 sets hi to 2, mid 1 sets
// hi to 1, mid 0 sets lo to 1, so Index is 1.
bool TStringList::Find(const String& S, int& Index) const
{
    // The first position whose line is not below S; with duplicates accepted that is the first equal one.
    int lo = 0, hi = Count();
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (CompareStrings(FList[size_t(mid)].FString, S) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    Index = lo;
    return lo < Count() && CompareStrings(FList[size_t(lo)].FString, S) == 0;
}

void TStringList::Sort()
{
    CustomSort([](TStringList& List, int Index1, int Index2) {
        return List.CompareStrings(List.FList[size_t(Index1)].FString, List.FList[size_t(Index2)].FString);
    });
}

void TStringList::CustomSort(const TStringListSortCompare& Compare)
{
    if (Count() < 2)
        return;
    Changing();
    // Sort a permutation so Compare sees the list's own indexes, as its signature promises, then apply it.
    std::vector<int> order(FList.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // Equal lines keep their relative order. FList is untouched until the sort is done, so the
    // indexes given to Compare stay valid. For c, a, b the order becomes 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](int A, int B) { return Compare(*this, A, B) < 0; });
    std::vector<TStringItem> sorted;
    sorted.reserve(FList.size());
    for (int i : order)
        sorted.push_back(std::move(FList[size_t(i)]));
    FList = std::move(sorted);
    Changed();
}

void TStringList::SetSorted(bool Value)
{
    if (FSorted == Value)
        return;
    // The flag is set only after sorting succeeds. Sorting merely reorders, so duplicates already
    // present remain; switching off leaves the lines where they are.
    if (Value)
        Sort();
    FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value)
{
    if (FCaseSensitive == Value)
        return;
    // Must change before Sort, which compares by the new rule. A sorted list left in the old order
    // would mislead Find.
    FCaseSensitive = Value;
    if (FSorted)
        Sort();
}

int TStringList::CompareStrings(const String& S1, const String& S2) const
{
    return FCaseSensitive ? AnsiCompareStr(S1, S2) : AnsiCompareText(S1, S2);
}

void TStringList::SetUpdateState(bool Updating)
{
    if (Updating)
        Changing();
    else
        Changed();
}

// Silent inside a batch, where BeginUpdate has already announced the change. Outside one, each
// edit fires its own pair of events.
void TStringList::Changing()
{
    if (UpdateCount() == 0)
        THandlerEntry::Call(OnChanging, this);
}

void TStringList::Changed()
{
    if (UpdateCount() == 0)
        THandlerEntry::Call(OnChange, this);
}
