// acPNG: the PNG decoder: chunks with their CRCs, the zlib image data, the five row filters, Adam7
// interlacing, and the choice of bitmap format per colour type.

#include "skin/engine/acPNG.h"

#include <algorithm>
#include <cstring>

#include "framework/Files.h"
#include "framework/Imaging.h"
#include "skin/engine/acPixels.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"

namespace {

// Turns a PNG stream into a bitmap in memory, draws that bitmap with its alpha, and builds icons
// from such pictures. LoadFromStream leads: ReadImageProperties fills FImageProperties from the
// IHDR chunk, the stream is set back, and a loop over the chunks collects palette, gamma,
// background and transparency until the first IDAT chunk hands over to DecodeImageData. That
// inflates, unfilters and converts one row at a time. FHeader, FRawBuffer and FCurrentCRC describe
// the chunk at hand, so NextChunkHeader has to come before ReadChunkBody or SkipChunk. While image
// data are inflated, FHeader runs one chunk ahead of the bytes in FRawBuffer.
const uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

const String InvalidFormat = L"Cannot load image. Invalid or unexpected PNG image format.";
const String NoLZ77 = L"Cannot load image. The compression scheme is not supported for PNG files.";
const String BadPalette = L"Cannot load image. Palette in PNG file is invalid.";
const String CriticalChunk = L"Cannot load PNG image. Unexpected but critical chunk detected.";
const String BadColorFormat = L"Invalid color format in PNG file.";
const String CompressionError = L"Cannot load image. Compression error found in PNG file.";
const String ExtraData = L"Cannot load image. Extra compressed data found in PNG file.";
const String LZ77Error = L"LZ77 decompression error.";
// Faults the format's own texts do not name.
const String CrcError = L"Cannot load image. CRC error found in PNG file.";
const String UnexpectedEnd = L"Cannot load image. Unexpected end of PNG file.";
const String TooLarge = L"Cannot load image. The PNG image is too large.";
const String TruncatedData = L"Cannot load image. Image data in PNG file is truncated.";
const String NoImageData = L"Cannot load image. No image data found in PNG file.";

// Bytes one chunk may hold: the format's own limit.
constexpr uint32_t MaxChunkLength = 0x7FFFFFFFu;

inline uint16_t BE16(const uint8_t* P)
{
    return uint16_t((P[0] << 8) | P[1]);
}

// Bit 0x20 is the case of an ASCII letter, and PNG keeps property flags there. Comparing without
// it matches the name alone, so "IDAT" and "iDAT" count as the same type; LoadFromStream tests the
// flag of the first letter separately.
bool SameType(const char* A, const char* B)
{
    for (int i = 0; i < 4; ++i)
        if ((A[i] & ~0x20) != (B[i] & ~0x20))
            return false;
    return true;
}

// One Adam7 pass: the first row and column it fills, the steps between them, and a mask of the
// columns it fills in each group of eight, leftmost column in the top bit. The fourth pass starts
// at column 2 with step 4, so it fills columns 2 and 6: 0x20 | 0x02 = 0x22. Col, ColStep and Mask
// have to agree, as the first two size the packed row and the mask places its pixels.
struct TPass {
    int Row, Col, RowStep, ColStep;
    uint8_t Mask;
};
const TPass Adam7[7] = {{0, 0, 8, 8, 0x80}, {0, 4, 8, 8, 0x08}, {4, 0, 8, 4, 0x88}, {0, 2, 4, 4, 0x22},
                        {2, 0, 4, 2, 0xAA}, {0, 1, 2, 2, 0x55}, {1, 0, 2, 1, 0xFF}};

} // namespace

// --- TLZ77Decoder
// -------------------------------------------------------------------------------------------
TLZ77Decoder::TLZ77Decoder(int FlushMode, bool AutoReset) : FFlushMode(FlushMode), FAutoReset(AutoReset) {}

// Ends a stream that DecodeEnd did not reach, as when an exception leaves the load half way.
// DecodeEnd clears FInitialized before it calls inflateEnd, so the stream is not ended twice.
TLZ77Decoder::~TLZ77Decoder()
{
    if (FInitialized)
        inflateEnd(&FStream);
}

void TLZ77Decoder::DecodeInit()
{
    if (InflateInitDefault(FStream) < 0)
        throw EGraphicCompression(LZ77Error);
    FInitialized = true;
    FZLibResult = Z_OK;
}

// Source and Dest are moved past what was read and written, and callers take the difference of the
// pointers to learn how much input was used. Without FAutoReset, a result other than Z_OK sticks:
// later calls return at once with both pointers unmoved, so the caller has to look at ZLibResult
// after each call.
void TLZ77Decoder::Decode(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize)
{
    FStream.next_in = const_cast<Bytef*>(Source);
    // zlib counts in unsigned numbers, so a negative size is taken as 0 instead of turning into a
    // huge one.
    FStream.avail_in = uInt(std::max(PackedSize, 0));
    if (FAutoReset)
        FZLibResult = inflateReset(&FStream);
    if (FZLibResult != Z_OK)
        return;
    FStream.next_out = Dest;
    FStream.avail_out = uInt(std::max(UnpackedSize, 0));
    FZLibResult = inflate(&FStream, FFlushMode);
    Source = FStream.next_in;
    Dest = FStream.next_out;
}

