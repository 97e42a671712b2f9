// The settings storage component on INI files in a temporary folder and on a per-test registry key, and
// the frame controller's Load and Save through it.

#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "framework/Exceptions.h"
#include "framework/Files.h"
#include "framework/Forms.h"
#include "framework/Registry.h"
#include "framework/Streams.h"
#include "styled_controls/RzCommon.h"
#include "styled_controls/RzRegIniFile.h"

namespace {

// The process id keeps test programs that run side by side apart. Within one process each test
// gets the same folder, so it has to be emptied after each of them. The result ends in a
// backslash, and file names are appended directly.
String TempFolder()
{
    wchar_t buf[MAX_PATH];
    GetTempPathW(MAX_PATH, buf);
    String dir =
        IncludeTrailingPathDelimiter(buf) + L"RzRegIniFileTest_" + IntToStr(GetCurrentProcessId()) + L"\\";
    ForceDirectories(dir);
    return dir;
}

// Binary mode keeps line ends and encoded letters as they are on disk, which the exact comparisons
// need. A file that cannot be opened gives an empty string.
std::string FileBytes(const String& Name)
{
    std::ifstream f(WideToUtf8(Name), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Directories are skipped, and with them the "." and ".." entries that the search also returns.
int FilesIn(const String& Dir)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((Dir + L"*").c_str(), &fd);
    int n = 0;
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            ++n;
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return n;
}

// The program file name is static and so shared by all storage components. It is set to a made-up
// program in the temporary folder before each test and set again afterwards, so no later test
// resolves its paths into a folder that is gone.
struct IniFixture : ::testing::Test {
    String Dir;
    void SetUp() override
    {
        Dir = TempFolder();
        TRzRegIniFile::SetProgramFileName(Dir + L"prog.exe");
    }
    void TearDown() override
    {
        TRzRegIniFile::SetProgramFileName(L"");
        WIN32_FIND_DATAW fd;
        HANDLE h = FindFirstFileW((Dir + L"*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            // The search also yields "." and "..", on which DeleteFileW merely fails. The handle
            // is closed before the folder is removed, since an open search would hold on to it,
            // and RemoveDirectoryW takes away empty folders alone.
            do
                DeleteFileW((Dir + fd.cFileName).c_str());
            while (FindNextFileW(h, &fd));
            FindClose(h);
        }
        RemoveDirectoryW(Dir.c_str());
    }
};

const String TestKey = L"\\Software\\ZorvaneTest\\RzRegIniFile";

// Each process works under its own key below HKEY_CURRENT_USER, which is deleted after every test,
// so values of one run cannot satisfy the reads of another.
struct RegFixture : ::testing::Test {
    String Key;
    void SetUp() override { Key = TestKey + IntToStr(GetCurrentProcessId()); }
    void TearDown() override
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        reg.DeleteKey(Key);
    }
};

// A control that pulls framing itself and counts how often it was told.
class TCountingControl : public TControl, public IFramingChangedNotify {
public:
    using TControl::TControl;
    int Told = 0;
    void FramingChanged() override { ++Told; }
};

} // namespace

TEST_F(IniFixture, IniPathResolvesFromThePathAsSetAfterEveryChange)
{
    TRzRegIniFile ini(nullptr);
    EXPECT_EQ(ini.StoragePath(), Dir + L"prog.ini") << "an empty path is the program's own name";
    ini.SetPath(L"settings");
    EXPECT_EQ(ini.StoragePath(), Dir + L"settings.ini") << "a bare name lies beside the program";
    // A full path is taken literally, with its own extension. The folder need not exist, because
    // nothing is written here and just the resolved name is compared.
    ini.SetPath(Dir + L"sub\\explicit.cfg");
    EXPECT_EQ(ini.StoragePath(), Dir + L"sub\\explicit.cfg");

    ini.SetPath(L"settings");
    ini.SetSpecialFolder(sfUserAppDataLocal);
    wchar_t local[MAX_PATH];
    ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local)));
    EXPECT_EQ(ini.StoragePath(), IncludeTrailingPathDelimiter(local) + L"settings.ini");
    // Going back finds the file beside the program again, not in the folder resolved before.
    ini.SetSpecialFolder(sfNone);
    EXPECT_EQ(ini.StoragePath(), Dir + L"settings.ini");
    // Resolving must not overwrite the path as set. If it did, "settings" would have become a full
    // path after the special folder and could not be resolved anew.
    EXPECT_EQ(ini.Path(), L"settings");

    ini.SetPath(L"");
    ini.SetPathType(ptRegistry);
    // The registry path ends in the application's title, or in the program's name without its
    // extension when there is no title.
    String title = Application->Title().empty() ? String(L"prog") : Application->Title();
    EXPECT_EQ(ini.StoragePath(), L"\\Software\\Temp\\" + title);
    ini.SetPathType(ptIniFile);
    EXPECT_EQ(ini.StoragePath(), Dir + L"prog.ini");
}

