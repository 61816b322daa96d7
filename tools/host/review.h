// A run's frames beside the records that the recorder wrote in telemetry.csv, a frame at a time,
// the two in step: each record goes to the summary's tally with the host's answers in the frame
// it was sent in and in the one before, and each played frame to the capture's comparison with
// the records of its frame. A run played straight through is reviewed as it plays, each frame
// once its records are written, so that the scenario is not read again for it; a run whose last
// play is known only at its end (--interactive), or whose records come after it (an installed
// library's), is reviewed then, its frames read again (ReviewAgain). Neither the frames nor the
// records are held beyond the frame being looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/host/capture_comparison.h"
#include "tools/host/record_values.h"

namespace host {

class RecordTally;
class Scenario;
struct Frame;
struct Summary;

class RunReview {
public:
    // telemetry: the recorder's CSV, read as it grows; empty when the records are not looked at
    // (a capture's own times alone). tally: null when the records are not tallied.
    RunReview(std::filesystem::path telemetry, RecordTally* tally,
              CaptureComparison& comparison);

    // False, with the reason, when the CSV does not start with the recorder's header.
    bool Open(std::string& error);
    // Frame k has been played (before: the frame played before it, null for the first), the
    // host's clock at it: the records written for it and before it are handed over, then the
    // frame with its own. False, with the reason, at a record that cannot be read.
    bool Played(std::size_t k, const Frame& frame, const Frame* before, double clock,
                std::string& error);
    // After the last frame: the records written after it, outside any frame.
    bool End(std::string& error);

private:
    // The records up to frame k's (all that are written, with none), each to the tally.
    bool Records(std::size_t k, const Frame* frame, const Frame* before, std::string& error);
    bool NextLine(std::string_view& line);

    std::filesystem::path telemetry_;
    RecordTally* tally_;
    CaptureComparison& comparison_;
    std::ifstream in_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;  // what of buffer_ is read and not yet handed over
    std::uint64_t read_ = 0;           // the bytes read from the file
    bool atEnd_ = false;               // the last read found no more
    std::size_t number_ = 1;          // the line read last, the header's first
    std::vector<std::string_view> fields_;
    std::vector<ReplayedRecord> sent_;  // the records of the frame being reviewed
};

// Reviews the frames played, the first `played` of scenario, read again from the start.
bool ReviewAgain(const Scenario& scenario, std::size_t played, RunReview& review,
                 std::string& error);

// Whether the recorder's files hold all it was sent, from the status it left (recording.h) and
// what the summary read back of them; false, with the reason, when a write failed or the rows
// and lines read back are not those it wrote.
bool CheckRecorderWrites(const Summary& summary, const std::filesystem::path& telemetry,
                         const std::filesystem::path& journal, std::string& error);

}  // namespace host
