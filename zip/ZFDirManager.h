#pragma once
// The directory of one open archive: finding and reading the end records and the central directory,
// rebuilding the directory from local headers when an archive is damaged, measuring a stub in front of
// the entries, and writing the directory and end records back.

#include <cstdint>
#include <vector>

#include "framework/Streams.h"
#include "framework/Strings.h"
#include "zip/ZFDirArray.h"
#include "zip/ZFTypes.h"

class TZFBaseArchiver;

class TZFDirManager {
public:
    // Takes Stream (not owned). With bCreate the archive is new: a self-extracting stub named by the
    // archiver is copied in front of it.
    TZFDirManager(TStream* Stream, bool bCreate, TZFBaseArchiver* Arc);
    TZFDirManager(const TZFDirManager&) = delete;
    TZFDirManager& operator=(const TZFDirManager&) = delete;

    void LoadDir();
    // Writes the central directory and the end records; Stream, when given, becomes the manager's stream.
    void SaveDir(bool RecreateCDirEnd, TStream* Stream = nullptr);
    bool HasCentralDirEnd();
    bool IsSFXArchive();
    bool IsEncrypted();
    void ApplyStubOffset();
    void MergeWith(TZFDirManager& DMHandleToAdd);

    // The end record nearest the end of the stream that validates; Position -1 when none.
    bool FindCentralDirEnd(TZFZipCentralDirEnd& End, int64_t& Position, uint32_t Signature);
    void RecoverDir();
    void FindStubSize(int64_t P);
    // The first position at or after From where Signature stands; -1 when none.
    int64_t FindSignature(uint32_t Signature, int64_t From, int32_t BlockSize = 65535);

    // Where the local header of an entry lies (the Zip64 value when the 32-bit field holds its marker).
    static int64_t LocalHeaderOffset(const TDirItem& Item);
    static int64_t CompressedSizeOf(const TDirItem& Item);
    static int64_t UncompressedSizeOf(const TDirItem& Item);

    TStream* FCompressedStream = nullptr;
    bool FIsCustomStream = false;
    TZFBaseArchiver* FArc = nullptr;
    TZFDirArray RBCDir;
    TZFDirArray CDir;
    RawByteString ArchiveComment;
    TZFZip64CentralDirEndLocator Zip64CentralDirEndLocator;
    TZFZip64CentralDirEnd Zip64CentralDirEnd;
    TZFZipCentralDirEnd CentralDirEnd;
    int64_t StubSize = 0;
    bool FZip64 = false;
    int64_t CentralDirOffset = 0;
    // Where the end record was found by the last load or written by the last save; -1 when unknown.
    int64_t CentralDirEndPosition = -1;
    // The last load found the archive damaged: its directory was rebuilt from local headers, or entries
    // lie outside the archive or inside one another.
    bool Damaged = false;

private:
    // Marks entries whose local header lies outside the archive or inside another entry's data.
    void CheckEntryPlaces();
    // Every position of Signature in the stream, in order.
    std::vector<int64_t> ListSignatures(uint32_t Signature);
    // A window of the stream kept by FindSignature, so that searches from nearby positions read it once.
    std::vector<uint8_t> FScanCache;
    int64_t FScanStart = -1;
    void ResetDir();
    bool OEMFileNames() const;
    bool OpenCorrupted() const;
    bool Spanning() const;
};
