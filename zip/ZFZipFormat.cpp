// The zip format's records read and written field by field: names in their code page or UTF-8, the
// extra fields (Zip64, Unicode name, AES) and the central directory record.

#include "zip/ZFZipFormat.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "framework/Exceptions.h"

namespace {

template <typename T> void Put(std::vector<uint8_t>& Out, T Value)
{
    for (size_t I = 0; I < sizeof(T); ++I)
        Out.push_back(uint8_t(uint64_t(Value) >> (8 * I)));
}

template <typename T> bool Take(const uint8_t* Data, size_t Size, size_t& Offset, T& Value)
{
    if (Offset + sizeof(T) > Size)
        return false;
    uint64_t V = 0;
    for (size_t I = 0; I < sizeof(T); ++I)
        V |= uint64_t(Data[Offset + I]) << (8 * I);
    Value = T(V);
    Offset += sizeof(T);
    return true;
}

} // namespace

// --- TUnicodeExtendedInfo --------------------------------------------------------------------------------

bool TUnicodeExtendedInfo::Load(const void* Data, size_t Size)
{
    TMemoryStream Stream;
    if (Size)
        Stream.WriteBuffer(Data, int32_t(Size));
    return LoadFromStream(Stream);
}

bool TUnicodeExtendedInfo::LoadFromStream(TStream& Stream)
{
    Stream.SetPosition(0);
    if (Stream.Read(FAdditionalSignature, 4) != 4 || std::memcmp(FAdditionalSignature, Signature, 4) != 0)
        return false;
    int32_t Count = 0;
    if (Stream.Read(&Count, 4) != 4)
        return false;
    // A count that does not fit the data that follows would read past the field.
    if (Count < 0 || int64_t(Count) * 2 > Stream.GetSize() - Stream.GetPosition())
        return false;
    String Name(size_t(Count), L'\0');
    if (Count)
        Stream.ReadBuffer(Name.data(), Count * 2);
    FName = Name;
    return true;
}

void TUnicodeExtendedInfo::SaveToStream(TStream& Stream) const
{
    Stream.WriteBuffer(Signature, 4);
    int32_t Count = int32_t(FName.size());
    Stream.WriteBuffer(&Count, 4);
    if (Count)
        Stream.WriteBuffer(FName.data(), Count * 2);
}

// --- names -----------------------------------------------------------------------------------------------

bool IsUtf8WithHighBytes(const RawByteString& Bytes)
{
    bool High = false;
    const size_t N = Bytes.size();
    for (size_t I = 0; I < N;) {
        uint8_t C = uint8_t(Bytes[I]);
        if (C < 0x80) {
            ++I;
            continue;
        }
        High = true;
        size_t Len;
        uint32_t Min;
        uint32_t Cp;
        if (C >= 0xC2 && C <= 0xDF)
            Len = 2, Min = 0x80, Cp = C & 0x1F;
        else if (C >= 0xE0 && C <= 0xEF)
            Len = 3, Min = 0x800, Cp = C & 0x0F;
        else if (C >= 0xF0 && C <= 0xF4)
            Len = 4, Min = 0x10000, Cp = C & 0x07;
        else
            return false;
        if (I + Len > N)
            return false;
        for (size_t K = 1; K < Len; ++K) {
            uint8_t T = uint8_t(Bytes[I + K]);
            if ((T & 0xC0) != 0x80)
                return false;
            Cp = (Cp << 6) | (T & 0x3F);
        }
        if (Cp < Min || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF))
            return false;
        I += Len;
    }
    return High;
}

