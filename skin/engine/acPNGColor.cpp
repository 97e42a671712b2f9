// acPNG: the row colour converter: schemes, sample depths, gamma tables and palettes.

#include <algorithm>
#include <cmath>

#include "skin/engine/acPNG.h"
#include "skin/engine/acPixels.h"

namespace {

const String BadDepth = L"Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
const String BadSamples = L"Sample count per pixel does not correspond to the given color scheme.";
const String NoMethod = L"Color conversion failed. Could not find a proper method.";
const String IndexedMix = L"Conversion between indexed and non-indexed pixel formats is not supported.";

// Gray, with or without alpha, counts as indexed here: its samples take the same palette-style row
// converters, so ChooseRowConversion pairs these sources with indexed or gray targets and refuses
// a mix with RGB-like schemes.
bool IsIndexedScheme(TColorScheme S)
{
    return S == csIndexed || S == csG || S == csGA;
}

bool HasAlphaScheme(TColorScheme S)
{
    return S == csGA || S == csRGBA || S == csBGRA;
}

// Exchanges the two bytes of a 16-bit sample, so 0x1234 becomes 0x3412.
inline uint16_t Swap16(uint16_t V)
{
    return uint16_t((V >> 8) | (V << 8));
}

// The mask repeats every eight pixels with pixel 0 in the top bit: 0x88 selects pixels 0, 4, 8, 12
// and so on.
inline bool Selected(uint8_t Mask, unsigned X)
{
    return (Mask >> (7 - (X & 7))) & 1;
}

// Rescales a sample between depths: value * target maximum div source maximum.
inline unsigned ScaleSample(unsigned V, unsigned FromBits, unsigned ToBits)
{
    // Both maxima are odd-sized ranges such as 3 or 15, so the ends map exactly: 2-bit 3 becomes
    // 4-bit 15, and 2-bit 2 becomes 2 * 15 / 3 = 10. The division truncates, and even 16-bit
    // operands keep the product within 32 bits.
    unsigned from = (1u << FromBits) - 1, to = (1u << ToBits) - 1;
    return from == to ? V : V * to / from;
}

// Reads 8- or 16-bit samples of interleaved or planar rows, one pixel at a time.
class TSampleReader {
public:
    // Depths above 8 bits take two bytes per sample. The plane pointers are copied into the
    // reader, so Next moves its own copies and the caller's vector stays as it was. Samples
    // matters for interleaved data, where it sets the distance between pixels.
    TSampleReader(const std::vector<const void*>& Source, int Bits, int Samples, bool Swap)
        : FBytes(Bits > 8 ? 2 : 1), FSamples(Samples), FSwap(Swap)
    {
        for (const void* p : Source)
            FPlanes.push_back(static_cast<const uint8_t*>(p));
    }
    // Sample S of the current pixel at its own depth.
    unsigned Get(int S) const
    {
        // With several planes the sample number picks the plane, held to the last one if there are
        // too few. With a single pointer it is an offset inside the current pixel, so sample 2 at
        // 16 bits starts 4 bytes in.
        const uint8_t* p = FPlanes.size() > 1 ? FPlanes[size_t(std::min<int>(S, int(FPlanes.size()) - 1))]
                                              : FPlanes[0] + S * FBytes;
        if (FBytes == 1)
            return *p;
        // The value is assembled low byte first, which needs no alignment of the row; big-endian
        // data then gets its bytes exchanged.
        uint16_t v = uint16_t(p[0] | (p[1] << 8));
        return FSwap ? Swap16(v) : v;
    }
    // Steps to the next source pixel. The row loops call this for selected pixels alone, which is
    // what lets a short, densely packed source row spread over a wider target row.
    void Next()
    {
        if (FPlanes.size() > 1)
            for (auto& p : FPlanes)
                p += FBytes;
        else
            FPlanes[0] += FBytes * FSamples;
    }

private:
    std::vector<const uint8_t*> FPlanes;
    int FBytes;
    int FSamples;
    bool FSwap;
};

} // namespace

