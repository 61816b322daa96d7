// The telemetry scope and the playback of --interactive, under Xvfb with Mesa's software OpenGL
// (on Windows through Wine): a scope shot beside each window shot, checked as a picture and
// against the recorder's CSV it was drawn from; and a run scrubbed back and forth by a script of
// requests, which must end as a straight play to the same frame ends.
#include <gtest/gtest.h>
#include <stb_image.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/host/scope_feed.h"
#include "tools/imgui-host/scope_window.h"
#include "tools/imgui-host/screen.h"

namespace {

namespace fs = std::filesystem;

const std::string kHost = ORRINDALE_HOST_FILE;
const std::string kPlugin = ORRINDALE_PLUGIN_FILE;
#ifdef _WIN32
// The whole test runs under xvfb-run (the test's emulator): the host draws on its display.
const std::string kOnDisplay;
// An argument with blanks, for cmd.
std::string Argument(const std::string& text) { return "\"" + text + "\""; }
// The build's paths are Unix paths, which Wine shows on drive Z:.
std::string Quoted(const std::string& text) {
    std::string path = text.rfind('/', 0) == 0 ? "Z:" + text : text;
    for (char& c : path) c = c == '/' ? '\\' : c;
    return "\"" + path + "\"";
}
#else
std::string Argument(const std::string& text) { return "'" + text + "'"; }
std::string Quoted(const std::string& text) { return Argument(text); }
const std::string kOnDisplay = Quoted(ORRINDALE_XVFB_RUN) + " -a";
#endif

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct HostRun {
    int exitCode = -1;
    std::string output, errors;
};

HostRun PlayHost(const std::string& prefix, const fs::path& out, const std::string& options) {
    fs::remove_all(out);
    const std::string stdoutFile = out.string() + ".stdout", stderrFile = out.string() + ".stderr";
    std::string command = prefix + " " + Quoted(kHost) + " --out " + Quoted(out.string()) + " " +
                          options + " " + Quoted(kPlugin) + " >" + Quoted(stdoutFile) + " 2>" +
                          Quoted(stderrFile);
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
    run.output = Read(stdoutFile);
    run.errors = Read(stderrFile);
    return run;
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    const unsigned char* At(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
    }
    unsigned Colour(int x, int y) const {
        const unsigned char* p = At(x, y);
        return static_cast<unsigned>(p[0] << 16 | p[1] << 8 | p[2]);
    }
    double Differing(int x0, int y0, int x1, int y1, unsigned colour) const {
        long differ = 0, all = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x, ++all) differ += Colour(x, y) != colour ? 1 : 0;
        }
        return static_cast<double>(differ) / static_cast<double>(all);
    }
    // Pixels of the marks' red: strong red, little green and blue.
    long MarkPixels() const {
        long count = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = At(x, y);
                count += p[0] > 200 && p[1] < 110 && p[2] < 100 ? 1 : 0;
            }
        }
        return count;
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

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The recorder's CSV: one map of column to text per row.
std::vector<std::map<std::string, std::string>> ReadCsv(const fs::path& file) {
    const std::vector<std::string> lines = Lines(Read(file));
    std::vector<std::map<std::string, std::string>> rows;
    auto split = [](const std::string& line) {
        std::vector<std::string> fields;
        std::string field;
        std::istringstream in(line);
        while (std::getline(in, field, ',')) fields.push_back(field);
        if (!line.empty() && line.back() == ',') fields.emplace_back();
        return fields;
    };
    const std::vector<std::string> header = split(lines.at(0));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = split(lines[i]);
        std::map<std::string, std::string> row;
        for (std::size_t c = 0; c < header.size() && c < fields.size(); ++c) row[header[c]] = fields[c];
        rows.push_back(row);
    }
    return rows;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

