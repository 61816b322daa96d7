// The simulator's writes to disk. Every file of a run's results is written, flushed and renamed
// through these functions, each step checked, so that a full disk or a failed rename ends the run
// as failed and a short file is never taken for a whole one; the lock of a run's work folder is
// here too. On Windows the wide calls take every path; on POSIX the paths pass as bytes.
//
// Two test hooks, read from the environment at the first step (tests/README.md): with
// ORRINDALE_TEST_STOP_AT=N the program ends at once at its Nth step, as a kill would (exit status
// kStoppedByTest, nothing cleaned up); the steps are a file created, a file flushed before its
// rename, a rename, a removal, a folder made, and one point in the middle of the writing of each
// file. With ORRINDALE_TEST_FAIL_AT=N its Nth write, flush or rename fails as on a full disk.
// With ORRINDALE_TEST_STEP_LOG=FILE each step is appended to FILE, numbered, with its kind and path.
#pragma once

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

namespace host {

constexpr const char* kStopAtVariable = "ORRINDALE_TEST_STOP_AT";
constexpr const char* kFailAtVariable = "ORRINDALE_TEST_FAIL_AT";
constexpr const char* kStepLogVariable = "ORRINDALE_TEST_STEP_LOG";
constexpr int kStoppedByTest = 86;

// A file written whole or not at all: written in large pieces, every write checked, the first
// failure kept, and Close says whether all of it reached the file.
class OutputFile {
public:
    OutputFile() = default;
    // Closes without a word: a file that is not closed with Close is abandoned.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file anew (empty). False, with the reason, when it cannot be created.
    bool Open(const std::filesystem::path& file, std::string& error);
    bool IsOpen() const { return open_; }
    const std::filesystem::path& Path() const { return path_; }

    void Write(std::string_view text);
    OutputFile& operator<<(std::string_view text) {
        Write(text);
        return *this;
    }
    OutputFile& operator<<(char c) {
        Write(std::string_view(&c, 1));
        return *this;
    }
    template <typename Integer, typename = std::enable_if_t<std::is_integral_v<Integer> &&
                                                            !std::is_same_v<Integer, char>>>
    OutputFile& operator<<(Integer value) {
        char text[24];
        const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
        Write(std::string_view(text, static_cast<std::size_t>(end.ptr - text)));
        return *this;
    }
    // Everything written so far goes to the file (not yet to the disk: see FlushToDisk).
    // False, with the reason, once any write has failed.
    bool Drain(std::string& error);
    // Drains and closes. False, with the reason ("cannot write FILE: the system's reason"),
    // when anything written did not reach the file.
    bool Close(std::string& error);

private:
    void Put(std::string_view bytes);

    std::filesystem::path path_;
    std::string buffer_;
    std::intptr_t handle_ = -1;
    bool open_ = false;
    bool marked_ = false;  // the step in the middle of its writing
    std::string error_;
};

// The whole of bytes as file, through an OutputFile.
bool WriteWholeFile(const std::filesystem::path& file, std::string_view bytes, std::string& error);

// Puts a file that is written, by this program or another, on the disk (fsync; on Windows
// FlushFileBuffers), before it takes its name.
bool FlushToDisk(const std::filesystem::path& file, std::string& error);
// Puts a folder's entries on the disk (fsync of the folder; nothing to do on Windows).
bool FlushFolder(const std::filesystem::path& folder, std::string& error);
// Renames from to `to`, replacing a file there (Windows: MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).
bool MoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                   std::string& error);
// Removes a file; true when it is gone, also when it was never there.
bool RemoveFile(const std::filesystem::path& file, std::string& error);
// Makes one folder; true when it is there, made now or before.
bool MakeFolder(const std::filesystem::path& folder, std::string& error);
// Removes an empty folder; false (no reason) when it is not empty or not there.
bool RemoveEmptyFolder(const std::filesystem::path& folder);
// Every file and folder below folder and folder itself, each removal a step.
bool RemoveTree(const std::filesystem::path& folder, std::string& error);
// Hides a folder from a listing (Windows: FILE_ATTRIBUTE_HIDDEN; a leading dot does it on POSIX).
void HideFolder(const std::filesystem::path& folder);

// The lock that one run holds on its work folder while it runs: flock on a file there (Linux),
// or the file opened without sharing and removed when its last handle closes (Windows), so that
// a program that ends, however it ends, lets the lock go.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock() { Release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock on file, made when missing. False when it cannot: busy, when another
    // process holds it, otherwise with the reason.
    bool Take(const std::filesystem::path& file, bool& busy, std::string& error);
    // Removes the lock's file while it is still held, then lets the lock go.
    void ReleaseRemoving();
    void Release();

private:
    std::filesystem::path file_;
    std::intptr_t handle_ = -1;
};

}  // namespace host
