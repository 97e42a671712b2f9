#pragma once
// Enumerations of the archiver and the records of the zip file format, laid out byte for byte as they
// stand in the file (all integers little-endian, which every target of ours is).

#include <cstdint>
#include <vector>

// Scoped, so the level names never meet the colour names of the drawing layer in one source file.
enum class TZFCompressionLevel { clNone, clFastest, clNormal, clMax };
enum TZFCompressionAlgorithm { caZLIB, caBZIP, caPPM };
enum TZFCryptoAlgorithm { caPkzipClassic, caAES_128, caAES_192, caAES_256 };
enum TZFProcessOperation {
    poAdd,
    poMove,
    poDelete,
    poUpdate,
    poExtract,
    poTest,
    poRename,
    poChangeAttr,
    poChangeComment,
    poMakeSFX,
    poMerge
};
enum TZFProgressPhase { ppStart, ppProcess, ppEnd };
enum TZFAction { fxaRetry, fxaIgnore, fxaAbort };
enum TZFOverwriteMode { omPrompt, omAlways, omNever, omIfNewer, omIfOlder };
enum TZFFileShareMode { smShareCompat, smShareExclusive, smShareDenyWrite, smShareDenyRead, smShareDenyNone };
enum TZFStorePathMode { spNoPath, spRelativePath, spFullPath, spFullPathWithDrive };
enum TZip64Mode { zmDisabled, zmAuto, zmAlways };
enum TZFSpanningMode { smNone, smSpanning, smSplitting };

constexpr uint32_t ZipLocalHeaderSignature = 0x04034B50;
constexpr uint32_t ZipCentralDirSignature = 0x02014B50;
constexpr uint32_t ZipCentralDirEndSignature = 0x06054B50;
constexpr uint32_t Zip64CentralDirEndSignature = 0x06064B50;
constexpr uint32_t Zip64CentralDirEndLocatorSignature = 0x07064B50;
constexpr uint32_t ZipDataDescriptorSignature = 0x08074B50;
constexpr uint32_t ZipDigitalSignatureSignature = 0x05054B50;

constexpr uint16_t Zip64ExtraFieldID = 0x0001;
constexpr uint16_t AesExtraFieldID = 0x9901;
constexpr uint16_t UnicodeExtraFieldID = 0x554E;

constexpr uint32_t Zip64Marker32 = 0xFFFFFFFF;
constexpr uint16_t Zip64Marker16 = 0xFFFF;
// The values of a Zip64 field, in their stored order, as bits of a set.
constexpr uint8_t Zip64Uncompressed = 1, Zip64Compressed = 2, Zip64Offset = 4, Zip64Disk = 8;

constexpr uint16_t ZipVersionZip64 = 45;
constexpr uint16_t ZipVersionOEM = 20;
constexpr uint16_t ZipVersionDefault = 0x0B14; // host 11, version 2.0
// Entries at this version or above belong to a private layout whose encryption fields are left alone.
constexpr uint16_t ZipVersionPrivateLayout = 0x4114;

constexpr uint16_t ZipFlagEncrypted = 0x0001;
constexpr uint16_t ZipFlagUtf8 = 0x0800;
constexpr uint16_t ZipFlagDirectoryEntry = 0x0002;

constexpr uint16_t ZipMethodStored = 0;
constexpr uint16_t ZipMethodDeflate = 8;
constexpr uint16_t ZipMethodDeflate64 = 9;
constexpr uint16_t ZipMethodAes = 99;

constexpr uint16_t AesVendorVersion = 2;
constexpr uint16_t AesVendorID = 0x4541; // the letters "A", "E"

#pragma pack(push, 1)
struct TZFZipLocalHeader {
    uint32_t signature = ZipLocalHeaderSignature;
    uint16_t extractVersion = 0;
    uint16_t genPurposeFlag = 0;
    uint16_t compMethod = 0;
    uint16_t lastModTime = 0;
    uint16_t lastModDate = 0;
    uint32_t crc32 = 0;
    uint32_t compSize = 0;
    uint32_t unCompSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
};

struct TZFZipCentralDir {
    uint32_t signature = ZipCentralDirSignature;
    uint16_t versionMadeBy = 0;
    uint16_t extractVersion = 0;
    uint16_t genPurposeFlag = 0;
    uint16_t compMethod = 0;
    uint16_t lastModTime = 0;
    uint16_t lastModDate = 0;
    uint32_t crc32 = 0;
    uint32_t compSize = 0;
    uint32_t unCompSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    uint16_t commentLength = 0;
    uint16_t diskNumberStart = 0;
    uint16_t internalAttr = 0;
    uint32_t externalAttr = 0;
    uint32_t relOffsetLH = 0;
};

struct TZFZipCentralDirEnd {
    uint32_t signature = ZipCentralDirEndSignature;
    uint16_t diskNumber = 0;
    uint16_t startDiskNumber = 0;
    uint16_t entriesOnDisk = 0;
    uint16_t entriesCentralDir = 0;
    uint32_t centralDirSize = 0;
    uint32_t offsetStartDir = 0;
    uint16_t commentLength = 0;
};

struct TZFZip64CentralDirEnd {
    uint32_t signature = Zip64CentralDirEndSignature;
    uint64_t centralDirEndSize = 44;
    uint16_t versionMadeBy = ZipVersionZip64;
    uint16_t versionNeededToExtract = ZipVersionZip64;
    uint32_t diskNumber = 0;
    uint32_t startDiskNumber = 0;
    uint64_t entriesOnDisk = 0;
    uint64_t entriesCentralDir = 0;
    uint64_t centralDirSize = 0;
    uint64_t offsetStartDir = 0;
};

struct TZFZip64CentralDirEndLocator {
    uint32_t signature = Zip64CentralDirEndLocatorSignature;
    uint32_t startDiskNumber = 0;
    uint64_t offsetStartDirEnd = 0;
    uint32_t totalNumberOfDisks = 1;
};

struct TZFZipDataDescriptor {
    uint32_t signature = ZipDataDescriptorSignature;
    uint32_t crc32 = 0;
    uint32_t compSize = 0;
    uint32_t unCompSize = 0;
};
#pragma pack(pop)

static_assert(sizeof(TZFZipLocalHeader) == 30);
static_assert(sizeof(TZFZipCentralDir) == 46);
static_assert(sizeof(TZFZipCentralDirEnd) == 22);
static_assert(sizeof(TZFZip64CentralDirEnd) == 56);
static_assert(sizeof(TZFZip64CentralDirEndLocator) == 20);
static_assert(sizeof(TZFZipDataDescriptor) == 16);

// One extra field: its data belongs to the entry that holds it.
struct TZFExtraFieldDataBlock {
    uint16_t headerID = 0;
    uint16_t dataSize = 0;
    std::vector<uint8_t> pData;
};

struct TZFZip64ExtendedInfo {
    uint64_t uncompSize = 0;
    uint64_t compSize = 0;
    uint64_t relOffsetLH = 0;
    uint32_t diskNumberStart = 0;
};
