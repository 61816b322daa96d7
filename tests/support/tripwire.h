// Tripwires for a FakeHost: the tables of the APIs that the host withholds (or has taken back)
// are filled with operations that only record that they were called, so that a test sees any
// call that reaches such a table through a pointer the component should not hold.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "support/fake_host.h"

namespace fake {

// Every tripwire call so far, in order: "<API> slot <N>" (the API as the manager names it).
std::vector<std::string>& TripwireHits();

// Replaces every operation in host's tables of the named APIs (names as the manager knows them:
// "MissionAPI", "LogAPI", the component's own "ComponentAPI" and so on) with a tripwire that
// records its call and answers 0 without writing anything.
void ArmTripwires(FakeHost& host, const std::set<std::string>& apis);

}  // namespace fake
