/*
 * Works out which Windows is running and puts it into words. A fact source is created on first
 * use, and its version facts are read once into shared state under a mutex; metrics, registry
 * values, kernel exports and the WOW64 answer are asked of the source anew at each call.
 * Platform() classes the platform id, Product() refines that with the version numbers, and the
 * name, edition and service pack texts branch on the product. Description() joins those texts with
 * blanks. Version facts that cannot be read leave defaults behind, whereas an unknown platform id
 * or an unsupported registry type raises ESysInfo.
 */
#include "service_link/uWinVersion.h"

#include <windows.h>

#include <mutex>

namespace {

// Suite mask bits of the extended version information.
constexpr uint32_t SuiteSmallBusiness = 0x0001;
constexpr uint32_t SuiteEnterprise = 0x0002;
constexpr uint32_t SuiteSmallBusinessRestricted = 0x0020;
constexpr uint32_t SuiteEmbedded = 0x0040;
constexpr uint32_t SuiteDatacenter = 0x0080;
constexpr uint32_t SuitePersonal = 0x0200;
constexpr uint32_t SuiteBlade = 0x0400;
constexpr uint32_t SuiteStorageServer = 0x2000;
constexpr uint32_t SuiteComputeServer = 0x4000;

constexpr uint32_t ProductTypeWorkstation = 1;

constexpr uint32_t ArchitectureIA64 = 6;
// Compared with the native processor architecture. This value separates XP x64 from Server 2003 in
// Product(), as both report version 5.2, and selects the 64-bit wording in EditionString().
constexpr uint32_t ArchitectureAMD64 = 9;

// System metrics that are not in every SDK header.
constexpr int MetricPenWindows = 41;
// Like the other metrics here, this is tested only for being non-zero, so a system that returns 0
// for an index it does not know counts as lacking the feature.
constexpr int MetricTabletPC = 86;
constexpr int MetricMediaCenter = 87;
constexpr int MetricStarter = 88;
constexpr int MetricServerR2 = 89;
constexpr int MetricRemoteSession = 0x1000;

// IsServer() and EditionString() read the ProductType value of this key when the system delivered
// no extended version information.
const wchar_t* const ProductOptionsKey = L"SYSTEM\\CurrentControlSet\\Control\\ProductOptions";

// One row of the table that EditionString() searches from the top for ProductInfoType. Keep the
// numbers unique, since the first match ends the search. The row for 0 also answers when
// GetProductInfo gave nothing.
struct TProductName {
    uint32_t Type;
    const wchar_t* Name;
};

// Product information types of Windows 6.x and their edition names.
const TProductName ProductNames[] = {
    {0x06, L"Business Edition"},
    {0x10, L"Business N Edition"},
    {0x12, L"Cluster Server Edition"},
    {0x08, L"Server Datacenter Edition (full installation)"},
    {0x0C, L"Server Datacenter Edition (core installation)"},
    {0x27, L"Server Datacenter Edition without Hyper-V (core installation)"},
    {0x25, L"Server Datacenter Edition without Hyper-V (full installation)"},
    {0x04, L"Enterprise Edition"},
    {0x46, L"Enterprise E Edition"},
    {0x1B, L"Enterprise N Edition"},
    {0x0A, L"Server Enterprise Edition (full installation)"},
    {0x0E, L"Server Enterprise Edition (core installation)"},
    {0x29, L"Server Enterprise Edition without Hyper-V (core installation)"},
    {0x0F, L"Server Enterprise Edition for Itanium-based Systems"},
    {0x26, L"Server Enterprise Edition without Hyper-V (full installation)"},
    {0x02, L"Home Basic Edition"},
    {0x43, L"Home Basic E Edition"},
    {0x05, L"Home Basic N Edition"},
    {0x03, L"Home Premium Edition"},
    {0x44, L"Home Premium E Edition"},
    {0x1A, L"Home Premium N Edition"},
    {0x13, L"Home Server Edition"},
    {0x2A, L"Microsoft Hyper-V Server"},
    {0x1E, L"Windows Essential Business Server Management Server"},
    {0x20, L"Windows Essential Business Server Messaging Server"},
    {0x1F, L"Windows Essential Business Server Security Server"},
    {0x30, L"Professional Edition"},
    {0x45, L"Professional E Edition"},
    {0x31, L"Professional N Edition"},
    {0x18, L"Server for Small Business Edition"},
    {0x23, L"Windows Server 2008 without Hyper-V for Windows Essential Server Solutions"},
    {0x21, L"Server Foundation"},
    {0x09, L"Small Business Server"},
    {0x19, L"Small Business Server Premium Edition"},
    {0x07, L"Server Standard Edition (full installation)"},
    {0x0D, L"Server Standard Edition (core installation)"},
    {0x28, L"Server Standard Edition without Hyper-V (core installation)"},
    {0x24, L"Server Standard Edition without Hyper-V (full installation)"},
    {0x0B, L"Starter Edition"},
    {0x42, L"Starter E Edition"},
    {0x2F, L"Starter N Edition"},
    {0x17, L"Storage Server Enterprise Edition"},
    {0x14, L"Storage Server Express Edition"},
    {0x15, L"Storage Server Standard Edition"},
    {0x16, L"Storage Server Workgroup Edition"},
    {0x00, L"An unknown product"},
    {0x01, L"Ultimate Edition"},
    {0x47, L"Ultimate E Edition"},
    {0x1C, L"Ultimate N Edition"},
    {0x11, L"Web Server Edition"},
    {0x1D, L"Web Server Edition (core installation)"},
    {0xABCDABCD, L"Unlicensed product"},
};

// Ordinal comparison that ignores case, so the user's locale cannot change the outcome. The -1
// says that B ends at its terminator, and a failed comparison returns 0, which counts as
// different.
bool SameTextW(const String& A, const wchar_t* B)
{
    return CompareStringOrdinal(A.c_str(), int(A.size()), B, -1, TRUE) == CSTR_EQUAL;
}

// Plain decimal without padding: 4 and 0 give "4.0", 4 and 10 give "4.10".
String VersionText(uint32_t Major, uint32_t Minor)
{
    return std::to_wstring(Major) + L"." + std::to_wstring(Minor);
}

// Owns one open registry key and closes it on every way out of a function. Copying is deleted
// because two owners would close the same handle twice.
class TRegKey {
public:
    TRegKey() = default;
    TRegKey(const TRegKey&) = delete;
    TRegKey& operator=(const TRegKey&) = delete;
    ~TRegKey()
    {
        // The handle is still null when the key was never opened or could not be opened.
        if (FKey)
            RegCloseKey(FKey);
    }
    // Read-only: describing the system must never need write access to its keys.
    bool OpenReadOnly(HKEY Root, const String& Path)
    {
        return RegOpenKeyExW(Root, Path.c_str(), 0, KEY_READ, &FKey) == ERROR_SUCCESS;
    }
    HKEY Get() const { return FKey; }

private:
    HKEY FKey = nullptr;
};

// Answers from the running system. Functions that older versions of Windows lack are looked up by
// name at run time, because a static import would keep the program from starting there.
class TSystemOSFactsSource : public TOSFactsSource {
public:
    // Gathers the facts in two stages: version data first, then the processor architecture, which
    // is filled in even if both version calls fail. In that case the version fields keep the
    // defaults of TOSVersionFacts.
    TOSVersionFacts VersionFacts() override
    {
        TOSVersionFacts facts;
        OSVERSIONINFOEXW ex{};
        // GetVersionExW tells the two structures apart by this size, so it must be set before the
        // call.
        ex.dwOSVersionInfoSize = sizeof(ex);
        OSVERSIONINFOW basic{};
        basic.dwOSVersionInfoSize = sizeof(basic);
        // The extended structure is tried first. A system that does not know it rejects the size,
        // and the basic structure is then tried; HasExtendedInfo stays false on that path, which
        // sends IsServer() to the registry.
        if (GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex))) {
            facts.HasExtendedInfo = true;
            facts.ServicePackMajor = ex.wServicePackMajor;
            facts.ServicePackMinor = ex.wServicePackMinor;
            facts.SuiteMask = ex.wSuiteMask;
            facts.ProductType = ex.wProductType;
            // The extended structure begins with the same members as the basic one, which is what
            // lets both paths share CopyBasic().
            CopyBasic(reinterpret_cast<const OSVERSIONINFOW&>(ex), facts);
            using GetProductInfoFn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
            auto getProductInfo = reinterpret_cast<GetProductInfoFn>(
                reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetProductInfo")));
            DWORD type = 0;
            // The type is stored only on success; otherwise ProductInfoType keeps its default of
            // 0.
            if (getProductInfo && getProductInfo(ex.dwMajorVersion, ex.dwMinorVersion, ex.wServicePackMajor,
                                                 ex.wServicePackMinor, &type))
                facts.ProductInfoType = type;
        } else if (GetVersionExW(&basic)) {
            CopyBasic(basic, facts);
        }
        SYSTEM_INFO si{};
        using GetNativeSystemInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
        auto getNative = reinterpret_cast<GetNativeSystemInfoFn>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetNativeSystemInfo")));
        // Within a 32-bit process on 64-bit Windows, GetSystemInfo describes the emulated x86
        // processor. Only the native call reports AMD64 there, and the 64-bit edition texts depend
        // on that.
        if (getNative)
            getNative(&si);
        else
            GetSystemInfo(&si);
        facts.ProcessorArchitecture = si.wProcessorArchitecture;
        return facts;
    }

