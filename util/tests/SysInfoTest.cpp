/*
 * Checks how version facts become a Windows release, and how module paths and file versions are
 * read. The release tests replace the source of system facts with a fake, run the initialisation
 * again and then read the global getters, so the order is always source, initialisation, getters.
 * The fixture puts the real source back after each test, because that state is shared by the whole
 * process. The module tests work on real files and loaded libraries instead.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "util/SysInfo.h"

namespace {

// A Windows described by its facts alone.
struct TFakeFacts {
    // The table below fills these fields by position, so their order matters. Fields left out keep
    // the defaults: {NT, 5, 1} is an x86 workstation without a service pack or R2.
    uint32_t Platform = PlatformWin32NT;
    uint32_t Major = 0;
    uint32_t Minor = 0;
    const wchar_t* ServicePack = L"";
    int ServerR2 = 0;
    uint16_t NativeArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    int ProductType = 1; // -1: the extended version query fails
    // Zero makes the fake's kernel32 query fail.
    uint32_t Kernel32Version = 0;
};

// Answers every query from its own copy of the facts, except for the system info, which is the
// same for every case.
class TFakeSource : public TSystemFactsSource {
public:
    explicit TFakeSource(const TFakeFacts& Facts) : F(Facts) {}
    TVersionFacts VersionFacts() override { return {F.Platform, F.Major, F.Minor, F.ServicePack}; }
    bool ProductType(uint8_t& Type) override
    {
        // Type stays untouched when the query fails, so the code under test has to cope without a
        // product type.
        if (F.ProductType < 0)
            return false;
        Type = uint8_t(F.ProductType);
        return true;
    }
    int SystemMetric(int Index) override { return Index == SM_SERVERR2 ? F.ServerR2 : 0; }
    // Processor count, allocation granularity and page size, in the order in which the start-up
    // test reads them back.
    TSystemInfoFacts SystemInfo() override { return {3, 0x10000, 0x1000, 0}; }
    uint16_t NativeProcessorArchitecture() override { return F.NativeArchitecture; }
    bool Kernel32ProductVersionMS(uint32_t& Version) override
    {
        Version = F.Kernel32Version;
        return F.Kernel32Version != 0;
    }

private:
    TFakeFacts F;
};

class SysInfo : public ::testing::Test {
protected:
    void Describe(const TFakeFacts& Facts)
    {
        // The getters return what InitSystemInformation worked out, so a new source shows only
        // after the second call.
        SetSystemFactsSource(std::make_unique<TFakeSource>(Facts));
        InitSystemInformation();
    }
    void TearDown() override
    {
        // A null source brings back the facts of the running system; the second call replaces the
        // results left by the fake.
        SetSystemFactsSource(nullptr);
        InitSystemInformation();
    }
};

constexpr uint16_t X64 = PROCESSOR_ARCHITECTURE_AMD64;
constexpr uint32_t Win9x = PlatformWin32Windows;
constexpr uint32_t NT = PlatformWin32NT;

struct TReleaseCase {
    const char* What;
    TFakeFacts Facts;
    TWindowsRelease Expected;
};

const TReleaseCase ReleaseCases[] = {
    {"95", {Win9x, 4, 0, L""}, rlWin95},
    {"95 OSR2 (B)", {Win9x, 4, 0, L" B "}, rlWin95OSR2},
    {"95 OSR2 (C)", {Win9x, 4, 0, L"C"}, rlWin95OSR2},
    {"95, lower-case c is no OSR2", {Win9x, 4, 0, L"c"}, rlWin95},
    {"98", {Win9x, 4, 10, L""}, rlWin98},
    {"98 SE (A)", {Win9x, 4, 10, L" A"}, rlWin98SE},
    {"98 SE (B)", {Win9x, 4, 10, L"B"}, rlWin98SE},
    {"98 with kernel32 4.90 is Me", {Win9x, 4, 10, L"A", 0, 0, 1, 0x0004005A}, rlWinME},
    {"Me", {Win9x, 4, 90, L""}, rlWinME},
    {"9x above Me", {Win9x, 4, 91, L""}, rlUnknown},
    {"NT 3.1", {NT, 3, 1}, rlWinNT31},
    {"NT 3.5", {NT, 3, 5}, rlWinNT35},
    {"NT 3.51", {NT, 3, 51}, rlWinNT351},
    {"NT 3.2", {NT, 3, 2}, rlUnknown},
    {"NT 4", {NT, 4, 0}, rlWinNT4},
    {"2000", {NT, 5, 0}, rlWin2000},
    {"XP", {NT, 5, 1}, rlWinXP},
    {"Server 2003", {NT, 5, 2, L"", 0, PROCESSOR_ARCHITECTURE_INTEL, 3}, rlWinServer2003},
    {"x86 workstation 5.2", {NT, 5, 2, L"", 0, PROCESSOR_ARCHITECTURE_INTEL, 1}, rlWinServer2003},
    {"x64 server 5.2", {NT, 5, 2, L"", 0, X64, 3}, rlWinServer2003},
    {"XP x64", {NT, 5, 2, L"", 0, X64, 1}, rlWinXP64},
    {"x64 without extended info", {NT, 5, 2, L"", 0, X64, -1}, rlWinServer2003},
    {"Server 2003 R2 wins over XP x64", {NT, 5, 2, L"", 1, X64, 1}, rlWinServer2003R2},
    {"5.3", {NT, 5, 3}, rlUnknown},
    {"Vista", {NT, 6, 0, L"", 0, X64, 1}, rlWinVista},
    {"Server 2008", {NT, 6, 0, L"", 0, X64, 3}, rlWinServer2008},
    {"6.0 without extended info", {NT, 6, 0, L"", 0, X64, -1}, rlWinServer2008},
    {"7", {NT, 6, 1, L"", 0, X64, 1}, rlWin7},
    {"Server 2008 R2", {NT, 6, 1, L"", 0, X64, 2}, rlWinServer2008R2},
    {"8", {NT, 6, 2}, rlUnknown},
    {"8.1", {NT, 6, 3}, rlUnknown},
    {"10", {NT, 10, 0}, rlUnknown},
    {"Win32s", {0, 3, 10}, rlUnknown},
};

} // namespace

TEST_F(SysInfo, ReleaseFollowsTheVersionFacts)
{
    for (const TReleaseCase& c : ReleaseCases) {
        Describe(c.Facts);
        EXPECT_EQ(GetWindowsRelease(), c.Expected) << c.What;
        // One flag per release is expected, except that NT 3.51 also sets the flag of NT 3.5. The
        // flag of rlUnknown is checked separately and stays false even for an unknown release.
        for (int r = 1; r < WindowsReleaseCount; ++r)
            EXPECT_EQ(ReleaseFlags()[size_t(r)],
                      r == c.Expected || (c.Expected == rlWinNT351 && r == rlWinNT35))
                << c.What << ", flag " << r;
        EXPECT_FALSE(ReleaseFlags()[rlUnknown]) << c.What;
        bool nt3 = c.Expected == rlWinNT31 || c.Expected == rlWinNT35 || c.Expected == rlWinNT351;
        EXPECT_EQ(NT3FamilyFlag(), nt3) << c.What;
    }
}

TEST_F(SysInfo, StartUpReadsTheSystemInfoAndKernelVersionOnlyOn9x)
{
    Describe({Win9x, 4, 10, L"", 0, 0, 1, 0x0004000A});
    EXPECT_EQ(NumberOfProcessors(), 3u);
    EXPECT_EQ(AllocationGranularity(), 0x10000u);
    EXPECT_EQ(MemoryPageSize(), 0x1000u);
    EXPECT_FALSE(RunningOnNT());
    EXPECT_EQ(Kernel32VersionMS(), 0x0004000Au);

    // The fake offers kernel32 version 5.1 here, yet 0 is expected: on NT the value is not taken
    // over, and the 4.10 of the description before must not linger.
    Describe({NT, 5, 1, L"Service Pack 3", 0, 0, 1, 0x00050001});
    EXPECT_TRUE(RunningOnNT());
    EXPECT_EQ(Kernel32VersionMS(), 0u);
}

TEST_F(SysInfo, RunningSystemIsDescribedPlausibly)
{
    InitSystemInformation();
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    EXPECT_EQ(NumberOfProcessors(), system.dwNumberOfProcessors);
    EXPECT_GE(NumberOfProcessors(), 1u);
    EXPECT_EQ(MemoryPageSize(), system.dwPageSize);
    EXPECT_EQ(AllocationGranularity(), system.dwAllocationGranularity);
    EXPECT_TRUE(RunningOnNT());
    EXPECT_EQ(Kernel32VersionMS(), 0u);
    SYSTEM_INFO native{};
    EXPECT_TRUE(QueryNativeSystemInfo(native)); // every NT system since XP has the native query
    EXPECT_EQ(native.dwPageSize, system.dwPageSize);
    int flags = 0;
    for (bool flag : ReleaseFlags())
        flags += flag ? 1 : 0;
    // A known release sets exactly one flag here, since the double flag belongs to NT 3.51 alone.
    EXPECT_EQ(flags, GetWindowsRelease() == rlUnknown ? 0 : 1);
}

TEST(ModuleFiles, ModulePathOfLoadedAndUnknownModules)
{
    wchar_t expected[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, expected, MAX_PATH);
    EXPECT_EQ(GetModuleFilePath(nullptr), String(expected));
    String kernel = GetModuleFilePath(GetModuleHandleW(L"kernel32.dll"));
    EXPECT_TRUE(AnsiSameText(ExtractFileName(kernel), L"kernel32.dll")) << WideToUtf8(kernel);
    // The address of a local variable is no module base, so the lookup fails and the path comes
    // back empty.
    int notAModule = 0;
    EXPECT_EQ(GetModuleFilePath(&notAModule), L"");
}

TEST(ModuleFiles, ModulePathLongerThanTheClassicLimitComesBackWhole)
{
    String probe = ExtractFilePath(GetModuleFilePath(nullptr)) + L"util_probe.dll";
    ASSERT_NE(GetFileAttributesW(probe.c_str()), INVALID_FILE_ATTRIBUTES)
        << "the probe library is built beside";
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    String root = String(L"\\\\?\\") + temp + L"zv-longpath-" + std::to_wstring(GetCurrentProcessId());
    String folder = root;
    CreateDirectoryW(folder.c_str(), nullptr);
    // Each round adds 61 characters, a backslash and 60 letters. A root of 60 grows to 121, 182,
    // 243 and 304, which ends the loop beyond the 260 of MAX_PATH.
    while (folder.size() < 300) {
        folder += L"\\" + String(60, L'd');
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
    }
    String copy = folder + L"\\util_probe.dll";
    ASSERT_TRUE(CopyFileW(probe.c_str(), copy.c_str(), FALSE));
    HMODULE module = LoadLibraryW(copy.c_str());
    if (module) {
        String path = GetModuleFilePath(module);
        EXPECT_GT(path.size(), size_t(MAX_PATH));
        EXPECT_TRUE(AnsiSameText(ExtractFileName(path), L"util_probe.dll")) << WideToUtf8(path);
        // Two whole folder names in a row show that the middle of the path survived, not just its
        // end.
        EXPECT_NE(path.find(String(60, L'd') + L"\\" + String(60, L'd')), String::npos) << WideToUtf8(path);
        // A loaded library cannot be deleted, so it is freed before the clean-up.
        FreeLibrary(module);
    }
    DeleteFileW(copy.c_str());
    // Goes from the deepest folder upwards, because RemoveDirectoryW takes only empty folders.
    // Each step cuts the last name off the path until the root is left.
    for (; folder.size() > root.size(); folder.erase(folder.rfind(L'\\')))
        RemoveDirectoryW(folder.c_str());
    RemoveDirectoryW(root.c_str());
    // The skip returns from the test, so it waits until the files are gone.
    if (!module)
        GTEST_SKIP() << "the system does not load libraries from such long paths";
}

TEST(ModuleFiles, FixedVersionOfAFileWithAndWithoutAVersionResource)
{
    VS_FIXEDFILEINFO info{};
    ASSERT_TRUE(ReadFixedFileVersion(GetModuleFilePath(GetModuleHandleW(L"kernel32.dll")), info));
    EXPECT_EQ(info.dwSignature, 0xFEEF04BDu);
    EXPECT_NE(info.dwProductVersionMS, 0u);

    // The test program carries no version resource: the caller's record stays as it was.
    VS_FIXEDFILEINFO untouched{};
    // A marker value: if a failing read wrote to the record, it would be lost.
    untouched.dwSignature = 0x12345678;
    EXPECT_FALSE(ReadFixedFileVersion(GetModuleFilePath(nullptr), untouched));
    EXPECT_EQ(untouched.dwSignature, 0x12345678u);
    EXPECT_FALSE(ReadFixedFileVersion(L"C:\\no-such-file-zv.dll", untouched));
    EXPECT_EQ(untouched.dwSignature, 0x12345678u);
}
