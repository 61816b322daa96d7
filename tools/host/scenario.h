// A scenario: what the host answers to each of the plug-in's queries, frame by frame. It comes
// from a CSV file (scenario_csv.cpp, documented in docs/scenario-format.md) or is built in
// (scenario_builtin.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/host/record_values.h"

namespace host {

// One frame: the frame time handed to OnFrameUpdate, then for each host query its result and
// the values it writes. A result follows the host's rule: 0 is success, except surfaceResult,
// where nonzero means that a name was written.
struct Frame {
    // The frame's number: a capture's own (it skips the frames the capture dropped), else the
    // row's place in the file from 0.
    int64_t frame = 0;
    float dt = 0.0f;
    // OnMissionStart calls before this frame's OnFrameUpdate (only with a mission_starts column).
    int32_t missionStarts = 0;
    int32_t paused = 0;
    int32_t playerResult = 0;
    int32_t playerIdA = 1;  // the identifier's first part, then its second
    int64_t playerId = 1;
    int32_t vehicleResult = 0;
    int32_t vehicleIdA = 2;
    int64_t vehicleId = 2;
    int32_t engineResult = 0;
    int32_t engineRunning = 0;
    int32_t rpmResult = 0;
    float rpm = 0.0f;
    int32_t velocityResult = 0;
    float velocity[3] = {0.0f, 0.0f, 0.0f};  // m/s, X Y Z
    int32_t vehicleOrientationResult = 0;
    double vehicleOrientation[3] = {0.0, 0.0, 0.0};  // degrees, yaw pitch roll
    int32_t playerOrientationResult = 0;
    double playerOrientation[3] = {0.0, 0.0, 0.0};
    int32_t positionResult = 0;
    double position[3] = {0.0, 0.0, 0.0};  // host units
    int32_t convertResult = 0;
    double worldPosition[3] = {0.0, 0.0, 0.0};  // metres
    // Nonzero: every other query writes its values whatever its result, as some hosts do.
    int32_t outputsAlways = 0;
    int32_t surfaceResult = 1;
    // Nonzero: both names are left in the buffers after every call, the right one directly after
    // the left one's 260 bytes, as a host that fills them whatever its result does.
    int32_t surfaceAlways = 0;
    std::string surface;  // shorter than the plug-in's 260-byte buffer (260 bytes with surfaceAlways)
    std::string surfaceRight;
    // Not answers: what a capture says the plug-in sent in this frame and how long it took.
    int32_t sent = 0;
    RecordValues sentValues = {};  // the recorder's columns from "state" on, when sent is 1
    // ... and their texts as the file gives them, joined by commas, as the recorder's row holds
    // them from "state" on: a record that the recorder wrote as the same text holds the same
    // values, and is not read again.
    std::string sentText;
    bool sentValuesRead = false;  // sentValues holds them (a reading that wants texts alone leaves them)
    int64_t frameNs = -1;          // -1: not given
    int64_t sendNs = -1;
    // Nonzero: a catch-up row, played in place of frames that the capture dropped to bring the
    // plug-in to the state they left it in (its number is their last one's); never compared. A
    // catch-up row is checked as it is read (CsvRows::ReadRow, CsvRows::FollowHoles in
    // scenario_csv.cpp), played like any row (Session::Play) and kept out of the comparison
    // (CaptureComparison::Compare).
    int32_t catchUp = 0;
    // The shaping limits whose holds the dropped frames before this row took (HeldLimit bits),
    // from the line "# held in the dropped frames: ..." before it.
    uint8_t heldInDropped = 0;
    // After a hole in a capture of version 2 (frames missing without their catch-up rows): what
    // of this row's record cannot be held against the engine's (AfterHole bits).
    uint8_t afterHole = 0;
};

enum HeldLimit : uint8_t {
    kRateLimitHeld = 1u << 0,          // "rate_limit": the three rates
    kAccelerationLimitHeld = 1u << 1,  // "acceleration_limit": the three accelerations
};

// The replay's plug-in goes on from a hole with what the frames before it left, where the
// engine's had the missing frames: the velocity and orientation that its differences are taken
// against, the surface classes, the elapsed time (and the shaping limits' holds, which the
// replay treats as after dropped frames whose records took holds). Each is the engine's again
// once a row after the hole has set it from its own answers: a row without a player in a vehicle
// starts the sample anew, the elapsed time from 0; a running frame takes the orientation, and
// the velocity when its query succeeds; a material query that names something sets the classes.
enum AfterHole : uint8_t {
    kFirstAfterHole = 1u << 0,     // frames before this one are missing: a hole ends here
    kTakenAcrossHole = 1u << 1,    // its rates, accelerations and velocities may not be the
                                   // engine's
    kSurfaceAcrossHole = 1u << 2,  // its surface classes may not be
    kElapsedAcrossHole = 1u << 3,  // its elapsed time is not
};
constexpr uint8_t kAcrossHole = kTakenAcrossHole | kSurfaceAcrossHole | kElapsedAcrossHole;

// What a capture's rows and lines may hold at most, so that a run's time grows with its rows,
// not with a number in one of them.
constexpr int32_t kMaxMissionStarts = 1000;  // in a row, and after the last frame
// Frame numbers lie from 0 to this (2^53, the integers that a double holds exactly, and far
// from the overflow of any sum or difference of two of them).
constexpr int64_t kMaxFrameNumber = int64_t{1} << 53;

// The capture versions this simulator plays: the first line is "# Orrindale capture N".
constexpr int kFirstCaptureVersion = 1;
constexpr int kLastCaptureVersion = 2;

// What a file says about itself beyond its rows: the leading comment lines of a capture and the
// ones it writes among and after its rows, and what the header holds that changes how it plays.
struct ScenarioNotes {
    bool capture = false;  // the file opens with "# Orrindale capture N"
    int version = 0;       // N, for a capture
    std::string plugin, started, settings;
    bool missionStarts = false;  // a mission_starts column: it replaces the host's own start
    bool records = false;        // the sent columns: replayed records are checked against them
    bool times = false;          // a frame_ns column
    std::string stopped;  // the text after "# stopped: "
    // "# mission starts after the last frame: N": OnMissionStart calls after the last frame,
    // before the shutdown.
    int32_t missionStartsAfter = 0;
    bool ended = false;
    int64_t endedWritten = 0, endedDropped = 0;
    // A last line cut short (ignored): its place "FILE:LINE" and why it counts as cut.
    std::string cutLine, cutReason;
    // A capture of version 2 that lost rows (a bad copy): frame numbers that skip without the
    // catch-up rows of a "# dropped" line that counts the gap (holes), or frame rows that the end
    // line counts otherwise. damage says what is wrong, first missing frame and counts; empty for
    // a whole capture, and for every file of another version.
    std::string damage;
    int64_t firstMissing = -1;  // the first frame of the first hole
    int64_t holes = 0, missing = 0;  // the holes, and the frames missing in them
    // A row after frames whose shaping limits' holds are not known (dropped frames that took
    // them, a hole): only then can a record that differs from the captured one be held from them.
    bool holdsMayOpen = false;
    // Nonzero: the first reading checked the rows up to this frame (--frames) and what the file
    // says after its last row, and not the rows between; the counts of the whole file (the end
    // line's against the rows, the holes past it) are not checked.
    std::size_t checkedUpTo = 0;
};

// A scenario's frames, read one at a time in their order, as often as asked: a file's rows are
// read from the file again, a built-in's frames made again. Loading reads a file through once,
// checking every row, and keeps what it says about itself, the count of its frames and a sparse
// index (every kIndexSpacing-th frame's place in the file and the host's clock there); nothing
// is held per frame, so that a drive of any length plays in the same memory.
class Scenario {
public:
    // Where a reading of the frames starts: before frame `index`, the host's clock standing at
    // `clock` (the sum of the frame times before it); a file's reading, at `offset` in the file,
    // also needs what the row before left: its line number, frame number and catch-up. `digest`
    // sums up every line of a file read before the mark, so that a later reading tells whether
    // the file still holds what the first one read.
    struct Mark {
        std::size_t index = 0;
        double clock = 0.0;
        std::uint64_t offset = 0;
        std::size_t line = 0;
        int64_t lastFrame = 0;  // when index is above 0
        int32_t lastCatchUp = 0;
        int64_t lastOwnFrame = -1;  // the last row's that is no catch-up row
        int64_t droppedLine = -1;   // the count of a "# dropped" line since it
        uint8_t afterHole = 0;      // the AfterHole bits the next row may take
        std::uint64_t digest = 0;
    };
    // The frames one reading takes from a file, a text or a built-in (scenario_csv.cpp,
    // scenario_builtin.cpp), from its mark on.
    class Rows {
    public:
        virtual ~Rows() = default;
        // The next frame into frame (whose buffers it reuses); false after the last.
        virtual bool Next(Frame& frame) = 0;
        // Where it stands, before the frame it reads next (index and clock left to the caller).
        virtual Mark Here() const = 0;
        // The first reading, stopped after the frames to play and one more: what the source says
        // after its last frame, read from its end, the rows between left unread.
        virtual void SkipToEnd() {}
    };
    class Source {
    public:
        virtual ~Source() = default;
        // recordValues: whether a capture's record is read into sentValues, or left as its text
        // (sentText) alone.
        virtual std::unique_ptr<Rows> From(const Mark& mark, bool recordValues) const = 0;
    };

