/*
 * Converts between a day count held in a double and calendar fields, SYSTEMTIME, packed MS-DOS
 * dates, local second counts and text. Decoding into fields runs through Split, which rounds to
 * whole milliseconds, and then CivilFromDays; encoding runs through the Try routines, whose
 * throwing twins raise EConvertError. Text output decodes the value once and then walks the format
 * string, expanding the formats of the settings by recursion. The only mutable state kept here is
 * the atomic clock override that Now consults, and Date and Time follow it because they call Now.
 */
#include "framework/DateTime.h"

#include <windows.h>

#include <atomic>
#include <cmath>

#include "framework/Exceptions.h"

// --- rounding -------------------------------------------------------------------------------------------

int64_t Round(double Value)
{
    // Comparing the fraction, instead of adding 0.5 and flooring, keeps 0.49999999999999994 from
    // rounding up to 1. For -2.5 the floor is -3 and the rest 0.5; -3 is odd, so the result is -2.
    double floor = std::floor(Value);
    double rest = Value - floor; // exact for every double
    if (rest > 0.5 || (rest == 0.5 && std::fmod(floor, 2.0) != 0))
        floor += 1;
    return int64_t(floor);
}

int64_t Trunc(double Value)
{
    return int64_t(Value);
}

double Frac(double Value)
{
    return Value - std::trunc(Value);
}

// --- calendar -------------------------------------------------------------------------------------------

namespace {

constexpr int64_t MSecsPerDayInt = 86400000;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t Y, int M, int D)
{
    // Years are counted from March, so January and February belong to the year before and a leap
    // day is the last day of its year.
    Y -= M <= 2;
    // Division in C++ truncates towards zero; the shift by 399 makes it round down for negative
    // years, so yoe stays within 0..399.
    const int64_t era = (Y >= 0 ? Y : Y - 399) / 400;
    const int64_t yoe = Y - era * 400;
    // (153 * m + 2) / 5 is the number of days before month m counted from March: 0 for March, 31
    // for April, 61 for May.
    const int64_t doy = (153 * (M + (M > 2 ? -3 : 9)) + 2) / 5 + D - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves the origin to 1970-01-01. That date
    // gives era 4, yoe 369, doy 306 and doe 135080, and 584388 + 135080 - 719468 is 0.
    return era * 146097 + doe - 719468;
}

// The exact inverse of DaysFromCivil: it finds the era, the year in it, the day of the March-based
// year and then the month.
void CivilFromDays(int64_t Z, int& Y, int& M, int& D)
{
    Z += 719468;
    const int64_t era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const int64_t doe = Z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term keeps day 146096, the leap day
    // that ends an era, in year 399 instead of 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Inverts the month formula: doy 306 gives mp 10, which becomes January, day 1. The year then
    // goes up by one, since January and February were counted with the year before.
    const int64_t mp = (5 * doy + 2) / 153;
    D = int(doy - (153 * mp + 2) / 5 + 1);
    M = int(mp < 10 ? mp + 3 : mp - 9);
    Y = int(yoe + era * 400 + (M <= 2));
}

// The day (as a whole TDateTime) and the time of day in milliseconds of a value.
struct TDayTime {
    int64_t Day;
    int64_t MSec;
};

TDayTime Split(TDateTime DateTime)
{
    // Must come before the conversions to integers: NaN, infinities and huge values have no
    // defined int64_t result. The bound also keeps the year within an int.
    if (!std::isfinite(DateTime) || std::fabs(DateTime) > 1e9)
        throw EConvertError(L"Invalid date/time value");
    TDayTime r{Trunc(DateTime), 0};
    r.MSec = Round(std::fabs(DateTime - double(r.Day)) * MSecsPerDay);
    // The fraction is below 1, but rounding can still reach a full day: 1.9999999999 gives
    // 86400000 ms and becomes day 2 at 0 ms.
    if (r.MSec >= MSecsPerDayInt) {
        r.MSec -= MSecsPerDayInt;
        r.Day += DateTime < 0 ? -1 : 1;
    }
    return r;
}

