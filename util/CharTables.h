#pragma once
// Tables of the system's ANSI code page built once at start: the character type and the case forms of
// every 8-bit code, the page's replacement character, and the step to the next character of UTF-16 text.
// Each table is built on its first use; the Load functions build them at a chosen point of the start-up.

#include <array>
#include <cstdint>

using TAnsiCharTypes = std::array<uint16_t, 256>;

struct TAnsiCaseMap {
    std::array<uint8_t, 256> Lower;
    std::array<uint8_t, 256> Upper;
    // The other case of a letter that has one, the code itself otherwise.
    std::array<uint8_t, 256> Swapped;
};

// The CT_CTYPE1 type word of each code in the user's default locale (0 where the system gives none).
const TAnsiCharTypes& AnsiCharTypes();
const TAnsiCaseMap& AnsiCaseMap();
bool AnsiCaseMapReady();
// The code page's default character, which stands for characters the page cannot hold. Raises
// EJclInternalError when the system cannot describe its ANSI code page.
uint8_t ReplacementAnsiChar();

bool IsUpperAnsiChar(uint8_t C);
bool IsLowerAnsiChar(uint8_t C);

void LoadCharTypeTable();
void LoadCaseMapTable();
void LoadReplacementChar();

// Returns the position after the character at P.
using TCharNextWFunc = wchar_t*(__stdcall*)(const wchar_t* P);
// One UTF-16 unit further, whatever the text holds there (the step on systems without CharNextW).
wchar_t* __stdcall NextWideCharSimple(const wchar_t* P);
// CharNextW of user32 on the NT platform, NextWideCharSimple elsewhere; decided by SelectCharNextW.
TCharNextWFunc CharNextWEntry();
void SelectCharNextW();
