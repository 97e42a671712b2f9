#pragma once
// Compressed pictures decoded through the system's imaging component (WIC) into 32 bits per pixel, rows
// top-down, blue-green-red-alpha with straight (not premultiplied) alpha, so callers can read each
// pixel's alpha. Drawing blends by that alpha.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/Graphics.h"

// The pixels of a picture, shared by its copies until one of them writes: a program shows the same
// picture in many places, and each copy of a decoded picture would otherwise hold all of it again.
class TPixelBuffer {
public:
    TPixelBuffer& operator=(std::vector<uint32_t>&& Pixels)
    {
        FData = std::make_shared<std::vector<uint32_t>>(std::move(Pixels));
        return *this;
    }
    void assign(size_t Count, uint32_t Value) { *this = std::vector<uint32_t>(Count, Value); }
    const uint32_t* data() const { return FData ? FData->data() : nullptr; }
    size_t size() const { return FData ? FData->size() : 0; }
    const uint32_t* begin() const { return data(); }
    const uint32_t* end() const { return data() + size(); }
    const uint32_t& operator[](size_t Index) const { return (*FData)[Index]; }
    // The pixels without a hold on them, for a cache that must not keep a picture alive.
    std::weak_ptr<std::vector<uint32_t>> Watch() const { return FData; }
    // Shares the watched pixels, if anything still holds them and they are Count; false, and nothing
    // changed, otherwise.
    bool Adopt(const std::weak_ptr<std::vector<uint32_t>>& Watched, size_t Count)
    {
        auto pixels = Watched.lock();
        if (!pixels || pixels->size() != Count)
            return false;
        FData = std::move(pixels);
        return true;
    }
    // The pixels made this copy's own, for writing.
    uint32_t* Writable()
    {
        if (FData && FData.use_count() > 1)
            FData = std::make_shared<std::vector<uint32_t>>(*FData);
        return FData ? FData->data() : nullptr;
    }

private:
    std::shared_ptr<std::vector<uint32_t>> FData;
};

// The common body of the PNG and JPEG pictures.
class TWICGraphic : public TGraphic {
public:
    void Assign(TPersistent* Source) override;
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void SetWidth(int Value) override { SetSize(Value, FHeight); }
    void SetHeight(int Value) override { SetSize(FWidth, Value); }
    // A new picture of that size, every pixel transparent black; the old picture is dropped.
    void SetSize(int AWidth, int AHeight);
    bool Empty() const override { return FWidth == 0 || FHeight == 0; }

    // Decodes any format the system knows; raises EInvalidGraphic on data it cannot decode.
    void LoadFromStream(TStream& Stream) override;
    // Encodes in the class's own format.
    void SaveToStream(TStream& Stream) override;
    // An RCDATA resource holding the file.
    void LoadFromResourceName(HINSTANCE Instance, const String& Name) override;

    // Row Row of the picture, top row first: Width pixels of 0xAARRGGBB with straight alpha. Copies share
    // their pixels: the writable row is this picture's own, so readers take the const one.
    uint32_t* ScanLine(int Row);
    const uint32_t* ScanLine(int Row) const;
    uint8_t Alpha(int X, int Y) const { return uint8_t(ScanLine(Y)[X] >> 24); }
    TColor Pixels(int X, int Y) const; // without alpha
    // True when some pixel is not fully opaque.
    bool HasAlpha() const;
    // The pixels without a hold on them (see TPixelBuffer::Watch). ShareWatched makes this a Width x Height
    // picture over such pixels while something still holds them, and answers false when they are gone.
    std::weak_ptr<std::vector<uint32_t>> WatchPixels() const { return FPixels.Watch(); }
    bool ShareWatched(int AWidth, int AHeight, const std::weak_ptr<std::vector<uint32_t>>& Pixels);

    void Draw(TCanvas* Canvas, const TRect& Rect) override;
    void DrawTransparent(TCanvas* Canvas, const TRect& Rect, uint8_t Opacity) override;

protected:
    // The container format GUID the encoder writes.
    virtual const GUID& EncoderFormat() const = 0;
    // A bitmap gets the picture as pf32bit with straight alpha (AlphaFormat afDefined).
    void AssignTo(TPersistent* Dest) override;
    int FWidth = 0;
    int FHeight = 0;
    TPixelBuffer FPixels;
};

class TPngImage : public TWICGraphic {
protected:
    const GUID& EncoderFormat() const override;
    String ClassNameForErrors() const override { return L"TPngImage"; }
};

class TJPEGImage : public TWICGraphic {
public:
    TJPEGImage() = default;
    int CompressionQuality = 90;

protected:
    const GUID& EncoderFormat() const override;
    String ClassNameForErrors() const override { return L"TJPEGImage"; }
};

// The big-endian 32-bit number at P, as PNG stores its lengths, sizes and CRCs.
uint32_t PngBE32(const uint8_t* P);
// Undoes the PNG row filter Filter (1 Sub, 2 Up, 3 Average, 4 Paeth) on the Count bytes of Line, pixels of
// Bpp bytes (1 for depths below 8), given the prior row's bytes (all zero before a picture's first row).
// None and unknown filters leave the row as it is. Line and Prior must stay readable one byte past Count:
// 3-byte pixels are worked on with 4-byte loads.
void UnfilterPngRow(int Filter, uint8_t* Line, size_t Count, size_t Bpp, const uint8_t* Prior);
// Walks a plain PNG (eight bits a sample, RGB or RGBA, deflate, the standard filters, not interlaced, no
// chunk that could change its colours), checking every chunk's length and CRC: OnHeader is given its width,
// height and bytes a pixel, OnData each image data chunk's body in order. True once its end chunk is
// reached; false when the file is no such PNG or a callback answered false.
bool WalkPlainPng(const uint8_t* Data, size_t Size,
                  const std::function<bool(uint32_t Width, uint32_t Height, int PixelBytes)>& OnHeader,
                  const std::function<bool(const uint8_t* Body, uint32_t Length)>& OnData);

// Decodes the plain PNGs the program carries (eight bits a sample, RGB or RGBA, not interlaced, no chunk
// beside the pixels that could change their colours) into 0xAARRGGBB pixels with straight alpha, rows
// top-down. False for anything else, broken data included: the caller then asks the system's decoder.
bool DecodePlainPng(const uint8_t* Data, size_t Size, int& Width, int& Height, std::vector<uint32_t>& Pixels);
// The same through the system's imaging component, for every format it knows; false when it cannot.
bool DecodeWithSystem(const uint8_t* Data, size_t Size, int& Width, int& Height,
                      std::vector<uint32_t>& Pixels);

// Reads the PNG resource Name of this program; raises EResNotFound when it is missing.
void LoadPngResource(TPngImage& Png, const String& Name);
// Whether this program carries the PNG resource Name, found where LoadPngResource looks, without reading it.
bool HasPngResource(const String& Name);
// A picture of its own of the PNG resource Name; raises EResNotFound when it is missing.
std::unique_ptr<TPngImage> PngResource(const String& Name);
