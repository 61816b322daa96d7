// POSIX stand-ins for the Windows calls: dlopen for modules, an in-process map for the registry,
// standard error for debug output; and the capture's clock, thread and files.
#include "platform/platform.h"
#include "platform/make_each_level.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

namespace platform {
namespace {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(const PathChar* text) {
    std::string out;
    for (std::size_t i = 0; text[i] != 0; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Values are kept as the bytes that were stored, as the Windows registry keeps them: a text may
// lack its terminator.
struct Registry {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::string> values;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

ModuleHandle LoadModule(const PathChar* path) {
    if (path == nullptr) return nullptr;
    return dlopen(ToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindSymbol(ModuleHandle module, const char* name) {
    if (module == nullptr || name == nullptr) return nullptr;
    return dlsym(module, name);
}

void FreeModule(ModuleHandle module) {
    if (module != nullptr) dlclose(module);
}

bool ReadRegistryString(const char* key, const char* value, PathChar* buffer,
                        std::size_t bufferBytes) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.values.find({key, value});
    if (found == registry.values.end()) return false;
    // As RegQueryValueEx does: the stored bytes as they are, or a failure when they do not fit.
    const std::string& bytes = found->second;
    if (bytes.size() > bufferBytes) return false;
    std::memcpy(buffer, bytes.data(), bytes.size());
    return true;
}

void SetRegistryString(const char* key, const char* value, const PathChar* text) {
    if (text == nullptr) {
        SetRegistryBytes(key, value, nullptr, 0);
        return;
    }
    const std::u16string terminated = std::u16string(text) + u'\0';
    SetRegistryBytes(key, value, terminated.data(), terminated.size() * sizeof(PathChar));
}

void SetRegistryBytes(const char* key, const char* value, const void* data, std::size_t bytes) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (data == nullptr) {
        registry.values.erase({key, value});
    } else {
        registry.values[{key, value}] = std::string(static_cast<const char*>(data), bytes);
    }
}

void WriteDebugOutput(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

int64_t MonotonicTicks() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t TicksPerSecond() { return 1000000000; }

LocalTime LocalNow() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour,        local.tm_min,     local.tm_sec};
}

void SleepMilliseconds(int milliseconds) {
    timespec wait{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

namespace {

struct Thread {
    pthread_t thread;
    void (*entry)(void*);
    void* argument;
    void* module;  // our own module, opened once more so that dlclose by the host keeps it mapped
};

void* ThreadMain(void* start) {
    Thread* thread = static_cast<Thread*>(start);
    thread->entry(thread->argument);
    return nullptr;
}

}  // namespace

ThreadHandle StartThread(void (*entry)(void*), void* argument) {
    Thread* thread = new (std::nothrow) Thread{pthread_t{}, entry, argument, nullptr};
    if (thread == nullptr) return nullptr;
    // The reference is taken here, on the caller's thread, so that it exists before the thread
    // does. A program that links this code in has no module of its own to open: nothing to pin.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ThreadMain), &info) != 0 && info.dli_fname != nullptr) {
        thread->module = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    }
    // The thread needs little stack; it need not reserve the default's megabytes.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kThreadStackBytes);
    // The thread takes none of the host's signals: it starts with every one blocked, so that
    // the host's handlers run on the host's threads. The caller's mask is as it was after.
    sigset_t all, callers;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &callers);
    const int started = pthread_create(&thread->thread, &attributes, ThreadMain, thread);
    pthread_sigmask(SIG_SETMASK, &callers, nullptr);
    pthread_attr_destroy(&attributes);
    if (started != 0) {
        if (thread->module != nullptr) dlclose(thread->module);
        delete thread;
        return nullptr;
    }
    return thread;
}

void JoinThread(ThreadHandle handle) {
    Thread* thread = static_cast<Thread*>(handle);
    if (thread == nullptr) return;
    pthread_join(thread->thread, nullptr);
    if (thread->module != nullptr) dlclose(thread->module);
    delete thread;
}

namespace {

FileError ErrorOf(int error) {
    switch (error) {
        case EEXIST:
            return FileError::Exists;
        case ENOTDIR:
            return FileError::NotFolder;
        case EACCES:
        case EPERM:
        case EROFS:
            return FileError::Denied;
        case ENOENT:
            return FileError::Missing;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileError::NoSpace;
        default:
            return FileError::Other;
    }
}

}  // namespace

bool IsFolderSeparator(char c) { return c == '/'; }

bool IsAbsolutePath(const char* path) { return path != nullptr && path[0] == '/'; }

FileError MakeFolders(const char* path) {
    return MakeEachLevel(
        std::string(path), [](char c) { return c == '/'; },
        [](const std::string& level) {
            if (mkdir(level.c_str(), 0777) == 0) return FileError::None;
            const int error = errno;
            if (error != EEXIST) return ErrorOf(error);
            // A name that exists: a folder, or what a link leads to; a link to nowhere is a
            // folder on the path that does not exist.
            struct stat status {};
            if (stat(level.c_str(), &status) != 0) return ErrorOf(errno);
            return S_ISDIR(status.st_mode) ? FileError::None : FileError::NotFolder;
        });
}

FileHandle OpenFile(const char* path, FileMode mode, FileError& error) {
    const int file = mode == FileMode::Read
                         ? open(path, O_RDONLY | O_CLOEXEC)
                         : open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    error = file < 0 ? ErrorOf(errno) : FileError::None;
    return file < 0 ? kNoFile : file;
}

std::ptrdiff_t ReadFromFile(FileHandle file, char* data, std::size_t size) {
    for (;;) {
        const ssize_t read = ::read(static_cast<int>(file), data, size);
        if (read >= 0 || errno != EINTR) return read;
    }
}

FileError WriteToFile(FileHandle file, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(static_cast<int>(file), data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return ErrorOf(errno);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return FileError::None;
}

FileError TruncateFile(FileHandle file, uint64_t length) {
    const auto end = static_cast<off_t>(length);
    while (ftruncate(static_cast<int>(file), end) != 0) {
        if (errno != EINTR) return ErrorOf(errno);
    }
    return lseek(static_cast<int>(file), end, SEEK_SET) == end ? FileError::None : ErrorOf(errno);
}

void CloseFile(FileHandle file) {
    if (file != kNoFile) close(static_cast<int>(file));
}

FileError RemoveFile(const char* path) {
    return unlink(path) == 0 ? FileError::None : ErrorOf(errno);
}

namespace {

FileIdentity IdentityOf(const struct stat& status) {
    FileIdentity identity;
    identity.volume = static_cast<uint64_t>(status.st_dev);
    identity.index = static_cast<uint64_t>(status.st_ino);
    identity.links = static_cast<uint64_t>(status.st_nlink);
    return identity;
}

}  // namespace

FileError IdentifyOpenFile(FileHandle file, FileIdentity& identity) {
    struct stat status {};
    if (fstat(static_cast<int>(file), &status) != 0) return ErrorOf(errno);
    identity = IdentityOf(status);
    return FileError::None;
}

FileError IdentifyFileAt(const char* path, FileIdentity& identity) {
    struct stat status {};
    if (stat(path, &status) != 0) return ErrorOf(errno);
    identity = IdentityOf(status);
    return FileError::None;
}

}  // namespace platform