    int SystemMetric(int Index) override { return GetSystemMetrics(Index); }

    // Reads in two calls, the first for type and size, the second for the bytes. Value may already
    // be partly filled when the result is false, so callers must not use it then.
    bool ReadLocalMachineValue(const String& Key, const String& Name, TRegValueData& Value) override
    {
        TRegKey key;
        if (!key.OpenReadOnly(HKEY_LOCAL_MACHINE, Key))
            return false;
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key.Get(), Name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return false;
        Value.Type = type;
        Value.Data.assign(size, 0);
        // An empty value skips the second call, as there are no bytes to fetch. If the value grew
        // in between, the buffer is too small, the call fails and the result is false.
        if (size && RegQueryValueExW(key.Get(), Name.c_str(), nullptr, &type, Value.Data.data(), &size) !=
                        ERROR_SUCCESS)
            return false;
        // The second call writes the number of bytes it really delivered to size, which may be
        // less than was announced.
        Value.Data.resize(size);
        return true;
    }

    bool LocalMachineKeyExists(const String& Key) override
    {
        TRegKey key;
        return key.OpenReadOnly(HKEY_LOCAL_MACHINE, Key);
    }

    bool KernelExports(const char* FunctionName) override
    {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        return kernel && GetProcAddress(kernel, FunctionName);
    }

