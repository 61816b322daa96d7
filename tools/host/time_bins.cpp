#include "tools/host/time_bins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host {

std::string Micros(int64_t ns) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f us", static_cast<double>(ns) / 1000.0);
    return text;
}

int64_t TimeBins::Tenths(int64_t ns) {
    const int64_t tenths = ns / 100, rest = ns % 100;
    if (rest != 50) return rest < 50 ? tenths : tenths + 1;
    // Halfway in decimal: the double that ns / 1000 gives lies above it, below it or on it, and
    // printf rounds that double, to even when it lies on it. The remainder of the division is
    // exact.
    const double quotient = static_cast<double>(ns) / 1000.0;
    const double beyond = std::fma(quotient, 1000.0, -static_cast<double>(ns));
    if (beyond != 0.0) return beyond > 0.0 ? tenths + 1 : tenths;
    return tenths % 2 == 0 ? tenths : tenths + 1;
}

void TimeBins::Add(int64_t ns) {
    if (bins_.empty()) bins_.assign(static_cast<std::size_t>(kTop / 100 + 1), 0);
    if (count_ == 0 || ns < least_) least_ = ns;
    if (count_ == 0 || ns > largest_) largest_ = ns;
    ++count_;
    if (ns < 0) {
        ++below_;
    } else if (ns <= kTop) {
        ++bins_[static_cast<std::size_t>(Tenths(ns))];
    }
}

std::string TimeBins::Percentile(double p) const {
    if (count_ == 0) return Micros(0);
    const double rank = std::ceil(p / 100.0 * static_cast<double>(count_));
    // The value's place among them all, sorted, from 0.
    const uint64_t index = std::min<uint64_t>(rank < 1.0 ? 0 : static_cast<uint64_t>(rank) - 1, count_ - 1);
    if (index == 0) return Micros(least_);
    if (index == count_ - 1) return Micros(largest_);
    if (index < below_) return "below " + Micros(0);
    uint64_t seen = below_;
    for (std::size_t bin = 0; bin < bins_.size(); ++bin) {
        seen += bins_[bin];
        if (index < seen) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f us", static_cast<double>(bin) / 10.0);
            return text;
        }
    }
    return "over " + Micros(kTop);
}

}  // namespace host
