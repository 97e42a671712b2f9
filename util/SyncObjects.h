#pragma once
// Thin owners of waitable kernel objects with a uniform wait result, the named mutex, and a critical
// section that is held for as long as an interface reference to it is.

#include <windows.h>

#include <unknwn.h>

#include <memory>

#include "framework/Component.h"
#include "framework/Thread.h"
#include "util/UtilErrors.h"

// Scoped: the framework's own wait result uses the same value names.
enum class TJclWaitResult { wrAbandoned, wrError, wrIoCompletion, wrSignaled, wrTimeout };

constexpr DWORD InfiniteTimeout = INFINITE;

// Maps the answer of the wait functions onto TJclWaitResult.
TJclWaitResult MapWaitResult(DWORD WaitResult);

// Owns one kernel object handle and closes it when it goes. Waits never raise: a failed wait is wrError.
class TJclDispatcherObject : public TObject {
public:
    // Wraps a handle opened elsewhere; the wrapper owns it from now on.
    static std::unique_ptr<TJclDispatcherObject> Attach(HANDLE AHandle);
    ~TJclDispatcherObject() override;
    TJclDispatcherObject(const TJclDispatcherObject&) = delete;
    TJclDispatcherObject& operator=(const TJclDispatcherObject&) = delete;

    TJclWaitResult WaitFor(DWORD TimeOut);
    TJclWaitResult WaitForever() { return WaitFor(InfiniteTimeout); }
    TJclWaitResult WaitAlertable(DWORD TimeOut);
    // Signals Obj and waits on this object in one step.
    TJclWaitResult SignalAndWait(const TJclDispatcherObject& Obj, DWORD TimeOut, bool Alertable);

    // True when the object existed before this wrapper opened or created it.
    bool Existed() const { return FExisted; }
    HANDLE Handle() const { return FHandle; }
    const String& Name() const { return FName; }

protected:
    TJclDispatcherObject() = default;
    bool FExisted = false;
    HANDLE FHandle = nullptr;
    String FName;
};

ZV_DECLARE_EXCEPTION(EJclMutexError, EJclWin32Error)

class TJclMutex : public TJclDispatcherObject {
public:
    // Creates the named mutex or opens it when it exists (Existed() tells which). Raises EJclMutexError.
    TJclMutex(LPSECURITY_ATTRIBUTES SecAttr, bool InitialOwner, const String& Name);
    // Opens an existing mutex; raises EJclMutexError when there is none or access is refused.
    static std::unique_ptr<TJclMutex> Open(DWORD Access, bool Inheritable, const String& Name);

    // True when the calling thread now owns the mutex, also when its previous owner ended without
    // releasing it (the ownership passes on all the same and must be released).
    bool Acquire(DWORD TimeOut = InfiniteTimeout);
    bool Release();

private:
    TJclMutex() = default;
};

// A critical section that is entered by _AddRef and left by _Release: holding a reference (see
// TInterfaceRef) holds the lock. The counts do not govern the object's lifetime.
class TJclIntfCriticalSection : public TObject, public IUnknown {
public:
    TJclIntfCriticalSection() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Obj) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return _AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return _Release(); }
    ULONG _AddRef();
    ULONG _Release();

private:
    TCriticalSection FCriticalSection;
};

// An interface reference: AddRef when taken, Release when it goes or is cleared.
class TInterfaceRef {
public:
    TInterfaceRef() = default;
    explicit TInterfaceRef(IUnknown* Intf) : FIntf(Intf)
    {
        if (FIntf)
            FIntf->AddRef();
    }
    TInterfaceRef(TInterfaceRef&& Other) noexcept : FIntf(Other.FIntf) { Other.FIntf = nullptr; }
    TInterfaceRef& operator=(TInterfaceRef&& Other) noexcept
    {
        if (this != &Other) {
            Clear();
            FIntf = Other.FIntf;
            Other.FIntf = nullptr;
        }
        return *this;
    }
    TInterfaceRef(const TInterfaceRef&) = delete;
    TInterfaceRef& operator=(const TInterfaceRef&) = delete;
    ~TInterfaceRef() { Clear(); }
    void Clear()
    {
        if (FIntf)
            FIntf->Release();
        FIntf = nullptr;
    }
    explicit operator bool() const { return FIntf != nullptr; }

private:
    IUnknown* FIntf = nullptr;
};
