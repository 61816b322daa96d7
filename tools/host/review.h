// After a run: its frames read again from the scenario beside the records that the recorder
// wrote in telemetry.csv, a frame at a time, the two in step: each record goes to the summary's
// tally with the host's answers in the frame it was sent in and in the one before, and each
// played row to the capture's replay with the records of its frame. Neither the frames nor the
// records are held beyond the frame being looked at.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace host {

class CaptureReplay;
class RecordTally;
class Scenario;
struct Summary;

// played: the frames played, from the first. telemetry: the recorder's CSV; empty when the
// records are not looked at (a capture's own times alone). False, with the reason, when the CSV
// does not start with the recorder's header.
bool ReviewRun(const Scenario& scenario, std::size_t played, const std::filesystem::path& telemetry,
               RecordTally* tally, CaptureReplay& replay, std::string& error);

// Whether the recorder's files hold all it was sent, from the status it left (recording.h) and
// what the summary read back of them; false, with the reason, when a write failed or the rows
// and lines read back are not those it wrote.
bool CheckRecorderWrites(const Summary& summary, const std::filesystem::path& telemetry,
                         const std::filesystem::path& journal, std::string& error);

}  // namespace host