void TLZ77Decoder::DecodeEnd()
{
    if (!FInitialized)
        return;
    FInitialized = false;
    if (inflateEnd(&FStream) < 0)
        throw EGraphicCompression(LZ77Error);
}

// --- TPNGGraphic: chunks
// ------------------------------------------------------------------------------------
namespace {

// From start-up to shutdown a picture loaded by its ".png" name reaches this decoder, the one the skins are
// read with, and not the system's.
struct TPngRegistration {
    TPngRegistration()
    {
        TPicture::RegisterFileFormat(L"png", L"Portable network graphics (skin engine)",
                                     [] { return std::make_unique<TPNGGraphic>(); });
    }
    ~TPngRegistration() { TPicture::UnregisterFileFormat(L"png"); }
} PngRegistration;

} // namespace

TPNGGraphic::TPNGGraphic() = default;

// FPalette is a GDI object owned by this class; SetPalette and this destructor are where it is
// released.
TPNGGraphic::~TPNGGraphic()
{
    if (FPalette)
        DeleteObject(FPalette);
}

void TPNGGraphic::Progress(TProgressStage Stage, int Percent, const String& Msg)
{
    // A progress handler cancels the load by raising: the exception is the loader's caller's.
    THandlerEntry::Call(OnProgress, this, Stage, Percent, false, FProgressRect, Msg);
}

// Loops because a stream may hand over fewer bytes than asked for. A request is capped at 2^30
// bytes so that it fits the signed 32-bit count Read takes; a read of nothing before Count is
// reached raises EInvalidGraphic.
void TPNGGraphic::ReadExact(void* Buffer, uint32_t Count)
{
    auto* p = static_cast<uint8_t*>(Buffer);
    while (Count > 0) {
        int32_t n = FStream->Read(p, int32_t(std::min<uint32_t>(Count, 1u << 30)));
        if (n <= 0)
            throw EInvalidGraphic(UnexpectedEnd);
        p += n, Count -= uint32_t(n);
    }
}

bool TPNGGraphic::IsChunk(const char* Type) const
{
    return SameType(FHeader.ChunkType, Type);
}

// Reads length and type and leaves the stream at the chunk's data. The CRC is started here over
// the four type bytes, since the PNG checksum covers type and data but not the length;
// ReadChunkBody carries it on.
void TPNGGraphic::NextChunkHeader()
{
    uint8_t raw[8];
    ReadExact(raw, 8);
    FHeader.Length = PngBE32(raw);
    std::memcpy(FHeader.ChunkType, raw + 4, 4);
    // A length the rest of the stream cannot hold is damage, found before anything is allocated for it.
    int64_t left = FStream->GetSize() - FStream->GetPosition();
    // The 4 bytes added are the stored CRC: a chunk of 100 data bytes needs 104 more in the
    // stream. SkipChunk relies on this check to stay inside the stream.
    if (FHeader.Length > MaxChunkLength || int64_t(FHeader.Length) + 4 > left)
        throw EInvalidGraphic(UnexpectedEnd);
    FCurrentCRC = crc32(0, raw + 4, 4);
}

// Reads the data of the chunk named by FHeader and checks the CRC begun in NextChunkHeader. The
// buffer grows but does not shrink between chunks, so bytes past FHeader.Length may be left over
// from an earlier, longer chunk; readers have to go by the length and not by the buffer's size.
void TPNGGraphic::ReadChunkBody()
{
    if (FRawBuffer.size() < FHeader.Length)
        FRawBuffer.resize(FHeader.Length);
    if (FHeader.Length > 0)
        ReadExact(FRawBuffer.data(), FHeader.Length);
    FCurrentCRC = crc32(FCurrentCRC, FRawBuffer.data(), FHeader.Length);
    uint8_t stored[4];
    ReadExact(stored, 4);
    if (PngBE32(stored) != FCurrentCRC)
        throw EInvalidGraphic(CrcError);
}

// Steps over the data and the 4 CRC bytes without checking them, so damage inside a skipped chunk
// goes unnoticed.
void TPNGGraphic::SkipChunk()
{
    FStream->Seek(int64_t(FHeader.Length) + 4, soCurrent);
}

// Checks against the chunk's length, not the buffer's, because of leftover bytes. A field that
// does not fit yields 0: At = 0 in a 3-byte chunk gives 0.
uint32_t TPNGGraphic::ChunkDataBE32(size_t At) const
{
    return At + 4 <= FHeader.Length ? PngBE32(FRawBuffer.data() + At) : 0;
}

// Compares the signature and puts the position back, so the same stream can be loaded right after
// the test. A stream with 8 bytes or fewer left is refused unread, as it could hold nothing after
// the signature.
bool TPNGGraphic::CanLoad(TStream& Stream)
{
    int64_t pos = Stream.GetPosition();
    if (Stream.GetSize() - pos <= 8)
        return false;
    uint8_t head[8];
    bool ok = Stream.Read(head, 8) == 8 && std::memcmp(head, Signature, 8) == 0;
    Stream.SetPosition(pos);
    return ok;
}

