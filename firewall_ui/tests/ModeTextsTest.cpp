// The mode tiles' descriptions in every language: flowed into the tile's width, their lines end above the
// tile's bottom edge, so the tile never has to press them together.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "framework/Graphics.h"
#include "framework/Imaging.h"
#include "framework/StdCtrls.h"
#include "service_link/uLang.h"

namespace {

// The tile (151 x 125) draws its description from y 78 between 5-pixel margins, Tahoma height -10.
constexpr int TileWidth = 151, TileHeight = 125, DescriptionTop = 78, Margin = 5;

// The lines the tile draws Text in at most Width pixels: its own lines broken between words where they are
// too wide, or (Reflow) all of its words flowed anew; the tile takes whichever needs fewer lines.
int LineCount(HDC Dc, const String& Text, int Width, bool Reflow)
{
    std::vector<std::vector<String>> paragraphs(1);
    String word;
    auto endWord = [&] {
        if (!word.empty())
            paragraphs.back().push_back(word);
        word.clear();
    };
    for (wchar_t ch : Text) {
        if (ch == L' ' || ch == L'\r' || ch == L'\n') {
            endWord();
            if (ch == L'\n' && !Reflow)
                paragraphs.emplace_back();
        } else {
            word += ch;
        }
    }
    endWord();
    int count = 0;
    for (const auto& words : paragraphs) {
        String line;
        for (const String& w : words) {
            const String joined = line.empty() ? w : line + L" " + w;
            if (!line.empty() && TextLineWidth(Dc, joined, DT_SINGLELINE) > Width) {
                ++count;
                line = w;
            } else {
                line = joined;
            }
        }
        if (!line.empty())
            ++count;
    }
    return count;
}

} // namespace

TEST(ModeTexts, DescriptionsFitTheirTileInEveryLanguage)
{
    TBitmap measure(1, 1, pf32bit);
    TCanvas* c = measure.Canvas();
    c->Font()->SetName(L"Tahoma");
    c->Font()->SetHeight(-10);
    const int lineHeight = c->TextHeight(L"Ag");
    for (int mode = 0; mode < 3; ++mode)
        for (int lang = 0; lang < LangCount; ++lang) {
            const String text = LangModeTexts[size_t(mode + 3) * LangCount + size_t(lang)];
            const int lines = std::min(LineCount(c->Handle(), text, TileWidth - 2 * Margin, false),
                                       LineCount(c->Handle(), text, TileWidth - 2 * Margin, true));
            // At least a 3-pixel gap to the bottom edge.
            EXPECT_LE(DescriptionTop + lines * lineHeight, TileHeight - 3)
                << "mode " << mode << " language " << lang << ": " << WideToUtf8(text);
        }
}

namespace {

double Luminance(uint32_t Bgra)
{
    auto channel = [](uint32_t V) {
        const double c = double(V & 0xFF) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(Bgra >> 16) + 0.7152 * channel(Bgra >> 8) + 0.0722 * channel(Bgra);
}

double Contrast(uint32_t A, uint32_t B)
{
    const double la = Luminance(A), lb = Luminance(B);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// White page titles stand on their bar, and the grey mode descriptions on their tile in either state, with
// the contrast of readable body text (4.5 : 1).
TEST(ModeTexts, TitlesAndDescriptionsStandOutFromTheirPictures)
{
    constexpr uint32_t White = 0xFFFFFF, DescriptionGrey = 0xA6A6A6;
    TPngImage bar;
    LoadPngResource(bar, L"tabtop_set");
    for (int x : {30, 200, 360})
        EXPECT_GE(Contrast(White, bar.ScanLine(41)[x]), 4.5) << x;
    for (const wchar_t* tile : {L"o", L"r", L"b"})
        for (const wchar_t* state : {L"_RES", L"_k_RES", L"_n_RES"}) {
            TPngImage png;
            LoadPngResource(png, String(tile) + state);
            for (int y : {82, 100, 118})
                EXPECT_GE(Contrast(DescriptionGrey, png.ScanLine(y)[75]), 4.5)
                    << WideToUtf8(String(tile) + state) << " y " << y;
        }
}
