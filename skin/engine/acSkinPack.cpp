// acSkinPack: reading (and writing) packed skins; every length and size read from the data is checked
// against what is left of it before anything is allocated or read.

#include "skin/engine/acSkinPack.h"

#include <cstring>

#include "framework/Files.h"
#include "skin/engine/acSkinFiles.h"
#include "skin/engine/acZLibEx.h"

namespace {

// Reads and writes a container of entries, each stored as a name length, the name, the inflated
// size and a zlib stream, after a four-byte magic and an entry count. ReadPackedSkinStream copies
// the whole source into memory, hands that buffer to the convertor and lets ParsePackedSkin walk
// it front to back. The shared position in that buffer is the only record of where the next entry
// starts, so the fields must be read in exactly the order WritePackedSkin writes them.
const String NotPackedSkin = L"Loaded data is not a packed skin file";
const String DamagedSkin = L"The packed skin file is damaged";

// Deflate cannot shrink data by more than about 1032 to 1: a stored size beyond that cannot be real.
constexpr int64_t MaxDeflateRatio = 1032;

int32_t ReadInt32(TStream& S)
{
    uint8_t b[4];
    if (S.Read(b, 4) != 4)
        throw EReadError(DamagedSkin);
    // Lowest byte first: 10 02 00 00 (hex) gives 0x210, which is 528. The bytes are widened to
    // unsigned before shifting, so a high top byte does not shift into a sign bit.
    return int32_t(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
}

void WriteInt32(TStream& S, int32_t V)
{
    uint8_t b[4] = {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)};
    S.WriteBuffer(b, 4);
}

String UpperAscii(String S)
{
    for (auto& c : S)
        if (c >= L'a' && c <= L'z')
            c = wchar_t(c - 32);
    return S;
}

// Inflates one entry of exactly Size bytes from the packed data's position into Dest.
void InflateEntry(TMemoryStream& Packed, TMemoryStream& Dest, int64_t Size)
{
    TZDecompressionStream z(Packed);
    Dest.CopyFrom(z, Size);
    // The next entry starts where this zlib stream ends: it must end at its stored size.
    uint8_t extra;
    if (z.Read(&extra, 1) != 0 || !z.AtEnd())
        throw EZDecompressionError(L"A packed skin entry is longer than its stored size", Z_DATA_ERROR);
    Dest.SetPosition(0);
}

} // namespace

void TacSkinConvertor::Clear()
{
    Files.clear();
    Options.reset();
    if (FOwnsPackedData)
        delete PackedData;
    PackedData = nullptr;
    FOwnsPackedData = false;
    ImageCount = 0;
}

void TacSkinConvertor::SetPackedData(TMemoryStream* Stream, bool Owned)
{
    // Passing the stream already held changes only its ownership, without freeing it.
    if (FOwnsPackedData && PackedData != Stream)
        delete PackedData;
    PackedData = Stream;
    FOwnsPackedData = Owned;
}

void TacSkinConvertor::DetachPackedData()
{
    if (!FOwnsPackedData)
        PackedData = nullptr;
}

void ReadPackedSkinFile(const String& FileName, TacSkinConvertor*& Convertor, bool FreePackedData)
{
    if (std::unique_ptr<TFileStream> file = OpenSkinFile(FileName))
        ReadPackedSkinStream(*file, Convertor, FreePackedData);
}

void ReadPackedSkinStream(TStream& File, TacSkinConvertor*& Convertor, bool FreePackedData)
{
    if (Convertor)
        Convertor->Clear();
    else
        Convertor = new TacSkinConvertor();
    auto data = std::make_unique<TMemoryStream>();
    {
        File.SetPosition(0);
        const int64_t size = File.GetSize();
        if (size > MaxPackedSkinSize)
            throw EReadError(DamagedSkin);
        if (size > 0)
            data->CopyFrom(File, size);
    }
    // The convertor owns the buffer from here, so a throw while parsing does not leak it.
    Convertor->SetPackedData(data.release(), true);
    ParsePackedSkin(Convertor);
    // Dropping the owned buffer frees it; the entries stay valid because each was inflated into
    // its own stream.
    if (FreePackedData && Convertor)
        Convertor->SetPackedData(nullptr, false);
}

void ParsePackedSkin(TacSkinConvertor*& Convertor)
{
    if (!Convertor || !Convertor->PackedData)
        throw EReadError(DamagedSkin);
    TMemoryStream& data = *Convertor->PackedData;
    data.SetPosition(0);
    char magic[4] = {};
    if (data.Read(magic, 4) != 4 || std::memcmp(magic, "ASzf", 4) != 0) {
        // A lent stream is let go and survives; an owned one stays attached, so the destructor
        // frees it.
        Convertor->DetachPackedData();
        delete Convertor;
        Convertor = nullptr;
        throw Exception(NotPackedSkin);
    }
    // The count is not compared with the data here: if it promises too many entries, the reads in
    // the loop run out and throw.
    int32_t n = ReadInt32(data);
    Convertor->ImageCount = n - 1;
    const int64_t total = data.GetSize();
    int64_t inflated = 0;
    for (int32_t i = 0; i < n; ++i) {
        int32_t nameLength = ReadInt32(data);
        if (nameLength < 0 || nameLength > total - data.GetPosition())
            throw EReadError(DamagedSkin);
        AnsiString name(size_t(nameLength), '\0');
        data.ReadBuffer(name.data(), nameLength);
        int32_t size = ReadInt32(data);
        int64_t left = total - data.GetPosition();
        // With 10 bytes left, a size above 10320 is refused before anything is inflated. An entry
        // of zero bytes is refused too.
        if (size <= 0 || size > MaxPackedEntrySize || size > left * MaxDeflateRatio)
            throw EZDecompressionError(DamagedSkin, Z_DATA_ERROR);
        inflated += size;
        if (inflated > MaxPackedSkinInflated)
            throw EReadError(L"The packed skin inflates to more than any skin needs");
        String wideName = AnsiToWide(name);
        auto stream = std::make_unique<TMemoryStream>();
        InflateEntry(data, *stream, size);
        // The options entry is matched in any ASCII letter case and kept out of Files; a later one
        // replaces an earlier one.
        if (UpperAscii(wideName) == L"OPTIONS.DAT") {
            Convertor->Options = std::move(stream);
        } else {
            TacImageItem item;
            item.FileName = wideName;
            item.IsBitmap = UpperAscii(ExtractFileExt(wideName)) == L".BMP";
            item.FileStream = std::move(stream);
            Convertor->Files.push_back(std::move(item));
        }
    }
}

void WritePackedSkin(TStream& Dest, const std::vector<TacPackEntry>& Entries, int Level)
{
    Dest.WriteBuffer("ASzf", 4);
    WriteInt32(Dest, int32_t(Entries.size()));
    for (const TacPackEntry& e : Entries) {
        AnsiString name = WideToAnsi(e.Name);
        WriteInt32(Dest, int32_t(name.size()));
        Dest.WriteBuffer(name.data(), int32_t(name.size()));
        WriteInt32(Dest, int32_t(e.Data.size()));
        // packedSize goes in as the room available and comes back as the bytes used, and only
        // those are written. Their number is not stored, since the reader finds the end from the
        // zlib stream itself.
        uLongf packedSize = compressBound(uLong(e.Data.size()));
        std::vector<uint8_t> packed(packedSize);
        if (compress2(packed.data(), &packedSize, e.Data.data(), uLong(e.Data.size()), Level) != Z_OK)
            throw EZLibError(Z_BUF_ERROR);
        Dest.WriteBuffer(packed.data(), int32_t(packedSize));
    }
}
