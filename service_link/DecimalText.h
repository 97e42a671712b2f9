#pragma once
// Strict decimal conversion for numbers the service writes as text: an optional sign and digits only, no
// blanks, no hexadecimal, nothing after the digits, inside [Min, Max].

#include <cstdint>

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