TEST_F(IniFixture, ValuesRoundTripThroughTheFileWrittenAfterEachChange)
{
    String file = Dir + L"values.ini";
    {
        // This component is destroyed at the end of the block, so the one created below has to get
        // its values from the disk.
        TRzRegIniFile ini(nullptr);
        ini.SetPath(file);
        ini.WriteString(L"Main", L"Name", L"Zorvane \x0416");
        EXPECT_NE(FileBytes(file).find("[Main]"), std::string::npos) << "written at once";
        ini.WriteInteger(L"Main", L"Count", -42);
        ini.WriteBool(L"Main", L"On", true);
        // 2.5 and the 45000.25 below are exact in binary, so the values read back can be compared
        // for equality. The date is a day number, its quarter standing for six in the morning.
        ini.WriteFloat(L"Main", L"Ratio", 2.5);
        ini.WriteDateTime(L"Main", L"When", 45000.25);
        TMemoryStream bytes;
        const uint8_t data[] = {0x0A, 0xFF, 0x00};
        bytes.WriteBuffer(data, 3);
        // Writing left the position at the end, so the stream is rewound to let its bytes be read
        // from the start.
        bytes.SetPosition(0);
        ini.WriteBinaryStream(L"Main", L"Blob", bytes);
        ini.WriteString(L"Gone", L"X", L"1");
        ini.EraseSection(L"Gone");
    }
    // In the default encoding too: a letter the ANSI code page lacks made the file UTF-8, not a '?'.
    TRzRegIniFile ini(nullptr);
    ini.SetPath(file);
    EXPECT_EQ(ini.ReadString(L"Main", L"Name", L""), L"Zorvane \x0416");
    EXPECT_EQ(ini.ReadInteger(L"Main", L"Count", 0), -42);
    EXPECT_TRUE(ini.ReadBool(L"Main", L"On", false));
    EXPECT_EQ(ini.ReadFloat(L"Main", L"Ratio", 0), 2.5);
    EXPECT_EQ(ini.ReadDateTime(L"Main", L"When", 0), 45000.25);
    TMemoryStream read;
    EXPECT_EQ(ini.ReadBinaryStream(L"Main", L"Blob", read), 3);
    EXPECT_FALSE(ini.SectionExists(L"Gone"));
    EXPECT_EQ(ini.ReadInteger(L"Main", L"Missing", 7), 7);
}

TEST_F(IniFixture, FailedWriteLeavesThePreviousFileWhole)
{
    String file = Dir + L"keep.ini";
    TRzRegIniFile ini(nullptr);
    ini.SetPath(file);
    ini.WriteString(L"S", L"A", L"first");
    // The content and the number of files are noted before the failure, so the end of the test can
    // show that neither the file nor its folder changed.
    std::string before = FileBytes(file);
    int files = FilesIn(Dir);
    // Another program holds the file open without sharing: the new content cannot take its place.
    HANDLE lock = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    EXPECT_THROW(ini.WriteString(L"S", L"A", L"second"), Exception);
    // The lock has to go before the file is read, because it was opened with no sharing and would
    // shut out FileBytes as well.
    CloseHandle(lock);
    EXPECT_EQ(FileBytes(file), before);
    EXPECT_EQ(FilesIn(Dir), files) << "no temporary file is left behind";
}

TEST_F(IniFixture, MixedAnsiFileIsNeverRewrittenDoubleEncoded)
{
    String file = Dir + L"mixed.ini";
    // The first value holds the two bytes of a UTF-8 letter, the second a lone E9, which is not
    // valid UTF-8, so the file as a whole can only be read as ANSI. Writing it back as UTF-8 would
    // encode C3 A9 a second time: in code page 1252 these two bytes would become four.
    const std::string mixed = "[S]\r\na=caf\xC3\xA9\r\nb=\xE9\r\n";
    {
        HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(h, mixed.data(), DWORD(mixed.size()), &written, nullptr);
        CloseHandle(h);
    }
    TRzRegIniFile ini(nullptr);
    ini.SetPath(file);
    // A value the ANSI file cannot hold is refused, and the file stays as it was.
    EXPECT_THROW(ini.WriteString(L"S", L"c", L"\x0416"), EConvertError);
    EXPECT_EQ(FileBytes(file), mixed);
    ini.WriteString(L"S", L"c", L"x");
    EXPECT_EQ(FileBytes(file), mixed + "c=x\r\n") << "rewritten in the encoding it was read in";
}