std::atomic<TNowFunc> NowOverride{nullptr};

} // namespace

bool IsLeapYear(int Year)
{
    return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

int DaysInMonth(int Year, int Month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (Month < 1 || Month > 12)
        return 0;
    return days[Month - 1] + (Month == 2 && IsLeapYear(Year));
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result)
{
    // The month needs no test of its own: DaysInMonth gives 0 for a bad one, so no Day from 1 up
    // can pass. Result is left untouched on failure.
    if (Year < 1 || Year > 9999 || Day < 1 || Day > DaysInMonth(Year, Month))
        return false;
    Result = TDateTime(DaysFromCivil(Year, Month, Day) + int64_t(UnixDateDelta));
    return true;
}

TDateTime EncodeDate(int Year, int Month, int Day)
{
    TDateTime r;
    if (!TryEncodeDate(Year, Month, Day, r))
        throw EConvertError(L"Invalid argument to date encode");
    return r;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result)
{
    if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
        return false;
    // The sum is built in integers and divided once, so there is a single rounding. Its largest
    // value, 86399999, fits an int and keeps the result below 1.
    Result = double(((Hour * 60 + Min) * 60 + Sec) * 1000 + MSec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec)
{
    TDateTime r;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, r))
        throw EConvertError(L"Invalid argument to time encode");
    return r;
}

void DecodeDateTime(TDateTime DateTime, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec,
                    int& MSec)
{
    // Date and time come from the same Split, so a time that rounds up to midnight shows as 00:00
    // together with the changed date. DecodeDate and DecodeTime go through here for the same
    // reason.
    TDayTime t = Split(DateTime);
    CivilFromDays(t.Day - int64_t(UnixDateDelta), Year, Month, Day);
    Hour = int(t.MSec / 3600000);
    Min = int(t.MSec / 60000 % 60);
    Sec = int(t.MSec / 1000 % 60);
    MSec = int(t.MSec % 1000);
}

void DecodeDate(TDateTime DateTime, int& Year, int& Month, int& Day)
{
    int h, n, s, z;
    DecodeDateTime(DateTime, Year, Month, Day, h, n, s, z);
}

void DecodeTime(TDateTime DateTime, int& Hour, int& Min, int& Sec, int& MSec)
{
    int y, m, d;
    DecodeDateTime(DateTime, y, m, d, Hour, Min, Sec, MSec);
}

int DayOfWeek(TDateTime DateTime)
{
    // 1899-12-30, day 0, was a Saturday.
    int64_t r = (Split(DateTime).Day + 6) % 7;
    // The remainder of a negative day is negative in C++ and is moved into 0..6 first. Day -7
    // gives -1, then 6, then 7: a Saturday, like day 0.
    return int(r < 0 ? r + 7 : r) + 1;
}

void DateTimeToSystemTime(TDateTime DateTime, SYSTEMTIME& SystemTime)
{
    int y, m, d, h, n, s, z;
    DecodeDateTime(DateTime, y, m, d, h, n, s, z);
    SystemTime.wYear = WORD(y);
    SystemTime.wMonth = WORD(m);
    SystemTime.wDay = WORD(d);
    // SYSTEMTIME counts the days of the week from 0 for Sunday, DayOfWeek from 1.
    SystemTime.wDayOfWeek = WORD(DayOfWeek(DateTime) - 1);
    SystemTime.wHour = WORD(h);
    SystemTime.wMinute = WORD(n);
    SystemTime.wSecond = WORD(s);
    SystemTime.wMilliseconds = WORD(z);
}

TDateTime SystemTimeToDateTime(const SYSTEMTIME& SystemTime)
{
    return EncodeDate(SystemTime.wYear, SystemTime.wMonth, SystemTime.wDay) +
           EncodeTime(SystemTime.wHour, SystemTime.wMinute, SystemTime.wSecond, SystemTime.wMilliseconds);
}

