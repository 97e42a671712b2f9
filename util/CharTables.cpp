/*
 * Asks Windows once about each 8-bit code and keeps the answers in function-local statics, so that
 * later lookups are plain array reads. The case map depends on the type table, because the type
 * bits decide which codes are swapped; the replacement character depends on neither. Stepping
 * through UTF-16 text goes through a function pointer, which holds the one-unit step until
 * SelectCharNextW has looked at the platform.
 */
#include "util/CharTables.h"

#include <windows.h>

#include "util/SysInfo.h"
#include "util/UtilErrors.h"

namespace {

constexpr uint16_t TypeUpper = C1_UPPER;
constexpr uint16_t TypeLower = C1_LOWER;

TAnsiCharTypes BuildCharTypes()
{
    TAnsiCharTypes types{};
    for (int code = 0; code < 256; ++code) {
        char c = char(code);
        WORD type = 0;
        if (!GetStringTypeExA(LOCALE_USER_DEFAULT, CT_CTYPE1, &c, 1, &type))
            type = 0;
        types[size_t(code)] = type;
    }
    return types;
}

TAnsiCaseMap BuildCaseMap()
{
    TAnsiCaseMap map{};
    for (int code = 0; code < 256; ++code) {
        char lower = char(code);
        char upper = char(code);
        // The Buff functions take a length and work in place, so one char without a terminator is
        // enough, code 0 included.
        CharLowerBuffA(&lower, 1);
        CharUpperBuffA(&upper, 1);
        map.Lower[size_t(code)] = uint8_t(lower);
        map.Upper[size_t(code)] = uint8_t(upper);
        // For 'A' (65) the upper bit is set and Swapped gets 97; 'a' gets 65 back, and '1' stays
        // 49.
        if (IsUpperAnsiChar(uint8_t(code)))
            map.Swapped[size_t(code)] = uint8_t(lower);
        else if (IsLowerAnsiChar(uint8_t(code)))
            map.Swapped[size_t(code)] = uint8_t(upper);
        else
            map.Swapped[size_t(code)] = uint8_t(code);
    }
    return map;
}

uint8_t ReadReplacementChar()
{
    CPINFO info{};
    if (!GetCPInfo(CP_ACP, &info))
        throw EJclInternalError(L"Failed to get ANSI replacement character");
    return info.DefaultChar[0];
}

bool caseMapReady = false;
TCharNextWFunc charNextW = NextWideCharSimple;

} // namespace

const TAnsiCharTypes& AnsiCharTypes()
{
    static const TAnsiCharTypes types = BuildCharTypes();
    return types;
}

const TAnsiCaseMap& AnsiCaseMap()
{
    // The swapped forms read the type table, so that one is built first.
    AnsiCharTypes();
    static const TAnsiCaseMap map = BuildCaseMap();
    caseMapReady = true;
    return map;
}

bool AnsiCaseMapReady()
{
    return caseMapReady;
}

uint8_t ReplacementAnsiChar()
{
    // An exception from the initialiser leaves the static unset, so the next call asks the system
    // again.
    static const uint8_t replacement = ReadReplacementChar();
    return replacement;
}

bool IsUpperAnsiChar(uint8_t C)
{
    return (AnsiCharTypes()[C] & TypeUpper) != 0;
}

bool IsLowerAnsiChar(uint8_t C)
{
    return (AnsiCharTypes()[C] & TypeLower) != 0;
}

void LoadCharTypeTable()
{
    AnsiCharTypes();
}

void LoadCaseMapTable()
{
    AnsiCaseMap();
}

void LoadReplacementChar()
{
    ReplacementAnsiChar();
}

wchar_t* __stdcall NextWideCharSimple(const wchar_t* P)
{
    return const_cast<wchar_t*>(P + 1);
}

TCharNextWFunc CharNextWEntry()
{
    return charNextW;
}

void SelectCharNextW()
{
    if (SystemFacts().VersionFacts().PlatformId == PlatformWin32NT)
        charNextW = &::CharNextW;
    else
        charNextW = NextWideCharSimple;
}
