// Playing back and forth (--interactive): what a person asks of the playback, the frame that
// answers it, and how the host gets there. The plug-in's state depends on every frame it has
// been given, so a frame before the current one is reached by playing again from the first
// frame, with the plug-in loaded anew; a later one by playing the frames between. The frames on
// the way are played quietly: every call as in a straight play, nothing shown and no waiting.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace host {

struct SeekTarget {
    enum class Kind { Back, Frame, Time };
    Kind kind = Kind::Back;
    std::size_t frame = 0;  // Frame
    double seconds = 0.0;   // Time, on the host's clock
};

// What the person asked for while the host waited after a frame.
struct Request {
    enum class Kind { Next, Seek, Close };
    Kind kind = Kind::Next;
    SeekTarget target;  // Seek
};

// "1200" is a frame, "20s", "20.5 s" a time; false for anything else (a sign, a blank text).
bool ParseSeekTarget(const std::string& text, SeekTarget& target);
// A frame or a time as ParseSeekTarget reads it ("1200", "20.5s"); "back" for Back.
std::string SeekTargetText(const SeekTarget& target);

// What playing back and forth needs to know of the scenario: its frames, and the host's clock at
// each (the sum of the frame times up to that frame), which the scenario reads as it is asked.
class Timeline {
public:
    virtual ~Timeline() = default;
    virtual std::size_t Frames() const = 0;
    // The first frame whose clock is at least seconds; Frames() when none is.
    virtual std::size_t FirstReaching(double seconds) const = 0;
};

// The frame that answers target, standing at current. Back is the frame before (the first
// stays the first); a frame past the last is the last; a time is the first frame at which the
// host's clock reaches it, or the last.
std::size_t ResolveSeek(const SeekTarget& target, std::size_t current, const Timeline& timeline);

// Whether target lies past the last frame (a frame after it, a time that no frame's clock
// reaches), so that ResolveSeek answers the last frame in its place.
bool PastTheEnd(const SeekTarget& target, const Timeline& timeline);

// From current to target: when target comes before current, the plug-in is loaded anew and
// played from the first frame. Frames first to target - 1 are played quietly, target as usual;
// none when target is current.
struct SeekPlan {
    bool none = false;
    bool restart = false;
    std::size_t first = 0;
    std::size_t target = 0;
};
SeekPlan PlanSeek(std::size_t current, std::size_t target);

// --control: requests separated by commas, taken in turn as if given on screen: "step",
// "back", "goto FRAME", "goto SECONDSs", "close". Throws std::invalid_argument with the reason.
std::vector<Request> ParseControlScript(const std::string& text);

}  // namespace host
