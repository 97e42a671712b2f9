// TRegistry, TRegIniFile and the key-tree deletion over the system's Reg* calls: typed reads and writes,
// name lists and paths relative to the open key or the root.

#include "framework/Registry.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "framework/Exceptions.h"
#include "framework/IniFiles.h"
#include "framework/StringList.h"

namespace {

// The two bits that choose the 32-bit or 64-bit view of the registry. Code that asks for narrower
// rights than FAccess still has to carry these bits over, or it could open a different key of the
// same name in the other view.
constexpr REGSAM ViewMask = KEY_WOW64_32KEY | KEY_WOW64_64KEY;

String Quoted(const String& Name)
{
    return L"'" + Name + L"'";
}

// Being noreturn, these helpers can end a function that returns a value, as at the end of
// TRegIniFile::ReadString.
[[noreturn]] void RaiseInvalidType(const String& Name)
{
    throw ERegistryException(L"Invalid data type for " + Quoted(Name));
}

[[noreturn]] void RaiseGetFailed(const String& Name)
{
    throw ERegistryException(L"Failed to get data for " + Quoted(Name));
}

[[noreturn]] void RaiseSetFailed(const String& Name)
{
    throw ERegistryException(L"Failed to set data for " + Quoted(Name));
}

[[noreturn]] void RaiseCreateFailed(const String& Key)
{
    throw ERegistryException(L"Failed to create key " + Key);
}

// A leading backslash makes a path start at the root key even while another key is open; without
// one it is relative to the open key.
bool IsAbsolute(const String& Key)
{
    return !Key.empty() && Key.front() == L'\\';
}

// The path without its leading and trailing backslashes; the system wants neither.
String StripSlashes(const String& Key)
{
    // "\\A\\B\\" becomes "A\\B". Backslashes inside the path stay as they are, and a path of
    // nothing but backslashes becomes empty.
    size_t first = Key.find_first_not_of(L'\\');
    if (first == String::npos)
        return String();
    size_t last = Key.find_last_not_of(L'\\');
    return Key.substr(first, last - first + 1);
}

// Types without a case here, such as REG_MULTI_SZ and REG_QWORD, become rdUnknown, which
// ReadBinaryData accepts as raw bytes.
TRegDataType DataTypeOf(DWORD Type)
{
    switch (Type) {
    case REG_SZ:
        return rdString;
    case REG_EXPAND_SZ:
        return rdExpandString;
    case REG_DWORD:
        return rdInteger;
    case REG_BINARY:
        return rdBinary;
    default:
        return rdUnknown;
    }
}

// What a read offers the system at first: the values the program reads are far smaller, so a read is one
// call (a round trip to the registry server under Wine) instead of a size query followed by the read.
constexpr DWORD FirstReadSize = 512;
// The system allows larger values, but none the program stores comes near this: a value this big is damage
// or foreign data, and is refused before any memory is taken for it.
constexpr DWORD MaxValueSize = 16 * 1024 * 1024;

// Reads a value's data whole into Buffer and returns its size in Size; Buffer only grows, so a caller that
// keeps it reads many values without allocating. The loop covers a value that grows between the call that
// reports its size and the next read. Returns false when the value does not exist.
bool QueryValue(HKEY Key, const String& Name, std::vector<BYTE>& Buffer, DWORD& Type, DWORD& Size)
{
    // The buffer is usually larger than the value, so callers must take the length from Size and
    // not from Buffer.size().
    if (Buffer.size() < FirstReadSize)
        Buffer.resize(FirstReadSize);
    for (;;) {
        // Size is the capacity on the way in and the data length on the way out, so it has to be
        // set again for every attempt.
        Size = DWORD(Buffer.size());
        LONG rc = RegQueryValueExW(Key, Name.c_str(), nullptr, &Type, Buffer.data(), &Size);
        // Only a missing value gives false. Other failures, such as denied access, raise, so a
        // caller's default never hides them.
        if (rc == ERROR_FILE_NOT_FOUND)
            return false;
        if (rc == ERROR_MORE_DATA) {
            // Some keys report no usable size with this error; doubling still ends at the bound.
            if (Size <= Buffer.size())
                Size = DWORD(std::min<size_t>(Buffer.size() * 2, size_t(MaxValueSize) + 1));
            // A 3000-byte value fails at 512, reports 3000 and is read on the second pass. Without
            // a usable size the buffer doubles from 512 up to 16 MiB, and the next step, one byte
            // over the limit, raises here.
            if (Size > MaxValueSize)
                RaiseGetFailed(Name);
            Buffer.resize(Size);
            continue;
        }
        if (rc != ERROR_SUCCESS)
            RaiseGetFailed(Name);
        return true;
    }
}

// Registry strings need not be terminated, and some writers store several terminators; neither belongs to
// the text.
String StringFromData(const BYTE* Data, DWORD Size)
{
    // The division drops an odd last byte: 7 bytes give 3 characters.
    String s(Size / sizeof(wchar_t), L'\0');
    if (!s.empty())
        memcpy(s.data(), Data, s.size() * sizeof(wchar_t));
    // Only trailing terminators go; a null character inside the text is kept.
    while (!s.empty() && s.back() == L'\0')
        s.pop_back();
    return s;
}

void SetValue(HKEY Key, const String& Name, const void* Buffer, size_t Size, DWORD Type)
{
    // The size is checked before it is narrowed to DWORD; a larger one would wrap and store only
    // part of the data without an error.
    if (Size > std::numeric_limits<DWORD>::max() ||
        RegSetValueExW(Key, Name.c_str(), 0, Type, static_cast<const BYTE*>(Buffer), DWORD(Size)) !=
            ERROR_SUCCESS)
        RaiseSetFailed(Name);
}

void SetStringValue(HKEY Key, const String& Name, const String& Value, DWORD Type)
{
    // The stored size includes the terminator, so "abc" takes 8 bytes.
    SetValue(Key, Name, Value.c_str(), (Value.size() + 1) * sizeof(wchar_t), Type);
}

enum class TNameKind { SubKeys, Values };

// Never reports a failure: the list is simply empty, or stops at the name where the error came.
// The key needs query rights for the size call and, for subkeys, enumeration rights too.
void EnumNames(HKEY Key, TNameKind Kind, std::vector<String>& Names)
{
    Names.clear();
    DWORD maxKeyLen = 0, maxValueLen = 0;
    if (RegQueryInfoKeyW(Key, nullptr, nullptr, nullptr, nullptr, &maxKeyLen, nullptr, nullptr, &maxValueLen,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    // The reported maximum lengths leave out the terminator, hence the extra character.
    std::vector<wchar_t> buffer(size_t(Kind == TNameKind::SubKeys ? maxKeyLen : maxValueLen) + 1);
    for (DWORD index = 0;;) {
        // The call overwrites len with the length of the name it found, so the full capacity must
        // be restored before each name.
        DWORD len = DWORD(buffer.size());
        LONG rc = Kind == TNameKind::SubKeys
                      ? RegEnumKeyExW(Key, index, buffer.data(), &len, nullptr, nullptr, nullptr, nullptr)
                      : RegEnumValueW(Key, index, buffer.data(), &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) {
            // A longer name appeared since the size query.
            buffer.resize(buffer.size() * 2 + 256);
            // The index has not moved, so the same name is asked for again with the larger buffer.
            continue;
        }
        // The normal end of the list leaves through here as well as a real error.
        if (rc != ERROR_SUCCESS)
            break;
        Names.emplace_back(buffer.data(), len);
        ++index;
    }
}

// Tells whether Path is Parent or lies below it, ignoring case as the registry does. Parent must
// not be empty.
bool SamePathOrParent(const String& Parent, const String& Path)
{
    // The comparison below reads Parent.size() characters of Path, so a shorter Path has to be
    // ruled out first.
    if (Path.size() < Parent.size())
        return false;
    if (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, Path.c_str(), int(Parent.size()), Parent.c_str(),
                       int(Parent.size())) != CSTR_EQUAL)
        return false;
    // The character after the match must be a separator: "Soft\\App" is a parent of "Soft\\App\\X"
    // but not of "Soft\\App2".
    return Path.size() == Parent.size() || Path[Parent.size()] == L'\\';
}

void Fill(TStrings& Strings, const std::vector<String>& Lines)
{
    Strings.BeginUpdate();
    // EndUpdate must match BeginUpdate on the failing path too, or the list would stay in its
    // updating state. After an exception the list may hold only some of the lines.
    try {
        Strings.Clear();
        for (const String& line : Lines)
            Strings.Add(line);
    } catch (...) {
        Strings.EndUpdate();
        throw;
    }
    Strings.EndUpdate();
}

} // namespace

// Takes ownership of AKey and closes the handle held before. AKey must not be that same handle,
// which would be closed and then kept.
void TRegKeyHandle::Reset(HKEY AKey)
{
    if (FKey)
        RegCloseKey(FKey);
    FKey = AKey;
}

// Deletes from the leaves up, because the system refuses to delete a key that still has subkeys.
// It is not atomic: after a failure, the branches already removed stay removed.
bool RegDeleteKeyTree(HKEY Parent, const String& Name, REGSAM ViewBits)
{
    // An empty name would stand for Parent itself.
    if (Name.empty())
        return false;
    HKEY raw = nullptr;
    // A key that cannot be opened is not given up on; the deletion below is still tried and
    // decides the result.
    if (RegOpenKeyExW(Parent, Name.c_str(), 0, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | ViewBits, &raw) ==
        ERROR_SUCCESS) {
        TRegKeyHandle key(raw);
        std::vector<String> children;
        // The names are collected before anything is deleted, since deleting during the
        // enumeration would shift the indexes and skip keys.
        EnumNames(key.Get(), TNameKind::SubKeys, children);
        // The children's results can be ignored: if one survives, deleting this key fails too and
        // false is returned. The handle to this key goes out of scope before that deletion.
        for (const String& child : children)
            RegDeleteKeyTree(key.Get(), child, ViewBits);
    }
    if ((ViewBits & ViewMask) == 0)
        return RegDeleteKeyW(Parent, Name.c_str()) == ERROR_SUCCESS;
    // The view-aware call is missing on the oldest systems the program runs on, so it is looked up.
    using TRegDeleteKeyEx = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
    // Looked up once and kept for later calls.
    static const auto deleteKeyEx = reinterpret_cast<TRegDeleteKeyEx>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "RegDeleteKeyExW")));
    if (deleteKeyEx)
        return deleteKeyEx(Parent, Name.c_str(), ViewBits & ViewMask, 0) == ERROR_SUCCESS;
    return RegDeleteKeyW(Parent, Name.c_str()) == ERROR_SUCCESS;
}

