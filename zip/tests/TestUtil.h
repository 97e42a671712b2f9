#pragma once
// Small helpers shared by the archiver's tests.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/Strings.h"

// The system's folder for temporary files, with its trailing backslash, however long its path.
inline String SystemTempFolder()
{
    std::vector<wchar_t> Buffer(GetTempPathW(0, nullptr) + 1);
    const DWORD N = GetTempPathW(DWORD(Buffer.size()), Buffer.data());
    return String(Buffer.data(), N < Buffer.size() ? N : 0);
}

// Little-endian fields appended to bytes being built by hand.
inline void Put16(std::string& S, uint16_t V)
{
    S += char(V & 0xFF);
    S += char(V >> 8);
}

inline void Put32(std::string& S, uint32_t V)
{
    Put16(S, uint16_t(V & 0xFFFF));
    Put16(S, uint16_t(V >> 16));
}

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

// Deletes a folder (named with its trailing backslash) and everything in it, read-only files included.
inline void RemoveTree(const String& Dir)
{
    WIN32_FIND_DATAW D;
    HANDLE H = FindFirstFileW((Dir + L"*").c_str(), &D);
    if (H != INVALID_HANDLE_VALUE) {
        do {
            String Name = D.cFileName;
            if (Name == L"." || Name == L"..")
                continue;
            if (D.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(Dir + Name + L"\\");
            else {
                SetFileAttributesW((Dir + Name).c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW((Dir + Name).c_str());
            }
        } while (FindNextFileW(H, &D));
        FindClose(H);
    }
    RemoveDirectoryW(Dir.c_str());
}
