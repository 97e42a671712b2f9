/*
 * Holds the interface texts in English, Russian and German, and turns dates and counts into text
 * in those languages. Each table is flat: the three languages of one text stand side by side, so
 * text i in language l is entry i * LangCount + l, and callers pick a text by its position. The
 * functions take the language as an argument and work on these tables alone, except that Russian
 * and German dates go to Windows first and come from a table only when that fails. A list at the
 * end gives every table a name, so that code can walk through all of them. Because places carry
 * the meaning, a text added, dropped or moved within a table shifts each text after it.
 */
#include "service_link/uLang.h"

#include <windows.h>

// An index into the language order English 0, Russian 1, German 2. The functions below neither
// read nor set it: a caller passes the language it wants, and stores the result of
// LanguageIndexByName itself.
int LangIndex = 0;
// Starts in agreement with LangIndex 0. Nothing here ties the two together, so code that changes
// one has to keep the other in step.
bool LangIsEnglish = true;

// The position of a name here is the language index used by all the tables and functions below.
// The names are also what LanguageIndexByName compares with, so a changed spelling would no longer
// match a name kept in the old one, which would then fall back to the default language.
const TLangText LangNames = {L"English", L"Russian", L"German"};

// Turns a language name into its index by trying the name itself, then DefaultLangName, then index
// 0. The result is therefore always a valid index, and an unknown name cannot be told from a real
// match: "german" gives 2, while "French" gives the index of the default language.
int LanguageIndexByName(const String& Name)
{
    auto same = [](const String& A, const wchar_t* B) {
        return CompareStringOrdinal(A.c_str(), int(A.size()), B, -1, TRUE) == CSTR_EQUAL;
    };
    for (int i = 0; i < LangCount; ++i)
        if (same(Name, LangNames[i]))
            return i;
    // Reached only when Name matched nothing. The default is looked up by name too, so it follows
    // the order of LangNames instead of relying on a fixed number.
    for (int i = 0; i < LangCount; ++i)
        if (same(DefaultLangName, LangNames[i]))
            return i;
    // Even a default that is not in LangNames ends in a usable index, English.
    return 0;
}

// The Russian names are in the genitive, as they stand after a day number ("5 марта"). They do not
// suit a month standing alone, which would need the nominative "март".
const TLangGroup<12> MonthNames = {
    L"January",   L"января",   L"Januar",    //
    L"February",  L"февраля",  L"Februar",   //
    L"March",     L"марта",    L"März",      //
    L"April",     L"апреля",   L"April",     //
    L"May",       L"мая",      L"Mai",       //
    L"June",      L"июня",     L"Juni",      //
    L"July",      L"июля",     L"Juli",      //
    L"August",    L"августа",  L"August",    //
    L"September", L"сентября", L"September", //
    L"October",   L"октября",  L"Oktober",   //
    L"November",  L"ноября",   L"November",  //
    L"December",  L"декабря",  L"Dezember",  //
};

// Whole date patterns, with %1 for the day and %2 for the year. The month is part of the pattern
// because its form and the punctuation differ by language: German puts a full stop after the day.
// LangDateText uses the English column for each English date, and the other two when Windows
// cannot format the date.
const TLangGroup<12> MonthDateFormats = {
    L"%1 January %2",   L"%1 января %2",   L"%1. Januar %2",    //
    L"%1 February %2",  L"%1 февраля %2",  L"%1. Februar %2",   //
    L"%1 March %2",     L"%1 марта %2",    L"%1. März %2",      //
    L"%1 April %2",     L"%1 апреля %2",   L"%1. April %2",     //
    L"%1 May %2",       L"%1 мая %2",      L"%1. Mai %2",       //
    L"%1 June %2",      L"%1 июня %2",     L"%1. Juni %2",      //
    L"%1 July %2",      L"%1 июля %2",     L"%1. Juli %2",      //
    L"%1 August %2",    L"%1 августа %2",  L"%1. August %2",    //
    L"%1 September %2", L"%1 сентября %2", L"%1. September %2", //
    L"%1 October %2",   L"%1 октября %2",  L"%1. Oktober %2",   //
    L"%1 November %2",  L"%1 ноября %2",   L"%1. November %2",  //
    L"%1 December %2",  L"%1 декабря %2",  L"%1. Dezember %2",  //
};

