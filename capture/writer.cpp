// The writer thread: takes the published frames from the ring, formats them and writes the
// file, at least once a second. It never calls the host; what the host's log must hear it
// leaves in Capture::events for the host's thread.
#include "capture/writer.h"

#include <cstdio>
#include <cstring>

#include "capture/catch_up.h"
#include "capture/columns.h"

namespace orrindale {
namespace {

// A round every 50 ms: the file is never more than that behind the host, well inside the second.
constexpr int kRoundMilliseconds = 50;
// Room kept under the limit for the lines that close the file.
constexpr uint64_t kClosingBytes = 256;

std::atomic<bool> gHeldForTests{false};
std::atomic<void (*)(int)> gPause{&platform::SleepMilliseconds};
std::atomic<CaptureWriteForTests> gWrite{&platform::WriteToFile};

void Raise(Capture& c, CaptureEvent event) {
    c.events.fetch_or(event, std::memory_order_release);
}

// The buffer holds whole rows and lines only, so the file ends at a whole row after every write
// that succeeds. After one that fails, the file is cut back to where it ended before it: what a
// failed write leaves behind is told by neither target (a short write on POSIX, a refusal or a
// part on Windows, whatever the file system does), but the length before it is known, and a file
// needs no room to shrink. The rows of the failed write are lost with it: one round's as a
// rule, one buffer's (kCaptureOutBytes) at most.
void Flush(Capture& c) {
    if (c.outUsed == 0) return;
    if (c.state != Capture::State::Failed) {
        const platform::FileError error = WriteCaptureFile(c.handle, c.out, c.outUsed);
        if (error == platform::FileError::None) {
            c.fileBytes += c.outUsed;
            c.rowsWritten += c.rowsBuffered;
        } else {
            // Nothing more is added to the file.
            platform::TruncateFile(c.handle, c.fileBytes);
            c.state = Capture::State::Failed;
            c.writeError.store(static_cast<int>(error), std::memory_order_relaxed);
            Raise(c, kWriteFailed);
        }
    }
    c.outUsed = 0;
    c.rowsBuffered = 0;
}

// Whether the capture's path still leads to the file it wrote: a file removed, moved away or
// replaced by another while it was written is named at shutdown, since its frames are not where
// the log says. When either side cannot be told, nothing is said.
bool PathLeadsToTheFile(const Capture& c) {
    platform::FileIdentity open;
    platform::FileIdentity named;
    if (platform::IdentifyOpenFile(c.handle, open) != platform::FileError::None) return true;
    if (open.links == 0) return false;
    const platform::FileError error = platform::IdentifyFileAt(c.file.c_str(), named);
    if (error == platform::FileError::Missing || error == platform::FileError::NotFolder) return false;
    if (error != platform::FileError::None) return true;
    return named.volume == open.volume && named.index == open.index;
}

// Room for one more row or line, flushing first when needed.
char* Room(Capture& c) {
    if (kCaptureOutBytes - c.outUsed < kMaxRowBytes) Flush(c);
    return c.out + c.outUsed;
}

// One comment line, formatted in place: the writer allocates nothing once it runs.
template <typename... Args>
void Line(Capture& c, const char* format, Args... args) {
    char* p = Room(c);
    const int size = std::snprintf(p, kMaxRowBytes, format, args...);
    if (size > 0) c.outUsed += static_cast<std::size_t>(size) < kMaxRowBytes ? static_cast<std::size_t>(size) : kMaxRowBytes - 1;
}

// Adds the row formatted at the end of the buffer, or stops the file when it would pass its
// limit.
bool Append(Capture& c, std::size_t size) {
    if (c.fileBytes + c.outUsed + size + kClosingBytes > c.limitBytes) {
        Line(c, "# stopped: the file reached its limit of %s MiB\n", c.limitText.c_str());
        c.state = Capture::State::Stopped;
        Raise(c, kLimitReached);
        return false;
    }
    c.outUsed += size;
    return true;
}

// The lines that stand for a run of dropped frames: how many, whether the limits' holds were
// taken in them, and the catch-up rows.
void TakeCatchUp(Capture& c, const CapturedFrame& run) {
    Line(c, "# dropped: %u frames\n", static_cast<unsigned>(run.droppedBefore));
    if ((run.catchUp & kHoldsTakenInRun) != 0 && !c.heldLimits.empty()) {
        Line(c, "# held in the dropped frames: %s\n", c.heldLimits.c_str());
    }
    CapturedFrame rows[kMaxCatchUpRows];
    const std::size_t count = CatchUpRows(run, rows);
    for (std::size_t i = 0; i < count; ++i) {
        char* p = Room(c);
        if (!Append(c, FormatRow(rows[i], c.ticksPerSecond, p, true))) return;
    }
}

// Numbers the slot (a catch-up's rows as the last frame of its run) and writes its rows.
void Take(Capture& c, CapturedFrame& frame) {
    if (frame.droppedBefore != 0) {
        c.framesTaken += frame.droppedBefore;
        frame.frame = c.framesTaken - 1;
    } else {
        frame.frame = c.framesTaken++;
    }
    if (c.state != Capture::State::Writing) return;
    if (frame.droppedBefore != 0) {
        TakeCatchUp(c, frame);
        return;
    }
    char* p = Room(c);
    if (Append(c, FormatRow(frame, c.ticksPerSecond, p))) ++c.rowsBuffered;
}

void Drain(Capture& c) {
    const uint64_t head = c.head.load(std::memory_order_acquire);
    for (uint64_t tail = c.tail.load(std::memory_order_relaxed); tail != head; ++tail) {
        CapturedFrame& slot = c.slots[tail % kCaptureSlots];
        Take(c, slot);
        // Each slot goes back at once, so that the host has room as early as possible, and all
        // zero, so that the frame that takes it next writes only what it has.
        std::memset(&slot, 0, sizeof slot);
        c.tail.store(tail + 1, std::memory_order_release);
    }
}

}  // namespace

void HoldCaptureWriterForTests(bool held) { gHeldForTests.store(held, std::memory_order_relaxed); }

void SetCaptureWriterPauseForTests(void (*pause)(int milliseconds)) {
    gPause.store(pause != nullptr ? pause : &platform::SleepMilliseconds, std::memory_order_relaxed);
}

platform::FileError WriteCaptureFile(platform::FileHandle file, const char* data, std::size_t size) {
    return gWrite.load(std::memory_order_relaxed)(file, data, size);
}

void SetCaptureWriteForTests(CaptureWriteForTests write) {
    gWrite.store(write != nullptr ? write : &platform::WriteToFile, std::memory_order_relaxed);
}

void RunCaptureWriter(void* argument) {
    Capture& c = *static_cast<Capture*>(argument);
    for (;;) {
        // Whatever the host published before it asked to stop is seen by the drain below.
        const bool stopping = c.stop.load(std::memory_order_acquire);
        if (stopping || !gHeldForTests.load(std::memory_order_relaxed)) Drain(c);
        Flush(c);
        if (stopping) break;
        gPause.load(std::memory_order_relaxed)(kRoundMilliseconds);
    }
    c.framesTotal = c.framesTaken + c.droppedAfter;
    if (c.state != Capture::State::Failed) {
        Flush(c);
        const uint64_t written = c.rowsWritten;
        // A stopped file holds no frames past its stop line, so the count belongs to no row.
        if (c.state == Capture::State::Writing && c.missionStartsAfter != 0) {
            Line(c, "# mission starts after the last frame: %u\n",
                 static_cast<unsigned>(c.missionStartsAfter));
        }
        Line(c, "# ended: %llu frames written, %llu dropped\n",
             static_cast<unsigned long long>(written),
             static_cast<unsigned long long>(c.framesTotal - written));
        Flush(c);
    }
    if (!PathLeadsToTheFile(c)) Raise(c, kFileLost);
    platform::CloseFile(c.handle);
    c.handle = platform::kNoFile;
}

}  // namespace orrindale
