/*
 * Reads settings texts as JSON to compare two of them, to look up single keys under the vendor's
 * member, or to write a changed copy. Every entry point parses its input afresh through Parse into
 * a local document, so calls share no state and may come in any order. The comparison strips the
 * capture keys from both sides before it looks for differences; the writers check the root and the
 * vendor's member before they change anything, then hand the finished text to WriteWholeFile.
 * jsoncpp's exceptions stop here, turned into a message, false or the values gathered so far.
 */
#include "tools/host/capture_settings.h"

#include <json/json.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "motion/motion_api.h"
#include "tools/host/files.h"
#include "tools/host/os.h"

namespace host {
namespace {

constexpr const char* kVendorKey = TILTRUNE_VENDOR;
// Keys that say how the drive was captured, not how the seat was moved.
constexpr const char* kCaptureKeys[] = {"capture", "capture_limit_mb"};

// jsoncpp's reasons come as indented lines; a message wants one.
std::string OneLine(const std::string& text) {
    // A run of white space is only remembered, then written as one space before the next visible
    // character, so none is left at either end: "  a \n b " gives "a b".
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

// jsoncpp's reasons ("* Line 1, Column 3\n  Syntax error: ...\nSee Line 1, Column 2 for
// detail.\n", one block each) in the simulator's words: "line 1, column 3: Syntax error: ...
// (see line 1, column 2)", the blocks joined by "; ".
std::string Reasons(const std::string& errors) {
    std::istringstream in(errors);
    std::vector<std::string> reasons;
    std::string line;
    while (std::getline(in, line)) {
        unsigned long row = 0, column = 0;
        char rest = 0;
        // The count must be exactly 2: the trailing %c finds nothing when the line ends at the
        // column number, so a line with more text after it is not taken for a block's heading.
        if (std::sscanf(line.c_str(), "* Line %lu, Column %lu%c", &row, &column, &rest) == 2) {
            // The trailing %c matters here: sscanf would return 2 even if " for detail" were
            // absent, and 3 proves that the words and one more character were there.
            reasons.push_back("line " + std::to_string(row) + ", column " + std::to_string(column) + ":");
        } else if (std::sscanf(line.c_str(), "See Line %lu, Column %lu for detail%c", &row, &column, &rest) == 3 &&
                   !reasons.empty()) {
            reasons.back() += " (see line " + std::to_string(row) + ", column " + std::to_string(column) + ")";
        } else if (!OneLine(line).empty()) {
            // Text ahead of any heading gets an empty block of its own, since back() on an empty
            // vector is undefined.
            if (reasons.empty()) reasons.emplace_back();
            reasons.back() += (reasons.back().empty() ? "" : " ") + OneLine(line);
        }
    }
    std::string out;
    for (const std::string& reason : reasons) out += (out.empty() ? "" : "; ") + reason;
    return out;
}

// On success error keeps what it held. The two writers rely on that: an error still empty tells
// them that the text parsed but its root is no object.
bool Parse(std::istream& in, Json::Value& value, std::string& error) {
    Json::CharReaderBuilder builder;  // comments allowed, as the plug-in reads its file
    std::string errors;
    if (Json::parseFromStream(builder, in, &value, &errors)) return true;
    error = Reasons(errors);
    return false;
}

// The vendor's member of a settings text, held in document; null when the text is no settings
// document or the member is no object. Throws what jsoncpp throws.
const Json::Value* VendorOf(const std::string& text, Json::Value& document) {
    // The result points into document, which must outlive it. A missing member is inserted as null
    // by the non-const lookup, then fails the isObject test.
    std::istringstream in(text);
    std::string error;
    if (!Parse(in, document, error) || !document.isObject()) return nullptr;
    const Json::Value& vendor = document[kVendorKey];
    return vendor.isObject() ? &vendor : nullptr;
}

// One line without comments, so that a document fits a message line; a file written from it loses
// the comments of its source.
std::string Compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    return Json::writeString(builder, value);
}

// Strips the keys from every object directly under the root, whatever its name, but not from the
// root itself. An object emptied this way stays: {"X":{"capture":"d"}} becomes {"X":{}}, which
// still differs from a document without X.
void DropCaptureKeys(Json::Value& document) {
    if (!document.isObject()) return;
    for (const std::string& name : document.getMemberNames()) {
        Json::Value& member = document[name];
        if (!member.isObject()) continue;
        for (const char* key : kCaptureKeys) member.removeMember(key);
    }
}

// The members, and the members of members, whose values differ: "Karvoss.surface".
std::string DifferingKeys(const Json::Value& a, const Json::Value& b, const std::string& prefix) {
    if (!a.isObject() || !b.isObject()) return prefix.empty() ? "the whole document" : prefix;
    std::string keys;
    auto note = [&keys](const std::string& key) { keys += (keys.empty() ? "" : ", ") + key; };
    // The union of both sides' names, those of a first, so that keys added and keys removed are
    // both reported.
    std::vector<std::string> names = a.getMemberNames();
    for (const std::string& name : b.getMemberNames()) {
        if (!a.isMember(name)) names.push_back(name);
    }
    for (const std::string& name : names) {
        const Json::Value& x = a.isMember(name) ? a[name] : Json::Value::nullSingleton();
        const Json::Value& y = b.isMember(name) ? b[name] : Json::Value::nullSingleton();
        // A missing key reads as null above, so membership is compared too; otherwise an explicit
        // null would pass for an absent key.
        if (x == y && a.isMember(name) == b.isMember(name)) continue;
        const std::string key = prefix.empty() ? name : prefix + "." + name;
        // Only the root's members are opened, which bounds the recursion at one level:
        // {"V":{"x":{"p":1}}} against p 2 is reported as "V.x", not "V.x.p".
        if (prefix.empty() && x.isObject() && y.isObject()) {
            note(DifferingKeys(x, y, key));
        } else {
            note(key);
        }
    }
    return keys;
}

}  // namespace

// Empty means that the two documents are equal without their capture keys; a missing file, bad
// JSON or an exception gives text as well, so a failed comparison is never taken for a match.
std::string SettingsDifference(const std::string& captured, const std::filesystem::path& file,
                               const std::string& whose) {
    try {
        Json::Value then;
        std::string error;
        std::istringstream line(captured);
        if (!Parse(line, then, error)) return "the capture's settings line is not JSON: " + error;
        DropCaptureKeys(then);
        Json::Value now;
        std::string here;
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            here = "(no " + Utf8FromPath(file.filename()) + ")";
        } else if (!Parse(in, now, error)) {
            here = "(not JSON: " + error + ")";
        } else {
            DropCaptureKeys(now);
            // Parsed values are compared, so key order, spacing and comments make no difference.
            if (now == then) return {};
            here = Compact(now);
        }
        // A leading parenthesis marks one of the placeholders above, for which there is no
        // document to list keys from; compact JSON cannot begin with one.
        const std::string keys =
            here[0] == '(' ? std::string() : " (" + DifferingKeys(then, now, "") + ")";
        return whose + " differ from those of the capture" + keys +
               ":\n  capture: " + Compact(then) + "\n  here:    " + here;
    } catch (const Json::Exception& e) {
        return std::string("the settings cannot be compared: ") + e.what();
    }
}