// Gives a date with the month written out: year 2024, month 3, day 5 becomes "5 March 2024", "5
// марта 2024" or "5. März 2024" for languages 0, 1 and 2. Russian and German are formatted by
// Windows; English, and any date Windows refuses, is built from MonthDateFormats. The day is not
// checked here, so an impossible one still yields a text.
String LangDateText(int Year, int Month, int Day, int Lang)
{
    // Month and language both go into the table index below, so they are brought into range first:
    // month 0 becomes January, month 13 December, and an unknown language English.
    Month = Month < 1 ? 1 : Month > 12 ? 12 : Month;
    Lang = Lang < 0 || Lang >= LangCount ? 0 : Lang;
    // The locale knows the month's form after a day number (the Russian genitive); English keeps its own
    // pattern, which puts the day first as the other two do.
    static const struct {
        LCID Locale;
        // A null picture marks a language that skips Windows and goes straight to the table. The
        // rows follow the order of LangNames, since Lang is the index here as well.
        const wchar_t* Picture;
    } Locales[LangCount] = {
        {0, nullptr},
        {MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA), SORT_DEFAULT), L"d MMMM yyyy"},
        {MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT), L"d. MMMM yyyy"}};
    if (Locales[Lang].Picture) {
        // The zeroed structure leaves the time and the weekday at 0, and the pictures ask for
        // neither.
        SYSTEMTIME st{};
        st.wYear = WORD(Year);
        st.wMonth = WORD(Month);
        st.wDay = WORD(Day);
        wchar_t buffer[80];
        // The result counts the closing null character and is 0 on failure, for instance for a day
        // the month does not have. So a real text needs n above 1, and its length is n - 1.
        const int n = GetDateFormatW(Locales[Lang].Locale, 0, &st, Locales[Lang].Picture, buffer, 80);
        if (n > 1)
            return String(buffer, size_t(n - 1));
    }
    // Year 2024, month 2, day 31 in Russian is refused by Windows and arrives here: (2 - 1) * 3 +
    // 1 = 4 picks "%1 февраля %2", which becomes "31 февраля 2024". The copy in text is what gets
    // changed; the table stays as it is.
    String text = MonthDateFormats[size_t((Month - 1) * LangCount + Lang)];
    const size_t day = text.find(L"%1");
    // Only the two characters of the mark are replaced. The year is searched for afresh
    // afterwards, because a two-digit day keeps the length while a one-digit day moves the rest of
    // the text one place to the left.
    if (day != String::npos)
        text.replace(day, 2, IntToStr(Day));
    const size_t year = text.find(L"%2");
    if (year != String::npos)
        text.replace(year, 2, IntToStr(Year));
    return text;
}

// Chooses the noun form for a number: 0 for one, 1 for the Russian form after two to four, 2 for
// the rest. The sign does not matter, so -1 takes the same form as 1. The results are row offsets
// into LangCountNouns, so their order must match the rows there.
int PluralForm(int64_t N, int Lang)
{
    const int64_t n = N < 0 ? -N : N;
    // Languages other than Russian know only singular and plural, and zero takes the plural. They
    // skip form 1 altogether.
    if (Lang != 1)
        return n == 1 ? 0 : 2;
    // In Russian the last digit decides, except for the teens: 1, 21 and 101 take the singular
    // form, but 11 and 111 do not.
    if (n % 10 == 1 && n % 100 != 11)
        return 0;
    // 2, 23 and 104 take the second form. 12, 13 and 14 are held back by the test on n % 100, as
    // are 112 to 114, and fall through to the last form together with 0, 5 to 11 and 20.
    if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14))
        return 1;
    return 2;
}

// Three nouns with three rows each, in the order of the forms given by PluralForm. English and
// German repeat their plural in the middle row, which PluralForm never picks for them; the row
// must stay, because CountText counts on three rows for each noun.
const TLangGroup<9> LangCountNouns = {
    L"application",  L"приложение", L"Anwendung",   //
    L"applications", L"приложения", L"Anwendungen", //
    L"applications", L"приложений", L"Anwendungen", //
    L"ip",           L"IP-адрес",   L"IP",          //
    L"ips",          L"IP-адреса",  L"IPs",         //
    L"ips",          L"IP-адресов", L"IPs",         //
    L"request",      L"запрос",     L"Anfrage",     //
    L"requests",     L"запроса",    L"Anfragen",    //
    L"requests",     L"запросов",   L"Anfragen",    //
};

// Writes a number with its noun in the fitting form. Noun is 0 for applications, 1 for IP
// addresses and 2 for requests; unlike Lang it is not brought into range, so the caller must keep
// to these three values.
String CountText(int64_t N, int Noun, int Lang)
{
    // Done before PluralForm is asked, so that the form and the column come from the same
    // language.
    Lang = Lang < 0 || Lang >= LangCount ? 0 : Lang;
    const size_t form = size_t(PluralForm(N, Lang));
    // The 3 is the number of forms of a noun, while LangCount is the number of columns; they are
    // equal only by chance. For N = 22, Noun = 2, Lang = 1 the form is 1, and (2 * 3 + 1) * 3 + 1
    // = 22 picks "запроса", giving "22 запроса".
    return IntToStr(N) + L" " + LangCountNouns[(size_t(Noun) * 3 + form) * LangCount + size_t(Lang)];
}

// The service name stands untranslated inside each sentence, so a renamed service means changing
// all three.
const TLangText LangStartServiceMsg = {
    L"To start the interface need to restart the service ZorvaneFirewallSvc",
    L"Чтобы запустить интерфейс, необходимо перезапустить службу ZorvaneFirewallSvc",
    L"Um die Oberfläche zu starten, muss der Dienst ZorvaneFirewallSvc neu gestartet werden",
};