RawByteString EncodeZipName(const String& Name, bool OEMFileNames, uint16_t& Flags)
{
    // Printable ASCII is the same byte on every ANSI and OEM page the system may use: most names are such,
    // and converting them through both pages twice per entry (local header and central record) showed in
    // the time of adding many small files.
    if (std::all_of(Name.begin(), Name.end(), [](wchar_t C) { return C >= 0x20 && C < 0x7F; })) {
        Flags &= uint16_t(~ZipFlagUtf8);
        return RawByteString(Name.begin(), Name.end());
    }
    RawByteString Ansi = WideToAnsi(Name);
    // A name that the OEM page cannot hold would come back with '?' in it: such names go as UTF-8 too.
    if (AnsiToWide(Ansi) == Name && (!OEMFileNames || OemToWide(WideToOem(Name)) == Name)) {
        Flags &= uint16_t(~ZipFlagUtf8);
        return OEMFileNames ? WideToOem(AnsiToWide(Ansi)) : Ansi;
    }
    // Whole: a name cut short would collide with every other name that shares its beginning.
    Flags |= ZipFlagUtf8;
    return WideToUtf8(Name);
}

String DecodeZipName(const RawByteString& Bytes, bool OEMFileNames, uint16_t Flags)
{
    // Tools on other systems store UTF-8 without bit 11; passing such bytes through the OEM page first
    // would garble them, so well-formed UTF-8 is recognised before any code-page step.
    if (IsUtf8WithHighBytes(Bytes))
        return Utf8ToWide(Bytes);
    if (OEMFileNames && !(Flags & ZipFlagUtf8))
        return OemToWide(Bytes);
    return AnsiToWide(Bytes);
}

bool ZipNamesDisagree(const RawByteString& LocalName, uint16_t LocalFlags, const RawByteString& CentralName,
                      uint16_t CentralFlags)
{
    if (LocalName != CentralName)
        return true;
    return ((LocalFlags ^ CentralFlags) & ZipFlagUtf8) &&
           std::any_of(LocalName.begin(), LocalName.end(), [](char C) { return uint8_t(C) >= 0x80; });
}

uint16_t ZipVersionFor(bool NeedsZip64, bool OEMFileNames)
{
    if (NeedsZip64)
        return ZipVersionZip64;
    return OEMFileNames ? ZipVersionOEM : ZipVersionDefault;
}

// --- extra fields ----------------------------------------------------------------------------------------

void LoadExtraFields(TDirItem& Item, const void* Data, size_t Size)
{
    const uint8_t* P = static_cast<const uint8_t*>(Data);
    size_t Offset = 0;
    // Every marker lacks its value until a Zip64 field gives it.
    const TZFZipCentralDir& Record = Item.CentralDir;
    Item.Zip64Missing = uint8_t((Record.unCompSize == Zip64Marker32 ? Zip64Uncompressed : 0) |
                                (Record.compSize == Zip64Marker32 ? Zip64Compressed : 0) |
                                (Record.relOffsetLH == Zip64Marker32 ? Zip64Offset : 0) |
                                (Record.diskNumberStart == Zip64Marker16 ? Zip64Disk : 0));
    // Readers take an entry's values from its first Zip64 field; a later one is kept as bytes only, so
    // that what an update writes is what they read.
    bool Zip64Taken = false;
    while (Offset + 4 <= Size) {
        TZFExtraFieldDataBlock Block;
        Take(P, Size, Offset, Block.headerID);
        Take(P, Size, Offset, Block.dataSize);
        if (Block.dataSize > Size - Offset)
            Block.dataSize = uint16_t(Size - Offset);
        Block.pData.assign(P + Offset, P + Offset + Block.dataSize);
        Offset += Block.dataSize;

        const uint8_t* D = Block.pData.data();
        const size_t DSize = Block.pData.size();
        TZFZipCentralDir& CD = Item.CentralDir;
        switch (Block.headerID) {
        case Zip64ExtraFieldID: {
            if (Zip64Taken)
                break;
            Zip64Taken = true;
            size_t Pos = 0;
            uint64_t V64;
            if (CD.unCompSize == Zip64Marker32 && Take(D, DSize, Pos, V64)) {
                Item.Zip64ExtInfo.uncompSize = V64;
                Item.Zip64Missing &= uint8_t(~Zip64Uncompressed);
            }
            if (CD.compSize == Zip64Marker32 && Take(D, DSize, Pos, V64)) {
                Item.Zip64ExtInfo.compSize = V64;
                Item.Zip64Missing &= uint8_t(~Zip64Compressed);
            }
            if (CD.relOffsetLH == Zip64Marker32 && Take(D, DSize, Pos, V64)) {
                Item.Zip64ExtInfo.relOffsetLH = V64;
                Item.Zip64Missing &= uint8_t(~Zip64Offset);
            }
            uint32_t V32;
            if (CD.diskNumberStart == Zip64Marker16 && Take(D, DSize, Pos, V32)) {
                Item.Zip64ExtInfo.diskNumberStart = V32 & 0xFFFF;
                Item.Zip64Missing &= uint8_t(~Zip64Disk);
            }
            Item.bHugeFile = true;
            break;
        }
        case UnicodeExtraFieldID: {
            TUnicodeExtendedInfo Info;
            if (Info.Load(D, DSize))
                Item.Name = Info.FName;
            break;
        }
        case AesExtraFieldID:
            ApplyAesField(Item, D, DSize);
            break;
        default:
            break;
        }
        Item.ExtraFields.push_back(std::move(Block));
    }
}

