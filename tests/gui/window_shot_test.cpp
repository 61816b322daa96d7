// orrindale-host drawing the plug-in's window with Dear ImGui, under Xvfb with Mesa's software
// OpenGL (on Windows through Wine, whose WGL draws with the same Mesa): each shot is a picture of
// the window, and the rows written beside it are the window's 47 rows of that frame. Without a
// display or an OpenGL context the run fails and says why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host_run.h"
#include "support/scratch.h"
#include "tools/imgui-host/imgui_api_table.h"
#include "tools/imgui-host/screen.h"

namespace {

namespace fs = std::filesystem;
using gui_test::HostRun;
using gui_test::Load;
using gui_test::OnDisplay;
using gui_test::Picture;
using gui_test::PlayHost;

#ifndef _WIN32
// No desktop is asked for: the test makes its own display, or none.
const std::string kNoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY ";
#endif

std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The rows between the window's begin and end lines of the journal.
std::vector<std::string> WindowRows(const std::vector<std::string>& lines) {
    std::vector<std::string> rows;
    bool inside = false;
    for (const std::string& line : lines) {
        if (line.rfind("== Motion Data ==", 0) == 0) {
            inside = true;
        } else if (line == "== end ==") {
            inside = false;
        } else if (inside) {
            rows.push_back(line);
        }
    }
    return rows;
}

std::string RowStartingWith(const std::vector<std::string>& rows, const std::string& label) {
    for (const std::string& row : rows) {
        if (row.rfind(label, 0) == 0) return row;
    }
    return "";
}

TEST(WindowShot, TwoFramesGiveTwoPicturesOfTheWindowAndItsRows) {
    const fake::ScratchFolder scratch;
    const fs::path out = scratch.Dir() / "window-shots";
    // Frame 100 idles with the engine started, frame 230 accelerates: their values differ.
    const HostRun run = PlayHost(OnDisplay(out), out,
                             "--quiet --scenario builtin:drive --frames 240 --window-shot 100,230");
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    std::vector<Picture> pictures;
    std::vector<std::vector<std::string>> rows;
    for (const char* frame : {"100", "230"}) {
        SCOPED_TRACE(frame);
        const Picture p = Load(out / (std::string("window-") + frame + ".png"));
        ASSERT_EQ(p.width, imgui_host::kShotWidth);
        ASSERT_EQ(p.height, imgui_host::kShotHeight);
        // Antialiased text on two kinds of window: far more than a handful.
        EXPECT_GT(p.Colours().size(), 16u);
        // The bottom right corner is bare; right of the window, below the host's own, too; the
        // window's inside is covered.
        const unsigned background = p.Colour(p.width - 1, p.height - 1);
        const int x = static_cast<int>(imgui_host::kPluginWindowX);
        const int y = static_cast<int>(imgui_host::kPluginWindowY);
        EXPECT_EQ(p.Differing(400, y, p.width, p.height, background), 0.0);
        EXPECT_GT(p.Differing(x + 2, y + 2, x + 250, y + 600, background), 0.99);
        pictures.push_back(p);

        const std::vector<std::string> lines = Lines(out / (std::string("window-") + frame + ".txt"));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "[x] Orrindale");
        rows.push_back(WindowRows(lines));
        EXPECT_EQ(rows.back().size(), 47u);
        EXPECT_EQ(RowStartingWith(rows.back(), "Surface Type Left: zorva_"), "Surface Type Left: zorva_Asphalt");
    }
    EXPECT_NE(RowStartingWith(rows[0], "Time (ms)"), RowStartingWith(rows[1], "Time (ms)"));
    EXPECT_NE(pictures[0].rgb, pictures[1].rgb) << "two frames with other values, one picture";
    EXPECT_TRUE(fs::exists(out / "summary.txt"));
}

// Under Wine the display and its OpenGL belong to the Wine session, which the test runs in: one
// program of it cannot be left without them.
#ifndef _WIN32
TEST(WindowShot, WithoutDisplayOrOpenGlTheRunFailsAndSaysWhy) {
    struct Case {
        const char* name;
        bool display;
        const char* says;
    };
    const Case cases[] = {
        {"no-display", false, "no display to open a window on"},
        // An X server without GLX: a display, but no OpenGL context on it.
        {"no-opengl", true, "no OpenGL 3.3 context"},
    };
    const fake::ScratchFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = scratch.Dir() / (std::string("window-shots-") + c.name);
        const std::string prefix = kNoDisplay + (c.display ? OnDisplay(out, "-extension GLX") : "");
        const HostRun run = PlayHost(prefix, out, "--quiet --frames 30 --window-shot 10");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        // Nothing that looks like a result, a picture least of all.
        EXPECT_FALSE(fs::exists(out / "window-10.png"));
        EXPECT_FALSE(fs::exists(out / "summary.txt"));
    }
}
#endif

}  // namespace
