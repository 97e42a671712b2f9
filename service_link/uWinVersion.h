#pragma once
// One-line description of the running Windows (product, edition, service pack, build) for the bug report.
// Everything the description depends on comes from a TOSFactsSource, so that any Windows can be described
// by feeding its facts; the default source asks the running system.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/Exceptions.h"
#include "framework/Strings.h"

ZV_DECLARE_EXCEPTION(ESysInfo, Exception)

enum TOSPlatform { ospWinNT, ospWin9x, ospWin32s };

enum TOSProduct {
    osUnknownWinNT,
    osWinNT,
    osWin2K,
    osWinXP,
    osUnknownWin9x,
    osWin95,
    osWin98,
    osWinMe,
    osUnknownWin32s,
    osWinSvr2003,
    osUnknown,
    osWinVista,
    osWinSvr2003R2,
    osWinSvr2008,
    osWinLater,
    osWin7,
    osWinSvr2008R2
};

// What the system reports about its version, as the version functions deliver it.
struct TOSVersionFacts {
    uint32_t PlatformId = 2; // 0 Win32s, 1 Win9x, 2 NT
    uint32_t MajorVersion = 0;
    uint32_t MinorVersion = 0;
    uint32_t BuildNumber = 0;
    String CSDVersion; // the service pack text
    bool HasExtendedInfo = false;
    uint32_t ServicePackMajor = 0;
    uint32_t ServicePackMinor = 0;
    uint32_t SuiteMask = 0;
    uint32_t ProductType = 0;     // 1 workstation, 2 domain controller, 3 server
    uint32_t ProductInfoType = 0; // GetProductInfo's answer on Windows 6 and later, 0 when unavailable
    uint32_t ProcessorArchitecture = 0;
};

enum class TWow64Answer { NoQuery, Failed, No, Yes };

// A raw registry value under HKEY_LOCAL_MACHINE.
struct TRegValueData {
    uint32_t Type = 0;
    std::vector<uint8_t> Data;
};

class TOSFactsSource {
public:
    virtual ~TOSFactsSource() = default;
    virtual TOSVersionFacts VersionFacts() = 0;
    virtual int SystemMetric(int Index) = 0;
    // False when the key or the value does not exist.
    virtual bool ReadLocalMachineValue(const String& Key, const String& Name, TRegValueData& Value) = 0;
    virtual bool LocalMachineKeyExists(const String& Key) = 0;
    virtual bool KernelExports(const char* FunctionName) = 0;
    virtual TWow64Answer QueryWow64() = 0;
};

// The running system: version functions, system metrics, the registry opened read-only.
std::unique_ptr<TOSFactsSource> CreateSystemOSFactsSource();

class TOSInfo {
public:
    TOSInfo() = delete;

    // Replaces the source (nullptr returns to the running system) and reads its version facts again.
    static void SetSource(std::unique_ptr<TOSFactsSource> Source);

    static String Description();
    static String ProductName();
    static String EditionString();
    static String ServicePackString();
    static TOSPlatform Platform();
    static TOSProduct Product();
    static uint32_t MajorVersion();
    static uint32_t MinorVersion();
    static uint32_t BuildNumber();
    static uint32_t ServicePackMajor();
    static uint32_t ServicePackMinor();
    static String ProductID();
    static bool IsWin9x();
    static bool IsWinNT();
    static bool IsWin32s();
    static bool IsWinVista();
    static bool IsWinServer2008();
    static bool IsWinServer2008R2();
    static bool IsWin7();
    static bool IsServer();
    static bool IsWow64();
    static bool IsMediaCenter();
    static bool IsTabletPC();
    static bool IsRemoteSession();
    static bool HasPenExtensions();
    static TOSProduct GetTrueWindowsVersion();

    // A registry value under HKEY_LOCAL_MACHINE as text: strings as they are, integers in decimal, a missing
    // key or value as the empty text; other types raise ESysInfo.
    static String ReadRegistryText(const String& Key, const String& Name);
};
