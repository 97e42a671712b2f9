/*
 * Keeps items and their collection linked both ways and reports changes through the virtual Notify
 * and Update. Joining and leaving run through SetCollection into InsertItem and RemoveItem, which
 * change the list and the item's back pointer together, so deleting an item also takes it off the
 * list. While FUpdateCount is above zero Update is held back, but Notify still goes out at once.
 * Every BeginUpdate needs its EndUpdate, which is why the batch methods close the batch before
 * they rethrow.
 */
#include "framework/Collection.h"

#include <algorithm>

#include "framework/Exceptions.h"
#include "framework/Lists.h"

// --- TCollectionItem --------------------------------------------------------------------------------------

TCollectionItem::TCollectionItem(TCollection* Collection)
{
    // This runs before a derived item's constructor body, so Notify and Update meet an item whose
    // derived part is not built yet.
    SetCollection(Collection);
}

TCollectionItem::~TCollectionItem()
{
    SetCollection(nullptr);
}

// The old collection is left before the new one is joined, and the item gets a new ID there.
void TCollectionItem::SetCollection(TCollection* Value)
{
    if (FCollection == Value)
        return;
    if (FCollection)
        FCollection->RemoveItem(this);
    if (Value)
        Value->InsertItem(this);
}

int TCollectionItem::Index() const
{
    if (!FCollection)
        return -1;
    auto& items = FCollection->FItems;
    return int(std::find(items.begin(), items.end(), this) - items.begin());
}

void TCollectionItem::SetIndex(int Value)
{
    int current = Index();
    if (current < 0 || current == Value)
        return;
    FCollection->MoveItem(this, Value);
    Changed(true);
}

String TCollectionItem::DisplayName() const
{
    return ClassNameForErrors();
}

void TCollectionItem::Changed(bool AllItems)
{
    if (FCollection && FCollection->FUpdateCount == 0)
        FCollection->Update(AllItems ? nullptr : this);
}

// --- TCollection ------------------------------------------------------------------------------------------

TCollection::TCollection(TCollectionItemClass ItemClass) : FItemClass(ItemClass) {}

TCollection::~TCollection()
{
    // Items leave quietly: the collection is going, nobody is to be told about each one.
    ++FUpdateCount;
    // Each delete shortens FItems through the item's destructor, which ends the loop.
    while (!FItems.empty())
        delete FItems.back();
}

TCollectionItem* TCollection::Add()
{
    TCollectionItem* item = FItemClass(this);
    // An item class whose constructor did not join the collection is joined here.
    if (item->FCollection != this)
        item->SetCollection(this);
    return item;
}

TCollectionItem* TCollection::Insert(int Index)
{
    if (Index < 0 || Index > Count())
        ListIndexError(Index);
    // The batch hides the moment when the new item still stands at the end: Insert(1) into A B C
    // passes through A B C X to A X B C with one Update.
    BeginUpdate();
    TCollectionItem* item = nullptr;
    try {
        item = Add();
        MoveItem(item, Index);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    return item;
}

void TCollection::Delete(int Index)
{
    // Items checks the index before anyone is notified. cnDeleting is followed by cnExtracting
    // from RemoveItem; Clear sends only the latter.
    Notify(Items(Index), cnDeleting);
    delete FItems[size_t(Index)];
}

void TCollection::Clear()
{
    if (FItems.empty())
        return;
    BeginUpdate();
    try {
        while (!FItems.empty())
            delete FItems.back();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

TCollectionItem* TCollection::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        ListIndexError(Index);
    return FItems[size_t(Index)];
}

void TCollection::SetItem(int Index, TCollectionItem* Value)
{
    Items(Index)->Assign(Value);
}

TCollectionItem* TCollection::FindItemID(int ID) const
{
    for (TCollectionItem* item : FItems)
        if (item->FID == ID)
            return item;
    return nullptr;
}

void TCollection::BeginUpdate()
{
    ++FUpdateCount;
}

void TCollection::EndUpdate()
{
    // A surplus EndUpdate does nothing, and only the outermost one reports.
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Changed();
}

void TCollection::Changed()
{
    if (FUpdateCount == 0)
        Update(nullptr);
}

void TCollection::Assign(TPersistent* Source)
{
    auto* source = dynamic_cast<TCollection*>(Source);
    if (!source) {
        TPersistent::Assign(Source);
        return;
    }
    // Clearing first would destroy the very items to be copied.
    if (source == this)
        return;
    BeginUpdate();
    try {
        Clear();
        for (TCollectionItem* item : source->FItems)
            Add()->Assign(item);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCollection::InsertItem(TCollectionItem* Item)
{
    FItems.push_back(Item);
    Item->FCollection = this;
    // The counter never steps back, so the ID of a deleted item is not given out again.
    Item->FID = FNextID++;
    Notify(Item, cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item)
{
    // Sent while the item is still listed, so a handler can read its Index.
    Notify(Item, cnExtracting);
    FItems.erase(std::remove(FItems.begin(), FItems.end(), Item), FItems.end());
    Item->FCollection = nullptr;
    Changed();
}

void TCollection::MoveItem(TCollectionItem* Item, int NewIndex)
{
    if (NewIndex < 0 || NewIndex >= Count())
        ListIndexError(NewIndex);
    // NewIndex counts positions after the item is taken out: moving A to 2 in A B C D gives B C A
    // D. Reporting the change is left to the callers.
    FItems.erase(std::find(FItems.begin(), FItems.end(), Item));
    FItems.insert(FItems.begin() + NewIndex, Item);
}
