// A scenario read a frame at a time: the count of its frames, its sparse index and the readings
// of its frames, whatever they come from.
#include <cstring>
#include <limits>

#include "tools/host/scenario.h"

namespace host {

Scenario::Reader::Reader(const Scenario& scenario, const Mark& mark, bool recordValues)
    : scenario_(&scenario), rows_(scenario.source_->From(mark, recordValues)), read_(mark.index),
      clock_(mark.clock) {}

bool Scenario::Reader::Next(Frame& frame) {
    if (read_ >= scenario_->frames_) return false;
    if (!rows_->Next(frame)) {
        throw ScenarioError(scenario_->name_ + ": ends after " + std::to_string(read_) +
                            " frames, where it had " + std::to_string(scenario_->frames_) +
                            " when it was read first: changed while it was played");
    }
    clock_ += static_cast<double>(frame.dt);
    ++read_;
    // At the end of a stretch, and of the frames, the lines read must be those of the first
    // reading.
    const std::size_t next = read_ / kIndexSpacing;
    const bool stretchEnds = read_ % kIndexSpacing == 0 && next < scenario_->index_.size();
    if (stretchEnds || read_ == scenario_->frames_) {
        const std::uint64_t digest =
            stretchEnds ? scenario_->index_[next].start.digest : scenario_->lastDigest_;
        if (rows_->Here().digest != digest) {
            const std::size_t first = (read_ - 1) / kIndexSpacing * kIndexSpacing;
            throw ScenarioError(scenario_->name_ + ": frames " + std::to_string(first) + " to " +
                                std::to_string(read_ - 1) +
                                " do not read as they did when it was read first: changed while "
                                "it was played");
        }
    }
    return true;
}

std::size_t Scenario::FirstReaching(double seconds) const {
    for (const Stretch& stretch : index_) {
        if (!(stretch.highest >= seconds)) continue;
        Reader reader(*this, stretch.start, false);
        Frame frame;
        while (reader.Next(frame)) {
            if (reader.Clock() >= seconds) return reader.Read() - 1;
        }
    }
    return frames_;
}

Scenario Scenario::Count(std::string name, std::shared_ptr<const Source> source, Rows& first,
                         std::size_t maxFrames, const std::function<ScenarioNotes()>& notes) {
    Scenario scenario;
    scenario.name_ = std::move(name);
    scenario.source_ = std::move(source);
    const std::size_t cap = maxFrames != 0 ? maxFrames : static_cast<std::size_t>(-1);
    Frame frame;
    std::size_t rows = 0;
    double clock = 0.0;
    for (;;) {
        Mark mark;
        if (rows < cap && rows % kIndexSpacing == 0) mark = first.Here();
        if (!first.Next(frame)) break;
        if (rows < cap) {
            if (rows % kIndexSpacing == 0) {
                mark.index = rows;
                mark.clock = clock;
                scenario.index_.push_back({mark, -std::numeric_limits<double>::infinity()});
            }
            clock += static_cast<double>(frame.dt);
            double& highest = scenario.index_.back().highest;
            // A clock that is no number reaches nothing, as a comparison with it says.
            if (clock > highest) highest = clock;
            scenario.lastDigest_ = first.Here().digest;
        }
        ++rows;
        // A row past the frames to play: the file goes on, and the time its reading takes grows
        // with the frames played, not with the file.
        if (rows > cap) {
            first.SkipToEnd();
            break;
        }
    }
    if (rows == 0) throw ScenarioError(scenario.name_ + ": no frames to play");
    scenario.frames_ = rows < cap ? rows : cap;
    scenario.notes_ = notes();
    if (rows > cap) scenario.notes_.checkedUpTo = cap;
    // They came after the file's last frame, which is not played.
    if (rows > scenario.frames_) scenario.notes_.missionStartsAfter = 0;
    return scenario;
}

void Scenario::ConvertPluginTexts(std::string (*convert)(const std::string&)) {
    for (std::string* text : {&notes_.plugin, &notes_.started, &notes_.stopped}) *text = convert(*text);
}

Scenario LoadScenario(const std::string& name, double rate, std::size_t maxFrames) {
    if (name.rfind(kBuiltinPrefix, 0) == 0) {
        return BuiltinScenario(name.substr(std::strlen(kBuiltinPrefix)), rate, maxFrames);
    }
    return ReadScenarioFile(name, rate, maxFrames);
}

}  // namespace host
