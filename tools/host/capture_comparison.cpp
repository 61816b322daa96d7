// The comparison of a replayed capture with the capture (capture_comparison.h).
//
// Index of this file:
// - Words and fields: Frames, Span, Named; HeldChannel and HoleField, the record's fields that
//   holds and holes concern; Comparable.
// - Holds: what the replay knows of the shaping limits' holds across dropped frames.
// - The run: Announce (before playing), Begin, Played (each row with its records), End, Fails.
// - Records: Captured and Compare, a row's record against the captured one; Records, the
//   summary's lines of it.
// - Dropped frames: CountDropped, Dropped.
// - Times: Time, Times (the engine's own times of the plug-in's frame and the library's send).

#include "tools/host/capture_comparison.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/host/capture_settings.h"
#include "tools/host/float_format.h"
#include "tools/host/host_log.h"
#include "tools/host/outputs.h"
#include "tools/host/summary.h"
#include "tools/motion-recorder/recording.h"

namespace host {
namespace {

using recording::kFirstRecordColumn;

// ---- Words and fields ------------------------------------------------------------------------

std::string Frames(int64_t count) {
    return std::to_string(count) + (count == 1 ? " frame" : " frames");
}

std::string Span(int64_t first, int64_t last) {
    return first == last ? std::to_string(first)
                         : std::to_string(first) + " to " + std::to_string(last);
}

// The first few of a list of frame numbers (named), and how many more of all of them.
std::string Named(const std::vector<int64_t>& named, long all) {
    std::string text;
    for (std::size_t i = 0; i < named.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(named[i]);
    }
    if (all > static_cast<long>(named.size())) {
        text += " and " + std::to_string(all - static_cast<long>(named.size())) + " more";
    }
    return text;
}

// The record's fields that the shaping limits hold, channel by channel: each rate in radians
// and in degrees, each acceleration.
struct HeldChannel {
    const char* fields[2];  // the second null for an acceleration
    uint8_t limit;          // HeldLimit
};
constexpr HeldChannel kHeldChannels[] = {
    {{"yaw_rate", "yaw_rate_deg"}, kRateLimitHeld},
    {{"pitch_rate", "pitch_rate_deg"}, kRateLimitHeld},
    {{"roll_rate", "roll_rate_deg"}, kRateLimitHeld},
    {{"accel1", nullptr}, kAccelerationLimitHeld},
    {{"accel2", nullptr}, kAccelerationLimitHeld},
    {{"accel3", nullptr}, kAccelerationLimitHeld},
};
constexpr std::size_t kHeldChannelCount = sizeof kHeldChannels / sizeof kHeldChannels[0];

// The fields of a record that may still follow the frames before a hole (AfterHole), each
// with the bit that says so; the rest (whether it runs, the engine speed, the player's angles,
// the position) the plug-in takes from its frame's own answers alone.
struct HoleField {
    const char* name;
    uint8_t across;
};
constexpr HoleField kHoleFields[] = {
    {"yaw_rate", kTakenAcrossHole},       {"pitch_rate", kTakenAcrossHole},
    {"roll_rate", kTakenAcrossHole},      {"yaw_rate_deg", kTakenAcrossHole},
    {"pitch_rate_deg", kTakenAcrossHole}, {"roll_rate_deg", kTakenAcrossHole},
    {"accel1", kTakenAcrossHole},         {"accel2", kTakenAcrossHole},
    {"accel3", kTakenAcrossHole},         {"vel1", kTakenAcrossHole},
    {"vel2", kTakenAcrossHole},           {"vel3", kTakenAcrossHole},
    {"surface1", kSurfaceAcrossHole},     {"surface2", kSurfaceAcrossHole},
    {"elapsed_ms", kElapsedAcrossHole},
};

// Whether field i of a record can be held against the engine's in a row with these AfterHole bits.
// The fields' bits are found by their names once.
bool Comparable(std::size_t field, uint8_t afterHole) {
    static const std::array<uint8_t, recording::kRecordColumnCount> kAcross = [] {
        std::array<uint8_t, recording::kRecordColumnCount> across{};
        for (const HoleField& f : kHoleFields) {
            across[recording::ColumnIndex(f.name) - kFirstRecordColumn] = f.across;
        }
        return across;
    }();
    return (afterHole & kAcross[field]) == 0;
}

// A record from "state" on: running (state 0) or idle.
bool Running(const RecordValues* record) { return record != nullptr && (*record)[0] == 0.0; }

}  // namespace

// ---- Holds -----------------------------------------------------------------------------------

// What the replay knows of the limits' holds. A hold is what a channel's last running record
// sent (a held value is sent as it is held), 0 once the plug-in reset; the engine's may differ
// from the replay's after a run of dropped frames whose records took it, until a record that
// both send alike takes it again or a reset that both meet starts it from 0. A channel whose hold
// may differ is open; a record that differs from the captured one only where the replay sent its
// own hold of an open channel depends on a hold taken in dropped frames. Only the first running
// record after the run can send a hold that no row shows: from the next one on, the engine's
// hold is what its last running record sent, and a captured value other than that is a
// difference like any other.
class CaptureComparison::Holds {
public:
    Holds() {
        for (std::size_t c = 0; c < kHeldChannelCount; ++c) {
            for (std::size_t f = 0; f < 2; ++f) {
                const char* name = kHeldChannels[c].fields[f];
                field_[c][f] = name == nullptr ? kNone
                                               : recording::ColumnIndex(name) - kFirstRecordColumn;
            }
        }
    }

