// Reading settings.json with jsoncpp and turning it into PlatformSettings. jsoncpp throws on
// malformed input and on values of the wrong kind; every call into it here sits inside a try, so
// that nothing it throws reaches the host.
#include "settings/settings.h"

#include <json/json.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "motion/link.h"
#include "platform/platform.h"
#include "plugin/component_path.h"
#include "plugin/log.h"

namespace orrindale {
namespace {

constexpr const char* kSettingsFileName = "settings.json";

// The file is two levels deep; anything much deeper is not a settings file, and jsoncpp's own
// limit of 1000 levels would strain a host thread's stack.
constexpr int kNestingLimit = 64;

// The presence switches: any non-null value turns a feature on, false and 0 included.
struct Switch {
    const char* key;
    bool PlatformSettings::*flag;
    const char* disabledText;
    const char* enabledText;
};

constexpr Switch kSwitches[] = {
    {"surface", &PlatformSettings::surfaceFlag,
     "Karvoss surface integration is disabled in the settings file.",
     "Karvoss surface integration is enabled in the settings file."},
    {"velocity", &PlatformSettings::velocityFlag,
     "Karvoss velocity integration is disabled in the settings file.",
     "Karvoss velocity integration is enabled in the settings file."},
    {"heaveswaysurge", &PlatformSettings::hssFlag,
     "Karvoss hss integration is disabled in the settings file.",
     "Karvoss hss integration is enabled in the settings file."},
};

// The shaping keys. A missing key, null and false leave a stage off without a word; any other
// value than those a key takes turns that key alone off, with one warning.
struct ShapingSwitch {
    const char* key;
    bool ShapingSettings::*flag;
    const char* wrongKindText;
};

constexpr ShapingSwitch kShapingSwitches[] = {
    {"unwrap_angles", &ShapingSettings::unwrapAngles,
     "Karvoss unwrap_angles in the settings file is not true or false; angle differences are not "
     "unwrapped."},
    {"settle_after_gaps", &ShapingSettings::settleAfterGaps,
     "Karvoss settle_after_gaps in the settings file is not true or false; differences are taken "
     "across gaps."},
};

struct ShapingLimit {
    const char* key;
    double ShapingSettings::*limit;
    const char* unit;
    const char* wrongKindText;
};

constexpr ShapingLimit kShapingLimits[] = {
    {"rate_limit", &ShapingSettings::rateLimit, "deg/s",
     "Karvoss rate_limit in the settings file is not a number above 0; rates are not limited."},
    {"acceleration_limit", &ShapingSettings::accelerationLimit, "g",
     "Karvoss acceleration_limit in the settings file is not a number above 0; accelerations are "
     "not limited."},
};

// A member of an object without adding it, null when missing.
const Json::Value* Member(const Json::Value& object, const char* key) {
    return object.find(key, key + std::strlen(key));
}

// The shortest text that reads back as the same double: 1000, 2.5, 1e-05.
std::string Number(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

ShapingSettings ReadShaping(const Json::Value& vendor) {
    ShapingSettings shaping;
    for (const ShapingSwitch& s : kShapingSwitches) {
        const Json::Value* value = Member(vendor, s.key);
        if (value == nullptr || value->isNull()) continue;
        if (value->isBool()) {
            shaping.*s.flag = value->asBool();
        } else {
            LogWarning(s.wrongKindText);
        }
    }
    for (const ShapingLimit& l : kShapingLimits) {
        const Json::Value* value = Member(vendor, l.key);
        if (value == nullptr || value->isNull() || (value->isBool() && !value->asBool())) continue;
        const double limit = value->isNumeric() ? value->asDouble() : 0.0;
        if (limit > 0.0 && std::isfinite(limit)) {
            shaping.*l.limit = limit;
        } else {
            LogWarning(l.wrongKindText);
        }
    }
    return shaping;
}

// "Karvoss shaping: unwrap_angles, rate_limit 1000 deg/s." naming the stages that are on.
std::string ShapingText(const ShapingSettings& shaping) {
    std::string on;
    auto name = [&on](const std::string& part) { on += (on.empty() ? "" : ", ") + part; };
    for (const ShapingSwitch& s : kShapingSwitches) {
        if (shaping.*s.flag) name(s.key);
    }
    for (const ShapingLimit& l : kShapingLimits) {
        if (shaping.*l.limit > 0.0) name(std::string(l.key) + " " + Number(shaping.*l.limit) + " " + l.unit);
    }
    return "Karvoss shaping: " + on + ".";
}

void LogUnusable(const std::string& reason) {
    LogError(("Settings file " + SettingsPath() + " can not be used: " + reason).c_str());
}

// jsoncpp's reasons come as indented lines; the log wants one line.
std::string OneLine(const std::string& text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

bool IsUsableRoot(const Json::Value& root) {
    return root.isNull() || root.isObject() || (root.isArray() && root.empty());
}

// The vendor member, added as null when missing; null when the document is not an object.
Json::Value* VendorMember() {
    Json::Value& document = SettingsDocument();
    if (!document.isNull() && !document.isObject()) return nullptr;
    return &document[GetPlatformSettings().vendorKey];
}

void LogVendorNotObject() {
    LogUnusable(std::string("the member \"") + GetPlatformSettings().vendorKey +
                "\" is not an object.");
}

void ApplyVendor(const Json::Value& vendor) {
    PlatformSettings& settings = GetPlatformSettings();
    for (const Switch& s : kSwitches) {
        const bool on = !vendor[s.key].isNull();
        settings.*s.flag = on;
        LogInfo(on ? s.enabledText : s.disabledText);
    }
    settings.shaping = ReadShaping(vendor);
    if (settings.shaping.On()) LogInfo(ShapingText(settings.shaping).c_str());
    if (vendor["enabled"].isNull()) {
        LogInfo("Karvoss platform integration is disabled in the settings file.");
        return;
    }
    LogInfo("Karvoss platform integration enabled.");
    // A start-up that follows another without a shutdown must not strand the earlier link in
    // motion control.
    DisconnectPlatform();
    settings.link = CreateMotionLink();
    if (settings.link != nullptr) {
        settings.connected = true;
    } else {
        LogError("Can not connect to Karvoss platform.");
    }
}

}  // namespace

std::string LimitKeys(const ShapingSettings& shaping) {
    std::string keys;
    for (const ShapingLimit& l : kShapingLimits) {
        if (shaping.*l.limit > 0.0) keys += (keys.empty() ? "" : ", ") + std::string(l.key);
    }
    return keys;
}

PlatformSettings& GetPlatformSettings() {
    static PlatformSettings settings;
    return settings;
}

Json::Value& SettingsDocument() {
    static Json::Value document;
    return document;
}

void ResetSettingsToLoad() {
    PlatformSettings& settings = GetPlatformSettings();
    DestroyMotionLink(settings.link);
    settings = PlatformSettings{};
    SettingsDocument() = Json::Value();
}

std::string SettingsPath() { return ComponentPath() + kSettingsFileName; }

namespace {

enum class FileRead { Read, NotOpened, Failed };

// The whole file, opened through the platform layer (which finds it in a folder named in any
// language). The file is closed whatever happens, the append running out of memory included.
FileRead ReadWholeFile(const std::string& path, std::string& text) {
    platform::FileError error = platform::FileError::None;
    const platform::FileHandle file =
        platform::OpenFile(path.c_str(), platform::FileMode::Read, error);
    if (file == platform::kNoFile) return FileRead::NotOpened;
    struct Closer {
        platform::FileHandle file;
        ~Closer() { platform::CloseFile(file); }
    } closer{file};
    char chunk[4096];
    std::ptrdiff_t read = 0;
    while ((read = platform::ReadFromFile(file, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<std::size_t>(read));
    }
    return read == 0 ? FileRead::Read : FileRead::Failed;
}

}  // namespace

SettingsRead ReadSettingsDocument() {
    try {
        std::string text;
        switch (ReadWholeFile(SettingsPath(), text)) {
        case FileRead::Read:
            break;
        case FileRead::NotOpened:
            return SettingsRead::NotOpened;
        case FileRead::Failed:
            // Found but not read to its end: what was read is not taken for the file.
            LogUnusable("it cannot be read.");
            return SettingsRead::Unusable;
        }
        Json::CharReaderBuilder builder;  // comments allowed, any root: as stream extraction
        builder["stackLimit"] = kNestingLimit;
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value parsed;
        std::string errors;
        if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) {
            LogUnusable(OneLine(errors));
            return SettingsRead::Unusable;
        }
        if (!IsUsableRoot(parsed)) {
            LogUnusable("its root is not an object.");
            return SettingsRead::Unusable;
        }
        SettingsDocument().swap(parsed);
        return SettingsRead::Read;
    } catch (const Json::Exception& e) {
        LogUnusable(OneLine(e.what()));
        return SettingsRead::Unusable;
    } catch (const std::bad_alloc&) {
        // Nothing is logged: the message would need memory too. The document keeps what it held.
        return SettingsRead::Unusable;
    }
}

void ApplySettings() {
    // Shaping holds for one start-up: off unless this start-up's vendor member turns it on.
    GetPlatformSettings().shaping = ShapingSettings{};
    if (ReadSettingsDocument() == SettingsRead::Unusable) return;
    try {
        const Json::Value& document = SettingsDocument();
        if (document.empty()) {
            const std::string missing =
                std::string("Settings file ") + kSettingsFileName + " can not be found.";
            LogWarning(missing.c_str());
            return;
        }
        LogInfo("Settings loaded.");
        std::string platforms = "Settings found for following motion platforms:\n";
        for (auto member = document.begin(); member != document.end(); ++member) {
            platforms += "  " + member.name() + "\n";
        }
        LogInfo(platforms.c_str());
        const Json::Value* vendor = VendorMember();
        if (vendor == nullptr || vendor->empty()) return;
        if (!vendor->isObject()) {
            LogVendorNotObject();
            return;
        }
        ApplyVendor(*vendor);
    } catch (const Json::Exception& e) {
        LogUnusable(OneLine(e.what()));
    }
}

void DisconnectPlatform() {
    PlatformSettings& settings = GetPlatformSettings();
    if (!settings.connected) return;
    EndMotionControl(settings.link);
    DestroyMotionLink(settings.link);
    settings.connected = false;
    settings.link = nullptr;
}

bool ReloadSettingsForMission() {
    // Only the containers are ever kept in the document, so emptying it cannot throw.
    SettingsDocument().clear();
    ReadSettingsDocument();
    if (SettingsDocument().empty()) return false;
    const Json::Value* vendor = VendorMember();
    if (vendor == nullptr || vendor->empty()) return false;
    if (!vendor->isObject()) {
        LogVendorNotObject();
        return false;
    }
    return true;
}

CaptureSettings ReadCaptureSettings() {
    CaptureSettings capture;
    try {
        const Json::Value& document = SettingsDocument();
        if (!document.isObject()) return capture;
        const Json::Value* vendor = Member(document, GetPlatformSettings().vendorKey);
        if (vendor == nullptr || !vendor->isObject()) return capture;
        const Json::Value* folder = Member(*vendor, "capture");
        if (folder == nullptr || folder->isNull()) return capture;
        if (!folder->isString()) {
            LogWarning("Karvoss capture in the settings file is not a text; nothing is captured.");
            return capture;
        }
        const Json::Value* limit = Member(*vendor, "capture_limit_mb");
        if (limit != nullptr && !limit->isNull()) {
            const double mib = limit->isNumeric() ? limit->asDouble() : 0.0;
            if (mib > 0.0 && std::isfinite(mib)) {
                capture.limitMiB = mib;
            } else {
                LogWarning(
                    "Karvoss capture_limit_mb in the settings file is not a number above 0; the "
                    "capture stops at 1024 MiB.");
            }
        }
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        // The file's comments stay out of it: they would break the line, and it would no longer
        // read as JSON.
        writer["commentStyle"] = "None";
        capture.settingsLine = Json::writeString(writer, document);
        capture.folder = folder->asString();
        capture.on = true;
    } catch (const Json::Exception& e) {
        LogUnusable(OneLine(e.what()));
        capture = CaptureSettings{};
    }
    return capture;
}

std::string MotionProfileName() {
    const Json::Value* vendor = VendorMember();
    if (vendor == nullptr || !vendor->isObject()) return std::string();
    const Json::Value& profile = (*vendor)["telemetry"];
    // jsoncpp has no text form for a container and throws for one.
    if (profile.isArray() || profile.isObject()) {
        LogWarning(
            "Karvoss telemetry profile in the settings file is not a text, a number or a truth "
            "value; the empty profile is activated.");
        return std::string();
    }
    return profile.asString();
}

}  // namespace orrindale
