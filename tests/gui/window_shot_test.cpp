// orrindale-host drawing the plug-in's window with Dear ImGui, under Xvfb with Mesa's software
// OpenGL (on Windows through Wine, whose WGL draws with the same Mesa): each shot is a picture of
// the window, and the rows written beside it are the window's 47 rows of that frame. Without a
// display or an OpenGL context the run fails and says why.
#include <gtest/gtest.h>
#include <stb_image.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tools/imgui-host/imgui_table.h"
#include "tools/imgui-host/screen.h"

namespace {

namespace fs = std::filesystem;

const std::string kHost = ORRINDALE_HOST_FILE;
const std::string kPlugin = ORRINDALE_PLUGIN_FILE;
#ifdef _WIN32
// The whole test runs under xvfb-run (the test's emulator): the host draws on its display.
const std::string kOnDisplay;
// The build's paths are Unix paths, which Wine shows on drive Z:.
std::string Quoted(const std::string& text) {
    std::string path = text.rfind('/', 0) == 0 ? "Z:" + text : text;
    for (char& c : path) c = c == '/' ? '\\' : c;
    return "\"" + path + "\"";
}
#else
const std::string kXvfbRun = ORRINDALE_XVFB_RUN;
// No desktop is asked for: the test makes its own display, or none.
const std::string kNoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY ";
std::string Quoted(const std::string& text) { return "'" + text + "'"; }
const std::string kOnDisplay = Quoted(kXvfbRun) + " -a";
#endif

struct HostRun {
    int exitCode = -1;
    std::string errors;  // standard error
};

HostRun PlayHost(const std::string& prefix, const fs::path& out, const std::string& options) {
    fs::remove_all(out);
    const fs::path errors = out.string() + ".stderr";
    std::string command = prefix + " " + Quoted(kHost) + " --quiet --out " +
                          Quoted(out.string()) + " " + options + " " + Quoted(kPlugin) +
                          " 2>" + Quoted(errors.string());
#ifdef _WIN32
    // cmd /c takes the line between the outer quotes as it stands.
    command = "\"" + command + "\"";
#endif
    const int status = std::system(command.c_str());
    HostRun run;
#ifdef _WIN32
    run.exitCode = status;
#else
    if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
#endif
    std::ifstream in(errors);
    run.errors.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    unsigned Colour(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x)) * 3;
        return static_cast<unsigned>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    }
    // The share of the pixels of a rectangle that differ from colour.
    double Differing(int x0, int y0, int x1, int y1, unsigned colour) const {
        long differ = 0;
        long all = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x, ++all) differ += Colour(x, y) != colour ? 1 : 0;
        }
        return static_cast<double>(differ) / static_cast<double>(all);
    }
};

Picture Load(const fs::path& file) {
    Picture p;
    int channels = 0;
    unsigned char* data = stbi_load(file.string().c_str(), &p.width, &p.height, &channels, 3);
    if (data == nullptr) return p;
    p.rgb.assign(data, data + static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3);
    stbi_image_free(data);
    return p;
}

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
    const fs::path out = fs::path(testing::TempDir()) / "window-shots";
    // Frame 100 idles with the engine started, frame 230 accelerates: their values differ.
    const HostRun run = PlayHost(kOnDisplay, out,
                             "--scenario builtin:drive --frames 240 --window-shot 100,230");
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    std::vector<Picture> pictures;
    std::vector<std::vector<std::string>> rows;
    for (const char* frame : {"100", "230"}) {
        SCOPED_TRACE(frame);
        const Picture p = Load(out / (std::string("window-") + frame + ".png"));
        ASSERT_EQ(p.width, imgui_host::kShotWidth);
        ASSERT_EQ(p.height, imgui_host::kShotHeight);
        std::set<unsigned> seen;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) seen.insert(p.Colour(x, y));
        }
        // Antialiased text on two kinds of window: far more than a handful.
        EXPECT_GT(seen.size(), 16u);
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
        std::string prefix;
        const char* says;
    };
    const Case cases[] = {
        {"no-display", kNoDisplay, "no display to open a window on"},
        // An X server without GLX: a display, but no OpenGL context on it.
        {"no-opengl", kNoDisplay + Quoted(kXvfbRun) + " -a -s '-extension GLX'", "no OpenGL 3.3 context"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = fs::path(testing::TempDir()) / (std::string("window-shots-") + c.name);
        const HostRun run = PlayHost(c.prefix, out, "--frames 30 --window-shot 10");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find(c.says), std::string::npos) << run.errors;
        // Nothing that looks like a result, a picture least of all.
        EXPECT_FALSE(fs::exists(out / "window-10.png"));
        EXPECT_FALSE(fs::exists(out / "summary.txt"));
    }
}
#endif

}  // namespace
