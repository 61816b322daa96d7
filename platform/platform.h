// The one door to the operating system: loading a module, finding a symbol, freeing it, reading
// a registry string and writing a debug line. win32.cpp and posix.cpp stand behind it; nothing
// else in Orrindale includes an OS header.
#pragma once

#include <cstddef>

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

#ifndef _WIN32
// The POSIX build keeps an in-process registry; tests put values in it. A null text removes the
// value.
void SetRegistryString(const char* key, const char* value, const PathChar* text);
// Stores exactly these bytes, as a Windows registry value may hold a text without terminator. Null
// data removes the value.
void SetRegistryBytes(const char* key, const char* value, const void* data, std::size_t bytes);
#endif

}  // namespace platform
