// The PNG and JPEG pictures of the GUI framework: decoded and encoded through the Windows Imaging Component,
// kept as straight-alpha BGRA pixels and drawn with AlphaBlend.

#include "framework/Imaging.h"

#include <objbase.h>
#include <wincodec.h>

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include "framework/ComPtr.h"
#include "framework/Inflate.h"

namespace {

// COM for the duration of one encode; a thread that already has it keeps its own mode.
class TComScope {
public:
    TComScope() : FResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~TComScope()
    {
        if (SUCCEEDED(FResult))
            CoUninitialize();
    }
    TComScope(const TComScope&) = delete;
    TComScope& operator=(const TComScope&) = delete;

private:
    HRESULT FResult;
};

void CreateFactory(TComPtr<IWICImagingFactory>& Factory)
{
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(Factory.Out()));
    if (FAILED(hr))
        throw EInvalidGraphicOperation(L"The imaging component is not available");
}

// The factory a thread decodes with, made at its first picture and kept with COM until the thread ends. The
// program loads a few hundred pictures while it starts; entering and leaving COM and making the factory for
// each one cost more than decoding them.
class TDecodeFactory {
public:
    TDecodeFactory() : FCom(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~TDecodeFactory()
    {
        FFactory.Reset();
        if (SUCCEEDED(FCom))
            CoUninitialize();
    }
    TDecodeFactory(const TDecodeFactory&) = delete;
    TDecodeFactory& operator=(const TDecodeFactory&) = delete;

    IWICImagingFactory* Get()
    {
        if (!FFactory)
            CreateFactory(FFactory);
        return FFactory.Get();
    }

private:
    HRESULT FCom;
    TComPtr<IWICImagingFactory> FFactory;
};

IWICImagingFactory* DecodeFactory()
{
    thread_local TDecodeFactory factory;
    return factory.Get();
}

constexpr int64_t MaxPixels = int64_t(1) << 26;

} // namespace

void TWICGraphic::Assign(TPersistent* Source)
{
    if (!Source) {
        SetSize(0, 0);
        return;
    }
    if (auto* w = dynamic_cast<TWICGraphic*>(Source)) {
        if (w == this)
            return;
        FWidth = w->FWidth;
        FHeight = w->FHeight;
        FPixels = w->FPixels;
        FTransparent = w->FTransparent;
        Changed();
        return;
    }
    if (auto* b = dynamic_cast<TBitmap*>(Source)) {
        // Through a 32-bit copy, so every source depth reads the same way.
        TBitmap copy;
        copy.Assign(b);
        copy.SetPixelFormat(pf32bit);
        std::vector<uint32_t> pixels(size_t(copy.Width()) * size_t(copy.Height()));
        bool hasAlpha = b->PixelFormat() == pf32bit && b->AlphaFormat() != afIgnored;
        for (int y = 0; y < copy.Height(); ++y) {
            auto* s = static_cast<const uint32_t*>(copy.ScanLine(y));
            uint32_t* d = pixels.data() + size_t(y) * size_t(copy.Width());
            for (int x = 0; x < copy.Width(); ++x) {
                uint32_t p = s[x];
                unsigned a = hasAlpha ? p >> 24 : 255;
                if (hasAlpha && b->AlphaFormat() == afPremultiplied && a && a < 255) {
                    auto un = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
                    p = un(p & 0xFF) | (un((p >> 8) & 0xFF) << 8) | (un((p >> 16) & 0xFF) << 16);
                }
                d[x] = (p & 0x00FFFFFF) | (a << 24);
            }
        }
        FWidth = copy.Width();
        FHeight = copy.Height();
        FPixels = std::move(pixels);
        Changed();
        return;
    }
    TGraphic::Assign(Source);
}