// --- TRegistry --------------------------------------------------------------------------------------------

TRegistry::TRegistry(REGSAM AAccess) : FAccess(AAccess) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY Value)
{
    if (Value == FRootKey)
        return;
    // The open key and its path belong to the old root, so they cannot outlive it. Setting the
    // same root again returns earlier and keeps them.
    CloseKey();
    FRootKey = Value;
}

HKEY TRegistry::BaseKeyFor(const String& Key) const
{
    if (FCurrentKey && !IsAbsolute(Key))
        return FCurrentKey.Get();
    return FRootKey;
}

// Opens a key without making it current. The error code is lost; the caller sees only an empty
// handle.
TRegKeyHandle TRegistry::OpenSubKey(const String& Key, bool CanCreate, REGSAM Access) const
{
    HKEY base = BaseKeyFor(Key);
    String sub = StripSlashes(Key);
    HKEY raw = nullptr;
    LONG rc;
    if (CanCreate)
        rc = RegCreateKeyExW(base, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, Access, nullptr, &raw,
                             nullptr);
    else
        rc = RegOpenKeyExW(base, sub.c_str(), 0, Access, &raw);
    return TRegKeyHandle(rc == ERROR_SUCCESS ? raw : nullptr);
}

bool TRegistry::DoOpenKey(const String& Key, bool CanCreate, REGSAM Access)
{
    // The new key is opened before any member changes, so a failed open leaves the previous key
    // and path in use.
    TRegKeyHandle key = OpenSubKey(Key, CanCreate, Access);
    if (!key)
        return false;
    String sub = StripSlashes(Key);
    String path;
    // With "Soft\\App" open, "Recent" gives "Soft\\App\\Recent" and "\\Other" gives "Other". The
    // stored path has no outer backslashes, the form DeleteKey compares against.
    if (IsAbsolute(Key) || !FCurrentKey)
        path = sub;
    else if (sub.empty())
        path = FCurrentPath;
    else if (FCurrentPath.empty())
        path = sub;
    else
        path = FCurrentPath + L"\\" + sub;
    // Replaced only now, because the path above depends on whether a key was open before.
    FCurrentKey = std::move(key);
    FCurrentPath = path;
    return true;
}

