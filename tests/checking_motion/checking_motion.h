/* The checking motion library: a TiltruneMI64.dll that checks, on every call, what the motion
 * platform's software relies on, and aborts the process at the first breach, so that a fuzzer, a
 * forked test child or a soak run fails there and then. Besides the twelve entry points it
 * exports CheckingMotion_Stats, through which the process that loaded it reads what it saw. */
#ifndef ORRINDALE_TESTS_CHECKING_MOTION_H
#define ORRINDALE_TESTS_CHECKING_MOTION_H

#include <cstdint>

/* Counts since the library was loaded. */
struct CheckingMotionStats {
    uint64_t creates;
    uint64_t deletes;
    uint64_t setAppIds;
    uint64_t activateProfiles;
    uint64_t beginMotionControls;
    uint64_t endMotionControls;
    uint64_t records;
    uint64_t runningRecords;
    uint64_t idleRecords;
    /* elapsedMs of the last running record, and how often a running record carried less than
     * the running record before it. */
    int32_t lastRunningElapsedMs;
    uint64_t elapsedDecreases;
    /* 1 between TiltruneMI_Create and TiltruneMI_Delete. */
    int32_t live;
};

typedef const CheckingMotionStats* (*CheckingMotionStatsFn)(void);
#define CHECKING_MOTION_STATS "CheckingMotion_Stats"

#endif
