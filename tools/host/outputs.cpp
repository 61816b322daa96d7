#include "tools/host/outputs.h"

#include <iterator>

namespace host {
namespace {
const char* const kFiles[] = {kHostLogFile, kTelemetryFile, kJournalFile, kSummaryFile,
                             kSpikesFile, kSendTimesFile, kReportFile};

// The results and parts of an earlier run in dir, and its component folder's settings copy.
void RemoveEarlierRun(const std::filesystem::path& dir) {
    std::error_code ec;
    for (const char* name : kFiles) {
        std::filesystem::remove(dir / name, ec);
        std::filesystem::remove(dir / (std::string(name) + ".part"), ec);
    }
    // An earlier run's window and scope shots are of other frames, or of another drive.
    std::vector<std::filesystem::path> shots;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::filesystem::path& file = entry.path();
        const std::filesystem::path ext = file.extension();
        const std::string name = file.filename().string();
        if ((name.rfind(kWindowShotPrefix, 0) == 0 || name.rfind(kScopeShotPrefix, 0) == 0) &&
            (ext == ".png" || ext == ".txt" || ext == ".part")) {
            shots.push_back(file);
        }
    }
    for (const auto& shot : shots) std::filesystem::remove(shot, ec);
    const std::filesystem::path component = dir / kComponentFolder;
    if (std::filesystem::is_directory(component, ec)) {
        std::filesystem::remove(component / kSettingsFile, ec);
        std::filesystem::remove(component, ec);  // only when empty
    }
}

}  // namespace

RunOutputs::~RunOutputs() {
    if (!committed_) Discard();
}

bool RunOutputs::Prepare(std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) {
        error = "cannot create " + dir_.string() + ": " + ec.message();
        return false;
    }
    dir_ = std::filesystem::absolute(dir_, ec);
    RemoveEarlierRun(dir_);
    const std::filesystem::path compared = dir_ / kComparedFolder;
    if (std::filesystem::is_directory(compared, ec)) {
        RemoveEarlierRun(compared);
        std::filesystem::remove(compared, ec);  // only when empty
    }
    return true;
}

std::filesystem::path RunOutputs::Extra(const std::string& name) {
    extra_.push_back(name);
    return Part(name.c_str());
}

std::vector<std::string> RunOutputs::Names() const {
    std::vector<std::string> names(std::begin(kFiles), std::end(kFiles));
    names.insert(names.end(), extra_.begin(), extra_.end());
    return names;
}

std::filesystem::path RunOutputs::Part(const char* name) const {
    return dir_ / (std::string(name) + ".part");
}

bool RunOutputs::Commit(std::string& error) {
    const std::vector<std::string> names = Names();
    for (const std::string& file : names) {
        const char* name = file.c_str();
        std::error_code ec;
        if (!std::filesystem::exists(Part(name), ec)) continue;
        std::filesystem::rename(Part(name), Final(name), ec);
        if (ec) {
            error = "cannot rename " + Part(name).string() + ": " + ec.message();
            // Half a set of results is no result.
            for (const std::string& done : names) std::filesystem::remove(Final(done.c_str()), ec);
            return false;
        }
    }
    committed_ = true;
    return true;
}

void RunOutputs::Discard() {
    std::error_code ec;
    for (const std::string& name : Names()) std::filesystem::remove(Part(name.c_str()), ec);
}

}  // namespace host
