// Counts heap allocations made through the global operator new while a scope is counting. The
// test executable that links this replaces the global allocation functions.
#pragma once

#include <cstddef>

namespace fake {

class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    // Allocations since construction.
    std::size_t Count() const;

private:
    std::size_t start_;
};

}  // namespace fake
