// The work folder of a run, .orrindale-work in the output folder. A run writes every file of its
// results there (the plug-in's component folders among them), none under a user's name, and
// commits them at its end as one: as in a rollback journal, it first writes and flushes the
// journal of what the commit will do, then sets each earlier file aside in the work folder and
// renames its own into place, and marks the commit done by renaming the journal. A run stopped
// at any moment leaves the output folder with the earlier run's files, the new run's, or the
// journal that says which commit was under way: the next run into that folder, or
// `orrindale-host --recover`, finishes a marked commit and undoes an unmarked one before
// anything else. One run at a time holds the folder's lock.
//
// Inside the work folder: lock, journal.part while the journal is written, journal while the
// commit is under way, journal.committed once it is done, new/ (the run's files, laid out as they
// will stand in the output folder) and old/ (the earlier files set aside by the commit).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/host/files.h"

namespace host {

constexpr const char* kWorkFolderName = ".orrindale-work";

// What a commit does in the output folder. Every path is relative, in UTF-8 with '/' between its
// names: a place's staged path to the work folder's new/, the others to the output folder.
struct CommitPlan {
    struct Place {
        std::string staged, committed;
    };
    std::vector<std::string> folders;  // made, each after the one that holds it
    std::vector<Place> places;         // each replacing a file of its name
    std::vector<std::string> removals;  // earlier files set aside for good
    std::vector<std::string> prunes;    // folders removed when the removals leave them empty
};

// A path of the plan as a path of the file system, under top.
std::filesystem::path PlanPath(const std::filesystem::path& top, const std::string& relative);
// And back: the plan's form of path, relative to top.
std::string PlanText(const std::filesystem::path& relative);

class WorkFolder {
public:
    explicit WorkFolder(std::filesystem::path out) : out_(std::move(out)) {}
    // Unless committed: Abandon.
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Makes the output folder when missing, takes the lock on its work folder (made when
    // missing), recovers what a stopped run left there (Recovered() says what was done) and
    // readies new/. False, with the reason, when the folder cannot be used: busy when another
    // run holds the lock (nothing is then recovered), or when a .orrindale-work that is not a
    // work folder of this program stands there.
    bool Open(std::string& error, bool& busy);

    // The line that the recovery said on standard error, for the run's host.log; empty when
    // nothing was recovered.
    const std::string& Recovered() const { return recovered_; }

    const std::filesystem::path& Out() const { return out_; }
    // Where the run's files are written: new/ in the work folder.
    std::filesystem::path Staging() const;
    // A path under Staging() as it will stand in the output folder once committed; any other
    // path as it is.
    std::filesystem::path Committed(const std::filesystem::path& staged) const;

    // Whether the plan can be carried out as far as can be told before it begins: no folder or
    // link where a file is to go, no file where a folder is to be made. False, with the reason.
    bool Fits(const CommitPlan& plan, std::string& error) const;

    // Flushes every file to be placed, writes the journal, and carries out the plan; then
    // removes the work folder. False, with the reason, when the plan cannot be carried out
    // (a folder or a link where a file is to go, a failed write or rename): what was done is
    // undone, and the output folder holds the earlier files as they were.
    bool Commit(const CommitPlan& plan, std::string& error);

    // The run's files removed with the work folder, and the output folder too when this run
    // made it and nothing else is in it.
    void Abandon();

    // --recover: recovers the output folder out alone, saying on standard error what was done.
    // False when it could not; true also when there was nothing to recover.
    static bool Recover(const std::filesystem::path& out);

private:
    std::filesystem::path Work() const { return out_ / kWorkFolderName; }
    std::filesystem::path Old() const;
    bool TakeFolder(std::string& error, bool& busy);
    bool RecoverStopped(std::string& error);
    bool Undo(const CommitPlan& plan, std::string& error);
    bool Clean(std::string& error);

    std::filesystem::path out_;
    std::vector<std::filesystem::path> made_;  // the output folder and those above it made by Open
    FolderLock lock_;
    bool open_ = false;
    std::string recovered_;
};

}  // namespace host