bool TPNGGraphic::CanLoad(const String& FileName)
{
    try {
        TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
        return CanLoad(f);
    } catch (const EStreamError&) {
        return false;
    }
}

// Checks the signature, takes the picture's properties from IHDR and looks for a gamma value. Bad
// input gives false, since EInvalidGraphic from the chunk readers is caught here. The stream is
// left wherever the search stopped, so LoadFromStream sets the position itself before it decodes.
bool TPNGGraphic::ReadImageProperties(TStream& Stream, int)
{
    FStream = &Stream;
    FImageProperties = TImageProperties();
    FImageProperties.FileGamma = 1.0f;
    try {
        uint8_t head[8];
        if (Stream.Read(head, 8) != 8 || std::memcmp(head, Signature, 8) != 0)
            return false;
        NextChunkHeader();
        // IHDR has to come first and be exactly 13 bytes long: two 4-byte sizes and five single
        // bytes, which are read below without further length checks.
        if (!IsChunk("IHDR") || FHeader.Length != 13)
            return false;
        FImageProperties.Options |= ioBigEndian;
        ReadChunkBody();
        const uint8_t* d = FRawBuffer.data();
        auto& p = FImageProperties;
        p.Width = PngBE32(d);
        p.Height = PngBE32(d + 4);
        if (p.Width == 0 || p.Height == 0)
            return false;
        p.BitsPerSample = d[8];
        switch (d[9]) {
        case 0:
            p.ColorScheme = csG;
            break;
        case 2:
            p.ColorScheme = csRGB;
            break;
        case 3:
            p.ColorScheme = csIndexed;
            break;
        case 4:
            p.ColorScheme = csGA;
            break;
        case 6:
            p.ColorScheme = csRGBA;
            break;
        default:
            p.ColorScheme = csUnknown;
            break;
        }
        FColorType = d[9];
        p.SamplesPerPixel = p.ColorScheme == csRGB    ? 3
                            : p.ColorScheme == csRGBA ? 4
                            : p.ColorScheme == csGA   ? 2
                                                      : 1;
        p.BitsPerPixel = p.SamplesPerPixel * p.BitsPerSample;
        p.Compression = d[10] == 0 ? ctLZ77 : ctUnknown;
        p.FilterMode = d[11];
        p.Interlaced = d[12] != 0;
        p.HasAlpha = p.ColorScheme == csGA || p.ColorScheme == csRGBA || p.ColorScheme == csBGRA;
        // Walks the chunks up to gAMA or IEND, reading headers and skipping the data. A file
        // without gAMA that breaks off before IEND is therefore refused here, while one cut after
        // its gAMA chunk passes and fails later during decoding.
        for (;;) {
            NextChunkHeader();
            if (IsChunk("gAMA") && FHeader.Length >= 4) {
                ReadChunkBody();
                p.FileGamma = float(ChunkDataBE32(0)) / 100000.0f;
                return true;
            }
            if (IsChunk("IEND"))
                return true;
            SkipChunk();
        }
    } catch (const EInvalidGraphic&) {
        return false;
    }
}

// --- TPNGGraphic: loading
// -----------------------------------------------------------------------------------
int TPNGGraphic::ChooseColorConversion(int ColorType, int BitDepth)
{
    TColorManager& cm = FColorManager;
    auto setup = [&](TColorScheme From, TColorScheme To, int Samples, int TargetBits) {
        cm.SetSourceColorScheme(From);
        cm.SetTargetColorScheme(To);
        cm.SetSourceSamplesPerPixel(uint8_t(Samples));
        cm.SetTargetSamplesPerPixel(uint8_t(To == csIndexed || To == csG ? 1 : Samples));
        cm.SetSourceBitsPerSample(uint8_t(BitDepth));
        cm.SetTargetBitsPerSample(uint8_t(TargetBits));
    };
    auto greyPalette = [&] { SetPalette(cm.CreateGrayscalePalette(false)); };
    switch (ColorType) {
    case 0:
        if (BitDepth != 1 && BitDepth != 2 && BitDepth != 4 && BitDepth != 8 && BitDepth != 16)
            break;
        // There is no 2-bit bitmap format, so 2-bit samples are widened to 4 bits, and 16-bit
        // samples are cut to 8.
        setup(csG, csG, 1, BitDepth == 2 ? 4 : BitDepth == 16 ? 8 : BitDepth);
        SetPixelFormat(BitDepth == 1 ? pf1bit : BitDepth <= 4 ? pf4bit : pf8bit);
        greyPalette();
        return (BitDepth + 7) / 8;
    case 2:
        if (BitDepth != 8 && BitDepth != 16)
            break;
        setup(csRGB, csBGR, 3, 8);
        SetPixelFormat(pf24bit);
        return BitDepth * 3 / 8;
    case 3:
        if (BitDepth != 1 && BitDepth != 2 && BitDepth != 4 && BitDepth != 8)
            break;
        setup(csIndexed, csIndexed, 1, BitDepth == 2 ? 4 : BitDepth);
        SetPixelFormat(BitDepth == 1 ? pf1bit : BitDepth <= 4 ? pf4bit : pf8bit);
        return 1;
    case 4:
        if (BitDepth != 8 && BitDepth != 16)
            break;
        setup(csGA, csIndexed, 1, 8);
        cm.SetSourceSamplesPerPixel(1);
        SetPixelFormat(pf8bit);
        greyPalette();
        return BitDepth * 2 / 8;
    case 6:
        if (BitDepth != 8 && BitDepth != 16)
            break;
        setup(csRGBA, csBGRA, 4, 8);
        SetPixelFormat(pf32bit);
        return BitDepth * 4 / 8;
    default:
        break;
    }
    throw EInvalidGraphic(BadColorFormat);
}