bool IsSettingsDocument(const std::string& text, std::string& error) {
    try {
        std::istringstream in(text);
        Json::Value document;
        if (!Parse(in, document, error)) {
            error = "not JSON: " + error;
            return false;
        }
        // An array or a bare number can parse as well, but has no members to hold settings.
        if (!document.isObject()) {
            error = "not a settings document: its root is not an object";
            return false;
        }
        return true;
    } catch (const Json::Exception& e) {
        error = std::string("not JSON: ") + e.what();
        return false;
    }
}

// The key counts when it is present and not null; its value is not examined. Text that is no
// settings document gives false.
bool EnablesPlatform(const std::string& text) {
    try {
        Json::Value document;
        const Json::Value* vendor = VendorOf(text, document);
        return vendor != nullptr && vendor->isMember("enabled") && !(*vendor)["enabled"].isNull();
    } catch (const Json::Exception&) {
        return false;
    }
}

ShapingKeys ShapingOf(const std::string& text) {
    ShapingKeys keys;
    try {
        Json::Value document;
        const Json::Value* found = VendorOf(text, document);
        if (found == nullptr) return keys;
        const Json::Value& vendor = *found;
        // Only a JSON true counts; 1 or "true" reads as false.
        const auto truth = [&vendor](const char* key) {
            const Json::Value& value = vendor[key];
            return value.isBool() && value.asBool();
        };
        // Zero stands for no limit, and so do a missing key, text, a negative number and a
        // boolean, which is ruled out first so that true cannot become a limit of 1.
        const auto limit = [&vendor](const char* key) {
            const Json::Value& value = vendor[key];
            return !value.isBool() && value.isNumeric() && value.asDouble() > 0.0 ? value.asDouble()
                                                                                 : 0.0;
        };
        keys.unwrapAngles = truth("unwrap_angles");
        keys.settleAfterGaps = truth("settle_after_gaps");
        keys.rateLimit = limit("rate_limit");
        keys.accelerationLimit = limit("acceleration_limit");
        keys.accelerations = vendor.isMember("heaveswaysurge") && !vendor["heaveswaysurge"].isNull();
    } catch (const Json::Exception&) {
    }
    return keys;
}

