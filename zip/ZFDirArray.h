#pragma once
// The directory of an open archive: an array of entries with an index from lower-cased names to positions.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "framework/Streams.h"
#include "framework/Strings.h"
#include "zip/ZFTypes.h"

// The fields of one byte come last, together, so that the record packs without gaps: a directory holds one
// record per entry, tens of thousands of them for a tree of small files.
struct TDirItem {
    TZFZipCentralDir CentralDir;
    uint16_t CompressionMethod = 0;
    String Name;    // '/' separates; a directory entry ends with '/'
    String OldName; // the name before a rename in the current update
    // The name's bytes as both headers hold them; empty for an entry whose name is yet to be written.
    // A kept entry is written back with these and its own flag bit 11, whatever our encoding would make;
    // NameStored tells an empty stored name from one yet to be encoded.
    RawByteString StoredName;
    RawByteString Comment;
    std::vector<TZFExtraFieldDataBlock> ExtraFields;
    TZFCryptoAlgorithm ZFEncryptionAlgorithm = caPkzipClassic;
    TZFProcessOperation Operation = poAdd;
    TZFZip64ExtendedInfo Zip64ExtInfo;
    RawByteString Password;
    // Shared by copies of the record; bDestroyStream says whether the archiver made it or the caller lent it.
    std::shared_ptr<TStream> Stream;
    int64_t Position = 0; // where the source's bytes begin
    int64_t Count = -1;   // how many bytes of the source to take; -1 to its end
    // The entry's index in the directory as the current update began; -1 for one added since. A commit
    // finds an entry's old bytes by it, whatever the names (repeated ones too) and the order.
    int32_t Origin = -1;
    String SrcFileName;
    bool bDestroyStream = false;
    bool bHugeFile = false;
    bool Modified = false;
    bool Tagged = false;
    uint8_t CompressionMode = 0;
    bool UseOldRijndael = false;
    // The entry's data lies inside another entry's (a damaged or hostile directory): it is not extracted.
    bool Overlapping = false;
    // A local header met while the directory was rebuilt whose data cannot be read (sizes past the end
    // of the archive, no data descriptor that fits): kept so that extracting it reports the loss.
    bool Lost = false;
    bool NameStored = false;
    // Size and place fields of the central record that hold the Zip64 marker while its Zip64 field had no
    // value for them (Zip64Uncompressed and the rest): written back so, not with values the record never had.
    uint8_t Zip64Missing = 0;
};

// A chained hash from string keys to integers; duplicate keys are allowed, the newest is found first by
// ValueOf, the lowest value by LowestValueOf. The items lie side by side in one array, linked by position and
// each keeping a 64-bit key of its string, so a lookup compares whole strings only where those keys agree and
// an item added costs no allocation of its own. HashOf is the list's published hash of a key; the table
// places its items by the wider key, which numbered names do not crowd into few chains.
class TZFStringHash {
public:
    explicit TZFStringHash(uint32_t aSize);
    virtual ~TZFStringHash();
    TZFStringHash(const TZFStringHash&) = delete;
    TZFStringHash& operator=(const TZFStringHash&) = delete;

    virtual uint32_t HashOf(const String& Key) const;
    void Add(const String& Key, int32_t Value);
    int32_t ValueOf(const String& Key) const; // -1 when absent
    int32_t LowestValueOf(const String& Key) const;
    bool Modify(const String& Key, int32_t Value);
    void Remove(const String& Key);
    // Removes the item of Key that holds Value, leaving other items of the same key.
    void Remove(const String& Key, int32_t Value);
    void Clear();
    // Spreads the items over aSize buckets without copying a key or hashing one again; items of one key
    // keep their order.
    void Rehash(uint32_t aSize);
    uint32_t Size() const { return FSize; }

private:
    struct THashItem {
        String Key;
        uint64_t Spread;
        int32_t Value;
        int32_t Next; // the next item of the bucket, -1 at its end
    };
    // The link that leads to the first item of Key, or to the first of Key holding Value when one is given;
    // a link holding -1 when there is none.
    int32_t* Find(const String& Key, std::optional<int32_t> Value = std::nullopt);
    void Unlink(int32_t* Link);
    std::vector<int32_t> Buckets;
    std::vector<THashItem> FItems;
    int32_t FFree = -1; // removed items, linked through Next, taken again first
    uint32_t FSize;
};

