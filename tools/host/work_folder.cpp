#include "tools/host/work_folder.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "tools/host/os.h"

namespace host {
namespace {

constexpr const char* kLockFile = "lock";
constexpr const char* kJournal = "journal";
constexpr const char* kJournalPart = "journal.part";
constexpr const char* kJournalDone = "journal.committed";
constexpr const char* kNewFolder = "new";
constexpr const char* kOldFolder = "old";
constexpr const char* kJournalHead = "orrindale-host commit journal 1";

// The names a work folder of this program holds; a folder of that name holding anything else is
// a user's.
bool OursInWork(const std::string& name) {
    for (const char* ours : {kLockFile, kJournal, kJournalPart, kJournalDone, kNewFolder, kOldFolder}) {
        if (name == ours) return true;
    }
    return false;
}

std::filesystem::file_type TypeOf(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type();
}

bool Exists(const std::filesystem::path& path) {
    return TypeOf(path) != std::filesystem::file_type::not_found;
}

// Every folder from top down to folder made where missing.
bool MakeFolders(const std::filesystem::path& top, const std::filesystem::path& folder,
                 std::string& error) {
    std::filesystem::path at = top;
    for (const std::filesystem::path& name : folder.lexically_relative(top)) {
        if (name == ".") continue;
        at /= name;
        if (!MakeFolder(at, error)) return false;
    }
    return true;
}

// Moves the file or folder at from to the path to, making first every folder of that path below
// top: how an earlier file is set aside in old/ and put back from it.
bool MoveUnder(const std::filesystem::path& top, const std::filesystem::path& from,
               const std::filesystem::path& to, std::string& error) {
    return MakeFolders(top, to.parent_path(), error) && MoveReplacing(from, to, error);
}

// A journal's path, with the characters that would break its lines written as %XX.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

bool Unescaped(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const std::string hex = text.substr(i + 1, 2);
        char* end = nullptr;
        const unsigned long code = std::strtoul(hex.c_str(), &end, 16);
        if (end != hex.c_str() + 2) return false;
        out += static_cast<char>(code);
        i += 2;
    }
    return true;
}

// Whether text is a path that the journal may name: relative, going down only.
bool DownwardPath(const std::string& text) {
    if (text.empty() || text.front() == '/' || text.back() == '/') return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = text.find('/', start);
        const std::string name = text.substr(start, slash - start);
        if (name.empty() || name == "." || name == "..") return false;
#ifdef _WIN32
        if (name.find_first_of("\\:") != std::string::npos) return false;
#endif
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

std::string JournalText(const CommitPlan& plan) {
    std::string text = std::string(kJournalHead) + "\n";
    for (const std::string& folder : plan.folders) text += "folder\t" + Escaped(folder) + "\n";
    for (const CommitPlan::Place& place : plan.places) {
        text += "place\t" + Escaped(place.staged) + "\t" + Escaped(place.committed) + "\n";
    }
    for (const std::string& removal : plan.removals) text += "remove\t" + Escaped(removal) + "\n";
    for (const std::string& prune : plan.prunes) text += "prune\t" + Escaped(prune) + "\n";
    return text + "end\n";
}

// The plan a journal holds; false when it holds something else (a journal is always written
// whole before it takes its name).
bool ReadJournal(const std::filesystem::path& file, CommitPlan& plan) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    if (!std::getline(in, line) || line != kJournalHead) return false;
    bool ended = false;
    while (std::getline(in, line)) {
        if (ended) return false;
        if (line == "end") {
            ended = true;
            continue;
        }
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', start);
            std::string field;
            if (!Unescaped(line.substr(start, tab - start), field)) return false;
            fields.push_back(field);
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        for (std::size_t i = 1; i < fields.size(); ++i) {
            if (!DownwardPath(fields[i])) return false;
        }
        const std::string& kind = fields[0];
        if (kind == "place" && fields.size() == 3) {
            plan.places.push_back({fields[1], fields[2]});
        } else if (fields.size() != 2) {
            return false;
        } else if (kind == "folder") {
            plan.folders.push_back(fields[1]);
        } else if (kind == "remove") {
            plan.removals.push_back(fields[1]);
        } else if (kind == "prune") {
            plan.prunes.push_back(fields[1]);
        } else {
            return false;
        }
    }
    return ended && !in.bad();
}

void Say(const std::string& line) { std::fprintf(stderr, "orrindale-host: %s\n", line.c_str()); }

}  // namespace

