// The rule and settings store over the registry contract with the service: rule keys, rule writers and
// readers, settings and root values, each logging its failures to the error log.
#include "service_link/FirewallUnit.h"

#include <windows.h>

#include <gcrypt.h>

#include <atomic>
#include <mutex>

#include "framework/Exceptions.h"
#include "framework/Gcrypt.h"
#include "framework/Registry.h"
#include "service_link/DecimalText.h"
#include "service_link/uCommon.h"

// Stores firewall rules and settings as values below one product key in HKEY_LOCAL_MACHINE, and
// takes that key's path afresh from ProductKeyPath through KeyPath on every access. Both public
// rule writers go through WriteRule, which can hash the given text into a key name, saves the
// values of an existing rule, writes the new ones and undoes them if a write throws. The settings
// and root routines open their key for one call and keep no handle afterwards. Standard exceptions
// end in the error log, and callers see only false, an empty string or nothing. The product path
// is guarded by a mutex and the write probe is atomic.
const wchar_t* const DefaultProductKey = L"SOFTWARE\\ZorvaneFirewall";
const wchar_t* const RulesKeyName = L"Rules";
const wchar_t* const RulesOnceKeyName = L"Rules_once";
const wchar_t* const RulesOldKeyName = L"Rules_old";
const wchar_t* const AppsKeyName = L"Apps";
const wchar_t* const ConnectionsKeyName = L"Connections";
const wchar_t* const TraffDataKeyName = L"TraffData";
const wchar_t* const SettingsKeyName = L"Settings";
const wchar_t* const UpdateKeyName = L"Update";

std::vector<TNetTableInfo> NetTable;

