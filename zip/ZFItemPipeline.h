#pragma once
// Moving one item's bytes: compressing (deflate or store), checksumming and encrypting a source into the
// archive, and reading an item back out of it (across volumes), asking for a password until it fits,
// decrypting, inflating and checking size, CRC-32 or the AES authentication code.

#include <cstdint>
#include <functional>

#include "framework/Streams.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFDirArray.h"
#include "zip/ZFTypes.h"

class TAESCryptoTransform;
struct TTraditionalKeys;

// The archiver's per-batch counters and flags. The pipeline reads them and leaves them behind for the next
// item; a cancel set here stops the batch.
struct TZFPipelineState {
    int64_t Progress = 0, ProgressMax = 0;
    int64_t ProcessedFilesSize = 0, ProcessedFilesTotalSize = 0;
    int32_t ProcessedFileNo = 0, ProcessedFileCount = 0;
    bool ProgressEnabled = false;
    bool ProgressCancel = false;
    bool SkipFile = false;
    // Set while a password is only being tested: a wrong one fails the item instead of prompting.
    bool SuppressPasswordEvent = false;
};

// Read-buffer size for compressing at a given mode (0 to 9).
int32_t ZFCompressBufferSize(uint8_t Mode);

constexpr int32_t ZFExtractPieceSize = 1048576;
constexpr int32_t ZFStoredCopyRun = 65535;

class TZFItemPipeline {
public:
    // Events, the password and the archive's file name come from Archiver; the counters live in State.
    TZFItemPipeline(TZFBaseArchiver& Archiver, TZFPipelineState& State);
    // As above, with the encryption method and Zip64 mode taken from the zip archiver.
    TZFItemPipeline(TZipArchiver& Archiver, TZFPipelineState& State);

    TZFCryptoAlgorithm EncryptionMethod = caPkzipClassic;
    TZip64Mode Zip64Mode = zmAuto;
    // In a single-file archive an item's data may not run past the central directory; -1: not known.
    bool MultiVolume = false;
    int64_t CentralDirOffset = -1;
    // Opens the next volume for reading and returns its stream, or nullptr when there is none.
    std::function<TStream*()> OpenNextVolume;

    // Reads Source from position 0 to its end and writes the item's data (encryption header, compressed
    // data, authentication code) at Output's position; fills the record's CRC, sizes, method and Zip64
    // marks. False when cancelled.
    bool CompressItem(TStream& Source, TStream& Output, TDirItem& Item);

    // Archive is positioned at the item's local header. Count 0 extracts the whole item and checks it;
    // otherwise extraction stops once StartPosition + Count bytes have come out and Output is left where
    // reading yields the bytes from StartPosition on. False for a failed check, a cancel or a skipped item
    // (State.SkipFile set).
    bool ExtractItem(TStream& Archive, TStream& Output, int64_t StartPosition, int32_t Count, TDirItem& Item);

    // Writes Count bytes; on a short write asks the disk-full event and retries at the same position.
    // False (with ProgressCancel set) when the event cancels.
    bool WriteWithRetry(TStream& Stream, const void* Data, int32_t Count);

    // Reads Count bytes from the current archive stream, going on to the next volumes when one ends.
    bool ReadAcrossVolumes(void* Buffer, int32_t Count);

private:
    bool FileProgress(const String& Name, TZFProcessOperation Operation, double Overall);
    bool ExtractData(TStream& Output, int64_t StartPosition, int32_t Count, TDirItem& Item, int64_t CompSize,
                     uint16_t Method, TAESCryptoTransform* Aes, TTraditionalKeys& Keys, bool CheckCrc,
                     int64_t& Written, uint32_t& Crc);

    TZFBaseArchiver& FArchiver;
    TZFPipelineState& FState;
    TStream* FArchive = nullptr;
};
