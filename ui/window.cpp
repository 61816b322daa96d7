// The window's rows are one table; drawing walks it. Nothing here allocates: the two surface
// texts are built in a fixed buffer.
#include "ui/window.h"

#include <cstring>

#include "component/component.h"
#include "plugin/registry.h"

namespace orrindale {
namespace {

constexpr const char* kWindowTitle = "Motion Data";
// Fixed by the host's interface and passed as given (bits 1 and 6); its meaning is the host's.
constexpr int32_t kWindowOptions = 66;
constexpr float kDummyColour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
// The host's printf-style formats for a value row: whole numbers, and two decimals.
constexpr const char* kNoDecimals = "%.0f";
constexpr const char* kTwoDecimals = "%.2f";
constexpr const char* kSurfaceLeftLabel = "Surface Type Left: ";
constexpr const char* kSurfaceRightLabel = "Surface Type Right: ";

enum class RowKind { Separator, Text, Float, Bool, SurfaceName };

struct Row {
    RowKind kind;
    const char* label;
    float (*value)(const MotionSample&);  // Float; Bool reads nonzero as true
    const char* format;
    bool right;  // SurfaceName: which side
};

constexpr Row Separator() { return {RowKind::Separator, nullptr, nullptr, nullptr, false}; }
constexpr Row Text(const char* text) { return {RowKind::Text, text, nullptr, nullptr, false}; }
constexpr Row Value(const char* label, float (*value)(const MotionSample&), const char* format) {
    return {RowKind::Float, label, value, format, false};
}
constexpr Row Surface(bool right) { return {RowKind::SurfaceName, nullptr, nullptr, nullptr, right}; }

float Narrow(double value) { return static_cast<float>(value); }

// The labels are the ones the host's users know, passed as given even where their unit is not the
// value's: "SpeedX (m/s2)" and its neighbours show a speed in m/s, and the
// "AngularAcceleration... (deg/s2)" rows a rate in deg/s. "Surface Type Right: " shows the
// right-hand material name, which stays empty unless the host's material query fills it.
const Row kRows[] = {
    Separator(),
    Text("Simulation Data"),
    // Whole milliseconds, truncated as the record truncates them.
    Value("Time (ms)", [](const MotionSample& s) { return static_cast<float>(ElapsedMilliseconds(s)); },
          kNoDecimals),
    Separator(), Separator(),
    Text("Vehicle Data"),
    Separator(), Separator(),
    {RowKind::Bool, "Engine on", [](const MotionSample& s) { return s.engineOn != 0 ? 1.0f : 0.0f; },
     nullptr, false},
    Value("Engine RPM", [](const MotionSample& s) { return s.engineRpm; }, kNoDecimals),
    Separator(),
    Value("Yaw (deg)", [](const MotionSample& s) { return Narrow(s.vehicleOrientation[0]); }, kTwoDecimals),
    Value("Pitch (deg)", [](const MotionSample& s) { return Narrow(s.vehicleOrientation[1]); }, kTwoDecimals),
    Value("Roll (deg)", [](const MotionSample& s) { return Narrow(s.vehicleOrientation[2]); }, kTwoDecimals),
    Separator(),
    Value("AccelerationX (m/s2)", [](const MotionSample& s) { return s.acceleration[0]; }, kTwoDecimals),
    Value("AccelerationY (m/s2)", [](const MotionSample& s) { return s.acceleration[1]; }, kTwoDecimals),
    Value("AccelerationZ (m/s2)", [](const MotionSample& s) { return s.acceleration[2]; }, kTwoDecimals),
    Value("SpeedX (m/s2)", [](const MotionSample& s) { return s.velocity[0]; }, kTwoDecimals),
    Value("SpeedY (m/s2)", [](const MotionSample& s) { return s.velocity[1]; }, kTwoDecimals),
    Value("SpeedZ (m/s2)", [](const MotionSample& s) { return s.velocity[2]; }, kTwoDecimals),
    Value("AngularAccelerationYaw (deg/s2)",
          [](const MotionSample& s) { return Narrow(s.vehicleAngularRate[0]); }, kTwoDecimals),
    Value("AngularAccelerationPitch (deg/s2)",
          [](const MotionSample& s) { return Narrow(s.vehicleAngularRate[1]); }, kTwoDecimals),
    Value("AngularAccelerationRoll (deg/s2)",
          [](const MotionSample& s) { return Narrow(s.vehicleAngularRate[2]); }, kTwoDecimals),
    Value("PositionX (m)", [](const MotionSample& s) { return Narrow(s.worldPosition[0]); }, kTwoDecimals),
    Value("PositionY (m)", [](const MotionSample& s) { return Narrow(s.worldPosition[1]); }, kTwoDecimals),
    Value("PositionZ (m)", [](const MotionSample& s) { return Narrow(s.worldPosition[2]); }, kTwoDecimals),
    Separator(), Separator(),
    Text("Player Data"),
    Separator(), Separator(),
    Value("Yaw (deg)", [](const MotionSample& s) { return Narrow(s.playerOrientation[0]); }, kTwoDecimals),
    Value("Pitch (deg)", [](const MotionSample& s) { return Narrow(s.playerOrientation[1]); }, kTwoDecimals),
    Value("Roll (deg)", [](const MotionSample& s) { return Narrow(s.playerOrientation[2]); }, kTwoDecimals),
    Value("AngularAccelerationYaw (deg/s2)",
          [](const MotionSample& s) { return Narrow(s.playerAngularRate[0]); }, kTwoDecimals),
    Value("AngularAccelerationPitch (deg/s2)",
          [](const MotionSample& s) { return Narrow(s.playerAngularRate[1]); }, kTwoDecimals),
    Value("AngularAccelerationRoll (deg/s2)",
          [](const MotionSample& s) { return Narrow(s.playerAngularRate[2]); }, kTwoDecimals),
    Separator(), Separator(),
    Text("Surface Data"),
    Separator(), Separator(),
    Surface(false),
    Value(kSurfaceLeftLabel, [](const MotionSample& s) { return static_cast<float>(s.surfaceLeft); },
          kTwoDecimals),
    Surface(true),
    Value(kSurfaceRightLabel,
          [](const MotionSample& s) { return static_cast<float>(s.surfaceRight); }, kTwoDecimals),
};
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 47, "the window has 47 rows");

// "Surface Type Right: " is 20 bytes; a name is at most 260 when the host left it unterminated.
constexpr std::size_t kSurfaceTextBytes = 20 + kMaterialNameBytes + 1;

void CopySurfaceText(char (&text)[kSurfaceTextBytes], const char* label,
                     const char (&name)[kMaterialNameBytes]) {
    const std::size_t labelLength = std::strlen(label);
    const std::string_view material = MaterialName(name);
    std::memcpy(text, label, labelLength);
    std::memcpy(text + labelLength, material.data(), material.size());
    text[labelLength + material.size()] = 0;
}

}  // namespace

