// TRegistry and TRegIniFile against private keys below HKEY_CURRENT_USER: typed values, reads of every
// size, relative and absolute paths, name lists, key deletion and handle hygiene.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <vector>

#include "framework/tests/HandleCount.h"
#include "framework/Exceptions.h"
#include "framework/Registry.h"
#include "framework/StringList.h"

namespace {

// Every test works below its own key, removed afterwards, so runs never see each other's leftovers.
class RegistryTest : public ::testing::Test {
protected:
    // The test name and process id make the key unique. It is also deleted before the test, since
    // a run that was cut short may have left one under a process id that is now in use again.
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Base = L"Software\\ZorvaneTest\\" + Utf8Name(info->name()) + L"_" +
               std::to_wstring(GetCurrentProcessId());
        RegDeleteKeyTree(HKEY_CURRENT_USER, Base);
        Absolute = L"\\" + Base;
    }
    void TearDown() override
    {
        // RegDeleteKeyW refuses a key that still has subkeys, so the call on the parent succeeds
        // only once no other run has a key below it.
        RegDeleteKeyTree(HKEY_CURRENT_USER, Base);
        // Leave the shared parent behind only when another run still uses it.
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\ZorvaneTest");
    }
    // Widens the name char by char without decoding it, which is enough for test names because
    // they are plain ASCII identifiers.
    static String Utf8Name(const char* Name) { return String(Name, Name + strlen(Name)); }

    // Asks the system directly, so that what TRegistry reports is checked against something other
    // than itself. The path is relative to HKEY_CURRENT_USER and has no leading backslash; a key
    // that cannot be opened for reading counts as absent.
    bool RawKeyExists(const String& Path)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, Path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    // The same key in two spellings: Base for the raw calls and for comparing with CurrentPath,
    // Absolute with the leading backslash that makes TRegistry start from its root key.
    String Base;
    String Absolute;
};

// Returns the message of the registry exception that Action raises, or a fixed text when it raises
// none. Comparing against that text with EXPECT_NE thus checks that some registry error came,
// without fixing its wording. Exceptions of other types pass through and fail the test.
template <class F> String ErrorOf(F&& Action)
{
    try {
        Action();
    } catch (const ERegistryException& e) {
        return e.Message;
    }
    return L"<no error>";
}

} // namespace

TEST_F(RegistryTest, TypedValuesRoundTripWithTheirRegistryTypes)
{
    TRegistry reg;
    EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(Absolute, true));
    reg.WriteString(L"s", L"Gr\u00fc\u00dfe \u4e16\u754c");
    reg.WriteExpandString(L"e", L"%WINDIR%\\x");
    reg.WriteInteger(L"i", -123456);
    reg.WriteBool(L"b", true);
    const BYTE bytes[] = {0x0A, 0xFF, 0x00, 0x7F};
    reg.WriteBinaryData(L"bin", bytes, sizeof bytes);

    // A second object does the reading, so the values must have come through the registry and not
    // from anything the writer still holds.
    TRegistry other;
    ASSERT_TRUE(other.OpenKeyReadOnly(Absolute));
    EXPECT_EQ(other.ReadString(L"s"), L"Gr\u00fc\u00dfe \u4e16\u754c");
    EXPECT_EQ(other.ReadString(L"e"), L"%WINDIR%\\x"); // read as stored, not expanded
    EXPECT_EQ(other.ReadInteger(L"i"), -123456);
    EXPECT_TRUE(other.ReadBool(L"b"));
    BYTE back[8] = {};
    // The buffer is larger than the value; the result is the number of bytes stored, not the size
    // of the buffer.
    EXPECT_EQ(other.ReadBinaryData(L"bin", back, sizeof back), 4);
    EXPECT_EQ(memcmp(back, bytes, 4), 0);

    EXPECT_EQ(other.GetDataType(L"s"), rdString);
    EXPECT_EQ(other.GetDataType(L"e"), rdExpandString);
    EXPECT_EQ(other.GetDataType(L"i"), rdInteger);
    EXPECT_EQ(other.GetDataType(L"bin"), rdBinary);
    EXPECT_EQ(other.GetDataSize(L"i"), 4);
    EXPECT_EQ(other.GetDataSize(L"bin"), 4);
    // The size is in bytes and includes the terminator: 8 characters and the terminator at 2 bytes
    // each make 18.
    EXPECT_EQ(other.GetDataSize(L"s"), int((wcslen(L"Gr\u00fc\u00dfe \u4e16\u754c") + 1) * sizeof(wchar_t)));
}

