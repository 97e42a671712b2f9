// The skin engine's own PNG decoder against the system's imaging component (WIC) on the same pictures,
// and its constant and per-pixel alpha blends of a 1920 x 1080 bitmap against GDI's AlphaBlend of the same
// bitmaps.

#include <benchmark/benchmark.h>

#include <windows.h>

#include <objbase.h>
#include <wincodec.h>

#include <cstring>
#include <random>
#include <vector>

#include <zlib.h>

#include "skin/engine/acPNG.h"
#include "skin/engine/sGraphUtils.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Appends the value's four bytes highest first, the order PNG uses for its integers: 512 goes in
// as 0, 0, 2, 0.
void Put32BE(TBytes& B, uint32_t V)
{
    for (int s = 24; s >= 0; s -= 8)
        B.push_back(uint8_t(V >> s));
}

// The length counts the data alone, while the CRC covers type and data but not the length, so
// start is taken after the length is written. Type must point to at least four characters. Empty
// Data is valid: IEND gets length 0 and a CRC over its type.
void AddChunk(TBytes& B, const char* Type, const TBytes& Data)
{
    Put32BE(B, uint32_t(Data.size()));
    size_t start = B.size();
    B.insert(B.end(), Type, Type + 4);
    B.insert(B.end(), Data.begin(), Data.end());
    Put32BE(B, uint32_t(crc32(0, B.data() + start, uInt(B.size() - start))));
}

// PNG's predictor: whichever of left, above and upper left lies nearest to A + B - C. Ties must go
// to A, then B, or a decoder would rebuild different bytes. With A = 10, B = 20, C = 15 the
// estimate is 15, the distances are 5, 5 and 0, and C is taken.
int Paeth(int A, int B, int C)
{
    int p = A + B - C, pa = std::abs(p - A), pb = std::abs(p - B), pc = std::abs(p - C);
    return pa <= pb && pa <= pc ? A : pb <= pc ? B : C;
}

