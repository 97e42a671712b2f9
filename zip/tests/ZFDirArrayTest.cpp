// Tests of the archive's directory in memory: its records, and the hashed index of their names.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "zip/ZFDirArray.h"
#include "zip/ZFExcept.h"
#include "zip/ZFFileSys.h"

namespace {

// An ExtraID of 0 means no extra block. Otherwise the item gets one block whose single data byte
// is the low byte of the ID, so 0x109 carries 0x09.
TDirItem Entry(const String& Name, uint16_t ExtraID = 0)
{
    TDirItem Item;
    Item.Name = Name;
    if (ExtraID)
        Item.ExtraFields.push_back({ExtraID, 1, {uint8_t(ExtraID)}});
    return Item;
}

// Each entry's block ID is 0x100 plus its original position, so an entry can still be recognized
// after it has moved.
void Fill(TZFDirArray& A, int N)
{
    A.SetCount(N);
    for (int I = 0; I < N; ++I)
        A.SetItem(I, Entry(L"Dir/File" + IntToStr(I) + L".txt", uint16_t(0x100 + I)));
}

// Returns -1 when nothing is thrown, so a missing exception cannot pass for one of the expected
// codes. Exceptions of other types pass through and fail the test.
int NativeOf(const std::function<void()>& F)
{
    try {
        F();
    } catch (const EZFException& E) {
        return E.NativeError;
    }
    return -1;
}

} // namespace

TEST(ZFDirArray, NamesAreFoundWithoutRegardToCase)
{
    TZFDirArray A;
    Fill(A, 3);
    int32_t No = -1;
    EXPECT_TRUE(A.FileExists(L"dir/FILE1.TXT", No));
    EXPECT_EQ(No, 1);
    // A failed search must also overwrite the position, here the 1 left by the search before, with
    // -1.
    EXPECT_FALSE(A.FileExists(L"dir/file9.txt", No));
    EXPECT_EQ(No, -1);
}

TEST(ZFDirArray, DeletingShiftsLaterEntriesAndTheirIndex)
{
    TZFDirArray A;
    Fill(A, 10);
    // File9 moves from position 9 to 8, and the name index has to follow, or the lookup would
    // still answer 9.
    A.DeleteItem(3);
    EXPECT_EQ(A.Count(), 9);
    int32_t No = -1;
    EXPECT_TRUE(A.FileExists(L"dir/file9.txt", No));
    EXPECT_EQ(No, 8);
    EXPECT_FALSE(A.FileExists(L"dir/file3.txt", No));

    // The entry that moved down keeps its blocks; a new entry at the freed position starts clean.
    TDirItem Moved;
    A.GetItem(8, Moved);
    ASSERT_EQ(Moved.ExtraFields.size(), 1u);
    EXPECT_EQ(Moved.ExtraFields[0].headerID, 0x109);
    // Position 9 is in use again after the deletion. It must not show the name, blocks or stream
    // of the entry that stood there before the shift.
    A.SetCount(10);
    TDirItem Fresh;
    A.GetItem(9, Fresh);
    EXPECT_TRUE(Fresh.ExtraFields.empty());
    EXPECT_EQ(Fresh.Stream, nullptr);
    EXPECT_TRUE(Fresh.Name.empty());
}

TEST(ZFDirArray, DeletingReleasesAnOwnedStream)
{
    TZFDirArray A;
    A.SetCount(1);
    TDirItem Item = Entry(L"a");
    auto S = std::make_shared<TMemoryStream>();
    Item.Stream = S;
    Item.bDestroyStream = true;
    A.SetItem(0, Item);
    Item.Stream.reset();
    // Item has let go of its reference, so two are left: S and the record in the array. Deleting
    // the entry must drop the record's, which leaves 1.
    EXPECT_EQ(S.use_count(), 2);
    A.DeleteItem(0);
    EXPECT_EQ(S.use_count(), 1);
}