// Takes ownership of the handle and deletes the one held before; nullptr just drops the old
// palette.
void TPNGGraphic::SetPalette(HPALETTE Palette)
{
    if (FPalette)
        DeleteObject(FPalette);
    FPalette = Palette;
}

// Copies the logical palette into the bitmap's own colour table, which a DIB draws with. It needs
// a bitmap with a size, so DecodeImageData calls it after SetSize; on an empty one it does
// nothing.
void TPNGGraphic::ApplyPalette()
{
    if (!FPalette || Empty())
        return;
    PALETTEENTRY entries[256];
    UINT n = GetPaletteEntries(FPalette, 0, 256, entries);
    RGBQUAD table[256];
    for (UINT i = 0; i < n; ++i)
        table[i] = RGBQUAD{entries[i].peBlue, entries[i].peGreen, entries[i].peRed, 0};
    if (n > 0)
        SetDIBColorTable(Canvas()->Handle(), 0, n, table);
}

void TPNGGraphic::ReadBackgroundChunk()
{
    const uint8_t* d = FRawBuffer.data();
    const size_t len = FHeader.Length;
    const int depth = FImageProperties.BitsPerSample;
    // PNG stores these samples in two bytes at any depth. With 16 bits the value is scaled down,
    // so 0x8000 becomes 32768 * 255 / 65535 = 127; otherwise the low byte holds it all. A sample
    // beyond the chunk's end counts as 0.
    auto sample = [&](size_t At) -> int {
        if (At + 2 > len)
            return 0;
        return depth == 16 ? BE16(d + At) * 255 / 65535 : d[At + 1];
    };
    switch (FColorType) {
    case 2:
    case 6:
        FBackgroundColor = TColor(sample(0) | (sample(2) << 8) | (sample(4) << 16));
        break;
    case 0:
    case 4: {
        int g = sample(0);
        if (depth == 2)
            g *= 5;
        FBackgroundColor = TColor(g | (g << 8) | (g << 16));
        break;
    }
    case 3:
        FBackgroundColor = len >= 1 ? TColor(d[0]) : 0;
        break;
    default:
        break;
    }
}

// For greys and RGB the chunk names one colour that is to be transparent; for indexed pictures it
// lists an alpha per palette entry. A 2-bit grey sample of 1 becomes 1 * 255 / 3 = 85 and is put
// in all three channels.
void TPNGGraphic::ReadTransparencyChunk()
{
    const uint8_t* d = FRawBuffer.data();
    const size_t len = FHeader.Length;
    const int depth = FImageProperties.BitsPerSample;
    auto sample = [&](size_t At) -> int {
        if (At + 2 > len)
            return 0;
        return depth == 16 ? BE16(d + At) * 255 / 65535 : d[At + 1];
    };
    switch (FColorType) {
    case 0: {
        int g = sample(0);
        // Low-depth greys take the colour their sample has in the grey palette.
        if (depth < 8)
            g = g * 255 / ((1 << depth) - 1);
        FTransparentColor = TColor(g | (g << 8) | (g << 16));
        break;
    }
    case 2:
        FTransparentColor = TColor(sample(0) | (sample(2) << 8) | (sample(4) << 16));
        break;
    case 3:
        // The list may be shorter than the palette: entries it does not reach stay at 255, opaque.
        // Anything past 256 entries is ignored, so the array cannot overflow.
        FTransparency.fill(255);
        std::copy_n(d, std::min<size_t>(len, 256), FTransparency.begin());
        break;
    default:
        break;
    }
}

