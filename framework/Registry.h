#pragma once
// Access to the system registry through one open key at a time, the way the program's code reads it:
// open a path (optionally creating it), read and write typed values, list names, delete keys. The class
// owns every key handle it opens. Values of the wrong type raise ERegistryException rather than being
// coerced, so a damaged or foreign value never turns silently into a plausible number.

// HKEY and the predefined root keys are part of this interface, so the header needs windows.h.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "framework/Component.h"
#include "framework/Strings.h"

class TStrings;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
    TRegDataType RegData = rdUnknown;
    int DataSize = 0;
};

struct TRegKeyInfo {
    int NumSubKeys = 0;
    int MaxSubKeyLen = 0;
    int NumValues = 0;
    int MaxValueLen = 0;
    int MaxDataLen = 0;
    FILETIME FileTime{};
};

// Owns one registry key handle; the predefined root keys are never owned.
class TRegKeyHandle {
public:
    TRegKeyHandle() = default;
    explicit TRegKeyHandle(HKEY AKey) : FKey(AKey) {}
    ~TRegKeyHandle() { Reset(); }
    TRegKeyHandle(TRegKeyHandle&& Other) noexcept : FKey(Other.Release()) {}
    TRegKeyHandle& operator=(TRegKeyHandle&& Other) noexcept
    {
        if (this != &Other)
            Reset(Other.Release());
        return *this;
    }
    TRegKeyHandle(const TRegKeyHandle&) = delete;
    TRegKeyHandle& operator=(const TRegKeyHandle&) = delete;

    HKEY Get() const { return FKey; }
    explicit operator bool() const { return FKey != nullptr; }
    HKEY Release()
    {
        HKEY k = FKey;
        FKey = nullptr;
        return k;
    }
    void Reset(HKEY AKey = nullptr);

private:
    HKEY FKey = nullptr;
};

class TRegistry : public TObject {
public:
    explicit TRegistry(REGSAM AAccess = KEY_ALL_ACCESS);
    ~TRegistry() override;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Changing the root closes the open key: its path would mean something else under another root. The root
    // may also be a key the caller keeps open, for reading many keys below it by their bare names; the object
    // never closes its root.
    HKEY RootKey() const { return FRootKey; }
    void SetRootKey(HKEY Value);
    REGSAM Access() const { return FAccess; }
    void SetAccess(REGSAM Value) { FAccess = Value; }
    // The open key (nullptr when none) and its path below the root, without a leading backslash.
    HKEY CurrentKey() const { return FCurrentKey.Get(); }
    const String& CurrentPath() const { return FCurrentPath; }

    // A path starting with "\" is taken from the root; any other path from the open key (or the root when
    // none is open). On success the new key replaces the open one; on failure the open key stays.
    bool OpenKey(const String& Key, bool CanCreate);
    // Opens with KEY_READ only (plus the 32/64-bit view bits of Access), for keys the user may not write.
    bool OpenKeyReadOnly(const String& Key);
    void CloseKey();
    // Creates the key without opening it; raises ERegistryException when it cannot be created.
    bool CreateKey(const String& Key);
    // Deletes the key with everything below it; true when the key was removed.
    bool DeleteKey(const String& Key);
    bool KeyExists(const String& Key);
    bool HasSubKeys();
    bool GetKeyInfo(TRegKeyInfo& Value);
    void GetKeyNames(std::vector<String>& Strings);
    void GetValueNames(std::vector<String>& Strings);
    void GetKeyNames(TStrings& Strings);
    void GetValueNames(TStrings& Strings);

    bool ValueExists(const String& Name);
    bool DeleteValue(const String& Name);
    bool GetDataInfo(const String& ValueName, TRegDataInfo& Value);
    TRegDataType GetDataType(const String& ValueName);
    // The size in bytes of the value's data, -1 when the value does not exist.
    int GetDataSize(const String& ValueName);

