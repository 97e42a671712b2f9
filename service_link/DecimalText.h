#pragma once
// Strict decimal conversion for numbers stored as text in the registry: an optional sign and digits
// only, no blanks, no hexadecimal, nothing after the digits, inside [Min, Max].

#include <cstdint>

#include "framework/Exceptions.h"
#include "framework/Strings.h"

inline bool TryDecimalToInt64(const String& S, int64_t Min, int64_t Max, int64_t& Value)
{
    size_t i = 0;
    bool negative = false;
    if (i < S.size() && (S[i] == L'-' || S[i] == L'+'))
        negative = S[i++] == L'-';
    if (i == S.size())
        return false;
    uint64_t magnitude = 0;
    for (; i < S.size(); ++i) {
        if (S[i] < L'0' || S[i] > L'9')
            return false;
        magnitude = magnitude * 10 + uint64_t(S[i] - L'0');
        if (magnitude > (uint64_t(1) << 63))
            return false;
    }
    int64_t result;
    if (negative)
        result = magnitude == (uint64_t(1) << 63) ? INT64_MIN : -int64_t(magnitude);
    else if (magnitude > uint64_t(INT64_MAX))
        return false;
    else
        result = int64_t(magnitude);
    if (result < Min || result > Max)
        return false;
    Value = result;
    return true;
}

// The same for a value whose misreading is an error: raises the framework's conversion error.
inline int64_t DecimalToInt64(const String& S, int64_t Min = INT64_MIN, int64_t Max = INT64_MAX)
{
    int64_t value = 0;
    if (!TryDecimalToInt64(S, Min, Max, value))
        throw EConvertError(L"'" + S + L"' is not a valid integer value");
    return value;
}