TEST_F(RegistryTest, MissingValuesAreEmptyStringsButRaiseForNumbers)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Absolute, true));
    EXPECT_FALSE(reg.ValueExists(L"none"));
    // Since 0 is a possible size of an existing value, a missing one is reported as -1.
    EXPECT_EQ(reg.GetDataSize(L"none"), -1);
    EXPECT_EQ(reg.ReadString(L"none"), L"");
    EXPECT_EQ(ErrorOf([&] { reg.ReadInteger(L"none"); }), L"Failed to get data for 'none'");
    BYTE buffer[4];
    EXPECT_NE(ErrorOf([&] { reg.ReadBinaryData(L"none", buffer, 4); }), L"<no error>");
}

TEST_F(RegistryTest, ReadingAValueOfAnotherTypeRaisesInvalidDataType)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Absolute, true));
    reg.WriteString(L"port", L"80");
    reg.WriteInteger(L"num", 5);
    const BYTE one = 1;
    reg.WriteBinaryData(L"blob", &one, 1);
    BYTE buffer[4];
    // The text "80" is not converted to a number here. The INI view further down does convert, so
    // the two classes differ on purpose in what they accept.
    EXPECT_EQ(ErrorOf([&] { reg.ReadInteger(L"port"); }), L"Invalid data type for 'port'");
    EXPECT_EQ(ErrorOf([&] { reg.ReadBool(L"port"); }), L"Invalid data type for 'port'");
    EXPECT_EQ(ErrorOf([&] { reg.ReadString(L"num"); }), L"Invalid data type for 'num'");
    EXPECT_EQ(ErrorOf([&] { reg.ReadString(L"blob"); }), L"Invalid data type for 'blob'");
    EXPECT_EQ(ErrorOf([&] { reg.ReadBinaryData(L"port", buffer, 4); }), L"Invalid data type for 'port'");
    // A stored value larger than the caller's buffer is refused instead of overrunning it.
    const BYTE big[16] = {};
    reg.WriteBinaryData(L"big", big, sizeof big);
    EXPECT_NE(ErrorOf([&] { reg.ReadBinaryData(L"big", buffer, 4); }), L"<no error>");
}

TEST_F(RegistryTest, StringsWithoutOrWithExtraTerminatorsReadIntact)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Absolute, true));
    // The array holds abc and three zeros, the last added by the compiler. The sizes passed below
    // are bytes: 6 stores abc with no terminator, 10 stores abc with two. The raw call is used
    // because it stores exactly the length it is given.
    const wchar_t text[] = L"abc\0\0";
    ASSERT_EQ(RegSetValueExW(reg.CurrentKey(), L"bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 6),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(reg.CurrentKey(), L"padded", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), 10),
              ERROR_SUCCESS);
    EXPECT_EQ(reg.ReadString(L"bare"), L"abc");
    EXPECT_EQ(reg.ReadString(L"padded"), L"abc");
}

// One object reads values of every size through one buffer: a large value read first must not leave its
// bytes in a smaller one read after it, and the sizes reported stay each value's own.
TEST_F(RegistryTest, OneReaderReadsLargeAndSmallValuesInAnyOrderIntact)
{
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey(Absolute, true));
    const String longText(5000, L'x');
    writer.WriteString(L"long", longText);
    writer.WriteString(L"short", L"ab");
    writer.WriteInteger(L"num", 42);
    std::vector<BYTE> blob(700);
    // The byte wraps at 256, for instance 37 * 7 = 259 is stored as 3. As 7 is odd, the pattern
    // repeats only after 256 bytes, so shifted or partly overwritten data would not compare equal.
    for (size_t i = 0; i < blob.size(); ++i)
        blob[i] = BYTE(i * 7);
    writer.WriteBinaryData(L"blob", blob.data(), int(blob.size()));

    TRegistry reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly(Absolute));
    // The second round reads the long string again after the small values and the missing one, so
    // growing and shrinking reads both occur on the same object.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(reader.ReadString(L"long"), longText);
        EXPECT_EQ(reader.ReadString(L"short"), L"ab");
        EXPECT_EQ(reader.ReadInteger(L"num"), 42);
        std::vector<BYTE> back(1024);
        ASSERT_EQ(reader.ReadBinaryData(L"blob", back.data(), int(back.size())), 700);
        EXPECT_TRUE(std::equal(blob.begin(), blob.end(), back.begin()));
        // A missing value must give an empty string, not what the previous read left behind.
        EXPECT_EQ(reader.ReadString(L"none"), L"");
    }
}

