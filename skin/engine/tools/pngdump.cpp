// pngdump: decodes PNG files with the skin engine's own decoder and writes each picture's pixels for the
// Linux-side comparison with independent decoders: pngdump <output folder> <file>...
// For every input <name>.png it writes <name>.rgba: a line "OK <width> <height> <bits per pixel>" and
// the pixels top row first as red, green, blue, alpha bytes; or a line "ERR <message>".

#include <cstdio>
#include <string>

#include "framework/Files.h"
#include "skin/engine/acPNG.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: pngdump <output folder> <file>...\n");
        return 2;
    }
    const String outDir = IncludeTrailingPathDelimiter(argv[1]);
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        const String in = argv[i];
        std::string out;
        try {
            TFileStream f(in, fmOpenRead | fmShareDenyWrite);
            TPNGGraphic png;
            png.LoadFromStream(f);
            const int bits = png.PixelFormat() == pf1bit    ? 1
                             : png.PixelFormat() == pf4bit  ? 4
                             : png.PixelFormat() == pf8bit  ? 8
                             : png.PixelFormat() == pf24bit ? 24
                                                            : 32;
            out = "OK " + std::to_string(png.Width()) + " " + std::to_string(png.Height()) + " " +
                  std::to_string(bits) + "\n";
            // Palette pictures are read through the colour table once per row, not per pixel.
            for (int y = 0; y < png.Height(); ++y)
                for (int x = 0; x < png.Width(); ++x) {
                    uint32_t p = PngPixel(png, x, y);
                    out += char((p >> 16) & 0xFF);
                    out += char((p >> 8) & 0xFF);
                    out += char(p & 0xFF);
                    out += char(p >> 24);
                }
        } catch (const Exception& e) {
            out = "ERR " + WideToUtf8(e.Message) + "\n";
            ++failures;
        }
        const String name = outDir + ChangeFileExt(ExtractFileName(in), L".rgba");
        TFileStream o(name, fmCreate);
        o.WriteBuffer(out.data(), int32_t(out.size()));
    }
    std::printf("%d decoded, %d refused\n", argc - 2 - failures, failures);
    return 0;
}
