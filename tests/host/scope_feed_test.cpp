// The telemetry scope's feed: the recorder's CSV read back as rows are appended, cut to the last
// seconds up to the frame shown, with its idle runs, its marks and its scales.
#include "tools/host/scope_feed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/scratch.h"
#include "tools/motion-recorder/recording.h"

namespace {

namespace fs = std::filesystem;

// One row as the recorder writes it: every column 0 but those given.
std::string Row(std::size_t frame, double time, bool idle,
                const std::map<std::string, std::string>& values = {}) {
    char clock[32];
    std::snprintf(clock, sizeof clock, "%.6f", time);
    std::string row;
    for (std::size_t i = 0; i < recording::kColumnCount; ++i) {
        const std::string name = recording::kColumns[i];
        std::string field = "0";
        if (name == "frame") field = std::to_string(frame);
        if (name == "time") field = clock;
        if (name == "state") field = idle ? "1" : "0";
        if (name == "mask") field = idle ? "0x0002" : "0x6036";
        // Looked up last, so a given value replaces even frame, time, state or mask. The window
        // test blanks both frame and time this way.
        const auto given = values.find(name);
        if (given != values.end()) field = given->second;
        row += (i == 0 ? "" : ",") + field;
    }
    return row + "\n";
}

// Names the columns in the order of kColumns, the same order in which Row writes its fields, so a
// name and its value share a position.
std::string Header() {
    std::string header;
    for (std::size_t i = 0; i < recording::kColumnCount; ++i) {
        header += (i == 0 ? "" : ",") + std::string(recording::kColumns[i]);
    }
    return header + "\n";
}

class ScopeFeedTest : public testing::Test {
protected:
    // The stream is local, so it is closed and its bytes are in the file before the feed looks
    // again. With append false the file is emptied first. Binary mode keeps the line feeds as they
    // are on every platform.
    void Write(const std::string& text, bool append = true) {
        std::ofstream out(csv_, append ? std::ios::binary | std::ios::app : std::ios::binary);
        out << text;
    }

