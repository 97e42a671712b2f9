#pragma once
// acPNG: the skin engine's own PNG decoder (TPNGGraphic, a bitmap that loads PNG streams), the row colour
// converter it uses (TColorManager: colour schemes, sample depths, gamma, palettes), the thin inflater
// over zlib (TLZ77Decoder), and the PNG-to-icon helpers of the image lists. Every size read from a file
// is bounded before anything is allocated, and damaged data is an error, never a partial picture.

#include <windows.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "framework/Graphics.h"
#include "skin/engine/acZLibEx.h"

ZV_DECLARE_EXCEPTION(EColorConversionError, Exception)
ZV_DECLARE_EXCEPTION(EGraphicCompression, Exception)

// --- colour conversion
// --------------------------------------------------------------------------------------
enum TColorScheme {
    csUnknown,
    csIndexed,
    csG,
    csGA,
    csRGB,
    csRGBA,
    csBGR,
    csBGRA,
    csCMY,
    csCMYK,
    csCIELab,
    csYCbCr,
    csPhotoYCC
};

enum TConvertOption : unsigned {
    coAlpha = 1u << 0,
    coApplyGamma = 1u << 1,
    coNeedByteSwap = 1u << 2,
    coLabByteRange = 1u << 3,
    coLabChromaOffset = 1u << 4,
};
using TConvertOptions = unsigned;

// Turns one row of decoded samples into one scan line of a bitmap. Settings may change between rows; the
// converter is chosen again on the next row after a change.
class TColorManager {
public:
    TColorManager();

    // Source is one pointer for interleaved samples or one per plane. Count target pixels are walked;
    // pixel x is written (from the next source pixel) when bit 7 - (x mod 8) of Mask is set.
    void ConvertRow(const std::vector<const void*>& Source, void* Target, unsigned Count, uint8_t Mask);
    void ConvertRow(const void* Source, void* Target, unsigned Count, uint8_t Mask)
    {
        ConvertRow(std::vector<const void*>{Source}, Target, Count, Mask);
    }
    // Index 0 the source, 1 the target.
    TPixelFormat GetPixelFormat(int Index) const;
    void SetGamma(float MainGamma, float DisplayGamma);
    // The caller owns the palettes.
    HPALETTE CreateGrayscalePalette(bool MinimumIsWhite);
    // DataFormat: 0 8-bit triples, 1 8-bit quadruples, 2/3 three 8-bit planes, 4 16-bit triples, 5 16-bit
    // quadruples, 6/7 three 16-bit planes.
    HPALETTE CreateColorPalette(const std::vector<const void*>& Data, int DataFormat, unsigned ColorCount,
                                bool BlueFirst);
    [[noreturn]] void Error(const String& Msg) const;