namespace {

// Guards ProductKey. Code here reads the path through ProductKeyPath, which copies it under the
// lock, so a change by another thread cannot be seen half done.
std::mutex ProductKeyLock;
String ProductKey = DefaultProductKey;
// Optional hook called with the step number before each rule value is written; an exception from
// it takes the same undo path as a failed write.
std::atomic<TRuleWriteProbe> RuleWriteProbe{nullptr};

// The rule values, in the order they are written.
const wchar_t* const RuleValueNames[] = {L"path", L"text", L"ip", L"port", L"ptype", L"datetime", L"enable"};

// An absolute path (from the root) below the product key.
String KeyPath(std::initializer_list<String> Parts)
{
    // Empty parts are skipped, so {Settings, ""} names the Settings key itself. For the same
    // reason an empty rule key must be refused before it gets here: {Rules, ""} would name the
    // parent of all the rules.
    String path = L"\\" + ProductKeyPath();
    for (const String& part : Parts)
        if (!part.empty())
            path += L"\\" + part;
    return path;
}

// The framework's exceptions carry their text as a wide string, which is taken as it is; for other
// exceptions what() is read as UTF-8.
String MessageOf(const std::exception& E)
{
    if (auto* e = dynamic_cast<const Exception*>(&E))
        return e->Message;
    return Utf8ToWide(E.what());
}

void LogError(const String& Text)
{
    WriteLog(Text, GetErrorLogFile(), false, false);
}

void LogStepError(int Step, const wchar_t* Routine, const std::exception& E)
{
    LogError(L"Zir err (en:" + std::to_wstring(Step) + L") - [Firewallunit." + Routine + L"] [Message=" +
             MessageOf(E) + L"]");
}

// KeyData brings its own opening bracket and the closing one is added here. With KeyData "[key
// data=", Name "Lang", SubData " sub data=" and SubKey "Ui" the middle reads "[key data=Lang sub
// data=Ui]".
void LogSettingsError(const wchar_t* Routine, const wchar_t* KeyData, const wchar_t* SubData,
                      const String& Name, const String& SubKey, const std::exception& E)
{
    LogError(String(L"Zir err (en:0) - [Firewallunit.") + Routine + L"]+ " + KeyData + Name + SubData +
             SubKey + L"] [Message=" + MessageOf(E) + L"]");
}

HKEY OpenedKey(TRegistry& Reg)
{
    return Reg.CurrentKey();
}

// The rule's values as they were before a write, so that a write that fails part-way can be undone.
struct TValueSnapshot {
    bool Existed = false;
    DWORD Type = 0;
    std::vector<BYTE> Data;
};

// Reads raw bytes and type, so that a value stored with an unexpected type can be put back
// unchanged. A value that is missing or cannot be read keeps Existed false, which RestoreSnapshot
// takes as an order to delete it.
void TakeSnapshot(HKEY Key, TValueSnapshot (&Snapshot)[std::size(RuleValueNames)])
{
    for (size_t i = 0; i < std::size(RuleValueNames); ++i) {
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(Key, RuleValueNames[i], nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            continue;
        Snapshot[i].Data.resize(size);
        // The second call reports the size really read, and the buffer is cut to it afterwards.
        if (RegQueryValueExW(Key, RuleValueNames[i], nullptr, &type, Snapshot[i].Data.data(), &size) ==
            ERROR_SUCCESS) {
            Snapshot[i].Existed = true;
            Snapshot[i].Type = type;
            Snapshot[i].Data.resize(size);
        }
    }
}

void RestoreSnapshot(HKEY Key, const TValueSnapshot (&Snapshot)[std::size(RuleValueNames)])
{
    for (size_t i = 0; i < std::size(RuleValueNames); ++i) {
        if (Snapshot[i].Existed)
            RegSetValueExW(Key, RuleValueNames[i], 0, Snapshot[i].Type, Snapshot[i].Data.data(),
                           DWORD(Snapshot[i].Data.size()));
        else
            RegDeleteValueW(Key, RuleValueNames[i]);
    }
}

void Probe(int Step)
{
    // The pointer is loaded once, so a probe removed by another thread between the test and the
    // call cannot lead to a null call.
    if (TRuleWriteProbe probe = RuleWriteProbe.load())
        probe(Step);
}

// Returns true once all seven values are written. Step tells the log how far the call came: 2
// covers hashing, opening and the snapshot, then 3 (path) to 9 (enable) name the value being
// written, the same numbers GetRegistryRules uses for its reads.
bool WriteRule(bool Permanent, String Key, bool Hash, int PType, const String& Ip, int Port,
               const String& Path, const String& Text, int64_t DateTime, bool Allow)
{
    int step = 1;
    bool result = false;
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        step = 2;
        if (Hash)
            Key = GetRuleKey(Key);
        if (Key.empty())
            return false;
        const String rulePath = KeyPath({Permanent ? RulesKeyName : RulesOnceKeyName, Key});
        // Must be asked before OpenKey, which creates the key. The answer decides whether a
        // failure restores old values or removes the key altogether.
        const bool existed = reg.KeyExists(rulePath);
        if (!reg.OpenKey(rulePath, true))
            return false;
        TValueSnapshot before[std::size(RuleValueNames)];
        if (existed)
            TakeSnapshot(OpenedKey(reg), before);
        try {
            // The step goes up before the write, so a failure is logged with the number of the
            // value that failed.
            Probe(++step);
            reg.WriteString(L"path", Path);
            Probe(++step);
            reg.WriteString(L"text", Text);
            Probe(++step);
            reg.WriteString(L"ip", Ip);
            Probe(++step);
            reg.WriteInteger(L"port", Port);
            Probe(++step);
            reg.WriteInteger(L"ptype", PType);
            Probe(++step);
            reg.WriteString(L"datetime", std::to_wstring(DateTime));
            Probe(++step);
            reg.WriteString(L"enable", Allow ? L"1" : L"2");
        } catch (...) {
            // The service may read the key at any moment: a rule it finds must be a whole one, the new or
            // the old.
            if (existed) {
                RestoreSnapshot(OpenedKey(reg), before);
                reg.CloseKey();
            } else {
                // This call created the key, so there is no old rule to return to and the whole
                // key goes.
                reg.CloseKey();
                reg.DeleteKey(rulePath);
            }
            // Passed on to the outer handler, which logs it; result is still false at this point.
            throw;
        }
        // Set before the clean-up below: if that fails, the error is logged but the caller still
        // learns that the rule itself is stored.
        result = true;
        reg.CloseKey();

        // Opened without creating, so a program with no entry under Apps does not gain one.
        if (reg.OpenKey(KeyPath({AppsKeyName, Key}), false)) {
            if (reg.ValueExists(L"start"))
                reg.DeleteValue(L"start");
            reg.CloseKey();
        }
        // A permanent rule takes the place of a one-time rule with the same key; a one-time rule
        // leaves the permanent one alone.
        if (Permanent && reg.OpenKey(KeyPath({RulesOnceKeyName}), false)) {
            if (reg.KeyExists(Key))
                reg.DeleteKey(Key);
            reg.CloseKey();
        }
    } catch (const std::exception& e) {
        // One-time rules are logged under this routine name as well.
        LogStepError(step, L"SetRegistryRules", e);
    }
    return result;
}

} // namespace

String ProductKeyPath()
{
    std::lock_guard lock(ProductKeyLock);
    return ProductKey;
}