// A picture like a skin's: smooth gradients with some noise, rows Paeth-filtered, deflated at level 6.
TBytes MakePicture(int W, int H, int ColorType, bool Interlaced)
{
    const int samples = ColorType == 6 ? 4 : ColorType == 2 ? 3 : 1;
    // The fixed seed gives the same noise, and so the same picture, in each run.
    std::mt19937 rng(5);
    std::vector<TBytes> rows(size_t(H), TBytes(size_t(W * samples)));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int s = 0; s < samples; ++s)
                rows[size_t(y)][size_t(x * samples + s)] =
                    ColorType == 3 ? uint8_t((x / 8 + y / 8) % 200)
                                   : uint8_t((x * (s + 1) + y * (3 - s % 3)) / 4 + (rng() & 7));
    // Appends the rows to Out, each led by filter type 4. Neighbours outside the picture count as
    // 0, and the left one is a whole pixel back, which is samples bytes at 8 bits a sample. Since
    // prior starts null on each call, an interlaced picture needs one call per pass: PNG filters
    // each pass as a picture of its own.
    auto filtered = [&](const std::vector<const TBytes*>& Rows, TBytes& Out) {
        const TBytes* prior = nullptr;
        for (const TBytes* r : Rows) {
            Out.push_back(4);
            for (size_t i = 0; i < r->size(); ++i) {
                int a = i >= size_t(samples) ? (*r)[i - size_t(samples)] : 0;
                int b = prior ? (*prior)[i] : 0,
                    c = prior && i >= size_t(samples) ? (*prior)[i - size_t(samples)] : 0;
                // The difference wraps to a byte: 5 against a prediction of 10 is stored as 251,
                // and the decoder's addition wraps back to 5.
                Out.push_back(uint8_t((*r)[i] - Paeth(a, b, c)));
            }
            prior = r;
        }
    };
    TBytes raw;
    if (!Interlaced) {
        std::vector<const TBytes*> all;
        for (auto& r : rows)
            all.push_back(&r);
        filtered(all, raw);
    } else {
        // Adam7's passes as first row, first column, row step, column step. At 512 x 512 the first
        // pass gives 64 rows of 64 pixels and the last 256 rows of 512.
        static const int pass[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                       {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
        std::vector<TBytes> passRows;
        for (const auto& p : pass) {
            passRows.clear();
            for (int y = p[0]; y < H; y += p[2]) {
                TBytes r;
                for (int x = p[1]; x < W; x += p[3])
                    r.insert(r.end(), rows[size_t(y)].begin() + x * samples,
                             rows[size_t(y)].begin() + (x + 1) * samples);
                passRows.push_back(r);
            }
            // Pointers are taken only once the pass is complete, because a growing passRows may
            // move its rows.
            std::vector<const TBytes*> ptrs;
            for (auto& r : passRows)
                ptrs.push_back(&r);
            filtered(ptrs, raw);
        }
    }
    TBytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    TBytes ihdr;
    Put32BE(ihdr, uint32_t(W));
    Put32BE(ihdr, uint32_t(H));
    // Bit depth 8, the colour type, compression and filter methods 0, then the interlace flag.
    ihdr.insert(ihdr.end(), {8, uint8_t(ColorType), 0, 0, uint8_t(Interlaced ? 1 : 0)});
    AddChunk(png, "IHDR", ihdr);
    // Indexed pixels need a palette, and it has to precede the image data. Its 256 entries cover
    // the indices used, which stay below 200.
    if (ColorType == 3) {
        TBytes pal;
        for (int i = 0; i < 256 * 3; ++i)
            pal.push_back(uint8_t(i * 7));
        AddChunk(png, "PLTE", pal);
    }
    // compressBound gives the worst case; compress2 then sets n to the real length, to which the
    // buffer is cut.
    uLongf n = compressBound(uLong(raw.size()));
    TBytes z(n);
    compress2(z.data(), &n, raw.data(), uLong(raw.size()), 6);
    z.resize(n);
    // The one zlib stream is split over chunks of at most 8192 bytes, so a decoder has to join
    // them: 20,000 bytes become 8192, 8192 and 3616.
    for (size_t at = 0; at < z.size(); at += 8192)
        AddChunk(png, "IDAT", TBytes(z.begin() + long(at), z.begin() + long(std::min(z.size(), at + 8192))));
    AddChunk(png, "IEND", {});
    return png;
}

// All four pictures are made on the first call and kept, so the decoders get identical bytes and
// the encoding stays outside their timed loops. Kind must be 0 to 3, in the order of KindNames.
const TBytes& Picture(int Kind)
{
    static const TBytes pictures[] = {MakePicture(512, 512, 6, false), MakePicture(512, 512, 2, false),
                                      MakePicture(512, 512, 3, false), MakePicture(512, 512, 6, true)};
    return pictures[Kind];
}

const char* const KindNames[] = {"RGBA 512x512", "RGB 512x512", "palette 512x512", "RGBA Adam7 512x512"};

void BM_PngDecodeOurs(benchmark::State& State)
{
    const TBytes& png = Picture(int(State.range(0)));
    TMemoryStream m;
    m.WriteBuffer(png.data(), int32_t(png.size()));
    for (auto _ : State) {
        // Writing and loading both move the stream's position, so it is rewound before each load.
        // The graphic is new each time, which puts its construction and destruction in the
        // measured time too.
        m.SetPosition(0);
        TPNGGraphic g;
        g.LoadFromStream(m);
        benchmark::DoNotOptimize(g.ScanLine(0));
    }
    State.SetLabel(KindNames[State.range(0)]);
}

// WIC at its quickest: one factory for the whole run; per picture a stream over the bytes, the decoder,
// its frame converted to 32-bit BGRA and copied out, as a caller that wants pixels does.
void BM_PngDecodeWIC(benchmark::State& State)
{
    const TBytes& png = Picture(int(State.range(0)));
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* factory = nullptr;
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory));
    if (!factory) {
        State.SkipWithError("no WIC");
        return;
    }
    std::vector<uint8_t> pixels;
    for (auto _ : State) {
        IWICStream* stream = nullptr;
        IWICBitmapDecoder* decoder = nullptr;
        IWICBitmapFrameDecode* frame = nullptr;
        IWICFormatConverter* conv = nullptr;
        factory->CreateStream(&stream);
        // The stream reads the caller's memory without copying it; the bytes outlive it because
        // Picture keeps them in a static.
        stream->InitializeFromMemory(const_cast<BYTE*>(png.data()), DWORD(png.size()));
        factory->CreateDecoderFromStream(stream, nullptr, WICDecodeMetadataCacheOnDemand, &decoder);
        decoder->GetFrame(0, &frame);
        factory->CreateFormatConverter(&conv);
        conv->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                         WICBitmapPaletteTypeCustom);
        UINT w = 0, h = 0;
        conv->GetSize(&w, &h);
        // Only the first iteration allocates; later ones find the size unchanged. A 512 x 512
        // picture takes 1,048,576 bytes in rows of 2048.
        pixels.resize(size_t(w) * h * 4);
        conv->CopyPixels(nullptr, w * 4, UINT(pixels.size()), pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        conv->Release();
        frame->Release();
        decoder->Release();
        stream->Release();
    }
    factory->Release();
    State.SetLabel(KindNames[State.range(0)]);
}

