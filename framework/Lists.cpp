/*
 * Keeps an ordered list of untyped pointers in a vector and tells the virtual Notify when a
 * non-null pointer enters or leaves. Adding, replacing and deleting change the vector first and
 * notify afterwards, so Notify sees the new state. TObjectList frees its objects inside that
 * notification, which is why removing and clearing both go through Delete. Moving, exchanging,
 * sorting and packing send no notice.
 */
#include "framework/Lists.h"

#include <algorithm>

#include "framework/Exceptions.h"

void ListIndexError(int Index)
{
    throw EListError(L"List index out of bounds (" + std::to_wstring(Index) + L")");
}

TList::~TList()
{
    // Virtual calls in a destructor reach no derived override, so pointers still here get only the
    // empty base Notify.
    Clear();
}

void TList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        ListIndexError(Index);
}

void* TList::Items(int Index) const
{
    CheckIndex(Index);
    return FItems[size_t(Index)];
}

void TList::Put(int Index, void* Item)
{
    CheckIndex(Index);
    void* old = FItems[size_t(Index)];
    // Putting the same pointer back must not notify: an owning list would free the object it still
    // holds.
    if (old == Item)
        return;
    FItems[size_t(Index)] = Item;
    if (old)
        Notify(old, lnDeleted);
    if (Item)
        Notify(Item, lnAdded);
}

int TList::Add(void* Item)
{
    FItems.push_back(Item);
    if (Item)
        Notify(Item, lnAdded);
    return Count() - 1;
}

void TList::Insert(int Index, void* Item)
{
    if (Index < 0 || Index > Count())
        ListIndexError(Index);
    FItems.insert(FItems.begin() + Index, Item);
    if (Item)
        Notify(Item, lnAdded);
}

void TList::Delete(int Index)
{
    CheckIndex(Index);
    void* item = FItems[size_t(Index)];
    FItems.erase(FItems.begin() + Index);
    if (item)
        Notify(item, lnDeleted);
}

int TList::Remove(void* Item)
{
    int index = IndexOf(Item);
    if (index >= 0)
        Delete(index);
    return index;
}

void* TList::Extract(void* Item)
{
    int index = IndexOf(Item);
    if (index < 0)
        return nullptr;
    // Erased directly rather than through Delete, whose lnDeleted notice would free the object in
    // an owning list.
    FItems.erase(FItems.begin() + index);
    Notify(Item, lnExtracted);
    return Item;
}

int TList::IndexOf(void* Item) const
{
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

void TList::Clear()
{
    // One at a time from the end, so a notification that looks at the list sees it consistent.
    while (!FItems.empty())
        Delete(Count() - 1);
}

void TList::Exchange(int Index1, int Index2)
{
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(FItems[size_t(Index1)], FItems[size_t(Index2)]);
}

void TList::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    CheckIndex(CurIndex);
    CheckIndex(NewIndex);
    void* item = FItems[size_t(CurIndex)];
    FItems.erase(FItems.begin() + CurIndex);
    // NewIndex is the final position, counted after the removal: moving 0 to 2 in A B C gives B C
    // A.
    FItems.insert(FItems.begin() + NewIndex, item);
}

void TList::Pack()
{
    FItems.erase(std::remove(FItems.begin(), FItems.end(), nullptr), FItems.end());
}

void TList::Sort(const TListSortCompare& Compare)
{
    std::stable_sort(FItems.begin(), FItems.end(), [&](void* A, void* B) { return Compare(A, B) < 0; });
}

TObjectList::~TObjectList()
{
    // The base destructor runs after our Notify is gone; clear here so owned objects are freed.
    Clear();
}

void TObjectList::Notify(void* Ptr, TListNotification Action)
{
    if (OwnsObjects && Action == lnDeleted)
        delete static_cast<TObject*>(Ptr);
}