TEST(ScopeShot, BesideEachWindowShotThePictureAndTheNumbersOfWhatWasSent) {
    const fs::path out = fs::path(testing::TempDir()) / "scope-shots";
    // Frame 100: the engine just started after idle records; frame 2400: six frames after the
    // heading wrapped, whose yaw rate passes the cap.
    const HostRun run = PlayHost(kOnDisplay, out,
                             "--quiet --scenario builtin:drive --frames 2410 --window-shot 100,2400");
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const auto rows = ReadCsv(out / "telemetry.csv");
    ASSERT_EQ(rows.size(), 2410u);

    for (const std::size_t frame : {std::size_t{100}, std::size_t{2400}}) {
        SCOPED_TRACE(frame);
        const std::string name = "scope-" + std::to_string(frame);
        const Picture p = Load(out / (name + ".png"));
        ASSERT_EQ(p.width, imgui_host::kShotWidth);
        ASSERT_EQ(p.height, imgui_host::kShotHeight);
        std::set<unsigned> seen;
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) seen.insert(p.Colour(x, y));
        }
        EXPECT_GT(seen.size(), 16u);
        // The scope alone, at its place: covered there, bare right of it and below it.
        const unsigned background = p.Colour(p.width - 1, p.height - 1);
        const int x = static_cast<int>(imgui_host::kScopeShotX);
        const int y = static_cast<int>(imgui_host::kScopeShotY);
        EXPECT_GT(p.Differing(x + 2, y + 2, x + 420, y + 600, background), 0.99);
        EXPECT_EQ(p.Differing(460, 0, p.width, p.height, background), 0.0);
        EXPECT_EQ(p.Differing(0, 700, p.width, p.height, background), 0.0);

        // What the strips hold, against the recorder's rows of the last 10 s up to the frame.
        const std::vector<std::string> text = Lines(Read(out / (name + ".txt")));
        ASSERT_GT(text.size(), 12u);
        const auto& now = rows[frame];
        ASSERT_EQ(now.at("frame"), std::to_string(frame));
        const double clock = std::stod(now.at("time"));
        EXPECT_EQ(text[2], std::string("this frame: ") + (now.at("state") == "1" ? "idle" : "running"));
        for (std::size_t s = 0; s < host::kScopeStripCount; ++s) {
            const host::ScopeStrip& strip = host::kScopeStrips[s];
            const std::string& line = text[3 + s];
            SCOPED_TRACE(line);
            ASSERT_EQ(line.rfind(std::string("  ") + strip.label, 0), 0u);
            const std::size_t unit = line.find(strip.unit, 14);
            const std::size_t scale = line.find("scale");
            ASSERT_NE(unit, std::string::npos);
            ASSERT_NE(scale, std::string::npos);
            const std::string shown = Trimmed(line.substr(unit + std::string(strip.unit).size(),
                                                          scale - unit - std::string(strip.unit).size()));
            EXPECT_EQ(shown, host::ScopeNumber(std::stod(now.at(strip.column)), s));
        }
        std::vector<std::string> marks;
        std::string idle;
        bool inIdle = false;
        std::size_t idleFrom = 0, previous = 0;
        for (const auto& row : rows) {
            const std::size_t f = std::stoul(row.at("frame"));
            const double t = std::stod(row.at("time"));
            if (!(t > clock - 10.0) || f > frame) continue;
            const bool isIdle = row.at("state") == "1";
            if (isIdle && !inIdle) idleFrom = f;
            if (!isIdle && inIdle) idle += " frames " + std::to_string(idleFrom) + " to " + std::to_string(previous) + ";";
            inIdle = isIdle;
            previous = f;
            for (std::size_t s = 0; s < host::kScopeStripCount; ++s) {
                const host::ScopeStrip& strip = host::kScopeStrips[s];
                const double v = std::stod(row.at(strip.column));
                if (strip.cap > 0.0 && !(std::fabs(v) <= strip.cap)) {
                    char expected[160];
                    std::snprintf(expected, sizeof expected, "  frame %zu (t %.3f s): %s %s %s", f, t,
                                  strip.label, host::ScopeNumber(v, s).c_str(), strip.unit);
                    marks.push_back(expected);
                }
            }
        }
        if (inIdle) idle += " frames " + std::to_string(idleFrom) + " to " + std::to_string(previous) + ";";
        if (!idle.empty()) idle.pop_back();
        EXPECT_EQ(text[11], "idle records:" + (idle.empty() ? std::string(" none") : idle));
        const std::vector<std::string> shownMarks(text.begin() + 13, text.end());
        EXPECT_EQ(text[12], marks.empty() ? "marked: none" : "marked:");
        EXPECT_EQ(shownMarks, marks);
        if (frame == 100) {
            EXPECT_EQ(text[11], "idle records: frames 0 to 89");
            EXPECT_TRUE(marks.empty());
            EXPECT_EQ(p.MarkPixels(), 0);
        } else {
            // The wrap: one value past the cap, marked in red in the picture.
            ASSERT_EQ(marks.size(), 1u);
            EXPECT_EQ(marks[0], "  frame 2394 (t 39.417 s): yaw rate -21575.0 deg/s");
            EXPECT_GT(p.MarkPixels(), 20);
        }
    }
    // The window shots beside them are unchanged by the scope's.
    EXPECT_TRUE(fs::exists(out / "window-100.png"));
    EXPECT_TRUE(fs::exists(out / "window-2400.txt"));
}

TEST(Playback, ScrubbedBackAndForthEndsAsAStraightPlayToTheSameFrame) {
    const fs::path straight = fs::path(testing::TempDir()) / "playback-straight";
    const fs::path scrubbed = fs::path(testing::TempDir()) / "playback-scrubbed";
    // Frames 0 to 60: the engine starts at frame 90, so the last frames differ from the first
    // ones only in the plug-in's elapsed time; 150 and 200 lie past the start.
    const HostRun plain = PlayHost("", straight, "--quiet --frames 61 --print-window");
    ASSERT_EQ(plain.exitCode, 0) << plain.errors;
    const HostRun scrub = PlayHost(
        kOnDisplay, scrubbed,
        "--quiet --frames 300 --print-window --interactive --control " +
            Argument("goto 200,back,back,goto 1s,step,goto 150,goto 60,close"));
    ASSERT_EQ(scrub.exitCode, 0) << scrub.errors;

    // The window's rows at the end, and everything the recorder saw.
    EXPECT_NE(plain.output.find("Time (ms)"), std::string::npos) << plain.output;
    EXPECT_EQ(scrub.output, plain.output);
    for (const char* file : {"telemetry.csv", "library-journal.txt", "summary.txt"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(Read(scrubbed / file), Read(straight / file));
    }
    const std::string log = Read(scrubbed / "host.log");
    for (const char* line : {"on to frame 200", "back to frame 199: the plug-in is loaded anew and played again from frame 0",
                             "back to frame 198:", "back to frame 59:", "on to frame 150", "back to frame 60:",
                             "the window was closed at frame 60"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

}  // namespace