// A value far larger than anything the program stores is refused before memory is taken for it.
TEST_F(RegistryTest, ValueBeyondTheSizeBoundRaisesFailedToGetData)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Absolute, true));
    // That is 8,388,609 characters, or 16,777,218 bytes before the terminator. Writing it works;
    // it is the read that refuses.
    const String huge(8 * 1024 * 1024 + 1, L'h');
    reg.WriteString(L"huge", huge);
    EXPECT_EQ(ErrorOf([&] { reg.ReadString(L"huge"); }), L"Failed to get data for 'huge'");
    // The same object must read normally after a refusal, once the value is small again.
    reg.WriteString(L"huge", L"small again");
    EXPECT_EQ(reg.ReadString(L"huge"), L"small again");
}

TEST_F(RegistryTest, WritingThroughAReadOnlyKeyRaisesFailedToSetData)
{
    TRegistry writer;
    // The writer creates the key first, because the read-only object opens it with creation turned
    // off. It also serves afterwards to confirm that the refused write stored nothing.
    ASSERT_TRUE(writer.OpenKey(Absolute, true));
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKey(Absolute, false));
    EXPECT_EQ(ErrorOf([&] { reg.WriteString(L"x", L"1"); }), L"Failed to set data for 'x'");
    EXPECT_EQ(ErrorOf([&] { reg.WriteInteger(L"n", 1); }), L"Failed to set data for 'n'");
    EXPECT_FALSE(writer.ValueExists(L"x"));
}

TEST_F(RegistryTest, OpenKeyIsRelativeToTheOpenKeyUnlessItStartsWithABackslash)
{
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(Absolute, false)); // absent and not created
    EXPECT_EQ(reg.CurrentKey(), nullptr);
    ASSERT_TRUE(reg.OpenKey(Absolute, true));
    EXPECT_EQ(reg.CurrentPath(), Base);
    // Both missing levels are created by one call, and the trailing backslash does not appear in
    // CurrentPath.
    ASSERT_TRUE(reg.OpenKey(L"Child\\Grand\\", true));
    EXPECT_EQ(reg.CurrentPath(), Base + L"\\Child\\Grand");
    EXPECT_TRUE(RawKeyExists(Base + L"\\Child\\Grand"));

    // A failed open keeps the key that was open.
    EXPECT_FALSE(reg.OpenKey(L"Missing", false));
    EXPECT_EQ(reg.CurrentPath(), Base + L"\\Child\\Grand");
    // Writing shows that the handle survived the failed open and not just the path. The value is
    // read back at the end of the test from Child\Grand.
    reg.WriteString(L"here", L"1");
    EXPECT_TRUE(reg.OpenKey(Absolute + L"\\Child", false));
    EXPECT_EQ(reg.CurrentPath(), Base + L"\\Child");
    // Relative names are looked up below the open key, now Child, while the absolute path two
    // lines on is found from the root.
    EXPECT_TRUE(reg.KeyExists(L"Grand"));
    EXPECT_FALSE(reg.KeyExists(L"Missing"));
    EXPECT_TRUE(reg.KeyExists(Absolute));

    reg.CloseKey();
    EXPECT_EQ(reg.CurrentKey(), nullptr);
    EXPECT_EQ(reg.CurrentPath(), L"");
    // Base has no leading backslash, so this resolves correctly only because CloseKey left no key
    // open to be relative to.
    ASSERT_TRUE(reg.OpenKey(Base + L"\\Child\\Grand", false)); // from the root when nothing is open
    EXPECT_EQ(reg.ReadString(L"here"), L"1");
}

