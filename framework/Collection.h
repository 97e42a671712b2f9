#pragma once
// Collections: an ordered set of items of one class that the collection creates and owns. Every item has
// a position (Index, which may be changed to move it) and an ID that stays with it for the collection's
// life. Changes reach the collection's Update, once per batch inside BeginUpdate/EndUpdate.

#include <vector>

#include "framework/Component.h"

class TCollection;

class TCollectionItem : public TPersistent {
public:
    // Joins Collection (may be null) at its end.
    explicit TCollectionItem(TCollection* Collection);
    // Leaves its collection.
    ~TCollectionItem() override;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;

    TCollection* Collection() const { return FCollection; }
    // Moves the item to another collection (or none).
    void SetCollection(TCollection* Value);
    int ID() const { return FID; }
    // -1 outside a collection.
    int Index() const;
    // Moves the item to position Value.
    virtual void SetIndex(int Value);
    virtual String DisplayName() const;

protected:
    // Tells the collection that this item (AllItems false) or the collection as a whole changed.
    void Changed(bool AllItems);

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
    int FID = 0;
};

// How a collection makes its items: a function that creates an item of the right class in the collection.
using TCollectionItemClass = TCollectionItem* (*)(TCollection* Collection);

template <class T> TCollectionItem* CollectionItemClass(TCollection* Collection)
{
    return new T(Collection);
}

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollection : public TPersistent {
public:
    explicit TCollection(TCollectionItemClass ItemClass);
    ~TCollection() override;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    TCollectionItem* Add();
    // A new item at Index (0..Count).
    TCollectionItem* Insert(int Index);
    void Delete(int Index);
    void Clear();
    int Count() const { return int(FItems.size()); }
    TCollectionItem* Items(int Index) const;
    // Assigns Value to the item at Index.
    void SetItem(int Index, TCollectionItem* Value);
    TCollectionItem* FindItemID(int ID) const;
    TCollectionItemClass ItemClass() const { return FItemClass; }

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return FUpdateCount; }

    // Replaces the items with new ones assigned from Source's items, one by one; one Update at the end.
    void Assign(TPersistent* Source) override;
    virtual TPersistent* GetOwner() const { return nullptr; }

protected:
    // Item is the one that changed, or null when the collection as a whole did.
    virtual void Update(TCollectionItem* Item) {}
    virtual void Notify(TCollectionItem* Item, TCollectionNotification Action) {}
    // Calls Update(nullptr) unless a batch is open.
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* Item);
    void RemoveItem(TCollectionItem* Item);
    void MoveItem(TCollectionItem* Item, int NewIndex);
    TCollectionItemClass FItemClass;
    std::vector<TCollectionItem*> FItems;
    int FUpdateCount = 0;
    int FNextID = 0;
};

// A collection that knows the object that holds it.
class TOwnedCollection : public TCollection {
public:
    TOwnedCollection(TPersistent* AOwner, TCollectionItemClass ItemClass)
        : TCollection(ItemClass), FOwner(AOwner)
    {
    }
    TPersistent* GetOwner() const override { return FOwner; }

private:
    TPersistent* FOwner;
};
