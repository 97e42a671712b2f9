#pragma once
// Builds small PNG files in memory for the decoder tests: chunks with their CRCs and zlib image data made
// from raw filtered rows, so a test can write exactly the damage it wants.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "framework/Streams.h"

class TPngBuilder {
public:
    TPngBuilder() { Bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }
    TPngBuilder& Chunk(const std::string& Type, const std::vector<uint8_t>& Data)
    {
        Put32(uint32_t(Data.size()));
        size_t start = Bytes.size();
        Bytes.insert(Bytes.end(), Type.begin(), Type.end());
        Bytes.insert(Bytes.end(), Data.begin(), Data.end());
        Put32(uint32_t(crc32(0, Bytes.data() + start, uInt(Bytes.size() - start))));
        return *this;
    }
    TPngBuilder& Header(uint32_t W, uint32_t H, int Depth, int ColorType, int Interlace = 0)
    {
        std::vector<uint8_t> d;
        for (uint32_t v : {W, H})
            for (int s = 24; s >= 0; s -= 8)
                d.push_back(uint8_t(v >> s));
        d.insert(d.end(), {uint8_t(Depth), uint8_t(ColorType), 0, 0, uint8_t(Interlace)});
        return Chunk("IHDR", d);
    }
    // Raw rows (each with its filter byte) compressed into one IDAT chunk.
    TPngBuilder& Data(const std::vector<uint8_t>& Raw) { return Chunk("IDAT", Deflate(Raw)); }
    TPngBuilder& End() { return Chunk("IEND", {}); }
    static std::vector<uint8_t> Deflate(const std::vector<uint8_t>& Raw)
    {
        uLongf n = compressBound(uLong(Raw.size()));
        std::vector<uint8_t> z(n);
        compress(z.data(), &n, Raw.data(), uLong(Raw.size()));
        z.resize(n);
        return z;
    }
    void Put32(uint32_t V)
    {
        for (int s = 24; s >= 0; s -= 8)
            Bytes.push_back(uint8_t(V >> s));
    }
    std::unique_ptr<TMemoryStream> Stream() const
    {
        auto m = std::make_unique<TMemoryStream>();
        m->WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
        m->SetPosition(0);
        return m;
    }
    std::vector<uint8_t> Bytes;
};