// A string list whose lookups go through lazily built hash tables. The index of whole strings keeps no copy
// of them: each string has a slot at its own position, holding its key's 64-bit spread and the next slot of
// its bucket, and the strings are compared where they lie.
class TZFHashedStringList {
public:
    bool CaseSensitive = false;

    int32_t Add(String S);
    void Update(int32_t Index, String NewValue);
    void Delete(int32_t Index);
    void Clear();
    // Of several strings that compare equal, the first.
    int32_t IndexOf(const String& S);
    int32_t IndexOfName(const String& Name);
    int32_t Count() const { return int32_t(FStrings.size()); }
    const String& Strings(int32_t Index) const { return FStrings.at(size_t(Index)); }

private:
    struct TSlot {
        uint64_t Spread;
        int32_t Next; // the next slot of the bucket, -1 at its end
    };
    String KeyOf(const String& S) const;
    uint64_t SpreadOfKey(const String& S) const;
    bool Matches(int32_t Index, uint64_t Spread, const String& Key) const;
    void Link(int32_t Index);
    void Unlink(int32_t Index);
    void Relink(uint32_t Buckets); // spreads every slot over that many buckets
    void BuildValueIndex();
    void BuildNameHash();
    std::vector<String> FStrings;
    std::vector<TSlot> FSlots;
    std::vector<int32_t> FBuckets;
    std::unique_ptr<TZFStringHash> FNameHash;
    bool FValueIndexValid = false, FNameHashValid = false;
};

class TZFDirArray {
public:
    TZFDirArray();

    int32_t Count() const { return ItemCount; }
    void SetCount(int32_t Value);
    int32_t AllocatedCount() const { return AllocItemCount; }

    void GetItem(int32_t Index, TDirItem& Item) const;
    TDirItem* ItemPtr(int32_t Index);
    void SetItem(int32_t Index, const TDirItem& Item);
    void Clear();
    void Assign(const TZFDirArray& da);
    void Append(const TZFDirArray& da);
    void DeleteItem(int32_t Index);
    // Removes every entry whose flag is set, in one pass (Marked holds one flag per entry).
    void DeleteItems(const std::vector<bool>& Marked);
    void ClearTags();
    bool FileExists(const String& FileName, int32_t& ItemNo);
    void SetItemName(int32_t Index, String Name);

    int32_t AllocBy = 500;
    int32_t MaxAllocBy = 10000;

private:
    static void ResetRecord(TDirItem& Item);
    TDirItem& Record(int32_t Index)
    {
        return FBlocks[size_t(Index) / RecordsPerBlock][size_t(Index) % RecordsPerBlock];
    }
    const TDirItem& Record(int32_t Index) const
    {
        return FBlocks[size_t(Index) / RecordsPerBlock][size_t(Index) % RecordsPerBlock];
    }
    // Records lie in blocks that stay where they are: growing never moves the records already there (a
    // tree of small files made a vector copy its records over and over into fresh memory), and a record
    // held by reference stays valid while records are added behind it. A block is one allocation for
    // many records, and is made only when the count first reaches it.
    static constexpr size_t RecordsPerBlock = 64;
    std::vector<std::unique_ptr<TDirItem[]>> FBlocks;
    // The entries' names lowered by the array itself, so the list compares them as they are.
    TZFHashedStringList FItemNamesList;
    int32_t AllocItemCount = 0;
    int32_t ItemCount = 0;
};