    // A missing value reads as the empty string; a value that is neither REG_SZ nor REG_EXPAND_SZ raises.
    String ReadString(const String& Name);
    void WriteString(const String& Name, const String& Value);
    void WriteExpandString(const String& Name, const String& Value);
    // REG_DWORD only; a missing value raises as well, since there is no neutral number to return.
    int ReadInteger(const String& Name);
    void WriteInteger(const String& Name, int Value);
    bool ReadBool(const String& Name);
    void WriteBool(const String& Name, bool Value);
    // Copies a REG_BINARY (or untyped) value into Buffer and returns its size; raises when the value is
    // missing, of another type, or larger than BufSize.
    int ReadBinaryData(const String& Name, void* Buffer, int BufSize);
    void WriteBinaryData(const String& Name, const void* Buffer, int BufSize);

protected:
    // The key a relative or absolute path starts from.
    HKEY BaseKeyFor(const String& Key) const;
    // Opens (or creates) Key as a handle without making it the current key; a null handle on failure.
    TRegKeyHandle OpenSubKey(const String& Key, bool CanCreate, REGSAM Access) const;
    void PutData(const String& Name, const void* Buffer, DWORD Size, DWORD Type);
    // Reads the raw data of a value into the object's read buffer (Size bytes of it); false when the value
    // does not exist.
    bool QueryRaw(const String& Name, DWORD& Type, DWORD& Size);

private:
    bool DoOpenKey(const String& Key, bool CanCreate, REGSAM Access);

    HKEY FRootKey = HKEY_CURRENT_USER;
    REGSAM FAccess;
    TRegKeyHandle FCurrentKey;
    String FCurrentPath;
    // Kept from read to read: a loop over many keys through one object allocates nothing per value.
    std::vector<BYTE> FData;
};

// Deletes Name under Parent with all of its sub-keys; the system refuses to delete a key that still has
// children, and keys written by other programs may be nested arbitrarily deep.
bool RegDeleteKeyTree(HKEY Parent, const String& Name, REGSAM ViewBits = 0);

// An INI-style view of a registry key: sections are sub-keys of the key the object opens, idents are
// values. Integers and Booleans are written as text, like an INI file; reading also accepts REG_DWORD.
class TRegIniFile : public TRegistry {
public:
    // Opens (creating when missing) FileName under HKEY_CURRENT_USER.
    explicit TRegIniFile(const String& FileName, REGSAM AAccess = KEY_ALL_ACCESS);
    // The same under another root key.
    TRegIniFile(HKEY ARootKey, const String& FileName, REGSAM AAccess = KEY_ALL_ACCESS);

    const String& FileName() const { return FFileName; }

    String ReadString(const String& Section, const String& Ident, const String& Default);
    void WriteString(const String& Section, const String& Ident, const String& Value);
    int ReadInteger(const String& Section, const String& Ident, int Default);
    void WriteInteger(const String& Section, const String& Ident, int Value);
    bool ReadBool(const String& Section, const String& Ident, bool Default);
    void WriteBool(const String& Section, const String& Ident, bool Value);
    bool SectionExists(const String& Section);
    bool ValueExists(const String& Section, const String& Ident);
    void ReadSection(const String& Section, std::vector<String>& Strings);
    void ReadSections(std::vector<String>& Strings);
    void ReadSection(const String& Section, TStrings& Strings);
    void ReadSections(TStrings& Strings);
    void EraseSection(const String& Section);
    void DeleteKey(const String& Section, const String& Ident);
    using TRegistry::DeleteKey;
    using TRegistry::ReadBool;
    using TRegistry::ReadInteger;
    using TRegistry::ReadString;
    using TRegistry::ValueExists;
    using TRegistry::WriteBool;
    using TRegistry::WriteInteger;
    using TRegistry::WriteString;

private:
    // An empty section means the file key itself.
    TRegKeyHandle OpenSection(const String& Section, bool CanCreate, REGSAM Access);
    bool ReadSectionRaw(const String& Section, const String& Ident, std::vector<BYTE>& Data, DWORD& Type);

    String FFileName;
};
