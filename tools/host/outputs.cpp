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

// Whether anything is at path, a link to nothing included.
bool Present(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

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
    if (!committed_) Abandon();
}

void RunOutputs::Abandon() {
    std::error_code ec;
    for (const std::string& name : Names()) std::filesystem::remove(Part(name.c_str()), ec);
    if (ownComponentSettings_) {
        const std::filesystem::path settings = dir_ / kComponentFolder / kSettingsFile;
        std::filesystem::remove(settings, ec);
        if (componentSettingsAside_) {
            std::filesystem::rename(Earlier(settings), settings, ec);
        } else {
            std::filesystem::remove(dir_ / kComponentFolder, ec);  // only when empty
        }
        ownComponentSettings_ = componentSettingsAside_ = false;
    }
    if (created_) std::filesystem::remove(dir_, ec);  // only when empty
    created_ = false;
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

bool RunOutputs::OwnComponentSettings(std::string& error) {
    if (ownComponentSettings_) return true;
    const std::filesystem::path settings = dir_ / kComponentFolder / kSettingsFile;
    std::error_code ec;
    if (Present(settings)) {
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(settings, ec))) {
            error = "cannot write " + settings.u8string() + ": something other than a file is there";
            return false;
        }
        if (Present(Earlier(settings))) {
            error = "cannot set " + settings.u8string() + " aside: " +
                    Earlier(settings).u8string() + " is in the way";
            return false;
        }
        std::filesystem::rename(settings, Earlier(settings), ec);
        if (ec) {
            error = "cannot set " + settings.u8string() + " aside: " + ec.message();
            return false;
        }
        componentSettingsAside_ = true;
    }
    ownComponentSettings_ = true;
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

bool RunOutputs::Commit(std::string& error, bool earlierRunB, bool held) {
    for (const std::string& file : Names()) {
        const char* name = file.c_str();
        std::error_code ec;
        if (!std::filesystem::exists(Part(name), ec)) continue;
        if (Present(Final(name))) {
            // Only a file is set aside: a folder or a link of that name is a user's, which the
            // run does not move or replace.
            if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(Final(name), ec))) {
                error = "cannot write " + Final(name).u8string() +
                        ": something other than a file is there";
                PutBack();
                return false;
            }
            // A file in the way is not this run's to replace: a user's, or the only earlier copy
            // that a commit stopped half-way left.
            if (Present(Earlier(Final(name)))) {
                error = "cannot set " + Final(name).u8string() + " aside: " +
                        Earlier(Final(name)).u8string() + " is in the way";
                PutBack();
                return false;
            }
            std::filesystem::rename(Final(name), Earlier(Final(name)), ec);
            if (ec) {
                error = "cannot set " + Final(name).u8string() + " aside: " + ec.message();
                PutBack();
                return false;
            }
            aside_.push_back(file);
        }
        std::filesystem::rename(Part(name), Final(name), ec);
        if (ec) {
            error = "cannot rename " + Part(name).u8string() + ": " + ec.message();
            PutBack();
            return false;
        }
        renamed_.push_back(file);
    }
    committed_ = true;
    if (!held) Settle(earlierRunB);
    return true;
}

void RunOutputs::Settle(bool earlierRunB) {
    std::error_code ec;
    for (const std::string& file : aside_) std::filesystem::remove(Earlier(Final(file.c_str())), ec);
    if (componentSettingsAside_) {
        std::filesystem::remove(Earlier(dir_ / kComponentFolder / kSettingsFile), ec);
    }
    aside_.clear();
    renamed_.clear();
    componentSettingsAside_ = false;
    RemoveEarlierRun(dir_, Names(), ownComponentSettings_);
    const std::filesystem::path compared = dir_ / kComparedFolder;
    if (earlierRunB && std::filesystem::is_directory(compared, ec)) {
        RemoveEarlierRun(compared, {}, false);
        std::filesystem::remove(compared, ec);  // only when empty
    }
}

void RunOutputs::Undo() {
    PutBack();
    committed_ = false;
    Abandon();
}

void RunOutputs::PutBack() {
    std::error_code ignored;
    for (const std::string& done : renamed_) std::filesystem::remove(Final(done.c_str()), ignored);
    for (const std::string& kept : aside_) {
        std::filesystem::rename(Earlier(Final(kept.c_str())), Final(kept.c_str()), ignored);
    }
    renamed_.clear();
    aside_.clear();
}

std::filesystem::path RunOutputs::Earlier(const std::filesystem::path& file) {
    std::filesystem::path name = file.filename();
    name += ".earlier";
    return file.parent_path() / name;
}

}  // namespace host
