/*
 * Builds the note lines from two sources, the settings folder and the log's complaints, in that
 * order.
 */
#include "tools/host/no_records.h"

#include "tools/host/host_log.h"

namespace host {

std::vector<std::string> WhyNoRecords(const HostLog& log, const std::string& settingsFolder) {
    std::vector<std::string> lines;
    if (!settingsFolder.empty()) {
        lines.push_back("no settings.json in " + settingsFolder +
                        ", the folder the host gave the plug-in (SetComponentPath)");
    }
    for (const std::string& complaint : log.Complaints()) {
        lines.push_back("the plug-in logged " + complaint);
    }
    // Also added below a missing settings.json, since it depends on the complaints alone.
    if (log.Complaints().empty()) lines.push_back("the plug-in logged no warning or error; see host.log");
    return lines;
}

}  // namespace host
