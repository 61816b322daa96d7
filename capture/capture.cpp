// This side starts, feeds and ends a capture, on the host's thread. The writer (writer.cpp) does
// the formatting and the writing; this side only copies into the ring and reports.
#include "capture/capture.h"

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>

#include "capture/catch_up.h"
#include "capture/columns.h"
#include "capture/writer.h"
#include "platform/platform.h"
#include "plugin/component_path.h"
#include "plugin/log.h"
#include "telemetry/convert.h"

namespace orrindale {
namespace {

static_assert(kCaptureSlots * sizeof(CapturedFrame) + kCaptureOutBytes <= 8u * 1024 * 1024,
              "the capture's memory stays within 8 MiB");

constexpr const char* kFilePrefix = "orrindale-capture-";
constexpr int kMaxNameCounter = 10000;

// gCapture is the running capture, null while capture is off. It has no destructor: a writer
// that outlives an unload must not find its state torn down at exit.
Capture* gCapture = nullptr;
// A dropped frame notes here; the scratch is cleared for each.
FrameNotes gScratch;

static_assert(kCapturedNameBytes == kMaterialNameBytes, "the capture keeps the sample's names whole");
static_assert(std::is_standard_layout_v<CapturedFrame> && offsetof(CapturedFrame, notes) == 0,
              "a slot is found from the notes the frame wrote in it");

// Copies a name of length bytes into a slot's zeros, sixteen bytes at a time, the last sixteen
// of the 260 at most. The first sixteen go whatever the length; what a part copies past the
// name's end is its zero and bytes after it, which the writer does not read.
// Speed: docs/performance.md, "The names copied as far as the sampler measured them".
void CopyMeasuredName(char (&to)[kCapturedNameBytes], const char (&from)[kMaterialNameBytes],
                      std::size_t length) {
    constexpr std::size_t kPart = 16;
    constexpr std::size_t kLastPart = kCapturedNameBytes - kPart;
    std::memcpy(to, from, kPart);
    for (std::size_t i = kPart; i < length; i += kPart) {
        const std::size_t at = i < kLastPart ? i : kLastPart;
        std::memcpy(to + at, from + at, kPart);
    }
}

// Does the same into storage that is not zeroed (a run's names): the zero after the name goes
// too.
void KeepMeasuredName(char (&to)[kCapturedNameBytes], const char (&from)[kMaterialNameBytes],
                      std::size_t length) {
    CopyMeasuredName(to, from, length);
    if (length < static_cast<std::size_t>(kCapturedNameBytes)) to[length] = '\0';
}

// Copies a material name up to its first zero byte, and that zero when there is room for it.
void CopyName(char* to, const char (&from)[kMaterialNameBytes]) {
    const std::string_view name = MaterialName(from);
    std::memcpy(to, name.data(), name.size());
    if (name.size() < static_cast<std::size_t>(kCapturedNameBytes)) to[name.size()] = '\0';
}

const char* Reason(platform::FileError error) {
    switch (error) {
        case platform::FileError::NotFolder:
            return "a file stands where the folder should be";
        case platform::FileError::Denied:
            return "no permission to write there";
        case platform::FileError::Missing:
            return "a folder on its path does not exist";
        case platform::FileError::NoSpace:
            return "the disk is full or the file may grow no further";
        case platform::FileError::Exists:
            return "every file name for this second is taken";
        default:
            return "the system refused to write there";
    }
}

void WarnOff(const std::string& folder, const char* reason) {
    LogWarning(("Capture in " + folder + " is off: " + reason + ".").c_str());
}

bool EndsInSeparator(const std::string& path) {
    return !path.empty() && platform::IsFolderSeparator(path.back());
}

// Writes a number of the local time as the file's name and its first lines show it: two digits
// at least, with a leading zero.
std::string TwoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string Number(double value) {
    char text[32];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Makes a new file named from the local time, with -2, -3 ... when the name is taken.
platform::FileHandle CreateCaptureFile(const std::string& folder, const platform::LocalTime& t,
                                       std::string& path, platform::FileError& error) {
    const std::string stem = folder + (folder.empty() || EndsInSeparator(folder)
                                           ? ""
                                           : std::string(1, platform::kFolderSeparator)) +
                             kFilePrefix + std::to_string(t.year) + TwoDigits(t.month) +
                             TwoDigits(t.day) + "-" + TwoDigits(t.hour) + TwoDigits(t.minute) +
                             TwoDigits(t.second);
    for (int n = 1; n <= kMaxNameCounter; ++n) {
        path = stem + (n > 1 ? "-" + std::to_string(n) : "") + ".csv";
        const platform::FileHandle file =
            platform::OpenFile(path.c_str(), platform::FileMode::CreateNew, error);
        if (error != platform::FileError::Exists) return file;
    }
    return platform::kNoFile;
}

void Discard(Capture* c) {
    if (c == nullptr) return;
    delete[] c->slots;
    delete[] c->out;
    delete c;
}

// UnfinishedStart holds what a start-up has taken before its writer runs, and gives it back when
// the start-up ends half-way, by a return or by an exception. The file it made goes too, so that a
// start-up that captures nothing leaves nothing behind, not even a cut header.
struct UnfinishedStart {
    platform::FileHandle file = platform::kNoFile;
    Capture* capture = nullptr;
    ~UnfinishedStart() {
        if (file != platform::kNoFile) {
            platform::CloseFile(file);
            platform::RemoveFile(capture->file.c_str());
        }
        Discard(capture);
    }
};

// Appends a count's digits within the room the text has.
void AppendCount(std::string& text, uint64_t count) {
    char digits[24];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, count).ptr);
}

// Logs a warning, built in the room reserved at start-up.
void Warn(Capture& c, const char* event, const char* detail, const char* end) {
    c.message.clear();
    c.message.append("Capture in ").append(c.folder).append(event).append(detail).append(end);
    LogWarning(c.message.c_str());
}

// Logs the events that are new since the last report, each once: those the writer raised, and
// the first frame the buffer had no room for.
void Report(Capture& c) {
    if (c.dropsSeen && !c.dropsReported) {
        c.dropsReported = true;
        Warn(c, " drops frames: the writer falls behind.", "", "");
    }
    const uint32_t events = c.events.load(std::memory_order_acquire);
    const uint32_t fresh = events & ~c.reported;
    c.reported = events;
    if ((fresh & kWriteFailed) != 0) {
        const auto error =
            static_cast<platform::FileError>(c.writeError.load(std::memory_order_relaxed));
        Warn(c, " has stopped: ", Reason(error), ".");
    }
    if ((fresh & kLimitReached) != 0) {
        Warn(c, " has stopped: the file reached its limit of ", c.limitText.c_str(), " MiB.");
    }
    if ((fresh & kFileLost) != 0) {
        Warn(c, ": the capture file was removed or replaced while it was written", "", ".");
    }
}

}  // namespace

