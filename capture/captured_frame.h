// One frame as the capture keeps it: what the host answered (noted by the sampler), the record
// that was sent and the clock's readings around the frame and the send. Plain data, written into
// the capture's buffer on the host's thread and read by the writer.
//
// A slot may instead hold a run of frames that the buffer had no room for: the state they left
// the plug-in in, from which the writer makes the catch-up rows (capture/catch_up.h) that bring
// a replay to that state before the next frame.
#pragma once

#include <cstdint>

#include "telemetry/answers.h"
#include "telemetry/capture_hook.h"
#include "telemetry/record.h"

namespace orrindale {

// The material names as the sample holds them, each in its own 260 bytes.
constexpr int kCapturedNameBytes = 260;

// What a run of dropped frames did, in a catch-up slot's catchUp.
enum DroppedRunBit : uint32_t {
    kResetInRun = 1u << 0,         // a frame of the run had no player in a vehicle
    kHoldsTakenInRun = 1u << 1,    // a running record was sent after the run's last reset
    kNamesInRun = 1u << 2,         // a material query of the run named something
    kLastReset = 1u << 3,          // the run's last frame had no player in a vehicle
    kLastEngineOff = 1u << 4,      // ... had a player in a vehicle and the engine off
    kLastVelocityFailed = 1u << 5,     // ... ran the engine and took no velocity
    kLastOrientationFailed = 1u << 6,  // ... ran the engine and took no orientation of the player
};

// A slot of the ring. The frame writes notes and the capture the rest; the writer hands the slot
// back all zero once it has taken it (the ring starts so), which is what the frame relies on.
struct CapturedFrame {
    FrameNotes notes;        // the answers, the record and the clock's readings
    uint64_t frame;          // since start-up, from 0, dropped frames included
    uint32_t missionStarts;  // OnMissionStart calls since the frame before
    // Nonzero only in a catch-up slot: the frames of its run, which end just before the next
    // slot's frame.
    uint32_t droppedBefore;
    float dt;
    // The left and right material names as the buffers stood at the end of the frame, each up
    // to its first zero byte (or all 260 bytes); the writer reads no further.
    char surface[2][kCapturedNameBytes];

    // A catch-up slot (droppedBefore nonzero) holds in notes.answers the sample as the run's
    // last frame left it (the identifiers, velocity, both orientations, position, engine speed;
    // made and the results are not used), in surface the names of the run's last material query
    // that named something (with kNamesInRun), and:
    uint32_t catchUp;  // DroppedRunBit
    // The elapsed time before the run (0 when a reset fell inside it: from there it counts
    // anew) and after its last frame.
    float elapsedBefore;
    float elapsedAfter;
};

}  // namespace orrindale
