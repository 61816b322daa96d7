/*
 * Writes, flushes, renames, locks and removes files on Windows and POSIX, reporting failures as
 * text rather than by exceptions of its own. OutputFile collects text in a buffer, passes it to
 * the system in large pieces and remembers its first error until Drain or Close hands it over. The
 * operations share one set of test hooks: Step numbers the completed changes and can end the
 * program after a chosen one, and Fault makes a chosen write, flush or rename fail. FolderLock
 * holds a file open as a lock between runs, and RemoveTree builds on the removal functions that
 * each platform defines.
 */
#include "tools/host/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tools/host/os.h"

namespace host {
namespace {

// Large pieces, so that a file's writes are few and each of them a step of the test hooks.
constexpr std::size_t kPiece = 64 * 1024;

// Both counters start at 1 with the first event, so 0 in stopAt or failAt means off. They count
// separately: steps are completed changes, faults are attempts.
struct TestHooks {
    unsigned long long stopAt = 0, failAt = 0;
    std::string log;  // ORRINDALE_TEST_STEP_LOG
    unsigned long long steps = 0, faults = 0;
};

// Gives 0, which turns the hook off, for a variable that is unset, empty or has anything after the
// digits: "12" gives 12, "12x" gives 0.
unsigned long long HookValue(const char* variable) {
    const std::string text = GetEnvironment(variable);
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
    return text.empty() || *end != 0 ? 0 : n;
}

// The environment is read once, at the first use; a variable changed later has no effect.
TestHooks& Hooks() {
    static TestHooks hooks{HookValue(kStopAtVariable), HookValue(kFailAtVariable),
                           GetEnvironment(kStepLogVariable)};
    return hooks;
}

// A step done: the program ends here when it is the one the test hook names, as a kill would.
void Step(const char* kind, const std::filesystem::path& path) {
    TestHooks& hooks = Hooks();
    if (hooks.stopAt == 0 && hooks.log.empty()) return;
    ++hooks.steps;
    // The log is written and closed before the stop is checked, so its last line names the step at
    // which the program ended. It is opened directly rather than through OutputFile, whose own
    // steps would call back into here.
    if (!hooks.log.empty()) {
        const std::filesystem::path file = PathFromUtf8(hooks.log);
#ifdef _WIN32
        std::FILE* log = _wfopen(file.wstring().c_str(), L"ab");
#else
        std::FILE* log = std::fopen(file.c_str(), "ab");
#endif
        if (log != nullptr) {
            std::fprintf(log, "%llu %s %s\n", hooks.steps, kind, Utf8FromPath(path).c_str());
            std::fclose(log);
        }
    }
    if (hooks.steps != hooks.stopAt) return;
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), kStoppedByTest);
#endif
    // _exit skips destructors and stdio flushing, so buffered data is lost and no cleanup runs,
    // much as in a real kill.
    _exit(kStoppedByTest);
}

// Whether this write, flush or rename is the one that the test hook fails as on a full disk.
bool Fault() {
    TestHooks& hooks = Hooks();
    // The counter advances on each call while the hook is on, so a caller must ask exactly once
    // per attempt and keep the answer for its error message.
    return hooks.failAt != 0 && ++hooks.faults == hooks.failAt;
}

#ifdef _WIN32

using Handle = HANDLE;

Handle AsHandle(std::intptr_t value) { return reinterpret_cast<Handle>(value); }
std::intptr_t FromHandle(Handle handle) { return reinterpret_cast<std::intptr_t>(handle); }

// The reason of the last call that failed, or a full disk when the test hook made it fail.
std::string Reason(bool faulted) {
    if (faulted) SetLastError(ERROR_DISK_FULL);
    return LastError();
}

#else

std::string Reason(bool faulted) { return std::strerror(faulted ? ENOSPC : errno); }

#endif

}  // namespace

// Closes the handle but drops whatever is still in the buffer and reports nothing. A caller that
// wants the contents written has to call Close.
OutputFile::~OutputFile() {
    if (!open_) return;
#ifdef _WIN32
    CloseHandle(AsHandle(handle_));
#else
    ::close(static_cast<int>(handle_));
#endif
}

