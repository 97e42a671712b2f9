/*
 * Exercises the pointer list, the owning object list and item collections by editing them and
 * comparing their contents, object lifetimes and callbacks with expected values. Small integers
 * cast to pointers fill the plain list, so its order can be compared as numbers. Objects that
 * count their destruction show who frees what. A collection that logs its hooks shows when updates
 * are reported; the tests clear those logs between steps, so an expectation covers what happened
 * since the last clear.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/Collection.h"
#include "framework/Exceptions.h"
#include "framework/Lists.h"

namespace {

// The counter is held by reference and must outlive the object: in the object list test freed is
// declared before outside, so it is destroyed after it.
struct Counted : TObject {
    explicit Counted(int& ACounter) : Counter(ACounter) {}
    ~Counted() override { ++Counter; }
    int& Counter;
};

int P(void* Item)
{
    return int(reinterpret_cast<intptr_t>(Item));
}
// V(0) is the null pointer, so a null entry comes back as 0 in Values.
void* V(int Value)
{
    return reinterpret_cast<void*>(intptr_t(Value));
}

std::vector<int> Values(const TList& L)
{
    std::vector<int> v;
    for (int i = 0; i < L.Count(); ++i)
        v.push_back(P(L[i]));
    return v;
}

// A collection item with one property, and a collection that records its updates.
class TNamedItem : public TCollectionItem {
public:
    using TCollectionItem::TCollectionItem;
    // Writing Title directly reports nothing to the collection; SetTitle does, through Changed.
    String Title;
    void SetTitle(const String& Value)
    {
        Title = Value;
        Changed(false);
    }
    void Assign(TPersistent* Source) override
    {
        if (auto* item = dynamic_cast<TNamedItem*>(Source)) {
            Title = item->Title;
            return;
        }
        TCollectionItem::Assign(Source);
    }
};

class TRecordingCollection : public TOwnedCollection {
public:
    explicit TRecordingCollection(TPersistent* AOwner = nullptr)
        : TOwnedCollection(AOwner, CollectionItemClass<TNamedItem>)
    {
    }
    // The cast holds because the constructor registers TNamedItem as the item class.
    TNamedItem* Item(int Index) const { return static_cast<TNamedItem*>(Items(Index)); }
    std::vector<TCollectionItem*> Updates;
    std::vector<TCollectionNotification> Notices;

protected:
    // A null item stands for the collection as a whole, a non-null one for a change to that item
    // alone.
    void Update(TCollectionItem* AItem) override { Updates.push_back(AItem); }
    void Notify(TCollectionItem*, TCollectionNotification Action) override { Notices.push_back(Action); }
};

std::vector<String> Titles(const TRecordingCollection& C)
{
    std::vector<String> v;
    for (int i = 0; i < C.Count(); ++i)
        v.push_back(C.Item(i)->Title);
    return v;
}

} // namespace

TEST(Lists, ListEditsKeepOrderAndRejectBadIndexes)
{
    TList L;
    for (int i = 1; i <= 4; ++i)
        L.Add(V(i));
    L.Insert(0, V(9));
    // The count is 5 here, so index 5 appends. Further down the count is 4 and the same index
    // raises.
    L.Insert(5, nullptr);
    EXPECT_EQ(Values(L), (std::vector<int>{9, 1, 2, 3, 4, 0}));
    // Move gives 1, 2, 3, 4, 9, 0, then Exchange swaps the first two.
    L.Move(0, 4);
    L.Exchange(0, 1);
    EXPECT_EQ(Values(L), (std::vector<int>{2, 1, 3, 4, 9, 0}));
    // Pack drops the null entry, leaving 2, 1, 3, 4, 9. Remove then answers the index where 3
    // stood, or -1 once it is gone.
    L.Pack();
    EXPECT_EQ(L.Remove(V(3)), 2);
    EXPECT_EQ(L.Remove(V(3)), -1);
    L.Sort([](void* A, void* B) { return P(A) - P(B); });
    EXPECT_EQ(Values(L), (std::vector<int>{1, 2, 4, 9}));
    EXPECT_EQ(P(L.First()), 1);
    EXPECT_EQ(P(L.Last()), 9);
    try {
        L.Items(4);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message, L"List index out of bounds (4)");
    }
    EXPECT_THROW(L.Insert(5, nullptr), EListError);
    EXPECT_THROW(L.Delete(-1), EListError);
    // Unlike Insert, Move needs a target that is an existing index, so the count itself is
    // refused.
    EXPECT_THROW(L.Move(0, 4), EListError);
    L.Clear();
    EXPECT_THROW(L.First(), EListError);
}

TEST(Lists, ObjectListFreesWhatItOwnsButNeverExtractedObjects)
{
    int freed = 0;
    Counted* kept = nullptr;
    {
        TObjectList L;
        for (int i = 0; i < 4; ++i)
            L.Add(new Counted(freed));
        L.Delete(0);
        EXPECT_EQ(freed, 1);
        L.Remove(L[0]);
        EXPECT_EQ(freed, 2);
        // Extract takes the object out without freeing it, so the test must delete it.
        kept = static_cast<Counted*>(L.Extract(L[0]));
        EXPECT_EQ(freed, 2);
        EXPECT_EQ(L.Count(), 1);
    }
    EXPECT_EQ(freed, 3); // the last one went with the list
    delete kept;
    EXPECT_EQ(freed, 4);

    Counted outside(freed);
    {
        // With false the list does not own its objects; outside is on the stack and must not be
        // deleted by Clear or the destructor.
        TObjectList borrowed(false);
        borrowed.Add(&outside);
        borrowed.Clear();
        borrowed.Add(&outside);
    }
    EXPECT_EQ(freed, 4);
}

TEST(Collections, ItemsKeepUniqueIdsAndMoveByIndex)
{
    TRecordingCollection C;
    auto* a = static_cast<TNamedItem*>(C.Add());
    auto* b = static_cast<TNamedItem*>(C.Add());
    auto* c = static_cast<TNamedItem*>(C.Insert(0));
    a->Title = L"a", b->Title = L"b", c->Title = L"c";
    EXPECT_EQ(Titles(C), (std::vector<String>{L"c", L"a", L"b"}));
    EXPECT_EQ(a->ID(), 0);
    EXPECT_EQ(b->ID(), 1);
    EXPECT_EQ(c->ID(), 2);
    EXPECT_EQ(c->Index(), 0);
    EXPECT_EQ(a->Collection(), &C);

    C.Delete(1); // a
    auto* d = static_cast<TNamedItem*>(C.Add());
    EXPECT_EQ(d->ID(), 3); // ids are never reused
    EXPECT_EQ(C.FindItemID(0), nullptr);
    EXPECT_EQ(C.FindItemID(1), b);

    // The order goes from c, b, d to d, c, b.
    d->SetIndex(0);
    EXPECT_EQ(d->Index(), 0);
    EXPECT_EQ(b->Index(), 2);
    delete b; // an item freed directly leaves its collection
    EXPECT_EQ(C.Count(), 2);
    EXPECT_THROW(C.Items(2), EListError);
    // The count is checked afterwards because a refused Insert must not leave a new item behind.
    EXPECT_THROW(C.Insert(3), EListError);
    EXPECT_EQ(C.Count(), 2);
}

TEST(Collections, UpdateNamesTheChangedItemAndBatchesCollapseToOne)
{
    TRecordingCollection C;
    auto* a = static_cast<TNamedItem*>(C.Add());
    EXPECT_EQ(C.Updates, std::vector<TCollectionItem*>{nullptr});
    EXPECT_EQ(C.Notices, std::vector<TCollectionNotification>{cnAdded});
    C.Updates.clear();
    a->SetTitle(L"x");
    EXPECT_EQ(C.Updates, std::vector<TCollectionItem*>{a});
    C.Updates.clear();

    C.BeginUpdate();
    C.Add();
    a->SetTitle(L"y");
    // Batches nest: the inner EndUpdate reports nothing, and the outer one reports a single null
    // for the add, the title change and the delete.
    C.BeginUpdate();
    C.Delete(1);
    C.EndUpdate();
    EXPECT_TRUE(C.Updates.empty());
    C.EndUpdate();
    EXPECT_EQ(C.Updates, std::vector<TCollectionItem*>{nullptr});

    C.Notices.clear();
    C.Delete(0);
    EXPECT_EQ(C.Notices, (std::vector<TCollectionNotification>{cnDeleting, cnExtracting}));
}

TEST(Collections, AssignCopiesItemByItemWithOneUpdate)
{
    TPersistent owner;
    TRecordingCollection source(&owner), target;
    EXPECT_EQ(source.GetOwner(), &owner);
    for (const wchar_t* t : {L"one", L"two", L"three"})
        static_cast<TNamedItem*>(source.Add())->Title = t;
    // An item already in the target must not survive Assign as a fourth title.
    target.Add();
    target.Updates.clear();
    target.Assign(&source);
    EXPECT_EQ(Titles(target), Titles(source));
    EXPECT_EQ(target.Updates, std::vector<TCollectionItem*>{nullptr});
    EXPECT_NE(target.Item(0), source.Item(0));

    // SetItem copies the content into the existing item, here the title of the source's third.
    target.SetItem(0, source.Item(2));
    EXPECT_EQ(target.Item(0)->Title, L"three");
    EXPECT_THROW(target.Assign(&owner), EConvertError);
}