// Fills the gamma tables from the default depths, so they are usable before any setter runs. The
// row converter itself is left to the first ConvertRow, since FChanged starts out true.
TColorManager::TColorManager()
{
    SetGamma(1.0f, 2.2f);
}

void TColorManager::Error(const String& Msg) const
{
    throw EColorConversionError(Msg);
}

// The check comes before any assignment, so a refused value leaves the settings untouched. The
// gamma tables depend on both depths and are rebuilt here, while the row converter is merely
// marked stale.
void TColorManager::SetSourceBitsPerSample(uint8_t Value)
{
    if (Value == 0 || Value > 16)
        Error(BadDepth);
    FChanged |= FSourceBPS != Value;
    FSourceBPS = Value;
    BuildGammaTables();
}

void TColorManager::SetTargetBitsPerSample(uint8_t Value)
{
    if (Value == 0 || Value > 16)
        Error(BadDepth);
    FChanged |= FTargetBPS != Value;
    FTargetBPS = Value;
    BuildGammaTables();
}

// Unlike the depth setters this needs no table rebuild, because the gamma curves do not depend on
// the sample count. The count must match the real row layout: MapRGB uses it as the step between
// interleaved pixels.
void TColorManager::SetSourceSamplesPerPixel(uint8_t Value)
{
    if (Value == 0 || Value > 4)
        Error(BadSamples);
    FChanged |= FSourceSPP != Value;
    FSourceSPP = Value;
}

void TColorManager::SetTargetSamplesPerPixel(uint8_t Value)
{
    if (Value == 0 || Value > 4)
        Error(BadSamples);
    FChanged |= FTargetSPP != Value;
    FTargetSPP = Value;
}

// Setting the same scheme again does not mark the converter stale; the |= keeps a mark left by an
// earlier setter that no row has consumed yet.
void TColorManager::SetSourceColorScheme(TColorScheme Value)
{
    FChanged |= FSourceScheme != Value;
    FSourceScheme = Value;
}

void TColorManager::SetTargetColorScheme(TColorScheme Value)
{
    FChanged |= FTargetScheme != Value;
    FTargetScheme = Value;
}

// Derives the bitmap format from sample count and depth alone, without looking at the scheme. One
// sample of 2 to 4 bits gives pf4bit, three samples of up to 5 bits give pf15bit, and combinations
// with no counterpart give pfCustom.
TPixelFormat TColorManager::GetPixelFormat(int Index) const
{
    int spp = Index == 0 ? FSourceSPP : FTargetSPP, bps = Index == 0 ? FSourceBPS : FTargetBPS;
    switch (spp) {
    case 1:
        if (bps == 1)
            return pf1bit;
        if (bps >= 2 && bps <= 4)
            return pf4bit;
        if (bps >= 8 && bps <= 16)
            return pf8bit;
        return pfCustom;
    case 3:
        return bps >= 1 && bps <= 5 ? pf15bit : pf24bit;
    case 4:
        return bps >= 8 ? pf32bit : pfCustom;
    default:
        return pfCustom;
    }
}

void TColorManager::SetGamma(float MainGamma, float DisplayGamma)
{
    // Zero or negative gammas fall back to the defaults, which keeps the division in
    // BuildGammaTables away from zero.
    FMainGamma = MainGamma > 0 ? MainGamma : 1.0f;
    FDisplayGamma = DisplayGamma > 0 ? DisplayGamma : 2.2f;
    BuildGammaTables();
}

void TColorManager::BuildGammaTables()
{
    // The exponent is the inverse of the combined gamma. With the defaults it is 1 / 2.2, so an
    // 8-bit 128 is brightened to about 186, while 0 and 255 stay where they are.
    const float exponent = 1.0f / (FMainGamma * FDisplayGamma);
    const int a = FSourceBPS < 8 ? (1 << std::min<int>(FTargetBPS, 8)) - 1 : 255;
    // The output range follows the target depth, so a 4-bit target gets table values from 0 to 15.
    const int b = FTargetBPS < 8 ? (1 << FTargetBPS) - 1 : 255;
    FGammaTable.fill(0);
    for (int i = 0; i <= a; ++i)
        FGammaTable[size_t(i)] =
            uint8_t(std::clamp(RoundEven(std::pow(float(i) / float(a), exponent) * float(b)), 0, 255));
    for (int i = 0; i < 256; ++i)
        FPaletteGamma[size_t(i)] =
            uint8_t(std::clamp(RoundEven(std::pow(float(i) / 255.0f, exponent) * 255.0f), 0, 255));
}