    // Keeps "the system has no such function" apart from "the call failed": IsWow64() takes the
    // first as a plain no and raises an exception for the second.
    TWow64Answer QueryWow64() override
    {
        using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
        auto isWow64 = reinterpret_cast<IsWow64ProcessFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
        if (!isWow64)
            return TWow64Answer::NoQuery;
        BOOL wow = FALSE;
        if (!isWow64(GetCurrentProcess(), &wow))
            return TWow64Answer::Failed;
        return wow ? TWow64Answer::Yes : TWow64Answer::No;
    }

private:
    static void CopyBasic(const OSVERSIONINFOW& Info, TOSVersionFacts& Facts)
    {
        Facts.PlatformId = Info.dwPlatformId;
        Facts.MajorVersion = Info.dwMajorVersion;
        Facts.MinorVersion = Info.dwMinorVersion;
        Facts.BuildNumber = Info.dwBuildNumber;
        Facts.CSDVersion = Info.szCSDVersion;
    }
};

// The current source together with the version facts read from it. The two are replaced together,
// so that Facts describes the system behind Source.
struct TModuleState {
    std::unique_ptr<TOSFactsSource> Source;
    TOSVersionFacts Facts;
};

// Held while the state is created or replaced. It is not recursive, so code that holds it must not
// call State(), Facts() or Source().
std::mutex StateLock;

