// Times in nanoseconds, as a replayed capture's summary gives them: "8.1 us", and the
// nearest-rank percentiles of a drive's worth of them, counted in fixed bins as they come.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// "12.3 us", as the summary prints a time in nanoseconds.
std::string Micros(int64_t ns);

// Nanoseconds counted in bins of a tenth of a microsecond up to 20 ms, each bin holding the
// values that Micros prints alike, with the exact least and largest value. A nearest-rank
// percentile within the bins prints as that of the values themselves, sorted, prints; one
// outside them says so ("over 20000.0 us").
class TimeBins {
public:
    static constexpr int64_t kTop = 20000000;  // ns: 20 ms

    void Add(int64_t ns);
    uint64_t Count() const { return count_; }
    // The nearest-rank percentile (0 < p <= 100) as the summary prints it: "8.1 us".
    std::string Percentile(double p) const;
    std::string Max() const { return Micros(largest_); }

    // The bin of ns (0 to kTop): the tenths of a microsecond that Micros prints of it.
    static int64_t Tenths(int64_t ns);

private:
    std::vector<uint64_t> bins_;  // made with the first value
    uint64_t below_ = 0, count_ = 0;
    int64_t least_ = 0, largest_ = 0;
};

}  // namespace host