// The first growth adds 1000 places and the second 2000, hence 1000 and then 3000. A request
// beyond the step, as B's for 50000, gets exactly that many, and B's next growth still adds 2000.
// Lowering the count to 2 keeps the memory; a count of 0 gives it back.
TEST(ZFDirArray, GrowthAllocatesInDoublingStepsAndZeroReleases)
{
    TZFDirArray A;
    A.SetCount(1);
    EXPECT_EQ(A.AllocatedCount(), 1000);
    A.SetCount(1001);
    EXPECT_EQ(A.AllocatedCount(), 3000);
    A.SetCount(2);
    EXPECT_EQ(A.AllocatedCount(), 3000);
    A.SetCount(0);
    EXPECT_EQ(A.AllocatedCount(), 0);
    TZFDirArray B;
    B.SetCount(50000);
    EXPECT_EQ(B.AllocatedCount(), 50000);
    B.SetCount(50001);
    EXPECT_EQ(B.AllocatedCount(), 50000 + 2000);
}

TEST(ZFDirArray, RecordsStayInPlaceWhileTheArrayGrowsAndKeepWhatTheyHeldWhenCountedOutAndIn)
{
    TZFDirArray A;
    Fill(A, 3);
    // Pointers from ItemPtr have to stay valid while the array grows, so growth may not move
    // existing records. 25000 entries go far beyond the first allocation of 1000.
    TDirItem* First = A.ItemPtr(0);
    A.SetCount(25000);
    EXPECT_EQ(A.ItemPtr(0), First);
    EXPECT_EQ(First->Name, L"Dir/File0.txt");
    EXPECT_TRUE(A.ItemPtr(24999)->Name.empty());
    // Lowering the count only hides entry 2, and raising it again brings the entry back with its
    // name. DeleteItem differs: the position it frees comes back empty.
    A.SetCount(2);
    A.SetCount(3);
    EXPECT_EQ(A.ItemPtr(2)->Name, L"Dir/File2.txt");
}

// Each accessor has its own code: 1 for SetItem, 2 for GetItem, 3 for ItemPtr and 4 for
// DeleteItem. With two entries the valid positions are 0 and 1, so position 2 tests the boundary
// itself.
TEST(ZFDirArray, IndexErrorsCarryTheirNativeCodes)
{
    TZFDirArray A;
    Fill(A, 2);
    TDirItem Item;
    EXPECT_EQ(NativeOf([&] { A.GetItem(-1, Item); }), 2);
    EXPECT_EQ(NativeOf([&] { A.GetItem(2, Item); }), 2);
    EXPECT_EQ(NativeOf([&] { A.SetItem(2, Item); }), 1);
    EXPECT_EQ(NativeOf([&] { A.ItemPtr(5); }), 3);
    EXPECT_EQ(NativeOf([&] { A.DeleteItem(2); }), 4);
    EXPECT_EQ(A.Count(), 2);
}

TEST(ZFDirArray, RenamingOntoANameHeldElsewhereRaises59)
{
    TZFDirArray A;
    Fill(A, 3);
    // Renaming must change the record and the index together: the new name is found at the same
    // position and the old one no longer is.
    A.SetItemName(1, L"renamed.txt");
    int32_t No;
    EXPECT_TRUE(A.FileExists(L"RENAMED.txt", No));
    EXPECT_EQ(No, 1);
    EXPECT_FALSE(A.FileExists(L"dir/file1.txt", No));

    // Entry 2's stored name now equals entry 0's in the index: a rename of entry 2 must refuse.
    A.ItemPtr(2)->Name = L"dir/file0.txt";
    // Writing through ItemPtr changed the record without telling the index. The refusal must come
    // before the record is touched, as the name checked next is still the one written above.
    EXPECT_EQ(NativeOf([&] { A.SetItemName(2, L"other"); }), 59);
    EXPECT_EQ(A.ItemPtr(2)->Name, L"dir/file0.txt");
}

