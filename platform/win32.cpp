// The Windows side of the platform layer: the real registry, loader and debugger output, and the
// capture's clock, thread and files.
#include "platform/platform.h"
#include "platform/make_each_level.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h defines FreeModule as a macro for FreeLibrary, which would rename ours.
#undef FreeModule

#include <new>
#include <string>

namespace platform {
namespace {

// Maps the platform layer onto Win32 calls and turns their failures into null, false or a
// FileError. Registry names are widened byte by byte, file paths go through WidePath, and module
// paths are UTF-16 already. A started thread is described by a heap Thread that StartThread
// allocates, ThreadMain reads and JoinThread frees after its wait. File handles travel as integers
// from CreateNewFile through WriteToFile to CloseFile.
std::wstring Widen(const char* text) {
    std::wstring out;
    // Going through unsigned char prevents sign extension where char is signed: byte 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    for (; *text != 0; ++text) out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
    return out;
}

}  // namespace

// The pointer casts in LoadModule and ReadRegistryString rely on this; no text is converted there.
static_assert(sizeof(wchar_t) == sizeof(PathChar), "Windows wide text is UTF-16");

ModuleHandle LoadModule(const PathChar* path) {
    if (path == nullptr) return nullptr;
    return reinterpret_cast<ModuleHandle>(LoadLibraryW(reinterpret_cast<const wchar_t*>(path)));
}

void* FindSymbol(ModuleHandle module, const char* name) {
    if (module == nullptr || name == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void FreeModule(ModuleHandle module) {
    if (module != nullptr) FreeLibrary(static_cast<HMODULE>(module));
}

bool ReadRegistryString(const char* key, const char* value, PathChar* buffer,
                        std::size_t bufferBytes) {
    HKEY opened = nullptr;
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, Widen(key).c_str(), &opened) != ERROR_SUCCESS) {
        return false;
    }
    // Room in bytes, not in UTF-16 units. A longer value makes the query fail, so the caller gets
    // false and not a clipped text.
    DWORD size = static_cast<DWORD>(bufferBytes);
    const LONG result = RegQueryValueExW(opened, Widen(value).c_str(), nullptr, nullptr,
                                         reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(opened);
    return result == ERROR_SUCCESS;
}

void WriteDebugOutput(const char* text) { OutputDebugStringA(text); }

int64_t MonotonicTicks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// The rate is fixed while the system runs. At 10,000,000 ticks a second, a difference of 50,000
// ticks is 5 ms.
int64_t TicksPerSecond() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

LocalTime LocalNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    // SYSTEMTIME holds the full year and counts months from 1, so no field needs an offset.
    return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

void SleepMilliseconds(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

namespace {

struct Thread {
    HANDLE thread;
    void (*entry)(void*);
    void* argument;
    // A counted reference on the module that holds this code, or null if none was taken.
    // ThreadMain gives it back, not JoinThread.
    HMODULE module;
};

DWORD WINAPI ThreadMain(LPVOID start) {
    Thread* thread = static_cast<Thread*>(start);
    const HMODULE module = thread->module;
    thread->entry(thread->argument);
    // The reference goes with the thread's last instructions, which run outside this module.
    if (module != nullptr) FreeLibraryAndExitThread(module, 0);
    // Reached only without a reference, since FreeLibraryAndExitThread does not return.
    return 0;
}

}  // namespace

ThreadHandle StartThread(void (*entry)(void*), void* argument) {
    Thread* thread = new (std::nothrow) Thread{nullptr, entry, argument, nullptr};
    if (thread == nullptr) return nullptr;
    // Taken here, on the caller's thread, so that it exists before the thread does.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(&ThreadMain), &thread->module)) {
        thread->module = nullptr;
    }
    // The flag makes the size the reserved address space; otherwise it would be the initial
    // commit. The new thread may run before its handle is stored here, so ThreadMain must not read
    // that field.
    thread->thread = CreateThread(nullptr, kThreadStackBytes, ThreadMain, thread,
                                  STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread->thread == nullptr) {
        // No thread exists to give the reference back, so it is dropped here.
        if (thread->module != nullptr) FreeLibrary(thread->module);
        delete thread;
        return nullptr;
    }
    return thread;
}

void JoinThread(ThreadHandle handle) {
    Thread* thread = static_cast<Thread*>(handle);
    if (thread == nullptr) return;
    // ThreadMain reads the Thread object, so it may be deleted only after this wait.
    WaitForSingleObject(thread->thread, INFINITE);
    CloseHandle(thread->thread);
    delete thread;
}

namespace {

// The one rule for the plug-in's paths: UTF-8 when the text is valid UTF-8 (as settings.json
// holds its names, and as hosts that speak Unicode pass the component path), else the ANSI code
// page (as the narrow Windows calls take a path).
std::wstring WidePath(const char* path) {
    // UTF-8 comes first because it can be refused: with MB_ERR_INVALID_CHARS a malformed sequence
    // fails and the loop moves on to the ANSI code page. Without the flag the fallback would not
    // be reached for such a path.
    for (UINT codePage : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
        const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        const int n = MultiByteToWideChar(codePage, flags, path, -1, nullptr, 0);
        if (n <= 0) continue;
        std::wstring wide(static_cast<std::size_t>(n), L'\0');
        MultiByteToWideChar(codePage, flags, path, -1, &wide[0], n);
        // The length -1 made n count the terminator: for "C:\a" n is 5, and the string is cut back
        // to 4 characters.
        wide.resize(static_cast<std::size_t>(n - 1));
        return wide;
    }
    // Neither code page worked; callers do not test for this but let the Windows call refuse the
    // empty path.
    return std::wstring();
}

// The same rule into a buffer of the caller's, for the calls that must not allocate (a start-up
// short of memory taking back its file, the writer's last look at its path): false when the path
// does not fit in room, or reads in neither code page.
bool WidePathInto(const char* path, wchar_t* out, int room) {
    for (UINT codePage : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
        const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        if (MultiByteToWideChar(codePage, flags, path, -1, out, room) > 0) return true;
        if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) return false;
    }
    return false;
}

// Calls use with the path in wide text: on the stack for a path of usual length, else on the
// heap; Other when even that cannot be had.
template <typename Use>
FileError WithWidePath(const char* path, Use use) {
    constexpr int kOnStack = 1024;
    wchar_t onStack[kOnStack];
    if (WidePathInto(path, onStack, kOnStack)) return use(static_cast<const wchar_t*>(onStack));
    try {
        const std::wstring wide = WidePath(path);
        return use(wide.c_str());
    } catch (...) {
        return FileError::Other;
    }
}

FileError ErrorOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return FileError::Exists;
        case ERROR_DIRECTORY:
            return FileError::NotFolder;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return FileError::Denied;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_BAD_NETPATH:
            return FileError::Missing;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FileError::NoSpace;
        default:
            return FileError::Other;
    }
}

}  // namespace