void SetProductKeyPath(const String& Path)
{
    std::lock_guard lock(ProductKeyLock);
    // An empty path brings back the default key.
    ProductKey = Path.empty() ? String(DefaultProductKey) : Path;
}

void SetRuleWriteProbe(TRuleWriteProbe Probe)
{
    RuleWriteProbe.store(Probe);
}

// Accepts nothing, one base digit 0 to 2, or a filter digit 1 or 2 followed by a base digit. "2"
// gives mode 2 without a filter, "12" gives filter 1 over mode 2, and "30" or "012" is refused.
// The casts rely on the enum values being equal to the stored digits. An empty value counts as
// training mode, and a refused one leaves training and no filter in the outputs.
bool ParseTrafBlockMode(const String& Value, TBlockMode& Mode, TTrustFilter& Filter)
{
    Mode = bmTraining;
    Filter = tfNone;
    if (Value.empty())
        return true;
    auto baseDigit = [](wchar_t c) { return c >= L'0' && c <= L'2'; };
    if (Value.size() == 1 && baseDigit(Value[0])) {
        Mode = TBlockMode(Value[0] - L'0');
        return true;
    }
    if (Value.size() == 2 && (Value[0] == L'1' || Value[0] == L'2') && baseDigit(Value[1])) {
        Filter = TTrustFilter(Value[0] - L'0');
        Mode = TBlockMode(Value[1] - L'0');
        return true;
    }
    return false;
}

namespace {

// The filter service hashes the path as the ANSI code page holds it, with every character the page lacks
// turned into its default character; a best-fit mapping ("\u0141" to "L") would give another key than the
// service's for the same program.
AnsiString RuleKeySourceBytes(const String& Text)
{
    // WideCharToMultiByte fails on a length of zero, which would otherwise be raised as an error
    // below.
    if (Text.empty())
        return {};
    // The UTF pages take no conversion flags and hold every character anyway.
    const UINT page = GetACP();
    const DWORD flags = page == CP_UTF8 || page == CP_UTF7 ? 0 : WC_NO_BEST_FIT_CHARS;
    // Asks only for the length. As the text's size is passed, no terminating null is counted, and
    // none gets into the hash.
    int len = WideCharToMultiByte(page, flags, Text.data(), int(Text.size()), nullptr, 0, nullptr, nullptr);
    if (len <= 0)
        RaiseLastOSError();
    AnsiString out(size_t(len), '\0');
    WideCharToMultiByte(page, flags, Text.data(), int(Text.size()), out.data(), len, nullptr, nullptr);
    return out;
}

} // namespace

// Lower-cases the text first, so paths that differ only in case share one rule. The result is the
// MD5 digest as 32 upper-case hex digits: a byte 0xAF has the halves 10 and 15 and adds "AF".
String GetRuleKey(const String& Text)
{
    try {
        AnsiString bytes = RuleKeySourceBytes(AnsiLowerCase(Text));
        EnsureGcrypt();
        unsigned char digest[16];
        gcry_md_hash_buffer(GCRY_MD_MD5, digest, bytes.data(), bytes.size());
        static const wchar_t hex[] = L"0123456789ABCDEF";
        String key;
        for (unsigned char b : digest) {
            key += hex[b >> 4];
            key += hex[b & 15];
        }
        return key;
    } catch (...) {
        // Callers treat an empty key as "no rule"; nothing is written under a key we could not compute.
        return {};
    }
}

// With Hash set, Key is the text to be hashed; otherwise it is already the name of the registry
// key.
bool SetRegistryRulesOnce(String Key, bool Hash, int PType, const String& Ip, int Port, const String& Path,
                          const String& Text, int64_t DateTime, bool Allow)
{
    return WriteRule(false, std::move(Key), Hash, PType, Ip, Port, Path, Text, DateTime, Allow);
}

bool SetRegistryRules(String Key, bool Hash, int PType, const String& Ip, int Port, const String& Path,
                      const String& Text, int64_t DateTime, bool Allow)
{
    return WriteRule(true, std::move(Key), Hash, PType, Ip, Port, Path, Text, DateTime, Allow);
}

bool DeleteRegistryRules(String Key, bool Hash)
{
    int step = 1;
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        step = 2;
        if (Hash)
            Key = GetRuleKey(Key);
        if (Key.empty())
            return false;
        step = 3;
        const String rulePath = KeyPath({RulesKeyName, Key});
        reg.DeleteKey(rulePath);
        // Success is judged by looking for the key again, not by what DeleteKey reports. Only
        // Rules is touched, so a one-time rule with the same key stays.
        return !reg.KeyExists(rulePath);
    } catch (const std::exception& e) {
        LogStepError(step, L"DeleteRegistryRules", e);
        return false;
    }
}