void ApplyAesField(TDirItem& Item, const uint8_t* D, size_t DSize)
{
    if (Item.CentralDir.extractVersion >= ZipVersionPrivateLayout || DSize < 7)
        return;
    switch (D[4]) {
    case 1:
        Item.ZFEncryptionAlgorithm = caAES_128;
        break;
    case 2:
        Item.ZFEncryptionAlgorithm = caAES_192;
        break;
    case 3:
        Item.ZFEncryptionAlgorithm = caAES_256;
        break;
    default:
        break;
    }
    Item.CompressionMethod = uint16_t(D[5] | D[6] << 8);
}

bool IsReadableAesField(const uint8_t* D, size_t DSize)
{
    if (DSize != 7)
        return false;
    const uint16_t Version = uint16_t(D[0] | D[1] << 8);
    const uint16_t Vendor = uint16_t(D[2] | D[3] << 8);
    return (Version == 1 || Version == 2) && Vendor == AesVendorID && D[4] >= 1 && D[4] <= 3;
}

std::vector<uint8_t> ExtraFieldBytes(uint16_t HeaderID, const std::vector<uint8_t>& Data)
{
    std::vector<uint8_t> Out;
    Put(Out, HeaderID);
    Put(Out, uint16_t(Data.size()));
    Out.insert(Out.end(), Data.begin(), Data.end());
    return Out;
}

std::vector<uint8_t> LocalZip64ExtraField(uint64_t UncompSize, uint64_t CompSize)
{
    std::vector<uint8_t> Data;
    Put(Data, UncompSize);
    Put(Data, CompSize);
    return ExtraFieldBytes(Zip64ExtraFieldID, Data);
}

std::vector<uint8_t> CentralZip64ExtraField(const TZFZipCentralDir& Record, const TZFZip64ExtendedInfo& Info,
                                            uint8_t Missing)
{
    // The values stand in a fixed order: one the record never had ends the field, as it ended it when read.
    std::vector<uint8_t> Data;
    bool Ended = false;
    auto Value = [&](bool Marked, uint8_t Bit, auto V) {
        if (!Marked || Ended)
            return;
        Ended = (Missing & Bit) != 0;
        if (!Ended)
            Put(Data, V);
    };
    Value(Record.unCompSize == Zip64Marker32, Zip64Uncompressed, Info.uncompSize);
    Value(Record.compSize == Zip64Marker32, Zip64Compressed, Info.compSize);
    Value(Record.relOffsetLH == Zip64Marker32, Zip64Offset, Info.relOffsetLH);
    Value(Record.diskNumberStart == Zip64Marker16, Zip64Disk, Info.diskNumberStart);
    if (Data.empty())
        return Data;
    return ExtraFieldBytes(Zip64ExtraFieldID, Data);
}

std::vector<uint8_t> AesExtraField(TZFCryptoAlgorithm Strength, uint16_t RealMethod)
{
    std::vector<uint8_t> Data;
    Put(Data, AesVendorVersion);
    Put(Data, AesVendorID);
    Data.push_back(uint8_t(Strength == caAES_128 ? 1 : Strength == caAES_192 ? 2 : 3));
    Put(Data, RealMethod);
    return ExtraFieldBytes(AesExtraFieldID, Data);
}

