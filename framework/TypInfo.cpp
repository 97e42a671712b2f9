/*
 * Keeps one table of property descriptions, each pairing a name and kind with closures that test
 * an object's class and read or write the value. The table is built on first use with the entries
 * for controls and components, and later registrations go in front of these. A read or write by
 * name goes through Need, which takes the first entry that matches both name and object, checks
 * its kind and raises EPropertyError if either step fails. The accessor then calls the entry's
 * closure on the object.
 */
#include "framework/TypInfo.h"

#include <algorithm>

#include "framework/Controls.h"
#include "framework/Exceptions.h"
#include "framework/Menus.h"

namespace {

std::vector<TPropInfo>& Table();

// The control model's published properties.
void RegisterControlProperties(std::vector<TPropInfo>& T)
{
    auto add = [&T](TPropInfo P) { T.push_back(std::move(P)); };
    // Get and Set are captured by value because the closures stay in the table long after this
    // function has returned. They cast without a null check, so they may run only on an object
    // that Applies has accepted.
    auto ord = [&](const String& Name, TTypeKind Kind, std::function<int64_t(TControl*)> Get,
                   std::function<void(TControl*, int64_t)> Set, std::vector<String> Elements = {}) {
        TPropInfo p;
        p.Name = Name;
        p.Kind = Kind;
        p.Applies = [](TObject* O) { return dynamic_cast<TControl*>(O) != nullptr; };
        p.GetOrd = [Get](TObject* O) { return Get(dynamic_cast<TControl*>(O)); };
        p.SetOrd = [Set](TObject* O, int64_t V) { Set(dynamic_cast<TControl*>(O), V); };
        p.ElementNames = std::move(Elements);
        add(std::move(p));
    };
    ord(
        L"Color", tkInteger, [](TControl* C) { return C->Color(); },
        [](TControl* C, int64_t V) { C->SetColor(TColor(V)); });
    ord(
        L"Left", tkInteger, [](TControl* C) { return C->Left(); },
        [](TControl* C, int64_t V) { C->SetLeft(int(V)); });
    ord(
        L"Top", tkInteger, [](TControl* C) { return C->Top(); },
        [](TControl* C, int64_t V) { C->SetTop(int(V)); });
    ord(
        L"Width", tkInteger, [](TControl* C) { return C->Width(); },
        [](TControl* C, int64_t V) { C->SetWidth(int(V)); });
    ord(
        L"Height", tkInteger, [](TControl* C) { return C->Height(); },
        [](TControl* C, int64_t V) { C->SetHeight(int(V)); });
    ord(
        L"Tag", tkInteger, [](TControl* C) { return int64_t(C->Tag); },
        [](TControl* C, int64_t V) { C->Tag = intptr_t(V); });
    // Booleans travel as 0 or 1, matching the positions of the two names. On writing, any non-zero
    // value counts as true.
    ord(
        L"Visible", tkEnumeration, [](TControl* C) { return int64_t(C->Visible()); },
        [](TControl* C, int64_t V) { C->SetVisible(V != 0); }, {L"False", L"True"});
    ord(
        L"Enabled", tkEnumeration, [](TControl* C) { return int64_t(C->Enabled()); },
        [](TControl* C, int64_t V) { C->SetEnabled(V != 0); }, {L"False", L"True"});
    ord(
        L"ParentFont", tkEnumeration, [](TControl* C) { return int64_t(C->ParentFont()); },
        [](TControl* C, int64_t V) { C->SetParentFont(V != 0); }, {L"False", L"True"});
    ord(
        L"ParentColor", tkEnumeration, [](TControl* C) { return int64_t(C->ParentColor()); },
        [](TControl* C, int64_t V) { C->SetParentColor(V != 0); }, {L"False", L"True"});
    ord(
        L"Align", tkEnumeration, [](TControl* C) { return int64_t(C->Align()); },
        [](TControl* C, int64_t V) { C->SetAlign(TAlign(V)); },
        {L"alNone", L"alTop", L"alBottom", L"alLeft", L"alRight", L"alClient", L"alCustom"});
    // The position of a name is its bit number, which GetSetProp and SetSetProp rely on: akLeft is
    // bit 0 and akBottom bit 3. Reordering the list would change the meaning of set texts.
    ord(
        L"Anchors", tkSet, [](TControl* C) { return int64_t(C->Anchors()); },
        [](TControl* C, int64_t V) { C->SetAnchors(TAnchors(V)); },
        {L"akLeft", L"akTop", L"akRight", L"akBottom"});
    // Object properties have a getter only; a caller changes the font through the object it gets
    // back.
    TPropInfo font;
    font.Name = L"Font";
    font.Kind = tkClass;
    font.Applies = [](TObject* O) { return dynamic_cast<TControl*>(O) != nullptr; };
    font.GetObj = [](TObject* O) -> TObject* { return dynamic_cast<TControl*>(O)->Font(); };
    add(std::move(font));
    TPropInfo popup;
    popup.Name = L"PopupMenu";
    popup.Kind = tkClass;
    popup.Applies = [](TObject* O) { return dynamic_cast<TControl*>(O) != nullptr; };
    popup.GetObj = [](TObject* O) -> TObject* { return dynamic_cast<TControl*>(O)->PopupMenu(); };
    add(std::move(popup));
    // Both names reach the same text, so a value written as Caption is read back as Text.
    for (const wchar_t* name : {L"Caption", L"Text"}) {
        TPropInfo s;
        s.Name = name;
        s.Kind = tkString;
        s.Applies = [](TObject* O) { return dynamic_cast<TControl*>(O) != nullptr; };
        s.GetStr = [](TObject* O) { return dynamic_cast<TControl*>(O)->Text(); };
        s.SetStr = [](TObject* O, const String& V) { dynamic_cast<TControl*>(O)->SetText(V); };
        add(std::move(s));
    }
    TPropInfo hint;
    hint.Name = L"Hint";
    hint.Kind = tkString;
    hint.Applies = [](TObject* O) { return dynamic_cast<TControl*>(O) != nullptr; };
    hint.GetStr = [](TObject* O) { return dynamic_cast<TControl*>(O)->Hint; };
    hint.SetStr = [](TObject* O, const String& V) { dynamic_cast<TControl*>(O)->Hint = V; };
    add(std::move(hint));
    // Tests for TComponent rather than TControl, so this entry also serves components that are not
    // controls.
    TPropInfo name;
    name.Name = L"Name";
    name.Kind = tkString;
    name.Applies = [](TObject* O) { return dynamic_cast<TComponent*>(O) != nullptr; };
    name.GetStr = [](TObject* O) { return dynamic_cast<TComponent*>(O)->Name(); };
    name.SetStr = [](TObject* O, const String& V) { dynamic_cast<TComponent*>(O)->SetName(V); };
    add(std::move(name));
}

std::vector<TPropInfo>& Table()
{
    // Building inside a local static lets RegisterProperty be called from another file's static
    // initialiser, whatever the order, with the entries above already in place. The initialiser
    // fills its own vector and must not call Table(), which would re-enter the unfinished
    // initialisation.
    static std::vector<TPropInfo> table = [] {
        std::vector<TPropInfo> t;
        RegisterControlProperties(t);
        return t;
    }();
    return table;
}

// Finds the entry or raises, so callers can use the result unchecked. A null Instance is reported
// as an unknown property. The reference points into the table and holds only until the next
// registration.
const TPropInfo& Need(TObject* Instance, const String& PropName, TTypeKind A, TTypeKind B = tkUnknown,
                      TTypeKind C = tkUnknown)
{
    const TPropInfo* p = GetPropInfo(Instance, PropName);
    if (!p)
        throw EPropertyError(L"Unknown property: '" + PropName + L"'");
    if (p->Kind != A && p->Kind != B && p->Kind != C)
        throw EPropertyError(L"Property '" + PropName + L"' is of another type");
    return *p;
}

} // namespace