// Creates the system source at the first call and reads its facts; later calls find Source set and
// return the same object. Source is therefore non-null for each caller.
TModuleState& State()
{
    static TModuleState state;
    std::lock_guard lock(StateLock);
    if (!state.Source) {
        state.Source = CreateSystemOSFactsSource();
        try {
            // If this throws, Facts keeps its defaults: platform 2 and version 0.0. Description()
            // then yields "Windows Version 0.0 (Build 0)".
            state.Facts = state.Source->VersionFacts();
        } catch (...) {
            // The description then says as much as the defaults allow; start-up must not fail over it.
        }
    }
    return state;
}

const TOSVersionFacts& Facts()
{
    return State().Facts;
}
TOSFactsSource& Source()
{
    return *State().Source;
}

// Without extended information the mask is 0, so the answer is false for each bit.
bool HasSuite(uint32_t Bit)
{
    return (Facts().SuiteMask & Bit) != 0;
}

} // namespace

std::unique_ptr<TOSFactsSource> CreateSystemOSFactsSource()
{
    return std::make_unique<TSystemOSFactsSource>();
}

void TOSInfo::SetSource(std::unique_ptr<TOSFactsSource> Source)
{
    // State() takes StateLock itself and releases it before returning, so it has to be called
    // before the lock below; the other order would deadlock.
    TModuleState& state = State();
    std::lock_guard lock(StateLock);
    state.Source = Source ? std::move(Source) : CreateSystemOSFactsSource();
    // Cleared first, so that a source that throws leaves the defaults and not the facts of its
    // predecessor.
    state.Facts = TOSVersionFacts{};
    try {
        state.Facts = state.Source->VersionFacts();
    } catch (...) {
        // As at start: an unreadable version leaves the defaults.
    }
}

String TOSInfo::ReadRegistryText(const String& Key, const String& Name)
{
    TRegValueData value;
    if (!Source().ReadLocalMachineValue(Key, Name, value))
        return {};
    switch (value.Type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        // Registry strings are counted in bytes and may or may not include a terminator. "WINNT"
        // stored with one has 12 bytes, hence 6 characters, and the cut at the first null leaves
        // 5.
        String text(reinterpret_cast<const wchar_t*>(value.Data.data()), value.Data.size() / sizeof(wchar_t));
        size_t end = text.find(L'\0');
        if (end != String::npos)
            text.resize(end);
        return text;
    }
    case REG_DWORD: {
        // Fewer than four bytes cannot be copied into the number below, so such a value is treated
        // like an unsupported type.
        if (value.Data.size() < sizeof(int32_t))
            throw ESysInfo(L"Unsupported registry type");
        // The number is signed: four bytes of 0xFF give "-1".
        int32_t number;
        memcpy(&number, value.Data.data(), sizeof(number));
        return std::to_wstring(number);
    }
    default:
        throw ESysInfo(L"Unsupported registry type");
    }
}

// Raises ESysInfo for ids above 2. Product() and the texts built on it start here, so they raise
// it too, while the plain number getters such as MajorVersion() do not.
TOSPlatform TOSInfo::Platform()
{
    switch (Facts().PlatformId) {
    case 0:
        return ospWin32s;
    case 1:
        return ospWin9x;
    case 2:
        return ospWinNT;
    default:
        throw ESysInfo(L"Unrecognized operating system platform");
    }
}

