// A stand-in for the motion interface library: the twelve entry points, each of which appends
// one line to the journal file named by ORRINDALE_STANDIN_JOURNAL (when set). Loading and
// unloading are journalled too, so a test can see that a rejected library was freed again.
//
// Built in variants: STANDIN_OMIT_<entry point>, e.g. STANDIN_OMIT_TiltruneMI_Create, leaves that
// one entry point out; STANDIN_NULL_CREATE makes TiltruneMI_Create answer null.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "telemetry/record.h"

#ifdef _WIN32
#define STANDIN_EXPORT extern "C" __declspec(dllexport)
#else
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Only the address of this int matters: it is the handle that the create function gives out and
// that Instance() compares with. Its value is neither read nor written.
int gInstance = 0;

// The variable is looked up and the file opened, appended to and closed on each call. A test can
// therefore point a loaded library at another journal, and a line can be read back as soon as the
// call returns. If the variable is unset or empty, or the file cannot be opened, the line is
// dropped silently.
void Journal(const std::string& line) {
    const char* path = std::getenv("ORRINDALE_STANDIN_JOURNAL");
    if (path == nullptr || *path == 0) return;
    if (std::FILE* file = std::fopen(path, "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

// The leading space lets callers append the result straight to an entry point's name.
std::string Instance(void* instance) {
    if (instance == nullptr) return " null";
    return instance == &gInstance ? " instance" : " foreign";
}

// Unused in the variant without TiltruneMI_SendTelemetry.
[[maybe_unused]] std::string Hex(const void* data, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    // Unsigned bytes keep the shift below within 0 to 15; a negative signed char would index
    // outside the digits.
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        // High digit first, so the byte 0x3A becomes "3a"; StandInJournal::Records() decodes pairs
        // in this order.
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// The quotes keep an empty string, written as "", apart from a null pointer, written as (null).
std::string Text(const char* text) { return text != nullptr ? std::string(" \"") + text + "\"" : " (null)"; }

// The constructor of the global object below runs when the library is loaded and its destructor
// when it is unloaded, or at process exit if it is still loaded then. That is what writes the two
// lines.
struct LoadJournal {
    LoadJournal() { Journal("load"); }
    ~LoadJournal() { Journal("unload"); }
} gLoadJournal;

}  // namespace

#ifndef STANDIN_OMIT_TiltruneMI_Create
// The line is written before the variant is chosen, so a create that answers null is journalled
// too. Repeated calls return the same handle.
STANDIN_EXPORT void* TiltruneMI_Create() {
    Journal("TiltruneMI_Create");
#ifdef STANDIN_NULL_CREATE
    return nullptr;
#else
    return &gInstance;
#endif
}
#endif

#ifndef STANDIN_OMIT_TiltruneMI_Delete
// Nothing is freed and the answer is true even for a null or foreign handle; only the journal line
// tells the cases apart.
STANDIN_EXPORT bool TiltruneMI_Delete(void* instance) {
    Journal("TiltruneMI_Delete" + Instance(instance));
    return true;
}
#endif

#ifndef STANDIN_OMIT_TiltruneMI_BeginMotionControl
STANDIN_EXPORT bool TiltruneMI_BeginMotionControl(void* instance) {
    Journal("TiltruneMI_BeginMotionControl" + Instance(instance));
    return true;
}
#endif

#ifndef STANDIN_OMIT_TiltruneMI_EndMotionControl
STANDIN_EXPORT bool TiltruneMI_EndMotionControl(void* instance) {
    Journal("TiltruneMI_EndMotionControl" + Instance(instance));
    return true;
}
#endif

#ifndef STANDIN_OMIT_TiltruneMI_GetPlatformInfoEx
// Nothing is written to info; only whether it was null is recorded. With a valid handle, a
// non-null info, a = 5 and b = 7 the line ends in " instance info 5 7".
STANDIN_EXPORT bool TiltruneMI_GetPlatformInfoEx(void* instance, void* info, uint32_t a, uint32_t b) {
    Journal("TiltruneMI_GetPlatformInfoEx" + Instance(instance) + (info ? " info " : " null ") +
            std::to_string(a) + " " + std::to_string(b));
    return true;
}
#endif

#ifndef STANDIN_OMIT_TiltruneMI_SendTelemetry
// The record is dumped as raw memory, padding included, giving two digits per byte. The hex must
// stay the last field, with no space inside it, because Records() takes what follows the last
// space.
STANDIN_EXPORT bool TiltruneMI_SendTelemetry(void* instance, const TelemetryRecord* record) {
    Journal("TiltruneMI_SendTelemetry" + Instance(instance) + " " +
            (record != nullptr ? Hex(record, sizeof *record) : std::string("(null)")));
    return true;
}
#endif

#ifndef STANDIN_OMIT_TiltruneMI_SendTopTablePosLog
// The data pointer is ignored, so the journal shows that the call came and with which handle, but
// not what was sent.
STANDIN_EXPORT bool TiltruneMI_SendTopTablePosLog(void* instance, const void*) {
    Journal("TiltruneMI_SendTopTablePosLog" + Instance(instance));
    return true;
}
#endif

#ifndef STANDIN_OMIT_TiltruneMI_SendTopTablePosPhy
STANDIN_EXPORT bool TiltruneMI_SendTopTablePosPhy(void* instance, const void*) {
    Journal("TiltruneMI_SendTopTablePosPhy" + Instance(instance));
    return true;
}
#endif

#ifndef STANDIN_OMIT_TiltruneMI_SendTopTableMatrixPhy
STANDIN_EXPORT bool TiltruneMI_SendTopTableMatrixPhy(void* instance, const void*) {
    Journal("TiltruneMI_SendTopTableMatrixPhy" + Instance(instance));
    return true;
}
#endif

#ifndef STANDIN_OMIT_TiltruneMI_SendTactileFeedbackEffects
STANDIN_EXPORT bool TiltruneMI_SendTactileFeedbackEffects(void* instance, const void*) {
    Journal("TiltruneMI_SendTactileFeedbackEffects" + Instance(instance));
    return true;
}
#endif

#ifndef STANDIN_OMIT_TiltruneMI_ActivateProfile
STANDIN_EXPORT bool TiltruneMI_ActivateProfile(void* instance, const char* profile) {
    Journal("TiltruneMI_ActivateProfile" + Instance(instance) + Text(profile));
    return true;
}
#endif

#ifndef STANDIN_OMIT_TiltruneMI_SetAppID
STANDIN_EXPORT bool TiltruneMI_SetAppID(void* instance, const char* appId) {
    Journal("TiltruneMI_SetAppID" + Instance(instance) + Text(appId));
    return true;
}
#endif
