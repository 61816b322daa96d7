// settings.json and PlatformSettings: what the settings file asks for, and the one record that
// the rest of Orrindale consults about the motion platform.
#pragma once

#include <string>

#include "motion/motion_api.h"

namespace Json {
class Value;
}

namespace orrindale {

struct MotionLink;

// Shaping of the rates and accelerations sent (telemetry/shaping.h), from four keys of the vendor
// member read afresh at every start-up: all off unless that start-up's member turns them on.
// Unlike the presence switches these are truth tests: false is off, as are null and a missing key.
struct ShapingSettings {
    bool unwrapAngles = false;       // "unwrap_angles": true
    bool settleAfterGaps = false;    // "settle_after_gaps": true
    double rateLimit = 0.0;          // "rate_limit", deg/s; 0: rates not limited
    double accelerationLimit = 0.0;  // "acceleration_limit", g; 0: accelerations not limited

    bool On() const {
        return unwrapAngles || settleAfterGaps || rateLimit > 0.0 || accelerationLimit > 0.0;
    }
};

struct PlatformSettings {
    bool connected = false;           // a link exists and the platform may be driven
    const char* vendorKey = TILTRUNE_VENDOR;  // the member of settings.json that configures it
    bool surfaceFlag = false;         // "surface": send the surface bytes
    bool velocityFlag = false;        // "velocity": send the velocity group
    bool hssFlag = false;             // "heaveswaysurge": send the acceleration group
    MotionLink* link = nullptr;       // created at start-up, destroyed at shutdown
    ShapingSettings shaping;          // as the last start-up read it
};

// The process-wide record, created with the values above on first call.
PlatformSettings& GetPlatformSettings();

// The process-wide settings document, null at load.
Json::Value& SettingsDocument();

// The platform settings and the settings document as at load; a link left connected is deleted
// and unloaded without an end of motion control (ReturnToStateAtLoad).
void ResetSettingsToLoad();

// The component path followed directly by "settings.json".
std::string SettingsPath();

enum class SettingsRead {
    Read,       // parsed; the document holds the file
    NotOpened,  // no file to open; the document keeps what it held
    Unusable,   // not JSON, too deep, or a root that is not an object; logged as an error, and
                // the document keeps what it held
};

// Reads the settings file into the settings document.
SettingsRead ReadSettingsDocument();

// The settings step of start-up: read and log the file, set the integration flags and the
// shaping, and connect the platform when the file enables it. Logs its own problems; never throws.
void ApplySettings();

// Ends motion control and destroys the link when the platform is connected.
void DisconnectPlatform();

// The settings part of a mission start: empties the document, reads the file again, and says
// whether it holds a vendor member to act on (false when missing, empty, or not an object, the
// last logged as an error).
bool ReloadSettingsForMission();

// The keys of the shaping limits that are on, in the order of the file format: "rate_limit,
// acceleration_limit", one of them, or empty.
std::string LimitKeys(const ShapingSettings& shaping);

// The capture's switch in the vendor member, read at start-up.
struct CaptureSettings {
    bool on = false;            // "capture" holds a text
    std::string folder;         // that text
    double limitMiB = 1024.0;   // "capture_limit_mb" when it is a number above 0
    std::string settingsLine;   // the settings document on one line, for the capture file
};

// Reads "capture" and "capture_limit_mb" from the vendor member of the settings document. A
// missing or null "capture" is off and logs nothing; a value that is not a text is off and logs
// one warning; so does a "capture_limit_mb" that is not a number above 0, which keeps the
// default.
CaptureSettings ReadCaptureSettings();

// The "telemetry" profile name of the vendor member that ReloadSettingsForMission found, as
// text; the empty text when it is missing, null, or of a kind that has no text form (the last
// logged as a warning).
std::string MotionProfileName();

}  // namespace orrindale