// Inserting at the front moves the existing entries, so pointers obtained earlier from GetPropInfo
// become invalid. A base class has to register before its derived classes, or its entry would hide
// theirs.
void RegisterProperty(TPropInfo Info)
{
    // Later registrations (derived classes) come first, so they override a base class's entry.
    auto& t = Table();
    t.insert(t.begin(), std::move(Info));
}

const TPropInfo* GetPropInfo(TObject* Instance, const String& PropName)
{
    if (!Instance)
        return nullptr;
    // An entry with the right name but for another class is passed over and the search goes on, so
    // unrelated classes can share a property name.
    for (const TPropInfo& p : Table())
        if (SameText(p.Name, PropName) && p.Applies(Instance))
            return &p;
    return nullptr;
}

bool IsPublishedProp(TObject* Instance, const String& PropName)
{
    return GetPropInfo(Instance, PropName) != nullptr;
}

int64_t GetOrdProp(TObject* Instance, const String& PropName)
{
    return Need(Instance, PropName, tkInteger, tkEnumeration, tkSet).GetOrd(Instance);
}

void SetOrdProp(TObject* Instance, const String& PropName, int64_t Value)
{
    const TPropInfo& p = Need(Instance, PropName, tkInteger, tkEnumeration, tkSet);
    // A property registered without a setter has an empty function here; testing it gives a clear
    // error in place of std::bad_function_call.
    if (!p.SetOrd)
        throw EPropertyError(L"Property '" + PropName + L"' is read-only");
    p.SetOrd(Instance, Value);
}