TEST_F(IniFixture, DamagedBinaryValueIsAnErrorNotAShortStream)
{
    String file = Dir + L"binary.ini";
    TRzRegIniFile ini(nullptr);
    ini.SetPath(file);
    // One value has a wrong digit in its second pair, one an odd number of digits and one no hex
    // digit at all. The first two start with a good 0A, and even that byte must not reach the
    // stream.
    for (const wchar_t* bad : {L"0A0G0C", L"0A0", L"zz"}) {
        ini.WriteString(L"S", L"Blob", bad);
        TMemoryStream read;
        EXPECT_THROW(ini.ReadBinaryStream(L"S", L"Blob", read), EReadError) << bad;
        EXPECT_EQ(read.GetSize(), 0) << "nothing of it reaches the stream";
    }
    // Digits of either case are valid, so this gives the two bytes 0A and 0B.
    ini.WriteString(L"S", L"Blob", L"0a0B");
    TMemoryStream read;
    EXPECT_EQ(ini.ReadBinaryStream(L"S", L"Blob", read), 2);
}

TEST(RzRegIniFile, AccessMaskIsTheOrOfTheMembers)
{
    EXPECT_EQ(RegAccessMask(RegAccessOf(keyQueryValue) | RegAccessOf(keySetValue)), 0x3u);
    EXPECT_EQ(RegAccessMask(RegAccessOf(keyAllAccess)), 0xF003Fu);
    // Read is 0x20019 and write 0x20006. They share the bit 0x20000, so OR gives 0x2001F where a
    // sum would count that bit twice.
    EXPECT_EQ(RegAccessMask(RegAccessOf(keyRead) | RegAccessOf(keyWrite)), 0x2001Fu);
}

TEST_F(RegFixture, RegistryValuesAndTheirListing)
{
    TRzRegIniFile ini(nullptr);
    ini.SetPathType(ptRegistry);
    ini.SetPath(Key);
    ini.WriteString(L"Sec", L"Text", L"hello");
    ini.WriteInteger(L"Sec", L"Number", 12);
    TMemoryStream bytes;
    const uint8_t data[] = {0x0A, 0xFF};
    bytes.WriteBuffer(data, 2);
    bytes.SetPosition(0);
    ini.WriteBinaryStream(L"Sec", L"Bin", bytes);
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        // Opened without leave to create it, so success also shows that the component has already
        // written its section as a subkey.
        ASSERT_TRUE(reg.OpenKey(Key + L"\\Sec", false));
        reg.WriteInteger(L"Dword", 5);
        reg.WriteString(L"", L"dflt");
    }
    EXPECT_EQ(ini.ReadString(L"Sec", L"Text", L""), L"hello");
    EXPECT_EQ(ini.ReadInteger(L"Sec", L"Number", 0), 12);
    TMemoryStream read;
    EXPECT_EQ(ini.ReadBinaryStream(L"Sec", L"Bin", read), 2);

    TStringList lines;
    ini.ReadSectionValues(L"Sec", lines);
    std::vector<String> got;
    for (int i = 0; i < lines.Count(); ++i)
        got.push_back(lines.Get(i));
    // Each registry type has its own text form: the unnamed value is listed as Default, binary
    // data as hex pairs with a space after each, and numbers in decimal. The order is not that of
    // writing, as Text was written first.
    std::vector<String> want{L"Default=dflt", L"Bin=0A FF ", L"Dword=5", L"Number=12", L"Text=hello"};
    EXPECT_EQ(got, want);

    TRzRegIniFile readOnly(nullptr);
    readOnly.SetPathType(ptRegistry);
    readOnly.SetPath(Key);
    // The mask holds just the rights to query values and list subkeys, so the read must get by
    // without asking for more.
    readOnly.SetRegAccess(RegAccessOf(keyQueryValue) | RegAccessOf(keyEnumerateSubKeys));
    EXPECT_EQ(readOnly.ReadString(L"Sec", L"Text", L""), L"hello");
}

