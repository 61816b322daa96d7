// The first frame of the frame's and the sampler's tests: a vehicle and a player with distinct
// values everywhere, and the sample that frame leaves over a quarter second from a fresh sample.
#pragma once

#include "support/fake_host.h"
#include "telemetry/sample.h"

namespace fake {

template <typename T>
void Set(T (&v)[3], T x, T y, T z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

// The world of the first frame: velocity (3, -1.5, 0.75) m/s, the vehicle at yaw 90, pitch -10,
// roll 5, the player at 27, 4, -2 degrees, 2500.5 rpm, on gravel.
void DriveA(World& w);

// The sample after DriveA's frame of a quarter second, from a fresh sample.
orrindale::MotionSample AfterDriveA();

}  // namespace fake
