// The diagnostics window against a recording IMGuiAPI: the toggle, the window and its 47 rows
// compared whole, dummy mode, the host closing the window, the surface texts at their limits,
// and that drawing allocates nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "component/component.h"
#include "plugin/component_path.h"
#include "plugin/registry.h"
#include "support/alloc_counter.h"
#include "support/environment.h"
#include "support/fake_host.h"
#include "telemetry/frame.h"
#include "telemetry/sample.h"
#include "ui/window.h"

namespace orrindale {
namespace {

using Strings = std::vector<std::string>;

const std::string kToggle = "AddToggle|Orrindale|word=0";
const std::string kBegin = "BeginWindow|Motion Data|66";
const std::string kDummyLine = "AddColoredText|1,0,0,1|DUMMY MODE";
const std::string kEnd = "EndWindow";

enum Op { Separator, Text, Float, Bool };

// One row of the window with what it shows for the sample that FillSample makes: a text row its
// label followed by text (the surface names), a value row value, a truth value row value != 0.
struct Row {
    Op op;
    const char* label;
    const char* text;
    double value;
    const char* format;
};

const Row kRows[] = {
    {Separator, "", "", 0, ""},
    {Text, "Simulation Data", "", 0, ""},
    {Float, "Time (ms)", "", 2500.0, "%.0f"},
    {Separator, "", "", 0, ""},
    {Separator, "", "", 0, ""},
    {Text, "Vehicle Data", "", 0, ""},
    {Separator, "", "", 0, ""},
    {Separator, "", "", 0, ""},
    {Bool, "Engine on", "", 1, ""},
    {Float, "Engine RPM", "", 3125.5, "%.0f"},
    {Separator, "", "", 0, ""},
    {Float, "Yaw (deg)", "", 12.25, "%.2f"},
    {Float, "Pitch (deg)", "", -3.5, "%.2f"},
    {Float, "Roll (deg)", "", 0.100000001490116119384765625, "%.2f"},  // 0.1 rounded to nearest float
    {Separator, "", "", 0, ""},
    {Float, "AccelerationX (m/s2)", "", 1.5, "%.2f"},
    {Float, "AccelerationY (m/s2)", "", -2.25, "%.2f"},
    {Float, "AccelerationZ (m/s2)", "", 9.75, "%.2f"},
    {Float, "SpeedX (m/s2)", "", 20.5, "%.2f"},
    {Float, "SpeedY (m/s2)", "", -0.5, "%.2f"},
    {Float, "SpeedZ (m/s2)", "", 3.0, "%.2f"},
    {Float, "AngularAccelerationYaw (deg/s2)", "", 45.0, "%.2f"},
    {Float, "AngularAccelerationPitch (deg/s2)", "", -90.5, "%.2f"},
    {Float, "AngularAccelerationRoll (deg/s2)", "", 7.0, "%.2f"},
    {Float, "PositionX (m)", "", 16777220.0, "%.2f"},  // 16777219 rounded to nearest, ties to even
    {Float, "PositionY (m)", "", -2000.5, "%.2f"},
    {Float, "PositionZ (m)", "", 30.125, "%.2f"},
    {Separator, "", "", 0, ""},
    {Separator, "", "", 0, ""},
    {Text, "Player Data", "", 0, ""},
    {Separator, "", "", 0, ""},
    {Separator, "", "", 0, ""},
    {Float, "Yaw (deg)", "", -170.5, "%.2f"},
    {Float, "Pitch (deg)", "", 5.25, "%.2f"},
    {Float, "Roll (deg)", "", 2.0, "%.2f"},
    {Float, "AngularAccelerationYaw (deg/s2)", "", 0.5, "%.2f"},
    {Float, "AngularAccelerationPitch (deg/s2)", "", -0.25, "%.2f"},
    {Float, "AngularAccelerationRoll (deg/s2)", "", 100.0, "%.2f"},
    {Separator, "", "", 0, ""},
    {Separator, "", "", 0, ""},
    {Text, "Surface Data", "", 0, ""},
    {Separator, "", "", 0, ""},
    {Separator, "", "", 0, ""},
    {Text, "Surface Type Left: ", "zorva_Gravel", 0, ""},
    {Float, "Surface Type Left: ", "", 4.0, "%.2f"},
    {Text, "Surface Type Right: ", "zorva_Mud", 0, ""},
    {Float, "Surface Type Right: ", "", 3.0, "%.2f"},
};
static_assert(std::size(kRows) == 47, "the window has 47 rows");

void FillSample(MotionSample& s) {
    s.elapsedTime = 2.5f;
    s.engineOn = 7;
    s.engineRpm = 3125.5f;
    const double vehicle[3] = {12.25, -3.5, 0.1};
    const float acceleration[3] = {1.5f, -2.25f, 9.75f};
    const float velocity[3] = {20.5f, -0.5f, 3.0f};
    const double vehicleRate[3] = {45.0, -90.5, 7.0};
    const double world[3] = {16777219.0, -2000.5, 30.125};
    const double player[3] = {-170.5, 5.25, 2.0};
    const double playerRate[3] = {0.5, -0.25, 100.0};
    for (int i = 0; i < 3; ++i) {
        s.vehicleOrientation[i] = vehicle[i];
        s.acceleration[i] = acceleration[i];
        s.velocity[i] = velocity[i];
        s.vehicleAngularRate[i] = vehicleRate[i];
        s.worldPosition[i] = world[i];
        s.playerOrientation[i] = player[i];
        s.playerAngularRate[i] = playerRate[i];
    }
    std::strcpy(s.surfaceMaterialLeft, "zorva_Gravel");
    std::strcpy(s.surfaceMaterialRight, "zorva_Mud");
    s.surfaceLeft = 4;
    s.surfaceRight = 3;
}

// The journal lines of the 47 rows: as FillSample's sample shows them, or, with zero set, as
// the sample shows them at creation (every value 0, the engine off, the names empty).
Strings ExpectedRows(bool zero) {
    Strings lines;
    for (const Row& row : kRows) {
        const std::string label = row.label;
        switch (row.op) {
            case Separator:
                lines.push_back("AddSeparator");
                break;
            case Text:
                lines.push_back("AddText|" + label + (zero ? "" : row.text));
                break;
            case Float:
                lines.push_back("AddFloatValue|" + label + "|" + fake::Number(zero ? 0.0 : row.value) +
                                "|" + row.format);
                break;
            case Bool:
                lines.push_back("AddBoolValue|" + label + "|" +
                                (!zero && row.value != 0.0 ? "true" : "false"));
                break;
        }
    }
    return lines;
}

Strings Window(const Strings& rows, bool dummy) {
    Strings lines{kToggle, kBegin};
    if (dummy) lines.push_back(kDummyLine);
    lines.insert(lines.end(), rows.begin(), rows.end());
    lines.push_back(kEnd);
    return lines;
}

// The rows of the one window in a journal, after BeginWindow and the dummy-mode line.
Strings RowsOf(const Strings& gui) {
    Strings rows;
    bool inside = false;
    for (const std::string& line : gui) {
        if (line == kBegin) {
            inside = true;
        } else if (line == kEnd) {
            inside = false;
        } else if (inside && line != kDummyLine) {
            rows.push_back(line);
        }
    }
    return rows;
}

// Start-up against host, reading settings from an empty scratch folder.
class WindowTest : public ::testing::Test {
protected:
    void StartUp() {
        ComponentPath() = folder.Path();
        StartComponent(host.Manager(), host.Proxy());
        host.gui.clear();
    }
    // One draw with the window turned on by the user; answers what the host saw.
    Strings DrawOpen() {
        host.toggleSets = 1;
        host.gui.clear();
        OnDebugDraw();
        return host.gui;
    }
    void TearDown() override { ShutdownComponent(); }