void TWICGraphic::AssignTo(TPersistent* Dest)
{
    if (auto* b = dynamic_cast<TBitmap*>(Dest)) {
        b->Assign(nullptr);
        b->SetPixelFormat(pf32bit);
        b->SetSize(FWidth, FHeight);
        for (int y = 0; y < FHeight; ++y)
            std::memcpy(b->ScanLine(y), std::as_const(*this).ScanLine(y), size_t(FWidth) * 4);
        b->SetAlphaFormat(HasAlpha() ? afDefined : afIgnored);
        return;
    }
    TGraphic::AssignTo(Dest);
}

bool TWICGraphic::ShareWatched(int AWidth, int AHeight, const std::weak_ptr<std::vector<uint32_t>>& Pixels)
{
    if (AWidth <= 0 || AHeight <= 0 || !FPixels.Adopt(Pixels, size_t(AWidth) * size_t(AHeight)))
        return false;
    FWidth = AWidth;
    FHeight = AHeight;
    Changed();
    return true;
}

void TWICGraphic::SetSize(int AWidth, int AHeight)
{
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    if (int64_t(AWidth) * AHeight > MaxPixels)
        throw EInvalidGraphicOperation(L"Picture too large");
    FWidth = AWidth;
    FHeight = AHeight;
    FPixels.assign(size_t(AWidth) * size_t(AHeight), 0);
    Changed();
}

uint32_t* TWICGraphic::ScanLine(int Row)
{
    const size_t offset = std::as_const(*this).ScanLine(Row) - FPixels.data();
    return FPixels.Writable() + offset;
}

const uint32_t* TWICGraphic::ScanLine(int Row) const
{
    if (Row < 0 || Row >= FHeight)
        throw EInvalidGraphicOperation(L"Scan line index out of range");
    return FPixels.data() + size_t(Row) * size_t(FWidth);
}

