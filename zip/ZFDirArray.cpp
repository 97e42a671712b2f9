// The archive's directory in memory: its records, and the hashed index of their lower-cased names.

#include "zip/ZFDirArray.h"

#include <algorithm>

#include "zip/ZFExcept.h"
#include "zip/ZFFileSys.h"

namespace {

constexpr uint32_t MinValueHashSize = 1000;
constexpr uint32_t NameHashSize = 256;
// A value index has two buckets per string when built, and is spread over twice as many once there are more
// strings than buckets: chains stay short at the cost of a few relinks per string in all.
constexpr int32_t EntriesPerBucket = 1;

String LowerName(const String& S)
{
    return ZFLowerCase(S);
}

// The table's own key of a string (64-bit FNV-1a over its UTF-16 units). HashOf rotates each character in
// by two places, so names that differ only in a few digits, as a tree of numbered files has them, share few
// of its values: 20,000 such names gave 2,208, and chains grew to 35 items, most of them compared whole.
uint64_t SpreadOf(const String& Key)
{
    uint64_t H = 0xCBF29CE484222325ull;
    for (wchar_t C : Key)
        H = (H ^ uint16_t(C)) * 0x100000001B3ull;
    return H;
}

size_t BucketOf(uint64_t Spread, size_t Buckets)
{
    return size_t((Spread ^ (Spread >> 32)) % Buckets);
}

} // namespace

// --- TZFStringHash ---------------------------------------------------------------------------------------

TZFStringHash::TZFStringHash(uint32_t aSize) : Buckets(std::max<uint32_t>(aSize, 1), -1), FSize(aSize) {}

TZFStringHash::~TZFStringHash() = default;

uint32_t TZFStringHash::HashOf(const String& Key) const
{
    uint32_t H = 0;
    for (wchar_t C : Key)
        H = ((H << 2) | (H >> 30)) ^ uint32_t(uint16_t(C));
    return H;
}

int32_t* TZFStringHash::Find(const String& Key, std::optional<int32_t> Value)
{
    const uint64_t H = SpreadOf(Key);
    int32_t* Link = &Buckets[BucketOf(H, Buckets.size())];
    for (; *Link >= 0; Link = &FItems[size_t(*Link)].Next) {
        const THashItem& Item = FItems[size_t(*Link)];
        if (Item.Spread == H && (!Value || Item.Value == *Value) && Item.Key == Key)
            break;
    }
    return Link;
}

void TZFStringHash::Unlink(int32_t* Link)
{
    const int32_t I = *Link;
    THashItem& Item = FItems[size_t(I)];
    *Link = Item.Next;
    Item.Key = String();
    Item.Next = FFree;
    FFree = I;
}

void TZFStringHash::Add(const String& Key, int32_t Value)
{
    const uint64_t H = SpreadOf(Key);
    int32_t& Head = Buckets[BucketOf(H, Buckets.size())];
    int32_t I = FFree;
    if (I >= 0) {
        FFree = FItems[size_t(I)].Next;
        FItems[size_t(I)] = THashItem{Key, H, Value, Head};
    } else {
        I = int32_t(FItems.size());
        FItems.push_back(THashItem{Key, H, Value, Head});
    }
    Head = I;
}

int32_t TZFStringHash::ValueOf(const String& Key) const
{
    const uint64_t H = SpreadOf(Key);
    for (int32_t I = Buckets[BucketOf(H, Buckets.size())]; I >= 0; I = FItems[size_t(I)].Next)
        if (FItems[size_t(I)].Spread == H && FItems[size_t(I)].Key == Key)
            return FItems[size_t(I)].Value;
    return -1;
}

int32_t TZFStringHash::LowestValueOf(const String& Key) const
{
    const uint64_t H = SpreadOf(Key);
    int32_t Lowest = -1;
    for (int32_t I = Buckets[BucketOf(H, Buckets.size())]; I >= 0; I = FItems[size_t(I)].Next) {
        const THashItem& Item = FItems[size_t(I)];
        if (Item.Spread == H && (Lowest < 0 || Item.Value < Lowest) && Item.Key == Key)
            Lowest = Item.Value;
    }
    return Lowest;
}

