// Replaces the program's global operator new and delete in test programs: allocations go to malloc as
// before and are counted for THeapPeak (HeapPeak.h); while a TFreedFillScope lives, deletes are filled and
// held back (see FreedFill.h). The held blocks are bounded in number and bytes, oldest given back first,
// and all given back when the last scope ends.

#include "framework/testing/FreedFill.h"
#include "framework/testing/HeapPeak.h"

#include <windows.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t MaxHeldBlocks = 1u << 16;
constexpr size_t MaxHeldBytes = size_t(256) << 20;

// Plain storage only: the ring is used from inside operator delete, so it must not allocate.
struct THeld {
    SRWLOCK Lock = SRWLOCK_INIT;
    int Scopes = 0;
    void* Blocks[MaxHeldBlocks];
    size_t Sizes[MaxHeldBlocks];
    size_t First = 0;
    size_t Count = 0;
    size_t Bytes = 0;
};

THeld& Held()
{
    static THeld* held = [] {
        void* p = std::malloc(sizeof(THeld));
        return new (p) THeld();
    }();
    return *held;
}

void ReleaseOldest(THeld& h)
{
    std::free(h.Blocks[h.First]);
    h.Bytes -= h.Sizes[h.First];
    h.First = (h.First + 1) % MaxHeldBlocks;
    --h.Count;
}

// Bytes live through operator new, and the most since the last THeapPeak mark. A block held back by the
// freed fill counts as given back: the code under test let it go.
std::atomic<size_t> LiveBytes{0};
std::atomic<size_t> PeakBytes{0};

void CountNew(void* Raw)
{
    const size_t size = _msize(Raw);
    const size_t now = LiveBytes.fetch_add(size, std::memory_order_relaxed) + size;
    size_t peak = PeakBytes.load(std::memory_order_relaxed);
    while (now > peak && !PeakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

} // namespace

THeapPeak::THeapPeak() : FBase(LiveBytes.load())
{
    PeakBytes.store(FBase);
}

size_t THeapPeak::Bytes() const
{
    const size_t peak = PeakBytes.load();
    return peak > FBase ? peak - FBase : 0;
}

TFreedFillScope::TFreedFillScope()
{
    THeld& h = Held();
    AcquireSRWLockExclusive(&h.Lock);
    ++h.Scopes;
    ReleaseSRWLockExclusive(&h.Lock);
}

TFreedFillScope::~TFreedFillScope()
{
    THeld& h = Held();
    AcquireSRWLockExclusive(&h.Lock);
    if (--h.Scopes == 0)
        while (h.Count)
            ReleaseOldest(h);
    ReleaseSRWLockExclusive(&h.Lock);
}

size_t FreedFillHeldBlocks()
{
    THeld& h = Held();
    AcquireSRWLockShared(&h.Lock);
    size_t n = h.Count;
    ReleaseSRWLockShared(&h.Lock);
    return n;
}

void* operator new(size_t Size)
{
    for (;;) {
        if (void* p = std::malloc(Size ? Size : 1)) {
            CountNew(p);
            return p;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

namespace {

// Frees the malloc block Raw, whose caller's part is Size bytes at P: filled and held back while a scope
// lives.
void FreeBlock(void* Raw, void* P, size_t Size)
{
    LiveBytes.fetch_sub(_msize(Raw), std::memory_order_relaxed);
    THeld& h = Held();
    AcquireSRWLockExclusive(&h.Lock);
    if (h.Scopes == 0) {
        ReleaseSRWLockExclusive(&h.Lock);
        std::free(Raw);
        return;
    }
    std::memset(P, FreedFillByte, Size);
    while (h.Count && (h.Count == MaxHeldBlocks || h.Bytes + Size > MaxHeldBytes))
        ReleaseOldest(h);
    size_t slot = (h.First + h.Count) % MaxHeldBlocks;
    h.Blocks[slot] = Raw;
    h.Sizes[slot] = Size;
    h.Bytes += Size;
    ++h.Count;
    ReleaseSRWLockExclusive(&h.Lock);
}

// An over-aligned block keeps its malloc block and its size in the two words before it.
struct TAlignedHead {
    void* Raw;
    size_t Size;
};

TAlignedHead& HeadOf(void* P)
{
    return static_cast<TAlignedHead*>(P)[-1];
}

} // namespace

void operator delete(void* P) noexcept
{
    if (P)
        FreeBlock(P, P, _msize(P));
}

void operator delete(void* P, size_t) noexcept
{
    ::operator delete(P);
}

// Over-aligned blocks (the tree's node records) come from malloc too, so that they are filled and held
// back the same way.
void* operator new(size_t Size, std::align_val_t Alignment)
{
    size_t align = std::max(size_t(Alignment), alignof(TAlignedHead));
    for (;;) {
        if (void* raw = std::malloc(Size + align + sizeof(TAlignedHead))) {
            uintptr_t at = (uintptr_t(raw) + sizeof(TAlignedHead) + align - 1) & ~uintptr_t(align - 1);
            void* p = reinterpret_cast<void*>(at);
            HeadOf(p) = {raw, Size};
            CountNew(raw);
            return p;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

void operator delete(void* P, std::align_val_t) noexcept
{
    if (P)
        FreeBlock(HeadOf(P).Raw, P, HeadOf(P).Size);
}

void operator delete(void* P, size_t, std::align_val_t Alignment) noexcept
{
    ::operator delete(P, Alignment);
}
