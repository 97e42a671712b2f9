/*
 * Takes a snapshot of machine facts and works out which named Windows release is running.
 * InitSystemInformation asks the current TSystemFactsSource and stores the answers in the
 * file-level info; the small accessors hand out that snapshot and give zeros before it is filled.
 * GetWindowsRelease goes back to the source on each call, yet its 9x branch also consults
 * info.Kernel32VersionMS, so InitSystemInformation has to run first for that case.
 */
#include "util/SysInfo.h"

#include <windows.h>

#include <vector>

namespace {

constexpr int MetricServerR2 = 89;
constexpr uint8_t ProductTypeWorkstation = 1;
constexpr uint32_t Kernel32VersionMe = 0x0004005A; // 4.90
constexpr size_t InitialModulePathLength = 261;
constexpr size_t MaxModulePathLength = 32768; // the longest path the system accepts

struct TSystemInformation {
    uint32_t NumberOfProcessors = 0;
    uint32_t AllocationGranularity = 0;
    uint32_t MemoryPageSize = 0;
    bool RunningOnNT = false;
    uint32_t Kernel32VersionMS = 0;
    std::array<bool, WindowsReleaseCount> ReleaseFlags{};
    bool NT3FamilyFlag = false;
};

TSystemInformation info;

std::unique_ptr<TSystemFactsSource>& SourceSlot()
{
    static std::unique_ptr<TSystemFactsSource> source = std::make_unique<TSystemFactsSource>();
    return source;
}

// Minor versions below 10 count as 95, 10 to 89 as 98 and 90 as ME; the service pack letter picks
// the later edition. ServicePack must come trimmed, because the letters are compared exactly.
TWindowsRelease Win9xRelease(const TVersionFacts& Facts, const String& ServicePack)
{
    uint32_t minor = Facts.MinorVersion;
    if (minor < 10)
        return ServicePack == L"B" || ServicePack == L"C" ? rlWin95OSR2 : rlWin95;
    if (minor < 90) {
        // A system with minor version 10 whose kernel32 reports 0x0004005A, 4 in the high word and
        // 90 in the low, is taken for ME. The stored value is 0 until InitSystemInformation has
        // set it, and then this test cannot match.
        if (info.Kernel32VersionMS == Kernel32VersionMe)
            return rlWinME;
        return ServicePack == L"A" || ServicePack == L"B" ? rlWin98SE : rlWin98;
    }
    return minor == 90 ? rlWinME : rlUnknown;
}

// A failed query counts as no workstation, so NTRelease then settles on the server name of a
// shared version number.
bool IsWorkstation(TSystemFactsSource& Source)
{
    uint8_t type = 0;
    return Source.ProductType(type) && type == ProductTypeWorkstation;
}

TWindowsRelease NTRelease(TSystemFactsSource& Source, const TVersionFacts& Facts)
{
    uint32_t minor = Facts.MinorVersion;
    switch (Facts.MajorVersion) {
    case 3:
        return minor == 1 ? rlWinNT31 : minor == 5 ? rlWinNT35 : minor == 51 ? rlWinNT351 : rlUnknown;
    case 4:
        return rlWinNT4;
    case 5:
        if (minor == 0)
            return rlWin2000;
        if (minor == 1)
            return rlWinXP;
        // Several releases share 5.2, so the order decides: the R2 metric wins, then a workstation
        // on a non-x86 processor is XP64, and what is left is Server 2003.
        if (minor == 2) {
            if (Source.SystemMetric(MetricServerR2) != 0)
                return rlWinServer2003R2;
            if (Source.NativeProcessorArchitecture() != PROCESSOR_ARCHITECTURE_INTEL && IsWorkstation(Source))
                return rlWinXP64;
            return rlWinServer2003;
        }
        return rlUnknown;
    case 6:
        if (minor == 0)
            return IsWorkstation(Source) ? rlWinVista : rlWinServer2008;
        if (minor == 1)
            return IsWorkstation(Source) ? rlWin7 : rlWinServer2008R2;
        return rlUnknown;
    default:
        return rlUnknown;
    }
}

} // namespace

TVersionFacts TSystemFactsSource::VersionFacts()
{
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    TVersionFacts facts;
    if (GetVersionExW(&version)) {
        facts.PlatformId = version.dwPlatformId;
        facts.MajorVersion = version.dwMajorVersion;
        facts.MinorVersion = version.dwMinorVersion;
        facts.CSDVersion = version.szCSDVersion;
    }
    return facts;
}

bool TSystemFactsSource::ProductType(uint8_t& Type)
{
    OSVERSIONINFOEXW version{};
    // The size tells GetVersionExW that the buffer is the extended structure; with the plain size
    // wProductType would stay 0.
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version)))
        return false;
    Type = version.wProductType;
    return true;
}

int TSystemFactsSource::SystemMetric(int Index)
{
    return GetSystemMetrics(Index);
}

TSystemInfoFacts TSystemFactsSource::SystemInfo()
{
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    // Filled by position, so the order must follow TSystemInfoFacts: the first three fields share
    // one type and a swap would still compile.
    return {system.dwNumberOfProcessors, system.dwAllocationGranularity, system.dwPageSize,
            system.wProcessorArchitecture};
}