// The line break is part of the text and is placed by hand in each language, so a reworded text
// needs its break set again.
const TLangText LangSplashText1 = {
    L"Anti-spy, hacker and malware\r\nprotection software for your PC",
    L"Защита вашего компьютера от шпионских\r\nпрограмм, хакеров и вредоносного ПО",
    L"Schutzsoftware gegen Spionage, Hacker\r\nund Schadprogramme für Ihren PC",
};

// Each language is a single string made of five literals that the compiler joins. Only the comma
// after the fifth ends it; a comma placed earlier would split the text and push the following
// languages out of their places.
const TLangText LangSplashText2 = {
    L"We welcome your comments and suggestions on our web site.\r\n"
    L"\r\n"
    L"A firewall watches the connections of your computer,\r\n"
    L"lets through the ones you trust and blocks the rest,\r\n"
    L"keeping your data safe from intruders and malicious programs.",
    L"Мы будем рады вашим отзывам и предложениям на нашем сайте.\r\n"
    L"\r\n"
    L"Брандмауэр следит за соединениями вашего компьютера,\r\n"
    L"пропускает те, которым вы доверяете, и блокирует остальные,\r\n"
    L"защищая ваши данные от злоумышленников и вредоносных программ.",
    L"Ihre Kommentare und Vorschläge sind auf unserer Website willkommen.\r\n"
    L"\r\n"
    L"Eine Firewall überwacht die Verbindungen Ihres Computers,\r\n"
    L"lässt vertrauenswürdige durch und blockiert die übrigen\r\n"
    L"und schützt so Ihre Daten vor Eindringlingen und Schadprogrammen.",
};

// The first text is for a program that wants to connect out, the second for one that is about to
// receive a connection. The blank line separates the two groups of three languages.
const TLangGroup<2> LangAccessMsg = {
    L"Application installed to your computer is trying to connect\r\n"
    L"to the following IP address. Allow or block this application?",
    L"Приложение пытается установить соединение\r\n"
    L"со следующим IP-адресом. Разрешить или блокировать это приложение?",
    L"Die Anlage, die auf Ihrem Computer installiert ist, versucht in Verbindung \r\n"
    L"mit der nächsten IP Adresse treten. Erlauben oder blocken diese Anlage?",

    L"Application installed to your computeri is trying to receive a connection\r\n"
    L"from the internet. Allow or block this application?",
    L"Приложение пытается принять входящее соединение\r\n"
    L"из интернета. Разрешить или блокировать это приложение?",
    L"Eine auf Ihrem Computer installierte Anwendung versucht, eine Verbindung\r\n"
    L"aus dem Internet anzunehmen. Diese Anwendung zulassen oder blockieren?",
};

// The trailing empty comments mark the end of each group of three and keep the formatter from
// joining the lines. The last two labels are the two answers to the questions in LangAccessMsg.
const TLangGroup<6> LangAccessLabels = {
    L"Program path:",
    L"Путь к программе:",
    L"Programmpfad:", //
    L"Port:",
    L"Порт:",
    L"Port:", //
    L"IP:",
    L"IP:",
    L"IP:", //
    L"Remember my answer",
    L"Запомнить мой ответ",
    L"Meine Antwort merken", //
    L"Allow connection",
    L"Разрешить соединение",
    L"Verbindung zulassen", //
    L"Block",
    L"Блокировать",
    L"Blockieren", //
};

// Where a sentence is wrapped, the space that closes the first literal belongs to the text:
// without it "закройте" and "окно" would run together.
const TLangText LangAnswerFailed = {
    L"Your answer could not be saved, so the firewall will ask again. Try once more or close this window.",
    L"Не удалось сохранить ваш ответ, поэтому брандмауэр спросит снова. Попробуйте ещё раз или закройте "
    L"окно.",
    L"Ihre Antwort konnte nicht gespeichert werden, die Firewall fragt daher erneut. Versuchen Sie es noch "
    L"einmal oder schließen Sie dieses Fenster.",
};

const TLangGroup<5> LangInputErrors = {
    L"Each number of the IP address must be from 0 to 255.",
    L"Каждое число IP-адреса должно быть от 0 до 255.",
    L"Jede Zahl der IP-Adresse muss zwischen 0 und 255 liegen.",

    L"The port must be a number from 0 to 65535.",
    L"Порт должен быть числом от 0 до 65535.",
    L"Der Port muss eine Zahl zwischen 0 und 65535 sein.",

    L"Enter an IP address other than 0.0.0.0.",
    L"Введите IP-адрес, отличный от 0.0.0.0.",
    L"Geben Sie eine andere IP-Adresse als 0.0.0.0 ein.",

    L"Enter the path of an application.",
    L"Укажите путь к приложению.",
    L"Geben Sie den Pfad einer Anwendung ein.",

    L"Enter the keywords of the request.",
    L"Введите ключевые слова запроса.",
    L"Geben Sie die Schlüsselwörter der Anfrage ein.",
};

