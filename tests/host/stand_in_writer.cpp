// A stand-in for the Python that runs the report's writer (ORRINDALE_PYTHON names it), for the
// tests of a run stopped while its report is written. It marks that it has started, waits, and
// then writes the report and a file outside the run, as a writer that outlived the simulator
// would. It ends at once when the pipe that the simulator hands it closes, as the real writer
// does, unless ORRINDALE_TEST_WRITER_IGNORES_PIPE is set, when only the simulator's job (on
// Windows) can end it.
//
//   stand_in_writer WRITER [--name=value...] -- DIR
//
// DIR/writer-started: written first. ORRINDALE_TEST_WRITER_LATE: the file written after the wait
// (ORRINDALE_TEST_WRITER_SECONDS, default 3). ORRINDALE_TEST_WRITER_BLOCKS=NAME: for a DIR named
// NAME (run B's, "compared") it makes a folder DIR/report.html, where no page can then be
// written, and ends with status 1, as a writer that failed. DIR is taken wide on Windows, as the
// simulator hands it, so that it may be named in any language.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool Write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    out.close();
    return !out.fail();
}

// Ends the program once the pipe from the simulator closes.
void WatchThePipe() {
#ifdef _WIN32
    const std::string value = Variable("ORRINDALE_WATCH_HANDLE");
    if (value.empty()) return;
    HANDLE pipe = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(value.c_str(), nullptr, 10)));
    std::thread([pipe] {
        char byte;
        DWORD read = 0;
        while (ReadFile(pipe, &byte, 1, &read, nullptr) && read != 0) {
        }
        std::_Exit(3);
    }).detach();
#else
    const std::string value = Variable("ORRINDALE_WATCH_FD");
    if (value.empty()) return;
    const int fd = std::atoi(value.c_str());
    std::thread([fd] {
        char byte;
        while (::read(fd, &byte, 1) > 0) {
        }
        std::_Exit(3);
    }).detach();
#endif
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
    if (argc < 3) {
        std::fprintf(stderr, "usage: stand_in_writer WRITER [OPTIONS] -- DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[argc - 1];
    const std::string blocks = Variable("ORRINDALE_TEST_WRITER_BLOCKS");
    if (!blocks.empty() && dir.filename() == blocks) {
        std::error_code ec;
        std::filesystem::create_directory(dir / "report.html", ec);
        return 1;
    }
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    if (Variable("ORRINDALE_TEST_WRITER_IGNORES_PIPE").empty()) WatchThePipe();
    if (!Write(dir / "writer-started", std::to_string(pid) + "\n")) return 1;
    const std::string seconds = Variable("ORRINDALE_TEST_WRITER_SECONDS");
    std::this_thread::sleep_for(std::chrono::milliseconds(
        static_cast<long long>(1000.0 * (seconds.empty() ? 3.0 : std::atof(seconds.c_str())))));
    Write(dir / "report.html", "<!DOCTYPE html>\n<title>stand-in</title>\n");
    const std::string late = Variable("ORRINDALE_TEST_WRITER_LATE");
    if (!late.empty()) Write(late, "the writer outlived the simulator\n");
    return 0;
}