// Narrows the platform down by major and then minor version. Platform 1 with 4.10 gives osWin98;
// an unlisted 9x version gives osUnknownWin9x, and NT versions from 6.2 upwards give osWinLater.
TOSProduct TOSInfo::Product()
{
    const TOSVersionFacts& f = Facts();
    switch (Platform()) {
    case ospWin32s:
        return osUnknownWin32s;
    case ospWin9x:
        if (f.MajorVersion == 4) {
            if (f.MinorVersion == 0)
                return osWin95;
            if (f.MinorVersion == 10)
                return osWin98;
            if (f.MinorVersion == 90)
                return osWinMe;
        }
        return osUnknownWin9x;
    case ospWinNT:
        switch (f.MajorVersion) {
        case 3:
        case 4:
            return f.MinorVersion == 0 ? osWinNT : osUnknownWinNT;
        case 5:
            switch (f.MinorVersion) {
            case 0:
                return osWin2K;
            case 1:
                return osWinXP;
            case 2:
                // Version 5.2 is shared by several products. The R2 metric is asked first, because
                // the server test alone would report R2 as plain Server 2003; a 5.2 workstation on
                // AMD64 is XP x64.
                if (Source().SystemMetric(MetricServerR2) != 0)
                    return osWinSvr2003R2;
                if (IsServer())
                    return osWinSvr2003;
                return f.ProcessorArchitecture == ArchitectureAMD64 ? osWinXP : osWinSvr2003;
            default:
                return osUnknownWinNT;
            }
        case 6:
            // Client and server share each 6.x number, so the product type decides: 6.1 is osWin7
            // on a workstation and osWinSvr2008R2 otherwise.
            if (f.MinorVersion == 0)
                return IsServer() ? osWinSvr2008 : osWinVista;
            if (f.MinorVersion == 1)
                return IsServer() ? osWinSvr2008R2 : osWin7;
            return osWinLater;
        default:
            return osWinLater;
        }
    }
    return osUnknown;
}

// With extended information, each product type except workstation counts as a server, domain
// controllers included. Without it, the ProductType text in the registry decides, and only WINNT
// means workstation.
bool TOSInfo::IsServer()
{
    if (Facts().HasExtendedInfo)
        return Facts().ProductType != ProductTypeWorkstation;
    return !SameTextW(ReadRegistryText(ProductOptionsKey, L"ProductType"), L"WINNT");
}

String TOSInfo::ProductName()
{
    switch (Product()) {
    case osWinNT:
        return L"Windows NT";
    case osWin2K:
        return L"Windows 2000";
    case osWinXP:
        return L"Windows XP";
    case osWin95:
        return L"Windows 95";
    case osWin98:
        return L"Windows 98";
    case osWinMe:
        return L"Windows Me";
    case osWinSvr2003:
        return L"Windows Server 2003";
    case osWinSvr2003R2:
        return L"Windows Server 2003 R2";
    case osWinVista:
        return L"Windows Vista";
    case osWinSvr2008:
        return L"Windows Server 2008";
    case osWin7:
        return L"Windows 7";
    case osWinSvr2008R2:
        return L"Windows Server 2008 R2";
    case osWinLater:
        // Products newer than the table are named by number, for example "Windows Version 6.2".
        return L"Windows Version " + VersionText(MajorVersion(), MinorVersion());
    case osUnknown:
        return L"unknown";
    default:
        return {};
    }
}

