/*
 * Finds the frames whose rates or accelerations jolt, and sorts each jolt as an angle wrap, a gap
 * or a jump. Add judges a record as it comes, but a value after a gap can be judged only against
 * the largest ordinary value of the whole drive. Candidate frames therefore go to a waiting file,
 * and Close has Decide read it back, write the spikes and fill the totals. Open must come first;
 * FormatJolts turns the finished totals into summary text.
 */
#include "tools/host/jolts.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "tools/host/os.h"
#include "tools/host/spike_cause.h"
#include "tools/host/summary.h"
#include "tools/motion-recorder/recording.h"

namespace host {
namespace {

// The six channels in the recorder's CSV, in the order spikes.csv lists a frame's.
struct Channels {
    std::size_t frame = recording::ColumnIndex("frame"), time = recording::ColumnIndex("time");
    std::size_t at[6] = {recording::ColumnIndex("yaw_rate_deg"), recording::ColumnIndex("pitch_rate_deg"),
                         recording::ColumnIndex("roll_rate_deg"), recording::ColumnIndex("accel1"),
                         recording::ColumnIndex("accel2"), recording::ColumnIndex("accel3")};
};
constexpr const char* kNames[6] = {"yaw_rate_deg", "pitch_rate_deg", "roll_rate_deg",
                                   "accel1", "accel2", "accel3"};
// The record's accelerations are X, Z, Y of the host's frame.
constexpr const char* kAxes[3] = {"X", "Z", "Y"};

// Channels 0 to 2 are rates and 3 to 5 accelerations; the caps, floors and two-element arrays
// below all rely on this split.
bool IsRate(int c) { return c < 3; }
double Cap(int c) { return IsRate(c) ? kRateCapDegrees : kAccelerationCap; }
double Floor(int c) { return IsRate(c) ? kGapRateFloor : kGapAccelerationFloor; }
// Above the cap, or not a number at all.
bool PastCap(double value, int c) { return !(std::fabs(value) <= Cap(c)); }

// The waiting file's separators: neither is in a number, a cause or a key.
constexpr char kField = '\x1f';
// Two levels of splitting: this one parts the channels of a line, kField the fields within each
// part.
constexpr char kChannel = '\x1e';

// A channel's state as Add leaves it: decided, or a gap jolt only if the drive's largest allows.
enum Code : char { kWrap = 'W', kGapJolt = 'G', kMaybeGap = 'g', kJump = 'J' };

// to_chars without a precision gives the shortest text that reads back as the same double, so the
// comparisons in Decide see the value Add saw.
std::string Exact(double value) {
    char text[40];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// Empty fields are kept, so a record without a cause or key still splits into its full number of
// fields. The parts point into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// A field of spikes.csv: quoted when it holds a comma or a quote, as CSV readers expect.
std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + '"';
}

const char* RuleName(char code) {
    switch (code) {
        case kWrap: return "wrap";
        case kGapJolt:
        case kMaybeGap: return "gap";
        default: return "jump";
    }
}

std::string Counted(long count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Matters when Close was never reached: the waiting file is closed and then removed, so that an
// abandoned run does not leave it behind.
JoltFinder::~JoltFinder() {
    if (open_) {
        std::string ignored;
        waiting_.Close(ignored);
        RemoveFile(waitingFile_, ignored);
    }
}

bool JoltFinder::Open(const std::filesystem::path& spikes, std::string& error) {
    // Beside the spikes file and named after it: spikes.csv waits in spikes.csv.waiting.
    waitingFile_ = spikes.parent_path() / PathFromUtf8(Utf8FromPath(spikes.filename()) + ".waiting");
    if (!spikes_.Open(spikes, error)) return false;
    if (!waiting_.Open(waitingFile_, error)) return false;
    open_ = true;
    spikes_ << "frame,time,column,value,cause,key,rule\n";
    return true;
}

// A null played means the record was sent outside a frame: no wrap or gap can be told, so only the
// cap is tested, and cause and key stay empty.
void JoltFinder::Add(const std::vector<std::string_view>& row, const double (&values)[6],
                     const Frame* played, const Frame* before) {
    static const Channels kAt;
    // Each channel's rule, and for a rate its cause's facts.
    char codes[6] = {0, 0, 0, 0, 0, 0};
    SpikeCause causes[6];
    bool wrapFrame = false;
    Gap gaps[2] = {Gap::None, Gap::None};
    if (played != nullptr) {
        gaps[0] = GapBefore(before, Motion::Rate);
        gaps[1] = GapBefore(before, Motion::Acceleration);
        // A wrap needs a turn of more than half a turn since the frame before.
        for (int c = 0; c < 3 && gaps[0] == Gap::None; ++c) {
            // Angles that go from 179 to -179 differ by 358 and may be a wrap; a change from 10 to
            // 40 is a real turn and is skipped. before is read here without a null check, so a
            // null one must already have counted as a gap.
            if (!(std::fabs(played->playerOrientation[c] - before->playerOrientation[c]) > 180.0)) {
                continue;
            }
            causes[c] = RateSpikeCause(before, *played, c, values[c]);
            if (causes[c].kind == SpikeKind::Wrap) {
                codes[c] = kWrap;
                wrapFrame = true;
            }
        }
    }
    bool any = false;
    for (int c = 0; c < 6; ++c) {
        if (codes[c] == kWrap) {
            any = true;
            continue;
        }
        const double magnitude = std::fabs(values[c]);
        if (played != nullptr && gaps[IsRate(c) ? 0 : 1] != Gap::None) {
            // After a gap, a value past the cap is a jolt whatever the drive was like; one between
            // the floor and the cap waits for Decide, and one at or below the floor is ignored.
            if (PastCap(values[c], c)) {
                codes[c] = kGapJolt;
            } else if (magnitude > Floor(c)) {
                codes[c] = kMaybeGap;
            }
        } else {
            if (PastCap(values[c], c)) codes[c] = kJump;
            // The yardstick for Decide takes only values within the cap, with no gap before them
            // and outside wrap frames, so that the jolts themselves cannot raise it.
            if (!wrapFrame && !PastCap(values[c], c) && magnitude > largest_[c]) largest_[c] = magnitude;
        }
        any = any || codes[c] != 0;
    }
    // The frame's largest of each kind, for --suggest when it holds no jolt.
    double frameLargest[2] = {0.0, 0.0};
    for (int c = 0; c < 6; ++c) {
        const double magnitude = std::fabs(values[c]);
        double& largest = frameLargest[IsRate(c) ? 0 : 1];
        // Infinities and NaN are left out, as a single one would spoil the maximum.
        if (std::isfinite(magnitude) && magnitude > largest) largest = magnitude;
    }
    // An ordinary frame leaves only its maxima behind and never reaches the waiting file.
    if (!any) {
        for (int k = 0; k < 2; ++k) plainLargest_[k] = std::max(plainLargest_[k], frameLargest[k]);
        return;
    }
    // The frame waits for the drive's end: where it was sent, and each channel that may jolt.
    std::string line = std::string(row[kAt.frame]) + kField + std::string(row[kAt.time]) + kField +
                       Exact(frameLargest[0]) + kField + Exact(frameLargest[1]);
    for (int c = 0; c < 6; ++c) {
        if (codes[c] == 0) continue;
        const bool rate = IsRate(c);
        std::string cause, key;
        if (played != nullptr) {
            // A wrap's cause was found in the loop above and is kept; the other channels get
            // theirs only now, when they are known to be needed.
            if (codes[c] != kWrap) {
                causes[c] = rate ? RateSpikeCause(before, *played, c, values[c])
                                 : AccelerationSpikeCause(before, values[c]);
            }
            const Motion motion = rate ? Motion::Rate : Motion::Acceleration;
            cause = SpikeCauseText(causes[c], motion, rate ? c : c - 3);
            key = SpikeKeyText(causes[c], motion);
        }
        line += kChannel;
        // Seven fields, in the order Decide reads them: channel, code, the text as sent, the exact
        // value, cause, key and the unwrapped value. The text as sent is carried along so that the
        // spikes file shows the record's own digits.
        line += std::to_string(c) + kField + static_cast<char>(codes[c]) + kField +
                std::string(row[kAt.at[c]]) + kField + Exact(values[c]) + kField + cause + kField +
                key + kField + Exact(causes[c].unwrapped);
    }
    line += '\n';
    waiting_ << line;
}

// The waiting file must be closed before Decide opens it for reading. It is removed whether or not
// that works, and clearing open_ first keeps the destructor from doing both again.
bool JoltFinder::Close(Jolts& jolts, std::string& error) {
    open_ = false;
    std::string removed;
    const bool decided = waiting_.Close(error) && Decide(jolts, error);
    RemoveFile(waitingFile_, removed);
    return decided && spikes_.Close(error);
}

// Runs once largest_ is final: settles the undecided channels, writes a row for each jolt and
// counts frames by kind.
bool JoltFinder::Decide(Jolts& jolts, std::string& error) {
    std::ifstream in(waitingFile_, std::ios::binary);
    std::string line;
    std::string lastFrame;
    bool lastCounted = false;
    for (int k = 0; k < 2; ++k) jolts.largest[k] = plainLargest_[k];
    while (std::getline(in, line)) {
        const std::vector<std::string_view> parts = Split(line, kChannel);
        const std::vector<std::string_view> where = Split(parts[0], kField);
        if (where.size() != 4) {
            error = Utf8FromPath(waitingFile_) + ": not as written";
            return false;
        }
        struct Found {
            int c;
            char code;
            std::string_view text, cause, key;
            double value, unwrapped;
        };
        std::vector<Found> found;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            const std::vector<std::string_view> f = Split(parts[i], kField);
            if (f.size() != 7) {
                error = Utf8FromPath(waitingFile_) + ": not as written";
                return false;
            }
            Found one{f[0][0] - '0', f[1][0], f[2], f[4], f[5], FieldValue(f[3]), FieldValue(f[6])};
            if (one.code == kMaybeGap) {
                const double magnitude = std::fabs(one.value);
                // With a largest ordinary value of 12, a value of 25 after a gap is a jolt and one
                // of 24 is not, provided the floor is passed too.
                if (!(magnitude > 2.0 * largest_[one.c] && magnitude > Floor(one.c))) continue;
            }
            found.push_back(one);
        }
        // With its last candidate dropped the frame is an ordinary one after all, so its maxima
        // join those that Add set aside.
        if (found.empty()) {
            for (int k = 0; k < 2; ++k) {
                jolts.largest[k] = std::max(jolts.largest[k], FieldValue(where[2 + k]));
            }
            continue;
        }
        // A frame's records count once; a record outside a frame counts as one.
        const std::string frame(where[0]);
        // Records of one frame follow each other, so comparing with the last counted frame is
        // enough. An empty frame number never matches, which makes each such record count by
        // itself.
        const bool sameFrame = lastCounted && !frame.empty() && frame == lastFrame;
        lastFrame = frame;
        lastCounted = true;
        bool wrap = false, gap = false, jump = false, jumped[2] = {false, false};
        std::string example;
        for (const Found& f : found) {
            const bool rate = IsRate(f.c);
            spikes_ << where[0] << ',' << where[1] << ',' << kNames[f.c] << ',' << f.text << ','
                    << CsvField(f.cause) << ',' << CsvField(f.key) << ',' << RuleName(f.code)
                    << '\n';
            wrap = wrap || f.code == kWrap;
            gap = gap || f.code == kGapJolt || f.code == kMaybeGap;
            jump = jump || f.code == kJump;
            const int kind = rate ? 0 : 1;
            // A wrap whose rate is still past the cap once the turn is unwrapped hides a real
            // jump, so it counts towards the jumps' figures as well as the wraps.
            const bool wrapLeft = f.code == kWrap && PastCap(f.unwrapped, f.c);
            if (f.code == kJump || wrapLeft) {
                jumped[kind] = true;
                const double magnitude = std::fabs(wrapLeft ? f.unwrapped : f.value);
                // Non-finite values cannot serve as the smallest jump. Later records of the same
                // frame are considered here too, since this comes before the sameFrame test.
                if (std::isfinite(magnitude) && magnitude < jolts.smallestJump[kind]) {
                    jolts.smallestJump[kind] = magnitude;
                }
                if (wrapLeft) ++jolts.wrapsPastCaps;
            }
            std::string piece;
            if (rate) {
                std::string axis = kNames[f.c];
                axis.resize(axis.size() - 4);  // the "_deg"
                piece = axis + " " + Number("%.0f", f.value) + " deg/s";
            } else {
                piece = std::string(kNames[f.c]) + " (" + kAxes[f.c - 3] + ") " +
                        Number("%.1f", f.value) + " m/s^2, " +
                        Number("%.1f", f.value / kStandardGravity) + " g";
            }
            if (!f.cause.empty()) piece += ", " + std::string(f.cause) + ": " + std::string(f.key);
            example += (example.empty() ? "" : "; ") + piece;
        }
        if (sameFrame) {
            // A second record of a frame already counted: its causes count, not the frame.
            continue;
        }
        ++jolts.frames;
        // A frame may hold several kinds and then counts under each, so wraps, gaps and jumps can
        // add up to more than frames.
        if (wrap) ++jolts.wraps;
        if (gap) ++jolts.gaps;
        if (jump) ++jolts.jumps;
        for (int k = 0; k < 2; ++k) {
            if (jumped[k]) ++jolts.jumpFrames[k];
        }
        // A negative firstFrame means none is set yet; records outside a frame do not set it.
        if (jolts.firstFrame < 0 && !frame.empty()) jolts.firstFrame = std::atol(frame.c_str());
        if (jolts.examples.size() < kExamplesNamed) {
            const std::string at =
                frame.empty() ? std::string("outside a frame")
                              : "frame " + frame + " (t " + std::string(where[1]) + " s)";
            jolts.examples.push_back(at + ": " + example);
        }
    }
    // The loop ends on a read error as well as at the end of the file; bad() tells the two apart,
    // so totals cut short are not passed off as complete.
    if (in.bad()) {
        error = "cannot read " + Utf8FromPath(waitingFile_);
        return false;
    }
    return true;
}

// Three frames, one with a wrap and two with jumps, read "3 frames: 1 angle wrap, 0 after gaps, 2
// jumps"; with no frames the line stops at "0 frames".
std::string FormatJolts(const Jolts& j) {
    std::string text = "  jolts  " + Counted(j.frames, "frame", "frames");
    if (j.frames != 0) {
        text += ": " + Counted(j.wraps, "angle wrap", "angle wraps") + ", " +
                std::to_string(j.gaps) + " after gaps, " + Counted(j.jumps, "jump", "jumps");
    }
    text += "\n";
    for (const std::string& example : j.examples) text += "      " + example + "\n";
    // Decide stops keeping examples at its limit, so the rest are given as a number: 12 frames
    // with 5 examples end in "... and 7 more".
    if (j.frames > static_cast<long>(j.examples.size())) {
        text += "      ... and " + std::to_string(j.frames - static_cast<long>(j.examples.size())) +
                " more\n";
    }
    return text;
}

}  // namespace host
