// orrindale-host: plays a scenario to a plug-in as the host engine would. It loads the plug-in
// file through RegisterAPI_v6, hands it the host APIs, calls SetComponentPath, StartComponent,
// OnMissionStart, then OnFrameUpdate and OnDebugDraw once per frame, and ShutdownComponent;
// the motion recorder beside this program stands in for the platform's library. With --compare
// it plays the scenario a second time, run B, with other settings, and sets the two runs side by
// side. The exit status and what each means are decided in one place, exit_status.h. On Windows the arguments are taken wide (wmain) and every text is UTF-8
// within (os.h).
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "motion/motion_api.h"
#include "tools/host/exit_status.h"
#include "tools/host/gui.h"
#include "tools/host/host_log.h"
#include "tools/host/options.h"
#include "tools/host/os.h"
#include "tools/host/plugin.h"
#include "tools/host/report.h"
#include "tools/host/run.h"
#include "tools/host/work_folder.h"

namespace host {
namespace {

// --version: the simulator's, and the plug-in's as its identity queries answer, loaded and
// registered but never started.
Outcome PrintVersions(const Options& o) {
    std::printf("orrindale-host %s\n", ORRINDALE_HOST_VERSION);
    if (o.plugin.empty()) return Outcome::Played;
    const std::filesystem::path file = std::filesystem::absolute(o.plugin);
    HostLog log;  // opened nowhere: loading alone
    try {
        const Plugin plugin(file, log);
        const std::string identity = ComponentIdentity(*plugin.Tables().component);
        std::printf("%s: %s\n", Utf8FromPath(file).c_str(),
                    identity.empty() ? "the plug-in names no version" : identity.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orrindale-host: %s\n", e.what());
        return Outcome::Failed;
    }
    return Outcome::Played;
}

Outcome Run(int argc, char** argv) {
    Options options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "orrindale-host: %s; see --help\n", e.what());
        return Outcome::BadInput;
    }
    if (options.help) {
        Usage(stdout);
        return Outcome::Played;
    }
    if (options.version) return PrintVersions(options);
    if (options.recover) return WorkFolder::Recover(options.out) ? Outcome::Played : Outcome::Failed;
    const std::vector<std::string> guis = GuiNames();
    if (std::find(guis.begin(), guis.end(), options.gui) == guis.end()) {
        std::string names;
        for (const std::string& name : guis) names += (names.empty() ? "" : ", ") + name;
        std::fprintf(stderr,
                     "orrindale-host: --gui: no debug interface named '%s'; the names are %s; "
                     "see --help\n",
                     options.gui.c_str(), names.c_str());
        return Outcome::BadInput;
    }
    // The recorder is loaded now, by its path, so that the plug-in's load of the motion library
    // by its bare name finds it; only where that fails is the loader's search path set for it
    // (on Linux by starting this program again, which a tool such as valgrind cannot follow).
    std::string error;
    if (!LoadForGood(RecorderFolder() / TILTRUNE_MI_FILE_NAME, error) &&
        !EnsureLibrarySearchPath(RecorderFolder(), argv, error)) {
        std::fprintf(stderr, "orrindale-host: %s\n", error.c_str());
        return Outcome::Failed;
    }
    return Play(options);
}

int Main(int argc, char** argv) {
    try {
        return ExitStatus(Run(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orrindale-host: %s\n", e.what());
        return ExitStatus(Outcome::Failed);
    }
}

}  // namespace
}  // namespace host

#ifdef _WIN32
// The arguments as Windows holds them, wide: any folder's name, whatever the ANSI code page.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    try {
        args = host::Utf8Arguments(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orrindale-host: %s\n", e.what());
        return host::ExitStatus(host::Outcome::Failed);
    }
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(&arg[0]);
    pointers.push_back(nullptr);
    return host::Main(argc, pointers.data());
}
#else
int main(int argc, char** argv) { return host::Main(argc, argv); }
#endif