// Precomputes what each chroma value adds to red, green and blue, so MapYCC needs only lookups and
// additions. O1 is the neutral value of Cr and O2 that of Cb; at those values the contribution is
// zero.
void TColorManager::BuildYCbCrTables(int O1, int O2)
{
    const double kr = YCbCrCoefficients[0], kg = YCbCrCoefficients[1], kb = YCbCrCoefficients[2];
    // With the default coefficients these factors are 1.402 and 1.772. For Cr = 228 and a neutral
    // value of 128, red gains 140 and green loses 71.
    const double cr = 2 - 2 * kr, cb = 2 - 2 * kb;
    FCrToRedTable.resize(256), FCbToBlueTable.resize(256), FCrToGreenTable.resize(256),
        FCbToGreenTable.resize(256);
    for (int i = 0; i < 256; ++i) {
        FCrToRedTable[size_t(i)] = RoundEven(cr * (i - O1));
        FCbToBlueTable[size_t(i)] = RoundEven(cb * (i - O2));
        FCrToGreenTable[size_t(i)] = RoundEven(-(kr * cr / kg * (i - O1)));
        FCbToGreenTable[size_t(i)] = RoundEven(-(kb * cb / kg * (i - O2)));
    }
}

// Picks the row method for the current schemes and depths. Where no method fits, the pointer stays
// null and ConvertRow reports it. The stale mark is cleared first, so after a failure further rows
// keep raising NoMethod until a setting changes.
void TColorManager::ChooseRowConversion()
{
    FRowConversion = nullptr;
    FChanged = false;
    // The target side accepts csIndexed and csG but not csGA, so gray with alpha can be a source
    // and not a target.
    if (IsIndexedScheme(FSourceScheme) != (FTargetScheme == csIndexed || FTargetScheme == csG))
        Error(IndexedMix);
    // The alpha bits are derived from the schemes at this point; whatever a caller put into them
    // by hand is overwritten.
    SourceOptions = HasAlphaScheme(FSourceScheme) ? SourceOptions | coAlpha : SourceOptions & ~coAlpha;
    TargetOptions = HasAlphaScheme(FTargetScheme) ? TargetOptions | coAlpha : TargetOptions & ~coAlpha;
    const bool s16 = FSourceBPS == 16, t16 = FTargetBPS == 16;
    const bool toRGB = FTargetScheme == csRGB || FTargetScheme == csRGBA;
    const bool toBGR = FTargetScheme == csBGR || FTargetScheme == csBGRA;
    switch (FSourceScheme) {
    case csIndexed:
        FRowConversion = s16 && t16 ? &TColorManager::MapIndexed16To16
                         : s16      ? &TColorManager::MapIndexed16To8
                         : t16      ? &TColorManager::MapIndexed8To16
                                    : &TColorManager::MapIndexedRow;
        break;
    // Gray up to 8 bits on both sides shares the bit-packed index walk. Once 16 bits are involved,
    // both sides need at least 8 bits, so 4-bit gray to 16-bit finds no method.
    case csG:
        if (!s16 && !t16)
            FRowConversion = &TColorManager::MapIndexedRow;
        else if (FSourceBPS >= 8 && FTargetBPS >= 8)
            FRowConversion = &TColorManager::MapGrayRow;
        break;
    // The target has no place for alpha, so MapGrayRow keeps the gray sample and steps over the
    // alpha beside it.
    case csGA:
        if ((FSourceBPS == 8 || s16) && (FTargetBPS == 8 || t16))
            FRowConversion = &TColorManager::MapGrayRow;
        break;
    case csRGB:
    case csRGBA:
        FRowConversion = toRGB ? &TColorManager::MapRGBToRGB : toBGR ? &TColorManager::MapRGBToBGR : nullptr;
        break;
    case csBGR:
    case csBGRA:
        // Reading BGR as RGB and writing it reordered is the same walk with red and blue exchanged.
        FRowConversion = toBGR ? &TColorManager::MapRGBToRGB : toRGB ? &TColorManager::MapRGBToBGR : nullptr;
        break;
    case csCMYK:
        if (toRGB || toBGR)
            FRowConversion = &TColorManager::MapCMYK;
        break;
    case csCIELab:
        if (toRGB || toBGR)
            FRowConversion = &TColorManager::MapLab;
        break;
    case csYCbCr:
    case csPhotoYCC:
        // The tables are built when the method is chosen, not for each row. A new value in
        // YCbCrCoefficients therefore takes effect only after some setter has marked the converter
        // stale. The two schemes differ in their neutral chroma values.
        if (toRGB || toBGR) {
            if (FSourceScheme == csYCbCr)
                BuildYCbCrTables(128, 128);
            else
                BuildYCbCrTables(137, 156);
            FRowConversion = &TColorManager::MapYCC;
        }
        break;
    default:
        break;
    }
}

