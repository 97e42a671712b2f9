// Tests of the skin engine's utility routines: the options-text reader, words, paths and rectangles.

#include <gtest/gtest.h>

#include "framework/TypInfo.h"
#include "skin/engine/acntUtils.h"

namespace {

// Runs the utility routines on small fixed inputs and checks exact results, mostly at the edges:
// missing names, malformed numbers, empty strings, reversed bounds. The options tests pass their
// lines through Parse into a TSections, whose list has one entry per section with that section's
// lines as a TStringList in the entry's object; the string and integer readers then search it. The
// destructor hands the list to FreeIniSections, so each test releases its sections even when an
// ASSERT leaves early. The property test must register its properties before it can reach them by
// name.
struct TSections {
    TStringList List;
    ~TSections() { FreeIniSections(List); }
};

// The line list dies when this returns, so the sections in S have to hold their own copies of the
// text.
void Parse(TSections& S, std::initializer_list<const wchar_t*> Lines)
{
    TStringList lines;
    for (auto* l : Lines)
        lines.Add(l);
    ParseIniSections(lines, S.List);
}

} // namespace

TEST(acntUtils, IniSectionsDropCommentsBlankLinesAndLinesBeforeTheFirstSection)
{
    TSections s;
    Parse(s, {L"x=1", L"[A]", L"; c", L"k=v", L"", L"[B]", L"k=w"});
    ASSERT_EQ(s.List.Count(), 2);
    EXPECT_EQ(s.List[0], L"A");
    EXPECT_EQ(static_cast<TStringList*>(s.List.Objects(0))->Text(), L"k=v\r\n");
    EXPECT_EQ(static_cast<TStringList*>(s.List.Objects(1))->Text(), L"k=w\r\n");
    EXPECT_EQ(ReadIniString(s.List, L"a", L"K", L"-"), L"v") << "section and name ignore case";
    EXPECT_EQ(ReadIniString(s.List, L"C", L"k", L"-"), L"-");
    // x=1 stood before [A], so it belongs to no section and the default comes back.
    EXPECT_EQ(ReadIniString(s.List, L"A", L"x", L"-"), L"-");
}

TEST(acntUtils, IniIntegersTakeDecimalAndBothHexForms)
{
    TSections s;
    // The default of -1 marks a rejected value. One stray character spoils the whole number (12a),
    // and a prefix without digits (0x) is no number either; -7 differs from the default, so a
    // parsed negative can't pass for a failure.
    Parse(s, {L"[S]", L"a=0x1F", L"b=0X1f", L"c=$10", L"d=12a", L"e=-7", L"f=", L"g=0x"});
    EXPECT_EQ(ReadIniInteger(s.List, L"S", L"a", -1), 31);
    EXPECT_EQ(ReadIniInteger(s.List, L"S", L"b", -1), 31);
    EXPECT_EQ(ReadIniInteger(s.List, L"S", L"c", -1), 16);
    EXPECT_EQ(ReadIniInteger(s.List, L"S", L"d", -1), -1);
    EXPECT_EQ(ReadIniInteger(s.List, L"S", L"e", -1), -7);
    EXPECT_EQ(ReadIniInteger(s.List, L"S", L"f", -1), -1);
    EXPECT_EQ(ReadIniInteger(s.List, L"S", L"g", -1), -1);
    EXPECT_EQ(ReadIniInteger(s.List, L"S", L"missing", 9), 9);
}

TEST(acntUtils, Words)
{
    TacCharSet semi{';'};
    // Positions count from 1 and runs of delimiters are skipped: in ;;ab;cd the second word starts
    // at the sixth character. That leaves 0 free to mean that there is no such word.
    EXPECT_EQ(WordStartPos(2, L";;ab;cd", semi), 6);
    EXPECT_EQ(WordStartPos(3, L";;ab;cd", semi), 0);
    EXPECT_EQ(CountWords(L";;", semi), 0);
    EXPECT_EQ(CountWords(L"a;;b;", semi), 2);
    EXPECT_EQ(ExtractWordAnsi(3, "a;b", semi), "");
    EXPECT_EQ(ExtractWordAnsi(2, "a;bc;d", semi), "bc");
    EXPECT_EQ(CountWordsAnsi("1;2;3;4;5", semi), 5);
    // Wide characters up to 0x44F are tested by their low byte: U+0420 counts as a space.
    TacCharSet space{' '};
    EXPECT_EQ(CountWords(L"a\u0420b", space), 2);
    // U+0520 also has the low byte 0x20, but it lies above 0x44F and so stays part of the word.
    EXPECT_EQ(CountWords(L"a\u0520b", space), 1);
}

TEST(acntUtils, StringsAndPaths)
{
    EXPECT_EQ(RemoveChar(L"a-b--c", L'-'), L"abc");
    EXPECT_EQ(ReplaceAll(L"aXbXXc", L"X", L"yy"), L"ayybyyyyc");
    EXPECT_EQ(ReplaceAll(L"abc", L"", L"z"), L"abc");
    // Replaced text is not scanned again: the first two letters become one a, the third stays,
    // giving aa. A rescan would shrink it to a.
    EXPECT_EQ(ReplaceAll(L"aaa", L"aa", L"a"), L"aa");
    // A lone drive letter gets its colon too, a trailing slash is replaced and not doubled, and an
    // empty path stays empty so that it doesn't turn into the root.
    EXPECT_EQ(EnsureTrailingBackslash(L"C"), L"C:\\");
    EXPECT_EQ(EnsureTrailingBackslash(L"C:/dir/"), L"C:/dir\\");
    EXPECT_EQ(EnsureTrailingBackslash(L""), L"");
    EXPECT_EQ(EnsureTrailingBackslash(L"c:\\x\\"), L"c:\\x\\");
    EXPECT_EQ(EnsureTrailingBackslash(L"c:\\x"), L"c:\\x\\");
    EXPECT_EQ(AppFolder().back(), L'\\');
    EXPECT_EQ(GetFileIcon(L"c:\\no\\such\\file.txt", 0), nullptr);
}

