#pragma once
// Property access by name for the few places that read or write a published property knowing only its
// name. Classes register their published properties once (RegisterProperty); lookups walk the table and
// take the first entry whose class the object belongs to.

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/Component.h"
#include "framework/Exceptions.h"

enum TTypeKind { tkUnknown, tkInteger, tkEnumeration, tkSet, tkClass, tkString };

struct TPropInfo {
    String Name;
    TTypeKind Kind = tkUnknown;
    std::function<bool(TObject*)> Applies;   // the object is of the registering class
    std::function<int64_t(TObject*)> GetOrd; // integer, enumeration and set (bit mask) properties
    std::function<void(TObject*, int64_t)> SetOrd;
    std::function<TObject*(TObject*)> GetObj;
    std::function<String(TObject*)> GetStr;
    std::function<void(TObject*, const String&)> SetStr;
    std::vector<String> ElementNames; // names of the set's or enumeration's elements, in order
};

void RegisterProperty(TPropInfo Info);

template <class C>
void RegisterOrdProperty(const String& Name, TTypeKind Kind, std::function<int64_t(C*)> Get,
                         std::function<void(C*, int64_t)> Set, std::vector<String> Elements = {})
{
    TPropInfo p;
    p.Name = Name;
    p.Kind = Kind;
    p.Applies = [](TObject* O) { return dynamic_cast<C*>(O) != nullptr; };
    p.GetOrd = [Get](TObject* O) { return Get(static_cast<C*>(dynamic_cast<C*>(O))); };
    if (Set)
        p.SetOrd = [Set](TObject* O, int64_t V) { Set(dynamic_cast<C*>(O), V); };
    p.ElementNames = std::move(Elements);
    RegisterProperty(std::move(p));
}

template <class C> void RegisterObjectProperty(const String& Name, std::function<TObject*(C*)> Get)
{
    TPropInfo p;
    p.Name = Name;
    p.Kind = tkClass;
    p.Applies = [](TObject* O) { return dynamic_cast<C*>(O) != nullptr; };
    p.GetObj = [Get](TObject* O) { return Get(dynamic_cast<C*>(O)); };
    RegisterProperty(std::move(p));
}

template <class C>
void RegisterStrProperty(const String& Name, std::function<String(C*)> Get,
                         std::function<void(C*, const String&)> Set)
{
    TPropInfo p;
    p.Name = Name;
    p.Kind = tkString;
    p.Applies = [](TObject* O) { return dynamic_cast<C*>(O) != nullptr; };
    p.GetStr = [Get](TObject* O) { return Get(dynamic_cast<C*>(O)); };
    if (Set)
        p.SetStr = [Set](TObject* O, const String& V) { Set(dynamic_cast<C*>(O), V); };
    RegisterProperty(std::move(p));
}

// The property of that name (case-insensitive) the object has, or nullptr.
const TPropInfo* GetPropInfo(TObject* Instance, const String& PropName);
bool IsPublishedProp(TObject* Instance, const String& PropName);
// The accessors raise EPropertyError when the object has no such property or it is of another kind.
int64_t GetOrdProp(TObject* Instance, const String& PropName);
void SetOrdProp(TObject* Instance, const String& PropName, int64_t Value);
TObject* GetObjectProp(TObject* Instance, const String& PropName);
String GetStrProp(TObject* Instance, const String& PropName);
void SetStrProp(TObject* Instance, const String& PropName, const String& Value);
// A set as text: element names separated by commas, without brackets ("akLeft,akTop").
String GetSetProp(TObject* Instance, const String& PropName);
void SetSetProp(TObject* Instance, const String& PropName, const String& Value);

ZV_DECLARE_EXCEPTION(EPropertyError, Exception)