std::vector<uint8_t> UnicodeNameExtraField(const String& StoredName)
{
    TUnicodeExtendedInfo Info;
    Info.FName = StoredName;
    TMemoryStream Stream;
    Info.SaveToStream(Stream);
    return ExtraFieldBytes(UnicodeExtraFieldID, Stream.Bytes());
}

namespace {

// A Zip64 field that lacks values its record marks goes back as it was read, bytes and length, with the
// values it does hold brought up to date (a place that moved).
std::vector<uint8_t> Zip64FieldAsRead(const TDirItem& Item)
{
    auto Stored =
        std::find_if(Item.ExtraFields.begin(), Item.ExtraFields.end(),
                     [](const TZFExtraFieldDataBlock& B) { return B.headerID == Zip64ExtraFieldID; });
    if (Stored == Item.ExtraFields.end())
        return CentralZip64ExtraField(Item.CentralDir, Item.Zip64ExtInfo, Item.Zip64Missing);
    std::vector<uint8_t> Data = Stored->pData;
    size_t Pos = 0;
    bool Ended = false;
    auto Value = [&](bool Marked, uint8_t Bit, uint64_t V, size_t Width) {
        if (!Marked || Ended)
            return;
        Ended = (Item.Zip64Missing & Bit) != 0;
        for (size_t K = 0; K < Width && !Ended; ++K, ++Pos) {
            const uint8_t Byte = uint8_t(V >> (8 * K));
            if (Pos < Data.size())
                Data[Pos] = Byte;
            else
                Data.push_back(Byte);
        }
    };
    const TZFZipCentralDir& R = Item.CentralDir;
    const TZFZip64ExtendedInfo& Info = Item.Zip64ExtInfo;
    Value(R.unCompSize == Zip64Marker32, Zip64Uncompressed, Info.uncompSize, 8);
    Value(R.compSize == Zip64Marker32, Zip64Compressed, Info.compSize, 8);
    Value(R.relOffsetLH == Zip64Marker32, Zip64Offset, Info.relOffsetLH, 8);
    Value(R.diskNumberStart == Zip64Marker16, Zip64Disk, Info.diskNumberStart, 4);
    return ExtraFieldBytes(Zip64ExtraFieldID, Data);
}

} // namespace

namespace {

// A Zip64 field after the first, which some readers take instead of it: it goes back at its own length,
// with every value it holds that the entry knows for sure brought up to date (a place that moved), and the
// others as they were read.
std::vector<uint8_t> LaterZip64Field(const TDirItem& Item, std::vector<uint8_t> Data)
{
    size_t Pos = 0;
    auto Value = [&](bool Marked, uint8_t Bit, uint64_t V, size_t Width) {
        if (!Marked)
            return;
        if (!(Item.Zip64Missing & Bit) && Pos + Width <= Data.size())
            for (size_t K = 0; K < Width; ++K)
                Data[Pos + K] = uint8_t(V >> (8 * K));
        Pos += Width;
    };
    const TZFZipCentralDir& R = Item.CentralDir;
    const TZFZip64ExtendedInfo& Info = Item.Zip64ExtInfo;
    Value(R.unCompSize == Zip64Marker32, Zip64Uncompressed, Info.uncompSize, 8);
    Value(R.compSize == Zip64Marker32, Zip64Compressed, Info.compSize, 8);
    Value(R.relOffsetLH == Zip64Marker32, Zip64Offset, Info.relOffsetLH, 8);
    Value(R.diskNumberStart == Zip64Marker16, Zip64Disk, Info.diskNumberStart, 4);
    return ExtraFieldBytes(Zip64ExtraFieldID, Data);
}

} // namespace

