// skinfuzz: feeds the skin engine's readers of outside data with mutated inputs in one process: PNG
// pictures to the PNG decoder, packed skins to the packed skin reader, and skins with mutated options texts
// and pictures to the skin manager's whole load. Reports how many inputs were decoded, refused with an
// error or broke a rule (an exception outside the error classes, or an input that took over a second), the
// slowest input and the peak memory of the process.
//   skinfuzz [png count] [packed skin count] [seed] [folder of seed PNG files] [skin load count]
// The skin loads default to a fifth of the packed skins.

#include <windows.h>

#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "framework/Files.h"
#include "skin/engine/acPNG.h"
#include "skin/engine/acSkinPack.h"
#include "skin/engine/sSkinManager.h"

namespace {

using TBytes = std::vector<uint8_t>;

void Put32BE(TBytes& B, uint32_t V)
{
    for (int s = 24; s >= 0; s -= 8)
        B.push_back(uint8_t(V >> s));
}

void AddChunk(TBytes& B, const char* Type, const TBytes& Data)
{
    Put32BE(B, uint32_t(Data.size()));
    size_t start = B.size();
    B.insert(B.end(), Type, Type + 4);
    B.insert(B.end(), Data.begin(), Data.end());
    Put32BE(B, uint32_t(crc32(0, B.data() + start, uInt(B.size() - start))));
}

// A picture of every colour type the decoder takes, so the harness has seeds without outside files.
TBytes MakePng(std::mt19937& Rng, int W, int H, int Depth, int ColorType, bool Interlaced)
{
    TBytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    TBytes ihdr;
    Put32BE(ihdr, uint32_t(W));
    Put32BE(ihdr, uint32_t(H));
    ihdr.insert(ihdr.end(), {uint8_t(Depth), uint8_t(ColorType), 0, 0, uint8_t(Interlaced ? 1 : 0)});
    AddChunk(png, "IHDR", ihdr);
    if (ColorType == 3) {
        TBytes pal;
        for (int i = 0; i < (1 << Depth) * 3; ++i)
            pal.push_back(uint8_t(Rng()));
        AddChunk(png, "PLTE", pal);
        AddChunk(png, "tRNS", {10, 200});
    }
    AddChunk(png, "gAMA", {0, 0, 0xB1, 0x8F});
    const int samples = ColorType == 2 ? 3 : ColorType == 6 ? 4 : ColorType == 4 ? 2 : 1;
    TBytes raw;
    auto rows = [&](int Width, int Height) {
        const size_t rowBytes = (size_t(Width) * Depth * samples + 7) / 8;
        for (int y = 0; y < Height; ++y) {
            raw.push_back(uint8_t(Rng() % 5));
            for (size_t i = 0; i < rowBytes; ++i)
                raw.push_back(uint8_t((y * 7 + i * 13) ^ (Rng() & 3)));
        }
    };
    if (!Interlaced) {
        rows(W, H);
    } else {
        static const int pass[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                       {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
        for (const auto& p : pass)
            if (p[1] < W && p[0] < H)
                rows((W - p[1] + p[3] - 1) / p[3], (H - p[0] + p[2] - 1) / p[2]);
    }
    uLongf n = compressBound(uLong(raw.size()));
    TBytes z(n);
    compress2(z.data(), &n, raw.data(), uLong(raw.size()), 6);
    z.resize(n);
    AddChunk(png, "IDAT", TBytes(z.begin(), z.begin() + long(n / 2)));
    AddChunk(png, "IDAT", TBytes(z.begin() + long(n / 2), z.end()));
    AddChunk(png, "IEND", {});
    return png;
}

// Re-computes the CRC of every chunk that still parses, so mutations reach past the CRC checks.
void FixCrcs(TBytes& B)
{
    size_t at = 8;
    while (at + 12 <= B.size()) {
        uint32_t len =
            (uint32_t(B[at]) << 24) | (uint32_t(B[at + 1]) << 16) | (uint32_t(B[at + 2]) << 8) | B[at + 3];
        if (len > B.size() - at - 12)
            return;
        uint32_t crc = uint32_t(crc32(0, B.data() + at + 4, uInt(len + 4)));
        size_t c = at + 8 + len;
        for (int i = 0; i < 4; ++i)
            B[c + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
        at = c + 4;
    }
}

// Focus limits the edits to the first Focus bytes (the headers), 0 to the whole input.
void Mutate(TBytes& B, std::mt19937& Rng, size_t Focus = 0)
{
    if (B.empty())
        B.push_back(0);
    const int edits = 1 + int(Rng() % 3);
    for (int e = 0; e < edits; ++e) {
        size_t at = Rng() % (Focus ? std::min(Focus, B.size()) : B.size());
        switch (Rng() % 9) {
        case 0:
            B[at] ^= uint8_t(1u << (Rng() % 8));
            break;
        case 1:
            B[at] = uint8_t(Rng());
            break;
        case 2: // an extreme 32-bit value over a length or size field
            if (at + 4 <= B.size()) {
                static const uint32_t extremes[] = {0,          1,       0x7FFFFFFF, 0x80000000,
                                                    0xFFFFFFFF, 0x10000, 0xFFFF};
                uint32_t v = extremes[Rng() % 7];
                for (int i = 0; i < 4; ++i)
                    B[at + size_t(i)] = uint8_t(v >> (8 * i));
            }
            break;
        case 3:
            B.resize(at);
            break;
        case 4:
            B.insert(B.begin() + long(at), size_t(1 + Rng() % 64), uint8_t(Rng()));
            break;
        case 5:
            B.erase(B.begin() + long(at), B.begin() + long(std::min(B.size(), at + 1 + Rng() % 64)));
            break;
        case 6: { // a copy of another region
            size_t from = Rng() % B.size(), len = std::min<size_t>(1 + Rng() % 128, B.size() - from);
            TBytes part(B.begin() + long(from), B.begin() + long(from + len));
            B.insert(B.begin() + long(at), part.begin(), part.end());
            break;
        }
        case 7:
            B[at] = uint8_t(B[at] + 1);
            break;
        default:
            B[at] = uint8_t(B[at] - 1);
            break;
        }
        if (B.empty())
            B.push_back(0);
    }
}

// An options text that uses every kind of image reference, key and inheritance the loaders read.
const char* SeedOptions =
    "[GLOBALINFO]\r\nVERSION=7.50\r\nMASTERBITMAP=MASTER.BMP\r\nBIKEEPHUE=1\r\n"
    "SHADOW1OFFSET=2\r\nBOXCHECKED=@0000@0000@0010@0010@1@0\r\n"
    "BICONCLOSE=@0010@0000@0020@0010@1@0\r\nEXBORDER=!GLYPH.PNG!2!0!0!1!1!1!1!1\r\n"
    "[PANEL]\r\nCOLOR=0xFF00\r\nGRADIENTPERCENT=50\r\nGRADIENTDATA=255;65280;100;0;0\r\n"
    "BORDERSMASK=^0000^0000^0012^0012^0004^0004^0004^0004^3^1^1^0\r\n"
    "[EDIT]\r\nPARENTCLASS=PANEL\r\nTCLEFT=-1\r\nSTATES=2\r\nHOTCOLOR=-5\r\n"
    "PATTERN=~0000~0000~0008~0008~01~0\r\nGLYPHMASK=!MASTER.BMP!1!0!2\r\n"
    "OLD=x (0, 0, 12, 12) (3, 1, 0, 1) #\r\nIMG=GLYPH.BMP\r\n"
    "[SELF]\r\nPARENTCLASS=SELF\r\n";

void MutateText(std::string& T, std::mt19937& Rng)
{
    static const char alphabet[] = "0123456789!@^~#-=[]();, .xXPBMG\r\n";
    static const char* pieces[] = {
        "-1", "0", "9999", "!", "^", "@", "~", "#", "PARENTCLASS=EDIT", "\r\n[EDIT]\r\n",
        "0x", "=", "!!",   "(", ")"};
    const int edits = 1 + int(Rng() % 4);
    for (int e = 0; e < edits && !T.empty(); ++e) {
        size_t at = Rng() % T.size();
        switch (Rng() % 5) {
        case 0:
            T.erase(at, 1 + Rng() % 8);
            break;
        case 1:
            T[at] = alphabet[Rng() % (sizeof alphabet - 1)];
            break;
        case 2:
            T.insert(at, pieces[Rng() % std::size(pieces)]);
            break;
        case 3:
            T.insert(at, T.substr(Rng() % T.size(), Rng() % 40));
            break;
        default:
            if (T[at] >= '0' && T[at] <= '9')
                T[at] = char('0' + Rng() % 10);
            break;
        }
    }
}

struct TCounts {
    long Decoded = 0, Refused = 0, Broken = 0, Slow = 0;
    double MaxMs = 0;
};

template <class F> void RunOne(TCounts& C, const TBytes& Input, F Decode, const char* Kind, long Index)
{
    auto start = std::chrono::steady_clock::now();
    try {
        TMemoryStream m;
        if (!Input.empty())
            m.WriteBuffer(Input.data(), int32_t(Input.size()));
        m.SetPosition(0);
        Decode(m);
        ++C.Decoded;
    } catch (const Exception&) {
        ++C.Refused;
    } catch (const std::exception& e) {
        ++C.Broken;
        std::printf("%s %ld: unexpected %s\n", Kind, Index, e.what());
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    C.MaxMs = std::max(C.MaxMs, ms);
    if (ms > 1000) {
        ++C.Slow;
        std::string name = std::string("skinfuzz-slow-") + Kind + "-" + std::to_string(Index) + ".bin";
        if (FILE* f = std::fopen(name.c_str(), "wb")) {
            std::fwrite(Input.data(), 1, Input.size(), f);
            std::fclose(f);
        }
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const long pngCount = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 100000;
    const long packCount = argc > 2 ? std::wcstol(argv[2], nullptr, 10) : 50000;
    const unsigned seed = argc > 3 ? unsigned(std::wcstoul(argv[3], nullptr, 10)) : 2026;
    const long loadCount = argc > 5 ? std::wcstol(argv[5], nullptr, 10) : packCount / 5;
    std::mt19937 rng(seed);

    std::vector<TBytes> pngSeeds;
    const int types[][2] = {{1, 0}, {2, 0}, {4, 0}, {8, 0}, {16, 0}, {8, 2}, {16, 2}, {1, 3},
                            {2, 3}, {4, 3}, {8, 3}, {8, 4}, {16, 4}, {8, 6}, {16, 6}};
    for (auto [depth, type] : types)
        for (bool inter : {false, true})
            pngSeeds.push_back(MakePng(rng, 5 + int(rng() % 40), 3 + int(rng() % 40), depth, type, inter));
    if (argc > 4) {
        TSearchRec sr;
        String dir = IncludeTrailingPathDelimiter(argv[4]);
        if (FindFirst(dir + L"*.png", faAnyFile, sr) == 0) {
            do {
                TMemoryStream m;
                m.LoadFromFile(dir + sr.Name);
                pngSeeds.push_back(m.Bytes());
            } while (FindNext(sr) == 0);
            FindClose(sr);
        }
    }

    std::vector<TBytes> packSeeds;
    for (int i = 0; i < 4; ++i) {
        TMemoryStream m;
        std::vector<TacPackEntry> entries;
        entries.push_back({L"Options.dat", TBytes(200 + rng() % 2000, uint8_t('a' + i))});
        entries.push_back({L"Master.bmp", TBytes(1000 + rng() % 5000, uint8_t(rng()))});
        entries.push_back({L"glyph.png", pngSeeds[rng() % pngSeeds.size()]});
        WritePackedSkin(m, entries, int(rng() % 10));
        packSeeds.push_back(m.Bytes());
    }

    // The seeds themselves must decode, or the mutations would only explore the first refusal.
    TCounts seedCheck;
    for (size_t i = 0; i < pngSeeds.size(); ++i)
        RunOne(
            seedCheck, pngSeeds[i],
            [](TStream& S) {
                TPNGGraphic g;
                g.LoadFromStream(S);
            },
            "seed", long(i));
    for (size_t i = 0; i < packSeeds.size(); ++i)
        RunOne(
            seedCheck, packSeeds[i],
            [](TStream& S) {
                TacSkinConvertor* c = new TacSkinConvertor();
                auto* data = new TMemoryStream();
                data->LoadFromStream(S);
                c->SetPackedData(data, true);
                ParsePackedSkin(c);
                delete c;
            },
            "seed", long(i));
    std::printf("seeds: %ld of %zu decode\n", seedCheck.Decoded, pngSeeds.size() + packSeeds.size());

    TCounts png, pack;
    for (long i = 0; i < pngCount; ++i) {
        TBytes input = pngSeeds[size_t(rng()) % pngSeeds.size()];
        // A quarter of the inputs change only the signature and header chunk: sizes, depths, types.
        Mutate(input, rng, rng() % 4 == 0 ? 33 : 0);
        if (rng() % 4 != 0)
            FixCrcs(input);
        RunOne(
            png, input,
            [](TStream& S) {
                TPNGGraphic g;
                g.LoadFromStream(S);
            },
            "png", i);
    }
    for (long i = 0; i < packCount; ++i) {
        TBytes input = packSeeds[size_t(rng()) % packSeeds.size()];
        Mutate(input, rng, rng() % 3 == 0 ? 32 : 0);
        RunOne(
            pack, input,
            [](TStream& S) {
                auto* data = new TMemoryStream();
                data->LoadFromStream(S);
                auto* c = new TacSkinConvertor();
                c->SetPackedData(data, true);
                try {
                    ParsePackedSkin(c);
                } catch (...) {
                    delete c;
                    throw;
                }
                delete c;
            },
            "packed", i);
    }

    // Whole skin loads: the options text and the pictures of a stored skin mutated, loaded by a manager.
    TBitmap masterBmp(24, 16, pf24bit);
    TMemoryStream masterStream;
    masterBmp.SaveToStream(masterStream);
    const TBytes master = masterStream.Bytes();
    TCounts load;
    String lastError;
    SkinMessageBox = [&](const String& Text) { lastError = Text; };
    for (long i = 0; i < loadCount; ++i) {
        std::string options = SeedOptions;
        // The first input is the seed itself: it must load, or the mutations only explore its refusal.
        if (i > 0)
            MutateText(options, rng);
        TBytes bmp = master, glyph = pngSeeds[size_t(rng()) % pngSeeds.size()];
        if (rng() % 4 == 0)
            Mutate(rng() % 2 ? bmp : glyph, rng, 0);
        TMemoryStream packed;
        WritePackedSkin(packed,
                        {{L"MASTER.BMP", bmp},
                         {L"GLYPH.PNG", glyph},
                         {L"GLYPH.BMP", bmp},
                         {L"Options.dat", TBytes(options.begin(), options.end())}},
                        1);
        const TBytes input = packed.Bytes();
        const int hue = rng() % 3 == 0 ? int(rng() % 720) - 360 : 0;
        const int saturation = rng() % 3 == 0 ? int(rng() % 300) - 150 : 0;
        RunOne(
            load, input,
            [&](TStream& S) {
                lastError.clear();
                TsSkinManager m(nullptr);
                m.SetActive(false);
                m.SetSkinDirectory(L"c:\\zv-no-such-skins");
                TsStoredSkin* stored = m.InternalSkins()->Add();
                stored->Name = L"Fuzz";
                stored->PackedData->LoadFromStream(S);
                m.SetHueOffset(hue);
                m.SetSaturation(saturation);
                m.SetSkinName(L"Fuzz");
                m.SetActive(true);
                if (!lastError.empty())
                    throw Exception(lastError);
            },
            "load", i);
        if (i == 0 && load.Decoded == 0)
            std::printf("seed skin does not load: %s\n", WideToAnsi(lastError).c_str());
    }
    SkinMessageBox = nullptr;

    PROCESS_MEMORY_COUNTERS mem{};
    mem.cb = sizeof(mem);
    GetProcessMemoryInfo(GetCurrentProcess(), &mem, sizeof(mem));
    std::printf(
        "PNG:         %ld inputs, %ld decoded, %ld refused, %ld broken, %ld over 1 s, slowest %.1f ms\n",
        pngCount, png.Decoded, png.Refused, png.Broken, png.Slow, png.MaxMs);
    std::printf(
        "packed skin: %ld inputs, %ld decoded, %ld refused, %ld broken, %ld over 1 s, slowest %.1f ms\n",
        packCount, pack.Decoded, pack.Refused, pack.Broken, pack.Slow, pack.MaxMs);
    std::printf(
        "skin load:   %ld inputs, %ld loaded, %ld refused, %ld broken, %ld over 1 s, slowest %.1f ms\n",
        loadCount, load.Decoded, load.Refused, load.Broken, load.Slow, load.MaxMs);
    std::printf("seeds: %zu PNG, %zu packed; peak working set %.1f MiB, peak private bytes %.1f MiB\n",
                pngSeeds.size(), packSeeds.size(), mem.PeakWorkingSetSize / 1048576.0,
                mem.PeakPagefileUsage / 1048576.0);
    return png.Broken + pack.Broken + load.Broken + png.Slow + pack.Slow + load.Slow == 0 ? 0 : 1;
}