void TPNGGraphic::LoadFromStream(TStream& Stream)
{
    // Empties the bitmap first, so a stream refused by the checks below leaves no earlier picture
    // behind.
    SetSize(0, 0);
    FBasePosition = Stream.GetPosition();
    if (!ReadImageProperties(Stream, 0))
        throw EInvalidGraphic(InvalidFormat);
    const auto& p = FImageProperties;
    // Memory decides, not shape: a picture 100,000 pixels wide and one high is a few hundred kilobytes.
    const uint64_t rawBytes = uint64_t(p.Height) * ((uint64_t(p.Width) * p.BitsPerPixel + 7) / 8 + 1);
    // A file can state any size, so the inflated size is also held against the bytes present and
    // the most they could unpack to. A tiny file that claims a huge picture is refused before a
    // bitmap is allocated. The limit on each side also keeps width * height * 4 below 2^64, so a
    // wrapped product cannot slip through.
    const uint64_t fileLeft = uint64_t(std::max<int64_t>(Stream.GetSize() - FBasePosition, 0));
    if (uint64_t(p.Width) * p.Height * 4 > MaxPngBitmapBytes || p.Width > uint32_t(INT32_MAX) ||
        p.Height > uint32_t(INT32_MAX) || rawBytes > fileLeft * MaxInflateRatio + 1024)
        throw EInvalidGraphic(TooLarge);
    Stream.SetPosition(FBasePosition + 8);
    FStream = &Stream;
    FProgressRect = TRect(0, 0, int(p.Width), 1);
    Progress(psStarting, 0, L"Preparing...");
    SetPalette(nullptr);
    FTransparency.fill(0);
    FBackgroundColor = 0xFFFFFF;
    FTransparentColor = clNone;
    // PNG stores 16-bit samples with the high byte first, the reverse of the order on Windows.
    FColorManager.SourceOptions = coNeedByteSwap;
    FImageDone = false;

    TLZ77Decoder decoder(Z_PARTIAL_FLUSH, false);
    // Declared after the decoder and so destroyed before it: FDecoder is cleared while the decoder
    // still exists, whether the load ends normally or by an exception.
    struct TCleanUp {
        TPNGGraphic& G;
        ~TCleanUp()
        {
            G.FDecoder = nullptr;
            G.FRawBuffer = std::vector<uint8_t>();
            G.Progress(psEnding, 100, String());
        }
    } cleanUp{*this};
    // Reads IHDR a second time, just to bring the stream to the chunk after it; its fields were
    // taken by ReadImageProperties.
    NextChunkHeader();
    ReadChunkBody();
    if (p.Compression != ctLZ77)
        throw EInvalidGraphic(NoLZ77);
    // Rejects a colour type or depth the format does not have before any chunk is acted on.
    ChooseColorConversion(FColorType, p.BitsPerSample);
    // Puts the format back after the trial call. DecodeImageData takes pfDevice as the sign that
    // no conversion has been chosen yet; for indexed pictures the PLTE chunk makes the choice
    // before that.
    SetPixelFormat(pfDevice);
    FDecoder = &decoder;
    decoder.DecodeInit();
    bool paletteSeen = false, headerPending = false;
    for (;;) {
        // DecodeImageData returns with the header of the following chunk already read. Reading
        // another here would take that chunk's data for a header.
        if (!headerPending)
            NextChunkHeader();
        headerPending = false;
        if (IsChunk("IDAT")) {
            // The first IDAT hands the whole unbroken run of them to DecodeImageData, so one that
            // turns up later was separated by another chunk, which the format forbids.
            if (FImageDone)
                throw EInvalidGraphic(ExtraData);
            if (FColorType == 3 && !paletteSeen)
                throw EInvalidGraphic(BadPalette);
            Progress(psEnding, 0, String());
            DecodeImageData();
            FImageDone = true;
            // The chunk after the image data is current now.
            headerPending = true;
            continue;
        } else if (IsChunk("PLTE")) {
            // Entries are 3 bytes each and at most 256, hence 768. Other colour types may carry a
            // palette as a suggestion; it is read and its CRC checked, but not used.
            if (FHeader.Length % 3 != 0 || FHeader.Length == 0 || FHeader.Length > 768 || FImageDone)
                throw EInvalidGraphic(BadPalette);
            ReadChunkBody();
            if (FColorType == 3) {
                FSourceBPP = ChooseColorConversion(FColorType, p.BitsPerSample);
                SetPalette(
                    FColorManager.CreateColorPalette({FRawBuffer.data()}, 0, FHeader.Length / 3, false));
                paletteSeen = true;
            }
            continue;
        } else if (IsChunk("gAMA") && !FImageDone) {
            ReadChunkBody();
            // The file holds the gamma times 100000, so 45455 stands for 0.45455.
            FColorManager.SetGamma(float(ChunkDataBE32(0)) / 100000.0f, 2.2f);
            FColorManager.TargetOptions |= coApplyGamma;
            FImageProperties.Options |= ioUseGamma;
            continue;
        } else if (IsChunk("bKGD") && !FImageDone) {
            ReadChunkBody();
            ReadBackgroundChunk();
            continue;
        } else if (IsChunk("tRNS") && !FImageDone) {
            ReadChunkBody();
            ReadTransparencyChunk();
            continue;
        }
        if (IsChunk("IEND"))
            break;
        // A capital first letter marks a chunk without which the picture cannot be shown properly,
        // so an unknown one ends the load; a small letter marks one that may be skipped.
        if (!(FHeader.ChunkType[0] & 0x20))
            throw EInvalidGraphic(CriticalChunk);
        SkipChunk();
    }
    if (!FImageDone)
        throw EInvalidGraphic(NoImageData);
    decoder.DecodeEnd();
}

