// The one place where a test makes files under the system's temporary folder: a folder of this
// process's own, made new for the object and removed with it, so that runs side by side (two
// clones, two presets, two jobs on one machine) never meet and none leaves anything behind.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fake {

// A fresh, empty folder for one test, removed with the object and all it holds; Path() has a
// trailing separator. It is named orrindale-test-<process id>-<count>, and is always one that
// the constructor made: a folder of that name left by an ended process (Wine hands the same few
// process ids out again and again), or made by a process of that id in another pid namespace,
// is passed over.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The folder as a path, without the trailing separator: Dir() / "name".
    std::filesystem::path Dir() const;
    // Makes a folder in this one. Names here are UTF-8 on Windows; on POSIX their bytes are the
    // name.
    void MakeFolder(const std::string& name) const;
    // Writes a file in the folder (settings.json by default).
    void Write(const std::string& text, const std::string& name = "settings.json") const;
    void Remove(const std::string& name = "settings.json") const;
    // The names in folder (relative to this one; the folder itself by default), sorted.
    std::vector<std::string> Files(const std::string& folder = "") const;
    // A file's bytes; empty when it cannot be read.
    std::string Read(const std::string& name) const;

private:
    std::string path_;  // UTF-8 on Windows
};

}  // namespace fake
