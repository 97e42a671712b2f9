/*
 * Checks the interface texts in English, Russian and German for what the code that shows them
 * depends on. The tables are flat arrays with the languages side by side, so text t in language l
 * stands at t * LangCount + l, with 0 for English, 1 for Russian and 2 for German. Two tests walk
 * all registered tables and compare the columns; the others pin down single texts, dates, plural
 * forms and the lookup of a language by name. The current language is a global, which one test
 * changes and puts back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "service_link/uLang.h"

namespace {

// Labels failure messages only; any index other than 0 and 1 is shown as German.
const wchar_t* LangName(int Lang)
{
    return Lang == 0 ? L"English" : Lang == 1 ? L"Russian" : L"German";
}

// Counts matches that do not overlap, since each search resumes behind the last match. Part must
// not be empty: an empty text matches everywhere without moving on, and the loop would not end.
int CountOf(const String& S, const String& Part)
{
    int n = 0;
    for (size_t at = S.find(Part); at != String::npos; at = S.find(Part, at + Part.size()))
        ++n;
    return n;
}

// A single letter from the Cyrillic block is enough, so a Russian text that keeps "IP" or a
// product name in Latin letters still passes.
bool HasCyrillic(const String& S)
{
    return std::any_of(S.begin(), S.end(), [](wchar_t c) { return c >= 0x0400 && c <= 0x04FF; });
}

int AsciiLetters(const String& S)
{
    // Setting bit 0x20 folds upper case onto lower case: 'A' (0x41) becomes 'a' (0x61). Letters
    // outside ASCII stay above 'z' and are not counted.
    return int(
        std::count_if(S.begin(), S.end(), [](wchar_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }));
}

} // namespace

// A translation may differ in wording but never in what the code that shows it relies on: its presence,
// its placeholders, its line structure and its surrounding blanks.
TEST(LangTables, EveryTextExistsInAllLanguagesWithTheSameShape)
{
    for (const TLangTableInfo& table : AllLangTables()) {
        // A table with one entry too few or too many would shift the columns of the texts behind
        // it, so checking it further makes no sense.
        ASSERT_EQ(table.Texts.size() % LangCount, 0u) << table.Name;
        for (size_t text = 0; text < table.Texts.size() / LangCount; ++text) {
            // Must come before the String is built, because constructing one from a null pointer
            // is undefined.
            ASSERT_NE(table.Texts[text * LangCount], nullptr) << table.Name << " #" << text;
            const String en = table.Texts[text * LangCount];
            for (int lang = 1; lang < LangCount; ++lang) {
                SCOPED_TRACE(std::string(table.Name) + " #" + std::to_string(text));
                const wchar_t* raw = table.Texts[text * LangCount + lang];
                ASSERT_NE(raw, nullptr);
                const String tr = raw;
                EXPECT_EQ(en.empty(), tr.empty()) << LangName(lang);
                EXPECT_EQ(CountOf(en, L"\r\n"), CountOf(tr, L"\r\n")) << LangName(lang);
                // Each "\r\n" contains one "\n", so equal counts mean that no line feed stands
                // alone: "a\r\nb\nc" has two line feeds but one pair and fails.
                EXPECT_EQ(CountOf(en, L"\n"), CountOf(en, L"\r\n"));
                EXPECT_EQ(CountOf(tr, L"\n"), CountOf(tr, L"\r\n")) << LangName(lang) << ": bare line feed";
                EXPECT_EQ(CountOf(tr, L"\r"), CountOf(tr, L"\r\n"))
                    << LangName(lang) << ": bare carriage return";
                // Only the number of each placeholder must agree; a translation may put them in
                // another order.
                for (const wchar_t* ph : {L"%1", L"%2", L"%3", L"%4"})
                    EXPECT_EQ(CountOf(en, ph), CountOf(tr, ph)) << LangName(lang) << " placeholder";
                if (!en.empty()) {
                    // Texts are joined to others as they are, so a blank lost at either end would
                    // run two words together.
                    EXPECT_EQ(en.front() == L' ', tr.front() == L' ') << LangName(lang) << " leading blank";
                    EXPECT_EQ(en.back() == L' ', tr.back() == L' ') << LangName(lang) << " trailing blank";
                }
            }
        }
    }
}

// Catches an English text pasted into the Russian column: every real word needs a Russian rendering.
TEST(LangTables, RussianTextsAreTranslated)
{
    for (const TLangTableInfo& table : AllLangTables()) {
        if (std::string(table.Name) == "LangNames")
            continue; // the language box lists the names in English in every language
        for (size_t text = 0; text < table.Texts.size() / LangCount; ++text) {
            const String en = table.Texts[text * LangCount];
            const String ru = table.Texts[text * LangCount + 1];
            // Shorter texts such as "IP" or a lone unit letter may stay the same in Russian; from
            // three Latin letters on, as in " sec", a Russian rendering is required.
            if (AsciiLetters(en) >= 3) {
                EXPECT_TRUE(HasCyrillic(ru)) << table.Name << " #" << text;
            }
        }
    }
}

TEST(LangTables, MonthTablesFollowTheirLayout)
{
    for (int month = 1; month <= 12; ++month)
        for (int lang = 0; lang < LangCount; ++lang) {
            // Months count from 1 but the rows from 0: March in German is (3 - 1) * 3 + 2 = 8.
            int i = (month - 1) * LangCount + lang;
            // A German day number is an ordinal: it takes a dot.
            EXPECT_EQ(String(MonthDateFormats[i]),
                      String(lang == 2 ? L"%1. " : L"%1 ") + MonthNames[i] + L" %2")
                << i;
        }
    // The loop only compares the two tables with each other and would pass if both had the same
    // wrong order. These entries fix the order of months and languages.
    EXPECT_EQ(String(MonthNames[0]), L"January");
    EXPECT_EQ(String(MonthNames[1]), L"января");
    EXPECT_EQ(String(MonthNames[2]), L"Januar");
    EXPECT_EQ(String(MonthNames[2 * 3 + 2]), L"März");
    EXPECT_EQ(String(MonthNames[11 * 3 + 0]), L"December");
    EXPECT_EQ(String(MonthDateFormats[1]), L"%1 января %2");
}

// A date inside a sentence reads as a native speaker writes it: the Russian month in the genitive and in
// lower case, the German day with its dot.
TEST(LangTables, DatesReadAsInTheirLanguage)
{
    // The day is written without a leading zero, so 1 May 2011 begins with "1" and not "01".
    struct {
        int Year, Month, Day, Lang;
        const wchar_t* Text;
    } cases[] = {
        {2026, 12, 12, 0, L"12 December 2026"},  {2026, 12, 12, 1, L"12 декабря 2026"},
        {2026, 12, 12, 2, L"12. Dezember 2026"}, {2011, 3, 14, 0, L"14 March 2011"},
        {2011, 3, 14, 1, L"14 марта 2011"},      {2011, 3, 14, 2, L"14. März 2011"},
        {2011, 5, 1, 1, L"1 мая 2011"},          {2011, 5, 1, 2, L"1. Mai 2011"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LangDateText(c.Year, c.Month, c.Day, c.Lang), c.Text) << c.Lang << " " << c.Month;
}

TEST(LangTables, CountsTakeThePluralFormOfTheirLanguage)
{
    // English and German use the singular for 1 only. Russian goes by the last digits: 1, 21 and
    // 101 take the singular, 3 and 24 the form for two to four, and 0 and 5 the general plural.
    // Numbers ending in 11 to 14 take the general plural too, hence the rows for 11, 12 and 111.
    struct {
        int64_t N;
        int Noun, Lang;
        const wchar_t* Text;
    } cases[] = {
        {1, CountApplications, 0, L"1 application"},
        {0, CountApplications, 0, L"0 applications"},
        {2, CountIps, 0, L"2 ips"},
        {1, CountIps, 0, L"1 ip"},
        {11, CountRequests, 0, L"11 requests"},
        {1, CountRequests, 0, L"1 request"},
        {1, CountApplications, 1, L"1 приложение"},
        {21, CountApplications, 1, L"21 приложение"},
        {11, CountApplications, 1, L"11 приложений"},
        {3, CountIps, 1, L"3 IP-адреса"},
        {24, CountRequests, 1, L"24 запроса"},
        {12, CountRequests, 1, L"12 запросов"},
        {5, CountIps, 1, L"5 IP-адресов"},
        {0, CountRequests, 1, L"0 запросов"},
        {111, CountIps, 1, L"111 IP-адресов"},
        {101, CountIps, 1, L"101 IP-адрес"},
        {1, CountApplications, 2, L"1 Anwendung"},
        {2, CountApplications, 2, L"2 Anwendungen"},
        {1, CountRequests, 2, L"1 Anfrage"},
        {7, CountIps, 2, L"7 IPs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountText(c.N, c.Noun, c.Lang), c.Text);
}

// Texts the other modules compare, draw line by line or take apart must stand exactly as given.
TEST(LangTables, FixedTextsStandWordForWord)
{
    // Compared character by character, including spelling and stray blanks such as the one before
    // the line break in the German text. Anyone who edits a wording has to change it here as well.
    EXPECT_EQ(String(LangAccessMsg[0]), L"Application installed to your computer is trying to connect\r\n"
                                        L"to the following IP address. Allow or block this application?");
    EXPECT_EQ(String(LangAccessMsg[1]),
              L"Приложение пытается установить соединение\r\n"
              L"со следующим IP-адресом. Разрешить или блокировать это приложение?");
    EXPECT_EQ(String(LangAccessMsg[2]), L"Die Anlage, die auf Ihrem Computer installiert ist, versucht in "
                                        L"Verbindung \r\nmit der nächsten IP Adresse treten. Erlauben oder "
                                        L"blocken diese Anlage?");
    EXPECT_EQ(String(LangAccessMsg[3]), L"Application installed to your computeri is trying to receive a "
                                        L"connection\r\nfrom the internet. Allow or block this application?");
    // The literal is split because a \x escape takes in every hexadecimal digit that follows.
    // Unsplit, the "b" of "bit" would become part of the character code.
    EXPECT_EQ(String(LangHintHeads[3]), L"Traffic, \x041A"
                                        L"bit");
    // Four units in three languages each, in table order. The blanks belong to the texts: days,
    // hours and minutes have one on both sides, seconds only in front.
    const wchar_t* units[] = {L" day ", L" дн. ", L" tag ", L" h ",  L" ч ",  L" stu ",
                              L" min ", L" мин ", L" min ", L" sec", L" сек", L" sek"};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(String(LangTimeUnits[i]), units[i]) << i;
    EXPECT_EQ(String(LangUpdateTexts[1 * 3 + 1]), L"Новая версия %1");
    EXPECT_EQ(String(LangUpdateTexts[1 * 3 + 2]), L"Neue Version %1");
    EXPECT_EQ(String(LangModeTexts[3 * 3]),
              L"Permission is needed at each attempt to\r\nconnect to the network\r\n");
    EXPECT_EQ(String(LangTrustFilterTexts[0]), L"Allow\r\nonly trusted");
    EXPECT_EQ(String(LangTrayMenuTexts[10 * 3 + 1]), L"-");
    EXPECT_EQ(String(LangStartServiceMsg[0]),
              L"To start the interface need to restart the service ZorvaneFirewallSvc");
}

TEST(LangTables, LangStrReadsTheCurrentLanguage)
{
    // LangIndex is shared by the whole process, so the old value is restored for the tests that
    // follow. The checks in between use EXPECT, which carries on after a failure and so always
    // reaches the restoring line.
    int saved = LangIndex;
    LangIndex = 2;
    EXPECT_EQ(LangStr(LangNetworkTexts, 5), L"Ordner");
    EXPECT_EQ(LangStr(LangNames), L"German");
    LangIndex = 1;
    EXPECT_EQ(LangStr(LangRuleDlgTexts, 26), L"Удалить");
    LangIndex = saved;
}

TEST(LanguageIndexByName, MatchesNamesIgnoringCaseAndFallsBackToEnglish)
{
    // Case is ignored but blanks are not trimmed: "GERMAN" gives 2, while "German " with a
    // trailing blank is an unknown name and falls back to 0, as do "french" and the empty name.
    struct {
        const wchar_t* Name;
        int Index;
    } cases[] = {{L"English", 0}, {L"Russian", 1}, {L"German", 2}, {L"GERMAN", 2},
                 {L"russian", 1}, {L"french", 0},  {L"", 0},       {L"German ", 0}};
    for (auto& c : cases)
        EXPECT_EQ(LanguageIndexByName(c.Name), c.Index) << std::wstring(c.Name).size();
}