TEST_F(RegistryTest, ListsNamesAndDeletesKeysWithEverythingBelow)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Absolute, true));
    EXPECT_FALSE(reg.HasSubKeys());
    EXPECT_TRUE(reg.CreateKey(L"B\\deep\\deeper"));
    EXPECT_TRUE(reg.CreateKey(L"a"));
    reg.WriteString(L"v1", L"x");
    reg.WriteInteger(L"v2", 2);
    EXPECT_TRUE(reg.HasSubKeys());

    std::vector<String> keys, values;
    // The expected key order ignores case, a before B, although B was created first and the test
    // does not sort the keys. The value names are sorted before they are compared, so their order
    // is left open.
    reg.GetKeyNames(keys);
    reg.GetValueNames(values);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(keys, (std::vector<String>{L"a", L"B"}));
    EXPECT_EQ(values, (std::vector<String>{L"v1", L"v2"}));
    TStringList list;
    // An entry already in the list must be gone afterwards: GetKeyNames replaces the content and
    // does not append to it.
    list.Add(L"stale");
    reg.GetKeyNames(list);
    EXPECT_EQ(list.Text(), L"a\r\nB\r\n");

    // Puts a value two levels down, so that deleting B has to remove values as well as nested
    // keys. The next open returns to the base key, since DeleteKey(L"B") is relative to the key
    // that is open.
    ASSERT_TRUE(reg.OpenKey(L"B\\deep", false));
    reg.WriteString(L"inside", L"1");
    ASSERT_TRUE(reg.OpenKey(Absolute, false));
    EXPECT_TRUE(reg.DeleteKey(L"B"));
    EXPECT_FALSE(RawKeyExists(Base + L"\\B"));
    EXPECT_TRUE(RawKeyExists(Base + L"\\a"));
    EXPECT_FALSE(reg.DeleteKey(L"B")); // already gone

    EXPECT_TRUE(reg.DeleteValue(L"v1"));
    // Deleting what is no longer there answers false and raises nothing, as with the key above.
    EXPECT_FALSE(reg.DeleteValue(L"v1"));
    EXPECT_FALSE(reg.ValueExists(L"v1"));
    EXPECT_TRUE(reg.ValueExists(L"v2"));
}

TEST_F(RegistryTest, DeletingTheOpenKeyClosesIt)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Absolute + L"\\Sub", true));
    // The deleted key is the parent of the open one, so the object must also notice when its key
    // goes as part of a larger tree.
    EXPECT_TRUE(reg.DeleteKey(Absolute));
    EXPECT_EQ(reg.CurrentKey(), nullptr);
    EXPECT_FALSE(RawKeyExists(Base));
    // A lone backslash names the root itself, here HKEY_CURRENT_USER, and must be refused. Take
    // care when changing DeleteKey: this line runs against the real root of the user running the
    // tests.
    EXPECT_FALSE(reg.DeleteKey(L"\\"));
}

TEST_F(RegistryTest, ChangingTheRootClosesTheOpenKey)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Absolute, true));
    // The open handle belongs to the old root, so keeping it would let relative names resolve
    // under a root that RootKey no longer reports.
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.CurrentKey(), nullptr);
    EXPECT_EQ(reg.RootKey(), HKEY_LOCAL_MACHINE);
}

TEST_F(RegistryTest, OpenAndCloseCyclesLeakNoHandles)
{
    // Opening a key before the first count lets handles that the process creates once and keeps be
    // counted in the starting value.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Absolute + L"\\x", true));
    int before = ProcessHandleCount();
    // Each cycle replaces an open key by another, probes, creates and deletes a subkey, and leaves
    // the last handle to the destructor. One handle lost per cycle would add 200, far above the 5
    // allowed for unrelated changes in the process.
    for (int i = 0; i < 200; ++i) {
        TRegistry r;
        ASSERT_TRUE(r.OpenKey(Absolute, false));
        ASSERT_TRUE(r.OpenKey(L"x", false));
        r.KeyExists(L"y");
        r.CreateKey(L"y");
        r.DeleteKey(L"y");
    }
    EXPECT_LE(ProcessHandleCount(), before + 5);
}

// --- the INI view of a key --------------------------------------------------------------------------------

