// A replayed capture's times, counted in bins as they come: the percentiles print as those of
// the times themselves, sorted, print.
#include "tools/host/time_bins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// The nearest-rank percentile of the values, sorted whole, as the summary printed it before
// the bins.
std::string Sorted(std::vector<int64_t> values, double p) {
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(p / 100.0 * static_cast<double>(values.size()));
    const std::size_t index = rank < 1.0 ? 0 : static_cast<std::size_t>(rank) - 1;
    return host::Micros(values[std::min(index, values.size() - 1)]);
}

TEST(TimeBins, ABinHoldsTheTimesThatPrintAlike) {
    // Every time of the first 200 us, and every time halfway between two printed tenths up to
    // 20 ms, where printf rounds the double of ns / 1000 (to even when it is exact).
    std::vector<int64_t> times;
    for (int64_t ns = 0; ns <= 200000; ++ns) times.push_back(ns);
    for (int64_t ns = 50; ns <= host::TimeBins::kTop; ns += 100) times.push_back(ns);
    for (const int64_t ns : times) {
        char printed[32];
        std::snprintf(printed, sizeof printed, "%.1f", static_cast<double>(ns) / 1000.0);
        char binned[32];
        std::snprintf(binned, sizeof binned, "%.1f",
                      static_cast<double>(host::TimeBins::Tenths(ns)) / 10.0);
        ASSERT_STREQ(binned, printed) << ns;
    }
}

TEST(TimeBins, PercentilesPrintAsThoseOfTheSortedTimes) {
    std::mt19937_64 random(20);
    struct Case {
        const char* what;
        std::vector<int64_t> times;
    };
    std::vector<Case> cases;
    // A library that answers in microseconds, now and then in milliseconds.
    Case usual{"microseconds, a few milliseconds", {}};
    std::lognormal_distribution<double> micro(std::log(2000.0), 0.6);
    for (int i = 0; i < 20000; ++i) {
        usual.times.push_back(static_cast<int64_t>(micro(random)));
        if (i % 997 == 0) usual.times.push_back(1500000 + i);
    }
    cases.push_back(usual);
    // Times on the halves, where rounding to even decides.
    Case halves{"halfway times", {}};
    for (int64_t k = 0; k < 4000; ++k) halves.times.push_back(100 * k + 50);
    cases.push_back(halves);
    cases.push_back({"one time", {8150}});
    cases.push_back({"two times", {8149, 8151}});
    cases.push_back({"all alike", std::vector<int64_t>(777, 123456)});
    // Past the bins: the largest is exact, and so is the least below them.
    cases.push_back({"one past 20 ms", {1000, 2000, 3000, 25000000}});
    cases.push_back({"one below 0", {-7, 1000, 2000, 3000}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::TimeBins bins;
        for (const int64_t ns : c.times) bins.Add(ns);
        EXPECT_EQ(bins.Count(), c.times.size());
        for (const double p : {1.0, 50.0, 99.0, 100.0}) {
            EXPECT_EQ(bins.Percentile(p), Sorted(c.times, p)) << p;
        }
        EXPECT_EQ(bins.Max(), host::Micros(*std::max_element(c.times.begin(), c.times.end())));
    }
}

TEST(TimeBins, APercentileOutsideTheBinsSaysSo) {
    host::TimeBins bins;
    for (int i = 0; i < 10; ++i) bins.Add(30000000 + i);  // every send past 20 ms
    EXPECT_EQ(bins.Percentile(50.0), "over 20000.0 us");
    EXPECT_EQ(bins.Max(), "30000.0 us");
    host::TimeBins negative;
    for (int i = 0; i < 10; ++i) negative.Add(-100 - i);
    EXPECT_EQ(negative.Percentile(50.0), "below 0.0 us");
}

}  // namespace
