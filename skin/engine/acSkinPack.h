#pragma once
// acSkinPack: the packed skin format ("ASzf": the options text and every image of a skin, each entry
// zlib-compressed) and its reader, which unpacks every entry into memory for the skin loaders.

#include <memory>
#include <vector>

#include "framework/Component.h"
#include "framework/Streams.h"

struct TacImageItem {
    String FileName;
    bool IsBitmap = false; // the extension is ".BMP" in any letter case
    std::unique_ptr<TMemoryStream> FileStream;
};
using TacImageItems = std::vector<TacImageItem>;

class TacSkinConvertor : public TPersistent {
public:
    TacSkinConvertor() = default;
    ~TacSkinConvertor() override { Clear(); }
    TacSkinConvertor(const TacSkinConvertor&) = delete;
    TacSkinConvertor& operator=(const TacSkinConvertor&) = delete;

    // Frees what the convertor owns; a lent PackedData is only let go.
    void Clear();
    // Makes Stream the packed data; Owned says whether the convertor frees it.
    void SetPackedData(TMemoryStream* Stream, bool Owned);
    // Lets go of a lent stream without freeing it.
    void DetachPackedData();

    int ImageCount = 0; // the number of entries less one: the images of a well-formed skin
    TacImageItems Files;
    std::unique_ptr<TMemoryStream> Options;
    TMemoryStream* PackedData = nullptr;

private:
    bool FOwnsPackedData = false;
};

// Largest packed skin file, largest inflated entry, and most bytes all entries may inflate to together. A
// real skin inflates to a few megabytes; the options file alone may have 16 MiB.
constexpr int64_t MaxPackedSkinSize = 256ll << 20;
constexpr int64_t MaxPackedEntrySize = 64ll << 20;
constexpr int64_t MaxPackedSkinInflated = 96ll << 20;

// Reads a packed skin file into Convertor (made when null, cleared otherwise). A missing file leaves the
// convertor as it was.
void ReadPackedSkinFile(const String& FileName, TacSkinConvertor*& Convertor, bool FreePackedData);
// The same for a packed skin file opened already (read from its start).
void ReadPackedSkinStream(TStream& File, TacSkinConvertor*& Convertor, bool FreePackedData);
// Parses the convertor's PackedData. Wrong magic frees the convertor (Convertor becomes null) and raises
// "Loaded data is not a packed skin file"; a length or size that does not fit the data, or an entry whose
// compressed data do not inflate to exactly its stored size, raise an exception naming the fault.
void ParsePackedSkin(TacSkinConvertor*& Convertor);

// Writes a packed skin of the given entries (name in the ANSI code page, then the bytes); used to build
// skins from the repository's sources and by tests.
struct TacPackEntry {
    String Name;
    std::vector<uint8_t> Data;
};
void WritePackedSkin(TStream& Dest, const std::vector<TacPackEntry>& Entries, int Level = 9);
