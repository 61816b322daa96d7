/*
 * Counts what the plug-in and the host report and writes it as lines of one layout. Host,
 * Component and Problem all go through Line, which puts the current phase in front of the text and
 * drains the file after each message. With no file open Line writes nothing, yet the counts still
 * move, so the totals do not depend on the log.
 */
#include "tools/host/host_log.h"

#include <cstdio>

#include "tools/host/os.h"

namespace host {
namespace {
constexpr int kRepeatsWritten = 5;
constexpr std::size_t kComplaintsKept = 5;
}

HostLog::~HostLog() = default;

bool HostLog::Open(const std::filesystem::path& file, std::string& error) {
    return file_.Open(file, error);
}

bool HostLog::Close(std::string& error) { return !file_.IsOpen() || file_.Close(error); }

void HostLog::ResetCounts() {
    for (long& count : counts_) count = 0;
    problems_ = 0;
    problemTexts_.clear();
    complaints_.clear();
}

void HostLog::Host(const std::string& text) { Line("host", "", text); }

void HostLog::Say(const std::string& text) {
    Host(text);
    std::fprintf(stderr, "orrindale-host: %s\n", text.c_str());
}

void HostLog::Component(Level level, const std::string& source, const std::string& text) {
    static const char* const kLevels[] = {"INFO", "WARNING", "ERROR"};
    ++counts_[static_cast<int>(level)];
    if (level != Level::Info) {
        const std::string complaint = std::string(kLevels[static_cast<int>(level)]) + " at " + phase_ + ": " + text;
        // The first five complaints are kept; later ones are still counted, shown and logged.
        if (complaints_.size() < kComplaintsKept) complaints_.push_back(complaint);
        // A progress line on the terminal is wiped first.
        if (StderrIsTerminal()) std::fprintf(stderr, "%70s\r", "");
        std::string shown;
        for (char c : complaint) shown += c == '\n' ? std::string("\n  ") : std::string(1, c);
        std::fprintf(stderr, "orrindale-host: %sthe plug-in logged %s\n", speaker_.c_str(), shown.c_str());
    }
    Line(source.c_str(), kLevels[static_cast<int>(level)], text);
}

void HostLog::Problem(const std::string& text) {
    ++problems_;
    const int seen = ++problemTexts_[text];
    // The fifth sighting of a text is written and followed by the notice below; from the sixth on
    // only the counts move.
    if (seen <= kRepeatsWritten) Line("host", "PROBLEM", text);
    if (seen == kRepeatsWritten) Line("host", "PROBLEM", "(the same again is counted, not written)");
}

// A message of several lines keeps its line breaks, each further line indented to the text.
void HostLog::Line(const char* source, const char* level, const std::string& text) {
    if (!file_.IsOpen()) return;
    char head[96];
    std::snprintf(head, sizeof head, "%-20s %-10s %-8s ", phase_.c_str(), source, level);
    // Measured from the finished head, because a phase longer than 20 characters widens it; with
    // short fields it is 20+1+10+1+8+1 = 41 spaces.
    const std::string indent(std::string(head).size(), ' ');
    std::string out = head;
    for (char c : text) {
        out += c;
        if (c == '\n') out += indent;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
    file_ << out << '\n';
    // Line by line, so that the log of a run can be followed as it plays (in the work folder).
    std::string ignored;
    file_.Drain(ignored);
}

}  // namespace host