TEST(ZFDirArray, AssignAndAppendCopyEntriesAndIndex)
{
    TZFDirArray A, B;
    Fill(A, 3);
    B.Assign(A);
    // The appended copies take positions 3 to 5, so position 4 is entry 1 of the second copy.
    B.Append(A);
    EXPECT_EQ(B.Count(), 6);
    TDirItem Item;
    B.GetItem(4, Item);
    EXPECT_EQ(Item.Name, L"Dir/File1.txt");
    int32_t No;
    EXPECT_TRUE(B.FileExists(L"dir/file2.txt", No));
    B.GetItem(No, Item); // one of the two entries of that name
    EXPECT_EQ(Item.Name, L"Dir/File2.txt");
    B.ItemPtr(0)->ExtraFields.clear();
    A.GetItem(0, Item);
    EXPECT_EQ(Item.ExtraFields.size(), 1u); // copies own their blocks
}

TEST(ZFStringHash, ManyEntriesStayFindableAcrossRebuilds)
{
    TZFHashedStringList L;
    for (int I = 0; I < 6000; ++I) {
        L.Add(L"name" + IntToStr(I));
        // Looking a name up this early means the remaining names are added after the index has
        // been used, so it must take them in as it grows.
        if (I == 10)
            EXPECT_EQ(L.IndexOf(L"NAME5"), 5);
    }
    EXPECT_EQ(L.IndexOf(L"name5999"), 5999);
    L.Delete(0);
    EXPECT_EQ(L.IndexOf(L"name5999"), 5998);
    L.Add(L"key=value");
    // IndexOfName compares only the part before the equals sign, here without regard to case.
    EXPECT_EQ(L.IndexOfName(L"KEY"), L.Count() - 1);
    TZFStringHash H(7);
    H.Add(L"a", 1);
    EXPECT_TRUE(H.Modify(L"a", 2));
    EXPECT_EQ(H.ValueOf(L"a"), 2);
    H.Remove(L"a");
    EXPECT_EQ(H.ValueOf(L"a"), -1);
    EXPECT_FALSE(H.Modify(L"a", 3));
}

TEST(ZFStringHash, DuplicateKeysKeepTheirOrderAcrossRemovalsReuseAndRehashing)
{
    // One bucket first, so every key shares a chain; then spread, then squeezed back into one.
    TZFStringHash H(1);
    // Each key gets ten values in rising order: k0 holds 0, 4 and so on to 36, k1 ends at 37, k2
    // at 38 and k3 at 39. ValueOf answers with the newest, so removing k2 without a value drops 38
    // and uncovers 34.
    for (int I = 0; I < 40; ++I)
        H.Add(L"k" + IntToStr(I % 4), I);
    H.Remove(L"k1", 13); // from the middle of its key's items
    H.Remove(L"k2");     // the newest of its key
    H.Add(L"k3", 100);   // takes a removed item's place, yet is the newest of its key
    for (uint32_t Size : {64u, 1u, 3u}) {
        // Rehashing relinks the items into other chains and must keep the age order within a key.
        // If it reversed a chain, k1 would answer 1 instead of 37.
        H.Rehash(Size);
        EXPECT_EQ(H.Size(), Size);
        EXPECT_EQ(H.ValueOf(L"k0"), 36);
        EXPECT_EQ(H.ValueOf(L"k1"), 37);
        EXPECT_EQ(H.ValueOf(L"k2"), 34);
        EXPECT_EQ(H.ValueOf(L"k3"), 100);
        EXPECT_EQ(H.LowestValueOf(L"k1"), 1);
        EXPECT_EQ(H.LowestValueOf(L"k3"), 3);
        EXPECT_EQ(H.ValueOf(L"k4"), -1);
    }
    H.Remove(L"k1", 13); // gone already: nothing else of the key goes
    EXPECT_EQ(H.LowestValueOf(L"k1"), 1);
    // k1 had ten values and lost 13, so nine removals use it up. k0 must survive them although the
    // keys share buckets.
    for (int I = 0; I < 9; ++I)
        H.Remove(L"k1");
    EXPECT_EQ(H.ValueOf(L"k1"), -1);
    EXPECT_EQ(H.ValueOf(L"k0"), 36);
    H.Clear();
    EXPECT_EQ(H.ValueOf(L"k0"), -1);
    H.Add(L"k0", 5);
    EXPECT_EQ(H.ValueOf(L"k0"), 5);
}

