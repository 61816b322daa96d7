// Float to integer, defined for every input. A bare cast of NaN, an infinity or a value outside
// the target's range is undefined behaviour, and these values come from the host.
#pragma once

#include <cstdint>
#include <limits>

namespace orrindale {

// Truncates toward zero; NaN gives 0, values beyond the range give the nearest end of it.
template <typename Int, typename Float>
constexpr Int TruncateSaturated(Float value) {
    // The range's ends as floats: the minimum (-2^(n-1)) is exact; the maximum rounds up to 2^(n-1).
    constexpr Float kMin = static_cast<Float>(std::numeric_limits<Int>::min());
    constexpr Float kLimit = -kMin;
    if (!(value == value)) return 0;
    if (value >= kLimit) return std::numeric_limits<Int>::max();
    if (value <= kMin) return std::numeric_limits<Int>::min();
    return static_cast<Int>(value);
}

}  // namespace orrindale
