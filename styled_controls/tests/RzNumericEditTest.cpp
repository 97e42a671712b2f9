// The numeric edit's reading, writing, range check and key filter, on a hidden host.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "framework/Exceptions.h"
#include "framework/tests/HiddenHost.h"
#include "styled_controls/RzEdit.h"

namespace {

struct THost : THiddenHost {
    TRzNumericEdit* Add()
    {
        // The window handle is created at once because tests read the window's style and send it
        // selection messages.
        auto* e = new TRzNumericEdit(nullptr);
        e->SetParent(&Host);
        e->HandleNeeded();
        return e;
    }
};

} // namespace

TEST(RzNumericEdit, NewEditShowsZeroRightAligned)
{
    THost host;
    TRzNumericEdit* e = host.Add();
    EXPECT_EQ(e->Text(), L"0");
    EXPECT_EQ(e->Value(), 0);
    EXPECT_EQ(e->Alignment(), taRightJustify);
    // Reads the style from the real window, which shows that the alignment got as far as the
    // native control and is not just a stored property.
    EXPECT_TRUE(GetWindowLongW(e->Handle(), GWL_STYLE) & ES_RIGHT);
    EXPECT_EQ(e->Width(), 65);
    EXPECT_EQ(e->Height(), 21);
}

TEST(RzNumericEdit, ParseTextReadsSignsParenthesesSeparatorsAndExponents)
{
    // Characters that do not fit are mostly skipped, not treated as errors: without exponents
    // "1e5" loses its e and reads as 15. An inner minus depends on the mode, so "12-3" is 0
    // without exponents and 123 with them. Parentheses negate "(12)", but the unclosed "(12" stays
    // positive.
    struct Case {
        const wchar_t* Text;
        bool Scientific;
        long double Want;
    } cases[] = {
        {L"1,234", true, 1234},   {L"(1,234)", true, -1234}, {L"1E+5", true, 100000},
        {L"12-3", false, 0},      {L"12-3", true, 123},      {L"(12)", true, -12},
        {L"(12", true, 12},       {L"  -7 \t", true, -7},    {L"2.5E-3", true, 0.0025L},
        {L"", true, 0},           {L"abc", true, 0},         {L"+42", true, 42},
        {L"-1.5e2", true, -150},  {L"1e5", false, 15},       {L"(1)2)", true, 12},
        {L"$ 3.25", true, 3.25L},
    };
    THost host;
    TRzNumericEdit* e = host.Add();
    for (const Case& c : cases) {
        e->SetAllowScientificNotation(c.Scientific);
        e->SetText(c.Text);
        // The tolerance is needed because values such as 0.0025 have no exact binary form.
        EXPECT_NEAR(double(e->ParseText()), double(c.Want), 1e-12)
            << WideToUtf8(c.Text) << " sci " << c.Scientific;
    }
}

TEST(RzNumericEdit, FormatValueWritesThePatternAndOnlyTextThatReadsBack)
{
    // The formatted text has to survive being parsed again, so a pattern is given up when its
    // output would read as another number. Quoted text without digits, as in x5x, does no harm and
    // stays.
    struct Case {
        const wchar_t* Format;
        bool Scientific;
        double Value;
        const wchar_t* Want;
    } cases[] = {
        {L",0;(,0)", true, 1234, L"1,234"},
        {L",0;(,0)", true, -1234, L"(1,234)"},
        {L",0;(,0)", true, 0, L"0"},
        {L",0;(,0)", true, 99999, L"99,999"},
        {L"0.00", true, 2.5, L"2.50"},
        {L"0.00E+00", true, 1234, L"1.23E+03"},
        // Without exponents the edit would read 1.23E+03 as 1.2303: plain digits instead.
        {L"0.00E+00", false, 1234, L"1234"},
        // Digits in quoted text would join the number.
        {L"\"No. \"0", true, 5, L"5"},
        {L"\"x\"0\"x\"", true, 5, L"x5x"},
    };
    THost host;
    TRzNumericEdit* e = host.Add();
    for (const Case& c : cases) {
        e->SetAllowScientificNotation(c.Scientific);
        e->SetDisplayFormat(c.Format);
        EXPECT_EQ(e->FormatValue(c.Value), c.Want) << WideToUtf8(c.Format) << " " << c.Value;
    }
    // Whatever the pattern, a value shown is a value read.
    for (const wchar_t* format :
         {L",0;(,0)", L"0.###", L"#,##0.00;-#,##0.00;\"zero\"", L"0.0E+0", L"\"1\"0"}) {
        for (bool sci : {true, false}) {
            e->SetAllowScientificNotation(sci);
            // Integer mode would round 1234.5 and -0.125, so it is kept off for this loop.
            e->SetIntegersOnly(false);
            e->SetDisplayFormat(format);
            for (double v : {0.0, 1.0, -2.0, 1234.5, -0.125, 1e7}) {
                String shown = e->FormatValue(v);
                e->SetText(shown);
                // The texts are compared, not the numbers, because a pattern may drop decimals:
                // under the integer pattern 1234.5 cannot come back whole, but what is shown must
                // format to itself again.
                EXPECT_EQ(e->FormatValue(e->ParseText()), shown)
                    << WideToUtf8(format) << " sci " << sci << " " << v;
            }
        }
    }
}