TEST(ZFHashedStringList, LookupsAgreeWithALinearSearchThroughAddsUpdatesDeletesAndClears)
{
    // Few distinct keys in mixed case, so keys repeat, updates move strings between chains, the index grows
    // past its first buckets and deletes force rebuilds; every lookup is checked against a plain search.
    for (bool CaseSensitive : {false, true}) {
        SCOPED_TRACE(CaseSensitive ? "case-sensitive" : "case-blind");
        TZFHashedStringList L;
        // Set before the first string is added, so all the strings are indexed under one rule.
        L.CaseSensitive = CaseSensitive;
        std::vector<String> Model; // the strings as stored, by position
        uint32_t Seed = 12345;
        auto Next = [&Seed](uint32_t N) {
            // Unsigned arithmetic wraps, so the sequence is the same on every run. The shift drops
            // the low bits, which repeat after short periods in a generator of this kind.
            Seed = Seed * 1103515245u + 12345u;
            return (Seed >> 8) % N;
        };
        auto RandomKey = [&] {
            // There are 3 * 700 = 2100 names, each in mixed or lower case: 2100 keys when case is
            // ignored and 4200 when it counts.
            String K = L"D" + IntToStr(int(Next(3))) + L"/f" + IntToStr(int(Next(700))) + L".TXT";
            if (Next(2))
                K = ZFLowerCase(K);
            return K;
        };
        auto KeyOf = [&](const String& S) { return CaseSensitive ? S : ZFLowerCase(S); };
        std::vector<String> Keys; // the model's strings as the list compares them
        auto Expected = [&](const String& S) {
            // The search stops at the first match, so for a repeated key the list must answer with
            // its lowest position, not its newest.
            auto It = std::find(Keys.begin(), Keys.end(), KeyOf(S));
            return It == Keys.end() ? -1 : int32_t(It - Keys.begin());
        };
        for (int Step = 0; Step < 12000; ++Step) {
            const uint32_t Op = Next(100);
            // About 45 steps in 100 add, 20 update, 3 delete and 1 clears; the rest look up. An
            // empty model always adds, which also keeps Next from dividing by zero in the branches
            // that pick a position.
            if (Op < 45 || Model.empty()) {
                String K = RandomKey();
                Model.push_back(K);
                Keys.push_back(KeyOf(K));
                ASSERT_EQ(L.Add(K), int32_t(Model.size()) - 1);
            } else if (Op < 65) {
                const int32_t I = int32_t(Next(uint32_t(Model.size())));
                Model[size_t(I)] = RandomKey();
                Keys[size_t(I)] = KeyOf(Model[size_t(I)]);
                L.Update(I, Model[size_t(I)]);
            } else if (Op < 68) {
                const int32_t I = int32_t(Next(uint32_t(Model.size())));
                Model.erase(Model.begin() + I);
                Keys.erase(Keys.begin() + I);
                L.Delete(I);
            } else if (Op == 68 && Step < 3000) {
                Model.clear();
                Keys.clear();
                L.Clear();
            } else {
                const String K = RandomKey();
                ASSERT_EQ(L.IndexOf(K), Expected(K)) << Step;
            }
        }
        ASSERT_EQ(L.Count(), int32_t(Model.size()));
        // A stride of 97 samples strings over the whole list and keeps the number of linear
        // searches small.
        for (size_t I = 0; I < Model.size(); I += 97)
            EXPECT_EQ(L.IndexOf(Model[I]), Expected(Model[I]));
    }
}