void TColorManager::ConvertRow(const std::vector<const void*>& Source, void* Target, unsigned Count,
                               uint8_t Mask)
{
    if (FChanged)
        ChooseRowConversion();
    // The row methods read Source[0] without checking, so an empty list has to be stopped here.
    if (!FRowConversion || Source.empty())
        Error(NoMethod);
    (this->*FRowConversion)(Source, Target, Count, Mask);
}

// Handles the RGB and BGR families in both directions; Swap exchanges the outer two samples while
// the middle one, green, keeps its place. Unselected pixels advance the target but not the source,
// and their old content survives.
void TColorManager::MapRGB(const std::vector<const void*>& Source, void* Target, unsigned Count, uint8_t Mask,
                           bool Swap)
{
    const bool swapIn = SourceOptions & coNeedByteSwap;
    TSampleReader in(Source, FSourceBPS, FSourceSPP, swapIn);
    const bool srcAlpha = SourceOptions & coAlpha, dstAlpha = TargetOptions & coAlpha;
    const int outSamples = dstAlpha ? 4 : 3, outBytes = FTargetBPS == 16 ? 2 : 1;
    auto* out = static_cast<uint8_t*>(Target);
    // From 16 to 16 bits the colour passes through without gamma. Other pairs go through an 8-bit
    // value, because the gamma table has 256 entries; a 16-bit target then gets that value times
    // 257, so 255 becomes 65535.
    auto colour = [&](unsigned V) -> unsigned {
        if (FSourceBPS == 16 && FTargetBPS == 16)
            return V;
        unsigned v8 = FSourceBPS == 16 ? V * 255 / 65535 : V;
        v8 = Gamma(uint8_t(v8));
        return FTargetBPS == 16 ? v8 * 65535 / 255 : v8;
    };
    auto put = [&](uint8_t* P, unsigned V) {
        if (outBytes == 1) {
            *P = uint8_t(V);
        } else {
            uint16_t w = swapIn ? Swap16(uint16_t(V)) : uint16_t(V);
            P[0] = uint8_t(w), P[1] = uint8_t(w >> 8);
        }
    };
    for (unsigned x = 0; x < Count; ++x, out += outSamples * outBytes) {
        if (!Selected(Mask, x))
            continue;
        unsigned c0 = colour(in.Get(0)), c1 = colour(in.Get(1)), c2 = colour(in.Get(2));
        put(out, Swap ? c2 : c0);
        put(out + outBytes, c1);
        put(out + 2 * outBytes, Swap ? c0 : c2);
        // Alpha is rescaled between depths but bypasses the gamma curve, since it is coverage and
        // not colour. If the source has no alpha, the target's alpha bytes are left as they were,
        // and a caller that needs them opaque must set them itself.
        if (srcAlpha && dstAlpha) {
            unsigned a = in.Get(3);
            if (FSourceBPS == 16 && FTargetBPS != 16)
                a = a * 255 / 65535;
            else if (FSourceBPS != 16 && FTargetBPS == 16)
                a = a * 65535 / 255;
            put(out + 3 * outBytes, a);
        }
        in.Next();
    }
}

