// skinfuzz: feeds the skin engine's readers of outside data with mutated inputs in one process: PNG
// pictures to the PNG decoder (and plain ones to the framework's own decoder of the program's pictures),
// packed skins to the packed skin reader, skins with mutated options texts and pictures to the skin manager's
// whole load, and hostile skins (folder and packed; numbers wrapped, huge or negative, parent chains and
// cycles, chains of many thousand sections under the images, one long value taken by thousands of
// sections, one long section name holding thousands of images, pictures with lying headers, JPEG pictures
// whose frame header hides behind fill bytes or comments, the system's device names as pictures, pictures
// named through "." and ".." steps, one picture named hundreds of times, a 60,000-character parent name
// taken by ten thousand repeats of its section, a 300,000-character section name holding ten thousand
// images) loaded by one manager after a good
// skin and then painted: every section, every image, sections one pixel wide or high, and a skinned form with
// the standard controls. Reports how many inputs were decoded, refused with an error or broke a rule (an
// exception outside the error classes, a refused skin that did not keep the previous one, or an input over
// its time limit), the slowest input and the peak memory of the process.
//   skinfuzz [png count] [packed skin count] [seed] [folder of seed PNG files] [skin load count]
//            [hostile skin count]
// The skin loads default to a fifth of the packed skins, the hostile skins to the packed skins.

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

#include "framework/ComCtrls.h"
#include "framework/ExtCtrls.h"
#include "framework/Files.h"
#include "framework/Forms.h"
#include "framework/Imaging.h"
#include "framework/StdCtrls.h"
#include "skin/engine/acPNG.h"
#include "skin/engine/acSkinPack.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sBorders.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/sSkinProvider.h"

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
TBytes MakePng(std::mt19937& Rng, int W, int H, int Depth, int ColorType, bool Interlaced, bool Gamma = true)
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
    if (Gamma)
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

