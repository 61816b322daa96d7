/*
 * Prints a MotionSample as labelled lines, so that two samples can be compared as strings.
 * SampleText fixes the order of the lines and leaves vectors to Triple and material names to Name,
 * which makes odd bytes visible.
 */
#include "support/sample_text.h"

#include <cstring>

#include "support/fake_host.h"

namespace fake {
namespace {

// Widening to double loses nothing from a float, so one template serves float and double arrays.
template <typename T>
std::string Triple(const T (&v)[3]) {
    return Number(static_cast<double>(v[0])) + " " + Number(static_cast<double>(v[1])) + " " +
           Number(static_cast<double>(v[2]));
}

// The name up to its first zero byte within its 260 bytes; printable bytes as they are.
std::string Name(const char (&name)[orrindale::kMaterialNameBytes]) {
    // The search stops at the array's end, so a name that fills all its bytes without a zero is
    // printed whole and marked.
    const void* end = std::memchr(name, 0, sizeof name);
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - name) : sizeof name;
    std::string text = "\"";
    for (std::size_t i = 0; i < length; ++i) {
        // Where char is signed, a byte such as 0xe9 would be negative and index outside the
        // digits; as unsigned it prints as \xe9.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x20 && c < 0x7f) {
            text += static_cast<char>(c);
        } else {
            text += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        }
    }
    text += "\"";
    if (end == nullptr) text += " (no terminator)";
    return text;
}

}  // namespace

orrindale::MotionSample FreshSample() {
    orrindale::MotionSample s{};
    s.paused = 1;
    return s;
}

// A field added to MotionSample needs a line here, or samples that differ only in it compare as
// equal.
std::string SampleText(const orrindale::MotionSample& s) {
    std::string t;
    t += "playerId " + IdText(s.playerId) + "\n";
    t += "vehicleId " + IdText(s.vehicleId) + "\n";
    t += "position " + Triple(s.position) + "\n";
    t += "worldPosition " + Triple(s.worldPosition) + "\n";
    t += "vehicleOrientation " + Triple(s.vehicleOrientation) + "\n";
    t += "playerOrientation " + Triple(s.playerOrientation) + "\n";
    t += "vehicleAngularRate " + Triple(s.vehicleAngularRate) + "\n";
    t += "playerAngularRate " + Triple(s.playerAngularRate) + "\n";
    t += "velocity " + Triple(s.velocity) + "\n";
    t += "acceleration " + Triple(s.acceleration) + "\n";
    t += "engineOn " + std::to_string(s.engineOn) + "\n";
    t += "engineRpm " + Number(static_cast<double>(s.engineRpm)) + "\n";
    t += "surfaceMaterialLeft " + Name(s.surfaceMaterialLeft) + "\n";
    t += "surfaceMaterialRight " + Name(s.surfaceMaterialRight) + "\n";
    t += "surfaceLeft " + std::to_string(s.surfaceLeft) + "\n";
    t += "surfaceRight " + std::to_string(s.surfaceRight) + "\n";
    t += "elapsedTime " + Number(static_cast<double>(s.elapsedTime)) + "\n";
    t += "paused " + std::to_string(s.paused) + "\n";
    return t;
}

}  // namespace fake