TObject* GetObjectProp(TObject* Instance, const String& PropName)
{
    return Need(Instance, PropName, tkClass).GetObj(Instance);
}

String GetStrProp(TObject* Instance, const String& PropName)
{
    return Need(Instance, PropName, tkString).GetStr(Instance);
}

void SetStrProp(TObject* Instance, const String& PropName, const String& Value)
{
    const TPropInfo& p = Need(Instance, PropName, tkString);
    if (!p.SetStr)
        throw EPropertyError(L"Property '" + PropName + L"' is read-only");
    p.SetStr(Instance, Value);
}

String GetSetProp(TObject* Instance, const String& PropName)
{
    const TPropInfo& p = Need(Instance, PropName, tkSet);
    int64_t bits = p.GetOrd(Instance);
    String out;
    // Bits without a name are left out of the text. For Anchors, a mask of 5 has bits 0 and 2 set
    // and gives "akLeft,akRight".
    for (size_t i = 0; i < p.ElementNames.size() && i < 32; ++i)
        if (bits & (int64_t(1) << i)) {
            if (!out.empty())
                out += L',';
            out += p.ElementNames[i];
        }
    return out;
}

// The whole text is parsed before the setter runs, so an unknown element name raises and leaves
// the property as it was. For Anchors, "[akLeft, akRight]" becomes 1 | 4 = 5.
void SetSetProp(TObject* Instance, const String& PropName, const String& Value)
{
    const TPropInfo& p = Need(Instance, PropName, tkSet);
    if (!p.SetOrd)
        throw EPropertyError(L"Property '" + PropName + L"' is read-only");
    String text = Trim(Value);
    // Brackets are optional. Both tests can hold only for two or more characters, so size() - 2
    // cannot wrap around.
    if (!text.empty() && text.front() == L'[' && text.back() == L']')
        text = text.substr(1, text.size() - 2);
    int64_t bits = 0;
    size_t start = 0;
    // The bound includes size() so that an empty text or a trailing comma yields one last empty
    // name, which is skipped. An empty text or "[]" therefore writes 0 and clears the set.
    while (start <= text.size()) {
        size_t comma = text.find(L',', start);
        String name = Trim(text.substr(start, comma == String::npos ? String::npos : comma - start));
        if (!name.empty()) {
            // Element names must match exactly, including case, unlike property names, which go
            // through SameText.
            auto it = std::find(p.ElementNames.begin(), p.ElementNames.end(), name);
            if (it == p.ElementNames.end())
                throw EPropertyError(L"Invalid property element: " + name);
            bits |= int64_t(1) << (it - p.ElementNames.begin());
        }
        if (comma == String::npos)
            break;
        start = comma + 1;
    }
    p.SetOrd(Instance, bits);
}
