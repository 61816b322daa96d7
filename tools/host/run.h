// A run of orrindale-host, stage by stage (run.cpp): set up (the scenario read through and
// counted, the settings, the command line checked against them, the output folder); play (the
// plug-in loaded and given every frame, back and forth with --interactive); compare (the frames
// read again beside the records the recorder wrote: each record against the captured one, the
// spikes' causes, the capture's times; and with --compare run B's records beside run A's);
// summarise (summary.txt, every file given its real name); report (report.html).
#pragma once

#include <filesystem>

#include "tools/host/exit_status.h"

namespace host {

struct Options;

// The recorder's folder beside this program, under a name that says what it is, so that nobody
// takes it for the platform's library and copies it beside the host engine.
std::filesystem::path RecorderFolder();

// Plays the scenario of o, run A and, with --compare or --suggest, run B; how it ended.
Outcome Play(const Options& o);

}  // namespace host