// Chooses the edition by product, then by suite bits, metrics or the product information type. An
// empty result means that no edition is known, and Description() leaves it out.
String TOSInfo::EditionString()
{
    const TOSVersionFacts& f = Facts();
    const bool amd64 = f.ProcessorArchitecture == ArchitectureAMD64;
    switch (Product()) {
    case osWinNT:
        if (f.HasExtendedInfo) {
            if (!IsServer())
                return L"Workstation";
            return HasSuite(SuiteEnterprise) ? L"Enterprise Edition" : L"Server";
        } else {
            String type = ReadRegistryText(ProductOptionsKey, L"ProductType");
            String name;
            if (SameTextW(type, L"WINNT"))
                name = L"WorkStation";
            else if (SameTextW(type, L"LANMANNT"))
                name = L"Server";
            else if (SameTextW(type, L"SERVERNT"))
                name = L"Advanced Server";
            if (name.empty())
                return {};
            return name + L" " + VersionText(f.MajorVersion, f.MinorVersion);
        }
    case osWin2K:
        if (!IsServer())
            return L"Professional";
        // The order of the tests is the ranking when several bits are set: a mask of 0x82 carries
        // both datacenter and enterprise and gives "Datacenter Server".
        if (HasSuite(SuiteDatacenter))
            return L"Datacenter Server";
        if (HasSuite(SuiteEnterprise))
            return L"Advanced Server";
        return L"Server";
    case osWinXP:
        if (Source().SystemMetric(MetricStarter) != 0)
            return L"Starter Edition";
        if (Source().SystemMetric(MetricTabletPC) != 0)
            return L"Tablet PC Edition";
        if (HasSuite(SuiteEmbedded))
            return L"Embedded";
        // Product() reports osWinXP for 5.1 and for the AMD64 workstation of 5.2; this picks out
        // the latter.
        if (f.MajorVersion == 5 && f.MinorVersion == 2 && !IsServer() && amd64)
            return L"Professional x64 Edition";
        if (HasSuite(SuitePersonal))
            return L"Home Edition";
        return L"Professional";
    case osWinSvr2003:
    case osWinSvr2003R2:
        if (f.ProcessorArchitecture == ArchitectureIA64) {
            if (HasSuite(SuiteDatacenter))
                return L"Datacenter Edition for Itanium-based Systems";
            if (HasSuite(SuiteEnterprise))
                return L"Enterprise Edition for Itanium-based Systems";
            return {};
        }
        if (amd64) {
            if (HasSuite(SuiteDatacenter))
                return L"Datacenter x64 Edition";
            if (HasSuite(SuiteEnterprise))
                return L"Enterprise x64 Edition";
            return L"Standard x64 Edition";
        }
        if (HasSuite(SuiteComputeServer))
            return L"Compute Cluster Edition";
        if (HasSuite(SuiteDatacenter))
            return L"Datacenter Edition";
        if (HasSuite(SuiteBlade))
            return L"Web Edition";
        if (HasSuite(SuiteStorageServer))
            return L"Storage Server";
        if (HasSuite(SuiteEnterprise))
            return L"Enterprise Edition";
        // Both bits are required: 0x0021 gives "Small Business Edition", while 0x0001 alone falls
        // through to "Standard Edition".
        if (HasSuite(SuiteSmallBusiness) && HasSuite(SuiteSmallBusinessRestricted))
            return L"Small Business Edition";
        return L"Standard Edition";
    case osWinVista:
    case osWinSvr2008:
    case osWin7:
    case osWinSvr2008R2: {
        String name;
        // A type that is not in the table leaves the name empty; on AMD64 the result is then just
        // "(64-bit)", without a leading blank. Type 0x30 on AMD64 gives "Professional Edition
        // (64-bit)".
        for (const TProductName& p : ProductNames)
            if (p.Type == f.ProductInfoType) {
                name = p.Name;
                break;
            }
        if (amd64)
            name += name.empty() ? L"(64-bit)" : L" (64-bit)";
        return name;
    }
    default:
        return {};
    }
}

