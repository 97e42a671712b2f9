#pragma once
// Reading and writing the pieces of a zip archive: entry names in their stored encodings, the extra
// fields (Zip64, AES, the UTF-16 name), and the central record of an entry.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framework/Streams.h"
#include "framework/Strings.h"
#include "zip/ZFDirArray.h"
#include "zip/ZFTypes.h"

// The extra field that carries an entry's name in UTF-16.
class TUnicodeExtendedInfo {
public:
    static constexpr char Signature[4] = {'N', 'U', 'C', 'X'};

    bool Load(const void* Data, size_t Size);
    bool LoadFromStream(TStream& Stream);
    void SaveToStream(TStream& Stream) const;

    char FAdditionalSignature[4] = {};
    String FName;
};

// The most bytes a stored name, and a header's extra fields together, can have: both headers give their
// lengths in 16 bits.
constexpr size_t ZipMaxNameBytes = 0xFFFF;
constexpr size_t ZipMaxExtraBytes = 0xFFFF;

// Stored name bytes for an entry name: the ANSI form when it converts back unchanged, else the whole UTF-8
// form with bit 11 set in Flags; with OEMFileNames, ANSI bytes go to the OEM code page. The caller refuses
// a result longer than ZipMaxNameBytes.
RawByteString EncodeZipName(const String& Name, bool OEMFileNames, uint16_t& Flags);
// Reads stored name bytes back; bit 11 does not decide, the bytes do.
String DecodeZipName(const RawByteString& Bytes, bool OEMFileNames, uint16_t Flags);
// Well-formed UTF-8 (RFC 3629) that holds at least one byte of 0x80 or more.
bool IsUtf8WithHighBytes(const RawByteString& Bytes);
// Whether a local header's name and the central record's name are two names: their bytes differ, or bit 11
// differs on bytes that read otherwise with it than without it (any byte of 0x80 or more).
bool ZipNamesDisagree(const RawByteString& LocalName, uint16_t LocalFlags, const RawByteString& CentralName,
                      uint16_t CentralFlags);

// The version value of entries written here.
uint16_t ZipVersionFor(bool NeedsZip64, bool OEMFileNames);

// Reads an extra-field area into the entry's block list and applies the Zip64, Unicode-name and AES
// fields to it.
void LoadExtraFields(TDirItem& Item, const void* Data, size_t Size);

// Takes an AES field's key strength and real compression method into the entry.
void ApplyAesField(TDirItem& Item, const uint8_t* Data, size_t Size);
// An AES field a reader can decrypt by: vendor version 1 or 2, vendor "AE", a known key strength.
bool IsReadableAesField(const uint8_t* Data, size_t Size);

// Calls Visit(HeaderID, Data, Size) for every field of an extra area, in order; a field that claims more
// bytes than remain gets those that remain, and a tail too short for a field header is left out.
template <typename TVisit> void ForEachExtraField(const std::vector<uint8_t>& Area, TVisit&& Visit)
{
    for (size_t P = 0; P + 4 <= Area.size();) {
        const uint16_t Id = uint16_t(Area[P] | Area[P + 1] << 8);
        const size_t Size = std::min<size_t>(uint16_t(Area[P + 2] | Area[P + 3] << 8), Area.size() - P - 4);
        Visit(Id, Area.data() + P + 4, Size);
        P += 4 + Size;
    }
}

// Serialised extra fields.
std::vector<uint8_t> ExtraFieldBytes(uint16_t HeaderID, const std::vector<uint8_t>& Data);
std::vector<uint8_t> LocalZip64ExtraField(uint64_t UncompSize, uint64_t CompSize);
// Missing: the values (Zip64Uncompressed and the rest) the entry's record marks but never held.
std::vector<uint8_t> CentralZip64ExtraField(const TZFZipCentralDir& Record, const TZFZip64ExtendedInfo& Info,
                                            uint8_t Missing = 0);
std::vector<uint8_t> AesExtraField(TZFCryptoAlgorithm Strength, uint16_t RealMethod);
std::vector<uint8_t> UnicodeNameExtraField(const String& StoredName);
// The central record's extra area: the Zip64 field rebuilt first, then every other stored block.
std::vector<uint8_t> CentralExtraFields(const TDirItem& Item);

// Reads one central record (with name, extra fields and comment) at the stream's position.
void ReadCentralRecord(TStream& Stream, TDirItem& Item, bool OEMFileNames);
// Writes one central record from the entry with its stored name bytes (encoded afresh when it has none);
// the lengths are recomputed.
void WriteCentralRecord(TStream& Stream, const TDirItem& Item, bool OEMFileNames);