bool CaptureOn() { return gCapture != nullptr; }

int64_t CaptureClock() { return platform::MonotonicTicks(); }

void StartCapture(const std::string& folderText, double limitMiB, const std::string& settingsLine,
                  const std::string& plugin, const std::string& heldLimits) {
    StopCapture();
    const std::string folder =
        platform::IsAbsolutePath(folderText.c_str()) ? folderText : ComponentPath() + folderText;
    platform::FileError error = platform::MakeFolders(folder.c_str());
    if (error != platform::FileError::None) {
        WarnOff(folder, Reason(error));
        return;
    }
    const platform::LocalTime t = platform::LocalNow();
    char header[kMaxRowBytes];
    const std::string lines = "# Orrindale capture 2\n# plugin: " + plugin + "\n# started: " +
                              std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" +
                              TwoDigits(t.day) + " " + TwoDigits(t.hour) + ":" +
                              TwoDigits(t.minute) + ":" + TwoDigits(t.second) +
                              "\n# settings: " + settingsLine + "\n" +
                              std::string(header, FormatHeader(header));

    // Everything the capture needs is had before its file is made: from then on, nothing that
    // can fail allocates, and a start-up that ends half-way removes the file.
    UnfinishedStart unfinished;
    Capture* c = new (std::nothrow) Capture;
    unfinished.capture = c;
    if (c != nullptr) {
        c->slots = new (std::nothrow) CapturedFrame[kCaptureSlots]();
        c->out = new (std::nothrow) char[kCaptureOutBytes];
    }
    if (c == nullptr || c->slots == nullptr || c->out == nullptr) {
        WarnOff(folder, "not enough memory");
        return;
    }
    c->folder = folder;
    c->limitBytes = static_cast<uint64_t>(TruncateSaturated<int64_t>(limitMiB * 1048576.0));
    c->limitText = Number(limitMiB);
    c->heldLimits = heldLimits;
    // Every message from here on is built in this room: the warnings name the folder, the
    // first and the last line the file, whose name adds less than 64 to the folder's.
    c->message.reserve(folder.size() + 192);
    c->ticksPerSecond = platform::TicksPerSecond();

    unfinished.file = CreateCaptureFile(folder, t, c->file, error);
    if (unfinished.file == platform::kNoFile) {
        WarnOff(folder, Reason(error));
        return;
    }
    // The comment lines and the header go out now, on the host's thread at start-up, so that a
    // folder that takes no data is found before anything is captured.
    error = WriteCaptureFile(unfinished.file, lines.data(), lines.size());
    if (error != platform::FileError::None) {
        WarnOff(folder, Reason(error));
        return;
    }
    c->handle = unfinished.file;
    c->fileBytes = lines.size();
    c->thread = platform::StartThread(&RunCaptureWriter, c);
    if (c->thread == nullptr) {
        WarnOff(folder, "no writer thread could be started");
        return;
    }
    // The writer has the capture now, and closes the file when it ends.
    unfinished.capture = nullptr;
    unfinished.file = platform::kNoFile;
    gCapture = c;
    c->message.assign("Capturing to ").append(c->file).append(".");
    LogInfo(c->message.c_str());
}