// An existing file is emptied at once, so its old contents are gone even if no write follows.
bool OutputFile::Open(const std::filesystem::path& file, std::string& error) {
    path_ = file;
    buffer_.clear();
    error_.clear();
    marked_ = false;
#ifdef _WIN32
    const Handle handle = CreateFileW(file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = "cannot create " + Utf8FromPath(file) + ": " + LastError();
        return false;
    }
    handle_ = FromHandle(handle);
#else
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "cannot create " + Utf8FromPath(file) + ": " + std::strerror(errno);
        return false;
    }
    handle_ = fd;
#endif
    open_ = true;
    Step("created", file);
    return true;
}

// Returns no result: after a failure further text is ignored, and the error comes out of Drain or
// Close. Text stays in memory until the buffer reaches 65536 bytes, then goes out whole.
void OutputFile::Write(std::string_view text) {
    if (!open_ || !error_.empty()) return;
    buffer_.append(text.data(), text.size());
    if (buffer_.size() < kPiece) return;
    Put(buffer_);
    buffer_.clear();
}

void OutputFile::Put(std::string_view bytes) {
    // The first piece of at least two bytes is split by calling Put again: 5 bytes go out as 2, a
    // step, then 3. marked_ has to be set before those calls, or each half would be split again.
    if (!marked_ && bytes.size() >= 2) {
        // A step in the middle of the file's first piece, as a kill may come while it is written.
        marked_ = true;
        const std::size_t half = bytes.size() / 2;
        Put(bytes.substr(0, half));
        Step("written-half", path_);
        Put(bytes.substr(half));
        return;
    }
    // The system may accept fewer bytes than offered, so the loop drops what was written and
    // offers the rest, until nothing is left or an error is set.
    while (!bytes.empty() && error_.empty()) {
        const bool faulted = Fault();
#ifdef _WIN32
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (faulted || !WriteFile(AsHandle(handle_), bytes.data(), size, &written, nullptr)) {
            error_ = "cannot write " + Utf8FromPath(path_) + ": " + Reason(faulted);
            return;
        }
#else
        ssize_t written = faulted ? -1 : ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        // A signal that interrupts the write before any byte is taken is no failure; the same
        // bytes are offered again.
        if (written < 0 && !faulted && errno == EINTR) continue;
        if (written <= 0) {
            // A write that returns 0 sets no errno, so one is supplied; without it the message
            // would give a stale reason, and looping on could go on forever.
            if (written == 0) errno = EIO;
            error_ = "cannot write " + Utf8FromPath(path_) + ": " + Reason(faulted);
            return;
        }
#endif
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Hands the buffer to the system, not to the disk; that takes FlushToDisk. An earlier write error
// is returned again on each call.
bool OutputFile::Drain(std::string& error) {
    if (open_ && !buffer_.empty()) {
        Put(buffer_);
        buffer_.clear();
    }
    if (error_.empty()) return true;
    error = error_;
    return false;
}

bool OutputFile::Close(std::string& error) {
    if (!open_) {
        error = error_.empty() ? "cannot write " + Utf8FromPath(path_) + ": it was never opened" : error_;
        return false;
    }
    // The result can be ignored because error_ keeps it and is checked at the end. The handle is
    // closed even after a failed write, and open_ is cleared first so that the destructor does not
    // close it a second time.
    Drain(error);
    open_ = false;
#ifdef _WIN32
    const bool closed = CloseHandle(AsHandle(handle_)) != 0;
#else
    const bool closed = ::close(static_cast<int>(handle_)) == 0;
#endif
    if (!closed && error_.empty()) error_ = "cannot write " + Utf8FromPath(path_) + ": " + Reason(false);
    if (error_.empty()) return true;
    error = error_;
    return false;
}

// On failure the file may be left empty or partly written; nothing here removes it.
bool WriteWholeFile(const std::filesystem::path& file, std::string_view bytes, std::string& error) {
    OutputFile out;
    if (!out.Open(file, error)) return false;
    out.Write(bytes);
    return out.Close(error);
}

#ifdef _WIN32

bool FlushToDisk(const std::filesystem::path& file, std::string& error) {
    // FlushFileBuffers needs a handle with write access. The wide sharing lets this open succeed
    // beside other handles to the file that allow writing.
    const Handle handle =
        CreateFileW(file.wstring().c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = "cannot flush " + Utf8FromPath(file) + ": " + LastError();
        return false;
    }
    const bool faulted = Fault();
    const bool flushed = !faulted && FlushFileBuffers(handle) != 0;
    if (!flushed) error = "cannot flush " + Utf8FromPath(file) + ": " + Reason(faulted);
    CloseHandle(handle);
    if (flushed) Step("flushed", file);
    return flushed;
}

// Does nothing and reports success, so that callers can use the same sequence on both platforms.
bool FlushFolder(const std::filesystem::path&, std::string&) { return true; }

bool MoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                   std::string& error) {
    const bool faulted = Fault();
    // Write-through makes the call return only once the move has reached the disk. Copying is not
    // allowed for, so a move to another volume fails.
    if (faulted || !MoveFileExW(from.wstring().c_str(), to.wstring().c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot rename " + Utf8FromPath(from) + " to " + Utf8FromPath(to) + ": " + Reason(faulted);
        return false;
    }
    Step("renamed", to);
    return true;
}

bool RemoveFile(const std::filesystem::path& file, std::string& error) {
    if (!DeleteFileW(file.wstring().c_str())) {
        const DWORD code = GetLastError();
        // A file that is already gone counts as removed, but is not a step.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return true;
        error = "cannot remove " + Utf8FromPath(file) + ": " + LastError();
        return false;
    }
    Step("removed", file);
    return true;
}

bool MakeFolder(const std::filesystem::path& folder, std::string& error) {
    if (!CreateDirectoryW(folder.wstring().c_str(), nullptr)) {
        const DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(folder.wstring().c_str());
        if (code == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return true;
        }
        // GetFileAttributesW may have replaced the error code, so the one from CreateDirectoryW is
        // put back for LastError to describe.
        SetLastError(code);
        error = "cannot make the folder " + Utf8FromPath(folder) + ": " + LastError();
        return false;
    }
    Step("folder-made", folder);
    return true;
}

bool RemoveEmptyFolder(const std::filesystem::path& folder) {
    if (!RemoveDirectoryW(folder.wstring().c_str())) return false;
    Step("folder-removed", folder);
    return true;
}

void HideFolder(const std::filesystem::path& folder) {
    const DWORD attributes = GetFileAttributesW(folder.wstring().c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        SetFileAttributesW(folder.wstring().c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
    }
}

bool FolderLock::Take(const std::filesystem::path& file, bool& busy, std::string& error) {
    Release();
    busy = false;
    // No sharing: a second run's open fails while this one holds it; the file goes with the last
    // handle, also when the program is ended from outside.
    const Handle handle = CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                      nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // When another run holds the file, busy is set and error stays untouched, so the caller
        // can tell that case from a real failure.
        busy = code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
        if (!busy) error = "cannot lock " + Utf8FromPath(file) + ": " + LastError();
        return false;
    }
    // OPEN_ALWAYS succeeds either way and reports through the last error whether the file was
    // there before, so this must be read before any other system call.
    const bool made = GetLastError() != ERROR_ALREADY_EXISTS;
    file_ = file;
    handle_ = FromHandle(handle);
    if (made) Step("created", file);
    return true;
}

void FolderLock::ReleaseRemoving() {
    if (handle_ == -1) return;
    Release();  // the file goes with its handle
    Step("removed", file_);
}

void FolderLock::Release() {
    if (handle_ == -1) return;
    CloseHandle(AsHandle(handle_));
    handle_ = -1;
}

#else

bool FlushToDisk(const std::filesystem::path& file, std::string& error) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot flush " + Utf8FromPath(file) + ": " + std::strerror(errno);
        return false;
    }
    const bool faulted = Fault();
    const bool flushed = !faulted && ::fsync(fd) == 0;
    if (!flushed) error = "cannot flush " + Utf8FromPath(file) + ": " + Reason(faulted);
    ::close(fd);
    if (flushed) Step("flushed", file);
    return flushed;
}