    // Reads the frames from the first on.
    class Reader {
    public:
        // The next frame into frame; false after the last. frame may be the one read before, or
        // another: a reading asks nothing of what it was given. Throws ScenarioError when a file
        // no longer reads as it read when it was loaded (changed or cut since): a stretch of the
        // index whose lines differ is found at its end, before the frame after it is read.
        bool Next(Frame& frame);
        // The frames read so far; the last of them is frame Read() - 1.
        std::size_t Read() const { return read_; }
        // The host's clock at the frame read last: the sum of the frame times up to it.
        double Clock() const { return clock_; }

    private:
        friend class Scenario;
        Reader(const Scenario& scenario, const Mark& mark, bool recordValues);
        const Scenario* scenario_;
        std::unique_ptr<Rows> rows_;
        std::size_t read_ = 0;
        double clock_ = 0.0;
    };

    Scenario() = default;

    const std::string& Name() const { return name_; }
    const ScenarioNotes& Notes() const { return notes_; }
    // The texts that the plug-in wrote into a capture's comment lines (its name, the start, why
    // the capture stopped) through convert: with --ansi-path, from the ANSI code page, as it
    // writes its log then (os.h's Utf8FromAnsi), so that host.log and the summary quote them in
    // UTF-8. The settings line is jsoncpp's, ASCII, and is compared as it stands; the file is
    // not touched.
    void ConvertPluginTexts(std::string (*convert)(const std::string&));
    // The frames to play (a file's rows, up to --frames).
    std::size_t Frames() const { return frames_; }