TEST(acntUtils, NumbersAndRectangles)
{
    // The bounds may come in either order.
    EXPECT_TRUE(IsBetween(5, 10, 1));
    EXPECT_FALSE(IsBetween(11, 1, 10));
    EXPECT_EQ(ClampToByte(-3), 0);
    EXPECT_EQ(ClampToByte(300), 255);
    // 2 - 5 gives -3; the true flag raises a negative width to 0.
    EXPECT_EQ(GetRectWidth(RECT{5, 0, 2, 0}, true), 0);
    EXPECT_EQ(GetRectWidth(RECT{5, 0, 2, 0}), -3);
    EXPECT_FALSE(RectsIntersect(RECT{0, 0, 10, 10}, RECT{10, 0, 20, 10})) << "touching at an edge";
    EXPECT_TRUE(RectsIntersect(RECT{0, 0, 10, 10}, RECT{9, 9, 20, 20}));
    EXPECT_FALSE(RectsIntersect(RECT{0, 0, 10, 10}, RECT{5, 5, 5, 8})) << "an empty second rect";
    TCacheInfo ci;
    TBitmap bmp;
    MakeCacheInfo(&bmp, 3, 4, ci);
    EXPECT_TRUE(ci.Ready);
    EXPECT_EQ(ci.X, 3);
    EXPECT_EQ(ci.FillColor, 0xFF00FF);
}

TEST(acntUtils, ControlReadiness)
{
    EXPECT_FALSE(ControlIsReady(nullptr));
    TWinControl host(nullptr);
    host.SetVisible(false);
    auto* g = new TGraphicControl(nullptr);
    EXPECT_FALSE(ControlIsReady(g)) << "no parent";
    g->SetParent(&host);
    // A windowless control needs just a parent here, even one that is hidden and has no handle
    // yet. A windowed control, below, must also have its own handle.
    EXPECT_TRUE(ControlIsReady(g));
    auto* w = new TWinControl(nullptr);
    w->SetParent(&host);
    EXPECT_FALSE(ControlIsReady(w)) << "no window yet";
    host.HandleNeeded();
    w->HandleNeeded();
    EXPECT_TRUE(ControlIsReady(w));
    // The handle and the object still exist at this point; the destroying state alone makes the
    // control not ready.
    w->Destroying();
    EXPECT_FALSE(ControlIsReady(w));
}

namespace {
class TPropHolder : public TComponent {
public:
    using TComponent::TComponent;
    int64_t Opts = 0b101;
    int64_t Level = 3;
};
} // namespace

TEST(acntUtils, PropertiesByName)
{
    // A static initialiser runs once per process, so repeating the test doesn't register the
    // properties twice.
    static bool registered = [] {
        // The order of the names sets the bit numbers: opA is bit 0, opB bit 1, opC bit 2. The
        // starting value 0b101 therefore holds opA and opC.
        RegisterOrdProperty<TPropHolder>(
            L"Opts", tkSet, [](TPropHolder* P) { return P->Opts; },
            [](TPropHolder* P, int64_t V) { P->Opts = V; }, {L"opA", L"opB", L"opC"});
        RegisterOrdProperty<TPropHolder>(
            L"Level", tkInteger, [](TPropHolder* P) { return P->Level; },
            [](TPropHolder* P, int64_t V) { P->Level = V; });
        return true;
    }();
    ASSERT_TRUE(registered);
    TPropHolder h(nullptr);
    TComponent other(nullptr);
    EXPECT_TRUE(PropertyExists(&h, L"Opts"));
    EXPECT_FALSE(PropertyExists(&other, L"Opts"));
    EXPECT_EQ(ReadOrdProperty(&h, L"Level"), 3);
    // An object without the property reads as -1, which can't be told from a stored -1;
    // PropertyExists settles the difference.
    EXPECT_EQ(ReadOrdProperty(&other, L"Level"), -1);
    WriteOrdProperty(&h, L"Level", 8);
    EXPECT_EQ(h.Level, 8);
    WriteOrdProperty(&other, L"Level", 8); // nothing happens
    EXPECT_TRUE(SetPropertyContains(&h, L"Opts", L"opC"));
    EXPECT_FALSE(SetPropertyContains(&h, L"Opts", L"opB"));
    EXPECT_FALSE(SetPropertyContains(&h, L"Opts", L"opc")) << "element names compare exactly";
    // Each change touches one bit and builds on the last: 101 gains bit 1 to give 111, loses bit 0
    // to give 110, then loses bit 2 to give 010.
    ChangeSetProperty(&h, L"Opts", L"opB", true);
    EXPECT_EQ(h.Opts, 0b111);
    ChangeSetProperty(&h, L"Opts", L"opA", false);
    EXPECT_EQ(h.Opts, 0b110);
    ChangeSetProperty(&h, L"Opts", L"opC", false);
    EXPECT_EQ(h.Opts, 0b010);
    EXPECT_EQ(ReadObjectProperty(&h, L"Opts"), nullptr);
}