    fake::ScratchFolder scratch_;
    fs::path csv_ = scratch_.Dir() / "telemetry.csv";
    void SetUp() override { Write(Header(), false); }
};

TEST_F(ScopeFeedTest, RowsAreReadAsTheRecorderAppendsThem) {
    host::ScopeFeed feed(csv_, 10.0);
    // The feed is moved to frame 1 before any row exists. The rows written next show up in
    // Window() without a second call to At.
    feed.At(1, 0.2);
    EXPECT_TRUE(feed.Window().records.empty());
    Write(Row(0, 0.1, false) + Row(1, 0.2, false, {{"rpm", "900"}}));
    ASSERT_EQ(feed.Window().records.size(), 2u);
    // Index 6 is the engine speed. The strips use the same numbering, as in the scales checked
    // further down.
    EXPECT_EQ(feed.Window().records[1].values[6], 900.0);

    // Half a row is kept until its end comes.
    const std::string row = Row(2, 0.3, false, {{"rpm", "950"}});
    // The first 20 characters hold no line feed, so the feed must not make a record of them. The
    // frame shown is already 2, which leaves the window without a current record until the rest is
    // written.
    Write(row.substr(0, 20));
    feed.At(2, 0.3);
    EXPECT_EQ(feed.Window().records.size(), 2u);
    EXPECT_FALSE(feed.Window().current);
    Write(row.substr(20));
    ASSERT_EQ(feed.Window().records.size(), 3u);
    EXPECT_TRUE(feed.Window().current);
    EXPECT_EQ(feed.Window().records.back().values[6], 950.0);
}

TEST_F(ScopeFeedTest, WindowHoldsTheLastSecondsUpToTheFrameShown) {
    std::string rows;
    // Frame k is stamped 0.1 * (k + 1), so the hundred rows run from 0.1 s to 10.0 s.
    for (std::size_t k = 0; k < 100; ++k) rows += Row(k, 0.1 * static_cast<double>(k + 1), false);
    // A row sent outside a frame has no place on the clock.
    rows += Row(0, 0.0, false, {{"frame", ""}, {"time", ""}});
    Write(rows);
    host::ScopeFeed feed(csv_, 2.0);
    feed.At(99, 10.0);
    const host::ScopeWindow& w = feed.Window();
    // Frame 79 is stamped 8.0, exactly two seconds back, and is left out: the window is open at
    // its early end and includes its late end. That leaves frames 80 to 99, twenty records. The
    // row without a time is not counted.
    ASSERT_EQ(w.records.size(), 20u);
    EXPECT_EQ(w.records.front().frame, 80u);  // t 8.1: later than 10 - 2
    EXPECT_EQ(w.records.back().frame, 99u);
    EXPECT_TRUE(w.current);
    EXPECT_EQ(w.seconds, 2.0);
}

TEST_F(ScopeFeedTest, IdleRunsMarksAndScales) {
    std::string rows;
    for (std::size_t k = 0; k < 12; ++k) {
        // The base values are well within the caps. Frames 7, 8 and 9 each replace one of them
        // with something that must be marked: two values beyond a cap and a nan.
        std::map<std::string, std::string> v = {{"yaw_rate_deg", "10"}, {"accel2", "-2"}, {"rpm", "2000"}};
        if (k == 7) v["yaw_rate_deg"] = "-5000";
        if (k == 8) v["accel2"] = "-40";
        if (k == 9) v["pitch_rate_deg"] = "nan";
        const bool idle = (k >= 3 && k <= 5) || k == 10;
        // An idle row drops these values and keeps Row's zeros, so it adds neither a mark nor a
        // larger scale.
        rows += Row(k, 0.1 * static_cast<double>(k + 1), idle, idle ? std::map<std::string, std::string>{} : v);
    }
    Write(rows);
    host::ScopeFeed feed(csv_, 10.0);
    feed.At(11, 1.2);
    const host::ScopeWindow& w = feed.Window();
    // Both ends of a run are inclusive, so the lone idle row 10 is a run whose first and last are
    // the same. The window starts at frame 0 here, so a record's place equals its frame number.
    ASSERT_EQ(w.idle.size(), 2u);
    EXPECT_EQ(w.idle[0].first, 3u);
    EXPECT_EQ(w.idle[0].last, 5u);
    EXPECT_EQ(w.idle[1].first, 10u);
    EXPECT_EQ(w.idle[1].last, 10u);

    // Marks come in the order of the records, not of the strips: strip 0, then 4, then 1.
    ASSERT_EQ(w.marks.size(), 3u);
    EXPECT_EQ(w.marks[0].record, 7u);
    EXPECT_EQ(w.marks[0].strip, 0u);
    EXPECT_EQ(w.marks[0].value, -5000.0);
    EXPECT_EQ(w.marks[1].record, 8u);
    EXPECT_EQ(w.marks[1].strip, 4u);
    EXPECT_EQ(w.marks[2].record, 9u);
    EXPECT_EQ(w.marks[2].strip, 1u);
    EXPECT_TRUE(std::isnan(w.marks[2].value));

    // Scaled to the values within the caps: the marks would flatten the rest.
    EXPECT_DOUBLE_EQ(w.high[0], 11.0);
    // The largest size within the cap is 10, and a tenth more gives 11. The low end mirrors the
    // high one even though the only negative value is the marked one.
    EXPECT_DOUBLE_EQ(w.low[0], -11.0);
    EXPECT_DOUBLE_EQ(w.high[1], 1.0);  // nothing but zeros and a nan: the least top
    // Size counts, not sign: the -2 in the running rows gives 2 plus a tenth, 2.2, while the
    // marked -40 is left out.
    EXPECT_DOUBLE_EQ(w.high[4], 2.2);
    EXPECT_DOUBLE_EQ(w.low[6], 0.0);  // the engine speed from zero
    EXPECT_DOUBLE_EQ(w.high[6], 2200.0);
    EXPECT_DOUBLE_EQ(w.low[7], 0.0);  // the surface classes, fixed
    EXPECT_DOUBLE_EQ(w.high[7], 4.0);
}

TEST_F(ScopeFeedTest, FileEmptiedAndPlayedAgainIsReadAnew) {
    Write(Row(0, 0.1, false) + Row(1, 0.2, false) + Row(2, 0.3, false));
    host::ScopeFeed feed(csv_, 10.0);
    feed.At(2, 0.3);
    // An ASSERT, so that the steps below start from a feed that really holds the three old
    // records.
    ASSERT_EQ(feed.Window().records.size(), 3u);

    // Played again from the first frame, as the host does for a step back: told, or not.
    for (bool told : {true, false}) {
        SCOPED_TRACE(told ? "told" : "found shorter");
        // Without append the stream empties the file before writing, so one record is on disk
        // where there were three.
        Write(Header() + Row(0, 0.1, false, {{"rpm", "700"}}), false);
        if (told) feed.Restart();
        feed.At(0, 0.1);
        const host::ScopeWindow& w = feed.Window();
        ASSERT_EQ(w.records.size(), 1u);
        EXPECT_EQ(w.records[0].values[6], 700.0);
        Write(Row(1, 0.2, false) + Row(2, 0.3, false));
    }
}

TEST_F(ScopeFeedTest, TextNamesTheFrameItsNumbersAndItsMarks) {
    // The recording begins at frame 4, so the text has to name frames by their own numbers and not
    // by their place in the window. The yaw rate and accel3 of frame 6 lie beyond their caps.
    Write(Row(4, 0.5, true) + Row(5, 0.6, true) +
          Row(6, 0.7, false, {{"yaw_rate_deg", "4321.06"}, {"accel1", "1.234"}, {"rpm", "812.7"},
                              {"surface1", "4"}, {"accel3", "-31"}}));
    host::ScopeFeed feed(csv_, 10.0);
    feed.At(6, 0.7);
    // The scale of accel1 is 1.234 plus a tenth, 1.3574, printed as 1.36. The two marked values do
    // not count, so their strips show the same scale as strips of zeros. For the engine, 812.7
    // plus a tenth is about 894, and the scale shown is still 1000.
    EXPECT_EQ(host::FormatScopeText(feed.Window()),
              "Telemetry scope at frame 6, t 0.700 s: the last 10 s\n"
              "records: 3, frames 4 to 6 (t 0.500 to 0.700 s)\n"
              "this frame: running\n"
              "  yaw rate     deg/s        4321.1   scale -1.0 to 1.0\n"
              "  pitch rate   deg/s           0.0   scale -1.0 to 1.0\n"
              "  roll rate    deg/s           0.0   scale -1.0 to 1.0\n"
              "  accel1 X     m/s2           1.23   scale -1.36 to 1.36\n"
              "  accel2 Z     m/s2           0.00   scale -0.10 to 0.10\n"
              "  accel3 Y     m/s2         -31.00   scale -0.10 to 0.10\n"
              "  engine       rpm             813   scale 0 to 1000\n"
              "  surface      class             4   scale 0 to 4\n"
              "idle records: frames 4 to 5\n"
              "marked:\n"
              "  frame 6 (t 0.700 s): yaw rate 4321.1 deg/s\n"
              "  frame 6 (t 0.700 s): accel3 Y -31.00 m/s2\n");

    // The second argument is the strip, which sets the decimals: one for strip 0, two for strip 3.
    // A negative value that rounds to zero loses its sign, while -0.06 rounds to -0.1 and keeps
    // it.
    EXPECT_EQ(host::ScopeNumber(-0.04, 0), "0.0");
    EXPECT_EQ(host::ScopeNumber(-0.06, 0), "-0.1");
    EXPECT_EQ(host::ScopeNumber(-0.001, 3), "0.00");

    // A frame that sent nothing shows no numbers of its own.
    feed.At(7, 0.8);
    // The three records are still within the last ten seconds, so the scales stay. Only the value
    // column turns to dashes, as no row carries frame 7.
    const std::string text = host::FormatScopeText(feed.Window());
    EXPECT_NE(text.find("this frame: no record sent\n  yaw rate     deg/s             -   scale"),
              std::string::npos)
        << text;
}

// A scope first shown late in a long drive reads the recorder's file a piece at a time and
// keeps its window alone: the same records as a scope that read them as they came.
TEST_F(ScopeFeedTest, AScopeOpenedLateInALongDriveKeepsItsWindow) {
    constexpr std::size_t kFrames = 30000;  // some 2 MB of rows, more than a piece
    const auto clock = [](std::size_t k) { return static_cast<double>(k + 1) / 60.0; };
    host::ScopeFeed along(csv_, 10.0);
    std::string rows;
    for (std::size_t k = 0; k < kFrames; ++k) {
        rows += Row(k, clock(k), k % 5000 < 10, {{"rpm", std::to_string(k)}});
        if (k % 1000 == 999) {
            Write(rows);
            rows.clear();
            along.At(k, clock(k));
            along.Window();
        }
    }
    host::ScopeFeed late(csv_, 10.0);
    late.At(kFrames - 1, clock(kFrames - 1));
    const host::ScopeWindow& window = late.Window();
    const host::ScopeWindow& seen = along.Window();
    // The last 10 s at 60 Hz: 600 records, but for one whose clock rounds onto the window's edge.
    ASSERT_GE(window.records.size(), 599u);
    ASSERT_LE(window.records.size(), 600u);
    ASSERT_EQ(window.records.size(), seen.records.size());
    for (std::size_t i = 0; i < window.records.size(); ++i) {
        EXPECT_EQ(window.records[i].frame, seen.records[i].frame);
        EXPECT_EQ(window.records[i].values[6], seen.records[i].values[6]);
    }
    EXPECT_EQ(window.records.back().frame, kFrames - 1);
    EXPECT_TRUE(window.current);
    // What it read and let go was never held at once: a record more than the window at most.
    EXPECT_LE(late.MostHeld(), window.records.size() + 1);
}

// A header half written when the scope first looks is no row.
TEST_F(ScopeFeedTest, AHeaderNotYetWholeIsNoRow) {
    const std::string header = Header();
    Write(header.substr(0, 12), false);
    host::ScopeFeed feed(csv_, 10.0);
    feed.At(0, 0.1);
    EXPECT_TRUE(feed.Window().records.empty());
    Write(header.substr(12) + Row(0, 0.1, false));
    ASSERT_EQ(feed.Window().records.size(), 1u);
    EXPECT_EQ(feed.Window().records[0].time, 0.1);
}

}  // namespace