TColor TWICGraphic::Pixels(int X, int Y) const
{
    if (X < 0 || X >= FWidth)
        throw EInvalidGraphicOperation(L"Pixel index out of range");
    uint32_t p = ScanLine(Y)[X];
    return TColor(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
}

bool TWICGraphic::HasAlpha() const
{
    return std::any_of(FPixels.begin(), FPixels.end(), [](uint32_t p) { return (p >> 24) != 0xFF; });
}

namespace {

#if defined(__SSE2__)
// Pixel-wise Sub, Average and Paeth for 3- and 4-byte pixels: the four channels of a pixel are worked on
// at once, the way the row's dependency on the pixel to its left allows. The rows carry padding, so a
// 4-byte load at a 3-byte pixel stays inside them.
inline __m128i Load4(const uint8_t* P)
{
    int v;
    std::memcpy(&v, P, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

inline void Store(uint8_t* P, __m128i V, size_t Bpp)
{
    int v = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_and_si128(V, _mm_set1_epi16(0xFF)), _mm_setzero_si128()));
    std::memcpy(P, &v, Bpp);
}

inline __m128i Abs16(__m128i X)
{
    return _mm_max_epi16(X, _mm_sub_epi16(_mm_setzero_si128(), X));
}

inline __m128i Select(__m128i Mask, __m128i A, __m128i B)
{
    return _mm_or_si128(_mm_and_si128(Mask, A), _mm_andnot_si128(Mask, B));
}

bool UnfilterPixels(int Filter, uint8_t* Line, size_t Count, size_t Bpp, const uint8_t* Prior)
{
    if ((Bpp != 3 && Bpp != 4) || Filter < 1 || Filter > 4 || Filter == 2)
        return false;
    __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
    for (size_t i = 0; i + Bpp <= Count; i += Bpp) {
        __m128i d = Load4(Line + i), b = Load4(Prior + i), x;
        if (Filter == 1) {
            x = _mm_add_epi16(d, a);
        } else if (Filter == 3) {
            x = _mm_add_epi16(d, _mm_srli_epi16(_mm_add_epi16(a, b), 1));
        } else {
            __m128i pa = _mm_sub_epi16(b, c), pb = _mm_sub_epi16(a, c);
            __m128i pc = Abs16(_mm_add_epi16(pa, pb));
            pa = Abs16(pa), pb = Abs16(pb);
            __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
            __m128i pred =
                Select(_mm_cmpeq_epi16(smallest, pa), a, Select(_mm_cmpeq_epi16(smallest, pb), b, c));
            x = _mm_add_epi16(d, pred);
        }
        x = _mm_and_si128(x, _mm_set1_epi16(0xFF));
        Store(Line + i, x, Bpp);
        a = x, c = b;
    }
    return true;
}
#endif

// The bytes of all IDAT chunks, for as far as the chunks are whole.
uint64_t PackedPixelBytes(const uint8_t* Data, size_t Size)
{
    uint64_t total = 0;
    for (size_t at = 8; Size - at >= 12;) {
        const uint32_t length = PngBE32(Data + at);
        if (length > Size - at - 12)
            break;
        if (std::memcmp(Data + at + 4, "IDAT", 4) == 0)
            total += length;
        at += size_t(length) + 12;
    }
    return total;
}

} // namespace

uint32_t PngBE32(const uint8_t* P)
{
    return (uint32_t(P[0]) << 24) | (uint32_t(P[1]) << 16) | (uint32_t(P[2]) << 8) | P[3];
}

void UnfilterPngRow(int Filter, uint8_t* Line, size_t Count, size_t Bpp, const uint8_t* Prior)
{
#if defined(__SSE2__)
    if (UnfilterPixels(Filter, Line, Count, Bpp, Prior))
        return;
#endif
    switch (Filter) {
    case 1:
        for (size_t i = Bpp; i < Count; ++i)
            Line[i] = uint8_t(Line[i] + Line[i - Bpp]);
        break;
    case 2:
        for (size_t i = 0; i < Count; ++i)
            Line[i] = uint8_t(Line[i] + Prior[i]);
        break;
    case 3:
        for (size_t i = 0; i < std::min(Bpp, Count); ++i)
            Line[i] = uint8_t(Line[i] + (Prior[i] >> 1));
        for (size_t i = Bpp; i < Count; ++i)
            Line[i] = uint8_t(Line[i] + ((Line[i - Bpp] + Prior[i]) >> 1));
        break;
    case 4:
        for (size_t i = 0; i < std::min(Bpp, Count); ++i)
            Line[i] = uint8_t(Line[i] + Prior[i]); // left and upper-left are 0: the predictor is up
        for (size_t i = Bpp; i < Count; ++i) {
            // The predictor with its ties (left, then up, then upper left) in two comparisons.
            int a = Line[i - Bpp], b = Prior[i], c = Prior[i - Bpp];
            int p = b - c, q = a - c;
            int pa = std::abs(p), pb = std::abs(q), pc = std::abs(p + q);
            if (pb < pa)
                pa = pb, a = b;
            if (pc < pa)
                a = c;
            Line[i] = uint8_t(Line[i] + a);
        }
        break;
    default:
        break; // None, and unknown filter types, leave the row as it is
    }
}

bool WalkPlainPng(const uint8_t* Data, size_t Size,
                  const std::function<bool(uint32_t Width, uint32_t Height, int PixelBytes)>& OnHeader,
                  const std::function<bool(const uint8_t* Body, uint32_t Length)>& OnData)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!Data || Size < 8 + 25 || std::memcmp(Data, signature, 8) != 0)
        return false;
    bool sawHeader = false;
    for (size_t at = 8;;) {
        if (Size - at < 12)
            return false;
        const uint32_t length = PngBE32(Data + at);
        if (length > Size - at - 12)
            return false;
        const uint8_t* type = Data + at + 4;
        const uint8_t* body = type + 4;
        if (PngBE32(body + length) != uint32_t(crc32(0, type, uInt(length) + 4)))
            return false;
        auto is = [type](const char* Name) { return std::memcmp(type, Name, 4) == 0; };
        if (!sawHeader) {
            if (!is("IHDR") || length != 13 || body[8] != 8 || (body[9] != 2 && body[9] != 6) || body[10] ||
                body[11] || body[12])
                return false;
            const uint32_t w = PngBE32(body), h = PngBE32(body + 4);
            if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF || !OnHeader(w, h, body[9] == 6 ? 4 : 3))
                return false;
            sawHeader = true;
        } else if (is("IDAT")) {
            if (!OnData(body, length))
                return false;
        } else if (is("IEND")) {
            return true;
        } else if (!is("tEXt") && !is("zTXt") && !is("iTXt") && !is("tIME") && !is("pHYs")) {
            // Anything that could change the colours (palette, transparency, gamma, colour spaces) is
            // left to the system's decoder.
            return false;
        }
        at += size_t(length) + 12;
    }
}