// The texts at positions 1 and 11 carry a %1 to be filled in before they are shown; the others are
// complete. Positions 6 and 7 read alike but are separate places, so merging them would shift
// everything from "Updates successfully loaded" on.
const TLangGroup<13> LangUpdateTexts = {
    L"Updates available",
    L"Доступны обновления",
    L"Updates verfügbar",

    L"New version %1",
    L"Новая версия %1",
    L"Neue Version %1",

    L"There is new update for your software. Would you like\r\nto download and install it?",
    L"Для вашей программы доступно обновление. Хотите\r\nзагрузить и установить его?",
    L"Für Ihre Software ist ein Update verfügbar. Möchten Sie\r\nes herunterladen und installieren?",

    L"During the last update was an error.\r\nMaybe not all of the files was updated.\r\n"
    L"Do you want to download and install it again?",
    L"При последнем обновлении произошла ошибка.\r\nВозможно, обновлены не все файлы.\r\n"
    L"Хотите загрузить и установить его снова?",
    L"Beim letzten Update ist ein Fehler aufgetreten.\r\nMöglicherweise wurden nicht alle Dateien "
    L"aktualisiert.\r\nMöchten Sie es erneut herunterladen und installieren?",

    L"Yes, download and install",
    L"Да, загрузить и установить",
    L"Ja, herunterladen und installieren",

    L"No, later",
    L"Нет, позже",
    L"Nein, später",

    L"Update",
    L"Обновление",
    L"Update",

    L"Update",
    L"Обновление",
    L"Update",

    L"Updates successfully loaded. To complete update process\r\nyou need to restart your computer.",
    L"Обновления успешно загружены. Для завершения обновления\r\nнеобходимо перезагрузить компьютер.",
    L"Updates erfolgreich geladen. Um die Aktualisierung abzuschließen,\r\nmüssen Sie Ihren Computer neu "
    L"starten.",

    L"No updates. You are using the latest version of the program",
    L"Обновлений нет. Вы используете последнюю версию программы",
    L"Keine Updates. Sie verwenden die neueste Version des Programms",

    L"Ok",
    L"ОК",
    L"OK",

    L"Download and install new version of Zorvane Firewall - %1",
    L"Загрузка и установка новой версии Zorvane Firewall - %1",
    L"Neue Version von Zorvane Firewall herunterladen und installieren - %1",

    L"Cancel",
    L"Отмена",
    L"Abbrechen",
};

// The general message for a failed update. The texts that follow name a particular cause, either
// of a failed check or of a failed download.
const TLangText LangUpdateFailedText = {
    L"The update could not be downloaded or installed.\r\nPlease try again later.",
    L"Не удалось загрузить или установить обновление.\r\nПовторите попытку позже.",
    L"Das Update konnte nicht heruntergeladen oder installiert werden.\r\n"
    L"Bitte versuchen Sie es später erneut.",
};

const TLangText LangUpdateCheckFailedText = {
    L"Could not check for updates: the update server does not answer.\r\nPlease try again later.",
    L"Не удалось проверить обновления: сервер обновлений не отвечает.\r\nПовторите попытку позже.",
    L"Die Suche nach Updates ist fehlgeschlagen: Der Update-Server antwortet nicht.\r\n"
    L"Bitte versuchen Sie es später erneut.",
};

// The only one of these failure messages with a %1, which stands for the error the server answered
// with.
const TLangText LangUpdateCheckErrorText = {
    L"Could not check for updates: the update server answered with error %1.\r\nPlease try again later.",
    L"Не удалось проверить обновления: сервер обновлений ответил ошибкой %1.\r\nПовторите попытку позже.",
    L"Die Suche nach Updates ist fehlgeschlagen: Der Update-Server antwortete mit Fehler %1.\r\n"
    L"Bitte versuchen Sie es später erneut.",
};

// For an answer that did arrive but could not be taken as a version document, as opposed to a
// server that stays silent.
const TLangText LangUpdateCheckNoDocumentText = {
    L"Could not check for updates: the server's answer is not a version document.\r\n"
    L"Please try again later.",
    L"Не удалось проверить обновления: ответ сервера не является описанием версии.\r\n"
    L"Повторите попытку позже.",
    L"Die Suche nach Updates ist fehlgeschlagen: Die Antwort des Servers ist kein Versionsdokument.\r\n"
    L"Bitte versuchen Sie es später erneut.",
};

const TLangText LangUpdateCheckRedirectsText = {
    L"Could not check for updates: too many redirects from the update server.\r\nPlease try again later.",
    L"Не удалось проверить обновления: сервер обновлений слишком много раз перенаправил запрос.\r\n"
    L"Повторите попытку позже.",
    L"Die Suche nach Updates ist fehlgeschlagen: Der Update-Server hat die Anfrage zu oft umgeleitet.\r\n"
    L"Bitte versuchen Sie es später erneut.",
};

