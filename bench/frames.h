// Two hand-written frames that the plug-in's OnFrameUpdate is measured against. Both make the
// same eleven queries to the same host functions, through the same tables, and call the quiet
// library's send once.
//
// The floor does nothing else: it zeroes one record, writes its header and sends it. It is the
// cost of the calls themselves.
//
// The reference does all the work of a frame in one plain straight-line function: the backward
// differences, the angle factor, the X Z Y order, the surface classes and the record, with the
// defined float-to-integer conversions of telemetry/convert.h. It keeps its own copy of the
// state a sample carries, and sends exactly the bytes that the plug-in sends for the same
// answers (main checks that before it measures anything). What it leaves out is the component's
// structure: the tables, the registry, the accessors, the guarded calls.
//
// The shaped reference is the same with the three stages of shaping written out plainly after
// the sampling, for the plug-in with every shaping key on.
#pragma once

#include <cstdint>

#include "lean_host.h"
#include "plugin.h"

namespace bench {

// The host tables and the library that both frames call from now on.
void BindFrames(const HostApis& host, const QuietMotion& motion);

int32_t FloorFrame(float seconds);

int32_t ReferenceFrame(float seconds);
// The reference with every stage of shaping on, as the "shaped" settings turn them on:
// unwrapped angles, settled gaps, 1000 deg/s and 2 g.
int32_t ShapedReferenceFrame(float seconds);
// The reference's state back to that of a new sample.
void ResetReference();

}  // namespace bench
