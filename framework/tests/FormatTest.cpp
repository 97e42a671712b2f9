/*
 * Checks the text formatting and number parsing functions against tables of exact expected text.
 * Each table row goes through one call, and a mismatch prints the row's format, pattern or value,
 * so a failing row can be found without a test of its own. The Format tables run through
 * FormatCaseText, which uses the invariant settings unless a test passes its own. The parsing test
 * also feeds the output of FormatFloat back in, so both directions must agree on the decimal
 * separator.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "framework/Exceptions.h"
#include "framework/Strings.h"

namespace {

// One row of a table. The pointers own nothing and refer to string literals. Expected holds the
// resulting text or, in the table of bad formats, the exception's message.
struct FormatCase {
    const wchar_t* Fmt;
    std::vector<TVarRec> Args;
    const wchar_t* Expected;
};

// Passes the arguments as pointer and count, so a row without arguments also covers a count of
// zero.
String FormatCaseText(const FormatCase& c, const TFormatSettings& s = TFormatSettings::Invariant())
{
    return FormatArray(c.Fmt, c.Args.data(), c.Args.size(), s);
}

} // namespace

TEST(Format, IntegerAndStringDirectives)
{
    // An indexed directive moves the position for those after it: in "%1:s %0:s %s" the last one
    // follows index 0 and so takes argument 1, giving "b a b". A star takes its width or precision
    // from the arguments before the value. The argument's own size decides how a negative reads
    // unsigned: -1 gives eight F digits, -1LL sixteen.
    const FormatCase cases[] = {
        {L"%s|%d|%u|%x", {L"ab", -5, 7u, 255}, L"ab|-5|7|FF"},
        {L"%.3d|%.3d|%.2d", {7, -7, 123}, L"007|-007|123"},
        {L"%.3u", {5u}, L"005"},
        {L"[%5d][%-5d]", {42, 42}, L"[   42][42   ]"},
        {L"%u|%x", {-1, -1}, L"4294967295|FFFFFFFF"},
        {L"%x", {-1LL}, L"FFFFFFFFFFFFFFFF"},
        {L"%d|%u", {LLONG_MIN, ULLONG_MAX}, L"-9223372036854775808|18446744073709551615"},
        {L"%.8x", {0xABCu}, L"00000ABC"},
        {L"%1:s %0:s %s", {L"a", L"b"}, L"b a b"},
        {L"%*d|%-*s|", {5, 42, 3, L"x"}, L"   42|x  |"},
        {L"%.2s|%.*s", {L"abcdef", 1, L"xyz"}, L"ab|x"},
        {L"%s", {L'x'}, L"x"},
        {L"100%% %S %D", {L"up", 3}, L"100% up 3"},
        {L"Windows Version %d.%d", {6, 1}, L"Windows Version 6.1"},
        {L"%s%.8d", {L"Size", 1234}, L"Size00001234"},
        {L"%p",
         {reinterpret_cast<const void*>(0x1234)},
         sizeof(void*) == 8 ? L"0000000000001234" : L"00001234"},
        {L"no directives", {}, L"no directives"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(FormatCaseText(c), c.Expected) << c.Fmt;
}

TEST(Format, FloatingPointDirectives)
{
    // For %e the precision counts all significant digits, not decimals: -0.00012345 at .3 becomes
    // -1.23E-004. %g leaves fixed notation when the integer part has more digits than the
    // precision (1234.5 at .3) or the value is too small (0.00001, while 0.0001 stays fixed).
    // Rounding comes before grouping, so 999.5 at .0 gains a digit and its comma: 1,000.
    const FormatCase cases[] = {
        {L"%f|%.0f|%.1f", {2.5, 2.5, 0.25}, L"2.50|3|0.3"}, // decimal halves round away from zero
        {L"%.2f|%.2f", {0.125, 1.005}, L"0.13|1.00"},       // 1.005 is stored just below the half
        {L"%.1f|%.0f", {-0.04, -0.4}, L"0.0|0"},            // no negative zero
        {L"%8.3f|%-8.1f|", {3.14159, -2.0}, L"   3.142|-2.0    |"},
        {L"%e", {1234.5}, L"1.23450000000000E+003"},
        {L"%.3e|%.1e", {-0.00012345, 0.0}, L"-1.23E-004|0E+000"},
        // every digit of a double: the stored value's own, correctly rounded, down to the smallest subnormal
        {L"%.17e|%.17e", {0.1, 4.9406564584124654e-324}, L"1.0000000000000001E-001|4.9406564584124654E-324"},
        {L"%g|%g|%g", {0.5, 123456.0, 1e20}, L"0.5|123456|1E020"},
        {L"%g|%g|%.3g", {0.0001, 0.00001, 1234.5}, L"0.0001|1E-005|1.23E003"},
        {L"%n|%.0n|%n", {1234567.891, 999.5, -1000.0}, L"1,234,567.89|1,000|-1,000.00"},
        {L"%m|%m|%.0m", {1234.5, -3.0, 0.4}, L"$1,234.50|($3.00)|$0"},
        {L"%f|%f|%f", {std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL}, L"NAN|INF|-INF"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(FormatCaseText(c), c.Expected) << c.Fmt;
}

TEST(Format, UsesTheSeparatorsAndCurrencyOfItsSettings)
{
    TFormatSettings s;
    s.DecimalSeparator = L',';
    s.ThousandSeparator = L'.';
    s.CurrencyString = L"EUR";
    // With these two values the currency follows the amount after a space, and a negative amount
    // takes a leading minus instead of the parentheses seen with the invariant settings.
    s.CurrencyFormat = 3;
    s.NegCurrFormat = 8;
    // Expected is null because these rows are compared with the literal beside them and the helper
    // never reads that field.
    EXPECT_EQ(FormatCaseText({L"%n|%f|%g", {1234.5, 0.5, 0.25}, nullptr}, s), L"1.234,50|0,50|0,25");
    EXPECT_EQ(FormatCaseText({L"%m|%m", {1234.5, -2.0}, nullptr}, s), L"1.234,50 EUR|-2,00 EUR");
}

TEST(Format, MismatchAndMissingArgumentsRaiseConvertError)
{
    // Two messages are told apart: a directive that is unknown, cut short or given the wrong type,
    // and one whose argument does not exist. Both quote the entire format, not just the directive.
    // An integer is not converted for %f, and index 2 is already past the end of two arguments.
    const FormatCase bad[] = {
        {L"%d", {L"x"}, L"Format '%d' invalid or incompatible with argument"},
        {L"%s", {5}, L"Format '%s' invalid or incompatible with argument"},
        {L"%f", {5}, L"Format '%f' invalid or incompatible with argument"},
        {L"%x", {1.5}, L"Format '%x' invalid or incompatible with argument"},
        {L"%p", {7}, L"Format '%p' invalid or incompatible with argument"},
        {L"%*d", {L"w", 5}, L"Format '%*d' invalid or incompatible with argument"},
        {L"%q", {1}, L"Format '%q' invalid or incompatible with argument"},
        {L"abc %", {}, L"Format 'abc %' invalid or incompatible with argument"},
        {L"%5", {1}, L"Format '%5' invalid or incompatible with argument"},
        {L"%d", {}, L"No argument for format '%d'"},
        {L"%s %s", {L"a"}, L"No argument for format '%s %s'"},
        {L"%2:s", {L"a", L"b"}, L"No argument for format '%2:s'"},
    };
    for (const FormatCase& c : bad) {
        try {
            FormatCaseText(c);
            // Reached only when the call returned normally; the failure is recorded and the loop
            // goes on to the next row.
            ADD_FAILURE() << c.Fmt << L" did not raise";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, c.Expected);
        }
    }
}

TEST(Format, InitializerListFormUsesTheUserSettings)
{
    EXPECT_EQ(Format(L"%s=%d", {String(L"n"), 3}), L"n=3");
    // The separator is read from the user settings, so the expectation holds whatever the
    // machine's locale uses.
    EXPECT_EQ(Format(L"%.2f", {0.5}), String(L"0") + FormatSettings().DecimalSeparator + L"50");
}

TEST(FloatToStr, ShortestTextWithFifteenDigits)
{
    struct Case {
        double Value;
        const wchar_t* Text;
    };
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 is stored slightly above 0.3 but
    // prints as 0.3. Rounding may carry through every digit, as sixteen nines become 1E23. An
    // integer part of fifteen digits still prints in full, while 1e15 needs sixteen and switches
    // to an exponent.
    const Case cases[] = {
        {0, L"0"},
        {1.5, L"1.5"},
        {100, L"100"},
        {-0.1, L"-0.1"},
        {1.0 / 3, L"0.333333333333333"},
        {2.0 / 3, L"0.666666666666667"},
        {123456789012345.0, L"123456789012345"},
        {1e15, L"1E15"},
        {0.0001, L"0.0001"},
        {-2.5e-7, L"-2.5E-7"},
        {0.1 + 0.2, L"0.3"},
        {9.999999999999999e22, L"1E23"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStr(c.Value, TFormatSettings::Invariant()), c.Text) << c.Value;
}

TEST(LocalePictures, BecomeThisLayersLetters)
{
    struct Case {
        const wchar_t *Picture, *Format;
    };
    // Month M becomes m, so minutes must become n to stay distinct. Quoted text moves from single
    // to double quotes, with a doubled apostrophe reduced to one. The era letters gg vanish but
    // the space after them stays, and a bare T is quoted as literal text.
    const Case cases[] = {
        {L"M/d/yyyy", L"m/d/yyyy"},
        {L"dd.MM.yy", L"dd.mm.yy"},
        {L"dddd, MMMM dd, yyyy", L"dddd, mmmm dd, yyyy"},
        {L"h:mm:ss tt", L"h:nn:ss ampm"},
        {L"HH:mm:ss", L"hh:nn:ss"},
        {L"tt h:mm:ss", L"ampm h:nn:ss"},
        {L"d' de 'MMMM' de 'yyyy", L"d\" de \"mmmm\" de \"yyyy"},
        {L"H 'h' mm", L"h \"h\" nn"},
        {L"'it''s' h", L"\"it's\" h"},
        {L"gg yyyy", L" yyyy"},
        {L"yyyy-MM-ddTHH", L"yyyy-mm-dd\"T\"hh"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocaleToFormatPicture(c.Picture), c.Format) << c.Picture;
}

TEST(FormatFloat, PatternSectionsAndPlaces)
{
    const TFormatSettings s = TFormatSettings::Invariant();
    struct Case {
        const wchar_t* Pattern;
        double Value;
        const wchar_t* Text;
    };
    // Sections stand for positive, negative and zero values; without a third, zero uses the first.
    // The section is settled by the rounded value: -0.4 under ",0;(,0)" rounds to zero and prints
    // 0, not (0). A negative section supplies its own sign, so none is added.
    const Case cases[] = {
        {L",0;(,0)", 1234, L"1,234"},
        {L",0;(,0)", -1234, L"(1,234)"},
        {L",0;(,0)", 0, L"0"},
        {L",0;(,0)", 1234567.5, L"1,234,568"},
        {L",0;(,0)", -0.4, L"0"},
        {L"#,##0.00", 1234567.891, L"1,234,567.89"},
        {L"0.00", 1.005, L"1.00"},
        {L"0.0", -1.25, L"-1.3"},
        {L"0.0", -0.04, L"0.0"},
        {L"#.##", 0.5, L".5"},
        {L"0.##", 2, L"2"},
        {L"00000", 42, L"00042"},
        {L"0.00E+00", 1234, L"1.23E+03"},
        {L"0.###E-0", 0.000123456, L"1.235E-4"},
        {L"\"$\"#,##0.00;\"-$\"0.00;\"nothing\"", -5, L"-$5.00"},
        {L"\"$\"#,##0.00;\"-$\"0.00;\"nothing\"", 0, L"nothing"},
        {L"", 1.5, L"1.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(c.Pattern, c.Value, s), c.Text) << c.Pattern << L" " << c.Value;
}

TEST(StrToFloat, ReadsWhatFormatFloatWritesAndRejectsTheRest)
{
    TFormatSettings s = TFormatSettings::Invariant();
    double v = 0;
    const std::pair<const wchar_t*, double> good[] = {{L"1.5", 1.5}, {L" -2 ", -2},  {L"+.25", 0.25},
                                                      {L"3.", 3},    {L"1E3", 1000}, {L"-1.5e-2", -0.015}};
    for (auto [text, value] : good) {
        ASSERT_TRUE(TryStrToFloat(text, v, s)) << text;
        EXPECT_DOUBLE_EQ(v, value) << text;
    }
    // Grouping separators are refused even when they match the settings, as are a lone point, an
    // unfinished exponent, and 1e999, which exceeds the range of a double.
    for (const wchar_t* text : {L"", L"abc", L"1,000", L"1.5x", L"e5", L".", L"1e", L"INF", L"1e999"})
        EXPECT_FALSE(TryStrToFloat(text, v, s)) << text;
    s.DecimalSeparator = L',';
    // 2.125 is exact in binary and fits three decimals, so the round trip loses nothing. With the
    // comma in force, the point in "2.5" is then refused.
    ASSERT_TRUE(TryStrToFloat(FormatFloat(L"0.000", 2.125, s), v, s));
    EXPECT_DOUBLE_EQ(v, 2.125);
    EXPECT_FALSE(TryStrToFloat(L"2.5", v, s));
    try {
        StrToFloat(L"x1");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, L"'x1' is not a valid floating point value");
    }
    EXPECT_EQ(StrToFloatDef(L"?", 7.5), 7.5);
}
