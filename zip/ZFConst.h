#pragma once
// Fixed texts and tables of the zip archiver: the error messages, the map from native error codes to
// messages, and the texts of the built-in prompts.

#include <array>
#include <cstdint>

#include "framework/Strings.h"

constexpr int ZFErrorMessageCount = 52;
constexpr int ZFNativeErrorCount = 79;

extern const std::array<const wchar_t*, ZFErrorMessageCount> ZFErrorMessages;

struct TZFNativeErrorPair {
    int32_t NativeError;
    int32_t ErrorCode;
};
extern const std::array<TZFNativeErrorPair, ZFNativeErrorCount> ZFNativeErrorMap;

// Texts of the prompts the archiver shows when no handler answers an event.
extern const wchar_t* const SConfirmOverwrite;
extern const wchar_t* const SPasswordTitle;
extern const wchar_t* const SPasswordPrompt;
extern const wchar_t* const SOnRequestBlankDisk;
extern const wchar_t* const SOnRequestFirstDisk;
extern const wchar_t* const SOnRequestLastDisk;
extern const wchar_t* const SOnRequestMiddleDisk;
extern const wchar_t* const SFileNotFoundOnDisk;
extern const wchar_t* const SOnDiskFull;
extern const wchar_t* const SOnProcessFileFailure;
extern const wchar_t* const SCannotSetSpanningModeOnOpenArchive;
