#pragma once
// Points in time of the run-time layer: TDateTime counts days since 1899-12-30 00:00, the fraction is
// the time of day. Values are local time unless a routine says otherwise.

#include <cstdint>

#include "framework/Strings.h"

using TDateTime = double;

struct _SYSTEMTIME;

constexpr double HoursPerDay = 24;
constexpr double MinsPerDay = 24 * 60;
constexpr double SecsPerDay = 24 * 60 * 60;
constexpr double MSecsPerDay = SecsPerDay * 1000;
constexpr TDateTime UnixDateDelta = 25569; // 1970-01-01 as a TDateTime

// Rounds to the nearest integer, a half to the even neighbour (2.5 gives 2, 3.5 gives 4).
int64_t Round(double Value);
int64_t Trunc(double Value); // towards zero
double Frac(double Value);   // the part after the point, with the value's sign

// --- clock ----------------------------------------------------------------------------------------------
TDateTime Now();  // local date and time, to the millisecond
TDateTime Date(); // today, local, at 00:00
TDateTime Time(); // the local time of day (fraction only)

// Replaces the clock of Now, Date and Time (nullptr restores the system clock), so that code that decides
// by the time can be tested without waiting. Meant for tests; safe to call while other threads read it.
using TNowFunc = TDateTime (*)();
void SetNowFunc(TNowFunc Func);

// --- encoding ---------------------------------------------------------------------------------------
bool IsLeapYear(int Year);
int DaysInMonth(int Year, int Month); // 0 for a month outside 1..12
// Years 1..9999, months 1..12, days of that month; EConvertError "Invalid argument to date encode".
TDateTime EncodeDate(int Year, int Month, int Day);
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Result);
// Hours 0..23, minutes and seconds 0..59, milliseconds 0..999; EConvertError "Invalid argument to time
// encode".
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Result);
// A negative value is a day before 1899-12-30 whose time of day is the absolute fraction (-1.25 is
// 1899-12-29 06:00). The time rounds to the millisecond; a rounding that reaches midnight moves to the
// next day.
void DecodeDate(TDateTime DateTime, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime DateTime, int& Hour, int& Min, int& Sec, int& MSec);
void DecodeDateTime(TDateTime DateTime, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec,
                    int& MSec);
int DayOfWeek(TDateTime DateTime); // 1 Sunday .. 7 Saturday

void DateTimeToSystemTime(TDateTime DateTime, _SYSTEMTIME& SystemTime);
TDateTime SystemTimeToDateTime(const _SYSTEMTIME& SystemTime); // EConvertError for invalid fields

// MS-DOS date and time (date in the high 16 bits, time in the low, 2-second steps), years 1980..2107.
// A date outside that range gives 0; odd seconds round down.
uint32_t DateTimeToFileDate(TDateTime DateTime);
// EConvertError for fields that name no valid date or time.
TDateTime FileDateToDateTime(uint32_t FileDate);
bool TryFileDateToDateTime(uint32_t FileDate, TDateTime& Result);

// --- local-time second count ---------------------------------------------------------------------
// Whole seconds since 1970-01-01 00:00 counted in local time, half to even: how points in time are stored
// as decimal text in the registry.
int64_t DateTimeToUnixLocal(TDateTime DateTime);
TDateTime UnixLocalToDateTime(int64_t Seconds); // Seconds / 86400 + 25569 days
String LocalSecondCount(TDateTime DateTime);    // the decimal text of DateTimeToUnixLocal
// Reads such a text (any integer StrToInt64 accepts); false when it is none.
bool TryLocalSecondCountToDateTime(const String& Text, TDateTime& DateTime);

// --- text ---------------------------------------------------------------------------------------
// Letters (any case): d dd (day), ddd dddd (day name), ddddd (short date), dddddd (long date), m mm (month,
// or minutes right after h/hh), mmm mmmm (month name), yy yyyy, h hh, n nn (minutes), s ss, z zzz (ms),
// t (short time), tt (long time), c (short date, then the long time unless it is midnight), am/pm and a/p
// (the case written, hours become 1..12), ampm (the locale's markers), / and : (the separators), and
// literals in '...' or "...". An empty format means "c".
String FormatDateTime(const String& Fmt, TDateTime DateTime);
String FormatDateTime(const String& Fmt, TDateTime DateTime, const TFormatSettings& Settings);
String DateToStr(TDateTime DateTime);     // short date format
String TimeToStr(TDateTime DateTime);     // long time format
String DateTimeToStr(TDateTime DateTime); // "c"
