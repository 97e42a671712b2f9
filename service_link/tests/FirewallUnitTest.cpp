/*
 * Exercises the firewall unit's rule and settings storage against the real registry under
 * HKEY_LOCAL_MACHINE, so the account running it needs write access there. The fixture first
 * redirects the product key and the common documents folder to names of its own. Tests then seed
 * values through the plain Windows API, call the functions under test, and inspect the result
 * through the same API. Since those functions report failure by a false or empty result, the
 * reason is checked in the error log inside the redirected folder. Key hashing, address splitting
 * and mode parsing need no stored state and run without the fixture.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/Exceptions.h"
#include "framework/Registry.h"
#include "service_link/FirewallUnit.h"
#include "service_link/uCommon.h"

namespace {

// Each test works on a private product key and a private data folder, both removed afterwards.
class RuleStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The counter separates the tests within one process and the process id separates test
        // runs going on at the same time: the second fixture in process 4120 gets the tag
        // "4120_2".
        static int counter = 0;
        String tag = std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
        Key = L"SOFTWARE\\ZorvaneTest_" + tag;
        // The functions under test take no root path, so the redirection is process-wide and has
        // to be in place before the test body makes its first call.
        SetProductKeyPath(Key);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW returns a path that already ends in a backslash, so the folder name is
        // appended directly.
        Docs = String(temp) + L"zv_sl_fw_" + tag;
        CreateDirectoryW(Docs.c_str(), nullptr);
        SetCommonDocumentsFolder(Docs);
    }
    // GoogleTest runs this even after a failed ASSERT in the test body, so the key and the folder
    // go in that case too. The probe is cleared as well because it outlives the fixture object; a
    // probe left in place could make the rule writes of a later test throw.
    void TearDown() override
    {
        SetRuleWriteProbe(nullptr);
        SetProductKeyPath(L"");
        RegDeleteKeyTree(HKEY_LOCAL_MACHINE, Key);
        SetCommonDocumentsFolder(L"");
        DeleteFolderTree(Docs, true);
    }

    // An empty Sub stands for the product key itself, which is where root values such as "version"
    // are looked up. Sub is otherwise relative and has no leading backslash.
    String Path(const String& Sub) const { return Sub.empty() ? Key : Key + L"\\" + Sub; }
    bool KeyExists(const String& Sub) const
    {
        HKEY k;
        // Any failure to open counts as absent, not only a missing key.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Path(Sub).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
            return false;
        RegCloseKey(k);
        return true;
    }
    bool ValueExists(const String& Sub, const wchar_t* Name) const
    {
        // With null type, data and size pointers RegGetValueW only tests for the value, and
        // RRF_RT_ANY accepts whatever type it has.
        return RegGetValueW(HKEY_LOCAL_MACHINE, Path(Sub).c_str(), Name, RRF_RT_ANY, nullptr, nullptr,
                            nullptr) == ERROR_SUCCESS;
    }
    void PutString(const String& Sub, const wchar_t* Name, const String& Value) const
    {
        // RegSetKeyValueW creates the subkey when it is missing, so a test can seed a rule without
        // creating its key first. The size is in bytes and includes the terminating null: "80"
        // takes 3 characters, 6 bytes. A failed ASSERT here leaves only this helper, and the
        // calling test goes on.
        ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, Path(Sub).c_str(), Name, REG_SZ, Value.c_str(),
                                  DWORD((Value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    void PutDword(const String& Sub, const wchar_t* Name, DWORD Value) const
    {
        ASSERT_EQ(
            RegSetKeyValueW(HKEY_LOCAL_MACHINE, Path(Sub).c_str(), Name, REG_DWORD, &Value, sizeof(Value)),
            ERROR_SUCCESS);
    }
    // Renders a value as text in a way that keeps its type visible: a DWORD 8080 becomes
    // "dword:8080" while the string "8080" stays as it is, so one comparison catches both a wrong
    // value and a wrong type. A missing value, or one that does not fit the buffer, gives
    // "<missing>" and not a failure of its own.
    String GetString(const String& Sub, const wchar_t* Name, DWORD* Type = nullptr) const
    {
        wchar_t buf[512] = {};
        // The size is counted in bytes, not characters: 1024 for the 512 wide characters.
        DWORD size = sizeof(buf), type = 0;
        if (RegGetValueW(HKEY_LOCAL_MACHINE, Path(Sub).c_str(), Name, RRF_RT_ANY, &type, buf, &size) !=
            ERROR_SUCCESS)
            return L"<missing>";
        if (Type)
            *Type = type;
        if (type == REG_DWORD) {
            DWORD number;
            // The bytes are copied out because reading the wchar_t buffer through a DWORD pointer
            // would break the aliasing rules.
            memcpy(&number, buf, sizeof(number));
            return L"dword:" + std::to_wstring(number);
        }
        return buf;
    }
    // The messages of the error log, without their time stamps.
    std::vector<String> LogLines() const
    {
        // When no log was written the stream fails to open and the result is empty, which is how
        // tests check that nothing was logged. Binary mode leaves the carriage returns in, so they
        // are stripped below.
        std::ifstream in((Docs + L"\\ZorvaneFirewall\\ErrorZir.log").c_str(), std::ios::binary);
        std::vector<String> lines;
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Only the first "] " ends the time stamp. The messages contain the same two
            // characters again before "[Message=", so searching from the end would cut off their
            // beginning. A line without a stamp is kept whole.
            size_t stamp = line.find("] ");
            lines.push_back(AnsiToWide(line.substr(stamp == std::string::npos ? 0 : stamp + 2)));
        }
        return lines;
    }
    // What the registry layer says about reading Name under Sub as the given kind, for the expected log line.
    String RegistryMessage(const String& Sub, const wchar_t* Name, bool AsInteger) const
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        reg.OpenKey(L"\\" + Path(Sub), false);
        try {
            if (AsInteger)
                reg.ReadInteger(Name);
            else
                reg.ReadString(Name);
        } catch (const Exception& e) {
            return e.Message;
        }
        return L"<no error>";
    }

    // Path below HKEY_LOCAL_MACHINE, without a leading or trailing backslash.
    String Key;
    // Redirected documents folder, without a trailing backslash; LogLines adds its own.
    String Docs;
};

const String AppPath = L"C:\\Program Files\\Web\\Browser.exe";

} // namespace

// The digests of "abc", the empty text and "message digest" are well-known MD5 test values, so
// they check the hash independently of this program. "abc" and "ABC" share a digest because the
// text is lower-cased before hashing. Stored rules are found by this digest, so a change in the
// conversion would orphan existing rules.
TEST(GetRuleKey, IsTheUpperCaseMd5OfTheLowerCasedAnsiText)
{
    struct {
        const wchar_t* Text;
        const wchar_t* Key;
        bool Cp1252Only; // the expected digest assumes the code page Wine uses with an English locale
    } cases[] = {
        {L"abc", L"900150983CD24FB0D6963F7D28E17F72", false},
        {L"ABC", L"900150983CD24FB0D6963F7D28E17F72", false},
        {L"", L"D41D8CD98F00B204E9800998ECF8427E", false},
        {L"message digest", L"F96B697D7CB7938D525A2F31AAF161D0", false},
        {L"192.168.0.1:80", L"3483C5B2C5245F493D16B039E72201EA", false},
        {L"C:\\Program Files\\Web\\Browser.exe", L"8B30446D7DE20F183A30BDEAC49426D6", false},
        {L"C:\\Programme\\M\u00dcLLER\\App.exe", L"B107061BCA9DDA53F86E200DBEEEE11F", true},
        // Characters the code page lacks become its default character, so these two collide.
        {L"C:\\Temp\\\u0416.exe", L"7379C500F0318165CF7376045F1D3A4F", true},
        {L"c:\\temp\\\u0429.exe", L"7379C500F0318165CF7376045F1D3A4F", true},
        // Accented Latin letters: those of the page stay, the others become the default character and are
        // never mapped to a look-alike ("\u0141\u00f3d\u017a" hashes "?\xf3d?", not "l\xf3dz").
        {L"M\u00fcller", L"B50C33B6EE60B5323007D043C0C57F8C", true},
        {L"Caf\u00e9", L"961F50F6282239D09E48F812C1CA7276", true},
        {L"\u0141\u00f3d\u017a", L"3D6F4D1894E39B05A600D481747E2539", true},
        {L"Dvo\u0159\u00e1k", L"20DFF8098B9CDD55E98712A57213151C", true},
        {L"\u0101", L"D1457B72C3FB323A2671125AEF3EAB5D", true},
    };
    for (auto& c : cases) {
        // Skips just the rows whose bytes depend on the code page; the pure ASCII rows run on
        // every system.
        if (c.Cp1252Only && GetACP() != 1252)
            continue;
        EXPECT_EQ(GetRuleKey(c.Text), c.Key) << std::wstring(c.Text).size();
    }
}

// After each writer: which of Rules\k, Rules_once\k, Apps\k exist, and whether Apps\k still has "start".
TEST_F(RuleStore, RuleWritersTouchExactlyTheirKeys)
{
    struct {
        const char* Name;
        bool Permanent;
        // The Had columns are the state seeded before the call, the three columns after them the
        // state expected afterwards. In the first row a permanent write removes Rules_once\k; in
        // the third a one-time write leaves Rules\k alone, so both exist.
        bool HadRule, HadOnce, HadApps;
        bool Rule, Once, Apps;
    } cases[] = {
        {"permanent replaces the one-time rule", true, false, true, true, true, false, true},
        {"permanent without neighbours", true, false, false, false, true, false, false},
        {"one-time leaves the permanent rule", false, true, false, true, true, true, true},
        {"one-time alone", false, false, false, false, false, true, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const String k = GetRuleKey(AppPath);
        // All rows use the same key k, so each must start from an empty product key. Otherwise the
        // permanent rule written by the first row would still be there when the last row expects
        // none.
        RegDeleteKeyTree(HKEY_LOCAL_MACHINE, Key);
        if (c.HadRule)
            PutString(L"Rules\\" + k, L"path", L"old");
        if (c.HadOnce)
            PutString(L"Rules_once\\" + k, L"path", L"once");
        if (c.HadApps)
            PutString(L"Apps\\" + k, L"start", L"1");

        bool ok = c.Permanent
                      ? SetRegistryRules(AppPath, true, 0, L"-", 443, AppPath, L"", 1300000000, true)
                      : SetRegistryRulesOnce(AppPath, true, 0, L"-", 443, AppPath, L"", 1300000000, false);
        EXPECT_TRUE(ok);
        EXPECT_EQ(KeyExists(L"Rules\\" + k), c.Rule);
        EXPECT_EQ(KeyExists(L"Rules_once\\" + k), c.Once);
        EXPECT_EQ(KeyExists(L"Apps\\" + k), c.Apps);
        // Both writers drop the "start" value but keep the Apps key that held it. In the rows
        // without an Apps key this holds because nothing was seeded.
        EXPECT_FALSE(ValueExists(L"Apps\\" + k, L"start"));
        // The existence check above cannot tell an untouched rule from a rewritten one, so the old
        // content is compared as well.
        if (!c.Permanent && c.HadRule) {
            EXPECT_EQ(GetString(L"Rules\\" + k, L"path"), L"old");
        }
    }
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(RuleStore, RuleValuesAreWrittenWithTheirTypes)
{
    // The second argument asks for the first to be hashed into the key name; with false it is used
    // as a ready key. The time 5000000000 does not fit in 32 bits, and it is expected as decimal
    // text, not as a DWORD. "enable" is text too: "1" for an allowing rule and, as here, "2" for a
    // blocking one.
    ASSERT_TRUE(
        SetRegistryRules(L"10.0.0.1:8080", true, 1, L"10.0.0.1", 8080, L"", L"", 5000000000LL, false));
    const String rule = L"Rules\\" + GetRuleKey(L"10.0.0.1:8080");
    struct {
        const wchar_t* Name;
        const wchar_t* Value;
        DWORD Type;
    } expected[] = {{L"path", L"", REG_SZ},
                    {L"text", L"", REG_SZ},
                    {L"ip", L"10.0.0.1", REG_SZ},
                    {L"port", L"dword:8080", REG_DWORD},
                    {L"ptype", L"dword:1", REG_DWORD},
                    {L"datetime", L"5000000000", REG_SZ},
                    {L"enable", L"2", REG_SZ}};
    for (auto& e : expected) {
        DWORD type = 0;
        // Passing the type pointer checks the raw registry type in addition to the "dword:"
        // prefix.
        EXPECT_EQ(GetString(rule, e.Name, &type), e.Value) << std::wstring(e.Name).size();
        EXPECT_EQ(type, e.Type);
    }
}

TEST_F(RuleStore, RuleRoundTripsThroughGetRegistryRules)
{
    const String k = GetRuleKey(L"ads tracker");
    // The second pass writes over the rule of the first, so it also shows that an existing rule
    // can change from allowing to blocking.
    for (bool allow : {true, false}) {
        ASSERT_TRUE(SetRegistryRules(k, false, 2, L"", 0, L"", L"ads tracker", -12345678901LL, allow));
        // The outputs start with values that differ from the expected ones, so a field that is
        // never assigned shows up. "enabled" starts as the opposite of what was written for the
        // same reason.
        int ptype = -1, port = -1;
        String ip = L"x", path = L"x", text;
        int64_t dt = 0;
        bool enabled = !allow;
        ASSERT_TRUE(GetRegistryRules(k, ptype, ip, port, path, text, dt, enabled));
        EXPECT_EQ(ptype, 2);
        EXPECT_EQ(ip, L"");
        EXPECT_EQ(port, 0);
        EXPECT_EQ(path, L"");
        EXPECT_EQ(text, L"ads tracker");
        // Negative and beyond 32 bits, so a lost sign or a narrowed integer anywhere on the way
        // through the text form would show.
        EXPECT_EQ(dt, -12345678901LL);
        EXPECT_EQ(enabled, allow);
    }
    // Left uninitialised on purpose of the checks below, which look only at the return value; do
    // not read these after a failed call.
    int ptype, port;
    String ip, path, text;
    int64_t dt;
    bool enabled;
    EXPECT_FALSE(
        GetRegistryRules(L"0123456789ABCDEF0123456789ABCDEF", ptype, ip, port, path, text, dt, enabled));
    EXPECT_FALSE(GetRegistryRules(L"", ptype, ip, port, path, text, dt, enabled));
    EXPECT_TRUE(LogLines().empty()) << "a missing rule is no error";
}

TEST_F(RuleStore, ReadingAValueOfTheWrongTypeFailsWithTheStepInTheLog)
{
    // A ready 32-digit key, passed with false so that it is not hashed. The test breaks one value
    // after another, and the "en" number in the log tells which read failed: 3 for "path", 6 for
    // "port", 8 for "datetime".
    const String k = L"AAAABBBBCCCCDDDDEEEEFFFF00001111";
    ASSERT_TRUE(SetRegistryRules(k, false, 0, L"1.2.3.4", 80, L"C:\\a.exe", L"", 100, true));
    PutString(L"Rules\\" + k, L"port", L"80");
    // Taken now, while "port" is still a string; the value is turned back into a DWORD further
    // down.
    String portMessage = RegistryMessage(L"Rules\\" + k, L"port", true);

    int ptype = 0, port = 0;
    String ip, path, text;
    int64_t dt = 0;
    bool enabled = false;
    EXPECT_FALSE(GetRegistryRules(k, ptype, ip, port, path, text, dt, enabled));
    EXPECT_EQ(path, L"C:\\a.exe"); // what was read before the failure stays
    EXPECT_EQ(ip, L"1.2.3.4");

    // A "datetime" that is no plain decimal number; the hexadecimal and blank-led forms would otherwise
    // read as a time.
    PutDword(L"Rules\\" + k, L"port", 80);
    const String notDecimal[] = {L"yesterday", L"$10", L"0x10", L" 100"};
    // Each value adds exactly one line to the log, in this order, which the index 1 + i relies on
    // later.
    for (const String& value : notDecimal) {
        PutString(L"Rules\\" + k, L"datetime", value);
        EXPECT_FALSE(GetRegistryRules(k, ptype, ip, port, path, text, dt, enabled)) << value;
    }

    // With "datetime" repaired, "path" is the only bad value left for the last failure.
    PutString(L"Rules\\" + k, L"datetime", L"100");
    PutDword(L"Rules\\" + k, L"path", 7);
    String pathMessage = RegistryMessage(L"Rules\\" + k, L"path", false);
    EXPECT_FALSE(GetRegistryRules(k, ptype, ip, port, path, text, dt, enabled));

    std::vector<String> log = LogLines();
    // One line for "port", four for the bad times and one for "path": six in all.
    ASSERT_EQ(log.size(), 2 + std::size(notDecimal));
    EXPECT_EQ(log[0], L"Zir err (en:6) - [Firewallunit.GetRegistryRules] [Message=" + portMessage + L"]");
    for (size_t i = 0; i < std::size(notDecimal); ++i) {
        const String& line = log[1 + i];
        // rfind with position 0 can match only at the start, so this is a prefix test. The
        // conversion message after it is left open, except that it must quote the offending value.
        EXPECT_EQ(line.rfind(L"Zir err (en:8) - [Firewallunit.GetRegistryRules] [Message=", 0), 0u) << line;
        EXPECT_NE(line.find(L"'" + notDecimal[i] + L"'"), String::npos) << line;
    }
    EXPECT_EQ(log.back(), L"Zir err (en:3) - [Firewallunit.GetRegistryRules] [Message=" + pathMessage + L"]");
}

TEST_F(RuleStore, RuleWriteFailingPartWayLeavesNoHalfWrittenRule)
{
    // Static so that the lambda below can read it without a capture; the test changes it between
    // calls to choose which step fails.
    static int failAt;
    // The probe is handed the number of each write step, the same number that the log shows as
    // "en". Throwing from it stands in for a registry error at that step.
    SetRuleWriteProbe([](int Step) {
        if (Step == failAt)
            throw ERegistryException(L"disk full");
    });
    const String k = GetRuleKey(AppPath);
    PutString(L"Apps\\" + k, L"start", L"1");

    failAt = 5; // "ip"
    EXPECT_FALSE(SetRegistryRules(AppPath, true, 0, L"-", 1, AppPath, L"", 7, true));
    EXPECT_FALSE(KeyExists(L"Rules\\" + k)) << "a new rule key is removed again";
    EXPECT_TRUE(ValueExists(L"Apps\\" + k, L"start")) << "nothing after the failed write happens";

    // Matches none of the failing steps, so this call stores the complete rule that the next one
    // tries to edit.
    failAt = 0;
    ASSERT_TRUE(SetRegistryRulesOnce(AppPath, true, 0, L"1.1.1.1", 1, AppPath, L"", 7, true));
    failAt = 9; // "enable": an edit of an existing rule keeps the old rule whole
    EXPECT_FALSE(SetRegistryRulesOnce(AppPath, true, 0, L"2.2.2.2", 2, AppPath, L"", 8, false));
    // The failure comes at step 9, well after "ip" at step 5, so new values could already have
    // been written by then. All four values must still be those of the first call.
    EXPECT_EQ(GetString(L"Rules_once\\" + k, L"ip"), L"1.1.1.1");
    EXPECT_EQ(GetString(L"Rules_once\\" + k, L"port"), L"dword:1");
    EXPECT_EQ(GetString(L"Rules_once\\" + k, L"datetime"), L"7");
    EXPECT_EQ(GetString(L"Rules_once\\" + k, L"enable"), L"1");

    std::vector<String> log = LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], L"Zir err (en:5) - [Firewallunit.SetRegistryRules] [Message=disk full]");
    // The one-time writer logs under the name SetRegistryRules too, so the log does not tell the
    // two writers apart.
    EXPECT_EQ(log[1], L"Zir err (en:9) - [Firewallunit.SetRegistryRules] [Message=disk full]");
}

TEST_F(RuleStore, EmptyKeysWriteNothingButAHashedEmptyTextIsAKey)
{
    EXPECT_FALSE(SetRegistryRules(L"", false, 0, L"", 0, L"", L"", 0, true));
    EXPECT_FALSE(SetRegistryRulesOnce(L"", false, 0, L"", 0, L"", L"", 0, true));
    // A refused call must not leave even the empty parent key behind.
    EXPECT_FALSE(KeyExists(L"Rules"));
    EXPECT_FALSE(KeyExists(L"Rules_once"));
    // The same empty text is accepted when it is to be hashed, because its digest is a valid key
    // name.
    EXPECT_TRUE(SetRegistryRules(L"", true, 2, L"", 0, L"", L"", 0, false));
    EXPECT_TRUE(KeyExists(L"Rules\\D41D8CD98F00B204E9800998ECF8427E"));
}

TEST_F(RuleStore, DeleteRegistryRulesIsTrueWhenTheRuleIsGone)
{
    ASSERT_TRUE(SetRegistryRules(AppPath, true, 0, L"-", 0, AppPath, L"", 0, true));
    // A plain registry delete refuses a key that has subkeys, so the nested key proves that the
    // whole tree is removed.
    PutString(L"Rules\\" + GetRuleKey(AppPath) + L"\\nested", L"x", L"y");
    EXPECT_TRUE(DeleteRegistryRules(AppPath, true));
    EXPECT_FALSE(KeyExists(L"Rules\\" + GetRuleKey(AppPath)));
    // A rule that never existed counts as gone and gives true. An empty key names no rule and
    // gives false.
    EXPECT_TRUE(DeleteRegistryRules(L"0123456789ABCDEF0123456789ABCDEF", false));
    EXPECT_FALSE(DeleteRegistryRules(L"", false));
}

TEST_F(RuleStore, SettingsAndRootValuesRoundTrip)
{
    String v = L"untouched";
    // A missing value returns an empty string and also clears the output variable, so the old
    // content of v cannot be taken for a setting.
    EXPECT_EQ(GetSetingsRegistry(L"lang", L"", v), L"");
    EXPECT_EQ(v, L"");
    SetSetingsRegistry(L"lang", L"German", L"");
    SetSetingsRegistry(L"TrafBlockMode", L"21", L"");
    SetSetingsRegistry(L"inner", L"x", L"Sub");
    SetSetingsRegistry(L"", L"ignored", L"");
    EXPECT_EQ(GetSetingsRegistry(L"lang", L"", v), L"German");
    // With an empty sub key the value lies directly under Settings; the root functions below use
    // the product key itself in that case.
    EXPECT_EQ(GetString(L"Settings", L"TrafBlockMode"), L"21");
    EXPECT_EQ(GetSetingsRegistry(L"inner", L"Sub", v), L"x");
    EXPECT_EQ(GetSetingsRegistry(L"", L"", v), L"");

    SetRegistryRoot(L"version", L"1.12.5.0", L"");
    SetRegistryRoot(L"timeupdate", L"1300000000", L"Update");
    EXPECT_EQ(GetString(L"", L"version"), L"1.12.5.0");
    EXPECT_EQ(GetRegistryRoot(L"timeupdate", L"Update", v), L"1300000000");
    EXPECT_EQ(GetRegistryRoot(L"missing", L"Update", v), L"");
    // An empty name differs from a missing value here: GetRegistryRoot leaves v alone and returns
    // what it held, while GetSetingsRegistry above returns an empty string for an empty name.
    v = L"kept";
    EXPECT_EQ(GetRegistryRoot(L"", L"Update", v), L"kept");
    EXPECT_EQ(v, L"kept");
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(RuleStore, SettingsOfTheWrongTypeReadEmptyAndAreLogged)
{
    PutDword(L"Settings", L"lang", 1);
    PutDword(L"Update", L"timeupdate", 5);
    // Both messages are fetched before the calls under test, while the values still have the wrong
    // type.
    String langMessage = RegistryMessage(L"Settings", L"lang", false);
    String timeMessage = RegistryMessage(L"Update", L"timeupdate", false);
    String v = L"x";
    EXPECT_EQ(GetSetingsRegistry(L"lang", L"", v), L"");
    EXPECT_EQ(GetRegistryRoot(L"timeupdate", L"Update", v), L"");
    std::vector<String> log = LogLines();
    ASSERT_EQ(log.size(), 2u);
    // The two log texts are compared exactly and differ in spacing: "key data = lang" here, "key
    // data=timeupdate" in the next.
    EXPECT_EQ(log[0],
              L"Zir err (en:0) - [Firewallunit.GetSetingsRegistry]+ [key data = lang sub data = ] [Message=" +
                  langMessage + L"]");
    EXPECT_EQ(log[1],
              L"Zir err (en:0) - [Firewallunit.GetRegistryRoot]+ [key data=timeupdate sub data=Update] "
              L"[Message=" +
                  timeMessage + L"]");
}

TEST(SplitIPAddress, SplitsAtTheFirstThreeDots)
{
    // The first three parts are filled only when a dot follows them, and the fourth takes all that
    // is left after the third dot. So "1.2.3" loses its "3", "1.2.3.4.5" ends with "4.5", and "-"
    // without a dot gives four empty parts.
    struct {
        const wchar_t* Address;
        const wchar_t* Parts[4];
    } cases[] = {
        {L"10.0.0.1", {L"10", L"0", L"0", L"1"}},
        {L"1.2.3", {L"1", L"2", L"", L""}},
        {L"1.2.3.4.5", {L"1", L"2", L"3", L"4.5"}},
        {L"-", {L"", L"", L"", L""}},
        {L"", {L"", L"", L"", L""}},
        {L"..", {L"", L"", L"", L""}},
        {L"...", {L"", L"", L"", L""}},
    };
    for (auto& c : cases) {
        // Parts that the address does not supply must be cleared, not left with their previous
        // content.
        String p[4] = {L"stale", L"stale", L"stale", L"stale"};
        SplitIPAddress(c.Address, p[0], p[1], p[2], p[3]);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(p[i], c.Parts[i]) << std::wstring(c.Address).size() << " part " << i;
    }
}

TEST(TrafBlockMode, NineValuesAndEmptySelectAMode)
{
    // In the valid rows the last digit picks the mode (0 block, 1 training, 2 allow) and a leading
    // 1 or 2 picks the filter: "21" is training with tfDisableOnlyBlocked. Empty text counts as
    // "1". The text is matched as it stands, so "01" and " 1" are refused although they would read
    // as the number 1.
    struct {
        const wchar_t* Text;
        bool Valid;
        TBlockMode Mode;
        TTrustFilter Filter;
    } cases[] = {
        {L"", true, bmTraining, tfNone},
        {L"0", true, bmBlockAll, tfNone},
        {L"1", true, bmTraining, tfNone},
        {L"2", true, bmAllowAll, tfNone},
        {L"10", true, bmBlockAll, tfAllowOnlyTrusted},
        {L"12", true, bmAllowAll, tfAllowOnlyTrusted},
        {L"21", true, bmTraining, tfDisableOnlyBlocked},
        {L"3", false, bmTraining, tfNone},
        {L"13", false, bmTraining, tfNone},
        {L"01", false, bmTraining, tfNone},
        {L"111", false, bmTraining, tfNone},
        {L" 1", false, bmTraining, tfNone},
    };
    for (auto& c : cases) {
        TBlockMode mode;
        TTrustFilter filter;
        EXPECT_EQ(ParseTrafBlockMode(c.Text, mode, filter), c.Valid) << std::wstring(c.Text).size();
        // For refused texts only the return value counts; the mode and filter in those rows are
        // fillers, and the two variables may be unset.
        if (c.Valid) {
            EXPECT_EQ(mode, c.Mode);
            EXPECT_EQ(filter, c.Filter);
        }
    }
}