bool DecodePlainPng(const uint8_t* Data, size_t Size, int& Width, int& Height, std::vector<uint32_t>& Pixels)
{
    uint32_t w = 0, h = 0;
    int pixelBytes = 0;
    // The inflated rows, kept in the pixels' own vector: a picture with alpha is turned into its pixels in
    // place, so a large one takes its memory once rather than twice.
    std::vector<uint32_t> buffer;
    uint8_t* rows = nullptr;
    TInflateStream inflater;
    z_stream& z = inflater.Z;
    auto header = [&](uint32_t W, uint32_t H, int PixelBytes) {
        if (int64_t(W) * H > MaxPixels)
            return false;
        w = W;
        h = H;
        pixelBytes = PixelBytes;
        // Deflate packs at most 1,032 bytes into one: a header that claims more rows than the data could
        // hold is refused before anything is allocated for them.
        const uint64_t rowsSize = uint64_t(h) * (uint64_t(w) * pixelBytes + 1);
        if (rowsSize > PackedPixelBytes(Data, Size) * 1032 + 64)
            return false;
        // A zero row ahead of the first (its prior row) and a few bytes after the last for the row filters'
        // wide loads.
        buffer.resize((size_t(w) * pixelBytes + 1 + size_t(rowsSize) + 4 + 3) / 4);
        rows = reinterpret_cast<uint8_t*>(buffer.data());
        if (!inflater.Start())
            return false;
        z.next_out = rows + size_t(w) * pixelBytes + 1;
        z.avail_out = uInt(rowsSize);
        return true;
    };
    auto data = [&z](const uint8_t* Body, uint32_t Length) {
        z.next_in = const_cast<uint8_t*>(Body);
        z.avail_in = uInt(Length);
        while (z.avail_in) {
            const int r = inflate(&z, Z_NO_FLUSH);
            if (r == Z_STREAM_END)
                break;
            if (r != Z_OK) // broken data, or more of it than the rows hold
                return false;
        }
        return true;
    };
    if (!WalkPlainPng(Data, Size, header, data))
        return false;
    // Every row arrived and the stream ended with them.
    if (z.avail_out != 0 || inflate(&z, Z_FINISH) != Z_STREAM_END)
        return false;
    const size_t rowBytes = size_t(w) * pixelBytes;
    // Row y's filter byte and pixels follow the zero row, itself laid out as a row.
    auto row = [rows, rowBytes](uint32_t Y) { return rows + size_t(Y + 1) * (rowBytes + 1); };
    for (uint32_t y = 0; y < h; ++y) {
        if (row(y)[0] > 4)
            return false; // a filter type the format does not have
        UnfilterPngRow(row(y)[0], row(y) + 1, rowBytes, size_t(pixelBytes), row(y) - rowBytes);
    }
    if (pixelBytes == 4) {
        // In place: pixel n goes to bytes 4n to 4n + 3, and its samples, with every sample not yet read,
        // lie beyond those, a zero row and a filter byte a row ahead.
        uint32_t* d = buffer.data();
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* s = row(y) + 1;
            for (uint32_t x = 0; x < w; ++x, s += 4) {
                const uint32_t pixel =
                    uint32_t(s[3]) << 24 | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
                *d++ = pixel;
            }
        }
        buffer.resize(size_t(w) * h);
        Pixels = std::move(buffer);
    } else {
        std::vector<uint32_t> pixels(size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* s = row(y) + 1;
            uint32_t* d = pixels.data() + size_t(y) * w;
            for (uint32_t x = 0; x < w; ++x, s += 3)
                d[x] = 0xFF000000u | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
        }
        Pixels = std::move(pixels);
    }
    Width = int(w);
    Height = int(h);
    return true;
}

