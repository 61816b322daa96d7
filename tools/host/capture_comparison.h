// A replayed capture held against the capture: what the simulator says before it plays one (a
// cut last line, a damaged capture, settings other than those the capture was made with), and
// after it (each record the recorder saw against the one the capture holds, the frames the
// capture dropped, and the times the capture measured in the engine, also written to
// send-times.csv for charts), and whether the replay fails its capture. The playing itself is
// Session's (session.h). After the run the played rows are handed over one at a time with the
// records of their frame, and everything is kept as running counts, the first few examples and
// fixed bins, whatever the capture's length.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/host/files.h"
#include "tools/host/scenario.h"
#include "tools/host/time_bins.h"

namespace host {

class HostLog;
class RunOutputs;

// A record that the replay's plug-in sent in a frame, as the recorder wrote it: its values, or,
// when its text is the captured record's (Frame::sentText), no values read: the captured are its.
struct ReplayedRecord {
    RecordValues values = {};
    bool asCaptured = false;
};

constexpr int64_t kSlowSendNs = 1000000;  // a library send longer than this makes a host stutter

class CaptureComparison {
public:
    explicit CaptureComparison(const Scenario& scenario) : scenario_(scenario) {}

    // Before playing, on standard error and in the host log; settingsFile is the file whose
    // settings the plug-in will read, whose names it for the message.
    void Announce(const std::filesystem::path& settingsFile, const std::string& whose, HostLog& log);

    // What Begin is to do with the capture's records and times.
    enum class CapturedRecords { Compared, NotCompared };
    enum class CapturedTimes { Summarised, NotSummarised };
    // Before the played rows are handed over: whether the recorder's records are held against
    // the capture's; whether the capture's times are summarised (a run with a capture of its own
    // has newer ones), send-times.csv then written among outputs. False, with the reason, when it
    // cannot be written.
    bool Begin(RunOutputs& outputs, CapturedRecords records, CapturedTimes times,
               std::string& error);
    // Whether Played wants the records of each frame.
    bool WantsRecords() const { return records_ && scenario_.Notes().records; }
    // Each played row in turn, the host's clock at it and the records the recorder saw in its
    // frame, from "state" on.
    void Played(const Frame& row, double clock, const std::vector<ReplayedRecord>& sent);
    // After the last played row (played rows in all): the summary's lines about the capture
    // (empty for a scenario that is none). False, with the reason, when send-times.csv could not
    // be written.
    bool End(std::size_t played, std::string& lines, std::string& error);
    // After End, for run A: whether the replay fails its capture, which a script that checks a
    // build against a capture reads from the exit status. It does when the capture is damaged
    // (Announce has said how), or when it was replayed with the settings it names and a record
    // differs from the captured one (a frame held from drops is no difference); why is what to
    // say of it then, empty when Announce said it all. With other settings the records are
    // expected to differ.
    bool Fails(std::string& why) const;

private:
    void Compare(const Frame& row, const std::vector<ReplayedRecord>& sent);
    // The captured record's values, read from its text when the reading left them.
    const RecordValues& Captured(const Frame& row);
    void CountDropped(const Frame& row);
    void Time(const Frame& row, double clock);
    std::string Records() const;
    std::string Dropped(std::size_t played) const;
    std::string Times() const;

    const Scenario& scenario_;
    bool settingsDiffer_ = false;
    bool records_ = false, times_ = false;

    // The records compared, up to the first gap in the frame numbers that no catch-up rows bridge.
    struct Compared {
        long compared = 0, same = 0;
        long held = 0;                  // frames that sent a hold taken in dropped frames
        std::vector<int64_t> heldNamed;  // the first of them
        std::string first;              // the first difference
        int64_t previous = -1;          // the last compared row's frame
        bool caughtUp = false;          // catch-up rows since it
        bool ended = false;             // at a gap that nothing bridges
        int64_t endedAt = 0;            // the frame after it
        // After a hole (AfterHole): the records compared in the fields of kOwnAnswerFields
        // alone, the first and last of their frames, and the first frame compared whole after
        // the last of them (-1: none).
        long partial = 0;
        int64_t partialFirst = -1, partialLast = -1, wholeAgain = -1;
    } compared_;
    class Holds;
    std::shared_ptr<Holds> holds_;
    RecordValues captured_ = {};  // a row's record read from its text

    // The gaps in the frame numbers, and the catch-up rows played in their place.
    struct Gaps {
        int64_t total = 0, previous = -1;
        long gaps = 0, catchUps = 0;
        std::string named;
    } gaps_;

    // The engine's times, and send-times.csv.
    OutputFile timesCsv_;
    TimeBins frameNs_, sendNs_;
    std::vector<std::string> slow_;
    long slowCount_ = 0;
};

}  // namespace host
