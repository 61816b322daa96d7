/*
 * Holds which settings.json a run plays with and hands the plug-in a folder to find it in. It
 * starts on the file beside the plug-in; a successful Use switches it to a named file, whose bytes
 * are kept in memory. MakeComponentFolder then picks or builds the folder, and Facts, given that
 * same folder, describes the outcome.
 */
#include "tools/host/run_settings.h"

#include <fstream>
#include <iterator>

#include "tools/host/capture_settings.h"
#include "tools/host/files.h"
#include "tools/host/os.h"
#include "tools/host/outputs.h"

namespace host {

// file_ is built from the member, not the moved-from parameter, so pluginFolder_ must stay
// declared before file_.
RunSettings::RunSettings(std::filesystem::path pluginFolder)
    : pluginFolder_(std::move(pluginFolder)), file_(pluginFolder_ / kSettingsFile) {}

bool RunSettings::Use(const std::filesystem::path& file, const char* option, std::string& error) {
    std::error_code ec;
    // On failure full is empty, so the open below fails and the message names the path as given.
    const std::filesystem::path full = std::filesystem::absolute(file, ec);
    const std::string name = Utf8FromPath(ec ? file : full);
    if (std::filesystem::is_directory(full, ec)) {
        error = name + ": a folder, not a settings file";
        return false;
    }
    std::ifstream in(full, std::ios::binary);
    if (!in) {
        error = "cannot read " + name;
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + name;
        return false;
    }
    if (!IsSettingsDocument(text, error)) {
        error = name + ": " + error;
        return false;
    }
    // Members change only after every check has passed, so a failed Use leaves the earlier choice
    // standing.
    file_ = full;
    text_ = std::move(text);
    named_ = true;
    option_ = option;
    return true;
}

std::string RunSettings::Whose() const {
    return named_ ? "the settings of " + Utf8FromPath(shown_.empty() ? file_ : shown_)
                  : std::string("the settings beside the plug-in");
}

bool RunSettings::MakeComponentFolder(const std::filesystem::path& out,
                                      std::filesystem::path& folder, std::string& error) const {
    if (!named_) {
        folder = pluginFolder_;
        return true;
    }
    const std::filesystem::path own = out / kComponentFolder;
    // Writes the bytes that Use checked, so later edits to the named file do not reach the
    // plug-in.
    if (!MakeFolder(out, error) || !MakeFolder(own, error) ||
        !WriteWholeFile(own / kSettingsFile, text_, error)) {
        return false;
    }
    folder = own;
    return true;
}

// Without host:: the member's own name would hide the free function.
bool RunSettings::EnablesPlatform() const { return host::EnablesPlatform(Text()); }

std::string RunSettings::Text() const {
    if (named_) return text_;
    std::ifstream in(file_, std::ios::binary);
    if (!in) return {};
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string SettingsFacts::Line() const {
    if (file.empty()) return "none: no settings.json beside the plug-in";
    return file + (beside ? ", beside the plug-in" : "") +
           (copy.empty() ? "" : ", given to the plug-in as " + copy);
}

SettingsFacts RunSettings::Facts(const std::filesystem::path& folder) const {
    SettingsFacts facts;
    facts.beside = !named_;
    facts.given = named_ ? "given with " + option_ : "beside the plug-in";
    std::error_code ec;
    // With ec, a failed lookup counts as no file instead of throwing.
    if (!named_ && !std::filesystem::exists(file_, ec)) return facts;
    facts.file = Utf8FromPath(shown_.empty() ? file_ : shown_);
    // A named file, or the one beside the plug-in copied for a run of its own (installed_library.h).
    if (folder != file_.parent_path()) facts.copy = Utf8FromPath(folder / kSettingsFile);
    return facts;
}

}  // namespace host
