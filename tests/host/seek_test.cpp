// Playing back and forth: what a person types, the frame that answers a request, and the way
// there from the frame being shown.
#include "tools/host/seek.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using host::SeekTarget;

// The host's clock at each frame, given whole.
class Clocks : public host::Timeline {
public:
    explicit Clocks(std::vector<double> clocks) : clocks_(std::move(clocks)) {}
    std::size_t Frames() const override { return clocks_.size(); }
    // Scans from frame 0, so of frames that share a clock the first is answered, and a clock that
    // runs back later cannot hide an earlier frame that reached the time. When no clock reaches it
    // the answer is Frames(), one past the last index. Over the clocks 0.5, 1, 1, 1.5, 2, a time
    // of 0.7 gives 1 and 30 gives 5.
    std::size_t FirstReaching(double seconds) const override {
        // The negated comparison steps over a clock that is no number; a plain less-than would
        // stop there as if the time had been reached.
        std::size_t k = 0;
        while (k < clocks_.size() && !(clocks_[k] >= seconds)) ++k;
        return k;
    }

private:
    // Indexed by frame; the values need not ascend.
    std::vector<double> clocks_;
};

TEST(Seek, TextNamesAFrameOrATime) {
    struct Case {
        const char* text;
        bool parsed;
        SeekTarget::Kind kind;
        std::size_t frame;
        double seconds;
        const char* shown;  // as messages name the target
    };
    // In the rows of refused text the fields after the flag are fillers: the loop leaves a case
    // before it would compare them.
    const Case cases[] = {
        {"1200", true, SeekTarget::Kind::Frame, 1200, 0.0, "1200"},
        {" 0 ", true, SeekTarget::Kind::Frame, 0, 0.0, "0"},
        {"20s", true, SeekTarget::Kind::Time, 0, 20.0, "20s"},
        {"20.5 s", true, SeekTarget::Kind::Time, 0, 20.5, "20.5s"},
        {".5s", true, SeekTarget::Kind::Time, 0, 0.5, "0.5s"},
        {"3600.25s", true, SeekTarget::Kind::Time, 0, 3600.25, "3600.25s"},
        {"", false, SeekTarget::Kind::Back, 0, 0.0, ""},
        {"s", false, SeekTarget::Kind::Back, 0, 0.0, ""},
        {"-3", false, SeekTarget::Kind::Back, 0, 0.0, ""},
        {"-3s", false, SeekTarget::Kind::Back, 0, 0.0, ""},
        {"1e3", false, SeekTarget::Kind::Back, 0, 0.0, ""},
        {"infs", false, SeekTarget::Kind::Back, 0, 0.0, ""},
        {"1.2.3s", false, SeekTarget::Kind::Back, 0, 0.0, ""},
        {"12 frames", false, SeekTarget::Kind::Back, 0, 0.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // New for each case, so nothing from an earlier parse can satisfy the checks. A frame is
        // expected to leave the seconds at 0, and a time to leave the frame at 0.
        SeekTarget target;
        ASSERT_EQ(host::ParseSeekTarget(c.text, target), c.parsed);
        if (!c.parsed) continue;
        EXPECT_EQ(target.kind, c.kind);
        EXPECT_EQ(target.frame, c.frame);
        // Exact equality holds because the times chosen, such as 20.5 and 3600.25, are exact in
        // binary.
        EXPECT_EQ(target.seconds, c.seconds);
        EXPECT_EQ(host::SeekTargetText(target), c.shown);
    }
    // A target built with no arguments is the step back, which the cases of the next test rely on.
    EXPECT_EQ(host::SeekTargetText(SeekTarget()), "back");
}

TEST(Seek, RequestResolvesToAFrameOfTheScenario) {
    // Five frames of 0.5 s with a pause (frame time 0) at frame 2: clocks 0.5, 1, 1, 1.5, 2.
    const Clocks clocks({0.5, 1.0, 1.0, 1.5, 2.0});
    auto frame = [](std::size_t k) {
        SeekTarget t;
        t.kind = SeekTarget::Kind::Frame;
        t.frame = k;
        return t;
    };
    auto time = [](double s) {
        SeekTarget t;
        t.kind = SeekTarget::Kind::Time;
        t.seconds = s;
        return t;
    };
    struct Case {
        const char* name;
        SeekTarget target;
        std::size_t current;
        std::size_t expected;
        bool past;  // past the end, answered with the last frame
    };
    // The last two rows bracket the allowance for rounding: with the last clock at 2, a time of
    // 2.01 is past the end, while 2 + 1e-9 still belongs to the last frame.
    const Case cases[] = {
        {"back", SeekTarget(), 3, 2, false},
        {"back from the first", SeekTarget(), 0, 0, false},
        {"a frame", frame(1), 4, 1, false},
        {"the last frame", frame(4), 0, 4, false},
        {"the frame after the last", frame(5), 0, 4, true},
        {"past the last", frame(99), 0, 4, true},
        {"a time reached by one frame", time(1.5), 0, 3, false},
        {"a time two frames share: the first", time(1.0), 4, 1, false},
        {"between two clocks: the later", time(0.7), 0, 1, false},
        {"before the first clock", time(0.0), 3, 0, false},
        {"the last clock", time(2.0), 0, 4, false},
        {"past the end: the last", time(30.0), 0, 4, true},
        {"just past the last clock", time(2.01), 0, 4, true},
        // The clock sums single-precision frame times: 0.1 summed thrice is not 0.3 exactly.
        {"a sum that falls short by a rounding", time(2.0 + 1e-9), 0, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host::ResolveSeek(c.target, c.current, clocks), c.expected);
        // Frames 4 and 5 both resolve to 4, so the frame alone cannot tell a request that was cut
        // to the end; this second answer does.
        EXPECT_EQ(host::PastTheEnd(c.target, clocks), c.past);
    }
    // A negative frame time at the end: the clock goes back, and a time that an earlier frame
    // reached is no time past the end.
    const Clocks back({1.0, 2.0, 3.0, 0.5});
    // 2.5 lies above the final clock of 0.5, but frame 2 reached 3.0. Comparing with the last
    // clock alone would wrongly call the time past the end.
    EXPECT_EQ(host::ResolveSeek(time(2.5), 0, back), 2u);
    EXPECT_FALSE(host::PastTheEnd(time(2.5), back));
    // No clock reaches 3.5, so the last frame by index answers, although its clock is only 0.5.
    EXPECT_EQ(host::ResolveSeek(time(3.5), 0, back), 3u);
    EXPECT_TRUE(host::PastTheEnd(time(3.5), back));
}

TEST(Seek, EarlierFramesArePlayedAgainFromTheFirstLaterOnesFromTheNext) {
    struct Case {
        std::size_t current, target;
        bool none, restart;
        std::size_t first;
    };
    const Case cases[] = {
        {100, 99, false, true, 0},     // one back: everything again
        {100, 0, false, true, 0},
        {100, 100, true, false, 0},    // where it stands: nothing to play
        {100, 101, false, false, 101}, // the next: no frame on the way
        {100, 500, false, false, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " to " + std::to_string(c.target));
        const host::SeekPlan plan = host::PlanSeek(c.current, c.target);
        EXPECT_EQ(plan.none, c.none);
        EXPECT_EQ(plan.restart, c.restart);
        EXPECT_EQ(plan.target, c.target);
        // With nothing to play the first frame has no meaning, and the 0 in that row is not
        // compared.
        if (!c.none) {
            EXPECT_EQ(plan.first, c.first);
        }
    }
}

TEST(Seek, ControlScriptIsRequestsInTurn) {
    // The blank after a comma is accepted, as before "back" here.
    const std::vector<host::Request> requests =
        host::ParseControlScript("goto 120, back,step,goto 2.5s,close");
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].kind, host::Request::Kind::Seek);
    EXPECT_EQ(requests[0].target.kind, SeekTarget::Kind::Frame);
    EXPECT_EQ(requests[0].target.frame, 120u);
    EXPECT_EQ(requests[1].kind, host::Request::Kind::Seek);
    EXPECT_EQ(requests[1].target.kind, SeekTarget::Kind::Back);
    EXPECT_EQ(requests[2].kind, host::Request::Kind::Next);
    EXPECT_EQ(requests[3].target.kind, SeekTarget::Kind::Time);
    EXPECT_EQ(requests[3].target.seconds, 2.5);
    EXPECT_EQ(requests[4].kind, host::Request::Kind::Close);

    for (const char* bad : {"", "goto", "goto -1", "back,,close", "rewind"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(host::ParseControlScript(bad), std::invalid_argument);
    }
    // Declared outside the try block and empty at first, so the comparison below also fails if
    // nothing is thrown.
    std::string message;
    try {
        host::ParseControlScript("step,rewind");
    } catch (const std::invalid_argument& e) {
        message = e.what();
    }
    // The valid "step" before it is not blamed: the message quotes the offending item alone. In
    // SECONDSs the last letter is the literal s that marks a time, as in 2.5s.
    EXPECT_EQ(message, "--control: 'rewind' is none of step, back, goto FRAME, goto SECONDSs, close");
}

}  // namespace