const TLangText LangUpdateCheckTooSlowText = {
    L"Could not check for updates: the update server answers too slowly.\r\nPlease try again later.",
    L"Не удалось проверить обновления: сервер обновлений отвечает слишком медленно.\r\n"
    L"Повторите попытку позже.",
    L"Die Suche nach Updates ist fehlgeschlagen: Der Update-Server antwortet zu langsam.\r\n"
    L"Bitte versuchen Sie es später erneut.",
};

// Tells the same cause as LangUpdateCheckRedirectsText, but for the download of the update instead
// of the check for one.
const TLangText LangUpdateDownloadRedirectsText = {
    L"The update could not be downloaded: too many redirects from the server.\r\nPlease try again later.",
    L"Не удалось загрузить обновление: сервер слишком много раз перенаправил запрос.\r\n"
    L"Повторите попытку позже.",
    L"Das Update konnte nicht heruntergeladen werden: Der Server hat die Anfrage zu oft umgeleitet.\r\n"
    L"Bitte versuchen Sie es später erneut.",
};

const TLangText LangUpdateDownloadStalledText = {
    L"The update could not be downloaded: the server stopped sending.\r\nPlease try again later.",
    L"Не удалось загрузить обновление: сервер перестал передавать данные.\r\nПовторите попытку позже.",
    L"Das Update konnte nicht heruntergeladen werden: Der Server sendet nicht mehr.\r\n"
    L"Bitte versuchen Sie es später erneut.",
};

// Positions 20 to 22 ask about unblocking an application, an IP and a request, and 23 to 25 hold
// the matching "Yes" answers in the same order, so an answer lies three places after its question:
// 21 asks about the IP and 24 confirms it. Trusted items come only as applications and IPs, so
// there is no trusted counterpart to the texts about requests.
const TLangGroup<31> LangRuleDlgTexts = {
    L"Add Blocked Item",
    L"Добавить блокируемый элемент",
    L"Gesperrtes Element hinzufügen",

    L"Select an application you want to block:",
    L"Выберите приложение, которое нужно блокировать:",
    L"Wählen Sie die zu blockierende Anwendung:",

    L"Enter the IP:",
    L"Введите IP-адрес:",
    L"Geben Sie die IP-Adresse ein:",

    L"Enter the keywords:",
    L"Введите ключевые слова:",
    L"Geben Sie die Schlüsselwörter ein:",

    L"Browse...",
    L"Обзор...",
    L"Durchsuchen...",

    L"Add Item",
    L"Добавить",
    L"Hinzufügen",

    L"Cancel",
    L"Отмена",
    L"Abbrechen",

    L"Port:",
    L"Порт:",
    L"Port:",

    L"Edit Blocked Application",
    L"Изменить блокируемое приложение",
    L"Gesperrte Anwendung bearbeiten",

    L"Edit Trusted Application",
    L"Изменить доверенное приложение",
    L"Vertrauenswürdige Anwendung bearbeiten",

    L"Select an application to change:",
    L"Выберите приложение для изменения:",
    L"Wählen Sie die zu ändernde Anwendung:",

    L"Change application",
    L"Изменить приложение",
    L"Anwendung ändern",

    L"Edit Blocked IP",
    L"Изменить блокируемый IP-адрес",
    L"Gesperrte IP-Adresse bearbeiten",

    L"Edit Trusted IP",
    L"Изменить доверенный IP-адрес",
    L"Vertrauenswürdige IP-Adresse bearbeiten",

    L"IP:",
    L"IP:",
    L"IP:",

    L"Change IP",
    L"Изменить IP-адрес",
    L"IP-Adresse ändern",

    L"Edit Blocked Request",
    L"Изменить блокируемый запрос",
    L"Gesperrte Anfrage bearbeiten",

    L"Change request",
    L"Изменить запрос",
    L"Anfrage ändern",

    L"Unblock Item",
    L"Разблокировать элемент",
    L"Element freigeben",

    L"Delete Trusted Item",
    L"Удалить доверенный элемент",
    L"Vertrauenswürdiges Element löschen",

    L"Are you sure you want to unblock this application?",
    L"Вы действительно хотите разблокировать это приложение?",
    L"Möchten Sie diese Anwendung wirklich freigeben?",

    L"Are you sure you want to unblock this IP?",
    L"Вы действительно хотите разблокировать этот IP-адрес?",
    L"Möchten Sie diese IP-Adresse wirklich freigeben?",

    L"Are you sure you want to unblock this request?",
    L"Вы действительно хотите разблокировать этот запрос?",
    L"Möchten Sie diese Anfrage wirklich freigeben?",

    L"Yes, unblock application",
    L"Да, разблокировать приложение",
    L"Ja, Anwendung freigeben",

    L"Yes, unblock IP",
    L"Да, разблокировать IP-адрес",
    L"Ja, IP-Adresse freigeben",

    L"Yes, unblock request",
    L"Да, разблокировать запрос",
    L"Ja, Anfrage freigeben",

    L"Delete",
    L"Удалить",
    L"Löschen",

    L"Are you sure you want to delete an application\r\nfrom list of trusted applications?",
    L"Вы действительно хотите удалить приложение\r\nиз списка доверенных приложений?",
    L"Möchten Sie die Anwendung wirklich aus der Liste\r\nder vertrauenswürdigen Anwendungen löschen?",

    L"Are you sure you want to delete an IP\r\nfrom list of trusted IPs?",
    L"Вы действительно хотите удалить IP-адрес\r\nиз списка доверенных IP-адресов?",
    L"Möchten Sie die IP-Adresse wirklich aus der Liste\r\nder vertrauenswürdigen IP-Adressen löschen?",

    L"Add Trusted Item",
    L"Добавить доверенный элемент",
    L"Vertrauenswürdiges Element hinzufügen",

    L"Select an application you can trust:",
    L"Выберите приложение, которому вы доверяете:",
    L"Wählen Sie eine vertrauenswürdige Anwendung:",
};