void StopCapture() {
    Capture* c = gCapture;
    if (c == nullptr) return;
    gCapture = nullptr;
    c->droppedAfter = c->pendingDrops;
    c->missionStartsAfter = c->missionStarts;
    c->stop.store(true, std::memory_order_release);
    platform::JoinThread(c->thread);
    Report(*c);
    // The message is built in the room reserved at start-up, so that a shutdown goes on to its
    // end however short memory is.
    const uint64_t written = c->rowsWritten;
    c->message.assign("Capture ").append(c->file).append(" ended: ");
    AppendCount(c->message, written);
    c->message.append(" frames written, ");
    AppendCount(c->message, c->framesTotal - written);
    c->message.append(" dropped.");
    LogInfo(c->message.c_str());
    Discard(c);
}

void ResetCaptureToLoad() {
    HoldCaptureWriterForTests(false);
    StopCapture();
    // The next capture's writer pauses and writes for real.
    SetCaptureWriterPauseForTests(nullptr);
    SetCaptureWriteForTests(nullptr);
}

namespace {

// Takes and stamps the slot of this frame; the writer handed it back zeroed, and numbers it.
FrameNotes& TakeSlot(Capture& c, uint64_t head, float seconds) {
    CapturedFrame& slot = c.slots[head % kCaptureSlots];
    slot.missionStarts = c.missionStarts;
    slot.dt = seconds;
    return slot.notes;
}

FrameNotes& DropFrame(Capture& c, const MotionSample& sample) {
    if (c.pendingDrops == 0) {
        c.run = 0;
        c.elapsedBefore = sample.elapsedTime;
    }
    std::memset(&gScratch, 0, sizeof gScratch);
    return gScratch;
}

// Fills the catch-up slot of the run that ends before this frame from the sample as the run
// left it.
void TakeCatchUpSlot(Capture& c, uint64_t head, const MotionSample& sample) {
    CapturedFrame& k = c.slots[head % kCaptureSlots];
    k.droppedBefore = c.pendingDrops;
    k.catchUp = c.run;
    k.elapsedBefore = (c.run & kResetInRun) != 0 ? 0.0f : c.elapsedBefore;
    k.elapsedAfter = sample.elapsedTime;
    k.notes.answers = CatchUpAnswers(sample);
    if ((c.run & kNamesInRun) != 0) {
        CopyName(k.surface[0], c.runNames[0]);
        CopyName(k.surface[1], c.runNames[1]);
    }
    c.head.store(head + 1, std::memory_order_release);
    c.pendingDrops = 0;
}

// Meets a full buffer, a run of dropped frames to end, or the last free slot: the frame is dropped,
// or takes its slot after the run's catch-up slot when there is room for both. It stays out of line
// because, inlined into the frame, GCC 12 takes the names' copies for writes past their storage and
// warns (-Wstringop-overflow) where nothing overflows.
[[gnu::noinline]] FrameNotes& BeginAtTheEdge(Capture& c, uint64_t head, float seconds,
                                            const MotionSample& sample, uint64_t used) {
    const uint64_t needed = c.pendingDrops != 0 ? 2 : 1;
    if (kCaptureSlots - used < needed) return DropFrame(c, sample);
    if (c.pendingDrops == 0) return TakeSlot(c, head, seconds);
    TakeCatchUpSlot(c, head, sample);
    return TakeSlot(c, head + 1, seconds);
}

// Notes what a dropped frame leaves for its run's catch-up: whether it reset the sample or took
// less than every value, whether it sent a running record (which the limits' holds take), and the
// names of a material query that named something.
void NoteDroppedFrame(Capture& c, const MotionSample& sample) {
    const HostAnswers& a = gScratch.answers;
    uint32_t run = c.run & (kResetInRun | kHoldsTakenInRun | kNamesInRun);
    const bool inVehicle = (a.made & kVehicleQuery) != 0 && a.vehicleResult == 0;
    const bool engineOn = inVehicle && (a.made & kEngineRunningQuery) != 0 &&
                          a.engineResult == 0 && a.engineRunning != 0;
    if (!inVehicle) {
        // The holds start again from 0 at the next running record.
        run = (run | kResetInRun | kLastReset) & ~static_cast<uint32_t>(kHoldsTakenInRun);
    } else if (!engineOn) {
        run |= kLastEngineOff;
    } else {
        if ((a.made & kVelocityQuery) == 0 || a.velocityResult != 0) run |= kLastVelocityFailed;
        if ((a.made & kPlayerOrientationQuery) == 0 || a.playerOrientationResult != 0) {
            run |= kLastOrientationFailed;
        }
    }
    if (gScratch.sent != 0 && gScratch.record.state == 0) run |= kHoldsTakenInRun;
    if ((a.made & kSurfaceQuery) != 0 && a.surfaceResult != 0) {
        KeepMeasuredName(c.runNames[0], sample.surfaceMaterialLeft, a.surfaceLength[0]);
        KeepMeasuredName(c.runNames[1], sample.surfaceMaterialRight, a.surfaceLength[1]);
        run |= kNamesInRun;
    }
    c.run = run;
}

}  // namespace

