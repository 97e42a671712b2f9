/*
 * Keeps a linked list of mapped views, one per name, each with its mapping handle and a count of
 * opens. Opening looks in the list first, then asks the system for an existing mapping and creates
 * one last; releasing finds the entry by its address. Both hold the list's lock through a
 * TInterfaceRef while they work on the list. The lock is made on first use and deleted by
 * FinalizeSharedMemory.
 */
#include "util/SharedMemory.h"

#include <atomic>

#include "util/SysInfo.h"

namespace {

struct TMMFHandleListItem {
    TMMFHandleListItem* Next = nullptr;
    void* Memory = nullptr;
    HANDLE Handle = nullptr;
    String Name;
    int32_t References = 0;
};

TMMFHandleListItem* SharedMemoryList = nullptr;
std::atomic<TJclIntfCriticalSection*> listLock{nullptr};
std::atomic<bool> finalized{false};

String Quoted(const String& Name)
{
    return L"\"" + Name + L"\"";
}

// Names of kernel objects are case-sensitive, so the list compares them the same way: a view found under
// another spelling would be a different object from the one the caller named.
TMMFHandleListItem* FindByName(const String& Name)
{
    for (TMMFHandleListItem* item = SharedMemoryList; item; item = item->Next)
        if (item->Name == Name)
            return item;
    return nullptr;
}

} // namespace

TInterfaceRef LockSharedMemoryList()
{
    if (finalized)
        return TInterfaceRef();
    TJclIntfCriticalSection* lock = listLock.load();
    if (!lock) {
        auto* made = new TJclIntfCriticalSection;
        TJclIntfCriticalSection* expected = nullptr;
        // Two threads may each have made a lock. The exchange lets in only the first; the other
        // thread finds the winner in expected.
        if (listLock.compare_exchange_strong(expected, made)) {
            lock = made;
        } else {
            delete made; // another thread installed its lock first
            lock = expected;
        }
    }
    return TInterfaceRef(lock);
}

uint32_t OpenSharedMemory(void*& Memory, const String& Name, uint32_t Size, uint32_t DesiredAccess)
{
    Memory = nullptr;
    TVersionFacts version = SystemFacts().VersionFacts();
    if (version.MajorVersion < 5 && (Name.empty() || Name.find(L'\\') != String::npos))
        throw ESharedMemError(L"Invalid MMF name " + Quoted(Name));

    TInterfaceRef lock = LockSharedMemoryList();
    if (TMMFHandleListItem* item = FindByName(Name)) {
        // The first open's view is shared as it is: Size and DesiredAccess of this call play no
        // part.
        ++item->References;
        Memory = item->Memory;
        return ERROR_ALREADY_EXISTS;
    }

    uint32_t result = 0;
    HANDLE handle = OpenFileMappingW(DesiredAccess, FALSE, Name.c_str());
    if (handle) {
        result = ERROR_ALREADY_EXISTS;
    } else {
        // Only creating needs a size; for an existing block, 0 maps the whole of it.
        if (Size == 0)
            throw ESharedMemError(L"The MMF named " + Quoted(Name) + L" cannot be created empty");
        DWORD protect = version.PlatformId == PlatformWin32Windows && DesiredAccess == FILE_MAP_COPY
                            ? PAGE_WRITECOPY
                            : PAGE_READWRITE;
        handle = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, protect, 0, Size, Name.c_str());
        // Another process may have created the block since the open attempt. The call then returns
        // a handle to that block and reports it through this code.
        if (GetLastError() == ERROR_ALREADY_EXISTS)
            result = ERROR_ALREADY_EXISTS;
        else if (!handle)
            RaiseLastOSError();
    }

    void* view = MapViewOfFile(handle, DesiredAccess, 0, 0, Size);
    if (!view) {
        // Saved first, because CloseHandle may replace the thread's error code.
        DWORD error = GetLastError();
        CloseHandle(handle);
        RaiseLastOSError(error);
    }
    Memory = view;
    auto* item = new TMMFHandleListItem;
    item->Next = SharedMemoryList;
    item->Memory = view;
    item->Handle = handle;
    item->Name = Name;
    item->References = 1;
    SharedMemoryList = item;
    return result;
}

bool ReleaseSharedMemory(void*& Memory)
{
    if (!Memory)
        return true;
    TInterfaceRef lock = LockSharedMemoryList();
    // Points at the pointer that leads to the current item, so the head and later items are
    // unlinked the same way.
    TMMFHandleListItem** link = &SharedMemoryList;
    for (TMMFHandleListItem* item = SharedMemoryList; item; link = &item->Next, item = item->Next) {
        if (item->Memory != Memory)
            continue;
        // With two opens the first release only lowers the count to 1; the second takes the view
        // down.
        if (item->References < 2) {
            UnmapViewOfFile(item->Memory);
            CloseHandle(item->Handle);
            *link = item->Next;
            delete item;
        } else {
            --item->References;
        }
        Memory = nullptr;
        return true;
    }
    return false;
}

bool CloseSharedMemory(void*& Memory)
{
    return ReleaseSharedMemory(Memory);
}

void ReleaseModuleHandle(HMODULE& Module)
{
    if (Module) {
        FreeLibrary(Module);
        Module = nullptr;
    }
}

void InitSharedMemory()
{
    finalized = false;
}

void FinalizeSharedMemory()
{
    // Raised before the lock goes, so that a later LockSharedMemoryList returns an empty reference
    // instead of making a new lock.
    finalized = true;
    delete listLock.exchange(nullptr);
}
