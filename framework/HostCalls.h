// HostCalls: calling the Linux host directly where the program runs under Wine on Linux: the raw call,
// the host's descriptor of a Windows handle, and what the host says a file is. Stands on Wine's ntdll
// exports; serves the archiver's file helpers and the skin's file opener where Wine's answers fall short.
#pragma once

#include <cstdint>

// Whether the host can be called: Wine on Linux that lends the host's descriptor of a handle, on x86_64
// (the only machine the raw call is written for). Asked once.
bool HostAnswers();

#if defined(__x86_64__)

// The host's system call Number with up to five arguments; its result, a negative error code on failure.
long long HostCall(long long Number, long long A = 0, long long B = 0, long long C = 0, long long D = 0,
                   long long E = 0);

// The host's call numbers, flags, error codes and file kinds these callers use.
constexpr long long SysClose = 3, SysStat = 4, SysFstat = 5, SysReadlink = 89, SysChmod = 90, SysChown = 92,
                    SysSetxattr = 188, SysGetxattr = 191, SysListxattr = 194, SysGetdents64 = 217,
                    SysOpenat = 257, SysReadlinkat = 267;
constexpr long long AtFdCwd = -100;
constexpr long long OpenPath = 010000000, OpenNoFollow = 0400000, OpenDirectory = 0200000,
                    OpenCloseOnExec = 02000000;
constexpr long long ErrorNoEntry = -2, ErrorInterrupted = -4, ErrorNotSupported = -95;
constexpr uint32_t ModeType = 0170000, ModeFolder = 0040000, ModeLink = 0120000, ModeFile = 0100000,
                   ModePermissions = 07777;
// A path the host resolves follows at most this many links.
constexpr int HostMostLinks = 40;

// A host file descriptor, closed when it goes.
class THostFd {
public:
    explicit THostFd(long long Fd = -1) : FFd(int(Fd < 0 ? -1 : Fd)) {}
    THostFd(THostFd&& Other) noexcept;
    THostFd& operator=(THostFd&& Other) noexcept;
    THostFd(const THostFd&) = delete;
    THostFd& operator=(const THostFd&) = delete;
    ~THostFd();
    bool Valid() const { return FFd >= 0; }
    int Get() const { return FFd; }
    int Release();

private:
    int FFd;
};

// The host's descriptor of what a Windows handle holds (Wine's own, duplicated for us); invalid when Wine
// does not lend it.
THostFd HostFdOf(void* Handle);

// What the host says a file is: its device and inode (together one file of the machine, whatever the file
// system), its kind and permissions, its owner and group.
struct THostFile {
    uint64_t Device = 0, Inode = 0;
    uint32_t Mode = 0, Owner = 0, Group = 0;
    bool operator==(const THostFile& Other) const { return Device == Other.Device && Inode == Other.Inode; }
};

// The file open as the descriptor Fd; false when the host does not say.
bool HostFileOf(int Fd, THostFile& File);
// The file at the host's Path, links followed; 0, or the host's negative error code when there is none.
long long HostFileAt(const char* Path, THostFile& File);

#endif