    // Before each played row's record: a catch-up row after dropped frames that took holds
    // opens their channels; a row without a player in a vehicle starts the replay's holds from
    // 0, and when it is no catch-up row the engine's too.
    void Played(const Frame& row) {
        // What a hole's frames took is not known: any hold, as far as the replay can tell.
        const uint8_t held = (row.afterHole & kFirstAfterHole) != 0
                                 ? kRateLimitHeld | kAccelerationLimitHeld
                                 : row.heldInDropped;
        for (std::size_t c = 0; c < kHeldChannelCount; ++c) {
            if ((held & kHeldChannels[c].limit) == 0) continue;
            open_[c] = true;
            engineHoldKnown_[c] = false;
        }
        if (row.playerResult == 0 && row.vehicleResult == 0) return;
        reset_ = true;
        if (row.catchUp == 0) std::fill(std::begin(open_), std::end(open_), false);
    }

    // Whether two running records that differ do so only in open channels, where the replay sent
    // its own hold (in the fields that can be compared after a hole, afterHole).
    bool OnlyHeld(const RecordValues& captured, const RecordValues& replayed,
                  uint8_t afterHole) const {
        for (std::size_t i = 0; i < replayed.size(); ++i) {
            if (!Comparable(i, afterHole) || SameValue(replayed[i], captured[i])) continue;
            std::size_t c = 0;
            while (c < kHeldChannelCount && field_[c][0] != i && field_[c][1] != i) ++c;
            if (c == kHeldChannelCount || !open_[c]) return false;
            for (std::size_t f = 0; f < 2; ++f) {
                if (field_[c][f] == kNone) continue;
                const double hold = reset_ ? 0.0 : held_[c][f];
                if (!SameValue(replayed[field_[c][f]], hold)) return false;
                if (engineHoldKnown_[c] && !SameValue(captured[field_[c][f]], engineHeld_[c][f])) {
                    return false;
                }
            }
        }
        return true;
    }

