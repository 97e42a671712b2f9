// The skin engine's painting against plain GDI on the same area in the same run: a 600 x 400 skin
// section with a tiled texture and a nine-piece border against FillRect, and a caption written in the
// skin's colours with a glow (mask, blur and text pass) against DrawText.

#include <benchmark/benchmark.h>

#include <windows.h>

#include <memory>

#include "skin/engine/acntUtils.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinText.h"

namespace {

constexpr int W = 600, H = 400;
const wchar_t Caption[] = L"Zorvane protects this computer";

std::unique_ptr<TBitmap> NewBmp(int Width, int Height)
{
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf32bit);
    b->SetSize(Width, Height);
    return b;
}

// A skin of one section: a 32 x 32 texture tile and a 24 x 24 border image with 8-pixel margins and
// key-coloured corner pixels, on one master bitmap.
struct TBenchSkin {
    std::unique_ptr<TsSkinManager> M = std::make_unique<TsSkinManager>(nullptr);
    int Section = -1;
    TBenchSkin()
    {
        M->MasterBitmap = NewBmp(64, 32);
        for (int y = 0; y < 32; ++y) {
            auto* row = static_cast<uint32_t*>(M->MasterBitmap->ScanLine(y));
            for (int x = 0; x < 64; ++x)
                row[x] =
                    x < 32 ? 0xFF000000u | uint32_t((x * 5 + y * 3) & 0xFF) << 8 | 0x40 : 0xFF303030u + x;
            if (y < 3)
                for (int x = 32; x < 35; ++x)
                    row[x] = 0x00FF00FF;
        }
        TsMaskData tex;
        tex.ClassName = L"BENCH";
        tex.PropertyName = L"PATTERN";
        tex.R = TRect(0, 0, 32, 32);
        tex.ImageCount = 1;
        tex.Manager = M.get();
        M->ma.push_back(tex);
        TsMaskData border;
        border.ClassName = L"BENCH";
        border.PropertyName = L"BORDERSMASK";
        border.R = TRect(32, 0, 56, 24);
        border.ImageCount = 1;
        border.WL = border.WT = border.WR = border.WB = 8;
        border.Manager = M.get();
        M->ma.push_back(border);
        TsGeneralData g;
        g.ClassName = L"BENCH";
        g.States = 1;
        g.Color = 0x404040;
        g.ImagePercent = 100;
        g.BorderIndex = 1;
        g.Props[0].FontColor.Color = 0xFFFFFF;
        g.Props[0].FontColor.Bottom = 0x202020;
        M->gd.push_back(std::move(g));
        Section = 0;
    }
};

void BM_SkinnedSection(benchmark::State& State)
{
    TBenchSkin skin;
    auto parent = NewBmp(W, H);
    auto bmp = NewBmp(W, H);
    TCacheInfo ci;
    MakeCacheInfo(parent.get(), 0, 0, ci);
    for (auto _ : State)
        PaintSectionItem(skin.Section, L"BENCH", ci, -1, -1, skin.M.get(), bmp.get(), TPoint(),
                         TRect(0, 0, W, H), 0);
}

void BM_FillRectGDI(benchmark::State& State)
{
    auto bmp = NewBmp(W, H);
    HDC dc = bmp->Canvas()->Handle();
    HBRUSH brush = CreateSolidBrush(RGB(64, 64, 64));
    RECT r{0, 0, W, H};
    for (auto _ : State) {
        FillRect(dc, &r, brush);
        GdiFlush();
    }
    DeleteObject(brush);
}

void BM_SkinnedTextGlow(benchmark::State& State)
{
    TBenchSkin skin;
    auto bmp = NewBmp(W, 40);
    bmp->Canvas()->Font()->SetHeight(-13);
    const TRect r(10, 10, W - 10, 30);
    for (auto _ : State) {
        // A fresh mask each time, as a skinned control's text is written.
        std::unique_ptr<TBitmap> mask;
        PaintTextGlow(bmp.get(), Caption, r, mask, 0x00FFFF, 4, 15, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        WriteSectionText32(bmp.get(), Caption, true, r, DT_SINGLELINE | DT_VCENTER | DT_LEFT, skin.Section,
                           false, skin.M.get());
    }
}

// The parts of the skinned text: the glow with a fresh mask of the caller's (0, served from the engine's
// kept masks), with the mask kept by the caller (1), and built anew on every paint (2: the kept masks
// forgotten each time, as every paint did before they were kept); and the text passes in the section's
// colours.
void BM_TextGlowPart(benchmark::State& State)
{
    auto bmp = NewBmp(W, 40);
    bmp->Canvas()->Font()->SetHeight(-13);
    const TRect r(10, 10, W - 10, 30);
    std::unique_ptr<TBitmap> kept;
    for (auto _ : State) {
        if (State.range(0) == 2)
            ClearTextGlowMasks();
        std::unique_ptr<TBitmap> fresh;
        PaintTextGlow(bmp.get(), Caption, r, State.range(0) ? kept : fresh, 0x00FFFF, 4, 15,
                      DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    }
}

void BM_TextPassesPart(benchmark::State& State)
{
    TBenchSkin skin;
    auto bmp = NewBmp(W, 40);
    bmp->Canvas()->Font()->SetHeight(-13);
    const TRect r(10, 10, W - 10, 30);
    for (auto _ : State)
        WriteSectionText32(bmp.get(), Caption, true, r, DT_SINGLELINE | DT_VCENTER | DT_LEFT, skin.Section,
                           false, skin.M.get());
}

void BM_DrawTextGDI(benchmark::State& State)
{
    auto bmp = NewBmp(W, 40);
    bmp->Canvas()->Font()->SetHeight(-13);
    HDC dc = bmp->Canvas()->Handle();
    HGDIOBJ old = SelectObject(dc, bmp->Canvas()->Font()->Handle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT r{10, 10, W - 10, 30};
    for (auto _ : State) {
        DrawTextW(dc, Caption, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        GdiFlush();
    }
    SelectObject(dc, old);
}

} // namespace

BENCHMARK(BM_SkinnedSection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillRectGDI)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinnedTextGlow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawTextGDI)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextGlowPart)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextPassesPart)->Unit(benchmark::kMicrosecond);