int32_t& WindowOpen() {
    static int32_t open = 0;
    return open;
}

void DrawMotionData(const IMGuiAPI& gui, const MotionSample& sample) {
    char left[kSurfaceTextBytes];
    char right[kSurfaceTextBytes];
    bool built = false;
    for (const Row& row : kRows) {
        switch (row.kind) {
            case RowKind::Separator:
                gui.addSeparator();
                break;
            case RowKind::Text:
                gui.addText(row.label);
                break;
            case RowKind::Float:
                gui.addFloatValue(row.label, row.value(sample), row.format);
                break;
            case RowKind::Bool:
                gui.addBoolValue(row.label, row.value(sample) != 0.0f);
                break;
            case RowKind::SurfaceName:
                // Both texts are taken at the first surface row, from the same moment.
                if (!built) {
                    CopySurfaceText(left, kSurfaceLeftLabel, sample.surfaceMaterialLeft);
                    CopySurfaceText(right, kSurfaceRightLabel, sample.surfaceMaterialRight);
                    built = true;
                }
                gui.addText(row.right ? right : left);
                break;
        }
    }
}

void OnDebugDraw() {
    // One read of the pointer: a window begun through it is ended through it.
    const ::IMGuiAPI* gui = Pellix::Instance().IMGuiAPI;
    if (gui == nullptr) return;
    int32_t word = 0;
    gui->addToggle(kComponentName, &WindowOpen(), &word);
    if (WindowOpen() == 0) return;
    int32_t result = 0;
    gui->beginWindow(kWindowTitle, kWindowOptions, &WindowOpen(), &result);
    if (DummyMode() != 0) gui->addColoredText(kDummyColour, "DUMMY MODE");
    DrawMotionData(*gui, GetMotionSample());
    gui->endWindow();
}

}  // namespace orrindale