bool IsFolderSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAbsolutePath(const char* path) {
    if (path == nullptr || path[0] == 0) return false;
    // The drive test also catches "C:x", which is relative to that drive's current folder but
    // still cannot be joined to another. Reading path[1] is within bounds because path[0] is not
    // the terminator.
    return IsFolderSeparator(path[0]) || path[1] == ':';
}

FileError MakeFolders(const char* path) {
    const std::wstring wide = WidePath(path);
    return MakeEachLevel(
        wide, [](wchar_t c) { return c == L'\\' || c == L'/'; },
        [](const std::wstring& level) {
            if (CreateDirectoryW(level.c_str(), nullptr)) return FileError::None;
            const DWORD error = GetLastError();
            if (error != ERROR_ALREADY_EXISTS) return ErrorOf(error);
            const DWORD attributes = GetFileAttributesW(level.c_str());
            return attributes != INVALID_FILE_ATTRIBUTES &&
                           (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                       ? FileError::None
                       : FileError::NotFolder;
        });
}

FileHandle OpenFile(const char* path, FileMode mode, FileError& error) {
    const bool read = mode == FileMode::Read;
    // A file read is shared with writers, as the C runtime's fopen shares it, so that an editor
    // holding settings.json open does not hide it; a file made is readable by others while it
    // is written.
    const DWORD share = read ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                             : FILE_SHARE_READ;
    const HANDLE file = CreateFileW(WidePath(path).c_str(), read ? GENERIC_READ : GENERIC_WRITE,
                                    share, nullptr, read ? OPEN_EXISTING : CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = ErrorOf(GetLastError());
        return kNoFile;
    }
    error = FileError::None;
    return reinterpret_cast<FileHandle>(file);
}

std::ptrdiff_t ReadFromFile(FileHandle file, char* data, std::size_t size) {
    const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD read = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(file), data, chunk, &read, nullptr)) return -1;
    return static_cast<std::ptrdiff_t>(read);
}

FileError WriteToFile(FileHandle file, const char* data, std::size_t size) {
    while (size > 0) {
        // WriteFile takes a 32-bit count, so large blocks go out in pieces of at most 1 GiB: 2.5
        // GiB needs at least three calls.
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(reinterpret_cast<HANDLE>(file), data, chunk, &written, nullptr)) {
            return ErrorOf(GetLastError());
        }
        // A success that wrote nothing would leave size unchanged and the loop endless.
        if (written == 0) return FileError::Other;
        data += written;
        size -= written;
    }
    return FileError::None;
}

FileError TruncateFile(FileHandle file, uint64_t length) {
    const HANDLE handle = reinterpret_cast<HANDLE>(file);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(length);
    if (!SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
        return ErrorOf(GetLastError());
    }
    return FileError::None;
}

void CloseFile(FileHandle file) {
    // kNoFile is accepted, so the result of a failed CreateNewFile can be passed here too.
    if (file != kNoFile) CloseHandle(reinterpret_cast<HANDLE>(file));
}

FileError RemoveFile(const char* path) {
    return WithWidePath(path, [](const wchar_t* wide) {
        return DeleteFileW(wide) ? FileError::None : ErrorOf(GetLastError());
    });
}

namespace {

FileError IdentityOf(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) return ErrorOf(GetLastError());
    identity.volume = information.dwVolumeSerialNumber;
    identity.index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity.links = information.nNumberOfLinks;
    return FileError::None;
}

}  // namespace

FileError IdentifyOpenFile(FileHandle file, FileIdentity& identity) {
    return IdentityOf(reinterpret_cast<HANDLE>(file), identity);
}

FileError IdentifyFileAt(const char* path, FileIdentity& identity) {
    return WithWidePath(path, [&identity](const wchar_t* wide) {
        // Opened for no access, and sharing everything, so that neither the capture's own
        // handle nor a reader's stands in the way.
        const HANDLE file = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return ErrorOf(GetLastError());
        const FileError error = IdentityOf(file, identity);
        CloseHandle(file);
        return error;
    });
}

}  // namespace platform
