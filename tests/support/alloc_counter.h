// Counts heap allocations made through the global operator new since a counter was made. The
// executable that links alloc_counter.cpp replaces the global allocation functions.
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

}  // namespace fake