    uint8_t SourceBitsPerSample() const { return FSourceBPS; }
    void SetSourceBitsPerSample(uint8_t Value);
    uint8_t TargetBitsPerSample() const { return FTargetBPS; }
    void SetTargetBitsPerSample(uint8_t Value);
    uint8_t SourceSamplesPerPixel() const { return FSourceSPP; }
    void SetSourceSamplesPerPixel(uint8_t Value);
    uint8_t TargetSamplesPerPixel() const { return FTargetSPP; }
    void SetTargetSamplesPerPixel(uint8_t Value);
    TColorScheme SourceColorScheme() const { return FSourceScheme; }
    void SetSourceColorScheme(TColorScheme Value);
    TColorScheme TargetColorScheme() const { return FTargetScheme; }
    void SetTargetColorScheme(TColorScheme Value);
    TPixelFormat SourcePixelFormat() const { return GetPixelFormat(0); }
    TPixelFormat TargetPixelFormat() const { return GetPixelFormat(1); }
    TConvertOptions SourceOptions = 0;
    TConvertOptions TargetOptions = 0;
    const std::array<uint8_t, 256>& GammaTable() const { return FGammaTable; }
    float YCbCrCoefficients[3] = {0.299f, 0.587f, 0.114f};
    uint8_t HSubsampling = 1;
    uint8_t VSubSampling = 1;

private:
    using TConversion = void (TColorManager::*)(const std::vector<const void*>&, void*, unsigned, uint8_t);
    void ChooseRowConversion();
    void BuildGammaTables();
    void BuildYCbCrTables(int O1, int O2);
    uint8_t Gamma(uint8_t V) const { return (TargetOptions & coApplyGamma) ? FGammaTable[V] : V; }
    uint8_t PaletteGamma(uint8_t V) const { return (TargetOptions & coApplyGamma) ? FPaletteGamma[V] : V; }
    void MapRGB(const std::vector<const void*>& Source, void* Target, unsigned Count, uint8_t Mask,
                bool Swap);
    void MapRGBToBGR(const std::vector<const void*>& S, void* T, unsigned C, uint8_t M)
    {
        MapRGB(S, T, C, M, true);
    }
    void MapRGBToRGB(const std::vector<const void*>& S, void* T, unsigned C, uint8_t M)
    {
        MapRGB(S, T, C, M, false);
    }
    void MapGrayRow(const std::vector<const void*>& Source, void* Target, unsigned Count, uint8_t Mask);
    void MapIndexedRow(const std::vector<const void*>& Source, void* Target, unsigned Count, uint8_t Mask);
    void MapIndexed16To16(const std::vector<const void*>& Source, void* Target, unsigned Count, uint8_t Mask);
    void MapIndexed16To8(const std::vector<const void*>& Source, void* Target, unsigned Count, uint8_t Mask);
    void MapIndexed8To16(const std::vector<const void*>& Source, void* Target, unsigned Count, uint8_t Mask);
    void MapCMYK(const std::vector<const void*>& Source, void* Target, unsigned Count, uint8_t Mask);
    void MapLab(const std::vector<const void*>& Source, void* Target, unsigned Count, uint8_t Mask);
    void MapYCC(const std::vector<const void*>& Source, void* Target, unsigned Count, uint8_t Mask);
    // Writes one 8-bit colour (red, green, blue) to the target pixel in the target's order and depth.
    void PutColour(uint8_t*& Target, int R, int G, int B) const;

    bool FChanged = true;
    uint8_t FSourceBPS = 8, FTargetBPS = 8, FSourceSPP = 3, FTargetSPP = 3;
    float FMainGamma = 1.0f, FDisplayGamma = 2.2f;
    std::array<uint8_t, 256> FGammaTable{};
    // The same curve over the full 8-bit range: palettes hold 8-bit colours whatever the sample depth.
    std::array<uint8_t, 256> FPaletteGamma{};
    std::vector<int> FCrToRedTable, FCbToBlueTable, FCrToGreenTable, FCbToGreenTable;
    TColorScheme FSourceScheme = csRGB, FTargetScheme = csBGR;
    TConversion FRowConversion = nullptr;
};

// --- inflating
// ----------------------------------------------------------------------------------------------
class TLZ77Decoder {
public:
    TLZ77Decoder(int FlushMode, bool AutoReset);
    ~TLZ77Decoder();
    TLZ77Decoder(const TLZ77Decoder&) = delete;
    TLZ77Decoder& operator=(const TLZ77Decoder&) = delete;
    void DecodeInit();
    // Inflates from Source into Dest; both pointers are moved past what was used. Does nothing once the
    // stream ended or failed (ZLibResult not 0).
    void Decode(const uint8_t*& Source, uint8_t*& Dest, int PackedSize, int UnpackedSize);
    void DecodeEnd();
    void Encode() {}
    int ZLibResult() const { return FZLibResult; }
    unsigned AvailableInput() const { return FStream.avail_in; }
    unsigned AvailableOutput() const { return FStream.avail_out; }

private:
    TZStreamRec FStream{};
    int FZLibResult = 0;
    int FFlushMode;
    bool FAutoReset;
    bool FInitialized = false;
};

// --- the picture
// --------------------------------------------------------------------------------------------
enum TImageOption : unsigned { ioBigEndian = 1u << 0, ioUseGamma = 1u << 1 };
enum TCompressionType { ctUnknown, ctLZ77 };