// Field-aware mutations of an options text: a number of a value wrapped, huge or negative, a parent chain
// or cycle, a long gradient, a duplicate section, a long section name with thousands of images, or a long
// parent name taken by thousands of repeats of a section.
void MutateFields(std::string& T, std::mt19937& Rng)
{
    static const char* numbers[] = {"65536",       "65535",       "4294967296", "2000000000", "-1",
                                    "-2",          "-2147483648", "2147483647", "0",          "32768",
                                    "99999999999", "0x7FFFFFFF",  "-65536",     "1000000"};
    const int edits = 1 + int(Rng() % 3);
    for (int e = 0; e < edits; ++e) {
        switch (Rng() % 14) {
        case 0:
        case 1: { // a run of digits inside a value replaced
            std::vector<size_t> runs;
            for (size_t i = 0; i < T.size(); ++i)
                if (T[i] >= '0' && T[i] <= '9' && (i == 0 || !(T[i - 1] >= '0' && T[i - 1] <= '9')))
                    runs.push_back(i);
            if (runs.empty())
                break;
            size_t at = runs[Rng() % runs.size()], end = at;
            while (end < T.size() && T[end] >= '0' && T[end] <= '9')
                ++end;
            T.replace(at, end - at, numbers[Rng() % std::size(numbers)]);
            break;
        }
        case 2: { // a parent chain under an existing section, its head sometimes pointing back
            const int n = 1 + int(Rng() % 1000);
            std::string chain;
            for (int i = 0; i < n; ++i)
                chain += "[C" + std::to_string(i) +
                         "]\r\nPARENTCLASS=" + (i + 1 < n ? "C" + std::to_string(i + 1) : "PANEL") + "\r\n";
            if (Rng() % 2)
                chain += "[PANEL2]\r\nPARENTCLASS=C0\r\n[C" + std::to_string(n) + "]\r\nPARENTCLASS=C0\r\n";
            T += "\r\n" + chain + "[EDIT]\r\nPARENTCLASS=C" + std::to_string(Rng() % n) + "\r\n";
            break;
        }
        case 3: // a cycle
            T += "\r\n[CYA]\r\nPARENTCLASS=CYB\r\n[CYB]\r\nPARENTCLASS=CYA\r\n[EDIT]\r\nPARENTCLASS=CYA\r\n";
            break;
        case 4: { // a long gradient, inherited
            std::string g;
            for (int i = 0, n = 1 + int(Rng() % 5000); i < n; ++i)
                g += "255;65280;" + std::to_string(Rng() % 120) + ";" + std::to_string(Rng() % 4) + ";0;";
            T += "\r\n[GRAD]\r\nGRADIENTPERCENT=50\r\nGRADIENTDATA=" + g +
                 "\r\n[EDIT]\r\nPARENTCLASS=GRAD\r\n";
            break;
        }
        case 5: { // the painted sections under a deep chain that keeps nothing, the images at its top
            const int n = Rng() % 8 ? 100 + int(Rng() % 900) : 2000 + int(Rng() % 8000);
            std::string chain;
            for (int i = 0; i < n; ++i)
                chain += "[D" + std::to_string(i) +
                         "]\r\nPARENTCLASS=" + (i ? "D" + std::to_string(i - 1) : "EDIT") + "\r\n";
            if (Rng() % 3 == 0) // its top pointing back to its bottom
                chain += "[EDIT]\r\nPARENTCLASS=D" + std::to_string(n - 1) + "\r\n";
            for (const char* s :
                 {"FORM", "BUTTON", "PANEL", "SCROLLBTNTOP", "SCROLLSLIDERV", "COMBOBTN", "TABTOP"})
                chain += std::string("[") + s + "]\r\nPARENTCLASS=D" + std::to_string(Rng() % n) + "\r\n";
            T = chain + T; // ahead of the seed's own sections, which would otherwise be found first
            break;
        }
        case 7: { // the system's device names as pictures, in every form a picture is named
            static const char* devices[] = {"COM1", "aux", "NUL", "LPT1 ", "CON", "prn", "COM9", "CONIN$"};
            static const char* forms[] = {"=!%s.BMP!1!0!0", "=!%s.PNG!1!0!0", "=%s.BMP", "=%s.JPG", "=%s"};
            std::string lines = "\r\n[DEV]\r\nIMAGEPERCENT=100\r\n";
            for (int i = 0, n = 1 + int(Rng() % 6); i < n; ++i) {
                char line[64];
                std::snprintf(line, sizeof line, forms[Rng() % std::size(forms)],
                              devices[Rng() % std::size(devices)]);
                lines += (Rng() % 2 ? "PATTERN" : "P" + std::to_string(i)) + line + "\r\n";
            }
            if (Rng() % 2)
                lines += "[GLOBALINFO]\r\nMASTERBITMAP=" + std::string(devices[Rng() % std::size(devices)]) +
                         ".BMP\r\n";
            T = lines + T; // ahead of the seed's own GLOBALINFO, which would otherwise be found first
            break;
        }
        case 8: { // one picture named many times, by one key repeated and by many keys
            std::string lines = "\r\n[MANY]\r\nIMAGEPERCENT=100\r\n";
            static const char* pictures[] = {"=!GLYPH.PNG!1!0!0", "=GLYPH.BMP", "=!MASTER.BMP!1!0!2",
                                             "=TEX.JPG",          "=tex.jpg",   "=!glyph.png!1!0!1"};
            for (int i = 0, n = 10 + int(Rng() % 500); i < n; ++i)
                lines += (Rng() % 2 ? std::string("PATTERN") : "P" + std::to_string(i)) +
                         pictures[Rng() % std::size(pictures)] + "\r\n";
            T += lines;
            break;
        }
        case 9: { // one long value taken by many sections: heirs, a chain of heirs, repeats
            std::string g;
            for (size_t i = 0, n = 1 + Rng() % 3500; i < n; ++i)
                g += "255;65280;" + std::to_string(Rng() % 120) + ";" + std::to_string(Rng() % 3) + ";0;";
            // Two thousand sections at most: with ten thousand, loading and painting every section
            // outlasted an input's time limit.
            const int n = 1 + int(Rng() % 2000), shape = int(Rng() % 3);
            std::string t = shape == 2 ? "\r\n[MANY]\r\nPARENTCLASS=" + g + "\r\n"
                                       : "\r\n[MANY]\r\nSTATES=2\r\nGRADIENTPERCENT=50\r\nGRADIENTDATA=" + g +
                                             "\r\nHOTGRADIENTPERCENT=50\r\nHOTGRADIENTDATA=" + g + "\r\n";
            for (int i = 0; i < n; ++i)
                t += shape == 2   ? "[MANY]\r\n"
                     : shape == 1 ? "[H" + std::to_string(i) + "]\r\nPARENTCLASS=" +
                                        (i ? "H" + std::to_string(i - 1) : std::string("MANY")) + "\r\n"
                                  : "[H" + std::to_string(i) + "]\r\nPARENTCLASS=MANY\r\n";
            T += t + "[EDIT]\r\nPARENTCLASS=" + (shape == 2 ? "MANY" : "H" + std::to_string(n - 1)) + "\r\n";
            break;
        }
        case 10: { // pictures named through "." and ".." steps, inside the skin and out of it
            static const char* names[] = {
                "SUB\\..\\GLYPH.PNG",      ".\\GLYPH.BMP",        "SUB/../MASTER.BMP",
                "A\\B\\..\\..\\GLYPH.PNG", "..\\Good\\GLYPH.BMP", "SUB\\..\\..\\GLYPH.PNG",
                "...\\GLYPH.PNG",          ". \\GLYPH.BMP",       "SUB\\\\..\\TEX.JPG"};
            std::string lines = "\r\n[DOTS]\r\nIMAGEPERCENT=100\r\n";
            for (int i = 0, n = 1 + int(Rng() % 8); i < n; ++i) {
                const std::string f = names[Rng() % std::size(names)];
                lines += "P" + std::to_string(i) +
                         (Rng() % 2 ? "=!" + f + "!1!0!" + std::to_string(Rng() % 5) : "=" + f) + "\r\n";
            }
            if (Rng() % 2)
                lines +=
                    "[GLOBALINFO]\r\nMASTERBITMAP=" + std::string(names[Rng() % std::size(names)]) + "\r\n";
            T = lines + T; // ahead of the seed's own GLOBALINFO, which would otherwise be found first
            break;
        }
        case 11: { // one long section name holding thousands of images, named in every way an image is named
            static const char* values[] = {"=@0000@0000@0004@0004@1@0",
                                           "=^0000^0000^0009^0009^0003^0003^0003^0003^1^0^1^0",
                                           "=~0000~0000~0008~0008~00",
                                           "=!GLYPH.PNG!1!0!0",
                                           "=!MASTER.BMP!1!0!2",
                                           "=GLYPH.BMP",
                                           "=TEX.JPG",
                                           "=a (0,0,8,8) (1,0,2,1) #"};
            // Small letters or capitals: images named the older ways hold the name in capitals.
            const std::string name(1 + Rng() % 60000, Rng() % 2 ? 'n' : 'N');
            std::string lines = "\r\n[";
            lines.append(name).append("]\r\nIMAGEPERCENT=100\r\n");
            for (int i = 0, n = 100 + int(Rng() % 2000); i < n; ++i)
                lines += (Rng() % 8 ? "K" + std::to_string(i) : std::string("K0")) +
                         values[Rng() % std::size(values)] + "\r\n";
            // A painted section takes the images through its parent, ahead of the seed's own.
            T = "[EDIT]\r\nPARENTCLASS=" + name + "\r\n" + T + lines;
            break;
        }
        case 12: { // a long parent name written once, taken by thousands of repeats of its section
            const size_t length = Rng() % 2 ? 60000 : 1 + Rng() % 60000;
            const int repeats = Rng() % 2 ? 10000 : 1 + int(Rng() % 10000);
            const std::string parent(length, Rng() % 2 ? 'p' : 'P');
            std::string t = "\r\n[REP]\r\nPARENTCLASS=" + parent + "\r\n";
            for (int i = 0; i < repeats; ++i)
                t += "[REP]\r\nA=1\r\n";
            // The parent there or not; when there, holding the images the heirs look for.
            if (Rng() % 2)
                t += "[" + parent +
                     "]\r\nCOLOR=255\r\nBORDERSMASK=^0000^0000^0009^0009^0003^0003^0003^0003^1^0^1^0\r\n"
                     "PATTERN=~0000~0000~0008~0008~00\r\nGRADIENTPERCENT=50\r\n"
                     "GRADIENTDATA=255;65280;100;0;0\r\n";
            T = "[EDIT]\r\nPARENTCLASS=REP\r\n" + T + t;
            break;
        }
        case 13: { // one very long section name holding ten thousand images
            static const char* values[] = {"=@0000@0000@0004@0004@1@0",
                                           "=~0000~0000~0008~0008~00",
                                           "=!GLYPH.PNG!1!0!0",
                                           "=GLYPH.BMP",
                                           "=TEX.JPG",
                                           "=a (0,0,8,8) (1,0,2,1) #"};
            const std::string name(Rng() % 2 ? 300000 : 1 + Rng() % 300000, Rng() % 2 ? 'n' : 'N');
            std::string lines = "\r\n[";
            lines.append(name).append("]\r\nIMAGEPERCENT=100\r\nBORDERSMASK=@0000@0000@0004@0004@1@0\r\n");
            for (int i = 0, n = Rng() % 2 ? 10000 : 1 + int(Rng() % 10000); i < n; ++i)
                lines += "K" + std::to_string(i) + values[Rng() % std::size(values)] + "\r\n";
            // A painted section takes the images through its parent, ahead of the seed's own.
            T = "[EDIT]\r\nPARENTCLASS=" + name + "\r\n" + T + lines;
            break;
        }
        default: // images of every syntax with extreme numbers
            T += std::string("\r\n[FORM]\r\nBORDERSMASK=!MASTER.BMP!1!") +
                 numbers[Rng() % std::size(numbers)] + "!0!2!2!2!2!1\r\nPATTERN=a (0,0," +
                 numbers[Rng() % std::size(numbers)] + "," + numbers[Rng() % std::size(numbers)] + ") (" +
                 numbers[Rng() % std::size(numbers)] + "," + numbers[Rng() % std::size(numbers)] +
                 ",2,1) #\r\nIMAGEPERCENT=100\r\n";
            break;
        }
    }
}

