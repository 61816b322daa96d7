#include "tools/host/outputs.h"

#include <algorithm>
#include <iterator>

namespace host {
namespace {
// What every completed run writes.
const char* const kRunFiles[] = {kHostLogFile, kTelemetryFile, kJournalFile, kSummaryFile,
                                 kSpikesFile};
// What an earlier run may have left besides: a capture's send times and its report.
const char* const kOtherFiles[] = {kSendTimesFile, kReportFile};

bool Kept(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The results an earlier run left in dir, and the parts of a run that never completed, but for
// the names kept (this run's, committed); the component folder's settings copy unless
// keepComponentSettings, and only as long as nothing else is in that folder.
void RemoveEarlierRun(const std::filesystem::path& dir, const std::vector<std::string>& kept,
                      bool keepComponentSettings) {
    std::error_code ec;
    std::vector<std::string> names(std::begin(kRunFiles), std::end(kRunFiles));
    names.insert(names.end(), std::begin(kOtherFiles), std::end(kOtherFiles));
    for (const std::string& name : names) {
        if (!Kept(kept, name)) std::filesystem::remove(dir / name, ec);
        std::filesystem::remove(dir / (name + ".part"), ec);
    }
    // An earlier run's window and scope shots are of other frames, or of another drive.
    std::vector<std::filesystem::path> shots;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::filesystem::path& file = entry.path();
        const std::filesystem::path ext = file.extension();
        const std::string name = file.filename().u8string();
        if ((name.rfind(kWindowShotPrefix, 0) == 0 || name.rfind(kScopeShotPrefix, 0) == 0) &&
            (ext == ".png" || ext == ".txt" || ext == ".part") && !Kept(kept, name)) {
            shots.push_back(file);
        }
    }
    for (const auto& shot : shots) std::filesystem::remove(shot, ec);
    // The settings copy an earlier run gave the plug-in, with its folder, but only when the folder
    // holds that file alone: beside a plug-in file, a capture or anything else it is not ours.
    const std::filesystem::path component = dir / kComponentFolder;
    if (keepComponentSettings || !std::filesystem::is_directory(component, ec)) return;
    std::size_t entries = 0;
    bool settings = false;
    for (const auto& entry : std::filesystem::directory_iterator(component, ec)) {
        ++entries;
        settings = settings || entry.path().filename() == kSettingsFile;
    }
    if (!ec && entries == 1 && settings) {
        std::filesystem::remove(component / kSettingsFile, ec);
        std::filesystem::remove(component, ec);
    }
}

}  // namespace

RunOutputs::~RunOutputs() {
    if (committed_) return;
    Discard();
    std::error_code ec;
    if (created_) std::filesystem::remove(dir_, ec);  // only when empty
}

bool RunOutputs::Prepare(std::string& error) {
    std::error_code ec;
    created_ = !std::filesystem::exists(dir_, ec);
    std::filesystem::create_directories(dir_, ec);
    if (ec) {
        error = "cannot create " + dir_.u8string() + ": " + ec.message();
        return false;
    }
    dir_ = std::filesystem::absolute(dir_, ec);
    return true;
}

std::filesystem::path RunOutputs::Extra(const std::string& name) {
    extra_.push_back(name);
    return Part(name.c_str());
}

std::vector<std::string> RunOutputs::Names() const {
    std::vector<std::string> names(std::begin(kRunFiles), std::end(kRunFiles));
    names.insert(names.end(), extra_.begin(), extra_.end());
    return names;
}

std::filesystem::path RunOutputs::Part(const char* name) const {
    return dir_ / (std::string(name) + ".part");
}

bool RunOutputs::Commit(std::string& error, bool earlierRunB) {
    const std::vector<std::string> names = Names();
    // An earlier file of the same name is set aside (NAME.earlier) before the part takes its
    // name, so that a rename that fails half-way puts every earlier one back: half a set of
    // results is no result, and the earlier set stays whole.
    std::vector<std::string> aside, renamed;
    const auto earlier = [this](const std::string& name) { return dir_ / (name + ".earlier"); };
    const auto undo = [&]() {
        std::error_code ignored;
        for (const std::string& done : renamed) std::filesystem::remove(Final(done.c_str()), ignored);
        for (const std::string& kept : aside) {
            std::filesystem::rename(earlier(kept), Final(kept.c_str()), ignored);
        }
    };
    for (const std::string& file : names) {
        const char* name = file.c_str();
        std::error_code ec;
        if (!std::filesystem::exists(Part(name), ec)) continue;
        if (std::filesystem::exists(Final(name), ec)) {
            std::filesystem::rename(Final(name), earlier(file), ec);
            if (ec) {
                error = "cannot set " + Final(name).u8string() + " aside: " + ec.message();
                undo();
                return false;
            }
            aside.push_back(file);
        }
        std::filesystem::rename(Part(name), Final(name), ec);
        if (ec) {
            error = "cannot rename " + Part(name).u8string() + ": " + ec.message();
            undo();
            return false;
        }
        renamed.push_back(file);
    }
    committed_ = true;
    std::error_code ec;
    for (const std::string& file : aside) std::filesystem::remove(earlier(file), ec);
    RemoveEarlierRun(dir_, names, keepComponentSettings_);
    const std::filesystem::path compared = dir_ / kComparedFolder;
    if (earlierRunB && std::filesystem::is_directory(compared, ec)) {
        RemoveEarlierRun(compared, {}, false);
        std::filesystem::remove(compared, ec);  // only when empty
    }
    return true;
}

void RunOutputs::Discard() {
    std::error_code ec;
    for (const std::string& name : Names()) std::filesystem::remove(Part(name.c_str()), ec);
}

}  // namespace host