// Fills exactly Count bytes, over as many IDAT chunks as that takes, since the format lets chunk
// borders fall anywhere, even inside a row. Input left over stays in FCurrentSource and FIDATSize
// for the next call.
void TPNGGraphic::InflateRow(uint8_t* Dest, int Count)
{
    uint8_t* out = Dest;
    uint8_t* const end = Dest + Count;
    while (out < end) {
        if (FIDATSize <= 0) {
            // The next IDAT chunk: the current header is an IDAT whose data are still unread.
            if (!IsChunk("IDAT"))
                throw EInvalidGraphic(TruncatedData);
            ReadChunkBody();
            FCurrentSource = FRawBuffer.data();
            // The size is kept apart because the next line overwrites FHeader. The buffered data
            // stay valid, as reading a header does not touch FRawBuffer.
            FIDATSize = int(FHeader.Length);
            NextChunkHeader();
            continue;
        }
        const uint8_t* before = FCurrentSource;
        FDecoder->Decode(FCurrentSource, out, FIDATSize, int(end - out));
        FIDATSize -= int(FCurrentSource - before);
        int r = FDecoder->ZLibResult();
        if (r == Z_STREAM_END) {
            // The stream may end here only with the row full and the chunk used up. If it ended
            // with rows still to come, a later call finds no IDAT and raises, or gets here again
            // with nothing written.
            if (out < end || FIDATSize > 0)
                throw EInvalidGraphic(ExtraData);
            return;
        }
        if (r != Z_OK)
            throw EInvalidGraphic(CompressionError);
    }
}

void TPNGGraphic::FinishImageData()
{
    // Every row is in: the zlib stream must end here, with no data past the picture's size.
    uint8_t spare[64];
    // The last row can be complete while the stream's closing checksum is still unread, perhaps in
    // another IDAT chunk. Decoding goes on into the spare buffer until zlib reports the end; a
    // single byte written there means more data than the picture holds.
    while (FDecoder->ZLibResult() != Z_STREAM_END) {
        if (FIDATSize <= 0) {
            if (!IsChunk("IDAT"))
                throw EInvalidGraphic(TruncatedData);
            ReadChunkBody();
            FCurrentSource = FRawBuffer.data();
            FIDATSize = int(FHeader.Length);
            NextChunkHeader();
            continue;
        }
        uint8_t* out = spare;
        const uint8_t* before = FCurrentSource;
        FDecoder->Decode(FCurrentSource, out, FIDATSize, sizeof(spare));
        FIDATSize -= int(FCurrentSource - before);
        if (out != spare)
            throw EInvalidGraphic(ExtraData);
        int r = FDecoder->ZLibResult();
        if (r != Z_OK && r != Z_STREAM_END)
            throw EInvalidGraphic(CompressionError);
    }
    if (FIDATSize > 0)
        throw EInvalidGraphic(ExtraData);
    // Any further IDAT chunks hold nothing the stream wants: they are read for their CRCs only.
    while (IsChunk("IDAT")) {
        ReadChunkBody();
        if (FHeader.Length > 0)
            throw EInvalidGraphic(ExtraData);
        NextChunkHeader();
    }
}

// Sizes the bitmap, paints the background and decodes the rows, either top to bottom or in the
// seven Adam7 passes. On return the zlib stream has ended and FHeader holds the first chunk after
// the IDAT run.
void TPNGGraphic::DecodeImageData()
{
    const auto& p = FImageProperties;
    Progress(psStarting, 0, L"Transfering...");
    if (PixelFormat() == pfDevice)
        FSourceBPP = ChooseColorConversion(FColorType, p.BitsPerSample);
    const int depth = p.BitsPerSample;
    const size_t bpp = size_t(FSourceBPP);
    // The number of samples per pixel; the depth is counted separately in the row size below.
    const size_t s = depth == 16 ? bpp / 2 : bpp;
    const uint32_t width = p.Width, height = p.Height;

    SetSize(int(width), int(height));
    ApplyPalette();
    {
        TCanvas* c = Canvas();
        c->Lock();
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(FBackgroundColor);
        c->FillRect(TRect(0, 0, int(width), int(height)));
        c->Unlock();
        // GDI may hold drawing calls back. The fill has to reach the bitmap before rows are
        // written straight into its memory, or it could land on top of them.
        GdiFlush();
    }
    if (FTransparentColor != clNone) {
        SetTransparentColor(FTransparentColor);
        SetTransparent(true);
    }
    // For 16-bit RGB ten pixels wide this is (160 + 7) / 8 * 3 = 60 bytes; for 1-bit pixels (10 +
    // 7) / 8 = 2, the last byte partly unused. The filter byte in front is not counted, hence the
    // + 1 at each use.
    const size_t rowBytes = (size_t(width) * size_t(depth) + 7) / 8 * s;
    // Padded for the pixel-wise filters' 4-byte loads at 3-byte pixels.
    std::vector<uint8_t> current(rowBytes + 16, 0), prior(rowBytes + 16, 0);
    FIDATSize = 0;
    FCurrentSource = nullptr;

    auto convert = [&](uint32_t Y, uint8_t Mask) {
        FColorManager.ConvertRow(current.data() + 1, ScanLine(int(Y)), width, Mask);
    };
    if (!p.Interlaced) {
        for (uint32_t y = 0; y < height; ++y) {
            InflateRow(current.data(), int(rowBytes + 1));
            UnfilterPngRow(current[0], current.data() + 1, rowBytes, bpp, prior.data() + 1);
            convert(y, 0xFF);
            FProgressRect.Offset(0, 1);
            if (height > 1 && (y & 63) == 0)
                Progress(psRunning, int(uint64_t(y) * 100 / height), String());
            // The row just unfiltered becomes the one above for the next filter. The first row is
            // filtered against the zeros the buffers start with.
            std::swap(current, prior);
        }
    } else {
        for (int pass = 0; pass < 7; ++pass) {
            const TPass& ps = Adam7[pass];
            // A pass without any column or row in a small picture has no bytes in the stream, not
            // even filter bytes, so it must not be read.
            if (uint32_t(ps.Col) >= width || uint32_t(ps.Row) >= height)
                continue;
            // Counts the columns of this pass, rounding up. At width 10 the fourth pass gives (10
            // + 4 - 2 - 1) / 4 = 2, columns 2 and 6.
            const uint64_t cols = (uint64_t(width) + ps.ColStep - ps.Col - 1) / ps.ColStep;
            const size_t passBytes = size_t((cols * depth + 7) / 8 * s);
            // Each pass is filtered as a picture of its own, so its first row must not see the
            // last row of the pass before.
            std::fill(prior.begin(), prior.end(), 0);
            for (uint32_t y = uint32_t(ps.Row); y < height; y += uint32_t(ps.RowStep)) {
                InflateRow(current.data(), int(passBytes + 1));
                UnfilterPngRow(current[0], current.data() + 1, passBytes, bpp, prior.data() + 1);
                convert(y, ps.Mask);
                if (pass == 6)
                    FProgressRect.Offset(0, 2);
                std::swap(current, prior);
            }
        }
    }
    FinishImageData();
}

