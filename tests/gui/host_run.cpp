#include "host_run.h"

#include <stb_image.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace gui_test {

namespace fs = std::filesystem;

#ifdef _WIN32
std::string Argument(const std::string& text) { return "\"" + text + "\""; }
std::string Quoted(const std::string& text) {
    std::string path = text.rfind('/', 0) == 0 ? "Z:" + text : text;
    for (char& c : path) c = c == '/' ? '\\' : c;
    return "\"" + path + "\"";
}
// The whole test runs under xvfb-run (the test's emulator): the host draws on its display.
std::string OnDisplay(const fs::path&, const std::string&) { return ""; }
#else
std::string Argument(const std::string& text) { return "'" + text + "'"; }
std::string Quoted(const std::string& text) { return Argument(text); }
// xvfb-run -a takes the first display number without a lock file, so two runs that start at one
// number race for it; each process starts its search at a number of its own. With an authority
// file of ours xvfb-run makes no temporary folder, whose removal at its end can fail and turn
// the command's exit status into its own.
std::string OnDisplay(const fs::path& out, const std::string& serverArgs) {
    const int first = 100 + static_cast<int>(getpid() % 800) * 8;
    std::string prefix = Quoted(ORRINDALE_XVFB_RUN) + " -a -n " + std::to_string(first) + " -f " +
                         Quoted(out.string() + ".Xauthority");
    if (!serverArgs.empty()) prefix += " -s " + Argument(serverArgs);
    return prefix;
}
#endif

HostRun PlayHost(const std::string& prefix, const fs::path& out, const std::string& options) {
    fs::remove_all(out);
    // Both files lie beside out, not in it, so the shell can open them although out has just been
    // removed.
    const std::string stdoutFile = out.string() + ".stdout", stderrFile = out.string() + ".stderr";
    std::string command = prefix + " " + Quoted(ORRINDALE_HOST_FILE) + " --out " +
                          Quoted(out.string()) + " " + options + " " +
                          Quoted(ORRINDALE_PLUGIN_FILE) + " >" + Quoted(stdoutFile) + " 2>" +
                          Quoted(stderrFile);
#ifdef _WIN32
    // cmd /c takes the line between the outer quotes as it stands.
    command = "\"" + command + "\"";
#endif
    const int status = std::system(command.c_str());
    HostRun run;
#ifdef _WIN32
    run.exitCode = status;
#else
    // This is a wait status, not an exit code: if no shell could be started, or a signal ended it,
    // exitCode keeps its -1.
    if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
#endif
    run.output = Read(stdoutFile);
    run.errors = Read(stderrFile);
    return run;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const unsigned char* Picture::At(int x, int y) const {
    // Rows follow one another without padding: in a picture 4 wide, (1, 2) starts at byte (2 * 4 +
    // 1) * 3 = 27. x and y must lie inside the picture.
    return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)) * 3];
}

unsigned Picture::Colour(int x, int y) const {
    const unsigned char* p = At(x, y);
    return static_cast<unsigned>(p[0] << 16 | p[1] << 8 | p[2]);
}

std::set<unsigned> Picture::Colours() const {
    std::set<unsigned> seen;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) seen.insert(Colour(x, y));
    }
    return seen;
}

// x1 and y1 are exclusive; the rectangle must hold at least one pixel, as the count is the
// divisor.
double Picture::Differing(int x0, int y0, int x1, int y1, unsigned colour) const {
    long differ = 0, all = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x, ++all) differ += Colour(x, y) != colour ? 1 : 0;
    }
    return static_cast<double>(differ) / static_cast<double>(all);
}

long Picture::MarkPixels() const {
    long count = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = At(x, y);
            count += p[0] > 200 && p[1] < 110 && p[2] < 100 ? 1 : 0;
        }
    }
    return count;
}

Picture Load(const fs::path& file) {
    Picture p;
    int channels = 0;
    // The final 3 asks for RGB whatever the file holds; channels receives the file's own count.
    unsigned char* data = stbi_load(file.string().c_str(), &p.width, &p.height, &channels, 3);
    if (data == nullptr) return p;
    p.rgb.assign(data, data + static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3);
    stbi_image_free(data);
    return p;
}

}  // namespace gui_test
