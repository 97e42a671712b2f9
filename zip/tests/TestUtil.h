#pragma once
// Small helpers shared by the archiver's tests.

#include <cstdint>
#include <string>
#include <vector>

inline std::vector<uint8_t> Hex(const std::string& Text)
{
    std::vector<uint8_t> Out;
    for (size_t I = 0; I + 1 < Text.size(); I += 2)
        Out.push_back(uint8_t(std::stoi(Text.substr(I, 2), nullptr, 16)));
    return Out;
}

inline std::string ToHex(const void* Data, size_t Size)
{
    static const char Digits[] = "0123456789abcdef";
    std::string Out;
    const uint8_t* P = static_cast<const uint8_t*>(Data);
    for (size_t I = 0; I < Size; ++I) {
        Out += Digits[P[I] >> 4];
        Out += Digits[P[I] & 15];
    }
    return Out;
}

inline std::string ToHex(const std::vector<uint8_t>& V)
{
    return ToHex(V.data(), V.size());
}