// --- TPNGGraphic: drawing and copying
// -----------------------------------------------------------------------
void TPNGGraphic::Assign(TPersistent* Source)
{
    // Only another TPNGGraphic has these two members to give; the pixels come through
    // TBitmap::Assign whatever the source is.
    if (auto* png = dynamic_cast<TPNGGraphic*>(Source)) {
        FImageProperties = png->FImageProperties;
        Reflected = png->Reflected;
    }
    TBitmap::Assign(Source);
}

void TPNGGraphic::Draw(TCanvas* ACanvas, const TRect& Rect)
{
    if (PixelFormat() != pf32bit || Empty()) {
        TBitmap::Draw(ACanvas, Rect);
        return;
    }
    const int w = Rect.Width(), h = Rect.Height();
    if (w < 1 || h < 1)
        return;
    // The canvas content is copied to a 32-bit bitmap, blended with there and copied back. A
    // reflection takes half the height more: 40 rows become 60.
    auto temp = NewBitmap32(w, h + (Reflected ? h / 2 : 0));
    BitBlt(temp->Canvas()->Handle(), 0, 0, temp->Width(), temp->Height(), ACanvas->Handle(), Rect.left,
           Rect.top, SRCCOPY);
    GdiFlush();
    if (w == Width() && h == Height()) {
        DrawAlphaImage(TRect(0, 0, w, h), TRect(0, 0, w, h), temp.get(), Reflected, 0, NoTintColor, false,
                       EmptyCacheInfo, this);
    } else {
        // Colour and alpha are stretched apart: the alpha through an 8-bit copy with halftone.
        TBitmap colour;
        colour.SetPixelFormat(pf32bit);
        colour.SetSize(w, h);
        HDC cdc = colour.Canvas()->Handle();
        SetStretchBltMode(cdc, COLORONCOLOR);
        StretchBlt(cdc, 0, 0, w, h, Canvas()->Handle(), 0, 0, Width(), Height(), SRCCOPY);
        TBitmap alpha8;
        alpha8.SetPixelFormat(pf8bit);
        alpha8.SetSize(Width(), Height());
        // With a grey table where entry i is the grey i, the averaging done by the halftone
        // stretch works on the alpha values themselves.
        RGBQUAD greys[256];
        for (int i = 0; i < 256; ++i)
            greys[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
        SetDIBColorTable(alpha8.Canvas()->Handle(), 0, 256, greys);
        CopyChannel8(this, &alpha8, 3, true);
        TBitmap alphaSized;
        alphaSized.SetPixelFormat(pf8bit);
        alphaSized.SetSize(w, h);
        SetDIBColorTable(alphaSized.Canvas()->Handle(), 0, 256, greys);
        HDC adc = alphaSized.Canvas()->Handle();
        SetStretchBltMode(adc, HALFTONE);
        // Windows asks for the brush origin to be set again after HALFTONE is chosen, or the brush
        // may be misaligned.
        SetBrushOrgEx(adc, 0, 0, nullptr);
        StretchBlt(adc, 0, 0, w, h, alpha8.Canvas()->Handle(), 0, 0, Width(), Height(), SRCCOPY);
        GdiFlush();
        CopyChannel8(&colour, &alphaSized, 3, false);
        DrawAlphaImage(TRect(0, 0, w, h), TRect(0, 0, w, h), temp.get(), false, 0, NoTintColor, false,
                       EmptyCacheInfo, &colour);
    }
    BitBlt(ACanvas->Handle(), Rect.left, Rect.top, temp->Width(), temp->Height(), temp->Canvas()->Handle(), 0,
           0, SRCCOPY);
}

// --- helpers
// ------------------------------------------------------------------------------------------------
uint32_t PngPixel(TBitmap& Bmp, int X, int Y)
{
    const uint8_t* row = static_cast<const uint8_t*>(Bmp.ScanLine(Y));
    auto fromTable = [&](unsigned Index) {
        RGBQUAD q{};
        GetDIBColorTable(Bmp.Canvas()->Handle(), Index, 1, &q);
        return 0xFF000000u | (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
    };
    switch (Bmp.PixelFormat()) {
    case pf1bit:
        return fromTable((row[X / 8] >> (7 - X % 8)) & 1);
    case pf4bit:
        return fromTable((row[X / 2] >> (X % 2 ? 0 : 4)) & 0xF);
    case pf8bit:
        return fromTable(row[X]);
    case pf24bit: {
        const uint8_t* p = row + 3 * X;
        return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    case pf32bit:
        return reinterpret_cast<const uint32_t*>(row)[X];
    default:
        return 0;
    }
}

// Builds an icon that the caller has to release with DestroyIcon. Picture itself is changed to 32
// bits if it was not. When a mask is made, every pixel equal to the top-left one becomes
// transparent; otherwise the mask stays all zero and the picture's alpha decides.
HICON PngToIcon(TBitmap* Picture, bool ForceMask)
{
    if (!Picture || Picture->Empty())
        return nullptr;
    const int w = Picture->Width(), h = Picture->Height();
    TBitmap mask;
    if (Picture->PixelFormat() != pf32bit || ForceMask) {
        Picture->SetPixelFormat(pf32bit);
        mask.SetPixelFormat(pf1bit);
        mask.SetSize(w, h);
        TacRows pic(Picture);
        const uint32_t corner = pic.At(0, 0);
        for (int y = 0; y < h; ++y) {
            auto* m = static_cast<uint8_t*>(mask.ScanLine(y));
            for (int x = 0; x < w; ++x)
                if (pic.At(x, y) == corner)
                    m[x / 8] |= uint8_t(0x80 >> (x % 8));
                else
                    m[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
        }
    } else {
        mask.SetPixelFormat(pf1bit);
        mask.SetSize(w, h);
        for (int y = 0; y < h; ++y)
            std::memset(mask.ScanLine(y), 0, size_t(mask.BytesPerScanLine()));
    }
    // A bitmap still selected into a device context may not be usable elsewhere, so both contexts
    // are let go first. CreateIconIndirect copies the two bitmaps, so the local mask may be
    // destroyed afterwards.
    Picture->FreeContext();
    mask.FreeContext();
    ICONINFO info{TRUE, 0, 0, mask.Handle(), Picture->Handle()};
    return CreateIconIndirect(&info);
}

HICON PngToIconOnColor(TBitmap* Picture, TColor Color)
{
    if (!Picture || Picture->Empty())
        return nullptr;
    const int w = Picture->Width(), h = Picture->Height();
    auto colour = NewBitmap32(w, h);
    TacRows c(colour.get());
    const uint32_t fill = SwapRedBlue(uint32_t(ColorToRGB(Color)) & 0xFFFFFF);
    for (int y = 0; y < h; ++y)
        std::fill_n(c.Row(y), w, fill);
    if (Picture->PixelFormat() != pf32bit) {
        Picture->SetPixelFormat(pf32bit);
        TacRows pic(Picture);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t& px = pic.At(x, y);
                // Magenta stands for transparent in pictures without alpha: its alpha becomes 0,
                // and any other pixel turns opaque, so 0x00123456 becomes 0xFF123456. Picture
                // keeps this change.
                px = (px & 0x00FFFFFFu) == 0x00FF00FFu ? (px & 0x00FFFFFFu) : (px | 0xFF000000u);
            }
    }
    TacRows pic(Picture);
    TBitmap mask;
    mask.SetPixelFormat(pf1bit);
    mask.SetSize(w, h);
    // The mask follows the alpha, not a key colour: only pixels with alpha 0 get a set bit, which
    // is transparent in an icon, and partly transparent ones stay in the picture.
    for (int y = 0; y < h; ++y) {
        std::copy_n(pic.Row(y), w, c.Row(y));
        auto* m = static_cast<uint8_t*>(mask.ScanLine(y));
        for (int x = 0; x < w; ++x)
            if ((pic.At(x, y) >> 24) == 0)
                m[x / 8] |= uint8_t(0x80 >> (x % 8));
            else
                m[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
    }
    colour->FreeContext();
    mask.FreeContext();
    ICONINFO info{TRUE, 0, 0, mask.Handle(), colour->Handle()};
    return CreateIconIndirect(&info);
}

// Turns white with alpha 0 into plain zero, so that the white cannot show where colours are used
// without regard to alpha. Other colours under alpha 0 are left as they are, and a bitmap that
// cannot be attached is left unchanged without an error.
void ClearWhiteTransparentPixels(TBitmap* Bmp)
{
    TacFast32 f;
    try {
        if (!f.Attach(Bmp))
            return;
    } catch (const EAssertionFailed&) {
        return;
    }
    for (int y = 0; y < f.Height(); ++y) {
        uint32_t* row = f.Row(y);
        for (int x = 0; x < f.Width(); ++x)
            if (row[x] == 0x00FFFFFFu)
                row[x] = 0;
    }
}