TEST_F(RegistryTest, RegIniFileKeepsSectionsAsSubKeysAndNumbersAsText)
{
    {
        // The block ends this object before the checks, which read the section through a plain
        // TRegistry and then through a new INI object.
        TRegIniFile ini(Base);
        ini.WriteString(L"Main", L"Name", L"value");
        ini.WriteInteger(L"Main", L"Count", -7);
        ini.WriteBool(L"Flags", L"On", true);
        ini.WriteBool(L"Flags", L"Off", false);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Absolute + L"\\Main", false));
    EXPECT_EQ(reg.GetDataType(L"Count"), rdString);
    EXPECT_EQ(reg.ReadString(L"Count"), L"-7");
    reg.WriteInteger(L"Dword", 42); // a value someone wrote as a number still reads
    // Text that only begins with a number does not count as one: reading Junk as an integer gives
    // the default 9, not 12.
    reg.WriteString(L"Junk", L"12abc");

    TRegIniFile ini(HKEY_CURRENT_USER, Base, KEY_READ);
    EXPECT_EQ(ini.ReadString(L"Main", L"Name", L"d"), L"value");
    EXPECT_EQ(ini.ReadString(L"Main", L"Missing", L"d"), L"d");
    EXPECT_EQ(ini.ReadString(L"NoSection", L"Name", L"d"), L"d");
    EXPECT_EQ(ini.ReadInteger(L"Main", L"Count", 0), -7);
    EXPECT_EQ(ini.ReadInteger(L"Main", L"Dword", 0), 42);
    EXPECT_EQ(ini.ReadInteger(L"Main", L"Junk", 9), 9);
    EXPECT_EQ(ini.ReadInteger(L"Main", L"Missing", 9), 9);
    // The defaults are the opposite of the stored values, so a read that fell back to its default
    // would fail the check.
    EXPECT_TRUE(ini.ReadBool(L"Flags", L"On", false));
    EXPECT_FALSE(ini.ReadBool(L"Flags", L"Off", true));
    EXPECT_TRUE(ini.ReadBool(L"Flags", L"Missing", true));
    EXPECT_TRUE(ini.SectionExists(L"Flags"));
    EXPECT_FALSE(ini.SectionExists(L"Nope"));
    EXPECT_TRUE(ini.ValueExists(L"Main", L"Name"));
    EXPECT_FALSE(ini.ValueExists(L"Main", L"Nope"));

    std::vector<String> sections, names;
    ini.ReadSections(sections);
    EXPECT_EQ(sections, (std::vector<String>{L"Flags", L"Main"}));
    ini.ReadSection(L"Flags", names);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<String>{L"Off", L"On"}));
    // The vector still holds Off and On from the read before, so this also checks that a missing
    // section empties it.
    ini.ReadSection(L"Nope", names);
    EXPECT_TRUE(names.empty());
}

TEST_F(RegistryTest, RegIniFileErasesSectionsAndIdents)
{
    TRegIniFile ini(Base);
    ini.WriteString(L"Gone", L"a", L"1");
    // A backslash in a section name makes a nested key, so erasing Gone has to remove a whole
    // tree.
    ini.WriteString(L"Gone\\Nested", L"b", L"2");
    ini.WriteString(L"Kept", L"a", L"1");
    ini.WriteString(L"Kept", L"b", L"2");

    ini.EraseSection(L"Gone");
    EXPECT_FALSE(ini.SectionExists(L"Gone"));
    EXPECT_FALSE(RawKeyExists(Base + L"\\Gone"));
    // In the INI view DeleteKey removes one value from a section, whereas TRegistry's DeleteKey
    // with a single name removes a subkey. The neighbouring value b must stay.
    ini.DeleteKey(L"Kept", L"a");
    EXPECT_FALSE(ini.ValueExists(L"Kept", L"a"));
    EXPECT_EQ(ini.ReadString(L"Kept", L"b", L""), L"2");
    // The open key is still the file's key, not a section's.
    EXPECT_EQ(ini.CurrentPath(), Base);
}

TEST_F(RegistryTest, RegIniFileWithoutAKeyNeverFallsBackToTheRoot)
{
    // Key names are limited to 255 characters, so this one can be neither opened nor created.
    TRegIniFile ini(HKEY_CURRENT_USER, Base + L"\\" + String(300, L'k'));
    EXPECT_EQ(ini.CurrentKey(), nullptr);
    // Software exists directly below HKEY_CURRENT_USER, so a lookup that started from the root for
    // want of a key would find that section. Reads must give the default instead.
    EXPECT_EQ(ini.ReadString(L"Software", L"x", L"d"), L"d");
    EXPECT_FALSE(ini.SectionExists(L"Software"));
    // Reads fall back quietly, but a write has nowhere to go and raises. The check after it
    // confirms that no key S appeared below the root.
    EXPECT_THROW(ini.WriteString(L"S", L"x", L"1"), ERegistryException);
    EXPECT_FALSE(RawKeyExists(L"S"));
}
