// orrindale-host's command line: the options that a run is played with, their parsing and the
// usage text.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tools/host/seek.h"

namespace host {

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
    bool help = false;     // print the usage, and play nothing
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

// The options of the command line (argv[0] is the program), in UTF-8: help set, and nothing more
// read, at --help; anything that is wrong throws std::invalid_argument with the
// reason.
Options ParseOptions(int argc, char** argv);

}  // namespace host
