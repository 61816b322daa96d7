// Writing to the host's log. Each call is one line of the host log, with no prefix of ours, and
// does nothing while the host has granted no LogAPI.
#pragma once

namespace orrindale {

void LogInfo(const char* text);
void LogWarning(const char* text);
void LogError(const char* text);

}  // namespace orrindale
