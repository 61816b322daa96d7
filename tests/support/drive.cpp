#include "support/drive.h"

#include <cstring>

#include "support/sample_text.h"

namespace fake {

void DriveA(World& w) {
    Set(w.velocity, 3.0f, -1.5f, 0.75f);
    Set(w.vehicleOrientation, 90.0, -10.0, 5.0);
    Set(w.playerOrientation, 27.0, 4.0, -2.0);
    w.rpm = 2500.5f;
    Set(w.position, 100.5, -200.25, 7.0);
    Set(w.worldPosition, 1.0, 2.0, 3.0);
    w.SetMaterial("zorva_Gravel");
}

orrindale::MotionSample AfterDriveA() {
    orrindale::MotionSample s = FreshSample();
    s.playerId = ObjectId{1, 101};
    s.vehicleId = ObjectId{2, 202};
    Set(s.position, 100.5, -200.25, 7.0);
    Set(s.worldPosition, 1.0, 2.0, 3.0);
    Set(s.vehicleOrientation, 90.0, -10.0, 5.0);
    Set(s.playerOrientation, 27.0, 4.0, -2.0);
    Set(s.vehicleAngularRate, 360.0, -40.0, 20.0);  // angle / 0.25 s
    Set(s.playerAngularRate, 108.0, 16.0, -8.0);
    Set(s.velocity, 3.0f, -1.5f, 0.75f);
    Set(s.acceleration, 12.0f, -6.0f, 3.0f);  // velocity / 0.25 s
    s.engineOn = 1;
    s.engineRpm = 2500.5f;
    std::memset(s.surfaceMaterialLeft, 0, sizeof s.surfaceMaterialLeft);
    std::strcpy(s.surfaceMaterialLeft, "zorva_Gravel");
    s.surfaceLeft = orrindale::SurfaceGravel;
    s.surfaceRight = orrindale::SurfaceHard;  // the empty right name
    s.elapsedTime = 0.25f;
    s.paused = 0;
    return s;
}

}  // namespace fake
