// The one door to the operating system: loading a module, finding a symbol, freeing it, reading
// a registry string and writing a debug line; and for the capture, a clock, the local time, one
// thread, folders and files. win32.cpp and posix.cpp stand behind it; nothing else in Orrindale
// includes an OS header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

using ModuleHandle = void*;

// Paths are UTF-16 text, the registry's own form; the POSIX side converts them to UTF-8.
using PathChar = char16_t;

// The separator that joins a folder read from the registry to a file name.
#ifdef _WIN32
constexpr PathChar kPathSeparator = u'\\';
#else
constexpr PathChar kPathSeparator = u'/';
#endif

// Loads a module by full path or, for a bare file name, through the system's search order.
// Null when it cannot be loaded.
ModuleHandle LoadModule(const PathChar* path);

// The address of an exported symbol, or null.
void* FindSymbol(ModuleHandle module, const char* name);

// Frees a module from LoadModule; null is accepted.
void FreeModule(ModuleHandle module);

// Reads a string value under HKEY_LOCAL_MACHINE\key into buffer, offering bufferBytes bytes and
// touching nothing beyond them. True when the key opened and the value was read whole; the text
// is not guaranteed to be terminated when the value fills the buffer.
bool ReadRegistryString(const char* key, const char* value, PathChar* buffer,
                        std::size_t bufferBytes);

// One message for a debugger (OutputDebugString on Windows, standard error elsewhere).
void WriteDebugOutput(const char* text);

// ---- For the capture -------------------------------------------------------------------

// A monotonic clock that is read without a system call (QueryPerformanceCounter; clock_gettime
// through the vDSO), cheap enough for the host's frame. Ticks, TicksPerSecond of them a second.
int64_t MonotonicTicks();
int64_t TicksPerSecond();

struct LocalTime {
    int year, month, day, hour, minute, second;
};
LocalTime LocalNow();

void SleepMilliseconds(int milliseconds);

// Runs entry(argument) on a new thread. The thread holds a reference on the module that holds
// this code until it has ended, so that a host that unloads the library while the thread runs
// does not unmap the code under it. Its stack is kThreadStackBytes. Null when no thread could be
// started.
using ThreadHandle = void*;
constexpr std::size_t kThreadStackBytes = 256 * 1024;
ThreadHandle StartThread(void (*entry)(void*), void* argument);
// Waits until the thread has ended, then lets go of what StartThread took.
void JoinThread(ThreadHandle thread);

enum class FileError {
    None,
    Exists,     // a file of that name exists already
    NotFolder,  // a file stands where a folder should be
    Denied,     // no permission, or a read-only file system
    Missing,    // a folder on the way does not exist
    NoSpace,    // the disk is full, or the file may not grow any further
    Other,
};

// The plug-in's paths are the text the host gave as the component path, with names from
// settings.json joined to it by kFolderSeparator. Every file and folder the plug-in opens or
// makes goes through OpenFile and MakeFolders, under one rule: on Windows the path is taken as
// UTF-8 when it is valid UTF-8, else in the ANSI code page, and opened through the wide API, so
// that a folder named in any language is found; on POSIX its bytes are the path.
#ifdef _WIN32
constexpr char kFolderSeparator = '\\';
#else
constexpr char kFolderSeparator = '/';
#endif
bool IsFolderSeparator(char c);
// An absolute path, or one that names its root or drive: not to be joined to another folder.
bool IsAbsolutePath(const char* path);

// Makes the folder and each missing level above it; levels that exist count as made. When a
// level cannot be made for want of its parent, the reason is the first level that could not be
// made.
FileError MakeFolders(const char* path);

using FileHandle = intptr_t;
constexpr FileHandle kNoFile = -1;
enum class FileMode {
    Read,       // an existing file, from its start
    CreateNew,  // a new file for writing; never one that exists (FileError::Exists)
};
FileHandle OpenFile(const char* path, FileMode mode, FileError& error);
// Reads up to size bytes into data: the count read, 0 at the end of the file, -1 on a failure.
std::ptrdiff_t ReadFromFile(FileHandle file, char* data, std::size_t size);
// Writes all size bytes, or says why not. What a failed write leaves in the file is not told:
// on a full disk, some of the bytes may have reached it.
FileError WriteToFile(FileHandle file, const char* data, std::size_t size);
// Cuts a file open for writing back to its first length bytes, and puts the next write there.
// A file never needs room to shrink, so this holds on a full disk too.
FileError TruncateFile(FileHandle file, uint64_t length);
void CloseFile(FileHandle file);
// Removes the file at path, which no handle of this process holds open. Allocates nothing for a
// path of usual length, so that a start-up short of memory can take back the file it made.
FileError RemoveFile(const char* path);

// What tells one file from another: the volume it lies on, its number on that volume, and how
// many names lead to it (0 once it has been removed while open). POSIX: st_dev, st_ino and
// st_nlink; Windows: GetFileInformationByHandle's volume serial number, file index and
// nNumberOfLinks.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
    uint64_t links = 0;
};
// Of the file open as file, and of the file that path leads to now (FileError::Missing when it
// leads nowhere). Neither allocates for a path of usual length.
FileError IdentifyOpenFile(FileHandle file, FileIdentity& identity);
FileError IdentifyFileAt(const char* path, FileIdentity& identity);

#ifndef _WIN32
// The POSIX build keeps an in-process registry; tests put values in it. A null text removes the
// value.
void SetRegistryString(const char* key, const char* value, const PathChar* text);
// Stores exactly these bytes, as a Windows registry value may hold a text without terminator. Null
// data removes the value.
void SetRegistryBytes(const char* key, const char* value, const void* data, std::size_t bytes);
#endif

}  // namespace platform