std::vector<uint8_t> CentralExtraFields(const TDirItem& Item)
{
    std::vector<uint8_t> Out = Item.Zip64Missing ? Zip64FieldAsRead(Item)
                                                 : CentralZip64ExtraField(Item.CentralDir, Item.Zip64ExtInfo);
    const TZFZipCentralDir& R = Item.CentralDir;
    const bool MarksAny = R.unCompSize == Zip64Marker32 || R.compSize == Zip64Marker32 ||
                          R.relOffsetLH == Zip64Marker32 || R.diskNumberStart == Zip64Marker16;
    bool First = true;
    for (const TZFExtraFieldDataBlock& Block : Item.ExtraFields) {
        // The first Zip64 field is the one written above; a later one stays, for the readers that go by it.
        if (Block.headerID == Zip64ExtraFieldID && (std::exchange(First, false) || !MarksAny))
            continue;
        std::vector<uint8_t> Bytes = Block.headerID == Zip64ExtraFieldID
                                         ? LaterZip64Field(Item, Block.pData)
                                         : ExtraFieldBytes(Block.headerID, Block.pData);
        Out.insert(Out.end(), Bytes.begin(), Bytes.end());
    }
    return Out;
}

// --- central records -------------------------------------------------------------------------------------

void ReadCentralRecord(TStream& Stream, TDirItem& Item, bool OEMFileNames)
{
    Item = TDirItem();
    Stream.ReadBuffer(&Item.CentralDir, sizeof(TZFZipCentralDir));
    if (Item.CentralDir.signature != ZipCentralDirSignature)
        throw EReadError(L"Not a central directory record");
    const TZFZipCentralDir& CD = Item.CentralDir;
    RawByteString Name(CD.nameLength, '\0');
    if (CD.nameLength)
        Stream.ReadBuffer(Name.data(), CD.nameLength);
    Item.Name = DecodeZipName(Name, OEMFileNames, CD.genPurposeFlag);
    Item.StoredName = std::move(Name);
    Item.NameStored = true;
    Item.CompressionMethod = CD.compMethod;
    if ((CD.genPurposeFlag & ZipFlagEncrypted) && CD.extractVersion < ZipVersionPrivateLayout)
        Item.ZFEncryptionAlgorithm = caPkzipClassic;
    std::vector<uint8_t> Extra(CD.extraLength);
    if (CD.extraLength)
        Stream.ReadBuffer(Extra.data(), CD.extraLength);
    LoadExtraFields(Item, Extra.data(), Extra.size());
    Item.Comment.assign(CD.commentLength, '\0');
    if (CD.commentLength)
        Stream.ReadBuffer(Item.Comment.data(), CD.commentLength);
    if (!Item.bHugeFile) {
        Item.Zip64ExtInfo.uncompSize = CD.unCompSize;
        Item.Zip64ExtInfo.compSize = CD.compSize;
        Item.Zip64ExtInfo.relOffsetLH = CD.relOffsetLH;
        Item.Zip64ExtInfo.diskNumberStart = CD.diskNumberStart;
    }
}

void WriteCentralRecord(TStream& Stream, const TDirItem& Item, bool OEMFileNames)
{
    TZFZipCentralDir CD = Item.CentralDir;
    RawByteString Encoded;
    if (!Item.NameStored)
        Encoded = EncodeZipName(Item.Name, OEMFileNames, CD.genPurposeFlag);
    const RawByteString& Name = Item.NameStored ? Item.StoredName : Encoded;
    std::vector<uint8_t> Extra = CentralExtraFields(Item);
    CD.signature = ZipCentralDirSignature;
    CD.nameLength = uint16_t(Name.size());
    CD.extraLength = uint16_t(Extra.size());
    CD.commentLength = uint16_t(Item.Comment.size());
    Stream.WriteBuffer(&CD, sizeof(CD));
    if (!Name.empty())
        Stream.WriteBuffer(Name.data(), int32_t(Name.size()));
    if (!Extra.empty())
        Stream.WriteBuffer(Extra.data(), int32_t(Extra.size()));
    if (!Item.Comment.empty())
        Stream.WriteBuffer(Item.Comment.data(), int32_t(Item.Comment.size()));
}