bool DecodeWithSystem(const uint8_t* Data, size_t Size, int& Width, int& Height,
                      std::vector<uint32_t>& Pixels)
{
    IWICImagingFactory* factory = DecodeFactory();
    TComPtr<IWICStream> stream;
    TComPtr<IWICBitmapDecoder> decoder;
    TComPtr<IWICBitmapFrameDecode> frame;
    TComPtr<IWICBitmapSource> converted;
    WICPixelFormatGUID format{};
    UINT w = 0, h = 0;
    if (Size > MAXDWORD || FAILED(factory->CreateStream(stream.Out())) ||
        FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(Data), DWORD(Size))) ||
        FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                decoder.Out())) ||
        FAILED(decoder->GetFrame(0, frame.Out())) || FAILED(frame->GetPixelFormat(&format)))
        return false;
    // Pictures with an alpha channel come out of the decoder as the pixels we keep; asking for a converter
    // anyway makes the imaging component look through every converter it has registered.
    IWICBitmapSource* source = frame.Get();
    if (format != GUID_WICPixelFormat32bppBGRA) {
        if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.Get(), converted.Out())))
            return false;
        source = converted.Get();
    }
    if (FAILED(source->GetSize(&w, &h)) || w == 0 || h == 0 || int64_t(w) * h > MaxPixels)
        return false;
    std::vector<uint32_t> pixels(size_t(w) * h);
    if (FAILED(source->CopyPixels(nullptr, w * 4, UINT(pixels.size() * 4),
                                  reinterpret_cast<BYTE*>(pixels.data()))))
        return false;
    Width = int(w);
    Height = int(h);
    Pixels = std::move(pixels);
    return true;
}

void TWICGraphic::LoadFromStream(TStream& Stream)
{
    int64_t size = Stream.GetSize() - Stream.GetPosition();
    const bool jpeg = dynamic_cast<TJPEGImage*>(this) != nullptr;
    auto invalid = [jpeg] {
        return EInvalidGraphic(String(L"Cannot load image. Invalid or unexpected ") +
                               (jpeg ? L"JPEG" : L"PNG") + L" image format.");
    };
    if (size <= 0 || size > (int64_t(1) << 30))
        throw invalid();
    std::vector<uint8_t> data(static_cast<size_t>(size));
    Stream.ReadBuffer(data.data(), int32_t(size));
    // The program's own pictures are plain PNGs, decoded here: the system's imaging component costs far
    // more per picture than the decoding itself, and the program loads a few hundred while it starts.
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    const bool decoded = (!jpeg && DecodePlainPng(data.data(), data.size(), w, h, pixels)) ||
                         DecodeWithSystem(data.data(), data.size(), w, h, pixels);
    if (!decoded)
        throw invalid();
    FWidth = w;
    FHeight = h;
    FPixels = std::move(pixels);
    Changed();
}

