// The settings a capture names and the settings.json the simulator plays with: whether they are
// the same apart from the capture's own keys, whether they enable the platform, and a copy of
// settings.json with capture turned on.
// jsoncpp reads and writes both, as the plug-in does.
#pragma once

#include <filesystem>
#include <string>

#include "tools/host/limit_model.h"

namespace host {

// Empty when the capture's settings line (captured) and the file hold the same settings once
// "capture" and "capture_limit_mb" are left out of every member; else what differs, in a few
// lines: the keys, then both documents on one line each. whose names the file in the first line
// ("the settings beside the plug-in").
std::string SettingsDifference(const std::string& captured, const std::filesystem::path& file,
                               const std::string& whose);

// Whether text is a settings document: JSON, comments allowed as the plug-in reads it, whose
// root is an object. False, with the reason, when it is not.
bool IsSettingsDocument(const std::string& text, std::string& error);

// Whether the settings text enables the platform, by the plug-in's presence test of its switch:
// "enabled" present in the vendor member with any value but null (false included). False for a
// text that is no settings document, or whose vendor member is no object: the plug-in connects
// nothing then.
bool EnablesPlatform(const std::string& text);

// The shaping keys of the settings text's vendor member, as the plug-in reads them; all off for a
// text that is no settings document.
ShapingKeys ShapingOf(const std::string& text);

// Writes to the settings of from with "capture" set to folder in the vendor member (which is
// made when missing). False, with the reason, when from cannot be read as a settings document
// or to cannot be written.
bool WriteSettingsWithCapture(const std::filesystem::path& from, const std::filesystem::path& to,
                              const std::string& folder, std::string& error);

// Writes to the settings text with the shaping keys of its vendor member that keys sets (true
// for a truth test, above 0 for a limit) set so; every other key, member and comment kept. False,
// with the reason, when text is no settings document with a vendor member, or to cannot be
// written.
bool WriteSuggestedSettings(const std::string& text, const ShapingKeys& keys,
                            const std::filesystem::path& to, std::string& error);

}  // namespace host
