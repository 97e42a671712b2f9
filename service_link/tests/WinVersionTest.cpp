/*
 * Checks how TOSInfo classifies and words a Windows system, using invented facts in place of those
 * of the machine running the tests. A test fills a TFakeOS, Use wraps it in a TFakeSource and
 * gives that to TOSInfo, and the static queries then answer from it. The source is shared by the
 * whole process, so Use has to come before the queries it is meant for, and the fixture resets it
 * after each test. Because the source holds its own copy, a later change to a TFakeOS has no
 * effect until Use is called again. The last test goes to the real system instead.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <set>
#include <string>

#include "service_link/uWinVersion.h"

namespace {

// Describes one invented machine. Whatever a test leaves out counts as absent: a metric reads 0,
// and a value, key or export is not found.
struct TFakeOS {
    TOSVersionFacts Facts;
    std::map<int, int> Metrics;
    std::map<String, TRegValueData> Values; // "key|name"
    std::set<String> Keys;
    std::set<std::string> Exports;
    TWow64Answer Wow64 = TWow64Answer::No;
};

class TFakeSource : public TOSFactsSource {
public:
    explicit TFakeSource(TFakeOS OS) : FOS(std::move(OS)) {}
    TOSVersionFacts VersionFacts() override { return FOS.Facts; }
    int SystemMetric(int Index) override
    {
        auto it = FOS.Metrics.find(Index);
        return it == FOS.Metrics.end() ? 0 : it->second;
    }
    // On a missing value this returns false and leaves Value as the caller passed it.
    bool ReadLocalMachineValue(const String& Key, const String& Name, TRegValueData& Value) override
    {
        auto it = FOS.Values.find(Key + L"|" + Name);
        if (it == FOS.Values.end())
            return false;
        Value = it->second;
        return true;
    }
    bool LocalMachineKeyExists(const String& Key) override { return FOS.Keys.count(Key) != 0; }
    bool KernelExports(const char* FunctionName) override { return FOS.Exports.count(FunctionName) != 0; }
    TWow64Answer QueryWow64() override { return FOS.Wow64; }

private:
    TFakeOS FOS;
};

TRegValueData SzValue(const String& Text)
{
    TRegValueData v;
    v.Type = REG_SZ;
    const auto* p = reinterpret_cast<const uint8_t*>(Text.c_str());
    // Registry strings are stored with their terminating null, and the size is in bytes: "WinNT"
    // takes (5 + 1) * 2 = 12 with the two-byte wchar_t of Windows.
    v.Data.assign(p, p + (Text.size() + 1) * sizeof(wchar_t));
    return v;
}

// Builds facts for an NT system that reports extended information. ProductType 1 is a workstation,
// 2 and 3 are servers; the trailing arguments default to 0 for cases that do not depend on them.
TOSVersionFacts NT(uint32_t Major, uint32_t Minor, uint32_t Build, const wchar_t* CSD, uint32_t ProductType,
                   uint32_t Suite = 0, uint32_t Arch = 0, uint32_t ProductInfo = 0)
{
    TOSVersionFacts f;
    f.PlatformId = 2;
    f.MajorVersion = Major;
    f.MinorVersion = Minor;
    f.BuildNumber = Build;
    f.CSDVersion = CSD;
    f.HasExtendedInfo = true;
    f.ProductType = ProductType;
    f.SuiteMask = Suite;
    f.ProcessorArchitecture = Arch;
    f.ProductInfoType = ProductInfo;
    return f;
}

// Leaves the extended information unset. Major version 4 is shared with NT 4.0, so PlatformId is
// what separates Windows 95 from it. The fixed build number does no harm, as the descriptions
// expected for this family show no build.
TOSVersionFacts Win9x(uint32_t Minor, const wchar_t* CSD)
{
    TOSVersionFacts f;
    f.PlatformId = 1;
    f.MajorVersion = 4;
    f.MinorVersion = Minor;
    f.BuildNumber = 1998;
    f.CSDVersion = CSD;
    return f;
}

const String ProductOptions = L"SYSTEM\\CurrentControlSet\\Control\\ProductOptions";

class WinVersion : public ::testing::Test {
protected:
    // Drops the fake, so that no later test is answered by a machine this one invented.
    void TearDown() override { TOSInfo::SetSource(nullptr); }
    static void Use(TFakeOS OS) { TOSInfo::SetSource(std::make_unique<TFakeSource>(std::move(OS))); }
};

struct TDescriptionCase {
    const char* Name;
    TFakeOS OS;
    const wchar_t* Expected;
};

TFakeOS With(TOSVersionFacts Facts)
{
    TFakeOS os;
    os.Facts = Facts;
    return os;
}

// The version facts carry no extended information here, so the kind of system has to come from the
// ProductType value in the registry.
TFakeOS NT4Workstation()
{
    TOSVersionFacts f;
    f.PlatformId = 2;
    f.MajorVersion = 4;
    f.MinorVersion = 0;
    f.BuildNumber = 1381;
    f.CSDVersion = L"Service Pack 6";
    TFakeOS os = With(f);
    os.Values[ProductOptions + L"|ProductType"] = SzValue(L"WinNT");
    // This hotfix key is what turns the reported "Service Pack 6" into "Service Pack 6a".
    os.Keys.insert(L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009");
    return os;
}

TFakeOS Server2003R2()
{
    TFakeOS os = With(NT(5, 2, 3790, L"Service Pack 2", 3));
    // The version facts alone are those of a plain Server 2003; this metric being nonzero adds the
    // R2.
    os.Metrics[89] = 1;
    return os;
}

} // namespace

TEST_F(WinVersion, DescriptionNamesProductEditionServicePackAndBuild)
{
    // The 5.x editions follow the suite mask: on XP, 0x100 gives Professional and 0x300 gives
    // Home. From 6.0 the product info decides, so Vista with the same 0x300 becomes Home Premium
    // through 0x03. Version 5.2 is shared: type 1 with architecture 9 is XP x64, type 3 is Server
    // 2003. A version past the known ones gets just its number, without edition or bitness. An
    // empty service pack must not leave a double space.
    const TDescriptionCase cases[] = {
        {"7 Ultimate x64", With(NT(6, 1, 7601, L"Service Pack 1", 1, 0x100, 9, 0x01)),
         L"Windows 7 Ultimate Edition (64-bit) Service Pack 1 (Build 7601)"},
        {"XP Professional", With(NT(5, 1, 2600, L"Service Pack 3", 1, 0x100)),
         L"Windows XP Professional Service Pack 3 (Build 2600)"},
        {"XP Home", With(NT(5, 1, 2600, L"Service Pack 2", 1, 0x300)),
         L"Windows XP Home Edition Service Pack 2 (Build 2600)"},
        {"XP x64", With(NT(5, 2, 3790, L"Service Pack 2", 1, 0, 9)),
         L"Windows XP Professional x64 Edition Service Pack 2 (Build 3790)"},
        {"NT 4.0 without extended information", NT4Workstation(),
         L"Windows NT 4.0 WorkStation 4.0 Service Pack 6a (Build 1381)"},
        {"Vista Home Premium 32-bit", With(NT(6, 0, 6002, L"Service Pack 2", 1, 0x300, 0, 0x03)),
         L"Windows Vista Home Premium Edition Service Pack 2 (Build 6002)"},
        {"Server 2008 R2 Enterprise x64", With(NT(6, 1, 7601, L"Service Pack 1", 3, 0x2, 9, 0x0A)),
         L"Windows Server 2008 R2 Server Enterprise Edition (full installation) (64-bit) Service Pack 1 "
         L"(Build 7601)"},
        {"Server 2008 Datacenter core", With(NT(6, 0, 6001, L"Service Pack 1", 3, 0x80, 0, 0x0C)),
         L"Windows Server 2008 Server Datacenter Edition (core installation) Service Pack 1 (Build 6001)"},
        {"Server 2003 R2 Standard", Server2003R2(),
         L"Windows Server 2003 R2 Standard Edition Service Pack 2 (Build 3790)"},
        {"Server 2003 Enterprise x64", With(NT(5, 2, 3790, L"", 3, 0x2, 9)),
         L"Windows Server 2003 Enterprise x64 Edition (Build 3790)"},
        {"Server 2003 Web", With(NT(5, 2, 3790, L"Service Pack 1", 3, 0x400)),
         L"Windows Server 2003 Web Edition Service Pack 1 (Build 3790)"},
        {"Small Business Server 2003", With(NT(5, 2, 3790, L"", 2, 0x21)),
         L"Windows Server 2003 Small Business Edition (Build 3790)"},
        {"2000 Advanced Server", With(NT(5, 0, 2195, L"Service Pack 4", 3, 0x2)),
         L"Windows 2000 Advanced Server Service Pack 4 (Build 2195)"},
        {"later Windows", With(NT(6, 2, 9200, L"", 1, 0, 9, 0x30)), L"Windows Version 6.2 (Build 9200)"},
        {"Windows 98 SE", With(Win9x(10, L" A ")), L"Windows 98 SE"},
        {"Windows 95 OSR2", With(Win9x(0, L"C")), L"Windows 95 OSR2"},
        {"Windows Me", With(Win9x(90, L"")), L"Windows Me"},
    };
    for (const auto& c : cases) {
        Use(c.OS);
        EXPECT_EQ(TOSInfo::Description(), c.Expected) << c.Name;
    }
}

TEST_F(WinVersion, ProductFollowsVersionAndServerType)
{
    Use(With(NT(6, 1, 7600, L"", 1)));
    EXPECT_TRUE(TOSInfo::IsWin7());
    EXPECT_FALSE(TOSInfo::IsServer());
    // Only the server type differs from the case above, and it alone turns Windows 7 into Server
    // 2008 R2.
    Use(With(NT(6, 1, 7600, L"", 2)));
    EXPECT_TRUE(TOSInfo::IsWinServer2008R2());
    Use(With(NT(6, 0, 6000, L"", 3)));
    EXPECT_TRUE(TOSInfo::IsWinServer2008());
    Use(With(NT(5, 2, 3790, L"", 1))); // a 32-bit workstation 5.2 is taken for a server
    EXPECT_EQ(TOSInfo::Product(), osWinSvr2003);
    Use(With(NT(3, 51, 1057, L"", 1)));
    EXPECT_EQ(TOSInfo::Product(), osUnknownWinNT);
    Use(With(NT(10, 0, 19045, L"", 1)));
    EXPECT_EQ(TOSInfo::ProductName(), L"Windows Version 10.0");
    EXPECT_EQ(TOSInfo::EditionString(), L"");
}

TEST_F(WinVersion, UnknownPlatformRaises)
{
    // The facts are otherwise those of a valid Windows 7, so the platform number alone must cause
    // the exception.
    TOSVersionFacts f = NT(6, 1, 7601, L"", 1);
    f.PlatformId = 3;
    Use(With(f));
    try {
        TOSInfo::Description();
        FAIL() << "no exception";
    } catch (const ESysInfo& e) {
        EXPECT_EQ(e.Message, L"Unrecognized operating system platform");
    }
}

TEST_F(WinVersion, ServerTypeWithoutExtendedInformationComesFromTheRegistry)
{
    TFakeOS os = NT4Workstation();
    os.Values[ProductOptions + L"|ProductType"] = SzValue(L"LanmanNT");
    // The hotfix key is still present, which shows that it adds the "a" to Service Pack 6 and not
    // to other service packs.
    os.Facts.CSDVersion = L"Service Pack 5";
    Use(os);
    EXPECT_TRUE(TOSInfo::IsServer());
    EXPECT_EQ(TOSInfo::Description(), L"Windows NT 4.0 Server 4.0 Service Pack 5 (Build 1381)");
    // IsServer still answers true, because it means not known to be a workstation; the edition
    // text stays empty, as no server type was recognized.
    os.Values.clear(); // no value at all: neither workstation nor a known server type
    Use(os);
    EXPECT_TRUE(TOSInfo::IsServer());
    EXPECT_EQ(TOSInfo::EditionString(), L"");
}

TEST_F(WinVersion, RegistryTextConvertsStringsAndNumbersAndRefusesOtherTypes)
{
    TFakeOS os = With(NT(6, 1, 7601, L"", 1));
    os.Values[L"K|s"] = SzValue(L"00426-OEM");
    TRegValueData dword;
    dword.Type = REG_DWORD;
    // A REG_DWORD is read as signed: the four bytes of -5 must come back as "-5" and not as
    // 4294967291.
    int32_t minusFive = -5;
    dword.Data.assign(reinterpret_cast<uint8_t*>(&minusFive), reinterpret_cast<uint8_t*>(&minusFive) + 4);
    os.Values[L"K|d"] = dword;
    TRegValueData binary;
    binary.Type = REG_BINARY;
    binary.Data = {1, 2};
    os.Values[L"K|b"] = binary;
    os.Values[L"Software\\Microsoft\\Windows NT\\CurrentVersion|ProductID"] = SzValue(L"55041-OEM-1");
    Use(os);
    EXPECT_EQ(TOSInfo::ReadRegistryText(L"K", L"s"), L"00426-OEM");
    EXPECT_EQ(TOSInfo::ReadRegistryText(L"K", L"d"), L"-5");
    EXPECT_EQ(TOSInfo::ReadRegistryText(L"K", L"missing"), L"");
    // A value of an unsupported type raises, whereas a missing one just gives empty text.
    EXPECT_THROW(TOSInfo::ReadRegistryText(L"K", L"b"), ESysInfo);
    EXPECT_EQ(TOSInfo::ProductID(), L"55041-OEM-1");
}

TEST_F(WinVersion, QueriesAnswerFromTheSystemFacilities)
{
    TFakeOS os = With(NT(6, 1, 7601, L"", 1));
    // GetTrueWindowsVersion goes by the functions the kernel exports and not by the version facts:
    // those say 6.1, yet the answer is osWin2K. With no exports at all it is osUnknown.
    os.Exports = {"ReplaceFile", "OpenThread", "Beep"};
    os.Metrics[86] = 1;
    os.Wow64 = TWow64Answer::Yes;
    Use(os);
    EXPECT_EQ(TOSInfo::GetTrueWindowsVersion(), osWin2K);
    EXPECT_TRUE(TOSInfo::IsTabletPC());
    EXPECT_FALSE(TOSInfo::IsMediaCenter());
    EXPECT_TRUE(TOSInfo::IsWow64());

    os.Exports.clear();
    // A system that has no such query cannot be running the process under WOW64, so the answer is
    // a plain false. A query that exists but fails raises instead.
    os.Wow64 = TWow64Answer::NoQuery;
    Use(os);
    EXPECT_EQ(TOSInfo::GetTrueWindowsVersion(), osUnknown);
    EXPECT_FALSE(TOSInfo::IsWow64());

    os.Wow64 = TWow64Answer::Failed;
    Use(os);
    try {
        TOSInfo::IsWow64();
        FAIL() << "no exception";
    } catch (const ESysInfo& e) {
        EXPECT_EQ(e.Message, L"Bad process handle");
    }
}

TEST_F(WinVersion, RunningSystemIsDescribed)
{
    // Without a fake the answers depend on the machine, so only the shape of the text can be
    // checked: it starts with "Windows" and has a build number.
    TOSInfo::SetSource(nullptr);
    String d = TOSInfo::Description();
    EXPECT_EQ(d.rfind(L"Windows", 0), 0u) << std::string(d.begin(), d.end());
    EXPECT_NE(d.find(L"(Build "), String::npos);
    EXPECT_NO_THROW(TOSInfo::ProductID());
    // The answer drawn from the kernel exports is expected to be osWinVista here, whichever
    // product Description names.
    EXPECT_EQ(TOSInfo::GetTrueWindowsVersion(), osWinVista);
}
