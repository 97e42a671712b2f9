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
    // The first entry, in the file's order, that does not stand where the directory says: no local header
    // at its place, or a place in front of the entries, inside another entry or past their end. -1 when
    // each stands where it is said to, which an update needs: it keeps entries by those places, and readers
    // that found them elsewhere would lose them. Checked once per load; our own commits keep it so.
    // Also the first whose central record and local header disagree on what readers go by (name, method,
    // check sum, sizes), or whose size neither gives: MisplacedReason then says how.
    int32_t MisplacedEntry();
    String MisplacedReason;
    bool IsSFXArchive();
    bool IsEncrypted();
    // Moves every entry's place By bytes further into the file (offsets written without a stub in front).
    void ApplyStubOffset(int64_t By);
    void MergeWith(TZFDirManager& DMHandleToAdd);

    // The end record nearest the end of the stream that validates; Position -1 when none.
    bool FindCentralDirEnd(TZFZipCentralDirEnd& End, int64_t& Position, uint32_t Signature);
    void RecoverDir();
    // Also learns from the first entries' own headers how far their offsets are from their places
    // (FOffsetShift; -1 when no header tells).
    void FindStubSize(int64_t P);
    // The first position at or after From where Signature stands; -1 when none.
    int64_t FindSignature(uint32_t Signature, int64_t From, int32_t BlockSize = 65535);

    // Where the local header of an entry lies (the Zip64 value when the 32-bit field holds its marker).
    static int64_t LocalHeaderOffset(const TDirItem& Item);
    static int64_t CompressedSizeOf(const TDirItem& Item);
    static int64_t UncompressedSizeOf(const TDirItem& Item);
    // A folder is an entry whose name ends in a separator, or one without data that has the folder
    // attribute (stored so, without the slash, by tools that go by the attribute). Files with data that
    // carry the attribute stay files.
    static bool IsFolder(const TDirItem& Item);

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
    // The last load rebuilt the directory from local headers: entries whose headers are gone are missing
    // from it without a trace.
    bool Rebuilt = false;
    // MisplacedEntry found every entry in its place since the last load.
    bool PlacesChecked = false;
    // Local headers the rebuild saw but could not take, kept as entries marked Lost, are at most this
    // many: a file of signatures is no archive of that many entries.
    static constexpr int32_t MaxLostItems = 4096;

private:
    // How many of the first entries in the file's order FindStubSize asks before it searches.
    static constexpr int32_t MaxStubWitnesses = 8;
    int64_t FOffsetShift = -1;
    // Whether a local header with the entry's own name stands at Offset.
    bool OwnHeaderAt(const TDirItem& Item, int64_t Offset);
    // How an entry's central record and its local header (Offset, name bytes when at hand), or a streamed
    // entry's data descriptor, disagree; empty when they agree. Sizes the record marks but lacks are taken
    // from the local header into the entry.
    String RecordsDisagree(TDirItem& Item, const TZFZipLocalHeader& LH, const uint8_t* LocalName,
                           int64_t Offset);
    // How an AES entry's encryption fields disagree (nullptr when they agree); a record whose field is
    // missing or unreadable takes the local header's.
    const wchar_t* AesFieldsDisagree(TDirItem& Item, const std::vector<uint8_t>& LocalExtra);
    // Whether the local header of Item at Offset (or the data descriptor of a streamed entry) gives a
    // compressed size other than its record's, one that ends its data by Next (where the following
    // entry's header stands).
    bool OwnerLocalFits(const TDirItem& Item, int64_t Offset, int64_t Next);
    // Marks entries whose local header lies outside the archive or inside another entry's data.
    void CheckEntryPlaces();
    // Every position of Signature in the stream, in order.
    std::vector<int64_t> ListSignatures(uint32_t Signature);
    // Count bytes of the stream at Position, read through a window kept in memory; nullptr when they do
    // not all lie inside the stream. The scans of one load look at every signature of a stub or of
    // damaged data (a file of nothing but signatures has a million): each look must cost no call to the
    // stream, so the window is read once per megabyte and the stream's size asked once per load.
    const uint8_t* ScanBytes(int64_t Position, int32_t Count);
    void ResetScan();
    std::vector<uint8_t> FScanCache;
    int64_t FScanStart = -1;
    int64_t FScanSize = -1;
    void ResetDir();
    bool OEMFileNames() const;
    bool OpenCorrupted() const;
    bool Spanning() const;
};