bool TZFStringHash::Modify(const String& Key, int32_t Value)
{
    const int32_t I = *Find(Key);
    if (I < 0)
        return false;
    FItems[size_t(I)].Value = Value;
    return true;
}

void TZFStringHash::Remove(const String& Key)
{
    int32_t* Link = Find(Key);
    if (*Link >= 0)
        Unlink(Link);
}

void TZFStringHash::Remove(const String& Key, int32_t Value)
{
    int32_t* Link = Find(Key, Value);
    if (*Link >= 0)
        Unlink(Link);
}

void TZFStringHash::Rehash(uint32_t aSize)
{
    std::vector<int32_t> Old(std::max<uint32_t>(aSize, 1), -1);
    Old.swap(Buckets);
    FSize = aSize;
    // Each old chain is walked from its head and every item goes to the end of its new chain, so items of
    // one key (always in one chain) stay newest first.
    std::vector<int32_t> Tails(Buckets.size(), -1);
    for (int32_t Head : Old)
        for (int32_t I = Head; I >= 0;) {
            THashItem& Item = FItems[size_t(I)];
            const int32_t Next = Item.Next;
            const size_t B = BucketOf(Item.Spread, Buckets.size());
            Item.Next = -1;
            (Tails[B] < 0 ? Buckets[B] : FItems[size_t(Tails[B])].Next) = I;
            Tails[B] = I;
            I = Next;
        }
}

void TZFStringHash::Clear()
{
    std::fill(Buckets.begin(), Buckets.end(), -1);
    FItems.clear();
    FFree = -1;
}

// --- TZFHashedStringList ---------------------------------------------------------------------------------

String TZFHashedStringList::KeyOf(const String& S) const
{
    return CaseSensitive ? S : LowerName(S);
}

uint64_t TZFHashedStringList::SpreadOfKey(const String& S) const
{
    return CaseSensitive ? SpreadOf(S) : SpreadOf(LowerName(S));
}

bool TZFHashedStringList::Matches(int32_t Index, uint64_t Spread, const String& Key) const
{
    if (FSlots[size_t(Index)].Spread != Spread)
        return false;
    return CaseSensitive ? FStrings[size_t(Index)] == Key : LowerName(FStrings[size_t(Index)]) == Key;
}

void TZFHashedStringList::Link(int32_t Index)
{
    int32_t& Head = FBuckets[BucketOf(FSlots[size_t(Index)].Spread, FBuckets.size())];
    FSlots[size_t(Index)].Next = Head;
    Head = Index;
}

void TZFHashedStringList::Unlink(int32_t Index)
{
    int32_t* Link = &FBuckets[BucketOf(FSlots[size_t(Index)].Spread, FBuckets.size())];
    while (*Link != Index)
        Link = &FSlots[size_t(*Link)].Next;
    *Link = FSlots[size_t(Index)].Next;
}

void TZFHashedStringList::Relink(uint32_t Buckets)
{
    FBuckets.assign(Buckets, -1);
    for (int32_t I = 0; I < Count(); ++I)
        Link(I);
}

int32_t TZFHashedStringList::Add(String S)
{
    FStrings.push_back(std::move(S));
    int32_t Index = Count() - 1;
    if (FValueIndexValid) {
        FSlots.push_back({SpreadOfKey(FStrings.back()), -1});
        if (int64_t(Count()) > int64_t(EntriesPerBucket) * int64_t(FBuckets.size()))
            Relink(2 * uint32_t(Count()));
        else
            Link(Index);
    }
    FNameHashValid = false;
    return Index;
}

void TZFHashedStringList::Update(int32_t Index, String NewValue)
{
    String& Stored = FStrings.at(size_t(Index));
    if (FValueIndexValid) {
        Unlink(Index);
        FSlots[size_t(Index)].Spread = SpreadOfKey(NewValue);
        Link(Index);
    }
    Stored = std::move(NewValue);
    FNameHashValid = false;
}