// A picture whose header lies: sizes up to 2^31 in a bitmap (plain or run-length coded) or in a PNG header.
TBytes LyingPicture(const TBytes& Bmp, const TBytes& Png, std::mt19937& Rng)
{
    static const uint32_t sizes[] = {0, 1, 16384, 65535, 65536, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 46341};
    if (Rng() % 2) {
        TBytes b = Bmp;
        auto put = [&](size_t At, uint32_t V) {
            for (int i = 0; i < 4 && At + size_t(i) < b.size(); ++i)
                b[At + size_t(i)] = uint8_t(V >> (8 * i));
        };
        put(18, sizes[Rng() % std::size(sizes)]);
        put(22, sizes[Rng() % std::size(sizes)]);
        if (Rng() % 2)
            put(30, uint32_t(Rng() % 4)); // none, RLE8, RLE4, bit fields
        if (Rng() % 3 == 0)
            b[28] = uint8_t(Rng() % 2 ? 8 : 1 << (Rng() % 6));
        return b;
    }
    TBytes p = Png;
    for (size_t at : {size_t(16), size_t(20)})
        if (at + 4 <= p.size()) {
            uint32_t v = sizes[Rng() % std::size(sizes)];
            for (int i = 0; i < 4; ++i)
                p[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
        }
    FixCrcs(p);
    return p;
}

// A JPEG picture made from a real one: its bytes mutated, or its frame header moved behind fill bytes and
// comment segments (up to 70 KB) with a size up to 65535 x 65535, or segments whose lengths lie.
TBytes LyingJpeg(const TBytes& Jpeg, std::mt19937& Rng)
{
    TBytes j = Jpeg;
    switch (Rng() % 3) {
    case 0:
        Mutate(j, Rng, Rng() % 2 ? 0 : 200);
        return j;
    case 1: {
        TBytes head = {0xFF, 0xD8};
        size_t comments = Rng() % 2 ? Rng() % 70000 : 0;
        while (comments > 0) {
            const size_t n = std::min<size_t>(comments, 65533);
            head.insert(head.end(), {0xFF, 0xFE, uint8_t((n + 2) >> 8), uint8_t(n + 2)});
            head.insert(head.end(), n, uint8_t(Rng()));
            comments -= n;
        }
        head.insert(head.end(), size_t(Rng() % 4 ? Rng() % 3 : Rng() % 100000), 0xFF);
        static const uint16_t sizes[] = {0, 1, 100, 5000, 20000, 30000, 65535};
        const uint16_t w = sizes[Rng() % std::size(sizes)], h = sizes[Rng() % std::size(sizes)];
        // The real frame header, wherever the encoder put it, now claims W x H.
        for (size_t i = 2; i + 9 < j.size(); ++i)
            if (j[i] == 0xFF && (j[i + 1] == 0xC0 || j[i + 1] == 0xC2)) {
                j[i + 5] = uint8_t(h >> 8), j[i + 6] = uint8_t(h), j[i + 7] = uint8_t(w >> 8),
                      j[i + 8] = uint8_t(w);
                break;
            }
        head.insert(head.end(), j.begin() + 2, j.end());
        return head;
    }
    default: { // a segment length set to an extreme
        for (size_t i = 2; i + 3 < j.size(); ++i)
            if (j[i] == 0xFF && j[i + 1] >= 0xC0 && j[i + 1] != 0xFF && Rng() % 4 == 0) {
                static const uint16_t lengths[] = {0, 1, 2, 3, 0xFFFF, 0x8000};
                const uint16_t l = lengths[Rng() % std::size(lengths)];
                j[i + 2] = uint8_t(l >> 8), j[i + 3] = uint8_t(l);
                break;
            }
        return j;
    }
    }
}

struct TCounts {
    long Decoded = 0, Refused = 0, Broken = 0, Slow = 0;
    double MaxMs = 0;
};

template <class F>
void RunOne(TCounts& C, const TBytes& Input, F Decode, const char* Kind, long Index, double LimitMs = 1000)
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
    if (ms > LimitMs) {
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
    // The framework's decoder of plain pictures, from seeds it takes (it leaves gamma to the system).
    // A generator of its own, so the other parts see the inputs they always saw.
    std::mt19937 plainRng(seed + 1);
    std::vector<TBytes> plainSeeds;
    for (int type : {2, 6})
        for (int i = 0; i < 3; ++i)
            plainSeeds.push_back(
                MakePng(plainRng, 1 + int(plainRng() % 60), 1 + int(plainRng() % 60), 8, type, false, false));
    TCounts plain;
    for (long i = 0; i < pngCount; ++i) {
        TBytes input = plainSeeds[size_t(plainRng()) % plainSeeds.size()];
        Mutate(input, plainRng, plainRng() % 4 == 0 ? 33 : 0);
        if (plainRng() % 4 != 0)
            FixCrcs(input);
        RunOne(
            plain, input,
            [](TStream& S) {
                TBytes bytes(size_t(S.GetSize()));
                S.ReadBuffer(bytes.data(), int32_t(bytes.size()));
                int w = 0, h = 0;
                std::vector<uint32_t> pixels;
                if (!DecodePlainPng(bytes.data(), bytes.size(), w, h, pixels))
                    throw EInvalidGraphic(L"refused");
                if (w <= 0 || h <= 0 || pixels.size() != size_t(w) * size_t(h))
                    throw std::runtime_error("the pixels do not match the size");
            },
            "plain png", i);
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

    // Hostile skins, each loaded by one manager after the good skin it must then keep when it refuses the
    // hostile one, and painted: every section and image, and a skinned form with the standard controls.
    const long hostileCount = argc > 6 ? std::wcstol(argv[6], nullptr, 10) : packCount;
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const String dir = String(tmp) + L"skinfuzz" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir.c_str(), nullptr);
    std::function<void(const String&)> removeTree = [&](const String& Path) {
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((Path + L"\\*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const String n = fd.cFileName;
                if (n == L"." || n == L"..")
                    continue;
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    removeTree(Path + L"\\" + n);
                else
                    DeleteFileW((Path + L"\\" + n).c_str());
            } while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryW(Path.c_str());
    };
    auto writeFile = [](const String& Path, const TBytes& Data) {
        TFileStream f(Path, fmCreate);
        if (!Data.empty())
            f.WriteBuffer(Data.data(), int32_t(Data.size()));
    };
    auto folderSkin = [&](const String& Name, const std::string& Options, const TBytes& Master,
                          const TBytes& Glyph) {
        const String d = dir + L"\\" + Name;
        CreateDirectoryW(d.c_str(), nullptr);
        writeFile(d + L"\\Options.dat", TBytes(Options.begin(), Options.end()));
        writeFile(d + L"\\MASTER.BMP", Master);
        writeFile(d + L"\\GLYPH.PNG", Glyph);
        writeFile(d + L"\\GLYPH.BMP", Master);
    };
    TBytes jpegSeed;
    {
        TBitmap b(20, 10, pf24bit);
        TJPEGImage j;
        j.Assign(&b);
        TMemoryStream s;
        j.SaveToStream(s);
        jpegSeed = s.Bytes();
    }
    folderSkin(L"Good", SeedOptions, master, pngSeeds[0]);
    TCounts hostile;
    long kept = 0, lost = 0;
    {
        TsSkinManager m(nullptr);
        m.SetActive(false);
        // The cross-fade of a skin change sleeps 100 ms per load and reads nothing of the skin: the program's
        // own manager has it off as well.
        m.AnimEffects()->SkinChanging.Active = false;
        m.SetSkinDirectory(dir);
        auto form = std::make_unique<TForm>(nullptr);
        form->SetBounds(-3000, -3000, 320, 240);
        auto* provider = new TsSkinProvider(form.get());
        provider->FCommonData->SetSkinSection(L"FORM");
        int y = 0;
        auto place = [&](TControl* C) {
            C->SetParent(form.get());
            C->SetBounds(8, y, 140, 22);
            y += 26;
        };
        auto* button = new TButton(form.get());
        button->SetCaption(L"Button");
        place(button);
        place(new TEdit(form.get()));
        auto* combo = new TComboBox(form.get());
        place(combo);
        auto* pages = new TPageControl(form.get());
        place(pages);
        auto* sheet = new TTabSheet(form.get());
        sheet->SetPageControl(pages);
        place(new TMemo(form.get()));
        place(new TPanel(form.get()));
        auto* label = new TLabel(form.get());
        label->SetCaption(L"Label");
        place(label);
        form->Show();
        m.SetSkinName(L"Good");
        m.SetActive(true);
        if (m.SkinName() != L"Good" || m.gd.empty())
            std::printf("the good skin does not load: %s\n", WideToAnsi(lastError).c_str());
        auto paintAll = [&](TsSkinManager& M) {
            auto bmp = std::make_unique<TBitmap>(48, 24, pf32bit);
            TCacheInfo ci = EmptyCacheInfo;
            for (size_t i = 0; i < M.gd.size(); ++i) {
                // A repeated section reads as the first of its name, so it is painted once: ten thousand
                // repeats would cost an input its time limit in painting alone.
                if (M.GetSkinIndex(M.gd[i].ClassName) != int(i))
                    continue;
                for (int state = 0; state < 2; ++state)
                    PaintSectionItem(int(i), M.gd[i].ClassName, ci, -1, -1, &M, bmp.get(), TPoint(),
                                     TRect(0, 0, 48, 24), state);
            }
            // Sections one pixel wide or high, over a parent bitmap and over a parent colour.
            TCacheInfo parent = EmptyCacheInfo;
            parent.Bmp = bmp.get();
            parent.Ready = true;
            for (TSize size : {TSize(1, 1), TSize(1, 24), TSize(48, 1)}) {
                auto thin = std::make_unique<TBitmap>(size.cx, size.cy, pf32bit);
                for (size_t i = 0; i < std::min<size_t>(M.gd.size(), 64); ++i)
                    for (const TCacheInfo& under : {parent, ci})
                        PaintSectionItem(int(i), M.gd[i].ClassName, under, -1, -1, &M, thin.get(), TPoint(),
                                         TRect(0, 0, size.cx, size.cy), int(i % 2));
            }
            for (const TsMaskData& mask : M.ma) {
                DrawMaskRect(bmp.get(), TRect(0, 0, 48, 24), ci, mask, 1, false);
                DrawMaskImage(bmp.get(), TPoint(2, 2), 1, 1, mask, ci);
                TRect r(0, 0, 48, 24);
                DrawTexture(bmp.get(), r, nullptr, mask.DrawMode, mask);
                TAOR corners;
                AddMaskCornerRects(corners, 48, mask, true, 0);
            }
            RedrawWindow(form->Handle(), nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
            Application->ProcessMessages();
        };
        for (long i = 0; i < hostileCount; ++i) {
            std::string options = SeedOptions;
            MutateFields(options, rng);
            if (rng() % 3 == 0)
                MutateText(options, rng);
            TBytes bmp = master, glyph = pngSeeds[size_t(rng()) % pngSeeds.size()];
            if (rng() % 3 == 0)
                (rng() % 2 ? bmp : glyph) = LyingPicture(master, glyph, rng);
            TBytes jpeg = jpegSeed;
            if (rng() % 3 == 0) {
                options += "\r\n[JPEGPANEL]\r\nIMAGEPERCENT=50\r\nPATTERN=TEX.JPG\r\nHOTPATTERN=TEX.JPG\r\n";
                jpeg = LyingJpeg(jpegSeed, rng);
            }
            const bool packedSkin = rng() % 2;
            const String name = packedSkin ? L"Packed" : L"Folder";
            TMemoryStream packed;
            if (packedSkin) {
                WritePackedSkin(packed,
                                {{L"MASTER.BMP", bmp},
                                 {L"GLYPH.PNG", glyph},
                                 {L"GLYPH.BMP", bmp},
                                 {L"TEX.JPG", jpeg},
                                 {L"Options.dat", TBytes(options.begin(), options.end())}},
                                1);
                writeFile(dir + L"\\Packed.asz", packed.Bytes());
            } else {
                folderSkin(name, options, bmp, glyph);
                writeFile(dir + L"\\" + name + L"\\TEX.JPG", jpeg);
            }
            const TBytes input = packedSkin ? packed.Bytes() : TBytes(options.begin(), options.end());
            RunOne(
                hostile, input,
                [&](TStream&) {
                    if (m.SkinName() != L"Good")
                        m.SetSkinName(L"Good");
                    lastError.clear();
                    m.SetSkinName(name);
                    // A skin newer than the engine is announced and still loaded: a notice, not a refusal.
                    const bool refused =
                        !lastError.empty() && lastError.rfind(L"This version of the skin have not", 0) != 0;
                    if (refused && (m.SkinName() != L"Good" || m.gd.empty()))
                        ++lost;
                    else if (refused)
                        ++kept;
                    paintAll(m);
                    if (refused)
                        throw Exception(lastError);
                },
                "hostile", i, 2000);
        }
        delete provider;
        form.reset();
    }
    SkinMessageBox = nullptr;
    removeTree(dir);

    PROCESS_MEMORY_COUNTERS mem{};
    mem.cb = sizeof(mem);
    GetProcessMemoryInfo(GetCurrentProcess(), &mem, sizeof(mem));
    std::printf(
        "PNG:         %ld inputs, %ld decoded, %ld refused, %ld broken, %ld over 1 s, slowest %.1f ms\n",
        pngCount, png.Decoded, png.Refused, png.Broken, png.Slow, png.MaxMs);
    std::printf(
        "plain PNG:   %ld inputs, %ld decoded, %ld refused, %ld broken, %ld over 1 s, slowest %.1f ms\n",
        pngCount, plain.Decoded, plain.Refused, plain.Broken, plain.Slow, plain.MaxMs);
    std::printf(
        "packed skin: %ld inputs, %ld decoded, %ld refused, %ld broken, %ld over 1 s, slowest %.1f ms\n",
        packCount, pack.Decoded, pack.Refused, pack.Broken, pack.Slow, pack.MaxMs);
    std::printf(
        "skin load:   %ld inputs, %ld loaded, %ld refused, %ld broken, %ld over 1 s, slowest %.1f ms\n",
        loadCount, load.Decoded, load.Refused, load.Broken, load.Slow, load.MaxMs);
    std::printf(
        "hostile skin: %ld inputs, %ld loaded, %ld refused (%ld kept the previous skin, %ld did not), "
        "%ld broken, %ld over 2 s, slowest %.1f ms\n",
        hostileCount, hostile.Decoded, hostile.Refused, kept, lost, hostile.Broken, hostile.Slow,
        hostile.MaxMs);
    std::printf("seeds: %zu PNG, %zu packed; peak working set %.1f MiB, peak private bytes %.1f MiB\n",
                pngSeeds.size(), packSeeds.size(), mem.PeakWorkingSetSize / 1048576.0,
                mem.PeakPagefileUsage / 1048576.0);
    return plain.Broken + plain.Slow + png.Broken + pack.Broken + load.Broken + hostile.Broken + png.Slow +
                       pack.Slow + load.Slow + hostile.Slow + lost ==
                   0
               ? 0
               : 1;
}