TEST(RzNumericEdit, CheckValueCorrectsIntoTheRangeUnlessTheHandlerRefuses)
{
    // Equal bounds mean no range unless CheckRange is set: with 0 and 0 the value 99999 passes,
    // while 7 and 7 with the flag pins every input to 7. In the refusing rows 300 stays as entered
    // and is reported as exceeded, and 255 is within range, so the handler has nothing to refuse.
    struct Case {
        long double Min, Max;
        bool CheckRange, Refuse;
        long double In, Want;
        bool Exceeded;
    } cases[] = {
        {0, 255, false, false, -5, 0, false},  {0, 255, false, false, 300, 255, false},
        {0, 255, false, false, 17, 17, false}, {0, 0, false, false, 99999, 99999, false},
        {7, 7, true, false, 1, 7, false},      {7, 7, true, false, 100, 7, false},
        {0, 255, false, true, 300, 300, true}, {0, 255, false, true, 255, 255, false},
    };
    THost host;
    for (const Case& c : cases) {
        TRzNumericEdit* e = host.Add();
        e->SetMax(c.Max);
        e->SetMin(c.Min);
        e->SetCheckRange(c.CheckRange);
        int calls = 0;
        e->OnRangeError = [&](TObject*, Extended Entered, Extended Adjusted, bool& AutoCorrect) {
            ++calls;
            EXPECT_EQ(Entered, c.In);
            // The last parameter is the handler's answer: false keeps the entered value and makes
            // CheckValue report it as exceeded.
            AutoCorrect = !c.Refuse;
        };
        bool exceeded = false;
        EXPECT_EQ(e->CheckValue(exceeded, c.In), c.Want) << double(c.In);
        EXPECT_EQ(exceeded, c.Exceeded);
        // The handler runs once for a value outside the range and not at all otherwise. A refused
        // 300 comes back unchanged, so equality alone would wrongly expect no call; the Exceeded
        // column covers that row.
        EXPECT_EQ(calls, c.In == c.Want && !c.Exceeded ? 0 : 1);
        EXPECT_EQ(e->FieldValue(), c.Want);
        // A change is judged by the resulting value: -5 is corrected to 0, which the new edit
        // already held, so it stays unmodified.
        EXPECT_EQ(e->Modified(), c.Want != 0) << "the value before the check was 0";
    }
}

TEST(RzNumericEdit, NumbersBeyondADoubleAreRangeErrorsNeverZeros)
{
    THost host;
    TRzNumericEdit* e = host.Add();
    e->SetMax(255);
    e->SetMin(0);
    int calls = 0;
    e->OnRangeError = [&](TObject*, Extended, Extended Adjusted, bool&) {
        ++calls;
        EXPECT_EQ(Adjusted, 255);
    };
    // 400 nines read as the huge number they are, and leaving corrects them to Max.
    e->SetText(String(400, L'9'));
    // Four hundred nines are just under 1e400, far past the largest double of about 1.8e308, so
    // the value must stay in the wider type all the way.
    EXPECT_GT(e->Value(), 1e399L);
    bool exceeded = false;
    EXPECT_EQ(e->CheckValue(exceeded, e->Value()), 255);
    EXPECT_EQ(calls, 1);

    // Without a range, a calculator's 1e400 shows as text that reads back as itself.
    TRzNumericEdit* free = host.Add();
    free->SetValue(1e400L);
    EXPECT_EQ(free->Text(), L"1E+400");
    EXPECT_EQ(free->Value(), 1e400L);
    free->SetValue(-2.5e310L);
    EXPECT_EQ(free->Text(), L"-2.5E+310");
    // IntValue of a number no 64-bit integer holds stops at that range's nearer end.
    for (auto [in, want] : {std::pair{1e20L, INT64_MAX},
                            {-1e20L, INT64_MIN},
                            {1e4932L, INT64_MAX},
                            {-4e15L, -4000000000000000LL}}) {
        // The 64-bit limit is about 9.2e18, so 1e20 and 1e4932 stop at the ends, while -4e15 fits
        // and converts exactly.
        free->SetValue(in);
        EXPECT_EQ(free->IntValue(), want) << double(in);
    }
}

