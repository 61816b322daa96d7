// POSIX stand-ins for the Windows calls: dlopen for modules, an in-process map for the registry,
// standard error for debug output.
#include "platform/platform.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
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

}  // namespace platform
