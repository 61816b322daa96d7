// Heap allocations made through the global operator new, in this process, since it started. The
// benchmark binary replaces the global allocation functions (alloc_count.cpp); the plug-in file,
// loaded at run time, binds its operator new to the executable's, so its allocations count too.
#pragma once

#include <cstdint>

namespace bench {

std::uint64_t Allocations();

}  // namespace bench