TEST(RzNumericEdit, NoRoadLeavesAValueOrTextThatIsNoFiniteNumber)
{
    const Extended inf = HUGE_VALL, nan = std::numeric_limits<Extended>::quiet_NaN();
    // The largest magnitude the edit keeps. Ten times this overflows the extended type to
    // infinity, which the third input below uses.
    const Extended largest = 1e4932L;
    THost host;
    // The first pass has no range, so overflow ends at plus or minus the largest value; the second
    // has 10 to 255, so it ends at the nearer bound.
    for (bool ranged : {false, true}) {
        TRzNumericEdit* e = host.Add();
        if (ranged) {
            e->SetMax(255);
            e->SetMin(10);
        }
        // What leaving the field makes of the edit: the value it then holds, and the text that shows it.
        auto leave = [&] {
            // CM_EXIT is what the edit receives when focus leaves it, and it triggers the range
            // correction.
            e->Perform(CM_EXIT);
            return e->Value();
        };
        // The value must be finite even before the field is left, and must match both on leaving
        // and on a second read. The letter search rejects INF and NAN in the text but lets the E
        // of an exponent through.
        auto check = [&](const std::string& What, Extended Want) {
            Extended v = e->Value();
            EXPECT_TRUE(std::isfinite(v)) << What;
            EXPECT_EQ(leave(), Want) << What << (ranged ? " ranged" : "");
            EXPECT_EQ(e->Value(), Want) << What << " reads back as it shows: " << WideToUtf8(e->Text());
            EXPECT_EQ(e->Text().find_first_of(L"INAina"), String::npos)
                << What << ": " << WideToUtf8(e->Text());
        };
        for (auto [in, free, range] :
             {std::tuple{inf, largest, 255.0L}, {-inf, -largest, 10.0L}, {largest * 10, largest, 255.0L}}) {
            e->SetValue(in);
            check("SetValue " + std::to_string(double(in)), ranged ? range : free);
        }
        // A known value goes in first, so that the check after the refused NaN can tell that
        // nothing was overwritten.
        e->SetValue(42);
        if (ranged) {
            e->SetValue(nan);
            // NaN is not nearer to either bound; with a range it becomes the minimum.
            check("SetValue NaN", 10);
        } else {
            EXPECT_THROW(e->SetValue(nan), EConvertError) << "NaN has nowhere to go without a range";
            EXPECT_EQ(e->Value(), 42) << "a refused value leaves the edit as it was";
        }
        // Texts that name no number read as 0, as any other text that is none; a number past the type reads
        // as the largest value kept.
        struct Case {
            const wchar_t* Text;
            Extended Free, Range;
        } cases[] = {{L"INF", 0, 10},
                     {L"-INF", 0, 10},
                     {L"(INF)", 0, 10},
                     {L"nan", 0, 10},
                     {L" NAN ", 0, 10},
                     {L"Infinity", 0, 10},
                     {L"1E+99999", largest, 255},
                     {L"-1E+99999", -largest, 10}};
        // Words such as INF read as 0, which the range then lifts to 10, whereas 1E+99999 is a
        // real number too big for the type and goes to the upper end.
        for (const Case& c : cases) {
            e->SetText(c.Text);
            check(WideToUtf8(c.Text), ranged ? c.Range : c.Free);
        }
        e->SetAllowBlank(true);
        e->SetBlankValue(nan);
        e->SetText(L"");
        EXPECT_TRUE(std::isfinite(e->Value())) << "a blank value that is no number";
        e->SetAllowBlank(false);
    }
}