String TOSInfo::ServicePackString()
{
    const TOSVersionFacts& f = Facts();
    if (Platform() == ospWinNT) {
        // NT 4 reports the same text for Service Pack 6 and 6a, so the registry key of the hotfix
        // tells them apart.
        if (Product() == osWinNT && f.MajorVersion == 4 && SameTextW(f.CSDVersion, L"Service Pack 6") &&
            Source().LocalMachineKeyExists(
                L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009"))
            return L"Service Pack 6a";
        return f.CSDVersion;
    }
    // Windows 9x pads its service pack letter with blanks (" A "), so look past them.
    String letter = f.CSDVersion;
    size_t first = letter.find_first_not_of(L' ');
    // Only the first character that is not a blank counts, in either case. Empty or all-blank text
    // becomes the null character, which matches no letter below.
    wchar_t c = first == String::npos ? L'\0' : wchar_t(towupper(letter[first]));
    switch (Product()) {
    case osWin95:
        return (c == L'B' || c == L'C') ? L"OSR2" : L"";
    case osWin98:
        return c == L'A' ? L"SE" : L"";
    default:
        return {};
    }
}

// Empty parts are skipped together with their blank. NT 4.0 workstation, build 1381, with Service
// Pack 6a gives "Windows NT 4.0 Workstation Service Pack 6a (Build 1381)"; 9x shows no build, as
// in "Windows 98 SE".
String TOSInfo::Description()
{
    String result = ProductName();
    auto append = [&result](const String& Part) {
        if (!Part.empty())
            result += L" " + Part;
    };
    switch (Platform()) {
    case ospWin9x:
        append(ServicePackString());
        break;
    case ospWinNT:
        // Only here does the product name lack its version; the other NT products carry it in
        // their names.
        if (Product() == osWinNT)
            append(VersionText(MajorVersion(), MinorVersion()));
        append(EditionString());
        append(ServicePackString());
        append(L"(Build " + std::to_wstring(BuildNumber()) + L")");
        break;
    case ospWin32s:
        break;
    }
    return result;
}

uint32_t TOSInfo::MajorVersion()
{
    return Facts().MajorVersion;
}
uint32_t TOSInfo::MinorVersion()
{
    return Facts().MinorVersion;
}
uint32_t TOSInfo::BuildNumber()
{
    return Facts().BuildNumber;
}
uint32_t TOSInfo::ServicePackMajor()
{
    return Facts().ServicePackMajor;
}
uint32_t TOSInfo::ServicePackMinor()
{
    return Facts().ServicePackMinor;
}

// NT and 9x keep the value under different keys. Registry value names ignore case, so the spelling
// used here does not matter.
String TOSInfo::ProductID()
{
    return ReadRegistryText(IsWinNT() ? L"Software\\Microsoft\\Windows NT\\CurrentVersion"
                                      : L"Software\\Microsoft\\Windows\\CurrentVersion",
                            L"ProductID");
}

bool TOSInfo::IsWin9x()
{
    return Platform() == ospWin9x;
}
bool TOSInfo::IsWinNT()
{
    return Platform() == ospWinNT;
}
bool TOSInfo::IsWin32s()
{
    return Platform() == ospWin32s;
}
bool TOSInfo::IsWinVista()
{
    return Product() == osWinVista;
}
bool TOSInfo::IsWinServer2008()
{
    return Product() == osWinSvr2008;
}
bool TOSInfo::IsWinServer2008R2()
{
    return Product() == osWinSvr2008R2;
}
bool TOSInfo::IsWin7()
{
    return Product() == osWin7;
}

bool TOSInfo::IsWow64()
{
    switch (Source().QueryWow64()) {
    case TWow64Answer::Failed:
        throw ESysInfo(L"Bad process handle");
    case TWow64Answer::Yes:
        return true;
    default:
        return false;
    }
}

bool TOSInfo::IsMediaCenter()
{
    return Source().SystemMetric(MetricMediaCenter) != 0;
}
bool TOSInfo::IsTabletPC()
{
    return Source().SystemMetric(MetricTabletPC) != 0;
}
bool TOSInfo::IsRemoteSession()
{
    return Source().SystemMetric(MetricRemoteSession) != 0;
}
bool TOSInfo::HasPenExtensions()
{
    return Source().SystemMetric(MetricPenWindows) != 0;
}

// Judges by the functions kernel32 exports and leaves the reported version numbers aside. The
// probes run from newest to oldest and the first hit wins, so a system later than Vista also gives
// osWinVista. A new probe must go before those of older systems.
TOSProduct TOSInfo::GetTrueWindowsVersion()
{
    static const struct {
        const char* Function;
        TOSProduct Product;
    } probes[] = {{"GetLocaleInfoEx", osWinVista},  {"GetLargePageMinimum", osWinSvr2003},
                  {"GetNativeSystemInfo", osWinXP}, {"ReplaceFile", osWin2K},
                  {"OpenThread", osWinMe},          {"GetThreadPriorityBoost", osWinNT},
                  {"IsDebuggerPresent", osWin98},   {"Beep", osWin95}};
    for (const auto& p : probes)
        if (Source().KernelExports(p.Function))
            return p.Product;
    return osUnknown;
}
