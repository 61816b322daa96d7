// Counts heap allocations made through the global operator new since a counter was made, and
// makes them fail where a test asks. The executable that links alloc_counter.cpp replaces the
// global allocation functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fake {

class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    // Allocations since construction.
    std::size_t Count() const;

private:
    std::uint64_t start_;
};

// The allocations made and not yet freed, on every thread.
std::uint64_t LiveAllocations();

// While one lives, the allocations of the thread that made it fail once `granted` more have
// been made: operator new throws std::bad_alloc and its nothrow forms answer null. What the
// fake host allocates for itself (HostAllocations) is never refused.
class FailingAllocations {
public:
    explicit FailingAllocations(std::size_t granted = 0);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
    // Whether an allocation has been refused.
    bool Refused() const;
};

// Held by the fake host's callbacks: a host's own memory is no part of the component's.
class HostAllocations {
public:
    HostAllocations();
    ~HostAllocations();
    HostAllocations(const HostAllocations&) = delete;
    HostAllocations& operator=(const HostAllocations&) = delete;
};

}  // namespace fake