constexpr int BlendWidth = 1920, BlendHeight = 1080;

// A seed yields the same random pixels whether or not they are premultiplied, so both per-pixel
// blends start from the same source picture. Premultiplying scales the colours by alpha, rounding
// down: red 200 at alpha 128 becomes 100.
std::unique_ptr<TBitmap> Filled(uint32_t Seed, bool Premultiplied)
{
    auto b = NewBitmap32(BlendWidth, BlendHeight);
    std::mt19937 rng(Seed);
    for (int y = 0; y < BlendHeight; ++y) {
        auto* row = static_cast<uint32_t*>(b->ScanLine(y));
        for (int x = 0; x < BlendWidth; ++x) {
            uint32_t p = rng(), a = p >> 24;
            if (Premultiplied) {
                uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255,
                         bl = (p & 0xFF) * a / 255;
                p = (a << 24) | (r << 16) | (g << 8) | bl;
            }
            row[x] = p;
        }
    }
    return b;
}

void BM_ConstBlendOurs(benchmark::State& State)
{
    auto dst = Filled(1, false), src = Filled(2, false);
    for (auto _ : State)
        BlendBitmapConstAlpha(dst.get(), src.get(), 128, TPoint(0, 0), TRect(0, 0, BlendWidth, BlendHeight));
}

void BM_ConstBlendGDI(benchmark::State& State)
{
    auto dst = Filled(1, false), src = Filled(2, false);
    HDC d = dst->Canvas()->Handle(), s = src->Canvas()->Handle();
    // With no alpha format set, GDI ignores the pixels' own alpha and applies 128 to the whole
    // source.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 128, 0};
    for (auto _ : State) {
        AlphaBlend(d, 0, 0, BlendWidth, BlendHeight, s, 0, 0, BlendWidth, BlendHeight, bf);
        // GDI may batch drawing calls; the flush makes the blend finish inside the iteration that
        // is timed.
        GdiFlush();
    }
}

void BM_PixelBlendOurs(benchmark::State& State)
{
    // This source keeps its colours unscaled, whereas the GDI run below gets them premultiplied,
    // as AC_SRC_ALPHA demands.
    auto dst = Filled(1, false), src = Filled(2, false);
    const TRect all(0, 0, BlendWidth, BlendHeight);
    for (auto _ : State)
        BlendBitmapPixelAlpha(all, all, dst.get(), false, EmptyCacheInfo, src.get());
}

void BM_PixelBlendGDI(benchmark::State& State)
{
    auto dst = Filled(1, false), src = Filled(2, true);
    HDC d = dst->Canvas()->Handle(), s = src->Canvas()->Handle();
    // A constant alpha of 255 leaves the pixels' own alpha as the sole weight.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    for (auto _ : State) {
        AlphaBlend(d, 0, 0, BlendWidth, BlendHeight, s, 0, 0, BlendWidth, BlendHeight, bf);
        GdiFlush();
    }
}

} // namespace

// DenseRange includes both ends, so 0 to 3 runs all four pictures.
BENCHMARK(BM_PngDecodeOurs)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecodeWIC)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstBlendOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConstBlendGDI)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelBlendOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PixelBlendGDI)->Unit(benchmark::kMillisecond);

namespace {
// The share of zlib alone: the picture's image data inflated in one call.
void BM_PngInflateOnly(benchmark::State& State)
{
    const TBytes& png = Picture(int(State.range(0)));
    TBytes z;
    // Starts after the 8-byte signature and steps over whole chunks, 12 bytes of length, type and
    // CRC plus the data: the 13-byte IHDR at 8 leads to 33. The IDAT pieces are joined because
    // only together do they form a zlib stream.
    for (size_t at = 8; at + 12 <= png.size();) {
        uint32_t len = (uint32_t(png[at]) << 24) | (uint32_t(png[at + 1]) << 16) |
                       (uint32_t(png[at + 2]) << 8) | png[at + 3];
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
            z.insert(z.end(), png.begin() + long(at + 8), png.begin() + long(at + 8 + len));
        at += 12 + len;
    }
    // Ample room: the largest picture, the interlaced one, inflates to 1,049,536 bytes, its pixels
    // plus 960 filter bytes.
    TBytes out(8 << 20);
    for (auto _ : State) {
        // uncompress takes the room available in n and overwrites it with the size produced, so n
        // is set anew each time.
        uLongf n = uLongf(out.size());
        uncompress(out.data(), &n, z.data(), uLong(z.size()));
        benchmark::DoNotOptimize(out.data());
    }
    State.SetLabel(KindNames[State.range(0)]);
}
} // namespace
BENCHMARK(BM_PngInflateOnly)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
