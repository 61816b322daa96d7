// The replaced global allocation functions. Every form of operator new counts, the nothrow and
// aligned ones too, so that no allocation on a measured path goes unseen. A plug-in file loaded
// at run time binds its operator new to the executable's, so its allocations count as well.
#include "support/alloc_counter.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#ifdef _WIN32
#include <malloc.h>
#endif

namespace {

// Both totals cover all threads and only ever grow. Relaxed increments are enough because no other
// data is published through them.
std::atomic<std::uint64_t> gAllocations{0};
std::atomic<std::uint64_t> gFrees{0};

// This thread's FailingAllocations: whether one lives, what it still grants, whether it refused.
thread_local bool tFailing = false;
// These are thread-local, so a failure set up on one thread leaves allocations on the others
// alone.
thread_local std::size_t tGranted = 0;
thread_local bool tRefused = false;
thread_local int tHostDepth = 0;

// Decides on one allocation and uses up one grant if it lets it through. With 2 granted, the first
// two pass and the third is refused, as is each later one while the guard lives, since tGranted
// stays at 0. Host allocations return early and use no grant.
bool Refuse() {
    if (!tFailing || tHostDepth > 0) return false;
    if (tGranted > 0) {
        --tGranted;
        return false;
    }
    tRefused = true;
    return true;
}

// A request for 0 bytes becomes 1, so that a null from malloc can only mean failure. The count
// goes up only after success, so refused or failed requests are not in it.
void* Allocate(std::size_t size) {
    if (Refuse()) throw std::bad_alloc();
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    if (Refuse()) throw std::bad_alloc();
    // Size 20 with alignment 16 gives (20 + 15) / 16 * 16 = 32 below; size 0 counts as 1 and gives
    // 16.
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
#ifdef _WIN32
    // The argument order differs between the two calls: size first here, alignment first in
    // aligned_alloc.
    void* p = _aligned_malloc(rounded, align);
#else
    void* p = std::aligned_alloc(align, rounded);
#endif
    if (p == nullptr) throw std::bad_alloc();
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return p;
}

// Deleting null is legal and has no allocation behind it, so counting it would make
// LiveAllocations() too low.
void Free(void* p) {
    if (p == nullptr) return;
    gFrees.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}

// Kept apart from Free() because memory from _aligned_malloc must go back through _aligned_free on
// Windows, never through free.
void FreeAligned(void* p) {
    if (p == nullptr) return;
    gFrees.fetch_add(1, std::memory_order_relaxed);
#ifdef _WIN32
    _aligned_free(p);
#else
    std::free(p);
#endif
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// The function is noexcept, so a std::bad_alloc that left it would end the process; it is turned
// into null here. The other nothrow forms do the same.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
// The forms that take an alignment pair with AllocateAligned(); sending one to Free() would
// mismatch the allocator on Windows.
void operator delete(void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { FreeAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { FreeAligned(p); }

namespace fake {

// Only a snapshot is taken and nothing is reset, so several counters can overlap. If the total was
// 100 here and is 103 later, Count() gives 3. Frees do not lower it, and other threads'
// allocations are included.
AllocationCount::AllocationCount() : start_(gAllocations.load()) {}
AllocationCount::~AllocationCount() = default;
std::size_t AllocationCount::Count() const {
    return static_cast<std::size_t>(gAllocations.load() - start_);
}

// The two totals are read one after the other, so the difference is exact only while no other
// thread allocates or frees.
std::uint64_t LiveAllocations() { return gAllocations.load() - gFrees.load(); }

// The state belongs to the thread, not to the object: use one at a time per thread, and destroy it
// on the thread that made it.
FailingAllocations::FailingAllocations(std::size_t granted) {
    tFailing = true;
    tGranted = granted;
    tRefused = false;
}
// The refusal flag is left as it is; the next constructor clears it.
FailingAllocations::~FailingAllocations() { tFailing = false; }
bool FailingAllocations::Refused() const { return tRefused; }

// A depth rather than a flag, so that when one callback runs inside another, the end of the inner
// one leaves the outer one still exempt.
HostAllocations::HostAllocations() { ++tHostDepth; }
HostAllocations::~HostAllocations() { --tHostDepth; }

}  // namespace fake