// A short heading, then the message that belongs to it.
const TLangGroup<2> LangRuleGoneTexts = {
    L"Rule not found",
    L"Правило не найдено",
    L"Regel nicht gefunden",

    L"This rule is no longer stored: it was removed meanwhile.\r\nThe list now shows the stored rules.",
    L"Это правило больше не хранится: оно было удалено.\r\nСписок теперь показывает сохранённые правила.",
    L"Diese Regel ist nicht mehr gespeichert: Sie wurde inzwischen entfernt.\r\n"
    L"Die Liste zeigt jetzt die gespeicherten Regeln.",
};

// "Incoming" and "Outgoing" occur twice on purpose. Positions 6 and 7 go with "Connections" and 9
// and 10 with "Traffic", and Russian needs the plural "Входящие" for the first and the singular
// "Входящий" for the second, though English and German look the same.
const TLangGroup<12> LangMainTexts = {
    L"Overview",
    L"Обзор",
    L"Übersicht", //
    L"Network Activity",
    L"Сетевая активность",
    L"Netzwerkaktivität", //
    L"Settings",
    L"Настройки",
    L"Einstellungen", //
    L"About",
    L"О программе",
    L"Info", //
    L"Advanced Options",
    L"Дополнительные параметры",
    L"Erweiterte Optionen", //
    L"Connections",
    L"Соединения",
    L"Verbindungen", //
    L"Incoming",
    L"Входящие",
    L"Eingehend", //
    L"Outgoing",
    L"Исходящие",
    L"Ausgehend", //
    L"Traffic, Kb/s",
    L"Трафик, Кб/с",
    L"Datenverkehr, KB/s", //
    L"Incoming",
    L"Входящий",
    L"Eingehend", //
    L"Outgoing",
    L"Исходящий",
    L"Ausgehend", //
    L"Other Zorvane tools",
    L"Другие программы Zorvane",
    L"Weitere Zorvane-Programme", //
};

const TLangGroup<6> LangAboutTexts = {
    L"Version:",
    L"Версия:",
    L"Version:",

    L"User manual",
    L"Руководство пользователя",
    L"Benutzerhandbuch",

    L"A detailed guide to the program can be found at:",
    L"Подробное руководство по программе находится по адресу:",
    L"Eine ausführliche Anleitung zum Programm finden Sie unter:",

    L"About program",
    L"О программе",
    L"Über das Programm",

    L"The program is compatible with 32- and 64-bit versions of Windows XP, Vista and Windows 7",
    L"Программа совместима с 32- и 64-разрядными версиями Windows XP, Vista и Windows 7",
    L"Das Programm ist mit den 32- und 64-Bit-Versionen von Windows XP, Vista und Windows 7 kompatibel",

    L"Contact support center",
    L"Связаться со службой поддержки",
    L"Support kontaktieren",
};

// Three mode names followed by their three descriptions in the same order, so the description of
// mode i is at i + 3. The training description has two lines and a closing line break, which
// brings it to three lines like the other two.
const TLangGroup<6> LangModeTexts = {
    L"Training mode",
    L"Режим обучения",
    L"Trainingsmodus",

    L"Allow all",
    L"Разрешить все",
    L"Alles erlauben",

    L"Block all",
    L"Блокировать все",
    L"Alles blockieren",

    L"Permission is needed at each attempt to\r\nconnect to the network\r\n",
    L"Разрешение запрашивается при каждой\r\nпопытке подключения к сети\r\n",
    L"Bei jedem Versuch, eine Verbindung zum\r\nNetzwerk herzustellen, wird gefragt\r\n",

    L"Access is allowed to all\r\napplications installed\r\non your computer",
    L"Доступ в сеть открыт\r\nвсем приложениям\r\nна вашем компьютере",
    L"Zugriff ist allen auf\r\nIhrem Computer installierten\r\nAnwendungen erlaubt",

    L"Blocked access\r\nto all outgoing and\r\nincoming connections",
    L"Заблокирован доступ\r\nдля всех исходящих и\r\nвходящих соединений",
    L"Zugriff gesperrt\r\nfür alle ausgehenden und\r\neingehenden Verbindungen",
};