bool TRegistry::OpenKey(const String& Key, bool CanCreate)
{
    return DoOpenKey(Key, CanCreate, FAccess);
}

bool TRegistry::OpenKeyReadOnly(const String& Key)
{
    return DoOpenKey(Key, false, KEY_READ | (FAccess & ViewMask));
}

void TRegistry::CloseKey()
{
    FCurrentKey.Reset();
    FCurrentPath.clear();
}

bool TRegistry::CreateKey(const String& Key)
{
    // The new key does not become the current one. Failure raises, so the return value is never
    // false.
    if (!OpenSubKey(Key, true, FAccess))
        RaiseCreateFailed(Key);
    return true;
}

bool TRegistry::DeleteKey(const String& Key)
{
    String sub = StripSlashes(Key);
    // Refuses a path such as "\\", which would otherwise mean the whole root key.
    if (sub.empty())
        return false;
    // Stays valid across the CloseKey below: that runs only for an absolute path, whose base is
    // the root key.
    HKEY base = BaseKeyFor(Key);
    // An absolute path may name the open key or one of its parents; its handle would then point at a
    // deleted key, so it is closed first.
    if (FCurrentKey && IsAbsolute(Key) && SamePathOrParent(sub, FCurrentPath))
        CloseKey();
    return RegDeleteKeyTree(base, sub, FAccess & ViewMask);
}