// Converts gray where at least one side may be 16 bits. Going up multiplies by 257, so 200 becomes
// 51400; going down truncates. The reader steps two samples when the source carries alpha.
void TColorManager::MapGrayRow(const std::vector<const void*>& Source, void* Target, unsigned Count,
                               uint8_t Mask)
{
    TSampleReader in(Source, FSourceBPS, (SourceOptions & coAlpha) ? 2 : 1, SourceOptions & coNeedByteSwap);
    auto* out = static_cast<uint8_t*>(Target);
    const bool t16 = FTargetBPS == 16, s16 = FSourceBPS == 16;
    for (unsigned x = 0; x < Count; ++x, out += t16 ? 2 : 1) {
        if (!Selected(Mask, x))
            continue;
        unsigned v = in.Get(0);
        if (s16 && !t16)
            v = v * 255 / 65535;
        else if (!s16 && t16)
            v = v * 65535 / 255;
        if (t16)
            out[0] = uint8_t(v), out[1] = uint8_t(v >> 8);
        else
            out[0] = uint8_t(v);
        in.Next();
    }
}

// Walks packed samples of up to 8 bits, first pixel in the highest bits. The source position
// advances per selected pixel, the target position per pixel, so the two bit offsets must be kept
// apart.
void TColorManager::MapIndexedRow(const std::vector<const void*>& Source, void* Target, unsigned Count,
                                  uint8_t Mask)
{
    const auto* in = static_cast<const uint8_t*>(Source[0]);
    auto* out = static_cast<uint8_t*>(Target);
    const unsigned sb = FSourceBPS, tb = FTargetBPS;
    // Equal depths with every pixel selected need no unpacking. The byte count is rounded up: ten
    // 1-bit pixels copy 2 bytes, including the unused bits of the last one.
    if (sb == tb && Mask == 0xFF) {
        std::copy_n(in, (uint64_t(Count) * sb + 7) / 8, out);
        return;
    }
    uint64_t inBit = 0;
    for (unsigned x = 0; x < Count; ++x) {
        if (!Selected(Mask, x))
            continue;
        // For 2-bit samples at bit offset 4 the shift is 8 - 2 - 4 = 2, which brings the third
        // pixel of the byte down to the lowest bits.
        unsigned byte = in[inBit / 8], shift = 8 - sb - unsigned(inBit % 8);
        unsigned v = sb == 8 ? byte : (byte >> shift) & ((1u << sb) - 1);
        inBit += sb;
        // Palette indices are rescaled as well, not just gray levels. CreateColorPalette spreads
        // its entries by the inverse rule, so the two must change together: 2-bit index 2 is
        // stored as 10 in a 4-bit row, and palette entry 10 takes old entry 10 * 3 / 15 = 2.
        v = ScaleSample(v, sb, tb);
        uint64_t outBit = uint64_t(x) * tb;
        uint8_t& t = out[outBit / 8];
        if (tb == 8) {
            t = uint8_t(v);
        } else {
            // Only this pixel's bits are replaced. Its neighbours in the same byte may have been
            // written by an earlier call with another mask and must survive.
            unsigned tshift = 8 - tb - unsigned(outBit % 8), tmask = ((1u << tb) - 1) << tshift;
            t = uint8_t((t & ~tmask) | ((v << tshift) & tmask));
        }
    }
}

void TColorManager::MapIndexed16To16(const std::vector<const void*>& Source, void* Target, unsigned Count,
                                     uint8_t Mask)
{
    const auto* in = static_cast<const uint16_t*>(Source[0]);
    auto* out = static_cast<uint16_t*>(Target);
    const bool swap = SourceOptions & coNeedByteSwap;
    for (unsigned x = 0; x < Count; ++x)
        if (Selected(Mask, x)) {
            out[x] = swap ? Swap16(*in) : *in;
            ++in;
        }
}