struct TImageProperties {
    unsigned Options = 0;
    uint32_t Width = 0;
    uint32_t Height = 0;
    TColorScheme ColorScheme = csUnknown;
    int BitsPerSample = 0;
    int SamplesPerPixel = 0;
    int BitsPerPixel = 0;
    TCompressionType Compression = ctUnknown;
    float FileGamma = 1.0f;
    bool Interlaced = false;
    bool HasAlpha = false;
    uint8_t FilterMode = 0;
};

struct TPNGChunkHeader {
    uint32_t Length = 0;
    char ChunkType[4] = {};
};

enum TProgressStage { psStarting, psRunning, psEnding };
using TProgressEvent = TFrameworkEvent<void(TObject* Sender, TProgressStage Stage, int PercentDone,
                                            bool RedrawNow, const TRect& R, const String& Msg)>;

// What a picture may cost, whatever its shape: its 32-bit bitmap at most this many bytes, far above any
// skin picture, so a damaged header cannot make the decoder ask for gigabytes.
constexpr uint64_t MaxPngBitmapBytes = 256ull << 20;
// Deflate turns one byte into at most 1032: a picture whose rows need more than that many times the bytes
// left in its file cannot be complete, and is refused before its bitmap is made.
constexpr uint64_t MaxInflateRatio = 1032;

class TPNGGraphic : public TBitmap {
public:
    TPNGGraphic();
    ~TPNGGraphic() override;

    void Assign(TPersistent* Source) override;
    // 32-bit pictures are blended by their alpha (with a reflection below when Reflected).
    void Draw(TCanvas* Canvas, const TRect& Rect) override;
    void LoadFromStream(TStream& Stream) override;
    static bool CanLoad(const String& FileName);
    static bool CanLoad(TStream& Stream);
    // Reads the header (and a gAMA chunk before the image data); the stream is left where it stopped.
    bool ReadImageProperties(TStream& Stream, int ImageIndex);

    const TImageProperties& ImageProperties() const { return FImageProperties; }
    TColorManager* ColorManager() { return &FColorManager; }
    const std::array<uint8_t, 256>& Transparency() const { return FTransparency; }
    TColor BackgroundColor() const { return FBackgroundColor; }
    TColor PngTransparentColor() const { return FTransparentColor; }
    // The palette handed to the bitmap (owned by the picture), null for RGB pictures.
    HPALETTE Palette() const { return FPalette; }
    bool Reflected = false;
    TProgressEvent OnProgress;

protected:
    String ClassNameForErrors() const override { return L"TPNGGraphic"; }

private:
    void Progress(TProgressStage Stage, int Percent, const String& Msg);
    void NextChunkHeader();
    void ReadChunkBody();
    void SkipChunk();
    void ReadExact(void* Buffer, uint32_t Count);
    bool IsChunk(const char* Type) const;
    int ChooseColorConversion(int ColorType, int BitDepth);
    void SetPalette(HPALETTE Palette);
    void ApplyPalette();
    void DecodeImageData();
    void InflateRow(uint8_t* Dest, int Count);
    void FinishImageData();
    void ReadBackgroundChunk();
    void ReadTransparencyChunk();
    uint32_t ChunkDataBE32(size_t At) const;

    TColorManager FColorManager;
    TRect FProgressRect;
    int64_t FBasePosition = 0;
    TStream* FStream = nullptr;
    TImageProperties FImageProperties;
    TLZ77Decoder* FDecoder = nullptr;
    int FIDATSize = 0;
    std::vector<uint8_t> FRawBuffer;
    const uint8_t* FCurrentSource = nullptr;
    TPNGChunkHeader FHeader;
    uint32_t FCurrentCRC = 0;
    int FSourceBPP = 0;
    HPALETTE FPalette = nullptr;
    std::array<uint8_t, 256> FTransparency{};
    TColor FTransparentColor = clNone;
    TColor FBackgroundColor = 0xFFFFFF;
    int FColorType = 0;
    bool FImageDone = false;
};

// Resolves a pixel of any format of a loaded picture to 0xAARRGGBB (palette pictures through their colour
// table, alpha 255 where the picture has none).
uint32_t PngPixel(TBitmap& Bmp, int X, int Y);

HICON PngToIcon(TBitmap* Picture, bool ForceMask);
HICON PngToIconOnColor(TBitmap* Picture, TColor Color);
void ClearWhiteTransparentPixels(TBitmap* Bmp);
