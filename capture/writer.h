// The state one capture shares between the host's thread and the writer thread, and the writer
// itself. The host publishes frames into a ring of fixed slots; the writer takes them, formats
// them and writes the file. Neither side ever waits for the other: the host drops a frame when
// the ring is full, the writer sleeps between rounds.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/captured_frame.h"
#include "platform/platform.h"

namespace orrindale {

// 4096 frames: over a minute at 60 Hz and four seconds at 1000 Hz before a stalled disk costs a
// frame. The ring and the writer's buffer together stay well under 8 MiB.
constexpr uint64_t kCaptureSlots = 4096;
constexpr std::size_t kCaptureOutBytes = 256 * 1024;

// What the writer tells the host thread, which alone may call the host's log.
enum CaptureEvent : uint32_t {
    kLimitReached = 1,
    kWriteFailed = 2,
    kFileLost = 4,  // at the end, the path led to no file or another one
};

struct Capture {
    // Fixed at start-up, before the writer starts.
    std::string folder;  // as resolved: what the messages name
    std::string file;
    platform::FileHandle handle = platform::kNoFile;
    uint64_t limitBytes = 0;
    std::string limitText;  // the limit in MiB, as the stop line and the warning give it
    std::string heldLimits;  // the shaping limits on, as the line after a run with holds names them
    int64_t ticksPerSecond = 1;
    CapturedFrame* slots = nullptr;  // kCaptureSlots of them
    char* out = nullptr;             // kCaptureOutBytes; starts with the comment lines and header
    std::size_t outUsed = 0;
    platform::ThreadHandle thread = nullptr;

    // The ring: head is written by the host alone (which reads it back relaxed), tail by the
    // writer alone.
    std::atomic<uint64_t> head{0};
    std::atomic<uint64_t> tail{0};

    // Set by the host before it asks the writer to stop: what came after the last published
    // frame.
    uint32_t droppedAfter = 0;        // frames dropped
    uint32_t missionStartsAfter = 0;  // OnMissionStart calls
    std::atomic<bool> stop{false};

    // Set by the writer: the events so far (CaptureEvent bits) and, with kWriteFailed, why.
    std::atomic<uint32_t> events{0};
    std::atomic<int> writeError{0};  // a platform::FileError

    // The host thread's own.
    uint32_t pendingDrops = 0;    // for the next published frame's droppedBefore
    uint32_t missionStarts = 0;   // since the last published frame
    uint32_t reported = 0;        // events already logged
    std::string message;          // the room every later message is built in, reserved at start-up
    bool dropsSeen = false;
    bool dropsReported = false;
    // The run of dropped frames going on: DroppedRunBit, the elapsed time before its first
    // frame, and the names of its last material query that named something.
    uint32_t run = 0;
    float elapsedBefore = 0.0f;
    char runNames[2][kCapturedNameBytes] = {};

    // The writer's own, read by the host only after the join. The frames are numbered here:
    // framesTaken counts those that the slots taken so far stand for, each frame's own and each
    // catch-up's run, and framesTotal is every frame begun since start-up, at the end. The rows
    // counted are the frames' own; catch-up rows are none. fileBytes is the length the file has
    // up to its last whole write, which a failed write cuts it back to, and rowsWritten the
    // frames' rows in it.
    uint64_t framesTaken = 0;
    uint64_t framesTotal = 0;
    uint64_t rowsWritten = 0;
    uint64_t rowsBuffered = 0;
    uint64_t fileBytes = 0;
    enum class State { Writing, Stopped, Failed } state = State::Writing;
};

// The writer thread's body; argument is the Capture.
void RunCaptureWriter(void* argument);

// Tests only, never reachable from the plug-in's exports or its settings: while held, the writer
// takes nothing from the ring (as a writer stuck on a slow disk would), until released or asked
// to stop.
void HoldCaptureWriterForTests(bool held);

// Tests only: the writer's pause between its rounds, in place of platform::SleepMilliseconds,
// so that a test runs the writer on a clock of its own; null puts the real pause back.
void SetCaptureWriterPauseForTests(void (*pause)(int milliseconds));

// Every write into a capture file: platform::WriteToFile, or the test's below. The start-up's
// comment lines and header go through it as the first write, the writer's rounds after them.
platform::FileError WriteCaptureFile(platform::FileHandle file, const char* data, std::size_t size);

// Tests only: write in place of platform::WriteToFile for every write of WriteCaptureFile, so
// that a test makes the Nth write fail, or reach the file in part, as on a disk that fills; null
// puts the real one back. Never on the frame's path: only start-up and the writer write.
using CaptureWriteForTests = platform::FileError (*)(platform::FileHandle file, const char* data,
                                                     std::size_t size);
void SetCaptureWriteForTests(CaptureWriteForTests write);

}  // namespace orrindale