std::filesystem::path PlanPath(const std::filesystem::path& top, const std::string& relative) {
    return (top / PathFromUtf8(relative)).make_preferred();
}

std::string PlanText(const std::filesystem::path& relative) {
    std::string text = Utf8FromPath(relative);
#ifdef _WIN32
    // The plan parts its folders with '/' on every system; no name holds a backslash on Windows.
    std::replace(text.begin(), text.end(), '\\', '/');
#endif
    return text;
}

WorkFolder::~WorkFolder() {
    if (open_) Abandon();
}

std::filesystem::path WorkFolder::Staging() const { return Work() / kNewFolder; }
std::filesystem::path WorkFolder::Old() const { return Work() / kOldFolder; }

std::filesystem::path WorkFolder::Committed(const std::filesystem::path& staged) const {
    const std::filesystem::path relative = staged.lexically_relative(Staging());
    if (relative.empty() || *relative.begin() == "..") return staged;
    if (relative == ".") return out_;
    return out_ / relative;
}

bool WorkFolder::Open(std::string& error, bool& busy) {
    busy = false;
    std::error_code ec;
    out_ = std::filesystem::absolute(out_, ec).lexically_normal();
    if (!out_.has_filename()) out_ = out_.parent_path();
    // The folders made for the output folder, from the top: a run that fails leaves none.
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path at = out_; !Exists(at) && at.has_relative_path(); at = at.parent_path()) {
        missing.insert(missing.begin(), at);
    }
    for (const std::filesystem::path& folder : missing) {
        if (!MakeFolder(folder, error)) {
            made_.insert(made_.end(), missing.begin(), std::find(missing.begin(), missing.end(), folder));
            Abandon();
            return false;
        }
        made_.push_back(folder);
    }
    if (TypeOf(out_) != std::filesystem::file_type::directory) {
        error = Utf8FromPath(out_) + " is not a folder";
        return false;
    }
    if (!TakeFolder(error, busy)) {
        if (!busy) Abandon();
        return false;
    }
    open_ = true;
    if (!RecoverStopped(error) || !MakeFolder(Staging(), error)) {
        lock_.Release();
        open_ = false;
        return false;
    }
    return true;
}

// The work folder made or found to be one of this program's, and its lock taken.
bool WorkFolder::TakeFolder(std::string& error, bool& busy) {
    const std::filesystem::path work = Work();
    const std::filesystem::file_type type = TypeOf(work);
    if (type == std::filesystem::file_type::not_found) {
        if (!MakeFolder(work, error)) return false;
        HideFolder(work);
    } else if (type != std::filesystem::file_type::directory) {
        error = Utf8FromPath(work) + " is in the way: it is not a work folder of orrindale-host " +
                "(something other than a folder is there); move it away";
        return false;
    } else {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(work, ec)) {
            const std::string name = Utf8FromPath(entry.path().filename());
            if (OursInWork(name)) continue;
            error = Utf8FromPath(work) + " is in the way: it is not a work folder of orrindale-host " +
                    "(it holds " + name + "); move it away";
            return false;
        }
        if (ec) {
            error = "cannot read " + Utf8FromPath(work) + ": " + ec.message();
            return false;
        }
    }
    if (lock_.Take(work / kLockFile, busy, error)) return true;
    if (busy) error = "another run is writing into " + Utf8FromPath(out_);
    return false;
}

