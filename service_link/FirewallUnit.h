#pragma once
// The registry contract with the firewall service and the rule and settings store. Everything lives under
// HKEY_LOCAL_MACHINE\<product key>; the routines never raise: a registry or conversion error is written to
// the error log and reported through the result.

#include <cstdint>
#include <vector>

#include "framework/Strings.h"

// The product key below HKEY_LOCAL_MACHINE, "SOFTWARE\ZorvaneFirewall" unless redirected.
extern const wchar_t* const DefaultProductKey;
String ProductKeyPath();
// Points every routine of the contract at another key (tests use a private one); empty restores the default.
void SetProductKeyPath(const String& Path);

// The sub-keys of the product key.
extern const wchar_t* const RulesKeyName;     // "Rules": permanent rules
extern const wchar_t* const RulesOnceKeyName; // "Rules_once": answers valid once
extern const wchar_t* const RulesOldKeyName;  // "Rules_old": questions of the service
extern const wchar_t* const AppsKeyName;      // "Apps"
extern const wchar_t* const ConnectionsKeyName;
extern const wchar_t* const TraffDataKeyName;
extern const wchar_t* const SettingsKeyName;
extern const wchar_t* const UpdateKeyName;

// Rule source types ("ptype").
constexpr int ptApplication = 0;
constexpr int ptAddress = 1;
constexpr int ptRequestText = 2;

// One rule as the registry holds it (a key under Rules or Rules_once), values in the order they are written.
struct TRuleInfo {
    String path;
    String text;
    String ip;
    int port = 0;
    int ptype = ptApplication;
    int64_t datetime = 0;
    bool enable = false; // stored as "1" allowed, "2" blocked
};

// One connection of an application, decoded from a value under Connections.
struct TMyConInfo {
    uint32_t socket = 0;
    String ip;
    int32_t port = 0;
    int32_t conType = 0; // 0 outgoing, anything else incoming (2 listening)
    int32_t conKind = 0;
    int32_t sokType = 0;
    int32_t sokProtocol = 0;
    bool conFlag = false;
    int32_t protWithCon = 0; // 1 open, 0 closed
    uint32_t tickcount = 0;
    bool updateflag = false;
    int64_t dtunix = 0; // local-time second count
};

struct TNetTableInfo {
    String procname; // file name of the application
    String folder;   // its folder, without a trailing separator
    std::vector<TMyConInfo> cons;
};

// The connection table, rebuilt by the monitor every second and read by the network page (main thread).
extern std::vector<TNetTableInfo> NetTable;

// The filter mode stored as "TrafBlockMode": the base mode, optionally preceded by a trust filter digit.
enum TBlockMode { bmBlockAll = 0, bmTraining = 1, bmAllowAll = 2 };
enum TTrustFilter { tfNone = 0, tfAllowOnlyTrusted = 1, tfDisableOnlyBlocked = 2 };
// Decodes one of "0" "1" "2" "10" "11" "12" "20" "21" "22"; empty means training without a filter. False
// for any other text: then no mode applies.
bool ParseTrafBlockMode(const String& Value, TBlockMode& Mode, TTrustFilter& Filter);

// MD5 of the lower-cased text in the system's ANSI code page as 32 upper-case hex digits; empty on error.
String GetRuleKey(const String& Text);

// Write a rule under Rules (permanent) or Rules_once. With Hash, Key is a source text turned into a rule
// key first. Both remove the application's "start" value under Apps; the permanent writer also removes the
// one-time rule of the same key. True once all values are written. A write that fails part-way leaves the
// rule key as it was before.
bool SetRegistryRulesOnce(String Key, bool Hash, int PType, const String& Ip, int Port, const String& Path,
                          const String& Text, int64_t DateTime, bool Allow);
bool SetRegistryRules(String Key, bool Hash, int PType, const String& Ip, int Port, const String& Path,
                      const String& Text, int64_t DateTime, bool Allow);
// True when Rules\<key> no longer exists (also when it never did); false for an empty key.
bool DeleteRegistryRules(String Key, bool Hash);
// Reads Rules\<key> (never hashed); true when the key opened and every value was read.
bool GetRegistryRules(const String& Key, int& PType, String& Ip, int& Port, String& Path, String& Text,
                      int64_t& DateTime, bool& Enabled);

// A string value under Settings (or Settings\<SubKey>); empty when absent. Returns the out value.
String GetSetingsRegistry(const String& Name, const String& SubKey, String& Value);
void SetSetingsRegistry(const String& Name, const String& Value, const String& SubKey);
// The same on the product key itself (or its sub-key); an empty Name leaves Value untouched.
String GetRegistryRoot(const String& Name, const String& SubKey, String& Value);
void SetRegistryRoot(const String& Name, const String& Value, const String& SubKey);

// The parts of a dotted address before the first, second and third dot and the rest; parts beyond the
// dots present stay empty.
void SplitIPAddress(const String& Address, String& Part1, String& Part2, String& Part3, String& Part4);

// Called with the step number before each value of a rule is written. Tests raise from it to stand in for a
// registry that fails in the middle of a write; nullptr (the default) does nothing.
using TRuleWriteProbe = void (*)(int Step);
void SetRuleWriteProbe(TRuleWriteProbe Probe);