// --- clock ------------------------------------------------------------------------------------------------

void SetNowFunc(TNowFunc Func)
{
    NowOverride.store(Func);
}

TDateTime Now()
{
    // Loaded once, so the pointer tested is the pointer called even if SetNowFunc changes it in
    // between.
    if (TNowFunc f = NowOverride.load())
        return f();
    SYSTEMTIME st;
    GetLocalTime(&st);
    return SystemTimeToDateTime(st);
}

TDateTime Date()
{
    return std::floor(Now());
}

// Date and Time each read the clock. Adding the two can mix two days around midnight; call Now
// once when both parts are needed.
TDateTime Time()
{
    return Frac(Now());
}

// --- MS-DOS date and time ---------------------------------------------------------------------------

uint32_t DateTimeToFileDate(TDateTime DateTime)
{
    int y, m, d, h, n, s, z;
    DecodeDateTime(DateTime, y, m, d, h, n, s, z);
    // The year has seven bits, so 1980 + 127 = 2107 is the last one that fits.
    if (y < 1980 || y > 2107)
        return 0;
    // 2000-01-02 03:04:05 packs to date 0x2822 and time 0x1882, the seconds being stored as 2, so
    // the result is 0x28221882.
    uint32_t date = uint32_t((y - 1980) << 9 | m << 5 | d);
    uint32_t time = uint32_t(h << 11 | n << 5 | s >> 1);
    return date << 16 | time;
}

bool TryFileDateToDateTime(uint32_t FileDate, TDateTime& Result)
{
    uint32_t date = FileDate >> 16, time = FileDate & 0xFFFF;
    TDateTime d, t;
    // The fields can hold more than is valid: month 0 or 13, or a seconds field of 30, which means
    // 60. The encoders refuse these, and so the 0 that DateTimeToFileDate gives for a year out of
    // range is refused too. Result is set only when both halves are valid.
    if (!TryEncodeDate(int(date >> 9) + 1980, int(date >> 5 & 15), int(date & 31), d) ||
        !TryEncodeTime(int(time >> 11), int(time >> 5 & 63), int(time & 31) * 2, 0, t))
        return false;
    Result = d + t;
    return true;
}

TDateTime FileDateToDateTime(uint32_t FileDate)
{
    TDateTime r;
    if (!TryFileDateToDateTime(FileDate, r))
        throw EConvertError(L"Invalid MS-DOS date and time " + IntToHex(FileDate, 8));
    return r;
}

// --- local-time second count ---------------------------------------------------------------------------

int64_t DateTimeToUnixLocal(TDateTime DateTime)
{
    return Round((DateTime - UnixDateDelta) * SecsPerDay);
}

TDateTime UnixLocalToDateTime(int64_t Seconds)
{
    return double(Seconds) / SecsPerDay + UnixDateDelta;
}

String LocalSecondCount(TDateTime DateTime)
{
    return IntToStr(DateTimeToUnixLocal(DateTime));
}

bool TryLocalSecondCountToDateTime(const String& Text, TDateTime& DateTime)
{
    int64_t seconds;
    if (!TryStrToInt64(Text, seconds))
        return false;
    DateTime = UnixLocalToDateTime(seconds);
    return true;
}

// --- text -------------------------------------------------------------------------------------------