void TColorManager::MapIndexed16To8(const std::vector<const void*>& Source, void* Target, unsigned Count,
                                    uint8_t Mask)
{
    const auto* in = static_cast<const uint8_t*>(Source[0]);
    auto* out = static_cast<uint8_t*>(Target);
    const bool swap = SourceOptions & coNeedByteSwap;
    const unsigned tb = FTargetBPS;
    for (unsigned x = 0; x < Count; ++x) {
        if (!Selected(Mask, x))
            continue;
        uint16_t raw = uint16_t(in[0] | (in[1] << 8));
        in += 2;
        // Scales the full 16-bit range to the target's, truncating: 32768 becomes 127 at 8 bits.
        // The product stays far below the 32-bit limit.
        unsigned v = unsigned(swap ? Swap16(raw) : raw) * ((1u << tb) - 1) / 65535;
        uint64_t outBit = uint64_t(x) * tb;
        uint8_t& t = out[outBit / 8];
        unsigned tshift = 8 - tb - unsigned(outBit % 8), tmask = ((1u << tb) - 1) << tshift;
        t = uint8_t((t & ~tmask) | ((v << tshift) & tmask));
    }
}

void TColorManager::MapIndexed8To16(const std::vector<const void*>& Source, void* Target, unsigned Count,
                                    uint8_t Mask)
{
    const auto* in = static_cast<const uint8_t*>(Source[0]);
    auto* out = static_cast<uint8_t*>(Target);
    const bool swap = SourceOptions & coNeedByteSwap;
    const unsigned sb = FSourceBPS;
    uint64_t inBit = 0;
    for (unsigned x = 0; x < Count; ++x) {
        if (!Selected(Mask, x))
            continue;
        unsigned byte = in[inBit / 8], shift = 8 - sb - unsigned(inBit % 8);
        unsigned v = sb == 8 ? byte : (byte >> shift) & ((1u << sb) - 1);
        inBit += sb;
        // Spreads the source range over 16 bits, so the 4-bit value 10 becomes 10 * 65535 / 15 =
        // 43690.
        uint16_t w = uint16_t(v * 65535 / ((1u << sb) - 1));
        if (swap)
            w = Swap16(w);
        out[2 * x] = uint8_t(w), out[2 * x + 1] = uint8_t(w >> 8);
    }
}

// Advances Target past the pixel it writes, so callers add their own step for skipped pixels only.
// Values are clamped here, which lets the colour formulas overshoot 0 to 255 freely.
void TColorManager::PutColour(uint8_t*& Target, int R, int G, int B) const
{
    const bool bgr = FTargetScheme == csBGR || FTargetScheme == csBGRA;
    const int first = bgr ? B : R, last = bgr ? R : B;
    const int values[3] = {first, G, last};
    for (int v : values) {
        v = std::clamp(v, 0, 255);
        if (FTargetBPS == 16) {
            unsigned w = unsigned(v) * 65535 / 255;
            Target[0] = uint8_t(w), Target[1] = uint8_t(w >> 8);
            Target += 2;
        } else {
            *Target++ = uint8_t(v);
        }
    }
    // The alpha slot is stepped over without being written, to stay aligned with the next pixel.
    if (TargetOptions & coAlpha)
        Target += FTargetBPS == 16 ? 2 : 1;
}

// Expects 8-bit samples in the order cyan, magenta, yellow, black, interleaved or one plane each.
void TColorManager::MapCMYK(const std::vector<const void*>& Source, void* Target, unsigned Count,
                            uint8_t Mask)
{
    TSampleReader in(Source, 8, 4, false);
    auto* out = static_cast<uint8_t*>(Target);
    const int step = (FTargetBPS == 16 ? 2 : 1) * ((TargetOptions & coAlpha) ? 4 : 3);
    for (unsigned x = 0; x < Count; ++x) {
        if (!Selected(Mask, x)) {
            out += step;
            continue;
        }
        int k = int(in.Get(3));
        // This is (255 - C) * (255 - k) / 255 multiplied out. No ink gives 255, full ink or full
        // black gives 0, and C = 100 with k = 50 gives 19 - 100 - 50 + 255 = 124.
        auto ch = [k](int C) { return C * k / 255 - C - k + 255; };
        PutColour(out, ch(int(in.Get(0))), ch(int(in.Get(1))), ch(int(in.Get(2))));
        in.Next();
    }
}