void TWICGraphic::SaveToStream(TStream& Stream)
{
    if (Empty())
        throw EInvalidGraphicOperation(L"Cannot save an empty picture");
    bool jpeg = dynamic_cast<TJPEGImage*>(this) != nullptr;
    TComScope com;
    TComPtr<IWICImagingFactory> factory;
    CreateFactory(factory);
    TComPtr<IStream> memory;
    TComPtr<IWICBitmapEncoder> encoder;
    TComPtr<IWICBitmapFrameEncode> frame;
    TComPtr<IPropertyBag2> props;
    auto failed = [] { return EInvalidGraphicOperation(L"Cannot encode the picture"); };
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, memory.Out())) ||
        FAILED(factory->CreateEncoder(EncoderFormat(), nullptr, encoder.Out())) ||
        FAILED(encoder->Initialize(memory.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(frame.Out(), props.Out())))
        throw failed();
    if (jpeg && props.Get()) {
        PROPBAG2 option{};
        option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_R4;
        value.fltVal = float(std::clamp(static_cast<TJPEGImage*>(this)->CompressionQuality, 1, 100)) / 100.0f;
        props->Write(1, &option, &value); // a codec without the option still encodes at its default
    }
    WICPixelFormatGUID format = jpeg ? GUID_WICPixelFormat24bppBGR : GUID_WICPixelFormat32bppBGRA;
    std::vector<uint8_t> rows;
    UINT stride = 0;
    if (jpeg) {
        stride = UINT((FWidth * 3 + 3) & ~3);
        rows.assign(size_t(stride) * FHeight, 0);
        for (int y = 0; y < FHeight; ++y)
            for (int x = 0; x < FWidth; ++x)
                std::memcpy(&rows[size_t(y) * stride + size_t(x) * 3], &FPixels[size_t(y) * FWidth + x], 3);
    } else {
        stride = UINT(FWidth * 4);
        rows.resize(FPixels.size() * 4);
        std::memcpy(rows.data(), FPixels.data(), rows.size());
    }
    if (FAILED(frame->Initialize(props.Get())) || FAILED(frame->SetSize(UINT(FWidth), UINT(FHeight))) ||
        FAILED(frame->SetPixelFormat(&format)) ||
        format != (jpeg ? GUID_WICPixelFormat24bppBGR : GUID_WICPixelFormat32bppBGRA) ||
        FAILED(frame->WritePixels(UINT(FHeight), stride, UINT(rows.size()), rows.data())) ||
        FAILED(frame->Commit()) || FAILED(encoder->Commit()))
        throw failed();
    HGLOBAL global = nullptr;
    STATSTG stat{};
    if (FAILED(GetHGlobalFromStream(memory.Get(), &global)) || FAILED(memory->Stat(&stat, STATFLAG_NONAME)))
        throw failed();
    const void* p = GlobalLock(global);
    if (!p)
        throw failed();
    try {
        Stream.WriteBuffer(p, int32_t(stat.cbSize.QuadPart));
    } catch (...) {
        GlobalUnlock(global);
        throw;
    }
    GlobalUnlock(global);
}

void TWICGraphic::LoadFromResourceName(HINSTANCE Instance, const String& Name)
{
    std::vector<uint8_t> bytes;
    try {
        bytes = LoadResourceBytes(Instance, Name, RT_RCDATA);
    } catch (const EResNotFound&) {
        bytes = LoadResourceBytes(Instance, Name, L"PNG");
    }
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), int32_t(bytes.size()));
    stream.SetPosition(0);
    LoadFromStream(stream);
}

void TWICGraphic::Draw(TCanvas* Canvas, const TRect& Rect)
{
    DrawTransparent(Canvas, Rect, 255);
}

namespace {

// The premultiplied copy AlphaBlend reads from. A picture is drawn far more often than it changes size, and
// every DIB section costs the system a fresh mapping, so one layer of up to a modest size is kept per thread
// and shared by all pictures; a picture drawn at its own size goes through it a band of rows at a time,
// however large it is. Only a larger picture drawn stretched gets a layer of its own, for the one draw.
constexpr int64_t MaxSharedLayerPixels = 256 * 256;

TBitmap& BlendLayer(int Width, int Height)
{
    thread_local TBitmap shared;
    thread_local TBitmap single;
    TBitmap& layer = int64_t(Width) * Height > MaxSharedLayerPixels ? single : shared;
    if (layer.Width() < Width || layer.Height() < Height) {
        int w = std::max(layer.Width(), Width), h = std::max(layer.Height(), Height);
        if (&layer == &shared && int64_t(w) * h > MaxSharedLayerPixels) {
            // A wide picture after a tall one: the layer takes the new shape instead of both extents.
            w = Width;
            h = Height;
        }
        layer.Assign(nullptr);
        layer.SetPixelFormat(pf32bit);
        layer.SetSize(w, h);
    }
    return layer;
}

} // namespace