bool TRegistry::KeyExists(const String& Key)
{
    // Opened directly and not through OpenSubKey, because the error code is needed to tell a
    // missing key from a forbidden one.
    HKEY raw = nullptr;
    LONG rc =
        RegOpenKeyExW(BaseKeyFor(Key), StripSlashes(Key).c_str(), 0, KEY_READ | (FAccess & ViewMask), &raw);
    if (rc == ERROR_SUCCESS) {
        RegCloseKey(raw);
        return true;
    }
    // A key we may not read still exists.
    return rc == ERROR_ACCESS_DENIED;
}

bool TRegistry::GetKeyInfo(TRegKeyInfo& Value)
{
    // Cleared first, so a failed query leaves no figures from an earlier call.
    Value = TRegKeyInfo{};
    DWORD subKeys = 0, maxSubKeyLen = 0, values = 0, maxValueLen = 0, maxDataLen = 0;
    HKEY key = FCurrentKey ? FCurrentKey.Get() : FRootKey;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKeyLen, nullptr, &values,
                         &maxValueLen, &maxDataLen, nullptr, &Value.FileTime) != ERROR_SUCCESS)
        return false;
    Value.NumSubKeys = int(subKeys);
    Value.MaxSubKeyLen = int(maxSubKeyLen);
    Value.NumValues = int(values);
    Value.MaxValueLen = int(maxValueLen);
    Value.MaxDataLen = int(maxDataLen);
    return true;
}

bool TRegistry::HasSubKeys()
{
    TRegKeyInfo info;
    // A failed query also counts as having no subkeys.
    return GetKeyInfo(info) && info.NumSubKeys > 0;
}