// Goes from 8-bit Lab through XYZ relative to the white point to RGB. Lightness 100 with zero
// chroma gives X = Y = Z = 1 and comes out as 255 in all three colours.
void TColorManager::MapLab(const std::vector<const void*>& Source, void* Target, unsigned Count, uint8_t Mask)
{
    TSampleReader in(Source, 8, 3, false);
    auto* out = static_cast<uint8_t*>(Target);
    const int step = (FTargetBPS == 16 ? 2 : 1) * ((TargetOptions & coAlpha) ? 4 : 3);
    for (unsigned x = 0; x < Count; ++x) {
        if (!Selected(Mask, x)) {
            out += step;
            continue;
        }
        double l = in.Get(0);
        // The formulas below want lightness from 0 to 100; a source that uses the whole byte is
        // brought down, 255 becoming 100.
        if (SourceOptions & coLabByteRange)
            l /= 2.55;
        double a, b;
        // Chroma arrives either biased by 128 or as a signed byte. Taking one for the other would
        // turn neutral gray into a strong tint.
        if (SourceOptions & coLabChromaOffset)
            a = double(in.Get(1)) - 128, b = double(in.Get(2)) - 128;
        else
            a = int8_t(in.Get(1)), b = int8_t(in.Get(2));
        double X, Y, Z;
        // Near black the cube law is replaced by a straight line. The two meet at this limit, both
        // giving Y of about 0.00886, so there is no visible step between dark shades.
        if (l < 7.9996) {
            Y = l / 903.3, X = Y + a / 3893.5, Z = Y - b / 1557.4;
        } else {
            double y = (l + 16) / 116;
            X = std::pow(y + a / 500, 3), Z = std::pow(y - b / 200, 3), Y = y * y * y;
        }
        double blue = 0.099 * X - 0.198 * Y + 1.099 * Z, green = -0.952 * X + 1.893 * Y + 0.059 * Z,
               red = 2.998 * X - 1.458 * Y - 0.541 * Z;
        PutColour(out, RoundEven(red * 255), RoundEven(green * 255), RoundEven(blue * 255));
        in.Next();
    }
}

// Adds the table entries for this pixel's chroma to its luma. It relies on ChooseRowConversion
// having built the tables; sums outside the byte range are clamped by PutColour.
void TColorManager::MapYCC(const std::vector<const void*>& Source, void* Target, unsigned Count, uint8_t Mask)
{
    TSampleReader in(Source, 8, 3, false);
    auto* out = static_cast<uint8_t*>(Target);
    const int step = (FTargetBPS == 16 ? 2 : 1) * ((TargetOptions & coAlpha) ? 4 : 3);
    for (unsigned x = 0; x < Count; ++x) {
        if (!Selected(Mask, x)) {
            out += step;
            continue;
        }
        int y = int(in.Get(0));
        size_t cb = in.Get(1), cr = in.Get(2);
        PutColour(out, y + FCrToRedTable[cr], y + FCbToGreenTable[cb] + FCrToGreenTable[cr],
                  y + FCbToBlueTable[cb]);
        in.Next();
    }
}

namespace {
HPALETTE MakePalette(const std::vector<PALETTEENTRY>& Entries)
{
    // LOGPALETTE already contains one entry, so the buffer has room to spare, and an empty list
    // still gets a valid structure.
    std::vector<uint8_t> buf(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * std::max<size_t>(Entries.size(), 1));
    auto* lp = reinterpret_cast<LOGPALETTE*>(buf.data());
    // GDI expects this version number in every logical palette.
    lp->palVersion = 0x300;
    lp->palNumEntries = WORD(Entries.size());
    std::copy(Entries.begin(), Entries.end(), lp->palPalEntry);
    return CreatePalette(lp);
}
} // namespace

