// The three log levels over the registry's LogAPI pointer.
#include "plugin/log.h"

#include "plugin/registry.h"

namespace orrindale {
namespace {

void Write(LogTextFn LogAPI::*level, const char* text) {
    ::LogAPI* log = Pellix::Instance().LogAPI;
    if (log != nullptr && log->*level != nullptr) (log->*level)(log, text);
}

}  // namespace

void LogInfo(const char* text) { Write(&LogAPI::logInfo, text); }
void LogWarning(const char* text) { Write(&LogAPI::logWarning, text); }
void LogError(const char* text) { Write(&LogAPI::logError, text); }

}  // namespace orrindale