FrameNotes& BeginCapturedFrame(float seconds, const MotionSample& sample) {
    Capture& c = *gCapture;
    const int64_t start = platform::MonotonicTicks();
    const uint64_t head = c.head.load(std::memory_order_relaxed);
    const uint64_t used = head - c.tail.load(std::memory_order_acquire);
    FrameNotes& notes = used >= kCaptureSlots - 1 || c.pendingDrops != 0
                            ? BeginAtTheEdge(c, head, seconds, sample, used)
                            : TakeSlot(c, head, seconds);
    notes.startTicks = start;
    return notes;
}

void EndCapturedFrame(FrameNotes& notes, const MotionSample& sample) {
    Capture& c = *gCapture;
    if (&notes == &gScratch) {
        ++c.pendingDrops;
        c.dropsSeen = true;
        NoteDroppedFrame(c, sample);
        return;
    }
    // The notes are the slot's first member.
    CapturedFrame& slot = reinterpret_cast<CapturedFrame&>(notes);
    // A query that named something had its names measured by the sampler; other names are
    // measured here.
    const HostAnswers& a = notes.answers;
    if (a.surfaceResult != 0) {
        CopyMeasuredName(slot.surface[0], sample.surfaceMaterialLeft, a.surfaceLength[0]);
        CopyMeasuredName(slot.surface[1], sample.surfaceMaterialRight, a.surfaceLength[1]);
    } else {
        CopyName(slot.surface[0], sample.surfaceMaterialLeft);
        CopyName(slot.surface[1], sample.surfaceMaterialRight);
    }
    c.missionStarts = 0;
    c.head.store(c.head.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

void CountMissionStart() {
    ++gCapture->missionStarts;
    Report(*gCapture);
}

}  // namespace orrindale
