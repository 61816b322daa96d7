// The host's log file (host.log): what the host did, what the plug-in logged through LogAPI, and
// the problems the host found in the plug-in's calls. Each line names where the run was (the
// phase or the frame), who speaks and at what level, then the text. The plug-in's warnings and
// errors are shown on standard error too, as they come.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/host/files.h"

namespace host {

enum class Level { Info, Warning, Error };

class HostLog {
public:
    HostLog() = default;
    ~HostLog();
    HostLog(const HostLog&) = delete;
    HostLog& operator=(const HostLog&) = delete;

    // Writes into file from now on; false, with the reason, when it cannot be made.
    bool Open(const std::filesystem::path& file, std::string& error);
    // False, with the reason, when a line did not reach the file.
    bool Close(std::string& error);

    // Put before the plug-in's warnings and errors on standard error ("run B: ").
    void SetSpeaker(const std::string& speaker) { speaker_ = speaker; }

    // "load", "StartComponent", "frame 12", ...: put at the start of the lines that follow.
    void SetPhase(const std::string& phase) { phase_ = phase; }
    const std::string& Phase() const { return phase_; }

    // What the host itself did.
    void Host(const std::string& text);
    // What the host did that the person at the terminal is told too: in the log, and on
    // standard error after the program's name.
    void Say(const std::string& text);
    // One message of the plug-in, under the name it gave its log.
    void Component(Level level, const std::string& source, const std::string& text);
    // A call of the plug-in that breaks the host's rules. Every one is counted; each distinct
    // text is written only its first few times, so that a fault repeated every frame does not
    // drown the log.
    void Problem(const std::string& text);

    // The counts, the problems and the complaints start again from none; the file goes on.
    void ResetCounts();

    long Count(Level level) const { return counts_[static_cast<int>(level)]; }
    // The plug-in's first warnings and errors, each as "WARNING at PHASE: text".
    const std::vector<std::string>& Complaints() const { return complaints_; }
    long Problems() const { return problems_; }

private:
    void Line(const char* source, const char* level, const std::string& text);

    OutputFile file_;
    std::string speaker_;
    std::string phase_ = "load";
    long counts_[3] = {0, 0, 0};
    long problems_ = 0;
    std::map<std::string, int> problemTexts_;
    std::vector<std::string> complaints_;
};

}  // namespace host
