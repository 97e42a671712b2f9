/*
 * Checks the encoding, decoding, rounding, packing and formatting of date-times. A date-time is a
 * double whose whole part counts days from 1899-12-30 and whose fraction is the time of day.
 * Results are compared with fixed values and with what Windows itself computes; the helpers at the
 * top convert day numbers to FILETIME ticks and SYSTEMTIME fields for that. One test replaces the
 * clock behind Now and restores it before it ends, so that other tests read the real time.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cmath>

#include "framework/DateTime.h"
#include "framework/Exceptions.h"

namespace {

// A FILETIME counts units of 100 ns: 86,400 seconds times 10,000,000.
constexpr int64_t FileTimeTicksPerDay = 864000000000LL;
// 1970-01-01 lies 134,774 days after 1601-01-01, and 134,774 times FileTimeTicksPerDay gives this
// value.
constexpr int64_t UnixEpochAsFileTime = 116444736000000000LL;
constexpr int64_t FileTimeEpochAsDateTime = -109205; // 1601-01-01

// The halves are joined through the union because a FILETIME need not be aligned for a 64-bit
// read.
int64_t Ticks(const FILETIME& ft)
{
    return int64_t(ULARGE_INTEGER{{ft.dwLowDateTime, ft.dwHighDateTime}}.QuadPart);
}

FILETIME ToFileTime(int64_t ticks)
{
    ULARGE_INTEGER v;
    v.QuadPart = uint64_t(ticks);
    return FILETIME{v.LowPart, v.HighPart};
}

// The system's own calendar for a day: what the system calls the date that day number names.
SYSTEMTIME SystemDate(int64_t DayAsDateTime)
{
    // Day 0 becomes 109205 days' worth of ticks. Days before 1601 would give a negative count,
    // which FileTimeToSystemTime refuses, so callers must not go below FileTimeEpochAsDateTime.
    FILETIME ft = ToFileTime((DayAsDateTime - FileTimeEpochAsDateTime) * FileTimeTicksPerDay);
    SYSTEMTIME st;
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns one.
    EXPECT_TRUE(FileTimeToSystemTime(&ft, &st));
    return st;
}

// Month, day, hour on the 12-hour clock, minute and second all have one digit, so padded and
// unpadded formats give different text. 2009-03-07 is a Saturday.
TDateTime Sample()
{
    return EncodeDate(2009, 3, 7) + EncodeTime(14, 5, 9, 45);
}

} // namespace

TEST(Round, HalvesGoToTheEvenNeighbour)
{
    // Near 1e15 doubles are 0.125 apart, so 1e15 + 0.5 is stored exactly and is a true half; it
    // goes down to the even 1e15.
    const std::pair<double, int64_t> cases[] = {{0.5, 0},
                                                {1.5, 2},
                                                {2.5, 2},
                                                {3.5, 4},
                                                {-0.5, 0},
                                                {-1.5, -2},
                                                {-2.5, -2},
                                                {2.4999, 2},
                                                {2.5000001, 3},
                                                {-2.6, -3},
                                                {1e15 + 0.5, 1000000000000000LL}};
    for (auto [value, expected] : cases)
        EXPECT_EQ(Round(value), expected) << value;
    // Trunc cuts towards zero and Frac keeps the sign, so the two parts of a negative value still
    // add up to it.
    EXPECT_EQ(Trunc(-2.7), -2);
    EXPECT_DOUBLE_EQ(Frac(-2.75), -0.75);
}

TEST(EncodeDate, KnownDayNumbers)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(1970, 1, 1), UnixDateDelta);
    EXPECT_EQ(EncodeDate(2000, 2, 29), 36585);
    // This day and the next one are the ends of the accepted range; years 0 and 10000 are refused
    // further down.
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
}

TEST(EncodeDate, AgreesWithTheSystemCalendarFrom1601To9999)
{
    // A step of 997 days samples about 3,000 dates. It is no multiple of 7, so the weekday changes
    // from one sample to the next.
    for (int64_t day = FileTimeEpochAsDateTime; day <= 2958465; day += 997) {
        SYSTEMTIME st = SystemDate(day);
        ASSERT_EQ(EncodeDate(st.wYear, st.wMonth, st.wDay), double(day)) << day;
        int y, m, d;
        // Before 1899-12-30 the time of day lies on the negative side of the day.
        DecodeDate(double(day) + (day < 0 ? -0.75 : 0.75), y, m, d);
        ASSERT_EQ(y, st.wYear) << day;
        ASSERT_EQ(m, st.wMonth) << day;
        ASSERT_EQ(d, st.wDay) << day;
        // DayOfWeek counts from Sunday as 1 and SYSTEMTIME from Sunday as 0, so a Saturday is 7
        // here and 6 there.
        ASSERT_EQ(DayOfWeek(double(day)), st.wDayOfWeek + 1) << day;
    }
}

TEST(EncodeDate, InvalidFieldsRaiseConvertError)
{
    // Each row breaks one rule: 2001 and 1900 are not leap years, the years lie outside 1 to 9999,
    // or the month or day does not exist.
    const int bad[][3] = {{2001, 2, 29}, {1900, 2, 29}, {0, 1, 1},    {10000, 1, 1},
                          {2000, 13, 1}, {2000, 0, 1},  {2000, 1, 0}, {2000, 4, 31}};
    for (auto& b : bad) {
        // An arbitrary value that must survive, as a failed TryEncodeDate leaves its result alone.
        TDateTime r = 123;
        EXPECT_FALSE(TryEncodeDate(b[0], b[1], b[2], r));
        EXPECT_EQ(r, 123);
        try {
            EncodeDate(b[0], b[1], b[2]);
            // ADD_FAILURE records the failure and goes on, so the remaining rows are still tried.
            ADD_FAILURE() << b[0] << "-" << b[1] << "-" << b[2];
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, L"Invalid argument to date encode");
        }
    }
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
}

TEST(EncodeTime, RoundTripsAndRejectsOutOfRangeFields)
{
    int h, n, s, z;
    // 13:45:30.250 is 49,530,250 of 86,400,000 ms, which no double holds exactly. Decoding has to
    // round to the nearest millisecond; cutting could lose one.
    DecodeTime(EncodeTime(13, 45, 30, 250), h, n, s, z);
    EXPECT_EQ((std::array<int, 4>{h, n, s, z}), (std::array<int, 4>{13, 45, 30, 250}));
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    const int bad[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (auto& b : bad) {
        try {
            EncodeTime(b[0], b[1], b[2], b[3]);
            ADD_FAILURE() << b[0] << ":" << b[1] << ":" << b[2] << "." << b[3];
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, L"Invalid argument to time encode");
        }
    }
}

TEST(DecodeDateTime, RoundingToMidnightMovesToTheNextDay)
{
    int y, m, d, h, n, s, z;
    // 1e-10 day is about 9 microseconds, so the time rounds up to 24:00:00.000. The carry must
    // reach the date, here through day, month and year.
    DecodeDateTime(EncodeDate(2020, 12, 31) + 1.0 - 1e-10, y, m, d, h, n, s, z);
    EXPECT_EQ(y, 2021);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(h + n + s + z, 0);
    // Before 1899-12-30 the whole part is the day and the fraction's size the time of day.
    DecodeDateTime(-1.25, y, m, d, h, n, s, z);
    // -1.25 is day -1 with a quarter of a day, 06:00 on the 29th. Counting straight back from day
    // 0 would give 18:00 on the 28th.
    EXPECT_EQ((std::array<int, 5>{y, m, d, h, n}), (std::array<int, 5>{1899, 12, 29, 6, 0}));
}

TEST(SystemTime, ConvertsBothWays)
{
    SYSTEMTIME st;
    DateTimeToSystemTime(Sample(), st);
    EXPECT_EQ(st.wYear, 2009);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 7);
    EXPECT_EQ(st.wDayOfWeek, 6); // Saturday
    EXPECT_EQ(st.wHour, 14);
    EXPECT_EQ(st.wMinute, 5);
    EXPECT_EQ(st.wSecond, 9);
    EXPECT_EQ(st.wMilliseconds, 45);
    // The comparison is exact, so the way back must build the very same double, not merely one
    // within a millisecond.
    EXPECT_EQ(SystemTimeToDateTime(st), Sample());
    st.wMonth = 13;
    EXPECT_THROW(SystemTimeToDateTime(st), EConvertError);
}

TEST(FileDate, PacksDosFieldsWithinTheirYearRange)
{
    // The high word is the date, (year - 1980) << 9 | month << 5 | day; the low word is the time,
    // hour << 11 | minute << 5 | second / 2. For 1980-01-01 the date word is 1 << 5 | 1 = 0x21.
    EXPECT_EQ(DateTimeToFileDate(EncodeDate(1980, 1, 1)), 0x00210000u);
    const uint32_t last = uint32_t((127 << 9 | 12 << 5 | 31) << 16 | (23 << 11 | 59 << 5 | 29));
    EXPECT_EQ(DateTimeToFileDate(EncodeDate(2107, 12, 31) + EncodeTime(23, 59, 58, 0)), last);
    // Seconds are kept in steps of two and cut, not rounded: 59.999 is stored as 29, which means
    // 58, and does not spill into the next day.
    EXPECT_EQ(DateTimeToFileDate(EncodeDate(2107, 12, 31) + EncodeTime(23, 59, 59, 999)), last);
    // Dates outside 1980 to 2107 give 0. That cannot be mistaken for a date, as its month and day
    // are both 0.
    EXPECT_EQ(DateTimeToFileDate(EncodeDate(1979, 12, 31) + 0.5), 0u);
    EXPECT_EQ(DateTimeToFileDate(EncodeDate(2108, 1, 1)), 0u);
    EXPECT_EQ(FileDateToDateTime(last), EncodeDate(2107, 12, 31) + EncodeTime(23, 59, 58, 0));
}

TEST(FileDate, AgreesWithTheSystemsDosConversion)
{
    const TDateTime samples[] = {EncodeDate(1980, 1, 1), Sample(),
                                 EncodeDate(2000, 2, 29) + EncodeTime(23, 59, 58, 0),
                                 EncodeDate(2107, 12, 31) + EncodeTime(12, 0, 2, 0)};
    for (TDateTime dt : samples) {
        uint32_t dos = DateTimeToFileDate(dt);
        FILETIME ft;
        ASSERT_TRUE(DosDateTimeToFileTime(WORD(dos >> 16), WORD(dos & 0xFFFF), &ft)) << dt;
        SYSTEMTIME st;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        // Compared through the packed value and not with dt, because packing loses detail:
        // Sample's 9.045 seconds come back as 8.
        EXPECT_EQ(FileDateToDateTime(dos), SystemTimeToDateTime(st)) << dt;
        WORD date, time;
        // The system must pack its own time into the same bits again, which checks the layout in
        // both directions.
        ASSERT_TRUE(FileTimeToDosDateTime(&ft, &date, &time));
        EXPECT_EQ(uint32_t(date) << 16 | time, dos);
    }
}

TEST(FileDate, InvalidFieldsRaiseConvertError)
{
    // Zero, month 0, 60 seconds, hour 24 on a valid day, 30 February.
    const uint32_t bad[] = {0u, 0x00010000u, 0x00210000u | 30u, 0x00210000u | 24u << 11, 0x005E0000u};
    for (uint32_t v : bad) {
        TDateTime r;
        EXPECT_FALSE(TryFileDateToDateTime(v, r)) << std::hex << v;
        EXPECT_THROW(FileDateToDateTime(v), EConvertError) << std::hex << v;
    }
}

TEST(LocalSecondCount, HalfSecondsGoToTheEvenSecond)
{
    // 1/256 day and 3/256 day are exact doubles: 337.5 and 1012.5 seconds.
    EXPECT_EQ(LocalSecondCount(UnixDateDelta), L"0");
    EXPECT_EQ(LocalSecondCount(UnixDateDelta + 1.0 / 256), L"338");
    EXPECT_EQ(LocalSecondCount(UnixDateDelta + 3.0 / 256), L"1012");
    // Times before 1970 count negative, and -337.5 goes to its even neighbour as well.
    EXPECT_EQ(LocalSecondCount(UnixDateDelta - 1.0 / 256), L"-338");
    // 499 ms stays below the half second and 501 ms passes it, so the two counts differ by one.
    EXPECT_EQ(LocalSecondCount(EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 7, 499)), L"1614834367");
    EXPECT_EQ(LocalSecondCount(EncodeDate(2021, 3, 4) + EncodeTime(5, 6, 7, 501)), L"1614834368");
}

TEST(LocalSecondCount, ReadingBackGivesTheSameCount)
{
    // Includes the last second of a day, counts beyond 32 bits, 1900-01-01 (-2208988800) and the
    // last second of 9999 (253402300799).
    const int64_t counts[] = {0, 1, -1, 86399, 1614834367, 4102444800LL, -2208988800LL, 253402300799LL};
    for (int64_t c : counts) {
        // Even in the year 9999 neighbouring doubles are only about 40 microseconds apart, so
        // rounding to a second recovers the count.
        EXPECT_EQ(DateTimeToUnixLocal(UnixLocalToDateTime(c)), c);
        TDateTime dt;
        ASSERT_TRUE(TryLocalSecondCountToDateTime(IntToStr(c), dt));
        EXPECT_EQ(LocalSecondCount(dt), IntToStr(c));
    }
    EXPECT_DOUBLE_EQ(UnixLocalToDateTime(86400 * 2), UnixDateDelta + 2);
    // Refused text, the empty string included, must leave this 7 untouched.
    TDateTime dt = 7;
    EXPECT_FALSE(TryLocalSecondCountToDateTime(L"12:30", dt));
    EXPECT_FALSE(TryLocalSecondCountToDateTime(L"", dt));
    EXPECT_EQ(dt, 7);
}

TEST(LocalSecondCount, CountsLocalTimeAsTheSystemConvertsIt)
{
    // A fixed instant, taken to local time by the system in whatever zone this runs; the count is the
    // local file time's seconds since 1970, whatever offset or daylight saving applies.
    SYSTEMTIME utc{2021, 7, 4, 15, 12, 34, 56, 0};
    FILETIME utcFt, localFt;
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &utcFt));
    ASSERT_TRUE(FileTimeToLocalFileTime(&utcFt, &localFt));
    SYSTEMTIME local;
    ASSERT_TRUE(FileTimeToSystemTime(&localFt, &local));
    // Ticks since 1970 divided by 10,000,000 per second; the chosen instant has no milliseconds,
    // so nothing is cut off.
    int64_t expected = (Ticks(localFt) - UnixEpochAsFileTime) / 10000000;
    EXPECT_EQ(DateTimeToUnixLocal(SystemTimeToDateTime(local)), expected);
}

TEST(LocalSecondCount, NowMatchesTheSystemsLocalClock)
{
    SYSTEMTIME before, after;
    FILETIME ft;
    GetLocalTime(&before);
    int64_t count = DateTimeToUnixLocal(Now());
    GetLocalTime(&after);
    SystemTimeToFileTime(&before, &ft);
    int64_t low = (Ticks(ft) - UnixEpochAsFileTime) / 10000000;
    SystemTimeToFileTime(&after, &ft);
    // The bounds are cut to whole seconds while the count is rounded. At 10.7 s both bounds would
    // be 10 but the count 11, hence the extra second.
    int64_t high = (Ticks(ft) - UnixEpochAsFileTime) / 10000000 + 1;
    EXPECT_GE(count, low);
    EXPECT_LE(count, high);
}

TEST(Clock, ReplacedClockFeedsNowDateAndTime)
{
    // 0.75 is exact in binary, so Date and Time can split the value without an error and be
    // compared with EQ.
    SetNowFunc([] { return EncodeDate(2010, 5, 6) + 0.75; });
    EXPECT_EQ(Now(), EncodeDate(2010, 5, 6) + 0.75);
    EXPECT_EQ(Date(), EncodeDate(2010, 5, 6));
    EXPECT_EQ(Time(), 0.75);
    // Null brings the system clock back; without this, later tests would go on reading 2010.
    SetNowFunc(nullptr);
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

TEST(FormatDateTime, PatternLetters)
{
    // Fixed settings keep the expected texts independent of the machine's locale.
    const TFormatSettings s = TFormatSettings::Invariant();
    struct Case {
        const wchar_t *Fmt, *Expected;
    };
    // Note that mm means the month except after an hour, where it means minutes: "dd.mm" gives 03
    // and "hh:mm" gives 05. An am/pm marker switches the hour to the 12-hour clock, quoted text is
    // copied as it stands, and an empty format acts like "c". The bar is plain text that separates
    // several patterns in one row.
    const Case cases[] = {
        {L"dd.mm.yyyy hh:nn", L"07.03.2009 14:05"},
        {L"d/m/yy", L"7/3/09"},
        {L"hh:nn:ss", L"14:05:09"},
        {L"hh:mm|h:m", L"14:05|14:5"},
        {L"h:nn am/pm|h:nn AM/PM|h a/p|hh ampm", L"2:05 pm|2:05 PM|2 p|02 PM"},
        {L"z|zzz", L"45|045"},
        {L"mmm mmmm ddd dddd", L"Mar March Sat Saturday"},
        {L"'dd' \"mm\" yyyy", L"dd mm 2009"},
        {L"c", L"3/7/2009 2:05:09 PM"},
        {L"", L"3/7/2009 2:05:09 PM"},
        {L"ddddd|dddddd", L"3/7/2009|Saturday, March 7, 2009"},
        {L"t|tt", L"2:05 PM|2:05:09 PM"},
        {L"[yyyy-mm-dd]", L"[2009-03-07]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(c.Fmt, Sample(), s), c.Expected) << c.Fmt;
}

TEST(FormatDateTime, TwelveHourClockAndSeparators)
{
    TFormatSettings s = TFormatSettings::Invariant();
    // On the 12-hour clock hour 0 is written as 12 am and hour 12 as 12 pm.
    EXPECT_EQ(FormatDateTime(L"h:nn am/pm", EncodeTime(0, 30, 0, 0), s), L"12:30 am");
    EXPECT_EQ(FormatDateTime(L"h:nn am/pm", EncodeTime(12, 0, 0, 0), s), L"12:00 pm");
    // The marker turns 13 into 1 although it stands before the hour, so its place in the format
    // must not matter.
    EXPECT_EQ(FormatDateTime(L"ampm h", EncodeTime(13, 0, 0, 0), s), L"PM 1");
    // With a time of exactly midnight "c" writes the date alone.
    EXPECT_EQ(FormatDateTime(L"c", EncodeDate(2009, 3, 7), s), L"3/7/2009");
    // The slash and colon in a format stand for these settings. The separator h must come out as
    // text and not be taken for the hour letter.
    s.DateSeparator = L'.';
    s.TimeSeparator = L'h';
    EXPECT_EQ(FormatDateTime(L"dd/mm/yyyy hh:nn", Sample(), s), L"07.03.2009 14h05");
}

TEST(FormatDateTime, LocaleFormatsMatchTheSystemsOwnFormatting)
{
    // For several locales the converted pictures must give what the system itself writes.
    const LCID locales[] = {
        0x0409, 0x0809, 0x0407, 0x040C, 0x0C0A, 0x0411, 0x0412, 0x0419, LOCALE_USER_DEFAULT};
    // An afternoon, a morning with one-digit fields and midnight on 1 January, which tell padded
    // from unpadded fields and 12-hour from 24-hour clocks.
    const SYSTEMTIME times[] = {
        {2009, 3, 6, 7, 14, 5, 9, 0}, {2009, 11, 0, 22, 9, 7, 3, 0}, {2012, 1, 0, 1, 0, 0, 0, 0}};
    for (LCID lcid : locales) {
        TFormatSettings s = TFormatSettings::FromLocale(lcid);
        for (const SYSTEMTIME& st : times) {
            wchar_t buffer[128];
            TDateTime dt = SystemTimeToDateTime(st);
            // With a null picture the system formats by the locale's own one. The return value is
            // the length written, 0 on failure.
            ASSERT_GT(GetTimeFormatW(lcid, 0, &st, nullptr, buffer, 128), 0);
            EXPECT_EQ(FormatDateTime(s.LongTimeFormat, dt, s), buffer) << std::hex << lcid;
            ASSERT_GT(GetDateFormatW(lcid, DATE_SHORTDATE, &st, nullptr, buffer, 128), 0);
            EXPECT_EQ(FormatDateTime(s.ShortDateFormat, dt, s), buffer) << std::hex << lcid;
        }
    }
}

TEST(FormatDateTime, TimeToStrWritesTheUsersLongTimeFormat)
{
    SYSTEMTIME st{2009, 3, 6, 7, 14, 5, 9, 0};
    wchar_t buffer[128];
    ASSERT_GT(GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, buffer, 128), 0);
    // TimeToStr takes no settings, so the expected text is whatever the system writes for the
    // current user.
    EXPECT_EQ(TimeToStr(SystemTimeToDateTime(st)), buffer);
}
