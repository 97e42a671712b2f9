// skindump: loads a skin through the skin manager and writes what a load made of it, for checks from the
// Linux side: skindump <skin directory> <skin name> <hue offset> <saturation> <output file>
// The output holds "SECTION <name> <colour>" lines (colour as 0x00BBGGRR) and "PIXEL <x> <y> <rrggbb>" lines
// for every pixel of the master bitmap; or "ERR <message>".

#include <cstdio>
#include <string>

#include "framework/Strings.h"
#include "skin/engine/sSkinManager.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: skindump <skin directory> <skin name> <hue> <saturation> <output file>\n");
        return 2;
    }
    String error;
    SkinMessageBox = [&](const String& Text) { error = Text; };
    std::string out;
    {
        TsSkinManager m(nullptr);
        m.SetActive(false);
        m.SetSkinDirectory(argv[1]);
        m.SetHueOffset(_wtoi(argv[3]));
        m.SetSaturation(_wtoi(argv[4]));
        m.SetSkinName(argv[2]);
        m.SetActive(true);
        if (!error.empty() || !m.SkinData->Active || !m.MasterBitmap) {
            out = "ERR " + WideToAnsi(error.empty() ? String(L"no skin") : error) + "\n";
        } else {
            char line[128];
            for (const TsGeneralData& g : m.gd) {
                std::snprintf(line, sizeof line, " %d\n", int(g.Color));
                out += "SECTION " + WideToAnsi(g.ClassName) + line;
            }
            TBitmap& b = *m.MasterBitmap;
            for (int y = 0; y < b.Height(); ++y)
                for (int x = 0; x < b.Width(); ++x) {
                    uint32_t p = static_cast<uint32_t*>(b.ScanLine(y))[x];
                    std::snprintf(line, sizeof line, "PIXEL %d %d %06x\n", x, y, unsigned(p & 0xFFFFFF));
                    out += line;
                }
        }
    }
    FILE* f = _wfopen(argv[5], L"wb");
    if (!f)
        return 1;
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    return 0;
}