uint16_t TSystemFactsSource::NativeProcessorArchitecture()
{
    SYSTEM_INFO system{};
    QueryNativeSystemInfo(system);
    return system.wProcessorArchitecture;
}

bool TSystemFactsSource::Kernel32ProductVersionMS(uint32_t& Version)
{
    String path = GetModuleFilePath(GetModuleHandleW(L"kernel32.dll"));
    VS_FIXEDFILEINFO fixed{};
    if (path.empty() || !ReadFixedFileVersion(path, fixed))
        return false;
    Version = fixed.dwProductVersionMS;
    return true;
}

TSystemFactsSource& SystemFacts()
{
    return *SourceSlot();
}

void SetSystemFactsSource(std::unique_ptr<TSystemFactsSource> Source)
{
    // The old source is destroyed here, so a reference obtained earlier from SystemFacts must not
    // be kept across this call. The snapshot in info keeps its values until InitSystemInformation
    // runs again.
    SourceSlot() = Source ? std::move(Source) : std::make_unique<TSystemFactsSource>();
}

TWindowsRelease GetWindowsRelease()
{
    TSystemFactsSource& source = SystemFacts();
    TVersionFacts facts = source.VersionFacts();
    switch (facts.PlatformId) {
    case PlatformWin32Windows:
        return Win9xRelease(facts, Trim(facts.CSDVersion));
    case PlatformWin32NT:
        return NTRelease(source, facts);
    default:
        return rlUnknown;
    }
}

bool QueryNativeSystemInfo(SYSTEM_INFO& Info)
{
    using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
    // Looked up at run time, because importing a function the system lacks would keep the program
    // from starting.
    auto native = reinterpret_cast<GetNativeSystemInfoFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetNativeSystemInfo")));
    if (native) {
        native(&Info);
        return true;
    }
    GetSystemInfo(&Info);
    return false;
}

void InitSystemInformation()
{
    TSystemFactsSource& source = SystemFacts();
    info = TSystemInformation{};
    TSystemInfoFacts system = source.SystemInfo();
    info.NumberOfProcessors = system.NumberOfProcessors;
    info.AllocationGranularity = system.AllocationGranularity;
    info.MemoryPageSize = system.PageSize;
    info.RunningOnNT = source.VersionFacts().PlatformId == PlatformWin32NT;
    uint32_t kernelVersion = 0;
    // Has to be stored before the GetWindowsRelease call below, which reads it through
    // Win9xRelease.
    if (!info.RunningOnNT && source.Kernel32ProductVersionMS(kernelVersion))
        info.Kernel32VersionMS = kernelVersion;
    TWindowsRelease release = GetWindowsRelease();
    // Leaving here keeps index 0 false, so an unknown release shows as no flag set at all.
    if (release == rlUnknown)
        return;
    info.ReleaseFlags[release] = true;
    if (release == rlWinNT31 || release == rlWinNT35 || release == rlWinNT351)
        info.NT3FamilyFlag = true;
    // 3.51 also raises the 3.5 flag, so two entries are true on that release.
    if (release == rlWinNT351)
        info.ReleaseFlags[rlWinNT35] = true;
}

uint32_t NumberOfProcessors()
{
    return info.NumberOfProcessors;
}

uint32_t AllocationGranularity()
{
    return info.AllocationGranularity;
}

uint32_t MemoryPageSize()
{
    return info.MemoryPageSize;
}

bool RunningOnNT()
{
    return info.RunningOnNT;
}

uint32_t Kernel32VersionMS()
{
    return info.Kernel32VersionMS;
}

const std::array<bool, WindowsReleaseCount>& ReleaseFlags()
{
    // This refers to the live snapshot: a later InitSystemInformation changes what the holder
    // sees.
    return info.ReleaseFlags;
}

bool NT3FamilyFlag()
{
    return info.NT3FamilyFlag;
}

String GetModuleFilePath(void* Module)
{
    // A path longer than the classic limit would come back cut off and look like a valid name, so the
    // buffer grows until the whole name fits.
    std::vector<wchar_t> buffer(InitialModulePathLength);
    for (;;) {
        DWORD length = GetModuleFileNameW(static_cast<HMODULE>(Module), buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            return String();
        // A length equal to the buffer size means the name was cut. The size doubles from 261
        // through 522 and 1044 up to 33408, the first one past the limit, where the loop ends
        // whatever came back.
        if (length < buffer.size() || buffer.size() >= MaxModulePathLength)
            return String(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

bool ReadFixedFileVersion(const String& FileName, VS_FIXEDFILEINFO& Info)
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(FileName.c_str(), &handle);
    if (size == 0)
        return false;
    std::vector<uint8_t> data(size);
    if (!GetFileVersionInfoW(FileName.c_str(), 0, size, data.data()))
        return false;
    void* block = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", &block, &length) || length != sizeof(VS_FIXEDFILEINFO))
        return false;
    // block points into data, so the structure is copied out before data is freed on return.
    Info = *static_cast<const VS_FIXEDFILEINFO*>(block);
    return true;
}
