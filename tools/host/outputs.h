// The files of one run. Each is written under a temporary name (NAME.part) and given its real
// name only when the run has completed, so that a run that fails or is cut short leaves nothing
// that looks like a result; results of an earlier run in the same folder are removed first.
#pragma once

#include <filesystem>
#include <string>

namespace host {

constexpr const char* kHostLogFile = "host.log";
constexpr const char* kTelemetryFile = "telemetry.csv";
constexpr const char* kJournalFile = "library-journal.txt";
constexpr const char* kSummaryFile = "summary.txt";

class RunOutputs {
public:
    explicit RunOutputs(std::filesystem::path dir) : dir_(std::move(dir)) {}
    ~RunOutputs();
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;

    // Creates the folder and removes the results and parts an earlier run left in it.
    bool Prepare(std::string& error);
    std::filesystem::path Part(const char* name) const;
    std::filesystem::path Final(const char* name) const { return dir_ / name; }
    // Renames every part to its real name.
    bool Commit(std::string& error);

private:
    void Discard();

    std::filesystem::path dir_;
    bool committed_ = false;
};

}  // namespace host
