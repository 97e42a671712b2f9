#pragma once
// Every text the interface shows, in English, Russian and German. There is no lookup by identifier: the
// forms read the tables directly with the current language index, so the layout of each group (text
// number × LangCount + language) is part of the interface and is listed beside each table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "framework/Strings.h"

constexpr int LangCount = 3; // 0 English, 1 Russian, 2 German

using TLangText = std::array<const wchar_t*, LangCount>;
template <std::size_t N> using TLangGroup = std::array<const wchar_t*, N * LangCount>;

extern int LangIndex;      // current language, 0 at start
extern bool LangIsEnglish; // the chosen language is English
constexpr const wchar_t* DefaultLangName = L"english";
extern const TLangText
    LangNames; // "English", "Russian", "German": items of the language box, stored as "lang"

// Index of the first entry of LangNames equal to Name ignoring case; the English entry when none is.
int LanguageIndexByName(const String& Name);

// The current language's element of a text, or of text number Text of a group.
inline String LangStr(const TLangText& T)
{
    return T[LangIndex];
}
template <std::size_t Size> String LangStr(const std::array<const wchar_t*, Size>& Group, int Text)
{
    static_assert(Size % LangCount == 0);
    return Group[std::size_t(Text) * LangCount + LangIndex];
}

// Month names (Russian in the genitive, lower case as inside a date) and the "%1 <month> %2" day/year
// patterns ("%1. <Monat> %2" in German), (month - 1) × 3 + language.
extern const TLangGroup<12> MonthNames;
extern const TLangGroup<12> MonthDateFormats;

// "14 March 2011" in language Lang: English as MonthDateFormats gives it, Russian and German through the
// system's locale for that language ("14 марта 2011", "14. März 2011"), MonthDateFormats when the system
// has no such locale.
String LangDateText(int Year, int Month, int Day, int Lang);

// The plural form a count takes in a language: 0 singular ("1 application", Russian also 21, 31, ...),
// 1 the Russian "few" form (2-4, 22-24, ...), 2 plural (English and German use only 0 and 2).
int PluralForm(int64_t N, int Lang);
// Counted nouns, (noun × 3 + form) × 3 + language: 0 application, 1 ip, 2 request.
extern const TLangGroup<9> LangCountNouns;
constexpr int CountApplications = 0, CountIps = 1, CountRequests = 2;
// N and the noun in the form N takes: "1 application", "2 ips", "5 запросов".
String CountText(int64_t N, int Noun, int Lang);

// Line breaks inside texts are CR LF.

// Shown when the program is started without "-srvstart" (always in English).
extern const TLangText LangStartServiceMsg;
// Splash: the slogan, and the invitation plus a short definition of a firewall.
extern const TLangText LangSplashText1;
extern const TLangText LangSplashText2;

// Connection prompt: 0 outgoing message, 1 incoming message.
extern const TLangGroup<2> LangAccessMsg;
// 0 "Program path:", 1 "Port:", 2 "IP:", 3 "Remember my answer", 4 "Allow connection", 5 "Block".
extern const TLangGroup<6> LangAccessLabels;
// Shown in the prompt when its answer could not be stored (the question then stays for the service).
extern const TLangText LangAnswerFailed;
// Why a rule dialog refused its input: 0 an address number outside 0-255, 1 a port outside 0-65535,
// 2 the address 0.0.0.0, 3 an empty application path, 4 an empty request text.
extern const TLangGroup<5> LangInputErrors;

// Update dialogs: 0 "Updates available", 1 "New version %1", 2 update offer, 3 offer after a failed update,
// 4 "Yes, download and install", 5 "No, later", 6 "Update" (result pages), 7 "Update" (progress page),
// 8 "Updates successfully loaded...", 9 "No updates...", 10 "Ok",
// 11 "Download and install new version of Zorvane Firewall - %1", 12 "Cancel".
extern const TLangGroup<13> LangUpdateTexts;
// Shown on the result page in place of "No updates..." when a download or installation failed.
extern const TLangText LangUpdateFailedText;
// Shown on the result page in place of "No updates..." when the update server did not answer the check.
extern const TLangText LangUpdateCheckFailedText;
// Shown there when the server answered the check with an error status (%1, a number).
extern const TLangText LangUpdateCheckErrorText;
// Shown there when the server answered the check with something that is no version document.
extern const TLangText LangUpdateCheckNoDocumentText;
// Shown there when the server redirected the check more often than the client follows (a loop, say).
extern const TLangText LangUpdateCheckRedirectsText;
// Shown there when the server's answer did not come whole within the check's time bound.
extern const TLangText LangUpdateCheckTooSlowText;
// Shown in place of LangUpdateFailedText when the download was redirected too often, and when the server
// stopped sending it.
extern const TLangText LangUpdateDownloadRedirectsText;
extern const TLangText LangUpdateDownloadStalledText;