namespace {

wchar_t Upper(wchar_t C)
{
    // Only ASCII letters change, so reading a format does not depend on the locale.
    return C >= L'a' && C <= L'z' ? wchar_t(C - (L'a' - L'A')) : C;
}

// Word must be in upper case, as only the format's characters are converted. A format that ends
// inside the word does not match.
bool MatchesNoCase(const String& Fmt, size_t At, const wchar_t* Word)
{
    for (size_t i = 0; Word[i]; ++i)
        if (At + i >= Fmt.size() || Upper(Fmt[At + i]) != Word[i])
            return false;
    return true;
}

// Holds the decoded fields of one value and a reference to the settings, which must outlive the
// formatter. The constructor passes on the EConvertError of a value that cannot be decoded.
class TDateFormatter {
public:
    TDateFormatter(TDateTime DateTime, const TFormatSettings& Settings) : FSettings(Settings)
    {
        DecodeDateTime(DateTime, FYear, FMonth, FDay, FHour, FMin, FSec, FMSec);
        FDayOfWeek = DayOfWeek(DateTime);
    }

    void Append(String& Out, const String& Fmt, int Depth)
    {
        // Formats of the settings may name each other ("c" holds the short date format); stop a loop.
        if (Depth > 3)
            return;
        // The last letter token of this format only; a nested format starts afresh. Separators and
        // quoted text leave it alone, so in "h:mm" the m still follows the h.
        wchar_t lastToken = 0;
        size_t i = 0;
        while (i < Fmt.size()) {
            wchar_t c = Fmt[i];
            wchar_t token = Upper(c);
            if (token >= L'A' && token <= L'Z') {
                // After this the last token is N, not H, so in "h:mm mm" the first mm gives the
                // minutes and the second the month.
                if (token == L'M' && lastToken == L'H')
                    token = L'N';
                lastToken = token;
            }
            switch (token) {
            case L'Y': {
                size_t count = Run(Fmt, i);
                Out += count <= 2 ? Padded(FYear % 100, 2) : Padded(FYear, 4);
                break;
            }
            case L'M': {
                size_t count = Run(Fmt, i);
                if (count <= 2)
                    Out += Padded(FMonth, int(count));
                else
                    Out += count == 3 ? FSettings.ShortMonthNames[size_t(FMonth - 1)]
                                      : FSettings.LongMonthNames[size_t(FMonth - 1)];
                break;
            }
            case L'D': {
                size_t count = Run(Fmt, i);
                if (count <= 2)
                    Out += Padded(FDay, int(count));
                else if (count == 3)
                    Out += FSettings.ShortDayNames[size_t(FDayOfWeek - 1)];
                else if (count == 4)
                    Out += FSettings.LongDayNames[size_t(FDayOfWeek - 1)];
                else
                    Append(Out, count == 5 ? FSettings.ShortDateFormat : FSettings.LongDateFormat, Depth + 1);
                break;
            }
            case L'H': {
                size_t count = Run(Fmt, i);
                int hour = FHour;
                // Only the format being expanded is searched, so a time format reached through "t"
                // is judged by its own marker. Hours 0 and 12 both give 12, and 13 gives 1.
                if (HasMarker(Fmt)) {
                    hour %= 12;
                    if (hour == 0)
                        hour = 12;
                }
                Out += Padded(hour, count == 1 ? 1 : 2);
                break;
            }
            case L'N': {
                size_t count = Run(Fmt, i);
                Out += Padded(FMin, count == 1 ? 1 : 2);
                break;
            }
            case L'S': {
                size_t count = Run(Fmt, i);
                Out += Padded(FSec, count == 1 ? 1 : 2);
                break;
            }
            case L'Z': {
                size_t count = Run(Fmt, i);
                Out += Padded(FMSec, count < 3 ? 1 : 3);
                break;
            }
            case L'T': {
                size_t count = Run(Fmt, i);
                Append(Out, count == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, Depth + 1);
                break;
            }
            case L'C':
                ++i;
                Append(Out, FSettings.ShortDateFormat, Depth + 1);
                if (FHour || FMin || FSec || FMSec) {
                    Out += L' ';
                    Append(Out, FSettings.LongTimeFormat, Depth + 1);
                }
                break;
            case L'A':
                Out += Marker(Fmt, i);
                break;
            case L'/':
                Out += FSettings.DateSeparator;
                ++i;
                break;
            case L':':
                Out += FSettings.TimeSeparator;
                ++i;
                break;
            case L'\'':
            case L'"': {
                // A literal ends at the same kind of quote that opened it, so the other kind can
                // stand inside. Without an end it takes the rest of the format, and i then lies
                // past the end, which stops the loop.
                size_t end = Fmt.find(c, i + 1);
                if (end == String::npos)
                    end = Fmt.size();
                Out.append(Fmt, i + 1, end - i - 1);
                i = end + 1;
                break;
            }
            default:
                Out += c;
                ++i;
            }
        }
    }

private:
    const TFormatSettings& FSettings;
    int FYear, FMonth, FDay, FHour, FMin, FSec, FMSec, FDayOfWeek;