    // After a compared frame: what its records took.
    void Took(const RecordValues* captured, const RecordValues* replayed) {
        if (Running(captured)) {
            for (std::size_t c = 0; c < kHeldChannelCount; ++c) {
                for (std::size_t f = 0; f < 2; ++f) {
                    if (field_[c][f] != kNone) engineHeld_[c][f] = (*captured)[field_[c][f]];
                }
                engineHoldKnown_[c] = true;
            }
        }
        if (!Running(replayed)) return;
        for (std::size_t c = 0; c < kHeldChannelCount; ++c) {
            bool alike = Running(captured);
            for (std::size_t f = 0; f < 2; ++f) {
                if (field_[c][f] == kNone) continue;
                held_[c][f] = (*replayed)[field_[c][f]];
                alike = alike && SameValue((*captured)[field_[c][f]], held_[c][f]);
            }
            if (alike) open_[c] = false;
        }
        reset_ = false;
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t field_[kHeldChannelCount][2];
    double held_[kHeldChannelCount][2] = {};  // the replay's
    bool open_[kHeldChannelCount] = {};
    // What the engine's last running record sent in each channel, which is its hold from then
    // on; not known for the first running record after a run that opened the channel.
    double engineHeld_[kHeldChannelCount][2] = {};
    bool engineHoldKnown_[kHeldChannelCount] = {};
    bool reset_ = false;  // the replay's holds start from 0 at its next running record
};

// ---- The run ---------------------------------------------------------------------------------

void CaptureComparison::Announce(const std::filesystem::path& settingsFile,
                                 const std::string& whose, HostLog& log) {
    const ScenarioNotes& notes = scenario_.Notes();
    if (!notes.cutLine.empty()) {
        log.Say("warning: " + notes.cutLine + ": the last line has no line feed (" +
                notes.cutReason + "): it is cut short and ignored");
    }
    if (!notes.damage.empty()) {
        log.Say(scenario_.Name() + ": a damaged capture: " + notes.damage +
                "; after a hole the records are compared as far as its rows tell (" +
                kFormatDocument + ")");
    }
    if (notes.settings.empty()) return;
    const std::string difference = SettingsDifference(notes.settings, settingsFile, whose);
    settingsDiffer_ = !difference.empty();
    if (settingsDiffer_) log.Say(difference);
}

bool CaptureComparison::Begin(RunOutputs& outputs, CapturedRecords records, CapturedTimes times,
                              std::string& error) {
    records_ = records == CapturedRecords::Compared;
    times_ = times == CapturedTimes::Summarised && scenario_.Notes().times;
    holds_ = std::make_shared<Holds>();
    if (!times_) return true;
    if (!timesCsv_.Open(outputs.Part(kSendTimesFile), error)) return false;
    timesCsv_ << "frame,time,frame_ns,send_ns\n";
    return true;
}

void CaptureComparison::Played(const Frame& row, double clock, const std::vector<ReplayedRecord>& sent) {
    const ScenarioNotes& notes = scenario_.Notes();
    if (WantsRecords()) Compare(row, sent);
    if (records_ && (notes.records || notes.times)) CountDropped(row);
    if (times_) Time(row, clock);
}

bool CaptureComparison::End(std::size_t played, std::string& lines, std::string& error) {
    const ScenarioNotes& notes = scenario_.Notes();
    std::ostringstream out;
    if (notes.capture || !notes.plugin.empty()) {
        out << "  capture           " << (notes.plugin.empty() ? "of an unnamed plug-in" : notes.plugin);
        if (!notes.started.empty()) out << ", started " << notes.started;
        if (notes.ended) {
            out << "; ended: " << notes.endedWritten << " frames written, " << notes.endedDropped
                << " dropped";
        } else {
            out << "; the capture was not ended: the host did not shut the plug-in down, or the "
                   "capture stopped (a full disk, its limit)";
        }
        out << "\n";
    }
    if (!notes.stopped.empty()) out << "  capture stopped   " << notes.stopped << "\n";
    if (!notes.cutLine.empty()) {
        out << "  cut last line     " << notes.cutLine << " ignored (" << notes.cutReason << ")\n";
    }
    if (!notes.damage.empty()) out << "  capture damaged   " << notes.damage << "\n";
    if (settingsDiffer_) out << "  settings          not those of the capture (see host.log)\n";
    if (WantsRecords()) out << Records();
    if (records_ && (notes.records || notes.times)) out << Dropped(played);
    if (times_) {
        if (!timesCsv_.Close(error)) return false;
        out << Times();
    }
    lines = out.str();
    return true;
}

bool CaptureComparison::Fails(std::string& why) const {
    const ScenarioNotes& notes = scenario_.Notes();
    why.clear();
    if (!records_) return false;
    const bool differs = WantsRecords() && !notes.settings.empty() && !settingsDiffer_ &&
                         !compared_.first.empty();
    if (differs) {
        why = "the replay with the capture's own settings sent other records than those "
              "captured: " + compared_.first;
    }
    return differs || !notes.damage.empty();
}

// ---- Records ---------------------------------------------------------------------------------

// Compared up to the first gap in the frame numbers that no catch-up rows bridge: from there on
// the plug-in in the engine took its differences against frames the replay never had. Across a
// gap that they bridge, every frame is compared, but for those whose records depend on a hold
// taken in the dropped frames, which are named. A capture of version 2 has no such gap but a
// hole, which only a damaged file holds: past it the fields of the frames' own answers are
// compared, and whole records again once the rows have brought the plug-in where the engine's
// was (AfterHole).
const RecordValues& CaptureComparison::Captured(const Frame& row) {
    if (row.sentValuesRead) return row.sentValues;
    // The text was read whole when the file was first read: it reads so again.
    std::size_t start = 0;
    for (std::size_t i = 0; i < captured_.size(); ++i) {
        const std::size_t comma = std::min(row.sentText.find(',', start), row.sentText.size());
        if (!ReadRecordValue(i, std::string_view(row.sentText).substr(start, comma - start),
                             captured_[i])) {
            throw ScenarioError(scenario_.Name() + ": frame " + std::to_string(row.frame) +
                                " does not read as it did when it was read first: changed while "
                                "it was played");
        }
        start = comma + 1;
    }
    return captured_;
}

void CaptureComparison::Compare(const Frame& frame, const std::vector<ReplayedRecord>& replayed) {
    Compared& c = compared_;
    if (c.ended) return;
    // Without a row after frames whose holds are not known, no record can be held from them.
    Holds* holds = scenario_.Notes().holdsMayOpen ? holds_.get() : nullptr;
    if (holds != nullptr) holds->Played(frame);
    // A catch-up row (Frame::catchUp) sends what the dropped frames would have: never compared.
    if (frame.catchUp != 0) {
        c.caughtUp = true;
        return;
    }
    if (frame.frame != c.previous + 1 && !c.caughtUp && (frame.afterHole & kFirstAfterHole) == 0) {
        c.ended = true;
        c.endedAt = frame.frame;
        return;
    }
    c.previous = frame.frame;
    c.caughtUp = false;
    const bool whole = (frame.afterHole & kAcrossHole) == 0;
    if (frame.sent == 0 && replayed.empty()) return;
    const ReplayedRecord* sent = replayed.size() == 1 ? &replayed[0] : nullptr;
    // Written as captured, a record is the captured one: nothing to read or compare.
    const bool asCaptured = sent != nullptr && sent->asCaptured && frame.sent != 0;
    const RecordValues* captured = frame.sent != 0 && (!asCaptured || holds != nullptr)
                                       ? &Captured(frame)
                                       : nullptr;
    const RecordValues* own = sent == nullptr ? nullptr : asCaptured ? captured : &sent->values;
    std::string difference;
    const auto where = [&frame] { return "frame " + std::to_string(frame.frame); };
    if (replayed.size() > 1) {
        difference = where() + ": the replay sent " + std::to_string(replayed.size()) + " records";
    } else if (frame.sent == 0) {
        difference = where() + ": the replay sent a record, the capture has none";
    } else if (replayed.empty()) {
        difference = where() + ": the replay sent no record, the capture has one";
    } else if (!asCaptured) {
        for (std::size_t i = 0; i < own->size() && difference.empty(); ++i) {
            if (!Comparable(i, frame.afterHole)) continue;
            if (SameValue((*own)[i], (*captured)[i])) continue;
            difference = where() + ", " + recording::kColumns[kFirstRecordColumn + i] +
                         ": captured " + RecordValueText(i, (*captured)[i]) + ", replayed " +
                         RecordValueText(i, (*own)[i]);
        }
    }
    if (!whole) {
        ++c.partial;
        if (c.partialFirst < 0) c.partialFirst = frame.frame;
        c.partialLast = frame.frame;
        c.wholeAgain = -1;
    } else if (c.partial != 0 && c.wholeAgain < 0) {
        c.wholeAgain = frame.frame;
    }
    if (difference.empty()) {
        ++c.compared;
        ++c.same;
    } else if (holds != nullptr && Running(captured) && Running(own) &&
               holds->OnlyHeld(*captured, *own, frame.afterHole)) {
        if (c.heldNamed.size() < kExamplesNamed) c.heldNamed.push_back(frame.frame);
        ++c.held;
    } else {
        ++c.compared;
        if (c.first.empty()) c.first = difference;
    }
    if (holds != nullptr) holds->Took(captured, own);
}

std::string CaptureComparison::Records() const {
    const Compared& c = compared_;
    std::string text = "  records as captured: " + std::to_string(c.same) + " of " +
                       std::to_string(c.compared);
    if (!c.first.empty()) text += "; the first to differ: " + c.first;
    if (c.ended) {
        text += c.previous < 0 ? "; none compared, the capture dropped the frames before frame " +
                                     std::to_string(c.endedAt)
                               : "; compared up to frame " + std::to_string(c.previous) +
                                     ", where the capture dropped frames";
    }
    text += "\n";
    if (c.partial != 0) {
        text += "  after holes       " + std::to_string(c.partial) +
                (c.partial == 1 ? " record" : " records") + " compared without the fields that frames before a hole still set (frames " +
                Span(c.partialFirst, c.partialLast) + "); " +
                (c.wholeAgain < 0 ? std::string("not whole again before the end")
                                  : "whole again from frame " + std::to_string(c.wholeAgain)) +
                "\n";
    }
    if (c.held != 0) {
        text += "  held from drops   " + Frames(c.held) +
                " sent what a limit held in dropped frames, not compared: " +
                Named(c.heldNamed, c.held) + "\n";
    }
    return text;
}

// ---- Dropped frames --------------------------------------------------------------------------

void CaptureComparison::CountDropped(const Frame& frame) {
    Gaps& g = gaps_;
    if (frame.catchUp != 0) {
        ++g.catchUps;
        return;
    }
    const int64_t expected = g.previous + 1;
    g.previous = frame.frame;
    // A hole was not dropped by the capture but lost from its file: the damage names it.
    if (frame.frame == expected || (frame.afterHole & kFirstAfterHole) != 0) return;
    g.total += frame.frame - expected;
    if (++g.gaps <= static_cast<long>(kExamplesNamed)) {
        g.named += (g.named.empty() ? "" : ", ") + Span(expected, frame.frame - 1);
    }
}

// The gaps in the frame numbers, what the end line counts beyond the last row, and the catch-up
// rows played in the gaps' place.
std::string CaptureComparison::Dropped(std::size_t played) const {
    const Gaps& g = gaps_;
    const ScenarioNotes& notes = scenario_.Notes();
    int64_t after = 0;
    // Past the last row only when the last row was played.
    if (played == scenario_.Frames() && notes.checkedUpTo == 0 && notes.ended &&
        notes.endedDropped > g.total) {
        after = notes.endedDropped - g.total;
    }
    if (g.total == 0 && after == 0) return {};
    std::string text = "  capture dropped   " + Frames(g.total + after);
    if (g.gaps != 0) {
        text += ": " + g.named;
        if (g.gaps > static_cast<long>(kExamplesNamed)) {
            text += " and " + std::to_string(g.gaps - static_cast<long>(kExamplesNamed)) +
                    " more gaps";
        }
    }
    if (after != 0) {
        text += g.gaps != 0 ? "; " + std::to_string(after) + " after the last row" : " after the last row";
    }
    if (g.catchUps != 0) {
        text += "; " + std::to_string(g.catchUps) + " catch-up " +
                (g.catchUps == 1 ? "frame" : "frames") + " played in their place, not compared";
    }
    return text + "\n";
}

// ---- Times -----------------------------------------------------------------------------------

// The plug-in's frame and the library's send as the engine timed them, never compared.
void CaptureComparison::Time(const Frame& frame, double clock) {
    // The engine timed the frames a catch-up row stands for, not the row.
    if (frame.catchUp != 0) return;
    timesCsv_ << frame.frame << ',' << ClockText(clock) << ',' << frame.frameNs << ',';
    if (frame.sendNs >= 0) timesCsv_ << frame.sendNs;
    timesCsv_ << '\n';
    frameNs_.Add(frame.frameNs);
    if (frame.sendNs < 0) return;
    sendNs_.Add(frame.sendNs);
    if (frame.sendNs <= kSlowSendNs) return;
    if (++slowCount_ <= static_cast<long>(kExamplesNamed)) {
        char ms[32];
        std::snprintf(ms, sizeof ms, "%.3f ms", static_cast<double>(frame.sendNs) / 1e6);
        slow_.push_back("frame " + std::to_string(frame.frame) + " (t " + ClockText(clock) + " s): " + ms);
    }
}

std::string CaptureComparison::Times() const {
    std::ostringstream out;
    auto stats = [&out](const char* title, const TimeBins& values, const char* one, const char* many) {
        out << title;
        if (values.Count() == 0) {
            out << "none timed\n";
            return;
        }
        out << "median " << values.Percentile(50.0) << ", 99th percentile "
            << values.Percentile(99.0) << ", max " << values.Max() << " (" << values.Count()
            << " " << (values.Count() == 1 ? one : many) << ")\n";
    };
    stats("  plug-in frame     ", frameNs_, "frame", "frames");
    stats("  library send      ", sendNs_, "send", "sends");
    out << "  sends over 1 ms   " << Frames(slowCount_) << "\n";
    for (const std::string& example : slow_) out << "      " << example << "\n";
    if (slowCount_ > static_cast<long>(slow_.size())) {
        out << "      ... and " << slowCount_ - static_cast<long>(slow_.size()) << " more\n";
    }
    return out.str();
}

}  // namespace host
