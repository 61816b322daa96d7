// Why a run sent no telemetry record at all: the summary's "records sent 0" alone leaves a new
// user guessing, while the plug-in has usually said why in its log, most often that it found no
// settings.json in the folder the host gave it.
#pragma once

#include <string>
#include <vector>

namespace host {

class HostLog;

// The lines to show under "records sent 0": the missing settings.json and the folder where it
// was looked for (settingsFolder, empty when the file was there), then what the plug-in logged
// as warnings and errors, or that it logged none.
std::vector<std::string> WhyNoRecords(const HostLog& log, const std::string& settingsFolder);

}  // namespace host
