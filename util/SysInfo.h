#pragma once
// Facts about the machine read once at start (processors, virtual memory granularity and page size, the
// platform) and the named Windows release. Everything is read through a TSystemFactsSource so that tests
// can describe any Windows; the default source asks the running system.

#include <array>
#include <cstdint>
#include <memory>

#include "framework/Strings.h"

struct _SYSTEM_INFO;
struct tagVS_FIXEDFILEINFO;

enum TWindowsRelease : uint8_t {
    rlUnknown,
    rlWin95,
    rlWin95OSR2,
    rlWin98,
    rlWin98SE,
    rlWinME,
    rlWinNT31,
    rlWinNT35,
    rlWinNT351,
    rlWinNT4,
    rlWin2000,
    rlWinXP,
    rlWinServer2003,
    rlWinXP64,
    rlWinServer2003R2,
    rlWinVista,
    rlWinServer2008,
    rlWin7,
    rlWinServer2008R2,
};
constexpr int WindowsReleaseCount = rlWinServer2008R2 + 1;

constexpr uint32_t PlatformWin32Windows = 1; // the 9x family
constexpr uint32_t PlatformWin32NT = 2;

// What the version function reports.
struct TVersionFacts {
    uint32_t PlatformId = 0;
    uint32_t MajorVersion = 0;
    uint32_t MinorVersion = 0;
    String CSDVersion; // the service pack text as reported, blanks included
};

struct TSystemInfoFacts {
    uint32_t NumberOfProcessors = 0;
    uint32_t AllocationGranularity = 0;
    uint32_t PageSize = 0;
    uint16_t ProcessorArchitecture = 0; // 0 is x86
};

class TSystemFactsSource {
public:
    virtual ~TSystemFactsSource() = default;
    virtual TVersionFacts VersionFacts();
    // The product type of the extended version information (1 workstation); false when unavailable.
    virtual bool ProductType(uint8_t& Type);
    virtual int SystemMetric(int Index);
    virtual TSystemInfoFacts SystemInfo();
    // The processor architecture of the native system (what a 32-bit program on a 64-bit system sees
    // through GetNativeSystemInfo).
    virtual uint16_t NativeProcessorArchitecture();
    // The high half of kernel32's product version; false when it cannot be read.
    virtual bool Kernel32ProductVersionMS(uint32_t& Version);
};

// The source in use; SetSystemFactsSource(nullptr) returns to the running system.
TSystemFactsSource& SystemFacts();
void SetSystemFactsSource(std::unique_ptr<TSystemFactsSource> Source);

// Tells the release apart from the source's facts, afresh on every call.
TWindowsRelease GetWindowsRelease();

// Fills Info from GetNativeSystemInfo when the system has it (true), else from GetSystemInfo (false).
bool QueryNativeSystemInfo(_SYSTEM_INFO& Info);

// Reads the facts below from the source. Called once at start; calling it again reads them afresh.
void InitSystemInformation();
uint32_t NumberOfProcessors();
uint32_t AllocationGranularity();
uint32_t MemoryPageSize();
bool RunningOnNT();
// Kernel32's product version (major in the high word) on the 9x platform; 0 on NT or when unreadable.
uint32_t Kernel32VersionMS();
// True only at the running release's index (index 0, rlUnknown, is never set).
const std::array<bool, WindowsReleaseCount>& ReleaseFlags();
bool NT3FamilyFlag();

// The full file name of a loaded module; empty when the handle is no loaded module.
String GetModuleFilePath(void* Module);
// The fixed part of a file's version resource; false (and Info untouched) when it has none.
bool ReadFixedFileVersion(const String& FileName, tagVS_FIXEDFILEINFO& Info);
