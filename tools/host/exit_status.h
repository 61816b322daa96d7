// How a run of orrindale-host ended, and the exit status that says so: the one place both are
// decided. Every stage answers with an Outcome; main() turns the last into the status.
//   0 played;
//   1 the run failed;
//   2 bad input: the command line, the scenario or a settings file;
//   3 played, but no record reached the motion library though the settings enable the platform;
//   4 a capture replayed with its own settings sent other records than those captured, or the
//     capture is damaged (capture_comparison.h).
// Of two runs (--compare, --suggest), the one that comes first in 2, 1, 3, 4, 0.
#pragma once

namespace host {

enum class Outcome { Played, Failed, BadInput, NoRecord, Differs };

constexpr int ExitStatus(Outcome outcome) {
    switch (outcome) {
        case Outcome::Played: return 0;
        case Outcome::Failed: return 1;
        case Outcome::BadInput: return 2;
        case Outcome::NoRecord: return 3;
        case Outcome::Differs: return 4;
    }
    return 1;
}

// The outcome of run A and run B together.
constexpr Outcome Graver(Outcome a, Outcome b) {
    for (const Outcome outcome : {Outcome::BadInput, Outcome::Failed, Outcome::NoRecord,
                                  Outcome::Differs}) {
        if (a == outcome || b == outcome) return outcome;
    }
    return Outcome::Played;
}

// Whether a run played through, with records sent or not.
constexpr bool Played(Outcome outcome) {
    return outcome == Outcome::Played || outcome == Outcome::NoRecord || outcome == Outcome::Differs;
}

}  // namespace host