TEST(RzNumericEdit, ValueRangeAndRoundingProperties)
{
    THost host;
    TRzNumericEdit* e = host.Add();
    int changes = 0;
    e->OnChange = [&](TObject*) { ++changes; };
    e->SetValue(1234);
    EXPECT_EQ(e->Text(), L"1,234");
    // The first SetValue did change the text, so the counter is cleared to see only the effect of
    // repeating it.
    changes = 0;
    e->SetValue(1234);
    EXPECT_EQ(changes, 0) << "the value already shown is not written again";

    e->SetText(L"");
    e->SetMax(255);
    e->SetMin(10);
    // Reading Value has a side effect here: blanks are not allowed yet, so the empty text is
    // replaced by the minimum.
    EXPECT_EQ(e->Value(), 10) << "an empty edit shows the lowest value when read";
    EXPECT_EQ(e->Text(), L"10");
    e->SetAllowBlank(true);
    e->SetBlankValue(-1);
    e->SetText(L"");
    // Once blanks are allowed, the blank value is returned as it is, although -1 lies below the
    // minimum of 10, and the text stays empty.
    EXPECT_EQ(e->Value(), -1);
    EXPECT_EQ(e->Text(), L"");

    // The bound set last wins and drags the other along: 300 lifts the maximum from 255, then 3
    // pulls the minimum down from 300.
    e->SetMin(300);
    EXPECT_EQ(e->Max(), 300) << "a minimum above the maximum lifts it";
    e->SetMax(3);
    EXPECT_EQ(e->Min(), 3) << "a maximum below the minimum lowers it";

    e->SetIntegersOnly(false);
    e->SetDisplayFormat(L"0.0");
    for (auto [in, want] : {std::pair{2.5, 2LL}, {3.5, 4LL}, {-2.5, -2LL}, {7.4, 7LL}}) {
        // The previous round left integer mode on, which would round the next input before
        // IntValue could be tested on it.
        e->SetIntegersOnly(false);
        e->SetValue(in);
        EXPECT_EQ(e->IntValue(), want) << in;
        e->SetIntegersOnly(true);
        // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4, and -2.5 gives -2. The
        // property switch and IntValue must agree on this.
        EXPECT_EQ(e->Value(), want) << "switching to integers rounds halves to even: " << in;
    }
}

TEST(RzNumericEdit, KeyFilterFollowsTextAndSelection)
{
    struct Case {
        bool IntegersOnly;
        const wchar_t* Text;
        // The selection matters because a typed key replaces it: in "1.5" with the first two
        // characters selected the separator is about to vanish, so a new one is allowed.
        int SelStart, SelLength;
        wchar_t Key;
        bool Valid;
    } cases[] = {
        {true, L"12", 2, 0, L'5', true},
        {true, L"12", 2, 0, L'a', false},
        {true, L"12", 2, 0, L'.', false},   // no decimals in an integer edit
        {true, L"12", 0, 0, L'+', true},    // a sign at the start of unsigned text
        {true, L"12", 1, 0, L'-', false},   // nowhere else
        {true, L"-5", 0, 0, L'+', false},   // never a second sign
        {true, L"-5", 0, 0, L'3', false},   // nothing in front of a sign
        {true, L"-5", 0, 2, L'+', true},    // the whole text selected takes any sign
        {true, L"-5", 0, 1, L'-', true},    // a selection from 0 that holds the sign
        {true, L"12", 2, 0, L'\b', true},   // control characters pass
        {true, L"12", 2, 0, L'\r', false},  // except Enter
        {false, L"1.5", 3, 0, L'.', false}, // a second separator
        {false, L"1.5", 0, 2, L'.', true},  // unless the selection holds the first
        {false, L"1.5", 2, 1, L'.', false},
        {false, L"15", 2, 0, L'.', true},
        {false, L"15", 2, 0, L'E', true},
        {false, L"15", 1, 0, L'-', true}, // signs anywhere without IntegersOnly
        {false, L"15", 2, 0, wchar_t(0x0661), false},
    };
    THost host;
    TRzNumericEdit* e = host.Add();
    for (const Case& c : cases) {
        // The mode is set before the text, since switching to integers rounds the value held and
        // could rewrite the text under test.
        e->SetIntegersOnly(c.IntegersOnly);
        e->SetText(c.Text);
        // EM_SETSEL takes a start and an end, not a length, hence the sum. It follows SetText
        // because replacing the text resets the selection.
        SendMessageW(e->Handle(), EM_SETSEL, WPARAM(c.SelStart), LPARAM(c.SelStart + c.SelLength));
        // The filter is asked directly and no key is sent, so the text and selection stay as the
        // row describes them.
        EXPECT_EQ(e->IsValidChar(c.Key), c.Valid)
            << WideToUtf8(c.Text) << " [" << c.SelStart << "," << c.SelLength << "] key " << int(c.Key);
    }
}