// On POSIX a new or renamed entry is sure to survive a power loss only once its folder is synced
// as well. This counts as an attempt for Fault but is not a step.
bool FlushFolder(const std::filesystem::path& folder, std::string& error) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot flush the folder " + Utf8FromPath(folder) + ": " + std::strerror(errno);
        return false;
    }
    const bool faulted = Fault();
    const bool flushed = !faulted && ::fsync(fd) == 0;
    if (!flushed) error = "cannot flush the folder " + Utf8FromPath(folder) + ": " + Reason(faulted);
    ::close(fd);
    return flushed;
}

bool MoveReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                   std::string& error) {
    const bool faulted = Fault();
    if (faulted || ::rename(from.c_str(), to.c_str()) != 0) {
        error = "cannot rename " + Utf8FromPath(from) + " to " + Utf8FromPath(to) + ": " + Reason(faulted);
        return false;
    }
    Step("renamed", to);
    return true;
}

bool RemoveFile(const std::filesystem::path& file, std::string& error) {
    if (::unlink(file.c_str()) != 0) {
        if (errno == ENOENT) return true;
        error = "cannot remove " + Utf8FromPath(file) + ": " + std::strerror(errno);
        return false;
    }
    Step("removed", file);
    return true;
}

bool MakeFolder(const std::filesystem::path& folder, std::string& error) {
    if (::mkdir(folder.c_str(), 0777) != 0) {
        const int code = errno;
        struct stat st;
        // lstat does not follow links, so a symbolic link to a folder is refused, as is a plain
        // file of that name.
        if (code == EEXIST && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
        error = "cannot make the folder " + Utf8FromPath(folder) + ": " + std::strerror(code);
        return false;
    }
    Step("folder-made", folder);
    return true;
}

bool RemoveEmptyFolder(const std::filesystem::path& folder) {
    if (::rmdir(folder.c_str()) != 0) return false;
    Step("folder-removed", folder);
    return true;
}

void HideFolder(const std::filesystem::path&) {}

bool FolderLock::Take(const std::filesystem::path& file, bool& busy, std::string& error) {
    Release();
    busy = false;
    // The run that held the lock removes its file before it lets go: a file taken after that is
    // one no longer at its name, and the one there now is taken instead.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // An exclusive create tells whether this run made the file; if it exists already, it is
        // opened as it is.
        bool made = true;
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) {
            made = false;
            fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        }
        if (fd < 0) {
            // The file was removed between the two opens, so the next attempt tries to create it.
            if (errno == ENOENT) continue;
            error = "cannot lock " + Utf8FromPath(file) + ": " + std::strerror(errno);
            return false;
        }
        if (made) Step("created", file);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            busy = code == EWOULDBLOCK;
            if (!busy) error = "cannot lock " + Utf8FromPath(file) + ": " + std::strerror(code);
            return false;
        }
        struct stat held, named;
        // Locks the file opened, which may no longer be the one at that name. If the holder
        // unlinks it between this run's open and flock, the lock is on a nameless file while a
        // third run could create and lock a new one; comparing device and inode catches this, and
        // the loop tries again.
        if (::fstat(fd, &held) == 0 && ::stat(file.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            file_ = file;
            handle_ = fd;
            return true;
        }
        ::close(fd);
    }
    error = "cannot lock " + Utf8FromPath(file) + ": it is made and removed again and again";
    return false;
}