    // What a reading makes of each captured record: its values read, or its text alone kept
    // (Frame::sentText), for a reading that compares texts first.
    enum class Records { Values, TextAlone };
    Reader Read(Records records = Records::Values) const {
        return Reader(*this, index_.front().start, records == Records::Values);
    }
    // The first frame whose clock is at least seconds; Frames() when none is. Reads again only
    // the frames of the first stretch of the index that reaches it.
    std::size_t FirstReaching(double seconds) const;

    static constexpr std::size_t kIndexSpacing = 1000;

    // A scenario of the frames that first reads, of which it plays the first maxFrames (0: all):
    // first reads the whole of them (every row of a file is held to the rules), or, with
    // maxFrames, those and one more and then what the source says at its end (SkipToEnd); notes
    // answers what the source says about itself once first has read. What scenario_csv.cpp and
    // scenario_builtin.cpp make a scenario with. Throws ScenarioError from the rows, and for a
    // source without frames.
    static Scenario Count(std::string name, std::shared_ptr<const Source> source, Rows& first,
                          std::size_t maxFrames, const std::function<ScenarioNotes()>& notes);

private:
    // A stretch of kIndexSpacing frames: where it starts, and the highest clock in it (frame
    // times may be negative, so that clocks need not rise).
    struct Stretch {
        Mark start;
        double highest;
    };

    std::string name_;
    ScenarioNotes notes_;
    std::shared_ptr<const Source> source_;
    std::size_t frames_ = 0;
    std::vector<Stretch> index_;
    std::uint64_t lastDigest_ = 0;  // of the lines up to the last frame's row
};

// The longest material name the host may write: the plug-in's buffer is 260 bytes with the zero.
constexpr std::size_t kMaxSurfaceName = 259;

// A scenario that cannot be used, with the place of the fault when it is in a file. what() is
// the whole message, "FILE:LINE:COLUMN: text" when the place is known.
class ScenarioError : public std::runtime_error {
public:
    explicit ScenarioError(const std::string& message) : std::runtime_error(message) {}
};

// Where a user of this build finds the scenario format described: in the source tree, or beside
// the simulator as the bench package lays it out.
#ifdef _WIN32
constexpr const char* kFormatDocument = "scenario-format.md, beside orrindale-host.exe";
#else
constexpr const char* kFormatDocument = "docs/scenario-format.md";
#endif

// The built-in scenarios are named "builtin:NAME" (kBuiltinPrefix); anything else is a CSV file. rate is the
// frames per second of a built-in and the default frame time (1/rate) of a file without a dt
// column; maxFrames, when nonzero, is the number of frames of a built-in and caps a file.
// name, as --scenario gives it, is UTF-8.
constexpr const char* kBuiltinPrefix = "builtin:";
Scenario LoadScenario(const std::string& name, double rate, std::size_t maxFrames);

// A CSV file (file, its path in UTF-8), read through once here and again at each reading.
Scenario ReadScenarioFile(const std::string& file, double rate, std::size_t maxFrames);

// The CSV reader, on text already read; fileName only names the file in messages.
Scenario ParseScenarioCsv(const std::string& text, const std::string& fileName, double rate);

// The names after "builtin:", the default drive first.
std::vector<std::string> BuiltinNames();
Scenario BuiltinScenario(const std::string& name, double rate, std::size_t frames);

}  // namespace host
