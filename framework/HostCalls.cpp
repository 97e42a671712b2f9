// HostCalls: the raw call into the Linux host under Wine, Wine's lending of a handle's host descriptor, and
// the host's record of a file; see HostCalls.h.

#include "framework/HostCalls.h"

#include <cstring>
#include <string_view>
#include <utility>

#include <windows.h>

namespace {

template <typename T> T WineFunction(const char* Name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), Name)));
}

using THandleToFd = LONG(CDECL*)(HANDLE, unsigned int, int*, unsigned int*);

} // namespace

#if defined(__x86_64__)

bool HostAnswers()
{
    // Without the handle's descriptor nothing the callers ask of the host could be matched to the files
    // they hold, so a Wine that does not lend it counts as one that cannot be asked.
    using THostVersion = void(CDECL*)(const char**, const char**);
    static const bool Answers = [] {
        const auto Version = WineFunction<THostVersion>("wine_get_host_version");
        const char* System = nullptr;
        const char* Release = nullptr;
        if (Version)
            Version(&System, &Release);
        return System && std::string_view(System) == "Linux" &&
               WineFunction<THandleToFd>("wine_server_handle_to_fd") != nullptr;
    }();
    return Answers;
}

long long HostCall(long long Number, long long A, long long B, long long C, long long D, long long E)
{
    long long Result;
    register long long R10 asm("r10") = D;
    register long long R8 asm("r8") = E;
    asm volatile("syscall"
                 : "=a"(Result)
                 : "a"(Number), "D"(A), "S"(B), "d"(C), "r"(R10), "r"(R8)
                 : "rcx", "r11", "memory");
    return Result;
}

THostFd::THostFd(THostFd&& Other) noexcept : FFd(std::exchange(Other.FFd, -1)) {}

THostFd& THostFd::operator=(THostFd&& Other) noexcept
{
    std::swap(FFd, Other.FFd);
    return *this;
}

THostFd::~THostFd()
{
    if (FFd >= 0)
        HostCall(SysClose, FFd);
}

int THostFd::Release()
{
    return std::exchange(FFd, -1);
}

THostFd HostFdOf(void* Handle)
{
    static const auto ToFd = WineFunction<THandleToFd>("wine_server_handle_to_fd");
    int Fd = -1;
    unsigned int Options = 0;
    if (!ToFd || ToFd(Handle, 0, &Fd, &Options) < 0)
        return THostFd();
    return THostFd(Fd);
}

namespace {

// The host's stat record: its size and where the fields read here lie in it.
constexpr size_t StatSize = 144;
constexpr size_t StatDevice = 0, StatInode = 8, StatMode = 24, StatOwner = 28, StatGroup = 32;

THostFile ReadStat(const unsigned char* Raw)
{
    THostFile Out;
    std::memcpy(&Out.Device, Raw + StatDevice, 8);
    std::memcpy(&Out.Inode, Raw + StatInode, 8);
    std::memcpy(&Out.Mode, Raw + StatMode, 4);
    std::memcpy(&Out.Owner, Raw + StatOwner, 4);
    std::memcpy(&Out.Group, Raw + StatGroup, 4);
    return Out;
}

} // namespace

bool HostFileOf(int Fd, THostFile& File)
{
    alignas(8) unsigned char Raw[StatSize] = {};
    if (HostCall(SysFstat, Fd, reinterpret_cast<long long>(Raw)) != 0)
        return false;
    File = ReadStat(Raw);
    return true;
}

long long HostFileAt(const char* Path, THostFile& File)
{
    alignas(8) unsigned char Raw[StatSize] = {};
    const long long Result =
        HostCall(SysStat, reinterpret_cast<long long>(Path), reinterpret_cast<long long>(Raw));
    if (Result == 0)
        File = ReadStat(Raw);
    return Result;
}

#else

// The raw call is written for x86_64 only: elsewhere the host is never asked.
bool HostAnswers()
{
    return false;
}

#endif