// What a run that was stopped left: a commit marked done is finished, a commit under way is
// undone, and a run's work that never reached its commit is removed.
bool WorkFolder::RecoverStopped(std::string& error) {
    const std::filesystem::path work = Work();
    recovered_.clear();
    CommitPlan plan;
    std::string what;
    if (Exists(work / kJournalDone)) {
        what = "the commit of a run that was stopped during it was finished";
    } else if (Exists(work / kJournal)) {
        if (!ReadJournal(work / kJournal, plan)) {
            error = "cannot recover " + Utf8FromPath(out_) + ": " + Utf8FromPath(work / kJournal) +
                    " is no journal of a commit; move the folder " + Utf8FromPath(work) + " away";
            return false;
        }
        if (!Undo(plan, error)) {
            error = "cannot recover " + Utf8FromPath(out_) + ": " + error;
            return false;
        }
        what = "the commit of a run that was stopped during it was undone; the earlier results are "
               "as they were";
    } else {
        std::error_code ec;
        const bool work_left = Exists(Staging()) && !std::filesystem::is_empty(Staging(), ec);
        if (work_left || Exists(work / kJournalPart) || Exists(Old())) {
            what = "a run that was stopped before its commit left its work, which was removed; the "
                   "earlier results are as they were";
        }
    }
    if (!Clean(error)) {
        error = "cannot recover " + Utf8FromPath(out_) + ": " + error;
        return false;
    }
    if (!what.empty()) {
        recovered_ = "recovered " + Utf8FromPath(out_) + ": " + what;
        Say(recovered_);
    }
    return true;
}

// The work folder emptied but for its lock, in the order that keeps a stop at any point
// recoverable: with no journal left, nothing in the output folder depends on what remains.
bool WorkFolder::Clean(std::string& error) {
    const std::filesystem::path work = Work();
    // A commit under way is undone first (Undo), which removes its journal.
    if (Exists(work / kJournal)) {
        error = Utf8FromPath(work / kJournal) + " is still there";
        return false;
    }
    // The earlier files set aside go, then what is left of new/, and the mark of a finished commit
    // last.
    return RemoveTree(Old(), error) && RemoveTree(Staging(), error) &&
           RemoveFile(work / kJournalPart, error) && RemoveFile(work / kJournalDone, error);
}

bool WorkFolder::Fits(const CommitPlan& plan, std::string& error) const {
    // A folder or a link of a user's where a file is to go stays as it is.
    for (const CommitPlan::Place& place : plan.places) {
        const std::filesystem::path to = PlanPath(out_, place.committed);
        const std::filesystem::file_type type = TypeOf(to);
        if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::regular) {
            error = "cannot write " + Utf8FromPath(to) + ": something other than a file is there";
            return false;
        }
    }
    for (const std::string& folder : plan.folders) {
        const std::filesystem::path at = PlanPath(out_, folder);
        const std::filesystem::file_type type = TypeOf(at);
        if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::directory) {
            error = "cannot make the folder " + Utf8FromPath(at) + ": something other than a folder is there";
            return false;
        }
    }
    return true;
}

bool WorkFolder::Commit(const CommitPlan& plan, std::string& error) {
    const std::filesystem::path work = Work();
    // Nothing is renamed before everything is known to fit.
    if (!Fits(plan, error)) return false;
    // Every file on the disk before it takes its name, and the journal before the first rename.
    for (const CommitPlan::Place& place : plan.places) {
        if (!FlushToDisk(PlanPath(Staging(), place.staged), error)) return false;
    }
    if (!WriteWholeFile(work / kJournalPart, JournalText(plan), error) ||
        !FlushToDisk(work / kJournalPart, error) ||
        !MoveReplacing(work / kJournalPart, work / kJournal, error)) {
        return false;
    }
    // From here on the journal stands: whatever fails is undone by it.
    // The folders whose entries change, flushed before the commit is marked done.
    std::set<std::filesystem::path> touched = {out_};
    const auto carryOut = [&]() {
        if (!FlushFolder(work, error)) return false;
        for (const std::string& folder : plan.folders) {
            if (!MakeFolder(PlanPath(out_, folder), error)) return false;
            touched.insert(PlanPath(out_, folder).parent_path());
        }
        for (const CommitPlan::Place& place : plan.places) {
            const std::filesystem::path to = PlanPath(out_, place.committed);
            const std::filesystem::path aside = PlanPath(Old(), place.committed);
            if (Exists(to) && !MoveUnder(work, to, aside, error)) return false;
            if (!MoveReplacing(PlanPath(Staging(), place.staged), to, error)) return false;
            touched.insert(to.parent_path());
        }
        for (const std::string& removal : plan.removals) {
            const std::filesystem::path from = PlanPath(out_, removal);
            const std::filesystem::path aside = PlanPath(Old(), removal);
            if (!Exists(from)) continue;
            if (!MoveUnder(work, from, aside, error)) return false;
            touched.insert(from.parent_path());
        }
        for (const std::string& prune : plan.prunes) {
            if (RemoveEmptyFolder(PlanPath(out_, prune))) touched.insert(PlanPath(out_, prune).parent_path());
        }
        for (const std::filesystem::path& folder : touched) {
            if (Exists(folder) && !FlushFolder(folder, error)) return false;
        }
        // The mark: from here on the commit is done, and a recovery finishes it.
        return MoveReplacing(work / kJournal, work / kJournalDone, error);
    };
    if (!carryOut()) {
        std::string undone;
        if (!Undo(plan, undone)) {
            error += "; and it cannot be undone (" + undone + "): " + Utf8FromPath(out_) +
                     " holds an unfinished commit, which orrindale-host --recover --out " +
                     Utf8FromPath(out_) + " undoes";
            lock_.Release();
            open_ = false;
            return false;
        }
        return false;  // Abandon, as the run fails, cleans up
    }
    std::string left;
    if (!FlushFolder(work, left) || !Clean(left)) {
        // The results are whole; what is left of the work folder goes with the next run.
        Say("the results are committed, but " + left);
        lock_.Release();
        open_ = false;
        return true;
    }
    lock_.ReleaseRemoving();
    RemoveEmptyFolder(work);
    open_ = false;
    return true;
}