// Rule dialogs: 0 "Add Blocked Item", 1 "Select an application you want to block:", 2 "Enter the IP:",
// 3 "Enter the keywords:", 4 "Browse...", 5 "Add Item", 6 "Cancel", 7 "Port:", 8 "Edit Blocked Application",
// 9 "Edit Trusted Application", 10 "Select an application to change:", 11 "Change application",
// 12 "Edit Blocked IP", 13 "Edit Trusted IP", 14 "IP:", 15 "Change IP", 16 "Edit Blocked Request",
// 17 "Change request", 18 "Unblock Item", 19 "Delete Trusted Item", 20..22 "Are you sure you want to
// unblock this application? / IP? / request?", 23..25 "Yes, unblock application / IP / request",
// 26 "Delete", 27 delete-application question, 28 delete-IP question, 29 "Add Trusted Item",
// 30 "Select an application you can trust:".
extern const TLangGroup<31> LangRuleDlgTexts;
// The page shown for an edit of a rule that is no longer stored: 0 its title, 1 its message.
extern const TLangGroup<2> LangRuleGoneTexts;

// Main window: 0 "Overview", 1 "Network Activity", 2 "Settings", 3 "About", 4 "Advanced Options",
// 5 "Connections", 6 "Incoming", 7 "Outgoing", 8 "Traffic, Kb/s", 9 "Incoming", 10 "Outgoing",
// 11 "Other Zorvane tools".
extern const TLangGroup<12> LangMainTexts;
// About page: 0 "Version:", 1 "User manual", 2 "A detailed guide to the program can be found at:",
// 3 "About program", 4 compatibility note, 5 "Contact support center".
extern const TLangGroup<6> LangAboutTexts;

// Mode buttons: titles 0 "Training mode", 1 "Allow all", 2 "Block all"; descriptions 3, 4, 5 of the same.
extern const TLangGroup<6> LangModeTexts;
// Trust-filter buttons: 0 "Allow" / "only trusted", 1 "Disable" / "only blocked".
extern const TLangGroup<2> LangTrustFilterTexts;

// Tray menu, in menu order: "Firewall mode", "Training mode", "Allow all", "Block all", "Allow only trusted",
// "Disable only blocked", "Overview", "Network activity", "Settings", "About", "-", "Exit".
extern const TLangGroup<12> LangTrayMenuTexts;

// Advert tiles, indexed by the tile's state 0..8: the state line and the button caption (empty where the
// state shows none).
extern const TLangGroup<9> AdvertStateTexts;
extern const TLangGroup<9> AdvertButtonTexts;

// Chart hint pop-up: 0 "Application", 1 "Traffic, Кbit", 2 "Connections".
extern const TLangGroup<3> LangHintHeads;
// Chart time units: 0 " day ", 1 " h ", 2 " min ", 3 " sec".
extern const TLangGroup<4> LangTimeUnits;

// Network page: 0 "Network Activity", 1 "Time", 2 "Application/Protocol", 3 "IP", 4 "Port", 5 "Folder".
extern const TLangGroup<6> LangNetworkTexts;

// Settings page: 0 "Settings", 1 "Trusted Applications & IPs", 2 "%1, %2" (the counted applications and
// ips, CountText), 3 "Blocked Applications, IPs and Requests", 4 "%1, %2, %3" (applications, ips,
// requests), 5 "Updates",
// 6 "Last check performed on %1 %2 %3 at %4", 7 "Change language", 8 "Choose language:", 9 "View List",
// 10 "Add Entry", 11 "Check for updates", 12 "Trusted Applications & IPs" (list title),
// 13 "Blocked Applications, IPs and Requests" (list title), 14 "#", 15 "Trusted items", 16 "Added on",
// 17 "Blocked items", 18 "Edit", 19 "Delete", 20 "Add Item", 21 "Enter IP, request or application name
// here...".
extern const TLangGroup<22> LangSettingsTexts;

// Every table above, for code that walks them all (checks, exports).
struct TLangTableInfo {
    const char* Name;
    std::span<const wchar_t* const> Texts;
};
std::span<const TLangTableInfo> AllLangTables();