void TZFHashedStringList::Delete(int32_t Index)
{
    FStrings.erase(FStrings.begin() + Index);
    FValueIndexValid = false;
    FNameHashValid = false;
}

void TZFHashedStringList::Clear()
{
    FStrings.clear();
    FSlots.clear();
    std::fill(FBuckets.begin(), FBuckets.end(), -1);
    FNameHashValid = false;
}

void TZFHashedStringList::BuildValueIndex()
{
    if (FValueIndexValid)
        return;
    FSlots.resize(FStrings.size());
    for (int32_t I = 0; I < Count(); ++I)
        FSlots[size_t(I)].Spread = SpreadOfKey(FStrings[size_t(I)]);
    Relink(std::max<uint32_t>(2 * uint32_t(Count()), MinValueHashSize));
    FValueIndexValid = true;
}

void TZFHashedStringList::BuildNameHash()
{
    if (!FNameHash)
        FNameHash = std::make_unique<TZFStringHash>(NameHashSize);
    if (!FNameHashValid) {
        FNameHash->Clear();
        for (int32_t I = 0; I < Count(); ++I) {
            size_t Eq = FStrings[size_t(I)].find(L'=');
            if (Eq != String::npos)
                FNameHash->Add(KeyOf(FStrings[size_t(I)].substr(0, Eq)), I);
        }
        FNameHashValid = true;
    }
}

int32_t TZFHashedStringList::IndexOf(const String& S)
{
    BuildValueIndex();
    const String Lowered = CaseSensitive ? String() : LowerName(S);
    const String& Key = CaseSensitive ? S : Lowered;
    const uint64_t H = SpreadOf(Key);
    // Strings of one key share a chain in no set order: the whole chain is walked for the lowest.
    int32_t Lowest = -1;
    for (int32_t I = FBuckets[BucketOf(H, FBuckets.size())]; I >= 0; I = FSlots[size_t(I)].Next)
        if ((Lowest < 0 || I < Lowest) && Matches(I, H, Key))
            Lowest = I;
    return Lowest;
}

int32_t TZFHashedStringList::IndexOfName(const String& Name)
{
    BuildNameHash();
    return FNameHash->ValueOf(KeyOf(Name));
}

// --- TZFDirArray -----------------------------------------------------------------------------------------

TZFDirArray::TZFDirArray()
{
    FItemNamesList.CaseSensitive = true;
}

void TZFDirArray::ResetRecord(TDirItem& Item)
{
    Item = TDirItem();
}

void TZFDirArray::SetCount(int32_t Value)
{
    if (Value > AllocItemCount) {
        AllocBy = std::min(2 * AllocBy, MaxAllocBy);
        AllocItemCount = std::max(AllocItemCount + AllocBy, Value);
    }
    // Records are made a block at a time as they are first counted, not ahead for the whole allocation: a
    // record is large, and thousands never used cost fresh memory. A record counted out and in again keeps
    // what it held.
    while (FBlocks.size() * RecordsPerBlock < size_t(Value))
        FBlocks.push_back(std::make_unique<TDirItem[]>(RecordsPerBlock));
    if (Value == 0) {
        decltype(FBlocks)().swap(FBlocks);
        AllocItemCount = 0;
    }
    ItemCount = Value;
}

void TZFDirArray::GetItem(int32_t Index, TDirItem& Item) const
{
    if (Index < 0 || Index >= ItemCount)
        throw EZFException(2, nullptr);
    Item = Record(Index);
}

TDirItem* TZFDirArray::ItemPtr(int32_t Index)
{
    if (Index < 0 || Index >= ItemCount)
        throw EZFException(3, nullptr);
    return &Record(Index);
}