// The outputs are filled one after another, so they form a whole rule only when true is returned.
bool GetRegistryRules(const String& Key, int& PType, String& Ip, int& Port, String& Path, String& Text,
                      int64_t& DateTime, bool& Enabled)
{
    int step = 1;
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        step = 2;
        // An empty name would open Rules itself and read it as a rule.
        if (Key.empty() || !reg.OpenKey(KeyPath({RulesKeyName, Key}), false))
            return false;
        step = 3;
        Path = reg.ReadString(L"path");
        step = 4;
        Text = reg.ReadString(L"text");
        step = 5;
        Ip = reg.ReadString(L"ip");
        step = 6;
        Port = reg.ReadInteger(L"port");
        step = 7;
        PType = reg.ReadInteger(L"ptype");
        step = 8;
        // Text that is not a plain decimal number raises here and is logged as step 8.
        DateTime = DecimalToInt64(reg.ReadString(L"datetime"));
        step = 9;
        // WriteRule stores "1" for allow and "2" for block; anything but "1" reads as not enabled.
        Enabled = reg.ReadString(L"enable") == L"1";
        return true;
    } catch (const std::exception& e) {
        LogStepError(step, L"GetRegistryRules", e);
        return false;
    }
}

// The result comes back both in Value and as the return value. Empty can mean no name, no such
// key, a failed read or an empty setting; a key that does not open is not logged.
String GetSetingsRegistry(const String& Name, const String& SubKey, String& Value)
{
    Value.clear();
    if (Name.empty())
        return Value;
    try {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (reg.OpenKeyReadOnly(KeyPath({SettingsKeyName, SubKey})))
            Value = reg.ReadString(Name);
    } catch (const std::exception& e) {
        Value.clear();
        LogSettingsError(L"GetSetingsRegistry", L"[key data = ", L" sub data = ", Name, SubKey, e);
    }
    return Value;
}

void SetSetingsRegistry(const String& Name, const String& Value, const String& SubKey)
{
    if (Name.empty())
        return;
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        const String path = KeyPath({SettingsKeyName, SubKey});
        // Turned into an exception so that a key that cannot be opened is logged like a failed
        // write. The caller is not told of either.
        if (!reg.OpenKey(path, true))
            throw ERegistryException(L"Failed to create key " + path);
        reg.WriteString(Name, Value);
    } catch (const std::exception& e) {
        LogSettingsError(L"SetSetingsRegistry", L"[key data=", L" sub data=", Name, SubKey, e);
    }
}

// Works like GetSetingsRegistry but directly below the product key, with an empty SubKey meaning
// the product key itself. An empty Name returns Value as the caller passed it in, not cleared.
String GetRegistryRoot(const String& Name, const String& SubKey, String& Value)
{
    if (Name.empty())
        return Value;
    Value.clear();
    try {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (reg.OpenKeyReadOnly(KeyPath({SubKey})))
            Value = reg.ReadString(Name);
    } catch (const std::exception& e) {
        Value.clear();
        LogSettingsError(L"GetRegistryRoot", L"[key data=", L" sub data=", Name, SubKey, e);
    }
    return Value;
}

void SetRegistryRoot(const String& Name, const String& Value, const String& SubKey)
{
    if (Name.empty())
        return;
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        const String path = KeyPath({SubKey});
        if (!reg.OpenKey(path, true))
            throw ERegistryException(L"Failed to create key " + path);
        reg.WriteString(Name, Value);
    } catch (const std::exception& e) {
        LogSettingsError(L"SetRegistryRoot", L"[key data=", L" sub data=", Name, SubKey, e);
    }
}

void SplitIPAddress(const String& Address, String& Part1, String& Part2, String& Part3, String& Part4)
{
    // The parts are cleared before Address is read, so Address must not be one of the four output
    // strings.
    Part1.clear();
    Part2.clear();
    Part3.clear();
    Part4.clear();
    String rest = Address;
    String* parts[] = {&Part1, &Part2, &Part3};
    for (String* part : parts) {
        size_t dot = rest.find(L'.');
        // Text after the last dot is dropped when there are fewer than three dots: "10.20" gives
        // Part1 "10" and leaves the others empty.
        if (dot == String::npos)
            return;
        *part = rest.substr(0, dot);
        rest.erase(0, dot + 1);
    }
    Part4 = rest;
}