// Undoes a plan that was begun, from what the folders hold now, in the reverse order: each step
// again is harmless, so that an undo stopped half-way is undone by the next.
bool WorkFolder::Undo(const CommitPlan& plan, std::string& error) {
    const std::filesystem::path work = Work();
    for (auto removal = plan.removals.rbegin(); removal != plan.removals.rend(); ++removal) {
        const std::filesystem::path to = PlanPath(out_, *removal);
        const std::filesystem::path aside = PlanPath(Old(), *removal);
        if (Exists(aside) && !MoveUnder(out_, aside, to, error)) return false;
    }
    for (auto place = plan.places.rbegin(); place != plan.places.rend(); ++place) {
        const std::filesystem::path staged = PlanPath(Staging(), place->staged);
        const std::filesystem::path to = PlanPath(out_, place->committed);
        const std::filesystem::path aside = PlanPath(Old(), place->committed);
        // Placed: new/ no longer holds it.
        if (!Exists(staged) && Exists(to) && !MoveUnder(work, to, staged, error)) return false;
        if (Exists(aside) && !MoveUnder(out_, aside, to, error)) return false;
    }
    for (auto folder = plan.folders.rbegin(); folder != plan.folders.rend(); ++folder) {
        RemoveEmptyFolder(PlanPath(out_, *folder));
    }
    if (!FlushFolder(out_, error)) return false;
    return RemoveFile(work / kJournal, error) && FlushFolder(work, error);
}

void WorkFolder::Abandon() {
    std::string ignored;
    if (open_) {
        // Nothing of the run was committed; its work goes.
        if (Clean(ignored)) {
            lock_.ReleaseRemoving();
            RemoveEmptyFolder(Work());
        } else {
            lock_.Release();
        }
        open_ = false;
    }
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) RemoveEmptyFolder(*folder);
    made_.clear();
}

bool WorkFolder::Recover(const std::filesystem::path& out) {
    WorkFolder folder(out);
    std::error_code ec;
    folder.out_ = std::filesystem::absolute(out, ec).lexically_normal();
    if (!folder.out_.has_filename()) folder.out_ = folder.out_.parent_path();
    if (!Exists(folder.Work())) {
        Say("nothing to recover in " + Utf8FromPath(folder.out_));
        return true;
    }
    std::string error;
    bool busy = false;
    if (!folder.TakeFolder(error, busy)) {
        Say(error);
        return false;
    }
    folder.open_ = true;
    if (!folder.RecoverStopped(error)) {
        Say(error);
        folder.lock_.Release();
        folder.open_ = false;
        return false;
    }
    if (folder.recovered_.empty()) Say("nothing to recover in " + Utf8FromPath(folder.out_));
    folder.lock_.ReleaseRemoving();
    RemoveEmptyFolder(folder.Work());
    folder.open_ = false;
    return true;
}

}  // namespace host
