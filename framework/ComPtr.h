#pragma once
// TComPtr, the owning reference to a COM interface that every unit talking to COM objects holds them in:
// it releases on destruction and reset, and copies add a reference.

#include <utility>

template <class T> class TComPtr {
public:
    TComPtr() = default;
    // Takes one reference of P (adds one when AddRef is set, for a pointer the caller keeps).
    explicit TComPtr(T* P, bool AddRef = false) : FPtr(P)
    {
        if (FPtr && AddRef)
            FPtr->AddRef();
    }
    ~TComPtr() { Reset(); }
    TComPtr(const TComPtr& Other) : FPtr(Other.FPtr)
    {
        if (FPtr)
            FPtr->AddRef();
    }
    TComPtr(TComPtr&& Other) noexcept : FPtr(std::exchange(Other.FPtr, nullptr)) {}
    TComPtr& operator=(TComPtr Other) noexcept
    {
        std::swap(FPtr, Other.FPtr);
        return *this;
    }
    T* operator->() const { return FPtr; }
    T* Get() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    // The address to receive a new reference; what was held is released first.
    T** Out()
    {
        Reset();
        return &FPtr;
    }
    void Reset()
    {
        if (FPtr)
            std::exchange(FPtr, nullptr)->Release();
    }
    // Gives up the reference to the caller.
    T* Detach() { return std::exchange(FPtr, nullptr); }

private:
    T* FPtr = nullptr;
};