void TWICGraphic::DrawTransparent(TCanvas* Canvas, const TRect& Rect, uint8_t Opacity)
{
    if (Empty() || Rect.IsEmpty() || Opacity == 0)
        return;
    HDC dst = Canvas->Handle();
    // At its own size every pixel is blended on its own, so the picture can go in bands, and the rows the
    // clip leaves out (a partial repaint) need not be premultiplied at all. Stretched, it goes whole.
    const bool ownSize = Rect.Width() == FWidth && Rect.Height() == FHeight;
    int first = 0, last = FHeight;
    RECT clip;
    if (ownSize && GetClipBox(dst, &clip) != ERROR) {
        first = std::clamp(int(clip.top) - int(Rect.top), 0, FHeight);
        last = std::clamp(int(clip.bottom) - int(Rect.top), first, FHeight);
        if (clip.right <= Rect.left || clip.left >= Rect.right)
            last = first;
    }
    const int band = ownSize ? int(std::clamp<int64_t>(MaxSharedLayerPixels / FWidth, 1, FHeight)) : FHeight;
    BLENDFUNCTION bf{AC_SRC_OVER, 0, Opacity, AC_SRC_ALPHA};
    TBitmap* layer = nullptr;
    for (int top = first; top < last; top += band) {
        const int rows = std::min(band, last - top);
        if (!layer)
            layer = &BlendLayer(FWidth, band);
        GdiFlush(); // the last band's blend has read the layer
        // AlphaBlend wants premultiplied colours.
        for (int y = 0; y < rows; ++y) {
            const uint32_t* s = std::as_const(*this).ScanLine(top + y);
            auto* d = static_cast<uint32_t*>(layer->ScanLine(y));
            for (int x = 0; x < FWidth; ++x) {
                uint32_t p = s[x];
                unsigned a = p >> 24;
                auto mul = [a](unsigned c) { return (c * a + 127) / 255; };
                d[x] =
                    mul(p & 0xFF) | (mul((p >> 8) & 0xFF) << 8) | (mul((p >> 16) & 0xFF) << 16) | (a << 24);
            }
        }
        GdiFlush();
        HDC src = layer->Canvas()->Handle();
        if (ownSize)
            AlphaBlend(dst, Rect.left, Rect.top + top, FWidth, rows, src, 0, 0, FWidth, rows, bf);
        else
            AlphaBlend(dst, Rect.left, Rect.top, Rect.Width(), Rect.Height(), src, 0, 0, FWidth, FHeight, bf);
    }
    if (layer && int64_t(FWidth) * band > MaxSharedLayerPixels)
        layer->Assign(nullptr); // a layer of its own is not kept
}

const GUID& TPngImage::EncoderFormat() const
{
    return GUID_ContainerFormatPng;
}

const GUID& TJPEGImage::EncoderFormat() const
{
    return GUID_ContainerFormatJpeg;
}

void LoadPngResource(TPngImage& Png, const String& Name)
{
    Png.LoadFromResourceName(nullptr, Name);
}

bool HasPngResource(const String& Name)
{
    return FindResourceW(nullptr, Name.c_str(), RT_RCDATA) || FindResourceW(nullptr, Name.c_str(), L"PNG");
}

std::unique_ptr<TPngImage> PngResource(const String& Name)
{
    auto png = std::make_unique<TPngImage>();
    LoadPngResource(*png, Name);
    return png;
}