void TRegistry::GetKeyNames(std::vector<String>& Strings)
{
    EnumNames(FCurrentKey ? FCurrentKey.Get() : FRootKey, TNameKind::SubKeys, Strings);
}

void TRegistry::GetValueNames(std::vector<String>& Strings)
{
    EnumNames(FCurrentKey ? FCurrentKey.Get() : FRootKey, TNameKind::Values, Strings);
}

void TRegistry::GetKeyNames(TStrings& Strings)
{
    std::vector<String> names;
    GetKeyNames(names);
    Fill(Strings, names);
}

void TRegistry::GetValueNames(TStrings& Strings)
{
    std::vector<String> names;
    GetValueNames(names);
    Fill(Strings, names);
}

bool TRegistry::ValueExists(const String& Name)
{
    TRegDataInfo info;
    return GetDataInfo(Name, info);
}

bool TRegistry::DeleteValue(const String& Name)
{
    // With no key open, this and the other value methods act on the root key itself.
    return RegDeleteValueW(FCurrentKey ? FCurrentKey.Get() : FRootKey, Name.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::GetDataInfo(const String& ValueName, TRegDataInfo& Value)
{
    Value = TRegDataInfo{};
    DWORD type = 0, size = 0;
    // Without a data pointer the system reports only type and size, so a value of any length is
    // described without being read.
    if (RegQueryValueExW(FCurrentKey ? FCurrentKey.Get() : FRootKey, ValueName.c_str(), nullptr, &type,
                         nullptr, &size) != ERROR_SUCCESS)
        return false;
    Value.RegData = DataTypeOf(type);
    Value.DataSize = int(size);
    return true;
}

TRegDataType TRegistry::GetDataType(const String& ValueName)
{
    TRegDataInfo info;
    return GetDataInfo(ValueName, info) ? info.RegData : rdUnknown;
}

int TRegistry::GetDataSize(const String& ValueName)
{
    TRegDataInfo info;
    // -1 marks a value that cannot be queried; 0 is an existing value with no data.
    return GetDataInfo(ValueName, info) ? info.DataSize : -1;
}

// The data lands in FData, which all the typed reads share, so it must be used or copied before
// the next read. Only its first Size bytes belong to the value.
bool TRegistry::QueryRaw(const String& Name, DWORD& Type, DWORD& Size)
{
    return QueryValue(FCurrentKey ? FCurrentKey.Get() : FRootKey, Name, FData, Type, Size);
}

void TRegistry::PutData(const String& Name, const void* Buffer, DWORD Size, DWORD Type)
{
    SetValue(FCurrentKey ? FCurrentKey.Get() : FRootKey, Name, Buffer, Size, Type);
}

String TRegistry::ReadString(const String& Name)
{
    DWORD type = 0, size = 0;
    // A missing value reads as empty text here, while ReadInteger and ReadBinaryData raise for it.
    if (!QueryRaw(Name, type, size))
        return String();
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        RaiseInvalidType(Name);
    // An expandable string comes back as stored, with its %NAME% parts not replaced.
    return StringFromData(FData.data(), size);
}

void TRegistry::WriteString(const String& Name, const String& Value)
{
    SetStringValue(FCurrentKey ? FCurrentKey.Get() : FRootKey, Name, Value, REG_SZ);
}

void TRegistry::WriteExpandString(const String& Name, const String& Value)
{
    SetStringValue(FCurrentKey ? FCurrentKey.Get() : FRootKey, Name, Value, REG_EXPAND_SZ);
}

int TRegistry::ReadInteger(const String& Name)
{
    DWORD type = 0, size = 0;
    if (!QueryRaw(Name, type, size))
        RaiseGetFailed(Name);
    // The size is checked as well as the type, because the copy below takes exactly four bytes.
    if (type != REG_DWORD || size != sizeof(DWORD))
        RaiseInvalidType(Name);
    DWORD value;
    memcpy(&value, FData.data(), sizeof value);
    return int(value);
}

void TRegistry::WriteInteger(const String& Name, int Value)
{
    DWORD data = DWORD(Value);
    PutData(Name, &data, sizeof data, REG_DWORD);
}

bool TRegistry::ReadBool(const String& Name)
{
    return ReadInteger(Name) != 0;
}

void TRegistry::WriteBool(const String& Name, bool Value)
{
    WriteInteger(Name, Value ? 1 : 0);
}

int TRegistry::ReadBinaryData(const String& Name, void* Buffer, int BufSize)
{
    DWORD type = 0, size = 0;
    if (!QueryRaw(Name, type, size))
        RaiseGetFailed(Name);
    TRegDataType kind = DataTypeOf(type);
    if (kind != rdBinary && kind != rdUnknown)
        RaiseInvalidType(Name);
    // The sign is tested first: -1 cast to DWORD would be 4294967295 and pass for a huge buffer.
    if (BufSize < 0 || size > DWORD(BufSize))
        throw ERegistryException(L"Buffer too small for " + Quoted(Name));
    // With an empty value Buffer is not touched, so it may then be null.
    if (size)
        memcpy(Buffer, FData.data(), size);
    return int(size);
}

void TRegistry::WriteBinaryData(const String& Name, const void* Buffer, int BufSize)
{
    // A negative size would turn into a huge one in the cast below.
    if (BufSize < 0)
        RaiseSetFailed(Name);
    PutData(Name, Buffer, DWORD(BufSize), REG_BINARY);
}

// --- TRegIniFile ------------------------------------------------------------------------------------------

TRegIniFile::TRegIniFile(const String& FileName, REGSAM AAccess)
    : TRegIniFile(HKEY_CURRENT_USER, FileName, AAccess)
{
}

TRegIniFile::TRegIniFile(HKEY ARootKey, const String& FileName, REGSAM AAccess)
    : TRegistry(AAccess), FFileName(FileName)
{
    // The root must be set before the key is opened: the path is resolved against it, and changing
    // it later would close the key.
    SetRootKey(ARootKey);
    // Without write access the file can still be read. When neither open works no key is open, and every
    // section operation then fails on its own instead of landing under the root key.
    if (!OpenKey(FileName, true))
        OpenKeyReadOnly(FileName);
}

TRegKeyHandle TRegIniFile::OpenSection(const String& Section, bool CanCreate, REGSAM Access)
{
    // Without this test BaseKeyFor would fall back to the root key and the section would be looked
    // for there.
    if (!CurrentKey())
        return TRegKeyHandle();
    // Stripping first keeps a section named "\\Colors" below the file's key; with its leading
    // backslash it would count as absolute. An empty section means the file's key itself.
    return OpenSubKey(StripSlashes(Section), CanCreate, Access);
}

bool TRegIniFile::ReadSectionRaw(const String& Section, const String& Ident, std::vector<BYTE>& Data,
                                 DWORD& Type)
{
    // Reading never creates a section, and read rights are enough even if the object was made with
    // wider ones.
    TRegKeyHandle key = OpenSection(Section, false, KEY_READ | (Access() & ViewMask));
    DWORD size = 0;
    if (!key || !QueryValue(key.Get(), Ident, Data, Type, size))
        return false;
    // Cut from the read buffer's size to that of the value, since callers judge the data by
    // data.size(): a DWORD leaves 4 bytes, not 512.
    Data.resize(size);
    return true;
}

String TRegIniFile::ReadString(const String& Section, const String& Ident, const String& Default)
{
    std::vector<BYTE> data;
    DWORD type = 0;
    if (!ReadSectionRaw(Section, Ident, data, type))
        return Default;
    if (type == REG_SZ || type == REG_EXPAND_SZ)
        return StringFromData(data.data(), DWORD(data.size()));
    if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
        DWORD value;
        memcpy(&value, data.data(), sizeof value);
        // Shown as a signed decimal, so a stored 0xFFFFFFFF reads as "-1".
        return std::to_wstring(int(value));
    }
    RaiseInvalidType(Ident);
}

void TRegIniFile::WriteString(const String& Section, const String& Ident, const String& Value)
{
    TRegKeyHandle key = OpenSection(Section, true, Access());
    // Also reached when the constructor could open no key, so a write then raises while a read
    // returns its default.
    if (!key)
        RaiseCreateFailed(FFileName + (Section.empty() ? L"" : L"\\" + Section));
    SetStringValue(key.Get(), Ident, Value, REG_SZ);
}

int TRegIniFile::ReadInteger(const String& Section, const String& Ident, int Default)
{
    std::vector<BYTE> data;
    DWORD type = 0;
    if (!ReadSectionRaw(Section, Ident, data, type))
        return Default;
    if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
        DWORD value;
        memcpy(&value, data.data(), sizeof value);
        return int(value);
    }
    // Text is the usual case, as WriteInteger stores its number as a string; a DWORD is accepted
    // as well.
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        int value;
        String text = StringFromData(data.data(), DWORD(data.size()));
        // Surrounding blanks are common in hand-edited values and carry no meaning.
        size_t first = text.find_first_not_of(L" \t");
        size_t last = text.find_last_not_of(L" \t");
        text = first == String::npos ? String() : text.substr(first, last - first + 1);
        // "  42 " has become "42" by now. Text that does not parse gives Default, while a value of
        // another type raises.
        return TryParseIniInt(text, value) ? value : Default;
    }
    RaiseInvalidType(Ident);
}