    static String Padded(int Value, int Digits)
    {
        String text = std::to_wstring(Value);
        if (int(text.size()) < Digits)
            text.insert(0, size_t(Digits) - text.size(), L'0');
        return text;
    }

    // Length of the run of the letter at I (any case); moves I past it.
    static size_t Run(const String& Fmt, size_t& I)
    {
        // The letter is taken from the format and not from the token, so a run of m read as
        // minutes is still counted as m.
        wchar_t letter = Upper(Fmt[I]);
        size_t start = I;
        while (I < Fmt.size() && Upper(Fmt[I]) == letter)
            ++I;
        return I - start;
    }

    // Whether the format holds an am/pm marker, which makes the hours run from 1 to 12. The whole format
    // counts: some locales put the marker before the hours ("ampm h:nn:ss").
    static bool HasMarker(const String& Fmt)
    {
        size_t I = 0;
        while (I < Fmt.size()) {
            wchar_t c = Fmt[I];
            if (c == L'\'' || c == L'"') {
                size_t end = Fmt.find(c, I + 1);
                // An open quote turns the rest into literal text, where no marker can count.
                if (end == String::npos)
                    return false;
                I = end + 1;
                continue;
            }
            if (MatchesNoCase(Fmt, I, L"AM/PM") || MatchesNoCase(Fmt, I, L"A/P") ||
                MatchesNoCase(Fmt, I, L"AMPM"))
                return true;
            ++I;
        }
        return false;
    }

    String Marker(const String& Fmt, size_t& I) const
    {
        const bool pm = FHour >= 12;
        if (MatchesNoCase(Fmt, I, L"AM/PM")) {
            // The text is cut from the format itself, which keeps its case: "am/pm" at 15:00
            // starts at offset 3 and gives "pm".
            String text = Fmt.substr(I + (pm ? 3 : 0), 2);
            I += 5;
            return text;
        }
        if (MatchesNoCase(Fmt, I, L"A/P")) {
            String text(1, Fmt[I + (pm ? 2 : 0)]);
            I += 3;
            return text;
        }
        if (MatchesNoCase(Fmt, I, L"AMPM")) {
            I += 4;
            return pm ? FSettings.TimePMString : FSettings.TimeAMString;
        }
        return String(1, Fmt[I++]);
    }
};

} // namespace

String FormatDateTime(const String& Fmt, TDateTime DateTime, const TFormatSettings& Settings)
{
    String out;
    TDateFormatter(DateTime, Settings).Append(out, Fmt.empty() ? String(L"c") : Fmt, 0);
    return out;
}

String FormatDateTime(const String& Fmt, TDateTime DateTime)
{
    return FormatDateTime(Fmt, DateTime, FormatSettings());
}

String DateToStr(TDateTime DateTime)
{
    return FormatDateTime(FormatSettings().ShortDateFormat, DateTime);
}

String TimeToStr(TDateTime DateTime)
{
    return FormatDateTime(FormatSettings().LongTimeFormat, DateTime);
}

String DateTimeToStr(TDateTime DateTime)
{
    return FormatDateTime(L"c", DateTime);
}