void FolderLock::ReleaseRemoving() {
    if (handle_ == -1) return;
    // Unlinked while the lock is still held: if it were released first, another run could take the
    // lock and then lose its file to this unlink.
    if (::unlink(file_.c_str()) == 0) Step("removed", file_);
    Release();
}

// Leaves the file in place on POSIX; a later Take opens and locks it again.
void FolderLock::Release() {
    if (handle_ == -1) return;
    ::close(static_cast<int>(handle_));
    handle_ = -1;
}

#endif

bool RemoveTree(const std::filesystem::path& folder, std::string& error) {
    std::error_code ec;
    // The status is that of the entry itself, so a symbolic link goes to RemoveFile and the folder
    // it points to is not entered.
    const std::filesystem::file_status status = std::filesystem::symlink_status(folder, ec);
    if (status.type() == std::filesystem::file_type::not_found) return true;
    if (status.type() != std::filesystem::file_type::directory) return RemoveFile(folder, error);
    // The entries are gathered before any is removed, because whether an iterator sees changes
    // made to the folder during the walk is unspecified.
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        entries.push_back(entry.path());
    }
    if (ec) {
        error = "cannot read the folder " + Utf8FromPath(folder) + ": " + ec.message();
        return false;
    }
    for (const std::filesystem::path& entry : entries) {
        // Contents go before their folder, since only an empty folder can be removed. The first
        // failure ends the walk and leaves the rest in place.
        if (!RemoveTree(entry, error)) return false;
    }
    if (!RemoveEmptyFolder(folder)) {
        error = "cannot remove the folder " + Utf8FromPath(folder);
        return false;
    }
    return true;
}

}  // namespace host
