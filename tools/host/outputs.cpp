#include "tools/host/outputs.h"

#include <algorithm>
#include <set>

#include "tools/host/installed_library.h"
#include "tools/host/os.h"

namespace host {
namespace {

// What every completed run writes, and what an earlier run may have left besides: a capture's
// send times, its report, the settings --suggest suggested and the table of two runs.
const char* const kResultFiles[] = {kHostLogFile, kTelemetryFile, kJournalFile, kSummaryFile,
                                    kSpikesFile, kSendTimesFile, kReportFile, kSuggestedFile,
                                    kComparisonFile};

std::filesystem::file_type TypeOf(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type();
}

bool IsFile(const std::filesystem::path& path) {
    return TypeOf(path) == std::filesystem::file_type::regular;
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// A window or scope shot, or what is left of one that an earlier version never renamed.
bool IsShot(const std::string& name) {
    if (!StartsWith(name, kWindowShotPrefix) && !StartsWith(name, kScopeShotPrefix)) return false;
    for (const char* ext : {".png", ".txt", ".part"}) {
        const std::string end = ext;
        if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) {
            return true;
        }
    }
    return false;
}

// The files below dir, relative to it, and its folders, each before what it holds; skipped: a
// folder of that name at dir's top, not walked.
void Walk(const std::filesystem::path& dir, const std::string& relative, const std::string& skipped,
          std::vector<std::string>& folders, std::vector<std::string>& files) {
    std::error_code ec;
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    for (const std::filesystem::path& entry : entries) {
        const std::string name = Join(relative, PlanText(entry.filename()));
        const std::filesystem::file_type type = TypeOf(entry);
        if (type == std::filesystem::file_type::directory) {
            if (relative.empty() && name == skipped) continue;
            folders.push_back(name);
            Walk(entry, name, skipped, folders, files);
        } else if (type == std::filesystem::file_type::regular) {
            files.push_back(name);
        }
    }
}

// name with "-N" before its extension, as the plug-in names a capture whose name is taken.
std::string Numbered(const std::string& name, int n) {
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    const std::size_t at = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                               ? name.size()
                               : dot;
    return name.substr(0, at) + "-" + std::to_string(n) + name.substr(at);
}

// The results an earlier run left in out/folder that placed does not hold (plan paths), and the
// parts of a run of an earlier version that never completed: only the files the simulator
// writes, and the component folder's settings copy only when that folder holds it alone (beside
// a plug-in file, a capture or anything else it is not the simulator's).
void EarlierRun(const std::filesystem::path& out, const std::string& folder,
                const std::set<std::string>& placed, CommitPlan& plan) {
    const std::filesystem::path dir = folder.empty() ? out : PlanPath(out, folder);
    const auto remove = [&](const std::string& name) {
        const std::string path = Join(folder, name);
        if (placed.count(path) == 0 && IsFile(PlanPath(dir, name))) plan.removals.push_back(path);
    };
    for (const char* name : kResultFiles) {
        remove(name);
        remove(std::string(name) + ".part");
    }
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        names.push_back(PlanText(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (IsShot(name)) remove(name);
    }
    const std::filesystem::path component = dir / kComponentFolder;
    if (TypeOf(component) != std::filesystem::file_type::directory) return;
    std::size_t entries = 0;
    for (auto it = std::filesystem::directory_iterator(component, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++entries;
    }
    if (!ec && entries == 1) {
        remove(std::string(kComponentFolder) + "/" + kSettingsFile);
        plan.prunes.push_back(Join(folder, kComponentFolder));
    }
}

}  // namespace

bool RunOutputs::Prepare(std::string& error) {
    const std::filesystem::file_type type = TypeOf(Final(""));
    if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::directory) {
        error = "cannot create " + Utf8FromPath(Final("")) + ": something other than a folder is there";
        return false;
    }
    return MakeFolder(Part(""), error);
}

std::filesystem::path RunOutputs::Part(const std::string& name) const {
    const std::filesystem::path dir = folder_.empty() ? work_.Staging() : PlanPath(work_.Staging(), folder_);
    return name.empty() ? dir : PlanPath(dir, name);
}

std::filesystem::path RunOutputs::Final(const std::string& name) const {
    const std::filesystem::path dir = folder_.empty() ? work_.Out() : PlanPath(work_.Out(), folder_);
    return name.empty() ? dir : PlanPath(dir, name);
}

void RunOutputs::Plan(CommitPlan& plan, EarlierRunB earlierRunB) const {
    std::vector<std::string> folders, files;
    Walk(Part(""), "", folder_.empty() ? kComparedFolder : "", folders, files);
    const std::filesystem::path committed = Final("");
    // Every folder that is not there as a folder: one that something else stands in for is
    // found before the commit begins (WorkFolder::Fits).
    if (!folder_.empty() && TypeOf(committed) != std::filesystem::file_type::directory) {
        plan.folders.push_back(folder_);
    }
    for (const std::string& folder : folders) {
        if (TypeOf(PlanPath(committed, folder)) != std::filesystem::file_type::directory) {
            plan.folders.push_back(Join(folder_, folder));
        }
    }
    std::set<std::string> placed;
    const std::string component = std::string(kComponentFolder) + "/";
    for (const std::string& file : files) {
        std::string name = file;
        // Nothing is ever overwritten in a capture folder.
        if (StartsWith(file, component) && file != component + kSettingsFile) {
            for (int n = 2; TypeOf(PlanPath(committed, name)) != std::filesystem::file_type::not_found ||
                            placed.count(Join(folder_, name)) != 0;
                 ++n) {
                name = Numbered(file, n);
            }
        }
        placed.insert(Join(folder_, name));
        plan.places.push_back({Join(folder_, file), Join(folder_, name)});
    }
    EarlierRun(work_.Out(), folder_, placed, plan);
    // An installed library's folder is the run's alone (installed_library.h): what an earlier run
    // left there goes.
    const std::filesystem::path seat = PlanPath(committed, kSeatFolder);
    if (TypeOf(Part(kSeatFolder)) == std::filesystem::file_type::directory &&
        TypeOf(seat) == std::filesystem::file_type::directory) {
        std::vector<std::string> seatFolders, seatFiles;
        Walk(seat, "", "", seatFolders, seatFiles);
        for (const std::string& file : seatFiles) {
            const std::string path = Join(folder_, Join(kSeatFolder, file));
            if (placed.count(path) == 0) plan.removals.push_back(path);
        }
    }
    if (folder_.empty() && earlierRunB == EarlierRunB::kRemoved &&
        TypeOf(PlanPath(committed, kComparedFolder)) == std::filesystem::file_type::directory) {
        EarlierRun(work_.Out(), kComparedFolder, {}, plan);
        plan.prunes.push_back(kComparedFolder);
    }
}

void RunOutputs::Abandon() {
    std::string ignored;
    RemoveTree(Part(""), ignored);
}

}  // namespace host