// The same two choices appear in LangTrayMenuTexts at positions 4 and 5, there on one line and
// here broken over two. A change of wording belongs in both.
const TLangGroup<2> LangTrustFilterTexts = {
    L"Allow\r\nonly trusted",   L"Разрешить\r\nтолько доверенные",    L"Nur vertrauenswürdige\r\nzulassen", //
    L"Disable\r\nonly blocked", L"Блокировать\r\nтолько запрещенные", L"Nur gesperrte\r\nblockieren",       //
};

// Positions 1 to 3 repeat the mode names of LangModeTexts and should be reworded together with
// them. The hyphen takes a place of its own at position 10, so leaving it out would move "Exit"
// from 11 to 10.
const TLangGroup<12> LangTrayMenuTexts = {
    L"Firewall mode",
    L"Режим брандмауэра",
    L"Firewall-Modus", //
    L"Training mode",
    L"Режим обучения",
    L"Trainingsmodus", //
    L"Allow all",
    L"Разрешить все",
    L"Alles erlauben", //
    L"Block all",
    L"Блокировать все",
    L"Alles blockieren", //
    L"Allow only trusted",
    L"Разрешить только доверенные",
    L"Nur vertrauenswürdige zulassen", //
    L"Disable only blocked",
    L"Блокировать только запрещенные",
    L"Nur gesperrte blockieren", //
    L"Overview",
    L"Обзор",
    L"Übersicht", //
    L"Network activity",
    L"Сетевая активность",
    L"Netzwerkaktivität", //
    L"Settings",
    L"Настройки",
    L"Einstellungen", //
    L"About",
    L"О программе",
    L"Info", //
    L"-",
    L"-",
    L"-", //
    L"Exit",
    L"Выход",
    L"Beenden", //
};

// "Installed" stands at both 1 and 7. They are two different states, as the texts at the same
// places in AdvertButtonTexts show: "Start" for the first and "Open" for the second.
const TLangGroup<9> AdvertStateTexts = {
    L"Current program",
    L"Текущая программа",
    L"Aktuelles Programm", //
    L"Installed",
    L"Установлена",
    L"Installiert", //
    L"Started",
    L"Запущена",
    L"Gestartet", //
    L"Available",
    L"Доступна",
    L"Verfügbar", //
    L"Not installed",
    L"Не установлена",
    L"Nicht installiert", //
    L"Loading",
    L"Загрузка",
    L"Wird geladen", //
    L"Loaded",
    L"Загружена",
    L"Geladen", //
    L"Installed",
    L"Установлена",
    L"Installiert", //
    L"",
    L"",
    L"", //
};

// Has as many texts as AdvertStateTexts, and they pair up by position: "Started" with "Switch to",
// "Not installed" with "Download free", "Loaded" with "Continue install". A state added to one
// table needs its place in the other.
const TLangGroup<9> AdvertButtonTexts = {
    L"",
    L"",
    L"", //
    L"Start",
    L"Запустить",
    L"Starten", //
    L"Switch to",
    L"Перейти",
    L"Wechseln", //
    L"Start",
    L"Запустить",
    L"Starten", //
    L"Download free",
    L"Скачать бесплатно",
    L"Kostenlos laden", //
    L"",
    L"",
    L"", //
    L"Continue install",
    L"Продолжить установку",
    L"Installation fortsetzen", //
    L"Open",
    L"Открыть",
    L"Öffnen", //
    L"Learn more",
    L"Подробнее",
    L"Mehr erfahren", //
};

const TLangGroup<3> LangHintHeads = {
    L"Application",   L"Приложение",   L"Anwendung",     //
    L"Traffic, Кbit", L"Трафик, Кбит", L"Verkehr, Kbit", //
    L"Connections",   L"Соединения",   L"Verbindungen",  //
};

// The spaces are part of the units, so numbers can be put directly between them: 2, 5 and 7 give
// "2 h 5 min 7 sec". The seconds come last and so have no space after them.
const TLangGroup<4> LangTimeUnits = {
    L" day ", L" дн. ", L" tag ", //
    L" h ",   L" ч ",   L" stu ", //
    L" min ", L" мин ", L" min ", //
    L" sec",  L" сек",  L" sek",  //
};

const TLangGroup<6> LangNetworkTexts = {
    L"Network Activity",
    L"Сетевая активность",
    L"Netzwerkaktivität", //
    L"Time",
    L"Время",
    L"Zeit", //
    L"Application/Protocol",
    L"Приложение/Протокол",
    L"Anwendung/Protokoll", //
    L"IP",
    L"IP-адрес",
    L"IP-Adresse", //
    L"Port",
    L"Порт",
    L"Port", //
    L"Folder",
    L"Папка",
    L"Ordner", //
};