void TZFDirArray::SetItem(int32_t Index, const TDirItem& Item)
{
    if (Index < 0 || Index >= ItemCount)
        throw EZFException(1, nullptr);
    String Key = LowerName(Item.Name);
    if (Index < FItemNamesList.Count())
        FItemNamesList.Update(Index, Key);
    else if (Index == FItemNamesList.Count())
        FItemNamesList.Add(Key);
    else
        throw EZFException(58, nullptr);
    // Copying the record gives the stored entry its own copy of every extra block.
    Record(Index) = Item;
}

void TZFDirArray::Clear()
{
    for (int32_t I = 0; I < ItemCount; ++I)
        Record(I).ExtraFields.clear();
    ItemCount = 0;
    FItemNamesList.Clear();
}

void TZFDirArray::Assign(const TZFDirArray& da)
{
    if (&da == this)
        return;
    Clear();
    SetCount(da.Count());
    for (int32_t I = 0; I < da.Count(); ++I)
        SetItem(I, da.Record(I));
}

void TZFDirArray::Append(const TZFDirArray& da)
{
    int32_t Start = Count(), Extra = da.Count();
    SetCount(Start + Extra);
    for (int32_t I = 0; I < Extra; ++I)
        SetItem(Start + I, da.Record(I));
}

void TZFDirArray::DeleteItem(int32_t Index)
{
    if (Index < 0 || Index >= ItemCount)
        throw EZFException(4, nullptr);
    TDirItem& Item = Record(Index);
    Item.Stream.reset();
    Item.ExtraFields.clear();
    String Key = LowerName(Item.Name);
    int32_t Listed = Index < FItemNamesList.Count() && FItemNamesList.Strings(Index) == Key
                         ? Index
                         : FItemNamesList.IndexOf(Key);
    if (Listed >= 0)
        FItemNamesList.Delete(Listed);
    for (int32_t I = Index; I + 1 < ItemCount; ++I)
        Record(I) = std::move(Record(I + 1));
    ResetRecord(Record(ItemCount - 1));
    --ItemCount;
}

void TZFDirArray::DeleteItems(const std::vector<bool>& Marked)
{
    int32_t Kept = 0;
    for (int32_t I = 0; I < ItemCount; ++I) {
        if (I < int32_t(Marked.size()) && Marked[size_t(I)])
            continue;
        if (Kept != I)
            Record(Kept) = std::move(Record(I));
        ++Kept;
    }
    for (int32_t I = Kept; I < ItemCount; ++I)
        ResetRecord(Record(I));
    ItemCount = Kept;
    // The names are listed again in one go; deleting them one by one would rebuild the index each time.
    FItemNamesList.Clear();
    for (int32_t I = 0; I < ItemCount; ++I)
        FItemNamesList.Add(LowerName(Record(I).Name));
}

void TZFDirArray::ClearTags()
{
    for (int32_t I = 0; I < ItemCount; ++I)
        Record(I).Tagged = false;
}

bool TZFDirArray::FileExists(const String& FileName, int32_t& ItemNo)
{
    ItemNo = FItemNamesList.IndexOf(LowerName(FileName));
    return ItemNo >= 0;
}

void TZFDirArray::SetItemName(int32_t Index, String Name)
{
    TDirItem* Item = ItemPtr(Index);
    String NewKey = LowerName(Name);
    // The list runs parallel to the entries; with names that differ only in letter case a lookup finds the
    // first of them, so the entry's own line is checked by position. An entry just counted in has no line
    // yet and gets the next one, whatever name its record held: an empty one is also the name of a valid
    // entry (one stored without a name), and looking it up would find that entry's line.
    String OldKey = LowerName(Item->Name);
    if (Index < FItemNamesList.Count() && FItemNamesList.Strings(Index) == OldKey)
        FItemNamesList.Update(Index, std::move(NewKey));
    else if (Index == FItemNamesList.Count())
        FItemNamesList.Add(std::move(NewKey));
    else if (FItemNamesList.IndexOf(OldKey) < 0)
        FItemNamesList.Add(std::move(NewKey));
    else
        throw EZFException(59, nullptr);
    Item->Name = std::move(Name);
}
