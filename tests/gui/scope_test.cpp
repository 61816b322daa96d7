// The telemetry scope and the playback of --interactive, under Xvfb with Mesa's software OpenGL
// (on Windows through Wine): a scope shot beside each window shot, checked as a picture and
// against the recorder's CSV it was drawn from; and a run scrubbed back and forth by a script of
// requests, which must end as a straight play to the same frame ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host_run.h"
#include "support/scratch.h"
#include "tools/host/scope_feed.h"
#include "tools/imgui-host/scope_window.h"
#include "tools/imgui-host/screen.h"

namespace {

namespace fs = std::filesystem;
using gui_test::Argument;
using gui_test::HostRun;
using gui_test::Load;
using gui_test::OnDisplay;
using gui_test::Picture;
using gui_test::PlayHost;
using gui_test::Read;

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
    const fake::ScratchFolder scratch;
    const fs::path out = scratch.Dir() / "scope-shots";
    // Frame 100: the engine just started after idle records; frame 2400: six frames after the
    // heading wrapped, whose yaw rate passes the cap.
    const HostRun run = PlayHost(OnDisplay(out), out,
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
        EXPECT_GT(p.Colours().size(), 16u);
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
    const fake::ScratchFolder scratch;
    const fs::path straight = scratch.Dir() / "playback-straight";
    const fs::path scrubbed = scratch.Dir() / "playback-scrubbed";
    // Frames 0 to 60: the engine starts at frame 90, so the last frames differ from the first
    // ones only in the plug-in's elapsed time; 150 and 200 lie past the start.
    const HostRun plain = PlayHost("", straight, "--quiet --frames 61 --print-window");
    ASSERT_EQ(plain.exitCode, 0) << plain.errors;
    const HostRun scrub = PlayHost(
        OnDisplay(scrubbed), scrubbed,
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

// A frame or a time past the end is answered with the last frame, and the host says so.
TEST(Playback, GotoPastTheEndSaysSoAndNamesTheLastFrame) {
    const fake::ScratchFolder scratch;
    const fs::path out = scratch.Dir() / "playback-past-the-end";
    const HostRun run = PlayHost(OnDisplay(out), out,
                                 "--quiet --frames 600 --interactive --control " +
                                     Argument("goto 5000,goto 300,goto 20s,close"));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::string log = Read(out / "host.log");
    for (const char* target : {"5000", "20s"}) {
        const std::string said = std::string("goto ") + target +
                                 " is past the end: the last frame is 599, shown instead";
        EXPECT_NE(run.errors.find("orrindale-host: " + said), std::string::npos) << run.errors;
        EXPECT_NE(log.find(said), std::string::npos) << said;
    }
    EXPECT_EQ(run.errors.find("goto 300"), std::string::npos) << run.errors;
    EXPECT_NE(log.find("the window was closed at frame 599"), std::string::npos);
}

}  // namespace