// The heading for trusted items names two kinds and is followed by a pattern with two places; the
// one for blocked items names three and is followed by three. Both headings return at positions 12
// and 13, so a new wording has to be entered twice. In the line about the last check German has
// its full stop after %1 in the pattern, so the value put there must come without one.
const TLangGroup<22> LangSettingsTexts = {
    L"Settings",
    L"Настройки",
    L"Einstellungen",

    L"Trusted Applications & IPs",
    L"Доверенные приложения и IP-адреса",
    L"Vertrauenswürdige Anwendungen & IPs",

    L"%1, %2",
    L"%1, %2",
    L"%1, %2",

    L"Blocked Applications, IPs and Requests",
    L"Блокируемые приложения, IP-адреса и запросы",
    L"Gesperrte Anwendungen, IPs und Anfragen",

    L"%1, %2, %3",
    L"%1, %2, %3",
    L"%1, %2, %3",

    L"Updates",
    L"Обновления",
    L"Updates",

    L"Last check performed on %1 %2 %3 at %4",
    L"Последняя проверка: %1 %2 %3 в %4",
    L"Letzte Prüfung am %1. %2 %3 um %4",

    L"Change language",
    L"Смена языка",
    L"Sprache ändern",

    L"Choose language:",
    L"Выберите язык:",
    L"Sprache wählen:",

    L"View List",
    L"Показать список",
    L"Liste anzeigen",

    L"Add Entry",
    L"Добавить запись",
    L"Eintrag hinzufügen",

    L"Check for updates",
    L"Проверить обновления",
    L"Nach Updates suchen",

    L"Trusted Applications & IPs",
    L"Доверенные приложения и IP-адреса",
    L"Vertrauenswürdige Anwendungen & IPs",

    L"Blocked Applications, IPs and Requests",
    L"Блокируемые приложения, IP-адреса и запросы",
    L"Gesperrte Anwendungen, IPs und Anfragen",

    L"#",
    L"#",
    L"#",

    L"Trusted items",
    L"Доверенные элементы",
    L"Vertrauenswürdige Elemente",

    L"Added on",
    L"Дата добавления",
    L"Hinzugefügt am",

    L"Blocked items",
    L"Блокируемые элементы",
    L"Gesperrte Elemente",

    L"Edit",
    L"Изменить",
    L"Bearbeiten",

    L"Delete",
    L"Удалить",
    L"Löschen",

    L"Add Item",
    L"Добавить",
    L"Hinzufügen",

    L"Enter IP, request or application name here...",
    L"Введите IP-адрес, запрос или имя приложения...",
    L"IP-Adresse, Anfrage oder Anwendungsnamen eingeben...",
};

namespace {

// Pairs each table above with its name. Nothing fills this list by itself: a new table has to be
// entered by hand or a walk over all tables will miss it, and a renamed one needs its quoted name
// changed too. It stands below the tables because objects in one source file are initialised from
// top to bottom.
const TLangTableInfo Tables[] = {
    {"LangNames", LangNames},
    {"MonthNames", MonthNames},
    {"MonthDateFormats", MonthDateFormats},
    {"LangStartServiceMsg", LangStartServiceMsg},
    {"LangSplashText1", LangSplashText1},
    {"LangSplashText2", LangSplashText2},
    {"LangAccessMsg", LangAccessMsg},
    {"LangAccessLabels", LangAccessLabels},
    {"LangAnswerFailed", LangAnswerFailed},
    {"LangInputErrors", LangInputErrors},
    {"LangUpdateTexts", LangUpdateTexts},
    {"LangUpdateFailedText", LangUpdateFailedText},
    {"LangUpdateCheckFailedText", LangUpdateCheckFailedText},
    {"LangUpdateCheckErrorText", LangUpdateCheckErrorText},
    {"LangUpdateCheckNoDocumentText", LangUpdateCheckNoDocumentText},
    {"LangUpdateCheckRedirectsText", LangUpdateCheckRedirectsText},
    {"LangUpdateCheckTooSlowText", LangUpdateCheckTooSlowText},
    {"LangUpdateDownloadRedirectsText", LangUpdateDownloadRedirectsText},
    {"LangUpdateDownloadStalledText", LangUpdateDownloadStalledText},
    {"LangCountNouns", LangCountNouns},
    {"LangRuleDlgTexts", LangRuleDlgTexts},
    {"LangRuleGoneTexts", LangRuleGoneTexts},
    {"LangMainTexts", LangMainTexts},
    {"LangAboutTexts", LangAboutTexts},
    {"LangModeTexts", LangModeTexts},
    {"LangTrustFilterTexts", LangTrustFilterTexts},
    {"LangTrayMenuTexts", LangTrayMenuTexts},
    {"AdvertStateTexts", AdvertStateTexts},
    {"AdvertButtonTexts", AdvertButtonTexts},
    {"LangHintHeads", LangHintHeads},
    {"LangTimeUnits", LangTimeUnits},
    {"LangNetworkTexts", LangNetworkTexts},
    {"LangSettingsTexts", LangSettingsTexts},
};

} // namespace

// Returns a view of the fixed list, not a copy. The list lives as long as the program, so the
// caller has nothing to release, and the entries are read-only.
std::span<const TLangTableInfo> AllLangTables()
{
    return Tables;
}
