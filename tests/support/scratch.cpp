/*
 * Gives each object a directory of its own and resolves the names passed to it against that. The
 * constructor joins the temporary root, the process id and a counter into a stem and tries
 * suffixes while the name is taken; the destructor deletes the tree. path_ ends in a separator, so
 * the file methods just append a name.
 */
#include "support/scratch.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace fake {
namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// Tells apart the folders of one process; atomic, so that two threads never draw the same number.
std::atomic<int> gCounter{0};

// The system's temporary folder with a trailing separator, UTF-8 on Windows.
std::string TempRoot() {
#ifdef _WIN32
    wchar_t wide[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, wide);
    const int length = static_cast<int>(n);
    // This first call only measures. Given the length instead of -1, it counts no terminator, so
    // root ends at its last real character.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string root(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, root.data(), size, nullptr, nullptr);
#else
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string root = tmp != nullptr && *tmp != 0 ? tmp : "/tmp";
#endif
    if (root.empty() || root.back() != kSeparator) root += kSeparator;
    return root;
}

int ProcessId() {
#ifdef _WIN32
    return static_cast<int>(GetCurrentProcessId());
#else
    return static_cast<int>(getpid());
#endif
}

// Makes the folder; false when something of that name is there already.
bool MadeNew(const std::string& path, bool& failed) {
#ifdef _WIN32
    if (CreateDirectoryW(std::filesystem::u8path(path).c_str(), nullptr)) return true;
    failed = GetLastError() != ERROR_ALREADY_EXISTS;
#else
    if (mkdir(path.c_str(), 0700) == 0) return true;
    failed = errno != EEXIST;
#endif
    return false;
}

}  // namespace

ScratchFolder::ScratchFolder() {
    const std::string stem = TempRoot() + "orrindale-test-" + std::to_string(ProcessId()) + "-" +
                             std::to_string(gCounter++);
    // If the stem ends in 4711-0 and that folder exists, the next tries end in 4711-0-1, then
    // 4711-0-2.
    for (int n = 0;; ++n) {
        path_ = stem + (n == 0 ? "" : "-" + std::to_string(n)) + kSeparator;
        bool failed = false;
        // Only a taken name leads to another try; an error such as a missing temporary folder
        // would meet every suffix and the loop would not end.
        if (MadeNew(path_, failed) || failed) break;
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(Dir(), ignored);
}

std::filesystem::path ScratchFolder::Dir() const {
    return std::filesystem::u8path(path_.substr(0, path_.size() - 1));
}

std::vector<std::string> ScratchFolder::Files(const std::string& folder) const {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, not an exception.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::u8path(path_ + folder), error)) {
        names.push_back(entry.path().filename().u8string());
    }
    // Directory iteration has no defined order, so tests can compare lists only after sorting.
    std::sort(names.begin(), names.end());
    return names;
}

void ScratchFolder::MakeFolder(const std::string& name) const {
    // Makes one level only: the parent must exist, else this throws.
    std::filesystem::create_directory(std::filesystem::u8path(path_ + name));
}

std::string ScratchFolder::Read(const std::string& name) const {
    std::ifstream file(std::filesystem::u8path(path_ + name), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void ScratchFolder::Write(const std::string& text, const std::string& name) const {
    // Binary mode stops Windows from turning \n into \r\n, so Read returns the same bytes.
    std::ofstream file(std::filesystem::u8path(path_ + name), std::ios::binary | std::ios::trunc);
    file << text;
}

void ScratchFolder::Remove(const std::string& name) const {
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::u8path(path_ + name), ignored);
}

}  // namespace fake