    fake::ScratchFolder folder;
    fake::FakeHost host;
};

TEST_F(WindowTest, ClosedWindowSendsTheToggleAlone) {
    StartUp();
    OnDebugDraw();
    OnDebugDraw();
    EXPECT_EQ(host.gui, (Strings{kToggle, kToggle}));
    EXPECT_EQ(WindowOpen(), 0);
}

TEST_F(WindowTest, OpenWindowSendsEveryRowInOrder) {
    StartUp();
    ASSERT_EQ(DummyMode(), 0);
    FillSample(GetMotionSample());
    EXPECT_EQ(DrawOpen(), Window(ExpectedRows(false), false));

    // The window stays open on later calls, and the rows follow the sample.
    host.toggleSets = -1;
    host.gui.clear();
    GetMotionSample().engineOn = 0;
    OnDebugDraw();
    Strings rows = ExpectedRows(false);
    rows[8] = "AddBoolValue|Engine on|false";
    EXPECT_EQ(host.gui, Window(rows, false));
}

TEST_F(WindowTest, DummyModeShowsTheRedLineAndTheSampleAsCreated) {
    host.denied = {"WorldAPI"};
    {
        fake::DebugOutput quiet;  // start-up reports the missing API there
        StartUp();
    }
    ASSERT_EQ(DummyMode(), 1);
    // The host has a running vehicle on gravel; in dummy mode nothing samples it.
    host.world.rpm = 3000.0f;
    host.world.velocity[0] = 12.0f;
    host.world.SetMaterial("zorva_Gravel");
    OnFrameUpdate(0.02f);
    OnFrameUpdate(0.02f);

    EXPECT_EQ(DrawOpen(), Window(ExpectedRows(true), true));
}

TEST_F(WindowTest, HostClosingTheWindowDuringBeginStillGetsRowsAndOneEnd) {
    StartUp();
    host.beginWindowCloses = true;
    const Strings first = DrawOpen();
    EXPECT_EQ(first, Window(ExpectedRows(true), false));

    host.toggleSets = -1;
    host.gui.clear();
    OnDebugDraw();
    EXPECT_EQ(host.gui, Strings{kToggle});
}

TEST_F(WindowTest, TimeRowShowsTruncatedWholeMilliseconds) {
    StartUp();
    struct Case {
        float seconds;
        double shown;
    };
    const Case cases[] = {
        {0.0019f, 1.0},
        {2.5f, 2500.0},
        {0.0009f, 0.0},
        {-0.0019f, -1.0},
        {0.0f, 0.0},
        // Values no cast may meet unguarded: NaN shows 0, beyond the range its nearest end.
        {std::numeric_limits<float>::quiet_NaN(), 0.0},
        {1e30f, 2147483648.0},
        {-1e30f, -2147483648.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        GetMotionSample().elapsedTime = c.seconds;
        const Strings rows = RowsOf(DrawOpen());
        ASSERT_EQ(rows.size(), 47u);
        EXPECT_EQ(rows[2], "AddFloatValue|Time (ms)|" + fake::Number(c.shown) + "|%.0f");
    }
}

TEST_F(WindowTest, SurfaceRowsShowNamesAndWholeClasses) {
    StartUp();
    const Strings before{"AddText|Surface Type Left: ", "AddFloatValue|Surface Type Left: |0|%.2f",
                         "AddText|Surface Type Right: ", "AddFloatValue|Surface Type Right: |0|%.2f"};
    Strings rows = RowsOf(DrawOpen());
    ASSERT_EQ(rows.size(), 47u);
    EXPECT_EQ(Strings(rows.begin() + 43, rows.end()), before);

    // One running frame on gravel; nothing writes the right-side name, whose empty text is hard.
    host.world.SetMaterial("zorva_Gravel");
    OnFrameUpdate(0.02f);
    rows = RowsOf(DrawOpen());
    ASSERT_EQ(rows.size(), 47u);
    EXPECT_EQ(Strings(rows.begin() + 43, rows.end()),
              (Strings{"AddText|Surface Type Left: zorva_Gravel",
                       "AddFloatValue|Surface Type Left: |4|%.2f", "AddText|Surface Type Right: ",
                       "AddFloatValue|Surface Type Right: |1|%.2f"}));

    // The class byte is signed.
    GetMotionSample().surfaceLeft = -1;
    rows = RowsOf(DrawOpen());
    ASSERT_EQ(rows.size(), 47u);
    EXPECT_EQ(rows[44], "AddFloatValue|Surface Type Left: |-1|%.2f");
}

TEST_F(WindowTest, LongestMaterialNamesAreShownWhole) {
    StartUp();
    MotionSample& s = GetMotionSample();
    const std::string left(259, 'L');
    const std::string right(259, 'R');
    std::memcpy(s.surfaceMaterialLeft, left.c_str(), 260);
    std::memcpy(s.surfaceMaterialRight, right.c_str(), 260);
    const Strings rows = RowsOf(DrawOpen());
    ASSERT_EQ(rows.size(), 47u);
    EXPECT_EQ(rows[43], "AddText|Surface Type Left: " + left);
    EXPECT_EQ(rows[45], "AddText|Surface Type Right: " + right);
    EXPECT_EQ(rows[43].size(), std::string("AddText|").size() + 19 + 259);
}

TEST_F(WindowTest, UnterminatedNamesStopAtTheirBuffers) {
    StartUp();
    MotionSample& s = GetMotionSample();
    std::memset(s.surfaceMaterialLeft, 'L', sizeof s.surfaceMaterialLeft);
    std::memset(s.surfaceMaterialRight, 'R', sizeof s.surfaceMaterialRight);
    // What follows the right name in memory is not text either.
    s.surfaceLeft = 'x';
    s.surfaceRight = 'y';
    const Strings rows = RowsOf(DrawOpen());
    ASSERT_EQ(rows.size(), 47u);
    EXPECT_EQ(rows[43], "AddText|Surface Type Left: " + std::string(260, 'L'));
    EXPECT_EQ(rows[45], "AddText|Surface Type Right: " + std::string(260, 'R'));
}

TEST_F(WindowTest, WithoutGuiNothingIsDrawn) {
    host.denied = {"IMGuiAPI"};
    StartUp();
    ASSERT_EQ(Pellix::Instance().IMGuiAPI, nullptr);
    EXPECT_EQ(DrawOpen(), Strings{});
    EXPECT_EQ(WindowOpen(), 0);
}

TEST_F(WindowTest, DrawingAndFramesAllocateNothing) {
    StartUp();
    host.journal = false;  // only the component's allocations are counted
    host.toggleSets = 1;
    host.world.SetMaterial("zorva_Gravel");
    // Warm up: first uses of process-wide objects may allocate once.
    OnFrameUpdate(0.02f);
    OnDebugDraw();
    const int before = host.calls;

    std::size_t drawAllocations = 0;
    {
        fake::AllocationCount count;
        OnDebugDraw();
        drawAllocations = count.Count();
    }
    EXPECT_EQ(host.calls - before, 50);  // toggle, begin, 47 rows, end: the window was drawn
    EXPECT_EQ(drawAllocations, 0u);

    std::size_t frameAllocations = 0;
    {
        fake::AllocationCount count;
        OnFrameUpdate(0.02f);
        frameAllocations = count.Count();
    }
    EXPECT_EQ(GetMotionSample().surfaceLeft, SurfaceGravel);  // the frame sampled
    EXPECT_EQ(frameAllocations, 0u);
}

}  // namespace
}  // namespace orrindale