void TRegIniFile::WriteInteger(const String& Section, const String& Ident, int Value)
{
    WriteString(Section, Ident, std::to_wstring(Value));
}

bool TRegIniFile::ReadBool(const String& Section, const String& Ident, bool Default)
{
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TRegIniFile::WriteBool(const String& Section, const String& Ident, bool Value)
{
    WriteString(Section, Ident, Value ? L"1" : L"0");
}

bool TRegIniFile::SectionExists(const String& Section)
{
    return bool(OpenSection(Section, false, KEY_READ | (Access() & ViewMask)));
}

bool TRegIniFile::ValueExists(const String& Section, const String& Ident)
{
    std::vector<BYTE> data;
    DWORD type = 0;
    // Reads the whole value to find out, so one that exists but cannot be read raises instead of
    // giving false.
    return ReadSectionRaw(Section, Ident, data, type);
}

void TRegIniFile::ReadSection(const String& Section, std::vector<String>& Strings)
{
    // Callers get an empty list for a missing section, not their old contents.
    Strings.clear();
    TRegKeyHandle key = OpenSection(Section, false, KEY_READ | (Access() & ViewMask));
    if (key)
        EnumNames(key.Get(), TNameKind::Values, Strings);
}

void TRegIniFile::ReadSections(std::vector<String>& Strings)
{
    Strings.clear();
    // Lists only the direct subkeys; a section nested as "A\\B" shows up as "A".
    if (CurrentKey())
        EnumNames(CurrentKey(), TNameKind::SubKeys, Strings);
}

void TRegIniFile::ReadSection(const String& Section, TStrings& Strings)
{
    std::vector<String> names;
    ReadSection(Section, names);
    Fill(Strings, names);
}

void TRegIniFile::ReadSections(TStrings& Strings)
{
    std::vector<String> names;
    ReadSections(names);
    Fill(Strings, names);
}

void TRegIniFile::EraseSection(const String& Section)
{
    String sub = StripSlashes(Section);
    // An empty section means the file's key in the other methods, so it is refused here to keep
    // the whole file from being deleted. The result is dropped, and a missing section goes
    // unnoticed.
    if (CurrentKey() && !sub.empty())
        RegDeleteKeyTree(CurrentKey(), sub, Access() & ViewMask);
}

// Removes a single value, unlike TRegistry::DeleteKey, which removes a key and everything below
// it. A missing section or value is ignored.
void TRegIniFile::DeleteKey(const String& Section, const String& Ident)
{
    TRegKeyHandle key = OpenSection(Section, false, KEY_SET_VALUE | (Access() & ViewMask));
    if (key)
        RegDeleteValueW(key.Get(), Ident.c_str());
}
