#pragma once
// Small skins for the skin manager's tests, made in code: an options text and a master bitmap written as a
// skin folder, a packed skin file or stored-skin bytes, inside a temporary skin directory removed at the end.

#include <windows.h>

#include <string>
#include <vector>

#include "framework/Files.h"
#include "framework/Streams.h"
#include "framework/Strings.h"
#include "skin/engine/acSkinPack.h"
#include "skin/engine/tests/Bitmaps32.h"

// A 24-bit master bitmap as a BMP file's bytes: every pixel Fill (0x00RRGGBB), with the pixels of Marks set.
struct TMark {
    int X, Y;
    uint32_t Color;
};
inline std::vector<uint8_t> MasterBmpBytes(int W, int H, uint32_t Fill, const std::vector<TMark>& Marks = {})
{
    TBitmap b(W, H, pf24bit);
    for (int y = 0; y < H; ++y) {
        auto* row = static_cast<uint8_t*>(b.ScanLine(y));
        for (int x = 0; x < W; ++x) {
            uint32_t c = Fill;
            for (const TMark& m : Marks)
                if (m.X == x && m.Y == y)
                    c = m.Color;
            row[x * 3] = uint8_t(c);
            row[x * 3 + 1] = uint8_t(c >> 8);
            row[x * 3 + 2] = uint8_t(c >> 16);
        }
    }
    TMemoryStream s;
    b.SaveToStream(s);
    const auto* p = static_cast<const uint8_t*>(s.Memory());
    return std::vector<uint8_t>(p, p + s.GetSize());
}

inline std::vector<uint8_t> Bytes(const std::string& Text)
{
    return std::vector<uint8_t>(Text.begin(), Text.end());
}

// Options text with a master bitmap and one GLOBALINFO line per entry of Lines, then Rest verbatim.
inline std::string SkinOptions(const std::string& Global, const std::string& Rest = "")
{
    return "[GLOBALINFO]\r\nVERSION=7.50\r\nMASTERBITMAP=MASTER.BMP\r\n" + Global + "\r\n" + Rest;
}

class TTempSkinDir {
public:
    TTempSkinDir()
    {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        Dir = String(tmp) + L"zvskin" + std::to_wstring(GetCurrentProcessId()) + L"_" +
              std::to_wstring(++Counter());
        CreateDirectoryW(Dir.c_str(), nullptr);
    }
    ~TTempSkinDir() { RemoveTree(Dir); }

    void WriteFile(const String& Path, const std::vector<uint8_t>& Data)
    {
        TFileStream f(Path, fmCreate);
        if (!Data.empty())
            f.WriteBuffer(Data.data(), int32_t(Data.size()));
    }
    // A skin folder Dir\Name with Options.dat and MASTER.BMP.
    void Folder(const String& Name, const std::string& Options, const std::vector<uint8_t>& Master)
    {
        CreateDirectoryW((Dir + L"\\" + Name).c_str(), nullptr);
        WriteFile(Dir + L"\\" + Name + L"\\Options.dat", Bytes(Options));
        WriteFile(Dir + L"\\" + Name + L"\\MASTER.BMP", Master);
    }
    void Packed(const String& Name, const std::string& Options, const std::vector<uint8_t>& Master)
    {
        WriteFile(Dir + L"\\" + Name + L".asz", PackedBytes(Options, Master));
    }
    static std::vector<uint8_t> PackedBytes(const std::string& Options, const std::vector<uint8_t>& Master)
    {
        TMemoryStream s;
        WritePackedSkin(s, {{L"MASTER.BMP", Master}, {L"Options.dat", Bytes(Options)}});
        const auto* p = static_cast<const uint8_t*>(s.Memory());
        return std::vector<uint8_t>(p, p + s.GetSize());
    }
    static void RemoveTree(const String& Path)
    {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((Path + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                String n = fd.cFileName;
                if (n == L"." || n == L"..")
                    continue;
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveTree(Path + L"\\" + n);
                else
                    DeleteFileW((Path + L"\\" + n).c_str());
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryW(Path.c_str());
    }
    String Dir;

private:
    static int& Counter()
    {
        static int c = 0;
        return c;
    }
};