TEST_F(IniFixture, FrameControllerSavesAndLoadsItsSettings)
{
    TRzFrameController fc(nullptr);
    EXPECT_THROW(fc.Load(L"Frame"), ENoRegIniFile);
    EXPECT_THROW(fc.Save(L"Frame"), ENoRegIniFile);

    TRzRegIniFile ini(nullptr);
    ini.SetPath(Dir + L"frame.ini");
    fc.SetRegIniFile(&ini);
    fc.SetFrameSides(sdLeft | sdTop);
    fc.SetFrameStyle(fsGroove);
    fc.SetColor(clYellow);
    fc.Save(L"Frame");
    // Each side is stored as its own flag. The default passed is the opposite of the expected
    // answer, so a value missing from the file fails the check.
    EXPECT_TRUE(ini.ReadBool(L"Frame", L"FrameSides_Left", false));
    EXPECT_TRUE(ini.ReadBool(L"Frame", L"FrameSides_Top", false));
    EXPECT_FALSE(ini.ReadBool(L"Frame", L"FrameSides_Right", true));
    EXPECT_FALSE(ini.ReadBool(L"Frame", L"FrameSides_Bottom", true));
    EXPECT_EQ(ini.ReadInteger(L"Frame", L"FrameStyle", 0), int(fsGroove));

    TRzFrameController other(nullptr);
    other.SetRegIniFile(&ini);
    TCountingControl control(nullptr);
    other.AddControl(&control);
    // Taken after AddControl, so a notification sent on joining does not count. Load changes
    // several settings but may tell the control just once.
    int told = control.Told;
    other.Load(L"Frame");
    EXPECT_EQ(control.Told, told + 1) << "all settings are pushed once";
    EXPECT_EQ(other.FrameSides(), sdLeft | sdTop);
    EXPECT_EQ(other.FrameStyle(), fsGroove);
    EXPECT_EQ(other.Color(), clYellow);

    // Nothing was saved under this name, so each setting falls back to its default and replaces
    // what the load before it had set.
    other.Load(L"Empty");
    EXPECT_EQ(other.FrameSides(), sdAllSides);
    EXPECT_EQ(other.FrameStyle(), fsFlat);
    EXPECT_EQ(other.DisabledColor(), clBtnFace);
    EXPECT_EQ(other.FramingPreference(), fpXPThemes);
    EXPECT_TRUE(other.FlatButtons());

    ini.WriteInteger(L"Bad", L"FrameStyle", 99);
    other.Load(L"Bad");
    EXPECT_EQ(other.FrameStyle(), fsFlat) << "a style out of range keeps the default";
    // The control is declared after the controller and so destroyed first. It is taken off the
    // list while both still exist.
    other.RemoveControl(&control);
}

TEST_F(IniFixture, StorageGoneClearsTheControllersLink)
{
    TRzFrameController fc(nullptr);
    {
        TRzRegIniFile ini(nullptr);
        fc.SetRegIniFile(&ini);
        EXPECT_EQ(fc.RegIniFile(), &ini);
    }
    // The storage was destroyed at the end of the inner block while the controller lived on, so
    // the link must have been cleared from the storage's side.
    EXPECT_EQ(fc.RegIniFile(), nullptr);
}

// Writes a file for the Linux-side check (the path comes from ZV_RZINI_OUT; skipped without it).
TEST(RzRegIniFileInterop, WritesAFileForConfigParser)
{
    const char* out = std::getenv("ZV_RZINI_OUT");
    if (!out)
        GTEST_SKIP() << "run by the configparser check";
    TRzRegIniFile ini(nullptr);
    ini.SetPath(Utf8ToWide(out));
    // Forces UTF-8, so that the outside reader knows the encoding of the German letters written
    // below. Nothing is read back here; judging the file is left to that reader.
    ini.SetFileEncoding(feUTF8);
    ini.WriteString(L"General", L"Name", L"Zorvane Firewall");
    ini.WriteInteger(L"General", L"Count", 3);
    ini.WriteBool(L"General", L"Enabled", true);
    ini.WriteString(L"Texts", L"German", L"Spionageprogramme beseitigen \x00e4\x00f6\x00fc");
    ini.WriteFloat(L"Texts", L"Ratio", 0.5);
    TRzFrameController fc(nullptr);
    fc.SetRegIniFile(&ini);
    fc.SetFrameSides(sdLeft | sdTop);
    fc.Save(L"Frame");
}
