// report.html: the whole run on one page that a person can send on. drive-report.py beside the
// simulator writes it (with the plots from plot-drive.py); when no Python can run it, as on a
// bench machine without one, the simulator writes a plainer page itself that says so. Either
// way the run's result does not depend on it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "plugin/host_api.h"
#include "tools/host/run_settings.h"

namespace host {

// The Python that runs the report's writer, when not the default (Debian's /usr/bin/python3,
// which has matplotlib; python.exe as Windows finds it).
constexpr const char* kPythonVariable = "ORRINDALE_PYTHON";

struct ReportFacts {
    std::string scenario;
    std::string plugin;         // the plug-in file's full path
    std::string pluginVersion;  // its name and version, as its component table gives them
    double rate = 0.0;  // frames per second
    std::string started;  // local time, YYYY-MM-DD HH:MM:SS
    std::vector<std::string> denied;
    SettingsFacts settings;  // the settings file the run played with, as the summary names it
    // Run B's folder (--compare) as it stands once committed, when it played: the report sets its
    // records beside these.
    std::string compared;
};

// "Orrindale 999.999.999", from the table's identity queries; empty when it answers none.
std::string ComponentIdentity(const ComponentAPI& component);

std::string LocalTimeNow();

// Writes dir/report.html from the run's files in dir, its folder in the work folder (run B's in
// kComparedFolder there). Returns what the page lacks, for the terminal (the page says it too),
// or an empty text; error is set when no page could be written.
std::string WriteReport(const std::filesystem::path& dir, const ReportFacts& facts,
                        std::string& error);

}  // namespace host