bool WriteSettingsWithCapture(const std::filesystem::path& from, const std::filesystem::path& to,
                              const std::string& folder, std::string& error) {
    try {
        std::ifstream in(from, std::ios::binary);
        Json::Value document;
        if (!in) {
            error = "no " + Utf8FromPath(from);
            return false;
        }
        if (!Parse(in, document, error) || !document.isObject()) {
            error = Utf8FromPath(from) + " is not a settings document" + (error.empty() ? "" : ": " + error);
            return false;
        }
        // The lookup inserts null when the member is missing, and the assignment below turns null
        // into an object, so settings without the member gain one. Any other type is refused, as
        // jsoncpp throws on a keyed lookup in it.
        Json::Value& vendor = document[kVendorKey];
        if (!vendor.isObject() && !vendor.isNull()) {
            error = Utf8FromPath(from) + ": its " + kVendorKey + " member is not an object";
            return false;
        }
        vendor["capture"] = folder;
        return WriteWholeFile(to, Compact(document) + "\n", error);
    } catch (const Json::Exception& e) {
        error = Utf8FromPath(from) + ": " + e.what();
        return false;
    }
}

bool WriteSuggestedSettings(const std::string& text, const ShapingKeys& keys,
                            const std::filesystem::path& to, std::string& error) {
    try {
        std::istringstream in(text);
        Json::Value document;
        if (!Parse(in, document, error) || !document.isObject()) {
            error = "the settings are not a settings document" + (error.empty() ? "" : ": " + error);
            return false;
        }
        Json::Value& vendor = document[kVendorKey];
        // Unlike WriteSettingsWithCapture, this needs the member to exist already.
        if (!vendor.isObject()) {
            error = std::string("the settings have no ") + kVendorKey + " member to shape";
            return false;
        }
        // Keys are only added or overwritten: a false flag or a zero limit leaves whatever the
        // settings already hold.
        if (keys.unwrapAngles) vendor["unwrap_angles"] = true;
        if (keys.settleAfterGaps) vendor["settle_after_gaps"] = true;
        // A limit of whole units as an integer, as a user writes it.
        const auto limit = [](double value) {
            // The bound is tested before the cast, keeping it within the integer's range: 5.0 is
            // written as 5, while 2.5 and anything from 1e9 up stay floating point.
            return value == std::floor(value) && value < 1e9 ? Json::Value(static_cast<Json::Int64>(value))
                                                              : Json::Value(value);
        };
        if (keys.rateLimit > 0.0) vendor["rate_limit"] = limit(keys.rateLimit);
        if (keys.accelerationLimit > 0.0) vendor["acceleration_limit"] = limit(keys.accelerationLimit);
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "    ";
        builder["precision"] = 15;  // 0.1, not 0.10000000000000001
        return WriteWholeFile(to, Json::writeString(builder, document) + "\n", error);
    } catch (const Json::Exception& e) {
        error = e.what();
        return false;
    }
}

}  // namespace host
