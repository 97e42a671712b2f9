/*
 * Wraps kernel handles so that waits give one uniform result and the handle is closed with its
 * owner. The waiting methods pass the system's answer through MapWaitResult, and the mutex builds
 * its Acquire on them. The critical section stands apart: it turns reference counting into
 * entering and leaving, which lets a TInterfaceRef act as a scoped lock.
 */
#include "util/SyncObjects.h"

TJclWaitResult MapWaitResult(DWORD WaitResult)
{
    switch (WaitResult) {
    case WAIT_OBJECT_0:
        return TJclWaitResult::wrSignaled;
    case WAIT_ABANDONED:
        return TJclWaitResult::wrAbandoned;
    case WAIT_IO_COMPLETION:
        return TJclWaitResult::wrIoCompletion;
    case WAIT_TIMEOUT:
        return TJclWaitResult::wrTimeout;
    // WAIT_FAILED ends up here.
    default:
        return TJclWaitResult::wrError;
    }
}

std::unique_ptr<TJclDispatcherObject> TJclDispatcherObject::Attach(HANDLE AHandle)
{
    std::unique_ptr<TJclDispatcherObject> object(new TJclDispatcherObject);
    object->FExisted = true;
    object->FHandle = AHandle;
    return object;
}

TJclDispatcherObject::~TJclDispatcherObject()
{
    if (FHandle)
        CloseHandle(FHandle);
}

TJclWaitResult TJclDispatcherObject::WaitFor(DWORD TimeOut)
{
    return MapWaitResult(WaitForSingleObject(FHandle, TimeOut));
}

TJclWaitResult TJclDispatcherObject::WaitAlertable(DWORD TimeOut)
{
    return MapWaitResult(WaitForSingleObjectEx(FHandle, TimeOut, TRUE));
}

TJclWaitResult TJclDispatcherObject::SignalAndWait(const TJclDispatcherObject& Obj, DWORD TimeOut,
                                                   bool Alertable)
{
    // The first handle is the one signalled, the second the one waited on: Obj is released and
    // this object awaited.
    return MapWaitResult(SignalObjectAndWait(Obj.FHandle, FHandle, TimeOut, Alertable ? TRUE : FALSE));
}

TJclMutex::TJclMutex(LPSECURITY_ATTRIBUTES SecAttr, bool InitialOwner, const String& Name)
{
    FName = Name;
    FHandle = ::CreateMutexW(SecAttr, InitialOwner ? TRUE : FALSE, Name.empty() ? nullptr : Name.c_str());
    if (!FHandle)
        throw EJclMutexError(L"Failed to create mutex");
    // Read before any other call can replace the code. When the mutex existed already, the system
    // ignores InitialOwner, and the caller still has to acquire it.
    FExisted = GetLastError() == ERROR_ALREADY_EXISTS;
}

std::unique_ptr<TJclMutex> TJclMutex::Open(DWORD Access, bool Inheritable, const String& Name)
{
    std::unique_ptr<TJclMutex> mutex(new TJclMutex);
    mutex->FName = Name;
    mutex->FExisted = true;
    mutex->FHandle = ::OpenMutexW(Access, Inheritable ? TRUE : FALSE, Name.c_str());
    // The exception destroys the half-made object, whose null handle the destructor leaves alone.
    if (!mutex->FHandle)
        throw EJclMutexError(L"Failed to open mutex");
    return mutex;
}

bool TJclMutex::Acquire(DWORD TimeOut)
{
    TJclWaitResult result = WaitFor(TimeOut);
    return result == TJclWaitResult::wrSignaled || result == TJclWaitResult::wrAbandoned;
}

bool TJclMutex::Release()
{
    return ReleaseMutex(FHandle) != FALSE;
}

HRESULT STDMETHODCALLTYPE TJclIntfCriticalSection::QueryInterface(REFIID Iid, void** Obj)
{
    if (!Obj)
        return E_POINTER;
    if (IsEqualIID(Iid, IID_IUnknown)) {
        *Obj = static_cast<IUnknown*>(this);
        // A successful query hands out a reference and so enters the critical section; the caller
        // has to release it to leave.
        _AddRef();
        return S_OK;
    }
    *Obj = nullptr;
    return E_NOINTERFACE;
}

ULONG TJclIntfCriticalSection::_AddRef()
{
    FCriticalSection.Enter();
    // The result is no count, so nothing can be read from it.
    return 0;
}

ULONG TJclIntfCriticalSection::_Release()
{
    FCriticalSection.Leave();
    return 0;
}
