#pragma once
// TList, a list of untyped pointers, and TObjectList, which may own the objects it holds. An index
// outside the list raises EListError "List index out of bounds (N)".

#include <functional>
#include <vector>

#include "framework/Component.h"

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

class TList {
public:
    using TListSortCompare = std::function<int(void* Item1, void* Item2)>;

    TList() = default;
    virtual ~TList();
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;

    int Count() const { return int(FItems.size()); }
    void* Items(int Index) const;
    void* operator[](int Index) const { return Items(Index); }
    void Put(int Index, void* Item);
    int Add(void* Item);
    void Insert(int Index, void* Item);
    void Delete(int Index);
    // Removes the first occurrence of Item; returns its former index or -1.
    int Remove(void* Item);
    // Removes Item without the deletion notice (an owning list hands it back instead of freeing it).
    void* Extract(void* Item);
    int IndexOf(void* Item) const;
    void Clear();
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);
    void* First() const { return Items(0); }
    void* Last() const { return Items(Count() - 1); }
    // Drops the nil entries.
    void Pack();
    void Sort(const TListSortCompare& Compare);

protected:
    virtual void Notify(void* Ptr, TListNotification Action) {}
    void CheckIndex(int Index) const;

private:
    std::vector<void*> FItems;
};

class TObjectList : public TList {
public:
    explicit TObjectList(bool AOwnsObjects = true) : OwnsObjects(AOwnsObjects) {}
    ~TObjectList() override;
    TObject* Items(int Index) const { return static_cast<TObject*>(TList::Items(Index)); }
    TObject* operator[](int Index) const { return Items(Index); }
    int Add(TObject* AObject) { return TList::Add(AObject); }
    void Insert(int Index, TObject* AObject) { TList::Insert(Index, AObject); }
    int Remove(TObject* AObject) { return TList::Remove(AObject); }
    TObject* Extract(TObject* Item) { return static_cast<TObject*>(TList::Extract(Item)); }
    int IndexOf(TObject* AObject) const { return TList::IndexOf(AObject); }
    // Deleted, removed or cleared objects are freed while this is set; extracted ones never are.
    bool OwnsObjects;

protected:
    void Notify(void* Ptr, TListNotification Action) override;
};

[[noreturn]] void ListIndexError(int Index);
