/*
 * Turns a run's jolt counts into settings keys, each with a line of reasons, and words the verdict
 * on a second run made with them. Suggest sets the two truth keys itself and leaves the limits to
 * SuggestLimit, which takes its number from LimitStep. ExcusedFrames walks the first run's
 * spikes.csv and the scenario side by side to tell which frames may differ between the runs. Both
 * walks go forward only, so its frames must be asked for in increasing order.
 */
#include "tools/host/suggest.h"

#include <cmath>
#include <cstdlib>

#include "tools/host/spike_cause.h"
#include "tools/host/summary.h"
#include "tools/motion-recorder/recording.h"

namespace host {
namespace {

// Exactly 1 takes the singular; 0 takes the plural, as in "0 jolts".
std::string Counted(long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A limit's text as the suggested file writes it.
std::string StepText(double step) { return Number("%.15g", step); }

// The limit of one kind: the key's line, or the line that says why there is none.
void SuggestLimit(const Jolts& j, int kind, Suggestion& s) {
    // The kind is also the index into the arrays of Jolts: 0 for rates, 1 for accelerations.
    const bool rate = kind == 0;
    const long jumps = j.jumpFrames[kind];
    if (jumps == 0) return;
    const char* key = rate ? "rate_limit" : "acceleration_limit";
    const char* unit = rate ? " deg/s" : " g";
    // The limits count g; the records m/s^2.
    const double scale = rate ? 1.0 : kStandardGravity;
    const double largest = j.largest[kind] / scale;
    const double jump = j.smallestJump[kind] / scale;
    const char* digits = rate ? "%.0f" : "%.2f";
    std::string what = Counted(jumps, rate ? "frame whose rates jump" : "frame whose accelerations jump",
                               rate ? "frames whose rates jump" : "frames whose accelerations jump");
    // These wraps are named here because unwrapping alone leaves them past the cap, so the rate
    // limit has to deal with them.
    if (rate && j.wrapsPastCaps != 0) {
        what += ", " + Counted(j.wrapsPastCaps, "angle wrap", "angle wraps") +
                " still past 4000 deg/s unwrapped among them";
    }
    std::string facts = "; the drive's other " + std::string(rate ? "rates" : "accelerations") +
                        " reach " + Number(digits, largest) + unit;
    // An infinite smallest jump means that no jump had a finite size, so there is no number to
    // print.
    if (std::isfinite(jump)) facts += ", its smallest jump " + Number(digits, jump) + unit;
    const double step = LimitStep(largest, jump, rate ? 1.0 : 0.1);
    if (step == 0.0) {
        // Pads the key so that "for" starts in one column: "rate_limit" has 10 letters and gets 5
        // spaces, while "acceleration_limit" is longer than the column and gets 1.
        const std::size_t pad = std::string(key).size() < 15 ? 15 - std::string(key).size() : 1;
        s.lines += "  no " + std::string(key) + std::string(pad, ' ') + "for " + what + facts +
                   ": no limit lies between the two, and one below them would hold real motion\n";
        return;
    }
    (rate ? s.keys.rateLimit : s.keys.accelerationLimit) = step;
    s.any = true;
    s.lines += "  suggested         \"" + std::string(key) + "\": " + StepText(step) + ", for " + what +
               facts + "\n";
}

}  // namespace

// With largest 70, jump 400 and unit 1, the wanted value is 105: 100 is passed over and 200
// returned. With jump 150, 200 is too high and the answer falls back to 100. With jump 90, no step
// lies above 70 and below 90, so the answer is 0. Any unit below 1 starts the steps at 0.1.
double LimitStep(double largest, double jump, double unit) {
    const double want = 1.5 * largest;
    double below = 0.0;  // the largest step so far above largest and below jump
    for (int power = 0; power < 40; ++power) {
        for (const double mantissa : {1.0, 2.0, 5.0}) {
            const double step = mantissa * (unit < 1.0 ? std::pow(10.0, power - 1) : std::pow(10.0, power));
            // Tested before the wanted value, so a step equal to the jump or above it is never
            // returned.
            if (!(step < jump)) return below;
            if (step >= want) return step;
            if (step > largest) below = step;
        }
    }
    return below;
}

Suggestion Suggest(const Jolts& j) {
    Suggestion s;
    if (j.wraps != 0) {
        s.keys.unwrapAngles = true;
        s.any = true;
        s.lines += "  suggested         \"unwrap_angles\": true, for " +
                   Counted(j.wraps, "angle wrap", "angle wraps") + "\n";
    }
    if (j.gaps != 0) {
        s.keys.settleAfterGaps = true;
        s.any = true;
        s.lines += "  suggested         \"settle_after_gaps\": true, for " +
                   Counted(j.gaps, "frame that jolts after a gap", "frames that jolt after gaps") +
                   "\n";
    }
    // Each call does nothing when its kind has no jumps, so a run without jolts leaves the text
    // empty and no key set.
    SuggestLimit(j, 0, s);
    SuggestLimit(j, 1, s);
    return s;
}

ExcusedFrames::ExcusedFrames(const Scenario& scenario, const std::filesystem::path& spikes)
    : reader_(scenario.Read(Scenario::Records::TextAlone)), spikes_(spikes, std::ios::binary) {
    std::string header;
    // Skips the column names, so that the reads in Excused start at the first row.
    std::getline(spikes_, header);
}

// Moves both walks up to the frame asked for and keeps their places for the next call.
bool ExcusedFrames::Excused(long long frame) {
    // Run A's jolt frames, in their order.
    std::string line;
    while (joltsLeft_ && jolt_ < frame) {
        if (!std::getline(spikes_, line)) {
            joltsLeft_ = false;
            break;
        }
        if (line.empty() || line[0] == ',') continue;  // a record outside a frame
        // Conversion stops at the first comma, so a row starting "412," gives 412.
        jolt_ = std::atoll(line.c_str());
    }
    // Returning here leaves the scenario walk behind; the loop below catches up at a later call,
    // reading the frames between.
    if (joltsLeft_ && jolt_ == frame) return true;
    // The gap frames: the frame's host answers and those of the frame before.
    while (read_ < frame) {
        // Two slots are enough, as only a frame and its predecessor are compared: frame 7 goes to
        // slot 1 while frame 6 stays in slot 0. A frame past the scenario's end is not excused.
        if (!reader_.Next(rows_[static_cast<std::size_t>(read_ + 1) % 2])) return false;
        ++read_;
    }
    if (read_ != frame || frame < 0) return false;
    // Frame 0 has no predecessor, which GapBefore reports as a start-up gap, so it is excused.
    const Frame* before = frame == 0 ? nullptr : &rows_[static_cast<std::size_t>(frame - 1) % 2];
    return GapBefore(before, Motion::Rate) != Gap::None ||
           GapBefore(before, Motion::Acceleration) != Gap::None;
}

// Proved needs both counts at zero: one jolt left or one unexcused difference is enough to fail.
std::string ProofLine(long joltsB, long firstJoltB, long differ, long long firstDiffer) {
    const bool proved = joltsB == 0 && differ == 0;
    std::string line = proved ? "  suggestion proved  run B: " : "  suggestion failed  run B: ";
    line += Counted(joltsB, "jolt", "jolts");
    // A negative frame number means there is none to name, so the count stands alone.
    if (joltsB != 0 && firstJoltB >= 0) line += ", the first in frame " + std::to_string(firstJoltB);
    line += "; " + Counted(differ, "frame differs", "frames differ") + " outside jolt and gap frames";
    if (differ != 0) line += ", the first frame " + std::to_string(firstDiffer);
    return line + "\n";
}

}  // namespace host
