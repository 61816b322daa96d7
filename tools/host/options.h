// orrindale-host's command line: the options that a run is played with, their parsing and the
// usage text. Exit status of the program: kPlayed when the scenario was played, kFailed when the
// run failed, kBadInput for a bad command line, scenario or settings file, kNoRecord when it was
// played with settings that enable the platform and no record reached the library, kDiffers when
// a capture replayed with its own settings sent other records or the capture is damaged; of two
// runs (--compare), the graver of their two (PairStatus).
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tools/host/seek.h"

namespace host {

constexpr int kPlayed = 0;
constexpr int kFailed = 1;
constexpr int kBadInput = 2;
constexpr int kNoRecord = 3;  // played, but no record reached the motion library
constexpr int kDiffers = 4;   // played, but the replay fails its capture (replay.h)

// The exit status of run A and run B together: the one that comes first in bad input, a failed
// run, no record, a replay that fails its capture, played.
constexpr int PairStatus(int a, int b) {
    for (const int status : {kBadInput, kFailed, kNoRecord, kDiffers}) {
        if (a == status || b == status) return status;
    }
    return a != kPlayed ? a : b;
}

// Whether a run played through, with records sent or not.
constexpr bool Played(int status) {
    return status == kPlayed || status == kNoRecord || status == kDiffers;
}

// The paths of the command line are made from its UTF-8 texts (os.h).
struct Options {
    std::string scenario = "builtin:drive";
    std::filesystem::path out = "out";
    double rate = 60.0;
    std::size_t frames = 0;
    std::string gui = "journal";
    bool guiGiven = false;
    std::set<std::size_t> shots;
    bool interactive = false;
    std::set<std::string> denied;
    double scopeSeconds = 10.0;
    std::vector<Request> control;
    bool printWindow = false;
    bool quiet = false;
    bool report = false;
    bool version = false;  // print the simulator's and the plug-in's versions, and play nothing
    bool recover = false;  // recover the output folder after a run that was stopped, and play nothing
    // Hand the plug-in its folder in the ANSI code page, not as UTF-8 (Windows).
    bool ansiPath = false;
    std::filesystem::path settings;  // the settings file to play with; empty: settings.json beside the plug-in
    std::filesystem::path compare;   // the settings file of run B
    bool suggest = false;            // run B with the settings suggested from run A's jolts
    std::filesystem::path plugin;
};

// The usage text, to the given stream.
void Usage(std::FILE* to);

// The options of the command line (argv[0] is the program), in UTF-8. --help prints the usage and
// ends the program with kPlayed; anything else that is wrong throws std::invalid_argument with the
// reason.
Options ParseOptions(int argc, char** argv);

}  // namespace host
