// The step of a suggested limit: the first of 1, 2, 5 times a power of ten at least 1.5 times the
// drive's other values and below its smallest jump; else the largest step between the two; else
// none.
#include "tools/host/suggest.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(Suggest, ALimitIsTheStepPastTheDrivesValuesAndBelowItsJump) {
    constexpr double kNone = std::numeric_limits<double>::infinity();
    struct Case {
        double largest, jump, unit, step;
    };
    const Case cases[] = {
        {0.0, kNone, 1.0, 1.0},        // no other motion: the first step
        {0.0, kNone, 0.1, 0.1},
        {30.0, 4200.0, 1.0, 50.0},     // 45 wanted
        {100.0, kNone, 1.0, 200.0},    // 150 wanted; a jump that is no number bounds nothing
        {200.0 / 3.0, kNone, 1.0, 100.0},  // 100 wanted exactly: at least it
        {0.204, kNone, 0.1, 0.5},
        {1489.0, 4500.0, 1.0, 2000.0},  // 5000 is not below the jump: the largest step between
        {1.5, 3.5, 0.1, 2.0},
        {3950.0, 4050.0, 1.0, 0.0},     // no step between
        {2000.0, 4500.0, 1.0, 0.0},     // 2000 itself is not above the drive's values
        {0.0, 0.05, 0.1, 0.0},          // a jump below the first step
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::LimitStep(c.largest, c.jump, c.unit), c.step)
            << c.largest << " " << c.jump << " " << c.unit;
    }
}

}  // namespace