// Builds evenly spaced grays for the target depth, capped at 256 entries: 4 bits give 16 entries
// in steps of 17, from 0 to 255 before gamma.
HPALETTE TColorManager::CreateGrayscalePalette(bool MinimumIsWhite)
{
    const int bits = std::min(FTargetBPS * FTargetSPP, 8);
    const int n = 1 << bits, step = n > 1 ? 255 / (n - 1) : 255;
    std::vector<PALETTEENTRY> entries(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        uint8_t g = PaletteGamma(uint8_t(i * step));
        // For MinimumIsWhite the ramp is stored backwards, so index 0 gets the brightest gray.
        entries[size_t(MinimumIsWhite ? n - 1 - i : i)] = PALETTEENTRY{g, g, g, 0};
    }
    return MakePalette(entries);
}

HPALETTE TColorManager::CreateColorPalette(const std::vector<const void*>& Data, int DataFormat,
                                           unsigned ColorCount, bool BlueFirst)
{
    // Colours beyond 256 are ignored. The caller must supply data for every colour it counts, as
    // the lengths of the buffers are not known here.
    const unsigned count = std::min(ColorCount, 256u);
    std::vector<PALETTEENTRY> entries(count, PALETTEENTRY{0, 0, 0, 0});
    const bool swap = SourceOptions & coNeedByteSwap;
    auto at8 = [&](int Plane, unsigned Index) {
        return static_cast<const uint8_t*>(Data[size_t(Plane)])[Index];
    };
    auto at16 = [&](int Plane, unsigned Index) {
        const auto* p = static_cast<const uint8_t*>(Data[size_t(Plane)]) + 2 * Index;
        uint16_t v = uint16_t(p[0] | (p[1] << 8));
        // Palette entries hold 8 bits per colour, so 16-bit samples are scaled down after any byte
        // swap.
        return uint8_t((swap ? Swap16(v) : v) * 255u / 65535u);
    };
    for (unsigned i = 0; i < count && !Data.empty(); ++i) {
        uint8_t c[3] = {0, 0, 0};
        switch (DataFormat) {
        case 0:
        case 1: {
            unsigned stride = DataFormat == 0 ? 3 : 4;
            for (int k = 0; k < 3; ++k)
                c[k] = at8(0, i * stride + unsigned(k));
            if (BlueFirst)
                std::swap(c[0], c[2]);
            break;
        }
        case 2:
        case 3:
            // Planar data needs all three planes, otherwise the entries stay black. BlueFirst has
            // no effect here; the order of the planes decides.
            if (Data.size() >= 3)
                for (int k = 0; k < 3; ++k)
                    c[k] = at8(k, i);
            break;
        case 4:
        case 5: {
            unsigned stride = DataFormat == 4 ? 3 : 4;
            for (int k = 0; k < 3; ++k)
                c[k] = at16(0, i * stride + unsigned(k));
            if (BlueFirst)
                std::swap(c[0], c[2]);
            break;
        }
        case 6:
        case 7:
            if (Data.size() >= 3)
                for (int k = 0; k < 3; ++k)
                    c[k] = at16(k, i);
            break;
        default:
            break;
        }
        entries[i] = PALETTEENTRY{PaletteGamma(c[0]), PaletteGamma(c[1]), PaletteGamma(c[2]), 0};
    }
    const unsigned sourceColours = 1u << std::min<int>(FSourceBPS, 16),
                   targetColours = 1u << std::min<int>(FTargetBPS, 16);
    if (FTargetBPS <= 8 && sourceColours != targetColours) {
        // Spread the colours to the target depth: entry j takes old entry j * (2^s - 1) div (2^t - 1).
        std::vector<PALETTEENTRY> old = entries;
        // A file may give fewer colours than its depth allows. The missing ones are filled in as
        // black, so that lookups by the full source range find an entry.
        old.resize(std::max<size_t>(old.size(), sourceColours > 256 ? 256 : sourceColours),
                   PALETTEENTRY{0, 0, 0, 0});
        entries.assign(targetColours, PALETTEENTRY{0, 0, 0, 0});
        for (unsigned j = 0; j < targetColours; ++j) {
            unsigned from = unsigned(uint64_t(j) * (sourceColours - 1) / (targetColours - 1));
            if (from < old.size())
                entries[j] = old[from];
        }
    }
    return MakePalette(entries);
}
